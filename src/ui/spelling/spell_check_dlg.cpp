/*
 * Presents a spelling session as a modal dialog and keeps the window in step with it. DoModal
 * builds the controls, initialisation wraps the sentence box in an adapter, creates the session
 * over it and starts the walk, and the dialog runs only if that walk found something to show.
 * Buttons and list events are passed to the session, which holds the state; Sync then copies that
 * state back into the controls. The adapter has to exist before the session, which works on it.
 */
#include "ui/spelling/spell_check_dlg.h"

#include <wx/button.h>
#include <wx/eventfilter.h>
#include <wx/listbox.h>
#include <wx/textctrl.h>

#include <gtk/gtk.h>

#include "core/res_string.h"
#include "spelling/spell_mgr.h"
#include "ui/base/task_dialog.h"
#include "ui/spelling/spell_options_sheet.h"

namespace ui {

namespace {

// The key whose press the toolkit is handling; 0 when it handles no key press.
unsigned CurrentKeyPress()
{
    // GTK hands out a copy of the event, or null outside event handling, so the copy is freed here
    // once the key has been read.
    GdkEvent* ev = gtk_get_current_event();
    if (!ev)
        return 0;
    const unsigned key = ev->type == GDK_KEY_PRESS ? ev->key.keyval : 0;
    gdk_event_free(ev);
    return key;
}

// The sentence box as the session sees it: a replacement reports one change, as the
// system edit's EN_CHANGE does; setting the whole text reports none.
class SpellSentenceBox : public ISpellTextBox {
public:
    SpellSentenceBox(wxTextCtrl& box, std::function<void()> changed) : m_box(box), m_changed(std::move(changed)) {}
    std::wstring GetText() const override { return m_box.GetValue().ToStdWstring(); }
    void GetSel(int& s, int& e) const override
    {
        long a = 0, b = 0;
        m_box.GetSelection(&a, &b);
        s = int(a);
        e = int(b);
    }
    void SetSel(int s, int e) override
    {
        // The start is clamped first and then serves as the lower bound for the end: with 10
        // characters, (8, 25) selects 8 to 10 and (5, 2) gives an empty selection at 5.
        const long size = long(m_box.GetValue().length());
        const long a = std::clamp<long>(s, 0, size), b = std::clamp<long>(e, a, size);
        m_box.ShowPosition(b);
        m_box.SetSelection(a, b);
    }
    void ReplaceSel(const std::wstring& text) override
    {
        long a = 0, b = 0;
        m_box.GetSelection(&a, &b);
        {
            // Text events are blocked only while the replacement runs, so however many it raises,
            // the session hears of one change through m_changed, after the block has ended.
            wxEventBlocker quiet(&m_box, wxEVT_TEXT);
            m_box.Replace(a, b, wxString(text));
        }
        if (m_changed)
            m_changed();
    }
    void SetText(const std::wstring& text) override { m_box.ChangeValue(wxString(text)); }

private:
    wxTextCtrl& m_box;
    std::function<void()> m_changed;
};

} // namespace

CSpellCheckDlg::CSpellCheckDlg(CSpellMgr& mgr, ISpellTextBox* source)
    : CUiDialog(kIdd), runOptions(RunSpellOptionsSheet), m_mgr(mgr), m_source(source)
{
}

// reset() empties m_session before it destroys the session, so a Sync called by a hook during that
// destruction returns at its first test.
CSpellCheckDlg::~CSpellCheckDlg()
{
    // The session empties its Change All list and, unless they persist, the ignored
    // words before the window goes.
    m_session.reset();
}

void CSpellCheckDlg::DeclareControls(ControlBinder& binder)
{
    // A plain edit: the sentence box does not check its own spelling.
    binder.Bind(kSentenceBox, [this](wxWindow* p, int wxId, const wxPoint& pos, const wxSize& size,
                                      const DialogItem&) -> wxWindow* {
        m_box = new wxTextCtrl(p, wxId, wxString(), pos, size, wxTE_MULTILINE | wxTE_NOHIDESEL);
        return m_box;
    });
}

bool CSpellCheckDlg::OnInitDialog()
{
    m_list = GetDlgItem<wxListBox>(kSuggestionList);
    if (!m_box || !m_list)
        return true;
    // The session is still null while it is being constructed, hence the test in each callback.
    m_boxView = std::make_unique<SpellSentenceBox>(*m_box, [this] {
        if (m_session)
            m_session->OnBoxChanged();
    });
    CSpellCheckSession::Hooks hooks;
    hooks.message = [](const std::wstring& text, uint32_t type) { AppMessage(text, type); };
    // The source is re-checked only if it is also a message target; a null source or any other
    // kind of box fails the cast and nothing is posted.
    hooks.postSourceRecheck = [this] {
        if (auto* target = dynamic_cast<CMsgTarget*>(m_source))
            PostMsg(target->GetSafeHandle(), 1841);
    };
    hooks.runOptions = [this] { return runOptions && runOptions(m_mgr, this); };
    hooks.changed = [this] { Sync(); };
    m_session = std::make_unique<CSpellCheckSession>(m_mgr, m_source, *m_boxView, hooks);
    m_box->Bind(wxEVT_TEXT, [this](wxCommandEvent& e) {
        e.Skip();
        if (m_session)
            m_session->OnBoxChanged();
    });
    m_list->Bind(wxEVT_LISTBOX, [this](wxCommandEvent& e) {
        e.Skip();
        if (m_session)
            m_session->SelectSuggestion(m_list->GetSelection());
    });
    m_list->Bind(wxEVT_LISTBOX_DCLICK, [this](wxCommandEvent&) {
        // The toolkit reports the list's keyboard activation as a double-click: Enter
        // is the dialog's Enter (OK) and Space only selects, as in any list.
        if (const unsigned key = CurrentKeyPress()) {
            if (key == GDK_KEY_Return || key == GDK_KEY_KP_Enter || key == GDK_KEY_ISO_Enter) {
                // Enter is sent on as a press of the affirmative button, so it takes the same path
                // as a click on it.
                wxCommandEvent ok(wxEVT_BUTTON, GetAffirmativeId());
                ok.SetEventObject(this);
                GetEventHandler()->ProcessEvent(ok);
            }
            return;
        }
        if (m_session) {
            // The list's row is handed over first, so that Change works on the row the user sees
            // selected.
            m_session->SelectSuggestion(m_list->GetSelection());
            m_session->Change();
        }
    });
    if (wxWindow* undo = GetDlgItem(kUndo))
        undo->Enable(false);
    // The dialog is not modal yet and cannot be ended here, so the outcome is left for DoModal to
    // read.
    if (!m_session->Start())
        m_endedAtStart = true;
    return true;
}

int CSpellCheckDlg::DoModal(wxWindow* parent)
{
    if (!CreateFromTemplate(parent))
        return -1;
    if (m_endedAtStart)
        return 1;
    return ShowModal();
}

void CSpellCheckDlg::Sync()
{
    if (!m_session || !m_list)
        return;
    // The list is refilled only when the suggestions differ, so an unchanged list keeps its scroll
    // position.
    if (m_session->Suggestions() != m_shownSuggestions) {
        m_shownSuggestions = m_session->Suggestions();
        m_list->Clear();
        for (const auto& s : m_shownSuggestions)
            m_list->Append(wxString(s));
    }
    // An index outside the list clears the selection. Setting it from code raises no list event,
    // so this does not loop back into SelectSuggestion.
    const int sel = m_session->SelectedSuggestion();
    if (sel >= 0 && sel < int(m_list->GetCount()))
        m_list->SetSelection(sel);
    else
        m_list->SetSelection(wxNOT_FOUND);
    for (int id : {int(kSkip), int(kIgnoreAll), int(kAdd), int(kChangeAll), int(kAutoReplace)})
        if (wxWindow* w = GetDlgItem(id))
            w->Enable(m_session->ActionsEnabled());
    if (wxWindow* w = GetDlgItem(kChange))
        w->Enable(m_session->ChangeEnabled());
    if (wxWindow* w = GetDlgItem(kUndo))
        w->Enable(m_session->UndoEnabled());
    if (m_session->CancelIsClose())
        if (auto* b = GetDlgItem<wxButton>(kClose))
            b->SetLabel(wxString(LoadResString(7327)));
    // A non-zero result closes the dialog, but only once it runs modally; during Start it does
    // not, and DoModal deals with that case.
    if (m_session->Result() && IsModal())
        EndDialog(m_session->Result());
}

bool CSpellCheckDlg::OnControlCommand(int id)
{
    if (!m_session)
        return false;
    if (m_list)
        m_session->SelectSuggestion(m_list->GetSelection());
    switch (id) {
    case kSkip: m_session->Skip(); break;
    case kIgnoreAll: m_session->IgnoreAll(); break;
    case kAdd: m_session->Add(); break;
    case kChange: m_session->Change(); break;
    case kChangeAll: m_session->ChangeAll(); break;
    case kAutoReplace: m_session->AutoReplace(); break;
    case kOptions: m_session->Options(); break;
    case kUndo: m_session->Undo(); break;
    // Closing returns at once, because the dialog has already been ended and needs no Sync.
    case kClose: OnCancel(); return true;
    default: return false;
    }
    Sync();
    return true;
}

void CSpellCheckDlg::OnCancel() { EndDialog(2); }

} // namespace ui
