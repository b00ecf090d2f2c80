// The address book with one huge value through the real window: how long it takes to open,
// to take a typed character and a move to the next record, and to close, and the peak memory.
// Usage: bench_huge memo|field BYTES [oneword]   (under an X display; one case per process, so the peak
// memory is that case's own). Prints milliseconds and KiB.
#include "address/AddressStore.h"
#include "address/forms/AddressForms.h"
#include "address/forms/frmAddressBook.h"
#include "bench/BenchTiming.h"
#include "platform/qt/QtPlatform.h"
#include "testing/ScriptedPlatform.h"
#include "testing/TempDataDir.h"
#include "widgets/TextBoxes.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QLineEdit>
#include <QTextStream>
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

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
        qFatal("usage: bench_huge memo|field BYTES [oneword]");
    const bool memo = QByteArray(argv[1]) == "memo";
    const qsizetype bytes = QByteArray(argv[2]).toLongLong();
    testing::TempDataDir dir;
    // The file is made in a process of its own, so the peak memory below is the book's alone.
    const pid_t maker = fork();
    if (maker < 0)
        qFatal("fork failed");
    if (maker == 0) {
        QCoreApplication core(argc, argv);
        testing::ScriptedPlatform bare;
        store() = AddressStore{};
        // A one-line value of letters and spaces, as a pasted page would be.
        QString huge(bytes, u'x');
        const bool words = argc < 4 || QByteArray(argv[3]) != "oneword";
        for (qsizetype i = 7; words && i < huge.size(); i += 8)
            huge[i] = u' ';
        AddressRecord big;
        big.setField(memo ? AddressRecord::Memo : AddressRecord::Name, huge);
        AddressRecord small;
        small.setField(AddressRecord::Name, QStringLiteral("Ann Archer"));
        store().Records = {big, small};
        store().CurrentRecord = 1;
        Save_Address_Book();
        _exit(0);
    }
    int status = 0;
    if (waitpid(maker, &status, 0) != maker || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        qFatal("the file was not made");
    QApplication app(argc, argv);
    const long before = peakKiB();
    platform::qt::QtPlatform platform(QStringLiteral("bench"));
    const QByteArray wrap = qgetenv("WRAP");
    const double open = timeMs([&] {
        openAddressBook();
        if (!wrap.isEmpty()) {
            auto* m = forms().addressBook->findChild<QPlainTextEdit*>(QStringLiteral("txtMemo"));
            if (wrap == "anywhere") m->setWordWrapMode(QTextOption::WrapAnywhere);
            if (wrap == "none") m->setLineWrapMode(QPlainTextEdit::NoWrap);
        }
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
    const bool editable = bytes <= (memo ? widgets::kMemoBoxEditable : widgets::kLineBoxEditable);
    if (store().Records.size() != 2
        || store().Record(1).field(memo ? AddressRecord::Memo : AddressRecord::Name).size() != bytes + (editable ? 1 : 0))
        qFatal("the huge value did not come back as it should");
    QTextStream out(stdout);
    out << "file_kib " << QFileInfo(dir.path(QStringLiteral("ADDRESS.DAT"))).size() / 1024 << "\n";
    out << "open_ms " << open << "\n";
    out << "type_ms " << type << "\n";
    out << "next_prev_ms " << next << "\n";
    out << "close_ms " << close << "\n";
    out << "peak_kib " << peak << "\n";
    out << "peak_before_open_kib " << before << "\n";
    out << "peak_per_file_byte " << double(peak - before) * 1024 / double(QFileInfo(dir.path(QStringLiteral("ADDRESS.DAT"))).size()) << "\n";
    return 0;
}
