#pragma once
// The combo's drop-down: dialog 1361 holding the report list 5038 and the "See More"
// link on static 4976, shown in a pop-up so that it can reach past the form.
#include <functional>
#include <string>

#include <wx/listctrl.h>

#include "ui/base/ui_dialog.h"
#include "ui/formentry/core/combo_list.h"

namespace ui {

class CLinkBtn;

class kFormCtrlGridHost : public CUiPanel {
public:
    static constexpr int kTemplateId = 1361;
    static constexpr int kListId = 5038;
    static constexpr int kLinkId = 4976;

    // shortList: the link shows (and a click runs onSeeMore).
    kFormCtrlGridHost(bool shortList, std::function<void()> onSeeMore);

    wxListCtrl* List() const { return m_list; }
    CLinkBtn* Link() const { return m_link; }
    bool ShortList() const { return m_shortList; }
    // The link's height in pixels (0 without a link).
    int LinkHeight() const;

    // Rows of the list (the suggested row drawn in blue): the width and height the
    // drop-down needs; the height is 0 without rows.
    wxSize Fill(const ComboList::DropRows& rows, int suggestedRow);
    // The highlighted row (-1 none), scrolled into view when asked.
    void SetCurrentRow(int row, bool scroll);
    int CurrentRow() const { return m_current; }
    // Selection changes the host makes itself are not choices.
    bool Notifying() const { return m_notify; }

    void DeclareControls(ControlBinder& binder) override;
    bool OnInitDialog() override;
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam, MsgPayload* payload) override;

private:
    void Layout2();

    bool m_shortList;
    std::function<void()> m_onSeeMore;
    wxListCtrl* m_list = nullptr;
    CLinkBtn* m_link = nullptr;
    int m_current = -1;
    bool m_notify = true;
};

} // namespace ui
