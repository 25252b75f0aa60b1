/*
 * Shows message boxes and returns the chosen button's answer. AppMessage hands the text to an
 * installed replacement if there is one, otherwise it fills a spec for PresentMessageBox. That
 * function answers without showing anything while a ScopedNoMessageBoxes object lives; otherwise
 * it looks for an owner window and runs a CTaskDialog on it, or the toolkit's plain box when no
 * owner is found. The suppression counter and the replacement function are shared by the whole
 * program.
 */
#include "ui/base/task_dialog.h"

#include <wx/app.h>
#include <wx/toplevel.h>
#include <wx/artprov.h>
#include <wx/button.h>
#include <wx/collpane.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>

#include "core/log.h"
#include "ui/base/core/dialog_units.h"
#include "ui/base/ui_dialog.h"
#include "ui/base/ui_frame.h"

namespace ui {

namespace {

// A count rather than a flag, so that scopes can nest: with two alive it is 2, and after the inner
// one ends it is 1 and boxes are still held back. It has no locking, so the scopes belong on one
// thread.
int g_noBoxes = 0;

// An id outside this list gets an empty label.
const wchar_t* ButtonLabel(int id)
{
    switch (id) {
    case kIdOk: return L"OK";
    case kIdCancel: return L"Cancel";
    case kIdRetry: return L"&Retry";
    case kIdYes: return L"&Yes";
    case kIdNo: return L"&No";
    case kIdClose: return L"&Close";
    default: return L"";
    }
}

wxArtID ArtOf(int icon)
{
    switch (icon) {
    case kIconError: return wxART_ERROR;
    case kIconInformation: return wxART_INFORMATION;
    case kIconQuestion: return wxART_QUESTION;
    default: return wxART_WARNING;
    }
}

} // namespace

ScopedNoMessageBoxes::ScopedNoMessageBoxes() { ++g_noBoxes; }
ScopedNoMessageBoxes::~ScopedNoMessageBoxes() { --g_noBoxes; }
bool ScopedNoMessageBoxes::Active() { return g_noBoxes > 0; }

// Builds the dialog from top to bottom: icon beside the texts, the expandable part, the buttons,
// the footer. Empty texts create no control and take no space. The spec is read only during
// construction; what the handlers need later is copied.
CTaskDialog::CTaskDialog(wxWindow* owner, const TaskDialogSpec& spec)
    : wxDialog(owner, wxID_ANY, wxString(spec.windowTitle), wxDefaultPosition, wxDefaultSize, wxCAPTION | wxSYSTEM_MENU)
{
    m_layout = LayoutOfType(spec.type);
    if (spec.rightToLeft)
        SetLayoutDirection(wxLayout_RightToLeft);
    // Sizes follow the font through horizontal dialog units, four to a base unit. With du.x at 8
    // the width is 300 * 8 / 4 = 600 pixels and the padding 14.
    const DialogBaseUnits du = MeasureBaseUnits(GetFont());
    const int width = MulDiv(300, du.x, 4);
    const int pad = MulDiv(7, du.x, 4);

    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* body = new wxBoxSizer(wxHORIZONTAL);
    const int iconSize = 32;
    auto* icon = new wxStaticBitmap(this, wxID_ANY, wxArtProvider::GetBitmapBundle(ArtOf(m_layout.icon), wxART_MESSAGE_BOX, wxSize(iconSize, iconSize)));
    body->Add(icon, 0, wxALL, pad);
    auto* texts = new wxBoxSizer(wxVERTICAL);
    // Three paddings are taken off: one on each side of the icon and one to the right of the
    // texts. With a width of 600 and a padding of 14 this leaves 600 - 32 - 42 = 526.
    const int textWidth = width - iconSize - 3 * pad;
    if (!spec.mainInstruction.empty()) {
        auto* instruction = new wxStaticText(this, wxID_ANY, wxString(spec.mainInstruction));
        wxFont bold = GetFont();
        bold.SetWeight(wxFONTWEIGHT_BOLD);
        bold.SetFractionalPointSize(bold.GetFractionalPointSize() * 1.2);
        // The font has to be set before Wrap, which measures the text with the current font; the
        // larger bold one needs earlier breaks.
        instruction->SetFont(bold);
        instruction->Wrap(textWidth);
        texts->Add(instruction, 0, wxBOTTOM, pad);
    }
    if (!spec.content.empty()) {
        auto* content = new wxStaticText(this, wxID_ANY, wxString(spec.content));
        content->Wrap(textWidth);
        texts->Add(content, 0, wxBOTTOM, pad);
    }
    body->Add(texts, 1, wxTOP | wxRIGHT, pad);
    top->Add(body, 0, wxEXPAND);

    if (!spec.expandedInformation.empty()) {
        const wxString collapsed(spec.collapsedControlText), expanded(spec.expandedControlText);
        m_expander = new wxCollapsiblePane(this, wxID_ANY, collapsed);
        // The contents of a collapsible pane must be children of GetPane(), not of the control
        // itself, or they would not fold away with it.
        auto* more = new wxStaticText(m_expander->GetPane(), wxID_ANY, wxString(spec.expandedInformation));
        more->Wrap(textWidth);
        auto* paneSizer = new wxBoxSizer(wxVERTICAL);
        paneSizer->Add(more, 0, wxALL, 2);
        m_expander->GetPane()->SetSizer(paneSizer);
        // Both labels are captured by value because the spec may be gone by the time the user
        // clicks. Fit then adapts the dialog to the pane's new height.
        m_expander->Bind(wxEVT_COLLAPSIBLEPANE_CHANGED, [this, collapsed, expanded](wxCollapsiblePaneEvent& e) {
            m_expander->SetLabel(e.GetCollapsed() ? collapsed : expanded);
            Fit();
        });
        top->Add(m_expander, 0, wxLEFT | wxRIGHT | wxEXPAND, pad);
    }

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    // The stretch in front takes up the spare width and pushes the buttons to the trailing edge.
    buttons->AddStretchSpacer();
    for (int id : m_layout.buttons) {
        auto* b = new wxButton(this, id, ButtonLabel(id));
        // The button's id becomes the result of ShowModal, so callers receive the kId values
        // directly.
        b->Bind(wxEVT_BUTTON, [this, id](wxCommandEvent&) { EndModal(id); });
        buttons->Add(b, 0, wxLEFT, pad / 2);
        if (id == m_layout.defaultButton) {
            b->SetDefault();
            b->SetFocus();
        }
    }
    top->Add(buttons, 0, wxALL | wxEXPAND, pad);
    if (!spec.footer.empty()) {
        auto* footer = new wxStaticText(this, wxID_ANY, wxString(spec.footer));
        footer->Wrap(width - 2 * pad);
        top->Add(footer, 0, wxLEFT | wxRIGHT | wxBOTTOM, pad);
    }
    SetAffirmativeId(m_layout.defaultButton);
    // Escape (and the close box) answer Cancel only when Cancel is offered.
    SetEscapeId(m_layout.escapeCloses ? kIdCancel : wxID_NONE);
    // The event is not skipped, so wxDialog's own close handling does not run and a close request
    // without a Cancel answer is vetoed where that is allowed.
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& e) {
        if (m_layout.escapeCloses)
            EndModal(kIdCancel);
        else if (e.CanVeto())
            e.Veto();
    });
    SetSizer(top);
    // The minimum keeps the full width when all texts are short. It must precede Fit, and centring
    // comes last because it needs the final size.
    top->SetMinSize(wxSize(width, -1));
    Fit();
    CentreOnParent();
}

namespace {
AppMessageBox& AppBox()
{
    // Being local, the object is constructed on first use, so the setter works even when called
    // during static initialisation. It is returned by reference so that the setter can replace it.
    static AppMessageBox box;
    return box;
}
} // namespace

// An empty function brings back the built-in box.
void SetAppMessageBox(AppMessageBox box) { AppBox() = std::move(box); }

intptr_t AppMessage(const std::wstring& text, uint32_t type)
{
    // A replacement receives the text and type unchanged and its result is returned as it is. The
    // spec below names no owner, so MessageBoxOwner has to find one.
    if (AppBox())
        return AppBox()(text, type);
    TaskDialogSpec spec;
    spec.content = text;
    spec.type = type;
    spec.windowTitle = L"Vistrel";
    return PresentMessageBox(spec);
}

namespace {

// A window closed but not yet deleted: a box it owned would be deleted with its
// children while the box's own modal loop still runs.
bool OnItsWayOut(wxWindow* w)
{
    if (w->IsBeingDeleted())
        return true;
    // Destroy() on a top-level window only queues it for later deletion, so a child is judged by
    // the top-level window that contains it.
    wxWindow* top = wxGetTopLevelParent(w);
    return top && wxTheApp && wxTheApp->IsScheduledForDestruction(top);
}

} // namespace

// Tries the given owner first, then the modal dialogs from newest to oldest, the main window and
// finally the other frames, passing over windows that are going away. The pointer must have been
// made from a wxWindow*, because the cast from void* cannot adjust it.
wxWindow* MessageBoxOwner(void* owner)
{
    if (owner && !OnItsWayOut(static_cast<wxWindow*>(owner)))
        return static_cast<wxWindow*>(owner);
    // The main window's last active popup: the innermost modal dialog shown.
    for (auto it = wxTopLevelWindows.rbegin(); it != wxTopLevelWindows.rend(); ++it)
        if (auto* dialog = dynamic_cast<wxDialog*>(*it); dialog && dialog->IsModal() && dialog->IsShown() &&
                                                          !OnItsWayOut(dialog))
            return dialog;
    if (CUiFrame* main = CUiFrame::MainFrame(); main && !OnItsWayOut(main))
        return main;
    for (CUiFrame* frame : CUiFrame::Frames())
        if (!OnItsWayOut(frame))
            return frame;
    return nullptr;
}

intptr_t PresentMessageBox(const TaskDialogSpec& spec)
{
    // This comes before any window is looked up or created, since a modal loop must not start in
    // this state. The text goes to the log and the caller gets BatchAnswer's reply for the type.
    if (ScopedNoMessageBoxes::Active()) {
        LOG_SCOPE(Log::WRN, "ui::PresentMessageBox",
                  L"Message box not shown while painting or dragging: " + spec.mainInstruction +
                      (spec.mainInstruction.empty() ? L"" : L" ") + spec.content);
        return BatchAnswer(spec.type);
    }
    wxWindow* owner = MessageBoxOwner(spec.owner);
    if (!owner) {
        // The toolkit's plain box: the content, the title of the task dialog it stands in
        // for, and the icon, buttons and answers of the type's own box.
        const PlainBoxLayout plain = PlainBoxOfType(spec.type);
        // wxMessageDialog takes either the Yes and No pair or OK, and Cancel can join both.
        long style = plain.yes.shown ? wxYES_NO : wxOK;
        if (plain.cancel.shown)
            style |= wxCANCEL;
        switch (plain.icon) {
        case MessageKind::Error: style |= wxICON_ERROR; break;
        case MessageKind::Information: style |= wxICON_INFORMATION; break;
        case MessageKind::Question: style |= wxICON_QUESTION; break;
        case MessageKind::Warning: style |= wxICON_WARNING; break;
        default: style |= wxICON_NONE; break;
        }
        wxMessageDialog box(nullptr, wxString(spec.content), wxString(spec.windowTitle), style);
        // A role without its own label keeps the toolkit's text for that button.
        auto label = [](const PlainBoxRole& role, const wxString& fallback) {
            return role.label ? wxString(role.label) : fallback;
        };
        // Labels are touched only if at least one role brings its own. The setter has to match the
        // button set chosen in the style above.
        const bool relabel = plain.ok.label || plain.yes.label || plain.no.label || plain.cancel.label;
        if (relabel && plain.yes.shown)
            box.SetYesNoCancelLabels(label(plain.yes, box.GetYesLabel()), label(plain.no, box.GetNoLabel()),
                                     label(plain.cancel, box.GetCancelLabel()));
        else if (relabel)
            box.SetOKCancelLabels(label(plain.ok, box.GetOKLabel()), label(plain.cancel, box.GetCancelLabel()));
        // Translates the toolkit's ids into the answers of the type. Any other result, such as
        // closing the box, counts as Cancel if that button is shown, otherwise as OK; a box with
        // only Yes and No gives kIdCancel.
        switch (box.ShowModal()) {
        case wxID_OK: return plain.ok.answer;
        case wxID_YES: return plain.yes.answer;
        case wxID_NO: return plain.no.answer;
        default: return plain.cancel.shown ? plain.cancel.answer : plain.ok.shown ? plain.ok.answer : kIdCancel;
        }
    }
    CTaskDialog dlg(owner, spec);
    return dlg.ShowModal();
}

} // namespace ui
