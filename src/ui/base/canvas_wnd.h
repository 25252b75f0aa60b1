#pragma once
// CCanvasWnd: the base of the windows that draw a scene through a device context.
//
// - DC(): the window's own device context. Its mapping persists between messages; it has
//   the window as target only while OnPaintScene runs.
// - OnPaintScene(dc, rect): draw the picture (background first) for a client rectangle.
//   With the scene cache on, the picture is drawn into an image the size of the client
//   area and only its invalid parts are drawn again; scrolls shift the image.
// - Overlay(): rubber bands and drag images drawn with XOR raster operations on DC() land
//   here; SyncOverlay() repaints what changed (old and new bounds).
// - Input arrives as window calls (OnLButtonDown(flags, point) ...) with MK_ key flags,
//   from one translator (ui/base/core/canvas_input.h); no subclass sees a toolkit event.
#include <cstdint>
#include <functional>

#include <wx/timer.h>
#include <wx/window.h>

#include "core/display_metrics.h"
#include "platform/gdi/device_context.h"
#include "platform/gdi/feedback_overlay.h"
#include "ui/base/core/canvas_input.h"

struct _cairo_surface;
struct _cairo_region;
struct _cairo;

namespace ui {

class CCanvasWnd : public wxWindow {
public:
    CCanvasWnd(wxWindow* parent, int id, const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize,
               long style = 0);
    ~CCanvasWnd() override;

    gdi::WindowDC& DC() { return m_dc; }
    FeedbackOverlay& Overlay() { return m_overlay; }
    RECT ClientRect() const;

    // Scene cache on or off (off: every paint draws the update region again).
    void SetSceneCache(bool on);
    bool SceneCache() const { return m_cacheOn; }
    // Marks a client rectangle (null: all of it) for drawing again and refreshes it.
    void InvalidateRect(const RECT* r);
    // Paints what is invalid now.
    void UpdateWindow() { Update(); }
    // Moves the picture by (dx, dy) pixels: the cached image shifts and only the exposed
    // strips are drawn again; without the cache the whole window is drawn again.
    void ScrollContent(int dx, int dy);
    // Repaints the overlay's old and new bounds when it changed since the last call.
    void SyncOverlay();

    // Timers by id as the window's SetTimer/KillTimer: `tick` runs every `ms` on the UI
    // thread until KillTimer.
    void SetTimer(int id, int ms, std::function<void()> tick);
    void KillTimer(int id);
    bool TimerRunning(int id) const;

    // Pixels drawn by OnPaintScene and copied to the window since construction.
    uint64_t PixelsDrawn() const { return m_pixelsDrawn; }
    uint64_t PixelsCopied() const { return m_pixelsCopied; }
    // The window has the mouse capture, or a button pressed in it is still held (the
    // toolkit then sends it every pointer event, as with the capture).
    bool HasPointerGrab() const { return HasCapture() || m_input.HeldButtons() != 0; }
    // Alt was held at the last input call (Alt is not a key flag).
    bool AltHeld() const { return m_altHeld; }
    // The MK_ bits (buttons held in this window, Shift, Ctrl) at the last key or character call.
    uint32_t KeysHeld() const { return m_keysHeld; }

protected:
    virtual void OnPaintScene(CDC& dc, const RECT& rect) = 0;

    virtual void OnLButtonDown(uint32_t flags, POINT p) { (void)flags, (void)p; }
    virtual void OnLButtonUp(uint32_t flags, POINT p) { (void)flags, (void)p; }
    virtual void OnLButtonDblClk(uint32_t flags, POINT p) { (void)flags, (void)p; }
    virtual void OnRButtonDown(uint32_t flags, POINT p) { (void)flags, (void)p; }
    virtual void OnRButtonUp(uint32_t flags, POINT p) { (void)flags, (void)p; }
    virtual void OnMButtonDown(uint32_t flags, POINT p) { (void)flags, (void)p; }
    virtual void OnMButtonUp(uint32_t flags, POINT p) { (void)flags, (void)p; }
    virtual void OnMouseMove(uint32_t flags, POINT p) { (void)flags, (void)p; }
    virtual void OnMouseLeave() {}
    // One call per notch: delta is +120 or -120; p in client pixels.
    virtual void OnMouseWheel(uint32_t flags, int delta, POINT p) { (void)flags, (void)delta, (void)p; }
    virtual void OnKeyDown(uint32_t vk, uint32_t repeat, uint32_t flags) { (void)vk, (void)repeat, (void)flags; }
    virtual void OnKeyUp(uint32_t vk, uint32_t repeat, uint32_t flags) { (void)vk, (void)repeat, (void)flags; }
    virtual void OnChar(uint32_t ch, uint32_t repeat, uint32_t flags) { (void)ch, (void)repeat, (void)flags; }
    // The mouse capture was taken away while a button was held.
    virtual void OnCaptureLost() {}
    // The view changed size (client pixels).
    virtual void OnSizeChanged(int cx, int cy) { (void)cx, (void)cy; }

    // The translator's calls, as the toolkit layer hands them on (tests feed it too).
    void Dispatch(const std::vector<canvas::InputCall>& calls);

private:
    // The scene into cr (the cache or the window) for the rectangle, inverting into it.
    void PaintScene(_cairo* cr, const RECT& rect);
    void HandlePaint(wxPaintEvent& e);
    void HandleSize(wxSizeEvent& e);
    void HandleMouse(wxMouseEvent& e);
    void HandleKeyDown(wxKeyEvent& e);
    void HandleKeyUp(wxKeyEvent& e);
    void HandleChar(wxKeyEvent& e);
    void HandleCaptureLost(wxMouseCaptureLostEvent& e);
    void EnsureCache();
    void DropCache();
    void RenderInvalid();

    gdi::WindowDC m_dc;
    FeedbackOverlay m_overlay;
    canvas::CanvasInput m_input;
    bool m_cacheOn = false;
    _cairo_surface* m_cache = nullptr;
    _cairo_region* m_invalid = nullptr;  // cache pixels to draw again
    uint64_t m_overlayGeneration = 0;
    RECT m_overlayBounds{0, 0, 0, 0};
    uint64_t m_pixelsDrawn = 0;
    uint64_t m_pixelsCopied = 0;
    bool m_altHeld = false;
    uint32_t m_keysHeld = 0;
    std::vector<std::pair<int, std::unique_ptr<wxTimer>>> m_timers;
};

// The display as the windows see it: the resolution their device contexts draw with and
// the toolkit's horizontal scroll-bar height. The program installs it at start-up.
DisplayMetricsProvider DisplayMetricsOfWindows();

} // namespace ui
