/*
 * Shows one contact at a time from the shared store and lets the user edit, browse, add, delete,
 * sort, search, save and print. The boxes hold a working copy: Save_Current_Record carries it into
 * the record at CurrentRecord, and Show_Current_Record carries a record back out. A handler that
 * moves to another record must therefore save first and show last. Closing the window commits the
 * boxes and saves the book. The shared set of window pointers and the opener for synchronising are
 * kept here too, along with a small help window of fixed text.
 */
#include "address/forms/frmAddressBook.h"
#include "platform/Busy.h"

#include "address/forms/AddressForms.h"
#include "address/AddressPrint.h"
#include "address/AddressStore.h"
#include "address/ContactsCommands.h"
#include "address/forms/ArrowImage.h"
#include "address/forms/frmAddressSearch.h"
#include "address/forms/frmProgress.h"
#include "common/Placement.h"
#include "platform/Platform.h"
#include "widgets/TextBoxes.h"

#include <QAction>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>

namespace address {

AddressForms& forms()
{
    // One instance is made at the first call and shared by all callers. Its QPointers turn null by
    // themselves when a window is deleted, so a closed window leaves no dangling pointer.
    static AddressForms f;
    return f;
}

namespace {

std::function<void()>& synchroniseOpener()
{
    // Being local to the function, the opener is constructed before its first use, even if it is
    // set while other static objects are still being built.
    static std::function<void()> open;
    return open;
}

} // namespace

void setSynchroniseOpener(std::function<void()> open)
{
    synchroniseOpener() = std::move(open);
}

void openSynchronise()
{
    // Calling an empty std::function throws, so the entry is tested first and does nothing until
    // an opener has been set.
    if (synchroniseOpener())
        synchroniseOpener()();
}

void openAddressBook()
{
    widgets::showForm(forms().addressBook);
    platform::current().pumpEvents();
}

namespace {

// Indexed by field number, so the order must match the fields of AddressRecord. A field added
// there without a name here would leave a null pointer at the end of the table.
const char* const kBoxNames[AddressRecord::fieldCount] = {
    "txtName", "txtCompany", "txtPhone", "txtWorkPhone", "txtEmail", "txtFax",
    "txtAddress1", "txtAddress2", "txtAddress3", "txtAddress4", "txtAddress5", "txtMemo",
};

QPushButton* makeButton(QWidget* parent, const char* name, const QString& caption, double l, double t, double w, double h)
{
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setAutoDefault(false);
    widgets::Form::place(button, l, t, w, h);
    return button;
}

// Makes a hidden label that only stores a picture for an ArrowImage to copy. It is placed before
// the picture is drawn, because the drawing takes its size from the label's resulting width.
QLabel* pictureHolder(QWidget* parent, const char* name, ArrowDirection direction, bool pressed)
{
    auto* holder = new QLabel(parent);
    holder->setObjectName(QString::fromLatin1(name));
    widgets::Form::place(holder, 0, 0, 360, 360);
    holder->setPixmap(arrowPicture(direction, pressed, holder->width()));
    holder->hide();
    return holder;
}

} // namespace

// The order of the steps matters: the tab order needs the boxes and buttons to exist, the key
// filter needs the boxes, and Connect_Controls needs the buttons and arrows. The menu entries are
// connected inside Build_Menus itself.
frmAddressBook::frmAddressBook()
    : widgets::Form(QStringLiteral("frmAddressBook"))
{
    setWindowTitle(QStringLiteral("Address Book"));
    setFrame(Frame::Window);
    // Controls, in tab order.
    Make_Boxes();
    Make_Buttons_And_Label();
    Set_Tab_Order();
    Make_Arrows();
    // Menus come after the labels: where a menu title and a label share an access key, the
    // first press opens the menu, the next goes to the label.
    Build_Menus();
    Watch_Box_Keys();
    setClientSizeTw(7272, 4200);
    Connect_Controls();
}

// Fills lines and txtMemo, which the rest of the window reaches by field number through Field_Box,
// Field_Text and Set_Field_Text. The memo is a separate control because it holds several lines of
// text.
void frmAddressBook::Make_Boxes()
{
    QWidget* c = client();
    struct Single {
        const char* label;
        QString caption;
        double labelLeft, labelWidth, boxLeft, top;
    };
    // A row's position is also its field number: row 3, the work phone, is named by kBoxNames[3]
    // and stored in lines[3]. Reordering the rows alone would put values under the wrong captions.
    const Single singles[6] = {
        {"lblName", QStringLiteral("&Name:"), 90, 555, 720, 90},
        {"lblCompany", QStringLiteral("&Company:"), 3600, 825, 4680, 90},
        {"lblPhone", QStringLiteral("&Phone:"), 90, 555, 720, 450},
        {"lblWorkPhone", QStringLiteral("&Work Phone:"), 3600, 1005, 4680, 450},
        {"lblEmail", QStringLiteral("&Email:"), 90, 465, 720, 810},
        {"lblFax", QStringLiteral("&Fax:"), 3600, 735, 4680, 810},
    };
    for (int i = 0; i < 6; ++i) {
        const Single& s = singles[i];
        QLabel* label = makeLabel(c, QString::fromLatin1(s.label), s.caption, s.labelLeft, s.top, s.labelWidth, 195);
        lines[i] = widgets::makeLineBox(c, QString::fromLatin1(kBoxNames[i]));
        place(lines[i], s.boxLeft, s.top, 2445, 285);
        // The buddy link lets the access key in the caption move the focus to the box, so Alt+N
        // reaches the name.
        label->setBuddy(lines[i]);
    }

    auto* fraAddress = new QGroupBox(QStringLiteral("&Address:"), c);
    fraAddress->setObjectName(QStringLiteral("fraAddress"));
    place(fraAddress, 720, 1170, 2445, 1995);
    for (int i = 0; i < 5; ++i) {
        widgets::LineBox* line = widgets::makeLineBox(fraAddress, QString::fromLatin1(kBoxNames[AddressRecord::Address1 + i]));
        // Five boxes under one caption: a screen reader tells them apart by number.
        line->setAccessibleName(QStringLiteral("Address line %1").arg(i + 1));
        // The tops run 180, 540, 900, 1260 and 1620, so the last box ends at 1905, inside the
        // group's height of 1995.
        place(line, 90, 180 + 360 * i, 2265, 285);
        lines[AddressRecord::Address1 + i] = line;
    }

    auto* frMemo = new QGroupBox(QStringLiteral("&Memo:"), c);
    frMemo->setObjectName(QStringLiteral("frMemo"));
    place(frMemo, 3510, 1170, 3615, 1995);
    txtMemo = new widgets::MemoBox(frMemo);
    txtMemo->setObjectName(QStringLiteral("txtMemo"));
    txtMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Tab leaves the memo for the next control instead of typing a tab character, which keeps the
    // keyboard chain unbroken.
    txtMemo->setTabChangesFocus(true);
    place(txtMemo, 90, 180, 3435, 1725);
}

void frmAddressBook::Make_Buttons_And_Label()
{
    QWidget* c = client();
    cmdSearchRecords = makeButton(c, "cmdSearchRecords", QStringLiteral("Search Address Book"), 2160, 3240, 1905, 375);
    cmdAddRecord = makeButton(c, "cmdAddRecord", QStringLiteral("Add New Record"), 4320, 3240, 1725, 375);
    cmdSortRecords = makeButton(c, "cmdSortRecords", QStringLiteral("Sort Address Book"), 2160, 3690, 1905, 375);
    cmdDeleteRecord = makeButton(c, "cmdDeleteRecord", QStringLiteral("Delete Current record"), 4320, 3690, 1725, 375);
    cmdExit = makeButton(c, "cmdExit", QStringLiteral("&Exit"), 6300, 3690, 915, 375);
    // This caption is a placeholder; loading the form replaces it through Show_Record_Label.
    lblCurrentRecord = makeLabel(c, QStringLiteral("lblCurrentRecord"), QStringLiteral("No Records !"), 720, 3870, 1275, 195);
}

// Links each control to the one after it, so 17 controls make 16 links. The memo is listed by
// itself after the eleven line boxes because it is not part of lines.
void frmAddressBook::Set_Tab_Order()
{
    QWidget* chain[] = {lines[0], lines[1], lines[2], lines[3], lines[4], lines[5], lines[6], lines[7], lines[8],
                        lines[9], lines[10], txtMemo, cmdSearchRecords, cmdAddRecord, cmdSortRecords,
                        cmdDeleteRecord, cmdExit};
    for (size_t i = 0; i + 1 < std::size(chain); ++i)
        setTabOrder(chain[i], chain[i + 1]);
}

// The four picture holders come first, since each ArrowImage copies its normal picture on
// construction and goes back to both holders later. Holders and arrows share one parent, so they
// are destroyed along with it.
void frmAddressBook::Make_Arrows()
{
    QWidget* c = client();
    QLabel* imgPrev1 = pictureHolder(c, "imgPrev1", ArrowDirection::Left, false);
    QLabel* imgPrev2 = pictureHolder(c, "imgPrev2", ArrowDirection::Left, true);
    QLabel* imgNext1 = pictureHolder(c, "imgNext1", ArrowDirection::Right, false);
    QLabel* imgNext2 = pictureHolder(c, "imgNext2", ArrowDirection::Right, true);
    imgPrev = new ArrowImage(c, imgPrev1, imgPrev2);
    imgPrev->setObjectName(QStringLiteral("imgPrev"));
    imgPrev->setAccessibleName(QStringLiteral("Previous record"));
    place(imgPrev, 720, 3240, 360, 360);
    imgNext = new ArrowImage(c, imgNext1, imgNext2);
    imgNext->setObjectName(QStringLiteral("imgNext"));
    imgNext->setAccessibleName(QStringLiteral("Next record"));
    place(imgNext, 1260, 3240, 360, 360);
}

// Sends the boxes' events through eventFilter before the boxes handle them, which is what lets the
// window claim shortcuts and the Enter key.
void frmAddressBook::Watch_Box_Keys()
{
    for (QLineEdit* line : lines)
        line->installEventFilter(this);
    txtMemo->installEventFilter(this);
}

// The buttons and arrows call the same handlers as the matching menu entries, so the busy checks
// and the saving of edits apply whichever way a command is given.
void frmAddressBook::Connect_Controls()
{
    connect(cmdSearchRecords, &QPushButton::clicked, this, &frmAddressBook::mnuRecordSearch_Click);
    connect(cmdAddRecord, &QPushButton::clicked, this, &frmAddressBook::mnuRecordAdd_Click);
    connect(cmdSortRecords, &QPushButton::clicked, this, &frmAddressBook::mnuRecordSort_Click);
    connect(cmdDeleteRecord, &QPushButton::clicked, this, &frmAddressBook::mnuRecordDelete_Click);
    connect(cmdExit, &QPushButton::clicked, this, [this] { unload(); });
    connect(imgPrev, &ArrowImage::clicked, this, &frmAddressBook::mnuRecordPrev_Click);
    connect(imgNext, &ArrowImage::clicked, this, &frmAddressBook::mnuRecordNext_Click);
}

// Entries kept as members are the ones Enable_Record_Controls switches on and off. The local ones,
// such as Add and Import, are left alone by it, so an empty book can still receive its first
// record.
void frmAddressBook::Build_Menus()
{
    QMenu* mnuFile = addMenu(QStringLiteral("mnuFile"), QStringLiteral("&File"));
    mnuFileSave = addEntry(mnuFile, QStringLiteral("mnuFileSave"), QStringLiteral("&Save"));
    mnuFileSave->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    mnuFile->addSeparator()->setObjectName(QStringLiteral("mnuFilebar"));
    mnuFilePrintRecord = addEntry(mnuFile, QStringLiteral("mnuFilePrintRecord"), QStringLiteral("&Print Current Record"));
    mnuFilePrintAll = addEntry(mnuFile, QStringLiteral("mnuFilePrintAll"), QStringLiteral("Print &Entire Address Book"));
    QAction* mnuFileImport = addEntry(mnuFile, QStringLiteral("mnuFileImport"), QStringLiteral("&Import Contacts..."));
    QAction* mnuFileExport = addEntry(mnuFile, QStringLiteral("mnuFileExport"), QStringLiteral("Expor&t Contacts..."));
    QAction* mnuFileSynchronise = addEntry(mnuFile, QStringLiteral("mnuFileSynchronise"), QStringLiteral("S&ynchronise Contacts..."));
    mnuFile->addSeparator()->setObjectName(QStringLiteral("mnufileLine"));
    QAction* mnuFileExit = addEntry(mnuFile, QStringLiteral("mnuFileExit"), QStringLiteral("E&xit"));

    QMenu* mnuRecord = addMenu(QStringLiteral("mnuRecord"), QStringLiteral("Records"));
    QAction* mnuRecordAdd = addEntry(mnuRecord, QStringLiteral("mnuRecordAdd"), QStringLiteral("&Add "));
    mnuRecordAdd->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_A));
    mnuRecordDelete = addEntry(mnuRecord, QStringLiteral("mnuRecordDelete"), QStringLiteral("&Delete "));
    mnuRecordDelete->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_D));
    mnuRecord->addSeparator()->setObjectName(QStringLiteral("mnuRecordLine"));
    mnuRecordSearch = addEntry(mnuRecord, QStringLiteral("mnuRecordSearch"), QStringLiteral("&Search"));
    mnuRecordSearch->setShortcut(QKeySequence(Qt::Key_F5));
    mnuRecordPrev = addEntry(mnuRecord, QStringLiteral("mnuRecordPrev"), QStringLiteral("&Previous"));
    mnuRecordPrev->setShortcut(QKeySequence(Qt::Key_F7));
    mnuRecordNext = addEntry(mnuRecord, QStringLiteral("mnuRecordNext"), QStringLiteral("&Next"));
    mnuRecordNext->setShortcut(QKeySequence(Qt::Key_F8));
    mnuRecordFirst = addEntry(mnuRecord, QStringLiteral("mnuRecordFirst"), QStringLiteral("&First"));
    mnuRecordFirst->setShortcut(QKeySequence(Qt::Key_F6));
    mnuRecordLast = addEntry(mnuRecord, QStringLiteral("mnuRecordLast"), QStringLiteral("&Last"));
    mnuRecordLast->setShortcut(QKeySequence(Qt::Key_F9));
    mnuRecordSort = addEntry(mnuRecord, QStringLiteral("mnuRecordSort"), QStringLiteral("S&ort"));

    QMenu* mnuHelp = addMenu(QStringLiteral("mnuHelp"), QStringLiteral("&Help"));
    QAction* mnuHelpHow = addEntry(mnuHelp, QStringLiteral("mnuHelpHowToUseAddressBook"), QStringLiteral("&How To Use Address Book"));

    connect(mnuFileSave, &QAction::triggered, this, &frmAddressBook::mnuFileSave_Click);
    connect(mnuFilePrintRecord, &QAction::triggered, this, &frmAddressBook::mnuFilePrintRecord_Click);
    connect(mnuFilePrintAll, &QAction::triggered, this, &frmAddressBook::mnuFilePrintAll_Click);
    connect(mnuFileImport, &QAction::triggered, this, [] { Import_Contacts(); });
    connect(mnuFileExport, &QAction::triggered, this, [] { Export_Contacts(); });
    connect(mnuFileSynchronise, &QAction::triggered, this, [this] {
        if (!Is_Busy())
            openSynchronise();
    });
    connect(mnuFileExit, &QAction::triggered, this, [this] { unload(); });
    connect(mnuRecordAdd, &QAction::triggered, this, &frmAddressBook::mnuRecordAdd_Click);
    connect(mnuRecordDelete, &QAction::triggered, this, &frmAddressBook::mnuRecordDelete_Click);
    connect(mnuRecordSearch, &QAction::triggered, this, &frmAddressBook::mnuRecordSearch_Click);
    connect(mnuRecordPrev, &QAction::triggered, this, &frmAddressBook::mnuRecordPrev_Click);
    connect(mnuRecordNext, &QAction::triggered, this, &frmAddressBook::mnuRecordNext_Click);
    connect(mnuRecordFirst, &QAction::triggered, this, &frmAddressBook::mnuRecordFirst_Click);
    connect(mnuRecordLast, &QAction::triggered, this, &frmAddressBook::mnuRecordLast_Click);
    connect(mnuRecordSort, &QAction::triggered, this, &frmAddressBook::mnuRecordSort_Click);
    connect(mnuHelpHow, &QAction::triggered, this, &frmAddressBook::mnuHelpHowToUseAddressBook_Click);
}

// Covers a window destroyed without being unloaded. After a normal unload this is a second detach,
// as Form_Unload has already made one.
frmAddressBook::~frmAddressBook()
{
    detachWindow(this);
}

// Ownership passes to the caller with the returned pointer.
std::unique_ptr<Progress> frmAddressBook::Open_Progress()
{
    return openProgressWindow();
}

// The field must lie between 0 and fieldCount - 1. The memo has no entry in lines, so its number
// has to be tested before the array is indexed; the cast gives both branches one type.
QWidget* frmAddressBook::Field_Box(int field) const
{
    return field == AddressRecord::Memo ? static_cast<QWidget*>(txtMemo) : lines[field];
}

QString frmAddressBook::Field_Text(int field) const
{
    return field == AddressRecord::Memo ? txtMemo->text() : lines[field]->value();
}

void frmAddressBook::Set_Field_Text(int field, const QString& text)
{
    if (field == AddressRecord::Memo)
        txtMemo->setText(text);
    else
        lines[field]->setValue(text);
}

// Commits the boxes to the record in memory; writing the book out is a separate step,
// Save_Address_Book. Record numbers start at 1, so with three records a CurrentRecord of 0 or 4
// makes this return without touching anything, as does an empty book.
void frmAddressBook::Save_Current_Record()
{
    AddressStore& book = store();
    if (book.RecordCount() <= 0 || book.CurrentRecord < 1 || book.CurrentRecord > book.RecordCount())
        return;
    std::array<QString, AddressRecord::fieldCount> fields;
    for (int f = 0; f < AddressRecord::fieldCount; ++f)
        fields[f] = Field_Text(f);
    book.Record(book.CurrentRecord).setFields(fields); // the record keeps its UID and card
}

// Overwrites every box without looking for unsaved edits, so a caller that wants them kept must
// call Save_Current_Record first. If the book has records, CurrentRecord must already be between 1
// and RecordCount.
void frmAddressBook::Show_Current_Record()
{
    const AddressStore& book = store();
    if (book.RecordCount() <= 0) {
        Enable_Record_Controls(false);
        // The boxes are cleared as well as disabled, otherwise the text of a record just deleted
        // would stay on screen.
        for (int f = 0; f < AddressRecord::fieldCount; ++f)
            Set_Field_Text(f, QString());
        Show_Record_Label(QStringLiteral("No Records"));
        return;
    }
    Enable_Record_Controls(true);
    const AddressRecord& r = book.Record(book.CurrentRecord);
    for (int f = 0; f < AddressRecord::fieldCount; ++f)
        Set_Field_Text(f, r.field(f));
    Show_Record_Label(QStringLiteral("Record %1 of %2").arg(book.CurrentRecord).arg(book.RecordCount()));
}

void frmAddressBook::Show_Record_Label(const QString& text)
{
    // Fitted afresh from its design box and face for every text: the counts grow to
    // "Record 32767 of 32767", which has to show whole beside the Sort button.
    lblCurrentRecord->setText(text);
    place(lblCurrentRecord, 720, 3870, 1275, 195);
    lblCurrentRecord->setFont(font());
    fitLabel(lblCurrentRecord, 5);
}

// Takes in the boxes and the commands that need a record to work on. Adding is left out, since it
// is the way out of the empty state.
void frmAddressBook::Enable_Record_Controls(bool enabled)
{
    for (int f = 0; f < AddressRecord::fieldCount; ++f)
        Field_Box(f)->setEnabled(enabled);
    cmdDeleteRecord->setEnabled(enabled);
    for (QAction* entry : {mnuFilePrintRecord, mnuFileSave, mnuFilePrintAll, mnuRecordFirst, mnuRecordDelete,
                           mnuRecordLast, mnuRecordNext, mnuRecordPrev, mnuRecordSearch, mnuRecordSort})
        entry->setEnabled(enabled);
    cmdSearchRecords->setEnabled(enabled);
    cmdSortRecords->setEnabled(enabled);
}

// The handlers that change, save or print records ask this first and return quietly while it is
// true, so a command given during other work is dropped, not queued.
bool frmAddressBook::Is_Busy() const
{
    return platform::isBusy();
}

// Shared by the four movement commands. The caller works out the target before anything is
// checked, so it may be out of range when atBound is true: Next on record 5 of 5 passes 6, which
// is discarded after the beep.
void frmAddressBook::Move_To_Record(bool atBound, int target)
{
    if (Is_Busy())
        return;
    if (atBound) {
        platform::current().beep(); // the edits stay on screen, uncommitted
        return;
    }
    // The save must come before CurrentRecord changes, or the text on screen would be written into
    // the record being moved to.
    Save_Current_Record();
    store().CurrentRecord = static_cast<qint16>(target);
    Show_Current_Record();
}

void frmAddressBook::mnuRecordFirst_Click()
{
    Move_To_Record(store().CurrentRecord == 1, 1);
}

// From record 3 of 5 this moves to 5; on record 5 it beeps.
void frmAddressBook::mnuRecordLast_Click()
{
    Move_To_Record(store().CurrentRecord == store().RecordCount(), store().RecordCount());
}

// From record 3 the target is 2. On record 1 the bound test holds and the target of 0 is never
// used.
void frmAddressBook::mnuRecordPrev_Click()
{
    Move_To_Record(store().CurrentRecord < 2, store().CurrentRecord - 1);
}

void frmAddressBook::mnuRecordNext_Click()
{
    Move_To_Record(store().CurrentRecord >= store().RecordCount(), store().CurrentRecord + 1);
}

// Edits to the old record are committed before the new one is added, because showing the new
// record replaces the text in the boxes. If Add_Record fails, the display and the focus stay as
// they were.
void frmAddressBook::mnuRecordAdd_Click()
{
    if (Is_Busy())
        return;
    Save_Current_Record();
    if (!Add_Record())
        return;
    Show_Current_Record();
    // Puts the cursor in the name box, ready for typing.
    lines[AddressRecord::Name]->setFocus();
}

// The boxes are not saved first, since the record they belong to is about to go. Any answer but
// Yes leaves both the record and the edits alone.
void frmAddressBook::mnuRecordDelete_Click()
{
    if (Is_Busy())
        return;
    if (store().RecordCount() == 0) {
        platform::current().beep();
        return;
    }
    if (platform::current().messageBox(QStringLiteral("Are you sure you want to delete this record?"), platform::MsgYesNoQuestion)
        != platform::ResultYes)
        return;
    Delete_Current_Record();
    // Refills the boxes from the record that is now current, or switches to the empty state if the
    // last one was deleted.
    Show_Current_Record();
}

void frmAddressBook::mnuRecordSort_Click()
{
    if (Is_Busy())
        return;
    Sort_Records();
}

// The search window is shown through the shared pointer, so other code can find the same window in
// forms().
void frmAddressBook::mnuRecordSearch_Click()
{
    if (Is_Busy())
        return;
    widgets::showForm(forms().search);
}

void frmAddressBook::mnuFileSave_Click()
{
    if (Is_Busy())
        return;
    // What the user sees is what gets saved.
    Save_Current_Record();
    Save_Address_Book();
}

// The boxes are committed first so that the record already holds the latest edits when printing
// starts.
void frmAddressBook::mnuFilePrintRecord_Click()
{
    if (Is_Busy())
        return;
    Save_Current_Record();
    PrintCurrentRecord();
}

void frmAddressBook::mnuFilePrintAll_Click()
{
    if (Is_Busy())
        return;
    Save_Current_Record();
    PrintAllRecords();
}

void frmAddressBook::mnuHelpHowToUseAddressBook_Click()
{
    widgets::showForm(forms().help);
}

// Attaches the window and empties the store before loading, so records from an earlier opening do
// not linger. The controls stay disabled during the load, and Show_Current_Record enables them
// only if there are records.
void frmAddressBook::Form_Load()
{
    attachWindow(this);

    store().Records.clear();
    Enable_Record_Controls(false);
    common::RestoredPlacement::restore(*this);
    Load_Address_Book();
    Show_Current_Record();
    // Comes after the earlier restore, as it deals with a window that had no stored placement.
    common::RestoredPlacement::centreIfNew(*this);
}

// Answers no while work is running, so that closing does not start another save in the middle of
// it.
bool frmAddressBook::Form_QueryUnload()
{
    return !Is_Busy();
}

// The boxes are committed before the book is saved, or the last edits would be lost. The window is
// detached only after the save and the storing of its placement.
void frmAddressBook::Form_Unload()
{
    Save_Current_Record();
    Save_Address_Book();
    common::RestoredPlacement::store(*this);
    detachWindow(this);
}

// Handles two cases for the watched boxes: shortcuts that a text box would otherwise keep for
// itself, and Enter, which moves between boxes. Everything else goes to the base class.
bool frmAddressBook::eventFilter(QObject* watched, QEvent* event)
{
    // Qt sends this event to the focused widget before it tries shortcuts, and a widget that
    // accepts it receives the key as ordinary typing. Returning true hides the event from the box,
    // and ignoring it leaves the key to the shortcut. Ctrl+A in the name box therefore adds a
    // record, while Ctrl+C matches no entry and still copies.
    if (event->type() == QEvent::ShortcutOverride) {
        // The record commands' shortcuts win over the text boxes' own (Ctrl+A selects all).
        auto* key = static_cast<QKeyEvent*>(event);
        const QKeySequence pressed(key->keyCombination());
        for (QAction* a : findChildren<QAction*>()) {
            // Entries without a shortcut are skipped. The whole combination is compared, modifiers
            // included, so a plain S is not taken for Ctrl+S.
            if (!a->shortcut().isEmpty() && a->shortcut() == pressed) {
                event->ignore();
                return true;
            }
        }
    }
    // The memo is left out because Enter has to start a new line there.
    if (event->type() == QEvent::KeyPress && watched != txtMemo) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            // Enter moves down the chain of boxes and types nothing.
            for (int f = 0; f + 1 < AddressRecord::fieldCount; ++f) {
                if (watched == Field_Box(f)) {
                    // The focus arrives as if by Tab, for which a QLineEdit selects its text, so
                    // typing replaces the old value.
                    Field_Box(f + 1)->setFocus(Qt::TabFocusReason);
                    return true;
                }
            }
        }
    }
    return widgets::Form::eventFilter(watched, event);
}

// Lays out three fixed paragraphs and an OK button in a window that cannot be resized. The size is
// locked only after the client size is set, because setFixedSize takes whatever size the window
// has at that moment.
frmAddressBookHelp::frmAddressBookHelp()
    : widgets::Form(QStringLiteral("frmAddressBookHelp"))
{
    setWindowTitle(QStringLiteral("How To Use Address Book"));
    setFrame(Frame::Dialog);
    setClientSizeTw(5712, 3756);
    setFixedSize(size());
    struct Text {
        const char* name;
        double top, width, height;
        QString text;
    };
    const Text texts[] = {
        {"Label1", 180, 5325, 915,
         QStringLiteral("The First time you use the address book, you will have to add records. To do this, just click "
                        "on the \"add record\" buton, or go to \"records/add\" on the top menu. After you type in a "
                        "record the control buttons will automatically become active. ")},
        {"Label2", 1260, 5415, 735,
         QStringLiteral("Any changes you make to an existing record will automatically be saved when you move to "
                        "another record, search the list of records, or exit the Address Book. ")},
        {"Label3", 2160, 5505, 735,
         QStringLiteral("To sort your address book by Name, just click on the \"Sort Address Book\" button. This will "
                        "save any changes to the current record you are working on, as well as sort the address book. ")},
    };
    for (const Text& t : texts) {
        auto* label = new QLabel(t.text, client());
        label->setObjectName(QString::fromLatin1(t.name));
        // Plain text stops QLabel from guessing the format and reading any part of the wording as
        // markup.
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        place(label, 90, t.top, t.width, t.height);
    }
    auto* ok = new QPushButton(QStringLiteral("OK"), client());
    ok->setObjectName(QStringLiteral("Command1"));
    place(ok, 2160, 3060, 1005, 465);
    connect(ok, &QPushButton::clicked, this, &frmAddressBookHelp::Command1_Click);
}

// Brings the address book forward, if it is open and loaded, before this window unloads. The
// pointer is null once the book is deleted, so the help can also be closed on its own.
void frmAddressBookHelp::Command1_Click()
{
    if (frmAddressBook* book = forms().addressBook; book && book->isLoaded()) {
        book->activateWindow();
        book->raise();
    }
    unload();
}

// Centred at each load; unlike the address book, this window does not store or restore its
// placement here.
void frmAddressBookHelp::Form_Load()
{
    common::Center_Form(*this);
}

} // namespace address
