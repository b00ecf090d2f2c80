#include "platform/qt/QtPrinterSurface.h"

#include "widgets/Form.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPen>
#include <QPrintDialog>
#include <QPrinter>

namespace ui {

QtPrinterSurface::QtPrinterSurface()
    : font(sansSerif(10))
{
    previous = common::setPrinter(this);
}

QtPrinterSurface::~QtPrinterSurface()
{
    if (painter)
        dropDocument();
    common::setPrinter(previous);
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

double QtPrinterSurface::lineSpacing() const
{
    return QFontMetricsF(font, &device()).lineSpacing() * twipsPerDot();
}

double QtPrinterSurface::textWidth(const QString& text) const
{
    return QFontMetricsF(font, &device()).horizontalAdvance(text) * twipsPerDot();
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
        painter.reset();
        throw common::PrintError(QStringLiteral("the printer could not start a document"));
    }
    painter->setFont(font);
    painter->setPen(QPen(Qt::black, p.resolution() / 144.0)); // rules half a point wide
    const double dots = 1.0 / twipsPerDot();
    painter->setClipRect(QRectF(0, 0, ScaleWidth() * dots, ScaleHeight() * dots));
}

void QtPrinterSurface::drawText(double atX, double atY, const QString& text)
{
    begin();
    const double dots = 1.0 / twipsPerDot();
    painter->drawText(QPointF(atX * dots, atY * dots + QFontMetricsF(font, &device()).ascent()), text);
}

void QtPrinterSurface::drawLine(double fromX, double fromY, double toX, double toY)
{
    begin();
    const double dots = 1.0 / twipsPerDot();
    painter->drawLine(QPointF(fromX * dots, fromY * dots), QPointF(toX * dots, toY * dots));
}

void QtPrinterSurface::startPage()
{
    begin();
    if (!device().newPage())
        throw common::PrintError(QStringLiteral("the printer could not start a new page"));
}

void QtPrinterSurface::endDocument()
{
    if (painter) {
        const bool ended = painter->end();
        painter.reset();
        if (!ended)
            throw common::PrintError(QStringLiteral("the printer did not take the document"));
    }
}

void QtPrinterSurface::dropDocument()
{
    if (painter) {
        device().abort();
        painter->end();
        painter.reset();
    }
}

} // namespace ui
