// A placement file as anything: the window still gets a position, with its title bar in reach.
#include "fuzz/FuzzSupport.h"
#include "common/Placement.h"

#include <cmath>
#include <cstdint>

namespace {

struct FakeWindow : platform::WindowGeometry {
    double l = -1, t = -1;
    QString formName() const override { return QStringLiteral("frmFuzz"); }
    double leftTw() const override { return l; }
    double topTw() const override { return t; }
    double widthTw() const override { return 3000; }
    double heightTw() const override { return 2000; }
    double titleBarHeightTw() const override { return 300; }
    void setLeftTw(double v) override { l = v; }
    void setTopTw(double v) override { t = v; }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::World& w = fuzz::world();
    w.reset();
    w.write("frmFuzz.dat", data, size);
    FakeWindow win;
    common::RestoredPlacement::restore(win);
    common::RestoredPlacement::centreIfNew(win);
    // A position must be one a placement file can hold again.
    const auto fits = [](double v) { return std::isfinite(v) && std::fabs(v) <= 2147483647.0; };
    if (!fits(win.l) || !fits(win.t) || w.platform.boxes.size() > 1)
        abort();
    const QRectF titleBar(win.l, win.t, 3000, 300);
    if (common::reachablePlace(titleBar, 960, w.platform.availableAreasTwips()) != titleBar.topLeft())
        abort();
    return 0;
}
