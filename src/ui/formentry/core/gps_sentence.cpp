/*
 * Turns the bytes of a receiver into a fix and a fix into display texts. LineAssembler cuts the
 * stream into lines and keeps the unfinished rest for its next call; ReadFix takes one such line,
 * proves its frame and checksum, and only then looks at the fields. Angles are whole thousandths
 * of a minute from there on, so 60000 units make a degree in the parser and in both text
 * functions.
 */
#include "ui/formentry/core/gps_sentence.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/mgrs_convert.h"

namespace {

int GpsHexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// Empty fields are kept, so a field's index does not depend on what the receiver left out. The
// views point into the caller's line and are valid only as long as it is.
std::vector<std::string_view> GpsFields(std::string_view body)
{
    std::vector<std::string_view> out;
    size_t start = 0;
    while (true) {
        const size_t comma = body.find(',', start);
        out.push_back(body.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
        if (comma == std::string_view::npos)
            return out;
        start = comma + 1;
    }
}

// "ddmm.mmmm" (degDigits 2) or "dddmm.mmmm" (3) in thousandths of a minute.
bool GpsReadAngle(std::string_view text, size_t degDigits, int64_t limitDegrees, int64_t& value)
{
    if (text.size() < degDigits + 2)
        return false;
    int64_t degrees = 0;
    for (size_t i = 0; i < degDigits; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return false;
        degrees = degrees * 10 + (text[i] - '0');
    }
    // Minutes: two digits, optionally a point and up to nine decimals.
    std::string_view minutes = text.substr(degDigits);
    int64_t whole = 0;
    size_t i = 0;
    for (; i < minutes.size() && minutes[i] != '.'; ++i) {
        if (minutes[i] < '0' || minutes[i] > '9' || i >= 2)
            return false;
        whole = whole * 10 + (minutes[i] - '0');
    }
    // Exactly two minute digits are required. The longitude "1131.000" lacks its leading zero: it
    // reads as 113 degrees with the single minute digit "1", so i is 1 and it is refused.
    if (i != 2 || whole >= 60)
        return false;
    double fraction = 0, scale = 0.1;
    if (i < minutes.size()) {
        ++i;
        if (minutes.size() - i > 9)
            return false;
        for (; i < minutes.size(); ++i, scale /= 10) {
            if (minutes[i] < '0' || minutes[i] > '9')
                return false;
            fraction += (minutes[i] - '0') * scale;
        }
    }
    // Rounds to the nearest unit: 0.0006 minutes becomes 1 and 0.0004 becomes 0. The limit below
    // is inclusive, so exactly 90 or 180 degrees passes. The value is written even when the limit
    // refuses it.
    value = degrees * 60000 + whole * 1000 + int64_t(std::llround(fraction * 1000));
    return value <= limitDegrees * 60000;
}

} // namespace

namespace GpsSentence {

std::vector<std::string> LineAssembler::Feed(std::string_view bytes)
{
    std::vector<std::string> lines;
    for (char c : bytes) {
        if (c == '\n' || c == '\r') {
            // The LF of a CR LF pair finds an empty line and adds nothing.
            if (!m_overflow && !m_line.empty())
                lines.push_back(m_line);
            m_line.clear();
            m_overflow = false;
            continue;
        }
        if (c == '$' && !m_line.empty()) {
            // A new sentence without a line end before it: the broken one goes.
            m_line.clear();
            m_overflow = false;
        }
        if (m_overflow)
            continue;
        // The 2 stands for CR and LF, so 80 characters fit and the 81st drops the line. While
        // m_overflow is set m_line is empty, so a "$" does not restart it; only a line end does.
        if (m_line.size() + 2 >= kMaxLine) {
            m_line.clear();
            m_overflow = true;
            continue;
        }
        m_line += c;
    }
    return lines;
}

// Writes to fix only when it returns Parse::Fix; with any other result the caller's value is
// untouched.
Parse ReadFix(std::string_view line, Fix& fix)
{
    if (line.size() + 2 > kMaxLine || line.substr(0, 7) != "$GPGGA,")
        return Parse::NotFix;
    const size_t star = line.rfind('*');
    // The star must be followed by exactly two characters.
    if (star == std::string_view::npos || star + 3 != line.size())
        return Parse::BadChecksum;
    const int hi = GpsHexDigit(line[star + 1]), lo = GpsHexDigit(line[star + 2]);
    if (hi < 0 || lo < 0)
        return Parse::BadChecksum;
    // The checksum is the XOR of everything between "$" and "*", both excluded.
    unsigned sum = 0;
    for (size_t i = 1; i < star; ++i)
        sum ^= uint8_t(line[i]);
    if (sum != unsigned(hi * 16 + lo))
        return Parse::BadChecksum;
    const std::vector<std::string_view> f = GpsFields(line.substr(7, star - 7));
    // time, lat, N/S, long, E/W, quality, ...
    if (f.size() < 6)
        return Parse::Malformed;
    // An empty quality counts as no fix; anything but a single digit is malformed.
    if (f[5].size() != 1 || f[5][0] < '0' || f[5][0] > '9')
        return f[5].empty() ? Parse::NoFix : Parse::Malformed;
    const int quality = f[5][0] - '0';
    if (quality == 0)
        return Parse::NoFix;
    int64_t lat = 0, lon = 0;
    if (f[1].empty() || f[3].empty())
        return Parse::NoFix;
    if (!GpsReadAngle(f[1], 2, 90, lat) || !GpsReadAngle(f[3], 3, 180, lon))
        return Parse::Malformed;
    if (f[2] == "S")
        lat = -lat;
    else if (f[2] != "N")
        return Parse::Malformed;
    if (f[4] == "W")
        lon = -lon;
    else if (f[4] != "E")
        return Parse::Malformed;
    fix = {lat, lon, quality};
    return Parse::Fix;
}

std::wstring CoordinateText(int64_t v, bool latitude, const std::wstring& degreeSign)
{
    // Splitting the absolute value keeps the remainder positive: -999 gives 0 degrees and 0.999
    // minutes, and only the hemisphere letter carries the sign.
    const int64_t a = v < 0 ? -v : v;
    const wchar_t* hemisphere = latitude ? (v < 0 ? L"S" : L"N") : (v < 0 ? L"W" : L"E");
    wchar_t minutes[32];
    std::swprintf(minutes, 32, L"%0.3f", double(a % 60000) / 1000.0);
    return std::to_wstring(a / 60000) + degreeSign + minutes + L" " + hemisphere;
}

std::wstring GridText(const Fix& fix)
{
    constexpr double kRadiansPerUnit = 3.14159265358979323846 / 180.0 / 60000.0;
    std::string mgrs;
    if (GeoMgrs::GeodeticToMgrs(double(fix.latitude) * kRadiansPerUnit, double(fix.longitude) * kRadiansPerUnit, 5,
                                mgrs) != GeoMgrs::MgrsError::None)
        return {};
    // Two zone digits, the band, two square letters and five digits each for easting and northing
    // make 15. The text is ASCII, so widening it character by character is enough.
    return std::wstring(mgrs.begin(), mgrs.begin() + std::min<size_t>(mgrs.size(), 15));
}

} // namespace GpsSentence
