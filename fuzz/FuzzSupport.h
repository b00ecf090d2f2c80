#pragma once

// Shared set-up for the fuzz targets: an application object, a scripted platform that answers
// every box, and a data directory of their own.
#include "common/DataDir.h"
#include "testing/ScriptedPlatform.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

namespace fuzz {

struct World {
    int argc = 1;
    char name[8] = "fuzz";
    char* argv[2] = {name, nullptr};
    QCoreApplication app{argc, argv};
    QTemporaryDir dir;
    testing::ScriptedPlatform platform;

    World() { common::setDataDirectoryForTesting(dir.path()); }

    void write(const char* file, const uint8_t* data, size_t size)
    {
        QFile f(dir.filePath(QString::fromLatin1(file)));
        if (!f.open(QIODevice::WriteOnly))
            abort();
        f.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
    }
    void reset()
    {
        platform.boxes.clear();
        platform.answers.clear();
        for (const QString& f : QDir(dir.path()).entryList(QDir::Files))
            QFile::remove(dir.filePath(f));
    }
};

inline World& world()
{
    static World w;
    return w;
}

} // namespace fuzz
