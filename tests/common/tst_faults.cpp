// Saves that meet a read-only data folder or a full disk: one box in the system's wording, the
// program goes on, and the old files stay as they were.
#include "address/AddressStore.h"
#include "address/ContactsCommands.h"
#include "app/DataFolderCheck.h"
#include "app/forms/frmMain.h"
#include "common/DataDir.h"
#include "common/Placement.h"
#include "todo/ToDoList.h"
#include "testing/ScriptedPlatform.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QElapsedTimer>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// A data folder that can be made read-only or made small: a tmpfs of its own as root,
// else a folder whose write bits are taken away (read-only only).
class DataFolder {
public:
    explicit DataFolder(qint64 sizeBytes = 8 << 20)
    {
        path = dir.path() + "/data";
        QDir().mkpath(path);
        if (geteuid() == 0)
            mounted = ::mount("tmpfs", path.toLocal8Bit().constData(), "tmpfs", 0,
                              QByteArray("size=" + QByteArray::number(sizeBytes)).constData())
                      == 0;
        common::setDataDirectoryForTesting(path);
    }
    ~DataFolder()
    {
        QDir::setCurrent(QDir::tempPath());
        if (mounted)
            ::umount(path.toLocal8Bit().constData());
        else
            QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        common::setDataDirectoryForTesting(QString());
    }
    bool canBeSmall() const { return mounted; }
    bool makeReadOnly()
    {
        if (mounted)
            return ::mount("tmpfs", path.toLocal8Bit().constData(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr) == 0;
        QFile::setPermissions(path, QFile::ReadOwner | QFile::ExeOwner);
        return !QFileInfo(path).isWritable();
    }
    void write(const QString& name, const QByteArray& bytes) const
    {
        QFile f(path + "/" + name);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    QByteArray read(const QString& name) const
    {
        QFile f(path + "/" + name);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    QStringList files() const { return QDir(path).entryList(QDir::Files | QDir::Hidden); }
    // Fills the disk to the last byte, then frees `room` bytes of it again.
    void fill(qint64 room) const
    {
        QFile filler(path + "/filler");
        QVERIFY(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
        const QByteArray block(4096, 'f');
        while (filler.write(block) == block.size()) {
        }
        QVERIFY(filler.resize(qMax<qint64>(0, filler.size() - room)));
    }

    QString path;

private:
    QTemporaryDir dir;
    bool mounted = false;
};

QByteArray book(int records)
{
    QByteArray out = QByteArray::number(records) + ",1\r\n";
    for (int i = 0; i < records; ++i)
        out += "\"Person " + QByteArray::number(i) + "\"\r\n" + QByteArray("\"something\"\r\n").repeated(11);
    return out;
}

} // namespace

class TestFaults : public QObject {
    Q_OBJECT
private slots:
    void readOnlyDataFolder_data();
    void readOnlyDataFolder();
    void fullDisk();
    void fullDiskKeepsTheOldFile_data();
    void fullDiskKeepsTheOldFile();
    void contactsExportThatCannotWrite_data();
    void contactsExportThatCannotWrite();
    void notAFile_data();
    void notAFile();
};

void TestFaults::readOnlyDataFolder_data()
{
    QTest::addColumn<bool>("checkedAtStart"); // the program's start-up check has told the user
    QTest::newRow("told at start-up") << true;
    QTest::newRow("found by the first save") << false;
}

void TestFaults::readOnlyDataFolder()
{
    QFETCH(bool, checkedAtStart);
    DataFolder folder;
    testing::ScriptedPlatform platform;
    const QByteArray oldBook = book(3);
    const QByteArray oldList = QByteArray("\"old\"\r\n1\r\n") + QByteArray("\"\"\r\n0\r\n").repeated(15);
    const QByteArray oldMain = "0\r\n4035\r\n900\r\n3450\r\n#TRUE#\r\n";
    const QByteArray oldPlace = "100\r\n200\r\n";
    folder.write("ADDRESS.DAT", oldBook);
    folder.write("TODO.DAT", oldList);
    folder.write("FORMMAIN.DAT", oldMain);
    folder.write("frmToDo.dat", oldPlace);
    QVERIFY(app::checkDataFolderWritable());
    QVERIFY(platform.boxes.isEmpty());
    if (!folder.makeReadOnly())
        QSKIP("cannot make a read-only folder here");

    if (checkedAtStart) {
        // At start-up the program says so once, naming the folder.
        QVERIFY(!app::checkDataFolderWritable());
        QCOMPARE(platform.boxes.size(), 1);
        QVERIFY(platform.boxes[0].prompt.contains(folder.path));
        QVERIFY(platform.boxes[0].prompt.contains("changes made now will not be kept"));
        platform.boxes.clear();
    }

    // Reads still work.
    address::Load_Address_Book();
    QCOMPARE(int(address::store().RecordCount()), 3);
    todo::ToDoList list;
    todo::readListFile(list, "TODO.DAT");
    QCOMPARE(list[0].Text, QString("old"));
    QVERIFY(platform.boxes.isEmpty());

    // Every window's save fails; the user hears of it once: at start-up, or from the first save,
    // in a box naming the file and the system's reason.
    address::store().Record(1).setField(address::AddressRecord::Name, "changed");
    address::Save_Address_Book();
    list[0].Text = "changed";
    todo::writeListFile(list, "TODO.DAT");
    common::Save_Form_Pos(1, 2, "frmToDo");
    {
        app::frmMain main;
        main.load();
        main.close(); // the program still ends
        QCOMPARE(platform.ends, 1);
    }
    if (checkedAtStart) {
        QCOMPARE(platform.boxes.size(), 0);
    } else {
        QCOMPARE(platform.boxes.size(), 1);
        const QString prompt = platform.boxes[0].prompt;
        QVERIFY2(prompt.contains("ADDRESS.DAT"), qPrintable(prompt));
        QVERIFY2(prompt.contains("Read-only file system") || prompt.contains("Permission denied"), qPrintable(prompt));
        QCOMPARE(platform.boxes[0].code, 0);
        QCOMPARE(platform.boxes[0].title, QString());
    }

    QCOMPARE(folder.read("ADDRESS.DAT"), oldBook);
    QCOMPARE(folder.read("TODO.DAT"), oldList);
    QCOMPARE(folder.read("FORMMAIN.DAT"), oldMain);
    QCOMPARE(folder.read("frmToDo.dat"), oldPlace);
}

void TestFaults::fullDisk()
{
    DataFolder folder(1 << 20); // 1 MiB
    if (!folder.canBeSmall())
        QSKIP("a small disk needs root (a tmpfs of its own)");
    testing::ScriptedPlatform platform;
    const QByteArray old = book(500); // about 80 KB
    folder.write("ADDRESS.DAT", old);
    address::Load_Address_Book();
    // The full book is several megabytes: it cannot fit.
    address::store().Records = QList<address::AddressRecord>(address::kMaxRecords);
    for (address::AddressRecord& r : address::store().Records)
        r.setField(address::AddressRecord::Memo, "A memo long enough to fill the disk quickly.");
    address::Save_Address_Book();
    QCOMPARE(platform.boxes.size(), 1);
    QVERIFY2(platform.boxes[0].prompt.contains("No space left on device"), qPrintable(platform.boxes[0].prompt));
    QCOMPARE(folder.read("ADDRESS.DAT"), old);
    QCOMPARE(folder.files(), QStringList{"ADDRESS.DAT"}); // no half-written file left beside it
    QCOMPARE(int(address::store().RecordCount()), address::kMaxRecords); // the book is still in memory
}

// A file that does not fit what is left of the disk: small enough that the whole of it waits in
// the save's buffer (the full disk is only met when that is written out), with text that is
// not ASCII. The old file stays byte for byte, one box says why, the program goes on.
void TestFaults::fullDiskKeepsTheOldFile_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<qint64>("room");
    for (const char* file : {"ADDRESS.DAT", "TODO.DAT", "FORMMAIN.DAT", "frmToDo.dat", "contacts.vcf"})
        QTest::addRow("%s, no room", file) << QString(file) << qint64(0);
    // A page of room: part of the new file goes in before the disk is full.
    for (const char* file : {"ADDRESS.DAT", "TODO.DAT", "contacts.vcf"})
        QTest::addRow("%s, a page of room", file) << QString(file) << qint64(4096);
}

void TestFaults::fullDiskKeepsTheOldFile()
{
    QFETCH(QString, file);
    QFETCH(qint64, room);
    DataFolder folder(256 << 10);
    if (!folder.canBeSmall())
        QSKIP("a small disk needs root (a tmpfs of its own)");
    testing::ScriptedPlatform platform;
    // The main window's file holds numbers only, and must read as one.
    const QByteArray old = file == "FORMMAIN.DAT" ? QByteArray("1200\r\n4035\r\n900\r\n3450\r\n#TRUE#\r\n")
                                                  : QByteArray("\"Zo\xeb \xc5ngstr\xf6m\"\r\n\"the old file\"\r\n");
    folder.write(file, old);
    // Each new file is several pages long but inside QSaveFile's 16 KiB buffer.
    const QString text = QString::fromUtf8("Zoë Ångström, Ελένη, ") + QString(200, QChar('x'));
    address::store() = address::AddressStore{};
    address::store().Records = QList<address::AddressRecord>(20);
    for (address::AddressRecord& r : address::store().Records)
        r.setField(address::AddressRecord::Name, text);
    address::store().CurrentRecord = 1;
    folder.fill(room);

    if (file == "ADDRESS.DAT") {
        address::Save_Address_Book();
    } else if (file == "TODO.DAT") {
        todo::ToDoList list;
        for (int i = 0; i < 15; ++i)
            list[i].Text = text + text;
        todo::writeListFile(list, file);
    } else if (file == "FORMMAIN.DAT") {
        app::frmMain main;
        main.load();
        main.close(); // the program still ends
        QCOMPARE(platform.ends, 1);
    } else if (file == "frmToDo.dat") {
        common::Save_Form_Pos(1234, 5678, "frmToDo");
    } else {
        address::exportContactsTo(folder.path + "/" + file, address::contacts::Format::VCard4);
    }
    QCOMPARE(platform.boxes.size(), 1);
    QVERIFY2(platform.boxes[0].prompt.contains("No space left on device"), qPrintable(platform.boxes[0].prompt));
    QVERIFY2(platform.boxes[0].prompt.contains(file), qPrintable(platform.boxes[0].prompt));
    QCOMPARE(folder.read(file), old);
    QStringList left = folder.files(); // no half-written file beside it
    left.removeOne("filler");
    QCOMPARE(left, QStringList{file});
}

void TestFaults::contactsExportThatCannotWrite_data()
{
    QTest::addColumn<bool>("full");
    QTest::addColumn<QString>("reason");
    QTest::newRow("read-only folder") << false << "";
    QTest::newRow("full disk") << true << "No space left on device";
}

void TestFaults::contactsExportThatCannotWrite()
{
    QFETCH(bool, full);
    QFETCH(QString, reason);
    DataFolder folder(1 << 20);
    if (full && !folder.canBeSmall())
        QSKIP("a small disk needs root (a tmpfs of its own)");
    testing::ScriptedPlatform platform;
    folder.write("contacts.vcf", "the old export");
    address::store() = address::AddressStore{};
    address::store().Records = QList<address::AddressRecord>(full ? address::kMaxRecords : 3);
    for (address::AddressRecord& r : address::store().Records)
        r.setField(address::AddressRecord::Memo, "A memo long enough to fill the disk quickly.");
    address::store().CurrentRecord = 1;
    if (!full && !folder.makeReadOnly())
        QSKIP("cannot make a read-only folder here");
    const QString path = folder.path + "/contacts.vcf";
    address::exportContactsTo(path, address::contacts::Format::VCard4);
    QCOMPARE(platform.boxes.size(), 1);
    const QString prompt = platform.boxes[0].prompt;
    QVERIFY2(prompt.startsWith("Cannot write \"" + path + "\": "), qPrintable(prompt));
    QVERIFY2(prompt.endsWith(". Nothing was exported."), qPrintable(prompt));
    if (reason.isEmpty())
        QVERIFY2(prompt.contains("Read-only file system") || prompt.contains("Permission denied"), qPrintable(prompt));
    else
        QVERIFY2(prompt.contains(reason), qPrintable(prompt));
    QCOMPARE(platform.boxes[0].code, int(platform::MsgOkExclamation));
    // The old file is as it was and no half-written one is left beside it.
    QCOMPARE(folder.read("contacts.vcf"), QByteArray("the old export"));
    QCOMPARE(folder.files(), QStringList{"contacts.vcf"});
}

namespace {

// The kind of thing at a path, a link's own kind included.
QString kindAt(const QString& path)
{
    struct stat info = {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return "missing";
    QString kind = S_ISLNK(info.st_mode) ? "link to " : "";
    if (S_ISLNK(info.st_mode) && ::stat(QFile::encodeName(path).constData(), &info) != 0)
        return kind + "nothing";
    return kind + (S_ISDIR(info.st_mode) ? "folder" : S_ISFIFO(info.st_mode) ? "fifo" : S_ISSOCK(info.st_mode) ? "socket"
                   : S_ISCHR(info.st_mode) ? QString("device %1:%2").arg(major(info.st_rdev)).arg(minor(info.st_rdev))
                                           : "file");
}

} // namespace

// A data or contacts file that is no file: a folder, a pipe, a socket, a link to a device (made
// here, in the test's own folder, never the machine's). Opening it returns at once with one box
// that says what it is, and neither the open nor the save after it reads or replaces it.
void TestFaults::notAFile_data()
{
    QTest::addColumn<QString>("thing");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("said");
    const QList<std::pair<const char*, const char*>> things = {
        {"folder", "a folder"},
        {"fifo", "a named pipe (FIFO)"},
        {"socket", "a socket"},
        {"link to device 1:3", "a device"}, // what /dev/null is
        {"link to device 1:5", "a device"}, // what /dev/zero is: read, it never ends
    };
    for (const auto& [thing, said] : things)
        for (const char* file : {"ADDRESS.DAT", "TODO.DAT", "FORMMAIN.DAT", "frmToDo.dat", "import", "export"})
            QTest::addRow("%s as %s", thing, file) << QString(thing) << QString(file) << QString(said);
}

void TestFaults::notAFile()
{
    QFETCH(QString, thing);
    QFETCH(QString, file);
    QFETCH(QString, said);
    const bool device = thing.startsWith("link to device");
    if (device && geteuid() != 0)
        QSKIP("device nodes need root");
    DataFolder folder;
    testing::ScriptedPlatform platform;
    QTemporaryDir nodes;
    const QString name = (file == "import" || file == "export") ? "contacts.vcf" : file;
    const QString path = folder.path + "/" + name;
    const QByteArray target = QFile::encodeName(path);
    if (thing == "folder") {
        QVERIFY(QDir().mkpath(path));
    } else if (thing == "fifo") {
        QCOMPARE(::mkfifo(target.constData(), 0600), 0);
    } else if (thing == "socket") {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address = {};
        address.sun_family = AF_UNIX;
        QVERIFY(size_t(target.size()) < sizeof address.sun_path);
        std::copy(target.begin(), target.end(), address.sun_path);
        QCOMPARE(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ::close(fd);
    } else {
        const QString node = nodes.filePath("node");
        const int minorNumber = thing.endsWith("1:3") ? 3 : 5;
        QCOMPARE(::mknod(QFile::encodeName(node).constData(), S_IFCHR | 0600, makedev(1, minorNumber)), 0);
        QVERIFY(QFile::link(node, path));
    }
    const QString before = kindAt(path);
    QCOMPARE(before, thing);

    QElapsedTimer took;
    took.start();
    address::store() = address::AddressStore{};
    if (file == "ADDRESS.DAT") {
        address::Load_Address_Book();
        QCOMPARE(int(address::store().RecordCount()), 0); // opens as for a missing book
        address::store().Records = QList<address::AddressRecord>(1);
        address::store().CurrentRecord = 1;
        address::Save_Address_Book();
    } else if (file == "TODO.DAT") {
        todo::ToDoList list;
        todo::readListFile(list, name);
        list[0].Text = "typed";
        todo::writeListFile(list, name);
    } else if (file == "FORMMAIN.DAT") {
        app::frmMain main;
        main.load();
        main.close();
        QCOMPARE(platform.ends, 1);
    } else if (file == "frmToDo.dat") {
        QVariant left;
        qint32 top = 0;
        common::Load_Form_Pos(left, top, "frmToDo");
        common::Save_Form_Pos(1234, 5678, "frmToDo");
    } else if (file == "import") {
        address::importContactsFrom(path);
    } else {
        address::store().Records = QList<address::AddressRecord>(1);
        address::exportContactsTo(path, address::contacts::Format::VCard4);
    }
    QVERIFY2(took.elapsed() < 1000, qPrintable(QString("took %1 ms").arg(took.elapsed())));

    QCOMPARE(platform.boxes.size(), 1);
    const QString prompt = platform.boxes[0].prompt;
    QVERIFY2(prompt.contains(name) && prompt.contains(said), qPrintable(prompt));
    QCOMPARE(kindAt(path), before); // nothing replaced
    QVERIFY(!folder.files().contains(name + ".bak"));
}

QTEST_MAIN(TestFaults)
#include "tst_faults.moc"
