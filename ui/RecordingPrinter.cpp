/*
 * Stands in for a printer by logging each operation and moving a print position by fixed sizes, so
 * results don't depend on fonts or devices. Operations other than abandon() first go through
 * step(), which counts them and can throw, so a failed one leaves neither a transcript entry nor a
 * move.
 */
#include "RecordingPrinter.h"

namespace ui {

RecordingPrinter::RecordingPrinter()
{
    common::setPrinter(this);
}

RecordingPrinter::~RecordingPrinter()
{
    common::setPrinter(nullptr);
}

void RecordingPrinter::step()
{
    // The count goes up even when this throws, so just one operation fails: with failAt = 2, the
    // third.
    if (operations++ == failAt)
        throw common::PrintError(QStringLiteral("injected failure"));
}

void RecordingPrinter::printSetup(const QString& title)
{
    step();
    transcript << QStringLiteral("setup[%1]").arg(title);
}

void RecordingPrinter::setCurrentX(double value)
{
    step();
    x = value;
    transcript << QStringLiteral("x=%1").arg(value);
}

void RecordingPrinter::print(const QString& item)
{
    step();
    QString shown = item;
    shown.replace(u'\r', QStringLiteral("\\r")).replace(u'\n', QStringLiteral("\\n"));
    transcript << u'"' + shown + u'"';
    // A line feed (or CR LF) goes to the left edge of the next line.
    const QString normal = QString(item).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    const QStringList parts = normal.split(u'\n');
    // From x = 600 with the default sizes, "ab\r\ncde" moves y down 240 and leaves x at 3 * 120 =
    // 360.
    y += (parts.size() - 1) * lineHeight;
    if (parts.size() > 1)
        x = 0;
    x += parts.last().size() * charWidth;
}

void RecordingPrinter::endLine()
{
    step();
    transcript << QStringLiteral("/");
    x = 0;
    y += lineHeight;
}

void RecordingPrinter::NewPage()
{
    step();
    transcript << QStringLiteral("page");
    x = 0;
    y = 0;
}

void RecordingPrinter::Line(double toX, double toY)
{
    step();
    transcript << QStringLiteral("line(%1,%2)").arg(toX).arg(toY);
    x = toX;
    y = toY;
}

void RecordingPrinter::EndDoc()
{
    step();
    transcript << QStringLiteral("end");
    ++documents;
    x = y = 0;
}

void RecordingPrinter::abandon()
{
    // No step() here, so cleaning up after an injected failure can't fail itself.
    ++abandoned;
    x = y = 0;
}

} // namespace ui
