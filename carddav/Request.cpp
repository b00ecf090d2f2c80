/*
 * Builds the requests, follows one reply at a time and words the failures that brought no HTTP
 * status. Exchange::send makes its reply the current one, and the notes on certificates, size and
 * credentials ignore any other. The finished callback receives the reply; handing it to ended
 * releases it and tells whether it was still awaited. The certificate errors and the size flag
 * stay readable until the next send clears them.
 */
#include "carddav/Request.h"

#include <QAuthenticator>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSslError>

namespace carddav {

QString shown(const QUrl& url)
{
    return url.toDisplayString(QUrl::RemoveUserInfo);
}

QNetworkRequest davRequest(const QUrl& url, std::chrono::milliseconds transferTimeout)
{
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    // Qt counts this from the last bytes transferred, so it limits silence, not the length of a
    // download that keeps moving.
    request.setTransferTimeout(int(transferTimeout.count()));
    return request;
}

QString transportFailure(QNetworkReply* r, const QUrl& asked, const QStringList& certificateErrors,
                         std::chrono::milliseconds transferTimeout)
{
    // Any status, even 401 or 500, is an answer and left to the caller; without one the attribute
    // is invalid and reads as 0.
    if (r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 0)
        return {};
    const QString where = shown(asked);
    switch (r->error()) {
    case QNetworkReply::SslHandshakeFailedError:
        return QStringLiteral("The server's certificate for %1 was not accepted: %2.")
            .arg(asked.host(), certificateErrors.isEmpty() ? r->errorString() : certificateErrors.join(QStringLiteral("; ")));
    case QNetworkReply::ConnectionRefusedError:
        return QStringLiteral("Nothing answers at %1 (the connection was refused); is the server running?").arg(where);
    case QNetworkReply::HostNotFoundError:
        return QStringLiteral("The server %1 was not found: check the address and the network connection.").arg(asked.host());
    case QNetworkReply::TimeoutError:
    // Qt may report its transfer timeout as a cancelled operation, the same error abort() gives.
    case QNetworkReply::OperationCanceledError:
        return QStringLiteral("The server at %1 did not answer in time (%2 seconds).")
            .arg(where).arg(transferTimeout.count() / 1000.0);
    case QNetworkReply::RemoteHostClosedError:
        return QStringLiteral("The server at %1 closed the connection without an answer.").arg(where);
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::UnknownNetworkError:
        return QStringLiteral("There is no network to reach %1 (%2).").arg(where, r->errorString());
    default:
        if (!certificateErrors.isEmpty())
            return QStringLiteral("The server's certificate for %1 was not accepted: %2.")
                .arg(asked.host(), certificateErrors.join(QStringLiteral("; ")));
        return QStringLiteral("The request to %1 failed: %2.").arg(where, r->errorString());
    }
}

void Exchange::send(QObject* context, QNetworkAccessManager* network, const QNetworkRequest& request,
                    const QByteArray& verb, const QByteArray& body, qint64 maxBytes,
                    std::function<void(QNetworkReply*)> finished)
{
    answered = large = false;
    errors.clear();
    QNetworkReply* r = network->sendCustomRequest(request, verb, body);
    current = r;
    QObject::connect(r, &QNetworkReply::finished, context, [r, finished = std::move(finished)] { finished(r); });
    // The errors are only noted for the message; as nothing here ignores them, Qt lets the
    // handshake fail.
    QObject::connect(r, &QNetworkReply::sslErrors, context, [this, r](const QList<QSslError>& found) {
        if (r == current)
            for (const QSslError& e : found)
                errors << e.errorString();
    });
    QObject::connect(r, &QNetworkReply::downloadProgress, context, [this, r, maxBytes](qint64 received, qint64) {
        if (r == current && received > maxBytes) {
            // Set before abort(), which can emit finished at once, so that the callback already
            // sees tooLarge().
            large = true;
            r->abort();
        }
    });
}

bool Exchange::ended(QNetworkReply* reply)
{
    // Deleted later, not now, so this can be called from the reply's own finished signal; a reply
    // no longer awaited is released too.
    reply->deleteLater();
    if (reply != current)
        return false;
    current = nullptr;
    return true;
}

void Exchange::abort()
{
    if (QNetworkReply* r = current) {
        // Cleared first, because abort() can emit finished at once: ended() then returns false for
        // a request given up.
        current = nullptr;
        r->abort();
        r->deleteLater();
    }
}

void Exchange::answer(QNetworkReply* reply, QAuthenticator* authenticator, const QString& user, const QString& password)
{
    if (reply != current || answered)
        return;
    answered = true;
    if (user.isEmpty())
        return;
    authenticator->setUser(user);
    authenticator->setPassword(password);
}

} // namespace carddav
