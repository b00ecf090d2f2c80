#include "platform/Platform.h"

#include <cmath>
#include <stdexcept>
#include <utility>

namespace ui {

namespace {
Platform* installed = nullptr;
}

Platform& platform()
{
    if (!installed)
        throw std::logic_error("no ui::Platform installed");
    return *installed;
}

Platform::FileChoice Platform::chooseFileToOpen(const QString&, const QStringList&, const QString&)
{
    return {};
}

Platform::FileChoice Platform::chooseFileToSave(const QString&, const QStringList&, const QString&)
{
    return {};
}

Platform* setPlatform(Platform* p)
{
    return std::exchange(installed, p);
}

int twipsToPixelsX(double twips)
{
    return static_cast<int>(std::lround(twips / platform().twipsPerPixelX()));
}

int twipsToPixelsY(double twips)
{
    return static_cast<int>(std::lround(twips / platform().twipsPerPixelY()));
}

double pixelsToTwipsX(double pixels)
{
    return pixels * platform().twipsPerPixelX();
}

double pixelsToTwipsY(double pixels)
{
    return pixels * platform().twipsPerPixelY();
}

qint32 roundTwips(double twips)
{
    // The default rounding mode rounds halves to even.
    return static_cast<qint32>(std::nearbyint(twips));
}

} // namespace ui
