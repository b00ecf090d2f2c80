#include "app/forms/AboutBox.h"

#include "app/ProductInfo.h"
#include "common/Placement.h"
#include "platform/Platform.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QEventLoop>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QWindow>

namespace app {

namespace {

void line(QWidget* parent, const QString& name, double x1, double y, double x2, int borderWidth)
{
    auto* f = new QFrame(parent);
    f->setObjectName(name);
    f->setAccessibleName(QStringLiteral("Separator"));
    f->setFrameShape(QFrame::HLine);
    f->setFrameShadow(QFrame::Sunken);
    f->setLineWidth(borderWidth);
    const int h = 2 * borderWidth + 1;
    f->setGeometry(platform::twipsToPixelsX(x1), platform::twipsToPixelsY(y) - h / 2, platform::twipsToPixelsX(x2 - x1), h);
}

} // namespace

AboutBox::AboutBox()
    : widgets::Form(QStringLiteral("AboutBox"))
{
    setWindowTitle(QStringLiteral("AboutBox"));
    Set_Splash(true);
    setClientSizeTw(4788, 2988);
    setFixedSize(size());

    QWidget* c = client();
    imgIcon = makeLabel(c, QStringLiteral("imgIcon"), QStringLiteral("imgIcon"), 120, 96, 648, 552);
    imgIcon->setText(QString());
    imgIcon->setAccessibleName(QStringLiteral("Program icon"));
    imgIcon->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lblProgram = makeLabel(c, QStringLiteral("lblProgram"), QStringLiteral("lblProgram"), 810, 180, 3795, 465);
    lblProgram->setFont(widgets::sansSerif(18, true));
    line(c, QStringLiteral("Line1(2)"), 810, 720, 4590, 2);
    lblVersion = makeLabel(c, QStringLiteral("lblVersion"), QStringLiteral("lblVersion"), 810, 810, 1995, 195);
    lblCopyright = makeLabel(c, QStringLiteral("lblCopyright"), QStringLiteral("lblCopyright"), 810, 1170, 2535, 195);
    line(c, QStringLiteral("Line1(0)"), 810, 1530, 4590, 1);
    lblComments = makeLabel(c, QStringLiteral("lblComments"), QStringLiteral("lblComments"), 810, 1620, 3795, 555);
    lblComments->setWordWrap(true);
    lblComments->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    line(c, QStringLiteral("Line1(1)"), 810, 2250, 4590, 1);
    lblFileDescription = makeLabel(c, QStringLiteral("lblFileDescription"), QStringLiteral("lblFileDescription"), 810, 2340, 2805, 285);
    lblFileDescription->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    butOK = new QPushButton(QStringLiteral("OK"), c);
    butOK->setObjectName(QStringLiteral("butOK"));
    butOK->setVisible(ShowOK);
    place(butOK, 3690, 2520, 915, 375);
    connect(butOK, &QPushButton::clicked, this, &QWidget::hide);
}

void AboutBox::Set_Splash(bool splash)
{
    // As a splash the box stays clear of the window manager: no frame to wait for, so start-up
    // is not held up. As the About box it is an ordinary dialog with a title bar.
    const Qt::WindowFlags flags = splash ? Qt::SplashScreen | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint
                                         : Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    if (windowFlags() != flags) {
        const QPoint at = pos();
        setWindowFlags(flags);
        move(at);
    }
}

void AboutBox::Form_Load()
{
    const int side = qMin(imgIcon->width(), imgIcon->height());
    if (fCallingForm)
        imgIcon->setPixmap(fCallingForm->windowIcon().pixmap(QSize(side, side)));

    Centre_Box();
    redoWhenFramed([this] { Centre_Box(); });

    // The program's name as main() gave it, not its file's.
    setWindowTitle(QStringLiteral("About ") + QGuiApplication::applicationDisplayName());
    const ProductInfo& info = productInfo();
    lblProgram->setText(info.title);
    lblCopyright->setText(info.copyright);
    lblComments->setText(info.comments);
    lblFileDescription->setText(info.fileDescription);
    lblVersion->setText(QStringLiteral("Version: ") + FormatVersion(info.major, info.minor, info.revision));
}

void AboutBox::Centre_Box()
{
    // The outer size, in whole twips, the half of an odd remainder dropped.
    const QSizeF screen = platform::current().screenSizeTwips();
    const qint64 dx = platform::roundTwips(screen.width() - widthTw());
    const qint64 dy = platform::roundTwips(screen.height() - heightTw());
    common::putOnScreen(*this, QPointF(static_cast<double>(dx / 2), static_cast<double>(dy / 2)), common::Opening::New);
}

void AboutBox::Set_ShowOK(bool show)
{
    ShowOK = show;
    butOK->setVisible(show);
}

void AboutBox::closeEvent(QCloseEvent* event)
{
    // The box lives for the whole run. A window manager may give it a close box it did not ask
    // for (or take Alt+F4): that closes it the way OK does.
    event->ignore();
    hide();
}

namespace {

// Ends its loop when the window it watches is given its next frame.
class NextFrame : public QObject {
public:
    explicit NextFrame(QEventLoop& loop) : loop(loop) {}
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::UpdateRequest)
            loop.quit();
        return false;
    }

private:
    QEventLoop& loop;
};

} // namespace

void AboutBox::Hide_Splash()
{
    // Qt 6.4's Wayland client frees the frame callback of a window hidden while one is on its way
    // on two threads at once, which aborts the program (mended in Qt 6.4.3). The splash is hidden
    // moments after it is drawn, so on Wayland it waits, a frame at most, for that frame first.
    QWindow* window = windowHandle();
    if (window && isVisible() && QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) {
        QEventLoop loop;
        NextFrame next(loop);
        window->installEventFilter(&next);
        QTimer::singleShot(250, &loop, &QEventLoop::quit); // a compositor that sends no frame
        window->requestUpdate();
        loop.exec(QEventLoop::ExcludeUserInputEvents);
        window->removeEventFilter(&next);
    }
    hide();
}

void AboutBox::hideEvent(QHideEvent* event)
{
    widgets::Form::hideEvent(event);
    emit hiddenAgain();
}

void AboutBox::Show_Modal()
{
    Set_Splash(false);
    setWindowModality(Qt::ApplicationModal);
    showForm();
    if (ShowOK)
        butOK->setFocus();
    QEventLoop loop;
    connect(this, &AboutBox::hiddenAgain, &loop, &QEventLoop::quit);
    while (isVisible())
        loop.exec();
    setWindowModality(Qt::NonModal);
    // Window managers differ in where the keyboard goes once a box has gone: asked for, it goes
    // back to the window that opened this one.
    if (fCallingForm && fCallingForm->isVisible()) {
        fCallingForm->raise();
        fCallingForm->activateWindow();
    }
}

} // namespace app
