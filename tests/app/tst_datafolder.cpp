// The rule for the data folder: the executable's folder when it can be written, else (and always
// in a packaged build) $XDG_DATA_HOME/vantorel, made with mode 0700; when neither can be written,
// one box at start and nothing saved anywhere for the rest of the session.
#include "address/forms/AddressForms.h"
#include "address/forms/frmAddressBook.h"
#include "app/DataFolderCheck.h"
#include "app/forms/frmMain.h"
#include "common/DataDir.h"
#include "testing/ScriptedPlatform.h"
#include "todo/forms/frmToDo.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A folder nobody may write in, root included: a read-only tmpfs as root, else a folder
// without write bits. `files` are put in before it is closed.
class ReadOnlyFolder {
public:
    explicit ReadOnlyFolder(const QString& at, const QStringList& files = {}) : path(at)
    {
        QDir().mkpath(path);
        if (geteuid() == 0) {
            mounted = ::mount("tmpfs", QFile::encodeName(path).constData(), "tmpfs", 0, "mode=0755") == 0;
            if (!mounted)
                return;
        }
        for (const QString& name : files) {
            if (name.endsWith(u'/'))
                QDir(path).mkpath(name);
            else
                QFile(path + u'/' + name).open(QIODevice::WriteOnly);
        }
        if (mounted)
            ready = ::mount("tmpfs", QFile::encodeName(path).constData(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr) == 0;
        else
            ready = ::chmod(QFile::encodeName(path).constData(), 0555) == 0;
        // What is inside the folder stays as writable as it was: only the folder is closed.
    }
    ~ReadOnlyFolder()
    {
        // The data folder may be the current one, which would keep the file system busy.
        QDir::setCurrent(QDir::tempPath());
        if (mounted)
            ::umount(QFile::encodeName(path).constData());
        else
            ::chmod(QFile::encodeName(path).constData(), 0755);
    }
    bool ready = false;
    QString path;

private:
    bool mounted = false;
};

// An environment variable set for one test and put back after it.
class Env {
public:
    Env(const char* name, const QString& value) : name(name), had(qEnvironmentVariableIsSet(name)), old(qgetenv(name))
    {
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, QFile::encodeName(value));
    }
    ~Env()
    {
        if (had)
            qputenv(name, old);
        else
            qunsetenv(name);
    }

private:
    const char* name;
    bool had;
    QByteArray old;
};

int mode(const QString& path)
{
    struct stat st;
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

// Every file under `folder`, folders left out.
QStringList filesUnder(const QString& folder)
{
    QStringList found;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        found << QDir(folder).relativeFilePath(it.next());
    return found;
}

} // namespace

class TestDataFolder : public QObject {
    Q_OBJECT
private slots:
    void cleanup()
    {
        common::setDataDirectoryForTesting(QString());
        QDir::setCurrent(QDir::tempPath());
    }
    void choice_data();
    void choice();
    void neitherWritableOneBoxInASession_data();
    void neitherWritableOneBoxInASession();
};

// XDG_DATA_HOME is given as "<root>/..." (a path under the test's folder), "unset" or "relative".
void TestDataFolder::choice_data()
{
    QTest::addColumn<bool>("programWritable");
    QTest::addColumn<bool>("packaged");
    QTest::addColumn<QString>("xdgDataHome");
    QTest::addColumn<bool>("folderThere"); // the XDG folder is there already, mode 0750
    QTest::addColumn<QString>("expected"); // "program", or the folder under the root
    QTest::addColumn<int>("expectedMode");

    QTest::newRow("program folder writable") << true << false << "<root>/xdg" << false << "program" << 0755;
    QTest::newRow("program folder read-only, XDG_DATA_HOME set, missing on the way")
        << false << false << "<root>/xdg/deeper" << false << "xdg/deeper/vantorel" << 0700;
    QTest::newRow("program folder read-only, XDG_DATA_HOME unset")
        << false << false << "unset" << false << "home/.local/share/vantorel" << 0700;
    QTest::newRow("program folder read-only, XDG_DATA_HOME relative: ignored")
        << false << false << "relative" << false << "home/.local/share/vantorel" << 0700;
    QTest::newRow("program folder read-only, XDG folder there: kept as it is")
        << false << false << "<root>/xdg" << true << "xdg/vantorel" << 0750;
    QTest::newRow("packaged, program folder writable") << true << true << "<root>/xdg" << false << "xdg/vantorel" << 0700;
    QTest::newRow("packaged, XDG_DATA_HOME unset") << true << true << "unset" << false << "home/.local/share/vantorel" << 0700;
}

void TestDataFolder::choice()
{
    QFETCH(bool, programWritable);
    QFETCH(bool, packaged);
    QFETCH(QString, xdgDataHome);
    QFETCH(bool, folderThere);
    QFETCH(QString, expected);
    QFETCH(int, expectedMode);

    QTemporaryDir root;
    const QString home = root.filePath("home");
    QDir().mkpath(home);
    QVERIFY(::chmod(QFile::encodeName(home).constData(), 0755) == 0);
    Env homeEnv("HOME", home);
    Env xdgEnv("XDG_DATA_HOME", xdgDataHome == "unset"      ? QString()
                                : xdgDataHome == "relative" ? QStringLiteral("xdg")
                                                            : QString(xdgDataHome).replace("<root>", root.path()));
    if (folderThere) {
        QVERIFY(QDir().mkpath(root.filePath("xdg/vantorel")));
        QVERIFY(::chmod(QFile::encodeName(root.filePath("xdg/vantorel")).constData(), 0750) == 0);
    }
    // A relative XDG_DATA_HOME would be taken from the current folder.
    QVERIFY(QDir::setCurrent(root.path()));

    const QString program = root.filePath("program");
    QDir().mkpath(program);
    QVERIFY(::chmod(QFile::encodeName(program).constData(), 0755) == 0);
    std::optional<ReadOnlyFolder> closed;
    if (!programWritable) {
        closed.emplace(program);
        if (!closed->ready)
            QSKIP("cannot make a read-only folder here");
    }

    const common::DataFolder chosen = common::chooseDataFolder(program, packaged);
    const QString expectedPath = expected == "program" ? program : root.filePath(expected);
    QCOMPARE(chosen.path, expectedPath);
    QVERIFY2(chosen.writable, qPrintable(chosen.reason));
    QCOMPARE(chosen.reason, QString());
    QVERIFY(QFileInfo(chosen.path).isDir());
    QCOMPARE(mode(chosen.path), expectedMode);
    // Only the folder that is used is made.
    if (expected == "program")
        QVERIFY(!QFileInfo::exists(root.filePath("xdg")) && !QFileInfo::exists(home + "/.local"));
    // Folders made on the way are the user's alone, as the base directory rules ask.
    if (xdgDataHome == "unset" || xdgDataHome == "relative")
        QCOMPARE(mode(home + "/.local"), 0700);
    QCOMPARE(filesUnder(root.path()), QStringList());
}

void TestDataFolder::neitherWritableOneBoxInASession_data()
{
    QTest::addColumn<bool>("packaged");
    QTest::addColumn<bool>("folderThere"); // the XDG folder is there but read-only, else it cannot be made
    QTest::addColumn<bool>("checkedAtStart"); // else the first save finds it
    QTest::newRow("read-only program folder and XDG folder") << false << true << true;
    QTest::newRow("read-only program folder, XDG folder cannot be made") << false << false << true;
    QTest::newRow("packaged, XDG folder cannot be made") << true << false << true;
    QTest::newRow("packaged, XDG folder read-only") << true << true << true;
    QTest::newRow("XDG folder read-only, found by the first save") << false << true << false;
    QTest::newRow("XDG folder cannot be made, found by the first save") << true << false << false;
}

void TestDataFolder::neitherWritableOneBoxInASession()
{
    QFETCH(bool, packaged);
    QFETCH(bool, folderThere);
    QFETCH(bool, checkedAtStart);
    QTemporaryDir root;
    ReadOnlyFolder program(root.filePath("program"));
    ReadOnlyFolder share(root.filePath("share"), folderThere ? QStringList{"vantorel/"} : QStringList{});
    if (!program.ready || !share.ready)
        QSKIP("cannot make a read-only folder here");
    Env xdgEnv("XDG_DATA_HOME", share.path);
    // Where the session starts: a bare name must never reach a file here.
    const QString elsewhere = root.filePath("elsewhere");
    QDir().mkpath(elsewhere);

    const common::DataFolder chosen = common::chooseDataFolder(program.path, packaged);
    QCOMPARE(chosen.path, share.path + "/vantorel");
    QVERIFY(!chosen.writable);
    QVERIFY(!chosen.reason.isEmpty());
    common::setDataFolderForTesting(chosen);
    QVERIFY(QDir::setCurrent(elsewhere));

    testing::ScriptedPlatform platform;
    if (checkedAtStart) {
        QVERIFY(!app::checkDataFolderWritable());
        QCOMPARE(platform.boxes.size(), 1);
        const QString prompt = platform.boxes[0].prompt;
        QVERIFY2(prompt.contains(chosen.path), qPrintable(prompt));
        QCOMPARE(prompt.contains(program.path), !packaged);
        QVERIFY2(prompt.contains(chosen.reason), qPrintable(prompt));
    }

    // A whole session: every window opened, typed into and closed.
    {
        app::frmMain main;
        main.load();
        main.show();
        address::openAddressBook();
        QPointer<address::frmAddressBook> book = address::forms().addressBook;
        QVERIFY(book);
        book->mnuRecordAdd_Click();
        book->findChild<QLineEdit*>("txtName")->setText("Ann Smith");
        book->mnuFileSave_Click();
        QVERIFY(book->unload());
        for (const todo::ToDoKind* kind : {&todo::kWork, &todo::kHome}) {
            todo::frmToDo* list = todo::showToDo(*kind);
            QVERIFY(list);
            list->findChildren<QLineEdit*>().value(0)->setText("Buy milk");
            list->Save_File();
            QVERIFY(list->unload());
        }
        main.close();
        QCOMPARE(platform.ends, 1);
    }
    QVERIFY2(platform.boxes.size() == 1, qPrintable(platform.boxes.value(platform.boxes.size() - 1).prompt));
    // Found by a save, the box names the file it could not save.
    if (!checkedAtStart)
        QVERIFY2(platform.boxes[0].prompt.contains("ADDRESS.DAT"), qPrintable(platform.boxes[0].prompt));
    QCOMPARE(filesUnder(elsewhere), QStringList());
    QCOMPARE(filesUnder(program.path), QStringList());
    QCOMPARE(filesUnder(share.path), QStringList());
}

QTEST_MAIN(TestDataFolder)
#include "tst_datafolder.moc"
