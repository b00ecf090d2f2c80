#pragma once

#include <QStringView>

namespace platform {

// A trace of what a test run from outside waits for: windows shown, retitled, activated,
// placed and hidden, files committed, signals taken, the alarm sound stopped. Lines go to the file named by VANTOREL_TRACE, appended whole and at
// once, so a line written just before a SIGKILL is still there; without the variable nothing
// is written and nothing is opened.
//
// A line: milliseconds since the epoch, the event, the object's name, then free text to the
// end of the line ("1766244000123 shown frmProgress Loading Address Book").
bool tracing();
void trace(QStringView event, QStringView name, QStringView detail = {});

} // namespace platform
