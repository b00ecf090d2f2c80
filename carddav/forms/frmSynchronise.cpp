/*
 * Runs the window that synchronises the address book with a server: it takes address, user and
 * password, starts the engine and turns its signals into a list of books, a progress bar and a
 * closing message. The window is Idle, Choosing or Running, and Set_State alone fits the controls
 * to each; the one command button starts, confirms the book or cancels accordingly. Start_Sync
 * disables the address book window, so each way out of a run, Sync_Finished or Form_Unload, has to
 * enable it again. The password goes to the platform's secret store, or to a table in memory, only
 * after a sync that ran to its end.
 */
#include "carddav/forms/frmSynchronise.h"

#include "address/AddressStore.h"
#include "address/forms/AddressForms.h"
#include "address/forms/frmAddressBook.h"
#include "common/Placement.h"
#include "platform/Busy.h"
#include "platform/Platform.h"
#include "platform/Trace.h"
#include "widgets/TextBoxes.h"

#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QNetworkAccessManager>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>

namespace address {

namespace {

const QString kTitle = QStringLiteral("Synchronise Contacts");

// Passwords typed this run where no secret store kept them: in memory only, never written.
QHash<QString, QString>& typedPasswords()
{
    // Built at the first call and shared from then on, so a password outlives the window it was
    // typed in. The keys come from secretKey.
    static QHash<QString, QString> passwords;
    return passwords;
}

QString sentence(int n, const char* one, const char* many, const char* rest)
{
    // The number is filled in first and takes %1; the two texts then fill the markers left. With n
    // = 3, "contact was", "contacts were" and "changed on the server." this gives "3 contacts were
    // changed on the server."
    return (n == 1 ? QStringLiteral("1 %1 %2").arg(QLatin1String(one), QLatin1String(rest))
                   : QStringLiteral("%1 %2 %3").arg(n).arg(QLatin1String(many), QLatin1String(rest)));
}

// Lines come out in the order of the table, and counts of zero are left out. An empty result
// therefore means that nothing was done, which describeSync relies on.
QStringList whatWasDone(const carddav::SyncOutcome& o)
{
    struct Line {
        int n;
        const char *one, *many, *rest;
    };
    // The verb is part of the singular and plural texts because it has to agree with the number.
    const Line lines[] = {
        {o.uploaded, "new contact was", "new contacts were", "sent to the server."},
        {o.downloaded, "new contact was", "new contacts were", "added to the address book."},
        {o.changedThere, "contact was", "contacts were", "changed on the server."},
        {o.changedHere, "contact was", "contacts were", "changed in the address book."},
        {o.removedThere, "contact was", "contacts were", "removed from the server."},
        {o.removedHere, "contact was", "contacts were", "removed from the address book."},
        {o.conflicts, "contact was", "contacts were", "changed on both sides: both versions are kept."},
        {o.leftOnServer, "card was", "cards were", "left on the server: the address book is full."},
        {o.skipped, "card on the server is a group, not a person, and was",
         "cards on the server are groups, not people, and were", "left alone."},
    };
    QStringList said;
    for (const Line& l : lines)
        if (l.n > 0)
            said += sentence(l.n, l.one, l.many, l.rest);
    return said;
}

} // namespace

// A sync that failed or was cancelled still lists what it did before it stopped. A failure after
// two uploads reads as the failure, a blank line, then "2 new contacts were sent to the server."
QString describeSync(const carddav::SyncOutcome& outcome)
{
    const QStringList done = whatWasDone(outcome);
    QString head;
    if (!outcome.failure.isEmpty())
        head = QStringLiteral("The contacts could not be synchronised: %1").arg(outcome.failure);
    else if (outcome.cancelled)
        head = QStringLiteral("The synchronisation was cancelled.");
    else if (done.isEmpty())
        return QStringLiteral("The address book and the server were in step already: nothing was changed.");
    else
        head = QStringLiteral("The contacts are synchronised.");
    // Reached with an empty list only after a failure or a cancel; the run that ended well with
    // nothing to do has returned above.
    if (done.isEmpty())
        return head + QStringLiteral("\n\nNothing was changed.");
    return head + QStringLiteral("\n\n") + done.join(u'\n');
}

// User "ann" at address "host" gives "ann@host". Callers trim the address but not the user; a key
// built any other way would not find the password kept under this one.
QString secretKey(const QString& user, const QString& address)
{
    return user + u'@' + address;
}

frmSynchronise::frmSynchronise()
    : widgets::Form(QStringLiteral("frmSynchronise"))
{
    setWindowTitle(kTitle);
    setFrame(Frame::Dialog);
    // The controls must exist before the next three calls, which use their pointers.
    Make_Controls();
    Set_Tab_Order();
    Lay_Out(false);
    Connect_Controls();
    // Both objects are children of the window and are deleted with it.
    network = new QNetworkAccessManager(this);
    synchroniser = new carddav::Synchroniser(network, this);
    connect(synchroniser, &carddav::Synchroniser::chooseBook, this, &frmSynchronise::Offer_Books);
    connect(synchroniser, &carddav::Synchroniser::progress, this, &frmSynchronise::Show_Progress);
    connect(synchroniser, &carddav::Synchroniser::finished, this, &frmSynchronise::Sync_Finished);
}

frmSynchronise::~frmSynchronise() = default;

void frmSynchronise::Make_Controls()
{
    QWidget* c = client();
    struct Row {
        const char* label;
        QString caption;
        double top;
    };
    const Row rows[3] = {
        {"lblServer", QStringLiteral("&Server address:"), 150},
        {"lblUser", QStringLiteral("&User name:"), 540},
        {"lblPassword", QStringLiteral("&Password:"), 930},
    };
    txtServer = widgets::makeLineBox(c, QStringLiteral("txtServer"));
    txtUser = widgets::makeLineBox(c, QStringLiteral("txtUser"));
    txtPassword = new QLineEdit(c);
    txtPassword->setObjectName(QStringLiteral("txtPassword"));
    txtPassword->setEchoMode(QLineEdit::Password);
    // Same order as rows: the loop pairs label and box by index.
    QLineEdit* boxes[3] = {txtServer, txtUser, txtPassword};
    for (int i = 0; i < 3; ++i) {
        // A label is 195 high beside a box of 285, so 45 more at the top centres it: (285 - 195) /
        // 2.
        QLabel* label = makeLabel(c, QString::fromLatin1(rows[i].label), rows[i].caption, 120, rows[i].top + 45, 1560, 195);
        place(boxes[i], 1800, rows[i].top, 3450, 285);
        label->setBuddy(boxes[i]);
    }

    lblBooks = makeLabel(c, QStringLiteral("lblBooks"), QStringLiteral("Address &books:"), 120, 1350, 3000, 195);
    lstBooks = new QListWidget(c);
    lstBooks->setObjectName(QStringLiteral("lstBooks"));
    lstBooks->setSelectionMode(QAbstractItemView::SingleSelection);
    place(lstBooks, 120, 1590, 5130, 1200);
    lblBooks->setBuddy(lstBooks);

    pbSynchronise = new QProgressBar(c);
    pbSynchronise->setObjectName(QStringLiteral("pbSynchronise"));
    pbSynchronise->setFormat(QStringLiteral("%v of %m"));
    pbSynchronise->setAccessibleName(QStringLiteral("Synchronisation progress"));
    place(pbSynchronise, 120, 1350, 5130, 285);

    cmdSynchronise = new QPushButton(QStringLiteral("Synchronise"), c);
    cmdSynchronise->setObjectName(QStringLiteral("cmdSynchronise"));
    cmdSynchronise->setDefault(true);
    cmdClose = new QPushButton(QStringLiteral("Close"), c);
    cmdClose->setObjectName(QStringLiteral("cmdClose"));
    // Keeps Close from becoming the default button when it gets the focus; that role stays with
    // Synchronise.
    cmdClose->setAutoDefault(false);
}

void frmSynchronise::Set_Tab_Order()
{
    // Each widget is linked to the next, so the pairs must be set in this order to form one chain.
    // The list can stay in it while hidden, since Tab passes over hidden widgets.
    QWidget* chain[] = {txtServer, txtUser, txtPassword, lstBooks, cmdSynchronise, cmdClose};
    for (size_t i = 0; i + 1 < std::size(chain); ++i)
        setTabOrder(chain[i], chain[i + 1]);
}

void frmSynchronise::Lay_Out(bool choosing)
{
    // The list of books takes the progress bar's place and the window grows to hold it.
    lblBooks->setVisible(choosing);
    lstBooks->setVisible(choosing);
    pbSynchronise->setVisible(!choosing);
    // The client height follows from the button row: 2910 + 375 + 150 = 3435 with the list, 1800 +
    // 375 + 150 = 2325 without.
    const double buttons = choosing ? 2910 : 1800;
    place(cmdSynchronise, 2340, buttons, 1365, 375);
    place(cmdClose, 3885, buttons, 1365, 375);
    // The fixed size from the previous call would hold the window at its old height, so both
    // limits are lifted before resizing and set again after.
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    setClientSizeTw(5400, buttons + 375 + 150);
    setFixedSize(size());
}

void frmSynchronise::Connect_Controls()
{
    connect(cmdSynchronise, &QPushButton::clicked, this, &frmSynchronise::cmdSynchronise_Click);
    connect(cmdClose, &QPushButton::clicked, this, [this] { unload(); });
    // Enter in a box or the list presses Synchronise; Escape closes, as Close would.
    for (QLineEdit* box : {static_cast<QLineEdit*>(txtServer), static_cast<QLineEdit*>(txtUser), txtPassword})
        connect(box, &QLineEdit::returnPressed, this, &frmSynchronise::cmdSynchronise_Click);
    connect(lstBooks, &QListWidget::itemActivated, this, &frmSynchronise::cmdSynchronise_Click);
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, [this] {
        // The shortcut does not go through the button, so it has to check for itself that closing
        // is allowed.
        if (cmdClose->isEnabled())
            unload();
    });
}

void frmSynchronise::Form_Load()
{
    common::Center_Form(*this);
    // Without its book the store is empty, and a sync would take that for every card removed.
    if (frmAddressBook* book = forms().addressBook)
        connect(book, &widgets::Form::unloaded, this, [this] { unload(); });
    const carddav::SyncState last = carddav::Synchroniser::stored();
    txtServer->setValue(last.address);
    txtUser->setValue(last.user);
    // Fill_Password leaves a box with text in it alone, so an old password must go first.
    txtPassword->clear();
    // Comes before the focus is set below, because a disabled box cannot take it.
    Set_State(State::Idle);
    Fill_Password();
    if (txtServer->value().isEmpty())
        txtServer->setFocus();
    else if (txtUser->value().isEmpty())
        txtUser->setFocus();
    else
        txtPassword->setFocus();
}

// The answer comes through a callback, possibly after the user has typed on or closed the window,
// so the callback checks both before it touches a box.
void frmSynchronise::Fill_Password()
{
    const QString address = txtServer->value().trimmed();
    const QString user = txtUser->value();
    if (address.isEmpty() || user.isEmpty())
        return;
    const QString key = secretKey(user, address);
    platform::current().readSecret(key, [self = QPointer(this), key](platform::Platform::SecretAnswer answer,
                                                                     const QString& secret) {
        if (!self || self->hasUnloaded())
            return;
        // Remembered for Keep_Password, which then goes straight to the table in memory.
        self->noStore = answer == platform::Platform::SecretAnswer::NoStore;
        // Typed over, or the boxes name someone else by now: the answer is for nobody.
        if (!self->txtPassword->text().isEmpty()
            || secretKey(self->txtUser->value(), self->txtServer->value().trimmed()) != key)
            return;
        // Any answer other than Found falls back to what was typed earlier in this run of the
        // program.
        QString password;
        if (answer == platform::Platform::SecretAnswer::Found)
            password = secret;
        else
            password = typedPasswords().value(key);
        if (password.isEmpty())
            return;
        self->txtPassword->setText(password);
        // The focus moves on only from the password box or from nowhere, so a user busy in another
        // box is not interrupted.
        if (self->focusWidget() == self->txtPassword || !self->focusWidget())
            self->cmdSynchronise->setFocus();
    });
}

// Called only after a sync that neither failed nor was cancelled.
void frmSynchronise::Keep_Password(const QString& key, const QString& password)
{
    if (noStore) {
        typedPasswords().insert(key, password);
        return;
    }
    // Once the store has the password, the copy in memory is dropped; if writing fails, that copy
    // is all there is. The callback captures no window, so it still works after this one is gone.
    platform::current().writeSecret(key, password, [key, password](bool stored) {
        if (stored)
            typedPasswords().remove(key);
        else
            typedPasswords().insert(key, password);
    });
}

void frmSynchronise::cmdSynchronise_Click()
{
    switch (state) {
    case State::Running:
        // Disabled before cancel(), not after: should finished arrive from within that call,
        // Set_State enables the button again and that must be the last word.
        cmdSynchronise->setEnabled(false); // until the engine says it stopped
        synchroniser->cancel();
        return;
    case State::Choosing:
        Use_Chosen_Book();
        return;
    case State::Idle:
        Start_Sync();
        return;
    }
}

void frmSynchronise::Start_Sync()
{
    // Another command holds the book; the engine needs the busy rule for itself from start to
    // finish.
    if (platform::isBusy()) {
        platform::current().beep();
        return;
    }
    frmAddressBook* book = forms().addressBook;
    if (!book || !book->isLoaded()) {
        unload();
        return;
    }
    const QString address = txtServer->value().trimmed();
    const QString user = txtUser->value();
    if (address.isEmpty()) {
        platform::current().beep();
        txtServer->setFocus();
        return;
    }
    // What the user sees of the current record is what goes to the server.
    book->Save_Current_Record();
    // Key and password are kept as they were at the start, so that Sync_Finished stores exactly
    // the pair that was used.
    runKey = secretKey(user, address);
    runPassword = txtPassword->text();
    Set_State(State::Running);
    // What is typed into the book while the sync changes it would be shown over at the end, or
    // saved over what the sync brought: the book takes nothing until it is done.
    book->setEnabled(false);
    synchroniser->start(address, user, runPassword);
}

void frmSynchronise::Offer_Books(const QList<carddav::AddressBook>& books)
{
    // Row i of the list stands for offered[i]; Use_Chosen_Book depends on both having the same
    // order.
    offered = books;
    lstBooks->clear();
    for (const carddav::AddressBook& b : books) {
        const QString shown = b.displayName.isEmpty() ? b.url.toDisplayString()
                                                      : QStringLiteral("%1 (%2)").arg(b.displayName, b.url.toDisplayString());
        lstBooks->addItem(shown);
    }
    Set_State(State::Choosing);
    if (lstBooks->count() > 0)
        lstBooks->setCurrentRow(0);
    lstBooks->setFocus();
}

void frmSynchronise::Use_Chosen_Book()
{
    const int row = lstBooks->currentRow();
    // currentRow is -1 when nothing is selected. The window then stays in Choosing and the engine
    // goes on waiting.
    if (row < 0 || row >= offered.size()) {
        platform::current().beep();
        return;
    }
    const QUrl chosen = offered[row].url;
    // Set before the engine is called, so that a signal sent from within useBook is not
    // overwritten by Running.
    Set_State(State::Running);
    synchroniser->useBook(chosen);
}

void frmSynchronise::Show_Progress(int done, int total)
{
    // A maximum of 0 would turn the bar back into the busy display, hence at least 1. It is set
    // before the value, which is bounded by it: 7 of 5 shows as 5 of 5.
    pbSynchronise->setMaximum(qMax(total, 1));
    pbSynchronise->setValue(qBound(0, done, pbSynchronise->maximum()));
}

void frmSynchronise::Sync_Finished(const carddav::SyncOutcome& outcome)
{
    // Idle comes first, because Form_QueryUnload refuses to close the window while the state is
    // Running.
    Set_State(State::Idle);
    if (frmAddressBook* window = forms().addressBook)
        window->setEnabled(true);
    // A password the server refused must not replace the one that worked.
    if (outcome.failure.isEmpty() && !outcome.cancelled)
        Keep_Password(runKey, runPassword);
    runPassword.clear();
    if (AddressBookWindow* book = attachedWindow()) {
        AddressStore& s = store();
        // Records removed here may have taken the current one with them.
        if (s.CurrentRecord > s.RecordCount())
            s.CurrentRecord = s.RecordCount();
        // A book that was empty has no current record; once the sync has brought some, the first
        // is shown. If the book is empty now, the number stays at 0 after the step above.
        if (s.CurrentRecord < 1 && s.RecordCount() > 0)
            s.CurrentRecord = 1;
        // Shown after a failure or a cancel too, since part of the changes may already be in the
        // book.
        book->Show_Current_Record();
    }
    platform::trace(u"synchronised", u"frmSynchronise",
                    !outcome.failure.isEmpty() ? u"failed" : outcome.cancelled ? u"cancelled" : u"done");
    const bool failed = !outcome.failure.isEmpty();
    platform::current().messageBox(describeSync(outcome), failed ? platform::MsgOkExclamation : platform::MsgOkInformation,
                                   kTitle);
    // The window may have gone from the screen while the message was up.
    if (!isVisible())
        return;
    cmdSynchronise->setFocus();
}

void frmSynchronise::Set_State(State next)
{
    state = next;
    const bool idle = next == State::Idle;
    Lay_Out(next == State::Choosing);
    for (QLineEdit* box : {static_cast<QLineEdit*>(txtServer), static_cast<QLineEdit*>(txtUser), txtPassword})
        box->setEnabled(idle);
    // Also undoes the disabling done when Cancel was pressed.
    cmdSynchronise->setEnabled(true);
    cmdSynchronise->setText(next == State::Running ? QStringLiteral("Cancel") : QStringLiteral("Synchronise"));
    // Closing while choosing picks no book; while the sync runs only Cancel stops it.
    cmdClose->setEnabled(next != State::Running);
    if (next == State::Running) {
        pbSynchronise->setMaximum(0); // busy until the first step is known
        pbSynchronise->setValue(0);
        // The boxes have just been disabled, so the focus goes to the one button that still works,
        // now Cancel.
        cmdSynchronise->setFocus();
    } else if (idle) {
        // Gives an empty bar at rest, where a maximum of 0 would look busy.
        pbSynchronise->setMaximum(1);
        pbSynchronise->setValue(0);
    }
}

// Returning false keeps the window open during a run. Choosing may be closed, and Form_Unload then
// ends the waiting run.
bool frmSynchronise::Form_QueryUnload()
{
    if (state == State::Running) {
        platform::current().beep();
        return false;
    }
    return true;
}

void frmSynchronise::Form_Unload()
{
    if (state == State::Choosing) {
        // No book: the engine ends its run without a word to a window that is going.
        disconnect(synchroniser, nullptr, this, nullptr);
        // The empty url means no book. With the signals cut, Sync_Finished will not run, so the
        // state and the address book window are put back here.
        synchroniser->useBook(QUrl());
        state = State::Idle;
        if (frmAddressBook* window = forms().addressBook)
            window->setEnabled(true);
    }
}

void showSynchronise()
{
    widgets::showForm(forms().synchronise);
}

} // namespace address
