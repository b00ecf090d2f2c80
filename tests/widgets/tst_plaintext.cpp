// What a box or label shows is its text as it stands: markup in an alarm's message or in a
// hand-edited file is shown as typed, through the real message boxes.
#include "address/forms/AddressForms.h"
#include "address/AddressStore.h"
#include "address/forms/frmAddressBook.h"
#include "address/forms/frmAddressSearch.h"
#include "app/Launcher.h"
#include "platform/PrinterSurface.h"
#include "alarmclock/AlarmState.h"
#include "alarmclock/forms/frmAlarm_Clock.h"
#include "app/forms/frmMain.h"
#include "testing/TempDataDir.h"
#include "todo/forms/frmToDo.h"
#include "platform_qt/QtPlatform.h"
#include "testing/RecordingPrinter.h"
#include "testing/ScriptedPlatform.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>

namespace {

// Tags, an ampersand and a run of three blanks: rich text would swallow the tags and close up the
// blanks, so a changed text gives it away.
const QString kMarkup = QStringLiteral("Call <b>Bob</b> & <i>Ann</i>   now");

// The real message boxes, at a fixed time of day.
class QtPlatformAt : public platform::qt::QtPlatform {
public:
    QtPlatformAt() : platform::qt::QtPlatform(QStringLiteral("Vantorel")) {}
    // Ten seconds into 7:30 in the morning, the minute the alarm rows are set for, so Check_Alarm
    // finds the alarm due.
    QDateTime now() const override { return QDateTime(QDate(2026, 12, 20), QTime(7, 30, 10)); }
};

// The formats start as AutoText, so a box whose text label cannot be found fails the check for
// plain text instead of passing by default.
struct Shown {
    Qt::TextFormat boxFormat = Qt::AutoText;
    // What its text label shows.
    Qt::TextFormat labelFormat = Qt::AutoText;
    QString text;
};

// Runs the action and answers the first modal box it shows (No where it asks), telling how
// that box showed its text.
std::optional<Shown> firstBoxOf(const std::function<void()>& action)
{
    // Stays empty when the action shows no box, which the caller treats as a failure.
    std::optional<Shown> shown;
    QTimer watch;
    // The action blocks inside the modal box, so the box has to be handled from a timer that keeps
    // firing in the box's own event loop.
    watch.setInterval(5);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        // Only the first box is recorded, but later ones are answered as well; otherwise the
        // action would never return.
        if (!shown) {
            // This is the object name Qt gives the label holding a message box's text. Reading the
            // label shows what is really displayed, not just what the box was given.
            const auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
            shown = Shown{box->textFormat(), label ? label->textFormat() : Qt::AutoText, label ? label->text() : QString()};
        }
        // No is preferred where it is offered, so the delete and clear questions are answered
        // without changing anything.
        QAbstractButton* answer = box->button(QMessageBox::No) ? box->button(QMessageBox::No) : box->button(QMessageBox::Ok);
        answer->click();
    });
    // Must be running before the action starts, because the action does not return while a box is
    // open.
    watch.start();
    action();
    return shown;
}

// Builds a whole list file of sixteen pairs: the first carries the given check state, and the loop
// adds fifteen empty ones, the last being the empty pair that closes the file. Only the state
// under test can then be refused.
QByteArray listFileWithState(const QByteArray& state)
{
    QByteArray out = "\"first\"\r\n" + state + "\r\n";
    for (int k = 1; k < 16; ++k)
        out += "\"\"\r\n0\r\n";
    return out;
}

} // namespace

class TestPlainText : public QObject {
    Q_OBJECT
private slots:
    void messageBoxes_data();
    void messageBoxes();
    void labels();
};

void TestPlainText::messageBoxes_data()
{
    QTest::addColumn<QString>("what");
    QTest::addColumn<QString>("prompt"); // empty: whatever the box was given
    QTest::newRow("alarm") << "alarm" << kMarkup;
    // Leading and trailing blanks, a line break, a tag and an entity: rich text would alter each
    // of them.
    QTest::newRow("alarm, blanks and lines") << "alarm" << QStringLiteral("  two\nlines  <br>and&nbsp;more  ");
    QTest::newRow("file error quoting the file")
        << "todo file" << QStringLiteral("Type mismatch: \"<b>1</b>\" in \"TODO.DAT\" is not a whole number.");
    // The questions and fixed messages hold no markup, but the box format is checked for them too.
    QTest::newRow("delete question") << "delete" << QStringLiteral("Are you sure you want to delete this record?");
    QTest::newRow("clear question") << "clear all" << QStringLiteral("Are you sure you want to clear the entire list?");
    QTest::newRow("launcher failure") << "launcher" << QString();
    QTest::newRow("search without a choice") << "search" << QStringLiteral("Please select an item.");
    QTest::newRow("printing error") << "print" << QStringLiteral("A printing error has occured!");
}

void TestPlainText::messageBoxes()
{
    QFETCH(QString, what);
    QFETCH(QString, prompt);
    testing::TempDataDir dir;
    QtPlatformAt platform;
    std::function<void()> action;
    testing::RecordingPrinter printer;
    // Makes the printer fail, which the printing row needs to get its error box. The other rows do
    // not print.
    printer.FailAt = 0;
    std::unique_ptr<app::frmMain> main;
    // The store is shared by the whole process, so it is emptied to keep records of an earlier row
    // out of this one.
    address::store() = address::AddressStore{};
    if (what == "alarm") {
        // The alarm is on, set for the minute the fixed clock shows, with the row's text as its
        // message.
        alarmclock::state() = {true, QStringLiteral("7:30 AM"), prompt};
        action = alarmclock::Check_Alarm;
    } else if (what == "todo file") {
        // The check state is text where a whole number belongs, so opening the list fails and the
        // error quotes the markup from the file.
        dir.write("TODO.DAT", listFileWithState("<b>1</b>"));
        action = [] { todo::showToDo(todo::kWork); };
    } else if (what == "delete" || what == "search" || what == "print") {
        address::openAddressBook();
        // Adds a record first, so the action has one to work on.
        address::forms().addressBook->mnuRecordAdd_Click();
        if (what == "delete")
            action = [] { address::forms().addressBook->mnuRecordDelete_Click(); };
        else if (what == "search")
            action = [] { address::forms().addressBook->mnuRecordSearch_Click(), address::forms().search->cmdGo_Click(); };
        else
            action = [] { address::forms().addressBook->mnuFilePrintRecord_Click(); };
    } else if (what == "launcher") {
        main = std::make_unique<app::frmMain>();
        main->load();
        // Takes the first entry that has a launch path. Its name is also the object name of its
        // menu action, which is how the action is found below.
        const auto entry = std::find_if(app::launcherTable().begin(), app::launcherTable().end(),
                                        [](const app::LauncherItem& item) { return item.launchPath != nullptr; });
        QVERIFY(entry != app::launcherTable().end());
        action = [&main, name = QString::fromLatin1(entry->name)] { main->findChild<QAction*>(name)->trigger(); };
    } else {
        todo::showToDo(todo::kHome);
        action = [] { todo::homeWindow()->mnuListClearAll_Click(); };
    }
    const std::optional<Shown> shown = firstBoxOf(action);
    // Comes before the checks, because a failed check returns at once and would leave windows open
    // for the next row.
    widgets::disposeForms();
    // No value means that the action never showed a box.
    QVERIFY(shown);
    QCOMPARE(shown->boxFormat, Qt::PlainText);
    QCOMPARE(shown->labelFormat, Qt::PlainText);
    if (!prompt.isEmpty())
        QCOMPARE(shown->text, prompt);
}

void TestPlainText::labels()
{
    // Every label of every window, with whatever text it has been given.
    testing::TempDataDir dir;
    testing::ScriptedPlatform platform;
    platform.clock = QDateTime(QDate(2026, 12, 20), QTime(19, 0, 0));
    // Starts from an empty store, as above, since the address book opened below shows what it
    // holds.
    address::store() = address::AddressStore{};
    app::frmMain main;
    main.load();
    address::openAddressBook();
    address::forms().addressBook->mnuRecordAdd_Click();
    main.findChild<QAction*>("mnuAccessoriesAlarmClock")->trigger();
    todo::showToDo(todo::kWork);
    address::forms().addressBook->mnuHelpHowToUseAddressBook_Click();
    int seen = 0;
    // The windows opened above are all loaded at this point, so one pass covers their labels
    // together.
    for (widgets::Form* form : widgets::Form::loadedForms()) {
        for (QLabel* label : form->findChildren<QLabel*>()) {
            // An empty label shows nothing, so its format does not matter here.
            if (label->text().isEmpty())
                continue;
            ++seen;
            // Names the window and the label, since the loop gives no other hint of which one
            // failed.
            QVERIFY2(label->textFormat() == Qt::PlainText, qPrintable(form->objectName() + "." + label->objectName()));
        }
    }
    // Guards against a pass in which the loop found no label to check.
    QVERIFY(seen > 0);
    widgets::disposeForms();
}

QTEST_MAIN(TestPlainText)
#include "tst_plaintext.moc"
#include "widgets/Form.h"
