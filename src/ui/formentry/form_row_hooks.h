#pragma once
// What the forms' row commands ask of the windows: the frame of a calling window, and the
// question before a row is deleted with the diagrams its views show.
#include <cstdint>
#include <functional>
#include <string>

namespace ui {

// message box(text, type) -> the button id
using RowHookMessageBox = std::function<intptr_t(const std::wstring& text, uint32_t type)>;

// Installs both hooks; an empty box removes them.
void InstallFormRowHooks(RowHookMessageBox box);

} // namespace ui
