#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

namespace testing {

// A fresh data directory for one test, made the program's data directory while it lives.
class TempDataDir {
public:
    TempDataDir();
    ~TempDataDir();

    QString path(const QString& name) const;
    void write(const QString& name, const QByteArray& bytes) const;
    QByteArray read(const QString& name) const;
    bool exists(const QString& name) const;

private:
    QTemporaryDir dir;
};

} // namespace testing
