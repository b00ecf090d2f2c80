// Renders the program's icon into the hicolor theme sizes, for the desktop's menus.
// Usage: make_icons OUTPUT-FOLDER ICON-NAME
#include "widgets/AppIcon.h"

#include <QDir>
#include <QGuiApplication>

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc < 3)
        return 2;
    const QDir out(QString::fromLocal8Bit(argv[1]));
    const QString name = QString::fromLocal8Bit(argv[2]) + QStringLiteral(".png");
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        const QString folder = QStringLiteral("hicolor/%1x%1/apps").arg(size);
        out.mkpath(folder);
        if (!widgets::appIcon().pixmap(size, size).save(out.filePath(folder + u'/' + name)))
            return 1;
    }
    return 0;
}
