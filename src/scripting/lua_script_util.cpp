// CLuaScriptUtil: degrees, minutes and seconds, MGRS, and XML escaping for scripts.
#include "scripting/lua_script_util.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "core/mgrs_convert.h"
#include "core/res_string.h"
#include "core/text_util.h"
#include "platform/win32/unicode.h"

namespace {

// Converts coordinates between decimal degrees, degree-minute-second text and MGRS for scripts,
// and escapes text for XML. Three of the converters return a text and also fill a table with its
// parts; ConvertToDecimalDegree has no table and leaves a message in m_lastError instead. The Util
// helpers parse strictly and throw std::invalid_argument, which happens before a table is touched,
// so a caller has to expect both an exception and an empty result.
constexpr const char* kUtilBadCast = "bad lexical cast: source type value could not be interpreted as target";

// The whole text as a double (the lexical conversion's rules); throws otherwise.
double UtilToDouble(const std::string& text)
{
    std::string_view s = text;
    // std::from_chars accepts a minus but no plus, so a plus is dropped here. The test of end
    // below refuses trailing text such as 12x.
    if (!s.empty() && s[0] == '+')
        s.remove_prefix(1);
    double v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (s.empty() || ec != std::errc() || end != s.data() + s.size())
        throw std::invalid_argument(kUtilBadCast);
    return v;
}

// Optional sign and digits; throws otherwise.
long long UtilToInteger(const std::string& text)
{
    std::string_view s = text;
    bool negative = false;
    if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
        negative = s[0] == '-';
        s.remove_prefix(1);
    }
    long long v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (s.empty() || ec != std::errc() || end != s.data() + s.size())
        throw std::invalid_argument(kUtilBadCast);
    // The magnitude is parsed before the sign is applied, so the lowest long long, whose magnitude
    // does not fit, throws.
    return negative ? -v : v;
}

std::string UtilG17(double v)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.17g", v);
    return buf;
}

std::string UtilFormat(const char* fmt, long long v)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, fmt, v);
    return buf;
}

bool UtilIsNumeric(const std::string& text) { return GlobalUtil::RemoveDotAndDash(Unicode::FromUtf8(text)); }

std::string UtilMessage(uint32_t id) { return id ? Unicode::ToUtf8(LoadResString(id)) : std::string(); }

}  // namespace

std::string CLuaScriptUtil::ConvertToDegreeMinSecDir(const std::string& decimal, int kind, ScriptUtilTable& table)
{
    std::string degree, min, sec, tenth, dir;
    if (UtilIsNumeric(decimal)) {
        const size_t point = decimal.find('.');
        // The degrees are parsed as an integer apart from the fraction, so .5 has an empty degree
        // part and throws, while 0.5 converts.
        const std::string degreeText = decimal.substr(0, point);
        long long degrees = UtilToInteger(degreeText);
        const double fraction = point == std::string::npos ? 0.0 : UtilToDouble(decimal.substr(point));
        // For -12.0625 with kind 2 the fraction .0625 gives 3.75 minutes, the .75 gives 45
        // seconds, and the result is "-012 03 45 W".
        const double m = fraction * 60;
        long long minutes = (long long)m;
        std::string last = UtilG17(m);
        long long seconds = 0;
        bool hasTenth = false;
        long long tenths = 0;
        if (const size_t p = last.find('.'); p != std::string::npos) {
            const double s = UtilToDouble(last.substr(p)) * 60;
            last = UtilG17(s);
            // Seconds rounded to one decimal first ("%.1f"), then carried.
            if (std::isfinite(s)) {
                char buf[64];
                std::snprintf(buf, sizeof buf, "%.1f", s);
                const char* point = std::strchr(buf, '.');
                seconds = std::strtoll(buf, nullptr, 10);
                tenths = point ? point[1] - '0' : 0;
            }
            // The tenth appears only if the unrounded seconds have a fraction: 28.125 gives 28 and
            // .1, while 45 gives no tenth.
            hasTenth = last.find('.') != std::string::npos;
            // Rounding can reach 60. For 59.99999 there are 59.9994 minutes and 59.964 seconds,
            // which round to 60.0; the carry runs through the minutes and gives 60 degrees, 00
            // minutes, 00.0 seconds.
            if (seconds >= 60) {
                seconds -= 60;
                ++minutes;
            }
        }
        bool carried = false;
        if (minutes >= 60) {
            minutes -= 60;
            // The carry moves away from zero. For -0.99999 degrees is 0 and has lost its sign, so
            // the leading dash of the text decides and the result is -1.
            degrees += degrees < 0 || decimal[0] == '-' ? -1 : 1;
            carried = true;
        }
        min = UtilFormat("%02lld", minutes);
        sec = UtilFormat("%02lld", seconds);
        if (hasTenth)
            tenth = "." + std::to_string(tenths);
        // Taken from the whole value, because the integer part of -0.5 is 0 and would give N or E.
        const bool negative = decimal.find('-') != std::string::npos && UtilToDouble(decimal) < 0;
        const long long magnitude = degrees < 0 ? -degrees : degrees;
        if (kind == 1) {
            dir = negative ? "S" : "N";
            degree = UtilFormat(negative ? "-%02lld" : "%02lld", magnitude);
        } else if (kind == 2) {
            dir = negative ? "W" : "E";
            degree = UtilFormat(negative ? "-%03lld" : "%03lld", magnitude);
        } else {
            // Without a carry the degrees stay as the caller wrote them, leading zeros included.
            degree = carried ? std::to_string(degrees) : degreeText;
        }
    }
    // A text that is not numeric arrives here with all parts empty, so the result is three blanks.
    table.name = kind == 1 ? "Lat" : kind == 2 ? "Long" : "";
    table.fields = {{"degree", degree}, {"min", min}, {"sec", sec}, {"tenthofsec", tenth}, {"dir", dir}};
    return degree + " " + min + " " + sec + tenth + " " + dir;
}

std::string CLuaScriptUtil::ConvertToDecimalDegree(const std::string& text)
{
    std::vector<std::string> tokens;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && text[i] == ' ')
            ++i;
        const size_t start = i;
        while (i < text.size() && text[i] != ' ')
            ++i;
        if (i > start)
            tokens.push_back(text.substr(start, i - start));
    }
    auto fail = [this](uint32_t id) {
        m_lastError = LoadResString(id);
        return std::string();
    };
    if (tokens.empty())
        return fail(258);
    // The checks of single parts come before the count, so a bad minute in a text of two parts
    // reports 255 and not 258.
    if (tokens.size() > 1 && !UtilIsNumeric(tokens[1]))
        return fail(255);
    if (tokens.size() > 2 && !UtilIsNumeric(tokens[2]))
        return fail(256);
    if (tokens.size() > 3) {
        bool letters = true;
        for (char c : tokens[3])
            letters = letters && ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'));
        if (!letters && tokens[3].size() == 1)
            return fail(257);
    }
    if (tokens.size() != 4)
        return fail(258);
    // The degree part was not checked above, so "x 1 2 N" throws here instead of setting
    // m_lastError.
    const double degrees = UtilToDouble(tokens[0]);
    const double minutes = UtilToDouble(tokens[1]);
    const double seconds = UtilToDouble(tokens[2]);
    const auto holds = [&text](char c) { return text.find(c) != std::string::npos; };
    if ((holds('N') || holds('S')) && degrees > 90)
        return fail(259);
    if (!(holds('N') || holds('S')) && (holds('E') || holds('W')) && degrees > 180)
        return fail(250);
    // Minutes and seconds are added to the magnitude and the sign is applied once at the end. "12
    // 03 45 S" gives 12 + 0.05 + 0.0125 and returns -12.062500; "-12 03 45 S" gives the same, not
    // a double negation.
    double value = std::fabs(degrees) + minutes / 60 + seconds / 3600;
    if (degrees < 0 || ((holds('S') || holds('W')) && !holds('-')))
        value = -value;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%f", value);
    m_lastError.clear();
    return buf;
}

std::string CLuaScriptUtil::ConvertGeodeticToMGRS(const std::string& latitude, const std::string& longitude,
                                                  ScriptUtilTable& table)
{
    std::string mgrs, error;
    // If either text is empty nothing is converted, and all fields stay empty, error included.
    if (!latitude.empty() && !longitude.empty()) {
        const double lat = UtilToDouble(latitude) * 3.141592653589793 / 180;
        const double lon = UtilToDouble(longitude) * 3.141592653589793 / 180;
        constexpr double kPi = 3.141592653589793;
        // The converter reports only the first of several range errors; both at once name
        // neither.
        const bool bothOutOfRange = (lat < -kPi / 2 || lat > kPi / 2) && (lon < -kPi || lon > 2 * kPi);
        const GeoMgrs::MgrsError code =
            bothOutOfRange ? GeoMgrs::MgrsError::Other : GeoMgrs::GeodeticToMgrs(lat, lon, 5, mgrs);
        if (code != GeoMgrs::MgrsError::None) {
            mgrs.clear();
            // Only the position errors have a message in this direction.
            if (code == GeoMgrs::MgrsError::Latitude || code == GeoMgrs::MgrsError::Longitude)
                error = UtilMessage(GeoMgrs::MgrsErrorStringId(code));
        }
    }
    std::string zone, square, easting, northing;
    if (!mgrs.empty()) {
        // A full text has 15 characters: 31UDQ4825111932 splits into zone 31U, square DQ, easting
        // 48251 and northing 11932. A shorter one is split after two characters.
        const size_t zoneLength = mgrs.size() < 15 ? 2 : 3;
        zone = mgrs.substr(0, zoneLength);
        if (mgrs.size() > zoneLength)
            square = mgrs.substr(zoneLength, 2);
        if (mgrs.size() > zoneLength + 2)
            easting = mgrs.substr(zoneLength + 2, 5);
        if (mgrs.size() > zoneLength + 7)
            northing = mgrs.substr(zoneLength + 7, 5);
    }
    table.name = "MGRS";
    table.fields = {{"gridzone", zone}, {"gridsquare", square}, {"easting", easting}, {"northing", northing},
                    {"error", error}};
    return mgrs;
}

std::string CLuaScriptUtil::ConvertMGRSToGeodetic(const std::string& mgrs, ScriptUtilTable& table)
{
    std::string lat, lon, error;
    double latitude = 0, longitude = 0;
    // A text of 64 characters or more is reported as a string error without reaching the
    // converter.
    const GeoMgrs::MgrsError code = mgrs.size() >= 64 ? GeoMgrs::MgrsError::String
                                                       : GeoMgrs::MgrsToGeodetic(mgrs, latitude, longitude);
    if (code == GeoMgrs::MgrsError::None) {
        double latDeg = latitude / 0.017453292519943295;
        double lonDeg = longitude / 0.017453292519943295;
        if (latDeg == 360)
            latDeg = 0;
        if (lonDeg == 360)
            lonDeg = 0;
        lat = UtilG17(latDeg);
        lon = UtilG17(lonDeg);
    } else if (code != GeoMgrs::MgrsError::Latitude && code != GeoMgrs::MgrsError::Longitude) {
        // The text errors (string, easting, northing, zone) have a message here.
        error = UtilMessage(GeoMgrs::MgrsErrorStringId(code));
    }
    table.name = "coordinates";
    table.fields = {{"lat", lat}, {"long", lon}, {"error", error}};
    // After a failure both numbers are empty and only the comma and blank are returned, so a
    // caller has to look at the fields.
    return lat + ", " + lon;
}

std::string EscapeScriptText(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    // Each input character is looked at once, so text that is already escaped gets escaped again.
    // Quotes pass unchanged, which suits element text but not a quoted attribute.
    for (char c : text) {
        if (c == '&')
            out += "&amp;";
        else if (c == '<')
            out += "&lt;";
        else if (c == '>')
            out += "&gt;";
        else
            out.push_back(c);
    }
    return out;
}
