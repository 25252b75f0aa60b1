// Icon palettes: clicks, double-click command texts, drag records and their archive.
#include <gtest/gtest.h>

#include "drawing/drawing.h"
#include "drawing/drawing_event_kinds.h"
#include "drawing/drawing_ui.h"
#include "drawing/icon_layer.h"
#include "platform/archive/archive.h"
#include "shapes/cmd_machine.h"

namespace {

// Drives the palettes with made-up mouse events and checks what comes out: command texts, drag
// records and the selection. This class takes the place of the drawing's user interface and
// records the texts it is given, which the fixture installs before each test and removes
// afterwards. The record tests need no layer; they look at the packed bytes directly and alter
// them to imitate records written by other programs.
class Texts : public kDrawingUi {
public:
    std::vector<std::wstring> texts;
    void RunCommandText(void*, const std::wstring& t) override { texts.push_back(t); }
};

// Takes an index in units, not bytes: unit 291 is read from bytes 582 and 583, low byte first.
uint16_t UnitAt(const std::vector<uint8_t>& b, size_t unit) { return uint16_t(b[unit * 2] | b[unit * 2 + 1] << 8); }

TEST(CommandRecord, FieldsSitAtTheirOffsetsAndAreBounded)
{
    kCommandRecord r;
    r.cmd = std::wstring(300, L'C');  // cut to 292 units, no terminator
    r.subCmd = L"S";
    r.dragCursor = L"D";
    r.s1 = L"1";
    r.s2 = L"2";
    r.symbolSetPath = L"P";
    r.drawingName = L"N";
    const std::vector<uint8_t> b = r.Write();
    ASSERT_EQ(b.size(), 2768u);
    // The last unit of the first field is still text, and the next unit already belongs to the
    // second field.
    EXPECT_EQ(UnitAt(b, 291), L'C');
    const std::pair<size_t, wchar_t> starts[] = {{292, L'S'}, {324, L'D'}, {356, L'1'}, {868, L'2'}, {996, L'P'}, {1256, L'N'}};
    for (auto [unit, c] : starts) {
        EXPECT_EQ(UnitAt(b, unit), c) << unit;
        // A zero after the single letter shows that the overlong first text did not spill into
        // later fields.
        EXPECT_EQ(UnitAt(b, unit + 1), 0) << unit;
    }
    kCommandRecord back;
    ASSERT_TRUE(kCommandRecord::Read(b, back));
    EXPECT_EQ(back.cmd, std::wstring(292, L'C'));
    EXPECT_EQ(back.drawingName, L"N");
    // A full field from another program ends at its length, not at the next field.
    std::vector<uint8_t> full = b;
    // Fills units 1256 to 1383, the whole last field, up to the end of the block. No zero follows,
    // so the length alone must stop the reader.
    for (size_t u = 1256; u < 1384; ++u)
        full[u * 2] = 'Z', full[u * 2 + 1] = 0;
    ASSERT_TRUE(kCommandRecord::Read(full, back));
    EXPECT_EQ(back.drawingName, std::wstring(128, L'Z'));
    // One byte short of the record is enough to be refused.
    EXPECT_FALSE(kCommandRecord::Read(std::span<const uint8_t>(b.data(), 2767), back));
}

// Characters past U+FFFF travel as UTF-16 surrogate pairs, as other programs write them;
// a pair that would not fit whole is left out.
TEST(CommandRecord, CharactersPastTheBasicPlaneAreSurrogatePairs)
{
    kCommandRecord r;
    r.drawingName = L"Stop\U0001F6D1";
    r.subCmd = std::wstring(31, L'x') + L"\U0001F6D1";  // one unit left: the pair is dropped
    const std::vector<uint8_t> b = r.Write();
    // "Stop" takes units 0 to 3 of the field, so the pair sits at 4 and 5.
    EXPECT_EQ(UnitAt(b, 1256 + 4), 0xD83D);
    EXPECT_EQ(UnitAt(b, 1256 + 5), 0xDED1);
    // Unit 31 is the last of this 32-unit field. It stays zero because half a pair must not be
    // written there.
    EXPECT_EQ(UnitAt(b, 292 + 31), 0);
    kCommandRecord back;
    ASSERT_TRUE(kCommandRecord::Read(b, back));
    EXPECT_EQ(back.drawingName, r.drawingName);
    EXPECT_EQ(back.subCmd, std::wstring(31, L'x'));
    // A lone surrogate from another program is kept as one unit.
    std::vector<uint8_t> lone = b;
    // Overwrites the low half of the pair with a plain letter, leaving the high half alone.
    lone[(1256 + 5) * 2] = 'A', lone[(1256 + 5) * 2 + 1] = 0;
    ASSERT_TRUE(kCommandRecord::Read(lone, back));
    EXPECT_EQ(back.drawingName, std::wstring(L"Stop") + wchar_t(0xD83D) + L"A");
}

// The context and the recorder live as long as one test, so drag data and texts pile up across its
// Mouse calls, while the selection lives in the layer.
class IconLayers : public ::testing::Test {
protected:
    void SetUp() override { old = SetDrawingUi(&ui); }
    // Puts the former interface back, since ui is destroyed with the fixture and must not stay
    // installed.
    void TearDown() override { SetDrawingUi(old); }
    // Each icon is a 100 by 100 square resting on y = 0. Those at x = 0 and x = 200 have their
    // centres at (50, 50) and (250, 50) and do not touch.
    tQuad* Icon(kLayer& l, int x, std::initializer_list<std::pair<uint16_t, const wchar_t*>> props)
    {
        auto* q = new tQuad(x, 100, x + 100, 0);
        for (auto [id, v] : props)
            q->SetProperty(id, v);
        l.AddShape(q, false);
        return q;
    }
    void Mouse(kLayer& l, int kind, int keys, SPoint p, SPoint press)
    {
        kCmdMachine m(nullptr);
        event_mouse e(&ctx, kind, keys, p, press);
        l.Ntfy_mouse(e, m);
    }
    Texts ui;
    kDrawingUi* old = nullptr;
    kToolContext ctx;
};

TEST_F(IconLayers, DoubleClickHandsOverCommandTexts)
{
    kIconLayer l(L"Icons");
    Icon(l, 0, {{1, L"SetPattern"}, {2, L"dashsolid"}});
    Icon(l, 200, {{1, L"SETPATTERN"}, {2, L"DOTTED"}});
    // The press comes first because a double-click looks at the selection and does not pick an
    // icon itself.
    Mouse(l, MouseKind::LeftDown, 1, SPoint(50, 50), SPoint(50, 50));
    Mouse(l, MouseKind::LeftDouble, 0, SPoint(50, 50), SPoint(50, 50));
    Mouse(l, MouseKind::LeftDown, 1, SPoint(250, 50), SPoint(250, 50));
    Mouse(l, MouseKind::LeftDouble, 0, SPoint(250, 50), SPoint(250, 50));
    // One text from two double-clicks: the words match in any case, and "DOTTED" is no known
    // pattern, so it sends nothing.
    EXPECT_EQ(ui.texts, std::vector<std::wstring>{L"CMDID: 33359"});

    kIconLayerEx ex(L"Symbols");
    Icon(ex, 0, {{3, L"lpaint"}, {7, L"Signs"}, {17, L"Stop"}});
    Icon(ex, 200, {{3, L"LPaint"}, {7, L"Signs"}});
    Mouse(ex, MouseKind::LeftDown, 1, SPoint(50, 50), SPoint(50, 50));
    Mouse(ex, MouseKind::LeftDouble, 0, SPoint(50, 50), SPoint(50, 50));
    Mouse(ex, MouseKind::LeftDown, 1, SPoint(250, 50), SPoint(250, 50));
    Mouse(ex, MouseKind::LeftDouble, 0, SPoint(250, 50), SPoint(250, 50));
    EXPECT_EQ(ui.texts.back(), L"LPaint:Signs\\Stop");
    // The second icon has no name in property 17, so its double-click adds no text.
    EXPECT_EQ(ui.texts.size(), 2u);
}

TEST_F(IconLayers, DragGivesACommandRecord)
{
    kIconLayer l(L"Icons");
    Icon(l, 0, {{1, L"ADDSHAPE"}, {2, L"sub"}, {25, L"ARROW"}, {23, L"one"}, {24, L"two"}});
    Icon(l, 200, {});
    // No press went before, so the move itself has to find and select the icon at the press point.
    Mouse(l, MouseKind::Move, 1, SPoint(60, 60), SPoint(50, 50));
    ASSERT_TRUE(ctx.dragData);
    EXPECT_EQ(ctx.dragFormat, ClipFormat::Command);
    kCommandRecord r;
    ASSERT_TRUE(kCommandRecord::Read(*ctx.dragData, r));
    EXPECT_EQ(r.cmd, L"ADDSHAPE");
    EXPECT_EQ(r.dragCursor, L"ARROW");
    EXPECT_EQ(r.s2, L"two");
    EXPECT_TRUE(r.symbolSetPath.empty());
    // An icon with neither file nor command gives nothing.
    ctx.dragData.reset();
    // The data is cleared beforehand because a drag that gives nothing leaves the old data in
    // place. The first icon is still selected here but lies away from the press, so the second one
    // is tried.
    Mouse(l, MouseKind::Move, 1, SPoint(260, 60), SPoint(250, 50));
    EXPECT_FALSE(ctx.dragData);
}

TEST_F(IconLayers, EvidencePaletteAndKeptSelection)
{
    kIconLayerEx ex(L"Links");
    ex.LayerFlags = kIconLayerEx::kEvidencePalette | kIconLayerEx::kKeepSelection;
    tQuad* photo = Icon(ex, 0, {{2602, L"guid-1"}, {17, L"Photo"}});
    Mouse(ex, MouseKind::LeftDown, 1, SPoint(50, 50), SPoint(50, 50));
    // Nothing is hit at (900, 900), and the kKeepSelection bit stops the selection from being
    // cleared.
    Mouse(ex, MouseKind::LeftDown, 1, SPoint(900, 900), SPoint(900, 900));  // empty space
    EXPECT_EQ(ex.GetShapes().Selection(), std::vector<int32_t>{photo->GetId()});
    Mouse(ex, MouseKind::Move, 1, SPoint(60, 60), SPoint(50, 50));
    kCommandRecord r;
    ASSERT_TRUE(ctx.dragData && kCommandRecord::Read(*ctx.dragData, r));
    EXPECT_EQ(r.cmd, L"LINKEV");
    // The icon has no property 25, so the default cursor name is used. No workbook is set either;
    // the evidence record does not need one.
    EXPECT_EQ(r.dragCursor, L"CAMERA");
    EXPECT_EQ(r.s1, L"guid-1");
    EXPECT_EQ(r.s2, L"Photo");
}

TEST_F(IconLayers, ArchiveKeepsTheClass)
{
    kIconLayer l(L"Icons");
    Icon(l, 0, {{1, L"X"}});
    auto bytes = SaveObjectToMemory(l);
    std::unique_ptr<kShape> back = LoadObjectFromMemory(bytes.get());
    ASSERT_TRUE(dynamic_cast<kIconLayer*>(back.get()));
    EXPECT_EQ(static_cast<kLayer*>(back.get())->GetShapes().Shapes().size(), 1u);
    // The temporary pointer owns the clone until the end of the statement, so the copy is checked
    // first and then freed.
    EXPECT_TRUE(dynamic_cast<kIconLayer*>(std::unique_ptr<kShape>(l.Clone()).get()));
}

} // namespace
