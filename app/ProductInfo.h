#pragma once

#include <QString>
#include <optional>

namespace app {

// "#0." for the major number, then "00" for the minor one, or "00." and "0000" with a revision.
QString FormatVersion(qint32 Major, qint32 Minor, std::optional<qint32> Revision = std::nullopt);

struct ProductInfo {
    QString title;
    QString copyright;
    QString comments;
    QString fileDescription;
    // The desktop entry's name, the metainfo's and the icon's, and the windows' class.
    QString applicationId;
    qint32 major;
    qint32 minor;
    qint32 revision;
};

// What the build put into the program.
const ProductInfo& productInfo();

} // namespace app
