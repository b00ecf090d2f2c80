/*
 * Drives the contact synchronisation window from outside, through its menu entry, boxes, buttons
 * and keys, and checks what the user, the files, the secret store and the trace get to see. A
 * server is started once and filled with known address books; tests that need it skip themselves
 * when it could not start, and the rest run regardless. Each test builds a Fixture, which gives it
 * an empty record store, a temporary data folder and a scripted platform that records message
 * boxes, beeps and secret requests. The sync runs asynchronously, so a test starts it, checks the
 * busy state at once, then polls until a box has appeared and the window is idle. The server keeps
 * its contents between tests, so their order matters.
 */
#include "address/AddressStore.h"
#include "address/forms/AddressForms.h"
#include "address/forms/frmAddressBook.h"
#include "carddav/forms/frmSynchronise.h"
#include "carddav/Sync.h"
#include "platform/Busy.h"
#include "DavServers.h"
#include "testing/ScriptedPlatform.h"
#include "testing/TempDataDir.h"
#include "widgets/WindowTrace.h"

#include <QAction>
#include <QApplication>
#include <QDirIterator>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QNetworkProxy>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

// Lets a SyncOutcome travel in a test data column, as outcomeInWords_data and QFETCH need.
Q_DECLARE_METATYPE(carddav::SyncOutcome)

using namespace address;

namespace {

// Only an upper bound: the QTRY macros poll and go on as soon as their condition holds, so the
// full two minutes are spent only when a test fails.
constexpr int kWait = 120000; // a loaded machine, a server started cold

// The apostrophe, the space and the non-ASCII letter are there to exercise quoting and encoding.
// Searches for this password in files and in the trace must use its UTF-8 bytes.
const QString kAnnPassword = QStringLiteral("ann's s3cret wörd");
const QString kBobPassword = QStringLiteral("bob-pass-7");
const QString kCarlPassword = QStringLiteral("carl-pass-9");

// Created on first use, which is in main before the application object, and removed at program
// exit. One trace file therefore serves the whole run.
QTemporaryDir& traceDir()
{
    static QTemporaryDir dir;
    return dir;
}

// Builds an ADDRESS.DAT with a header line and twelve quoted lines per record, of which only the
// first, the name, is filled. For {"Kept"} that is 1,1 then "Kept" then eleven lines of "". With
// no names the header is 0,0 and nothing follows. Names go in unescaped, so they must not contain
// a double quote.
QByteArray bookFile(const QStringList& names)
{
    QByteArray out = QByteArray::number(names.size()) + "," + QByteArray::number(names.isEmpty() ? 0 : 1) + "\r\n";
    for (const QString& n : names) {
        out += "\"" + n.toUtf8() + "\"\r\n";
        for (int i = 1; i < 12; ++i)
            out += "\"\"\r\n";
    }
    return out;
}

// The whole name goes into the first of the five parts of N, and FN carries it as it is read.
// Nothing is escaped, so a name with a comma, semicolon or backslash would not survive as one
// value.
QByteArray card(const QString& uid, const QString& name)
{
    return ("BEGIN:VCARD\r\nVERSION:3.0\r\nUID:" + uid + "\r\nFN:" + name + "\r\nN:" + name
            + ";;;;\r\nEND:VCARD\r\n")
        .toUtf8();
}

// Names come in store order. A test that mixes local and downloaded records sorts them before
// comparing.
QStringList names()
{
    QStringList out;
    for (const AddressRecord& r : store().Records)
        out += r.field(AddressRecord::Name);
    return out;
}

// The destructor body runs before the members are destroyed, so the forms are gone while the
// platform and data folder they use still exist. Keep the disposal in the body, and declare a
// Fixture before anything in a test opens a form.
struct Fixture {
    testing::TempDataDir dir;
    testing::ScriptedPlatform platform;

    // The record store is shared by the whole process, so records from the test before would show
    // up here without this reset.
    Fixture() { store() = AddressStore{}; }
    ~Fixture() { widgets::disposeForms(); }

    // Both pointers are looked up afresh on each call. window() turns null once the window has
    // closed, which is how the tests detect the closing.
    frmAddressBook* book() const { return forms().addressBook; }
    frmSynchronise* window() const { return forms().synchronise; }
    // Needs an open window, as do box and button: findChild is called on window() without a null
    // check.
    template <class T = QWidget>
    T* child(const char* name) const { return window()->findChild<T*>(name); }
    QLineEdit* box(const char* name) const { return child<QLineEdit>(name); }
    QPushButton* button(const char* name) const { return child<QPushButton>(name); }
    // The keys the window asked the secret store for, in order.
    QStringList asked(bool writes = false) const
    {
        // With writes false the list holds look-ups, with writes true it holds attempts to save.
        // Repeated keys are kept, so a test can count requests.
        QStringList keys;
        for (const auto& r : platform.secretRequests)
            if (r.write == writes)
                keys += r.key;
        return keys;
    }

    // The file has to be in place before the address book opens, as that is when it is loaded.
    // With no names no file is written, and the book starts without one.
    frmSynchronise* open(const QStringList& records = {})
    {
        if (!records.isEmpty())
            dir.write("ADDRESS.DAT", bookFile(records));
        openAddressBook();
        book()->findChild<QAction*>("mnuFileSynchronise")->trigger();
        return window();
    }
    void fill(const QString& address, const QString& user, const QString& password)
    {
        box("txtServer")->setText(address);
        box("txtUser")->setText(user);
        box("txtPassword")->setText(password);
    }
    // The box at the end of a sync: there is one, and the window is ready again.
    bool ended() const
    {
        // Boxes pile up over the life of the Fixture, so after a second sync this alone does not
        // prove that a new box came. Such tests also wait for boxes.size() == 2.
        return !platform.boxes.isEmpty() && window() && !window()->Is_Running();
    }
    // The record position as the user reads it, such as "Record 1 of 2".
    QString bookLabel() const { return book()->findChild<QLabel*>("lblCurrentRecord")->text(); }
    // Every file the program wrote in its data folder, whole.
    QByteArray allFiles() const
    {
        // Subfolders and hidden files are included, so a password written to a side file is found
        // too. A file that cannot be opened adds nothing.
        QByteArray all;
        QDirIterator it(dir.path(QString()), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile f(it.next());
            if (f.open(QIODevice::ReadOnly))
                all += f.readAll();
        }
        return all;
    }
};

} // namespace

// Qt Test runs the slots in the order declared here. synchroniseReportsAndShowsTheRecords counts
// on ann's book holding just Sam Server, while wrongPasswordChangesNothing sends another contact
// to that book, so it has to stay behind it.
class TestSynchronise : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    // Runs after each test row, also when a failed check returned early. The Fixture has disposed
    // of the forms by then, so this second call must cope with finding none.
    void cleanup() { widgets::disposeForms(); }
    void menuEntryOpensTheWindow();
    void opensWithTheLastSync_data();
    void opensWithTheLastSync();
    void keyboardAlone();
    void passwordKeptForTheRun_data();
    void passwordKeptForTheRun();
    void synchroniseReportsAndShowsTheRecords();
    void cancelStopsCleanly();
    void severalBooksOfferAChoice();
    void closingWhileChoosingLeavesTheBookAlone();
    void wrongPasswordChangesNothing_data();
    void wrongPasswordChangesNothing();
    void windowClosesWithTheBook();
    void outcomeInWords_data();
    void outcomeInWords();

private:
    // Gives the user's home on the server, ending in a slash, not one particular address book:
    // finding the books is left to the sync. It dereferences radicale, so call it after
    // NEED_SERVER. Inside this class address:: still means the namespace, because a name before ::
    // is never looked up as a function.
    QString address(const QString& user) const { return radicale->url(QStringLiteral("/%1/").arg(user)).toString(); }

    QNetworkAccessManager network;
    // Owned for the life of the test object, so the server stays up across all tests.
    std::unique_ptr<davtest::Server> radicale;
    // Empty means that the server is up; otherwise it holds the reason shown when a test is
    // skipped.
    QString blocked;
};

// Has to be a macro: QSKIP returns from the function it stands in, and from a helper it would
// leave only the helper. The do/while makes it a single statement.
#define NEED_SERVER()                                                                                              \
    do {                                                                                                           \
        if (!blocked.isEmpty())                                                                                    \
            QSKIP(qPrintable(QStringLiteral("blocked: ") + blocked));                                              \
    } while (0)

// Fills the server through plain requests, independently of the sync code under test. Each request
// must answer 201 Created, and a collection has to exist before a card is put in it. A failed
// comparison here stops the whole run, as Qt Test runs no test function after initTestCase fails.
void TestSynchronise::initTestCase()
{
    // Keeps requests to the test server from going through a proxy configured on the machine.
    QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
    widgets::traceWindows();
    // What the program's sync module does.
    address::setSynchroniseOpener(address::showSynchronise);
    // ann: one book with a card on it; bob: two books, a card on one; carl and dave: one empty book.
    radicale = davtest::startRadicale(("ann:" + kAnnPassword + "\nbob:" + kBobPassword + "\ncarl:" + kCarlPassword
                                       + "\ndave:dave-pass\n")
                                          .toUtf8(),
                                      blocked);
    // Returns instead of skipping, since a skip in initTestCase would also drop the tests that
    // need no server.
    if (!blocked.isEmpty())
        return;
    // User and password in the same form and encoding as the list given to startRadicale, so that
    // the non-ASCII password matches.
    const QByteArray ann = ("ann:" + kAnnPassword).toUtf8();
    const QByteArray bob = ("bob:" + kBobPassword).toUtf8();
    QCOMPARE(davtest::send(network, "MKCOL", radicale->url("/ann/contacts/"), davtest::mkcol("<CR:addressbook/>", "Ann"), ann), 201);
    QCOMPARE(davtest::send(network, "PUT", radicale->url("/ann/contacts/sam.vcf"), card("sam-1", "Sam Server"), ann,
                           "text/vcard; charset=utf-8"),
             201);
    // Two books make the sync ask which one to use. Home stays empty and Work has one card, so the
    // record that arrives tells which was chosen.
    QCOMPARE(davtest::send(network, "MKCOL", radicale->url("/bob/home/"), davtest::mkcol("<CR:addressbook/>", "Home"), bob), 201);
    QCOMPARE(davtest::send(network, "MKCOL", radicale->url("/bob/work/"), davtest::mkcol("<CR:addressbook/>", "Work"), bob), 201);
    QCOMPARE(davtest::send(network, "PUT", radicale->url("/bob/work/wendy.vcf"), card("wendy-1", "Wendy Work"), bob,
                           "text/vcard; charset=utf-8"),
             201);
    QCOMPARE(davtest::send(network, "MKCOL", radicale->url("/carl/contacts/"), davtest::mkcol("<CR:addressbook/>", "Carl"),
                           ("carl:" + kCarlPassword).toUtf8()),
             201);
    QCOMPARE(davtest::send(network, "MKCOL", radicale->url("/dave/contacts/"), davtest::mkcol("<CR:addressbook/>", "Dave"),
                           "dave:dave-pass"),
             201);
}

void TestSynchronise::menuEntryOpensTheWindow()
{
    Fixture f;
    openAddressBook();
    QAction* entry = f.book()->findChild<QAction*>("mnuFileSynchronise");
    QVERIFY(entry);
    QCOMPARE(entry->text(), QString("S&ynchronise Contacts..."));
    entry->trigger();
    frmSynchronise* w = f.window();
    QVERIFY(w && w->isVisible());
    QCOMPARE(w->windowTitle(), QString("Synchronise Contacts"));
    QCOMPARE(f.button("cmdSynchronise")->text(), QString("Synchronise"));
    QCOMPARE(f.button("cmdClose")->text(), QString("Close"));
    QCOMPARE(f.box("txtPassword")->echoMode(), QLineEdit::Password);
    // Opened again, the same window comes forward.
    entry->trigger();
    // Comparing pointers shows that the second trigger reused the window and did not build
    // another.
    QCOMPARE(f.window(), w);
}

// Focus is expected on the first thing still missing: the address, then the password, and the
// Synchronise button when both are there. The rows share one user and address, so a password read
// from the store in the first row must not turn up in the later ones.
void TestSynchronise::opensWithTheLastSync_data()
{
    QTest::addColumn<QString>("address"); // of the last sync; empty: none yet
    QTest::addColumn<int>("store");       // 0 none, 1 has it, 2 has not
    QTest::addColumn<QString>("shown");   // in the password box
    QTest::addColumn<QString>("focus");
    const QString there = QStringLiteral("https://dav.example.org/ann/");
    QTest::newRow("in the store") << there << 1 << kAnnPassword << "cmdSynchronise";
    QTest::newRow("not in the store") << there << 2 << "" << "txtPassword";
    QTest::newRow("no store") << there << 0 << "" << "txtPassword";
    // Here the test stores a password under "ann@", the key left when the address is empty. The
    // window must not ask for it.
    QTest::newRow("no sync yet") << "" << 1 << "" << "txtServer";
}

void TestSynchronise::opensWithTheLastSync()
{
    QFETCH(QString, address);
    QFETCH(int, store);
    QFETCH(QString, shown);
    QFETCH(QString, focus);
    Fixture f;
    f.platform.secretStore = store != 0;
    if (store == 1)
        f.platform.secrets.insert("ann@" + address, kAnnPassword);
    // Written before the window opens, because the boxes are filled at opening.
    if (!address.isEmpty()) {
        carddav::SyncState last;
        last.address = address;
        last.user = QStringLiteral("ann");
        carddav::writeSyncFile(last);
    }
    f.open();
    QCOMPARE(f.box("txtServer")->text(), address);
    QCOMPARE(f.box("txtUser")->text(), address.isEmpty() ? QString() : QString("ann"));
    // Without an earlier sync there is no look-up at all. With one there is a single look-up under
    // user@address, made even when the platform has no store.
    QCOMPARE(f.asked(), address.isEmpty() ? QStringList() : QStringList{"ann@" + address});
    // Polled because the password may arrive after the window is shown. The password box is read
    // only afterwards, once the focus has settled.
    QTRY_COMPARE_WITH_TIMEOUT(f.window()->focusWidget()->objectName(), focus, kWait);
    QCOMPARE(f.box("txtPassword")->text(), shown);
    QVERIFY(f.platform.boxes.isEmpty());
}

// Needs no server, as the only sync attempted here has no address.
void TestSynchronise::keyboardAlone()
{
    Fixture f;
    frmSynchronise* w = f.open();
    w->activateWindow();
    // Access keys are matched only in the active window, so the Alt presses further down depend on
    // this wait.
    QVERIFY(QTest::qWaitForWindowActive(w));
    // Tab goes down the boxes to the buttons; the list of books is out of the way while hidden.
    QStringList order;
    f.box("txtServer")->setFocus();
    // Each name is noted before Tab moves on, so five rounds list five stops starting with
    // txtServer.
    for (int i = 0; i < 5; ++i) {
        order += w->focusWidget()->objectName();
        QTest::keyClick(w->focusWidget(), Qt::Key_Tab);
    }
    QCOMPARE(order, QStringList({"txtServer", "txtUser", "txtPassword", "cmdSynchronise", "cmdClose"}));
    // Each label's access key reaches its box.
    for (auto [key, name] : {std::pair{Qt::Key_U, "txtUser"}, {Qt::Key_P, "txtPassword"}, {Qt::Key_S, "txtServer"}}) {
        // The sequence ends with Alt+S, which leaves the focus in the address box where the Enter
        // step begins.
        QTest::keyClick(w->focusWidget(), key, Qt::AltModifier);
        QCOMPARE(w->focusWidget()->objectName(), QString(name));
    }
    // Enter presses Synchronise: with no address it only beeps and leaves the address box waiting.
    QTest::keyClick(f.box("txtServer"), Qt::Key_Return);
    QCOMPARE(f.platform.beeps, 1);
    QVERIFY(!w->Is_Running());
    QCOMPARE(w->focusWidget(), f.box("txtServer"));
    // Escape closes.
    QTest::keyClick(f.box("txtServer"), Qt::Key_Escape);
    // Polled, as the window may go only once events are processed. The address book must stay
    // open.
    QTRY_VERIFY_WITH_TIMEOUT(!f.window(), kWait);
    QVERIFY(f.book()->isLoaded());
}

void TestSynchronise::passwordKeptForTheRun_data()
{
    QTest::addColumn<bool>("hasStore");
    QTest::newRow("no store") << false;
    QTest::newRow("a store") << true;
}

// One sync with the password typed, then the window is closed and reopened and a second sync run
// with the password it offers. The user's book on the server and the local book are both empty, so
// only the handling of the password is at stake.
void TestSynchronise::passwordKeptForTheRun()
{
    NEED_SERVER();
    QFETCH(bool, hasStore);
    Fixture f;
    // Set before the window opens, so that the first look-up or save already sees the right
    // platform.
    f.platform.secretStore = hasStore;
    // Each row its own user, as the run remembers what it was told.
    const QString user = hasStore ? QStringLiteral("dave") : QStringLiteral("carl");
    const QString password = hasStore ? QStringLiteral("dave-pass") : kCarlPassword;
    const QString key = user + "@" + address(user);
    f.open();
    f.fill(address(user), user, password);
    f.button("cmdSynchronise")->click();
    QTRY_VERIFY_WITH_TIMEOUT(f.ended(), kWait);
    // Exactly one information box: a platform without a store must not lead to an additional
    // message or a warning.
    QCOMPARE(f.platform.boxes.size(), 1);
    QCOMPARE(f.platform.boxes[0].code, int(platform::MsgOkInformation));
    // The store answers in its own time, as a real one does: the box may come first.
    QTRY_COMPARE_WITH_TIMEOUT(f.platform.secrets.value(key), hasStore ? password : QString(), kWait);
    // Holds in both rows: the program's own files must not contain the password whether or not a
    // store took it.
    QVERIFY(!f.allFiles().contains(password.toUtf8()));
    f.button("cmdClose")->click();
    QTRY_VERIFY_WITH_TIMEOUT(!f.window(), kWait);

    // Opened again in the same run: the password is there, from the store or from memory.
    f.book()->findChild<QAction*>("mnuFileSynchronise")->trigger();
    QCOMPARE(f.box("txtServer")->text(), address(user));
    QCOMPARE(f.box("txtUser")->text(), user);
    QTRY_COMPARE_WITH_TIMEOUT(f.box("txtPassword")->text(), password, kWait);
    // One look-up in total. The first opening had no last sync to ask about, so this request is
    // from the second opening.
    QCOMPARE(f.asked(), QStringList{key});
    // The first sync offered the password to whatever store there was; this one knows by now
    // whether there is one, and offers it to none.
    f.button("cmdSynchronise")->click();
    // The first box is still in the list, so the count of two is what shows that this sync has
    // reported.
    QTRY_VERIFY_WITH_TIMEOUT(f.ended() && f.platform.boxes.size() == 2, kWait);
    QCOMPARE(f.asked(true), hasStore ? QStringList({key, key}) : QStringList{key});
    QVERIFY(!f.allFiles().contains(password.toUtf8()));
}

// Covers the whole path with one contact on each side: Ann goes up, Sam comes down, and both the
// report and the book must show it.
void TestSynchronise::synchroniseReportsAndShowsTheRecords()
{
    NEED_SERVER();
    Fixture f;
    f.platform.secretStore = false;
    f.open({"Ann Local"});
    QCOMPARE(f.bookLabel(), QString("Record 1 of 1"));
    // Typed but not committed: the sync commits it first, as other commands do.
    f.book()->findChild<QLineEdit*>("txtName")->setText("Ann Edited");
    f.fill(address("ann"), "ann", kAnnPassword);
    QTest::keyClick(f.box("txtPassword"), Qt::Key_Return);
    // Checked before control returns to the event loop, so the sync has started but no reply has
    // been handled yet. The checks up to the wait all rely on this.
    QVERIFY(f.window()->Is_Running());
    QCOMPARE(names(), QStringList{"Ann Edited"});
    QCOMPARE(f.button("cmdSynchronise")->text(), QString("Cancel"));
    QVERIFY(!f.button("cmdClose")->isEnabled());
    QVERIFY(!f.box("txtServer")->isEnabled());
    // The busy rule holds: neither window closes under the sync.
    QVERIFY(!f.book()->unload());
    QVERIFY(f.book()->isLoaded());
    // An unload refused during the sync must return false and leave the form loaded.
    QVERIFY(!f.window()->unload());
    QTRY_VERIFY_WITH_TIMEOUT(f.ended(), kWait);

    QCOMPARE(f.platform.boxes.size(), 1);
    const testing::ScriptedPlatform::Box box = f.platform.boxes[0];
    QCOMPARE(box.title, QString("Synchronise Contacts"));
    QVERIFY2(box.code == platform::MsgOkInformation, qPrintable(box.prompt));
    // Ann Edited is new to the server and Sam Server is new to the book, so both counts are 1. A
    // second local record, or another card on ann's book, would change these sentences.
    QVERIFY2(box.prompt.contains("1 new contact was sent to the server."), qPrintable(box.prompt));
    QVERIFY2(box.prompt.contains("1 new contact was added to the address book."), qPrintable(box.prompt));
    // The record shown stays the first, while the total grows from 1 to 2.
    QCOMPARE(f.bookLabel(), QString("Record 1 of 2"));
    QStringList got = names();
    // Sorted because the place of the downloaded record in the store is not part of this check.
    got.sort();
    QCOMPARE(got, QStringList({"Ann Edited", "Sam Server"}));
    QCOMPARE(f.button("cmdSynchronise")->text(), QString("Synchronise"));
    QVERIFY(f.button("cmdClose")->isEnabled());
    // The password went to the server and nowhere else.
    for (const auto& b : f.platform.boxes)
        QVERIFY(!b.prompt.contains(kAnnPassword));
    QVERIFY(!f.allFiles().contains(kAnnPassword.toUtf8()));
    // The trace covers the whole run so far, so the password must be absent from what earlier
    // tests traced as well.
    QFile trace(traceDir().filePath("trace"));
    QVERIFY(trace.open(QIODevice::ReadOnly));
    const QByteArray traced = trace.readAll();
    QVERIFY(traced.contains("synchronised frmSynchronise done"));
    QVERIFY(!traced.contains(kAnnPassword.toUtf8()));
    // The next opening shows where this one went.
    f.button("cmdClose")->click();
    QTRY_VERIFY_WITH_TIMEOUT(!f.window(), kWait);
    f.book()->findChild<QAction*>("mnuFileSynchronise")->trigger();
    QCOMPARE(f.box("txtServer")->text(), address("ann"));
    QCOMPARE(f.box("txtUser")->text(), QString("ann"));
}

// The same button starts and cancels. Both clicks happen without a return to the event loop in
// between, so the cancel comes before any reply is handled and nothing may have changed on the
// local side.
void TestSynchronise::cancelStopsCleanly()
{
    NEED_SERVER();
    Fixture f;
    f.platform.secretStore = false;
    f.open({"Kept"});
    // Read after the book has opened, so that the later comparison covers the sync alone.
    const QByteArray before = f.dir.read("ADDRESS.DAT");
    f.fill(address("ann"), "ann", kAnnPassword);
    f.button("cmdSynchronise")->click();
    QCOMPARE(f.button("cmdSynchronise")->text(), QString("Cancel"));
    // Nothing typed into the book while the sync changes it.
    QVERIFY(!f.book()->isEnabled());
    f.button("cmdSynchronise")->click();
    QTRY_VERIFY_WITH_TIMEOUT(f.ended(), kWait);
    QVERIFY(f.book()->isEnabled());
    QCOMPARE(f.platform.boxes.size(), 1);
    QVERIFY2(f.platform.boxes[0].prompt.startsWith("The synchronisation was cancelled."),
             qPrintable(f.platform.boxes[0].prompt));
    QCOMPARE(names(), QStringList{"Kept"});
    QCOMPARE(f.dir.read("ADDRESS.DAT"), before);
    // Stopped, it holds nothing: the book closes.
    QVERIFY(!platform::isBusy());
    QVERIFY(f.book()->unload());
}

void TestSynchronise::severalBooksOfferAChoice()
{
    NEED_SERVER();
    Fixture f;
    f.platform.secretStore = false;
    f.open();
    f.fill(address("bob"), "bob", kBobPassword);
    f.button("cmdSynchronise")->click();
    auto* list = f.child<QListWidget>("lstBooks");
    // Waits for the list or a box, so a sync that fails ends the wait at once and the next check
    // prints its message. There value(0) yields a default box when there is none, where [0] would
    // be out of range.
    QTRY_VERIFY_WITH_TIMEOUT(list->isVisible() || !f.platform.boxes.isEmpty(), kWait);
    QVERIFY2(f.platform.boxes.isEmpty(), qPrintable(f.platform.boxes.value(0).prompt));
    QCOMPARE(list->count(), 2);
    QCOMPARE(f.window()->focusWidget(), list);
    QCOMPARE(f.button("cmdSynchronise")->text(), QString("Synchronise"));
    // Still the sync's: the book waits for the choice.
    QVERIFY(!f.book()->unload());
    // By the keyboard: down to Work, Enter.
    while (!list->currentItem()->text().contains("Work")) {
        const int row = list->currentRow();
        QTest::keyClick(list, Qt::Key_Down);
        QVERIFY(list->currentRow() > row);
    }
    QTest::keyClick(list, Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(f.ended(), kWait);
    QVERIFY(!list->isVisible());
    QCOMPARE(f.platform.boxes.size(), 1);
    QVERIFY2(f.platform.boxes[0].prompt.contains("1 new contact was added to the address book."),
             qPrintable(f.platform.boxes[0].prompt));
    // Only Wendy may arrive, as she is on Work and Home is empty. The local book had no records,
    // so nothing is sent and bob's books stay as they were for the next test.
    QCOMPARE(names(), QStringList{"Wendy Work"});
    QCOMPARE(f.bookLabel(), QString("Record 1 of 1"));
}

// Escape while the list is shown must close the window and end the waiting sync, without a book
// being picked and without touching the local records.
void TestSynchronise::closingWhileChoosingLeavesTheBookAlone()
{
    NEED_SERVER();
    Fixture f;
    f.platform.secretStore = false;
    f.open({"Only here"});
    const QByteArray before = f.dir.read("ADDRESS.DAT");
    f.fill(address("bob"), "bob", kBobPassword);
    f.button("cmdSynchronise")->click();
    auto* list = f.child<QListWidget>("lstBooks");
    QTRY_VERIFY_WITH_TIMEOUT(list->isVisible() || !f.platform.boxes.isEmpty(), kWait);
    QVERIFY2(f.platform.boxes.isEmpty(), qPrintable(f.platform.boxes.value(0).prompt));
    QTest::keyClick(list, Qt::Key_Escape);
    QTRY_VERIFY_WITH_TIMEOUT(!f.window(), kWait);
    // Waited for separately, as the window may be gone before the sync has let go of the busy
    // state that blocks the unload below.
    QTRY_VERIFY_WITH_TIMEOUT(!platform::isBusy(), kWait);
    QCOMPARE(names(), QStringList{"Only here"});
    QCOMPARE(f.dir.read("ADDRESS.DAT"), before);
    QVERIFY(f.book()->unload());
}

void TestSynchronise::wrongPasswordChangesNothing_data()
{
    QTest::addColumn<bool>("hasStore");
    QTest::newRow("no store") << false;
    QTest::newRow("a store") << true;
}

// Typed over the password that worked, a refused one changes nothing: not the files, not the
// password kept in the store or in the run's memory.
void TestSynchronise::wrongPasswordChangesNothing()
{
    NEED_SERVER();
    QFETCH(bool, hasStore);
    Fixture f;
    f.platform.secretStore = hasStore;
    f.open({"Local One"});
    const QString key = "ann@" + address("ann");
    f.fill(address("ann"), "ann", kAnnPassword);
    // The first sync uses the right password, so that there is a remembered one to protect. How
    // many contacts it moves is left open, since earlier tests may have added to ann's book; the
    // names and files to compare are therefore taken afterwards.
    f.button("cmdSynchronise")->click();
    QTRY_VERIFY_WITH_TIMEOUT(f.ended() && f.platform.boxes.size() == 1, kWait);
    QCOMPARE(f.platform.boxes[0].code, int(platform::MsgOkInformation));
    const QByteArray before = f.dir.read("ADDRESS.DAT");
    const QByteArray stateBefore = f.dir.read("CARDDAV.DAT");
    const QStringList namesBefore = names();

    const QString wrong = QStringLiteral("not-anns-password");
    f.box("txtPassword")->setText(wrong);
    f.button("cmdSynchronise")->click();
    QTRY_VERIFY_WITH_TIMEOUT(f.ended() && f.platform.boxes.size() == 2, kWait);
    const testing::ScriptedPlatform::Box box = f.platform.boxes[1];
    QCOMPARE(box.code, int(platform::MsgOkExclamation));
    QVERIFY2(box.prompt.startsWith("The contacts could not be synchronised: "), qPrintable(box.prompt));
    // Start and end match the wording for a failure with all counts at zero. The middle, the
    // reason, is left free.
    QVERIFY2(box.prompt.endsWith("Nothing was changed."), qPrintable(box.prompt));
    QVERIFY(!box.prompt.contains(wrong));
    QCOMPARE(names(), namesBefore);
    QCOMPARE(f.dir.read("ADDRESS.DAT"), before);
    QCOMPARE(f.dir.read("CARDDAV.DAT"), stateBefore);
    // With a store, the password that worked must still be there. Without one, nothing may have
    // been stored under the key.
    QCOMPARE(f.platform.secrets.value(key), hasStore ? kAnnPassword : QString());
    // The boxes stay as typed, to be put right.
    QCOMPARE(f.box("txtPassword")->text(), wrong);
    QVERIFY(f.box("txtPassword")->isEnabled());

    // Opened again, the window offers the password that worked.
    f.button("cmdClose")->click();
    QTRY_VERIFY_WITH_TIMEOUT(!f.window(), kWait);
    f.book()->findChild<QAction*>("mnuFileSynchronise")->trigger();
    // In the row without a store this password can come only from the run's memory, so the refused
    // one must not have replaced it.
    QTRY_COMPARE_WITH_TIMEOUT(f.box("txtPassword")->text(), kAnnPassword, kWait);
}

// The opposite of the busy case: with no sync running the book may close, and it takes the window
// with it.
void TestSynchronise::windowClosesWithTheBook()
{
    Fixture f;
    f.open();
    QVERIFY(f.window());
    QVERIFY(f.book()->unload());
    QTRY_VERIFY_WITH_TIMEOUT(!f.window(), kWait);
}

// One outcome is built up step by step. Each row takes a copy, so later changes to o leave earlier
// rows alone; o = {} clears it, and where that is missing the row adds to the one before.
void TestSynchronise::outcomeInWords_data()
{
    QTest::addColumn<carddav::SyncOutcome>("outcome");
    QTest::addColumn<QString>("words");
    carddav::SyncOutcome o;
    QTest::newRow("nothing to do") << o << "The address book and the server were in step already: nothing was changed.";
    o = {};
    // The counts differ where they can, and mix one with several, to catch swapped fields and
    // wrong plurals. For example, downloaded 2 gives "2 new contacts were added" and removedHere 4
    // gives "4 contacts were removed from the address book". Sentences follow a fixed order, and a
    // zero count gives none.
    o.uploaded = 1;
    o.downloaded = 2;
    o.changedThere = 3;
    o.changedHere = 1;
    o.removedThere = 1;
    o.removedHere = 4;
    QTest::newRow("every kind")
        << o
        << "The contacts are synchronised.\n\n1 new contact was sent to the server.\n2 new contacts were added to the "
           "address book.\n3 contacts were changed on the server.\n1 contact was changed in the address book.\n1 contact "
           "was removed from the server.\n4 contacts were removed from the address book.";
    o = {};
    o.conflicts = 1;
    QTest::newRow("one conflict") << o
                                  << "The contacts are synchronised.\n\n1 contact was changed on both sides: both "
                                     "versions are kept.";
    // Continues from the row above: conflicts goes from 1 to 2, which switches the sentence to the
    // plural.
    o.conflicts = 2;
    o.leftOnServer = 5;
    o.skipped = 1;
    QTest::newRow("conflicts, a full book, a group")
        << o
        << "The contacts are synchronised.\n\n2 contacts were changed on both sides: both versions are kept.\n5 cards "
           "were left on the server: the address book is full.\n1 card on the server is a group, not a person, and was "
           "left alone.";
    o = {};
    o.failure = QStringLiteral("The server refused the user name or password.");
    QTest::newRow("failed at once") << o
                                    << "The contacts could not be synchronised: The server refused the user name or "
                                       "password.\n\nNothing was changed.";
    // The failure text is kept and one download added, so the count takes the place of "Nothing
    // was changed."
    o.downloaded = 1;
    QTest::newRow("failed part-way") << o
                                     << "The contacts could not be synchronised: The server refused the user name or "
                                        "password.\n\n1 new contact was added to the address book.";
    o = {};
    o.cancelled = true;
    QTest::newRow("cancelled at once") << o << "The synchronisation was cancelled.\n\nNothing was changed.";
    // Still cancelled: what was sent before the stop must be reported.
    o.uploaded = 2;
    QTest::newRow("cancelled part-way") << o
                                        << "The synchronisation was cancelled.\n\n2 new contacts were sent to the server.";
}

void TestSynchronise::outcomeInWords()
{
    QFETCH(carddav::SyncOutcome, outcome);
    QFETCH(QString, words);
    QCOMPARE(describeSync(outcome), words);
}

// Written out instead of using QTEST_MAIN, so that the trace variable is set before the
// application exists. The test object is declared after the application and so destroyed before
// it, which lets its network manager go while the application is still there.
int main(int argc, char** argv)
{
    // The trace names its file once, at its first line: set before anything is traced.
    qputenv("VANTOREL_TRACE", traceDir().filePath("trace").toLocal8Bit());
    QApplication app(argc, argv);
    TestSynchronise test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_synchronise.moc"
