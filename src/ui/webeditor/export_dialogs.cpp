#include "ui/webeditor/export_dialogs.h"

#include <cwchar>
#include <filesystem>

#include <wx/choice.h>
#include <wx/filedlg.h>
#include <wx/filedlgcustomize.h>
#include <wx/textctrl.h>

#include "core/log.h"
#include "core/res_string.h"
#include "core/settings_mgr.h"
#include "core/text_util.h"
#include "platform/win32/unicode.h"
#include "ui/base/controls.h"
#include "ui/base/task_dialog.h"
#include "ui/webeditor/core/editor_host_rules.h"

namespace ui {

namespace {

constexpr uint32_t kExclamationBox = 0x30;  // OK box with the exclamation icon
constexpr int kWidthSpin = 4135, kHeightSpin = 4131, kMarginSpin = 4133, kJpegSpin = 4134;
constexpr int kJpegEdit = 4094, kJpegGroup = 40909, kResolutionBox = 4180, kMarkersCheck = 41040;

// The options button of the export's save dialog.
class ExportOptionsHook : public wxFileDialogCustomizeHook {
public:
    ExportOptionsHook(FileDlgExportDgm& owner, wxFileDialog& dialog) : m_owner(owner), m_dialog(dialog) {}
    void AddCustomControls(wxFileDialogCustomize& customizer) override
    {
        wxFileDialogButton* button = customizer.AddButton(wxString(LoadResString(40910)));
        button->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
            m_owner.RunImageOptions(&m_dialog, std::max(0, m_dialog.GetCurrentlySelectedFilterIndex()));
        });
    }

private:
    FileDlgExportDgm& m_owner;
    wxFileDialog& m_dialog;
};

std::vector<std::wstring> PatternExtensions(const std::wstring& patterns)
{
    std::vector<std::wstring> out;
    size_t start = 0;
    while (start <= patterns.size()) {
        size_t end = patterns.find(L';', start);
        if (end == std::wstring::npos)
            end = patterns.size();
        std::wstring p = patterns.substr(start, end - start);
        if (p.rfind(L"*.", 0) == 0 && p.size() > 2 && p.find(L'*', 1) == std::wstring::npos)
            out.push_back(p.substr(1));
        start = end + 1;
    }
    return out;
}

} // namespace

std::wstring WithTypeExtension(const std::wstring& path, const std::wstring& patterns)
{
    const std::vector<std::wstring> extensions = PatternExtensions(patterns);
    if (path.empty() || extensions.empty())
        return path;
    const std::wstring ext = std::filesystem::path(path).extension().wstring();
    for (const std::wstring& e : extensions)
        if (GlobalUtil::EqualsNoCase(ext, e))
            return path;
    return path + extensions.front();
}

// ---- image options ----

CUpDownCtrl* CImageExportDlg::Spin(int id) const { return GetDlgItem<CUpDownCtrl>(id); }

bool CImageExportDlg::JpegShown() const { return formatIndex != 0; }

bool CImageExportDlg::OnInitDialog()
{
    const struct {
        int id, low, high, pos;
    } spins[] = {{kWidthSpin, webeditor::kMinImageSide, webeditor::kMaxImageSide, width},
                 {kHeightSpin, webeditor::kMinImageSide, webeditor::kMaxImageSide, height},
                 {kMarginSpin, webeditor::kMinMargin, webeditor::kMaxMargin, margin},
                 {kJpegSpin, 0, 10, int(std::wcstod(jpegQuality.c_str(), nullptr) * 10)}};
    for (const auto& s : spins)
        if (CUpDownCtrl* spin = Spin(s.id)) {
            spin->SetRange32(s.low, s.high);
            spin->SetPos32(s.pos);
        }
    if (CUpDownCtrl* jpeg = Spin(kJpegSpin))
        jpeg->onDelta = [this](int32_t pos, int32_t delta) {
            const std::optional<std::string> text = webeditor::JpegQualityAfterSpin(pos, -delta);
            if (!text)
                return true;
            jpegQuality = Unicode::FromUtf8(*text);
            if (auto* edit = GetDlgItem<wxTextCtrl>(kJpegEdit))
                edit->ChangeValue(wxString(jpegQuality));
            return false;
        };
    if (auto* box = GetDlgItem<wxChoice>(kResolutionBox))
        box->SetSelection(resolutionIndex);
    for (int id : {kJpegGroup, kJpegEdit, kJpegSpin})
        if (wxWindow* w = GetDlgItem(id))
            w->Show(JpegShown());
    if (wxWindow* w = GetDlgItem(kWidthSpin))
        w->SetFocus();
    return true;
}

void CImageExportDlg::DoDataExchange(CDataExchange& dx)
{
    DDX_Text(dx, 4091, width);
    DDX_Text(dx, 4092, height);
    DDX_Text(dx, 4093, margin);
    DDX_CBIndex(dx, kResolutionBox, resolutionIndex);
    DDX_Text(dx, kJpegEdit, jpegQuality);
    DDX_Check(dx, kMarkersCheck, includeMarkers);
}

void CImageExportDlg::OnOK()
{
    if (!UpdateData(true))
        return;
    const auto refuse = [this](uint32_t nameId, const std::wstring& low, const std::wstring& high, int control) {
        AppMessage(GlobalUtil::FormatPlaceholders(LoadResString(5801), {LoadResString(nameId), low, high}), kExclamationBox);
        if (wxWindow* w = GetDlgItem(control))
            w->SetFocus();
    };
    if (const auto fault = webeditor::FirstImageSizeFault(width, height, margin)) {
        refuse(uint32_t(fault->controlId), std::to_wstring(fault->low), std::to_wstring(fault->high), fault->controlId);
        return;
    }
    resolution = webeditor::PpiOfResolutionIndex(resolutionIndex);
    if (JpegShown()) {
        wchar_t* end = nullptr;
        const double q = std::wcstod(jpegQuality.c_str(), &end);
        if (jpegQuality.empty() || q < 0.0 || q > 1.0) {
            refuse(40909, L"0", L"1", kJpegEdit);
            return;
        }
    }
    CUiDialog::OnOK();
}

// ---- the export's save dialog ----

FileDlgExportDgm::FileDlgExportDgm(wxWindow* owner, std::wstring folder, bool imageOptions, CSettingsMgr* settings)
    : m_owner(owner), m_folder(std::move(folder)), m_imageOptions(imageOptions)
{
    if (!settings)
        return;
    settings->GetExportImageSize(m_options.width, m_options.height, m_options.margin, m_options.ppi);
    m_options.jpegQuality = std::wcstod(settings->GetProfileStringW(L"Export", L"JPGQuality", L".75").c_str(), nullptr);
    m_options.includeMarkers = settings->GetProfileIntW(L"Export", L"IncludeFMM", 1) != 0;
}

bool FileDlgExportDgm::RunImageOptions(wxWindow* parent, int formatIndex)
{
    CImageExportDlg dlg;
    dlg.formatIndex = formatIndex;
    dlg.width = m_options.width;
    dlg.height = m_options.height;
    dlg.margin = m_options.margin;
    dlg.resolutionIndex = webeditor::ResolutionIndexOfPpi(m_options.ppi);
    dlg.jpegQuality = Unicode::FromUtf8(webeditor::FixedText(m_options.jpegQuality));
    dlg.includeMarkers = m_options.includeMarkers ? 1 : 0;
    if (dlg.DoModal(parent) != kIdOk)
        return false;
    m_options.ppi = dlg.resolution;
    m_options.width = dlg.width;
    m_options.height = dlg.height;
    m_options.margin = dlg.margin;
    m_options.jpegQuality = std::wcstod(dlg.jpegQuality.c_str(), nullptr);
    m_options.includeMarkers = dlg.includeMarkers != 0;
    return true;
}

bool FileDlgExportDgm::Show()
{
    std::wstring wildcard;
    for (const auto& [name, pattern] : m_types)
        wildcard += (wildcard.empty() ? L"" : L"|") + name + L"|" + pattern;
    std::wstring folder = m_folder;
    if (!folder.empty() && !std::filesystem::is_directory(std::filesystem::path(folder)))
        folder.clear();
    wxFileDialog dialog(m_owner, wxString(m_title), wxString(folder), wxString(m_fileName), wxString(wildcard),
                        wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    if (m_typeIndex > 0 && size_t(m_typeIndex) <= m_types.size())
        dialog.SetFilterIndex(m_typeIndex - 1);
    ExportOptionsHook hook(*this, dialog);
    if (m_imageOptions)
        dialog.SetCustomizeHook(hook);
    if (dialog.ShowModal() != wxID_OK)
        return false;
    wxString chosen = dialog.GetPath();
    if (chosen.empty())
        chosen = dialog.wxFileDialogBase::GetPath();
    const int type = dialog.GetFilterIndex();
    const std::wstring patterns = type >= 0 && size_t(type) < m_types.size() ? m_types[size_t(type)].second : L"";
    m_path = WithTypeExtension(chosen.ToStdWstring(), patterns);
    if (m_path == chosen.ToStdWstring() && !std::filesystem::path(m_path).has_extension() && !m_defaultExtension.empty())
        m_path += m_defaultExtension;
    return !m_path.empty();
}

} // namespace ui
