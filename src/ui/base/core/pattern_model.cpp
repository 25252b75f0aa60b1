#include "ui/base/core/pattern_model.h"

#include <algorithm>

namespace ui {

const std::vector<PatternRow>& FillPatternTable()
{
    static const std::vector<PatternRow> rows = {
        {1, 6000, L"Solid"},
        {5, 6020, L"Blend Border to Border"},
        {6, 6021, L"Blend Borders to Focus Line"},
        {7, 6022, L"Blend Custom"},
        {21, 6012, L"Blend Borders to Focus Point"},
        {112, 6001, L"5 %"},
        {103, 6002, L"10 %"},
        {104, 6003, L"25 %"},
        {106, 6004, L"50 %"},
        {114, 6005, L"80 %"},
        {111, 6006, L"Light Vertical"},
        {118, 6007, L"Light Horizontal"},
        {107, 6008, L"Light Up Diagonal"},
        {119, 6009, L"Light Dwn Diagonal"},
        {115, 6010, L"Dark Vertical"},
        {117, 6011, L"Dark Horizontal"},
    };
    return rows;
}

const std::vector<PatternRow>& LinePatternTable()
{
    static const std::vector<PatternRow> rows = {
        {0, 6050, L"Solid"}, {1, 6051, L"Dash"}, {2, 6052, L"Dot"}, {3, 6053, L"Dash-Dot"}, {4, 6054, L"Dash-Dot-Dot"},
    };
    return rows;
}

std::vector<PatternRow> FillPatternRows(bool allowBlends, bool allowFocusPointBlends)
{
    std::vector<PatternRow> out;
    for (const PatternRow& r : FillPatternTable()) {
        if (r.id == 0)
            continue;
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
    if (in.buddyIsStatic) {
        b.left += 6;
        b.right += 6;
    }
    SpinPlacement p;
    p.rect = {b.right, b.top, b.right + in.vscrollWidth, b.bottom};
    if (in.touch) {
        p.rect.right = b.right + 3 * in.vscrollWidth;
        p.horizontal = true;
        return p;
    }
    const int height = p.rect.bottom - p.rect.top;
    if (height < in.hscrollHeight) {
        const int grow = (in.hscrollHeight - height) / 2 + 1;
        p.rect.top = std::max<LONG>(0, p.rect.top - grow);
        p.rect.bottom = std::min<LONG>(in.parentBottom, p.rect.bottom + grow);
    }
    return p;
}

} // namespace ui
