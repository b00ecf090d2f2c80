#pragma once

#include <QNetworkRequest>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <chrono>
#include <functional>

class QAuthenticator;
class QNetworkAccessManager;
class QNetworkReply;
class QObject;

namespace carddav {

// A request as carddav makes every one: redirects left to the caller, where the new address
// can be checked first, never from a cache, within the transfer timeout.
QNetworkRequest davRequest(const QUrl& url, std::chrono::milliseconds transferTimeout);

// The sentence for a request that got no HTTP answer (the certificate refused, nothing
// listening, no network, the time run out); empty when it got one.
QString transportFailure(QNetworkReply* reply, const QUrl& asked, const QStringList& certificateErrors,
                         std::chrono::milliseconds transferTimeout);

// An address as a sentence shows it: never with a password in it.
QString shown(const QUrl& url);

// The one request a client waits for: its reply, the certificate errors and the size cap met on
// the way, and whether the credentials were given for it.
class Exchange {
public:
    // Sends and watches the reply; `finished` is called, with `context` alive, when it ends.
    void send(QObject* context, QNetworkAccessManager* network, const QNetworkRequest& request, const QByteArray& verb,
              const QByteArray& body, qint64 maxBytes, std::function<void(QNetworkReply*)> finished);
    // Whether a reply that ended is the one waited for; from then on it is not.
    bool ended(QNetworkReply* reply);
    void abort();
    // The credentials, once a request: asked again, they are wrong, and left unanswered the
    // request ends as refused instead of asking on and on.
    void answer(QNetworkReply* reply, QAuthenticator* authenticator, const QString& user, const QString& password);
    bool waiting() const { return !current.isNull(); }
    bool tooLarge() const { return large; }
    const QStringList& certificateErrors() const { return errors; }

private:
    QPointer<QNetworkReply> current;
    bool answered = false;
    bool large = false;
    QStringList errors;
};

} // namespace carddav
