// The print module (vantorel-print.so): the real printer, and with it Qt's print support.
#include "platform_qt/QtPrinterSurface.h"

extern "C" Q_DECL_EXPORT platform::PrinterSurface* vantorel_print_surface()
{
    return new platform::qt::QtPrinterSurface;
}
