#pragma once

#include "ui/WindowGeometry.h"

#include <QString>
#include <QVariant>

namespace common {

// Puts a window in the middle of the screen, Top first, using its outer size.
void Center_Form(ui::WindowGeometry& form);

// The placement file "<name>.dat": left on the first line, top on the second.
void Save_Form_Pos(qint32 left, qint32 top, const QString& name);
// Fills left (untyped) and top from the placement file; a value not read keeps what it held.
void Load_Form_Pos(QVariant& left, qint32& top, const QString& name);

// A window that remembers where it was: restore() and centreIfNew() are the two open steps,
// store() the close step.
namespace RestoredPlacement {
void restore(ui::WindowGeometry& form);
void centreIfNew(ui::WindowGeometry& form);
void store(const ui::WindowGeometry& form);
} // namespace RestoredPlacement

} // namespace common
