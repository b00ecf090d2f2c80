/*
 * Appends one line per event to the file the environment names. traceFile() supplies the
 * descriptor to both tracing() and trace(), and a negative one means tracing is off; trace()
 * builds its whole line before writing any of it.
 */
#include "platform/Trace.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace platform {

namespace {

int traceFile()
{
    // Set once, at the first call, and kept until the process ends: a failed open is reported once
    // and not tried again.
    static const int fd = [] {
        const QByteArray path = qgetenv("VANTOREL_TRACE");
        if (path.isEmpty())
            return -1;
        const int opened = ::open(path.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
        if (opened < 0)
            std::fprintf(stderr, "vantorel: no trace: cannot open %s\n", path.constData());
        return opened;
    }();
    return fd;
}

// No line break inside a line, whatever a title holds.
QString oneLine(QStringView text)
{
    QString line = text.toString();
    line.replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\r'), QLatin1Char(' '));
    return line;
}

} // namespace

bool tracing()
{
    return traceFile() >= 0;
}

void trace(QStringView event, QStringView name, QStringView detail)
{
    const int fd = traceFile();
    if (fd < 0)
        return;
    // An empty name becomes "-", so a detail is not taken for the name.
    QString line = QString::number(QDateTime::currentMSecsSinceEpoch()) + QLatin1Char(' ') + oneLine(event)
                   + QLatin1Char(' ') + (name.isEmpty() ? QStringLiteral("-") : oneLine(name));
    if (!detail.isEmpty())
        line += QLatin1Char(' ') + oneLine(detail);
    const QByteArray bytes = line.toUtf8() + '\n';
    // One write per line: appends from two copies of the program never mix within a line.
    const int saved = errno;
    // A failed write loses the line and nothing else: errno is put back, so a caller can trace
    // before it reads its own error.
    [[maybe_unused]] const ssize_t written = ::write(fd, bytes.constData(), static_cast<size_t>(bytes.size()));
    errno = saved;
}

} // namespace platform
