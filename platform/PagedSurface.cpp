#include "platform/PagedSurface.h"

#include <QStringList>
#include <algorithm>

namespace common {

void PagedSurface::setCurrentX(double value)
{
    // Going back over text on this line would print on top of it.
    if (value < lineEnd)
        nextLine();
    x = value;
}

void PagedSurface::print(const QString& item)
{
    const QStringList lines = QString(item).replace(QStringLiteral("\r\n"), QStringLiteral("\n")).split(u'\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (i > 0) {
            x = 0;
            nextLine();
        }
        place(QString(lines[i]).remove(u'\r'));
    }
}

void PagedSurface::endLine()
{
    x = 0;
    nextLine();
}

void PagedSurface::NewPage()
{
    pageDue = true;
    x = y = lineEnd = 0;
}

void PagedSurface::Line(double toX, double toY)
{
    outputDue();
    drawLine(x, y, toX, toY);
    if (toY != y)
        lineEnd = 0;
    x = toX;
    y = toY;
}

void PagedSurface::EndDoc()
{
    pageDue = false; // a break that nothing followed
    x = y = lineEnd = 0;
    endDocument();
}

void PagedSurface::abandon()
{
    pageDue = false;
    x = y = lineEnd = 0;
    dropDocument();
}

void PagedSurface::nextLine()
{
    y += lineSpacing();
    lineEnd = 0;
}

void PagedSurface::roomForLine()
{
    if (y > 0 && y + lineSpacing() > ScaleHeight()) {
        pageDue = true;
        y = lineEnd = 0;
    }
}

void PagedSurface::outputDue()
{
    if (pageDue) {
        pageDue = false;
        startPage();
    }
}

void PagedSurface::draw(const QString& text)
{
    if (text.isEmpty())
        return;
    outputDue();
    drawText(x, y, text);
    x += textWidth(text);
    lineEnd = std::max(lineEnd, x);
}

qsizetype PagedSurface::fittingLength(const QString& text, double room) const
{
    qsizetype low = 0, high = text.size();
    while (low < high) {
        const qsizetype mid = (low + high + 1) / 2;
        if (textWidth(text.left(mid)) <= room)
            low = mid;
        else
            high = mid - 1;
    }
    if (low > 0 && low < text.size() && text[low - 1].isHighSurrogate())
        --low; // never split a character in two
    return low;
}

void PagedSurface::place(QString text)
{
    const double width = ScaleWidth();
    for (;;) {
        roomForLine();
        if (textWidth(text) <= width - x) {
            draw(text);
            return;
        }
        const qsizetype fit = fittingLength(text, width - x);
        // The last blank that ends a part that fits; the blank itself is where the line breaks.
        const qsizetype blank = text.lastIndexOf(u' ', fit);
        if (blank > 0 || (blank == 0 && x > 0)) {
            draw(text.left(blank));
            text.remove(0, blank + 1);
        } else {
            const qsizetype wordEnd = text.indexOf(u' ');
            const QString word = wordEnd < 0 ? text : text.left(wordEnd);
            if (x > 0 && (fit == 0 || textWidth(word) <= width)) {
                // Nothing of it fits here, or its first word fits a line of its own: it goes down.
            } else {
                // A word longer than a line: it breaks between characters.
                const qsizetype cut = std::max<qsizetype>(fit, 1);
                draw(text.left(cut));
                text.remove(0, cut);
            }
        }
        if (text.isEmpty())
            return;
        x = 0;
        nextLine();
    }
}

} // namespace common
