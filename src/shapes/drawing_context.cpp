/*
 * Draws lines, arcs, gradients and text on a GDI device context, working in world units and
 * keeping the requested colours apart from what the device is given. Pens, brushes and fonts are
 * looked up in caches by a key that holds the mapped colour or height, so a change of gray mode
 * can rebuild them from the stored originals. The mapping fields are a copy of the device's
 * mapping: code that changes it calls CacheMapping afterwards, because line clipping, arc fineness
 * and margins depend on the world units per pixel worked out there. Wide dashed lines are walked
 * here into pairs of points, while solid and thin ones go straight to the device. Text is first
 * broken into lines, then one layout routine either measures or draws the block. State taken from
 * the device at attachment is put back before the owned objects are deleted.
 */
#include "shapes/drawing_context.h"

#include "core/log.h"
#include "core/settings_mgr.h"
#include "core/text_util.h"
#include "platform/gdi/path_record.h"
#include "shapes/text_hyphen.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <cwctype>
#include <optional>

using GlobalUtil::FormatText;

namespace {

constexpr double kTurn = 6.28318531;
// Above this radius UseGdiArc answers FALSE and DrawArc builds the arc from points instead.
constexpr double kGdiArcRadiusLimit = 536870911.0;
// A dash walk that would make more points than this draws the plain line instead.
constexpr double kMaxDashPoints = 1.0e6;

// May be null when the environment carries no settings, so callers test the result before using
// it.
CSettingsMgr* Settings()
{
    return DgmScale::Environment().userSettings;
}

// hi - lo and a block height, saturated to the int range.
int RectSpan(int32_t lo, int32_t hi)
{
    // The subtraction is widened first: from -2000000000 to 2000000000 gives 4000000000, which an
    // int cannot hold, and comes out as 2147483647.
    return int(std::clamp<int64_t>(int64_t(hi) - lo, INT32_MIN, INT32_MAX));
}
int LinesHeight(size_t lines, int32_t lineHeight)
{
    return int(std::clamp<int64_t>(int64_t(lines) * lineHeight, INT32_MIN, INT32_MAX));
}

int ReadInt(const wchar_t* section, const wchar_t* key, int def)
{
    CSettingsMgr* s = Settings();
    return s ? s->GetProfileIntW(section, key, def) : def;
}

SdcEnvironment& EnvStorage()
{
    // A local static is built at first use, so it is ready even for code that runs during static
    // initialisation.
    static SdcEnvironment env;
    return env;
}

std::function<bool(uint32_t, uint8_t[8])>& PatternSource()
{
    // Empty until SetPatternSource is called; GetBrush tests it before calling, since calling an
    // empty std::function throws.
    static std::function<bool(uint32_t, uint8_t[8])> source;
    return source;
}

std::function<wchar_t()>& HyphenSource()
{
    static std::function<wchar_t()> source;
    return source;
}

// Process-wide arc pixel gap: 0 until read from the settings.
std::atomic<double> g_arcPixelGap{0.0};

void ReportDivisor(const char* file, int line)
{
    // Raised inside painting: logged, never a modal box.
    LOG_ERR(FormatText(L"Divisor is 0 at %s %d", file, line));
}

POINT ToPoint(const SPoint& p)
{
    return POINT{p.x, p.y};
}

bool IsWhite(wchar_t c)
{
    return c == L' ' || c == L'\t' || c == L'\r' || c == L'\n';
}

std::wstring TrimRightWhite(const std::wstring& s)
{
    size_t n = s.size();
    while (n > 0 && IsWhite(s[n - 1]))
        --n;
    return s.substr(0, n);
}

// Pieces of t split at line feeds (runs count as one), each with trailing white
// space removed.
std::vector<std::wstring> SplitAtLineFeeds(const std::wstring& t)
{
    // "a\n\nb" gives "a" and "b", and a line feed at the end adds no piece, but one at the start
    // gives an empty first piece. With "\r\n" pairs a blank line survives, because the carriage
    // return parts the line feeds: "a\r\n\r\nb" gives "a", "" and "b". A lone carriage return
    // inside a piece stays in it.
    std::vector<std::wstring> out;
    size_t start = 0;
    while (start <= t.size()) {
        size_t lf = t.find(L'\n', start);
        std::wstring piece = t.substr(start, lf == std::wstring::npos ? std::wstring::npos : lf - start);
        out.push_back(TrimRightWhite(piece));
        if (lf == std::wstring::npos)
            break;
        start = lf;
        while (start < t.size() && t[start] == L'\n')
            ++start;
        if (start >= t.size())
            break;
    }
    return out;
}

} // namespace

// ---------------------------------------------------------------- brush cache

void CGdiCacheBrush::SetPatternSource(std::function<bool(uint32_t, uint8_t[8])> source)
{
    // A new source serves brushes made from now on; a brush already held under the same key is
    // returned without asking it again.
    PatternSource() = std::move(source);
}

// Returns the held brush when style, colour and hatch all match, otherwise makes a new one. The
// pointer to the earlier brush is overwritten, not deleted, because that brush may still be
// selected; SelectLogBrush deletes it after selecting the new one. On failure the held brush and
// its key stay as they were and the result is null.
CBrush* CGdiCacheBrush::GetBrush(const LOGBRUSH& lb)
{
    if (m_brush && m_key.lbStyle == lb.lbStyle && m_key.lbColor == lb.lbColor && m_key.lbHatch == lb.lbHatch)
        return m_brush;
    auto brush = std::make_unique<CBrush>();
    bool ok;
    if (lb.lbStyle == BS_PATTERN) {
        uint8_t rows[8] = {};
        // The source is asked with the low 16 bits of the hatch value and fills eight rows, while
        // the brush itself is given the whole value.
        const uint32_t id = uint32_t(lb.lbHatch & 0xFFFF);
        ok = PatternSource() && PatternSource()(id, rows) && brush->CreateMonoPatternBrush(rows, lb.lbHatch);
    } else {
        ok = brush->CreateBrushIndirect(&lb);
    }
    if (!ok)
        return nullptr;
    m_brush = brush.release();
    m_key = lb;
    return m_brush;
}

// ---------------------------------------------------------------- construction

void SDC::SetEnvironment(SdcEnvironment env)
{
    // Shared by the whole process. A context reads the reading direction and the gray setting in
    // its constructor, so contexts that already exist keep the values they started with.
    EnvStorage() = std::move(env);
}

const SdcEnvironment& SDC::Environment()
{
    return EnvStorage();
}

int SDC::CacheCapacity()
{
    // Values outside 1 to 50 count as damaged: a stored 0 or 200 becomes 10 and is written back,
    // so the next read finds a usable number.
    int n = ReadInt(L"GDI", L"CacheSize", 10);
    if (n < 1 || n > 50) {
        n = 10;
        if (CSettingsMgr* s = Settings())
            s->WriteProfileInt(L"GDI", L"CacheSize", 10);
    }
    return n;
}

SDC::SDC()
    : m_penCache(CacheCapacity()), m_fontCache(CacheCapacity())
{
    m_grayInactiveLayers = ReadInt(L"Visual", L"GrayInactiveLayers", 1);
    m_textAlignExtra = Environment().rightToLeft ? TA_RTLREADING : 0;
}

void SDC::RecordSavedState()
{
    // The colours are read through CDC to get what the device really holds, not the unmapped
    // colours kept in this class. This has to run before anything of our own is selected, or
    // RestoreState would put our own objects back.
    m_savedFont = GetCurrentFont();
    m_savedPen = GetCurrentPen();
    m_savedBrush = GetCurrentBrush();
    m_savedTextColor = CDC::GetTextColor();
    m_savedBkColor = CDC::GetBkColor();
    m_savedBkMode = GetBkMode();
    m_savedRop2 = GetROP2();
}

// Works on the source's handles without owning them. The scale is copied before CacheMapping runs,
// because the zoom computed there converts world units with it. SaveDC is used only for a screen
// device with no offscreen mode; otherwise RestoreState puts back just the recorded objects,
// colours and modes.
SDC::SDC(CDC* source, const DgmScale* scale, int offscreen) : SDC()
{
    if (scale)
        m_scale = *scale;
    m_offscreen = offscreen;
    if (source) {
        m_hDC = source->m_hDC;
        m_hAttribDC = source->m_hAttribDC;
        m_bPrinting = source->m_bPrinting;
    }
    if (m_hDC || m_hAttribDC)
        RecordSavedState();
    if (!m_bPrinting && offscreen == 0 && m_hDC) {
        // SaveDC keeps the output and the attribute device together.
        m_savedDc = CDC::SaveDC();
        if (m_hAttribDC && m_hAttribDC != m_hDC)
            m_savedAttribDc = m_savedDc;
    }
    CacheMapping();
}

// The order matters. RestoreState first deselects our objects, since GDI does not delete an object
// that is still selected, and only then are they freed. The handles are cleared so that the base
// destructor runs without a device that this object merely borrowed.
SDC::~SDC()
{
    RestoreState();
    m_hDC = m_hAttribDC = nullptr;
    ClearGradient();
    // The selected brush and the one held by the cache are usually the same object; comparing them
    // first keeps it from being deleted twice.
    CBrush* held = m_brushCache.Held();
    if (m_currentBrush && m_currentBrush != held)
        delete m_currentBrush;
    delete held;
    m_brushCache.Forget();
    m_currentBrush = nullptr;
    m_currentFont = nullptr;
    m_currentPen = nullptr;
    m_fontCache.Clear();
    m_penCache.Clear();
}

void SDC::AttachDC(HDC hdc)
{
    // A null handle leaves the context without a device and the saved state untouched. If a device
    // is already attached, call DetachDC first, because its saved state is overwritten here.
    m_hDC = m_hAttribDC = hdc;
    if (!hdc)
        return;
    m_bPrinting = false;
    RecordSavedState();
    m_savedDc = CDC::SaveDC();
    m_savedAttribDc = 0;
    CacheMapping();
}

HDC SDC::DetachDC()
{
    // Has to come before the handles are cleared, as RestoreState does nothing without an output
    // device.
    RestoreState();
    // The current pen and font point into these caches, so both pointers are cleared along with
    // them.
    m_penCache.Clear();
    m_fontCache.Clear();
    m_currentPen = nullptr;
    m_currentFont = nullptr;
    HDC h = m_hDC;
    m_hDC = m_hAttribDC = nullptr;
    return h;
}

void SDC::RestoreState()
{
    // Stock objects stand in where no earlier object was recorded, so that ours are deselected in
    // either case. The saved pointers are cleared after use, and RestoreDC comes last, bringing
    // back the mapping and clipping that SaveDC captured.
    if (!m_hDC)
        return;
    SelectObject(m_savedFont ? m_savedFont : GetStockFont(SYSTEM_FONT));
    CDC::SelectObject(m_savedPen ? m_savedPen : GetStockPen(BLACK_PEN));
    CDC::SelectObject(m_savedBrush ? m_savedBrush : GetStockBrush(NULL_BRUSH));
    m_savedFont = nullptr;
    m_savedPen = nullptr;
    m_savedBrush = nullptr;
    CDC::SetTextColor(m_savedTextColor);
    CDC::SetBkColor(m_savedBkColor);
    SetBkMode(m_savedBkMode);
    SetROP2(m_savedRop2);
    if (m_savedDc) {
        CDC::RestoreDC(m_savedDc);
        m_savedDc = 0;
    }
    m_savedAttribDc = 0;
}

void SDC::CopySettingsFrom(const SDC& other)
{
    // The mode is set before the extents, since setting a mode can reset them, and the window
    // extent before the viewport extent, as an isotropic mode needs. The pen, brush, font and gray
    // mode of the other context are not taken over.
    SetMapMode(other.m_mapMode);
    SetWindowExt(other.m_windowExt);
    SetViewportExt(other.m_viewportExt);
    SetViewportOrg(ToPoint(other.m_viewportOrg));
    SetWindowOrg(ToPoint(other.m_windowOrg));
    SetBkColor(other.m_bkColor);
    SetBkMode(other.GetBkMode());
    SetROP2(other.GetROP2());
    SetTextColor(other.m_textColor);
    m_textBkColor = other.m_textBkColor;
    m_offscreen = other.m_offscreen;
    m_grayInactiveLayers = other.m_grayInactiveLayers;
    m_interactive = other.m_interactive;
    m_noGdiArcs = other.m_noGdiArcs;
    m_labelsOff = other.m_labelsOff;
    m_formEntry = other.m_formEntry;
    CacheMapping();
    // Copied after CacheMapping, which works out its own zoom from the extents and would overwrite
    // this one.
    m_zoom = other.m_zoom;
    m_textZoom = other.m_textZoom;
    m_textZoomY = other.m_textZoomY;
    m_document = other.m_document;
    m_attachments = other.m_attachments;
    m_workbook = other.m_workbook;
    m_sceneId = other.m_sceneId;
    m_pdfTarget = nullptr;
}

COLORREF SDC::SetBkColor(COLORREF c)
{
    // Keeps and returns the unmapped colour; only the device sees the mapped one.
    COLORREF old = m_bkColor;
    m_bkColor = c;
    CDC::SetBkColor(MapColor(c));
    return old;
}

COLORREF SDC::SetTextColor(COLORREF c)
{
    // Only stored: DrawTextAt and BlockBox map it when they draw and put the device's own text
    // colour back afterwards.
    COLORREF old = m_textColor;
    m_textColor = c;
    return old;
}

// ---------------------------------------------------------------- colours

COLORREF SDC::MapColor(COLORREF c) const
{
    // Modes 2 and 3 reduce colours to two grays but let black, white and the "no colour" value
    // 0xFFFFFFFF through. Mode 3 does so on every device, mode 2 only where the device reports at
    // most two colours.
    if (m_grayMode == 2 || m_grayMode == 3) {
        if (c == 0 || c == 0xFFFFFF || c == 0xFFFFFFFF)
            return c;
        if (m_grayMode == 2) {
            const int colors = GetDeviceCaps(NUMCOLORS);
            if (colors == -1 || colors > 2)
                return c;
        }
        // The channel sum decides: pure red has 255 and becomes the darker 0x808080, yellow has
        // 510 and becomes 0xC0C0C0.
        return GetRValue(c) + GetGValue(c) + GetBValue(c) <= 381 ? 0x808080 : 0xC0C0C0;
    }
    if (m_grayMode == 1 && m_grayInactiveLayers != 0 && m_formEntry == 0) {
        if (c == 0)
            return 0x808080;
        if (c == 0xFFFFFF || c == 0xFFFFFFFF)
            return c;
        // Weighted brightness from 0 to 255. Pure red gives 7650 / 100 = 76 and falls to 0x808080;
        // pure green gives 15045 / 100 = 150 and becomes the device colour nearest to that gray.
        const int L = (30 * GetRValue(c) + 59 * GetGValue(c) + 11 * GetBValue(c)) / 100;
        if (L > 128) {
            COLORREF g = GetNearestColor(RGB(L, L, L));
            // A nearest colour of 0 would show as black, which this mode avoids, so mid gray is
            // used.
            return g == 0 ? 0x808080 : g;
        }
        return 0x808080;
    }
    // The high byte 2 marks a palette-relative RGB value. A mapped colour therefore differs from
    // the plain one even when nothing is grayed, and 0xFFFFFFFF loses its special meaning, so
    // compare mapped with mapped and test for "no colour" before mapping.
    return (c & 0xFFFFFF) | 0x02000000;
}

COLORREF SDC::GetTextDrawColor() const
{
    const COLORREF t = MapColor(m_textColor);
    // Graying can push text and background to the same shade. Black text on a dark red brush gives
    // 0x808080 for both, so the text switches to 0xC0C0C0. Without a text background colour the
    // brush colour stands for what lies behind the text.
    if (m_grayInactiveLayers != 0 && m_grayMode == 1 && m_formEntry == 0 && t != m_textColor) {
        const COLORREF b = m_textBkColor == 0xFFFFFFFF ? m_brushColor : m_textBkColor;
        if (t == MapColor(b))
            return t == 0x808080 ? 0xC0C0C0 : 0x808080;
    }
    return t;
}

void SDC::SetGrayed(int mode)
{
    if (mode == m_grayMode)
        return;
    // The new mode is stored first, because each MapColor call below depends on it.
    m_grayMode = mode;
    CDC::SetBkColor(MapColor(m_bkColor));
    CDC::SetTextColor(MapColor(m_dcTextColor));
    if (m_currentPen) {
        LOGPEN lp;
        // The pen makes a round trip through GetLogPen, which reports the unmapped colour, and
        // SelectLogPen, which maps it anew. Mapping the device's colour instead would gray a gray
        // and could not bring the original back.
        if (m_currentPen->GetLogPen(&lp) && lp.lopnColor != MapColor(m_penColor)) {
            SdcLogPen p;
            GetLogPen(p);
            SelectLogPen(p);
        }
    }
    if (m_currentBrush) {
        LOGBRUSH lb;
        if (m_currentBrush->GetLogBrush(&lb) && lb.lbColor != MapColor(m_brushColor)) {
            LOGBRUSH b;
            GetLogBrush(b);
            SelectLogBrush(b);
        }
    }
}

// ---------------------------------------------------------------- pens

void SDC::SelectPenObject(CPen* pen)
{
    // With "no colour" the device gets the null pen, yet the real pen is remembered so that
    // GetLogPen can still report its style and width. m_penColor must be set before this call.
    m_currentPen = pen;
    if (m_penColor == 0xFFFFFFFF)
        CDC::SelectObject(GetStockPen(NULL_PEN));
    else
        CDC::SelectObject(pen);
}

// More than a getter: when no pen is current it makes a solid one and selects it. The drawing
// methods rely on that and call it before they draw.
void SDC::GetLogPen(SdcLogPen& p)
{
    if (!m_currentPen) {
        LOGPEN key;
        key.lopnStyle = PS_SOLID;
        key.lopnColor = MapColor(m_penColor);
        CPen* pen = m_penCache.Lookup(key, [](CPen& obj, LOGPEN& k) { return obj.CreatePenIndirect(&k); });
        if (pen)
            SelectPenObject(pen);
        p = SdcLogPen{};
        p.lopnColor = key.lopnColor;
    } else {
        LOGPEN lp;
        m_currentPen->GetLogPen(&lp);
        p.lopnStyle = lp.lopnStyle;
        p.lopnWidth = lp.lopnWidth;
        p.lopnColor = lp.lopnColor;
    }
    // Replaces the device's mapped colour with the requested one, so the result can be handed to
    // SelectLogPen without being mapped twice.
    p.lopnColor = m_penColor;
    p.dashKind = uint16_t(m_dashKind);
    p.dashUnit = m_dashUnit;
    p.dashLength = m_dashLength;
    p.gapLength = m_gapLength;
}

void SDC::SelectLogPen(SdcLogPen& p)
{
    // Set before SelectPenObject, which looks at it to choose between the pen and the null pen.
    m_penColor = p.lopnColor;
    LOGPEN key;
    key.lopnStyle = p.lopnStyle;
    key.lopnWidth = p.lopnWidth;
    // The key holds the mapped colour, so the grayed and the normal form of one pen are separate
    // cache entries.
    key.lopnColor = MapColor(p.lopnColor);
    if (CPen* pen = m_penCache.Lookup(key, [](CPen& obj, LOGPEN& k) { return obj.CreatePenIndirect(&k); }))
        SelectPenObject(pen);
    m_dashKind = int16_t(p.dashKind);
    m_dashUnit = p.dashUnit;
    m_dashLength = p.dashLength;
    m_gapLength = p.gapLength;
}

// ---------------------------------------------------------------- brushes

void SDC::GetLogBrush(LOGBRUSH& b)
{
    // As with pens, a missing brush is created and selected here; if that fails, the caller still
    // receives the solid description.
    if (!m_currentBrush) {
        LOGBRUSH req;
        req.lbStyle = BS_SOLID;
        req.lbColor = MapColor(m_brushColor);
        if (CBrush* brush = m_brushCache.GetBrush(req)) {
            m_currentBrush = brush;
            CDC::SelectObject(brush);
            m_brushPattern = 0;
        }
        b = req;
    } else {
        m_currentBrush->GetLogBrush(&b);
        // The pattern value is put back from our own field, so that SelectLogBrush can find or
        // rebuild the same brush from the result.
        if (m_brushPattern != 0) {
            b.lbStyle = BS_PATTERN;
            b.lbHatch = m_brushPattern;
        }
    }
    b.lbColor = m_brushColor;
}

void SDC::SelectLogBrush(const LOGBRUSH& b)
{
    LOGBRUSH req = b;
    req.lbColor = MapColor(b.lbColor);
    CBrush* brush = m_brushCache.GetBrush(req);
    if (!brush || brush == m_currentBrush)
        return;
    // The new brush is selected before the old one is deleted, since a brush still selected cannot
    // be deleted. GetBrush has already let go of the old pointer, so it is freed here.
    CDC::SelectObject(brush);
    if (m_currentBrush) {
        if (m_currentBrush == m_brushCache.Held())
            m_brushCache.Forget();
        delete m_currentBrush;
    }
    m_currentBrush = brush;
    m_brushColor = b.lbColor;
    m_brushPattern = b.lbStyle == BS_PATTERN ? uint32_t(b.lbHatch) : 0;
}

// ---------------------------------------------------------------- fonts

BOOL SDC::CreateFont(CFont& font, LOGFONTW* lf)
{
    if (!lf)
        return FALSE;
    // Changes the caller's structure as well: the ANSI character set is replaced by the default
    // one before the font is made.
    if (lf->lfCharSet == ANSI_CHARSET)
        lf->lfCharSet = DEFAULT_CHARSET;
    return font.CreateFontIndirectW(lf) ? TRUE : FALSE;
}

// A positive height is taken as world units already; zero or a negative one is a size in twips,
// scaled by the text zoom unless the scale is one to one, and then converted. GDI gets a negative
// height, which asks for the character height rather than the cell height.
void SDC::SelectLogFont(const LOGFONTW& f)
{
    m_logFont = f;
    int32_t gdiHeight;
    if (f.lfHeight > 0) {
        gdiHeight = -f.lfHeight;
    } else {
        double v = std::fabs(double(f.lfHeight));
        if (!m_scale.IsOneToOne())
            v *= m_textZoom;
        gdiHeight = -std::abs(m_scale.TwipsToLu(RoundHalfTowardZero(v)));
        // GDI reads a height of 0 as "choose a default size", which would make tiny text large, so
        // 1 is used.
        if (gdiHeight == 0)
            gdiHeight = 1;
    }
    LOGFONTW key = f;
    key.lfHeight = gdiHeight;
    CFont* font = m_fontCache.Lookup(key, [](CFont& obj, LOGFONTW& k) { return obj.CreateFontIndirectW(&k); });
    if (font) {
        m_currentFont = font;
        SelectObject(font);
    }
    m_fontHeight = std::abs(gdiHeight);
    TEXTMETRICW tm;
    // The metrics describe the font just selected, so this has to follow the selection. In other
    // units the line height is the font height plus a tenth, at least 2: a height of 200 gives
    // 220, a height of 15 gives 17.
    if (m_scale.paperUnit == 1 && m_scale.worldUnit == 1 && GetTextMetricsW(&tm))
        m_lineHeight = tm.tmHeight;
    else
        m_lineHeight = int(std::min<int64_t>(
            int64_t(m_fontHeight) + std::max(2, int(std::ceil(m_fontHeight / 10.0))), INT32_MAX));
    m_logFont.lfHeight = f.lfHeight;
}

void SDC::GetLogFont(LOGFONTW& f)
{
    // Without a font this selects the environment's default face, or Arial, at 200 twips, which is
    // 10 points. m_lineHeight is not changed here.
    if (m_currentFont) {
        f = m_logFont;
        return;
    }
    LOGFONTW lf;
    lf.lfHeight = 200;
    lf.lfCharSet = DEFAULT_CHARSET;
    // The whole face name, not a five-letter prefix that names no face.
    const auto& env = Environment();
    lf.SetFaceName(env.defaultFace ? env.defaultFace() : std::wstring(L"Arial"));
    m_logFont = lf;
    LOGFONTW key = lf;
    key.lfHeight = -std::abs(m_scale.TwipsToLu(200));
    CFont* font = m_fontCache.Lookup(key, [](CFont& obj, LOGFONTW& k) { return obj.CreateFontIndirectW(&k); });
    if (font) {
        m_currentFont = font;
        SelectObject(font);
    }
    f = m_logFont;
}

// ---------------------------------------------------------------- mapping

void SDC::CacheMapping()
{
    // Reads the mapping back from the device instead of trusting what was asked for, because an
    // isotropic mode adjusts the extents it is given.
    m_mapMode = GetMapMode();
    m_windowExt = GetWindowExt();
    m_viewportExt = GetViewportExt();
    POINT wo = GetWindowOrg(), vo = GetViewportOrg();
    m_windowOrg = SPoint(wo.x, wo.y);
    m_viewportOrg = SPoint(vo.x, vo.y);
    // Without a device the zero extents make the scale below fall back to 1 world unit per pixel.
    if (!m_hAttribDC && !m_hDC) {
        m_windowExt = SIZE{0, 0};
        m_viewportExt = SIZE{0, 0};
    }
    m_worldPerPixel = m_viewportExt.cx != 0 ? double(m_windowExt.cx) / m_viewportExt.cx : 1.0;
    if (m_windowExt.cx > 1 && m_viewportExt.cx > 1) {
        const double t = m_scale.LuToTwips(m_windowExt.cx);
        const int dpi = GetDeviceCaps(LOGPIXELSX);
        if (t / 1440.0 > 0 && dpi > 0)
            m_zoom = (double(m_viewportExt.cx) / dpi) / (t / 1440.0);
    }
}

// Counterpart of CacheMapping: sets the device to the copied values after a drawing step that
// needed plain pixels.
void SDC::ApplyMapping()
{
    SetMapMode(m_mapMode);
    SetWindowExt(m_windowExt);
    SetViewportExt(m_viewportExt);
    SetViewportOrg(ToPoint(m_viewportOrg));
    SetWindowOrg(ToPoint(m_windowOrg));
}

void SDC::SetWorldWindow(const RECT& device, const SPoint& worldCentre)
{
    const int w = device.right - device.left;
    const int h = device.bottom - device.top;
    if (m_scale.paperUnit == 0 || m_scale.worldUnit == 0)
        return;
    // One world unit per pixel at zoom 1. The negative viewport height here and below makes world
    // y grow upwards.
    if (m_scale.paperUnit == 1 || m_scale.worldUnit == 1) {
        SetMapMode(MM_ISOTROPIC);
        SetWindowExt(w, h);
        SetViewportExt(w, -h);
        SetViewportOrg(0, 0);
        SetWindowOrg(0, 0);
    } else if (m_scale.paperUnit == 3 && m_scale.worldUnit == 5) {
        SetMapMode(MM_HIMETRIC);
        SetViewportOrg(0, 0);
        SetWindowOrg(0, 0);
    } else {
        const int dpiX = GetDeviceCaps(LOGPIXELSX), dpiY = GetDeviceCaps(LOGPIXELSY);
        // All three are divided by below. A zoom of zero, below zero or not finite is turned away
        // here.
        if (dpiX <= 0 || dpiY <= 0 || !(m_zoom > 0) || !std::isfinite(m_zoom)) {
            ReportDivisor(__FILE__, __LINE__);
            return;  // the previous mapping stays
        }
        // Pixels become inches, then twips, then world units, and the zoom shrinks the span. At 96
        // dpi a width of 960 pixels is 10 inches or 14400 twips; at zoom 2 the window covers half
        // of what that converts to.
        const double wx = m_scale.TwipsToLu(DgmScale::Truncate(w / double(dpiX) * 1440.0)) / m_zoom;
        const double wy = m_scale.TwipsToLu(DgmScale::Truncate(h / double(dpiY) * 1440.0)) / m_zoom;
        SetMapMode(MM_ISOTROPIC);
        SetWindowExt(DgmScale::Truncate(wx), DgmScale::Truncate(wy));
        SetViewportExt(w, -h);
        // The middle of the device rectangle and the given world point are tied together, so that
        // point appears in the centre.
        SetViewportOrg(device.left + w / 2, device.top + h / 2);
        SetWindowOrg(worldCentre.x, worldCentre.y);
    }
    // Works m_zoom out again from the truncated extents, so it can end up slightly off the value
    // asked for.
    CacheMapping();
}

namespace {
double ClampZoom(double z)
{
    // Turns the HUGE_VAL of a world without extent into zoom 1. Zero and negative values pass
    // through; SetWorldWindow rejects them.
    return (z > 1000000.0 || !std::isfinite(z)) ? 1.0 : z;
}

void KeepMinimumSize(RECT& r)
{
    // Taking margins off a small rectangle can leave it empty or inverted. The left and top edges
    // stay, the others move out to at least 10 pixels.
    if (r.right - r.left < 10)
        r.right = r.left + 10;
    if (r.bottom - r.top < 10)
        r.bottom = r.top + 10;
}
} // namespace

void SDC::FitWorldToDevice(const RECT& device, const WorldRect& world, int16_t margin)
{
    const int64_t worldW = int64_t(world.right) - world.left;
    const int64_t worldH = int64_t(world.top) - world.bottom;
    // Gives up only when both sides are empty: a purely horizontal or vertical line can still be
    // fitted along its one side.
    if (worldW <= 0 && worldH <= 0)
        return;
    const double prevZoom = m_zoom;
    const SPoint centre(int32_t(world.left + worldW / 2), int32_t(world.bottom + worldH / 2));
    // At zoom 1 the mapping shows how many world units the device covers; dividing that by the
    // size of the world gives the zoom wanted.
    m_zoom = 1.0;
    SetWorldWindow(device, centre);
    RECT r{device.left + margin, device.top + margin, device.right - margin, device.bottom - margin};
    KeepMinimumSize(r);
    const int dw = DeviceToWorldX(r.right) - DeviceToWorldX(r.left);
    const int dh = DeviceToWorldY(r.top) - DeviceToWorldY(r.bottom);
    if (dw == 0 || dh == 0) {
        // The device covers no world unit: keep the previous mapping.
        ReportDivisor(__FILE__, __LINE__);
        m_zoom = prevZoom;
        SetWorldWindow(device, centre);
        return;
    }
    // An empty side gives an infinite factor, so the other side decides. If the device covers 2000
    // by 1000 units and the world is 4000 by 1000, the factors are 0.5 and 1 and the zoom becomes
    // 0.5.
    const double fx = worldW > 0 ? double(dw) / double(worldW) : HUGE_VAL;
    const double fy = worldH > 0 ? double(dh) / double(worldH) : HUGE_VAL;
    const double z = std::min(fx, fy);
    m_zoom = ClampZoom(z);
    SetWorldWindow(device, centre);
    // Limits the magnification to half a world unit per pixel, or a quarter when not interactive.
    // At 0.25 units per pixel the zoom is multiplied by 2 * 0.25 = 0.5, which brings the scale
    // back to 0.5.
    if (m_interactive && m_worldPerPixel < 0.5) {
        m_zoom = ClampZoom(2 * m_worldPerPixel * z);
        SetWorldWindow(device, centre);
    } else if (!m_interactive && m_worldPerPixel < 0.25) {
        m_zoom = ClampZoom(4 * m_worldPerPixel * z);
        SetWorldWindow(device, centre);
    }
}

// Fits the width only, then places the world: mode 1 aligns its top with the top of the device,
// mode 2 its bottom with the bottom, mode 3 centres it. The caller's device rectangle is changed,
// being shrunk by 3 pixels a side and kept at a minimum size.
void SDC::ZoomToRect(int mode, RECT& device, const WorldRect& world)
{
    if (mode < 1 || mode > 3)
        return;
    const int64_t worldW = int64_t(world.right) - world.left;
    const int64_t worldH = int64_t(world.top) - world.bottom;
    const SPoint centre(int32_t(world.left + worldW / 2), int32_t(world.bottom + worldH / 2));
    const double prevZoom = m_zoom;
    m_zoom = 1.0;
    SetWorldWindow(device, centre);
    device = {device.left + 3, device.top + 3, device.right - 3, device.bottom - 3};
    KeepMinimumSize(device);
    const int dw = DeviceToWorldX(device.right) - DeviceToWorldX(device.left);
    if (dw == 0) {
        ReportDivisor(__FILE__, __LINE__);
        m_zoom = prevZoom;
        SetWorldWindow(device, centre);
        return;
    }
    // A world without width gives an unusable factor: zoom 1, then the placement.
    const double z = ClampZoom(worldW > 0 ? double(dw) / double(worldW) : HUGE_VAL);
    m_zoom = z;
    SetWorldWindow(device, centre);
    device.bottom += 1;
    // Half the device height in world units at the new zoom. With a world top of 1000 and a half
    // of 300, mode 1 centres on 700, so the view spans 400 to 1000.
    const int half = (DeviceToWorldY(device.top) - DeviceToWorldY(device.bottom)) / 2;
    SPoint c = centre;
    if (mode == 1)
        c = SPoint(centre.x, world.top - half);
    else if (mode == 2)
        c = SPoint(centre.x, world.bottom + half);
    // Set again because the previous SetWorldWindow recomputed m_zoom from truncated extents, and
    // that rounding would otherwise build up.
    m_zoom = z;
    SetWorldWindow(device, c);
}

void SDC::CenterViewport(int cx, int cy)
{
    const POINT o = GetViewportOrg();
    const SIZE e = GetViewportExt();
    // No usable mapping yet: the origin goes to the middle of the new area.
    if (e.cx == 0 || e.cy == 0) {
        SetViewportOrg(cx / 2, cy / 2);
        SetViewportExt(cx, -cy);
    } else if (m_scale.paperUnit == 1 || m_scale.worldUnit == 1) {
        SetWindowExt(std::max(cx, 1), std::max(cy, 1));
        SetViewportOrg(0, 0);
        SetWindowOrg(0, 0);
        SetViewportExt(cx, -cy);
    } else {
        // Keeps the origin at the same fraction of the viewport: 400 of 800 is 0.5, so a new width
        // of 1000 puts it at 500. Vertically both extents are negative, so the signs cancel out.
        const double rx = double(o.x) / e.cx, ry = double(o.y) / e.cy;
        SetViewportExt(cx, -cy);
        // Read back because an isotropic mode may have made the extent smaller than requested.
        const SIZE e2 = GetViewportExt();
        SetViewportOrg(RoundHalfTowardZero(e2.cx * rx), RoundHalfTowardZero(e2.cy * ry));
    }
    CacheMapping();
}

void SDC::ScrollBy(const std::function<void(int, int)>& scrollWindow, int dx, int dy)
{
    POINT o = GetViewportOrg();
    o.x += dx;
    o.y += dy;
    // The callback runs in pixel mapping, matching dx and dy. RestoreDC brings back the mapping
    // with the old origin, so the moved origin can be set only after it.
    CDC::SaveDC();
    SetMapMode(MM_TEXT);
    if (scrollWindow)
        scrollWindow(dx, dy);
    CDC::RestoreDC(-1);
    SetViewportOrg(o);
    CacheMapping();
}

double SDC::GetArcPixelGap() const
{
    double gap = g_arcPixelGap.load(std::memory_order_relaxed);
    // Read once for the whole process, so a later change of the setting goes unnoticed; a setting
    // of 0 is read again on each call. Threads that race here read the same setting, which is why
    // relaxed ordering is enough.
    if (gap == 0.0) {
        gap = ReadInt(L"Visual", L"ArcPixelGap", 5);
        g_arcPixelGap.store(gap, std::memory_order_relaxed);
    }
    return gap * m_worldPerPixel;
}

// ---------------------------------------------------------------- primitives

void SDC::MoveTo(const SPoint& p)
{
    CDC::MoveTo(p.x, p.y);
}

void SDC::GetDashPattern(int kind, std::vector<double>& pattern) const
{
    // Alternating dash and gap lengths in world units, starting with a dash. With a unit of 10,
    // kind 3 gives 80, 20, 20, 20. Each list has an even number of entries, which the pairing in
    // AppendDashPoints depends on. Kind 0 and unknown kinds leave it empty.
    const double u = m_dashUnit;
    pattern.clear();
    switch (kind) {
    case 0: break;
    case 1: pattern = {8 * u, 2 * u}; break;
    case 2: pattern = {2 * u, 2 * u}; break;
    case 3: pattern = {8 * u, 2 * u, 2 * u, 2 * u}; break;
    case 4: pattern = {8 * u, 2 * u, 2 * u, 2 * u, 2 * u, 2 * u}; break;
    case 5:
        // A custom pattern needs both lengths; when either is 0 it falls back to the pattern of
        // kind 1.
        if (m_dashLength != 0 && m_gapLength != 0)
            pattern = {double(m_dashLength), double(m_gapLength)};
        else
            pattern = {8 * u, 2 * u};
        break;
    default: break;
    }
}

namespace {
// A pattern the dash walk can step through: every length positive.
bool Walkable(const std::vector<double>& pattern)
{
    // A length of 0 could keep the walk from moving on. The negated test also turns away values
    // that are not numbers.
    if (pattern.empty())
        return false;
    for (double v : pattern)
        if (!(v > 0))
            return false;
    return true;
}

double PatternTotal(const std::vector<double>& pattern)
{
    double t = 0;
    for (double v : pattern)
        t += v;
    return t;
}

} // namespace

// Adds a point wherever a dash starts or ends between from and to. Offset is the distance to the
// first such point, and on return the overshoot into the next segment, while index names the next
// pattern entry. With {8, 2} over length 15 from offset 0, the points lie at 0, 8 and 10; the next
// would be at 18, so offset becomes 3 and the open dash ends 3 units into the next segment. The
// pattern must be non-empty with positive lengths.
void SDC::AppendDashPoints(const SPoint& from, const SPoint& to, const std::vector<double>& pattern, size_t& index,
                           double& offset, std::vector<SPoint>& list, double shownFrom, double shownTo)
{
    const double d = SPoint::Distance(from, to);
    const double cycle = PatternTotal(pattern);
    double pos = offset;
    // Steps over whole pattern cycles up to limit: the index comes back where it was, so
    // the dashes after the step are where the full walk puts them.
    const auto stepTo = [&](double limit) {
        // With {8, 2}, a position of 0 and a limit of 1003, 100 cycles are skipped and the walk
        // goes on at 1000. Whole cycles contain an even number of points, so starts and ends of
        // dashes keep their places in the list.
        const double cycles = cycle > 0 ? std::floor((limit - pos) / cycle) : 0;
        if (cycles >= 1)
            pos += cycles * cycle;
    };
    stepTo(std::min(shownFrom, d));
    bool pastShown = false;
    while (pos <= d) {
        if (!pastShown && pos > shownTo + cycle) {
            // Every point from here on lies beyond the shown part.
            pastShown = true;
            // Jumps to the last cycle before the end, so that offset and index still come out
            // right for the next segment. The flag makes this happen once.
            stepTo(d);
            continue;
        }
        SPoint p = from;
        if (pos != 0)
            p.MoveToward(to, pos);
        list.push_back(p);
        pos += pattern[index];
        index = (index + 1) % pattern.size();
    }
    offset = pos - d;
}

bool SDC::ShownSpan(const SPoint& from, const SPoint& to, double penWidth, double& shownFrom, double& shownTo) const
{
    RECT box;
    const int kind = CDC::GetClipBox(&box);
    return ShownSpanInBox(box, kind, from, to, penWidth, shownFrom, shownTo);
}

bool SDC::ShownSpanInBox(const RECT& box, int kind, const SPoint& from, const SPoint& to, double penWidth,
                         double& shownFrom, double& shownTo) const
{
    // With no usable clip box the two results are not written. Callers preset them to 0 and
    // HUGE_VAL, so the whole line is then walked.
    if (kind == RGN_ERROR || kind == NULLREGION || box.left == box.right || box.top == box.bottom)
        return false;
    // Wide enough for the pen, its caps and the rounding to pixels.
    const double margin = std::fabs(penWidth) + 4 * std::max(m_worldPerPixel, 1.0);
    // The edges are sorted first, as world y grows upwards and top may be the larger value.
    const double x0 = std::min(box.left, box.right) - margin, x1 = std::max(box.left, box.right) + margin;
    const double y0 = std::min(box.top, box.bottom) - margin, y1 = std::max(box.top, box.bottom) + margin;
    const double d = SPoint::Distance(from, to);
    // Both ends strictly inside: the cuts below leave all of [0, 1].
    if (from.x > x0 && from.x < x1 && to.x > x0 && to.x < x1 && from.y > y0 && from.y < y1 && to.y > y0 &&
        to.y < y1) {
        shownFrom = 0;
        shownTo = d;
        return true;
    }
    const double dx = double(to.x) - from.x, dy = double(to.y) - from.y;
    double t0 = 0, t1 = 1;
    // Cuts [t0, t1] to where from + t (to - from) lies on the inner side of one edge.
    const auto cut = [&](double step, double room) {
        if (step == 0)
            return room >= 0;
        // A line from x = 0 to 100 with the right edge at 60 has step 100 and room 60, so it
        // leaves at t = 0.6. A negative step means the line is entering from outside that edge and
        // raises the lower limit instead. A line parallel to the edge is inside or outside as a
        // whole.
        const double t = room / step;
        if (step < 0)
            t0 = std::max(t0, t);
        else
            t1 = std::min(t1, t);
        return true;
    };
    if (!cut(-dx, from.x - x0) || !cut(dx, x1 - from.x) || !cut(-dy, from.y - y0) || !cut(dy, y1 - from.y) ||
        t0 > t1) {
        // No part is shown: both ends are put at the far end of the line, so the walk skips nearly
        // all of it but still carries the pattern on.
        shownFrom = shownTo = d;
        return true;
    }
    shownFrom = t0 * d;
    shownTo = t1 * d;
    return true;
}

namespace {
// A pattern that cannot advance, or one far too fine for the length walked, is drawn plain.
bool DrawPlain(const std::vector<double>& pattern, double length)
{
    // Walkable is tested first, so the total divided by is above zero.
    return !Walkable(pattern) || length / PatternTotal(pattern) > kMaxDashPoints;
}

// Pens the device draws itself: no dashing, or a thin pen with a device style.
bool DeviceDrawsPen(const SdcLogPen& lp, int dashKind)
{
    // Kind 5 is left out, since its lengths are our own, so it is walked even with a thin pen.
    return (lp.lopnWidth.x == 0 || dashKind == 0) && dashKind >= 0 && dashKind <= 4;
}

// Device points in one of two per-thread scratch lists, so drawing a shape allocates
// nothing once the lists have grown.
const std::vector<POINT>& ToPoints(const SPoint* points, size_t n, int slot = 0)
{
    // The returned list is good only until the next call with the same slot on this thread. The
    // underlays use slot 1 because the callers may still hold their shape's points in slot 0.
    thread_local std::vector<POINT> scratch[2];
    std::vector<POINT>& pts = scratch[slot];
    pts.resize(n);
    for (size_t i = 0; i < n; ++i)
        pts[i] = ToPoint(points[i]);
    return pts;
}

// The solid pen under dashes, kept per thread and made again only when its width or
// colour changes; it is selected only while the underlay is drawn.
CPen* BackgroundPen(int width, COLORREF colour)
{
    thread_local std::optional<CPen> pen;
    thread_local int madeWidth = -1;
    thread_local COLORREF madeColour = 0;
    if (!pen || madeWidth != width || madeColour != colour) {
        // Destroys the earlier pen, so it must not be selected at this point; the callers select
        // their old pen again as soon as the underlay is drawn.
        pen.emplace();
        if (!pen->CreatePen(PS_SOLID, width, colour)) {
            pen.reset();
            return nullptr;
        }
        madeWidth = width;
        madeColour = colour;
    }
    return &*pen;
}

std::vector<double>& PatternScratch()
{
    // One list per thread: the caller must be done with the pattern before anything else on the
    // thread fills it again.
    thread_local std::vector<double> pattern;
    return pattern;
}

// Length of the part of from..to that the walk goes through dash by dash.
double ShownLength(double shownFrom, double shownTo, double d)
{
    return std::max(0.0, std::min(shownTo, d) - std::max(shownFrom, 0.0));
}

// Length of the path through n points (back to the first when closed) that lies
// inside dc's clip box widened by the pen.
double ShownPathLength(const SDC& dc, double penWidth, const SPoint* points, int n, bool closed)
{
    // The clip box is fetched once for the whole path. Counting only the shown length lets a very
    // long line that is mostly off screen keep its dashes.
    RECT box;
    const int kind = dc.CDC::GetClipBox(&box);
    const auto shown = [&](const SPoint& from, const SPoint& to) {
        double shownFrom = 0, shownTo = HUGE_VAL;
        dc.ShownSpanInBox(box, kind, from, to, penWidth, shownFrom, shownTo);
        return ShownLength(shownFrom, shownTo, SPoint::Distance(from, to));
    };
    double length = closed ? shown(points[n - 1], points[0]) : 0;
    for (int i = 1; i < n; ++i)
        length += shown(points[i - 1], points[i]);
    return length;
}

// Dash pairs along the path through n points (back to the first when closed), the
// pattern running on across corners; dashes are walked one by one only inside dc's clip box.
const std::vector<SPoint>& DashPath(const SDC& dc, double penWidth, const SPoint* points, int n, bool closed,
                                    const std::vector<double>& pattern)
{
    // Reused by the next call on the same thread, so the result must be drawn before another path
    // is dashed.
    thread_local std::vector<SPoint> list;
    list.clear();
    size_t index = 0;
    double offset = 0;
    RECT box;
    const int kind = dc.CDC::GetClipBox(&box);
    const auto append = [&](const SPoint& from, const SPoint& to) {
        double shownFrom = 0, shownTo = HUGE_VAL;
        dc.ShownSpanInBox(box, kind, from, to, penWidth, shownFrom, shownTo);
        SDC::AppendDashPoints(from, to, pattern, index, offset, list, shownFrom, shownTo);
    };
    for (int i = 1; i < n; ++i) {
        append(points[i - 1], points[i]);
        // Each corner goes in twice. Inside a dash, the first copy ends it and the second starts
        // its continuation; inside a gap, the two form an empty pair that DrawDashList skips.
        // Either way the pairing holds for the next segment. An odd point left at the end of the
        // list is ignored.
        list.push_back(points[i]);
        list.push_back(points[i]);
    }
    if (closed) {
        append(points[n - 1], points[0]);
        list.push_back(points[0]);
    }
    return list;
}
} // namespace

void SDC::DrawOpaqueUnderlay(const std::vector<SPoint>& list)
{
    // In opaque mode the gaps must show the background colour. A solid line through all points is
    // drawn first and the dashes go over it; cycles skipped by the walk are jumps along the same
    // straight segment, so they are covered too.
    if (GetBkMode() != OPAQUE || list.size() < 2)
        return;
    SdcLogPen lp;
    GetLogPen(lp);
    CPen* bg = BackgroundPen(lp.lopnWidth.x, CDC::GetBkColor());
    if (!bg)
        return;
    CPen* old = CDC::SelectObject(bg);
    const std::vector<POINT>& pts = ToPoints(list.data(), list.size(), 1);
    CDC::Polyline(pts.data(), int(pts.size()));
    CDC::SelectObject(old);
}

void SDC::DrawDashList(const std::vector<SPoint>& list, bool pairsMustDiffer)
{
    thread_local std::vector<POINT> ends;
    ends.clear();
    // Points 0 and 1 are the first dash, 2 and 3 the second; a last point without a partner is
    // dropped.
    for (size_t i = 1; i < list.size(); i += 2) {
        if (pairsMustDiffer && list[i - 1] == list[i])
            continue;
        ends.push_back(POINT{list[i - 1].x, list[i - 1].y});
        ends.push_back(POINT{list[i].x, list[i].y});
    }
    if (!ends.empty())
        LineToEachPair(*this, ends.data(), int(ends.size() / 2));
}

BOOL SDC::LineTo(const SPoint& p)
{
    // Kinds 1 to 4 scale with the dash unit, so a unit of 0 would give dashes of no length and the
    // device draws the line. Kind 5 has its own lengths and goes on.
    if (m_dashKind == 0 || (m_dashUnit == 0 && m_dashKind >= 1 && m_dashKind <= 4))
        return CDC::LineTo(p.x, p.y);
    std::vector<double>& pattern = PatternScratch();
    GetDashPattern(m_dashKind, pattern);
    // An empty pattern, from an unknown kind, counts as success with nothing drawn.
    if (pattern.empty())
        return TRUE;
    // The dashed line starts at the device's current position, so callers use MoveTo first, as
    // with a plain line.
    const POINT cur = GetCurrentPosition();
    const SPoint start(cur.x, cur.y);
    const double d = SPoint::Distance(start, p);
    SdcLogPen lp;
    GetLogPen(lp);
    double shownFrom = 0, shownTo = HUGE_VAL;
    ShownSpan(start, p, lp.lopnWidth.x, shownFrom, shownTo);
    if (DrawPlain(pattern, ShownLength(shownFrom, shownTo, d)))
        return CDC::LineTo(p.x, p.y);
    thread_local std::vector<SPoint> list;
    list.clear();
    size_t index = 0;
    double offset = 0;
    AppendDashPoints(start, p, pattern, index, offset, list, shownFrom, shownTo);
    // Closes a dash still open at the end point; if the line ends in a gap, this point has no
    // partner and is ignored.
    list.push_back(p);
    DrawOpaqueUnderlay(list);
    DrawDashList(list, false);
    return TRUE;
}

BOOL SDC::Polyline(const SPoint* points, int n)
{
    if (!points || n < 1)
        return FALSE;
    SdcLogPen lp;
    GetLogPen(lp);
    // Only a solid pen with the plain copy operation takes this way; with another raster operation
    // the whole line is handed to the device in one call below.
    if (m_dashKind == 0 && GetROP2() == R2_COPYPEN) {
        CDC::MoveTo(points[0].x, points[0].y);
        LineToEach(*this, ToPoints(points, size_t(n)).data(), n);
        return TRUE;
    }
    const std::vector<POINT>& pts = ToPoints(points, size_t(n));
    if (DeviceDrawsPen(lp, m_dashKind))
        return CDC::Polyline(pts.data(), n);
    std::vector<double>& pattern = PatternScratch();
    GetDashPattern(m_dashKind, pattern);
    if (pattern.empty())
        return TRUE;
    // Measured before DashPath runs, so a pattern far too fine never builds its huge point list.
    if (DrawPlain(pattern, ShownPathLength(*this, lp.lopnWidth.x, points, n, false)))
        return CDC::Polyline(pts.data(), n);
    const std::vector<SPoint>& list = DashPath(*this, lp.lopnWidth.x, points, n, false, pattern);
    DrawOpaqueUnderlay(list);
    DrawDashList(list, true);
    return TRUE;
}

BOOL SDC::DrawPolygon(const SPoint* points, int n)
{
    if (!points || n < 2)
        return FALSE;
    SdcLogPen lp;
    GetLogPen(lp);
    const std::vector<POINT>& pts = ToPoints(points, size_t(n));
    if (DeviceDrawsPen(lp, m_dashKind))
        return CDC::Polygon(pts.data(), n);
    std::vector<double>& pattern = PatternScratch();
    GetDashPattern(m_dashKind, pattern);
    if (pattern.empty())
        return TRUE;
    if (DrawPlain(pattern, ShownPathLength(*this, lp.lopnWidth.x, points, n, true)))
        return CDC::Polygon(pts.data(), n);
    const std::vector<SPoint>& list = DashPath(*this, lp.lopnWidth.x, points, n, true, pattern);
    LOGBRUSH lb;
    GetLogBrush(lb);
    const bool opaque = GetBkMode() == OPAQUE;
    // The interior is filled first, through the dash points as vertices, which lie on the outline.
    // In opaque mode this also draws a solid outline in the background colour under the gaps;
    // otherwise the null pen adds no outline. With a null brush and transparent mode only the
    // dashes are drawn.
    if (lb.lbStyle != BS_NULL || opaque) {
        CPen* temp = opaque ? BackgroundPen(lp.lopnWidth.x, CDC::GetBkColor()) : GetStockPen(NULL_PEN);
        if (!temp)
            return FALSE;
        CPen* old = CDC::SelectObject(temp);
        const std::vector<POINT>& all = ToPoints(list.data(), list.size(), 1);
        CDC::Polygon(all.data(), int(all.size()));
        CDC::SelectObject(old);
    }
    DrawDashList(list, true);
    return TRUE;
}

// Decides whether the device may draw the arc itself. Straight arcs, custom dashes, small or flat
// arcs and huge radii are refused, and the callers then use a point list.
BOOL SDC::UseGdiArc(const SdcArc& arc) const
{
    if (arc.IsStraight() || m_noGdiArcs || m_dashKind == 5)
        return FALSE;
    const SPoint s = arc.GetStartPoint(), e = arc.GetEndPoint();
    // The chord is measured as the sum of its horizontal and vertical parts. From (0, 0) to (12,
    // 6) at 2 units per pixel gives 18 / 2 = 9 pixels, under the limit of 10.
    const double chord = std::fabs(double(s.x) - e.x) + std::fabs(double(s.y) - e.y);
    if (!(m_worldPerPixel > 0) || RoundHalfTowardZero(chord / m_worldPerPixel) < 10)
        return FALSE;
    if (arc.GetRadius() > kGdiArcRadiusLimit)
        return FALSE;
    // Dashes larger than a pixel have to be walked by Polyline to come out at their right length.
    if (m_dashKind != 0 && m_dashUnit > m_worldPerPixel)
        return FALSE;
    // A sagitta of 7.9 at 2 units per pixel is cut to 7 and gives 3.5 pixels, too flat for this
    // route.
    if (std::trunc(arc.GetSagitta()) / m_worldPerPixel < 4)
        return FALSE;
    return TRUE;
}

BOOL SDC::DrawArc(const SdcArc& arc)
{
    const SPoint s = arc.GetStartPoint(), e = arc.GetEndPoint();
    if (arc.IsStraight()) {
        MoveTo(s);
        return LineTo(e);
    }
    if (UseGdiArc(arc)) {
        const SPoint c = arc.GetCenter();
        const int64_t r = arc.GetRadius();
        // Arc is given no direction, so the order of the two end points selects which of the two
        // possible arcs is drawn.
        const SPoint& a = arc.GetDirection() == 2 ? s : e;
        const SPoint& b = arc.GetDirection() == 2 ? e : s;
        // A circle whose box passes the coordinate range cannot go to GDI: as a failed
        // Arc it is drawn from its points.
        const int64_t l = c.x - r, t = c.y + r, rt = c.x + r, bt = c.y - r;
        const bool fits = l >= INT32_MIN && rt <= INT32_MAX && bt >= INT32_MIN && t <= INT32_MAX;
        if (fits && CDC::Arc(int(l), int(t), int(rt), int(bt), a.x, a.y, b.x, b.y))
            return TRUE;
    }
    std::vector<SPoint> pts;
    arc.AppendPoints(pts, 10 * m_worldPerPixel);
    if (pts.size() > 2)
        return Polyline(pts.data(), int(pts.size()));
    // Two points or fewer describe no curve, so the chord is drawn.
    MoveTo(s);
    LineTo(e);
    return TRUE;
}

BOOL SDC::DrawArcs(const std::vector<const SdcArc*>& arcs)
{
    if (arcs.empty())
        return FALSE;
    // One curved arc that the device may not draw sends all of them through a single point list,
    // so that a dash pattern runs on from arc to arc instead of starting anew at each.
    bool allGdi = true;
    for (const SdcArc* a : arcs)
        if (a && !a->IsStraight() && !UseGdiArc(*a))
            allGdi = false;
    if (allGdi) {
        BOOL ok = TRUE;
        for (const SdcArc* a : arcs)
            if (a)
                ok = DrawArc(*a) && ok;
        return ok;
    }
    std::vector<SPoint> pts;
    for (const SdcArc* a : arcs) {
        if (!a)
            continue;
        std::vector<SPoint> part;
        a->AppendPoints(part, 10 * m_worldPerPixel);
        // Arcs that touch share an end point; dropping the repeat avoids a segment of length zero.
        for (const SPoint& p : part)
            if (pts.empty() || !(pts.back() == p))
                pts.push_back(p);
    }
    if (pts.size() >= 2)
        return Polyline(pts.data(), int(pts.size()));
    return FALSE;
}

BOOL SDC::DrawCircle(const SdcCircle& circle)
{
    SdcLogPen lp;
    GetLogPen(lp);
    if (lp.lopnWidth.x == 0 || m_dashKind == 0) {
        const WorldRect b = circle.GetBounds();
        return CDC::Ellipse(b.left, b.top, b.right, b.bottom);
    }
    const double r = circle.GetDiameter() * 0.5;
    // The radius is divided by below, so a circle without size is reported and refused.
    if (!(r > 0)) {
        ReportDivisor(__FILE__, __LINE__);
        return FALSE;
    }
    std::vector<SPoint> pts;
    // Ten pixels of arc length divided by the radius is an angle in radians: at 1 unit per pixel
    // and radius 100 it is 0.1.
    circle.AppendPoints(pts, 10 * m_worldPerPixel / r);
    return pts.empty() ? FALSE : DrawPolygon(pts.data(), int(pts.size()));
}

BOOL SDC::DrawEllipse(SdcEllipse& ellipse)
{
    SdcLogPen lp;
    GetLogPen(lp);
    // The device draws only upright ellipses, and wide dashes need the walk, so both cases are
    // traced into a polygon.
    if (ellipse.GetRotation() != 0 || (lp.lopnWidth.x != 0 && m_dashKind != 0)) {
        const std::vector<SPoint>& pts = ellipse.TracePoints(*this);
        if (!pts.empty())
            DrawPolygon(pts.data(), int(pts.size()));
        return TRUE;
    }
    const WorldRect b = ellipse.GetBounds();
    return CDC::Ellipse(b.left, b.top, b.right, b.bottom);
}

namespace {
TRIVERTEX Vertex(const SPoint& p, COLORREF c)
{
    TRIVERTEX v;
    v.x = p.x;
    v.y = p.y;
    // A gradient vertex takes 16-bit channels, so the 8-bit value moves to the high byte: 0xFF
    // becomes 0xFF00.
    v.Red = uint16_t(GetRValue(c) << 8);
    v.Green = uint16_t(GetGValue(c) << 8);
    v.Blue = uint16_t(GetBValue(c) << 8);
    v.Alpha = 0;
    return v;
}

SPoint AlongEdge(const SPoint& from, const SPoint& to, double fraction)
{
    SPoint p = from;
    const double dist = SPoint::Distance(from, to) * fraction;
    // Nothing to move for a fraction of 0 or an edge whose ends coincide, where there would be no
    // direction either.
    if (dist != 0)
        p.MoveToward(to, dist);
    return p;
}
} // namespace

BOOL SDC::BuildLinearGradient(const kRect& rect, const std::vector<SdcGradientStop>& stops)
{
    // Cleared first, so that after a refusal FillGradient finds no mesh and returns FALSE. One
    // stop alone makes no band and is refused as well.
    ClearGradient();
    if (stops.empty())
        return FALSE;
    kRect r = rect;
    // Adds three pixels' worth of world units to the height; the corners must be recomputed before
    // they are used below.
    r.height += int32_t(std::ceil(3 * m_worldPerPixel));
    r.UpdateCorners();
    const size_t n = stops.size();
    if (n < 2)
        return FALSE;
    m_gradientRect = r;
    const SPoint* c = r.corners.pt;
    // Each pair of neighbouring stops makes a band of four vertices and two triangles, so 3 stops
    // give 8 vertices and 4 triangles. AxisAlignedBands recognises exactly this order, so change
    // both together. Colours are mapped here, and a later change of gray mode does not reach a
    // finished mesh.
    for (size_t s = 0; s + 1 < n; ++s) {
        const COLORREF c0 = MapColor(stops[s].colour), c1 = MapColor(stops[s + 1].colour);
        const uint32_t base = uint32_t(4 * s);
        m_gradientVertices.push_back(Vertex(AlongEdge(c[0], c[3], stops[s].position), c0));
        m_gradientVertices.push_back(Vertex(AlongEdge(c[1], c[2], stops[s].position), c0));
        m_gradientVertices.push_back(Vertex(AlongEdge(c[1], c[2], stops[s + 1].position), c1));
        m_gradientVertices.push_back(Vertex(AlongEdge(c[0], c[3], stops[s + 1].position), c1));
        m_gradientTriangles.push_back({base, base + 1, base + 2});
        m_gradientTriangles.push_back({base, base + 2, base + 3});
    }
    return TRUE;
}

BOOL SDC::BuildRadialGradient(const kRect& rect, const double& fx, const double& fy, COLORREF centreColour,
                              COLORREF edgeColour, const double& segmentAngle)
{
    ClearGradient();
    m_gradientRect = rect;
    m_gradientRect.UpdateCorners();
    double step = std::fabs(segmentAngle);
    // Keeps the step between 8 and 120 degrees, which gives from 45 down to 3 outline points. A
    // step of 0 is raised too, so the division below is defined.
    step = std::clamp(step, 0.13962634015954636, 2.0943951023931953);
    const int m = std::max(3, RoundHalfTowardZero(kTurn / step));
    const SPoint* c = m_gradientRect.corners.pt;
    // Middle line from the middle of the left edge to the middle of the right edge.
    const double mx0 = (double(c[0].x) + c[1].x) / 2, my0 = (double(c[0].y) + c[1].y) / 2;
    const double mx1 = (double(c[2].x) + c[3].x) / 2, my1 = (double(c[2].y) + c[3].y) / 2;
    const double len = std::hypot(mx1 - mx0, my1 - my0);
    // A rectangle without width has no direction, so the horizontal one is assumed.
    double ux = 1, uy = 0;
    if (len > 0)
        ux = (mx1 - mx0) / len, uy = (my1 - my0) / len;
    // fx runs along the middle line from 0 to 1 and fy across it in half heights: 0.5 and 0 put
    // the focus in the centre. The direction vector turns the offset with the rectangle.
    const double off = rect.height * 0.5 * fy;
    const SPoint focus(RoundHalfTowardZero(mx0 + ux * len * fx - uy * off),
                       RoundHalfTowardZero(my0 + uy * len * fx + ux * off));
    kRect ell;
    if (!rect.GetEnclosingEllipseRect(ell))
        return FALSE;
    // Outline of the enclosing ellipse as m points, counter-clockwise from its major axis.
    const double a = ell.width / 2.0, b = ell.height / 2.0;
    const double cs = std::cos(ell.rotation), sn = std::sin(ell.rotation);
    const COLORREF edge = MapColor(edgeColour);
    for (int i = 0; i < m; ++i) {
        const double t = kTurn * i / m;
        const double x = a * std::cos(t), y = b * std::sin(t);
        m_gradientVertices.push_back(Vertex(SPoint(RoundHalfTowardZero(ell.centre.x + x * cs - y * sn),
                                                   RoundHalfTowardZero(ell.centre.y + x * sn + y * cs)),
                                            edge));
    }
    // The focus takes index m, after the outline points 0 to m - 1. With m = 3 the fan is (0, 1,
    // 3), (1, 2, 3), (2, 0, 3); the remainder closes it back to point 0.
    m_gradientVertices.push_back(Vertex(focus, MapColor(centreColour)));
    for (int i = 0; i < m; ++i)
        m_gradientTriangles.push_back({uint32_t(i), uint32_t((i + 1) % m), uint32_t(m)});
    return TRUE;
}

void SDC::ClearGradient()
{
    m_gradientVertices.clear();
    m_gradientTriangles.clear();
    m_gradientRect = kRect();
    m_gradientRect.UpdateCorners();
}

namespace {
// The bands of a linear blend over an unrotated rectangle (pairs of triangles
// {4s, 4s+1, 4s+2}, {4s, 4s+2, 4s+3} with vertical band edges) as horizontal
// gradient rectangles; false for any other mesh.
bool AxisAlignedBands(const std::vector<TRIVERTEX>& v, const std::vector<GRADIENT_TRIANGLE>& t,
                      std::vector<GRADIENT_RECT>& rects)
{
    // Bands have four vertices for two triangles. A radial fan has m + 1 vertices for m triangles,
    // with m at least 3, so it fails this first test.
    if (v.size() != 2 * t.size() || t.size() % 2 != 0)
        return false;
    rects.clear();
    for (size_t s = 0; s < t.size() / 2; ++s) {
        const uint32_t b = uint32_t(4 * s);
        const GRADIENT_TRIANGLE& a = t[2 * s];
        const GRADIENT_TRIANGLE& c = t[2 * s + 1];
        if (a.Vertex1 != b || a.Vertex2 != b + 1 || a.Vertex3 != b + 2 || c.Vertex1 != b || c.Vertex2 != b + 2 ||
            c.Vertex3 != b + 3)
            return false;
        if (v[b].x != v[b + 1].x || v[b + 2].x != v[b + 3].x || v[b].y != v[b + 3].y || v[b + 1].y != v[b + 2].y)
            return false;
        // Vertices b and b + 2 are opposite corners, which is all a gradient rectangle needs.
        rects.push_back(GRADIENT_RECT{b, b + 2});
    }
    return true;
}
} // namespace

BOOL SDC::FillGradient()
{
    if (m_gradientVertices.empty() || m_gradientTriangles.empty())
        return FALSE;
    // Unrotated linear blends paint as plain horizontal gradients, much faster than a
    // triangle mesh.
    thread_local std::vector<GRADIENT_RECT> rects;
    if (AxisAlignedBands(m_gradientVertices, m_gradientTriangles, rects))
        return CDC::GradientFill(m_gradientVertices.data(), uint32_t(m_gradientVertices.size()), rects.data(),
                                 uint32_t(rects.size()), GRADIENT_FILL_RECT_H);
    return CDC::GradientFill(m_gradientVertices.data(), uint32_t(m_gradientVertices.size()),
                             m_gradientTriangles.data(), uint32_t(m_gradientTriangles.size()),
                             GRADIENT_FILL_TRIANGLE);
}

// Drawing twice with XOR restores the picture, but only over the same pixels. The memo therefore
// keeps the device rectangle of the first call, all zeros meaning not yet set, and later calls
// reuse it even if the mapping has changed.
BOOL SDC::XorBlitFrom(SDC& source, const RECT& worldRect, RECT* memo)
{
    RECT d = worldRect;
    LPtoDP(&d);
    if (memo) {
        if (memo->left == 0 && memo->top == 0 && memo->right == 0 && memo->bottom == 0)
            *memo = d;
        else
            d = *memo;
    }
    // Stores the mapping that ApplyMapping puts back after the copy; the world rectangle had to be
    // converted before the switch to pixels.
    CacheMapping();
    SetMapMode(MM_TEXT);
    SetViewportOrg(0, 0);
    SetWindowOrg(0, 0);
    // The upward y axis can swap the edges, so the smaller ones are taken as the corner and the
    // sizes made positive.
    const int l = std::min(d.left, d.right), t = std::min(d.top, d.bottom);
    const BOOL ok = CDC::BitBlt(l, t, std::abs(d.right - d.left), std::abs(d.bottom - d.top), &source, 0, 0,
                                SRCINVERT);
    ApplyMapping();
    return ok;
}

BOOL SDC::BlitFrom(SDC& source, const RECT& worldRect)
{
    RECT d = worldRect;
    LPtoDP(&d);
    CacheMapping();
    source.CacheMapping();
    // Both contexts switch to pixels, so one rectangle names the same place in source and target;
    // each gets its own mapping back afterwards.
    for (SDC* s : {this, &source}) {
        s->SetMapMode(MM_TEXT);
        s->SetViewportOrg(0, 0);
        s->SetWindowOrg(0, 0);
    }
    const int l = std::min(d.left, d.right), t = std::min(d.top, d.bottom);
    const BOOL ok = CDC::BitBlt(l, t, std::abs(d.right - d.left), std::abs(d.bottom - d.top), &source, l, t, SRCCOPY);
    ApplyMapping();
    source.ApplyMapping();
    return ok;
}

void SDC::DrawButtonFrame(const RECT& worldRect)
{
    RECT d = worldRect;
    LPtoDP(&d);
    d = {std::min(d.left, d.right) - 3, std::min(d.top, d.bottom) - 3, std::max(d.left, d.right) + 3,
         std::max(d.top, d.bottom) + 3};
    // The rectangle is stepped in pixels and converted back to world units only for filling; the
    // copy passed in leaves the outer one as it is.
    auto fill = [&](RECT r, int stock) {
        DPtoLP(&r);
        FillRect(r, GetStockBrush(stock));
    };
    // Each fill leaves a one-pixel edge of the one before: black then gray at the right and
    // bottom, light gray then white at the left and top, with the light gray face on top. The
    // order of the fills and of the shrinking makes the raised look.
    fill(d, BLACK_BRUSH);
    d.right -= 1, d.bottom -= 1;
    fill(d, LTGRAY_BRUSH);
    d.left += 1, d.top += 1;
    fill(d, GRAY_BRUSH);
    d.right -= 1, d.bottom -= 1;
    fill(d, WHITE_BRUSH);
    d.left += 1, d.top += 1;
    fill(d, LTGRAY_BRUSH);
}

void SDC::DrawInsetFrame(const RECT& r)
{
    CPen* old = CDC::SelectObject(GetStockPen(WHITE_PEN));
    MoveTo(r.left, r.top);
    LineTo(r.left, r.bottom + 1);
    LineTo(r.right - 1, r.bottom + 1);
    LineTo(r.right - 1, r.top);
    LineTo(r.left, r.top);
    CPen gray(PS_SOLID, 0, 0x808080);
    CDC::SelectObject(&gray);
    MoveTo(r.left + 1, r.bottom + 2);
    LineTo(r.left + 1, r.top - 1);
    LineTo(r.right - 1, r.top - 1);
    MoveTo(r.left, r.bottom);
    LineTo(r.right, r.bottom);
    LineTo(r.right, r.top + 1);
    // The gray pen is a local object and has to be deselected before it is destroyed. Both pens
    // are selected through CDC, so m_currentPen still names the context's own pen.
    CDC::SelectObject(old);
}

// ---------------------------------------------------------------- text

SIZE SDC::MeasureText(const std::wstring& s) const
{
    SIZE sz;
    // A failed measurement counts as 1 by 1, so that callers need no error path.
    if (!GetTextExtentPoint32W(s, &sz))
        return SIZE{1, 1};
    return sz;
}

bool SDC::ReadMetrics(int& ascent, int& descent, int& height) const
{
    TEXTMETRICW tm;
    if (!GetTextMetricsW(&tm))
        return false;
    height = tm.tmHeight;
    // Some devices may report no height; a sample with a tall and a descending letter is measured
    // then, and the result is at least 1.
    if (height == 0) {
        SIZE s;
        height = GetTextExtentPoint32W(L"Xj", &s) ? s.cy : 1;
        if (height == 0)
            height = 1;
    }
    // Without an ascent a quarter of the height goes below the baseline: a height of 20 is split
    // into 15 and 5.
    if (tm.tmAscent == 0) {
        descent = height / 4;
        ascent = height - descent;
    } else {
        ascent = tm.tmAscent;
        descent = tm.tmDescent;
    }
    return true;
}

BOOL SDC::DrawTextAt(int x, int y, const std::wstring& text)
{
    const COLORREF oldText = CDC::GetTextColor();
    const COLORREF oldBk = CDC::GetBkColor();
    const int oldMode = GetBkMode();
    const COLORREF draw = GetTextDrawColor();
    if (oldText != draw)
        CDC::SetTextColor(draw);
    // 0xFFFFFFFF as text background means none, so the text is drawn transparently; any other
    // colour fills the cells behind it.
    if (m_textBkColor == 0xFFFFFFFF) {
        if (oldMode != TRANSPARENT)
            SetBkMode(TRANSPARENT);
    } else {
        const COLORREF bk = MapColor(m_textBkColor);
        if (oldBk != bk)
            CDC::SetBkColor(bk);
        if (oldMode != OPAQUE)
            SetBkMode(OPAQUE);
    }
    const UINT hAlign = m_hAlign == 0 ? TA_LEFT : m_hAlign == 2 ? TA_RIGHT : TA_CENTER;
    BOOL result = FALSE;
    bool drawn = true;
    if (m_vAlign == 1) {
        int ascent, descent, height;
        if (!ReadMetrics(ascent, descent, height)) {
            drawn = false;
        } else {
            SetTextAlign(m_textAlignExtra | TA_BASELINE | hAlign);
            // Centres the text cell on y. With ascent 16 and descent 4 the baseline is y - 10 + 4
            // = y - 6, so the cell reaches from y - 10 to y + 10.
            const int64_t baseline = int64_t(y) - (int64_t(ascent) + descent) / 2 + descent;
            result = CDC::TextOut(x, int(std::clamp<int64_t>(baseline, INT32_MIN, INT32_MAX)), text);
        }
    } else {
        SetTextAlign(m_textAlignExtra | (m_vAlign == 2 ? TA_BOTTOM : hAlign));
        result = TextOut(x, y, text);
    }
    // Goes back to 0, the default alignment, whatever was set earlier; colours and background mode
    // return to the values read on entry.
    SetTextAlign(0);
    SetBkMode(oldMode);
    CDC::SetBkColor(oldBk);
    CDC::SetTextColor(oldText);
    return drawn ? result : FALSE;
}

namespace {
// Normalises a rotation: at most four corrections by a turn, then angles within half a
// degree of 0 or of a turn become 0; out of range after four corrections is 0.
double NormaliseTextAngle(double angle)
{
    if (angle == 0 || !std::isfinite(angle))
        return 0;
    // -0.5 becomes about 5.78, and 30 comes down to about 4.87 after four turns. 40 is still above
    // a turn after four steps and is treated as 0.
    for (int i = 0; i < 4 && (angle < 0 || angle > kTurn); ++i)
        angle += angle < 0 ? kTurn : -kTurn;
    if (angle < 0 || angle > kTurn)
        return 0;
    if (angle < 0.0087266465 || angle > kTurn - 0.0087266465)
        return 0;
    return angle;
}
} // namespace

// Lays the lines out upright in rect, then turns them about its centre; with draw off it only
// measures. Both uses share the arithmetic, so the measured box matches the drawn text. The box
// corners run top left, bottom left, bottom right, top right before the turn. Without lines the
// box is rect itself, and without font metrics it is rect turned by the angle as given.
void SDC::BlockBox(SPointQuad& box, const std::vector<std::wstring>& lines, const WorldRect& rect, double angle,
                   bool draw, int grow, bool growPixels, std::vector<gdi::TextRun>* runs)
{
    // 64-bit positions, clamped when they become points: huge fonts or rectangles from
    // damaged files must not overflow.
    auto clamp32 = [](int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
    const SPoint centre(clamp32((int64_t(rect.left) + rect.right) / 2), clamp32((int64_t(rect.bottom) + rect.top) / 2));
    auto rotate = [&](SPointQuad& q, double a) {
        if (a != 0)
            for (SPoint& p : q.pt)
                p.RotateAbout(a, centre);
    };
    if (lines.empty()) {
        box = QuadFromRect(rect);
        return;
    }
    const double rawAngle = angle;
    int ascent, descent, height;
    if (!ReadMetrics(ascent, descent, height)) {
        box = QuadFromRect(rect);
        rotate(box, rawAngle);
        return;
    }
    const int n = int(lines.size());
    // The height left over: 100 units with 3 lines of 20 leave 40, so centred text starts 20
    // lower. When the lines are too tall it is negative, and centred text sticks out equally above
    // and below.
    const int64_t extra = (int64_t(rect.top) - rect.bottom) - int64_t(n) * m_lineHeight;
    const int64_t offset = m_vAlign == 0 ? 0 : m_vAlign == 2 ? extra : extra / 2;
    int64_t x = m_hAlign == 0 ? rect.left : m_hAlign == 2 ? rect.right : (int64_t(rect.left) + rect.right) / 2;
    if (draw && (m_textAlignExtra & TA_RTLREADING) && m_hAlign == 2)
        x -= height / 4;
    angle = NormaliseTextAngle(angle);

    const COLORREF oldText = CDC::GetTextColor(), oldBk = CDC::GetBkColor();
    const int oldMode = GetBkMode();
    if (draw) {
        const COLORREF t = GetTextDrawColor();
        if (oldText != t)
            CDC::SetTextColor(t);
        // An opaque cell background is used only for upright text; for turned text DrawTextLines
        // has already painted the whole block.
        if (m_textBkColor != 0xFFFFFFFF && angle == 0) {
            CDC::SetBkColor(MapColor(m_textBkColor));
            SetBkMode(OPAQUE);
        } else {
            SetBkMode(TRANSPARENT);
        }
        SetTextAlign(m_textAlignExtra | TA_BASELINE | (m_hAlign == 0 ? TA_LEFT : m_hAlign == 2 ? TA_RIGHT : TA_CENTER));
    }
    // Font rotation.
    LOGFONTW lf;
    GetLogFont(lf);
    const LOGFONTW before = lf;
    int e = 0;
    if (angle != 0) {
        int deg = RoundHalfTowardZero(angle / 0.017453293);
        if (deg == 360)
            deg = 0;
        // GDI counts in tenths of a degree, with the opposite sign to the angle used here: a
        // quarter turn of 1.5708 gives 90 degrees and -900.
        e = -10 * deg;
    }
    bool fontChanged = false;
    // Also true for upright text when the current font still carries a rotation, which is then
    // removed.
    if (e != lf.lfEscapement || e != lf.lfOrientation) {
        const int v = (e != 0 && draw && m_pdfTarget) ? -e : e;
        lf.lfEscapement = lf.lfOrientation = v;
        lf.lfClipPrecision = CLIP_LH_ANGLES;
        SelectLogFont(lf);
        fontChanged = true;
    }
    int64_t left = 0, right = 0, top = 0, bottom = 0;
    // Each line has its own text run, so the list must match the lines before it is indexed below.
    if (runs && runs->size() != lines.size())
        runs->resize(lines.size());
    for (int i = 0; i < n; ++i) {
        // Baseline of line i. With a top of 1000, ascent 16, offset 20 and line height 20 the
        // baselines are 964, 944 and 924.
        const int64_t yi = int64_t(rect.top) - (ascent + offset) - int64_t(i) * m_lineHeight;
        if (draw) {
            SPoint p(clamp32(x), clamp32(yi));
            // Only the starting point is turned here; the rotated font turns the characters along
            // the line.
            if (angle != 0)
                p.RotateAbout(angle, centre);
            if (runs)
                (*runs)[i].TextOut(*this, p.x, p.y, lines[i]);
            else
                CDC::TextOut(p.x, p.y, lines[i]);
        }
        // GDI measures text as if it were horizontal even with a rotated font, so the widths can
        // be collected upright and the finished box turned once at the end.
        SIZE s;
        const bool measured = runs ? (*runs)[i].GetTextExtentPoint32W(*this, lines[i], &s)
                                   : GetTextExtentPoint32W(lines[i], &s);
        const int64_t w = measured ? s.cx : 1;
        // Left edge of the line for left, right or centred alignment; centring takes one more unit
        // to make up for the halving.
        const int64_t l = m_hAlign == 0 ? x : m_hAlign == 2 ? x - w : x - w / 2 - 1;
        const int64_t cellTop = yi + ascent, cellBottom = yi - descent;
        if (i == 0) {
            left = l, right = l + w, top = cellTop, bottom = cellBottom;
        } else {
            left = std::min(left, l), right = std::max(right, l + w);
            top = std::max(top, cellTop), bottom = std::min(bottom, cellBottom);
        }
    }
    if (draw) {
        SetTextAlign(0);
        SetBkMode(oldMode);
        CDC::SetBkColor(oldBk);
        CDC::SetTextColor(oldText);
    }
    // Goes back through SelectLogFont, so that the stored font and line height return together
    // with the device's font.
    if (fontChanged)
        SelectLogFont(before);
    const int m = growPixels ? grow : 0;
    box.pt[0] = SPoint(clamp32(left - m), clamp32(top + m));
    box.pt[1] = SPoint(clamp32(left - m), clamp32(bottom - m));
    box.pt[2] = SPoint(clamp32(right + m), clamp32(bottom - m));
    box.pt[3] = SPoint(clamp32(right + m), clamp32(top + m));
    rotate(box, angle);
}

SPointQuad& SDC::DrawTextLines(SPointQuad& box, const std::vector<std::wstring>& lines, const WorldRect& rect,
                               double angle, std::vector<gdi::TextRun>* runs)
{
    if (lines.empty()) {
        box = QuadFromRect(rect);
        return box;
    }
    // Turned text gets its background as one turned polygon, painted before the text so it does
    // not cover it.
    if (angle != 0 && m_textBkColor != 0xFFFFFFFF) {
        SPointQuad back;
        MeasureTextLines(back, lines, rect, angle, 0);
        CPen* oldPen = CDC::SelectObject(GetStockPen(NULL_PEN));
        CBrush bg(MapColor(m_textBkColor));
        CBrush* oldBrush = CDC::SelectObject(&bg);
        // The plain polygon: DrawPolygon would take the context's own pen (selecting it
        // when there is none, or walking its dashes) instead of the null pen.
        CDC::Polygon(ToPoints(back.pt, 4).data(), 4);
        CDC::SelectObject(oldPen);
        // The brush is a local object, so it is deselected before it goes out of scope.
        CDC::SelectObject(oldBrush);
    }
    BlockBox(box, lines, rect, angle, true, 2 * int(std::ceil(m_worldPerPixel)), true, runs);
    return box;
}

SPointQuad& SDC::MeasureTextLines(SPointQuad& box, const std::vector<std::wstring>& lines, const WorldRect& rect,
                                  double angle, int marginPixels)
{
    // The margin is rounded up to whole world units: 2 pixels at 0.3 units each are 0.6 and become
    // 1.
    const int g = marginPixels != 0 ? int(std::ceil(marginPixels * m_worldPerPixel)) : 0;
    BlockBox(box, lines, rect, angle, false, g, true);
    return box;
}

// Mode 1 wraps at spaces and cuts words that are too wide. Mode 2 keeps words whole and, if the
// result is too tall, spreads the text evenly over the lines that fit. Any other mode splits only
// where the text has its own breaks. Lines and extent are both replaced; text of nothing but white
// space gives no lines and a zero extent.
SIZE& SDC::BreakTextLines(SIZE& extent, const std::wstring& text, std::vector<std::wstring>& lines,
                          const WorldRect& rect, int mode)
{
    lines.clear();
    extent = SIZE{0, 0};
    const int W = RectSpan(rect.left, rect.right);
    const std::wstring t = TrimRightWhite(text);
    if (t.empty())
        return extent;
    // Only a carriage return marks text as having several lines; in the wrapping modes line feeds
    // are dropped, so "\r\n" counts as one break.
    const bool hasCR = t.find(L'\r') != std::wstring::npos;
    auto finishSplit = [&] {
        lines = SplitAtLineFeeds(t);
        int widest = 0;
        for (const auto& l : lines)
            widest = std::max(widest, int(MeasureText(l).cx));
        extent = SIZE{widest, LinesHeight(lines.size(), m_lineHeight)};
    };
    if (mode == 1 || mode == 2) {
        if (!hasCR) {
            const SIZE s = MeasureText(t);
            if (s.cx <= W) {
                lines.push_back(t);
                extent = s;
                return extent;
            }
        }
        std::wstring copy;
        for (wchar_t c : t)
            if (c != L'\n')
                copy.push_back(c);
        const wchar_t hyphen = TextBreakHyphen();
        size_t ps = 0;
        while (true) {
            const size_t cr = copy.find(L'\r', ps);
            // The added space ends the last word, so that the same test for a space handles it
            // like any other.
            const std::wstring p = copy.substr(ps, cr == std::wstring::npos ? std::wstring::npos : cr - ps) + L" ";
            const size_t before = lines.size();
            const size_t n = p.size();
            // s is where the current line starts, fit the length known to fit, and i the scan.
            // With room for 5 equal characters, "aa bb cc " first fits "aa", then "aa bb"; "aa bb
            // cc" is too wide, so "aa bb" is stored and the scan restarts at "cc".
            size_t s = 0, fit = 0, i = 0;
            auto skipSpaces = [&](size_t k) {
                while (k < n && p[k] == L' ')
                    ++k;
                return k;
            };
            while (i < n) {
                if (p[i] == L' ' && i > s && p[i - 1] != L' ') {
                    const int w = MeasureText(p.substr(s, i - s)).cx;
                    if (w <= W) {
                        fit = i - s;
                        i = skipSpaces(i);
                        continue;
                    }
                    if (fit > 0) {
                        lines.push_back(p.substr(s, fit));
                        s = skipSpaces(s + fit);
                        fit = 0;
                        i = s;
                        continue;
                    }
                    // The first word alone is too wide.
                    const size_t wordStart = skipSpaces(s);
                    const std::wstring word = p.substr(s, i - s);
                    if (mode == 2) {
                        lines.push_back(word);
                        s = skipSpaces(i);
                        i = s;
                        continue;
                    }
                    // Looks from the end for the last hyphen whose part, hyphen included, still
                    // fits. The search stops at the word's first character, past any leading
                    // spaces.
                    size_t cut = 0;
                    for (size_t h = word.size(); h-- > wordStart - s;) {
                        if (word[h] == hyphen && MeasureText(word.substr(0, h + 1)).cx <= W) {
                            cut = h + 1;
                            break;
                        }
                    }
                    if (cut == 0) {
                        // Without a usable hyphen the longest part that fits is cut off. At least
                        // one character is taken even if it is too wide, or the loop would never
                        // move on. The rest of the word starts the next line.
                        cut = 1;
                        for (size_t k = word.size(); k > 1; --k)
                            if (MeasureText(word.substr(0, k)).cx <= W) {
                                cut = k;
                                break;
                            }
                    }
                    lines.push_back(word.substr(0, cut));
                    s += cut;
                    fit = 0;
                    i = s;
                    continue;
                }
                ++i;
            }
            if (fit > 0)
                lines.push_back(p.substr(s, fit));
            // A blank paragraph still takes up a line.
            if (lines.size() == before)
                lines.push_back(std::wstring());
            if (cr == std::wstring::npos)
                break;
            ps = cr + 1;
        }
        int widest = 0;
        for (const auto& l : lines)
            widest = std::max(widest, int(MeasureText(l).cx));
        extent = SIZE{widest, LinesHeight(lines.size(), m_lineHeight)};
        if (mode == 1 || extent.cy <= RectSpan(rect.bottom, rect.top))
            return extent;
        // Mode 2 with too many lines: re-balance into lines of about equal width.
        lines.clear();
        // Text with its own breaks is not spread evenly; it goes back to those breaks, even if the
        // lines are then wider than rect.
        if (hasCR) {
            finishSplit();
            return extent;
        }
        const SIZE total = MeasureText(t);
        if (total.cx <= W) {
            lines.push_back(t);
            extent = total;
            return extent;
        }
        // Without a font the line height is 0: everything on one line.
        const int k = m_lineHeight > 0 ? std::max(1, std::abs(RectSpan(rect.bottom, rect.top) / m_lineHeight)) : 1;
        // A line is complete once it is at least the k-th part of the whole width.
        const std::wstring q = t + L" ";
        size_t start = 0;
        for (size_t i = 1; i < q.size(); ++i) {
            if (q[i] != L' ')
                continue;
            // With a total width of 300 and k = 3, a line closes at the first word end at or
            // beyond 100. The product is taken in 64 bits because width times line count can pass
            // the int range.
            if (int64_t(MeasureText(q.substr(start, i - start)).cx) * k >= total.cx) {
                lines.push_back(q.substr(start, i - start));
                while (i < q.size() && q[i] == L' ')
                    ++i;
                start = i;
            }
        }
        if (start < q.size())
            lines.push_back(q.substr(start));
        widest = 0;
        for (const auto& l : lines)
            widest = std::max(widest, int(MeasureText(l).cx));
        extent = SIZE{widest, LinesHeight(lines.size(), m_lineHeight)};
        return extent;
    }
    if (!hasCR) {
        lines.push_back(t);
        extent = MeasureText(t);
        return extent;
    }
    finishSplit();
    return extent;
}

int SDC::TextMeasureFunction(const std::wstring& s, int maxWidth) const
{
    int f = 0;
    // If the device cannot measure, a character is taken as half a line height wide: 100 units at
    // line height 20 give 10 characters.
    if (!GetTextExtentExPointW(s, maxWidth, &f, nullptr, nullptr))
        f = m_lineHeight > 0 ? maxWidth * 2 / m_lineHeight : 0;
    // When the last character that fits ends a word, the white space after it is counted too: for
    // "ab cd" with 2 fitting, the answer is 3.
    if (f > 0 && f < int(s.size()) && !IsWhite(s[f - 1]) && IsWhite(s[f]))
        return f + 1;
    return std::max(f, 0);
}

void SDC::SplitTextToFit(std::wstring text, const WorldRect& rect, std::wstring& fitting, std::wstring& overflow,
                         std::vector<std::wstring>* lines)
{
    fitting.clear();
    overflow.clear();
    if (lines)
        lines->clear();
    size_t n = text.size();
    while (n > 0 && (text[n - 1] == L'\r' || text[n - 1] == L'\n' || text[n - 1] == L' '))
        --n;
    text.resize(n);
    if (text.empty())
        return;
    if (m_lineHeight <= 0) {
        // No font selected: nothing can be measured to fit.
        overflow = text;
        return;
    }
    // Whole lines that fit in the height; a rectangle lower than one line sends all the text to
    // the overflow.
    const int k = RectSpan(rect.bottom, rect.top) / m_lineHeight;
    if (k <= 0) {
        overflow = text;
        return;
    }
    std::vector<std::wstring> wrapped;
    const int c = WrapTextToLines(text, RectSpan(rect.left, rect.right), k,
                                  [this](const std::wstring& s, int w) { return TextMeasureFunction(s, w); }, wrapped);
    // c is the position in text of the first character not placed, as line breaks are counted too.
    // White space there is dropped, so the overflow starts with a word.
    if (c > 0 && c < int(text.size())) {
        fitting = text.substr(0, c);
        size_t b = c;
        while (b < text.size() && IsWhite(text[b]))
            ++b;
        overflow = text.substr(b);
    }
    if (overflow.empty())
        fitting = text;
    if (lines) {
        if (int(wrapped.size()) > k)
            wrapped.resize(k);
        *lines = std::move(wrapped);
    }
}

// ---------------------------------------------------------------- free functions

void SetTextBreakHyphen(std::function<wchar_t()> source)
{
    HyphenSource() = std::move(source);
}

wchar_t TextBreakHyphen()
{
    // BreakTextLines cuts wide words at this character; without a source, or when it gives 0, the
    // plain hyphen is used.
    const wchar_t h = HyphenSource() ? HyphenSource()() : 0;
    return h != 0 ? h : L'-';
}

std::wstring FormatTwipsAsPoints(const int32_t& twips)
{
    // A point has 20 twips: 240 gives "12" and 250 gives "12.5". The sign is dropped, and the
    // 64-bit value keeps the smallest int from overflowing when negated.
    const int64_t a = std::abs(int64_t(twips));
    if (a % 20 == 0)
        return FormatText(L"%d", int64_t(a / 20));
    return FormatText(L"%.1f", a / 20.0);
}

// Paragraphs are separated by "\r\n"; an empty paragraph gives an empty line and
// counts 2. A paragraph is cut where measure says; a line ends after the last white
// space among the characters that fit and the one after them (the first character not
// counted), else after those characters. The last allowed line is used only when it ends the text.
int WrapTextToLines(const std::wstring& text, int width, int maxLines,
                    const std::function<int(const std::wstring&, int)>& measure, std::vector<std::wstring>& lines)
{
    lines.clear();
    if (maxLines <= 0)
        maxLines = 1;
    if (text.empty())
        return 0;
    std::vector<std::wstring> paras;
    size_t start = 0;
    while (true) {
        const size_t p = text.find(L"\r\n", start);
        paras.push_back(text.substr(start, p == std::wstring::npos ? std::wstring::npos : p - start));
        if (p == std::wstring::npos)
            break;
        start = p + 2;
    }
    int consumed = 0;
    for (size_t pi = 0; pi < paras.size(); ++pi) {
        const bool lastPara = pi + 1 == paras.size();
        const std::wstring& para = paras[pi];
        if (para.empty()) {
            if (int(lines.size()) >= maxLines)
                return consumed;
            // The line limit is reached early on purpose: the last line is given only to what ends
            // the text. With a limit of 1 this rule is off, so some text is always placed.
            if (maxLines > 1 && int(lines.size()) == maxLines - 1 && !lastPara)
                return consumed;
            lines.push_back(std::wstring());
            consumed += lastPara ? 0 : 2;
            continue;
        }
        size_t pos = 0;
        while (pos < para.size()) {
            if (int(lines.size()) >= maxLines)
                return consumed;
            const std::wstring rest = para.substr(pos);
            int c = measure ? measure(rest, width) : int(rest.size());
            // At least one character per line, or a width too small for any would loop for ever.
            if (c < 1)
                c = 1;
            size_t len;
            if (size_t(c) >= rest.size()) {
                len = rest.size();
            } else {
                // The character just past those that fit counts too: a word that
                // fills the width ends its line with the space after it.
                len = 0;
                // For "hello world" with 7 fitting, the search goes from index 7 back to the space
                // at 5 and the line is "hello ", 6 characters. With 5 fitting it finds the same
                // space at once. Index c is valid because c is below the length here.
                for (size_t k = size_t(c); k >= 1; --k)
                    if (IsWhite(rest[k])) {
                        len = k + 1;
                        break;
                    }
                if (len == 0)
                    len = size_t(c);
            }
            const bool endsText = pos + len >= para.size() && lastPara;
            if (maxLines > 1 && int(lines.size()) == maxLines - 1 && !endsText)
                return consumed;
            lines.push_back(rest.substr(0, len));
            consumed += int(len);
            pos += len;
        }
        // The two characters of the paragraph break are counted, so the result stays a position in
        // the original text.
        if (!lastPara)
            consumed += 2;
    }
    return consumed;
}

// ---------------------------------------------------------------- kOffscreen

bool kOffscreen::Create(int width, int height)
{
    // Cleared first, so that after a failure SetFont only remembers its font and the destructor
    // selects nothing.
    m_created = false;
    if (width <= 0 || height <= 0 || !CreateImageDC(width, height))
        return false;
    SetMapMode(MM_TEXT);
    SetViewportOrg(0, 0);
    SetWindowOrg(0, 0);
    m_created = true;
    return true;
}

void kOffscreen::SetFont(LOGFONTW& font)
{
    // Before Create succeeds the font is only remembered. After that the caller's height is
    // rewritten as a negative character height.
    m_lastFont = font;
    if (m_lastFont.lfHeight == 0)
        m_lastFont.lfHeight = 1;
    if (!m_created)
        return;
    const int64_t h = std::llabs(int64_t(m_lastFont.lfHeight));
    font.lfHeight = int32_t(-std::min<int64_t>(h, INT32_MAX));
    auto next = std::make_unique<CFont>();
    if (!next->CreateFontIndirectW(&font))
        return;
    CFont* previous = CDC::SelectObject(next.get());
    // The font displaced the first time belongs to the device and is kept for the destructor;
    // later ones are our own and are freed after the new one is selected.
    if (!m_initialKept) {
        m_initialFont = previous;
        m_initialKept = true;
    }
    m_font = std::move(next);  // the previous own font goes with the old pointer
    m_fontHeight = int32_t(std::min<int64_t>(h, INT32_MAX));
    // Height plus a tenth rounded up, at least 2: 15 gives 17 and 95 gives 105, in line with
    // SelectLogFont.
    m_lineSpacing = int32_t(std::min<int64_t>(h + std::max<int64_t>(2, (h + 9) / 10), INT32_MAX));
    m_lineHeight = m_lineSpacing;
}

kOffscreen::~kOffscreen()
{
    // Our font has to be deselected before it is freed below.
    if (m_created && m_initialKept)
        CDC::SelectObject(m_initialFont ? m_initialFont : GetStockFont(SYSTEM_FONT));
    m_font.reset();
}
