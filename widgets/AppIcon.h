#pragma once

#include <QIcon>

namespace widgets {

// The program's icon, drawn at every size it is asked for so it stays sharp at any scale.
QIcon appIcon();

} // namespace widgets
