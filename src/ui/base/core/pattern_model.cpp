/*
 * Builds the rows of the pattern combos from the style tables and computes where a spinner goes
 * beside its buddy control. FillPatternRows filters the fill table, and the Find functions turn a
 * pattern id into a position in whichever rows they are given. The spinner arithmetic is
 * independent of the lists.
 */
#include "ui/base/core/pattern_model.h"

#include "core/style_tables.h"

#include <algorithm>

namespace ui {

namespace {
// The combo rows of one of the style lists, with their current (localised) names.
std::vector<PatternRow> RowsOf(const std::vector<NamedStyle>& names)
{
    std::vector<PatternRow> rows;
    rows.reserve(names.size());
    for (const NamedStyle& n : names)
        rows.push_back({n.code, n.stringId, n.name});
    return rows;
}
} // namespace

std::vector<PatternRow> FillPatternTable() { return RowsOf(FillPatternNames()); }

std::vector<PatternRow> LinePatternTable() { return RowsOf(LinePatternNames()); }

std::vector<PatternRow> FillPatternRows(bool allowBlends, bool allowFocusPointBlends)
{
    std::vector<PatternRow> out;
    for (const PatternRow& r : FillPatternTable()) {
        if (r.id == 0)
            continue;
        // Ids 5 to 7 need allowBlends and 21 to 22 need allowFocusPointBlends; 8 to 20 are left
        // out whatever the flags say.
        if (r.id < 5 || r.id > 22 || (allowBlends && r.id >= 5 && r.id <= 7) ||
            (allowFocusPointBlends && (r.id == 21 || r.id == 22)))
            out.push_back(r);
    }
    return out;
}

bool FillPatternHasSwatch(int id)
{
    return id != 1 && id != 5 && id != 6 && id != 7 && id != 21;
}

std::optional<size_t> FindFillPattern(const std::vector<PatternRow>& rows, int id)
{
    // FillPatternRows leaves out id 0, so it is looked up as 1.
    return FindLinePattern(rows, id == 0 ? 1 : id);
}

std::optional<size_t> FindLinePattern(const std::vector<PatternRow>& rows, int id)
{
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i].id == id)
            return i;
    return std::nullopt;
}

int PatternItemHeight(std::optional<int> textHeight, int margin)
{
    return textHeight ? *textHeight + 2 * margin : 20;
}

SpinPlacement PlaceSpinner(const SpinPlacementInput& in)
{
    RECT b = in.buddy;
    // Leaves six pixels between a label and its spinner; an edit gets it flush against its right
    // edge.
    if (in.buddyIsStatic) {
        b.left += 6;
        b.right += 6;
    }
    SpinPlacement p;
    p.rect = {b.right, b.top, b.right + in.vscrollWidth, b.bottom};
    // A touch spinner lies flat, three scroll bar widths long, and keeps the buddy's height.
    if (in.touch) {
        p.rect.right = b.right + 3 * in.vscrollWidth;
        p.horizontal = true;
        return p;
    }
    const int height = p.rect.bottom - p.rect.top;
    if (height < in.hscrollHeight) {
        // The added 1 makes up for the halving: height 12 against 17 grows by 5 / 2 + 1 = 3 on
        // each side, to 18. The clamps below may take some of it back at the parent's edges.
        const int grow = (in.hscrollHeight - height) / 2 + 1;
        p.rect.top = std::max<LONG>(0, p.rect.top - grow);
        p.rect.bottom = std::min<LONG>(in.parentBottom, p.rect.bottom + grow);
    }
    return p;
}

} // namespace ui
