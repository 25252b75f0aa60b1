// The text style and font in force along an id path: the innermost level that includes
// an attribute gives it; the drawing is the outermost level.
#include <gtest/gtest.h>

#include <memory>

#include "drawing/drawing.h"
#include "drawing/drawing_event_kinds.h"
#include "drawing/layer.h"
#include "shapes/text_style.h"

namespace {

LOGFONTW FaceOf(const wchar_t* face, int32_t height)
{
    LOGFONTW f;
    InitDefaultLogFont(f);
    f.SetFaceName(face);
    f.lfHeight = height;
    return f;
}

// The level's text element (made when it has none), including nothing yet.
ksText& OwnText(kShape& s)
{
    auto* t = dynamic_cast<ksText*>(s.GetStyle().FindText());
    if (!t) {
        auto text = std::make_unique<ksText>();
        t = text.get();
        s.GetStyle().InsertAfter(std::move(text));
    }
    t->IncludeBits = 0;
    return *t;
}

} // namespace

TEST(TextInForce, InnermostLevelThatIncludesAnAttributeGivesIt)
{
    kDrawing d(L"Scene", DgmScale(2, 2, 10.0, 100));
    kLayer* layer = d.AddLayer(L"Symbols");
    auto* shape = new tQuad(0, 100, 100, 0);
    layer->AddShape(shape, false);
    const std::vector<uint32_t> path{uint32_t(layer->GetId()), uint32_t(shape->GetId())};
    ksText& drawingText = OwnText(d);
    ksText& layerText = OwnText(*layer);
    ksText& own = OwnText(*shape);

    // Nothing included anywhere: the default font.
    const ksText* none = d.GetEffectiveTextStyle(path);
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->IncludeBits, 0);
    LOGFONTW def;
    InitDefaultLogFont(def);
    EXPECT_EQ(none->Font.lfHeight, def.lfHeight);
    int32_t inherited = -1;
    LOGFONTW font;
    d.GetEffectiveFont(font, path, inherited);
    EXPECT_EQ(inherited, 1);
    EXPECT_EQ(font.lfHeight, def.lfHeight);

    drawingText.SetFont(FaceOf(L"Serif", -300))->SetTextColor(viColor(0x0000FF, 0));
    layerText.SetAlign(2, 1)->SetFont(FaceOf(L"Mono", -200));
    own.SetText(L"Label");
    own.SetTextColor(viColor(0x00FF00, 0));
    own.MarginPts = 7;

    const ksText* t = d.GetEffectiveTextStyle(path);
    EXPECT_EQ(t->IncludeBits, 1 | 4 | 8 | 16);
    EXPECT_EQ(t->TextColor.GetColor(), int32_t(0x00FF00));  // the shape's
    EXPECT_EQ(t->AlignHorz, 2);                               // the layer's
    EXPECT_EQ(t->Font.FaceName(), L"Mono");     // the layer's, over the drawing's
    EXPECT_EQ(t->TheText, L"Label");
    EXPECT_EQ(t->MarginPts, 7);

    // The layer alone: the drawing's colour, the layer's font; nothing of the shape.
    const ksText* l = d.GetEffectiveTextStyle({uint32_t(layer->GetId())});
    EXPECT_EQ(l->TextColor.GetColor(), int32_t(0x0000FF));
    EXPECT_EQ(l->Font.FaceName(), L"Mono");
    EXPECT_EQ(l->TheText, L"");

    d.GetEffectiveFont(font, path, inherited);
    EXPECT_EQ(font.FaceName(), L"Mono");
    EXPECT_EQ(inherited, 1);
    own.SetFont(FaceOf(L"Sans", -100));
    d.GetEffectiveFont(font, path, inherited);
    EXPECT_EQ(font.FaceName(), L"Sans");
    EXPECT_EQ(inherited, 0);
}
