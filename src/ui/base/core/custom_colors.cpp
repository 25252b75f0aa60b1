/*
 * Keeps the colours twice, as edited and as last read or written, so that a commit writes only the
 * entries that changed. Working fills both copies before it hands out the editable one.
 */
#include "ui/base/core/custom_colors.h"

namespace ui {

namespace {
std::wstring Key(int i) { return L"CustomColor" + std::to_wstring(i); }
} // namespace

std::array<int32_t, 16>& CustomColors::Working()
{
    if (m_reload)
        Reload();
    return m_working;
}

void CustomColors::Reload()
{
    // Without a reader every entry is white.
    for (int i = 0; i < 16; ++i)
        m_working[size_t(i)] = m_saved[size_t(i)] = m_read ? m_read(Key(i), kWhite) : kWhite;
    m_reload = false;
}

void CustomColors::Commit()
{
    for (int i = 0; i < 16; ++i) {
        const size_t k = size_t(i);
        if (m_working[k] == m_saved[k])
            continue;
        if (m_write)
            m_write(Key(i), m_working[k] == kWhite ? std::wstring() : std::to_wstring(m_working[k]));
        m_saved[k] = m_working[k];
    }
}

} // namespace ui
