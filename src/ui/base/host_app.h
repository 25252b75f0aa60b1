#pragma once
// The interactive run: starts the toolkit, runs the driver's late start-up and the
// message loop, then its exit sequence. wx-free, so the program's main can call it.
#include <cstdint>
#include <string>

#include "ui/base/core/app_driver.h"

namespace ui {

// The exit code of the run (the caller keeps its low byte): the driver's ExitInstance,
// or 1 when no display can be opened.
int32_t RunInteractive(int argc, char** argv, IAppDriver& driver);

// A message box of the start-up before the toolkit runs: the toolkit is started for it
// and stopped again, and the plain box (no owner) is shown. Answers as a run without a
// display when no display can be opened.
intptr_t PresentStartupMessageBox(int argc, char** argv, const std::wstring& text, const std::wstring& title,
                                  uint32_t type);

// Exit steps 4 and 5: every waiting toolkit event and private message is dispatched.
void DispatchWaiting();

// A long operation that pumps messages: while any is open, idle processing is skipped,
// commands are refused, closes are vetoed and private messages stay queued (they are
// delivered once the last scope ends).
class ScopedBusyPump {
public:
    ScopedBusyPump();
    ~ScopedBusyPump();
    ScopedBusyPump(const ScopedBusyPump&) = delete;
    ScopedBusyPump& operator=(const ScopedBusyPump&) = delete;
    static bool Active();
};
using CBusyScope = ScopedBusyPump;

} // namespace ui
