/*
 * Shows a case's pages as images drawn by a print job, with paging, a two-page mode and zoom.
 * SetPrintView prepares the job, and page counts and sizes are then read from it. A command
 * changes the page, mode or zoom, after which PagesChanged limits the scroll, updates the bar and
 * repaints. Painting works out the scale from the window and the pages shown, and PageImage keeps
 * each drawn page until that scale changes. The bar asks the view which commands are enabled and
 * sends clicks to the owner's callback or, without one, to the view.
 */
#include "ui/views/print_preview_view.h"

#include <algorithm>
#include <cmath>

#include <wx/control.h>
#include <wx/dc.h>

#include "core/log.h"
#include "core/res_string.h"
#include "platform/gdi/device_context.h"
#include "platform/gdi/gdi_objects.h"
#include "document/dossek_doc.h"
#include "print/print_context.h"
#include "print/print_info.h"
#include "ui/base/backstage_ctrl.h"
#include "ui/base/ui_dialog.h"
#include "ui/frame/frame_common.h"

namespace ui {

namespace {
// Space around and between pages (pixels).
constexpr int kPreviewGap = 16;
// One line of a zoomed page's scroll (pixels).
constexpr int kPreviewLine = 40;
// These match the Win32 scroll bar codes, which is why the end of a scroll is 8 and not 4.
constexpr int kPreviewLineUp = 0, kPreviewLineDown = 1, kPreviewPageUp = 2, kPreviewPageDown = 3, kPreviewEndScroll = 8;

struct PreviewButtonSpec {
    int id;
    const wchar_t* key;       // [PrintPreview] key; none for close and print
    const wchar_t* template_; // the toolbar template's text
    int width;
};
// The order here is the order on the bar, since LayOutButtons walks this table and not the button
// map.
constexpr PreviewButtonSpec kPreviewButtons[] = {
    {PreviewCmd::Close, nullptr, L"&Close", 70},         {PreviewCmd::NumPage, L"TwoPage", L"&Two Page", 90},
    {PreviewCmd::Next, L"NextPage", L"&Next Page", 90},  {PreviewCmd::Prev, L"PrevPage", L"Pre&v Page", 90},
    {PreviewCmd::Print, nullptr, L"&Print...", 70},      {PreviewCmd::ZoomIn, L"ZoomIn", L"Zoom &In", 80},
    {PreviewCmd::ZoomOut, L"ZoomOut", L"Zoom &Out", 80},
};

const PreviewButtonSpec* PreviewButtonOf(int id)
{
    for (const PreviewButtonSpec& b : kPreviewButtons)
        if (b.id == id)
            return &b;
    return nullptr;
}

// Indexed by m_zoom; step 0 fits the window. If kZoomSteps grows, a factor must be added here, or
// the new step gets a zero.
constexpr int kPreviewZoomFactor[CDossekPrintPreviewView::kZoomSteps] = {1, 2, 4};
} // namespace

// ---- view ----------------------------------------------------------------------------

CDossekPrintPreviewView::CDossekPrintPreviewView(wxWindow* parent, int id) : CCanvasWnd(parent, WindowId(id))
{
    SetBackgroundColour(*wxWHITE);
    // Pages are never mirrored, also in a right-to-left frame.
    SetLayoutDirection(wxLayout_LeftToRight);
    m_bar = new CDossekPrintPreviewBar(parent, *this);
}

CDossekPrintPreviewView::~CDossekPrintPreviewView()
{
    // The bar is a sibling window under the same parent, so it would outlive the view if it were
    // not destroyed here.
    if (m_bar) {
        m_bar->Destroy();
        m_bar = nullptr;
    }
}

int CDossekPrintPreviewView::SetPrintView(CDossekDoc* document)
{
    // The cached images belong to the old job's pages and must go with it. A failure below
    // therefore leaves the view without a job, not with the previous one.
    m_images.clear();
    m_job.reset();
    if (!document || !document->GetWorkbook()) {
        LOG_SCOPE(Log::ERR, "CDossekPrintPreviewView::SetPrintView", L"The preview has no case to show.");
        return 0;
    }
    auto job = std::make_unique<kPrintContext>(nullptr, document, document->GetWorkbook());
    kPrintInfo info;
    info.preview = true;
    // A job without pages is dropped, so whenever m_job is set there is at least one page and
    // m_page is a valid index.
    if (!job->PreparePrinting(info) || job->GetPageCount() == 0)
        return 0;
    m_job = std::move(job);
    // The page, zoom and scroll start over, but m_twoPages is left as it was.
    m_page = 0;
    m_zoom = 0;
    m_scrollY = 0;
    PagesChanged();
    return 1;
}

void CDossekPrintPreviewView::OnPreviewClose()
{
    m_images.clear();
    // Released before the callback, so the owner already finds Job() null when it is told.
    m_job.reset();
    // The owner may clear its callbacks from inside them: each is called through a copy.
    if (auto close = onClose)
        close();
}

int CDossekPrintPreviewView::PageCount() const { return m_job ? m_job->GetPageCount() : 0; }

int CDossekPrintPreviewView::PagesShown() const
{
    if (!m_job)
        return 0;
    // Zoomed, one page; two only where a second page follows.
    return m_twoPages && m_zoom == 0 && m_page + 1 < PageCount() ? 2 : 1;
}

bool CDossekPrintPreviewView::IsCommandEnabled(int id) const
{
    if (!m_job)
        return id == PreviewCmd::Close;
    switch (id) {
    case PreviewCmd::Next: return m_page + PagesShown() < PageCount();
    case PreviewCmd::Prev: return m_page > 0;
    case PreviewCmd::NumPage: return m_zoom == 0 && PageCount() > 1;
    case PreviewCmd::ZoomIn: return m_zoom + 1 < kZoomSteps;
    case PreviewCmd::ZoomOut: return m_zoom > 0;
    case PreviewCmd::Close:
    case PreviewCmd::Print: return true;
    default: return false;
    }
}

bool CDossekPrintPreviewView::OnCommand(int id)
{
    if (!PreviewCmd::IsPreviewCommand(id))
        return false;
    // A disabled command still counts as handled. The cases below rely on this check: it keeps
    // m_zoom within the factor table and stops Next at the last page.
    if (!IsCommandEnabled(id))
        return true;
    switch (id) {
    // Close and Print return early, because their callbacks may have torn the preview down and the
    // shared steps at the end are meant for a live one.
    case PreviewCmd::Close: OnPreviewClose(); return true;
    case PreviewCmd::Print:
        if (auto print = onPrint)
            print();
        return true;
    case PreviewCmd::NumPage: m_twoPages = !m_twoPages; break;
    case PreviewCmd::Next: m_page = std::min(PageCount() - 1, m_page + PagesShown()); break;
    // The step follows the mode, not PagesShown, which is 1 on a lone last page. With three pages
    // in two-page mode, Next goes from 0 to 2 and Prev returns from 2 to 0; from page 1 the limit
    // gives 0.
    case PreviewCmd::Prev: m_page = std::max(0, m_page - (m_twoPages && m_zoom == 0 ? 2 : 1)); break;
    case PreviewCmd::ZoomIn: ++m_zoom; break;
    case PreviewCmd::ZoomOut: --m_zoom; break;
    }
    m_scrollY = 0;
    PagesChanged();
    return true;
}

void CDossekPrintPreviewView::OnVScroll(int code)
{
    // A repeated code is dropped, so one held scroll moves a single step. The end code does
    // nothing but replace the remembered one: 1, 1, 8, 1 moves twice.
    if (code == m_lastScrollCode)
        return;
    m_lastScrollCode = code;
    if (!m_job)
        return;
    const bool up = code == kPreviewLineUp || code == kPreviewPageUp;
    const bool down = code == kPreviewLineDown || code == kPreviewPageDown;
    if (!up && !down)
        return;
    // Unzoomed pages are fitted to the window, so scrolling turns pages; a zoomed page moves by a
    // line or by a window height.
    if (m_zoom == 0) {
        OnCommand(up ? PreviewCmd::Prev : PreviewCmd::Next);
        return;
    }
    const int step = code == kPreviewLineUp || code == kPreviewLineDown ? kPreviewLine : GetClientSize().y;
    m_scrollY += up ? -step : step;
    ClampScroll();
    InvalidateRect(nullptr);
}

void CDossekPrintPreviewView::OnMouseWheel(uint32_t, int delta, POINT)
{
    // A notch is a line and the end of a scroll, as a scroll bar sends them.
    OnVScroll(delta > 0 ? kPreviewLineUp : kPreviewLineDown);
    // Without this, OnVScroll would drop the next notch in the same direction as a repeat.
    OnVScroll(kPreviewEndScroll);
}

int CDossekPrintPreviewView::PixelsPerInch() const
{
    if (!m_job)
        return 0;
    const wxSize client = GetClientSize();
    const int n = PagesShown();
    double width = 0, height = 0;
    for (int i = m_page; i < m_page + n; ++i) {
        const kPaperSize s = m_job->GetPageSize(i);
        width += s.widthInches;
        height = std::max(height, s.heightInches);
    }
    // Keeps the divisions below from dividing by zero.
    if (width <= 0 || height <= 0)
        return 1;
    // Leaves a gap on both sides of each page and above and below. One 8.5 by 11 page in a 900 by
    // 600 client gives min(868 / 8.5, 568 / 11), about 51.6. It is rounded down before the zoom
    // factor applies, so the steps are exactly 51, 102 and 204.
    const double fit = std::min((client.x - (n + 1) * kPreviewGap) / width, (client.y - 2 * kPreviewGap) / height);
    return std::max(1, int(std::floor(fit)) * kPreviewZoomFactor[m_zoom]);
}

wxRect CDossekPrintPreviewView::PageRect(int index) const
{
    const int n = PagesShown();
    // Pages not on show have an empty rectangle, which OnPaintScene skips and ClampScroll reads as
    // no content.
    if (!m_job || index < m_page || index >= m_page + n)
        return {};
    const int ppi = PixelsPerInch();
    const wxSize client = GetClientSize();
    int total = (n - 1) * kPreviewGap;
    for (int i = m_page; i < m_page + n; ++i)
        total += int(m_job->GetPageSize(i).widthInches * ppi);
    // The shown pages are centred as a group. One 8.5 by 11 page at 51 pixels per inch is 433 by
    // 561, so in a 900 by 600 client it lands at x 233 and y 19.
    int x = std::max(kPreviewGap, (client.x - total) / 2);
    for (int i = m_page; i < m_page + n; ++i) {
        const kPaperSize s = m_job->GetPageSize(i);
        const int w = int(s.widthInches * ppi), h = int(s.heightInches * ppi);
        const int y = m_zoom == 0 ? std::max(kPreviewGap, (client.y - h) / 2) : kPreviewGap - m_scrollY;
        if (i == index)
            return wxRect(x, y, w, h);
        x += w + kPreviewGap;
    }
    return {};
}

CDC* CDossekPrintPreviewView::PageImage(int index)
{
    if (!m_job || index < 0 || index >= PageCount())
        return nullptr;
    const int ppi = PixelsPerInch();
    // The cached images all share one resolution. Resizing, zooming or a change in the number of
    // pages shown can alter it, and then every image is drawn again when next needed.
    if (ppi != m_imagePpi) {
        m_images.clear();
        m_imagePpi = ppi;
    }
    auto found = m_images.find(index);
    if (found != m_images.end())
        return found->second.get();
    const kPaperSize s = m_job->GetPageSize(index);
    auto image = std::make_unique<CDC>();
    if (!image->CreateImageDC(std::max(1, int(s.widthInches * ppi)), std::max(1, int(s.heightInches * ppi)), ppi))
        return nullptr;
    kPrintInfo info;
    info.preview = true;
    // The job counts pages from 1, the view from 0.
    info.curPage = unsigned(index + 1);
    m_job->PreparePage(*image, info);
    m_job->PrintPage(*image, info);
    // The cache keeps ownership; the pointer is good only until the images are next cleared.
    return m_images.emplace(index, std::move(image)).first->second.get();
}

void CDossekPrintPreviewView::OnPaintScene(CDC& dc, const RECT& rect)
{
    dc.FillSolidRect(rect, RGB(255, 255, 255));
    for (int i = m_page; i < m_page + PagesShown(); ++i) {
        const wxRect r = PageRect(i);
        CDC* image = PageImage(i);
        if (r.IsEmpty() || !image)
            continue;
        // A grey shadow and outline set the white page off the white background.
        dc.FillSolidRect(RECT{r.x + 3, r.y + 3, r.x + r.width + 3, r.y + r.height + 3}, RGB(191, 191, 191));
        dc.FillSolidRect(RECT{r.x - 1, r.y - 1, r.x + r.width + 1, r.y + r.height + 1}, RGB(128, 128, 128));
        // Drawn last, so that of the two grey rectangles only the edges stay visible. PageRect and
        // PageImage round the size alike, so the copy needs no scaling.
        dc.BitBlt(r.x, r.y, r.width, r.height, image, 0, 0, SRCCOPY);
    }
}

void CDossekPrintPreviewView::OnSizeChanged(int, int)
{
    // A new window size changes the scale and so the page height, which can leave the old scroll
    // position past the end.
    ClampScroll();
    InvalidateRect(nullptr);
}

void CDossekPrintPreviewView::ClampScroll()
{
    const wxRect r = PageRect(m_page);
    // The content is the page plus a gap above and below. An 11 inch page at 102 pixels per inch
    // takes 1122 + 32 = 1154, so in a client 600 high the scroll runs from 0 to 554.
    const int content = r.IsEmpty() ? 0 : r.height + 2 * kPreviewGap;
    m_scrollY = std::clamp(m_scrollY, 0, std::max(0, content - GetClientSize().y));
}

void CDossekPrintPreviewView::PagesChanged()
{
    ClampScroll();
    if (m_bar)
        m_bar->UpdateButtons();
    InvalidateRect(nullptr);
}

// ---- bar -----------------------------------------------------------------------------

CDossekPrintPreviewBar::CDossekPrintPreviewBar(wxWindow* parent, CDossekPrintPreviewView& view)
    : wxPanel(parent, WindowId(CDossekPrintPreviewView::kBarId), wxDefaultPosition, wxSize(-1, kHeight)), m_view(view)
{
    SetBackgroundColour(*wxWHITE);
    for (const PreviewButtonSpec& b : kPreviewButtons) {
        auto* button = new COwnerDrawButton(this, WindowId(b.id), wxDefaultPosition, wxSize(b.width, kHeight - 6));
        const int id = b.id;
        button->SetCommandId(id);
        button->drawItem = [id](wxDC& dc, const wxRect& rc, unsigned state) {
            const bool hot = (state & COwnerDrawButton::ODS_HOTLIGHT) != 0;
            const wxColour fill = hot ? wxColour(209, 232, 255) : *wxWHITE;
            dc.SetBrush(wxBrush(fill));
            dc.SetPen(wxPen(hot ? wxColour(102, 167, 232) : wxColour(225, 225, 225)));
            dc.DrawRectangle(rc);
            dc.SetTextForeground((state & COwnerDrawButton::ODS_DISABLED) ? wxColour(127, 127, 127) : *wxBLACK);
            dc.SetTextBackground(fill);
            // Looked up at each drawing, so a changed localised string shows at the next repaint.
            const wxString text = wxControl::RemoveMnemonics(wxString(Caption(id)));
            dc.DrawLabel(text, rc, wxALIGN_CENTER);
        };
        button->onClick = [this, id] {
            // An owner that sets onBarCommand must pass the command on itself. The copy keeps the
            // function alive while EndPreview clears the member during the call.
            if (auto route = m_view.onBarCommand)
                route(id);
            else
                m_view.OnCommand(id);
        };
        // Close and print are the page's own.
        if (id == PreviewCmd::Close || id == PreviewCmd::Print)
            button->Hide();
        // Hidden buttons are registered too, so Button finds them and UpdateButtons keeps their
        // state current.
        m_buttons[id] = button;
    }
    Bind(wxEVT_SIZE, [this](wxSizeEvent& e) {
        e.Skip();
        LayOutButtons();
    });
    if (IFrameAppServices* services = FrameAppServices(); services && services->IsLayoutRightToLeft())
        SetLayoutDirection(wxLayout_RightToLeft);
    LayOutButtons();
}

COwnerDrawButton* CDossekPrintPreviewBar::Button(int id) const
{
    auto it = m_buttons.find(id);
    return it == m_buttons.end() ? nullptr : it->second;
}

std::wstring CDossekPrintPreviewBar::Caption(int id)
{
    const PreviewButtonSpec* spec = PreviewButtonOf(id);
    if (!spec)
        return {};
    if (spec->key) {
        // The empty default makes a missing string recognisable, and the template text then takes
        // its place.
        std::wstring text = LoadLocalizedString(L"PrintPreview", spec->key, L"");
        if (!text.empty())
            return text;
    }
    return spec->template_;
}

void CDossekPrintPreviewBar::UpdateButtons()
{
    for (auto& [id, button] : m_buttons) {
        const bool on = m_view.IsCommandEnabled(id);
        // Only a button whose state changes is touched, which avoids needless repainting.
        if (button->IsEnabled() != on) {
            button->Enable(on);
            button->Refresh(false);
        }
    }
}

void CDossekPrintPreviewBar::LayOutButtons()
{
    int x = 4;
    for (const PreviewButtonSpec& b : kPreviewButtons) {
        COwnerDrawButton* button = Button(b.id);
        // Hidden buttons leave no hole: with Close and Print hidden, the others start at 4, 98,
        // 192, 286 and 370.
        if (!button || !button->IsShown())
            continue;
        button->Move(x, 3);
        x += button->GetSize().x + 4;
    }
}

} // namespace ui
