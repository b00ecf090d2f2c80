// Prints through the real QPrinter path: to a PDF file, and to a CUPS queue when one is named
// in VANTOREL_TEST_QUEUE (tools/start-test-printer.sh makes one); and to queues that refuse the
// job or whose cupsd is gone, which must end in a box.
#include "address/AddressPrint.h"
#include "todo/ToDoList.h"
#include "todo/forms/frmToDo.h"
#include "testing/TempDataDir.h"
#include "platform_qt/QtPrinterSurface.h"
#include "testing/ScriptedPlatform.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QRegularExpression>
#include <QLineEdit>
#include <QPrinter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cups/cups.h>
#include <unistd.h>

namespace {

// Presses OK in the print-setup dialog as soon as it shows, keeping the printer as set; `first`
// runs while the dialog is open, before OK.
void acceptNextDialog(QStringList* titles, const std::function<void()>& first = {})
{
    QTimer::singleShot(0, [titles, first] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog) {
            acceptNextDialog(titles, first);
            return;
        }
        titles->append(dialog->windowTitle());
        if (first)
            first();
        dialog->accept();
    });
}

QString run(const QString& program, const QStringList& arguments)
{
    QProcess p;
    p.start(program, arguments);
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        return QString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

QString pdfText(const QString& pdf)
{
    QProcess p;
    p.start("pdftotext", {"-layout", pdf, "-"});
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        return QString();
    // Compatibility forms undo the font's ligatures (an "fi" drawn as one glyph).
    return QString::fromUtf8(p.readAllStandardOutput()).normalized(QString::NormalizationForm_KC);
}

// Each needle found after the one before it.
bool inOrder(const QString& text, const QStringList& needles, QString* missing)
{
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

const QStringList kListLines{"TO DO LIST (WORK):", "-----------", "1 . Buy milk", "2 . Call Bob", "3 .", "15 ."};
const QStringList kBookLines{"Name: Ann Smith", "Company: Acme, Inc.", "Phone: 555-1234", "Address:", "12 High St",
                             "Memo:", "first line", "second line", "Name: Bob Jones", "Company: Widgets"};

// The two records whose lines kBookLines lists.
std::pair<address::AddressRecord, address::AddressRecord> twoRecords()
{
    address::AddressRecord ann, bob;
    ann.setField(address::AddressRecord::Name, "Ann Smith");
    ann.setField(address::AddressRecord::Company, "Acme, Inc.");
    ann.setField(address::AddressRecord::Phone, "555-1234");
    ann.setField(address::AddressRecord::Address1, "12 High St");
    ann.setField(address::AddressRecord::Memo, "first line\r\nsecond line");
    bob.setField(address::AddressRecord::Name, "Bob Jones");
    bob.setField(address::AddressRecord::Company, "Widgets");
    return {ann, bob};
}

struct Fixture {
    testing::TempDataDir dir;
    testing::ScriptedPlatform platform;
    platform::qt::QtPrinterSurface surface;
    QStringList dialogTitles;
};

int pdfPages(const QString& pdf)
{
    const QRegularExpressionMatch m = QRegularExpression("^Pages:\\s+(\\d+)$", QRegularExpression::MultilineOption)
                                          .match(run("pdfinfo", {pdf}));
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

// The file CUPS spooled for the job whose PDF carries this title: the program's own output,
// told apart from other jobs on the same queue.
QString spooledJob(const QString& title)
{
    const QDir spool("/var/spool/cups");
    const QRegularExpression titled("^Title:\\s+" + QRegularExpression::escape(title) + "$",
                                    QRegularExpression::MultilineOption);
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 20000) {
        for (const QFileInfo& job : spool.entryInfoList({"d*"}, QDir::Files, QDir::Time).mid(0, 50))
            if (titled.match(run("pdfinfo", {job.filePath()})).hasMatch())
                return job.filePath();
        QTest::qWait(200);
    }
    return QString();
}

// What a test printing on the shared queue and reading the PDF with a poppler tool lacks here,
// empty when it can run.
QString missingForQueue(const QString& tool)
{
    if (QStandardPaths::findExecutable(tool).isEmpty())
        return tool + " (poppler-utils) is not installed";
    if (qEnvironmentVariableIsEmpty("VANTOREL_TEST_QUEUE"))
        return "no test printer queue (VANTOREL_TEST_QUEUE); tools/start-test-printer.sh makes one";
    return {};
}

// Prints through the test queue, pressing OK in the dialog; the spooled PDF, or empty.
QString printOnQueue(Fixture& f, const QString& title, const std::function<void()>& job)
{
    f.surface.Device().setPrinterName(qEnvironmentVariable("VANTOREL_TEST_QUEUE"));
    f.surface.Device().setDocName(title);
    acceptNextDialog(&f.dialogTitles);
    job();
    return spooledJob(title);
}

struct Word {
    QRectF box;
    QString text;
};

// The words pdftotext finds on the pages, in points, with each page's size.
QList<QList<Word>> pdfWords(const QString& pdf, QList<QSizeF>* pageSizes)
{
    const QString html = run("pdftotext", {"-bbox", pdf, "-"});
    static const QRegularExpression tag(
        "<page width=\"([\\d.]+)\" height=\"([\\d.]+)\">|<word xMin=\"([\\d.-]+)\" yMin=\"([\\d.-]+)\" "
        "xMax=\"([\\d.-]+)\" yMax=\"([\\d.-]+)\">([^<]*)</word>");
    QList<QList<Word>> pages;
    for (const QRegularExpressionMatch& m : tag.globalMatch(html)) {
        if (!m.captured(1).isEmpty()) {
            pages.append(QList<Word>());
            pageSizes->append(QSizeF(m.captured(1).toDouble(), m.captured(2).toDouble()));
        } else if (!pages.isEmpty()) {
            const QPointF from(m.captured(3).toDouble(), m.captured(4).toDouble());
            const QPointF to(m.captured(5).toDouble(), m.captured(6).toDouble());
            pages.last().append({QRectF(from, to), m.captured(7)});
        }
    }
    return pages;
}

// 200 characters of words, or of one word when `blanks` is false.
QString longField(const QString& stem, bool blanks)
{
    QString text;
    for (int i = 0; text.size() < 200; ++i)
        text += blanks ? stem + QString::number(i) + u' ' : QString(QChar(u'a' + i % 26));
    text.truncate(200);
    if (text.endsWith(u' '))
        text[199] = u'z';
    return text;
}

QString withoutBlanks(QString text)
{
    return text.remove(QRegularExpression("\\s"));
}

const QString kPdfPpd = "/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd";

// A CUPS program, found also where root's are when the path leaves them out.
QString cupsProgram(const QString& name)
{
    const QString found = QStandardPaths::findExecutable(name);
    return found.isEmpty() ? QStandardPaths::findExecutable(name, {"/usr/sbin", "/sbin"}) : found;
}

bool succeeds(const QString& program, const QStringList& arguments)
{
    QProcess p;
    p.start(cupsProgram(program), arguments);
    return p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// A queue that takes a job and throws it away, on the CUPS at `server` (empty: the system's).
bool addQueue(const QString& server, const QString& name)
{
    const QStringList queue{"-p", name, "-E", "-v", "file:///dev/null", "-P", kPdfPpd};
    return succeeds("lpadmin", server.isEmpty() ? queue : QStringList{"-h", server} + queue);
}

// A queue of its own on the shared cupsd, refusing jobs; the other tests' queue is left alone.
struct RefusingQueue {
    QString name = "VantorelRefusing" + QString::number(QCoreApplication::applicationPid());
    bool made = addQueue(QString(), name) && succeeds("cupsreject", {"-r", "refused for the test", name});
    ~RefusingQueue() { succeeds("lpadmin", {"-x", name}); }
};

// A cupsd of the test's own, in a temporary folder and listening on a socket there, that the
// test may kill.
struct PrivateCups {
    QTemporaryDir root;
    QProcess daemon;
    QString socket = root.filePath("cups.sock");

    bool start()
    {
        QDir(root.path()).mkpath("spool");
        QDir(root.path()).mkpath("tmp");
        QDir(root.path()).mkpath("cache");
        QDir(root.path()).mkpath("state");
        const auto write = [this](const QString& name, const QString& text) {
            QFile f(root.filePath(name));
            return f.open(QIODevice::WriteOnly) && f.write(text.toUtf8()) == text.toUtf8().size();
        };
        const QString files = QString("ServerRoot %1\nRequestRoot %1/spool\nTempDir %1/tmp\nCacheDir %1/cache\n"
                                      "StateDir %1/state\nErrorLog %1/error_log\nAccessLog %1/access_log\n"
                                      "PageLog %1/page_log\n")
                                  .arg(root.path());
        const QString conf = QString("Listen %1\nBrowsing No\nWebInterface No\nDefaultAuthType None\n"
                                     "<Location />\nOrder allow,deny\nAllow all\n</Location>\n")
                                 .arg(socket);
        if (!write("cups-files.conf", files) || !write("cupsd.conf", conf))
            return false;
        daemon.setProcessChannelMode(QProcess::MergedChannels);
        daemon.start(cupsProgram("cupsd"), {"-f", "-c", root.filePath("cupsd.conf"), "-s", root.filePath("cups-files.conf")});
        if (!daemon.waitForStarted(30000))
            return false;
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < 30000 && daemon.state() == QProcess::Running) {
            if (run(cupsProgram("lpstat"), {"-h", socket, "-r"}).contains("is running"))
                return true;
            QTest::qWait(50);
        }
        return false;
    }

    // What went wrong, for a failure message.
    QString log()
    {
        QFile f(root.filePath("error_log"));
        return QString::fromUtf8(daemon.readAll() + (f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray()));
    }

    void kill()
    {
        daemon.kill();
        daemon.waitForFinished(30000);
    }

    ~PrivateCups() { kill(); }
};

// This thread's CUPS calls, Qt's among them, go to `server` for the object's lifetime.
struct CupsServer {
    explicit CupsServer(const QString& server) { cupsSetServer(server.toLocal8Bit().constData()); }
    ~CupsServer() { cupsSetServer(nullptr); }
};

} // namespace

class TestRealPrint : public QObject {
    Q_OBJECT
private slots:
    void toAPdfFile();
    void toACupsQueue();
    void noBlankPageAtTheEnd_data();
    void noBlankPageAtTheEnd();
    void longFieldsAreAllOnPaper_data();
    void longFieldsAreAllOnPaper();
    void refusedPrintSaysSo_data();
    void refusedPrintSaysSo();
};

void TestRealPrint::toAPdfFile()
{
    if (QStandardPaths::findExecutable("pdftotext").isEmpty())
        QSKIP("pdftotext (poppler-utils) is not installed");
    Fixture f;
    const QString pdf = f.dir.path("print.pdf");
    f.surface.Device().setOutputFormat(QPrinter::PdfFormat);
    f.surface.Device().setOutputFileName(pdf);
    todo::ToDoList list;
    list[0].Text = "Buy milk";
    list[1].Text = "Call Bob";
    todo::printList(f.surface, list, "TO DO LIST (WORK):");
    f.surface.EndDoc();
    QVERIFY(QFile::exists(pdf));
    QString missing;
    const QString text = pdfText(pdf).simplified();
    QVERIFY2(inOrder(text, kListLines, &missing), qPrintable(missing + " not in: " + text));

    // The address book through the same surface, with its dialog skipped: a file is the target.
    const QString bookPdf = f.dir.path("book.pdf");
    f.surface.Device().setOutputFileName(bookPdf);
    const auto [ann, bob] = twoRecords();
    address::printRecordBlock(f.surface, ann);
    f.surface.PrintLine("\n");
    f.surface.Line(f.surface.ScaleWidth(), f.surface.CurrentY());
    f.surface.PrintLine("\n");
    address::printRecordBlock(f.surface, bob);
    f.surface.EndDoc();
    const QString book = pdfText(bookPdf).simplified();
    QVERIFY2(inOrder(book, kBookLines, &missing), qPrintable(missing + " not in: " + book));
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
    f.surface.Device().setPrinterName(queue);
    QCOMPARE(f.surface.Device().printerName(), queue);
    // Each job carries a title of this run's own: other prints on the same queue, a second run
    // of this test among them, are not taken for its jobs.
    const QString run = QString::number(QCoreApplication::applicationPid());
    f.surface.Device().setDocName("Work list " + run);

    todo::frmToDo* work = todo::showToDo(todo::kWork);
    work->findChild<QLineEdit*>("txtToDo(0)")->setFocus();
    QTest::keyClicks(work->findChild<QLineEdit*>("txtToDo(0)"), "Buy milk");
    work->findChild<QLineEdit*>("txtToDo(1)")->setFocus();
    QTest::keyClicks(work->findChild<QLineEdit*>("txtToDo(1)"), "Call Bob");
    acceptNextDialog(&f.dialogTitles);
    work->findChild<QAction*>("mnuFilePrint")->trigger();
    widgets::disposeForms();

    const auto [ann, bob] = twoRecords();
    address::store().Records = {ann, bob};
    address::store().CurrentRecord = 1;
    f.surface.Device().setDocName("Address book " + run);
    acceptNextDialog(&f.dialogTitles);
    address::PrintAllRecords();
    QVERIFY(f.platform.boxes.isEmpty());
    QCOMPARE(f.surface.Device().printerName(), queue); // the dialog kept it

    // The two jobs CUPS spooled.
    const QString listJob = spooledJob("Work list " + run);
    const QString bookJob = spooledJob("Address book " + run);
    QVERIFY(!listJob.isEmpty() && !bookJob.isEmpty());
    QString missing;
    const QString list = pdfText(listJob).simplified();
    QVERIFY2(inOrder(list, kListLines, &missing), qPrintable(missing + " not in: " + list));
    const QString book = pdfText(bookJob).simplified();
    QVERIFY2(inOrder(book, kBookLines, &missing), qPrintable(missing + " not in: " + book));
}

void TestRealPrint::noBlankPageAtTheEnd_data()
{
    QTest::addColumn<bool>("everyRecordLow"); // else only the last one ends below two thirds
    QTest::addColumn<int>("pages");
    QTest::newRow("the last record ends low") << false << 1;
    QTest::newRow("every record ends low") << true << 3;
}

void TestRealPrint::noBlankPageAtTheEnd()
{
    QFETCH(bool, everyRecordLow);
    QFETCH(int, pages);
    if (const QString missing = missingForQueue("pdfinfo"); !missing.isEmpty())
        QSKIP(qPrintable(missing));
    Fixture f;
    f.surface.Device().setPrinterName(qEnvironmentVariable("VANTOREL_TEST_QUEUE")); // its paper
    // The page's height in lines, read off the surface: a line end moves one line down.
    f.surface.EndLine();
    const double line = f.surface.CurrentY();
    f.surface.Abandon();
    const int lines = int(f.surface.ScaleHeight() / line);
    // A block is 14 lines and its memo; a rule between records takes 4. Two short records end
    // at line 34, above two thirds; a block ending a line or two above the bottom is below.
    const double breakHeight = address::pageBreakHeight(f.surface.ScaleHeight());
    QVERIFY(34 * line < breakHeight && breakHeight < (lines - 2) * line);
    const auto withMemo = [](const QString& name, int memoLines) {
        address::AddressRecord r;
        r.setField(address::AddressRecord::Name, name);
        QStringList memo;
        for (int i = 1; i <= memoLines; ++i)
            memo << QString("%1 memo line %2").arg(name).arg(i);
        r.setField(address::AddressRecord::Memo, memo.join("\r\n"));
        return r;
    };
    // The last block ends a line or two above the bottom either way.
    const int lastMemo = everyRecordLow ? lines - 16 : lines - 53;
    const int otherMemo = everyRecordLow ? lastMemo : 1;
    address::store().Records = {withMemo("Ann", otherMemo), withMemo("Bob", otherMemo), withMemo("Cy", lastMemo)};
    address::store().CurrentRecord = 1;
    const QString pdf = printOnQueue(f, QString("blank-page test %1 %2").arg(QTest::currentDataTag()).arg(QCoreApplication::applicationPid()),
                                     [] { address::PrintAllRecords(); });
    QVERIFY(f.platform.boxes.isEmpty());
    QVERIFY2(!pdf.isEmpty(), "the job was not spooled");
    QCOMPARE(pdfPages(pdf), pages);
    for (int page = 1; page <= pages; ++page) {
        const QString text = run("pdftotext", {"-f", QString::number(page), "-l", QString::number(page), pdf, "-"});
        QVERIFY2(!text.simplified().isEmpty(), qPrintable(QString("page %1 is blank").arg(page)));
    }
    QVERIFY(run("pdftotext", {"-f", QString::number(pages), "-l", QString::number(pages), pdf, "-"})
                .contains(QString("Cy memo line %1").arg(lastMemo)));
}

void TestRealPrint::longFieldsAreAllOnPaper_data()
{
    QTest::addColumn<bool>("blanks");
    QTest::newRow("words") << true;
    QTest::newRow("no blanks") << false;
}

void TestRealPrint::longFieldsAreAllOnPaper()
{
    QFETCH(bool, blanks);
    if (const QString missing = missingForQueue("pdftotext"); !missing.isEmpty())
        QSKIP(qPrintable(missing));
    Fixture f;
    using R = address::AddressRecord;
    R r;
    for (int field : {R::Name, R::Company, R::Address1, R::Memo})
        r.setField(field, longField(QString("f%1w").arg(field), blanks));
    r.setField(R::Phone, "555-1234");
    address::store().Records = {r};
    address::store().CurrentRecord = 1;
    const QString pdf = printOnQueue(f, QString("long-field test %1 %2").arg(QTest::currentDataTag()).arg(QCoreApplication::applicationPid()),
                                     [] { address::PrintCurrentRecord(); });
    QVERIFY(f.platform.boxes.isEmpty());
    QVERIFY2(!pdf.isEmpty(), "the job was not spooled");

    // Every character is on the paper.
    const QString text = withoutBlanks(run("pdftotext", {pdf, "-"}).normalized(QString::NormalizationForm_KC));
    for (const QString& part : QStringList{"Name:", r.field(R::Name), "Company:", r.field(R::Company), "Address:",
                                           r.field(R::Address1), "Memo:", r.field(R::Memo)})
        QVERIFY2(text.contains(withoutBlanks(part)), qPrintable(part + " is not in: " + text));

    // Inside the printable area of the page, and no two words in one place.
    QList<QSizeF> sizes;
    const QList<QList<Word>> pages = pdfWords(pdf, &sizes);
    QCOMPARE(pages.size(), 1);
    const QRectF printable = f.surface.Device().pageLayout().paintRect(QPageLayout::Point);
    QVERIFY(QRectF(QPointF(0, 0), sizes[0]).contains(printable));
    const QList<Word>& words = pages[0];
    QVERIFY(words.size() > 8);
    constexpr double slack = 0.5; // points: rounding in the PDF
    for (const Word& w : words)
        QVERIFY2(printable.adjusted(-slack, -slack, slack, slack).contains(w.box),
                 qPrintable(QString("%1 at %2,%3-%4,%5").arg(w.text).arg(w.box.left()).arg(w.box.top()).arg(w.box.right()).arg(w.box.bottom())));
    for (qsizetype i = 0; i < words.size(); ++i)
        for (qsizetype j = i + 1; j < words.size(); ++j) {
            const QRectF common = words[i].box & words[j].box;
            QVERIFY2(common.width() <= slack || common.height() <= slack,
                     qPrintable(words[i].text + " overlaps " + words[j].text));
        }
}

void TestRealPrint::refusedPrintSaysSo_data()
{
    // Else a queue of its own on the shared cupsd, rejecting jobs.
    QTest::addColumn<bool>("ownDaemon");
    QTest::addColumn<bool>("stopInDialog"); // the own cupsd is killed while the dialog is open
    QTest::addColumn<QString>("why");       // what the box says of the cause; empty: no box
    QTest::newRow("queue rejects jobs") << false << false << "is not accepting jobs";
    QTest::newRow("cupsd stopped while the dialog is open") << true << true << "could not be reached";
    // The same daemon left running takes the job: the box above is the kill's doing.
    QTest::newRow("own cupsd left running") << true << false << QString();
}

void TestRealPrint::refusedPrintSaysSo()
{
    QFETCH(bool, ownDaemon);
    QFETCH(bool, stopInDialog);
    QFETCH(QString, why);
    if (geteuid() != 0)
        QSKIP("making CUPS queues needs root");
    if (!QFile::exists(kPdfPpd))
        QSKIP("no CUPS-PDF driver (printer-driver-cups-pdf); tools/start-test-printer.sh installs it");
    if (ownDaemon && cupsProgram("cupsd").isEmpty())
        QSKIP("no cupsd (cups-daemon); tools/start-test-printer.sh installs it");
    if (!ownDaemon && qEnvironmentVariableIsEmpty("VANTOREL_TEST_QUEUE"))
        QSKIP("no shared cupsd (VANTOREL_TEST_QUEUE); tools/start-test-printer.sh starts one");

    std::unique_ptr<PrivateCups> cups;
    std::unique_ptr<CupsServer> server;
    std::unique_ptr<RefusingQueue> refusing;
    QString queue;
    if (ownDaemon) {
        cups = std::make_unique<PrivateCups>();
        if (!cups->start())
            QFAIL(qPrintable("the test's own cupsd did not start: " + cups->log()));
        queue = "VantorelLost";
        QVERIFY(addQueue(cups->socket, queue));
        server = std::make_unique<CupsServer>(cups->socket);
    } else {
        refusing = std::make_unique<RefusingQueue>();
        QVERIFY2(refusing->made, "could not make a refusing queue on the shared cupsd");
        queue = refusing->name;
    }

    Fixture f;
    f.surface.Device().setPrinterName(queue);
    QCOMPARE(f.surface.Device().printerName(), queue);
    f.surface.Device().setDocName(QString("refused test %1 %2").arg(QTest::currentDataTag()).arg(QCoreApplication::applicationPid()));
    address::store().Records = {twoRecords().first};
    address::store().CurrentRecord = 1;
    acceptNextDialog(&f.dialogTitles, [&] {
        if (stopInDialog)
            cups->kill();
    });
    address::PrintCurrentRecord();
    QCOMPARE(f.dialogTitles.size(), 1);

    if (why.isEmpty()) {
        QVERIFY2(f.platform.boxes.isEmpty(), qPrintable(f.platform.boxes.value(0).prompt));
        QVERIFY(run(cupsProgram("lpstat"), {"-h", cups->socket, "-W", "all", "-o", queue}).contains(queue + '-'));
        return;
    }
    QCOMPARE(f.platform.boxes.size(), 1);
    const testing::ScriptedPlatform::Box& box = f.platform.boxes[0];
    QCOMPARE(box.code, 48);
    QCOMPARE(box.title, QString("ERROR!"));
    QVERIFY2(box.prompt.startsWith("A printing error has occured!\n\n"), qPrintable(box.prompt));
    QVERIFY2(box.prompt.contains("did not go to the printer \"" + queue + '"'), qPrintable(box.prompt));
    QVERIFY2(box.prompt.contains(why), qPrintable(box.prompt));
}

QTEST_MAIN(TestRealPrint)
#include "tst_realprint.moc"
#include "widgets/Form.h"
