#pragma once

#include <QString>
#include <exception>

namespace common {

// A failed file operation: a numeric code and a description in the system's wording.
class FileError : public std::exception {
public:
    enum Code : int {
        Overflow = 6,
        TypeMismatch = 13,
        FileNotFound = 53,
        DiskFull = 61,
        InputPastEnd = 62,
        PermissionDenied = 70,
        PathFileAccess = 75,
        InvalidPropertyValue = 380,
    };

    // Why, where the rule for failed file operations treats it apart: a path that is no file
    // (a folder, a pipe, a device) is never read, never saved over, and said once.
    enum class Cause { Other, NotAFile };

    FileError(int code, QString description, Cause cause = Cause::Other)
        : errorCode(code), why(cause), text(std::move(description)), utf8(text.toUtf8())
    {
    }

    int code() const { return errorCode; }
    Cause cause() const { return why; }
    const QString& description() const { return text; }
    const char* what() const noexcept override { return utf8.constData(); }

private:
    int errorCode;
    Cause why;
    QString text;
    QByteArray utf8;
};

} // namespace common
