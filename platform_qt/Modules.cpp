#include "platform_qt/Modules.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QLibrary>
#include <QStringList>

namespace platform::qt {

namespace {

// Installed, the modules are in the library folder, found from the program's own folder so that
// any prefix works; in the build tree they stand beside the program.
QStringList moduleFolders()
{
    const QString home = QCoreApplication::applicationDirPath();
    return {QDir::cleanPath(home + QStringLiteral("/" VANTOREL_MODULE_DIR)), home};
}

} // namespace

QFunctionPointer moduleEntry(const char* module, const char* entry, QString* why)
{
    // Kept to the end: a module is never unloaded, as the windows it made may still be there.
    static auto* const loaded = new QHash<QString, QLibrary*>;
    const QString name = QStringLiteral("vantorel-%1.so").arg(QLatin1String(module));
    QLibrary* library = loaded->value(name);
    if (!library) {
        QString reason;
        const QStringList folders = moduleFolders();
        for (const QString& folder : folders) {
            const QString path = folder + u'/' + name;
            if (!QFileInfo(path).isFile())
                continue;
            auto* candidate = new QLibrary(path);
            // Every symbol now: a module that does not fit this program fails here, not in a call.
            candidate->setLoadHints(QLibrary::ResolveAllSymbolsHint);
            if (candidate->load()) {
                library = candidate;
                break;
            }
            reason = candidate->errorString();
            delete candidate;
        }
        if (!library) {
            if (why)
                *why = reason.isEmpty() ? QStringLiteral("%1 is not installed (looked in %2).").arg(name, folders.join(u", "))
                                        : reason;
            return nullptr;
        }
        loaded->insert(name, library);
    }
    QFunctionPointer found = library->resolve(entry);
    if (!found && why)
        *why = library->errorString();
    return found;
}

} // namespace platform::qt
