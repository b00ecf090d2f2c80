#pragma once

#include "platform_qt/SecretStore.h"

#include <QObject>

namespace platform::qt {

// The desktop's secret store through QtKeychain: the Secret Service (gnome-keyring, KeePassXC,
// KWallet's own), or KWallet directly on a KDE desktop. Never a file: QtKeychain's fallback to
// plain settings stays off.
//
// A store that has not answered within the time limit (a wallet being started, an unlock prompt
// nobody answers) counts as none; its late answer is dropped.
class KeychainStore : public QObject, public SecretStore {
    Q_OBJECT
public:
    // service: the name every secret of the program is filed under, beside its key.
    KeychainStore(QString service, std::chrono::milliseconds limit);

    void read(const QString& key, std::function<void(Platform::SecretAnswer, const QString&)> done) override;
    void write(const QString& key, const QString& secret, std::function<void(bool)> done) override;
    void setTimeLimit(std::chrono::milliseconds limit) override { this->limit = limit; }

    static std::unique_ptr<SecretStore> make(const QString& service, std::chrono::milliseconds limit);

private:
    // Says once a run why the store could not be used.
    void unusable(const QString& why);

    QString service;
    std::chrono::milliseconds limit;
    bool told = false;
};

} // namespace platform::qt
