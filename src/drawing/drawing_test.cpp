/*
 * Exercises layers, drawings and workbooks through their byte form: a test builds an object,
 * stores it, often patches the bytes or writes an older schema by hand, loads the result and
 * compares. A drawing holds its layer list as a zlib block until a layer is asked for, so many
 * tests check when it unpacks, and that an unreadable block is reported once and stored back as it
 * came. The damage reporter, archive pump, log observer, build kind and scale environment are
 * shared by the process, so tests that set one reset it at their end.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>
#include <tuple>

#include "core/log.h"
#include "core/model_build.h"
#include "core/res_string.h"
#include "core/text_util.h"
#include "drawing/drawing.h"
#include "drawing/drawing_event_kinds.h"
#include "shapes/broadcast.h"
#include "shapes/drawing_context.h"
#include "drawing/prt_settings_drawing.h"
#include "drawing/drawing_test_kinds.h"
#include "drawing/workbook.h"
#include "platform/win32/unicode.h"
#include "shapes/shape_property_table.h"
#include "shapes/svg_writer.h"
#include "platform/xml/xml_cursor.h"
#include "shapes/text_style.h"
#include "tests/support/string_table.h"
#include "tests/support/temp_dir.h"

// Layers read back from bytes have to create their shapes from the class recorded in the archive,
// so the test shape needs the same runtime registration as a real kind, here with schema 1.
IMPLEMENT_SERIAL(tBox, kShape, 1)

namespace {

// Calls Serialize directly instead of writing the object through the archive, so the result has no
// class record in front: byte 0 is the schema byte of the shape itself. Tests that patch bytes[0]
// or compare whole saves rely on this.
std::vector<uint8_t> Save(kShape& s)
{
    CArchive ar;
    s.Serialize(ar);
    return ar.TakeStoredBytes();
}

// Mirror of Save: T is default constructed and then filled by Serialize, so T needs a default
// constructor. Bytes left over after the read fail the test but the object is still returned; an
// ArchiveException passes through to the caller, which the EXPECT_THROW tests use.
template <class T>
std::unique_ptr<T> Load(const std::vector<uint8_t>& bytes)
{
    auto d = std::make_unique<T>();
    CArchive ar{std::span<const uint8_t>(bytes)};
    d->Serialize(ar);
    EXPECT_EQ(ar.BytesLeft(), 0u);
    return d;
}

// A drawing of two layers whose shapes compress well.
std::unique_ptr<kDrawing> MakeScene(int shapes = 50)
{
    auto d = std::make_unique<kDrawing>(L"Scene", DgmScale(2, 2, 20.0, 100));
    kLayer* a = d->AddLayer(L"Symbols");
    kLayer* b = d->AddLayer(L"Field Measurements");
    // Odd numbers go to Symbols and even ones to Field Measurements, so the default 50 shapes give
    // 25 in each layer. With 4 shapes, Symbols holds Item1 and Item3, in that order.
    for (int i = 0; i < shapes; ++i) {
        auto* box = new tBox(i, 10 + i, 10 + i, i);
        box->SetProperty(17, L"Item" + std::to_wstring(i));
        (i % 2 ? a : b)->AddShape(box, false);
    }
    // Property 82 carries the scene type: "3" makes this a diagram. With "1" it would be a form,
    // and loading a form adds a Form Lines layer, which would spoil the byte comparisons.
    d->SetProperty(82, L"3");
    return d;
}

// The layer block of a drawing archive: its offset and length inside the bytes.
struct Block {
    // Offset of the marker byte in front of the two sizes; the block's data starts 9 bytes later,
    // after the marker and two 32-bit sizes.
    size_t at = 0;
    // Size after inflating and size as stored. Both stay 0 when no block is found, so the callers'
    // check that stored is below raw also catches a failed search.
    uint32_t raw = 0, stored = 0;
};
// Finds the block without parsing what precedes it. A byte 2 alone proves nothing, so a candidate
// counts when its stored size leads exactly to the fixed tail: at + 9 + stored + 19 must equal the
// total size. The first such offset is returned, or an all-zero Block when there is none.
Block FindLayerBlock(const std::vector<uint8_t>& bytes, const kDrawing& d)
{
    // The body follows the icon object; it ends with the active layer id and the scale
    // (4 + 1 + 2 + 2 + 8 + 2 bytes). The block is what lies before.
    (void)d;
    size_t tail = 19;
    // The bound keeps both 4-byte reads inside the vector: with at + 9 below the size, the last
    // byte read is at + 8.
    for (size_t at = 0; at + 9 < bytes.size(); ++at) {
        if (bytes[at] != 2)
            continue;
        uint32_t raw, stored;
        std::memcpy(&raw, &bytes[at + 1], 4);
        std::memcpy(&stored, &bytes[at + 5], 4);
        if (at + 9 + stored + tail == bytes.size())
            return {at, raw, stored};
    }
    return {};
}

// Runs a script with the system's Python and returns what it printed. Standard error goes into the
// same file, so a traceback appears in the failure message when the exit code is not 0. The test
// machine needs /usr/bin/python3.
std::string Python(const std::string& script)
{
    TempDir dir("drawing_py");
    std::string file = (dir.path() / "s.py").string();
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // script before Python is started on it.
    std::ofstream(file) << script;
    std::string out = (dir.path() / "out").string();
    std::string cmd = "/usr/bin/python3 " + file + " > " + out + " 2>&1";
    int rc = std::system(cmd.c_str());
    std::ifstream in(out);
    std::stringstream ss;
    ss << in.rdbuf();
    EXPECT_EQ(rc, 0) << ss.str();
    return ss.str();
}

// Two lower-case digits a byte, high half first, so 0x5A becomes "5a". That is also the form of
// Python's hex(), which lets the scripts compare the text directly.
std::string Hex(const uint8_t* p, size_t n)
{
    static const char* digits = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < n; ++i)
        s += digits[p[i] >> 4], s += digits[p[i] & 15];
    return s;
}

// Reads digits in pairs; a single digit left at the end is ignored, and an empty string gives no
// bytes. A pair that does not start with a hex digit makes stoi throw.
std::vector<uint8_t> Unhex(const std::string& s)
{
    std::vector<uint8_t> out;
    for (size_t i = 0; i + 1 < s.size(); i += 2)
        out.push_back(uint8_t(std::stoi(s.substr(i, 2), nullptr, 16)));
    return out;
}

}  // namespace

TEST(Layer, ArchiveRoundTripAndFlagPresence)
{
    kLayer l(L"Symbols");
    l.AddShape(new tBox(0, 10, 10, 0), false);
    l.AddShape(new tBox(5, 20, 30, 5), false);
    std::vector<uint8_t> bytes = Save(l);
    // Byte 0 is the layer's current schema number. The schema 1 test overwrites this same byte.
    EXPECT_EQ(bytes[0], 3);
    EXPECT_EQ(bytes[1], 0);  // flag word 0: presence byte only
    auto back = Load<kLayer>(bytes);
    EXPECT_EQ(back->GetName(), L"Symbols");
    ASSERT_EQ(back->GetShapes().GetCount(), 2u);
    // Rectangles are left, top, right, bottom with y growing upwards, so the union takes the
    // larger top: of (0,10,10,0) and (5,20,30,5) it is left 0, top 20, right 30, bottom 0.
    EXPECT_EQ(back->GetBounds(), (WorldRect{0, 20, 30, 0}));
    // Saving the loaded layer again must give the same bytes, which would also show a field that
    // is read but not kept.
    EXPECT_EQ(Save(*back), bytes);

    // A flag word other than 0 turns the presence byte to 1 and is then stored itself, so the load
    // has to bring 0x6 back.
    l.LayerFlags = 0x6;
    bytes = Save(l);
    EXPECT_EQ(bytes[1], 1);
    EXPECT_EQ(Load<kLayer>(bytes)->LayerFlags, 0x6u);
}

// Loads layers in the oldest layout and checks the repairs chosen by name. "SYMBOL" matches
// without regard to case and has its stored 3 and 20 turned into 15 and 10, while other values, 5
// and 15, stay. "Symbols" is another name and keeps 3 and 20; "form rows" gains two flags.
TEST(Layer, SchemaOneHasNoFlagWordAndFixUpsApplyByName)
{
    struct Case {
        const wchar_t* name;
        std::wstring handles, limits;
        std::wstring wantHandles, wantLimits;
        uint32_t wantFlags;
    } cases[] = {
        {L"SYMBOL", L"3", L"20", L"15", L"10", 0},
        {L"Symbol", L"5", L"15", L"5", L"15", 0},
        {L"Symbols", L"3", L"20", L"3", L"20", 0},
        {L"form rows", L"", L"", L"", L"", ShapeFlag::HideInFrmEditor | ShapeFlag::SuppressPrint},
    };
    for (const Case& c : cases) {
        kLayer l(c.name);
        l.SetProperty(116, c.handles);
        l.SetProperty(117, c.limits);
        std::vector<uint8_t> bytes = Save(l);
        // Schema 1: no presence byte.
        bytes[0] = 1;
        // Turning a current save into schema 1 takes just this because LayerFlags is 0: the
        // presence byte then stands alone, with no flag word after it that would also have to go.
        bytes.erase(bytes.begin() + 1);
        auto back = Load<kLayer>(bytes);
        EXPECT_EQ(back->LayerFlags, 0u);
        EXPECT_EQ(back->GetProperty(116), c.wantHandles) << c.name;
        EXPECT_EQ(back->GetProperty(117), c.wantLimits) << c.name;
        // Tests the wanted bits and leaves the others open, since a load may set further flags.
        // For rows that want 0 the comparison holds whatever the flag word is.
        EXPECT_EQ(back->FlagWord & c.wantFlags, c.wantFlags) << c.name;
    }
}

TEST(Layer, FlagGroupsQueriesAndCopies)
{
    kLayer l(L"Symbols");
    // The group number decides where a flag lives: group 5 is kept as decimal text in property 96,
    // group 3 in LayerFlags, and group 7 is not stored at all, so asking for its bit gives 0.
    l.Exec_FlagSet(5, 0x4, true);
    EXPECT_EQ(l.GetProperty(96), L"4");
    EXPECT_EQ(l.Qry_Flag(5, 0x4), 0x4u);
    l.Exec_FlagSet(3, 0x2, true);
    EXPECT_EQ(l.LayerFlags, 0x2u);
    l.Exec_FlagSet(7, 0x1, true);
    EXPECT_EQ(l.Qry_Flag(7, 0x1), 0u);

    auto* a = new tBox(0, 0, 0, 0);
    a->SetProperty(17, L"FIELD1");
    auto* b = new tBox(10, 30, 40, 10);
    // The second argument selects the new shape. Both shapes are selected here, which the bounds,
    // the paths and the later check on the copy depend on.
    int32_t ida = l.AddShape(a, true);
    l.AddShape(b, true);
    // Looking up a name ignores case, so "Field1" finds the shape called FIELD1. The search by
    // property just below compares the text exactly and finds nothing for the same words.
    EXPECT_EQ(l.FindShapeByName(L"Field1"), a);
    std::vector<kShape*> found;
    l.FindShapesByProperty(17, L"Field1", found);
    EXPECT_TRUE(found.empty());
    WorldRect r;
    // Shape a has all-zero bounds. A plain union with b would give (0,30,40,0); the expected
    // result is b's own (10,30,40,10). The selection paths still count both shapes.
    ASSERT_TRUE(l.GetSelectionBounds(r));
    EXPECT_EQ(r, b->rect);  // the all-zero bounds are replaced, not merged
    EXPECT_EQ(l.GetSelectionPaths()->Count(), 2u);

    // A cloned layer has its own shapes under the same ids, so a lookup by the old id works in the
    // copy. The selection is left behind.
    std::unique_ptr<kShape> copy(l.Clone());
    auto* lc = static_cast<kLayer*>(copy.get());
    EXPECT_EQ(lc->GetShapes().GetCount(), 2u);
    EXPECT_NE(lc->FindShape(ida), nullptr);
    EXPECT_TRUE(lc->GetShapes().Selection().empty());
}

TEST(Layer, DuplicateAddsAMovedUnselectedCopy)
{
    kLayer l(L"Form Entry");
    tBox src(10, 40, 30, 20);
    src.SetProperty(17, L"Field1");
    // The offset is added to every edge: x moves by 5 and y by -100, so (10,40,30,20) becomes
    // (15,-60,35,-80). The layer keeps the copy it is given, and the test does not delete it; the
    // source lives on the stack and must not change.
    kShape* copy = src.Duplicate(SPoint(5, -100), l);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, &src);
    EXPECT_EQ(copy->GetBounds(), (WorldRect{15, -60, 35, -80}));
    EXPECT_EQ(copy->GetProperty(17), L"Field1");
    EXPECT_EQ(src.GetBounds(), (WorldRect{10, 40, 30, 20}));
    ASSERT_EQ(l.GetShapes().GetCount(), 1u);
    EXPECT_EQ(l.FindShapeByName(L"Field1"), copy);
    EXPECT_TRUE(l.GetShapes().Selection().empty());

    // A kind that makes no copy adds nothing.
    struct tNoCopy : tBox {
        using tBox::tBox;
        kShape* Clone() const override { return nullptr; }
    } none(0, 10, 10, 0);
    EXPECT_EQ(none.Duplicate(SPoint(1, 1), l), nullptr);
    EXPECT_EQ(l.GetShapes().GetCount(), 1u);
}

TEST(Layer, AssignmentTakesTheOtherLayerAndEndsTheOwnTool)
{
    kLayer source(L"Symbol");
    source.LayerFlags = 0x4;
    int32_t id = source.AddShape(new tBox(0, 10, 10, 0), true);
    kLayer target(L"Old");
    target.AddShape(new tBox(5, 5, 6, 4), false);
    // Gives the target a tool in progress, so that the assignment has something to end. Without it
    // the three tool checks at the end would hold from the start.
    target.SetTool(new tBox(0, 1, 1, 0), 33100);
    ASSERT_NE(target.GetToolShape(), nullptr);

    // Replaces name, flags and shapes, keeping the shape ids. Two things do not come across or
    // survive: the source's selection, and the target's running tool with its id and shape count.
    target = source;
    EXPECT_EQ(target.GetName(), L"Symbol");
    EXPECT_EQ(target.LayerFlags, 0x4u);
    EXPECT_EQ(target.GetShapes().GetCount(), 1u);
    EXPECT_NE(target.FindShape(id), nullptr);
    EXPECT_TRUE(target.GetShapes().Selection().empty());
    EXPECT_EQ(target.GetToolShape(), nullptr);
    EXPECT_EQ(target.GetToolId(), 0);
    EXPECT_EQ(target.ToolShapeCount, 0);
}

TEST(Layer, ShapesTakeWhatTheLayerLeavesUnsetFromTheParent)
{
    auto font = [](const wchar_t* face) {
        LOGFONTW f{};
        f.lfHeight = -240;
        f.SetFaceName(face);
        return f;
    };
    kStyle parent;
    // An element made by FindOrAddText has a font, but SetFont is what makes it count as set for
    // inheritance. Parent and layer call both here; the box below gets just the element.
    parent.FindOrAddText(font(L"Liberation Mono"), 0, 0)->SetFont(font(L"Liberation Mono"));
    // Without a text element of its own the layer passes the parent's font on; with
    // one that sets the font, its own.
    for (const wchar_t* own : {L"", L"Liberation Serif"}) {
        kLayer l(L"Notes");
        if (*own)
            l.GetStyle().FindOrAddText(font(own), 0, 0)->SetFont(font(own));
        auto* box = new tBox(0, 10, 10, 0);
        // Arial is the box's starting face without being set as its own, so it has to give way.
        // Each pass expects the layer's face or else the parent's, so Arial after InheritStyle
        // would mean that inheritance did not reach the shape.
        box->GetStyle().FindOrAddText(font(L"Arial"), 0, 0);
        l.AddShape(box, false);
        l.InheritStyle(parent);
        const auto* t = dynamic_cast<const ksText*>(box->GetStyle().FindText());
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->Font.FaceName(), *own ? own : L"Liberation Mono") << own;
    }
}

// The SVG group of a layer: named and marked by the layer's name, hidden for the
// measurements and for the symbol layer of a drawing with a thumbnail.
TEST(Layer, SvgGroupNamedAndHiddenByTheLayerName)
{
    kDrawing d(L"Scene", DgmScale(2, 2, 20.0, 100));
    kLayer* thumbnail = d.AddLayer(L"Thumbnail");
    // Writes one layer into an empty svg document and returns the whole text. The layer is deleted
    // again before returning, so a later call with another name sees the drawing without it; the
    // thumbnail layer stays.
    auto group = [&](const std::wstring& name) {
        kLayer* layer = d.AddLayer(name);
        XmlCursor markup;
        markup.SetDoc(L"<svg/>");
        markup.FindElem();
        // Steps inside the svg element so that the writer adds the group as its child and not
        // beside it.
        markup.IntoElem();
        SvgOptionMap options;
        SvgWriter writer(markup, options);
        ShapePathContext state;
        state.drawing = &d;
        state.layer = layer;
        state.layerName = name;
        WorldRect extent{0, 100, 100, 0};
        layer->Dgm_WriteSvg(writer, state, extent);
        d.DeleteLayer(name);
        return markup.GetDoc();
    };
    struct Case {
        const wchar_t* name;
        const wchar_t* agent;  // null: nothing written
        const wchar_t* meta;
        bool hidden;
    } cases[] = {
        {L"streets", L"layer", L"base", false},
        {L"Field Measurements", L"measurementLayer", L"measurement", true},
        {L"MAP", L"mapLayer", L"map", false},
        {L"Form Entry", L"layer", L"formentry", false},
        {L"2nd [old] Layer", L"layer", L"_2ndlayer", false},
        {L"Symbol", L"layer", L"symbol", false},  // the thumbnail is empty
        {L"dRAG iMAGE", nullptr, nullptr, false},
    };
    // The agent depends on the layer name without regard to case, and the slayer value is made
    // from the name: "2nd [old] Layer" loses the bracketed part and the blanks, becomes lower case
    // and gets a leading underscore because it starts with a digit, giving "_2ndlayer". The
    // streets layer has the fixed value "base".
    for (const Case& c : cases) {
        SCOPED_TRACE(Unicode::ToUtf8(c.name));
        const std::wstring doc = group(c.name);
        if (!c.agent) {
            EXPECT_EQ(doc.find(L"<g"), std::wstring::npos) << Unicode::ToUtf8(doc);
            continue;
        }
        EXPECT_NE(doc.find(L"jqv-agent=\"" + std::wstring(c.agent) + L"\""), std::wstring::npos) << Unicode::ToUtf8(doc);
        EXPECT_NE(doc.find(L"slayer=\"" + std::wstring(c.meta) + L"\""), std::wstring::npos) << Unicode::ToUtf8(doc);
        EXPECT_EQ(doc.find(L"display=\"none\"") != std::wstring::npos, c.hidden) << Unicode::ToUtf8(doc);
    }
    // The same name, Symbol, was visible in the table above while the thumbnail layer was empty.
    // One shape in the thumbnail is enough to hide the symbol group.
    thumbnail->AddShape(new tBox(0, 10, 10, 0), false);
    EXPECT_NE(group(L"SYMBOL").find(L"display=\"none\""), std::wstring::npos);
}

TEST(Layer, ScaleRoundsTheOwnLineWeightHalfAwayFromZero)
{
    struct Case {
        uint16_t weight;
        double factor;
        uint16_t scaled;
    } cases[] = {{3, 1.5, 5}, {7, 1.5, 11}, {7, 1.52, 11}, {5, 0.5, 3}, {0, 2.0, 0}};
    for (const Case& c : cases) {
        kLayer l(L"Streets");
        l.GetStyle().SetLineWeight(c.weight);
        l.Scale(c.factor);
        EXPECT_EQ(l.GetStyle().LineWeightLu, c.scaled) << c.weight << " x " << c.factor;
    }
}

namespace {
// Records the broadcasts it receives and the layer member of the record at the time.
struct tHeard : tBox {
    using tBox::tBox;
    // One "code=argument" text for each broadcast received, in order of arrival.
    std::vector<std::wstring> heard;
    // Layer found in the record during the call. It has to be noted then, because the sending
    // layer clears the member afterwards.
    kShape* layerSeen = nullptr;
    void Ntfy_Broadcast(const std::wstring& code, const std::wstring& argument, kBroadcastResources& record) override
    {
        heard.push_back(code + L"=" + argument);
        layerSeen = record.layer;
    }
};
}  // namespace

TEST(Layer, BroadcastsThatDependOnTheLayerNameAndTheDrawing)
{
    // Colour inheritance: only a layer named Symbol in any case, with a fill colour set.
    struct ColourCase {
        const wchar_t* name;
        int32_t fill;  // kNotSet: none
        const wchar_t* heard;
    } colours[] = {
        {L"SYMBOL", 0x0000FF, L"SYMB_COLOR_INHERIT=#FF0000"},
        {L"symbol", 0x336699, L"SYMB_COLOR_INHERIT=#996633"},
        {L"Symbols", 0x0000FF, L""},
        {L"Symbol", viColor::kNone, L""},
        {L"Symbol", viColor::kNotSet, L""},
    };
    // A COLORREF holds blue in its high byte and red in its low byte, while the argument is
    // written red first: 0x336699 goes out as #996633. The incoming argument "ignored" must not
    // reach the shape, since the layer puts its own fill colour in its place.
    for (const ColourCase& c : colours) {
        SCOPED_TRACE(Unicode::ToUtf8(c.name));
        kLayer l(c.name);
        // kNotSet leaves the style untouched. kNone does go through the setter, so the two rows
        // test different states: no fill ever set, and a fill set to no colour. Neither may be
        // sent on.
        if (c.fill != viColor::kNotSet)
            l.GetStyle().SetFillColorRGB(COLORREF(c.fill), 1, 0);
        auto* shape = new tHeard(0, 10, 10, 0);
        l.AddShape(shape, false);
        kBroadcastResources record;
        l.Ntfy_Broadcast(std::wstring(BroadcastCode::SymbColorInherit), L"ignored", record);
        EXPECT_EQ(shape->heard.empty() ? L"" : shape->heard[0], std::wstring(c.heard));
        EXPECT_EQ(shape->layerSeen, *c.heard ? &l : nullptr);
        EXPECT_EQ(record.layer, nullptr);
    }
    // The layer member is cleared after the loop, whatever it held before; a layer that
    // does not act leaves it alone.
    struct MemberCase {
        const wchar_t* name;
        std::wstring_view code;
        bool cleared;
    } members[] = {{L"Symbol", BroadcastCode::SymbColorInherit, true},
                   {L"Notes", BroadcastCode::SymbColorInherit, false},
                   {L"Notes", BroadcastCode::FormsetPreSav, true}};
    for (const MemberCase& c : members) {
        kLayer l(c.name);
        l.GetStyle().SetFillColorRGB(COLORREF(0x0000FF), 1, 0);
        auto* shape = new tHeard(0, 10, 10, 0);
        l.AddShape(shape, false);
        kLayer outer(L"Outer");
        kBroadcastResources record;
        // Presets the member with another layer. Afterwards a null tells that the layer ran its
        // loop and cleared it, and the old pointer tells that the layer did nothing.
        record.layer = &outer;
        l.Ntfy_Broadcast(std::wstring(c.code), L"", record);
        EXPECT_EQ(shape->layerSeen, c.cleared ? &l : nullptr) << Unicode::ToUtf8(std::wstring(c.code));
        EXPECT_EQ(record.layer, c.cleared ? nullptr : &outer) << Unicode::ToUtf8(std::wstring(c.code));
    }
    // Before a formset save an empty layer of a diagram loses its text element; a form's
    // layer and a layer with shapes keep theirs.
    struct SaveCase {
        const wchar_t* sceneType;
        bool withShape;
        bool keepsText;
    } saves[] = {{L"3", false, false}, {L"1", false, true}, {L"3", true, true}};
    LOGFONTW font{};
    font.lfHeight = -240;
    for (const SaveCase& c : saves) {
        kDrawing d(L"Scene", DgmScale(2, 2, 20.0, 100));
        d.SetProperty(82, c.sceneType);
        kLayer* l = d.AddLayer(L"Notes");
        l->GetStyle().FindOrAddText(font, 0, 0);
        if (c.withShape)
            l->AddShape(new tBox(0, 10, 10, 0), false);
        kBroadcastResources record;
        // The layer learns the kind of scene from the drawing in the record, so the member has to
        // be filled in before the call; the drawing's property 82 then decides whether the text
        // element may go.
        record.drawing = &d;
        l->Ntfy_Broadcast(std::wstring(BroadcastCode::FormsetPreSav), L"", record);
        EXPECT_EQ(l->GetStyle().FindText() != nullptr, c.keepsText) << c.sceneType << " " << c.withShape;
    }
}

// Through one save and load the line colour value 0xFF0000 becomes 0, while 0x0000FF passes
// unchanged. The layer name is in lower case here, so the match ignores case.
TEST(Layer, FieldMeasurementsLineColourRedComesBackBlack)
{
    for (const auto& [colour, after] : {std::pair{0xFF0000, 0x000000}, std::pair{0x0000FF, 0x0000FF}}) {
        kLayer l(L"field measurements");
        l.GetStyle().SetLineColorRGB(COLORREF(colour), 0);
        auto back = Load<kLayer>(Save(l));
        viColor c;
        ASSERT_TRUE(back->GetStyle().GetLineColor(c));
        EXPECT_EQ(c.GetColor(), after) << std::hex << colour;
    }
}

TEST(Drawing, UntouchedSaveIsByteIdenticalAndStaysPacked)
{
    auto d = MakeScene();
    std::vector<uint8_t> first = Save(*d);
    auto loaded = Load<kDrawing>(first);
    // Loading leaves the block as it was read. The save that follows writes that block out again
    // without unpacking it, which the second IsPacked check shows.
    EXPECT_TRUE(loaded->IsPacked());
    EXPECT_EQ(Save(*loaded), first);
    EXPECT_TRUE(loaded->IsPacked());
    // A copy of a packed drawing stays packed, byte for byte.
    std::unique_ptr<kShape> copy(loaded->Clone());
    EXPECT_EQ(static_cast<kDrawing*>(copy.get())->PackedBlock(), loaded->PackedBlock());

    // First use inflates.
    ASSERT_NE(loaded->FindLayer(L"Symbols"), nullptr);
    EXPECT_FALSE(loaded->IsPacked());
    EXPECT_EQ(loaded->FindLayer(L"Symbols")->GetShapes().GetCount(), 25u);
    EXPECT_EQ(loaded->GetScale(), DgmScale(2, 2, 20.0, 100));
    loaded->UnpackLayers();  // twice is harmless
    // The list is live by now, so this save deflates it afresh. Equal bytes mean that both the
    // layers and the compression come out the same.
    EXPECT_EQ(Save(*loaded), first);
}

TEST(Drawing, PythonZlibReadsOurBlocksAndWeReadItsBlocks)
{
    auto d = MakeScene();
    // The one letter outside ASCII takes two bytes in UTF-16 as well as in UTF-8, with different
    // values, so a mix-up of the two encodings would show in the comparison at the end.
    std::wstring svg = L"<svg>" + std::wstring(300, L'x') + L"\u00e9</svg>";
    d->SetDiagramSvg(svg);
    std::vector<uint8_t> bytes = Save(*d);
    Block b = FindLayerBlock(bytes, *d);
    ASSERT_GT(b.stored, 0u);
    ASSERT_LT(b.stored, b.raw);

    // The in-place form, as we write it, for Python to compare against.
    CArchive plain;
    // Layers() unpacks a second copy of the drawing, and the in-place form of its list is what the
    // block must hold once inflated. Python gets both as hex text.
    auto live = Load<kDrawing>(bytes);
    live->Layers().SerializeInPlace(plain);
    std::vector<uint8_t> raw = plain.TakeStoredBytes();
    // The script prints three words: the inflated length, True or False for the comparison, and
    // the same data deflated again at level 9. They are read back in that order.
    std::string script = "import zlib,binascii\n"
                         "blk=binascii.unhexlify('" + Hex(&bytes[b.at + 9], b.stored) + "')\n"
                         "raw=zlib.decompress(blk)\n"
                         "print(len(raw), raw.hex()=='" + Hex(raw.data(), raw.size()) + "')\n"
                         "print(zlib.compress(raw, 9).hex())\n";
    std::istringstream out(Python(script));
    size_t len = 0;
    std::string same, repacked;
    out >> len >> same >> repacked;
    EXPECT_EQ(len, b.raw);
    EXPECT_EQ(same, "True");

    // A block deflated by Python (level 9, other bytes) loads the same layers.
    std::vector<uint8_t> theirs = Unhex(repacked);
    // Keeps everything up to the stored size: at plus 5 covers the marker and the raw size, which
    // stays right because the inflated data is the same. Then come the new stored size, the new
    // stream and what followed the old block.
    std::vector<uint8_t> mixed(bytes.begin(), bytes.begin() + long(b.at) + 5);
    uint32_t n = uint32_t(theirs.size());
    mixed.insert(mixed.end(), reinterpret_cast<uint8_t*>(&n), reinterpret_cast<uint8_t*>(&n) + 4);
    mixed.insert(mixed.end(), theirs.begin(), theirs.end());
    mixed.insert(mixed.end(), bytes.begin() + long(b.at + 9 + b.stored), bytes.end());
    auto fromPython = Load<kDrawing>(mixed);
    ASSERT_NE(fromPython->FindLayer(L"Field Measurements"), nullptr);
    EXPECT_EQ(fromPython->FindLayer(L"Field Measurements")->GetShapes().GetCount(), 25u);

    // The SVG text: u32 packed, u32 raw, then zlib over UTF-16LE.
    std::string text = Unicode::ToUtf16LEBytes(svg);
    // Looks for the raw size followed by the first byte of a zlib stream, as four size bytes alone
    // could turn up by chance. The text has 5 + 300 + 1 + 6 = 312 characters, so 624 bytes, and
    // the key is 70 02 00 00 78.
    uint8_t key[5];
    uint32_t n16 = uint32_t(text.size());
    std::memcpy(key, &n16, 4);
    key[4] = 0x78;  // zlib header
    auto at = std::search(bytes.begin(), bytes.end(), key, key + 5);
    ASSERT_NE(at, bytes.end());
    // The hit is the raw size, so the stream starts 4 bytes after it. Seen from there the raw size
    // lies 4 bytes back and the packed size 8 bytes back.
    size_t pos = size_t(at - bytes.begin()) + 4;
    uint32_t packed, rawSize;
    std::memcpy(&packed, &bytes[pos - 8], 4);
    std::memcpy(&rawSize, &bytes[pos - 4], 4);
    EXPECT_EQ(rawSize, text.size());
    // The decoded text is printed as the hex form of its UTF-8 bytes, so the result does not
    // depend on the locale Python uses for its output. Everything before the first line end is
    // then compared.
    std::string svgOut = Python("import zlib,binascii\nprint(zlib.decompress(binascii.unhexlify('" +
                                Hex(&bytes[pos], packed) + "')).decode('utf-16-le').encode('utf-8').hex())\n");
    std::string utf8 = Unicode::ToUtf8(svg);
    EXPECT_EQ(Unhex(svgOut.substr(0, svgOut.find('\n'))), std::vector<uint8_t>(utf8.begin(), utf8.end()));
}

TEST(Drawing, DamagedBlockIsReportedOnceAndWrittenBackUnchanged)
{
    auto d = MakeScene();
    const std::vector<uint8_t> good = Save(*d);
    const Block b = FindLayerBlock(good, *d);
    ASSERT_LT(b.stored, b.raw);
    struct Case {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> damage;
    } cases[] = {
        {"flipped bytes",
         [&](std::vector<uint8_t>& v) {
             // Starts two bytes into the stream so that the zlib header stays whole and the damage
             // is met while inflating. Every third byte after that is changed.
             for (size_t i = b.at + 9 + 2; i < b.at + 9 + b.stored; i += 3)
                 v[i] ^= 0x5A;
         }},
        {"raw size beyond any inflation", [&](std::vector<uint8_t>& v) { std::memset(&v[b.at + 1], 0xFF, 4); }},
        {"raw size too small", [&](std::vector<uint8_t>& v) { v[b.at + 1] = 1, v[b.at + 2] = 0, v[b.at + 3] = 0; }},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = good;
        c.damage(bytes);
        int reports = 0;
        // The reporter is static and the lambda holds a reference to this pass's counter, so it
        // has to be removed before the pass ends; a later report would otherwise write to a
        // variable that is gone.
        kDrawing::SetDamageReporter([&](const kDrawing&) { ++reports; });
        auto loaded = Load<kDrawing>(bytes);
        // The first lookup tries to unpack and reports; the second finds the damage already known.
        // Two lookups with one report is what the count below checks.
        EXPECT_EQ(loaded->FindLayer(L"Symbols"), nullptr) << c.what;
        EXPECT_EQ(loaded->FindLayer(L"Symbols"), nullptr);
        EXPECT_EQ(reports, 1) << c.what;
        EXPECT_TRUE(loaded->HasDamagedBlock());
        // The damaged block is written as it was read, sizes included, so saving a drawing that
        // could not be shown does not lose its data.
        EXPECT_EQ(Save(*loaded), bytes) << c.what;
        // A copy keeps the block too; once the user built layers over it, a copy takes
        // those layers, as a save does.
        std::unique_ptr<kShape> copy(loaded->Clone());
        EXPECT_EQ(static_cast<kDrawing*>(copy.get())->PackedBlock(), loaded->PackedBlock()) << c.what;
        // Adding a layer ends the protection of the old block: from here on the live layers are
        // what a copy or a save takes, and the copy no longer counts as damaged.
        loaded->AddLayer(L"Rebuilt");
        copy.reset(loaded->Clone());
        auto* rebuilt = static_cast<kDrawing*>(copy.get());
        EXPECT_NE(rebuilt->FindLayer(L"Rebuilt"), nullptr) << c.what;
        EXPECT_FALSE(rebuilt->HasDamagedBlock()) << c.what;
        EXPECT_NE(Load<kDrawing>(Save(*rebuilt))->FindLayer(L"Rebuilt"), nullptr) << c.what;
        kDrawing::SetDamageReporter(nullptr);
    }
}

// The probe at open answers as an unpack would, for every way a block can break,
// without building layers; what it finds is reported once, not again on first use.
TEST(Drawing, ProbeFindsBlocksThatDoNotInflateWithoutBuildingThem)
{
    auto d = MakeScene();
    const std::vector<uint8_t> good = Save(*d);
    const Block b = FindLayerBlock(good, *d);
    ASSERT_LT(b.stored, b.raw);
    // The drawing with another block (and raw size) in place of the stored one.
    auto withBlock = [&](uint32_t raw, const std::vector<uint8_t>& block) {
        std::vector<uint8_t> v(good.begin(), good.begin() + long(b.at) + 1);
        const uint32_t stored = uint32_t(block.size());
        v.insert(v.end(), reinterpret_cast<const uint8_t*>(&raw), reinterpret_cast<const uint8_t*>(&raw) + 4);
        v.insert(v.end(), reinterpret_cast<const uint8_t*>(&stored), reinterpret_cast<const uint8_t*>(&stored) + 4);
        v.insert(v.end(), block.begin(), block.end());
        v.insert(v.end(), good.begin() + long(b.at + 9 + b.stored), good.end());
        return v;
    };
    const std::vector<uint8_t> stream(good.begin() + long(b.at) + 9, good.begin() + long(b.at + 9 + b.stored));
    // A sound zlib stream of the right length whose content is no layer list. It separates the two
    // kinds of damage: inflating succeeds, and the failure comes when the layers are read.
    std::vector<uint8_t> garbage(b.raw, 0xEE), notLayers;
    ASSERT_TRUE(DeflateBytes(garbage.data(), garbage.size(), notLayers));
    std::vector<uint8_t> flipped = stream;
    for (size_t i = 2; i < flipped.size(); i += 3)
        flipped[i] ^= 0x5A;

    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        bool probeFinds;  // the stream does not inflate to at most its raw size
        bool damaged;     // no layers on first use
    } cases[] = {
        {"whole stream", good, false, false},
        {"flipped bytes", withBlock(b.raw, flipped), true, true},
        {"raw size too small", withBlock(b.raw / 2, stream), true, true},
        {"raw size above what the stream holds", withBlock(b.raw + 16, stream), false, false},
        {"stream cut short", withBlock(b.raw, std::vector<uint8_t>(stream.begin(), stream.end() - 6)), true, true},
        {"inflates to no layer list", withBlock(b.raw, notLayers), false, true},
    };
    // The interesting row is the stream that inflates to no layer list: the probe finds nothing
    // and the drawing stays packed, then the first lookup fails and reports. For the streams that
    // do not inflate, the probe reports and the lookup must not do so again.
    for (const Case& c : cases) {
        int reports = 0;
        kDrawing::SetDamageReporter([&](const kDrawing&) { ++reports; });
        auto loaded = Load<kDrawing>(c.bytes);
        ASSERT_TRUE(loaded->IsPacked()) << c.what;
        uint32_t raw;
        // Read from the row's own bytes and not from b.raw, as two rows put another raw size in
        // the header.
        std::memcpy(&raw, &c.bytes[b.at + 1], 4);
        const std::vector<uint8_t>& block = loaded->PackedBlock();
        std::vector<uint8_t> inflated;
        // InflatesWithin answers without producing output, InflateBytes with it. They have to
        // agree on each row, or the probe would judge a block differently from the real unpacking.
        EXPECT_EQ(InflatesWithin(block.data(), block.size(), raw), !c.probeFinds) << c.what;
        EXPECT_EQ(InflateBytes(block.data(), block.size(), raw, inflated), !c.probeFinds) << c.what;
        loaded->ProbePackedLayers();
        EXPECT_EQ(reports, c.probeFinds ? 1 : 0) << c.what;
        EXPECT_EQ(loaded->HasDamagedBlock(), c.probeFinds) << c.what;
        EXPECT_EQ(loaded->IsPacked(), !c.probeFinds) << c.what;  // nothing was built
        loaded->ProbePackedLayers();
        EXPECT_EQ(loaded->FindLayer(L"Symbols") == nullptr, c.damaged) << c.what;
        EXPECT_EQ(reports, c.damaged ? 1 : 0) << c.what;
        // Byte equality is asked for where the block is kept. In the other rows the layers are
        // live after the lookup, and a save is made from them.
        if (c.damaged) {
            EXPECT_EQ(Save(*loaded), c.bytes) << c.what;
        }
        kDrawing::SetDamageReporter(nullptr);
    }
}

// A schema-5 drawing keeps its whole body packed; one that does not inflate is kept and
// written back in that schema, until the user builds layers over it.
TEST(Drawing, Schema5BodyThatDoesNotInflateIsWrittenBackAsRead)
{
    kDrawing old(L"Old", DgmScale());
    old.SetProperty(82, L"3");
    CArchive ar;
    ar << uint8_t(5);
    // The qualified call writes just the base shape part. A plain Serialize would run the
    // drawing's own version and store the current schema.
    old.kShape::Serialize(ar);
    ar.WriteString(L"Old");
    ar.WriteObject(nullptr);
    // Starts like a zlib stream, but what follows does not inflate. The sizes written below
    // differ, 400 against 8, and that difference is what marks a schema 5 body as packed.
    const uint8_t body[] = {0x78, 0x9C, 0x55, 0xAA, 0x55, 0xAA, 0x01, 0x02};
    ar << uint32_t(400) << uint32_t(sizeof body);
    ar.Write(body, sizeof body);
    const std::vector<uint8_t> bytes = ar.TakeStoredBytes();

    int reports = 0;
    kDrawing::SetDamageReporter([&](const kDrawing&) { ++reports; });
    std::string log;
    Log::GetLogger().SetLineObserver([&](std::string_view line) { log += std::string(line) + "\n"; });
    auto loaded = Load<kDrawing>(bytes);
    // The observer appends to a local string, so it is taken off as soon as the load is done and
    // before the log is searched.
    Log::GetLogger().SetLineObserver({});
    // The line names the step that found the damage: here the body's read, not the layers'.
    EXPECT_NE(log.find("kDrawing::Serialize"), std::string::npos) << log;
    EXPECT_EQ(log.find("kDrawing::UnpackLayers"), std::string::npos) << log;
    EXPECT_EQ(loaded->GetName(), L"Old");
    EXPECT_TRUE(loaded->HasDamagedBlock());
    EXPECT_TRUE(loaded->GetLayers().empty());
    // The report comes during the load itself: a schema 5 body also holds the print settings, so
    // it is inflated while reading and not at the first use of a layer.
    EXPECT_EQ(reports, 1);
    EXPECT_EQ(Save(*loaded), bytes);
    std::unique_ptr<kShape> copy(loaded->Clone());
    EXPECT_EQ(Save(*copy), bytes);
    // With a layer added the save takes the live list, and the result loads as an ordinary
    // drawing. The report count stays at 1, so neither this save nor that load met the old body.
    loaded->AddLayer(L"Rebuilt");
    auto rebuilt = Load<kDrawing>(Save(*loaded));
    EXPECT_NE(rebuilt->FindLayer(L"Rebuilt"), nullptr);
    EXPECT_FALSE(rebuilt->HasDamagedBlock());
    EXPECT_EQ(reports, 1);
    kDrawing::SetDamageReporter(nullptr);
}

namespace {
// The inflated body of a schema-5 drawing: print settings object, layer list in place,
// active layer and scale.
std::vector<uint8_t> Schema5Body()
{
    kPrtSettingsDrawing settings;
    settings.settings.printerName = L"Plotter";
    CArchive ar;
    ar.WriteObject(&settings);
    // Version 1 of the layer list has no sizes in front; the list follows directly.
    ar << uint8_t(1);
    kLayerList list;
    list.AddTail(new kLayer(L"Person"));
    list.SerializeInPlace(ar);
    // Active layer id, one byte, and the scale: 4 + 1 + 2 + 2 + 8 + 2 = 19 bytes. The cuts in the
    // damage table count back from the end of these.
    ar << uint32_t(1) << uint8_t(1) << int16_t(2) << int16_t(2) << 20.0 << int16_t(100);
    return ar.TakeStoredBytes();
}

// Wraps a body in a schema 5 record: schema byte, shape part, name, an empty icon object, the two
// sizes and the deflated body. The body is deflated as given, so one that was cut short still
// inflates without error and fails later, when its fields are read.
std::vector<uint8_t> Schema5Drawing(const std::vector<uint8_t>& body, const wchar_t* sceneType = L"3")
{
    std::vector<uint8_t> packed;
    EXPECT_TRUE(DeflateBytes(body.data(), body.size(), packed));
    kDrawing old(L"Old", DgmScale());
    old.SetProperty(82, sceneType);
    CArchive ar;
    ar << uint8_t(5);
    old.kShape::Serialize(ar);
    ar.WriteString(L"Old");
    ar.WriteObject(nullptr);
    ar << uint32_t(body.size()) << uint32_t(packed.size());
    ar.Write(packed.data(), packed.size());
    return ar.TakeStoredBytes();
}
}  // namespace

// A packed schema-5 body that inflates but does not read (print settings of another
// schema or cut short, layers cut short) costs that drawing only: kept, reported once,
// written back as read.
TEST(Drawing, Schema5BodyThatDoesNotReadIsKeptAndWrittenBackAsRead)
{
    const std::vector<uint8_t> good = Schema5Body();
    const std::string name = "kPrtSettingsDrawing";
    // The class record holds the class name as plain bytes with the schema byte right behind it.
    // Searching for the name finds that byte without knowing the layout in front of it.
    const auto at = std::search(good.begin(), good.end(), name.begin(), name.end());
    ASSERT_NE(at, good.end());
    const size_t schemaAt = size_t(at - good.begin()) + name.size();
    struct Case {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> damage;
        bool damaged;
        const wchar_t* sceneType = L"3";
    } cases[] = {
        {"whole", [](std::vector<uint8_t>&) {}, false},
        {"form whose print settings are of schema 2", [&](std::vector<uint8_t>& b) { b[schemaAt] = 2; }, true, L"1"},
        {"print settings of schema 2", [&](std::vector<uint8_t>& b) { b[schemaAt] = 2; }, true},
        {"print settings of schema 0", [&](std::vector<uint8_t>& b) { b[schemaAt] = 0; }, true},
        {"print settings cut short", [&](std::vector<uint8_t>& b) { b.resize(schemaAt + 4); }, true},
        {"layers cut short", [](std::vector<uint8_t>& b) { b.resize(b.size() - 30); }, true},
        {"scale cut short", [](std::vector<uint8_t>& b) { b.resize(b.size() - 3); }, true},
    };
    // The cuts fall in different parts. Taking 30 bytes off removes the 19 of active layer and
    // scale and the last 11 of the layer list; taking 3 off leaves the list whole and ends inside
    // the scale, in the last byte of its 8-byte number.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> body = good;
        c.damage(body);
        const std::vector<uint8_t> bytes = Schema5Drawing(body, c.sceneType);
        int reports = 0;
        kDrawing::SetDamageReporter([&](const kDrawing&) { ++reports; });
        auto loaded = Load<kDrawing>(bytes);
        EXPECT_EQ(loaded->GetName(), L"Old");
        EXPECT_EQ(loaded->HasDamagedBlock(), c.damaged);
        EXPECT_EQ(reports, c.damaged ? 1 : 0);
        if (!c.damaged) {
            EXPECT_NE(loaded->FindLayer(L"Person"), nullptr);
            kDrawing::SetDamageReporter(nullptr);
            continue;
        }
        EXPECT_TRUE(loaded->GetLayers().empty());
        EXPECT_FALSE(loaded->IsPacked());
        EXPECT_TRUE(loaded->GetScale() == DgmScale());  // nothing half read is kept
        EXPECT_EQ(Save(*loaded), bytes);
        std::unique_ptr<kShape> copy(loaded->Clone());
        EXPECT_EQ(Save(*copy), bytes);
        // The damage was reported during the load and nothing is packed any more, so a probe
        // afterwards has nothing to add to the count.
        loaded->ProbePackedLayers();
        EXPECT_EQ(reports, 1);
        loaded->AddLayer(L"Rebuilt");
        auto rebuilt = Load<kDrawing>(Save(*loaded));
        EXPECT_NE(rebuilt->FindLayer(L"Rebuilt"), nullptr);
        EXPECT_FALSE(rebuilt->HasDamagedBlock());
        EXPECT_EQ(reports, 1);
        kDrawing::SetDamageReporter(nullptr);
    }
}

// A form gets a "Form Lines" layer on load; one whose layer block does not inflate gets
// none, so that the save writes the kept block.
TEST(Drawing, FormWhoseLayerBlockDoesNotInflateIsWrittenBackAsRead)
{
    auto d = MakeScene();
    // Makes the scene a form before it is saved, so that the load would want to add a Form Lines
    // layer. To look for an existing one it has to unpack the list, which is why the report
    // already comes during the load.
    d->SetProperty(82, L"1");
    std::vector<uint8_t> bytes = Save(*d);
    const Block b = FindLayerBlock(bytes, *d);
    ASSERT_LT(b.stored, b.raw);
    for (size_t i = b.at + 9 + 2; i < b.at + 9 + b.stored; i += 3)
        bytes[i] ^= 0x5A;
    int reports = 0;
    kDrawing::SetDamageReporter([&](const kDrawing&) { ++reports; });
    auto back = Load<kDrawing>(bytes);
    EXPECT_TRUE(back->HasDamagedBlock());
    EXPECT_EQ(back->FindLayer(L"Form Lines"), nullptr);
    EXPECT_EQ(reports, 1);
    EXPECT_EQ(Save(*back), bytes);
    kDrawing::SetDamageReporter(nullptr);
}

TEST(Drawing, DamagedSvgTextLogsTheZlibCodeAndIsWrittenBackUnchanged)
{
    kDrawing d(L"Svg", DgmScale());
    d.SetProperty(82, L"3");
    d.SetDiagramSvg(L"<svg>" + std::wstring(200, L'y') + L"</svg>");
    std::vector<uint8_t> bytes = Save(d);
    const uint8_t header[2] = {0x78, 0x9C};
    auto at = std::search(bytes.begin(), bytes.end(), header, header + 2);
    ASSERT_NE(at, bytes.end());
    // Changes ten bytes right after the two header bytes, so zlib accepts the header and stops in
    // the data.
    for (size_t i = size_t(at - bytes.begin()) + 2; i < size_t(at - bytes.begin()) + 12; ++i)
        bytes[i] ^= 0xA5;
    std::string log;
    Log::GetLogger().SetLineObserver([&](std::string_view line) { log += std::string(line) + "\n"; });
    auto back = Load<kDrawing>(bytes);
    Log::GetLogger().SetLineObserver({});
    EXPECT_TRUE(back->GetDiagramSvg().empty());
    // -3 is zlib's Z_DATA_ERROR. The text reads as empty, yet the save below still gives the same
    // bytes, so the stored form is kept beside the empty text.
    EXPECT_NE(log.find("Error during zlib uncompress of drawing: -3"), std::string::npos) << log;
    EXPECT_EQ(Save(*back), bytes);
}

// A raw size above what a whole stream inflates to is no damage: the SVG text and the
// layers are what the stream holds.
TEST(Drawing, StreamsShorterThanTheirRawSizeLoad)
{
    auto d = MakeScene();
    const std::wstring svg = L"<svg>" + std::wstring(200, L'z') + L"</svg>";
    d->SetDiagramSvg(svg);
    std::vector<uint8_t> bytes = Save(*d);
    const Block b = FindLayerBlock(bytes, *d);
    ASSERT_LT(b.stored, b.raw);
    // Overwrites sizes in place, so no offset moves and the SVG text can be searched for
    // afterwards. The SVG size grows from 211 x 2 = 422 to 432 bytes while its stream still ends
    // at 422.
    const uint32_t layerRaw = b.raw + 16;
    std::memcpy(&bytes[b.at + 1], &layerRaw, 4);
    const uint32_t n16 = uint32_t(svg.size() * 2);
    uint8_t key[5];
    std::memcpy(key, &n16, 4);
    key[4] = 0x78;
    auto at = std::search(bytes.begin(), bytes.end(), key, key + 5);
    ASSERT_NE(at, bytes.end());
    const uint32_t svgRaw = n16 + 10;
    std::memcpy(&*at, &svgRaw, 4);

    int reports = 0;
    kDrawing::SetDamageReporter([&](const kDrawing&) { ++reports; });
    auto back = Load<kDrawing>(bytes);
    EXPECT_EQ(back->GetDiagramSvg(), svg);
    ASSERT_NE(back->FindLayer(L"Symbols"), nullptr);
    EXPECT_EQ(back->FindLayer(L"Symbols")->GetShapes().GetCount(), 25u);
    EXPECT_EQ(reports, 0);
    EXPECT_FALSE(back->HasDamagedBlock());
    kDrawing::SetDamageReporter(nullptr);
}

TEST(Drawing, IncompressibleListIsStoredInPlaceAndReadLive)
{
    kDrawing d(L"Empty", DgmScale());
    d.SetProperty(82, L"3");
    std::wstring noise;
    // A fixed start value gives the same sequence on each run. The characters are 0x4E00 plus 0 to
    // 19999, spread widely enough that deflating the 300-character name saves nothing.
    uint32_t x = 12345;
    for (int i = 0; i < 300; ++i)
        noise += wchar_t(0x4E00 + ((x = x * 1103515245u + 12345u) >> 16) % 20000);
    d.AddLayer(noise);
    std::vector<uint8_t> bytes = Save(d);
    Block b = FindLayerBlock(bytes, d);
    // Equal sizes are the mark for a list stored in place, so the reader makes it live at once,
    // and the drawing is not packed right after loading.
    EXPECT_EQ(b.raw, b.stored);
    auto back = Load<kDrawing>(bytes);
    EXPECT_FALSE(back->IsPacked());
    EXPECT_NE(back->FindLayer(noise), nullptr);
    EXPECT_EQ(Save(*back), bytes);
}

// A stored scale is kept as it is, except a negative one, which the load refuses
// (rescaling would turn every shape inside out).
TEST(Drawing, NegativeStoredScaleIsRefused)
{
    for (int16_t units : {int16_t(100), int16_t(0), int16_t(-1), int16_t(-32768)}) {
        SCOPED_TRACE(units);
        kDrawing d(L"S", DgmScale(2, 2, 20.0, units));
        const std::vector<uint8_t> bytes = Save(d);
        if (units >= 0) {
            EXPECT_EQ(Load<kDrawing>(bytes)->GetScale().unitsPerUnit, units);
            continue;
        }
        // Reads into a named drawing instead of through Load, so the exception asked for is the
        // one thrown by Serialize itself. -1 and the smallest 16-bit value are refused, while 0 is
        // accepted and kept.
        kDrawing back;
        CArchive in{std::span<const uint8_t>(bytes)};
        EXPECT_THROW(back.Serialize(in), ArchiveException);
    }
}

TEST(Drawing, SvgTextRoundTripGivesNewRevisionAndExtent)
{
    kDrawing d(L"S", DgmScale());
    d.SetDiagramSvg(L"<svg viewBox=\"10 -500 300 200\"></svg>");
    auto back = Load<kDrawing>(Save(d));
    EXPECT_EQ(back->GetDiagramSvg(), d.GetDiagramSvg());
    // Property 118 is the revision of the SVG text. Reading a stored text gives it a new one, so
    // the loaded drawing and its source differ in this property although their texts are equal.
    EXPECT_NE(back->GetProperty(118), d.GetProperty(118));
    // The viewBox is x, y, width and height with y growing downwards, and the extent turns y
    // round: top is 500, bottom 500 - 200 = 300, and right 10 + 300 = 310.
    EXPECT_EQ(back->Qry_DiagramExtent(), (WorldRect{10, 500, 310, 300}));
    d.SetDiagramSvg(L"<svg></svg>");
    EXPECT_EQ(d.Qry_DiagramExtent(), WorldRect{});
}

TEST(Drawing, DiagramExtentNeedsAUsableViewBox)
{
    struct Case {
        const wchar_t* svg;
        WorldRect extent;
    };
    const Case cases[] = {
        {L"<svg viewBox='0 0 60 40'/>", {0, 0, 60, -40}},
        {L"<svg data-note=\"viewBox\" viewBox=\"1 2 3 4\"/>", {1, -2, 4, -6}},
        {L"<svg viewBox=\"0 0 -100 50\"/>", {}},
        {L"<svg viewBox=\"5 5 100 0\"/>", {}},
        {L"<svg viewBox=\"5 5 100\"/>", {}},
    };
    // Single quotes work, and the word viewBox inside another attribute's value is passed over: "1
    // 2 3 4" gives left 1, top -2, right 1 + 3 = 4, bottom -2 - 4 = -6. A negative width, a zero
    // height or just three numbers give an empty extent.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::string(c.svg, c.svg + std::wcslen(c.svg)));
        kDrawing d(L"S", DgmScale());
        d.SetDiagramSvg(c.svg);
        EXPECT_EQ(d.Qry_DiagramExtent(), c.extent);
    }
}

// Without an SVG text the load leaves the stored revision alone. Setting a text replaces it with a
// GUID of 36 characters, and setting the same text again keeps that GUID, so the revision changes
// with the content and not with each call.
TEST(Drawing, EmptySvgWritesTwoZeroSizesAndKeepsRevision)
{
    kDrawing d(L"S", DgmScale());
    d.SetProperty(118, L"REV");
    auto back = Load<kDrawing>(Save(d));
    EXPECT_TRUE(back->GetDiagramSvg().empty());
    EXPECT_EQ(back->GetProperty(118), L"REV");
    d.SetDiagramSvg(L"<svg/>");
    std::wstring rev = d.GetProperty(118);
    EXPECT_EQ(rev.size(), 36u);
    d.SetDiagramSvg(L"<svg/>");
    EXPECT_EQ(d.GetProperty(118), rev);
}

namespace {
// Writes the drawing fields of an older schema by hand.
// The print settings of schemas 2 and 3, written field by field (no class record).
void RawPrintSettings(CArchive& ar)
{
    ar << uint8_t(1);
    ar.WriteString(L"Plotter");
    ar << int16_t(2) << int16_t(1) << int16_t(7);
    for (const wchar_t* t : {L"a", L"", L"", L"d"})
        ar.WriteString(t);
    ar << int16_t(1) << int16_t(0);
}

// Writes a whole drawing record in an old layout. Schemas 7 and up have an extra byte before the
// shape part, and 8 and up a change counter after it, here 7, which the load test expects back.
// Callers pass 1 to 6 and 8 to 10.
std::vector<uint8_t> OldSchema(uint8_t schema, bool withLayers)
{
    kPrtSettingsDrawing settings;
    settings.settings.printerName = L"Plotter";
    CArchive ar;
    ar << schema;
    kShape shapePart;
    if (schema >= 7)
        ar << uint8_t(0);
    shapePart.Serialize(ar);
    if (schema >= 8)
        ar << int32_t(7);
    auto body = [&] {
        ar << uint8_t(1);  // layer list version 1: in place without sizes
        kLayerList list;
        if (withLayers)
            list.AddTail(new kLayer(L"Person"));
        list.SerializeInPlace(ar);
        ar << uint32_t(1) << uint8_t(1) << int16_t(2) << int16_t(2) << 20.0 << int16_t(100);
    };
    // The layouts differ mainly in order. Up to schema 4 the body comes before the name, from 5 on
    // after it. Print settings are raw fields at the end in 2 and 3 and an object before the body
    // in 5, 6 and 8. Schema 10 starts with the SVG as a plain string.
    switch (schema) {
    case 1:
        body();
        ar.WriteString(L"Old");
        break;
    case 2:
    case 3:
        body();
        ar.WriteString(L"Old");
        RawPrintSettings(ar);
        break;
    case 4:
        body();
        ar.WriteString(L"Old");
        ar.WriteObject(nullptr);
        break;
    case 5:  // print settings and body in place (equal sizes)
        ar.WriteString(L"Old");
        ar.WriteObject(nullptr);
        // Two equal sizes tell the reader that the body is not packed. Their value, 1, is not the
        // length of what follows.
        ar << uint32_t(1) << uint32_t(1);
        ar.WriteObject(&settings);
        body();
        break;
    case 6:
        ar.WriteString(L"Old");
        ar.WriteObject(nullptr);
        ar.WriteObject(&settings);
        body();
        break;
    case 8:
        ar.WriteString(L"Old");
        ar.WriteObject(nullptr);
        ar.WriteObject(&settings);
        body();
        break;
    case 9:
        ar.WriteString(L"Old");
        ar.WriteObject(nullptr);
        body();
        break;
    case 10:
        ar.WriteString(L"<svg/>");
        ar.WriteString(L"Old");
        ar.WriteObject(nullptr);
        body();
        break;
    }
    return ar.TakeStoredBytes();
}
}  // namespace

TEST(Drawing, OlderSchemasLoad)
{
    struct Case {
        uint8_t schema;
        uint32_t activeLayer;
        int32_t counter;
    } cases[] = {{1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}, {5, 1, 0},
                 {6, 1, 0}, {8, 1, 7}, {9, 1, 7}, {10, 1, 7}};
    // The bodies all store active layer 1, but schemas 1 to 4 are expected to load with 0. The
    // counter is 7 from schema 8 on, where it is stored, and 0 before.
    for (const Case& c : cases) {
        auto d = Load<kDrawing>(OldSchema(c.schema, true));
        EXPECT_EQ(d->GetName(), L"Old") << int(c.schema);
        EXPECT_EQ(d->GetActiveLayerId(), c.activeLayer) << int(c.schema);
        EXPECT_EQ(d->GetChangeCounter(), c.counter);
        EXPECT_NE(d->FindLayer(L"Person"), nullptr);
        EXPECT_EQ(d->GetSceneType(), 2) << int(c.schema);  // from the "Person" layer
        EXPECT_EQ(d->GetScale(), DgmScale(2, 2, 20.0, 100));
    }
    // A print-settings record cut short or of an unknown schema fails the load.
    for (uint8_t schema : {2, 6}) {
        std::vector<uint8_t> bytes = OldSchema(schema, false);
        // In schema 2 the last 20 bytes lie within the print settings, which end the record. In
        // schema 6 they are the 19 bytes of active layer and scale and one byte of the list before
        // them.
        bytes.resize(bytes.size() - 20);
        EXPECT_THROW(Load<kDrawing>(bytes), ArchiveException) << int(schema);
    }
    {
        std::vector<uint8_t> bytes = OldSchema(2, false);
        // The record's schema byte sits right after the name.
        CArchive probe;
        probe.WriteString(L"Old");
        const std::vector<uint8_t> name = probe.TakeStoredBytes();
        auto at = std::search(bytes.begin(), bytes.end(), name.begin(), name.end());
        ASSERT_NE(at, bytes.end());
        *(at + std::ptrdiff_t(name.size())) = 9;
        EXPECT_THROW(Load<kDrawing>(bytes), ArchiveException);
    }
    // With no Person layer to go by, the scene type falls to 3. The SVG text of schema 10 is taken
    // over without a revision being made for it, unlike the text of a current drawing.
    auto s10 = Load<kDrawing>(OldSchema(10, false));
    EXPECT_EQ(s10->GetDiagramSvg(), L"<svg/>");
    EXPECT_TRUE(s10->GetProperty(118).empty());
    EXPECT_EQ(s10->GetSceneType(), 3);
}

// Older schemas as drawing objects for the archive fuzzer (selector 1): written when
// VISTREL_WRITE_SEEDS names a folder, else checked to be stored.
TEST(Drawing, OlderSchemaFuzzSeeds)
{
    kDrawing probe(L"P", DgmScale());
    CArchive whole;
    whole.WriteObject(&probe);
    CArchive body;
    probe.Serialize(body);
    std::vector<uint8_t> prefix = whole.TakeStoredBytes();
    // Writing the drawing as an object gives the class record followed by the body. Cutting off as
    // many bytes as a bare Serialize writes leaves the class record, which the old-schema body
    // then follows.
    prefix.resize(prefix.size() - body.TakeStoredBytes().size());
    const std::filesystem::path dir = std::filesystem::path(VISTREL_TEST_DATA_DIR) / "fuzz" / "fuzz_drawing_archive";
    for (uint8_t schema : {2, 5, 8}) {
        // The first byte picks the drawing reader in the fuzzer and is not part of the archive, so
        // the check further down starts reading one byte later.
        std::vector<uint8_t> seed{1};
        seed.insert(seed.end(), prefix.begin(), prefix.end());
        const std::vector<uint8_t> old = OldSchema(schema, true);
        seed.insert(seed.end(), old.begin(), old.end());
        const std::string name = "drawing_schema" + std::to_string(schema);
        if (const char* target = std::getenv("VISTREL_WRITE_SEEDS"))
            std::ofstream(std::filesystem::path(target) / name, std::ios::binary)
                .write(reinterpret_cast<const char*>(seed.data()), std::streamsize(seed.size()));
        CArchive ar{std::span<const uint8_t>(seed).subspan(1)};
        auto d = ar.ReadObject<kDrawing>();
        ASSERT_TRUE(d) << name;
        EXPECT_EQ(d->GetName(), L"Old");
        // Looks for the stored file by name and does not compare its content. The check also runs
        // when seeds are being written to another folder.
        EXPECT_TRUE(std::filesystem::exists(dir / name)) << name;
    }
}

TEST(Drawing, FormWithoutFormLinesGetsOneBehindAllLayers)
{
    kDrawing d(L"Form", DgmScale());
    d.SetProperty(82, L"1");
    d.SetProperty(1023, L"20");
    kLayer* entry = d.AddLayer(L"Form Entry");
    entry->AddShape(new tBox(0, 1, 1, 0), false);
    entry->AddShape(new tBox(0, 2, 2, 0), false);
    // The layer is added while loading, in front of the others in the list, which draws it behind
    // them. Both shapes turn up in it with the one whose top is 1 still first, the drawing gets
    // the HideInFrmEditor flag, and property 1023 is emptied.
    auto back = Load<kDrawing>(Save(d));
    std::vector<std::wstring> names;
    back->GetLayerNames(names);
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(names[0], L"Form Lines");
    kLayer* lines = back->FindLayer(L"Form Lines");
    ASSERT_EQ(lines->GetShapes().GetCount(), 2u);
    EXPECT_EQ(lines->GetShapes().Shapes().front()->GetBounds().top, 1);  // old relative order
    EXPECT_TRUE(back->FlagWord & ShapeFlag::HideInFrmEditor);
    EXPECT_TRUE(back->GetProperty(1023).empty());
}

TEST(Drawing, LayersActiveLayerPathsAndCopies)
{
    auto d = MakeScene(4);
    // The result is 0 when no layer has the name and 1 when the layer was found and made active.
    // DeleteLayer answers 1 in the same way.
    EXPECT_EQ(d->SetActiveLayer(L"Nope", nullptr), 0);
    EXPECT_EQ(d->SetActiveLayer(L"Symbols", nullptr), 1);
    EXPECT_EQ(d->GetActiveLayerName(), L"Symbols");
    kLayer* sym = d->FindLayer(L"Symbols");
    int32_t shapeId = sym->GetShapes().Shapes().front()->GetId();
    // A path is the layer id followed by the shape id; the layer id alone does not name a shape.
    // The first shape of Symbols is Item1 because odd numbers go to that layer.
    EXPECT_TRUE(d->IsValidShapePath({uint32_t(sym->GetId()), uint32_t(shapeId)}));
    EXPECT_FALSE(d->IsValidShapePath({uint32_t(sym->GetId())}));
    EXPECT_EQ(d->GetPathProperty({uint32_t(sym->GetId()), uint32_t(shapeId)}, 17), L"Item1");
    d->SetProperty(77, L"G");
    d->SetProperty(78, L"3");
    std::unique_ptr<kShape> copy(d->Clone());
    auto* c = static_cast<kDrawing*>(copy.get());
    EXPECT_EQ(c->GetActiveLayerId(), 0u);
    EXPECT_TRUE(c->GetProperty(77).empty());
    EXPECT_TRUE(c->GetProperty(78).empty());
    EXPECT_EQ(d->DeleteLayer(L"Field Measurements"), 1);
    // Deleting another layer leaves the active one as it is. Deleting the active layer itself sets
    // the id back to 0, so it does not go on naming a layer that no longer exists.
    EXPECT_EQ(d->GetActiveLayerName(), L"Symbols");
    EXPECT_EQ(d->DeleteLayer(L"Symbols"), 1);
    EXPECT_EQ(d->GetActiveLayerId(), 0u);
}

// Both ways of copying a scene take its layers (ids kept), scale and texts, and leave
// its editing state behind: no active layer, history, dependents or form group.
TEST(Drawing, CopiesTakeTheSceneButNotItsEditingState)
{
    const struct {
        const char* name;
        std::function<std::unique_ptr<kDrawing>(const kDrawing&)> copy;
    } ways[] = {
        {"copy constructor", [](const kDrawing& d) { return std::make_unique<kDrawing>(d); }},
        {"clone", [](const kDrawing& d) { return std::unique_ptr<kDrawing>(static_cast<kDrawing*>(d.Clone())); }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        auto d = MakeScene(4);
        ASSERT_EQ(d->SetActiveLayer(L"Symbols", nullptr), 1);
        // This and the next lines fill the state that must stay behind, mixed with texts that must
        // come along: the SVG and property 1026 are copied, while dependents, properties 77 and 78
        // and the view body text are not.
        d->Dependents().push_back({7, 9});
        d->SetProperty(77, L"G");
        d->SetProperty(78, L"3");
        d->SetDiagramSvg(L"<svg viewBox='0 0 60 40'/>");
        d->SetProperty(1026, L"[]");
        d->ViewBodyText = L"body";
        std::unique_ptr<kDrawing> c = way.copy(*d);
        EXPECT_EQ(c->GetName(), L"Scene");
        EXPECT_EQ(c->GetScale(), d->GetScale());
        std::vector<std::wstring> names;
        c->GetLayerNames(names);
        EXPECT_EQ(names, (std::vector<std::wstring>{L"Symbols", L"Field Measurements"}));
        EXPECT_EQ(c->FindLayer(L"Symbols")->GetId(), d->FindLayer(L"Symbols")->GetId());
        EXPECT_EQ(c->GetActiveLayerId(), 0u);
        // Position -1 is a history with no entry.
        EXPECT_EQ(c->History().GetPosition(), -1);
        EXPECT_TRUE(c->Dependents().empty());
        EXPECT_TRUE(c->GetProperty(77).empty());
        EXPECT_TRUE(c->GetProperty(78).empty());
        EXPECT_EQ(c->GetDiagramSvg(), d->GetDiagramSvg());
        EXPECT_EQ(c->GetProperty(1026), L"[]");
        EXPECT_TRUE(c->ViewBodyText.empty());
        EXPECT_EQ(d->GetActiveLayerName(), L"Symbols");  // the original is untouched
    }
}

// A loaded drawing keeps its active layer while its list is still packed: the queries
// of the active layer unpack it first.
TEST(Drawing, ActiveLayerQueriesReachAPackedList)
{
    auto d = MakeScene();
    ASSERT_EQ(d->SetActiveLayer(L"Symbols", nullptr), 1);
    auto loaded = Load<kDrawing>(Save(*d));
    ASSERT_TRUE(loaded->IsPacked());
    EXPECT_EQ(loaded->GetActiveLayerName(), L"Symbols");
    EXPECT_FALSE(loaded->IsPacked());
}

TEST(Drawing, NewDiagramAndNominalSizes)
{
    auto d = kDrawing::CreateNewDiagram();
    std::vector<std::wstring> names;
    d->GetLayerNames(names);
    EXPECT_EQ(names, (std::vector<std::wstring>{L"Streets", L"Symbols", L"Field Measurements"}));
    EXPECT_EQ(d->GetSceneType(), 3);
    EXPECT_EQ(d->GetName(), L"Diagram 1");

    kDrawing person(L"P", DgmScale(2, 2, 20.0, 100));
    person.SetProperty(82, L"2");
    EXPECT_EQ(person.GetNominalSize(), 100);
    EXPECT_EQ(person.GetDefaultTerminatorSize(), 5);
    kDrawing symbol(L"S", DgmScale(2, 2, 20.0, 100));
    symbol.SetProperty(82, L"9");
    symbol.AddLayer(L"Symbol")->AddShape(new tBox(0, 300, 500, 0), false);
    EXPECT_EQ(symbol.GetNominalSize(), 100);
    // An extent wider than the int range still gives a hundredth of it.
    kDrawing wide(L"W", DgmScale(2, 2, 20.0, 100));
    // The width is 2,000,000,000 - (-2,000,000,000) = 4,000,000,000, beyond the 2,147,483,647 of a
    // 32-bit int, so the subtraction needs a wider type. A hundredth of it is 40,000,000, and the
    // check allows 10 less for rounding.
    wide.AddLayer(L"Streets")->AddShape(new tBox(-2000000000, 2000000000, 2000000000, -2000000000), false);
    EXPECT_GT(wide.GetDefaultTerminatorSize(), 40000000 - 10);
}

// A new diagram takes the program's world units per foot (or metre) and is made ready as
// a scene entering a workbook: its text height applied and its texts due for layout.
TEST(Drawing, NewDiagramTakesTheProgramsUnitsAndIsPrepared)
{
    const struct {
        bool metric;
        const wchar_t* key;  // the [GDI] setting written; null: none
        int value;
        DgmScale scale;
    } rows[] = {
        {false, nullptr, 0, DgmScale(2, 2, 20.0, 762)},
        {true, nullptr, 0, DgmScale(3, 3, 2.5, 2500)},
        {false, L"LuPerFoot", 1200, DgmScale(2, 2, 20.0, 1200)},
        {true, L"LuPerMeter", 4000, DgmScale(3, 3, 2.5, 4000)},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(std::to_string(r.value) + (r.metric ? " metric" : " imperial"));
        CSettingsMgr store;
        if (r.key)
            store.WriteProfileInt(L"GDI", r.key, r.value);
        DgmScaleEnvironment env;
        // The environment keeps a pointer to this pass's settings store, so it is replaced by an
        // empty one before the store goes out of scope at the end of the pass.
        env.userSettings = &store;
        env.isMetric = [metric = r.metric] { return metric; };
        DgmScale::SetEnvironment(env);
        auto d = kDrawing::CreateNewDiagram();
        EXPECT_EQ(d->GetScale(), r.scale);
        EXPECT_EQ(d->GetName(), L"Diagram 1");
        EXPECT_EQ(d->GetSceneType(), 3);
        EXPECT_TRUE(d->DrawingFlags & 0x1);  // TextCalcPending
        DgmScale::SetEnvironment({});
    }
}

// A pending proposed text height replaces the drawing's point-size font and the font of
// its measurements layer, whatever height that one has; a world-unit font stays.
TEST(Drawing, ProposedTextHeightGoesToTheDrawingAndTheMeasurementsLayer)
{
    LOGFONTW font{};
    // Negative heights are point sizes and positive ones world units. In the third row the
    // drawing's own font has 40 world units, so it stays, and the layer keeps its -8 too: the
    // layer follows the drawing's decision and not its own height.
    for (const auto& [drawingHeight, layerHeight, drawingAfter, layerAfter] :
         {std::tuple{-10, 50, 120, 120}, std::tuple{-10, -8, 120, 120}, std::tuple{40, -8, 40, -8}}) {
        kDrawing d(L"D", DgmScale(2, 2, 20.0, 100));
        font.lfHeight = drawingHeight;
        d.GetStyle().EnsureTextStyle(font, 1, 1, viColor(0, 0), viColor(-1, 0), 3);
        kLayer* fm = d.AddLayer(L"Field Measurements");
        font.lfHeight = layerHeight;
        fm->GetStyle().EnsureTextStyle(font, 1, 1, viColor(0, 0), viColor(-1, 0), 3);
        d.DrawingFlags |= 0x1;
        d.SetProperty(15, L"120");
        d.ApplyTextHeightProperty();
        EXPECT_EQ(dynamic_cast<ksText*>(d.GetStyle().FindText())->Font.lfHeight, drawingAfter);
        EXPECT_EQ(dynamic_cast<ksText*>(fm->GetStyle().FindText())->Font.lfHeight, layerAfter) << layerHeight;
        // Applying a height ends the pending state in all three rows, also where the font stays,
        // and uses up property 15.
        EXPECT_FALSE(d.DrawingFlags & 0x1);
        EXPECT_EQ(d.GetProperty(15), L"");
    }
}

// Until a height is proposed for a text font, the height stays pending (the command
// machine proposes one when text is first entered); drawing the scene does not end it.
TEST(Drawing, PendingTextHeightWaitsForAHeightAndAFont)
{
    LOGFONTW font{};
    font.lfHeight = -10;
    const struct {
        const wchar_t* proposed;
        bool textElement, withFont, pendingAfter;
    } rows[] = {
        {L"", true, true, true},    {L"0", true, true, true},      {L"-5", true, true, true},
        {L"120", false, false, true}, {L"120", true, false, true}, {L"120", true, true, false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << Unicode::ToUtf8(r.proposed) << " " << r.textElement << r.withFont);
        kDrawing d(L"D", DgmScale(2, 2, 20.0, 100));
        // A new drawing already has a text element of its own. Removing it gives the rows without
        // one a true starting point and lets the others add the element under test.
        d.GetStyle().DeleteSuccessors();
        if (r.textElement) {
            d.GetStyle().EnsureTextStyle(font, 1, 1, viColor(0, 0), viColor(-1, 0), 3);
            // Bit 16 says that the element sets a font. With the bit cleared the element exists
            // and still holds a height, but it does not count as having a font, so the proposal
            // goes on waiting.
            if (!r.withFont)
                dynamic_cast<ksText*>(d.GetStyle().FindText())->IncludeBits &= ~16u;
        }
        d.DrawingFlags |= 0x1;
        d.SetProperty(15, r.proposed);
        d.ApplyTextHeightProperty();
        EXPECT_EQ(bool(d.DrawingFlags & 0x1), r.pendingAfter);
        // As long as the state is pending, the proposed text stays in property 15 exactly as
        // written, even when it is no usable height such as "0" or "-5".
        EXPECT_EQ(d.GetProperty(15), r.pendingAfter ? std::wstring(r.proposed) : std::wstring());
        if (auto* t = dynamic_cast<ksText*>(d.GetStyle().FindText())) {
            EXPECT_EQ(t->Font.lfHeight, r.pendingAfter ? -10 : 120);
        }
    }
}

// Listing the layer names steps the busy indicator once a layer; the drawing's
// description is its active layer's.
TEST(Drawing, LayerNamesStepTheBusyPumpAndTheActiveLayerDescribes)
{
    class tDescribed : public kLayer {
    public:
        using kLayer::kLayer;
        void WriteDescription(std::wostream& os) const override { os << L"layer " << GetName(); }
    };
    kDrawing d(L"D", DgmScale(2, 2, 20.0, 100));
    for (const wchar_t* name : {L"A", L"B", L"C"})
        d.Layers().AddTail(new tDescribed(name));
    int steps = 0;
    // The pump is static and holds a reference to a local counter, so it is removed right after
    // the one call it is meant to count.
    kDrawing::SetArchivePump([&steps] { ++steps; });
    std::vector<std::wstring> names;
    d.GetLayerNames(names);
    kDrawing::SetArchivePump(nullptr);
    EXPECT_EQ(steps, 3);
    EXPECT_EQ(d.GetDescription(), L"");
    ASSERT_EQ(d.SetActiveLayer(L"B", nullptr), 1);
    EXPECT_EQ(d.GetDescription(), L"layer B");
}

// A drawing's extent reaches as far as its layers' texts do.
TEST(Drawing, ExtentIsTheUnionOfTheLayersExtents)
{
    class tLabelled : public tQuad {
    public:
        using tQuad::tQuad;
        WorldRect GetExtent(SDC&, bool withText) const override
        {
            WorldRect r = GetBounds();
            if (withText)
                r.right += 500;  // a label sticking out to the right
            return r;
        }
    };
    kDrawing d(L"D", DgmScale(2, 2, 20.0, 100));
    d.AddLayer(L"A")->AddShape(new tQuad(0, 10, 10, 0), false);
    d.AddLayer(L"B")->AddShape(new tLabelled(100, 10, 110, 0), false);
    SDC dc;
    // The second layer's box ends at 110 and its label adds 500, so the union reaches 610. Without
    // text it ends at 110, which shows that the flag is passed down to the shapes.
    EXPECT_EQ(d.GetExtent(dc, true), (WorldRect{0, 10, 610, 0}));
    EXPECT_EQ(d.GetExtent(dc, false), (WorldRect{0, 10, 110, 0}));
}

TEST(Drawing, NewDrawingsTakeTheTextHeightSetting)
{
    auto heightOf = [](const kDrawing& d) {
        auto* t = dynamic_cast<const ksText*>(const_cast<kDrawing&>(d).GetStyle().FindText());
        return t ? t->Font.lfHeight : 0;
    };
    CSettingsMgr store;
    DgmScaleEnvironment env;
    env.userSettings = &store;
    DgmScale::SetEnvironment(env);
    const DgmScale feet(2, 2, 20.0, 100);  // 100 world units a foot
    const struct {
        const wchar_t* setting;  // null: not set
        int32_t height;
    } rows[] = {
        {nullptr, -200},       // "10 pts"
        {L"12", -240},         // plain points
        {L"14 pts", -280},
        {L"6 in", 50},         // a length: world units
        {L"0", -200},          // out of range: the first step's 10 points stay
        {L"tall", -200},
    };
    // Points are stored as negative twentieths, so 12 points give -240. A length is turned into
    // world units by the scale: 6 inches are half a foot, and at 100 units a foot that is 50. Text
    // that is no height, and the 0, leave the 10 points from the first step.
    for (const auto& r : rows) {
        SCOPED_TRACE(r.setting ? r.setting : L"(none)");
        // The store lives through all the rows, so each row writes its own value, which replaces
        // that of the row before.
        store.WriteProfileStringW(L"Fonts", L"TextHeight", r.setting ? r.setting : L"");
        kDrawing d(L"D", feet);
        EXPECT_EQ(heightOf(d), r.height);
    }
    DgmScale::SetEnvironment({});
}

// The text face of a new drawing: [Fonts] TextTypeFace, else the shapes' face setting.
TEST(Drawing, NewDrawingsTakeTheTextFaceSetting)
{
    auto faceOf = [](const kDrawing& d) {
        auto* t = dynamic_cast<const ksText*>(const_cast<kDrawing&>(d).GetStyle().FindText());
        return t ? t->Font.FaceName() : std::wstring(L"(none)");
    };
    // Unlike the scale environment, which is simply reset, the one of the drawing context is saved
    // here and put back at the end, since other tests may count on what was installed.
    const SdcEnvironment oldSdc = SDC::Environment();
    CSettingsMgr store;
    DgmScaleEnvironment env;
    env.userSettings = &store;
    DgmScale::SetEnvironment(env);
    const std::wstring longFace(40, L'F');
    const struct {
        const wchar_t* shapesFace;  // null: no shapes face installed
        const wchar_t* textFace;    // null: not set
        std::wstring expected;
    } rows[] = {
        {L"Verdana", nullptr, L"Verdana"},
        {L"Verdana", L"Georgia", L"Georgia"},
        {nullptr, nullptr, L"Arial"},
        {nullptr, longFace.c_str(), longFace.substr(0, 31)},
    };
    // The text face setting wins over the shapes' face, and Arial is used when neither is there. A
    // LOGFONTW has room for 32 characters including the end mark, so a name of 40 is cut to 31.
    for (const auto& r : rows) {
        SCOPED_TRACE(r.shapesFace ? r.shapesFace : L"(no shapes face)");
        SdcEnvironment sdc;
        if (r.shapesFace)
            sdc.defaultFace = [face = std::wstring(r.shapesFace)] { return face; };
        SDC::SetEnvironment(sdc);
        store.WriteProfileStringW(L"Fonts", L"TextTypeFace", r.textFace ? r.textFace : L"");
        kDrawing d(L"D", DgmScale(2, 2, 20.0, 100));
        EXPECT_EQ(faceOf(d), r.expected);
    }
    SDC::SetEnvironment(oldSdc);
    DgmScale::SetEnvironment({});
}

// The rendering library's build: its new scenes' name stem, the layer repairs it leaves
// out at load, a command symbol built from its drag image, and no stored active layer.
TEST(Drawing, LibraryBuildDifferences)
{
    struct LibraryBuild {
        // Initialised before the constructor body switches the build, so it holds the state to go
        // back to. Since each guard restores what it found, guards can be nested, as the last part
        // of this test does.
        bool was = ModelBuild::IsRenderingLibrary();
        explicit LibraryBuild(bool on) { ModelBuild::SetRenderingLibrary(on); }
        ~LibraryBuild() { ModelBuild::SetRenderingLibrary(was); }
    };
    {
        LibraryBuild library(true);
        EXPECT_EQ(kDrawing::CreateNewDiagram()->GetName(), L"Drawing 1");
    }
    EXPECT_EQ(kDrawing::CreateNewDiagram()->GetName(), L"Diagram 1");

    struct LayerCase {
        const wchar_t* name;
        bool library;
        const wchar_t* loadedName;
        const wchar_t* handles;  // property 116 after loading ("3" stored)
        bool formRowFlags, lineColourCleared;
    } layers[] = {
        {L"SAT IMAGE", true, L"Map", L"3", false, false},
        {L"SAT IMAGE", false, L"SAT IMAGE", L"3", false, false},
        {L"Symbol", true, L"Symbol", L"3", false, false},
        {L"Symbol", false, L"Symbol", L"15", false, false},
        {L"Form Rows", true, L"Form Rows", L"3", false, false},
        {L"Form Rows", false, L"Form Rows", L"3", true, false},
        {L"field measurements", true, L"field measurements", L"3", false, true},
    };
    for (const LayerCase& c : layers) {
        SCOPED_TRACE(testing::Message() << c.name << (c.library ? " in the library" : ""));
        kLayer l(c.name);
        l.SetProperty(116, L"3");
        l.GetStyle().SetLineColorRGB(0xFF0000, 0);
        // The layer is stored before the build is switched, so both builds load the same kind of
        // bytes and a difference in the result comes from the loading.
        const std::vector<uint8_t> bytes = Save(l);
        LibraryBuild build(c.library);
        auto back = Load<kLayer>(bytes);
        EXPECT_EQ(back->GetName(), c.loadedName);
        EXPECT_EQ(back->GetProperty(116), c.handles);
        const uint32_t rowFlags = ShapeFlag::HideInFrmEditor | ShapeFlag::SuppressPrint;
        EXPECT_EQ((back->FlagWord & rowFlags) == rowFlags, c.formRowFlags);
        viColor line;
        ASSERT_TRUE(back->GetStyle().GetLineColor(line));
        EXPECT_EQ(line.GetColor() != 0xFF0000, c.lineColourCleared);
    }

    // Siren has property 1 set on its symbol layer, which marks it as a command symbol, and just
    // the library builds a shape for it from the drag image. The plain symbol lacks the property
    // and gives no shape in either build.
    for (bool library : {true, false}) {
        SCOPED_TRACE(library ? "library" : "program");
        LibraryBuild build(library);
        kDrawing symbol(L"Siren", DgmScale(2, 2, 20.0, 100));
        symbol.AddLayer(L"Symbol")->SetProperty(1, L"SIREN");
        symbol.AddLayer(L"Drag Image")->AddShape(new tBox(0, 10, 10, 0), false);
        std::unique_ptr<kShape> shape(symbol.CreateSymbolShape(DgmScale(2, 2, 20.0, 100)));
        EXPECT_EQ(shape != nullptr, library);
        kDrawing plain(L"Plain", DgmScale(2, 2, 20.0, 100));
        plain.AddLayer(L"Symbol");
        plain.AddLayer(L"Drag Image")->AddShape(new tBox(0, 10, 10, 0), false);
        EXPECT_EQ(std::unique_ptr<kShape>(plain.CreateSymbolShape(DgmScale(2, 2, 20.0, 100))), nullptr);

        auto scene = MakeScene(2);
        ASSERT_EQ(scene->SetActiveLayer(L"Symbols", nullptr), 1);
        const uint32_t active = scene->GetActiveLayerId();
        const std::vector<uint8_t> written = Save(*scene);
        std::vector<uint8_t> programBytes;
        {
            LibraryBuild program(false);
            // The library build leaves the active layer out on both sides. Bytes it wrote give 0
            // when the program reads them, and the outer load below gives 0 when it reads bytes
            // the program wrote. The program paired with itself keeps the id.
            EXPECT_EQ(Load<kDrawing>(written)->GetActiveLayerId(), library ? 0u : active);
            programBytes = Save(*scene);
        }
        EXPECT_EQ(Load<kDrawing>(programBytes)->GetActiveLayerId(), library ? 0u : active);
    }
}

TEST(Workbook, MakeUniqueSceneName)
{
    struct Case {
        std::vector<std::wstring> scenes;
        std::wstring proposed, expected;
    } cases[] = {
        {{L"Diagram", L"Diagram 3"}, L"Diagram 7", L"Diagram 4"},
        {{L"Diagram"}, L"Diagram", L"Diagram 2"},
        {{}, L"Drawing", L"Drawing 1"},
        {{}, L"drawing 5", L"drawing 1"},
        {{}, L"Sketch", L"Sketch"},
        {{}, L"Sketch 9", L"Sketch"},
        {{L"Sketch"}, L"Sketch 9", L"Sketch 2"},
        {{L"Sketch", L"Sketch 2"}, L"Sketch", L"Sketch 3"},
        {{L"Sketches"}, L"Sketch", L"Sketch"},
        {{}, L"123", L"2"},
        {{L"2", L"3"}, L" 42 ", L"4"},
        {{L"Form", L"Form  7x"}, L"Form", L"Form 8"},
    };
    // A number at the end of the proposal is dropped, and the highest number in use after the same
    // stem decides: with "Diagram" and "Diagram 3", "Diagram 7" becomes "Diagram 4". A free stem
    // is used without a number, except Drawing, which starts at 1. "Sketches" is another stem than
    // "Sketch", while "Form  7x" does count as 7. A proposal of digits alone yields a bare number,
    // from 2 up.
    for (const Case& c : cases) {
        kWrkBk wb;
        for (const auto& n : c.scenes)
            wb.Scenes().AddTail(new kDrawing(n, DgmScale()));
        EXPECT_EQ(wb.MakeUniqueSceneName(c.proposed), c.expected) << c.proposed;
    }
}

namespace {
// Adds diagrams named S0, S1 and so on. The scene type is set so that they are not taken for
// forms.
void Fill(kWrkBk& wb, int n)
{
    for (int i = 0; i < n; ++i) {
        auto* d = new kDrawing(L"S" + std::to_wstring(i), DgmScale());
        d->SetProperty(82, L"3");
        wb.Scenes().AddTail(d);
    }
}
// Joins the scene names without their first letter, so five filled scenes read "01234". Other
// names lose a letter too: after "S0", a scene called Copy makes it "0opy".
std::wstring Order(const kWrkBk& wb)
{
    std::wstring s;
    for (kDrawing* d : wb.GetScenes())
        s += d->GetName().substr(1);
    return s;
}
}  // namespace

TEST(Workbook, SceneMovesDeletesAndErrors)
{
    struct Case {
        int16_t position, delta;
        std::wstring order;
        bool ok;
    } cases[] = {{3, -3, L"30124", true}, {1, 3, L"02341", true}, {2, 1, L"01324", true},
                 {0, 0, L"01234", true},  {5, 1, L"01234", false}, {1, 9, L"01234", false}};
    // The second number is a distance, not a target: scene 3 moved by -3 lands at the front, and
    // scene 1 moved by 3 ends up last. A start or a target outside 0 to 4 fails and leaves the
    // order alone, while a distance of 0 succeeds.
    for (const Case& c : cases) {
        kWrkBk wb;
    Fill(wb, 5);
        EXPECT_EQ(wb.SceneMove(c.position, c.delta).Succeeded(), c.ok);
        EXPECT_EQ(Order(wb), c.order) << c.position << "," << c.delta;
    }
    kWrkBk wb;
    Fill(wb, 1);
    kDrawing* s = nullptr;
    EXPECT_TRUE(wb.GetScene(-1, s).Failed());
    EXPECT_EQ(s, nullptr);
    // A workbook keeps at least one scene, so deleting the sole one is refused although its index
    // is valid. After the clone there are two and the same call succeeds.
    EXPECT_TRUE(wb.SceneDelete(0).Failed());
    EXPECT_EQ(wb.GetSceneCount(), 1u);
    EXPECT_TRUE(wb.SceneDelete(1).Failed());
    wb.SceneClone(0, L"Copy");
    EXPECT_EQ(Order(wb), L"0opy");
    EXPECT_TRUE(wb.SceneDelete(0).Succeeded());
    EXPECT_EQ(wb.GetSceneAt(0)->GetName(), L"Copy");
}

TEST(Workbook, RenameCleansNamesAndTracksGuidNames)
{
    kWrkBk wb;
    Fill(wb, 2);
    // Cleaning removes the equals sign, the semicolon, the line end and the outer blanks before
    // the name is checked, so a name made of just such characters ends up empty and is refused.
    // The check for a name in use is exact: "S1" clashes with the other scene and "s1" does not.
    EXPECT_TRUE(wb.SceneRename(0, L"  A=b;c\n").Succeeded());
    EXPECT_EQ(wb.GetSceneAt(0)->GetName(), L"Abc");
    EXPECT_TRUE(wb.SceneRename(0, L"=;=").Failed());
    EXPECT_TRUE(wb.SceneRename(0, L"S1").Failed());
    EXPECT_TRUE(wb.SceneRename(0, L"s1").Succeeded());
    std::wstring guid = GlobalUtil::NewGuidString();
    EXPECT_TRUE(wb.SceneRename(1, guid).Succeeded());
    EXPECT_TRUE(wb.GetSceneAt(1)->DrawingFlags & kDrawing::kGuidNameFlag);
    EXPECT_TRUE(wb.SceneRename(1, L"Plain").Succeeded());
    EXPECT_FALSE(wb.GetSceneAt(1)->DrawingFlags & kDrawing::kGuidNameFlag);
}

TEST(Workbook, FailuresNameTheirMessageAndFillItsArguments)
{
    // Puts a string table in place for this test. Both the results' messages and the expected
    // texts below are looked up by id.
    test_strings::ScopedStringTable strings;
    struct Case {
        int scenes;
        std::function<kResult(kWrkBk&)> run;
        uint32_t stringId;
        std::vector<std::wstring> args;
    } cases[] = {
        {1, [](kWrkBk& wb) { kDrawing* s = nullptr; return wb.GetScene(-1, s); }, 5140, {L"-1"}},
        {2, [](kWrkBk& wb) { kDrawing* s = nullptr; return wb.GetScene(2, s); }, 5140, {L"2"}},
        {2, [](kWrkBk& wb) { int at = 0; return wb.GetSceneIndex(-7, at); }, 5644, {L"-7"}},
        {3, [](kWrkBk& wb) { return wb.ValidateSceneNbr(3); }, 5513, {L"3", L"2"}},
        {3, [](kWrkBk& wb) { return wb.SceneDelete(3); }, 5513, {L"3", L"2"}},
        {1, [](kWrkBk& wb) { return wb.SceneDelete(0); }, 5634, {}},
        {2, [](kWrkBk& wb) { return wb.SceneDeleteById(-7); }, 5644, {L"-7"}},
        {2, [](kWrkBk& wb) { return wb.SceneCloneById(-7, L"X"); }, 5644, {L"-7"}},
        {2, [](kWrkBk& wb) { return wb.SceneRename(0, L" =;\r\n "); }, 5643, {}},
        {2, [](kWrkBk& wb) { return wb.SceneRename(0, L" S1;\n"); }, 5642, {L"S1"}},
        {2, [](kWrkBk& wb) { return wb.SceneRename(2, L"New"); }, 5140, {L"2"}},
        {2, [](kWrkBk& wb) { return wb.SceneMoveToTop(-1); }, 5140, {L"-1"}},
        {2, [](kWrkBk& wb) { return wb.SceneMoveToBottom(5); }, 5140, {L"5"}},
        {1, [](kWrkBk& wb) { return wb.ScenebookAppend(L"/no/such.zkd"); }, 5632, {L"/no/such.zkd"}},
    };
    for (const Case& c : cases) {
        kWrkBk wb;
        Fill(wb, c.scenes);
        const kResult r = c.run(wb);
        // Builds the expected text from the same string by replacing %1, %2 and so on in order.
        // String 5513 takes the number asked for and the highest valid index, so 3 scenes give "3"
        // and "2"; 5642 takes the name after cleaning, "S1".
        std::wstring expected = LoadResString(c.stringId);
        for (size_t i = 0; i < c.args.size(); ++i)
            expected = GlobalUtil::ReplaceAll(expected, L"%" + std::to_wstring(i + 1), c.args[i]);
        EXPECT_TRUE(r.Failed()) << c.stringId;
        // Without this check an id that has no string would make an empty message look right.
        EXPECT_FALSE(expected.empty()) << c.stringId;
        EXPECT_EQ(r.GetMessageText(), expected) << c.stringId;
        // A call that fails must leave the workbook with as many scenes as before.
        EXPECT_EQ(wb.GetSceneCount(), size_t(c.scenes)) << c.stringId;
    }
}

TEST(Workbook, FormNavigatorStateFollowsFormsetParentAndPriority)
{
    struct Form {
        const wchar_t *name, *formset, *min, *prio, *parent;
        bool hidden, allowDelete;
    } forms[] = {
        {L"A", L"Vehicle", L"1", L"10", L"", false, true},
        {L"B", L"vehicle", L"", L"10", L"", false, true},
        {L"C", L"Person", L"", L"20", L"", true, false},
        {L"D", L"Person", L"", L"20", L"X", false, false},
        {L"E", L"Note", L"2", L"15", L"", false, true},
    };
    kWrkBk wb;
    // The table's columns go to numbered properties: formset 1003, smallest count 1012, priority
    // 1014 and parent 1024. "Vehicle" and "vehicle" count as one formset, which is why A, with a
    // minimum of 1, has two instances and can be deleted.
    for (const Form& f : forms) {
        auto* d = new kDrawing(f.name, DgmScale());
        d->SetProperty(82, L"1");
        d->SetProperty(1003, f.formset);
        d->SetProperty(1012, f.min);
        d->SetProperty(1014, f.prio);
        d->SetProperty(1024, f.parent);
        if (f.hidden)
            d->FlagWord |= ShapeFlag::HideInFrmEditor;
        if (f.allowDelete)
            d->DrawingFlags |= 0x20;
        wb.Scenes().AddTail(d);
        if (f.name == std::wstring(L"A"))  // a diagram between forms is not in form order
            wb.Scenes().AddTail(new kDrawing(L"Diagram", DgmScale()));
    }
    struct Case {
        const wchar_t* name;
        bool canDelete, up, down;
    } cases[] = {
        {L"A", true, false, true},   // first form; next has its formset and parent, 2 > min 1
        {L"B", true, true, false},   // next visible is D (C hidden): other parent, 10 >= 20 fails
        {L"C", false, false, true},  // previous has another formset; next has another parent, 20 >= 20
        {L"D", false, false, true},  // 20 <= 10 fails; 20 >= 15
        {L"E", false, true, false},  // min 2 above its one instance; 15 <= 20; last
    };
    for (const Case& c : cases) {
        // All three start as true, so an answer of false has to come from the call and cannot be
        // left over.
        bool canDelete = true, up = true, down = true;
        wb.GetFormNavigatorState(wb.FindSceneByName(c.name), canDelete, up, down);
        EXPECT_EQ(canDelete, c.canDelete) << c.name;
        EXPECT_EQ(up, c.up) << c.name;
        EXPECT_EQ(down, c.down) << c.name;
    }
    bool canDelete = true, up = true, down = true;
    wb.GetFormNavigatorState(nullptr, canDelete, up, down);
    EXPECT_FALSE(canDelete || up || down);
    // The walk from D back to B passes both the hidden form C and the diagram that stands between
    // the forms. At the end of the list, or when started from a scene that is no form, it gives
    // null.
    EXPECT_EQ(wb.GetPrevVisibleForm(wb.FindSceneByName(L"D")->GetId()), wb.FindSceneByName(L"B"));
    EXPECT_EQ(wb.GetNextVisibleForm(wb.FindSceneByName(L"B")->GetId()), wb.FindSceneByName(L"D"));
    EXPECT_EQ(wb.GetPrevVisibleForm(wb.FindSceneByName(L"Diagram")->GetId()), nullptr);
    EXPECT_EQ(wb.GetNextVisibleForm(wb.FindSceneByName(L"E")->GetId()), nullptr);
}

TEST(Workbook, FormsOrderGroupIdsAndAppend)
{
    kWrkBk wb;
    for (const wchar_t* p : {L"10", L"20", L"30"}) {
        auto* f = new kDrawing(std::wstring(L"F") + p, DgmScale());
        f->SetProperty(82, L"1");
        f->SetProperty(1014, p);
        wb.AddFormOrdered(f);
    }
    auto* f = new kDrawing(L"New", DgmScale());
    f->SetProperty(82, L"1");
    f->SetProperty(1014, L"20");
    // A form goes behind those of equal priority: with 10, 20 and 30 present, a second 20 lands at
    // index 2, between F20 and F30.
    wb.AddFormOrdered(f);
    EXPECT_EQ(wb.GetSceneAt(2)->GetName(), L"New");

    wb.GetSceneAt(0)->SetProperty(78, L"3");
    wb.GetSceneAt(1)->SetProperty(78, L"7");
    // The new id is one above the highest in use, 7 + 1 = 8. Property 76 then holds the number to
    // hand out next, 9.
    EXPECT_EQ(wb.AllocateFormGroupId(), 8);
    EXPECT_EQ(wb.GetProperty(76), L"9");

    kWrkBk other;
    other.Scenes().AddTail(new kDrawing(L"F10", DgmScale()));
    wb.AppendScenesFrom(other);
    kDrawing* added = wb.GetSceneAt(4);
    // The clash takes the next number after every "F<n>" scene.
    EXPECT_EQ(added->GetName(), L"F 31");
    EXPECT_EQ(added->GetProperty(1003), L"F10");
}

TEST(Drawing, TheGuidNameFlagFollowsTheNameWhenMadeAndWhenLoaded)
{
    const std::wstring guid = GlobalUtil::NewGuidString();
    kDrawing made(guid, DgmScale());
    EXPECT_TRUE(made.DrawingFlags & kDrawing::kGuidNameFlag);
    EXPECT_FALSE(kDrawing(L"Scene 1", DgmScale()).DrawingFlags & kDrawing::kGuidNameFlag);

    // Stored flags that disagree with the name (an older file) give way to the name.
    made.DrawingFlags &= ~kDrawing::kGuidNameFlag;
    auto back = Load<kDrawing>(Save(made));
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->DrawingFlags & kDrawing::kGuidNameFlag);
    kDrawing plain(L"Plain", DgmScale());
    plain.DrawingFlags |= kDrawing::kGuidNameFlag;
    back = Load<kDrawing>(Save(plain));
    ASSERT_TRUE(back);
    EXPECT_FALSE(back->DrawingFlags & kDrawing::kGuidNameFlag);
}

TEST(Workbook, PropertiesAreWrittenInTheMapsBucketOrder)
{
    // Buckets (id >> 4) % 17: 19 -> 1, 1121 -> 2, 60 -> 3, 200 -> 12.
    kWrkBk wb;
    for (uint16_t id : {200, 60, 1121, 19})
        wb.SetProperty(id, L"v" + std::to_wstring(id));
    CArchive ar;
    wb.Serialize(ar);
    // Builds the expected bytes by hand: schema 5, an empty scene list, the count, then id and
    // text for each property. The properties were set in another order above, so the test would
    // notice if they were written in the order of insertion or by plain id.
    CArchive expected;
    expected << uint8_t(5);
    kSceneList empty;
    empty.Serialize(expected);
    expected.WriteCount(4);
    for (uint16_t id : {19, 1121, 60, 200}) {
        expected << id;
        expected.WriteString(L"v" + std::to_wstring(id));
    }
    EXPECT_EQ(ar.TakeStoredBytes(), expected.TakeStoredBytes());
}

namespace {
// Notes the workbook member of the record it receives.
struct tWorkbookSeen : tBox {
    using tBox::tBox;
    kWorkbookServices* seen = nullptr;
    void Ntfy_Broadcast(const std::wstring&, const std::wstring&, kBroadcastResources& record) override
    {
        seen = record.workbook;
    }
};
}  // namespace

TEST(Workbook, BroadcastSetsItselfInTheRecordAndClearsItAfter)
{
    for (const wchar_t* code : {L"PREPARE_FIRSTUSE", L"RECALC"}) {
        kWrkBk wb, other;
        auto* form = new kDrawing(L"F", DgmScale());
        form->SetProperty(82, L"1");
        form->SetProperty(1003, L"Traffic");
        auto* heard = new tWorkbookSeen(0, 1, 1, 0);
        form->AddLayer(L"Form Entry")->AddShape(heard, false);
        wb.Scenes().AddTail(form);
        kBroadcastResources record;
        // A different workbook is put in the record first. It must not reach the shape, and
        // afterwards the member is null and not the earlier value, so a caller that still needs it
        // has to keep it.
        record.workbook = &other;
        wb.Ntfy_Broadcast(code, L"", record);
        EXPECT_EQ(heard->seen, &wb) << code;
        EXPECT_EQ(record.workbook, nullptr) << code;
    }
}

TEST(Workbook, ArchiveRoundTripAndSchemaThreeDescription)
{
    kWrkBk wb;
    Fill(wb, 3);
    wb.GetSceneAt(1)->AddLayer(L"L")->AddShape(new tBox(0, 1, 1, 0), false);
    wb.SetProperty(60, L"GUID");
    wb.SetProperty(0, L"ignored");
    CArchive ar;
    wb.Serialize(ar);
    std::vector<uint8_t> bytes = ar.TakeStoredBytes();
    kWrkBk back;
    CArchive in{std::span<const uint8_t>(bytes)};
    back.Serialize(in);
    EXPECT_EQ(Order(back), L"012");
    EXPECT_EQ(back.GetProperty(60), L"GUID");
    CArchive again;
    back.Serialize(again);
    EXPECT_EQ(again.TakeStoredBytes(), bytes);

    // Schema 3 has one description string after the scenes where later ones have the property map.
    // Loading turns that string into property 19, the single entry of the map.
    CArchive old;
    old << uint8_t(3);
    kSceneList empty;
    empty.Serialize(old);
    old.WriteString(L"About");
    std::vector<uint8_t> v3 = old.TakeStoredBytes();
    kWrkBk w3;
    CArchive in3{std::span<const uint8_t>(v3)};
    w3.Serialize(in3);
    EXPECT_EQ(w3.Properties().size(), 1u);
    EXPECT_EQ(w3.GetProperty(19), L"About");
}
