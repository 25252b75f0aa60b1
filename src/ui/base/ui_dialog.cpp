#include "ui/base/ui_dialog.h"

#include <wx/dcclient.h>
#include <wx/dcscreen.h>
#include <wx/settings.h>
#include <wx/stattext.h>

#include "core/log.h"
#include "platform/resources/resource_library.h"

namespace ui {

namespace {

constexpr uint32_t WS_CHILD = 0x40000000;
constexpr uint32_t WS_CAPTION = 0x00C00000;
constexpr uint32_t WS_VISIBLE = 0x10000000;
constexpr uint32_t WS_DISABLED = 0x08000000;
constexpr uint32_t SS_TYPEMASK = 0x1F;
constexpr uint32_t SS_CENTER = 1;
constexpr uint32_t SS_RIGHT = 2;
constexpr uint32_t SS_NOPREFIX = 0x80;
constexpr uint16_t kStaticAtom = 0x82;

bool IsShellFace(const std::wstring& face)
{
    return face == L"MS Shell Dlg" || face == L"MS Shell Dlg 2" || face == L"MS Sans Serif" ||
           face == L"Tahoma" || face == L"Segoe UI";
}

} // namespace

wxFont MapDialogFont(const DialogTemplate& t)
{
    wxFont font = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
    if (!t.hasFont)
        return font;
    if (!IsShellFace(t.typeface) && !t.typeface.empty())
        font.SetFaceName(wxString(t.typeface)); // fontconfig picks the nearest face
    if (t.pointSize > 0)
        font.SetFractionalPointSize(t.pointSize);
    if (t.weight >= 600)
        font.SetWeight(wxFONTWEIGHT_BOLD);
    if (t.italic)
        font.SetStyle(wxFONTSTYLE_ITALIC);
    return font;
}

DialogBaseUnits MeasureBaseUnits(const wxFont& font)
{
    wxScreenDC dc;
    dc.SetFont(font);
    wxCoord w = 0, h = 0;
    dc.GetTextExtent("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz", &w, &h);
    return BaseUnitsFromMetrics(int(w), int(dc.GetCharHeight()));
}

bool CUiDialog::CreateFromTemplate(wxWindow* parent)
{
    const ResourceLibrary* lib = ResourceLibrary::Current();
    std::span<const uint8_t> bytes = lib ? lib->LoadDialogTemplate(ResKey(m_templateId)) : std::span<const uint8_t>{};
    std::string error;
    std::optional<DialogTemplate> t = bytes.empty() ? std::nullopt : DialogTemplate::Parse(bytes, &error);
    if (!t) {
        LOG_SCOPE(Log::ERR, "CUiDialog::CreateFromTemplate",
                  "Dialog template " + std::to_string(m_templateId) + " not available " + error);
        return false;
    }
    return CreateFromTemplate(parent, *t);
}

bool CUiDialog::CreateFromTemplate(wxWindow* parent, const DialogTemplate& t)
{
    const wxFont font = MapDialogFont(t);
    m_units = MeasureBaseUnits(font);
    const RECT frame = ui::MapDialogItem(0, 0, t.cx, t.cy, m_units);
    long style = wxBORDER_NONE;
    if (t.style & WS_CAPTION)
        style = wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX;
    if (!wxDialog::Create(parent, wxID_ANY, wxString(t.title), wxDefaultPosition, wxDefaultSize, style))
        return false;
    SetFont(font);
    SetClientSize(frame.right, frame.bottom);
    SetAffirmativeId(wxID_OK);
    SetEscapeId(wxID_CANCEL);
    for (const DialogItem& item : t.items) {
        const RECT r = ui::MapDialogItem(item.x, item.y, item.cx, item.cy, m_units);
        m_itemRects[item.id] = r;
        if (item.windowClass.kind != DialogName::Ordinal || item.windowClass.ordinal != kStaticAtom)
            continue; // other kinds come with the full control kit
        const uint32_t type = item.style & SS_TYPEMASK;
        if (type > SS_RIGHT)
            continue;
        long st = wxST_NO_AUTORESIZE | (type == SS_CENTER ? wxALIGN_CENTRE_HORIZONTAL : type == SS_RIGHT ? wxALIGN_RIGHT : wxALIGN_LEFT);
        auto* text = new wxStaticText(this, item.id > 0 ? item.id : wxID_ANY, wxString(), wxPoint(r.left, r.top),
                                      wxSize(r.right - r.left, r.bottom - r.top), st);
        text->SetFont(font);
        const wxString label = item.title.kind == DialogName::Name ? wxString(item.title.name) : wxString();
        if (item.style & SS_NOPREFIX)
            text->SetLabelText(label);
        else
            text->SetLabel(label);
        text->Show((item.style & WS_VISIBLE) != 0);
        text->Enable((item.style & WS_DISABLED) == 0);
        m_items[item.id] = text;
    }
    (void)WS_CHILD;
    bool init = true;
    Invoke("CUiDialog::OnInitDialog", UINT(m_templateId), [&] { init = OnInitDialog(); });
    (void)init;
    return true;
}

wxWindow* CUiDialog::GetDlgItem(int id) const
{
    auto it = m_items.find(id);
    return it == m_items.end() ? nullptr : it->second;
}

std::optional<RECT> CUiDialog::ItemRect(int id) const
{
    auto it = m_itemRects.find(id);
    if (it == m_itemRects.end())
        return std::nullopt;
    return it->second;
}

} // namespace ui
