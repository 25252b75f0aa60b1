#pragma once
// The wait windows of the case document's long operations: a passive marquee bar that
// appears once an operation outlasts its delay, and the counted progress dialog.
#include "document/marquee_scope.h"

namespace ui {

// The factory the interactive run installs in the process's marquee slot.
MarqueeDialogFactory MarqueeWaitFactory();
// The counted progress dialog of long loops (saving attachments), over the main frame.
StepProgressFactory StepProgressWaitFactory();

} // namespace ui
