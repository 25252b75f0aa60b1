/*
 * Counts what fits after the insertion has replaced the selection.
 */
#include "ui/base/core/edit_limit_model.h"

#include <algorithm>

namespace ui {

size_t EditInsertFits(size_t current, size_t selected, size_t inserted, size_t limit)
{
    if (limit == 0)
        return inserted;
    // Clamped because an unsigned difference below zero would wrap.
    const size_t kept = current - std::min(selected, current);
    if (kept >= limit)
        return 0;
    return std::min(inserted, limit - kept);
}

} // namespace ui
