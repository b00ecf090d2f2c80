#pragma once

#include "address/AddressStore.h"
#include "widgets/Form.h"

#include <array>

class QAction;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace widgets {
class LineBox;
class MemoBox;
}

namespace address {

class ArrowImage;

// Browses and edits the address book one record at a time. Its twelve boxes are a working copy
// of Records(CurrentRecord); Save_Current_Record commits them.
class frmAddressBook : public widgets::Form, public AddressBookWindow {
    Q_OBJECT
public:
    frmAddressBook();
    ~frmAddressBook() override;

    void Save_Current_Record() override;
    void Show_Current_Record() override;
    std::unique_ptr<Progress> Open_Progress() override;
    void Enable_Record_Controls(bool enabled);

    // The menu entries' handlers; a button or arrow that does the same is connected to its entry's.
    void mnuRecordFirst_Click();
    void mnuRecordLast_Click();
    void mnuRecordPrev_Click();
    void mnuRecordNext_Click();
    void mnuRecordAdd_Click();
    void mnuRecordDelete_Click();
    void mnuRecordSort_Click();
    void mnuRecordSearch_Click();
    void mnuFileSave_Click();
    void mnuFilePrintRecord_Click();
    void mnuFilePrintAll_Click();
    void mnuHelpHowToUseAddressBook_Click();

protected:
    void Form_Load() override;
    void Form_Unload() override;
    bool Form_QueryUnload() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The constructor's steps, in the order it takes them.
    void Make_Boxes();
    void Make_Buttons_And_Label();
    void Set_Tab_Order();
    void Make_Arrows();
    void Build_Menus();
    void Watch_Box_Keys();
    void Connect_Controls();
    // Commands wait while a load or save pumps events: the store must not change under it.
    bool Is_Busy() const;
    // A navigation command: beeps at its bound, else commits, moves and shows.
    void Move_To_Record(bool atBound, int target);
    QWidget* Field_Box(int field) const;
    QString Field_Text(int field) const;
    void Set_Field_Text(int field, const QString& text);
    void Show_Record_Label(const QString& text);

    std::array<widgets::LineBox*, 11> lines{};
    widgets::MemoBox* txtMemo = nullptr;
    QLabel* lblCurrentRecord = nullptr;
    QPushButton* cmdAddRecord = nullptr;
    QPushButton* cmdDeleteRecord = nullptr;
    QPushButton* cmdExit = nullptr;
    QPushButton* cmdSearchRecords = nullptr;
    QPushButton* cmdSortRecords = nullptr;
    ArrowImage* imgPrev = nullptr;
    ArrowImage* imgNext = nullptr;
    QAction* mnuFilePrintRecord = nullptr;
    QAction* mnuFileSave = nullptr;
    QAction* mnuFilePrintAll = nullptr;
    QAction* mnuRecordFirst = nullptr;
    QAction* mnuRecordDelete = nullptr;
    QAction* mnuRecordLast = nullptr;
    QAction* mnuRecordNext = nullptr;
    QAction* mnuRecordPrev = nullptr;
    QAction* mnuRecordSearch = nullptr;
    QAction* mnuRecordSort = nullptr;
};

// How to use the address book: three paragraphs and OK.
class frmAddressBookHelp : public widgets::Form {
    Q_OBJECT
public:
    frmAddressBookHelp();

    void Command1_Click();

protected:
    void Form_Load() override;
};

} // namespace address
