#pragma once

#include "platform/PagedSurface.h"

#include <QList>
#include <QStringList>

namespace testing {

// A printer surface for tests: it keeps a transcript of what it was asked to do and the pages
// that came out, lays them out with fixed line and character sizes, and can fail at a chosen
// operation.
//
// Transcript: a printed item in quotes (control characters as \n and \r), "/" for a line end,
// "x=N" for setting CurrentX, "line(X,Y)", "page", "end", "setup[title]".
class RecordingPrinter : public platform::PagedSurface {
public:
    // A piece of text as it lies on the page.
    struct Run {
        double X, Y, Width;
        QString Text;
    };
    struct Page {
        QList<Run> Runs;
        int Rules = 0;
    };

    RecordingPrinter();
    ~RecordingPrinter() override;

    void PrintSetup(const QString& title) override;
    double ScaleWidth() const override { return Width; }
    double ScaleHeight() const override { return Height; }
    void SetCurrentX(double value) override;
    void Print(const QString& item) override;
    void EndLine() override;
    void NewPage() override;
    void Line(double toX, double toY) override;
    void EndDoc() override;
    void Abandon() override;

    QStringList Transcript;
    // The pages of the last document begun.
    QList<Page> Pages;
    double Width = 11520;  // 8 inches
    double Height = 15840; // 11 inches
    double LineHeight = 240;
    double CharWidth = 120;
    int FailAt = -1; // the operation (counted from 0) that fails; -1: none
    int Documents = 0;
    int Abandoned = 0;

protected:
    double LineSpacing() const override { return LineHeight; }
    double TextWidth(const QString& text) const override { return text.size() * CharWidth; }
    void DrawText(double atX, double atY, const QString& text) override;
    void DrawLine(double fromX, double fromY, double toX, double toY) override;
    void StartPage() override;
    void EndDocument() override;
    void DropDocument() override;

private:
    void Step();
    Page& CurrentPage();
    int Operations = 0;
    bool Begun = false;
    platform::PrinterSurface* Previous = nullptr;
};

} // namespace testing
