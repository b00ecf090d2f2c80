#include "app/DataFolderCheck.h"
#include "app/ProductInfo.h"
#include "app/frmMain.h"
#include "ui/AppIcon.h"
#include "ui/QtPlatform.h"
#include "ui/QtPrinterSurface.h"

#include <QApplication>
#include <QPointer>
#include <QTimer>

int main(int argc, char* argv[])
{
    // On a Wayland desktop windows cannot place themselves; XWayland lets them.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")
        && !qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "xcb");

    QApplication application(argc, argv);
    QApplication::setWindowIcon(ui::appIcon());
    // The main window's close steps end the program, not the last window closing.
    QApplication::setQuitOnLastWindowClosed(false);

    ui::QtPlatform platform(app::productInfo().title);
    ui::QtPrinterSurface printer;
    // Unloading deletes the window; the pointer tells whether that has happened.
    QPointer<app::frmMain> main = new app::frmMain;
    main->showForm();
    // Once the window is up, so the user sees which program is speaking.
    QTimer::singleShot(0, [] { app::checkDataFolderWritable(); });
    const int status = QApplication::exec();
    delete main.data();
    return status;
}
