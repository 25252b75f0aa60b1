// kCfWrap: data, archive, bounds, hit testing, drawing, geometry and copying.
#include "figures/cf_wrap.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cwchar>
#include <cwctype>
#include <exception>
#include <memory>
#include <span>
#include <vector>

#include "core/settings_mgr.h"
#include "figures/closed_figures.h"
#include "figures/crosswalk.h"
#include "figures/figure_xml.h"
#include "figures/fill_xml.h"
#include "figures/figure_ui.h"
#include "figures/ol_arc.h"
#include "figures/poly.h"
#include "figures/shape_makers.h"
#include "figures/wrap_outline.h"
#include "platform/archive/archive.h"
#include "platform/xml/xml_cursor.h"
#include "shapes/drawing_context.h"
#include "shapes/shape_property_table.h"
#include "shapes/style_elements.h"
#include "shapes/style_selector.h"
#include "shapes/text_style.h"
#include "shapes/shape_svg_paint.h"

// Makes a shape out of one owned closed figure: the figure supplies the outline, the inherited
// style supplies line, fill and text, and Flags chooses how text is fitted. Queries, hit tests and
// geometry calls go to the figure and are then corrected for line width, laid-out text and the
// gradient. Drawing first stores the gradient box in the fill, then selects the style, paints the
// figure and lays out the text over it. Changes other than a plain move drop the cached rotate
// point. Operations that turn or distort the shape read the gradient's focus or axis beforehand,
// because both are worked out from the current figure. A wrapper may hold no figure, and the
// public geometry and drawing calls then do nothing.
IMPLEMENT_SERIAL(kCfWrap, kShape, 1)

namespace {

// An exact copy of a figure through the archive (a figure's own copy may start some of
// its state afresh); the figure's copy when the round trip fails.
closedFigure* CfWrapExactFigureCopy(const closedFigure& figure)
{
    // The caller owns the result. The copy is written and read back in memory, so it carries
    // whatever the figure's own serialization stores.
    try {
        CArchive out;
        out.WriteObject(&figure);
        const std::vector<uint8_t> bytes = out.TakeStoredBytes();
        // The span does not own its bytes, so the named vector has to live until the read is done.
        CArchive in{std::span<const uint8_t>(bytes)};
        if (std::unique_ptr<closedFigure> copy = in.ReadObject<closedFigure>())
            return copy.release();
    } catch (const std::exception&) {
    }
    // Reached after a caught exception and also when the read yields null. The result can still be
    // null if the clone is not a closedFigure, so callers should be ready for that.
    return dynamic_cast<closedFigure*>(figure.Clone());
}

// The closed-figure maker of the figures: every closed figure's CreateShape answers a
// kCfWrap owning it.
const bool g_closedMakerInstalled = [] {
    // Runs during static initialization of this translation unit, so no explicit setup call is
    // needed. The new wrapper takes over the figure pointer it is given.
    FigureShapeMakers::SetClosed([](closedFigure* f) -> kShape* { return new kCfWrap(f); });
    return true;
}();

// Compares lengths first, so the loop can index both strings with one counter. Case folding is per
// character through towlower and follows the current C locale; b must not be null.
bool NoCaseEquals(const std::wstring& a, const wchar_t* b)
{
    const std::wstring bb(b);
    if (a.size() != bb.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::towlower(a[i]) != std::towlower(bb[i]))
            return false;
    return true;
}

// Integer division drops the fraction toward zero, so a line weight of 5 gives 2 and -5 gives -2.
// Callers that need the whole line covered add 1 to make up for the lost half.
int32_t Half(int32_t v)
{
    return v / 2;
}

// World y grows upward, so top is the larger value: a positive d raises top and lowers bottom, and
// a negative d shrinks the rectangle. The sums are done in 64 bits and clamped, so an edge near
// the int32 limit sticks there instead of wrapping. Shrinking by more than half the size is not
// checked and swaps the edges.
WorldRect Grow(const WorldRect& r, int64_t d)
{
    auto c = [](int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
    return WorldRect{c(r.left - d), c(r.top + d), c(r.right + d), c(r.bottom - d)};
}

// The gradient diagnostic setting ([User] GradientDiag).
int GradientDiag()
{
    // Without a settings manager the diagnostic stays off.
    CSettingsMgr* s = DgmScale::Environment().userSettings;
    return s ? s->GetProfileInt(L"User", L"GradientDiag", 0) : 0;
}

} // namespace

double NormalizeWrapAngle(double a)
{
    return NormalizeAngle(a, 3);
}

// The cast also accepts classes derived from cfRect and gives false for null. It looks at the
// figure itself, not at what GetBaseFigure() would find inside it.
bool IsRectFigure(const closedFigure* f)
{
    return dynamic_cast<const cfRect*>(f) != nullptr;
}

bool IsCircleFigure(const closedFigure* f)
{
    return dynamic_cast<const cfCirc*>(f) != nullptr;
}

// ---- construction -------------------------------------------------------------------

kCfWrap::kCfWrap() = default;

kCfWrap::kCfWrap(const SPoint& centre, int32_t width, int32_t height)
    : m_figure(new cfRect(centre, width, height, 0.0))
{
}

kCfWrap::kCfWrap(const WorldRect& rect) : m_figure(new cfRect(rect)) {}

// Takes ownership of the pointer; null is accepted and gives a wrapper without a figure.
kCfWrap::kCfWrap(closedFigure* figure) : m_figure(figure) {}

// The base is default constructed, not copied, so everything kShape holds has to arrive through
// CopyAttributesFrom. The figure goes through the archive copy, so state that its own Clone might
// reset is kept.
kCfWrap::kCfWrap(const kCfWrap& other) : kShape()
{
    if (other.m_figure)
        m_figure.reset(CfWrapExactFigureCopy(*other.m_figure));
    kCfWrap::CopyAttributesFrom(other);
}

kCfWrap::~kCfWrap() = default;

closedFigure* kCfWrap::GetBaseFigure() const
{
    return BaseFigureOf(m_figure.get());
}

void kCfWrap::Ntfy_Command(const kCmd& done, kShapeManager* layer)
{
    if (m_figure)
        m_figure->Ntfy_Command(&done, layer, this);
}

void kCfWrap::SetVerticalSpan(const WorldRect& r)
{
    if (!m_figure)
        return;
    m_figure->SetVerticalSpan(r);
    ReleaseTransient();
}

// Takes ownership, so the pointer must belong to nobody else. Null is ignored and the present
// figure stays, which means this call cannot empty a wrapper.
void kCfWrap::SetFigure(closedFigure* figure)
{
    if (!figure)
        return;
    m_figure.reset(figure);
    ReleaseTransient();
}

void kCfWrap::CopyFrom(const kCfWrap& other)
{
    if (&other == this)
        return;
    // Attributes are taken over even if the source has no figure or its copy fails; in those cases
    // the old figure remains, combined with the new attributes.
    CopyAttributesFrom(other);
    if (other.m_figure) {
        if (closedFigure* c = CfWrapExactFigureCopy(*other.m_figure))
            m_figure.reset(c);
    }
    ReleaseTransient();
}

// A preview of another class is ignored without any report.
void kCfWrap::CopyFromPreview(const kShape& preview)
{
    if (auto* wrap = dynamic_cast<const kCfWrap*>(&preview))
        CopyFrom(*wrap);
}

// Gives a writable fill from a const method, which is how const callers get at the style's own
// element. Null means there is no fill or it is not a ksFill, so the result needs a check.
ksFill* kCfWrap::GetFill() const
{
    return dynamic_cast<ksFill*>(const_cast<kStyle&>(GetStyle()).FindFill());
}

// The value 0 covers both a missing fill and a fill whose Pattern is 0. Code that uses GetFill()
// unchecked after an IsLinear or IsRadial test depends on 0 being neither of them.
int kCfWrap::FillPattern() const
{
    const ksFill* f = GetFill();
    return f ? f->Pattern : 0;
}

ksText* kCfWrap::GetTextElement() const
{
    return dynamic_cast<ksText*>(const_cast<kStyle&>(GetStyle()).FindText());
}

// ---- archive --------------------------------------------------------------------------

void kCfWrap::Serialize(CArchive& ar)
{
    // Field order is the format: schema byte, flags, base class, figure. The loading half below
    // has to read them in the same order.
    if (ar.IsStoring()) {
        SerializeByte(ar, kSchema);
        SerializeOptionalUInt(ar, Flags, kSchema, 2);
        kShape::Serialize(ar);
        ar.WriteObject(m_figure.get());
        return;
    }
    const uint8_t schema = SerializeByte(ar, 0);
    // Checked before any member is touched, so a rejected archive leaves this shape as it was.
    if (schema == 0)
        throw ArchiveException(ArchiveException::badSchema, "kCfWrap schema 0");
    // Reading into a zeroed local means that an archive without the flags field clears Flags and
    // does not leave this object's earlier value in place.
    uint32_t flags = 0;
    SerializeOptionalUInt(ar, flags, schema, 2);
    Flags = flags;
    kShape::Serialize(ar);
    // The old figure is gone before the new one is read, so an exception from here on leaves the
    // shape without a figure.
    m_figure.reset();
    std::unique_ptr<closedFigure> f = ar.ReadObject<closedFigure>();
    if (!f)
        throw ArchiveException(ArchiveException::badClass, "kCfWrap without a figure");
    m_figure = std::move(f);
    ReleaseTransient();
    // Crosswalks stored before schema 3 get the street-border flag switched on; from schema 3 the
    // stored bit counts. This has to wait until the figure is loaded, because its type decides.
    if (schema < 3 && CrosswalkOps::Is(m_figure.get()))
        Exec_FlagSet(CfWrapFlag::kGroup, CfWrapFlag::SnapToStreetBdr, true);
}

// A shorter form without schema byte, flags or base class data: the figure, then the fill as XML
// text. The new figure replaces the old one only after a successful read, so a failed read keeps
// the present figure, unlike Serialize.
void kCfWrap::SerializeBody(CArchive& ar)
{
    if (ar.IsStoring()) {
        ar.WriteObject(m_figure.get());
        const ksFill* fill = GetFill();
        // A string is written even when there is no fill, so the reader finds the same number of
        // items.
        ar.WriteString(fill ? WriteFillXml(*fill) : std::wstring());
        return;
    }
    std::unique_ptr<closedFigure> f = ar.ReadObject<closedFigure>();
    if (!f)
        throw ArchiveException(ArchiveException::badClass, "kCfWrap body without a figure");
    m_figure = std::move(f);
    ReleaseTransient();
    // Read before looking for a fill, so the archive moves past the string even when this shape
    // has nothing to apply it to.
    const std::wstring text = ar.ReadString();
    if (ksFill* fill = GetFill(); fill && !text.empty())
        ReadFillXml(*fill, text); // a description that does not parse is skipped
}

// ---- flags, properties, copying -------------------------------------------------

int32_t kCfWrap::Qry_FlagGroup(uint32_t** word)
{
    // Hands out a pointer to the live Flags word, so the caller can change the bits directly. A
    // null argument asks just for the group number.
    if (word)
        *word = &Flags;
    return int32_t(CfWrapFlag::kGroup);
}

void kCfWrap::CopyAttributesFrom(const kShape& other)
{
    kShape::CopyAttributesFrom(other);
    // The flags travel as the decimal text of property 96, and only from a source whose
    // Qry_IsLayer() is true. Otherwise this shape keeps the flags it has.
    if (other.Qry_IsLayer())
        Flags = uint32_t(std::wcstol(other.GetProperty(96).c_str(), nullptr, 10));
}

kShape* kCfWrap::Clone() const
{
    return new kCfWrap(*this);
}

void kCfWrap::Qry_EditableProperties(const std::wstring& category, std::vector<uint16_t>& ids,
                                     std::vector<std::pair<uint32_t, uint32_t>>& flags) const
{
    kShape::Qry_EditableProperties(category, ids, flags);
    if (NoCaseEquals(GetProperty(17), L"DYNROWCONTENT"))
        ids.insert(ids.end(), {11005, 11003, 11004});
    if (category == L"Symbol")
        flags.insert(flags.end(), {{1, 0x10}, {1, 0x20}});
    flags.insert(flags.end(), {{5, CfWrapFlag::TextConstrain},
                               {5, CfWrapFlag::TextFitToRect},
                               {5, CfWrapFlag::TextFitVertical},
                               {1, 0x2}});
    // Offered for circles alone, since DrawBody paints the radius for no other figure kind.
    if (IsCircleFigure(m_figure.get()))
        flags.push_back({5, CfWrapFlag::TextBlastRadius});
    if (CrosswalkOps::Is(m_figure.get()))
        flags.push_back({5, CfWrapFlag::SnapToStreetBdr});
}

void kCfWrap::GetLocalizablePropertyIds(std::vector<uint16_t>& ids) const
{
    if (!GetText().empty())
        ids.push_back(510);
}

// ---- queries ---------------------------------------------------------------------

std::wstring kCfWrap::Qry_DimensionString() const
{
    if (!m_figure)
        return {};
    const uint16_t w = uint16_t(DrawnLineWeight());
    // The figure's own form: a plain wrapper keeps the closed-figure form of its box.
    const closedFigure* base = m_figure.get();
    if (auto* r = dynamic_cast<const cfRect*>(base))
        return r->GetDimensionString(w);
    if (auto* c = dynamic_cast<const cfCirc*>(base))
        return c->GetDimensionString(w);
    if (auto* p = dynamic_cast<const cfPolyg*>(base))
        return p->GetDimensionString();
    // A crosswalk's width runs across its axis: its own "_width_" and rotation.
    if (auto* cw = dynamic_cast<const cfCrossWalk*>(base))
        return cw->GetDimensionString(w);
    return ClosedDimensionString(*m_figure, w);
}

std::wstring kCfWrap::GetKindWord() const
{
    return m_figure ? m_figure->GetTypeName() : std::wstring();
}

int kCfWrap::GetTypeNameId() const
{
    return m_figure ? m_figure->GetTypeNameId() : 0;
}

int kCfWrap::GetCursorId() const
{
    return m_figure ? m_figure->GetCursor() : 0;
}

bool kCfWrap::Qry_CanUngroup() const
{
    return IsRectFigure(m_figure.get());
}

bool kCfWrap::Qry_CanRotate() const
{
    return m_figure && m_figure->CanRotate();
}

// With bit 0 of FlagBits clear, the inside always counts. With it set, the inside counts only if
// the shape has neither a visible line nor a text element; without this exception such a shape
// could be picked near its outline alone.
bool kCfWrap::Qry_InteriorHittable() const
{
    const kStyle& st = GetStyle();
    if (!(st.FlagBits & 1))
        return true;
    viColor line;
    // A line is absent either through bit 1 of FlagBits or through a line color that reports none.
    const bool lineNone = (st.FlagBits & 2) || (st.GetLineColor(line) && line.IsNone());
    return lineNone && st.FindText() == nullptr;
}

bool kCfWrap::Qry_AddsRotateHandle() const
{
    return m_figure && m_figure->HasRotateHandle();
}

SPoint kCfWrap::GetCenter() const
{
    return m_figure ? m_figure->GetCenter() : SPoint();
}

// Says whether a transform may turn a circle into an ellipse. Figures that are not circles answer
// true, so callers pair this with IsCircleFigure. A circle whose property 21 is "tag" in any case,
// or which shows its blast radius, has to stay a circle; DrawBlastRadius would draw nothing for an
// ellipse.
bool kCfWrap::CanMorphCircle() const
{
    if (!IsCircleFigure(m_figure.get()))
        return true;
    if (NoCaseEquals(GetProperty(21), L"tag"))
        return false;
    return !(Flags & CfWrapFlag::TextBlastRadius);
}

// Returns a new rectangle that the caller must delete. It tests the base figure, so a rectangle
// inside another figure is found with its own size and rotation; TextRectSource tests the outer
// figure instead.
cfRect* kCfWrap::GetBlendBoxSource() const
{
    if (!m_figure)
        return nullptr;
    if (auto* r = dynamic_cast<const cfRect*>(GetBaseFigure()))
        return new cfRect(r->GetBoxCenter(), r->GetWidth(), r->GetHeight(), r->GetRotation());
    return ClosedToRectangle(*m_figure);
}

// ---- bounds ----------------------------------------------------------------------

WorldRect kCfWrap::GetBounds() const
{
    if (!m_figure)
        return {};
    // The margin covers the outer half of the line plus one unit for rounding: a weight of 10
    // grows each side by 6.
    return Grow(m_figure->GetBoundRect(), Half(DrawnLineWeight()) + 1);
}

// Returns a separate copy, so changing the result does not touch the figure. It is null without a
// figure, and may be null if ClosedToRectangle gives none.
std::unique_ptr<cfRect> kCfWrap::TextRectSource() const
{
    if (!m_figure)
        return nullptr;
    if (auto* r = dynamic_cast<const cfRect*>(m_figure.get()))
        return std::make_unique<cfRect>(r->GetBoxCenter(), r->GetWidth(), r->GetHeight(), r->GetRotation());
    return std::unique_ptr<cfRect>(ClosedToRectangle(*m_figure));
}

namespace {

// The font rule of TextFitVertical: the height follows the rectangle and the lines.
void ApplyVerticalFit(ksText& t, SDC* dc, int32_t rectHeight, int32_t w)
{
    // Lines are counted by carriage returns plus one, so the divisor below is at least 1. With a
    // rectangle height of 1000, a line weight of 10 and two returns, the height is (1000 - 10) / 3
    // = 330.
    const int32_t lines = 1 + int32_t(std::count(t.TheText.begin(), t.TheText.end(), L'\r'));
    const int32_t h = std::abs((rectHeight - w) / lines);
    // With this bit set the text carries its own font, and an unchanged height returns early so
    // the existing layout survives. Without it the font selected in the device context is resized,
    // and the layout is dropped every time.
    if (t.IncludeBits & 16) {
        if (t.Font.lfHeight == h)
            return;
        t.Font.lfHeight = h;
    } else if (dc) {
        LOGFONTW lf;
        dc->GetLogFont(lf);
        lf.lfHeight = h;
        dc->SelectLogFont(lf);
    }
    t.InvalidateLayout();
}

} // namespace

// Collects everything the shape may cover: the figure's box with its line, the text, the inner
// gradient stops and the rotate point. Despite being const it can change the text's font height
// and drop its layout when vertical fitting is on.
WorldRect kCfWrap::GetExtent(SDC& dc, bool remeasure) const
{
    if (!m_figure)
        return {};
    const int32_t w = DrawnLineWeight();
    WorldRect r = Grow(m_figure->GetBoxBoundRect(), Half(w) + 1);
    ksText* t = GetTextElement();
    // Text fitted to the rectangle adds nothing to the extent. Vertical fitting takes precedence
    // over it and does need measuring, because there the width is not held to the rectangle.
    const bool fitOnly = (Flags & CfWrapFlag::TextFitToRect) && !(Flags & CfWrapFlag::TextFitVertical);
    if (t && !t->TheText.empty() && !fitOnly) {
        // An existing layout is reused unless the caller asks for a new measurement.
        if (!remeasure && t->GetLayout()) {
            RectUnionQuad(r, t->GetLayout()->corners);
        } else if (std::unique_ptr<cfRect> src = TextRectSource()) {
            if (Flags & CfWrapFlag::TextFitVertical)
                ApplyVerticalFit(*t, &dc, src->GetHeight(), w);
            WorldRect box;
            double angle = 0;
            if (src->GetRotation() != 0) {
                const SPoint c = src->GetBoxCenter();
                // The box is given unrotated, with the angle passed beside it. For a 100 by 40
                // rectangle centred on the origin and a line weight of 10, left is -50 + 5 - 1 =
                // -46 and top is 20 - 5 + 1 = 16.
                box = WorldRect{c.x - src->GetWidth() / 2 + Half(w) - 1, c.y + src->GetHeight() / 2 - Half(w) + 1,
                                c.x + src->GetWidth() / 2 - Half(w) + 1, c.y - src->GetHeight() / 2 + Half(w) - 1};
                angle = src->GetRotation();
            } else {
                box = Grow(m_figure->GetBoundRect(), -int64_t(Half(w)));
            }
            WorldRect measured;
            t->MeasureBox(measured, box, angle, dc, GetStyle());
            RectUnion(r, measured);
        }
    }
    if (FillPattern::IsLinear(FillPattern())) {
        std::vector<GradientTransition> stops;
        olLn axis, top, bottom;
        if (GetFill()->GetGradientTransitions(stops) && GetBoxAxes(axis, top, bottom)) {
            // The first and last stops are skipped, so at least three are needed to add anything.
            // Writing the test as i + 1 < size avoids unsigned wraparound on an empty list. A
            // position is a fraction of the axis: 0.25 on an axis of length 200 gives a point 50
            // from its start.
            for (size_t i = 1; i + 1 < stops.size(); ++i) {
                SPoint p = axis.GetStartPoint();
                const double d = SPoint::Distance(axis.GetStartPoint(), axis.GetEndPoint()) * stops[i].position;
                if (d != 0)
                    p.MoveToward(axis.GetEndPoint(), d);
                RectUnion(r, RectFromPoint(p));
            }
        }
    }
    if (m_rotatePoint)
        RectUnion(r, RectFromPoint(*m_rotatePoint));
    return r;
}

// Gives the box in which the gradient is laid out; false means there is no gradient or no usable
// box. Radial fills use an enclosing ellipse, linear fills a rectangle turned to the fill angle.
bool kCfWrap::GetOrientedBox(kRect& box) const
{
    if (!m_figure)
        return false;
    const int pattern = FillPattern();
    if (FillPattern::IsRadial(pattern)) {
        // The figure's enclosing ellipse: an ellipse or circle is its own; any other
        // figure (a plain wrapper too) gives the ellipse through the corners of its
        // rectangle.
        const closedFigure* own = m_figure.get();
        if (dynamic_cast<const cfEllip*>(own) || dynamic_cast<const cfCirc*>(own)) {
            box = kRect(m_figure->GetBoxCenter(), m_figure->GetWidth(), m_figure->GetHeight(), m_figure->GetRotation());
            box.UpdateCorners();
        } else {
            std::unique_ptr<cfRect> rect(ClosedToRectangle(*m_figure));
            if (!rect || !rect->Box().GetEnclosingEllipseRect(box))
                return false;
        }
        box.rotation = NormalizeWrapAngle(box.rotation);
        box.UpdateCorners();
        // A radial box without area is refused, so Draw keeps the fill's earlier GradientRect in
        // that case.
        return box.width > 0 && box.height > 0;
    }
    if (!FillPattern::IsLinear(pattern))
        return false;
    const double a = GetFill()->GetFillAngle();
    // A circle uses its bounding square, turned by the fill angle alone. Its own rotation is not
    // consulted, which is why RotateAbout adds a circle's turn to the fill angle.
    if (IsCircleFigure(m_figure.get())) {
        const WorldRect b = m_figure->GetBoundRect();
        box.InitFromBounds(b);
        if (a != 0)
            box.RotateAbout(a, box.centre);
        box.rotation = NormalizeWrapAngle(box.rotation);
        box.UpdateCorners();
        return true;
    }
    std::unique_ptr<cfRect> src(GetBlendBoxSource());
    if (!src)
        return false;
    if (a == 0) {
        box = src->Box();
        return true;
    }
    // Turning the rectangle back by the fill angle and taking its upright bounds gives the size
    // the turned gradient box needs. An upright 100 by 40 rectangle with a quarter-turn fill gives
    // bounds of 40 by 100, and turning those by a quarter covers the original again.
    kRect turned = src->Box();
    turned.RotateAbout(NormalizeWrapAngle(-a), turned.centre);
    turned.UpdateCorners();
    box.InitFromBounds(QuadBounds(turned.corners));
    box.rotation = NormalizeWrapAngle(a + src->GetRotation());
    box.UpdateCorners();
    return true;
}

// ---- hit testing -----------------------------------------------------------------

bool kCfWrap::HitTest(const SPoint& p, int tolerance) const
{
    if (!m_figure)
        return false;
    // The text quad is tested first and counts even where it reaches beyond the figure's outline.
    if (const ksText* t = GetTextElement(); t && t->GetLayout()) {
        if (SPoint::IsInPolygon(p, t->GetLayout()->corners.pt, 4))
            return true;
    }
    if (Qry_InteriorHittable() && m_figure->Contains(p))
        return true;
    // The tolerance is never less than the drawn half line plus 1, so the visible stroke can be
    // hit: a weight of 10 raises a tolerance of 2 to 6.
    const int32_t minTol = Half(DrawnLineWeight()) + 1;
    const int tol = std::max(tolerance, minTol);
    // A cheap rejection before the exact outline test. The bounds are widened by the same
    // tolerance, so no point the outline test could accept near the edge is lost here.
    const WorldRect b = Grow(GetBounds(), tol);
    if (p.x < b.left || p.x > b.right || p.y < b.bottom || p.y > b.top)
        return false;
    return m_figure->HitTest(p, double(tol));
}

double kCfWrap::DistanceTo(const SPoint& p) const
{
    // With no figure the distance is the largest int32 value, so this shape loses any
    // nearest-shape comparison.
    if (!m_figure)
        return 2147483647.0;
    // Only bit 0 matters here; the exception for lineless and textless shapes in
    // Qry_InteriorHittable does not apply to distances.
    if (!(GetStyle().FlagBits & 1) && m_figure->Contains(p))
        return 0.0;
    return std::max(0.0, m_figure->DistanceTo(p) - (Half(DrawnLineWeight()) + 1));
}

// ---- drawing ---------------------------------------------------------------------

void kCfWrap::Draw(SDC& dc)
{
    if (!m_figure)
        return;
    kRect box;
    // The box is stored before DrawBody selects the style, so the selection already sees the
    // current gradient geometry. If no box can be made, the previous one stays in the fill.
    if (ksFill* fill = GetFill(); fill && GetOrientedBox(box))
        fill->GradientRect = box;
    DrawBody(dc);
}

void kCfWrap::DrawBody(SDC& dc)
{
    ksText* t = GetTextElement();
    if (!t) {
        kStyleSelector sel(dc, GetStyle());
        DrawFill(dc);
        if ((Flags & CfWrapFlag::TextBlastRadius) && IsCircleFigure(m_figure.get()))
            DrawBlastRadius(dc);
        return;
    }
    const int32_t w = DrawnLineWeight();
    std::unique_ptr<cfRect> src = TextRectSource();
    // A local copy lets vertical fitting override fit-to-rectangle for this drawing without
    // altering the stored Flags.
    uint32_t flags = Flags;
    if ((flags & CfWrapFlag::TextFitVertical) && src) {
        ApplyVerticalFit(*t, &dc, src->GetHeight(), w);
        flags &= ~CfWrapFlag::TextFitToRect;
    }
    {
        kStyleSelector sel(dc, GetStyle());
        DrawFill(dc);
        if ((Flags & CfWrapFlag::TextBlastRadius) && IsCircleFigure(m_figure.get()))
            DrawBlastRadius(dc);
        if (!src || t->TheText.empty())
            return;
        WorldRect rect;
        double angle = 0;
        if (src->GetRotation() != 0) {
            const SPoint c = src->GetBoxCenter();
            // Halves are rounded up in 64 bits, so an odd width of 101 gives 51 on each side and
            // the rectangle does not lose a unit. The line's inner half is then taken off.
            const int64_t hw = (int64_t(src->GetWidth()) + 1) / 2, hh = (int64_t(src->GetHeight()) + 1) / 2;
            rect = WorldRect{int32_t(c.x - hw + Half(w)), int32_t(c.y + hh - Half(w)), int32_t(c.x + hw - Half(w)),
                             int32_t(c.y - hh + Half(w))};
            angle = src->GetRotation();
        } else {
            rect = Grow(m_figure->GetBoundRect(), -int64_t(Half(w)));
        }
        if (flags & CfWrapFlag::TextFitToRect) {
            t->LayoutToFit(dc, rect, angle, (flags & CfWrapFlag::TextConstrain) != 0, 0xFFFFFFFF);
            return;
        }
        kStyleSelector second(dc, GetStyle());
        t->Layout(dc, rect, angle);
    }
}

// Needs a figure, which Draw has checked, and the style already selected. Without gradient
// triangles in the device context the figure's own drawing is the whole job.
void kCfWrap::DrawFill(SDC& dc)
{
    if (dc.m_gradientVertices.empty() || dc.m_gradientTriangles.empty()) {
        m_figure->Draw(dc);
        return;
    }
    std::vector<SPoint> ring;
    // The outline is traced about as finely as the pixels show, but with a gap of no less than one
    // world unit when zoomed in.
    FigureOutline(*m_figure, std::max(1.0, dc.GetWorldPerPixel()), ring);
    CRgn region;
    if (!RingToRegion(dc, ring, region)) {
        m_figure->Draw(dc);
        return;
    }
    // Three layers in fixed order: the figure, the gradient clipped to its outline, then the
    // outline once more without fill. The last pass is needed because the gradient paints over the
    // inner half of the line.
    m_figure->Draw(dc);
    const int saved = dc.CDC::SaveDC();
    // Intersects with the clip already in force, so the gradient cannot spill outside an enclosing
    // clip. An empty result skips the fill, and RestoreDC brings the old clip back either way.
    if (dc.SelectClipRgn(&region, RGN_AND) != NULLREGION)
        dc.GradientFill(dc.m_gradientVertices.data(), uint32_t(dc.m_gradientVertices.size()),
                        dc.m_gradientTriangles.data(), uint32_t(dc.m_gradientTriangles.size()),
                        GRADIENT_FILL_TRIANGLE);
    dc.CDC::RestoreDC(saved);
    {
        kStyle outline;
        // The fill is cleared on a copy, so the shape's own style keeps its gradient.
        GetStyle().CopyTo(outline);
        outline.ClearFill();
        kStyleSelector sel(dc, outline);
        m_figure->Draw(dc);
    }
    if (GradientDiag() == 1) {
        if (FillPattern::IsLinear(FillPattern())) {
            olLn axis, top, bottom;
            if (GetBoxAxes(axis, top, bottom)) {
                SdcLogPen pen;
                dc.GetLogPen(pen);
                SdcLogPen red = pen;
                red.lopnStyle = PS_SOLID;
                red.lopnColor = RGB(255, 0, 0);
                red.lopnWidth = POINT{0, 0};
                dc.SelectLogPen(red);
                // The diagnostic draws the blend axis and the two box edges in red, then puts the
                // earlier pen back.
                for (const olLn* l : {&axis, &top, &bottom}) {
                    dc.MoveTo(l->GetStartPoint());
                    dc.LineTo(l->GetEndPoint());
                }
                dc.SelectLogPen(pen);
            }
        } else if (FillPattern::IsRadial(FillPattern())) {
            kRect box;
            if (GetOrientedBox(box) && box.width > 0 && box.height > 0) {
                cfEllip e(box.centre, box.width, box.height, box.rotation);
                std::vector<SPoint> pts;
                e.TraceAtGap(pts, std::max(1.0, dc.GetWorldPerPixel()));
                SdcLogPen pen;
                dc.GetLogPen(pen);
                SdcLogPen magenta = pen;
                magenta.lopnStyle = PS_SOLID;
                magenta.lopnColor = 0xFF00FF;
                // The pen width is converted from pixels to world units: at 20 units per pixel, 9
                // pixels become 180.
                magenta.lopnWidth = POINT{int32_t(9 * dc.GetWorldPerPixel()), 0};
                dc.SelectLogPen(magenta);
                const int rop = dc.SetROP2(R2_XORPEN);
                const int bk = dc.SetBkMode(TRANSPARENT);
                dc.Polyline(pts.data(), int(pts.size()));
                dc.SetBkMode(bk);
                dc.SetROP2(rop);
                dc.SelectLogPen(pen);
            }
        }
    }
}

void kCfWrap::DrawBlastRadius(SDC& dc)
{
    const closedFigure* f = m_figure.get();
    if (!IsCircleFigure(f))
        return;
    const WorldRect b = f->GetBoundRect();
    const SPoint from = f->GetBoxCenter();
    // The radius runs from the centre to the right edge at mid height. The height is taken in 64
    // bits so that top minus bottom cannot overflow.
    const SPoint to(b.right, int32_t(b.bottom + (int64_t(b.top) - b.bottom) / 2));
    olArc radius(from, to);
    std::unique_ptr<kShape> line(FigureShapeMakers::MakeOutline(radius));
    if (!line)
        return; // the label needs the line shape
    const double length = SPoint::Distance(from, to);
    LOGFONTW lf;
    InitDefaultLogFont(lf); // whole face name
    // The label is one fifth as high as the radius is long, so a radius of 1000 gives a font
    // height of 200 and the label grows with the circle.
    lf.lfHeight = std::abs(RoundHalfAwayFromZero(length / 5));
    lf.lfCharSet = DEFAULT_CHARSET;
    ksText* t = line->GetStyle().EnsureTextStyle(lf, 1, 1, viColor(0, 0), viColor(-1, 0), 3);
    if (!t)
        return;
    const std::wstring text = dc.GetScale().FormatLu(RoundHalfAwayFromZero(length));
    if (t->TheText != text) {
        t->SetText(text);
        t->InvalidateLayout();
    }
    line->Draw(dc);
}

void kCfWrap::DrawSelection(SDC& dc)
{
    if (!m_figure)
        return;
    // The text frame is added only when a layout exists; selecting does not cause text to be
    // measured.
    m_figure->DrawSelection(dc);
    if (const ksText* t = GetTextElement(); t && t->GetLayout())
        dc.DrawPolygon(t->GetLayout()->corners.pt, 4);
}

// ---- geometry ----------------------------------------------------------------------

void kCfWrap::Scale(double factor)
{
    if (!m_figure)
        return;
    GetStyle().Scale(factor);
    m_figure->Scale(factor);
    ReleaseTransient();
}

void kCfWrap::Offset(int32_t dx, int32_t dy)
{
    if (!m_figure)
        return;
    // A plain move keeps the layout and the rotate point valid, so both are shifted along and not
    // discarded. The sums saturate at the int32 limits.
    const int32_t d[2] = {dx, dy};
    m_figure->Offset(d);
    if (ksText* t = GetTextElement(); t && t->GetLayout()) {
        auto* layout = const_cast<ksTextLayout*>(t->GetLayout());
        for (SPoint& p : layout->corners.pt) {
            p.x = SaturatingAdd(p.x, dx);
            p.y = SaturatingAdd(p.y, dy);
        }
    }
    if (m_rotatePoint) {
        m_rotatePoint->x = SaturatingAdd(m_rotatePoint->x, dx);
        m_rotatePoint->y = SaturatingAdd(m_rotatePoint->y, dy);
    }
}

void kCfWrap::MoveCenterTo(const SPoint& p)
{
    // Centres on the bounds including the line, which can differ from GetCenter(). Any caller that
    // wants the figure's own centre placed has to work out the offset itself.
    const SPoint c = RectCenter(GetBounds());
    Offset(int32_t(int64_t(p.x) - c.x), int32_t(int64_t(p.y) - c.y));
}

void kCfWrap::Rotate(double angle)
{
    RotateAbout(angle, GetCenter());
}

void kCfWrap::RotateAbout(double angle, const SPoint& centre)
{
    if (!m_figure)
        return;
    ReleaseTransient();
    ksFill* fill = GetFill();
    const int pattern = FillPattern();
    if (IsCircleFigure(m_figure.get()) && fill && FillPattern::IsRadial(pattern)) {
        SPoint focus;
        // The focus is read before the figure turns, because it is derived from the shape as it
        // stands. It is turned about the same centre and written back after the figure. If there
        // is no focus, the plain rotation at the end applies.
        if (fill->GetGradientFocus(*this, focus)) {
            focus.RotateAbout(angle, centre);
            m_figure->RotateAbout(angle, centre);
            fill->UpdateGradientBox(*this, focus);
            return;
        }
    }
    if (IsCircleFigure(m_figure.get()) && fill && FillPattern::IsLinear(pattern)) {
        m_figure->RotateAbout(angle, centre);
        // Turning a circle changes nothing visible in its outline, so the turn is recorded in the
        // fill angle, which GetOrientedBox reads for circles.
        fill->SetFillAngle(NormalizeWrapAngle(fill->GetFillAngle() + angle));
        return;
    }
    m_figure->RotateAbout(angle, centre);
}

// A radial blend's focus point is mirrored with the figure; vertical: about x = at,
// else about y = at.
void kCfWrap::MirrorKeepingFocus(bool vertical, int32_t at)
{
    if (!m_figure)
        return;
    ReleaseTransient();
    auto mirror = [&] { vertical ? m_figure->MirrorAboutVertical(at) : m_figure->MirrorAboutHorizontal(at); };
    ksFill* fill = GetFill();
    SPoint focus;
    if (fill && FillPattern::IsRadial(fill->Pattern) && fill->GetGradientFocus(*this, focus)) {
        int32_t& c = vertical ? focus.x : focus.y;
        if (c != at)
            c = RoundHalfTowardZero(2.0 * at - c);
        mirror();
        fill->UpdateGradientBox(*this, focus);
        return;
    }
    mirror();
}

void kCfWrap::MirrorAboutVertical(int32_t x) { MirrorKeepingFocus(true, x); }
void kCfWrap::MirrorAboutHorizontal(int32_t y) { MirrorKeepingFocus(false, y); }

// After a transform: the focus point follows the matrix, or the blend angle is made
// again from where the old blend axis went.
namespace {

// The focus and axis must have been read before the transform, while s must already hold its
// transformed figure. Without either of them the fill is left as it is.
void RecomputeBlend(kCfWrap& s, const Matrix& m, bool hadFocus, SPoint focus, bool hadAxes, const olLn& axis)
{
    ksFill* fill = s.GetFill();
    if (!fill)
        return;
    if (hadFocus) {
        focus.Transform(m);
        fill->UpdateGradientBox(s, focus);
        return;
    }
    if (!hadAxes)
        return;
    std::unique_ptr<cfRect> src(s.GetBlendBoxSource());
    if (!src)
        return;
    const SPointQuad& q = src->Corners();
    // M is the middle of the edge between corners 0 and 1, the direction a blend angle of zero
    // has. The new angle is the one at the centre from M to the transformed start of the old axis.
    const SPoint M(int32_t((int64_t(q.pt[0].x) + q.pt[1].x) / 2), int32_t((int64_t(q.pt[0].y) + q.pt[1].y) / 2));
    const SPoint C = src->GetBoxCenter();
    SPoint S = axis.GetStartPoint();
    S.Transform(m);
    double h = AngleAtVertex(C, M, S);
    // The sign is found by trying both turns. With the centre at the origin, M at (0, 100) and S
    // at (100, 0), a quarter turn one way lands on S and the other at (-100, 0); the nearer one
    // wins.
    if (h != 0) {
        SPoint plus = M, minus = M;
        plus.RotateAbout(h, C);
        minus.RotateAbout(-h, C);
        if (SPoint::Distance(plus, S) > SPoint::Distance(minus, S))
            h = -h;
    }
    fill->SetFillAngle(h);
}

} // namespace

void kCfWrap::Transform(const Matrix& m)
{
    if (!m_figure)
        return;
    ReleaseTransient();
    // A circle cannot hold a matrix that stretches unevenly, so it becomes an ellipse first. This
    // comes before the focus and axis are read, so that they belong to the figure that is then
    // transformed.
    if (IsCircleFigure(m_figure.get()) && CanMorphCircle()) {
        if (closedFigure* e = FigureToEllipse(*m_figure)) {
            m_figure.reset(e);
            ReleaseTransient();
        }
    }
    ksFill* fill = GetFill();
    SPoint focus;
    const bool hadFocus = fill && FillPattern::IsRadial(fill->Pattern) && fill->GetGradientFocus(*this, focus);
    olLn axis, top, bottom;
    // At most one of focus and axis is captured, and a fill that is neither radial nor linear has
    // none.
    const bool hadAxes = !hadFocus && fill && FillPattern::IsLinear(fill->Pattern) && GetBoxAxes(axis, top, bottom);
    m_figure->Transform(m);
    RecomputeBlend(*this, m, hadFocus, focus, hadAxes, axis);
}

namespace {
// The figure's transformed copy: rectangles may turn into polygons, circles into
// ellipses and sheared ellipses into polygons; other figures are copied and transformed.
closedFigure* FigureCloneTransformed(const closedFigure& f, const Matrix& m)
{
    if (auto* c = dynamic_cast<const cfCirc*>(&f))
        return c->CloneTransformed(m);
    if (auto* e = dynamic_cast<const cfEllip*>(&f))
        return e->CloneTransformed(m);
    if (auto* r = dynamic_cast<const cfRect*>(&f))
        return r->CloneTransformed(m);
    auto* copy = dynamic_cast<closedFigure*>(f.Clone());
    if (copy)
        copy->Transform(m);
    return copy;
}
} // namespace

// Returns a new shape owned by the caller, or null without a figure or when the figure cannot be
// copied. This shape is unchanged, so its focus and axis can be read even after the new figure is
// made.
kShape* kCfWrap::CloneTransformed(const kStyle& parentStyle, const Matrix& m) const
{
    if (!m_figure)
        return nullptr;
    std::unique_ptr<closedFigure> f;
    if (IsCircleFigure(m_figure.get()) && CanMorphCircle()) {
        f.reset(FigureToEllipse(*m_figure));
        if (f)
            f->Transform(m);
    } else {
        f.reset(FigureCloneTransformed(*m_figure, m));
    }
    if (!f)
        return nullptr;
    // The focus point or blend axis of this shape, before the matrix.
    const ksFill* fill = GetFill();
    SPoint focus;
    const bool hadFocus = fill && FillPattern::IsRadial(fill->Pattern) && fill->GetGradientFocus(*this, focus);
    olLn axis, top, bottom;
    const bool hadAxes = !hadFocus && fill && FillPattern::IsLinear(fill->Pattern) && GetBoxAxes(axis, top, bottom);
    auto* out = new kCfWrap(f.release());
    out->CopyAttributesFrom(*this);
    out->GetStyle().InheritFrom(parentStyle);
    // Comes last, because it reads and writes the new shape's fill, which the attribute and style
    // steps above have to settle first.
    RecomputeBlend(*out, m, hadFocus, focus, hadAxes, axis);
    return out;
}

// Drops the rotate point and the style's handle cache, but leaves the base class's transient state
// alone, unlike ReleaseTransient.
void kCfWrap::ClearHandles()
{
    m_rotatePoint.reset();
    GetStyle().RemoveHandleCache();
}

void kCfWrap::ReleaseTransient()
{
    kShape::ReleaseTransient();
    m_rotatePoint.reset();
}

void kCfWrap::XmlExchangeClosed(XmlCursor& xml, void* context, bool storing)
{
    if (!XmlEnterWrapper(xml, L"ClosedCore", storing))
        return;
    if (storing) {
        // The version is written but not looked at when reading.
        xml.AddElem(L"Version", L"3");
        xml.AddElem(L"Flags", std::to_wstring(Flags));
        xml.AddElem(L"Geometry");
        xml.IntoElem();
        WriteFigureElement(xml, context, m_figure.get());
        xml.OutOfElem();
    } else {
        // Returning to the start before each search lets the elements come in any order. A missing
        // Flags element resets the flags to 0, while a missing Geometry element keeps the present
        // figure.
        xml.ResetMainPos();
        Flags = xml.FindElem(L"Flags") ? uint32_t(std::wcstoul(xml.GetData().c_str(), nullptr, 10)) : 0;
        xml.ResetMainPos();
        if (xml.FindElem(L"Geometry")) {
            xml.IntoElem();
            std::unique_ptr<kFigure> f = ReadFigureElement(xml, context, RUNTIME_CLASS(closedFigure));
            // The static cast relies on ReadFigureElement honouring the requested closedFigure
            // class. A null result leaves the wrapper without a figure.
            m_figure.reset(static_cast<closedFigure*>(f.release()));
            xml.OutOfElem();
            ReleaseTransient();
        }
    }
    xml.OutOfElem();
}

void kCfWrap::WriteSvgPaint(XmlCursor& xml, const kShape& shape) { WriteShapeSvgPaint(xml, shape); }

void kCfWrap::WriteSvg(XmlCursor& xml, void* context, int flag) const
{
    // Only the low byte of flag switches output on: 0x100 alone writes nothing, though the figure
    // receives the full value.
    if (!(flag & 0xFF) || !m_figure)
        return;
    // The figure writes into a scratch document first: one that writes nothing gets no paint.
    XmlCursor scratch;
    m_figure->WriteSvg(scratch, context, flag);
    if (scratch.IsEmpty() || !xml.AddSubDoc(scratch.GetDoc()))
        return;
    WriteSvgPaint(xml, *this);
    WriteSvgText(xml, *this);
}

void kCfWrap::WriteSvgText(XmlCursor& xml, const kShape& shape)
{
    if (shape.GetText().empty())
        return;
    const auto* text = dynamic_cast<const ksText*>(shape.GetStyle().FindText());
    const ksTextLayout* layout = text ? text->GetLayout() : nullptr;
    if (!layout || layout->lines.empty())
        return;
    int64_t minX = INT64_MAX, maxY = INT64_MIN;
    // The text is placed by the leftmost and highest extent of its quad, so a turned text gets the
    // corner of its upright bounds; no rotation is written.
    for (const SPoint& p : layout->corners.pt) {
        minX = std::min<int64_t>(minX, p.x);
        maxY = std::max<int64_t>(maxY, p.y);
    }
    const int64_t height = std::llabs(int64_t(layout->fontHeight));
    auto clamp = [](int64_t v) { return int(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
    // Only the first laid-out line is written.
    xml.AddElem(L"text", layout->lines.front());
    xml.SetAttrib(L"transform", L"scale(1, -1)");
    xml.SetAttrib(L"x", clamp(minX));
    // The element's own flip negates y. With the top edge at 500 and a font height of 100, y is
    // -400, which the flip turns into 400, a baseline one font height below the top.
    xml.SetAttrib(L"y", clamp(height - maxY));
    xml.SetAttrib(L"font-family", L"Verdana");
    xml.SetAttrib(L"font-size", clamp(height));
    xml.SetAttrib(L"fill", L"black");
}
