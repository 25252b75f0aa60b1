/*
 * Implements the backstage pages for opening, saving, importing, sharing, exporting and help.
 * Apart from help, a page pairs a list of targets with sub-dialogs beside it: activation refills
 * the list through InitializeTargets, and a selection runs OnTargetChanged, which shows a
 * sub-dialog or acts at once. Sub-dialogs report back through callbacks that the page sets.
 * Import, share and export use one class that branches on TemplateId and keeps a record behind its
 * list items, so list and records are cleared together. Command buttons send to the main window,
 * while opening goes through the application services and saving through the case document.
 */
#include "ui/frame/backstage_pages.h"

#include <cwctype>

#include <wx/control.h>
#include <wx/dc.h>
#include <wx/stattext.h>

#include "core/file_util.h"
#include "core/log.h"
#include "core/res_string.h"
#include "core/settings_mgr.h"
#include "document/dossek_doc.h"
#include "ui/base/busy_pump.h"
#include "ui/base/icons.h"
#include "ui/base/task_dialog.h"
#include "ui/frame/frame_common.h"

namespace ui {

namespace {

constexpr uint32_t kBackstageBoxIconError = 0x10;
constexpr UINT kStrReadOnlySave = 221;

std::wstring PageText(int id) { return LoadResString(uint32_t(id)); }
// A string-table caption as shown: its "&" mnemonic marks removed.
std::wstring PageCaption(int id) { return wxControl::RemoveMnemonics(wxString(PageText(id))).ToStdWstring(); }

// Null when no application services are registered, so callers test the result before reading or
// writing a setting.
CSettingsMgr* PageSettings()
{
    IFrameAppServices* services = FrameAppServices();
    return services ? services->UserSettings() : nullptr;
}

std::wstring PageDefaultFolder()
{
    CSettingsMgr* settings = PageSettings();
    return settings ? settings->GetProfileStringW(L"Save", L"DefaultFolder", L"") : std::wstring();
}

// A command sent to the application's main window, as a button of a page sends it.
void SendToMainWindow(int id)
{
    if (CUiFrame* main = CUiFrame::MainFrame())
        if (!RefuseWhileBusy(unsigned(id)))
            SendCommand(main, UINT(id));
}

// A command's state as the main window's chain updates it (disabled without a handler).
CCmdUI MainWindowCommandState(int id)
{
    // Without a main window the state is disabled, so a button that depends on it is greyed
    // instead of sending a command nowhere.
    CCmdUI state{UINT(id)};
    if (CUiFrame* main = CUiFrame::MainFrame())
        state.DoUpdate(main, true);
    else
        state.m_enabled = false;
    return state;
}

// Whether the main window's chain has a handler for a command (buttons of commands
// other work handles stay disabled until it is installed).
bool MainWindowHandles(int id) { return MainWindowCommandState(id).m_enabled; }

// Carries the full spec behind a list row. The row holds a plain base pointer in item.target, and
// OnTargetChanged gets the spec back with a dynamic_cast; the page's m_targetRecords owns the
// object.
struct BackstageTargetRecord : CBackstageTarget {
    BackstageTargetSpec spec;
};

// Paints a button from its owner-draw state bits: frame, icon at the left, then a bold title with
// an optional wrapped description. The sub-dialog button passes an empty description and a 32
// pixel icon, the help buttons a description and 64 pixels.
void DrawCommandButton(wxDC& dc, const wxRect& rc, unsigned state, const wxBitmapBundle& icon,
                       const std::wstring& title, const std::wstring& description, int iconSize)
{
    const bool pressed = state & COwnerDrawButton::ODS_SELECTED;
    const bool hot = state & COwnerDrawButton::ODS_HOTLIGHT;
    const bool disabled = state & COwnerDrawButton::ODS_DISABLED;
    // Disabled overrides both highlights, and pressed wins over hot when both bits are set.
    if ((pressed || hot) && !disabled) {
        dc.SetBrush(wxBrush(pressed ? wxColour(194, 213, 242) : wxColour(213, 225, 242)));
        dc.SetPen(wxPen(wxColour(171, 195, 230)));
        dc.DrawRectangle(rc);
    } else {
        dc.SetBrush(*wxTRANSPARENT_BRUSH);
        dc.SetPen(wxPen(wxColour(225, 225, 225)));
        dc.DrawRectangle(rc);
    }
    int x = rc.x + 8;
    if (icon.IsOk()) {
        DrawBundleIcon(dc, icon, iconSize, x, rc.y + (rc.height - iconSize) / 2, disabled);
        x += iconSize + 8;
    }
    // Width left for text after the icon. For a button 240 wide at x 0 with a 64 pixel icon, x is
    // 8 + 64 + 8 = 80 and GetRight() is 239, so 239 - 80 - 4 leaves 155. A narrow button gives 0,
    // not a negative width.
    const int w = std::max(rc.GetRight() - x - 4, 0);
    wxFont font = dc.GetFont();
    dc.SetTextForeground(disabled ? wxColour(160, 160, 160) : wxColour(38, 38, 38));
    dc.SetFont(font.Bold());
    // Measured while the bold font is selected, because the title is drawn in bold and the normal
    // font would give a different cut.
    const wxString shownTitle = wxControl::Ellipsize(wxControl::RemoveMnemonics(wxString(title)), dc, wxELLIPSIZE_END, w);
    const int th = dc.GetTextExtent("Ag").y;
    if (description.empty()) {
        dc.DrawText(shownTitle, x, rc.y + (rc.height - th) / 2);
        return;
    }
    // The description wraps into the rest of the button, each line cut with an ellipsis;
    // the caption and its lines are centred vertically as one block.
    dc.SetFont(font);
    std::vector<wxString> lines;
    wxString line;
    // Greedy wrap: a word joins the line while the result still fits. A single word wider than the
    // button gets a line of its own and is shortened when drawn. The '\0' argument turns off
    // wxSplit's escape character, so backslashes in the text survive.
    for (const wxString& word : wxSplit(wxString(description), ' ', '\0')) {
        const wxString trial = line.empty() ? word : line + " " + word;
        if (!line.empty() && dc.GetTextExtent(trial).x > w) {
            lines.push_back(line);
            line = word;
        } else {
            line = trial;
        }
    }
    if (!line.empty())
        lines.push_back(line);
    const int lh = dc.GetTextExtent("Ag").y;
    constexpr int kMargin = 3;
    // Whole lines that fit under the title. With a height of 80 and both text heights 16, (80 - 6
    // - 16 - 3) / 16 gives 3. The inner max prevents a division by zero, and the outer one stops a
    // negative count from becoming a huge size_t.
    const size_t fits = size_t(std::max((rc.height - 2 * kMargin - th - kMargin) / std::max(lh, 1), 0));
    lines.resize(std::min(lines.size(), fits));
    const int block = th + kMargin + int(lines.size()) * lh;
    // Continuing that example, the block is 16 + 3 + 48 = 67 high and starts (80 - 67) / 2 = 6
    // below the button's top. The offset never falls below the margin, even when the title alone
    // fills the button.
    const int top = rc.y + std::max((rc.height - block) / 2, kMargin);
    dc.SetFont(font.Bold());
    dc.DrawText(shownTitle, x, top);
    dc.SetFont(font);
    dc.SetTextForeground(wxColour(0x6F, 0x6F, 0x6F));
    int y = top + th + kMargin;
    for (const wxString& l : lines) {
        dc.DrawText(wxControl::Ellipsize(l, dc, wxELLIPSIZE_END, w), x, y);
        y += lh;
    }
}

} // namespace

// ---- page base ----------------------------------------------------------------------

bool CBackstagePageBase::CreatePage(wxWindow* parent)
{
    if (!CreateFromTemplate(parent))
        return false;
    SetBackgroundColour(*wxWHITE);
    return true;
}

// Does nothing when the page has no view or the view has no close handler, so pages can call it
// without checking.
void CBackstagePageBase::CloseBackstage()
{
    if (m_view && m_view->onClose)
        m_view->onClose();
}

// The dialog starts hidden; ShowSubDialog reveals it once a target calls for it.
bool CBackstagePageSubDialog::CreateSub(wxWindow* parent)
{
    if (!CreateFromTemplate(parent)) {
        LOG_SCOPE(Log::ERR, "CBackstagePageHasTargetsBase::InitializeSubDialog", "Failed to create dialog! Error: 0");
        return false;
    }
    SetBackgroundColour(*wxWHITE);
    Hide();
    return true;
}

// ---- simple command sub-dialog ------------------------------------------------------

void CBackstagePageSimpleCommandSubDialog::DeclareControls(ControlBinder& binder)
{
    // The template item is created by hand as an owner-drawn button, and the pointer is kept so
    // that OnInitDialog can attach its handlers.
    binder.Bind(40589, [this](wxWindow* p, int wxId, const wxPoint& pos, const wxSize& size, const DialogItem&) -> wxWindow* {
        m_button = new COwnerDrawButton(p, wxId, pos, size);
        return m_button;
    });
}

bool CBackstagePageSimpleCommandSubDialog::OnInitDialog()
{
    if (m_button) {
        // The handler reads m_icon and m_text when it paints, not when it is set up. The setters
        // therefore only have to store the new value and call Refresh.
        m_button->drawItem = [this](wxDC& dc, const wxRect& rc, unsigned state) {
            DrawCommandButton(dc, rc, state, m_icon, m_text, L"", 32);
        };
        m_button->onClick = [this] {
            // A command of 0 means none has been set yet, and the click is ignored.
            if (m_command)
                SendToMainWindow(m_command);
        };
    }
    if (auto* text = GetDlgItem<wxStaticText>(40590))
        text->SetForegroundColour(wxColour(0x7F, 0x7F, 0x7F));
    return true;
}

void CBackstagePageSimpleCommandSubDialog::SetButtonText(const std::wstring& text, const std::wstring& tooltip)
{
    // The text is kept even when there is no button yet, but the tooltip goes straight to the
    // button and is not stored. Call this after the sub-dialog has been created.
    m_text = text;
    if (m_button) {
        m_button->SetToolTip(wxString(tooltip));
        m_button->Refresh();
    }
}

void CBackstagePageSimpleCommandSubDialog::SetButtonIcon(CIconRegistry& images, int commandId)
{
    // Without an image for the command the button keeps its icon.
    wxBitmapBundle icon = images.GetBundle(uint32_t(commandId), 0);
    if (!icon.IsOk())
        return;
    m_icon = icon;
    if (m_button)
        m_button->Refresh();
}

void CBackstagePageSimpleCommandSubDialog::SetDescription(const std::wstring& text)
{
    if (auto* d = GetDlgItem<wxStaticText>(40590)) {
        d->SetLabelText(wxString(text)); // plain text, no mnemonics
        // Wrap breaks the label at the control's current width, with 100 as the lower limit so
        // that a control not yet laid out does not wrap to almost nothing.
        d->Wrap(std::max(d->GetSize().x, 100));
    }
}

void CBackstagePageSimpleCommandSubDialog::SetCommand(int id)
{
    m_command = id;
    // The enabled state is sampled at this moment and not followed afterwards. Choosing a target
    // calls SetCommand again, which takes a fresh sample.
    if (m_button)
        m_button->Enable(MainWindowHandles(id));
}

// ---- targets page -------------------------------------------------------------------

void CBackstagePageHasTargetsBase::DeclareControls(ControlBinder& binder) { binder.Bind<CBackstageListBox>(kTargetsId, m_targets); }

// Derived pages call this first: it connects the list's selection change to OnSelchangeTargets.
// Skip() lets the normal size handling continue beside the page's own layout.
bool CBackstagePageHasTargetsBase::OnInitDialog()
{
    Bind(wxEVT_SIZE, [this](wxSizeEvent& e) {
        e.Skip();
        RefreshLayout();
    });
    if (m_targets)
        m_targets->onSelChange = [this] { OnSelchangeTargets(); };
    return true;
}

// Builds the labels and the dividing line, then selects the first row and runs the selection
// handler. Sub-dialogs and their callbacks should be in place before this call, because that
// handler may show one. The pages here pass no items and fill their lists on activation instead;
// null entries are skipped.
bool CBackstagePageHasTargetsBase::CreateLabelsAndTargets(const std::wstring& title, const std::wstring& subtitle,
                                                          const std::vector<const CBackstageListBoxItem*>& items)
{
    m_title = new CBackstageTitleLabel(this, title);
    m_subtitle = new CBackstageSubTitleLabel(this, subtitle);
    m_line = new CBackstageVerticalLine(this, wxPoint(0, 0), wxSize(1, 0));
    RefreshLayout();
    if (m_targets) {
        for (const CBackstageListBoxItem* item : items)
            if (item)
                m_targets->AddItem(*item);
        m_targets->SetCurSel(0);
    }
    OnSelchangeTargets();
    return true;
}

// Calling it again for a dialog that already has a handle changes nothing, so it is not listed
// twice. One that fails to create is not listed either, and layout and hiding pass it by. The list
// holds plain pointers, so the dialog must live as long as the page uses them.
void CBackstagePageHasTargetsBase::InitializeSubDialog(CBackstagePageSubDialog& dialog)
{
    if (dialog.GetHandle())
        return;
    if (dialog.CreateSub(this))
        m_subDialogs.push_back(&dialog);
}

bool CBackstagePageHasTargetsBase::OnSetActive()
{
    // The web editors store their diagrams first, so the page sees them.
    if (auto* frame = dynamic_cast<CFrameCommon*>(wxGetTopLevelParent(this)))
        SendMsg(frame, FrameMsg::StoreDiagrams);
    // The result decides about preselection: false leaves the refilled list without a selection
    // made here. The export page returns its list's preselect flag this way.
    if (!InitializeTargets())
        return true;
    if (m_targets && m_targets->GetCount() > 0) {
        m_targets->SetCurSel(0);
        // Called outright, so the right side is brought up to date whether or not SetCurSel raises
        // the change callback.
        OnSelchangeTargets();
    }
    return true;
}

void CBackstagePageHasTargetsBase::OnSelchangeTargets()
{
    if (!m_targets)
        return;
    const int sel = m_targets->GetCurSel();
    if (sel < 0)
        return;
    if (CBackstageListBoxItem* item = m_targets->GetItem(sel))
        OnTargetChanged(item);
    // The new target may have changed the subtitle, and the sub-dialogs sit below its bottom edge,
    // so positions are worked out again after the change.
    RefreshLayout();
}

bool CBackstagePageHasTargetsBase::ClearTargets()
{
    if (!m_targets || m_targets->GetCount() == 0) {
        m_targetRecords.clear();
        return false;
    }
    // The rows go first because they hold plain pointers to the records; destroying the records
    // earlier would leave those pointers dangling while the list still exists.
    m_targets->RemoveAllItems();
    m_targetRecords.clear();
    return true;
}

// Derives all positions from the list's rectangle. For a list at (30, 60) and 250 wide, the title
// goes to (30, 15), the line to x 280, and the subtitle and sub-dialogs to x 316. A title 50 high
// would reach 65, so it is cut to 60 - 15 = 45.
void CBackstagePageHasTargetsBase::RefreshLayout()
{
    if (!m_targets)
        return;
    const wxRect l = m_targets->GetRect();
    if (m_title) {
        // The title stops where the list starts, so the list keeps its pointer events.
        m_title->Move(l.x, l.x / 2);
        const wxSize size = m_title->GetSize();
        if (l.x / 2 + size.y > l.y) {
            m_title->SetSize(size.x, std::max(l.y - l.x / 2, 1));
            m_targets->Refresh();
        }
    }
    if (m_line)
        m_line->SetSize(l.GetRight() + 1, l.y, m_line->GetSize().x, l.height);
    int y = l.y;
    if (m_subtitle) {
        m_subtitle->Move(l.GetRight() + 1 + 36, l.y);
        y = m_subtitle->GetRect().GetBottom() + 1 + 18;
    }
    PositionSubDialogs(l.GetRight() + 1 + 36, y);
}

// Gives all sub-dialogs the same area, from the given corner to the client area's far edges. They
// share it because ShowSubDialog keeps one visible at a time; a window smaller than the corner
// gives size 0.
void CBackstagePageHasTargetsBase::PositionSubDialogs(int x, int y)
{
    const wxSize size = GetClientSize();
    for (CBackstagePageSubDialog* d : m_subDialogs)
        d->SetSize(x, y, std::max(size.x - x, 0), std::max(size.y - y, 0));
}

// Hides the others before showing the chosen one, so two never overlap. Passing null hides them
// all.
void CBackstagePageHasTargetsBase::ShowSubDialog(wxWindow* dialog)
{
    for (CBackstagePageSubDialog* d : m_subDialogs)
        if (d != dialog)
            d->Hide();
    if (dialog) {
        dialog->Show();
        dialog->SetFocus();
    }
}

wxWindow* CBackstagePageHasTargetsBase::ShownSubDialog() const
{
    for (CBackstagePageSubDialog* d : m_subDialogs)
        if (d->IsShown())
            return d;
    return nullptr;
}

bool CBackstagePageHasTargetsBase::PromptFileName(std::wstring& path, bool open)
{
    IFrameAppServices* services = FrameAppServices();
    return services && services->PromptFileName(path, open);
}

void CBackstagePageHasTargetsBase::AddSpec(const BackstageItemSpec& spec, CBackstageListBox& list)
{
    CBackstageListBoxItem item;
    item.kind = spec.kind;
    item.id = spec.iconId;
    // A non-zero resource id takes precedence over the literal text. The caption loses its
    // mnemonic marks, while the description below is loaded unchanged.
    item.text = spec.textId ? PageCaption(spec.textId) : spec.text;
    item.detail = spec.detail;
    item.description = spec.descriptionId ? PageText(spec.descriptionId) : std::wstring();
    item.data = spec.data;
    if (spec.kind != CBackstageListBoxItem::kSeparator)
        item.image = m_images.GetBundle(uint32_t(spec.iconId), 0);
    list.AddItem(item);
}

// ---- Open page ----------------------------------------------------------------------

void CBackstagePageOpenRecentDlg::DeclareControls(ControlBinder& binder) { binder.Bind<CBackstageListBox>(5120, m_list); }

bool CBackstagePageOpenRecentDlg::OnInitDialog()
{
    if (!m_list)
        return true;
    m_list->SetEmptyText(PageText(40537));
    m_list->SetChoosesOnClickOrEnter(true);
    GraphicsUtilIcons::LoadVectorIcon(m_images, 104048, 104049, 41054);
    Bind(wxEVT_SIZE, [this](wxSizeEvent& e) {
        e.Skip();
        // The list takes three quarters of the dialog's height less 36, so 400 gives 264. Heights
        // up to 48 give 0.
        if (m_list) // keeps its own width
            m_list->SetSize(0, 0, m_list->GetSize().x, std::max(int(float(e.GetSize().y) * 0.75f - 36.0f), 0));
    });
    m_list->onSelChange = [this] {
        const int sel = m_list->GetCurSel();
        CBackstageListBoxItem* item = m_list->GetItem(sel);
        // Clearing the selection below may raise this callback again; with no row selected it ends
        // here and does not report a second choice.
        if (sel < 0 || !item)
            return;
        m_list->SetCurSel(-1); // never shows a selection
        // The row's data packs two 16-bit numbers, the index in the low half and the type above
        // it. A value of 3 therefore means index 3 and type 0.
        if (onItemChosen)
            onItemChosen(int(item->data & 0xFFFF), int((item->data >> 16) & 0xFFFF));
    };
    return true;
}

// Rebuilds the list from the services' recent files. The list is emptied before the services are
// checked, so without them no old rows remain.
void CBackstagePageOpenRecentDlg::RefreshRecentDocuments()
{
    if (!m_list || !GetHandle())
        return;
    m_list->RemoveAllItems();
    IFrameAppServices* services = FrameAppServices();
    if (!services)
        return;
    for (const RecentDocumentItem& r : ListRecentDocuments(services->RecentFiles())) {
        CBackstageListBoxItem item;
        item.kind = CBackstageListBoxItem::kMedium;
        item.id = 41054;
        item.image = m_images.GetBundle(41054, 0);
        item.text = r.name;
        item.detail = r.folder;
        // Stores the entry's own index and not the row number, because OnRecentDocumentChosen uses
        // it to look the path up in RecentFiles(). Indexes below 65536 leave the type half at 0,
        // the one type accepted there.
        item.data = uintptr_t(r.index);
        m_list->AddItem(item);
    }
}

void CBackstagePageComputerDlg::DeclareControls(ControlBinder& binder) { binder.Bind<CBackstageListBox>(5120, m_list); }

bool CBackstagePageComputerDlg::OnInitDialog()
{
    if (!m_list)
        return true;
    m_list->SetEmptyText(PageText(40536));
    m_list->SetChoosesOnClickOrEnter(true);
    GraphicsUtilIcons::LoadVectorIcon(m_images, 104044, 104045, 41052);
    GraphicsUtilIcons::LoadVectorIcon(m_images, 104046, 104047, 41053);
    Bind(wxEVT_SIZE, [this](wxSizeEvent& e) {
        e.Skip();
        if (m_list) // keeps its own width
            m_list->SetSize(0, 0, m_list->GetSize().x, std::max(int(float(e.GetSize().y) * 0.75f - 36.0f), 0));
    });
    m_list->onSelChange = [this] {
        const int sel = m_list->GetCurSel();
        CBackstageListBoxItem* item = m_list->GetItem(sel);
        if (sel < 0 || !item)
            return;
        m_list->SetCurSel(-1);
        // Copied out of the row, so the path stays valid even if the callback rebuilds the list
        // and the item goes away.
        const std::wstring folder = item->detail;
        if (CSettingsMgr* settings = PageSettings()) {
            const std::wstring def = settings->GetProfileStringW(L"Save", L"DefaultFolder", L"");
            auto lower = [](std::wstring s) {
                for (wchar_t& c : s)
                    c = wchar_t(std::towlower(wint_t(c)));
                return s;
            };
            // The choice is remembered as DefaultOtherFolder unless it is the default folder
            // itself, compared without regard to case. With a default of "/Cases", choosing
            // "/cases" writes nothing; with no default set, whatever is chosen is written.
            if (def.empty() || lower(def) != lower(folder))
                settings->WriteProfileStringW(L"Save", L"DefaultOtherFolder", folder);
        }
        if (onFolderChosen)
            onFolderChosen(folder);
    };
    RefreshFolders();
    return true;
}

void CBackstagePageComputerDlg::RefreshFolders()
{
    if (!m_list)
        return;
    m_list->RemoveAllItems();
    IFrameAppServices* services = FrameAppServices();
    if (!services)
        return;
    std::vector<std::wstring> folders = services->RecentFolders();
    // At most the first three recent folders are passed on; the documents folder is handed over
    // separately and does not count towards the three.
    if (folders.size() > 3)
        folders.resize(3);
    for (const BackstageItemSpec& spec : ComputerFolderItems(folders, services->DocumentsFolder())) {
        CBackstageListBoxItem item;
        item.kind = spec.kind;
        item.id = spec.iconId;
        item.text = spec.text;
        item.detail = spec.detail;
        item.data = spec.data;
        if (spec.kind != CBackstageListBoxItem::kSeparator)
            item.image = m_images.GetBundle(uint32_t(spec.iconId), 0);
        m_list->AddItem(item);
    }
}

bool CBackstagePageOpen::OnInitDialog()
{
    // The order matters: the base connects the list, the sub-dialogs get their callbacks, the
    // icons are loaded, and CreateLabelsAndTargets comes last because it may already run
    // OnTargetChanged.
    CBackstagePageHasTargetsBase::OnInitDialog();
    InitializeSubDialog(m_recent);
    m_recent.onItemChosen = [this](int index, int type) { OnRecentDocumentChosen(index, type); };
    InitializeSubDialog(m_computer);
    m_computer.onFolderChosen = [this](const std::wstring& folder) { OnFolderChosen(folder); };
    GraphicsUtilIcons::LoadVectorIcon(m_images, 104038, 104039, 41049);
    GraphicsUtilIcons::LoadVectorIcon(m_images, 104040, 104041, 41050);
    GraphicsUtilIcons::LoadVectorIcon(m_images, 104042, 104043, 41051);
    CreateLabelsAndTargets(PageText(40527), PageText(40530));
    return true;
}

bool CBackstagePageOpen::OnSetActive()
{
    if (m_recent.GetHandle())
        m_recent.RefreshRecentDocuments();
    return CBackstagePageHasTargetsBase::OnSetActive();
}

bool CBackstagePageOpen::InitializeTargets()
{
    ClearTargets();
    if (!m_targets)
        return false;
    for (const BackstageItemSpec& spec : OpenPageTargets(PageDefaultFolder()))
        AddSpec(spec, *m_targets);
    return true;
}

// The row's data selects the action: 0 shows recent documents, 2 shows the folders, 1 asks for a
// file starting from the default folder, and 3 asks without a starting path. A separator counts as
// 0, and other values are ignored.
void CBackstagePageOpen::OnTargetChanged(CBackstageListBoxItem* item)
{
    if (!item)
        return;
    auto showRecent = [this] {
        if (m_subtitle)
            m_subtitle->SetText(PageText(40530));
        m_recent.RefreshRecentDocuments();
        ShowSubDialog(&m_recent);
    };
    if (item->kind == CBackstageListBoxItem::kSeparator || item->data == 0) {
        showRecent();
        return;
    }
    if (item->data == 2) {
        if (m_subtitle)
            m_subtitle->SetText(PageText(40531));
        m_computer.RefreshFolders();
        ShowSubDialog(&m_computer);
        return;
    }
    if (item->data != 1 && item->data != 3)
        return;
    // Read before the selection moves and the page changes, so the code below no longer depends on
    // the item pointer.
    const uintptr_t data = item->data;
    // One-shot actions: the list goes back to the recent documents at once.
    m_targets->SetCurSel(0);
    showRecent();
    std::wstring path;
    CSettingsMgr* settings = PageSettings();
    if (data == 1) {
        path = PageDefaultFolder();
        // An existing folder gets a trailing slash, "/cases" becoming "/cases/"; one that already
        // ends in a slash is left alone.
        if (FileUtil::IsDir(path) && path.back() != L'/')
            path += L'/';
    } else if (settings) {
        settings->WriteProfileInt(L"Save", L"DefaultFolderBrowse", 1);
    }
    // If the prompt returns false the backstage stays open. It is closed only once there is a file
    // to open.
    if (!PromptFileName(path, true))
        return;
    CloseBackstage();
    if (IFrameAppServices* services = FrameAppServices())
        services->OpenDocumentFile(path, true);
}

void CBackstagePageOpen::OnRecentDocumentChosen(int index, int type)
{
    IFrameAppServices* services = FrameAppServices();
    if (type != 0 || !services)
        return;
    const std::vector<std::wstring> recent = services->RecentFiles();
    // The recent files are read afresh on the click, so the stored index is checked against the
    // current list. With four entries, index 4 is refused, as is an entry that is empty.
    if (index < 0 || size_t(index) >= recent.size() || recent[size_t(index)].empty())
        return;
    const std::wstring path = recent[size_t(index)];
    CloseBackstage();
    services->OpenDocumentFile(path, false);
}

void CBackstagePageOpen::OnFolderChosen(const std::wstring& folder)
{
    // The chosen folder is the prompt's starting value; the prompt changes this copy to the file
    // that is then opened.
    std::wstring path = folder;
    if (!PromptFileName(path, true))
        return;
    CloseBackstage();
    if (IFrameAppServices* services = FrameAppServices())
        services->OpenDocumentFile(path, true);
}

// ---- Save As page -------------------------------------------------------------------

bool CBackstagePageSaveAs::OnInitDialog()
{
    CBackstagePageHasTargetsBase::OnInitDialog();
    InitializeSubDialog(m_computer);
    // The folder argument can be ignored because the folder list has already recorded it in the
    // settings, where it differs from the default, before calling back. The save is then made
    // without a path.
    m_computer.onFolderChosen = [this](const std::wstring&) { DoSaveDocument(); };
    GraphicsUtilIcons::LoadVectorIcon(m_images, 104040, 104041, 41050);
    GraphicsUtilIcons::LoadVectorIcon(m_images, 104046, 104047, 41053);
    GraphicsUtilIcons::LoadVectorIcon(m_images, 104042, 104043, 41051);
    CreateLabelsAndTargets(PageText(40532), PageText(40531));
    return true;
}

bool CBackstagePageSaveAs::OnSetActive()
{
    m_computer.RefreshFolders();
    return CBackstagePageHasTargetsBase::OnSetActive();
}

bool CBackstagePageSaveAs::InitializeTargets()
{
    ClearTargets();
    if (!m_targets)
        return false;
    for (const BackstageItemSpec& spec : SaveAsPageTargets(PageDefaultFolder()))
        AddSpec(spec, *m_targets);
    return true;
}

// Data 2 only shows the folders. Data 1 moves the selection to the first row, shows the folders
// and then saves. Data 3 sets DefaultFolderBrowse to 0, where the Open page sets 1, and saves.
// Other values do nothing.
void CBackstagePageSaveAs::OnTargetChanged(CBackstageListBoxItem* item)
{
    if (!item)
        return;
    auto showComputer = [this] {
        if (m_subtitle)
            m_subtitle->SetText(PageText(40533));
        m_computer.RefreshFolders();
        ShowSubDialog(&m_computer);
    };
    if (item->data == 2) {
        showComputer();
    } else if (item->data == 1) {
        m_targets->SetCurSel(0);
        showComputer();
        DoSaveDocument();
    } else if (item->data == 3) {
        if (CSettingsMgr* settings = PageSettings())
            settings->WriteProfileInt(L"Save", L"DefaultFolderBrowse", 0);
        DoSaveDocument();
    }
}

void CBackstagePageSaveAs::DoSaveDocument()
{
    CDossekDoc* doc = m_frame ? m_frame->GetCaseDocument() : nullptr;
    // A read-only case is not saved, and says so.
    if (doc && doc->GetReadOnly()) {
        AppMessage(LoadResString(kStrReadOnlySave), kBackstageBoxIconError);
        LOG_SCOPE(Log::ERR, "CBackstagePageSaveAs::_DoSaveDocument", "Failed to save document to ''");
        return;
    }
    // The frame needs no test here, since a document can only have come from it. The title is
    // refreshed after a successful save; a failed save and a missing document both end at the log
    // line below.
    if (doc && doc->DoSave(L"", true)) {
        m_frame->OnUpdateFrameTitle();
        return;
    }
    LOG_SCOPE(Log::ERR, "CBackstagePageSaveAs::_DoSaveDocument", "Failed to save document to ''");
}

// ---- Import, Share, Export ----------------------------------------------------------

bool CBackstagePageCommandTargets::OnInitDialog()
{
    CBackstagePageHasTargetsBase::OnInitDialog();
    const int t = TemplateId();
    // Has to come before the button setters: the tooltip is applied to the existing button and
    // would be lost without one. What follows depends on the template, 808 for import, 809 for
    // share and the rest for export.
    InitializeSubDialog(m_command);
    if (t == 808) {
        if (m_targets)
            m_targets->SetEmptyText(PageText(40560));
        m_command.SetButtonText(PageText(40557), PageText(40558));
        for (uint32_t id : {40979u, 32826u, 41020u})
            GraphicsUtilIcons::LoadVectorIcon(m_images, 104036, 104037, id);
        CreateLabelsAndTargets(PageText(40555), L"");
    } else if (t == 809) {
        if (m_targets)
            m_targets->SetEmptyText(PageText(40564));
        // Loaded before SetButtonIcon asks for 41058, because that call keeps the old icon when
        // the registry has no image under the id.
        GraphicsUtilIcons::LoadVectorIcon(m_images, 104054, 104055, 41058);
        m_command.SetButtonText(PageText(40565), PageText(40566));
        m_command.SetButtonIcon(m_images, 41058);
        CreateLabelsAndTargets(PageText(40561), L"");
    } else {
        if (m_targets)
            m_targets->SetEmptyText(PageText(40553));
        m_command.SetButtonText(PageText(40543), PageText(40544));
        GraphicsUtilIcons::LoadVectorIcon(m_images, 104028, 104029, 40011);
        GraphicsUtilIcons::LoadVectorIcon(m_images, 104030, 104031, 40049);
        GraphicsUtilIcons::LoadVectorIcon(m_images, 104032, 104033, 40107);
        GraphicsUtilIcons::LoadVectorIcon(m_images, 104034, 104035, 40104);
        GraphicsUtilIcons::LoadVectorIcon(m_images, 104034, 104035, 40105);
        GraphicsUtilIcons::LoadVectorIcon(m_images, 104050, 104051, 41056);
        CreateLabelsAndTargets(PageText(40539), L"");
    }
    return true;
}

void CBackstagePageCommandTargets::AddTarget(const BackstageTargetSpec& spec)
{
    if (!m_targets)
        return;
    auto record = std::make_unique<BackstageTargetRecord>();
    record->spec = spec;
    CBackstageListBoxItem item;
    item.kind = CBackstageListBoxItem::kLarge;
    item.id = spec.iconId;
    item.image = m_images.GetBundle(uint32_t(spec.iconId), 0);
    item.text = spec.titleId ? PageCaption(spec.titleId) : spec.title;
    // The row gets a plain pointer to the record. Moving the unique_ptr into m_targetRecords later
    // does not move the record itself, so the pointer stays good; if the row cannot be added, the
    // record is freed on return.
    item.target = record.get();
    if (!m_targets->AddItem(item)) {
        const int t = TemplateId();
        const wchar_t* what = t == 808 ? L"import" : t == 809 ? L"share" : L"export";
        LOG_SCOPE(Log::WRN, "CBackstagePage::_InsertListBoxItem",
                  std::wstring(L"Failed to add ") + what + L" target '" + item.text + L"' to list box! Error: 0");
        return;
    }
    m_targetRecords.push_back(std::move(record));
}

// Import and share return true, so their first row is selected; for export the target list
// decides. Old rows and records are dropped first, which keeps repeated activation from piling up
// duplicates.
bool CBackstagePageCommandTargets::InitializeTargets()
{
    ClearTargets();
    IFrameAppServices* services = FrameAppServices();
    const bool reader = services && services->IsReaderMode();
    const int t = TemplateId();
    if (t == 808) {
        for (const BackstageTargetSpec& spec : ImportTargets(reader))
            AddTarget(spec);
        return true;
    }
    if (t == 809) {
        AddTarget(ShareTarget());
        // The state upload joins the page when the case's formset offers it, under the
        // text its update gives.
        if (const CCmdUI upload = MainWindowCommandState(kShareUploadCommand); upload.m_enabled && upload.TextSet())
            AddTarget({1, kShareUploadCommand, 41058, 0, upload.Text(), 0, L"", L""});
        return true;
    }
    CDossekDoc* doc = m_frame ? m_frame->GetCaseDocument() : nullptr;
    std::vector<CustomExportDefinition> defs;
    std::wstring p1, p2;
    // Custom exports and formset properties need both a document and the services. Without them
    // they stay empty, and ExportTargets still gets usable arguments: type 0 without a document,
    // "en-US" without services.
    if (doc && services) {
        defs = services->CustomExports(*doc);
        p1 = services->FormsetMasterProperty(*doc, 1);
        p2 = services->FormsetMasterProperty(*doc, 2);
    }
    const ExportTargetList list = ExportTargets(doc ? doc->GetDocType() : 0, doc != nullptr, defs,
                                                services ? services->UserLocale() : L"en-US", reader, p1, p2);
    for (const BackstageTargetSpec& spec : list.targets)
        AddTarget(spec);
    return list.preselect;
}

void CBackstagePageCommandTargets::OnTargetChanged(CBackstageListBoxItem* item)
{
    // The cast gives null for a row without a target as well as for a target of another type, so
    // both take the branch below.
    auto* record = item ? dynamic_cast<BackstageTargetRecord*>(item->target) : nullptr;
    if (!record) {
        // Import shows its command whatever the item; the other pages ignore it.
        if (TemplateId() == 808)
            ShowSubDialog(&m_command);
        return;
    }
    const BackstageTargetSpec& spec = record->spec;
    if (TemplateId() == 809 && spec.kind != 1) {
        LOG_SCOPE(Log::WRN, "CBackstagePageShare::OnTargetChanged",
                  "Unknown share target type (" + std::to_string(spec.kind) + "); ignoring.");
        return;
    }
    const std::wstring title = spec.titleId ? PageCaption(spec.titleId) : spec.title;
    if (m_subtitle)
        m_subtitle->SetText(title);
    // A literal description wins over the resource id here, the reverse of the title, where a
    // non-zero id wins.
    m_command.SetDescription(spec.descriptionId && spec.description.empty() ? PageText(spec.descriptionId)
                                                                             : spec.description);
    // Share images are registered under the icon id, those of import and export under the command
    // id, so the lookup key depends on the page.
    m_command.SetButtonIcon(m_images, TemplateId() == 809 ? spec.iconId : spec.command);
    if (TemplateId() == 809) {
        // The upload's button says what it does; the mail target keeps the page's text.
        const bool upload = spec.command == kShareUploadCommand;
        m_command.SetButtonText(upload ? title : PageText(40565), upload ? title : PageText(40566));
    }
    m_command.SetCommand(spec.command);
    ShowSubDialog(&m_command);
}

// ---- Help ---------------------------------------------------------------------------

bool CBackstagePageHelp::OnInitDialog()
{
    m_title = new CBackstageTitleLabel(this, PageText(41081), wxPoint(33, 0));
    IFrameAppServices* services = FrameAppServices();
    const bool reader = services && services->IsReaderMode();
    // False when there are no services, no path for the id, an empty path or no file at it. The
    // result tells HelpButtons which of the three documents can be offered.
    auto installed = [services](UINT id) {
        const std::optional<std::wstring> path = services ? services->HelpDocumentPath(id) : std::nullopt;
        return path && !path->empty() && FileUtil::FileExists(*path);
    };
    // Every button's icons are loaded, shown or not.
    for (const HelpButtonSpec& b : HelpButtons(false, true, true, true))
        GraphicsUtilIcons::LoadVectorIcon(m_images, b.disabledIcon, b.normalIcon, uint32_t(b.command));
    for (const HelpButtonSpec& b : HelpButtons(reader, installed(33145), installed(40157), installed(40158))) {
        // The page, as wx parent, owns the button; m_buttons just refers to it for layout. All
        // buttons start at (0, 0) and get their places when the size event runs LayOutButtons.
        auto* button = new COwnerDrawButton(this, WindowId(b.command), wxPoint(0, 0), wxSize(240, 80));
        button->SetCommandId(b.command);
        const wxBitmapBundle icon = m_images.GetBundle(uint32_t(b.command), 0);
        const std::wstring title = PageText(b.captionId), description = PageText(b.descriptionId);
        // Captured by value because the handler runs long after this loop's locals are gone.
        button->drawItem = [icon, title, description](wxDC& dc, const wxRect& rc, unsigned state) {
            DrawCommandButton(dc, rc, state, icon, title, description, 64);
        };
        const int command = b.command;
        // A click goes to the main window as the command; the backstage stays open.
        button->onClick = [command] { SendToMainWindow(command); };
        m_buttons.push_back(button);
    }
    Bind(wxEVT_SIZE, [this](wxSizeEvent& e) {
        e.Skip();
        LayOutButtons();
    });
    return true;
}

// Keeps the title's x and sets its y to half of that, so the title created at x 33 sits at y 16.
// The buttons then take the grid cells in creation order, one cell per button; the grid depends on
// the client height and not on the width.
void CBackstagePageHelp::LayOutButtons()
{
    if (m_title)
        m_title->Move(m_title->GetPosition().x, m_title->GetPosition().x / 2);
    const std::vector<POINT> cells = HelpGridPositions(int(m_buttons.size()), GetClientSize().y);
    for (size_t i = 0; i < m_buttons.size(); ++i)
        m_buttons[i]->Move(int(cells[i].x), int(cells[i].y));
}

} // namespace ui
