// Contact files as anything: the reader refuses whole or gives records, and what it gives
// exports and imports back the same, as CSV always and as vCard while no address line holds a
// line break (the vCard street keeps the lines apart with them).
#include "fuzz/FuzzSupport.h"
#include "address/Contacts.h"

#include <cstdint>

using namespace address;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::world();
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const contacts::ReadResult read = contacts::readContacts(bytes, QStringLiteral("fuzz.vcf"));
    if (!read.error.isEmpty() && (!read.records.isEmpty() || !read.skipped.isEmpty()))
        abort();
    if (read.error.isEmpty() && read.records.isEmpty())
        abort(); // "no contacts" is an error of its own
    if (read.records.isEmpty())
        return 0;

    bool linesApart = true;
    for (const AddressRecord& r : read.records)
        for (int f = 0; f < AddressRecord::fieldCount; ++f) {
            const QString text = r.field(f);
            if (text.contains(QChar(0)))
                abort();
            // Line breaks are CR LF pairs, as the memo box writes them.
            for (qsizetype i = 0; i < text.size(); ++i)
                if ((text[i] == u'\r' && (i + 1 >= text.size() || text[i + 1] != u'\n'))
                    || (text[i] == u'\n' && (i == 0 || text[i - 1] != u'\r')))
                    abort();
            if (f >= AddressRecord::Address1 && f <= AddressRecord::Address5 && text.contains(u'\n'))
                linesApart = false;
        }
    for (contacts::Format format : {contacts::Format::Csv, contacts::Format::VCard4, contacts::Format::VCard3}) {
        if (format != contacts::Format::Csv && !linesApart)
            continue;
        const contacts::ReadResult back =
            contacts::readContacts(contacts::writeContacts(read.records, format), QStringLiteral("again"));
        if (!back.error.isEmpty() || back.records != read.records || !back.skipped.isEmpty())
            abort();
    }
    return 0;
}
