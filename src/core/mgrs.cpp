/*
 * Turns an MGRS text into degrees by stripping blanks, checking the length and handing the rest to
 * the GEOTRANS converter. Each call builds its own converter, so calls share no state. The outputs
 * are written only on success; on false the caller's values stay as they were.
 */
#include "core/mgrs.h"

#include <exception>
#include <memory>
#include <string>

#include "GeodeticCoordinates.h"
#include "MGRS.h"
#include "MGRSorUSNGCoordinates.h"

namespace {

// The converter keeps 20 characters and a terminator.
constexpr size_t kMgrsMaxLength = 20;
constexpr double kWgs84SemiMajorAxis = 6378137.0;
constexpr double kWgs84Flattening = 1 / 298.257223563;
constexpr double kDegreesPerRadian = 57.29577951308232;

} // namespace

namespace Mgrs {

bool ToGeodetic(std::string_view mgrs, double& latitude, double& longitude)
{
    std::string compact;
    for (char c : mgrs)
        if (c != ' ' && c != '\t')
            compact += c;
    if (compact.empty() || compact.size() > kMgrsMaxLength)
        return false;
    // The converter reports bad references by throwing; any exception becomes a plain false.
    try {
        char ellipsoid[] = "WE";
        MSP::CCS::MGRS converter(kWgs84SemiMajorAxis, kWgs84Flattening, ellipsoid);
        MSP::CCS::MGRSorUSNGCoordinates grid(MSP::CCS::CoordinateType::militaryGridReferenceSystem,
                                             compact.c_str());
        std::unique_ptr<MSP::CCS::GeodeticCoordinates> geodetic(converter.convertToGeodetic(&grid));
        if (!geodetic)
            return false;
        // The converter answers in radians, hence the factor 180/pi.
        latitude = geodetic->latitude() * kDegreesPerRadian;
        longitude = geodetic->longitude() * kDegreesPerRadian;
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace Mgrs
