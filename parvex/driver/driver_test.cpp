/*
 * Tests the driver's helpers from the bottom up: path, number and error text, the control file
 * snapshot, the log, the progress bar and lastly ControlReader. The log and control file tests
 * write real files into a temporary folder and compare what comes back. The reader tests go
 * through ReadControl, which loads control file text into a snapshot, runs both reading steps
 * against a fresh builder and returns the filled tables. Failures are checked as VbError numbers
 * or as lines in the log, depending on whether the code under test throws or logs.
 */
#include "parvex/builder/form_item_info.h"
#include "parvex/driver/control_file.h"
#include "parvex/driver/error_class.h"
#include "parvex/driver/main_module.h"
#include "parvex/driver/parvex_test_util.h"
#include "parvex/driver/progress.h"
#include "parvex/driver/vb.h"

#include <gtest/gtest.h>

#include <locale.h>

#include <algorithm>
#include <cstdlib>

#include "core/private_profile.h"
#include "core/text_util.h"
#include "tests/support/temp_dir.h"

using namespace parvex;

namespace {

TEST(ParvexText, PathsReplacingAndNumbers)
{
    // The backslash decides here although a slash comes later, so "x/y.ini" counts as the file
    // name.
    EXPECT_EQ(FolderOfPath(L"C:\\data\\x/y.ini"), L"C:\\data\\");
    EXPECT_EQ(FolderOfPath(L"/tmp/a.ini"), L"/tmp/");
    EXPECT_EQ(FolderOfPath(L"a.ini"), L"");
    EXPECT_EQ(BaseNameOfPath(L"/tmp/tmp_PowerPointControlFile_AB.ini"), L"tmp_PowerPointControlFile_AB");
    // Just the last extension is cut off.
    EXPECT_EQ(BaseNameOfPath(L"C:\\x\\a.b.c"), L"a.b");
    EXPECT_EQ(BaseNameOfPath(L"noext"), L"noext");
    EXPECT_EQ(ReplaceAll(L"a.ppt", L".ppt", L".pptx"), L"a.pptx");
    // The replacement is plain text matching with no notion of an extension: ".ppt" is also found
    // at the start of ".pptx", which gains a second x.
    EXPECT_EQ(ReplaceAll(L"b.pptx", L".ppt", L".pptx"), L"b.pptxx");
    // Inserted text is not searched again; otherwise replacing "a" by "aa" would not end. An empty
    // search text leaves the input as it was.
    EXPECT_EQ(ReplaceAll(L"aXa", L"a", L"aa"), L"aaXaa");
    EXPECT_EQ(ReplaceAll(L"abc", L"", L"x"), L"abc");

    struct Case {
        const wchar_t* text;
        int value;  // or -error number
    };
    // -6 stands for overflow and -13 for a type mismatch. Halves go to the even neighbour, so 2.5
    // gives 2 and 3.5 gives 4. Hex text fills the 16-bit pattern, which makes "&HFFFF" -1 and not
    // an overflow.
    const Case cases[] = {
        {L"0", 0}, {L" 12 ", 12}, {L"-32768", -32768}, {L"32767", 32767}, {L"32768", -6}, {L"2.5", 2},
        {L"3.5", 4}, {L"&HFF", 255}, {L"&HFFFF", -1}, {L"", -13}, {L"abc", -13}, {L"1e3", -13}, {L"99999999999", -6},
    };
    // A thrown error is turned into its negative number, so one table can hold both good and
    // failing input.
    for (const auto& c : cases) {
        int got;
        try {
            got = CInt(c.text);
        } catch (const VbError& e) {
            got = -e.number;
        }
        EXPECT_EQ(got, c.value) << GlobalUtil::ToUtf8(c.text);
    }
    // Val: the leading decimal number, "." as the point, nothing else read as a number.
    const std::pair<const wchar_t*, double> vals[] = {
        {L"1.5", 1.5}, {L" 2.25pt", 2.25}, {L"-3", -3}, {L"1,5", 1}, {L".5", 0.5}, {L"", 0},
        {L"pt", 0},    {L"0x10", 0},       {L"nan", 0}, {L"inf", 0}, {L"1e3", 1},  {L"1.2.3", 1.2},
    };
    for (const auto& [text, value] : vals)
        EXPECT_EQ(Val(text), value) << GlobalUtil::ToUtf8(text);
    EXPECT_EQ(RoundHalfEven(0.5), 0);
    EXPECT_EQ(RoundHalfEven(1.5), 2);
    EXPECT_EQ(RoundHalfEven(-2.5), -2);
    // The first addition reaches 32767, the largest value that fits, and the second has to throw.
    Int16 i = 32766;
    i += 1;
    EXPECT_THROW(i += 1, VbError);
    const VbError e(9, "Parvex", "Subscript out of range", 2);
    // The two forms differ in the space before "Error" and in the word "Line". The comparison
    // stops after that prefix, so the text behind it is not pinned down here.
    EXPECT_EQ(ErrorReportLine(e).substr(0, 42), "9 (Parvex) Subscript out of range 2 Error ");
    EXPECT_EQ(ErrorReportLine(e, true).substr(0, 47), "9 (Parvex) Subscript out of range 2Error Line: ");
}

TEST(ParvexText, SnapshotAnswersAsTheProfileReader)
{
    TempDir dir("parvex_ini");
    const auto ini = dir / "c.ini";
    // The text holds the awkward cases on purpose: blanks around a key and its value, quotes, an
    // empty value, a repeated key, a section repeated in other case and a value of 40000
    // characters.
    ASSERT_TRUE(test::WriteControlFile(ini, "[HostApp]\n StringFile = \"x y\" \nEmpty=\n[counts]\nphotos=2\n"
                                            "photos=9\n[COUNTS]\ndiagrams=4\n[Long]\nv=" +
                                                std::string(40000, 'a') + "\n"));
    PrivateProfileSnapshot snap;
    ASSERT_TRUE(snap.Load(ini.wstring()));
    const std::pair<const wchar_t*, const wchar_t*> keys[] = {
        {L"hostapp", L"stringfile"}, {L"HostApp", L"Empty"}, {L"HostApp", L"Missing"}, {L"Counts", L"Photos"},
        {L"counts", L"diagrams"}, {L"nosection", L"x"}};
    // The expected answers come from GetPrivateProfileStringW on the same file, so the snapshot
    // has to agree with it on duplicates and missing keys too.
    for (const auto& [s, k] : keys)
        EXPECT_EQ(snap.Get(s, k, L"def"), GetPrivateProfileStringW(s, k, L"def", ini.wstring())) << GlobalUtil::ToUtf8(k);
    EXPECT_EQ(snap.Get(L"HostApp", L"StringFile", L""), L"x y");
    // The 40000 characters are cut to 32767.
    EXPECT_EQ(snap.Get(L"Long", L"v", L"").size(), 32767u);
    PrivateProfileSnapshot none;
    // A failed load leaves a snapshot that can still be asked and answers with the default.
    EXPECT_FALSE(none.Load((dir / "missing.ini").wstring()));
    EXPECT_EQ(none.Get(L"a", L"b", L"d"), L"d");
}

TEST(ParvexLog, HeaderLinesAndFailures)
{
    TempDir dir("parvex_log");
    ErrorClass log;
    // A fixed clock makes the date line predictable.
    log.now = [] { return std::time_t(1582323600); };
    log.AppVersion = "1.4.0";
    log.LogFilePath = dir.path().string() + "/";
    log.LogFileName = "tmp_x.log";
    log.CurrentIniFile = "x.ini";
    log.CreateHeader();
    log.LogProcessError("before");
    log.CurrentTemplate = "Cover.pptx";
    log.LogProcessError("Ünïcode");
    log.CreateHeader();  // a second run appends
    const auto lines = test::ReadLines(dir / "tmp_x.log");
    ASSERT_EQ(lines.size(), 12u);
    EXPECT_EQ(lines[0], " ");
    EXPECT_EQ(lines[1], "Starting Date: " + ErrorClass::TimeStamp(1582323600) + "\t");
    EXPECT_EQ(lines[1].size(), std::string("Starting Date: 02/21/2020 22:20\t").size());
    EXPECT_EQ(lines[2], "Current Version: [1.4.0]");
    EXPECT_EQ(lines[3], "Current Ini File: x.ini");
    // The brackets hold the current template and stay empty until one is set.
    EXPECT_EQ(test::Body(lines[5]), "[] before");
    EXPECT_EQ(test::Body(lines[6]), "[Cover.pptx] Ünïcode");
    EXPECT_EQ(lines[8].substr(0, 15), "Starting Date: ");

    // Logging into a folder that does not exist must neither throw nor create the folder.
    ErrorClass lost;
    lost.LogFilePath = (dir / "no" / "folder/").string();
    lost.LogFileName = "x.log";
    lost.CreateHeader();
    lost.LogProcessError("gone");
    EXPECT_FALSE(std::filesystem::exists(dir / "no"));
}

// The log's folder may end in either separator, as paths from the command line do; the
// log lands in that folder, never beside it under a name holding a backslash.
TEST(ParvexLog, FolderEndsInEitherSeparator)
{
    for (const char* sep : {"/", "\\"}) {
        TempDir dir("parvex_log_sep");
        std::filesystem::create_directory(dir / "cases");
        ErrorClass log;
        log.LogFilePath = dir.path().string() + sep + "cases" + sep;
        log.LogFileName = "tmp_c.log";
        log.CreateHeader();
        log.LogProcessError("line");
        const auto lines = test::ReadLines(dir / "cases" / "tmp_c.log");
        // Five header lines and one entry.
        EXPECT_EQ(lines.size(), 6u) << sep;
        size_t entries = 0;
        // Counts whatever lies beside "cases". A backslash taken as part of a file name would
        // leave a file such as "cases\tmp_c.log" here and raise the count.
        for (const auto& e : std::filesystem::directory_iterator(dir.path()))
            entries += e.path().filename() == "cases" ? 0 : 1;
        EXPECT_EQ(entries, 0u) << sep;
    }
}

// The stamp keeps month, day, year, hour and minute in that order and takes the
// separators of the user's locale; a log written under it shows them.
TEST(ParvexLog, StampUsesTheUserSeparators)
{
    // This locale object just probes whether the locale is installed; TimeStamp is given the name,
    // not the object.
    locale_t de = newlocale(LC_TIME_MASK, "de_DE.UTF-8", locale_t(0));
    if (!de)
        GTEST_SKIP() << "de_DE.UTF-8 is not installed";
    freelocale(de);
    const std::time_t t = 1582323600;
    const std::string c = ErrorClass::TimeStamp(t, "C");
    ASSERT_EQ(c.size(), 16u);
    // In MM/DD/YYYY HH:MM the separators sit at offsets 2, 5, 10 and 13.
    EXPECT_EQ(c.substr(2, 1) + c.substr(5, 1) + c.substr(10, 1) + c.substr(13, 1), "// :");
    std::string dotted = c;
    std::replace(dotted.begin(), dotted.end(), '/', '.');
    EXPECT_EQ(ErrorClass::TimeStamp(t, "de_DE.UTF-8"), dotted);

    const char* was = std::getenv("LC_ALL");
    // The value is copied because the pointer from getenv may not stay valid after setenv. Later
    // on, the pointer is just tested for null.
    const std::string saved = was ? was : "";
    setenv("LC_ALL", "de_DE.UTF-8", 1);
    TempDir dir("parvex_log_de");
    ErrorClass log;
    log.now = [t] { return t; };
    log.LogFilePath = dir.path().string() + "/";
    log.LogFileName = "tmp_de.log";
    // The entry has to be written while LC_ALL is changed, because the stamp takes its locale at
    // this moment.
    log.LogProcessError("line");
    // The variable is put back ahead of the ASSERT below, which leaves the test on failure and
    // would otherwise pass the German locale on to later tests.
    if (was)
        setenv("LC_ALL", saved.c_str(), 1);
    else
        unsetenv("LC_ALL");
    const auto lines = test::ReadLines(dir / "tmp_de.log");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], dotted + "\t[] line");
}

TEST(ParvexProgress, FillPositionAndFailures)
{
    // The fill is a bar of width 3495 that slides in from the left: -3495 is empty, 0 is full, and
    // 3 of 6 gives -1747.5.
    EXPECT_FLOAT_EQ(ProgressFillLeft(3, 0, 6), -3495.0f + 3495.0f / 2);
    EXPECT_FLOAT_EQ(ProgressFillLeft(6, 0, 6), 0.0f);
    EXPECT_FLOAT_EQ(ProgressFillLeft(0, 0, 6), -3495.0f);
    // The drawn fill is as wide as the bar: half the range fills the left half.
    const struct {
        int16_t value;
        float left, right;
    } spans[] = {{3, 0, 3495.0f / 2}, {6, 0, 3495}, {0, 0, 0}, {8, 3495.0f / 3, 3495}};
    for (const auto& c : spans) {
        // VisibleFill clips the sliding bar to the range 0 to 3495. A value of 8 of 6 puts the
        // left edge at 3495 / 3 = 1165, past the start, and the right edge is cut at 3495.
        const ProgressFillSpan s = VisibleFill(ProgressFillLeft(c.value, 0, 6));
        EXPECT_FLOAT_EQ(s.left, c.left) << c.value;
        EXPECT_FLOAT_EQ(s.right, c.right) << c.value;
    }
    TempDir dir("parvex_pb");
    ErrorClass log;
    log.LogFilePath = dir.path().string() + "/";
    log.LogFileName = "p.log";
    HeadlessProgress pb(&log);
    pb.UpdatePB(3, 0, 6, 10);
    // An empty range is a division by zero, error 11. In the next call the range of 60000 does not
    // fit 16 bits, error 6. Both are logged and not thrown.
    pb.UpdatePB(1, 0, 0, 10);
    pb.UpdatePB(1, -30000, 30000, 10);
    EXPECT_FLOAT_EQ(pb.fillLeft, -3495.0f / 2);  // unchanged by the failures
    const auto lines = test::ReadLines(dir / "p.log");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(test::Body(lines[0]).substr(0, 52), "[] FormItemInfoCls::UpdatePB - 11 (Parvex) Division ");
    EXPECT_EQ(test::Body(lines[1]).substr(0, 45), "[] FormItemInfoCls::UpdatePB - 6 (Parvex) Ove");
    // The message label: Windows-1256 bytes taken as Windows-1252 for en-US only.
    const struct {
        const wchar_t* text;
        const wchar_t* locale;
        const wchar_t* label;
    } labels[] = {
        {L"\u0645\u0631\u062D\u0628\u0627", L"en-US", L"\u00E3\u00D1\u00CD\u00C8\u00C7"},
        {L"\u0645\u0631\u062D\u0628\u0627", L"ar-SA", L"\u0645\u0631\u062D\u0628\u0627"},
        {L"Slide 2 - 5", L"EN-us", L"Slide 2 - 5"},
        {L"\u4E2D", L"en-US", L"?"},
    };
    // U+0645 is byte E3 in Windows-1256, and Windows-1252 shows that byte as U+00E3. ASCII text is
    // the same in both code pages, and U+4E2D has no byte there, so it becomes "?".
    for (const auto& c : labels)
        EXPECT_EQ(ProgressLabelText(c.text, c.locale), c.label) << c.locale;

    std::wstring v = L"0";
    pb.SetRTLLayout(v);
    EXPECT_FALSE(pb.rtl);
    v = L"1";
    pb.SetRTLLayout(v);
    EXPECT_TRUE(pb.rtl);
}

// Reads a control file's items as the sequence does; returns the builder.
struct Read {
    FormItemInfoCls builder;
    // Copied out because the reader itself ends with ReadControl.
    std::vector<std::wstring> templates;
    bool tableIndicator = false;
};

// Runs both reading steps over the given text. The counts are passed in separately and not read
// from the text, so each must match the numbered sections there. A VbError from the reader goes
// through to the caller.
Read ReadControl(const std::string& ini, ControlCounts counts)
{
    TempDir dir("parvex_ctl");
    test::WriteControlFile(dir / "c.ini", ini);
    PrivateProfileSnapshot snap;
    snap.Load((dir / "c.ini").wstring());
    Read r;
    r.builder.SetDelimiter(L"\u00B6");
    HeadlessProgress pb(nullptr);
    // The reader keeps references to the snapshot, the builder and the progress window, so all
    // three are declared before it and outlive it.
    ControlReader reader{snap, r.builder, pb, counts};
    reader.progressTotal = int16_t(counts.formItems + counts.photos + counts.videos + counts.diagrams + counts.customImages);
    r.builder.InitializeContainers();
    reader.ReadFormItems();
    reader.ReadMedia();
    r.templates = reader.templates;
    r.tableIndicator = reader.TableItemIndicator();
    // The bar ends full if each counted section took exactly one step. With nothing counted no
    // update is made, and the fill stays at its empty starting position.
    EXPECT_FLOAT_EQ(pb.fillLeft, reader.progressTotal ? 0.0f : -3495.0f);
    return r;
}

// The ten sections lead through each branch of ReadFormItems: an item ahead of any template, a
// selector, a label, highlights with and without a value, cells of two tables, and items with
// numbered and single links.
TEST(ParvexControlFile, FormItemsTablesAndTemplates)
{
    const auto r = ReadControl(R"([FormItem1]
Name=txtEarly
Value=e
[FormItem2]
Name=slideselector
Value=Cover.pptx
[FormItem3]
Name=txtOfficer
Type=fiText
Value=a<br />b
Label=Officer
[FormItem4]
Name=h
Type=FIHIGHLIGHTRGN
Value=
TableName=tblA
Row=1
Column=2
[FormItem5]
Name=c1
TableName=tblA
Row=1
Column=1
Value=a<br />b
[FormItem6]
Name=c2
TableName=tblB
Row=2
Value=x
[FormItem7]
Name=hl
Type=fiHighlightRgn
Value=yellow
TableName=tblA
Row=3
[FormItem8]
Name=linked
LinkReferenceCount=2
LinkReference1=D1
LinkReference2=D2
LinkReference=P1
[FormItem9]
Name=single
LinkReference=D9
[FormItem10]
Name=has¶pilcrow
Value=v¶w
)",
                               ControlCounts{10, 0, 0, 0, 0});
    ASSERT_EQ(r.templates, (std::vector<std::wstring>{L"", L"Cover.pptx"}));
    const Table& items = r.builder.FormItems();
    using R = Record;
    // Entry 0 is not an item, so 8 means seven: five named form items, one label and one table
    // placeholder.
    EXPECT_EQ(items.size(), 8u);
    // Read before the selector, so it belongs to slide "0".
    EXPECT_EQ(items[1], (R{L"0", L"txtEarly", L"e", L"", L"0"}));
    EXPECT_EQ(items[2], (R{L"1", L"txtOfficer", L"a<br />b", L"fiText", L"0"}));
    EXPECT_EQ(items[3], (R{L"1", L"txtOfficerlbl", L"Officer", L"fiText", L""}));
    EXPECT_EQ(items[4], (R{L"1", L"tblA", L"", L"fiText", L""}));  // one placeholder per slide group
    // Two numbered links plus the single one make a count of 3, with P1 in last place.
    EXPECT_EQ(items[5], (R{L"1", L"linked", L"", L"", L"3", L"D1", L"D2", L"P1"}));
    EXPECT_EQ(items[6], (R{L"1", L"single", L"", L"", L"1", L"D9"}));
    EXPECT_EQ(items[7][1], L"has\u00B6pilcrow");
    EXPECT_EQ(items[7][2], L"v\u00B6w");  // stays one field
    const Table& cells = r.builder.TableCells();
    ASSERT_EQ(cells.size(), 4u);
    EXPECT_EQ(cells[1], (R{L"1", L"tblA", L"1", L"2", L""}));  // empty highlight is a cell
    EXPECT_EQ(cells[2], (R{L"1", L"tblA", L"1", L"1", L"a\r\nb"}));
    // The section has no Column, so the reader's default "0" is stored. Table tblB also got no
    // placeholder of its own among the form items.
    EXPECT_EQ(cells[3], (R{L"1", L"tblB", L"2", L"0", L"x"}));
    ASSERT_EQ(r.builder.Highlights().size(), 2u);
    EXPECT_EQ(r.builder.Highlights()[1], (R{L"1", L"tblA", L"3", L"yellow"}));
    EXPECT_EQ(r.builder.FindFormItem(L"TXTOFFICER"), 2);
    // The item exists on slide 0, so a search limited to slide 1 returns -1.
    EXPECT_EQ(r.builder.FindFormItemOnSlide(L"txtEarly", 1), -1);
    // The stored value still has "<br />"; the line break appears when the value is fetched. An
    // unknown name gives the text "-1".
    EXPECT_EQ(r.builder.GetFormItemValue(L"txtOfficer"), L"a\r\nb");
    EXPECT_EQ(r.builder.GetFormItemValue(L"nothing"), L"-1");

    // With no selector nextTemplate stays 1 and the cell sets the table marker to 1, so the
    // indicator is on while the template list holds just entry 0.
    const auto t = ReadControl("[FormItem1]\nName=c\nTableName=t\nValue=1\n", ControlCounts{1, 0, 0, 0, 0});
    EXPECT_TRUE(t.tableIndicator);
    EXPECT_EQ(t.templates.size(), 1u);
}

TEST(ParvexControlFile, MediaSectionsAndFailures)
{
    const auto r = ReadControl(R"([Photo1]
width=640
height=480
path=/p/1.jpg
name=one
guid=G1
descrip=Photo 1
ItemCount=2
MetaItem1=PhotoSecurityClass
Label1=Class
Text1=SECRET
Type1=fiCombo
MetaItem2=photosecurityclass
Text2=ignored
[Video1]
path=/v.mp4
ItemCount=1
MetaItem1=VideoSecurityClass
Text1=CONFIDENTIAL
[Diagram1]
path=/d.png
linkcount=1
link1=Photo1,1,2,3,4
[CustomImage1]
path=/c.png
[logo]
width=10
height=20
path=/logo.png
)",
                               ControlCounts{0, 1, 1, 1, 1});
    using R = Record;
    ASSERT_EQ(r.builder.Photos().size(), 2u);
    // The meta items follow the count in groups of four: key, label, text and type. The second key
    // differs in case from PhotoSecurityClass, so its text is kept but does not replace SECRET as
    // the class.
    EXPECT_EQ(r.builder.Photos()[1], (R{L"Photo1", L"640", L"480", L"/p/1.jpg", L"one", L"Photo 1", L"G1", L"SECRET",
                                       L"", L"2", L"PhotoSecurityClass", L"Class", L"SECRET", L"fiCombo",
                                       L"photosecurityclass", L"", L"ignored", L""}));
    EXPECT_EQ(r.builder.Videos()[1][field::kClass], L"CONFIDENTIAL");
    // Width, height and ratio come from the reader's defaults, and the link text is kept as one
    // field, commas included.
    EXPECT_EQ(r.builder.Diagrams()[1], (R{L"Diagram1", L"100", L"100", L"/d.png", L"1.0", L"", L"", L"1", L"Photo1,1,2,3,4"}));
    EXPECT_EQ(r.builder.CustomImages()[1], (R{L"CustomImage1", L"", L"", L"/c.png", L"", L""}));
    EXPECT_EQ(r.builder.Logo(), (R{L"10", L"20", L"/logo.png"}));
    EXPECT_EQ(r.builder.FindPhoto(L"photo1"), 1);
    EXPECT_EQ(r.builder.FindDiagram(L"Photo1"), -1);
    EXPECT_EQ(r.builder.FindCustomImage(L"CUSTOMIMAGE1"), 1);

    // A count that is not a decimal integer in the 16-bit range is a failure of the step.
    const struct {
        const char* ini;
        // The order is form items, diagrams, photos, videos, custom images, so the third number
        // asks for one photo.
        ControlCounts counts;
    } bad[] = {
        {"[Photo1]\nItemCount=many\n", {0, 0, 1, 0, 0}},
        {"[Photo1]\nItemCount=2.5\n", {0, 0, 1, 0, 0}},
        {"[Video1]\nItemCount=&H2\n", {0, 0, 0, 1, 0}},
        {"[Diagram1]\nlinkcount=1.0\n", {0, 1, 0, 0, 0}},
        {"[FormItem1]\nName=x\nLinkReferenceCount=99999\n", {1, 0, 0, 0, 0}},
        {"[FormItem1]\nName=x\nLinkReferenceCount=&H1\n", {1, 0, 0, 0, 0}},
    };
    // CInt alone would accept "2.5", "1.0" and the "&H" forms, so these cases hold only as long as
    // the reader uses its stricter check.
    for (const auto& b : bad)
        EXPECT_THROW(ReadControl(b.ini, b.counts), VbError) << b.ini;
    // Blanks around the number are allowed, and a negative count reads no meta items. The photo is
    // still saved, which gives entry 0 plus one.
    EXPECT_EQ(ReadControl("[Photo1]\nItemCount= -1 \n", ControlCounts{0, 0, 1, 0, 0}).builder.Photos().size(), 2u);
}

} // namespace
