#include "platform/PagedSurface.h"

#include <QStringList>
#include <algorithm>

namespace platform {

void PagedSurface::SetCurrentX(double value)
{
    // Going back over text on this line would print on top of it.
    if (value < LineEnd)
        NextLine();
    X = value;
}

void PagedSurface::Print(const QString& item)
{
    const QStringList lines = QString(item).replace(QStringLiteral("\r\n"), QStringLiteral("\n")).split(u'\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (i > 0) {
            X = 0;
            NextLine();
        }
        Place(QString(lines[i]).remove(u'\r'));
    }
}

void PagedSurface::EndLine()
{
    X = 0;
    NextLine();
}

void PagedSurface::NewPage()
{
    PageDue = true;
    X = Y = LineEnd = 0;
}

void PagedSurface::Line(double toX, double toY)
{
    OutputDue();
    DrawLine(X, Y, toX, toY);
    if (toY != Y)
        LineEnd = 0;
    X = toX;
    Y = toY;
}

void PagedSurface::EndDoc()
{
    PageDue = false; // a break that nothing followed
    X = Y = LineEnd = 0;
    EndDocument();
}

void PagedSurface::Abandon()
{
    PageDue = false;
    X = Y = LineEnd = 0;
    DropDocument();
}

void PagedSurface::NextLine()
{
    Y += LineSpacing();
    LineEnd = 0;
}

void PagedSurface::RoomForLine()
{
    if (Y > 0 && Y + LineSpacing() > ScaleHeight()) {
        PageDue = true;
        Y = LineEnd = 0;
    }
}

void PagedSurface::OutputDue()
{
    if (PageDue) {
        PageDue = false;
        StartPage();
    }
}

void PagedSurface::Draw(const QString& text)
{
    if (text.isEmpty())
        return;
    OutputDue();
    DrawText(X, Y, text);
    X += TextWidth(text);
    LineEnd = std::max(LineEnd, X);
}

qsizetype PagedSurface::FittingLength(const QString& text, double room) const
{
    qsizetype low = 0, high = text.size();
    while (low < high) {
        const qsizetype mid = (low + high + 1) / 2;
        if (TextWidth(text.left(mid)) <= room)
            low = mid;
        else
            high = mid - 1;
    }
    if (low > 0 && low < text.size() && text[low - 1].isHighSurrogate())
        --low; // never split a character in two
    return low;
}

void PagedSurface::Place(QString text)
{
    const double width = ScaleWidth();
    for (;;) {
        RoomForLine();
        if (TextWidth(text) <= width - X) {
            Draw(text);
            return;
        }
        const qsizetype fit = FittingLength(text, width - X);
        // The last blank that ends a part that fits; the blank itself is where the line breaks.
        const qsizetype blank = text.lastIndexOf(u' ', fit);
        if (blank > 0 || (blank == 0 && X > 0)) {
            Draw(text.left(blank));
            text.remove(0, blank + 1);
        } else {
            const qsizetype wordEnd = text.indexOf(u' ');
            const QString word = wordEnd < 0 ? text : text.left(wordEnd);
            if (X > 0 && (fit == 0 || TextWidth(word) <= width)) {
                // Nothing of it fits here, or its first word fits a line of its own: it goes down.
            } else {
                // A word longer than a line: it breaks between characters.
                const qsizetype cut = std::max<qsizetype>(fit, 1);
                Draw(text.left(cut));
                text.remove(0, cut);
            }
        }
        if (text.isEmpty())
            return;
        X = 0;
        NextLine();
    }
}

} // namespace platform
