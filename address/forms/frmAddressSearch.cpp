#include "address/forms/frmAddressSearch.h"
#include "platform/Busy.h"

#include "address/forms/AddressForms.h"
#include "address/AddressStore.h"
#include "address/forms/frmAddressBook.h"
#include "common/Placement.h"
#include "platform/Platform.h"
#include "widgets/TextBoxes.h"

#include <QKeyEvent>
#include <QListView>
#include <QStringListModel>
#include <QPushButton>

namespace address {

frmAddressSearch::frmAddressSearch()
    : widgets::Form(QStringLiteral("frmAddressSearch"))
{
    setWindowTitle(QStringLiteral("Address Book Search"));
    setFrame(Frame::Dialog);
    // A view over one list of strings, rows of one height: a full book fills it at once.
    names = new QStringListModel(this);
    lstSearchNames = new QListView(client());
    lstSearchNames->setObjectName(QStringLiteral("lstSearchNames"));
    lstSearchNames->setModel(names);
    lstSearchNames->setUniformItemSizes(true);
    lstSearchNames->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lstSearchNames->setAccessibleName(QStringLiteral("Names in the address book"));
    lstSearchNames->setSelectionMode(QAbstractItemView::SingleSelection);
    place(lstSearchNames, 90, 0, 2805, 3180);
    auto* cmdGo = new QPushButton(QStringLiteral("GO!"), client());
    cmdGo->setObjectName(QStringLiteral("cmdGo"));
    cmdGo->setDefault(true);
    place(cmdGo, 270, 3240, 735, 375);
    auto* cmdExit = new QPushButton(QStringLiteral("Cancel"), client());
    cmdExit->setObjectName(QStringLiteral("cmdExit"));
    cmdExit->setAutoDefault(false);
    place(cmdExit, 1980, 3240, 735, 375);
    setTabOrder(lstSearchNames, cmdGo);
    setTabOrder(cmdGo, cmdExit);
    setClientSizeTw(2988, 3756);
    setFixedSize(size());

    connect(cmdGo, &QPushButton::clicked, this, &frmAddressSearch::cmdGo_Click);
    connect(cmdExit, &QPushButton::clicked, this, [this] { unload(); });
    connect(lstSearchNames, &QListView::doubleClicked, this, &frmAddressSearch::cmdGo_Click);
    // GO! is the default button: Enter in the list presses it.
    lstSearchNames->installEventFilter(this);
}

void frmAddressSearch::Form_Load()
{
    names->setStringList({});
    if (AddressBookWindow* book = attachedWindow())
        book->Save_Current_Record();
    common::Center_Form(*this);
    const AddressStore& book = store();
    QStringList shown;
    shown.reserve(book.RecordCount());
    for (int i = 1; i <= book.RecordCount(); ++i)
        shown += widgets::oneLineShown(book.Record(i).field(AddressRecord::Name));
    names->setStringList(shown);
    // No current row either: the first Down then selects the first name. Unset through the
    // view, or its focus-in makes the first row current.
    lstSearchNames->setCurrentIndex(QModelIndex());
    lstSearchNames->setFocus();
}

bool frmAddressSearch::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == lstSearchNames && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            cmdGo_Click();
            return true;
        }
        // With no current row the view starts every move at the first name; End and Page Down
        // go from the top instead, so End reaches the last name.
        if ((key == Qt::Key_End || key == Qt::Key_PageDown) && !lstSearchNames->currentIndex().isValid()
            && names->rowCount() > 0)
            lstSearchNames->selectionModel()->setCurrentIndex(names->index(0, 0), QItemSelectionModel::NoUpdate);
    }
    return widgets::Form::eventFilter(watched, event);
}

void frmAddressSearch::cmdGo_Click()
{
    // A load or save is running: the boxes may not show the record yet, and the store must
    // not change under the loop. The choice stays for the user to make again.
    if (platform::isBusy()) {
        platform::current().beep();
        return;
    }
    const QModelIndexList selected = lstSearchNames->selectionModel()->selectedIndexes();
    if (selected.isEmpty()) {
        platform::current().messageBox(QStringLiteral("Please select an item."), platform::MsgOkInformation);
        return;
    }
    frmAddressBook* book = forms().addressBook;
    if (!book || !book->isLoaded()) {
        unload();
        return;
    }
    AddressStore& s = store();
    const int chosen = selected.first().row() + 1;
    if (s.RecordCount() == 0) {
        book->Show_Current_Record();
        unload();
        return;
    }
    // Records were deleted since the list was made: this row names nothing now.
    if (chosen > s.RecordCount()) {
        platform::current().beep();
        return;
    }
    // What was typed into the displayed record since the list was made is kept.
    book->Save_Current_Record();
    s.CurrentRecord = static_cast<qint16>(chosen);
    book->Show_Current_Record();
    unload();
}

} // namespace address
