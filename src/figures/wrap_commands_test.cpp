// Commands of the wrapped-figure shape over a small drawing: each change records one
// step whose undo and redo give the archive bytes back; changes that change nothing
// record nothing. Menus and the lasso's window messages go through a recording
// user interface.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <numbers>

#include "core/file_util.h"
#include "tests/support/scoped_user_settings.h"
#include "tests/support/string_table.h"
#include "figures/bitmap_shape.h"
#include "figures/cf_wrap.h"
#include "figures/closed_figures.h"
#include "figures/crosswalk.h"
#include "figures/fill_xml.h"
#include "figures/lasso.h"
#include "figures/poly.h"
#include "figures/rounded_wrap.h"
#include "figures/text_box.h"
#include "figures/wrap_test_support.h"
#include "shapes/cmd.h"
#include "shapes/style_elements.h"
#include "shapes/text_style.h"
#include "platform/win32/unicode.h"
#include "tests/support/temp_dir.h"

namespace {


// Drives shape commands through an undoable command machine over an in-memory drawing and compares
// the bytes of the whole drawing around each change. A test adds shapes, which then belong to the
// drawing, and keeps their ids. Act builds a machine round one handler call and executes what the
// handler recorded; Attrib is the short way to do this for attribute words; UndoRedo then takes
// the executed machine back and forth. Shapes and figures are looked up again after each command,
// because a command may put a new object in place of the old one. Tests that install process-wide
// hooks must take them out before they end.
struct WrapCommands : ::testing::Test {
    wtDrawing d;
    kToolContext ctx;
    wtUi ui;

    WrapCommands() { ctx.drawing = &d; }

    int32_t Add(kShape* s) { return d.Shapes().AddTail(s); }
    // The id must name a kCfWrap that is in the drawing now: neither the lookup nor the cast is
    // checked.
    kCfWrap& Shape(int32_t id)
    {
        kShape* s = nullptr;
        d.Shapes().Lookup(id, s);
        return *dynamic_cast<kCfWrap*>(s);
    }
    // Runs the handler in a machine for the shape; null when it recorded nothing.
    std::unique_ptr<kCmdMachine> Act(int32_t id, const std::function<void(kCfWrap&, kCmdMachine&)>& act)
    {
        auto m = std::make_unique<kCmdMachine>(&d);
        // The path to the shape, 1 and then its id, has to be complete before the handler records
        // anything.
        m->PushId(1);
        m->PushId(uint32_t(id));
        act(Shape(id), *m);
        // A handler may leave a post command and no ordinary one; that counts as recorded too.
        if (m->CommandCount() == 0 && !m->HasPostCommand())
            return nullptr;
        // The handler only records; the drawing changes here.
        EXPECT_TRUE(m->Execute(ctx));
        return m;
    }
    // Undo gives the bytes before back, redo those after.
    void UndoRedo(kCmdMachine& m, const ShapeMemBlock& before)
    {
        // Taken before the undo, so the machine must already have been executed once, as Act
        // leaves it. The test goes on with the redone state.
        const ShapeMemBlock after = d.Bytes();
        m.Undo(ctx);
        EXPECT_EQ(d.Bytes(), before);
        EXPECT_TRUE(m.Execute(ctx));
        EXPECT_EQ(d.Bytes(), after);
    }
    std::unique_ptr<kCmdMachine> Attrib(int32_t id, const wchar_t* word, const wchar_t* key, int value)
    {
        return Act(id, [&](kCfWrap& s, kCmdMachine& m) {
            // The word chooses the action and the key the dimension. The text Size is what a
            // recorded size step is then described with.
            event_shapeAttrib e(&ctx, word, L"", key, L"Size", value, 0, 0);
            s.Exec_Command(e, m);
        });
    }
};

TEST_F(WrapCommands, SetDimensionSizes)
{
    struct Case {
        const char* name;
        int16_t worldUnit;
        const wchar_t* key;
        int value;
        bool records;
        int32_t width, height;
    };
    // The side that is not named must keep its size. The two smallest widths agree by different
    // ways: 100 / 24 is 4.17 and is cut to 4 in feet, while metres have a fixed floor of 4. The
    // widest result is 11430000, whatever larger number is asked for.
    const Case cases[] = {
        {"wider", 2, L"_width_", 2000, true, 2000, 400},
        {"taller", 2, L"_height_", 100, true, 1000, 100},
        {"same outer width", 2, L"_width_", 1000, false, 1000, 400},
        {"feet minimum 100/24", 2, L"_width_", 1, true, 4, 400},
        {"metres: the floor of 4", 3, L"_width_", 1, true, 4, 400},
        {"cap", 2, L"_width_", 20000000, true, 11430000, 400},
        {"unknown key", 2, L"_depth_", 5, false, 1000, 400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts with a single fresh shape, so the bytes compared below hold nothing
        // from the case before.
        d.Shapes().DeleteAll();
        d.scale.worldUnit = c.worldUnit;
        const int32_t id = Add(new kCfWrap(SPoint(0, 0), 1000, 400));
        const ShapeMemBlock before = d.Bytes();
        auto m = Attrib(id, L"SETDIMENSION", c.key, c.value);
        EXPECT_EQ(m != nullptr, c.records);
        EXPECT_EQ(Shape(id).GetFigure()->GetWidth(), c.width);
        EXPECT_EQ(Shape(id).GetFigure()->GetHeight(), c.height);
        if (m) {
            EXPECT_EQ(m->GetDescription(), L"Size");
            UndoRedo(*m, before);
        } else {
            EXPECT_EQ(d.Bytes(), before);
        }
    }
}

TEST_F(WrapCommands, SetDimensionKeepsARotatedShapeTurned)
{
    auto* s = new kCfWrap(new cfRect(SPoint(0, 0), 1000, 400, std::numbers::pi / 6));
    const int32_t id = Add(s);
    auto m = Attrib(id, L"SETDIMENSION", L"_width_", 1500);
    ASSERT_NE(m, nullptr);
    // One unit of tolerance leaves room for rounding to whole coordinates once the rectangle is
    // turned.
    EXPECT_NEAR(Shape(id).GetFigure()->GetWidth(), 1500, 1);
    EXPECT_NEAR(Shape(id).GetFigure()->GetHeight(), 400, 1);
    EXPECT_NEAR(Shape(id).GetFigure()->GetRotation(), std::numbers::pi / 6, 1e-6);
}

TEST_F(WrapCommands, RotationAndCorners)
{
    const int32_t id = Add(new kCfWrap(SPoint(0, 0), 1000, 400));
    const ShapeMemBlock before = d.Bytes();
    // A full turn is taken off: 370 degrees becomes 10.
    auto m = Attrib(id, L"SETDIMENSION", L"_rotation_", 370);
    ASSERT_NE(m, nullptr);
    EXPECT_NEAR(Shape(id).GetFigure()->GetRotation(), 10 * std::numbers::pi / 180, 1e-9);
    UndoRedo(*m, before);
    Attrib(id, L"SETDIMENSION", L"_rotation_", -30);
    // Comparing cosine and sine accepts the angle as -30 or as 330 degrees, since both mean the
    // same direction.
    const double r = Shape(id).GetFigure()->GetRotation();
    EXPECT_NEAR(std::cos(r), std::cos(-std::numbers::pi / 6), 1e-7);
    EXPECT_NEAR(std::sin(r), std::sin(-std::numbers::pi / 6), 1e-7);

    // Corners: larger than half the shorter side gives the half; 0 gives a plain rectangle.
    const ShapeMemBlock plain = d.Bytes();
    auto round = Attrib(id, L"SETDIMENSION", L"_rcorner_", 9999);
    ASSERT_NE(round, nullptr);
    auto* rr = dynamic_cast<cfRndRect*>(Shape(id).GetFigure());
    ASSERT_NE(rr, nullptr);
    // The shorter side is 400, so 9999 comes down to 200.
    EXPECT_EQ(rr->GetRadius(), 200);
    UndoRedo(*round, plain);
    Attrib(id, L"SETDIMENSION", L"_rcorner_", 0);
    // typeid asks for exactly this class; a dynamic_cast would also accept a class derived from
    // cfRect.
    EXPECT_EQ(typeid(*Shape(id).GetFigure()), typeid(cfRect));
}

// A corner radius only reaches plain and rounded rectangles: on any other figure, and
// with no positive radius for a plain one, nothing changes and no step is recorded.
TEST_F(WrapCommands, CornerThatChangesNothingRecordsNothing)
{
    struct Case {
        const char* name;
        // Handed over to a new kCfWrap in the loop, so each entry can be used just once.
        closedFigure* figure;
        int radius;
    } cases[] = {
        {"square", new cfSq(SPoint(0, 0), 400, 0.0), 50},
        {"ellipse", new cfEllip(SPoint(0, 0), 400, 200, 0.0), 50},
        {"plain rectangle, no radius", new cfRect(SPoint(0, 0), 400, 200, 0.0), 0},
        {"plain rectangle, negative radius", new cfRect(SPoint(0, 0), 400, 200, 0.0), -5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int32_t id = Add(new kCfWrap(c.figure));
        const ShapeMemBlock before = d.Bytes();
        EXPECT_EQ(Attrib(id, L"SETDIMENSION", L"_rcorner_", c.radius), nullptr);
        EXPECT_EQ(d.Bytes(), before);
    }
}

// A figure without its own rotation setter turns by the difference about the centre of
// its bounds; an unchanged rotation leaves it where it is.
TEST_F(WrapCommands, RotationOfAPolygonTurnsAboutItsBoundsCentre)
{
    const int32_t id = Add(new kCfWrap(new cfPolyg(std::vector<SPoint>{{0, 0}, {1000, 0}, {0, 600}})));
    ASSERT_NE(Attrib(id, L"SETDIMENSION", L"_rotation_", 30), nullptr);
    // The first 75 turns the polygon by 45 degrees from the 30 set above. The second finds a
    // difference of zero, and no vertex may move.
    for (int degrees : {75, 75}) {
        SCOPED_TRACE(degrees);
        // A copy taken before the command and turned here separately gives the expected vertices.
        // Turning by a zero difference is skipped, as it could still shift points by rounding.
        std::unique_ptr<kFigure> model(Shape(id).GetFigure()->Clone());
        auto* poly = dynamic_cast<cfPolyg*>(model.get());
        ASSERT_NE(poly, nullptr);
        const double delta = degrees * std::numbers::pi / 180 - poly->GetRotation();
        if (std::fabs(delta) > 1e-9)
            poly->RotateAbout(delta, poly->GetCenter());
        Attrib(id, L"SETDIMENSION", L"_rotation_", degrees);
        std::vector<SPoint> want, got;
        poly->GetVertices(want);
        dynamic_cast<cfPolyg*>(Shape(id).GetFigure())->GetVertices(got);
        ASSERT_EQ(got.size(), want.size());
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_NEAR(got[i].x, want[i].x, 1) << i;
            EXPECT_NEAR(got[i].y, want[i].y, 1) << i;
        }
    }
}

TEST_F(WrapCommands, BlendKeysStepTheAngle)
{
    auto* s = new kCfWrap(SPoint(0, 0), 1000, 400);
    s->GetStyle().SetFillColorRGB(0xFF, 21, 0);
    s->GetFill()->SetGradient(viColor(0xFF), viColor(0xFF00), 0.5, 0.0, 40 * std::numbers::pi / 180);
    const int32_t id = Add(s);
    const ShapeMemBlock before = d.Bytes();
    auto key = [&](wchar_t k, int flags) {
        return Act(id, [&](kCfWrap& w, kCmdMachine& m) {
            event_keyboard e(&ctx, 1, k, 1, flags);
            w.Ntfy_keyboard(e, m);
        });
    };
    auto m = key(L'$', KeyFlag::Ctrl);
    ASSERT_NE(m, nullptr);
    // The angle is a full turn divided by a number of segments. The starting 40 degrees are 9
    // segments; this key goes to 8, which is 45 degrees, and the other key goes back to 9.
    EXPECT_NEAR(Shape(id).GetFill()->GetFillAngle(), std::numbers::pi / 4, 1e-3);  // 8 segments
    UndoRedo(*m, before);
    auto down = key(L'#', KeyFlag::Ctrl);
    ASSERT_NE(down, nullptr);
    EXPECT_NEAR(Shape(id).GetFill()->GetFillAngle(), 2 * std::numbers::pi / 9, 1e-3);
    // Without Ctrl the key is typing, not a blend step.
    const double angle = Shape(id).GetFill()->GetFillAngle();
    key(L'$', 0);
    EXPECT_DOUBLE_EQ(Shape(id).GetFill()->GetFillAngle(), angle);
}

TEST_F(WrapCommands, ConversionsAndProperties)
{
    const int32_t id = Add(new kCfWrap(SPoint(0, 0), 1000, 400));
    const ShapeMemBlock before = d.Bytes();
    auto m = Act(id, [&](kCfWrap& s, kCmdMachine& mm) {
        // Command 33242 makes the rectangle an ellipse.
        event_cmd e(&ctx, 33242);
        s.Ntfy_event(e, mm);
    });
    ASSERT_NE(m, nullptr);
    EXPECT_NE(dynamic_cast<cfEllip*>(Shape(id).GetFigure()), nullptr);
    EXPECT_EQ(m->GetDescription(), L"Set Profile.");
    UndoRedo(*m, before);
    EXPECT_TRUE(Shape(id).Qry_CommandEnabled(40097));
    // UndoRedo ended with the redo, so this command starts from the ellipse and makes it a
    // polygon.
    auto poly = Act(id, [&](kCfWrap& s, kCmdMachine& mm) {
        event_cmd e(&ctx, 40097);
        s.Ntfy_event(e, mm);
    });
    ASSERT_NE(poly, nullptr);
    EXPECT_NE(dynamic_cast<cfPolyg*>(Shape(id).GetFigure()), nullptr);

    // Crosswalk words do nothing on other figures.
    EXPECT_EQ(Attrib(id, L"STYLENEXT", L"", 0), nullptr);
    EXPECT_EQ(Attrib(id, L"SNAP2ST", L"", 1), nullptr);

    // A property set by its code name.
    auto prop = Act(id, [&](kCfWrap& s, kCmdMachine& mm) {
        // The three texts carry the word, the property's name and its new value; the property
        // called name is number 17.
        event_OLEDrag e(&ctx, 2, SPoint());
        e.text1 = L"SETPROPERTY";
        e.text2 = L"name";
        e.text3 = L"Kitchen";
        s.Exec_ContextCommand(e, mm);
    });
    ASSERT_NE(prop, nullptr);
    EXPECT_EQ(Shape(id).GetProperty(17), L"Kitchen");
}

TEST_F(WrapCommands, FillProfilesTakeBareNamesOnly)
{
    const int32_t id = Add(new kCfWrap(SPoint(0, 0), 1000, 400));
    // The value stands for a file name without folder or extension. A separator, the parent folder
    // or an empty text must be refused without a step.
    for (const wchar_t* name : {L"../evil", L"/etc/passwd", L"a\\b", L"..", L""}) {
        auto m = Act(id, [&](kCfWrap& s, kCmdMachine& mm) {
            event_OLEDrag e(&ctx, 2, SPoint());
            e.text1 = L"SETPROPERTY";
            e.text2 = L"FillProfile";
            e.text3 = name;
            s.Exec_ContextCommand(e, mm);
        });
        EXPECT_EQ(m, nullptr);
    }
    // A profile from the system folder's profile folder, written from another shape's
    // fill: the default system folder, and the folder the program found (in the case
    // the installation spells it).
    struct Layout {
        const char* system;
        const char* profiles;
        bool provided;
    };
    for (const Layout& l : {Layout{"system", "symbdev", false}, Layout{"System", "SymbDev", true}}) {
        SCOPED_TRACE(l.profiles);
        TempDir dir("wrap_profiles");
        std::filesystem::create_directories(dir.path() / l.system / l.profiles);
        kCfWrap source(SPoint(0, 0), 10, 10);
        source.GetStyle().SetFillColorRGB(0xFF, 5, 0);
        source.GetFill()->SetBlendStart(viColor(0x00FF00), 5);
        source.GetFill()->ColorList[3] = viColor(0x0000FF);
        // The temporary stream closes at the end of this statement, so the file is complete before
        // the command reads it.
        std::ofstream(dir.path() / l.system / l.profiles / "Sunset.xml") << Unicode::ToUtf8(WriteFillXml(*source.GetFill()));
        const char* old = std::getenv("VISTREL_INSTALL_DIR");
        // Copied because the pointer from getenv may no longer be valid after setenv; afterwards
        // the pointer only tells whether the variable was set at all.
        const std::string saved = old ? old : "";
        setenv("VISTREL_INSTALL_DIR", dir.path().c_str(), 1);
        if (l.provided) {
            const std::wstring system = Unicode::FromUtf8((dir.path() / l.system).string());
            // The provider keeps its own copy of the path, so it does not depend on the local
            // variable of this block.
            FileUtil::SetFolderProvider({nullptr, [system] { return system; }, nullptr});
        }
        // Takes away what the previous layout loaded, so that pattern 5 below proves this profile
        // was read.
        Shape(id).GetStyle().SetFillColorRGB(0x123456, 1, 0);
        const ShapeMemBlock before = d.Bytes();
        auto m = Act(id, [&](kCfWrap& s, kCmdMachine& mm) {
            event_OLEDrag e(&ctx, 2, SPoint());
            e.text1 = L"SETPROPERTY";
            e.text2 = L"fillprofile";
            // The name comes without the extension of the file Sunset.xml, and the property name
            // works in lower case.
            e.text3 = L"Sunset";
            s.Exec_ContextCommand(e, mm);
        });
        // The folder provider and the environment are put back before the first ASSERT, which
        // would return from the test and leave them changed for later ones.
        FileUtil::SetFolderProvider({});
        if (old)
            setenv("VISTREL_INSTALL_DIR", saved.c_str(), 1);
        else
            unsetenv("VISTREL_INSTALL_DIR");
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(Shape(id).GetFill()->Pattern, 5);
        EXPECT_EQ(Shape(id).GetFill()->ColorList.at(3).GetColor(), 0x0000FF);
        UndoRedo(*m, before);
    }
    // The fill's description goes to the clipboard.
    Shape(id).GetStyle().SetFillColorRGB(0x123456, 1, 0);
    auto none = Act(id, [&](kCfWrap& s, kCmdMachine& mm) {
        event_OLEDrag e(&ctx, 2, SPoint());
        e.text1 = L"SETPROPERTY";
        e.text2 = L"ShapeFillGet";
        s.Exec_ContextCommand(e, mm);
    });
    // Copying to the clipboard leaves the drawing alone, so there is no step to undo.
    EXPECT_EQ(none, nullptr);
    // The colour 0x123456 holds red in its lowest byte: red 56, green 34, blue 12. The text gives
    // red first, hence 563412.
    EXPECT_NE(ui.clipboardText.find(L"<Color>#563412</Color>"), std::wstring::npos) << Unicode::ToUtf8(ui.clipboardText);
}

TEST_F(WrapCommands, UngroupNeedsTheLineShapeAndKeepsTheStyleUnlessShift)
{
    auto* rect = new kCfWrap(new cfRect(SPoint(0, 0), 1000, 400, std::numbers::pi / 2));
    rect->GetStyle().SetLineColorRGB(0xFF, 0);
    const int32_t id = Add(rect);
    EXPECT_FALSE(Shape(id).Qry_CommandEnabled(33356));
    // The command is off until something can make lines; this object switches it on while it is in
    // scope.
    wtLineMaker lines;
    EXPECT_TRUE(Shape(id).Qry_CommandEnabled(33356));
    for (int flags : {0, KeyFlag::Shift}) {
        SCOPED_TRACE(flags);
        d.Shapes().DeleteAll();
        const int32_t rid = Add(new kCfWrap(new cfRect(SPoint(0, 0), 1000, 400, std::numbers::pi / 2)));
        Shape(rid).GetStyle().SetLineColorRGB(0xFF, 0);
        // Copied before the command, because the rectangle is no longer in the drawing afterwards.
        const SPointQuad corners = static_cast<cfRect*>(Shape(rid).GetFigure())->Corners();
        const ShapeMemBlock before = d.Bytes();
        auto m = Act(rid, [&](kCfWrap& s, kCmdMachine& mm) {
            // The table exists only while the handler runs, so the step must take its description
            // from it at that moment and keep the text.
            test_strings::ScopedStringTable table({{5554, L"T5554"}});
            event_cmd e(&ctx, 33356);
            e.keyFlags = flags;
            s.Ntfy_event(e, mm);
        });
        ASSERT_NE(m, nullptr);
        // Four lines added and the rectangle removed, all in one step, so that a single undo
        // brings the rectangle back.
        EXPECT_EQ(m->CommandCount(), 5u);
        EXPECT_EQ(m->GetDescription(), L"T5554");
        ASSERT_EQ(d.Shapes().Shapes().size(), 4u);
        int i = 0;
        for (kShape* s : d.Shapes().Shapes()) {
            auto* l = dynamic_cast<wtLine*>(s);
            ASSERT_NE(l, nullptr);
            // Line i runs from corner i to the next one, and the last line closes the ring: (3 +
            // 1) % 4 is corner 0.
            EXPECT_EQ(l->start, corners.pt[i]);
            EXPECT_EQ(l->end, corners.pt[(i + 1) % 4]);
            viColor c;
            const bool coloured = l->GetStyle().GetLineColor(c) && c.GetColor() == 0xFF;
            // Without Shift the lines take over the rectangle's red; with Shift they must not have
            // it.
            EXPECT_EQ(coloured, flags == 0);
            ++i;
        }
        m->Undo(ctx);
        EXPECT_EQ(d.Bytes(), before);
    }
}

TEST_F(WrapCommands, ConvertToAStructure)
{
    std::vector<std::pair<SPoint, SPoint>> got;
    // The maker stays installed for the whole process and refers to a local list, so it must be
    // taken out before this test returns.
    WrapNeighbourMakers::SetStructure([&](const std::vector<std::pair<SPoint, SPoint>>& walls, int32_t) {
        got = walls;
        return new kCfWrap(SPoint(0, 0), 10, 10);
    });
    const int32_t tri = Add(new kCfWrap(new cfPolyg(std::vector<SPoint>{{0, 0}, {1000, 0}, {0, 1000}})));
    auto m = Act(tri, [&](kCfWrap& s, kCmdMachine& mm) {
        event_cmd e(&ctx, 33249);
        s.Ntfy_event(e, mm);
    });
    ASSERT_NE(m, nullptr);
    // One pair of end points for each side of the triangle.
    EXPECT_EQ(got.size(), 3u);
    EXPECT_EQ(m->CommandCount(), 2u);

    got.clear();
    // Two points enclose no area: nothing may be recorded, although a maker is installed.
    const int32_t flat = Add(new kCfWrap(new cfPolyg(std::vector<SPoint>{{0, 0}, {1000, 0}})));
    auto none = Act(flat, [&](kCfWrap& s, kCmdMachine& mm) {
        event_cmd e(&ctx, 33249);
        s.Ntfy_event(e, mm);
    });
    EXPECT_EQ(none, nullptr);
    WrapNeighbourMakers::SetStructure(nullptr);
    // With the maker gone the command is switched off.
    EXPECT_FALSE(Shape(flat).Qry_CommandEnabled(33249));
}

// In the symbol-editing mode a wrapped figure offers menu 2620. Without an application
// the mode is [User] SymbEdit = 1; with one, its start-up switch, whatever the settings
// say later.
TEST_F(WrapCommands, SymbolEditingModeChoosesTheOtherMenu)
{
    ScopedUserSettings settings;
    wtCanvas canvas(100, 100);
    ctx.dc = canvas.dc.get();
    const int32_t id = Add(new kCfWrap(new cfRect(WorldRect{0, 50, 50, 0})));
    struct Case {
        int setting;
        int startSwitch;  // -1: no application switch
        int menu;
    };
    // Just the value 1 turns the mode on, so a setting of 2 still gives the ordinary menu. The
    // last two cases set the switch against the setting, and the switch wins both times.
    const Case cases[] = {{0, -1, 2519}, {1, -1, 2620}, {2, -1, 2519}, {1, 0, 2519}, {0, 1, 2620}};
    for (const Case& c : cases) {
        settings.store.WriteProfileInt(L"User", L"SymbEdit", c.setting);
        if (c.startSwitch >= 0)
            SetSymbolEditSwitch([on = c.startSwitch != 0] { return on; });
        event_mouse click(&ctx, MouseKind::RightUp, 0, SPoint(25, 25), SPoint());
        kCmdMachine m(&d);
        Shape(id).Ntfy_mouse(click, m);
        // Removed after each case, because a case with -1 relies on no switch being installed.
        SetSymbolEditSwitch({});
        EXPECT_EQ(ui.menuId, c.menu) << c.setting << " " << c.startSwitch;
    }
}

TEST_F(WrapCommands, PolygonMenusAndVertexEdits)
{
    wtCanvas canvas(100, 100);
    ctx.dc = canvas.dc.get();
    const int32_t two = Add(new kCfWrap(new cfPolyg(std::vector<SPoint>{{0, 0}, {50, 0}})));
    event_mouse click(&ctx, MouseKind::RightUp, 0, SPoint(50, 0), SPoint());
    kCmdMachine m(&d);
    Shape(two).Ntfy_mouse(click, m);
    std::vector<int> ids;
    for (auto& [cmd, text] : ui.menuItems)
        if (cmd)
            ids.push_back(cmd);
    EXPECT_EQ(ui.menuId, 2519);
    // With two points the polygon can have a point edited, but offers no removal, split or
    // opening.
    EXPECT_EQ(ids, (std::vector<int>{33140}));

    // The point dialog of the segments.
    struct PointUi : kCmdUi {
        wtUi* ui = nullptr;
        bool EditPoint(int32_t& x, int32_t& y) override
        {
            // The coordinates are replaced only when the dialog is confirmed; the result tells the
            // caller which it was.
            if (ui->editOk)
                x = ui->editTo.x, y = ui->editTo.y;
            return ui->editOk;
        }
    } pointUi;
    pointUi.ui = &ui;
    struct RestoreCmdUi {
        kCmdUi* previous;
        // Puts the earlier interface back even when an ASSERT leaves the test early. It is
        // declared after the dialog object, so it runs before that object is destroyed.
        ~RestoreCmdUi() { SetCmdUi(previous); }
    } restore{SetCmdUi(&pointUi)};

    const int32_t sq = Add(new kCfWrap(new cfPolyg(std::vector<SPoint>{{0, 0}, {40, 0}, {40, 40}, {0, 40}})));
    const ShapeMemBlock before = d.Bytes();
    ui.editTo = SPoint(-10, -10);
    auto edit = Act(sq, [&](kCfWrap& s, kCmdMachine& mm) {
        event_cmd e(&ctx, 33140);
        // The vertex to edit is found by its position, not by an index.
        e.point = SPoint(0, 0);
        s.Ntfy_event(e, mm);
    });
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->GetDescription(), L"Edit Point");
    EXPECT_EQ(dynamic_cast<cfPolyg*>(Shape(sq).GetFigure())->Segments().front()->PtStart, SPoint(-10, -10));
    UndoRedo(*edit, before);

    // A turned square: an edited or removed vertex leaves the box the unrotated bounds.
    cfPolyg turned(std::vector<SPoint>{{0, 0}, {40, 0}, {40, 40}, {0, 40}});
    turned.RotateAbout(0.5, SPoint(20, 20));
    // Read after the turn, so the event points at where the vertex now is.
    const SPoint v0 = turned.Segments().front()->PtStart;
    for (int command : {33140, 33141}) {
        SCOPED_TRACE(command);
        // Each command gets its own copy, since the shape takes over the figure and the command
        // changes it.
        const int32_t id = Add(new kCfWrap(static_cast<cfPolyg*>(turned.Clone())));
        auto done = Act(id, [&](kCfWrap& s, kCmdMachine& mm) {
            event_cmd e(&ctx, command);
            e.point = v0;
            s.Ntfy_event(e, mm);
        });
        ASSERT_NE(done, nullptr);
        auto* p = dynamic_cast<cfPolyg*>(Shape(id).GetFigure());
        EXPECT_EQ(p->Segments().size(), command == 33140 ? 4u : 3u);
        EXPECT_EQ(p->GetRotation(), 0.0);
        const WorldRect b = p->GetBoundRect();
        EXPECT_EQ(p->GetWidth(), b.right - b.left);
        if (command == 33140) {
            // The moved vertex is also the end of the last segment, which has to follow or the
            // ring would come open.
            EXPECT_EQ(p->Segments().back()->PtStop, SPoint(-10, -10));
        }
    }
    // Merging at a triangle's vertex leaves it whole and adds no step.
    const int32_t tri = Add(new kCfWrap(new cfPolyg(std::vector<SPoint>{{0, 0}, {40, 0}, {20, 30}})));
    EXPECT_EQ(Act(tri, [&](kCfWrap& s, kCmdMachine& mm) {
                  event_cmd e(&ctx, 33141);
                  e.point = SPoint(40, 0);
                  s.Ntfy_event(e, mm);
              }),
              nullptr);
    EXPECT_EQ(dynamic_cast<cfPolyg*>(Shape(tri).GetFigure())->Segments().size(), 3u);
    // From here the dialog is cancelled, so the edit must record nothing.
    ui.editOk = false;
    EXPECT_EQ(Act(sq, [&](kCfWrap& s, kCmdMachine& mm) {
                  event_cmd e(&ctx, 33140);
                  e.point = SPoint(40, 0);
                  s.Ntfy_event(e, mm);
              }),
              nullptr);
    auto split = Act(sq, [&](kCfWrap& s, kCmdMachine& mm) {
        event_cmd e(&ctx, 33143);
        // A point in the middle of the right-hand side: the split turns four segments into five.
        e.point = SPoint(40, 20);
        s.Ntfy_event(e, mm);
    });
    ASSERT_NE(split, nullptr);
    EXPECT_EQ(dynamic_cast<cfPolyg*>(Shape(sq).GetFigure())->Segments().size(), 5u);
}

// Open's menu item and undo step are named by the string table in use.
TEST_F(WrapCommands, OpenIsNamedByTheStringTable)
{
    // Stays in force for the whole test, since both the menu and the step look the text up.
    test_strings::ScopedStringTable table({{5424, L"Ouvrir"}});
    wtLineMaker lines;
    wtCanvas canvas(100, 100);
    ctx.dc = canvas.dc.get();
    const int32_t sq = Add(new kCfWrap(new cfPolyg(std::vector<SPoint>{{0, 0}, {40, 0}, {40, 40}, {0, 40}})));
    event_mouse click(&ctx, MouseKind::RightUp, 0, SPoint(40, 20), SPoint());
    kCmdMachine menu(&d);
    Shape(sq).Ntfy_mouse(click, menu);
    std::wstring openText;
    for (auto& [cmd, text] : ui.menuItems)
        if (cmd == 33142)
            openText = text;
    EXPECT_EQ(openText, L"Ouvrir");
    auto open = Act(sq, [&](kCfWrap& s, kCmdMachine& mm) {
        event_cmd e(&ctx, 33142);
        e.point = SPoint(40, 20);
        s.Ntfy_event(e, mm);
    });
    ASSERT_NE(open, nullptr);
    EXPECT_EQ(open->GetDescription(), L"Ouvrir");
}

TEST_F(WrapCommands, LassoButtonsThroughTheWindow)
{
    kLasso lasso(new cfRect(SPoint(0, 0), 100, 100, 0));
    const kShapePath where(3, {1, 9});
    lasso.Ntfy_AddedToDocument(ctx, where);
    std::vector<int> msgs;
    for (auto& s : ui.sent)
        msgs.push_back(s.message);
    // The first message asks about the buttons, the two 1813 make them and the two 1815 show them;
    // flag 1 means shown and 0 hidden.
    EXPECT_EQ(msgs, (std::vector<int>{1812, 1813, 1813, 1815, 1815}));
    EXPECT_EQ(ui.sent[1].text, L"Print|0|Print the selected area");
    // The part id tells the two buttons apart: the second one, for the export, has 1.
    EXPECT_EQ(ui.sent[2].path.partId, 1);
    EXPECT_EQ(ui.sent[3].flag, 1);

    ui.sent.clear();
    event_mouse down(&ctx, MouseKind::LeftDown, 0, SPoint(0, 0), SPoint());
    kCmdMachine m(&d);
    lasso.Ntfy_DragBegin(down);
    // One message for each button, as the drag hides both until it ends.
    ASSERT_EQ(ui.sent.size(), 2u);
    EXPECT_EQ(ui.sent[0].flag, 0);
    lasso.Ntfy_DragEnd(down, m);
    EXPECT_EQ(ui.sent.back().flag, 1);
    // A handle drag hides both buttons too.
    ui.sent.clear();
    lasso.Ntfy_HandleDragStart(ctx);
    ASSERT_EQ(ui.sent.size(), 2u);
    EXPECT_EQ(ui.sent[0].message, 1815);
    EXPECT_EQ(ui.sent[0].flag, 0);
    EXPECT_EQ(ui.sent[1].flag, 0);

    lasso.Ntfy_OverlayButton(1);
    // A press is posted and not sent, so it appears in the other list of the recording interface.
    // Button 1 is the export button.
    ASSERT_EQ(ui.posted.size(), 1u);
    EXPECT_EQ(ui.posted[0].message, 1817);
    EXPECT_EQ(ui.posted[0].path, lasso.ExportButtonPath);

    // A command-button event names its button by path; another path is no button of it.
    const auto ids = [](const kShapePath& p) {
        // The event takes the path as a flat list in the order scene, layer, shape, part.
        return std::vector<uint32_t>{uint32_t(p.sceneId), uint32_t(p.layerId), uint32_t(p.shapeId),
                                     uint32_t(p.partId)};
    };
    kShapePath other = lasso.ExportButtonPath;
    // The path differs from the export button's in its last part alone, which must be enough to
    // turn it down.
    other.partId = 7;
    struct Case {
        const char* name;
        kShapePath path;
        int message;
    };
    const Case cases[] = {
        {"print button", lasso.PrintButtonPath, 1816},
        {"export button", lasso.ExportButtonPath, 1817},
        {"neither", other, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ui.posted.clear();
        lasso.Ntfy_CmdBtn(event_cmdBtn(&ctx, ids(c.path), 0));
        ASSERT_EQ(ui.posted.size(), c.message ? 1u : 0u);
        if (c.message) {
            EXPECT_EQ(ui.posted[0].message, c.message);
            EXPECT_EQ(ui.posted[0].path, c.path);
        }
    }

    ui.sent.clear();
    lasso.Invalidate(ctx);
    EXPECT_EQ(ui.sent.size(), 3u);  // asked, then both removed
    EXPECT_FALSE(ui.hasButtons);

    // A record without a drawing leaves the paths empty: the buttons are made but not
    // shown, and the next invalidation with a full record gives the lasso its paths.
    kLasso unplaced(new cfRect(SPoint(0, 0), 100, 100, 0));
    ui.sent.clear();
    unplaced.Ntfy_AddedToDocument(ctx, kShapePath(0, {1, 9}));
    msgs.clear();
    for (auto& s : ui.sent)
        msgs.push_back(s.message);
    EXPECT_EQ(msgs, (std::vector<int>{1812, 1813, 1813}));
    unplaced.Ntfy_Select(ctx);
    // Still the three messages from before: selecting sends nothing while the button paths are
    // empty.
    EXPECT_EQ(ui.sent.size(), 3u);
    unplaced.InvalidateAt(where, ctx);
    EXPECT_EQ(unplaced.PrintButtonPath, where);
}

TEST_F(WrapCommands, TextBoxNeedsText)
{
    struct EditUi : kCmdUi {
        std::wstring typed;
        bool EditText(kShape& target, const std::vector<uint32_t>&, kToolContext&) override
        {
            // A text already on the shape is changed in place; otherwise the style first has to be
            // given one.
            if (auto* t = dynamic_cast<ksText*>(target.GetStyle().FindText()))
                t->SetText(typed);
            else {
                LOGFONTW lf;
                InitDefaultLogFont(lf);
                target.GetStyle().EnsureTextStyle(lf, 1, 1, viColor(0), viColor(-1), 3)->SetText(typed);
            }
            return true;
        }
    } editUi;
    // Only EXPECT checks stand between here and the restore, so none of them can leave the test
    // with this local object installed.
    kCmdUi* previous = SetCmdUi(&editUi);
    // Only blanks count as empty: a line break alone is a text.
    for (const wchar_t* typed : {L"   ", L"Exit", L"\r\n"}) {
        SCOPED_TRACE(typed);
        editUi.typed = typed;
        kCmdMachine m(&d);
        m.PushId(1);
        auto box = std::make_unique<kCfTxt>(WorldRect{0, 500, 1000, 0});
        const bool added = box->Exec_CommitCreate(ctx, m, true);
        // Of the three texts just the first begins with a blank, and it is the one that must be
        // refused.
        EXPECT_EQ(added, typed[0] != L' ');
        EXPECT_EQ(d.Shapes().Shapes().size(), 0u);  // the temporary add is gone
        if (added) {
            // Releasing only on success leaves the box with the unique_ptr when it was refused, so
            // it has exactly one owner either way.
            kShape* raw = box.release();  // the add command owns it now
            EXPECT_EQ(m.CommandCount(), 1u);
            EXPECT_TRUE(raw->GetStyle().FlagBits & 2);
        }
    }
    SetCmdUi(previous);
}

// The box is shown in its layer while its text is typed: the temporary add repaints it
// before the dialog opens and its removal repaints it again.
TEST_F(WrapCommands, TextBoxShowsWhileItsTextIsTyped)
{
    struct CountingBox : kCfTxt {
        using kCfTxt::kCfTxt;
        int invalidated = 0;
        void Invalidate(kToolContext& c) override
        {
            ++invalidated;
            kCfTxt::Invalidate(c);
        }
    };
    struct EditUi : kCmdUi {
        CountingBox* box = nullptr;
        // Stays -1 if the dialog never opens, which makes the check for at least one repaint fail.
        int seen = -1;
        bool inLayer = false;
        wtDrawing* drawing = nullptr;
        bool EditText(kShape&, const std::vector<uint32_t>&, kToolContext&) override
        {
            // Notes how often the box was repainted before the dialog opened, to be set against
            // the count after its removal.
            seen = box->invalidated;
            inLayer = drawing->Shapes().Shapes().size() == 1;
            return false;  // cancelled: nothing is added
        }
    } editUi;
    kCmdUi* previous = SetCmdUi(&editUi);
    auto box = std::make_unique<CountingBox>(WorldRect{0, 500, 1000, 0});
    editUi.box = box.get();
    editUi.drawing = &d;
    kCmdMachine m(&d);
    m.PushId(1);
    EXPECT_FALSE(box->Exec_CommitCreate(ctx, m, true));
    SetCmdUi(previous);
    EXPECT_TRUE(editUi.inLayer);
    EXPECT_GE(editUi.seen, 1);
    EXPECT_GT(box->invalidated, editUi.seen);
    EXPECT_EQ(d.Shapes().Shapes().size(), 0u);
    EXPECT_EQ(m.CommandCount(), 0u);
}

// The crosswalk words reach a real crosswalk: style cycle, the one-foot width and a
// snap on a layer without streets, each undone to the bytes before.
TEST_F(WrapCommands, CrosswalkWordsOnARealCrosswalk)
{
    const int32_t id = Add(new kCfWrap(new cfCrossWalk(olLn(SPoint(0, 0), SPoint(3000, 0)), 600)));
    // Looks the figure up at each use, because undo and redo may replace it.
    auto crosswalk = [&] { return dynamic_cast<cfCrossWalk*>(Shape(id).GetFigure()); };
    ASSERT_NE(crosswalk(), nullptr);
    const ShapeMemBlock before = d.Bytes();
    auto style = Attrib(id, L"STYLENEXT", L"", 0);
    ASSERT_NE(style, nullptr);
    EXPECT_EQ(crosswalk()->style, 1);
    UndoRedo(*style, before);

    const ShapeMemBlock styled = d.Bytes();
    auto width = Attrib(id, L"SETDIMENSION", L"_width_", 40);
    ASSERT_NE(width, nullptr);
    // The 40 asked for is below the least width, so the foot is used.
    EXPECT_EQ(crosswalk()->Width(), 100);  // one foot at 100 units per foot
    UndoRedo(*width, styled);

    auto snap = Attrib(id, L"SNAP2ST", L"", 1);
    ASSERT_NE(snap, nullptr);
    EXPECT_TRUE(Shape(id).Flags & CfWrapFlag::SnapToStreetBdr);
    EXPECT_EQ(crosswalk()->Axis().GetStartPoint(), SPoint(0, 0));  // no street to fit to
}

// The crosswalk's smallest width is one foot, rounded with halves away from zero: at 625
// units per metre a foot is 190.5 units.
TEST_F(WrapCommands, CrosswalkFootRoundsHalvesAway)
{
    d.scale = DgmScale{2, 3, 1.0, 625};
    const int32_t id = Add(new kCfWrap(new cfCrossWalk(olLn(SPoint(0, 0), SPoint(3000, 0)), 600)));
    ASSERT_NE(Attrib(id, L"SETDIMENSION", L"_width_", 40), nullptr);
    // 625 times 0.3048 is exactly 190.5; rounding halves to the even number would give 190
    // instead.
    EXPECT_EQ(dynamic_cast<cfCrossWalk*>(Shape(id).GetFigure())->Width(), 191);
}

// A crosswalk's size is its width across the axis: the dimension string carries it,
// so a width equal to the axis length is still a change.
TEST_F(WrapCommands, CrosswalkDimensionIsItsWidthAcrossTheAxis)
{
    const int32_t id = Add(new kCfWrap(new cfCrossWalk(olLn(SPoint(0, 0), SPoint(3000, 0)), 600)));
    auto crosswalk = [&] { return dynamic_cast<cfCrossWalk*>(Shape(id).GetFigure()); };
    const int w = Shape(id).DrawnLineWeight();
    // The size offered for editing is the outer one, so the weight of the drawn line is added to
    // the 600 between the edges.
    EXPECT_EQ(Shape(id).Qry_DimensionString(), L"_width_=" + std::to_wstring(600 + w) + L";_rotation_=0.000000");

    const ShapeMemBlock before = d.Bytes();
    // The line weight comes off again, leaving 3000, the length of the axis. Comparing with the
    // length instead of the width would take this for no change.
    auto width = Attrib(id, L"SETDIMENSION", L"_width_", 3000 + w);
    ASSERT_NE(width, nullptr);
    EXPECT_EQ(crosswalk()->Width(), 3000);
    EXPECT_EQ(crosswalk()->Axis().GetEndPoint(), SPoint(3000, 0));
    UndoRedo(*width, before);
    // The same width again records nothing.
    EXPECT_EQ(Attrib(id, L"SETDIMENSION", L"_width_", 3000 + w), nullptr);
}

TEST_F(WrapCommands, CrosswalkWords)
{
    CrosswalkKnown crosswalks;
    const int32_t id = Add(new kCfWrap(new wtCrossWalk(SPoint(0, 0), 600, 3000, 0.0)));
    const ShapeMemBlock before = d.Bytes();
    auto style = Attrib(id, L"stylenext", L"", 0);
    ASSERT_NE(style, nullptr);
    // In this class a style step shows as one more unit of width, from 600 to 601.
    EXPECT_EQ(Shape(id).GetFigure()->GetWidth(), 601);
    EXPECT_EQ(style->GetDescription(), L"Change Style");
    UndoRedo(*style, before);

    const ShapeMemBlock unsnapped = d.Bytes();
    auto snap = Attrib(id, L"SNAP2ST", L"", 1);
    ASSERT_NE(snap, nullptr);
    EXPECT_TRUE(Shape(id).Flags & CfWrapFlag::SnapToStreetBdr);
    // Checked before UndoRedo, which executes the step a second time.
    EXPECT_EQ(crosswalks.fits, 1);
    UndoRedo(*snap, unsnapped);
    // The redo left the shape snapped, so this turns snapping off; that must go to the edges call
    // and not to another fit.
    Attrib(id, L"SNAP2ST", L"", 0);
    EXPECT_EQ(crosswalks.edges, 1);

    // Width: at least a foot (100 units per foot here).
    auto width = Attrib(id, L"SETDIMENSION", L"_width_", 40);
    ASSERT_NE(width, nullptr);
    EXPECT_EQ(Shape(id).GetFigure()->GetWidth(), 100);
    std::vector<std::pair<uint32_t, uint32_t>> flags;
    std::vector<uint16_t> ids;
    Shape(id).Qry_EditableProperties(L"", ids, flags);
    // Property 5 is the flag word, as in Qry_Flag, and 0x10 is the bit that may be edited on a
    // crosswalk.
    EXPECT_EQ(flags.back(), (std::pair<uint32_t, uint32_t>{5, 0x10}));
}

TEST_F(WrapCommands, PasteReplaceNeedsAnImageAndADib)
{
    std::vector<uint8_t> dib(40 + 16, 0);
    // The fields are header size, width and height; byte 14 holds the 24 bits per pixel.
    const int32_t h[3] = {40, 2, 2};
    std::memcpy(dib.data(), h, 12);
    dib[14] = 24;
    const int32_t id = Add(new kBM(WorldRect{0, 100, 200, 0}, std::span<const uint8_t>(dib), false));
    // The command stays off while no image maker is installed.
    EXPECT_FALSE(Shape(id).Qry_CommandEnabled(33139));
    std::wstring error;
    // Reads the local error text at each call: a text makes it fail with that message and a null
    // shape, an empty one makes it return a new shape.
    WrapNeighbourMakers::SetImage([&](const std::vector<uint8_t>&, std::wstring& e) -> kShape* {
        e = error;
        return error.empty() ? new kCfWrap(SPoint(0, 0), 5, 5) : nullptr;
    });
    auto paste = [&] {
        return Act(id, [&](kCfWrap& s, kCmdMachine& mm) {
            event_cmd e(&ctx, 33139);
            s.Ntfy_event(e, mm);
        });
    };
    EXPECT_EQ(paste(), nullptr);  // nothing on the clipboard
    ui.clipboardDib = dib;
    error = L"bad image";
    EXPECT_EQ(paste(), nullptr);
    // The maker's message must reach the user, and the shape stays as it was.
    EXPECT_EQ(ui.error, L"bad image");
    error.clear();
    const WorldRect bounds = Shape(id).GetBounds();
    auto m = paste();
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(d.Shapes().Shapes().size(), 1u);
    auto* image = dynamic_cast<kCfWrap*>(d.Shapes().Shapes().front());
    // The maker returned a 5 by 5 shape; the replacement is fitted to the bounds of the bitmap it
    // takes over.
    EXPECT_EQ(image->GetFigure()->GetBoundRect(), bounds);
    // The maker refers to locals of this test, so it must not stay installed.
    WrapNeighbourMakers::SetImage(nullptr);
}

TEST_F(WrapCommands, TextToolClickMakesAnInchBox)
{
    wtCanvas canvas(200, 200);
    canvas.dc->SetScaleRecord(DgmScale(2, 2, 10.0, 100));
    ctx.dc = canvas.dc.get();
    kCfTxt box(WorldRect{0, 0, 0, 0});
    kCmdMachine m(&d);
    // A plain click, no move between press and release.
    event_mouse down(&ctx, MouseKind::LeftDown, 0, SPoint(50, -50), SPoint());
    event_mouse up(&ctx, MouseKind::LeftUp, 0, SPoint(52, -51), SPoint());
    // 0 means that creation goes on; the release answers 2, which ends it.
    EXPECT_EQ(box.Qry_CreateCursor(down, m), 0);
    EXPECT_EQ(box.Qry_CreateCursor(up, m), 2);
    // The pointer moved just two units across and one down, so the size cannot come from the drag:
    // a click gives a fixed 1500 by 500 box centred on the release point.
    EXPECT_EQ(box.GetFigure()->GetWidth(), 1500);
    EXPECT_EQ(box.GetFigure()->GetHeight(), 500);
    EXPECT_EQ(box.GetFigure()->GetBoxCenter(), SPoint(52, -51));
}

} // namespace
