#pragma once

#include "platform/Platform.h"
#include "platform_qt/SecretStore.h"

#include <QList>
#include <chrono>
#include <memory>

class QMessageBox;

namespace platform::qt {

class AlarmSound;
class DesktopNotification;

// The platform of the running program: Qt's message boxes, screen, clock and processes.
class QtPlatform : public Platform {
public:
    // defaultTitle: the title of a box shown without one.
    explicit QtPlatform(QString defaultTitle);
    ~QtPlatform() override;

    int messageBox(const QString& prompt, int code, const QString& title) override;
    bool closeBox() override;
    void beep() override;
    void pumpEvents() override;
    void pumpEventsWhenDue() override;
    double twipsPerPixelX() const override;
    double twipsPerPixelY() const override;
    QSizeF screenSizeTwips() const override;
    QList<QRectF> availableAreasTwips() const override;
    QDateTime now() const override;
    bool fileExists(const QString& path) const override;
    bool startProgram(const QString& program, const QStringList& arguments, QString* error) override;
    void endProgram() override;
    FileChoice chooseFileToOpen(const QString& title, const QStringList& filters, const QString& start) override;
    FileChoice chooseFileToSave(const QString& title, const QStringList& filters, const QString& start) override;

    void startAlarmSound() override;
    void stopAlarmSound() override;
    void showNotification(const QString& summary, const QString& body, std::function<void()> onStop) override;
    void closeNotification() override;

    // Through QtKeychain, filed under "Vantorel" and the key.
    void readSecret(const QString& key, std::function<void(SecretAnswer, const QString&)> done) override;
    void writeSecret(const QString& key, const QString& secret, std::function<void(bool)> done) override;
    // How long a request waits for the store before it counts as none; a test shortens it.
    void setSecretTimeLimit(std::chrono::milliseconds limit);
    // The store is the sync module's (KeychainStore), made at the first request; a test that
    // links the store itself names it here.
    void setSecretStoreMaker(SecretStoreMaker make) { makeSecrets = make; }

private:
    // Null when the sync module cannot be loaded: every request then finds no store.
    SecretStore* secretStore();

    // Made at their first use: a run without an alarm or a sync never touches the sound, the
    // bus or the secret store.
    std::unique_ptr<AlarmSound> alarmSound;
    std::unique_ptr<DesktopNotification> notification;
    std::unique_ptr<SecretStore> secrets;
    SecretStoreMaker makeSecrets = nullptr;
    bool secretsTried = false;
    std::chrono::milliseconds secretLimit;
    QString defaultTitle;
    QList<QMessageBox*> openBoxes; // in messageBox now, innermost last
    qint64 lastPumpMs = -1;
    Platform* previous = nullptr;
};

} // namespace platform::qt
