// Placed symbols and their kinds: archives written by an independent script, the
// derived frame, text spreading, text sides, dimensions and the kinds' own behaviour.
#include <gtest/gtest.h>

#include "core/desktop_open.h"

#include <cmath>

#include "figures/bitmap_shape.h"
#include "figures/cf_wrap.h"
#include "figures/closed_figures.h"
#include "drawing/drawing.h"
#include "drawing/layer.h"
#include "drawing/layer_tools.h"
#include "drawing/workbook_coll.h"
#include "figures/rounded_wrap.h"
#include "lines/icon.h"
#include "figures/ol_arc.h"
#include "lines/link_symb.h"
#include "lines/ln_shadow.h"
#include "lines/ln_symb.h"
#include "lines/nav_item.h"
#include "lines/r_symb.h"
#include "platform/archive/archive.h"
#include "platform/gdi/device_context.h"
#include "shapes/broadcast.h"
#include "shapes/cmd.h"
#include "shapes/cmd_machine.h"
#include "shapes/dgm_scale.h"
#include "shapes/drawing_context.h"
#include "shapes/events.h"
#include "shapes/handles.h"
#include "shapes/shape_path.h"
#include "platform/win32/unicode.h"
#include "tests/support/scoped_user_settings.h"
#include "tests/support/string_table.h"
#include "shapes/style_elements.h"
#include "shapes/symbol_ring.h"
#include "shapes/text_style.h"
#include "tests/support/archive_fixtures.h"

namespace {

using namespace archive_fixtures;

// Makes an unturned box of w x h centred on (cx, cy). The tests hand the raw pointer to a symbol,
// directly or in its list of parts, and do not delete it themselves.
kCfWrap* SymbBox(int cx, int cy, int w, int h)
{
    return new kCfWrap(new cfRect(SPoint(cx, cy), w, h, 0.0));
}

// A symbol of two boxes side by side: 200 x 100 at the origin and 100 x 100 at 300.
std::unique_ptr<kRSymb> TwoBoxes()
{
    // The boxes cover x -100..100 and 250..350 and y -50..50, which is 450 x 100. With the one
    // unit that shape bounds reach past the figures on each side, the frame is 452 x 102 about x =
    // 125, and many expected values below start from these numbers.
    std::vector<kShape*> parts{SymbBox(0, 0, 200, 100), SymbBox(300, 0, 100, 100)};
    return std::make_unique<kRSymb>(parts);
}

// Puts text straight into the shape's style, without a command and so without an undo step. The
// element is returned for callers that want to go on with it; the two 1s are its horizontal and
// vertical alignment.
ksText* SetSymbolText(kShape& s, const std::wstring& text)
{
    LOGFONTW font;
    InitDefaultLogFont(font);
    ksText* t = s.GetStyle().FindOrAddText(font, 1, 1);
    t->SetText(text);
    return t;
}

// An image with a drawing context at one world unit per pixel. World y runs up and pixel y down,
// so world (x, y) is pixel (x, -y), and a shape has to lie at negative y to be seen: 400 x 400
// shows x 0..400 and y 0..-400.
struct SymbCanvas {
    CDC image;
    std::unique_ptr<SDC> dc;
    DgmScale pixels{1, 1, 1.0, 1};
    SymbCanvas(int w, int h)
    {
        image.CreateImageDC(w, h);
        dc = std::make_unique<SDC>(&image, &pixels, 1);
        dc->SetWorldWindow(RECT{0, 0, w, h}, SPoint());
    }
};

// The archives are written once for the suite, before its first test. Tests that need no archive
// use the plain suites SymbolShape and SymbolKinds and so do not depend on the script.
class SymbolFixtures : public ScriptFixtures {
protected:
    static void SetUpTestSuite() { WriteFixtures("lines-symb/write_fixtures.py"); }
};

} // namespace

// Loads the same kind of symbol from three archive forms and checks what the load derives: the
// display copies, one for each component, and the bounds. Storing is then checked to settle, so
// that a second round trip changes nothing.
TEST_F(SymbolFixtures, SchemasLoadRebuildAndStoreBack)
{
    struct Case {
        const char* name;
        size_t components;
        int textPosition;
        WorldRect bounds;
        // True where storing the loaded symbol gives back the very bytes it was loaded from. The
        // other two archives come back in different bytes, so for them the geometry and the second
        // store are what is compared.
        bool storesItself;
    };
    // The bounds are left, top, right, bottom. The last two rows measure 1351 - 899 = 452 by 551 -
    // 449 = 102, the same size as the frame of TwoBoxes.
    const Case cases[] = {
        // Shape bounds reach one unit past the figures; the nested symbol adds a 50 x 50
        // box at 600.
        {"rsymb_s3", 3, 2, {899, 551, 1625, 449}, true},
        {"rsymb_s2", 2, 1, {899, 551, 1351, 449}, false},
        {"rsymb_s1", 2, 0, {899, 551, 1351, 449}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<kShape> s = Load(Bytes(c.name));
        auto* r = dynamic_cast<kRSymb*>(s.get());
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->Components.GetCount(), c.components);
        EXPECT_EQ(r->DisplayShapes.GetCount(), c.components);
        EXPECT_EQ(r->TextPosition, c.textPosition);
        EXPECT_EQ(r->GetBounds(), c.bounds);
        if (c.storesItself) {
            EXPECT_EQ(Store(*r), Bytes(c.name));
        }
        // Stored and loaded again, the geometry is the same.
        std::unique_ptr<kShape> again = Load(Store(*r));
        EXPECT_EQ(again->GetBounds(), c.bounds);
        // Store(*r) need not equal the source archive, but loading it and storing again has to
        // reproduce it exactly, or a drawing would change each time it is saved.
        EXPECT_EQ(Store(*again), Store(*r));
    }
    // Only the outer symbol rebuilt: the nested component has no display copies of its
    // own, while its display copy (world space) has them.
    std::unique_ptr<kShape> s = Load(Bytes("rsymb_s3"));
    auto& r = dynamic_cast<kRSymb&>(*s);
    auto* nested = dynamic_cast<kRSymb*>(r.Components.Shapes().back());
    ASSERT_NE(nested, nullptr);
    // The nested symbol is the last component. Its empty display list shows that the outer rebuild
    // does not descend into the stored components.
    EXPECT_EQ(nested->DisplayShapes.GetCount(), 0u);
    auto* shown = dynamic_cast<kRSymb*>(r.DisplayShapes.Shapes().back());
    ASSERT_NE(shown, nullptr);
    // The 50 x 50 box lies about (1600, 500) in world space, so it covers 1575..1625 by 475..525,
    // and the bounds reach one unit further on each side.
    EXPECT_EQ(shown->GetBounds(), (WorldRect{1574, 526, 1626, 474}));
}

// A bad matrix has to stop the load with the archive exception. Accepting it would let the damage
// spread into every point derived from the matrix.
TEST_F(SymbolFixtures, MatricesThatAreNotFinite3x3FailTheLoad)
{
    for (const char* name : {"rsymb_bad_shape", "rsymb_nan", "rsymb_inf"}) {
        SCOPED_TRACE(name);
        EXPECT_THROW(Load(Bytes(name)), ArchiveException);
    }
}

// Besides the round trip, the clone is stored and compared with the same bytes, so a stored field
// that the copy forgets shows up here as a difference.
TEST_F(SymbolFixtures, KindsLoadAndStoreBack)
{
    for (const char* name : {"icon_s1", "navitem_s1", "linksymb_s1"}) {
        SCOPED_TRACE(name);
        std::unique_ptr<kShape> s = Load(Bytes(name));
        ASSERT_NE(dynamic_cast<kRSymb*>(s.get()), nullptr);
        EXPECT_EQ(Store(*s), Bytes(name));
        std::unique_ptr<kShape> copy(s->Clone());
        EXPECT_EQ(Store(*copy), Bytes(name));
    }
    std::unique_ptr<kShape> s = Load(Bytes("linksymb_s1"));
    auto& link = dynamic_cast<kLinkSymb&>(*s);
    EXPECT_EQ(link.LinkOption, 5);
    EXPECT_EQ(link.LinkType, 2);
    EXPECT_EQ(link.LinkTarget, L"Scene 2");
    // The status bar asks through the shape's status-text slot.
    std::wstring status;
    static_cast<const kShape&>(link).AppendStatusText(status, DgmScale());
    // Each name=value pair is followed by three spaces, the last one too.
    EXPECT_EQ(status, L"Name=Photo   Taken=Today   ");
}

// Property 14 of the symbol picks the way its text is spread, and property 16 of a component gives
// its box number. Each component starts with the text "keep", so a box that the spread passes over
// can be told from one that it clears.
TEST(SymbolShape, TextSpreadsOverComponentTextBoxes)
{
    struct Case {
        const wchar_t* mult;
        const wchar_t* text;
        std::vector<int> boxes;
        std::vector<std::wstring> expected;
    };
    // The separator is the two characters backslash and t, not a tab. "LR" clears a box without a
    // piece, while "TextList" leaves it alone and skips empty pieces: x, nothing, y, z fills boxes
    // 1, 2, 3 with x, y, z. "4" gives one character to each box. Box number 0 takes no part, and
    // an empty rule spreads nothing.
    const Case cases[] = {
        {L"LR", L"North\\tSouth", {1, 2}, {L"North", L"South"}},
        {L"LR", L"Alone", {1, 2}, {L"Alone", L""}},
        {L"4", L"ab", {1, 2, 3, 4}, {L"a", L"b", L"", L""}},
        {L"TextList", L"x\\t\\ty\\tz", {1, 0, 2, 3}, {L"x", L"keep", L"y", L"z"}},
        {L"TextList", L"only", {1, 2}, {L"only", L"keep"}},
        {L"", L"whole", {1}, {L"keep"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::string(c.mult, c.mult + wcslen(c.mult)));
        std::vector<kShape*> parts;
        for (size_t i = 0; i < c.boxes.size(); ++i) {
            kCfWrap* b = SymbBox(int(i) * 200, 0, 100, 100);
            b->SetPropertyInt(16, c.boxes[i]);
            SetSymbolText(*b, L"keep");
            parts.push_back(b);
        }
        kRSymb s(parts);
        s.SetProperty(14, c.mult);
        SetSymbolText(s, c.text);
        // The rule and the text are both set before the rebuild, because the rebuild is what
        // carries the text into the components.
        s.Rebuild();
        size_t i = 0;
        for (kShape* comp : s.Components.Shapes())
            EXPECT_EQ(comp->GetText(), c.expected[i++]);
    }
}

// A mirror has to carry the outside text to the other side, while a move must leave both the
// stored position and the visible side alone. The side is measured from the text box itself, so a
// wrong position cannot hide behind a matching TextPosition.
TEST(SymbolShape, TextSideFollowsMirrorsButNotMoves)
{
    // Where the outside text box lies from the frame centre: 0 above, 1 right, 2 below,
    // 3 left.
    SymbCanvas canvas(400, 400);
    // Compares the centre of the text box with that of the frame and names the side by the larger
    // offset. For example dx = 250 and dy = 3 gives 1, the right. A tie goes to above or below.
    // The differences are taken in 64 bits, so they cannot overflow.
    auto side = [&](kRSymb& s) {
        WorldRect box;
        double angle = 0;
        EXPECT_TRUE(s.GetOutsideTextBox(*canvas.dc, box, angle));
        const SPoint c = s.Frame.GetBoxCenter();
        const int64_t dx = int64_t(box.left + (box.right - box.left) / 2) - c.x;
        const int64_t dy = int64_t(box.bottom + (box.top - box.bottom) / 2) - c.y;
        if (std::llabs(dx) > std::llabs(dy))
            return dx > 0 ? 1 : 3;
        return dy > 0 ? 0 : 2;
    };
    struct Case {
        int position;
        bool vertical;  // mirror about the vertical line through the centre
        int expected;
    };
    // A mirror about the vertical line swaps 1 and 3 and leaves 0 as it is. One about the
    // horizontal line swaps 0 and 2 and leaves 1 as it is.
    const Case cases[] = {{1, true, 3}, {3, true, 1}, {0, true, 0}, {0, false, 2}, {2, false, 0}, {1, false, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.position << (c.vertical ? " vertical" : " horizontal"));
        auto s = TwoBoxes();
        SetSymbolText(*s, L"T");
        s->TextPosition = uint8_t(c.position);
        // Checks the side before the mirror as well, so that the expected change starts from a
        // known place.
        EXPECT_EQ(side(*s), c.position);
        const SPoint centre = s->Frame.GetBoxCenter();
        Matrix m(3, 3);
        if (c.vertical)
            m.MakeReflection(SPoint(centre.x, 0), SPoint(centre.x, 100));
        else
            m.MakeReflection(SPoint(0, centre.y), SPoint(100, centre.y));
        s->Transform(m);
        EXPECT_EQ(side(*s), c.expected);
        // The value is read after the mirror, since the mirror may have changed it. The move that
        // follows is compared with this value and not with the position first set.
        const uint8_t kept = s->TextPosition;
        s->Offset(5000, -300);
        EXPECT_EQ(s->TextPosition, kept);
        EXPECT_EQ(side(*s), c.expected);
    }
}

// Positions 0 to 3 are the four outside edges and 4 is the inside box. Six readings show the full
// cycle and the return to 0.
TEST(SymbolShape, NextTextPositionCyclesThroughTheInsideBox)
{
    auto s = TwoBoxes();
    std::vector<int> seen;
    for (int i = 0; i < 6; ++i) {
        seen.push_back(s->TextPosition);
        s->TextPosition = s->NextTextPosition();
    }
    EXPECT_EQ(seen, (std::vector<int>{0, 1, 2, 3, 4, 0}));
    // Without components no inside box can be made: 3 goes to 0.
    kRSymb empty;
    empty.TextPosition = 3;
    EXPECT_EQ(empty.NextTextPosition(), 0);
}

// The inside text box comes from a component and the outside one from the frame. In both cases the
// text has to stay readable when the symbol is turned by half a turn.
TEST(SymbolShape, InsideAndOutsideTextBoxesReadUpright)
{
    // A component marked as the label box gives the inside box and its constrain flag.
    std::vector<kShape*> parts{SymbBox(0, 0, 400, 200), SymbBox(0, 0, 100, 40)};
    // Property 12 with the value 5 marks the second box as the label box, and flag 0x4 on it is
    // what comes back as constrain = 1.
    parts[1]->SetPropertyInt(12, 5);
    parts[1]->Exec_FlagSet(5, 0x4, true);
    kRSymb s(parts);
    WorldRect box;
    // The angle starts at 1 and the flag below at 0, which are not the expected results, so the
    // checks also prove that the call writes both.
    double angle = 1;
    int constrain = 0;
    ASSERT_TRUE(s.GetInsideTextBox(box, angle, constrain));
    // This is the 100 x 40 box itself about the origin, without the extra unit that shape bounds
    // have.
    EXPECT_EQ(box, (WorldRect{-50, 20, 50, -20}));
    EXPECT_EQ(constrain, 1);
    EXPECT_EQ(angle, 0.0);
    // Turned by 180 degrees the inside text still reads upright.
    s.RotateAbout(3.141592653589793, SPoint(0, 0));
    ASSERT_TRUE(s.GetInsideTextBox(box, angle, constrain));
    EXPECT_NEAR(angle, 0.0, 1e-6);

    SymbCanvas canvas(400, 400);
    auto t = TwoBoxes();
    SetSymbolText(*t, L"Label");
    t->RotateAbout(3.141592653589793, t->Frame.GetBoxCenter());
    struct Case {
        int position;
        double angle;
    };
    // With the frame upside down, text above or below still reads at 0. Text on the right runs at
    // a quarter turn and text on the left at three quarters.
    for (const Case c : {Case{0, 0.0}, Case{2, 0.0}, Case{1, 1.5707963267948966}, Case{3, 4.71238898038469}}) {
        SCOPED_TRACE(c.position);
        t->TextPosition = uint8_t(c.position);
        ASSERT_TRUE(t->GetOutsideTextBox(*canvas.dc, box, angle));
        EXPECT_NEAR(NormalizeAngle(angle, 3), NormalizeAngle(c.angle, 3), 1e-6);
    }
    // Above a turned frame the text sits on the far side of the centre from below.
    t->TextPosition = 0;
    t->GetOutsideTextBox(*canvas.dc, box, angle);
    const int32_t above = box.bottom + (box.top - box.bottom) / 2;
    t->TextPosition = 2;
    t->GetOutsideTextBox(*canvas.dc, box, angle);
    const int32_t below = box.bottom + (box.top - box.bottom) / 2;
    // The place of the text follows the frame even though its reading direction does not: after
    // the half turn, position 0 lies under the centre and position 2 over it, with y running up.
    EXPECT_LT(above, t->Frame.GetBoxCenter().y);
    EXPECT_GT(below, t->Frame.GetBoxCenter().y);
}

// Sets one dimension at a time and checks that the other keeps its size, first for a plain symbol,
// then for the renamed dimensions of a unit symbol and last for a turned one.
TEST(SymbolShape, DimensionsAreClampedAndKeepThePartner)
{
    // The frame includes the one unit shape bounds reach past the figures, which does
    // not scale: the repeated steps bring the frame within a unit or two of the target.
    const DgmScale feet(2, 2, 10.0, 100);
    const int32_t h0 = TwoBoxes()->Frame.GetHeight();
    struct Case {
        const wchar_t* key;
        int32_t value;
        int32_t width, height;
    };
    // Width requests of 0, 1 and -50 all end at the same minimum of 4. The height request of
    // 20000000 is cut down to 11430000, and the width stays 452 beside it.
    const Case cases[] = {
        {L"_width_", 1000, 1000, h0},
        {L"_width_", 0, 4, h0},  // 100 units per foot / 24 = 4
        {L"_width_", 1, 4, h0},
        {L"_width_", -50, 4, h0},
        {L"_height_", 20000000, 452, 11430000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.value);
        auto s = TwoBoxes();
        auto snap = s->ApplyDimension(c.key, c.value, feet);
        // The result tells whether anything was done. It is not null after a change, and null for
        // a value that the symbol already has or a key that it does not know, as the last checks
        // of this test show.
        EXPECT_NE(snap, nullptr);
        EXPECT_NEAR(symb::DimensionValue(s->Qry_DimensionString(), L"_width_"), c.width, 2);
        EXPECT_NEAR(symb::DimensionValue(s->Qry_DimensionString(), L"_height_"), c.height, 2);
    }
    // A unit symbol names its dimensions length and width.
    auto u = TwoBoxes();
    // The class changes the names and not the sizes. The longer 452 becomes _length_, and _width_
    // now means the 102 that a plain symbol calls _height_, so the same key drives another side of
    // the frame.
    u->SetProperty(21, L"unit");
    EXPECT_EQ(u->Qry_DimensionString(), L"_length_=452;_width_=102;_rotation_=0.000000");
    u->ApplyDimension(L"_length_", 800, feet);
    EXPECT_NEAR(symb::DimensionValue(u->Qry_DimensionString(), L"_length_"), 800, 2);
    EXPECT_NEAR(symb::DimensionValue(u->Qry_DimensionString(), L"_width_"), 102, 2);
    // Whole degrees modulo 360; the current rotation again changes nothing.
    auto r = TwoBoxes();
    // 450 - 360 = 90 degrees, a quarter turn. Asking for 90 afterwards is therefore the rotation
    // already in place.
    ASSERT_NE(r->ApplyDimension(L"_rotation_", 450, feet), nullptr);
    EXPECT_NEAR(r->Frame.GetRotation(), 1.5707963267948966, 1e-6);
    EXPECT_EQ(r->ApplyDimension(L"_rotation_", 90, feet), nullptr);
    // A resized turned symbol scales along its own axes.
    ASSERT_NE(r->ApplyDimension(L"_width_", 800, feet), nullptr);
    EXPECT_NEAR(r->Frame.GetWidth(), 800, 2);
    EXPECT_NEAR(r->Frame.GetHeight(), 102, 2);
    EXPECT_NEAR(r->Frame.GetRotation(), 1.5707963267948966, 1e-6);
    EXPECT_EQ(r->ApplyDimension(L"_depth_", 5, feet), nullptr);
}

// Doubling allows two units of slack because the extra unit of the bounds does not scale. Halving
// again has to give exactly the first bounds, so no rounding may remain in the symbol.
TEST(SymbolShape, ScaleRoundTripsAndWeightsFollowTheArea)
{
    auto s = TwoBoxes();
    const WorldRect before = s->GetBounds();
    s->Scale(2.0);
    EXPECT_NEAR(s->GetBounds().right, before.right * 2, 2);
    EXPECT_NEAR(s->GetBounds().top, before.top * 2, 2);
    s->Scale(0.5);
    EXPECT_EQ(s->GetBounds(), before);

    // Four times the area doubles the weight relative to the profile; back again
    // gives the stored weight.
    const DgmScale metres(2, 3, 1.0, 1000);
    auto w = TwoBoxes();
    const int32_t fw = w->Frame.GetWidth(), fh = w->Frame.GetHeight();
    w->GetStyle().SetLineWeight(10);
    // The profile is taken while the weight is 10 and the frame has its built size, and later
    // weights are worked out from that pair. It has to follow SetLineWeight and come before the
    // resizes.
    w->InitLineWeightProfile(metres);
    // Twice the width and twice the height is 4 times the area, and the weight goes with its
    // square root: 10 x 2 = 20.
    w->ResizeTo(fw * 2, fh * 2, metres);
    EXPECT_EQ(w->GetStyle().LineWeightLu, 20);
    w->ResizeTo(fw, fh, metres);
    EXPECT_EQ(w->GetStyle().LineWeightLu, 10);
}

// The white fill reaches the components, but a colour of -1, which means no fill, has to survive
// it. Otherwise a symbol that lets the drawing show through would turn into a white block.
TEST(SymbolShape, OutlineOnlyKeepsATransparentFill)
{
    std::vector<kShape*> parts{SymbBox(0, 0, 100, 100), SymbBox(200, 0, 100, 100)};
    // The first box is red, since a COLORREF holds red in its low byte. The white found on it at
    // the end is therefore the work of the call.
    parts[0]->GetStyle().SetFillColorRGB(0x0000FF, 1, 0);
    kRSymb s(parts);
    s.GetStyle().SetFillColorRGB(COLORREF(-1), 1, 0);
    s.SetFillWhite();
    viColor c;
    ASSERT_TRUE(s.GetStyle().GetFillColor(c));
    EXPECT_EQ(c.GetColor(), -1);
    ASSERT_TRUE(s.Components.Shapes().front()->GetStyle().GetFillColor(c));
    EXPECT_EQ(c.GetColor(), 0xFFFFFF);
}

// Sends the symbol's words as events and counts the steps left on the machine: the text, the text
// position, two custom texts and a dimension make five. Drops are tried afterwards, where both the
// class and the point decide what happens.
TEST(SymbolShape, CommandsRecordUndoSteps)
{
    kCmdMachine m(nullptr);
    auto s = TwoBoxes();
    event_shapeAttrib text(nullptr, L"SETTEXT", L"", L"Hello", L"", 0, 0, 0);
    s->Exec_Command(text, m);
    EXPECT_EQ(s->GetSymbolText(), L"Hello");
    event_shapeAttrib next(nullptr, L"NEXTTEXTPOSITION", L"", L"", L"", 0, 0, 0);
    s->Exec_Command(next, m);
    EXPECT_EQ(s->TextPosition, 1);
    event_shapeAttrib custom(nullptr, L"SETCUSTOMTEXT", L"", L"c2", L"", 2, 0, 0);
    s->Exec_Command(custom, m);
    EXPECT_EQ(s->GetCustomText(2), L"c2");
    // The number in the event picks the custom text. 2 was accepted above, while 9 has no text
    // behind it.
    event_shapeAttrib outOfRange(nullptr, L"SETCUSTOMTEXT", L"", L"c9", L"", 9, 0, 0);
    s->Exec_Command(outOfRange, m);
    event_shapeAttrib same(nullptr, L"SETDIMENSION", L"", L"_width_", L"Width", 400, 0, 0);
    s->Exec_Command(same, m);
    EXPECT_EQ(m.CommandCount(), 5u);  // the unchanged width and the index out of range still record their steps

    // A drop chooses the nearest edge; a class that differs does nothing.
    event_OLEDrag drop(nullptr, 2, SPoint(-200, 0));
    drop.text1 = L"SETTEXT";
    drop.text2 = L"ERS";
    drop.text3 = L"Dropped";
    // The class "ers" has to accept a drop meant for "ERS", so the comparison ignores case. The
    // property must be set before the drop, because a symbol of another class ignores it.
    s->SetProperty(21, L"ers");
    s->Exec_ContextCommand(drop, m);
    EXPECT_EQ(s->TextPosition, 3);
    EXPECT_EQ(s->GetSymbolText(), L"Dropped");
    // The preview puts a bar beyond the nearest edge, across it for the left side.
    drop.point = SPoint(-200, 0);
    std::unique_ptr<kShape> preview(s->CreateDropFeedback(drop));
    ASSERT_NE(preview, nullptr);
    auto& bars = dynamic_cast<kRSymb&>(*preview).Components;
    // The second component is the bar. On the left side it has to stand upright, so it is checked
    // to be taller than wide.
    ASSERT_EQ(bars.GetCount(), 2u);
    const WorldRect bar = bars.Shapes().back()->GetBounds();
    EXPECT_LT(bar.right, s->Frame.GetBoundRect().left + 2);
    EXPECT_GT(bar.top - bar.bottom, bar.right - bar.left);
    drop.text2 = L"OTHER";
    EXPECT_EQ(s->CreateDropFeedback(drop), nullptr);
    // This point lies above the symbol and would choose the top. The position staying at 3 shows
    // that the class is tested before anything is changed.
    drop.point = SPoint(0, 500);
    s->Exec_ContextCommand(drop, m);
    EXPECT_EQ(s->TextPosition, 3);
}

// The undo steps of the symbol's words are named by the string table in use.
// The text-drop preview: a bar of twice 6 pixels and a line of 4.5 pixels, four times
// that in touch mode.
TEST(SymbolShape, DropPreviewSizesFollowTouchMode)
{
    // The line weight is kept as a whole number, so 4.5 becomes 4. In touch mode the factor is
    // applied first: 4.5 x 4 = 18, and not 4 x 4 = 16.
    ScopedUserSettings settings;
    const struct {
        int touch;
        int32_t barThickness;
        uint16_t weight;
    } cases[] = {{0, 12, 4}, {1, 48, 18}};
    for (const auto& c : cases) {
        settings.store.WriteProfileInt(L"TouchScreen", L"OverrideTouchScreen", c.touch);
        // The touch state has to be looked up again after the setting is written, or the second
        // case would run with the answer of the first.
        ResetTouchScreen();
        auto s = TwoBoxes();
        s->SetProperty(21, L"ers");
        event_OLEDrag drop(nullptr, 2, SPoint(-200, 0));
        drop.text1 = L"SETTEXT";
        drop.text2 = L"ERS";
        std::unique_ptr<kShape> preview(s->CreateDropFeedback(drop));
        ASSERT_NE(preview, nullptr);
        auto* bar = dynamic_cast<kCfWrap*>(dynamic_cast<kRSymb&>(*preview).Components.Shapes().back());
        ASSERT_TRUE(bar && bar->GetFigure());
        // Measures the figure and not its bounds. The drop is at the left, where the bar stands
        // upright, and there the thickness is the figure's own height.
        EXPECT_EQ(bar->GetFigure()->GetHeight(), c.barThickness) << c.touch;
        EXPECT_EQ(preview->GetStyle().LineWeightLu, c.weight) << c.touch;
    }
    // Drops the touch state left by the last case, so that tests which run later do not inherit
    // touch sizes.
    ResetTouchScreen();
}

TEST(SymbolShape, UndoStepsAreNamedByTheStringTable)
{
    test_strings::ScopedStringTable table(
        {{5532, L"T5532"}, {5402, L"T5402"}, {5554, L"T5554"}, {33352, L"T33352"}});
    const struct {
        const wchar_t* word;
        const wchar_t* value;
        int32_t number;
        const wchar_t* description;
    } cases[] = {{L"SETTEXT", L"Hello", 0, L"T5532"},
                 {L"NEXTTEXTPOSITION", L"", 0, L"T5402"},
                 {L"SETCUSTOMTEXT", L"c2", 2, L"T5532"},
                 {L"SETCUSTOMTEXT", L"c9", 9, L"T5532"}};  // no such text: a step that changes nothing
    for (const auto& c : cases) {
        kCmdMachine m(nullptr);
        auto s = TwoBoxes();
        event_shapeAttrib e(nullptr, c.word, L"", c.value, L"", c.number, 0, 0);
        s->Exec_Command(e, m);
        // Asserted before the description is read, because without a recorded step there would be
        // none to read. The custom text number 9 records its step as well.
        ASSERT_EQ(m.CommandCount(), 1u) << Unicode::ToUtf8(c.word);
        EXPECT_EQ(m.GetDescription(), c.description);
    }
    const struct {
        int32_t command;
        const wchar_t* description;
    } events[] = {{33356, L"T5554"}, {33352, L"T33352"}};
    for (const auto& c : events) {
        kCmdMachine m(nullptr);
        auto s = TwoBoxes();
        event_cmd e(nullptr, c.command);
        s->Ntfy_event(e, m);
        ASSERT_GE(m.CommandCount(), 1u) << c.command;
        EXPECT_EQ(m.GetDescription(), c.description) << c.command;
    }
}

// "Properties..." titles the sheet by the layer the symbol lies on: only the layer named
// exactly "Symbol" gives the shape title.
TEST(SymbolShape, PropertiesSheetTitleFollowsTheSymbolLayer)
{
    test_strings::ScopedStringTable table({{5813, L"T5813"}, {5818, L"T5818"}});
    // Stands in for the user interface: it keeps the title that the sheet was given and returns
    // false, so no window is needed.
    struct SheetUi : kCmdUi {
        std::wstring title;
        bool EditShapeSettings(kShapeSheet& sheet, kToolContext&) override
        {
            title = sheet.title;
            return false;
        }
    } ui;
    kCmdUi* old = SetCmdUi(&ui);
    const struct {
        const wchar_t* layer;
        const wchar_t* title;
    } cases[] = {{L"Symbol", L"T5813"}, {L"SYMBOL", L"T5818"}, {L"symbol", L"T5818"}, {L"Cars", L"T5818"}};
    for (const auto& c : cases) {
        kDrawing d(L"Scene", DgmScale());
        kLayer* layer = d.AddLayer(c.layer);
        // The layer takes the symbol over, hence the release. From here on s is a plain pointer
        // into the drawing d and is valid while d lives.
        kRSymb* s = TwoBoxes().release();
        const int32_t id = layer->AddShape(s, false);
        kCmdMachine m(&d);
        // The ids lead from the outside in, first the layer and then the symbol on it. The title
        // depends on the layer's name, so the layer has to be found through this path.
        m.PushId(uint32_t(layer->GetId()));
        m.PushId(uint32_t(id));
        kToolContext ctx;
        event_cmd properties(&ctx, 33350);
        s->Ntfy_event(properties, m);
        // The event only prepares the command, and the sheet opens when the machine executes it.
        // Clearing the title in between proves that Execute set it and that nothing is left from
        // the case before.
        ui.title.clear();
        m.Execute(ctx);
        EXPECT_EQ(ui.title, c.title) << Unicode::ToUtf8(c.layer);
    }
    // The recorder is a local object, so the former interface has to be put back before it goes
    // out of scope.
    SetCmdUi(old);
}

// Runs the placement through its return values: 0 while the gesture goes on, 2 once the symbol is
// placed and 1 when it ends without placing.
TEST(SymbolShape, PlacementGestureSizesToTheAspect)
{
    auto s = TwoBoxes();  // a frame of 452 x 102
    event_mouse down(nullptr, MouseKind::LeftDown, 1, SPoint(1000, 1000), SPoint(1000, 1000));
    EXPECT_EQ(s->Qry_PlaceCursor(down), 0);
    event_mouse move(nullptr, MouseKind::Move, 1, SPoint(1400, 1000), SPoint(1000, 1000));
    EXPECT_EQ(s->Qry_PlaceCursor(move), 0);
    event_mouse up(nullptr, MouseKind::LeftUp, 0, SPoint(1400, 1000), SPoint(1400, 1000));
    EXPECT_EQ(s->Qry_PlaceCursor(up), 2);
    // The press is the centre and the drag gives half the width: 1400 - 1000 = 400, so the frame
    // is 800 wide. The height follows the built shape: 800 x 102 / 452 = 180.
    EXPECT_EQ(s->Frame.GetWidth(), 800);
    EXPECT_NEAR(s->Frame.GetHeight(), 800 * 102 / 452, 1);
    EXPECT_EQ(s->GetCenter(), SPoint(1000, 1000));
    // A button-up without a press ends without placing.
    kRSymb other(static_cast<kShape*>(SymbBox(0, 0, 10, 10)));
    EXPECT_EQ(other.Qry_PlaceCursor(up), 1);
    // A click without a drag places the symbol as built, centred where it was clicked.
    auto clicked = TwoBoxes();
    const int32_t builtWidth = clicked->Frame.GetWidth();
    event_mouse press(nullptr, MouseKind::LeftDown, 1, SPoint(-3000, 700), SPoint(-3000, 700));
    event_mouse release(nullptr, MouseKind::LeftUp, 0, SPoint(-3000, 700), SPoint(-3000, 700));
    EXPECT_EQ(clicked->Qry_PlaceCursor(press), 0);
    EXPECT_EQ(clicked->Qry_PlaceCursor(release), 2);
    EXPECT_EQ(clicked->GetCenter(), SPoint(-3000, 700));
    // A click gives a drag of zero length. The built width has to be kept, as sizing from the drag
    // would shrink the symbol to the minimum.
    EXPECT_EQ(clicked->Frame.GetWidth(), builtWidth);
}

// A size command or a ring swap repaints only when the symbol changed, and a size change
// then where it was as well as where it is.
TEST(SymbolShape, SizeAndRingCommandsRepaintOnlyAChange)
{
    SymbCanvas canvas(1200, 1200);
    // Records each rectangle that the commands ask to repaint, so the test can check both whether
    // a repaint was asked for and where.
    struct Window : kViewWindow {
        std::vector<RECT> rects;
        void InvalidateDeviceRect(const RECT& r, bool) override { rects.push_back(r); }
    } window;
    kToolContext ctx;
    ctx.dc = canvas.dc.get();
    ctx.window = &window;
    kCmdMachine m(nullptr);
    auto s = TwoBoxes();
    // Brings the symbol onto the canvas. World y is negative there because it runs up while pixels
    // run down.
    s->MoveCenterTo(SPoint(600, -600));
    const WorldRect old = s->GetExtent(*canvas.dc, false);
    // Takes the extent before any command runs, since the place to be repainted first is the one
    // the symbol is about to leave.
    const int oldLeft = std::min(canvas.dc->WorldToDeviceX(old.left), canvas.dc->WorldToDeviceX(old.right));

    struct Case {
        const wchar_t* key;
        int value;
        bool repaints;
    } cases[] = {
        {L"_depth_", 100, false},     // not a size key
        {L"_rotation_", 0, false},    // already at 0 degrees
        {L"_width_", 100, true},      // narrower
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        window.rects.clear();
        event_shapeAttrib e(&ctx, L"SETDIMENSION", L"", c.key, L"Size", c.value, 0, 0);
        s->Exec_Command(e, m);
        EXPECT_EQ(!window.rects.empty(), c.repaints);
    }
    // The list is cleared for each case, so these are the two rectangles of the last one, the
    // change of width. The first covers the old place with a margin of 28 pixels, and the second
    // starts further right because the symbol became narrower.
    ASSERT_EQ(window.rects.size(), 2u);
    EXPECT_EQ(window.rects[0].left, oldLeft - 28);
    EXPECT_GT(window.rects[1].left, oldLeft - 28);

    // No ring neighbour: the swap keys change nothing, record nothing and repaint nothing.
    const size_t recorded = m.CommandCount();
    // The symbol belongs to no ring, so neither swap key finds a neighbour. The step count is
    // taken after the size commands above and has to stay the same.
    for (int command : {33381, 33426}) {
        window.rects.clear();
        event_cmd swap(&ctx, command);
        s->Ntfy_event(swap, m);
        EXPECT_TRUE(window.rects.empty()) << command;
    }
    EXPECT_EQ(m.CommandCount(), recorded);
}

TEST(SymbolShape, PlacementSizesWithTheDrawingsMinimum)
{
    // A drag of 2 units on a drawing in metres (1000 per metre) is raised to the
    // metre's minimum of 1000 / 200 = 5 units, not to another unit's.
    CDC image;
    image.CreateImageDC(50, 50);
    // The scale has 1000 units to the metre. It reaches the gesture through the context's dc,
    // which the events carry.
    DgmScale metres(2, 3, 1.0, 1000);
    SDC dc(&image, &metres, 1);
    kToolContext ctx;
    ctx.dc = &dc;
    kRSymb s(static_cast<kShape*>(SymbBox(0, 0, 100, 100)));
    event_mouse down(&ctx, MouseKind::LeftDown, 1, SPoint(0, 0), SPoint(0, 0));
    event_mouse move(&ctx, MouseKind::Move, 1, SPoint(1, 0), SPoint(0, 0));
    event_mouse up(&ctx, MouseKind::LeftUp, 0, SPoint(1, 0), SPoint(1, 0));
    // The press and the move leave the gesture open and return 0. The release is sent apart
    // because it returns 2.
    for (event_mouse* e : {&down, &move})
        EXPECT_EQ(s.Qry_PlaceCursor(*e), 0);
    EXPECT_EQ(s.Qry_PlaceCursor(up), 2);
    // (the frame also holds the box's line)
    EXPECT_NEAR(s.Frame.GetWidth(), 5, 1);
    EXPECT_NEAR(s.Frame.GetHeight(), 5, 1);
}

// Drawing the band in XOR a second time over the same pixels restores them. Each band therefore
// has to be erased exactly where it was last drawn, and the test counts changed pixels to find any
// that remain.
TEST(SymbolShape, PlacementBandIsDrawnInXorAndErased)
{
    // World (x, y) is pixel (x, -y); the band must leave the picture as it found it,
    // whether the gesture places the symbol or is cancelled.
    SymbCanvas canvas(400, 400);
    // Counts the pixels that are not white. The image starts white, so 0 means that the picture is
    // untouched.
    auto changed = [&] {
        int n = 0;
        for (int y = 0; y < 400; ++y)
            for (int x = 0; x < 400; ++x)
                n += canvas.image.GetImage()->GetPixel(x, y) != RGB(255, 255, 255);
        return n;
    };
    ASSERT_EQ(changed(), 0);
    // Counts captures and releases of the mouse. Both must come to one for each gesture, whichever
    // way it ends.
    struct Window : kViewWindow {
        int captures = 0, releases = 0;
        void InvalidateDeviceRect(const RECT&, bool) override {}
        void CaptureMouse() override { ++captures; }
        void ReleaseMouse() override { ++releases; }
    } window;
    kToolContext ctx;
    ctx.dc = canvas.dc.get();
    ctx.window = &window;
    for (const bool cancel : {false, true}) {
        SCOPED_TRACE(cancel ? "cancelled" : "placed");
        auto s = TwoBoxes();
        const SPoint start(200, -200);
        event_mouse down(&ctx, MouseKind::LeftDown, 1, start, start);
        EXPECT_EQ(s->Qry_PlaceCursor(down), 0);
        EXPECT_EQ(ctx.cursor, kRSymb::kShapeCursorId);
        EXPECT_EQ(ctx.cursorPriority, 5);
        event_mouse move(&ctx, MouseKind::Move, 1, SPoint(300, -200), start);
        EXPECT_EQ(s->Qry_PlaceCursor(move), 0);
        // The band is the placed frame: 200 wide, centred on the press.
        EXPECT_GT(changed(), 200);
        // Half the width is 300 - 200 = 100, so the band's left edge is at x = 100. Its height is
        // about 200 x 102 / 452 = 45, which puts the upper left corner, tested here, near y = 178.
        EXPECT_NE(canvas.image.GetImage()->GetPixel(100, 200 - s->Frame.GetHeight() / 2), RGB(255, 255, 255));
        if (cancel) {
            event_mouse right(&ctx, MouseKind::RightUp, 0, SPoint(300, -200), SPoint(300, -200));
            s->CancelPlacement(right);
        } else {
            // The release lies at 320, past the last move at 300. The band has to be erased where
            // it was drawn for 300, while the symbol is sized for 320: 2 x 120 = 240.
            event_mouse up(&ctx, MouseKind::LeftUp, 0, SPoint(320, -200), SPoint(300, -200));
            EXPECT_EQ(s->Qry_PlaceCursor(up), 2);
            EXPECT_EQ(s->Frame.GetWidth(), 240);
        }
        EXPECT_EQ(changed(), 0);
        // The tracker that the gesture keeps in the symbol's style has to be gone, or the placed
        // symbol would carry it along.
        EXPECT_EQ(s->GetStyle().FindDrawTracker(), nullptr);
        // The mouse is held from the press to the end of the gesture.
        EXPECT_EQ(window.captures, 1);
        EXPECT_EQ(window.releases, 1);
        window.captures = window.releases = 0;
        // Clears what the gesture proposed, so that the cursor checks of the next round cannot
        // pass on old values. The next round still uses the dc and the window of this context.
        ctx.Reset();
    }
    // Before the press a symbol with a drag cursor proposes it by name.
    auto star = TwoBoxes();
    star->SetProperty(SymbProp::DragCursor, L"PREDRAWSTAR");
    // No button is down, so the gesture has not begun. The cursor is proposed and the mouse is not
    // captured.
    event_mouse hover(&ctx, MouseKind::Move, 0, SPoint(10, -10), SPoint(10, -10));
    EXPECT_EQ(star->Qry_PlaceCursor(hover), 0);
    EXPECT_EQ(ctx.cursorName, L"PREDRAWSTAR");
    EXPECT_EQ(ctx.cursorPriority, 5);
    EXPECT_EQ(window.captures, 0);
}

// Broadcasting a width has to stretch the background and the text part to fit while both keep
// their left edges. Property 94 holds the role of each part: 0x1 for the background and 0x20 for
// the text.
TEST(SymbolKinds, NavigatorLaysOutToTheWidth)
{
    auto* background = new kCfWrap(new cfRndRect(SPoint(100, 50), 200, 100, 0.0, 10));
    background->SetPropertyInt(94, 0x1);
    auto* text = SymbBox(60, 50, 80, 40);  // left edge 20
    text->SetPropertyInt(94, 0x20);
    std::vector<kShape*> parts{background, text};
    kNavItem item(parts);
    kBroadcastResources record;
    item.Ntfy_Broadcast(L"NAVWIDTH", L"300", record);
    auto figureRect = [](kShape* s) { return s->Qry_AsFigureWrap()->GetFigure()->GetBoundRect(); };
    const WorldRect bg = figureRect(item.Components.Shapes().front());
    // An odd width about an integer centre rounds its right edge in by one.
    EXPECT_EQ(bg.left, 0);
    EXPECT_NEAR(bg.right, 299, 1);
    const WorldRect tb = figureRect(item.Components.Shapes().back());
    EXPECT_EQ(tb.left, 20);
    // The text goes from 20 to 20 + 254 = 274, which leaves 26 units free at the right of the 300.
    EXPECT_EQ(tb.right - tb.left, 254);
}

// A picture part of a navigator item is drawn from the item's display copies: they keep
// it a bitmap with its pixels and its size.
TEST(SymbolKinds, NavigatorPicturesStayBitmapsInTheDisplayCopies)
{
    // A packed 2 x 2 DIB of 24-bit pixels (rows padded to 4 bytes).
    std::vector<uint8_t> dib(40 + 2 * 8, 0);
    // The header's own size, the width and the height, written below as 32-bit values with the low
    // byte first.
    const uint32_t header[3] = {40, 2, 2};
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 4; ++k)
            dib[size_t(i * 4 + k)] = uint8_t(header[i] >> (8 * k));
    dib[12] = 1;   // planes
    dib[14] = 24;  // bits per pixel
    for (size_t i = 40; i < dib.size(); ++i)
        dib[i] = 0x80;
    // The picture is checked here, before the item is built, so a failure further down points to
    // the display copies and not to the bytes above.
    auto* picture = new kBM(WorldRect{20, -10, 60, -50}, dib, true);
    ASSERT_NE(picture->GetBitmap(), nullptr);
    auto* frame = new kCfWrap(new cfRndRect(SPoint(50, -40), 100, 80, 0.0, 10));
    std::vector<kShape*> parts{frame, picture};
    kNavItem item(parts);
    std::vector<kBM*> shown;
    for (kShape* d : item.DisplayShapes.Shapes())
        if (auto* bm = dynamic_cast<kBM*>(d))
            shown.push_back(bm);
    // Exactly one display copy has to be a bitmap. None would mean that the copy was turned into
    // another kind of shape.
    ASSERT_EQ(shown.size(), 1u);
    ASSERT_NE(shown[0]->GetBitmap(), nullptr);
    EXPECT_FALSE(shown[0]->GetBitmap()->IsNull());
    // Compares sizes and not places, because the display copies lie in world space and the
    // components in the symbol's own.
    const WorldRect b = shown[0]->GetBounds(), c = item.Components.Shapes().back()->GetBounds();
    EXPECT_EQ(b.right - b.left, c.right - c.left);
    EXPECT_EQ(b.top - b.bottom, c.top - c.bottom);
}

// Bit 0x100 on the text part records that its line was cut to fit. It is set while drawing, so the
// item has to be drawn before the flag is read.
TEST(SymbolKinds, NavigatorTextEllipsisSetsTheCutBit)
{
    SymbCanvas canvas(600, 200);
    for (const bool longText : {false, true}) {
        SCOPED_TRACE(longText);
        auto* text = SymbBox(150, 100, 300, 40);
        text->SetPropertyInt(94, 0x20);
        SetSymbolText(*text, longText ? std::wstring(200, L'W') : L"Fits");
        std::vector<kShape*> parts{text};
        kNavItem item(parts);
        item.Draw(*canvas.dc);
        // Compares in both directions: 200 letters do not fit into 300 units and set the bit, and
        // the short word must leave it clear.
        EXPECT_EQ((item.Components.Shapes().front()->FlagWord & 0x100) != 0, longText);
        bool cut = false;
        const std::wstring shown = EllipsizeEnd(*canvas.dc, std::wstring(200, L'W'), 300, cut);
        EXPECT_TRUE(cut);
        EXPECT_EQ(shown.back(), L'\u2026');
    }
}

// A navigator text line is drawn from the left of its part and centred vertically,
// whatever alignment the part's own style gives.
TEST(SymbolKinds, NavigatorTextLineStartsLeftAndIsCentredVertically)
{
    // Three pairs of horizontal and vertical alignment. The expected place is the same for each,
    // so a part whose own style still had a say would fail at least one of them.
    const struct {
        uint8_t h, v;
    } styles[] = {{1, 0}, {2, 2}, {0, 1}};
    for (const auto& st : styles) {
        SCOPED_TRACE(testing::Message() << int(st.h) << "," << int(st.v));
        SymbCanvas canvas(400, 200);
        auto* text = SymbBox(150, -100, 300, 160);  // pixels x 0..300, y 20..180
        text->SetPropertyInt(94, 0x20);
        LOGFONTW font;
        InitDefaultLogFont(font);
        font.lfHeight = -20;
        text->GetStyle().FindOrAddText(font, st.h, st.v)->SetText(L"Fits");
        // A colour of -1 leaves the box without an outline, so the pixels found below come from
        // the text alone.
        text->GetStyle().SetLineColorRGB(COLORREF(-1), 0);
        std::vector<kShape*> parts{text};
        kNavItem item(parts);
        canvas.image.FillSolidRect(RECT{0, 0, 400, 200}, RGB(255, 255, 255));
        item.Draw(*canvas.dc);
        const CBitmap* px = canvas.image.GetImage();
        const COLORREF paper = RGB(255, 255, 255);
        // The starting values lie outside what can be found, so bottom stays -1 when nothing was
        // drawn, and the assertion below catches that.
        int left = 400, top = 200, bottom = -1;
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 400; ++x)
                if (px->GetPixel(x, y) != paper) {
                    left = std::min(left, x);
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
        ASSERT_GE(bottom, 0) << "no text drawn";
        EXPECT_LT(left, 30);
        // The part covers pixel rows 20..180, whose middle is 100. Letters do not fill their line
        // evenly, which is why 8 pixels of slack are allowed.
        EXPECT_NEAR((top + bottom) / 2.0, 100.0, 8.0);
    }
}

// The rotate handle is the round one, so counting round handles tells whether a kind can be
// turned: an icon and a navigator item have none, and a scene link has one.
TEST(SymbolKinds, RotateHandleOnlyOnRotatableKinds)
{
    SymbCanvas canvas(400, 400);
    auto count = [&](const kShape& s) {
        std::vector<std::unique_ptr<CHandlePoint>> h;
        s.BuildHandles(*canvas.dc, h);
        size_t round = 0;
        for (auto& p : h)
            round += dynamic_cast<CCircleHandlePoint*>(p.get()) != nullptr;
        return round;
    };
    std::vector<kShape*> a{SymbBox(0, 0, 100, 100)}, b{SymbBox(0, 0, 100, 100)};
    kIcon icon(a);
    kNavItem nav(b);
    // The two-box symbol is a temporary that is gone after this statement, so the link has to hold
    // a copy of what it needs from it.
    kLinkSymb link(*TwoBoxes(), L"x");
    EXPECT_EQ(count(icon), 0u);
    EXPECT_EQ(count(nav), 0u);
    EXPECT_EQ(count(link), 1u);
}

// A scene link entering, re-entering or leaving a layer raises the change counter of the
// case's attachments and tells the frame of the view it lies in.
TEST(SymbolKinds, LinkChangesCountOnTheAttachmentsAndReachTheViewsFrame)
{
    // Gives the context an attachment collection of its own, whose counter starts at 0 and is
    // compared with the number of steps taken.
    struct Document : kDocumentServices {
        kAttachColl attachments;
        kAttachColl* GetAttachColl() override { return &attachments; }
    } doc;
    struct View : kViewWindow {
        void InvalidateDeviceRect(const RECT&, bool) override {}
    } view;
    kToolContext ctx;
    ctx.document = &doc;
    ctx.window = &view;
    std::vector<std::pair<kViewWindow*, bool>> sent;
    kLinkSymbHost host;
    // Notes the view and the direction of each change. The target is checked on the spot, as it
    // has to be the same in every call.
    host.linkChanged = [&](kViewWindow* v, bool added, const std::wstring& target) {
        EXPECT_EQ(target, L"{scene}");
        sent.push_back({v, added});
    };
    SetLinkSymbHost(host);
    kLinkSymb link(*TwoBoxes(), L"{scene}");
    struct Step {
        const char* name;
        void (*run)(kLinkSymb&, kToolContext&);
        bool added;
    };
    // Entering and entering again both report an addition and leaving reports a removal, but the
    // counter goes up in all three.
    const Step steps[] = {
        {"added", [](kLinkSymb& l, kToolContext& c) { l.Ntfy_AddedToDocument(c, kShapePath()); }, true},
        {"added again", [](kLinkSymb& l, kToolContext& c) { l.Ntfy_ReaddedToDocument(c, kShapePath()); }, true},
        {"removed", [](kLinkSymb& l, kToolContext& c) { l.RemoveCompanionShape(c); }, false},
    };
    for (size_t i = 0; i < std::size(steps); ++i) {
        SCOPED_TRACE(steps[i].name);
        steps[i].run(link, ctx);
        EXPECT_EQ(doc.attachments.ChangeCount, int32_t(i + 1));
        ASSERT_EQ(sent.size(), i + 1);
        EXPECT_EQ(sent.back().first, &view);
        EXPECT_EQ(sent.back().second, steps[i].added);
    }
    // The callback refers to local variables of this test, so it has to be taken out before they
    // are destroyed.
    SetLinkSymbHost({});
}

TEST(SymbolKinds, LinkTargetsFollowRenamesAndReplacedIds)
{
    kLinkSymb link(*TwoBoxes(), L"Scene 1");
    kBroadcastResources record;
    // The message has the form old=new. The old name matches "Scene 1" without regard to case, and
    // the link takes the new one. The next message names another scene and must leave the link as
    // it is.
    link.Ntfy_Broadcast(L"SCNMCHANGE", L"SCENE 1=Overview", record);
    EXPECT_EQ(link.LinkTarget, L"Overview");
    link.Ntfy_Broadcast(L"SCNMCHANGE", L"Other=Else", record);
    EXPECT_EQ(link.LinkTarget, L"Overview");
    std::map<std::wstring, std::wstring> ids{{L"Overview", L"{guid-2}"}};
    // The map goes from the old target to the new one. The record holds only a pointer to it, so
    // the map has to outlive the broadcast.
    record.guidMap = &ids;
    link.Ntfy_Broadcast(L"GUIDS_ATTACH_REPLACED", L"", record);
    EXPECT_EQ(link.LinkTarget, L"{guid-2}");

    // A double-click opens a scene link through the host; an empty target behaves as
    // a plain shape.
    std::vector<std::wstring> opened, announced;
    kLinkSymbHost host;
    host.openTarget = [&](kViewWindow*, const std::wstring& t) { opened.push_back(t); };
    host.linkChanged = [&](kViewWindow*, bool added, const std::wstring& t) {
        announced.push_back((added ? L"+" : L"-") + t);
    };
    SetLinkSymbHost(host);
    kCmdMachine m(nullptr);
    event_mouse dbl(nullptr, MouseKind::LeftDouble, 0, SPoint(0, 0), SPoint(0, 0));
    link.Ntfy_mouse(dbl, m);
    kToolContext none;
    link.Ntfy_AddedToDocument(none, kShapePath());
    kLinkSymb empty(*TwoBoxes(), L"");
    empty.Ntfy_mouse(dbl, m);
    empty.Ntfy_AddedToDocument(none, kShapePath());
    SetLinkSymbHost({});
    EXPECT_EQ(opened, (std::vector<std::wstring>{L"{guid-2}"}));
    // A single entry shows that the link with the empty target was not announced, just as it was
    // not opened above.
    EXPECT_EQ(announced, (std::vector<std::wstring>{L"+{guid-2}"}));
    // Only existing regular files that are not executable are handed to the opener.
    EXPECT_FALSE(OpenWithDesktop(L"/nonexistent/file.pdf"));
    EXPECT_FALSE(OpenWithDesktop(L"/usr/bin/env"));
    EXPECT_FALSE(OpenWithDesktop(L"/tmp"));
}

TEST(SymbolShape, StarToolMakesASymbolAroundAStar)
{
    // Checks that a maker is registered for the tool's number. No star is built here.
    ASSERT_TRUE(HasToolMaker(33833));
}

namespace {

// Two views of one vehicle in a ring: top (400 x 200) and side (400 x 150), or two
// symbols of class "ers" of different shapes.
class TwoViewRing : public kSymbolCatalogue {
public:
    // The flag chooses between the two views of a vehicle, which carry a view name in property 22,
    // and the two plain symbols of class "ers", which do not.
    explicit TwoViewRing(bool vehicle) : m_vehicle(vehicle) {}
    // Knows the two paths kA and kB and reports a ring of two for either. For another path it
    // returns false and leaves the output as it was.
    bool FindSymbol(const std::wstring& path, kRingSymbol& out) override
    {
        if (path != kA && path != kB)
            return false;
        out.path = path;
        out.fileName = path == kA ? L"a.sym" : L"b.sym";
        out.ringCount = 2;
        return true;
    }
    // With two members the next and the previous one are the same, so the direction is ignored and
    // the other member is returned.
    bool FindNeighbour(const kRingSymbol& from, bool, kRingSymbol& out) override
    {
        return FindSymbol(from.path == kA ? kB : kA, out);
    }
    kShape* LoadSymbolShape(const kRingSymbol& symbol, const DgmScale&, std::wstring&) override
    {
        const bool a = symbol.path == kA;
        // kA is 400 x 200 in both rings. kB is 200 x 150 as a vehicle and 200 x 800 otherwise, so
        // the second ring goes from a wide shape to a tall one of twice the area.
        std::vector<kShape*> parts{SymbBox(0, 0, a ? 400 : 200, a ? 200 : (m_vehicle ? 150 : 800))};
        auto* s = new kRSymb(parts);
        s->SetProperty(21, m_vehicle ? L"Unit" : L"ers");
        if (m_vehicle)
            s->SetProperty(22, a ? L"top" : L"side");
        return s;
    }
    static kRingSymbol Entry(const wchar_t* path)
    {
        kRingSymbol r;
        r.path = path;
        return r;
    }
    static constexpr const wchar_t* kA = L"lib\\cars\\sedan\\top";
    static constexpr const wchar_t* kB = L"lib\\cars\\sedan\\side";

private:
    bool m_vehicle;
};

} // namespace

// A vehicle keeps its real length when its view changes, and other symbols keep their area. The
// vehicle is swapped twice to show that a width which the side view does not display comes back
// with the top view.
TEST(SymbolShape, RingSwapKeepsLengthWidthOrArea)
{
    const DgmScale metres(2, 3, 1.0, 1000);
    {
        TwoViewRing ring(true);
        kSymbolCatalogue* old = SetSymbolCatalogue(&ring);
        std::wstring error;
        std::unique_ptr<kShape> first(ring.LoadSymbolShape(TwoViewRing::Entry(TwoViewRing::kA), metres, error));
        auto& s = dynamic_cast<kRSymb&>(*first);
        // Property 505 tells the symbol which ring member it is. Without it no neighbour can be
        // looked up, as the plain symbol at the end shows.
        s.SetProperty(505, TwoViewRing::kA);
        s.ApplyDimension(L"_length_", 4000, metres);
        s.ApplyDimension(L"_width_", 1800, metres);
        s.MoveCenterTo(SPoint(5000, 5000));
        kCmdMachine m(nullptr);
        ASSERT_TRUE(s.SwapInRing(true, metres, &m));
        EXPECT_EQ(s.GetProperty(22), L"side");
        // The side view has no width of its own, so the 1800 units are kept here as text: 1800 /
        // 1000 = 1.8 metres. The swap back to the top view restores the width.
        EXPECT_EQ(s.GetProperty(43), L"1.8000 m");
        EXPECT_NEAR(symb::DimensionValue(s.Qry_DimensionString(), L"_length_"), 4000, 3);
        EXPECT_EQ(s.GetCenter(), SPoint(5000, 5000));
        ASSERT_TRUE(s.SwapInRing(true, metres, &m));
        EXPECT_EQ(s.GetProperty(22), L"top");
        EXPECT_NEAR(symb::DimensionValue(s.Qry_DimensionString(), L"_length_"), 4000, 3);
        EXPECT_NEAR(symb::DimensionValue(s.Qry_DimensionString(), L"_width_"), 1800, 3);
        EXPECT_EQ(m.CommandCount(), 2u);
        EXPECT_EQ(m.Command(0)->GetDescription(), L"Flip Over.");
        // The ring is local to this block, so the former catalogue is put back before it is
        // destroyed.
        SetSymbolCatalogue(old);
    }
    {
        TwoViewRing ring(false);
        kSymbolCatalogue* old = SetSymbolCatalogue(&ring);
        std::wstring error;
        std::unique_ptr<kShape> first(ring.LoadSymbolShape(TwoViewRing::Entry(TwoViewRing::kA), metres, error));
        auto& s = dynamic_cast<kRSymb&>(*first);
        s.SetProperty(505, TwoViewRing::kA);
        const double area = double(s.Frame.GetWidth()) * s.Frame.GetHeight();
        ASSERT_TRUE(s.SwapInRing(true, metres, nullptr));
        // The tall member has about 160000 square units against 80000 before, so both its sides
        // shrink by the square root of one half, to about 141 x 566. The two per cent allow for
        // the extra unit of the bounds and for rounding.
        EXPECT_NEAR(double(s.Frame.GetWidth()) * s.Frame.GetHeight() / area, 1.0, 0.02);
        EXPECT_GT(s.Frame.GetHeight(), s.Frame.GetWidth());
        SetSymbolCatalogue(old);
    }
    // Without a ring neighbour nothing changes.
    auto plain = TwoBoxes();
    EXPECT_FALSE(plain->SwapInRing(true, metres, nullptr));
}

// The swapped-in symbol takes what the drawing's and then the layer's style give.
TEST(SymbolShape, RingSwapInheritsTheDrawingAndLayerStyles)
{
    const DgmScale metres(2, 3, 1.0, 1000);
    TwoViewRing ring(false);  // two "ers" symbols: the new member is resized to the old area
    kSymbolCatalogue* old = SetSymbolCatalogue(&ring);
    kDrawing d(L"Scene", metres);
    kLayer* layer = d.AddLayer(L"Cars");
    layer->GetStyle().SetLineWeight(9);
    std::wstring error;
    auto* s = dynamic_cast<kRSymb*>(ring.LoadSymbolShape(TwoViewRing::Entry(TwoViewRing::kA), metres, error));
    ASSERT_TRUE(s);
    s->SetProperty(505, TwoViewRing::kA);
    const int32_t id = layer->AddShape(s, false);
    kCmdMachine m(&d);
    // The path of ids leads the command to the layer, whose style the new member has to take over.
    m.PushId(uint32_t(layer->GetId()));
    m.PushId(uint32_t(id));
    ASSERT_TRUE(s->SwapInRing(true, metres, &m));
    EXPECT_GT(s->Frame.GetHeight(), s->Frame.GetWidth());  // the other member
    // The layer's weight 9, then scaled with the new member's frame (area 160000 -> 80000).
    EXPECT_NEAR(s->GetStyle().LineWeightLu, 9 * std::sqrt(0.5), 1.0);
    SetSymbolCatalogue(old);
}

// Drags one corner outwards, once with an upright frame and once with one turned by 0.5 radians.
// Both sides have to grow while the corner across stays where it was.
TEST(SymbolShape, ResizeDragKeepsTheOppositeCorner)
{
    SymbCanvas canvas(400, 400);
    for (const double turn : {0.0, 0.5}) {
        SCOPED_TRACE(turn);
        auto s = TwoBoxes();
        s->RotateAbout(turn, SPoint(0, 0));
        // The bottom-right corner handle (corner 2); corner 0 must stay.
        std::vector<std::unique_ptr<CHandlePoint>> handles;
        s->BuildHandles(*canvas.dc, handles);
        const CHandlePoint* corner = nullptr;
        for (auto& h : handles) {
            int kind = 0, index = 0;
            double angle = 0;
            // The frame identifies a handle by its reference point, while the drag below starts at
            // the handle's position. Kind 5 is a corner, and the index says which one.
            if (s->Frame.FindHandle(h->reference, &kind, &index, &angle) && kind == 5 && index == 2)
                corner = h.get();
        }
        ASSERT_NE(corner, nullptr);
        const SPoint fixed = s->Frame.Corners().pt[0];
        const double w0 = s->Frame.GetWidth(), h0 = s->Frame.GetHeight();
        ASSERT_TRUE(s->BeginHandleDrag(corner->position, *canvas.dc));
        SPoint to = s->Frame.Corners().pt[2];
        SPoint away(to.x + 200, to.y - 100);
        away.RotateAbout(0.0, to);
        s->DragTo(away);
        kCmdMachine m(nullptr);
        event_mouse up(nullptr, 2, 0, away, away);
        s->Ntfy_DragEnd(up, m);
        // The whole drag is one undo step, recorded when the button goes up.
        EXPECT_EQ(m.CommandCount(), 1u);
        EXPECT_GT(s->Frame.GetWidth(), w0);
        EXPECT_GT(s->Frame.GetHeight(), h0);
        EXPECT_NEAR(s->Frame.Corners().pt[0].x, fixed.x, 3);
        EXPECT_NEAR(s->Frame.Corners().pt[0].y, fixed.y, 3);
    }
}

namespace {
// A drawing whose text style in force sets an orange background.
class OrangeTextDrawing : public kShape, public kDrawingServices {
public:
    // 0x0080FF is orange, as red is in the low byte. The brightness of -10 and the inherited flag
    // are there to show that more than the bare colour gets copied.
    OrangeTextDrawing()
    {
        viColor orange(0x0080FF, -10);
        orange.SetFlags(viColor::kInherited);
        style.SetBkColorOwn(orange);
    }
    // Returns the same style for every path of ids. The pointer refers to a member, so it is valid
    // as long as the drawing is.
    const ksText* GetEffectiveTextStyle(const std::vector<uint32_t>&) override { return &style; }
    ksText style;
};
} // namespace

TEST(SymbolShape, NewTextStopsComponentsInheritingTheBackground)
{
    OrangeTextDrawing drawing;
    // The machine is how the command reaches the drawing and with it the text style in force,
    // since the event itself has no context.
    kCmdMachine m(&drawing);
    std::vector<kShape*> parts{SymbBox(0, 0, 100, 100), SymbBox(200, 0, 100, 100)};
    SetSymbolText(*parts[0], L"inside");
    kRSymb s(parts);
    event_shapeAttrib text(nullptr, L"SETTEXT", L"", L"Label", L"", 0, 0, 0);
    s.Exec_Command(text, m);
    const auto* t = dynamic_cast<const ksText*>(s.Components.Shapes().front()->GetStyle().FindText());
    ASSERT_NE(t, nullptr);
    // Bit 2 marks a background that the element holds itself. The component thus keeps the orange
    // that was in force before, instead of taking the white of the symbol's new text.
    EXPECT_TRUE(t->IncludeBits & 2);
    EXPECT_EQ(t->BkColor, drawing.style.BkColor);  // colour, brightness and flags
    // The symbol's own new text has a white background.
    EXPECT_EQ(s.GetTextElement()->BkColor.GetColor(), 0xFFFFFF);
}

TEST(SymbolShape, NestedBlendFillsFollowTheParentMatrix)
{
    // A mirrored parent keeps its nested symbol's frame upright, so only the fill's own
    // re-fit turns a blend angle over and moves a focus point to the other side.
    constexpr double kPi = 3.141592653589793;
    // Builds an inner symbol with a blend fill and lets the caller adjust that fill. The rebuild
    // comes last so that it sees the finished fill.
    auto nestedWith = [](auto setFill) {
        auto inner = TwoBoxes();
        inner->GetStyle().SetFillColor(viColor(0xFF, 0), FillPattern::BlendBorderToBorder);
        setFill(*inner->GetFill());
        inner->Rebuild();
        return inner;
    };
    // Wraps the inner symbol in a parent and mirrors the parent about the vertical line through
    // the inner centre. The centre is read first, because the parent takes the inner symbol over.
    auto mirrored = [](std::unique_ptr<kRSymb> inner, SPoint& axisPoint) {
        axisPoint = inner->Frame.GetBoxCenter();
        auto parent = std::make_unique<kRSymb>(static_cast<kShape*>(inner.release()));
        Matrix m(3, 3);
        m.MakeReflection(SPoint(axisPoint.x, 0), SPoint(axisPoint.x, 100));
        parent->Transform(m);
        return parent;
    };
    auto displayedInner = [](kRSymb& parent) {
        auto* copy = dynamic_cast<kRSymb*>(parent.DisplayShapes.Shapes().front());
        EXPECT_NE(copy, nullptr);
        return copy;
    };

    SPoint centre;
    auto linear = mirrored(nestedWith([&](ksFill& f) { f.SetFillAngle(kPi / 6); }), centre);
    kRSymb* shown = displayedInner(*linear);
    ASSERT_NE(shown, nullptr);
    ASSERT_NE(shown->GetFill(), nullptr);
    // A direction of 30 degrees becomes -30 degrees in the mirror as fitted to the fill. The
    // tolerance is wider than for the stored angle because the shown one has gone through the
    // matrix.
    EXPECT_NEAR(shown->GetFill()->GetFillAngle(), -kPi / 6, 3e-3);
    // The stored component keeps its own angle.
    EXPECT_NEAR(dynamic_cast<kRSymb*>(linear->Components.Shapes().front())->GetFill()->GetFillAngle(), kPi / 6,
                1e-3);

    SPoint focusBefore;
    auto radialInner = nestedWith([](ksFill& f) { f.SetGradient(viColor(0xFF, 0), viColor(0xFF00, 0), 0.2, 0.4, 0.5); });
    // The focus is read before the symbol is moved into its parent, after which radialInner no
    // longer holds it.
    ASSERT_TRUE(radialInner->GetFill()->GetGradientFocus(*radialInner, focusBefore));
    auto radial = mirrored(std::move(radialInner), centre);
    shown = displayedInner(*radial);
    ASSERT_NE(shown, nullptr);
    SPoint focusAfter;
    ASSERT_TRUE(shown->GetFill()->GetGradientFocus(*shown, focusAfter));
    // The mirror keeps y and reflects x about the centre. With the centre at 125, a focus at 100
    // would move to 150.
    EXPECT_NEAR(focusAfter.x, 2 * centre.x - focusBefore.x, 3);
    EXPECT_NEAR(focusAfter.y, focusBefore.y, 3);
}

// Scaling the symbol must not also scale the path stored inside it, or the factor would count
// twice in what is shown: 1000 x 2 x 2 in place of 2000.
TEST(SymbolShape, ScalingKeepsASymbolLinesPathInSymbolSpace)
{
    // The matrix carries the factor; the symbol line's path stays as drawn inside.
    auto* line = new kLnSymb();
    line->SetOutline(new olLn(SPoint(0, 0), SPoint(1000, 0)));
    line->Parts.AddTail(new kLnShadow(*line, 100));
    // The outline and the shadow part are both in place before the line works itself out.
    line->Recalc();
    kRSymb s(static_cast<kShape*>(line));
    s.Scale(2.0);
    auto* inner = dynamic_cast<kLnSymb*>(s.Components.Shapes().front());
    ASSERT_NE(inner, nullptr);
    EXPECT_NEAR(inner->Outline.GetLength(), 1000.0, 1.0);
    auto* shown = dynamic_cast<kLnSymb*>(s.DisplayShapes.Shapes().front());
    ASSERT_NE(shown, nullptr);
    EXPECT_NEAR(shown->Outline.GetLength(), 2000.0, 2.0);
}

TEST(SymbolShape, MovingKeepsTheTextHittable)
{
    SymbCanvas canvas(400, 400);
    auto s = TwoBoxes();
    SetSymbolText(*s, L"Label");
    // Drawing is what gives the text its layout. Without it there would be no corners to compare
    // and nothing to hit.
    s->Draw(*canvas.dc);
    const ksText* t = s->GetTextElement();
    ASSERT_NE(t->GetLayout(), nullptr);
    const SPointQuad before = t->GetLayout()->corners;
    // Corners 0 and 2 lie across from each other, so their midpoint is inside the text even if the
    // text is turned.
    const SPoint inText((before.pt[0].x + before.pt[2].x) / 2, (before.pt[0].y + before.pt[2].y) / 2);
    s->Offset(5000, 0);
    ASSERT_NE(t->GetLayout(), nullptr);
    // The symbol is not drawn again after the move, so the layout has to be moved along with it. A
    // layout left behind would make the text answer clicks at its old place.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(t->GetLayout()->corners.pt[i], SPoint(before.pt[i].x + 5000, before.pt[i].y));
    EXPECT_TRUE(s->HitTest(SPoint(inText.x + 5000, inText.y), 0));
    // The text sits above the frame, so the extent has to reach at least to its top. The move was
    // along x, so the old y values still hold.
    EXPECT_GE(s->GetExtent(*canvas.dc, false).top, std::max(before.pt[0].y, before.pt[2].y));
}

// Compares the text elements that the two words create by their text and by the bits which tell
// what an element sets itself.
TEST(SymbolShape, TextElementsMadeByTheWords)
{
    // SETTEXT makes an element with both alignments and a white background of its
    // own; the custom-text placeholder "*" is the shape's plain text.
    struct Case {
        const wchar_t* word;
        const wchar_t* text;
        int number;
        const wchar_t* shown;
        uint8_t bitsSet, bitsClear;
    };
    // SETTEXT has to set bits 2, 4 and 8, that is the background and both alignments.
    // SETCUSTOMTEXT shows the placeholder and must leave bit 2 clear, so its background is not its
    // own.
    const Case cases[] = {
        {L"SETTEXT", L"Hello", 0, L"Hello", 2 | 4 | 8, 0},
        {L"SETCUSTOMTEXT", L"c1", 1, L"*", 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Unicode::ToUtf8(c.word));
        kCmdMachine m(nullptr);
        auto s = TwoBoxes();
        event_shapeAttrib e(nullptr, c.word, L"", c.text, L"", c.number, 0, 0);
        s->Exec_Command(e, m);
        const ksText* t = s->GetTextElement();
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->TheText, c.shown);
        EXPECT_EQ(t->IncludeBits & c.bitsSet, c.bitsSet);
        EXPECT_EQ(t->IncludeBits & c.bitsClear, 0);
    }
}
