#pragma once

#include "platform/PrinterSurface.h"

namespace platform {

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
    double CurrentX() const override { return X; }
    double CurrentY() const override { return Y; }
    void SetCurrentX(double value) override;
    void Print(const QString& item) override;
    void EndLine() override;
    void NewPage() override;
    void Line(double toX, double toY) override;
    void EndDoc() override;
    void Abandon() override;

protected:
    virtual double LineSpacing() const = 0;
    virtual double TextWidth(const QString& text) const = 0;
    // What reaches the device; the first output after EndDoc begins a document.
    virtual void DrawText(double atX, double atY, const QString& text) = 0;
    virtual void DrawLine(double fromX, double fromY, double toX, double toY) = 0;
    // Ends the page on the device; what is drawn next goes on a new one.
    virtual void StartPage() = 0;
    // Hands the document begun to the printer; nothing begun, nothing to do.
    virtual void EndDocument() = 0;
    virtual void DropDocument() = 0;

private:
    // One line of an item, at the print position, wrapped where it would run off.
    void Place(QString text);
    void Draw(const QString& text);
    void NextLine();
    void RoomForLine();
    void OutputDue();
    qsizetype FittingLength(const QString& text, double room) const;

    double X = 0;
    double Y = 0;
    double LineEnd = 0; // where the text on this line ends
    bool PageDue = false;
};

} // namespace platform
