#pragma once
// The tool bar of the editor views and text dialogs, and the background bitmap the
// drawing windows copy under their content.
#include <memory>

#include <wx/toolbar.h>

#include "platform/cmd/msg_target.h"
#include "platform/gdi/device_context.h"
#include "platform/gdi/gdi_objects.h"
#include "ui/base/core/tool_bar_model.h"

namespace ui {

// Tool ids are the wx ids of command ids (WindowId). Message 1727 refreshes the buttons from the parent frame's
// command chain (commands without a handler disabled); with any other parent it does
// nothing. Answers 0.
class kToolBar : public wxToolBar, public CMsgTarget {
    DECLARE_MESSAGE_MAP()
public:
    kToolBar(wxWindow* parent, int id, const wxPoint& pos = wxDefaultPosition,
             const wxSize& size = wxDefaultSize, long style = wxTB_HORIZONTAL | wxTB_FLAT);
    LRESULT OnUpdateButtons(WPARAM, LPARAM);
};

// Sends 1727 to every tool bar among the window's descendants (the update pass).
void UpdateToolBars(wxWindow* root);

// A bitmap with a size cache (both sides read again while either is 0) and an optional
// mask deleted with it.
class CTransBmp : public CBitmap {
public:
    CTransBmp() = default;
    // Shares the pixels of `bitmap`.
    explicit CTransBmp(const CBitmap& bitmap) : CBitmap(bitmap) {}
    CTransBmp(const CTransBmp&) = delete;
    CTransBmp& operator=(const CTransBmp&) = delete;

    void SetMask(std::unique_ptr<CBitmap> mask) { m_mask = std::move(mask); }
    const CBitmap* Mask() const { return m_mask.get(); }

    int GetWidth();
    int GetHeight();
    // Copies the whole bitmap to (0, 0) of `dc` through a memory context.
    void Draw(CDC& dc);

private:
    std::pair<int, int> ReadSize() const;
    std::unique_ptr<CBitmap> m_mask;
    CachedBitmapSize m_size;
};

} // namespace ui
