#include "address/forms/AddressForms.h"
#include "app/CommandLine.h"
#include "app/DataFolderCheck.h"
#include "app/forms/EndOfRun.h"
#include "app/ProductInfo.h"
#include "app/forms/SingleCopy.h"
#include "app/forms/frmMain.h"
#include "common/DataDir.h"
#include "widgets/AppIcon.h"
#include "widgets/DeferredIcons.h"
#include "widgets/Form.h"
#include "widgets/WindowTrace.h"
#include "platform/Platform.h"
#include "platform/Trace.h"
#include "platform_qt/Activation.h"
#include "platform_qt/Modules.h"
#include "platform_qt/QtPlatform.h"
#include "platform_qt/ModulePrinter.h"

#include <QApplication>
#include <QPointer>
#include <QSessionManager>
#include <QTimer>

namespace {

// A later start asked for this copy: show what it is doing, a box first, with what the desktop
// gave that start. Then its launch is over, whatever the window manager allowed: this copy ends
// it rather than the start that exits, since the window the launch was for is this copy's and
// has now been asked forward (a launched program ends its launch once its window is up).
void comeForward(QWidget* main, const app::Launch& launch)
{
    QWidget* target = QApplication::activeModalWidget();
    if (!target && main && main->isVisible())
        target = main;
    // Still starting, its window is about to appear.
    if (target)
        platform::qt::bringForward(target, launch.startupId, launch.activationToken);
    platform::qt::completeLaunch(launch.startupId);
    platform::trace(u"forward", target ? target->objectName() : QString(),
                    QStringLiteral("%1 %2").arg(launch.startupId.isEmpty() ? "-" : "startup-id",
                                                launch.activationToken.isEmpty() ? "-" : "activation-token"));
}

// File > Synchronise Contacts, from the sync module; a module that cannot be loaded is said.
void openSynchronise()
{
    QString why;
    if (auto* open = platform::qt::moduleEntry<void()>("sync", "vantorel_sync_open", &why))
        open();
    else
        platform::current().messageBox(QStringLiteral("Synchronise Contacts could not start: ") + why, platform::MsgOkExclamation,
                                       QStringLiteral("ERROR!"));
}

} // namespace

int main(int argc, char* argv[])
{
    // --help, --version and a wrong argument are answered before Qt needs a display.
    if (const int status = app::answerCommandLine(argc, argv); status >= 0)
        return status;
    // Before Qt, which takes the startup id out of the environment.
    const app::Launch launch = app::Launch::fromEnvironment();

    // On a Wayland desktop windows cannot place themselves; XWayland lets them. With no X
    // display, Wayland itself rather than no window at all.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "xcb;wayland");

    app::QtArguments qtArguments(argc, argv);
    QApplication application(qtArguments.argc(), qtArguments.argv());
    // What the desktop calls the program, and the entry it matches the windows to.
    QApplication::setApplicationName(app::productInfo().title);
    QGuiApplication::setDesktopFileName(app::productInfo().applicationId);
    QApplication::setWindowIcon(widgets::appIcon());
    widgets::deferStyleIcons();
    widgets::traceWindows();
    // The main window's close steps end the program, not the last window closing.
    QApplication::setQuitOnLastWindowClosed(false);

    platform::qt::QtPlatform platform(app::productInfo().title);

    // Two copies on the same files would each save over what the other saved.
    app::SingleCopy single(common::dataDirectory(), launch);
    switch (single.claim()) {
    case app::SingleCopy::Outcome::HandedOver:
        return 0;
    case app::SingleCopy::Outcome::NoAnswer:
        single.explain();
        return 1;
    case app::SingleCopy::Outcome::First:
    case app::SingleCopy::Outcome::Unguarded:
        break;
    }

    platform::qt::ModulePrinter printer;
    address::setSynchroniseOpener(openSynchronise);
    // Unloading deletes the window; the pointer tells whether that has happened.
    QPointer<app::frmMain> main;
    widgets::makeForm(main);
    // Log-out, shutdown and Ctrl+C end the run as closing the main window does.
    app::EndOfRun end(main);
    end.watchSignals();
    QObject::connect(&application, &QGuiApplication::commitDataRequest, &end, &app::EndOfRun::commitData,
                     Qt::DirectConnection);
    QObject::connect(&single, &app::SingleCopy::comeForward, &application, [&main](const app::Launch& came) { comeForward(main, came); });

    main->showForm();
    end.startWhenRunning();
    // Once the window is up, so the user sees which program is speaking. The lock's box, if any,
    // comes after the folder's; a folder that cannot be written is told once, by the folder's.
    QTimer::singleShot(0, [&single] {
        app::checkDataFolderWritable();
        single.explain();
    });
    const int status = QApplication::exec();
    // What is still there goes the way every window goes (the main window unloaded itself).
    widgets::disposeForms();
    return status;
}
