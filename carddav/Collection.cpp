/*
 * Runs one address book operation at a time as a chain of CardDAV requests. Each public operation
 * passes through begin, which drops earlier work and resets the shared results, then sends a
 * request through ask with a handler for its answer. The network reply comes back to finished,
 * which deals with size, transport and login failures and hands the rest to that handler. A
 * handler either sends the next request of the chain or calls end and emits the closing signal.
 * setAddressBook has to come first, since an empty book address is refused.
 */
#include "carddav/Collection.h"

#include "carddav/Discovery.h"
#include "carddav/Request.h"

#include <QAuthenticator>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSslError>
#include <QTimer>

namespace carddav {

namespace {

const QByteArray kXml = "application/xml; charset=utf-8";

// Sync tokens and card addresses go into hand-built XML, so markup characters must be escaped: a
// token "a&b" goes out as "a&amp;b", where the bare ampersand would make the body malformed.
QByteArray escaped(const QString& text)
{
    return text.toHtmlEscaped().toUtf8();
}

// An empty token asks the server for an initial sync, which names every member. Only etags are
// requested here; the card texts come later through multiget.
QByteArray syncCollection(const QString& token)
{
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
           "<d:sync-collection xmlns:d=\"DAV:\"><d:sync-token>"
        + escaped(token) + "</d:sync-token><d:sync-level>1</d:sync-level><d:prop><d:getetag/></d:prop>"
                           "</d:sync-collection>";
}

// Serves two requests that differ by their Depth header: askAll sends it with 1 to get the book
// and its members, askEtag with 0 to get one card.
const QByteArray kAskEtags = "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
                             "<d:propfind xmlns:d=\"DAV:\"><d:prop><d:resourcetype/><d:getetag/><d:sync-token/>"
                             "</d:prop></d:propfind>";

// Names each card by its encoded path alone, so a space goes out as %20. That is enough because
// fetch has already checked that each address is on the book's own server.
QByteArray multiget(const QList<QUrl>& hrefs)
{
    QByteArray body = "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
                      "<c:addressbook-multiget xmlns:d=\"DAV:\" xmlns:c=\"urn:ietf:params:xml:ns:carddav\">"
                      "<d:prop><d:getetag/><c:address-data/></d:prop>";
    for (const QUrl& h : hrefs)
        body += "<d:href>" + escaped(h.path(QUrl::FullyEncoded)) + "</d:href>";
    return body + "</c:addressbook-multiget>";
}

bool samePlace(const QUrl& a, const QUrl& b)
{
    // The default port is filled in before comparing, so an https address without a port equals
    // the same one with :443. Host names compare without regard to case.
    return a.scheme() == b.scheme() && a.host().compare(b.host(), Qt::CaseInsensitive) == 0
        && a.port(a.scheme() == u"https" ? 443 : 80) == b.port(b.scheme() == u"https" ? 443 : 80);
}

bool samePath(const QUrl& a, const QUrl& b)
{
    // Compares paths only, so "/dav/book" and "/dav/book/" match. Scheme and host play no part;
    // where they matter, samePlace is the test.
    return a.adjusted(QUrl::StripTrailingSlash).path() == b.adjusted(QUrl::StripTrailingSlash).path();
}

// XML gives a card's line ends as LF; a card's own are CR LF.
QByteArray cardText(const QString& xmlText)
{
    QByteArray text = xmlText.toUtf8();
    // The order matters. All line ends become LF first and CR LF last: "A\r\nB\rC\n" turns into
    // "A\nB\nC\n", then "A\r\nB\r\nC\r\n". Replacing lone CRs before the pairs would make two line
    // ends out of each CR LF.
    text.replace("\r\n", "\n");
    text.replace('\r', '\n');
    text.replace("\n", "\r\n");
    return text;
}

} // namespace

Collection::Collection(QNetworkAccessManager* nam, QObject* parent)
    : QObject(parent), network(nam)
{
    // The signal belongs to the manager, so it comes for requests that others make through it too;
    // authenticate therefore passes the reply on together with the credentials.
    connect(nam, &QNetworkAccessManager::authenticationRequired, this, &Collection::authenticate);
}

Collection::~Collection()
{
    cancel();
}

void Collection::setAddressBook(const QUrl& url, const QString& userName, const QString& pass)
{
    // A request still running was meant for the old book and user, so it is dropped before either
    // changes.
    cancel();
    // Credentials go through the authenticator only, never in the address; a collection's
    // address ends with a slash, so a card's href resolves inside it.
    book = url.adjusted(QUrl::RemoveUserInfo | QUrl::RemoveFragment | QUrl::RemoveQuery);
    // Without the slash, "a.vcf" resolved against "/dav/book" would give "/dav/a.vcf"; with it the
    // result is "/dav/book/a.vcf".
    if (!book.path().endsWith(u'/'))
        book.setPath(book.path() + u'/');
    user = userName;
    password = pass;
    // The manager caches logins and would go on using those of an earlier user. The cache is the
    // manager's own, so its other users lose their cached logins and connections as well.
    network->clearAccessCache();
}

void Collection::cancel()
{
    // Emits no signal itself. A queued ending that finds pendingEnd false returns silently, and
    // clearing the handler releases whatever it captured.
    pendingEnd = false;
    handler = nullptr;
    exchange.abort();
}

// False, the failure said after the caller returns, when the book may not be asked.
bool Collection::begin()
{
    // Starting an operation silently replaces one still under way. The results are reset here and
    // not in the handlers, because they build up over several answers.
    cancel();
    listing = {};
    cards.clear();
    missing.clear();
    toFetch.clear();
    if (const QString why = refusalOf(book); !why.isEmpty())
        return refuseLater(why);
    return true;
}

// A card's address the caller gives, resolved in the book; it must stay on the book's server.
bool Collection::onServer(const QUrl& href)
{
    if (samePlace(href, book))
        return true;
    return refuseLater(QStringLiteral("%1 is not on the address book's server.").arg(shown(href)));
}

// Shared opening of put and remove. A relative address takes its scheme and host from the book and
// so passes onServer; a full one has to match them. On nullopt the failure is already queued, so
// the caller only returns.
std::optional<QUrl> Collection::beginOnCard(const QUrl& h)
{
    if (!begin())
        return std::nullopt;
    const QUrl href = book.resolved(h);
    if (!onServer(href))
        return std::nullopt;
    return href;
}

Collection::Headers Collection::ifMatch(const QString& etag)
{
    // With no etag there is no condition, so a remove without one deletes whichever version the
    // server holds. put does not come here with an empty etag.
    if (etag.isEmpty())
        return {};
    return {{QByteArray("If-Match"), etag.toUtf8()}};
}

bool Collection::refuseLater(const QString& why)
{
    // pendingEnd keeps running() true until the timer fires on a later pass of the event loop. The
    // result is always false, so that callers can refuse and return in one statement.
    pendingEnd = true;
    QTimer::singleShot(0, this, [this, why] {
        if (pendingEnd)
            fail(why);
    });
    return false;
}

void Collection::ask(const QByteArray& verb, const QUrl& url, const QByteArray& body, const QByteArray& contentType,
                     const Headers& headers, Handler then)
{
    // asked is kept for the whole exchange: error sentences name it, answers are read against it
    // and a relative Location is resolved with it.
    asked = url;
    handler = std::move(then);
    QNetworkRequest request = davRequest(url, transferTimeout);
    if (!contentType.isEmpty())
        request.setHeader(QNetworkRequest::ContentTypeHeader, contentType);
    for (const auto& [name, value] : headers)
        request.setRawHeader(name, value);
    exchange.send(this, network, request, verb, body, kMaxMultistatusBytes, [this](QNetworkReply* r) { finished(r); });
}

void Collection::authenticate(QNetworkReply* r, QAuthenticator* authenticator)
{
    exchange.answer(r, authenticator, user, password);
}

void Collection::finished(QNetworkReply* r)
{
    if (!exchange.ended(r))
        return;
    // The handler is taken out of the member before it runs, because it may call ask, which stores
    // a new one. Assigning to the member while it was executing would destroy the captures still
    // in use.
    const Handler then = std::exchange(handler, nullptr);
    // Tested before transport errors, so that the size is what gets reported even if the reply
    // also carries an error.
    if (exchange.tooLarge())
        return fail(QStringLiteral("The server's answer from %1 is too large.").arg(shown(asked)));
    if (const QString why = transportFailure(r, asked, exchange.certificateErrors(), transferTimeout); !why.isEmpty())
        return fail(why);
    const int http = r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (http == 401 || r->error() == QNetworkReply::AuthenticationRequiredError) {
        if (user.isEmpty())
            return fail(QStringLiteral("The server asks for a user name and password."));
        return fail(QStringLiteral("The server did not accept the user name or the password (%1).").arg(shown(asked)));
    }
    // Other HTTP statuses, errors included, reach the handler as a number. Each handler must judge
    // them itself, since some are expected, such as 412 for put or 404 for remove.
    if (then)
        then(r, http);
}

QString Collection::httpFailure(QNetworkReply* r, int http, const QString& what) const
{
    const QString where = shown(asked);
    // The specific statuses must come before the general ranges: 507 would otherwise be reported
    // as a plain server failure by the test for 500 and above. Location may be relative, hence the
    // resolving.
    if (http >= 300 && http < 400)
        return QStringLiteral("The server sends the request on when %1 at %2 (to %3); find the address book again.")
            .arg(what, where, shown(asked.resolved(QUrl::fromEncoded(r->rawHeader("Location").trimmed()))));
    if (http == 403)
        return QStringLiteral("The server refused %1 at %2 (HTTP 403): this user may not.").arg(what, where);
    if (http == 404)
        return QStringLiteral("Nothing was found at %1: the address book may have been removed.").arg(where);
    if (http == 507)
        return QStringLiteral("The server has no room left (%1 at %2).").arg(what, where);
    if (http >= 500)
        return QStringLiteral("The server failed %1 at %2 (HTTP %3 %4).")
            .arg(what, where)
            .arg(http)
            .arg(r->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString());
    return QStringLiteral("The server answered %1 at %2 with HTTP %3 %4.")
        .arg(what, where)
        .arg(http)
        .arg(r->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString());
}

Multistatus Collection::readAnswer(QNetworkReply* r, const QString& what)
{
    // readAll consumes the body, so an answer can be read only once.
    Multistatus answer = readMultistatus(r->readAll(), asked);
    // Works the context into the sentence before its full stop: "Bad answer." becomes "Bad answer
    // (fetching cards at ...)."
    if (!answer.ok())
        answer.error = QStringLiteral("%1 (%2 at %3)").arg(answer.error.chopped(answer.error.endsWith(u'.') ? 1 : 0),
                                                                     what, shown(asked))
            + u'.';
    return answer;
}

void Collection::list(const QString& syncToken)
{
    if (begin())
        askChanges(syncToken);
}

void Collection::askChanges(const QString& token)
{
    // Stays true over follow-up pages. A listing begun with an empty token goes on with the
    // server's token, and that page alone would look like a partial one.
    listing.full = listing.full || token.isEmpty();
    ask("REPORT", book, syncCollection(token), kXml, {}, [this, token](QNetworkReply* r, int http) {
        // An unknown or expired token (403 or 409 valid-sync-token), no sync-collection at all
        // (400, 405, 501...), or a server that fails on a token it does not know (Xandikos,
        // 500): the whole book by its etags, whose own answer says what is wrong if anything is.
        if (http != 207) {
            // Throws away changes gathered from earlier pages, since askAll lists the whole book
            // and would add the same cards again.
            listing = {};
            return askAll();
        }
        const Multistatus answer = readAnswer(r, QStringLiteral("asking for the changes"));
        if (!answer.ok())
            return fail(answer.error);
        bool truncated = false;
        for (const Response& response : answer.responses) {
            const QUrl href = response.hrefs.first();
            if (samePath(href, book)) {
                // Only part of the changes: the rest come for the token given with them.
                truncated = truncated || response.status == 507;
                continue;
            }
            // A 404 here means the card was removed since the token. An entry that has neither
            // that status nor an etag is skipped, as there is no version to report.
            if (response.status == 404)
                listing.removed << href;
            else if (!response.properties.etag.isEmpty())
                listing.changed << CardVersion{href, response.properties.etag};
        }
        listing.syncToken = answer.syncToken;
        // Goes on only with a token that differs from the one just sent; the same token would
        // repeat the same request without end.
        if (truncated && !answer.syncToken.isEmpty() && answer.syncToken != token)
            return askChanges(answer.syncToken);
        end();
        emit listed(listing);
    });
}

void Collection::askAll()
{
    // Set again because the fallback in askChanges has just reset the listing. It tells the
    // receiver that a card not listed no longer exists.
    listing.full = true;
    ask("PROPFIND", book, kAskEtags, kXml, {{"Depth", "1"}}, [this](QNetworkReply* r, int http) {
        if (http != 207)
            return fail(httpFailure(r, http, QStringLiteral("listing the cards")));
        const Multistatus answer = readAnswer(r, QStringLiteral("listing the cards"));
        if (!answer.ok())
            return fail(answer.error);
        for (const Response& response : answer.responses) {
            const QUrl href = response.hrefs.first();
            if (samePath(href, book)) {
                listing.syncToken = response.properties.syncToken;
                // Rejects the address only when the server states a type and it is not an address
                // book. A server that leaves the type out is given the benefit of the doubt.
                if (response.properties.resourceTypeGiven && !response.properties.addressBook)
                    return fail(QStringLiteral("%1 is not an address book.").arg(shown(book)));
                continue;
            }
            // Leaves out nested collections and entries without an etag, so that changed holds
            // only cards that can be fetched and compared.
            if (!response.properties.collection && !response.properties.etag.isEmpty())
                listing.changed << CardVersion{href, response.properties.etag};
        }
        end();
        emit listed(listing);
    });
}

void Collection::fetch(const QList<QUrl>& hrefs)
{
    if (!begin())
        return;
    // All addresses are checked before the first request, so a single one on another server
    // refuses the whole fetch.
    for (const QUrl& h : hrefs) {
        const QUrl href = book.resolved(h);
        if (!onServer(href))
            return;
        toFetch << href;
    }
    nextBatch();
}

void Collection::nextBatch()
{
    // Batches run one after another, each answer calling nextBatch again. With 250 cards and a
    // batch size of 100, the requests carry 100, 100 and 50, and the fourth call lands here. If a
    // batch fails, fetched is not emitted.
    if (toFetch.isEmpty()) {
        pendingEnd = true;
        // Said after fetch returns, even when there was nothing to fetch.
        return QTimer::singleShot(0, this, [this] {
            if (!pendingEnd)
                return;
            end();
            emit fetched(cards, missing);
        });
    }
    const QList<QUrl> batch = toFetch.mid(0, batchSize);
    toFetch.remove(0, batch.size());
    ask("REPORT", book, multiget(batch), kXml, {{"Depth", "1"}}, [this, batch](QNetworkReply* r, int http) {
        if (http != 207)
            return fail(httpFailure(r, http, QStringLiteral("fetching cards")));
        const Multistatus answer = readAnswer(r, QStringLiteral("fetching cards"));
        if (!answer.ok())
            return fail(answer.error);
        QList<QUrl> unanswered = batch;
        for (const Response& response : answer.responses) {
            for (const QUrl& href : response.hrefs) {
                // Removes every copy of the path, so a card asked for twice is not reported
                // missing once it has been answered.
                unanswered.removeIf([&](const QUrl& u) { return u.path() == href.path(); });
                // The test is for null and not for empty: a card whose data is present but empty
                // still counts as found.
                if (response.properties.addressData.isNull())
                    missing << href;
                else
                    cards << Card{href, response.properties.etag, cardText(response.properties.addressData)};
            }
        }
        // A card the answer does not name is not there either.
        missing += unanswered;
        nextBatch();
    });
}

void Collection::put(const QUrl& h, const QByteArray& card, const QString& etag)
{
    const std::optional<QUrl> target = beginOnCard(h);
    if (!target)
        return;
    const QUrl href = *target;
    // A new card must not replace one another client stored there meanwhile.
    const Headers headers = etag.isEmpty() ? Headers{{"If-None-Match", "*"}} : ifMatch(etag);
    ask("PUT", href, card, "text/vcard; charset=utf-8", headers, [this, href](QNetworkReply* r, int http) {
        // The precondition failed: a card already exists where a new one was to go, or the stored
        // version is not the one given.
        if (http == 412) {
            end();
            return emit changedOnServer(href);
        }
        if (http < 200 || http >= 300)
            return fail(httpFailure(r, http, QStringLiteral("storing a card")));
        // A server that changes the card as it stores it may leave out the etag.
        const QString etag = QString::fromUtf8(r->rawHeader("ETag")).trimmed();
        if (etag.isEmpty())
            return askEtag(href);
        end();
        emit stored(href, etag);
    });
}

void Collection::askEtag(const QUrl& href)
{
    ask("PROPFIND", href, kAskEtags, kXml, {{"Depth", "0"}}, [this, href](QNetworkReply* r, int http) {
        if (http != 207)
            return fail(httpFailure(r, http, QStringLiteral("asking for the stored card's version")));
        const Multistatus answer = readAnswer(r, QStringLiteral("asking for the stored card's version"));
        if (!answer.ok())
            return fail(answer.error);
        for (const Response& response : answer.responses)
            if (samePath(response.hrefs.first(), href) && !response.properties.etag.isEmpty()) {
                end();
                return emit stored(href, response.properties.etag);
            }
        // The card is already on the server at this point; failed only says that its new version
        // is unknown.
        fail(QStringLiteral("The server stored %1 but gives no version of it.").arg(shown(href)));
    });
}

void Collection::remove(const QUrl& h, const QString& etag)
{
    const std::optional<QUrl> target = beginOnCard(h);
    if (!target)
        return;
    const QUrl href = *target;
    ask("DELETE", href, {}, {}, ifMatch(etag), [this, href](QNetworkReply* r, int http) {
        if (http == 412) {
            end();
            return emit changedOnServer(href);
        }
        // A card that is already gone is the result wanted, so 404 counts as success along with
        // the 2xx statuses.
        if (http != 404 && (http < 200 || http >= 300))
            return fail(httpFailure(r, http, QStringLiteral("removing a card")));
        end();
        emit removed(href);
    });
}

void Collection::end()
{
    // Called before the closing signal, so that pendingEnd no longer holds running() true while
    // the slots run.
    pendingEnd = false;
}

void Collection::fail(const QString& why)
{
    end();
    // Drops the batches still waiting, including addresses fetch had queued before it met one it
    // refused.
    toFetch.clear();
    emit failed(why);
}

} // namespace carddav
