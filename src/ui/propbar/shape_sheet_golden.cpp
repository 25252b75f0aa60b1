// Golden screen of the shape settings sheet: the interior page of a rectangle whose fill
// was switched to a blend, its preview drawn beside the controls.
#include <gtest/gtest.h>

#include "core/res_string.h"
#include "drawing/drawing.h"
#include "drawing/layer.h"
#include "figures/cf_wrap.h"
#include "figures/closed_figures.h"
#include "shapes/cmd.h"
#include "shapes/events.h"
#include "ui/base/golden_support.h"
#include "ui/base/small_controls.h"
#include "ui/propbar/shape_sheet.h"

namespace {

using ui::test::WaitUntil;
using ui::test::golden::CaptureSettled;
using ui::test::golden::ExpectMatchesGolden;

// Installs the string loader once for the whole suite, because the sheet's title and any other
// resource strings are looked up through it.
struct ShapeSheetGolden : ::testing::Test {
    static void SetUpTestSuite()
    {
        ui::test::golden::SetUpGoldenEnvironment();
        SetResStringLoader([](uint32_t id) { return ResourceLibrary::LoadCurrentString(id); });
    }
    // An empty function removes the loader again, so it does not carry over into suites that run
    // later in the same process.
    static void TearDownTestSuite() { SetResStringLoader({}); }
};

TEST_F(ShapeSheetGolden, InteriorPageWithABlend)
{
    // Declared before the dialog and so destroyed after it; the sheet keeps plain pointers to this
    // drawing and its box.
    kDrawing drawing(L"Drawing1", DgmScale(2, 2, 10.0, 100));
    kLayer* layer = drawing.AddLayer(L"Layer 1");
    auto* box = new kCfWrap(new cfRect(SPoint(0, 0), 2500, 1500, 0.0));
    layer->AddShape(box, false);
    box->GetStyle().SetFillColorRGB(0x2080C0, 1, 0);
    kShapeSheet sheet;
    sheet.title = LoadResString(5813);
    sheet.pages = {{1020, 0}};
    sheet.preview = box;
    sheet.previewDrawing = &drawing;
    // The path runs from the outside in: layer id first, then shape id.
    sheet.pagePath = {uint32_t(layer->GetId()), uint32_t(box->GetId())};
    kToolContext context;
    ui::CShapeSettingsSheet dlg(sheet, context);
    ASSERT_TRUE(dlg.Create(nullptr));
    auto* interior = dynamic_cast<ui::CPgShapePropInterior*>(dlg.PageById(7381));
    ASSERT_NE(interior, nullptr);
    // The pattern box pointer starts out null, so the dialog must be created before this.
    ASSERT_TRUE(interior->PatternBox()->SelectPattern(5));
    interior->OnPatternChange();
    dlg.Show();
    // Being on screen is not enough: the preview must have painted at least once, or the capture
    // could show it blank.
    ASSERT_TRUE(WaitUntil([&] { return dlg.IsShownOnScreen() && interior->Preview()->Draws() > 0; }));
    ExpectMatchesGolden("shape-sheet-interior-blend", CaptureSettled(&dlg));
    dlg.PressCancel();
}

} // namespace
