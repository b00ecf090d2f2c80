#pragma once

#include "platform/PrinterSurface.h"

#include <memory>

namespace platform::qt {

// The printer the program installs: the real one (QtPrinterSurface) is in the print module,
// which this loads at the first print, so start-up does not load Qt's print support. A module
// that cannot be loaded fails that print with the reason.
class ModulePrinter : public platform::PrinterSurface {
public:
    ModulePrinter();
    ~ModulePrinter() override;

    void PrintSetup(const QString& title) override { real().PrintSetup(title); }
    double ScaleWidth() const override { return real().ScaleWidth(); }
    double ScaleHeight() const override { return real().ScaleHeight(); }
    double CurrentX() const override { return real().CurrentX(); }
    double CurrentY() const override { return real().CurrentY(); }
    void SetCurrentX(double x) override { real().SetCurrentX(x); }
    void Print(const QString& item) override { real().Print(item); }
    void EndLine() override { real().EndLine(); }
    void NewPage() override { real().NewPage(); }
    void Line(double x, double y) override { real().Line(x, y); }
    void EndDoc() override { real().EndDoc(); }
    // Nothing loaded, nothing begun.
    void Abandon() override
    {
        if (loaded)
            loaded->Abandon();
    }

private:
    platform::PrinterSurface& real() const;

    mutable std::unique_ptr<platform::PrinterSurface> loaded;
    platform::PrinterSurface* previous = nullptr;
};

} // namespace platform::qt
