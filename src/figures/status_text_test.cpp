// Status-bar texts of the figures and the wrapped-figure shape, with a small string
// table installed in place of the resource library.
#include <gtest/gtest.h>

#include <map>

#include "core/res_string.h"
#include "core/settings_mgr.h"
#include "figures/cf_wrap.h"
#include "figures/closed_figures.h"
#include "figures/crosswalk.h"
#include "figures/lasso.h"
#include "figures/offset_arc.h"
#include "figures/poly.h"
#include "figures/poly_offset_arc.h"
#include "figures/rounded_wrap.h"
#include "figures/text_box.h"
#include "shapes/dgm_scale.h"
#include "shapes/handles.h"
#include "shapes/style_elements.h"
#include "tests/support/string_table.h"

namespace {

// Scoped string source: the constructor installs the loader and the destructor clears it, so it
// has to live as long as texts are being built.
struct StringTable {
    StringTable()
    {
        SetResStringLoader([](uint32_t id) -> std::wstring {
            static const std::map<uint32_t, std::wstring> table{
                {5693, L" x "},           {5694, L"Width: "},
                {5695, L"Radius: "},      {5698, L"Length: "},
                {5404, L"Offset"},        {4903, L"To draw a rectangle"},
                {5091, L"To draw a text box"},
            };
            // An id outside the table gives an empty string, which LoadPrompt reports as 0; the
            // lasso check below relies on it.
            auto it = table.find(id);
            return it == table.end() ? std::wstring() : it->second;
        });
    }
    ~StringTable() { SetResStringLoader({}); }
};

// Runs the resting text of each listed figure through the base class call, then checks handle and
// creation texts on figures with known side lengths.
TEST(StatusTexts, FiguresTable)
{
    StringTable strings;
    const DgmScale scale(2, 2, 48.0, 100);
    // Expected numbers go through the same formatter, so the cases check labels, chosen sizes and
    // rounding, not number formatting.
    auto L = [&](int32_t v) { return scale.FormatLu(v); };
    olArc curved({0, 0}, {1000, 0});
    curved.SetThroughPoint({500, 200});
    // Shifts of 100 and 50 are half distances, hence the expected 200 and 100. Built ahead of the
    // table because its fields are set after construction.
    auto shifted = std::make_unique<olPolyOffsetArc>(olPolyArc(std::vector<SPoint>{{0, 0}, {1000, 0}, {2000, 0}}));
    shifted->StartOffsetDist = 100;
    shifted->StopOffsetDist = 50;
    const struct {
        const char* name;
        std::unique_ptr<kFigure> figure;
        std::wstring text;
    } cases[] = {
        {"rectangle", std::make_unique<cfRect>(SPoint(0, 0), 300, 200, 0.0), L(300) + L" x " + L(200)},
        {"rounded rectangle: the rectangle's", std::make_unique<cfRndRect>(SPoint(0, 0), 300, 200, 0.0, 9),
         L(300) + L" x " + L(200)},
        {"square", std::make_unique<cfSq>(SPoint(0, 0), 250, 0.0), L"Width: " + L(250)},
        {"circle", std::make_unique<cfCirc>(SPoint(0, 0), 125), L"Radius: " + L(125)},
        {"round ellipse, half rounded toward zero", std::make_unique<cfEllip>(SPoint(0, 0), 301, 301, 0.0),
         L"Radius: " + L(150)},
        {"ellipse", std::make_unique<cfEllip>(SPoint(0, 0), 300, 100, 0.0), L(300) + L" x " + L(100)},
        {"polygon: nothing of its own", std::make_unique<cfPolyg>(std::vector<SPoint>{{0, 0}, {10, 0}, {0, 10}}), L""},
        {"crosswalk", std::make_unique<cfCrossWalk>(olLn({0, 0}, {1000, 0}), 600), L"Width: " + L(600)},
        {"outline base: its length", std::make_unique<outlineFigure>(), L"Length: " + L(0)},
        {"line", std::make_unique<olLn>(SPoint(0, 0), SPoint(300, 400)), L"Length: " + L(500)},
        {"straight arc", std::make_unique<olArc>(SPoint(0, 0), SPoint(0, 77)), L"Length: " + L(77)},
        {"curved arc: nothing", std::make_unique<olArc>(curved), L""},
        {"chain of one segment: the segment's", std::make_unique<olPolyArc>(std::vector<SPoint>{{0, 0}, {9, 0}}),
         L"Length: " + L(9)},
        {"chain", std::make_unique<olPolyArc>(std::vector<SPoint>{{0, 0}, {9, 0}, {9, 10}}), L"Length: " + L(19)},
        {"offset arc", std::make_unique<olOffsetArc>(olArc({0, 0}, {1000, 0}), 50.0, 1.33, 0.5),
         L"Offset: " + L(100)},
        {"offset arc without shift", std::make_unique<olOffsetArc>(olArc({0, 0}, {1000, 0}), 0.0, 1.33, 0.5), L""},
        {"both shifts", std::move(shifted),
         L"Offset 1: " + L(200) + L"   Offset 2: " + L(100)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::wstring out;
        c.figure->AppendStatusText(out, scale);
        EXPECT_EQ(out, c.text);
    }

    // Handle drags and creation.
    std::wstring out;
    cfCirc circle(SPoint(0, 0), 125);
    // A handle drag on the circle yields the width, 2 * 125 = 250, in place of the radius.
    circle.AppendHandleStatusText(out, scale, 5, 0);
    EXPECT_EQ(out, L"Width: " + L(250));  // the square's
    out.clear();
    olPolyArc chain(std::vector<SPoint>{{0, 0}, {9, 0}, {9, 10}});
    // Index 1 is the side from (9, 0) to (9, 10), of length 10.
    chain.AppendHandleStatusText(out, scale, 4, 1);
    EXPECT_EQ(out, L"Length: " + L(10));
    out.clear();
    chain.AppendHandleStatusText(out, scale, 4, 2);  // no such segment
    EXPECT_EQ(out, L"");
    // out is still empty from the check above, so no clear is needed.
    chain.AppendCreateStatusText(out, scale);
    EXPECT_EQ(out, L"Length: " + L(10));
    out.clear();
    cfPolyg ring(std::vector<SPoint>{{0, 0}, {30, 0}, {30, 40}});
    // Three points give three sides: 30, 40 and the closing one back to (0, 0), index 2, with
    // length sqrt(900 + 1600) = 50.
    ring.AppendHandleStatusText(out, scale, 4, 2);
    EXPECT_EQ(out, L"Length: " + L(50));
}

// One polygon gives no text at rest and its closing side's length while a draw tracker exists;
// prompts are then checked for known and unknown ids.
TEST(StatusTexts, WrappedShapeFollowsItsState)
{
    StringTable strings;
    const DgmScale scale(2, 2, 48.0, 100);
    kCfWrap s(new cfPolyg(std::vector<SPoint>{{0, 0}, {30, 0}, {30, 40}}));
    std::wstring out;
    s.AppendStatusText(out, scale);
    EXPECT_EQ(out, L"");
    s.GetStyle().EnsureDrawTracker();
    s.AppendStatusText(out, scale);
    EXPECT_EQ(out, L"Length: " + scale.FormatLu(50));  // the rubber band
    s.GetStyle().RemoveDrawTracker();

    std::wstring prompt;
    kCfWrap r(SPoint(0, 0), 10, 10);
    EXPECT_EQ(r.GetPromptText(prompt), 1);
    EXPECT_EQ(prompt, L"To draw a rectangle");
    kCfTxt t;
    EXPECT_EQ(t.GetPromptText(prompt), 1);
    EXPECT_EQ(prompt, L"To draw a text box");
    kLasso lasso;
    EXPECT_EQ(lasso.GetPromptText(prompt), 0);  // not in this table
}

TEST(StatusTexts, RoofSectionShowsItsSurfaceUnlessDrawnOrDragged)
{
    test_strings::ScopedStringTable strings;  // the area text and unit words
    const DgmScale feet(2, 2, 48.0, 100);
    // The environment is shared by all scales, so each pass starts from this saved copy and the
    // last line puts it back; EXPECT failures do not return, so that line is still reached.
    const DgmScaleEnvironment saved = DgmScale::Environment();
    for (bool metric : {false, true}) {
        DgmScaleEnvironment env = saved;
        // Captured by value, because the installed function outlives this pass's loop variable.
        env.isMetric = [metric] { return metric; };
        DgmScale::SetEnvironment(env);
        // A square of 1000 by 1000 is 1,000,000 square units and reads as 100 square feet, so
        // 10,000 of them make one square foot; in square meters that is 100 * 0.0929 = 9.29.
        kRSect r(new cfPolyg(std::vector<SPoint>{{0, 0}, {1000, 0}, {1000, 1000}, {0, 1000}}));
        std::wstring out;
        r.AppendStatusText(out, feet);
        EXPECT_EQ(out, r.GetAreaStatusText(feet, metric));
        EXPECT_EQ(out, metric ? L"Area: 9.29 square meters" : L"Area: 100 square feet");
        // Drawn: the rubber band's length; a move drag: the polygon's own text (none);
        // a corner drag: that segment's.
        out.clear();
        r.GetStyle().EnsureDrawTracker();
        r.AppendStatusText(out, feet);
        EXPECT_EQ(out, L"Length: " + feet.FormatLu(1000));
        r.GetStyle().RemoveDrawTracker();
        // All four sides measure 1000, so the kind 4 text is the same for every valid index.
        for (uint32_t kind : {1u, 4u}) {
            out.clear();
            r.GetStyle().BeginDrag(r, r.GetBounds(), kind, SPoint(0, 0));
            r.AppendStatusText(out, feet);
            EXPECT_EQ(out, kind == 1 ? L"" : L"Length: " + feet.FormatLu(1000)) << kind;
            r.GetStyle().RemoveDragTracker();
        }
    }
    DgmScale::SetEnvironment(saved);
}

// Writes the override both ways and expects a different prompt id for each setting, in the polygon
// and in the open chain.
TEST(StatusTexts, ChainPromptsFollowTouchHandling)
{
    const DgmScaleEnvironment saved = DgmScale::Environment();
    CSettingsMgr store;
    DgmScaleEnvironment env = saved;
    // A raw pointer to the local store, so the saved environment must return before store is
    // destroyed.
    env.userSettings = &store;
    DgmScale::SetEnvironment(env);
    for (int touch : {0, 1}) {
        store.WriteProfileInt(L"TouchScreen", L"OverrideTouchScreen", touch);
        ResetTouchScreen();
        EXPECT_EQ(cfPolyg().GetPromptId(), touch ? 5297 : 5086);
        EXPECT_EQ(olPolyArc().GetPromptId(), touch ? 5298 : 5085);
    }
    DgmScale::SetEnvironment(saved);
    // Done after the restore, so later tests settle the touch state from the saved environment and
    // not from store.
    ResetTouchScreen();
}

} // namespace
