/*
 * Drops a window's waiting spelling re-check messages from the queue, leaving its other messages
 * alone.
 */
#include "core/recheck_messages.h"

namespace GlobalUtil {

void PurgeRecheckMessages(WinHandle window)
{
    if (window)
        RemoveMessages(window, kMsgSpellRecheck);
}

} // namespace GlobalUtil
