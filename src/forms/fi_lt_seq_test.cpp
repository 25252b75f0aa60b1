// Light-sequence fields: lamp geometry, dropped layout and ball records, clicks that
// cycle colours, removal and alignment, each one undoable step.
#include "forms/fi_lt_seq.h"

#include <cmath>

#include <gtest/gtest.h>

#include "forms/form_test_world.h"
#include "platform/archive/archive.h"
#include "shapes/cmd.h"
#include "shapes/drawing_context.h"
#include "shapes/events.h"
#include "shapes/handles.h"
#include "shapes/text_style.h"
#include "tests/support/scoped_user_settings.h"

using namespace form_test;

namespace {

struct SignalWorld {
    World w;
    kDrawing* form = w.AddForm(L"Scene");
    kLayer* layer = form->FindLayer(L"Form Entry");
    fiLtSeq* field = nullptr;
    SDC dc;
    kToolContext ctx;

    SignalWorld()
    {
        field = new fiLtSeq(WorldRect{0, 3000, 1000, 0}, L"Signal");
        field->Lamps = {0, 0, 0};
        layer->AddShape(field, false);
        dc.m_formEntry = 1;
        dc.m_interactive = 1;
        ctx.dc = &dc;
    }
    std::unique_ptr<kCmdMachine> Machine()
    {
        auto m = std::make_unique<kCmdMachine>(form);
        m->PushId(World::LayerId(form));
        m->PushId(uint32_t(field->GetId()));
        return m;
    }
    std::unique_ptr<kCmdMachine> Drop(const std::wstring& word, const std::wstring& value, SPoint at = {500, 1500})
    {
        auto m = Machine();
        event_OLEDrag e(&ctx, 2, at);
        e.text1 = word;
        e.text2 = value;
        field->Exec_ContextCommand(e, *m);
        return m;
    }
    std::unique_ptr<kCmdMachine> Click(SPoint at)
    {
        auto m = Machine();
        event_mouse e(&ctx, MouseKind::LeftDown, 1, at, at);
        field->Ntfy_mouse(e, *m);
        return m;
    }
    fiLtSeq* Current() { return dynamic_cast<fiLtSeq*>(layer->FindShapeByName(L"Signal")); }
};

} // namespace

TEST(LightSequence, GeometryOnTruncatingIntegers)
{
    SignalWorld sw;
    fiLtSeq::Geometry g = sw.field->ComputeGeometry();
    EXPECT_EQ(g.gap, 150);
    EXPECT_EQ(g.diameter, 800);
    ASSERT_EQ(g.centres.size(), 3u);
    EXPECT_EQ(g.centres[0], SPoint(500, 2450));
    EXPECT_EQ(g.centres[2], SPoint(500, 550));
    EXPECT_EQ(g.housing.left, -50);
    EXPECT_EQ(g.housing.right, 1050);
    // Left alignment moves by (W - w) / 2 with W - w negative here: truncation toward zero.
    sw.field->Alignment = 1;
    EXPECT_EQ(sw.field->ComputeGeometry().centres[0].x, 550);
    // A doghouse: five places; three lamp words show three lamps.
    sw.field->Layout = 2;
    sw.field->Alignment = 2;
    g = sw.field->ComputeGeometry();
    ASSERT_EQ(g.centres.size(), 5u);
    EXPECT_EQ(g.gap, 100);
    EXPECT_EQ(g.diameter, 866);
    EXPECT_EQ(g.centres[1].x, 500 - 433 - 50);
    EXPECT_EQ(g.centres[3].x, g.centres[1].x + 100 + 866);
    EXPECT_EQ(g.housingWidth, 3 * 100 + 2 * 866);
    sw.field->BuildComponents();
    EXPECT_EQ(sw.field->LampShapeCount(), 3u);
    sw.field->Lamps.assign(7, 0);
    sw.field->BuildComponents();
    EXPECT_EQ(sw.field->LampShapeCount(), 5u);
    // Unknown layouts: a housing over the whole field and no lamps.
    sw.field->Layout = 9;
    sw.field->BuildComponents();
    EXPECT_EQ(sw.field->LampShapeCount(), 0u);
    ASSERT_NE(sw.field->Housing(), nullptr);
}

TEST(LightSequence, DroppedLayoutRecords)
{
    SignalWorld sw;
    struct Case {
        const wchar_t* value;
        int32_t layout;
        std::vector<uint16_t> lamps;
    } cases[] = {
        {L"H4G4", 1, {0, 0, 0, 1}},
        {L"Vx", 0, {0}},
        {L"D9", 2, {0, 0, 0, 0, 0, 0, 0}},
        {L"V3R", 0, {0, 0, 0}},
        {L"V2r1", 0, {3, 0}},
        {L"V2G5", 0, {0, 0}},
    };
    for (const Case& c : cases) {
        auto m = sw.Drop(L"TRSIG_LAYOUT", c.value);
        ASSERT_EQ(m->CommandCount(), 1u) << c.value;
        EXPECT_EQ(m->Command(0)->GetDescription(), L"Set Signal Type.");
        EXPECT_EQ(sw.field->Layout, c.layout) << c.value;
        EXPECT_EQ(sw.field->Lamps, c.lamps) << c.value;
    }
    // A ball record on the first lamp makes it an arrow turned left; away from lamps it
    // changes nothing but still records a step.
    sw.Drop(L"TRSIG_LAYOUT", L"V3");
    const SPoint first = sw.field->ComputeGeometry().centres[0];
    sw.Drop(L"TRSIG_BALLTYPE", L"1", first);
    EXPECT_EQ(sw.field->Lamps[0], 0x100);
    EXPECT_EQ(sw.Drop(L"TRSIG_BALLTYPE", L"2", SPoint(5000, 5000))->CommandCount(), 1u);
    EXPECT_EQ(sw.field->Lamps, (std::vector<uint16_t>{0x100, 0, 0}));
}

TEST(LightSequence, ClicksCycleColoursAndRemoveUndoes)
{
    SignalWorld sw;
    sw.field->Lamps = {0x200, 0, 0};
    sw.field->BuildComponents();
    const SPoint first = sw.field->ComputeGeometry().centres[0];
    const int expected[] = {1, 2, 3, 0};
    for (int e : expected) {
        ASSERT_EQ(sw.Click(first)->CommandCount(), 1u);
        EXPECT_EQ(sw.field->Lamps[0] & 0xFF, e);
        EXPECT_EQ(sw.field->Lamps[0] >> 8, 2);  // an arrow stays an arrow
    }
    sw.Click(first);
    EXPECT_EQ(sw.field->LabelCount(), 1u);  // green carries its letter
    EXPECT_EQ(sw.Click(SPoint(-5000, -5000))->CommandCount(), 1u);

    // The Delete key removes the signal in form entry; undo brings the lamps back.
    auto m = sw.Machine();
    event_keyboard del(&sw.ctx, 0, 46, 1, 0);
    sw.field->Ntfy_keyboard(del, *m);
    EXPECT_TRUE(sw.field->Lamps.empty());
    m->Execute(sw.ctx);
    m->Undo(sw.ctx);
    fiLtSeq* back = sw.Current();
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->Lamps.size(), 3u);
    EXPECT_EQ(back->Lamps[0], 0x201);
    EXPECT_EQ(back->Alignment, 2);

    // Alignment commands fit the layout; undo restores the previous alignment.
    sw.field = back;
    auto align = sw.Machine();
    event_cmd right(&sw.ctx, 36003);
    back->Ntfy_event(right, *align);
    EXPECT_EQ(back->Alignment, 3);
    event_cmd top(&sw.ctx, 36004);
    back->Ntfy_event(top, *align);
    EXPECT_EQ(back->Alignment, 3);  // a column has no top alignment
    align->Execute(sw.ctx);
    align->Undo(sw.ctx);
    EXPECT_EQ(sw.Current()->Alignment, 2);
}

TEST(LightSequence, PrintShowsTheSignalOrNothing)
{
    SignalWorld sw;
    sw.field->Lamps = {3, 1};
    auto ink = [&]() {
        SDC dc;
        dc.CreateImageDC(40, 100);
        dc.SetScaleRecord(sw.form->GetScale());
        RECT device{0, 0, 40, 100};
        dc.FitWorldToDevice(device, WorldRect{-100, 3100, 1100, -100}, 0);
        sw.field->Draw(dc);
        int n = 0;
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 40; ++x)
                n += (dc.GetImage()->GetPixel(x, y) & 0xFFFFFF) != 0xFFFFFF;
        return n;
    };
    EXPECT_GT(ink(), 200);
    EXPECT_EQ(sw.field->LampShapeCount(), 2u);
    EXPECT_EQ(sw.field->LabelCount(), 2u);
    sw.field->Lamps.clear();
    sw.field->DeleteComponents();
    EXPECT_EQ(ink(), 0);
}

// The lamps' letters are set in the shapes' typeface under its whole name.
TEST(LightSequence, LabelsUseTheWholeFaceName)
{
    SdcEnvironment env;
    env.defaultFace = [] { return std::wstring(L"Liberation Sans"); };
    SDC::SetEnvironment(env);
    SignalWorld sw;
    sw.field->Lamps = {3, 2};  // red and yellow balls carry letters
    sw.field->BuildComponents();
    ASSERT_EQ(sw.field->LabelCount(), 2u);
    const ksText* t = dynamic_cast<const ksText*>(sw.field->Label(0)->GetStyle().FindText());
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->Font.FaceName(), L"Liberation Sans");
    SDC::SetEnvironment({});
}

// The drop outline is 4.5 pixels wide, four times that in touch mode.
TEST(LightSequence, DropOutlineWidensInTouchMode)
{
    struct Case {
        int touch;
        int weight;
    };
    const Case cases[] = {{0, 45}, {1, 180}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.touch);
        ScopedUserSettings settings;
        settings.store.WriteProfileInt(L"TouchScreen", L"OverrideTouchScreen", c.touch);
        ResetTouchScreen();
        SignalWorld s;
        s.dc.m_worldPerPixel = 10.0;
        event_OLEDrag over(&s.ctx, 1, SPoint(500, 1500));
        over.text1 = L"TRSIG_LAYOUT";
        std::unique_ptr<kShape> feedback(s.field->CreateDropFeedback(over));
        auto* wrap = dynamic_cast<kCfWrap*>(feedback.get());
        ASSERT_NE(wrap, nullptr);
        EXPECT_EQ(wrap->DrawnLineWeight(), c.weight);
        ResetTouchScreen();
    }
}

TEST(LightSequence, NoHandlesInFormEntry)
{
    SignalWorld s;
    std::vector<std::unique_ptr<CHandlePoint>> handles;
    s.field->BuildHandles(s.dc, handles);
    EXPECT_TRUE(handles.empty());
    s.dc.m_formEntry = 0;  // the designer sizes the field
    s.field->BuildHandles(s.dc, handles);
    EXPECT_FALSE(handles.empty());
}

// The form-entry window's clicks, right releases, menu commands and the Delete key reach
// a field through its form: the press picks the mouse-responsive item under the pointer.
TEST(LightSequence, FormEntryEventsReachTheFieldThroughTheForm)
{
    SignalWorld sw;
    sw.field->Exec_FlagSet(ItemFlag::kGroup, ItemFlag::MouseResponsive, true);
    // The designer left another layer active: form entry still reaches the items.
    sw.form->AddLayer(L"Form Lines");
    sw.form->SetActiveLayer(L"Form Lines", &sw.ctx);
    const SPoint first = sw.field->ComputeGeometry().centres[0];
    event_mouse press(&sw.ctx, MouseKind::LeftDown, 1, first, first);
    sw.form->RouteMouseEvent(press);
    EXPECT_EQ(sw.Current()->Lamps[0] & 0xFF, 1);
    event_mouse twice(&sw.ctx, MouseKind::LeftDouble, 1, first, first);
    sw.form->RouteMouseEvent(twice);
    EXPECT_EQ(sw.Current()->Lamps[0] & 0xFF, 2);

    sw.ctx.contextMenu = 0;
    event_mouse right(&sw.ctx, MouseKind::RightUp, 0, first, first);
    sw.form->RouteMouseEvent(right);
    EXPECT_EQ(sw.ctx.contextMenu, 2578u);
    event_cmd alignRight(&sw.ctx, 36003);
    sw.form->RouteCommand(alignRight);
    EXPECT_EQ(sw.Current()->Alignment, 3);

    event_keyboard del(&sw.ctx, 0, 46, 1, 0);
    sw.form->RouteKeyboardEvent(del);
    ASSERT_NE(sw.Current(), nullptr);
    EXPECT_TRUE(sw.Current()->Lamps.empty());

    // A field that is not mouse responsive takes no press.
    sw.Current()->Lamps = {0, 0, 0};
    sw.Current()->Exec_FlagSet(ItemFlag::kGroup, ItemFlag::MouseResponsive, false);
    sw.form->RouteMouseEvent(press);
    EXPECT_EQ(sw.Current()->Lamps[0], 0);
}

// Stored fields of both schemas load: schema 1 has no alignment byte and is centred; a
// later schema is refused.
TEST(LightSequence, ArchivesOfBothSchemasLoad)
{
    fiLtSeq signal(WorldRect{0, 3000, 1000, 0}, L"Signal");
    signal.Lamps = {1, 0x302, 3};
    signal.Layout = 1;
    signal.Alignment = 3;
    CArchive out;
    signal.Serialize(out);
    const std::vector<uint8_t> current = out.TakeStoredBytes();
    ASSERT_EQ(current.front(), fiLtSeq::kSchema);
    std::vector<uint8_t> older = current;
    older.front() = 1;
    older.pop_back();
    std::vector<uint8_t> newer = current;
    newer.front() = 3;
    struct Case {
        const std::vector<uint8_t>* bytes;
        uint8_t alignment;
    } cases[] = {{&current, 3}, {&older, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.bytes->front()));
        fiLtSeq read;
        CArchive in{std::span<const uint8_t>(*c.bytes)};
        read.Serialize(in);
        EXPECT_EQ(read.Layout, 1);
        EXPECT_EQ(read.Alignment, c.alignment);
        EXPECT_EQ(read.Lamps, signal.Lamps);
        EXPECT_EQ(read.LampShapeCount(), 3u);  // built on loading
        EXPECT_EQ(read.LabelCount(), 3u);
    }
    fiLtSeq refused;
    CArchive in{std::span<const uint8_t>(newer)};
    EXPECT_THROW(refused.Serialize(in), ArchiveException);
}

// An arrow points the way its type says (world y up): a press just ahead of the lamp's
// centre and to one side lies on the arrow's head, the same place behind it beside the
// shaft.
TEST(LightSequence, ArrowsPointAsTheirTypeSays)
{
    struct Case {
        int type;
        double degrees;  // direction of the tip, counter-clockwise from up
    } cases[] = {{1, 90}, {2, 45}, {3, 0}, {4, -45}, {5, -90}, {9, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        SignalWorld sw;
        sw.field->Lamps = {uint16_t(c.type << 8), 0, 0};
        sw.field->BuildComponents();
        const fiLtSeq::Geometry g = sw.field->ComputeGeometry();
        const SPoint centre = g.centres[0];
        const double k = g.diameter / 15000.0, a = c.degrees * M_PI / 180;
        // Unit vectors: u along the tip, s to its side.
        const double ux = -std::sin(a), uy = std::cos(a), sx = uy, sy = -ux;
        auto at = [&](double along, double side) {
            return SPoint(int32_t(std::lround(centre.x + (ux * along + sx * side) * k)),
                          int32_t(std::lround(centre.y + (uy * along + sy * side) * k)));
        };
        sw.Click(at(4000, 3000));
        EXPECT_EQ(sw.field->Lamps[0] & 0xFF, 1) << "ahead";
        sw.Click(at(-4000, 3000));
        EXPECT_EQ(sw.field->Lamps[0] & 0xFF, 1) << "behind";
        EXPECT_EQ(sw.field->Lamps[0] >> 8, c.type);
    }
}

TEST(LightSequence, GuidAndXmlCommandsFollowTheFieldInTheLayer)
{
    SignalWorld s;
    s.layer->GetShapes().SelectShape(s.field, s.ctx);
    struct Case {
        const wchar_t* guid;
        bool ignored;
        bool clearGuid, createGuid, ignore, dontIgnore;
    };
    const Case cases[] = {
        {L"", false, false, true, true, false},
        {L"6F9619FF-8B86-D011-B42D-00C04FC964FF", false, true, false, true, false},
        {L"", true, false, true, false, true},
    };
    for (const Case& c : cases) {
        s.field->SetProperty(1121, c.guid);
        s.field->Exec_FlagSet(1, 0x40000000, c.ignored);
        EXPECT_EQ(s.layer->Qry_CommandEnabled(32789), c.clearGuid) << c.guid << c.ignored;
        EXPECT_EQ(s.layer->Qry_CommandEnabled(32790), c.createGuid) << c.guid << c.ignored;
        EXPECT_EQ(s.layer->Qry_CommandEnabled(32792), c.ignore) << c.guid << c.ignored;
        EXPECT_EQ(s.layer->Qry_CommandEnabled(32832), c.dontIgnore) << c.guid << c.ignored;
    }
}
