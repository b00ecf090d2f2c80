#pragma once

namespace widgets {

// With a trace asked for (platform/Trace.h), every window's show, title change while shown,
// activation and hide goes into it: boxes and dialogs as well as forms, menus and tooltips not.
void traceWindows();

} // namespace widgets
