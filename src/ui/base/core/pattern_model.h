#pragma once
// The fill-pattern and line-pattern lists of the pattern combo boxes and the arithmetic
// of the step spinner placed beside an edit or label.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/win32/win_types.h"

namespace ui {

struct PatternRow {
    int id;
    uint32_t stringId;
    std::wstring name;
};

// The fill and line pattern lists of the style tables, names localised.
std::vector<PatternRow> FillPatternTable();
std::vector<PatternRow> LinePatternTable();

// The rows the fill combo lists, in table order.
std::vector<PatternRow> FillPatternRows(bool allowBlends, bool allowFocusPointBlends);
// Ids 1, 5, 6, 7 and 21 are drawn without a swatch.
bool FillPatternHasSwatch(int id);
// Index of the first row whose id matches (fill combo: 0 means solid); nothing when none.
std::optional<size_t> FindFillPattern(const std::vector<PatternRow>& rows, int id);
std::optional<size_t> FindLinePattern(const std::vector<PatternRow>& rows, int id);

// Item height: text height plus twice the margin; 20 without a font.
int PatternItemHeight(std::optional<int> textHeight, int margin);

// The step spinner: range 32767 (low end) .. 0, resting at 16383. Each thumb position
// below the last one is an up step, above it a down step; the end of a scroll re-centres.
class SpinStepper {
public:
    static constexpr int kRest = 16383;
    static constexpr int kLow = 32767, kHigh = 0;
    enum class Step { None, Up, Down };
    Step OnThumbPosition(int position)
    {
        const Step s = position < m_last ? Step::Up : position > m_last ? Step::Down : Step::None;
        m_last = position;
        return s;
    }
    void OnEndScroll() { m_last = kRest; }
    int Last() const { return m_last; }

private:
    int m_last = kRest;
};

struct SpinPlacementInput {
    RECT buddy;          // in the parent's client coordinates
    bool buddyIsStatic = false;
    bool touch = false;
    int vscrollWidth = 0;  // SM_CXVSCROLL
    int hscrollHeight = 0; // SM_CYHSCROLL
    int parentBottom = 0;  // the parent's client bottom
};
struct SpinPlacement {
    RECT rect;
    bool horizontal = false;
};
SpinPlacement PlaceSpinner(const SpinPlacementInput& in);

} // namespace ui
