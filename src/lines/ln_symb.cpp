// kLnSymb: parts laid out along the path, the filled area between two parallel parts,
// widths, side flips, the alternate symbol, ungrouping and the text clear of the parts.
#include "lines/ln_symb.h"

#include <numbers>
#include <algorithm>
#include <cmath>
#include <limits>

#include "core/res_string.h"
#include "drawing/drawing.h"
#include "figures/figure_ui.h"
#include "figures/ol_arc.h"
#include "figures/text_box.h"
#include "lines/ln_shadow.h"
#include "lines/multi_fig_wrap.h"
#include "platform/archive/archive.h"
#include "shapes/cmd.h"
#include "shapes/cmd_machine.h"
#include "shapes/dgm_scale.h"
#include "shapes/drawing_context.h"
#include "shapes/events.h"
#include "shapes/handles.h"
#include "shapes/matrix.h"
#include "shapes/shape_path.h"
#include "shapes/style_elements.h"
#include "shapes/style_selector.h"
#include "shapes/text_style.h"

// Lays a symbol line's parts out along its path and answers bounds, hits, text placement and edits
// from the result. Recalc is the centre: from Outline and the parts' placement values it rebuilds
// copies and parallels, FillBoundary and BoundsCache, and empties the text and extent caches that
// later queries or draws fill. Edits therefore change the path or the placement values first and
// lay out afterwards; Offset alone shifts the finished results instead. The width, flip and
// alternate commands take a snapshot before the change and hand it to an undo command.
IMPLEMENT_SERIAL(kLnSymb, kLnWrap, 1)

namespace {


// Works in 64 bits and clamps, so rectangles near the int32 limits do not wrap. With y up, {10,
// 90, 60, 40} grown by 5 is {5, 95, 65, 35}.
WorldRect Grow(WorldRect r, int64_t g)
{
    auto sat = [](int64_t v) {
        return int32_t(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
    };
    return WorldRect{sat(r.left - g), sat(r.top + g), sat(r.right + g), sat(r.bottom - g)};
}

// Four zeros are the sign of an empty cache.
bool NonZero(const WorldRect& r)
{
    return r.left || r.top || r.right || r.bottom;
}

bool FillBound(const kShape& s)
{
    return (s.FlagWord & LnShapeFlag::LnSymbFillBound) != 0;
}

void MoveRect(WorldRect& r, int32_t dx, int32_t dy)
{
    r.left = int32_t(int64_t(r.left) + dx);
    r.right = int32_t(int64_t(r.right) + dx);
    r.top = int32_t(int64_t(r.top) + dy);
    r.bottom = int32_t(int64_t(r.bottom) + dy);
}

// Sign of the cross product: 1 when p lies left of the direction a to b, -1 right, 0 on the line
// or when a equals b. For a (0, 0), b (10, 0) and p (5, 3) it is 10 * 3 = 30, so 1. Doubles keep
// the products from overflowing.
int SideOf(const SPoint& a, const SPoint& b, const SPoint& p)
{
    const double c = (double(b.x) - a.x) * (double(p.y) - a.y) - (double(b.y) - a.y) * (double(p.x) - a.x);
    return c > 0 ? 1 : c < 0 ? -1 : 0;
}

// A loaded symbol line whose parts would repeat past the layout's cap is refused.
void CheckRepeats(const kShapeColl& parts, const outlineFigure& path)
{
    for (kShape* part : parts.Shapes()) {
        double n = 0;
        if (auto* mf = dynamic_cast<kMultiFigWrap*>(part))
            n = mf->RequestedFigures(path);
        else if (auto* ms = dynamic_cast<kMultiShapeWrap*>(part))
            n = ms->RequestedCopies(path);
        // The message caps n at 1e18 because converting a larger double to int64_t would be
        // undefined.
        if (n > kMaxLaidOutCopies)
            throw ArchiveException(ArchiveException::badCount,
                                   "symbol line part repeated " + std::to_string(int64_t(std::min(n, 1e18))) + " times");
    }
}

} // namespace

kLnSymb::kLnSymb(const kLnSymb& other) : kLnWrap(other)
{
    // FillBoundary and SavedParts are not taken over: the layout below builds the first, and the
    // copy's next width change saves its own parts.
    kShape::CopyAttributesFrom(other);
    Parts.CopyFrom(other.Parts);
    ExtentCache = other.ExtentCache;
    Recalc();
}

kLnSymb::~kLnSymb() = default;

kShape* kLnSymb::Clone() const
{
    return new kLnSymb(*this);
}

// ---- layout -----------------------------------------------------------------------

void kLnSymb::Recalc()
{
    // Dropped first, so a line that no longer has a bound on both sides is left without a filled
    // area.
    FillBoundary.reset();
    const olLn ref(SPoint(0, 0), SPoint(1000, 0));
    std::vector<std::unique_ptr<olArc>> left, right;
    for (kShape* part : Parts.Shapes()) {
        if (auto* mf = dynamic_cast<kMultiFigWrap*>(part)) {
            int top = 0, bottom = 0;
            // The band is measured on the straight reference line, where top and bottom are plain
            // distances from the path whatever its real course.
            const bool band = FillBound(*mf) && mf->GetUnitBand(ref, top, bottom);
            mf->LayOut(Outline);
            if (band) {
                // The first flagged part on each side wins. A band from 20 to -20 counts as left
                // while left is empty; a second one like it becomes the right bound.
                if (top > 0 && left.empty())
                    mf->CollectSegments(left, false);
                else if (bottom < 0 && right.empty())
                    mf->CollectSegments(right, true);
            }
        } else if (auto* ms = dynamic_cast<kMultiShapeWrap*>(part)) {
            ms->LayoutAlongFigure(Outline);
        } else if (auto* sh = dynamic_cast<kLnShadow*>(part)) {
            // If the path allows no parallel at this offset, the part keeps its previous outline.
            if (outlineFigure* par = Outline.CreateParallel(sh->Connection.Offset))
                sh->SetOutline(par);
            sh->Recalc();
            if (FillBound(*sh)) {
                // An offset of 0 lies on the path itself and bounds neither side.
                if (sh->Connection.Offset >= 1 && left.empty())
                    sh->AppendSegments(left, false);
                else if (sh->Connection.Offset < 0 && right.empty())
                    sh->AppendSegments(right, true);
            }
        }
    }
    BoundsCache = Parts.GetBounds();
    if (!left.empty() && !right.empty()) {
        olPolyArc chain;
        // The end points are read before the loops below, which move the segments out and leave
        // null pointers behind.
        const SPoint l0 = left.front()->PtStart, l1 = left.back()->PtStop;
        const SPoint r0 = right.front()->PtStart, r1 = right.back()->PtStop;
        for (auto& s : left)
            chain.Segments.push_back(std::move(s));
        // Joins the end of the left side to the start of the right one. The ring closes properly
        // only because the right side was collected with true, to run back towards the line's
        // start.
        chain.Segments.push_back(std::make_unique<olArc>(l1, r0));
        for (auto& s : right)
            chain.Segments.push_back(std::move(s));
        chain.Segments.push_back(std::make_unique<olArc>(r1, l0));
        if (chain.Segments.size() > 3) {
            FillBoundary = std::make_unique<cfPolyg>(chain);
            FillBoundary->UpdateTrace(1.0);
        }
    }
    // Half the weight plus one unit of slack: a weight of 10 grows the path's bounds by 6. The
    // terminators are added to the same rectangle.
    WorldRect own = Grow(Outline.GetBoundRect(), DrawnLineWeight() / 2 + 1);
    Terminator.AccumulateBounds(own);
    RectUnion(BoundsCache, own);
    // Both depend on the geometry just rebuilt, and keeping them would leave the text and the hit
    // area at the old place.
    TextBoxCache = {};
    ExtentCache = {};
}

// Gives the part's top and bottom at distance at along ref, which must run horizontally along y =
// 0 for them to be offsets from the line. Clones are moved and measured, so the part itself stays
// as it is. Returns false when there is nothing to measure.
bool kLnSymb::PartBand(kShape& part, const outlineFigure& ref, double at, int& top, int& bottom, bool bare) const
{
    if (auto* mf = dynamic_cast<kMultiFigWrap*>(&part)) {
        if (!mf->Unit)
            return false;
        std::unique_ptr<kFigure> c(mf->Unit->Clone());
        if (!c)
            return false;
        c->MoveCenterTo(PointAlong(ref, at, mf->Placement.Offset));
        // A unit 40 high at offset 30 spans 50 to 10; with a line weight of 4 the band is 52 to 8.
        const WorldRect r = c->GetBoundRect();
        const int w = bare ? 0 : mf->GetStyle().GetDrawnLineWeight();
        top = r.top + w / 2;
        bottom = r.bottom - w / 2;
        return true;
    }
    if (auto* ms = dynamic_cast<kMultiShapeWrap*>(&part)) {
        if (!ms->GetPrototype())
            return false;
        std::unique_ptr<kShape> c(ms->GetPrototype()->Clone());
        if (!c)
            return false;
        // The wrapper's weight is handed to the copy before its bounds are read, but only where
        // the copy sets none itself.
        if (!bare && !(c->GetStyle().IncludeBits & 1) && (ms->GetStyle().IncludeBits & 1))
            c->GetStyle().SetLineWeight(ms->GetStyle().LineWeightLu);
        c->MoveCenterTo(PointAlong(ref, at, ms->offset));
        const WorldRect r = c->GetBounds();
        top = r.top;
        bottom = r.bottom;
        return true;
    }
    if (auto* sh = dynamic_cast<kLnShadow*>(&part)) {
        // A parallel line has no unit, so its band is its own thickness: offset 30 and weight 4
        // give 32 to 28.
        const int w = sh->DrawnLineWeight();
        top = sh->Connection.Offset + w / 2;
        bottom = sh->Connection.Offset - w / 2;
        return true;
    }
    return false;
}

// Distance from the highest to the lowest edge of the parts, 0 when none can be measured. The path
// itself is not counted.
int32_t kLnSymb::GetPartsWidth() const
{
    const olLn ref(SPoint(0, 0), SPoint(1000, 0));
    bool any = false;
    int64_t hi = 0, lo = 0;
    for (kShape* part : Parts.Shapes()) {
        int top = 0, bottom = 0;
        if (!PartBand(*part, ref, 500, top, bottom))
            continue;
        // The first band seeds both limits. Starting from 0 would measure from the path: bands 52
        // to 48 and 32 to 28 are 24 wide, not 52.
        if (!any) {
            hi = top;
            lo = bottom;
            any = true;
        } else {
            hi = std::max<int64_t>(hi, top);
            lo = std::min<int64_t>(lo, bottom);
        }
    }
    return any ? int32_t(std::clamp<int64_t>(hi - lo, 0, std::numeric_limits<int32_t>::max())) : 0;
}

void kLnSymb::GetPartsSpan(int& top, int& bottom) const
{
    // Starting at 0 keeps the path inside the span: top never falls below it and bottom never
    // rises above it.
    top = 0;
    bottom = 0;
    for (kShape* part : Parts.Shapes()) {
        int t = 0, b = 0;
        double e = 1000;
        if (auto* mf = dynamic_cast<kMultiFigWrap*>(part))
            e = std::max(1000.0, 2.0 * mf->Placement.Along);
        else if (auto* ms = dynamic_cast<kMultiShapeWrap*>(part))
            e = std::max(100.0, 2.0 * ms->startDistance);
        // The reference is at least twice as long as the part's first distance, so that point lies
        // on it: an Along of 800 gives a length of 1600. The cap keeps the end within int32.
        const olLn ref(SPoint(0, 0), SPoint(RoundHalfTowardZero(std::min(e, 2.0e9)), 0));
        double along = 0;
        if (auto* mf = dynamic_cast<kMultiFigWrap*>(part))
            along = mf->Placement.Along;
        else if (auto* ms = dynamic_cast<kMultiShapeWrap*>(part))
            along = ms->startDistance;
        // The copies' own bounds: no line-weight allowance here.
        if (!PartBand(*part, ref, along, t, b, true))
            continue;
        if (dynamic_cast<kMultiShapeWrap*>(part)) {
            top = std::max(top, t);
            bottom = std::min(bottom, b);
        } else {
            if (t >= 0)
                top = std::max(top, t);
            if (b <= 0)
                bottom = std::min(bottom, b);
        }
    }
}

// Moves the parts to the other side of the path by negating offsets and mirroring units. It lays
// nothing out, so callers must run Recalc afterwards.
void kLnSymb::FlipSides()
{
    Matrix none;
    for (kShape* part : Parts.Shapes()) {
        if (auto* mf = dynamic_cast<kMultiFigWrap*>(part)) {
            if (mf->Unit) {
                const WorldRect r = mf->Unit->GetBoundRect();
                // Mirroring about c - o turns the unit over and also moves its centre by twice the
                // offset. With centre 100 and offset 30 the axis is 70 and the centre lands on 40.
                const int64_t c = (int64_t(r.top) + r.bottom) / 2, o = mf->Placement.Offset;
                mf->Unit->MirrorAboutHorizontal(int32_t(std::clamp<int64_t>(c - o, INT32_MIN, INT32_MAX)));
            }
            mf->Placement.Offset = -mf->Placement.Offset;
        } else if (auto* ms = dynamic_cast<kMultiShapeWrap*>(part)) {
            if (kShape* p = ms->GetPrototype()) {
                const WorldRect r = p->GetBounds();
                const int64_t c = (int64_t(r.top) + r.bottom) / 2, o = ms->offset;
                p->MirrorAboutHorizontal(int32_t(std::clamp<int64_t>(c - o, INT32_MIN, INT32_MAX)));
            }
            ms->offset = -ms->offset;
        } else if (auto* sh = dynamic_cast<kLnShadow*>(part)) {
            sh->Connection.Offset = -sh->Connection.Offset;
        }
    }
    // The saved parts still have the old sides; restoring them at the next width change would undo
    // the flip.
    SavedParts.reset();
}

void kLnSymb::SetWidth(int width, const DgmScale& scale)
{
    // A lone parallel line has no spread to stretch, so the width becomes the line weight, limited
    // to what 16 bits hold, and is passed down to the part.
    if (Parts.GetCount() == 1 && dynamic_cast<kLnShadow*>(Parts.Shapes().front())) {
        GetStyle().SetLineWeight(uint16_t(std::clamp(width, 0, 0xFFFF)));
        PropagateStyle();
        Recalc();
        return;
    }
    const int32_t c = GetPartsWidth();
    const int32_t t = ClampDimensionSize(width, scale);
    if (c == t) {
        Recalc();
        return;
    }
    // Nothing measurable, hence nothing to scale.
    if (c == 0)
        return;
    const int w = DrawnLineWeight();
    // Parts exactly as wide as the line give no factor: reported, the parts stay.
    if (c == w) {
        DgmScale::ReportDivisorZero(__FILE__, __LINE__);
        return;
    }
    // The weight is taken off both widths because stretching the parts does not thicken the line.
    // From 104 to 204 with weight 4 the factor is 200 / 100 = 2, where the plain ratio would fall
    // short.
    const double v = double(t - w) / double(c - w);
    if (v == 1) {
        Recalc();
        return;
    }
    // Only the entry across the line differs from identity, so units get taller or flatter but
    // keep their length along the path.
    Matrix m(3, 3);
    m.SetIdentity();
    m.At(1, 1) = v;
    for (kShape* part : Parts.Shapes()) {
        if (auto* mf = dynamic_cast<kMultiFigWrap*>(part)) {
            mf->Placement.Offset = RoundHalfTowardZero(mf->Placement.Offset * v);
            if (mf->Unit)
                mf->Unit->Transform(m);
        } else if (auto* ms = dynamic_cast<kMultiShapeWrap*>(part)) {
            ms->offset = RoundHalfTowardZero(ms->offset * v);
            if (kShape* p = ms->GetPrototype())
                p->Transform(m);
        } else if (auto* sh = dynamic_cast<kLnShadow*>(part)) {
            sh->Connection.Offset = RoundHalfTowardZero(sh->Connection.Offset * v);
        }
    }
    Recalc();
}

// ---- archive ----------------------------------------------------------------------

void kLnSymb::Serialize(CArchive& ar)
{
    SerializeByte(ar, 1);
    kLnWrap::Serialize(ar);
    Parts.Serialize(ar);
    if (ar.IsLoading()) {
        // Must come before Recalc, which would otherwise start laying out the excessive copies. It
        // needs the path too, and that is loaded by the base call above.
        CheckRepeats(Parts, Outline);
        Recalc();
        // Any parts saved for width changes belong to the state that was just replaced.
        SavedParts.reset();
    }
}

void kLnSymb::SerializeBody(CArchive& ar)
{
    // The same load steps as in Serialize, without this class's schema byte.
    kLnWrap::SerializeBody(ar);
    Parts.Serialize(ar);
    if (ar.IsLoading()) {
        CheckRepeats(Parts, Outline);
        Recalc();
        SavedParts.reset();
    }
}

// ---- geometry ---------------------------------------------------------------------

void kLnSymb::Transform(const Matrix& m)
{
    // Finds out whether the matrix mirrors by following a probe point beside the chord. With S (0,
    // 0), E (100, 0) and P (50, 100), turning y over leaves the ends in place and sends P to (50,
    // -100): the side changes from 1 to -1 and the parts must be flipped.
    const SPoint S = Outline.GetStartPoint(), E = Outline.GetEndPoint();
    const SPoint mid(int32_t((int64_t(S.x) + E.x) / 2), int32_t((int64_t(S.y) + E.y) / 2));
    const olLn chord(S, E);
    SPoint P = chord.OffsetPerpendicular(mid, SPoint::Distance(S, E));
    const int before = SideOf(S, E, P);
    Outline.Transform(m);
    Terminator.TransformWidth(m);
    Recalc();
    P.Transform(m);
    const int after = SideOf(Outline.GetStartPoint(), Outline.GetEndPoint(), P);
    // A side of 0, as on a closed path whose ends coincide, tells nothing, and the parts then stay
    // as they are.
    if (before != 0 && after != 0 && before != after)
        FlipSides();
    Recalc();
}

void kLnSymb::Scale(double factor)
{
    GetStyle().Scale(factor);
    Outline.Scale(factor);
    Terminator.ScaleWidth(factor);
    Recalc();
    for (kShape* part : Parts.Shapes())
        part->Scale(factor);
    // Saved parts have the sizes from before the scaling and must not come back.
    SavedParts.reset();
    Recalc();
}

// A shift changes no layout, so finished parts and filled caches are moved along and nothing is
// rebuilt.
void kLnSymb::Offset(int32_t dx, int32_t dy)
{
    kLnWrap::Offset(dx, dy);
    for (kShape* part : Parts.Shapes())
        part->Offset(dx, dy);
    MoveRect(BoundsCache, dx, dy);
    // An empty cache has to stay all zero; moved, it would pass for a valid rectangle.
    if (NonZero(ExtentCache))
        MoveRect(ExtentCache, dx, dy);
    if (NonZero(TextBoxCache))
        MoveRect(TextBoxCache, dx, dy);
    if (FillBoundary) {
        const int32_t d[2] = {dx, dy};
        FillBoundary->Offset(d);
        FillBoundary->UpdateTrace(1.0);
    }
}

void kLnSymb::RotateAbout(double angle, const SPoint& centre)
{
    // A rotation keeps left and right, so unlike mirroring it needs no flip.
    Outline.RotateAbout(angle, centre);
    Recalc();
    Recalc();
}

void kLnSymb::MirrorAboutVertical(int32_t x)
{
    // Offsets count from the path's direction, which the mirror reverses. A path from (0, 0) to
    // (100, 0) with a part at offset 30 shows it at y 30; mirrored about x = 50 its left points
    // down and the part would fall to y -30. Negating the offset brings it back to 30.
    Outline.MirrorAboutVertical(x);
    Recalc();
    FlipSides();
    Recalc();
}

void kLnSymb::MirrorAboutHorizontal(int32_t y)
{
    Outline.MirrorAboutHorizontal(y);
    Recalc();
    FlipSides();
    Recalc();
}

// ---- drawing and queries ----------------------------------------------------------

void kLnSymb::Draw(SDC& dc)
{
    kStyleSelector sel(dc, GetStyle());
    viColor fill;
    // Filled before the parts are drawn, so that they lie on top of the area.
    if (FillBoundary && GetStyle().GetFillColor(fill) && !(GetStyle().FlagBits & 1)) {
        // The boundary only limits the fill; selecting a style without line colour keeps its edge
        // from being stroked.
        kStyle noLine;
        noLine.SetLineColorRGB(COLORREF(-1), 0);
        kStyleSelector inner(dc, noLine);
        FillBoundary->Draw(dc);
    }
    for (kShape* part : Parts.Shapes())
        part->Draw(dc);
    // Set after the parts are drawn; HitTest and GetExtent use it until the next layout or
    // release.
    ExtentCache = Parts.GetExtent(dc, false);
    RectUnion(ExtentCache, Grow(Outline.GetBoxBoundRect(), DrawnLineWeight() / 2 + 1));
    if (ksText* t = GetTextElement()) {
        RefreshDimensionText(&dc);
        if (!t->TheText.empty()) {
            // A box cached from an earlier query may have been measured with another dc, or with
            // none, so it is worked out anew.
            TextBoxCache = {};
            WorldRect box;
            double angle = 0;
            if (Qry_TextPlacement(&dc, box, angle)) {
                t->Layout(dc, box, angle);
                if (const ksTextLayout* l = t->GetLayout())
                    RectUnionQuad(ExtentCache, l->corners);
            }
        }
    }
}

bool kLnSymb::Qry_TextPlacement(SDC* dc, WorldRect& box, double& angle)
{
    ksText* t = GetTextElement();
    if (!t || t->TheText.empty())
        return false;
    // Any box with some width or height is a valid answer from an earlier call.
    if (TextBoxCache.right > TextBoxCache.left || TextBoxCache.top > TextBoxCache.bottom) {
        box = TextBoxCache;
        angle = TextAngle;
        return true;
    }
    // Without a dc, or when measuring fails, the text counts as one unit by one.
    SIZE ext{1, 1};
    if (dc) {
        kStyleSelector sel(*dc, GetStyle());
        if (!dc->GetTextExtentPoint32W(t->TheText, &ext))
            ext = SIZE{1, 1};
    }
    int64_t W = ext.cx, H = ext.cy;
    // The margin grows with the text height: 20 percent at each end, 10 above and below, plus 2 in
    // all. A text of 100 by 20 becomes 110 by 26.
    if (t->MarginPts > 0) {
        W = ext.cx + 2 * (20 * int64_t(ext.cy) / 100) + 2;
        H = ext.cy + 2 * (10 * int64_t(ext.cy) / 100) + 2;
    }
    const double L = std::max(0.0, std::isfinite(Outline.GetLength()) ? Outline.GetLength() : 0.0);
    // Positions 0 to 2 stand left of the path at its start, middle and end; 3 to 5 stand right of
    // it at end, middle and start. At the ends the centre is moved in by half the text width.
    double along = TextPosition == 0 || TextPosition == 5 ? double(W / 2)
                   : TextPosition == 1 || TextPosition == 4 ? L * 0.5
                                                              : L - double(W / 2);
    // With H 26 and a line weight of 4 the centre stands 13 + 2 = 15 off the path.
    double h = double((H + 1) / 2 + DrawnLineWeight() / 2);
    if (TextPosition >= 3)
        h = -h;
    // Clearance from the parts, measured on a copy turned so the text's side points up.
    {
        // After the turn plain rectangle tops tell how far the parts reach towards the text,
        // whatever the path's angle. The copy is discarded, and this line's layout is untouched.
        kLnSymb copy(*this);
        copy.TextBoxCache = {};
        const SPoint P = copy.Outline.GetPointAtDistance(along);
        const SPoint P2 = PointAlong(copy.Outline, along, h >= 0 ? 1000 : -1000);
        const double turn = LineAngle(P, P2) + std::numbers::pi / 2;
        copy.RotateAbout(turn, P);
        copy.Recalc();
        copy.Recalc();
        WorldRect B;
        double a = 0;
        const uint8_t keep = copy.TextPosition;
        if (copy.PlaceTextFor(ext, B, a, false)) {
            (void)keep;
            // Stays at minus infinity when no part is in the way, and the text then keeps its
            // distance.
            double m = -std::numeric_limits<double>::infinity();
            for (kShape* part : copy.Parts.Shapes()) {
                if (auto* mf = dynamic_cast<kMultiFigWrap*>(part)) {
                    const int w2 = mf->GetStyle().GetDrawnLineWeight() / 2;
                    for (const auto& f : mf->Figures()) {
                        const WorldRect r = f->GetBoundRect();
                        // Only copies whose x range overlaps the text's can collide with it.
                        if (r.left < B.right && B.left < r.right)
                            m = std::max(m, double(r.top) + w2);
                    }
                } else if (auto* ms = dynamic_cast<kMultiShapeWrap*>(part)) {
                    for (kShape* c : ms->Copies().Shapes()) {
                        const WorldRect r = c->GetBounds();
                        if (r.left < B.right && B.left < r.right)
                            m = std::max(m, double(r.top));
                    }
                } else if (auto* sh = dynamic_cast<kLnShadow*>(part)) {
                    const int w2 = sh->DrawnLineWeight() / 2;
                    const int o = sh->Connection.Offset;
                    // A parallel counts only if it reaches the text's side. For text on the right
                    // the copy is turned over, so the offset's sign is reversed: offset -30 with
                    // weight 4 reaches P.y + 32. P is the centre of the turn and has not moved.
                    if (h >= 0 && double(o) + w2 > 0)
                        m = std::max(m, double(P.y) + o + w2);
                    else if (h < 0 && double(o) - w2 < 0)
                        m = std::max(m, double(P.y) - o + w2);
                }
            }
            // The text moves away from the path by just the overlap. With its bottom at 10 and a
            // part reaching 32, h goes from 15 to 37, or from -15 to -37.
            if (std::isfinite(m) && B.bottom < m)
                h += (h >= 0 ? 1 : -1) * (m - B.bottom);
        }
    }
    const SPoint c = PointAlong(Outline, along, h);
    const int64_t gx = (W + 1) / 2, gy = (H + 1) / 2;
    auto sat = [](int64_t v) {
        return int32_t(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
    };
    // The box is upright around the text's centre; callers have to turn it by angle themselves.
    box = WorldRect{sat(c.x - gx), sat(c.y + gy), sat(c.x + gx), sat(c.y - gy)};
    angle = UprightTextAngle(DirectionAt(Outline, along));
    TextBoxCache = box;
    TextAngle = angle;
    return true;
}

WorldRect kLnSymb::GetExtent(SDC& dc, bool recompute) const
{
    // A cached extent counts as filled once it is at least one unit wide or high.
    if (!recompute && (ExtentCache.right - ExtentCache.left >= 1 || ExtentCache.top - ExtentCache.bottom >= 1))
        return ExtentCache;
    // Refreshing the dimension text and placing it write to members, which a const query could not
    // do otherwise.
    auto* self = const_cast<kLnSymb*>(this);
    WorldRect r = Parts.GetExtent(dc, recompute);
    RectUnion(r, Grow(Outline.GetBoxBoundRect(), DrawnLineWeight() / 2 + 1));
    if (GetTextElement()) {
        kStyleSelector sel(dc, GetStyle());
        self->RefreshDimensionText(&dc);
        WorldRect box;
        double angle = 0;
        if (self->Qry_TextPlacement(&dc, box, angle)) {
            if (angle == 0) {
                RectUnion(r, box);
            } else {
                // The placement box is not turned yet, so its corners are rotated about its centre
                // before their bounds are joined.
                SPointQuad q = QuadFromRect(box);
                const SPoint c(int32_t((int64_t(box.left) + box.right) / 2), int32_t((int64_t(box.top) + box.bottom) / 2));
                for (SPoint& p : q.pt)
                    p.RotateAbout(angle, c);
                RectUnion(r, QuadBounds(q));
            }
        }
    }
    return r;
}

bool kLnSymb::HitTest(const SPoint& p, int tolerance) const
{
    // A cheap rejection comes first. ExtentCache also covers the text once the line has been
    // drawn; until then the layout's bounds serve.
    const WorldRect ref = NonZero(ExtentCache) ? ExtentCache : GetBounds();
    const WorldRect g = Grow(ref, int64_t(std::ceil(std::max(0, tolerance))));
    if (p.x < g.left || p.x > g.right || p.y < g.bottom || p.y > g.top)
        return false;
    if (kLnWrap::HitTest(p, tolerance))
        return true;
    if (FillBoundary && FillBoundary->Contains(p))
        return true;
    return Parts.HitTestAny(p, tolerance);
}

double kLnSymb::DistanceTo(const SPoint& p) const
{
    // Without parts the line reports the largest distance, so it loses against any nearer shape.
    if (Parts.IsEmpty())
        return std::numeric_limits<double>::max();
    return Parts.MinDistance(p);
}

void kLnSymb::ReleaseTransient()
{
    kLnWrap::ReleaseTransient();
    TextBoxCache = {};
    ExtentCache = {};
}

void kLnSymb::PropagateStyle()
{
    for (kShape* part : Parts.Shapes())
        part->InheritStyle(GetStyle());
    // Line weights enter the bounds and the fill, so a style change calls for a new layout.
    Recalc();
}

void kLnSymb::InheritStyle(const kStyle& parent)
{
    // The parts inherit from a merged style in which this line's own settings lie over the
    // parent's; passing parent directly would lose them.
    kStyle work;
    parent.CopyTo(work);
    work.LayOwnOver(GetStyle());
    GetStyle().InheritFrom(parent);
    for (kShape* part : Parts.Shapes())
        part->InheritStyle(work);
    Recalc();
}

void kLnSymb::Ntfy_DragEnd(event_mouse& event, kCmdMachine& machine)
{
    // The path's end of drag, the drag's undo step and one layout; then another.
    kLnWrap::Ntfy_DragEnd(event, machine);
    Recalc();
}

int kLnSymb::Ntfy_CreateMouse(event_mouse& event, kCmdMachine* machine)
{
    const int r = kLnWrap::Ntfy_CreateMouse(event, machine);
    if (r == 2)
        Recalc();
    return r;
}

int kLnSymb::GetContextMenuId(kEvent*, kCmdMachine*)
{
    return 2537;
}

std::wstring kLnSymb::Qry_DimensionString() const
{
    std::wstring s = kLnWrap::Qry_DimensionString();
    // Adds the parts' width under the name that SETDIMENSION accepts for it: a base string "a=5"
    // and a width of 40 give "a=5;_width_=40".
    const int32_t w = GetPartsWidth();
    if (w > 0) {
        if (!s.empty())
            s += L";";
        s += L"_width_=" + std::to_wstring(w);
    }
    return s;
}

int kLnSymb::GetPromptText(std::wstring& out) const
{
    // A Dimension entry in the property takes precedence over the touch screen prompt.
    int id = 5081;
    if (GetProperty(32).find(L"Dimension") != std::wstring::npos)
        id = 5074;
    else if (IsTouchScreen())
        id = 5099;
    out = LineString(id);
    return out.empty() ? 0 : 1;
}

// ---- commands ---------------------------------------------------------------------

void kLnSymb::Exec_Command(event_shapeAttrib& e, kCmdMachine& m)
{
    if (e.command == L"SETDIMENSION" && e.value1 == L"_width_") {
        HandleWidth(e, m);
        return;
    }
    kLnWrap::Exec_Command(e, m);
}

void kLnSymb::HandleWidth(event_shapeAttrib& e, kCmdMachine& m)
{
    const DgmScale* scale = nullptr;
    if (auto* d = dynamic_cast<kDrawing*>(m.GetOwner()))
        scale = &d->GetScale();
    else if (e.GetToolContext() && e.GetToolContext()->drawing)
        scale = e.GetToolContext()->drawing->GetDrawingScale();
    if (!scale)
        return;
    // Taken before anything changes; if there is no snapshot the command could not be undone, so
    // it ends here.
    SnapshotPtr snap = NonEmptySnapshot(SaveBodyToMemory());
    if (!snap)
        return;
    kToolContext* ctx = e.GetToolContext();
    InvalidateArea(ctx);
    // Each width change starts from the parts saved at the first one, so rounding does not pile
    // up. An offset of 3 halved becomes 1, and doubling that would give 2; from the saved parts it
    // is 3 again. The style is inherited anew because it may have changed since the saving.
    if (SavedParts) {
        Parts.LoadFromMemory(SavedParts.get());
        for (kShape* part : Parts.Shapes())
            part->InheritStyle(GetStyle());
    } else {
        SavedParts = Parts.SaveToMemory();
    }
    // The second call measures what the first produced. If the target was met it only lays out
    // again; otherwise it scales by the difference that rounding left.
    SetWidth(e.number1, *scale);
    SetWidth(e.number1, *scale);
    InvalidateArea(ctx);
    m.AddCommand(new kCmdMorphPosition(m.GetOwner(), m.GetPath(), std::move(snap), e.value2));
}

void kLnSymb::Ntfy_event(event_cmd& e, kCmdMachine& m)
{
    switch (e.command) {
    case 33350:
        m.AddCommand(new kCmdEditStyle(m.GetOwner(), m.GetPath(), LineString(5813), {1021, 1020, 1022}));
        return;
    case 33356:
        HandleUngroup(e, m);
        return;
    case 33381:
        HandleAlternate(e, m, 1);
        return;
    case 33426:
        HandleAlternate(e, m, -1);
        return;
    default:
        // The base command may have altered the path or the style, so the layout is renewed before
        // the repaint.
        kLnWrap::Ntfy_event(e, m);
        Recalc();
        InvalidateArea(e.GetToolContext());
    }
}

void kLnSymb::Ntfy_keyboard(event_keyboard& e, kCmdMachine& m)
{
    if (e.kind == 0 && e.key == 114) {
        HandleFlip(e, m);
        return;
    }
    if (e.kind == 0 && (e.key == 115 || e.key == 116)) {
        // Routed through Ntfy_event, so the keys and the commands share one way to step through
        // the alternates.
        event_cmd c(e.GetToolContext(), e.key == 115 ? 33426 : 33381);
        Ntfy_event(c, m);
        return;
    }
    // Other keys go straight to kShape, past any handling in kLnWrap.
    kShape::Ntfy_keyboard(e, m);
}

void kLnSymb::HandleFlip(event_keyboard& e, kCmdMachine& m)
{
    SnapshotPtr snap = NonEmptySnapshot(SaveStateToMemory());
    if (!snap)
        return;
    kToolContext* ctx = e.GetToolContext();
    // Called before and after the flip, since the old and the new area both need repainting.
    InvalidateArea(ctx);
    FlipSides();
    ReleaseTransient();
    Recalc();
    InvalidateArea(ctx);
    m.AddCommand(new kCmdMorphShape(m.GetOwner(), m.GetPath(), std::move(snap), LoadResString(33111)));
}

void kLnSymb::HandleAlternate(event_cmd& e, kCmdMachine& m, int steps)
{
    const DgmScale* scale = nullptr;
    auto* drawing = dynamic_cast<kDrawing*>(m.GetOwner());
    if (drawing)
        scale = &drawing->GetScale();
    if (!scale)
        return;
    std::unique_ptr<kShape> alt(Qry_RingStep(*scale, steps));
    // A step that yields no symbol line ends the command before a snapshot is taken or anything
    // changes.
    auto* other = dynamic_cast<kLnSymb*>(alt.get());
    if (!other)
        return;
    SnapshotPtr snap = NonEmptySnapshot(SaveStateToMemory());
    if (!snap)
        return;
    kToolContext* ctx = e.GetToolContext();
    InvalidateArea(ctx);
    // The text is set aside here because CopyAttributesFrom below takes over the other symbol's
    // attributes.
    const std::wstring ownText = GetText();
    std::unique_ptr<ksText> savedText;
    if (ksText* t = GetTextElement())
        savedText = std::make_unique<ksText>(*t);
    CopyAttributesFrom(*other);
    // The user's text returns only where the alternate's property 10 is empty; otherwise the
    // alternate keeps what it brought.
    if (other->GetProperty(10).empty() && !ownText.empty() && savedText) {
        if (ksText* t = GetTextElement())
            savedText->CopyInto(*t);
        else
            GetStyle().InsertAfter(std::move(savedText));
    }
    Parts.CopyFrom(other->Parts);
    kShape::ReleaseTransient();
    if (drawing) {
        // The new attributes and parts have not yet inherited anything here: first the drawing's
        // style applies, then that of the layer, whose id leads the path.
        GetStyle().InheritFrom(drawing->GetStyle());
        if (!m.GetPath().empty())
            if (const kStyle* ls = drawing->GetLayerStyle(m.GetPath().front()))
                InheritStyle(*ls);
    }
    Recalc();
    // They belong to the symbol just replaced, and the next width change would bring them back.
    SavedParts.reset();
    InvalidateArea(ctx);
    m.AddCommand(new kCmdMorphShape(m.GetOwner(), m.GetPath(), std::move(snap), LoadResString(33002)));
}

void kLnSymb::HandleUngroup(event_cmd& e, kCmdMachine& m)
{
    kShape* d = m.GetOwner();
    m.AddCommand(new kCmdDelete(d, m.GetPath(), LoadResString(5554)));
    // The parent style: this style without its text and annotation elements.
    kStyle q;
    GetStyle().CopyTo(q);
    q.RemoveElement(RUNTIME_CLASS(ksText));
    q.RemoveElement(RUNTIME_CLASS(ksAnnot));
    std::vector<uint32_t> layerPath = m.GetPath();
    // The containers' ids stay and the shape's own becomes 0, so the new shapes are added beside
    // the line instead of under its id.
    if (!layerPath.empty())
        layerPath.back() = 0;
    // Cleared only after a part was really added, so one that yields no shape does not use up the
    // flag.
    bool first = true;
    for (kShape* part : Parts.Shapes()) {
        kShape* x = nullptr;
        // Repeated parts leave as the standalone shapes of their copies.
        if (auto* line = dynamic_cast<kLnWrap*>(part))
            x = line->CloneForUngroup();
        else
            x = part->CloneStandalone();
        if (!x)
            continue;
        x->GetStyle().RebaseOn(q);
        m.AddCommand(new kCmdAddShape(d, layerPath, x, true, first));
        first = false;
    }
    // The text leaves as a single shape with the place and angle it had on the line. Placing it
    // takes a dc, so without one no text shape is added.
    if (ksText* t = GetTextElement()) {
        WorldRect box;
        double angle = 0;
        kToolContext* ctx = e.GetToolContext();
        if (ctx && ctx->dc && Qry_TextPlacement(ctx->dc, box, angle))
            m.AddCommand(new kCmdAddShape(d, layerPath, new kCfTxt(*t, box, angle), true, false));
    }
    // Shapes that stood above the line are brought to the front one by one, which keeps their
    // order and puts them above the added parts. The path needs at least a layer id and a shape id
    // for this.
    if (auto* drawing = dynamic_cast<kDrawing*>(d); drawing && m.GetPath().size() >= 2) {
        const uint32_t layerId = m.GetPath().front();
        if (kLayer* layer = drawing->FindLayerById(int32_t(layerId))) {
            bool after = false;
            for (kShape* s : layer->GetShapes().Shapes()) {
                if (after)
                    m.AddCommand(new kCmdBringToFront(d, {layerId, uint32_t(s->GetId())}));
                if (s == this)
                    after = true;
            }
        }
    }
}
