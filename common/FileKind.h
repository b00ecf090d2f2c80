#pragma once

#include <QString>

namespace common {

// What a path that exists but is no regular file is ("a folder", "a named pipe (FIFO)", "a
// socket", "a device"), judged on what a link points to; empty for a regular file and for a
// path that does not exist. It never opens the path, so it never blocks: a pipe would wait for
// a writer, a device would be read forever or replaced by a save.
QString notAFile(const QString& path);

} // namespace common
