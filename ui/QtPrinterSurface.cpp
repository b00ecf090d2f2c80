/*
 * Paints a document onto a printer through a QPainter, keeping positions in twips (1440 to the
 * inch) and turning them into printer dots only to draw. The first item, line or page change opens
 * the document through begin(), later ones carry on from the shared x and y, and EndDoc() or
 * abandon() closes it. A live painter is what marks a document as open. Failures to start, to
 * change page or to finish are thrown as common::PrintError.
 */
#include "QtPrinterSurface.h"

#include "Form.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPen>
#include <QPrintDialog>
#include <QPrinter>

namespace ui {

QtPrinterSurface::QtPrinterSurface()
    : font(sansSerif(10))
{
    common::setPrinter(this);
}

QtPrinterSurface::~QtPrinterSurface()
{
    // A document still open is dropped, not printed, while the QPrinter it paints on still exists.
    if (painter)
        abandon();
    common::setPrinter(nullptr);
}

QPrinter& QtPrinterSurface::device() const
{
    if (!qprinter) {
        qprinter = std::make_unique<QPrinter>(QPrinter::HighResolution);
        qprinter->setPageMargins(QMarginsF(15, 15, 15, 15), QPageLayout::Millimeter);
    }
    return *qprinter;
}

void QtPrinterSurface::printSetup(const QString& title)
{
    QPrintDialog dialog(&device());
    if (!title.isEmpty())
        dialog.setWindowTitle(title);
    dialog.exec(); // Cancel keeps the printer chosen before
}

double QtPrinterSurface::twipsPerDot() const
{
    // At 600 dots to the inch, one dot is 1440 / 600 = 2.4 twips.
    return 1440.0 / device().resolution();
}

double QtPrinterSurface::ScaleWidth() const
{
    return device().pageLayout().paintRectPixels(device().resolution()).width() * twipsPerDot();
}

double QtPrinterSurface::ScaleHeight() const
{
    return device().pageLayout().paintRectPixels(device().resolution()).height() * twipsPerDot();
}

double QtPrinterSurface::lineHeight() const
{
    return QFontMetricsF(font, &device()).lineSpacing() * twipsPerDot();
}

void QtPrinterSurface::begin()
{
    if (painter)
        return;
    QPrinter& p = device();
    if (!p.isValid())
        throw common::PrintError(QStringLiteral("no printer"));
    painter = std::make_unique<QPainter>();
    if (!painter->begin(&p)) {
        // Dropped before the throw: begin() takes a live painter for an open document and would
        // skip the start next time.
        painter.reset();
        throw common::PrintError(QStringLiteral("the printer could not start a document"));
    }
    painter->setFont(font);
    painter->setPen(QPen(Qt::black, p.resolution() / 144.0)); // rules half a point wide
    const double dots = 1.0 / twipsPerDot();
    painter->setClipRect(QRectF(0, 0, ScaleWidth() * dots, ScaleHeight() * dots));
    x = y = 0;
}

// At the top of a page the line stays even if it is taller than the page, as a new page would give
// it no more room.
void QtPrinterSurface::newLineRoom()
{
    // A line that would run off the bottom goes on the next page.
    if (y + lineHeight() > ScaleHeight() && y > 0)
        NewPage();
}

void QtPrinterSurface::print(const QString& item)
{
    begin();
    const double dots = 1.0 / twipsPerDot();
    const QFontMetricsF metrics(font, &device());
    const QStringList lines = QString(item).replace(QStringLiteral("\r\n"), QStringLiteral("\n")).split(u'\n');
    // The first piece goes on from the current position and each later one starts at the left
    // edge, a line down. "a\n" ends in an empty piece, so it leaves the position at the start of
    // the next line.
    for (int i = 0; i < lines.size(); ++i) {
        if (i > 0) {
            x = 0;
            y += lineHeight();
        }
        newLineRoom();
        QString text = lines[i];
        text.remove(u'\r');
        if (text.isEmpty())
            continue;
        // drawText wants the baseline, while y is the top of the line.
        painter->drawText(QPointF(x * dots, y * dots + metrics.ascent()), text);
        x += metrics.horizontalAdvance(text) * twipsPerDot();
    }
}

void QtPrinterSurface::endLine()
{
    x = 0;
    y += lineHeight();
}

void QtPrinterSurface::NewPage()
{
    begin();
    if (!device().newPage())
        throw common::PrintError(QStringLiteral("the printer could not start a new page"));
    x = y = 0;
}

void QtPrinterSurface::Line(double toX, double toY)
{
    begin();
    const double dots = 1.0 / twipsPerDot();
    painter->drawLine(QPointF(x * dots, y * dots), QPointF(toX * dots, toY * dots));
    x = toX;
    y = toY;
}

void QtPrinterSurface::EndDoc()
{
    if (painter) {
        const bool ended = painter->end();
        painter.reset();
        if (!ended)
            throw common::PrintError(QStringLiteral("the printer did not take the document"));
    }
    x = y = 0;
}

void QtPrinterSurface::abandon()
{
    if (painter) {
        // Aborted before the painter ends, since ending it first would complete the document.
        device().abort();
        painter->end();
        painter.reset();
    }
    x = y = 0;
}

} // namespace ui
