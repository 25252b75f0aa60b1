// Script utility conversions: a table of documented cases, a model of the degree
// conversion, and MGRS against GeographicLib's GeoConvert.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <sstream>

#include "core/res_string.h"
#include "scripting/lua_script_util.h"
#include "tests/support/temp_dir.h"

namespace {

// Runs the command with input on stdin; its stdout.
std::string RunWithInput(const std::string& command, const std::string& input, const TempDir& dir)
{
    // The input goes through a file because popen in mode "r" gives only the command's output end.
    // The path stands between single quotes for the shell, so it must not contain one itself.
    const auto in = dir.Write("input.txt", input);
    std::string out;
    FILE* p = ::popen((command + " < '" + in.string() + "'").c_str(), "r");
    // A command that cannot be started gives empty output; the callers notice it because the
    // number of lines then differs from the number of cases.
    if (!p)
        return out;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    ::pclose(p);
    return out;
}

// getline drops the line ends, and a final newline adds no empty entry: "a\nb\n" gives two lines.
// The count can therefore be compared directly with the number of inputs.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// While it lives, a resource string is its own number, so a test can tell which message was
// chosen: id 258 reads "message 258". The destructor puts an empty loader back, so an instance
// must outlive the conversions it serves.
struct UtilStrings {
    UtilStrings()
    {
        SetResStringLoader([](uint32_t id) { return L"message " + std::to_wstring(id); });
    }
    ~UtilStrings() { SetResStringLoader({}); }
};

std::string Field(const ScriptUtilTable& t, const std::string& name)
{
    for (const auto& [k, v] : t.fields)
        if (k == name)
            return v;
    return "<none>";
}

}  // namespace

TEST(ScriptUtil, DegreesMinutesSecondsFromDecimal)
{
    struct Row {
        const char* value;
        int kind;
        const char* text;
        const char* table;
    };
    // The first row by hand: 0.8977 * 60 = 53.862, so 53 minutes; 0.862 * 60 = 51.72, so 51.7
    // seconds. Whole seconds appear without tenths when the input is exact (45.5), but with ".0"
    // when rounding produced them (10.016666).
    const Row rows[] = {
        {"38.8977", 1, "38 53 51.7 N", "Lat"},
        {"-77.0365", 2, "-077 02 11.4 W", "Long"},
        {"45.5", 1, "45 30 00 N", "Lat"},
        {"45", 1, "45 00 00 N", "Lat"},
        {"-0.5", 1, "-00 30 00 S", "Lat"},
        {"abc", 1, "   ", "Lat"},
        {"12.5", 3, "12 30 00 ", ""},
        // 44.96 seconds round to 45.0; 59.96 seconds carry into the minutes.
        {"10.01249", 1, "10 00 45.0 N", "Lat"},
        {"10.016666", 1, "10 01 00.0 N", "Lat"},
        {"10.99999", 2, "011 00 00.0 E", "Long"},
        // "%.1f" rounding: 0.44999999999999996 and 2.25 seconds.
        {"10.000125", 1, "10 00 00.4 N", "Lat"},
        {"10.000625", 1, "10 00 02.2 N", "Lat"},
        // Another kind writes the degrees as given, unless the seconds carried into them.
        {"45.99999", 3, "46 00 00.0 ", ""},
        {"-0.99999", 3, "-1 00 00.0 ", ""},
        {"-0.99999", 1, "-01 00 00.0 S", "Lat"},
    };
    CLuaScriptUtil util;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.value);
        ScriptUtilTable table;
        EXPECT_EQ(util.ConvertToDegreeMinSecDir(row.value, row.kind, table), row.text);
        EXPECT_EQ(table.name, row.table);
    }
    ScriptUtilTable table;
    util.ConvertToDegreeMinSecDir("38.8977", 1, table);
    // The seconds 51.7 are published in parts, and the tenths keep their point.
    EXPECT_EQ(Field(table, "degree"), "38");
    EXPECT_EQ(Field(table, "tenthofsec"), ".7");
    // Text without a digit before the decimal point throws, while "abc" in the rows above gives
    // only blanks.
    EXPECT_THROW(util.ConvertToDegreeMinSecDir(".5", 1, table), std::invalid_argument);
}

TEST(ScriptUtil, DegreesMinutesSecondsMatchTheModel)
{
    TempDir dir("script_util");
    std::mt19937 random(20261215);
    std::uniform_real_distribution<double> any(-180, 180);
    std::string input;
    std::vector<std::pair<std::string, int>> cases;
    // The decimals run from 1 to 7 and the kinds from 1 to 3. As 7 and 3 share no factor, each of
    // the 21 pairs turns up within 21 steps, and about 19 times in 400.
    for (int i = 0; i < 400; ++i) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.*f", 1 + i % 7, any(random));
        cases.emplace_back(buf, 1 + i % 3);
        // The model reads the same rounded text that the conversion gets, not the random double,
        // so both start from identical digits.
        input += std::string(buf) + " " + std::to_string(1 + i % 3) + "\n";
    }
    const std::vector<std::string> expected = Lines(RunWithInput(
        "/usr/bin/python3 " + std::string(VISTREL_TEST_DATA_DIR) + "/../../src/scripting/dms_model.py", input, dir));
    // This must stop the test, because the loop below indexes expected by case number.
    ASSERT_EQ(expected.size(), cases.size());
    CLuaScriptUtil util;
    for (size_t i = 0; i < cases.size(); ++i) {
        ScriptUtilTable table;
        EXPECT_EQ(util.ConvertToDegreeMinSecDir(cases[i].first, cases[i].second, table), expected[i]) << cases[i].first;
    }
}

TEST(ScriptUtil, DecimalFromDegreesMinutesSeconds)
{
    UtilStrings strings;
    struct Row {
        const char* text;
        const char* value;
        const wchar_t* error;
    };
    // 45 + 30/60 + 15/3600 = 45.5041666..., printed as 45.504167. A minus sign together with S
    // still gives one negation. Degrees are limited by direction: 95 fails for N and 181 for E.
    const Row rows[] = {
        {"45 30 15 S", "-45.504167", L""},
        {"-45 30 15 S", "-45.504167", L""},
        {"45 30 15 N", "45.504167", L""},
        {"45  30   15 N", "45.504167", L""},
        {"45 30", "", L"message 258"},
        {"45 30 N", "", L"message 256"},
        {"45 x 15 N", "", L"message 255"},
        {"45 30 15 1", "", L"message 257"},
        {"95 0 0 N", "", L"message 259"},
        {"181 0 0 E", "", L"message 250"},
        {"45 30 15 12", "45.504167", L""},
        {"", "", L"message 258"},
    };
    // One object serves all the rows, so a good row after a failing one also checks that the old
    // error message has been cleared.
    CLuaScriptUtil util;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(util.ConvertToDecimalDegree(row.text), row.value);
        EXPECT_EQ(util.GetErrMsg(), row.error);
    }
    EXPECT_THROW(util.ConvertToDecimalDegree("x 30 15 N"), std::invalid_argument);
}

TEST(ScriptUtil, MgrsAgreesWithGeoConvert)
{
    UtilStrings strings;
    TempDir dir("script_mgrs");
    std::mt19937 random(7);
    // The latitudes stay between 80 south and 84 north, where MGRS uses numbered zones; the polar
    // areas outside use a different form of grid reference.
    std::uniform_real_distribution<double> lat(-79.9, 83.9), lon(-179.9, 179.9);
    std::vector<std::pair<std::string, std::string>> positions;
    std::string input;
    for (int i = 0; i < 200; ++i) {
        char a[32], b[32];
        std::snprintf(a, sizeof a, "%.6f", lat(random));
        std::snprintf(b, sizeof b, "%.6f", lon(random));
        positions.emplace_back(a, b);
        input += std::string(a) + " " + b + "\n";
    }
    const std::vector<std::string> expected = Lines(RunWithInput("/usr/bin/GeoConvert -m -p 0", input, dir));
    // The loop indexes expected by position, so a short answer from the tool must end the test
    // here.
    ASSERT_EQ(expected.size(), positions.size());
    CLuaScriptUtil util;
    int same = 0;
    for (size_t i = 0; i < positions.size(); ++i) {
        ScriptUtilTable table;
        const std::string mgrs = util.ConvertGeodeticToMGRS(positions[i].first, positions[i].second, table);
        SCOPED_TRACE(positions[i].first + " " + positions[i].second + " -> " + mgrs);
        // Both truncate to the metre; a position on a metre line may fall either way.
        ASSERT_EQ(mgrs.size(), expected[i].size());
        // The last ten characters are five easting and five northing digits. What precedes them,
        // such as 18SUJ in 18SUJ2339407395, must match exactly; only the digits may differ.
        EXPECT_EQ(mgrs.substr(0, mgrs.size() - 10), expected[i].substr(0, expected[i].size() - 10));
        same += mgrs == expected[i];
        // And back: the south-west corner of the metre square.
        ScriptUtilTable back;
        const std::string pair = util.ConvertMGRSToGeodetic(mgrs, back);
        // 2e-5 degrees of latitude is about 2.2 m, enough for the distance of up to 1.4 m from a
        // point to the corner of its metre square. Degrees of longitude shrink towards the poles,
        // so the next check divides by the cosine: at latitude 60 it allows 4e-5.
        EXPECT_NEAR(std::stod(Field(back, "lat")), std::stod(positions[i].first), 2e-5);
        EXPECT_NEAR(std::stod(Field(back, "long")), std::stod(positions[i].second), 2e-5 / std::cos(std::stod(positions[i].first) * M_PI / 180));
        EXPECT_EQ(pair, Field(back, "lat") + ", " + Field(back, "long"));
    }
    // Up to 10 of the 200 texts may differ, for positions that fall on a metre line.
    EXPECT_GE(same, 190);

    ScriptUtilTable table;
    // The same table is passed to the calls below, and Field returns the first match, so these
    // checks also need each call to replace the fields of the one before.
    EXPECT_EQ(util.ConvertGeodeticToMGRS("95", "10", table), "");
    EXPECT_EQ(Field(table, "error"), "message 259");
    EXPECT_EQ(Field(table, "gridzone"), "");
    EXPECT_EQ(util.ConvertGeodeticToMGRS("10", "400", table), "");
    EXPECT_EQ(Field(table, "error"), "message 250");
    // Both out of range: no message.
    EXPECT_EQ(util.ConvertGeodeticToMGRS("95", "400", table), "");
    EXPECT_EQ(Field(table, "error"), "");
    EXPECT_EQ(util.ConvertMGRSToGeodetic("not a grid", table), ", ");
    EXPECT_EQ(Field(table, "error"), "message 251");
    // An overlong reference ends like an unreadable one: latitude and longitude are both empty and
    // only the separator remains.
    EXPECT_EQ(util.ConvertMGRSToGeodetic(std::string(80, '1'), table), ", ");
    EXPECT_EQ(util.ConvertGeodeticToMGRS("38.8977", "-77.0365", table), "18SUJ2339407395");
    EXPECT_EQ(Field(table, "gridzone"), "18S");
    EXPECT_EQ(Field(table, "gridsquare"), "UJ");
    EXPECT_EQ(Field(table, "easting"), "23394");
    // The northing keeps its leading zero; without it the digits could not be split evenly into
    // easting and northing.
    EXPECT_EQ(Field(table, "northing"), "07395");
}

TEST(ScriptUtil, EscapeTextEscapesMarkupOnly)
{
    // The ampersand that an escape brings in must not be escaped again, or "<" would end as
    // "&amp;lt;".
    EXPECT_EQ(EscapeScriptText("a & b < c > d \"q\" 'a'"), "a &amp; b &lt; c &gt; d \"q\" 'a'");
}
