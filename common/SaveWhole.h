#pragma once

#include <QByteArray>
#include <QByteArrayView>

class QSaveFile;

namespace common {

// Writes bytes into an open QSaveFile and puts it in place of the old file, only once every byte
// has reached the disk. QSaveFile buffers what is written, and its commit() renames even when
// writing out that buffer failed (a full disk): the old file would be replaced by a short one.
// Returns 0, or the failure's errno (-1 when the system gave none, with the reason in the
// file's errorString()); after a failure the old file is as it was and the caller cancels.
int saveWhole(QSaveFile& file, const QByteArray& bytes);

// The two halves of saveWhole, for a file written a piece at a time: every piece written with
// savePiece, then commitWhole. Each returns 0 or an errno as saveWhole does.
int savePiece(QSaveFile& file, QByteArrayView bytes);
int commitWhole(QSaveFile& file);

} // namespace common
