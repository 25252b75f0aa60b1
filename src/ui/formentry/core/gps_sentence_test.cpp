/*
 * Checks the path from received bytes to form texts: assembling lines, reading the fix sentence,
 * formatting coordinates and building the grid reference. Expected values are written out by hand
 * except for the grid reference, which is compared with the output of the installed GeoConvert
 * tool. Most sentences are framed with a freshly computed checksum, so a row fails for the reason
 * it is meant to show and not for its checksum.
 */
#include "ui/formentry/core/gps_sentence.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "core/text_util.h"

namespace {

// A sentence body ("GPGGA,...") framed with "$", its checksum and nothing else.
std::string Framed(const std::string& body)
{
    // The same XOR that ReadFix computes between "$" and "*". It stays within one byte, so two
    // hexadecimal digits always hold it.
    unsigned sum = 0;
    for (char c : body)
        sum ^= uint8_t(c);
    char tail[8];
    std::snprintf(tail, sizeof tail, "*%02X", sum);
    return "$" + body + tail;
}

TEST(GpsSentence, ReadsFixes)
{
    using P = GpsSentence::Parse;
    // The coordinates count only in rows that expect P::Fix; elsewhere they are fillers.
    struct Row {
        std::string line;
        P parse;
        int64_t latitude, longitude;
    };
    // Some rows depend on the order of the checks. The row with 70 added zeros has a right
    // checksum but is too long, so it ends as NotFix before the checksum is looked at. Quality 1
    // with empty coordinates is NoFix, not Malformed. The row with 0.0004 and 0.0006 minutes pins
    // the rounding to 0 and 1.
    const Row rows[] = {
        {Framed("GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,"), P::Fix, 48 * 60000 + 7038,
         11 * 60000 + 31000},
        {"$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47", P::Fix, 2887038, 691000},
        {Framed("GPGGA,1,3345.5,S,07030.25,W,2,,,,,,,,"), P::Fix, -(33 * 60000 + 45500), -(70 * 60000 + 30250)},
        {Framed("GPGGA,1,0000.0004,N,00000.0006,E,1"), P::Fix, 0, 1},
        {Framed("GPGGA,123519,4807.038,N,01131.000,E,0,00,,,,,,,"), P::NoFix, 0, 0},
        {Framed("GPGGA,123519,,,,,0,00,,,,,,,"), P::NoFix, 0, 0},
        {Framed("GPGGA,123519,,,,,1,00,,,,,,,"), P::NoFix, 0, 0},
        {"$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*48", P::BadChecksum, 0, 0},
        {"$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,", P::BadChecksum, 0, 0},
        {"$GPGGA,123519,4807.038,N,01131.000,E,1,08*G1", P::BadChecksum, 0, 0},
        {Framed("GPGGA,1,4860.000,N,01131.000,E,1"), P::Malformed, 0, 0},
        {Framed("GPGGA,1,9100.000,N,01131.000,E,1"), P::Malformed, 0, 0},
        {Framed("GPGGA,1,4807.038,X,01131.000,E,1"), P::Malformed, 0, 0},
        {Framed("GPGGA,1,48a7.038,N,01131.000,E,1"), P::Malformed, 0, 0},
        {Framed("GPGGA,1,4807.038,N,1131.000,E,1"), P::Malformed, 0, 0},
        {Framed("GPGGA,1,4807.038,N"), P::Malformed, 0, 0},
        {Framed("GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W"), P::NotFix, 0, 0},
        {Framed("GPGGA,1,4807.038,N,01131.000,E,1," + std::string(70, '0')), P::NotFix, 0, 0},
        {"", P::NotFix, 0, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.line);
        GpsSentence::Fix fix;
        ASSERT_EQ(GpsSentence::ReadFix(r.line, fix), r.parse);
        if (r.parse == P::Fix) {
            EXPECT_EQ(fix.latitude, r.latitude);
            EXPECT_EQ(fix.longitude, r.longitude);
        }
    }
}

TEST(GpsSentence, AssemblesLines)
{
    // One assembler serves the whole test, so each call starts with what the last one left: "$GPR"
    // waits here until "MC" joins it.
    GpsSentence::LineAssembler a;
    EXPECT_TRUE(a.Feed("$GPGGA,1,2").empty());
    EXPECT_EQ(a.Feed(",3*00\r\n\r\n$GPR"), std::vector<std::string>{"$GPGGA,1,2,3*00"});
    // A sentence cut off by the next "$" goes; an over-long line goes whole.
    EXPECT_EQ(a.Feed("MC$GPGGA,x\n"), std::vector<std::string>{"$GPGGA,x"});
    // The line end after the dropped text also clears the overflow, so the next line is read
    // normally.
    EXPECT_TRUE(a.Feed(std::string(200, 'x') + "\n").empty());
    // 79 characters fit within the limit with CR and LF counted; 81 do not. The "ok" shows that
    // the line after a dropped one survives.
    EXPECT_EQ(a.Feed(std::string(79, 'y') + "\n" + std::string(81, 'z') + "\nok\n"),
              (std::vector<std::string>{std::string(79, 'y'), "ok"}));
}

TEST(GpsSentence, CoordinateTexts)
{
    const std::wstring deg = L"\x00b0";
    // The literal is split after the degree sign because a hexadecimal escape takes every
    // hexadecimal digit that follows, and the "7" would become part of it.
    EXPECT_EQ(GpsSentence::CoordinateText(48 * 60000 + 7038, true, deg), L"48\x00b0" L"7.038 N");
    EXPECT_EQ(GpsSentence::CoordinateText(-(11 * 60000 + 31000), false, deg), L"11\x00b0" L"31.000 W");
    // Less than one degree south: the whole degrees are 0, so the hemisphere alone tells the side.
    EXPECT_EQ(GpsSentence::CoordinateText(-999, true, deg), L"0\x00b0" L"0.999 S");
    EXPECT_EQ(GpsSentence::CoordinateText(180 * 60000, false, deg), L"180\x00b0" L"0.000 E");
}

TEST(GpsSentence, GridReferenceAgreesWithGeoConvert)
{
    // Positions on both sides of the equator and of Greenwich, all in zones with two-digit
    // numbers.
    const GpsSentence::Fix fixes[] = {
        {48 * 60000 + 7038, 11 * 60000 + 31000, 1},
        {-(33 * 60000 + 45500), -(70 * 60000 + 30250), 1},
        {40 * 60000 + 44512, -(73 * 60000 + 59347), 1},
        {64 * 60000 + 8001, -(21 * 60000 + 56123), 1},
    };
    std::string input;
    for (const auto& f : fixes) {
        char line[64];
        // GeoConvert reads degrees, latitude first. Nine decimals are far finer than the metre
        // compared below.
        std::snprintf(line, sizeof line, "%.9f %.9f\n", double(f.latitude) / 60000.0, double(f.longitude) / 60000.0);
        input += line;
    }
    // The text holds only digits, points, minus signs, blanks and line ends, so neither the
    // shell's quotes nor printf's format can trip over it. With -m the tool prints MGRS, with -p 0
    // to the metre.
    FILE* p = ::popen(("printf '" + input + "' | /usr/bin/GeoConvert -m -p 0").c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string out;
    char buf[256];
    // The output is drained before pclose, whose result is the exit status of the tool, the last
    // command of the pipe.
    while (size_t n = fread(buf, 1, sizeof buf, p))
        out.append(buf, n);
    ASSERT_EQ(::pclose(p), 0);
    size_t at = 0;
    for (const auto& f : fixes) {
        const size_t nl = out.find('\n', at);
        ASSERT_NE(nl, std::string::npos);
        const std::string expected = out.substr(at, nl - at);
        at = nl + 1;
        const std::string grid = GlobalUtil::ToUtf8(GpsSentence::GridText(f));
        SCOPED_TRACE(expected);
        // The fixed length makes the cuts below valid: five characters of zone and square, then
        // five digits each of easting and northing.
        ASSERT_EQ(grid.size(), 15u);
        // Both truncate to the metre; a position on a metre line may fall either way.
        EXPECT_EQ(grid.substr(0, 10), expected.substr(0, 10));
        EXPECT_LE(std::abs(std::stoi(grid.substr(5, 5)) - std::stoi(expected.substr(5, 5))), 1);
        EXPECT_LE(std::abs(std::stoi(grid.substr(10, 5)) - std::stoi(expected.substr(10, 5))), 1);
    }
}

} // namespace
