// Save as Template's checks on OK: a label is required, the file must lie in a template
// folder, a typed new group must have been added; on success the diagram gains its
// template metadata as the svg's first child, is saved and registered.
#include <gtest/gtest.h>

#include <fstream>

#include "platform/win32/unicode.h"
#include "platform/xml/xml_cursor.h"
#include "tests/support/english_library.h"
#include "tests/support/temp_dir.h"
#include "ui/base/task_dialog.h"
#include "ui/webeditor/export_dialogs.h"

namespace {

// Gives each test a small diagram, a template folder on disk and a record of the messages shown.
class SaveAsTemplate : public test_resources::EnglishLibrarySuite {
protected:
    void SetUp() override
    {
        ui::SetAppMessageBox([this](const std::wstring& text, uint32_t) -> intptr_t {
            shown.push_back(text);
            return 1;
        });
        // The rect gives the svg a child already, so a test can tell whether the metadata was put
        // in front of it.
        diagram.SetDocUtf8(R"(<svg xmlns="http://www.w3.org/2000/svg"><rect width="5" height="5"/></svg>)");
        // Only this subfolder is passed to the dialogs as a template folder; a file directly in
        // dir lies outside it.
        std::filesystem::create_directories(dir / "templates");
    }
    void TearDown() override { ui::SetAppMessageBox({}); }
    std::wstring Path(const char* relative) const { return Unicode::FromUtf8((dir / relative).string()); }

    TempDir dir{"save_template"};
    // The dialogs hold a reference to this cursor, so it has to outlive them. As a fixture member
    // it does.
    XmlCursor diagram;
    std::vector<std::wstring> shown;
};

// Calls OnFileOk three times on one dialog, mending one fault at a time, so that each refusal can
// be tied to its cause.
TEST_F(SaveAsTemplate, ChecksKeepTheDialogOpenUntilALabelAndATemplateFolderAreGiven)
{
    std::vector<std::pair<std::wstring, std::wstring>> registered;
    ui::FileDlgSaveAsTemplate dialog(nullptr, {{Path("templates"), Path("templates")}}, diagram, {"Roads", "Yards"});
    dialog.SetRegister([&registered](const std::wstring& path, const std::wstring& group) {
        registered.emplace_back(path, group);
        return true;
    });
    // Ids start at 100 and follow the sorted order of the set: Roads gets 100 and Yards 101.
    ASSERT_EQ(dialog.groupTable.size(), 2u);
    EXPECT_EQ(dialog.groupTable.at(101), L"Yards");
    dialog.selectedGroup = 101;

    // The path is already a good one, so only the empty label can be the reason for the refusal.
    EXPECT_FALSE(dialog.OnFileOk(Path("templates/a.svg")));
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown.back(), L"Unable to save the template. Please specify a label.");

    // The spaces around the label are there on purpose: the saved sname has to come out as
    // "Crossing".
    dialog.label = L"  Crossing ";
    dialog.description = L"Four ways";
    dialog.keywords = L"cross";
    EXPECT_FALSE(dialog.OnFileOk(Path("elsewhere.svg")));
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_NE(shown.back().find(L"Custom template folders"), std::wstring::npos);
    // Neither refusal may have reached the template database.
    EXPECT_TRUE(registered.empty());

    // A typed group that is already listed (any case) leaves the selected one in force.
    dialog.newGroup = L"roads";
    EXPECT_TRUE(dialog.OnFileOk(Path("templates/a.svg")));
    ASSERT_EQ(registered.size(), 1u);
    // "roads" matches the listed Roads, so it is not refused as a group still to be added, yet
    // Yards stays the group that is registered.
    EXPECT_EQ(registered[0], std::make_pair(Path("templates/a.svg"), std::wstring(L"Yards")));
    XmlCursor saved;
    ASSERT_TRUE(saved.Load(Path("templates/a.svg")));
    ASSERT_TRUE(saved.FindElem(L"/svg"));
    saved.IntoElem();
    // The first element inside the svg has to be the metadata, which shows that it was placed
    // ahead of the rect.
    ASSERT_TRUE(saved.FindElem());
    EXPECT_EQ(saved.GetTagName(), L"metadata");
    ASSERT_TRUE(saved.FindElem(L"/svg/metadata/template"));
    EXPECT_EQ(saved.GetAttrib(L"sname"), L"Crossing");
    EXPECT_EQ(saved.GetAttrib(L"sgroup"), L"Yards");
    EXPECT_EQ(saved.GetAttrib(L"sdescription"), L"Four ways");
    EXPECT_EQ(saved.GetAttrib(L"skeywords"), L"cross");
}

// A converted diagram's metadata element without a template keeps its own and gains the
// template's fields.
TEST_F(SaveAsTemplate, AMetadataElementWithoutATemplateTakesTheFields)
{
    // The metadata already has an attribute and a child of its own, so a replaced element would
    // show up as a loss of either.
    diagram.SetDocUtf8(R"(<svg xmlns="http://www.w3.org/2000/svg"><metadata sombrelVerConverted="8.1"><x/></metadata>)"
                       R"(<rect width="5" height="5"/></svg>)");
    ui::FileDlgSaveAsTemplate dialog(nullptr, {{Path("templates"), Path("templates")}}, diagram, {"Roads"});
    dialog.SetRegister([](const std::wstring&, const std::wstring&) { return true; });
    dialog.label = L"Crossing";
    ASSERT_TRUE(dialog.OnFileOk(Path("templates/b.svg")));
    XmlCursor saved;
    ASSERT_TRUE(saved.Load(Path("templates/b.svg")));
    ASSERT_TRUE(saved.FindElem(L"/svg/metadata/template"));
    EXPECT_EQ(saved.GetAttrib(L"sname"), L"Crossing");
    // No group was picked, so the initial selection, id 100, supplies Roads.
    EXPECT_EQ(saved.GetAttrib(L"sgroup"), L"Roads");
    saved.ResetPos();
    ASSERT_TRUE(saved.FindElem(L"/svg/metadata"));
    // The attribute and the x child below must survive, as the template is added to the element
    // and does not replace it.
    EXPECT_EQ(saved.GetAttrib(L"sombrelVerConverted"), L"8.1");
    saved.ResetPos();
    EXPECT_TRUE(saved.FindElem(L"/svg/metadata/x"));
}

// Covers AddGroup from a blank text to a saved template that uses the new group.
TEST_F(SaveAsTemplate, AddGroupSelectsTheNewGroupWithAnEverHigherId)
{
    ui::FileDlgSaveAsTemplate dialog(nullptr, {{Path("templates"), Path("templates")}}, diagram, {"Roads"});
    // A text of spaces only adds nothing, so the selection stays at its initial 100.
    dialog.AddGroup(L"   ");
    const unsigned before = dialog.selectedGroup;
    EXPECT_EQ(before, 100u);
    dialog.AddGroup(L" Parking ");
    // A new group's id lies above 200, well clear of the listed groups counted up from 100.
    EXPECT_GT(dialog.selectedGroup, 200u);
    // The name is stored without the spaces around it.
    EXPECT_EQ(dialog.groupTable.at(dialog.selectedGroup), L"Parking");
    dialog.label = L"Lot";
    // The added group counts as listed, whatever the case of its letters, so OK passes without a
    // message.
    dialog.newGroup = L"PARKING";
    EXPECT_TRUE(dialog.OnFileOk(Path("templates/lot.svg")));
    EXPECT_TRUE(shown.empty());
}

} // namespace
