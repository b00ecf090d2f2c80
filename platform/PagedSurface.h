#pragma once

#include "platform/PrinterSurface.h"

namespace common {

// A printer surface that lays its items out on pages, so that what is printed is all on paper
// and nothing prints over anything else:
// - text that would run past the right edge goes on at the left edge of the next line, broken
//   between words where there are any, else between characters;
// - an item after a step back left over text already on the line goes one line down, at the
//   x it was given;
// - a line that would run past the bottom starts a new page;
// - a page break takes effect only when something goes on the new page: a document never
//   ends on a blank page.
// Text that fits is placed exactly where the items fall end to end.
class PagedSurface : public PrinterSurface {
public:
    double CurrentX() const override { return x; }
    double CurrentY() const override { return y; }
    void setCurrentX(double value) override;
    void print(const QString& item) override;
    void endLine() override;
    void NewPage() override;
    void Line(double toX, double toY) override;
    void EndDoc() override;
    void abandon() override;

protected:
    virtual double lineSpacing() const = 0;
    virtual double textWidth(const QString& text) const = 0;
    // What reaches the device; the first output after EndDoc begins a document.
    virtual void drawText(double atX, double atY, const QString& text) = 0;
    virtual void drawLine(double fromX, double fromY, double toX, double toY) = 0;
    // Ends the page on the device; what is drawn next goes on a new one.
    virtual void startPage() = 0;
    // Hands the document begun to the printer; nothing begun, nothing to do.
    virtual void endDocument() = 0;
    virtual void dropDocument() = 0;

private:
    // One line of an item, at the print position, wrapped where it would run off.
    void place(QString text);
    void draw(const QString& text);
    void nextLine();
    void roomForLine();
    void outputDue();
    qsizetype fittingLength(const QString& text, double room) const;

    double x = 0;
    double y = 0;
    double lineEnd = 0; // where the text on this line ends
    bool pageDue = false;
};

} // namespace common
