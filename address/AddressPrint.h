#pragma once

#include "address/AddressStore.h"
#include "platform/PrinterSurface.h"

namespace address {

// One record as a block of labelled lines: 10 lines, 13 with a memo.
void printRecordBlock(platform::PrinterSurface& surface, const AddressRecord& record);

// Two thirds of the page height in whole twips: a record ending below it starts a new page.
double pageBreakHeight(double scaleHeight);

void PrintCurrentRecord();
// Every record, rules between them; CurrentRecord is the same afterwards, whatever happened.
void PrintAllRecords();

} // namespace address
