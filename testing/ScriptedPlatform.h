#pragma once

#include "platform/Platform.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QQueue>
#include <QSet>
#include <functional>
#include <optional>

namespace testing {

// A platform for tests: boxes answer from a queue and are recorded, beeps are counted, the clock
// is set by hand, program starts are recorded. Nothing it does waits for a person.
class ScriptedPlatform : public platform::Platform {
public:
    struct Box {
        QString prompt;
        int code = 0;
        QString title;
        bool closedFromOutside = false; // answered by closeBox while it was open
    };
    struct Notification {
        QString summary;
        QString body;
        bool open = true;
        std::function<void()> stop; // what clicking it, or its "Stop", does
    };
    struct Start {
        QString program;
        QStringList arguments;
    };

    ScriptedPlatform();
    ~ScriptedPlatform() override;

    int messageBox(const QString& prompt, int code, const QString& title) override;
    bool closeBox() override;
    void beep() override { ++beeps; }
    void startAlarmSound() override;
    void stopAlarmSound() override;
    void showNotification(const QString& summary, const QString& body, std::function<void()> onStop) override;
    void closeNotification() override;
    void pumpEvents() override;
    double twipsPerPixelX() const override { return twipsPerPixel; }
    double twipsPerPixelY() const override { return twipsPerPixel; }
    QSizeF screenSizeTwips() const override { return screenTwips; }
    QDateTime now() const override { return clock; }
    bool fileExists(const QString& path) const override;
    bool startProgram(const QString& program, const QStringList& arguments, QString* error) override;
    void endProgram() override { ++ends; }
    FileChoice chooseFileToOpen(const QString& title, const QStringList& filters, const QString& start) override;
    FileChoice chooseFileToSave(const QString& title, const QStringList& filters, const QString& start) override;
    void readSecret(const QString& key, std::function<void(SecretAnswer, const QString&)> done) override;
    void writeSecret(const QString& key, const QString& secret, std::function<void(bool)> done) override;

    // Answers for the next boxes, in order. A box with no queued answer gets OK, or No when it
    // asks a question.
    QQueue<int> answers;
    QList<Box> boxes;
    int beeps = 0;
    // The alarm's sound and notifications, as the desktop would have them now, and every call
    // in order ("sound started", "sound stopped", "notification shown", "notification closed").
    bool soundPlaying = false;
    QList<Notification> notifications;
    QStringList attention;
    int pumps = 0;
    int ends = 0;
    double twipsPerPixel = 15.0;
    QSizeF screenTwips{15360, 11520};
    QDateTime clock;
    // When set, only these paths exist; otherwise the real file system answers.
    std::optional<QSet<QString>> presentFiles;
    QList<Start> starts;
    QString startFailure; // non-empty: every start fails with this reason
    // What the next file dialogs answer, in order; with none queued a dialog is cancelled.
    QQueue<FileChoice> fileChoices;
    struct FileDialog {
        QString title;
        QStringList filters;
        QString start;
        bool save = false;
    };
    QList<FileDialog> fileDialogs;
    // The desktop's secret store: what it holds by key, and whether there is one at all. Each
    // request answers from the event loop, after the call has returned, in the order asked; a
    // write changes the map when it answers. Every request is recorded, without the secret.
    QMap<QString, QString> secrets;
    bool secretStore = true;
    struct SecretRequest {
        QString key;
        bool write = false;
    };
    QList<SecretRequest> secretRequests;
    // Called inside messageBox, after recording, e.g. to check what a modal box would cover.
    std::function<void(const Box&)> onBox;
    // Called at every event pump, before the events run.
    std::function<void()> onPump;

private:
    platform::Platform* previous = nullptr;
    QList<qsizetype> openBoxes; // indexes in boxes of those inside messageBox now
    QObject pendingSecrets;     // answers not given yet go with the platform
};

} // namespace testing
