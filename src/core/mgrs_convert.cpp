// MGRS conversions over GEOTRANS (its MGRS class: no data files needed).
#include "core/mgrs_convert.h"

#include <cstring>
#include <exception>
#include <memory>

#include "CoordinateConversionException.h"
#include "CoordinateType.h"
#include "ErrorMessages.h"
#include "GeodeticCoordinates.h"
#include "MGRS.h"
#include "MGRSorUSNGCoordinates.h"

namespace GeoMgrs {

namespace {

// Semi-major axis in metres and flattening of the WGS 84 ellipsoid.
constexpr double kMgrsWgs84A = 6378137.0;
constexpr double kMgrsWgs84F = 1 / 298.257223563;

// Maps the converter's message to an error code by comparing the whole text with the library's own
// constants. A message that matches none of them exactly, or a null one, becomes Other.
MgrsError MgrsClassify(const char* message)
{
    using MSP::CCS::ErrorMessages;
    if (!message)
        return MgrsError::Other;
    const std::string text(message);
    const auto is = [&text](const char* known) { return known && text == known; };
    if (is(ErrorMessages::latitude))
        return MgrsError::Latitude;
    if (is(ErrorMessages::longitude))
        return MgrsError::Longitude;
    if (is(ErrorMessages::mgrsString))
        return MgrsError::String;
    if (is(ErrorMessages::easting))
        return MgrsError::Easting;
    if (is(ErrorMessages::northing))
        return MgrsError::Northing;
    if (is(ErrorMessages::zone))
        return MgrsError::Zone;
    return MgrsError::Other;
}

// Each thread gets its own converter, built on its first call and then reused, so conversions need
// no lock. The code array is static and therefore outlives every converter built from it.
MSP::CCS::MGRS& MgrsConverter()
{
    static char code[] = "WE";
    thread_local MSP::CCS::MGRS converter(kMgrsWgs84A, kMgrsWgs84F, code);
    return converter;
}

}  // namespace

// Angles are in radians. The output is cleared first, so after an error it is empty rather than
// left from an earlier call.
MgrsError GeodeticToMgrs(double latitude, double longitude, int precision, std::string& mgrs)
{
    mgrs.clear();
    try {
        // The library takes longitude before latitude, the reverse of this function's parameters.
        MSP::CCS::GeodeticCoordinates position(MSP::CCS::CoordinateType::geodetic, longitude, latitude);
        std::unique_ptr<MSP::CCS::MGRSorUSNGCoordinates> result(
            MgrsConverter().convertFromGeodetic(&position, precision));
        if (!result)
            return MgrsError::Other;
        mgrs = result->MGRSString();
        return MgrsError::None;
    } catch (MSP::CCS::CoordinateConversionException& e) {
        return MgrsClassify(e.getMessage());
    } catch (const std::exception&) {
        return MgrsError::Other;
    }
}

// Unlike Mgrs::ToGeodetic, this answers in radians, tells the kinds of error apart and sets both
// outputs to 0 when it fails.
MgrsError MgrsToGeodetic(const std::string& mgrs, double& latitude, double& longitude)
{
    latitude = longitude = 0;
    // Blanks between the groups are not part of the reference.
    std::string compact;
    // "18S UJ 23383 08450" becomes "18SUJ2338308450", 15 characters; the length limit applies to
    // this compact form.
    for (char c : mgrs)
        if (c != ' ' && c != '\t')
            compact += c;
    // The converter's string field holds 20 characters.
    if (compact.empty() || compact.size() > 20)
        return MgrsError::String;
    try {
        MSP::CCS::MGRSorUSNGCoordinates text(MSP::CCS::CoordinateType::militaryGridReferenceSystem, compact.c_str());
        std::unique_ptr<MSP::CCS::GeodeticCoordinates> result(MgrsConverter().convertToGeodetic(&text));
        if (!result)
            return MgrsError::Other;
        latitude = result->latitude();
        longitude = result->longitude();
        return MgrsError::None;
    } catch (MSP::CCS::CoordinateConversionException& e) {
        return MgrsClassify(e.getMessage());
    } catch (const std::exception&) {
        return MgrsError::Other;
    }
}

// The ids do not follow the enum's order, so they cannot be computed from its value. A result of 0
// does not mean success, since Other gives it too.
uint32_t MgrsErrorStringId(MgrsError error)
{
    switch (error) {
    case MgrsError::Latitude:
        return 259;
    case MgrsError::Longitude:
        return 250;
    case MgrsError::String:
        return 251;
    case MgrsError::Easting:
        return 252;
    case MgrsError::Northing:
        return 253;
    case MgrsError::Zone:
        return 254;
    default:
        return 0;
    }
}

}  // namespace GeoMgrs
