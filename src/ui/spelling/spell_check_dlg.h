#pragma once
// CSpellCheckDlg: the "Spelling" dialog over one spell edit (its source). The walk,
// the buttons and the undo are the session's; the window shows them.
#include <memory>

#include "ui/base/ui_dialog.h"
#include "ui/spelling/core/spell_check_session.h"

class CSpellMgr;
class wxListBox;
class wxTextCtrl;

namespace ui {

class CSpellCheckDlg : public CUiDialog {
public:
    static constexpr int kIdd = 7333;
    enum : int {
        kSentenceBox = 7339, kSkip = 7340, kIgnoreAll = 7341, kAdd = 7342, kChange = 7343, kChangeAll = 7344,
        kAutoReplace = 7345, kOptions = 7346, kUndo = 7347, kClose = 7348, kSuggestionList = 7349
    };

    CSpellCheckDlg(CSpellMgr& mgr, ISpellTextBox* source);
    ~CSpellCheckDlg() override;

    // Builds and runs the dialog; IDOK without showing it when nothing is misspelt; -1
    // when it cannot be built.
    int DoModal(wxWindow* parent = nullptr);

    // The buttons (7340 to 7348).
    bool OnControlCommand(int id) override;

    CSpellCheckSession* Session() const { return m_session.get(); }
    wxListBox* SuggestionList() const { return m_list; }
    wxTextCtrl* SentenceBox() const { return m_box; }
    // The options sheet the Options... button runs (tests replace it).
    std::function<bool(CSpellMgr& mgr, wxWindow* parent)> runOptions;

protected:
    void DeclareControls(ControlBinder& binder) override;
    bool OnInitDialog() override;
    void OnCancel() override;

private:
    void Sync();
    CSpellMgr& m_mgr;
    ISpellTextBox* m_source;
    std::unique_ptr<ISpellTextBox> m_boxView;
    std::unique_ptr<CSpellCheckSession> m_session;
    wxTextCtrl* m_box = nullptr;
    wxListBox* m_list = nullptr;
    bool m_endedAtStart = false;
    std::vector<std::wstring> m_shownSuggestions;
};

// Runs the spelling options sheet on the manager; true after OK (values stored).
bool RunSpellOptionsSheet(CSpellMgr& mgr, wxWindow* parent);

} // namespace ui
