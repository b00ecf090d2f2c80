#pragma once

#include <QNetworkRequest>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <chrono>

class QNetworkReply;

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

} // namespace carddav
