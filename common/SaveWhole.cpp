#include "common/SaveWhole.h"

#include <QSaveFile>

#include <cerrno>
#include <unistd.h>

namespace common {

namespace {

int failed()
{
    return errno != 0 ? errno : -1;
}

} // namespace

int savePiece(QSaveFile& file, QByteArrayView bytes)
{
    errno = 0;
    if (file.write(bytes.data(), bytes.size()) != bytes.size())
        return failed();
    return 0;
}

int saveWhole(QSaveFile& file, const QByteArray& bytes)
{
    const int err = savePiece(file, bytes);
    return err != 0 ? err : commitWhole(file);
}

int commitWhole(QSaveFile& file)
{
    errno = 0;
    if (!file.flush() || file.error() != QFileDevice::NoError)
        return failed();
    // Where the disk only says so when the data is made to reach it.
    errno = 0;
    if (::fsync(file.handle()) != 0 && errno != EINVAL && errno != EROFS)
        return failed();
    errno = 0;
    if (!file.commit())
        return failed();
    return 0;
}

} // namespace common
