/*
 * Walks from a typed address to the user's address books with a chain of PROPFIND requests. step
 * records which question is open, and finished uses it to choose what an answer or an error status
 * leads to. The address is asked first, then if needed the well-known address and the principal,
 * until a book or a set of homes turns up; nextHome then asks the homes one by one and collects
 * their books. Redirects are checked and followed by hand. refusalOf decides which addresses may
 * be asked, here and in Collection.
 */
#include "carddav/Discovery.h"

#include "carddav/Request.h"

#include <QAuthenticator>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslError>
#include <QTimer>

namespace carddav {

namespace {

// Discovery's answers are a few collections each; a listing of thousands still fits.
constexpr qint64 kMaxAnswerBytes = 16 * 1024 * 1024;
// Five redirects are followed and the sixth ends the run. The count starts again for each home.
constexpr int kMaxRedirects = 5;

// Asks for everything that could settle the search at once, so a single answer may show the book
// itself, the homes or the principal to ask next.
const QByteArray kAskAddress =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
    "<d:propfind xmlns:d=\"DAV:\" xmlns:c=\"urn:ietf:params:xml:ns:carddav\"><d:prop>"
    "<d:resourcetype/><d:displayname/><d:current-user-principal/><c:addressbook-home-set/>"
    "</d:prop></d:propfind>";
const QByteArray kAskPrincipal =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
    "<d:propfind xmlns:d=\"DAV:\" xmlns:c=\"urn:ietf:params:xml:ns:carddav\"><d:prop>"
    "<c:addressbook-home-set/></d:prop></d:propfind>";
// Sent with Depth 1, so the answer covers the home's members; resourcetype tells the address books
// from other collections.
const QByteArray kAskHome =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
    "<d:propfind xmlns:d=\"DAV:\"><d:prop><d:resourcetype/><d:displayname/></d:prop></d:propfind>";

bool isLoopback(const QString& host)
{
    if (host.compare(u"localhost", Qt::CaseInsensitive) == 0)
        return true;
    QHostAddress address;
    return address.setAddress(host) && address.isLoopback();
}

// One path for a collection asked with or without its closing slash.
QString samePath(QString path)
{
    // The root "/" becomes an empty path, which does no harm as both sides of a comparison go
    // through here.
    while (path.endsWith(u'/'))
        path.chop(1);
    return path;
}

bool sameUrl(const QUrl& a, const QUrl& b)
{
    // Compares the whole address, host included, because books from different homes may share a
    // path on different servers.
    return a.adjusted(QUrl::StripTrailingSlash) == b.adjusted(QUrl::StripTrailingSlash);
}

} // namespace

QString refusalOf(const QUrl& url)
{
    // Text without a scheme, such as "server/dav", parses as a relative path with no host and ends
    // here. User info is cut from the message so that a typed password is not shown.
    if (!url.isValid() || url.host().isEmpty())
        return QStringLiteral("\"%1\" is not a server address.").arg(url.toDisplayString(QUrl::RemoveUserInfo));
    if (url.scheme() == u"https")
        return {};
    if (url.scheme() == u"http") {
        if (isLoopback(url.host()))
            return {};
        return QStringLiteral("%1 is a plain http address on another computer; its password and contacts "
                              "would cross the network unencrypted. Use its https address.")
            .arg(shown(url));
    }
    return QStringLiteral("%1 is not an https address.").arg(shown(url));
}

Discovery::Discovery(QNetworkAccessManager* nam, QObject* parent)
    : QObject(parent), network(nam)
{
    connect(nam, &QNetworkAccessManager::authenticationRequired, this, &Discovery::authenticate);
}

Discovery::~Discovery()
{
    cancel();
}

void Discovery::start(const QUrl& url, const QString& userName, const QString& pass)
{
    // Must come before the new password is stored, because cancel wipes it.
    cancel();
    user = userName;
    password = pass;
    redirects = 0;
    homes.clear();
    homesAsked.clear();
    books.clear();
    // Credentials a manager keeps from an earlier run (another user, a password since changed)
    // would be sent without asking; these are the ones to use.
    network->clearAccessCache();
    // Credentials go through the authenticator only, never in the address.
    const QUrl address = url.adjusted(QUrl::RemoveUserInfo | QUrl::RemoveFragment);
    if (const QString why = refusalOf(address); !why.isEmpty()) {
        // Said after start returns, as every other ending is.
        pendingEnd = true;
        QTimer::singleShot(0, this, [this, why] {
            if (pendingEnd)
                fail(why);
        });
        return;
    }
    // Kept apart from asked, which moves with each request: the well-known address is built from
    // it, and several failures name it as what the user typed.
    startUrl = address;
    ask(address, Step::Address);
}

void Discovery::cancel()
{
    pendingEnd = false;
    exchange.abort();
    password = QString();
}

void Discovery::ask(const QUrl& url, Step next)
{
    step = next;
    asked = url;
    // Redirects are followed here, where the scheme and the address can be checked first.
    QNetworkRequest request = davRequest(url, transferTimeout);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/xml; charset=utf-8"));
    // Only a home is asked about its members; the other steps ask about the one resource itself.
    request.setRawHeader("Depth", next == Step::Home ? "1" : "0");
    const QByteArray& body = next == Step::Home ? kAskHome : next == Step::Principal ? kAskPrincipal : kAskAddress;
    exchange.send(this, network, request, "PROPFIND", body, kMaxAnswerBytes, [this](QNetworkReply* r) { finished(r); });
}

void Discovery::authenticate(QNetworkReply* r, QAuthenticator* authenticator)
{
    exchange.answer(r, authenticator, user, password);
}

void Discovery::finished(QNetworkReply* r)
{
    if (!exchange.ended(r))
        return;
    const int http = r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QString where = shown(asked);

    if (exchange.tooLarge())
        return fail(QStringLiteral("The server's answer from %1 is too large.").arg(where));
    if (http == 401 || r->error() == QNetworkReply::AuthenticationRequiredError) {
        if (user.isEmpty())
            return fail(QStringLiteral("The server asks for a user name and password."));
        return fail(QStringLiteral("The server did not accept the user name or the password (%1).").arg(where));
    }
    if (http >= 300 && http < 400 && http != 304) {
        // An absent Location must be caught before resolving, since resolving an empty address
        // would give back the one just asked.
        const QUrl location = QUrl::fromEncoded(r->rawHeader("Location").trimmed(), QUrl::TolerantMode);
        const QUrl to = location.isEmpty() ? QUrl() : asked.resolved(location);
        if (!to.isValid() || to == asked)
            return fail(QStringLiteral("The server at %1 sends the request on to nowhere.").arg(where));
        // Even a change from http to https is turned down. Within the same scheme, refusalOf still
        // stops a plain http redirect from this computer to another.
        if (to.scheme() != asked.scheme())
            return fail(QStringLiteral("The server at %1 sends the request on to %2, which changes https to plain "
                                       "http or back; that is not followed.").arg(where, shown(to)));
        if (const QString why = refusalOf(to); !why.isEmpty())
            return fail(why);
        if (++redirects > kMaxRedirects)
            return fail(QStringLiteral("The server sends the request on and on (last to %1).").arg(shown(to)));
        // The step stays the same, so the new address gets the same body and Depth, and it becomes
        // asked for the answer that follows.
        return ask(to.adjusted(QUrl::RemoveUserInfo), step);
    }
    if (const QString why = transportFailure(r, asked, exchange.certificateErrors(), transferTimeout); !why.isEmpty())
        return fail(why);
    const bool first = step == Step::Address;
    if (http == 403)
        return fail(QStringLiteral("The server refuses this user access to %1.").arg(where));
    // The typed address may be just a host whose root does not speak WebDAV, so these statuses
    // lead on to the well-known address. Later steps treat them as failures, which keeps the
    // search from going round.
    if ((http == 404 || http == 405 || http == 501) && first)
        return askWellKnown();
    if (http == 404 && step == Step::WellKnown)
        return fail(QStringLiteral("Nothing was found at %1, and the server does not say where its address books are.")
                        .arg(shown(startUrl)));
    if (http == 404)
        return fail(QStringLiteral("Nothing was found at %1.").arg(where));
    if (http == 405 || http == 501)
        return fail(QStringLiteral("%1 is not a CardDAV server: it does not answer a WebDAV request.")
                        .arg(shown(startUrl)));
    if (http >= 500)
        return fail(QStringLiteral("The server failed at %1 (HTTP %2 %3).")
                        .arg(where).arg(http)
                        .arg(r->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString()));
    if (http != 207)
        return fail(QStringLiteral("%1 is not a CardDAV server: it answers a WebDAV request with HTTP %2.").arg(where).arg(http));

    const Multistatus answer = readMultistatus(r->readAll(), asked, kMaxAnswerBytes);
    if (!answer.ok())
        return fail(answer.error);
    // A home's answer lists many resources, whereas the other steps want the single resource asked
    // about.
    if (step == Step::Home)
        return readHome(answer);
    read(answer, asked);
}

// The answer for the one resource asked: a book, a principal's homes, or the way to them.
void Discovery::read(const Multistatus& answer, const QUrl& url)
{
    const Response* self = nullptr;
    // Takes the first response whose path matches, ignoring closing slashes. If none does, the
    // first response stands in, as a server may name the resource by another path. self points
    // into answer and is valid only as long as that is.
    for (const Response& r : answer.responses)
        for (const QUrl& h : r.hrefs)
            if (!self && samePath(h.path()) == samePath(url.path()))
                self = &r;
    if (!self && !answer.responses.isEmpty())
        self = &answer.responses.first();
    if (!self)
        return fail(QStringLiteral("The server's answer from %1 names nothing.").arg(shown(url)));
    const Properties& p = self->properties;
    // The order sets the preference: a book ends the search at once, then homes, then the
    // principal. A principal's answer is used only for its homes.
    if (p.addressBook && step != Step::Principal) {
        books << AddressBook{self->hrefs.first(), p.displayName};
        return succeed();
    }
    if (!p.addressBookHomeSet.isEmpty()) {
        homes = p.addressBookHomeSet;
        return nextHome();
    }
    if (step != Step::Principal && p.currentUserPrincipal.isValid())
        return ask(p.currentUserPrincipal, Step::Principal);
    // Only the first step goes on to the well-known address, and the principal step never asks for
    // a principal, so the chain cannot loop. The last failure below is therefore reached only from
    // the well-known step.
    if (step == Step::Address)
        return askWellKnown();
    if (step == Step::Principal)
        return fail(QStringLiteral("The server names no address book home for this user (at %1).").arg(shown(url)));
    fail(QStringLiteral("%1 is not an address book, and the server names no address books for this user.")
             .arg(shown(startUrl)));
}

// Where a server that serves more than CardDAV says its address books begin.
void Discovery::askWellKnown()
{
    // The leading slash replaces the whole path, so "/dav/user/" becomes "/.well-known/carddav" on
    // the same host and port. Redirects already followed still count.
    ask(startUrl.resolved(QUrl(QStringLiteral("/.well-known/carddav"))), Step::WellKnown);
}

void Discovery::readHome(const Multistatus& answer)
{
    for (const Response& r : answer.responses) {
        if (!r.properties.addressBook)
            continue;
        const QUrl url = r.hrefs.first();
        // Homes can overlap, so a book already collected is skipped and keeps the name it was
        // first given.
        const bool known = std::any_of(books.cbegin(), books.cend(),
                                       [&](const AddressBook& b) { return sameUrl(b.url, url); });
        if (!known)
            books << AddressBook{url, r.properties.displayName};
    }
    nextHome();
}

void Discovery::nextHome()
{
    while (!homes.isEmpty()) {
        const QUrl home = homes.takeFirst();
        // Servers may list a home twice, with and without its closing slash; the stripped form
        // makes both one entry, so it is asked once.
        if (homesAsked.contains(home.adjusted(QUrl::StripTrailingSlash)))
            continue;
        homesAsked.insert(home.adjusted(QUrl::StripTrailingSlash));
        redirects = 0;
        return ask(home, Step::Home);
    }
    // Reached only when no home is left to ask, so one empty home does not end the search while
    // others remain.
    if (books.isEmpty())
        return fail(QStringLiteral("The server has no address book for this user; %1 is not one either.")
                        .arg(shown(startUrl)));
    succeed();
}

void Discovery::succeed()
{
    // Must come before the signal: run afterwards, it would wipe the password of a new start
    // called from a slot. fail keeps the same order.
    end();
    emit found(books);
}

void Discovery::fail(const QString& why)
{
    end();
    emit failed(why);
}

void Discovery::end()
{
    pendingEnd = false;
    password = QString();
}

} // namespace carddav
