#pragma once

#include "carddav/Multistatus.h"
#include "carddav/Request.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <chrono>
#include <functional>
#include <optional>

class QAuthenticator;
class QNetworkAccessManager;
class QNetworkReply;

namespace carddav {

struct CardVersion {
    QUrl href;
    QString etag; // as the server sent it, for If-Match
    bool operator==(const CardVersion&) const = default;
};

// What changed in the book since a sync token; a whole listing (full) when there was no
// token, or when the server offers no changes since one: then what is not in it is gone.
struct Listing {
    QList<CardVersion> changed;
    QList<QUrl> removed;
    QString syncToken; // the token to give the next listing; empty when the server has none
    bool full = false;
};

struct Card {
    QUrl href;
    QString etag;
    QByteArray text; // UTF-8, every line ended with CR LF
};

// One address book on a server: what changed in it, its cards, and a card stored or removed
// only if it is still the version the caller last saw. Asynchronous on the thread of the
// network access manager it is given; one request at a time, each ending with its own signal
// or failed, once. The same rules as Discovery: https, or plain http to this computer only,
// the credentials answered once a request, no redirect followed.
class Collection : public QObject {
    Q_OBJECT
public:
    explicit Collection(QNetworkAccessManager* network, QObject* parent = nullptr);
    ~Collection() override;

    void setAddressBook(const QUrl& book, const QString& user, const QString& password);
    void setTransferTimeout(std::chrono::milliseconds timeout) { transferTimeout = timeout; }
    // Cards asked for in one multiget.
    void setBatchSize(int cards) { batchSize = qMax(1, cards); }

    // Ends in listed: the changes since syncToken (empty: everything).
    void list(const QString& syncToken);
    // Ends in fetched: the cards of hrefs that are still there, and those that are not.
    void fetch(const QList<QUrl>& hrefs);
    // Stores a card: a new one (etag empty) only where none is, a changed one only over the
    // version etag. Ends in stored with the card's new etag, or changedOnServer.
    void put(const QUrl& href, const QByteArray& card, const QString& etag);
    // Ends in removed (gone already counts), or changedOnServer.
    void remove(const QUrl& href, const QString& etag);

    void cancel();
    bool running() const { return exchange.waiting() || pendingEnd; }

signals:
    void listed(const carddav::Listing& listing);
    void fetched(const QList<carddav::Card>& cards, const QList<QUrl>& missing);
    void stored(const QUrl& href, const QString& etag);
    void removed(const QUrl& href);
    // The card is not the version the caller gave: someone changed, made or removed it.
    void changedOnServer(const QUrl& href);
    void failed(const QString& why);

private:
    using Handler = std::function<void(QNetworkReply*, int http)>;
    using Headers = QList<QPair<QByteArray, QByteArray>>;

    bool begin();
    bool onServer(const QUrl& href);
    // A request on one card: its address in the book, or none when refused (the refusal comes
    // as a failure).
    std::optional<QUrl> beginOnCard(const QUrl& href);
    // Only over the version last seen, when there is one.
    static Headers ifMatch(const QString& etag);
    bool refuseLater(const QString& why);
    void ask(const QByteArray& verb, const QUrl& url, const QByteArray& body, const QByteArray& contentType,
             const Headers& headers, Handler handler);
    void finished(QNetworkReply* r);
    void authenticate(QNetworkReply* r, QAuthenticator* authenticator);
    // The sentence for an answer that is not what was hoped for; what was being done, as
    // "storing a card".
    QString httpFailure(QNetworkReply* r, int http, const QString& what) const;
    Multistatus readAnswer(QNetworkReply* r, const QString& what);
    void askChanges(const QString& token);
    void askAll();
    void nextBatch();
    void askEtag(const QUrl& href);
    void end();
    void fail(const QString& why);

    QPointer<QNetworkAccessManager> network;
    Exchange exchange;
    Handler handler;
    std::chrono::milliseconds transferTimeout{30000};
    int batchSize = 100;
    QUrl book;
    QString user;
    QString password;
    QUrl asked;
    bool pendingEnd = false;
    Listing listing;
    QList<QUrl> toFetch;
    QList<Card> cards;
    QList<QUrl> missing;
};

} // namespace carddav
