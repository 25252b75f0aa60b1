// The measurement table writers: the Part's cases written into an "AllForm" element as
// the print book does, then read back by an independent reader (Python's xml.etree).
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "capture/measure/measure_tables.h"
#include "capture/measure/measure_test_util.h"
#include "core/json_util.h"
#include "platform/win32/unicode.h"
#include "platform/xml/xml_cursor.h"
#include "tests/support/temp_dir.h"

namespace {

// Runs the measurement table writers on small JSON texts and compares the result with expected row
// counts and element paths. WriteTables builds an "AllForm" document and calls the three writers
// in turn; ReadBack saves a document to a temporary file and has Python list it, one line per
// element. A case thus checks both the returned number and the XML a different parser sees. The
// last test goes through the reply function instead, which takes raw text.
struct TableRun {
    int rows[3] = {0, 0, 0};
    std::string summary;  // what xml.etree reads back
};

// Every element of the document as its path, cells as path=value, as Python's
// xml.etree reads them.
std::string ReadBack(const XmlCursor& xml)
{
    TempDir dir("measure_tables");
    const auto path = dir.path() / "form.xml";
    // The stream is a temporary that closes at the end of this statement, so the file is complete
    // before Python opens it.
    std::ofstream(path) << Unicode::ToUtf8(xml.GetDoc());
    // The shell takes the script between double quotes, so the Python text uses single quotes
    // alone. A cell prints its path and text and returns, which keeps its "value" child out of the
    // listing; a cell lacking that child would raise an error and cut the listing short.
    const std::string script =
        "/usr/bin/python3 -c \"import sys, xml.etree.ElementTree as ET\n"
        "def walk(e, p):\n"
        "    p = p + '/' + e.tag\n"
        "    v = e.find('value')\n"
        "    if e.get('datatype') == 'fiText':\n"
        "        print(p + '=' + (v.text or ''))\n"
        "        return\n"
        "    print(p)\n"
        "    for c in e: walk(c, p)\n"
        "walk(ET.parse(sys.argv[1]).getroot(), '')\" " +
        path.string();
    std::string summary;
    FILE* f = popen(script.c_str(), "r");
    char buf[512];
    // Lines longer than the buffer arrive in pieces and are joined by the appending; without a
    // pipe the summary stays empty.
    while (f && std::fgets(buf, sizeof buf, f))
        summary += buf;
    if (f)
        pclose(f);
    return summary;
}

// The caller's frame: "AllForm", the three writers, the label only while none wrote a row.
TableRun WriteTables(const wchar_t* json, const std::wstring& label)
{
    // Must exist before the writers run, since the increment caption in the expected output is
    // string 5587 of this table.
    MeasureStrings strings;
    JsonDocument doc;
    EXPECT_TRUE(JsonUtil::ParseJson(json, doc));
    XmlCursor xml;
    xml.AddElem(L"AllForm");
    xml.IntoElem();
    TableRun run;
    run.rows[0] = MeasureTables::WriteStationLineTable(xml, doc, label);
    run.rows[1] = MeasureTables::WriteTriangulationTable(xml, doc, run.rows[0] ? L"" : label);
    // The sum blanks the label if either earlier table has rows: counts of 0 and 1 leave the X/Y
    // table without a heading.
    run.rows[2] = MeasureTables::WriteXyTable(xml, doc, run.rows[0] + run.rows[1] ? L"" : label);
    xml.OutOfElem();
    run.summary = ReadBack(xml);
    return run;
}

TEST(MeasureTables, SecondStationLineCarriesTheLabelAgain)
{
    // The two station lines give 1 row, for the single marker. The line without markers still gets
    // its element and label but no increment cell, the number 7 as description reads back as empty
    // text, and an array in place of the triangulation object gives no table.
    const TableRun r = WriteTables(
        LR"({"stationLines":[{"stationLineIncrement":0,"markers":[]},
            {"stationLineIncrement":10,"markers":[{"id":"1","description":7,"formattedStation":"10'",
              "formattedDirection":"L","formattedDistance":"4'"}]}],
            "triangulationMeasurements":[1,2]})",
        L"Scene 1");
    EXPECT_EQ(r.rows[0], 1);
    EXPECT_EQ(r.rows[1], 0);
    EXPECT_EQ(r.rows[2], 0);
    EXPECT_EQ(r.summary,
              "/AllForm\n"
              "/AllForm/StationLineBody\n"
              "/AllForm/StationLineBody/StationLine\n"
              "/AllForm/StationLineBody/StationLine/CH\n"
              "/AllForm/StationLineBody/StationLine/CH/DiagramLabel=Scene 1\n"
              "/AllForm/StationLineBody/StationLine\n"
              "/AllForm/StationLineBody/StationLine/CH\n"
              "/AllForm/StationLineBody/StationLine/CH/DiagramLabel=Scene 1\n"
              "/AllForm/StationLineBody/StationLine/CH/Increment=Station Line Increment: 0'\n"
              "/AllForm/StationLineBody/StationLine/Item\n"
              "/AllForm/StationLineBody/StationLine/Item/Id=1\n"
              "/AllForm/StationLineBody/StationLine/Item/Description=\n"
              "/AllForm/StationLineBody/StationLine/Item/Station=10'\n"
              "/AllForm/StationLineBody/StationLine/Item/Direction=L\n"
              "/AllForm/StationLineBody/StationLine/Item/Distance=4'\n");
}

TEST(MeasureTables, OnlyTheTablesWithRowsAreAdded)
{
    // The sole station line has no markers, so its table is left out whole and the label moves on
    // to triangulation. The X/Y marker lacks a description and still gets an empty cell for it.
    const TableRun r = WriteTables(
        LR"({"stationLines":[{"markers":[]}],
            "triangulationMeasurements":{"markerPoints":[{"id":"M","description":"tyre","refPt1":"A",
              "formattedDistance1":"3 m","refPt2":"B","formattedDistance2":"4 m"}]},
            "xyMeasurements":[{"markers":[{"id":"P","formattedXDistance":"1","formattedYDistance":"2"}]}]})",
        L"Lot");
    EXPECT_EQ(r.rows[0], 0);
    EXPECT_EQ(r.rows[1], 1);
    EXPECT_EQ(r.rows[2], 1);
    EXPECT_EQ(r.summary,
              "/AllForm\n"
              "/AllForm/TriangulationBody\n"
              "/AllForm/TriangulationBody/CH\n"
              "/AllForm/TriangulationBody/CH/DiagramLabel=Lot\n"
              "/AllForm/TriangulationBody/Item\n"
              "/AllForm/TriangulationBody/Item/Id=M\n"
              "/AllForm/TriangulationBody/Item/Description=tyre\n"
              "/AllForm/TriangulationBody/Item/RefPt1=A\n"
              "/AllForm/TriangulationBody/Item/Distance1=3 m\n"
              "/AllForm/TriangulationBody/Item/RefPt2=B\n"
              "/AllForm/TriangulationBody/Item/Distance2=4 m\n"
              "/AllForm/XyBody\n"
              "/AllForm/XyBody/Xy\n"
              "/AllForm/XyBody/Xy/Item\n"
              "/AllForm/XyBody/Xy/Item/Id=P\n"
              "/AllForm/XyBody/Xy/Item/X=1\n"
              "/AllForm/XyBody/Xy/Item/Y=2\n"
              "/AllForm/XyBody/Xy/Item/Description=\n");
    // A string for the station lines and an object for the markers are the wrong JSON types; they
    // give no rows instead of an error.
    const TableRun none = WriteTables(LR"({"stationLines":"no","xyMeasurements":[{"markers":{}}]})", L"Lot");
    EXPECT_EQ(none.rows[0] + none.rows[1] + none.rows[2], 0);
    EXPECT_EQ(none.summary, "/AllForm\n");
}

// The rasterizer's reply as the print book passes it: the tables go inside "AllForm"
// and only a "fieldMeasurements" object gives any.
TEST(MeasureTables, ReplyGivesTheTablesOfItsMeasurementObject)
{
    MeasureStrings strings;
    const wchar_t* xyOnly =
        LR"({"width":300,"fieldMeasurements":{"stationLines":[],"xyMeasurements":[{"markers":[{"id":"P"}]}]}})";
    struct Case {
        const wchar_t* reply;
        int rows;
        const char* summary;
    } cases[] = {
        {xyOnly, 1,
         "/AllForm\n/AllForm/XyBody\n/AllForm/XyBody/Xy\n/AllForm/XyBody/Xy/CH\n"
         "/AllForm/XyBody/Xy/CH/DiagramLabel=Lot\n/AllForm/XyBody/Xy/Item\n/AllForm/XyBody/Xy/Item/Id=P\n"
         "/AllForm/XyBody/Xy/Item/X=\n/AllForm/XyBody/Xy/Item/Y=\n/AllForm/XyBody/Xy/Item/Description=\n"},
        {LR"({"fieldMeasurements":[{"xyMeasurements":[]}]})", 0, "/AllForm\n"},
        {LR"({"width":300})", 0, "/AllForm\n"},
        {L"not json", 0, "/AllForm\n"},
        {L"", 0, "/AllForm\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Unicode::ToUtf8(c.reply));
        XmlCursor xml;
        xml.AddElem(L"AllForm");
        // The cursor stays on "AllForm" without IntoElem, as this function writes inside the
        // element at the current position.
        EXPECT_EQ(MeasureTables::WriteFieldMeasurementTables(xml, c.reply, L"Lot"), c.rows);
        EXPECT_EQ(ReadBack(xml), c.summary);
    }
}

} // namespace
