#pragma once

#include "todo/ToDoList.h"
#include "widgets/Form.h"

#include <array>

class QCheckBox;
class QLineEdit;

namespace widgets {
class LineBox;
}

namespace todo {

// What tells the Work window from the Home window.
struct ToDoKind {
    const char* windowName;
    const char* caption;
    const char* listFile;
    const char* switchName;
    const char* switchCaption;
    const char* heading;
};
extern const ToDoKind kWork;
extern const ToDoKind kHome;

// One to-do list window: fifteen check boxes with their text boxes, kept in step with the list.
class frmToDo : public widgets::Form {
    Q_OBJECT
public:
    explicit frmToDo(const ToDoKind& kind);

    void Load_File();
    void Save_File();
    // The menu entries' handlers. Each window has one of the two that switch lists: the Work
    // window mnuListHomeShow, the Home window mnuListWorkShow.
    void mnuFilePrint_Click();
    void mnuListClearChecked_Click();
    void mnuListClearAll_Click();
    void mnuListHomeShow_Click();
    void mnuListWorkShow_Click();

    const ToDoList& list() const { return items; }
    const ToDoKind& kind() const { return config; }

protected:
    void Form_Load() override;
    void Form_Unload() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Make_Rows();
    void Build_Menus();
    void Show_List();

    const ToDoKind& config;
    ToDoList items;
    std::array<QCheckBox*, ToDoList::Size> chkToDo{};
    std::array<widgets::LineBox*, ToDoList::Size> txtToDo{};
};

// The two windows, each closed (empty) or open.
QPointer<frmToDo>& workWindow();
QPointer<frmToDo>& homeWindow();
// Shows the window of that kind, opening it when it is closed, then lets events run.
frmToDo* showToDo(const ToDoKind& kind);

} // namespace todo
