// The multistatus reader on any bytes: it ends, and what it returns holds to its word: an error
// comes with no responses, and every URL it gives is on the host and scheme asked.
#include "fuzz/FuzzSupport.h"
#include "carddav/Multistatus.h"

#include <cstdint>

namespace {

const QUrl kAsked(QStringLiteral("http://127.0.0.1:5232/ann/contacts/"));

bool onHostAsked(const QUrl& url)
{
    return url.isValid() && url.scheme() == kAsked.scheme() && url.host() == kAsked.host()
        && url.port(80) == kAsked.port(80) && url.userInfo().isEmpty();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::world();
    const QByteArray body(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const carddav::Multistatus m = carddav::readMultistatus(body, kAsked);
    if (!m.ok() && (!m.responses.isEmpty() || !m.syncToken.isEmpty()))
        abort();
    for (const carddav::Response& r : m.responses) {
        if (r.hrefs.isEmpty())
            abort();
        for (const QUrl& h : r.hrefs)
            if (!onHostAsked(h))
                abort();
        const carddav::Properties& p = r.properties;
        if (p.currentUserPrincipal.isValid() && !onHostAsked(p.currentUserPrincipal))
            abort();
        for (const QUrl& h : p.addressBookHomeSet)
            if (!onHostAsked(h))
                abort();
        if ((p.collection || p.addressBook) && !p.resourceTypeGiven)
            abort();
    }
    return 0;
}
