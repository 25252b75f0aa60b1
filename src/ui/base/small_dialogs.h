#pragma once
// Small modal dialogs: rename (2415), the check-list selection (2435) and the one-line
// command prompt (1356).
#include <optional>
#include <string>
#include <vector>

#include <wx/checklst.h>

#include "ui/base/ui_dialog.h"

namespace ui {

class CDlgRename : public CUiDialog {
public:
    static constexpr int kTemplateId = 2415;
    static constexpr int kEditId = 5059;
    CDlgRename() : CUiDialog(kTemplateId) {}

    std::wstring m_name;
    std::optional<wxRect> m_anchor; // screen rectangle to sit beside
    uint16_t m_maxLength = 0;       // 0: no limit

protected:
    void DoDataExchange(CDataExchange& dx) override { DDX_Text(dx, kEditId, m_name); }
    bool OnInitDialog() override;
    void OnOK() override;
};

class kChecklistDlg : public CUiDialog {
public:
    static constexpr int kTemplateId = 2435;
    static constexpr int kPromptId = 4248, kListId = 5120, kSelectAllId = 5000, kSelectNoneId = 5001;
    // `items` is replaced by the checked texts on OK.
    kChecklistDlg(std::wstring prompt, std::vector<std::wstring>& items)
        : CUiDialog(kTemplateId), m_prompt(std::move(prompt)), m_items(items) {}
    wxCheckListBox* List() const { return m_list; }

protected:
    void DeclareControls(ControlBinder& b) override;
    bool OnInitDialog() override;
    void OnOK() override;
    bool OnControlCommand(int id) override;

private:
    std::wstring m_prompt;
    std::vector<std::wstring>& m_items;
    wxCheckListBox* m_list = nullptr;
};

// The one-line prompt: a title, an optional read-only message line and the text field,
// which starts with the initial text. OK keeps the typed text in m_text.
class kCommandDlg : public CUiDialog {
public:
    static constexpr int kTemplateId = 1356;
    static constexpr int kMessageId = 4248, kTextId = 4043;
    kCommandDlg(std::wstring title, std::wstring text, std::wstring message = {})
        : CUiDialog(kTemplateId), m_text(std::move(text)), m_title(std::move(title)), m_message(std::move(message)) {}

    std::wstring m_text;

protected:
    void DoDataExchange(CDataExchange& dx) override { DDX_Text(dx, kTextId, m_text); }
    bool OnInitDialog() override;

private:
    std::wstring m_title, m_message;
};

// Runs kCommandDlg modally; true and the typed text on OK, false (text unchanged) on
// Cancel or when the template cannot be built.
bool PromptText(wxWindow* parent, const std::wstring& title, std::wstring& text, const std::wstring& message = {});

} // namespace ui
