/*
 * Gathers drawing settings into working copies, pushes those that differ into the device context,
 * and later undoes them. The style elements write through accessors that record the context's
 * current value on first use and mark the group in m_captured. Apply compares each captured group
 * with its saved value and marks the ones it really sets in m_selected, which is what Restore goes
 * by. The gradient travels separately, tracked by m_gradientSaved and m_gradientBuilt. Nested
 * selectors must end in reverse order of creation, since each puts back what it found.
 */
#include "shapes/style_selector.h"

#include <cstring>

#include "shapes/style.h"
#include "shapes/style_elements.h"

// The elements have finished writing before Apply runs, so several writes to one group reach the
// context as a single final value. Both arguments are kept by reference and must outlive the
// selector.
kStyleSelector::kStyleSelector(SDC& dc, const kBaseStyle& chain) : m_dc(dc), m_chain(chain)
{
    // Elements only read themselves while they contribute.
    const_cast<kBaseStyle&>(chain).ApplyToSelector(*this);
    Apply();
    ApplyGradient();
}

kStyleSelector::~kStyleSelector()
{
    Restore();
}

// Hands out the working copy for editing in place, while m_savedFont keeps the original for Apply
// and Restore. The captured bit makes later calls return the edits so far instead of rereading the
// context. Edits made after construction are not selected.
LOGFONTW& kStyleSelector::Font()
{
    if (!Captured(kFont)) {
        m_dc.GetLogFont(m_savedFont);
        m_font = m_savedFont;
        m_captured |= kFont;
    }
    return m_font;
}

SdcLogPen& kStyleSelector::Pen()
{
    if (!Captured(kPen)) {
        m_dc.GetLogPen(m_savedPen);
        m_pen = m_savedPen;
        m_captured |= kPen;
    }
    return m_pen;
}

LOGBRUSH& kStyleSelector::Brush()
{
    if (!Captured(kBrush)) {
        m_dc.GetLogBrush(m_savedBrush);
        m_brush = m_savedBrush;
        m_captured |= kBrush;
    }
    return m_brush;
}

// Goes through Brush() so that the original is captured first. The colour is left as it is,
// because a changed lbStyle is enough for Apply to select the brush.
void kStyleSelector::SelectNullBrush()
{
    LOGBRUSH& b = Brush();
    b.lbStyle = BS_NULL;
    b.lbHatch = 0;
}

// Saves on the first write and overwrites the working value on every write: colour A followed by B
// leaves B to apply and the context's original to restore. It expands to two statements, so under
// an unbraced if the assignment would run regardless.
#define CAPTURE_SET(group, member, saved, current, value)                                                  \
    if (!Captured(group)) {                                                                                \
        saved = current;                                                                                   \
        m_captured |= group;                                                                               \
    }                                                                                                      \
    member = value

// Saves the context's own field, not the colour read back from the device, which may be mapped and
// would then not compare equal to c.
void kStyleSelector::SetBkColor(COLORREF c)
{
    CAPTURE_SET(kBkColor, m_bkColor, m_savedBkColor, m_dc.m_bkColor, c);
}
void kStyleSelector::SetBkMode(int mode)
{
    CAPTURE_SET(kBkMode, m_bkMode, m_savedBkMode, m_dc.GetBkMode(), mode);
}
void kStyleSelector::SetRop2(int rop)
{
    CAPTURE_SET(kRop, m_rop, m_savedRop, m_dc.GetROP2(), rop);
}
void kStyleSelector::SetPatternTextColor(COLORREF c)
{
    CAPTURE_SET(kPatternText, m_patternText, m_savedPatternText, m_dc.m_dcTextColor, c);
}
void kStyleSelector::SetTextColor(COLORREF c)
{
    CAPTURE_SET(kTextColor, m_textColor, m_savedTextColor, m_dc.m_textColor, c);
}
void kStyleSelector::SetTextBkColor(COLORREF c)
{
    CAPTURE_SET(kTextBk, m_textBk, m_savedTextBk, m_dc.m_textBkColor, c);
}
void kStyleSelector::SetHAlign(uint8_t a)
{
    CAPTURE_SET(kHAlign, m_hAlign, m_savedHAlign, m_dc.m_hAlign, a);
}
void kStyleSelector::SetVAlign(uint8_t a)
{
    CAPTURE_SET(kVAlign, m_vAlign, m_savedVAlign, m_dc.m_vAlign, a);
}

#undef CAPTURE_SET

namespace {
// Sets the field and the mapped device colour together so that they agree. The qualified call
// bypasses SDC::SetTextColor, which serves the separate kTextColor group.
void SetPatternText(SDC& dc, COLORREF c)
{
    dc.m_dcTextColor = c;
    dc.CDC::SetTextColor(dc.MapColor(c));
}
} // namespace

void kStyleSelector::Apply()
{
    if (Captured(kFont) && std::memcmp(&m_font, &m_savedFont, sizeof m_font) != 0) {
        m_dc.SelectLogFont(m_font);
        m_selected |= kFont;
    }
    if (Captured(kPen)) {
        // Width and dashes exclude each other. If a pixel covers at least dashUnit world units,
        // the pen gets width 0 and keeps its style; otherwise it keeps its width and turns solid.
        // With dashUnit 3, a scale of 5 gives a dashed hairline and a scale of 1 a solid pen.
        if (m_dc.GetWorldPerPixel() >= m_pen.dashUnit) {
            m_pen.lopnWidth.x = 0;
            m_pen.lopnWidth.y = 0;
        } else {
            m_pen.lopnStyle = PS_SOLID;
        }
        // Compared after the adjustment above, which can by itself make the pen differ from the
        // saved one.
        if (std::memcmp(&m_pen, &m_savedPen, sizeof m_pen) != 0) {
            m_dc.SelectLogPen(m_pen);
            m_selected |= kPen;
        }
    }
    if (Captured(kBrush) && (m_brush.lbStyle != m_savedBrush.lbStyle || m_brush.lbColor != m_savedBrush.lbColor ||
                             m_brush.lbHatch != m_savedBrush.lbHatch)) {
        m_dc.SelectLogBrush(m_brush);
        m_selected |= kBrush;
    }
    if (Captured(kBkColor) && m_bkColor != m_savedBkColor) {
        m_dc.SetBkColor(m_bkColor);
        m_selected |= kBkColor;
    }
    if (Captured(kBkMode) && m_bkMode != m_savedBkMode) {
        m_dc.CDC::SetBkMode(m_bkMode);
        m_selected |= kBkMode;
    }
    if (Captured(kRop) && m_rop != m_savedRop) {
        m_dc.SetROP2(m_rop);
        m_selected |= kRop;
    }
    if (Captured(kPatternText) && m_patternText != m_savedPatternText) {
        SetPatternText(m_dc, m_patternText);
        m_selected |= kPatternText;
    }
    if (Captured(kTextColor) && m_textColor != m_savedTextColor) {
        m_dc.SetTextColor(m_textColor);
        m_selected |= kTextColor;
    }
    if (Captured(kTextBk) && m_textBk != m_savedTextBk) {
        m_dc.m_textBkColor = m_textBk;
        m_selected |= kTextBk;
    }
    if (Captured(kHAlign) && m_hAlign != m_savedHAlign) {
        m_dc.m_hAlign = m_hAlign;
        m_selected |= kHAlign;
    }
    if (Captured(kVAlign) && m_vAlign != m_savedVAlign) {
        m_dc.m_vAlign = m_vAlign;
        m_selected |= kVAlign;
    }
}

void kStyleSelector::ApplyGradient()
{
    const auto* fill = DynamicDowncast<ksFill>(m_chain.FindFill());
    if (!fill)
        return;
    // An outer gradient is set aside for any fill, even a plain one, so that its mesh is not taken
    // for this shape's. It has to be copied before ClearGradient.
    if (!m_dc.m_gradientVertices.empty() && !m_dc.m_gradientTriangles.empty()) {
        m_savedVertices = m_dc.m_gradientVertices;
        m_savedTriangles = m_dc.m_gradientTriangles;
        m_savedGradientRect = m_dc.m_gradientRect;
        m_dc.ClearGradient();
        m_gradientSaved = true;
    }
    // The rectangle must be set on the fill before the selector is constructed. An empty one
    // leaves m_gradientBuilt false, which tells the caller to fill the ordinary way.
    const kRect& r = fill->GradientRect;
    if (r.width <= 0 || r.height <= 0)
        return;
    if (FillPattern::IsLinear(fill->Pattern)) {
        // Stops live in a per-thread list so a warm draw allocates nothing.
        thread_local std::vector<GradientTransition> transitions;
        thread_local std::vector<SdcGradientStop> stops;
        transitions.clear();
        stops.clear();
        if (!fill->GetGradientTransitions(transitions))
            return;
        for (const auto& t : transitions)
            stops.push_back(SdcGradientStop{t.position, COLORREF(t.colour.GetEffectiveColor())});
        m_gradientBuilt = m_dc.BuildLinearGradient(r, stops) != 0;
    } else if (FillPattern::IsRadial(fill->Pattern)) {
        viColor c2(0xFFFFFF, 0), c4(0xFFFFFF, 0);
        double x = 0, y = 0;
        if (!fill->GetGradientEnds(c2, c4, x, y))
            return;
        m_gradientBuilt = m_dc.BuildRadialGradient(r, x, y, COLORREF(c4.GetEffectiveColor()),
                                                   COLORREF(c2.GetEffectiveColor()), fill->GetFillAngle()) != 0;
    }
}

// Tests m_selected and not m_captured, because a group captured but found equal was not touched.
// The saved gradient is moved out, so this can run just once.
void kStyleSelector::Restore()
{
    if (m_selected & kFont)
        m_dc.SelectLogFont(m_savedFont);
    if (m_selected & kPen)
        m_dc.SelectLogPen(m_savedPen);
    if (m_selected & kBrush)
        m_dc.SelectLogBrush(m_savedBrush);
    if (m_selected & kBkColor)
        m_dc.SetBkColor(m_savedBkColor);
    if (m_selected & kBkMode)
        m_dc.CDC::SetBkMode(m_savedBkMode);
    if (m_selected & kRop)
        m_dc.SetROP2(m_savedRop);
    if (m_selected & kPatternText)
        SetPatternText(m_dc, m_savedPatternText);
    if (m_selected & kTextColor)
        m_dc.SetTextColor(m_savedTextColor);
    if (m_selected & kTextBk)
        m_dc.m_textBkColor = m_savedTextBk;
    if (m_selected & kHAlign)
        m_dc.m_hAlign = m_savedHAlign;
    if (m_selected & kVAlign)
        m_dc.m_vAlign = m_savedVAlign;
    if (m_gradientBuilt)
        m_dc.ClearGradient();
    if (m_gradientSaved) {
        m_dc.ClearGradient();
        m_dc.m_gradientVertices = std::move(m_savedVertices);
        m_dc.m_gradientTriangles = std::move(m_savedTriangles);
        m_dc.m_gradientRect = m_savedGradientRect;
    }
}
