/*
 * Stands in as the installed printer and forwards each call to the print module's surface, which
 * real() loads on first need and keeps until this object goes.
 */
#include "platform_qt/ModulePrinter.h"

#include "platform_qt/Modules.h"

namespace platform::qt {

ModulePrinter::ModulePrinter()
{
    previous = platform::setPrinter(this);
}

ModulePrinter::~ModulePrinter()
{
    // The real printer puts this one back as it goes.
    loaded.reset();
    platform::setPrinter(previous);
}

platform::PrinterSurface& ModulePrinter::real() const
{
    // A failed load leaves this empty, so the next call tries the module again.
    if (!loaded) {
        QString why;
        using Entry = platform::PrinterSurface*();
        Entry* entry = moduleEntry<Entry>("print", "vantorel_print_surface", &why);
        if (!entry)
            throw platform::PrintError(QStringLiteral("no print module: ") + why,
                                       QStringLiteral("Printing could not start: ") + why);
        loaded.reset(entry());
    }
    return *loaded;
}

} // namespace platform::qt
