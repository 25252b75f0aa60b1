// The plain SVG picture of the street classes, reached through the shape dispatcher.
#include <algorithm>
#include <cmath>
#include <cwchar>
#include <vector>

#include "figures/cf_wrap.h"
#include "figures/offset_arc.h"
#include "figures/ol_arc.h"
#include "figures/poly.h"
#include "figures/poly_offset_arc.h"
#include "figures/rounded_wrap.h"
#include "lines/shape_svg.h"
#include "platform/xml/xml_cursor.h"
#include "shapes/shape_svg_paint.h"
#include "shapes/style.h"
#include "streets/curb_return.h"
#include "streets/street.h"

namespace {

bool WriteStreetShapeSvg(const kShape& shape, XmlCursor& xml, void* context, int flag)
{
    if (auto* curb = dynamic_cast<const kCrbRet*>(&shape)) {
        curb->WriteSvg(xml, context, flag);
        return true;
    }
    if (auto* street = dynamic_cast<const kStrt*>(&shape)) {
        street->WriteSvg(xml, context, flag);
        return true;
    }
    // False tells the dispatcher that the shape is not one of the street classes handled here.
    return false;
}

// Runs during static initialization, so the writer is registered without a call from elsewhere.
// The comma expression is there to give the constant a value.
const bool g_streetSvgInstalled = (SetShapeSvgExtension(&WriteStreetShapeSvg), true);

} // namespace

void kCrbRet::WriteSvg(XmlCursor& xml, void* context, int flag) const
{
    // Only the low byte of the flag counts: 0x100 writes nothing.
    if (!(flag & 0xFF))
        return;
    const SPoint &s = tangentA, &e = tangentB, &c = apex, &o = arcCentre;
    const int weight = GetStyle().GetDrawnLineWeight();
    // A true arc needs a centre distinct from the apex and equally far from both tangent points,
    // within a quarter of the line weight. With weight 8 the two radii may differ by less than 2;
    // with weight 0 the curve is used in every case.
    if (!(c == o) && std::fabs(SPoint::Distance(o, s) - SPoint::Distance(o, e)) < weight * 0.25) {
        // The sign tells on which side of the chord the apex lies, and with it the arc type. For a
        // chord from (0,0) to (100,0), an apex at (50,50) gives -5000 and type 1; at (50,-50) it
        // gives 5000 and type 2.
        const double turn = (double(e.y) - s.y) * (double(c.x) - s.x) - (double(c.y) - s.y) * (double(e.x) - s.x);
        olArc(s, e, turn > 0 ? 2 : 1, o).WriteSvg(xml, context, flag);
    } else {
        wchar_t d[160];
        // Without a usable centre the corner is a quadratic curve from tangent to tangent with the
        // apex as its control point.
        std::swprintf(d, 160, L"M%d,%d Q%d,%d %d,%d", s.x, s.y, c.x, c.y, e.x, e.y);
        xml.AddElem(L"path");
        xml.SetAttrib(L"d", d);
        xml.SetAttrib(L"fill", L"none");
    }
    // These attributes go to whichever element was just added, arc or curve, so no other element
    // may be added in between.
    xml.SetAttrib(L"data-korrinproxy", L"curbreturn");
    WriteShapeSvgPaint(xml, *this);
    xml.SetAttrib(L"stroke-width", weight);
}

void kSCStrp::WriteSvg(XmlCursor& xml, void* context, int flag) const
{
    if (!(flag & 0xFF))
        return;
    xml.AddElem(L"g");
    WriteShapeSvgPaint(xml, *this);
    xml.IntoElem();
    mainOutline.WriteSvg(xml, context, flag);
    if (usesSecondOutline)
        secondOutline.WriteSvg(xml, context, flag);
    // Leaves the cursor on the group element, which lets kStrt::WriteSvg tag the stripe after this
    // returns.
    xml.OutOfElem();
}

namespace {

// The arcs of a stripe's outline from its start to its end.
void StripeArcs(const outlineFigure& f, std::vector<olArc>& out)
{
    // Unwrap first, as a wrapper may hold any of the figures handled below, including another
    // wrapper.
    if (auto* w = dynamic_cast<const olWrap*>(&f))
        return StripeArcs(w->Figure(), out);
    // Chained figures give their segments in order, and offset figures give those of their
    // computed outline path. A single arc is taken as it is; other figures become a straight line
    // from start to end, and one of zero length adds nothing.
    const olPolyArc* chain = dynamic_cast<const olPolyArc*>(&f);
    if (auto* o = dynamic_cast<const olOffsetArc*>(&f))
        chain = &o->OutlinePath;
    else if (auto* po = dynamic_cast<const olPolyOffsetArc*>(&f))
        chain = &po->OutlinePath;
    if (chain) {
        for (const auto& s : chain->Segments)
            if (s)
                out.push_back(*s);
    } else if (auto* a = dynamic_cast<const olArc*>(&f)) {
        out.push_back(*a);
    } else if (f.GetLength() > 0) {
        out.emplace_back(f.GetStartPoint(), f.GetEndPoint());
    }
}

olArc ReversedArc(const olArc& a)
{
    olArc r = a;
    std::swap(r.PtStart, r.PtStop);
    // Running the arc backwards swaps types 1 and 2 (3 - 1 = 2, 3 - 2 = 1), which keeps the same
    // curve. Other types have no direction to turn.
    if (r.ArcType == 1 || r.ArcType == 2)
        r.ArcType = uint8_t(3 - r.ArcType);
    return r;
}

void SetHiddenComponent(XmlCursor& xml, const wchar_t* component)
{
    if (component)
        xml.SetAttrib(L"data-korrincomponent", component);
    xml.SetAttrib(L"stroke", L"none");
    xml.SetAttrib(L"stroke-width", L"0");
    // In SVG a transparent fill still receives pointer events by default, while a fill of none
    // would not, so the element can be hit without being seen.
    xml.SetAttrib(L"fill", L"transparent");
}

void WriteBorderLine(XmlCursor& xml, const kSCStrp& stripe, const wchar_t* component)
{
    // Joins the ends of the second outline by a straight line, whatever shape the outline has
    // between them.
    const SPoint a = stripe.secondOutline.GetStartPoint(), b = stripe.secondOutline.GetEndPoint();
    xml.AddElem(L"line");
    xml.SetAttrib(L"x1", a.x);
    xml.SetAttrib(L"y1", a.y);
    xml.SetAttrib(L"x2", b.x);
    xml.SetAttrib(L"y2", b.y);
    SetHiddenComponent(xml, component);
}

} // namespace

// Builds one invisible area for the street: along the first stripe, across to the end of the last
// stripe and back along it.
void kStrt::WriteSvgOutline(XmlCursor& xml) const
{
    const std::vector<kSCStrp*> stripes = components.OfKind<kSCStrp>();
    if (stripes.size() < 2 || stripes.front() == stripes.back())
        return;
    std::vector<olArc> forward, backward;
    StripeArcs(stripes.front()->mainOutline, forward);
    StripeArcs(stripes.back()->mainOutline, backward);
    if (forward.empty() || backward.empty())
        return;
    // Going back needs both steps: the list is reversed so the last arc comes first, and each arc
    // is turned so that its start meets the previous end.
    std::reverse(backward.begin(), backward.end());
    for (olArc& a : backward)
        a = ReversedArc(a);
    std::wstring d;
    for (size_t i = 0; i < forward.size(); ++i)
        d += forward[i].GetSvgPathData(i == 0) + L" ";
    // The cross line at the far end is written out. The one at the near end is not needed, because
    // SVG closes an open subpath when filling.
    d += olArc(forward.back().PtStop, backward.front().PtStart).GetSvgPathData(false) + L" ";
    for (const olArc& a : backward)
        d += a.GetSvgPathData(false) + L" ";
    d.pop_back();
    xml.AddElem(L"path");
    SetHiddenComponent(xml, nullptr);
    xml.SetAttrib(L"d", d);
}

// Later elements paint over earlier ones, so the order is the axis, the invisible outline, the
// stripes and finally the text.
void kStrt::WriteSvg(XmlCursor& xml, void* context, int flag) const
{
    if (!(flag & 0xFF))
        return;
    xml.AddElem(L"g");
    xml.SetAttrib(L"data-korrinproxy", L"street");
    WriteShapeSvgPaint(xml, *this);
    xml.IntoElem();
    // The axis goes to a scratch document first, so that the hidden attributes are set only if it
    // really wrote something. Otherwise they would land on an element of the street itself.
    XmlCursor scratch;
    axis.WriteSvg(scratch, context, flag);
    if (!scratch.IsEmpty() && xml.AddSubDoc(scratch.GetDoc()))
        SetHiddenComponent(xml, L"axis");
    WriteSvgOutline(xml);
    const std::vector<kSCStrp*> stripes = components.OfKind<kSCStrp>();
    if (stripes.size() >= 2) {
        WriteBorderLine(xml, *stripes.front(), L"borderStripe1");
        stripes.front()->WriteSvg(xml, context, flag);
        // The border stripes are written outside this loop. With four stripes it covers 1 and 2,
        // with two stripes none.
        for (size_t i = 1; i + 1 < stripes.size(); ++i) {
            stripes[i]->WriteSvg(xml, context, flag);
            xml.SetAttrib(L"data-korrincomponent", L"innerStripe");
        }
        WriteBorderLine(xml, *stripes.back(), L"borderStripe2");
        stripes.back()->WriteSvg(xml, context, flag);
    }
    kCfWrap::WriteSvgText(xml, *this);
    xml.OutOfElem();
}
