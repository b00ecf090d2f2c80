#include "platform_qt/QtPlatform.h"

#include "platform_qt/AlarmSound.h"
#include "platform_qt/DesktopNotification.h"
#include "platform_qt/Modules.h"
#include "platform_qt/WinePath.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <cstdio>
#include <ctime>
#include <utility>

namespace platform::qt {

namespace {
// The name the program's secrets are filed under: changed, every stored password is lost.
const QString kSecretService = QStringLiteral("Vantorel");
// Long enough to start a wallet and to unlock a collection at its prompt; a store silent for
// longer is taken for none, and the password is asked for instead.
constexpr std::chrono::milliseconds kSecretLimit{20000};
} // namespace

QtPlatform::QtPlatform(QString title)
    : secretLimit(kSecretLimit)
    , defaultTitle(std::move(title))
{
    previous = platform::setCurrent(this);
}

QtPlatform::~QtPlatform()
{
    platform::setCurrent(previous);
}

int QtPlatform::messageBox(const QString& prompt, int code, const QString& title)
{
    // A splash stays clear of the window manager and so above every window it manages: a box
    // shown while one is up would be hidden under it.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->windowType() == Qt::SplashScreen && w->isVisible())
            w->hide();
    // Window managers differ in where the keyboard goes once a box has closed: the window that
    // had it before the box is given it back, rather than left to them.
    const QPointer<QWidget> opener = QApplication::activeWindow();
    QMessageBox box(opener);
    // The prompt may hold what the user typed (an alarm's message, a file name): shown as
    // typed, never read as markup.
    box.setTextFormat(Qt::PlainText);
    box.setText(prompt);
    box.setWindowTitle(title.isEmpty() ? defaultTitle : title);
    switch (code & 0x70) {
    case 16: box.setIcon(QMessageBox::Critical); break;
    case 32: box.setIcon(QMessageBox::Question); break;
    case 48: box.setIcon(QMessageBox::Warning); break;
    case 64: box.setIcon(QMessageBox::Information); break;
    default: box.setIcon(QMessageBox::NoIcon); break;
    }
    const bool yesNo = (code & 7) == MsgYesNo;
    if (yesNo) {
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box.setDefaultButton(QMessageBox::Yes);
    } else {
        box.setStandardButtons(QMessageBox::Ok);
    }

    if (code & MsgSystemModal) {
        // Must not be missed: above every window, raised, focused, and flagged to the desktop.
        box.setWindowModality(Qt::ApplicationModal);
        box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
        QTimer::singleShot(0, &box, [&box] {
            box.raise();
            box.activateWindow();
            QApplication::alert(&box);
        });
    }

    openBoxes.append(&box);
    const int pressed = box.exec();
    openBoxes.removeOne(&box);
    if (opener && opener->isVisible()) {
        opener->raise();
        opener->activateWindow();
    }
    if (!yesNo)
        return ResultOk;
    return pressed == QMessageBox::Yes ? ResultYes : ResultNo;
}

bool QtPlatform::closeBox()
{
    if (openBoxes.isEmpty())
        return false;
    QMessageBox* box = openBoxes.last();
    QAbstractButton* answer = box->button(QMessageBox::No) ? box->button(QMessageBox::No) : box->button(QMessageBox::Ok);
    answer->click();
    return true;
}

void QtPlatform::beep()
{
    QApplication::beep();
}

// Asked once a record in a long load or save: the coarse clock costs a few nanoseconds where
// the precise one costs thirty, and its few milliseconds of grain do not matter to a frame.
static qint64 coarseMs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
    return qint64(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

void QtPlatform::pumpEvents()
{
    QCoreApplication::processEvents();
    lastPumpMs = coarseMs();
}

void QtPlatform::pumpEventsWhenDue()
{
    // About a frame: the progress bar moves smoothly and a click waits no longer than that.
    constexpr qint64 kFrameMs = 15;
    if (lastPumpMs < 0 || coarseMs() - lastPumpMs >= kFrameMs)
        pumpEvents();
}

static double twipsPerPixel(bool horizontal)
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return 15.0;
    const double dpi = horizontal ? screen->logicalDotsPerInchX() : screen->logicalDotsPerInchY();
    return dpi > 0 ? 1440.0 / dpi : 15.0;
}

double QtPlatform::twipsPerPixelX() const
{
    return twipsPerPixel(true);
}

double QtPlatform::twipsPerPixelY() const
{
    return twipsPerPixel(false);
}

QSizeF QtPlatform::screenSizeTwips() const
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return {};
    const QSize px = screen->geometry().size();
    return {px.width() * twipsPerPixelX(), px.height() * twipsPerPixelY()};
}

QList<QRectF> QtPlatform::availableAreasTwips() const
{
    QList<QRectF> areas;
    const double x = twipsPerPixelX();
    const double y = twipsPerPixelY();
    for (const QScreen* screen : QGuiApplication::screens()) {
        const QRect px = screen->availableGeometry();
        areas.append(QRectF(px.x() * x, px.y() * y, px.width() * x, px.height() * y));
    }
    return areas.isEmpty() ? Platform::availableAreasTwips() : areas;
}

QDateTime QtPlatform::now() const
{
    return QDateTime::currentDateTime();
}

bool QtPlatform::fileExists(const QString& path) const
{
    // A path with a drive letter names a file of the Windows compatibility layer.
    if (isWindowsPath(path))
        return !resolveWindowsPath(path, winePrefix()).isEmpty();
    return QFileInfo(path).isFile();
}

bool QtPlatform::startProgram(const QString& program, const QStringList& arguments, QString* error)
{
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    if (process.startDetached())
        return true;
    if (error)
        *error = process.errorString();
    return false;
}

static Platform::FileChoice choose(bool save, const QString& title, const QStringList& filters, const QString& start)
{
    QString selected = filters.value(0);
    const QString filter = filters.join(QStringLiteral(";;"));
    const QString path = save ? QFileDialog::getSaveFileName(QApplication::activeWindow(), title, start, filter, &selected)
                              : QFileDialog::getOpenFileName(QApplication::activeWindow(), title, start, filter, &selected);
    return {path, qMax(0, static_cast<int>(filters.indexOf(selected)))};
}

Platform::FileChoice QtPlatform::chooseFileToOpen(const QString& title, const QStringList& filters, const QString& start)
{
    return choose(false, title, filters, start);
}

Platform::FileChoice QtPlatform::chooseFileToSave(const QString& title, const QStringList& filters, const QString& start)
{
    return choose(true, title, filters, start);
}

void QtPlatform::endProgram()
{
    // Not quit(): that asks every window to close once more, in no set order, and a window may refuse.
    QCoreApplication::exit(0);
}

void QtPlatform::startAlarmSound()
{
    if (!alarmSound)
        alarmSound = std::make_unique<AlarmSound>();
    alarmSound->start();
}

void QtPlatform::stopAlarmSound()
{
    if (alarmSound)
        alarmSound->stop();
}

void QtPlatform::showNotification(const QString& summary, const QString& body, std::function<void()> onStop)
{
    if (!notification)
        notification = std::make_unique<DesktopNotification>(defaultTitle, QStringLiteral("vantorel"));
    notification->show(summary, body, std::move(onStop));
}

void QtPlatform::closeNotification()
{
    if (notification)
        notification->close();
}

SecretStore* QtPlatform::secretStore()
{
    if (secrets || std::exchange(secretsTried, true))
        return secrets.get();
    QString why;
    SecretStoreMaker make = makeSecrets;
    if (!make) {
        using Entry = SecretStoreMaker();
        if (Entry* entry = moduleEntry<Entry>("sync", "vantorel_sync_secret_store", &why))
            make = entry();
    }
    if (make)
        secrets = make(kSecretService, secretLimit);
    if (!secrets) {
        std::fprintf(stderr, "vantorel: no secret store: %s\n", qUtf8Printable(why));
        std::fflush(stderr);
    }
    return secrets.get();
}

void QtPlatform::readSecret(const QString& key, std::function<void(SecretAnswer, const QString&)> done)
{
    if (SecretStore* store = secretStore())
        store->read(key, std::move(done));
    else
        QTimer::singleShot(0, [done = std::move(done)] { done(SecretAnswer::NoStore, QString()); });
}

void QtPlatform::writeSecret(const QString& key, const QString& secret, std::function<void(bool)> done)
{
    if (SecretStore* store = secretStore())
        store->write(key, secret, std::move(done));
    else
        QTimer::singleShot(0, [done = std::move(done)] { done(false); });
}

void QtPlatform::setSecretTimeLimit(std::chrono::milliseconds limit)
{
    secretLimit = limit;
    if (secrets)
        secrets->setTimeLimit(limit);
}

} // namespace platform::qt
