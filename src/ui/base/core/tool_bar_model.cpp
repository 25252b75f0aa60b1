/*
 * Refreshes button states by sending each command id through a CCmdUI, and caches a bitmap's size
 * through a caller-supplied reader.
 */
#include "ui/base/core/tool_bar_model.h"

namespace ui {

int UpdateToolButtons(std::vector<ToolButtonState>& buttons, CCmdTarget* target)
{
    if (!target)
        return 0;
    int changed = 0;
    for (ToolButtonState& b : buttons) {
        if (b.id == 0)
            continue;
        CCmdUI ui(b.id);
        ui.m_enabled = b.enabled;
        ui.m_check = b.check;
        ui.DoUpdate(target, true);
        // Compared before the write-back below, and a button whose enabled state and check both
        // change still counts once.
        if (ui.m_enabled != b.enabled || ui.m_check != b.check)
            ++changed;
        b.enabled = ui.m_enabled;
        b.check = ui.m_check;
    }
    return changed;
}

void CachedBitmapSize::Ensure(const Reader& read)
{
    // One zero side is enough to read both sides again.
    if (m_width != 0 && m_height != 0)
        return;
    const auto [w, h] = read ? read() : std::pair<int, int>{0, 0};
    m_width = w;
    m_height = h;
}

int CachedBitmapSize::Width(const Reader& read)
{
    Ensure(read);
    return m_width;
}

int CachedBitmapSize::Height(const Reader& read)
{
    Ensure(read);
    return m_height;
}

} // namespace ui
