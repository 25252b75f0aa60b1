// Status texts and prompts of the line shapes: the outline's creation, handle and size
// texts as the shape is drawn or dragged, the stripe's length, the stall rotation and
// the symbol line's touch prompt.
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "core/res_string.h"
#include "core/settings_mgr.h"
#include "figures/poly.h"
#include "lines/free_stripe.h"
#include "lines/ln_symb.h"
#include "lines/ln_wrap.h"
#include "lines/parking.h"
#include "lines/tape.h"
#include "drawing/layer.h"
#include "figures/cf_wrap.h"
#include "figures/closed_figures.h"
#include "shapes/dgm_scale.h"
#include "shapes/events.h"
#include "shapes/handles.h"
#include "shapes/style_elements.h"

namespace {

// While one of these is alive, resource strings come from the table below, so a test can compare
// whole texts without real resources. It has to be declared before a text is asked for.
struct StringTable {
    StringTable()
    {
        SetResStringLoader([](uint32_t id) -> std::wstring {
            static const std::map<uint32_t, std::wstring> table{
                {5698, L"Length: "},
                {5074, L"dimension prompt"},
                {5081, L"click prompt"},
                {5099, L"touch prompt"},
                {5567, L"stall turn %1 deg"},
                {5080, L"line prompt"},
                {5082, L"tape prompt"},
                {5084, L"stalls prompt"},
                {4903, L"rectangle prompt"},
            };
            auto it = table.find(id);
            // An id outside the table gives an empty string, so a shape asking for a wrong id
            // shows up as a failed comparison and not as a crash.
            return it == table.end() ? std::wstring() : it->second;
        });
    }
    // Puts an empty loader back, so the texts don't leak into later tests. A loader set before
    // this object was built is not brought back.
    ~StringTable() { SetResStringLoader({}); }
};

// A chain of segments 9 and 10 long.
kLnWrap* Chain() { return new kLnWrap(new olPolyArc(std::vector<SPoint>{{0, 0}, {9, 0}, {9, 10}})); }

// The two segments differ in length so that the expected number tells which rule was applied: 19
// is the whole chain, 10 its last segment, 9 its first.
TEST(LineStatus, FollowsTheDrawAndDragTrackers)
{
    StringTable strings;
    const DgmScale scale(2, 2, 48.0, 100);
    // Expected lengths go through the same scale's formatter, which leaves the test independent of
    // how a length is written.
    auto L = [&](int32_t v) { return L"Length: " + scale.FormatLu(v); };
    enum Tracker { None, DrawNotStarted, DrawStarted, Drag };
    const struct {
        const char* name;
        Tracker tracker;
        uint32_t kind;
        int index;
        // Index 7 lies beyond the chain's segments. With kind 4 that must give an empty text,
        // while kinds 1 and 14 must ignore the index and still give 19.
        uint32_t flags;
        std::wstring text;
    } cases[] = {
        {"plain: the whole chain", None, 0, 0, 0, L(19)},
        {"highlighter: nothing", None, 0, 0, LnWrapFlag::HighlighterPrompt, L""},
        {"drawing, not started: the creation text (last segment)", DrawNotStarted, 0, 0, 0, L(10)},
        {"drawing, started: the size text", DrawStarted, 0, 0, 0, L(19)},
        {"highlighter while drawing: nothing", DrawStarted, 0, 0, LnWrapFlag::HighlighterPrompt, L""},
        {"segment middle dragged: that segment", Drag, 4, 0, 0, L(9)},
        {"other handle of segment 1: the chain's own", Drag, 2, 1, 0, L(19)},
        {"handle index outside: nothing", Drag, 4, 7, 0, L""},
        {"move drag: the size text", Drag, 1, 7, 0, L(19)},
        {"rotation drag: the size text", Drag, 14, 7, 0, L(19)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh chain for each case, since flags and trackers stay on the shape and would change
        // the next case's text.
        std::unique_ptr<kLnWrap> line(Chain());
        line->Flags |= c.flags;
        if (c.tracker == DrawNotStarted || c.tracker == DrawStarted)
            line->GetStyle().EnsureDrawTracker()->Word = c.tracker == DrawStarted ? 1 : 0;
        if (c.tracker == Drag) {
            line->GetStyle().BeginDrag(*line, line->GetBounds(), c.kind, SPoint(0, 0));
            auto* t = dynamic_cast<ksDragTracker*>(line->GetStyle().FindDragTracker());
            ASSERT_NE(t, nullptr);
            // The drag tracker keeps the index of the dragged handle in its first scratch slot.
            // Going through int64_t keeps the sign if a negative index is added to the table.
            t->Scratch[0] = uint64_t(int64_t(c.index));
        }
        std::wstring out;
        const kShape& shape = *line;  // through the shape's slot
        shape.AppendStatusText(out, scale);
        EXPECT_EQ(out, c.text);
    }
}

// Running the same shapes under two scales shows that the text is formatted with the scale passed
// in, not with one held elsewhere. The stripe from (0, 0) to (300, 400) is a 3-4-5 triangle's long
// side, so its length is exactly 500.
TEST(LineStatus, StripeAndStallsUseTheGivenScale)
{
    StringTable strings;
    for (const DgmScale& scale : {DgmScale(2, 2, 48.0, 100), DgmScale(3, 3, 100.0, 1000)}) {
        kFrStrp stripe(new olLn(SPoint(0, 0), SPoint(300, 400)));
        std::wstring out;
        stripe.AppendStatusText(out, scale);
        EXPECT_EQ(out, L"Length: " + scale.FormatLu(500));

        kLnParking stalls(SPoint(0, 0), SPoint(1000, 0), 30, 50, SPoint(0, 0));
        // The angle is stored in radians. 60 degrees here must read as a turn of 30, so the text
        // does not simply repeat the stored angle.
        stalls.StallAngle = 60 * 3.141592653589793 / 180;
        out.clear();
        stalls.AppendStatusText(out, scale);
        EXPECT_EQ(out, L"Length: " + scale.FormatLu(1000) + L", stall turn 30 deg");
    }
}

TEST(LineStatus, SymbolLinePromptFollowsTouchAndSource)
{
    StringTable strings;
    // The environment is shared by all scales and will point at the local store, so it is saved
    // here and put back before the store goes out of scope.
    const DgmScaleEnvironment saved = DgmScale::Environment();
    CSettingsMgr store;
    DgmScaleEnvironment env = saved;
    env.userSettings = &store;
    DgmScale::SetEnvironment(env);
    const struct {
        int touch;
        const wchar_t* source;
        std::wstring prompt;
    } cases[] = {
        {0, L"", L"click prompt"},
        {1, L"", L"touch prompt"},
        {1, L"Dimension Line", L"dimension prompt"},
        {0, L"Dimension Line", L"dimension prompt"},
    };
    for (const auto& c : cases) {
        store.WriteProfileInt(L"TouchScreen", L"OverrideTouchScreen", c.touch);
        // Has to follow the write, so that the touch state is worked out again from the value just
        // stored and not kept from the previous case.
        ResetTouchScreen();
        kLnSymb symb;
        // The source is what selects the dimension prompt: with it set, the prompt must be the
        // same whether touch is 0 or 1.
        symb.SetProperty(32, c.source);
        std::wstring out;
        EXPECT_EQ(symb.GetPromptText(out), 1);
        EXPECT_EQ(out, c.prompt) << c.touch << " " << c.source;
    }
    // Environment first, then the reset, so that the touch state of the last case is forgotten
    // once the store is no longer in use.
    DgmScale::SetEnvironment(saved);
    ResetTouchScreen();
}


// The tool message of a layer while a shape is its tool is that shape's drawing prompt.
TEST(LineStatus, ToolMessageIsTheToolShapesPrompt)
{
    StringTable strings;
    const struct {
        const char* name;
        // A function and not a ready shape, so that a shape is built inside its own case and
        // handed straight to that case's layer.
        std::function<kShape*()> make;
        const wchar_t* hint;
    } cases[] = {
        {"line", [] { return new kLnWrap(new olLn(SPoint(0, 0), SPoint(5, 0))); }, L"line prompt"},
        {"tape", [] { return new kLnTp(SPoint(0, 0), SPoint(5, 0), SPoint(0, 0)); }, L"tape prompt"},
        {"stalls", [] { return new kLnParking(SPoint(0, 0), SPoint(5, 0), 900, 1800, SPoint(0, 0)); },
         L"stalls prompt"},
        {"symbol line", [] { return new kLnSymb(); }, L"click prompt"},
        {"rectangle", [] { return new kCfWrap(WorldRect{0, 5, 5, 0}); }, L"rectangle prompt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        kLayer layer(L"Sketch");
        std::wstring hint;
        EXPECT_FALSE(layer.Qry_ToolMessage(hint));
        // The same number is passed for all five shapes, so the differing prompts can come only
        // from the shape.
        layer.SetTool(c.make(), 33000);
        ASSERT_TRUE(layer.Qry_ToolMessage(hint));
        EXPECT_EQ(hint, c.hint);
    }
}

} // namespace

// With the tracker's Word at 0 the move must set the cursor that GetCursorId returns; with Word at
// 1 it must set 4117. The priority is 5 both times, and the handler returns 0 because a plain move
// does not end the drawing.
TEST(LineStatus, CreationCursorIsTheOutlinesUntilTheDrawingStartsThenTheShapes)
{
    for (const bool started : {false, true}) {
        SCOPED_TRACE(started ? "started" : "not started");
        kLnWrap line;
        line.GetStyle().EnsureDrawTracker()->Word = started ? 1 : 0;
        kToolContext ctx;
        event_mouse move(&ctx, MouseKind::Move, 0, SPoint(40, 10), SPoint(30, 10));
        ASSERT_EQ(line.Ntfy_CreateMouse(move, nullptr), 0);
        EXPECT_EQ(ctx.cursor, started ? uintptr_t(4117) : uintptr_t(line.GetCursorId()));
        EXPECT_EQ(ctx.cursorPriority, 5);
    }
}
