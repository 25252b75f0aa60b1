#pragma once
// Conversions between geodetic positions (WGS 84, radians) and MGRS texts.
#include <cstdint>
#include <string>

namespace GeoMgrs {

enum class MgrsError { None, Latitude, Longitude, String, Easting, Northing, Zone, Other };

// precision: 0 (100 km) to 5 (1 m).
MgrsError GeodeticToMgrs(double latitude, double longitude, int precision, std::string& mgrs);
// Blanks in mgrs are ignored; latitude and longitude of the square's south-west corner.
MgrsError MgrsToGeodetic(const std::string& mgrs, double& latitude, double& longitude);
// The string-table message of an error: 259 latitude, 250 longitude, 251 string, 252
// easting, 253 northing, 254 zone; 0 for none and for other errors.
uint32_t MgrsErrorStringId(MgrsError error);

}  // namespace GeoMgrs
