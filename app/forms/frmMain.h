#pragma once

#include "app/MainWindowLogic.h"
#include "widgets/Form.h"

#include <QPointer>

#include <QMap>

class QLabel;
class QTimer;
class QAction;
class QMenu;

namespace app {

class AboutBox;
struct LauncherItem;

// The thin window at the top of the screen: clock, menus, start-up and the end of the program.
class frmMain : public widgets::Form {
    Q_OBJECT
public:
    frmMain();
    ~frmMain() override;

    void Check_Win_Apps();
    // What the main window's logic works on; the window owns it.
    MainWindowOps& windowOps() const;

    AboutBox* aboutBox() const;
    QTimer* timer() const { return Timer1; }

protected:
    void Form_Load() override;
    void Form_Unload() override;
    bool Form_QueryUnload() override;
    void resizeEvent(QResizeEvent* event) override;

private:
    class Ops;
    friend class Ops;
    void Build_Menus();
    void Make_Clock();
    void Make_Timer1();
    void Timer1_Timer();
    // The least client height that shows the whole menu bar and, while shown, the clock.
    int Lowest_Height();
    void Fit_Minimum_Height();
    void mnuHelpAbout_Click();
    void Build_Launcher(QMenu* accessories);
    void Launch_Entry(const LauncherItem& item);

    QLabel* lblDateTime;
    QTimer* Timer1;
    QAction* mnuViewDateTime;
    QMap<QString, QAction*> launcherActions;
    QPointer<AboutBox> about; // kept for the whole run of the main window
    std::unique_ptr<Ops> ops;
    int askedHeight = 0; // pixels
    int shrunkFrom = 0;  // pixels: the height before a shrink, until the window manager answers it
};

} // namespace app
