/*
 * Turns toolkit events into handler calls and draws a scene with a feedback overlay above it.
 * Input handlers feed the translator m_input, and Dispatch passes the calls it returns to the On
 * handlers, then refreshes where the overlay changed. With the scene cache on, a paint redraws
 * just the region in m_invalid into m_cache and copies that to the window; with it off, the scene
 * is drawn straight to the window. The overlay is painted last, onto the window and not into the
 * cache, so feedback can change without redrawing the scene.
 */
#include "ui/base/canvas_wnd.h"

#include <algorithm>

#include <cairo.h>
#include <wx/app.h>
#include <wx/dcclient.h>
#include <wx/settings.h>

namespace ui {

namespace {

bool CanvasRectEmpty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

// An empty side is ignored, not merged: the empty {0,0,0,0} with {10,10,20,20} gives
// {10,10,20,20}, where a plain minimum would stretch the result to the origin. Callers can
// therefore start from an empty rectangle.
RECT CanvasRectUnion(const RECT& a, const RECT& b)
{
    if (CanvasRectEmpty(a))
        return b;
    if (CanvasRectEmpty(b))
        return a;
    return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right), std::max(a.bottom, b.bottom)};
}

canvas::Modifiers CanvasModifiersOf(const wxKeyboardState& s)
{
    return {s.ShiftDown(), s.ControlDown(), s.AltDown()};
}

// The key symbol of a key event as GTK reports it.
uint32_t CanvasKeysymOf(const wxKeyEvent& e) { return e.GetRawKeyCode(); }
uint32_t CanvasHardwareCodeOf(const wxKeyEvent& e) { return e.GetRawKeyFlags(); }

} // namespace

CCanvasWnd::CCanvasWnd(wxWindow* parent, int id, const wxPoint& pos, const wxSize& size, long style)
{
    // With this style the toolkit does not erase the background, so HandlePaint has to cover the
    // whole update region itself.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Create(parent, id, pos, size, style | wxWANTS_CHARS | wxFULL_REPAINT_ON_RESIZE);
    m_dc.SetFeedbackOverlay(&m_overlay);
    Bind(wxEVT_PAINT, &CCanvasWnd::HandlePaint, this);
    Bind(wxEVT_SIZE, &CCanvasWnd::HandleSize, this);
    for (auto type : {wxEVT_LEFT_DOWN, wxEVT_LEFT_UP, wxEVT_LEFT_DCLICK, wxEVT_RIGHT_DOWN, wxEVT_RIGHT_UP,
                      wxEVT_RIGHT_DCLICK, wxEVT_MIDDLE_DOWN, wxEVT_MIDDLE_UP, wxEVT_MIDDLE_DCLICK, wxEVT_MOTION,
                      wxEVT_LEAVE_WINDOW, wxEVT_MOUSEWHEEL})
        Bind(type, &CCanvasWnd::HandleMouse, this);
    Bind(wxEVT_KEY_DOWN, &CCanvasWnd::HandleKeyDown, this);
    Bind(wxEVT_KEY_UP, &CCanvasWnd::HandleKeyUp, this);
    Bind(wxEVT_CHAR, &CCanvasWnd::HandleChar, this);
    Bind(wxEVT_MOUSE_CAPTURE_LOST, &CCanvasWnd::HandleCaptureLost, this);
    // The id is a window id, not a command: no update pass enables or disables it.
    Bind(wxEVT_UPDATE_UI, [](wxUpdateUIEvent&) {});
    // The translator is told, but nothing is dispatched; Skip lets the toolkit do its own focus
    // work.
    Bind(wxEVT_KILL_FOCUS, [this](wxFocusEvent& e) {
        m_input.FocusLost();
        e.Skip();
    });
}

CCanvasWnd::~CCanvasWnd()
{
    for (auto& t : m_timers)
        t.second->Stop();
    // The toolkit does not allow a window to be destroyed while it still holds the mouse capture.
    if (HasCapture())
        ReleaseMouse();
    DropCache();
}

RECT CCanvasWnd::ClientRect() const
{
    const wxSize s = GetClientSize();
    return {0, 0, s.x, s.y};
}

void CCanvasWnd::SetSceneCache(bool on)
{
    if (on == m_cacheOn)
        return;
    // Switching on creates no surface here; the next paint or size event does so through
    // EnsureCache.
    m_cacheOn = on;
    if (!on)
        DropCache();
    Refresh(false);
}

void CCanvasWnd::DropCache()
{
    if (m_cache)
        cairo_surface_destroy(m_cache);
    if (m_invalid)
        cairo_region_destroy(m_invalid);
    // Cleared because EnsureCache, InvalidateRect and ScrollContent test these pointers to learn
    // whether a cache exists.
    m_cache = nullptr;
    m_invalid = nullptr;
}

void CCanvasWnd::EnsureCache()
{
    const wxSize s = GetClientSize();
    // A window may have no client area yet, so the surface is at least 1 x 1. A surface that
    // already fits is kept with its picture; any other size starts again with everything invalid.
    const int w = std::max(1, s.x), h = std::max(1, s.y);
    if (m_cache && cairo_image_surface_get_width(m_cache) == w && cairo_image_surface_get_height(m_cache) == h)
        return;
    DropCache();
    m_cache = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
    const cairo_rectangle_int_t all{0, 0, w, h};
    m_invalid = cairo_region_create_rectangle(&all);
}

void CCanvasWnd::InvalidateRect(const RECT* r)
{
    // Null means the whole client area. A rectangle is cut to the client: in a 100 x 80 window
    // {-10,70,30,90} becomes {0,70,30,80}, and one wholly outside does nothing.
    const RECT c = ClientRect();
    RECT a = r ? RECT{std::max(r->left, c.left), std::max(r->top, c.top), std::min(r->right, c.right),
                      std::min(r->bottom, c.bottom)}
               : c;
    if (CanvasRectEmpty(a))
        return;
    // The cache needs its own record of what is stale; the refresh below only makes the window
    // copy from it again.
    if (m_cacheOn && m_invalid) {
        const cairo_rectangle_int_t ri{a.left, a.top, a.right - a.left, a.bottom - a.top};
        cairo_region_union_rectangle(m_invalid, &ri);
    }
    RefreshRect(wxRect(a.left, a.top, a.right - a.left, a.bottom - a.top), false);
}

// Shifts the cached picture so that the scene has to draw just the uncovered strips and what was
// already invalid. Without a cache the whole window is redrawn.
void CCanvasWnd::ScrollContent(int dx, int dy)
{
    if (dx == 0 && dy == 0)
        return;
    if (!m_cacheOn || !m_cache) {
        Refresh(false);
        return;
    }
    const int w = cairo_image_surface_get_width(m_cache), h = cairo_image_surface_get_height(m_cache);
    // Through a second surface: cairo does not copy a surface onto itself.
    cairo_surface_t* moved = cairo_surface_create_similar_image(m_cache, CAIRO_FORMAT_RGB24, w, h);
    cairo_t* cr = cairo_create(moved);
    cairo_set_source_surface(cr, m_cache, dx, dy);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_destroy(m_cache);
    m_cache = moved;
    // What was invalid moves with the picture; the strips uncovered are invalid too.
    cairo_region_translate(m_invalid, dx, dy);
    // The stale part is the surface less the place the old picture moved to. For 100 x 80 and a
    // shift of (0,-20) the picture covers y from -20 to 60, leaving the strip from 60 to 80.
    const cairo_rectangle_int_t all{0, 0, w, h};
    cairo_region_t* stale = cairo_region_create_rectangle(&all);
    const cairo_rectangle_int_t kept{dx, dy, w, h};
    cairo_region_subtract_rectangle(stale, &kept);
    cairo_region_union(m_invalid, stale);
    cairo_region_destroy(stale);
    // The translation can push invalid parts off the surface; they are cut away here.
    cairo_region_intersect_rectangle(m_invalid, &all);
    // Every pixel may have moved, so the whole window is copied again, though little of the cache
    // is redrawn.
    Refresh(false);
}

// Refreshes the overlay's old and new bounds together, so that an item that moved or went away is
// also wiped from its former place. An unchanged generation costs nothing. m_invalid is left
// alone, since the scene under the overlay is still good. Old bounds {10,10,20,20} and new
// {30,10,40,20} give {8,8,42,22} after the widening.
void CCanvasWnd::SyncOverlay()
{
    if (m_overlay.Generation() == m_overlayGeneration)
        return;
    m_overlayGeneration = m_overlay.Generation();
    const RECT now = m_overlay.Bounds();
    RECT dirty = CanvasRectUnion(m_overlayBounds, now);
    m_overlayBounds = now;
    if (CanvasRectEmpty(dirty))
        return;
    // Pen widths reach past the items' points.
    dirty = {dirty.left - 2, dirty.top - 2, dirty.right + 2, dirty.bottom + 2};
    const RECT c = ClientRect();
    dirty = {std::max(dirty.left, c.left), std::max(dirty.top, c.top), std::min(dirty.right, c.right),
             std::min(dirty.bottom, c.bottom)};
    if (!CanvasRectEmpty(dirty))
        RefreshRect(wxRect(dirty.left, dirty.top, dirty.right - dirty.left, dirty.bottom - dirty.top), false);
}

void CCanvasWnd::RenderInvalid()
{
    if (!m_invalid || cairo_region_is_empty(m_invalid))
        return;
    // The scene gets one bounding box, while the clip holds the drawing to the separate
    // rectangles. Two 10 x 10 squares at (0,0) and (50,50) give the box {0,0,60,60} but count 200
    // pixels.
    cairo_rectangle_int_t ext;
    cairo_region_get_extents(m_invalid, &ext);
    cairo_t* cr = cairo_create(m_cache);
    for (int i = 0, n = cairo_region_num_rectangles(m_invalid); i < n; ++i) {
        cairo_rectangle_int_t r;
        cairo_region_get_rectangle(m_invalid, i, &r);
        cairo_rectangle(cr, r.x, r.y, r.width, r.height);
        m_pixelsDrawn += uint64_t(r.width) * uint64_t(r.height);
    }
    cairo_clip(cr);
    // The background of an invalid part is white until the scene paints it.
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    // The region is emptied before the scene is drawn, so a part invalidated during the drawing
    // stays recorded for the next paint.
    cairo_region_destroy(m_invalid);
    const cairo_rectangle_int_t none{0, 0, 0, 0};
    m_invalid = cairo_region_create_rectangle(&none);
    PaintScene(cr, RECT{ext.x, ext.y, ext.x + ext.width, ext.y + ext.height});
    cairo_destroy(cr);
}

void CCanvasWnd::PaintScene(_cairo* cr, const RECT& rect)
{
    // Inverted drawing of the scene (a selection's measures) lands in the scene itself:
    // every repaint of a part draws it afresh, where a toggled overlay item would go off.
    m_dc.BeginPaint(cr);
    m_dc.SetFeedbackOverlay(nullptr);
    OnPaintScene(m_dc, rect);
    m_dc.EndPaint();
    m_dc.SetFeedbackOverlay(&m_overlay);
}

void CCanvasWnd::HandlePaint(wxPaintEvent&)
{
    // Created ahead of the early return, because the toolkit expects a paint DC in every paint
    // handler.
    wxPaintDC pdc(this);
    auto* cr = static_cast<cairo_t*>(pdc.GetImpl()->GetCairoContext());
    if (!cr)
        return;
    wxRegion update = GetUpdateRegion();
    cairo_save(cr);
    // A path left in the context would otherwise become part of the clip.
    cairo_new_path(cr);
    RECT box{0, 0, 0, 0};
    for (wxRegionIterator it(update); it; ++it) {
        const wxRect r = it.GetRect();
        cairo_rectangle(cr, r.x, r.y, r.width, r.height);
        box = CanvasRectUnion(box, RECT{r.x, r.y, r.x + r.width, r.y + r.height});
    }
    cairo_clip(cr);
    if (m_cacheOn) {
        EnsureCache();
        RenderInvalid();
        cairo_set_source_surface(cr, m_cache, 0, 0);
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        cairo_paint(cr);
        // The overlay is drawn with this same context, so normal blending is put back after the
        // plain copy.
        cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
        m_pixelsCopied += uint64_t(std::max(0L, long(box.right - box.left))) * uint64_t(std::max(0L, long(box.bottom - box.top)));
    } else {
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
        m_pixelsDrawn += uint64_t(std::max(0L, long(box.right - box.left))) * uint64_t(std::max(0L, long(box.bottom - box.top)));
        PaintScene(cr, box);
    }
    // The clip to the update region still holds here, so the overlay is repainted just where the
    // scene under it was renewed.
    m_dc.BeginPaint(cr);
    m_overlay.Paint(m_dc);
    m_dc.EndPaint();
    cairo_restore(cr);
}

void CCanvasWnd::HandleSize(wxSizeEvent& e)
{
    // Done before OnSizeChanged, so that a handler that scrolls or invalidates works on a surface
    // of the new size.
    if (m_cacheOn)
        EnsureCache();
    const wxSize s = GetClientSize();
    OnSizeChanged(s.x, s.y);
    Refresh(false);
    e.Skip();
}

void CCanvasWnd::HandleMouse(wxMouseEvent& e)
{
    const canvas::Modifiers mods = CanvasModifiersOf(e);
    const int x = e.GetX(), y = e.GetY();
    const uint32_t t = uint32_t(e.GetTimestamp());
    const wxEventType type = e.GetEventType();
    std::vector<canvas::InputCall> calls;
    // The translator tells double clicks itself: the toolkit's double-click events are
    // the second press of the pair.
    if (type == wxEVT_LEFT_DOWN || type == wxEVT_LEFT_DCLICK) {
        SetFocus();
        calls = m_input.ButtonDown(canvas::Button::Left, mods, x, y, t);
    } else if (type == wxEVT_RIGHT_DOWN || type == wxEVT_RIGHT_DCLICK)
        calls = m_input.ButtonDown(canvas::Button::Right, mods, x, y, t);
    else if (type == wxEVT_MIDDLE_DOWN || type == wxEVT_MIDDLE_DCLICK)
        calls = m_input.ButtonDown(canvas::Button::Middle, mods, x, y, t);
    else if (type == wxEVT_LEFT_UP)
        calls = m_input.ButtonUp(canvas::Button::Left, mods, x, y);
    else if (type == wxEVT_RIGHT_UP)
        calls = m_input.ButtonUp(canvas::Button::Right, mods, x, y);
    else if (type == wxEVT_MIDDLE_UP)
        calls = m_input.ButtonUp(canvas::Button::Middle, mods, x, y);
    else if (type == wxEVT_MOTION)
        calls = m_input.Move(mods, x, y);
    else if (type == wxEVT_LEAVE_WINDOW) {
        // While the mouse is captured a drag goes on outside the window, so leaving it is not
        // reported.
        if (!HasCapture())
            calls = m_input.Leave(mods);
    } else if (type == wxEVT_MOUSEWHEEL) {
        if (e.GetWheelAxis() != wxMOUSE_WHEEL_VERTICAL)
            return;
        // Scales the rotation to kWheelDelta per notch: a device with 30 to the notch that reports
        // -30 gives -kWheelDelta. A delta of zero or less falls back to kWheelDelta, which passes
        // the rotation unchanged and avoids dividing by zero.
        const int unit = e.GetWheelDelta() > 0 ? e.GetWheelDelta() : canvas::kWheelDelta;
        calls = m_input.Wheel(mods, x, y, double(e.GetWheelRotation()) * canvas::kWheelDelta / unit);
    }
    Dispatch(calls);
}

void CCanvasWnd::HandleKeyDown(wxKeyEvent& e)
{
    auto calls = m_input.KeyDown(CanvasKeysymOf(e), CanvasHardwareCodeOf(e), CanvasModifiersOf(e));
    // A key the translator makes no call for goes on to the toolkit without a Dispatch, and so
    // without an overlay check.
    if (calls.empty()) {
        e.Skip();
        return;
    }
    Dispatch(calls);
    e.Skip();  // characters follow as char events
}

void CCanvasWnd::HandleKeyUp(wxKeyEvent& e)
{
    Dispatch(m_input.KeyUp(CanvasKeysymOf(e), CanvasHardwareCodeOf(e), CanvasModifiersOf(e)));
    e.Skip();
}

void CCanvasWnd::HandleChar(wxKeyEvent& e)
{
    const wxChar c = e.GetUnicodeKey();
    // Keys that carry no character are left to the toolkit; a character is used up here, as the
    // event is not skipped.
    if (c == WXK_NONE) {
        e.Skip();
        return;
    }
    Dispatch(m_input.Char(uint32_t(c), CanvasModifiersOf(e)));
}

void CCanvasWnd::HandleCaptureLost(wxMouseCaptureLostEvent&)
{
    Dispatch(m_input.CaptureLost());
}

// Runs the calls in the order given. The held-key state is stored before each handler runs, so the
// handler sees the state belonging to its own call.
void CCanvasWnd::Dispatch(const std::vector<canvas::InputCall>& calls)
{
    for (const canvas::InputCall& c : calls) {
        m_altHeld = c.alt;
        // Mouse calls leave m_keysHeld as the last key call set it.
        if (c.call == canvas::Call::KeyDown || c.call == canvas::Call::KeyUp || c.call == canvas::Call::Char)
            m_keysHeld = c.keys;
        const POINT p{c.x, c.y};
        switch (c.call) {
        case canvas::Call::LButtonDown: OnLButtonDown(c.flags, p); break;
        case canvas::Call::LButtonUp: OnLButtonUp(c.flags, p); break;
        case canvas::Call::LButtonDblClk: OnLButtonDblClk(c.flags, p); break;
        case canvas::Call::RButtonDown: OnRButtonDown(c.flags, p); break;
        case canvas::Call::RButtonUp: OnRButtonUp(c.flags, p); break;
        case canvas::Call::MButtonDown: OnMButtonDown(c.flags, p); break;
        case canvas::Call::MButtonUp: OnMButtonUp(c.flags, p); break;
        case canvas::Call::MouseMove: OnMouseMove(c.flags, p); break;
        case canvas::Call::MouseLeave: OnMouseLeave(); break;
        case canvas::Call::MouseWheel: OnMouseWheel(c.flags, c.delta, p); break;
        case canvas::Call::KeyDown: OnKeyDown(c.vk, c.repeat, c.flags); break;
        case canvas::Call::KeyUp: OnKeyUp(c.vk, c.repeat, c.flags); break;
        case canvas::Call::Char: OnChar(c.ch, c.repeat, c.flags); break;
        case canvas::Call::CaptureLost: OnCaptureLost(); break;
        }
    }
    // Once after the whole batch, so that several overlay changes end in one refresh.
    SyncOverlay();
}

void CCanvasWnd::SetTimer(int id, int ms, std::function<void()> tick)
{
    // An id has at most one timer: setting it again replaces both the interval and the tick.
    KillTimer(id);
    auto timer = std::make_unique<wxTimer>();
    timer->Bind(wxEVT_TIMER, [tick = std::move(tick)](wxTimerEvent&) { tick(); });
    // Repeats until killed. An interval of zero or less becomes 1 ms.
    timer->Start(std::max(1, ms));
    m_timers.emplace_back(id, std::move(timer));
}

void CCanvasWnd::KillTimer(int id)
{
    // SetTimer keeps the ids unique, so the first match is the only one; the loop must also end
    // there, as the erase invalidates its iterator. An unknown id does nothing.
    for (auto it = m_timers.begin(); it != m_timers.end(); ++it)
        if (it->first == id) {
            it->second->Stop();
            // A timer may be killed from its own tick: let the event finish first.
            wxTimer* dying = it->second.release();
            m_timers.erase(it);
            wxTheApp->CallAfter([dying] { delete dying; });
            return;
        }
}

bool CCanvasWnd::TimerRunning(int id) const
{
    for (const auto& t : m_timers)
        if (t.first == id)
            return t.second->IsRunning();
    return false;
}

// Each metric is a function that asks the system when called, so a later change of the display
// settings is not hidden by a stored value.
DisplayMetricsProvider DisplayMetricsOfWindows()
{
    DisplayMetricsProvider metrics;
    metrics.logPixelsY = [] { return gdi::WindowDC().GetDeviceCaps(LOGPIXELSY); };
    metrics.horizontalScrollBarHeight = [] { return wxSystemSettings::GetMetric(wxSYS_HSCROLL_Y); };
    return metrics;
}

} // namespace ui
