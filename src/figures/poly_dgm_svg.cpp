// The editor's SVG form of the polygon and of the open chain of segments.
#include <cmath>
#include <memory>

#include "figures/poly.h"
#include "platform/xml/xml_cursor.h"
#include "shapes/svg_writer.h"

namespace {

void PolySvgTrimRight(std::wstring& text)
{
    while (!text.empty() && (text.back() == L' ' || text.back() == L'\t' || text.back() == L'\r' || text.back() == L'\n'))
        text.pop_back();
}

// The polygon's pieces one blank apart, closed, without doubled blanks.
std::wstring PolySvgClosedPath(const olArcArray& segments)
{
    std::wstring text;
    bool first = true;
    for (const auto& s : segments) {
        text += s->GetPathData(first) + L" ";
        first = false;
    }
    PolySvgTrimRight(text);
    text += L" z";
    // The search resumes at the same position after an erase, so longer runs shrink too: three
    // blanks become two, then one.
    for (size_t at = text.find(L"  "); at != std::wstring::npos; at = text.find(L"  ", at))
        text.erase(at, 1);
    return text;
}

} // namespace

void cfPolyg::Dgm_ExportSvg(const SvgWriter& writer, ShapePathContext& state, std::wstring_view role) const
{
    (void)state;
    if (m_segments.empty())
        return;
    XmlCursor& markup = writer.Markup();
    markup.AddElem(L"path");
    if (!role.empty())
        markup.SetAttrib(L"jqv-role", role);
    markup.SetAttrib(L"jqv-agent", L"closedPolyArc");
    std::wstring d = PolySvgClosedPath(m_segments);
    PolySvgTrimRight(d);
    SvgUtil::SetPathData(writer, d);
}

void cfPolyg::Dgm_AppendPath(std::wstring& text) const { text += PolySvgClosedPath(m_segments); }

void olPolyArc::Dgm_ExportSvg(const SvgWriter& writer, ShapePathContext& state, std::wstring_view role) const
{
    (void)state;
    if (Segments.empty())
        return;
    XmlCursor& markup = writer.Markup();
    markup.AddElem(L"path");
    if (!role.empty())
        markup.SetAttrib(L"jqv-role", role);
    markup.SetAttrib(L"jqv-agent", L"polyArc");
    std::wstring d;
    bool first = true;
    for (const auto& s : Segments) {
        d += s->GetPathData(first) + L" ";
        first = false;
    }
    PolySvgTrimRight(d);
    SvgUtil::SetPathData(writer, d);
    // SVG fills paths by default, even open ones, as if a straight edge joined the ends; this
    // keeps the chain a bare line.
    markup.SetAttrib(L"fill", L"none");
}

void olPolyArc::Dgm_AppendPath(std::wstring& text) const
{
    bool first = true;
    for (const auto& s : Segments) {
        // Unlike Dgm_ExportSvg, this adds no blank between the pieces; what text already holds
        // stays in front.
        text += s->GetPathData(first);
        first = false;
    }
}

void olPolyArc::Dgm_AppendPartialPath(std::wstring& text, double a, double b) const
{
    if (!std::isfinite(a) || !std::isfinite(b) || Segments.empty())
        return;
    if (a == 0 && b == GetLength()) {
        Dgm_AppendPath(text);
        return;
    }
    if (Segments.size() == 1) {
        Segments[0]->Dgm_AppendPartialPath(text, a, b);
        return;
    }
    // Both limits count from the start of the segment at hand, so a segment's length comes off
    // them before the next one is looked at. With lengths 100, 50 and 80 and the range 120 to 200,
    // the first segment is skipped (20 to 100 remain), the second gives 20 to 50 and the third 0
    // to 50.
    for (const auto& s : Segments) {
        const double d = s->GetLength();
        // A start exactly on a segment's end still belongs to that segment, which is then asked
        // for a piece of no length.
        if (!(a > d)) {
            s->Dgm_AppendPartialPath(text, a > 0 ? a : 0.0, b < d ? b : d);
            a = 0;
            if (b <= d)
                return;
        } else {
            a -= d;
        }
        b -= d;
    }
}

outlineFigure* olPolyArc::GetTrimmedCopy(double atStart, double atEnd) const
{
    if (!std::isfinite(atStart) || !std::isfinite(atEnd) || Segments.empty())
        return nullptr;
    if (atStart < 0)
        atStart = 0;
    if (atEnd < 0)
        atEnd = 0;
    if (!(GetLength() > atStart + atEnd))
        return nullptr;
    auto copy = std::make_unique<olPolyArc>(*this);
    olArcArray& segments = copy->Segments;
    // Segments wholly inside a cut go, one of exactly the cut's length included, but one segment
    // is always kept. With lengths 100, 50 and 80, cuts of 100 and 90 drop the outer two and leave
    // 0 and 10 to trim off the middle one.
    while (segments.size() > 1 && atStart >= segments[0]->GetLength()) {
        atStart -= segments[0]->GetLength();
        segments.erase(segments.begin());
    }
    while (segments.size() > 1 && atEnd >= segments[segments.size() - 1]->GetLength()) {
        atEnd -= segments[segments.size() - 1]->GetLength();
        segments.erase(segments.begin() + (segments.size() - 1));
    }
    if (segments.size() == 1) {
        segments[0]->TrimEnds(atStart, atEnd);
    } else {
        segments[0]->TrimEnds(atStart, 0);
        segments[segments.size() - 1]->TrimEnds(0, atEnd);
    }
    // The segments were changed directly, without Trace(), so points traced for the uncut chain
    // must not survive. The caller owns the returned copy.
    copy->Tracer.Reset();
    return copy.release();
}
