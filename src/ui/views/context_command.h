#pragma once
// What a command text that a drawing hands its window (a double-clicked icon, a scene
// button) asks the window to run, decided without the toolkit: "CMDID:" followed by a
// command id runs that command; "LPaint:", "SPaint:" and "PPaint:" followed by a symbol
// (set path, "\", name) choose the matching paint mode with that symbol.
#include <cstdint>
#include <string>

namespace ctxcmd {

inline constexpr int kCmdLinePaint = 33137, kCmdSymbolPaint = 33829, kCmdPatternPaint = 40002;

struct ContextCommand {
    int id = 0;            // 0: the text names no command of its own
    std::wstring argument; // the symbol of a paint mode
};

// Prefixes are matched without case; a "CMDID:" without a positive id gives nothing.
ContextCommand ParseContextCommand(const std::wstring& text);

} // namespace ctxcmd
