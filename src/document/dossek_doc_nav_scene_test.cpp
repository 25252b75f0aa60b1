// The navigator's scenes of a case: which items, in which order, where, and what they
// carry to open them.
#include <fstream>

#include "core/custom_list.h"
#include "core/display_metrics.h"
#include "document/case_test_fixture.h"
#include "document/doc_image_host.h"
#include "document/nav_scene.h"
#include "drawing/layer.h"
#include "drawing/layer_tools.h"
#include "forms/fi_dr_view.h"
#include "forms/fi_rich_text.h"
#include "figures/cf_wrap.h"
#include "figures/closed_figures.h"
#include "forms/form_item.h"
#include "figures/bitmap_shape.h"
#include "lines/link_symb.h"
#include "lines/nav_item.h"
#include "platform/gdi/emf_recorder.h"
#include "platform/gdi/gdi_objects.h"
#include "shapes/text_style.h"

using namespace doc_test;
namespace fs = std::filesystem;

namespace {

// Checks the navigator panes by building small cases, asking Qry_NavigationScene for a pane, and
// reading the items back through their properties, part roles and bounds. Some cases call the item
// builders directly to pin down a layout. The fixture fixes the scroll bar height at 17, which is
// the row height that the expected coordinates rest on. Property values are text, so this helper
// turns them into numbers, and text without a leading number reads as 0.
int Int(const kShape& shape, uint16_t id) { return int(std::wcstol(shape.GetProperty(id).c_str(), nullptr, 10)); }

class NavSceneTest : public CaseTest {
protected:
    void SetUp() override
    {
        CaseTest::SetUp();
        DisplayMetricsProvider metrics;
        // The code under test takes its row height from this metric, so a fixed value keeps the
        // coordinates the same on machines with other display settings.
        metrics.horizontalScrollBarHeight = [] { return 17; };
        SetDisplayMetricsProvider(metrics);
    }
    void TearDown() override
    {
        // The provider is set through a free function and would outlast this test, so it is put
        // back before the base class cleans up.
        SetDisplayMetricsProvider({});
        CaseTest::TearDown();
    }
    // Walks the layers and their shapes in stored order, so index 0 is the item added first. The
    // pointers belong to the scene and are good only while it lives.
    static std::vector<kNavItem*> Items(kDrawing& scene)
    {
        std::vector<kNavItem*> items;
        for (kLayer* layer : scene.GetLayers())
            for (kShape* s : layer->GetShapes().Shapes())
                if (auto* item = dynamic_cast<kNavItem*>(s))
                    items.push_back(item);
        return items;
    }
    // The rectangle of the item's label part (its figure, without the line's pixel).
    static WorldRect LabelBox(kNavItem& item)
    {
        for (kShape* part : item.Components.Shapes())
            if (Int(*part, 94) == NavScene::kRoleLabel)
                if (kCfWrap* wrap = part->Qry_AsFigureWrap()) {
                    const closedFigure& f = *wrap->GetFigure();
                    // The halves are integer divisions: a figure 17 high gives centre plus and
                    // minus 8, a span of 16. Comparing the same edge of two equal boxes is still
                    // exact, which is how the tests use it.
                    const SPoint c = f.GetBoxCenter();
                    return WorldRect{c.x - f.GetWidth() / 2, c.y + f.GetHeight() / 2, c.x + f.GetWidth() / 2,
                                     c.y - f.GetHeight() / 2};
                }
        // Stands for an item without a label part that has a figure; its left of -1 matches none
        // of the expected positions.
        return WorldRect{-1, -1, -1, -1};
    }
    static int32_t LabelLeft(kNavItem& item) { return LabelBox(item).left; }
    fs::path MakeFile(const std::string& name, const std::string& bytes)
    {
        const fs::path p = dir.path() / "files" / name;
        fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << bytes;
        return p;
    }
    static std::string ListXml(const std::string& id, const std::string& item)
    {
        // One list with one entry. The id doubles as code and name, so two calls with different
        // ids give lists that differ in each of these fields.
        return "<ImportList><Header><HeaderID>" + id + "</HeaderID><HeaderCode>" + id + "</HeaderCode><HeaderName>" + id +
               "</HeaderName><HeaderDesc/></Header><ListItems><ListItem><ListID>" + item + "</ListID><ListCode>" + item +
               "</ListCode><ListName>" + item + "</ListName><ListDesc/></ListItem></ListItems></ImportList>";
    }
    LOGFONTW font{};
};

TEST_F(NavSceneTest, FormsListTheirDiagramsAndRichTextsBelowThemAndTheOtherDiagramsAfter)
{
    auto doc = NewCase();
    kWrkBk& wb = *doc->GetWorkbook();
    auto* sketch = new kDrawing(L"Crash sketch", DgmScale());
    // Property 82 sets the kind of scene here: the two with 3 are listed as diagrams, the one with
    // 1 as a form.
    sketch->SetProperty(82, L"3");
    auto* other = new kDrawing(L"Site plan", DgmScale());
    other->SetProperty(82, L"3");
    auto* second = new kDrawing(L"Statement", DgmScale());
    second->SetProperty(82, L"1");
    // A maximum of one instance is why the Statement row is expected without a menu, while Page 1
    // has the case form menu.
    second->SetProperty(1013, L"1");
    wb.Scenes().AddTail(sketch);
    wb.Scenes().AddTail(other);
    wb.Scenes().AddTail(second);
    kDrawing* form = wb.FindSceneByName(L"Page 1");
    ASSERT_TRUE(form);
    kLayer* entry = form->AddLayer(L"Form Entry");
    auto* view = new fiDrView(WorldRect{0, 1000, 1000, 0}, L"View");
    // The view names the sketch, which moves it from the loose diagrams at the end to a row under
    // Page 1. The site plan has no view and stays at the end.
    view->SetProperty(ItemProp::LinkScene, L"Crash sketch");
    entry->AddShape(view, false);
    auto* narrative = new fiRichText(WorldRect{0, 2000, 1000, 1000}, L"Narrative");
    entry->AddShape(narrative, false);

    std::unique_ptr<kDrawing> scene = doc->Qry_NavigationScene(NavScene::kFormsPane, font);
    ASSERT_TRUE(scene);
    EXPECT_EQ(scene->GetName(), L"*Icons*");
    const std::vector<kNavItem*> items = Items(*scene);
    // Label positions follow the level: 6 for forms and loose diagrams, 18 for what lies inside a
    // form. A null extraNumber marks the rows that are not forms.
    const struct {
        int kind;
        const wchar_t* name;
        int menu;
        int32_t labelLeft;
        const wchar_t* extraNumber;
    } expected[] = {
        {NavScene::kKindForm, L"Page 1", NavScene::kMenuCaseForm, 6, L"0"},
        {NavScene::kKindDiagram, L"Crash sketch", 0, 18, nullptr},
        {NavScene::kKindRichText, L"Narrative", 0, 18, nullptr},
        {NavScene::kKindForm, L"Statement", 0, 6, L"0"},
        {NavScene::kKindDiagram, L"Site plan", NavScene::kMenuDiagram, 6, nullptr},
    };
    // Stops the test on a wrong count, since the loop indexes expected by the number of items
    // found.
    ASSERT_EQ(items.size(), std::size(expected));
    // Starts above the first row, which lies near -2, so the first comparison holds as well.
    int32_t lastTop = 1;
    for (size_t i = 0; i < items.size(); ++i) {
        kNavItem& item = *items[i];
        EXPECT_EQ(Int(item, NavScene::kKind), expected[i].kind) << i;
        EXPECT_EQ(item.GetProperty(NavScene::kName), expected[i].name) << i;
        EXPECT_EQ(Int(item, NavScene::kMenu), expected[i].menu) << i;
        EXPECT_EQ(LabelLeft(item), expected[i].labelLeft) << i;
        EXPECT_LT(item.GetBounds().top, lastTop) << i; // top down
        lastTop = item.GetBounds().top;
    }
    // The rich text opens in its form; the diagram names its form too.
    EXPECT_EQ(Int(*items[2], NavScene::kExtraNumber), form->GetId());
    EXPECT_EQ(items[1]->GetProperty(NavScene::kExtraText), L"Page 1");
    EXPECT_EQ(Int(*items[0], NavScene::kKey), form->GetId());
    // Rows 17 high from the top down, one after the other.
    EXPECT_GE(items[0]->GetBounds().top, -3);
    // Compares label boxes, not item bounds, because the bounds also take in connector lines and
    // the outline's pixel.
    for (size_t i = 1; i < items.size(); ++i)
        EXPECT_EQ(LabelBox(*items[i]).top - LabelBox(*items[i - 1]).top, -17) << i;

    // A read-only case offers no menus.
    doc->SetReadOnly(true);
    // Assigning the new scene destroys the old one and the items in it, so they are fetched afresh
    // and the earlier items vector must not be used again.
    scene = doc->Qry_NavigationScene(NavScene::kFormsPane, font);
    // The loose diagram keeps its menu even in a read-only case; only the menus of the form
    // entries depend on that state.
    for (kNavItem* item : Items(*scene))
        EXPECT_EQ(Int(*item, NavScene::kMenu), Int(*item, NavScene::kKind) == NavScene::kKindDiagram &&
                                                              item->GetProperty(NavScene::kName) == L"Site plan"
                                                          ? NavScene::kMenuDiagram
                                                          : 0);
}

// A case form's menu follows its maximum count read as a number: one instance allows no
// more, anything else (none given included) offers the instance menu.
TEST_F(NavSceneTest, ACaseFormOffersTheInstanceMenuUnlessItsMaximumReadsAsOne)
{
    auto doc = NewCase();
    kDrawing* form = doc->GetWorkbook()->FindSceneByName(L"Page 1");
    ASSERT_TRUE(form);
    const struct {
        const wchar_t* occursMax;
        int menu;
    } cases[] = {
        {L"", NavScene::kMenuCaseForm}, {L"1", 0},  {L"01", 0}, {L" 1", 0},
        {L"1 ", 0},                     {L"2", NavScene::kMenuCaseForm}, {L"0", NavScene::kMenuCaseForm},
    };
    for (const auto& c : cases) {
        form->SetProperty(1013, c.occursMax);
        std::unique_ptr<kDrawing> scene = doc->Qry_NavigationScene(NavScene::kFormsPane, font);
        ASSERT_TRUE(scene);
        const std::vector<kNavItem*> items = Items(*scene);
        ASSERT_FALSE(items.empty());
        // The failure message gives the length of the value, which tells an empty one from a
        // padded one.
        EXPECT_EQ(Int(*items[0], NavScene::kMenu), c.menu) << "[" << std::wstring(c.occursMax).size() << "]";
    }
}

TEST_F(NavSceneTest, ALevelTwoEntryIndentsTwice)
{
    NavEntry form, child, grandchild;
    // The form keeps level 0, so the three entries cover levels 0, 1 and 2.
    form.label = L"Form";
    child.level = 1;
    grandchild.level = 2;
    std::vector<NavEntry*> list{&form, &child, &grandchild};
    int32_t y = -2;
    std::vector<int32_t> lefts;
    for (NavEntry* e : list) {
        auto item = MakeEntryNavItem(*e, y, 17, font, list);
        lefts.push_back(LabelLeft(*item));
        // Uses the same step between rows as the forms pane, so the layout is called as it is
        // there.
        y = item->GetBounds().bottom + 1;
    }
    // Each level adds 12 to the left edge: 6, then 6 + 12 = 18, then 6 + 24 = 30.
    EXPECT_EQ(lefts, (std::vector<int32_t>{6, 18, 30}));
}

TEST_F(NavSceneTest, AnEmptyCaseGivesTheLayerAloneAndNoWorkbookNoScene)
{
    auto doc = std::make_unique<CDossekDoc>();
    doc->GetWorkbook();
    // The 5 matches no pane, and must give the same bare layer as a known pane with nothing to
    // show.
    for (int pane : {NavScene::kFormsPane, NavScene::kAttachmentsPane, NavScene::kSymbolsPane, 5}) {
        std::unique_ptr<kDrawing> scene = doc->Qry_NavigationScene(pane, font);
        ASSERT_TRUE(scene) << pane;
        ASSERT_EQ(scene->GetLayers().size(), 1u);
        EXPECT_EQ(scene->GetLayers()[0]->GetName(), L"IconLayer1");
        EXPECT_TRUE(Items(*scene).empty()) << pane;
    }
}

TEST_F(NavSceneTest, AttachmentsStackFiveApartWithTheirCursorsAndRebuildTheCustomListsOnce)
{
    auto doc = NewCase();
    std::wstring clip, notes, first, second, unused;
    // The extension is in upper case on purpose, so the VIDEO cursor below also proves that case
    // is ignored.
    ASSERT_EQ(doc->Attachments_AddSingleItem(W(MakeFile("clip.MP4", "video")), clip, -1, false), 1);
    ASSERT_EQ(doc->Attachments_AddSingleItem(W(MakeFile("notes.pdf", "%PDF")), notes, -1, false), 1);
    ASSERT_TRUE(doc->Attachments_ImportCustomListFile(W(MakeFile("a.xml", ListXml("A", "Knife"))), L"", first));
    ASSERT_TRUE(doc->Attachments_ImportCustomListFile(W(MakeFile("b.xml", ListXml("B", "Glove"))), L"", second));
    // A Guid listed without its workbook is skipped.
    std::vector<std::wstring> files = doc->Attachments().GetOrderedGuids(SceneType_File);
    // The unknown Guid goes first, so a pane that stopped at it, or left a gap for it, would fail
    // the checks on item 0.
    files.insert(files.begin(), L"{00000000-0000-0000-0000-000000000000}");
    doc->Attachments().ApplyOrder(SceneType_File, files);

    // The second pass shows that the lists are replaced: merging into the existing collection
    // could leave more than two.
    for (int pass = 0; pass < 2; ++pass) {
        std::unique_ptr<kDrawing> scene = doc->Qry_NavigationScene(NavScene::kAttachmentsPane, font);
        ASSERT_TRUE(scene);
        const std::vector<kNavItem*> items = Items(*scene);
        // Two files followed by two custom lists; the unknown Guid adds nothing.
        ASSERT_EQ(items.size(), 4u);
        EXPECT_EQ(items[0]->GetProperty(NavScene::kKey), clip);
        EXPECT_EQ(items[0]->GetProperty(NavScene::kCursor), L"VIDEO");
        EXPECT_EQ(items[1]->GetProperty(NavScene::kCursor), L"ARROW");
        EXPECT_EQ(items[2]->GetProperty(NavScene::kCursor), L"SYSTEM:32648");
        // The first item starts at the scene's initial y, so the skipped entry did not move it
        // down.
        EXPECT_EQ(items[0]->GetBounds().top, -2);
        for (size_t i = 0; i < items.size(); ++i) {
            EXPECT_EQ(Int(*items[i], NavScene::kKind), NavScene::kKindAttachment);
            EXPECT_EQ(Int(*items[i], NavScene::kLinked), 0);
            EXPECT_EQ(items[i]->GetBounds().left, 3);
            if (i > 0) {
                // The gap is a third of the row height in whole numbers, 17 / 3 = 5.
                EXPECT_EQ(items[i - 1]->GetBounds().bottom - items[i]->GetBounds().top, 5) << i;
            }
        }
        auto* lists = dynamic_cast<kCustomListColl*>(doc->CustomLists().get());
        ASSERT_TRUE(lists);
        EXPECT_EQ(lists->lists.size(), 2u) << "pass " << pass;
    }
    EXPECT_EQ(NavScene::FileCursorName(L"C:\\x\\a.MoV"), L"VIDEO");
    // A file that is merely named mp4 has no extension, so its name must not be taken for one.
    EXPECT_EQ(NavScene::FileCursorName(L"/x/mp4"), L"ARROW");
    EXPECT_EQ(NavScene::FileCursorName(L""), L"ARROW");
}

// The part of an item playing a role, or null.
kShape* Part(kNavItem& item, int role)
{
    // Returns the first match in part order. The part still belongs to the item.
    for (kShape* part : item.Components.Shapes())
        if (Int(*part, 94) == role)
            return part;
    return nullptr;
}

int PixelWidth(kShape* part)
{
    // A null part, a part that isn't a bitmap and a bitmap shape without pixels all end up as -1,
    // so a missing picture fails the width check instead of crashing the test.
    auto* bm = dynamic_cast<kBM*>(part);
    const CBitmap* bitmap = bm ? bm->GetBitmap() : nullptr;
    return bitmap ? int(bitmap->GetSize().cx) : -1;
}

TEST_F(NavSceneTest, AttachmentsShowTheirPicturesAndTheMarkerOfTheirLinkState)
{
    // Pictures read their bytes from the case; file icons become the program's bitmaps.
    struct Hosts {
        kDocImageHost images;
        // The member initialisers run in order of declaration: the new host is installed and the
        // old one kept here, and the old hooks are read before the constructor body replaces them.
        // images comes first, so it exists before its address is handed out and is still there
        // when the destructor puts the old host back.
        kImageHost* previous = SetImageHost(&images);
        kBitmapShapeHooks oldBitmaps = BitmapShapeHooks();
        Hosts()
        {
            kBitmapShapeHooks bitmaps;
            bitmaps.fromDib = [](const std::vector<uint8_t>& dib) -> kShape* {
                // The shape is released to the caller only if the picture could be read; otherwise
                // the smart pointer frees it and the hook returns null.
                auto shape = std::make_unique<kBM>(std::span<const uint8_t>());
                return shape->SetFromPackedDib(dib) ? shape.release() : nullptr;
            };
            SetBitmapShapeHooks(bitmaps);
        }
        ~Hosts()
        {
            SetImageHost(previous);
            SetBitmapShapeHooks(oldBitmaps);
            // Cleared here too, so an assertion that leaves the test early can't leave a source
            // behind that refers to its local variables.
            kNavItem::SetStateImageSource(nullptr);
        }
    } hosts;
    auto doc = NewCase();
    CBitmap red;
    // 40 x 30 pixels in one colour; 0x2828C8 is red 200, green 40, blue 40, which the pixel check
    // on the icon looks for later.
    ASSERT_TRUE(red.CreateImage(40, 30, 0x2828C8));
    const fs::path photoPath = MakeFile("photo.png", "");
    ASSERT_TRUE(red.WritePng(photoPath.string()));
    std::wstring photo, notes;
    ASSERT_EQ(doc->Attachments_AddSingleItem(W(photoPath), photo, -1, false), 1);
    ASSERT_EQ(doc->Attachments_AddSingleItem(W(MakeFile("notes.txt", "Notes")), notes, -1, false), 1);
    kDrawing* page = nullptr;
    for (const auto& book : doc->Attachments().Workbooks())
        if (book->GetProperty(60) == photo)
            page = book->GetSceneAt(0);
    ASSERT_TRUE(page);
    // Taking the icon away makes the pane build it from the image layer, and the checks on page
    // below show that the new one was stored in the scene.
    page->SetIconShape(nullptr);  // made again from the picture
    // A diagram's link symbol names the photo.
    auto* diagram = new kDrawing(L"Crash sketch", DgmScale());
    diagram->SetProperty(82, L"3");
    doc->GetWorkbook()->Scenes().AddTail(diagram);
    std::vector<kShape*> parts{new kCfWrap(new cfRect(WorldRect{0, 100, 100, 0}))};
    // The symbol carries the photo's Guid and sits in a diagram of the workbook, which is what
    // makes the photo count as linked while the text file does not.
    diagram->AddLayer(L"Evidence")->AddShape(new kLinkSymb(kRSymb(parts), photo), false);

    // A blank picture whose width is its only mark, so a test can tell which state's picture an
    // item received.
    auto tiny = [](int width) {
        CBitmap b;
        b.CreateImage(width, 4, 0);
        return PackDib(b, 24);
    };
    for (bool markers : {false, true}) {
        // State 1 gets the 6 wide picture and any other state the 9 wide one, so swapped states
        // would show up in the widths.
        if (markers)
            kNavItem::SetStateImageSource([&](int state) { return tiny(state == 1 ? 6 : 9); });
        std::unique_ptr<kDrawing> scene = doc->Qry_NavigationScene(NavScene::kAttachmentsPane, font);
        // The source is needed only while the scene is built. The widths read afterwards come from
        // the bitmaps the marker parts hold.
        kNavItem::SetStateImageSource(nullptr);
        ASSERT_TRUE(scene);
        const std::vector<kNavItem*> items = Items(*scene);
        ASSERT_EQ(items.size(), 2u);
        // The photo's icon: 100 pixels wide, the picture 3 below the top on white.
        EXPECT_EQ(PixelWidth(Part(*items[0], NavScene::kRoleIcon)), 100);
        ASSERT_TRUE(page->GetIconShape());
        EXPECT_FALSE(page->IconIsStale());
        auto* icon = dynamic_cast<kBM*>(Part(*items[0], NavScene::kRoleIcon));
        ASSERT_TRUE(icon && icon->GetBitmap());
        EXPECT_EQ(icon->GetBitmap()->GetPixel(50, 15), COLORREF(0x2828C8));
        EXPECT_EQ(icon->GetBitmap()->GetPixel(50, 1), COLORREF(0xFFFFFF));
        // The text file's icon: its type's 32 x 32 picture from the icon themes.
        EXPECT_EQ(PixelWidth(Part(*items[1], NavScene::kRoleIcon)), 32);
        EXPECT_EQ(Int(*items[0], NavScene::kLinked), 1);
        EXPECT_EQ(Int(*items[1], NavScene::kLinked), 0);
        if (!markers) {
            // Without state pictures the item has no marker part at all, not an empty one,
            // although the linked property above is still set.
            EXPECT_EQ(Part(*items[0], NavScene::kRoleMarker), nullptr);
            continue;
        }
        // The marker of each state, built at x 3 and the label's top, carrying the state.
        for (int i : {0, 1}) {
            kShape* marker = Part(*items[i], NavScene::kRoleMarker);
            ASSERT_TRUE(marker) << i;
            EXPECT_EQ(PixelWidth(marker), i == 0 ? 6 : 9);
            EXPECT_EQ(Int(*marker, NavScene::kLinked), i == 0 ? 1 : 0);
            EXPECT_EQ(marker->GetBounds().left, 3);
            // Compares with the label of the same item, since stacking has moved the parts away
            // from the y they were built at.
            EXPECT_EQ(marker->GetBounds().top, Part(*items[i], NavScene::kRoleLabel)->GetBounds().top);
        }
    }
}

// The exhibit label box: centred at (h + 30, y - 8), 20 x 16, grey on pale yellow, and its
// label styled as every item label (no margin inside the small box, no background).
TEST_F(NavSceneTest, AnExhibitLabelSitsInItsBoxWithoutAMargin)
{
    const int32_t h = 17, y = -2;
    for (const std::wstring exhibit : {L"", L"A1"}) {
        // Calls the builder directly, so the item has not been stacked and its coordinates are
        // still those it was built with. The null icon is allowed and leaves only the label, the
        // frame and, for A1, the exhibit box.
        std::unique_ptr<kNavItem> item = MakeAttachmentNavItem(L"Photo", exhibit, nullptr, false, y, h, font);
        ASSERT_TRUE(item);
        kShape* box = Part(*item, NavScene::kRoleExhibit);
        if (exhibit.empty()) {
            EXPECT_EQ(box, nullptr);
            continue;
        }
        ASSERT_TRUE(box);
        kCfWrap* wrap = box->Qry_AsFigureWrap();
        ASSERT_TRUE(wrap);
        // With h = 17 and y = -2 the centre is (47, -10).
        EXPECT_EQ(wrap->GetFigure()->GetBoxCenter(), SPoint(h + 30, y - 8));
        EXPECT_EQ(wrap->GetFigure()->GetWidth(), 20);
        EXPECT_EQ(wrap->GetFigure()->GetHeight(), 16);
        // The label style clears the fill, so finding one shows that the box was painted after it
        // was styled.
        EXPECT_TRUE(box->GetStyle().FindFill());
        auto* text = dynamic_cast<ksText*>(box->GetStyle().FindText());
        ASSERT_TRUE(text);
        EXPECT_EQ(text->TheText, exhibit);
        EXPECT_EQ(text->AlignHorz, 1);
        EXPECT_EQ(text->AlignVert, 1);
        EXPECT_EQ(text->MarginPts, 0);
        EXPECT_TRUE(text->BkColor.IsNone());
        EXPECT_EQ(text->Constraints, 2);
    }
}

} // namespace
