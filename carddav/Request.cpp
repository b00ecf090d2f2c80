#include "carddav/Request.h"

#include <QNetworkReply>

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
    request.setTransferTimeout(int(transferTimeout.count()));
    return request;
}

QString transportFailure(QNetworkReply* r, const QUrl& asked, const QStringList& certificateErrors,
                         std::chrono::milliseconds transferTimeout)
{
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

} // namespace carddav
