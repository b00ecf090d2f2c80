#include "common/FieldFile.h"

#include "common/FileKind.h"
#include "common/SaveWhole.h"
#include "platform/Trace.h"

#include <QStringDecoder>
#include <QStringEncoder>
#include <QVarLengthArray>

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <cerrno>
#include <algorithm>
#include <cmath>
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

namespace {

void appendLine(QString& line, std::initializer_list<Field> fields)
{
    bool first = true;
    for (const Field& f : fields) {
        if (!first)
            line += u',';
        first = false;
        switch (f.kind) {
        case Field::Kind::Text: {
            line += kQuote;
            const qsizetype from = line.size();
            line += f.text;
            if (f.text.contains(kQuote))
                std::replace(line.begin() + from, line.end(), kQuote, kStoredQuote);
            line += kQuote;
            break;
        }
        case Field::Kind::Integer: line += QString::number(f.number); break;
        case Field::Kind::Boolean: line += f.flag ? QStringLiteral("#TRUE#") : QStringLiteral("#FALSE#"); break;
        }
    }
    line += QStringLiteral("\r\n");
}

bool isAscii(QStringView text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
}

// Lines are handed to the file in pieces of about this size.
constexpr qsizetype kPiece = 64 * 1024;

} // namespace

QString formatLine(std::initializer_list<Field> fields)
{
    QString line;
    appendLine(line, fields);
    return line;
}

namespace {

// The Windows-1252 byte of a character that Latin-1 and Windows-1252 share (and of the stored
// quote), or -1 when the full table must be asked.
int sharedByte(char16_t c)
{
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return c;
    return c == 0x201D ? 0x94 : -1;
}

// Well-formed UTF-8 (Unicode's table 3-7: no overlong forms, no surrogates, nothing past
// U+10FFFF), checked without decoding. The reader asks the same question of a file.
bool isWellFormedUtf8(QByteArrayView bytes)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* end = p + bytes.size();
    while (p < end) {
        const unsigned char c = *p;
        if (c < 0x80) {
            ++p;
            continue;
        }
        int length;
        unsigned char low = 0x80, high = 0xBF; // the range of the second byte
        if (c >= 0xC2 && c <= 0xDF) {
            length = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            length = 3;
            if (c == 0xE0)
                low = 0xA0;
            else if (c == 0xED)
                high = 0x9F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4;
            if (c == 0xF0)
                low = 0x90;
            else if (c == 0xF4)
                high = 0x8F;
        } else {
            return false;
        }
        if (end - p < length || p[1] < low || p[1] > high)
            return false;
        for (int k = 2; k < length; ++k)
            if ((p[k] & 0xC0) != 0x80)
                return false;
        p += length;
    }
    return true;
}

} // namespace

TextChoice::TextChoice() = default;
TextChoice::~TextChoice() = default;

void TextChoice::add(QStringView text)
{
    if (!fits || isAscii(text))
        return; // a double quote is ASCII here; stored as U+201D it is byte 0x94, seen below
    QVarLengthArray<char, 256> bytes;
    bytes.reserve(text.size());
    for (QChar ch : text) {
        const char16_t c = ch == kQuote ? kStoredQuote.unicode() : ch.unicode();
        const int b = sharedByte(c);
        if (b >= 0) {
            bytes.append(char(b));
            continue;
        }
        if (!cp1252)
            cp1252 = std::make_unique<QStringEncoder>("windows-1252", QStringConverter::Flag::Stateless);
        const QChar one(c);
        const QByteArray encoded = cp1252->encode(QStringView(&one, 1));
        if (cp1252->hasError() || encoded.size() != 1) {
            fits = false;
            return;
        }
        bytes.append(encoded[0]);
    }
    nonAscii = true;
    // Every text is quoted, so no UTF-8 sequence can run from one text into the next: the
    // file's bytes are UTF-8 exactly when each text's are.
    readsAsUtf8 = readsAsUtf8 && isWellFormedUtf8(QByteArrayView(bytes.constData(), bytes.size()));
}

FieldWriter::FieldWriter(const QString& fileName, const TextChoice& texts)
    : name(fileName), file(std::make_unique<QSaveFile>(fileName))
{
    // The save would be renamed over what a link points to, a device among them.
    const QString kind = notAFile(fileName);
    if (!kind.isEmpty())
        throw FileError(FileError::PathFileAccess,
                        QStringLiteral("Cannot write \"%1\": it is %2, not a file. Nothing was saved over it.").arg(name, kind),
                        FileError::Cause::NotAFile);
    if (!file->open(QIODevice::WriteOnly)) {
        const int err = writeRefusal(fileName);
        const QString reason = err ? QString::fromLocal8Bit(std::strerror(err)) : systemReason(*file);
        throw FileError(codeForErrno(err, FileError::PathFileAccess),
                        QStringLiteral("Cannot write \"%1\": %2").arg(name, reason));
    }
    utf8 = texts.utf8();
    encoder = utf8 ? std::make_unique<QStringEncoder>(QStringConverter::Utf8, QStringConverter::Flag::Stateless)
                           : std::make_unique<QStringEncoder>("windows-1252", QStringConverter::Flag::Stateless);
    pending.reserve(kPiece + 4096);
}

FieldWriter::~FieldWriter()
{
    if (file && file->isOpen())
        file->cancelWriting();
}

void FieldWriter::writeLine(std::initializer_list<Field> fields)
{
    if (error != 0 || unseenText)
        return; // close() reports it
    line.clear();
    appendLine(line, fields);
    const qsizetype at = pending.size();
    bool shared = !utf8;
    if (shared) {
        // Most lines hold only characters Latin-1 shares: their bytes need no table.
        pending.resize(at + line.size());
        char* out = pending.data() + at;
        for (QChar ch : std::as_const(line)) {
            const int b = sharedByte(ch.unicode());
            if (b < 0) {
                shared = false;
                break;
            }
            *out++ = char(b);
        }
    }
    if (!shared) {
        pending.resize(at + encoder->requiredSpace(line.size()));
        char* end = encoder->appendToBuffer(pending.data() + at, line);
        pending.truncate(end - pending.constData());
    }
    // A character Windows-1252 lacks would be written as "?": the choice did not see its text.
    // (UTF-8 writes every string, a lone surrogate as U+FFFD, as toUtf8() does.)
    if (!utf8 && encoder->hasError()) {
        unseenText = true;
        return;
    }
    if (pending.size() >= kPiece)
        writePending();
}

void FieldWriter::writePending()
{
    if (error == 0)
        error = savePiece(*file, pending);
    pending.clear();
}

void FieldWriter::close()
{
    if (unseenText) {
        file->cancelWriting();
        throw FileError(FileError::PathFileAccess,
                        QStringLiteral("Cannot write \"%1\": a text was not made ready for its encoding. Nothing was "
                                       "saved over it.")
                            .arg(name));
    }
    writePending();
    if (error == 0)
        error = commitWhole(*file);
    if (error == 0) {
        platform::trace(u"committed", name);
        return;
    }
    failWith(error);
}

void FieldWriter::failWith(int err)
{
    const QString reason = err > 0 ? QString::fromLocal8Bit(std::strerror(err)) : systemReason(*file);
    file->cancelWriting();
    throw FileError(codeForErrno(err, FileError::PathFileAccess),
                    QStringLiteral("Cannot write \"%1\": %2").arg(name, reason));
}

// Where the reader's text comes from: a file or bytes in memory, decoded a piece at a time. Up
// to the first byte past ASCII the two encodings agree, so the text goes out as it is read;
// there the rest is checked for UTF-8 (without decoding) and read on in the encoding the whole
// file is in. A file of ASCII, as most are, is read once.
struct FieldReader::Source {
    static constexpr qint64 kChunk = 16 * 1024;
    std::unique_ptr<QFile> file;
    QByteArray memory;
    qsizetype memoryPos = 0;
    std::optional<QStringDecoder> decoder; // chosen at the first byte past ASCII
    bool done = false;

    QByteArray read()
    {
        if (file)
            return file->read(kChunk);
        QByteArray piece = memory.mid(memoryPos, kChunk);
        memoryPos += piece.size();
        return piece;
    }
    qint64 position() const { return file ? file->pos() : memoryPos; }
    void seek(qint64 to)
    {
        if (file)
            file->seek(to);
        else
            memoryPos = to;
    }
    QString decode(const QByteArray& piece)
    {
        if (decoder)
            return decoder->decode(piece);
        const auto* bytes = reinterpret_cast<const unsigned char*>(piece.constData());
        const qsizetype first = std::find_if(bytes, bytes + piece.size(), [](unsigned char c) { return c >= 0x80; }) - bytes;
        if (first == piece.size())
            return QString::fromLatin1(piece);
        chooseEncoding(QByteArrayView(piece).sliced(first), position() - piece.size() + first == 0);
        return QString::fromLatin1(QByteArrayView(piece).first(first)) + decoder->decode(QByteArrayView(piece).sliced(first));
    }
    QString finish() { return decoder ? QString(decoder->decode(QByteArray())) : QString(); }
    // Is the rest, from `from` on, UTF-8? Pieces are checked whole, a sequence that a piece
    // cuts off carried over to the next one; one still open at the end is no UTF-8. Reading
    // goes on where it was. Only at the file's start is a U+FEFF a byte-order mark, not text.
    void chooseEncoding(QByteArrayView from, bool atFileStart)
    {
        const qint64 resume = position();
        bool valid = true;
        QByteArray data = from.toByteArray();
        for (;;) {
            qsizetype cut = data.size();
            for (qsizetype k = 1; k <= 3 && k <= data.size(); ++k) {
                const auto c = static_cast<unsigned char>(data[data.size() - k]);
                if ((c & 0xC0) == 0x80)
                    continue;
                const int length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
                if (length > k)
                    cut = data.size() - k;
                break;
            }
            valid = isWellFormedUtf8(QByteArrayView(data).first(cut));
            data = data.mid(cut);
            if (!valid)
                break;
            const QByteArray piece = read();
            if (piece.isEmpty())
                break;
            data += piece;
        }
        valid = valid && data.isEmpty();
        seek(resume);
        if (valid)
            decoder.emplace(QStringConverter::Utf8,
                            atFileStart ? QStringConverter::Flag::Default : QStringConverter::Flag::ConvertInitialBom);
        else
            decoder.emplace("windows-1252");
    }
};

FieldReader::FieldReader(FieldReader&&) noexcept = default;
FieldReader::~FieldReader() = default;

FieldReader::FieldReader(const QString& fileName)
    : name(fileName), source(std::make_unique<Source>())
{
    if (!QFileInfo::exists(fileName))
        throw FileError(FileError::FileNotFound, QStringLiteral("File not found: \"%1\"").arg(name));
    const QString kind = notAFile(fileName);
    if (!kind.isEmpty())
        throw FileError(FileError::PathFileAccess,
                        QStringLiteral("Cannot read \"%1\": it is %2, not a file. It is left as it is: nothing is "
                                       "read from it, and nothing will be saved over it.")
                            .arg(name, kind),
                        FileError::Cause::NotAFile);
    source->file = std::make_unique<QFile>(fileName);
    errno = 0;
    if (!source->file->open(QIODevice::ReadOnly)) {
        const int err = errno;
        throw FileError(codeForErrno(err, FileError::PathFileAccess),
                        QStringLiteral("Cannot read \"%1\": %2").arg(name, systemReason(*source->file)));
    }
}

FieldReader FieldReader::fromBytes(const QByteArray& bytes, const QString& fileName)
{
    FieldReader r;
    r.name = fileName;
    r.source = std::make_unique<Source>();
    r.source->memory = bytes;
    return r;
}

bool FieldReader::have(qsizetype i)
{
    while (i >= buffer.size() && !source->done) {
        const QByteArray piece = source->read();
        if (source->file && source->file->error() != QFileDevice::NoError)
            throw FileError(FileError::PathFileAccess,
                            QStringLiteral("Cannot read \"%1\": %2").arg(name, systemReason(*source->file)));
        if (piece.isEmpty()) {
            source->done = true;
            buffer += source->finish();
        } else {
            buffer += source->decode(piece);
        }
    }
    return i < buffer.size();
}

void FieldReader::fail(int code, const QString& description) const
{
    throw FileError(code, description);
}

static bool isLineEnd(QChar c)
{
    return c == u'\r' || c == u'\n';
}

FieldReader::Raw FieldReader::next()
{
    // What has been read is not needed again.
    if (pos > Source::kChunk) {
        buffer.remove(0, pos);
        pos = 0;
    }
    while (have(pos) && buffer[pos] == u' ')
        ++pos;
    if (!have(pos))
        fail(FileError::InputPastEnd,
             QStringLiteral("Input past end of file: \"%1\" ends before all of its data was read.").arg(name));

    const auto isDelimiter = [this](qsizetype i) { return buffer[i] == u',' || isLineEnd(buffer[i]); };
    const auto consumeDelimiter = [this] {
        if (!have(pos))
            return;
        if (buffer[pos] == u',' || buffer[pos] == u'\n') {
            ++pos;
        } else if (buffer[pos] == u'\r') {
            ++pos;
            if (have(pos) && buffer[pos] == u'\n')
                ++pos;
        }
    };

    Raw raw;
    if (buffer[pos] == kQuote) {
        raw.quoted = true;
        const qsizetype start = pos + 1;
        qsizetype end = start;
        while (have(end) && buffer[end] != kQuote)
            ++end;
        raw.text = buffer.mid(start, end - start);
        pos = have(end) ? end + 1 : end;
        // Anything a hand edit left between the closing quote and the delimiter is dropped.
        while (have(pos) && !isDelimiter(pos))
            ++pos;
        consumeDelimiter();
        return raw;
    }

    const qsizetype start = pos;
    while (have(pos) && !isDelimiter(pos))
        ++pos;
    raw.text = buffer.mid(start, pos - start);
    consumeDelimiter();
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

namespace {
// Qt's parser takes "nan" and "inf" as numbers; in these files they are words.
std::optional<double> finiteNumber(const QString& text)
{
    bool ok = false;
    const double d = text.toDouble(&ok);
    if (ok && std::isfinite(d))
        return d;
    return std::nullopt;
}
} // namespace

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
    if (const std::optional<double> d = finiteNumber(t))
        return *d;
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
    case QMetaType::QString: return finiteNumber(value.toString().trimmed());
    default: return std::nullopt;
    }
}

} // namespace common
