// The DXF entity conversion: the nine entity kinds, their colours, the overflow
// divisor of the ENTITIES section and the ACI palette.
#include <algorithm>
#include <cmath>
#include <limits>

#include "capture/dxf_importer.h"
#include "core/res_string.h"
#include "core/vi_color.h"
#include "figures/cf_wrap.h"
#include "figures/closed_figures.h"
#include "figures/ol_arc.h"
#include "figures/poly.h"
#include "figures/text_box.h"
#include "lines/ln_wrap.h"
#include "lines/r_symb.h"
#include "shapes/figure.h"
#include "shapes/style_elements.h"
#include "shapes/text_style.h"

namespace {

constexpr double kDxfPi = 3.141592653589793;
constexpr double kDxfTwoPi = 6.283185307179586;
// Slightly more than 2 pi, so an angle computed as exactly 360 degrees still lies inside the range
// and is then folded to 0 by the half-degree test.
constexpr double kDxfRangeEnd = 6.28318531;
constexpr double kDxfHalfDegree = 0.0087266465;
constexpr double kDxfTwoDegrees = 0.03490658503988659;
// The bit GiveColor sets in FlagWord when the entity has its own group 62, which tells such a
// colour from one taken from the layer.
constexpr uint32_t kDxfExplicitColour = 8;

// This list and the branches of Convert must agree: a kind missing here never reaches Convert, and
// a kind without a branch gives null. VERTEX and SEQEND are absent, so ReadEntities passes over
// the records that ConvertPolyline has already read.
const std::string_view kDxfKinds[] = {"POINT", "TEXT", "LINE", "ARC", "CIRCLE", "ELLIPSE", "POLYLINE", "LWPOLYLINE",
                                      "INSERT"};

bool DxfIsKind(std::string_view v)
{
    return std::find(std::begin(kDxfKinds), std::end(kDxfKinds), v) != std::end(kDxfKinds);
}

// Callers add in 64 bits and narrow here, so a sum past the range stays at its end instead of
// wrapping: 2147483600 + 100 gives 2147483647.
int32_t DxfClamp64(int64_t v)
{
    return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// One hue of the palette at brightness v: hue steps of 15 degrees from red.
void DxfHue(int hue, double v, double rgb[3])
{
    // The 24 hues fall into six segments of four steps. Within a segment one channel is full, one
    // is zero and one slides: hue 1 at 255 has f = 0.25 and gives (255, 63.75, 0).
    const int segment = hue / 4;
    const double f = (hue % 4) / 4.0;
    const double up = v * f, down = v * (1 - f);
    switch (segment) {
    case 0: rgb[0] = v, rgb[1] = up, rgb[2] = 0; break;
    case 1: rgb[0] = down, rgb[1] = v, rgb[2] = 0; break;
    case 2: rgb[0] = 0, rgb[1] = v, rgb[2] = up; break;
    case 3: rgb[0] = 0, rgb[1] = down, rgb[2] = v; break;
    case 4: rgb[0] = up, rgb[1] = 0, rgb[2] = v; break;
    default: rgb[0] = v, rgb[1] = 0, rgb[2] = down; break;
    }
}

} // namespace

// ---- palette and angles -------------------------------------------------------------------

COLORREF DxfPaletteEntry(int32_t index)
{
    static const uint8_t basic[10][3] = {{0, 0, 0},     {255, 0, 0},   {255, 255, 0},   {0, 255, 0},   {0, 255, 255},
                                         {0, 0, 255},   {255, 0, 255}, {255, 255, 255}, {65, 65, 65}, {128, 128, 128}};
    static const uint8_t greys[6] = {51, 80, 105, 130, 190, 255};
    static const double levels[5] = {255, 189, 129, 104, 79};
    // An index outside the table, such as 256 or -1, gives black rather than reading past the
    // arrays.
    if (index < 0 || index > 255)
        return 0;
    uint8_t r, g, b;
    if (index < 10) {
        r = basic[index][0], g = basic[index][1], b = basic[index][2];
    } else if (index >= 250) {
        r = g = b = greys[index - 250];
    } else {
        // The tens choose the hue and the last digit the step; two steps share a brightness. Index
        // 13 is hue 0, step 3, brightness 189: red stays 189, and the zero channels become (2 *
        // 189 + 0) / 3 = 126.
        const int hue = (index - 10) / 10, step = (index - 10) % 10;
        const double v = levels[step / 2];
        double rgb[3];
        DxfHue(hue, v, rgb);
        uint8_t out[3];
        for (int i = 0; i < 3; ++i) {
            // Even entries the pure hue; odd ones mixed two thirds toward the brightness.
            const double c = (step % 2) ? std::floor((2 * v + rgb[i]) / 3 + 0.5) : std::floor(rgb[i]);
            out[i] = uint8_t(std::clamp(c, 0.0, 255.0));
        }
        r = out[0], g = out[1], b = out[2];
    }
    // A COLORREF keeps red in the low byte, so pure red is 0x0000FF.
    return COLORREF(r | (g << 8) | (b << 16));
}

COLORREF DxfColorOfIndex(int32_t index)
{
    // White turns into black, so indexes 7 and 255 both give 0 here while DxfPaletteEntry still
    // reports them as white.
    const COLORREF c = DxfPaletteEntry(index);
    return c == 0xFFFFFF ? 0 : c;
}

double DxfNormalizeAngle(double a)
{
    if (!std::isfinite(a))
        return 0;
    // Four range tests are made, with a turn added or taken after each miss. -1000 degrees goes
    // through -640 and -280 to 80, which the fourth test accepts; -1300 is still at -220 on the
    // fourth test, so the result is 0.
    for (int test = 0; test < 4; ++test) {
        if (a >= 0 && a <= kDxfRangeEnd) {
            // Angles less than half a degree from either end of the range count as 0, so 0.3 and
            // 359.7 degrees come out the same.
            if (a < kDxfHalfDegree || kDxfRangeEnd - a < kDxfHalfDegree)
                return 0;
            return a;
        }
        a += a < 0 ? kDxfRangeEnd : -kDxfRangeEnd;
    }
    return 0;
}

// ---- records --------------------------------------------------------------------------------

struct CDxfImporter::Record {
    // The pointers lead into m_pairs, so a record is usable only while that vector stays
    // unchanged.
    std::vector<std::pair<int32_t, const CDxfPair*>> groups;
    const CDxfPair* Find(int32_t code) const
    {
        // The search runs from the back, so the last of several equal codes wins. Entities that
        // repeat a code for each point therefore have to walk m_pairs themselves.
        for (auto it = groups.rbegin(); it != groups.rend(); ++it)
            if (it->first == code)
                return it->second;
        return nullptr;
    }
    bool Has(int32_t code) const { return Find(code) != nullptr; }
    double Number(int32_t code, double def = 0) const
    {
        const CDxfPair* p = Find(code);
        return p ? p->Number() : def;
    }
};

int64_t CDxfImporter::DxfShapeWeight(size_t codeZero) const
{
    // Pairs up to the next entity (a POLYLINE's VERTEX records included): a shape of
    // many points weighs as many simple shapes, so copying it is paid for.
    size_t end = codeZero + 1;
    while (end < m_pairs.size() &&
           (m_pairs[end].code != 0 || m_pairs[end].value == "VERTEX" || m_pairs[end].value == "SEQEND"))
        ++end;
    // The division drops the remainder and 1 is added, so an entity with fewer pairs than
    // kPairsPerShape weighs 1 and none weighs 0.
    return 1 + int64_t((end - codeZero) / kPairsPerShape);
}

void CDxfImporter::BuildRecord(size_t codeZero, Record& record) const
{
    // Clearing first lets a caller reuse one record for many entities. The record ends at the next
    // code 0, so that of a POLYLINE holds its own groups but none of its vertices.
    record.groups.clear();
    for (size_t i = codeZero + 1; i < m_pairs.size() && m_pairs[i].code != 0; ++i)
        record.groups.emplace_back(m_pairs[i].code, &m_pairs[i]);
}

int32_t CDxfImporter::W(const Record& r, int32_t code) const
{
    // A missing group reads as 0. The result depends on m_divisor, which ReadEntities must have
    // set before any conversion starts.
    const CDxfPair* p = r.Find(code);
    return p ? p->ToWorldScaled(m_units, m_divisor) : 0;
}

double CDxfImporter::ComputeDivisor(size_t first, std::string_view endMarker) const
{
    // The latest x and y of the section and the world units of one DXF unit.
    double x = 0, y = 0, f = 1;
    bool hasX = false, hasY = false;
    for (size_t i = first; i < m_pairs.size(); ++i) {
        const CDxfPair& p = m_pairs[i];
        if (p.code == 0 && p.value == endMarker)
            break;
        // Later values overwrite earlier ones, so the last group 10 and the last group 20 decide,
        // not the largest. Other coordinate groups, such as 11 and 21, have no say.
        if (p.code == 10) {
            x = p.Number();
            hasX = true;
            f = double(m_units.Convert(1.0));
        } else if (p.code == 20) {
            y = p.Number();
            hasY = true;
        }
    }
    if (!hasX || !hasY)
        return 1.0;
    // The larger signed value is used: x = -5e8 beside y = 0 gives 0 and so a divisor of 1, while
    // -5e8 in both gives a product below the lower limit.
    const double m = std::max(x, y);
    const double product = f * m;
    const double limit = 2147483647.0;
    // Written as a negation so that a product that is not a number also ends with 1.
    if (!(product > limit || product < -2147483648.0))
        return 1.0;
    const double magnitude = std::fabs(m) * std::fabs(f);
    // With 100 world units to a DXF unit, 5e8 gives 5e10 / 2147483647 = 23.28, so the divisor is
    // 24. The loops below correct n if the rounded quotient lands one off.
    double n = std::max(2.0, std::ceil(magnitude / limit));
    if (!std::isfinite(n))
        return std::numeric_limits<double>::max();
    if (n > 1e15) // whole numbers this large are not told apart by a double's steps
        return n;
    // The smallest n: step over rounding of the quotient either way.
    while (n > 2 && magnitude / (n - 1) <= limit)
        --n;
    while (magnitude / n > limit)
        ++n;
    return n;
}

size_t CDxfImporter::ReadEntities(size_t first, std::string_view endMarker,
                                  std::vector<std::unique_ptr<kShape>>& shapes, bool forSection)
{
    shapes.clear();
    // Without an end marker the read runs to the last pair.
    size_t endIndex = m_pairs.empty() ? 0 : m_pairs.size() - 1;
    for (size_t i = first; i < m_pairs.size(); ++i)
        if (m_pairs[i].code == 0 && m_pairs[i].value == endMarker) {
            endIndex = i;
            break;
        }
    // This must come before the first Convert, as W scales by it. A read that is not for the
    // section leaves 0, meaning no divisor was worked out.
    m_divisor = forSection ? ComputeDivisor(first, endMarker) : 0;
    const size_t span = endIndex >= first ? endIndex - first + 1 : 1;
    int percent = 0;
    if (forSection && m_progress.begin)
        m_progress.begin(LoadResString(5454), 100);
    // The destructor reports the end of the progress on whichever return is taken, including the
    // one for an exhausted budget.
    struct ProgressEnd {
        const DxfProgress& p;
        bool on;
        ~ProgressEnd()
        {
            if (on && p.end)
                p.end();
        }
    } progressEnd{m_progress, forSection};
    Record record;
    for (size_t i = first; i < m_pairs.size() && i <= endIndex; ++i) {
        if (forSection && m_progress.step) {
            // Progress is measured in pairs. The pair at endIndex gives span * 100 / span = 100,
            // and the inner loop catches up when one pair is worth several percent, so a full read
            // makes 100 steps.
            const int now = int((i - first + 1) * 100 / span);
            for (; percent < now; ++percent)
                m_progress.step();
        }
        const CDxfPair& p = m_pairs[i];
        if (p.code != 0)
            continue;
        if (p.value == endMarker)
            return i;
        if (!DxfIsKind(p.value))
            continue;
        BuildRecord(i, record);
        std::unique_ptr<kShape> s = Convert(i, record, p.value, endIndex, endMarker);
        // The return value looks like that of a finished read, so m_overBudget is what tells the
        // caller that shapes is incomplete.
        if (m_overBudget)
            return endIndex;
        if (!s)
            continue;
        GiveColor(*s, record, p.value == "INSERT");
        // ConvertInsert has already added the cost of its block; weighing the INSERT here as well
        // would count it twice.
        if (p.value != "INSERT")
            m_currentCost += DxfShapeWeight(i);
        shapes.push_back(std::move(s));
    }
    return endIndex;
}

std::unique_ptr<kShape> CDxfImporter::Convert(size_t index, const Record& r, std::string_view kind, size_t endIndex,
                                              std::string_view endMarker)
{
    if (kind == "POINT") {
        // Points are drawn as copies of a marker, and only in mode 1; otherwise the null result
        // makes ReadEntities leave the entity out.
        if (m_pointMode != 1)
            return nullptr;
        std::unique_ptr<kShape> s(m_pointMarker->Clone());
        if (s)
            s->MoveCenterTo(SPoint(W(r, 10), W(r, 20)));
        return s;
    }
    if (kind == "LINE")
        return std::make_unique<kLnWrap>(new olLn(SPoint(W(r, 10), W(r, 20)), SPoint(W(r, 11), W(r, 21))));
    if (kind == "ARC")
        return ConvertArc(r);
    if (kind == "CIRCLE")
        return std::make_unique<kCfWrap>(new cfCirc(SPoint(W(r, 10), W(r, 20)), W(r, 40)));
    if (kind == "ELLIPSE")
        return ConvertEllipse(r);
    if (kind == "POLYLINE")
        return ConvertPolyline(index, r, endIndex, endMarker);
    if (kind == "LWPOLYLINE")
        return ConvertLwPolyline(index, r, endIndex);
    if (kind == "TEXT")
        return ConvertText(r);
    if (kind == "INSERT")
        return ConvertInsert(r);
    return nullptr;
}

std::unique_ptr<kShape> CDxfImporter::ConvertArc(const Record& r)
{
    const SPoint c(W(r, 10), W(r, 20));
    const int32_t radius = W(r, 40);
    const double a = DxfNormalizeAngle(r.Number(50) * kDxfPi / 180);
    const double b = DxfNormalizeAngle(r.Number(51) * kDxfPi / 180);
    // Both ends start at the point right of the centre and are turned into place. They are rounded
    // to whole units: radius 100 at 10 degrees gives (98, 17).
    SPoint s(DxfClamp64(int64_t(c.x) + radius), c.y), e = s;
    s.RotateAbout(a, c);
    e.RotateAbout(b, c);
    double ux = double(s.x) - c.x, uy = double(s.y) - c.y, wx = double(e.x) - c.x, wy = double(e.y) - c.y;
    const double lu = std::hypot(ux, uy), lw = std::hypot(wx, wy);
    if (lu != 0)
        ux /= lu, uy /= lu;
    if (lw != 0)
        wx /= lw, wy /= lw;
    // Rounding can push the dot product just past 1, for which acos has no result; the clamp
    // prevents that. A zero radius leaves both vectors at 0, giving 90 degrees and so no circle.
    const double between = std::acos(std::clamp(ux * wx + uy * wy, -1.0, 1.0));
    // Ends less than two degrees apart mean either a tiny arc or a nearly full turn; the cross
    // product tells which. From 0.6 to 359.4 degrees it becomes a circle, from 10 to 11 it stays
    // an arc, and coinciding ends fail the strict comparison.
    if (between < kDxfTwoDegrees &&
        (double(e.y) - s.y) * (double(c.x) - s.x) > (double(c.y) - s.y) * (double(e.x) - s.x))
        return std::make_unique<kCfWrap>(new cfCirc(c, radius));
    auto* arc = new olArc(s, e, 2, c);
    // The radius is measured from the rounded start point rather than taken from group 40, so (98,
    // 17) gives 99.46 and is stored as 99.
    arc->RadiusLu = DxfUnits{1.0, 1}.Convert(SPoint::Distance(s, c));
    return std::make_unique<kLnWrap>(arc);
}

std::unique_ptr<kShape> CDxfImporter::ConvertEllipse(const Record& r)
{
    const SPoint c(W(r, 10), W(r, 20));
    // Groups 11 and 21 are an offset from the centre to the end of the axis, not a position.
    const SPoint m(DxfClamp64(int64_t(c.x) + W(r, 11)), DxfClamp64(int64_t(c.y) + W(r, 21)));
    const double q = r.Number(40);
    const double l = c == m ? 0.0 : SPoint::Distance(c, m);
    const DxfUnits whole{1.0, 1};
    // A missing ratio reads as 0 and the ellipse is left out; the negated form also refuses values
    // that are not numbers.
    if (!(2 * l > 0) || !(2 * l * q > 0))
        return nullptr;
    const int32_t w = whole.Convert(2 * l), h = whole.Convert(2 * l * q);
    double rotation = 0;
    if (m.y != c.y)
        rotation = DxfNormalizeAngle(kDxfTwoPi - LineAngle(c, m));
    return std::make_unique<kCfWrap>(new cfEllip(c, w, h, rotation));
}

std::unique_ptr<kShape> CDxfImporter::FromPoints(const std::vector<SPoint>& points, int32_t flags)
{
    // Two points make a straight line even when the closed flag is set, since a polygon needs at
    // least three.
    if (points.size() == 2)
        return std::make_unique<kLnWrap>(new olLn(points[0], points[1]));
    if (points.size() < 2)
        return nullptr;
    if (flags & 1)
        return std::make_unique<kCfWrap>(new cfPolyg(points));
    return std::make_unique<kLnWrap>(new olPolyArc(points));
}

std::unique_ptr<kShape> CDxfImporter::ConvertPolyline(size_t index, const Record& r, size_t endIndex,
                                                      std::string_view endMarker)
{
    std::vector<SPoint> points;
    Record vertex;
    for (size_t i = index + 1; i < m_pairs.size() && i <= endIndex; ++i) {
        const CDxfPair& p = m_pairs[i];
        if (p.code != 0)
            continue;
        // Any code-0 pair other than VERTEX ends the walk: a POLYLINE that lacks its
        // SEQEND must not walk through the rest of the file once per POLYLINE.
        if (p.value == "SEQEND" || p.value == "EOF" || p.value == endMarker || p.value != "VERTEX")
            break;
        BuildRecord(i, vertex);
        const CDxfPair* kind = vertex.Find(70);
        // The flags are compared with 16 as a whole, so a vertex that has further bits set is
        // kept.
        if (kind && kind->Integer() == 16)
            continue;
        const SPoint at(W(vertex, 10), W(vertex, 20));
        // Points are compared after scaling to world units, so vertices that differ in the file
        // but round to the same place count once.
        if (points.empty() || !(points.back() == at))
            points.push_back(at);
    }
    const CDxfPair* flags = r.Find(70);
    std::unique_ptr<kShape> s = FromPoints(points, flags ? flags->Integer() : 0);
    const int32_t weight = W(r, 40);
    // The weight is clamped to fit 16 bits: a missing group 40 gives 0, and -1 leaves the style's
    // weight as it is.
    if (s && weight != -1)
        s->GetStyle().SetLineWeight(uint16_t(std::clamp(weight, 0, 65535)));
    return s;
}

std::unique_ptr<kShape> CDxfImporter::ConvertLwPolyline(size_t index, const Record& r, size_t endIndex)
{
    std::vector<SPoint> points;
    bool hasX = false, hasY = false;
    int32_t x = 0, y = 0;
    for (size_t i = index + 1; i < m_pairs.size() && i <= endIndex && m_pairs[i].code != 0; ++i) {
        const CDxfPair& p = m_pairs[i];
        if (p.code == 10) {
            x = p.ToWorldScaled(m_units, m_divisor);
            // 2147483647 is what an overflowing coordinate is pinned to, so such a value counts as
            // missing and completes no point.
            hasX = x != 2147483647;
        } else if (p.code == 20) {
            y = p.ToWorldScaled(m_units, m_divisor);
            hasY = y != 2147483647;
        }
        // A point is complete once both coordinates have come, in either order; clearing both
        // flags keeps the next point from reusing an old value.
        if (hasX && hasY) {
            const SPoint at(x, y);
            if (points.empty() || !(points.back() == at))
                points.push_back(at);
            hasX = hasY = false;
        }
    }
    const CDxfPair* flags = r.Find(70);
    std::unique_ptr<kShape> s = FromPoints(points, flags ? flags->Integer() : 0);
    // Group 43 goes before group 40 when both are present.
    const int32_t weight = r.Has(43) ? W(r, 43) : W(r, 40);
    if (s && weight != -1)
        s->GetStyle().SetLineWeight(uint16_t(std::clamp(weight, 0, 65535)));
    return s;
}

std::unique_ptr<kShape> CDxfImporter::ConvertText(const Record& r)
{
    if (!m_textOn)
        return nullptr;
    const SPoint p(W(r, 10), W(r, 20));
    const CDxfPair* textPair = r.Find(1);
    const std::wstring text = textPair ? Text(*textPair) : std::wstring();
    const int64_t t = W(r, 40);
    const double rotation = r.Number(50) * kDxfPi / 180;
    LOGFONTW lf{};
    lf.lfHeight = -240;
    lf.lfCharSet = DEFAULT_CHARSET;
    DxfDefaultFace(lf);
    if (const auto* own = dynamic_cast<const ksText*>(m_styleSymbol->GetStyle().FindText()); own && (own->IncludeBits & 16))
        lf = own->Font;
    // The box is estimated from the number of characters. "ABCD" at t = 100 gives h = 125 and w =
    // 4 * 125 * 2 / 3 = 333. The sums are made in 64 bits so that large heights do not overflow.
    const int64_t h = t + t / 4;
    const int64_t w = (int64_t(text.size()) * h * 2) / 3;
    // The insertion point is the lower left corner, and both rotations below turn the box about
    // it.
    const WorldRect box{p.x, DxfClamp64(int64_t(p.y) + h), DxfClamp64(int64_t(p.x) + w), p.y};
    auto shape = std::make_unique<kCfTxt>(box);
    shape->GetStyle().ClearFill();
    shape->GetStyle().SetLineColorRGB(COLORREF(-1), 0);
    ksText* element = shape->GetStyle().FindOrAddText(lf, 0, 1);
    if (element->TheText != text)
        element->SetText(text);
    shape->Flags |= CfWrapFlag::TextFitToRect;
    // A usable group 50 decides the rotation. Only without one does the second point in groups 11
    // and 21 set the angle, measured from the x axis at p.
    if (rotation != 0 && std::isfinite(rotation)) {
        shape->RotateAbout(rotation, p);
    } else if (r.Has(11)) {
        const SPoint q(W(r, 11), W(r, 21));
        const double d = p == q ? 0.0 : SPoint::Distance(p, q);
        const SPoint onAxis(DxfClamp64(int64_t(p.x) + int64_t(std::ceil(d))), p.y);
        const double angle = AngleAtVertex(p, q, onAxis);
        if (angle != 0 && std::isfinite(angle))
            shape->RotateAbout(angle, p);
    }
    return shape;
}

std::unique_ptr<kShape> CDxfImporter::ConvertInsert(const Record& r)
{
    const CDxfPair* namePair = r.Find(2);
    if (!namePair)
        return nullptr;
    // The block must already be in m_blocks; an INSERT that names an unknown one is left out.
    const auto it = m_blocks.find(namePair->value);
    if (it == m_blocks.end())
        return nullptr;
    const int64_t cost = m_blockCost[std::string(namePair->value)];
    // The cost is added and checked before the clone is made, so a refused insert copies nothing.
    // Adding it to m_currentCost passes the cost on when blocks are nested.
    m_inserted += cost;
    m_currentCost += cost;
    if (m_inserted > m_insertBudget) {
        m_overBudget = true;
        return nullptr;
    }
    double s = r.Number(41, 1.0);
    // The insertion point has been divided by m_divisor, so the copy must shrink by the same
    // factor.
    if (m_divisor > 1)
        s /= m_divisor;
    const SPoint insertion(W(r, 10), W(r, 20));
    std::unique_ptr<kShape> copy(it->second->Clone());
    if (!copy)
        return nullptr;
    SPoint base;
    {
        // The block symbol carries its base point as text in properties 502 and 503; both are
        // cleared below so that the copy does not keep them.
        const std::wstring bx = copy->GetProperty(502), by = copy->GetProperty(503);
        const std::string nx(bx.begin(), bx.end()), ny(by.begin(), by.end());
        base = SPoint(CDxfPair{0, nx, nullptr}.Integer(), CDxfPair{0, ny, nullptr}.Integer());
    }
    copy->SetProperty(502, L"");
    copy->SetProperty(503, L"");
    // The order matters: scale, turn about the base, then move the base onto the insertion point.
    // The base is scaled along with the shape. Base (1000, 1000) at scale 2 becomes (2000, 2000),
    // and an insertion at (10000, 0) then moves the copy by (8000, -2000).
    if (s != 0 && std::isfinite(s)) {
        copy->Scale(s);
        const DxfUnits whole{1.0, 1};
        base = SPoint(whole.Convert(base.x * s), whole.Convert(base.y * s));
    }
    if (r.Has(50)) {
        const double angle = r.Number(50) * kDxfPi / 180;
        if (std::isfinite(angle))
            copy->RotateAbout(angle, base);
    }
    copy->Offset(DxfClamp64(int64_t(insertion.x) - base.x), DxfClamp64(int64_t(insertion.y) - base.y));
    return copy;
}

void CDxfImporter::GiveColor(kShape& shape, const Record& r, bool insert) const
{
    int64_t color = -1;
    if (const CDxfPair* layer = r.Find(8)) {
        viColor own;
        // An insert that already has a line colour keeps it; the layer's colour only fills in when
        // there is none.
        if (!insert || !shape.GetStyle().GetLineColor(own)) {
            const auto it = m_layers.find(Text(*layer));
            if (it != m_layers.end())
                color = it->second.color;
        }
    }
    // The entity's own index overrides the layer. An index outside the palette still counts as
    // explicit and gives black.
    if (const CDxfPair* index = r.Find(62)) {
        color = DxfColorOfIndex(index->Integer());
        shape.FlagWord |= kDxfExplicitColour;
    }
    if (color == -1)
        return;
    // Text takes the colour on its text element, and the return keeps its line colour untouched.
    if (auto* text = dynamic_cast<kCfTxt*>(&shape)) {
        if (auto* element = dynamic_cast<ksText*>(text->GetStyle().FindText()))
            element->SetTextColor(viColor(int32_t(color), 0));
        return;
    }
    shape.GetStyle().SetLineColorRGB(COLORREF(color), 0);
}
