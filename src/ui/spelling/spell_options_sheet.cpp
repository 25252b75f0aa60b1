/*
 * Runs the spelling options as a sheet of four pages that edit a copy of the manager's settings.
 * RunSpellOptionsSheet loads one SpellSheetValues from the manager, shows the sheet and stores the
 * values back only when DoModal returns 1. The pages hold references to that shared object or to a
 * text inside it, so the sheet stores what they leave there. The replacement page works on rows of
 * its own and turns them into pair texts in OnOK, which has to run before StoreValues. A change of
 * language is the exception: it reaches the manager at once.
 */
#include "ui/spelling/spell_options_sheet.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/listctrl.h>
#include <wx/textctrl.h>

#include "core/res_string.h"
#include "spelling/spell_mgr.h"
#include "spelling/spell_util.h"
#include "ui/base/task_dialog.h"
#include "ui/spelling/core/spell_walk.h"

namespace ui {

namespace {

// The pages keep CR LF line ends; the toolkit's edits hold LF alone.
std::wstring SheetToEditLines(const std::wstring& text)
{
    // Drops each CR, so "a\r\nb" becomes "a\nb"; a CR that stands alone is lost as well.
    std::wstring out;
    for (wchar_t c : text)
        if (c != L'\r')
            out += c;
    return out;
}

std::wstring SheetFromEditLines(const std::wstring& text)
{
    // Puts a CR before each LF, so "a\nb" becomes "a\r\nb". The input must hold LF alone: a CR
    // already there is kept and the line would end in "\r\r\n".
    std::wstring out;
    for (wchar_t c : text) {
        if (c == L'\n')
            out += L'\r';
        out += c;
    }
    return out;
}

// The sheet's own edits are plain: a spelling check inside the spelling options would
// open the dialog again from its own sheet.
wxWindow* SheetPlainEdit(wxWindow* parent, int wxId, const wxPoint& pos, const wxSize& size, long style)
{
    return new wxTextCtrl(parent, wxId, wxString(), pos, size, style);
}

} // namespace

// ---- General -------------------------------------------------------------------------

void CSpellOptionsGeneralPropPg::DoDataExchange(CDataExchange& dx)
{
    DDX_Check(dx, 7368, m_v.autoReplace);
    DDX_Check(dx, 7351, m_v.ignoreUppercase);
    DDX_Check(dx, 7352, m_v.ignoreNumbers);
    DDX_Check(dx, 7353, m_v.ignoreAddresses);
    DDX_Check(dx, 7376, m_v.ignoredPersist);
}

bool CSpellOptionsGeneralPropPg::OnInitDialog()
{
    auto* languages = GetDlgItem<wxChoice>(7354);
    m_installed.clear();
    // A result other than 0 is a failure: the list stays empty and no choice handler is bound, so
    // the language in the values stays as loaded.
    if (SpellUtil::ListInstalledDictionaries(m_installed) != 0) {
        AppMessage(LoadResString(7304), 0x10);
    } else if (languages) {
        std::vector<std::wstring> names;
        for (const std::wstring& path : m_installed) {
            // The entry is the file name without folder or last extension: "/d/en_US.dic" gives
            // "en_US". Without a separator find_last_of returns npos, and npos + 1 is 0, so the
            // whole text is kept; without a dot rfind returns npos and nothing is cut.
            std::wstring name = path.substr(path.find_last_of(L"/\\") + 1);
            name = name.substr(0, name.rfind(L'.'));
            names.push_back(name);
        }
        // A sorted drop-down list orders its entries without regard to case.
        std::stable_sort(names.begin(), names.end(), [](const std::wstring& a, const std::wstring& b) {
            return SpellUtil::Utf16Less()(SpellUtil::UpperCase(a), SpellUtil::UpperCase(b));
        });
        for (const auto& n : names)
            languages->Append(wxString(n));
        // The entry that begins with the language, from the second entry on, then the first.
        const std::wstring want = SpellUtil::UpperCase(m_v.language);
        // A prefix test on upper-cased texts: the language "zz" finds "Zz_ZZ". An empty language
        // is a prefix of every name and so takes the second entry if there is one.
        auto begins = [&](unsigned i) {
            return SpellUtil::UpperCase(languages->GetString(i).ToStdWstring()).rfind(want, 0) == 0;
        };
        int found = -1;
        for (unsigned i = 1; i < languages->GetCount() && found < 0; ++i)
            if (begins(i))
                found = int(i);
        if (found < 0 && languages->GetCount() > 0 && begins(0))
            found = 0;
        if (found >= 0)
            languages->SetSelection(found);
        languages->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { OnLanguageChange(); });
    }
    return true;
}

void CSpellOptionsGeneralPropPg::OnLanguageChange()
{
    // Works on the manager directly and not through the sheet's values alone, so Cancel does not
    // take the new language back. The dictionaries are loaded last, after the options have been
    // set and read again.
    auto* languages = GetDlgItem<wxChoice>(7354);
    // A missing control counts as no selection, which also keeps the next line from using a null
    // pointer; the language is then empty.
    const int sel = languages ? languages->GetSelection() : wxNOT_FOUND;
    m_v.language = sel == wxNOT_FOUND ? std::wstring() : languages->GetString(unsigned(sel)).ToStdWstring();
    m_mgr.m_options.SetLanguage(m_v.language);
    if (m_mgr.m_mainDictionary.IsLoaded())
        m_mgr.m_options.SaveOptions(std::wstring_view());
    m_mgr.m_options.LoadOptions(std::wstring_view());
    m_mgr.m_options.SaveOptions(std::wstring_view());
    m_mgr.LoadDictionaries();
}

// ---- User and custom ------------------------------------------------------------------

void CSpellOptionsWordsPropPg::DeclareControls(ControlBinder& binder)
{
    binder.Bind(7366, [](wxWindow* p, int wxId, const wxPoint& pos, const wxSize& size, const DialogItem&) {
        return SheetPlainEdit(p, wxId, pos, size, wxTE_MULTILINE | wxTE_PROCESS_ENTER);
    });
}

void CSpellOptionsWordsPropPg::DoDataExchange(CDataExchange& dx)
{
    // The edit shows LF lines while the shared text keeps CR LF, so the text is converted in both
    // directions: "alpha\r\nbeta\r\n" is shown as "alpha\nbeta\n" and comes back unchanged.
    if (dx.Saving()) {
        std::wstring text;
        DDX_Text(dx, 7366, text);
        m_words = SheetFromEditLines(text);
    } else {
        std::wstring text = SheetToEditLines(m_words);
        DDX_Text(dx, 7366, text);
    }
}

// ---- Replacement ----------------------------------------------------------------------

void CSpellOptionsReplacePropPg::DeclareControls(ControlBinder& binder)
{
    // No header row, grid lines.
    binder.Bind(kList, [this](wxWindow* p, int wxId, const wxPoint& pos, const wxSize& size,
                              const DialogItem&) -> wxWindow* {
        // The list is kept when the binder creates it; until then m_list is null, which is why the
        // other methods test it.
        m_list = new wxListView(p, wxId, pos, size,
                                wxLC_REPORT | wxLC_SINGLE_SEL | wxLC_NO_HEADER | wxLC_HRULES | wxLC_VRULES |
                                    wxBORDER_THEME);
        return m_list;
    });
    for (int id : {kIncorrect, kCorrect})
        binder.Bind(id, [](wxWindow* p, int wxId, const wxPoint& pos, const wxSize& size, const DialogItem&) {
            return SheetPlainEdit(p, wxId, pos, size, 0);
        });
}

bool CSpellOptionsReplacePropPg::OnInitDialog()
{
    if (!m_list)
        return true;
    // Two columns of half the client width less 10: a list 300 pixels wide gets 140 and 140, and
    // 20 stay free.
    const int width = m_list->GetClientSize().x / 2 - 10;
    m_list->AppendColumn(wxString(), wxLIST_FORMAT_LEFT, width);
    m_list->AppendColumn(wxString(), wxLIST_FORMAT_LEFT, width);
    LoadPairs();
    for (int id : {kIncorrect, kCorrect})
        if (auto* e = GetDlgItem<wxTextCtrl>(id))
            e->Bind(wxEVT_TEXT, [this](wxCommandEvent& ev) {
                ev.Skip();
                ReadEdits();
            });
    // Selecting a row does not copy it into the boxes. RefreshEdits writes back m_incorrect and
    // m_correct, the texts last typed.
    auto refresh = [this](wxListEvent& ev) {
        ev.Skip();
        RefreshEdits();
    };
    m_list->Bind(wxEVT_LIST_ITEM_SELECTED, refresh);
    m_list->Bind(wxEVT_LIST_ITEM_DESELECTED, refresh);
    m_list->Bind(wxEVT_LIST_KEY_DOWN, [this](wxListEvent& ev) {
        if (ev.GetKeyCode() == WXK_DELETE)
            DeleteSelectedRow();
        else
            ev.Skip();
    });
    if (auto* add = GetDlgItem<wxButton>(kAddWords))
        add->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnAddWords(); });
    return true;
}

void CSpellOptionsReplacePropPg::ClearPairs() { m_v.pairTexts.clear(); }

void CSpellOptionsReplacePropPg::LoadPairs()
{
    // Pair texts, rows and list are emptied together and filled from the manager, so rows not yet
    // stored are dropped. InsertPair also empties the boxes.
    ClearPairs();
    m_mgr.GetReplacementPairs(m_v.pairTexts);
    m_rows.clear();
    if (m_list)
        m_list->DeleteAllItems();
    for (const auto& [wrong, right] : SpellRowsFromPairs(m_v.pairTexts))
        InsertPair(wrong, right);
}

// Reads the pair texts and not the rows: a row added or deleted on the page shows here only after
// OnOK.
std::wstring CSpellOptionsReplacePropPg::GetPairsText() const { return SpellJoinPairTexts(m_v.pairTexts); }

void CSpellOptionsReplacePropPg::ReadEdits()
{
    // While RefreshEdits is writing, the boxes may hold one new and one old text; reading them
    // then would put the old text back into m_correct.
    if (m_refreshing)
        return;
    if (auto* e = GetDlgItem<wxTextCtrl>(kIncorrect))
        m_incorrect = e->GetValue().ToStdWstring();
    if (auto* e = GetDlgItem<wxTextCtrl>(kCorrect))
        m_correct = e->GetValue().ToStdWstring();
}

void CSpellOptionsReplacePropPg::RefreshEdits()
{
    m_refreshing = true;
    if (auto* e = GetDlgItem<wxTextCtrl>(kIncorrect))
        e->ChangeValue(wxString(m_incorrect));
    if (auto* e = GetDlgItem<wxTextCtrl>(kCorrect))
        e->ChangeValue(wxString(m_correct));
    m_refreshing = false;
}

void CSpellOptionsReplacePropPg::InsertPair(const std::wstring& wrong, const std::wstring& right)
{
    // Row i of the list and m_rows[i] are the same pair. New pairs go to the end of both, and
    // DeleteSelectedRow relies on the shared index.
    m_rows.emplace_back(wrong, right);
    if (m_list) {
        const long row = m_list->InsertItem(m_list->GetItemCount(), wxString(wrong));
        m_list->SetItem(row, 1, wxString(right));
        // Deselecting can call RefreshEdits through the list's events, so the two texts are
        // cleared only after this loop and then shown.
        for (long i = m_list->GetFirstSelected(); i != -1; i = m_list->GetNextSelected(i))
            m_list->Select(i, false);
    }
    m_incorrect.clear();
    m_correct.clear();
    RefreshEdits();
}

void CSpellOptionsReplacePropPg::DeleteSelectedRow()
{
    if (!m_list)
        return;
    const long row = m_list->GetFirstSelected();
    if (row < 0 || size_t(row) >= m_rows.size())
        return;
    m_rows.erase(m_rows.begin() + row);
    m_list->DeleteItem(row);
    // The row that followed has moved up to this index. After deleting the last of three rows,
    // index 2 is not below the new count of 2 and nothing is scrolled.
    if (row < m_list->GetItemCount())
        m_list->EnsureVisible(row);
    for (long i = m_list->GetFirstSelected(); i != -1; i = m_list->GetNextSelected(i))
        m_list->Select(i, false);
}

void CSpellOptionsReplacePropPg::OnAddWords()
{
    // The wrong words of the rows are passed along because the manager does not get this page's
    // additions until the sheet is stored.
    std::vector<std::wstring> listed;
    for (const auto& r : m_rows)
        listed.push_back(r.first);
    // The result is 0 or the string id of the refusal. A refused pair stays in the boxes, as
    // InsertPair is what empties them.
    if (const uint32_t refusal = SpellWalk::CheckAddWords(m_mgr, m_incorrect, m_correct, listed)) {
        AppMessage(LoadResString(refusal), 0x10);
        return;
    }
    CSpellWordPair pair(m_incorrect, m_correct);
    pair.Normalize();
    InsertPair(pair.m_wrong, pair.m_right);
}

void CSpellOptionsReplacePropPg::OnOK()
{
    // The rows become the pair texts before the sheet stores its values.
    ClearPairs();
    m_v.pairTexts = SpellPairTextsFromRows(m_rows);
}

// ---- Sheet ----------------------------------------------------------------------------

CSpellOptionsPropSht::CSpellOptionsPropSht(CSpellMgr& mgr)
    : CUiSheet(LoadResString(7329)), m_mgr(mgr), m_general(m_values, mgr), m_user(m_values.userWords),
      m_custom(m_values.customWords), m_replace(m_values, mgr)
{
    // The order of the calls fixes the page indices: 0 General, 1 user, 2 custom, 3 replacement.
    // The pages are members and live as long as the sheet.
    AddPage(&m_general);
    AddPage(&m_user);
    AddPage(&m_custom);
    AddPage(&m_replace);
}

void CSpellOptionsPropSht::OnInitSheet()
{
    // The sheet has no use for Apply and Help. A button that is absent gives null here and is
    // skipped; Layout then closes the gaps.
    for (int id : {int(wxID_APPLY), int(wxID_HELP)})
        if (auto* b = dynamic_cast<wxButton*>(FindWindow(id))) {
            b->SetLabel(wxString());
            b->Hide();
        }
    Layout();
}

void CSpellOptionsPropSht::LoadValues() { m_values.LoadFrom(m_mgr); }

void CSpellOptionsPropSht::StoreValues() { m_values.StoreTo(m_mgr); }

bool RunSpellOptionsSheet(CSpellMgr& mgr, wxWindow* parent)
{
    // LoadValues must come before DoModal, since the pages fill their controls from the values. On
    // any result but 1 the edited copy is dropped with the sheet.
    CSpellOptionsPropSht sheet(mgr);
    sheet.LoadValues();
    if (sheet.DoModal(parent) != 1)
        return false;
    sheet.StoreValues();
    return true;
}

} // namespace ui
