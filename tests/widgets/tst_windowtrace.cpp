/*
 * Checks the lines that window changes and file commits add to the trace file. The setup names
 * that file through an environment variable and starts the window tracing once, and the tests then
 * share the one growing file. newLines() hands out only what was added since its previous call, so
 * each test calls it first to drop earlier lines. It also moves the time window along, so the
 * calls have to follow the order of events.
 */
#include "common/FieldFile.h"
#include "common/FileError.h"
#include "platform/Trace.h"
#include "widgets/Form.h"
#include "widgets/WindowTrace.h"
#include "testing/ScriptedPlatform.h"

#include <QApplication>
#include <QDateTime>
#include <QFile>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>

// The trace the end-to-end tests wait on: what it holds is what they can see happen.
class TestWindowTrace : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void windowsAsTheyChange();
    void commits_data();
    void commits();

private:
    // The trace's lines since the last call, each without its time, which must be a time
    // between the previous call and this one.
    QStringList newLines();

    QTemporaryDir dir;
    // Length in bytes of the part of the trace already handed out.
    qsizetype seen = 0;
    // Earliest time, in milliseconds since the epoch, that the next lines may carry.
    qint64 since = 0;
};

void TestWindowTrace::initTestCase()
{
    QVERIFY(dir.isValid());
    // Comes before the first question about tracing, so that the answer is yes and the lines go to
    // the temporary folder.
    qputenv("VANTOREL_TRACE", QFile::encodeName(dir.filePath("trace")));
    QVERIFY(platform::tracing());
    widgets::traceWindows();
    since = QDateTime::currentMSecsSinceEpoch();
}

QStringList TestWindowTrace::newLines()
{
    QFile file(dir.filePath("trace"));
    // With no file to read, the position and time stay as they were, so nothing is skipped later.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray all = file.readAll();
    // Splitting after a final line break leaves an empty last piece, which the loop passes over.
    const QList<QByteArray> lines = all.mid(seen).split('\n');
    seen = all.size();
    const qint64 until = QDateTime::currentMSecsSinceEpoch();
    QStringList events;
    for (const QByteArray& line : lines) {
        if (line.isEmpty())
            continue;
        // A line is a time, a blank and the event: "1234 shown frmTraced Loading" splits into 1234
        // and "shown frmTraced Loading".
        const qsizetype space = line.indexOf(' ');
        const qint64 at = line.left(space).toLongLong();
        // A time out of range becomes an extra line in the result, so the caller's comparison
        // fails and shows the reason.
        if (at < since || at > until)
            events << QStringLiteral("time %1 outside %2..%3").arg(at).arg(since).arg(until);
        events << QString::fromUtf8(line.mid(space + 1));
    }
    since = until;
    return events;
}

void TestWindowTrace::windowsAsTheyChange()
{
    testing::ScriptedPlatform platform;
    newLines();
    QStringList lines;
    // newLines() gives each line only once, so the lines read while waiting are collected here for
    // the final comparison.
    const auto traced = [&](const QString& line) {
        lines += newLines();
        return lines.contains(line);
    };
    const auto frame = [](const QRect& r) { return QStringLiteral("%1 %2 %3 %4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()); };
    widgets::Form form(QStringLiteral("frmTraced"));
    form.setWindowTitle(QStringLiteral("Loading")); // not shown yet: no line of its own
    form.resize(300, 200);
    form.move(40, 30);
    form.show();
    form.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    form.move(100, 50);
    // The trace gives the outer frame, so the expected numbers are read from the window and not
    // taken from the move request.
    const QRect moved = form.frameGeometry();
    QTRY_VERIFY(traced("moved frmTraced " + frame(moved)));
    // The line break must come out as a blank, because the trace holds one event to a line.
    form.setWindowTitle(QStringLiteral("Saving\nAddress Book"));
    // Menus come and go with every key; they are not windows a test waits for.
    QMenu menu;
    menu.addAction(QStringLiteral("Entry"));
    menu.popup(QPoint(10, 10));
    QTRY_VERIFY(menu.isVisible());
    menu.hide();
    form.hide();
    lines += newLines();
    // Where it was first framed is the platform's business; that it was is the test's.
    QVERIFY(lines.value(1).startsWith("framed frmTraced "));
    // The numbers of the first framing vary, so they are cut off before the exact comparison of
    // all lines.
    lines[1] = "framed";
    QCOMPARE(lines, QStringList({"shown frmTraced Loading", "framed", "active frmTraced Loading",
                                 "moved frmTraced " + frame(moved), "titled frmTraced Saving Address Book",
                                 "hidden frmTraced Saving Address Book"}));
}

void TestWindowTrace::commits_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("close");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("committed") << "TODO.DAT" << true << QStringList{"committed TODO.DAT"};
    // A writer destroyed without close() must not report a commit.
    QTest::newRow("dropped before close") << "TODO.DAT" << false << QStringList{};
    QTest::newRow("folder missing") << "missing/TODO.DAT" << true << QStringList{};
}

void TestWindowTrace::commits()
{
    QFETCH(QString, file);
    QFETCH(bool, close);
    QFETCH(QStringList, expected);
    QTemporaryDir data;
    const QString path = data.filePath(file);
    newLines();
    try {
        // The writer lives only inside the try block, so one that was not closed is gone before
        // the trace is read.
        common::FieldWriter out(path);
        out.writeLine({common::Field::ofText(QStringLiteral("Buy milk"))});
        if (close)
            out.close();
    } catch (const common::FileError&) {
    }
    // The rows use the short name, while the trace gives the full path, known only once the
    // temporary folder exists.
    for (QString& line : expected)
        line.replace(file, path);
    QCOMPARE(newLines(), expected);
}

QTEST_MAIN(TestWindowTrace)
#include "tst_windowtrace.moc"
