/*
 * One window class serves both the Work and the Home list; the kind passed in supplies its title,
 * file, menu entry and print heading. The list in memory is the master copy: typing and clicking
 * update it at once, and Show_List copies it back to the boxes after a load or a clear. Saving and
 * printing therefore never read the widgets. Loading reads the list and the window's placement,
 * and unloading writes both back.
 */
#include "todo/forms/frmToDo.h"

#include "common/DataDir.h"
#include "common/Placement.h"
#include "platform/Platform.h"
#include "widgets/TextBoxes.h"

#include <QAction>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QStyleOptionButton>
#include <algorithm>

namespace todo {

// Kinds are told apart by address, not by content, so callers must pass kWork or kHome itself and
// never a copy.
const ToDoKind kWork{"frmToDo", "To Do List (Work)", "TODO.DAT", "mnuListHomeShow", "Home To-Do List",
                     "TO DO LIST (WORK):"};
const ToDoKind kHome{"frmToDoHome", "To Do List (Home)", "TODOHOME.DAT", "mnuListWorkShow", "Work To-Do List",
                     "TO DO LIST (HOME):"};

// The slot empties itself when the window is deleted, and the next showToDo() then creates a fresh
// one.
QPointer<frmToDo>& workWindow()
{
    static QPointer<frmToDo> w;
    return w;
}

QPointer<frmToDo>& homeWindow()
{
    static QPointer<frmToDo> w;
    return w;
}

frmToDo* showToDo(const ToDoKind& kind)
{
    // Gives back the window already in the slot if there is one, so each list has at most one
    // window opened this way.
    frmToDo* w = widgets::showForm(&kind == &kWork ? workWindow() : homeWindow(), kind);
    // Lets the new window appear and paint before the caller goes on.
    platform::current().pumpEvents();
    return w;
}

namespace {

// A click gives checked or unchecked only; grayed comes from the file alone.
class ToDoCheck : public QCheckBox {
public:
    using QCheckBox::QCheckBox;

protected:
    void nextCheckState() override
    {
        // A grayed box counts as not checked, so a click turns it into checked. Dropping the third
        // state afterwards keeps later clicks to two values.
        const bool wasChecked = checkState() == Qt::Checked;
        setTristate(false);
        setCheckState(wasChecked ? Qt::Unchecked : Qt::Checked);
    }

    // The style marks focus faintly, and only after Tab; a box that Space would tick says so
    // plainly.
    void paintEvent(QPaintEvent* event) override
    {
        // The box is painted first, so the focus mark lies on top of it.
        QCheckBox::paintEvent(event);
        if (!hasFocus())
            return;
        QStyleOptionButton option;
        initStyleOption(&option);
        const QRect mark = style()->subElementRect(QStyle::SE_CheckBoxFocusRect, &option, this);
        QPainter painter(this);
        painter.setPen(QPen(palette().color(QPalette::Highlight), 1));
        // A one-pixel pen draws the right and bottom edges just outside the rectangle, so it is
        // made one pixel smaller to keep them inside.
        painter.drawRect(mark.adjusted(0, 0, -1, -1));
    }
};

Qt::CheckState toCheckState(qint16 value)
{
    // Values other than 1 and 2 count as unchecked.
    return value == 1 ? Qt::Checked : value == 2 ? Qt::PartiallyChecked : Qt::Unchecked;
}

} // namespace

frmToDo::frmToDo(const ToDoKind& kind)
    : widgets::Form(QString::fromLatin1(kind.windowName)), config(kind)
{
    setWindowTitle(QString::fromLatin1(kind.caption));
    setFrame(Frame::Window);
    Make_Rows();
    Build_Menus();
    // 5952 x 5616 twips below the menu bar: the fifteen rows need all of it.
    setClientSizeTw(5952, 5616);
}

// Builds fifteen rows whose index i links the check box, the text box and the list item. The
// object names count from 0, while the numbers the user sees count from 1.
void frmToDo::Make_Rows()
{
    for (int i = 0; i < ToDoList::Size; ++i) {
        auto* check = new ToDoCheck(QStringLiteral("%1.").arg(i + 1), client());
        check->setObjectName(QStringLiteral("chkToDo(%1)").arg(i));
        // Rows are 360 twips apart. The last one, i = 14, starts at 180 + 360 x 14 = 5220 and ends
        // at 5505, within the height of 5616. From i = 9 on the number has two digits and gets a
        // wider box.
        place(check, 90, 180 + 360 * i, i < 9 ? 465 : 555, 285);
        widgets::LineBox* text = widgets::makeLineBox(client(), QStringLiteral("txtToDo(%1)").arg(i));
        text->setAccessibleName(QStringLiteral("Item %1").arg(i + 1));
        check->setAccessibleName(QStringLiteral("Item %1 done").arg(i + 1));
        place(text, 630, 180 + 360 * i, 5145, 285);
        chkToDo[i] = check;
        txtToDo[i] = text;
        // The list follows every edit, so each operation sees what the window shows.
        connect(text, &QLineEdit::textEdited, this, [this, i](const QString& t) { items[i].Text = t; });
        // clicked comes from the user only, not from setCheckState. Show_List can thus set a
        // grayed box without this handler turning its 2 into 0.
        connect(check, &QCheckBox::clicked, this, [this, i] { items[i].Value = chkToDo[i]->isChecked() ? 1 : 0; });
        // Links each row to the one before, so Tab goes from check box to text and on to the next
        // row's check box.
        if (i > 0)
            setTabOrder(txtToDo[i - 1], check);
        setTabOrder(check, text);
        // Sends the box's key presses through eventFilter() below, which moves between the rows.
        text->installEventFilter(this);
    }
}

void frmToDo::Build_Menus()
{
    QMenu* mnuFile = addMenu(QStringLiteral("mnuFile"), QStringLiteral("&File"));
    QAction* mnuFileSave = addEntry(mnuFile, QStringLiteral("mnuFileSave"), QStringLiteral("&Save"));
    mnuFile->addSeparator();
    QAction* mnuFilePrint = addEntry(mnuFile, QStringLiteral("mnuFilePrint"), QStringLiteral("&Print"));
    mnuFile->addSeparator();
    QAction* mnuFileExit = addEntry(mnuFile, QStringLiteral("mnuFileExit"), QStringLiteral("&Exit"));
    QMenu* mnuList = addMenu(QStringLiteral("mnuList"), QStringLiteral("&List"));
    QAction* mnuListClearChecked = addEntry(mnuList, QStringLiteral("mnuListClearChecked"), QStringLiteral("&Clear Checked Items"));
    QAction* mnuListClearAll = addEntry(mnuList, QStringLiteral("mnuListClearAll"), QStringLiteral("C&lear All"));
    mnuList->addSeparator();
    // The Work window's entry shows the Home list, the Home window's the Work list.
    QAction* other = addEntry(mnuList, QString::fromLatin1(config.switchName), QString::fromLatin1(config.switchCaption));

    connect(mnuFileSave, &QAction::triggered, this, &frmToDo::Save_File);
    connect(mnuFilePrint, &QAction::triggered, this, &frmToDo::mnuFilePrint_Click);
    connect(mnuFileExit, &QAction::triggered, this, [this] { unload(); });
    connect(mnuListClearChecked, &QAction::triggered, this, &frmToDo::mnuListClearChecked_Click);
    connect(mnuListClearAll, &QAction::triggered, this, &frmToDo::mnuListClearAll_Click);
    // Works only because config still refers to the original kind object, whose address is
    // compared here.
    connect(other, &QAction::triggered, this,
            &config == &kWork ? &frmToDo::mnuListHomeShow_Click : &frmToDo::mnuListWorkShow_Click);
}

void frmToDo::Show_List()
{
    for (int i = 0; i < ToDoList::Size; ++i) {
        txtToDo[i]->setValue(items[i].Text);
        // The third state is switched on for grayed items alone, so the other boxes stay
        // two-state.
        chkToDo[i]->setTristate(items[i].Value == 2);
        chkToDo[i]->setCheckState(toCheckState(items[i].Value));
    }
}

void frmToDo::Load_File()
{
    // Rows read before a failure stay in the list, and the call below then shows them.
    readListFile(items, QString::fromLatin1(config.listFile));
    Show_List();
}

void frmToDo::Save_File()
{
    writeListFile(items, QString::fromLatin1(config.listFile));
}

void frmToDo::mnuListClearChecked_Click()
{
    items.ClearChecked();
    Show_List();
}

void frmToDo::mnuListClearAll_Click()
{
    // When the question is refused the list is unchanged, so the boxes need no refresh.
    if (confirmAndClearAll(items))
        Show_List();
}

void frmToDo::mnuListHomeShow_Click()
{
    // The other list is opened before this window goes. Unloading saves this list and deletes the
    // window, so it has to be the last step.
    showToDo(kHome);
    unload();
}

void frmToDo::mnuListWorkShow_Click()
{
    showToDo(kWork);
    unload();
}

void frmToDo::mnuFilePrint_Click()
{
    // Prints the list as it stands in memory, including edits not yet saved.
    platform::runPrintJob([this](platform::PrinterSurface& p) {
        p.PrintSetup(QStringLiteral("Printer Setup"));
        printList(p, items, QString::fromLatin1(config.heading));
        p.EndDoc();
    });
}

void frmToDo::Form_Load()
{
    // The list file is named without a folder, so the data directory must be current first.
    common::makeDataDirectoryCurrent();
    Load_File();
    // Puts the window back where it was last stored; the next call centres it when there was no
    // stored place.
    common::RestoredPlacement::restore(*this);
    common::RestoredPlacement::centreIfNew(*this);
    // The window opens ready to type the first item.
    txtToDo[0]->setFocus();
}

bool frmToDo::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // For an object that is not one of the text boxes, find() returns the end, which makes row
        // equal to Size and skips the key handling.
        const int row = int(std::find(txtToDo.begin(), txtToDo.end(), watched) - txtToDo.begin());
        if (row < ToDoList::Size && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            // Enter and the arrows go from item to item; Tab still visits the check boxes.
            int to = -1;
            // Keys pressed with Shift, Ctrl or Alt were ruled out above. The keypad flag is
            // ignored, since the keypad's Enter carries it.
            if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter || key->key() == Qt::Key_Down)
                to = row + 1;
            else if (key->key() == Qt::Key_Up)
                to = row - 1;
            // Up in the first row also gives -1 and is passed on like any other key. Down or Enter
            // in the last row gives 15, so the key is taken but the focus stays.
            if (to != -1) {
                if (to >= 0 && to < ToDoList::Size)
                    txtToDo[to]->setFocus(Qt::OtherFocusReason);
                return true;
            }
        }
    }
    return widgets::Form::eventFilter(watched, event);
}

void frmToDo::Form_Unload()
{
    // The list is saved on each unload without asking, so closing the window keeps the edits.
    Save_File();
    common::RestoredPlacement::store(*this);
}

} // namespace todo
