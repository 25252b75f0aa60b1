// Windowed checks of the backstage list box: what its copies keep, insertion by index,
// and the drawing of an item without an image; the heading labels' sizes.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/settings.h>

#include "core/log.h"
#include "tests/support/english_library.h"
#include "ui/base/backstage_ctrl.h"
#include "ui/base/gui_test_support.h"
#include "ui/base/ui_frame.h"

namespace {

using ui::CBackstageListBox;
using ui::CBackstageListBoxItem;

// The lines logged while the object lives.
class LoggedLines {
public:
    LoggedLines() { Log::GetLogger().SetLineObserver([this](std::string_view l) { m_lines.emplace_back(l); }); }
    ~LoggedLines() { Log::GetLogger().SetLineObserver({}); }
    bool Has(const std::string& needle) const
    {
        for (const std::string& l : m_lines)
            if (l.find(needle) != std::string::npos)
                return true;
        return false;
    }

private:
    std::vector<std::string> m_lines;
};

struct ProbeList : CBackstageListBox {
    using CBackstageListBox::CBackstageListBox;
    using CBackstageListBox::DrawItem;
    using CBackstageListBox::m_detailFont;
    using CBackstageListBox::m_titleFont;
};

struct BackstageListWindows : test_resources::EnglishLibrarySuite {
    void SetUp() override
    {
        ui::CUiFrame::SetOnLastFrameClosed([] {});
        frame = new ui::CUiFrame(nullptr, "backstage list", wxDefaultPosition, wxSize(340, 300));
        list = new ProbeList(frame, wxID_ANY, wxPoint(0, 0), wxSize(320, 280));
    }
    void TearDown() override { ui::test::CloseEveryFrame(); }

    static CBackstageListBoxItem Filled(int kind)
    {
        static ui::CBackstageTarget target;
        CBackstageListBoxItem item;
        item.kind = kind;
        item.id = 41049;
        item.data = 7;
        item.target = &target;
        item.text = L"Title";
        item.detail = L"Detail";
        item.description = L"About";
        item.hot = true;
        return item;
    }

    ui::CUiFrame* frame = nullptr;
    ProbeList* list = nullptr;
};

TEST_F(BackstageListWindows, CopiesKeepWhatTheirKindUsesAndGoWhereTheIndexSays)
{
    LoggedLines log;
    ASSERT_TRUE(list->AddItem(Filled(CBackstageListBoxItem::kLarge), 5)); // an empty list takes it at 0
    ASSERT_TRUE(list->AddItem(Filled(CBackstageListBoxItem::kMedium), 0));
    ASSERT_TRUE(list->AddItem(Filled(CBackstageListBoxItem::kSmall), -1));
    ASSERT_TRUE(list->AddItem(Filled(CBackstageListBoxItem::kSeparator), 1));

    // Past the end of a filled list, or a kind of no list: refused, logged, nothing added.
    EXPECT_FALSE(list->AddItem(Filled(CBackstageListBoxItem::kLarge), 9));
    EXPECT_TRUE(log.Has("Failed to insert BackstageListBoxItem at (9); error: "));
    EXPECT_FALSE(list->AddItem(Filled(5)));
    EXPECT_TRUE(log.Has("Unknown BackstageListBoxItem type (5)"));
    ASSERT_EQ(list->GetCount(), 4);

    const struct {
        int kind;
        bool fields, detail;
    } rows[] = {{CBackstageListBoxItem::kMedium, true, true},
                {CBackstageListBoxItem::kSeparator, false, false},
                {CBackstageListBoxItem::kLarge, true, false},
                {CBackstageListBoxItem::kSmall, true, false}};
    for (int i = 0; i < 4; ++i) {
        const CBackstageListBoxItem* item = list->GetItem(i);
        ASSERT_TRUE(item) << i;
        EXPECT_EQ(item->kind, rows[i].kind) << i;
        EXPECT_FALSE(item->hot) << i;
        EXPECT_EQ(item->detail, rows[i].detail ? L"Detail" : L"") << i;
        EXPECT_EQ(item->text, rows[i].fields ? L"Title" : L"") << i;
        EXPECT_EQ(item->description, rows[i].fields ? L"About" : L"") << i;
        EXPECT_EQ(item->data, rows[i].fields ? 7u : 0u) << i;
        EXPECT_EQ(item->id, rows[i].fields ? 41049 : 0) << i;
        EXPECT_EQ(item->target != nullptr, rows[i].fields) << i;
    }
}

// Every draw type has the dark text; the background tells normal, selected and hot
// apart. A type that no entry has is logged and leaves the colours alone.
TEST_F(BackstageListWindows, ColoursFollowTheDrawType)
{
    LoggedLines log;
    const struct {
        int type;
        wxColour text, background;
    } rows[] = {{0, wxColour(38, 38, 38), wxColour(255, 255, 255)},
                {1, wxColour(38, 38, 38), wxColour(194, 213, 242)},
                {2, wxColour(38, 38, 38), wxColour(213, 225, 242)},
                {3, wxColour(1, 2, 3), wxColour(4, 5, 6)}};
    for (const auto& r : rows) {
        wxColour text(1, 2, 3), background(4, 5, 6);
        CBackstageListBoxItem::GetColorsForDrawType(r.type, text, background);
        EXPECT_EQ(text, r.text) << r.type;
        EXPECT_EQ(background, r.background) << r.type;
    }
    EXPECT_TRUE(log.Has("CBackstageListBoxItem::_GetColorsForDrawType"));
    EXPECT_TRUE(log.Has("Unknown DrawType (3)"));
    EXPECT_FALSE(log.Has("Unknown DrawType (2)"));
}

// Without an image an item draws the group icon of its id (and then its text); without
// either it draws neither.
TEST_F(BackstageListWindows, AnItemWithoutImageDrawsTheGroupIconOfItsId)
{
    const struct {
        int kind, id;
        bool drawn;
        int textLeft;
    } rows[] = {{CBackstageListBoxItem::kLarge, 145, true, 56},
                {CBackstageListBoxItem::kSmall, 145, true, 48},
                {CBackstageListBoxItem::kLarge, 41049, false, 56}};
    for (const auto& row : rows) {
        list->RemoveAllItems();
        CBackstageListBoxItem item;
        item.kind = row.kind;
        item.id = row.id;
        item.text = L"Wwwwwwww";
        ASSERT_TRUE(list->AddItem(item));
        const int height = list->GetItem(0)->GetHeight();
        wxBitmap bitmap(320, height, 24);
        {
            wxMemoryDC dc(bitmap);
            dc.SetBackground(*wxRED_BRUSH);
            dc.Clear();
            list->DrawItem(dc, wxRect(0, 0, 320, height), 0, 0);
        }
        const wxImage image = bitmap.ConvertToImage();
        auto count = [&](int x0, int x1, auto pred) {
            int n = 0;
            for (int y = 0; y < height; ++y)
                for (int x = x0; x < x1; ++x)
                    n += pred(image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y)) ? 1 : 0;
            return n;
        };
        auto notWhite = [](int r, int g, int b) { return r != 255 || g != 255 || b != 255; };
        auto dark = [](int r, int g, int b) { return r < 128 && g < 128 && b < 128; };
        const std::string where = std::to_string(row.kind) + "/" + std::to_string(row.id);
        EXPECT_EQ(count(8, 40, notWhite) > 0, row.drawn) << where;
        EXPECT_EQ(count(row.textLeft, 320, dark) > 0, row.drawn) << where;
        EXPECT_EQ(count(0, 8, notWhite), 0) << where; // the red under it is filled white
    }
}

// The texts run to the entry's right edge: a text exactly as wide as the room left of
// it is drawn whole, one pixel narrower room cuts it with an ellipsis.
TEST_F(BackstageListWindows, TextsFillTheEntryToItsRightEdge)
{
    const std::wstring title = L"Wwwwwwww", detail = L"Wwwwwwwwwwww";
    for (int kind : {CBackstageListBoxItem::kLarge, CBackstageListBoxItem::kMedium, CBackstageListBoxItem::kSmall}) {
        list->RemoveAllItems();
        CBackstageListBoxItem item;
        item.kind = kind;
        item.id = 145;
        item.text = title;
        item.detail = detail;
        ASSERT_TRUE(list->AddItem(item));
        const int height = list->GetItem(0)->GetHeight();
        const int left = 32 + (kind == CBackstageListBoxItem::kSmall ? 16 : 24);
        int room = 0;
        {
            wxMemoryDC measure;
            measure.SetFont(list->m_titleFont);
            room = measure.GetTextExtent(title).x;
            if (kind == CBackstageListBoxItem::kMedium) {
                measure.SetFont(list->m_detailFont);
                room = std::max(room, measure.GetTextExtent(detail).x);
            }
        }
        // The entry drawn with just the room, and again with plenty of it.
        auto draw = [&](int width) {
            wxBitmap bitmap(left + room + 60, height, 24);
            {
                wxMemoryDC dc(bitmap);
                dc.SetBackground(*wxWHITE_BRUSH);
                dc.Clear();
                list->DrawItem(dc, wxRect(0, 0, width, height), 0, 0);
            }
            return bitmap.ConvertToImage().GetSubImage(wxRect(0, 0, left + room, height));
        };
        const wxImage exact = draw(left + room), wide = draw(left + room + 60), narrow = draw(left + room - 1);
        auto same = [](const wxImage& a, const wxImage& b) {
            return std::equal(a.GetData(), a.GetData() + a.GetWidth() * a.GetHeight() * 3, b.GetData());
        };
        EXPECT_TRUE(same(exact, wide)) << kind;
        EXPECT_FALSE(same(narrow, wide)) << kind;
    }
}

// A heading label is as tall as its font's cell plus 16 and one pixel wider than its
// text; a new text resizes it where it stands, an empty one leaves 1 x 16.
TEST_F(BackstageListWindows, HeadingLabelsSizeThemselvesToTheirFontsCells)
{
    ui::CBackstageTitleLabel* title = new ui::CBackstageTitleLabel(frame, L"Open", wxPoint(5, 7));
    ui::CBackstageSubTitleLabel* subtitle = new ui::CBackstageSubTitleLabel(frame, L"Open");
    // Another kind keeps the default GUI font.
    auto* plain = new ui::CBackstageLabelBase(frame, 2, L"Open", wxPoint(0, 0));
    wxScreenDC screen;
    screen.SetFont(wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT));
    const struct {
        ui::CBackstageLabelBase* label;
        int cell;
    } rows[] = {{title, 51}, {subtitle, 30}, {plain, screen.GetCharHeight()}};
    for (const auto& row : rows) {
        const wxSize size = row.label->GetSize();
        EXPECT_NEAR(size.y, row.cell + 16, 1) << row.cell;
        int w = 0, h = 0;
        row.label->GetTextExtent("Open", &w, &h, nullptr, nullptr, &row.label->GetLabelFont());
        EXPECT_EQ(size.x, w + 1) << row.cell;
    }
    const int shortWidth = title->GetSize().x;
    title->SetText(L"Open a case file");
    EXPECT_GT(title->GetSize().x, shortWidth);
    EXPECT_EQ(title->GetPosition(), wxPoint(5, 7));
    title->SetText(L"");
    EXPECT_EQ(title->GetSize(), wxSize(1, 16));
    EXPECT_EQ(title->GetPosition(), wxPoint(5, 7));
}

} // namespace
