#include "platform_qt/KeychainStore.h"

#include "platform/Trace.h"

#include <QPointer>
#include <QTimer>
#include <cstdio>
#include <qt6keychain/keychain.h>

namespace platform::qt {

namespace {

using Answer = Platform::SecretAnswer;

// Whichever comes first answers: the job's end or the time limit. The job is never deleted here,
// even when it is late: libsecret's callbacks still point into it, and it deletes itself once
// it ends. Until then QtKeychain runs no other job, so each later request meets the limit too.
void await(QObject* owner, QKeychain::Job* job, std::chrono::milliseconds limit,
           std::function<void(const QKeychain::Job&)> ended, std::function<void()> silent)
{
    auto* request = new QObject(owner);
    auto* timer = new QTimer(request);
    timer->setSingleShot(true);
    QObject::connect(job, &QKeychain::Job::finished, request, [request, timer, ended](QKeychain::Job* done) {
        timer->stop();
        request->deleteLater();
        ended(*done);
    });
    QObject::connect(timer, &QTimer::timeout, request, [request, job = QPointer(job), silent] {
        if (job)
            QObject::disconnect(job, nullptr, request, nullptr);
        request->deleteLater();
        silent();
    });
    timer->start(limit);
    job->start();
}

// The job ends inside libsecret's callback, before QtKeychain starts its next job: a caller that
// opens a box there (to ask for the password) would run its loop inside both. Answered from the
// next turn of the event loop instead.
void later(QObject* owner, std::function<void()> answer)
{
    QMetaObject::invokeMethod(owner, std::move(answer), Qt::QueuedConnection);
}

QString seconds(std::chrono::milliseconds limit)
{
    return QString::number(limit.count() / 1000.0, 'g', 3) + QStringLiteral(" s");
}

} // namespace

KeychainStore::KeychainStore(QString serviceName, std::chrono::milliseconds timeLimit)
    : service(std::move(serviceName))
    , limit(timeLimit)
{
}

std::unique_ptr<SecretStore> KeychainStore::make(const QString& service, std::chrono::milliseconds limit)
{
    return std::make_unique<KeychainStore>(service, limit);
}

void KeychainStore::read(const QString& key, std::function<void(Answer, const QString&)> done)
{
    auto* job = new QKeychain::ReadPasswordJob(service);
    job->setKey(key);
    job->setInsecureFallback(false);
    await(
        this, job, limit,
        [this, key, done](const QKeychain::Job& ended) {
            switch (ended.error()) {
            case QKeychain::NoError:
                platform::trace(u"secret", u"read", QStringLiteral("found ") + key);
                later(this, [done, secret = static_cast<const QKeychain::ReadPasswordJob&>(ended).textData()] {
                    done(Answer::Found, secret);
                });
                return;
            case QKeychain::EntryNotFound:
                platform::trace(u"secret", u"read", QStringLiteral("not-found ") + key);
                later(this, [done] { done(Answer::NotFound, QString()); });
                return;
            default:
                unusable(ended.errorString());
                platform::trace(u"secret", u"read", QStringLiteral("no-store ") + key);
                later(this, [done] { done(Answer::NoStore, QString()); });
                return;
            }
        },
        [this, key, done] {
            unusable(QStringLiteral("no answer within ") + seconds(limit));
            platform::trace(u"secret", u"read", QStringLiteral("no-store ") + key);
            done(Answer::NoStore, QString());
        });
}

void KeychainStore::write(const QString& key, const QString& secret, std::function<void(bool)> done)
{
    auto* job = new QKeychain::WritePasswordJob(service);
    job->setKey(key);
    job->setInsecureFallback(false);
    job->setTextData(secret);
    await(
        this, job, limit,
        [this, key, done](const QKeychain::Job& ended) {
            const bool stored = ended.error() == QKeychain::NoError;
            if (!stored)
                unusable(ended.errorString());
            platform::trace(u"secret", u"write", (stored ? QStringLiteral("stored ") : QStringLiteral("not-stored ")) + key);
            later(this, [done, stored] { done(stored); });
        },
        [this, key, done] {
            unusable(QStringLiteral("no answer within ") + seconds(limit));
            platform::trace(u"secret", u"write", QStringLiteral("not-stored ") + key);
            done(false);
        });
}

void KeychainStore::unusable(const QString& why)
{
    if (std::exchange(told, true))
        return;
    std::fprintf(stderr, "vantorel: no secret store: %s\n", qUtf8Printable(why));
    std::fflush(stderr);
}

} // namespace platform::qt
