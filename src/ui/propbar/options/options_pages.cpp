/*
 * Runs the pages of the options sheet: it fills their controls, answers their buttons and lists,
 * and checks the input before a page may be left. The pages share the sheet's OptionFields and
 * units, so a choice on one page can change what another offers, as the locale does for the
 * default regions. LoadControls and DoDataExchange bring fields to controls, and OnKillActive
 * refuses to leave on bad input or takes the values over. Most edits stay in the fields until the
 * sheet stores them, but the template refresh writes its folders at once and the symbol pages
 * change the host's choice lists directly.
 */
#include "ui/propbar/options/options_pages.h"

#include <algorithm>
#include <cmath>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/dcclient.h>
#include <wx/listctrl.h>
#include <wx/propgrid/manager.h>
#include <wx/propgrid/propgrid.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

#include "capture/image/is_extended.h"
#include "core/file_util.h"
#include "core/res_string.h"
#include "core/settings_mgr.h"
#include "core/text_util.h"
#include "ui/base/controls.h"
#include "ui/base/icons.h"
#include "ui/base/small_controls.h"
#include "ui/base/task_dialog.h"

namespace options {

namespace {

constexpr uint32_t kOptPageWarning = 0x30, kOptPageInfo = 0x40, kOptPageError = 0x10, kOptPageYesNoQuestion = 0x24;
constexpr intptr_t kOptPageYes = 6;
constexpr int kOptPageRangeMessage = 5801;

std::wstring OptPageFormat(const std::wstring& text, std::initializer_list<std::wstring_view> args)
{
    return GlobalUtil::FormatPlaceholders(text, args);
}

// A button of the page's template, by its template id.
void OnOptPageButton(ui::CUiPage& page, int id, std::function<void()> fn)
{
    // Button events are command events and travel up from the control to the page, so the handler
    // is bound on the page and filtered by id. The button itself need not exist.
    page.Bind(wxEVT_BUTTON, [fn = std::move(fn)](wxCommandEvent&) { fn(); }, ui::WindowId(id));
}

void OnOptPageCheck(ui::CUiPage& page, int id, std::function<void()> fn)
{
    page.Bind(wxEVT_CHECKBOX, [fn = std::move(fn)](wxCommandEvent&) { fn(); }, ui::WindowId(id));
}

void OnOptPageChoice(ui::CUiPage& page, int id, std::function<void()> fn)
{
    page.Bind(wxEVT_CHOICE, [fn = std::move(fn)](wxCommandEvent&) { fn(); }, ui::WindowId(id));
    page.Bind(wxEVT_COMBOBOX, [fn](wxCommandEvent&) { fn(); }, ui::WindowId(id));
}

void FocusOptPageField(ui::CUiPage& page, int id)
{
    // The focus is set after the current event has been handled, so the page change or message box
    // still in progress does not take it away again.
    if (wxWindow* field = page.GetDlgItem(id))
        page.CallAfter([field] { field->SetFocus(); });
}

// Reads a whole number and accepts blanks around it: "12 " gives 12, "12px" is refused. Empty text
// and numbers too large for an int make stoi throw, which also ends as false. On failure `out`
// keeps its old value, and callers rely on that.
bool OptPageTextToInt(const std::wstring& text, int& out)
{
    try {
        size_t used = 0;
        const int v = std::stoi(text, &used);
        if (text.find_first_not_of(L" \t", used) != std::wstring::npos)
            return false;
        out = v;
        return true;
    } catch (...) {
        return false;
    }
}

// Works as the integer version does, with two differences that matter to callers: stod also
// accepts "nan" and "inf", so the range must be checked afterwards, and it expects the decimal
// sign of the current C locale.
bool OptPageTextToDouble(const std::wstring& text, double& out)
{
    try {
        size_t used = 0;
        const double v = std::stod(text, &used);
        if (text.find_first_not_of(L" \t", used) != std::wstring::npos)
            return false;
        out = v;
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace

// Checks that a folder exists and tells the user when it does not. An empty path passes, since it
// means that no folder is set.
bool ValidateFolderPath(const std::wstring& path)
{
    if (path.empty())
        return true;
    if (FileUtil::IsDir(path))
        return true;
    // A missing folder on a local drive gets another message than one elsewhere.
    const int id = FileUtil::IsLocalDrive(path) ? 40826 : 40716;
    ui::AppMessage(OptPageFormat(LoadResString(id), {path}), kOptPageWarning);
    return false;
}

// Puts a small icon on a browse button. Each missing piece ends the work without a message, and
// the button then stays as the template made it.
void InitBrowseButton(ui::CUiPage& page, int buttonId)
{
    auto* button = page.GetDlgItem<wxButton>(buttonId);
    if (!button)
        return;
    const wxIconBundle icons = ui::LoadIconBundle(3001);
    if (icons.IsEmpty())
        return;
    // An exact 16 by 16 image is taken when the bundle has one, otherwise a larger one is
    // preferred, because scaling down looks better than scaling up.
    const wxIcon icon = icons.GetIcon(wxSize(16, 16), wxIconBundle::FALLBACK_NEAREST_LARGER);
    if (!icon.IsOk())
        return;
    wxBitmap bitmap(icon);
    if (bitmap.GetWidth() != 16)
        bitmap = wxBitmap(bitmap.ConvertToImage().Scale(16, 16, wxIMAGE_QUALITY_HIGH));
    button->SetBitmap(bitmap);
}

// Shows the full path as a tip, for edits too narrow to display it. With `follow` a handler is
// bound as well, so a later call for the same edit must pass false, or it would gain one more
// handler each time.
void ShowFolderPathTips(ui::CUiPage& page, std::initializer_list<int> editIds, bool follow)
{
    for (int id : editIds) {
        auto* edit = page.GetDlgItem<wxTextCtrl>(id);
        if (!edit)
            continue;
        edit->SetToolTip(edit->GetValue());
        if (!follow)
            continue;
        edit->Bind(wxEVT_TEXT, [edit](wxCommandEvent& e) {
            edit->SetToolTip(edit->GetValue());
            // Lets other handlers of the text event run too.
            e.Skip();
        });
    }
}

// ---- Export ----------------------------------------------------------------------

namespace {

// One number field: its edit, the spin beside it, the lowest and highest values allowed, both
// included, and the step of the spin.
struct ExportSpinRange {
    int edit, spin, low, high, step;
};
// In the order width, height, margin. LoadControls and OnKillActive pair the rows with their own
// arrays by position, so the order must stay the same in all three places. The same limits serve
// the spins and the check of typed text.
constexpr ExportSpinRange kExportSpins[3] = {
    {4091, 4135, 100, 10000, 100}, {4092, 4131, 100, 10000, 100}, {4093, 4133, 0, 5000, 10}};

} // namespace

bool CExportOptPage::OnInitDialog()
{
    for (const ExportSpinRange& r : kExportSpins)
        if (auto* spin = GetDlgItem<ui::CUpDownCtrl>(r.spin)) {
            spin->SetRange32(r.low, r.high);
            spin->SetAccel(r.step);
            spin->SetBuddy(GetDlgItem(r.edit));
        }
    if (auto* res = GetDlgItem<wxItemContainer>(4286)) {
        res->Clear();
        // The position in this list is what ppiChoice holds, and the settings give 0 as 300, 1 as
        // 150 and 2 as 75. Another order here would store the wrong resolution.
        for (int id : {41044, 41045, 41043})
            res->Append(wxString(LoadResString(id)));
    }
    if (auto* note = GetDlgItem<wxStaticText>(4248))
        note->SetLabel(wxString(GlobalUtil::ReplaceAll(note->GetLabel().ToStdWstring(), L"%1%",
                                                       GetOptionsSheet().Host().AppName())));
    // The spin counts in tenths while the edit shows a fraction: at position 7 a step up gives (7
    // + 1) / 10, shown as 0.80. A step that would leave the range 0 to 1 does not touch the edit.
    if (auto* spin = GetDlgItem<ui::CUpDownCtrl>(4134))
        spin->onDelta = [this](int32_t pos, int32_t delta) {
            const double q = double(pos + delta) / 10.0;
            if (q >= 0 && q <= 1) {
                wchar_t text[32];
                std::swprintf(text, 32, L"%.02f", q);
                if (auto* edit = GetDlgItem<wxTextCtrl>(4094))
                    edit->ChangeValue(wxString(text));
            }
            return false;
        };
    OnOptPageChoice(*this, 4129, [this] {
        ApplyExportOnSaveRule();
        ShowJpegControls();
    });
    // The rule looks at the selected format and the state of the box, so it runs after the base
    // class's set-up, and only if that succeeded. The comma expression keeps the result true in
    // that case.
    return kPropertyPage::OnInitDialog() && (ApplyExportOnSaveRule(), true);
}

void CExportOptPage::DoDataExchange(ui::CDataExchange& dx)
{
    ExportFields& x = GetOptionsSheet().Fields().exportPage;
    ui::DDX_Text(dx, 4091, x.width);
    ui::DDX_Text(dx, 4092, x.height);
    ui::DDX_Text(dx, 4093, x.margin);
    ui::DDX_Text(dx, 4094, x.jpgQuality);
    ui::DDX_Check(dx, 4969, x.exportOnSave);
    ui::DDX_Check(dx, 41040, x.includeFmm);
}

// Fills the page from the fields. The format must be selected before ShowJpegControls, which reads
// the selection.
void CExportOptPage::LoadControls()
{
    ExportFields& x = GetOptionsSheet().Fields().exportPage;
    const int values[3] = {x.width, x.height, x.margin};
    for (size_t i = 0; i < 3; ++i)
        if (auto* spin = GetDlgItem<ui::CUpDownCtrl>(kExportSpins[i].spin))
            spin->SetPos32(values[i]);
    if (auto* spin = GetDlgItem<ui::CUpDownCtrl>(4134)) {
        spin->SetRange32(0, 10);
        double q = 0;
        // Not a number (nan) gives 0 as an unreadable text; the spin keeps to its range.
        spin->SetPos32(OptPageTextToDouble(x.jpgQuality, q) && !std::isnan(q) ? int(std::clamp(q * 10, 0.0, 10.0)) : 0);
    }
    // Any value outside the list, such as the -1 for a stored resolution with no choice of its
    // own, shows no selection.
    if (auto* res = GetDlgItem<wxItemContainer>(4286))
        res->SetSelection(x.ppiChoice >= 0 && x.ppiChoice < 3 ? x.ppiChoice : wxNOT_FOUND);
    if (auto* formats = GetDlgItem<wxItemContainer>(4129)) {
        formats->Clear();
        const auto list = GetOptionsSheet().Host().ExportFormats();
        for (const auto& f : list)
            formats->Append(wxString(f.name));
        // The format is found by its MIME type and the first match wins. With no match nothing is
        // selected, which also makes export on save unavailable.
        for (size_t i = 0; i < list.size(); ++i)
            if (list[i].mime == x.formatImg) {
                formats->SetSelection(int(i));
                break;
            }
    }
    // Comes after the spins are placed, so the edits end up with the exact field values; a quality
    // of ".75" stays so although its spin can only stand on tenths.
    UpdateData(false);
    ShowJpegControls();
}

// Takes the controls over into the fields without checking ranges; OnKillActive does that before
// it calls this.
void CExportOptPage::StoreControls()
{
    // A page that was never made has no controls to read, so the values loaded from the settings
    // stay.
    if (!IsMade())
        return;
    ExportFields& x = GetOptionsSheet().Fields().exportPage;
    if (auto* formats = GetDlgItem<wxItemContainer>(4129); formats && formats->GetSelection() != wxNOT_FOUND) {
        const std::wstring name = formats->GetString(unsigned(formats->GetSelection())).ToStdWstring();
        // The list holds only display names, so the chosen one is looked up again among the host's
        // formats to get its MIME type and extension.
        for (const auto& f : GetOptionsSheet().Host().ExportFormats())
            if (f.name == name) {
                x.formatImg = f.mime;
                std::wstring ext = f.pattern;
                // Stars are taken off both ends of the pattern: "*.png" leaves ".png".
                while (!ext.empty() && ext.front() == L'*')
                    ext.erase(0, 1);
                while (!ext.empty() && ext.back() == L'*')
                    ext.pop_back();
                x.formatExt = ext;
                break;
            }
    }
    if (auto* res = GetDlgItem<wxItemContainer>(4286))
        x.ppiChoice = res->GetSelection() == wxNOT_FOUND ? -1 : res->GetSelection();
    // The edits hold the numbers (the spins follow them).
    const int ids[3] = {4091, 4092, 4093};
    int* fields[3] = {&x.width, &x.height, &x.margin};
    for (size_t i = 0; i < 3; ++i)
        if (auto* edit = GetDlgItem<wxTextCtrl>(ids[i])) {
            int v = 0;
            // Text that is not a number leaves the field at its last good value.
            if (OptPageTextToInt(edit->GetValue().ToStdWstring(), v))
                *fields[i] = v;
        }
    if (auto* edit = GetDlgItem<wxTextCtrl>(4094))
        x.jpgQuality = edit->GetValue().ToStdWstring();
    if (auto* box = GetDlgItem<wxCheckBox>(4969))
        x.exportOnSave = box->GetValue() ? 1 : 0;
    if (auto* box = GetDlgItem<wxCheckBox>(41040))
        x.includeFmm = box->GetValue() ? 1 : 0;
}

bool CExportOptPage::OnSetActive()
{
    // The rule depends on the export folder, for which this page has no control, so it is applied
    // again each time the page comes up.
    ApplyExportOnSaveRule();
    return kPropertyPage::OnSetActive();
}

// Export on save needs both a folder to export to and a chosen format; without either the box
// cannot be used.
void CExportOptPage::ApplyExportOnSaveRule()
{
    auto* box = GetDlgItem<wxCheckBox>(4969);
    if (!box)
        return;
    auto* formats = GetDlgItem<wxItemContainer>(4129);
    const bool enable = !GetOptionsSheet().Fields().folders.exportFolder.empty() && formats &&
                        formats->GetSelection() != wxNOT_FOUND;
    box->Enable(enable);
    // Disabling alone would leave a ticked box and a set field, and the option would still be
    // stored. Both are cleared together.
    if (!enable && box->GetValue()) {
        box->SetValue(false);
        GetOptionsSheet().Fields().exportPage.exportOnSave = 0;
    }
}

// Shows the quality label, edit and spin for JPEG only. The format is recognised by "(*.jpg)" in
// its display name, so the names given by the host must carry that pattern.
void CExportOptPage::ShowJpegControls()
{
    auto* formats = GetDlgItem<wxItemContainer>(4129);
    const bool jpeg = formats && formats->GetSelection() != wxNOT_FOUND &&
                      formats->GetString(unsigned(formats->GetSelection())).Contains("(*.jpg)");
    for (int id : {40909, 4094, 4134})
        if (wxWindow* w = GetDlgItem(id))
            w->Show(jpeg);
}

// Checks the numbers first and takes them over only when they hold, so a refused page leaves the
// fields as they were. The first bad value gets the message and the focus.
bool CExportOptPage::OnKillActive()
{
    if (!IsActiveAndInitialised())
        return true;
    const int names[3] = {4091, 4092, 4093};
    for (size_t i = 0; i < 3; ++i) {
        const ExportSpinRange& r = kExportSpins[i];
        auto* edit = GetDlgItem<wxTextCtrl>(r.edit);
        int v = 0;
        // The limits themselves are allowed: for the width 100 passes and 99 is refused. The value
        // is compared only after it has been read, as the tests run from left to right.
        if (edit && (!OptPageTextToInt(edit->GetValue().ToStdWstring(), v) || v < r.low || v > r.high)) {
            ui::AppMessage(OptPageFormat(LoadResString(kOptPageRangeMessage),
                                         {LoadResString(names[i]), std::to_wstring(r.low), std::to_wstring(r.high)}),
                           kOptPageWarning);
            FocusOptPageField(*this, r.edit);
            return false;
        }
    }
    auto* quality = GetDlgItem<wxTextCtrl>(4094);
    // The quality edit is hidden for other formats than JPEG, and text left in it must not keep
    // the user on the page then.
    if (quality && quality->IsShown()) {
        double q = -1;
        const std::wstring text = quality->GetValue().ToStdWstring();
        // Written as a negated range because a comparison with nan is always false: nan is refused
        // here, while a test for below 0 or above 1 would let it pass.
        if (text.empty() || !OptPageTextToDouble(text, q) || !(q >= 0 && q <= 1)) {
            ui::AppMessage(OptPageFormat(LoadResString(kOptPageRangeMessage), {LoadResString(40909), L"0", L"1"}),
                           kOptPageWarning);
            FocusOptPageField(*this, 4094);
            return false;
        }
    }
    StoreControls();
    return UpdateData(true);
}

// ---- Print -----------------------------------------------------------------------

void CPrintOptPage::DoDataExchange(ui::CDataExchange& dx)
{
    OptionFields& f = GetOptionsSheet().Fields();
    ui::DDX_Check(dx, 5090, f.inclFmMarkers);
    ui::DDX_Check(dx, 5085, f.inclFmTable);
}

// ---- Template --------------------------------------------------------------------

namespace {
constexpr int kTemplateFolderEdits[3] = {4657, 4659, 4661};
}

bool CTemplateOptPage::OnInitDialog()
{
    // The automatic update box carries no setting.
    if (wxWindow* w = GetDlgItem(40820))
        w->Hide();
    // The three browse buttons have consecutive ids from 4008, so button 4008 + i belongs to
    // folder i and to the edit at the same place in the table.
    for (int i = 0; i < 3; ++i) {
        InitBrowseButton(*this, 4008 + i);
        OnOptPageButton(*this, 4008 + i, [this, i] {
            // Takes in what has been typed in the three edits first, because the UpdateData(false)
            // below rewrites them all from the fields and would lose it.
            UpdateData(true);
            std::wstring& folder = GetOptionsSheet().Fields().templateFolders[size_t(i)];
            // An empty answer means that no folder was picked; the old one stays.
            const std::wstring chosen = GetOptionsSheet().Host().AskFolder(5023, folder);
            if (!chosen.empty())
                folder = chosen;
            UpdateData(false);
            // Renews the tip only; the handler that follows typing is bound once, at the end of
            // OnInitDialog.
            ShowFolderPathTips(*this, {kTemplateFolderEdits[i]}, false);
        });
    }
    OnOptPageButton(*this, 41011, [this] { RefreshTemplates(); });
    // The help link opens the page on managing templates.
    if (auto* link = GetDlgItem<ui::CLinkButton>(41013))
        link->SetUrl(LoadResString(41014));
    const bool done = kPropertyPage::OnInitDialog();
    // The tips copy the text of the edits, so they are set after the base class has done its
    // set-up.
    ShowFolderPathTips(*this, {kTemplateFolderEdits[0], kTemplateFolderEdits[1], kTemplateFolderEdits[2]});
    return done;
}

void CTemplateOptPage::DoDataExchange(ui::CDataExchange& dx)
{
    auto& folders = GetOptionsSheet().Fields().templateFolders;
    for (size_t i = 0; i < 3; ++i)
        ui::DDX_Text(dx, kTemplateFolderEdits[i], folders[i]);
}

// Stops at the first folder that does not exist, after ValidateFolderPath has told the user, and
// puts the focus in its edit. The fields already hold the typed text then, but the page cannot be
// left with it.
bool CTemplateOptPage::OnKillActive()
{
    if (!IsActiveAndInitialised())
        return true;
    if (!UpdateData(true))
        return false;
    const auto& folders = GetOptionsSheet().Fields().templateFolders;
    for (size_t i = 0; i < 3; ++i)
        if (!ValidateFolderPath(folders[i])) {
            FocusOptPageField(*this, kTemplateFolderEdits[i]);
            return false;
        }
    return true;
}

// Applies the edited folders and rebuilds the template database without waiting for the sheet to
// be closed. The folders must be in the settings, and their removed marks up to date, before the
// host refreshes.
void CTemplateOptPage::RefreshTemplates()
{
    if (ui::AppMessage(LoadResString(40836), kOptPageYesNoQuestion) != kOptPageYes)
        return;
    wxBusyCursor busy;
    // The folders may have been typed just now and not yet be in the fields.
    UpdateData(true);
    kPropertySheet& sheet = GetOptionsSheet();
    CSettingsMgr& s = sheet.Host().Settings();
    for (size_t i = 0; i < 3; ++i) {
        const std::wstring key = L"Folder" + std::to_wstring(i + 1);
        const std::wstring& now = sheet.Fields().templateFolders[i];
        const std::wstring old = s.GetProfileStringW(L"PrivTemplates", key, L"");
        // Paths that differ only in letter case count as the same folder, as they do when the
        // sheet stores its settings. Nothing is written or marked for them.
        if (GlobalUtil::EqualsNoCase(old, now))
            continue;
        s.WriteProfileStringW(L"PrivTemplates", key, now);
        // The folder that leaves the settings is marked and the new one loses any such mark, so a
        // folder that was removed earlier can be added again.
        sheet.Host().MarkTemplateFolderRemoved(old);
        sheet.Host().UnmarkTemplateFolderRemoved(now);
        // The stored name belonged to the old folder, so it is blanked along with the change; for
        // the second folder the key is Folder2Name.
        s.WriteProfileStringW(L"PrivTemplates", key + L"Name", L"");
    }
    // Written at once: they stay when the sheet is then cancelled.
    const std::wstring path = s.GetFilePath();
    std::wstring error;
    if (!path.empty())
        s.WritePropertyTree(path, &error);
    // Taken after the write, so that the folders just stored belong to the state a cancel goes
    // back to.
    sheet.KeepSettingsSnapshot();
    sheet.Host().RefreshTemplateDatabase();
    ui::AppMessage(LoadResString(40837), kOptPageInfo);
}

// ---- Custom logo -----------------------------------------------------------------

CCustomLogoOptPage::CCustomLogoOptPage(kPropertySheet& s)
    : kPropertyPage(s, 235, 38972), m_preview(std::make_unique<kISImageExtended>())
{
}

// Defined here, where the preview's class is complete: the unique_ptr must know the full type to
// delete it.
CCustomLogoOptPage::~CCustomLogoOptPage() = default;

bool CCustomLogoOptPage::OnInitDialog()
{
    OnOptPageButton(*this, 5087, [this] {
        UpdateData(true);
        const std::wstring path = GetOptionsSheet().Host().AskFilePath(false, 6405, 6404, 6401);
        if (!path.empty())
            ChooseLogo(path);
    });
    // The box changes only how the preview is drawn, and painting reads the box itself, so a
    // repaint is enough.
    OnOptPageCheck(*this, 5086, [this] { Refresh(); });
    Bind(wxEVT_PAINT, [this](wxPaintEvent&) { PaintPreview(); });
    ShowLogoPath();
    LoadPreview();
    return kPropertyPage::OnInitDialog();
}

void CCustomLogoOptPage::DoDataExchange(ui::CDataExchange& dx)
{
    ui::DDX_Check(dx, 5086, GetOptionsSheet().Fields().useCustomLogo);
}

// Shows the logo's path shortened to the width of its edit, with the full path as the tip. The
// shortened text is for display only: this page's data exchange does not read the edit back, and
// logoPath keeps the real path.
void CCustomLogoOptPage::ShowLogoPath()
{
    auto* edit = GetDlgItem<wxTextCtrl>(5111);
    if (!edit)
        return;
    const std::wstring& path = GetOptionsSheet().Fields().logoPath;
    wxClientDC dc(edit);
    // The text is measured in the edit's own font, or the shortened path would not match the width
    // it takes on screen.
    dc.SetFont(edit->GetFont());
    // Four pixels are left free, and at least one remains so that the width is never zero or
    // negative.
    const int width = std::max(1, edit->GetClientSize().x - 4);
    const std::wstring shown = PathWithEllipsis(
        path.substr(0, 260), [&](const std::wstring& text) { return dc.GetTextExtent(wxString(text)).x <= width; });
    edit->ChangeValue(wxString(shown));
    edit->SetToolTip(wxString(path));
}

// Replaces the preview image with a thumbnail of the current path. An empty path or a failed load
// leaves the image empty, and PaintPreview then draws nothing.
void CCustomLogoOptPage::LoadPreview()
{
    m_preview->FreeImage();
    const std::wstring& path = GetOptionsSheet().Fields().logoPath;
    if (!path.empty() && m_preview->LoadThumbnail(path) != 0)
        m_preview->FreeImage();
    Refresh();
}

bool CCustomLogoOptPage::ChooseLogo(const std::wstring& path)
{
    std::wstring error;
    // The host judges the file before any field is changed, so a refused file leaves the earlier
    // logo and its preview in place.
    if (!GetOptionsSheet().Host().CheckLogo(path, error)) {
        ui::AppMessage(error, kOptPageError);
        return false;
    }
    OptionFields& f = GetOptionsSheet().Fields();
    // The path must be in the field before LoadPreview and ShowLogoPath, which both read it from
    // there. Choosing a logo also turns its use on, and UpdateData(false) then ticks the box.
    f.logoPath = path;
    f.useCustomLogo = 1;
    LoadPreview();
    ShowLogoPath();
    UpdateData(false);
    return true;
}

// Builds the picture to draw: fitted to the area, and greyed while the logo is not in use. The
// result is an invalid image when there is no area or nothing loaded, which the caller has to
// test.
wxImage CCustomLogoOptPage::ShownPreview()
{
    const std::optional<RECT> area = ItemRect(5113);
    if (!area || m_preview->IsEmpty())
        return wxImage();
    const long aw = area->right - area->left, ah = area->bottom - area->top;
    // Shrunk in place, so only once.
    if (aw > 0 && ah > 0 && (long(m_preview->GetWidth()) > aw || long(m_preview->GetHeight()) > ah))
        m_preview->ResizeToFit(uint32_t(aw), uint32_t(ah));
    // Read after the shrinking, since that changes the size of the image itself.
    const int w = int(m_preview->GetWidth()), h = int(m_preview->GetHeight());
    auto* use = GetDlgItem<wxCheckBox>(5086);
    // A light grey brush under the mask pen: each channel and 192.
    const uint8_t mask = use && !use->GetValue() ? 192 : 255;
    // The pixels are left uncleared because the loop below sets each of them.
    wxImage out(w, h, false);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const COLORREF c = m_preview->GetPixelColor(uint32_t(x), uint32_t(y));
            // A mask of 255 changes nothing. With 192 only the two highest bits of a channel
            // remain: 255 becomes 192 and 100 becomes 64, which gives a darker picture with few
            // shades.
            out.SetRGB(x, y, GetRValue(c) & mask, GetGValue(c) & mask, GetBValue(c) & mask);
        }
    return out;
}

void CCustomLogoOptPage::PaintPreview()
{
    // Made before any return: a paint handler has to create a wxPaintDC, or the window stays
    // marked for painting and the event keeps coming.
    wxPaintDC dc(this);
    const wxImage image = ShownPreview();
    const std::optional<RECT> area = ItemRect(5113);
    if (!area || !image.IsOk())
        return;
    // Centred from top to bottom: an image 60 high in an area of 100 starts 20 below the top.
    // Sideways it stays at the edge where reading starts.
    const int top = area->top + (area->bottom - area->top - image.GetHeight()) / 2;
    // Mirrored by hand in a right-to-left page and drawn left to right.
    const wxLayoutDirection layout = dc.GetLayoutDirection();
    const bool rtl = GetLayoutDirection() == wxLayout_RightToLeft;
    // From right to left the distance is counted from the other side: with a page 400 wide, an
    // image of 100 and an area starting at 20, the left edge is 400 - 100 - 20 = 280.
    const int left = rtl ? GetClientSize().x - image.GetWidth() - area->left : area->left;
    if (rtl)
        dc.SetLayoutDirection(wxLayout_LeftToRight);
    dc.DrawBitmap(wxBitmap(image), left, top, false);
    if (rtl)
        dc.SetLayoutDirection(layout);
}

// ---- Symbol collections and regions ---------------------------------------------

void CSymbolListOptPage::DeclareControls(ui::ControlBinder& binder)
{
    // The binder calls this when it builds the template's item with this id, so the page gets a
    // list with check boxes in that place. If it is not called m_list stays null, which
    // OnInitDialog and the collecting methods test for. The parent window owns the list.
    binder.Bind(m_listId, [this](wxWindow* p, int wxId, const wxPoint& pos, const wxSize& size,
                                 const DialogItem&) -> wxWindow* {
        m_list = new wxListCtrl(p, wxId, pos, size, wxLC_REPORT | wxLC_NO_HEADER | wxLC_SINGLE_SEL | wxBORDER_THEME);
        m_list->EnableCheckBoxes(true);
        m_list->AppendColumn(wxString(), wxLIST_FORMAT_LEFT, 200);
        return m_list;
    });
}

bool CSymbolListOptPage::OnInitDialog()
{
    if (!m_list)
        return false;
    FillList();
    // Ticks or clears the rows only; the choices behind them change when the page is collected.
    auto setAll = [this](bool on) {
        for (long i = 0; i < m_list->GetItemCount(); ++i)
            m_list->CheckItem(i, on);
    };
    OnOptPageButton(*this, 5000, [setAll] { setAll(true); });
    OnOptPageButton(*this, 5001, [setAll] { setAll(false); });
    // This one changes the choices themselves at once, so the list is filled again from them.
    // Cancelling still takes it back through the snapshot.
    OnOptPageButton(*this, 4450, [this] {
        if (ISymbolChoices* c = Choices()) {
            c->RestoreDefaults();
            FillList();
        }
    });
    if (wxWindow* unused = GetDlgItem(5120))
        unused->Hide();
    return kPropertyPage::OnInitDialog();
}

// Fills the list from the host's choices and drops any ticks not yet collected.
void CSymbolListOptPage::FillList()
{
    m_list->DeleteAllItems();
    ISymbolChoices* c = Choices();
    if (!c)
        return;
    const std::vector<SymbolChoice> list = c->List();
    // Taken once, at the first filling. The list is filled again after the defaults are restored,
    // and a new snapshot at that point would lose the state a cancel must return to.
    if (!m_snapshotTaken) {
        m_snapshot = TakeChoiceSnapshot(*c);
        m_snapshotTaken = true;
    }
    // A hidden choice gets no row, so a row's number can be lower than the choice's place in the
    // full list.
    for (size_t i = 0; i < list.size(); ++i) {
        if (list[i].hidden)
            continue;
        const long item = m_list->InsertItem(m_list->GetItemCount(), wxString(list[i].label));
        m_list->SetItemData(item, item);
        m_list->CheckItem(item, list[i].active);
    }
    m_list->SetColumnWidth(0, wxLIST_AUTOSIZE);
}

// The label and tick of each row, in the order of the list; empty when there is no list.
std::vector<std::pair<std::wstring, bool>> CSymbolListOptPage::Checks() const
{
    std::vector<std::pair<std::wstring, bool>> out;
    for (long i = 0; m_list && i < m_list->GetItemCount(); ++i)
        out.emplace_back(m_list->GetItemText(i).ToStdWstring(), m_list->IsItemChecked(i));
    return out;
}

// Applies the ticks when the page was made and has choices, which ApplyList relies on when it uses
// Choices() without a test. A page that was never opened changes nothing.
void CSymbolListOptPage::CollectAlways()
{
    if (IsMade() && m_list && Choices())
        ApplyList();
}

// Restoring defaults and applying the default regions change the host's choices while the sheet is
// open, so a cancel has to put them back instead of just dropping the controls.
void CSymbolListOptPage::OnCancel()
{
    kPropertyPage::OnCancel();
    // The choices as they were when the page was first shown; nothing else is stored.
    if (ISymbolChoices* c = Choices(); c && m_snapshotTaken)
        RestoreChoiceSnapshot(*c, m_snapshot);
}

ISymbolChoices* CSymbolCollectionOptPage::Choices() { return GetOptionsSheet().Host().SymbolCollections(); }

void CSymbolCollectionOptPage::ApplyList() { ApplyCollectionChecks(*Choices(), Checks()); }

ISymbolChoices* CSymbolRegionOptPage::Choices() { return GetOptionsSheet().Host().SymbolRegions(); }

// Only the ticks are passed on, in the order of the list, while the collections are handed over
// together with their labels.
void CSymbolRegionOptPage::ApplyList()
{
    std::vector<bool> checks;
    for (const auto& c : Checks())
        checks.push_back(c.second);
    ApplyRegionChecks(*Choices(), checks);
}

bool CSymbolRegionOptPage::OnInitDialog()
{
    // Kept before anything can change it: the box writes the field at each click, and OnCancel
    // needs the first value.
    m_openingFlag = GetOptionsSheet().Fields().defaultRegions;
    OnOptPageCheck(*this, 41037, [this] {
        UpdateData(true);
        OptionFields& f = GetOptionsSheet().Fields();
        // Turning the box on replaces the regions by the rule's at once. Turning it off changes no
        // region and just brings up the list, so the user starts from what was active.
        if (f.defaultRegions)
            ApplyDefaultRegions(f.locale, GetOptionsSheet().Units().measurementSystem);
        ShowRegionList();
    });
    // The base class fills the list and takes the snapshot; the visibility is settled after that.
    const bool ok = CSymbolListOptPage::OnInitDialog();
    ShowRegionList();
    return ok;
}

void CSymbolRegionOptPage::DoDataExchange(ui::CDataExchange& dx)
{
    ui::DDX_Check(dx, 41037, GetOptionsSheet().Fields().defaultRegions);
}

void CSymbolRegionOptPage::OnCancel()
{
    CSymbolListOptPage::OnCancel();
    GetOptionsSheet().Fields().defaultRegions = m_openingFlag;
}

// The list's controls are of use only while the regions are picked by hand, so they are hidden
// when the default regions apply.
void CSymbolRegionOptPage::ShowRegionList()
{
    const bool show = GetOptionsSheet().Fields().defaultRegions == 0;
    for (int id : {41042, 40916, 5000, 5001, 4450})
        if (wxWindow* w = GetDlgItem(id))
            w->Show(show);
}

// Sets the regions that suit the locale and measurement system. It does nothing while the user
// picks regions by hand, so a change of locale does not overwrite that choice. The choices change
// even if this page was never opened; only the list needs the page to exist.
void CSymbolRegionOptPage::ApplyDefaultRegions(const std::wstring& locale, int measurementSystem)
{
    ISymbolChoices* c = Choices();
    if (!c || !GetOptionsSheet().Fields().defaultRegions)
        return;
    ApplyDefaultRegionRule(*c, locale, measurementSystem);
    if (IsMade() && m_list)
        FillList();
}

// ---- Locale ----------------------------------------------------------------------

bool CLocaleOptPage::OnInitDialog()
{
    OnOptPageChoice(*this, 5129, [this] {
        if (auto* list = GetDlgItem<wxItemContainer>(5129))
            ChooseLocale(list->GetSelection());
    });
    OnOptPageChoice(*this, 41036, [this] {
        if (auto* list = GetDlgItem<wxItemContainer>(41036))
            ChooseMeasurement(list->GetSelection());
    });
    // Digit substitution is offered for Arabic (Egypt) only.
    if (auto* digits = GetDlgItem<wxCheckBox>(41004)) {
        const bool arabic = GlobalUtil::EqualsNoCase(GlobalUtil::GetUserLocaleName(), L"ar-EG") &&
                            GlobalUtil::EqualsNoCase(GetOptionsSheet().Host().UserLocale(), L"ar-EG");
        digits->Show(arabic);
        if (arabic)
            digits->SetValue(GetOptionsSheet().Host().DigitSubstitution());
        OnOptPageCheck(*this, 41004, [this, digits] {
            // Set by a click only, so a box that was merely shown does not count as a change.
            OptionFields& f = GetOptionsSheet().Fields();
            f.digitsChanged = true;
            f.nativeDigits = digits->GetValue();
        });
    }
    return kPropertyPage::OnInitDialog();
}

void CLocaleOptPage::LoadControls()
{
    kPropertySheet& sheet = GetOptionsSheet();
    OptionFields& f = sheet.Fields();
    // Runs parallel to the list: entry i is the code behind row i, because the rows may show names
    // instead of codes.
    m_codes.clear();
    const std::vector<LocaleChoice> installed = sheet.Host().InstalledLocales();
    // The locale the program runs in; one that is not installed is not offered: the
    // page shows en-US.
    std::wstring chosen = InstalledLocaleCode(installed, sheet.Host().UserLocale());
    if (chosen.empty())
        chosen = InstalledLocaleCode(installed, L"en-US");
    if (!chosen.empty())
        f.locale = chosen;
    if (auto* list = GetDlgItem<wxItemContainer>(5129)) {
        list->Clear();
        for (const LocaleChoice& l : installed) {
            // A locale without a name is shown by its code.
            list->Append(wxString(l.name.empty() ? l.code : l.name));
            m_codes.push_back(l.code);
            if (GlobalUtil::EqualsNoCase(l.code, chosen))
                list->SetSelection(int(m_codes.size()) - 1);
        }
    }
    if (auto* ms = GetDlgItem<wxItemContainer>(41036)) {
        ms->Clear();
        ms->Append(wxString(LoadResString(41038)));
        ms->Append(wxString(LoadResString(41039)));
        // Any system other than 0 is shown as metric, the second entry.
        ms->SetSelection(sheet.Units().measurementSystem != 0 ? 1 : 0);
    }
}

void CLocaleOptPage::ChooseLocale(int index)
{
    kPropertySheet& sheet = GetOptionsSheet();
    // An index outside the list keeps the chosen code; its system and regions still apply.
    if (index >= 0 && size_t(index) < m_codes.size())
        sheet.Fields().locale = m_codes[size_t(index)];
    // The locale brings its own measurement system, which replaces one the user picked before. The
    // list is set to match, and wxWidgets sends no selection event for that, so ChooseMeasurement
    // does not run as well.
    m_chosenMeasurement = MeasurementOfLocale(sheet.Fields().locale);
    sheet.Units().measurementSystem = m_chosenMeasurement;
    if (auto* ms = GetDlgItem<wxItemContainer>(41036))
        ms->SetSelection(m_chosenMeasurement);
    // Only the locale is passed on, so the new measurement system must already be in the sheet's
    // units.
    sheet.ApplyDefaultRegions(sheet.Fields().locale);
}

void CLocaleOptPage::ChooseMeasurement(int index)
{
    // The position in the list is the system's value, 1 being metric. An empty selection is -1 and
    // is ignored.
    if (index < 0 || index > 1)
        return;
    kPropertySheet& sheet = GetOptionsSheet();
    m_chosenMeasurement = index;
    sheet.Units().measurementSystem = index;
    sheet.ApplyDefaultRegions(sheet.Fields().locale);
}

// Works both change flags out anew against the stored settings each time the page is left, so a
// choice that has been taken back no longer counts as a change.
bool CLocaleOptPage::OnKillActive()
{
    kPropertySheet& sheet = GetOptionsSheet();
    OptionFields& f = sheet.Fields();
    CSettingsMgr& s = sheet.Host().Settings();
    // Without a stored locale the program runs in the user's one: choosing it is no change.
    f.localeChanged =
        !GlobalUtil::EqualsNoCase(s.GetProfileStringW(L"User", L"Locale", sheet.Host().UserLocale()), f.locale);
    // The store then writes the sheet's system, which the page keeps in line.
    f.measurementSystemChanged = s.GetProfileIntW(L"User", L"MeasurementSystem", 0) != m_chosenMeasurement;
    return kPropertyPage::OnKillActive();
}

// ---- Formset ---------------------------------------------------------------------

void CFormsetOptPage::DeclareControls(ui::ControlBinder& binder)
{
    // Builds the tree for the template's item and carries its style bits over to the wxWidgets
    // ones. Lines are on by default in wxWidgets, so that bit works the other way round and a
    // missing one adds wxTR_NO_LINES.
    binder.Bind(2771, [this](wxWindow* p, int wxId, const wxPoint& pos, const wxSize& size,
                             const DialogItem& item) -> wxWindow* {
        // The template's buttons and lines; the root the page adds stays hidden, as the
        // categories are the top level.
        long style = wxTR_HIDE_ROOT | wxBORDER_THEME;
        if (item.style & ui::ws::TVS_HASBUTTONS)
            style |= wxTR_HAS_BUTTONS;
        if (!(item.style & ui::ws::TVS_HASLINES))
            style |= wxTR_NO_LINES;
        if (item.style & ui::ws::TVS_LINESATROOT)
            style |= wxTR_LINES_AT_ROOT;
        m_tree = new ui::kTreeCtrl(p, wxId, pos, size, this, style);
        return m_tree;
    });
}

bool CFormsetOptPage::OnInitDialog()
{
    if (!m_tree)
        return false;
    // A click on the check mark is turned into a change here: the mark is flipped first, because
    // PropagateCheck works from the item's new state.
    m_tree->Bind(wxEVT_TREE_STATE_IMAGE_CLICK, [this](wxTreeEvent& e) {
        const wxTreeItemId item = e.GetItem();
        m_tree->SetChecked(item, !m_tree->IsChecked(item));
        PropagateCheck(item);
    });
    OnOptPageButton(*this, 5000, [this] { SelectAll(true); });
    OnOptPageButton(*this, 5001, [this] { SelectAll(false); });
    return kPropertyPage::OnInitDialog();
}

LRESULT CFormsetOptPage::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam, MsgPayload* payload)
{
    // The second way a check change arrives, as a message with the item's handle in lParam. The
    // mark is not flipped here, only passed on to the related items.
    if (msg == ui::kTreeCtrl::kCheckMsg && m_tree) {
        PropagateCheck(wxTreeItemId(reinterpret_cast<void*>(lParam)));
        return 0;
    }
    return kPropertyPage::WindowProc(msg, wParam, lParam, payload);
}

void CFormsetOptPage::LoadControls()
{
    OptionFields& f = GetOptionsSheet().Fields();
    // The page works on copies. The fields get them in OnKillActive, once its checks have passed.
    m_hidden = f.hideFormsetFileNames;
    m_default = f.defaultFormsetName;
    if (auto* text = GetDlgItem<wxStaticText>(2770))
        text->SetLabel(wxString(LoadResString(2654)));
    // The template has the two buttons disabled; the page offers them.
    for (int id : {5000, 5001})
        if (wxWindow* w = GetDlgItem(id))
            w->Enable();
    for (int id : {40745, 7459})
        if (wxWindow* w = GetDlgItem(id))
            w->Disable();
    FillFormsetTree();
}

// Builds one top item per category, with its formsets below. An item is ticked when its formset is
// not hidden, and a category as soon as one of its formsets is shown.
void CFormsetOptPage::FillFormsetTree()
{
    m_categories = BuildFormsetCategories(GetOptionsSheet().Host().InstalledFormsets());
    m_tree->DeleteAllItems();
    // The keys are the handles of tree items that have just been deleted, so the old entries must
    // go with them.
    m_childIndex.clear();
    const wxTreeItemId root = m_tree->AddRoot(wxString());
    for (const FormsetCategory& c : m_categories) {
        const wxTreeItemId cat = m_tree->AppendItem(root, wxString(c.name));
        m_tree->SetChecked(cat, false);
        for (size_t k = 0; k < c.entries.size(); ++k) {
            const std::wstring desc = FormsetEntryDescription(c.entries[k]);
            const bool shown = !IsFormsetHidden(m_hidden, FormsetEntryKey(c.entries[k]));
            // A formset described by the same words as its category gets no item of its own; the
            // category's item stands for it.
            if (desc != c.name) {
                const wxTreeItemId child = m_tree->AppendItem(cat, wxString(desc));
                m_tree->SetChecked(child, shown);
                // The place in the category's entries is kept by item handle, because the sorting
                // below moves the rows.
                m_childIndex[child.GetID()] = k;
                if (shown)
                    m_tree->SetChecked(cat, true);
            } else if (shown) {
                m_tree->SetChecked(cat, true);
            }
        }
        m_tree->SortChildren(cat);
    }
    m_tree->SortChildren(root);
}

// Brings the related items in line after an item has changed. A category hands its state down to
// its children; a formset makes its category ticked when at least one formset there is. With two
// formsets, clearing one leaves the category ticked and clearing both clears it.
void CFormsetOptPage::PropagateCheck(const wxTreeItemId& item)
{
    if (!item.IsOk())
        return;
    if (m_tree->ItemHasChildren(item)) {
        const bool on = m_tree->IsChecked(item);
        wxTreeItemIdValue cookie;
        for (wxTreeItemId c = m_tree->GetFirstChild(item, cookie); c.IsOk(); c = m_tree->GetNextChild(item, cookie))
            m_tree->SetChecked(c, on);
        m_tree->Expand(item);
    } else {
        const wxTreeItemId parent = m_tree->GetItemParent(item);
        // A category without children ends up here too. Its parent is the hidden root, which
        // carries no mark.
        if (parent.IsOk() && parent != m_tree->GetRootItem()) {
            bool any = false;
            wxTreeItemIdValue cookie;
            for (wxTreeItemId c = m_tree->GetFirstChild(parent, cookie); c.IsOk();
                 c = m_tree->GetNextChild(parent, cookie))
                any = any || m_tree->IsChecked(c);
            m_tree->SetChecked(parent, any);
        }
    }
    CollectHiddenFormsets();
}

void CFormsetOptPage::SelectAll(bool on)
{
    const wxTreeItemId root = m_tree->GetRootItem();
    wxTreeItemIdValue cookie;
    wxTreeItemId first;
    for (wxTreeItemId c = m_tree->GetFirstChild(root, cookie); c.IsOk(); c = m_tree->GetNextChild(root, cookie)) {
        if (!first.IsOk())
            first = c;
        m_tree->SetChecked(c, on);
        // Takes the new state down to the formsets, which setting the category's mark alone is not
        // relied on to do.
        PropagateCheck(c);
    }
    // The categories have been expanded on the way, so the view is brought back to the first one.
    if (on && first.IsOk())
        m_tree->EnsureVisible(first);
    CollectHiddenFormsets();
}

// Rebuilds the hidden list from the tree alone, so the marks must be settled before it is called.
// A list worked out from scratch cannot keep a formset that has been shown again.
void CFormsetOptPage::CollectHiddenFormsets()
{
    std::vector<std::wstring> keys;
    const wxTreeItemId root = m_tree->GetRootItem();
    wxTreeItemIdValue cookie;
    for (wxTreeItemId cat = m_tree->GetFirstChild(root, cookie); cat.IsOk(); cat = m_tree->GetNextChild(root, cookie)) {
        const std::wstring name = m_tree->GetItemText(cat).ToStdWstring();
        // Looked up by name, since the sorted tree no longer follows the order of m_categories.
        auto it = std::find_if(m_categories.begin(), m_categories.end(),
                               [&](const FormsetCategory& c) { return c.name == name; });
        if (it == m_categories.end())
            continue;
        if (!m_tree->IsChecked(cat)) {
            // The category item stands for its formset when one is named like it.
            for (const std::wstring& e : it->entries)
                if (FormsetEntryDescription(e) == name)
                    keys.push_back(FormsetEntryKey(e));
        }
        wxTreeItemIdValue inner;
        for (wxTreeItemId c = m_tree->GetFirstChild(cat, inner); c.IsOk(); c = m_tree->GetNextChild(cat, inner)) {
            auto idx = m_childIndex.find(c.GetID());
            // A formset is hidden by its own mark, whatever its category shows. The index is
            // tested before it is used on the entries.
            if (!m_tree->IsChecked(c) && idx != m_childIndex.end() && idx->second < it->entries.size())
                keys.push_back(FormsetEntryKey(it->entries[idx->second]));
        }
    }
    m_hidden = JoinHiddenFormsets(keys);
}

bool CFormsetOptPage::OnKillActive()
{
    if (!IsActiveAndInitialised())
        return true;
    const auto [all, hidden] = CountHiddenFormsets(m_categories, m_hidden);
    // At least one formset must remain visible. With none installed both counts are 0 and the page
    // can still be left.
    if (all > 0 && hidden == all) {
        ui::AppMessage(LoadResString(40525), kOptPageWarning);
        return false;
    }
    if (all > 0 && m_default.empty()) {
        ui::AppMessage(LoadResString(40791), kOptPageWarning);
        return false;
    }
    // Reached only after both checks, so a refused page leaves the stored names in the fields
    // untouched.
    OptionFields& f = GetOptionsSheet().Fields();
    f.defaultFormsetName = m_default;
    f.hideFormsetFileNames = m_hidden;
    return kPropertyPage::OnKillActive();
}

// ---- Custom labels ---------------------------------------------------------------

bool CFormsetLabelOptPage::OnInitDialog()
{
    // The template's item only marks a place: the grid takes its rectangle and the item is hidden.
    // Without it the grid gets 300 by 200 pixels in the top left corner.
    const std::optional<RECT> place = ItemRect(1010);
    if (wxWindow* holder = GetDlgItem(1010))
        holder->Hide();
    const wxPoint pos = place ? wxPoint(place->left, place->top) : wxPoint(0, 0);
    const wxSize size = place ? wxSize(place->right - place->left, place->bottom - place->top) : wxSize(300, 200);
    m_frame = new wxPropertyGridManager(this, wxID_ANY, pos, size, wxPG_DEFAULT_STYLE | wxBORDER_THEME | wxTAB_TRAVERSAL);
    m_frame->AddPage();
    m_frame->ShowHeader();
    m_frame->SetColumnTitle(0, wxString(LoadResString(5834)));
    m_frame->SetColumnTitle(1, wxString(LoadResString(8485)));
    m_grid = m_frame->GetGrid();
    m_frame->Bind(wxEVT_PG_CHANGED, [this](wxPropertyGridEvent& e) {
        wxPGProperty* p = e.GetProperty();
        // Properties directly under the root are the formset headings and hold no label text.
        if (!p || !p->GetParent() || p->GetParent() == m_grid->GetRoot())
            return;
        // The heading's help string carries the formset's file name and the property's label the
        // place of the text; together they tell SetLabel which entry to change.
        const wxString owner = p->GetParent()->GetHelpString();
        SetLabel(owner.ToStdWstring(), p->GetLabel().ToStdWstring(), p->GetValueAsString().ToStdWstring());
    });
    OnOptPageButton(*this, 10002, [this] { UseDefaults(); });
    FillLabelGrid(true);
    m_grid->CollapseAll();
    // Opening the page is no change by itself; the flag is set again by an edit or by the defaults
    // button.
    GetOptionsSheet().Fields().labelsChanged = false;
    return kPropertyPage::OnInitDialog();
}

// Fetches the formsets anew from the host and shows one heading for each, so edits held in
// m_formsets are dropped. Without `withCustom` the user's own texts are left out and the plain
// ones appear.
void CFormsetLabelOptPage::FillLabelGrid(bool withCustom)
{
    m_grid->Clear();
    m_formsets = GetOptionsSheet().Host().LabelFormsets();
    int n = 0;
    for (LabelFormset& f : m_formsets) {
        if (withCustom)
            LoadCustomLabels(f);
        // The internal names are built from counters, such as fs0 for the first formset and fs0_2
        // for its third text, so they stay distinct even where titles or labels repeat.
        auto* group = m_grid->Append(
            new wxPropertyCategory(wxString(LoadResString(5835) + f.title), wxString::Format("fs%d", n)));
        group->SetHelpString(wxString(f.fileName));
        int k = 0;
        for (const LabelText& t : f.texts)
            m_grid->AppendIn(group, new wxStringProperty(wxString(t.loc), wxString::Format("fs%d_%d", n, k++),
                                                         wxString(t.text)));
        ++n;
    }
}

// Changes the first entry that matches both names and marks the labels as changed. Without a match
// it returns false and the flag stays as it is.
bool CFormsetLabelOptPage::SetLabel(const std::wstring& fileName, const std::wstring& loc, const std::wstring& text)
{
    // Found by comparing names and values, whatever characters they hold.
    for (LabelFormset& f : m_formsets)
        if (f.fileName == fileName)
            for (LabelText& t : f.texts)
                if (t.loc == loc) {
                    t.text = text;
                    GetOptionsSheet().Fields().labelsChanged = true;
                    return true;
                }
    return false;
}

// Puts the plain texts back in the grid and marks the labels as changed. Nothing is saved here;
// that is left to SaveCustomLabels.
void CFormsetLabelOptPage::UseDefaults()
{
    FillLabelGrid(false);
    m_grid->ExpandAll();
    GetOptionsSheet().Fields().labelsChanged = true;
}

void CFormsetLabelOptPage::SaveCustomLabels()
{
    for (const LabelFormset& f : m_formsets) {
        std::wstring error;
        // The namespace is needed, as the method's own name hides the free function. A failure is
        // shown to the user and the remaining formsets are still saved.
        if (options::SaveCustomLabels(f, &error) == LabelSave::Failed)
            ui::AppMessage(error, kOptPageError);
    }
}

// ---- Import and export -----------------------------------------------------------

bool CImportExportOptionsOptPage::OnInitDialog()
{
    // An empty path means that no file was chosen, and nothing happens then. The sheet does the
    // import itself, as it touches fields of other pages too.
    OnOptPageButton(*this, 4901, [this] {
        const std::wstring path = GetOptionsSheet().Host().AskFilePath(false, 41085, 143, 41085);
        if (!path.empty())
            GetOptionsSheet().ImportOptions(path);
    });
    OnOptPageButton(*this, 4902, [this] {
        const std::wstring path = GetOptionsSheet().Host().AskFilePath(true, 41085, 110, 41085);
        if (!path.empty())
            GetOptionsSheet().ExportOptions(path);
    });
    return kPropertyPage::OnInitDialog();
}

} // namespace options
