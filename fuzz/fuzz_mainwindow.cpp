// FORMMAIN.DAT as anything, applied to a window that refuses sizes below 1 as the real one does.
#include "fuzz/FuzzSupport.h"
#include "app/MainWindowLogic.h"

#include <cstdint>

namespace {

// Runs the form loader and saver against a window that is only a set of fields, so whatever the
// loader sets can be read straight back. Each run resets the shared world, puts the input in place
// as the file, loads it into a new window, checks the result and then saves from that same window.
// Outer and client sizes share one pair of fields, as if the window had no frame.
struct FakeMain : app::MainWindowOps {
    double l = 0, t = 0, wd = 3336, h = 900;
    bool clock = true, tick = true;
    QString caption, text;
    QString formName() const override { return QStringLiteral("frmMain"); }
    double leftTw() const override { return l; }
    double topTw() const override { return t; }
    double widthTw() const override { return wd; }
    double heightTw() const override { return h; }
    void setLeftTw(double v) override { l = v; }
    void setTopTw(double v) override { t = v; }
    // The assignment runs only after the comparison holds: 0.5 or a NaN returns false and leaves
    // wd as it was, 1 is stored and returns true.
    bool setClientWidthTw(double v) override { return v >= 1 && (wd = v, true); }
    bool setClientHeightTw(double v) override { return v >= 1 && (h = v, true); }
    double clientWidthTw() const override { return wd; }
    double clientHeightTw() const override { return h; }
    bool clockVisible() const override { return clock; }
    void setClockVisible(bool v) override { clock = v; }
    void setClockText(const QString& s) override { text = s; }
    void setViewCaption(const QString& s) override { caption = s; }
    bool tickEnabled() const override { return tick; }
    void setTickEnabled(bool v) override { tick = v; }
    void checkAlarm() override {}
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::World& w = fuzz::world();
    w.reset();
    w.write("FORMMAIN.DAT", data, size);
    FakeMain main;
    app::Load_Form_Info(main);
    if (main.h < 1 || main.wd < 1 || w.platform.boxes.size() > 1)
        abort();
    // Nothing is compared afterwards: saving only has to get through whatever state the load left.
    app::Save_Form_Info(main);
    return 0;
}
