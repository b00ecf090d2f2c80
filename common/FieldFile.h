#pragma once

#include "common/FileError.h"

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <initializer_list>
#include <memory>
#include <optional>

class QSaveFile;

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

// Writes a data file whole. Opening creates the replacement beside the old file; close()
// puts it in place. Destroyed without close(), the old file stays as it was.
class FieldWriter {
public:
    explicit FieldWriter(const QString& fileName); // throws FileError
    ~FieldWriter();
    FieldWriter(const FieldWriter&) = delete;
    FieldWriter& operator=(const FieldWriter&) = delete;

    void writeLine(std::initializer_list<Field> fields);
    void close(); // throws FileError

private:
    QString name;
    QString content;
    std::unique_ptr<QSaveFile> file;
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
