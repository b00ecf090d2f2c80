#pragma once

#include "common/PrinterSurface.h"

#include <QStringList>

namespace ui {

// A printer surface for tests: it keeps a transcript of what it was asked to do, moves the
// print position with fixed line and character sizes, and can fail at a chosen operation.
//
// Transcript: a printed item in quotes (control characters as \n and \r), "/" for a line end,
// "x=N" for setting CurrentX, "line(X,Y)", "page", "end", "setup[title]".
class RecordingPrinter : public common::PrinterSurface {
public:
    RecordingPrinter();
    ~RecordingPrinter() override;

    void printSetup(const QString& title) override;
    double ScaleWidth() const override { return width; }
    double ScaleHeight() const override { return height; }
    double CurrentX() const override { return x; }
    double CurrentY() const override { return y; }
    void setCurrentX(double value) override;
    void print(const QString& item) override;
    void endLine() override;
    void NewPage() override;
    void Line(double toX, double toY) override;
    void EndDoc() override;
    void abandon() override;

    QStringList transcript;
    double width = 11520;  // 8 inches
    double height = 15840; // 11 inches
    double lineHeight = 240;
    double charWidth = 120;
    int failAt = -1; // the operation (counted from 0) that fails; -1: none
    int documents = 0;
    int abandoned = 0;

private:
    void step();
    int operations = 0;
    double x = 0;
    double y = 0;
};

} // namespace ui
