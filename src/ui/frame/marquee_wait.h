#pragma once
// The wait window of the case document's long operations: a passive marquee bar that
// appears once an operation outlasts its delay, over the main frame.
#include "document/marquee_scope.h"

namespace ui {

// The factory the interactive run installs in the process's marquee slot.
MarqueeDialogFactory MarqueeWaitFactory();

} // namespace ui
