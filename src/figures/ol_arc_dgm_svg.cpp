// The editor's SVG form of a segment: its path pieces, element, partial path and trims.
#include <cmath>
#include <memory>

#include "figures/ol_arc.h"
#include "platform/xml/xml_cursor.h"
#include "shapes/svg_writer.h"

namespace {

// An arc that cannot be walked (no radius, non-finite ends) is drawn as its chord.
bool ArcSvgWalkable(const olArc& arc) { return !arc.IsStraight() && arc.RadiusLu > 0; }

} // namespace

std::wstring olArc::GetPathData(bool withMove) const
{
    std::wstring out;
    if (withMove)
        out = L"M" + Scale::FormatPoint(PtStart.x, PtStart.y) + L" ";
    if (IsStraight()) {
        out += L"L" + Scale::FormatPoint(PtStop.x, PtStop.y) + L" ";
        return out;
    }
    // Measured from the points, not taken from the whole-number RadiusLu: a start at (7071,7071)
    // about the origin gives about 9999.9, not 10000.
    const std::wstring r = Scale::FormatNumber(SPoint::Distance(PtStart, PtCenter), 6);
    out += L"A" + r + L"," + r + L" 0 " + (IsLargeArc() ? L"1" : L"0") + L" " + (ArcType == 2 ? L"1" : L"0") + L" " +
           Scale::FormatPoint(PtStop.x, PtStop.y) + L" ";
    return out;
}

void olArc::Dgm_ExportSvg(const SvgWriter& writer, ShapePathContext& state, std::wstring_view role) const
{
    (void)state;
    XmlCursor& markup = writer.Markup();
    markup.AddElem(L"path");
    if (!role.empty())
        markup.SetAttrib(L"jqv-role", role);
    markup.SetAttrib(L"jqv-agent", L"polyArc");
    SvgUtil::SetPathData(writer, GetPathData(true));
    markup.SetAttrib(L"fill", L"none");
}

// The leading move makes each appended segment a subpath of its own.
void olArc::Dgm_AppendPath(std::wstring& text) const { text += GetPathData(true); }

void olArc::Dgm_AppendPartialPath(std::wstring& text, double from, double to) const
{
    if (!std::isfinite(from) || !std::isfinite(to))
        return;
    if (!ArcSvgWalkable(*this)) {
        olLn line(PtStart, PtStop);
        line.Dgm_AppendPartialPath(text, from, to);
        return;
    }
    const SPoint p = GetPointAtDistance(from);
    const SPoint q = GetPointAtDistance(to);
    // Points are whole units, so a very short stretch can collapse to one point and adds nothing.
    if (p == q)
        return;
    olArc piece(p, q);
    // The halfway point settles bulge, centre and radius anew: on a counter-clockwise half circle
    // of radius 100 from (100,0), the stretch 0 to 157 ends at (0,100) and passes (71,71).
    piece.SetThroughPoint(GetPointAtDistance((from + to) / 2));
    text += piece.GetPathData(true);
}

void olArc::TrimEnds(double a, double b)
{
    if (!std::isfinite(a) || !std::isfinite(b))
        return;
    // Clamped before the sum is tested, so a negative amount neither lengthens the segment nor
    // hides an oversized cut at the other end.
    if (a < 0)
        a = 0;
    if (b < 0)
        b = 0;
    if ((a == 0 && b == 0) || a + b > GetLength())
        return;
    if (IsStraight()) {
        if (a > 0)
            PtStart.MoveToward(PtStop, a);
        if (b > 0)
            PtStop.MoveToward(PtStart, b);
        return;
    }
    if (RadiusLu <= 0)
        return;
    // Arc length over radius is the turn in radians. With radius 1000 and a = 100, type 2 turns
    // the start by 0.1 and type 1 by -0.1; the stop turns the opposite way.
    const double g = ArcType == 2 ? 1.0 : -1.0;
    if (a > 0)
        PtStart.RotateAbout(g * a / RadiusLu, PtCenter);
    if (b > 0)
        PtStop.RotateAbout(-g * b / RadiusLu, PtCenter);
}

outlineFigure* olArc::GetTrimmedCopy(double atStart, double atEnd) const
{
    // Stricter than TrimEnds: cuts adding up to exactly the length give null. The caller owns the
    // copy.
    if (!std::isfinite(atStart) || !std::isfinite(atEnd) || !(GetLength() > atStart + atEnd))
        return nullptr;
    auto copy = std::make_unique<olArc>(*this);
    copy->TrimEnds(atStart, atEnd);
    return copy.release();
}
