// kStationLn and kStationPt: archive, geometry, drawing, handles and drags.
#include "capture/measure/station_ln.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "capture/measure/measure_glyph.h"
#include "core/res_string.h"
#include "core/vi_color.h"
#include "figures/closed_figures.h"
#include "platform/archive/archive.h"
#include "platform/archive/collections.h"
#include "shapes/broadcast.h"
#include "shapes/cmd.h"
#include "shapes/cmd_machine.h"
#include "shapes/drawing_context.h"
#include "shapes/events.h"
#include "shapes/handles.h"
#include "shapes/shape_property_table.h"
#include "shapes/style_elements.h"
#include "shapes/style_selector.h"

// Keeps a measuring baseline as an origin, an angle and two lengths, with stations stored as
// distances along and across the unturned line; world positions are worked out from these on
// demand. Drawing measures the mark size for the device and leaves it in HalfSize and in the
// stations' boxes, which hit tests later read, so methods that change the geometry drop that
// layout. A handle drag starts in Qry_HandleHit, which fills a drag tracker, and DragTo then
// alters the line live. Ending a move puts the old body back and issues an offset command.
IMPLEMENT_SERIAL(kStationPt, CObject, 1)
IMPLEMENT_SERIAL(kStationLn, kShape, 1)

namespace {

constexpr double kStationPi = 3.141592653589793;
constexpr double kStationTwoPi = 6.283185307179586;
constexpr double kStationHalfDegree = 0.0087266465;
constexpr int kStationRotateCursor = 4476;

double FiniteAngle(double v) { return std::isfinite(v) ? v : 0.0; }

// Callers add coordinates in 64 bits and pin the sum here, so a shape at the edge of the 32-bit
// range stays there and doesn't wrap to the other side.
int32_t Clamp32(int64_t v)
{
    return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// Origin + (along, across) turned by angle about the origin, each coordinate rounded
// half away from zero; no turn at exactly 0.
SPoint TurnedFrom(const SPoint& origin, double angle, double along, double across)
{
    if (angle == 0)
        return SPoint(MeasureRules::RoundHalfAway(origin.x + along), MeasureRules::RoundHalfAway(origin.y + across));
    // For a quarter turn about (100, 100), along 50 and across 20 give (80, 150): the across part
    // moves x back by 20 and the along part raises y by 50.
    const double c = std::cos(angle), s = std::sin(angle);
    return SPoint(MeasureRules::RoundHalfAway(origin.x + c * along - s * across),
                  MeasureRules::RoundHalfAway(origin.y + s * along + c * across));
}

WorldRect StationSegmentBounds(const olLn& l)
{
    return RectFromPoints(l.PtStart, l.PtStop);
}

} // namespace

// ---- kStationPt --------------------------------------------------------------------

void kStationPt::Serialize(CArchive& ar)
{
    SerializeByte(ar, 1);
    if (ar.IsStoring()) {
        ar << Station << Offset;
        ar.WriteString(Identifier);
        ar.WriteString(Description);
        return;
    }
    ar >> Station >> Offset;
    Identifier = ar.ReadString();
    Description = ar.ReadString();
    // Boxes from an earlier drawing would belong to the replaced values.
    ClearLayout();
}

SPoint kStationPt::Position(const SPoint& origin, double angle) const
{
    // Station runs along x and Offset along y before the turn: from origin (100, 100), 50 and 20
    // give (150, 120). The sums saturate, so extreme stored values can't wrap.
    SPoint p(SaturatingAdd(origin.x, Station), SaturatingAdd(origin.y, Offset));
    if (angle != 0)
        p.RotateAbout(angle, origin);
    return p;
}

void kStationPt::Layout(SDC& dc, const SPoint& origin, double angle, int32_t h)
{
    // The boxes depend on the device through h and the measured label, so Draw computes them anew
    // on each call. kStationLn::HitTest, which has no device context, relies on what the last
    // drawing left here.
    const SPoint p = Position(origin, angle);
    MarkerBox = MeasureRules::SquareAround(p, h);
    LabelBox = MeasureRules::LabelBox(dc, p, h, Identifier);
}

void kStationPt::Draw(SDC& dc, const SPoint& origin, double angle, int32_t h, bool withLabel)
{
    Layout(dc, origin, angle, h);
    MeasureRules::DrawPlusMark(dc, MarkerBox);
    // The label box is already laid out at this point, so a station drawn without its label still
    // has the box for hit tests.
    if (withLabel && !Identifier.empty())
        MeasureRules::DrawLabelWithLeader(dc, Position(origin, angle), LabelBox, Identifier);
}

// ---- kStationLn: construction and archive -----------------------------------------------

kStationLn::kStationLn() = default;
kStationLn::~kStationLn() = default;

std::unique_ptr<kStationLn> kStationLn::MakeSample()
{
    auto s = std::make_unique<kStationLn>();
    s->Angle = 0;
    s->SecondAngle = 0;
    // At angle 0 the sample baseline reaches 5500 to the right of the origin and 500 to the left,
    // 6000 in total.
    s->LengthPlus = 5500;
    s->LengthMinus = 500;
    s->EndLabelPlus = 'E';
    s->EndLabelMinus = 'W';
    s->LeftLabel = 'N';
    s->RightLabel = 'S';
    s->Increment = 100;
    return s;
}

void kStationLn::Serialize(CArchive& ar)
{
    SerializeByte(ar, kSchema);
    kShape::Serialize(ar);
    if (ar.IsStoring()) {
        // This order is the archive format: the branch below must read the same fields in the same
        // sequence, and the body follows in both directions.
        ar << EndLabelPlus << EndLabelMinus << LeftLabel << RightLabel << OutputFlags;
    } else {
        ar >> EndLabelPlus >> EndLabelMinus >> LeftLabel >> RightLabel >> OutputFlags;
        viColor own;
        // A loaded style that yields no line colour is replaced as a whole: its successors go
        // first, then colour, pattern, weight and fill are set to fixed defaults.
        if (!GetStyle().GetLineColor(own)) {
            GetStyle().DeleteSuccessors();
            GetStyle().SetLineColorRGB(0xFF0000, 0);
            GetStyle().SetLinePattern(0);
            GetStyle().SetLineWeight(0);
            GetStyle().SetFillColorRGB(0xFFFFFF, 1, 0);
        }
        // The current setting overrides the two output bits just read, so a loaded line follows
        // the user's choice now and not the one in force when it was saved. Other bits of
        // OutputFlags are kept.
        ApplyPrintSetting();
    }
    SerializeBody(ar);
}

void kStationLn::SerializeBody(CArchive& ar)
{
    if (ar.IsStoring()) {
        Origin.Store(ar);
        ar << Angle << SecondAngle << LengthPlus << LengthMinus << Increment;
        StoreObjects(ar, Stations);
        return;
    }
    // Loading replaces what the object held, so old stations and their layout go before anything
    // is read.
    Stations.clear();
    DropLayout();
    Origin.Load(ar);
    ar >> Angle >> SecondAngle >> LengthPlus >> LengthMinus >> Increment;
    // A NaN or infinite angle would spread through sine and cosine into the turned coordinates, so
    // it becomes 0.
    Angle = FiniteAngle(Angle);
    SecondAngle = FiniteAngle(SecondAngle);
    LoadObjects<kStationPt>(ar, Stations);
}

void kStationLn::ApplyPrintSetting()
{
    if (MeasureRules::MarkersIncluded())
        OutputFlags |= OutputBaseline | OutputStations;
    else
        OutputFlags &= uint8_t(~(OutputBaseline | OutputStations));
    // Both bits were set or cleared together above, so SuppressPrint ends up on exactly when the
    // markers are not included.
    Exec_FlagSet(1, ShapeFlag::SuppressPrint, (OutputFlags & (OutputBaseline | OutputStations)) == 0);
}

kShape* kStationLn::Clone() const
{
    auto* c = new kStationLn();
    c->CopyAttributesFrom(*this);
    c->OutputFlags = OutputFlags;
    c->Origin = Origin;
    c->Angle = Angle;
    c->SecondAngle = SecondAngle;
    c->LengthPlus = LengthPlus;
    c->LengthMinus = LengthMinus;
    c->EndLabelPlus = EndLabelPlus;
    c->EndLabelMinus = EndLabelMinus;
    c->LeftLabel = LeftLabel;
    c->RightLabel = RightLabel;
    c->Increment = Increment;
    // Stations are owned through unique pointers, so the clone gets new objects with the same
    // values. Their boxes are not carried over; the clone's first drawing fills them.
    for (const auto& s : Stations)
        c->Stations.push_back(std::make_unique<kStationPt>(s->Station, s->Offset, s->Identifier, s->Description));
    c->DropLayout();
    return c;
}

// ---- geometry -----------------------------------------------------------------------------

double kStationLn::NormalizeStationAngle(double angle)
{
    if (!std::isfinite(angle))
        return 0;
    int steps = 0;
    // Brings the angle into 0 to a full turn in at most four steps. Minus a quarter turn becomes
    // three quarters in one step, and 9 pi comes down to pi in four; 11 pi would still be outside
    // after four and gives 0. The limit also keeps a huge value, which a single turn might not
    // change, from looping forever.
    while (angle < 0 || angle > kStationTwoPi) {
        if (steps == 4)
            return 0;
        angle += angle < 0 ? kStationTwoPi : -kStationTwoPi;
        ++steps;
    }
    // Angles within half a degree of a full turn or of 0 become exactly 0, so 359.7 degrees gives
    // 0 while 0.6 degrees stays. The exact value matters because the geometry tests for 0 to skip
    // the rotation.
    if (angle < kStationHalfDegree || kStationTwoPi - angle < kStationHalfDegree)
        return 0;
    return angle;
}

SPoint kStationLn::Turned(int64_t along, int64_t across) const
{
    return TurnedFrom(Origin, Angle, double(along), double(across));
}

olLn kStationLn::GetBaseline() const
{
    // PtStart is the plus end and PtStop the minus end; the arrow head, the handles and the
    // rotation grip depend on that order.
    SPoint plus(SaturatingAdd(Origin.x, LengthPlus), Origin.y);
    SPoint minus(SaturatingAdd(Origin.x, -int64_t(LengthMinus)), Origin.y);
    if (Angle != 0) {
        plus.RotateAbout(Angle, Origin);
        minus.RotateAbout(Angle, Origin);
        // An angle that rounds to a multiple of 90 degrees is drawn exactly level or upright. At
        // 89.7 degrees both ends take the origin's x, which removes the slight slant; Angle itself
        // keeps its value, and stations are still placed with it.
        int32_t degrees = MeasureRules::RoundHalfAway(Angle / 0.017453293);
        // Loading and Transform store an angle without normalizing it, so a rounded 360 can occur
        // and has to count as level.
        if (degrees == 360)
            degrees = 0;
        if (degrees == 0 || degrees == 180) {
            plus.y = minus.y = Origin.y;
        } else if (degrees == 90 || degrees == 270) {
            plus.x = minus.x = Origin.x;
        }
    }
    return olLn(plus, minus);
}

olLn kStationLn::CrossTick(int32_t h) const
{
    const olLn base = GetBaseline();
    // With both ends on one point the baseline has no direction to be square to, so the tick takes
    // its direction from Angle. Either way it reaches 4 h to both sides of the origin.
    if (base.PtStart == base.PtStop)
        return olLn(Turned(0, 4 * int64_t(h)), Turned(0, -4 * int64_t(h)));
    return olLn(base.OffsetPerpendicular(Origin, 4.0 * h), base.OffsetPerpendicular(Origin, -4.0 * h));
}

int32_t kStationLn::Weight() const
{
    return GetStyle().GetDrawnLineWeight();
}

void kStationLn::DropLayout()
{
    // Call this after any change to the geometry. A HalfSize of 0 means that nothing has been
    // drawn since, and HitTest and DistanceTo then leave out the tick.
    for (auto& s : Stations)
        s->ClearLayout();
    HalfSize = 0;
}

void kStationLn::ReleaseTransient()
{
    kShape::ReleaseTransient();
    DropLayout();
}

WorldRect kStationLn::GetBounds() const
{
    // Takes in the baseline and the station positions but no marks or labels, so the result needs
    // no device context and doesn't vary with the zoom. Ntfy_DragEnd compares centres of these
    // bounds.
    WorldRect r = StationSegmentBounds(GetBaseline());
    for (const auto& s : Stations) {
        const SPoint p = s->Position(Origin, Angle);
        RectUnion(r, WorldRect{p.x, p.y, p.x, p.y});
        // The explicit minimum and maximum take in the point even though its rectangle has no
        // width or height.
        r.left = std::min(r.left, p.x), r.right = std::max(r.right, p.x);
        r.bottom = std::min(r.bottom, p.y), r.top = std::max(r.top, p.y);
    }
    return MeasureRules::GrowRect(r, MeasureRules::HalfWeight(Weight()) + 1);
}

void kStationLn::Offset(int32_t dx, int32_t dy)
{
    Origin = SPoint(SaturatingAdd(Origin.x, dx), SaturatingAdd(Origin.y, dy));
    DropLayout();
}

void kStationLn::Rotate(double angle)
{
    Angle = NormalizeStationAngle(Angle + FiniteAngle(angle));
    DropLayout();
}

void kStationLn::RotateAbout(double angle, const SPoint& centre)
{
    // The origin travels around the centre and the line then turns by the same angle about its
    // origin. Stations need no change, being stored relative to both.
    Origin.RotateAbout(FiniteAngle(angle), centre);
    Rotate(angle);
}

void kStationLn::Scale(double factor)
{
    // A factor of 1 or one that isn't finite leaves the values alone. Otherwise the origin scales
    // about (0, 0) and halves round away from zero, so a length of 25 at 0.5 becomes 13; Increment
    // is not scaled.
    if (factor != 1 && std::isfinite(factor)) {
        Origin = SPoint(MeasureRules::RoundHalfAway(Origin.x * factor), MeasureRules::RoundHalfAway(Origin.y * factor));
        LengthPlus = MeasureRules::RoundHalfAway(LengthPlus * factor);
        LengthMinus = MeasureRules::RoundHalfAway(LengthMinus * factor);
        for (auto& s : Stations) {
            s->Station = MeasureRules::RoundHalfAway(s->Station * factor);
            s->Offset = MeasureRules::RoundHalfAway(s->Offset * factor);
            s->ClearLayout();
        }
    }
    DropLayout();
}

void kStationLn::Transform(const Matrix& m)
{
    // Taken before the origin moves, because the square segment below must stand on the
    // untransformed line.
    const olLn before = GetBaseline();
    Origin.Transform(m);
    const olLn rebuilt = GetBaseline();
    olLn after = rebuilt;
    after.Transform(m);
    // e is the stretch along the line and p the stretch across it. A matrix that doubles x alone
    // gives e = 2 and p = 1 for a level line: LengthPlus 5500 becomes 11000 and station offsets
    // stay. A baseline without length gives 1 for both.
    const double lenBefore = rebuilt.GetLength();
    const double e = lenBefore > 0 ? after.GetLength() / lenBefore : 1.0;
    // A segment square to the untransformed baseline, about its midpoint.
    olLn square = before;
    const SPoint mid(int32_t((int64_t(before.PtStart.x) + before.PtStop.x) / 2),
                     int32_t((int64_t(before.PtStart.y) + before.PtStop.y) / 2));
    square.RotateAbout(kStationPi / 2, mid);
    const double squareBefore = square.GetLength();
    square.Transform(m);
    const double p = squareBefore > 0 ? square.GetLength() / squareBefore : 1.0;
    if (std::isfinite(e) && e != 1) {
        LengthPlus = MeasureRules::RoundHalfAway(LengthPlus * e);
        LengthMinus = MeasureRules::RoundHalfAway(LengthMinus * e);
    }
    for (auto& s : Stations) {
        if (std::isfinite(e) && e != 1)
            s->Station = MeasureRules::RoundHalfAway(s->Station * e);
        if (std::isfinite(p) && p != 1)
            s->Offset = MeasureRules::RoundHalfAway(s->Offset * p);
        s->ClearLayout();
    }
    // The new angle is read off a rectangle turned by the old one and sent through the matrix. It
    // is stored last, since the baselines above have to be taken at the old angle.
    cfRect probe(SPoint(0, 0), 1000, 1000, Angle);
    probe.Transform(m);
    Angle = FiniteAngle(probe.GetRotation());
    DropLayout();
}

bool kStationLn::FindNearestStation(const SPoint& p, SPoint& position, std::wstring& text) const
{
    // The output arguments are left untouched when there is nothing to find.
    if (Stations.empty())
        return false;
    const kStationPt* best = nullptr;
    double bestDistance = 0;
    for (const auto& s : Stations) {
        const double d = SPoint::DistanceSquared(p, s->Position(Origin, Angle));
        // Squared distances order the same way as distances, and the strict comparison keeps the
        // earlier of two equally near stations.
        if (!best || d < bestDistance) {
            best = s.get();
            bestDistance = d;
        }
    }
    position = best->Position(Origin, Angle);
    if (best->Description.empty())
        text = best->Identifier;
    else if (best->Identifier.empty())
        text = best->Description;
    else
        text = best->Identifier + L" - " + best->Description;
    return true;
}

std::wstring StationCompassText(uint8_t label)
{
    // The four compass letters come from string resources, so their display can differ from the
    // stored letter. A label of 0 becomes a space, as the default branch would make a string
    // holding a null character.
    switch (label) {
    case 'N': return LoadResString(8616);
    case 'S': return LoadResString(8617);
    case 'E': return LoadResString(8618);
    case 'W': return LoadResString(8619);
    case 0: return L" ";
    default: return std::wstring(1, wchar_t(label));
    }
}

// ---- drawing ------------------------------------------------------------------------------

int32_t kStationLn::HalfSizeFor(SDC& dc)
{
    // Stores the size as well as returning it, because HitTest and DistanceTo later need it
    // without a device context. The extent methods are const and compute their own.
    HalfSize = MeasureRules::MarkerHalfSize(dc, kHalfSizePoints);
    return HalfSize;
}

void kStationLn::DrawBaselineGlyph(SDC& dc, int32_t h)
{
    const olLn base = GetBaseline();
    dc.Ellipse(Clamp32(int64_t(Origin.x) - h), Clamp32(int64_t(Origin.y) + h), Clamp32(int64_t(Origin.x) + h),
               Clamp32(int64_t(Origin.y) - h));
    const olLn tick = CrossTick(h);
    dc.MoveTo(tick.PtStart);
    dc.LineTo(tick.PtStop);
    // The arrow head is s long and w wide to each side. With h = 20, s is 30 and w is 10, so b
    // lies 30 in from the plus end, q is 10 to one side of it, and q2 is q mirrored in b. The
    // baseline then starts at b, behind the head.
    const int32_t s = h + h / 2;
    SPoint b = base.PtStart;
    if (s != 0)
        b.MoveToward(base.PtStop, double(s));
    const int32_t w = s / 3;
    const olLn toMinus(b, base.PtStop);
    const SPoint q = base.OffsetPerpendicular(b, double(w));
    const SPoint q2(Clamp32(2 * int64_t(b.x) - q.x), Clamp32(2 * int64_t(b.y) - q.y));
    const SPoint head[4] = {base.PtStart, q, q2, base.PtStart};
    dc.DrawPolygon(head, 4);
    dc.MoveTo(b);
    dc.LineTo(base.PtStop);
}

void kStationLn::DrawCompassLabels(SDC& dc, int32_t h)
{
    const SIZE w = MeasureRules::MeasureLabel(dc, L"W");
    // The letter W sets the spacing for all four labels, at least 1. With LengthPlus 5500, h 20
    // and m 120, the end label sits 5620 along and a side label 200 across. BaselineExtent repeats
    // these positions, so change both together.
    const int64_t m = std::max<int64_t>(std::max(w.cx, w.cy), 1);
    const SPoint at[4] = {Turned(int64_t(LengthPlus) + m, 0), Turned(-(int64_t(LengthMinus) + m), 0),
                          Turned(0, 4 * int64_t(h) + m), Turned(0, -(4 * int64_t(h) + m))};
    const uint8_t labels[4] = {EndLabelPlus, EndLabelMinus, LeftLabel, RightLabel};
    for (int i = 0; i < 4; ++i)
        dc.DrawTextAt(at[i].x, at[i].y, StationCompassText(labels[i]));
}

void kStationLn::DrawStations(SDC& dc, int32_t h, bool withLabels)
{
    for (auto& s : Stations)
        s->Draw(dc, Origin, Angle, h, withLabels);
}

void kStationLn::Draw(SDC& dc)
{
    kStyleSelector sel(dc, GetStyle());
    const int32_t h = HalfSizeFor(dc);
    DrawBaselineGlyph(dc, h);
    // Selected after the glyph, which is thereby drawn in the shape's own style; the compass
    // labels and the stations come out in the label style.
    MeasureRules::LabelStyleScope label(dc, L"StationLine");
    DrawCompassLabels(dc, h);
    DrawStations(dc, h, true);
}

void kStationLn::DrawOutline(SDC& dc)
{
    kStyleSelector sel(dc, GetStyle());
    DrawBaselineGlyph(dc, HalfSizeFor(dc));
}

void kStationLn::DrawTracking(SDC& dc)
{
    // No style is selected, so what the caller set up in the device context applies. The pass also
    // refills the layout that DragTo dropped.
    const int32_t h = HalfSizeFor(dc);
    DrawBaselineGlyph(dc, h);
    DrawStations(dc, h, false);
}

void kStationLn::DrawPass2(SDC& dc)
{
    if (dc.m_noMeasurements || !(OutputFlags & (OutputBaseline | OutputStations)))
        return;
    // The output weight goes into a copy, so printing leaves the shape's own style as it was.
    // Weight 0 is replaced by one computed for the device, clamped to the 16 bits the setter
    // takes; other weights are kept.
    kStyle output;
    GetStyle().CopyTo(output);
    if (GetStyle().LineWeightLu == 0)
        output.SetLineWeight(uint16_t(std::clamp(MeasureRules::OutputLineWeight(dc), 0, 65535)));
    kStyleSelector sel(dc, output);
    const int32_t h = HalfSizeFor(dc);
    if (OutputFlags & OutputBaseline)
        DrawBaselineGlyph(dc, h);
    MeasureRules::LabelStyleScope label(dc, L"StationLine");
    if (OutputFlags & OutputBaseline)
        DrawCompassLabels(dc, h);
    if (OutputFlags & OutputStations)
        DrawStations(dc, h, true);
}

WorldRect kStationLn::BaselineExtent(SDC& dc, int32_t h) const
{
    WorldRect r = MeasureRules::GrowRect(StationSegmentBounds(GetBaseline()), MeasureRules::HalfWeight(Weight()) + 1);
    // The cross tick needs no rectangle of its own: the side labels added below are centred beyond
    // its ends.
    RectUnion(r, MeasureRules::SquareAround(Origin, h));
    MeasureRules::LabelStyleScope label(dc, L"StationLine");
    const SIZE w = MeasureRules::MeasureLabel(dc, L"W");
    const int64_t m = std::max<int64_t>(std::max(w.cx, w.cy), 1);
    const SPoint at[4] = {Turned(int64_t(LengthPlus) + m, 0), Turned(-(int64_t(LengthMinus) + m), 0),
                          Turned(0, 4 * int64_t(h) + m), Turned(0, -(4 * int64_t(h) + m))};
    for (const SPoint& p : at) {
        const int32_t hw = w.cx / 2, hh = w.cy / 2;
        RectUnion(r, WorldRect{SaturatingAdd(p.x, -int64_t(hw)), SaturatingAdd(p.y, hh), SaturatingAdd(p.x, hw),
                               SaturatingAdd(p.y, -int64_t(hh))});
    }
    return r;
}

WorldRect kStationLn::StationsExtent(SDC& dc, int32_t h) const
{
    WorldRect r;
    MeasureRules::LabelStyleScope label(dc, L"StationLine");
    for (const auto& s : Stations) {
        const SPoint p = s->Position(Origin, Angle);
        RectUnion(r, MeasureRules::SquareAround(p, h));
        WorldRect box = MeasureRules::LabelBox(dc, p, h, s->Identifier);
        if (!box.IsEmpty()) {
            // Makes the box height even by lowering the top: from bottom 10 and top 21, half is 5
            // and the top becomes 20. Growing by 1 then gives 9 to 21, which covers the unit cut
            // off.
            const int32_t half = int32_t((int64_t(box.top) - box.bottom) / 2);
            box.top = SaturatingAdd(box.bottom, 2 * int64_t(half));
            RectUnion(r, MeasureRules::GrowRect(box, 1));
        }
    }
    return r;
}

WorldRect kStationLn::GetExtent(SDC& dc, bool) const
{
    // Covers the whole line regardless of OutputFlags; AccumulateExtent is the variant that
    // follows them.
    const int32_t h = MeasureRules::MarkerHalfSize(dc, kHalfSizePoints);
    WorldRect r = BaselineExtent(dc, h);
    RectUnion(r, StationsExtent(dc, h));
    return r;
}

void kStationLn::AccumulateExtent(SDC& dc, bool, WorldRect& r) const
{
    // The extent leaves out what the output leaves out, so a suppressed line doesn't enlarge the
    // caller's rectangle.
    if (dc.m_noMeasurements || (FlagWord & ShapeFlag::SuppressPrint))
        return;
    const int32_t h = MeasureRules::MarkerHalfSize(dc, kHalfSizePoints);
    if (OutputFlags & OutputBaseline)
        RectUnion(r, BaselineExtent(dc, h));
    if (OutputFlags & OutputStations)
        RectUnion(r, StationsExtent(dc, h));
}

// ---- hit tests and handles --------------------------------------------------------------

bool kStationLn::HitTest(const SPoint& p, int tolerance) const
{
    // The tolerance is at least half the line weight plus 1, so a point on a thick line hits even
    // when the caller passes 0.
    const int least = MeasureRules::HalfWeight(Weight()) + 1;
    const int tol = std::max(tolerance, least);
    if (GetBaseline().HitTest(p, tol))
        return true;
    if (HalfSize != 0) {
        if (CrossTick(HalfSize).HitTest(p, tol))
            return true;
        if (MeasureRules::RectHolds(MeasureRules::SquareAround(Origin, HalfSize), p))
            return true;
    }
    for (const auto& s : Stations)
        if (MeasureRules::RectHolds(s->MarkerBox, p) || MeasureRules::RectHolds(s->LabelBox, p))
            return true;
    return false;
}

double kStationLn::DistanceTo(const SPoint& p) const
{
    double d = GetBaseline().DistanceTo(p);
    if (HalfSize != 0)
        d = std::min(d, CrossTick(HalfSize).DistanceTo(p));
    // The painted half width is taken off and the result stops at 0, so points on the line itself
    // have no distance.
    return std::max(0.0, d - (MeasureRules::HalfWeight(Weight()) + 1));
}

void kStationLn::BuildHandles(SDC& dc, std::vector<std::unique_ptr<CHandlePoint>>& out) const
{
    const olLn base = GetBaseline();
    const double along = FiniteAngle(Angle + kStationPi);
    // The numbers 1 and 2 here and 0 on the circle are what Qry_HandleHit switches on as
    // hit->index, so they must stay in step with its cases.
    out.push_back(std::make_unique<CArrowHandlePoint>(base.PtStart, Origin, along, 1, kCursorCross, 3, 1, dc));
    out.push_back(std::make_unique<CArrowHandlePoint>(base.PtStop, Origin, along, 2, kCursorCross, 3, 1, dc));
    SPoint rot = base.PtStart;
    // The rotation grip sits a quarter of LengthPlus in from the plus end: 1375 for 5500, which is
    // 4125 from the origin. This keeps it clear of the arrow handle at the tip.
    if (LengthPlus / 4 != 0)
        rot.MoveToward(base.PtStop, double(LengthPlus) / 4.0);
    out.push_back(std::make_unique<CCircleHandlePoint>(rot, Origin, 0, uintptr_t(kStationRotateCursor), 2, 2, dc, -1));
}

bool kStationLn::Qry_HandleHit(const SPoint& point, SDC& dc)
{
    const CHandlePoint* hit = FindHitHandle(point, &dc);
    if (!hit)
        return false;
    uint32_t kind = 0;
    switch (hit->index) {
    case 0: kind = kDragRotate; break;
    case 1: kind = kDragPlus; break;
    case 2: kind = kDragMinus; break;
    default: return false;
    }
    const SPoint handleAt = hit->position;
    // The tracker exists from this call on, so it is looked up and filled afterwards.
    GetStyle().BeginDrag(*this, GetExtent(dc, true), kind, point);
    ksDragTracker* t = DragTrackerOf(*this);
    if (!t)
        return false;
    t->Centre = Origin;
    if (kind == kDragRotate) {
        t->BodySnapshot = SaveBodyToMemory();
        // The direction is taken to the handle's position and not to the mouse point, so the first
        // drag step brings the handle into line with the mouse. Start angle and direction travel
        // in Scratch as raw bytes, and DragTo must read them back in the same order.
        const double start = Angle, direction = LineAngle(Origin, handleAt);
        std::memcpy(&t->Scratch[0], &start, sizeof start);
        std::memcpy(&t->Scratch[1], &direction, sizeof direction);
    }
    return true;
}

void kStationLn::DragTo(const SPoint& point)
{
    ksDragTracker* t = DragTrackerOf(*this);
    if (!t)
        return;
    switch (t->DragKind) {
    case kDragMove:
        // Moves by the difference from the last point, which must then be updated or the next step
        // would add the same distance again.
        Offset(Clamp32(int64_t(point.x) - t->LastPoint.x), Clamp32(int64_t(point.y) - t->LastPoint.y));
        t->LastPoint = point;
        break;
    case kDragPlus:
    case kDragMinus: {
        // The length is the plain distance from the origin, whatever the direction: (30, 40) from
        // (0, 0) gives 50. Results of 24 or less become 25, so an end can't be dragged onto the
        // origin.
        int32_t len = MeasureRules::RoundHalfAway(SPoint::Distance(Origin, point));
        if (len <= 24)
            len = 25;
        (t->DragKind == kDragPlus ? LengthPlus : LengthMinus) = len;
        DropLayout();
        break;
    }
    case kDragRotate: {
        double start = 0, direction = 0;
        std::memcpy(&start, &t->Scratch[0], sizeof start);
        std::memcpy(&direction, &t->Scratch[1], sizeof direction);
        // Each step starts again from the body saved at the start, so rounding doesn't build up
        // over a long drag. A copy is loaded to keep the tracker's block for the next step, and
        // the tracker is looked up again after the load.
        if (t->BodySnapshot) {
            ShapeMemBlock snapshot = *t->BodySnapshot;
            LoadBodyFromMemory(&snapshot);
        }
        if ((t = DragTrackerOf(*this)) == nullptr)
            return;
        // LineAngle is measured clockwise (y up); the turn is counter-clockwise positive.
        const double turned = direction - LineAngle(Origin, point);
        // With a start angle of 0, a handle direction of 1.0 and a mouse direction of 0.8, the
        // line turns to 0.2.
        Angle = NormalizeStationAngle(start + turned);
        DropLayout();
        break;
    }
    default:
        break;
    }
}

void kStationLn::Ntfy_DragMove(event_mouse& e, kCmdMachine& m)
{
    if (ksDragTracker* t = DragTrackerOf(*this); t && t->DragKind == kDragRotate)
        e.SnapToPoint(Origin);
    kShape::Ntfy_DragMove(e, m);
}

void kStationLn::Ntfy_DragEnd(event_mouse& e, kCmdMachine& m)
{
    ksDragTracker* t = DragTrackerOf(*this);
    if (!t)
        return;
    if (t->DragKind != kDragMove) {
        kShape::Ntfy_DragEnd(e, m);
        return;
    }
    // Bounds against bounds: the start rectangle is the drawn extent, whose labels
    // would shift its centre.
    const SPoint now = RectCenter(GetBounds());
    const SPoint start = RectCenter(t->Bounds);
    // The old body has to be back before the command is issued, as the command carries the whole
    // offset: a centre that went from (100, 100) to (130, 90) gives (30, -10), and a line left in
    // place would move twice. Both centres are computed before the body and the tracker go.
    if (t->BodySnapshot) {
        ShapeMemBlock snapshot = *t->BodySnapshot;
        LoadBodyFromMemory(&snapshot);
    }
    GetStyle().RemoveDragTracker();
    m.AddCommand(new kCmdOffset(m.GetOwner(), m.GetPath(), Clamp32(int64_t(now.x) - start.x),
                                Clamp32(int64_t(now.y) - start.y)));
}

// ---- commands and broadcasts -----------------------------------------------------------

void kStationLn::Ntfy_event(event_cmd& e, kCmdMachine& m)
{
    // This command ends here; other commands go on to kShape.
    if (e.command == 33350) {
        m.AddCommand(new kCmdEditStyle(m.GetOwner(), m.GetPath(), LoadResString(5814), {1021}));
        return;
    }
    kShape::Ntfy_event(e, m);
}

void kStationLn::Ntfy_Broadcast(const std::wstring& code, const std::wstring& argument, kBroadcastResources& record)
{
    // The marker broadcast is consumed here, while OPTCHANGE refreshes the output bits and still
    // reaches the base class.
    if (code == L"FMPRINT_MARKERS") {
        ApplyPrintSetting();
        return;
    }
    if (code == L"OPTCHANGE")
        ApplyPrintSetting();
    kShape::Ntfy_Broadcast(code, argument, record);
}
