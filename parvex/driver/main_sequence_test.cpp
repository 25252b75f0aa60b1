/*
 * Runs Main against an engine that records its calls, and checks exit status, call order, message
 * boxes and log lines. Execute turns a Scenario into a temporary folder with templates and a
 * control file, installs a ScriptedEngine, calls Main and collects a RunResult, which the table
 * test compares with the expected values. Further tests cover the parsing of counts, a command
 * line that is too short, and the built program run as a child process. The installed factory is
 * global state, so Execute clears it before and after a run.
 */
#include "parvex/driver/main_sequence.h"

#include "parvex/builder/form_item_info.h"
#include "parvex/driver/error_class.h"
#include "parvex/driver/parvex_test_util.h"
#include "parvex/driver/presentation_engine.h"
#include "parvex/driver/vb.h"

#include <gtest/gtest.h>

#include <set>

#include "core/text_util.h"
#include "tests/support/temp_dir.h"

using namespace parvex;

namespace {

// A presentation program that records what it is asked.
struct ScriptedEngine : IPresentationEngine {
    // Not owned; it points at the list in the RunResult, which must outlive the engine.
    std::vector<std::string>* calls;
    std::set<std::string> failing;  // call names that throw
    std::set<std::wstring> names;
    int slides = 0;
    std::vector<std::wstring> open;

    // Records the call before it may throw, so a failed step still shows in the list. The text up
    // to the first blank is looked up in failing: "SaveAs 11" is matched as "SaveAs", while "Quit"
    // has no blank and is taken whole.
    void Check(const std::string& call)
    {
        calls->push_back(call);
        if (failing.count(call.substr(0, call.find(' '))))
            throw VbError(-2147467259, "Presentations", call + " failed");
    }
    std::wstring Version() override { Check("Version"); return L"16.0"; }
    // Not recorded, and Execute leaves the list empty, so CloseWithoutSaving does not occur in the
    // expected calls.
    std::vector<std::wstring> OpenPresentations() override { return open; }
    void CloseWithoutSaving(const std::wstring& p) override { Check("CloseWithoutSaving " + GlobalUtil::ToUtf8(p)); }
    void Quit() override { Check("Quit"); }
    void OpenBase(const std::wstring& p) override
    {
        // Records the bare file name, because the temporary folder may differ from run to run.
        Check("OpenBase " + std::filesystem::path(GlobalUtil::ToUtf8(p)).filename().string());
        slides = 1;
    }
    void InsertFromFile(const std::wstring& p, int32_t index, int32_t, int32_t) override
    {
        // The position is part of the record: "Insert A.pptx 1" means behind slide 1.
        Check("Insert " + std::filesystem::path(GlobalUtil::ToUtf8(p)).filename().string() + " " + std::to_string(index));
        ++slides;
    }
    int32_t SlideCount() override { return slides; }
    bool NameLastSlide(const std::wstring& name) override
    {
        Check("Name " + GlobalUtil::ToUtf8(name));
        // Names clash without regard to case, and false stands for a clash: "A.pptx" a second time
        // is refused, and Main then tries "A.pptx2".
        return names.insert(GlobalUtil::ToLower(name)).second;
    }
    void SaveAs(const std::wstring&, int32_t format) override { Check("SaveAs " + std::to_string(format)); }
    void Close() override { Check("Close"); }
    void ShowSaved(const std::wstring&) override { Check("ShowSaved"); }
    void UpdateSlideInfo(ErrorClass&, FormItemInfoCls& b, IProgressWindow&, int16_t k) override
    {
        // Entry 0 is no item and is taken off. With kItems the result is 1, as the SlideSelector
        // goes to the templates and not to the items.
        Check("UpdateSlideInfo " + std::to_string(k) + " items " + std::to_string(b.FormItems().size() - 1));
    }
    void FinishDuplicates(ErrorClass&, FormItemInfoCls&, IProgressWindow&) override { Check("FinishDuplicates"); }
    void FinishPresentation(ErrorClass&, FormItemInfoCls&, IProgressWindow&) override { Check("FinishPresentation"); }
    void AddPhotosToPPP(ErrorClass&, FormItemInfoCls& b, IProgressWindow&, int16_t) override
    {
        Check("AddPhotosToPPP " + std::to_string(b.Photos().size() - 1));
    }
    void AddVideosToPPP(ErrorClass&, FormItemInfoCls&, IProgressWindow&, int16_t) override { Check("AddVideosToPPP"); }
};

struct RunResult {
    int status = 0;
    std::vector<std::string> calls;
    std::vector<std::string> boxes;  // "style:text"
    std::vector<std::string> log;    // bodies of log lines after the header
    bool logExists = false;
};

// The table fills the fields by position, so their order must match its rows; failing holds the
// first words of the calls that are to throw.
struct Scenario {
    std::string name;
    std::string ini;                 // control file; HostApp/PPPFileName added
    std::vector<std::string> files;  // templates present
    std::set<std::string> failing;
    bool engine = true;
    int status;
    std::vector<std::string> calls;
    std::vector<std::string> boxes;
    std::vector<std::string> log;
};

// Runs Main in a folder of its own and returns what it did, with the folder's path in the log
// replaced by "<tmp>" so that expected lines can be fixed text.
RunResult Execute(const Scenario& s)
{
    TempDir dir("parvex_main");
    std::filesystem::create_directory(dir / "tpl");
    // The content does not matter: Main asks whether the file exists, and the scripted engine
    // never opens it.
    for (const auto& f : s.files)
        std::ofstream(dir / "tpl" / f) << "pptx";
    test::WriteControlFile(dir / "tmp_ctl.ini", s.ini);
    RunResult run;
    // Scenarios with engine set to false need an empty factory, whatever was installed earlier.
    InstallPresentationEngine(nullptr);
    if (s.engine)
        InstallPresentationEngine([&] {
            auto e = std::make_unique<ScriptedEngine>();
            e->calls = &run.calls;
            e->failing = s.failing;
            return e;
        });
    MainEnvironment env;
    // The command line below has two parts, so Main takes the program folder as the templates
    // folder.
    env.programFolder = dir.File("tpl");
    env.messageBox = [&](const std::wstring& text, uint32_t style, const std::wstring&) {
        // The style goes in front: "16:" for the error icon, "64:" for information, "0:" for a
        // plain box.
        run.boxes.push_back(std::to_string(style) + ":" + GlobalUtil::ToUtf8(text));
        return 1;
    };
    run.status = Main((dir / "out.pptx").wstring() + L"|" + (dir / "tmp_ctl.ini").wstring(), env);
    // The factory holds references to run and s, which must not be used once this function has
    // returned.
    InstallPresentationEngine(nullptr);
    run.logExists = std::filesystem::exists(dir / "tmp_tmp_ctl.log");
    const auto lines = test::ReadLines(dir / "tmp_tmp_ctl.log");
    // CreateHeader writes five lines, among them the date and the control file's path; the
    // comparison starts behind them.
    for (size_t i = 5; i < lines.size(); ++i) {
        std::string body = test::Body(lines[i]);
        const size_t dirAt = body.find(dir.path().string());
        if (dirAt != std::string::npos)
            body.replace(dirAt, dir.path().string().size(), "<tmp>");
        run.log.push_back(body);
    }
    return run;
}

const std::string kNoLang = "[] No language control file found. ";
const std::string kItems = "[FormText]\nItemCount=2\n[FormItem1]\nName=SlideSelector\nValue=Cover.pptx\n"
                           "[FormItem2]\nName=txt\nValue=v\n";

TEST(ParvexMain, SequenceOnAScriptedEngine)
{
    // This is the failure path's form of the line; log lines of errors that were passed over have
    // a blank after the 0.
    const std::string saveLine = "-2147467259 (Presentations) SaveAs 11 failed 0Error Line: ";
    // In "ppt and twice" the first name is absent, so base is 2 and that name is not logged.
    // "..\..\A.ppt" is cut to "A.ppt", found as "A.pptx" and opened as base. The third entry
    // inserts the same file behind slide 1 and is named "A.pptx2" after the clash. "B.pptx" is
    // logged as missing, and since that makes 1 of 4, the run goes on to the save with "[B.pptx]"
    // in the later log lines.
    const Scenario cases[] = {
        {"counts 0", "[HostApp]\nStringFile=\n", {}, {}, true, 1, {},
         {"64:There is no PowerPoint Presentation available. Please fill in information."}, {kNoLang}},
        {"counts that are no decimal integers", "[counts]\nphotos=2.5\ndiagrams=1e1\n[FormText]\nItemCount=&H10\n",
         {}, {}, true, 1, {},
         {"64:There is no PowerPoint Presentation available. Please fill in information."}, {kNoLang}},
        {"no engine", kItems, {"Cover.pptx"}, {}, false, 1, {},
         {"16:Microsoft PowerPoint could not be started. Please verify PowerPoint is installed and operational"},
         {kNoLang, "[] 429 (Parvex) ActiveX component can't create object 0 Error Line: "}},
        {"tables, no template", "[FormText]\nItemCount=1\n[FormItem1]\nName=c\nTableName=t\n", {}, {}, true, 1,
         {"Version", "Quit"},
         {"16:The PowerPoint Presentation could not be created. The dossek/form is no longer supported."}, {kNoLang}},
        {"nothing linked", "[FormText]\nItemCount=1\n[FormItem1]\nName=c\n", {}, {}, true, 1, {"Version", "Quit"},
         {"64:The formset is either empty or is not linked to a PowerPoint slide."}, {kNoLang}},
        {"missing then cover", kItems + "[FormText]\n" /* repeated section ignored */ +
                                   "[FormItem0]\n" +
                                   "[FormItem3]\n",
         {"cover.PPTX"}, {}, true, 0,
         {"Version", "OpenBase cover.PPTX", "Name Cover.pptx", "UpdateSlideInfo 1 items 1", "FinishDuplicates",
          "FinishPresentation", "SaveAs 11", "Close", "ShowSaved"},
         {}, {kNoLang}},
        {"ppt and twice", "[FormText]\nItemCount=4\n[FormItem1]\nName=SlideSelector\nValue=Missing.pptx\n"
                          "[FormItem2]\nName=SlideSelector\nValue=..\\..\\A.ppt\n"
                          "[FormItem3]\nName=SlideSelector\nValue=A.pptx\n[FormItem4]\nName=SlideSelector\nValue=B.pptx\n"
                          "[counts]\nphotos=1\nvideos=1\n[Photo1]\npath=/x.jpg\n",
         {"A.pptx"}, {}, true, 0,
         {"Version", "OpenBase A.pptx", "Name A.pptx", "UpdateSlideInfo 2 items 0", "Insert A.pptx 1",
          "Name A.pptx", "Name A.pptx2", "UpdateSlideInfo 3 items 0", "FinishDuplicates", "FinishPresentation", "AddPhotosToPPP 1",
          "AddVideosToPPP", "SaveAs 11", "Close", "ShowSaved"},
         {},
         {kNoLang, "[B.pptx] 0 (Parvex) Could not find template (<tmp>/tpl/B.pptx) to add to presentation.",
          "[B.pptx] Entering into AddPhotosToPPP", "[B.pptx] Entering into AddVideosToPPP"}},
        {"photos, no selector", "[counts]\nphotos=3\n", {}, {}, true, 1, {"Version", "Quit"},
         {"0:An error has occurred (PowerPoint Presentation will not be generated):\r\nCould not generate "
          "presentation, the necessary templates and files are missing."},
         {kNoLang}},
        {"failed save", kItems + "[counts]\nphotos=1\n", {"Cover.pptx"}, {"SaveAs"}, true, 1,
         {"Version", "OpenBase Cover.pptx", "Name Cover.pptx", "UpdateSlideInfo 1 items 1", "FinishDuplicates",
          "FinishPresentation", "AddPhotosToPPP 1", "SaveAs 11"},
         {"0:An error has occurred (PowerPoint Presentation will not be generated):\r\n" + saveLine},
         {kNoLang, "[Cover.pptx] Entering into AddPhotosToPPP", "[Cover.pptx] " + saveLine}},
        {"failed insert, then failed save",
         "[FormText]\nItemCount=3\n[FormItem1]\nName=SlideSelector\nValue=Cover.pptx\n"
         "[FormItem2]\nName=SlideSelector\nValue=Second.pptx\n[FormItem3]\nName=txt\nValue=v\n",
         {"Cover.pptx", "Second.pptx"}, {"Insert", "SaveAs"}, true, 1,
         {"Version", "OpenBase Cover.pptx", "Name Cover.pptx", "UpdateSlideInfo 1 items 1", "Insert Second.pptx 1",
          "FinishDuplicates", "FinishPresentation", "SaveAs 11"},
         {"0:An error has occurred (PowerPoint Presentation will not be generated):\r\n" + saveLine},
         {kNoLang, "[Second.pptx] -2147467259 (Presentations) Insert Second.pptx 1 failed 0 Error Line: ",
          "[Second.pptx] " + saveLine}},
        {"failed close", kItems, {"Cover.pptx"}, {"Close"}, true, 1,
         {"Version", "OpenBase Cover.pptx", "Name Cover.pptx", "UpdateSlideInfo 1 items 1", "FinishDuplicates",
          "FinishPresentation", "SaveAs 11", "Close"},
         {"0:An error has occurred (PowerPoint Presentation will not be generated):\r\nError occurr when "
          "attempting to close presentation."},
         {kNoLang}},
        {"slide builders fail, run goes on", kItems, {"Cover.pptx"}, {"UpdateSlideInfo", "FinishPresentation"}, true, 0,
         {"Version", "OpenBase Cover.pptx", "Name Cover.pptx", "UpdateSlideInfo 1 items 1", "FinishDuplicates",
          "FinishPresentation", "SaveAs 11", "Close", "ShowSaved"},
         {},
         {kNoLang, "[Cover.pptx] -2147467259 (Presentations) UpdateSlideInfo 1 items 1 failed 0 Error Line: ",
          "[Cover.pptx] -2147467259 (Presentations) FinishPresentation failed 0 Error Line: "}},
        {"bad count", "[FormText]\nItemCount=1\n[FormItem1]\nName=SlideSelector\nValue=Cover.pptx\n"
                      "LinkReferenceCount=x\n", {"Cover.pptx"}, {}, true, 1, {"Version"},
         {"0:An error has occurred (PowerPoint Presentation will not be generated):\r\n13 (Parvex) Type mismatch "
          "0Error Line: "},
         {kNoLang, "[] 13 (Parvex) Type mismatch 0Error Line: "}},
    };
    for (const auto& c : cases) {
        const RunResult run = Execute(c);
        EXPECT_EQ(run.status, c.status) << c.name;
        EXPECT_EQ(run.calls, c.calls) << c.name;
        // Sizes are asserted first, since the loop indexes run.boxes by the expected count; a
        // mismatch ends the whole test, not just this case.
        ASSERT_EQ(run.boxes.size(), c.boxes.size()) << c.name;
        // Just the beginning is compared, so an expected text may stop before the part that
        // follows "Error Line: ".
        for (size_t i = 0; i < c.boxes.size(); ++i)
            EXPECT_EQ(run.boxes[i].substr(0, c.boxes[i].size()), c.boxes[i]) << c.name;
        ASSERT_EQ(run.log.size(), c.log.size()) << c.name << ": " << (run.log.empty() ? "" : run.log.back());
        for (size_t i = 0; i < c.log.size(); ++i)
            EXPECT_EQ(run.log[i].substr(0, c.log[i].size()), c.log[i]) << c.name;
    }
}

// 32767 and -32768 are the last values kept, 32768 is the first turned to 0, and "99999999999"
// runs into the cap inside CountValue. Text with anything but one leading sign, digits and outer
// blanks gives 0.
TEST(ParvexMain, CountsAreDecimalIntegersInTheSixteenBitRange)
{
    const std::pair<const wchar_t*, int16_t> cases[] = {
        {L"12", 12},     {L" 7 ", 7},    {L"-3", -3},   {L"+4", 4},     {L"007", 7},  {L"32767", 32767},
        {L"-32768", -32768}, {L"32768", 0}, {L"99999999999", 0}, {L"2.5", 0}, {L"1e1", 0}, {L"&H10", 0},
        {L"", 0},        {L"-", 0},      {L"x", 0},     {L"1 2", 0},
    };
    for (const auto& [text, value] : cases)
        EXPECT_EQ(CountValue(text), value) << GlobalUtil::ToUtf8(text);
}

TEST(ParvexMain, IncompleteCommandLineEndsSilently)
{
    TempDir dir("parvex_cmd");
    int boxes = 0;
    MainEnvironment env;
    env.messageBox = [&](const std::wstring&, uint32_t, const std::wstring&) { return ++boxes; };
    // Without a "|" there is one part, so Main returns before it writes the log; the empty folder
    // shows that no file was made.
    EXPECT_EQ(Main((dir / "out.pptx").wstring(), env), 1);
    EXPECT_EQ(boxes, 0);
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST(ParvexMain, TheProgramHeadless)
{
    TempDir dir("parvex_exe");
    test::WriteControlFile(dir / "tmp_c.ini", kItems);
    // The quotes keep the shell from reading "|" as a pipe, the variable is set for the child
    // alone, and "2>&1" brings stderr into the same stream.
    const std::string cmd = (std::string("PARVEX_HEADLESS=1 ") + VISTREL_BINARY_DIR + "/bin/Parvex '") + (dir / "o.pptx").string() +
                            "|" + (dir / "tmp_c.ini").string() + "' 2>&1";
    std::string out;
    FILE* p = ::popen(cmd.c_str(), "r");
    ASSERT_TRUE(p);
    char buf[512];
    while (size_t n = std::fread(buf, 1, sizeof buf, p))
        out.append(buf, n);
    const int status = ::pclose(p);
    EXPECT_EQ(WEXITSTATUS(status), 1);
    // The program brings its own presentation engine; this case names no template that exists.
    EXPECT_EQ(out, "Parvex (message): An error has occurred (PowerPoint Presentation will not be generated):\r\n"
                   "Could not generate presentation, the necessary templates and files are missing.\n");
    const auto lines = test::ReadLines(dir / "tmp_tmp_c.log");
    // Five header lines, then at least the one for the language file and the one for the template
    // not found. The assertion also guards lines[3] below.
    ASSERT_GE(lines.size(), 7u);
    EXPECT_EQ(lines[3], "Current Ini File: " + (dir / "tmp_c.ini").string());
}

} // namespace
