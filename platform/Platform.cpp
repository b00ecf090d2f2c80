/*
 * Keeps the one pointer through which the program reaches its platform, and the answers a platform
 * gives when it has no file dialogs or secret store of its own. The pixel conversions go through
 * current(), so they throw std::logic_error until setCurrent() has installed a platform;
 * roundTwips() needs none.
 */
#include "platform/Platform.h"

#include <QTimer>

#include <cmath>
#include <stdexcept>
#include <utility>

namespace platform {

namespace {
Platform* installed = nullptr;
}

Platform& current()
{
    if (!installed)
        throw std::logic_error("no platform::Platform installed");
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

// A platform without a secret store; the answer still comes later, as a store's would.
void Platform::readSecret(const QString&, std::function<void(SecretAnswer, const QString&)> done)
{
    // The callback moves into the timer's lambda, so it outlives this call.
    QTimer::singleShot(0, [done = std::move(done)] { done(SecretAnswer::NoStore, QString()); });
}

void Platform::writeSecret(const QString&, const QString&, std::function<void(bool)> done)
{
    QTimer::singleShot(0, [done = std::move(done)] { done(false); });
}

Platform* setCurrent(Platform* p)
{
    return std::exchange(installed, p);
}

int twipsToPixelsX(double twips)
{
    // Halves go away from zero here, unlike in roundTwips(): at 15 twips per pixel, 37.5 twips is
    // 2.5 pixels and gives 3.
    return static_cast<int>(std::lround(twips / current().twipsPerPixelX()));
}

int twipsToPixelsY(double twips)
{
    return static_cast<int>(std::lround(twips / current().twipsPerPixelY()));
}

double pixelsToTwipsX(double pixels)
{
    return pixels * current().twipsPerPixelX();
}

double pixelsToTwipsY(double pixels)
{
    return pixels * current().twipsPerPixelY();
}

// The rounded value must fit a qint32, or the cast is undefined. 2.5 gives 2, 3.5 gives 4.
qint32 roundTwips(double twips)
{
    // The default rounding mode rounds halves to even.
    return static_cast<qint32>(std::nearbyint(twips));
}

} // namespace platform
