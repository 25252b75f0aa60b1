// Golden screens of the spelling windows: the spelling dialog stopped at a word, and an
// edit with two misspelt words underlined.
#include <gtest/gtest.h>

#include <wx/frame.h>

#include "core/res_string.h"
#include "platform/resources/resource_library.h"
#include "spelling/spell_mgr.h"
#include "spelling/spell_test_util.h"
#include "ui/base/golden_support.h"
#include "ui/base/gui_test_support.h"
#include "ui/spelling/spell_check_dlg.h"
#include "ui/spelling/spell_edit.h"

namespace {

// A text source without a window: the dialog reads and changes a plain string and a selection that
// the test owns.
class GoldenSourceBox : public ISpellTextBox {
public:
    std::wstring text;
    int s = 0, e = 0;
    std::wstring GetText() const override { return text; }
    void GetSel(int& a, int& b) const override { a = s; b = e; }
    void SetSel(int a, int b) override { s = a; e = b; }
    // Needs 0 <= s <= e, with s no greater than the text length, or replace throws. The selection
    // is left where it was, also when the new text has another length.
    void ReplaceSel(const std::wstring& t) override { text.replace(size_t(s), size_t(e - s), t); }
    void SetText(const std::wstring& t) override { text = t; }
};

struct SpellingGolden : ::testing::Test {
    static void SetUpTestSuite()
    {
        ui::test::golden::SetUpGoldenEnvironment();
        SetResStringLoader([](uint32_t id) { return ResourceLibrary::LoadCurrentString(id); });
    }
    static void TearDownTestSuite() { SetResStringLoader({}); }
    void SetUp() override
    {
        // "dgo" and "teh" are left out on purpose of the tests, while "dog", "dig" and "dug" are
        // near enough to serve as suggestions.
        install.AddDictionary("en_US", "the\nThe\ncat\nsat\non\nmat\ndog\ndig\ndug\nran\nsee\n");
        mgr.InitEngine(install.Root(), install.dir().File("data"), install.User(), L"en-US");
        mgr.m_options.SetCheckAfterWord(0);
    }
    spelltest::InstallDir install;
    CSpellMgr mgr;
};

TEST_F(SpellingGolden, DialogMidWalk)
{
    GoldenSourceBox source;
    // The only misspelt word is "dgo" in the second sentence, so that is where the dialog stops
    // for the picture.
    source.text = L"The cat sat on the mat. The dgo ran to see it.";
    auto* dlg = new ui::CSpellCheckDlg(mgr, &source);
    ASSERT_TRUE(dlg->CreateFromTemplate(nullptr));
    dlg->Show();
    ui::test::golden::ExpectMatchesGolden("spelling-dialog", ui::test::golden::CaptureSettled(dlg));
    dlg->Destroy();
}

TEST_F(SpellingGolden, UnderlinedEdit)
{
    ui::CSpellEditCtrl::SetSpellMgr(&mgr);
    auto* frame = new wxFrame(nullptr, wxID_ANY, "spelling", wxPoint(0, 0), wxSize(320, 90));
    auto* edit = new ui::CSpellEditCtrl(frame, wxID_ANY, wxString(), wxPoint(0, 0), wxSize(300, 70), wxTE_MULTILINE);
    edit->ChangeValue("The dgo sat on teh mat.\nThe cat ran.");
    frame->Show();
    ASSERT_TRUE(ui::test::WaitUntil([&] { return frame->IsShownOnScreen(); }));
    // Called directly, so the ranges are ready for the next line without waiting for a message.
    // They are "dgo" at 4 and "teh" at 15.
    edit->Recheck();
    ASSERT_EQ(edit->ErrorRanges().size(), 2u);
    ui::test::golden::ExpectMatchesGolden("spelling-underlined-edit", ui::test::golden::CaptureSettled(frame));
    frame->Destroy();
    // The manager pointer is static and outlives the test, while mgr goes with the fixture, so it
    // is reset here.
    ui::CSpellEditCtrl::SetSpellMgr(nullptr);
}

} // namespace
