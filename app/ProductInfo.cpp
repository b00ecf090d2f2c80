/*
 * Turns version numbers into zero-padded text and hands out one shared record of the product
 * details fixed at build time.
 */
#include "app/ProductInfo.h"

#include "version.h"

namespace app {

// The 64-bit parameter lets qAbs take the lowest qint32 without overflow.
static QString padded(qint64 value, int digits)
{
    // Sign first, then at least `digits` digits; nothing is cut.
    QString d = QString::number(qAbs(value)).rightJustified(digits, u'0');
    return value < 0 ? u'-' + d : d;
}

QString FormatVersion(qint32 Major, qint32 Minor, std::optional<qint32> Revision)
{
    QString text = padded(Major, 1) + u'.';
    if (!Revision)
        return text + padded(Minor, 2);
    // 1, 2 and 3 give "1.02.0003".
    return text + padded(Minor, 2) + u'.' + padded(*Revision, 4);
}

const ProductInfo& productInfo()
{
    // Built on the first call; later calls return the same object.
    static const ProductInfo info{
        QStringLiteral(VANTOREL_TITLE),
        QStringLiteral(VANTOREL_COPYRIGHT),
        QStringLiteral(VANTOREL_COMMENTS),
        QStringLiteral(VANTOREL_FILE_DESCRIPTION),
        QStringLiteral(VANTOREL_APP_ID),
        VANTOREL_VERSION_MAJOR,
        VANTOREL_VERSION_MINOR,
        VANTOREL_VERSION_PATCH,
    };
    return info;
}

} // namespace app
