/*
 * Turns the map services and opacity the page reported into box items and slider positions, and a
 * slider move back into the page's argument. No state is kept here.
 */
#include "ui/webeditor/core/map_ribbon.h"

#include <cmath>

#include "core/text_util.h"
#include "platform/win32/unicode.h"

namespace webeditor {

std::vector<std::pair<std::wstring, int>> MapSourceBoxItems(const std::map<int, MapService>& services)
{
    std::vector<std::pair<std::wstring, int>> items;
    for (const auto& [value, service] : services) {
        const std::wstring label = Unicode::FromUtf8(service.label);
        bool listed = false;
        for (const auto& item : items)
            listed = listed || GlobalUtil::EqualsNoCase(item.first, label);
        if (!listed)
            items.emplace_back(label, value);
    }
    return items;
}

int MapSourceBoxSelection(const std::vector<std::pair<std::wstring, int>>& items, const std::string& label)
{
    if (label.empty())
        return -1;
    const std::wstring wanted = Unicode::FromUtf8(label);
    for (size_t i = 0; i < items.size(); ++i)
        if (GlobalUtil::EqualsNoCase(items[i].first, wanted))
            return int(i);
    return -1;
}

int OpacityPosition(double opacity)
{
    if (!std::isfinite(opacity))
        return 0;
    // Rounds up to the next step: 0.72 / 0.05 is 14.4, so 15. Subtracting 1e-9 stops rounding
    // noise just above a whole step from adding one.
    return int(std::ceil(opacity / kOpacityStep - 1e-9));
}

std::optional<std::string> OpacityCommandValue(int position, double current)
{
    // Compares positions, not opacities: at 0.72 the slider stands at 15, so position 15 sends
    // nothing.
    if (position == OpacityPosition(current))
        return std::nullopt;
    return FixedText(position * kOpacityStep);
}

} // namespace webeditor
