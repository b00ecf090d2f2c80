#include "common/DataDir.h"

#include <QCoreApplication>
#include <QDir>

namespace common {

namespace {
QString overridden;
}

QString dataDirectory()
{
    return overridden.isEmpty() ? QCoreApplication::applicationDirPath() : overridden;
}

void makeDataDirectoryCurrent()
{
    QDir::setCurrent(dataDirectory());
}

void setDataDirectoryForTesting(const QString& path)
{
    overridden = path;
}

} // namespace common
