#pragma once

#include "platform/PagedSurface.h"

#include <QFont>
#include <memory>

class QPainter;
class QPrinter;

namespace ui {

// The real printer: one QPrinter for the whole run, so the printer chosen in the dialog stays
// chosen; a page is painted as items arrive and the document goes to the printer at EndDoc.
class QtPrinterSurface : public common::PagedSurface {
public:
    QtPrinterSurface();
    ~QtPrinterSurface() override;

    void printSetup(const QString& title) override;
    double ScaleWidth() const override;
    double ScaleHeight() const override;

    // Made on first use: looking for printers costs time the start-up should not spend.
    QPrinter& device() const;

protected:
    double lineSpacing() const override;
    double textWidth(const QString& text) const override;
    void drawText(double atX, double atY, const QString& text) override;
    void drawLine(double fromX, double fromY, double toX, double toY) override;
    void startPage() override;
    void endDocument() override;
    void dropDocument() override;

private:
    void begin();
    double twipsPerDot() const;

    mutable std::unique_ptr<QPrinter> qprinter;
    std::unique_ptr<QPainter> painter;
    QFont font;
    common::PrinterSurface* previous = nullptr;
};

} // namespace ui
