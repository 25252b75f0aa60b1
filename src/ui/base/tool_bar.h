#pragma once
// The tool bar of the editor views and text dialogs, and the background bitmap the
// drawing windows copy under their content.
#include <memory>

#include <wx/bitmap.h>
#include <wx/dc.h>
#include <wx/toolbar.h>

#include "platform/cmd/msg_target.h"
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

// A bitmap with a size cache and an optional mask deleted with it.
class CTransBmp {
public:
    CTransBmp() = default;
    explicit CTransBmp(const wxBitmap& bitmap) : m_bitmap(bitmap) {}
    CTransBmp(const CTransBmp&) = delete;
    CTransBmp& operator=(const CTransBmp&) = delete;

    wxBitmap& Bitmap() { return m_bitmap; }
    void SetMask(std::unique_ptr<wxBitmap> mask) { m_mask = std::move(mask); }
    const wxBitmap* Mask() const { return m_mask.get(); }

    // Read from the bitmap once both sides are known; an empty side is read every time.
    int GetWidth();
    int GetHeight();
    // Copies the whole bitmap to (0, 0) of `dc`.
    void Draw(wxDC& dc);

private:
    std::pair<int, int> ReadSize() const;
    wxBitmap m_bitmap;
    std::unique_ptr<wxBitmap> m_mask;
    CachedBitmapSize m_size;
};

} // namespace ui
