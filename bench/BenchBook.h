#pragma once

#include "address/AddressStore.h"

#include <QList>

namespace bench {

// A full book whose records are alike in shape, so runs of the window and of the contacts
// measure the same work.
inline QList<address::AddressRecord> fullBook()
{
    using address::AddressRecord;
    QList<AddressRecord> book(address::kMaxRecords);
    int i = 0;
    for (AddressRecord& r : book) {
        ++i;
        r.setField(AddressRecord::Name, QStringLiteral("Person %1").arg(i, 5, 10, QChar('0')));
        r.setField(AddressRecord::Company, QStringLiteral("Company %1").arg(i % 97));
        r.setField(AddressRecord::Phone, QStringLiteral("555-%1").arg(i % 10000, 4, 10, QChar('0')));
        r.setField(AddressRecord::Email, QStringLiteral("p%1@example.org").arg(i));
        r.setField(AddressRecord::Address1, QStringLiteral("%1 High Street").arg(i % 300));
        r.setField(AddressRecord::Address2, QStringLiteral("Springfield"));
        r.setField(AddressRecord::Memo, QStringLiteral("Met at the fair.\r\nCall back."));
    }
    return book;
}

} // namespace bench
