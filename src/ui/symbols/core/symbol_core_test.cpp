/*
 * Checks the symbol tree, list layout, icon decoding and symbol services against small libraries
 * the tests write to disk, and lastly against the library installed beside the program. The tree
 * fixture initialises a manager from three library folders, picks a diagram and layer, then runs a
 * build that fills a tree model and a map from tree items to catalogue instances. The layout tests
 * need no manager and feed sizes, measuring lambdas and bitmap bytes made in memory. The ring and
 * paint tests hand the manager to CSymbolServices and follow a catalogue entry through its
 * document and scene to a shape.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <filesystem>
#include <fstream>
#include <locale>

#include "document/dossek_doc.h"
#include "drawing/drawing.h"
#include "drawing/layer.h"
#include "drawing/workbook.h"
#include "figures/cf_wrap.h"
#include "figures/closed_figures.h"
#include "platform/archive/archive.h"
#include "drawing/layer_tools.h"
#include "shapes/symbol_ring.h"
#include "symbols/symbol_doc_loader.h"
#include "symbols/symbol_mgr.h"
#include "ui/symbols/core/symbol_fixture_test_util.h"
#include "ui/symbols/core/symbol_list_layout.h"
#include "ui/symbols/core/symbol_tree_model.h"

namespace {

using ui::CSymbolTreeBuild;
using ui::CSymbolTreeModel;
using ui::SymbolItemMap;
using ui::SymbolTreeBuildState;
using ui::SymbolTreeItem;

// Passes the library's install, common and user folders in that order and returns the manager's
// own result, which callers compare with 0 for success.
int InitFixtureMgr(CSymbolMgr& mgr, const symtest::SymbolLibrary& lib)
{
    return mgr.Initialize(L"en-US", lib.W(lib.Install()), lib.W(lib.Common()), lib.W(lib.User()));
}

// The tree as indented lines of item texts (two spaces a level), expanded or not.
std::wstring DumpTree(const CSymbolTreeModel& model)
{
    std::wstring out;
    // An explicit stack of items with their depths replaces recursion. Roots go on in reverse so
    // that the first root is popped first.
    std::vector<std::pair<SymbolTreeItem, int>> stack;
    for (auto it = model.Roots().rbegin(); it != model.Roots().rend(); ++it)
        stack.emplace_back(*it, 0);
    while (!stack.empty()) {
        auto [h, depth] = stack.back();
        stack.pop_back();
        // The raw item text is used, not the trimmed one, so the blanks the build puts around a
        // name show up inside the brackets, as in "[ Sedan ]".
        out += std::wstring(size_t(depth) * 2, L' ') + L"[" + model.GetItemText(h) + L"]\n";
        const auto& kids = model.Find(h)->children;
        // Children are pushed in reverse on top of the waiting siblings, so a whole subtree is
        // written before the next sibling and the lines come out in display order.
        for (auto it = kids.rbegin(); it != kids.rend(); ++it)
            stack.emplace_back(*it, depth + 1);
    }
    return out;
}

// Holds one manager with one model, build state and item map that successive builds share. A test
// that needs an untouched tree makes its own three objects and reuses only the manager.
class SymbolTreeFixture : public ::testing::Test {
protected:
    symtest::SymbolLibrary lib;
    CSymbolMgr mgr;
    CSymbolTreeModel model;
    SymbolTreeBuildState state;
    SymbolItemMap items;
    void SetUp() override
    {
        // A fatal failure here makes GoogleTest skip the test body, so no test runs on a manager
        // that did not initialise.
        ASSERT_EQ(InitFixtureMgr(mgr, lib), 0);
        mgr.SetDiagram(L"Incident");
        mgr.SetLayer(L"Symbols");
    }
    // Runs one build to its end and returns its result, 0 when finished. With reset false the new
    // items join those of the earlier call, which is how favourites and browse groups end up in
    // one tree.
    int Build(const std::wstring& search, int level, const std::wstring& label, int mode, bool reset)
    {
        CSymbolTreeBuild build(mgr, model, state, items, search, level, label, mode, reset,
                               ui::SymbolTreeTexts{L"Favorites", L"My Favorites"});
        return build.Run();
    }
};

TEST_F(SymbolTreeFixture, FavouritesBrowseAndSearchTrees)
{
    // Favourites first, then the browse groups into the same tree (one path map).
    ASSERT_EQ(Build(L"", 5, L"Favorites\\My Favorites", 8, true), 0);
    ASSERT_EQ(Build(L"", 3, L"", 2, false), 0);
    // Favourites (the placeholder has no sort weights and sorts first), then the groups
    // by their sort weights (Orientation 2, Vehicles 3, Evidence unnamed); the layer
    // filter keeps the Streets layer's stripe out.
    EXPECT_EQ(DumpTree(model), L"[ Favorites ]\n"
                               L"  [ My Favorites ]\n"
                               L"    [ My Favorites ]\n"
                               L"    [ North Arrow ]\n"
                               L"    [ Pickup Truck ]\n"
                               L"[ Orientation ]\n"
                               L"  [ North Arrow ]\n"
                               L"[ Vehicles ]\n"
                               L"  [ Trucks ]\n"
                               L"    [ Pickup Truck ]\n"
                               L"  [ Cars ]\n"
                               L"    [ Sedan ]\n"
                               L"[ Evidence ]\n"
                               L"  [ Evidence Marker ]\n")
        << Unicode::ToUtf8(DumpTree(model));
    // Finds the item with the lowest handle whose trimmed text matches, trying handles 1 to 999.
    // It returns 0 when there is none, the value that InsertItem takes as the parent of a root.
    auto byText = [&](const std::wstring& text) {
        for (SymbolTreeItem h = 1; h < 1000; ++h)
            if (model.Exists(h) && model.GetItemTextTrimmed(h) == text)
                return h;
        return SymbolTreeItem(0);
    };
    // Every item maps its instances; the placeholder's entry names no catalogue symbol.
    const SymbolTreeItem favourites = model.GetRootItem();
    // Goes from the root "Favorites" to its child "My Favorites" and takes that item's first
    // child, which bears the same text. A lookup by text would stop at the parent instead.
    const SymbolTreeItem placeholder = model.Find(model.GetChild(favourites))->children.front();
    auto range = items.equal_range(placeholder);
    ASSERT_EQ(std::distance(range.first, range.second), 1);
    EXPECT_EQ(range.first->second.first, L"Favorites\\My Favorites\\My Favorites");
    EXPECT_TRUE(ui::SelectedItemInstances(mgr, placeholder, items).empty());
    // A group yields the instances below it: Pickup Truck and Sedan make 2 for Vehicles. My
    // Favorites also gives 2, North Arrow and Pickup Truck, because its placeholder adds none.
    EXPECT_EQ(ui::SelectedItemInstances(mgr, byText(L"Vehicles"), items).size(), 2u);
    EXPECT_EQ(ui::SelectedItemInstances(mgr, model.GetChild(favourites), items).size(), 2u);
    // Handles rise in insertion order.
    for (size_t i = 1; i < model.Roots().size(); ++i)
        EXPECT_LT(model.Roots()[i - 1], model.Roots()[i]);

    struct SearchCase {
        std::wstring text, root;
        size_t results;
    };
    const SearchCase searches[] = {
        {L"car", L" Search Results (1) ", 1},    // keyword, upper-cased; sedan once
        {L"   ", L" Search Results (0) ", 0},    // blanks select nothing
        {L"zzz", L" Search Results (0) ", 0},
        {L"arrow", L" Search Results (1) ", 1},  // ring-only neighbours never appear
    };
    for (const auto& c : searches) {
        // Model, state and map are new for each case, so the counts and the single root cannot
        // include results of the search before.
        CSymbolTreeModel fresh;
        SymbolTreeBuildState s;
        SymbolItemMap map;
        CSymbolTreeBuild build(mgr, fresh, s, map, c.text, 3, L"Search Results", 4, true);
        ASSERT_EQ(build.Run(), 0);
        EXPECT_EQ(fresh.GetItemText(fresh.GetRootItem()), c.root) << Unicode::ToUtf8(c.text);
        EXPECT_EQ(build.Collected(), c.results) << Unicode::ToUtf8(c.text);
        // Even a search with no results leaves one root, the heading with its count of 0.
        EXPECT_EQ(fresh.Roots().size(), 1u);
    }
}

TEST_F(SymbolTreeFixture, SearchRunsInSlicesAndCancels)
{
    // A catalogue of 450 more instances: the search's collection takes five slices.
    for (int i = 0; i < 450; ++i) {
        auto s = std::make_shared<CSymbol>();
        s->Filename = L"bulk" + std::to_wstring(i);
        s->SetName(L"Bulk " + std::to_wstring(i));
        s->Keywords.insert(L"BULK");
        // The path starts with the diagram and layer that SetUp selected, so the layer filter lets
        // these entries through. The number in the name and file keeps the 450 paths distinct.
        ASSERT_EQ(mgr.m_dictionary.AddSymbols(s, {L"ALL\\Incident\\Symbols\\Bulk\\Bulk " + std::to_wstring(i) + L"\\" +
                                                   std::wstring(s->Filename)}),
                  0);
    }
    for (auto& [path, inst] : mgr.m_dictionary.GetCatalog())
        inst->Legacy = true;
    // The entries were added and altered directly on the dictionary, so the filter flag is raised
    // by hand before the build reads the catalogue.
    mgr.m_bFilterChanged = true;
    CSymbolTreeBuild build(mgr, model, state, items, L"bulk", 3, L"Search Results", 4, true);
    int steps = 0, polls = 0;
    // The comma operator counts the question and then answers false, so this build is never
    // cancelled.
    build.SetPoll([&] { return ++polls, false; });
    // Only calls that return kRunning are counted. Collecting 460 instances takes five calls of up
    // to 100, inserting 450 results takes five more, and the last of those ends the build, which
    // leaves 9.
    while (build.Step(100) == CSymbolTreeBuild::kRunning)
        ++steps;
    EXPECT_EQ(steps, 5 + 4);  // 460 catalogue instances, then 450 results
    // Asked before collecting, at catalogue instances 100 to 400 and at results 100 to 400.
    EXPECT_EQ(polls, 1 + 4 + 4);
    EXPECT_EQ(model.GetItemText(model.GetRootItem()), L" Search Results (450) ");

    // A cancel while inserting ends the build at once, whatever the slice.
    {
        CSymbolTreeModel m;
        SymbolTreeBuildState s;
        SymbolItemMap map;
        CSymbolTreeBuild late(mgr, m, s, map, L"bulk", 3, L"Search Results", 4, true);
        int asked = 0;
        // The first five questions fall in the collection: one before it and one each at instances
        // 100, 200, 300 and 400. The sixth comes at result 100, so the cancel strikes during
        // insertion although the slice allows 1000.
        late.SetPoll([&] { return ++asked == 6; });
        EXPECT_EQ(late.Step(1000), CSymbolTreeBuild::kRunning);  // the whole collection
        EXPECT_EQ(late.Step(1000), CSymbolTreeBuild::kCancelled);
        EXPECT_EQ(asked, 6);
        // A cancelled build stays cancelled: another step returns the same result and does not ask
        // the poll again.
        EXPECT_EQ(late.Step(1000), CSymbolTreeBuild::kCancelled);
        EXPECT_EQ(asked, 6);
    }

    // Cancelled halfway: the tree holds nothing yet; asked before collecting too.
    CSymbolTreeModel other;
    SymbolTreeBuildState s2;
    SymbolItemMap m2;
    CSymbolTreeBuild cancelled(mgr, other, s2, m2, L"bulk", 3, L"Search Results", 4, true);
    int asked = 0;
    // The third question comes at catalogue instance 200, after those before collecting and at
    // instance 100. Insertion has not begun, so both the model and the item map must still be
    // empty.
    EXPECT_EQ(cancelled.Run([&] { return ++asked == 3; }), CSymbolTreeBuild::kCancelled);
    EXPECT_EQ(asked, 3);
    EXPECT_EQ(other.Count(), 0u);
    EXPECT_TRUE(m2.empty());
}

// Pins how far ExpandAll walks. From the leaf x it can climb to A1a, which has no next sibling,
// and there it ends. B is reached only from A, two levels further up, so it stays collapsed
// although it lies under the start item.
TEST(SymbolTreeModel, ExpandAllClimbsOneLevel)
{
    CSymbolTreeModel m;
    const SymbolTreeItem start = m.InsertItem(L"start", 0);
    const SymbolTreeItem a = m.InsertItem(L"A", start);
    const SymbolTreeItem a1 = m.InsertItem(L"A1", a);
    const SymbolTreeItem a1a = m.InsertItem(L"A1a", a1);
    m.InsertItem(L"x", a1a);
    const SymbolTreeItem b = m.InsertItem(L"B", start);
    m.InsertItem(L"B1", b);
    const SymbolTreeItem after = m.InsertItem(L"after", 0);
    m.InsertItem(L"after1", after);
    m.ExpandAll(start);
    EXPECT_TRUE(m.IsExpanded(start));
    EXPECT_TRUE(m.IsExpanded(a));
    EXPECT_TRUE(m.IsExpanded(a1));
    EXPECT_TRUE(m.IsExpanded(a1a));
    EXPECT_FALSE(m.IsExpanded(b));
    EXPECT_FALSE(m.IsExpanded(after));

    // A shallow subtree expands whole; the walk stops at the item's next sibling.
    CSymbolTreeModel n;
    const SymbolTreeItem g = n.InsertItem(L"G", 0);
    const SymbolTreeItem g1 = n.InsertItem(L"G1", g);
    n.InsertItem(L"g1", g1);
    // G2 is the next sibling of g1's parent, so a climb of one level is enough to reach it and
    // both branches of G open.
    const SymbolTreeItem g2 = n.InsertItem(L"G2", g);
    n.InsertItem(L"g2", g2);
    const SymbolTreeItem h = n.InsertItem(L"H", 0);
    n.InsertItem(L"H1", h);
    n.ExpandAll(g);
    EXPECT_TRUE(n.IsExpanded(g1) && n.IsExpanded(g2));
    EXPECT_FALSE(n.IsExpanded(h));
    // The six are G, G1, g1, G2, g2 and H. H1 is not counted because H is still collapsed.
    EXPECT_EQ(n.VisibleItems().size(), 6u);
    EXPECT_EQ(n.GetItemTextTrimmed(n.InsertItem(L"  padded \t", 0)), L"padded");
}

TEST(SymbolTreeModel, CountsGroupByTheGlobalLocale)
{
    // A default-constructed std::locale is a copy of the current global one, kept so that the
    // change below can be undone for later tests in the same process.
    const std::locale saved;
    EXPECT_EQ(ui::FormatGroupedCount(1234), L"1234");
    try {
        // The locale constructor throws when the system lacks this locale. That happens before the
        // global one is replaced, so the skip leaves nothing to restore.
        std::locale::global(std::locale("de_DE.utf8"));
    } catch (const std::exception&) {
        GTEST_SKIP() << "no de_DE.utf8 locale";
    }
    EXPECT_EQ(ui::FormatGroupedCount(1234), L"1.234");
    EXPECT_EQ(ui::FormatGroupedCount(1234567), L"1.234.567");
    EXPECT_EQ(ui::FormatGroupedCount(999), L"999");
    std::locale::global(saved);
    // Setting the global C++ locale also changes the C library's locale when the new one has a
    // name, so the C side is put back explicitly.
    std::setlocale(LC_ALL, "C");
}

TEST(SymbolListLayout, TipTexts)
{
    auto symbol = std::make_shared<CSymbol>();
    symbol->SymbolName = L"Sedan";
    CSymbolInstance inst(symbol, L"ALL\\Incident\\Symbols\\Vehicles\\Sedan\\sedan");
    std::wstring askedKey;
    // Stands in for the lookup of shared tip texts and records the key it was asked for. Its
    // answer holds a backslash followed by n, not a real line break, and a tilde. The tip must
    // turn both into "\r\n".
    auto common = [&](const std::wstring& key) {
        askedKey = key;
        return std::wstring(L"Line one\\nline two~three");
    };
    struct Case {
        std::wstring description;
        bool fits;
        std::wstring tip;
    };
    // A name that fits its label is left out of the tip, and one that does not fit goes in front
    // of the description. With an empty description the name stands alone, without a colon.
    const Case cases[] = {
        {L"Four-door car", true, L"Four-door car"},
        {L"Four-door car", false, L"Sedan: Four-door car"},
        {L"", false, L"Sedan"},
        {L"12 common", true, L"Line one\r\nline two\r\nthree"},
    };
    for (const auto& c : cases) {
        symbol->Description = c.description;
        EXPECT_EQ(ui::ComposeSymbolTipText(inst, c.fits, false, common), c.tip) << Unicode::ToUtf8(c.description);
    }
    // The leading number of "12 common" is padded to four digits to form the key. The cases before
    // it ask for no key, and this one is the last to run.
    EXPECT_EQ(askedKey, L"0012");
    symbol->Description = L"x";
    const std::wstring dev = ui::ComposeSymbolTipText(inst, true, true, common);
    // rfind with start position 0 can match only at the beginning, so this tests that the tip
    // starts with the description and a blank line before the developer details.
    EXPECT_EQ(dev.rfind(L"x\n\n", 0), 0u);
    EXPECT_NE(dev.find(L"SymbolPath   : ALL\\Incident"), std::wstring::npos);

    // Tips wrap at 200 pixels: 20 characters of 10 pixels; breaks of their own stay.
    auto tenEach = [](const std::wstring& t) { return int(t.size()) * 10; };
    // The limit is inclusive: "twenty characters ok" measures exactly 200 and stays on one line.
    // "line two of the" is 150 and would reach 220 with "common", so the break replaces the blank
    // before that word. A word wider than the tip is kept whole.
    const std::pair<std::wstring, std::wstring> wraps[] = {
        {L"short", L"short"},
        {L"twenty characters ok", L"twenty characters ok"},
        {L"twenty characters ok and more", L"twenty characters ok\nand more"},
        {L"Sedan: Line one\r\nline two of the common tip", L"Sedan: Line one\r\nline two of the\ncommon tip"},
        {L"a-word-far-wider-than-the-tip x", L"a-word-far-wider-than-the-tip\nx"},
        {L"x\n\nSymbolPath   : ALL", L"x\n\nSymbolPath   : ALL"},
    };
    for (const auto& [text, wrapped] : wraps)
        EXPECT_EQ(ui::WrapTipText(text, tenEach), wrapped) << Unicode::ToUtf8(text);

    // 7 pixels a character, 15 a line: one line of 97 pixels holds 13 characters.
    // A name with its own "..." reads as cut, as its drawn copy does.
    auto measure = [](const std::wstring& t) { return int(t.size()) * 7; };
    // "Police Patrol Car" is 17 characters or 119 pixels, too wide for one line of 97. At a line
    // height of 10 there is room for two lines, and "Police Patrol" at 91 pixels fits the first
    // with "Car" on the second.
    const struct {
        const wchar_t* name;
        int lineHeight;
        bool fits;
    } names[] = {
        {L"Sedan", 15, true},
        {L"North Arrow", 15, true},
        {L"Police Patrol Car", 15, false},
        {L"Superlongsinglewordname", 15, false},
        {L"Police Patrol Car", 10, true},  // two lines fit 20 px
        {L"Sign...", 15, false},
        {L"Sign..", 15, true},
    };
    for (const auto& n : names)
        EXPECT_EQ(ui::SymbolNameFitsLabel(n.name, measure, n.lineHeight), n.fits) << Unicode::ToUtf8(n.name);
}

TEST(SymbolListLayout, CellsAndHits)
{
    // Cells are 85 wide and 68 high, so a width of 180 holds two columns and leaves 10 pixels
    // over. Five items need three rows, 3 * 68 = 204 high. Index 3 is the second cell of the
    // second row.
    ui::SymbolCellLayout layout{180};
    EXPECT_EQ(layout.Columns(), 2);
    EXPECT_EQ(layout.Rows(5), 3);
    EXPECT_EQ(layout.ContentHeight(5), 204);
    const auto icon = layout.Icon(3);
    EXPECT_EQ(icon.x, 85 + 14);
    EXPECT_EQ(icon.y, 68 + 4);
    EXPECT_EQ(layout.HitTest(icon.x + 1, icon.y + 1, 5), 3);
    EXPECT_EQ(layout.HitTest(icon.x + 1, icon.y + 1, 3), -1);  // past the last item
    EXPECT_EQ(layout.HitTest(1, 1, 5), -1);                    // cell margin
    // Two columns end at x = 170, so 175 belongs to no cell.
    EXPECT_EQ(layout.HitTest(175, 10, 5), -1);                 // right of the columns
    // A window narrower than one cell still gets a column, which keeps the column count from
    // reaching 0.
    EXPECT_EQ(ui::SymbolCellLayout{40}.Columns(), 1);
}

TEST(SymbolListLayout, IconsAreFramedMirroredAndCutNeverScaled)
{
    auto make = [](int w, int h) {
        ui::SymbolPixels p;
        p.width = w;
        p.height = h;
        p.rgb.assign(size_t(w * h * 3), 0);
        // Each pixel carries its own position, x in the high colour byte and y in the low one, so
        // a shifted, mirrored or scaled copy shows up as a wrong value.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                p.Set(x, y, uint32_t(x) << 16 | uint32_t(y));
        return p;
    };
    struct Case {
        int w, h;
        bool rtl;
    };
    // The sizes cover an exact fit, an icon larger than the 56 x 32 result and one smaller than
    // it. The larger is cut and the smaller is left at the top left with white around it.
    for (const Case c : {Case{56, 32, false}, Case{56, 32, true}, Case{80, 40, false}, Case{20, 10, true}}) {
        const ui::SymbolPixels src = make(c.w, c.h);
        const ui::SymbolPixels out = ui::PrepareSymbolIcon(src, c.rtl);
        ASSERT_EQ(out.width, 56);
        ASSERT_EQ(out.height, 32);
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 56; ++x) {
                uint32_t want = 0xFFFFFF;
                if (x < c.w && y < c.h) {
                    // The frame follows the source's size, not the result's. For 80 x 40 the right
                    // edge at x = 79 and the bottom edge at y = 39 are cut away, so only the left
                    // and top lines remain.
                    const bool edge = x == 0 || y == 0 || x == c.w - 1 || y == c.h - 1;
                    // Mirroring is within the source's own width: for the 20-wide icon, x = 1
                    // takes source column 18.
                    const int sx = c.rtl ? c.w - 1 - x : x;
                    want = edge ? 0x808080 : src.At(sx, y);
                }
                // The fatal form stops at the first wrong pixel instead of reporting up to 1792 of
                // them.
                ASSERT_EQ(out.At(x, y), want) << c.w << "x" << c.h << " at " << x << "," << y;
            }
    }
    // Black stays black (no mask colour).
    ui::SymbolPixels black = make(56, 32);
    black.rgb.assign(black.rgb.size(), 0);
    EXPECT_EQ(ui::PrepareSymbolIcon(black, false).At(10, 10), 0u);
}

// An icon's bitmap file may hold bytes between its headers and its colour bits: the bits
// are read where the file header points.
TEST(SymbolListLayout, IconBitsAreReadAtTheFileOffset)
{
    auto colour = [](int x, int y) { return uint32_t(0x102030 + x * 0x100 + y * 0x10000); };
    std::vector<uint8_t> packed = symfixture::MakeBmp(6, 4, colour);
    for (const size_t gap : {size_t(0), size_t(7), size_t(1024)}) {
        SCOPED_TRACE(gap);
        std::vector<uint8_t> file = packed;
        // The filler goes in right after the 54 bytes of headers. A reader that took the bits from
        // a fixed position 54 would pick up 0xEE bytes instead of the expected colours.
        file.insert(file.begin() + 54, gap, 0xEE);
        const uint32_t size = uint32_t(file.size()), offset = uint32_t(54 + gap);
        // Rewrites the little-endian file size at byte 2 and the offset of the bits at byte 10 to
        // match the longer file. For a gap of 1024 the offset is 1078, or 0x436, stored as 36 04
        // 00 00.
        for (int i = 0; i < 4; ++i) {
            file[size_t(2 + i)] = uint8_t(size >> (8 * i));
            file[size_t(10 + i)] = uint8_t(offset >> (8 * i));
        }
        ui::SymbolPixels icon;
        ASSERT_TRUE(ui::DecodeSymbolIcon(file, false, icon));
        // Only inner pixels are compared, because the outermost ones are overwritten by the grey
        // frame.
        for (int y = 1; y < 3; ++y)
            for (int x = 1; x < 5; ++x)
                EXPECT_EQ(icon.At(x, y), colour(x, y)) << x << "," << y;
        EXPECT_EQ(icon.At(0, 0), 0x808080u);
    }
    // An offset past the end is no readable bitmap.
    std::vector<uint8_t> bad = packed;
    // Bytes 12 and 13 are still 0, so the offset becomes 0xFFFF, or 65535, while the file is only
    // 134 bytes long.
    bad[10] = 0xFF;
    bad[11] = 0xFF;
    ui::SymbolPixels icon;
    EXPECT_FALSE(ui::DecodeSymbolIcon(bad, false, icon));
}

// Bitmaps the bitmap reader leaves out (here 16 bits a pixel, 5-bit channels) are read
// too: each channel within 8 of the pure colour.
TEST(SymbolListLayout, SixteenBitIconsAreRead)
{
    // Bitmap rows are padded to a multiple of 4 bytes. Six pixels of 2 bytes make 12, which needs
    // no padding.
    const int w = 6, h = 4, stride = (w * 2 + 3) & ~3;
    // One colour per row: pure red, green, blue and white, with five bits to a channel and the top
    // bit unused.
    const uint16_t colours[4] = {0x7C00, 0x03E0, 0x001F, 0x7FFF};
    std::vector<uint8_t> file(size_t(54 + stride * h), 0);
    auto put = [&](size_t at, uint32_t v, int n) {
        for (int i = 0; i < n; ++i)
            file[at + size_t(i)] = uint8_t(v >> (8 * i));
    };
    file[0] = 'B';
    file[1] = 'M';
    put(2, uint32_t(file.size()), 4);
    put(10, 54, 4);
    put(14, 40, 4);
    put(18, w, 4);
    put(22, h, 4);
    put(26, 1, 2);
    put(28, 16, 2);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            put(54 + size_t((h - 1 - y) * stride + x * 2), colours[y], 2);
    ui::SymbolPixels icon;
    ASSERT_TRUE(ui::DecodeSymbolIcon(file, false, icon));
    const uint32_t want[4] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};
    // Rows 0 and 3 lie under the frame, which leaves the green and the blue row to compare. A full
    // 5-bit channel of 31 shifted up to 8 bits gives 248, 7 short of 255 and so within the
    // tolerance.
    for (int y = 1; y < 3; ++y)
        for (int shift : {0, 8, 16})
            EXPECT_NEAR(int(icon.At(2, y) >> shift & 0xFF), int(want[y] >> shift & 0xFF), 8) << y;
    EXPECT_EQ(icon.At(w - 1, 1), 0x808080u);
    EXPECT_EQ(icon.At(w, 1), 0xFFFFFFu);
}

TEST(SymbolServices, LoaderRingsAndPaintScene)
{
    std::vector<symfixture::FixtureSymbol> symbols = symfixture::DefaultFixtureSymbols();
    symbols[5].damaged = true;  // stripe_dash
    symfixture::FixtureLibrary lib(symbols);
    ASSERT_TRUE(lib.ok);
    CSymbolMgr mgr;
    ASSERT_EQ(InitFixtureMgr(mgr, lib), 0);
    // Constructed after the manager it refers to, and therefore destroyed before it.
    CSymbolServices services(mgr);
    symtest::LogCapture log;

    // A symbol document from its stream of SymbolData.cfa.
    auto sedan = mgr.m_dictionary.GetSymbolInstance(L"ALL\\Incident\\Symbols\\Vehicles\\Cars\\Sedan\\sedan");
    std::wstring path, error;
    auto doc = DiagramUtil::LoadSymbolDocument(sedan, path, error);
    ASSERT_TRUE(doc) << Unicode::ToUtf8(error);
    EXPECT_EQ(path, lib.W(lib.Symbols() / "Data" / "Compound" / "SymbolData.cfa"));
    ISymbolDocument::Missing missing;
    ASSERT_TRUE(doc->GetSymbolLayer(missing));
    EXPECT_EQ(doc->GetFirstSceneName(), L"sedan");
    auto click = PrepareSymbolDoubleClick(sedan, services.Loader());
    ASSERT_TRUE(click);
    EXPECT_EQ(click->id, kCmdSymbolPaint);
    // The text to paint joins the path of the data file with the symbol's display name "Sedan",
    // not with its file name "sedan".
    EXPECT_EQ(click->text, path + L"\\Sedan");

    // A damaged stream is an error, never a crash.
    auto stripe = mgr.m_dictionary.GetSymbolInstance(L"ALL\\Incident\\Streets\\Stripes\\Dashed Stripe\\stripe_dash");
    // Confirms that the catalogue knows the stripe, so the failed load below comes from its
    // three-byte stream and not from a missing entry.
    ASSERT_TRUE(stripe && !stripe->GetSymbolPath().empty());
    EXPECT_FALSE(DiagramUtil::LoadSymbolDocument(stripe, path, error));

    // The paint tool's scene: named by the double-click's text, its File the file name.
    auto scene = LoadSymbolScene(services.Loader(), FindSymbolForPaintText(mgr, click->text), error);
    ASSERT_TRUE(scene) << Unicode::ToUtf8(error);
    EXPECT_EQ(scene->GetProperty(8), L"sedan");
    // The shape it paints knows its catalogue entry (its ring and text come from there).
    std::unique_ptr<kShape> painted(scene->CreateSymbolShape(scene->GetScale()));
    ASSERT_TRUE(painted);
    EXPECT_EQ(painted->GetProperty(505), sedan->GetSymbolPath());
    EXPECT_EQ(FindSymbolForPaintText(mgr, std::wstring(sedan->GetSymbolPath())), sedan);
    EXPECT_FALSE(FindSymbolForPaintText(mgr, L"C:\\x\\No Such Symbol"));

    // Rings find their neighbours through the installed catalogue.
    kRingSymbol north, next, prev;
    ASSERT_TRUE(SymbolCatalogue().FindSymbol(L"ALL\\Incident\\Symbols\\Orientation\\North Arrow\\arrow_north", north));
    EXPECT_EQ(north.ringCount, 1);
    // The flag picks the direction round the ring: true for the next entry, false for the previous
    // one.
    ASSERT_TRUE(SymbolCatalogue().FindNeighbour(north, true, next));
    EXPECT_EQ(next.fileName, L"arrow_east");
    ASSERT_TRUE(SymbolCatalogue().FindNeighbour(north, false, prev));
    EXPECT_EQ(prev.fileName, L"arrow_west");
    std::unique_ptr<kShape> shape(SymbolCatalogue().LoadSymbolShape(next, DgmScale(), error));
    EXPECT_TRUE(shape) << Unicode::ToUtf8(error);
    EXPECT_FALSE(SymbolCatalogue().FindSymbol(L"ALL\\nothing", north));
}

// The program's catalogue steps a shape through a file ring of Rings.ini: the next
// entry's scene comes from its drawing document, its File the document's file name.
TEST(SymbolServices, FileRingsLoadTheNamedSceneOfADrawingDocument)
{
    symtest::SymbolLibrary lib;
    CSymbolMgr mgr;
    CSymbolServices services(mgr);
    CDossekDoc doc;
    for (const wchar_t* name : {L"Single", L"Double"}) {
        auto* scene = new kDrawing(name, DgmScale());
        auto* circle = new kCfWrap();
        circle->SetFigure(new cfCirc(SPoint(0, 0), 200));
        scene->AddLayer(L"Symbol")->AddShape(circle, false);
        doc.GetWorkbook()->Scenes().AddTail(scene);
    }
    CArchive ar;
    doc.StoreArchive(ar, L"");
    const std::vector<uint8_t> bytes = ar.TakeStoredBytes();
    const std::filesystem::path file = lib.Install() / "doors.dgm";
    // The temporary stream closes at the end of this statement, so the document is complete on
    // disk before a ring step opens it. The ring list below is written the same way.
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    const std::filesystem::path ini(RingsIniPath());
    std::filesystem::create_directories(ini.parent_path());
    const std::string f = file.string();
    // The third entry of Doors names a scene the document does not hold, and Gone names a file
    // that does not exist, so a step can fail for either reason.
    std::ofstream(ini) << "[Doors]\n1=" << f << "\\Single\n2=" << f << "\\Double\n3=" << f << "\\Triple\n"
                       << "[Gone]\n1=" << f << ".missing\\Single\n";

    // Steps a bare shape that knows only its ring's name (property 20) and its present entry
    // (property 32), and returns the new shape's entry or "(none)" when no shape comes back.
    auto step = [&](const wchar_t* ring, const wchar_t* source, int steps) -> std::wstring {
        kShape s;
        s.SetProperty(20, ring);
        s.SetProperty(32, source);
        std::unique_ptr<kShape> r(s.Qry_RingStep(DgmScale(), steps));
        return r ? r->GetProperty(32) : L"(none)";
    };
    EXPECT_EQ(step(L"Doors", L"doors.dgm\\Single", 1), L"doors.dgm\\Double");
    // Two steps from entry 3 wrap round to entry 1 and then reach entry 2. The starting entry need
    // not be loadable, as there is no scene "Triple".
    EXPECT_EQ(step(L"Doors", L"doors.dgm\\Triple", 2), L"doors.dgm\\Double");
    EXPECT_EQ(step(L"Doors", L"doors.dgm\\Double", 1), L"(none)");  // no scene "Triple"
    EXPECT_EQ(step(L"Gone", L"x\\y", 1), L"(none)");                 // no such document
}

// A ring neighbour whose document holds no scene is logged as such and gives no shape.
TEST(SymbolServices, RingNeighbourWithoutSceneIsLogged)
{
    std::vector<symfixture::FixtureSymbol> symbols = symfixture::DefaultFixtureSymbols();
    symbols[3].noScene = true;  // arrow_east
    symfixture::FixtureLibrary lib(symbols);
    ASSERT_TRUE(lib.ok);
    CSymbolMgr mgr;
    ASSERT_EQ(InitFixtureMgr(mgr, lib), 0);
    CSymbolServices services(mgr);
    symtest::LogCapture log;
    kShape north;
    north.SetProperty(505, L"ALL\\Incident\\Symbols\\Orientation\\North Arrow\\arrow_north");
    ASSERT_TRUE(north.Qry_HasRing());
    EXPECT_EQ(std::unique_ptr<kShape>(north.Qry_RingNext(DgmScale())), nullptr);
    EXPECT_TRUE(log.Has("Unable to get Drawing from Workbook"));
    // The document itself loads, as only its workbook is empty, so the log must not blame the
    // file.
    EXPECT_FALSE(log.Has("Unable to load symbol file"));
    // The previous neighbour, arrow_west, has a scene, so one broken entry does not stop the ring
    // in the other direction.
    std::unique_ptr<kShape> west(north.Qry_RingPrev(DgmScale()));
    EXPECT_NE(west, nullptr);
}

TEST(SymbolServices, SettingsFilesAreBounded)
{
    symtest::SymbolLibrary lib;
    symtest::LogCapture log;
    // A folder where the favourites file should be: a clear error, nothing loaded.
    std::filesystem::create_directories(lib.User() / "Symbols" / "Config" / "SymbolFavorites.xml");
    std::wstring reason;
    EXPECT_FALSE(SymbolUtil::IsReadableSettingsFile(lib.W(lib.User() / "Symbols" / "Config" / "SymbolFavorites.xml"),
                                                    reason));
    EXPECT_EQ(reason, L"is a folder");
    // A device exists and is not a folder, so it reaches the separate check for a regular file.
    EXPECT_FALSE(SymbolUtil::IsReadableSettingsFile(L"/dev/null", reason));
    EXPECT_EQ(reason, L"is not a regular file");
    symtest::WriteFile(lib.User() / "big.xml", std::string(100, 'x'));
    // A hundred letters x are no XML, yet the file passes: the check looks at the kind of file and
    // not at whether its content parses.
    EXPECT_TRUE(SymbolUtil::IsReadableSettingsFile(lib.W(lib.User() / "big.xml"), reason));
}

TEST(SymbolServices, TheStarterLibraryLoadsWithIconsAndDrawings)
{
    // As the build installs it beside the program.
    const std::filesystem::path program = std::filesystem::path(VISTREL_BINARY_DIR) / "bin";
    ASSERT_TRUE(std::filesystem::exists(program / "System" / "Symbols" / "Data" / "Compound" / "SymbolData.cfa"));
    TempDir dir("starter");
    symtest::LogCapture log;
    CSymbolMgr mgr;
    // The program folder serves as the install folder, while the common and user folders lie in a
    // temporary directory of this test.
    ASSERT_EQ(mgr.Initialize(L"en-US", Unicode::FromUtf8(program.string()), Unicode::FromUtf8((dir / "common").string()),
                             Unicode::FromUtf8((dir / "user").string())),
              0);
    EXPECT_FALSE(log.Has("Initialization failure"));
    // The lower bound also keeps the loop over the catalogue below from passing because it had
    // nothing to visit.
    EXPECT_GE(mgr.m_dictionary.GetCatalog().size(), 24u);
    mgr.SetDiagram(L"Unspecified");
    mgr.SetLayer(L"Symbols");
    CSymbolTreeModel model;
    SymbolTreeBuildState state;
    SymbolItemMap items;
    CSymbolTreeBuild build(mgr, model, state, items, L"", 3, L"", 2, true);
    ASSERT_EQ(build.Run(), 0);
    std::vector<std::wstring> groups;
    for (SymbolTreeItem root : model.Roots())
        groups.push_back(model.GetItemTextTrimmed(root));
    EXPECT_EQ(groups, (std::vector<std::wstring>{L"Vehicles", L"Signs", L"People", L"Evidence", L"Orientation",
                                                 L"Environment", L"Structures", L"Streets"}));
    CSymbolDocumentLoader loader(mgr);
    int units = 0;
    // Walks the whole catalogue and not just the tree above, so entries outside the chosen diagram
    // and layer are loaded too.
    for (const auto& [path, inst] : mgr.m_dictionary.GetCatalog()) {
        std::wstring from, error;
        auto doc = loader.Load(inst, from, error);
        ASSERT_TRUE(doc) << Unicode::ToUtf8(path) << " " << Unicode::ToUtf8(error);
        ISymbolDocument::Missing missing;
        EXPECT_TRUE(doc->GetSymbolLayer(missing)) << Unicode::ToUtf8(path);
        // The cast gives null when the drawing has no icon or one that is not a bitmap shape, and
        // the assertion then names the entry.
        auto* icon = dynamic_cast<kBM*>(doc->FirstScene()->GetIconShape());
        ASSERT_TRUE(icon) << Unicode::ToUtf8(path);
        ui::SymbolPixels pixels;
        EXPECT_TRUE(ui::DecodeSymbolIcon(icon->Bytes(), false, pixels)) << Unicode::ToUtf8(path);
        std::unique_ptr<kDrawing> scene = LoadSymbolScene(loader, inst, error);
        ASSERT_TRUE(scene);
        std::unique_ptr<kShape> shape(scene->CreateSymbolShape(scene->GetScale()));
        ASSERT_TRUE(shape) << Unicode::ToUtf8(path);
        // A unit is placed as one symbol of class "Unit", the others carry no class.
        const bool unit = inst->GetSymbol()->Filename == L"vehicle_unit" || inst->GetSymbol()->Filename == L"truck_unit";
        units += unit;
        EXPECT_EQ(shape->GetProperty(21), unit ? L"Unit" : L"") << Unicode::ToUtf8(path);
        if (unit) {
            EXPECT_TRUE(shape->GetRuntimeClass()->IsDerivedFromNamed("kRSymb")) << Unicode::ToUtf8(path);
        }
    }
    // The loop would not notice if a unit were absent from the catalogue, so the count requires
    // both vehicle_unit and truck_unit to have been met.
    EXPECT_EQ(units, 2);
}

} // namespace
