// kLnTp: archive, the print flag, the layout of band, ticks and labels, and the
// geometric operations that drop the cached extent.
#include "lines/tape.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "core/log.h"
#include "core/res_string.h"
#include "core/settings_mgr.h"
#include "core/text_util.h"
#include "figures/ol_arc.h"
#include "platform/archive/archive.h"
#include "platform/gdi/path_record.h"
#include "shapes/cmd.h"
#include "shapes/cmd_machine.h"
#include "shapes/dgm_scale.h"
#include "shapes/drawing_context.h"
#include "shapes/events.h"
#include "shapes/shape_property_table.h"
#include "shapes/style_selector.h"

// Draw and GetExtent both go through LayoutTape, which sizes the band from the label font, walks
// the ticks along Outline and returns the rectangle covered. The walk's result stays in m_walk
// under a key made of its inputs, so a repaint with an equal key goes straight to drawing and, on
// a clipped straight tape, visits just the ticks near the clip box. Draw stores the rectangle in
// ExtentCache, where four zeros mean that nothing is cached. Geometry changes and loading run the
// base class first and then drop both results. Units come from the current settings, even after
// loading or copying.
IMPLEMENT_SERIAL(kLnTp, kLnWrap, 1)

namespace {

// May be null when no settings manager is installed; the callers test for it and fall back to
// defaults.
CSettingsMgr* TapeSettings() { return DgmScale::Environment().userSettings; }

bool IsMetric()
{
    // The hook is optional; without one the tape counts in non-metric units.
    const auto& f = DgmScale::Environment().isMetric;
    return f ? f() : false;
}

int UsLinearStyle()
{
    // Without a hook the style is 0, which makes LayoutTape divide a unit into twelve sub-ticks.
    const auto& f = DgmScale::Environment().usLinearStyle;
    return f ? f() : 0;
}

bool Overlaps(const WorldRect& a, const WorldRect& b)
{
    // Strict comparisons, so boxes that merely touch do not overlap: spans 0..10 and 10..20 can
    // both be placed. World y grows upward, hence bottom < top.
    return a.left < b.right && b.left < a.right && a.bottom < b.top && b.bottom < a.top;
}

// Grows r to take in p. r must already hold a real point or rectangle, since a zero rectangle
// would pull the origin into the result.
void AddPoint(WorldRect& r, const SPoint& p)
{
    r.left = std::min(r.left, p.x);
    r.right = std::max(r.right, p.x);
    r.top = std::max(r.top, p.y);
    r.bottom = std::min(r.bottom, p.y);
}

bool IsZero(const WorldRect& r) { return r.left == 0 && r.top == 0 && r.right == 0 && r.bottom == 0; }

double TapeFinite(double v, double fallback) { return std::isfinite(v) ? v : fallback; }

// The point at a distance along the outline moved sideways (left positive).
SPoint TapePointAlong(const outlineFigure& f, double along, double offset)
{
    const SPoint p = f.GetPointAtDistance(along);
    // A zero offset skips the perpendicular step and gives the outline point unchanged.
    return offset == 0 ? p : f.OffsetPerpendicular(p, offset);
}

// Pixel ends of the tick lines drawn in one pass: an open-addressing set whose slots are
// kept between passes (a slot counts only when it carries the current pass's mark).
class DrawnEnds {
public:
    using Ends = std::array<int64_t, 4>;

    // Has to run before the first Insert of a pass. Raising the mark empties the set without
    // touching the slots; mark 0 is kept for slots never used, so a pass may not run with it.
    void Begin()
    {
        m_count = 0;
        if (++m_pass == 0) {  // marks wrapped: forget every slot
            std::fill(m_marks.begin(), m_marks.end(), 0u);
            m_pass = 1;
        }
    }

    // True when ends were not inserted before in this pass.
    bool Insert(const Ends& ends)
    {
        // Keeps the table at most half full, so the probe loop below always meets a free slot.
        // With 64 slots the 33rd entry gives 33 * 2 = 66 > 64 and doubles the table first.
        if ((m_count + 1) * 2 > m_slots.size())
            Grow();
        size_t i = SlotOf(ends);
        while (m_marks[i] == m_pass) {
            if (m_slots[i] == ends)
                return false;
            // Linear probing. The mask wraps the index and works because the size is a power of
            // two: 64 at first, then doubled.
            i = (i + 1) & (m_slots.size() - 1);
        }
        m_marks[i] = m_pass;
        m_slots[i] = ends;
        ++m_count;
        return true;
    }

private:
    size_t SlotOf(const Ends& e) const
    {
        uint64_t h = 0x9E3779B97F4A7C15ull;
        for (int64_t v : e)
            h = (h ^ uint64_t(v)) * 0xFF51AFD7ED558CCDull;
        // Folds the high bits into the low ones, because the mask keeps just the low bits.
        return size_t(h ^ (h >> 29)) & (m_slots.size() - 1);
    }

    void Grow()
    {
        std::vector<Ends> slots = std::move(m_slots);
        std::vector<uint32_t> marks = std::move(m_marks);
        const size_t size = std::max<size_t>(64, slots.size() * 2);
        m_slots.assign(size, Ends{});
        m_marks.assign(size, 0u);
        for (size_t k = 0; k < slots.size(); ++k) {
            // Slots left from earlier passes are dropped here; entries of the current pass are
            // placed again, since their index depends on the table size.
            if (marks[k] != m_pass)
                continue;
            size_t i = SlotOf(slots[k]);
            while (m_marks[i] == m_pass)
                i = (i + 1) & (size - 1);
            m_marks[i] = m_pass;
            m_slots[i] = slots[k];
        }
    }

    std::vector<Ends> m_slots;
    std::vector<uint32_t> m_marks;
    size_t m_count = 0;
    uint32_t m_pass = 0;
};

} // namespace

// ---- construction -------------------------------------------------------------------

uint16_t kLnTp::UnitWordFromSettings() { return uint16_t((IsMetric() ? 1 : 0) | 2); }

int32_t kLnTp::FontHeightFromSettings()
{
    CSettingsMgr* s = TapeSettings();
    const int v = s ? s->GetProfileIntW(L"MeasuringTape", L"FontHeightPts", 7) : 7;
    // The range of a signed byte, which is how Serialize stores the height.
    return std::clamp(v, -128, 127);
}

kLnTp::kLnTp()
{
    UnitWord = UnitWordFromSettings();
    FlagWord |= ShapeFlag::SuppressPrint;
    FontHeightPts = FontHeightFromSettings();
}

kLnTp::kLnTp(const SPoint& start, const SPoint& stop, const SPoint& centre) : kLnWrap(start, stop, centre)
{
    CSettingsMgr* s = TapeSettings();
    // Without a settings manager, or with any value but 1, the band takes the colour 0x00FFFF.
    const bool white = s && s->GetProfileIntW(L"Visual", L"SymbolFillWhite", 0) == 1;
    GetStyle().SetLineColorRGB(white ? 0xFFFFFF : 0x00FFFF, 0);
    UnitWord = UnitWordFromSettings();
    FlagWord |= ShapeFlag::SuppressPrint;
    FontHeightPts = FontHeightFromSettings();
}

kLnTp::kLnTp(const kLnTp& o) : kLnWrap()
{
    // The base part starts out default-built and is filled by CopyFrom; the tape's own fields
    // follow one by one. m_walk and the measured label sizes are not copied, so the first layout
    // of the copy walks its ticks afresh.
    CopyFrom(o);
    // Taken from the settings rather than from o, so a copy can differ from its source when the
    // units were switched in between.
    UnitWord = UnitWordFromSettings();
    ExtentCache = o.ExtentCache;
    FontHeightPts = o.FontHeightPts;
}

// ---- archive ------------------------------------------------------------------------

void kLnTp::Serialize(CArchive& ar)
{
    // The schema byte comes before the base class data, and storing and loading must keep that
    // order. After the unit word, schema 1 holds a print byte, schema 2 a print byte and a font
    // byte, and schema 3 a font byte alone.
    const uint8_t schema = SerializeByte(ar, kSchema);
    kLnWrap::Serialize(ar);
    if (ar.IsStoring()) {
        ar << UnitWord;
        // Clamped before narrowing, because FontHeightPts is a public 32-bit field: 300 is stored
        // as 127 instead of wrapping to 44.
        ar << int8_t(std::clamp<int32_t>(FontHeightPts, -128, 127));
        return;
    }
    // The stored word is read to move the archive past it, then replaced by the current setting.
    ar >> UnitWord;
    UnitWord = UnitWordFromSettings();
    // The byte holds "prints", the opposite of SuppressPrint, so 0 sets the flag. For schema 3
    // this code leaves FlagWord as it stands after the base class has loaded.
    if (schema <= 2) {
        uint8_t print = 0;
        ar >> print;
        if (print == 0)
            FlagWord |= ShapeFlag::SuppressPrint;
        else
            FlagWord &= ~ShapeFlag::SuppressPrint;
    }
    if (schema >= 2) {
        int8_t font = 0;
        ar >> font;
        FontHeightPts = font;
    } else {
        FontHeightPts = FontHeightFromSettings();
    }
    // The loaded geometry may differ from what was laid out before, so neither cached result may
    // survive.
    ExtentCache = WorldRect{};
    m_walk.valid = false;
}

// ---- commands -----------------------------------------------------------------------

void kLnTp::Exec_Command(event_shapeAttrib& e, kCmdMachine& m)
{
    if (GlobalUtil::EqualsNoCase(e.command, L"PRINTFLAG")) {
        // The snapshot must be taken before the flag changes, as it carries the old state into the
        // command added below. When it fails or is empty the flag stays as it was and no command
        // is added.
        std::unique_ptr<ShapeMemBlock> snap = SaveStateToMemory();
        if (!snap || snap->empty())
            return;
        // number1 is zero to keep the tape off paper and non-zero to let it print.
        if (e.number1 == 0)
            FlagWord |= ShapeFlag::SuppressPrint;
        else
            FlagWord &= ~ShapeFlag::SuppressPrint;
        // The snapshot's ownership passes to the command, so snap must not be used afterwards.
        m.AddCommand(new kCmdMorphShape(m.GetOwner(), m.GetPath(), std::move(snap), LoadResString(5530)));
        return;
    }
    if (GlobalUtil::EqualsNoCase(e.command, L"SETDIMENSION")) {
        kLnWrap::Exec_Command(e, m);
        return;
    }
    // Goes past kLnWrap straight to kShape, so a command handled by kLnWrap::Exec_Command reaches
    // it from here only if it is listed above, as SETDIMENSION is.
    kShape::Exec_Command(e, m);
}

int kLnTp::GetPromptText(std::wstring& out) const
{
    out = LoadResString(5082);
    return 1;
}

// ---- geometry -----------------------------------------------------------------------

void kLnTp::Transform(const Matrix& m)
{
    kLnWrap::Transform(m);
    // A zero rectangle makes the next GetExtent lay the tape out again; clearing valid makes that
    // layout repeat the tick walk.
    ExtentCache = WorldRect{};
    m_walk.valid = false;
}

void kLnTp::Scale(double factor)
{
    kLnWrap::Scale(factor);
    ExtentCache = WorldRect{};
    m_walk.valid = false;
    // Scaling also refreshes the unit word, which the other geometric operations leave alone.
    UnitWord = UnitWordFromSettings();
}

void kLnTp::Offset(int32_t dx, int32_t dy)
{
    kLnWrap::Offset(dx, dy);
    ExtentCache = WorldRect{};
    m_walk.valid = false;
}

void kLnTp::RotateAbout(double angle, const SPoint& centre)
{
    kLnWrap::RotateAbout(angle, centre);
    ExtentCache = WorldRect{};
    m_walk.valid = false;
}

void kLnTp::MirrorAboutVertical(int32_t x)
{
    kLnWrap::MirrorAboutVertical(x);
    ExtentCache = WorldRect{};
    m_walk.valid = false;
}

void kLnTp::MirrorAboutHorizontal(int32_t y)
{
    kLnWrap::MirrorAboutHorizontal(y);
    ExtentCache = WorldRect{};
    m_walk.valid = false;
}

void kLnTp::Ntfy_DragEnd(event_mouse& e, kCmdMachine& m)
{
    kLnWrap::Ntfy_DragEnd(e, m);
    // Dropped after the base class has finished the drag, so the next layout starts from the final
    // ends.
    ExtentCache = WorldRect{};
    m_walk.valid = false;
}

void kLnTp::ReleaseTransient()
{
    kLnWrap::ReleaseTransient();
    // The label sizes in m_extents stay; they depend on font and mapping, not on where the tape
    // lies.
    ExtentCache = WorldRect{};
    m_walk.valid = false;
}

// Bounds of the base line alone; the rectangle with ticks and labels comes from GetExtent.
WorldRect kLnTp::GetBounds() const { return kLnWrap::GetBounds(); }

WorldRect kLnTp::GetExtent(SDC& dc, bool fresh) const
{
    if (fresh || IsZero(ExtentCache)) {
        WorldRect out;
        // The cast is needed because a layout sets the line weight and refills m_walk and the
        // label sizes even when it draws nothing. The result is not put in ExtentCache, so until
        // Draw has run each call lays out again.
        return const_cast<kLnTp*>(this)->LayoutTape(out, dc, false);
    }
    return ExtentCache;
}

void kLnTp::Draw(SDC& dc)
{
    // SuppressPrint counts on non-interactive contexts only; the tape still shows in the editing
    // view. Returning here leaves ExtentCache unchanged.
    if (!dc.m_interactive && (FlagWord & ShapeFlag::SuppressPrint))
        return;
    WorldRect out;
    ExtentCache = LayoutTape(out, dc, true);
}

// ---- layout -------------------------------------------------------------------------

SIZE kLnTp::MeasureLabel(SDC& dc, const std::wstring& text)
{
    if (auto it = m_extents.find(text); it != m_extents.end())
        return it->second;
    SIZE ext{1, 1};
    // A failed or empty measurement counts as 1 by 1, so the box placed for the label still has
    // some area. That size is cached like any other.
    if (!dc.GetTextExtentPoint32W(text, &ext) || ext.cx <= 0 || ext.cy <= 0)
        ext = SIZE{1, 1};
    // Caps the cache; beyond kMaxTicks entries texts are still measured but no longer kept.
    if (m_extents.size() < size_t(kMaxTicks))
        m_extents.emplace(text, ext);
    return ext;
}

WorldRect kLnTp::LayoutTape(WorldRect& out, SDC& dc, bool draw)
{
    const DgmScale& scale = dc.GetScale();
    // 1. Label height: in the editing view the labels keep their size on the screen.
    double b = double(FontHeightPts) * 20.0;
    double textZoom = dc.GetTextZoomX();
    bool labels = true;
    if (dc.m_interactive) {
        const double zoom = TapeFinite(dc.GetZoom(), 1.0) > 0 ? dc.GetZoom() : 1.0;
        // Font height is in points and b in twips, 20 to the point. For 7 points b is 140; at zoom
        // 3 it becomes ceil(46.67) = 47, and a text zoom of 2 then makes it 24, giving a font
        // height of -24 and a band of 48 twips.
        b = std::ceil(b / zoom);
        if (!(textZoom != 0) || !std::isfinite(textZoom)) {
            // Reported once for this layout; the band and ticks are drawn without labels.
            DgmScale::ReportDivisorZero(__FILE__, __LINE__);
            labels = false;
            textZoom = 1.0;
        } else {
            b = RoundHalfAwayFromZero(b / textZoom);
        }
    }
    if (!std::isfinite(textZoom) || textZoom == 0)
        textZoom = 1.0;
    const int32_t twips = int32_t(std::clamp<double>(RoundHalfAwayFromZero(b * textZoom), -1e9, 1e9));
    // d is the band's width in world units, derived from the label height; every tick length and
    // label offset below is a multiple of it. The upper bound keeps it within the 16-bit line
    // weight.
    const int32_t d = std::clamp<int32_t>(scale.TwipsToLu(twips), 0, 65535);
    GetStyle().SetLineWeight(uint16_t(d));

    // 2. Band.
    WorldRect covered = kLnWrap::GetExtent(dc, false);
    // The band goes first so that ticks and labels land on top of it. A straight base figure is
    // drawn as a band between the two ends; other outlines are left to the base class.
    if (draw) {
        outlineFigure* base = GetBaseFigure();
        if (base && base->IsStraight()) {
            kStyleSelector sel(dc, GetStyle());
            olLn(Outline.GetStartPoint(), Outline.GetEndPoint()).DrawAsBand(dc);
        } else {
            kLnWrap::Draw(dc);
        }
    }

    // 3. Label font and the black lines of ticks and labels.
    LOGFONTW lf{};
    // A negative lfHeight asks for the height of the characters without internal leading.
    lf.lfHeight = -LONG(std::clamp<double>(b, 0, 1e9));
    lf.lfCharSet = DEFAULT_CHARSET;
    std::wstring face;
    if (CSettingsMgr* s = TapeSettings())
        face = s->GetProfileStringW(L"MeasuringTape", L"TextTypeFace", L"");
    if (face.empty() && SDC::Environment().defaultFace)
        face = SDC::Environment().defaultFace();
    // lfFaceName has room for 32 characters including the final zero.
    face = face.substr(0, 31);
    std::copy(face.begin(), face.end(), lf.lfFaceName);
    lf.lfFaceName[face.size()] = 0;
    // Measured sizes hold for one font and mapping only, so a change of height, face or world
    // units per pixel empties the cache.
    const ExtentKey key{lf.lfHeight, dc.GetWorldPerPixel(), face};
    if (!(key == m_extentKey)) {
        m_extents.clear();
        m_extentKey = key;
    }
    kStyle black;
    black.SetLineColorRGB(0x000000, 0);
    black.SetLineWeight(0);
    kStyleSelector sel(dc, black);
    LOGFONTW savedFont;
    dc.GetLogFont(savedFont);
    dc.SelectLogFont(lf);
    // Puts the caller's font back when the function returns, by whatever route.
    struct FontBack {
        SDC& dc;
        LOGFONTW& font;
        ~FontBack() { dc.SelectLogFont(font); }
    } fontBack{dc, savedFont};

    // 4. Tape unit, thinned when units would lie too close on the output.
    const bool metric = IsMetric();  // the current setting, not the stored unit word
    const int U = metric ? 3 : 2;
    const double unitSize = DgmScale::WorldUnitSize(scale.worldUnit);
    // World units in one foot or metre, rounded to a whole number. If the unit size is not
    // positive, E is 0 and the tick loop does not run.
    double E = unitSize > 0 ? RoundHalfAwayFromZero(double(scale.unitsPerUnit) * DgmScale::WorldUnitSize(U) / unitSize)
                            : 0.0;
    const double p = dc.GetWorldPerPixel() > 0 ? dc.GetWorldPerPixel() : 1.0;
    int step = 1;
    // Fewer than 2 pixels per unit leaves a tick for every tenth unit, fewer than 4 one for every
    // fifth. With 3 pixels per unit, step is 5 and the ticks stand 15 pixels apart.
    if (E / p < 2) {
        step = 10;
        E *= 10;
    } else if (E / p < 4) {
        step = 5;
        E *= 5;
    }
    // Labels go to multiples of P. Thinned by 10, every tick qualifies; thinned by 5, every tick
    // does in metric but just every other one in feet.
    const int P = metric ? 5 : 10;

    // 5. Sides.
    const double L = TapeFinite(Outline.GetLength(), 0.0);
    const SPoint mid = Outline.GetPointAtDistance(L / 2);
    const SPoint plus = Outline.OffsetPerpendicular(mid, double(d));
    const SPoint minus = Outline.OffsetPerpendicular(mid, -double(d));
    // Picks the upper side of the tape for ticks and labels whichever way it was drawn. For a line
    // running left to right the left side is higher, so s is -1 and labelOffset is positive, which
    // is to the left. A vertical line ties and gets 1.
    const double s = minus.y >= plus.y ? 1.0 : -1.0;
    const double base = s * d / 2.0;
    // The second d / 2 is an integer division: d = 7 gives 3.5 + 3 = 6.5.
    const double labelOffset = -s * (d / 2.0 + d / 2);

    // 6. Ticks, sub-ticks and labels. The walk over every tick (labels placed so that
    // none overlaps the last one placed, the rectangle covered) is kept while its inputs
    // stay the same; drawing then visits only the ticks that can reach the clip box.
    const int linear = UsLinearStyle();
    const double subLimit = dc.m_interactive ? 5.0 : 10.0;
    const double J = (linear != 0 && linear != 2 && linear != 3) ? E / 10 : E / 12;
    // Sub-ticks need more than 5 pixels between them in the editing view and more than 10
    // elsewhere. Thinned ticks stand less than 20 pixels apart, so sub-ticks can appear only when
    // step is 1.
    const bool subTicksOn = J > 0 && J / p > subLimit;
    // Gives the far end of a tick as an offset from the outline. All ticks start at base; with s =
    // 1 and d = 100 that is +50, and they end at -50, at -100 for multiples of 5, or at -150 for
    // multiples of P. The label flag means a number is due, not that it finds room.
    auto tickEnd = [&](int64_t F, bool& label) {
        label = false;
        if (F % 5 != 0)
            return -s * d / 2.0;
        if (F % P == 0) {
            label = true;
            return -1.5 * s * d;
        }
        return -s * d;
    };
    // The midpoint belongs in the key because two arcs can share both ends and the length yet
    // bulge to opposite sides.
    const WalkKey walkKey{Outline.GetStartPoint(), Outline.GetEndPoint(), mid, L, d, s, E, p, subLimit,
                          step, P, linear, labels, metric};
    if (!m_walk.valid || !(m_walk.key == walkKey)) {
        TickWalk w;
        w.key = walkKey;
        auto cover = [&w](const SPoint& pt) {
            if (!w.anyPoint) {
                w.anyPoint = true;
                w.cover = WorldRect{pt.x, pt.y, pt.x, pt.y};
            } else {
                AddPoint(w.cover, pt);
            }
        };
        WorldRect lastBox{};
        bool placed = false;
        int subTicks = 0;
        // Two shortcuts below hold for the points of a plain line or a straight arc.
        const outlineFigure* baseFigure = GetBaseFigure();
        const bool straight = baseFigure && baseFigure->IsStraight() &&
                              (baseFigure->GetRuntimeClass() == RUNTIME_CLASS(olArc) ||
                               baseFigure->GetRuntimeClass() == RUNTIME_CLASS(olLn));
        // On a level line a label's box holds, within a unit, the point 2 pixels past
        // its tick at the label's height, and reaches from there along the line, however
        // wide the label: a label whose point lies well inside the last box placed
        // overlaps it and is skipped unmeasured.
        const SPoint a0 = Outline.GetStartPoint(), a1 = Outline.GetEndPoint();
        const bool level = straight && a0.y == a1.y && a0.x != a1.x;
        auto surelyOverlapsLast = [&](double t) {
            if (!placed || !level)
                return false;
            const SPoint q = TapePointAlong(Outline, t + 2 * p, labelOffset);
            return int64_t(q.x) - 2 > lastBox.left && int64_t(q.x) + 2 < lastBox.right && q.y > lastBox.bottom &&
                   q.y < lastBox.top;
        };
        // On a straight line each coordinate of a point a fixed distance to the side
        // moves one way along the line, so the ticks (and sub-ticks) of one length
        // cover the rectangle of the first and the last of them.
        struct Span {
            bool any = false;
            double first = 0, last = 0, end = 0;
            void Add(double t, double e)
            {
                if (!any) {
                    first = t;
                    any = true;
                }
                last = t;
                end = e;
            }
        } spans[4];  // sub-ticks, then ticks by their three lengths
        const std::wstring unitText = LoadResString(metric ? 6650 : 6652);
        for (int n = 0; E > 0 && L > 0 && n < kMaxTicks; ++n) {
            // Multiplied rather than summed, so rounding does not build up along a long tape. The
            // end itself gets no tick: L = 100 with E = 10 gives ticks at 0 to 90.
            const double t = n * E;
            if (!(t < L))
                break;
            ++w.ticks;
            const int64_t F = int64_t(n) * step;
            bool label = false;
            const double end = tickEnd(F, label);
            if (subTicksOn) {
                if (subTicks >= kMaxTicks && w.budgetTick == INT32_MAX) {
                    w.budgetTick = n;
                    w.budgetUsed = subTicks;
                }
                const int before = subTicks;
                for (double u = t; u < t + E && u < L && subTicks < kMaxTicks; u += J, ++subTicks) {
                    if (straight) {
                        spans[0].Add(u, -s * d / 10.0);
                        continue;
                    }
                    cover(TapePointAlong(Outline, u, base));
                    cover(TapePointAlong(Outline, u, -s * d / 10.0));
                }
                // Remembers where the budget ran out so that drawing can stop at the same
                // sub-tick. With 12 sub-ticks per tick, ticks 0 to 8332 use 99996, so budgetTick
                // is 8333, budgetUsed is 99996 and 4 more are drawn there.
                if (subTicks >= kMaxTicks && w.budgetTick == INT32_MAX) {
                    w.budgetTick = n;
                    w.budgetUsed = before;
                }
            }
            if (label && labels && !surelyOverlapsLast(t)) {
                wchar_t buf[64];
                if (F == 0)
                    std::swprintf(buf, 64, L"%d %ls", 0, unitText.c_str());
                else
                    std::swprintf(buf, 64, L"%lld", static_cast<long long>(F));
                std::wstring text = buf;
                const SIZE ext = MeasureLabel(dc, text);
                const int32_t lw = ext.cx, lh = ext.cy;
                // The centre lies half a label width past the tick plus a gap of 2 pixels, so on a
                // level tape the text begins just beyond its tick.
                const SPoint c = TapePointAlong(Outline, t + 2 * p + lw / 2, labelOffset);
                // Halves are rounded up so the box is never narrower than the text: a width of 41
                // reaches 21 to each side. Saturation keeps boxes near the coordinate limits from
                // wrapping round.
                const WorldRect box{SaturatingAdd(c.x, -int64_t((lw + 1) / 2)), SaturatingAdd(c.y, (lh + 1) / 2),
                                    SaturatingAdd(c.x, (lw + 1) / 2), SaturatingAdd(c.y, -int64_t((lh + 1) / 2))};
                // Testing the last placed label alone decides; a label that does not fit is
                // dropped and lastBox stays, so the next one is tried against the same box.
                if (!placed || !Overlaps(box, lastBox)) {
                    placed = true;
                    lastBox = box;
                    w.reach = std::max({w.reach, lw, lh});
                    // This copy has to come before the move of text into PlacedLabel below.
                    w.labels.push_back(text);
                    w.placed.push_back(PlacedLabel{n, box, std::move(text)});
                    cover(SPoint(box.left, box.top));
                    cover(SPoint(box.right, box.bottom));
                }
            }
            if (straight) {
                spans[F % 5 != 0 ? 1 : label ? 3 : 2].Add(t, end);
                continue;
            }
            cover(TapePointAlong(Outline, t, base));
            cover(TapePointAlong(Outline, t, end));
        }
        // Straight outlines add their tick points here, from the first and last tick of each
        // length, instead of at every tick in the loop.
        for (const Span& span : spans) {
            if (!span.any)
                continue;
            for (double t : {span.first, span.last}) {
                cover(TapePointAlong(Outline, t, base));
                cover(TapePointAlong(Outline, t, span.end));
            }
        }
        m_walk = std::move(w);
        // Set after the move, because w was built with valid false and the assignment overwrites
        // the member.
        m_walk.valid = true;
    }
    if (m_walk.anyPoint) {
        AddPoint(covered, SPoint(m_walk.cover.left, m_walk.cover.top));
        AddPoint(covered, SPoint(m_walk.cover.right, m_walk.cover.bottom));
    }

    if (draw && m_walk.ticks > 0) {
        // The clip box grown by twice the band, so that a label cut by its edge is drawn
        // (a label is drawn when its box meets it), and grown by the thin pen's reach for
        // the tick lines (a tick is drawn when its line's box meets that).
        WorldRect clip{INT32_MIN, INT32_MAX, INT32_MAX, INT32_MIN};
        WorldRect lineClip = clip;
        bool clipped = false;
        // When the clip box is empty the bounds stay at the full integer range, and every tick is
        // visited.
        if (RECT c; dc.GetClipBox(&c) != NULLREGION && c.right > c.left) {
            auto grown = [&c](int64_t g) {
                return WorldRect{SaturatingAdd(int32_t(std::min(c.left, c.right)), -g),
                                 SaturatingAdd(int32_t(std::max(c.top, c.bottom)), g),
                                 SaturatingAdd(int32_t(std::max(c.left, c.right)), g),
                                 SaturatingAdd(int32_t(std::min(c.top, c.bottom)), -g)};
            };
            clip = grown(int64_t(d) * 2 + 1);
            SdcLogPen pen;
            dc.GetLogPen(pen);
            // The smaller margin wins: with a pen of width 0, p = 10 and d = 100 it is 42 rather
            // than 201.
            lineClip = grown(std::min(std::abs(int64_t(pen.lopnWidth.x)) + int64_t(std::ceil(4.0 * p)) + 2,
                                      int64_t(d) * 2 + 1));
            clipped = true;
        }
        auto meetsRect = [](const WorldRect& r, const SPoint& a, const SPoint& z) {
            return std::max(a.x, z.x) >= r.left && std::min(a.x, z.x) <= r.right && std::max(a.y, z.y) >= r.bottom &&
                   std::min(a.y, z.y) <= r.top;
        };
        auto meets = [&](const SPoint& a, const SPoint& z) { return meetsRect(clip, a, z); };
        // A tick line is drawn when it meets the clip and no line with the same ends in
        // pixels was drawn before (ticks of a degenerate outline pile up on a few spots).
        thread_local DrawnEnds drawnLines;
        drawnLines.Begin();
        // Tick lines in a plain pen are gathered and drawn together before each label
        // and at the end, as the single calls would draw them.
        const bool gather = dc.m_dashKind == 0 || (dc.m_dashUnit == 0 && dc.m_dashKind >= 1 && dc.m_dashKind <= 4);
        // Keeps its storage between draws on a thread, so it must be emptied before use.
        thread_local std::vector<POINT> gathered;
        gathered.clear();
        auto flushTicks = [&] {
            if (!gathered.empty())
                LineToEachPair(dc, gathered.data(), int(gathered.size() / 2));
            gathered.clear();
        };
        auto tickLine = [&](const SPoint& a, const SPoint& z) {
            if (!meetsRect(lineClip, a, z))
                return;
            const std::array<int64_t, 4> ends{std::llround(a.x / p), std::llround(a.y / p), std::llround(z.x / p),
                                              std::llround(z.y / p)};
            // Checked after the clip test, so lines outside the clip box take no room in the set.
            if (!drawnLines.Insert(ends))
                return;
            if (gather) {
                gathered.insert(gathered.end(), {POINT{a.x, a.y}, POINT{z.x, z.y}});
                return;
            }
            dc.MoveTo(a);
            dc.LineTo(z);
        };
        int first = 0, last = m_walk.ticks - 1;
        if (clipped && Outline.IsStraight() && L > 0) {
            // Everything a tick draws lies within `reach` of its point on the line; keep
            // the ticks whose points lie in the clip box grown by that much.
            const double reach = E + 4.0 * p + 2.0 * m_walk.reach + 4.0 * d + 16.0;
            const SPoint a0 = Outline.GetStartPoint(), a1 = Outline.GetEndPoint();
            const double ux = (double(a1.x) - a0.x) / L, uy = (double(a1.y) - a0.y) / L;
            double lo = 0, hi = L;
            // Narrows lo..hi to the stretch of the line, measured from its start, that lies
            // between two parallel limits. A line parallel to them is either wholly inside, which
            // changes nothing, or outside, where hi = -1 makes the range empty because lo is at
            // least 0.
            auto slab = [&lo, &hi](double origin, double dir, double from, double to) {
                if (std::fabs(dir) < 1e-12) {
                    if (origin < from || origin > to)
                        hi = -1;
                    return;
                }
                double t0 = (from - origin) / dir, t1 = (to - origin) / dir;
                if (t0 > t1)
                    std::swap(t0, t1);
                lo = std::max(lo, t0);
                hi = std::min(hi, t1);
            };
            slab(a0.x, ux, double(clip.left) - reach, double(clip.right) + reach);
            slab(a0.y, uy, double(clip.bottom) - reach, double(clip.top) + reach);
            if (!(lo <= hi)) {
                first = 1;
                last = 0;
            } else {
                // One tick is added at each end against rounding. With E = 100, lo = 200 and hi =
                // 500 this visits ticks 1 to 6, held to the ticks that exist.
                first = int(std::clamp(std::floor(lo / E) - 1, 0.0, double(last)));
                last = int(std::clamp(std::ceil(hi / E) + 1, 0.0, double(last)));
            }
        }
        // The binary search relies on the walk having added labels in rising tick order.
        auto nextLabel = std::lower_bound(m_walk.placed.begin(), m_walk.placed.end(), first,
                                          [](const PlacedLabel& l, int n) { return l.tick < n; });
        for (int n = first; n <= last; ++n) {
            const double t = n * E;
            const int64_t F = int64_t(n) * step;
            bool label = false;
            const double end = tickEnd(F, label);
            if (subTicksOn && n <= m_walk.budgetTick) {
                // At the budget tick the count resumes from the walk's total; earlier ticks start
                // from 0 because the budget cannot run out in them.
                int subTicks = n == m_walk.budgetTick ? m_walk.budgetUsed : 0;
                for (double u = t; u < t + E && u < L && subTicks < kMaxTicks; u += J, ++subTicks) {
                    const SPoint a = TapePointAlong(Outline, u, base);
                    const SPoint z = TapePointAlong(Outline, u, -s * d / 10.0);
                    tickLine(a, z);
                }
            }
            if (nextLabel != m_walk.placed.end() && nextLabel->tick == n) {
                const WorldRect& box = nextLabel->box;
                if (meets(SPoint(box.left, box.top), SPoint(box.right, box.bottom))) {
                    // Ticks gathered so far are drawn before the text, which keeps the order in
                    // which ticks and labels cover each other.
                    flushTicks();
                    dc.DrawTextAt(box.left, box.top, nextLabel->text);
                }
                // Moves on even when the label lay outside the clip box; otherwise later labels
                // would never match their tick.
                ++nextLabel;
            }
            const SPoint a = TapePointAlong(Outline, t, base);
            const SPoint z = TapePointAlong(Outline, t, end);
            tickLine(a, z);
        }
        flushTicks();
    }
    out = covered;
    return covered;
}
