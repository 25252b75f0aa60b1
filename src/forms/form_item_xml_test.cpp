// Model XML of form items: the item part after the closed shape's, the kinds' own parts,
// and what reading resets.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "forms/fi_text.h"
#include "forms/form_item.h"
#include "forms/form_test_world.h"
#include "platform/archive/runtime_class.h"
#include "platform/xml/xml_cursor.h"

namespace {

// The item's exchange inside an element named after its class.
XmlCursor Written(formItem& item, const std::string& cls)
{
    // The parts are written one level below the class element, where ReadInto and ValueIn look for
    // them.
    XmlCursor doc;
    doc.AddElem(std::wstring(cls.begin(), cls.end()));
    doc.IntoElem();
    item.XmlExchange(doc, nullptr, true);
    doc.OutOfElem();
    return doc;
}

void ReadInto(formItem& item, XmlCursor& doc)
{
    // The cursor may stand anywhere after earlier lookups. The ASSERT below leaves only this
    // helper, not the calling test, and it is the reason the helper returns void.
    doc.ResetPos();
    ASSERT_TRUE(doc.FindElem());
    doc.IntoElem();
    item.XmlExchange(doc, nullptr, false);
    doc.OutOfElem();
}

// The value element `name` inside the wrapper `wrapper` at the class level.
std::wstring ValueIn(XmlCursor& doc, const wchar_t* wrapper, const wchar_t* name)
{
    doc.ResetPos();
    doc.FindElem();
    doc.IntoElem();
    // The two marker texts make a failed comparison show whether the wrapper or the value in it is
    // missing.
    if (!doc.FindElem(wrapper) || !doc.IntoElem())
        return L"<no wrapper>";
    const std::wstring text = doc.FindElem(name) ? doc.GetData() : L"<none>";
    doc.OutOfElem();
    doc.OutOfElem();
    return text;
}

std::unique_ptr<formItem> Create(const std::string& cls)
{
    const CRuntimeClass* rc = CRuntimeClass::FromName(cls);
    if (!rc)
        return nullptr;
    // obj owns the new object until the cast has succeeded. An object of another class is thus
    // still deleted here, and the caller gets null.
    std::unique_ptr<CObject> obj(rc->CreateObject());
    auto* item = dynamic_cast<formItem*>(obj.get());
    if (item)
        obj.release();
    return std::unique_ptr<formItem>(item);
}

TEST(FormItemModelXml, ItemAndKindPartsFollowTheClosedShapeAndKeepTheItemFlags)
{
    struct Case {
        const char* cls;
        const wchar_t* kindWrapper;  // null: no part of its own
        const wchar_t* kindVersion;
    };
    // Each kind is listed with the version its own part must carry; a change of a stored version
    // has to be followed here.
    const Case cases[] = {
        {"formItem", nullptr, nullptr},
        {"fiFormRow", nullptr, nullptr},
        {"fiText", L"fiTextCore", L"2"},
        {"fiRichText", L"fiRichTextCore", L"1"},
        {"fiCombo", L"fiComboCore", L"3"},
        {"fiCBox", L"fiCBoxCore", L"2"},
        {"fiDrView", L"fiDrViewCore", L"3"},
        {"fiEvidLink", L"fiEvidLinkCore", L"1"},
        {"fiBtn", L"fiBtnCore", L"1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cls);
        std::unique_ptr<formItem> item = Create(c.cls);
        ASSERT_TRUE(item);
        // The top bit is set on purpose: the flags must be written unsigned, as 2147483648 + 5 =
        // 2147483653, and not as a negative number.
        item->ItemFlags = 0x80000005u;
        XmlCursor doc = Written(*item, c.cls);

        std::vector<std::wstring> parts;
        doc.ResetPos();
        doc.FindElem();
        doc.IntoElem();
        while (doc.FindElem())
            parts.push_back(doc.GetTagName());
        // The comparison covers order as well as presence, with the kind's own part last.
        std::vector<std::wstring> expected{L"ShapeCore", L"ClosedCore", L"formItemCore"};
        if (c.kindWrapper)
            expected.push_back(c.kindWrapper);
        EXPECT_EQ(parts, expected);
        EXPECT_EQ(ValueIn(doc, L"formItemCore", L"Version"), L"5");
        EXPECT_EQ(ValueIn(doc, L"formItemCore", L"Flags"), L"2147483653");
        if (c.kindWrapper) {
            EXPECT_EQ(ValueIn(doc, c.kindWrapper, L"Version"), c.kindVersion);
        }

        // A fresh object is read into, so the flags compared can only have come from the document.
        std::unique_ptr<formItem> back = Create(c.cls);
        ReadInto(*back, doc);
        EXPECT_EQ(back->ItemFlags, 0x80000005u);
    }
}

TEST(FormItemModelXml, ReadingDropsTheCompiledFormulaAndTheCachedLines)
{
    form_test::World w;
    kDrawing* form = w.AddForm(L"Scene");
    w.Add<fiText>(form, L"A", L"x");
    auto* item = w.Add<fiText>(form, L"Reader");
    item->SetProperty(ItemProp::Formula, L"=concat(A,\"-\")");
    std::wstring message;
    // Without a compiled formula at this point the check after reading would prove nothing.
    ASSERT_TRUE(item->CompileFormula(w.Res(form), message)) << message;
    ASSERT_NE(item->GetCompiledFormula(), nullptr);
    item->PageLines = {L"cached"};

    // A document of a plain closed shape: no item part.
    XmlCursor doc;
    doc.AddElem(L"fiText");
    doc.IntoElem();
    // The qualified call skips the item's own exchange and writes only the closed shape's parts.
    // Reading must therefore drop the formula and the lines even when formItemCore is absent.
    item->kCfWrap::XmlExchange(doc, nullptr, true);
    doc.OutOfElem();
    ReadInto(*item, doc);
    EXPECT_EQ(item->GetCompiledFormula(), nullptr);
    EXPECT_TRUE(item->PageLines.empty());
}

} // namespace
