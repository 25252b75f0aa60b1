// Golden screen of the template properties dialog over two groups.
#include <gtest/gtest.h>

#include "core/res_string.h"
#include "platform/resources/resource_library.h"
#include "platform/xml/xml_cursor.h"
#include "ui/base/golden_support.h"
#include "ui/base/gui_test_support.h"
#include "ui/templates/template_props_dlg.h"

namespace {

// Captures one picture of the dialog and compares it with the stored golden named
// template-properties. The suite setup prepares the golden environment and installs a string
// loader before the dialog is created; the teardown puts an empty loader back.
struct TemplatesGolden : ::testing::Test {
    static void SetUpTestSuite()
    {
        ui::test::golden::SetUpGoldenEnvironment();
        SetResStringLoader([](uint32_t id) { return ResourceLibrary::LoadCurrentString(id); });
    }
    static void TearDownTestSuite() { SetResStringLoader({}); }
};

TEST_F(TemplatesGolden, PropertiesDialog)
{
    XmlCursor doc;
    ASSERT_TRUE(doc.SetDocUtf8("<svg><metadata/></svg>"));
    const std::set<std::string> groups = {"Bridges", "Streets"};
    auto* dlg = new ui::CTemplatePropertiesDlg;
    // The dialog receives plain pointers to two locals of the test, the document and the group
    // set, so both must stay alive until Destroy is called.
    dlg->document = &doc;
    dlg->name = L"Maple and Silver";
    dlg->groups = &groups;
    dlg->description = L"Four-way intersection with turn lanes";
    dlg->keywords = L"Maple;Silver;Intersection";
    dlg->group = L"streets";
    ASSERT_TRUE(dlg->CreateFromTemplate(nullptr));
    dlg->Show();
    ui::test::golden::ExpectMatchesGolden("template-properties", ui::test::golden::CaptureSettled(dlg));
    dlg->Destroy();
}

} // namespace
