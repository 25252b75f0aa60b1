#include "core/style_tables.h"

#include "core/res_string.h"
#include "platform/win32/win_types.h"

namespace {

std::vector<NamedStyle> FillPatterns()
{
    return {{1, 6000, L"Solid"},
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
            {117, 6011, L"Dark Horizontal"}};
}

std::vector<NamedStyle> LinePatterns()
{
    return {{0, 6050, L"Solid"}, {1, 6051, L"Dash"}, {2, 6052, L"Dot"}, {3, 6053, L"Dash-Dot"}, {4, 6054, L"Dash-Dot-Dot"}};
}

} // namespace

std::vector<NamedColor>& NamedColorTable()
{
    static std::vector<NamedColor> table = {
        {int32_t(RGB(255, 255, 255)), 5750, L"White"},
        {int32_t(RGB(250, 248, 240)), 5751, L"Off White"},
        {int32_t(RGB(235, 235, 235)), 5786, L"Very Light Gray"},
        {int32_t(RGB(211, 211, 211)), 5752, L"Light Gray"},
        {int32_t(RGB(160, 160, 160)), 5753, L"Med Gray"},
        {int32_t(RGB(105, 105, 105)), 5754, L"Dark Gray"},
        {int32_t(RGB(64, 64, 64)), 5755, L"Very Dark Gray"},
        {int32_t(RGB(0, 0, 0)), 5756, L"Black"},
        {int32_t(RGB(0, 0, 255)), 5757, L"Blue"},
        {int32_t(RGB(0, 0, 139)), 5758, L"Dark Blue"},
        {int32_t(RGB(0, 0, 128)), 5759, L"Navy Blue"},
        {int32_t(RGB(173, 216, 230)), 5760, L"Light Blue"},
        {int32_t(RGB(102, 153, 204)), 5761, L"Blue Gray"},
        {int32_t(RGB(0, 255, 255)), 5762, L"Cyan"},
        {int32_t(RGB(0, 139, 139)), 5763, L"Dark Cyan"},
        {int32_t(RGB(0, 255, 0)), 5764, L"Green"},
        {int32_t(RGB(0, 100, 0)), 5765, L"Dark Green"},
        {int32_t(RGB(34, 139, 34)), 5766, L"Forest Green"},
        {int32_t(RGB(152, 251, 152)), 5767, L"Pale Green"},
        {int32_t(RGB(255, 0, 0)), 5768, L"Red"},
        {int32_t(RGB(226, 88, 34)), 5769, L"Flame"},
        {int32_t(RGB(139, 0, 0)), 5770, L"Dark Red"},
        {int32_t(RGB(128, 0, 128)), 5771, L"Purple"},
        {int32_t(RGB(238, 130, 238)), 5772, L"Violet"},
        {int32_t(RGB(255, 0, 255)), 5773, L"Magenta"},
        {int32_t(RGB(255, 182, 193)), 5774, L"Light Pink"},
        {int32_t(RGB(139, 0, 139)), 5775, L"Dark Magenta"},
        {int32_t(RGB(101, 67, 33)), 5776, L"Dark Brown"},
        {int32_t(RGB(181, 101, 29)), 5777, L"Light Brown"},
        {int32_t(RGB(145, 129, 81)), 5778, L"Dark Tan"},
        {int32_t(RGB(210, 180, 140)), 5779, L"Tan"},
        {int32_t(RGB(230, 210, 180)), 5787, L"Light Tan"},
        {int32_t(RGB(255, 253, 208)), 5780, L"Cream"},
        {int32_t(RGB(255, 255, 0)), 5781, L"Yellow"},
        {int32_t(RGB(255, 215, 0)), 5782, L"Gold"},
        {int32_t(RGB(255, 165, 0)), 5783, L"Orange"},
        {int32_t(RGB(128, 128, 0)), 5784, L"Olive"},
        {-1, 5785, L"Transparent"},
    };
    return table;
}

std::vector<NamedStyle>& FillStyleTable()
{
    static std::vector<NamedStyle> table = FillPatterns();
    return table;
}

std::vector<NamedStyle>& LineStyleTable()
{
    static std::vector<NamedStyle> table = LinePatterns();
    return table;
}

std::vector<NamedStyle>& FillPatternNames()
{
    static std::vector<NamedStyle> table = FillPatterns();
    return table;
}

std::vector<NamedStyle>& LinePatternNames()
{
    static std::vector<NamedStyle> table = LinePatterns();
    return table;
}

void LocalizeStyleTables()
{
    auto localize = [](auto& table) {
        for (auto& e : table) {
            std::wstring text = LoadResString(e.stringId);
            if (!text.empty() && text != e.name)
                e.name = text;
        }
    };
    localize(NamedColorTable());
    localize(FillStyleTable());
    localize(LineStyleTable());
    localize(FillPatternNames());
    localize(LinePatternNames());
}
