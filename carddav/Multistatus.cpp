/*
 * Reads the XML body of a WebDAV 207 answer into a Multistatus in one streaming pass. A stack of
 * Kinds mirrors the open elements: each start tag is classified by its parent's kind, text gathers
 * in one shared buffer, and the end tag stores it in the propstat, response or result being built.
 * A propstat is merged into its response when it closes, and a response joins the result when it
 * closes. Hrefs go through resolveHref, which keeps them to the scheme, host and port asked. A
 * failure at any point gives up what was read and returns only an error.
 */
#include "carddav/Multistatus.h"

#include <QXmlStreamReader>

#include <vector>

namespace carddav {

namespace {

const QLatin1StringView kDav("DAV:");
const QLatin1StringView kCardDav("urn:ietf:params:xml:ns:carddav");

// What an open element is, told by its name and its parent's kind; what is not known is
// Other, and so is everything inside it.
enum class Kind {
    Other, Multistatus, Response, Href, ResponseStatus, Propstat, PropstatStatus, Prop,
    Property, Etag, ResourceType, DisplayName, Principal, PrincipalHref, HomeSet, HomeSetHref,
    SyncToken, AddressData, TopSyncToken,
};

// These kinds are leaves to kindOf: an element inside one is Other, which neither clears the
// buffer nor adds to it. One buffer is therefore enough, and "ab<x>c</x>d" in a displayname reads
// as "abd".
bool collectsText(Kind k)
{
    switch (k) {
    case Kind::Href: case Kind::ResponseStatus: case Kind::PropstatStatus: case Kind::Etag:
    case Kind::DisplayName: case Kind::PrincipalHref: case Kind::HomeSetHref:
    case Kind::SyncToken: case Kind::AddressData: case Kind::TopSyncToken:
        return true;
    default:
        return false;
    }
}

// The parent decides because names repeat: a DAV: href is Href in a response, PrincipalHref in
// current-user-principal, and Other inside an unknown element. A new property needs its case here,
// and one in collectsText if its text is wanted.
Kind kindOf(Kind parent, QStringView ns, QStringView name)
{
    const bool dav = ns == kDav;
    const bool card = ns == kCardDav;
    switch (parent) {
    case Kind::Multistatus:
        if (dav && name == u"response") return Kind::Response;
        if (dav && name == u"sync-token") return Kind::TopSyncToken;
        break;
    case Kind::Response:
        if (dav && name == u"href") return Kind::Href;
        if (dav && name == u"status") return Kind::ResponseStatus;
        if (dav && name == u"propstat") return Kind::Propstat;
        break;
    case Kind::Propstat:
        if (dav && name == u"prop") return Kind::Prop;
        if (dav && name == u"status") return Kind::PropstatStatus;
        break;
    case Kind::Prop:
        if (dav && name == u"getetag") return Kind::Etag;
        if (dav && name == u"resourcetype") return Kind::ResourceType;
        if (dav && name == u"displayname") return Kind::DisplayName;
        if (dav && name == u"current-user-principal") return Kind::Principal;
        if (dav && name == u"sync-token") return Kind::SyncToken;
        if (card && name == u"addressbook-home-set") return Kind::HomeSet;
        if (card && name == u"address-data") return Kind::AddressData;
        return Kind::Property;
    case Kind::Principal:
        if (dav && name == u"href") return Kind::PrincipalHref;
        break;
    case Kind::HomeSet:
        if (dav && name == u"href") return Kind::HomeSetHref;
        break;
    default:
        break;
    }
    return Kind::Other;
}

// Kept apart from the response until its end tag, since the status may follow the properties and
// decides whether they count. A status of 0 means none was read.
struct Propstat {
    Properties properties;
    QStringList names;
    int status = 0;
};

// A response may hold several 2xx propstats, so a value missing from a later one must not erase an
// earlier one. The two resource type flags move together, as one resourcetype element sets both.
void merge(Properties& into, const Properties& from)
{
    if (!from.etag.isNull()) into.etag = from.etag;
    if (from.resourceTypeGiven) {
        into.resourceTypeGiven = true;
        into.collection = from.collection;
        into.addressBook = from.addressBook;
    }
    if (!from.displayName.isNull()) into.displayName = from.displayName;
    if (from.currentUserPrincipal.isValid()) into.currentUserPrincipal = from.currentUserPrincipal;
    // Home sets add up; for the other properties the last one given wins.
    into.addressBookHomeSet += from.addressBookHomeSet;
    if (!from.syncToken.isNull()) into.syncToken = from.syncToken;
    if (!from.addressData.isNull()) into.addressData = from.addressData;
}

Multistatus failure(QString why)
{
    Multistatus m;
    m.error = std::move(why);
    return m;
}

} // namespace

int statusCode(QStringView statusLine)
{
    // "HTTP/1.1 404 Not Found" gives "HTTP/1.1", "404", "Not", "Found"; the reason phrase is not
    // looked at and may be absent.
    const QList<QStringView> words = statusLine.trimmed().split(u' ', Qt::SkipEmptyParts);
    if (words.size() < 2 || !words[0].startsWith(u"HTTP/") || words[1].size() != 3)
        return 0;
    bool ok = false;
    const int code = words[1].toInt(&ok);
    // Three characters can still read as 012 or -12; the lower bound turns those into 0, so the
    // result is 0 or 100 to 999.
    return ok && code >= 100 ? code : 0;
}

QUrl resolveHref(const QString& href, const QUrl& requestUrl)
{
    const QString text = href.trimmed();
    if (text.isEmpty())
        return {};
    const QUrl relative(text, QUrl::TolerantMode);
    if (!relative.isValid())
        return {};
    const QUrl url = requestUrl.resolved(relative);
    const int defaultPort = requestUrl.scheme() == u"https" ? 443 : 80;
    if (url.scheme() != requestUrl.scheme() || url.host() != requestUrl.host()
        || url.port(defaultPort) != requestUrl.port(defaultPort))
        return {};
    // A relative href takes over the user info of the request's URL; without this it would end up
    // in the stored addresses.
    return url.adjusted(QUrl::RemoveUserInfo);
}

Multistatus readMultistatus(const QByteArray& body, const QUrl& requestUrl, qsizetype maxBytes)
{
    if (body.size() > maxBytes)
        return failure(QStringLiteral("The server's answer is too large (%1 bytes).").arg(body.size()));

    Multistatus result;
    QXmlStreamReader xml(body);
    // Pushed at each start tag and popped at each end tag, so its size is the current depth and
    // its back is the parent of the next element.
    std::vector<Kind> open;
    QString text;
    Response response;
    QStringList hrefs;
    Propstat propstat;

    while (!xml.atEnd()) {
        switch (xml.readNext()) {
        case QXmlStreamReader::DTD:
            // Entities declared here would be expanded on use; a server has no need of them.
            return failure(QStringLiteral("The server's answer declares a document type, which is not accepted."));
        case QXmlStreamReader::StartElement: {
            // Tested before the push: with a limit of 64, the 65th nested element is the one
            // refused.
            if (open.size() >= std::size_t(kMaxMultistatusDepth))
                return failure(QStringLiteral("The server's answer is nested too deeply."));
            Kind kind;
            if (open.empty()) {
                if (xml.namespaceUri() != kDav || xml.name() != u"multistatus")
                    return failure(QStringLiteral("The server's answer is not a WebDAV multistatus."));
                kind = Kind::Multistatus;
            } else {
                kind = kindOf(open.back(), xml.namespaceUri(), xml.name());
            }
            // The parent is tested, not the kind, so a property this reader does not know is
            // recorded too, for example as "{DAV:}getcontenttype".
            if (open.size() >= 1 && open.back() == Kind::Prop)
                propstat.names << u'{' + xml.namespaceUri().toString() + u'}' + xml.name().toString();
            // These elements say what they mean by being there, so they are read at the start tag
            // and need no kind of their own.
            if (open.size() >= 1 && open.back() == Kind::ResourceType) {
                if (xml.namespaceUri() == kDav && xml.name() == u"collection")
                    propstat.properties.collection = true;
                if (xml.namespaceUri() == kCardDav && xml.name() == u"addressbook")
                    propstat.properties.addressBook = true;
            }
            // One response and one propstat suffice, as kindOf knows neither inside another of its
            // kind. Clearing them here keeps the last one's values out of the next.
            switch (kind) {
            case Kind::Response: response = {}; hrefs.clear(); break;
            case Kind::Propstat: propstat = {}; break;
            case Kind::ResourceType: propstat.properties.resourceTypeGiven = true; break;
            default: break;
            }
            if (collectsText(kind))
                text.clear();
            open.push_back(kind);
            break;
        }
        case QXmlStreamReader::Characters:
            // Text may come in several pieces, as around a CDATA section, so it is appended.
            if (!open.empty() && collectsText(open.back()))
                text += xml.text();
            break;
        case QXmlStreamReader::EndElement: {
            // The stack cannot be empty here: the reader reports an end tag only for an element it
            // has opened.
            const Kind kind = open.back();
            open.pop_back();
            Properties& p = propstat.properties;
            switch (kind) {
            case Kind::Href: hrefs << text; break;
            case Kind::ResponseStatus: response.status = statusCode(text); break;
            case Kind::PropstatStatus: propstat.status = statusCode(text); break;
            case Kind::Etag:
                // An empty one names nothing an If-Match could.
                p.etag = text.trimmed().isEmpty() ? QString() : text.trimmed();
                break;
            case Kind::DisplayName: p.displayName = text; break;
            case Kind::SyncToken: p.syncToken = text.trimmed(); break;
            case Kind::TopSyncToken: result.syncToken = text.trimmed(); break;
            case Kind::AddressData: p.addressData = text; break;
            case Kind::PrincipalHref:
                if (const QUrl u = resolveHref(text, requestUrl); u.isValid())
                    p.currentUserPrincipal = u;
                break;
            case Kind::HomeSetHref:
                if (const QUrl u = resolveHref(text, requestUrl); u.isValid())
                    p.addressBookHomeSet << u;
                break;
            case Kind::Propstat:
                // Recorded whatever the status, so a property answered with 404 can be told from
                // one never mentioned.
                for (const QString& name : std::as_const(propstat.names))
                    response.propertyStatus.insert(name, propstat.status);
                if (propstat.status >= 200 && propstat.status < 300)
                    merge(response.properties, p);
                break;
            // One refused href withholds the whole response, as its status and properties belong
            // to all its hrefs. The count goes up once per response: two refused out of three add
            // 1. A response with no href is dropped uncounted.
            case Kind::Response: {
                bool refused = false;
                for (const QString& h : std::as_const(hrefs)) {
                    const QUrl u = resolveHref(h, requestUrl);
                    if (!u.isValid())
                        refused = true;
                    response.hrefs << u;
                }
                if (refused)
                    ++result.refusedHrefs;
                else if (!hrefs.isEmpty())
                    result.responses << response;
                break;
            }
            default:
                break;
            }
            if (collectsText(kind))
                text.clear();
            break;
        }
        default:
            break;
        }
    }
    // atEnd() is also true after an error, so a body cut short ends the loop like a whole one.
    // Without this check its first responses would pass for the full list.
    if (xml.hasError())
        return failure(QStringLiteral("The server's answer is not well-formed XML (line %1: %2).")
                           .arg(xml.lineNumber())
                           .arg(xml.errorString()));
    return result;
}

} // namespace carddav
