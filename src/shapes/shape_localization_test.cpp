/*
 * Runs the localisation exchange of kShape against a small XML document and checks both
 * directions: shapes written as property lists, then read back into fresh shapes with replacement
 * texts. The fixture holds a drawing, a scope over it and one XmlCursor that the write and read
 * calls share. Written results are mostly judged by serialising the cursor's document and parsing
 * it again with pugixml, so a navigation error in XmlCursor cannot hide itself. Forms have to be
 * in the document before a shape is written, because the exchange adds the elements below a form
 * but not the form.
 */
#include "shapes/shape_localization.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <map>
#include <string>
#include <vector>

#include "platform/win32/unicode.h"
#include "platform/xml/xml_cursor.h"
#include "shapes/shape.h"
#include "shapes/shape_property_table.h"

namespace {

// Key under which a shape keeps the name it had in the formset. It is separate from Name, so a
// test can give the two different values and see which one identified the item.
constexpr uint16_t kSavedName = uint16_t(ShapeProp::FormsetOffset + ShapeProp::Name); // 34481

} // namespace

// A kind with localisable Label, ShapeText and a property without code name (1003);
// it records the texts set through SetText.
class tLocItem : public kShape {
    // The runtime class name declared here becomes the tag of the item element, so the queries for
    // itemList/tLocItem depend on it.
    DECLARE_SERIAL(tLocItem)
public:
    struct TextCall {
        kShape* drawing;
        std::vector<uint32_t> path;
        std::wstring text;
    };
    // One entry per SetText call, in call order. An empty list proves that the text was held back,
    // which the property value alone could not show.
    std::vector<TextCall> textCalls;

    void GetLocalizablePropertyIds(std::vector<uint16_t>& ids) const override
    {
        // The order matters: properties are written in the order of this list. NameInFormset is
        // included so that the writer has to skip a row that has no code name.
        ids.insert(ids.end(), {ShapeProp::Label, ShapeProp::ShapeText, ShapeProp::NameInFormset});
    }
    // Becomes the text of the item element when that element is first created; it plays no part in
    // finding the item again.
    std::wstring GetTypeName() const override { return L"Text Box"; }
    void SetText(kShape* drawing, const std::vector<uint32_t>& path, const std::wstring& text) override
    {
        // Records the arguments, then forwards to the base class so that the ShapeText property
        // changes too and tests can check both effects.
        textCalls.push_back({drawing, path, text});
        kShape::SetText(drawing, path, text);
    }
};
IMPLEMENT_SERIAL(tLocItem, kShape, 1)

// Stands for the form items of the forms library, which the exchange knows by class
// name only.
class formItem : public tLocItem {
    // The class must be called exactly formItem: ReadLocalizationProperties looks the class up by
    // that string and tests the shape with IsKindOf. Under another name these shapes would be
    // treated like plain tLocItem shapes.
    DECLARE_SERIAL(formItem)
};
IMPLEMENT_SERIAL(formItem, tLocItem, 1)

namespace {

// Scope whose answers are plain fields, so a test can change the document kind, drawing or layers
// between two calls. The drawing is borrowed, not owned.
struct FakeScope : kLocalizationScope {
    int32_t docType = kFormsetMaster;
    kShape* drawing = nullptr;
    std::wstring name;
    std::map<std::wstring, uint32_t> layers;

    int32_t GetDocType() const override { return docType; }
    kShape* GetDrawing() const override { return drawing; }
    std::wstring GetDrawingName() const override { return name; }
    bool FindLayerId(const std::wstring& layer, uint32_t& id) const override
    {
        // Exact, case-sensitive lookup, as the interface asks. On a miss the id is left untouched,
        // so callers must check the result first.
        auto it = layers.find(layer);
        if (it == layers.end())
            return false;
        id = it->second;
        return true;
    }
};

// The property list of an item, found by an independent XPath reader with the names
// bound as variables; empty when it is not there.
pugi::xml_node PropertyList(const pugi::xml_document& doc, const std::wstring& form, const std::wstring& layer,
                            const std::wstring& item)
{
    // Bound variables keep quotes in a name from ending a string literal in the query. They must
    // be set before the query is compiled, since pugixml needs their types then. It copies the
    // strings, so the temporary UTF-8 texts may go.
    pugi::xpath_variable_set vars;
    vars.set("f", Unicode::ToUtf8(form).c_str());
    vars.set("l", Unicode::ToUtf8(layer).c_str());
    vars.set("i", Unicode::ToUtf8(item).c_str());
    pugi::xpath_query q(
        "/*/sceneList/form[@name=$f]/layerList/layer[@name=$l]/itemList/*[@name=$i]/propertyList", &vars);
    // Takes the first match. The node is only a handle into doc and is valid no longer than doc
    // is.
    return doc.select_node(q).node();
}

class ShapeLocalization : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The drawing's name in the formset differs from the scene name, and SetUp adds a form for
        // each, so the place where an item lands shows which name was used.
        drawing.SetProperty(ShapeProp::NameInFormset, L"Formset Form");
        scope.drawing = &drawing;
        scope.name = L"Scene Form";
        scope.layers = {{L"Form Entry", 7}, {L"Form Lines", 3}};
        SetForms({L"Scene Form", L"Formset Form"});
    }
    void SetForms(const std::vector<std::wstring>& forms)
    {
        // Replaces the whole document, dropping whatever earlier writes left in it.
        xml.SetDoc(L"<localization><sceneList/></localization>");
        // Makes sceneList the main element, so that the forms added below become its children and
        // each name goes to the child just added.
        xml.FindElem(L"/*/sceneList");
        for (const auto& f : forms) {
            xml.AddChildElem(L"form");
            xml.SetChildAttrib(L"name", f);
        }
    }
    pugi::xml_document Parsed() const
    {
        pugi::xml_document doc;
        // EXPECT rather than ASSERT, because a fatal assertion returns without a value and this
        // function has to return the document.
        EXPECT_TRUE(doc.load_string(xml.GetDocUtf8().c_str()));
        return doc;
    }

    kShape drawing;
    FakeScope scope;
    XmlCursor xml;
};

// Names that would break or mislead a path built from text.
TEST_F(ShapeLocalization, WriteThenReadBackEveryNameWithReplacements)
{
    // The third name mixes both quote kinds, which no single XPath 1.0 literal can hold. The
    // fourth, pasted between single quotes in a predicate, would form a valid union that selects
    // elements named a or b.
    const std::vector<std::wstring> names = {L"Owner", L"Owner's Name", L"It's \"quoted\"", L"a'] | //*[@name='b"};
    scope.name = L"Driver's Form";
    SetForms({L"Driver's Form"});
    std::vector<std::unique_ptr<tLocItem>> written;
    uint32_t id = 10;
    for (const auto& n : names) {
        auto s = std::make_unique<tLocItem>();
        s->SetId(int32_t(id++));
        s->SetProperty(ShapeProp::Name, n);
        s->SetProperty(ShapeProp::Label, L"Label of " + n);
        s->SetProperty(ShapeProp::ShapeText, L"Text of " + n);
        s->SetProperty(ShapeProp::NameInFormset, L"not written");
        // Each call starts again from the document root, so it does not matter where the previous
        // shape left the cursor.
        s->WriteLocalizationProperties(scope, L"Form Lines", xml);
        written.push_back(std::move(s));
    }

    pugi::xml_document doc = Parsed();
    // One layer list, layer and item list hold every item; each item carries its
    // display name and the properties with a code name, in order.
    EXPECT_EQ(doc.select_nodes("//layerList").size(), 1u);
    EXPECT_EQ(doc.select_nodes("//layer").size(), 1u);
    // Four items under one shared itemList: existing containers are entered, and only the item
    // with a new name is added.
    EXPECT_EQ(doc.select_nodes("//itemList/tLocItem").size(), names.size());
    for (const auto& n : names) {
        pugi::xml_node list = PropertyList(doc, L"Driver's Form", L"Form Lines", n);
        ASSERT_TRUE(list) << Unicode::ToUtf8(n);
        EXPECT_STREQ(list.parent().child_value(), "Text Box");
        std::vector<std::string> order;
        for (pugi::xml_node p : list.children())
            order.push_back(p.name());
        // The list follows GetLocalizablePropertyIds, without the entry for NameInFormset.
        EXPECT_EQ(order, (std::vector<std::string>{"Label", "ShapeText"}));
        EXPECT_EQ(Unicode::FromUtf8(list.child("Label").attribute("FsetText").value()), L"Label of " + n);
        EXPECT_EQ(Unicode::FromUtf8(list.child("Label").child_value("LocText")), L"Label of " + n);
    }

    // Read into fresh shapes of the same names; the map replaces whole texts.
    const std::map<std::wstring, std::wstring> replacements = {{L"Label of Owner's Name", L"Nom du propriétaire"},
                                                               {L"Text of Owner", L"Texte"}};
    for (size_t i = 0; i < names.size(); ++i) {
        // Starts with just an id and a name, so every other property checked below must come from
        // the document.
        tLocItem s;
        s.SetId(written[i]->GetId());
        s.SetProperty(ShapeProp::Name, names[i]);
        s.ReadLocalizationProperties(scope, L"Form Lines", xml, replacements);
        // Replacement needs the whole text to match. "Text of Owner" becomes "Texte", while "Text
        // of Owner's Name", which merely begins with it, stays as it is.
        auto label = replacements.count(L"Label of " + names[i]) ? replacements.at(L"Label of " + names[i])
                                                                 : L"Label of " + names[i];
        auto text = replacements.count(L"Text of " + names[i]) ? replacements.at(L"Text of " + names[i])
                                                               : L"Text of " + names[i];
        EXPECT_EQ(s.GetProperty(ShapeProp::Label), label);
        // Fatal, because the next checks index the first call.
        ASSERT_EQ(s.textCalls.size(), 1u);
        EXPECT_EQ(s.textCalls[0].drawing, &drawing);
        // The path is the layer id followed by the shape id; 3 is the id the scope gives for "Form
        // Lines".
        EXPECT_EQ(s.textCalls[0].path, (std::vector<uint32_t>{3, uint32_t(s.GetId())}));
        EXPECT_EQ(s.textCalls[0].text, text);
        EXPECT_EQ(s.GetProperty(ShapeProp::ShapeText), text);
        EXPECT_EQ(s.GetProperty(ShapeProp::NameInFormset), L"");
    }
}

TEST_F(ShapeLocalization, CreateAddsMissingElementsButNeverTheForm)
{
    tLocItem s;
    s.SetProperty(ShapeProp::Name, L"Item");
    const std::string before = xml.GetDocUtf8();
    // The form exists but is empty, so without create the search stops at layerList and must leave
    // the document unchanged.
    EXPECT_FALSE(s.LocateLocalizationItem(scope, L"Form Lines", xml, false));
    EXPECT_EQ(xml.GetDocUtf8(), before);

    EXPECT_TRUE(s.LocateLocalizationItem(scope, L"Form Lines", xml, true));
    // WriteLocalizationProperties and ReadLocalizationProperties both rely on this end position:
    // they add or walk the children of the property list straight away.
    EXPECT_EQ(xml.GetTagName(), L"propertyList");
    EXPECT_TRUE(PropertyList(Parsed(), L"Scene Form", L"Form Lines", L"Item"));
    const std::string created = xml.GetDocUtf8();
    EXPECT_TRUE(s.LocateLocalizationItem(scope, L"Form Lines", xml, false));
    EXPECT_TRUE(s.LocateLocalizationItem(scope, L"Form Lines", xml, true));
    // Locating an item that exists adds nothing, even with create set, so repeated calls cannot
    // duplicate elements.
    EXPECT_EQ(xml.GetDocUtf8(), created);

    // A form or scene list that is missing is not created.
    scope.name = L"Other Form";
    // Create is set, yet the form step ignores it: an unknown form name makes the whole call fail.
    EXPECT_FALSE(s.LocateLocalizationItem(scope, L"Form Lines", xml, true));
    xml.SetDoc(L"<localization/>");
    scope.name = L"Scene Form";
    EXPECT_FALSE(s.LocateLocalizationItem(scope, L"Form Lines", xml, true));
    // Compared with a fresh cursor over the same text, so both sides go through the same
    // serialisation.
    EXPECT_EQ(xml.GetDocUtf8(), XmlCursor(L"<localization/>").GetDocUtf8());
}

TEST_F(ShapeLocalization, ShapesWithoutExchangeableNameOrPropertiesWriteNothing)
{
    const std::string before = xml.GetDocUtf8();
    for (const wchar_t* name : {L"", L"SlideSelector", L"slideSELECTOR"}) {
        tLocItem s;
        s.SetProperty(ShapeProp::Name, name);
        // Gives the shape something to write, so that its name is the sole reason nothing is
        // written.
        s.SetProperty(ShapeProp::Label, L"label");
        EXPECT_FALSE(s.LocateLocalizationItem(scope, L"Form Lines", xml, true)) << Unicode::ToUtf8(name);
        s.WriteLocalizationProperties(scope, L"Form Lines", xml);
        EXPECT_EQ(xml.GetDocUtf8(), before);
    }
    kShape plain; // no localisable properties
    plain.SetProperty(ShapeProp::Name, L"Plain");
    // The name is valid, but the empty id list ends the call before any element is located or
    // created.
    plain.WriteLocalizationProperties(scope, L"Form Lines", xml);
    EXPECT_EQ(xml.GetDocUtf8(), before);

    tLocItem noDrawing;
    noDrawing.SetProperty(ShapeProp::Name, L"Item");
    // A formset master takes the form name from the scope, not from the drawing, yet a null
    // drawing still stops the exchange.
    scope.drawing = nullptr;
    EXPECT_FALSE(noDrawing.LocateLocalizationItem(scope, L"Form Lines", xml, true));
}

// On "Form Entry" outside a formset master the item is named by the saved formset
// Name (34481); the form is the scene name in a master, else Name in Formset (1003).
TEST_F(ShapeLocalization, ItemAndFormNamesByDocumentKindAndLayer)
{
    struct Case {
        int32_t docType;
        const wchar_t* layer;
        const wchar_t* form;
        const wchar_t* item;
    };
    // Kind 6 stands for any kind other than the master and behaves like 7 here. The last row shows
    // that the layer name is compared with regard to case: "form entry" is an ordinary layer, so
    // the current Name is used.
    const Case cases[] = {
        {1, L"Form Entry", L"Scene Form", L"Current"},   {1, L"Form Lines", L"Scene Form", L"Current"},
        {7, L"Form Entry", L"Formset Form", L"Saved"},   {7, L"Form Lines", L"Formset Form", L"Current"},
        {6, L"Form Entry", L"Formset Form", L"Saved"},   {7, L"form entry", L"Formset Form", L"Current"},
    };
    for (const Case& c : cases) {
        // A fresh document for each case keeps the count of one item below meaningful.
        SetForms({L"Scene Form", L"Formset Form"});
        scope.docType = c.docType;
        tLocItem s;
        s.SetProperty(ShapeProp::Name, L"Current");
        s.SetProperty(kSavedName, L"Saved");
        s.SetProperty(ShapeProp::Label, L"label");
        s.WriteLocalizationProperties(scope, c.layer, xml);
        pugi::xml_document doc = Parsed();
        EXPECT_TRUE(PropertyList(doc, c.form, c.layer, c.item).child("Label"))
            << c.docType << " " << Unicode::ToUtf8(c.layer);
        EXPECT_EQ(doc.select_nodes("//itemList/*").size(), 1u);
    }
    // Without a saved Name such a shape is not exchanged at all.
    scope.docType = 7;
    tLocItem unsaved;
    unsaved.SetProperty(ShapeProp::Name, L"Current");
    // There is no fallback to the current Name: an empty saved name ends the search even with
    // create set.
    EXPECT_FALSE(unsaved.LocateLocalizationItem(scope, L"Form Entry", xml, true));
}

// Hand-written entries: code names match without regard to case, unknown names and
// entries without LocText are skipped, empty LocText clears the property.
TEST_F(ShapeLocalization, ReadSkipsUnknownAndIncompleteEntries)
{
    // The root is called l because the lookup accepts any root name. ToolMsg carries only
    // FsetText, which reading does not use.
    xml.SetDoc(L"<l><sceneList><form name=\"Scene Form\"><layerList><layer name=\"Form Lines\"><itemList>"
               L"<tLocItem name=\"Item\"><propertyList>"
               L"<Bogus><LocText>x</LocText></Bogus>"
               L"<label FsetText=\"a\"><LocText>New label</LocText></label>"
               L"<ToolMsg FsetText=\"t\"/>"
               L"<Ring><LocText/></Ring>"
               L"</propertyList></tLocItem></itemList></layer></layerList></form></sceneList></l>");
    tLocItem s;
    s.SetProperty(ShapeProp::Name, L"Item");
    s.SetProperty(ShapeProp::ToolMsg, L"keep");
    s.SetProperty(ShapeProp::Ring, L"old");
    // The replacement matches the text of Bogus, but that entry is still dropped because no
    // property has its name.
    s.ReadLocalizationProperties(scope, L"Form Lines", xml, {{L"x", L"y"}});
    EXPECT_EQ(s.GetProperty(ShapeProp::Label), L"New label");
    EXPECT_EQ(s.GetProperty(ShapeProp::ToolMsg), L"keep");
    EXPECT_EQ(s.GetProperty(ShapeProp::Ring), L"");
    const std::map<uint16_t, std::wstring> expected = {{ShapeProp::Name, L"Item"},
                                                       {ShapeProp::Label, L"New label"},
                                                       {ShapeProp::ToolMsg, L"keep"}};
    // Ring is absent from the expected map: setting a property to an empty text leaves no entry
    // for it.
    EXPECT_EQ(s.Properties(), expected);

    // A shape whose item is absent changes nothing.
    tLocItem other;
    other.SetProperty(ShapeProp::Name, L"Other");
    other.ReadLocalizationProperties(scope, L"Form Lines", xml, {});
    EXPECT_EQ(other.Properties().size(), 1u);
}

// The text (510) goes through SetText with (layer id, shape id), except for form items
// of a case and when the drawing lacks the layer; other properties always apply.
TEST_F(ShapeLocalization, TextAppliedByKindDocumentAndLayer)
{
    struct Case {
        bool formItemKind;
        int32_t docType;
        bool drawingHasLayer;
        bool textApplied;
    };
    // The first row is the one where the text is kept although the layer exists: a form item in a
    // case document. The fourth withholds it for the missing layer alone, since its class and
    // document kind would allow it.
    const Case cases[] = {
        {true, 7, true, false}, {true, 1, true, true},   {false, 7, true, true},
        {false, 1, false, false}, {true, 6, true, true},
    };
    for (const Case& c : cases) {
        SetForms({L"Scene Form", L"Formset Form"});
        scope.docType = c.docType;
        scope.layers = {{L"Form Entry", 7}};
        if (!c.drawingHasLayer)
            scope.layers.clear();
        // Source and target must be of the same class, because the item is found by class name as
        // well as by its name attribute.
        std::unique_ptr<tLocItem> src(c.formItemKind ? new formItem : new tLocItem);
        src->SetProperty(ShapeProp::Name, L"Item");
        // Kinds 7 and 6 identify items on "Form Entry" by the saved name, kind 1 by Name. Setting
        // both to "Item" lets one setup serve all rows.
        src->SetProperty(kSavedName, L"Item");
        src->SetProperty(ShapeProp::Label, L"Label");
        src->SetProperty(ShapeProp::ShapeText, L"Formset text");
        // Writing uses the layer's name, not its id, so it works even in the row where the scope
        // knows no layers.
        src->WriteLocalizationProperties(scope, L"Form Entry", xml);

        std::unique_ptr<tLocItem> dst(c.formItemKind ? new formItem : new tLocItem);
        dst->SetId(42);
        dst->SetProperty(ShapeProp::Name, L"Item");
        dst->SetProperty(kSavedName, L"Item");
        dst->ReadLocalizationProperties(scope, L"Form Entry", xml, {{L"Formset text", L"Translated"}});
        SCOPED_TRACE(testing::Message() << c.formItemKind << " " << c.docType << " " << c.drawingHasLayer);
        EXPECT_EQ(dst->GetProperty(ShapeProp::Label), L"Label");
        if (c.textApplied) {
            ASSERT_EQ(dst->textCalls.size(), 1u);
            EXPECT_EQ(dst->textCalls[0].path, (std::vector<uint32_t>{7, 42}));
            EXPECT_EQ(dst->GetProperty(ShapeProp::ShapeText), L"Translated");
        } else {
            EXPECT_TRUE(dst->textCalls.empty());
            // Text that is held back is not stored by another route either: the property stays
            // empty.
            EXPECT_EQ(dst->GetProperty(ShapeProp::ShapeText), L"");
        }
    }
}

} // namespace
