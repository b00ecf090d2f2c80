/*
 * Installs itself as the current platform and answers every request from fields the test has set,
 * while lists and counters keep what was asked. Queued answers are used up in order, and an empty
 * queue falls back to a default, so no call blocks. The hooks onBox and onPump let a test act in
 * the middle of a call. Only the secret requests answer later, from the event loop.
 */
#include "testing/ScriptedPlatform.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTimer>

namespace testing {

ScriptedPlatform::ScriptedPlatform()
    : clock(QDate(2026, 12, 20), QTime(9, 0))
{
    previous = platform::setCurrent(this);
}

ScriptedPlatform::~ScriptedPlatform()
{
    platform::setCurrent(previous);
}

int ScriptedPlatform::messageBox(const QString& prompt, int code, const QString& title)
{
    Box box{prompt, code, title};
    boxes.append(box);
    // An index and not a pointer, since onBox may open a further box and so grow the list.
    openBoxes.append(boxes.size() - 1);
    if (onBox)
        onBox(box);
    // The flag is read from the list because closeBox sets it there; the local box handed to onBox
    // does not change.
    const bool closed = boxes[openBoxes.takeLast()].closedFromOutside;
    const int buttons = code & 7;
    // A box closed from outside leaves the queue alone, so the answer waits for the next box.
    if (!closed && !answers.isEmpty())
        return answers.dequeue();
    return (buttons == platform::MsgYesNo) ? platform::ResultNo : platform::ResultOk;
}

bool ScriptedPlatform::closeBox()
{
    if (openBoxes.isEmpty())
        return false;
    // This only marks the innermost box; its messageBox call returns once onBox is done.
    boxes[openBoxes.last()].closedFromOutside = true;
    return true;
}

void ScriptedPlatform::startAlarmSound()
{
    soundPlaying = true;
    attention.append(QStringLiteral("sound started"));
}

void ScriptedPlatform::stopAlarmSound()
{
    soundPlaying = false;
    attention.append(QStringLiteral("sound stopped"));
}

void ScriptedPlatform::showNotification(const QString& summary, const QString& body, std::function<void()> onStop)
{
    if (!notifications.isEmpty())
        notifications.last().open = false; // replaced
    notifications.append({summary, body, true, std::move(onStop)});
    attention.append(QStringLiteral("notification shown"));
}

void ScriptedPlatform::closeNotification()
{
    if (!notifications.isEmpty())
        notifications.last().open = false;
    attention.append(QStringLiteral("notification closed"));
}

void ScriptedPlatform::pumpEvents()
{
    ++pumps;
    if (onPump)
        onPump();
    QCoreApplication::processEvents();
}

bool ScriptedPlatform::fileExists(const QString& path) const
{
    // Paths are compared as plain strings here, so a test must list them just as the program
    // spells them.
    if (presentFiles)
        return presentFiles->contains(path);
    return QFileInfo(path).isFile(); // as the real platform answers
}

platform::Platform::FileChoice ScriptedPlatform::chooseFileToOpen(const QString& title, const QStringList& filters,
                                                       const QString& start)
{
    fileDialogs.append({title, filters, start, false});
    return fileChoices.isEmpty() ? FileChoice{} : fileChoices.dequeue();
}

platform::Platform::FileChoice ScriptedPlatform::chooseFileToSave(const QString& title, const QStringList& filters,
                                                       const QString& start)
{
    fileDialogs.append({title, filters, start, true});
    return fileChoices.isEmpty() ? FileChoice{} : fileChoices.dequeue();
}

bool ScriptedPlatform::startProgram(const QString& program, const QStringList& arguments, QString* error)
{
    // A start is recorded before the failure is considered, so failed ones are in the list too.
    starts.append({program, arguments});
    if (!startFailure.isEmpty()) {
        if (error)
            *error = startFailure;
        return false;
    }
    return true;
}

void ScriptedPlatform::readSecret(const QString& key, std::function<void(SecretAnswer, const QString&)> done)
{
    secretRequests.append({key, false});
    // With pendingSecrets as context, an unanswered request is dropped when the platform goes. The
    // store is looked at when the answer runs, so a change made after the call still counts.
    QTimer::singleShot(0, &pendingSecrets, [this, key, done = std::move(done)] {
        if (!secretStore)
            done(SecretAnswer::NoStore, QString());
        else if (const auto found = secrets.constFind(key); found != secrets.cend())
            done(SecretAnswer::Found, *found);
        else
            done(SecretAnswer::NotFound, QString());
    });
}

void ScriptedPlatform::writeSecret(const QString& key, const QString& secret, std::function<void(bool)> done)
{
    secretRequests.append({key, true});
    QTimer::singleShot(0, &pendingSecrets, [this, key, secret, done = std::move(done)] {
        // Without a store nothing is kept, and done hears false.
        if (secretStore)
            secrets.insert(key, secret);
        done(secretStore);
    });
}

} // namespace testing
