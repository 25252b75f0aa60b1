#pragma once
// Where the ribbon draws its File button, quick access buttons, tabs, groups and
// controls: a pure function of the loaded description and its state, the width, the
// font and the touch mode. Too wide a tab first drops the captions of its small
// buttons group by group from the right, then collapses groups from the right into one
// button each that opens the group as a popup.
#include <functional>
#include <string>
#include <vector>

#include "platform/win32/win_types.h"
#include "ui/base/core/vector_icons.h"

namespace ui {

struct RibbonMetrics {
    int fontHeight = 12;
    bool touch = false;
    // Width of a text in pixels in the ribbon's font.
    std::function<int(const std::wstring&)> measure;

    static RibbonMetrics For(bool touch, std::function<int(const std::wstring&)> measure);
    int SmallIcon() const { return touch ? 24 : 16; }
    int LargeIcon() const { return touch ? 48 : 32; }
    int RowHeight() const { return touch ? 34 : 26; }        // File, quick access, tabs
    int SmallRow() const { return touch ? 30 : 22; }         // one small control
    int BodyHeight() const { return 3 * SmallRow() + 8; }    // controls of a group
    int CaptionHeight() const { return fontHeight + 8; }     // group caption
    int Height() const { return RowHeight() + BodyHeight() + CaptionHeight() + 2; }
};

enum class RibbonGroupLevel : uint8_t { Full, NoSmallCaptions, Collapsed };

struct RibbonControlBox {
    CRibbonItem* item = nullptr;
    RECT rc{};
    bool large = false;       // icon above a caption of up to two lines
    bool showCaption = true;
    std::wstring line1, line2; // caption lines of a large control
};

struct RibbonGroupBox {
    RibbonGroup* group = nullptr;
    RECT rc{};           // the whole group, caption included
    RECT caption{};      // the caption row
    RibbonGroupLevel level = RibbonGroupLevel::Full;
    std::vector<RibbonControlBox> controls; // empty when collapsed
    std::vector<int> separators;            // x of the lines between clusters
};

struct RibbonTabBox {
    RibbonTab* tab = nullptr;
    RECT rc{};
};

struct RibbonLayout {
    RECT fileButton{};
    std::vector<std::pair<int, RECT>> quickAccess; // command id, place
    std::vector<RibbonTabBox> tabs;                 // visible tabs only
    std::vector<RibbonGroupBox> groups;             // visible groups of the active tab
    int height = 0;
    bool minimized = false;
};

// `activeTab`: the id of the selected tab (the first visible one when it is hidden);
// `minimized`: only the top row. Groups at (0, 0) when `origin` is given for a popup.
RibbonLayout LayOutRibbon(const std::vector<std::shared_ptr<RibbonTab>>& tabs, int activeTab,
                          const std::vector<int>& quickAccess, const std::wstring& fileCaption, int width,
                          const RibbonMetrics& metrics, bool minimized = false);

// One group laid out at a level from x = 0, y = 0 (a collapsed group's popup uses Full).
RibbonGroupBox LayOutRibbonGroup(RibbonGroup& group, RibbonGroupLevel level, const RibbonMetrics& metrics);

// The visible tab that is shown when `activeTab` is: itself when visible, else the first
// visible one; 0 when none is.
int RibbonShownTab(const std::vector<std::shared_ptr<RibbonTab>>& tabs, int activeTab);

// A large control's caption split into two lines where the longer line is shortest.
std::pair<std::wstring, std::wstring> SplitRibbonCaption(const std::wstring& caption,
                                                         const std::function<int(const std::wstring&)>& measure);

// The caption without "&" marks ("&&" stays one "&").
std::wstring StripRibbonAmpersands(const std::wstring& text);

// The caption of a command's string (description, line break, caption): the text after
// the first line break up to a second one; the whole string when it has no line break.
std::wstring CommandStringCaption(const std::wstring& entry);
// Its description, the status prompt of the command: the text before the first line
// break; the whole string when it has none.
std::wstring CommandStringDescription(const std::wstring& entry);

} // namespace ui
