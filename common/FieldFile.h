#pragma once

#include "common/FileError.h"

#include <QByteArray>
#include <QString>
#include <QStringView>
#include <QVariant>
#include <initializer_list>
#include <memory>
#include <optional>

class QSaveFile;
class QStringEncoder;

namespace common {

// One field of a line in a data file.
struct Field {
    enum class Kind { Text, Integer, Boolean };
    Kind kind;
    QString text;
    qint64 number = 0;
    bool flag = false;

    static Field ofText(const QString& t) { return {Kind::Text, t, 0, false}; }
    static Field ofInteger(qint64 n) { return {Kind::Integer, {}, n, false}; }
    static Field ofBoolean(bool b) { return {Kind::Boolean, {}, 0, b}; }
};

// The written form of one line, CR LF included. A double quote inside a text is stored as
// U+201D, since the encoding has no escape and the file must read back field for field.
QString formatLine(std::initializer_list<Field> fields);

// Data files are Windows-1252 when every character fits, so they stay byte for byte what the
// classic format holds, and UTF-8 when one does not; also UTF-8 when the Windows-1252 bytes would
// read as UTF-8 (the reader takes valid UTF-8 as UTF-8 and anything else as Windows-1252), or
// they would come back as other characters. Told every text a file will hold, in one pass
// before it is written, this says which; the writer then encodes each line as it comes.
class TextChoice {
public:
    TextChoice();
    ~TextChoice();
    void add(QStringView text); // as given: a double quote counts as the U+201D it is stored as
    bool utf8() const { return !fits || (nonAscii && readsAsUtf8); }

private:
    bool fits = true;
    bool nonAscii = false;
    bool readsAsUtf8 = true; // the Windows-1252 bytes of every text so far are valid UTF-8
    std::unique_ptr<QStringEncoder> cp1252; // for the few characters Latin-1 does not share
};

// Writes a data file whole, a line at a time into the replacement beside the old file, which
// close() puts in place once every byte has reached the disk. Destroyed without close(), the
// old file stays as it was. `texts` must have seen every text written (a file of numbers
// needs none); a text it did not see and that does not fit fails the save.
class FieldWriter {
public:
    explicit FieldWriter(const QString& fileName, const TextChoice& texts = {}); // throws FileError
    ~FieldWriter();
    FieldWriter(const FieldWriter&) = delete;
    FieldWriter& operator=(const FieldWriter&) = delete;

    void writeLine(std::initializer_list<Field> fields);
    void close(); // throws FileError

private:
    void writePending();
    [[noreturn]] void failWith(int err);

    QString name;
    std::unique_ptr<QSaveFile> file;
    std::unique_ptr<QStringEncoder> encoder;
    QString line;       // the line being made, reused
    QByteArray pending; // encoded lines not yet handed to the file
    int error = 0;      // the first failure, reported by close()
    bool utf8 = false;
    bool unseenText = false;
};

// Reads a data file field by field; a line end is just one more delimiter. The file is read
// in pieces, so a large book never sits in memory twice while its records are filled.
class FieldReader {
public:
    explicit FieldReader(const QString& fileName); // throws FileError, code 53 when missing
    static FieldReader fromBytes(const QByteArray& bytes, const QString& fileName);
    FieldReader(FieldReader&&) noexcept;
    ~FieldReader();

    QString readText();
    qint16 readInt16();
    qint32 readInt32();
    bool readBool();
    // Typed by the field's form: quoted text gives a string, #TRUE#/#FALSE# a bool, a number a
    // qint64 (or a double with a fraction), an empty field an invalid QVariant.
    QVariant readUntyped();

    const QString& fileName() const { return name; }

private:
    FieldReader() = default;
    struct Raw {
        QString text;
        bool quoted = false;
    };
    struct Source;
    Raw next();
    // Whether the character at index i of the buffer is there, reading more when needed.
    bool have(qsizetype i);
    qint64 readInteger(qint64 min, qint64 max);
    [[noreturn]] void fail(int code, const QString& description) const;

    QString name;
    std::unique_ptr<Source> source;
    QString buffer;
    qsizetype pos = 0;
};

// Numeric reading of a value from the untyped read: empty gives 0, a number itself, anything
// else nothing.
std::optional<double> untypedAsNumber(const QVariant& value);

} // namespace common
