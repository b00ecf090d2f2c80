#include "Placement.h"

#include "DataDir.h"
#include "FieldFile.h"
#include "FileErrorRule.h"
#include "ui/Platform.h"

#include <limits>
#include <optional>

namespace common {

namespace {
QString placementFile(const QString& name)
{
    return name + QStringLiteral(".dat");
}
} // namespace

void Center_Form(ui::WindowGeometry& form)
{
    const QSizeF screen = ui::platform().screenSizeTwips();
    form.setTopTw((screen.height() - form.heightTw()) / 2);
    form.setLeftTw((screen.width() - form.widthTw()) / 2);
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

void restore(ui::WindowGeometry& form)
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
}

void centreIfNew(ui::WindowGeometry& form)
{
    if (!ui::platform().fileExists(placementFile(form.formName())))
        Center_Form(form);
}

void store(const ui::WindowGeometry& form)
{
    Save_Form_Pos(ui::roundTwips(form.leftTw()), ui::roundTwips(form.topTw()), form.formName());
}

} // namespace RestoredPlacement

} // namespace common
