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

QRectF placeOnScreen(const QRectF& frame, double titleBar, const QSizeF& smallest, Opening opening, double grip,
                     const QList<QRectF>& areas)
{
    if (opening == Opening::Stored) {
        // Partly off the screen with its title bar in reach is where the user left it.
        const QRectF bar(frame.topLeft(), QSizeF(frame.width(), titleBar));
        if (reachablePlace(bar, grip, areas) == bar.topLeft())
            return frame;
    }
    // Within [low, high] where it fits; from the low edge where it does not, so the title bar
    // and the window's menu are what show.
    const auto along = [](double at, double length, double low, double high) {
        return length <= high - low ? std::clamp(at, low, high - length) : low;
    };
    std::optional<QRectF> best;
    bool bestFits = false;
    double bestDistance = 0;
    for (const QRectF& area : areas) {
        const bool fits = frame.width() <= area.width() && frame.height() <= area.height();
        const QSizeF size(std::min(frame.width(), std::max(smallest.width(), area.width())),
                          std::min(frame.height(), std::max(smallest.height(), area.height())));
        const QRectF to(QPointF(along(frame.x(), size.width(), area.left(), area.right()),
                                along(frame.y(), size.height(), area.top(), area.bottom())),
                        size);
        const double distance = std::hypot(to.x() - frame.x(), to.y() - frame.y());
        // A screen it fits on whole before a nearer one it would have to shrink on.
        if (!best || (fits && !bestFits) || (fits == bestFits && distance < bestDistance)) {
            best = to;
            bestFits = fits;
            bestDistance = distance;
        }
    }
    return best.value_or(frame);
}

void putOnScreen(platform::WindowGeometry& form, QPointF at, Opening opening)
{
    if (!form.canBePlaced()) {
        form.moveTw(at.x(), at.y());
        return;
    }
    const platform::Platform& screen = platform::current();
    const QRectF to = placeOnScreen(QRectF(at, QSizeF(form.widthTw(), form.heightTw())), form.titleBarHeightTw(),
                                    form.smallestSizeTw(), opening, 64 * screen.twipsPerPixelX(),
                                    screen.availableAreasTwips());
    if (to.size() != QSizeF(form.widthTw(), form.heightTw()))
        form.resizeTw(to.width(), to.height());
    form.moveTw(to.x(), to.y());
    // Judged again from the place asked for, with the frame the window really has; the frame's
    // first report may still show it around the client's old place, so it is not read.
    form.redoWhenFramed([&form, at, opening] { putOnScreen(form, at, opening); });
}

void Center_Form(platform::WindowGeometry& form)
{
    const QSizeF screen = platform::current().screenSizeTwips();
    putOnScreen(form, QPointF((screen.width() - form.widthTw()) / 2, (screen.height() - form.heightTw()) / 2),
                Opening::New);
    // The middle of the size the window turns out to have, not of the one it had unframed.
    form.redoWhenFramed([&form] { Center_Form(form); });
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
    // A file written on a larger screen would otherwise bring the window back where it cannot
    // be grabbed, or nowhere at all.
    putOnScreen(form, QPointF(usable ? *x : 0.0, top), Opening::Stored);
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
