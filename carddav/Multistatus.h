#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QUrl>

namespace carddav {

// The properties of one resource that a 2xx propstat gave. A null string or an invalid URL
// is a property the server did not give.
struct Properties {
    QString etag; // as sent (quotes, W/), only trimmed: If-Match must repeat it exactly
    bool resourceTypeGiven = false;
    bool collection = false;
    bool addressBook = false;
    QString displayName;
    QUrl currentUserPrincipal;
    QList<QUrl> addressBookHomeSet;
    QString syncToken;
    QString addressData;
};

struct Response {
    QList<QUrl> hrefs; // absolute, on the host asked; url.path() is the decoded path
    int status = 0;    // the response's own status; 0 when it gave its properties' instead
    Properties properties;
    // Every property named in a propstat, "{namespace}name", with that propstat's status.
    QHash<QString, int> propertyStatus;
};

struct Multistatus {
    QList<Response> responses;
    QString syncToken;  // a sync-collection answer's new token
    int refusedHrefs = 0; // hrefs on another host or scheme, left out with their response
    QString error;      // empty when the body was read
    bool ok() const { return error.isEmpty(); }
};

// A larger body is refused unread: a whole address book's cards fit well within it.
inline constexpr qsizetype kMaxMultistatusBytes = 256 * 1024 * 1024;
inline constexpr int kMaxMultistatusDepth = 64;

// Reads a 207 body answering a request to requestUrl. A document type declaration, a body
// over maxBytes, nesting deeper than kMaxMultistatusDepth or a root other than DAV:multistatus
// make an error and no responses.
Multistatus readMultistatus(const QByteArray& body, const QUrl& requestUrl,
                            qsizetype maxBytes = kMaxMultistatusBytes);

// "HTTP/1.1 404 Not Found" -> 404; 0 when it is not a status line.
int statusCode(QStringView statusLine);

// An href as a server sent it, resolved against the URL asked; invalid when it is on another
// host, port or scheme.
QUrl resolveHref(const QString& href, const QUrl& requestUrl);

} // namespace carddav
