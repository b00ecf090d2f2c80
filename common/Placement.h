#pragma once

#include "platform/WindowGeometry.h"

#include <QList>
#include <QRectF>
#include <QString>
#include <QVariant>

namespace common {

// Puts a window in the middle of the screen, Top first, using its outer size.
void Center_Form(platform::WindowGeometry& form);

// Where a window goes so its title bar can be grabbed: the title bar must lie within one of the
// areas over its whole height and over at least `grip` of its width (all of it, for a narrower
// window). One that does keeps its place; otherwise the nearest place that does, in twips.
QPointF reachablePlace(const QRectF& titleBar, double grip, const QList<QRectF>& areas);
// Moves the window the least that makes its title bar reachable on the screens there are, and
// once more when the window manager has framed it and the title bar's height is known.
void keepReachable(platform::WindowGeometry& form);

// The placement file "<name>.dat": left on the first line, top on the second.
void Save_Form_Pos(qint32 left, qint32 top, const QString& name);
// Fills left (untyped) and top from the placement file; a value not read keeps what it held.
void Load_Form_Pos(QVariant& left, qint32& top, const QString& name);

// A window that remembers where it was: restore() and centreIfNew() are the two open steps,
// store() the close step.
namespace RestoredPlacement {
void restore(platform::WindowGeometry& form);
void centreIfNew(platform::WindowGeometry& form);
void store(const platform::WindowGeometry& form);
} // namespace RestoredPlacement

} // namespace common
