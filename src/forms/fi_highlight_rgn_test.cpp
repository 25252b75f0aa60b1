// Highlight regions: formula colours, the display text and the overlay pass.
#include "forms/fi_highlight_rgn.h"

#include <gtest/gtest.h>

#include "figures/figure_ui.h"
#include "figures/poly.h"
#include "forms/form_test_world.h"
#include "shapes/cmd_machine.h"
#include "shapes/events.h"
#include "shapes/drawing_context.h"

using namespace form_test;

namespace {

// Checks highlight regions by drawing them into a small image and by sending them mouse events.
// InkOf counts the pixels that are not white, masking off the top byte so that it cannot count as
// ink. It sets the interactive and form-entry flags alike, giving either the entry window or
// print. The callback runs after the flags are set, so a test that needs the design editor changes
// them there.
int InkOf(kDrawing* form, const std::function<void(SDC&)>& draw, bool formEntry)
{
    SDC dc;
    dc.CreateImageDC(100, 40);
    dc.SetScaleRecord(form->GetScale());
    RECT device{0, 0, 100, 40};
    dc.FitWorldToDevice(device, WorldRect{-100, 1100, 4100, -100}, 0);
    dc.m_interactive = formEntry ? 1 : 0;
    dc.m_formEntry = formEntry ? 1 : 0;
    draw(dc);
    int n = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 100; ++x)
            n += (dc.GetImage()->GetPixel(x, y) & 0xFFFFFF) != 0xFFFFFF;
    return n;
}

} // namespace

// The region's formula reads a text field, so changing that text and recalculating drives the
// fill. Display text and ink are checked together, because the text alone would not show which
// pass draws the region.
TEST(HighlightRegion, FormulaColoursTheFillOrSwitchesItOff)
{
    World w;
    kDrawing* form = w.AddForm(L"Scene");
    auto* colour = w.Add<fiText>(form, L"Colour", L"255");
    auto* region = w.Add<fiHighlightRgn>(form, L"Region");
    region->SetProperty(ItemProp::Formula, L"=Colour");
    const kParentResources res = w.Res(form);
    std::wstring message;
    // Nothing after this line means anything without a compiled formula, hence ASSERT rather than
    // EXPECT.
    ASSERT_TRUE(region->CompileFormula(res, message)) << message;
    region->Recalculate(res);
    EXPECT_EQ(region->GetDisplayText(), L"#FF0000");
    EXPECT_FALSE(region->IsOutputEnabled());
    // Beneath everything: nothing in the ordinary pass, the fill in the overlay pass.
    EXPECT_EQ(InkOf(form, [&](SDC& dc) { region->Draw(dc); }, true), 0);
    EXPECT_GT(InkOf(form, [&](SDC& dc) { region->DrawOverlay(dc); }, true), 1000);
    EXPECT_GT(InkOf(form, [&](SDC& dc) { region->DrawOverlay(dc); }, false), 1000);

    // The value is the colour word itself: -1 means no colour and the region goes, like
    // an empty value.
    struct Case {
        const wchar_t* value;
        // 65280 is 0x00FF00 and 16711680 is 0xFF0000, whose highest byte is blue. The last case
        // follows two cases without a colour, so it also proves that the fill comes back.
        const wchar_t* display;
    } cases[] = {{L"65280", L"#00FF00"}, {L"-1", L""}, {L"", L""}, {L"16711680", L"#0000FF"}};
    for (const Case& c : cases) {
        colour->SetText(nullptr, {}, c.value);
        region->Recalculate(res);
        EXPECT_EQ(region->GetDisplayText(), c.display) << c.value;
        const int ink = InkOf(form, [&](SDC& dc) { region->DrawOverlay(dc); }, true);
        if (*c.display)
            EXPECT_GT(ink, 1000) << c.value;
        else
            EXPECT_EQ(ink, 0) << c.value;
    }
}

TEST(HighlightRegion, TheFormEntryWindowDrawsItBeneathTheForm)
{
    World w;
    kDrawing* form = w.AddForm(L"Scene");
    auto* region = w.Add<fiHighlightRgn>(form, L"Region");
    region->GetStyle().SetFillColorRGB(RGB(255, 0, 0), 1, 0);
    // The form-entry window is interactive: the overlay pass still runs there, as in
    // print (not interactive); the design editor draws the region in its own pass.
    for (const bool formEntry : {true, false})
        EXPECT_GT(InkOf(form, [&](SDC& dc) { form->Draw(dc); }, formEntry), 1000) << formEntry;
    // InkOf cannot set an interactive context without form entry, so the callback sets the two
    // flags itself before drawing.
    EXPECT_GT(InkOf(form, [&](SDC& dc) {
                  dc.m_interactive = 1;
                  dc.m_formEntry = 0;
                  form->Draw(dc);
              }, false),
              1000);
}

TEST(HighlightRegion, ContextMenuOffersPolygonVerticesAtTheVertexHit)
{
    struct MenuCapture : kFigureUi {
        int id = 0;
        std::vector<kMenuItem> extra;
        SPoint at;
        void ShowContextMenu(kToolContext&, int menuId, const std::vector<kMenuItem>& items,
                             const SPoint& point) override
        {
            id = menuId, extra = items, at = point;
        }
    } ui;
    // The previous UI is put back even if the test ends early. Being declared after ui, this
    // object is destroyed first, so the global never points at a dead capture.
    struct Restore {
        kFigureUi* previous;
        ~Restore() { SetFigureUi(previous); }
    } restore{SetFigureUi(&ui)};

    World w;
    kDrawing* form = w.AddForm(L"Scene");
    SDC dc;
    dc.CreateImageDC(100, 40);
    dc.SetScaleRecord(form->GetScale());
    RECT device{0, 0, 100, 40};
    dc.FitWorldToDevice(device, WorldRect{-100, 1100, 4100, -100}, 0);
    kToolContext ctx;
    ctx.dc = &dc;
    kCmdMachine m(form);
    // Entries with id 0 are left out, so only real commands are compared.
    auto commands = [&] {
        std::vector<int> ids;
        for (const auto& [id, text] : ui.extra)
            if (id)
                ids.push_back(id);
        return ids;
    };
    struct Case {
        bool polygon;
        SPoint click, at;
        std::vector<int> ids;
    };
    // The first click lies 10 units from the corner on each axis, well under a pixel when 4200
    // units span 100 pixels, so it hits the handle and the menu moves to the corner.
    const Case cases[] = {
        {true, SPoint(3990, 990), SPoint(4000, 1000), {33140, 33141}},  // near a vertex
        {true, SPoint(2000, 500), SPoint(2000, 500), {}},                 // inside, no handle
        {false, SPoint(3990, 990), SPoint(3990, 990), {}},                // a rectangle has none
    };
    for (const Case& c : cases) {
        auto* region = w.Add<fiHighlightRgn>(form, L"Region");
        if (c.polygon)
            region->SetFigure(new cfPolyg(std::vector<SPoint>{{0, 0}, {4000, 0}, {4000, 1000}, {0, 1000}}));
        // Clearing the capture keeps one case's menu from passing for the next one's.
        ui.id = 0, ui.extra.clear(), ui.at = SPoint();
        // Kind 21 must normalise to RightUp and give the same menu.
        for (int kind : {int(MouseKind::RightUp), 21}) {
            event_mouse right(&ctx, kind, 0, c.click, c.click);
            region->Ntfy_mouse(right, m);
            EXPECT_EQ(ui.id, 2641);
            EXPECT_EQ(ui.at, c.at) << c.polygon;
            EXPECT_EQ(commands(), c.ids) << c.polygon;
        }
    }
}
