/*
 * Runs the two form dialogs, each a window paired with a model object that is wired to it through
 * the onInit, onOK and onCancel callbacks. The run functions at the end build both, call RunModal,
 * detach the form and turn the result into a bool. OnInitDialog makes the embedded form-entry
 * window before it calls onInit, because ShowForm does nothing until that window exists. ShowForm
 * then hands over the drawing and resizes the dialog around it. OK and Cancel first end the open
 * edit, then ask the model whether the dialog may close.
 */
#include "ui/formentry/form_editor_dialogs.h"

#include <algorithm>

#include <wx/button.h>
#include <wx/scrolbar.h>
#include <wx/display.h>
#include <wx/settings.h>

#include "document/dossek_doc.h"
#include "drawing/drawing.h"
#include "drawing/workbook.h"
#include "ui/base/small_dialogs.h"
#include "ui/base/task_dialog.h"
#include "ui/base/ui_frame.h"
#include "ui/formentry/form_entry_wnd.h"

namespace ui {

namespace {
constexpr uint32_t kMbYesNo = 0x4, kMbIconQuestion = 0x20;
constexpr intptr_t kIdYesAnswer = 6;
constexpr int kCmdZoomWidth = 33421;

// Moves a control by (dx, dy), keeping its left and top at 0 or more.
void MoveDialogControl(wxWindow* control, int dx, int dy)
{
    // Callers pass GetDlgItem results straight in, so a template without the button is accepted
    // here.
    if (!control)
        return;
    const wxPoint p = control->GetPosition();
    control->Move(std::max(0, p.x + dx), std::max(0, p.y + dy));
}
} // namespace

CFormEditorDialog::CFormEditorDialog(int templateId) : CUiDialog(templateId) {}

bool CFormEditorDialog::OnInitDialog()
{
    // The form-entry window covers the client area down to half a button height above OK.
    wxWindow* ok = GetDlgItem(1);
    const wxSize client = GetClientSize();
    // A template without an OK button gives the form the whole client height.
    const int bottom = ok ? ok->GetPosition().y - ok->GetSize().y / 2 : client.y;
    m_wnd = new kWndFormEntry(this, WindowId(kEntryWndId));
    if (TemplateId() == kItemPropertiesTemplate) {
        m_hbar = new wxScrollBar(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxSB_HORIZONTAL);
        m_vbar = new wxScrollBar(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxSB_VERTICAL);
        m_wnd->SetScrollBars(m_hbar, m_vbar);
    }
    PlaceEntry(client.x, std::max(bottom, 1));
    if (onInit && !onInit())
        return false;
    // The form's first field has the focus (not the dialog's first button).
    return !m_wnd || m_wnd->GetCurrentEditor() < 0;
}

void CFormEditorDialog::PlaceEntry(int width, int height)
{
    if (!m_hbar || !m_vbar) {
        m_wnd->SetSize(0, 0, width, height);
        return;
    }
    // With 400 x 300 and bars 16 thick, the form gets 384 x 284, the vertical bar starts at x 384
    // and the horizontal one at y 284. The limits keep a tiny area from giving zero or negative
    // sizes.
    const int bw = std::min(width, m_vbar->GetBestSize().x), bh = std::min(height, m_hbar->GetBestSize().y);
    m_wnd->SetSize(0, 0, std::max(width - bw, 1), std::max(height - bh, 1));
    m_vbar->SetSize(width - bw, 0, bw, std::max(height - bh, 1));
    m_hbar->SetSize(0, height - bh, std::max(width - bw, 1), bh);
    m_wnd->UpdateScrollBars();
}

bool CFormEditorDialog::Create(wxWindow* parent)
{
    std::optional<DialogTemplate> t = LoadTemplate();
    if (!t)
        return false;
    // Changed in the loaded template, before the window is made from it.
    t->style &= ~uint32_t(ws::DS_MODALFRAME);
    if (!CreateFromTemplate(parent, *t))
        return false;
    if (rightToLeft && TemplateId() == kModalFormTemplate)
        SetLayoutDirection(wxLayout_RightToLeft);
    return true;
}

// A window that could not be made gives -1, which callers comparing with 1 treat as not confirmed.
int CFormEditorDialog::RunModal(wxWindow* parent) { return Create(parent) ? ShowModal() : -1; }

void CFormEditorDialog::OnOK()
{
    // The value being typed must reach the form before onOK looks at it. Without a callback the
    // dialog simply closes with 1; a callback returning false keeps it open.
    if (m_wnd)
        m_wnd->EndEditing();
    if (!onOK || onOK())
        EndDialog(1);
}

void CFormEditorDialog::OnCancel()
{
    if (m_wnd)
        m_wnd->EndEditing();
    if (!onCancel || onCancel())
        EndDialog(2);
}

void CFormEditorDialog::ReleaseForm()
{
    if (m_wnd)
        m_wnd->DetachForm();
}

bool CFormEditorDialog::ChooseGridColumns(const std::vector<std::wstring>& names, std::vector<std::wstring>& chosen)
{
    // The list works on a copy, and chosen is left untouched unless the dialog ends with 1.
    std::vector<std::wstring> items = names;
    kChecklistDlg dlg(L"Select Grid Columns", items);
    if (dlg.DoModal(this) != 1)
        return false;
    chosen = items;
    return true;
}

bool CFormEditorDialog::AskYesNo(const std::wstring& question)
{
    return AppMessage(question, kMbYesNo | kMbIconQuestion) == kIdYesAnswer;
}

void CFormEditorDialog::ShowForm(kDocumentServices* document, kDrawing* form)
{
    if (!m_wnd || !form)
        return;
    // Stays null when the document is of neither kind.
    kWrkBk* workbook = nullptr;
    if (auto* doc = dynamic_cast<CDossekDoc*>(document))
        workbook = doc->GetWorkbook();
    else if (auto* temp = dynamic_cast<kFormDocument*>(document))
        workbook = temp->GetMainWorkbook();
    m_wnd->SetFormDrawing(document, workbook, form, 1, this);
    FitToForm(*form);
}

void CFormEditorDialog::FitToForm(kDrawing& form)
{
    const WorldRect b = form.GetBounds();
    const DgmScale& scale = form.GetScale();
    // 1440 twips make an inch: 12240 twips are 8.5 inches, or 816 pixels at 96 per inch, before
    // the scroll bar's width is added.
    const double w = scale.LuToTwips(b.right - b.left) / 1440.0;
    double h = scale.LuToTwips(b.top > b.bottom ? b.top - b.bottom : b.bottom - b.top) / 1440.0;
    const bool modal = TemplateId() == kModalFormTemplate;
    if (modal)
        h += 0.05;
    // A form without extent leaves the dialog's size alone, but is still zoomed and activated
    // below.
    if (w > 0 && h > 0) {
        const wxSize ppi = m_wnd->FromDIP(wxSize(96, 96));
        wxSize size(int(ppi.x * w) + wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, this),
                    int(ppi.y * h) + wxSystemSettings::GetMetric(wxSYS_HSCROLL_Y, this));
        // The window's area holds its scroll bars.
        wxSize old = m_wnd->GetSize();
        // PlaceEntry takes the bars out of the size it is given, so they are counted here too;
        // otherwise dx and dy would be too large by one bar.
        if (m_hbar && m_vbar)
            old += wxSize(m_vbar->GetSize().x, m_hbar->GetSize().y);
        int dx = size.x - old.x, dy = size.y - old.y;
        if (!modal) {
            // The dialog fits into the main window's client area.
            const wxWindow* main = CUiFrame::MainFrame();
            const int room = main ? main->GetClientSize().y : wxDisplay(0u).GetClientArea().height;
            // With room 700, a dialog 500 high and dy 300, dy becomes 200. The form area's height
            // has to follow, or it would run over the buttons.
            dy = std::min(dy, room - GetSize().y);
            size.y = old.y + dy;
        }
        MoveDialogControl(GetDlgItem(1), dx, dy);
        MoveDialogControl(GetDlgItem(2), dx, dy);
        // Fixed at the fitted size, as a modal frame is.
        const wxSize fitted = GetSize() + wxSize(dx, dy);
        SetSizeHints(fitted, fitted);
        SetSize(fitted);
        CentreOnParent();
        PlaceEntry(size.x, size.y);
    }
    // Zoomed only now, since the fit to width depends on the window's final size.
    m_wnd->OnCmdMsg(kCmdZoomWidth, 0, nullptr, nullptr);
    m_wnd->ActivateEditor(0);
}

bool RunModalFormEditor(CDossekDoc& document, const std::wstring& formName, XmlCursor& xml, bool rightToLeft)
{
    CFormEditorDialog window(CFormEditorDialog::kModalFormTemplate);
    window.rightToLeft = rightToLeft;
    // Declared after the window and so destroyed before it, which is why ReleaseForm must run
    // before this function returns.
    CModalFormEditorDlg model(&document, document.GetWorkbook(), formName, xml, window);
    window.onInit = [&] {
        model.OnInitDialog();
        window.SetTitle(model.GetTitle());
        return true;
    };
    window.onOK = [&] { return model.OnOK(); };
    window.onCancel = [&] { return model.OnCancel(); };
    const int result = window.RunModal(CUiFrame::MainFrame());
    window.ReleaseForm();
    return result == 1;
}

bool RunFormItemPropEditor(CDossekDoc& document, kDrawing& form)
{
    CFormEditorDialog window(CFormEditorDialog::kItemPropertiesTemplate);
    CFormItemPropEditorDlg model(&document, form, window);
    window.onInit = [&] { return model.OnInitDialog(); };
    window.onOK = [&] { return model.OnOK(); };
    window.onCancel = [&] { return model.OnCancel(); };
    const int result = window.RunModal(CUiFrame::MainFrame());
    window.ReleaseForm();  // the grid goes with the model
    if (result == 1)
        document.UpdateAllViews(nullptr);
    return result == 1;
}

} // namespace ui
