/*
 * Implements an id path that names a shape, and a shape that repeats clones of a prototype along
 * an outline. LayoutAlongFigure builds the clones from the prototype, startDistance, offset and
 * mode; drawing, hit tests and distances then work on the clones. Moves, rotations and mirrors
 * change the clones, while Scale changes the prototype and the layout values, so its effect on the
 * clones needs a new layout. m_bounds is taken from the clones, and m_extent is a cache that stays
 * empty until Draw fills it.
 */
#include "shapes/shape_path.h"

#include <cmath>

#include "platform/archive/archive.h"
#include "shapes/broadcast.h"
#include "shapes/figure.h"
#include "shapes/style_selector.h"
#include "shapes/text_style.h"

IMPLEMENT_SERIAL(kShapePath, CObject, 1)
IMPLEMENT_SERIAL(kMultiShapeWrap, kShape, 1)

// ---- kShapePath -------------------------------------------------------------------------

kShapePath::kShapePath(int32_t scene, const std::vector<uint32_t>& path) : sceneId(scene)
{
    // Ids fill the levels from the top; missing ones stay 0 and those past the third are ignored.
    // The path {4, 7} sets layerId 4 and shapeId 7 and leaves partId 0.
    int32_t* levels[] = {&layerId, &shapeId, &partId};
    for (size_t i = 0; i < path.size() && i < 3; ++i)
        *levels[i] = int32_t(path[i]);
}

void kShapePath::Serialize(CArchive& ar)
{
    SerializeByte(ar, 1);
    if (ar.IsStoring())
        ar << sceneId << layerId << shapeId << partId;
    else
        ar >> sceneId >> layerId >> shapeId >> partId;
}

std::vector<uint32_t> kShapePath::IndexPath() const
{
    std::vector<uint32_t> p;
    for (int32_t id : {layerId, shapeId, partId}) {
        // A zero ends the path, so a part id below an unset shape is left out: layer 4, shape 0,
        // part 9 gives {4}.
        if (id == 0)
            break;
        p.push_back(uint32_t(id));
    }
    return p;
}

// ---- kMultiShapeWrap --------------------------------------------------------------------

kMultiShapeWrap::kMultiShapeWrap(std::unique_ptr<kShape> prototype, int32_t startDistance, int32_t offset,
                                 int32_t mode)
    : startDistance(startDistance), offset(offset), mode(mode), m_prototype(std::move(prototype))
{
}

kMultiShapeWrap::~kMultiShapeWrap() = default;

void kMultiShapeWrap::Place(const outlineFigure& figure, double d, bool mirrored)
{
    if (!m_prototype)
        return;
    kShape* c = m_prototype->Clone();
    if (!c)
        return;
    double angle = 0;
    const SPoint at = figure.GetPointAtDistanceAndOffset(d, offset, &angle);
    // A direction that cannot be computed must not reach Rotate, so the copy is placed unturned.
    if (!std::isfinite(angle))
        angle = 0;
    // The flip comes before the rotation; flipping a turned copy would reverse its angle against
    // the outline.
    if (mirrored)
        c->FlipHorizontal();
    c->MoveCenterTo(at);
    c->Rotate(angle);
    m_copies.AddTail(c);
}

void kMultiShapeWrap::LayoutAlongFigure(const outlineFigure& figure)
{
    m_copies.DeleteAll();
    // The length is cut to whole units, so an outline of 2500.8 is laid out as 2500.
    const int64_t len = int64_t(figure.GetLength());
    if (mode == -3) {
    } else if (mode == -1) {
        Place(figure, 0, false);
        Place(figure, double(len), true);
    } else if (mode < 0) {
        Place(figure, double(len), false);
    } else if (mode == 0) {
        Place(figure, startDistance, false);
    } else {
        // The end itself gets no copy: from 0 with spacing 1000, a length of 2500 gives copies at
        // 0, 1000 and 2000, but a length of 2000 gives just 0 and 1000. The 64-bit distance cannot
        // overflow when the spacing is added near the int32 limit.
        for (int64_t d = startDistance, n = 0; d < len && n < kMaxLaidOutCopies; d += mode, ++n)
            Place(figure, double(d), false);
    }
    Recompute();
}

double kMultiShapeWrap::RequestedCopies(const outlineFigure& figure) const
{
    if (mode <= 0)
        return mode == -3 ? 0 : mode == -1 ? 2 : 1;
    const double len = std::trunc(figure.GetLength());
    if (!std::isfinite(len))
        return 0;
    // The result is an unrounded estimate, not the exact count: length 2500, start 0 and spacing
    // 1000 give 3.5 where the layout makes 3. A start beyond the end counts as distance 0 and
    // gives 1.
    return std::max(0.0, len - startDistance) / mode + 1;
}

void kMultiShapeWrap::Serialize(CArchive& ar)
{
    SerializeByte(ar, 1);
    kShape::Serialize(ar);
    // A second version byte follows the base record. Mode comes after the prototype, and the
    // loading branch must keep this same order.
    SerializeByte(ar, 1);
    if (ar.IsStoring()) {
        ar << startDistance << offset;
        ar.WriteObject(m_prototype.get());
        ar << mode;
        return;
    }
    ar >> startDistance >> offset;
    // Released before the read, so a read that throws leaves no prototype rather than the old one.
    m_prototype.reset();
    m_prototype = ar.ReadObject<kShape>();
    ar >> mode;
    m_extent = {};
}

// Changes the copies but neither the prototype nor the layout values, so the next layout starts
// again from the untransformed prototype.
void kMultiShapeWrap::Transform(const Matrix& m)
{
    for (kShape* c : m_copies.Shapes())
        c->Transform(m);
    Recompute();
}

void kMultiShapeWrap::Scale(double factor)
{
    GetStyle().Scale(factor);
    if (m_prototype)
        m_prototype->Scale(factor);
    // With factor -0.5, a start of 100 becomes -50 and an offset of 40 becomes -20, while a
    // spacing of 1000 becomes 500. Modes of 0 and below are codes, not lengths, and stay as they
    // are.
    startDistance = RoundHalfTowardZero(startDistance * factor);
    offset = RoundHalfTowardZero(offset * factor);
    // The spacing is a distance: a negative factor turns the shape, not the spacing.
    if (mode > 0)
        mode = RoundHalfTowardZero(mode * std::fabs(factor));
    m_extent = {};
}

void kMultiShapeWrap::Offset(int32_t dx, int32_t dy)
{
    for (kShape* c : m_copies.Shapes())
        c->Offset(dx, dy);
    // A plain shift keeps sizes, so both rectangles move along instead of being measured again. An
    // empty extent means that nothing is cached and is left alone.
    auto move = [&](WorldRect& r) {
        r.left += dx, r.right += dx, r.top += dy, r.bottom += dy;
    };
    move(m_bounds);
    if (!m_extent.IsEmpty())
        move(m_extent);
}

void kMultiShapeWrap::RotateAbout(double angle, const SPoint& centre)
{
    for (kShape* c : m_copies.Shapes())
        c->RotateAbout(angle, centre);
    Recompute();
}

void kMultiShapeWrap::MirrorAboutVertical(int32_t x)
{
    for (kShape* c : m_copies.Shapes())
        c->MirrorAboutVertical(x);
    Recompute();
}

void kMultiShapeWrap::MirrorAboutHorizontal(int32_t y)
{
    for (kShape* c : m_copies.Shapes())
        c->MirrorAboutHorizontal(y);
    Recompute();
}

void kMultiShapeWrap::Draw(SDC& dc)
{
    kStyleSelector sel(dc, GetStyle());
    for (kShape* c : m_copies.Shapes())
        c->Draw(dc);
    // Cached without text, which is why GetExtent uses it for that case alone.
    m_extent = m_copies.GetExtent(dc, false);
}

void kMultiShapeWrap::ReleaseTransient()
{
    GetStyle().ClearCaches();
    m_extent = {};
}

void kMultiShapeWrap::PropagateStyle()
{
    for (kShape* c : m_copies.Shapes())
        c->InheritStyle(GetStyle());
    // The prototype gets the style as well, so copies from a later layout match the present ones.
    if (m_prototype)
        m_prototype->InheritStyle(GetStyle());
    Recompute();
}

void kMultiShapeWrap::InheritStyle(const kStyle& parent)
{
    // The children receive the parent's style with this shape's own laid over it. The mix is built
    // before InheritFrom changes the own style.
    kStyle temp;
    parent.CopyTo(temp);
    temp.LayOwnOver(GetStyle());
    GetStyle().InheritFrom(parent);
    for (kShape* c : m_copies.Shapes())
        c->InheritStyle(temp);
    if (m_prototype)
        m_prototype->InheritStyle(temp);
    m_extent = {};
}

void kMultiShapeWrap::Ntfy_Broadcast(const std::wstring& code, const std::wstring& argument,
                                     kBroadcastResources& record)
{
    kShape::Ntfy_Broadcast(code, argument, record);
    if (m_prototype) {
        // Prototype and copies get records of their own, so what they enter does not mix with the
        // caller's record.
        kBroadcastResources fresh;
        m_prototype->Ntfy_Broadcast(code, argument, fresh);
    }
    for (kShape* c : m_copies.Shapes()) {
        kBroadcastResources fresh;
        c->Ntfy_Broadcast(code, argument, fresh);
    }
    m_extent = {};
}

WorldRect kMultiShapeWrap::GetExtent(SDC& dc, bool withText) const
{
    if (!withText && !m_extent.IsEmpty())
        return m_extent;
    return m_copies.GetExtent(dc, withText);
}

bool kMultiShapeWrap::HitTest(const SPoint& p, int tolerance) const
{
    const int half = GetStyle().GetDrawnLineWeight() / 2 + 1;
    // A quick rejection before the copies are tested. Line weight 7 gives half = 4, so with
    // tolerance 2 the margin is 4: for a left bound of 100, x = 95 is refused and x = 96 goes on.
    // The 64-bit sums keep bounds near the int32 limits from overflowing.
    const int margin = std::max(tolerance, half);
    if (p.x < int64_t(m_bounds.left) - margin || p.x > int64_t(m_bounds.right) + margin ||
        p.y < int64_t(m_bounds.bottom) - margin || p.y > int64_t(m_bounds.top) + margin)
        return false;
    return m_copies.HitTestAny(p, tolerance);
}

double kMultiShapeWrap::DistanceTo(const SPoint& p) const
{
    return m_copies.MinDistance(p);
}

kShape* kMultiShapeWrap::Clone() const
{
    auto* w = new kMultiShapeWrap(m_prototype ? std::unique_ptr<kShape>(m_prototype->Clone()) : nullptr,
                                  startDistance, offset, mode);
    w->CopyAttributesFrom(*this);
    // The present copies are taken over, since a new layout would need the figure, which the wrap
    // does not hold.
    w->m_copies.CopyFrom(m_copies);
    w->m_bounds = m_bounds;
    w->m_extent = m_extent;
    return w;
}

// Turns the wrap into ordinary shapes: no copies give null, one copy is returned by itself with a
// merged style, and two or more go to MakeSymbol.
kShape* kMultiShapeWrap::CloneStandalone() const
{
    std::vector<kShape*> clones;
    for (const kShape* c : m_copies.Shapes())
        if (kShape* k = c->Clone())
            clones.push_back(k);
    if (clones.empty())
        return nullptr;
    auto reset = [](kStyle& s) {
        s.DeleteSuccessors();
        s.IncludeBits = 0;
        s.FlagBits = 0;
    };
    if (clones.size() == 1) {
        kShape* one = clones.front();
        // Both styles are saved before the reset. The wrap's style, less its annotation and text
        // elements, forms the base; the copy's own line weight, flagged bits and chained elements
        // then go over it.
        kStyle first, second;
        one->GetStyle().CopyTo(first);
        GetStyle().CopyTo(second);
        second.RemoveElement(RUNTIME_CLASS(ksAnnot));
        second.RemoveElement(RuntimeClassOf<ksText>());
        reset(one->GetStyle());
        second.CopyTo(one->GetStyle());
        if (first.IncludeBits & 1)
            one->GetStyle().SetLineWeight(first.LineWeightLu);
        if (first.IncludeBits & 2)
            one->GetStyle().IncludeBits |= 2;
        if (first.FlagBits & 1)
            one->GetStyle().FlagBits |= 1;
        if (const kBaseStyle* next = first.GetNext())
            next->CopyTo(one->GetStyle());
        return one;
    }
    if (!MakeSymbol) {
        // Without a symbol builder nobody takes the clones, so they are freed here.
        for (kShape* k : clones)
            delete k;
        return nullptr;
    }
    kShape* symbol = MakeSymbol(clones);
    if (symbol) {
        reset(symbol->GetStyle());
        GetStyle().CopyTo(symbol->GetStyle());
    }
    return symbol;
}
