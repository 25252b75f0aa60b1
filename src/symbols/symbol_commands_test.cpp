/*
 * Tests how a symbol becomes drag data or a double-click command, with fakes for the document and
 * its loader. Instance builds the catalogue entry, FakeLoader answers with a FakeDocument, and the
 * functions under test read or stamp the layer behind it. That layer belongs to the FakeLoader and
 * not to the document, so a test can set properties before the call and read the stamped ones
 * after it. The command record is also read by a Python script, so a mistake shared by the C++
 * writer and reader still shows.
 */
#include <gtest/gtest.h>

#include "shapes/shape.h"
#include "symbols/symbol_commands.h"
#include "symbols/symbols_test_util.h"

using namespace symtest;

namespace {

// Python's struct reads the record: each field as UTF-16LE up to its first zero, and
// whether the field is full (no zero at all).
const char* kRecordDump =
    "import sys, struct\n"
    "raw = open(sys.argv[1], \"rb\").read()\n"
    "print(len(raw))\n"
    "for off, n in ((0,292),(292,32),(324,32),(356,512),(868,128),(996,260),(1256,128)):\n"
    "    f = raw[off*2:(off+n)*2]\n"
    "    units = struct.unpack(\"<%dH\" % n, f)\n"
    "    end = units.index(0) if 0 in units else n\n"
    "    print(f[:end*2].decode(\"utf-16-le\") + \"|\" + str(end) + \"|\" + str(all(u == 0 for u in units[end:])))\n";

// Hands out its layer just while missing is None, so one field picks which part of the document is
// lacking. The layer pointer is borrowed and not deleted here.
struct FakeDocument : ISymbolDocument {
    kShape* layer = nullptr;
    Missing missing = Missing::None;
    std::wstring sceneName = L"Scene 1";
    bool archived = false;
    kShape* GetSymbolLayer(Missing& m) override
    {
        m = missing;
        return missing == Missing::None ? layer : nullptr;
    }
    std::wstring GetFirstSceneName() override { return sceneName; }
    bool Archive(std::vector<uint8_t>& bytes) override
    {
        archived = true;
        bytes = {'D', 'O', 'C'};
        return true;
    }
};

// The two switches act at different stages: fail stops the load itself and gives an error text,
// while missing lets the load succeed and makes GetSymbolLayer return null. The loader must
// outlive its documents, which point to its layer.
struct FakeLoader : ISymbolDocumentLoader {
    kShape layer;
    ISymbolDocument::Missing missing = ISymbolDocument::Missing::None;
    bool fail = false;
    std::unique_ptr<ISymbolDocument> LoadSymbolDocument(const SymbolInstancePtr&, std::wstring& path,
                                                        std::wstring& error) override
    {
        path = L"/lib/Data/Compound/SymbolData.cfa";
        if (fail) {
            error = L"no stream";
            return nullptr;
        }
        auto doc = std::make_unique<FakeDocument>();
        doc->layer = &layer;
        doc->missing = missing;
        return doc;
    }
};

// The type selects the document drag (symbol) or the command drag (command). ResizeDelta and
// UnitLabel come back as the texts -3 and 7 in properties 511 and 512.
SymbolInstancePtr Instance(const std::wstring& type, const std::wstring& text = L"")
{
    auto s = std::make_shared<CSymbol>();
    s->Filename = L"stripe_dash";
    s->Type = type;
    s->SymbolName = L"Dashed Stripe";
    s->SymbolText = text;
    s->ResizeDelta = -3;
    s->UnitLabel = 7;
    return std::make_shared<CSymbolInstance>(s, L"ALL\\Incident\\Streets\\Stripes\\Dashed Stripe\\stripe_dash");
}

} // namespace

// The script counts in 16-bit units: its offsets are running sums of the field lengths (292 + 32 =
// 324, 324 + 32 = 356), and the last, 1256 + 128 = 1384 units, gives the 2768 bytes.
TEST(SymbolCommands, RecordLayoutReadByPython)
{
    TempDir dir("symrec");
    SymbolCommandFields f;
    f.command = L"SETPATTERN";
    f.subCommand = std::wstring(40, L'S');  // longer than its 32 units: cut, no terminator
    f.dragCursor = L"";
    f.text = L"Straße \U0001F697";            // a supplementary character takes two units
    f.text2 = L"S2";
    f.symbolPath = std::wstring(300, L'p');  // cut to 260
    f.drawingName = L"Scene 1";
    const auto bytes = WriteSymbolCommandRecord(f);
    ASSERT_EQ(bytes.size(), 2768u);
    WriteFile(dir / "rec.bin", std::string(bytes.begin(), bytes.end()));
    // Each output line holds the text, its length in units and whether the rest of the field is
    // zero. A full field has no rest, so that check is true as well: the 40 S give 32 and True.
    // Straße and the space take 7 units and the surrogate pair 2, hence 9.
    EXPECT_EQ(RunPython(kRecordDump, (dir / "rec.bin").string()),
              "2768\nSETPATTERN|10|True\n" + std::string(32, 'S') + "|32|True\n|0|True\nStraße \xF0\x9F\x9A\x97|9|True\n"
              "S2|2|True\n" + std::string(260, 'p') + "|260|True\nScene 1|7|True\n");

    // Reading takes each field within its length, stopping at the first zero.
    SymbolCommandFields back;
    ASSERT_TRUE(ReadSymbolCommandRecord(bytes.data(), bytes.size(), back));
    EXPECT_EQ(back.subCommand, std::wstring(32, L'S'));
    EXPECT_EQ(back.symbolPath, std::wstring(260, L'p'));
    EXPECT_EQ(back.text, f.text);
    EXPECT_EQ(back.drawingName, L"Scene 1");
    // A record of another program filled without any zero.
    std::vector<uint8_t> full(2768, 0x41);
    // No unit is zero here (each is 0x4141), so nothing but the field length can end a text; a
    // search for a zero alone would run into the next field and past the buffer.
    ASSERT_TRUE(ReadSymbolCommandRecord(full.data(), full.size(), back));
    EXPECT_EQ(back.command.size(), 292u);
    EXPECT_EQ(back.drawingName.size(), 128u);
    EXPECT_FALSE(ReadSymbolCommandRecord(full.data(), 2767, back));
    EXPECT_EQ(SymbolCmdFormatName(L"QWZ"), L"QWZ163_Cmd");
    EXPECT_EQ(SymbolDocFormatName(L"QWZ"), L"QWZ163_Doc");
}

TEST(SymbolCommands, DoubleClickTable)
{
    struct Case {
        const wchar_t *cmd, *sub, *mode;
        int id;  // 0: nothing
        const wchar_t* text;
    };
    // SETPATTERN is decided by its sub-command alone: singlesolid with LPaint gives 33366, not
    // 33137, and the unknown ZIGZAG gives nothing instead of falling back to the mode. Otherwise
    // the mode decides, even beside a command such as STAMP. LPaint carries the symbol path,
    // SPaint and PPaint the file path with the symbol name appended.
    const Case cases[] = {
        {L"SETPATTERN", L"DASH", L"", 33365, L""},
        {L"setpattern", L"singlesolid", L"LPaint", 33366, L""},
        {L"SETPATTERN", L"DOUBLESOLID", L"", 33361, L""},
        {L"SETPATTERN", L"dashsolid", L"", 33359, L""},
        {L"SETPATTERN", L"INVISIBLE", L"", 33363, L""},
        {L"SETPATTERN", L"DOUBLEDASH", L"", 33360, L""},
        {L"SETPATTERN", L"ZIGZAG", L"LPaint", 0, L""},
        {L"", L"", L"lpaint", 33137, L"ALL\\I\\L\\G\\Name\\f"},
        {L"STAMP", L"", L"SPaint", 33829, L"/lib/Data/Compound/SymbolData.cfa\\Name"},
        {L"", L"", L"PPAINT", 40002, L"/lib/Data/Compound/SymbolData.cfa\\Name"},
        {L"", L"", L"Paint", 0, L""},
    };
    for (const auto& c : cases) {
        const auto r = ChooseDoubleClickCommand(c.cmd, c.sub, c.mode, L"ALL\\I\\L\\G\\Name\\f",
                                                L"/lib/Data/Compound/SymbolData.cfa", L"Name");
        EXPECT_EQ(r.has_value(), c.id != 0) << c.cmd << c.sub << c.mode;
        if (r) {
            EXPECT_EQ(r->id, c.id);
            EXPECT_EQ(r->text, c.text);
        }
    }
    FakeLoader loader;
    // Property 3 is where the mode is read from; with properties 1 and 2 unset, the LPaint row
    // applies.
    loader.layer.SetProperty(3, L"LPAINT");
    const auto r = PrepareSymbolDoubleClick(Instance(L"command"), loader);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->id, 33137);
    // Through the installed loader.
    std::wstring path, error;
    EXPECT_FALSE(DiagramUtil::LoadSymbolDocument(Instance(L"symbol"), path, error));
    EXPECT_FALSE(error.empty());
    SetSymbolDocumentLoader(&loader);
    EXPECT_TRUE(DiagramUtil::LoadSymbolDocument(Instance(L"symbol"), path, error));
    EXPECT_EQ(path, L"/lib/Data/Compound/SymbolData.cfa");
    // The installed pointer is not owned and loader is a local, so it is withdrawn before the test
    // ends. The call below still works because it gets the loader as an argument.
    SetSymbolDocumentLoader(nullptr);
    loader.fail = true;
    LogCapture log;
    EXPECT_FALSE(PrepareSymbolDoubleClick(Instance(L"symbol"), loader));
    EXPECT_TRUE(log.Has("Unable to create CDossekDoc from symbol: ALL\\Incident\\Streets\\Stripes\\Dashed Stripe\\stripe_dash"));
    EXPECT_TRUE(log.Has("CSymbolDialog::OnLButtonDblClkList"));
}

TEST(SymbolCommands, DragData)
{
    {
        // A plain symbol: the stamped document.
        FakeLoader loader;
        const auto data = PrepareSymbolDrag(Instance(L"symbol"), loader);
        ASSERT_TRUE(data);
        EXPECT_EQ(data->kind, SymbolDragData::Kind::Document);
        EXPECT_EQ(data->bytes, (std::vector<uint8_t>{'D', 'O', 'C'}));
        EXPECT_EQ(loader.layer.GetProperty(505), L"ALL\\Incident\\Streets\\Stripes\\Dashed Stripe\\stripe_dash");
        EXPECT_EQ(loader.layer.GetProperty(511), L"-3");
        EXPECT_EQ(loader.layer.GetProperty(512), L"7");
        EXPECT_EQ(loader.layer.GetProperty(9), L"stripe_dash");
    }
    {
        // A command symbol without text of its own: S1 goes in the text field.
        FakeLoader loader;
        // Properties 1, 2, 23, 24 and 25 supply the command, sub-command, text, second text and
        // cursor of the record, as the checks below show.
        loader.layer.SetProperty(1, L"SETPATTERN");
        loader.layer.SetProperty(2, L"DASH");
        loader.layer.SetProperty(23, L"S-one");
        loader.layer.SetProperty(24, L"S-two");
        loader.layer.SetProperty(25, L"IDC_STRIPE");
        const auto data = PrepareSymbolDrag(Instance(L"command"), loader);
        ASSERT_TRUE(data);
        EXPECT_EQ(data->kind, SymbolDragData::Kind::Command);
        EXPECT_EQ(data->dragCursor, L"IDC_STRIPE");
        SymbolCommandFields f;
        ASSERT_TRUE(ReadSymbolCommandRecord(data->bytes.data(), data->bytes.size(), f));
        EXPECT_EQ(f.command, L"SETPATTERN");
        EXPECT_EQ(f.subCommand, L"DASH");
        EXPECT_EQ(f.dragCursor, L"IDC_STRIPE");
        EXPECT_EQ(f.text, L"S-one");
        EXPECT_EQ(f.text2, L"S-two");
        EXPECT_EQ(f.symbolPath, L"ALL\\Incident\\Streets\\Stripes\\Dashed Stripe\\stripe_dash");
        EXPECT_EQ(f.drawingName, L"Scene 1");
        // Same loader and layer, so property 23 still holds S-one; the symbol's own text must win
        // over it.
        const auto withText = PrepareSymbolDrag(Instance(L"command", L"own text"), loader);
        ASSERT_TRUE(ReadSymbolCommandRecord(withText->bytes.data(), withText->bytes.size(), f));
        EXPECT_EQ(f.text, L"own text");
    }
    // Missing document, workbook, scene or layer: no drag, one line naming the symbol path.
    struct Case {
        bool fail;
        ISymbolDocument::Missing missing;
        const wchar_t* type;
        const char* logLine;
    };
    // One row for each point where the preparation can stop. The last row has a complete document,
    // but property 1 is not set on its layer, so the command symbol has no command to send.
    const Case cases[] = {
        {true, ISymbolDocument::Missing::None, L"symbol", "Unable to create CDossekDoc for symbol: ALL\\Incident\\Streets\\Stripes\\Dashed Stripe\\stripe_dash Error message: no stream"},
        {false, ISymbolDocument::Missing::Workbook, L"symbol", "Unable to obtain workbook for symbol: ALL"},
        {false, ISymbolDocument::Missing::Scene, L"symbol", "Unable to obtain drawing for symbol: ALL"},
        {false, ISymbolDocument::Missing::Layer, L"symbol", "Unable to obtain layer for symbol: ALL"},
        {false, ISymbolDocument::Missing::None, L"command", "Unable to obtain command string for symbol cmd: ALL"},
    };
    for (const auto& c : cases) {
        FakeLoader loader;
        loader.fail = c.fail;
        loader.missing = c.missing;
        LogCapture log;
        EXPECT_FALSE(PrepareSymbolDrag(Instance(c.type), loader));
        // Exactly one such line shows that the preparation stops at the first thing lacking and
        // does not go on to report the rest.
        EXPECT_EQ(log.Count("Unable to"), 1u) << c.logLine;
        EXPECT_TRUE(log.Has(c.logLine)) << c.logLine;
        EXPECT_TRUE(log.Has("CSymbolDialog::OnListSymbolDrag")) << c.logLine;
    }
}
