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

    FileError(int code, QString description)
        : errorCode(code), text(std::move(description)), utf8(text.toUtf8())
    {
    }

    int code() const { return errorCode; }
    const QString& description() const { return text; }
    const char* what() const noexcept override { return utf8.constData(); }

private:
    int errorCode;
    QString text;
    QByteArray utf8;
};

} // namespace common
