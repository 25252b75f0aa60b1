// The typed commands of the drawing prompt and of the layer prompt.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>

#include "core/res_string.h"
#include "core/settings_mgr.h"
#include "drawing/drawing.h"
#include "drawing/drawing_event_kinds.h"
#include "drawing/drawing_ui.h"
#include "shapes/text_style.h"
#include "tests/support/string_table.h"
#include "tests/support/temp_dir.h"

namespace {

// Takes the place of the user interface: messages and clipboard blocks are kept for the tests to
// read, and each message is checked for the flag that the commands pass.
class Recorder : public kDrawingUi {
public:
    std::vector<std::wstring> messages;
    std::map<uint32_t, std::vector<uint8_t>> clipboard;
    void ShowMessage(const std::wstring& text, uint32_t flags) override
    {
        EXPECT_EQ(flags, 0x10u);
        messages.push_back(text);
    }
    bool SetClipboard(const std::vector<std::pair<uint32_t, std::vector<uint8_t>>>& items) override
    {
        // Kept by format, so a later block of the same format replaces the earlier one.
        for (const auto& [f, b] : items)
            clipboard[f] = b;
        return true;
    }
};

// Counts the calls, so a test can see that a command marks the document once and not once for each
// shape.
class Doc : public kDocumentServices {
public:
    int modified = 0;
    void MarkModified() override { ++modified; }
};

// Each test gets a drawing with one active layer, and a context that points to the drawing and the
// document counter. The recorder replaces the interface that DrawingUi() returns for as long as
// the test runs.
class TextCommands : public ::testing::Test {
protected:
    // A flag label of its own, so that the label is found by its text.
    test_strings::ScopedStringTable strings{{{8227, L"Suppress Print"}}};
    void SetUp() override
    {
        old = SetDrawingUi(&ui);
        layer = drawing.AddLayer(L"Symbols");
        drawing.SetActiveLayer(L"Symbols", nullptr);
        ctx.drawing = &drawing;
        ctx.document = &doc;
    }
    // Both settings reach beyond the fixture, so they are put back even for tests that did not
    // change them.
    void TearDown() override
    {
        SetDrawingUi(old);
        kLayer::SetSymbolSortFolder({});
    }
    // Returns the concrete type, so a test can go on to set members that the layer's kShape
    // pointer would hide.
    template <class T>
    T* Add(T* s, bool select = false)
    {
        layer->AddShape(s, select);
        return s;
    }
    std::wstring ClipText()
    {
        const auto& b = ui.clipboard[ClipFormat::Sylk];
        std::wstring t;
        // Joins two bytes to one character, low byte first, and stops at the zero pair that ends
        // the text.
        for (size_t i = 0; i + 1 < b.size() && (b[i] || b[i + 1]); i += 2)
            t += wchar_t(b[i] | b[i + 1] << 8);
        // The block must be exactly the characters and one end mark, two bytes each.
        EXPECT_EQ(b.size(), (t.size() + 1) * 2);
        return t;
    }

    Recorder ui;
    kDrawingUi* old = nullptr;
    Doc doc;
    kDrawing drawing{L"Scene", DgmScale(2, 2, 20.0, 100)};
    kLayer* layer = nullptr;
    kToolContext ctx;
};

// The rows share one drawing and build on each other: the fourth deletes the layer that the first
// one added, so their order matters. Mixed case and blanks around the names are part of the test.
TEST_F(TextCommands, DrawingCommandTable)
{
    struct Case {
        const wchar_t* text;
        const wchar_t* message;  // null: none shown
        const wchar_t* layerAfter;
    } cases[] = {
        {L"AddLayer: Notes ", L"Notes Layer added, save, close and re-open drawing", L"Notes"},
        {L"inslayer:Back", L"Back Layer added, save, close and re-open drawing", L"Back"},
        {L"dellayer:Nowhere", nullptr, nullptr},
        {L"DELLAYER: Notes", L"Notes Layer deleted, save, close and re-open drawing", nullptr},
        {L"no such command", nullptr, nullptr},
        {L"dup=", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        ui.messages.clear();
        drawing.Exec_TextCommand(ctx, c.text);
        if (c.message) {
            EXPECT_EQ(ui.messages, std::vector<std::wstring>{c.message}) << c.text;
        } else {
            EXPECT_TRUE(ui.messages.empty()) << c.text;
        }
        if (c.layerAfter) {
            EXPECT_NE(drawing.FindLayer(c.layerAfter), nullptr) << c.text;
        }
    }
    EXPECT_EQ(drawing.FindLayer(L"Notes"), nullptr);
    EXPECT_EQ(drawing.GetLayers().front()->GetName(), L"Back");  // inserted behind all others
    ui.messages.clear();
    drawing.Exec_TextCommand(ctx, L"?Scale");
    EXPECT_EQ(ui.messages, std::vector<std::wstring>{drawing.GetScale().Describe()});
}

// One line a section of the user settings, its name as written; nothing without settings.
TEST_F(TextCommands, SettingsListNamesEverySection)
{
    // An empty store has no sections to list, so the first call must show nothing; the second sees
    // the two sections written in between.
    CSettingsMgr store;
    DgmScaleEnvironment env;
    env.userSettings = &store;
    DgmScale::SetEnvironment(env);
    drawing.Exec_TextCommand(ctx, L"?settings");
    EXPECT_TRUE(ui.messages.empty());
    store.WriteProfileStringW(L"Fonts", L"TextHeight", L"12 pts");
    store.WriteProfileStringW(L"Pr\u00fcfung", L"Stufe", L"2");
    drawing.Exec_TextCommand(ctx, L"?Settings");
    // Cleared before the check, since the environment points to the local store.
    DgmScale::SetEnvironment({});
    EXPECT_EQ(ui.messages, std::vector<std::wstring>{L"Fonts=\r\nPr\u00fcfung=\r\n"});
}

TEST_F(TextCommands, DupRepeatsTheFrameContentsDownwards)
{
    // The selected quad is the frame. It is 1000 high, which sets the step, and it is not copied
    // itself: two shapes and three copies of the row make five.
    auto* frame = Add(new tQuad(0, 1000, 2000, 0), true);
    auto* row = Add(new tQuad(100, 900, 300, 700));
    row->SetProperty(17, L"Row1");
    row->SetProperty(18, L"Label0");
    (void)frame;
    drawing.Exec_TextCommand(ctx, L"DUP= 3");
    const auto& list = layer->GetShapes().Shapes();
    ASSERT_EQ(list.size(), 5u);
    int k = 0;
    // The copies are added behind the two originals, so the walk starts at the third shape.
    for (auto it = std::next(list.begin(), 2); it != list.end(); ++it, ++k) {
        // For the first copy, k = 0, the top goes from 900 to -100 and the bottom from 700 to
        // -300.
        EXPECT_EQ((*it)->GetBounds(), (WorldRect{100, 900 - 1000 * (k + 1), 300, 700 - 1000 * (k + 1)}));
        EXPECT_EQ((*it)->GetProperty(17), L"Row" + std::to_wstring(k + 2));
        EXPECT_EQ((*it)->GetProperty(18), L"Label0");
    }
}

TEST_F(TextCommands, ScaleConversionRescalesCoordinates)
{
    auto* q = Add(new tQuad(0, 1000, 1000, 0));
    // Worked out beforehand, because the command replaces the drawing's scale.
    const double ratio = DgmScale::ConversionRatio(drawing.GetScale(), DgmScale(2, 2, 1.0, 1000));
    drawing.Exec_TextCommand(ctx, L"cvtscale");
    EXPECT_EQ(drawing.GetScale(), DgmScale(2, 2, 1.0, 1000));
    EXPECT_EQ(q->GetBounds().right, int32_t(std::lround(1000 * ratio)));
    EXPECT_EQ(ui.messages.back(), L"Scale converted, save, close and re-open drawing");
}

// The three shapes are all selected, but the quad is no form item: it is not counted and its flag
// stays clear. The label must match in full apart from case, so "SuppressPrint" changes nothing
// and still reports 0 items.
TEST_F(TextCommands, FlagAssignmentFindsFlagsByLabel)
{
    auto* a = Add(new formItem(0, 10, 10, 0), true);
    auto* b = Add(new fiText(20, 10, 30, 0), true);
    auto* plain = Add(new tQuad(40, 10, 50, 0), true);
    struct Case {
        const wchar_t* text;
        const wchar_t* message;
        bool set;
    } cases[] = {
        {L"Suppress Print=t", L"2 form items modified. Value of \"Suppress Print\" is now True", true},
        {L"suppress print=yes", L"2 form items modified. Value of \"suppress print\" is now False", false},
        {L"SuppressPrint=T", L"0 form items modified. Value of \"SuppressPrint\" is now True", false},
        {L"Suppress Print=1", L"2 form items modified. Value of \"Suppress Print\" is now True", true},
        {L"Suppress Print=", L"2 form items modified. Value of \"Suppress Print\" is now False", false},
    };
    for (const Case& c : cases) {
        layer->Exec_TextCommand(ctx, c.text);
        EXPECT_EQ(ui.messages.back(), c.message);
        // The mask belongs to the flag whose label the fixture put into the string table. The rows
        // run on the same shapes, so a flag set by one row must be cleared by the next.
        EXPECT_EQ(a->Qry_Flag(1, 0x2000) != 0, c.set) << c.text;
        EXPECT_EQ(b->Qry_Flag(1, 0x2000) != 0, c.set) << c.text;
        EXPECT_EQ(plain->Qry_Flag(1, 0x2000), 0u) << c.text;
    }
}

TEST_F(TextCommands, CopyFieldsWritesEscapedSylk)
{
    layer->Exec_TextCommand(ctx, L"copy fields");
    EXPECT_TRUE(ui.clipboard.empty());  // no form items: nothing
    auto* a = Add(new formItem(0, 0, 1440, -250));
    a->SetProperty(17, L"name1");
    // The value tries to close its quotes, end the file and start a cell of its own.
    a->value = L"x\";E\r\nC;Y1;X1;K\"=EVIL()";
    auto* b = Add(new fiText(0, -300, 1440, -550));
    b->SetProperty(17, L"text1");
    layer->Exec_TextCommand(ctx, L"COPY FIELDS");
    const std::wstring t = ClipText();
    // One title row and two items make Y3.
    EXPECT_EQ(t.substr(0, 26), L"ID;PVistrel\r\nB;Y3;X7\r\nC;Y1");
    EXPECT_NE(t.find(L"C;Y1;X5;K\"Item Type\"\r\n"), std::wstring::npos);
    EXPECT_NE(t.find(L"C;Y2;X1;K\"name1\"\r\n"), std::wstring::npos);
    EXPECT_NE(t.find(L"C;Y2;X5;K\"formItem\"\r\n"), std::wstring::npos);
    EXPECT_NE(t.find(L"C;Y3;X5;K\"Text\"\r\n"), std::wstring::npos);
    // The value cannot start records of its own.
    EXPECT_NE(t.find(L"C;Y2;X4;K\"x\";;E  C;;Y1;;X1;;K\"=EVIL()\"\r\n"), std::wstring::npos);
    // Had the line break got through, the end record and the forged cell would stand on lines of
    // their own.
    EXPECT_EQ(t.find(L"\r\nE\r\nC;Y1;X1;K"), std::wstring::npos);
    EXPECT_EQ(t.substr(t.size() - 3), L"E\r\n");
    EXPECT_EQ(ui.messages.back(), L"Form data has been copied to the clipboard");
}

TEST_F(TextCommands, VerticalAlignmentAndLayerQueries)
{
    auto* t = Add(new fiText(0, 0, 10, -10));
    LOGFONTW f{};
    // Only this item gets a text element, so only it can take the alignment.
    t->GetStyle().FindOrAddText(f, 1, 0);
    Add(new fiText(0, 0, 10, -10));  // no text element: left alone
    layer->Exec_TextCommand(ctx, L"textvcenter");
    auto* text = dynamic_cast<ksText*>(t->GetStyle().FindText());
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->AlignVert, 1);
    EXPECT_TRUE(text->IncludeBits & 8);
    EXPECT_EQ(doc.modified, 1);
    layer->Exec_TextCommand(ctx, L"?NAME");
    EXPECT_EQ(ui.messages.back(), L"Symbols");
    // The count is taken here to show that the three calls below add no message.
    const size_t shown = ui.messages.size();
    EXPECT_EQ(layer->Exec_TextCommand(ctx, L"colordeep"), 1);  // not the Symbol layer
    EXPECT_EQ(layer->Exec_TextCommand(ctx, L"*Circuit"), 0);   // no sample maker
    EXPECT_EQ(layer->Exec_TextCommand(ctx, L"whatever"), 0);
    EXPECT_EQ(ui.messages.size(), shown);
}

// Of the six names only "a.kmws" and "c.xml" lead to a file in the folder. The two that climb out,
// the missing file and the empty name are skipped without using up a weight, so the second file
// gets 40.
TEST_F(TextCommands, SymbolSortStaysInsideItsFolder)
{
    TempDir dir;
    const std::filesystem::path root(dir.path());
    std::filesystem::create_directories(root / "coll");
    for (const char* name : {"a.xml", "c.xml"})
        std::ofstream(root / "coll" / name) << "<Symbol><SortWeight>7</SortWeight></Symbol>";
    // Lies one level above the sort folder, where both "outside.xml" names would lead if they were
    // followed.
    std::ofstream(root / "outside.xml") << "<Symbol><SortWeight>7</SortWeight></Symbol>";
    kLayer::SetSymbolSortFolder(root / "coll");
    const wchar_t* names[] = {L"a.kmws", L"..\\outside.xml", L"../outside.xml", L"missing.xml", L"", L"c.xml"};
    for (const wchar_t* n : names)
        Add(new tQuad(0, 0, 1, -1))->SetProperty(9, n);
    layer->Exec_TextCommand(ctx, L"symbolsort");
    EXPECT_EQ(ui.messages.back(), L"2 symbol xml files have been updated");
    auto read = [](const std::filesystem::path& p) {
        std::ifstream in(p);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    EXPECT_NE(read(root / "coll" / "a.xml").find("<SortWeight>20</SortWeight>"), std::string::npos);
    EXPECT_NE(read(root / "coll" / "c.xml").find("<SortWeight>40</SortWeight>"), std::string::npos);
    EXPECT_NE(read(root / "outside.xml").find("<SortWeight>7</SortWeight>"), std::string::npos);

    // Without a folder given, the program takes the developer's setting (a "\" path too).
    kLayer::SetSymbolSortFolder({});
    // The weights go back to 7, or the results of the first run would satisfy the checks below by
    // themselves.
    for (const char* name : {"a.xml", "c.xml"})
        std::ofstream(root / "coll" / name) << "<Symbol><SortWeight>7</SortWeight></Symbol>";
    CSettingsMgr store;
    DgmScaleEnvironment env;
    env.userSettings = &store;
    DgmScale::SetEnvironment(env);
    std::wstring folder = (root / "coll").wstring();
    // Written with backslashes, so the command has to normalise the setting before it can open the
    // folder.
    std::replace(folder.begin(), folder.end(), L'/', L'\\');
    store.WriteProfileStringW(L"Developer", L"SymbolSortFolder", folder);
    layer->Exec_TextCommand(ctx, L"symbolsort");
    DgmScale::SetEnvironment({});
    EXPECT_EQ(ui.messages.back(), L"2 symbol xml files have been updated");
    EXPECT_NE(read(root / "coll" / "a.xml").find("<SortWeight>20</SortWeight>"), std::string::npos);
    EXPECT_NE(read(root / "coll" / "c.xml").find("<SortWeight>40</SortWeight>"), std::string::npos);
}

// A separator, a drive or ".." alone empties the name, while dots inside a name, as in "a..b.xml",
// are allowed. In a SYLK value only semicolons and line breaks change; a quote stays as it is.
TEST(TextCommandHelpers, BareNamesAndSylkValues)
{
    struct {
        const wchar_t *in, *out;
    } names[] = {{L"a.xml", L"a.xml"}, {L"..", L""}, {L"../a.xml", L""}, {L"x\\a.xml", L""},
                 {L"/etc/passwd", L""}, {L"C:a.xml", L""}, {L"a..b.xml", L"a..b.xml"}, {L"", L""}};
    for (const auto& c : names)
        EXPECT_EQ(BareSymbolFileName(c.in), c.out) << c.in;
    struct {
        const wchar_t *in, *out;
    } values[] = {{L"plain", L"plain"}, {L"a;b", L"a;;b"}, {L"l1\r\nl2", L"l1  l2"}, {L"q\"", L"q\""}};
    for (const auto& c : values)
        EXPECT_EQ(EscapeSylkValue(c.in), c.out) << c.in;
}

} // namespace
