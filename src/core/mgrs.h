#pragma once
// MGRS grid references to geodetic coordinates (WGS 84).
#include <string_view>

namespace Mgrs {

// Latitude and longitude in degrees of the grid square's south-west corner; false when
// the text is no MGRS reference (blanks are ignored; an over-long text is refused).
bool ToGeodetic(std::string_view mgrs, double& latitude, double& longitude);

} // namespace Mgrs
