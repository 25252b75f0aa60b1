#pragma once
// The spelling re-check request (message 1841) a rich-text control posts itself; a
// re-check pass drops the copies still waiting so that a burst yields one pass.
#include "platform/cmd/msg_target.h"

namespace GlobalUtil {
inline constexpr UINT kMsgSpellRecheck = 1841;
// Removes every queued re-check request addressed to the window; nothing for a null
// window.
void PurgeRecheckMessages(WinHandle window);
} // namespace GlobalUtil
