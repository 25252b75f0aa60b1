/*
 * Drives the style-editing command through a command machine and checks what its settings sheet is
 * shown and where the edits land. The fixture builds a drawing with one layer and one box and
 * installs a fake command UI whose sheet hands the preview to a callback. Each test sets that
 * callback, then calls Run with a path of ids, which executes, undoes and redoes the command while
 * comparing serialized bytes. The UI and the shape makers are installed outside the fixture, so
 * TearDown has to put them back.
 */
#include <gtest/gtest.h>

#include <functional>

#include "core/vi_color.h"
#include "drawing/drawing.h"
#include "drawing/drawing_test_kinds.h"
#include "shapes/cmd.h"

namespace {

// Serializes the shape with everything below it, so that one comparison of two results shows
// whether anything stored has changed.
std::vector<uint8_t> Bytes(kShape& s)
{
    CArchive ar;
    s.Serialize(ar);
    return ar.TakeStoredBytes();
}

// A style without a line colour gives COLORREF(-1), which equals none of the colours the tests
// expect, so a missing colour fails the comparison.
COLORREF LineColour(const kShape& s)
{
    viColor c;
    return s.GetStyle().GetLineColor(c) ? c.GetColor() : COLORREF(-1);
}

// The sheet answers OK after letting the test look at and edit what it shows.
struct SheetUi : kCmdUi {
    std::function<void(kShapeSheet&)> onSheet;
    bool EditShapeSettings(kShapeSheet& sheet, kToolContext&) override
    {
        if (onSheet)
            onSheet(sheet);
        // The sheet is accepted only if the command supplied a preview; without one it answers as
        // if cancelled.
        return sheet.preview != nullptr;
    }
};

struct SettingsPreview : ::testing::Test {
    void SetUp() override
    {
        // The former UI is kept for TearDown, because ui is a member and its address must not stay
        // installed after the fixture is gone.
        old = SetCmdUi(&ui);
        kSceneShapeMakers makers;
        // The box is centred on c with y growing upwards: centre (1250, 1250) with w and h of 2500
        // gives left 0, top 2500, right 2500, bottom 0.
        makers.makeRect = [](const SPoint& c, int32_t w, int32_t h) -> kShape* {
            return new tBox(c.x - w / 2, c.y + h / 2, c.x + w / 2, c.y - h / 2);
        };
        kDrawing::SetSceneShapeMakers(makers);
        // Drawing, layer and box get different colours, so that a test can tell whose style it is
        // looking at.
        drawing.GetStyle().SetFillColorRGB(0x00FF00, 1, 0);
        layer = drawing.AddLayer(L"Symbols");
        layer->GetStyle().SetLineColorRGB(0x0000AA, 0);
        box = new tBox(0, 10, 10, 0);
        layer->AddShape(box, false);
        box->GetStyle().SetLineColorRGB(0x111111, 0);
    }
    void TearDown() override
    {
        SetCmdUi(old);
        kDrawing::SetSceneShapeMakers({});
    }
    // Runs the sheet on the path; checks undo and redo against the bytes around it.
    int Run(const std::vector<uint32_t>& path)
    {
        kCmdMachine m(&drawing);
        m.AddCommand(std::make_unique<kCmdEditStyle>(&drawing, path, L"Properties", std::vector<uint32_t>{1021}));
        const auto before = Bytes(drawing);
        const int r = m.Execute(ctx);
        // A command that does not report 1 must leave the drawing byte for byte as it was.
        if (r != 1) {
            EXPECT_EQ(Bytes(drawing), before);
            return r;
        }
        const auto after = Bytes(drawing);
        EXPECT_NE(after, before);
        m.Undo(ctx);
        EXPECT_EQ(Bytes(drawing), before);
        // After the undo, the second Execute acts as the redo. It must reach the same bytes
        // without asking the sheet again, which the last test confirms by counting one sheet for a
        // whole run.
        EXPECT_EQ(m.Execute(ctx), 1);
        EXPECT_EQ(Bytes(drawing), after);
        return r;
    }

    SheetUi ui;
    kCmdUi* old = nullptr;
    kDrawing drawing{L"Scene", DgmScale(2, 2, 20.0, 100)};
    kLayer* layer = nullptr;
    tBox* box = nullptr;
    kToolContext ctx;
};

TEST_F(SettingsPreview, DrawingIsEditedOnDrawingOneWithASampleSquare)
{
    ui.onSheet = [&](kShapeSheet& sheet) {
        auto* preview = dynamic_cast<kDrawing*>(sheet.previewDrawing);
        // A failed ASSERT leaves only this lambda; the sheet still answers OK and the command runs
        // on.
        ASSERT_NE(preview, nullptr);
        EXPECT_EQ(preview->GetName(), L"Drawing1");
        EXPECT_EQ(preview->GetScale().unitsPerUnit, drawing.GetScale().unitsPerUnit);
        EXPECT_TRUE(sheet.pagePath.empty());
        EXPECT_EQ(sheet.preview, preview);
        viColor fill;
        ASSERT_TRUE(preview->GetStyle().GetFillColor(fill));
        EXPECT_EQ(fill.GetColor(), COLORREF(0x00FF00));  // the drawing's attributes
        ASSERT_EQ(preview->GetLayers().size(), 1u);
        kLayer* l = preview->GetLayers().front();
        EXPECT_EQ(l->GetName(), L"Layer1");
        ASSERT_EQ(l->GetShapes().Shapes().size(), 1u);
        auto* square = dynamic_cast<tBox*>(l->GetShapes().Shapes().front());
        ASSERT_NE(square, nullptr);
        EXPECT_EQ(square->rect, (WorldRect{0, 2500, 2500, 0}));  // 25 feet at 100 units a foot
        EXPECT_FALSE(l->GetShapes().IsSelected(square->GetId()));
        preview->GetStyle().SetLineColorRGB(0x123456, 0);
    };
    // The empty path stands for the drawing itself.
    EXPECT_EQ(Run({}), 1);
    EXPECT_EQ(LineColour(drawing), COLORREF(0x123456));
    ASSERT_EQ(drawing.GetLayers().size(), 1u);  // the preview's layer stays in the preview
}

TEST_F(SettingsPreview, LayerIsEditedOnACopyHoldingTheSquare)
{
    // A path lists ids from the layer downwards: one id names a layer, two name a shape in it.
    const std::vector<uint32_t> path{uint32_t(layer->GetId())};
    ui.onSheet = [&](kShapeSheet& sheet) {
        auto* preview = dynamic_cast<kDrawing*>(sheet.previewDrawing);
        ASSERT_NE(preview, nullptr);
        kLayer* copy = preview->FindLayer(L"Symbols");
        ASSERT_NE(copy, nullptr);
        // The page path must use the id of the copy in the preview drawing, since the sheet looks
        // its target up there.
        EXPECT_EQ(sheet.pagePath, std::vector<uint32_t>{uint32_t(copy->GetId())});
        EXPECT_EQ(sheet.preview, copy);
        EXPECT_EQ(LineColour(*copy), COLORREF(0x0000AA));
        EXPECT_EQ(copy->GetShapes().Shapes().size(), 1u);  // the square, not the layer's shapes
        copy->GetStyle().SetLineColorRGB(0x654321, 0);
    };
    EXPECT_EQ(Run(path), 1);
    EXPECT_EQ(LineColour(*layer), COLORREF(0x654321));
    // The box keeps its own colour: the edit changes the layer's style and does not spread to its
    // shapes.
    EXPECT_EQ(LineColour(*box), COLORREF(0x111111));
}

TEST_F(SettingsPreview, ShapeIsEditedOnACloneInACopyOfItsLayer)
{
    const std::vector<uint32_t> path{uint32_t(layer->GetId()), uint32_t(box->GetId())};
    ui.onSheet = [&](kShapeSheet& sheet) {
        ASSERT_NE(sheet.preview, nullptr);
        ASSERT_NE(sheet.preview, box);
        ASSERT_EQ(sheet.pagePath.size(), 2u);
        auto* preview = dynamic_cast<kDrawing*>(sheet.previewDrawing);
        ASSERT_NE(preview, nullptr);
        // Following both ids through the preview drawing must end at the very object offered for
        // editing.
        EXPECT_EQ(preview->FindByPath(sheet.pagePath, 0, 2), sheet.preview);
        EXPECT_EQ(LineColour(*sheet.preview), COLORREF(0x111111));
        EXPECT_EQ(dynamic_cast<tBox*>(sheet.preview)->rect, box->rect);
        sheet.preview->GetStyle().SetLineColorRGB(0xABCDEF, 0);
    };
    EXPECT_EQ(Run(path), 1);
    EXPECT_EQ(LineColour(*box), COLORREF(0xABCDEF));
    EXPECT_EQ(LineColour(*layer), COLORREF(0x0000AA));
}

TEST_F(SettingsPreview, PathsThatNameNothingOpenNoSheet)
{
    int sheets = 0;
    ui.onSheet = [&](kShapeSheet&) { ++sheets; };
    const uint32_t l = uint32_t(layer->GetId());
    // An unknown layer, a known layer with an unknown shape, and an unknown layer with a further
    // id. Run also checks that the bytes stay the same.
    for (const std::vector<uint32_t>& path : {std::vector<uint32_t>{99}, {l, 99}, {99, 1}})
        EXPECT_EQ(Run(path), 0);
    EXPECT_EQ(sheets, 0);

    // Without a square maker the drawing's sheet still opens on an empty "Layer1".
    kDrawing::SetSceneShapeMakers({});
    ui.onSheet = [&](kShapeSheet& sheet) {
        ++sheets;
        auto* preview = dynamic_cast<kDrawing*>(sheet.previewDrawing);
        ASSERT_NE(preview, nullptr);
        ASSERT_NE(preview->FindLayer(L"Layer1"), nullptr);
        EXPECT_TRUE(preview->FindLayer(L"Layer1")->GetShapes().Shapes().empty());
        preview->GetStyle().SetLineColorRGB(0x222222, 0);
    };
    EXPECT_EQ(Run({}), 1);
    EXPECT_EQ(sheets, 1);
}

} // namespace
