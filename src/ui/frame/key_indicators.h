#pragma once
// The lock keys that the status bar's indicator panes show.
#include <functional>

namespace ui {

enum class LockKey { Caps, Num, Scroll };

// Whether the lock key is on (toggled), as the display's keyboard reports it.
bool IsLockKeyOn(LockKey key);

// Replaces the keyboard's answer (tests); an empty function restores it.
using LockKeyQuery = std::function<bool(LockKey)>;
void SetLockKeyQuery(LockKeyQuery query);

} // namespace ui
