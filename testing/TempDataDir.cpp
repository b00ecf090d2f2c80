/*
 * Points the program's data folder at a temporary one for the object's lifetime and gives tests
 * short ways to fill and inspect it.
 */
#include "testing/TempDataDir.h"

#include "common/DataDir.h"

#include <QFile>
#include <stdexcept>

namespace testing {

TempDataDir::TempDataDir()
{
    if (!dir.isValid())
        throw std::runtime_error("no temporary directory");
    common::setDataDirectoryForTesting(dir.path());
}

TempDataDir::~TempDataDir()
{
    // Runs before dir is destroyed, so the program is turned away before the folder is deleted.
    common::setDataDirectoryForTesting(QString());
}

QString TempDataDir::path(const QString& name) const
{
    return dir.filePath(name);
}

void TempDataDir::write(const QString& name, const QByteArray& bytes) const
{
    QFile f(path(name));
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write fixture");
}

QByteArray TempDataDir::read(const QString& name) const
{
    QFile f(path(name));
    // A missing file reads as empty; exists tells the two apart.
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

bool TempDataDir::exists(const QString& name) const
{
    return QFile::exists(path(name));
}

} // namespace testing
