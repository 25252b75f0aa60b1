#pragma once
// Device context over a cairo surface: window, image, PDF, SVG and print surfaces
// alike. It keeps the Win32 mapping arithmetic (mapping modes, window and viewport
// origins and extents with the isotropic adjustment, LPtoDP/DPtoLP rounding), the
// selected pen, brush and font, colours and modes, clipping and a SaveDC stack.
//
// Geometry is converted point by point to whole device pixels, then drawn by cairo in
// device space, so output lands on the same pixels as the mapping arithmetic says.
// Text is laid out by pango; Windows faces are mapped to metric-compatible faces. A
// font's escapement turns counter-clockwise in logical space, so text stays aligned
// with its rotated baseline points under a y-up mapping too.
//
// XOR drawing: cairo has no bitwise raster operations. R2_NOT and SRCINVERT/DSTINVERT
// are exact on image targets (inversion is its own inverse); R2_XORPEN is drawn as an
// inversion too. On a window the caller attaches a FeedbackOverlay: then everything
// drawn with R2_NOT or R2_XORPEN goes to the overlay as toggled items instead of the
// surface, and the window repaints the overlay over its picture.
#include "platform/gdi/gdi_defs.h"
#include "platform/gdi/gdi_objects.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct _cairo;
struct _cairo_surface;
class FeedbackOverlay;

namespace gdi { class Device; }
using HDC = gdi::Device*;

// What a device reports through GetDeviceCaps.
struct GdiDeviceInfo {
    int dpiX = 96;
    int dpiY = 96;
    int width = 0;            // HORZRES, pixels
    int height = 0;           // VERTRES, pixels
    int physicalWidth = 0;    // 0: same as width
    int physicalHeight = 0;
    int offsetX = 0;          // PHYSICALOFFSETX
    int offsetY = 0;
    int numColors = -1;       // -1: more than 256 colours
    int technology = DT_RASDISPLAY;
};

class GdiPath;

class CDC {
public:
    CDC();
    CDC(const CDC&) = delete;
    CDC& operator=(const CDC&) = delete;
    virtual ~CDC();

    // ---- Creation: each makes a device this context owns (deleted by DeleteDC).
    // An image of width x height pixels filled with white.
    bool CreateImageDC(int width, int height, int dpi = 96);
    // A memory context for a bitmap selected later with SelectObject (CBitmap*).
    bool CreateCompatibleDC(const CDC* reference);
    // A PDF or SVG file; the page is widthInches x heightInches, drawn at dpi device
    // pixels per inch. NewPage ends a page and starts the next (PDF only).
    bool CreatePdfDC(const std::string& path, double widthInches, double heightInches, int dpi = 300);
    bool CreateSvgDC(const std::string& path, double widthInches, double heightInches, int dpi = 96);
    // A printer page that keeps nothing drawn on it: lays out and measures as a printer
    // of that page size and resolution does.
    bool CreatePrinterInfoDC(double widthInches, double heightInches, int dpi);
    bool NewPage();
    // ---- PDF documents (false on other targets).
    // The size of the current page, before anything is drawn on it; in points, at least
    // one point and at most cairo's page limit.
    bool SetPdfPageSize(double widthPoints, double heightPoints);
    // The current page, counted from 1.
    int GetPdfPage() const;
    // An outline entry pointing at the top of the current page. levelStep 1 opens a level
    // under the last entry, 0 stays at the current level, -1 (text ignored) closes the
    // current level and adds nothing.
    bool AddPdfOutline(int levelStep, std::wstring_view text);
    // A link from a rectangle of the current page (points from its top left) to a named
    // destination, and a named destination at a point of the current page. Names are
    // letters, digits and "-_.:{}" only; others make nothing.
    bool AddPdfLink(double x, double y, double width, double height, std::wstring_view destination);
    bool AddPdfDestination(std::wstring_view name, double x, double y);
    // The document's creator and title.
    bool SetPdfMetadata(std::wstring_view creator, std::wstring_view title);
    // Ends the current page (also a blank one) and the document, and writes it out; false
    // when writing failed. The context has no device afterwards.
    bool FinishPdf();
    static bool IsSafePdfName(std::wstring_view name);
    // A context over a cairo context owned by someone else (a window's paint context,
    // a print job's page); its user space must be device pixels.
    bool AttachCairo(struct _cairo* cr, const GdiDeviceInfo& info, bool printing = false);
    bool DeleteDC();

    // ---- Handles, as the class library's CDC: output and attribute devices.
    HDC m_hDC = nullptr;
    HDC m_hAttribDC = nullptr;
    bool m_bPrinting = false;
    HDC GetSafeHdc() const { return m_hDC; }
    bool Attach(HDC hdc);
    HDC Detach();
    virtual void SetAttribDC(HDC hdc) { m_hAttribDC = hdc; }
    virtual void SetOutputDC(HDC hdc) { m_hDC = hdc; }
    virtual void ReleaseAttribDC() { m_hAttribDC = nullptr; }
    virtual void ReleaseOutputDC() { m_hDC = nullptr; }
    bool IsPrinting() const { return m_bPrinting; }

    // The image behind an image or memory context (null for other targets).
    CBitmap* GetImage() const;
    struct _cairo* GetCairo() const;
    void SetFeedbackOverlay(FeedbackOverlay* overlay);
    // Flushes file output (PDF, SVG); also done by DeleteDC.
    void Flush();

    // ---- State.
    virtual int SaveDC();
    virtual bool RestoreDC(int saved);  // negative: relative to the top of the stack
    int GetDeviceCaps(int index) const;
    COLORREF GetNearestColor(COLORREF c) const;

    // ---- Mapping.
    virtual int SetMapMode(int mode);
    int GetMapMode() const;
    virtual POINT SetViewportOrg(int x, int y);
    POINT SetViewportOrg(POINT p) { return SetViewportOrg(p.x, p.y); }
    virtual POINT OffsetViewportOrg(int dx, int dy);
    virtual SIZE SetViewportExt(int cx, int cy);
    SIZE SetViewportExt(SIZE s) { return SetViewportExt(s.cx, s.cy); }
    virtual SIZE ScaleViewportExt(int xNum, int xDenom, int yNum, int yDenom);
    virtual SIZE SetWindowExt(int cx, int cy);
    SIZE SetWindowExt(SIZE s) { return SetWindowExt(s.cx, s.cy); }
    virtual SIZE ScaleWindowExt(int xNum, int xDenom, int yNum, int yDenom);
    POINT SetWindowOrg(int x, int y);
    POINT SetWindowOrg(POINT p) { return SetWindowOrg(p.x, p.y); }
    POINT OffsetWindowOrg(int dx, int dy);
    POINT GetViewportOrg() const;
    SIZE GetViewportExt() const;
    POINT GetWindowOrg() const;
    SIZE GetWindowExt() const;
    void LPtoDP(POINT* pts, int count = 1) const;
    void LPtoDP(RECT* r) const { LPtoDP(reinterpret_cast<POINT*>(r), 2); }
    void DPtoLP(POINT* pts, int count = 1) const;
    void DPtoLP(RECT* r) const { DPtoLP(reinterpret_cast<POINT*>(r), 2); }

    // ---- Objects and attributes.
    CPen* SelectObject(CPen* pen);
    CBrush* SelectObject(CBrush* brush);
    virtual CFont* SelectObject(CFont* font);
    CBitmap* SelectObject(CBitmap* bitmap);
    virtual CGdiObject* SelectStockObject(int index);
    CPen* GetCurrentPen() const;
    CBrush* GetCurrentBrush() const;
    CFont* GetCurrentFont() const;
    virtual COLORREF SetBkColor(COLORREF c);
    COLORREF GetBkColor() const;
    virtual COLORREF SetTextColor(COLORREF c);
    COLORREF GetTextColor() const;
    int SetBkMode(int mode);
    int GetBkMode() const;
    int SetROP2(int mode);
    int GetROP2() const;
    UINT SetTextAlign(UINT align);
    UINT GetTextAlign() const;
    int SetPolyFillMode(int mode);
    int GetPolyFillMode() const;

    // ---- Lines and shapes (logical coordinates).
    POINT MoveTo(int x, int y);
    POINT MoveTo(POINT p) { return MoveTo(p.x, p.y); }
    bool LineTo(int x, int y);
    bool LineTo(POINT p) { return LineTo(p.x, p.y); }
    POINT GetCurrentPosition() const;
    bool Polyline(const POINT* pts, int count);
    bool Polygon(const POINT* pts, int count);
    bool PolyPolygon(const POINT* pts, const int* counts, int polygons);
    bool Rectangle(int l, int t, int r, int b);
    bool Rectangle(const RECT& r) { return Rectangle(r.left, r.top, r.right, r.bottom); }
    bool Ellipse(int l, int t, int r, int b);
    bool Ellipse(const RECT& r) { return Ellipse(r.left, r.top, r.right, r.bottom); }

    // ---- Path bracket: between BeginPath and EndPath the line and polygon calls above
    // (MoveTo, LineTo, Polyline, Polygon, PolyPolygon, Rectangle) record into the
    // context's path instead of drawing.
    bool BeginPath();
    bool EndPath();
    bool AbortPath();
    // The recorded path (null before the first BeginPath or after it was used).
    const GdiPath* GetPath() const { return m_path.get(); }
    // Combines the clip with the closed path's area and uses the path up.
    int SelectClipPath(int mode);
    bool RoundRect(int l, int t, int r, int b, int cornerW, int cornerH);
    // Counter-clockwise from the radial through start to the radial through end.
    bool Arc(int l, int t, int r, int b, int xStart, int yStart, int xEnd, int yEnd);
    bool Pie(int l, int t, int r, int b, int xStart, int yStart, int xEnd, int yEnd);
    bool Chord(int l, int t, int r, int b, int xStart, int yStart, int xEnd, int yEnd);
    void FillRect(const RECT& r, CBrush* brush);
    void FillSolidRect(const RECT& r, COLORREF c);
    void FillRgn(const CRgn* rgn, CBrush* brush);  // region in device pixels
    void InvertRect(const RECT& r);
    bool PatBlt(int x, int y, int w, int h, DWORD rop);
    bool GradientFill(const TRIVERTEX* vertices, uint32_t nVertices, const void* mesh, uint32_t nMesh,
                      DWORD mode);
    COLORREF GetPixel(int x, int y) const;
    COLORREF SetPixel(int x, int y, COLORREF c);

    // ---- Bitmaps.
    bool BitBlt(int x, int y, int w, int h, const CDC* src, int xSrc, int ySrc, DWORD rop);
    bool StretchBlt(int x, int y, int w, int h, const CDC* src, int xSrc, int ySrc, int wSrc, int hSrc,
                    DWORD rop);
    // Draws a bitmap stretched into a logical rectangle.
    bool DrawBitmap(const CBitmap& bmp, const RECT& dest);

    // ---- Clipping (region coordinates are device pixels; rectangles here are logical).
    int SelectClipRgn(const CRgn* rgn, int mode = RGN_COPY);
    int IntersectClipRect(int l, int t, int r, int b);
    int IntersectClipRect(const RECT& r) { return IntersectClipRect(r.left, r.top, r.right, r.bottom); }
    int ExcludeClipRect(int l, int t, int r, int b);
    virtual int GetClipBox(RECT* r) const;
    virtual bool PtVisible(int x, int y) const;
    virtual bool RectVisible(const RECT& r) const;

    // ---- Text (logical units; the font comes from SelectObject (CFont*)).
    virtual bool TextOut(int x, int y, std::wstring_view text);
    bool TextOutW(int x, int y, std::wstring_view text) { return CDC::TextOut(x, y, text); }
    virtual bool ExtTextOut(int x, int y, UINT options, const RECT* rect, std::wstring_view text);
    bool GetTextMetricsW(TEXTMETRICW* tm) const;
    bool GetTextExtentPoint32W(std::wstring_view text, SIZE* size) const;
    SIZE GetTextExtent(std::wstring_view text) const;
    // Number of leading characters whose extent fits maxExtent, and optionally the
    // extent of every prefix (one value per character).
    bool GetTextExtentExPointW(std::wstring_view text, int maxExtent, int* fit, std::vector<int>* dx,
                               SIZE* size) const;

    static constexpr UINT ETO_OPAQUE = 2;
    static constexpr UINT ETO_CLIPPED = 4;

protected:
    // Points this context's own device over a cairo context (`AttachCairo`) at another
    // cairo context, keeping mapping, objects and saved states; false without one.
    bool RetargetCairo(struct _cairo* cr);
    gdi::Device* Out() const { return m_hDC; }
    gdi::Device* Attr() const { return m_hAttribDC ? m_hAttribDC : m_hDC; }

private:
    bool Recording() const;
    gdi::Device* m_owned = nullptr;
    std::unique_ptr<GdiPath> m_path;
};

namespace gdi {

// A window's own device context: its mapping, selected objects and saved states last
// from one window message to the next, and it draws onto the window only between
// BeginPaint and EndPaint. At other times it draws onto a one-pixel scratch surface, so
// drawing outside a paint is lost, never a fault; XOR drawing goes to the feedback overlay
// when one is attached.
class WindowDC : public CDC {
public:
    explicit WindowDC(int dpi = 96);
    ~WindowDC() override;
    // `cr`'s user space must be device pixels; its clip limits the drawing.
    void BeginPaint(struct _cairo* cr);
    void EndPaint();
    bool Painting() const { return m_painting; }

private:
    struct _cairo* m_scratch = nullptr;
    bool m_painting = false;
};

} // namespace gdi

// Windows font faces mapped to the faces drawn (Arial to Liberation Sans, Times New
// Roman to Liberation Serif, Courier New to Liberation Mono); other names unchanged.
std::string GdiMapFaceName(const std::wstring& face);
