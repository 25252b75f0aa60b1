#pragma once
// SDC: the device context through which every diagram and form object draws. Shapes
// draw in integer world units with y up; the context maps a world window onto a device
// rectangle through the drawing scale and a zoom factor and keeps that mapping cached,
// so world/device conversions make no library call. It holds the logical pen, brush,
// font and colours, takes pens and fonts from small most-recently-used caches, maps
// colours for grayed layers and two-colour devices, draws its own dashes for wide
// lines, and lays out, draws and measures text.
#include <cmath>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "shapes/dgm_scale.h"
#include "platform/gdi/device_context.h"
#include "platform/gdi/text_run.h"
#include "shapes/k_rect.h"
#include "shapes/spoint.h"
#include "shapes/world_rect.h"

class CDossekDoc;
class kAttachColl;
class kWrkBk;
class kShape;

// The pen record exchanged with the style code: a LOGPEN (the cache key) and the
// context's dash fields.
struct SdcLogPen {
    UINT lopnStyle = PS_SOLID;
    POINT lopnWidth;
    COLORREF lopnColor = 0;
    uint16_t dashKind = 0;
    uint16_t dashUnit = 0;
    uint16_t dashLength = 0;
    uint16_t gapLength = 0;
};
static_assert(sizeof(SdcLogPen) == 24);

// Most-recently-used cache of pens or fonts keyed by their whole creation record,
// compared byte for byte.
template <class Obj, class Key>
class CGdiCacheList {
public:
    explicit CGdiCacheList(int capacity = 10) : m_capacity(capacity < 1 ? 1 : capacity) {}
    // The object for key: moved to the front when cached, else created by make (the
    // least recently used entry goes first when the list is full). Null when make fails.
    Obj* Lookup(const Key& key, const std::function<bool(Obj&, Key&)>& make)
    {
        for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
            if (std::memcmp(&it->key, &key, sizeof(Key)) == 0) {
                m_entries.splice(m_entries.begin(), m_entries, it);
                return m_entries.front().obj.get();
            }
        }
        while (int(m_entries.size()) >= m_capacity)
            m_entries.pop_back();
        Entry e;
        e.key = key;
        e.obj = std::make_unique<Obj>();
        if (!make(*e.obj, e.key))
            return nullptr;
        m_entries.push_front(std::move(e));
        return m_entries.front().obj.get();
    }
    void Clear() { m_entries.clear(); }
    int Capacity() const { return m_capacity; }
    int Size() const { return int(m_entries.size()); }
    // Keys from the most recently used on.
    std::vector<Key> Keys() const
    {
        std::vector<Key> out;
        for (const auto& e : m_entries)
            out.push_back(e.key);
        return out;
    }

private:
    struct Entry {
        Key key{};
        std::unique_ptr<Obj> obj;
    };
    std::list<Entry> m_entries;
    int m_capacity;
};

// One-entry brush cache: the brush it made last is returned again for the same style,
// colour and hatch. It does not own its brushes: the drawing context deletes them.
class CGdiCacheBrush {
public:
    CBrush* GetBrush(const LOGBRUSH& lb);
    CBrush* Held() const { return m_brush; }
    void Forget() { m_brush = nullptr; }
    // 8 x 8 monochrome pattern of a bitmap resource number (the resource library's
    // pattern bitmaps). Installed at start-up; without it pattern brushes fail.
    static void SetPatternSource(std::function<bool(uint32_t id, uint8_t rows[8])> source);

private:
    CBrush* m_brush = nullptr;
    LOGBRUSH m_key;
};

// What the context needs of the figures (the arc, circle and ellipse figures
// implement these).
class SdcArc {
public:
    virtual ~SdcArc() = default;
    virtual bool IsStraight() const = 0;
    virtual SPoint GetStartPoint() const = 0;
    virtual SPoint GetEndPoint() const = 0;
    virtual SPoint GetCenter() const = 0;
    virtual int32_t GetRadius() const = 0;
    virtual int GetDirection() const = 0;  // 2: counter-clockwise from start to end
    virtual double GetSagitta() const = 0;
    // Appends points along the arc at the arc-length step, not repeating the last one.
    virtual int AppendPoints(std::vector<SPoint>& points, double step) const = 0;
};

class SdcCircle {
public:
    virtual ~SdcCircle() = default;
    virtual WorldRect GetBounds() const = 0;
    virtual double GetDiameter() const = 0;
    virtual void AppendPoints(std::vector<SPoint>& points, double angleStep) const = 0;
};

class SdcEllipse {
public:
    virtual ~SdcEllipse() = default;
    virtual double GetRotation() const = 0;
    virtual WorldRect GetBounds() const = 0;
    // Refreshes the ellipse's point tracer for the step dc.GetArcPixelGap () and gives
    // its points.
    virtual const std::vector<SPoint>& TracePoints(class SDC& dc) = 0;
};

// One colour stop of a linear blend: position 0 .. 1 and the effective colour.
struct SdcGradientStop {
    double position = 0;
    COLORREF colour = 0;
};

// Services the context reads at construction (installed by the globals manager).
struct SdcEnvironment {
    std::function<std::wstring()> defaultFace;  // the shapes typeface setting
    bool rightToLeft = false;                   // the application's right-to-left layout
};

class SDC : public CDC {
public:
    SDC();
    SDC(CDC* source, const DgmScale* scale = nullptr, int offscreen = 0);
    ~SDC() override;

    static void SetEnvironment(SdcEnvironment env);
    static const SdcEnvironment& Environment();

    // ---- attachment and state
    void AttachDC(HDC hdc);
    HDC DetachDC();
    void RestoreState();
    void CopySettingsFrom(const SDC& other);
    static uint32_t PassThrough(uint32_t v) { return v; }
    static BOOL AlwaysTrue() { return TRUE; }

    // ---- overrides of the device context
    COLORREF SetBkColor(COLORREF c) override;
    COLORREF SetTextColor(COLORREF c) override;

    // ---- colours, pens, brushes, fonts
    COLORREF MapColor(COLORREF c) const;
    COLORREF GetTextDrawColor() const;
    void SetGrayed(int mode);
    void GetLogPen(SdcLogPen& p);
    void SelectLogPen(SdcLogPen& p);
    void GetLogBrush(LOGBRUSH& b);
    void SelectLogBrush(const LOGBRUSH& b);
    void GetLogFont(LOGFONTW& f);
    void SelectLogFont(const LOGFONTW& f);
    BOOL CreateFont(CFont& font, LOGFONTW* lf);

    // ---- mapping
    void CacheMapping();
    void ApplyMapping();
    void SetWorldWindow(const RECT& device, const SPoint& worldCentre);
    void FitWorldToDevice(const RECT& device, const WorldRect& world, int16_t margin);
    void ZoomToRect(int mode, RECT& device, const WorldRect& world);
    void CenterViewport(int cx, int cy);
    // Scrolls the window's pixels by (dx, dy) through scrollWindow and moves the
    // viewport origin with them.
    void ScrollBy(const std::function<void(int, int)>& scrollWindow, int dx, int dy);
    int WorldToDeviceX(int x) const
    {
        return MapAxis(x, m_windowOrg.x, m_windowExt.cx, m_viewportOrg.x, m_viewportExt.cx);
    }
    int WorldToDeviceY(int y) const
    {
        return MapAxis(y, m_windowOrg.y, m_windowExt.cy, m_viewportOrg.y, m_viewportExt.cy);
    }
    int DeviceToWorldX(int x) const
    {
        return MapAxis(x, m_viewportOrg.x, m_viewportExt.cx, m_windowOrg.x, m_windowExt.cx);
    }
    int DeviceToWorldY(int y) const
    {
        return MapAxis(y, m_viewportOrg.y, m_viewportExt.cy, m_windowOrg.y, m_windowExt.cy);
    }
    void DeviceToWorld(SPoint& p) const { p = SPoint(DeviceToWorldX(p.x), DeviceToWorldY(p.y)); }
    double GetArcPixelGap() const;
    double GetZoom() const { return m_zoom; }
    void SetZoom(double z) { m_zoom = z; }
    double GetTextZoomX() const { return m_textZoom; }
    double GetTextZoomY() const { return m_textZoomY; }
    void SetTextZoom(double x, double y)
    {
        m_textZoom = x;
        m_textZoomY = y;
    }
    const DgmScale& GetScale() const { return m_scale; }
    void SetScaleRecord(const DgmScale& s) { m_scale = s; }
    double GetWorldPerPixel() const { return m_worldPerPixel; }

    // ---- primitives
    using CDC::Ellipse;
    using CDC::Rectangle;
    virtual void MoveTo(const SPoint& p);
    void MoveTo(int x, int y) { MoveTo(SPoint(x, y)); }
    virtual BOOL LineTo(const SPoint& p);
    BOOL LineTo(int x, int y) { return LineTo(SPoint(x, y)); }
    BOOL Polyline(const SPoint* points, int count);
    BOOL DrawPolygon(const SPoint* points, int count);
    BOOL Polygon(const POINT* points, int count) { return CDC::Polygon(points, count); }
    BOOL RoundRect(const RECT& r, int corner) { return CDC::RoundRect(r.left, r.top, r.right, r.bottom, corner, corner); }
    BOOL Pie(const RECT& r, const SPoint& start, const SPoint& end)
    {
        return CDC::Pie(r.left, r.top, r.right, r.bottom, start.x, start.y, end.x, end.y);
    }
    BOOL DrawArc(const SdcArc& arc);
    BOOL DrawArcs(const std::vector<const SdcArc*>& arcs);
    BOOL DrawCircle(const SdcCircle& circle);
    BOOL DrawEllipse(SdcEllipse& ellipse);
    BOOL BuildLinearGradient(const kRect& rect, const std::vector<SdcGradientStop>& stops);
    BOOL BuildRadialGradient(const kRect& rect, const double& fx, const double& fy, COLORREF centreColour,
                             COLORREF edgeColour, const double& segmentAngle);
    void ClearGradient();
    // Paints the current gradient mesh.
    BOOL FillGradient();
    BOOL XorBlitFrom(SDC& source, const RECT& worldRect, RECT* deviceRectMemo);
    BOOL BlitFrom(SDC& source, const RECT& worldRect);
    void DrawButtonFrame(const RECT& worldRect);
    void DrawInsetFrame(const RECT& r);

    // Dash support.
    void GetDashPattern(int dashKind, std::vector<double>& pattern) const;
    // Dash and gap ends along from..to, the pattern going on from index and offset. Only
    // the part between the distances shownFrom and shownTo is walked dash by dash: outside
    // it whole cycles are stepped over, so a dash there may run longer.
    static void AppendDashPoints(const SPoint& from, const SPoint& to, const std::vector<double>& pattern,
                                 size_t& index, double& offset, std::vector<SPoint>& list, double shownFrom = 0,
                                 double shownTo = HUGE_VAL);
    // The part of from..to inside the clip box widened by a pen of penWidth, as distances
    // from `from`; false when the device has no clip box to go by.
    bool ShownSpan(const SPoint& from, const SPoint& to, double penWidth, double& shownFrom, double& shownTo) const;
    // The same within a clip box of the given kind, as GetClipBox gives them, so a path
    // asks for the box once.
    bool ShownSpanInBox(const RECT& box, int kind, const SPoint& from, const SPoint& to, double penWidth,
                        double& shownFrom, double& shownTo) const;
    BOOL UseGdiArc(const SdcArc& arc) const;

    // ---- text
    BOOL DrawTextAt(int x, int y, const std::wstring& text);
    // `runs`, when given, keeps one shaped run per line from one draw to the next.
    SPointQuad& DrawTextLines(SPointQuad& box, const std::vector<std::wstring>& lines, const WorldRect& rect,
                              double angle, std::vector<gdi::TextRun>* runs = nullptr);
    SPointQuad& MeasureTextLines(SPointQuad& box, const std::vector<std::wstring>& lines, const WorldRect& rect,
                                 double angle, int marginPixels);
    SIZE& BreakTextLines(SIZE& extent, const std::wstring& text, std::vector<std::wstring>& lines,
                         const WorldRect& rect, int mode);
    void SplitTextToFit(std::wstring text, const WorldRect& rect, std::wstring& fitting, std::wstring& overflow,
                        std::vector<std::wstring>* lines);
    // Number of leading characters of s that fit maxWidth (a space after the cut goes
    // with the line).
    int TextMeasureFunction(const std::wstring& s, int maxWidth) const;

    // ---- fields
    DgmScale m_scale{0, 0, 10.0, 100};
    CDossekDoc* m_document = nullptr;
    kAttachColl* m_attachments = nullptr;
    kWrkBk* m_workbook = nullptr;
    int32_t m_sceneId = 0;
    double m_zoom = 1.0;
    double m_textZoom = 1.0;
    double m_textZoomY = 1.0;
    int32_t m_fontHeight = 0;
    int32_t m_lineHeight = 0;
    uint32_t m_textAlignExtra = 0;
    CGdiCacheList<CPen, LOGPEN> m_penCache;
    CGdiCacheList<CFont, LOGFONTW> m_fontCache;
    CGdiCacheBrush m_brushCache;
    int32_t m_noGdiArcs = 0;
    void* m_pdfTarget = nullptr;
    int32_t m_labelsOff = 0;
    int32_t m_offscreen = 0;
    int32_t m_interactive = 0;
    int32_t m_formEntry = 0;
    // Measurement shapes (station lines, networks) leave the print and export pass.
    int32_t m_noMeasurements = 0;
    // The drawing whose layers are being drawn (null outside a drawing's own draw).
    const kShape* m_drawing = nullptr;
    double m_worldPerPixel = 1.0;
    int16_t m_dashKind = 0;
    uint16_t m_dashLength = 0;
    uint16_t m_gapLength = 0;
    uint16_t m_dashUnit = 0;
    int32_t m_mapMode = 0;
    SIZE m_windowExt;
    SIZE m_viewportExt;
    SPoint m_windowOrg;
    SPoint m_viewportOrg;
    LOGFONTW m_logFont;
    CFont* m_currentFont = nullptr;
    CPen* m_currentPen = nullptr;
    CBrush* m_currentBrush = nullptr;
    uint32_t m_brushPattern = 0;
    int32_t m_grayMode = 0;
    COLORREF m_penColor = 0;
    COLORREF m_brushColor = 0xFFFFFF;
    COLORREF m_textColor = 0;
    COLORREF m_textBkColor = 0xFFFFFFFF;
    COLORREF m_bkColor = 0xFFFFFF;
    COLORREF m_dcTextColor = 0;
    uint8_t m_hAlign = 1;
    uint8_t m_vAlign = 0;
    int32_t m_grayInactiveLayers = 1;
    int32_t m_savedDc = 0;
    int32_t m_savedAttribDc = 0;
    CFont* m_savedFont = nullptr;
    CPen* m_savedPen = nullptr;
    CBrush* m_savedBrush = nullptr;
    COLORREF m_savedTextColor = 0;
    COLORREF m_savedBkColor = 0xFFFFFF;
    int32_t m_savedBkMode = OPAQUE;
    int32_t m_savedRop2 = R2_COPYPEN;
    std::vector<TRIVERTEX> m_gradientVertices;
    std::vector<GRADIENT_TRIANGLE> m_gradientTriangles;
    kRect m_gradientRect;

private:
    // v from one axis (origin, extent) to the other; 0 when fromExt is 0.
    static int MapAxis(int v, LONG fromOrg, LONG fromExt, LONG toOrg, LONG toExt)
    {
        return fromExt == 0 ? 0 : toOrg + RoundHalfTowardZero((double(v) - fromOrg) * toExt / fromExt);
    }
    static int CacheCapacity();
    void RecordSavedState();
    void SelectPenObject(CPen* pen);
    SIZE MeasureText(const std::wstring& s) const;
    bool ReadMetrics(int& ascent, int& descent, int& height) const;
    void BlockBox(SPointQuad& box, const std::vector<std::wstring>& lines, const WorldRect& rect, double angle,
                  bool draw, int grow, bool growPixels, std::vector<gdi::TextRun>* runs = nullptr);
    void DrawDashList(const std::vector<SPoint>& list, bool pairsMustDiffer);
    void DrawOpaqueUnderlay(const std::vector<SPoint>& list);
};

// A length in twips shown in points: "10" for 200, "10.5" for 210.
std::wstring FormatTwipsAsPoints(const int32_t& twips);

// Wraps text into at most maxLines lines of the given width and answers the number of
// characters consumed (see the implementation for the exact contract).
int WrapTextToLines(const std::wstring& text, int width, int maxLines,
                    const std::function<int(const std::wstring&, int)>& measure, std::vector<std::wstring>& lines);

// A measuring surface of the SVG writers: a context over a white image of a given pixel
// size, starting in MM_TEXT at origin 0,0, on which the writers set their own mapping
// and break lines with the model's line breaker. A font is selected by its character
// height; the line spacing is |h| + max(2, ceil(|h| / 10)).
class kOffscreen : public SDC {
public:
    kOffscreen() = default;
    ~kOffscreen() override;
    kOffscreen(const kOffscreen&) = delete;
    kOffscreen& operator=(const kOffscreen&) = delete;

    // The surface of width x height pixels; false (nothing kept) when it cannot be made.
    bool Create(int width, int height);
    bool IsCreated() const { return m_created; }
    // Keeps a copy of font (height 0 kept as 1); on a created surface makes font's
    // height negative (character height), selects it and sets the line spacing.
    void SetFont(LOGFONTW& font);
    const LOGFONTW& GetFont() const { return m_lastFont; }
    int32_t GetLineSpacing() const { return m_lineSpacing; }

private:
    bool m_created = false;
    LOGFONTW m_lastFont{};
    int32_t m_lineSpacing = 0;
    CFont* m_initialFont = nullptr;
    bool m_initialKept = false;
    std::unique_ptr<CFont> m_font;
};
