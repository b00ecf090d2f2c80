/*
 * Turns a drive-letter path into the file it names under a Wine prefix: it follows the prefix's
 * drive link, then matches each name on disk without regard to case.
 */
#include "platform_qt/WinePath.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace platform::qt {

QString winePrefix()
{
    const QString env = qEnvironmentVariable("WINEPREFIX");
    return env.isEmpty() ? QDir::homePath() + QStringLiteral("/.wine") : env;
}

bool isWindowsPath(const QString& path)
{
    // The backslash is required: C:\a.txt matches, C:a.txt and C:/a.txt do not.
    static const QRegularExpression drive(QStringLiteral("^[A-Za-z]:\\\\"));
    return drive.match(path).hasMatch();
}

QString resolveWindowsPath(const QString& windowsPath, const QString& prefix)
{
    if (!isWindowsPath(windowsPath) || prefix.isEmpty())
        return {};
    // C:\Docs\a.txt goes through dosdevices/c: and leaves Docs and a.txt to be matched.
    const QString driveLink = prefix + QStringLiteral("/dosdevices/") + windowsPath.left(2).toLower();
    QFileInfo drive(driveLink);
    if (!drive.exists())
        return {};
    QString current = drive.canonicalFilePath();
    const QStringList parts = windowsPath.mid(3).split(u'\\', Qt::SkipEmptyParts);
    for (int i = 0; i < parts.size(); ++i) {
        const QDir dir(current);
        QString match;
        const QStringList entries = dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        for (const QString& entry : entries) {
            // With several case-blind matches and no exact one, the last listed wins.
            if (entry.compare(parts[i], Qt::CaseInsensitive) == 0) {
                match = entry;
                if (entry == parts[i])
                    break; // an exact match wins over a case-blind one
            }
        }
        if (match.isEmpty())
            return {};
        current = dir.filePath(match);
    }
    // A folder, even the bare drive C:\, gives an empty string.
    return QFileInfo(current).isFile() ? current : QString();
}

} // namespace platform::qt
