// The panel's selection readers, command planners and the commands they send, on a
// drawing of real shapes: each command is one undo step and undo restores the bytes.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "core/vi_color.h"
#include "drawing/drawing.h"
#include "drawing/layer.h"
#include "figures/cf_wrap.h"
#include "figures/closed_figures.h"
#include "lines/artic.h"
#include "lines/ln_wrap.h"
#include "figures/ol_arc.h"
#include "shapes/drawing_context.h"
#include "shapes/events.h"
#include "streets/street.h"
#include "tests/support/string_table.h"
#include "ui/propbar/core/propbar_commands.h"
#include "ui/propbar/core/propbar_definition.h"
#include "ui/propbar/core/propbar_selection.h"

namespace {

// The variable exists for the sake of the call, which runs while the program's globals are
// initialised and so ahead of the tests.
const bool g_propbarEnglishStrings = test_strings::EnglishForEveryTest();

using propbar::PropBarCommand;
using propbar::PropBarSelection;

// Fills the window slot of the tool context. Repaint requests end here, so commands can run
// without a real window.
class PropBarNullWindow : public kViewWindow {
public:
    void InvalidateDeviceRect(const RECT&, bool) override {}
};

// Gives each test a fresh drawing with one layer, "Shapes", holding two rectangles a and b. Tests
// build a selection from paths, plan a command, send it with ctx and compare saved bytes before
// and after.
class PropBarModel : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so no test starts with a null
        // dc or null shapes.
        ASSERT_TRUE(image.CreateImageDC(400, 400));
        dc = std::make_unique<SDC>(&image, &drawing.GetScale(), 1);
        dc->FitWorldToDevice(RECT{0, 0, 400, 400}, WorldRect{-500, 1500, 1500, -500}, 0);
        ctx.dc = dc.get();
        ctx.window = &window;
        ctx.drawing = &drawing;
        layer = drawing.AddLayer(L"Shapes");
        drawing.SetActiveLayer(L"Shapes", &ctx);
        a = new kCfWrap(new cfRect(SPoint(100, 100), 200, 100, 0.0));
        b = new kCfWrap(new cfRect(SPoint(600, 100), 100, 100, 0.0));
        layer->AddShape(a, false);
        layer->AddShape(b, false);
    }
    // A path lists ids from the outside in: the layer, then the shape. A component inside a shape
    // is reached by appending its own id, as the street test does.
    std::vector<uint32_t> PathOf(kShape* s) { return {uint32_t(layer->GetId()), uint32_t(s->GetId())}; }
    // Joins the saved form of the layer's shapes in their order. Two equal results mean that every
    // saved property is back, not just the one a test changed.
    std::vector<uint8_t> LayerBytes()
    {
        std::vector<uint8_t> out;
        for (kShape* s : layer->GetShapes().Shapes()) {
            auto bytes = SaveObjectToMemory(*s);
            out.insert(out.end(), bytes->begin(), bytes->end());
        }
        return out;
    }
    // Goes through the drawing's command routing and not straight to its history. One call takes
    // back one step, so a test that sends two commands calls it twice.
    void Undo()
    {
        event_cmd e(&ctx, 57643);
        drawing.RouteCommand(e);
    }

    // Declared before dc, which keeps its address. Members are destroyed in reverse order, so dc
    // goes first.
    CDC image;
    std::unique_ptr<SDC> dc;
    PropBarNullWindow window;
    kToolContext ctx;
    kDrawing drawing;
    kLayer* layer = nullptr;
    kCfWrap* a = nullptr;
    kCfWrap* b = nullptr;
};

TEST_F(PropBarModel, ClassNamesHideMaskAndMissingPaths)
{
    // The path {999, 1} leads to no shape. It is skipped without spoiling the valid one, so the
    // selection has one shape, not two.
    PropBarSelection one(drawing, {PathOf(a), {999, 1}});
    ASSERT_EQ(one.Shapes().size(), 1u);
    EXPECT_EQ(propbar::MakeClassKey(one.ClassNames()), L"kcfwrap");
    // The selection was built before these changes and still reports them, so it reads the shapes
    // anew on each question. Property 70 supplies the part of the key after the colon.
    a->SetProperty(70, L"Sign");
    a->SetProperty(4, L"6");
    EXPECT_EQ(propbar::MakeClassKey(one.ClassNames()), L"kcfwrap:sign");
    // The mask comes from the text of property 4, here "6", which is bits 2 and 4 together.
    EXPECT_EQ(one.HideMask(), 6u);
    EXPECT_EQ(a->GetSettingsPageId(), 1163);

    PropBarSelection two(drawing, {PathOf(a), PathOf(b)});
    EXPECT_EQ(propbar::MakeClassKey(two.ClassNames()), L"multiple");
    // Shape a still carries its 6, but with more than one shape selected the mask is 0 and nothing
    // is hidden.
    EXPECT_EQ(two.HideMask(), 0u);
    // rfind with position 0 is a prefix test; the names after "Shapes: " are left open.
    EXPECT_EQ(two.ShapeNamesText().rfind(L"Shapes: ", 0), 0u);
}

// An articulated symbol's panel variant follows its profile: a pointer line makes it a
// callout, the Class "efp" an efp, a label box a text symbol.
TEST_F(PropBarModel, AnArticulatedSymbolsFilterKeyIsItsProfile)
{
    // Makes a square part of side w. The name goes into property 17, by which joints refer to
    // parts; a null name leaves the part anonymous.
    auto box = [](int cx, int w, const wchar_t* name) {
        auto* b = new kCfWrap(new cfRect(SPoint(cx, 0), w, w, 0.0));
        if (name)
            b->SetProperty(17, name);
        return b;
    };
    // A small box that ties parts together by name: property 50 names the parent and property 51
    // the child. Without a child it marks a free end.
    auto joint = [&](int x, const wchar_t* parent, const wchar_t* child) {
        kCfWrap* j = box(x, 10, nullptr);
        j->SetProperty(50, parent);
        if (child)
            j->SetProperty(51, child);
        return j;
    };
    // The line runs from x 50 to 450 and has a joint at each end. The first links it to the
    // primary box; the second, with no child, is the tip.
    auto pointer = [&] {
        auto* line = new kLnWrap(new olLn(SPoint(50, 0), SPoint(450, 0)));
        line->SetProperty(17, L"Pointer");
        line->Exec_FlagSet(1, ArticFlag::ProjComp, true);
        return std::vector<kShape*>{box(0, 100, L"ArticPrimary"), line, joint(50, L"ArticPrimary", L"Pointer"),
                                    joint(450, L"Pointer", nullptr)};
    };
    auto labelled = [&] {
        kCfWrap* label = box(0, 40, nullptr);
        // This text is what sets the box apart from a plain part and makes the symbol a text
        // symbol.
        label->SetProperty(12, L"5");
        return std::vector<kShape*>{box(0, 100, L"ArticPrimary"), label};
    };
    // The first row has both a pointer and the class "efp", and the pointer wins. The second shows
    // that the class is matched regardless of case. The last has neither and gives an empty key.
    const struct {
        std::function<std::vector<kShape*>()> parts;
        const wchar_t* cls;
        const wchar_t* key;
    } cases[] = {
        {pointer, L"efp", L"callout"},
        {[&] { return std::vector<kShape*>{box(0, 100, L"ArticPrimary")}; }, L"EFP", L"efp"},
        {labelled, L"", L"text"},
        {[&] { return std::vector<kShape*>{box(0, 100, L"ArticPrimary")}; }, L"", L""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        std::vector<kShape*> parts = c.parts();
        auto* symbol = new kArtic(parts);
        symbol->SetProperty(21, c.cls);
        layer->AddShape(symbol, false);
        EXPECT_EQ(PropBarSelection(drawing, {PathOf(symbol)}).FilterKey(), c.key);
        // Removing the symbol hands it back to the test, which deletes it, so each row starts from
        // a layer holding just a and b.
        delete layer->GetShapes().RemoveById(symbol->GetId());
    }
}

// A street has no key of its own: its straight or curved axis picks the variant, and a
// change of it makes the panel's key stale.
TEST_F(PropBarModel, AStreetsFilterKeyIsItsAxisProfile)
{
    auto* street = new kStrt(SPoint(-1000, 0), SPoint(1000, 0), nullptr, 2, 1200, 480, 0);
    auto* other = new kStrt(SPoint(0, -1000), SPoint(0, 1000), nullptr, 2, 1200, 480, 0);
    layer->AddShape(street, false);
    layer->AddShape(other, false);
    PropBarSelection one(drawing, {PathOf(street)});
    EXPECT_EQ(one.FilterKey(), L"arc_s");
    auto arc = std::make_unique<olArc>(SPoint(-1000, 0), SPoint(1000, 0));
    // Both ends lie on y 0, so a through point at y 400 is what bends the axis.
    arc->SetThroughPoint(SPoint(0, 400));
    street->axis.SetFigure(std::move(arc));
    // The same selection object now gives the other answer: the key is worked out on each call, so
    // a panel that stored it has to ask again after a change.
    EXPECT_EQ(one.FilterKey(), L"arc_c");
    // More than one street gives no key, whatever their axes are.
    EXPECT_EQ(PropBarSelection(drawing, {PathOf(street), PathOf(other)}).FilterKey(), L"");

    // A stripe picked out of the street answers for its second outline: a laid-out chain
    // has no key, a stored arc its own straight or curved word.
    kSCStrp* stripe = street->components.FirstStripe();
    ASSERT_TRUE(stripe);
    std::vector<uint32_t> path = PathOf(street);
    // The third id leads into the street, and Single() below must return the stripe itself, not
    // the street around it.
    path.push_back(uint32_t(stripe->GetId()));
    PropBarSelection picked(drawing, {path});
    ASSERT_EQ(picked.Single(), stripe);
    EXPECT_EQ(picked.FilterKey(), L"");
    auto bent = std::make_unique<olArc>(SPoint(-1000, 600), SPoint(1000, 600));
    bent->SetThroughPoint(SPoint(0, 1000));
    stripe->secondOutline.SetFigure(std::move(bent));
    EXPECT_EQ(picked.FilterKey(), L"arc_c");
    // An arc that was given no through point counts as straight, just like the street's axis at
    // the start.
    stripe->secondOutline.SetFigure(std::make_unique<olArc>(SPoint(-1000, 600), SPoint(1000, 600)));
    EXPECT_EQ(picked.FilterKey(), L"arc_s");
}

TEST_F(PropBarModel, LineWidthIsOneUndoStepAndTheSameValueSendsNothing)
{
    const std::vector<uint8_t> before = LayerBytes();
    PropBarSelection sel(drawing, {PathOf(a)});
    int32_t width = 0;
    // The result is ignored on purpose: only the width is needed, as the text the field would be
    // showing.
    sel.ReadLineWidth(width);
    const std::wstring current = drawing.GetScale().FormatLuAsPoints(width);
    auto plan = propbar::PlanSmallLength(L"LINEWIDTH", L"4", 0, 4, current, drawing.GetScale());
    // parsed and command answer different questions. Unreadable text clears parsed; readable text
    // that changes nothing keeps parsed true and leaves command empty. A caller must therefore
    // check command before using it.
    ASSERT_TRUE(plan.parsed);
    ASSERT_TRUE(plan.command);
    EXPECT_EQ(plan.command->word, L"LINEWIDTH");
    EXPECT_GT(plan.command->number1, 0);
    EXPECT_NE(sel.Send(*plan.command, &ctx), 0);
    EXPECT_EQ(drawing.History().Count(), 1u);
    // Reading the width back from the shape proves that the command reached it with the planned
    // number.
    ASSERT_TRUE(sel.ReadLineWidth(width));
    EXPECT_EQ(width, plan.command->number1);

    // The same value again: nothing to send.
    const auto again = propbar::PlanSmallLength(L"LINEWIDTH", L"4", 0, 4,
                                                drawing.GetScale().FormatLuAsPoints(width), drawing.GetScale());
    EXPECT_TRUE(again.parsed);
    EXPECT_FALSE(again.command);
    // Even with nothing to send the plan carries the text to show, so the field can be rewritten
    // in its usual form.
    EXPECT_EQ(again.display, plan.display);

    Undo();
    EXPECT_EQ(LayerBytes(), before);
    // Text that is not a length is refused and not taken as 0.
    EXPECT_FALSE(propbar::PlanSmallLength(L"LINEWIDTH", L"wide", 0, 4, L"", drawing.GetScale()).parsed);
}

TEST_F(PropBarModel, OneActionChangesEverySelectedShape)
{
    const std::vector<uint8_t> before = LayerBytes();
    PropBarSelection sel(drawing, {PathOf(a), PathOf(b)});
    int16_t pattern = 0;
    sel.ReadFillPattern(pattern);
    const auto fill = propbar::PlanColorPick(0, 0x00FF00, pattern);
    ASSERT_TRUE(fill);
    // A pattern of 0 becomes 1 when a colour is picked; another pattern is passed on as it was.
    EXPECT_EQ(fill->number2, pattern == 0 ? 1 : pattern);
    EXPECT_NE(sel.Send(*fill, &ctx), 0);
    // Two shapes changed by one Send still make a single undo step.
    EXPECT_EQ(drawing.History().Count(), 1u);
    int32_t colour = 0;
    EXPECT_TRUE(sel.ReadFillColor(colour));
    EXPECT_EQ(colour, 0x00FF00);

    // Different line colours: not uniform, the first path's value.
    PropBarSelection first(drawing, {PathOf(a)});
    ASSERT_NE(first.Send(*propbar::PlanColorPick(1, 0x0000FF, 0), &ctx), 0);
    int32_t line = 0;
    // A false result does not mean that the output is untouched: the value is filled in and merely
    // not shared by all the shapes.
    EXPECT_FALSE(sel.ReadLineColor(line));
    EXPECT_EQ(line, 0x0000FF);

    // Two commands were sent, the fill for both shapes and the line colour for a, so it takes two
    // undos to get the first bytes back.
    Undo();
    Undo();
    EXPECT_EQ(LayerBytes(), before);
    // Colours end at 0xFFFFFF, so one past that gives no command. -1 is the exception: it is
    // accepted and sets the pattern to 0 even if 5 was passed in.
    EXPECT_FALSE(propbar::PlanColorPick(0, 0x1000000, 1));
    EXPECT_EQ(propbar::PlanColorPick(0, -1, 5)->number2, 0);
    EXPECT_EQ(propbar::PlanColorPick(11, 7, 0)->word, L"CUSTOMCOLORSET");
    EXPECT_FALSE(propbar::PlanColorPick(4, 7, 0));
}

TEST_F(PropBarModel, TextFieldsShowOneLine)
{
    PropBarSelection sel(drawing, {PathOf(a)});
    // The text has both a line break and a tab to tell the fields apart. Field 4682 shows all of
    // it, 4689 the part before the tab and 4690 the part after it. Line breaks appear as "~",
    // while the tab stays.
    a->SetText(&drawing, PathOf(a), L"one\r\ntwo\tthree");
    EXPECT_EQ(sel.GetTextFieldValue(4682), L"one~two\tthree");
    EXPECT_EQ(sel.GetTextFieldValue(4689), L"one~two");
    EXPECT_EQ(sel.GetTextFieldValue(4690), L"three");
    a->SetText(&drawing, PathOf(a), L"plain");
    // Without a tab there is no second part, and the field is empty instead of repeating the text.
    EXPECT_EQ(sel.GetTextFieldValue(4690), L"");
    // The way back from field to shape: each "~" becomes a carriage return and line feed.
    EXPECT_EQ(propbar::TildeToLineBreaks(L"a~b"), L"a\r\nb");
    PropBarSelection two(drawing, {PathOf(a), PathOf(b)});
    // With two shapes the field stays empty, although a has a text.
    EXPECT_EQ(two.GetTextFieldValue(4682), L"");
}

TEST_F(PropBarModel, TextHeights)
{
    const DgmScale& scale = drawing.GetScale();
    // A negative height is in twips, 20 to the point, so -210 shows as 10.5. A positive height is
    // a length in drawing units.
    EXPECT_EQ(propbar::FormatTextHeight(-210, false, 1.0, scale), L"10.5 Pts");
    EXPECT_EQ(propbar::FormatTextHeight(-240, false, 1.0, scale), L"12 Pts");
    // Following the drawing: a length.
    EXPECT_EQ(propbar::FormatTextHeight(-240, true, 1.0, scale), scale.FormatLu(scale.TwipsToLu(240)));
    EXPECT_EQ(propbar::FormatTextHeight(500, false, 1.0, scale), scale.FormatLu(500));

    auto pts = propbar::PlanTextHeight(L"12 pt", 0, 2, L"", scale);
    ASSERT_TRUE(pts.command);
    EXPECT_EQ(pts.command->argument, L"TWIPS");
    // 12 points times 20 gives 240. The argument TWIPS or LU tells the receiver which unit the
    // number is in, so the two must be set together.
    EXPECT_EQ(pts.command->number1, 240);
    // Step 3 from 72 points leaves the height where it is, so there is nothing to send.
    EXPECT_FALSE(propbar::PlanTextHeight(L"72 Pts", 3, 2, L"72 Pts", scale).command);
    auto clamped = propbar::PlanTextHeight(L"3 pt", 0, 2, L"", scale);
    ASSERT_TRUE(clamped.command);
    // 3 points would be 60 twips; the plan raises it to 80, the lower limit of 4 points.
    EXPECT_EQ(clamped.command->number1, 80);
    auto length = propbar::PlanTextHeight(L"1 ft", 0, 2, L"", scale);
    ASSERT_TRUE(length.command);
    EXPECT_EQ(length.command->argument, L"LU");
    EXPECT_FALSE(propbar::PlanTextHeight(L"tall", 0, 2, L"", scale).parsed);
}

TEST_F(PropBarModel, DimensionFields)
{
    // Feet, 100 units a foot.
    const DgmScale scale(2, 2, 20.0, 100);
    EXPECT_EQ(propbar::FormatDimensionField(L"_rotation_", L"_rotation_=1.5707963;", scale), L"90\u00B0");
    // A full turn is shown as 0 degrees, not 360.
    EXPECT_EQ(propbar::FormatDimensionField(L"_rotation_", L"_rotation_=6.2831853;", scale), L"0\u00B0");
    EXPECT_EQ(propbar::FormatDimensionField(L"_pitch_", L"_pitch_=6;", scale), L"6:12");
    // A key missing from the dimension text reads as 0 for a count.
    EXPECT_EQ(propbar::FormatDimensionField(L"_rows_", L"", scale), L"0");
    EXPECT_EQ(propbar::FormatDimensionField(L"_width_", L"_width_=1200;", scale), scale.FormatLu(1200));

    using T = PropBarCommand::Target;
    // Each row is one edit of a dimension field and the command it should lead to. Text is read by
    // kind of key: "abc" counts as 0 for a rotation but is refused for a width, and blank text is
    // accepted without sending anything.
    struct Case {
        const wchar_t* key;
        const wchar_t* text;
        // Applied after the text is read: 1 adds one and 2 takes one away, so "3" with step 1
        // gives 4 and 0 degrees with step 2 gives -1.
        int step;
        // The current values the entry is compared with. 6.2657320 radians is 359 degrees, so
        // typing 359 sends nothing.
        const wchar_t* dims;
        bool street;
        bool parsed;
        const wchar_t* word; // null: nothing sent
        // For "_pitch_" the number stops at 12: "14:12" sends 12, and "14" sends nothing when the
        // pitch is already 12. Lengths are in drawing units, so 10 ft at 100 units a foot is 1000.
        int n1, n2;
        // Street components differ by key. A width becomes SETREGIONWIDTH for the parent, with the
        // component id 77 first and the width second. A length goes to the parent with the id
        // second. "_dash_" goes out like an ordinary dimension.
        T target;
    } cases[] = {
        {L"_rotation_", L"0\u00B0", 2, L"_rotation_=0.0;", false, true, L"SETDIMENSION", -1, 0, T::Every},
        {L"_rotation_", L"359", 0, L"_rotation_=6.2657320;", false, true, nullptr, 0, 0, T::Every},
        {L"_rotation_", L"abc", 0, L"_rotation_=1.0;", false, true, L"SETDIMENSION", 0, 0, T::Every},
        {L"_rows_", L"1", 2, L"_rows_=1;", false, true, nullptr, 0, 0, T::Every},
        {L"_rows_", L"3", 1, L"_rows_=1;", false, true, L"SETDIMENSION", 4, 0, T::Every},
        {L"_pitch_", L"14:12", 0, L"_pitch_=6;", false, true, L"SETDIMENSION", 12, 0, T::Every},
        {L"_pitch_", L"14", 0, L"_pitch_=12;", false, true, nullptr, 0, 0, T::Every},
        {L"_pitch_", L"6", 0, L"_pitch_=2;", false, true, L"SETDIMENSION", 6, 0, T::Every},
        // A number past the int range, stepped up, stays at the top of the range.
        {L"_pitch_", L"99999999999", 1, L"_pitch_=6;", false, true, L"SETDIMENSION", 12, 0, T::Every},
        {L"_rows_", L"99999999999", 1, L"_rows_=1;", false, true, L"SETDIMENSION", 2147483647, 0, T::Every},
        {L"_rotation_", L"99999999999", 1, L"_rotation_=0.0;", false, true, L"SETDIMENSION", 2147483647, 0, T::Every},
        {L"_width_", L"   ", 0, L"_width_=100;", false, true, nullptr, 0, 0, T::Every},
        {L"_width_", L"abc", 0, L"_width_=100;", false, false, nullptr, 0, 0, T::Every},
        {L"_width_", L"10 ft", 0, L"_width_=100;", true, true, L"SETREGIONWIDTH", 77, 1000, T::Parent},
        {L"_dash_", L"10 ft", 0, L"_dash_=100;", true, true, L"SETDIMENSION", 1000, 0, T::Every},
        {L"_length_", L"10 ft", 0, L"_length_=100;", true, true, L"SETDIMENSION", 1000, 77, T::Parent},
        {L"_width_", L"10 ft", 0, L"_width_=1000;", false, true, nullptr, 0, 0, T::Every},
        {L"_width_", L"10", 0, L"_width_=1000;", false, true, nullptr, 0, 0, T::Every},
    };
    for (const Case& c : cases) {
        propbar::DimensionRequest r;
        r.key = c.key;
        r.text = c.text;
        r.step = c.step;
        r.dimensions = c.dims;
        r.description = L"Desc";
        r.streetComponent = c.street;
        // Set for every row, but it must show up only in the commands that go to the parent.
        r.componentId = 77;
        r.singlePathWithParent = true;
        const auto plan = propbar::PlanDimension(r, scale);
        EXPECT_EQ(plan.parsed, c.parsed) << c.key << " " << c.text;
        // This has to be an ASSERT, since the lines after it dereference the command.
        ASSERT_EQ(bool(plan.command), c.word != nullptr) << c.key << " " << c.text;
        if (!c.word)
            continue;
        EXPECT_EQ(plan.command->word, c.word) << c.key << " " << c.text;
        EXPECT_EQ(plan.command->number1, c.n1) << c.key << " " << c.text;
        EXPECT_EQ(plan.command->number2, c.n2) << c.key << " " << c.text;
        EXPECT_EQ(plan.command->target, c.target) << c.key << " " << c.text;
        // The key and its description travel with SETDIMENSION only, so the region width row is
        // left out of this check.
        if (c.word == std::wstring(L"SETDIMENSION")) {
            EXPECT_EQ(plan.command->value1, c.key);
            EXPECT_EQ(plan.command->value2, L"Desc");
        }
    }
}

TEST_F(PropBarModel, ArrowWidthsAreTheShapesOwnAndMustAgree)
{
    auto* arrow = new kLnWrap(new olLn(SPoint(0, 0), SPoint(1000, 0)));
    // Set directly on the shape before it joins the layer, so the test is about reading and
    // involves no command.
    arrow->Terminator.WidthLu = 40;
    auto* other = new kLnWrap(new olLn(SPoint(0, 500), SPoint(1000, 500)));
    other->Terminator.WidthLu = 40;
    layer->AddShape(arrow, false);
    layer->AddShape(other, false);
    struct Case {
        std::vector<kShape*> shapes;
        int32_t width;
        bool same;
    };
    const Case cases[] = {
        {{arrow}, 40, true},
        {{arrow, other}, 40, true},
        {{a}, 0, true}, // no terminator: 0
        {{arrow, a}, 40, false},
    };
    for (const Case& c : cases) {
        std::vector<std::vector<uint32_t>> paths;
        for (kShape* s : c.shapes)
            paths.push_back(PathOf(s));
        // Starting from -1 shows that the 0 for a shape without a terminator was really written.
        int32_t width = -1;
        EXPECT_EQ(PropBarSelection(drawing, paths).ReadArrowWidth(width), c.same) << c.shapes.size();
        EXPECT_EQ(width, c.width);
    }
    int32_t none = -1;
    // An empty selection has no common width and so answers false, unlike a shape whose width is
    // 0.
    EXPECT_FALSE(PropBarSelection(drawing, {}).ReadArrowWidth(none));
}

TEST(PropBarAttributeRows, EntriesEndWithABar)
{
    using Rows = std::vector<std::pair<std::wstring, std::wstring>>;
    // An entry is split at its first "=", so "a=b=c" keeps "b=c" as its value. A missing "=" gives
    // an empty value and a leading one an empty name; neither drops the row.
    const std::pair<std::wstring, Rows> cases[] = {
        {L"Size=2 MB|Taken=today|", {{L"Size", L"2 MB"}, {L"Taken", L"today"}}},
        {L"Size=2 MB|Taken=today", {{L"Size", L"2 MB"}}}, // a last entry without its bar
        {L"Name only|=x|", {{L"Name only", L""}, {L"", L"x"}}},
        {L"a=b=c|", {{L"a", L"b=c"}}},
        {L"", {}},
    };
    // The narrow copy is only for the failure message and works because these texts are plain
    // ASCII.
    for (const auto& [text, rows] : cases)
        EXPECT_EQ(propbar::AttributeRows(text), rows) << std::string(text.begin(), text.end());
}

TEST(PropBarOptions, ParseOptionsAndSteps)
{
    EXPECT_EQ(propbar::LengthOptions(true), 3);
    EXPECT_EQ(propbar::LengthOptions(false), 2);
    // The 4 for these arguments is the number the line width test hands to PlanSmallLength, so a
    // change here has to be carried over there.
    EXPECT_EQ(propbar::SmallLengthOptions(false, 0), 4);
    EXPECT_EQ(propbar::SmallLengthOptions(true, 0), 5);
    EXPECT_EQ(propbar::SmallLengthOptions(true, 4), 6);
    // The result is the pair of step numbers belonging to an option: 5 has its own pair, while 0
    // gets 3 and 4.
    EXPECT_EQ(propbar::SmallLengthSteps(5), (std::pair{5, 6}));
    EXPECT_EQ(propbar::SmallLengthSteps(0), (std::pair{3, 4}));
}

} // namespace
