/*
 * Checks the temporary output items on real forms: where they land on the layer, what text and
 * flags they get, and that removal leaves the form's own items alone. A table of small XML specs
 * then pins down which elements count as items. Each case builds its own World, so no form carries
 * items over from another.
 */
#include "forms/form_temp_items.h"

#include <gtest/gtest.h>

#include "forms/form_test_world.h"
#include "platform/win32/unicode.h"

namespace {

// Names in the layer's own order, back first, which lets one comparison check both content and
// placement. The form must have a "Form Entry" layer; AddForm adds one.
std::vector<std::wstring> LayerNames(kDrawing& form)
{
    std::vector<std::wstring> names;
    for (kShape* s : form.FindLayer(L"Form Entry")->GetShapes().Shapes())
        names.push_back(s->GetProperty(ItemProp::Name));
    return names;
}

TEST(TempOutputItems, GuidBehindItemsInFrontFormulaValuesAndRemoval)
{
    form_test::World w;
    kDrawing* form = w.AddForm(L"{GUID-1}");
    w.Add<fiText>(form, L"Lat", L"52.1");
    // Without text, so that the formula "=Blank" below gives an empty value.
    w.Add<fiText>(form, L"Blank");
    form->SetProperty(1022, L"Case/FormGuid");
    // The ids are spelled "formula" and "Formula" on purpose: both have to find the same property.
    form->SetProperty(504, L"<Items><Item Name=\"Copy\"><Property ID=\"formula\">=Lat</Property>"
                           L"<Flag ID=\"textconstrain\">true</Flag></Item>"
                           L"<Item Name=\"Kept\"><Property ID=\"Formula\">=Blank</Property><Flag ID=\"TextFitToRect\">2</Flag></Item>"
                           L"</Items>");
    std::vector<int32_t> ids;
    ASSERT_TRUE(CreateTempOutputItems(ids, *form, w.Res(form)));
    ASSERT_EQ(ids.size(), 3u);
    // The GUID item comes before Lat although it was added later; Copy and Kept follow the
    // existing items.
    EXPECT_EQ(LayerNames(*form), (std::vector<std::wstring>{L"FormGuid", L"Lat", L"Blank", L"Copy", L"Kept"}));
    kLayer& layer = *form->FindLayer(L"Form Entry");
    auto* guid = dynamic_cast<fiText*>(layer.FindShape(ids[0]));
    auto* copy = dynamic_cast<fiText*>(layer.FindShape(ids[1]));
    auto* kept = dynamic_cast<fiText*>(layer.FindShape(ids[2]));
    ASSERT_TRUE(guid && copy && kept);
    EXPECT_EQ(guid->GetText(), L"{GUID-1}");
    EXPECT_EQ(guid->GetProperty(ItemProp::XmlPath), L"Case/FormGuid");
    EXPECT_EQ(guid->GetFigure()->GetBoundRect(), (WorldRect{0, 0, 14400, -1440}));
    EXPECT_EQ(copy->GetFigure()->GetBoundRect(), (WorldRect{0, 0, 14400, -1440}));
    EXPECT_EQ(copy->GetText(), L"52.1");
    EXPECT_FALSE(copy->Qry_Flag(5, 4));  // flag values are decimal numbers
    EXPECT_EQ(kept->GetText(), L"");
    // The flag's text is "2": any non-zero number sets it, not just 1.
    EXPECT_TRUE(kept->Qry_Flag(5, 1));

    RemoveTempOutputItems(ids, *form);
    EXPECT_TRUE(ids.empty());
    EXPECT_EQ(LayerNames(*form), (std::vector<std::wstring>{L"Lat", L"Blank"}));
}

TEST(TempOutputItems, ItemsAreTheChildrenOfTheRoot)
{
    // `added` serves twice: as the expected names and, by being empty or not, as the expected
    // result. The cases cover a foreign tag between items, a root itself called Item, a tag in the
    // wrong case and an unclosed document.
    struct Case {
        const wchar_t* xml;
        std::vector<std::wstring> added;
    } cases[] = {
        {L"<Any><Item Name=\"a\"/><Other Name=\"x\"/><Item Name=\"b\"/></Any>", {L"a", L"b"}},
        {L"<Item Name=\"outer\"><Item Name=\"inner\"/></Item>", {L"inner"}},
        {L"<Any><item Name=\"lower\"/></Any>", {}},
        {L"<Any><Item Name=\"a\">", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Unicode::ToUtf8(c.xml));
        form_test::World w;
        kDrawing* form = w.AddForm(L"F");
        form->SetProperty(504, c.xml);
        std::vector<int32_t> ids;
        EXPECT_EQ(CreateTempOutputItems(ids, *form, w.Res(form)), !c.added.empty());
        EXPECT_EQ(LayerNames(*form), c.added);
    }
    // The result tells whether the caller's list holds ids afterwards.
    form_test::World w;
    kDrawing* form = w.AddForm(L"F");
    // The form has neither property set, so nothing is added and the 7 alone makes the result
    // true.
    std::vector<int32_t> ids{7};
    EXPECT_TRUE(CreateTempOutputItems(ids, *form, w.Res(form)));
}

} // namespace
