#include "ui/propbar/shape_text_dialogs.h"

#include <cerrno>
#include <climits>
#include <cwchar>

#include <wx/app.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

#include "lines/crater.h"
#include "shapes/cmd.h"
#include "shapes/drawing_context.h"
#include "shapes/events.h"
#include "shapes/shape.h"
#include "shapes/text_style.h"
#include "ui/frame/frame_drawing_ui.h"
#include "ui/propbar/core/shape_sheet_rules.h"
#include "ui/propbar/shape_sheet.h"

namespace ui {

namespace {

ShapeDialogRun& ShapeDialogRunStorage()
{
    static ShapeDialogRun run;
    return run;
}

wxWindow* ShapeDialogParent()
{
    return wxTheApp ? wxTheApp->GetTopWindow() : nullptr;
}

bool ShapeTextIsBlank(wchar_t c)
{
    return c == L' ' || c == L'\r' || c == L'\n' || c == L'\t';
}

// The crater's labels typed in place over the drawing window.
class FrameCraterUi : public kCraterUi {
public:
    bool EditLabel(kToolContext& context, const SPoint& worldCentre, std::wstring& text, int maxLength) override
    {
        wxPoint centre = wxGetMousePosition();
        if (auto* window = dynamic_cast<wxWindow*>(context.window); window && context.dc)
            centre = window->ClientToScreen(
                wxPoint(context.dc->WorldToDeviceX(worldCentre.x), context.dc->WorldToDeviceY(worldCentre.y)));
        kTextEntryModal dlg(text, centre, maxLength);
        auto* parent = dynamic_cast<wxWindow*>(context.window);
        if (RunShapeDialog(dlg, parent ? parent : ShapeDialogParent()) != 1)
            return false;
        text = dlg.text;
        return true;
    }
};

FrameCraterUi& ShapeCraterUi()
{
    static FrameCraterUi ui;
    return ui;
}

kCraterUi* g_shapeDlgCraterUiBefore = nullptr;

} // namespace

// ---- plain text dialog -------------------------------------------------------------------------

kEditShapeTextDlg::kEditShapeTextDlg(kShape* drawing, kShape& shape, std::vector<uint32_t> path)
    : CUiDialog(kTemplateId), m_text(propbar::EnsureSheetText({drawing, std::move(path), &shape}))
{
}

bool kEditShapeTextDlg::OnInitDialog()
{
    if (auto* edit = GetDlgItem<wxTextCtrl>(kEditId)) {
        edit->ChangeValue(wxString(m_text ? m_text->TheText : std::wstring()));
        edit->SetSelection(0, 0);
        edit->ShowPosition(0);
        edit->SetFocus();
    }
    return true;
}

std::wstring kEditShapeTextDlg::StoredText(const std::wstring& typed)
{
    size_t end = typed.size();
    while (end > 0 && ShapeTextIsBlank(typed[end - 1]))
        --end;
    return typed.substr(0, end);
}

void kEditShapeTextDlg::OnOK()
{
    auto* edit = GetDlgItem<wxTextCtrl>(kEditId);
    if (m_text && edit) {
        const std::wstring stored = StoredText(edit->GetValue().ToStdWstring());
        if (stored != m_text->TheText) {
            m_text->SetText(stored);
            m_text->InvalidateLayout();
        }
    }
    EndDialog(1);
}

// ---- point dialog ------------------------------------------------------------------------------

bool kEditPointDlg::ReadCoordinate(const std::wstring& text, int32_t& value)
{
    const wchar_t* begin = text.c_str();
    while (*begin == L' ' || *begin == L'\t')
        ++begin;
    if (!*begin)
        return false;
    wchar_t* end = nullptr;
    errno = 0;
    const long long v = std::wcstoll(begin, &end, 10);
    if (end == begin || errno == ERANGE)
        return false;
    while (*end == L' ' || *end == L'\t')
        ++end;
    if (*end || v < INT32_MIN || v > INT32_MAX)
        return false;
    value = int32_t(v);
    return true;
}

bool kEditPointDlg::OnInitDialog()
{
    for (auto [id, v] : {std::pair{kXId, x}, std::pair{kYId, y}})
        if (auto* edit = GetDlgItem<wxTextCtrl>(id))
            edit->ChangeValue(wxString::Format("%d", v));
    return true;
}

void kEditPointDlg::OnOK()
{
    int32_t values[2] = {x, y};
    const int ids[2] = {kXId, kYId};
    for (int i = 0; i < 2; ++i) {
        auto* edit = GetDlgItem<wxTextCtrl>(ids[i]);
        if (!edit)
            continue;
        if (!ReadCoordinate(edit->GetValue().ToStdWstring(), values[i])) {
            wxBell();
            edit->SetFocus();
            edit->SelectAll();
            return;
        }
    }
    x = values[0];
    y = values[1];
    EndDialog(1);
}

// ---- label editor ------------------------------------------------------------------------------

bool kTextEntryModal::OnInitDialog()
{
    const wxSize size = GetSize();
    Move(m_centre.x - size.x / 2, m_centre.y - size.y / 2);
    if (auto* edit = GetDlgItem<wxTextCtrl>(kEditId)) {
        edit->ChangeValue(wxString(text));
        if (m_maxLength > 0)
            edit->SetMaxLength(unsigned(m_maxLength));
        edit->SetFocus();
        edit->SelectAll();
        // Enter in the single-line edit is OK.
        edit->Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& e) {
            if (e.GetKeyCode() == WXK_RETURN || e.GetKeyCode() == WXK_NUMPAD_ENTER)
                OnOK();
            else if (e.GetKeyCode() == WXK_ESCAPE)
                OnCancel();
            else
                e.Skip();
        });
        // Leaving the box (a press elsewhere) takes the text.
        edit->Bind(wxEVT_KILL_FOCUS, [this](wxFocusEvent& e) {
            e.Skip();
            CallAfter([this] {
                wxWindow* focus = wxWindow::FindFocus();
                if (IsModal() && Result() == 0 && !(focus && (focus == this || IsDescendant(focus))))
                    OnOK();
            });
        });
    }
    return true;
}

void kTextEntryModal::OnOK()
{
    if (auto* edit = GetDlgItem<wxTextCtrl>(kEditId))
        text = edit->GetValue().ToStdWstring();
    if (m_maxLength > 0 && text.size() > size_t(m_maxLength))
        text.resize(size_t(m_maxLength));
    EndDialog(1);
}

// ---- running and installing --------------------------------------------------------------------

void SetShapeDialogRun(ShapeDialogRun run)
{
    ShapeDialogRunStorage() = std::move(run);
}

int RunShapeDialog(CUiDialog& dialog, wxWindow* parent)
{
    if (ShapeDialogRunStorage())
        return ShapeDialogRunStorage()(dialog, parent);
    return dialog.DoModal(parent);
}

bool RunShapeTextDialog(kShape& shape, const std::vector<uint32_t>& path, kShape* drawing, double zoom,
                        wxWindow* parent)
{
    (void)zoom;
    kEditShapeTextDlg dlg(drawing, shape, path);
    if (!dlg.Text())
        return false;
    return RunShapeDialog(dlg, parent ? parent : ShapeDialogParent()) == 1;
}

void InstallShapeDialogs(bool on)
{
    if (!on) {
        SetFrameShapeDialogs({});
        SetCraterUi(g_shapeDlgCraterUiBefore);
        g_shapeDlgCraterUiBefore = nullptr;
        return;
    }
    FrameShapeDialogs dialogs;
    dialogs.editShapeSettings = [](kShapeSheet& sheet, kToolContext& context) {
        return RunShapeSettingsSheet(sheet, context);
    };
    dialogs.editText = [](kShape& target, const std::vector<uint32_t>& path, kToolContext& context) {
        kShape* drawing = context.drawing ? dynamic_cast<kShape*>(context.drawing) : nullptr;
        const double zoom = context.dc ? context.dc->GetTextZoomX() : 1.0;
        return RunShapeTextDialog(target, path, drawing, zoom, dynamic_cast<wxWindow*>(context.window));
    };
    dialogs.editPoint = [](int32_t& x, int32_t& y) {
        kEditPointDlg dlg(x, y);
        if (RunShapeDialog(dlg, ShapeDialogParent()) != 1)
            return false;
        x = dlg.x;
        y = dlg.y;
        return true;
    };
    SetFrameShapeDialogs(std::move(dialogs));
    kCraterUi* before = SetCraterUi(&ShapeCraterUi());
    if (before != &ShapeCraterUi())
        g_shapeDlgCraterUiBefore = before;
}

} // namespace ui
