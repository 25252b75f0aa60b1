/*
 * Holds the ordered layer names and finds a name's position in them by a linear, case-insensitive
 * search.
 */
#include "core/layer_names.h"

#include "core/text_util.h"

const std::vector<std::wstring>& StandardLayerNames()
{
    static const std::vector<std::wstring> names = {
        L"",          L"Streets",   L"Symbols", L"Field Measurements", L"Person",   L"Labels",     L"MilvehLabels",
        L"Image",     L"Map",       L"Vehicle", L"Circuit",            L"Form Lines", L"Form Entry", L"Form Rows",
        L"Layer1",    L"Symbol",    L"Drag Image", L"$_Temp_$",        L"IconLayer1", L"IconsLayer1"};
    return names;
}

int FindStandardLayerName(std::wstring_view name, int first, int last)
{
    const auto& names = StandardLayerNames();
    if (name.empty())
        return -1;
    // Bounds are clamped to the list, so -5..99 becomes 0..19; a range with first above last runs
    // no step and yields -1.
    if (first < 0)
        first = 0;
    if (last >= int(names.size()))
        last = int(names.size()) - 1;
    for (int i = first; i <= last; ++i)
        if (GlobalUtil::EqualsNoCase(names[size_t(i)], name))
            return i;
    return -1;
}
