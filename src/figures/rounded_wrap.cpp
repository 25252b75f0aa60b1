/*
 * Turns a box with a corner radius into a closed chain of lines and arcs, and uses that chain for
 * bounds, traced drawing and polygon conversion. BuildOutline makes the segments from the current
 * box and radius; TraceOutline samples them, GetBoundRect unites their bounds and ToPolygon hands
 * them to a cfPolyg. Size changes go through cfRect first and then adjust the radius. The olWrap
 * part copies and archives the single outline it owns.
 */
#include "figures/rounded_wrap.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "platform/archive/archive.h"
#include "shapes/drawing_context.h"
#include "shapes/matrix.h"

IMPLEMENT_SERIAL(cfRndRect, cfRect, 1)
IMPLEMENT_SERIAL(olWrap, outlineFigure, 1)

void cfRndRect::Serialize(CArchive& ar)
{
    // The byte, the rectangle's data and the radius go in this order both ways; moving one would
    // misalign whatever is read after it.
    SerializeByte(ar, 1);
    cfRect::Serialize(ar);
    if (ar.IsStoring())
        ar << m_radius;
    else
        ar >> m_radius;
}

int32_t cfRndRect::EffectiveRadius() const
{
    // Halves are whole numbers, so a width of 301 counts as 300. With a 300 by 200 box a radius of
    // 150 becomes min(150, 200 / 2) = 100; a negative one becomes 0.
    const int64_t w2 = m_box.width / 2, h2 = m_box.height / 2;
    const int64_t r = std::min<int64_t>(m_radius, std::min(2 * w2, 2 * h2) / 2);
    return int32_t(std::max<int64_t>(r, 0));
}

void cfRndRect::BuildOutline(olArcArray& segs) const
{
    segs.clear();
    // 64-bit sums let an edge beyond the int32_t range be clamped by c at the end instead of
    // wrapping.
    const int64_t cx = m_box.centre.x, cy = m_box.centre.y;
    const int64_t w2 = m_box.width / 2, h2 = m_box.height / 2;
    auto c = [](int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
    const int64_t l = cx - w2, rgt = cx + w2, t = cy + h2, b = cy - h2, r = EffectiveRadius();
    auto arc = [&](int64_t sx, int64_t sy, int64_t ex, int64_t ey, int64_t ox, int64_t oy) {
        auto a = std::make_unique<olArc>(SPoint(c(sx), c(sy)), SPoint(c(ex), c(ey)));
        // With r at 0 the corner stays a straight segment of zero length, so the chain has eight
        // segments at every radius.
        if (r > 0) {
            a->PtCenter = SPoint(c(ox), c(oy));
            a->RadiusLu = int32_t(r);
            a->ArcType = 1;
        }
        segs.push_back(std::move(a));
    };
    auto line = [&](int64_t sx, int64_t sy, int64_t ex, int64_t ey) {
        segs.push_back(std::make_unique<olArc>(SPoint(c(sx), c(sy)), SPoint(c(ex), c(ey))));
    };
    // Clockwise with y upward, each segment starting where the last one ended. For centre (0, 0),
    // 300 by 200 and radius 20, this corner runs from (-150, 80) to (-130, 100) about (-130, 80).
    arc(l, t - r, l + r, t, l + r, t - r);
    line(l + r, t, rgt - r, t);
    arc(rgt - r, t, rgt, t - r, rgt - r, t - r);
    line(rgt, t - r, rgt, b + r);
    arc(rgt, b + r, rgt - r, b, rgt - r, b + r);
    line(rgt - r, b, l + r, b);
    arc(l + r, b, l, b + r, l + r, b + r);
    line(l, b + r, l, t - r);
    if (m_box.rotation != 0.0)
        for (auto& s : segs)
            s->RotateAbout(m_box.rotation, m_box.centre);
}

void cfRndRect::TraceOutline(std::vector<SPoint>& points, const double& gap) const
{
    olArcArray segs;
    BuildOutline(segs);
    for (const auto& s : segs)
        s->AppendPoints(points, gap);
}

WorldRect cfRndRect::GetBoundRect() const
{
    // No setter has to clear the cache: the box and radius are compared with the ones it was made
    // for, and one difference rebuilds it.
    if (m_cacheRadius == m_radius && m_cacheKey.centre == m_box.centre && m_cacheKey.width == m_box.width &&
        m_cacheKey.height == m_box.height && m_cacheKey.rotation == m_box.rotation)
        return m_cacheBounds;
    m_cacheRadius = m_radius;
    m_cacheKey = m_box;
    olArcArray segs;
    BuildOutline(segs);
    WorldRect r{};
    bool first = true;
    for (const auto& s : segs) {
        const WorldRect b = s->GetBoundRect();
        if (first) {
            r = b;
            first = false;
            continue;
        }
        r.left = std::min(r.left, b.left);
        r.right = std::max(r.right, b.right);
        r.top = std::max(r.top, b.top);
        r.bottom = std::min(r.bottom, b.bottom);
    }
    m_cacheBounds = r;
    return r;
}

void cfRndRect::Transform(const Matrix& m)
{
    // Read before cfRect::Transform changes them. The radius follows the longer side, the height
    // on a tie: a width going from 300 to 600 over an old height of 200 turns radius 20 into 40.
    const int32_t oldW = m_box.width, oldH = m_box.height;
    cfRect::Transform(m);
    double g = 1.0;
    if (oldH < oldW && oldW > 0)
        g = double(m_box.width) / oldW;
    else if (oldH >= 1)
        g = double(m_box.height) / oldH;
    m_radius = RoundHalfTowardZero(m_radius * g);
}

void cfRndRect::Scale(const double& f)
{
    cfRect::Scale(f);
    m_radius = RoundHalfTowardZero(m_radius * f);
}

void cfRndRect::Draw(SDC& dc)
{
    const int64_t hw = m_box.width / 2, hh = m_box.height / 2;
    auto clampToInt = [](int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
    const RECT box{clampToInt(m_box.centre.x - hw), clampToInt(m_box.centre.y + hh), clampToInt(m_box.centre.x + hw),
                   clampToInt(m_box.centre.y - hh)};
    if (m_radius > 0) {
        // A turned box or a pen drawing its own pattern follows the traced outline; a
        // plain upright one is the device's own rounded rectangle.
        if (m_box.rotation != 0.0 || dc.m_dashKind != 0) {
            std::vector<SPoint> pts;
            TraceOutline(pts, dc.GetArcPixelGap());
            if (!pts.empty())
                dc.DrawPolygon(pts.data(), int(pts.size()));
            return;
        }
        // RoundRect gets the corner's full diameter, capped by the shorter side: radius 20 gives
        // 40, and 150 in a 300 by 200 box gives 200.
        const int64_t corner = std::min<int64_t>(2 * int64_t(m_radius), std::min(2 * hw, 2 * hh));
        dc.RoundRect(box, clampToInt(corner));
        return;
    }
    if (m_box.rotation == 0.0) {
        dc.Rectangle(box);
        return;
    }
    cfRect::Draw(dc);
}

std::wstring cfRndRect::GetDimensionString(uint16_t pad) const
{
    wchar_t buf[200];
    std::swprintf(buf, 200, L"_height_=%d;_width_=%d;_rotation_=%f;_rcorner_=%d", int(pad + int64_t(m_box.height)),
                  int(pad + int64_t(m_box.width)), m_box.rotation, int(m_radius));
    return buf;
}

cfPolyg* cfRndRect::ToPolygon() const
{
    try {
        cfRndRect flat(*this);
        // Built upright, so that BuildOutline leaves the segments unturned and the rotation is
        // applied once, to the finished polygon.
        flat.m_box.rotation = 0.0;
        flat.m_box.UpdateCorners();
        olArcArray segs;
        flat.BuildOutline(segs);
        olPolyArc chain;
        chain.Segments = std::move(segs);
        std::unique_ptr<cfPolyg> p(new cfPolyg(chain));
        if (m_box.rotation != 0.0)
            p->RotateAbout(m_box.rotation, m_box.centre);
        return p.release();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

// ---- olWrap

olWrap::olWrap() : m_figure(std::make_unique<olLn>(SPoint(0, 0), SPoint(100, 100))) {}

olWrap::olWrap(const olWrap& o) : outlineFigure()
{
    std::unique_ptr<kFigure> c(o.m_figure->Clone());
    // Ownership passes only after the cast succeeds; a null or unrelated clone gives way to an
    // olArc between the same end points, so the copy still holds an outline.
    if (auto* f = dynamic_cast<outlineFigure*>(c.get())) {
        c.release();
        m_figure.reset(f);
    } else {
        m_figure = std::make_unique<olArc>(o.GetStartPoint(), o.GetEndPoint());
    }
}

void olWrap::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        ar.WriteObject(m_figure.get());
        return;
    }
    // Read into a local first: if the throw happens, the present outline stays.
    std::unique_ptr<outlineFigure> f = ar.ReadObject<outlineFigure>();
    if (!f)
        throw ArchiveException(ArchiveException::badClass, "olWrap without an outline");
    m_figure = std::move(f);
}
