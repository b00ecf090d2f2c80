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

namespace ui {
class MemoBox;
}

namespace address {

class ArrowImage;

// Browses and edits the address book one record at a time. Its twelve boxes are a working copy
// of Records(CurrentRecord); Save_Current_Record commits them.
class frmAddressBook : public ui::Form, public AddressBookWindow {
    Q_OBJECT
public:
    frmAddressBook();
    ~frmAddressBook() override;

    void Save_Current_Record() override;
    void Show_Current_Record() override;
    std::unique_ptr<Progress> openProgress() override;
    void Enable_Record_Controls(bool enabled);

    // The commands of the menus and buttons.
    void recordFirst();
    void recordLast();
    void recordPrevious();
    void recordNext();
    void recordAdd();
    void recordDelete();
    void recordSort();
    void recordSearch();
    void fileSave();
    void filePrintRecord();
    void filePrintAll();
    void helpHowTo();

protected:
    void Form_Load() override;
    void Form_Unload() override;
    bool Form_QueryUnload() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildMenus();
    // Commands wait while a load or save pumps events: the store must not change under it.
    bool busy() const;
    // A navigation command: beeps at its bound, else commits, moves and shows.
    void moveTo(bool atBound, int target);
    QWidget* box(int field) const;
    QString boxText(int field) const;
    void setBoxText(int field, const QString& text);
    void showRecordLabel(const QString& text);

    std::array<QLineEdit*, 11> lines{};
    ui::MemoBox* txtMemo = nullptr;
    QLabel* lblCurrentRecord = nullptr;
    QPushButton* cmdDeleteRecord = nullptr;
    QPushButton* cmdSearchRecords = nullptr;
    QPushButton* cmdSortRecords = nullptr;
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
class frmAddressBookHelp : public ui::Form {
    Q_OBJECT
public:
    frmAddressBookHelp();

protected:
    void Form_Load() override;
};

} // namespace address
