// Windowed checks of the symbol windows in a real case frame: the symbol bar in the
// frame's symbol pane, a legacy diagram of four layers, and the fixture symbol library
// (our own writer's symbol documents with BMP icons in SymbolData.cfa).
#include "ui/symbols/symbol_windows_test_support.h"

#include <wx/dcclient.h>
#include <wx/settings.h>

#include "core/display_metrics.h"
#include "platform/cmd/msg_target.h"
#include "ui/base/golden_support.h"

namespace {

TEST_F(SymbolWindows, ATabPerLayerAndTheSearchBoxOnSymbolsOnly)
{
    ui::CSymbolBar& bar = *services.bar;
    ui::CSymbolBarTab& tab = *bar.LayerTab();
    ASSERT_EQ(tab.GetTabCount(), 5);  // a street scene shown gets its Field Measurements layer
    EXPECT_EQ(tab.GetTabLabel(0), L"Map");
    EXPECT_EQ(tab.GetTabImage(0), 8);
    EXPECT_EQ(tab.GetTabImage(1), 2);
    EXPECT_EQ(tab.GetTabImage(3), 0);  // not a standard layer
    // A scene with a "Map" layer opens on its second layer.
    EXPECT_EQ(services.view->GetLayerName(), L"Symbols");
    EXPECT_EQ(tab.GetActiveTab(), 1);
    EXPECT_TRUE(bar.SearchBox()->IsShown());
    EXPECT_EQ(bar.GetActiveDialog(), Dialog(L"Symbols"));

    // A click on the "Streets" tab switches the layer through the frame and the view.
    Click(&tab, tab.GetTabRect(2).GetPosition() + wxPoint(40, 8));
    ASSERT_TRUE(WaitUntil([&] { return services.view->GetLayerName() == L"Streets" && Dialog(L"Streets"); }));
    EXPECT_EQ(Scene()->GetActiveLayer()->GetName(), L"Streets");
    EXPECT_FALSE(bar.SearchBox()->IsShown());
    EXPECT_FALSE(Dialog(L"Symbols")->IsShown());
    EXPECT_TRUE(Dialog(L"Streets")->IsShown());
    EXPECT_EQ(tab.GetActiveTab(), 2);
    // The Streets layer's tree has no favourites: its stripe group alone.
    ui::CSymbolTreeCtrl& tree = *Dialog(L"Streets")->Tree();
    ASSERT_EQ(tree.Model().Roots().size(), 1u);
    EXPECT_EQ(tree.GetItemTextTrimmed(tree.Model().GetRootItem()), L"Stripes");

    // Back: the same dialog object comes back.
    ui::CSymbolDialog* symbols = Dialog(L"Symbols");
    Click(&tab, tab.GetTabRect(1).GetPosition() + wxPoint(40, 8));
    ASSERT_TRUE(WaitUntil([&] { return services.view->GetLayerName() == L"Symbols"; }));
    EXPECT_EQ(Dialog(L"Symbols"), symbols);
    EXPECT_TRUE(bar.SearchBox()->IsShown());
}

// A rebuild of the tabs takes the layer of the active dialog as the bar's layer name and
// label, and leaves the keyboard on the layer tab.
TEST_F(SymbolWindows, ARebuildTakesTheDialogsLayerAndFocusesTheTab)
{
    ui::CSymbolBar& bar = *services.bar;
    ui::CSymbolBarTab& tab = *bar.LayerTab();
    ASSERT_EQ(bar.GetActiveDialog(), Dialog(L"Symbols"));
    bar.SetLayer(L"Streets");
    Edit().SetFocus();
    bar.PopulateLayerTab();
    EXPECT_EQ(bar.GetLayerName(), L"Symbols");
    EXPECT_EQ(bar.GetLayerLabel(), tab.GetTabLabel(1));
    EXPECT_EQ(tab.GetActiveTab(), 1);
    EXPECT_TRUE(WaitUntil([&] { return wxWindow::FindFocus() == &tab; }));
}

// The rebuild notice goes to the main window's descendants only: the frame's own
// layer-tab forwarding flag is left as it is.
TEST_F(SymbolWindows, ARebuildLeavesTheFramesForwardingFlag)
{
    for (const LPARAM flag : {0, 1}) {
        SCOPED_TRACE(flag);
        SendMsg(frame, ui::FrameMsg::LayerTabRebuild, 0, flag);
        services.bar->PopulateLayerTab();
        EXPECT_EQ(frame->IsLayerTabForwarding(), flag != 0);
        EXPECT_EQ(services.bar->LayerTab()->GetTabCount(), 5);
    }
}

// The bar paints its own white background only while a diagram view uses it; before
// that it keeps the plain dialog colour.
TEST_F(SymbolWindows, TheBarPaintsWhiteOnlyWhileAttached)
{
    ui::CSymbolBar& bar = *services.bar;
    const wxColour plain = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE);
    ASSERT_NE(plain, *wxWHITE);
    for (const bool attached : {false, true}) {
        SCOPED_TRACE(attached);
        bar.SetAttached(attached);
        const wxImage shot = ui::test::golden::CaptureSettled(&bar);
        ASSERT_TRUE(shot.IsOk());
        const wxColour corner(shot.GetRed(0, 0), shot.GetGreen(0, 0), shot.GetBlue(0, 0));
        EXPECT_EQ(corner.GetAsString(wxC2S_HTML_SYNTAX), (attached ? *wxWHITE : plain).GetAsString(wxC2S_HTML_SYNTAX));
    }
}

// 1733 starts the shown scene again on its start layer (the layer it opens on without
// one, the first layer when none has the name): the editing window's command buttons go,
// and lParam 0 or 1 reaches the layer's symbol dialog as 1740 or 1742.
TEST_F(SymbolWindows, StartLayerMessageActivatesTheScenesStartLayer)
{
    const struct {
        const wchar_t* startLayer;
        WPARAM act;
        LPARAM which;
        const wchar_t* layer;  // active afterwards
        UINT posted;           // to its dialog; 0: nothing
    } cases[] = {
        {L"Structures", 1, 1, L"Structures", 1742},
        {L"", 1, 0, L"Symbols", 1740},
        {L"Nowhere", 1, 2, L"Map", 0},
        {L"Streets", 0, 0, L"Map", 0},  // wParam 0 does nothing
    };
    const kShapePath path(Scene()->GetId(), {uint32_t(Scene()->FindLayer(L"Map")->GetId()), 1});
    for (const auto& c : cases) {
        SCOPED_TRACE(Unicode::ToUtf8(c.startLayer));
        Scene()->SetProperty(27, c.startLayer);
        ui::OverlayButtonPayload button(path, L"Go|1|");
        SendMsg(&Edit(), ui::kDrawingEditWnd::kMsgCreateButton, 0, 0, &button);
        ASSERT_NE(Edit().FindOverlayButton(path), nullptr);
        EXPECT_EQ(SendMsg(services.view, ui::CViewDgmEditor::kMsgStartLayer, c.act, c.which), 0);
        EXPECT_EQ(services.view->GetLayerName(), c.layer);
        EXPECT_EQ(Scene()->GetActiveLayer()->GetName(), c.layer);
        EXPECT_EQ(Edit().FindOverlayButton(path) == nullptr, c.act != 0);
        ui::CSymbolDialog* dialog = Dialog(c.layer);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(services.bar->GetActiveDialog(), dialog);
        for (const UINT message : {1740u, 1742u}) {
            WPARAM w = 0;
            LPARAM l = 0;
            EXPECT_EQ(TakeLastMessage(dialog->GetSafeHandle(), message, w, l), message == c.posted) << message;
        }
    }
}

// A layer made active in the view filters the symbols by the scene's kind name and the
// layer's name as they are, not by their localized labels.
TEST_F(SymbolWindows, ActiveLayerFiltersByTheUnlocalizedNames)
{
    SetLocalizedStringLoader([](std::wstring_view section, std::wstring_view key, std::wstring_view def) {
        return section == L"LayerLabel" ? L"~" + std::wstring(key) : std::wstring(def);
    });
    services.bar->PrepareLayer(3, L"Streets");
    const std::vector<std::wstring>& codes = mgr.GetContext()->InstanceFilter();
    EXPECT_EQ(codes[CSymbolContext::kDiagram], L"Incident");
    EXPECT_EQ(codes[CSymbolContext::kLayer], L"Streets");
    // The dialog made for the layer builds its tree under that filter; only a search
    // text sets the labels.
    services.view->ActivateLayer(L"Streets");
    SetLocalizedStringLoader({});
    ASSERT_NE(Dialog(L"Streets"), nullptr);
    EXPECT_EQ(codes[CSymbolContext::kDiagram], L"Incident");
    EXPECT_EQ(codes[CSymbolContext::kLayer], L"Streets");
    ui::CSymbolTreeCtrl& tree = *Dialog(L"Streets")->Tree();
    ASSERT_EQ(tree.Model().Roots().size(), 1u);
    EXPECT_EQ(tree.GetItemTextTrimmed(tree.Model().GetRootItem()), L"Stripes");
}

TEST_F(SymbolWindows, GroupsOpenListAndShowTips)
{
    ui::CSymbolDialog& dialog = *Dialog(L"Symbols");
    ui::CSymbolTreeCtrl& tree = *dialog.Tree();
    std::vector<std::wstring> roots;
    for (ui::SymbolTreeItem r : tree.Model().Roots())
        roots.push_back(tree.GetItemTextTrimmed(r));
    EXPECT_EQ(roots, (std::vector<std::wstring>{L"Favorites", L"Orientation", L"Vehicles", L"Evidence"}));

    // A group with sub-groups opens whole and hides the list.
    ClickTreeItem(dialog, L"Vehicles");
    EXPECT_TRUE(dialog.IsListHidden());
    EXPECT_TRUE(tree.Model().IsExpanded(ItemByText(tree, L"Cars")));
    // An item inside it: the group shows both names and the list its symbols.
    ClickTreeItem(dialog, L"Cars");
    EXPECT_FALSE(dialog.IsListHidden());
    const ui::SymbolTreeItem group = ItemByText(tree, L"Vehicles (Cars)");
    ASSERT_NE(group, 0u);
    // The closed group takes the selection and the current item's frame.
    EXPECT_FALSE(tree.Model().IsExpanded(group));
    EXPECT_EQ(tree.GetSelectedItem(), group);
    EXPECT_EQ(tree.GetCurrentItem(), group);
    ui::CSymbolListCtrl& list = *dialog.List();
    ASSERT_EQ(list.GetItemCount(), 1);
    EXPECT_EQ(list.GetItem(0).name, L"Sedan");
    EXPECT_TRUE(list.IsShownOnScreen());
    // A short name that fits its label: the tip is the description alone.
    EXPECT_EQ(list.GetTipText(0), L"Four-door passenger car, newer drawing");
    // The pointer over the icon shows the tip, wrapped at 200 pixels.
    list.GetItem(0).instance->GetSymbol()->Description =
        L"Four-door passenger car, newer drawing with the doors, wheels and mirrors drawn to scale";
    wxMouseEvent move(wxEVT_MOTION);
    const wxRect icon = list.GetIconRect(0);
    move.SetPosition(wxPoint(icon.x + icon.width / 2, icon.y + icon.height / 2));
    move.SetEventObject(&list);
    list.ProcessWindowEvent(move);
    const wxString tip = list.GetToolTipText();
    EXPECT_GT(tip.Freq('\n'), 0) << tip;
    wxClientDC dc(&list);
    dc.SetFont(wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT));
    wxString joined;
    for (const wxString& line : wxSplit(tip, '\n', 0)) {
        EXPECT_LE(dc.GetTextExtent(line).x, 200) << line;
        joined += (joined.empty() ? "" : " ") + line;
    }
    EXPECT_EQ(joined, wxString(list.GetTipText(0)));

    // The favourites: the placeholder lists nothing; the branch lists the real ones.
    ClickTreeItem(dialog, L"Favorites");
    const ui::SymbolTreeItem myFavourites = tree.Model().GetChild(ItemByText(tree, L"Favorites"));
    ASSERT_NE(myFavourites, 0u);
}

// The tip shows at most 2047 characters of a longer text (the tip window's buffer).
TEST_F(SymbolWindows, ALongTipIsCutAt2047Characters)
{
    ui::CSymbolDialog& dialog = *Dialog(L"Symbols");
    ClickTreeItem(dialog, L"Vehicles");
    ClickTreeItem(dialog, L"Cars");
    ui::CSymbolListCtrl& list = *dialog.List();
    ASSERT_EQ(list.GetItemCount(), 1);
    CSymbol& symbol = *list.GetItem(0).instance->GetSymbol();
    const RecordText kept = symbol.Description;
    const wxRect icon = list.GetIconRect(0);
    const wxPoint over(icon.x + icon.width / 2, icon.y + icon.height / 2);
    const wxPoint away = over + wxPoint(ui::SymbolCellLayout::kCellWidth, 0);  // no item
    struct Case {
        size_t length;  // of "wxyz wxyz ..."
        size_t shown;
    };
    for (const Case c : {Case{499, 499}, Case{2047, 2047}, Case{2048, 2047}, Case{3001, 2047}}) {
        std::wstring text;
        while (text.size() < c.length)
            text += L"wxyz ";
        text.resize(c.length);
        symbol.Description = text;
        SCOPED_TRACE(c.length);
        for (const wxPoint& p : {away, over}) {
            wxMouseEvent move(wxEVT_MOTION);
            move.SetPosition(p);
            move.SetEventObject(&list);
            list.ProcessWindowEvent(move);
        }
        wxString tip = list.GetToolTipText();
        tip.Replace("\n", " ");
        EXPECT_EQ(tip.length(), c.shown);
        EXPECT_TRUE(wxString(list.GetTipText(0)).StartsWith(tip));
    }
    symbol.Description = kept;
}

// The list's labels use the dialog's own light font, a pixel under 8 points; the tree and
// the label row keep the regular interface font, also after a search swaps the list.
TEST_F(SymbolWindows, TheListTakesTheDialogsLightFont)
{
    ui::CSymbolDialog& dialog = *Dialog(L"Symbols");
    const int pixels = (8 * GetDisplayLogPixelsY() + 36) / 72 - 1;
    auto isDialogFont = [&](const wxFont& f) {
        return f.IsOk() && f.GetPixelSize().y == pixels && f.GetWeight() == wxFONTWEIGHT_LIGHT;
    };
    EXPECT_TRUE(isDialogFont(dialog.GetFont()));
    EXPECT_TRUE(isDialogFont(dialog.List()->GetFont()));
    EXPECT_FALSE(isDialogFont(dialog.Tree()->GetFont()));
    const wxFont regular = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
    EXPECT_EQ(dialog.Label()->GetFont(), regular);
    EXPECT_EQ(dialog.NumberField()->GetFont(), regular);
    ui::CSymbolListCtrl* before = dialog.List();
    services.bar->OnSearchText(L"sedan");
    ASSERT_TRUE(WaitUntil([&] { return !dialog.IsSearchRunning() && dialog.List() != before; }));
    EXPECT_TRUE(isDialogFont(dialog.List()->GetFont()));
    EXPECT_FALSE(isDialogFont(dialog.Tree()->GetFont()));
}

// The current item's frame: a rounded outline and a square one just inside it.
TEST_F(SymbolWindows, TheCurrentItemHasADoubleFrame)
{
    ui::CSymbolDialog& dialog = *Dialog(L"Symbols");
    ClickTreeItem(dialog, L"Orientation");
    ui::CSymbolTreeCtrl& tree = *dialog.Tree();
    const ui::SymbolTreeItem item = ItemByText(tree, L"Orientation");
    ASSERT_NE(item, 0u);
    const wxRect row = tree.GetItemRect(item);
    wxClientDC measure(&tree);
    measure.SetFont(tree.GetFont());
    const wxSize text = measure.GetTextExtent(wxString(tree.Model().GetItemText(item)));
    const wxImage shot = ui::test::golden::CaptureSettled(&dialog);
    ASSERT_TRUE(shot.IsOk());
    const wxPoint at = tree.GetPosition();
    auto colour = [&](int x, int y) {
        return wxColour(shot.GetRed(at.x + x, at.y + y), shot.GetGreen(at.x + x, at.y + y), shot.GetBlue(at.x + x, at.y + y));
    };
    // The text starts 20 pixels in on a top-level row; the frame one pixel before it.
    const int left = 20 - 1, middle = row.y + row.height / 2;
    EXPECT_EQ(colour(left, middle), wxColour(33, 86, 174));
    EXPECT_EQ(colour(left + 1, middle), wxColour(33, 86, 174));
    EXPECT_EQ(colour(left + text.x + 1, middle), wxColour(33, 86, 174));
    EXPECT_EQ(colour(left + text.x, middle), wxColour(33, 86, 174));
}

// The frame goes around the selected item's label while the current item is shown, also
// when the dialog has not made the selection current yet.
TEST_F(SymbolWindows, TheFrameFollowsTheSelectedItem)
{
    ui::CSymbolDialog& dialog = *Dialog(L"Symbols");
    ClickTreeItem(dialog, L"Orientation");
    ui::CSymbolTreeCtrl& tree = *dialog.Tree();
    const ui::SymbolTreeItem selected = ItemByText(tree, L"Orientation");
    const ui::SymbolTreeItem current = ItemByText(tree, L"Evidence");
    ASSERT_TRUE(selected && current);
    ASSERT_EQ(tree.GetSelectedItem(), selected);
    tree.SetCurrentItem(current);
    const wxImage shot = ui::test::golden::CaptureSettled(&dialog);
    tree.SetCurrentItem(selected);
    ASSERT_TRUE(shot.IsOk());
    const wxPoint at = tree.GetPosition();
    auto frameAt = [&](ui::SymbolTreeItem item) {
        const wxRect row = tree.GetItemRect(item);
        const int x = at.x + 20 - 1, y = at.y + row.y + row.height / 2;
        return wxColour(shot.GetRed(x, y), shot.GetGreen(x, y), shot.GetBlue(x, y)) == wxColour(33, 86, 174);
    };
    EXPECT_TRUE(frameAt(selected));
    EXPECT_FALSE(frameAt(current));
}

// A parent that answers 1846, setting the cancel flag at its chosen answer.
class KeyWaitParent : public wxPanel, public CMsgTarget {
    DECLARE_MESSAGE_MAP()
public:
    explicit KeyWaitParent(wxWindow* parent) : wxPanel(parent) {}
    int asked = 0, cancelAt = 0;
    LRESULT OnKeyWaiting(WPARAM, LPARAM flag)
    {
        if (++asked == cancelAt)
            *reinterpret_cast<uint8_t*>(flag) = 1;
        return 0;
    }
};
BEGIN_MESSAGE_MAP(KeyWaitParent, CMsgTarget)
    ON_MESSAGE(ui::SymbolMsg::kKeyWaiting, OnKeyWaiting)
END_MESSAGE_MAP()

// A search asks the parent before collecting, whole or in slices, and the parent's flag
// cancels it; a build without search text asks nothing.
TEST_F(SymbolWindows, ASearchAsksTheParentWhetherToGoOn)
{
    ui::CSymbolDialog& dialog = *Dialog(L"Symbols");
    auto* parent = new KeyWaitParent(&dialog);
    auto* tree = new ui::CSymbolTreeCtrl(dialog.Tree()->Manager());
    ASSERT_TRUE(tree->Create(parent, 8656, 0, false));
    struct Case {
        const wchar_t* search;
        bool sliced;
        int cancelAt, asked, result;
    };
    const Case cases[] = {
        {L"sedan", true, 0, 1, 0},
        {L"sedan", true, 1, 1, 2},
        {L"sedan", false, 0, 1, 0},
        {L"sedan", false, 1, 1, 2},
        {L"", false, 1, 0, 0},
    };
    for (const Case& c : cases) {
        parent->asked = 0;
        parent->cancelAt = c.cancelAt;
        ui::SymbolItemMap map;
        int result = 0;
        if (c.sliced) {
            auto build = tree->BeginBuild(c.search, 3, L"Search Results", 4, map, true);
            ASSERT_TRUE(build);
            while ((result = build->Step(100)) == ui::CSymbolTreeBuild::kRunning) {
            }
        } else {
            tree->DeleteAllItems();
            result = tree->BuildTree(c.search, 3, c.search[0] ? L"Search Results" : L"", c.search[0] ? 4 : 2, map, true);
        }
        EXPECT_EQ(parent->asked, c.asked) << c.sliced << c.cancelAt;
        EXPECT_EQ(result, c.result) << c.sliced << c.cancelAt;
    }
    parent->Destroy();
}

// Dotted lines join the items, the top-level ones too: a stub before each item and a
// line down to its next sibling.
// The label under the pointer is drawn as a link: in the hot-light colour, underlined;
// beside the label the row stays plain.
TEST_F(SymbolWindows, TheLabelUnderThePointerIsUnderlined)
{
    ui::CSymbolDialog& dialog = *Dialog(L"Symbols");
    ui::CSymbolTreeCtrl& tree = *dialog.Tree();
    const ui::SymbolTreeItem item = ItemByText(tree, L"Evidence");
    ASSERT_NE(item, 0u);
    const wxRect row = tree.GetItemRect(item);
    const wxColour hot = wxSystemSettings::GetColour(wxSYS_COLOUR_HOTLIGHT);
    // Pixels of the row in exactly the hot-light colour (the underline is solid).
    const auto hotPixels = [&] {
        const wxImage shot = ui::test::golden::CaptureSettled(&dialog);
        const wxPoint at = tree.GetPosition();
        int n = 0;
        for (int y = row.y; y < row.GetBottom(); ++y)
            for (int x = 0; x < row.width; ++x)
                n += wxColour(shot.GetRed(at.x + x, at.y + y), shot.GetGreen(at.x + x, at.y + y),
                              shot.GetBlue(at.x + x, at.y + y)) == hot;
        return n;
    };
    ASSERT_EQ(hotPixels(), 0);
    wxUIActionSimulator sim;
    sim.MouseMove(tree.ClientToScreen(wxPoint(24, row.y + row.height / 2)));
    ASSERT_TRUE(WaitUntil([&] { return tree.GetHotItem() == item; }));
    EXPECT_GE(hotPixels(), 20);
    EXPECT_TRUE(tree.GetCursor().IsOk());  // the hand
    sim.MouseMove(tree.ClientToScreen(wxPoint(2, row.y + row.height / 2)));
    ASSERT_TRUE(WaitUntil([&] { return tree.GetHotItem() == 0; }));
    EXPECT_EQ(hotPixels(), 0);
    EXPECT_FALSE(tree.GetCursor().IsOk());
}

TEST_F(SymbolWindows, ItemsAreJoinedByDottedLines)
{
    ui::CSymbolDialog& dialog = *Dialog(L"Symbols");
    ui::CSymbolTreeCtrl& tree = *dialog.Tree();
    const wxRect first = tree.GetItemRect(tree.Model().GetRootItem());
    const wxImage shot = ui::test::golden::CaptureSettled(&dialog);
    ASSERT_TRUE(shot.IsOk());
    const wxPoint at = tree.GetPosition() + first.GetPosition();
    // Grey pixels along a run of the shot, relative to the first row's corner.
    auto inked = [&](int x0, int y0, int dx, int dy, int n) {
        int count = 0;
        for (int k = 0; k < n; ++k) {
            const int x = at.x + x0 + k * dx, y = at.y + y0 + k * dy;
            count += shot.GetRed(x, y) < 200 && shot.GetRed(x, y) == shot.GetBlue(x, y);
        }
        return count;
    };
    const int column = 4 + 9 / 2, middle = first.height / 2;
    EXPECT_GE(inked(column + 1, middle, 1, 0, 8), 2);              // the stub before the item
    EXPECT_GE(inked(column, middle + 1, 0, 1, first.height - 2), 2);  // down to the next root
    EXPECT_EQ(inked(column, 0, 0, 1, middle - 1), 0);               // nothing above the first root
}

// A group closed and opened again by clicks still closes when another group opens.
TEST_F(SymbolWindows, AGroupOpenedAgainClosesForTheNext)
{
    ui::CSymbolDialog& dialog = *Dialog(L"Symbols");
    ui::CSymbolTreeCtrl& tree = *dialog.Tree();
    ClickTreeItem(dialog, L"Vehicles");
    ClickTreeItem(dialog, L"Vehicles");
    ASSERT_FALSE(tree.Model().IsExpanded(ItemByText(tree, L"Vehicles")));
    ClickTreeItem(dialog, L"Vehicles");
    ASSERT_TRUE(tree.Model().IsExpanded(ItemByText(tree, L"Vehicles")));
    ClickTreeItem(dialog, L"Orientation");
    EXPECT_TRUE(tree.Model().IsExpanded(ItemByText(tree, L"Orientation")));
    EXPECT_FALSE(tree.Model().IsExpanded(ItemByText(tree, L"Vehicles")));
}

TEST_F(SymbolWindows, SearchSwapsInCompleteResults)
{
    ui::CSymbolBar& bar = *services.bar;
    ui::CSymbolDialog& dialog = *Dialog(L"Symbols");
    ui::CSymbolTreeCtrl* before = dialog.Tree();
    bar.SearchBox()->Edit()->SetFocus();
    wxUIActionSimulator sim;
    sim.Text("stop");
    // No symbol matches: after the box's delay the results tree counts 0.
    ASSERT_TRUE(WaitUntil([&] { return dialog.ViewMode() == 2 && dialog.Tree() != before; }));
    EXPECT_EQ(dialog.Tree()->Model().GetItemText(dialog.Tree()->Model().GetRootItem()), L" Search Results (0) ");
    EXPECT_EQ(bar.GetSearchText(), L"stop");

    // A slow build (3,000 more trucks): a newer text drops it and the shown tree stays
    // until the new one is complete.
    for (int i = 0; i < 3000; ++i) {
        auto s = std::make_shared<CSymbol>();
        s->Filename = L"truck" + std::to_wstring(i);
        s->SetName(L"Truck " + std::to_wstring(i));
        s->Keywords.insert(L"TRUCK");
        const std::wstring path = L"ALL\\Incident\\Symbols\\Fleet\\Truck " + std::to_wstring(i) + L"\\" + std::wstring(s->Filename);
        ASSERT_EQ(mgr.m_dictionary.AddSymbols(s, {path}), 0);
        mgr.m_dictionary.GetSymbolInstance(path)->Legacy = true;
    }
    mgr.m_bFilterChanged = true;
    ui::CSymbolTreeCtrl* shown = dialog.Tree();
    bar.OnSearchText(L"truck");
    ::DrainMessages();
    ASSERT_TRUE(dialog.IsSearchRunning());
    bar.OnSearchText(L"car");
    ::DrainMessages();
    EXPECT_TRUE(dialog.IsSearchRunning());
    EXPECT_EQ(dialog.Tree(), shown);
    ASSERT_TRUE(WaitUntil([&] { return !dialog.IsSearchRunning() && dialog.Tree() != shown; }));
    EXPECT_EQ(dialog.Tree()->Model().GetItemText(dialog.Tree()->Model().GetRootItem()), L" Search Results (1) ");
    // The results: the root lists them by rank; its selection lists them in the list too.
    ui::CSymbolTreeCtrl& results = *dialog.Tree();
    EXPECT_TRUE(results.Model().IsExpanded(results.Model().GetRootItem()));
    ASSERT_TRUE(WaitUntil([&] { return ::PendingMessages() == 0; }));
    ASSERT_EQ(dialog.List()->GetItemCount(), 1);
    EXPECT_EQ(dialog.List()->GetItem(0).name, L"Sedan");
    EXPECT_FALSE(dialog.IsListHidden());

    // Clearing the text brings the groups back, the favourites' root selected: inside the
    // favourites, opened, the tree filling the dialog.
    bar.OnSearchText(L"");
    ASSERT_TRUE(WaitUntil([&] { return dialog.ViewMode() != 2 && ::PendingMessages() == 0; }));
    const ui::SymbolTreeItem root = dialog.Tree()->Model().GetRootItem();
    EXPECT_EQ(dialog.Tree()->GetItemTextTrimmed(root), L"Favorites");
    EXPECT_EQ(dialog.Tree()->GetSelectedItem(), root);
    EXPECT_EQ(dialog.ViewMode(), 1);
    EXPECT_TRUE(dialog.Tree()->Model().IsExpanded(root));
    EXPECT_TRUE(dialog.IsListHidden());
}

// A search passes the kind's label (empty: every diagram) and the layer's label to the
// filter, and leaves the filter alone while the window shows no drawing.
TEST_F(SymbolWindows, TheSearchFilterFollowsTheShownDrawing)
{
    ui::CSymbolBar& bar = *services.bar;
    ui::CSymbolDialog& dialog = *Dialog(L"Symbols");
    std::vector<std::wstring>& codes = mgr.GetContext()->InstanceFilter();
    auto results = [&](const std::wstring& text) {
        bar.OnSearchText(text);
        EXPECT_TRUE(WaitUntil([&] { return !dialog.IsSearchRunning() && ::PendingMessages() == 0; }));
        return dialog.Tree()->Model().GetItemText(dialog.Tree()->Model().GetRootItem());
    };
    EXPECT_EQ(results(L"car"), L" Search Results (1) ");
    EXPECT_EQ(codes[CSymbolContext::kLayer], L"Symbols");
    SymbolInstancePtr sedan = mgr.m_dictionary.GetSymbolInstance(L"ALL\\Incident\\Symbols\\Vehicles\\Cars\\Sedan\\sedan");
    ASSERT_TRUE(sedan);

    // An empty label for the kind while the code is already "ALL" still marks the filter
    // changed: the stale match below is worked out again.
    results(L"");
    SetLocalizedStringLoader([](std::wstring_view section, std::wstring_view key, std::wstring_view def) {
        return section == L"LayerLabel" && key == L"Incident" ? std::wstring() : std::wstring(def);
    });
    codes[CSymbolContext::kDiagram] = L"ALL";
    mgr.m_bFilterChanged = false;
    sedan->InFilter = false;
    EXPECT_EQ(results(L"car"), L" Search Results (1) ");
    EXPECT_EQ(codes[CSymbolContext::kDiagram], L"ALL");
    SetLocalizedStringLoader({});

    // No drawing shown: neither code is touched.
    codes[CSymbolContext::kDiagram] = L"Map";
    codes[CSymbolContext::kLayer] = L"Streets";
    mgr.m_bFilterChanged = true;
    Edit().DetachDrawing();
    results(L"car");
    EXPECT_EQ(codes[CSymbolContext::kDiagram], L"Map");
    EXPECT_EQ(codes[CSymbolContext::kLayer], L"Streets");
    Edit().AttachDrawing(doc.get(), doc->GetWorkbook(), Scene(), services.view);
    EXPECT_EQ(results(L"car"), L" Search Results (1) ");
    EXPECT_EQ(codes[CSymbolContext::kDiagram], L"Incident");
    EXPECT_EQ(codes[CSymbolContext::kLayer], L"Symbols");
}

// A refresh request while search results are listed removes the selected symbol from
// the list; one that arrives while the dialog is hidden waits until it is shown again.
TEST_F(SymbolWindows, RefreshDuringASearchDropsTheSelectedSymbol)
{
    for (int i = 0; i < 3; ++i) {
        auto s = std::make_shared<CSymbol>();
        s->Filename = L"crane" + std::to_wstring(i);
        s->SetName(L"Crane " + std::to_wstring(i));
        s->Keywords.insert(L"CRANE");
        const std::wstring path = L"ALL\\Incident\\Symbols\\Fleet\\Crane " + std::to_wstring(i) + L"\\" + std::wstring(s->Filename);
        ASSERT_EQ(mgr.m_dictionary.AddSymbols(s, {path}), 0);
        mgr.m_dictionary.GetSymbolInstance(path)->Legacy = true;
    }
    mgr.m_bFilterChanged = true;
    ui::CSymbolDialog& dialog = *Dialog(L"Symbols");
    services.bar->OnSearchText(L"crane");
    ASSERT_TRUE(WaitUntil([&] { return dialog.ViewMode() == 2 && !dialog.IsSearchRunning() && ::PendingMessages() == 0; }));
    // The results root lists every result.
    ::SendMsg(&dialog, ui::SymbolMsg::kProcessSelection, 0, 0);
    ui::CSymbolListCtrl& list = *dialog.List();
    const auto names = [&] {
        std::vector<std::wstring> out;
        for (int k = 0; k < list.GetItemCount(); ++k)
            out.push_back(list.GetItem(k).name);
        return out;
    };
    ASSERT_EQ(names(), (std::vector<std::wstring>{L"Crane 0", L"Crane 1", L"Crane 2"}));

    list.SetSelectedIndex(1);
    ::SendMsg(&dialog, ui::SymbolMsg::kRefresh, 0, 0);
    EXPECT_EQ(names(), (std::vector<std::wstring>{L"Crane 0", L"Crane 2"}));
    EXPECT_EQ(list.GetSelectedIndex(), -1);

    list.SetSelectedIndex(0);
    ::SendMsg(&dialog, ui::SymbolMsg::kShowHide, 1, 0);
    ::SendMsg(&dialog, ui::SymbolMsg::kRefresh, 0, 0);
    EXPECT_EQ(list.GetItemCount(), 2);
    ::SendMsg(&dialog, ui::SymbolMsg::kShowHide, 0, 0);
    EXPECT_EQ(names(), (std::vector<std::wstring>{L"Crane 2"}));
}

// A search still being built when the view leaves the layer is built again, complete,
// when the layer comes back.
TEST_F(SymbolWindows, ASearchCutShortByALayerSwitchRunsAgainOnReturn)
{
    for (int i = 0; i < 3000; ++i) {
        auto s = std::make_shared<CSymbol>();
        s->Filename = L"truck" + std::to_wstring(i);
        s->SetName(L"Truck " + std::to_wstring(i));
        s->Keywords.insert(L"TRUCK");
        const std::wstring path = L"ALL\\Incident\\Symbols\\Fleet\\Truck " + std::to_wstring(i) + L"\\" + std::wstring(s->Filename);
        ASSERT_EQ(mgr.m_dictionary.AddSymbols(s, {path}), 0);
        mgr.m_dictionary.GetSymbolInstance(path)->Legacy = true;
    }
    mgr.m_bFilterChanged = true;
    ui::CSymbolDialog& dialog = *Dialog(L"Symbols");
    ui::CSymbolTreeCtrl* shown = dialog.Tree();
    services.bar->OnSearchText(L"truck");
    ::DrainMessages();
    ASSERT_TRUE(dialog.IsSearchRunning());
    services.view->ActivateLayer(L"Streets");
    EXPECT_FALSE(dialog.IsSearchRunning());
    services.view->ActivateLayer(L"Symbols");
    ASSERT_TRUE(WaitUntil([&] { return !dialog.IsSearchRunning() && dialog.Tree() != shown; }));
    EXPECT_EQ(dialog.ViewMode(), 2);
    EXPECT_EQ(dialog.Tree()->GetItemTextTrimmed(dialog.Tree()->Model().GetRootItem()).rfind(L"Search Results (", 0), 0u);
}

TEST_F(SymbolWindows, IconsAreTheBitmapsWithTheirFrame)
{
    for (const bool rtl : {false, true}) {
        ui::CSymbolListCtrl::SetRightToLeft(rtl);
        // Loaded icons stay for the run: forget them so they are read again.
        for (auto& [path, inst] : mgr.m_dictionary.GetCatalog())
            inst->GetSymbol()->ImageIndex = 0;
        ui::CSymbolDialog& dialog = *Dialog(L"Symbols");
        ClickTreeItem(dialog, L"Orientation");
        ClickTreeItem(dialog, L"North Arrow");
        ui::CSymbolListCtrl& list = *dialog.List();
        ASSERT_EQ(list.GetItemCount(), 1);
        const int image = list.GetItem(0).image;
        ASSERT_GT(image, 0);
        const wxImage got = ui::SymbolImageList()[size_t(image)].ConvertToImage();
        ASSERT_EQ(got.GetWidth(), 56);
        ASSERT_EQ(got.GetHeight(), 32);
        // arrow_north is the third symbol of the data file.
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 56; ++x) {
                const int sx = rtl ? 55 - x : x;
                const bool edge = x == 0 || y == 0 || x == 55 || y == 31;
                const uint32_t want = edge ? 0x808080 : symfixture::FixtureIconColour(2, sx, y, 56);
                const uint32_t have = uint32_t(got.GetRed(x, y)) << 16 | uint32_t(got.GetGreen(x, y)) << 8 |
                                      got.GetBlue(x, y);
                ASSERT_EQ(have, want) << rtl << " " << x << "," << y;
            }
        ClickTreeItem(dialog, L"Evidence");
        ClickTreeItem(dialog, L"Evidence Marker");
    }
}

TEST_F(SymbolWindows, DoubleClickAndDropPlaceOneSymbolEach)
{
    ui::CSymbolDialog& dialog = *Dialog(L"Symbols");
    ClickTreeItem(dialog, L"Orientation");
    ClickTreeItem(dialog, L"North Arrow");
    ui::CSymbolListCtrl& list = *dialog.List();
    ASSERT_EQ(list.GetItemCount(), 1);
    kLayer* symbols = Scene()->FindLayer(L"Symbols");
    const size_t before = symbols->GetShapes().GetCount();

    // Double-click: the symbol becomes the layer's paint tool; a click places it.
    const wxRect icon = list.GetIconRect(0);
    Click(&list, icon.GetPosition() + wxPoint(20, 10), true);
    ASSERT_TRUE(WaitUntil([&] { return symbols->GetToolShape() != nullptr; }));
    ui::kDrawingEditWnd& edit = Edit();
    Click(&edit, wxPoint(edit.GetClientSize().x / 2, edit.GetClientSize().y / 2));
    ASSERT_TRUE(WaitUntil([&] { return symbols->GetShapes().GetCount() == before + 1; }));
    ::SendCommand(services.view, 57643);  // Undo
    EXPECT_EQ(symbols->GetShapes().GetCount(), before);
    Scene()->CancelActiveTool();

    // A drag's drop lands where it is let go.
    list.SetSelectedIndex(0);
    dialog.OnListSymbolDrag();
    ui::DragSession* session = ui::DragSession::Current();
    ASSERT_TRUE(session);
    EXPECT_EQ(session->Data().format, L"VTR163_Doc");
    // While it is dragged the item stays selected and highlighted; the drop clears both.
    EXPECT_EQ(list.GetSelectedIndex(), 0);
    EXPECT_EQ(list.GetDropHighlight(), 0);
    const wxPoint at(edit.GetClientSize().x / 3, edit.GetClientSize().y / 3);
    EXPECT_TRUE(session->DropAt(edit.ClientToScreen(at)));
    EXPECT_FALSE(ui::DragSession::Current());
    ASSERT_EQ(symbols->GetShapes().GetCount(), before + 1);
    const SPoint world = edit.ToWorld(POINT{at.x, at.y});
    std::vector<kShape*> shapes;
    symbols->GetShapes().CollectAll(shapes);
    ASSERT_EQ(shapes.size(), before + 1);
    const WorldRect b = shapes.back()->GetBounds();
    EXPECT_NEAR((b.left + b.right) / 2.0, world.x, 2.0 + edit.GetSDC().GetWorldPerPixel());
    EXPECT_NEAR((b.top + b.bottom) / 2.0, world.y, 2.0 + edit.GetSDC().GetWorldPerPixel());
    EXPECT_EQ(list.GetSelectedIndex(), -1);
    EXPECT_EQ(list.GetDropHighlight(), -1);
}

TEST_F(SymbolWindows, DialogLinesNameTheirOperation)
{
    symtest::LogCapture log;
    {
        // Without a parent the window cannot be made.
        ui::CSymbolDialog orphan(nullptr, &Edit(), 0, L"Evidence");
        EXPECT_FALSE(orphan.Create());
    }
    EXPECT_TRUE(log.Has("CSymbolDialog::CSymbolDialog"));
    EXPECT_TRUE(log.Has("Unable to create Symbol Dialog for: Evidence"));
}

TEST_F(SymbolWindows, APatternDoubleClickedOnTheStreetsTabStartsTheStripeTool)
{
    ui::CSymbolBarTab& tab = *services.bar->LayerTab();
    Click(&tab, tab.GetTabRect(2).GetPosition() + wxPoint(40, 8));
    ASSERT_TRUE(WaitUntil([&] { return Scene()->GetActiveLayer()->GetName() == L"Streets" && Dialog(L"Streets"); }));
    kLayer* streets = Scene()->GetActiveLayer();
    ASSERT_STREQ(streets->GetRuntimeClass()->m_lpszClassName, "kStrtLayer");
    ui::CSymbolDialog& dialog = *Dialog(L"Streets");
    ClickTreeItem(dialog, L"Stripes");
    ui::CSymbolListCtrl& list = *dialog.List();
    ASSERT_EQ(list.GetItemCount(), 1);
    EXPECT_EQ(list.GetItem(0).name, L"Dashed Stripe");
    std::wstring hint;
    EXPECT_FALSE(streets->Qry_ToolMessage(hint) && hint == LoadResString(5090));

    // The street layer's stripe tool takes the pattern: its hint asks for a drag along a stripe.
    Click(&list, list.GetIconRect(0).GetPosition() + wxPoint(20, 10), true);
    ASSERT_TRUE(WaitUntil([&] { return streets->Qry_ToolMessage(hint) && hint == LoadResString(5090); }));
    EXPECT_EQ(streets->GetShapes().GetCount(), 0u);

    // Picking in the tree again ends the stripe tool before another symbol is chosen.
    ClickTreeItem(dialog, L"Stripes");
    EXPECT_FALSE(streets->Qry_ToolMessage(hint) && hint == LoadResString(5090));
}

TEST_F(SymbolWindows, IncrementSymbolsShowTheLabelRow)
{
    ui::CSymbolDialog& dialog = *Dialog(L"Symbols");
    ClickTreeItem(dialog, L"Orientation");
    ClickTreeItem(dialog, L"North Arrow");
    EXPECT_FALSE(dialog.ShowsLabelRow());
    ClickTreeItem(dialog, L"Evidence");
    ClickTreeItem(dialog, L"Evidence Marker");
    ASSERT_TRUE(dialog.ShowsLabelRow());
    ASSERT_TRUE(WaitUntil([&] { return dialog.NumberField()->IsShownOnScreen(); }));
    EXPECT_EQ(dialog.Label()->GetLabel(), "Next Label #:");
    EXPECT_EQ(dialog.NumberField()->GetValue(), "1");
    // A click on the up arrow adds one, on the down arrow takes one away.
    const wxSize spin = dialog.Spin()->GetClientSize();
    Click(dialog.Spin(), wxPoint(spin.x / 2, spin.y / 4));
    EXPECT_EQ(Scene()->GetProperty(1018), L"2");
    EXPECT_EQ(dialog.NumberField()->GetValue(), "2");
    Click(dialog.Spin(), wxPoint(spin.x / 2, spin.y * 3 / 4));
    Click(dialog.Spin(), wxPoint(spin.x / 2, spin.y * 3 / 4));
    EXPECT_EQ(Scene()->GetProperty(1018), L"0");
    EXPECT_EQ(dialog.NumberField()->GetValue(), "1");
    // Typed text: digits first count, letters alone are refused.
    struct Case {
        const char* text;
        const wchar_t* stored;
        size_t boxes;
    };
    for (const Case& c : {Case{"7", L"7", 0}, Case{"12ab", L"12", 0}, Case{"abc", L"12", 1}, Case{"0", L"0", 1}}) {
        dialog.NumberField()->SetValue(c.text);
        EXPECT_EQ(Scene()->GetProperty(1018), c.stored) << c.text;
        EXPECT_EQ(boxes.size(), c.boxes) << c.text;
    }
    EXPECT_EQ(boxes.back(), LoadResString(8889));
}

// A dropped marker takes the next label number; the field shows the one after it.
TEST_F(SymbolWindows, ADroppedMarkerAdvancesTheNextLabelNumber)
{
    ui::CSymbolDialog& dialog = *Dialog(L"Symbols");
    ClickTreeItem(dialog, L"Evidence");
    ClickTreeItem(dialog, L"Evidence Marker");
    ASSERT_TRUE(WaitUntil([&] { return dialog.NumberField()->IsShownOnScreen(); }));
    dialog.NumberField()->SetValue("4");
    ui::CSymbolListCtrl& list = *dialog.List();
    int marker = -1;
    for (int i = 0; i < list.GetItemCount(); ++i)
        if (list.GetItem(i).name == L"Evidence Marker")
            marker = i;
    ASSERT_GE(marker, 0);
    list.SetSelectedIndex(marker);
    dialog.OnListSymbolDrag();
    ui::DragSession* session = ui::DragSession::Current();
    ASSERT_TRUE(session);
    ui::kDrawingEditWnd& edit = Edit();
    EXPECT_TRUE(session->DropAt(edit.ClientToScreen(wxPoint(edit.GetClientSize().x / 2, edit.GetClientSize().y / 2))));
    std::vector<kShape*> shapes;
    Scene()->FindLayer(L"Symbols")->GetShapes().CollectAll(shapes);
    ASSERT_FALSE(shapes.empty());
    EXPECT_EQ(shapes.back()->GetProperty(510), L"4");
    EXPECT_EQ(Scene()->GetProperty(1018), L"5");
    EXPECT_EQ(dialog.NumberField()->GetValue(), "5");
}

// Numbers past the int range, typed or read from a case, keep to its ends.
TEST_F(SymbolWindows, LabelNumbersStayWithinTheIntRange)
{
    ui::CSymbolDialog& dialog = *Dialog(L"Symbols");
    struct Typed {
        const char* text;
        const wchar_t* stored;
    };
    for (const Typed& c : {Typed{"99999999999", L"2147483647"}, Typed{"4294967296", L"2147483647"},
                           Typed{"-99999999999", L"-2147483648"}}) {
        dialog.NumberField()->SetValue(c.text);
        EXPECT_EQ(Scene()->GetProperty(1018), c.stored) << c.text;
    }
    EXPECT_TRUE(boxes.empty());
    struct Stepped {
        const wchar_t* property;
        int direction;  // -1: the up arrow
        const wchar_t* stored;
    };
    for (const Stepped& c : {Stepped{L"2147483647", -1, L"2147483647"}, Stepped{L"4294967296", -1, L"2147483647"},
                             Stepped{L"-2147483648", 1, L"0"}}) {
        Scene()->SetProperty(1018, c.property);
        dialog.Spin()->StepBy(c.direction);
        EXPECT_EQ(Scene()->GetProperty(1018), c.stored) << Unicode::ToUtf8(c.property);
    }
}

TEST_F(SymbolWindows, FavouritesReachTheFavouritesFile)
{
    ui::CSymbolDialog& dialog = *Dialog(L"Symbols");
    ClickTreeItem(dialog, L"Vehicles");
    ClickTreeItem(dialog, L"Cars");
    ASSERT_EQ(dialog.List()->GetItemCount(), 1);
    dialog.List()->SetSelectedIndex(0);
    ::SendCommand(&dialog, ui::CSymbolDialog::kCmdAddFavorite);
    const std::wstring file = mgr.GetContext()->Favorites().GetFilePath();
    const std::string script =
        "import sys,xml.etree.ElementTree as E\n"
        "print(\"|\".join(sorted(e.text or \"\" for e in E.parse(sys.argv[1]).iter() if len(e) == 0)))";
    const std::string paths = symtest::RunPython(script, Unicode::ToUtf8(file));
    EXPECT_NE(paths.find("ALL\\Incident\\Symbols\\Vehicles\\Cars\\Sedan\\sedan"), std::string::npos) << paths;
    ::SendCommand(&dialog, ui::CSymbolDialog::kCmdRemoveFavorite);
    EXPECT_EQ(symtest::RunPython(script, Unicode::ToUtf8(file)).find("Cars\\Sedan"), std::string::npos);
}

} // namespace
