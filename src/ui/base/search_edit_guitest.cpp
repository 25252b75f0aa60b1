// Windowed checks of the type-ahead search box.
#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include "ui/base/backstage_ctrl.h"
#include "ui/base/golden_support.h"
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
    const auto cueShown = [&](bool shown) {
        return WaitUntil([&] {
            wxTheApp->ProcessIdle();
            return box->CueShown() == shown;
        }, std::chrono::milliseconds(2000));
    };
    // Focused (fixture) and empty: no cue, also when the cue is set while focused.
    EXPECT_TRUE(cueShown(false));
    box->SetCueText(L"Find");
    EXPECT_FALSE(box->CueShown());
    other->SetFocus();
    ASSERT_TRUE(WaitUntil([&] { return other->HasFocus(); }));
    EXPECT_TRUE(cueShown(true));
    // Text without focus hides it too.
    box->Edit()->ChangeValue("x");
    EXPECT_TRUE(cueShown(false));
    box->Edit()->ChangeValue("");
    EXPECT_TRUE(cueShown(true));
    // A click on the cue gives the edit the focus.
    wxUIActionSimulator sim;
    sim.MouseMove(box->Edit()->GetScreenRect().GetPosition() + wxPoint(20, 8));
    wxYield();
    sim.MouseClick();
    ASSERT_TRUE(WaitUntil([&] { return box->Edit()->HasFocus(); }));
    EXPECT_TRUE(cueShown(false));
}

// Without focus and text the cue stands in grey RGB(127, 127, 127) on white, set in from
// the edit's left edge by a quarter of its height.
TEST_F(SearchBox, TheCueIsGreyAndSetInByAQuarterOfTheEditsHeight)
{
    auto* other = new wxTextCtrl(frame, wxID_ANY, wxString(), wxPoint(10, 60), wxSize(100, 24));
    box->SetSize(10, 10, 220, 24); // the frame's only child filled its client area
    other->SetFocus();
    ASSERT_TRUE(WaitUntil([&] { return other->HasFocus(); }));
    box->SetCueText(L"Search");
    const wxImage shot = ui::test::golden::CaptureSettled(box);
    ASSERT_EQ(shot.GetSize(), box->GetSize());
    EXPECT_EQ(wxColour(shot.GetRed(0, 5), shot.GetGreen(0, 5), shot.GetBlue(0, 5)), wxColour(102, 168, 232));
    const wxRect edit = box->Edit()->GetRect();
    int left = edit.GetRight() + 1, darkest = 255;
    for (int y = edit.y; y <= edit.GetBottom(); ++y)
        for (int x = edit.x; x <= edit.GetRight(); ++x) {
            const int r = shot.GetRed(x, y), g = shot.GetGreen(x, y), b = shot.GetBlue(x, y);
            if (r == 255 && g == 255 && b == 255)
                continue;
            EXPECT_TRUE(r == g && g == b) << x << "," << y; // grey on white only
            left = std::min(left, x);
            darkest = std::min(darkest, r);
        }
    EXPECT_NEAR(darkest, 127, 4);
    EXPECT_GE(left, edit.x + edit.height / 4);
    EXPECT_LE(left, edit.x + edit.height / 4 + 3);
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
