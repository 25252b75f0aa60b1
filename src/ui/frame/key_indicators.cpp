/*
 * Answers whether a lock key is toggled: an installed query decides alone, otherwise the default
 * display's GDK keymap is read afresh on each call. Without a display or a keymap the key counts
 * as off.
 */
#include "ui/frame/key_indicators.h"

#include <gdk/gdk.h>

namespace ui {

namespace {

// A function-local static, so the query exists from its first use.
LockKeyQuery& InstalledLockKeyQuery()
{
    static LockKeyQuery query;
    return query;
}

} // namespace

void SetLockKeyQuery(LockKeyQuery query) { InstalledLockKeyQuery() = std::move(query); }

bool IsLockKeyOn(LockKey key)
{
    if (const LockKeyQuery& query = InstalledLockKeyQuery())
        return query(key);
    GdkDisplay* display = gdk_display_get_default();
    GdkKeymap* keymap = display ? gdk_keymap_get_for_display(display) : nullptr;
    if (!keymap)
        return false;
    switch (key) {
    case LockKey::Caps: return gdk_keymap_get_caps_lock_state(keymap) != FALSE;
    case LockKey::Num: return gdk_keymap_get_num_lock_state(keymap) != FALSE;
    case LockKey::Scroll: return gdk_keymap_get_scroll_lock_state(keymap) != FALSE;
    }
    return false;
}

} // namespace ui
