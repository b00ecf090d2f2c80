#pragma once

#include "platform/PagedSurface.h"

#include <QFont>
#include <memory>

class QPainter;
class QPrinter;

namespace platform::qt {

// The real printer: one QPrinter for the whole run, so the printer chosen in the dialog stays
// chosen; a page is painted as items arrive and the document goes to the printer at EndDoc.
class QtPrinterSurface : public platform::PagedSurface {
public:
    QtPrinterSurface();
    ~QtPrinterSurface() override;

    void PrintSetup(const QString& title) override;
    double ScaleWidth() const override;
    double ScaleHeight() const override;

    // Made on first use: looking for printers costs time the start-up should not spend.
    QPrinter& Device() const;

protected:
    double LineSpacing() const override;
    double TextWidth(const QString& text) const override;
    void DrawText(double atX, double atY, const QString& text) override;
    void DrawLine(double fromX, double fromY, double toX, double toY) override;
    void StartPage() override;
    void EndDocument() override;
    void DropDocument() override;

private:
    void Begin();
    double TwipsPerDot() const;

    mutable std::unique_ptr<QPrinter> Printer;
    std::unique_ptr<QPainter> Painter;
    QFont Font;
    platform::PrinterSurface* Previous = nullptr;
};

} // namespace platform::qt
