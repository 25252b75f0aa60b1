#pragma once
// Tool bar buttons and their update pass, without windows: each button's state is asked
// of a command target, and commands nobody handles are disabled. Also the size cache of
// the background bitmap.
#include <functional>
#include <utility>
#include <vector>

#include "platform/cmd/cmd_target.h"

namespace ui {

// The tool bar's private message: refresh the button states from the parent frame.
inline constexpr UINT kToolBarUpdateMsg = 1727;

struct ToolButtonState {
    UINT id = 0; // 0: separator
    bool enabled = true;
    int check = 0;
};

// Asks `target` for every button's state (update handlers first; a button without one is
// enabled exactly when a command handler exists). A check nobody sets stays as it was.
// Without a target nothing changes. Returns the number of buttons that changed.
int UpdateToolButtons(std::vector<ToolButtonState>& buttons, CCmdTarget* target);

// Width and height read from the bitmap on first use and kept once both are non-zero;
// an empty side makes every call read again.
class CachedBitmapSize {
public:
    using Reader = std::function<std::pair<int, int>()>;
    int Width(const Reader& read);
    int Height(const Reader& read);

private:
    void Ensure(const Reader& read);
    int m_width = 0;
    int m_height = 0;
};

} // namespace ui
