// MGRS references to positions against GeographicLib's GeoConvert: references it writes for points
// around the world (both hemispheres, a zone edge, the polar UPS areas) read back to
// the same place, and texts that are no reference are refused.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <numbers>
#include <string>

#include "core/mgrs_convert.h"

namespace {

// GeoConvert's answer to one input line with the given options; empty on failure.
std::string MgrsGeoConvert(const std::string& options, const std::string& input)
{
    const std::string command = "echo '" + input + "' | GeoConvert " + options + " 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return {};
    char line[256] = {};
    std::string out = std::fgets(line, sizeof line, pipe) ? line : "";
    pclose(pipe);
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
        out.pop_back();
    return out;
}

// The position in degrees; false for any converter error.
bool MgrsDegrees(const std::string& mgrs, double& latitude, double& longitude)
{
    if (GeoMgrs::MgrsToGeodetic(mgrs, latitude, longitude) != GeoMgrs::MgrsError::None)
        return false;
    latitude *= 180 / std::numbers::pi;
    longitude *= 180 / std::numbers::pi;
    return true;
}

TEST(Mgrs, ReferencesOfGeoConvertReadBackToTheirPoints)
{
    const char* points[] = {"38.8977 -77.0365", "-33.8568 151.2153", "21.4098 -157.9161", "47.9560 16.3930",
                            "0.0001 0.0001",    "64.0 5.9999",       "-54.8 -68.3",       "85.5 20.0",
                            "-87.0 -120.0"};
    for (const char* point : points) {
        const std::string mgrs = MgrsGeoConvert("-m -p 0", point);
        ASSERT_FALSE(mgrs.empty()) << point;
        double expectedLat = 0, expectedLon = 0;
        ASSERT_EQ(std::sscanf(MgrsGeoConvert("-p 6", mgrs).c_str(), "%lf %lf", &expectedLat, &expectedLon), 2);
        double lat = 0, lon = 0;
        ASSERT_TRUE(MgrsDegrees(mgrs, lat, lon)) << mgrs;
        // GeoConvert answers the centre of the 1 m square, we its corner: within a metre.
        const double metresPerDegree = 111320.0;
        const double north = (lat - expectedLat) * metresPerDegree;
        const double east = (lon - expectedLon) * metresPerDegree * std::cos(expectedLat * std::numbers::pi / 180);
        EXPECT_LT(std::hypot(north, east), 1.0) << mgrs;
    }
    double lat = 0, lon = 0;
    EXPECT_TRUE(MgrsDegrees("18S UJ 23383 08450", lat, lon));  // blanks between the groups
    EXPECT_NEAR(lat, 38.90719, 1e-4);
}

TEST(Mgrs, TextsThatAreNoReferenceAreRefused)
{
    const std::string tooLong(64, '1');
    const char* texts[] = {"", "   ", "hello", "18SUJ233830845", "99ZZZ1234567890", "18SUJ23383084501234567",
                           tooLong.c_str()};
    for (const char* text : texts) {
        double lat = 7, lon = 7;
        EXPECT_FALSE(MgrsDegrees(text, lat, lon)) << text;
    }
}

} // namespace
