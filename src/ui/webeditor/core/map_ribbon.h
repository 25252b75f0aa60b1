#pragma once
// The MAP tab's map source box and opacity slider as the editor's host fills and reads
// them: what the page last reported of its map services and the map's opacity.
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ui/webeditor/core/editor_host_rules.h"

namespace webeditor {

// The box's items: each service's label (UTF-16) with its value, in value order, a label
// already listed (ignoring case) once.
std::vector<std::pair<std::wstring, int>> MapSourceBoxItems(const std::map<int, MapService>& services);
// The item of label (ignoring case), else -1: no selection.
int MapSourceBoxSelection(const std::vector<std::pair<std::wstring, int>>& items, const std::string& label);

// The opacity slider runs 0 to 20 in steps of 0.05 of the opacity.
inline constexpr double kOpacityStep = 0.05;
// The slider position of an opacity (a step's product may lie a hair above the step).
int OpacityPosition(double opacity);
// The page's setMapOpacity argument ("%f") for the slider moved to position; nullopt
// when that is the position of the current opacity.
std::optional<std::string> OpacityCommandValue(int position, double current);

} // namespace webeditor
