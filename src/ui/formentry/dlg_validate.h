#pragma once
// CDlgValidate: the one-line bar under a case's form. Validate collects the case's
// issues and shows the first; Next (and F6 in the form) steps through them, moving the
// form-entry view to each item; while the user moves between fields the bar shows the
// message of the field being edited.
#include <cstdint>
#include <string>
#include <vector>

#include "drawing/validation_item.h"
#include "ui/base/ui_dialog.h"

class wxButton;

namespace ui {

class CColorStatic;
class CViewFormEntry;

class CDlgValidate : public CUiPanel {
    DECLARE_MESSAGE_MAP()
public:
    static constexpr int kTemplateId = 1343, kValidateId = 5027, kNextId = 4951, kMessageId = 4248;
    static constexpr int kCmdNextIssue = 40047;
    // Space kept right of the message line, in pixels of the parent's width.
    static constexpr int kMessageRightGap = 173;
    static constexpr int32_t kIssueColor = 255, kCleanColor = 0x8000, kBackColor = 0xFFFFFF;

    explicit CDlgValidate(CViewFormEntry& owner);
    // Builds the bar from its template as a child of the view; false when it cannot.
    bool Create(wxWindow* parent);

    void OnValidate();
    void OnNext();
    // The message of the field being edited, when it has one.
    void RefreshFieldMessage();

    std::wstring MessageText() const;
    int32_t MessageColor() const;
    bool IsNextEnabled() const;
    int IssueCount() const { return int(m_issues.size()); }
    int CurrentIssue() const { return m_current; }
    CColorStatic* MessageLine() const { return m_message; }

private:
    void DeclareControls(ControlBinder& binder) override;
    bool OnInitDialog() override;
    void LayoutMessage();
    void SetMessage(const std::wstring& text, int32_t color);
    LRESULT OnWindowState(WPARAM, LPARAM);
    void OnNextCommand() { OnNext(); }

    CViewFormEntry& m_owner;
    CColorStatic* m_message = nullptr;
    wxSize m_lastClient;
    std::vector<kValidationItem> m_issues;
    int m_current = -1;
    int32_t m_cleanFormId = 0;
    std::vector<uint32_t> m_cleanPath;
};

} // namespace ui
