/*
 * Paints a background with an icon drawing over it and turns the window's mouse, wheel and bar
 * input into events and scrolling for that drawing. Mouse handlers convert client pixels to world
 * points and route them through the tool context m_tc, where the drawing leaves its cursor and any
 * drag data for the window to pick up. The device mapping m_sdc is shared by painting, hit points,
 * scrolling, tooltips and the hover button, so a change to it affects them all. SetIconDrawing has
 * to come before other input has an effect, and a resize or Relayout then arranges the icons.
 */
#include "ui/views/wnd_icons.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <cairo.h>
#ifdef __WXGTK__
#include <gtk/gtk.h>
#endif

#include <wx/colordlg.h>
#include <wx/menu.h>
#include <wx/settings.h>
#include <wx/tooltip.h>
#include <wx/utils.h>

#include "core/json_util.h"
#include "core/settings_mgr.h"
#include "drawing/drawing.h"
#include "drawing/drawing_ui.h"
#include "drawing/icon_layer.h"
#include "drawing/layer.h"
#include "platform/win32/unicode.h"
#include "shapes/style_selector.h"
#include "ui/base/icons.h"
#include "ui/base/menus.h"
#include "ui/base/small_controls.h"
#include "ui/base/ui_frame.h"
#include "ui/frame/frame_common.h"
#include "ui/views/drop_decision.h"

namespace ui {

namespace {

// The step is in device pixels, so one wheel call moves the contents by up to 6 * 10 = 60 pixels.
constexpr int kIconsLineStep = 10, kIconsWheelLines = 6;

struct IconsDragFormatNames {
    std::wstring document, command;
};
// One pair of names serves all icon windows. Both are empty until SetDragFormats runs, and an
// empty name makes StartIconDrag give up and OnDragEnter refuse.
IconsDragFormatNames& IconsDragFormats()
{
    static IconsDragFormatNames formats;
    return formats;
}

// Null when there are no application services; callers then use their defaults and skip storing.
CSettingsMgr* IconsSettings()
{
    IFrameAppServices* services = FrameAppServices();
    return services ? services->UserSettings() : nullptr;
}

int IconsReadColour(const wchar_t* key, int def)
{
    CSettingsMgr* s = IconsSettings();
    return s ? s->GetProfileIntW(L"Colors", key, def) : def;
}

// A COLORREF keeps red in the low byte, so 0x0000FF sets the source to (1.0, 0, 0), while cairo
// pixels hold red in the high colour byte.
void IconsSetSource(cairo_t* cr, COLORREF c)
{
    cairo_set_source_rgb(cr, (c & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0, ((c >> 16) & 0xFF) / 255.0);
}

void IconsFillRect(cairo_t* cr, const RECT& r)
{
    cairo_rectangle(cr, r.left, r.top, r.right - r.left, r.bottom - r.top);
    cairo_fill(cr);
}

// The library's 8x8 pattern as a repeating cairo pattern; null when missing.
cairo_pattern_t* IconsPatternOf(int id)
{
    const wxBitmap bitmap = LoadPatternBitmap(id);
    if (!bitmap.IsOk())
        return nullptr;
    const wxImage image = bitmap.ConvertToImage();
    const int w = image.GetWidth(), h = image.GetHeight();
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return nullptr;
    }
    // Cairo needs a flush before its pixel memory is touched directly and mark_dirty afterwards,
    // or it may work from stale contents.
    cairo_surface_flush(surface);
    unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // An RGB24 pixel is a native-endian 32-bit value 0x00RRGGBB. Rows are stride bytes
            // apart, which need not equal w * 4.
            const uint32_t px = (uint32_t(image.GetRed(x, y)) << 16) | (uint32_t(image.GetGreen(x, y)) << 8) |
                                image.GetBlue(x, y);
            std::memcpy(data + y * stride + x * 4, &px, 4);
        }
    cairo_surface_mark_dirty(surface);
    cairo_pattern_t* pattern = cairo_pattern_create_for_surface(surface);
    // The pattern holds its own reference to the surface, so this drops just the local one. The
    // caller owns the returned pattern and must destroy it.
    cairo_surface_destroy(surface);
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_REPEAT);
    cairo_pattern_set_filter(pattern, CAIRO_FILTER_NEAREST);
    return pattern;
}

// Null when the main frame is missing or of another type; StartIconDrag then works with client
// kind 0.
CFrameCommon* IconsMainFrame() { return dynamic_cast<CFrameCommon*>(CUiFrame::MainFrame()); }

} // namespace

// Returns the slot itself, so OnRightRelease can replace the brush by assigning to the result.
// While no settings are available the slot stays null and the next call tries again.
std::shared_ptr<const kIconBrush>& kWndIcons::SharedBackground()
{
    // Starts as the stored choice: -1 (or none) is the pattern, anything else a colour.
    static std::shared_ptr<const kIconBrush> brush;
    if (!brush) {
        if (CSettingsMgr* settings = IconsSettings()) {
            const int stored = settings->GetProfileIntW(L"Colors", L"IconBackground", -1);
            brush = std::make_shared<kIconBrush>(stored == -1 ? kIconBrush{0xFFFFFF, kPatternBitmap}
                                                              : kIconBrush{COLORREF(stored), 0});
        }
    }
    return brush;
}

void kWndIcons::SetDragFormats(std::wstring documentFormat, std::wstring commandFormat)
{
    IconsDragFormats() = {std::move(documentFormat), std::move(commandFormat)};
}

// The slot is returned by reference so that another chooser can be put in. The wide signed result
// keeps -1 for cancel apart from the colours: red 255, green 128, blue 0 gives 255 + 128 * 256 =
// 33023.
std::function<int64_t(wxWindow*, COLORREF)>& kWndIcons::ColourChooser()
{
    static std::function<int64_t(wxWindow*, COLORREF)> chooser = [](wxWindow* parent, COLORREF initial) -> int64_t {
        wxColourData data;
        data.SetColour(wxColour(initial & 0xFF, (initial >> 8) & 0xFF, (initial >> 16) & 0xFF));
        wxColourDialog dialog(parent, &data);
        if (dialog.ShowModal() != wxID_OK)
            return -1;
        const wxColour c = dialog.GetColourData().GetColour();
        return int64_t(c.Red()) | (int64_t(c.Green()) << 8) | (int64_t(c.Blue()) << 16);
    };
    return chooser;
}

kWndIcons::kWndIcons(wxWindow* parent, int id, bool vertical, const wxPoint& pos, const wxSize& size)
    : CCanvasWnd(parent, id, pos, size, vertical ? wxVSCROLL : 0), m_vertical(vertical)
{
    // Icon windows keep a left-to-right layout, the bar on the left in right-to-left runs.
    SetLayoutDirection(wxLayout_LeftToRight);
#ifdef __WXGTK__
    // GTK's placement names the corner where the contents sit, so contents at the top right put
    // the bar on the left.
    if (IFrameAppServices* services = FrameAppServices(); vertical && services && services->IsLayoutRightToLeft())
        if (GtkWidget* widget = GetHandle(); widget && GTK_IS_SCROLLED_WINDOW(widget))
            gtk_scrolled_window_set_placement(GTK_SCROLLED_WINDOW(widget), GTK_CORNER_TOP_RIGHT);
#endif
    // m_sdc stays attached to the window's DC until the destructor detaches it, and m_tc points at
    // both this window and m_sdc, so the three share one lifetime.
    m_sdc.AttachDC(DC().GetSafeHdc());
    m_tc.window = this;
    m_tc.dc = &m_sdc;
    m_tc.cursor = kCursorArrow;
    startDrag = [](wxWindow* source, DragData data) { return StartDrag(source, std::move(data)); };
    // The handlers don't call Skip, so OnVScroll alone decides where the bar and the contents go.
    // The position it gets matters just for the two thumb codes.
    auto bind = [this](const wxEventTypeTag<wxScrollWinEvent>& type, int code) {
        Bind(type, [this, code](wxScrollWinEvent& e) {
            if (e.GetOrientation() == wxVERTICAL)
                OnVScroll(code, e.GetPosition());
        });
    };
    bind(wxEVT_SCROLLWIN_LINEUP, kLineUp);
    bind(wxEVT_SCROLLWIN_LINEDOWN, kLineDown);
    bind(wxEVT_SCROLLWIN_PAGEUP, kPageUp);
    bind(wxEVT_SCROLLWIN_PAGEDOWN, kPageDown);
    bind(wxEVT_SCROLLWIN_THUMBRELEASE, kThumbPosition);
    bind(wxEVT_SCROLLWIN_THUMBTRACK, kThumbTrack);
    // Jumps to either end are consumed here and move nothing.
    Bind(wxEVT_SCROLLWIN_TOP, [](wxScrollWinEvent&) {});
    Bind(wxEVT_SCROLLWIN_BOTTOM, [](wxScrollWinEvent&) {});
}

kWndIcons::~kWndIcons()
{
    // The drawing is the owner's and may be gone already.
    m_sdc.DetachDC();
}

// ---- the drawing ----------------------------------------------------------------------

void kWndIcons::SetIconDrawing(kDrawing* drawing, std::shared_ptr<const kIconBrush> background, int iconSize,
                               CMsgTarget* owner, bool dragAllowed)
{
    // The outgoing drawing is called here, while m_tc still names it, so it must still exist when
    // it is replaced. Setting the same drawing again skips the deactivation.
    if (m_drawing && m_drawing != drawing)
        m_drawing->DeactivateActiveLayer(&m_tc);
    m_tc.drawing = drawing;
    m_tc.document = nullptr;
    m_tc.workbook = nullptr;
    m_drawing = drawing;
    m_background = std::move(background);
    m_iconSize = std::max(1, iconSize);
    m_owner = owner;
    m_dragAllowed = dragAllowed;
    m_sdc.SetScaleRecord(DgmScale(1, 1, 1.0, 1));
    m_sdc.SetZoom(1.0);
    RECT c = ClientRect();
    // A window without a size yet still gets a world window of at least 1 by 1.
    c.right = std::max(c.right, c.left + 1);
    c.bottom = std::max(c.bottom, c.top + 1);
    m_sdc.SetWorldWindow(c, SPoint(0, 0));
    if (m_vertical) {
        // With a thumb of 1 and a range of 1001 the bar's positions run from 0 to 1000.
        SetScrollbar(wxVERTICAL, 0, 1, kScrollRange + 1);
        UpdateScrollPos();
    }
    InvalidateRect(nullptr);
    // The layer is activated after m_tc, the scale and the world window are set, since the call is
    // handed m_tc. Icons aren't arranged in this method; OnSizeChanged does that.
    if (m_drawing)
        m_drawing->SetActiveLayer(L"IconLayer1", &m_tc);
    m_tooltipsDirty = showToolTips;
}

// The scrolling code uses half the client height as its page, which lets the last row rise as far
// as the middle of the window.
int kWndIcons::HalfHeight() const { return ClientRect().bottom / 2; }

int kWndIcons::GetScrollPosition() const { return m_vertical ? GetScrollPos(wxVERTICAL) : 0; }

// World y grows upwards, so scrolling down makes TopWorldY negative, and its share of the
// scrollable height is scaled to 0..1000. With bounds 800 high, a client height of 400 (h = 200)
// and a top of -300, pos = 300 * 1000 / (800 - 200) = 500. Contents no taller than h give 0, which
// also avoids dividing by zero.
void kWndIcons::UpdateScrollPos()
{
    if (!m_vertical || !m_drawing)
        return;
    const WorldRect b = m_drawing->GetBounds();
    const float height = std::fabs(float(b.top) - float(b.bottom));
    const int h = HalfHeight();
    int pos = 0;
    if (float(h) < height)
        pos = int(float(TopWorldY()) * -1000.0f / (height - float(h)));
    SetScrollbar(wxVERTICAL, pos, 1, kScrollRange + 1, true);
}

// Positive dy moves the contents down. No limits are applied here; OnVScroll clamps the distance
// before calling.
void kWndIcons::ScrollBy(int dy)
{
    if (!m_drawing)
        return;
    // The drawing gets a feedback call on each side of the move, with states 1 and 2. Update
    // paints the pending area between them, so the second call comes after the fresh contents are
    // on screen.
    event_drawWndState before(&m_tc, 1);
    m_drawing->DrawToolFeedback(before);
    m_sdc.ScrollBy([this](int x, int y) { ScrollContent(x, y); }, 0, dy);
    Update();
    event_drawWndState after(&m_tc, 2);
    m_drawing->DrawToolFeedback(after);
    SyncOverlay();
}

void kWndIcons::OnVScroll(int code, int thumb)
{
    if (!m_vertical || !m_drawing)
        return;
    m_tooltipsDirty = showToolTips;
    const WorldRect b = m_drawing->GetBounds();
    const int h = HalfHeight();
    const int y0 = TopWorldY();
    const float height = std::fabs(float(b.top) - float(b.bottom));
    // The shift in device pixels: positive moves the contents down towards the first row, negative
    // moves them up.
    int a = 0;
    switch (code) {
    case kLineUp: a = kIconsLineStep; break;
    case kLineDown: a = -kIconsLineStep; break;
    case kPageUp: a = h; break;
    case kPageDown: a = -h; break;
    // A thumb release asks for no shift of its own. The UpdateScrollPos call below then sets the
    // bar again from where the contents really are.
    case kThumbPosition:
        SetScrollPos(wxVERTICAL, thumb);
        a = 0;
        break;
    case kThumbTrack:
        // This inverts the formula of UpdateScrollPos. With height 800, h 200 and y0 -300 the
        // current position is 500; a thumb at 600 gives (600 - 500) / -1000 * 600 = -60, so the
        // contents move up 60 pixels.
        if (float(h) < height) {
            const float current = float(y0) * -1000.0f / (height - float(h));
            if (float(thumb) != current)
                a = int((float(thumb) - current) / -1000.0f * (height - float(h)));
        }
        break;
    default: break;
    }
    UpdateScrollPos();
    // The top row never moves below the top edge; the centre never passes the last row.
    a = std::min(a, -y0);
    // Centre is the depth that would lie at mid-window after the move. With the last row ending at
    // 800, h 200 and y0 -595, a line down gives 200 + 595 + 10 = 805, so the shift is cut to 795 -
    // 800 = -5. For contents shorter than h the min with 0 stops the cut from turning into a move
    // the other way.
    if (a < 0) {
        const int64_t bottom = std::llabs(int64_t(b.bottom));
        const int64_t centre = int64_t(h) - y0 - a;
        if (bottom < centre)
            a = int(std::min<int64_t>(0, int64_t(h) - y0 - bottom));
    }
    if (a == 0)
        return;
    ScrollBy(a);
    if (code != kThumbTrack)
        UpdateScrollPos();
}

// Order matters: the viewport and column count feed the arrangement, and the hover button and bar
// position are then taken from the icons' new places. Without a drawing the column count is left
// as it was.
void kWndIcons::OnSizeChanged(int cx, int cy)
{
    if (!m_drawing)
        return;
    m_sdc.CenterViewport(cx, cy);
    // Whole icons that fit, and at least one: a width of 250 with icons of 60 gives 4 columns.
    m_columns = std::max(1, cx / std::max(1, m_iconSize));
    if (layoutIcons) {
        // Lives to the end of the block, so it covers each ArrangeInRows call, which gets the same
        // m_sdc.
        kStyleSelector style(m_sdc, m_drawing->GetStyle());
        const DgmScale scale = *m_drawing->GetDrawingScale();
        for (kLayer* layer : m_drawing->GetLayers())
            layer->ArrangeInRows(m_columns, m_iconSize, scale, m_sdc);
    }
    PlaceHoverButton();
    UpdateScrollPos();
    m_tooltipsDirty = showToolTips;
    InvalidateRect(nullptr);
}

// For use when the icons or the icon size have changed but the window's size has not, for example
// after SetIconDrawing.
void kWndIcons::Relayout()
{
    const RECT c = ClientRect();
    OnSizeChanged(c.right - c.left, c.bottom - c.top);
}

// ---- paint -----------------------------------------------------------------------------

void kWndIcons::PaintBackground(cairo_t* cr, const RECT& clip)
{
    // Picks one of three backgrounds: the brush's pattern, the brush's solid colour, or without a
    // brush the gradient from the settings. Each way out after cairo_save has its own
    // cairo_restore; a new one needs it too.
    if (!cr)
        return;
    cairo_save(cr);
    if (m_background) {
        cairo_pattern_t* pattern = m_background->patternId ? IconsPatternOf(m_background->patternId) : nullptr;
        if (pattern) {
            cairo_set_source(cr, pattern);
            // The context took its own reference in cairo_set_source, so the pattern stays usable
            // for the fill below.
            cairo_pattern_destroy(pattern);
        } else {
            // A pattern brush whose bitmap can't be loaded falls back to white, not to the brush's
            // colour field.
            IconsSetSource(cr, m_background->patternId ? COLORREF(0xFFFFFF) : m_background->colour);
        }
        IconsFillRect(cr, clip);
        cairo_restore(cr);
        return;
    }
    // The colours are read at each paint, so changed settings show at the next repaint. Equal
    // colours take the plain fill below.
    const COLORREF start = COLORREF(IconsReadColour(L"IconBgGradientStart", int(kDefaultGradientStart)));
    const COLORREF stop = COLORREF(IconsReadColour(L"IconBgGradientStop", int(kDefaultGradientStop)));
    if (start == stop) {
        IconsSetSource(cr, start);
        IconsFillRect(cr, clip);
        cairo_restore(cr);
        return;
    }
    const RECT c = ClientRect();
    // The gradient spans the client width and not the clip rectangle, so a partial repaint matches
    // the colours around it.
    cairo_pattern_t* gradient = cairo_pattern_create_linear(c.left, 0, c.right, 0);
    if (cairo_pattern_status(gradient) != CAIRO_STATUS_SUCCESS) {
        cairo_pattern_destroy(gradient);
        IconsSetSource(cr, 0xFFFFFF);
        IconsFillRect(cr, clip);
        cairo_restore(cr);
        return;
    }
    for (const auto& [offset, colour] : {std::pair{0.0, start}, std::pair{1.0, stop}})
        cairo_pattern_add_color_stop_rgb(gradient, offset, (colour & 0xFF) / 255.0, ((colour >> 8) & 0xFF) / 255.0,
                                         ((colour >> 16) & 0xFF) / 255.0);
    cairo_set_source(cr, gradient);
    cairo_pattern_destroy(gradient);
    IconsFillRect(cr, c);
    cairo_restore(cr);
}

void kWndIcons::OnPaintScene(CDC& dc, const RECT& rect)
{
    // The background is painted even without a drawing; the drawing covers it, and the selection
    // goes on top.
    PaintBackground(dc.GetCairo(), rect);
    if (!m_drawing)
        return;
    // Device y grows downwards and world y upwards, so the swaps leave l <= r and t >= b. At one
    // unit per pixel with the top at -300, device rows 0 to 100 become t = -300 and b = -400.
    int l = m_sdc.DeviceToWorldX(rect.left), r = m_sdc.DeviceToWorldX(rect.right);
    int t = m_sdc.DeviceToWorldY(rect.top), b = m_sdc.DeviceToWorldY(rect.bottom);
    if (l > r)
        std::swap(l, r);
    if (b > t)
        std::swap(b, t);
    m_drawing->DrawIfVisible(m_sdc, WorldRect{l, t, r, b});
    m_drawing->DrawSelection(m_sdc);
}

void kWndIcons::InvalidateDeviceRect(const RECT& r, bool erase)
{
    (void)erase;
    InvalidateRect(&r);
}

void kWndIcons::CaptureMouse()
{
    // wx expects a window's captures and releases to be paired; the two guards turn repeated
    // requests into no-ops.
    if (!HasCapture())
        wxWindow::CaptureMouse();
}

void kWndIcons::ReleaseMouse()
{
    if (HasCapture())
        wxWindow::ReleaseMouse();
}

// ---- mouse -----------------------------------------------------------------------------

void kWndIcons::Notify(int code)
{
    // The LPARAM carries a kWndIcons pointer. A receiver must cast it back to exactly that type,
    // because with several base classes a base pointer can hold a different address.
    if (m_owner)
        SendMsg(m_owner, kMsgNotify, WPARAM(code), LPARAM(reinterpret_cast<intptr_t>(this)));
}

void kWndIcons::ApplyCursor()
{
    // A named cursor wins over the numbered one, so the press and release handlers clear the name
    // before routing; otherwise an earlier name would stick.
    if (!m_tc.cursorName.empty())
        SetCursor(ui::LoadCursor(Unicode::ToUtf8(m_tc.cursorName)));
    else
        SetCursor(ui::LoadCursor(int(m_tc.cursor)));
}

// Callers check m_drawing first; there is no test here. m_anchor, the point of the last left
// press, goes along with each event. The cursor is applied after routing because the drawing sets
// it in m_tc while handling the event.
void kWndIcons::Route(int kind, uint32_t flags, const SPoint& point)
{
    event_mouse ev(&m_tc, kind, int(flags), point, m_anchor);
    // A shape proposes its cursor against priority 0, whatever the last event left.
    m_tc.cursorPriority = 0;
    m_drawing->RouteMouseEvent(ev);
    ApplyCursor();
    SyncOverlay();
}

void kWndIcons::MouseCall(int kind, uint32_t flags, POINT p)
{
    switch (kind) {
    case MouseKind::Move: OnMouseMove(flags, p); break;
    case MouseKind::LeftDown: OnLButtonDown(flags, p); break;
    case MouseKind::LeftUp: OnLButtonUp(flags, p); break;
    case MouseKind::LeftDouble: OnLButtonDblClk(flags, p); break;
    case MouseKind::RightDown: OnRButtonDown(flags, p); break;
    case MouseKind::RightUp: OnRButtonUp(flags, p); break;
    case MouseKind::Leave: OnMouseLeave(); break;
    default: break;
    }
}

void kWndIcons::WheelCall(int delta) { OnMouseWheel(0, delta, POINT{0, 0}); }

void kWndIcons::OnLButtonDown(uint32_t flags, POINT p)
{
    if (!m_drawing)
        return;
    // A fresh press restarts the move filter and opens the press that OnLButtonUp will close. The
    // anchor is set before Route, which passes it on.
    m_moveCounter = 0;
    m_released = 0;
    m_anchor = ToWorld(p);
    m_tc.toolHint.clear();
    m_tc.cursor = kCursorArrow;
    m_tc.cursorName.clear();
    Route(MouseKind::LeftDown, flags, m_anchor);
    // The owner is told after the drawing has handled the press, so it sees the resulting state.
    Notify(kLeftDown);
}

void kWndIcons::OnLButtonUp(uint32_t flags, POINT p)
{
    // Without an open press the release is dropped. That covers the release after a drag, since
    // StartIconDrag has already closed the press.
    if (!m_drawing || m_released)
        return;
    m_tc.toolHint.clear();
    m_tc.cursor = kCursorArrow;
    m_tc.cursorName.clear();
    Route(MouseKind::LeftUp, flags, ToWorld(p));
    m_released = 1;
    Notify(kLeftUp);
}

void kWndIcons::OnRButtonDown(uint32_t flags, POINT p)
{
    if (!m_drawing)
        return;
    m_tc.toolHint.clear();
    m_tc.cursor = kCursorArrow;
    m_tc.cursorName.clear();
    Route(MouseKind::RightDown, flags, ToWorld(p));
    Notify(kRightDown);
}

void kWndIcons::OnLButtonDblClk(uint32_t flags, POINT p)
{
    (void)flags, (void)p;
    // The drawing isn't told of double clicks. No press is opened either, so a release following
    // one that replaced the second press is ignored.
    if (m_drawing)
        Notify(kDoubleClick);
}

void kWndIcons::OnRButtonUp(uint32_t flags, POINT p)
{
    (void)p;
    if (!m_drawing)
        return;
    // The owner hears of the release before the Ctrl and Shift actions run; the drawing gets no
    // event for it.
    Notify(kRightUp);
    OnRightRelease(flags);
}

void kWndIcons::OnMouseMove(uint32_t flags, POINT p)
{
    if (!m_drawing)
        return;
    // Three moves of four pass by.
    if (m_moveCounter < 3) {
        ++m_moveCounter;
        return;
    }
    // Set on moves that pass the filter, so a pointer that leaves after fewer than four moves may
    // produce no leave message.
    m_mouseTracked = true;
    if (m_tooltipsDirty)
        RebuildToolTips();
    ShowToolTipAt(p);
    // Returning here leaves the counter at 3, so the next move passes the filter at once.
    if (!m_dragAllowed && (flags & canvas::MK_LBUTTON))
        return;
    // Once the press is closed, by a release or by a started drag, the drawing sees plain moves
    // even if the button is still down.
    if (m_released)
        flags &= ~canvas::MK_LBUTTON;
    m_tc.Reset();
    Route(MouseKind::Move, flags, ToWorld(p));
    // The drawing asks for a drag by leaving data in the context while it handles the move.
    if (m_tc.dragData)
        StartIconDrag();
    m_moveCounter = 0;
}

void kWndIcons::OnMouseLeave()
{
    if (!m_mouseTracked)
        return;
    if (m_drawing) {
        m_tc.Reset();
        // A leave has no pointer position, so the last press point stands in for both points.
        event_mouse ev(&m_tc, MouseKind::Leave, 0, m_anchor, m_anchor);
        m_drawing->RouteMouseEvent(ev);
        ApplyCursor();
        SyncOverlay();
    }
    m_mouseTracked = false;
    // This goes to the parent window, not to m_owner, and just when the parent is a message
    // target.
    if (auto* parent = dynamic_cast<CMsgTarget*>(GetParent()))
        PostMsg(parent->GetSafeHandle(), kMsgLeave);
}

void kWndIcons::OnMouseWheel(uint32_t flags, int delta, POINT p)
{
    (void)flags, (void)p;
    if (!m_vertical)
        return;
    // The size of delta has no effect, just its sign, and zero counts as down. Each of the six
    // steps goes through the limits of OnVScroll, so the last ones may move less or nothing.
    for (int i = 0; i < kIconsWheelLines; ++i)
        OnVScroll(delta <= 0 ? kLineDown : kLineUp, 0);
}

// ---- drags -----------------------------------------------------------------------------

std::wstring kWndIcons::WebEditorCommandText(const kCommandRecord& record)
{
    // The match is exact; anything but CAMERA or VIDEO is sent as a document. A record with s1
    // "A1" and CAMERA yields "*" followed by an object with id A1 and command
    // addImageAttachmentSymbol.
    const wchar_t* command = record.dragCursor == L"CAMERA"  ? L"addImageAttachmentSymbol"
                             : record.dragCursor == L"VIDEO" ? L"addVideoAttachmentSymbol"
                                                             : L"addDocumentAttachmentSymbol";
    JsonDocument doc;
    doc.SetObject();
    auto& alloc = doc.GetAllocator();
    doc.AddMember(JsonValue(L"id", alloc), JsonValue(record.s1.c_str(), rapidjson::SizeType(record.s1.size()), alloc),
                  alloc);
    doc.AddMember(JsonValue(L"command", alloc), JsonValue(command, alloc), alloc);
    return L"*" + JsonUtil::ToJsonString(doc);
}

// The block is built byte by byte, low byte first, so its layout doesn't depend on the host. The
// name "ab" takes 20 + (2 + 2) * 2 = 28 bytes, and the zero fill provides the two closing
// characters.
std::vector<uint8_t> kWndIcons::FileDropBlock(const std::wstring& name)
{
    // DROPFILES: offset of the list, point, non-client flag, wide flag; then the name and
    // two zero characters.
    const std::u16string text = Unicode::ToUtf16(name);
    std::vector<uint8_t> block(20 + (text.size() + 2) * 2, 0);
    const uint32_t header[5] = {20, 0, 0, 0, 1};
    for (int i = 0; i < 5; ++i)
        for (int k = 0; k < 4; ++k)
            block[size_t(i * 4 + k)] = uint8_t(header[i] >> (8 * k));
    for (size_t i = 0; i < text.size(); ++i) {
        block[20 + i * 2] = uint8_t(text[i] & 0xFF);
        block[20 + i * 2 + 1] = uint8_t(text[i] >> 8);
    }
    return block;
}

void kWndIcons::StartIconDrag()
{
    // The data is taken out of the context before any early return, so a refused drag isn't tried
    // again on the next move.
    const std::shared_ptr<std::vector<uint8_t>> bytes = std::move(m_tc.dragData);
    const uint32_t format = m_tc.dragFormat;
    m_tc.dragData.reset();
    m_tc.dragFormat = 0;
    if (!bytes || DragSession::Current())
        return;
    CFrameCommon* frame = IconsMainFrame();
    // The client kind and block format together decide the drag. Document blocks go to the legacy
    // editor in the document format. Command blocks go to the web editor as a file drop, to the
    // form view just for CAMERA, and to the legacy editor if commandDragsToLegacy is set. Other
    // pairs start nothing.
    const int client = frame ? frame->GetClientKind() : 0;
    kCommandRecord record;
    const bool command = format == ClipFormat::Command && kCommandRecord::Read(*bytes, record);
    DragData data;
    if (format == ClipFormat::Document && client == CFrameCommon::kClientLegacy) {
        if (IconsDragFormats().document.empty())
            return;
        data.format = IconsDragFormats().document;
        data.bytes = *bytes;
    } else if (command && client == CFrameCommon::kClientWeb) {
        data.format = kFileDropFormat;
        data.bytes = FileDropBlock(WebEditorCommandText(record));
        std::wstring cursor = record.dragCursor;
        // Keeps what follows the 7 characters of "SYSTEM:", so "SYSTEM:HAND" becomes "HAND".
        if (const size_t at = cursor.find(L"SYSTEM:"); at != std::wstring::npos)
            cursor = cursor.substr(at + 7);
        data.cursorName = cursor;
    } else if (command && ((client == CFrameCommon::kClientForm && record.dragCursor == L"CAMERA") ||
                           (client == CFrameCommon::kClientLegacy && commandDragsToLegacy))) {
        if (IconsDragFormats().command.empty())
            return;
        data.format = IconsDragFormats().command;
        data.bytes = *bytes;
        data.cursorName = record.dragCursor;
    } else {
        return;
    }
    // Copied before data is moved into startDrag below.
    m_lastDrag = data;
    // The drag takes the pointer: the press ends without a release here.
    m_released = 1;
    if (startDrag)
        startDrag(this, std::move(data));
}

int kWndIcons::OnDragEnter(const DragData& data, const wxPoint& screen)
{
    (void)screen;
    const std::wstring& document = IconsDragFormats().document;
    // The empty test keeps an unset format name from matching data that has no format either. The
    // effect is stored because OnDragOver gets no data to judge by.
    m_dragEffect = !document.empty() && data.format == document ? kDropEffectCopy : kDropEffectNone;
    return m_dragEffect;
}

int kWndIcons::OnDragOver(const wxPoint& screen)
{
    (void)screen;
    return m_dragEffect;
}

bool kWndIcons::OnDragDrop(const DragData& data, const wxPoint& screen)
{
    (void)data, (void)screen;
    m_dragEffect = kDropEffectNone;
    return false;
}

// ---- tooltips and the hover button -----------------------------------------------------

void kWndIcons::RebuildToolTips()
{
    // The flag and old entries are cleared before the early returns, so a missing drawing or layer
    // leaves no stale tips. The rectangles are in client pixels and go out of date when the
    // contents scroll or are arranged anew, which is why those paths set the flag.
    m_tooltipsDirty = false;
    m_tools.clear();
    m_shownTool = -1;
    UnsetToolTip();
    if (!m_drawing)
        return;
    auto* layer = dynamic_cast<kIconLayerEx*>(m_drawing->FindLayer(L"IconLayer1"));
    if (!layer)
        return;
    std::vector<kIconToolTip> tips;
    layer->GetToolTips(tips);
    for (kIconToolTip& tip : tips) {
        RECT r{m_sdc.WorldToDeviceX(tip.rect.left), m_sdc.WorldToDeviceY(tip.rect.top),
               m_sdc.WorldToDeviceX(tip.rect.right), m_sdc.WorldToDeviceY(tip.rect.bottom)};
        if (r.left > r.right)
            std::swap(r.left, r.right);
        if (r.top > r.bottom)
            std::swap(r.top, r.bottom);
        m_tools.push_back({std::move(tip.text), r, tip.id});
    }
}

void kWndIcons::ShowToolTipAt(POINT p)
{
    int found = -1;
    for (size_t i = 0; i < m_tools.size() && found < 0; ++i) {
        const RECT& r = m_tools[i].rect;
        // Right and bottom edges are excluded, so a point on the border of two touching icons
        // belongs to one of them. On overlap the first entry wins.
        if (p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom)
            found = int(i);
    }
    // The tooltip is changed only when the pointer enters another entry, not on each move.
    if (found == m_shownTool)
        return;
    m_shownTool = found;
    if (found < 0)
        UnsetToolTip();
    else
        SetToolTip(wxString(m_tools[size_t(found)].text));
}

void kWndIcons::ShowHoverButton(int iconId, int menuId, CCmdTarget* target)
{
    if (!m_hover) {
        const int side = wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, this);
        const int size = side > 0 ? side : 16;
        // Made once as a child window, so wx destroys it with this window. The width follows the
        // scroll bar's, or 16 where the system reports none.
        m_hover = new wxBitmapButton(this, WindowId(kHoverButtonId), VectorIconBundle(kHoverIcon, size),
                                     wxDefaultPosition, wxSize(size, size), wxBORDER_NONE);
        m_hover->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { ShowHoverMenu(); });
        // Consumes the update event so that it doesn't travel on to parent windows, whose handlers
        // could change the button's state.
        m_hover->Bind(wxEVT_UPDATE_UI, [](wxUpdateUIEvent&) {});
    }
    m_hoveredIcon = iconId;
    // A null target moves the button to the new icon but keeps the earlier target and menu.
    if (target) {
        m_hoverTarget = target;
        m_hoverMenuId = menuItems.empty() ? menuId : 0;
    }
    PlaceHoverButton();
    m_hover->Show();
}

void kWndIcons::ShowHoverMenu()
{
    if (!m_hoverTarget)
        return;
    std::unique_ptr<wxMenu> menu;
    if (!menuItems.empty()) {
        menu = std::make_unique<wxMenu>();
        // The map is ordered by key, so the entries appear by ascending command id.
        for (const auto& [id, text] : menuItems)
            menu->Append(WindowId(id), wxString(text));
    } else if (m_hoverMenuId) {
        menu.reset(LoadMenu(m_hoverMenuId));
    }
    if (!menu)
        return;
    const wxRect r = m_hover->GetRect();
    TrackPopupMenu(*menu, wxPoint(r.x, r.GetBottom()), *this, *m_hoverTarget);
}

void kWndIcons::PlaceHoverButton()
{
    if (!m_hover || !m_drawing)
        return;
    const std::vector<kLayer*> layers = m_drawing->GetLayers();
    // The icon is looked up in the first layer alone. If it isn't there, the button stays where it
    // was.
    kShape* icon = layers.empty() ? nullptr : layers.front()->FindShape(m_hoveredIcon);
    if (!icon)
        return;
    const WorldRect b = icon->GetBounds();
    const int middle = (m_sdc.WorldToDeviceY(b.top) + m_sdc.WorldToDeviceY(b.bottom)) / 2;
    const int bar = wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, this);
    const wxSize s = m_hover->GetSize();
    // Leaves a gap of a fifth of the bar's width; the max covers an unknown metric, reported as
    // negative. With a client width of 300, a bar of 15 and a button 15 wide, the button's left
    // edge is 300 - 3 - 15 = 282.
    const int right = ClientRect().right - std::max(0, bar) / 5;
    m_hover->Move(right - s.x, middle - s.y / 2);
}

// ---- right release ---------------------------------------------------------------------

void kWndIcons::OnRightRelease(uint32_t flags)
{
    const bool ctrl = flags & canvas::MK_CONTROL, shift = flags & canvas::MK_SHIFT;
    // Tested first and left by return, so the combination never triggers the separate Ctrl or
    // Shift actions below.
    if (ctrl && shift) {
        const std::wstring path = m_drawing->GetProperty(7);
        if (!path.empty())
            if (IFrameAppServices* services = FrameAppServices())
                services->OpenDocumentFile(path, true);
        return;
    }
    CSettingsMgr* settings = IconsSettings();
    if (ctrl) {
        const int stored = settings ? settings->GetProfileIntW(L"Colors", L"IconBackground", -1) : -1;
        const COLORREF initial = stored == -1 ? COLORREF(0xFFFFFF) : COLORREF(stored);
        const int64_t chosen = ColourChooser() ? ColourChooser()(this, initial) : -1;
        if (chosen >= 0) {
            // Replaces the process-wide brush and this window's. Other open icon windows hold
            // their own pointer and keep the old brush until they are given another. Without
            // settings the choice lasts as long as the process.
            SharedBackground() = std::make_shared<kIconBrush>(kIconBrush{COLORREF(chosen), 0});
            if (settings)
                settings->WriteProfileStringW(L"Colors", L"IconBackground", std::to_wstring(int32_t(chosen)));
            m_background = SharedBackground();
            InvalidateRect(nullptr);
        }
    }
    if (shift) {
        SharedBackground() = std::make_shared<kIconBrush>(kIconBrush{0xFFFFFF, kPatternBitmap});
        // -1 is the stored mark for the pattern, which SharedBackground reads back. It can't clash
        // with a chosen colour, as those run from 0 to 16777215.
        if (settings)
            settings->WriteProfileStringW(L"Colors", L"IconBackground", L"-1");
        m_background = SharedBackground();
        InvalidateRect(nullptr);
    }
}

} // namespace ui
