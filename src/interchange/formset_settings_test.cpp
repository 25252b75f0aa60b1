// The formset properties and custom settings editors: the XML the dialog gets, what OK
// takes back, and the failures that keep the dialog from starting.
#include "core/res_string.h"
#include "document/case_test_fixture.h"
#include "interchange/formset_settings.h"
#include "platform/xml/xml_cursor.h"

namespace fs = std::filesystem;

namespace {

struct FormsetSettingsTest : doc_test::CaseTest {
    fs::path tools = dir / "System.zkvt";
    CDossekDoc doc;
    std::vector<std::wstring> errors;
    std::vector<std::wstring> titles;

    void SetUp() override
    {
        CaseTest::SetUp();
        SetResStringLoader([](uint32_t id) {
            return id == 40656 ? std::wstring(L"An error occurred while attempting to adjust formset properties.")
                   : id == 40657
                       ? std::wstring(L"An error occurred while attempting to adjust formset custom settings.")
                       : doc_test::CaseTestString(id);
        });
        CDossekDoc form;
        form.SetDocPropertyInt(DocPropertyId::DocType, DocType_FormsetMaster);
        ASSERT_TRUE(form.StoreToFile(W(tools)));
        doc.SetDocPropertyInt(DocPropertyId::DocType, DocType_FormsetMaster);
        doc.SetDocProperty(2, L"Traffic crashes");
        doc.SetDocProperty(3, L"2.1");
        doc.SetDocProperty(9, L"<settings a=\"1\"/>");
        doc.SetModifiedFlag(false);
    }

    // Runs the command with a dialog that applies edit to the XML and answers ok.
    void Run(bool custom, const std::function<void(XmlCursor&)>& edit, bool ok, const fs::path& form)
    {
        EditFormsetSettings(
            doc, custom, W(form),
            [&](CDossekDoc&, const std::wstring& title, XmlCursor& xml) {
                titles.push_back(title);
                if (edit)
                    edit(xml);
                return ok;
            },
            [&](const std::wstring& text) { errors.push_back(text); });
    }
};

void SetSettingsValue(XmlCursor& xml, const wchar_t* element, const wchar_t* value)
{
    xml.ResetPos();
    ASSERT_TRUE(xml.FindElem(L"FORMSET"));
    xml.IntoElem();
    ASSERT_TRUE(xml.FindElem(element));
    xml.SetData(value);
}

TEST_F(FormsetSettingsTest, XmlHoldsEveryPropertyInOrder)
{
    XmlCursor xml;
    BuildFormsetSettingsXml(doc, false, xml);
    std::vector<std::wstring> names;
    xml.ResetPos();
    ASSERT_TRUE(xml.FindElem(L"FORMSET"));
    xml.IntoElem();
    while (xml.FindElem())
        names.push_back(xml.GetTagName() + L"=" + xml.GetData());
    const std::vector<std::wstring> want = {
        L"DESCRIPTION=Traffic crashes", L"VERSION=2.1", L"COMPATMOBILEFORMSETVERS=", L"IMAGEMETADATAFORM=",
        L"IMAGEOUTPUTDEFAULTUP=", L"IMAGEOUTPUTFORM1UP=", L"IMAGEOUTPUTFORM2UP=", L"IMAGEOUTPUTFORM4UP=",
        L"ATTACHMETADATAFORM=", L"IMAGEOUTPUTTHUMBS=", L"XMLROOT=", L"RULESET=", L"CASEWIZ_HELPTEXT=",
        L"DOSSEKNAMEFMT=", L"GROUPNAME=", L"ALLOWEDAPPS=", L"GUID="};
    EXPECT_EQ(names, want);
    XmlCursor custom;
    BuildFormsetSettingsXml(doc, true, custom);
    EXPECT_EQ(custom.GetDoc().find(L"<CUSTOM_SETTINGS>&lt;settings a=\"1\"/&gt;</CUSTOM_SETTINGS>") !=
                  std::wstring::npos,
              true)
        << Unicode::ToUtf8(custom.GetDoc());
}

TEST_F(FormsetSettingsTest, OkTakesBackChangedValuesOnly)
{
    Run(false, {}, true, tools);
    EXPECT_FALSE(doc.IsModified());
    EXPECT_EQ(titles, std::vector<std::wstring>{L"Formset Properties"});

    Run(false, [](XmlCursor& xml) { SetSettingsValue(xml, L"DESCRIPTION", L""); SetSettingsValue(xml, L"XMLROOT", L"Case"); },
        false, tools);
    EXPECT_FALSE(doc.IsModified()); // cancelled
    EXPECT_EQ(doc.GetDocProperty(2), L"Traffic crashes");

    Run(false, [](XmlCursor& xml) { SetSettingsValue(xml, L"DESCRIPTION", L""); SetSettingsValue(xml, L"XMLROOT", L"Case"); },
        true, tools);
    EXPECT_TRUE(doc.IsModified());
    EXPECT_EQ(doc.GetDocProperties().count(2), 0u);
    EXPECT_EQ(doc.GetDocProperty(5), L"Case");
    EXPECT_EQ(doc.GetDocProperty(3), L"2.1");

    doc.SetModifiedFlag(false);
    Run(true, [](XmlCursor& xml) { SetSettingsValue(xml, L"CUSTOM_SETTINGS", L"<settings b=\"2\"/>"); }, true, tools);
    EXPECT_EQ(doc.GetDocProperty(9), L"<settings b=\"2\"/>");
    EXPECT_TRUE(doc.IsModified());
    EXPECT_EQ(titles.back(), L"Formset Custom Settings");
    EXPECT_TRUE(errors.empty());
}

TEST_F(FormsetSettingsTest, FailuresToStartShowTheCommandsMessage)
{
    Run(false, {}, true, dir / "missing.zkvt");
    Run(true, {}, true, dir / "missing.zkvt");
    EditFormsetSettings(doc, false, W(tools), {}, [&](const std::wstring& text) { errors.push_back(text); });
    doc.SetDocPropertyInt(DocPropertyId::DocType, DocType_Case);
    Run(true, {}, true, tools);
    EXPECT_EQ(errors, (std::vector<std::wstring>{LoadResString(40656), LoadResString(40657), LoadResString(40656),
                                                 LoadResString(40657)}));
    EXPECT_TRUE(titles.empty());
}

} // namespace
