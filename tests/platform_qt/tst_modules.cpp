// Where the program takes a module from at its first use, and what it does when one is not
// there, is no module, or stands where other users could have put it: the print says why in
// its error box, the secret store counts as none, nothing crashes. (The real modules are loaded
// by the built program in e2e/modules.sh.)
#include "platform/PrinterSurface.h"
#include "platform_qt/ModulePrinter.h"
#include "platform_qt/Modules.h"
#include "platform_qt/QtPlatform.h"
#include "testing/RecordingPrinter.h"
#include "testing/ScriptedPlatform.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QtTest>

#include <dlfcn.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

// The tests put files under names made for the run, ask the loader for them, and read either the
// entry or the reason for refusal. The last two tests go through the print job and the secret
// calls instead, with no module in place.
class TestModules : public QObject {
    Q_OBJECT
private slots:
    void whereFrom_data();
    void whereFrom();
    void entryOfNoModule_data();
    void entryOfNoModule();
    void printWithoutModule();
    void secretsWithoutModule();
};

void TestModules::entryOfNoModule_data()
{
    QTest::addColumn<QByteArray>("content"); // of the file standing as the module; null: none
    QTest::addColumn<QString>("said");
    // entryOfNoModule fills in %1 with the process id and row name, and %2 with the program's
    // folder.
    QTest::newRow("not there") << QByteArray() << QStringLiteral("vantorel-tst-%1.so is not installed (looked in ");
    QTest::newRow("not a library") << QByteArray("not a module\n") << QStringLiteral("Cannot load library %2/vantorel-tst-%1.so");
}

void TestModules::entryOfNoModule()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, said);
    // The process id keeps runs side by side apart. For process 1234 the row "not a library" gives
    // "1234-not-a-library", so the loader is asked for "tst-1234-not-a-library" and the file is
    // vantorel-tst-1234-not-a-library.so.
    const QString module = QStringLiteral("%1-%2").arg(QCoreApplication::applicationPid()).arg(QTest::currentDataTag()).replace(u' ', u'-');
    QFile file(QCoreApplication::applicationDirPath() + QStringLiteral("/vantorel-tst-%1.so").arg(module));
    if (!content.isNull()) {
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
        file.close();
    }
    QString why;
    const QByteArray name = QStringLiteral("tst-%1").arg(module).toUtf8();
    const QFunctionPointer entry = platform::qt::moduleEntry(name.constData(), "entry", &why);
    // Removed before the checks, because a failing QVERIFY returns at once and would leave the
    // file beside the program.
    file.remove();
    QVERIFY(!entry);
    QVERIFY2(why.contains(said.arg(module, QCoreApplication::applicationDirPath())), qPrintable(why));
}

namespace {

enum class Where { Beside, Installed, Both };
// The one owner, group or mode that whereFrom changes after the copies are in place; None leaves
// everything as it was made.
enum class Open { None, Folder, FolderAbove, StickyAbove, FileToOthers, FileToAnother, FolderToOwnGroup, FolderToAnotherGroup };

// The library folder an installed copy has, made for the test from the first folder that is
// not there yet, and taken away again with everything in it.
class InstalledFolder {
public:
    // Climbs until the parent of top exists. For /a/b/c/d with only /a/b there, top goes from
    // /a/b/c/d to /a/b/c and stops, so made becomes /a/b/c and the destructor takes away no more
    // than was added. If path is there already, made stays empty.
    InstalledFolder()
        : path(libraryFolder())
    {
        QString top = path;
        while (!QFileInfo::exists(QFileInfo(top).path()))
            top = QFileInfo(top).path();
        if (!QFileInfo::exists(top) && QDir().mkpath(path))
            made = top;
    }
    // An empty made means nothing here belongs to the test, so nothing is touched. Otherwise the
    // modes a test changed are set back from path upwards; the loop ends because made is path
    // itself or a folder above it.
    ~InstalledFolder()
    {
        if (made.isEmpty())
            return;
        for (QString folder = path;; folder = QFileInfo(folder).path()) {
            ::chmod(QFile::encodeName(folder).constData(), 0755);
            if (folder == made)
                break;
        }
        QDir(made).removeRecursively();
    }
    const QString path;
    QString made; // empty when it could not be made or was there before

private:
    // What is left of the loader's own search list without the program's folder; value(0) gives an
    // empty string if nothing is left.
    static QString libraryFolder()
    {
        QStringList folders = platform::qt::moduleFolders();
        folders.removeAll(QCoreApplication::applicationDirPath());
        return folders.value(0);
    }

    Q_DISABLE_COPY_MOVE(InstalledFolder)
};

} // namespace

void TestModules::whereFrom_data()
{
    QTest::addColumn<Where>("where");
    QTest::addColumn<Open>("open");
    QTest::addColumn<bool>("fromBeside"); // loaded from beside the program, else from the library folder
    // When false, whereFrom checks the refusal text and returns, so fromBeside has no effect in
    // those rows.
    QTest::addColumn<bool>("loaded");
    QTest::newRow("beside the program") << Where::Beside << Open::None << true << true;
    QTest::newRow("installed") << Where::Installed << Open::None << false << true;
    QTest::newRow("both, beside first") << Where::Both << Open::None << true << true;
    // In a sticky folder users cannot rename or remove what belongs to others, so the folder below
    // it cannot be swapped for another although anyone may write there.
    QTest::newRow("under a sticky folder others write") << Where::Installed << Open::StickyAbove << false << true;
    QTest::newRow("its folder writable by others") << Where::Installed << Open::Folder << false << false;
    QTest::newRow("a folder above writable by others") << Where::Installed << Open::FolderAbove << false << false;
    QTest::newRow("the file writable by others") << Where::Installed << Open::FileToOthers << false << false;
    QTest::newRow("the file another user's") << Where::Installed << Open::FileToAnother << false << false;
    // Debian gives each user a group of their own, under which the umask lets it write.
    QTest::newRow("its folder writable by the user's own group") << Where::Installed << Open::FolderToOwnGroup << false << true;
    QTest::newRow("its folder writable by another group") << Where::Installed << Open::FolderToAnotherGroup << false << false;
}

void TestModules::whereFrom()
{
    QFETCH(Where, where);
    QFETCH(Open, open);
    QFETCH(bool, fromBeside);
    QFETCH(bool, loaded);
    const bool givesAway = open == Open::FileToAnother || open == Open::FolderToOwnGroup || open == Open::FolderToAnotherGroup;
    if (givesAway && ::geteuid() != 0)
        QSKIP("giving a file to another user or group needs root");
    if (open == Open::FolderToOwnGroup) {
        const ::group* root = ::getgrgid(0);
        if (!root || qstrcmp(root->gr_name, "root") != 0 || (root->gr_mem[0] && qstrcmp(root->gr_mem[0], "root") != 0))
            QSKIP("the group root has members besides root here");
    }
    // Declared before any copy is made, so its destructor clears the library folder on every way
    // out, a failed check included. Where the folder exists already the row is skipped and an
    // installed copy stays untouched.
    InstalledFolder installed;
    if (installed.made.isEmpty())
        QSKIP(qPrintable(QStringLiteral("%1 is there already or cannot be made").arg(installed.path)));

    // For process 1234 the row "both, beside first" gives "tst-1234-both--beside-first". A name
    // for each row also matters because the dynamic loader hands back a library already loaded
    // from the same path instead of loading it again.
    const QString module = QStringLiteral("tst-%1-%2").arg(QCoreApplication::applicationPid()).arg(QTest::currentDataTag()).replace(u' ', u'-').replace(u',', u'-');
    const QString name = QStringLiteral("vantorel-%1.so").arg(module);
    const QString beside = QCoreApplication::applicationDirPath() + u'/' + name;
    const QString inLibrary = installed.path + u'/' + name;
    if (where != Where::Installed)
        QVERIFY(QFile::copy(QStringLiteral(MODULE_FIXTURE), beside));
    if (where != Where::Beside)
        QVERIFY(QFile::copy(QStringLiteral(MODULE_FIXTURE), inLibrary));
    const QByteArray folder = QFile::encodeName(installed.path);
    const QByteArray above = QFile::encodeName(QFileInfo(installed.path).path());
    const QByteArray file = QFile::encodeName(inLibrary);
    // Stays empty in the rows that expect the module to load.
    QString changeable; // what the refusal must name
    switch (open) {
    case Open::None:
        break;
    case Open::Folder:
        QCOMPARE(::chmod(folder.constData(), 0777), 0);
        changeable = installed.path;
        break;
    case Open::FolderAbove:
        QCOMPARE(::chmod(above.constData(), 0777), 0);
        changeable = QFileInfo(installed.path).path();
        break;
    case Open::StickyAbove:
        QCOMPARE(::chmod(above.constData(), 01777), 0);
        break;
    case Open::FileToOthers:
        QCOMPARE(::chmod(file.constData(), 0666), 0);
        changeable = inLibrary;
        break;
    case Open::FileToAnother:
        QCOMPARE(::chown(file.constData(), 65534, 65534), 0);
        changeable = inLibrary;
        break;
    case Open::FolderToOwnGroup:
        // The group is set outright, since a new folder can inherit its group from a setgid folder
        // above it.
        QCOMPARE(::chown(folder.constData(), 0, 0), 0);
        QCOMPARE(::chmod(folder.constData(), 0775), 0);
        break;
    case Open::FolderToAnotherGroup:
        // Same mode as in the own-group row, so only the folder's group can make the difference
        // between loading and refusal.
        QCOMPARE(::chown(folder.constData(), 0, 65534), 0);
        QCOMPARE(::chmod(folder.constData(), 0775), 0);
        changeable = installed.path;
        break;
    }

    QString why;
    // The fixture exports this entry as extern "C", so its plain name can be looked up; the
    // template argument gives the pointer its type.
    const auto entry = platform::qt::moduleEntry<int()>(module.toUtf8().constData(), "vantorel_tst_entry", &why);
    // Goes before the checks, which may return early. A library already loaded stays mapped after
    // its file is unlinked, so the entry can still be called below.
    QFile::remove(beside);
    if (!loaded) {
        QVERIFY2(!entry, "a module others can change was loaded");
        // The text names both the module's file and the thing others can change. They differ in
        // the folder rows: with FolderAbove the second is the parent of the library folder.
        QCOMPARE(why, QStringLiteral("%1 was not loaded: other users can change %2.").arg(inLibrary, changeable));
        return;
    }
    QVERIFY2(entry, qPrintable(why));
    QCOMPARE(entry(), 42);
    // Both copies return 42, so the number cannot tell them apart. dladdr gives the path the code
    // at that address was loaded from, which does.
    Dl_info info{};
    QVERIFY(::dladdr(reinterpret_cast<void*>(entry), &info) && info.dli_fname);
    QCOMPARE(QString::fromLocal8Bit(info.dli_fname), fromBeside ? beside : inLibrary);
}

void TestModules::printWithoutModule()
{
    testing::ScriptedPlatform platform;
    testing::RecordingPrinter outer;
    {
        // Constructing it puts it in front of outer, so the job below runs against it.
        platform::qt::ModulePrinter printer;
        QCOMPARE(&platform::printer(), &printer);
        // Throwing away a document never begun loads nothing and fails nothing.
        printer.Abandon();
        const bool printed = platform::runPrintJob([](platform::PrinterSurface& surface) {
            surface.PrintSetup(QString());
            surface.PrintLine(QStringLiteral("never"));
            surface.EndDoc();
        });
        // The missing module ends the job like any other print error: false, and one box with the
        // known line first and the reason after it.
        QVERIFY(!printed);
        QCOMPARE(platform.boxes.size(), 1);
        QVERIFY2(platform.boxes[0].prompt.startsWith(QStringLiteral("A printing error has occured!")), qPrintable(platform.boxes[0].prompt));
        QVERIFY2(platform.boxes[0].prompt.contains(QStringLiteral("Printing could not start: vantorel-print.so is not installed")),
                 qPrintable(platform.boxes[0].prompt));
    }
    QCOMPARE(&platform::printer(), &outer);
    // Nothing of the failed job was passed on to the printer underneath.
    QVERIFY(outer.Transcript.isEmpty());
}

void TestModules::secretsWithoutModule()
{
    platform::qt::QtPlatform platform(QStringLiteral("Vantorel"));
    int answers = 0;
    // Both flags start at the opposite of what is expected, so only the callbacks can make the
    // last checks pass.
    bool read = false;
    bool stored = true;
    platform.readSecret(QStringLiteral("ann@example.org"), [&](platform::Platform::SecretAnswer answer, const QString& secret) {
        ++answers;
        read = answer == platform::Platform::SecretAnswer::NoStore && secret.isEmpty();
    });
    platform.writeSecret(QStringLiteral("ann@example.org"), QStringLiteral("pass"), [&](bool done) {
        ++answers;
        stored = done;
    });
    // Answered from the event loop, never inside the call.
    QCOMPARE(answers, 0);
    // Runs the event loop until both answers are in or the wait times out.
    QTRY_COMPARE(answers, 2);
    QVERIFY(read);
    QVERIFY(!stored);
}

QTEST_MAIN(TestModules)
#include "tst_modules.moc"
