/*
 * Paints text and lines onto a QPrinter, taking positions and giving sizes in twips, 1440 to the
 * inch, while the painter works in printer dots. The first drawing call or page break opens the
 * document through Begin, and a live Painter is what marks it as open. EndDocument then sends it
 * off, or DropDocument discards it. Failures to start, to break a page or to finish are thrown as
 * PrintError.
 */
#include "platform/qt/QtPrinterSurface.h"

#include "widgets/Form.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPen>
#include <QPrintDialog>
#include <QPrinter>

namespace platform::qt {

QtPrinterSurface::QtPrinterSurface()
    : Font(widgets::sansSerif(10))
{
    Previous = platform::setPrinter(this);
}

QtPrinterSurface::~QtPrinterSurface()
{
    // A document still open here is discarded, not printed half done.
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
    // At 600 dots per inch a dot is 2.4 twips, so 1440 twips come to 600 dots.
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
    // Measured against the printer, so the metrics are in its dots and match what DrawText paints.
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
        // Left set, it would pass for an open document and the next Begin would return early.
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
    // Qt places text by its baseline; adding the ascent makes atY the top of the line.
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
    if (Painter) {
        const bool ended = Painter->end();
        // Cleared before the throw, so the next drawing call starts a new document even after a
        // failure.
        Painter.reset();
        if (!ended)
            throw platform::PrintError(QStringLiteral("the printer did not take the document"));
    }
}

void QtPrinterSurface::DropDocument()
{
    if (Painter) {
        // Abort has to come first, since ending the painter would otherwise complete the print
        // job.
        Device().abort();
        Painter->end();
        Painter.reset();
    }
}

} // namespace platform::qt
