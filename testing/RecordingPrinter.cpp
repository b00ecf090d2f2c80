/*
 * Takes the printer's place while it lives and records a job on two levels. A call such as Print
 * or Line passes Step, goes into the transcript and on to PagedSurface, and the layout comes back
 * through the drawing hooks into Pages. Step runs first, so an operation chosen to fail leaves no
 * transcript entry and no layout.
 */
#include "testing/RecordingPrinter.h"

namespace testing {

RecordingPrinter::RecordingPrinter()
{
    // The surface replaced here is put back by the destructor, so nested recorders must end in
    // reverse order.
    Previous = platform::setPrinter(this);
}

RecordingPrinter::~RecordingPrinter()
{
    platform::setPrinter(Previous);
}

void RecordingPrinter::Step()
{
    // The count goes up even when this throws, so one failure is injected: with FailAt 2 the third
    // operation fails and the fourth works.
    if (Operations++ == FailAt)
        throw platform::PrintError(QStringLiteral("injected failure"));
}

void RecordingPrinter::PrintSetup(const QString& title)
{
    Step();
    Transcript << QStringLiteral("setup[%1]").arg(title);
}

void RecordingPrinter::SetCurrentX(double value)
{
    Step();
    Transcript << QStringLiteral("x=%1").arg(value);
    platform::PagedSurface::SetCurrentX(value);
}

void RecordingPrinter::Print(const QString& item)
{
    Step();
    QString shown = item;
    shown.replace(u'\r', QStringLiteral("\\r")).replace(u'\n', QStringLiteral("\\n"));
    Transcript << u'"' + shown + u'"';
    platform::PagedSurface::Print(item);
}

void RecordingPrinter::EndLine()
{
    Step();
    Transcript << QStringLiteral("/");
    platform::PagedSurface::EndLine();
}

void RecordingPrinter::NewPage()
{
    Step();
    Transcript << QStringLiteral("page");
    platform::PagedSurface::NewPage();
}

void RecordingPrinter::Line(double toX, double toY)
{
    Step();
    Transcript << QStringLiteral("line(%1,%2)").arg(toX).arg(toY);
    platform::PagedSurface::Line(toX, toY);
}

void RecordingPrinter::EndDoc()
{
    Step();
    Transcript << QStringLiteral("end");
    platform::PagedSurface::EndDoc();
}

void RecordingPrinter::Abandon()
{
    // No Step, so giving up a failed job cannot fail in its turn.
    ++Abandoned;
    platform::PagedSurface::Abandon();
}

RecordingPrinter::Page& RecordingPrinter::CurrentPage()
{
    if (!Begun) {
        Begun = true;
        // The pages of a finished document stay readable until the next one draws or starts a
        // page.
        Pages = {Page{}};
    }
    return Pages.last();
}

void RecordingPrinter::DrawText(double atX, double atY, const QString& text)
{
    CurrentPage().Runs.append({atX, atY, TextWidth(text), text});
}

void RecordingPrinter::DrawLine(double, double, double, double)
{
    ++CurrentPage().Rules;
}

void RecordingPrinter::StartPage()
{
    // A break before any drawing still makes the first page, so two pages result.
    CurrentPage();
    Pages.append(Page{});
}

void RecordingPrinter::EndDocument()
{
    ++Documents;
    Begun = false;
}

void RecordingPrinter::DropDocument()
{
    Begun = false;
}

} // namespace testing
