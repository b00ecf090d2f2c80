#pragma once

#include "platform/Platform.h"

#include <QObject>
#include <QString>
#include <chrono>
#include <functional>

namespace platform::qt {

// The desktop's secret store through QtKeychain: the Secret Service (gnome-keyring, KeePassXC,
// KWallet's own), or KWallet directly on a KDE desktop. Never a file: QtKeychain's fallback to
// plain settings stays off.
//
// Every request answers on the event loop and within the time limit. A store that has not
// answered by then (a wallet being started, an unlock prompt nobody answers) counts as none;
// its late answer is dropped.
class SecretStore : public QObject {
    Q_OBJECT
public:
    // service: the name every secret of the program is filed under, beside its key.
    SecretStore(QString service, std::chrono::milliseconds limit);

    void read(const QString& key, std::function<void(Platform::SecretAnswer, const QString&)> done);
    void write(const QString& key, const QString& secret, std::function<void(bool)> done);

    void setTimeLimit(std::chrono::milliseconds limit) { this->limit = limit; }

private:
    // Says once a run why the store could not be used.
    void unusable(const QString& why);

    QString service;
    std::chrono::milliseconds limit;
    bool told = false;
};

} // namespace platform::qt
