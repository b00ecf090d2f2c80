#pragma once

#include "widgets/Form.h"

class QLabel;
class QPushButton;

namespace app {

// The product box: a splash without OK during start-up, modal with OK from Help > About.
// Loaded by its first show and only hidden afterwards.
class AboutBox : public widgets::Form {
    Q_OBJECT
public:
    AboutBox();

    QWidget* fCallingForm = nullptr;
    // With OK (Help > About) or without (the start-up splash).
    void Set_ShowOK(bool show);

    // Shows the box modally; returns once OK has hidden it.
    void Show_Modal();
    // Hides the splash once the frame it has drawn is on the screen.
    void Hide_Splash();

signals:
    void hiddenAgain();

protected:
    void closeEvent(QCloseEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void Form_Load() override;

private:
    void Set_Splash(bool splash);
    void Centre_Box();

    QLabel* imgIcon;
    QLabel* lblProgram;
    QLabel* lblVersion;
    QLabel* lblCopyright;
    QLabel* lblComments;
    QLabel* lblFileDescription;
    QPushButton* butOK;
    bool ShowOK = false;
};

} // namespace app
