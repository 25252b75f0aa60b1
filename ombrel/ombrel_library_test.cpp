// The shared object as the program sees it: its dynamic symbols, its own copy of the
// model's process state, and the entry points' codes and texts.
#include <gtest/gtest.h>

#include "ombrel/library_globals.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>

#include "capture/image/is_image.h"
#include "core/fs_path.h"
#include "core/model_build.h"
#include "core/res_string.h"
#include "platform/archive/archive.h"
#include "ombrel/ombrel.h"
#include "ombrel/ombrel_test_util.h"
#include "platform/win32/unicode.h"
#include "platform/xml/base64.h"
#include "platform/xml/xml_cursor.h"

namespace {

// The build passes its output folder in as a macro, so the test inspects the library that was just
// built.
std::string LibraryPath() { return std::string(VISTREL_BINARY_DIR) + "/bin/libOmbrel.so"; }

// Collects what the command writes to standard output; its exit status is not reported. A command
// that can't be started gives an empty string.
std::string RunCommand(const std::string& command)
{
    std::string out;
    if (FILE* p = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0)
            out.append(buffer, n);
        ::pclose(p);
    }
    return out;
}

// Owns the string that one entry point hands back and frees it on leaving the scope, also after a
// failed assertion. Use a new object for each call: a second call through the same pointer would
// overwrite the first string without freeing it.
struct OutText {
    wchar_t* text = nullptr;
    ~OutText() { SysFreeString(text); }
    // The length comes from the string's own prefix, so embedded zeros survive. A null pointer
    // reads as a marker text, which lets a test tell "nothing set" from "set to empty".
    std::wstring Get() const { return text ? std::wstring(text, SysStringLen(text)) : L"<null>"; }
};

} // namespace

// Compares the library's defined dynamic symbols with the full list, so a symbol that leaks out
// fails the test just as a missing entry point does. A new entry point has to be added to the list
// here and to the public header.
TEST(OmbrelLibrary, ExportsExactlyTheFifteenEntryPoints)
{
    const std::string out = RunCommand("nm -D --defined-only '" + LibraryPath() + "' | c++filt");
    std::set<std::string> names;
    size_t start = 0;
    while (start < out.size()) {
        size_t end = out.find('\n', start);
        // The last line may lack its newline; it then ends with the text.
        if (end == std::string::npos)
            end = out.size();
        const std::string line = out.substr(start, end - start);
        start = end + 1;
        // On a 64-bit system an nm line opens with 16 address digits, a space, a type letter and a
        // space, 19 characters in all. From there up to the first parenthesis is the demangled
        // name: "0000000000001a20 T finalizeOmbrel()" yields "finalizeOmbrel". Shorter lines hold
        // no name.
        if (line.size() > 19)
            names.insert(line.substr(19, line.find('(') - 19));
    }
    const std::set<std::string> expected = {
        "initializeOmbrel", "finalizeOmbrel", "convertLegacyDiagram", "convertSingleDiagram",
        "loadDiagramFromFile", "convertLegacyDiagramToTemplate", "loadDossekFromFile", "loadDossekFromString",
        "SvgUtil::ConvertLegacyFileToSvg", "SvgUtil::ConvertLegacyFolderToSvg",
        "SvgUtil::ConverLegacyTemplateToSvgTemplate", "SvgUtil::ConvertLegacyTemplatesToSvg",
        "SvgUtil::ConvertLegacySymbolsToSvg", "SvgUtil::CloneLegacySymbols", "SvgUtil::PrepareShapeMetrics"};
    EXPECT_EQ(names, expected) << out;
}

// Plays the program and the library in one process: the program's string table and imaging are set
// up first, then the library is started, ended and used. Neither side may disturb the other.
TEST(OmbrelLibrary, StartsBesideTheProgramsImagingAndKeepsItsOwnStrings)
{
    // The test process stands for the program: its own string table and imaging start.
    SetResStringLoader([](uint32_t id) { return id == 5883 ? std::wstring(L"program text") : std::wstring(); });
    // The imaging round trip answers 0 when it works. It runs once before the library starts and
    // again after it has ended, so a library that shut imaging down for the whole process would be
    // caught.
    EXPECT_EQ(CISImageEx::TestMemoryRoundTrip(), 0);
    {
        OutText out;
        EXPECT_EQ(initializeOmbrel(&out.text), DRAW_SERVICE_OK);
        EXPECT_EQ(out.Get(), L"");
    }
    finalizeOmbrel();
    EXPECT_EQ(CISImageEx::TestMemoryRoundTrip(), 0);  // still usable by the program

    OmbrelTest::TempFolder temp;
    const auto file = temp.path / "cut.kmw";
    std::vector<std::unique_ptr<kDrawing>> drawings;
    drawings.push_back(OmbrelTest::MakeDrawing(L"Plan"));
    std::vector<uint8_t> bytes = OmbrelTest::DocumentBytes(std::move(drawings), temp.path);
    // Half of a valid document keeps a proper beginning, so loading gets under way and then runs
    // out of data.
    bytes.resize(bytes.size() / 2);
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    OutText out;
    testing::internal::CaptureStderr();
    // The entry points take a non-const pointer, hence the cast. The temporary wide string lives
    // until the end of the statement, which covers the call. The call also comes after
    // finalizeOmbrel, so loading has to answer properly even then.
    EXPECT_EQ(loadDiagramFromFile(const_cast<wchar_t*>(file.wstring().c_str()), &out.text), DRAW_SERVICE_FAILED);
    testing::internal::GetCapturedStderr();
    EXPECT_NE(out.Get().find(L"is corrupted or truncated"), std::wstring::npos) << out.Get();
    // The library made its message from its own table, and the program's loader is still the one
    // in force here.
    EXPECT_EQ(LoadResString(5883), L"program text");
    // Back to the table the library's start leaves, which later tests of this process rely on.
    SetResStringLoader(&OmbrelGlobals::BuiltInString);
}

// A load that fails hands the caller the message of the library's own result: the
// library's texts, whatever the program's table says, with their arguments filled in.
TEST(OmbrelLibrary, LoadFailuresAnswerWithTheLibrarysMessages)
{
    // This loader has an answer for whatever id is asked. If the library ever took a text from the
    // program's table, the exact comparisons below would show "program" and a number.
    SetResStringLoader([](uint32_t id) { return L"program " + std::to_wstring(id); });
    OmbrelTest::TempFolder temp;
    const std::wstring missing = (temp.path / "none.kmw").wstring();
    const std::wstring empty = (temp.path / "empty.txt").wstring();
    // The file exists but holds no bytes, so opening succeeds and the content check is what fails.
    std::ofstream(temp.path / "empty.txt").close();
    const std::wstring openError = L"File open error: 2, 2 (" + missing + L") No such file or directory";
    // The "@" sign is outside the Base64 alphabet, so the prefix is accepted and the decoding
    // fails.
    const std::wstring badBase64 = L"data:;base64,@@@@";
    const std::wstring decodeError = L"Dossek document string decoding error. System error " + std::to_wstring(EINVAL) +
                                     L" occurred at location (Decode) . " + Unicode::FromUtf8(std::strerror(EINVAL));
    // The entry points in the table share one signature, which lets a single loop drive them. The
    // code is kept per row because the same bad text gives a different one by entry point: FAILED
    // from loadDossekFromString, NOT_LOADABLE from convertLegacyDiagram.
    struct Row {
        const char* what;
        DRAW_SERVICE_ERROR_CODE (*call)(wchar_t*, wchar_t**);
        const std::wstring& argument;
        DRAW_SERVICE_ERROR_CODE code;
        std::wstring message;
    } rows[] = {
        {"missing file", loadDossekFromFile, missing, DRAW_SERVICE_FAILED, openError},
        {"missing diagram file", loadDiagramFromFile, missing, DRAW_SERVICE_FAILED, openError},
        {"empty text file", convertLegacyDiagramToTemplate, empty, DRAW_SERVICE_FAILED,
         L"Dossek document content is invalid"},
        {"undecodable text", loadDossekFromString, badBase64, DRAW_SERVICE_FAILED, decodeError},
        {"undecodable diagram text", convertLegacyDiagram, badBase64, DRAW_SERVICE_NOT_LOADABLE, decodeError},
    };
    for (const Row& row : rows) {
        OutText out;
        EXPECT_EQ(row.call(const_cast<wchar_t*>(row.argument.c_str()), &out.text), row.code) << row.what;
        EXPECT_EQ(out.Get(), row.message) << row.what;
    }
    testing::internal::CaptureStderr();
    // The SvgUtil members have no text result. They answer a number, 120 for a file that fails to
    // load, and put the same load message on stderr behind a prefix naming the file.
    EXPECT_EQ(SvgUtil::ConvertLegacyFileToSvg(missing.c_str(), (temp.path / "none.svg").wstring().c_str()), 120);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              Unicode::ToUtf8(L"Error converting legacy file " + missing + L" - Dossek load failed: " + openError));
    // The checks above are non-fatal, so this line is reached even when one fails and later tests
    // get the expected table back.
    SetResStringLoader(&OmbrelGlobals::BuiltInString);
}

// Drives convertSingleDiagram with a valid block, a damaged one and a null pointer. The two extra
// layers are there for the output rules: "Field Measurements" is written but hidden, "Drag Image"
// is left out.
TEST(OmbrelLibrary, ConvertsAnArchivedDrawing)
{
    std::unique_ptr<kDrawing> drawing = OmbrelTest::MakeDrawing(L"Plan", 3);
    drawing->AddLayer(L"Drag Image");
    drawing->AddLayer(L"Field Measurements");
    std::unique_ptr<ShapeMemBlock> block = SaveObjectToMemory(*drawing);
    // Kept for comparison, since the caller still owns the block after the call and may use it
    // again.
    const ShapeMemBlock copy = *block;
    // The value 2 shows that the flag is tested for being non-zero, not for being 1.
    for (int flag : {0, 2}) {
        OutText out;
        ASSERT_EQ(convertSingleDiagram(block.get(), &out.text, flag), DRAW_SERVICE_OK) << out.Get();
        EXPECT_EQ(*block, copy);  // read, never changed
        XmlCursor svg;
        ASSERT_TRUE(svg.SetDoc(out.Get())) << out.Get();
        const std::wstring text = out.Get();
        EXPECT_EQ(text.find(L"<?xml"), std::wstring::npos);
        // The comment must stand at the very start, so neither an XML declaration nor white space
        // may come before it.
        EXPECT_EQ(text.find(L"<!--Belvarre diagram-->"), 0u) << text;
        EXPECT_EQ(text.find(L"nan"), std::wstring::npos);
        // FindElem moves the cursor to the element it finds, and the GetAttrib calls that follow
        // read from there. Keep each find directly ahead of the attributes that belong to it.
        ASSERT_TRUE(svg.FindElem(L"svg"));
        EXPECT_EQ(svg.GetAttrib(L"diagramVersion"), L"11");
        EXPECT_NE(text.find(L"sombrelVerConverted=\"8.1.0.0\""), std::wstring::npos);
        EXPECT_FALSE(svg.GetAttrib(L"viewBox").empty());
        // The template metadata must be present with the flag and absent without it, so the one
        // comparison covers both passes of the loop.
        EXPECT_EQ(svg.FindElem(L"/svg/metadata/template"), flag != 0) << text;
        EXPECT_TRUE(svg.FindElem(L"/svg/g/g[@data-dojo-attach-point='viewport']"));
        EXPECT_TRUE(svg.FindElem(L"/svg/g/g/g[@jqv-agent='measurementLayer']"));
        // Reads the measurement layer found just above, not the svg element.
        EXPECT_EQ(svg.GetAttrib(L"display"), L"none");
        EXPECT_EQ(text.find(L"dragimage"), std::wstring::npos);
    }
    // Three bytes are too few for an archived drawing. This and the null pointer share a code, but
    // their messages differ, so a caller can tell damaged data from no data.
    ShapeMemBlock junk = {1, 2, 3};
    OutText out;
    EXPECT_EQ(convertSingleDiagram(&junk, &out.text, 0), DRAW_SERVICE_NOT_LOADABLE);
    EXPECT_EQ(out.Get(), L"Diagram deserialization schema error");
    OutText none;
    EXPECT_EQ(convertSingleDiagram(nullptr, &none.text, 0), DRAW_SERVICE_NOT_LOADABLE);
    EXPECT_EQ(none.Get(), L"Diagram deserialization failed");
}

// Runs the folder, template and symbol converters over one temporary tree. The steps build on each
// other: later ones reuse the "in" and "out" folders, and the damaged file goes in last because
// the earlier runs expect success.
TEST(OmbrelLibrary, FileAndFolderConverters)
{
    OmbrelTest::TempFolder temp;
    auto write = [&](const std::string& name, std::vector<uint8_t> bytes) {
        std::ofstream(temp.path / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    };
    // The scene name is the marker that tells later which source file a converted drawing came
    // from.
    auto document = [&](const wchar_t* sceneName) {
        std::vector<std::unique_ptr<kDrawing>> drawings;
        drawings.push_back(OmbrelTest::MakeDrawing(sceneName));
        return OmbrelTest::DocumentBytes(std::move(drawings), temp.path);
    };
    std::filesystem::create_directories(temp.path / "in");
    std::filesystem::create_directories(temp.path / "out");
    // The four files check the selection. Both "plan" files map to plan.svg, the ".bak" file must
    // be passed over although ".kmw" occurs in its name, and the extension in capitals must still
    // match.
    write("in/plan.kmw", document(L"from kmw"));
    write("in/plan.qlpt", document(L"from template"));
    write("in/archive.kmw.bak", document(L"backup"));
    write("in/ROAD.KMW", document(L"road"));
    testing::internal::CaptureStderr();
    EXPECT_EQ(SvgUtil::ConvertLegacyTemplatesToSvg((temp.path / "in").wstring().c_str(),
                                                   (temp.path / "out").wstring().c_str(), L"Roads"),
              0);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("Ellapsed time (seconds) = "), std::string::npos);
    std::set<std::string> made;
    // Collecting the names into a set makes the check independent of the order in which the folder
    // is listed, and exposes extra output as well as missing output.
    for (const auto& e : std::filesystem::directory_iterator(temp.path / "out"))
        made.insert(e.path().filename().string());
    EXPECT_EQ(made, (std::set<std::string>{"plan.svg", "ROAD.svg"}));
    XmlCursor svg;
    ASSERT_TRUE(svg.Load((temp.path / "out" / "plan.svg").wstring()));
    ASSERT_TRUE(svg.FindElem(L"/svg/metadata/template"));
    EXPECT_EQ(svg.GetAttrib(L"sgroup"), L"Roads");
    // Both plan files were candidates for this target; the scene name shows that the template was
    // the one written.
    EXPECT_EQ(svg.GetAttrib(L"sname"), L"from template");
    // The template's extension in capitals still wins over the diagram of its name; a
    // diagram whose name differs in case has a target of its own.
    std::filesystem::create_directories(temp.path / "caps");
    // Source and target are the same folder here, and two names differ in case alone, so the test
    // needs a file system that keeps "plan" and "Plan" apart.
    write("caps/plan.kmw", document(L"from kmw"));
    write("caps/plan.QLPT", document(L"from template"));
    write("caps/Plan.kmw", document(L"other plan"));
    testing::internal::CaptureStderr();
    EXPECT_EQ(SvgUtil::ConvertLegacyTemplatesToSvg((temp.path / "caps").wstring().c_str(),
                                                   (temp.path / "caps").wstring().c_str(), L""),
              0);
    testing::internal::GetCapturedStderr();
    // Shows that plan.svg came from the template and that Plan.svg was not swallowed by it.
    for (const auto& [file, name] : {std::pair{"plan.svg", L"from template"}, std::pair{"Plan.svg", L"other plan"}}) {
        XmlCursor converted;
        ASSERT_TRUE(converted.Load((temp.path / "caps" / file).wstring())) << file;
        ASSERT_TRUE(converted.FindElem(L"/svg/metadata/template")) << file;
        EXPECT_EQ(converted.GetAttrib(L"sname"), name) << file;
    }

    // A template (a first scene with an icon label) carries its description as the
    // header's record: it wins over the scene's name and the group given.
    std::vector<std::unique_ptr<kDrawing>> labelled;
    labelled.push_back(OmbrelTest::MakeDrawing(L"Scene"));
    // This property supplies the icon label that makes the document count as a template.
    labelled.front()->SetProperty(30, L"Icon label");
    const std::vector<uint8_t> described = OmbrelTest::WithTrailingText(
        OmbrelTest::DocumentBytes(std::move(labelled), temp.path),
        L"<Template><Group>Bridges</Group><Label>Overpass</Label><Description>Two decks</Description>"
        L"<KeywordList><Keyword>deck</Keyword><Keyword>ramp</Keyword></KeywordList></Template>");
    // An empty result means that the text could not be attached, so there would be nothing worth
    // converting.
    ASSERT_FALSE(described.empty());
    std::filesystem::create_directories(temp.path / "one");
    write("one/overpass.kmt", described);
    EXPECT_EQ(SvgUtil::ConverLegacyTemplateToSvgTemplate((temp.path / "one/overpass.kmt").wstring().c_str(),
                                                         (temp.path / "out/overpass.svg").wstring().c_str(), L"Roads"),
              0);
    XmlCursor described_svg;
    ASSERT_TRUE(described_svg.Load((temp.path / "out" / "overpass.svg").wstring()));
    ASSERT_TRUE(described_svg.FindElem(L"/svg/metadata/template"));
    // The caller asked for "Roads", yet the group from the file's own record is the one that comes
    // out.
    EXPECT_EQ(described_svg.GetAttrib(L"sgroup"), L"Bridges");
    EXPECT_EQ(described_svg.GetAttrib(L"sname"), L"Overpass");
    EXPECT_EQ(described_svg.GetAttrib(L"sdescription"), L"Two decks");
    // The separate Keyword elements end up in a single attribute, joined by semicolons in their
    // original order.
    EXPECT_EQ(described_svg.GetAttrib(L"skeywords"), L"deck;ramp");

    // An SVG symbol that cannot be copied names the system's error at its location.
    std::ofstream(temp.path / "symbols.xml")
        << "<Symbols><Symbol><Filename>gone.svg</Filename><Legacy>0</Legacy></Symbol></Symbols>";
    testing::internal::CaptureStderr();
    // The entry is marked as not legacy and names an SVG file, so it is copied instead of
    // converted. The missing source makes that copy fail with code 130.
    EXPECT_EQ(SvgUtil::ConvertLegacySymbolsToSvg((temp.path / "in").wstring().c_str(),
                                                 (temp.path / "out").wstring().c_str(),
                                                 (temp.path / "symbols.xml").wstring().c_str()),
              130);
    EXPECT_NE(testing::internal::GetCapturedStderr().find(
                  "gone.svg, system message is System error 2 occurred at location (SvgUtil::CopySvgSymbol) . " +
                  std::string(std::strerror(ENOENT)) + "\n"),
              std::string::npos);

    // Thirty equal bytes are no document. A single bad file is enough to make the folder run
    // answer 120, the code a single file conversion gives.
    write("in/zz_bad.kmw", std::vector<uint8_t>(30, 7));
    testing::internal::CaptureStderr();
    EXPECT_EQ(SvgUtil::ConvertLegacyFolderToSvg((temp.path / "in").wstring().c_str(),
                                                (temp.path / "out").wstring().c_str()),
              120);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Error converting legacy file "), std::string::npos);
}

// Runs the symbol converter once per row with a list of one symbol, so the returned code belongs
// to that symbol alone.
TEST(OmbrelLibrary, SymbolConverterCodesPerSymbol)
{
    OmbrelTest::TempFolder temp;
    // This makes a directory whose name looks like a symbol file. The path exists but can't be
    // read as a document, which must give a different code from a path that isn't there.
    std::filesystem::create_directories(temp.path / "in" / "folder.kmw");
    std::filesystem::create_directories(temp.path / "out");
    {
        std::vector<std::unique_ptr<kDrawing>> drawings;
        drawings.push_back(std::make_unique<kDrawing>(L"Cone", DgmScale(2, 2, 20.0, 762)));
        // The drawing holds a single rectangle in a layer named "Symbol", unlike the drawings from
        // the shared helper.
        drawings.back()->AddLayer(L"Symbol")->GetShapes().AddTail(
            new kCfWrap(new cfRect(SPoint(0, 0), 800, 400, 0.0)));
        const std::vector<uint8_t> bytes = OmbrelTest::DocumentBytes(std::move(drawings), temp.path);
        std::ofstream(temp.path / "in" / "cone.kmw", std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    std::filesystem::create_directories(temp.path / "in" / "sub");
    // The same symbol one folder down, for the rows that reach it through a path with a backslash.
    std::filesystem::copy_file(temp.path / "in" / "cone.kmw", temp.path / "in" / "sub" / "kerb.kmw");
    // Two pairs of rows deserve care. A missing file is passed over with code 0 when Legacy is "1"
    // but gives 150 when it is "true". A path into a subfolder works with or without a leading
    // backslash, and its target takes the bare file name: "sub\kerb.kmw" becomes kerb.svg directly
    // in the output folder.
    struct Case {
        const char* symbol;  // the Symbol element's children
        int code;
        const char* line;  // expected on stderr ("" for none)
        const char* made;  // target that must exist afterwards ("" for none)
    } cases[] = {
        {"<Filename>cone.kmw</Filename>", 0, "", "cone.svg"},
        {"<Filename>missing.kmw</Filename><Legacy>1</Legacy>", 0, "", ""},
        {"<Filename>missing.kmw</Filename><Legacy>true</Legacy>", 150, "Symbol source file not found: ", ""},
        {"<Filename>  </Filename>", 0, "", ""},
        // Lists name files below the folder with "\" between folders.
        {"<Filename>sub\\kerb.kmw</Filename>", 0, "", "kerb.svg"},
        {"<Filename>\\sub\\kerb.kmw</Filename>", 0, "", "kerb.svg"},
        // Something is there but it cannot be read as a symbol.
        {"<Filename>folder.kmw</Filename>", 100, "     Error: failed to create symbol folder\n", ""},
    };
    for (const Case& c : cases) {
        // The list is overwritten for each row. The stream is a temporary, so the file is closed
        // and complete before the converter reads it.
        std::ofstream(temp.path / "symbols.xml") << "<Symbols><Symbol>" << c.symbol << "</Symbol></Symbols>";
        testing::internal::CaptureStderr();
        EXPECT_EQ(SvgUtil::ConvertLegacySymbolsToSvg((temp.path / "in").wstring().c_str(),
                                                     (temp.path / "out").wstring().c_str(),
                                                     (temp.path / "symbols.xml").wstring().c_str()),
                  c.code)
            << c.symbol;
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_NE(log.find(c.line), std::string::npos) << c.symbol << "\n" << log;
        // Rows without a target skip this check. For the others the target must be a regular file,
        // so a directory of that name would not do.
        if (*c.made) {
            EXPECT_TRUE(std::filesystem::is_regular_file(temp.path / "out" / c.made)) << c.symbol << "\n" << log;
        }
    }
}

// A symbol is cancelled when one of its paths is a system path or is on the exclude list. The test
// follows one symbol that stays and two that are cancelled, over several runs into the same clone
// folder.
TEST(OmbrelLibrary, CloneRunCancelsSystemAndExcludedSymbols)
{
    OmbrelTest::TempFolder temp;
    std::filesystem::create_directories(temp.path / "in");
    std::filesystem::create_directories(temp.path / "root" / "svg");
    {
        std::vector<std::unique_ptr<kDrawing>> drawings;
        drawings.push_back(OmbrelTest::MakeDrawing(L"Cone"));
        const std::vector<uint8_t> bytes = OmbrelTest::DocumentBytes(std::move(drawings), temp.path);
        // The three files have identical content, so what happens to each depends on the symbol
        // list and not on the drawing.
        for (const char* name : {"cone.kmw", "sys.kmw", "old.kmw"})
            std::ofstream(temp.path / "in" / name, std::ios::binary)
                .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    // The exclude list names symbol paths, not files; a backslash separates the levels.
    std::ofstream(temp.path / "exclude.xml")
        << "<Root><SymbolExcludeList><SymbolPath>Retired\\Cones</SymbolPath></SymbolExcludeList></Root>";
    // Writes a fresh symbol list, runs the clone and returns what it reported. Files in the clone
    // folder stay between calls, and the later steps count on that.
    const auto clone = [&](const std::string& symbols) {
        std::ofstream(temp.path / "symbols.xml") << "<Symbols>" << symbols << "</Symbols>";
        testing::internal::CaptureStderr();
        // A fatal assertion can't be used here, because it returns without a value and this lambda
        // returns the log.
        EXPECT_EQ(SvgUtil::CloneLegacySymbols((temp.path / "in").wstring().c_str(),
                                              (temp.path / "root").wstring().c_str(),
                                              (temp.path / "symbols.xml").wstring().c_str(),
                                              (temp.path / "exclude.xml").wstring().c_str()),
                  0);
        return testing::internal::GetCapturedStderr();
    };
    // A symbol without a file name is announced and passed over; the clone folder stays.
    EXPECT_EQ(clone("<Symbol><Filename></Filename></Symbol>"), "Processing symbol \n");
    EXPECT_TRUE(std::filesystem::is_directory(temp.path / "root" / "svg"));

    // Leftovers from an earlier run. Without them the checks below that the files are gone would
    // pass even if the clone run removed nothing.
    for (const char* name : {"sys.kmw", "old.kmw"})
        std::ofstream(temp.path / "root" / "svg" / name) << "old";
    // The paths decide: cone.kmw has one ordinary path and stays, sys.kmw has a SYSTEM level
    // inside its path, and old.kmw has an ordinary path beside an excluded one. The last shows
    // that a single excluded path is enough to cancel a symbol.
    const std::string log = clone(
        "<Symbol><Filename>cone.kmw</Filename><SymbolPathList><SymbolPath>Roads</SymbolPath></SymbolPathList></Symbol>"
        "<Symbol><Filename>sys.kmw</Filename><SymbolPathList><SymbolPath>kmw\\SYSTEM\\Signs</SymbolPath>"
        "</SymbolPathList></Symbol>"
        "<Symbol><Filename>old.kmw</Filename><SymbolPathList><SymbolPath>Roads</SymbolPath>"
        "<SymbolPath>Retired\\Cones</SymbolPath></SymbolPathList></Symbol>");
    // The full log is compared, so cancelled symbols must not be announced at all.
    EXPECT_EQ(log, "Processing symbol cone.kmw\n");
    EXPECT_GT(std::filesystem::file_size(temp.path / "root" / "svg" / "cone.kmw"), 0u);
    // Cancelled symbols lose their old clone all the same.
    EXPECT_FALSE(std::filesystem::exists(temp.path / "root" / "svg" / "sys.kmw"));
    EXPECT_FALSE(std::filesystem::exists(temp.path / "root" / "svg" / "old.kmw"));

    // A symbol in a subfolder of the list is read from there and cloned by its own name.
    std::filesystem::create_directories(temp.path / "in" / "sub");
    std::filesystem::copy_file(temp.path / "in" / "cone.kmw", temp.path / "in" / "sub" / "kerb.kmw");
    // The log repeats the name as the list gives it, folder included, while the clone drops the
    // folder.
    EXPECT_EQ(clone("<Symbol><Filename>sub\\kerb.kmw</Filename></Symbol>"), "Processing symbol sub\\kerb.kmw\n");
    EXPECT_GT(std::filesystem::file_size(temp.path / "root" / "svg" / "kerb.kmw"), 0u);
}

// A clone folder named outside ASCII: the old clone is replaced there like any other.
TEST(OmbrelLibrary, CloneRunWritesIntoAFolderNamedOutsideAscii)
{
    OmbrelTest::TempFolder temp;
    // The name holds UTF-8 bytes for one Latin and one Cyrillic letter outside ASCII. The literal
    // is split after the first of them because a hex escape takes in as many hex digits as follow,
    // and the next letter, "e", would be read as one.
    const std::filesystem::path in = temp.path / "in", root = temp.path / "Stra\xc3\x9f" "e \xd0\x9f";
    std::filesystem::create_directories(in);
    std::filesystem::create_directories(root / "svg");
    {
        std::vector<std::unique_ptr<kDrawing>> drawings;
        drawings.push_back(OmbrelTest::MakeDrawing(L"Cone"));
        const std::vector<uint8_t> bytes = OmbrelTest::DocumentBytes(std::move(drawings), temp.path);
        std::ofstream(in / "cone.kmw", std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    // The old clone is three bytes long, and the size check after the run relies on that.
    std::ofstream(root / "svg" / "cone.kmw") << "old";
    std::ofstream(temp.path / "symbols.xml")
        << "<Symbols><Symbol><Filename>cone.kmw</Filename><SymbolPathList><SymbolPath>Roads</SymbolPath>"
           "</SymbolPathList></Symbol></Symbols>";
    // A root without an exclude list means that nothing is excluded.
    std::ofstream(temp.path / "exclude.xml") << "<Root/>";
    testing::internal::CaptureStderr();
    EXPECT_EQ(SvgUtil::CloneLegacySymbols(FileUtil::FromFsPath(in).c_str(), FileUtil::FromFsPath(root).c_str(),
                                          FileUtil::FromFsPath(temp.path / "symbols.xml").c_str(),
                                          FileUtil::FromFsPath(temp.path / "exclude.xml").c_str()),
              0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Processing symbol cone.kmw\n");
    // More than three bytes proves that the old content was replaced; a check for a non-empty file
    // would pass with the old clone still in place.
    EXPECT_GT(std::filesystem::file_size(root / "svg" / "cone.kmw"), 3u);
    for (const auto& entry : std::filesystem::directory_iterator(root / "svg"))
        EXPECT_EQ(entry.path().filename(), "cone.kmw");  // no temporary left beside it
}

// The folder name contains "&", "<" and ">", which are escaped in XML text but have to appear
// literally inside a comment. The report must still load as XML with them there.
TEST(OmbrelLibrary, ShapeMetricsReportNamesTheFolderAsItStands)
{
    OmbrelTest::TempFolder temp;
    const std::filesystem::path folder = temp.path / "R&D <1>";
    std::filesystem::create_directories(folder);
    {
        std::vector<std::unique_ptr<kDrawing>> drawings;
        // Two shapes are asked for, and they are what the rectangle count at the end refers to.
        drawings.push_back(OmbrelTest::MakeDrawing(L"Plan", 2));
        const std::vector<uint8_t> bytes = OmbrelTest::DocumentBytes(std::move(drawings), temp.path);
        std::ofstream(folder / "plan.kmw", std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        // A file that can't be read sits beside the good one. It must be reported on stderr
        // without stopping the run or spoiling the counts.
        std::ofstream(folder / "bad.kmw") << "not a document";
    }
    const std::filesystem::path report = temp.path / "metrics.xml";
    testing::internal::CaptureStderr();
    SvgUtil::PrepareShapeMetrics(folder.wstring().c_str(), report.wstring().c_str());
    const std::string log = testing::internal::GetCapturedStderr();
    // Searching from the back with position 0 tests that the log begins with this text; the
    // messages about single files may follow it.
    EXPECT_EQ(log.rfind("Gathering shape metrics on files in folder " + folder.string() + "\n  writing results to " +
                            report.string() + "\n",
                        0),
              0u)
        << log;
    EXPECT_NE(log.find("Error: "), std::string::npos) << log;
    std::ifstream in(report, std::ios::binary);
    // The folder's name is checked in the raw bytes, as the comment must hold it unescaped; the
    // counts are read through the parser afterwards.
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("<!--Input folder: " + folder.string() + "-->"), std::string::npos) << text;
    XmlCursor xml;
    ASSERT_TRUE(xml.Load(report.wstring()));
    ASSERT_TRUE(xml.FindElem(L"/kmwshapemetrics/closedshape/rectangle"));
    EXPECT_EQ(xml.GetAttrib(L"count"), L"2");
}

// Loads the same old workbook twice, once as the program and once as the library. The program's
// upgrade clears the old form property, while the library leaves it as stored.
TEST(OmbrelLibrary, LibraryBuildReadsOldWorkbooksWithoutTheProgramsUpgrade)
{
    // A schema-4 workbook whose diagram still names its form item the old way.
    kWrkBk source;
    auto* form = new kDrawing(L"Form", DgmScale());
    form->SetProperty(82, L"1");
    source.Scenes().AddTail(form);
    auto* diagram = new kDrawing(L"Plan", DgmScale());
    diagram->SetProperty(82, L"3");
    // The value is the name of the form scene added above, so the old-style reference has
    // something to point to.
    diagram->SetProperty(1001, L"Form");
    diagram->SetProperty(1002, L"View");
    source.Scenes().AddTail(diagram);
    CArchive out;
    out.WriteObject(&source);
    std::vector<uint8_t> bytes = out.TakeStoredBytes();
    // The schema number sits in byte 12 of the stored stream. Checking for the current 5 before
    // patching in 4 makes a change of layout or schema fail here, instead of letting the test
    // corrupt some other byte.
    ASSERT_EQ(bytes[12], 5);
    bytes[12] = 4;
    // Sets the build flag for one load and puts the earlier value back, so the order of the two
    // loads doesn't matter.
    auto load = [&](bool library) {
        const bool before = ModelBuild::IsRenderingLibrary();
        ModelBuild::SetRenderingLibrary(library);
        // The braces are needed: with parentheses the line would declare a function. The span
        // doesn't copy, so the byte vector must outlive the archive.
        CArchive in{std::span<const uint8_t>(bytes)};
        std::unique_ptr<kWrkBk> wb = in.ReadObject<kWrkBk>();
        ModelBuild::SetRenderingLibrary(before);
        return wb->FindSceneByName(L"Plan")->GetProperty(1001);
    };
    EXPECT_EQ(load(false), L"");
    EXPECT_EQ(load(true), L"Form");

    // The library's start sets its own copy of the flag, not the program's.
    ModelBuild::SetRenderingLibrary(false);
    OutText text;
    // The answer is not checked, because the point is the flag afterwards. The shared object has
    // its own copy, so the one in the test's process must still be false.
    initializeOmbrel(&text.text);
    EXPECT_FALSE(ModelBuild::IsRenderingLibrary());
}

// Hands the output to xmllint and to Python's parsers, so that an error shared by the library's
// writer and its own reader can't hide. Both tools must be installed where the test runs.
TEST(OmbrelLibrary, OutputsReadByIndependentParsers)
{
    OmbrelTest::TempFolder temp;
    std::vector<std::unique_ptr<kDrawing>> drawings;
    // Quotes and angle brackets in the title need escaping in XML and, for the quotes, in JSON
    // too.
    drawings.push_back(OmbrelTest::MakeDrawing(L"Site \"plan\" <1>", 2));
    // This name is expected to come back as an empty title, as the Python check shows.
    drawings.push_back(OmbrelTest::MakeDrawing(L"drawing 2", 1));
    const std::vector<uint8_t> bytes = OmbrelTest::DocumentBytes(std::move(drawings), temp.path);
    std::wstring text = L"data:;base64,";
    for (char c : Base64::Encode(bytes.data(), bytes.size()))
        text.push_back(wchar_t(c));
    // Both results come from the same text, and each needs an owner of its own.
    OutText svg, json;
    ASSERT_EQ(convertLegacyDiagram(text.data(), &svg.text), DRAW_SERVICE_OK) << svg.Get();
    ASSERT_EQ(loadDossekFromString(text.data(), &json.text), DRAW_SERVICE_OK) << json.Get();
    // Writes the text as UTF-8 in binary mode, so the outside parsers see exactly the encoded
    // characters, and returns the path for the command line.
    auto save = [&](const char* name, const std::wstring& content) {
        const std::string utf8 = Unicode::ToUtf8(content);
        std::ofstream(temp.path / name, std::ios::binary).write(utf8.data(), std::streamsize(utf8.size()));
        return (temp.path / name).string();
    };
    const std::string svgFile = save("out.svg", svg.Get());
    const std::string jsonFile = save("out.json", json.Get());
    EXPECT_EQ(std::system(("xmllint --noout '" + svgFile + "'").c_str()), 0);
    // The script ends with a non-zero status on a failed assertion or an exception. It checks the
    // two titles in order, then cuts each Svg text after its first "?>" and parses the rest. A
    // text without that mark raises an error, so the diagrams in the JSON must carry an XML
    // declaration.
    const std::string check =
        "/usr/bin/python3 -c \"import json,sys,xml.etree.ElementTree as E; d=json.load(open(sys.argv[1]));"
        " assert [x['Title'] for x in d['Diagrams']]==['Site \\\"plan\\\" <1>',''];"
        " [E.fromstring(x['Svg'].split('?>',1)[1].strip()) for x in d['Diagrams']]\" '" + jsonFile + "'";
    EXPECT_EQ(std::system(check.c_str()), 0) << json.Get();
}

// A diagram that already carries SVG text comes back as stored from the document
// converters (no declaration, no template metadata); handed over alone as an archived
// drawing it is converted again. A document of forms without links has nothing to convert.
TEST(OmbrelLibrary, StoredSvgComesBackAsStored)
{
    OmbrelTest::TempFolder temp;
    // The line break and the id are there to catch reformatting: the comparison is exact, so a
    // parse and save that changed white space would fail.
    const std::wstring stored = L"<svg id=\"stored\" viewBox=\"0 0 4 4\">\n<text>as is</text></svg>";
    // Takes the drawing over, writes the document to a file and returns both the path and the same
    // bytes as a data URL, so the file and text entry points can be given identical input.
    auto file = [&](const char* name, std::unique_ptr<kDrawing> drawing) {
        std::vector<std::unique_ptr<kDrawing>> drawings;
        drawings.push_back(std::move(drawing));
        const std::vector<uint8_t> bytes = OmbrelTest::DocumentBytes(std::move(drawings), temp.path);
        std::ofstream(temp.path / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        std::wstring text = L"data:;base64,";
        for (char c : Base64::Encode(bytes.data(), bytes.size()))
            text.push_back(wchar_t(c));
        return std::make_pair((temp.path / name).wstring(), text);
    };
    std::unique_ptr<kDrawing> plan = OmbrelTest::MakeDrawing(L"Plan", 2);
    plan->SetDiagramSvg(stored);
    // The block must be saved before the next statement, which moves the drawing away.
    const std::unique_ptr<ShapeMemBlock> block = SaveObjectToMemory(*plan);
    auto [planPath, planText] = file("plan.kmw", std::move(plan));
    std::unique_ptr<kDrawing> form = OmbrelTest::MakeDrawing(L"Form", 0);
    // With this property and the "Form Entry" layer the drawing counts as a form, and it has no
    // shapes, so the document offers no diagram to convert.
    form->SetProperty(82, L"1");
    form->AddLayer(L"Form Entry");
    auto [formPath, formText] = file("form.kmw", std::move(form));

    // The arguments are non-const references because the entry points take a writable pointer,
    // which data() then supplies without a cast.
    struct Row {
        const char* what;
        DRAW_SERVICE_ERROR_CODE (*call)(wchar_t*, wchar_t**);
        std::wstring& argument;
        DRAW_SERVICE_ERROR_CODE code;
        std::wstring text;
    } rows[] = {
        {"diagram file", loadDiagramFromFile, planPath, DRAW_SERVICE_OK, stored},
        {"template", convertLegacyDiagramToTemplate, planPath, DRAW_SERVICE_OK, stored},
        {"document text", convertLegacyDiagram, planText, DRAW_SERVICE_OK, stored},
        {"forms only, file", loadDiagramFromFile, formPath, DRAW_SERVICE_FAILED, L""},
        {"forms only, template", convertLegacyDiagramToTemplate, formPath, DRAW_SERVICE_FAILED, L""},
        {"forms only, text", convertLegacyDiagram, formText, DRAW_SERVICE_OK, L""},
    };
    // For a document of forms the file entry points answer FAILED while the text one answers OK.
    // In both cases the text must be an empty string and not null, since a null pointer would read
    // as "<null>" and fail.
    for (const Row& row : rows) {
        OutText out;
        EXPECT_EQ(row.call(row.argument.data(), &out.text), row.code) << row.what;
        EXPECT_EQ(out.Get(), row.text) << row.what;
    }
    OutText again;
    ASSERT_EQ(convertSingleDiagram(block.get(), &again.text, 0), DRAW_SERVICE_OK) << again.Get();
    // The stored text must be gone, which shows that the shapes were converted and the SVG kept in
    // the archived drawing was not used.
    EXPECT_EQ(again.Get().find(L"as is"), std::wstring::npos);
    XmlCursor svg;
    ASSERT_TRUE(svg.SetDoc(again.Get()));
    EXPECT_TRUE(svg.FindElem(L"svg"));
}
