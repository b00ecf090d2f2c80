#pragma once

#include "platform/WindowGeometry.h"

#include <QList>
#include <QRectF>
#include <QString>
#include <QVariant>

namespace common {

// How a window comes to open where it does.
enum class Opening {
    Stored, // where a file says it was
    New,    // centred, or where it starts when there is no file
};

// Where a window opens, for every window: a stored place where its title bar can be grabbed (see
// reachablePlace) stays as it is, however little of the window shows. Any other place, a new one
// included, comes wholly onto the nearest area it fits on, moved the least; a window that fits
// on none is made smaller, no smaller than `smallest`, and what still sticks out leaves the
// title bar and the left edge on the area. In twips.
QRectF placeOnScreen(const QRectF& frame, double titleBar, const QSizeF& smallest, Opening opening, double grip,
                     const QList<QRectF>& areas);
// Puts the window at `at` as placeOnScreen has it on the screens there are, and once more from
// `at` when the window manager has framed it and its outer size is known. Where windows cannot be
// placed (platform::WindowGeometry::canBePlaced) `at` is set as it is, to be stored again.
void putOnScreen(platform::WindowGeometry& form, QPointF at, Opening opening);

// Puts a window in the middle of the screen, Top first, using its outer size; then as
// putOnScreen has a new place, and again once framed.
void Center_Form(platform::WindowGeometry& form);

// Where a window goes so its title bar can be grabbed: the title bar must lie within one of the
// areas over its whole height and over at least `grip` of its width (all of it, for a narrower
// window). One that does keeps its place; otherwise the nearest place that does, in twips.
QPointF reachablePlace(const QRectF& titleBar, double grip, const QList<QRectF>& areas);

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
