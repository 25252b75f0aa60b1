// Model XML and SVG of the figures.
#include "figures/figure_xml.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <string>

#include "figures/closed_figures.h"
#include "figures/offset_arc.h"
#include "figures/outline_stripe.h"
#include "figures/poly_offset_arc.h"
#include "figures/ol_arc.h"
#include "figures/poly.h"
#include "figures/rounded_wrap.h"
#include "platform/xml/xml_cursor.h"

namespace {

// Widens char by char without a code page, which is right for ASCII text such as class names.
std::wstring Widen(const char* s)
{
    return std::wstring(s, s + std::char_traits<char>::length(s));
}

// Where long has 64 bits, a number too large for the field stops at the limit instead of wrapping:
// 3000000000 becomes 2147483647.
int32_t ToInt32(long v)
{
    return int32_t(std::clamp<long>(v, INT32_MIN, INT32_MAX));
}

// Only the first segment writes a move command and the others continue from the current point, so
// each segment must start where the one before it stops. A line followed by an arc gives, for
// example, "M0,0 L10,0 A5,5 0 0,1 20,0".
std::wstring SegmentsPath(const olArcArray& segments)
{
    std::wstring d;
    bool first = true;
    for (const auto& s : segments) {
        d += s->GetSvgPathData(first);
        d += L' ';
        first = false;
    }
    if (!d.empty())
        d.pop_back();
    return d;
}

} // namespace

// The cast also matches classes derived from cfRect, so they share its tag. For other figures the
// runtime class name is the tag, and ReadFigureElement looks the class up by that same name.
const char* FigureXmlName(const kFigure& f)
{
    if (dynamic_cast<const cfRect*>(&f))
        return "cfRect";
    return f.GetRuntimeClass()->m_lpszClassName;
}

void WriteFigureElement(XmlCursor& xml, void* context, const kFigure* f)
{
    // A null figure leaves the enclosing wrapper element empty, and ReadFigureElement later
    // answers null for it.
    if (!f)
        return;
    if (!xml.AddElem(Widen(FigureXmlName(*f))))
        return;
    xml.IntoElem();
    // XmlExchange serves both directions and is therefore not const; the cast is needed to call it
    // for storing.
    const_cast<kFigure*>(f)->XmlExchange(xml, context, true);
    xml.OutOfElem();
}

// Creates the figure named by the tag and lets it read its own content. Answers null when the
// nesting limit is reached, no element is found, or the name is not that of a class derived from
// base. The caller owns the result.
std::unique_ptr<kFigure> ReadFigureElement(XmlCursor& xml, void* context, const CRuntimeClass* base)
{
    // Wrappers inside wrappers: a document nested deeper than any drawing is cut off.
    static thread_local int depth = 0;
    // Recursion comes back here through the XmlExchange of cfWrap and olWrap, which carry no depth
    // argument, hence the per-thread counter.
    if (depth >= kMaxFigureNesting)
        return nullptr;
    // The destructor lowers the counter on every way out, including the early returns below. A
    // refused call has not raised it yet.
    struct Level {
        Level() { ++depth; }
        ~Level() { --depth; }
    } level;
    xml.ResetMainPos();
    if (!xml.FindElem())
        return nullptr;
    const std::wstring name = xml.GetTagName();
    std::string narrow;
    for (wchar_t c : name) {
        // Narrowing keeps only the low byte, so without this test U+0163 would turn into 0x63, the
        // letter c, and a foreign name could match a class.
        if (c > 0x7F)
            return nullptr;
        narrow += char(c);
    }
    const CRuntimeClass* cls = CRuntimeClass::FromName(narrow);
    // The callers cast the result to base with static_cast, which is valid only because of this
    // test.
    if (!cls || !cls->IsDerivedFrom(base))
        return nullptr;
    std::unique_ptr<CObject> obj(cls->CreateObject());
    auto* f = dynamic_cast<kFigure*>(obj.get());
    if (!f)
        return nullptr;
    // Both pointers mean the same object, so the first owner must let go before the second takes
    // over.
    obj.release();
    std::unique_ptr<kFigure> figure(f);
    xml.IntoElem();
    figure->XmlExchange(xml, context, false);
    xml.OutOfElem();
    return figure;
}

// Sets the attribute on the element added last, so it must be called right after that element is
// written. Half pi about (100, 50) gives "rotate(90.000000 100 50)"; a zero or non-finite angle
// writes no attribute.
void SetSvgRotation(XmlCursor& xml, double radians, const SPoint& centre)
{
    if (radians == 0.0 || !std::isfinite(radians))
        return;
    double deg = radians / 0.017453292519943295;
    if (deg == 360.0)
        deg = 0.0;
    wchar_t buf[96];
    std::swprintf(buf, 96, L"rotate(%f %d %d)", deg, centre.x, centre.y);
    xml.SetAttrib(L"transform", buf);
}

// ---- closed figures ----------------------------------------------------------------

void cfRect::XmlExchange(XmlCursor& xml, void*, bool storing)
{
    if (!XmlEnterWrapper(xml, L"cfRect", storing))
        return;
    // Each wrapper that was entered needs its own OutOfElem, and one that was not entered must
    // have none. If the inner wrapper is missing on reading, the box keeps its values.
    if (XmlEnterWrapper(xml, L"cfRectCore", storing)) {
        if (storing) {
            xml.AddElem(L"Version", L"1");
            SPoint c = m_box.centre;
            XmlExchangePoint(xml, L"PtCenter", c, true);
            xml.AddElem(L"WidthLu", std::to_wstring(m_box.width));
            xml.AddElem(L"HeightLu", std::to_wstring(m_box.height));
            wchar_t buf[64];
            // Six decimals are kept, so an angle of 1.5707963 is stored as 1.570796.
            std::swprintf(buf, 64, L"%f", m_box.rotation);
            xml.AddElem(L"RotationRads", buf);
        } else {
            SPoint c;
            XmlExchangePoint(xml, L"PtCenter", c, false);
            Set(c, ToInt32(XmlSignedValue(xml, L"WidthLu")), ToInt32(XmlSignedValue(xml, L"HeightLu")),
                XmlRealValue(xml, L"RotationRads"));
        }
        xml.OutOfElem();
    }
    xml.OutOfElem();
}

void cfRect::WriteSvg(XmlCursor& xml, void*, int flag) const
{
    // Only the low byte of the flag counts: 1 writes the element, 0x100 writes nothing.
    if (!(flag & 0xFF))
        return;
    xml.AddElem(L"rect");
    // SVG places a rect by its corner, so half the size is taken off the centre; the division
    // drops the remainder, and centre 100 with width 51 gives x 75. The box is written unrotated
    // and then turned about its centre.
    xml.SetAttrib(L"x", ToInt32(long(m_box.centre.x) - m_box.width / 2));
    xml.SetAttrib(L"y", ToInt32(long(m_box.centre.y) - m_box.height / 2));
    xml.SetAttrib(L"width", m_box.width);
    xml.SetAttrib(L"height", m_box.height);
    SetSvgRotation(xml, m_box.rotation, m_box.centre);
}

void cfRndRect::WriteSvg(XmlCursor& xml, void* context, int flag) const
{
    // Must be tested here as well as in cfRect::WriteSvg: when that adds no rect, the radius
    // attributes below would land on some earlier element.
    if (!(flag & 0xFF))
        return;
    cfRect::WriteSvg(xml, context, flag);
    if (m_radius != 0) {
        xml.SetAttrib(L"rx", m_radius);
        xml.SetAttrib(L"ry", m_radius);
    }
}

void cfWrap::XmlExchange(XmlCursor& xml, void* context, bool storing)
{
    if (!XmlEnterWrapper(xml, L"InnerShape", storing))
        return;
    if (storing) {
        WriteFigureElement(xml, context, m_inner.get());
    } else {
        // The old inner figure goes first, so a failed read leaves the wrapper empty. This is why
        // the SVG writers test m_inner.
        m_inner.reset();
        std::unique_ptr<kFigure> f = ReadFigureElement(xml, context, RUNTIME_CLASS(closedFigure));
        m_inner.reset(static_cast<closedFigure*>(f.release()));
    }
    xml.OutOfElem();
}

void cfWrap::WriteSvg(XmlCursor& xml, void* context, int flag) const
{
    if (m_inner)
        m_inner->WriteSvg(xml, context, flag);
}

void cfCirc::WriteSvg(XmlCursor& xml, void*, int flag) const
{
    if (!(flag & 0xFF) || !m_inner)
        return;
    const SPoint c = m_inner->GetBoxCenter();
    xml.AddElem(L"circle");
    xml.SetAttrib(L"cx", c.x);
    xml.SetAttrib(L"cy", c.y);
    // The radius comes from the width of the inner figure alone; a width of 30 gives 15.
    xml.SetAttrib(L"r", m_inner->GetWidth() / 2);
}

void cfEllip::WriteSvg(XmlCursor& xml, void*, int flag) const
{
    if (!(flag & 0xFF))
        return;
    const SPoint c = m_box.GetBoxCenter();
    xml.AddElem(L"ellipse");
    xml.SetAttrib(L"cx", c.x);
    xml.SetAttrib(L"cy", c.y);
    xml.SetAttrib(L"rx", m_box.GetWidth() / 2);
    xml.SetAttrib(L"ry", m_box.GetHeight() / 2);
    SetSvgRotation(xml, m_box.GetRotation(), c);
}

void cfPolyg::WriteSvg(XmlCursor& xml, void*, int flag) const
{
    if (!(flag & 0xFF) || m_segments.empty())
        return;
    xml.AddElem(L"path");
    // No closing command is written, so the stroke closes only if the last segment stops at the
    // first start.
    xml.SetAttrib(L"d", SegmentsPath(m_segments));
}

// ---- outlines ----------------------------------------------------------------------

void olArc::XmlExchange(XmlCursor& xml, void*, bool storing)
{
    if (!XmlEnterWrapper(xml, L"olArc", storing))
        return;
    if (XmlEnterWrapper(xml, L"olArcCore", storing)) {
        if (storing)
            xml.AddElem(L"Version", L"2");
        XmlExchangePoint(xml, L"PtStart", PtStart, storing);
        XmlExchangePoint(xml, L"PtStop", PtStop, storing);
        XmlExchangePoint(xml, L"PtCenter", PtCenter, storing);
        if (storing) {
            xml.AddElem(L"RadiusLu", std::to_wstring(RadiusLu));
            xml.AddElem(L"ArcType", std::to_wstring(unsigned(ArcType)));
        } else {
            RadiusLu = ToInt32(XmlSignedValue(xml, L"RadiusLu"));
            ArcType = uint8_t(XmlSignedValue(xml, L"ArcType"));
            // A curved segment needs a radius; as in the archive, types above 2 stay as read.
            if (ArcType == 0 || RadiusLu <= 0)
                MakeStraight();
        }
        xml.OutOfElem();
    }
    xml.OutOfElem();
}

// Gives the drawing command of one segment, preceded by a move to its start when it opens the
// path. A small arc of type 2 with radius 10 from (0,0) to (10,10) gives "M0,0 A10,10 0 0,1
// 10,10": the last flag is the sweep, 1 for type 2 and 0 for other curved types.
std::wstring olArc::GetSvgPathData(bool first) const
{
    wchar_t buf[160];
    std::wstring d;
    if (first) {
        std::swprintf(buf, 160, L"M%d,%d ", PtStart.x, PtStart.y);
        d = buf;
    }
    if (IsStraight())
        std::swprintf(buf, 160, L"L%d,%d", PtStop.x, PtStop.y);
    else
        std::swprintf(buf, 160, L"A%d,%d 0 %d,%d %d,%d", RadiusLu, RadiusLu, IsLargeArc() ? 1 : 0, ArcType == 2 ? 1 : 0,
                      PtStop.x, PtStop.y);
    return d + buf;
}

void olArc::WriteSvg(XmlCursor& xml, void*, int flag) const
{
    if (!(flag & 0xFF))
        return;
    if (IsStraight()) {
        xml.AddElem(L"line");
        xml.SetAttrib(L"x1", PtStart.x);
        xml.SetAttrib(L"y1", PtStart.y);
        xml.SetAttrib(L"x2", PtStop.x);
        xml.SetAttrib(L"y2", PtStop.y);
        return;
    }
    xml.AddElem(L"path");
    xml.SetAttrib(L"d", GetSvgPathData(true));
    // SVG fills a path by default, which would paint the area between the arc and its chord.
    xml.SetAttrib(L"fill", L"none");
}

void olPolyArc::WriteSvg(XmlCursor& xml, void*, int flag) const
{
    if (!(flag & 0xFF) || Segments.empty())
        return;
    xml.AddElem(L"path");
    xml.SetAttrib(L"d", SegmentsPath(Segments));
    xml.SetAttrib(L"fill", L"none");
}

void olWrap::XmlExchange(XmlCursor& xml, void* context, bool storing)
{
    if (!XmlEnterWrapper(xml, L"Geometry", storing))
        return;
    if (storing) {
        WriteFigureElement(xml, context, m_figure.get());
    } else {
        // A wrapper always holds an outline: one that does not read keeps the old.
        std::unique_ptr<kFigure> f = ReadFigureElement(xml, context, RUNTIME_CLASS(outlineFigure));
        if (f)
            m_figure.reset(static_cast<outlineFigure*>(f.release()));
    }
    xml.OutOfElem();
}

// ---- partial outlines ---------------------------------------------------------------

namespace {

void WriteSvgLine(XmlCursor& xml, const SPoint& a, const SPoint& b)
{
    // A part that only touches the end of a straight segment has equal end points and is dropped
    // here.
    if (a == b)
        return;
    xml.AddElem(L"line");
    xml.SetAttrib(L"x1", a.x);
    xml.SetAttrib(L"y1", a.y);
    xml.SetAttrib(L"x2", b.x);
    xml.SetAttrib(L"y2", b.y);
}

// Cuts a piece out of one segment, with distances measured along it from its start. The new arc
// gets its bend from a third point halfway: for 20 to 60 that is the point at 40.
void WriteArcPart(const olArc& a, XmlCursor& xml, void* context, double from, double to)
{
    const SPoint p = a.GetPointAtDistance(from), q = a.GetPointAtDistance(to);
    if (a.IsStraight()) {
        WriteSvgLine(xml, p, q);
        return;
    }
    olArc piece(p, q);
    piece.SetThroughPoint(a.GetPointAtDistance((from + to) / 2));
    piece.WriteSvg(xml, context, 1);
}

// Writes the part of the chain between two distances, as one path when the range covers everything
// and otherwise as a separate element for each segment touched.
void WriteChainPart(const olPolyArc& c, XmlCursor& xml, void* context, double from, double to)
{
    if (c.Segments.empty())
        return;
    const double whole = c.GetLength();
    if (from <= 0 && to >= whole) {
        c.WriteSvg(xml, context, 1);
        return;
    }
    if (c.Segments.size() == 1) {
        WriteArcPart(*c.Segments.front(), xml, context, from, to);
        return;
    }
    double start = 0;
    for (const auto& s : c.Segments) {
        const double len = s->GetLength();
        // Turns chain distances into distances within this segment, clamped to its ends. With
        // three segments of 100 and a range of 50 to 220, the pieces are 50 to 100, 0 to 100 and 0
        // to 20.
        if (start + len >= from)
            WriteArcPart(*s, xml, context, std::max(from - start, 0.0), std::min(to - start, len));
        start += len;
        if (start >= to)
            break;
    }
}

} // namespace

// Leaves the cutting to the figure's own WriteSvgRange, since a single arc and a chain split
// differently.
void WriteSvgPart(const outlineFigure& f, XmlCursor& xml, void* context, double from, double to)
{
    f.WriteSvgRange(xml, context, from, to);
}

void olArc::WriteSvgRange(XmlCursor& xml, void* context, const double& from, const double& to) const
{
    // An infinite end does not mean "to the end": nothing is written then. To get the whole
    // outline, pass its length.
    if (std::isfinite(from) && std::isfinite(to))
        WriteArcPart(*this, xml, context, from, to);
}

void olPolyArc::WriteSvgRange(XmlCursor& xml, void* context, const double& from, const double& to) const
{
    if (std::isfinite(from) && std::isfinite(to))
        WriteChainPart(*this, xml, context, from, to);
}
