#include "FieldFile.h"

#include "TextCodec.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <cerrno>
#include <algorithm>
#include <cstring>
#include <unistd.h>

namespace common {

namespace {

constexpr QChar kQuote = u'"';
constexpr QChar kStoredQuote = QChar(0x201D);

QString systemReason(const QFileDevice& file)
{
    QString reason = file.errorString();
    return reason.isEmpty() ? QStringLiteral("Unknown error") : reason;
}

// Why a file cannot be written, as the system puts it ("Read-only file system", "Permission
// denied"), when the system says so; 0 when it has nothing to say.
int writeRefusal(const QString& fileName)
{
    const QFileInfo info(fileName);
    const QByteArray target = QFile::encodeName(info.absoluteFilePath());
    if (info.exists() && ::access(target.constData(), W_OK) != 0)
        return errno;
    if (::access(QFile::encodeName(info.absolutePath()).constData(), W_OK) != 0)
        return errno;
    return 0;
}

int codeForErrno(int err, int fallback)
{
    switch (err) {
    case ENOSPC:
    case EDQUOT: return FileError::DiskFull;
    case EACCES:
    case EPERM:
    case EROFS: return FileError::PermissionDenied;
    default: return fallback;
    }
}

} // namespace

QString formatLine(std::initializer_list<Field> fields)
{
    QString line;
    bool first = true;
    for (const Field& f : fields) {
        if (!first)
            line += u',';
        first = false;
        switch (f.kind) {
        case Field::Kind::Text: {
            QString t = f.text;
            t.replace(kQuote, kStoredQuote);
            line += kQuote + t + kQuote;
            break;
        }
        case Field::Kind::Integer: line += QString::number(f.number); break;
        case Field::Kind::Boolean: line += f.flag ? QStringLiteral("#TRUE#") : QStringLiteral("#FALSE#"); break;
        }
    }
    line += QStringLiteral("\r\n");
    return line;
}

FieldWriter::FieldWriter(const QString& fileName)
    : name(fileName), file(std::make_unique<QSaveFile>(fileName))
{
    if (!file->open(QIODevice::WriteOnly)) {
        const int err = writeRefusal(fileName);
        const QString reason = err ? QString::fromLocal8Bit(std::strerror(err)) : systemReason(*file);
        throw FileError(codeForErrno(err, FileError::PathFileAccess),
                        QStringLiteral("Cannot write \"%1\": %2").arg(name, reason));
    }
}

FieldWriter::~FieldWriter()
{
    if (file && file->isOpen())
        file->cancelWriting();
}

void FieldWriter::writeLine(std::initializer_list<Field> fields)
{
    content += formatLine(fields);
}

void FieldWriter::close()
{
    const QByteArray bytes = encodeFileText(content);
    errno = 0;
    const bool written = file->write(bytes) == bytes.size();
    int err = errno;
    if (written) {
        errno = 0;
        if (file->commit())
            return;
        err = errno;
    }
    const QString reason = (err != 0) ? QString::fromLocal8Bit(std::strerror(err)) : systemReason(*file);
    file->cancelWriting();
    throw FileError(codeForErrno(err, FileError::PathFileAccess),
                    QStringLiteral("Cannot write \"%1\": %2").arg(name, reason));
}

FieldReader::FieldReader(const QString& fileName)
    : name(fileName)
{
    QFile file(fileName);
    if (!QFileInfo::exists(fileName))
        throw FileError(FileError::FileNotFound, QStringLiteral("File not found: \"%1\"").arg(name));
    errno = 0;
    if (!file.open(QIODevice::ReadOnly)) {
        const int err = errno;
        throw FileError(codeForErrno(err, FileError::PathFileAccess),
                        QStringLiteral("Cannot read \"%1\": %2").arg(name, systemReason(file)));
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw FileError(FileError::PathFileAccess,
                        QStringLiteral("Cannot read \"%1\": %2").arg(name, systemReason(file)));
    data = decodeFileText(bytes);
}

FieldReader FieldReader::fromBytes(const QByteArray& bytes, const QString& fileName)
{
    FieldReader r;
    r.name = fileName;
    r.data = decodeFileText(bytes);
    return r;
}

void FieldReader::fail(int code, const QString& description) const
{
    throw FileError(code, description);
}

static bool isLineEnd(QChar c)
{
    return c == u'\r' || c == u'\n';
}

// Consumes one delimiter at pos: a comma, CR LF, or a lone CR or LF of a hand-edited file.
static void consumeDelimiter(const QString& s, qsizetype& pos)
{
    if (pos >= s.size())
        return;
    if (s[pos] == u',') {
        ++pos;
    } else if (s[pos] == u'\r') {
        ++pos;
        if (pos < s.size() && s[pos] == u'\n')
            ++pos;
    } else if (s[pos] == u'\n') {
        ++pos;
    }
}

FieldReader::Raw FieldReader::next()
{
    const qsizetype n = data.size();
    while (pos < n && data[pos] == u' ')
        ++pos;
    if (pos >= n)
        fail(FileError::InputPastEnd,
             QStringLiteral("Input past end of file: \"%1\" ends before all of its data was read.").arg(name));

    Raw raw;
    if (data[pos] == kQuote) {
        raw.quoted = true;
        const qsizetype start = pos + 1;
        qsizetype end = data.indexOf(kQuote, start);
        if (end < 0)
            end = n;
        raw.text = data.mid(start, end - start);
        pos = qMin(end + 1, n);
        // Anything a hand edit left between the closing quote and the delimiter is dropped.
        while (pos < n && data[pos] != u',' && !isLineEnd(data[pos]))
            ++pos;
        consumeDelimiter(data, pos);
        return raw;
    }

    const qsizetype start = pos;
    while (pos < n && data[pos] != u',' && !isLineEnd(data[pos]))
        ++pos;
    raw.text = data.mid(start, pos - start);
    consumeDelimiter(data, pos);
    return raw;
}

QString FieldReader::readText()
{
    return next().text;
}

qint64 FieldReader::readInteger(qint64 min, qint64 max)
{
    const Raw raw = next();
    const QString t = raw.text.trimmed();
    if (t.isEmpty())
        return 0;
    bool ok = false;
    const qint64 v = t.toLongLong(&ok, 10);
    const bool digitsOnly = !t.isEmpty() && std::all_of(t.begin() + (t[0] == u'-' ? 1 : 0), t.end(),
                                                        [](QChar c) { return c >= u'0' && c <= u'9'; })
                            && t != QStringLiteral("-");
    if (!digitsOnly)
        fail(FileError::TypeMismatch,
             QStringLiteral("Type mismatch: \"%1\" in \"%2\" is not a whole number.").arg(raw.text, name));
    if (!ok || v < min || v > max)
        fail(FileError::Overflow,
             QStringLiteral("Overflow: the number %1 in \"%2\" is outside %3 to %4.").arg(t, name).arg(min).arg(max));
    return v;
}

qint16 FieldReader::readInt16()
{
    return static_cast<qint16>(readInteger(-32768, 32767));
}

qint32 FieldReader::readInt32()
{
    return static_cast<qint32>(readInteger(-2147483648LL, 2147483647LL));
}

bool FieldReader::readBool()
{
    const Raw raw = next();
    const QString t = raw.text.trimmed();
    if (t.compare(QStringLiteral("#TRUE#"), Qt::CaseInsensitive) == 0)
        return true;
    if (t.compare(QStringLiteral("#FALSE#"), Qt::CaseInsensitive) == 0)
        return false;
    fail(FileError::TypeMismatch,
         QStringLiteral("Type mismatch: \"%1\" in \"%2\" is neither #TRUE# nor #FALSE#.").arg(raw.text, name));
}

QVariant FieldReader::readUntyped()
{
    const Raw raw = next();
    if (raw.quoted)
        return raw.text;
    const QString t = raw.text.trimmed();
    if (t.isEmpty())
        return {};
    if (t == QStringLiteral("#TRUE#"))
        return true;
    if (t == QStringLiteral("#FALSE#"))
        return false;
    bool ok = false;
    const qint64 i = t.toLongLong(&ok, 10);
    if (ok)
        return i;
    const double d = t.toDouble(&ok);
    if (ok)
        return d;
    return raw.text;
}

std::optional<double> untypedAsNumber(const QVariant& value)
{
    if (!value.isValid())
        return 0.0;
    switch (value.typeId()) {
    case QMetaType::LongLong:
    case QMetaType::Double: return value.toDouble();
    case QMetaType::Bool: return value.toBool() ? -1.0 : 0.0;
    case QMetaType::QString: {
        bool ok = false;
        const double d = value.toString().trimmed().toDouble(&ok);
        if (ok)
            return d;
        return std::nullopt;
    }
    default: return std::nullopt;
    }
}

} // namespace common
