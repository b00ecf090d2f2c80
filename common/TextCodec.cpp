#include "common/TextCodec.h"

#include <QStringDecoder>
#include <QStringEncoder>

namespace common {

namespace {

bool isAscii(const QByteArray& bytes)
{
    for (char c : bytes)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

bool isValidUtf8(const QByteArray& bytes)
{
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    const QString ignored = decoder.decode(bytes);
    return !decoder.hasError();
}

} // namespace

QByteArray encodeFileText(const QString& text)
{
    QStringEncoder cp1252("windows-1252", QStringConverter::Flag::Stateless);
    QByteArray bytes = cp1252.encode(text);
    // A Windows-1252 file that also reads as UTF-8 would come back as other characters.
    if (!cp1252.hasError() && (isAscii(bytes) || !isValidUtf8(bytes)))
        return bytes;
    return text.toUtf8();
}

} // namespace common
