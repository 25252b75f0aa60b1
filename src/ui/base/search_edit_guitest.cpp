// Windowed checks of the type-ahead search box.
#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include "ui/base/backstage_ctrl.h"
#include "ui/base/gui_test_support.h"
#include "ui/base/search_edit.h"
#include "tests/support/english_library.h"

namespace {

using ui::test::WaitUntil;

struct SearchBox : test_resources::EnglishLibrarySuite {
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

// The search and clear icons are drawn 20 pixels square, centred in the button, though the
// library holds them 16 pixels square.
TEST_F(SearchBox, TheButtonDrawsItsIconsTwentyPixelsSquare)
{
    box->LoadIcons(3061, 3062, 3059, 3060);
    for (const char* text : {"", "a"}) {
        box->Edit()->SetValue(text);
        EXPECT_EQ(box->HasText(), *text != 0);
        wxBitmap bitmap(40, 40);
        {
            wxMemoryDC dc(bitmap);
            box->Button()->drawItem(dc, wxRect(0, 0, 40, 40), 0);
        }
        const wxImage image = bitmap.ConvertToImage();
        int left = 40, top = 40, right = -1, bottom = -1;
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 40; ++x)
                if (image.GetRed(x, y) != 255 || image.GetGreen(x, y) != 255 || image.GetBlue(x, y) != 255) {
                    left = std::min(left, x), right = std::max(right, x);
                    top = std::min(top, y), bottom = std::max(bottom, y);
                }
        ASSERT_GE(right, 0) << text;
        EXPECT_GE(left, 10) << text;
        EXPECT_GE(top, 10) << text;
        EXPECT_LE(right, 29) << text;
        EXPECT_LE(bottom, 29) << text;
        EXPECT_GT(std::max(right - left, bottom - top) + 1, 16) << text;
    }
}

} // namespace
