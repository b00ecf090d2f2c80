#include "common/Placement.h"

#include "common/DataDir.h"
#include "common/FieldFile.h"
#include "common/FileErrorRule.h"
#include "platform/Platform.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

namespace common {

namespace {
QString placementFile(const QString& name)
{
    return name + QStringLiteral(".dat");
}
} // namespace

void Center_Form(platform::WindowGeometry& form)
{
    const QSizeF screen = platform::current().screenSizeTwips();
    form.setTopTw((screen.height() - form.heightTw()) / 2);
    form.setLeftTw((screen.width() - form.widthTw()) / 2);
    form.redoWhenFramed([&form] { Center_Form(form); });
}

QPointF reachablePlace(const QRectF& titleBar, double grip, const QList<QRectF>& areas)
{
    const QPointF at = titleBar.topLeft();
    std::optional<QPointF> best;
    double bestDistance = 0;
    for (const QRectF& area : areas) {
        const double need = std::min({grip, titleBar.width(), area.width()});
        // std::clamp wants low <= high; an area lower than the title bar keeps its top edge.
        const auto clampTo = [](double v, double low, double high) { return std::max(low, std::min(v, high)); };
        const QPointF to(clampTo(at.x(), area.left() + need - titleBar.width(), area.right() - need),
                         clampTo(at.y(), area.top(), area.bottom() - titleBar.height()));
        const double distance = std::hypot(to.x() - at.x(), to.y() - at.y());
        if (!best || distance < bestDistance) {
            best = to;
            bestDistance = distance;
        }
    }
    return best.value_or(at);
}

namespace {
QPointF reachableFrom(const platform::WindowGeometry& form, QPointF at)
{
    const QRectF titleBar(at, QSizeF(form.widthTw(), form.titleBarHeightTw()));
    const double grip = 64 * platform::current().twipsPerPixelX();
    return reachablePlace(titleBar, grip, platform::current().availableAreasTwips());
}

} // namespace

void keepReachable(platform::WindowGeometry& form)
{
    const QPointF asked(form.leftTw(), form.topTw());
    const QPointF first = reachableFrom(form, asked);
    if (first != asked)
        form.moveTw(first.x(), first.y());
    // Judged again from the place asked for, with the title bar the window really has; the
    // frame's first report may still show it around the client's old place, so it is not read.
    form.redoWhenFramed([&form, asked, first] {
        const QPointF to = reachableFrom(form, asked);
        if (to != first)
            form.moveTw(to.x(), to.y());
    });
}

void Save_Form_Pos(qint32 left, qint32 top, const QString& name)
{
    const QString file = placementFile(name);
    makeDataDirectoryCurrent();
    runFileOperation(FileOp::Write, file, [&] {
        FieldWriter out(file);
        out.writeLine({Field::ofInteger(left)});
        out.writeLine({Field::ofInteger(top)});
        out.close();
    });
}

void Load_Form_Pos(QVariant& left, qint32& top, const QString& name)
{
    const QString file = placementFile(name);
    makeDataDirectoryCurrent();
    runFileOperation(FileOp::Read, file, [&] {
        FieldReader in(file);
        left = in.readUntyped();
        top = in.readInt32();
    });
}

namespace RestoredPlacement {

void restore(platform::WindowGeometry& form)
{
    QVariant left;
    qint32 top = 0;
    Load_Form_Pos(left, top, form.formName());
    // A left that is no number, or none a placement file could hold (a hand edit), puts the
    // window at the left edge.
    const std::optional<double> x = untypedAsNumber(left);
    const bool usable = x && *x >= std::numeric_limits<qint32>::min() && *x <= std::numeric_limits<qint32>::max();
    form.setLeftTw(usable ? *x : 0.0);
    form.setTopTw(top);
    // A file written on a larger screen, or with the window dragged nearly away, would
    // otherwise bring the window back where it cannot be grabbed.
    keepReachable(form);
}

void centreIfNew(platform::WindowGeometry& form)
{
    if (!platform::current().fileExists(placementFile(form.formName())))
        Center_Form(form);
}

void store(const platform::WindowGeometry& form)
{
    Save_Form_Pos(platform::roundTwips(form.leftTw()), platform::roundTwips(form.topTw()), form.formName());
}

} // namespace RestoredPlacement

} // namespace common
