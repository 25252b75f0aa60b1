/*
 * Exercises how a scene is made ready: the type taken from its layers, centring, the added and
 * renamed layers, the text height and the scale upgrade. Each case builds a small drawing from
 * layer names and plain boxes, runs PrepareScene or UpgradeDiagram alone, and reads the drawing
 * back. Cases that depend on preferences hold a ScopedUserSettings for their whole body and write
 * to its store before the call that reads it.
 */
#include <gtest/gtest.h>

#include "drawing/drawing.h"
#include "drawing/drawing_test_kinds.h"
#include "drawing/layer.h"
#include "shapes/text_style.h"
#include "tests/support/scoped_user_settings.h"

namespace {

std::unique_ptr<kDrawing> SceneWithLayers(std::initializer_list<const wchar_t*> layers, DgmScale scale = DgmScale())
{
    auto d = std::make_unique<kDrawing>(L"Old name", scale);
    for (const wchar_t* name : layers)
        d->AddLayer(name);
    return d;
}

TEST(PrepareScene, SceneTypeComesFromTheFirstKnownLayer)
{
    struct Row {
        std::initializer_list<const wchar_t*> layers;
        const wchar_t* type;
    };
    // The pairs show that one known layer wins over another, and the last two rows show that an
    // unlisted layer and no layer at all both end as 3.
    const Row rows[] = {{{L"Person", L"Vehicle"}, L"2"}, {{L"Form Entry", L"Person"}, L"1"},
                        {{L"Circuit"}, L"4"},            {{L"Milveh"}, L"5"},
                        {{L"Streets"}, L"3"},            {{}, L"3"}};
    for (const Row& row : rows) {
        auto d = SceneWithLayers(row.layers);
        d->SetProperty(30, L"label");
        d->PrepareScene(L"Scene", 0);
        EXPECT_EQ(d->GetProperty(82), row.type);
        EXPECT_EQ(d->GetName(), L"Scene");
        EXPECT_EQ(d->GetProperty(30), L"");
    }
    // The Person layer would give 2, so a result of 9 proves that a stored type is not
    // overwritten.
    auto kept = SceneWithLayers({L"Person"});
    kept->SetProperty(82, L"9");
    kept->PrepareScene(L"Scene", 0);
    EXPECT_EQ(kept->GetProperty(82), L"9");
}

TEST(PrepareScene, DiagramsAreCentredAndUpgraded)
{
    ScopedUserSettings settings;
    auto d = SceneWithLayers({L"Streets", L"Sat Image"}, DgmScale(2, 2, 10.0, 100));
    d->SetProperty(82, L"3");
    // The box starts centred on (300, 200), so the zero sums checked below can only come from the
    // move to the origin.
    d->FindLayer(L"Streets")->AddShape(new tBox(100, 300, 500, 100), false);
    d->PrepareScene(L"Crash", 0);
    const WorldRect b = d->GetBounds();
    EXPECT_EQ(b.left + b.right, 0);
    EXPECT_EQ(b.top + b.bottom, 0);
    EXPECT_NE(d->FindLayer(L"Field Measurements"), nullptr);
    EXPECT_NE(d->FindLayer(L"Map"), nullptr);
    EXPECT_EQ(d->FindLayer(L"Sat Image"), nullptr);
    EXPECT_EQ(d->GetScale(), DgmScale(2, 2, 20.0, 762));
    // the new layer writes black text in the drawing's font
    {
        auto own = SceneWithLayers({L"Streets"});
        LOGFONTW font;
        InitDefaultLogFont(font);
        // Height, face and colour are picked to differ from what is expected of a default: the
        // height and face must be carried over to the new layer, while the colour 0xFF must not
        // be.
        font.lfHeight = -333;
        font.SetFaceName(L"Courier New");
        own->GetStyle().EnsureTextStyle(font, 2, 2, viColor(0xFF, 0), viColor(-1, 0), 0);
        own->UpgradeDiagram();
        kLayer* fm = own->FindLayer(L"Field Measurements");
        ASSERT_NE(fm, nullptr);
        auto* text = dynamic_cast<const ksText*>(fm->GetStyle().FindText());
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(text->TextColor.GetColor(), 0);
        EXPECT_EQ(text->Font.lfHeight, -333);
        EXPECT_EQ(text->Font.FaceName(), L"Courier New");
        EXPECT_EQ(text->AlignHorz, 2);  // the rest inherited from the drawing
        viColor line;
        ASSERT_TRUE(fm->GetStyle().GetLineColor(line));
        EXPECT_EQ(line.GetColor(), 0xFF0000);
    }

    // without field measurements an empty layer goes, one that holds shapes stays
    settings.store.WriteProfileInt(L"DrawingLayers", L"UseFieldMeasurements", 0);
    auto empty = SceneWithLayers({L"Streets", L"Field Measurements"});
    empty->UpgradeDiagram();
    EXPECT_EQ(empty->FindLayer(L"Field Measurements"), nullptr);
    auto held = SceneWithLayers({L"Streets", L"Field Measurements"});
    held->FindLayer(L"Field Measurements")->AddShape(new tBox(0, 10, 10, 0), false);
    held->UpgradeDiagram();
    EXPECT_NE(held->FindLayer(L"Field Measurements"), nullptr);
    auto noStreets = SceneWithLayers({L"Symbols"});
    noStreets->UpgradeDiagram();
    EXPECT_EQ(noStreets->FindLayer(L"Field Measurements"), nullptr);
}

TEST(PrepareScene, DiagramsTakeTheTextHeightOfTheSettings)
{
    ScopedUserSettings settings;
    struct Row {
        const wchar_t* type;
        int32_t height;
    };
    // Heights are negative and count 20 to the point: 14 pt gives -280 and 8 pt gives -160. The
    // diagram is created at 10 pt and the settings change afterwards, so its old height cannot
    // satisfy either row. Type 10 takes ImageTextHeight.
    for (const Row row : {Row{L"3", -280}, Row{L"10", -160}}) {
        settings.store.WriteProfileStringW(L"Fonts", L"TextHeight", L"10 pts");
        std::unique_ptr<kDrawing> d = kDrawing::CreateNewDiagram();  // 10 pt text
        settings.store.WriteProfileStringW(L"Fonts", L"TextHeight", L"14 pts");
        settings.store.WriteProfileStringW(L"Fonts", L"ImageTextHeight", L"8 pts");
        d->SetProperty(82, row.type);
        d->PrepareScene(L"Scene", 0);
        const auto* text = dynamic_cast<const ksText*>(d->GetStyle().FindText());
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(text->Font.lfHeight, row.height) << row.type;
    }
}

TEST(PrepareScene, ScaleUpgradeKeepsCoordinatesInRange)
{
    ScopedUserSettings settings;
    struct Row {
        DgmScale scale;
        int32_t extent;
        DgmScale expected;
    };
    // The rows cover both unit pairs being raised, a scale already above 762, and mixed units,
    // which are left alone. The second row keeps its ratio of 2.5, whereas the first moves from 10
    // to 20.
    const Row rows[] = {
        {DgmScale(2, 2, 10.0, 100), 1000, DgmScale(2, 2, 20.0, 762)},
        {DgmScale(3, 3, 2.5, 100), 1000, DgmScale(3, 3, 2.5, 2500)},
        {DgmScale(2, 2, 10.0, 100), 8000000, DgmScale(2, 2, 10.0, 100)},  // would pass half the limit
        {DgmScale(2, 2, 20.0, 1000), 1000, DgmScale(2, 2, 20.0, 1000)},
        {DgmScale(2, 3, 20.0, 100), 1000, DgmScale(2, 3, 20.0, 100)},
    };
    for (const Row& row : rows) {
        // With no Streets layer the layer step does nothing, so only the scale step can change
        // these drawings.
        auto d = SceneWithLayers({L"Symbols"}, row.scale);
        d->FindLayer(L"Symbols")->AddShape(new tBox(0, row.extent, row.extent, 0), false);
        d->UpgradeDiagram();
        EXPECT_EQ(d->GetScale(), row.expected) << row.extent;
    }
}

} // namespace
