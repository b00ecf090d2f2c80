#include "platform_qt/QtPrinterSurface.h"

#include "widgets/Form.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPen>
#include <QPrintDialog>
#include <QPrinter>

#include <cups/cups.h> // types and names only: libcups is not linked, see LoadedCups
#include <dlfcn.h>

namespace platform::qt {

namespace {

// libcups as Qt's print plugin has loaded it. The program does not link it, so start-up does
// not load it and the twenty libraries it needs; a print through CUPS has it loaded by its end.
class LoadedCups {
public:
    LoadedCups()
        : handle(dlopen("libcups.so.2", RTLD_NOW | RTLD_NOLOAD))
    {
        if (!handle)
            return;
        lastError = symbol<decltype(&cupsLastError)>("cupsLastError");
        lastErrorString = symbol<decltype(&cupsLastErrorString)>("cupsLastErrorString");
        server = symbol<decltype(&cupsServer)>("cupsServer");
        port = symbol<decltype(&ippPort)>("ippPort");
        encryption = symbol<decltype(&cupsEncryption)>("cupsEncryption");
        connect = symbol<decltype(&httpConnect2)>("httpConnect2");
        close = symbol<decltype(&httpClose)>("httpClose");
    }
    ~LoadedCups()
    {
        if (handle)
            dlclose(handle);
    }
    LoadedCups(const LoadedCups&) = delete;
    LoadedCups& operator=(const LoadedCups&) = delete;

    bool usable() const { return lastError && lastErrorString && server && port && encryption && connect && close; }

    // Whether a print system is listening where this thread's CUPS calls go.
    bool answers() const
    {
        http_t* http = connect(server(), port(), nullptr, AF_UNSPEC, encryption(), 1, 5000, nullptr);
        if (!http)
            return false;
        close(http);
        return true;
    }

    decltype(&cupsLastError) lastError = nullptr;
    decltype(&cupsLastErrorString) lastErrorString = nullptr;

private:
    template <class F>
    F symbol(const char* name) const
    {
        return reinterpret_cast<F>(dlsym(handle, name));
    }

    void* handle;
    decltype(&cupsServer) server = nullptr;
    decltype(&ippPort) port = nullptr;
    decltype(&cupsEncryption) encryption = nullptr;
    decltype(&httpConnect2) connect = nullptr;
    decltype(&httpClose) close = nullptr;
};

// Qt's CUPS engine hands the spooled document over with cupsPrintFile as the painter ends, on
// this thread, and drops its answer; libcups keeps that answer per thread until the next call.
// Read right after the end, it tells whether CUPS took the job. Empty when it did.
QString cupsRefusal(const QPrinter& printer)
{
    const LoadedCups cups;
    if (!cups.usable())
        return QString(); // no CUPS in this process: the job did not go through it
    const ipp_status_t status = cups.lastError();
    const QString said = QString::fromUtf8(cups.lastErrorString());
    if (status <= IPP_STATUS_OK_EVENTS_COMPLETE)
        return QString();
    // Without a server CUPS has only a stale errno to say, which would mislead.
    const QString why = cups.answers() ? said : QStringLiteral("the print system (CUPS) could not be reached.");
    return QStringLiteral("The print did not go to the printer \"%1\": %2").arg(printer.printerName(), why);
}

} // namespace

QtPrinterSurface::QtPrinterSurface()
    : Font(widgets::sansSerif(10))
{
    Previous = platform::setPrinter(this);
}

QtPrinterSurface::~QtPrinterSurface()
{
    if (Painter)
        DropDocument();
    platform::setPrinter(Previous);
}

QPrinter& QtPrinterSurface::Device() const
{
    if (!Printer) {
        Printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
        Printer->setPageMargins(QMarginsF(15, 15, 15, 15), QPageLayout::Millimeter);
    }
    return *Printer;
}

void QtPrinterSurface::PrintSetup(const QString& title)
{
    QPrintDialog dialog(&Device());
    if (!title.isEmpty())
        dialog.setWindowTitle(title);
    dialog.exec(); // Cancel keeps the printer chosen before
}

double QtPrinterSurface::TwipsPerDot() const
{
    return 1440.0 / Device().resolution();
}

double QtPrinterSurface::ScaleWidth() const
{
    return Device().pageLayout().paintRectPixels(Device().resolution()).width() * TwipsPerDot();
}

double QtPrinterSurface::ScaleHeight() const
{
    return Device().pageLayout().paintRectPixels(Device().resolution()).height() * TwipsPerDot();
}

double QtPrinterSurface::LineSpacing() const
{
    return QFontMetricsF(Font, &Device()).lineSpacing() * TwipsPerDot();
}

double QtPrinterSurface::TextWidth(const QString& text) const
{
    return QFontMetricsF(Font, &Device()).horizontalAdvance(text) * TwipsPerDot();
}

void QtPrinterSurface::Begin()
{
    if (Painter)
        return;
    QPrinter& p = Device();
    if (!p.isValid())
        throw platform::PrintError(QStringLiteral("no printer"));
    Painter = std::make_unique<QPainter>();
    if (!Painter->begin(&p)) {
        Painter.reset();
        throw platform::PrintError(QStringLiteral("the printer could not start a document"));
    }
    Painter->setFont(Font);
    Painter->setPen(QPen(Qt::black, p.resolution() / 144.0)); // rules half a point wide
    const double dots = 1.0 / TwipsPerDot();
    Painter->setClipRect(QRectF(0, 0, ScaleWidth() * dots, ScaleHeight() * dots));
}

void QtPrinterSurface::DrawText(double atX, double atY, const QString& text)
{
    Begin();
    const double dots = 1.0 / TwipsPerDot();
    Painter->drawText(QPointF(atX * dots, atY * dots + QFontMetricsF(Font, &Device()).ascent()), text);
}

void QtPrinterSurface::DrawLine(double fromX, double fromY, double toX, double toY)
{
    Begin();
    const double dots = 1.0 / TwipsPerDot();
    Painter->drawLine(QPointF(fromX * dots, fromY * dots), QPointF(toX * dots, toY * dots));
}

void QtPrinterSurface::StartPage()
{
    Begin();
    if (!Device().newPage())
        throw platform::PrintError(QStringLiteral("the printer could not start a new page"));
}

void QtPrinterSurface::EndDocument()
{
    if (!Painter)
        return;
    QPrinter& p = Device();
    // Only a printer, not a file, goes through CUPS; nothing may call CUPS between the end and
    // the reading of its answer.
    const bool toCups = p.outputFormat() == QPrinter::NativeFormat && p.outputFileName().isEmpty();
    const bool ended = Painter->end();
    const QString refusal = toCups ? cupsRefusal(p) : QString();
    Painter.reset();
    if (!ended || p.printerState() == QPrinter::Error || p.printerState() == QPrinter::Aborted)
        throw platform::PrintError(QStringLiteral("the printer did not take the document"));
    if (!refusal.isEmpty())
        throw platform::PrintError(QStringLiteral("CUPS did not take the job"), refusal);
}

void QtPrinterSurface::DropDocument()
{
    if (Painter) {
        Device().abort();
        Painter->end();
        Painter.reset();
    }
}

} // namespace platform::qt
