/*
 * Exercises the briefing export from end to end: cases are built in memory, written to real
 * control files, and read back. Python's configparser judges the syntax, and in one test the
 * generator's own ControlReader loads the same file. The export pulls its answers from the
 * installed host, so replies, settings and the decimal separator have to be set on the fixture's
 * host before ExportToLegacyIni runs. What was written is then compared through AsMap for values
 * and through Sections for order, and the paths among the values are followed to the files
 * themselves.
 */
#include "interchange/briefing_export.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <regex>

#include "core/private_profile.h"
#include "document/marquee_scope.h"
#include "forms/form_services.h"
#include "interchange/briefing_fixture.h"
#include "interchange/presentation_control_file.h"
#include "parvex/builder/form_item_info.h"
#include "parvex/driver/control_file.h"
#include "parvex/driver/progress.h"
#include "platform/xml/xml_cursor.h"
#include "shapes/broadcast.h"

namespace {

namespace fs = std::filesystem;
using briefing_test::BriefingTest;

// The control file as Python's configparser reads it (strict: a repeated section or
// key fails), after checking the mark and that every line ends in CR LF. One
// "section TAB key TAB value" line each, in file order; empty when the file is refused.
std::vector<std::string> ReadWithConfigParser(const fs::path& file)
{
    // Interpolation is off so that a percent sign in a value is plain text, only the equals sign
    // separates key and value, and no prefix starts a comment, so semicolons and hashes survive.
    // The optionxform setting keeps the case of keys, which configparser would otherwise lower.
    // Output goes through the binary buffer as UTF-8, whatever the locale of the run.
    static const char* kScript =
        "import configparser, sys\n"
        "raw = open(sys.argv[1], 'rb').read()\n"
        "assert raw[:2] == b'\\xff\\xfe'\n"
        "text = raw[2:].decode('utf-16-le')\n"
        "rest = text.replace('\\r\\n', '')\n"
        "assert '\\r' not in rest and '\\n' not in rest and text.endswith('\\r\\n')\n"
        "cp = configparser.ConfigParser(interpolation=None, strict=True, delimiters=('=',), comment_prefixes=())\n"
        "cp.optionxform = str\n"
        "cp.read_string(text)\n"
        "for s in cp.sections():\n"
        "    for k, v in cp[s].items():\n"
        "        sys.stdout.buffer.write(('%s\\t%s\\t%s\\n' % (s, k, v)).encode('utf-8'))\n";
    const fs::path script = file.parent_path() / "read_control.py";
    // The stream is a temporary, so the script is flushed and closed at the end of this statement,
    // before Python opens it. It stays in the folder of the control file.
    std::ofstream(script) << kScript;
    std::vector<std::string> lines;
    FILE* p = ::popen(("/usr/bin/python3 '" + script.string() + "' '" + file.string() + "'").c_str(), "r");
    if (!p)
        return lines;
    char buffer[4096];
    std::string all;
    size_t n;
    // The pipe is drained to its end before pclose, so the child can't stall on a full pipe or
    // lose its reader halfway.
    while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0)
        all.append(buffer, n);
    // A failed assert, a repeated key or a missing interpreter gives a non-zero status. Whatever
    // was printed before is dropped, so callers see either the whole file or nothing.
    if (::pclose(p) != 0)
        return {};
    size_t start = 0;
    // The script ends each line it prints with a line feed, so no text remains after the last one
    // found.
    for (size_t at; (at = all.find('\n', start)) != std::string::npos; start = at + 1)
        lines.push_back(all.substr(start, at - start));
    return lines;
}

// Keys are "section TAB key". A refused file gives an empty map, and reading a missing key with
// the index operator yields an empty string and adds that key. Checks for absence therefore use
// count, on keys not indexed earlier.
std::map<std::string, std::string> AsMap(const std::vector<std::string>& lines)
{
    std::map<std::string, std::string> m;
    for (const std::string& l : lines) {
        // The inner find gives the first tab and the outer one the second. "HostApp TAB A TAB 1"
        // splits into the key "HostApp TAB A" and the value "1"; further tabs stay in the value.
        const size_t tab = l.find('\t', l.find('\t') + 1);
        m[l.substr(0, tab)] = l.substr(tab + 1);
    }
    return m;
}

// Works from printed keys, so a section without keys does not show up here. Only neighbouring
// repeats are merged, which is enough because the script prints section by section.
std::vector<std::string> Sections(const std::vector<std::string>& lines)
{
    std::vector<std::string> out;
    for (const std::string& l : lines) {
        const std::string s = l.substr(0, l.find('\t'));
        if (out.empty() || out.back() != s)
            out.push_back(s);
    }
    return out;
}

// Sections and keys match without regard to case, and the first spelling and position win. Key B
// goes to the first section although Counts was written in between, and the second write to
// diagrams replaces 0 by 5 under the spelling used first.
TEST(PresentationControlFile, PlacementCaseAndLineBreaks)
{
    PresentationControlFile f;
    f.Write(L"HostApp", L"A", L"1");
    f.Write(L"Counts", L"diagrams", L"0");
    f.Write(L"hostapp", L"B", L"2");
    f.Write(L"COUNTS", L"Diagrams", L"5");
    struct Row {
        const wchar_t* in;
        const wchar_t* out;
    };
    // CR LF counts as one break, so two pairs give two marks and not four. The row with [Counts]
    // shows that text looking like a section stays inside its value. The empty row has to come
    // last, since the byte check below expects "Value=" with nothing after it.
    const Row rows[] = {
        {L"a\r\nb", L"a<br />b"},
        {L"a\nb", L"a<br />b"},
        {L"a\rb", L"a<br />b"},
        {L"a\r\n\r\nb", L"a<br /><br />b"},
        {L"x\r\n[Counts]\r\ndiagrams=99", L"x<br />[Counts]<br />diagrams=99"},
        {L"", L""},
    };
    for (const Row& r : rows) {
        f.Write(L"FormItem1", L"Value", r.in);
        EXPECT_EQ(f.Get(L"formitem1", L"VALUE"), r.out);
    }
    const std::string bytes = f.Bytes();
    std::wstring text;
    // Skips the two mark bytes and joins each low byte with the high byte after it. Surrogate
    // pairs are not combined, which the plain ASCII text here does not need.
    for (size_t i = 2; i + 1 < bytes.size(); i += 2)
        text += wchar_t(uint8_t(bytes[i]) | (uint8_t(bytes[i + 1]) << 8));
    EXPECT_EQ(bytes.substr(0, 2), "\xFF\xFE");
    EXPECT_EQ(text, L"[HostApp]\r\nA=1\r\nB=2\r\n[Counts]\r\ndiagrams=5\r\n[FormItem1]\r\nValue=\r\n");
}

TEST(PresentationControlFile, SaveReplacesTheFileWholeAndFailsCleanly)
{
    TempDir dir("pcf_save");
    PresentationControlFile f;
    // One character of a single UTF-16 unit and one that needs a surrogate pair, so both forms
    // pass through the file.
    f.Write(L"S", L"k", L"\u00e9\U0001F600");
    const fs::path path = dir / "c.ini";
    std::ofstream(path) << "old";
    ASSERT_TRUE(f.Save(path.wstring()));
    EXPECT_EQ(GetPrivateProfileStringW(L"s", L"K", L"", path.wstring()), L"\u00e9\U0001F600");
    // One entry in the folder means the old file was replaced and no helper file stayed beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
    // Saving does not create the missing folder: the call reports failure, and the count after it
    // shows that nothing else was left behind.
    EXPECT_FALSE(f.Save((dir / "missing" / "c.ini").wstring()));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

TEST_F(BriefingTest, EmptyCaseGivesHostAppAndZeroCounts)
{
    auto doc = NewCase();
    fs::create_directories(briefing.install / "Locale");
    // The file must exist before the export, because StringFile is written only when its path is
    // found.
    std::ofstream(briefing.install / "Locale" / "strings.ini") << "[Locale]\r\n";
    std::wstring control, logo, error;
    ASSERT_EQ(ExportToLegacyIni(*doc, control, logo, error, L""), 1);
    // An empty control path asks for a temporary name, which comes back through the same argument.
    EXPECT_NE(control.find(L"tmp!"), std::wstring::npos) << Unicode::ToUtf8(control);
    EXPECT_EQ(control.substr(control.size() - 4), L".ini");
    EXPECT_TRUE(logo.empty());
    const auto lines = ReadWithConfigParser(fs::path(Unicode::ToUtf8(control)));
    const std::string install = briefing.install.string();
    // Comparing the whole list, and not single keys, also proves that an empty case gets no media,
    // CoverPage, FormItem or FormText section, while the four counts are written even at zero.
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "HostApp\tProgramFolder\t" + install, "HostApp\tStringFile\t" + install + "/Locale/strings.ini",
                         "HostApp\tPPPFileName\t", "Counts\tdiagrams\t0", "Counts\tphotos\t0",
                         "Counts\tcustomImages\t0", "Counts\tvideos\t0"}));
    // A strings file that is not there is written as an empty value.
    fs::remove(briefing.install / "Locale" / "strings.ini");
    std::wstring again;
    ASSERT_EQ(ExportToLegacyIni(*doc, again, logo, error, L""), 1);
    EXPECT_EQ(AsMap(ReadWithConfigParser(fs::path(Unicode::ToUtf8(again))))["HostApp\tStringFile"], "");
    // A file that cannot be created: 0, the error text untouched.
    std::wstring bad = (dir / "no" / "such" / "c.ini").wstring(), text = L"kept";
    EXPECT_EQ(ExportToLegacyIni(*doc, bad, logo, text, L"x.pptx"), 0);
    EXPECT_EQ(text, L"kept");
}

// The marquee of the process slot while the file is written: "Processing", pumped by the
// steps, kept up a second after the last one, then destroyed.
TEST_F(BriefingTest, MarqueeIsShownWhileTheFileIsWritten)
{
    // The slot destroys the dialog before the checks run, so the dialog keeps its counts in
    // variables of the test through pointers. HasWindow turns false once DestroyWindow was called.
    struct Dialog : IMarqueeDialog {
        int* shows;
        bool* destroyed;
        void ShowIfDue() override { ++*shows; }
        bool HasWindow() const override { return !*destroyed; }
        void PumpMessages() override {}
        void DestroyWindow() override { *destroyed = true; }
    };
    // Leaves StepProgress to the base class, whose default pumps the marquee. The fixture's host
    // overrides it with a mere counter and would never show the dialog.
    struct PumpingHost : BriefingHost {
        std::wstring ProgramFolder() override { return L"/nonexistent"; }
    } pumping;
    std::vector<uint32_t> captions;
    int shows = 0;
    bool destroyed = false;
    kMarqueeSlot& slot = kMarqueeSlot::Default();
    slot.SetUserInterfaceQuery([] { return true; });
    slot.SetDialogFactory([&](uint32_t caption, uint32_t, bool) -> std::unique_ptr<IMarqueeDialog> {
        captions.push_back(caption);
        auto d = std::make_unique<Dialog>();
        d->shows = &shows;
        d->destroyed = &destroyed;
        return d;
    });
    SetBriefingHost(&pumping);
    auto doc = NewCase();
    std::wstring control, logo, error;
    const auto start = std::chrono::steady_clock::now();
    const int result = ExportToLegacyIni(*doc, control, logo, error, L"");
    const auto elapsed = std::chrono::steady_clock::now() - start;
    // The host, the factory and the query are put back before the first check. The slot outlives
    // this test, and its factory captures local variables by reference.
    SetBriefingHost(&briefing);
    slot.SetDialogFactory(nullptr);
    slot.SetUserInterfaceQuery(nullptr);
    EXPECT_EQ(result, 1);
    // A single entry means one dialog was created for the whole export, however many steps it
    // took.
    EXPECT_EQ(captions, std::vector<uint32_t>{5450});
    EXPECT_GE(shows, 1);
    EXPECT_TRUE(destroyed);
    EXPECT_GE(elapsed, std::chrono::milliseconds(1000));
    EXPECT_EQ(slot.GetDialog(), nullptr);
}

TEST_F(BriefingTest, SectionsAreReadByConfigParserAndTheGenerator)
{
    // Only the computed ratio shows this separator: 2000 / 1500 is written as 1,333333.
    briefing.separator = L",";
    // Primary view: positions with a photo link, a custom-image link and an unknown id;
    // view 3: no size; view 7: the rasterizer fails (no section, numbering closes up).
    briefing.replies = {
        R"({"actualImageSize":{"width":2000,"height":1500},"attachmentPositions":[
             {"id":"p-1","left":1,"top":2,"right":3,"bottom":4},{"id":"CI-1","left":5},{"id":"zz"},
             {"id":"V-1","left":9,"top":8,"right":7,"bottom":6}]})",
        R"({"attachmentPositions":[]})", "fail"};
    auto doc = NewCase();
    kDrawing& form = *doc->GetWorkbook()->FindSceneByName(L"Page 1");
    form.SetProperty(ItemProp::NameInFormset, L"Crash");
    // The last argument picks the destination. Here 10 gives a header of the cover page, 15 a
    // label and text on it, and 5 a form item section, while 3 is not written. The header with
    // empty text is skipped and takes no number, so HeaderCount is 1.
    AddItem(form, L"hdr", L"Title", L"Case 17", 10);
    AddItem(form, L"hdrEmpty", L"Title", L"", 10);
    AddItem(form, L"officer", L"Officer", L"Smith", 15);
    // The text imitates a Counts section with photos=99. The real count must still read 1, and the
    // lines must come back as one value joined by break marks. Only the class code is set, so
    // ClassificationCode appears without Classification.
    fiText* narr = AddItem(form, L"narr", L"Narrative", L"line 1\r\nline 2\nline 3\r\n[Counts]\r\nphotos=99", 5);
    narr->SetProperty(ItemProp::ClassCode, L"C");
    AddItem(form, L"other", L"Other", L"x", 3);
    AddDiagram(*doc, form, L"Scene A");
    // A view shown through another view item (an intermediary) is not a diagram of its own,
    // though the case's form services follow the intermediary elsewhere.
    struct CaseSource : kFormDocumentSource {
        kFormDocument document;  // a case
        // Constructing the object installs it as the form document source, and its destructor at
        // the end of the test puts the former one back, also when an ASSERT returns early.
        kFormDocumentSource* previous = SetFormDocumentSource(this);
        ~CaseSource() override { SetFormDocumentSource(previous); }
        kFormDocument* FormDocumentFor(kDocumentServices&) override { return &document; }
    } source;
    auto* relayed = new fiDrView(WorldRect{0, 100, 100, 0}, L"relayed");
    relayed->SetProperty(ItemProp::LinkIntermed, L"dgmView");
    EntryOf(form).AddShape(relayed, false);
    kWrkBk* photo = AddImageAttachment(*doc, L"P-1", 10, "p1.png");
    auto* meta = new kDrawing(L"Image Metadata", DgmScale());
    photo->Scenes().AddTail(meta);
    // In the metadata scene 20 gives the description, 21 a numbered item and 22 the item that
    // carries the classification. The item without label and text takes no number, so "Class"
    // becomes MetaItem2 and classificationMetaitem names it so; ItemCount is 2.
    AddItem(*meta, L"desc", L"Description", L"Front door", 20);
    AddItem(*meta, L"m1", L"Taken by", L"Jones", 21);
    AddItem(*meta, L"m2", L"", L"", 21);
    AddItem(*meta, L"m3", L"Class", L"Secret", 22);
    kWrkBk* custom = AddImageAttachment(*doc, L"CI-1", 12, "c1.png");
    auto* customMeta = new kDrawing(L"Image Metadata", DgmScale());
    custom->Scenes().AddTail(customMeta);
    // Custom images get neither a description nor an ItemCount, even with a metadata scene like
    // the photo's. The absent list below checks both.
    AddItem(*customMeta, L"cdesc", L"Description", L"not written", 20);
    // The upper-case extension still counts as a video. The .mkv attachment added further down
    // does not, which leaves the count of videos at 1.
    kWrkBk* video = AddFileAttachment(*doc, L"V-1", "clip.MP4");
    auto* videoMeta = new kDrawing(L"Attachment Metadata", DgmScale());
    video->Scenes().AddTail(videoMeta);
    AddItem(*videoMeta, L"v1", L"Camera", L"Dash", 21);
    AddFileAttachment(*doc, L"F-1", "film.mkv");

    std::wstring control = (dir / "c.ini").wstring(), logo, error;
    ASSERT_EQ(ExportToLegacyIni(*doc, control, logo, error, L"/out/brief.pptx"), 1);
    const auto lines = ReadWithConfigParser(dir / "c.ini");
    ASSERT_FALSE(lines.empty());
    // The order in the file is part of the check: videos come before custom images, and FormText
    // follows the form items it counts. No Diagram3 appears, neither for the failed view nor for
    // the relayed one.
    EXPECT_EQ(Sections(lines), (std::vector<std::string>{"HostApp", "Counts", "Diagram1", "Diagram2", "Photo1",
                                                          "Video1", "CustomImage1", "CoverPage", "FormItem1",
                                                          "FormText"}));
    auto m = AsMap(lines);
    // One call for each stored view, in stored order. The relayed view item caused no call of its
    // own.
    EXPECT_EQ(briefing.keys, (std::vector<int>{0, 3, 7}));
    // Positions without a section to link to take no number, so V-1, fourth in the reply, becomes
    // link2. The id p-1 finds photo P-1 despite its case and is written as the reply spells it.
    // The view without a size falls back to 1200 by 1200, hence the ratio 1,000000.
    const std::map<std::string, std::string> expected = {
        {"HostApp\tPPPFileName", "/out/brief.pptx"},
        {"Counts\tdiagrams", "2"}, {"Counts\tphotos", "1"}, {"Counts\tcustomImages", "1"}, {"Counts\tvideos", "1"},
        {"Diagram1\tname", "Scene A"}, {"Diagram1\tdescrip", "Looking north"}, {"Diagram1\thostform", "Crash"},
        {"Diagram1\tclassificationCode", "U"}, {"Diagram1\tclassification", "Unclassified"},
        {"Diagram1\twidth", "2000"}, {"Diagram1\theight", "1500"}, {"Diagram1\twhr", "1,333333"},
        {"Diagram1\tlinkcount", "2"}, {"Diagram1\tlink1", "p-1,1,2,3,4"}, {"Diagram1\tlink2", "V-1,9,8,7,6"},
        {"Diagram2\tname", "Scene A-3"}, {"Diagram2\twidth", "1200"}, {"Diagram2\twhr", "1,000000"},
        {"Diagram2\tlinkcount", "0"},
        {"Photo1\twidth", "64"}, {"Photo1\theight", "48"}, {"Photo1\tguid", "P-1"}, {"Photo1\tname", "Image P-1"},
        {"Photo1\tdescrip", "Front door"}, {"Photo1\tMetaItem1", "m1"}, {"Photo1\tType1", "fiText"},
        {"Photo1\tLabel1", "Taken by"}, {"Photo1\tText1", "Jones"}, {"Photo1\tMetaItem2", "m3"},
        {"Photo1\tclassificationMetaitem", "MetaItem2"}, {"Photo1\tclassification", "Secret"},
        {"Photo1\tItemCount", "2"},
        {"CustomImage1\tguid", "CI-1"}, {"Video1\tname", "video"}, {"Video1\tguid", "V-1"},
        {"Video1\tLabel1", "Camera"}, {"Video1\tItemCount", "1"},
        {"CoverPage\tHeader1", "Case 17"}, {"CoverPage\tHeaderCount", "1"}, {"CoverPage\tLabel1", "Officer"},
        {"CoverPage\tText1", "Smith"}, {"CoverPage\tItemCount", "1"},
        {"FormItem1\tName", "narr"}, {"FormItem1\tType", "fiText"}, {"FormItem1\tLabel", "Narrative"},
        {"FormItem1\tValue", "line 1<br />line 2<br />line 3<br />[Counts]<br />photos=99"},
        {"FormItem1\tClassificationCode", "C"}, {"FormText\tItemCount", "1"},
    };
    for (const auto& [key, value] : expected)
        EXPECT_EQ(m[key], value) << key;
    for (const char* absent : {"CustomImage1\tdescrip", "CustomImage1\tItemCount", "Diagram1\tlink3",
                               "FormItem1\tClassification", "FormItem1\tLinkReference", "FormItem1\tRow"})
        EXPECT_EQ(m.count(absent), 0u) << absent;
    // A missing key reads as an empty path, which does not exist, so this catches both a path that
    // was not written and a file that was not made.
    for (const char* media : {"Diagram1\tpath", "Diagram2\tpath", "Photo1\tpath", "CustomImage1\tpath", "Video1\tpath"})
        EXPECT_TRUE(fs::exists(m[media])) << media << " " << m[media];
    EXPECT_GE(briefing.steps, 4);

    // The generator's own reader takes the same file.
    PrivateProfileSnapshot snap;
    ASSERT_TRUE(snap.Load(control));
    parvex::FormItemInfoCls builder;
    builder.SetDelimiter(L"\u00B6");
    parvex::HeadlessProgress progress(nullptr);
    // The counts are passed in by hand and have to agree with the file written above: one form
    // item, two diagrams and one of each other kind.
    parvex::ControlReader reader{snap, builder, progress, parvex::ControlCounts{1, 2, 1, 1, 1}};
    reader.progressTotal = 6;
    // The containers are set up first, then filled by the two reads. Their entries start at 1, so
    // two diagrams make a size of 3.
    builder.InitializeContainers();
    reader.ReadFormItems();
    reader.ReadMedia();
    namespace field = parvex::field;
    // Entry 0 unused; the item, then the generator's own label entry.
    ASSERT_EQ(builder.FormItems().size(), 3u);
    EXPECT_EQ(builder.FormItems()[1][field::kName], L"narr");
    EXPECT_EQ(builder.FormItems()[1][field::kValue], L"line 1<br />line 2<br />line 3<br />[Counts]<br />photos=99");
    ASSERT_EQ(builder.Diagrams().size(), 3u);
    // The ratio arrives as text with the comma of the writer's separator.
    EXPECT_EQ(builder.Diagrams()[1][field::kWhr], L"1,333333");
    EXPECT_EQ(builder.Diagrams()[1][field::kHostform], L"Crash");
    EXPECT_EQ(builder.Diagrams()[1][field::kDgmLinkCount], L"2");
    ASSERT_EQ(builder.Photos().size(), 2u);
    EXPECT_EQ(builder.Photos()[1][field::kGuid], L"P-1");
    EXPECT_EQ(builder.Photos()[1][field::kDescrip], L"Front door");
    EXPECT_EQ(builder.Photos()[1][field::kMetaCount], L"2");
    EXPECT_EQ(builder.FindPhoto(L"Photo1"), 1);
    EXPECT_EQ(builder.Videos()[1][field::kGuid], L"V-1");
    EXPECT_EQ(builder.CustomImages()[1][field::kCiGuid], L"CI-1");
}

// A form item that answers the briefing broadcast with the attributes and diagram links
// it is given.
struct ScriptedBriefingItem : fiText {
    std::vector<std::pair<std::wstring, std::wstring>> attributes;
    std::vector<std::wstring> dgmLinks;
    ScriptedBriefingItem(std::vector<std::pair<std::wstring, std::wstring>> a, std::vector<std::wstring> links)
        : fiText(WorldRect{0, 100, 100, 0}, L"scripted"), attributes(std::move(a)), dgmLinks(std::move(links))
    {
    }
    // Answers one broadcast code, and only when there is a record to write to; anything else is
    // ignored without calling the base class. The element is added first because the attributes
    // and DgmLink children that follow belong to it. OutputType 5 makes it a form item, as with
    // AddItem.
    void Ntfy_Broadcast(const std::wstring& code, const std::wstring&, kBroadcastResources& record) override
    {
        if (code != BroadcastCode::BriefingItemsGet || !record.issues)
            return;
        record.issues->AddElem(L"Item");
        record.issues->SetAttrib(L"OutputType", L"5");
        record.issues->SetAttrib(L"ItemType", L"fiText");
        for (const auto& [name, value] : attributes)
            record.issues->SetAttrib(name, value);
        for (const std::wstring& link : dgmLinks)
            record.issues->AddChildElem(L"DgmLink", link);
    }
};

// Links of form items name the sections that were written, counting only those; a table
// cell needs its row and table name; rich text goes to a file of its own.
TEST_F(BriefingTest, FormItemLinksRowsAndRichText)
{
    // Views 0, 3 and 7 of the diagram; view 3 makes no image.
    briefing.replies = {R"({})", "fail"};
    auto doc = NewCase();
    kDrawing& form = *doc->GetWorkbook()->FindSceneByName(L"Page 1");
    AddDiagram(*doc, form, L"Scene A");
    AddImageAttachment(*doc, L"P-1", 10, "p1.png");
    AddFileAttachment(*doc, L"F-1", "film.mkv");
    const std::wstring rtf = L"{\\rtf1\\ansi Hi}";
    // "linked" names three views, but Scene A-3 has no section, so its references are Diagram1 and
    // Diagram2 and the count is 2. "unlinked" points at nothing that was written and gets no
    // reference or count key. "noTable" loses its row and column for want of a table name. The
    // item with the empty name is skipped, so five of the six are counted. The first member of
    // each pair is only a label for the reader.
    const std::pair<const wchar_t*, ScriptedBriefingItem*> items[] = {
        {L"linked", new ScriptedBriefingItem({{L"Name", L"linked"}, {L"LinkId", L"P-1"}},
                                             {L"Scene A-3", L"Scene A", L"Scene A-7"})},
        {L"unlinked", new ScriptedBriefingItem({{L"Name", L"unlinked"}, {L"LinkId", L"F-1"}}, {L"Nowhere"})},
        {L"noTable", new ScriptedBriefingItem({{L"Name", L"noTable"}, {L"Row", L"3"}, {L"Column", L"2"}}, {})},
        {L"cell", new ScriptedBriefingItem({{L"Name", L"cell"}, {L"Row", L"2"}, {L"TableName", L"Vehicles"}}, {})},
        {L"story", new ScriptedBriefingItem({{L"Name", L"story"}, {L"RichText", rtf}}, {})},
        {L"", new ScriptedBriefingItem({{L"Name", L""}, {L"Text", L"nameless"}}, {})},
    };
    for (const auto& item : items)
        EntryOf(form).AddShape(item.second, false);
    std::wstring control = (dir / "c.ini").wstring(), logo, error;
    ASSERT_EQ(ExportToLegacyIni(*doc, control, logo, error, L"/out/brief.pptx"), 1);
    const auto lines = ReadWithConfigParser(dir / "c.ini");
    auto m = AsMap(lines);
    const std::vector<std::string> sections = Sections(lines);
    // No item here has a cover page output, so the section is left out altogether instead of being
    // written with zero counts.
    EXPECT_EQ(std::count(sections.begin(), sections.end(), "CoverPage"), 0);
    const std::map<std::string, std::string> expected = {
        {"Diagram1\tname", "Scene A"}, {"Diagram2\tname", "Scene A-7"}, {"Photo1\tguid", "P-1"},
        {"FormItem1\tName", "linked"}, {"FormItem1\tLinkReference", "Photo1"},
        {"FormItem1\tLinkReference1", "Diagram1"}, {"FormItem1\tLinkReference2", "Diagram2"},
        {"FormItem1\tLinkReferenceCount", "2"},
        {"FormItem2\tName", "unlinked"}, {"FormItem3\tName", "noTable"},
        {"FormItem4\tRow", "2"}, {"FormItem4\tTableName", "Vehicles"},
        {"FormItem5\tName", "story"}, {"FormText\tItemCount", "5"},
    };
    for (const auto& [key, value] : expected)
        EXPECT_EQ(m[key], value) << key;
    for (const char* absent : {"FormItem1\tLinkReference3", "FormItem2\tLinkReference", "FormItem2\tLinkReference1",
                               "FormItem2\tLinkReferenceCount", "FormItem3\tRow", "FormItem3\tColumn",
                               "FormItem3\tTableName", "FormItem4\tColumn", "FormItem1\tDataPath", "FormItem6\tName"})
        EXPECT_EQ(m.count(absent), 0u) << absent;
    // The control file holds only the path of the rich text. The file itself has the text as UTF-8
    // bytes, unchanged.
    const fs::path story = m["FormItem5\tDataPath"];
    EXPECT_EQ(story.extension().string(), ".rtf");
    std::ifstream in(story, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), Unicode::ToUtf8(rtf));
}

// Sizes and ratio of replies without a usable height or of another JSON type.
TEST_F(BriefingTest, DiagramRatioAndSizesOfOddReplies)
{
    briefing.separator = L",";
    // A height of 0 or -5 is written as it came, with the fixed ratio "1.0", which keeps its point
    // although the separator is a comma. The array reply has no size to read, so 1200 by 1200
    // applies and the ratio is computed as 1,000000. The notation thus tells the fallback from a
    // computed value.
    briefing.replies = {R"({"actualImageSize":{"width":800,"height":0}})", R"([1,2])",
                        R"({"actualImageSize":{"width":10,"height":-5}})"};
    auto doc = NewCase();
    AddDiagram(*doc, *doc->GetWorkbook()->FindSceneByName(L"Page 1"), L"Scene A");
    std::wstring control = (dir / "c.ini").wstring(), logo, error;
    ASSERT_EQ(ExportToLegacyIni(*doc, control, logo, error, L"/out/brief.pptx"), 1);
    auto m = AsMap(ReadWithConfigParser(dir / "c.ini"));
    const std::map<std::string, std::string> expected = {
        {"Diagram1\twidth", "800"},  {"Diagram1\theight", "0"},    {"Diagram1\twhr", "1.0"},
        {"Diagram2\twidth", "1200"}, {"Diagram2\theight", "1200"}, {"Diagram2\twhr", "1,000000"},
        {"Diagram2\tlinkcount", "0"}, {"Diagram3\theight", "-5"},   {"Diagram3\twhr", "1.0"},
    };
    for (const auto& [key, value] : expected)
        EXPECT_EQ(m[key], value) << key;
}

// The logo: the case's own attachment named exactly "*logo", else the first attachment of
// the formset master when that is an image.
TEST_F(BriefingTest, LogoFromTheCaseOrItsFormsetMaster)
{
    // "*Logo" alone gives none, because the name is compared with its case. With an image master
    // the same case takes the master's picture. The last row has an image as the master's second
    // attachment, which must not be used, since only the first is looked at.
    const struct {
        const wchar_t* ownName;   // null: no attachment of its own
        const char* masterFirst;  // "image", "file" or null (no master)
        bool logo;
    } cases[] = {
        {L"*logo", nullptr, true},
        {L"*Logo", nullptr, false},
        {L"*logo", "file", true},
        {nullptr, "image", true},
        {L"*Logo", "image", true},
        {nullptr, "file", false},
    };
    for (const auto& c : cases) {
        auto doc = NewCase();
        if (c.ownName)
            AddImageAttachment(*doc, L"L-1", 10, "own.png")->SetProperty(17, c.ownName);
        auto master = NewCase();
        if (c.masterFirst) {
            if (std::string(c.masterFirst) == "image")
                AddImageAttachment(*master, L"M-1", 10, "master.png");
            else
                AddFileAttachment(*master, L"M-1", "notes.txt");
            AddImageAttachment(*master, L"M-2", 10, "second.png");
            briefing.master = master.get();
        }
        std::wstring control = (dir / "c.ini").wstring(), logo, error;
        ASSERT_EQ(ExportToLegacyIni(*doc, control, logo, error, L"/out/brief.pptx"), 1);
        // The master belongs to this pass of the loop. Without the reset, a later row without a
        // master would hand the export a pointer to a destroyed document.
        briefing.master = nullptr;
        auto m = AsMap(ReadWithConfigParser(dir / "c.ini"));
        const std::string label = std::string(c.ownName ? Unicode::ToUtf8(c.ownName) : "none") + "/" +
                                  (c.masterFirst ? c.masterFirst : "none");
        // Uses count before indexing, since indexing would add the key.
        EXPECT_EQ(m.count("logo\tpath"), c.logo ? 1u : 0u) << label;
        EXPECT_EQ(logo.empty(), !c.logo) << label;
        if (c.logo) {
            EXPECT_EQ(m["logo\tpath"], Unicode::ToUtf8(logo)) << label;
            EXPECT_EQ(m["logo\twidth"], "64") << label;
            EXPECT_EQ(m["logo\theight"], "48") << label;
            EXPECT_TRUE(fs::exists(Unicode::ToUtf8(logo))) << label;
        }
    }
}

// A case that does not store its formset file name reads the settings of the one its forms name.
TEST_F(BriefingTest, PhotoSettingsOfTheResolvedFormset)
{
    CSettingsMgr store;
    // The section carries st-3.zkvt, while the case's property is emptied and its form names
    // "Texas ST-3 Crash.frm". A .png result proves that the form's name led to this section,
    // because without a setting the photo would be a .jpg.
    store.WriteProfileStringW(L"ImageConversion_Ppt_st-3.zkvt", L"Format", L"png");
    briefing.settings = &store;
    auto doc = NewCase();
    doc->SetDocProperty(DocPropertyId::FormsetFileName, L"");
    doc->GetWorkbook()->FindSceneByName(L"Page 1")->SetProperty(9, L"Texas ST-3 Crash.frm");
    AddImageAttachment(*doc, L"P-1", 10, "p1.png");
    std::wstring control = (dir / "c.ini").wstring(), logo, error;
    ASSERT_EQ(ExportToLegacyIni(*doc, control, logo, error, L"/out/brief.pptx"), 1);
    briefing.settings = nullptr;
    auto m = AsMap(ReadWithConfigParser(dir / "c.ini"));
    EXPECT_EQ(fs::path(m["Photo1\tpath"]).extension().string(), ".png");
}

// Photos take the briefing's conversion format for the case's formset; a format that names no
// row keeps the picture's own, and without settings it is a JPEG.
TEST_F(BriefingTest, PhotosTakeTheFormatOfTheBriefingSettings)
{
    // The source picture is a PNG, which is why the unknown "xyz" ends as .png. "jpeg" keeps its
    // own extension though its bytes match those of .jpg, and "BMP" gives a lower-case one.
    const struct {
        const wchar_t* format;  // null: no setting
        const char* extension;
        std::string magic;
    } cases[] = {
        {nullptr, ".jpg", "\xFF\xD8\xFF"},
        {L"png", ".png", "\x89PNG"},
        {L"BMP", ".bmp", "BM"},
        {L"tif", ".tif", "II*"},
        {L"jpeg", ".jpeg", "\xFF\xD8\xFF"},
        {L"xyz", ".png", "\x89PNG"},
    };
    for (const auto& c : cases) {
        CSettingsMgr store;
        // The section name and the property of the case differ in case, crash.frm against
        // Crash.frm, and still have to meet.
        if (c.format)
            store.WriteProfileStringW(L"ImageConversion_Ppt_crash.frm", L"Format", c.format);
        briefing.settings = &store;
        auto doc = NewCase();
        doc->SetDocProperty(DocPropertyId::FormsetFileName, L"Crash.frm");
        AddImageAttachment(*doc, L"P-1", 10, "p1.png");
        std::wstring control = (dir / "c.ini").wstring(), logo, error;
        ASSERT_EQ(ExportToLegacyIni(*doc, control, logo, error, L"/out/brief.pptx"), 1);
        briefing.settings = nullptr;
        auto m = AsMap(ReadWithConfigParser(dir / "c.ini"));
        const fs::path photo = m["Photo1\tpath"];
        EXPECT_EQ(photo.extension().string(), c.extension) << (c.format ? Unicode::ToUtf8(c.format) : "none");
        std::ifstream in(photo, std::ios::binary);
        // Reads just as many bytes as the expected signature has, so the check covers the encoding
        // and not only the extension. A file that can't be read leaves zero bytes and fails.
        std::string head(c.magic.size(), '\0');
        in.read(head.data(), std::streamsize(head.size()));
        EXPECT_EQ(head, c.magic) << photo;
    }
}

} // namespace
