#pragma once
// Drawing objects of the device-context layer: pens, brushes, fonts, bitmaps and
// regions. Each object shares its immutable description with the device contexts it
// is selected into, so deleting a selected object never leaves a context drawing
// from freed memory. The cairo and pango objects stay behind forward declarations.
#include "platform/gdi/gdi_defs.h"

#include <memory>
#include <vector>

struct _cairo_surface;
struct _cairo_region;

namespace gdi {

struct PenData {
    UINT style = PS_SOLID;   // style, end cap, join and type bits
    int width = 0;           // logical units; 0 = one device pixel
    COLORREF color = 0;
    std::vector<DWORD> userDashes;  // unused for the predefined styles
};

struct BrushData {
    UINT style = BS_SOLID;
    COLORREF color = 0;
    int hatch = 0;
    // BS_PATTERN: 8 rows of 8 bits, most significant bit leftmost; a set bit takes
    // the background colour, a clear bit the text colour (monochrome pattern rule).
    bool monoPattern = false;
    uint8_t rows[8] = {};
    uint64_t resourceId = 0;        // lbHatch of a pattern brush made from a resource
    std::shared_ptr<struct BitmapData> colorPattern;  // colour bitmap pattern
};

struct FontData;    // LOGFONTW plus the resolved pango description (in the .cpp)
struct BitmapData;  // cairo image surface (in the .cpp)

} // namespace gdi

class CGdiObject {
public:
    virtual ~CGdiObject() = default;
    virtual bool IsNull() const = 0;
    virtual void DeleteObject() = 0;
};

class CPen : public CGdiObject {
public:
    CPen() = default;
    CPen(UINT style, int width, COLORREF color) { CreatePen(style, width, color); }
    bool CreatePen(UINT style, int width, COLORREF color);
    bool CreatePenIndirect(const LOGPEN* lp);
    bool GetLogPen(LOGPEN* lp) const;
    bool IsNull() const override { return !m_data; }
    void DeleteObject() override { m_data.reset(); }
    const std::shared_ptr<const gdi::PenData>& Data() const { return m_data; }

private:
    std::shared_ptr<const gdi::PenData> m_data;
};

class CBitmap;

class CBrush : public CGdiObject {
public:
    CBrush() = default;
    explicit CBrush(COLORREF color) { CreateSolidBrush(color); }
    bool CreateSolidBrush(COLORREF color);
    bool CreateHatchBrush(int index, COLORREF color);
    // 8 x 8 monochrome pattern, one byte per row.
    bool CreateMonoPatternBrush(const uint8_t rows[8], uint64_t resourceId = 0);
    bool CreatePatternBrush(const CBitmap* bitmap);
    // BS_PATTERN records carry no bitmap here: use CreateMonoPatternBrush.
    bool CreateBrushIndirect(const LOGBRUSH* lb);
    bool GetLogBrush(LOGBRUSH* lb) const;
    bool IsNull() const override { return !m_data; }
    void DeleteObject() override { m_data.reset(); }
    const std::shared_ptr<const gdi::BrushData>& Data() const { return m_data; }

private:
    std::shared_ptr<const gdi::BrushData> m_data;
};

class CFont : public CGdiObject {
public:
    CFont() = default;
    bool CreateFontIndirectW(const LOGFONTW* lf);
    // Height in tenths of a point, at 96 dots per inch (MM_TEXT).
    bool CreatePointFont(int pointSizeTenths, const std::wstring& face);
    bool GetLogFont(LOGFONTW* lf) const;
    bool IsNull() const override { return !m_data; }
    void DeleteObject() override { m_data.reset(); }
    const std::shared_ptr<gdi::FontData>& Data() const { return m_data; }

private:
    std::shared_ptr<gdi::FontData> m_data;
};

// A device-independent 24-bit image (cairo RGB24 image surface).
class CBitmap : public CGdiObject {
public:
    CBitmap() = default;
    // width x height, every pixel set to color.
    bool CreateImage(int width, int height, COLORREF color = 0);
    // 1 bit per pixel rows (word aligned, as a monochrome bitmap): set bits are white.
    bool CreateMonochrome(int width, int height, const uint8_t* bits);
    // Packed DIB: header, masks or colour table, bits (1-32 bpp, 16/32 with masks, 4/8 run-length
    // encoded). False for anything else or when the sizes do not add up.
    bool CreateFromDib(const void* packed, size_t size);
    bool IsNull() const override { return !m_data; }
    void DeleteObject() override { m_data.reset(); }
    SIZE GetSize() const;
    COLORREF GetPixel(int x, int y) const;  // CLR_INVALID outside
    void SetPixel(int x, int y, COLORREF c);
    bool WritePng(const std::string& path) const;
    struct _cairo_surface* Surface() const;
    const std::shared_ptr<gdi::BitmapData>& Data() const { return m_data; }

private:
    std::shared_ptr<gdi::BitmapData> m_data;
};

// A region of device pixels made of rectangles.
class CRgn : public CGdiObject {
public:
    CRgn() = default;
    CRgn(const CRgn& other);
    CRgn& operator=(const CRgn& other);
    ~CRgn() override;
    bool CreateRectRgn(int l, int t, int r, int b);
    bool CreateRectRgnIndirect(const RECT& r) { return CreateRectRgn(r.left, r.top, r.right, r.bottom); }
    // Combines a and b into this region (RGN_AND, RGN_OR, RGN_XOR, RGN_DIFF, RGN_COPY);
    // answers NULLREGION, SIMPLEREGION, COMPLEXREGION or RGN_ERROR.
    int CombineRgn(const CRgn* a, const CRgn* b, int mode);
    int OffsetRgn(int dx, int dy);
    bool PtInRegion(int x, int y) const;
    bool RectInRegion(const RECT& r) const;
    int GetRgnBox(RECT* r) const;
    std::vector<RECT> GetRects() const;
    bool IsNull() const override { return m_region == nullptr; }
    void DeleteObject() override;
    struct _cairo_region* Region() const { return m_region; }

private:
    struct _cairo_region* m_region = nullptr;
};

// Stock objects (never deleted).
CPen* GetStockPen(int index);
CBrush* GetStockBrush(int index);
CFont* GetStockFont(int index);
