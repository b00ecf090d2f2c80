#pragma once

#include "common/PrinterSurface.h"

#include <QFont>
#include <memory>

class QPainter;
class QPrinter;

namespace ui {

// The real printer: one QPrinter for the whole run, so the printer chosen in the dialog stays
// chosen; a page is painted as items arrive and the document goes to the printer at EndDoc.
class QtPrinterSurface : public common::PrinterSurface {
public:
    QtPrinterSurface();
    ~QtPrinterSurface() override;

    void printSetup(const QString& title) override;
    double ScaleWidth() const override;
    double ScaleHeight() const override;
    double CurrentX() const override { return x; }
    double CurrentY() const override { return y; }
    void setCurrentX(double value) override { x = value; }
    void print(const QString& item) override;
    void endLine() override;
    void NewPage() override;
    void Line(double toX, double toY) override;
    void EndDoc() override;
    void abandon() override;

    // Made on first use: looking for printers costs time the start-up should not spend.
    QPrinter& device() const;

private:
    void begin();
    double lineHeight() const;
    double twipsPerDot() const;
    void newLineRoom();

    mutable std::unique_ptr<QPrinter> qprinter;
    std::unique_ptr<QPainter> painter;
    QFont font;
    double x = 0;
    double y = 0;
};

} // namespace ui
