/*
 * Builds rectangles, squares, circles and ellipses on one rotated-box record: a centre, a width, a
 * height and a rotation, with four corners worked out from them. Hit tests, handles and drawing of
 * the rectangle read the corners, so a change to the other values must be followed by an update of
 * the corners. The circle keeps an unturned square as the inner figure of its wrapper and reads
 * its centre and radius from it. The ellipse keeps a rectangle as its box, plus a traced outline
 * that has to be reset, marked dirty or moved along when the box changes. The free functions at
 * the top convert between the kinds.
 */
#include "figures/closed_figures.h"

#include <numbers>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "figures/crosswalk.h"
#include "figures/poly.h"
#include "platform/archive/archive.h"
#include "shapes/drawing_context.h"
#include "shapes/events.h"
#include "shapes/handles.h"
#include "shapes/matrix.h"
#include "shapes/style_elements.h"

IMPLEMENT_SERIAL(cfRect, closedFigure, 1)
IMPLEMENT_SERIAL(cfSq, cfRect, 1)
IMPLEMENT_SERIAL(cfWrap, closedFigure, 1)
IMPLEMENT_SERIAL(cfCirc, cfWrap, 1)
IMPLEMENT_SERIAL(cfEllip, closedFigure, 1)

namespace {


kFigure* MakeEllipse(const kRect& r)
{
    return NewOrNull<cfEllip>(r.centre, r.width, r.height, r.rotation);
}

// Installs the ellipse maker of the rotated-rectangle record at start-up.
const bool g_makerInstalled = [] {
    // The constant exists for the side effect of its initializer, which runs this call during
    // static initialization.
    kRect::SetEllipseMaker(&MakeEllipse);
    return true;
}();

} // namespace

double SanitizeRotation(double r)
{
    // A NaN or an infinity would spread through the sine and cosine into the corners, so it is
    // replaced before it gets there.
    return std::isfinite(r) ? NormalizeAngle(r) : 0.0;
}

// The kinds are tried in turn, and a square answers as a plain rectangle because it derives from
// one. Running out of memory anywhere inside ends as a null result instead of an exception.
cfRect* ClosedToRectangle(const closedFigure& f)
{
    try {
        if (auto* r = dynamic_cast<const cfRect*>(&f))
            return new cfRect(r->GetBoxCenter(), r->GetWidth(), r->GetHeight(), r->GetRotation());
        if (auto* e = dynamic_cast<const cfEllip*>(&f))
            return new cfRect(e->Box().GetBoxCenter(), e->GetWidth(), e->GetHeight(), e->GetRotation());
        if (auto* p = dynamic_cast<const cfPolyg*>(&f))
            return p->ToRectangle();
        if (auto* c = dynamic_cast<const cfCrossWalk*>(&f))
            return c->ToRectangle();
        // Any other kind (a circle too: the bounds of its square): its bounds taken
        // turned back by its rotation.
        const double r = f.GetRotation();
        std::unique_ptr<kFigure> copy(r != 0.0 ? f.Clone() : nullptr);
        // The copy is null either because the figure is not turned or because cloning failed; both
        // cases settle for the upright bounds.
        if (!copy)
            return new cfRect(f.GetBoundRect());
        const SPoint c = f.GetCenter();
        copy->RotateAbout(-r, c);
        auto* rect = new cfRect(copy->GetBoundRect());
        // Turning by r about the same centre undoes the earlier turn by -r, so the rectangle lies
        // along the figure's own axes and not around its turned outline.
        rect->RotateAbout(r, c);
        return rect;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

cfSq* ClosedToSquare(const closedFigure& f)
{
    std::unique_ptr<cfRect> r(ClosedToRectangle(f));
    if (!r)
        return nullptr;
    // The side is the mean of both sizes, added in 64 bits so that two large sizes cannot
    // overflow: 100 by 51 gives 151 / 2 = 75.
    const int32_t side = int32_t((int64_t(r->GetWidth()) + r->GetHeight()) / 2);
    return NewOrNull<cfSq>(r->GetBoxCenter(), side, r->GetRotation());
}

cfEllip* ClosedToEllipse(const closedFigure& f)
{
    // An ellipse answers a copy of itself, its traced outline included.
    if (auto* e = dynamic_cast<const cfEllip*>(&f))
        return NewOrNull<cfEllip>(*e);
    std::unique_ptr<cfRect> r(ClosedToRectangle(f));
    // Without the rectangle the ellipse is still attempted from the upright bounds, which loses
    // the rotation.
    if (!r)
        return NewOrNull<cfEllip>(cfRect(f.GetBoundRect()));
    return NewOrNull<cfEllip>(*r);
}

std::wstring ClosedDimensionString(const closedFigure& f, uint16_t pad)
{
    std::unique_ptr<cfRect> r(ClosedToRectangle(f));
    if (!r)
        return {};
    wchar_t buf[160];
    // A square reports one size, since its height would repeat the width.
    if (f.IsSquare())
        std::swprintf(buf, 160, L"_width_=%d;_rotation_=%f", int(pad + int64_t(r->GetWidth())), r->GetRotation());
    else
        std::swprintf(buf, 160, L"_height_=%d;_width_=%d;_rotation_=%f", int(pad + int64_t(r->GetHeight())),
                      int(pad + int64_t(r->GetWidth())), r->GetRotation());
    return buf;
}

// ---- cfRect

cfRect::cfRect(const SPoint& c, int32_t w, int32_t h, double rot)
{
    Set(c, w, h, rot);
}

cfRect::cfRect(const WorldRect& r)
{
    m_box.InitFromBounds(r);
}

cfRect::cfRect(const closedFigure& f)
{
    // Takes the box values as the figure reports them, without the conversions by kind that
    // ClosedToRectangle makes.
    Set(f.GetBoxCenter(), f.GetWidth(), f.GetHeight(), f.GetRotation());
}

// The one place that sets the four values together. The corners come last because they are
// computed from the other fields.
void cfRect::Set(const SPoint& c, int32_t w, int32_t h, double rot)
{
    m_box.centre = c;
    m_box.width = w;
    m_box.height = h;
    m_box.rotation = SanitizeRotation(rot);
    m_box.UpdateCorners();
}

void cfRect::SetVerticalSpan(const WorldRect& r)
{
    // World y grows upwards, so the height is top minus bottom. The difference of two 32-bit
    // values may need 33 bits, hence the wide type and the clamps. Top 300 and bottom 100 give
    // height 200 and centre y 200 / 2 + 100 = 200.
    const int64_t h = int64_t(r.top) - r.bottom;
    m_box.centre.y = int32_t(std::clamp<int64_t>(h / 2 + r.bottom, INT32_MIN, INT32_MAX));
    m_box.height = int32_t(std::clamp<int64_t>(h, INT32_MIN, INT32_MAX));
    m_box.rotation = 0.0;
    m_box.UpdateCorners();
}

void cfRect::Serialize(CArchive& ar)
{
    m_box.Serialize(ar);  // schema byte 1, centre, width, height, rotation
    // The corners are derived data, so after loading they are rebuilt, once the rotation is known
    // to be finite.
    if (ar.IsLoading()) {
        m_box.rotation = SanitizeRotation(m_box.rotation);
        m_box.UpdateCorners();
    }
}

bool cfRect::Contains(const SPoint& p) const
{
    // Testing against the stored corners covers turned rectangles without extra work, as long as
    // the corners are up to date.
    return SPoint::IsInPolygon(p, m_box.corners.pt, 4);
}

// The edges are hit and measured as lines.
bool cfRect::HitTest(const SPoint& p, double tol) const
{
    // A point well inside does not hit; it has to lie near one of the edges. The index modulo 4
    // closes the outline from corner 3 back to corner 0.
    const SPoint* c = m_box.corners.pt;
    for (int i = 0; i < 4; ++i)
        if (olLn(c[i], c[(i + 1) % 4]).HitTest(p, tol))
            return true;
    return false;
}

double cfRect::DistanceTo(const SPoint& p) const
{
    // The result is the distance to the nearest edge, so a point inside gets a positive distance
    // too, not zero.
    const SPoint* c = m_box.corners.pt;
    double d = std::numeric_limits<double>::max();
    for (int i = 0; i < 4; ++i)
        d = std::min(d, olLn(c[i], c[(i + 1) % 4]).DistanceTo(p));
    return d;
}

bool cfRect::FindHandle(const SPoint& p, int* kind, int* index, double* angle) const
{
    // The match is exact, with no tolerance, so the caller has to pass the real corner or side
    // middle and not the enlarged position made in AddBoxHandles. Corners are tried first: on a
    // side one unit long the middle truncates to its first corner, and the corner wins.
    const SPoint* c = m_box.corners.pt;
    for (int i = 0; i < 4; ++i)
        if (p == c[i]) {
            *kind = 5;
            *index = i;
            if (angle)
                *angle = AngleAtVertex(c[i], c[(i + 1) % 4], c[(i + 2) % 4]);
            return true;
        }
    for (int j = 0; j < 4; ++j) {
        const SPoint& a = c[j];
        const SPoint& b = c[(j + 1) % 4];
        // The order of the two points matters because the half is truncated: from 10 to 15 the
        // middle is 12, from 15 to 10 it is 13. AddBoxHandles and MoveHandle use the same formula,
        // and the one in AddBoxHandles must stay identical or its side handles would not be found
        // here.
        const SPoint mid(int32_t(a.x + (int64_t(b.x) - a.x) / 2), int32_t(a.y + (int64_t(b.y) - a.y) / 2));
        if (p == mid) {
            *kind = 6;
            *index = j;
            if (angle)
                *angle = AngleAtVertex(c[j], c[(j + 1) % 4], c[(j + 2) % 4]);
            return true;
        }
    }
    return false;
}

int cfRect::Ntfy_CreateMouse(event_mouse& e, ksDrawTracker& t)
{
    // The point is replaced before the base class sees the event, so the shared creation code
    // works from the snapped point. The button release is treated like a move; otherwise the
    // finished figure could differ from the last preview.
    if (t.Word && (e.kind == MouseKind::Move || e.kind == MouseKind::LeftUp) && (e.keyFlags & KeyFlag::Ctrl)) {
        e.point = SnapToDiagonal(e.point, e.lastPoint);
        e.snappedX = e.snappedY = 1;
    }
    return closedFigure::Ntfy_CreateMouse(e, t);
}

void cfRect::AddBoxHandles(SDC& view, FigureHandles& handles, bool cornersOnly) const
{
    // Four pixels in world units, rounded up: at 2.6 units per pixel that is 10.4, so 11, and a
    // width of 100 grows to 122.
    const int32_t o = int32_t(std::ceil(4 * view.GetWorldPerPixel()));
    const int64_t w = int64_t(m_box.width) + 2 * int64_t(o), h = int64_t(m_box.height) + 2 * int64_t(o);
    kRect big = m_box;
    // If the grown size is not positive or does not fit in 32 bits, the copy keeps the original
    // size and the handles sit on the rectangle itself.
    if (w > 0 && h > 0 && w <= INT32_MAX && h <= INT32_MAX) {
        big.width = int32_t(w);
        big.height = int32_t(h);
        big.UpdateCorners();
    }
    auto mid = [](const SPoint& a, const SPoint& b) {
        return SPoint(int32_t(a.x + (int64_t(b.x) - a.x) / 2), int32_t(a.y + (int64_t(b.y) - a.y) / 2));
    };
    const SPoint* c = m_box.corners.pt;
    const SPoint* e = big.corners.pt;
    for (int i = 0; i < 4; ++i) {
        const int j = (i + 1) % 4;
        // The handle receives the point on the grown copy and the matching point on the real
        // rectangle. The second is the one FindHandle can recognise.
        handles.push_back(std::make_unique<CRectHandlePoint>(e[i], c[i], 0, kCursorCross, 3, i % 2 == 0 ? 1 : 2, view, -1));
        if (!cornersOnly)
            handles.push_back(std::make_unique<CRectHandlePoint>(mid(e[i], e[j]), mid(c[i], c[j]), 0, kCursorCross, 2,
                                                                 i % 2 == 0 ? 3 : 4, view, -1));
    }
}

void cfRect::AddHandles(SDC& view, FigureHandles& handles) const
{
    AddBoxHandles(view, handles, false);
}

void cfSq::AddHandles(SDC& view, FigureHandles& handles) const
{
    // Dragging a side changes one size alone, which would break the square, so the side middles
    // are left out.
    AddBoxHandles(view, handles, true);
}

// With i the dragged corner, or the first corner of the dragged side, o is the corner opposite,
// and n and p are its neighbours after and before. The new corners are worked out in c first, then
// rebuild turns them into centre and sizes, and the end of the method undoes a collapsed result.
void cfRect::MoveHandle(const SPoint& to, int kind, int index, double angle)
{
    if ((kind != 5 && kind != 6) || index < 0 || index > 3)
        return;
    const kRect saved = m_box;
    SPoint c[4];
    for (int k = 0; k < 4; ++k)
        c[k] = m_box.corners.pt[k];
    const int i = index, n = (i + 1) % 4, o = (i + 2) % 4, p = (i + 3) % 4;
    const SPoint oldO = c[o];
    auto mid = [](const SPoint& a, const SPoint& b) {
        return SPoint(int32_t(a.x + (int64_t(b.x) - a.x) / 2), int32_t(a.y + (int64_t(b.y) - a.y) / 2));
    };
    // Centre, height and width from the corners; the rotation stays; the corner
    // opposite the drag is put back where it was.
    auto rebuild = [&] {
        m_box.centre = mid(c[0], c[2]);
        // Corners 0 and 1 span the height and corners 1 and 2 the width, whichever corner was
        // dragged.
        m_box.height = RoundHalfTowardZero(SPoint::Distance(c[0], c[1]));
        m_box.width = RoundHalfTowardZero(SPoint::Distance(c[1], c[2]));
        m_box.UpdateCorners();
        const SPoint nowO = m_box.corners.pt[o];
        // Rounding the centre and the sizes can shift the recomputed corners slightly. Moving the
        // whole box by the difference keeps the fixed corner from creeping during a long drag.
        if (!(nowO == oldO)) {
            const int32_t d[2] = {int32_t(int64_t(oldO.x) - nowO.x), int32_t(int64_t(oldO.y) - nowO.y)};
            Offset(d);
        }
    };
    if (kind == 5) {
        // Only the pointer's distance from the opposite corner counts. The new corner is set that
        // far along side o-p and then turned by the angle, so with the angle between that side and
        // the diagonal the proportions hold: a 300 by 400 box has diagonal 500, and a pointer 1000
        // away gives 600 by 800.
        const double d = SPoint::Distance(c[o], to);
        // Kept because c[i] is overwritten next, while the test for an upright box needs its old
        // position.
        const int32_t oldIx = c[i].x;
        c[i] = c[o];
        c[i].MoveToward(c[p], d);
        c[i].RotateAbout(angle, c[o]);
        // In an upright box the two neighbours share one coordinate with each end of the diagonal,
        // so they can be copied exactly, without trigonometry. The two branches differ in whether
        // side i-n is vertical or side n-o is.
        if (oldIx == c[n].x) {
            c[n] = SPoint(c[i].x, c[o].y);
            c[p] = SPoint(c[o].x, c[i].y);
        } else if (c[n].x == c[o].x) {
            c[n] = SPoint(c[o].x, c[i].y);
            c[p] = SPoint(c[i].x, c[o].y);
        } else {
            // In a turned box, s is the diagonal projected on side o-p: a diagonal of 500 with a
            // cosine of 0.6 gives 300. Stepping s along the diagonal from either end and turning
            // back by the angle lands on the neighbours.
            const double s = std::fabs(std::cos(angle)) * d;
            SPoint cn = c[i];
            cn.MoveToward(c[o], s);
            cn.RotateAbout(-angle, c[i]);
            SPoint cp = c[o];
            cp.MoveToward(c[i], s);
            cp.RotateAbout(-angle, c[o]);
            c[n] = cn;
            c[p] = cp;
        }
        rebuild();
    } else {
        // The side opposite the dragged one stays, and its middle is the origin from which the
        // pointer's displacement is measured.
        const SPoint m2 = mid(c[o], c[p]);
        SPoint q = m2;
        q.MoveToward(to, SPoint::Distance(m2, to));
        if (SPoint::Distance(q, to) <= SPoint::Distance(q, m2)) {
            int64_t vx = int64_t(q.x) - m2.x, vy = int64_t(q.y) - m2.y;
            // In an upright box the displacement along the fixed side is dropped. If side i-p is
            // vertical, the middle is (50, 0) and the pointer is at (70, 120), the displacement
            // becomes (0, 120) and the side ends 120 away.
            if (c[i].x == c[p].x)
                vx = 0;
            else if (c[i].y == c[p].y)
                vy = 0;
            c[i] = SPoint(SaturatingAdd(c[p].x, vx), SaturatingAdd(c[p].y, vy));
            c[n] = SPoint(SaturatingAdd(c[o].x, vx), SaturatingAdd(c[o].y, vy));
            rebuild();
        }
    }
    // Two equal corners mean that a size has shrunk to nothing. Such a box gives a later drag no
    // direction to follow, so the state saved at the start is put back.
    const SPoint* r = m_box.corners.pt;
    for (int a = 0; a < 4; ++a)
        for (int b = a + 1; b < 4; ++b)
            if (r[a] == r[b]) {
                m_box.centre = saved.centre;
                m_box.width = saved.width;
                m_box.height = saved.height;
                m_box.rotation = saved.rotation;
                m_box.UpdateCorners();
                return;
            }
}

void cfRect::Transform(const Matrix& m)
{
    m_box.Transform(m);
    // The matrix may leave a rotation that is not finite, so it is checked before the corners are
    // computed from it.
    m_box.rotation = SanitizeRotation(m_box.rotation);
    m_box.UpdateCorners();
}

void cfRect::Scale(const double& f)
{
    m_box.Scale(f);
    m_box.UpdateCorners();
}

void cfRect::Offset(const int32_t d[2])
{
    // Centre and corners are shifted by the same integers, with no recomputation, so moving adds
    // no rounding error. Sums past the 32-bit range stop at its limit instead of wrapping.
    m_box.centre.x = SaturatingAdd(m_box.centre.x, d[0]);
    m_box.centre.y = SaturatingAdd(m_box.centre.y, d[1]);
    for (SPoint& p : m_box.corners.pt) {
        p.x = SaturatingAdd(p.x, d[0]);
        p.y = SaturatingAdd(p.y, d[1]);
    }
}

void cfRect::RotateAbout(double angle, const SPoint& pivot)
{
    m_box.RotateAbout(angle, pivot);
    m_box.UpdateCorners();
}

void cfRect::SetRotation(double angle)
{
    m_box.rotation = SanitizeRotation(angle);
    m_box.UpdateCorners();
}

void cfRect::MirrorAboutVertical(int32_t x)
{
    // The mirrored centre is 2x minus the old one, computed in floating point to avoid overflow: a
    // line at 100 takes a centre at 130 to 70.
    if (m_box.centre.x != x)
        m_box.centre.x = RoundHalfTowardZero(2.0 * x - m_box.centre.x);
    // Mirroring in a vertical line really sends an angle a to pi - a, but a rectangle looks the
    // same after half a turn, so -a serves for both mirrors.
    m_box.rotation = NormalizeAngle(-m_box.rotation);
    m_box.UpdateCorners();
}

void cfRect::MirrorAboutHorizontal(int32_t y)
{
    if (m_box.centre.y != y)
        m_box.centre.y = RoundHalfTowardZero(2.0 * y - m_box.centre.y);
    m_box.rotation = NormalizeAngle(-m_box.rotation);
    m_box.UpdateCorners();
}

void cfRect::Draw(SDC& dc)
{
    dc.DrawPolygon(m_box.corners.pt, 4);
}

void cfRect::SetFromDrag(const SPoint& a, const SPoint& b)
{
    // The two points may come in either order. From (10, 50) to (40, 10) the width is 30, the
    // height 40 and the centre (25, 30). A span too large for 32 bits leaves the rectangle as it
    // was, and the rotation is not touched.
    const int64_t l = std::min(a.x, b.x), bt = std::min(a.y, b.y);
    const int64_t w = std::llabs(int64_t(a.x) - b.x), h = std::llabs(int64_t(a.y) - b.y);
    if (w > INT32_MAX || h > INT32_MAX)
        return;
    m_box.width = int32_t(w);
    m_box.height = int32_t(h);
    m_box.centre = SPoint(int32_t(l + w / 2), int32_t(bt + h / 2));
    m_box.UpdateCorners();
}

std::wstring cfRect::GetDimensionString(uint16_t pad) const
{
    wchar_t buf[200];
    // The area is the product of the padded sizes, taken in floating point so that it cannot
    // overflow: 100 by 50 with a pad of 10 gives 110 * 60 = 6600.0.
    std::swprintf(buf, 200, L"_height_=%d;_width_=%d;_rotation_=%f;_rcorner_=0;_area_=%.1f",
                  int(pad + int64_t(m_box.height)), int(pad + int64_t(m_box.width)), m_box.rotation,
                  double(pad + int64_t(m_box.width)) * double(pad + int64_t(m_box.height)));
    return buf;
}

// ---- cfSq

void cfSq::Serialize(CArchive& ar)
{
    // The square has a byte of its own ahead of the rectangle's data, so the two kinds are not
    // interchangeable in the stream.
    SerializeByte(ar, 1);
    cfRect::Serialize(ar);
}

void cfSq::SetFromCorners(const SPoint c[4], const SPoint& centre, double side)
{
    // The turn is read from side 1-2, which runs along the width. Anything under one degree either
    // way counts as upright, so rounded corners do not leave a tiny rotation behind.
    double angle = -LineAngle(c[1], c[2]);
    if (angle > -0.017453292519943295 && angle < 0.017453292519943295)
        angle = 0.0;
    const int32_t s = RoundHalfTowardZero(side);
    m_box.centre = centre;
    m_box.width = m_box.height = s;
    // The rotation starts from zero because RotateAbout then applies the full angle; turning about
    // the box's own centre leaves the position alone.
    m_box.rotation = 0.0;
    if (angle != 0.0)
        m_box.RotateAbout(angle, centre);
    m_box.UpdateCorners();
}

void cfSq::Transform(const Matrix& m)
{
    SPoint c[4];
    for (int i = 0; i < 4; ++i) {
        c[i] = m_box.corners.pt[i];
        c[i].Transform(m);
    }
    SPoint centre = m_box.centre;
    centre.Transform(m);
    // After an uneven stretch the shorter side wins, so that the figure stays square: sides of 200
    // and 100 give 100. Scale takes the mean instead, since one factor applies to both directions.
    SetFromCorners(c, centre, std::min(SPoint::Distance(c[0], c[3]), SPoint::Distance(c[0], c[1])));
}

void cfSq::Scale(const double& f)
{
    SPoint c[4];
    for (int i = 0; i < 4; ++i) {
        c[i] = m_box.corners.pt[i];
        c[i].Scale(f);
    }
    const SPoint centre(RoundHalfTowardZero(m_box.centre.x * f), RoundHalfTowardZero(m_box.centre.y * f));
    SetFromCorners(c, centre, (SPoint::Distance(c[0], c[3]) + SPoint::Distance(c[0], c[1])) * 0.5);
}

void cfSq::SetFromDrag(const SPoint& a, const SPoint& b)
{
    // Moving b to the diagonal through a makes both spans equal, so the rectangle's version
    // produces a square whether or not Ctrl is held.
    cfRect::SetFromDrag(a, SnapToDiagonal(b, a));
}

// ---- cfWrap

void cfWrap::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        ar.WriteObject(m_inner.get());
    } else {
        // The old figure goes first, so if reading throws, the wrapper is left empty, a state its
        // methods accept. What is read may be another closed kind than the one held before.
        m_inner.reset();
        m_inner = ar.ReadObject<closedFigure>();
    }
}

void cfWrap::Transform(const Matrix& m)
{
    // Like the forwarding methods below, this does nothing while there is no inner figure.
    if (m_inner)
        m_inner->Transform(m);
}
void cfWrap::Scale(const double& f)
{
    if (m_inner)
        m_inner->Scale(f);
}
void cfWrap::Offset(const int32_t d[2])
{
    if (m_inner)
        m_inner->Offset(d);
}
void cfWrap::MoveCenterTo(const SPoint& p)
{
    if (m_inner)
        m_inner->MoveCenterTo(p);
}
void cfWrap::Rotate(double a)
{
    if (m_inner)
        m_inner->Rotate(a);
}
void cfWrap::RotateAbout(double a, const SPoint& c)
{
    if (m_inner)
        m_inner->RotateAbout(a, c);
}
void cfWrap::MirrorAboutVertical(int32_t x)
{
    if (m_inner)
        m_inner->MirrorAboutVertical(x);
}
void cfWrap::MirrorAboutHorizontal(int32_t y)
{
    if (m_inner)
        m_inner->MirrorAboutHorizontal(y);
}
void cfWrap::Draw(SDC& dc)
{
    if (m_inner)
        m_inner->Draw(dc);
}
void cfWrap::DrawSelection(SDC& dc)
{
    if (m_inner)
        m_inner->DrawSelection(dc);
}
void cfWrap::SetFromDrag(const SPoint& a, const SPoint& b)
{
    if (m_inner)
        m_inner->SetFromDrag(a, b);
}

// ---- cfCirc

namespace {

// Presents a circle to the drawing context through its circle interface. It holds a reference, so
// it must not outlive the circle; Draw makes one on the stack for a single call.
class CircleView : public SdcCircle {
public:
    explicit CircleView(const cfCirc& c) : m_c(c) {}
    WorldRect GetBounds() const override { return m_c.GetBoundRect(); }
    double GetDiameter() const override { return m_c.HalfSide() * 2.0; }
    void AppendPoints(std::vector<SPoint>& points, double angleStep) const override
    {
        // TraceCircle clears the vector it is given, so a separate one is needed to append to the
        // caller's points.
        std::vector<SPoint> pts;
        m_c.TraceCircle(pts, angleStep);
        points.insert(points.end(), pts.begin(), pts.end());
    }

private:
    const cfCirc& m_c;
};

} // namespace

cfCirc::cfCirc(const SPoint& c, int32_t r)
{
    // Doubling is done in 64 bits and clamped: a radius of 1500000000 would need a side of
    // 3000000000 and gets 2147483647.
    SetSquare(c, int32_t(std::clamp<int64_t>(2 * int64_t(r), INT32_MIN, INT32_MAX)));
}

void cfCirc::SetSquare(const SPoint& c, int32_t side)
{
    // The inner figure is replaced, not altered, so a pointer obtained earlier from GetBaseFigure
    // is invalid afterwards.
    m_inner = std::make_unique<cfSq>(c, side, 0.0);
}

void cfCirc::Serialize(CArchive& ar)
{
    SerializeByte(ar, 1);
    cfWrap::Serialize(ar);
}

bool cfCirc::Contains(const SPoint& p) const
{
    return m_inner && m_inner->Contains(p) && SPoint::Distance(p, Centre()) <= HalfSide();
}

double cfCirc::DistanceTo(const SPoint& p) const
{
    // This measures to the rim from either side: with radius 50, a point 30 from the centre is 20
    // away. HitTest relies on it, so clicking the middle of a large circle does not hit.
    return std::fabs(HalfSide() - SPoint::Distance(p, Centre()));
}

void cfCirc::Transform(const Matrix& m)
{
    if (!m_inner)
        return;
    std::unique_ptr<kFigure> copy(m_inner->Clone());
    if (!copy)
        return;  // no memory for the copy: the circle stays as it was
    // The copy takes the transformation, and its box centre and width alone are carried over to a
    // new upright square. Turning or distortion therefore cannot reach the circle's own square.
    copy->Transform(m);
    auto* sq = static_cast<closedFigure*>(copy.get());
    SetSquare(sq->GetBoxCenter(), sq->GetWidth());
}

void cfCirc::Scale(const double& f)
{
    if (!m_inner)
        return;
    std::unique_ptr<kFigure> copy(m_inner->Clone());
    if (!copy)
        return;  // no memory for the copy: the circle stays as it was
    copy->Scale(f);
    auto* sq = static_cast<closedFigure*>(copy.get());
    SetSquare(sq->GetBoxCenter(), sq->GetWidth());
}

void cfCirc::RotateAbout(double a, const SPoint& pivot)
{
    SPoint c = Centre();
    // A circle looks the same when turned about its own centre; about another pivot its centre
    // moves and nothing else changes.
    if (c == pivot)
        return;
    c.RotateAbout(a, pivot);
    MoveCenterTo(c);
}

void cfCirc::MirrorAboutVertical(int32_t x)
{
    SPoint c = Centre();
    if (c.x != x)
        c.x = RoundHalfTowardZero(2.0 * x - c.x);
    MoveCenterTo(c);
}

void cfCirc::MirrorAboutHorizontal(int32_t y)
{
    SPoint c = Centre();
    if (c.y != y)
        c.y = RoundHalfTowardZero(2.0 * y - c.y);
    MoveCenterTo(c);
}

void cfCirc::Draw(SDC& dc)
{
    CircleView view(*this);
    dc.DrawCircle(view);
}

void cfCirc::SetFromDrag(const SPoint& a, const SPoint& b)
{
    if (a == b)
        return;
    // The press point is the centre and b lies on the rim: from (0, 0) to (30, 40) the radius is
    // 50 and the side 100. Rounding before doubling keeps the side even, so the radius is whole.
    const double side = 2.0 * RoundHalfTowardZero(SPoint::Distance(a, b));
    SetSquare(a, RoundHalfTowardZero(side));
}

std::wstring cfCirc::GetDimensionString(uint16_t pad) const
{
    return L"_radius_=" + std::to_wstring(pad + int64_t(GetRadius()));
}

void cfCirc::TraceCircle(std::vector<SPoint>& points, const double& step) const
{
    points.clear();
    // Written as a negated comparison so that NaN is refused along with zero and negative steps.
    if (!(step > 0) || !std::isfinite(step))
        return;
    const double count = std::trunc(kTwoPiModel / step);
    // The cap is applied before the conversion to int, because a tiny step gives a count that an
    // int cannot hold.
    const int n = int(std::min<double>(count, double(kTracer::kMaxPoints)));
    const SPoint c = Centre();
    const double R = HalfSide();
    double x = c.x + R, y = c.y;
    points.emplace_back(RoundHalfTowardZero(x), RoundHalfTowardZero(y));
    if (n <= 1)
        return;  // the first point alone: no turn between points
    // Dividing by n - 1 brings the last point back to the first: five points are a quarter turn
    // apart, at 0, 90, 180, 270 and 360 degrees.
    const double a = kTwoPiModel / (n - 1);
    const double ca = std::cos(a), sa = std::sin(a);
    points.reserve(size_t(n));
    for (int k = 1; k < n; ++k) {
        // Each point is the previous one turned by a fixed angle. The running position stays
        // unrounded, so rounding to whole units does not build up round the circle.
        const double nx = (x - c.x) * ca - (y - c.y) * sa + c.x;
        const double ny = (x - c.x) * sa + (y - c.y) * ca + c.y;
        x = nx;
        y = ny;
        points.emplace_back(RoundHalfTowardZero(x), RoundHalfTowardZero(y));
    }
}

void cfCirc::SetFromFigure(const closedFigure& f)
{
    SetSquare(f.GetBoxCenter(), f.GetWidth());
}

closedFigure* cfCirc::CloneTransformed(const Matrix& m) const
{
    if (!m_inner)
        return nullptr;
    // The square's transformed copy (a loaded inner figure of another kind: its box's square).
    std::unique_ptr<closedFigure> t;
    if (auto* square = dynamic_cast<const cfRect*>(m_inner.get()))
        t.reset(square->CloneTransformed(m));
    else
        t.reset(cfSq(m_inner->GetBoxCenter(), m_inner->GetWidth(), 0.0).CloneTransformed(m));
    if (!t)
        return nullptr;
    // The square has to be tested before the rectangle, because it would pass that test as well
    // and come out as an ellipse.
    if (dynamic_cast<cfSq*>(t.get()))
        return new cfCirc(t->GetBoxCenter(), t->GetWidth() / 2);
    if (auto* rect = dynamic_cast<cfRect*>(t.get()))
        return new cfEllip(*rect);
    if (dynamic_cast<cfPolyg*>(t.get())) {
        // A sheared circle: the circle of the polygon's bounds.
        const WorldRect b = t->GetBoundRect();
        // A quarter of width plus height, which is half the mean side: bounds of 120 by 80 give
        // 200 * 2 / 8 = 50.
        const int64_t r = ((int64_t(b.right) - b.left) + (int64_t(b.top) - b.bottom)) * 2 / 8;
        return new cfCirc(t->GetBoxCenter(), int32_t(std::clamp<int64_t>(r, INT32_MIN, INT32_MAX)));
    }
    return nullptr;
}

// ---- cfEllip

namespace {

// Holds the ellipse by non-const reference because asking for the points may refresh its stored
// outline.
class EllipseView : public SdcEllipse {
public:
    explicit EllipseView(cfEllip& e) : m_e(e) {}
    double GetRotation() const override { return m_e.GetRotation(); }
    WorldRect GetBounds() const override { return m_e.GetBoundRect(); }
    const std::vector<SPoint>& TracePoints(SDC& dc) override { return m_e.UpdateTrace(dc); }

private:
    cfEllip& m_e;
};

} // namespace

cfEllip::cfEllip(const closedFigure& box) : m_box(box)
{
    Retrace();
}

cfEllip::cfEllip(const SPoint& c, int32_t w, int32_t h, double rot) : m_box(c, w, h, rot)
{
    Retrace();
}

void cfEllip::MoveHandle(const SPoint& p, int kind, int index, double angle)
{
    m_box.MoveHandle(p, kind, index, angle);
    Retrace();
}

void cfEllip::Retrace()
{
    // The tracer receives just the box corners here. The outline points come from TraceAtGap,
    // which is handed over in UpdateTrace.
    const SPointQuad& q = m_box.Corners();
    m_tracer.Reset({q.pt[0], q.pt[1], q.pt[2], q.pt[3]});
}

void cfEllip::Serialize(CArchive& ar)
{
    SerializeByte(ar, 1);
    m_box.Serialize(ar);
    // On loading, the stored gap is read to step past it in the stream and then dropped; the
    // outline is set up afresh from the loaded box.
    if (ar.IsStoring()) {
        ar << m_tracer.gap;
    } else {
        (void)ar.ReadValue<double>();
        Retrace();
    }
}

void cfEllip::ComputeFoci(SPoint& f1, SPoint& f2) const
{
    const SPoint c = m_box.GetBoxCenter();
    f1 = f2 = c;
    // The foci lie on the longer axis, the root of the difference of the squared half sizes from
    // the centre: 100 by 60 gives sqrt(2500 - 900) = 40. They are placed as if unturned and then
    // rotated with the box; with equal sizes both stay at the centre.
    const double a = m_box.GetWidth() * 0.5, b = m_box.GetHeight() * 0.5;
    if (a > b) {
        const int32_t d = RoundHalfTowardZero(std::sqrt(a * a - b * b));
        f1.x = SaturatingAdd(f1.x, d);
        f2.x = SaturatingAdd(f2.x, -int64_t(d));
    } else if (a < b) {
        const int32_t d = RoundHalfTowardZero(std::sqrt(b * b - a * a));
        f1.y = SaturatingAdd(f1.y, d);
        f2.y = SaturatingAdd(f2.y, -int64_t(d));
    }
    if (m_box.GetRotation() != 0.0) {
        f1.RotateAbout(m_box.GetRotation(), c);
        f2.RotateAbout(m_box.GetRotation(), c);
    }
}

bool cfEllip::Contains(const SPoint& p) const
{
    if (!m_box.Contains(p))
        return false;
    const int32_t w = m_box.GetWidth(), h = m_box.GetHeight();
    if (w == h)
        return SPoint::Distance(p, m_box.GetBoxCenter()) <= w * 0.5;
    SPoint f1, f2;
    ComputeFoci(f1, f2);
    // A point is inside when its distances to the foci add up to less than the long axis: at the
    // centre of a 100 by 60 ellipse they give 80 against 100. The comparison is strict, while the
    // equal-axes case above includes the rim.
    return 2.0 * std::max(w / 2, h / 2) > SPoint::Distance(p, f1) + SPoint::Distance(p, f2);
}

double cfEllip::DistanceTo(const SPoint& p) const
{
    const int32_t w = m_box.GetWidth(), h = m_box.GetHeight();
    if (w == h)
        return std::fabs(w * 0.5 - SPoint::Distance(p, m_box.GetBoxCenter()));
    SPoint f1, f2;
    ComputeFoci(f1, f2);
    const double L = std::max(w, h);
    // An estimate, exact on the long axis and too small elsewhere outside. For 100 by 60 upright,
    // a point 20 beyond the long end gives 20, but one 20 beyond the short end gives about 14, so
    // HitTest is more generous there.
    return std::fabs(L - (SPoint::Distance(p, f1) + SPoint::Distance(p, f2))) * 0.5;
}

WorldRect cfEllip::GetBoundRect() const
{
    SPoint f1, f2;
    ComputeFoci(f1, f2);
    // Foci sharing a coordinate mean that the axes are parallel to the world's, so the box bounds
    // fit exactly. At other angles the turned box sticks out past the curve, and the bounds are
    // taken from 64 traced points.
    if (f1.x == f2.x || f1.y == f2.y || m_box.GetWidth() == m_box.GetHeight())
        return m_box.GetBoundRect();
    std::vector<SPoint> pts;
    TracePoints(pts, 64);
    if (pts.empty())
        return m_box.GetBoundRect();
    WorldRect r{pts[0].x, pts[0].y, pts[0].x, pts[0].y};
    for (const SPoint& p : pts) {
        r.left = std::min(r.left, p.x);
        r.right = std::max(r.right, p.x);
        r.top = std::max(r.top, p.y);
        r.bottom = std::min(r.bottom, p.y);
    }
    return r;
}

// The points are spaced evenly in the ellipse's parameter, and the first is not repeated at the
// end, unlike in TraceCircle. An upright 100 by 60 ellipse about the origin with n = 4 gives (50,
// 0), (0, 30), (-50, 0), (0, -30).
void cfEllip::TracePoints(std::vector<SPoint>& points, int n) const
{
    points.clear();
    if (n <= 0)
        return;
    const double A = m_box.GetWidth() * 0.5, B = m_box.GetHeight() * 0.5, r = m_box.GetRotation();
    const SPoint c = m_box.GetBoxCenter();
    const double s = kTwoPiModel / n, cs = std::cos(s), ss = std::sin(s);
    const double cr = std::cos(r), sr = std::sin(r);
    double ct = 1.0, st = 0.0;
    points.reserve(size_t(n));
    for (int k = 0; k < n; ++k) {
        points.emplace_back(RoundHalfTowardZero(c.x + A * ct * cr - B * st * sr),
                            RoundHalfTowardZero(c.y + A * ct * sr + B * st * cr));
        // The angle-sum formulas advance cosine and sine together. The new cosine waits in nc
        // because the sine still needs the old one.
        const double nc = ct * cs - st * ss;
        st = ct * ss + st * cs;
        ct = nc;
    }
}

void cfEllip::TraceAtGap(std::vector<SPoint>& points, const double& gap) const
{
    // Approximates the circumference and divides it by the gap: 100 by 60 at gap 5 gives 80 * pi /
    // 5, so 50 points. A zero gap ends at the cap.
    double n = (m_box.GetHeight() * 0.5 + m_box.GetWidth() * 0.5) * std::numbers::pi / gap;
    // Stored sizes may be negative or huge: keep the count between 8 and the cap.
    if (!std::isfinite(n) || n > double(kTracer::kMaxPoints))
        n = double(kTracer::kMaxPoints);
    TracePoints(points, n < 8.0 ? 8 : int(n));
}

closedFigure* cfEllip::CloneTransformed(const Matrix& m) const
{
    std::unique_ptr<closedFigure> t(m_box.CloneTransformed(m));
    if (!t)
        return nullptr;
    if (auto* rect = dynamic_cast<cfRect*>(t.get()))
        return new cfEllip(*rect);
    if (!dynamic_cast<cfPolyg*>(t.get()))
        return nullptr;
    // Sheared: the outline as a polygon, traced unturned and then turned.
    const double w = m_box.GetWidth(), h = m_box.GetHeight();
    // The size cancels out of the next line, leaving 12.5 * pi, so the polygon gets 39 points
    // whatever the size. With both sizes zero the quotient is NaN and the minimum of 8 applies.
    const double gap = (h + w) / 25.0;
    double n = (h * 0.5 + w * 0.5) * std::numbers::pi / gap;
    if (!std::isfinite(n) || n < 8.0)
        n = 8.0;
    n = std::min(n, double(kTracer::kMaxPoints));
    std::vector<SPoint> points;
    const double rot = m_box.GetRotation();
    if (rot != 0.0)
        cfEllip(m_box.GetBoxCenter(), m_box.GetWidth(), m_box.GetHeight(), 0.0).TracePoints(points, int(n));
    else
        TracePoints(points, int(n));
    auto* p = new cfPolyg(points);
    // The polygon's own turn: about its centre, by the difference from its rotation.
    if (rot != 0.0 && p->GetRotation() != rot)
        p->RotateAbout(rot - p->GetRotation(), p->GetCenter());
    p->Transform(m);
    return p;
}

SPoint cfEllip::GetPointAtAngle(const double& t) const
{
    const SPoint c = m_box.GetBoxCenter();
    // The angle is the ellipse's parameter, not the direction seen from the centre: for 100 by 60,
    // pi / 4 gives (35, 21), which lies at about 31 degrees.
    SPoint p(SaturatingAdd(c.x, RoundHalfTowardZero(m_box.GetWidth() * 0.5 * std::cos(t))),
             SaturatingAdd(c.y, RoundHalfTowardZero(m_box.GetHeight() * 0.5 * std::sin(t))));
    if (m_box.GetRotation() != 0.0)
        p.RotateAbout(m_box.GetRotation(), c);
    return p;
}

const std::vector<SPoint>& cfEllip::UpdateTrace(SDC& dc)
{
    m_tracer.Update(dc, [this](std::vector<SPoint>& out, double gap) { TraceAtGap(out, gap); });
    // Returns the tracer's own vector, so the reference shows later changes to the outline and
    // must not outlive the ellipse.
    return m_tracer.points;
}

void cfEllip::Transform(const Matrix& m)
{
    m_box.Transform(m);
    // The old points no longer fit the box, so they are marked for tracing again. Moves and
    // mirrors carry the existing points along instead.
    m_tracer.dirty = 1;
}

void cfEllip::Scale(const double& f)
{
    m_box.Scale(f);
    m_tracer.dirty = 1;
}

void cfEllip::Offset(const int32_t d[2])
{
    m_box.Offset(d);
    m_tracer.OffsetPoints(d[0], d[1]);
}

void cfEllip::RotateAbout(double a, const SPoint& c)
{
    m_box.RotateAbout(a, c);
    m_tracer.dirty = 1;
}

void cfEllip::MirrorAboutVertical(int32_t x)
{
    m_box.MirrorAboutVertical(x);
    m_tracer.MirrorAboutVertical(x);
}

void cfEllip::MirrorAboutHorizontal(int32_t y)
{
    m_box.MirrorAboutHorizontal(y);
    m_tracer.MirrorAboutHorizontal(y);
}

void cfEllip::Draw(SDC& dc)
{
    // Traced at this view's gap first, whichever way the context draws it.
    UpdateTrace(dc);
    EllipseView view(*this);
    dc.DrawEllipse(view);
}

void cfEllip::SetFromDrag(const SPoint& a, const SPoint& b)
{
    m_box.SetFromDrag(a, b);
    Retrace();
}

void cfEllip::SetRotation(double a)
{
    m_box.SetRotation(a);
    Retrace();
}
