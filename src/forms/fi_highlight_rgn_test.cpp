// Highlight regions: formula colours, the display text and the overlay pass.
#include "forms/fi_highlight_rgn.h"

#include <gtest/gtest.h>

#include "forms/form_test_world.h"
#include "shapes/drawing_context.h"

using namespace form_test;

namespace {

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

TEST(HighlightRegion, FormulaColoursTheFillOrSwitchesItOff)
{
    World w;
    kDrawing* form = w.AddForm(L"Scene");
    auto* colour = w.Add<fiText>(form, L"Colour", L"255");
    auto* region = w.Add<fiHighlightRgn>(form, L"Region");
    region->SetProperty(ItemProp::Formula, L"=Colour");
    const kParentResources res = w.Res(form);
    std::wstring message;
    ASSERT_TRUE(region->CompileFormula(res, message)) << message;
    region->Recalculate(res);
    EXPECT_EQ(region->GetDisplayText(), L"#FF0000");
    EXPECT_FALSE(region->IsOutputEnabled());
    // Beneath everything: nothing in the ordinary pass, the fill in the overlay pass.
    EXPECT_EQ(InkOf(form, [&](SDC& dc) { region->Draw(dc); }, true), 0);
    EXPECT_GT(InkOf(form, [&](SDC& dc) { region->DrawOverlay(dc); }, true), 1000);
    EXPECT_GT(InkOf(form, [&](SDC& dc) { region->DrawOverlay(dc); }, false), 1000);

    colour->SetText(nullptr, {}, L"");
    region->Recalculate(res);
    EXPECT_EQ(region->GetDisplayText(), L"");
    EXPECT_EQ(InkOf(form, [&](SDC& dc) { region->DrawOverlay(dc); }, true), 0);
}
