// The single shape a layer's shapes become when grouped or placed as a symbol.
#include <gtest/gtest.h>

#include <memory>

#include "drawing/drawing.h"
#include "drawing/drawing_event_kinds.h"
#include "shapes/symbol_ring.h"
#include "shapes/text_style.h"

namespace {

// A symbol of copies that remembers the text position kind it was made with.
class tSymbol : public tGroup {
public:
    // Only the region factory writes this, so -1 marks a symbol that the articulated factory made.
    int kind = -1;
    // Says which of the two factories ran, so a test can tell which way the layer chose.
    std::wstring made;
};

// The factories are static in kLayer and outlive a single test, so they are set before each test
// and emptied after it. The layer under test stands alone and is not part of the target drawing;
// the target only supplies the scale and the place the shape is built for.
class SymbolAssembly : public ::testing::Test {
protected:
    void SetUp() override
    {
        kLayer::SymbolKinds k;
        // The shapes handed over here are copies already, so they go into the symbol as they are.
        k.articulated = [](std::vector<kShape*>& clones) {
            auto* s = new tSymbol();
            s->made = L"artic";
            for (kShape* c : clones)
                s->parts.emplace_back(c);
            return static_cast<kShape*>(s);
        };
        // This factory gets the layer itself. Its shapes stay in the layer, so each is cloned
        // before it goes into the symbol.
        k.regionSymbol = [](kLayer& l, int kind) {
            auto* s = new tSymbol();
            s->made = L"region";
            s->kind = kind;
            for (kShape* c : l.GetShapes().Shapes())
                s->parts.emplace_back(c->Clone());
            return static_cast<kShape*>(s);
        };
        kLayer::SetSymbolKinds(k);
    }
    void TearDown() override { kLayer::SetSymbolKinds({}); }
    // Property 17 holds the shape's name, which is what the layer looks at when it searches for a
    // primary. The shape is added unselected, and the returned pointer stays usable because the
    // layer keeps the shape.
    tQuad* Add(const wchar_t* name = L"")
    {
        auto* q = new tQuad(0, 10, 10, 0);
        q->SetProperty(17, name);
        layer.AddShape(q, false);
        return q;
    }
    std::unique_ptr<kShape> Build() { return layer.BuildSymbolShape(target.GetScale(), target); }
    kLayer layer{L"Symbol"};
    kDrawing target{L"Target", DgmScale(2, 2, 20.0, 100)};
};

TEST_F(SymbolAssembly, EmptyLayerGivesNothing) { EXPECT_EQ(Build(), nullptr); }

// One shape named "articprimary" is enough to choose the articulated factory, whatever the other
// shapes are called.
TEST_F(SymbolAssembly, ArticulatedWhenAShapeIsThePrimary)
{
    Add(L"Arm");
    Add(L"articprimary");
    auto r = Build();
    auto* s = dynamic_cast<tSymbol*>(r.get());
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->made, L"artic");
    // The primary is a part like the others: two shapes go in and two copies come out.
    EXPECT_EQ(s->parts.size(), 2u);
}

TEST_F(SymbolAssembly, SingleShapeIsCopiedWithTheLayersAttributes)
{
    layer.GetStyle().SetLineColorRGB(0x00FF00, 0);
    layer.SetProperty(3, L"LPaint");
    Add(L"Only");
    auto r = Build();
    // A lone shape does not go through either factory: the result is a plain tQuad, not a tSymbol.
    ASSERT_TRUE(dynamic_cast<tQuad*>(r.get()));
    viColor c;
    ASSERT_TRUE(r->GetStyle().GetLineColor(c));
    EXPECT_EQ(c.GetColor(), 0x00FF00);
    EXPECT_TRUE(r->GetProperty(3).empty());  // DCMode is not passed on
    // A layer without a name passes nothing on.
    layer.SetName(L"");
    r = Build();
    // The second shape comes from the same quad, which has no line colour of its own, so a missing
    // colour shows that the layer's green was not handed on this time.
    EXPECT_FALSE(r->GetStyle().GetLineColor(c));
}

// A text of the form "@digit:" picks the text kind, one less than the digit, and is cut off the
// shown text: "@3:Exit" gives kind 2 and "Exit". The digits 0 and 6 are not taken as a kind, so
// the text stays whole and the kind is 0.
TEST_F(SymbolAssembly, TextKindFromTheSymbolText)
{
    // Two shapes are needed here, since a single one would be copied without asking the region
    // factory for a kind.
    Add(L"a");
    tQuad* b = Add(L"b");
    struct {
        const wchar_t* text;
        int kind;
        // Null means that the symbol must have no text element at all, which is the outcome for an
        // empty text.
        const wchar_t* shown;
    } cases[] = {{L"@3:Exit", 2, L"Exit"}, {L"@0:Exit", 0, L"@0:Exit"}, {L"@6:Exit", 0, L"@6:Exit"}, {L"", 0, nullptr}};
    for (const auto& c : cases) {
        layer.SetProperty(10, c.text);
        auto r = Build();
        auto* s = dynamic_cast<tSymbol*>(r.get());
        ASSERT_NE(s, nullptr) << c.text;
        EXPECT_EQ(s->kind, c.kind) << c.text;
        auto* t = dynamic_cast<ksText*>(s->GetStyle().FindText());
        if (c.shown) {
            ASSERT_NE(t, nullptr);
            EXPECT_EQ(t->TheText, c.shown);
        } else {
            EXPECT_EQ(t, nullptr);
        }
        // The text has moved into the symbol's style, so the property that carried it must not be
        // passed on as well.
        EXPECT_TRUE(s->GetProperty(10).empty());
    }
    // When the layer's text names no valid kind, property 12 of a member shape decides, again less
    // one: "5" gives kind 4.
    b->SetProperty(12, L"5");
    layer.SetProperty(10, L"@0:x");
    auto r = Build();
    EXPECT_EQ(dynamic_cast<tSymbol*>(r.get())->kind, 4);
}

} // namespace

namespace {

// [Visual] SymbolFillWhite gives a symbol's shape white fills and black instead of
// white text, except for the families that keep their colours.
TEST(SymbolShape, FillWhiteSettingWhitensFillsAndBlackensWhiteText)
{
    // The environment keeps a bare pointer to this store. The guard below is declared later and so
    // is destroyed first, which clears the environment while the store still exists.
    CSettingsMgr store;
    DgmScaleEnvironment env;
    env.userSettings = &store;
    DgmScale::SetEnvironment(env);
    // The symbol layer's shape: a red box with white text.
    kDrawing::SetSymbolShapeBuilder([](kLayer&, const DgmScale&, kDrawing&) {
        auto quad = std::make_unique<tQuad>(0, 10, 10, 0);
        // Red sits in the low byte of a colour value, so 0x0000FF is red and not blue.
        quad->GetStyle().SetFillColorRGB(0x0000FF, 1, 0);
        LOGFONTW font;
        InitDefaultLogFont(font);
        quad->GetStyle().EnsureTextStyle(font, 1, 1, viColor(0xFFFFFF, 0), viColor(-1, 0), 3);
        return std::unique_ptr<kShape>(std::move(quad));
    });
    // A destructor does the clean-up because a failed ASSERT leaves the test early, and the static
    // builder would otherwise reach later tests.
    struct Restore {
        ~Restore()
        {
            DgmScale::SetEnvironment({});
            kDrawing::SetSymbolShapeBuilder(nullptr);
        }
    } restore;
    struct Case {
        int setting;
        const wchar_t* file;
        int32_t fill, text;
    };
    // With the setting at 0 the colours stay. At 1 the red fill turns white and the white text
    // black, but files beginning with "Hazmat_" or "ERS_" keep both colours.
    const Case cases[] = {
        {0, L"car.vsy", 0x0000FF, 0xFFFFFF},
        {1, L"car.vsy", 0xFFFFFF, 0},
        {1, L"Hazmat_tank.vsy", 0x0000FF, 0xFFFFFF},
        {1, L"ERS_arrow.vsy", 0x0000FF, 0xFFFFFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.setting << " " << c.file);
        store.WriteProfileInt(L"Visual", L"SymbolFillWhite", c.setting);
        kDrawing symbol(L"Car", DgmScale(2, 2, 20.0, 100));
        symbol.SetProperty(8, c.file);
        symbol.AddLayer(L"Symbol")->AddShape(new tQuad(0, 10, 10, 0), false);
        std::unique_ptr<kShape> shape(symbol.CreateSymbolShape(DgmScale(2, 2, 20.0, 100)));
        ASSERT_TRUE(shape);
        // Property 32 joins the file and the drawing's name, as in "car.vsy\Car".
        EXPECT_EQ(shape->GetProperty(32), std::wstring(c.file) + L"\\Car");
        viColor fill;
        ASSERT_TRUE(shape->GetStyle().GetFillColor(fill));
        EXPECT_EQ(fill.GetColor(), c.fill);
        const auto* text = dynamic_cast<const ksText*>(shape->GetStyle().FindText());
        ASSERT_TRUE(text);
        EXPECT_EQ(text->TextColor.GetColor(), c.text);
    }
}

// The symbol's own text in the catalogue replaces the text its shape was drawn with.
TEST(SymbolShape, CatalogueTextReplacesTheShapesText)
{
    class OneSymbol : public kSymbolCatalogue {
    public:
        std::wstring text;
        bool FindSymbol(const std::wstring& path, kRingSymbol& out) override
        {
            // The one known path must equal the property 505 that the builder below gives its
            // quad, or the lookup finds nothing and the text stays as drawn.
            if (path != L"Vehicles\\Car")
                return false;
            out.path = path;
            out.text = text;
            return true;
        }
    } catalogue;
    // The catalogue is a local object, so the former one is kept and put back before this one is
    // destroyed.
    kSymbolCatalogue* previous = SetSymbolCatalogue(&catalogue);
    kDrawing::SetSymbolShapeBuilder([](kLayer&, const DgmScale&, kDrawing&) {
        auto quad = std::make_unique<tQuad>(0, 10, 10, 0);
        quad->SetProperty(505, L"Vehicles\\Car");
        LOGFONTW font;
        InitDefaultLogFont(font);
        quad->GetStyle().EnsureTextStyle(font, 1, 1, viColor(0, 0), viColor(-1, 0), 3)->SetText(L"Car");
        return std::unique_ptr<kShape>(std::move(quad));
    });
    struct Restore {
        kSymbolCatalogue* previous;
        ~Restore()
        {
            SetSymbolCatalogue(previous);
            kDrawing::SetSymbolShapeBuilder(nullptr);
        }
    } restore{previous};
    struct Case {
        const wchar_t* catalogueText;
        const wchar_t* shown;
    };
    // An empty catalogue text leaves the drawn "Car" alone; "Unit 12" takes its place.
    const Case cases[] = {{L"", L"Car"}, {L"Car", L"Car"}, {L"Unit 12", L"Unit 12"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.catalogueText);
        catalogue.text = c.catalogueText;
        kDrawing symbol(L"Car", DgmScale(2, 2, 20.0, 100));
        symbol.AddLayer(L"Symbol")->AddShape(new tQuad(0, 10, 10, 0), false);
        std::unique_ptr<kShape> shape(symbol.CreateSymbolShape(DgmScale(2, 2, 20.0, 100)));
        ASSERT_TRUE(shape);
        const auto* text = dynamic_cast<const ksText*>(shape->GetStyle().FindText());
        ASSERT_TRUE(text);
        EXPECT_EQ(text->TheText, c.shown);
    }
}

} // namespace
