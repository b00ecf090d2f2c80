#include "platform/PrinterSurface.h"
#include "platform/Busy.h"

#include "platform/Platform.h"

#include <stdexcept>
#include <utility>

namespace platform {

namespace {
PrinterSurface* installed = nullptr;
}

QString numberItem(qint64 n)
{
    return (n < 0 ? QStringLiteral("-") : QStringLiteral(" ")) + QString::number(qAbs(n)) + u' ';
}

PrinterSurface& printer()
{
    if (!installed)
        throw PrintError(QStringLiteral("no printer surface"));
    return *installed;
}

PrinterSurface* setPrinter(PrinterSurface* surface)
{
    return std::exchange(installed, surface);
}

bool runPrintJob(const std::function<void(PrinterSurface&)>& job)
{
    const Busy busy; // the print dialog runs an event loop of its own
    try {
        job(printer());
        return true;
    } catch (const PrintError& error) {
        if (installed)
            installed->Abandon();
        // The text users know, misspelling kept on purpose; what is known beyond it goes below,
        // so the line itself stays as it always was.
        QString prompt = QStringLiteral("A printing error has occured!");
        if (!error.detail().isEmpty())
            prompt += QStringLiteral("\n\n") + error.detail();
        platform::current().messageBox(prompt, platform::MsgOkExclamation, QStringLiteral("ERROR!"));
        return false;
    }
}

} // namespace platform
