#pragma once

#include <QByteArray>
#include <QString>

namespace common {

// Data files are Windows-1252 when every character fits, so they stay byte for byte what the
// classic format holds, and UTF-8 when one does not (the reader takes valid UTF-8 as UTF-8 and
// anything else as Windows-1252).
QByteArray encodeFileText(const QString& text);

} // namespace common
