#pragma once

#include "address/Contacts.h"

namespace address {

// File > Import Contacts: asks for a vCard or CSV file and appends its contacts to the book.
void Import_Contacts();
// File > Export Contacts: asks where, then writes every record as vCard or CSV.
void Export_Contacts();

// The same, with the file already chosen.
void importContactsFrom(const QString& path);
void exportContactsTo(const QString& path, contacts::Format format);

// The filters of the dialogs, in order, and which format a chosen name and filter give: a name
// ending in .csv, .vcf or .vcard decides, any other gets the filter's extension added.
QStringList contactFilters();
struct ExportTarget {
    QString path;
    contacts::Format format;
};
ExportTarget exportTarget(const QString& chosen, int filter);

} // namespace address
