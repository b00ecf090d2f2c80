#include "app/forms/frmMain.h"
#include "platform/Busy.h"

#include "app/forms/AboutBox.h"
#include "app/Launcher.h"
#include "alarmclock/forms/frmAlarm_Clock.h"
#include "todo/forms/frmToDo.h"
#include "address/forms/AddressForms.h"
#include "address/AddressStore.h"
#include "platform/Platform.h"
#include "platform/Trace.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QResizeEvent>
#include <QTimer>

#include <utility>

namespace app {

// Largest size, in pixels, Qt lets a window have.
static constexpr int kMaxPixels = QWIDGETSIZE_MAX;

class frmMain::Ops : public MainWindowOps, public alarmclock::AlarmHost {
public:
    explicit Ops(frmMain& f) : w(f) {}

    QString formName() const override { return w.formName(); }
    double leftTw() const override { return w.leftTw(); }
    double topTw() const override { return w.topTw(); }
    double widthTw() const override { return w.widthTw(); }
    double heightTw() const override { return w.heightTw(); }
    void setLeftTw(double left) override { w.setLeftTw(left); }
    void setTopTw(double top) override { w.setTopTw(top); }
    bool setClientWidthTw(double width) override
    {
        if (width < 1 || platform::twipsToPixelsX(width) > kMaxPixels)
            return false;
        w.resize(platform::twipsToPixelsX(width), w.height());
        w.Fit_Minimum_Height();
        return true;
    }
    bool setClientHeightTw(double height) override
    {
        if (height < 1 || platform::twipsToPixelsY(height) > kMaxPixels)
            return false;
        w.askedHeight = platform::twipsToPixelsY(height);
        const int before = w.height();
        w.resize(w.width(), qMax(w.askedHeight, w.minimumHeight()));
        w.shrunkFrom = w.height() < before ? before : 0;
        return true;
    }
    double clientWidthTw() const override { return w.clientWidthTw(); }
    double clientHeightTw() const override { return w.innerHeightTw(); }
    void moveTw(double left, double top) override { w.moveTw(left, top); }
    double titleBarHeightTw() const override { return w.titleBarHeightTw(); }
    QSizeF smallestSizeTw() const override { return w.smallestSizeTw(); }
    void resizeTw(double width, double height) override
    {
        // Through the client size, which the window keeps to when the clock comes and goes.
        setClientWidthTw(width - (w.widthTw() - w.clientWidthTw()));
        setClientHeightTw(height - (w.heightTw() - w.innerHeightTw()));
    }
    bool canBePlaced() const override { return w.canBePlaced(); }
    void redoWhenFramed(std::function<void()> placement) override { w.redoWhenFramed(std::move(placement)); }
    bool clockVisible() const override { return !w.lblDateTime->isHidden(); }
    void setClockVisible(bool visible) override
    {
        w.lblDateTime->setVisible(visible);
        w.Fit_Minimum_Height();
    }
    void setClockText(const QString& text) override
    {
        if (text != w.lblDateTime->text())
            platform::trace(u"clock", u"frmMain", text);
        w.lblDateTime->setText(text);
        // The system face may be wider or taller than the designed box; never cut the time off.
        const QSize hint = w.lblDateTime->sizeHint();
        const QSize wanted(qMax(platform::twipsToPixelsX(1545), hint.width()), qMax(platform::twipsToPixelsY(195), hint.height()));
        if (w.lblDateTime->size() != wanted) {
            w.lblDateTime->resize(wanted);
            w.Fit_Minimum_Height();
        }
    }
    void setViewCaption(const QString& caption) override { w.mnuViewDateTime->setText(caption); }
    bool tickEnabled() const override { return w.Timer1->isActive(); }
    void setTickEnabled(bool enabled) override
    {
        if (enabled && !w.Timer1->isActive())
            w.Timer1->start();
        else if (!enabled)
            w.Timer1->stop();
    }
    void checkAlarm() override
    {
        // Once the tick has returned: Qt fires a timer again only after its handler has returned,
        // so an alarm box opened from inside the tick would stop the clock while it is open.
        QMetaObject::invokeMethod(&w, [] { alarmclock::Check_Alarm(); }, Qt::QueuedConnection);
    }
    void startTick() override { setTickEnabled(true); }

private:
    frmMain& w;
};

frmMain::frmMain()
    : widgets::Form(QStringLiteral("frmMain")), ops(std::make_unique<Ops>(*this))
{
    setWindowTitle(QStringLiteral("Vantorel"));
    setFrame(Frame::Window);
    Build_Menus();
    Make_Clock();
    setClientSizeTw(kDesignedClientWidth, 195);
    askedHeight = height();
    Fit_Minimum_Height();
    Make_Timer1();
    widgets::makeKeptForm(about, this);
    alarmclock::attachHost(ops.get());
}

void frmMain::Build_Menus()
{
    QMenu* mnuFile = addMenu(QStringLiteral("mnuFile"), QStringLiteral("&File"));
    QAction* exit = addEntry(mnuFile, QStringLiteral("mnuFileExit"), QStringLiteral(" E&xit"));
    connect(exit, &QAction::triggered, this, [this] { unload(); });

    QMenu* mnuAccessories = addMenu(QStringLiteral("mnuAccessories"), QStringLiteral("&Accessories"));
    QAction* addressEntry = addEntry(mnuAccessories, QStringLiteral("mnuAccAddress"), QStringLiteral("&Address Book"));
    connect(addressEntry, &QAction::triggered, this, [] { address::openAddressBook(); });
    QAction* alarmEntry = addEntry(mnuAccessories, QStringLiteral("mnuAccessoriesAlarmClock"), QStringLiteral("A&larm Clock"));
    connect(alarmEntry, &QAction::triggered, this, [] { alarmclock::alarmClockCommand(); });
    QMenu* todoMenu = mnuAccessories->addMenu(QStringLiteral("&To Do List"));
    todoMenu->setObjectName(QStringLiteral("mnuAccessoriesTodo"));
    todoMenu->menuAction()->setObjectName(QStringLiteral("mnuAccessoriesTodo"));
    QAction* work = addEntry(todoMenu, QStringLiteral("mnuAccToDoWork"), QStringLiteral("&Work"));
    connect(work, &QAction::triggered, this, [] { todo::showToDo(todo::kWork); });
    QAction* home = addEntry(todoMenu, QStringLiteral("mnuAccToDoHome"), QStringLiteral("&Home"));
    connect(home, &QAction::triggered, this, [] { todo::showToDo(todo::kHome); });
    Build_Launcher(mnuAccessories);

    QMenu* mnuView = addMenu(QStringLiteral("mnuView"), QStringLiteral("&View"));
    mnuViewDateTime = addEntry(mnuView, QStringLiteral("mnuViewDateTime"), QStringLiteral("Hide Date/Time"));
    connect(mnuViewDateTime, &QAction::triggered, this, [this] { viewToggle(*ops); });

    QMenu* mnuHelp = addMenu(QStringLiteral("mnuHelp"), QStringLiteral("&Help"));
    QAction* aboutEntry = addEntry(mnuHelp, QStringLiteral("mnuHelpAbout"), QStringLiteral("&About Vantorel"));
    connect(aboutEntry, &QAction::triggered, this, &frmMain::mnuHelpAbout_Click);
}

void frmMain::Make_Clock()
{
    lblDateTime = new QLabel(QStringLiteral("lblDateTime"), client());
    lblDateTime->setObjectName(QStringLiteral("lblDateTime"));
    lblDateTime->setTextFormat(Qt::PlainText); // the system's date form may hold any text
    place(lblDateTime, 540, 0, 1545, 195);
}

void frmMain::Make_Timer1()
{
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(10000);
    connect(Timer1, &QTimer::timeout, this, &frmMain::Timer1_Timer);
    Timer1->start();
}

AboutBox* frmMain::aboutBox() const
{
    return about;
}

frmMain::~frmMain()
{
    alarmclock::detachHost(ops.get());
}

void frmMain::Build_Launcher(QMenu* accessories)
{
    QMap<QString, QMenu*> groups;
    for (const LauncherItem& item : launcherTable()) {
        const QString name = QString::fromLatin1(item.name);
        const QString caption = QString::fromLatin1(item.caption);
        QAction* action = nullptr;
        if (item.kind == LauncherItem::Kind::Submenu || item.kind == LauncherItem::Kind::Group) {
            QMenu* parent = item.kind == LauncherItem::Kind::Submenu ? accessories : groups.value("mnuAccWin");
            QMenu* menu = parent->addMenu(caption);
            menu->setObjectName(name);
            groups[name] = menu;
            action = menu->menuAction();
        } else {
            QMenu* parent = groups.value(item.group ? QString::fromLatin1(item.group) : QStringLiteral("mnuAccWin"));
            action = parent->addAction(caption);
            if (item.launchPath) {
                const LauncherItem entry = item;
                connect(action, &QAction::triggered, this, [this, entry] { Launch_Entry(entry); });
            }
        }
        action->setObjectName(name);
        action->setVisible(item.shownAtStart);
        launcherActions[name] = action;
    }
}

void frmMain::Launch_Entry(const LauncherItem& item)
{
    const QString path = QString::fromLatin1(item.launchPath);
    QString reason;
    if (!platform::current().fileExists(path))
        reason = QStringLiteral("the file is not there any more.");
    else if (platform::current().startProgram(QStringLiteral("wine"), {path}, &reason))
        return;
    QString program = QString::fromLatin1(item.caption);
    program.remove(u'&');
    platform::current().messageBox(QStringLiteral("%1 (%2) could not be started: %3").arg(program, path, reason),
                              platform::MsgOkExclamation);
}

MainWindowOps& frmMain::windowOps() const
{
    return *ops;
}

void frmMain::Check_Win_Apps()
{
    QSet<QString> present;
    for (const LauncherItem& item : launcherTable())
        if (item.testPath && platform::current().fileExists(QString::fromLatin1(item.testPath)))
            present.insert(QString::fromLatin1(item.testPath));
    const QMap<QString, bool> visible = launcherVisibility(present);
    for (auto it = visible.begin(); it != visible.end(); ++it)
        launcherActions.value(it.key())->setVisible(it.value());
}

int frmMain::Lowest_Height()
{
    // A narrow window wraps its menu bar onto more rows.
    int lowest = menuBar()->heightForWidth(width());
    if (lowest <= 0)
        lowest = menuBar()->sizeHint().height();
    if (!lblDateTime->isHidden())
        lowest += lblDateTime->geometry().bottom() + 1;
    return lowest;
}

void frmMain::Fit_Minimum_Height()
{
    setMinimumHeight(Lowest_Height());
    // The height last asked for, raised no more than the menu bar and clock need now: a
    // height raised for the clock comes down again when the stored file hides it.
    resize(width(), qMax(askedHeight, minimumHeight()));
}

void frmMain::resizeEvent(QResizeEvent* event)
{
    widgets::Form::resizeEvent(event);
    if (event->size().width() != event->oldSize().width())
        setMinimumHeight(Lowest_Height());
    // The window manager's answer to a shrink. One that took the resize by the minimum it had
    // before (lowered in the same moment, as the clock went) keeps the old height: asked again,
    // now that it has the new minimum, the shrink lands.
    if (event->spontaneous() && shrunkFrom > 0) {
        const int from = std::exchange(shrunkFrom, 0);
        const int wanted = qMax(askedHeight, minimumHeight());
        if (event->size().height() == from && from > wanted)
            resize(width(), wanted);
    }
}

void frmMain::Timer1_Timer()
{
    // Nothing here may wait for anything (a box, a loop, a pump of events): the tick fires again
    // only once this has returned.
    Update_Time_Date(*ops);
}

void frmMain::Form_Load()
{
    about->fCallingForm = this;
    about->Set_ShowOK(false);
    about->showForm();
    platform::current().pumpEvents();
    placeAtStartup(*ops);
    Check_Win_Apps();
    about->Hide_Splash();
}

bool frmMain::Form_QueryUnload()
{
    // A file is being read or written: ending now would lose or cut it.
    if (platform::isBusy()) {
        platform::current().beep();
        return false;
    }
    // Every open accessory runs its own close steps (and saves) before the program ends.
    for (widgets::Form* form : widgets::Form::loadedForms()) {
        if (form != this && form != about && !form->unload())
            return false;
    }
    return true;
}

void frmMain::Form_Unload()
{
    Save_Form_Info(*ops);
    platform::current().endProgram();
}

void frmMain::mnuHelpAbout_Click()
{
    about->fCallingForm = this;
    about->Set_ShowOK(true);
    about->Show_Modal();
}

} // namespace app
