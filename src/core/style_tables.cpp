/*
 * Builds the colour, fill and line lists offered to the user, pairing each value with a caption
 * loaded from the string table. Each accessor creates its list on the first call and then hands
 * out the same modifiable vector, so a change made by one caller is seen by all. Rows keep their
 * string id, which lets LocalizeStyleTables load the captions again in place without touching
 * values or order.
 */
#include "core/style_tables.h"

#include <initializer_list>

#include "core/res_string.h"
#include "platform/win32/win_types.h"

namespace {

// A row of a style list: its value (pattern, pen style or colour) and caption string id.
// The caption is loaded when the list is built and again when it is localised.
struct StyleListRow {
    // 32 bits wide because colours need it: white alone is 16777215.
    int32_t value;
    uint32_t stringId;
};

// Keeps the rows in the order given, which is the order of the list. Codes are narrowed to 16
// bits, so a new one must not exceed 32767.
std::vector<NamedStyle> StylesWithCaptions(std::initializer_list<StyleListRow> rows)
{
    std::vector<NamedStyle> out;
    for (const StyleListRow& r : rows)
        out.push_back({int16_t(r.value), r.stringId, LoadResString(r.stringId)});
    return out;
}

std::vector<NamedColor> ColorsWithCaptions(std::initializer_list<StyleListRow> rows)
{
    std::vector<NamedColor> out;
    for (const StyleListRow& r : rows)
        out.push_back({r.value, r.stringId, LoadResString(r.stringId)});
    return out;
}

// Returns a new vector on each call, so the two fill tables below are separate copies with equal
// rows.
std::vector<NamedStyle> FillPatterns()
{
    return StylesWithCaptions({{1, 6000}, {5, 6020}, {6, 6021}, {7, 6022}, {21, 6012}, {112, 6001}, {103, 6002},
                               {104, 6003}, {106, 6004}, {114, 6005}, {111, 6006}, {118, 6007}, {107, 6008},
                               {119, 6009}, {115, 6010}, {117, 6011}});
}

std::vector<NamedStyle> LinePatterns()
{
    return StylesWithCaptions({{0, 6050}, {1, 6051}, {2, 6052}, {3, 6053}, {4, 6054}});
}

} // namespace

std::vector<NamedColor>& NamedColorTable()
{
    // RGB puts red in the lowest byte, so RGB(250, 248, 240) is 0xF0F8FA. The top byte stays 0,
    // which keeps -1, the row for transparent, distinct from every real colour. Ids need not
    // ascend: 5786 and 5787 stand where their shade belongs.
    static std::vector<NamedColor> table = ColorsWithCaptions({
        {int32_t(RGB(255, 255, 255)), 5750},
        {int32_t(RGB(250, 248, 240)), 5751},
        {int32_t(RGB(235, 235, 235)), 5786},
        {int32_t(RGB(211, 211, 211)), 5752},
        {int32_t(RGB(160, 160, 160)), 5753},
        {int32_t(RGB(105, 105, 105)), 5754},
        {int32_t(RGB(64, 64, 64)), 5755},
        {int32_t(RGB(0, 0, 0)), 5756},
        {int32_t(RGB(0, 0, 255)), 5757},
        {int32_t(RGB(0, 0, 139)), 5758},
        {int32_t(RGB(0, 0, 128)), 5759},
        {int32_t(RGB(173, 216, 230)), 5760},
        {int32_t(RGB(102, 153, 204)), 5761},
        {int32_t(RGB(0, 255, 255)), 5762},
        {int32_t(RGB(0, 139, 139)), 5763},
        {int32_t(RGB(0, 255, 0)), 5764},
        {int32_t(RGB(0, 100, 0)), 5765},
        {int32_t(RGB(34, 139, 34)), 5766},
        {int32_t(RGB(152, 251, 152)), 5767},
        {int32_t(RGB(255, 0, 0)), 5768},
        {int32_t(RGB(226, 88, 34)), 5769},
        {int32_t(RGB(139, 0, 0)), 5770},
        {int32_t(RGB(128, 0, 128)), 5771},
        {int32_t(RGB(238, 130, 238)), 5772},
        {int32_t(RGB(255, 0, 255)), 5773},
        {int32_t(RGB(255, 182, 193)), 5774},
        {int32_t(RGB(139, 0, 139)), 5775},
        {int32_t(RGB(101, 67, 33)), 5776},
        {int32_t(RGB(181, 101, 29)), 5777},
        {int32_t(RGB(145, 129, 81)), 5778},
        {int32_t(RGB(210, 180, 140)), 5779},
        {int32_t(RGB(230, 210, 180)), 5787},
        {int32_t(RGB(255, 253, 208)), 5780},
        {int32_t(RGB(255, 255, 0)), 5781},
        {int32_t(RGB(255, 215, 0)), 5782},
        {int32_t(RGB(255, 165, 0)), 5783},
        {int32_t(RGB(128, 128, 0)), 5784},
        {-1, 5785},
    });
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
    // Generic because the colour and style rows are different types that share only the members
    // used here.
    auto localize = [](auto& table) {
        for (auto& e : table) {
            // Loaded into a local first, so that an empty result leaves the present caption in
            // place.
            std::wstring text = LoadResString(e.stringId);
            if (!text.empty())
                e.name = std::move(text);
        }
    };
    // Calling an accessor builds a table not used before, so each one exists and is localised
    // after this. The tables with equal rows need their own calls because they share no data.
    localize(NamedColorTable());
    localize(FillStyleTable());
    localize(LineStyleTable());
    localize(FillPatternNames());
    localize(LinePatternNames());
}
