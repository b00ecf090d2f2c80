#pragma once

#include "platform/PagedSurface.h"

#include <QList>
#include <QStringList>

namespace ui {

// A printer surface for tests: it keeps a transcript of what it was asked to do and the pages
// that came out, lays them out with fixed line and character sizes, and can fail at a chosen
// operation.
//
// Transcript: a printed item in quotes (control characters as \n and \r), "/" for a line end,
// "x=N" for setting CurrentX, "line(X,Y)", "page", "end", "setup[title]".
class RecordingPrinter : public common::PagedSurface {
public:
    // A piece of text as it lies on the page.
    struct Run {
        double x, y, width;
        QString text;
    };
    struct Page {
        QList<Run> runs;
        int rules = 0;
    };

    RecordingPrinter();
    ~RecordingPrinter() override;

    void printSetup(const QString& title) override;
    double ScaleWidth() const override { return width; }
    double ScaleHeight() const override { return height; }
    void setCurrentX(double value) override;
    void print(const QString& item) override;
    void endLine() override;
    void NewPage() override;
    void Line(double toX, double toY) override;
    void EndDoc() override;
    void abandon() override;

    QStringList transcript;
    // The pages of the last document begun.
    QList<Page> pages;
    double width = 11520;  // 8 inches
    double height = 15840; // 11 inches
    double lineHeight = 240;
    double charWidth = 120;
    int failAt = -1; // the operation (counted from 0) that fails; -1: none
    int documents = 0;
    int abandoned = 0;

protected:
    double lineSpacing() const override { return lineHeight; }
    double textWidth(const QString& text) const override { return text.size() * charWidth; }
    void drawText(double atX, double atY, const QString& text) override;
    void drawLine(double fromX, double fromY, double toX, double toY) override;
    void startPage() override;
    void endDocument() override;
    void dropDocument() override;

private:
    void step();
    Page& page();
    int operations = 0;
    bool begun = false;
    common::PrinterSurface* previous = nullptr;
};

} // namespace ui
