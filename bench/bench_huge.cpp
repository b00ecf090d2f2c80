// Huge values and huge files through the real window, one case per process so that the peak
// memory is that case's own (the file is made by a child process beforehand).
//   bench_huge memo|field BYTES [oneword]  the book with one value of BYTES characters: open,
//                                          a typed key, next and back, close
//   bench_huge photo BYTES                 import of two cards around a one-line photo
//   bench_huge fold LINES                  import of a card whose note is folded into LINES lines
//   bench_huge prose BYTES                 import of a file of prose, refused
//   bench_huge save RECORDS                a book of RECORDS records with accented names: the
//                                          peak memory with it open, then after its save
// Run under an X display (bench/run-benchmarks.sh does). Prints milliseconds and KiB.
#include "address/AddressStore.h"
#include "address/ContactsCommands.h"
#include "address/forms/AddressForms.h"
#include "address/forms/frmAddressBook.h"
#include "bench/BenchTiming.h"
#include "platform_qt/QtPlatform.h"
#include "testing/ScriptedPlatform.h"
#include "testing/TempDataDir.h"
#include "widgets/TextBoxes.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextStream>
#include <functional>
#include <sys/wait.h>
#include <unistd.h>

using namespace address;
using bench::timeMs;

namespace {

long peakKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    status.open(QIODevice::ReadOnly);
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return -1;
}

void settle(QWidget* w)
{
    w->repaint();
    QCoreApplication::processEvents();
}

// Runs `make` in a child process, so its memory is not this process's.
void inChild(int argc, char** argv, const std::function<void()>& make)
{
    const pid_t maker = fork();
    if (maker < 0)
        qFatal("fork failed");
    if (maker == 0) {
        QCoreApplication core(argc, argv);
        testing::ScriptedPlatform bare;
        make();
        _exit(0);
    }
    int status = 0;
    if (waitpid(maker, &status, 0) != maker || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        qFatal("the file was not made");
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

// The real platform, but its boxes are kept instead of waiting for a click.
class BenchPlatform : public platform::qt::QtPlatform {
public:
    BenchPlatform()
        : platform::qt::QtPlatform(QStringLiteral("bench"))
    {
    }
    int messageBox(const QString& prompt, int, const QString&) override
    {
        last = prompt;
        return platform::ResultOk;
    }
    QString last;
};

QByteArray card(const QByteArray& name, const QByteArray& lines = {})
{
    return "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:" + name + "\r\n" + lines + "END:VCARD\r\n";
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
        qFatal("usage: bench_huge memo|field|photo|fold|prose COUNT [oneword]");
    const QByteArray mode = argv[1];
    const qsizetype count = QByteArray(argv[2]).toLongLong();
    testing::TempDataDir dir;
    QTextStream out(stdout);

    if (mode == "memo" || mode == "field") {
        const bool memo = mode == "memo";
        const int field = memo ? AddressRecord::Memo : AddressRecord::Name;
        inChild(argc, argv, [&] {
            // A one-line value of letters and spaces, as a pasted page would be; or one word.
            QString huge(count, u'x');
            const bool words = argc < 4 || QByteArray(argv[3]) != "oneword";
            for (qsizetype i = 7; words && i < huge.size(); i += 8)
                huge[i] = u' ';
            AddressRecord big, small;
            big.setField(field, huge);
            small.setField(AddressRecord::Name, QStringLiteral("Ann Archer"));
            store().Records = {big, small};
            store().CurrentRecord = 1;
            Save_Address_Book();
        });
        QApplication app(argc, argv);
        const long before = peakKiB();
        platform::qt::QtPlatform platform(QStringLiteral("bench"));
        const double open = timeMs([] {
            openAddressBook();
            settle(forms().addressBook);
        });
        frmAddressBook* book = forms().addressBook;
        QWidget* box = memo ? static_cast<QWidget*>(book->findChild<QPlainTextEdit*>(QStringLiteral("txtMemo")))
                            : static_cast<QWidget*>(book->findChild<QLineEdit*>(QStringLiteral("txtName")));
        const double type = timeMs([&] {
            box->setFocus();
            QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
            QCoreApplication::sendEvent(box, &press);
            settle(book);
        });
        const double next = timeMs([&] {
            book->mnuRecordNext_Click();
            settle(book);
            book->mnuRecordPrev_Click();
            settle(book);
        });
        const double close = timeMs([&] { book->unload(); });
        const long peak = peakKiB();
        // A value too long to edit takes no typing, and comes back as it was.
        const bool editable = count <= (memo ? widgets::kMemoBoxEditable : widgets::kLineBoxEditable);
        if (store().Records.size() != 2 || store().Record(1).field(field).size() != count + (editable ? 1 : 0))
            qFatal("the huge value did not come back as it should");
        const qint64 file = QFileInfo(dir.path(QStringLiteral("ADDRESS.DAT"))).size();
        out << "file_kib " << file / 1024 << "\nopen_ms " << open << "\ntype_ms " << type << "\nnext_prev_ms " << next
            << "\nclose_ms " << close << "\npeak_kib " << peak << "\nstart_kib " << before << "\n";
        return 0;
    }

    if (mode == "save") {
        inChild(argc, argv, [&] {
            QList<AddressRecord> records(count);
            int i = 0;
            for (AddressRecord& r : records) {
                ++i;
                r.setField(AddressRecord::Name, QStringLiteral("Zoë Ångström %1").arg(i));
                r.setField(AddressRecord::Company, QStringLiteral("Café Müller %1").arg(i % 97));
                r.setField(AddressRecord::Phone, QStringLiteral("555-%1").arg(i % 10000, 4, 10, QChar('0')));
                r.setField(AddressRecord::Address1, QStringLiteral("%1 Hauptstraße").arg(i % 300));
                r.setField(AddressRecord::Memo, QStringLiteral("Met at the fair.\r\nCall back."));
            }
            store().Records = records;
            store().CurrentRecord = 1;
            Save_Address_Book();
        });
        QApplication app(argc, argv);
        platform::qt::QtPlatform platform(QStringLiteral("bench"));
        openAddressBook();
        settle(forms().addressBook);
        const long open = peakKiB();
        const double save = timeMs([] { forms().addressBook->unload(); });
        const long saved = peakKiB();
        if (store().RecordCount() != count)
            qFatal("the book was not loaded whole");
        out << "file_kib " << QFileInfo(dir.path(QStringLiteral("ADDRESS.DAT"))).size() / 1024 << "\nopen_peak_kib "
            << open << "\nsave_peak_kib " << saved << "\nsave_ms " << save << "\n";
        return 0;
    }

    const QString path = dir.path(QStringLiteral("contacts.vcf"));
    QStringList expected;
    inChild(argc, argv, [&] {
        QByteArray bytes;
        if (mode == "photo") {
            QByteArray photo = "PHOTO:data:image/jpeg;base64,";
            photo += QByteArray(count, 'A');
            bytes = card("Ann Archer", photo + "\r\n") + card("Bob Baker");
        } else if (mode == "fold") {
            QByteArray note = "NOTE:n";
            note.reserve(count * 4 + 8);
            for (qsizetype i = 0; i < count; ++i)
                note += "\r\n n";
            bytes = card("Ann Archer", note + "\r\n");
        } else if (mode == "prose") {
            const QByteArray line = "It was the best of times, it was the worst of times, it was the age of wisdom.\n";
            bytes = line.repeated(count / line.size() + 1);
        } else {
            qFatal("no such case");
        }
        writeFile(path, bytes);
    });
    expected = mode == "photo" ? QStringList{"Imported 2 contacts.", ": 1 photo."}
               : mode == "fold" ? QStringList{"Imported 1 contact."}
                                : QStringList{"neither a vCard file nor a CSV file"};
    QApplication app(argc, argv);
    BenchPlatform platform;
    openAddressBook();
    settle(forms().addressBook);
    const long before = peakKiB();
    const double import = timeMs([&] {
        importContactsFrom(path);
        settle(forms().addressBook);
    });
    const long peak = peakKiB();
    if (!std::all_of(expected.cbegin(), expected.cend(), [&](const QString& e) { return platform.last.contains(e); }))
        qFatal("the import said: %s", qPrintable(platform.last));
    if (mode == "fold" && store().Record(store().RecordCount()).field(AddressRecord::Memo).size() != count + 1)
        qFatal("the note was not read whole");
    forms().addressBook->unload();
    out << "file_kib " << QFileInfo(path).size() / 1024 << "\nimport_ms " << import << "\npeak_kib " << peak
        << "\nstart_kib " << before << "\n";
    return 0;
}
