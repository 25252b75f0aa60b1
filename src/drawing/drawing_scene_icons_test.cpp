/*
 * Checks how drawings turn into icons, drag images and a whole icon scene, using makers that wrap
 * their parts in a plain group so the parts can be inspected. A MakersScope installs those makers
 * and its destructor installs an empty set, since the makers are shared by the whole process. The
 * symbol builder, the string loader and the SDC environment are shared in the same way, and the
 * tests put them back or clear them by hand. Shapes returned by the calls go into unique_ptr,
 * while shapes added to a layer or drawing are left to it.
 */
#include <gtest/gtest.h>

#include "core/res_string.h"
#include "drawing/drawing.h"
#include "drawing/drawing_test_kinds.h"
#include "drawing/icon_layer.h"
#include "drawing/workbook.h"
#include "shapes/drawing_context.h"
#include "shapes/style.h"
#include "shapes/text_style.h"

namespace {

// The parts of an icon or a symbol, kept in order.
class tSceneGroup : public tBox {
public:
    // Takes ownership of the shapes and empties the caller's vector. CreateSceneIcon deletes
    // whatever is still listed after makeIcon, so without the clear the parts would be freed
    // twice.
    explicit tSceneGroup(std::vector<kShape*>& shapes, bool icon) : isIcon(icon)
    {
        for (kShape* s : shapes)
            parts.emplace_back(s);
        shapes.clear();
    }
    bool isIcon;
    // Set by setSymbolFillWhite, which lets a test see whether the whitening step reached this
    // group.
    bool white = false;
    std::vector<std::unique_ptr<kShape>> parts;
};

// Keeps the makers installed for its lifetime, also when a failed ASSERT leaves the test early.
class MakersScope {
public:
    MakersScope()
    {
        kSceneShapeMakers m;
        m.makeIcon = [](std::vector<kShape*>& parts) -> kShape* { return new tSceneGroup(parts, true); };
        m.makeSymbol = [](std::vector<kShape*>& parts) -> kShape* { return new tSceneGroup(parts, false); };
        m.makeRect = [](const SPoint& c, int32_t w, int32_t h) -> kShape* {
            // Turns centre and size into left, top, right, bottom: (28, 16) with 56 by 32 gives 0,
            // 32, 56, 0. Halves are whole numbers, so an odd size comes out one unit smaller.
            return new tBox(c.x - w / 2, c.y + h / 2, c.x + w / 2, c.y - h / 2);
        };
        m.setSymbolFillWhite = [](kShape& s) {
            auto* g = dynamic_cast<tSceneGroup*>(&s);
            // The single equals sign is meant: it sets the mark and yields true, while a shape
            // that is no group yields false.
            return g && (g->white = true);
        };
        kDrawing::SetSceneShapeMakers(m);
    }
    ~MakersScope() { kDrawing::SetSceneShapeMakers({}); }
};

// Null both when the style has no text and when the text found is not a ksText.
ksText* TextOf(kShape& s) { return dynamic_cast<ksText*>(s.GetStyle().FindText()); }

} // namespace

TEST(SceneIcons, IconWithLabelOrPlainBox)
{
    kDrawing scene(L"Car", DgmScale());
    scene.SetProperty(19, L"red car");
    SIZE cell{200, 60};
    ksText style;
    // Must run before MakersScope exists, because it checks the answer with no makers set.
    EXPECT_EQ(scene.CreateSceneIcon(L"x", cell, style), nullptr);  // no icon family
    MakersScope makers;

    // No icon: a 56 x 32 white box with a blue outline, taking the scene's properties.
    std::unique_ptr<kShape> plain(scene.CreateSceneIcon(L"Car", cell, style));
    auto* g = dynamic_cast<tSceneGroup*>(plain.get());
    ASSERT_TRUE(g && g->isIcon);
    ASSERT_EQ(g->parts.size(), 1u);
    const WorldRect b = g->parts[0]->GetBounds();
    EXPECT_EQ(b.right - b.left, 56);
    EXPECT_EQ(b.top - b.bottom, 32);
    viColor line, fill;
    ASSERT_TRUE(g->parts[0]->GetStyle().GetLineColor(line));
    ASSERT_TRUE(g->parts[0]->GetStyle().GetFillColor(fill));
    // A COLORREF holds blue in its high byte, so 0xFF0000 is blue here, not red.
    EXPECT_EQ(line.GetColor(), 0xFF0000);
    EXPECT_EQ(fill.GetColor(), 0xFFFFFF);
    // The plain box carries no label, although "Car" was passed in.
    EXPECT_EQ(TextOf(*g->parts[0]), nullptr);
    EXPECT_EQ(plain->GetProperty(17), L"Car");
    // Property 19 was set on the drawing alone, so finding it on the icon proves the copy.
    EXPECT_EQ(plain->GetProperty(19), L"red car");

    // An icon: its clone, centred with its top at 0, framed, and the label box below.
    auto* art = new tBox(100, 90, 140, 50);
    art->SetProperty(57, L"CAR01");
    // The scene owns the shape from here on; art remains as a plain pointer for the flag check
    // further down.
    scene.SetIconShape(std::unique_ptr<kShape>(art));
    style.IncludeBits |= 0x4;
    style.AlignHorz = 2;
    // The label is set in the application's typeface, its whole name.
    const SdcEnvironment oldEnv = SDC::Environment();
    SdcEnvironment env = oldEnv;
    env.defaultFace = [] { return std::wstring(L"Labelling Face"); };
    SDC::SetEnvironment(env);
    std::unique_ptr<kShape> icon(scene.CreateSceneIcon(L"Car\nred", cell, style));
    // Restored before the assertions, so that a failing ASSERT cannot leave the face set for other
    // tests.
    SDC::SetEnvironment(oldEnv);
    g = dynamic_cast<tSceneGroup*>(icon.get());
    ASSERT_TRUE(g && g->parts.size() == 2u);
    // The 40 by 40 art is centred to -20..20 both ways, then lowered until its top is 0 and its
    // bottom -40.
    EXPECT_EQ(g->parts[0]->GetBounds(), (WorldRect{-20, 0, 20, -40}));
    EXPECT_TRUE(g->parts[0]->Qry_Flag(1, 0x1000));
    EXPECT_FALSE(art->Qry_Flag(1, 0x1000));
    const WorldRect box = g->parts[1]->GetBounds();
    // Half the cell height of 60, the art's height of 40 and a gap of one: the centre lies at -71.
    EXPECT_EQ((box.top + box.bottom) / 2, -30 - 40 - 1);
    EXPECT_EQ(box.right - box.left, 200);
    ksText* text = TextOf(*g->parts[1]);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->TheText, L"Car\nred");
    EXPECT_EQ(text->AlignHorz, 2);
    EXPECT_EQ(text->AlignVert, 0);
    EXPECT_EQ(text->Font.lfHeight, -240);
    EXPECT_EQ(text->Font.FaceName(), L"Labelling Face");
    EXPECT_EQ(text->Constraints, 1);
    EXPECT_EQ(text->MarginPts, 0);
    // Property 57 was set on the art, so here the properties come from the icon shape and not from
    // the drawing.
    EXPECT_EQ(icon->GetProperty(57), L"CAR01");
    EXPECT_EQ(icon->GetProperty(17), L"Car");
}

TEST(SceneIcons, DragImageFromItsLayerOrTheSymbol)
{
    MakersScope makers;
    kDrawing symbol(L"Sym", DgmScale());
    symbol.SetProperty(8, L"C:\\sym");
    symbol.AddLayer(L"Symbol")->AddShape(new tBox(0, 10, 10, 0), false);
    kDrawing::SymbolShapeBuilder old = kDrawing::GetSymbolShapeBuilder();
    // The builder groups a clone of the front shape of the layer it is given, so a group as result
    // points to the symbol path.
    kDrawing::SetSymbolShapeBuilder([](kLayer& layer, const DgmScale&, kDrawing&) {
        std::vector<kShape*> parts{layer.GetShapes().Shapes().front()->Clone()};
        return std::unique_ptr<kShape>(new tSceneGroup(parts, false));
    });
    // No drag layer, or an empty one: the symbol shape. It is no symbol class here,
    // so its fill stays.
    std::unique_ptr<kShape> fromSymbol(symbol.CreateDragImageShape(DgmScale()));
    ASSERT_NE(fromSymbol, nullptr);
    // The builder does not set property 32, so its value shows the path through CreateSymbolShape:
    // property 8, a backslash and the drawing's name.
    EXPECT_EQ(fromSymbol->GetProperty(32), L"C:\\sym\\Sym");
    EXPECT_FALSE(static_cast<tSceneGroup*>(fromSymbol.get())->white);

    kLayer* drag = symbol.AddLayer(L"Drag Image");
    // A box without width or height leaves the layer's bounds empty, so the layer exists and is
    // still passed over.
    drag->AddShape(new tBox(0, 0, 0, 0), false);
    fromSymbol.reset(symbol.CreateDragImageShape(DgmScale()));
    EXPECT_EQ(fromSymbol->GetProperty(32), L"C:\\sym\\Sym");

    // One shape: its clone. Several: the untagged ones grouped in order.
    drag->GetShapes().DeleteAll();
    drag->AddShape(new tBox(0, 5, 5, 0), false);
    std::unique_ptr<kShape> one(symbol.CreateDragImageShape(DgmScale()));
    ASSERT_NE(one, nullptr);
    // A single shape comes back as its bare clone, without a group around it.
    EXPECT_EQ(dynamic_cast<tSceneGroup*>(one.get()), nullptr);
    EXPECT_EQ(one->GetBounds(), (WorldRect{0, 5, 5, 0}));
    auto* tagged = new tBox(0, 7, 7, 0);
    tagged->SetProperty(12, L"1");
    drag->AddShape(tagged, false);
    drag->AddShape(new tBox(0, 9, 9, 0), false);
    std::unique_ptr<kShape> group(symbol.CreateDragImageShape(DgmScale()));
    auto* g = dynamic_cast<tSceneGroup*>(group.get());
    ASSERT_TRUE(g && !g->isIcon);
    // Of the boxes 5, 7 and 9 wide, the tagged 7 drops out and the other two keep their order.
    ASSERT_EQ(g->parts.size(), 2u);
    EXPECT_EQ(g->parts[0]->GetBounds().right, 5);
    EXPECT_EQ(g->parts[1]->GetBounds().right, 9);
    // Every shape tagged: nothing.
    for (kShape* s : drag->GetShapes().Shapes())
        s->SetProperty(12, L"2");
    // A drag layer with extent but no usable shape gives null; there is no falling back to the
    // symbol.
    EXPECT_EQ(symbol.CreateDragImageShape(DgmScale()), nullptr);
    kDrawing::SetSymbolShapeBuilder(old);
}

TEST(SceneIcons, IconSceneOfASymbolWorkbook)
{
    MakersScope makers;
    // Unknown keys return the default, as they must for the name and empty tip fallbacks to be
    // reached.
    SetLocalizedStringLoader([](std::wstring_view section, std::wstring_view key, std::wstring_view def) {
        if (section == L"SymbolName" && key == L"CAR01")
            return std::wstring(L"Sedan~car");
        if (section == L"SymbolTipCommon" && key == L"0042")
            return std::wstring(L"Common\\ntip");
        if (section == L"SymbolTip" && key == L"CAR01")
            return std::wstring(L"A sedan");
        return std::wstring(def);
    });
    kWrkBk wb;
    // Art is added when an id or a tip is given. With neither, the scene has no icon shape and
    // takes the plain box path.
    auto add = [&](const wchar_t* name, const wchar_t* id, const wchar_t* desc, const wchar_t* tip) {
        auto* d = new kDrawing(name, DgmScale());
        d->SetProperty(19, desc);
        d->SetProperty(7, L"set.zks");
        if (*id || *tip) {
            auto* art = new tBox(0, 10, 10, 0);
            art->SetProperty(57, id);
            art->SetProperty(11, tip);
            d->SetIconShape(std::unique_ptr<kShape>(art));
        }
        wb.Scenes().AddTail(d);
    };
    // The id finds a localized name, so property 19 must not show up as the label.
    add(L"Car", L"CAR01", L"ignored", L"");
    // Without an id the label comes from property 19, and the tip "42" is looked up as "0042".
    add(L"Tree", L"", L"Oak tree", L"42");
    add(L"Rock", L"", L"", L"");
    ksText caption;
    caption.TheText = L"caption";
    std::unique_ptr<kDrawing> icons = wb.BuildIconScene(SIZE{100, 40}, caption);
    SetLocalizedStringLoader(nullptr);

    EXPECT_EQ(icons->GetName(), L"*Icons*");
    EXPECT_EQ(icons->GetScale().ratio, 1.0);
    ASSERT_NE(dynamic_cast<ksText*>(icons->GetStyle().FindText()), nullptr);
    EXPECT_EQ(dynamic_cast<ksText*>(icons->GetStyle().FindText())->TheText, L"caption");
    std::vector<kLayer*> layers = icons->GetLayers();
    ASSERT_EQ(layers.size(), 1u);
    auto* layer = dynamic_cast<kIconLayerEx*>(layers[0]);
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->GetName(), L"IconLayer1");
    EXPECT_EQ(layer->Workbook, &wb);
    ASSERT_EQ(layer->GetShapes().GetCount(), 3u);
    struct Want {
        const wchar_t *label, *tip;
    } want[] = {{L"Sedan\ncar", L"A sedan"}, {L"Oak tree", L"Common\ntip"}, {L"Rock", L""}};
    // Front to back in the workbook's order.
    size_t i = 0;
    const auto& shapes = layer->GetShapes().Shapes();
    // Later scenes are added further back, so reading the list from its end meets Car, Tree and
    // Rock in that order.
    for (auto it = shapes.rbegin(); it != shapes.rend(); ++it) {
        kShape* s = *it;
        auto* g = dynamic_cast<tSceneGroup*>(s);
        ASSERT_NE(g, nullptr);
        // Rock's icon is a single box without text, which is why labels are compared for the first
        // two icons alone.
        ksText* text = g->parts.size() == 2 ? TextOf(*g->parts[1]) : nullptr;
        if (i < 2) {
            ASSERT_NE(text, nullptr);
            EXPECT_EQ(text->TheText, want[i].label);
        }
        EXPECT_EQ(s->GetProperty(11), want[i].tip);
        EXPECT_EQ(s->GetProperty(7), L"set.zks");
        ++i;
    }
}
