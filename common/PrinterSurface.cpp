/*
 * Runs print jobs on one shared surface, kept but not owned, turning a PrintError into a message
 * box and a false result.
 */
#include "PrinterSurface.h"

#include "ui/Platform.h"

#include <stdexcept>

namespace common {

namespace {
PrinterSurface* installed = nullptr;
}

QString numberItem(qint64 n)
{
    // A space stands in for the plus sign: 5 gives " 5 ", -5 gives "-5 ".
    return (n < 0 ? QStringLiteral("-") : QStringLiteral(" ")) + QString::number(qAbs(n)) + u' ';
}

PrinterSurface& printer()
{
    if (!installed)
        throw PrintError(QStringLiteral("no printer surface"));
    return *installed;
}

void setPrinter(PrinterSurface* surface)
{
    installed = surface;
}

bool runPrintJob(const std::function<void(PrinterSurface&)>& job)
{
    try {
        job(printer());
        return true;
    } catch (const PrintError&) {
        // Null when printer() itself threw, before the job could start.
        if (installed)
            installed->abandon();
        ui::platform().messageBox(QStringLiteral("A printing error has occured!"), ui::MsgOkExclamation,
                                  QStringLiteral("ERROR!"));
        return false;
    }
}

} // namespace common
