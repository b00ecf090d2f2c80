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
#include <sys/mount.h>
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
    void readOnlyDataFolder();
    void fullDisk();
    void contactsExportThatCannotWrite_data();
    void contactsExportThatCannotWrite();
};

void TestFaults::readOnlyDataFolder()
{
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

    // At start-up the program says so once, naming the folder.
    QVERIFY(!app::checkDataFolderWritable());
    QCOMPARE(platform.boxes.size(), 1);
    QVERIFY(platform.boxes[0].prompt.contains(folder.path));
    QVERIFY(platform.boxes[0].prompt.contains("Install Vantorel into a folder you own"));
    platform.boxes.clear();

    // Reads still work.
    address::Load_Address_Book();
    QCOMPARE(int(address::store().RecordCount()), 3);
    todo::ToDoList list;
    todo::readListFile(list, "TODO.DAT");
    QCOMPARE(list[0].Text, QString("old"));
    QVERIFY(platform.boxes.isEmpty());

    // Each save: one box naming the file and the system's reason.
    const auto expectOneBox = [&](const char* file) {
        QCOMPARE(platform.boxes.size(), 1);
        const QString prompt = platform.boxes[0].prompt;
        QVERIFY2(prompt.contains(file), qPrintable(prompt));
        QVERIFY2(prompt.contains("Read-only file system") || prompt.contains("Permission denied"), qPrintable(prompt));
        QCOMPARE(platform.boxes[0].code, 0);
        QCOMPARE(platform.boxes[0].title, QString());
        platform.boxes.clear();
    };
    address::store().Record(1).setField(address::AddressRecord::Name, "changed");
    address::Save_Address_Book();
    expectOneBox("ADDRESS.DAT");
    list[0].Text = "changed";
    todo::writeListFile(list, "TODO.DAT");
    expectOneBox("TODO.DAT");
    common::Save_Form_Pos(1, 2, "frmToDo");
    expectOneBox("frmToDo.dat");
    {
        app::frmMain main;
        main.load();
        main.close(); // the program still ends
        QCOMPARE(platform.ends, 1);
    }
    expectOneBox("FORMMAIN.DAT");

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

QTEST_MAIN(TestFaults)
#include "tst_faults.moc"
