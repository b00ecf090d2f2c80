// Prints through the real QPrinter path: to a PDF file, and to a CUPS queue when one is named
// in VANTOREL_TEST_QUEUE (tools/start-test-printer.sh makes one).
#include "address/AddressPrint.h"
#include "todo/ToDoList.h"
#include "todo/frmToDo.h"
#include "support/TempDataDir.h"
#include "ui/QtPrinterSurface.h"
#include "ui/ScriptedPlatform.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QLineEdit>
#include <QPrinter>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>

namespace {

// Presses OK in the print-setup dialog as soon as it shows, keeping the printer as set.
void acceptNextDialog(QStringList* titles)
{
    // The call that opens the dialog blocks until it closes, so this has to be queued beforehand.
    // The zero timer then fires inside the dialog's own event loop. The title list is held by
    // pointer and must outlive the callback.
    QTimer::singleShot(0, [titles] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog) {
            // No modal dialog is up yet, so another try is queued for the next pass of the event
            // loop.
            acceptNextDialog(titles);
            return;
        }
        titles->append(dialog->windowTitle());
        dialog->accept();
    });
}

QString pdfText(const QString& pdf)
{
    // The final "-" sends the text to standard output, and -layout keeps the pieces of a printed
    // line side by side in page order.
    QProcess p;
    p.start("pdftotext", {"-layout", pdf, "-"});
    // A timeout, a failed start or an error exit gives an empty string, which then fails inOrder
    // at the first needle.
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        return QString();
    // Compatibility forms undo the font's ligatures (an "fi" drawn as one glyph).
    return QString::fromUtf8(p.readAllStandardOutput()).normalized(QString::NormalizationForm_KC);
}

// Each needle found after the one before it.
bool inOrder(const QString& text, const QStringList& needles, QString* missing)
{
    // The search resumes after the end of the previous match, so needles cannot overlap or match
    // backwards. With the 18-character list heading found at 0, the dashes are looked for from 18
    // on.
    qsizetype at = 0;
    for (const QString& n : needles) {
        const qsizetype found = text.indexOf(n, at);
        if (found < 0) {
            *missing = n;
            return false;
        }
        at = found + n.size();
    }
    return true;
}

// Both tests fill just the first two items, so "3 ." and "15 ." require that empty items are
// printed with their numbers too, up to the last one.
const QStringList kListLines{"TO DO LIST (WORK):", "-----------", "1 . Buy milk", "2 . Call Bob", "3 .", "15 ."};
const QStringList kBookLines{"Name: Ann Smith", "Company: Acme, Inc.", "Phone: 555-1234", "Address:", "12 High St",
                             "Memo:", "first line", "second line", "Name: Bob Jones", "Company: Widgets"};

// The two records whose lines kBookLines lists.
std::pair<address::AddressRecord, address::AddressRecord> twoRecords()
{
    address::AddressRecord ann, bob;
    ann[address::AddressRecord::Name] = "Ann Smith";
    ann[address::AddressRecord::Company] = "Acme, Inc.";
    ann[address::AddressRecord::Phone] = "555-1234";
    ann[address::AddressRecord::Address1] = "12 High St";
    // The CR LF divides the memo into two parts, which kBookLines looks for as separate needles.
    ann[address::AddressRecord::Memo] = "first line\r\nsecond line";
    bob[address::AddressRecord::Name] = "Bob Jones";
    bob[address::AddressRecord::Company] = "Widgets";
    return {ann, bob};
}

// Members are built in this order and destroyed in reverse, so the temporary directory is there
// before the surface and outlasts it.
struct Fixture {
    TempDataDir dir;
    ui::ScriptedPlatform platform;
    ui::QtPrinterSurface surface;
    QStringList dialogTitles;
};

} // namespace

class TestRealPrint : public QObject {
    Q_OBJECT
private slots:
    void toAPdfFile();
    void toACupsQueue();
};

void TestRealPrint::toAPdfFile()
{
    if (QStandardPaths::findExecutable("pdftotext").isEmpty())
        QSKIP("pdftotext (poppler-utils) is not installed");
    Fixture f;
    const QString pdf = f.dir.path("print.pdf");
    f.surface.device().setOutputFormat(QPrinter::PdfFormat);
    f.surface.device().setOutputFileName(pdf);
    todo::ToDoList list;
    list[0].Text = "Buy milk";
    list[1].Text = "Call Bob";
    todo::printList(f.surface, list, "TO DO LIST (WORK):");
    // Ends the document; the file is examined after this, not before.
    f.surface.EndDoc();
    QVERIFY(QFile::exists(pdf));
    QString missing;
    // Runs of spaces and line breaks become one space, so a line laid out as "1 .    Buy milk"
    // still matches "1 . Buy milk".
    const QString text = pdfText(pdf).simplified();
    QVERIFY2(inOrder(text, kListLines, &missing), qPrintable(missing + " not in: " + text));

    // The address book through the same surface, with its dialog skipped: a file is the target.
    const QString bookPdf = f.dir.path("book.pdf");
    // The name changes after EndDoc has finished the list, so the book becomes a second file and
    // print.pdf keeps the list.
    f.surface.device().setOutputFileName(bookPdf);
    const auto [ann, bob] = twoRecords();
    address::printRecordBlock(f.surface, ann);
    f.surface.printLine("\n");
    // Rules a line across the page between the two records, at the height the printing has
    // reached.
    f.surface.Line(f.surface.ScaleWidth(), f.surface.CurrentY());
    f.surface.printLine("\n");
    address::printRecordBlock(f.surface, bob);
    f.surface.EndDoc();
    const QString book = pdfText(bookPdf).simplified();
    QVERIFY2(inOrder(book, kBookLines, &missing), qPrintable(missing + " not in: " + book));
    // The variable holds a path prefix: "/tmp/out" gives /tmp/out-list.pdf and /tmp/out-book.pdf.
    // QFile::copy does not overwrite a file that already exists.
    if (!qEnvironmentVariableIsEmpty("VANTOREL_KEEP_PDF")) {
        QFile::copy(pdf, qEnvironmentVariable("VANTOREL_KEEP_PDF") + "-list.pdf");
        QFile::copy(bookPdf, qEnvironmentVariable("VANTOREL_KEEP_PDF") + "-book.pdf");
    }
}

void TestRealPrint::toACupsQueue()
{
    const QString queue = qEnvironmentVariable("VANTOREL_TEST_QUEUE");
    if (queue.isEmpty())
        QSKIP("no test printer queue (VANTOREL_TEST_QUEUE); tools/start-test-printer.sh makes one");
    Fixture f;
    const QDir spool("/var/spool/cups");
    // Remembers the data files of earlier jobs, so that they can be told apart from the two sent
    // here.
    const QStringList before = spool.entryList({"d*"}, QDir::Files);
    f.surface.device().setPrinterName(queue);
    // QPrinter ignores the name of a printer it does not know, so a wrong queue name stops the
    // test here.
    QCOMPARE(f.surface.device().printerName(), queue);

    todo::frmToDo* work = todo::showToDo(todo::kWork);
    work->findChild<QLineEdit*>("txtToDo(0)")->setFocus();
    QTest::keyClicks(work->findChild<QLineEdit*>("txtToDo(0)"), "Buy milk");
    work->findChild<QLineEdit*>("txtToDo(1)")->setFocus();
    QTest::keyClicks(work->findChild<QLineEdit*>("txtToDo(1)"), "Call Bob");
    // Must come before the trigger, which does not return until the dialog has been accepted.
    acceptNextDialog(&f.dialogTitles);
    work->findChild<QAction*>("mnuFilePrint")->trigger();
    delete work;

    const auto [ann, bob] = twoRecords();
    address::store().Records = {ann, bob};
    address::store().CurrentRecord = 1;
    acceptNextDialog(&f.dialogTitles);
    address::PrintAllRecords();
    QVERIFY(f.platform.boxes.isEmpty());
    QCOMPARE(f.surface.device().printerName(), queue); // the dialog kept it

    // The two jobs CUPS spooled, in the order they were sent.
    QStringList jobs;
    // The comma expression reads the directory again at each poll, for up to 20 seconds. CUPS puts
    // a zero-padded job number in the file name, so sorting by name puts the list before the
    // address book.
    QTRY_VERIFY_WITH_TIMEOUT((jobs = spool.entryList({"d*"}, QDir::Files, QDir::Name),
                              jobs.size() >= before.size() + 2),
                             20000);
    for (const QString& old : before)
        jobs.removeAll(old);
    QCOMPARE(jobs.size(), 2);
    QString missing;
    // The spooled data file is given to pdftotext as it is, so the job has to have reached CUPS as
    // PDF.
    const QString list = pdfText(spool.filePath(jobs[0])).simplified();
    QVERIFY2(inOrder(list, kListLines, &missing), qPrintable(missing + " not in: " + list));
    const QString book = pdfText(spool.filePath(jobs[1])).simplified();
    QVERIFY2(inOrder(book, kBookLines, &missing), qPrintable(missing + " not in: " + book));
}

QTEST_MAIN(TestRealPrint)
#include "tst_realprint.moc"
