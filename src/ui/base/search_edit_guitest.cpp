// Windowed checks of the type-ahead search box.
#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/frame.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include "ui/base/backstage_ctrl.h"
#include "ui/base/gui_test_support.h"
#include "ui/base/search_edit.h"

namespace {

using ui::test::WaitUntil;

struct SearchBox : ::testing::Test {
    wxFrame* frame = nullptr;
    ui::Ribbon::SearchEdit* box = nullptr;
    std::vector<std::wstring> searches;
    void SetUp() override
    {
        frame = new wxFrame(nullptr, wxID_ANY, "search", wxPoint(0, 0), wxSize(400, 120));
        box = new ui::Ribbon::SearchEdit(frame, 8654, wxPoint(10, 10), wxSize(220, 24));
        box->SetCueText(L"Search");
        box->SetSearchCallback([this](const std::wstring& text) { searches.push_back(text); });
        frame->Show();
        ASSERT_TRUE(WaitUntil([&] { return box->IsShownOnScreen(); }));
        box->Edit()->SetFocus();
        ASSERT_TRUE(WaitUntil([&] { return box->Edit()->HasFocus(); }));
    }
    void TearDown() override
    {
        frame->Destroy();
        WaitUntil([] { return wxTopLevelWindows.empty(); });
    }
};

TEST_F(SearchBox, TypingCallsBackOnceAfterTheLastChange)
{
    wxUIActionSimulator sim;
    const auto start = std::chrono::steady_clock::now();
    sim.Text("abc");
    ASSERT_TRUE(WaitUntil([&] { return !searches.empty(); }));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(400));
    EXPECT_EQ(searches, std::vector<std::wstring>{L"abc"});
    EXPECT_TRUE(box->HasText());
    // Enter searches at once.
    sim.Char(WXK_RETURN);
    ASSERT_TRUE(WaitUntil([&] { return searches.size() == 2; }));
    EXPECT_EQ(searches.back(), L"abc");
}

TEST_F(SearchBox, TheClearButtonEmptiesTheBoxAndDeliversTheEmptyText)
{
    box->Edit()->ChangeValue("road");
    EXPECT_FALSE(box->HasText()); // no change notification from the program's own set
    wxUIActionSimulator sim;
    // Empty: the button does nothing.
    sim.MouseMove(box->Button()->GetScreenRect().GetPosition() + wxPoint(8, 8));
    wxYield();
    sim.MouseClick();
    WaitUntil([] { return false; }, std::chrono::milliseconds(100));
    EXPECT_EQ(box->GetText(), L"road");
    sim.Text("s");
    ASSERT_TRUE(WaitUntil([&] { return searches.size() == 1; }));
    EXPECT_TRUE(box->HasText());
    sim.MouseClick();
    ASSERT_TRUE(WaitUntil([&] { return searches.size() == 2; }));
    EXPECT_EQ(searches.back(), L"");
    EXPECT_FALSE(box->HasText());
    EXPECT_TRUE(box->Edit()->HasFocus());
}

TEST_F(SearchBox, TheCueShowsOnlyWhileTheBoxHasNoFocus)
{
    auto* other = new wxTextCtrl(frame, wxID_ANY, wxString(), wxPoint(10, 50), wxSize(100, 24));
    // Without a window manager focus events may not come; the box follows focus at idle too.
    const auto cueIs = [&](const wxString& cue) {
        return WaitUntil([&] {
            wxTheApp->ProcessIdle();
            return box->Edit()->GetHint() == cue;
        }, std::chrono::milliseconds(2000));
    };
    // Focused (fixture) and empty: no cue, also when the cue is set while focused.
    EXPECT_TRUE(cueIs(wxString()));
    box->SetCueText(L"Find");
    EXPECT_EQ(box->Edit()->GetHint(), wxString());
    other->SetFocus();
    ASSERT_TRUE(WaitUntil([&] { return other->HasFocus(); }));
    EXPECT_TRUE(cueIs("Find"));
    box->Edit()->SetFocus();
    ASSERT_TRUE(WaitUntil([&] { return box->Edit()->HasFocus(); }));
    EXPECT_TRUE(cueIs(wxString()));
}

} // namespace
