// Windowed checks of the template properties dialog: opened from the template library's
// Edit Properties, OK writes metadata the template database reads back; the edit limits.
#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/listbox.h>
#include <wx/textctrl.h>

#include "core/res_string.h"
#include "core/settings_mgr.h"
#include "platform/xml/xml_cursor.h"
#include "templates/template_database_manager.h"
#include "templates/template_test_util.h"
#include "ui/base/golden_support.h"
#include "ui/base/gui_test_support.h"
#include "ui/base/task_dialog.h"
#include "ui/templates/template_props_dlg.h"

namespace {

using ui::test::WaitUntil;

// Collects the texts of message boxes, so that tests can compare exactly what the dialog said and
// no box blocks the run.
struct TemplateProps : ::testing::Test {
    static void SetUpTestSuite()
    {
        ui::test::golden::SetUpGoldenEnvironment();
        // The dialog takes its messages from LoadResString; this loader supplies the resource
        // texts that the tests compare with.
        SetResStringLoader([](uint32_t id) { return ResourceLibrary::LoadCurrentString(id); });
    }
    static void TearDownTestSuite() { SetResStringLoader({}); }
    void SetUp() override
    {
        // The callback writes to a member of this fixture, so TearDown has to remove it before the
        // next test gets a new fixture.
        ui::SetAppMessageBox([this](const std::wstring& text, uint32_t) -> intptr_t {
            messages.push_back(text);
            return 1;
        });
    }
    void TearDown() override
    {
        // The hooks capture local variables of the test body by reference, and those are gone by
        // now.
        ui::CTemplatePropertiesDialogHost::SetRunHook({});
        ui::SetAppMessageBox({});
    }
    std::vector<std::wstring> messages;
};

} // namespace

// Goes the whole way from two stored templates through the manager and the dialog, then checks the
// result both in the database and in the file.
TEST_F(TemplateProps, EditPropertiesWritesWhatTheDatabaseReadsBack)
{
    template_test::InstalledFakes fakes;
    TempDir dir("template_props_gui");
    CSettingsMgr settings;
    CTemplateDatabaseManager manager(dir.File("shared/System/Templates/DB"), dir.File("shared"), settings);
    manager.SetDatabaseLocale("en-US");
    ASSERT_TRUE(manager.CreateTemplateDatabase());
    const std::string path = dir.Write("T/a.svg", template_test::TemplateSvg("Streets", std::string(60, 'n'))).string();
    dir.Write("T/b.svg", template_test::TemplateSvg("Bridges", "B"));
    ASSERT_TRUE(manager.PutTemplate(path, ""));
    ASSERT_TRUE(manager.PutTemplate(dir.Write("T/b.svg", template_test::TemplateSvg("Bridges", "B")).string(), ""));
    // From here on the manager's edit command opens the real dialog through this host.
    SetTemplatePropertiesDialog(std::make_shared<ui::CTemplatePropertiesDialogHost>());

    std::vector<std::wstring> items;
    std::wstring shownName;
    // Runs inside the modal loop while ShowEditTemplateProperties is still waiting, so it must end
    // the dialog itself or the test would hang.
    ui::CTemplatePropertiesDialogHost::SetRunHook([&](ui::CTemplatePropertiesDlg& d) {
        auto* list = d.GetDlgItem<wxListBox>(ui::CTemplatePropertiesDlg::kGroups);
        for (unsigned i = 0; i < list->GetCount(); ++i)
            items.push_back(list->GetString(i).ToStdWstring());
        // The template was stored in the group Streets, so that item has to be selected at the
        // start.
        EXPECT_EQ(list->GetStringSelection(), "Streets");
        auto* name = d.GetDlgItem<wxTextCtrl>(ui::CTemplatePropertiesDlg::kName);
        shownName = name->GetValue().ToStdWstring();
        name->SetValue("Renamed");
        d.GetDlgItem<wxTextCtrl>(ui::CTemplatePropertiesDlg::kKeywords)->SetValue("k1;k2");
        // A name typed with a blank in front: added trimmed, OK refuses the untrimmed text.
        d.GetDlgItem<wxTextCtrl>(ui::CTemplatePropertiesDlg::kNewGroup)->SetValue(" Roads");
        d.OnAddGroup();
        d.OnOK();
        // Still modal means that the refused OK did not end the dialog.
        EXPECT_TRUE(d.IsModal());
        // Add Group has already put the trimmed name in the list, so the same text without the
        // blank now finds it and OK succeeds.
        d.GetDlgItem<wxTextCtrl>(ui::CTemplatePropertiesDlg::kNewGroup)->SetValue("Roads");
        d.OnOK();
    });
    std::string error;
    EXPECT_TRUE(manager.ShowEditTemplateProperties(manager.FindTemplateIdBySource(path, error)));
    // The items were read before Add Group ran, so Roads is not among them.
    EXPECT_EQ(items, (std::vector<std::wstring>{L"Bridges", L"Streets"}));
    // The stored name has 60 characters but 50 arrive. The dialog shows a longer text whole, as
    // the next test proves, so the shortening happens before the dialog gets the name.
    EXPECT_EQ(shownName, std::wstring(50, L'n'));
    // Two blanks stand before Roads: one belongs to the message and one is the blank typed in
    // front of the name.
    EXPECT_EQ(messages, std::vector<std::wstring>{L"Click on Add Group, or remove  Roads"});
    // The template must now be listed under its new group, with its new name.
    const std::string roads = manager.GetTemplatesInGroup("Roads");
    EXPECT_NE(roads.find("Renamed"), std::string::npos) << roads;
    // Reads the saved file itself with a separate parser; {*} accepts the element in any
    // namespace.
    EXPECT_EQ(template_test::Run("/usr/bin/python3 -c 'import sys,xml.etree.ElementTree as E; "
                                 "t=E.parse(sys.argv[1]).getroot().find(\".//{*}template\"); "
                                 "print(t.get(\"sgroup\"), t.get(\"sname\"), t.get(\"skeywords\"))' '" +
                                 path + "'"),
              "Roads Renamed k1;k2\n");
    // The registration is global, so it is taken back for the tests that follow.
    SetTemplatePropertiesDialog(nullptr);
}

// Calls the host directly, without a manager or database, on a document that has no metadata
// element.
TEST_F(TemplateProps, LimitsTypingButShowsLongerText)
{
    XmlCursor doc;
    ASSERT_TRUE(doc.SetDocUtf8("<svg><g/></svg>"));
    // With no groups and an empty current group the list holds one empty item, which is selected;
    // OK then needs no new group.
    const std::set<std::string> groups;
    std::wstring name(60, L'x'), description, keywords, group;
    std::wstring shown, afterTyping, descriptionAfter;
    ui::CTemplatePropertiesDialogHost::SetRunHook([&](ui::CTemplatePropertiesDlg& d) {
        auto* edit = d.GetDlgItem<wxTextCtrl>(ui::CTemplatePropertiesDlg::kName);
        shown = edit->GetValue().ToStdWstring();
        // The name already has 60 characters against a limit of 50, so the two typed at the end
        // must be dropped while the old text stays whole.
        edit->SetInsertionPointEnd();
        edit->WriteText("yy");
        afterTyping = edit->GetValue().ToStdWstring();
        auto* desc = d.GetDlgItem<wxTextCtrl>(ui::CTemplatePropertiesDlg::kDescription);
        desc->WriteText(wxString(std::wstring(190, L'd')));
        // After 190 characters there is room for 10 of these 13: the digits go in and abc is cut
        // off at the limit of 200.
        desc->WriteText("0123456789abc");
        descriptionAfter = desc->GetValue().ToStdWstring();
        edit->SetValue("");
        d.OnOK(); // an empty name keeps the dialog open
        EXPECT_TRUE(d.IsModal());
        // This name passes, and the empty new group field skips the group check, so the second OK
        // ends the dialog with 1.
        edit->SetValue("Plan");
        d.OnOK(); // no metadata: the document stays as it was
    });
    ui::CTemplatePropertiesDialogHost host;
    EXPECT_TRUE(host.ShowModal(doc, name, groups, description, keywords, group));
    EXPECT_EQ(shown, std::wstring(60, L'x'));
    EXPECT_EQ(afterTyping, std::wstring(60, L'x'));
    EXPECT_EQ(descriptionAfter, std::wstring(190, L'd') + L"0123456789");
    // A single message shows that the first OK was refused and the second was not.
    EXPECT_EQ(messages, std::vector<std::wstring>{L"Unable to save the template. Please specify a label."});
    // The name comes back through the reference, because the dialog ended with 1.
    EXPECT_EQ(name, L"Plan");
    EXPECT_EQ(doc.GetDocUtf8().find("template"), std::string::npos);
}
