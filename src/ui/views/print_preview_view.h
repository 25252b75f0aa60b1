#pragma once
// CDossekPrintPreviewView: the case's pages as they will print, one or two at a time,
// drawn by a print job into page images at the shown size. Next and previous page, one
// or two pages, zoom in and out; vertical scroll codes turn pages (or scroll a zoomed
// page). CDossekPrintPreviewBar: the preview's seven flat buttons above it.
#include <functional>
#include <map>
#include <memory>
#include <string>

#include <wx/panel.h>

#include "ui/base/canvas_wnd.h"

class CDC;
class CDossekDoc;
class kPrintContext;

namespace ui {

class COwnerDrawButton;
class CDossekPrintPreviewBar;

// The preview's commands (its bar's buttons).
namespace PreviewCmd {
inline constexpr int Close = 0xE300, NumPage = 0xE301, Next = 0xE302, Prev = 0xE303, Print = 0xE304,
                     ZoomIn = 0xE305, ZoomOut = 0xE306;
inline bool IsPreviewCommand(int id) { return id >= Close && id <= ZoomOut; }
} // namespace PreviewCmd

class CDossekPrintPreviewView : public CCanvasWnd {
public:
    static constexpr int kViewId = 40668;
    static constexpr int kBarId = 0xE802;
    static constexpr int kZoomSteps = 3;  // fit, twice, four times

    // The view and its bar (a sibling above it, in the same parent).
    CDossekPrintPreviewView(wxWindow* parent, int id = kViewId);
    ~CDossekPrintPreviewView() override;

    // Builds the case's pages: 1 when the preview shows them, 0 when the job could not
    // be prepared (its reason was shown) or has no pages.
    int SetPrintView(CDossekDoc* document);
    // Ends the preview: the job is released and onClose runs.
    void OnPreviewClose();
    // A preview command (close, one or two pages, next, previous, print, zoom); false
    // for other ids.
    bool OnCommand(int id);
    bool IsCommandEnabled(int id) const;
    // A vertical scroll code (SB_ values). A code equal to the last one received is
    // dropped; the first code 0 after creation too.
    void OnVScroll(int code);

    CDossekPrintPreviewBar* Bar() const { return m_bar; }
    kPrintContext* Job() const { return m_job.get(); }
    int PageCount() const;
    int CurrentPage() const { return m_page; }  // from 0
    int PagesShown() const;
    int ZoomStep() const { return m_zoom; }
    // Pixels an inch of paper takes now.
    int PixelsPerInch() const;
    // Where page i (from 0) lies in the client area; empty when it is not shown.
    wxRect PageRect(int index) const;
    // The page image of page i at the present size (drawn on first use).
    CDC* PageImage(int index);

    std::function<void()> onClose;
    std::function<void()> onPrint;
    // Where the bar's buttons send their commands (the window around the preview);
    // unset, to the view itself.
    std::function<void(int id)> onBarCommand;

protected:
    void OnPaintScene(CDC& dc, const RECT& rect) override;
    void OnSizeChanged(int cx, int cy) override;
    void OnMouseWheel(uint32_t flags, int delta, POINT p) override;

private:
    void PagesChanged();
    void ClampScroll();

    std::unique_ptr<kPrintContext> m_job;
    CDossekPrintPreviewBar* m_bar = nullptr;
    int m_page = 0;
    bool m_twoPages = false;
    int m_zoom = 0;
    int m_scrollY = 0;
    int m_lastScrollCode = 0;
    int m_imagePpi = 0;
    std::map<int, std::unique_ptr<CDC>> m_images;
};

// The bar's buttons: flat, light blue under the mouse, captions from the [PrintPreview]
// section of the localised strings (the template's text when that is empty). Close and
// print are hidden: the page around the preview has its own print command.
class CDossekPrintPreviewBar : public wxPanel {
public:
    static constexpr int kHeight = 30;
    CDossekPrintPreviewBar(wxWindow* parent, CDossekPrintPreviewView& view);

    COwnerDrawButton* Button(int id) const;
    // The caption a button shows.
    static std::wstring Caption(int id);
    // Enables the buttons as the view allows.
    void UpdateButtons();

private:
    void LayOutButtons();
    CDossekPrintPreviewView& m_view;
    std::map<int, COwnerDrawButton*> m_buttons;
};

} // namespace ui
