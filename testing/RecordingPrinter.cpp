#include "testing/RecordingPrinter.h"

namespace ui {

RecordingPrinter::RecordingPrinter()
{
    previous = common::setPrinter(this);
}

RecordingPrinter::~RecordingPrinter()
{
    common::setPrinter(previous);
}

void RecordingPrinter::step()
{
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
    transcript << QStringLiteral("x=%1").arg(value);
    PagedSurface::setCurrentX(value);
}

void RecordingPrinter::print(const QString& item)
{
    step();
    QString shown = item;
    shown.replace(u'\r', QStringLiteral("\\r")).replace(u'\n', QStringLiteral("\\n"));
    transcript << u'"' + shown + u'"';
    PagedSurface::print(item);
}

void RecordingPrinter::endLine()
{
    step();
    transcript << QStringLiteral("/");
    PagedSurface::endLine();
}

void RecordingPrinter::NewPage()
{
    step();
    transcript << QStringLiteral("page");
    PagedSurface::NewPage();
}

void RecordingPrinter::Line(double toX, double toY)
{
    step();
    transcript << QStringLiteral("line(%1,%2)").arg(toX).arg(toY);
    PagedSurface::Line(toX, toY);
}

void RecordingPrinter::EndDoc()
{
    step();
    transcript << QStringLiteral("end");
    PagedSurface::EndDoc();
}

void RecordingPrinter::abandon()
{
    ++abandoned;
    PagedSurface::abandon();
}

RecordingPrinter::Page& RecordingPrinter::page()
{
    if (!begun) {
        begun = true;
        pages = {Page{}};
    }
    return pages.last();
}

void RecordingPrinter::drawText(double atX, double atY, const QString& text)
{
    page().runs.append({atX, atY, textWidth(text), text});
}

void RecordingPrinter::drawLine(double, double, double, double)
{
    ++page().rules;
}

void RecordingPrinter::startPage()
{
    page();
    pages.append(Page{});
}

void RecordingPrinter::endDocument()
{
    ++documents;
    begun = false;
}

void RecordingPrinter::dropDocument()
{
    begun = false;
}

} // namespace ui
