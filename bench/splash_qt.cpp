// The second yardstick for start-up: the least a Qt Widgets program does to start as Vantorel
// starts, with nothing of its own behind it. A splash of a few lines (the title bold, 18 point)
// is shown and drawn first, then a window with a menu bar of four menus and a bold clock is
// shown and the splash hidden. Against it, start-up shows what the program's own code costs.
#include <QApplication>
#include <QLabel>
#include <QMenuBar>
#include <QVBoxLayout>
#include <QWidget>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeMenuBar);

    QWidget splash(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
    auto* lines = new QVBoxLayout(&splash);
    auto* title = new QLabel(QStringLiteral("Splash"));
    QFont big = title->font();
    big.setPointSizeF(18);
    big.setBold(true);
    title->setFont(big);
    lines->addWidget(title);
    for (const char* text : {"Version: 1.0.0", "Copyright", "A personal organiser", "Organiser"})
        lines->addWidget(new QLabel(QString::fromLatin1(text)));
    splash.show();
    QCoreApplication::processEvents();

    QWidget window;
    window.setWindowTitle(QStringLiteral("Splash"));
    auto* bar = new QMenuBar(&window);
    for (const char* menu : {"&File", "&Accessories", "&View", "&Help"})
        bar->addMenu(QString::fromLatin1(menu))->addAction(QStringLiteral("&Item"));
    auto* clock = new QLabel(QStringLiteral("12/20/26   09:00 AM"), &window);
    QFont bold = clock->font();
    bold.setBold(true);
    clock->setFont(bold);
    clock->move(0, bar->sizeHint().height());
    window.resize(400, bar->sizeHint().height() + clock->sizeHint().height());
    splash.hide();
    window.show();
    return QApplication::exec();
}
