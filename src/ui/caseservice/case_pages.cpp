// The wizard's pages that open one case file: cases on file, search, and the server
// case list.
#include <gtk/gtk.h>

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/cursor.h>
#include <wx/dirctrl.h>
#include <wx/listctrl.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/treectrl.h>

#include <wx/dirdlg.h>
#include <wx/settings.h>
#include <wx/imaglist.h>
#include <wx/wupdlock.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <optional>

#include "caseservice/case_notes.h"
#include "caseservice/dossek_cloud.h"
#include "core/ctype_locale.h"
#include "core/file_util.h"
#include "core/fs_path.h"
#include "core/res_string.h"
#include "core/settings_mgr.h"
#include "core/text_util.h"
#include "drawing/strm_wrap_drawing.h"
#include "platform/resources/dib.h"
#include "platform/resources/resource_library.h"
#include "platform/win32/unicode.h"
#include "ui/base/browse_for_folder.h"
#include "ui/base/controls.h"
#include "ui/base/task_dialog.h"
#include "ui/caseservice/case_wizard.h"

namespace ui {

namespace {

// An empty result covers three cases alike: no settings manager is installed, the key is absent,
// or its value is empty. Callers therefore treat an empty string as "nothing remembered" and need
// no null check of their own.
std::wstring PagesSetting(const wchar_t* section, const wchar_t* key)
{
    CSettingsMgr* s = GetCaseWizardServices().settings;
    return s ? s->GetProfileStringW(section, key, L"") : std::wstring();
}

// Without a settings manager the value is dropped silently, so the pages still work but forget
// what they were asked to remember.
void PagesWriteSetting(const wchar_t* section, const wchar_t* key, const std::wstring& value)
{
    if (CSettingsMgr* s = GetCaseWizardServices().settings)
        s->WriteProfileStringW(section, key, value);
}

// Starting at -1 makes the search begin before row 0, so the first selected row is returned. A
// missing list and a list with no selection both give -1, and callers test for >= 0.
int PagesSelectedItem(const wxListCtrl* list)
{
    return list ? int(list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED)) : -1;
}

// A page does not know its sheet directly, so this climbs the parents until one is a CUiSheet and
// presses OK there. A page outside a sheet, or a null page, does nothing. The sheet may close as a
// result, so callers fill the result first.
void PagesSheetOk(wxWindow* page)
{
    for (wxWindow* w = page ? page->GetParent() : nullptr; w; w = w->GetParent())
        if (auto* sheet = dynamic_cast<CUiSheet*>(w)) {
            sheet->PressOK();
            return;
        }
}

bool PagesIsDirectory(const std::wstring& path)
{
    // The error_code overload keeps an unreadable or malformed path from throwing; such a path
    // counts as no directory. So do an empty path and the path of a plain file.
    std::error_code ec;
    return !path.empty() && std::filesystem::is_directory(FileUtil::ToFsPath(path), ec);
}

// Case-action messages through the application's message box.
class PagesActionMessages : public ICaseActionMessages {
public:
    void ShowError(const std::wstring& text) override { AppMessage(text, 0x10 /* MB_ICONERROR */); }
    void ShowErrorWithDetails(const std::wstring& text, const std::wstring& details) override
    {
        AppMessage(details.empty() ? text : text + L"\n\n" + details, 0x10);
    }
    // 6 is the Yes answer of a Windows-style message box. Any other return, such as No, counts as
    // a refusal.
    bool AskYesNo(const std::wstring& text) override { return AppMessage(text, 0x24 /* MB_YESNO|QUESTION */) == 6; }
};

// Without the program's open cases: none is open.
class PagesNoOpenCases : public IOpenCases {
public:
    bool HasFrame(const std::wstring&) override { return false; }
    bool ValidateForSave(const std::wstring&) override { return false; }
    bool Save(const std::wstring&) override { return false; }
    std::wstring GetCaseGuid(const std::wstring&) override { return {}; }
    void CloseFrame(const std::wstring&) override {}
};

} // namespace

// ---- cases on file ---------------------------------------------------------------------

namespace {
// The remember button has id 4957 here and on the search page as well. This does not clash,
// because each page binds its own button handler and sees the events of its own children.
enum : int { kFileTree = 6302, kFileList = 6301, kFileNotes = 5038, kFileRemember = 4957 };
constexpr int kFileColumns = 4;

// The side of a small icon, taken once.
int PagesSmallIconSide()
{
    // The metric can be -1 where the platform does not know it, or 0. Both give 16, so the image
    // list and the icons are never asked for an empty size.
    static const int side = [] {
        const int s = wxSystemSettings::GetMetric(wxSYS_SMALLICON_X);
        return s > 0 ? s : 16;
    }();
    return side;
}

// The desktop's icon for the file's type on a white square; no bitmap without one.
wxBitmap PagesFileTypeIcon(const std::wstring& path, int side)
{
    std::vector<uint8_t> packed;
    if (!kStrmWrapDrawing::FileTypeIconDib(path, side, packed))
        return wxBitmap();
    const std::optional<Dib> dib = Dib::Decode(packed);
    if (!dib || dib->width <= 0 || dib->height <= 0)
        return wxBitmap();
    wxImage image(dib->width, dib->height);
    // Four bytes make a pixel and the rows follow each other without padding: at width 16, the
    // pixel x = 2, y = 1 starts at byte (16 + 2) * 4 = 72. The fourth byte is not copied, so the
    // bitmap has no transparency of its own.
    for (int y = 0; y < dib->height; ++y)
        for (int x = 0; x < dib->width; ++x) {
            const uint8_t* p = &dib->rgba[size_t((y * dib->width + x) * 4)];
            image.SetRGB(x, y, p[0], p[1], p[2]);
        }
    return wxBitmap(image);
}
// The tree item reached from the root through the texts of quick (each followed by "\\"),
// expanding the items on the way; none when a text has no item.
wxTreeItemId PagesFindQuickItem(wxGenericDirCtrl* dirs, const std::wstring& quick)
{
    if (!dirs)
        return {};
    std::vector<std::wstring> texts;
    // Empty pieces are skipped, so the trailing backslash adds no text. For "Top\docs\" the
    // separators are at 3 and 8: the pieces are "Top" and "docs", then from becomes 9, the size,
    // and the loop ends.
    for (size_t from = 0; from < quick.size();) {
        size_t at = quick.find(L'\\', from);
        if (at == std::wstring::npos)
            at = quick.size();
        if (at > from)
            texts.push_back(quick.substr(from, at - from));
        from = at + 1;
    }
    wxTreeCtrl* tree = dirs->GetTreeCtrl();
    wxTreeItemId item = tree->GetRootItem();
    // The first text must be the root's own label, compared without case. A path saved under a
    // differently named root gives no item here, and the caller goes on to the stored folder path.
    if (texts.empty() || !item.IsOk() || !GlobalUtil::EqualsNoCase(texts[0], tree->GetItemText(item).ToStdWstring()))
        return {};
    // The directory control creates a folder's children when the folder is expanded, so each
    // parent below the root must be expanded before its children are asked for. Otherwise
    // GetFirstChild could find nothing for a folder that exists.
    for (size_t i = 1; i < texts.size(); ++i) {
        if (item != tree->GetRootItem() && !tree->IsExpanded(item))
            tree->Expand(item);
        wxTreeItemIdValue cookie;
        wxTreeItemId child = tree->GetFirstChild(item, cookie);
        while (child.IsOk() && !GlobalUtil::EqualsNoCase(texts[i], tree->GetItemText(child).ToStdWstring()))
            child = tree->GetNextChild(item, cookie);
        if (!child.IsOk())
            return {};
        item = child;
    }
    // A path made of the root's text alone gives no item, the same answer as a failed search.
    // RestoreRememberedFolder therefore checks for the root itself before it calls this.
    return item == tree->GetRootItem() ? wxTreeItemId() : item;
}
} // namespace

void CPgCaseOnFile::DeclareControls(ControlBinder& b)
{
    // The binder calls this when it builds the control from the dialog template, with the place
    // and size found there. The parent window destroys the tree, so m_tree is a plain pointer that
    // must not be deleted here.
    b.Bind(kFileTree, [this](wxWindow* parent, int wxId, const wxPoint& pos, const wxSize& size,
                             const DialogItem&) -> wxWindow* {
        m_tree = new wxGenericDirCtrl(parent, wxId, wxDirDialogDefaultFolderStr, pos, size,
                                      long(wxDIRCTRL_DIR_ONLY) | long(wxBORDER_SUNKEN));
        return m_tree;
    });
}

bool CPgCaseOnFile::OnInitDialog()
{
    auto* list = GetDlgItem<wxListCtrl>(kFileList);
    if (list) {
        list->SetSingleStyle(wxLC_SINGLE_SEL);
        const int headers[] = {8480, 8481, 8482, 8483};
        for (int i = 0; i < 4; ++i)
            list->InsertColumn(i, wxString(LoadResString(uint32_t(headers[i]))),
                               i == 1 ? wxLIST_FORMAT_RIGHT : wxLIST_FORMAT_LEFT, 100);
        // The notes are read after the event has been handled. The row is copied out first because
        // the event object is gone by then, and ShowNotes checks the row again because the list
        // may have been refilled in between.
        list->Bind(wxEVT_LIST_ITEM_SELECTED, [this](wxListEvent& e) {
            EnableSheetOk(this, true);
            const long index = e.GetIndex();
            CallAfter([this, index] { ShowNotes(int(index)); });
        });
        // Moving from one row to another also deselects the old row. The deferred check runs once
        // the new selection is in place and then leaves everything alone; without it, the OK
        // button and the notes would be cleared on every move between files.
        list->Bind(wxEVT_LIST_ITEM_DESELECTED, [this](wxListEvent&) {
            CallAfter([this] {
                if (PagesSelectedItem(GetDlgItem<wxListCtrl>(kFileList)) >= 0)
                    return;
                EnableSheetOk(this, false);
                if (auto* notes = GetDlgItem<wxListCtrl>(kFileNotes))
                    notes->DeleteAllItems();
                m_selectedPath.clear();
            });
        });
        list->Bind(wxEVT_LIST_ITEM_ACTIVATED, [this](wxListEvent&) { DoubleClick(); });
        // A double-click beside the items ends the sheet too (the list reports only those
        // on an item). The items' area is the list's first child; the header follows it.
        if (!list->GetChildren().empty()) {
            wxWindow* items = list->GetChildren().front();
            // Skipping the event leaves the list its normal handling. A double-click on a row is
            // left to the activation handler above, so it does not run DoubleClick twice. The call
            // is deferred because it may close the sheet that owns this window.
            items->Bind(wxEVT_LEFT_DCLICK, [this, list](wxMouseEvent& e) {
                e.Skip();
                int flags = 0;
                if (list->HitTest(e.GetPosition(), flags) == wxNOT_FOUND)
                    CallAfter([this] { DoubleClick(); });
            });
        }
        list->Bind(wxEVT_LIST_COL_CLICK, [this](wxListEvent& e) { SortBy(e.GetColumn()); });
        Resort(); // the header shows the sort column from the start
    }
    if (auto* notes = GetDlgItem<wxListCtrl>(kFileNotes)) {
        notes->InsertColumn(0, wxString(LoadResString(8484)), wxLIST_FORMAT_LEFT, 100);
        notes->InsertColumn(1, wxString(LoadResString(8485)), wxLIST_FORMAT_LEFT, 200);
    }
    if (m_tree)
        m_tree->Bind(wxEVT_DIRCTRL_SELECTIONCHANGED, [this](wxTreeEvent&) {
            // A burst of selection changes shows the folder once.
            CallAfter([this] {
                // ShowFolder stores m_folder before anything else, so the first deferred call of a
                // burst makes the later ones find an equal path and do nothing. The path is read
                // when the call runs, not when the event came, so the latest selection is the one
                // shown.
                if (m_tree && m_tree->GetPath().ToStdWstring() != m_folder)
                    ShowFolder(m_tree->GetPath().ToStdWstring());
            });
        });
    Bind(wxEVT_BUTTON, [this](wxCommandEvent& e) {
        if (TemplateIdOfWindow(e.GetId()) == kFileRemember)
            RememberFolder();
        else
            e.Skip();
    });
    // This comes last because it may call ShowFolder, which needs the columns of the list to be in
    // place for its width measurements.
    RestoreRememberedFolder();
    return true;
}

// Tries the remembered places in order: the tree's root, the item found through the saved label
// texts, the saved file system path if it is still a directory, and finally the tree's default
// path. An empty list of texts means nothing was remembered, and then the saved path is not looked
// at either.
void CPgCaseOnFile::RestoreRememberedFolder()
{
    const std::wstring quick = PagesSetting(L"Folders", L"CasesOnFileQuick");
    const std::wstring folder = PagesSetting(L"Folders", L"CasesOnFileFolder");
    if (quick.empty())
        return;
    // The tree's top folder stands for the desktop, and for a folder that is gone.
    const std::wstring root = m_tree ? m_tree->GetDefaultPath().ToStdWstring() : std::wstring();
    std::wstring path;
    // RememberFolder puts a backslash after each text, so a remembered root is saved as its label
    // plus "\". The trailing backslash has to go before the labels can match.
    if (m_tree && GlobalUtil::EqualsNoCase(GlobalUtil::TrimRight(quick, L"\\"),
                                           m_tree->GetTreeCtrl()->GetItemText(m_tree->GetRootId()).ToStdWstring())) {
        path = root;
    } else if (const wxTreeItemId item = PagesFindQuickItem(m_tree, quick); item.IsOk()) {
        path = m_tree->GetPath(item).ToStdWstring();
    } else {
        std::wstring stripped = folder;
        // RememberFolder also adds a backslash to a directory path. It is stripped before the
        // directory test, but at least one character is kept, so "/" stays the root of the file
        // system instead of becoming empty.
        while (stripped.size() > 1 && (stripped.back() == L'\\' || stripped.back() == L'/'))
            stripped.pop_back();
        path = PagesIsDirectory(stripped) ? stripped : root;
    }
    if (path.empty())
        return;
    if (m_tree)
        m_tree->SetPath(wxString(path));
    // Called directly so that the folder is listed even without a tree. The selection event that
    // SetPath may cause then finds the same folder in m_folder, if the tree reports the same path,
    // and does not list it again.
    ShowFolder(path);
}

// Refills the list from the folder. m_files and m_fileSizes grow in step, and a row's item data is
// its index in both. Rows can thus be sorted freely, but code that has a row number must go
// through the item data to reach its path.
void CPgCaseOnFile::ShowFolder(const std::wstring& folder)
{
    m_folder = folder;
    m_files.clear();
    m_fileSizes.clear();
    auto* list = GetDlgItem<wxListCtrl>(kFileList);
    if (!list)
        return;
    wxBusyCursor wait;
    list->DeleteAllItems();
    if (auto* notes = GetDlgItem<wxListCtrl>(kFileNotes))
        notes->DeleteAllItems();
    // Columns start as wide as their headers with room for a scroll bar, and widen to
    // the texts of the files listed.
    const int scroll = std::max(0, wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, list));
    int widths[kFileColumns] = {};
    for (int i = 0; i < kFileColumns && i < list->GetColumnCount(); ++i) {
        wxListItem column;
        column.SetMask(wxLIST_MASK_TEXT);
        list->GetColumn(i, column);
        widths[i] = list->GetTextExtent(column.GetText()).x + scroll;
    }
    // Each file shows its type's icon on a white square; black is the images' mask.
    const int side = PagesSmallIconSide();
    // The list takes ownership with AssignImageList and frees the image list of the folder shown
    // before. Starting a new one per folder keeps icons from piling up.
    auto* images = new wxImageList(side, side, true, 10);
    list->AssignImageList(images, wxIMAGE_LIST_SMALL);
    std::error_code ec;
    // An unreadable folder simply gives an empty list. The same ec is reused for the single files
    // below, and a successful increment clears it, so one file whose size or time cannot be read
    // does not end the listing.
    for (std::filesystem::directory_iterator it(FileUtil::ToFsPath(folder), ec), end; !ec && it != end;
         it.increment(ec)) {
        if (!it->is_regular_file(ec))
            continue;
        const std::wstring path = Unicode::FromUtf8(it->path().string());
        if (!GlobalUtil::EqualsNoCase(FileUtil::GetExtension(path), L".vqs"))
            continue;
        int image = 0;
        if (const wxBitmap icon = PagesFileTypeIcon(path, side); icon.IsOk())
            image = images->Add(icon, *wxBLACK);
        const std::wstring name = FileUtil::GetFileName(path);
        const long row = list->InsertItem(list->GetItemCount(), wxString(name), image);
        const auto size = it->file_size(ec);
        // Sizes are rounded up to whole KB: 1 byte and 1024 bytes show 1 KB, 1025 bytes show 2 KB.
        // When the size cannot be read, file_size returns the largest value; adding 1023 wraps it
        // to 1022, and the division gives 0 KB, matching the 0 stored for sorting.
        m_fileSizes.push_back(ec ? 0 : uintmax_t(size));
        list->SetItem(row, 1, wxString::Format("%llu KB", (unsigned long long)((size + 1023) / 1024)));
        list->SetItem(row, 2, wxString(GlobalUtil::ToUpper(FileUtil::GetExtension(path, true)) + L" File"));
        const auto time = std::filesystem::last_write_time(it->path(), ec);
        // The file clock has its own epoch, so the time is converted to the system clock before it
        // becomes a time_t. The ISO form runs from year to second with fixed widths, which is why
        // sorting this column by text also sorts it by time. An unreadable time leaves the cell
        // empty.
        if (!ec) {
            const auto sys = std::chrono::file_clock::to_sys(time);
            const std::time_t t = std::chrono::system_clock::to_time_t(
                std::chrono::time_point_cast<std::chrono::system_clock::duration>(sys));
            list->SetItem(row, 3, wxDateTime(t).FormatISOCombined(' '));
        }
        // A hidden file looks ghosted.
        if (!name.empty() && name[0] == L'.')
            list->SetItemTextColour(row, wxSystemSettings::GetColour(wxSYS_COLOUR_GRAYTEXT));
        for (int i = 0; i < kFileColumns; ++i)
            widths[i] = std::max(widths[i], list->GetTextExtent(list->GetItemText(row, i)).x);
        // The item data is taken before the push, when m_files.size() is still the index this path
        // is about to get. Its size was pushed earlier in the same pass and has the same index.
        // Swapping these two lines would shift every row to the next file.
        list->SetItemData(row, long(m_files.size()));
        m_files.push_back(path);
    }
    // The name column takes at most half the list, then every column room for a scroll bar.
    widths[0] = std::min(widths[0], list->GetClientSize().x / 2) + 24;
    for (int i = 0; i < kFileColumns && i < list->GetColumnCount(); ++i)
        list->SetColumnWidth(i, widths[i] + scroll);
    // Files arrive in directory order, which is unspecified, so the current sort is applied again.
    // The refill has dropped the old selection, and the path and the OK button must follow, or OK
    // could refer to a file of the previous folder.
    Resort();
    list->SetFocus();
    m_selectedPath.clear();
    EnableSheetOk(this, false);
}

// Returns the paths in the order shown on screen, not in the order of m_files, by following each
// row's item data.
std::vector<std::wstring> CPgCaseOnFile::ListedFiles() const
{
    std::vector<std::wstring> out;
    if (auto* list = GetDlgItem<wxListCtrl>(kFileList))
        for (long i = 0; i < list->GetItemCount(); ++i)
            out.push_back(m_files[size_t(list->GetItemData(i))]);
    return out;
}

// The index is a row in the current sort order. The notes are shown at once rather than waiting
// for the deferred call from the selection event; if that call comes too, it shows the same notes
// again.
void CPgCaseOnFile::SelectFile(int index)
{
    if (auto* list = GetDlgItem<wxListCtrl>(kFileList)) {
        list->SetItemState(index, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                           wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
        EnableSheetOk(this, true);
        ShowNotes(index);
    }
}

void CPgCaseOnFile::ShowNotes(int index)
{
    auto* list = GetDlgItem<wxListCtrl>(kFileList);
    auto* notes = GetDlgItem<wxListCtrl>(kFileNotes);
    // A deferred call may arrive after the list was refilled or the selection changed, so the row
    // and the selection are checked again. When this returns early, m_selectedPath keeps its
    // value.
    if (!list || !notes || index < 0 || index >= list->GetItemCount() || list->GetSelectedItemCount() != 1)
        return;
    wxBusyCursor wait;
    notes->DeleteAllItems();
    // The path is set before the notes are read, so a case whose notes cannot be read can still be
    // chosen with OK.
    m_selectedPath = m_files[size_t(list->GetItemData(index))];
    long row = notes->InsertItem(0, wxString(LoadResString(5723)));
    notes->SetItem(row, 1, wxString(FileUtil::GetFileName(m_selectedPath)));
    std::vector<std::pair<std::wstring, std::wstring>> rows;
    std::wstring error;
    // There are two kinds of failure. With an error text, the file name row is replaced by a
    // single message row; without one, the file name row stays and no notes follow. The error text
    // itself is not shown.
    if (!CaseSelect::ReadCaseNotes(m_selectedPath, rows, error)) {
        if (!error.empty()) {
            notes->DeleteAllItems();
            notes->InsertItem(0, wxString(LoadResString(5724)));
        }
        return;
    }
    for (const auto& [label, text] : rows) {
        row = notes->InsertItem(notes->GetItemCount(), wxString(label));
        notes->SetItem(row, 1, wxString(text));
    }
}

std::vector<std::pair<std::wstring, std::wstring>> CPgCaseOnFile::NoteRows() const
{
    std::vector<std::pair<std::wstring, std::wstring>> out;
    if (auto* notes = GetDlgItem<wxListCtrl>(kFileNotes))
        for (long i = 0; i < notes->GetItemCount(); ++i)
            out.emplace_back(notes->GetItemText(i, 0).ToStdWstring(), notes->GetItemText(i, 1).ToStdWstring());
    return out;
}

void CPgCaseOnFile::RememberFolder()
{
    if (!m_tree)
        return;
    const std::wstring path = m_tree->GetPath().ToStdWstring();
    if (path.empty())
        return;
    // The texts from the root down to the folder, each followed by "\".
    std::vector<std::wstring> texts;
    wxTreeCtrl* tree = m_tree->GetTreeCtrl();
    // The walk goes from the selected item up to the root, so the texts come out deepest first and
    // are joined in reverse: "docs", "Top" becomes "Top\docs\". PagesFindQuickItem reads this form
    // back.
    for (wxTreeItemId item = tree->GetSelection(); item.IsOk(); item = tree->GetItemParent(item))
        texts.push_back(tree->GetItemText(item).ToStdWstring());
    std::wstring quick;
    for (auto it = texts.rbegin(); it != texts.rend(); ++it)
        quick += *it + L"\\";
    PagesWriteSetting(L"Folders", L"CasesOnFileQuick", quick);
    std::wstring folder = path;
    // The limit of 260 includes the added backslash. A path of 259 characters is stored with it as
    // 260; a path of exactly 260 grows to 261 and is cut back to the bare path.
    if (PagesIsDirectory(path)) {
        folder += L"\\";
        if (folder.size() > 260)
            folder.resize(260);
    }
    PagesWriteSetting(L"Folders", L"CasesOnFileFolder", folder);
}

void CPgCaseOnFile::SortBy(int column)
{
    // The comparison must use the old m_sortColumn, so the direction is worked out before the
    // column is stored. Clicking the same header flips the direction, while a different header
    // starts ascending.
    m_sortAscending = column == m_sortColumn ? !m_sortAscending : true;
    m_sortColumn = column;
    Resort();
}

void CPgCaseOnFile::Resort()
{
    auto* list = GetDlgItem<wxListCtrl>(kFileList);
    if (!list)
        return;
    list->ShowSortIndicator(m_sortColumn, m_sortAscending);
    // Names, types and dates sort by their texts; sizes by the files' bytes.
    struct Keys {
        std::map<long, std::wstring> texts;
        std::map<long, uintmax_t> sizes;
        bool bySize;
        bool ascending;
    } keys{{}, {}, m_sortColumn == 1, m_sortAscending};
    for (long i = 0; i < list->GetItemCount(); ++i) {
        const long data = long(list->GetItemData(i));
        keys.texts[data] = list->GetItemText(i, m_sortColumn).ToStdWstring();
        keys.sizes[data] = size_t(data) < m_fileSizes.size() ? m_fileSizes[size_t(data)] : 0;
    }
    list->SortItems(
        [](wxIntPtr a, wxIntPtr b, wxIntPtr data) -> int {
            auto* k = reinterpret_cast<Keys*>(data);
            int c = 0;
            // Sizes are compared rather than subtracted: they are unsigned, so 1 - 2 would wrap to
            // a huge value instead of turning negative. Equal sizes give 0, which stays 0 when the
            // direction is reversed.
            if (k->bySize)
                c = k->sizes[long(a)] < k->sizes[long(b)] ? -1 : k->sizes[long(a)] > k->sizes[long(b)] ? 1 : 0;
            else
                c = GlobalUtil::CompareNoCase(k->texts[long(a)], k->texts[long(b)]);
            return k->ascending ? c : -c;
        },
        wxIntPtr(&keys));
}

void CPgCaseOnFile::DoubleClick()
{
    // The result must be filled before OK is pressed, as the sheet may close then. With no file
    // selected OnOK leaves the result as it is, but the sheet is still asked to end.
    OnOK();
    PagesSheetOk(this);
}

bool CPgCaseOnFile::OnSetActive()
{
    auto* list = GetDlgItem<wxListCtrl>(kFileList);
    // The OK button belongs to the sheet and is shared by its pages, so its state has to be set
    // again for this page's own selection on each activation. The page id in the shared result
    // marks this page as the current one.
    EnableSheetOk(this, list && list->GetSelectedItemCount() == 1);
    m_result.pageId = kTemplateId;
    return CUiPage::OnSetActive();
}

void CPgCaseOnFile::OnOK()
{
    auto* list = GetDlgItem<wxListCtrl>(kFileList);
    if (list && list->GetSelectedItemCount() == 1)
        CaseSelect::WriteOpenResult(m_result, kTemplateId, m_selectedPath);
}

// ---- search -------------------------------------------------------------------------------

namespace {
enum : int { kSearchText = 4995, kSearchGo = 5063, kSearchFolder = 5064, kSearchBrowse = 5065, kSearchRemember = 4957,
             kSearchStatus = 5067, kSearchStop = 5066, kSearchResults = 4992 };
} // namespace

// The search thread is given this page's window handle in Go and reports back with these two
// messages. Handling them through the message map means the controls are touched on the interface
// thread, not on the search thread.
BEGIN_MESSAGE_MAP(CPgCaseSearch, CUiPage)
    ON_MESSAGE(CaseSearch::kMsgSearching, OnSearching)
    ON_MESSAGE(CaseSearch::kMsgFileDone, OnFileDone)
END_MESSAGE_MAP()

CPgCaseSearch::~CPgCaseSearch() = default; // the thread is told to end and let go

bool CPgCaseSearch::OnInitDialog()
{
    const CaseWizardServices& services = GetCaseWizardServices();
    std::wstring folder = services.documentsFolder ? services.documentsFolder() : std::wstring();
    const std::wstring remembered = PagesSetting(L"Search", L"RemFolder");
    // The documents folder is the starting point, and the remembered folder replaces it if it
    // still exists. A folder that was deleted or is not mounted is passed over without a message.
    if (PagesIsDirectory(remembered))
        folder = remembered;
    SetFolder(folder);
    m_errorText.clear();
    if (wxWindow* status = GetDlgItem(kSearchStatus))
        status->Hide();
    const std::wstring last = PagesSetting(L"Search", L"Last");
    if (!last.empty())
        SetSearchText(last);
    if (auto* results = GetDlgItem<wxListCtrl>(kSearchResults)) {
        const std::wstring heads = LoadResString(7250);
        const int widths[] = {100, 100, 100, 600};
        int column = 0;
        // The four titles come as one string split at "|". A missing bar counts as the end of the
        // string. For "A|B" the pieces end at 1 and 3, then start becomes 4, past the size of 3,
        // and the loop stops with two columns.
        for (size_t start = 0; column < 4 && start <= heads.size(); ++column) {
            const size_t bar = std::min(heads.find(L'|', start), heads.size());
            results->InsertColumn(column, wxString(heads.substr(start, bar - start)), wxLIST_FORMAT_LEFT, widths[column]);
            start = bar + 1;
        }
        results->Bind(wxEVT_LIST_ITEM_SELECTED, [this](wxListEvent&) { EnableSheetOk(this, true); });
        // A deselection may be half of a move to another row, so the selection is looked up again
        // instead of simply turning OK off.
        results->Bind(wxEVT_LIST_ITEM_DESELECTED, [this](wxListEvent&) { EnableSheetOk(this, SelectedRow() >= 0); });
        results->Bind(wxEVT_LIST_ITEM_ACTIVATED, [this](wxListEvent&) { DoubleClick(); });
        results->Bind(wxEVT_LIST_COL_CLICK, [this](wxListEvent& e) {
            m_headerAscending = e.GetColumn() == m_headerColumn ? !m_headerAscending : true;
            m_headerColumn = e.GetColumn();
        });
    }
    if (auto* text = GetDlgItem<wxTextCtrl>(kSearchText))
        text->Bind(wxEVT_TEXT, [this](wxCommandEvent&) {
            if (wxWindow* go = GetDlgItem(kSearchGo))
                go->Enable(!GlobalUtil::Trim(SearchText()).empty());
        });
    // The last search text was set before the text handler was bound, so its change event did not
    // reach that handler. The button's first state has to be set here.
    if (wxWindow* go = GetDlgItem(kSearchGo))
        go->Enable(!SearchText().empty());
    if (wxWindow* stop = GetDlgItem(kSearchStop))
        stop->Enable(false);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent& e) {
        switch (TemplateIdOfWindow(e.GetId())) {
        case kSearchGo: Go(); break;
        case kSearchStop: Stop(); break;
        case kSearchBrowse: Browse(); break;
        case kSearchRemember: RememberFolder(); break;
        default: e.Skip();
        }
    });
    return true;
}

void CPgCaseSearch::SetFolder(const std::wstring& folder)
{
    if (auto* edit = GetDlgItem<wxTextCtrl>(kSearchFolder))
        edit->ChangeValue(wxString(folder));
}

void CPgCaseSearch::SetSearchText(const std::wstring& text)
{
    // SetValue sends a text event, which lets the handler from OnInitDialog update the search
    // button. SetFolder uses ChangeValue, which sends none, because nothing on this page follows
    // the folder text.
    if (auto* edit = GetDlgItem<wxTextCtrl>(kSearchText))
        edit->SetValue(wxString(text));
}

std::wstring CPgCaseSearch::SearchText() const
{
    auto* edit = GetDlgItem<wxTextCtrl>(kSearchText);
    return edit ? edit->GetValue().ToStdWstring() : std::wstring();
}

std::wstring CPgCaseSearch::StatusText() const
{
    auto* edit = GetDlgItem<wxTextCtrl>(kSearchStatus);
    return edit ? edit->GetValue().ToStdWstring() : std::wstring();
}

void CPgCaseSearch::SetStatus(const std::wstring& text, bool error)
{
    if (auto* edit = GetDlgItem<wxTextCtrl>(kSearchStatus)) {
        edit->ChangeValue(wxString(text));
        // The null colour takes back an earlier red, returning the control to its default. Show is
        // needed because OnInitDialog hides the status until there is something to report.
        edit->SetForegroundColour(error ? wxColour(255, 0, 0) : wxNullColour);
        edit->Show();
    }
}

// Clears everything the previous search left before checking the new input, so a missing folder or
// an empty text leaves an empty result list rather than old hits. The text is remembered as typed
// and trimmed afterwards.
void CPgCaseSearch::Go()
{
    auto* folderEdit = GetDlgItem<wxTextCtrl>(kSearchFolder);
    const std::wstring folder = folderEdit ? folderEdit->GetValue().ToStdWstring() : std::wstring();
    std::wstring text = SearchText();
    m_errorText.clear();
    m_finished = false;
    SetStatus(L"", false);
    if (!text.empty())
        PagesWriteSetting(L"Search", L"Last", text);
    EnableSheetOk(this, false);
    if (auto* results = GetDlgItem<wxListCtrl>(kSearchResults))
        results->DeleteAllItems();
    m_rowPaths.clear();
    m_search = 0; // what an earlier search still posts stays out of the cleared list
    if (folder.empty() || !PagesIsDirectory(folder) || text.empty())
        return;
    text = GlobalUtil::Trim(text);
    if (auto* edit = GetDlgItem<wxTextCtrl>(kSearchText))
        edit->ChangeValue(wxString(text));
    if (text.empty())
        return;
    // The files are gathered here, before the thread is involved, so an empty folder can be
    // reported at once without starting anything.
    std::vector<std::wstring> paths = CaseSearch::CollectCaseFiles(folder);
    if (paths.empty()) {
        SetStatus(LoadResString(7252), false);
        return;
    }
    // The thread is created at the first search and reused by later ones. The number returned by
    // PostStart identifies this search; both message handlers compare it with m_search and drop
    // reports from any other.
    if (!m_thread)
        m_thread = std::make_unique<CThreadSearchDosseks>(GetSafeHandle());
    m_search = m_thread->PostStart(LowerInFixedLocale(text), std::move(paths));
}

void CPgCaseSearch::Stop()
{
    if (!m_thread)
        return;
    // m_search is left unchanged, so reports the stopped search has already posted are still
    // accepted and their hits still appear in the list.
    m_thread->PostStop();
    if (wxWindow* stop = GetDlgItem(kSearchStop))
        stop->Enable(false);
    SetStatus(LoadResString(7253), false);
}

void CPgCaseSearch::Browse()
{
    auto* folderEdit = GetDlgItem<wxTextCtrl>(kSearchFolder);
    const CaseWizardServices& services = GetCaseWizardServices();
    std::wstring picked;
    // A picker supplied through the services takes precedence over the built-in dialog. An empty
    // answer means nothing was chosen and leaves the folder field as it was.
    if (services.pickFolder) {
        picked = services.pickFolder(this, folderEdit ? folderEdit->GetValue().ToStdWstring() : std::wstring());
    } else {
        kBrowseForFolder dialog(nullptr, folderEdit ? folderEdit->GetValue().ToStdWstring() : std::wstring(), 7251);
        picked = dialog.Show();
    }
    if (!picked.empty())
        SetFolder(picked);
    if (wxWindow* text = GetDlgItem(kSearchText))
        text->SetFocus();
}

void CPgCaseSearch::RememberFolder()
{
    if (auto* edit = GetDlgItem<wxTextCtrl>(kSearchFolder))
        PagesWriteSetting(L"Search", L"RemFolder", edit->GetValue().ToStdWstring());
}

LRESULT CPgCaseSearch::OnSearching(WPARAM, CaseSearch::SearchingPayload* name)
{
    // A file of a search that a later Go replaced.
    if (name && name->search != m_search)
        return 0;
    if (name)
        SetStatus(GlobalUtil::FormatPlaceholders(LoadResString(7254), {name->value}), false);
    // The stop button is turned on by the first report from the thread, not by Go, so it stays off
    // when Go returns without starting a search. A null payload skips the status text but still
    // turns the button on.
    if (wxWindow* stop = GetDlgItem(kSearchStop))
        stop->Enable(true);
    return 0;
}

LRESULT CPgCaseSearch::OnFileDone(WPARAM, CaseSearch::FileDonePayload* record)
{
    if (!record || record->search != m_search)
        return 0;
    const kSearchData& r = record->data;
    auto* results = GetDlgItem<wxListCtrl>(kSearchResults);
    // A hit holds four fields and then the content, separated by bars. In "a|b|c|d|x|y" the
    // content is "x|y", so bars inside it survive. For a short hit such as "a|b", start stops at
    // the size, where substr is still valid, and the remaining fields and the content come out
    // empty. The second field is not displayed.
    for (const std::wstring& hit : r.results) {
        std::vector<std::wstring> fields;
        size_t start = 0;
        for (int i = 0; i < 4; ++i) {
            const size_t bar = hit.find(L'|', start);
            fields.push_back(hit.substr(start, bar == std::wstring::npos ? std::wstring::npos : bar - start));
            start = bar == std::wstring::npos ? hit.size() : bar + 1;
        }
        const std::wstring content = start <= hit.size() ? hit.substr(start) : std::wstring();
        if (results) {
            const long row = results->InsertItem(results->GetItemCount(), wxString(fields[0]));
            results->SetItem(row, 1, wxString(fields[2]));
            results->SetItem(row, 2, wxString(fields[3]));
            results->SetItem(row, 3, wxString(content));
            // As on the file page, the row stores the index its path is about to get, so this must
            // come before the push below. A file with several hits takes several rows, each with
            // its own entry for the same path.
            results->SetItemData(row, long(m_rowPaths.size()));
        }
        m_rowPaths.push_back(r.path);
    }
    // A file that could not be searched adds its error to a running text and does not interrupt
    // the search. The errors are shown together with the last file's report.
    if (r.searched == 0)
        m_errorText += r.error + L"\r\n\r\n";
    // The report marked as last closes the search. Any collected error makes the status red, even
    // when other files gave hits; otherwise the message depends on whether the list has rows.
    if (r.isLast) {
        m_finished = true;
        if (wxWindow* stop = GetDlgItem(kSearchStop))
            stop->Enable(false);
        if (m_errorText.empty())
            SetStatus(LoadResString(RowCount() > 0 ? 7255 : 7256), false);
        else
            SetStatus(LoadResString(139) + L"\r\n\r\n" + m_errorText, true);
    }
    return 0;
}

int CPgCaseSearch::RowCount() const
{
    auto* results = GetDlgItem<wxListCtrl>(kSearchResults);
    return results ? int(results->GetItemCount()) : 0;
}

std::wstring CPgCaseSearch::RowPath(int row) const
{
    auto* results = GetDlgItem<wxListCtrl>(kSearchResults);
    if (!results || row < 0 || row >= results->GetItemCount())
        return {};
    // The row is translated through its item data and checked against m_rowPaths, so a bad row or
    // index gives an empty path instead of an invalid access.
    const size_t data = size_t(results->GetItemData(row));
    return data < m_rowPaths.size() ? m_rowPaths[data] : std::wstring();
}

std::vector<std::wstring> CPgCaseSearch::RowCells(int row) const
{
    std::vector<std::wstring> cells;
    if (auto* results = GetDlgItem<wxListCtrl>(kSearchResults))
        for (int c = 0; c < 4; ++c)
            cells.push_back(results->GetItemText(row, c).ToStdWstring());
    return cells;
}

int CPgCaseSearch::SelectedRow() const { return PagesSelectedItem(GetDlgItem<wxListCtrl>(kSearchResults)); }

void CPgCaseSearch::SelectRow(int row)
{
    if (auto* results = GetDlgItem<wxListCtrl>(kSearchResults)) {
        results->SetItemState(row, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
        EnableSheetOk(this, SelectedRow() >= 0);
    }
}

void CPgCaseSearch::DoubleClick()
{
    // OnSetActive sets the page id, so this ignores an activation while the shared result belongs
    // to another page. A selected row is required too, because OnOK would otherwise leave the
    // result unfilled.
    if (m_result.pageId != kTemplateId || SelectedRow() < 0)
        return;
    OnOK();
    PagesSheetOk(this);
}

bool CPgCaseSearch::OnSetActive()
{
    EnableSheetOk(this, SelectedRow() >= 0);
    m_result.pageId = kTemplateId;
    // With a hit selected the focus goes to the results, so the arrow keys and Enter work on them;
    // otherwise it goes to the search text, ready for typing.
    if (wxWindow* focus = GetDlgItem(SelectedRow() >= 0 ? kSearchResults : kSearchText))
        focus->SetFocus();
    return CUiPage::OnSetActive();
}

void CPgCaseSearch::OnOK()
{
    const int row = SelectedRow();
    if (row >= 0)
        CaseSelect::WriteOpenResult(m_result, kTemplateId, RowPath(row));
}

// ---- server case list ------------------------------------------------------------------------

namespace {
enum : int { kExGroup = 6322, kExGuide = 4248, kExConnect = 2781, kExInbox = 2783, kExUser = 6319,
             kExList = 5068, kExRefresh = 2780, kExAdd = 6309, kExCheckOut = 6311, kExCheckIn = 6313,
             kExCancel = 6316, kExStatus = 6323 };

// Whether the control is its top-level window's focus, also while another window is
// active (GTK leaves a window without focus when its focused control is turned off).
bool HoldsWindowFocus(wxWindow& control)
{
    if (control.HasFocus())
        return true;
    wxWindow* top = wxGetTopLevelParent(&control);
    GtkWidget* window = top ? top->GetHandle() : nullptr;
    GtkWidget* focus = window && GTK_IS_WINDOW(window) ? gtk_window_get_focus(GTK_WINDOW(window)) : nullptr;
    // The focused widget may be an inner part of the control rather than the control's own handle,
    // so its parents are climbed until the handle is met or the window's top is passed.
    for (GtkWidget* w = focus; w; w = gtk_widget_get_parent(w))
        if (w == control.GetHandle())
            return true;
    return false;
}

// The priority images of the workflow list (none, green, amber, red): the 24 x 24
// images of bitmap 2010 from the left, red 0, green 128, blue 128 transparent. Null
// when the bitmap is missing or too small.
wxImageList* PriorityImages()
{
    constexpr int kBitmap = 2010, kSide = 24, kCount = 4;
    const ResourceLibrary* lib = ResourceLibrary::Current();
    std::optional<Dib> dib = lib ? Dib::Decode(lib->LoadBitmap(kBitmap)) : std::nullopt;
    // Four images of 24 pixels need a bitmap at least 96 wide and 24 high. Checking this first
    // keeps the pixel reads below inside the data.
    if (!dib || dib->width < kSide * kCount || dib->height < kSide)
        return nullptr;
    auto* images = new wxImageList(kSide, kSide, true, kCount);
    for (int i = 0; i < kCount; ++i) {
        wxImage image(kSide, kSide);
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x) {
                // The i * kSide term moves right to the wanted image. In a bitmap 96 wide, pixel x
                // = 3, y = 1 of image 2 starts at byte (96 + 48 + 3) * 4 = 588.
                const uint8_t* p = &dib->rgba[size_t((y * dib->width + i * kSide + x) * 4)];
                image.SetRGB(x, y, p[0], p[1], p[2]);
            }
        image.SetMaskColour(0, 128, 128);
        images->Add(wxBitmap(image));
    }
    return images;
}

// These stand in when the services supply no message box or no list of open cases. They hold no
// data of their own, and as globals they outlive the pages whose actions refer to them.
PagesActionMessages g_pagesMessages;
PagesNoOpenCases g_pagesNoOpenCases;
} // namespace

CCaseSelectExplorerPg::CCaseSelectExplorerPg(CaseWizardResult& result) : CUiPage(kTemplateId), m_result(result) {}

CCaseSelectExplorerPg::~CCaseSelectExplorerPg() = default;

bool CCaseSelectExplorerPg::OnInitDialog()
{
    // While this is set, Connect leaves the lists alone, because this method fills them itself
    // further down. Without it, a successful connection during start-up would load the inboxes and
    // cases twice.
    m_bInitialising = true;
    const CaseWizardServices& services = GetCaseWizardServices();
    CDossekCloud* cloud = services.cloud;
    if (cloud)
        m_strCacheFolder = cloud->GetDossekExplorerCacheFolder();
    if (auto* list = GetDlgItem<wxListCtrl>(kExList)) {
        list->SetWindowStyleFlag(list->GetWindowStyleFlag() | wxLC_HRULES | wxLC_VRULES);
        // The list passes its rows' mouse events to itself first.
        list->Bind(wxEVT_MOTION, [this, list](wxMouseEvent& e) {
            int flags = 0;
            const long row = list->HitTest(e.GetPosition(), flags);
            SetHotRow(flags & wxLIST_HITTEST_ONITEM ? row : -1);
            e.Skip();
        });
        list->Bind(wxEVT_LEAVE_WINDOW, [this](wxMouseEvent& e) {
            SetHotRow(-1);
            e.Skip();
        });
        // Priority images are used when the workflow value is 1. FillCaseList looks for the image
        // list to decide how to insert a row, so leaving it out here also turns the images off
        // there.
        if (cloud && cloud->GetWorkflow() == 1)
            if (wxImageList* images = PriorityImages())
                list->AssignImageList(images, wxIMAGE_LIST_SMALL);
    }
    if (auto* connect = GetDlgItem<CLinkText>(kExConnect))
        connect->onClick = [this] { m_bConnected = Connect(); };
    if (auto* refresh = GetDlgItem<CLinkText>(kExRefresh))
        refresh->onClick = [this] {
            FillCaseList(true);
            UpdateControls();
        };
    if (auto* inbox = GetDlgItem<wxChoice>(kExInbox))
        inbox->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { OnInboxSelChange(); });
    if (auto* list = GetDlgItem<wxListCtrl>(kExList))
        list->Bind(wxEVT_LIST_ITEM_SELECTED, [this](wxListEvent&) {
            // The selected case's id is kept rather than its row, since rows can change when the
            // list is reloaded. FillCaseList uses the id to find the case again. If no metadata is
            // found, the id stays empty.
            ServerCaseMetadata m;
            GetSelectedCaseMetadata(m);
            m_strSelectedKey = m.caseId;
            UpdateControls();
        });
    // The actions need a cloud object by reference, so without one m_actions stays null and the
    // button handler passes its events on untouched.
    if (cloud)
        m_actions = std::make_unique<CServerCaseActions>(*cloud, services.settings, *this,
                                                         services.messages ? *services.messages : g_pagesMessages,
                                                         services.openCases ? *services.openCases : g_pagesNoOpenCases);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent& e) {
        if (!m_actions)
            return e.Skip();
        switch (TemplateIdOfWindow(e.GetId())) {
        case kExAdd: m_actions->OnCaseAdd(); break;
        case kExCheckOut: m_actions->OnCaseCheckOut(); break;
        case kExCheckIn: m_actions->OnCaseCheckIn(); break;
        case kExCancel: m_actions->OnCaseCancelCheckout(); break;
        default: e.Skip();
        }
    });
    if (cloud) {
        m_strServerId = cloud->GetServerId();
        m_strUserId = cloud->GetUserId();
        // Ids already known to the cloud object win. An empty one is taken from the settings and
        // handed to the cloud object, so that both sides agree before the login state is checked.
        if (m_strServerId.empty()) {
            m_strServerId = PagesSetting(L"Explorer", L"IP");
            cloud->SetServerId(m_strServerId);
        }
        if (m_strUserId.empty()) {
            m_strUserId = PagesSetting(L"Explorer", L"UserId");
            cloud->SetUserId(m_strUserId);
        }
        if (auto* user = GetDlgItem<wxTextCtrl>(kExUser))
            user->ChangeValue(wxString(m_strUserId));
        m_bConnected = cloud->IsAuthenticated();
        if (!m_bConnected)
            m_bConnected = Connect();
        if (!m_bConnected) {
            if (auto* status = GetDlgItem<wxTextCtrl>(kExStatus))
                status->ChangeValue(wxString(LoadResString(6326)));
        } else {
            cloud->SetServerId(m_strServerId);
            PagesWriteSetting(L"Explorer", L"IP", m_strServerId);
            PagesWriteSetting(L"Explorer", L"UserId", m_strUserId);
            wxBusyCursor wait;
            FillInboxList();
            FillCaseList(true);
        }
        // The rows must be loaded before a case can be found by its key, so this follows the
        // filling. If the case is not in the current inbox, SelectCaseByKey clears the selection.
        if (!cloud->GetCaseGuid().empty())
            SelectCaseByKey(cloud->GetCaseGuid());
    }
    UpdateControls();
    m_bInitialising = false;
    return true;
}

// Asks for the server and user and returns whether the login succeeded. A dialog ended with
// anything but 1 returns at once and changes nothing. A confirmed dialog without a connection
// still stores the ids, so they are filled in at the next attempt.
bool CCaseSelectExplorerPg::Connect()
{
    CaseConnect::ConnectFields fields;
    fields.serverId = m_strServerId;
    fields.userId = m_strUserId;
    bool connected = false;
    if (runConnectDialog) {
        connected = runConnectDialog(fields);
    } else {
        CDossekExplorerConnectDlg dialog(GetCaseWizardServices().cloud);
        dialog.m_fields = fields;
        const int r = dialog.DoModal(this);
        fields = dialog.m_fields;
        connected = r == 1 && fields.connected;
        if (r != 1)
            return false;
    }
    // Just the two ids are used from here on, so the password is dropped from this copy and is not
    // written to the settings.
    fields.password.clear();
    m_strServerId = fields.serverId;
    m_strUserId = fields.userId;
    if (auto* user = GetDlgItem<wxTextCtrl>(kExUser))
        user->ChangeValue(wxString(m_strUserId));
    if (CDossekCloud* cloud = GetCaseWizardServices().cloud)
        cloud->SetServerId(m_strServerId);
    PagesWriteSetting(L"Explorer", L"IP", m_strServerId);
    PagesWriteSetting(L"Explorer", L"UserId", m_strUserId);
    // m_bConnected is set here although the caller assigns the return value, because
    // UpdateControls reads it before this method returns. The case list is filled without keeping
    // the selection, as the server may be a different one.
    if (connected && !m_bInitialising) {
        m_bConnected = true;
        FillInboxList();
        FillCaseList(false);
        UpdateControls();
    }
    return connected;
}

// Keeps the choice and m_inboxList in the same order, so a position in one is valid in the other.
// On an early return m_inboxList may still hold old entries, but the choice is empty and has no
// selection, so they are not used.
void CCaseSelectExplorerPg::FillInboxList()
{
    m_strSelectedKey.clear();
    auto* inbox = GetDlgItem<wxChoice>(kExInbox);
    if (inbox)
        inbox->Clear();
    CDossekCloud* cloud = GetCaseWizardServices().cloud;
    if (!cloud)
        return;
    if (cloud->GetServerName().empty())
        cloud->GetNameFromServer();
    if (cloud->GetServerName().empty())
        return;
    m_inboxList = cloud->GetAllFormsets();
    if (inbox)
        for (const auto& [label, value] : m_inboxList)
            inbox->Append(wxString(label));
    // The cloud object's current inbox wins and is also written to the settings; the saved one is
    // used when the cloud has none. Setting the selection from code sends no choice event, so the
    // callers must load the cases themselves afterwards.
    std::wstring remembered = cloud->GetInboxId();
    if (remembered.empty())
        remembered = PagesSetting(L"Explorer", L"Inbox");
    else
        PagesWriteSetting(L"Explorer", L"Inbox", remembered);
    if (!remembered.empty() && inbox)
        for (size_t i = 0; i < m_inboxList.size(); ++i)
            if (m_inboxList[i].second == remembered) {
                inbox->SetSelection(int(i));
                break;
            }
}

void CCaseSelectExplorerPg::OnInboxSelChange()
{
    m_strSelectedKey.clear();
    auto* inbox = GetDlgItem<wxChoice>(kExInbox);
    const int sel = inbox ? inbox->GetSelection() : wxNOT_FOUND;
    if (sel == wxNOT_FOUND || size_t(sel) >= m_inboxList.size())
        return;
    PagesWriteSetting(L"Explorer", L"Inbox", m_inboxList[size_t(sel)].second);
    wxBusyCursor wait;
    FillCaseList(false);
    UpdateControls();
}

// Rebuilds the columns and rows from the server's reply. Without a cloud object, a server name or
// a chosen inbox, the list is left empty. The selected key is moved into a local first, so each of
// these early exits leaves no stale selection behind.
void CCaseSelectExplorerPg::FillCaseList(bool keepSelection)
{
    auto* status = GetDlgItem<wxTextCtrl>(kExStatus);
    auto* list = GetDlgItem<wxListCtrl>(kExList);
    if (status)
        status->ChangeValue(L"");
    const std::wstring remembered = m_strSelectedKey;
    m_strSelectedKey.clear();
    if (!list)
        return;
    const long oldTop = list->GetItemCount() > 0 ? list->GetTopItem() : 0;
    wxWindowUpdateLocker lock(list);
    list->DeleteAllItems();
    // The columns come from the reply and can differ between inboxes, so they are rebuilt along
    // with the rows. The hot row is reset too, since its number would otherwise point into the new
    // rows.
    list->DeleteAllColumns();
    m_hotRow = -1;
    m_inbox.Clear();
    CDossekCloud* cloud = GetCaseWizardServices().cloud;
    auto* inbox = GetDlgItem<wxChoice>(kExInbox);
    const int sel = inbox ? inbox->GetSelection() : wxNOT_FOUND;
    const std::wstring inboxValue =
        sel != wxNOT_FOUND && size_t(sel) < m_inboxList.size() ? m_inboxList[size_t(sel)].second : std::wstring();
    if (cloud && cloud->GetServerName().empty() && !cloud->GetServerId().empty())
        cloud->GetNameFromServer();
    if (!cloud || cloud->GetServerName().empty() || inboxValue.empty())
        return;
    pugi::xml_document reply;
    // On failure the most recent server message is shown, if there is one, and the list stays
    // empty.
    if (!cloud->GetInbox(inboxValue, reply)) {
        if (status && !cloud->GetMessages().empty())
            status->ChangeValue(wxString(cloud->GetMessages().back()));
        return;
    }
    m_inbox.Fill(reply, cloud->GetWorkflow() == 1);
    for (size_t c = 0; c < m_inbox.Columns().size(); ++c)
        list->InsertColumn(long(c), wxString(m_inbox.Columns()[c].title), wxLIST_FORMAT_LEFT,
                           m_inbox.Columns()[c].width);
    for (const CInboxModel::Row& row : m_inbox.Rows()) {
        const wxString first(row.cells.empty() ? L"" : row.cells[0]);
        const long item = list->GetImageList(wxIMAGE_LIST_SMALL)
                              ? list->InsertItem(list->GetItemCount(), first, row.image)
                              : list->InsertItem(list->GetItemCount(), first);
        for (size_t c = 1; c < row.cells.size() && c < m_inbox.Columns().size(); ++c)
            list->SetItem(item, long(c), wxString(row.cells[c]));
        list->SetItemData(item, row.caseNumber);
    }
    if (list->GetItemCount() == 0 && status)
        status->ChangeValue(wxString(LoadResString(6339)));
    // Once the rows are in, the widths given by the model are replaced by widths that fit the
    // content.
    for (int c = 0; c < list->GetColumnCount(); ++c)
        list->SetColumnWidth(c, wxLIST_AUTOSIZE);
    if (keepSelection && !remembered.empty()) {
        const int row = SelectCaseByKey(remembered);
        if (row >= 0) {
            // Back to the old scroll position first, then the selection into view.
            const long perPage = list->GetCountPerPage();
            if (list->GetItemCount() > perPage && perPage > 0)
                list->EnsureVisible(std::min<long>(oldTop + perPage - 1, list->GetItemCount() - 1));
            list->EnsureVisible(row);
        }
    }
}

int CCaseSelectExplorerPg::SelectCaseByKey(const std::wstring& key)
{
    auto* list = GetDlgItem<wxListCtrl>(kExList);
    // The model's row number is used directly as the list's row. This holds because FillCaseList
    // adds the rows in model order and this page does not sort; adding a sort would need a
    // translation through the item data.
    const int row = m_inbox.RowOfKey(key);
    if (!list)
        return -1;
    if (row < 0) {
        m_strSelectedKey.clear();
        for (long i = 0; i < list->GetItemCount(); ++i)
            list->SetItemState(i, 0, wxLIST_STATE_SELECTED);
        return -1;
    }
    list->SetItemState(row, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
    list->EnsureVisible(row);
    m_strSelectedKey = key;
    return row;
}

int CCaseSelectExplorerPg::SelectedRow() const { return PagesSelectedItem(GetDlgItem<wxListCtrl>(kExList)); }

void CCaseSelectExplorerPg::SetHotRow(long row)
{
    auto* list = GetDlgItem<wxListCtrl>(kExList);
    // Mouse movement calls this constantly, so an unchanged row returns before any colour or
    // cursor is touched.
    if (!list || row == m_hotRow)
        return;
    // A row's colours cannot be unset: the one left behind takes the list's own.
    if (m_hotRow >= 0 && m_hotRow < list->GetItemCount()) {
        list->SetItemTextColour(m_hotRow, list->GetForegroundColour());
        list->SetItemBackgroundColour(m_hotRow, list->GetBackgroundColour());
    }
    m_hotRow = row >= 0 && row < list->GetItemCount() ? row : -1;
    if (m_hotRow >= 0) {
        list->SetItemTextColour(m_hotRow, *wxBLACK);
        list->SetItemBackgroundColour(m_hotRow, wxColour(0xC0, 0xC0, 0xC0));
    }
    // One click activates a row: the hand shows over the hot one.
    if (wxWindow* rows = list->GetTargetWindow())
        rows->SetCursor(m_hotRow >= 0 ? wxCursor(wxCURSOR_HAND) : wxNullCursor);
}

bool CCaseSelectExplorerPg::GetSelectedCaseMetadata(ServerCaseMetadata& metadata)
{
    // With no selection the row is -1. Callers here ignore the return value and work with the
    // metadata as it was left, where empty fields mean no case.
    return m_inbox.GetCaseMetadata(SelectedRow(), m_strCacheFolder, PagesSetting(L"Explorer", L"FtpUploadFolder"),
                                   metadata);
}

void CCaseSelectExplorerPg::RefillCaseList()
{
    FillCaseList(true);
    UpdateControls();
}

// Works out the state of all controls from the connection and the selected case, so it must be
// called after either changes. The list is enabled or disabled before the buttons, because
// MoveFocusOff asks whether the list can take the focus.
void CCaseSelectExplorerPg::UpdateControls()
{
    CDossekCloud* cloud = GetCaseWizardServices().cloud;
    if (cloud && cloud->GetServerName().empty() && !cloud->GetServerId().empty())
        cloud->GetNameFromServer();
    for (int id : {kExRefresh, kExInbox, kExList})
        if (wxWindow* w = GetDlgItem(id))
            w->Enable(m_bConnected);
    auto setText = [this](int id, const std::wstring& text) {
        // An unchanged text is not set again, which spares a redraw on repeated calls.
        if (wxWindow* w = GetDlgItem(id); w && w->GetLabel() != wxString(text))
            w->SetLabel(wxString(text));
    };
    if (m_bConnected) {
        setText(kExGroup, (cloud ? cloud->GetServerName() : std::wstring()) + L" " + LoadResString(10030));
        setText(kExGuide, LoadResString(10033));
    } else {
        setText(kExGroup, LoadResString(10025));
        setText(kExGuide, LoadResString(10032));
    }
    ServerCaseMetadata m;
    GetSelectedCaseMetadata(m);
    // A case counts as held when it is checked out by this user, compared without case, and its
    // local file exists. "U1" matches "u1", but a check-out whose local file is gone does not
    // count.
    const bool held = !m_strUserId.empty() && GlobalUtil::EqualsNoCase(m.checkedOutUser, m_strUserId) &&
                      !m.localPath.empty() && FileUtil::FileExists(m.localPath);
    const std::wstring toAdd = cloud ? cloud->GetCaseToAdd() : std::wstring();
    auto enable = [this](int id, bool on) {
        wxWindow* w = GetDlgItem(id);
        if (!w)
            return;
        // A focused button turned off would leave the sheet with no focus, deaf to Escape
        // and Tab: the focus moves to the case list, else to the sheet's Close button.
        if (!on && HoldsWindowFocus(*w))
            MoveFocusOff(w);
        w->Enable(on);
    };
    // A case already inside the cache folder cannot be added. The empty test is needed because
    // searching for an empty string succeeds at position 0, which would turn the button off for
    // every path.
    enable(kExAdd, !toAdd.empty() && (m_strCacheFolder.empty() || toAdd.find(m_strCacheFolder) == std::wstring::npos));
    // Checking out is possible for a case nobody has, and stays possible for one this user holds,
    // where the button takes a different caption below. A case checked out by another user turns
    // it off.
    enable(kExCheckOut, !m.localPath.empty() && (m.checkedOutUser.empty() || held));
    enable(kExCheckIn, held);
    enable(kExCancel, held);
    setText(kExCheckOut, LoadResString(held ? 10028 : 10035));
}

void CCaseSelectExplorerPg::MoveFocusOff(wxWindow* leaving)
{
    wxWindow* list = GetDlgItem(kExList);
    // The list may itself be disabled when not connected, or be the control losing the focus. In
    // both cases the search goes on up to the sheet.
    if (list && list != leaving && list->IsEnabled() && list->IsShown()) {
        list->SetFocus();
        return;
    }
    for (wxWindow* w = GetParent(); w; w = w->GetParent())
        if (auto* sheet = dynamic_cast<CUiSheet*>(w)) {
            if (wxWindow* cancel = sheet->CancelButton())
                cancel->SetFocus();
            return;
        }
}

bool CCaseSelectExplorerPg::OnSetActive()
{
    m_result.pageId = kTemplateId;
    for (wxWindow* w = GetParent(); w; w = w->GetParent())
        if (auto* sheet = dynamic_cast<CUiSheet*>(w)) {
            if (wxWindow* ok = sheet->OkButton())
                ok->Hide();
            if (wxWindow* cancel = sheet->CancelButton()) {
                // The caption is saved the first time only. On a second activation the button
                // could already carry this page's text, and saving that would make OnKillActive
                // restore the wrong one.
                if (m_strCancelCaption.empty())
                    m_strCancelCaption = cancel->GetLabel().ToStdWstring();
                cancel->SetLabel(wxString(LoadResString(6460)));
            }
            sheet->Layout();
            break;
        }
    if (SelectedRow() >= 0)
        CallAfter([this] {
            if (wxWindow* list = GetDlgItem(kExList))
                list->SetFocus();
            UpdateControls();
        });
    return CUiPage::OnSetActive();
}

bool CCaseSelectExplorerPg::OnKillActive()
{
    // The buttons belong to the sheet, so the changes of OnSetActive are undone before another
    // page appears; otherwise that page would have no OK button and the wrong caption on the
    // other.
    for (wxWindow* w = GetParent(); w; w = w->GetParent())
        if (auto* sheet = dynamic_cast<CUiSheet*>(w)) {
            if (wxWindow* ok = sheet->OkButton())
                ok->Show();
            if (wxWindow* cancel = sheet->CancelButton(); cancel && !m_strCancelCaption.empty())
                cancel->SetLabel(wxString(m_strCancelCaption));
            sheet->Layout();
            break;
        }
    return CUiPage::OnKillActive();
}

// Ends the wizard with a case from the server. The result is complete before OK is pressed, since
// the sheet may close during that call. The assignment replaces any items already in the result
// with this one path. OK is pressed from code, as its button is hidden while this page is active.
void CCaseSelectExplorerPg::EndWizardWithCase(const std::wstring& localPath, const std::wstring& serverName,
                                              const std::wstring& caseId)
{
    m_result.pageId = kTemplateId;
    m_result.action = L"open";
    m_result.items.assign(1, localPath);
    m_result.serverName = serverName;
    m_result.serverCaseId = caseId;
    PagesSheetOk(this);
}

} // namespace ui
