// The case wizard, the case manager, the formset selection and the connect dialog in
// windows: the start page, only the last active page writing, a search over a folder
// of saved cases ending with a double-click, the form list editor, and OK only with
// every connect field.
#include <gtest/gtest.h>

#include <gtk/gtk.h>

#include <wx/imaglist.h>
#include <wx/listctrl.h>

#include <algorithm>
#include <clocale>
#include <memory>
#include <tuple>

#include <wx/button.h>
#include <wx/dcmemory.h>
#include <wx/image.h>
#include <wx/listbox.h>
#include <wx/listctrl.h>
#include <wx/textctrl.h>
#include <wx/treectrl.h>
#include <wx/dirctrl.h>
#include <wx/settings.h>

#include <fstream>

#include "caseservice/case_search_test_util.h"
#include "caseservice/caseservice_test_util.h"
#include "caseservice/dossek_cloud.h"
#include "core/file_util.h"
#include "core/res_string.h"
#include "core/settings_mgr.h"
#include "core/text_util.h"
#include "drawing/drawing.h"
#include "drawing/layer.h"
#include "figures/cf_wrap.h"
#include "figures/closed_figures.h"
#include "platform/resources/resource_library.h"
#include "ui/base/gui_test_support.h"
#include "ui/base/small_controls.h"
#include "ui/base/task_dialog.h"
#include "ui/caseservice/case_wizard.h"
#include "ui/views/drawing_wnd.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// Builds a form group for the stub formset. Each one has the same formset path, so a case item
// made from it reads "/forms/Crash.zkvt|A" for group A. The label differs from the name on
// purpose, so a check can tell which of the two a list shows. A max of 0 sets no limit: the
// move-button test adds a second copy of such a group.
kFormGroup GuiGroup(const wchar_t* name, int min, int max, int def, int prio)
{
    kFormGroup g;
    g.showInManager = 1;
    g.groupName = name;
    g.label = std::wstring(L"Label ") + name;
    g.formsetPath = L"/forms/Crash.zkvt";
    g.occursMin = min;
    g.occursMax = max;
    g.occursDefault = def;
    g.orderPriority = prio;
    return g;
}

// The texts a list box draws in one row, cell by cell, and the first cell's width.
std::vector<std::string> DrawnCells(wxListBox* list, int row, int* firstWidth)
{
    // Reads the cells from the GTK renderers, because the wx string still holds both cells joined
    // by a tab ("Label B\t(1)") and says nothing of how they are laid out. A missing column, model
    // or row gives an empty vector, and firstWidth is then left as it was.
    std::vector<std::string> out;
    GtkTreeViewColumn* column = gtk_tree_view_get_column(list->m_treeview, 0);
    GtkTreeModel* model = gtk_tree_view_get_model(list->m_treeview);
    GtkTreeIter iter;
    if (!column || !model || !gtk_tree_model_iter_nth_child(model, &iter, nullptr, row))
        return out;
    // Loads this row's values into the renderers. They are shared by the whole column, so without
    // this call their "text" property would belong to whatever row was drawn last.
    gtk_tree_view_column_cell_set_cell_data(column, model, &iter, FALSE, FALSE);
    GList* cells = gtk_cell_layout_get_cells(GTK_CELL_LAYOUT(column));
    for (GList* c = cells; c; c = c->next)
        if (GTK_IS_CELL_RENDERER_TEXT(c->data)) {
            // g_object_get hands out a copy of the string, which must be released with g_free. A
            // renderer without text yields null and is recorded as an empty cell, so the cell
            // count stays right.
            gchar* text = nullptr;
            g_object_get(c->data, "text", &text, nullptr);
            out.push_back(text ? text : "");
            g_free(text);
            // The size is 1 just after the first text cell was stored, so only that cell's fixed
            // width is reported. It is the place where the second cell starts, that is, the tab
            // stop.
            if (out.size() == 1 && firstWidth)
                gtk_cell_renderer_get_fixed_size(GTK_CELL_RENDERER(c->data), firstWidth, nullptr);
        }
    // Frees only the list nodes. The renderers in it still belong to the column.
    g_list_free(cells);
    return out;
}

// Sheets go the way the toolkit wants top-level windows to go.
struct SheetDestroyer {
    // Destroy on a top-level window only queues the deletion. The sheet object therefore outlives
    // its SheetPtr until the event loop has an idle moment, and whatever depends on its destructor
    // has to be waited for.
    void operator()(wxWindow* w) const { w->Destroy(); }
};
using SheetPtr = std::unique_ptr<ui::CaseWizardPropSheet, SheetDestroyer>;

// Gives each test its own settings, client and stub services. The lambdas read the fixture's
// members when they are called, so a test shapes the installed formsets and groups by changing
// those members before it calls MakeSheet. No real message box or connect dialog appears, as both
// are replaced by recorders that answer at once.
struct CaseWizardGui : ::testing::Test {
    // Makes the English resource library of the build tree current, since the dialog templates and
    // the strings compared in the tests come from it. It has to be built before the tests run;
    // when it cannot be opened, the assertion shows the loader's error text.
    static void SetUpTestSuite()
    {
        const auto lib = fs::path(VISTREL_BINARY_DIR) / "bin" / "Locale" / "en-US" / "Lingpak_en-US.so";
        std::string error;
        const ResourceLibrary* l = ResourceLibrary::Open(lib, &error);
        ASSERT_NE(l, nullptr) << error;
        ResourceLibrary::SetCurrent(l);
        SetResStringLoader(&ResourceLibrary::LoadCurrentString);
    }
    static void TearDownTestSuite() { SetResStringLoader({}); }
    void SetUp() override
    {
        services.settings = &settings;
        services.cloud = &cloud;
        // Returns a copy of the list at the time of the call, so later changes to the member do
        // not reach a page that has already fetched it.
        services.installedFormsets = [this] { return formsets; };
        services.formGroups = [this](const std::wstring&) { return groups; };
        // The wizard's documents folder is the "cases" subfolder. The search tests save their
        // files there and need not set a folder on the page.
        services.documentsFolder = [this] { return Unicode::FromUtf8((cases.dir / "cases").string()); };
        ui::SetCaseWizardServices(&services);
        // Records the text and answers 1, the id of OK, in place of a modal box that would stop
        // the test.
        ui::SetAppMessageBox([this](const std::wstring& text, uint32_t) -> intptr_t {
            shown.push_back(text);
            return 1;
        });
    }
    void TearDown() override
    {
        // Destroyed sheets go at the next idle pass, their search threads with them.
        EXPECT_TRUE(ui::test::WaitUntil([] { return CThreadSearchDosseks::LiveCount() == 0; }));
        // The hooks are taken away only after the wait above, because they point into this fixture
        // and a sheet still queued for deletion could otherwise go on without them.
        ui::SetAppMessageBox({});
        ui::SetCaseWizardServices(nullptr);
    }
    // A sheet made (not run) whose server case list never asks to connect.
    SheetPtr MakeSheet(CaseWizardResult& result)
    {
        // The connect stub is put in place before Create, since creating the sheet already
        // activates a page, and that page may be the server list. The stub counts its runs and
        // reports failure, so the list stays signed out unless the test signed the client in
        // beforehand.
        SheetPtr sheet(new ui::CaseWizardPropSheet(result));
        sheet->ExplorerPage().runConnectDialog = [this](CaseConnect::ConnectFields&) {
            ++connectRuns;
            return false;
        };
        EXPECT_TRUE(sheet->Create(nullptr));
        return sheet;
    }

    search_test::CaseFolder cases{"case_wizard_gui"};
    CSettingsMgr settings;
    CDossekCloud cloud;
    ui::CaseWizardServices services;
    // With a single formset the new case page skips the formset step. A test that needs that step
    // pushes a second entry first.
    std::vector<CaseSelect::FormsetInfo> formsets = {{L"Crash.zkvt", L"Crash Report", L"3", L"", L"Traffic"}};
    // A occurs at least once, has no limit and starts with one copy; B is optional, occurs at most
    // once and starts with none. The contents list therefore opens with a single A. The priorities
    // 5 and 9999 keep B behind A.
    std::vector<kFormGroup> groups = {GuiGroup(L"A", 1, 0, 1, 5), GuiGroup(L"B", 0, 1, 0, 9999)};
    std::vector<std::wstring> shown;
    int connectRuns = 0;
};

// Checks both start pages. The result's page id is already set by activating the page, before
// anyone presses OK, so it tells which page the sheet opened on.
TEST_F(CaseWizardGui, StartPageFollowsThePendingCasePath)
{
    {
        CaseWizardResult result;
        auto sheet = MakeSheet(result);
        EXPECT_EQ(sheet->ActiveIndex(), 0);
        EXPECT_EQ(result.pageId, 2434);
        // One formset: straight to the forms step, without the library button.
        EXPECT_TRUE(sheet->NewCasePage().InFormsStep());
        EXPECT_FALSE(sheet->NewCasePage().GetDlgItem(40579)->IsShown());
        EXPECT_TRUE(sheet->OkButton()->IsEnabled());
    }
    // A path pending in the client makes the next sheet open at page index 2, the server list with
    // template 1347, instead of index 0 with template 2434.
    cloud.SetCaseToAdd(L"/cases/open.vqs");
    {
        CaseWizardResult result;
        auto sheet = MakeSheet(result);
        EXPECT_EQ(sheet->ActiveIndex(), 2);
        EXPECT_EQ(result.pageId, 1347);
        EXPECT_FALSE(sheet->OkButton()->IsShown()); // the server list has Close only
    }
    // The pending path goes with the sheet.
    EXPECT_TRUE(ui::test::WaitUntil([this] { return cloud.GetCaseToAdd().empty(); }));
}

// The new case page is active first and already holds one A, enough to yield a "NewCase" result.
// After the move to the search page, the result must carry only the search's page id, action and
// file, with no trace of the first page.
TEST_F(CaseWizardGui, OnlyTheLastActivePageWritesAndADoubleClickEndsWithOk)
{
    // The matching case lies one folder below the search folder, so the hit also proves that
    // subfolders are searched. The case beside it holds other text and must not be listed.
    ASSERT_EQ(cases.WriteCase(cases.dir / "cases" / "sub" / "hit.vqs", {{L"Main Street"}}), "");
    ASSERT_EQ(cases.WriteCase(cases.dir / "cases" / "other.vqs", {{L"Oak Lane"}}), "");
    CaseWizardResult result;
    auto sheet = MakeSheet(result);
    ui::CPgCaseNew& page0 = sheet->NewCasePage();
    ASSERT_EQ(page0.Contents().entries.size(), 1u); // A's minimum
    // The page indexes are 0 for a new case, 1 for cases on file, 2 for the server list and 3 for
    // the search.
    ASSERT_TRUE(sheet->SetActivePage(3));
    ui::CPgCaseSearch& search = sheet->SearchPage();
    EXPECT_FALSE(sheet->OkButton()->IsEnabled());
    // The blanks and capitals exercise three rules at once. Go trims the box to "MAIN", the match
    // with "Main Street" ignores letter case, and the remembered setting keeps the text just as it
    // was typed, blanks included.
    search.SetSearchText(L"  MAIN ");
    search.Go();
    EXPECT_EQ(search.SearchText(), L"MAIN");
    // The search runs on its own thread and reports back by messages, so the rows and the status
    // text appear only while the event loop is being run.
    ASSERT_TRUE(ui::test::WaitUntil([&] { return search.IsFinished(); }));
    EXPECT_EQ(search.StatusText(), L"Search Complete.");
    ASSERT_EQ(search.RowCount(), 1);
    // The cells are the file name, the form, the kind of field and the full text the match was
    // found in.
    EXPECT_EQ(search.RowCells(0), (std::vector<std::wstring>{L"hit.vqs", L"Form 0", L"Text Box", L"Main Street"}));
    EXPECT_EQ(settings.GetProfileStringW(L"Search", L"Last", L""), L"  MAIN ");
    search.SelectRow(0);
    EXPECT_TRUE(sheet->OkButton()->IsEnabled());
    // Takes the same way as pressing OK: the page writes its selected row into the result, then
    // the sheet ends. That is why a row has to be selected beforehand.
    search.DoubleClick();
    EXPECT_FALSE(sheet->IsShown());
    EXPECT_EQ(result.pageId, 2417);
    EXPECT_EQ(result.action, L"open");
    EXPECT_EQ(result.items, (std::vector<std::wstring>{Unicode::FromUtf8((cases.dir / "cases" / "sub" / "hit.vqs").string())}));
}

// Letter case has to be ignored beyond ASCII. The typed words swap the case of an accented Latin
// letter and of a whole Cyrillic word, so a comparison that folds only A to Z would find neither.
TEST_F(CaseWizardGui, SearchFindsAccentedAndCyrillicTextInAnyLetterCase)
{
    ASSERT_EQ(cases.WriteCase(cases.dir / "cases" / "accents.vqs", {{L"Rue de l'\u00c9cole", L"\u0416\u0435\u043b\u0442\u044b\u0439 \u0434\u043e\u043c"}}), "");
    CaseWizardResult result;
    auto sheet = MakeSheet(result);
    ASSERT_TRUE(sheet->SetActivePage(3));
    ui::CPgCaseSearch& search = sheet->SearchPage();
    struct Row {
        const wchar_t* typed;
        const wchar_t* content;
    } rows[] = {{L"\u00e9COLE", L"Rue de l'\u00c9cole"},
                {L"\u0436\u0415\u041b\u0422\u042b\u0419", L"\u0416\u0435\u043b\u0442\u044b\u0439 \u0434\u043e\u043c"}};
    // Both searches use the same sheet, so the count of 1 in the second round also shows that the
    // first round's row was cleared.
    for (const Row& row : rows) {
        search.SetSearchText(row.typed);
        search.Go();
        ASSERT_TRUE(ui::test::WaitUntil([&] { return search.IsFinished(); }));
        ASSERT_EQ(search.RowCount(), 1) << search.StatusText();
        // The last cell shows the text as the case holds it, not in the letter case that was
        // typed.
        EXPECT_EQ(search.RowCells(0)[3], row.content);
    }
}

TEST_F(CaseWizardGui, ASecondSearchListsOnlyItsOwnHits)
{
    const fs::path folder = cases.dir / "cases";
    // Files large enough that each takes a while to search.
    std::vector<std::wstring> items(3000, L"filler text");
    // Only the first of the 3000 items contains "word", so each file gives a hit while the
    // remaining items keep the search busy.
    items[0] = L"a word here";
    ASSERT_EQ(cases.WriteCase(folder / "many0.vqs", {items}), "");
    // Makes eight files in all. The search then still has files to go when the first row shows up,
    // which the check for an unfinished search depends on.
    for (int i = 1; i < 8; ++i)
        fs::copy_file(folder / "many0.vqs", folder / ("many" + std::to_string(i) + ".vqs"));
    // Go again while a file of the first search is being searched: with a text that is
    // found nowhere, and with a blank text, which starts nothing.
    for (const wchar_t* second : {L"nowhere", L"   "}) {
        CaseWizardResult result;
        auto sheet = MakeSheet(result);
        ASSERT_TRUE(sheet->SetActivePage(3));
        ui::CPgCaseSearch& search = sheet->SearchPage();
        search.SetSearchText(L"word");
        search.Go();
        // Waits for a first row and then makes sure the search is still running. Without both, the
        // second Go would follow a finished search and the test would prove nothing about stale
        // results.
        ASSERT_TRUE(ui::test::WaitUntil([&] { return search.RowCount() > 0; }));
        ASSERT_FALSE(search.IsFinished());
        search.SetSearchText(second);
        search.Go();
        // First lets the worker run dry, so that no further message can be posted. The wait after
        // it has a condition that is never true and simply runs the event loop for 100 ms, which
        // delivers whatever the first search had already queued. Those late hits must not enter
        // the list that now belongs to the second search.
        search.Thread()->WaitIdle();
        ui::test::WaitUntil([] { return false; }, std::chrono::milliseconds(100));
        EXPECT_EQ(search.RowCount(), 0) << second;
        // The status text is checked for the real search alone, because a blank text starts no
        // search that could complete.
        if (std::wstring(second) == L"nowhere") {
            EXPECT_EQ(search.StatusText(), L"Search Complete. No matches were found.");
        }
    }
}

// Walks through both steps of the new case page: choosing the formset, adding a form, then
// building the result. The stub returns the same groups for whichever formset is chosen, so only
// the page's own handling is under test.
TEST_F(CaseWizardGui, NewCasePageBuildsTheItemsInListOrder)
{
    formsets.push_back({L"Fire.zkvt", L"Fire Report", L"1", L"Fire help", L""});
    CaseWizardResult result;
    auto sheet = MakeSheet(result);
    ui::CPgCaseNew& page = sheet->NewCasePage();
    EXPECT_FALSE(page.InFormsStep()); // two formsets: choose first
    // Control 4248 carries the prompt (string 5826) during the formset step; once a formset is
    // chosen the same label names it.
    EXPECT_EQ(page.GetDlgItem(4248)->GetLabel().ToStdWstring(), LoadResString(5826));
    EXPECT_TRUE(page.GetDlgItem(40579)->IsShown());
    EXPECT_FALSE(sheet->OkButton()->IsEnabled());
    ASSERT_EQ(page.FormsetEntries().size(), 2u);
    // The formset list ends where the forms list does, in either step.
    const auto bottomsMeet = [&page] {
        // Compares the bottom edges of the formset list (5038) and the forms list (4989). Both
        // occupy the same area in turn, so a difference would make the page jump between the
        // steps.
        return page.GetDlgItem(5038)->GetRect().GetBottom() == page.GetDlgItem(4989)->GetRect().GetBottom();
    };
    EXPECT_TRUE(bottomsMeet());
    page.SelectFormset(0);
    page.MoveToForms();
    ASSERT_TRUE(page.InFormsStep());
    EXPECT_TRUE(bottomsMeet());
    EXPECT_TRUE(page.GetDlgItem(4949)->IsShown());
    page.SelectForm(1); // B, maximum 1
    page.Add();
    // Control 4996 adds a form. With one B in the contents its maximum of 1 is reached, so the
    // button goes grey.
    EXPECT_FALSE(page.GetDlgItem(4996)->IsEnabled());
    auto* forms = page.GetDlgItem<wxListBox>(4989);
    // The string holds the label and the count, parted by a tab; the drawing splits it there into
    // two cells.
    EXPECT_EQ(forms->GetString(1).ToStdWstring(), L"Label B\t(1)");
    // The count is drawn at the tab stop, 85% into the list.
    int stop = 0;
    EXPECT_EQ(DrawnCells(forms, 1, &stop), (std::vector<std::string>{"Label B", "(1)"}));
    // For a list 200 pixels wide the count starts at 200 * 85 / 100 = 170.
    EXPECT_EQ(stop, forms->GetClientSize().GetWidth() * 85 / 100);
    EXPECT_EQ(DrawnCells(forms, 0, nullptr), (std::vector<std::string>{"Label A", "(1)"}));
    page.SelectContents(1);
    EXPECT_FALSE(page.GetDlgItem(4955)->IsEnabled()); // B (9999) cannot pass A (5)
    // Control 4995 deletes. B has a minimum of 0, so its only copy may go.
    EXPECT_TRUE(page.GetDlgItem(4995)->IsEnabled());
    ASSERT_TRUE(sheet->PressOK());
    EXPECT_EQ(result.action, L"NewCase");
    // Each item joins the group's formset path and its name with a bar, in the order of the
    // contents list.
    EXPECT_EQ(result.items, (std::vector<std::wstring>{L"/forms/Crash.zkvt|A", L"/forms/Crash.zkvt|B"}));
}

// The formset list is sorted by the user's collation; the row picked is the formset used.
TEST_F(CaseWizardGui, TheChosenFormsetIsTheOneOfTheSelectedRow)
{
    // The returned pointer may be overwritten by the next setlocale call, so the name is copied
    // into a string for restoring it at the end.
    const std::string saved = std::setlocale(LC_COLLATE, nullptr);
    if (!std::setlocale(LC_COLLATE, "de_DE.utf8"))
        GTEST_SKIP() << "no de_DE.utf8 locale";
    // The installed order is Crash, Fire, Éclair, but German collation lists Crash, Éclair, Fire.
    // Row 1 of the list is thus entry 2 of the installed formsets, and a page that used the row as
    // an index into the installed ones would pick Fire.
    formsets.push_back({L"Fire.zkvt", L"Fire Report", L"1", L"", L""});
    formsets.push_back({L"Eclair.zkvt", L"\u00C9clair Report", L"2", L"", L""});
    {
        CaseWizardResult result;
        auto sheet = MakeSheet(result);
        ui::CPgCaseNew& page = sheet->NewCasePage();
        auto* list = page.GetDlgItem<wxListBox>(5038);
        ASSERT_EQ(list->GetCount(), 3u);
        ASSERT_EQ(page.FormsetEntries().size(), 3u);
        for (unsigned row = 0; row < 3; ++row)
            EXPECT_EQ(page.FormsetEntries()[row].description, list->GetString(row).ToStdWstring());
        // Looks the row up by its text, so the test does not depend on where the collation puts
        // it.
        const int row = list->FindString(wxString(L"\u00C9clair Report"));
        ASSERT_NE(row, wxNOT_FOUND);
        page.SelectFormset(row);
        page.MoveToForms();
        // Version 2 belongs to Éclair alone (Crash has 3 and Fire 1), so the label proves that the
        // right entry was taken and not just the right text.
        EXPECT_EQ(page.GetDlgItem(4248)->GetLabel().ToStdWstring(), L"Active Formset: \u00C9clair Report  Version 2");
    }
    // The locale is global to the process, so it is put back for the tests that follow.
    std::setlocale(LC_COLLATE, saved.c_str());
}

// The formset's help is a coloured label: word-wrapped at the bottom of its box, with
// "&" shown as typed.
TEST_F(CaseWizardGui, FormsetHelpIsWrappedAtTheBottomWithItsAmpersands)
{
    // Must be set before the sheet is made, as the page receives a copy of the formset list.
    formsets[0].wizardHelp = L"Skid & yaw marks first";
    CaseWizardResult result;
    auto sheet = MakeSheet(result);
    ui::CPgCaseNew& page = sheet->NewCasePage();
    ASSERT_TRUE(page.InFormsStep());
    auto* help = dynamic_cast<ui::CColorStatic*>(page.GetDlgItem(5115));
    ASSERT_NE(help, nullptr);
    EXPECT_EQ(help->m_text, L"Skid & yaw marks first");
    namespace lf = ui::label_format;
    EXPECT_EQ(help->m_format, lf::kWordBreak | lf::kBottom | lf::kNoPrefix);
    EXPECT_EQ(help->m_backColor, -1);
}

// The move buttons show their arrows, grey while the move is not possible.
TEST_F(CaseWizardGui, MoveButtonsTakeTheDisabledArrowsWhileDisabled)
{
    CaseWizardResult result;
    auto sheet = MakeSheet(result);
    ui::CPgCaseNew& page = sheet->NewCasePage();
    ASSERT_TRUE(page.InFormsStep());
    page.SelectForm(0); // a second A, beside the default one
    page.Add();
    auto iconOf = [&](int id) { return page.GetDlgItem<wxButton>(id)->GetBitmap().ConvertToImage(); };
    // Draws an icon on a throwaway button, so the expected picture goes through the same
    // conversion as the one on the page and the two can be compared pixel by pixel.
    auto iconImage = [&](int icon) {
        auto* scratch = new wxButton(&page, wxID_ANY, "x");
        EXPECT_TRUE(ui::SetButtonIcon(scratch, icon, icon, false)) << icon;
        const wxImage img = scratch->GetBitmap().ConvertToImage();
        scratch->Destroy();
        return img;
    };
    // The sizes are compared before the pixels, so std::equal never reads past the second image.
    // An image holds 3 bytes a pixel, for example 16 * 16 * 3 = 768 bytes. An invalid image equals
    // nothing, not even another invalid one.
    auto same = [](const wxImage& a, const wxImage& b) {
        return a.IsOk() && b.IsOk() && a.GetSize() == b.GetSize() &&
               std::equal(a.GetData(), a.GetData() + a.GetWidth() * a.GetHeight() * 3, b.GetData());
    };
    // Makes sure that the enabled and disabled arrows differ at all. If they looked alike, the
    // checks in the loop would pass with either one.
    ASSERT_FALSE(same(iconImage(3039), iconImage(3063)));
    ASSERT_FALSE(same(iconImage(3000), iconImage(3064)));
    // {contents row, up enabled, down enabled}
    for (auto [row, up, down] : {std::tuple{1, true, false}, std::tuple{0, false, true}}) {
        // There are two copies of A with equal priority, so only the ends of the list limit the
        // moves: row 1 can go up, row 0 can go down. Control 4955 moves up and 4962 moves down.
        page.SelectContents(row);
        EXPECT_EQ(page.GetDlgItem(4955)->IsEnabled(), up) << row;
        EXPECT_EQ(page.GetDlgItem(4962)->IsEnabled(), down) << row;
        EXPECT_TRUE(same(iconOf(4955), iconImage(up ? 3039 : 3063))) << row;
        EXPECT_TRUE(same(iconOf(4962), iconImage(down ? 3000 : 3064))) << row;
    }
}

// The forms list's selection previews the group's form (its description in the group's
// title); a group whose form cannot be had empties the window and keeps the last form.
TEST_F(CaseWizardGui, SelectedFormIsPreviewedOnThePageAndInTheManager)
{
    // Records each request for a preview with the document passed along, which shows both how
    // often the page asks and for which case.
    std::vector<std::pair<std::wstring, CDossekDoc*>> asked;
    services.previewForm = [&asked](const kFormGroup& g, CDossekDoc* doc) -> std::unique_ptr<kDrawing> {
        asked.emplace_back(g.groupName, doc);
        if (g.groupName != L"A")
            return nullptr;
        auto form = std::make_unique<kDrawing>(L"Front", DgmScale(2, 2, 10.0, 100));
        form->AddLayer(L"Form Entry")->AddShape(new kCfWrap(new cfRect(SPoint(1000, 500), 2000, 1000, 0)), false);
        // Property 19 is the description that follows the group's label in the title, as in "Label
        // A: Page one".
        form->SetProperty(19, L"Page one");
        return form;
    };
    CaseWizardResult result;
    auto sheet = MakeSheet(result);
    ui::CPgCaseNew& page = sheet->NewCasePage();
    ASSERT_TRUE(page.InFormsStep());
    auto* window = page.GetDlgItem<ui::kDrawingWnd>(4417);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(page.PreviewDrawing(), nullptr);
    page.SelectForm(0);
    // This local name hides the fixture's list of message texts for the rest of the test.
    const kDrawing* shown = page.PreviewDrawing();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(page.GetDlgItem(4155)->GetLabel().ToStdWstring(), L"Label A: Page one");
    EXPECT_GT(window->m_margin, 1);
    sheet->Show();
    // The count is taken after Show and has to grow from there, so the check demands a paint with
    // the form already in the window.
    const int before = window->Paints();
    EXPECT_TRUE(ui::test::WaitUntil([&] { return window->Paints() > before; }));
    page.SelectForm(1);
    // The form is dropped while the title keeps the text of the last one that loaded.
    EXPECT_EQ(page.PreviewDrawing(), nullptr);
    EXPECT_EQ(page.GetDlgItem(4155)->GetLabel().ToStdWstring(), L"Label A: Page one");
    // Each selection asks exactly once, and the new case page passes a null document, as no case
    // exists yet.
    EXPECT_EQ(asked, (std::vector<std::pair<std::wstring, CDossekDoc*>>{{L"A", nullptr}, {L"B", nullptr}}));

    // The manager asks with its case.
    asked.clear();
    std::vector<kActiveFormGroup> caseForms(1);
    caseForms[0].groupName = L"A";
    // An invented address that the preview stub only records and compares. It must not be
    // followed, as there is no document behind it.
    CDossekDoc* const someCase = reinterpret_cast<CDossekDoc*>(0x10);
    ui::kCaseManageDlg dialog(groups, caseForms, L"Crash Report", L"3", someCase);
    ASSERT_TRUE(dialog.CreateFromTemplate(nullptr));
    dialog.SelectForm(0);
    ASSERT_NE(dialog.PreviewDrawing(), nullptr);
    EXPECT_EQ(asked, (std::vector<std::pair<std::wstring, CDossekDoc*>>{{L"A", someCase}}));
}

// The folder mixes a good case, a copy with an upper-case extension, a file that only has the
// extension and a file of another type. The first three must be listed, since the extension
// decides and the content is read only for the notes.
TEST_F(CaseWizardGui, CasesOnFileListsCaseFilesWithTheirNotes)
{
    const fs::path folder = cases.dir / "cases";
    ASSERT_EQ(cases.WriteCase(folder / "a.vqs", {{L"x"}}), "");
    fs::copy_file(folder / "a.vqs", folder / "B.VQS");
    std::ofstream(folder / "broken.vqs") << "not a case";
    std::ofstream(folder / "notes.txt") << "no";
    CaseWizardResult result;
    auto sheet = MakeSheet(result);
    ASSERT_TRUE(sheet->SetActivePage(1));
    ui::CPgCaseOnFile& page = sheet->OnFilePage();
    page.ShowFolder(Unicode::FromUtf8(folder.string()));
    std::vector<std::wstring> names;
    for (const std::wstring& p : page.ListedFiles())
        names.push_back(FileUtil::GetFileName(p));
    // "B.VQS" stands between the two lower-case names, so the names are sorted without regard to
    // letter case; by character codes the capital B would come first.
    EXPECT_EQ(names, (std::vector<std::wstring>{L"a.vqs", L"B.VQS", L"broken.vqs"}));
    // The header marks the sort column and its direction.
    auto* list = dynamic_cast<wxListCtrl*>(page.GetDlgItem(6301));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->GetSortIndicator(), 0);
    EXPECT_TRUE(list->IsAscendingSortIndicator());
    // Sorting by the current column again turns the direction round.
    page.SortBy(0);
    EXPECT_FALSE(page.SortAscending());
    EXPECT_FALSE(list->IsAscendingSortIndicator());
    // Another column starts ascending. Going back to column 0 afterwards starts ascending as well,
    // although it was descending when it was left.
    page.SortBy(2);
    EXPECT_EQ(list->GetSortIndicator(), 2);
    EXPECT_TRUE(list->IsAscendingSortIndicator());
    page.SortBy(0);
    EXPECT_TRUE(page.SortAscending());
    // The index counts rows as sorted now, so the sort has to be back at ascending names before
    // rows 0 and 2 mean a.vqs and broken.vqs.
    page.SelectFile(0);
    EXPECT_EQ(page.NoteRows(), (std::vector<std::pair<std::wstring, std::wstring>>{{L"File Name", L"a.vqs"}}));
    page.SelectFile(2);
    EXPECT_EQ(page.NoteRows(),
              (std::vector<std::pair<std::wstring, std::wstring>>{{L"(Case Notes Unavailable)", L""}}));
    // OK still opens the file whose notes could not be read.
    EXPECT_TRUE(sheet->OkButton()->IsEnabled());
    ASSERT_TRUE(sheet->PressOK());
    EXPECT_EQ(result.items, (std::vector<std::wstring>{Unicode::FromUtf8((folder / "broken.vqs").string())}));
}

// The Size column sorts by bytes, not by its text ("10 KB" before "9 KB").
TEST_F(CaseWizardGui, CasesOnFileSortsSizesByBytes)
{
    const fs::path folder = cases.dir / "sizes";
    fs::create_directories(folder);
    // The sizes are 10 KB, 9 KB and 100 KB. By bytes the order is b, a, c; by text it would be a,
    // c, b, because "1" sorts before "9".
    for (const auto& [name, kb] : std::vector<std::pair<std::string, int>>{{"a", 10}, {"b", 9}, {"c", 100}})
        std::ofstream(folder / (name + ".vqs"), std::ios::binary) << std::string(size_t(kb) * 1024, 'x');
    CaseWizardResult result;
    auto sheet = MakeSheet(result);
    ASSERT_TRUE(sheet->SetActivePage(1));
    ui::CPgCaseOnFile& page = sheet->OnFilePage();
    page.ShowFolder(Unicode::FromUtf8(folder.string()));
    const auto names = [&page] {
        std::wstring out;
        for (const std::wstring& p : page.ListedFiles())
            out += FileUtil::GetFileName(p) + L" ";
        return out;
    };
    page.SortBy(1);
    EXPECT_EQ(names(), L"b.vqs a.vqs c.vqs ");
    page.SortBy(1);
    EXPECT_EQ(names(), L"c.vqs a.vqs b.vqs ");
    page.SortBy(0);
    EXPECT_EQ(names(), L"a.vqs b.vqs c.vqs ");
}

// The notes come from the workbook of a case storage alone: a case saved as a plain
// legacy file is no case storage, and the notes say so.
TEST_F(CaseWizardGui, CasesOnFileReadsNotesFromTheCaseStorageOnly)
{
    const fs::path folder = cases.dir / "plain";
    ASSERT_EQ(cases.WriteCase(folder / "a.vqs", {{L"x"}}), "");
    {
        CDossekDoc doc;
        std::wstring error;
        ASSERT_TRUE(doc.LoadFromFile(Unicode::FromUtf8((folder / "a.vqs").string()), error)) << Unicode::ToUtf8(error);
        ASSERT_TRUE(doc.StoreToLegacyFile(Unicode::FromUtf8((folder / "b.vqs").string()), error))
            << Unicode::ToUtf8(error);
        doc.SetRootStorage(nullptr);
    }
    CaseWizardResult result;
    auto sheet = MakeSheet(result);
    ASSERT_TRUE(sheet->SetActivePage(1));
    ui::CPgCaseOnFile& page = sheet->OnFilePage();
    page.ShowFolder(Unicode::FromUtf8(folder.string()));
    // Both files are listed, as the folder view looks at the extension only. Whether a file is a
    // case storage matters first when its notes are read.
    ASSERT_EQ(page.ListedFiles().size(), 2u);
    page.SelectFile(0);
    EXPECT_EQ(page.NoteRows(), (std::vector<std::pair<std::wstring, std::wstring>>{{L"File Name", L"a.vqs"}}));
    page.SelectFile(1);
    EXPECT_EQ(page.NoteRows(),
              (std::vector<std::pair<std::wstring, std::wstring>>{{L"(Case Notes Unavailable)", L""}}));
    // Another folder lists its own files and no notes of the file picked before.
    page.ShowFolder(Unicode::FromUtf8(cases.dir.path().string()));
    EXPECT_TRUE(page.NoteRows().empty());
}

// The remembered tree texts lead back to the folder before its path is tried.
TEST_F(CaseWizardGui, CasesOnFileRestoresTheFolderByItsTreeTexts)
{
    const fs::path folder = cases.dir / "kept";
    fs::create_directories(folder);
    const std::wstring path = Unicode::FromUtf8(folder.string());
    {
        // The first sheet only picks the folder in the tree and remembers it. A second sheet, with
        // nothing but the settings to go by, must then find it again.
        CaseWizardResult result;
        auto sheet = MakeSheet(result);
        ASSERT_TRUE(sheet->SetActivePage(1));
        ui::CPgCaseOnFile& page = sheet->OnFilePage();
        page.Tree()->SetPath(wxString(path));
        page.RememberFolder();
    }
    // The path is stored with a backslash at its end, even here where its parts are parted by
    // slashes. The page takes it off again: Folder() later returns the plain path.
    EXPECT_EQ(settings.GetProfileStringW(L"Folders", L"CasesOnFileFolder", L""), path + L"\\");
    const std::wstring quick = settings.GetProfileStringW(L"Folders", L"CasesOnFileQuick", L"");
    // The second setting holds the texts of the tree items down to the folder, joined by
    // backslashes. Only the end is compared, because the items above depend on the tree's sections
    // and on where the temporary folder lies.
    EXPECT_TRUE(GlobalUtil::EndsWithNoCase(quick, L"\\kept\\")) << Unicode::ToUtf8(quick);
    // With the stored path emptied, the tree texts are all that can lead back to the folder.
    settings.WriteProfileStringW(L"Folders", L"CasesOnFileFolder", L"");
    CaseWizardResult result;
    auto sheet = MakeSheet(result);
    ASSERT_TRUE(sheet->SetActivePage(1));
    EXPECT_EQ(sheet->OnFilePage().Folder(), path);
    EXPECT_EQ(sheet->OnFilePage().Tree()->GetPath().ToStdWstring(), path);
}

// A remembered folder that is gone leaves the tree at its top folder, which the list shows;
// so do the top item's own text, whatever folder is remembered beside it.
TEST_F(CaseWizardGui, CasesOnFileFallsBackToTheTopFolderWhenTheRememberedOneIsGone)
{
    const fs::path kept = cases.dir / "kept";
    fs::create_directories(kept);
    // In the first row neither the tree texts nor the path lead anywhere. In the second the path
    // does exist, but the text names the top item, in other letter case, and it has to win over
    // the path.
    struct Case {
        const wchar_t* quick;
        fs::path folder;
    } table[] = {{L"Sections\\gone\\", cases.dir / "gone"}, {L"SECTIONS", kept}};
    for (const Case& c : table) {
        SCOPED_TRACE(Unicode::ToUtf8(c.quick));
        settings.WriteProfileStringW(L"Folders", L"CasesOnFileQuick", c.quick);
        settings.WriteProfileStringW(L"Folders", L"CasesOnFileFolder", Unicode::FromUtf8(c.folder.string()) + L"\\");
        CaseWizardResult result;
        auto sheet = MakeSheet(result);
        ASSERT_TRUE(sheet->SetActivePage(1));
        ui::CPgCaseOnFile& page = sheet->OnFilePage();
        ASSERT_NE(page.Tree(), nullptr);
        // Checked before the comparison with the default path, which two empty strings would
        // satisfy too.
        EXPECT_FALSE(page.Folder().empty());
        EXPECT_EQ(page.Folder(), page.Tree()->GetDefaultPath().ToStdWstring());
        EXPECT_EQ(page.Tree()->GetPath().ToStdWstring(), page.Folder());
    }
}

// A double-click beside the files still ends the wizard with OK, the result without a file.
TEST_F(CaseWizardGui, CasesOnFileDoubleClickBesideTheFilesEndsTheWizard)
{
    const fs::path folder = cases.dir / "dbl";
    ASSERT_EQ(cases.WriteCase(folder / "a.vqs", {{L"x"}}), "");
    CaseWizardResult result;
    auto sheet = MakeSheet(result);
    ASSERT_TRUE(sheet->SetActivePage(1));
    ui::CPgCaseOnFile& page = sheet->OnFilePage();
    page.ShowFolder(Unicode::FromUtf8(folder.string()));
    auto* list = dynamic_cast<wxListCtrl*>(page.GetDlgItem(6301));
    ASSERT_NE(list, nullptr);
    // The sheet has to be on screen here: the list needs its real size for the click position, and
    // the end of the wizard is recognised by the sheet being hidden.
    sheet->Show();
    ASSERT_FALSE(list->GetChildren().empty());
    wxWindow* items = list->GetChildren().front(); // the items' area; the header comes after it
    wxMouseEvent click(wxEVT_LEFT_DCLICK);
    // Points 4 pixels above the lower edge of the items' area. The folder holds one file, whose
    // row is at the top, so the click lands on no item.
    click.SetPosition(wxPoint(4, items->GetClientSize().y - 4));
    click.SetEventObject(items);
    items->GetEventHandler()->ProcessEvent(click);
    EXPECT_TRUE(ui::test::WaitUntil([&] { return !sheet->IsShown(); }));
    EXPECT_TRUE(result.items.empty());
}

// The columns start at their headers' width and widen to the files' texts, the name
// column up to half the list (plus 24 and a scroll bar); every file shows an image, a
// hidden one looks ghosted, and the list takes the focus.
TEST_F(CaseWizardGui, CasesOnFileColumnsFitTheirTextsAndTheNameTakesAtMostHalf)
{
    const fs::path folder = cases.dir / "wide";
    fs::create_directories(folder);
    // 200 letters are far wider than half the list, so the name column runs into its upper limit.
    const std::string longName(200, 'n');
    std::ofstream(folder / (longName + ".vqs")) << "x";
    std::ofstream(folder / "b.VQS") << "x";
    std::ofstream(folder / ".hidden.vqs") << "x";
    CaseWizardResult result;
    auto sheet = MakeSheet(result);
    ASSERT_TRUE(sheet->SetActivePage(1));
    ui::CPgCaseOnFile& page = sheet->OnFilePage();
    auto* list = dynamic_cast<wxListCtrl*>(page.GetDlgItem(6301));
    ASSERT_NE(list, nullptr);
    page.ShowFolder(Unicode::FromUtf8(folder.string()));
    ASSERT_EQ(list->GetItemCount(), 3);
    // GetMetric returns -1 where the platform does not know the value; taking at least 0 keeps the
    // widths below right in that case.
    const int scroll = std::max(0, wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, list));
    // With a list 400 pixels wide and a scroll bar of 14, the name column may take 400 / 2 + 24 +
    // 14 = 238.
    EXPECT_EQ(list->GetColumnWidth(0), list->GetClientSize().x / 2 + 24 + scroll);
    for (int column = 1; column < 4; ++column) {
        wxListItem header;
        header.SetMask(wxLIST_MASK_TEXT);
        list->GetColumn(column, header);
        // The header's text counts with one scroll bar width added, the files' texts without, and
        // the column then gets another one on top. With a bar of 14, a header of 40 and a widest
        // text of 70, that is max(54, 70) + 14 = 84; with short texts it is 54 + 14 = 68.
        int widest = list->GetTextExtent(header.GetText()).x + scroll;
        for (long row = 0; row < list->GetItemCount(); ++row)
            widest = std::max(widest, list->GetTextExtent(list->GetItemText(row, column)).x);
        EXPECT_EQ(list->GetColumnWidth(column), widest + scroll) << column;
    }
    wxImageList* images = list->GetImageList(wxIMAGE_LIST_SMALL);
    ASSERT_NE(images, nullptr);
    EXPECT_GE(images->GetImageCount(), 1);
    for (long row = 0; row < list->GetItemCount(); ++row) {
        wxListItem item;
        item.SetId(row);
        item.SetMask(wxLIST_MASK_IMAGE);
        ASSERT_TRUE(list->GetItem(item));
        EXPECT_GE(item.GetImage(), 0);
        EXPECT_LT(item.GetImage(), images->GetImageCount());
        // A hidden file looks ghosted.
        const bool hidden = list->GetItemText(row).StartsWith(".");
        // Compares two truth values, so a plain file drawn in grey fails just like a hidden one
        // that is not.
        EXPECT_EQ(list->GetItemTextColour(row) == wxSystemSettings::GetColour(wxSYS_COLOUR_GRAYTEXT), hidden) << row;
    }
    EXPECT_TRUE(ui::test::WaitUntil([&] { return wxWindow::FindFocus() == list; }));
}

// Deletes the first of two copies of a form and adds a fresh one. The count ends where it began,
// so only the ids can show that the surviving form kept its identity.
TEST_F(CaseWizardGui, CaseManagerKeepsIdsAndAddsFromTheFormset)
{
    std::vector<kActiveFormGroup> caseForms(2);
    caseForms[0].groupId = 3;
    caseForms[0].groupName = L"A";
    caseForms[1].groupId = 7;
    caseForms[1].groupName = L"A";
    // Lowers A's minimum from 1 to 0, so that the minimum cannot stand in the way of the deletion.
    groups[0].occursMin = 0;
    ui::kCaseManageDlg dialog(groups, caseForms, L"Crash Report", L"3");
    ASSERT_TRUE(dialog.CreateFromTemplate(nullptr));
    EXPECT_EQ(dialog.GetDlgItem(5055)->GetLabel().ToStdWstring(), L"Active Formset: Crash Report  Version 3");
    auto* forms = dialog.GetDlgItem<wxListBox>(4989);
    EXPECT_EQ(forms->GetString(0).ToStdWstring(), L"Label A\t(2)");
    // The counts stand at 85% of the forms list; the ids start beyond the contents
    // list's visible width, with no scroll bar to bring them in.
    int stop = 0;
    EXPECT_EQ(DrawnCells(forms, 0, &stop), (std::vector<std::string>{"Label A", "(2)"}));
    EXPECT_EQ(stop, forms->GetClientSize().GetWidth() * 85 / 100);
    auto* contents = dialog.GetDlgItem<wxListBox>(4991);
    EXPECT_EQ(DrawnCells(contents, 1, &stop), (std::vector<std::string>{"Label A", "7"}));
    // The stop lies at 125% of the visible width, for example 250 in a list 200 wide. The ids are
    // in the row but out of sight.
    EXPECT_EQ(stop, contents->GetClientSize().GetWidth() * 125 / 100);
    dialog.Show();
    // Scroll bars are decided during layout, which needs a mapped window. The wait after this one
    // runs the event loop for 300 ms, so that a bar which is going to appear has the time to do
    // so.
    ASSERT_TRUE(ui::test::WaitUntil([&] { return gtk_widget_get_mapped(contents->m_widget) != 0; }));
    ui::test::WaitUntil([] { return false; }, std::chrono::milliseconds(300));
    GtkWidget* bar = gtk_scrolled_window_get_hscrollbar(GTK_SCROLLED_WINDOW(contents->m_widget));
    EXPECT_FALSE(bar && gtk_widget_get_mapped(bar));
    // Removes the copy with id 3 and then adds a new A. The list given to the dialog ends as id 7
    // followed by id 0, the value of a form the dialog has just added.
    dialog.SelectContents(0);
    dialog.OnControlCommand(4995);
    dialog.SelectForm(0);
    dialog.OnControlCommand(4996);
    dialog.OnOK();
    ASSERT_EQ(caseForms.size(), 2u);
    EXPECT_EQ(caseForms[0].groupId, 7);
    EXPECT_EQ(caseForms[1].groupId, 0);
    // The case's own entries were made without a path; the added one takes its path from the form
    // group.
    EXPECT_EQ(caseForms[1].formsetPath, L"/forms/Crash.zkvt");
}

// The formset line names the master whenever there is one, also a master without forms
// or description; without one the label keeps its caption.
TEST_F(CaseWizardGui, CaseManagerNamesAnyFormsetMaster)
{
    // With an empty description the label has three spaces before "Version": one after the colon
    // and two that part the description from the version.
    struct Row {
        bool master;
        std::wstring label;
    } rows[] = {{true, L"Active Formset:   Version 3"}, {false, L"Active Formset:"}};
    for (const Row& r : rows) {
        std::vector<kActiveFormGroup> caseForms;
        ui::kCaseManageDlg dialog({}, caseForms, L"", r.master ? L"3" : L"", nullptr, r.master);
        ASSERT_TRUE(dialog.CreateFromTemplate(nullptr));
        EXPECT_EQ(dialog.GetDlgItem(5055)->GetLabel().ToStdWstring(), r.label) << r.master;
        EXPECT_FALSE(dialog.GetDlgItem(1)->IsEnabled()) << r.master;
    }
}

// Crash Report belongs to two categories, so hiding it under one must leave it visible under the
// other. The hidden list therefore records the pair of category and file, not the file alone.
TEST_F(CaseWizardGui, FormsetSelectionWritesTheHiddenList)
{
    formsets = {{L"Crash.zkvt", L"Crash Report", L"3", L"", L"Traffic|Police"},
                {L"Fire.zkvt", L"Fire Report", L"1", L"", L""}};
    ui::CDlgStartupFormsetSelection dialog;
    ASSERT_TRUE(dialog.CreateFromTemplate(nullptr));
    dialog.OnControlCommand(5001); // Select None
    // With nothing checked, OK only shows the message. The default "-" read back below proves that
    // the setting was not written at all, not even as an empty list.
    dialog.OnOK();
    EXPECT_EQ(shown, (std::vector<std::wstring>{L"Select at least one formset."}));
    EXPECT_EQ(settings.GetProfileStringW(L"FormsetCustomSettings", L"HideFormsetFileNames", L"-"), L"-");
    // Command 5000 checks everything again, the counterpart of 5001.
    dialog.OnControlCommand(5000);
    // Uncheck Crash Report under Traffic only.
    wxTreeCtrl* tree = dialog.Tree();
    // Two cookies are needed, because a cookie keeps the position of one enumeration: one for the
    // categories, one for the children of Traffic.
    wxTreeItemIdValue cookie, inner;
    wxTreeItemId traffic;
    for (wxTreeItemId c = tree->GetFirstChild(tree->GetRootItem(), cookie); c.IsOk();
         c = tree->GetNextChild(tree->GetRootItem(), cookie))
        if (tree->GetItemText(c) == "Traffic")
            traffic = c;
    ASSERT_TRUE(traffic.IsOk());
    dialog.SetChecked(tree->GetFirstChild(traffic, inner), false);
    // Unchecking its only formset unchecks the category as well.
    EXPECT_FALSE(dialog.IsChecked(traffic));
    dialog.OnOK();
    // The entry is the category and the file name run together between bars. Police has no entry,
    // so Crash Report still shows there.
    EXPECT_EQ(settings.GetProfileStringW(L"FormsetCustomSettings", L"HideFormsetFileNames", L"-"),
              L"|TrafficCrash.zkvt|");
}

TEST_F(CaseWizardGui, FormsetSelectionListsAlphabeticallyWhateverTheLetterCase)
{
    // The names mix letter cases and come in unsorted. By character codes "ambulance run" would
    // end up behind "Zulu Report", and the category "water" is lower-case for the same reason.
    formsets = {{L"Zulu.zkvt", L"Zulu Report", L"1", L"", L"Traffic"},
                {L"Amb.zkvt", L"ambulance run", L"1", L"", L"Traffic"},
                {L"Mid.zkvt", L"Mid Report", L"1", L"", L"Traffic"},
                {L"Wat.zkvt", L"Water", L"1", L"", L"water"},
                {L"Fire.zkvt", L"Fire Report", L"1", L"", L"Fire"}};
    ui::CDlgStartupFormsetSelection dialog;
    ASSERT_TRUE(dialog.CreateFromTemplate(nullptr));
    wxTreeCtrl* tree = dialog.Tree();
    auto children = [tree](const wxTreeItemId& parent) {
        std::vector<std::wstring> texts;
        wxTreeItemIdValue cookie;
        for (wxTreeItemId c = tree->GetFirstChild(parent, cookie); c.IsOk(); c = tree->GetNextChild(parent, cookie))
            texts.push_back(tree->GetItemText(c).ToStdWstring());
        return texts;
    };
    EXPECT_EQ(children(tree->GetRootItem()), (std::vector<std::wstring>{L"Fire", L"Traffic", L"water"}));
    wxTreeItemIdValue cookie;
    wxTreeItemId traffic = tree->GetNextChild(tree->GetRootItem(), cookie);
    traffic = tree->GetNextChild(tree->GetRootItem(), cookie);
    EXPECT_EQ(children(traffic), (std::vector<std::wstring>{L"ambulance run", L"Mid Report", L"Zulu Report"}));
    // The order of the tree is not the order of the hidden list's entries.
    tree->SetItemState(tree->GetFirstChild(traffic, cookie), 0);
    // The first child of Traffic is "ambulance run", but that formset is the second one installed.
    // An entry found by position would name Zulu.zkvt instead of Amb.zkvt.
    dialog.OnOK();
    EXPECT_EQ(settings.GetProfileStringW(L"FormsetCustomSettings", L"HideFormsetFileNames", L"-"),
              L"|TrafficAmb.zkvt|");
}

TEST_F(CaseWizardGui, FormsetSelectionBannerComesFromTheInstallFolder)
{
    TempDir install;
    // Points the install folder at the temporary one as long as this object lives, so it has to
    // stay in scope for all the dialogs below.
    ScopedEnv env("VISTREL_INSTALL_DIR", install.path().string());
    const fs::path banner = install.path() / "DialogBanner.png";
    // The entries run in this order on one and the same path: no file, then a file that is no
    // picture, then a good picture that overwrites it.
    struct Case {
        const char* name;
        std::function<void()> write;
        wxSize size;  // wxDefaultSize: no banner
    } cases[] = {
        {"missing", [] {}, wxDefaultSize},
        {"not a picture", [&] { std::ofstream(banner, std::ios::binary) << "\x89PNG but not one"; }, wxDefaultSize},
        {"picture", [&] {
             // Adds the PNG handler only if there is none yet; wxWidgets keeps one list for the
             // program and takes ownership of the handler.
             if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG))
                 wxImage::AddHandler(new wxPNGHandler);
             // The two colours make a mirrored picture recognisable, which a plain one would not.
             wxImage picture(120, 40);  // red left half, blue right half
             picture.SetRGB(wxRect(0, 0, 60, 40), 255, 0, 0);
             picture.SetRGB(wxRect(60, 0, 60, 40), 0, 0, 255);
             ASSERT_TRUE(picture.SaveFile(wxString(banner.string()), wxBITMAP_TYPE_PNG));
         }, wxSize(120, 40)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.write();
        ui::CDlgStartupFormsetSelection dialog;
        ASSERT_TRUE(dialog.CreateFromTemplate(nullptr));
        EXPECT_EQ(dialog.Banner().IsOk(), c.size != wxDefaultSize);
        if (!dialog.Banner().IsOk())
            continue;
        EXPECT_EQ(dialog.Banner().GetSize(), c.size);
        // Drawn at the leading top corner, unmirrored in a right-to-left layout too.
        const int width = dialog.GetClientSize().x;
        // The expected left edge is 0 for left-to-right and the width less the picture's 120
        // pixels for right-to-left, for example 280 in a dialog 400 wide.
        for (const auto& [layout, left] : {std::pair{wxLayout_LeftToRight, 0}, std::pair{wxLayout_RightToLeft, width - 120}}) {
            dialog.SetLayoutDirection(layout);
            wxBitmap canvas(width, 60);
            {
                // The inner scope ends the memory DC before the bitmap is read. A bitmap should
                // not be converted while it is still selected into a DC.
                wxMemoryDC dc(canvas);
                dc.SetBackground(*wxWHITE_BRUSH);
                dc.Clear();
                dialog.DrawBanner(dc);
            }
            const wxImage drawn = canvas.ConvertToImage();
            // Red near the left edge and blue near the right one, in both layouts, mean that the
            // picture was moved but not mirrored.
            EXPECT_EQ(drawn.GetRed(left + 2, 5), 255) << layout;
            EXPECT_EQ(drawn.GetBlue(left + 117, 5), 255) << layout;
            // White has full blue too, so the missing red is what tells the picture's blue half
            // from the empty background.
            EXPECT_EQ(drawn.GetRed(left + 117, 5), 0) << layout;
            EXPECT_EQ(drawn.GetRed(left + 2, 45), 255) << layout;  // below the banner: background
            EXPECT_EQ(drawn.GetGreen(left + 2, 45), 255) << layout;
        }
    }
}

TEST_F(CaseWizardGui, ConnectNeedsAllThreeFields)
{
    settings.WriteProfileStringW(L"Explorer", L"UserId", L"bob");
    // No client is needed, since the test never verifies a connection or presses OK.
    ui::CDossekExplorerConnectDlg dialog(nullptr);
    ASSERT_TRUE(dialog.CreateFromTemplate(nullptr));
    auto* server = dialog.GetDlgItem<wxTextCtrl>(6312);
    auto* user = dialog.GetDlgItem<wxTextCtrl>(6314);
    auto* password = dialog.GetDlgItem<wxTextCtrl>(6317);
    EXPECT_EQ(user->GetValue().ToStdWstring(), L"bob"); // from the settings
    EXPECT_TRUE(password->HasFlag(wxTE_PASSWORD));
    ASSERT_TRUE(GTK_IS_ENTRY(password->GetHandle()));
    EXPECT_EQ(gtk_entry_get_invisible_char(GTK_ENTRY(password->GetHandle())), gunichar('*'));
    // The user name alone is filled in from the settings, so OK has to be grey at the start.
    EXPECT_FALSE(dialog.GetDlgItem(1)->IsEnabled());
    // SetValue sends the text event that typing sends, which is how the buttons learn of the
    // change.
    server->SetValue("127.0.0.1:1");
    password->SetValue("pw");
    EXPECT_TRUE(dialog.GetDlgItem(1)->IsEnabled());
    EXPECT_TRUE(dialog.GetDlgItem(6315)->IsEnabled());
    user->SetValue("");
    // Emptying a single field is enough to disable both OK and the button 6315 again.
    EXPECT_FALSE(dialog.GetDlgItem(1)->IsEnabled());
    EXPECT_FALSE(dialog.GetDlgItem(6315)->IsEnabled());
}

} // namespace

namespace {

// An inbox of count red-priority cases G0, G1, … filed as C0.vqs, C1.vqs, …
std::string RedCases(int count)
{
    // The attributes use single quotes because the XML is later placed inside a JSON string, where
    // double quotes would end that string.
    std::string inbox = "<ValueList>";
    for (int i = 0; i < count; ++i)
        inbox += "<case ID='G" + std::to_string(i) + "'><FileName>C" + std::to_string(i) +
                 ".vqs</FileName><descriptive><item label='Priority'>red</item></descriptive></case>";
    return inbox + "</ValueList>";
}

std::string PeerOk(const std::string& extra = "")
{
    // Wraps a successful reply (code 0) into the JSON the peer script reads. The extra XML is
    // inserted as it is, without escaping, so it must contain no double quotes, backslashes or
    // line breaks.
    return "{\"status\": 200, \"body\": \"<return><code>0</code><message>ok</message>" + extra + "</return>\"}";
}

// A local case service answering the server name "Srv", sign-in, the formset list (extra
// formsets before "Traffic" T1) and this inbox, with more ops and a files map when given;
// the client's settings point at it with inbox T1. Empty when the peer gave no port.
std::unique_ptr<PeerProcess> StartCaseService(TempDir& dir, CSettingsMgr& settings, CDossekCloud& cloud,
                                              const std::string& inbox, const std::string& formsets = "",
                                              const std::string& moreOps = "", const std::string& files = "")
{
    // The pieces are simply joined, so moreOps and files have to begin with a comma: the first
    // goes inside the "ops" object, the second follows it on the top level.
    dir.Write("script.json", "{\"ops\": {\"GetAEName\": " + PeerOk("<AESSName>Srv</AESSName>") +
                                 ", \"AuthenticateUser\": " + PeerOk() + ", \"GetAllFormsets\": " +
                                 PeerOk("<ValueList>" + formsets + "<item label='Traffic'>T1</item></ValueList>") +
                                 ", \"GetInbox\": " + PeerOk(inbox) + moreOps + "}" + files + "}");
    auto http = std::make_unique<PeerProcess>(std::vector<std::string>{
        "/usr/bin/python3", cs_test::PeerScript(), "http", (dir / "script.json").string(),
        (dir / "requests.jsonl").string()});
    const int port = http->ReadPort();
    if (port <= 0)
        return nullptr;
    // The peer speaks plain HTTP. These settings have to be written before LoadSettings, which is
    // where the client takes them over.
    settings.WriteProfileInt(L"Explorer", L"ExplorerNoSsl", 1);
    settings.WriteProfileStringW(L"Explorer", L"ExplorerCacheFolder", dir.File("cache"));
    settings.WriteProfileStringW(L"Explorer", L"Inbox", L"T1");
    cloud.SetSettings(&settings);
    cloud.LoadSettings();
    // Set after the settings are loaded, so that the peer's own port stands. The port is known
    // only once the process has reported it.
    cloud.SetServerId(L"127.0.0.1:" + std::to_wstring(port));
    // The caller has to hold on to the process for as long as the client talks to it.
    return http;
}

TEST_F(CaseWizardGui, ServerCaseListChecksOutAndOpensTheCase)
{
    CDossekCloud::GlobalInit();
    cs_test::EnvSetting noBus{"DBUS_SESSION_BUS_ADDRESS", nullptr};
    TempDir peerDir{"case_wizard_peer"};
    cs_test::MakeCaseFile(peerDir / "served" / "A1.vqs");
    // The empty CheckedOutUser marks the case as free, which is what lets the check-out button
    // become active.
    const std::string inbox =
        "<ValueList><case ID='G1'><FileLocationPUT>x</FileLocationPUT><FileName>A1.vqs</FileName>"
        "<DateUploaded>2026-03-04</DateUploaded><CheckedOutUser></CheckedOutUser><Formset>Traffic</Formset>"
        "<IncidentGuid>IG</IncidentGuid><IncidentName>I1</IncidentName><descriptive><item label='Priority'>red</item>"
        "<item label='Officer'>Lee</item></descriptive></case></ValueList>";
    settings.WriteProfileStringW(L"Explorer", L"FtpUploadFolder", L"in");
    const auto http = StartCaseService(
        peerDir, settings, cloud, inbox, "<item label='All'>00000000-0000-0000-0000-000000000000</item>",
        ", \"CheckOutDosSek\": " + PeerOk("<FileLocationGET>cases/A1.vqs</FileLocationGET>"),
        ", \"files\": {\"/cases/A1.vqs\": \"" + (peerDir / "served" / "A1.vqs").string() + "\"}");
    ASSERT_NE(http, nullptr);
    // Signing in before the sheet exists lets the page connect without its dialog, hence the count
    // of 0 below.
    ASSERT_TRUE(cloud.AuthenticateUser(L"bob", L"pw"));

    CaseWizardResult result;
    auto sheet = MakeSheet(result);
    ASSERT_TRUE(sheet->SetActivePage(2));
    ui::CCaseSelectExplorerPg& page = sheet->ExplorerPage();
    EXPECT_EQ(connectRuns, 0); // already signed in
    EXPECT_TRUE(page.IsConnected());
    EXPECT_EQ(page.GetDlgItem(6322)->GetLabel().ToStdWstring(), L"Srv (connected)");
    auto* list = page.GetDlgItem<wxListCtrl>(5068);
    ASSERT_EQ(list->GetItemCount(), 1);
    EXPECT_EQ(list->GetItemText(0, 0).ToStdWstring(), L"A1.vqs");
    EXPECT_TRUE(list->HasFlag(wxLC_HRULES) && list->HasFlag(wxLC_VRULES)) << "grid lines";
    EXPECT_TRUE(list->HasFlag(wxLC_SINGLE_SEL));
    EXPECT_EQ(page.SelectCaseByKey(L"G1"), 0);
    page.UpdateControls();
    wxWindow* checkOut = page.GetDlgItem(6311);
    ASSERT_TRUE(checkOut->IsEnabled());
    auto* checkOutButton = dynamic_cast<wxControl*>(checkOut);
    ASSERT_NE(checkOutButton, nullptr);
    // GetLabelText drops the mnemonic marks and turns a doubled ampersand into one, giving the
    // text as the user sees it.
    EXPECT_EQ(checkOutButton->GetLabelText().ToStdWstring(), L"Check Out & Open") << "the doubled ampersand shows once";
    EXPECT_FALSE(page.GetDlgItem(6313)->IsEnabled());
    // The event goes straight to the button's handlers. Check-out, download and the end of the
    // wizard all happen inside this call, so the result can be checked right after it.
    wxCommandEvent click(wxEVT_BUTTON, checkOut->GetId());
    click.SetEventObject(checkOut);
    checkOut->ProcessWindowEvent(click);
    // The local file is named after the formset and the incident, Traffic_I1.vqs, and not after
    // the server's A1.vqs.
    const std::wstring local = FileUtil::JoinPath(peerDir.File("cache"), L"Traffic_I1.vqs");
    EXPECT_EQ(result.pageId, 1347);
    EXPECT_EQ(result.action, L"open");
    EXPECT_EQ(result.items, std::vector<std::wstring>{local});
    EXPECT_EQ(result.serverName, L"Srv");
    EXPECT_EQ(result.serverCaseId, L"G1");
    EXPECT_FALSE(sheet->IsShown());
    // An independent reader finds the downloaded case's Contents stream.
    const std::string out = cs_test::RunPython(peerDir,
                                               "import olefile,sys\n"
                                               "o=olefile.OleFileIO(sys.argv[1])\n"
                                               "print(o.exists('Contents'))\n",
                                               {Unicode::ToUtf8(local)});
    EXPECT_EQ(out, "True\n");
    CDossekCloud::GlobalCleanup();
}

// In workflow mode each row shows its priority image from the library's strip of four
// (none, green, amber, red), the strip's teal masked out.
TEST_F(CaseWizardGui, WorkflowListShowsThePriorityImages)
{
    CDossekCloud::GlobalInit();
    cs_test::EnvSetting noBus{"DBUS_SESSION_BUS_ADDRESS", nullptr};
    TempDir peerDir{"case_wizard_workflow"};
    auto row = [](const char* id, const char* priority) {
        return std::string("<case ID='") + id + "'><FileName>" + id + ".vqs</FileName><descriptive><item label='Priority'>" +
               priority + "</item><item label='Officer'>Lee</item></descriptive></case>";
    };
    const std::string inbox =
        "<ValueList>" + row("G1", "Red") + row("G2", "amber") + row("G3", "green") + row("G4", "") + "</ValueList>";
    // Has to come before StartCaseService, where the client loads its settings.
    settings.WriteProfileInt(L"Explorer", L"Workflow", 1);
    const auto http = StartCaseService(peerDir, settings, cloud, inbox);
    ASSERT_NE(http, nullptr);
    ASSERT_TRUE(cloud.AuthenticateUser(L"bob", L"pw"));

    CaseWizardResult result;
    auto sheet = MakeSheet(result);
    ASSERT_TRUE(sheet->SetActivePage(2));
    auto* list = sheet->ExplorerPage().GetDlgItem<wxListCtrl>(5068);
    ASSERT_NE(list, nullptr);
    wxImageList* images = list->GetImageList(wxIMAGE_LIST_SMALL);
    ASSERT_NE(images, nullptr);
    EXPECT_EQ(images->GetImageCount(), 4);
    EXPECT_EQ(images->GetSize(), wxSize(24, 24));
    const wxImage none = images->GetBitmap(0).ConvertToImage(), red = images->GetBitmap(3).ConvertToImage();
    // Depending on the platform the masked colour survives as a mask or as an alpha channel, so
    // either will do; the transparent corner is what counts.
    EXPECT_TRUE(none.HasMask() || none.HasAlpha());
    EXPECT_TRUE(none.IsTransparent(0, 0));
    EXPECT_FALSE(red.IsTransparent(12, 12));
    ASSERT_EQ(list->GetItemCount(), 4);
    // The service's spellings "amber" and "green" appear with a capital. The image index rises
    // with the urgency: 0 for none, 1 for green, 2 for amber, 3 for red.
    const std::vector<std::pair<std::wstring, int>> expected = {{L"Red", 3}, {L"Amber", 2}, {L"Green", 1}, {L"", 0}};
    for (int i = 0; i < 4; ++i) {
        wxListItem item;
        item.SetId(i);
        item.SetMask(wxLIST_MASK_TEXT | wxLIST_MASK_IMAGE);
        ASSERT_TRUE(list->GetItem(item));
        EXPECT_EQ(item.GetText().ToStdWstring(), expected[size_t(i)].first) << i;
        EXPECT_EQ(item.GetImage(), expected[size_t(i)].second) << i;
    }
    CDossekCloud::GlobalCleanup();
}

// A hand-off request for one case selects that case when the server case list opens.
TEST_F(CaseWizardGui, ServerCaseListSelectsTheHandedOffCase)
{
    CDossekCloud::GlobalInit();
    cs_test::EnvSetting noBus{"DBUS_SESSION_BUS_ADDRESS", nullptr};
    TempDir peerDir{"case_wizard_handoff"};
    auto row = [](const char* id) {
        return std::string("<case ID='") + id + "'><FileName>" + id +
               ".vqs</FileName><descriptive><item label='Priority'>red</item></descriptive></case>";
    };
    const std::string inbox = "<ValueList>" + row("G1") + row("G2") + row("G3") + "</ValueList>";
    const auto http = StartCaseService(peerDir, settings, cloud, inbox);
    ASSERT_NE(http, nullptr);
    HandOffRequest request;
    // Names the very server the client is set to, so that the request concerns the list being
    // opened.
    request.serverId = cloud.GetServerId();
    request.caseGuid = L"G2";
    cloud.SetHandOffRequest(request);
    ASSERT_TRUE(cloud.AuthenticateUser(L"bob", L"pw"));

    CaseWizardResult result;
    auto sheet = MakeSheet(result);
    ASSERT_TRUE(sheet->SetActivePage(2));
    auto* list = sheet->ExplorerPage().GetDlgItem<wxListCtrl>(5068);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->GetItemCount(), 3);
    EXPECT_EQ(list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED), 1);
    // Searching on from row 1 finds nothing more, and the search from the top had found row 1
    // first, so G2 is the only row selected.
    EXPECT_EQ(list->GetNextItem(1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED), -1);
    CDossekCloud::GlobalCleanup();
}

// A refresh that keeps the selection keeps the list's scroll position too.
TEST_F(CaseWizardGui, ServerCaseListRefreshKeepsTheScrollPosition)
{
    CDossekCloud::GlobalInit();
    cs_test::EnvSetting noBus{"DBUS_SESSION_BUS_ADDRESS", nullptr};
    TempDir peerDir{"case_wizard_scroll"};
    const std::string inbox = RedCases(60);
    const auto http = StartCaseService(peerDir, settings, cloud, inbox);
    ASSERT_NE(http, nullptr);
    ASSERT_TRUE(cloud.AuthenticateUser(L"bob", L"pw"));

    CaseWizardResult result;
    auto sheet = MakeSheet(result);
    ASSERT_TRUE(sheet->SetActivePage(2));
    sheet->Show();
    ui::CCaseSelectExplorerPg& page = sheet->ExplorerPage();
    auto* list = page.GetDlgItem<wxListCtrl>(5068);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->GetItemCount(), 60);
    // Lets the pending layout happen, since the number of rows on a page is known only when the
    // list has its real size.
    wxYield();
    const long perPage = list->GetCountPerPage();
    ASSERT_GT(perPage, 2);
    // Row 30 can be at the top only if a full page of rows follows it. With 20 rows to a page, 20
    // + 30 = 50 is below 60 and the condition holds.
    ASSERT_LT(perPage + 30, 60);
    // Jumps to the end first and then back up. Scrolling up stops as soon as row 30 is visible,
    // which leaves it as the top row; coming from above it would end at the bottom.
    list->EnsureVisible(59);
    list->EnsureVisible(30);
    wxYield();
    ASSERT_EQ(list->GetTopItem(), 30);
    // Row 31 is just below the top row and already in view, so selecting it does not move the
    // list.
    EXPECT_EQ(page.SelectCaseByKey(L"G31"), 31);
    page.FillCaseList(true);
    wxYield();
    EXPECT_EQ(list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED), 31);
    EXPECT_EQ(list->GetTopItem(), 30);
    CDossekCloud::GlobalCleanup();
}

// The row under the mouse is drawn black on silver, with the hand, until the mouse moves off it.
TEST_F(CaseWizardGui, ServerCaseListPaintsTheRowUnderTheMouseSilver)
{
    CDossekCloud::GlobalInit();
    cs_test::EnvSetting noBus{"DBUS_SESSION_BUS_ADDRESS", nullptr};
    TempDir peerDir{"case_wizard_hot"};
    const std::string inbox = RedCases(3);
    const auto http = StartCaseService(peerDir, settings, cloud, inbox);
    ASSERT_NE(http, nullptr);
    ASSERT_TRUE(cloud.AuthenticateUser(L"bob", L"pw"));

    CaseWizardResult result;
    auto sheet = MakeSheet(result);
    ASSERT_TRUE(sheet->SetActivePage(2));
    sheet->Show();
    ui::CCaseSelectExplorerPg& page = sheet->ExplorerPage();
    auto* list = page.GetDlgItem<wxListCtrl>(5068);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->GetItemCount(), 3);
    wxYield();
    wxWindow* rows = list->GetTargetWindow();  // the part of the list that draws the rows
    ASSERT_NE(rows, nullptr);
    auto mouse = [&](wxEventType type, const wxPoint& at) {
        wxMouseEvent e(type);
        // The position is given in the list's coordinates but the event goes to the window that
        // draws the rows, which may be offset by the header. The way over screen coordinates takes
        // out that difference.
        e.SetPosition(rows->ScreenToClient(list->ClientToScreen(at)));
        e.SetEventObject(rows);
        rows->ProcessWindowEvent(e);
    };
    const wxColour silver(0xC0, 0xC0, 0xC0);
    auto hot = [&](long row) {
        return list->GetItemBackgroundColour(row) == silver && list->GetItemTextColour(row) == *wxBLACK;
    };
    wxRect r1;
    ASSERT_TRUE(list->GetItemRect(1, r1));
    // Aims 4 pixels into the row and at half its height, well away from the neighbouring rows.
    mouse(wxEVT_MOTION, r1.GetPosition() + wxPoint(4, r1.height / 2));
    EXPECT_EQ(page.HotRow(), 1);
    EXPECT_TRUE(hot(1));
    EXPECT_FALSE(hot(0));
    EXPECT_TRUE(rows->GetCursor().IsOk()) << "the hand over the hot row";
    wxRect r2;
    ASSERT_TRUE(list->GetItemRect(2, r2));
    mouse(wxEVT_MOTION, r2.GetPosition() + wxPoint(4, r2.height / 2));
    EXPECT_TRUE(hot(2));
    EXPECT_FALSE(hot(1));
    EXPECT_EQ(list->GetItemBackgroundColour(1), list->GetBackgroundColour()) << "the row left behind looks like the rest";
    mouse(wxEVT_LEAVE_WINDOW, wxPoint(-5, -5));
    EXPECT_EQ(page.HotRow(), -1);
    EXPECT_FALSE(hot(2));
    // Leaving the list also takes back the hand cursor, so the row window has no cursor of its own
    // again.
    EXPECT_FALSE(rows->GetCursor().IsOk());
    CDossekCloud::GlobalCleanup();
}

// Signed out, the page takes the server and the user from the settings into the client
// and, when connecting fails, says so in its status line.
TEST_F(CaseWizardGui, ServerCaseListTakesTheRememberedUserIntoTheClient)
{
    // Names ending in .invalid are reserved and never resolve, so no real server can be reached.
    settings.WriteProfileStringW(L"Explorer", L"IP", L"srv.invalid:1");
    settings.WriteProfileStringW(L"Explorer", L"UserId", L"bob");
    CaseWizardResult result;
    auto sheet = MakeSheet(result);
    ASSERT_TRUE(sheet->SetActivePage(2));
    ui::CCaseSelectExplorerPg& page = sheet->ExplorerPage();
    // The dialog stub ran exactly once and reported failure. Server and user must be in the client
    // all the same, as they are taken over without waiting for a successful connection.
    EXPECT_EQ(connectRuns, 1);
    EXPECT_FALSE(page.IsConnected());
    EXPECT_EQ(cloud.GetServerId(), L"srv.invalid:1");
    EXPECT_EQ(cloud.GetUserId(), L"bob");
    EXPECT_EQ(page.GetDlgItem<wxTextCtrl>(6319)->GetValue().ToStdWstring(), L"bob");
    EXPECT_EQ(page.GetDlgItem<wxTextCtrl>(6323)->GetValue().ToStdWstring(), LoadResString(6326));
}

} // namespace
