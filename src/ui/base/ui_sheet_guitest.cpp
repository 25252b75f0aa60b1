// The sheet's page life: pages made when first shown, OK and Cancel reaching made
// pages only, a refusing page keeping the sheet on it.
#include <gtest/gtest.h>

#include <vector>

#include <wx/bookctrl.h>

#include "platform/resources/resource_library.h"
#include "tests/support/english_library.h"
#include "ui/base/ui_dialog.h"

namespace {

// Replaces the base OnKillActive, so no data exchange runs when the page is left. `kills` counts
// each request, refused ones included.
struct CountingPage : ui::CUiPage {
    explicit CountingPage(int id) : ui::CUiPage(id) {}
    bool OnKillActive() override
    {
        ++kills;
        return !refuse;
    }
    void OnOK() override { ++oks; }
    void OnCancel() override { ++cancels; }
    int kills = 0, oks = 0, cancels = 0;
    bool refuse = false;
};

struct SheetLife : test_resources::EnglishLibrarySuite {};

// Option pages of the library: Editor, Street, Folder, owned by the sheet.
std::vector<CountingPage*> AddThree(ui::CUiSheet& sheet)
{
    // The order gives the tab indexes 0, 1 and 2 used by the tests. The sheet owns the pages, so
    // these pointers are good only while it lives.
    std::vector<CountingPage*> pages{new CountingPage(224), new CountingPage(225), new CountingPage(229)};
    for (CountingPage* p : pages)
        sheet.AddPage(p, -1, true);
    return pages;
}

TEST_F(SheetLife, PagesAreMadeOnFirstShowAndOkReachesMadePagesOnce)
{
    for (auto style : {ui::CUiSheet::Style::Tabs, ui::CUiSheet::Style::IconList}) {
        auto* sheet = new ui::CUiSheet(L"Sheet", style);
        const std::vector<CountingPage*> pages = AddThree(*sheet);
        CountingPage& p1 = *pages[0];
        CountingPage& p2 = *pages[1];
        CountingPage& p3 = *pages[2];
        // Starting on 1 shows that Create makes the chosen page and not simply the first.
        sheet->SetStartPage(1);
        ASSERT_TRUE(sheet->Create(nullptr));
        EXPECT_EQ(sheet->Book()->GetPageCount(), 3u);
        // The tab has its text although page 0 has no window yet.
        EXPECT_EQ(sheet->Book()->GetPageText(0), "Editor");
        EXPECT_EQ(sheet->ActiveIndex(), 1);
        EXPECT_FALSE(p1.IsMade());
        EXPECT_TRUE(p2.IsMade());
        EXPECT_FALSE(p3.IsMade());

        ASSERT_TRUE(sheet->SetActivePage(0));
        EXPECT_TRUE(p1.IsMade());
        EXPECT_EQ(p2.kills, 1);

        // A page that refuses to let go keeps the sheet on it and OK does nothing.
        p1.refuse = true;
        // The active page is asked before the target is made, so after a refusal p3 still has no
        // window.
        EXPECT_FALSE(sheet->SetActivePage(2));
        EXPECT_EQ(sheet->ActiveIndex(), 0);
        EXPECT_FALSE(p3.IsMade());
        EXPECT_FALSE(sheet->PressOK());
        EXPECT_EQ(p1.oks + p2.oks + p3.oks, 0);

        p1.refuse = false;
        EXPECT_TRUE(sheet->PressOK());
        EXPECT_EQ(p1.oks, 1);
        // p2 is no longer the active page, but it was made, so OK reaches it; p3 was never shown
        // and gets nothing.
        EXPECT_EQ(p2.oks, 1);
        EXPECT_EQ(p3.oks, 0);
        EXPECT_EQ(p1.cancels + p2.cancels + p3.cancels, 0);
        delete sheet;
    }
}

TEST_F(SheetLife, CancelReachesMadePagesAndBadStartPageShowsTheFirst)
{
    auto* sheet = new ui::CUiSheet(L"Sheet", ui::CUiSheet::Style::IconList);
    const std::vector<CountingPage*> pages = AddThree(*sheet);
    CountingPage& a = *pages[0];
    CountingPage& b = *pages[1];
    CountingPage& c = *pages[2];
    // Valid indexes are 0 to 2, so 7 falls back to page 0.
    sheet->SetStartPage(7);
    ASSERT_TRUE(sheet->Create(nullptr));
    EXPECT_EQ(sheet->ActiveIndex(), 0);
    sheet->PressCancel();
    EXPECT_EQ(a.cancels, 1);
    EXPECT_EQ(b.cancels + c.cancels, 0);
    // Cancel does not ask the active page to let go, so its OnKillActive is never called.
    EXPECT_EQ(a.kills, 0);
    delete sheet;
}

TEST_F(SheetLife, MissingPageTemplateFailsCreate)
{
    auto* sheet = new ui::CUiSheet(L"Sheet");
    // The test relies on the library having no template 9. The page is never made, so being owned
    // is what gets it deleted with the sheet.
    sheet->AddPage(new CountingPage(9), -1, true);
    EXPECT_FALSE(sheet->Create(nullptr));
    delete sheet;
}

} // namespace
