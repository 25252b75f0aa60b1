// The single shape a layer's shapes become when grouped or placed as a symbol.
#include <gtest/gtest.h>

#include "drawing/drawing.h"
#include "drawing/drawing_event_kinds.h"
#include "shapes/text_style.h"

namespace {

// A symbol of copies that remembers the text position kind it was made with.
class tSymbol : public tGroup {
public:
    int kind = -1;
    std::wstring made;
};

class SymbolAssembly : public ::testing::Test {
protected:
    void SetUp() override
    {
        kLayer::SymbolKinds k;
        k.articulated = [](std::vector<kShape*>& clones) {
            auto* s = new tSymbol();
            s->made = L"artic";
            for (kShape* c : clones)
                s->parts.emplace_back(c);
            return static_cast<kShape*>(s);
        };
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

TEST_F(SymbolAssembly, ArticulatedWhenAShapeIsThePrimary)
{
    Add(L"Arm");
    Add(L"articprimary");
    auto r = Build();
    auto* s = dynamic_cast<tSymbol*>(r.get());
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->made, L"artic");
    EXPECT_EQ(s->parts.size(), 2u);
}

TEST_F(SymbolAssembly, SingleShapeIsCopiedWithTheLayersAttributes)
{
    layer.GetStyle().SetLineColorRGB(0x00FF00, 0);
    layer.SetProperty(3, L"LPaint");
    Add(L"Only");
    auto r = Build();
    ASSERT_TRUE(dynamic_cast<tQuad*>(r.get()));
    viColor c;
    ASSERT_TRUE(r->GetStyle().GetLineColor(c));
    EXPECT_EQ(c.GetColor(), 0x00FF00);
    EXPECT_TRUE(r->GetProperty(3).empty());  // DCMode is not passed on
    // A layer without a name passes nothing on.
    layer.SetName(L"");
    r = Build();
    EXPECT_FALSE(r->GetStyle().GetLineColor(c));
}

TEST_F(SymbolAssembly, TextKindFromTheSymbolText)
{
    Add(L"a");
    tQuad* b = Add(L"b");
    struct {
        const wchar_t* text;
        int kind;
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
        EXPECT_TRUE(s->GetProperty(10).empty());
    }
    b->SetProperty(12, L"5");
    layer.SetProperty(10, L"@0:x");
    auto r = Build();
    EXPECT_EQ(dynamic_cast<tSymbol*>(r.get())->kind, 4);
}

} // namespace
