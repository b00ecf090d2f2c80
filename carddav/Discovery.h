#pragma once

#include "carddav/Multistatus.h"
#include "carddav/Request.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QUrl>

#include <chrono>

class QAuthenticator;
class QNetworkAccessManager;
class QNetworkReply;

namespace carddav {

struct AddressBook {
    QUrl url;
    QString displayName;
    bool operator==(const AddressBook&) const = default;
};

// Empty when url may be asked at all, else the sentence why not: https anywhere, plain http
// only to this computer (127.0.0.0/8, ::1, localhost), nothing else.
QString refusalOf(const QUrl& url);

// Finds the address books a user reaches from an address: the book itself, or the books of
// the user's address book homes, found through the server's well-known address, the user's
// principal and its home set. Asynchronous, on the thread of the network access manager it
// is given; each start ends with found or failed, once. The password is kept in memory for
// the run only and goes nowhere but to the server's authentication.
class Discovery : public QObject {
    Q_OBJECT
public:
    explicit Discovery(QNetworkAccessManager* network, QObject* parent = nullptr);
    ~Discovery() override;

    void start(const QUrl& url, const QString& user, const QString& password);
    // Stops a run without a signal.
    void cancel();
    bool running() const { return exchange.waiting() || pendingEnd; }
    void setTransferTimeout(std::chrono::milliseconds timeout) { transferTimeout = timeout; }

signals:
    void found(const QList<carddav::AddressBook>& books);
    void failed(const QString& why);

private:
    enum class Step { Address, WellKnown, Principal, Home };

    void ask(const QUrl& url, Step step);
    void finished(QNetworkReply* r);
    void authenticate(QNetworkReply* r, QAuthenticator* authenticator);
    void read(const Multistatus& answer, const QUrl& url);
    void readHome(const Multistatus& answer);
    void nextHome();
    void askWellKnown();
    void succeed();
    void fail(const QString& why);
    void end();

    QPointer<QNetworkAccessManager> network;
    Exchange exchange;
    std::chrono::milliseconds transferTimeout{30000};
    QString user;
    QString password;
    Step step = Step::Address;
    QUrl startUrl;
    QUrl asked;
    int redirects = 0;
    bool pendingEnd = false;
    QList<QUrl> homes;
    QSet<QUrl> homesAsked;
    QList<AddressBook> books;
};

} // namespace carddav
