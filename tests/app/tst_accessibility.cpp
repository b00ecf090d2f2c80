// Every visible control of every window tells a screen reader what it is, and Tab walks the
// controls in the order of the layout tables.
#include "address/AddressForms.h"
#include "address/AddressStore.h"
#include "address/frmAddressBook.h"
#include "address/frmAddressSearch.h"
#include "alarm/frmAlarm_Clock.h"
#include "app/AboutBox.h"
#include "app/frmMain.h"
#include "support/TempDataDir.h"
#include "todo/frmToDo.h"
#include "ui/ScriptedPlatform.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QTest>

namespace {

QStringList unnamed(QWidget* window)
{
    QStringList out;
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(window) || w->objectName().isEmpty() || w->objectName().startsWith("qt_")
            || w->objectName().endsWith("_client")
            || w->objectName().endsWith("_menuBar") || w->inherits("QScrollBar"))
            continue;
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
        if (!a || a->text(QAccessible::Name).trimmed().isEmpty())
            out << window->objectName() + "." + w->objectName();
    }
    return out;
}

QStringList tabOrder(QWidget* window, const QString& first)
{
    QWidget* start = window->findChild<QWidget*>(first);
    QStringList out;
    QWidget* w = start;
    do {
        if ((w->focusPolicy() & Qt::TabFocus) && w->isVisibleTo(window) && !w->objectName().isEmpty())
            out << w->objectName();
        w = w->nextInFocusChain();
    } while (w && w != start && out.size() < 100);
    return out;
}

} // namespace

class TestAccessibility : public QObject {
    Q_OBJECT
private slots:
    void everyControlHasAName();
    void tabOrderFollowsTheLayout();
};

void TestAccessibility::everyControlHasAName()
{
    TempDataDir dir;
    ui::ScriptedPlatform platform;
    dir.write("ADDRESS.DAT", "1,1\r\n\"Ann\"\r\n" + QByteArray("\"\"\r\n").repeated(11));
    QStringList missing;
    app::frmMain main;
    main.load();
    main.show();
    missing << unnamed(&main);
    missing << unnamed(main.aboutBox());

    address::openAddressBook();
    missing << unnamed(address::forms().addressBook);
    address::forms().addressBook->helpHowTo();
    missing << unnamed(address::forms().help);
    address::forms().addressBook->recordSearch();
    missing << unnamed(address::forms().search);
    missing << unnamed(todo::showToDo(todo::kWork));
    missing << unnamed(todo::showToDo(todo::kHome));
    main.findChild<QAction*>("mnuAccessoriesAlarmClock")->trigger();
    missing << unnamed(alarmclock::alarmWindow());
    QVERIFY2(missing.isEmpty(), qPrintable(missing.join(" ")));

    delete address::forms().search.data();
    delete address::forms().help.data();
    delete address::forms().addressBook.data();
    delete todo::workWindow().data();
    delete todo::homeWindow().data();
    delete alarmclock::alarmWindow();
}

void TestAccessibility::tabOrderFollowsTheLayout()
{
    TempDataDir dir;
    ui::ScriptedPlatform platform;
    dir.write("ADDRESS.DAT", "1,1\r\n\"Ann\"\r\n" + QByteArray("\"\"\r\n").repeated(11));
    address::openAddressBook();
    QCOMPARE(tabOrder(address::forms().addressBook, "txtName"),
             (QStringList{"txtName", "txtCompany", "txtPhone", "txtWorkPhone", "txtEmail", "txtFax", "txtAddress1",
                          "txtAddress2", "txtAddress3", "txtAddress4", "txtAddress5", "txtMemo", "cmdSearchRecords",
                          "cmdAddRecord", "cmdSortRecords", "cmdDeleteRecord", "cmdExit"}));
    address::forms().addressBook->recordSearch();
    QCOMPARE(tabOrder(address::forms().search, "lstSearchNames"), (QStringList{"lstSearchNames", "cmdGo", "cmdExit"}));
    alarmclock::alarmClockCommand();
    QCOMPARE(tabOrder(alarmclock::alarmWindow(), "txtAlarmTime"),
             (QStringList{"txtAlarmTime", "txtAlarmMessage", "cmdOK", "cmdCancel"}));
    QStringList rows;
    for (int i = 0; i < 15; ++i)
        rows << QString("chkToDo(%1)").arg(i) << QString("txtToDo(%1)").arg(i);
    QCOMPARE(tabOrder(todo::showToDo(todo::kWork), "chkToDo(0)"), rows);

    delete address::forms().search.data();
    delete address::forms().addressBook.data();
    delete todo::workWindow().data();
    delete alarmclock::alarmWindow();
}

QTEST_MAIN(TestAccessibility)
#include "tst_accessibility.moc"
