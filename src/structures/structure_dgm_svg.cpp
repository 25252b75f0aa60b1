// The editor's SVG form of the floor plan: the structure's groups, its walls with the
// gaps their elements leave and the corner triangles, windows, doorways and the five
// door kinds, and the label as a text box after the structure.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cwctype>
#include <memory>
#include <vector>

#include "figures/cf_wrap.h"
#include "figures/closed_figures.h"
#include "figures/ol_arc.h"
#include "figures/text_box.h"
#include "platform/xml/xml_cursor.h"
#include "shapes/broadcast.h"
#include "shapes/dgm_scale.h"
#include "shapes/style_elements.h"
#include "shapes/svg_writer.h"
#include "shapes/text_style.h"
#include "structures/line_network.h"
#include "structures/structure.h"
#include "structures/wall.h"
#include "structures/wall_elements.h"

namespace {

constexpr double kPlanSvgPi = 3.141592653589793;

// Clamping before the cast matters because a sum or midpoint worked out in 64 bits can lie outside
// int32, and a plain cast would wrap it to the far side of the drawing.
int32_t PlanSvgClamp(int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

int32_t PlanSvgRound(double v)
{
    // NaN and infinity become 0 here because std::clamp passes NaN through, and converting a
    // non-finite value to an integer has no defined result.
    if (!std::isfinite(v))
        return 0;
    return Scale::RoundHalfDown(std::clamp(v, -2147483647.0, 2147483647.0));
}

std::wstring PlanSvgLinePath(const olLn& line)
{
    std::wstring text;
    line.Dgm_AppendPath(text);
    return text;
}

std::wstring PlanSvgPoint(const SPoint& p) { return Scale::FormatPoint(p.x, p.y); }

void PlanSvgUnite(WorldRect& bounds, const WorldRect& r) { SvgUtil::UniteBounds(bounds, r); }

WorldRect PlanSvgSpan(const SPoint& a, const SPoint& b)
{
    // World y grows upward in a WorldRect, so top takes the larger y and bottom the smaller. The
    // two points may come in either order.
    return WorldRect{std::min(a.x, b.x), std::max(a.y, b.y), std::max(a.x, b.x), std::min(a.y, b.y)};
}

// The structure that contains the entry being written, when the entry before it is one.
scStructure* PlanSvgContainer(const ShapePathContext& state)
{
    // The last entry is the shape being written and the one before it is its container. This
    // relies on scStructure::Dgm_ExportSvg pushing one slot above itself and putting each member
    // in that slot. With fewer than two entries there is no container.
    const size_t n = state.shapes.size();
    return n >= 2 ? dynamic_cast<scStructure*>(state.shapes[n - 2]) : nullptr;
}

// Half an inch (or any length in inches) in the drawing's world units.
int32_t PlanSvgInches(const ShapePathContext& state, double inches)
{
    // Without a scale there is nothing to convert with, so the number of inches itself is rounded
    // and used as world units.
    return state.scale ? Scale::PhysicalToWorld(inches, 4, state.scale) : PlanSvgRound(inches);
}

// The element's render line: its wall's line in the structure's own frame, else the
// copy the element keeps.
olLn PlanSvgRenderLine(const seWallElement& element, const ShapePathContext& state)
{
    // The lookup goes by lineId. A missing container, an unknown id, or an id that belongs to
    // something other than a wall each falls through to lineCopy.
    if (scStructure* structure = PlanSvgContainer(state)) {
        kShape* wall = nullptr;
        if (structure->Walls.Lookup(int32_t(element.lineId), wall))
            if (auto* w = dynamic_cast<seWall*>(wall))
                return w->planLine;
    }
    return element.lineCopy;
}

// The element's segment on a line for a given length.
olLn PlanSvgSegment(const olLn& line, double position, double length)
{
    // The position is a fraction of the line's length, and the segment is centred on it. On a line
    // of 1000 with position 0.5 and length 200, the centre is at 500 and the segment runs from 400
    // to 600.
    const double l = line.GetLength();
    const double at = position * l;
    return olLn(line.GetPointAtDistance(at - length * 0.5), line.GetPointAtDistance(at + length * 0.5));
}

// A non-finite position counts as the wall's start and, below, a non-finite size as zero length.
// Element geometry here reads both fields through these two helpers so that NaN can't reach the
// path text or the sort in BuildRenderPath.
double PlanSvgPosition(const seWallElement& e) { return std::isfinite(e.position) ? e.position : 0.0; }
double PlanSvgLength(const seWallElement& e) { return std::isfinite(e.size) ? e.size : 0.0; }

void PlanSvgOpeningPath(XmlCursor& markup, const olLn& segment, int32_t lineWidth)
{
    // The path has stroke opacity 0, so it shows nothing. It carries the opening's geometry and
    // the wall's line width in the markup.
    markup.AddElem(L"path");
    markup.SetAttrib(L"jqv-role", L"opening");
    markup.SetAttrib(L"d", PlanSvgLinePath(segment));
    markup.SetAttrib(L"jqv-agent", L"polyArc");
    markup.SetAttrib(L"stroke-opacity", 0);
    markup.SetAttrib(L"stroke-width", lineWidth);
}

void PlanSvgPath(XmlCursor& markup, const wchar_t* role, const std::wstring& d, int32_t width, const wchar_t* stroke = nullptr)
{
    markup.AddElem(L"path");
    markup.SetAttrib(L"jqv-role", role);
    markup.SetAttrib(L"d", d);
    markup.SetAttrib(L"jqv-agent", L"polyArc");
    // Without a stroke argument the attribute is left out, and the path inherits the stroke of the
    // group around it. The door writers rely on this and set the grey on the group.
    if (stroke)
        markup.SetAttrib(L"stroke", stroke);
    markup.SetAttrib(L"stroke-width", width);
}

// A garage door path: role and agent come before the path data.
void PlanSvgAgentFirstPath(XmlCursor& markup, const wchar_t* role, const std::wstring& d, int32_t width,
                           const wchar_t* stroke = nullptr)
{
    markup.AddElem(L"path");
    markup.SetAttrib(L"jqv-role", role);
    markup.SetAttrib(L"jqv-agent", L"polyArc");
    markup.SetAttrib(L"d", d);
    if (stroke)
        markup.SetAttrib(L"stroke", stroke);
    markup.SetAttrib(L"stroke-width", width);
}

// A window path: role and agent come before the path data.
void PlanSvgWindowPath(XmlCursor& markup, const wchar_t* role, const std::wstring& d, int32_t width, int32_t colour)
{
    markup.AddElem(L"path");
    markup.SetAttrib(L"jqv-role", role);
    markup.SetAttrib(L"jqv-agent", L"polyArc");
    markup.SetAttrib(L"d", d);
    markup.SetAttrib(L"stroke", viColor(colour).ToSvgColor());
    markup.SetAttrib(L"stroke-width", width);
}

void PlanSvgElementMetadata(XmlCursor& markup, const seWallElement& e, double length)
{
    // Callers run this after leaving the group's content, so the metadata belongs to the element's
    // group and not to its last path. Position gets four decimals because it is a fraction, length
    // two.
    SvgUtil::SetMetaInt(markup, L"version", e.GetSvgVersion());
    SvgUtil::SetMetaInt(markup, L"key", e.GetId());
    SvgUtil::SetMetaInt(markup, L"parentWallKey", int(e.lineId));
    SvgUtil::AddMetadataElement(markup, L"npositionPct", Scale::FormatNumber(PlanSvgPosition(e), 4));
    SvgUtil::AddMetadataElement(markup, L"nlength", Scale::FormatNumber(length, 2));
}

// ---- door geometry ------------------------------------------------------------------

struct PlanSvgLeaf {
    // The leaf as it lies in the closed position, already shortened at both ends.
    olLn closed;
    // The centre the leaf turns about. It can lie beside the closed line instead of on it, so it
    // must not be taken for one of the line's ends.
    SPoint hinge;
};

// The shortened segment and its hinge, pushed off the wall by half the leaf for an
// open leaf; hingeAtStart picks the end, angle the side.
PlanSvgLeaf PlanSvgClosedLeaf(const olLn& segment, int32_t depth, bool hingeAtStart, int32_t angle, bool hinged)
{
    SPoint a = segment.PtStart, b = segment.PtStop;
    // The division is done in integers first, so a depth of 10 gives 2, not 2.5. With a depth of
    // 40 each end moves in by 10, and a segment of 400 becomes a leaf of 380.
    const double d = double(depth / 4);
    if (!(a == b)) {
        a.MoveToward(b, d);
        // The test is repeated because moving a may have brought it onto b, and then there is no
        // direction left to move b along.
        if (!(a == b))
            b.MoveToward(a, d);
    }
    PlanSvgLeaf leaf{olLn(a, b), a};
    if (!hinged)
        return leaf;
    // The same turn direction swings a leaf hinged at its stop to the opposite side of the wall
    // from one hinged at its start. The sign of the offset is therefore mirrored between the two
    // branches, which keeps the hinge on the side the leaf opens to. Angle 0 leaves the hinge on
    // the line.
    const double half = depth / 2.0;
    double offset = 0;
    if (hingeAtStart) {
        leaf.hinge = a;
        offset = angle > 0 ? half : angle < 0 ? -half : 0.0;
    } else {
        leaf.hinge = b;
        offset = angle > 0 ? -half : angle < 0 ? half : 0.0;
    }
    // Offsets under one world unit are skipped: a depth of 1 gives 0.5 and the hinge stays on the
    // line, while a depth of 2 gives 1 and moves it.
    if (std::fabs(offset) >= 1)
        leaf.hinge = leaf.closed.OffsetPerpendicular(leaf.hinge, offset);
    return leaf;
}

olLn PlanSvgOpenLeaf(const PlanSvgLeaf& leaf, int32_t angle)
{
    // Both ends turn about the hinge by the angle in degrees, because the hinge may lie off the
    // line and neither end is then a fixed point. The closed leaf is left as it was, since
    // PlanSvgSwingArc still needs it.
    olLn open = leaf.closed;
    if (angle != 0) {
        open.PtStart.RotateAbout(angle * kPlanSvgPi / 180, leaf.hinge);
        open.PtStop.RotateAbout(angle * kPlanSvgPi / 180, leaf.hinge);
    }
    return open;
}

bool PlanSvgSwingArc(const olLn& open, const PlanSvgLeaf& leaf, bool hingeAtStart, int32_t angle, double width,
                     int32_t depth, olArc& arc)
{
    // Openings of less than 15 degrees either way get no arc, and arc is then left untouched.
    // Callers must use it only after a true result.
    if (std::abs(angle) < 15)
        return false;
    const double half = width * 0.5;
    const SPoint free = hingeAtStart ? open.PtStop : open.PtStart;
    const SPoint closedEnd = hingeAtStart ? leaf.closed.PtStop : leaf.closed.PtStart;
    // The signs match those in PlanSvgClosedLeaf, so the arc ends on the side the leaf swings to.
    // Half the wall's line width brings that end from the wall's centre line out to its face.
    const double offset = hingeAtStart ? (angle > 0 ? half : -half) : (angle > 0 ? -half : half);
    arc.PtStart = free;
    arc.PtStop = leaf.closed.OffsetPerpendicular(closedEnd, offset);
    // The arc runs from the open leaf's free end to the closed leaf's free end, centred on the
    // shifted hinge. The radius is measured from the open end, and the sign of the angle picks the
    // arc type.
    arc.PtCenter = leaf.hinge;
    arc.RadiusLu = PlanSvgRound(SPoint::Distance(free, leaf.hinge));
    arc.ArcType = angle > 0 ? 1 : 2;
    // Trimming comes last because it shortens an arc whose ends, centre and radius are already
    // set. The amounts follow the leaf's thickness.
    arc.TrimEnds(1.5 * depth, 0.5 * depth);
    return true;
}

WorldRect PlanSvgLeafRectBounds(const olLn& leaf, int32_t width)
{
    // The box is taken from a rectangle as long as the leaf and as wide as its stroke, turned to
    // the leaf's direction. The ends alone would give a box without the thickness, and a flat one
    // for a horizontal or vertical leaf.
    const SPoint mid = leaf.GetMidPoint();
    const double angle = std::atan2(double(leaf.PtStop.y) - leaf.PtStart.y, double(leaf.PtStop.x) - leaf.PtStart.x);
    const cfRect r(mid, PlanSvgRound(leaf.GetLength()), width, std::isfinite(angle) ? angle : 0.0);
    return r.GetBoundRect();
}

// The arc's outline as it appends itself: the move, the arc command and its blank.
std::wstring PlanSvgArcPath(const olArc& arc)
{
    // The text is kept exactly as olArc appends it, with its trailing blank, which stays in the d
    // attribute.
    std::wstring text;
    arc.Dgm_AppendPath(text);
    return text;
}

} // namespace

// ---- structure ----------------------------------------------------------------------

bool scStructure::GetTextBox(const ksText& style, WorldRect& rect, double& angle) const
{
    // An empty label returns false and leaves rect and angle unset, so the caller has to test the
    // result before using them.
    const std::wstring text = GetText();
    if (text.empty())
        return false;
    // The font height counts only when bit 16 marks it as set, and 240 stands in otherwise. The
    // absolute value is taken in 64 bits because a font height may be negative and the lowest
    // int32 has no positive counterpart.
    int64_t t = (style.IncludeBits & 16) ? std::llabs(int64_t(style.Font.lfHeight)) : 240;
    // The margin is 15 percent of the text height on both sides, plus 2. A height of 240 gives a
    // margin of 36 and a total of 240 + 72 + 2 = 314.
    const int64_t m = t * 15 / 100;
    if (style.MarginPts > 0)
        t += 2 * m + 2;
    const int64_t hh = (int64_t(Bounds.GetHeight()) + 1) / 2;
    const SPoint c = Bounds.GetBoxCenter();
    const int64_t w = GetStyle().GetDrawnLineWeight();
    // The anchor is first placed as if the structure were not rotated: past the box's half height,
    // half the line weight and half the text height. With a centre y of 1000, a box height of 101,
    // a line weight of 20 and t = 314 that is 1000 + 51 + 10 + 157 = 1218. It then turns about the
    // box centre with the structure.
    SPoint anchor(c.x, PlanSvgClamp(c.y + hh + w / 2 + (t + 1) / 2));
    const double rotation = std::isfinite(Bounds.GetRotation()) ? Bounds.GetRotation() : 0.0;
    if (rotation != 0)
        anchor.RotateAbout(rotation, c);
    angle = NormalizeAngle(rotation, 4);
    // Text turned by more than 90 and less than 270 degrees would read upside down, so it is
    // turned back by half a circle: 200 degrees becomes 20, and 100 becomes -80. The anchor keeps
    // its place.
    if (angle > 1.5707963267948966 && angle < 4.71238898038469)
        angle -= kPlanSvgPi;
    // The text's extent measured in its font, with the margin around it.
    ksText measured(style);
    measured.TheText = text;
    const int64_t height = (style.IncludeBits & 16) ? std::llabs(int64_t(style.Font.lfHeight)) : 240;
    // In a Windows font record a negative height asks for the character height instead of the cell
    // height, so the sign is forced here. The change is made on a copy, and the caller's style
    // stays as it was.
    measured.Font.lfHeight = int32_t(-std::min<int64_t>(height, INT32_MAX));
    rect = measured.GetTextExtent(anchor);
    return true;
}

// The outer group carries the structure's agent and version, and the core group inside it holds
// all walls and elements under one stroke and one transform. The label follows as a sibling after
// the outer group, outside that transform, and so has to be rotated on its own. The structure must
// be the last entry of state.shapes on entry.
void scStructure::Dgm_ExportSvg(const SvgWriter& writer, ShapePathContext& state, WorldRect& extent)
{
    PlanSvgUnite(extent, GetBounds());
    XmlCursor& markup = writer.Markup();
    markup.AddElem(L"g");
    markup.SetAttrib(L"jqv-agent", L"structure");
    SvgUtil::SetMetaInt(markup, L"version", GetSvgVersion());
    std::wstring transform = L"translate(0,0)";
    if (Rotation != 0 && std::isfinite(Rotation)) {
        const SPoint c = Bounds.GetBoxCenter();
        wchar_t buffer[200];
        // SVG applies such a list from right to left: the centre moves to the origin, the turn
        // happens there, and the centre moves back. Without the two translations the plan would
        // turn about the drawing's origin.
        std::swprintf(buffer, 200, L"translate(%d,%d), rotate(%ls), translate(%d,%d)", c.x, c.y,
                      Scale::FormatFixed(Scale::ToDegrees(Rotation), 6).c_str(), -c.x, -c.y);
        transform = buffer;
    }
    markup.IntoElem();
    ksLn line;
    ksFill fill;
    ksText text;
    state.ResolveStyles(line, fill, text);
    // Colour 0 is used when the resolved line style has no colour.
    viColor stroke(0);
    viColor own;
    if (line.GetLineColor(own))
        stroke = own;
    markup.AddElem(L"g");
    markup.SetAttrib(L"jqv-role", L"core");
    markup.SetAttrib(L"jqv-agent", L"structureCore");
    markup.SetAttrib(L"stroke", stroke.ToSvgColor());
    markup.SetAttrib(L"stroke-width", int(GetStyle().GetDrawnLineWeight()));
    // Butt caps end each wall piece exactly at its last point. Square or round caps would stick
    // out by half the line width into the gaps left for doors and windows.
    markup.SetAttrib(L"stroke-linecap", L"butt");
    // SVG fills paths with black by default, which would fill the area under each door's swing
    // arc. The join triangles set their own fill.
    markup.SetAttrib(L"fill", L"none");
    markup.SetAttrib(L"transform", transform);
    markup.IntoElem();
    // The elements indexed by wall once, for every wall's gaps.
    SvgElementIndex = std::make_unique<std::unordered_map<int32_t, std::vector<seWallElement*>>>();
    for (kShape* member : Walls.Shapes())
        if (auto* e = dynamic_cast<seWallElement*>(member))
            (*SvgElementIndex)[int32_t(e->lineId)].push_back(e);
    // The index holds plain pointers to members, so it must not outlive this export. The
    // destructor drops it on every way out, including the early returns around the label and an
    // exception.
    struct IndexReset {
        scStructure& owner;
        ~IndexReset() { owner.SvgElementIndex.reset(); }
    } indexReset{*this};
    // This reserves the slot that each member fills in turn. It keeps the structure directly below
    // the member, where PlanSvgContainer looks for it.
    state.Push(nullptr);
    // Walls go first and elements second because SVG paints in document order: doors and windows
    // have to lie over the walls. Members that are neither are skipped.
    for (int pass = 0; pass < 2; ++pass)
        for (kShape* member : Walls.Shapes()) {
            const bool wanted = pass == 0 ? dynamic_cast<seWall*>(member) != nullptr
                                          : dynamic_cast<seWallElement*>(member) != nullptr;
            if (!wanted)
                continue;
            state.SetTop(member);
            member->Dgm_ExportSvg(writer, state, extent);
        }
    // The slot is removed before the label is written, which makes the structure the top entry
    // again for the style lookup and the label below.
    state.PopShape();
    markup.OutOfElem();
    // One above the highest id in use: with 7 as the highest, the next key is 8.
    SvgUtil::SetMetaInt(markup, L"nextKey", Walls.GetMaxId() + 1);
    SvgUtil::SetMetaInt(markup, L"version", 1);
    markup.OutOfElem();

    if (GetText().empty())
        return;
    state.ResolveStyles(line, fill, text);
    WorldRect box;
    double angle = 0;
    if (!GetTextBox(text, box, angle))
        return;
    kCfTxt label(box);
    label.GetStyle().ClearFill();
    // The label box is a helper shape, so it is stripped of fill and outline before it takes the
    // text style. Otherwise it would show a frame that the structure doesn't have.
    label.GetStyle().SetLineColorRGB(COLORREF(-1), 0);
    label.GetStyle().EnsureTextStyleFrom(text);
    if (angle != 0) {
        // The corners are added in 64 bits because the sum of two large int32 coordinates can
        // overflow before it is halved.
        const SPoint c(PlanSvgClamp((int64_t(box.left) + box.right) / 2), PlanSvgClamp((int64_t(box.top) + box.bottom) / 2));
        label.RotateAbout(angle, c);
    }
    // A text background becomes the fill of the whole box, so it also covers the margins. The
    // label's own text style then gets -1 as its background so that the colour isn't set in both
    // places.
    if ((text.IncludeBits & 2) && text.BkColor.IsColor()) {
        label.GetStyle().SetFillColor(text.BkColor, 1);
        if (auto* own = static_cast<ksText*>(label.GetStyle().FindText())) {
            own->IncludeBits |= 2;
            own->BkColor = viColor(-1);
        }
    }
    // The label lives on this function's stack. The former top entry is put back after the write
    // so that state keeps no pointer to it.
    kShape* self = state.shapes.empty() ? nullptr : state.shapes.back();
    state.SetTop(&label);
    label.Dgm_ExportSvg(writer, state, extent);
    state.SetTop(self);
}

// ---- wall ---------------------------------------------------------------------------

std::wstring seWall::BuildRenderPath(const ShapePathContext& state) const
{
    // The path is the wall's line minus the spans of its elements. A wall of 1000 with a door of
    // 200 at position 0.5 gives one piece from 0 to 400 and one from 600 to 1000. Without a
    // container there are no elements, and the wall is written whole.
    std::vector<seWallElement*> elements;
    if (scStructure* structure = PlanSvgContainer(state)) {
        if (structure->SvgElementIndex) {
            const auto found = structure->SvgElementIndex->find(GetId());
            if (found != structure->SvgElementIndex->end())
                elements = found->second;
        } else {
            // When the structure has no index, as is the case outside its own export, the members
            // are scanned for this wall's id instead.
            for (kShape* member : structure->Walls.Shapes())
                if (auto* e = dynamic_cast<seWallElement*>(member); e && int64_t(e->lineId) == int64_t(GetId()))
                    elements.push_back(e);
        }
    }
    // The walk below moves along the wall from start to stop, so the elements must come in order
    // of position. The stable sort keeps members at the same position in their stored order, so
    // the output doesn't vary.
    std::stable_sort(elements.begin(), elements.end(),
                     [](const seWallElement* a, const seWallElement* b) { return PlanSvgPosition(*a) < PlanSvgPosition(*b); });
    const double length = planLine.GetLength();
    // The distance along the wall up to which pieces and gaps have been dealt with.
    double p = 0;
    std::wstring text;
    auto piece = [&](double a, double b) {
        if (!text.empty())
            text += L" ";
        text += L"M" + PlanSvgPoint(planLine.GetPointAtDistance(a)) + L" L" + PlanSvgPoint(planLine.GetPointAtDistance(b));
    };
    for (const seWallElement* e : elements) {
        double s = 0, stop = 0;
        e->GetSpan(length, s, stop);
        // No piece is written when the next gap starts at or before p. Spans 400 to 600 and 600 to
        // 700 leave nothing between them, and a gap that starts at or before 0 leaves no piece at
        // the wall's start.
        if (s > p)
            piece(p, s);
        p = stop;
    }
    // The rest after the last gap. If the gaps reach the end, nothing is added, and a wall that is
    // wholly covered gives an empty path.
    if (p < length)
        piece(p, length);
    return text;
}

std::wstring seWall::BuildJoinPath(olLn& n, olLn& o) const
{
    // A side counts as extended as soon as its property holds some text, whatever the value is.
    auto set = [this](uint16_t id) { return !GetProperty(id).empty(); };
    auto value = [this](uint16_t id) { return NetExtensionValue(GetProperty(id)); };
    // The original corners are saved because the lines are changed through the references. Each
    // triangle needs both old corners and the extended point.
    const SPoint nStart = n.PtStart, oStart = o.PtStart;
    std::wstring text;
    // Each end gets at most one triangle, and side N wins when both properties are set. Moving by
    // a negative distance pushes the corner away from the line's other end: for a line from (0,0)
    // to (100,0) and a value of 20 the new corner is (-20,0).
    if (set(ExtStartN)) {
        if (!(n.PtStart == n.PtStop))
            n.PtStart.MoveToward(n.PtStop, -value(ExtStartN));
        text = L"M" + PlanSvgPoint(oStart) + L" L" + PlanSvgPoint(n.PtStart) + L" L" + PlanSvgPoint(nStart) + L" Z ";
    } else if (set(ExtStartO)) {
        if (!(o.PtStart == o.PtStop))
            o.PtStart.MoveToward(o.PtStop, -value(ExtStartO));
        text = L"M" + PlanSvgPoint(oStart) + L" L" + PlanSvgPoint(o.PtStart) + L" L" + PlanSvgPoint(nStart) + L" Z ";
    }
    // The stop corners can be read after the start step because that step moves PtStart alone.
    const SPoint nEnd = n.PtStop, oEnd = o.PtStop;
    if (set(ExtStopN)) {
        if (!(n.PtStart == n.PtStop))
            n.PtStop.MoveToward(n.PtStart, -value(ExtStopN));
        text += L"M" + PlanSvgPoint(oEnd) + L" L" + PlanSvgPoint(n.PtStop) + L" L" + PlanSvgPoint(nEnd) + L" Z";
    } else if (set(ExtStopO)) {
        if (!(o.PtStart == o.PtStop))
            o.PtStop.MoveToward(o.PtStart, -value(ExtStopO));
        text += L"M" + PlanSvgPoint(oEnd) + L" L" + PlanSvgPoint(o.PtStop) + L" L" + PlanSvgPoint(nEnd) + L" Z";
    }
    // The start triangle ends in a blank that separates it from the stop triangle. If no stop
    // triangle follows, the blank is removed here.
    while (!text.empty() && text.back() == L' ')
        text.pop_back();
    return text;
}

void seWall::Dgm_ExportSvg(const SvgWriter& writer, ShapePathContext& state, WorldRect& extent)
{
    (void)extent;
    ksLn line;
    ksFill fill;
    ksText text;
    state.ResolveStyles(line, fill, text);
    // The resolved line colour is kept as a fill for the join triangles, because a fill doesn't
    // follow the stroke that the wall path takes from its groups.
    viColor join(0);
    viColor colour;
    if (line.GetLineColor(colour))
        join = colour;
    XmlCursor& markup = writer.Markup();
    markup.AddElem(L"g");
    markup.SetAttrib(L"jqv-role", L"wall");
    markup.SetAttrib(L"jqv-agent", L"structureWall");
    markup.IntoElem();
    markup.AddElem(L"path");
    markup.SetAttrib(L"jqv-role", L"render");
    markup.SetAttrib(L"d", BuildRenderPath(state));
    markup.SetAttrib(L"jqv-agent", L"polyArc");
    olLn n, o;
    // BuildJoinPath moves the ends of n and o, so these are copies for this one call and are not
    // used after it.
    GetSideLines(n, o);
    const std::wstring joins = BuildJoinPath(n, o);
    if (!joins.empty()) {
        markup.AddElem(L"path");
        markup.SetAttrib(L"jqv-role", L"join");
        markup.SetAttrib(L"d", joins);
        markup.SetAttrib(L"fill", join.ToSvgColor());
        // The triangles are pure fill. An outline inherited from the core group, as wide as the
        // wall itself, would swell them far beyond the corner.
        markup.SetAttrib(L"stroke-width", 0);
        markup.SetAttrib(L"stroke-opacity", 0);
    }
    markup.OutOfElem();
    SvgUtil::SetMetaInt(markup, L"version", GetSvgVersion());
    SvgUtil::SetMetaInt(markup, L"key", GetId());
    // The profile stores the wall's whole line without gaps, because the full line can't always be
    // recovered from the cut render path.
    SvgUtil::AddMetadataElement(markup, L"sprofile", PlanSvgLinePath(planLine));
    // The stroke is written on the wall's group when its style has a colour. Otherwise the wall
    // inherits the core group's stroke.
    if (GetStyle().GetLineColor(colour))
        markup.SetAttrib(L"stroke", colour.ToSvgColor());
}

// ---- wall elements ------------------------------------------------------------------

double seWallElement::GetSpan(double wallLength, double& start, double& stop) const
{
    // The span is centred and not limited to the wall: position 0 with size 200 gives -100 to 100.
    // The comparisons in seWall::BuildRenderPath cope with spans that pass either end.
    const double at = PlanSvgPosition(*this) * wallLength;
    start = at - PlanSvgLength(*this) * 0.5;
    stop = at + PlanSvgLength(*this) * 0.5;
    return start;
}

double sePocketDoor::GetSpan(double wallLength, double& start, double& stop) const
{
    // Half of a pocket door's length is the gap, and the wall goes on over the other half, where
    // the panel slides in. For a wall of 1000, position 0.5 and size 200, the gap is 400 to 500,
    // or 500 to 600 when activePart is 2. This has to agree with the opening half chosen in
    // Dgm_ExportSvg.
    double a = PlanSvgPosition(*this) * wallLength;
    const double q = PlanSvgLength(*this) * 0.25;
    a = activePart != 2 ? a - q : a + q;
    start = a - q;
    stop = a + q;
    return start;
}

void seWin::Dgm_ExportSvg(const SvgWriter& writer, ShapePathContext& state, WorldRect& extent)
{
    (void)extent;
    XmlCursor& markup = writer.Markup();
    const olLn line = PlanSvgRenderLine(*this, state);
    const int32_t w = GetStyle().GetDrawnLineWeight();
    const double length = PlanSvgLength(*this);
    markup.AddElem(L"g");
    markup.SetAttrib(L"jqv-role", L"window");
    markup.SetAttrib(L"jqv-agent", L"structureWindowStandard");
    markup.IntoElem();
    // The grey line is a sixth wider than the wall, and the white line painted over it is a sixth
    // of w shorter, so a grey frame remains. With w = 60 the grey is 70 wide and the white 60,
    // which leaves 5 on each side; the length shrinks by 10, which leaves 5 at each end.
    PlanSvgWindowPath(markup, L"render", PlanSvgLinePath(PlanSvgSegment(line, PlanSvgPosition(*this), length)), w + w / 6,
                      0x808080);
    // The opening is a local copy of the segment for the shorter length: the element
    // itself is not changed.
    PlanSvgWindowPath(markup, L"opening", PlanSvgLinePath(PlanSvgSegment(line, PlanSvgPosition(*this), length - w / 6.0)),
                      w, 0xFFFFFF);
    markup.OutOfElem();
    PlanSvgElementMetadata(markup, *this, length);
}

// ---- doors --------------------------------------------------------------------------

void seDoor::Dgm_ExportSvg(const SvgWriter& writer, ShapePathContext& state, WorldRect& extent)
{
    XmlCursor& markup = writer.Markup();
    const olLn line = PlanSvgRenderLine(*this, state);
    const olLn segment = PlanSvgSegment(line, PlanSvgPosition(*this), PlanSvgLength(*this));
    const int32_t w = GetStyle().GetDrawnLineWeight();
    // Style 0 is a plain doorway: it has an invisible opening and the common metadata, but no
    // leaf, no swing and no depth or angle fields.
    if (style == 0) {
        markup.AddElem(L"g");
        markup.SetAttrib(L"jqv-role", L"doorway");
        markup.SetAttrib(L"jqv-agent", L"structureWallOpening");
        markup.IntoElem();
        PlanSvgOpeningPath(markup, segment, w);
        markup.OutOfElem();
        PlanSvgElementMetadata(markup, *this, PlanSvgLength(*this));
        return;
    }
    // Only modes 1 and 2 have a hinged leaf; any other mode keeps it closed, without a swing.
    const bool atStart = style == 1;
    const bool hinged = style == 1 || style == 2;
    // Each hinge end has its own angle field, angle1 for the start and angle2 for the stop.
    const int32_t angle = style == 1 ? angle1 : style == 2 ? angle2 : 0;
    markup.AddElem(L"g");
    markup.SetAttrib(L"jqv-role", L"door");
    markup.SetAttrib(L"jqv-agent", L"structureDoorStandard");
    markup.IntoElem();
    PlanSvgOpeningPath(markup, segment, w);
    const PlanSvgLeaf leaf = PlanSvgClosedLeaf(segment, thickness, atStart, angle, hinged);
    const olLn open = PlanSvgOpenLeaf(leaf, angle);
    PlanSvgPath(markup, L"render", PlanSvgLinePath(open), thickness);
    // The extent is worked out from the element's own lineCopy, while the leaf above is drawn from
    // the wall's line in the structure's frame, which the core group's transform still turns.
    const olLn stored = PlanSvgSegment(lineCopy, PlanSvgPosition(*this), PlanSvgLength(*this));
    PlanSvgUnite(extent, PlanSvgLeafRectBounds(PlanSvgOpenLeaf(PlanSvgClosedLeaf(stored, thickness, atStart, angle, hinged), angle),
                                               thickness));
    olArc arc;
    if (PlanSvgSwingArc(open, leaf, atStart, angle, w, thickness, arc)) {
        PlanSvgPath(markup, L"sweep", PlanSvgArcPath(arc), thickness / 4);
        PlanSvgUnite(extent, arc.GetBoundRect());
    }
    markup.OutOfElem();
    // Set on the group after its content, so the leaf and the arc, which have no stroke of their
    // own, both inherit this grey.
    markup.SetAttrib(L"stroke", viColor(0x808080).ToSvgColor());
    PlanSvgElementMetadata(markup, *this, PlanSvgLength(*this));
    SvgUtil::SetMetaInt(markup, L"depth", thickness);
    // The field that carries the angle tells the hinge end, and the other one is 0.
    SvgUtil::SetMetaInt(markup, L"openAtStart", atStart ? angle1 : 0);
    SvgUtil::SetMetaInt(markup, L"openAtStop", atStart ? 0 : angle2);
}

void seDoor::Ntfy_Broadcast(const std::wstring& code, const std::wstring& argument, kBroadcastResources& record)
{
    // The base class handles the code first. Without a drawing or a scale the thickness stays as
    // it was. The export reads thickness directly, so this broadcast has to come before the door
    // is written.
    seWallElement::Ntfy_Broadcast(code, argument, record);
    // Every door of a converted drawing gets a 2-inch leaf.
    if (code == BroadcastCode::SvgPreconvertPrepare && record.drawing)
        if (const DgmScale* scale = record.drawing->GetDrawingScale())
            thickness = Scale::PhysicalToWorld(2.0, 4, scale);
}

void seFrenchDoor::Dgm_ExportSvg(const SvgWriter& writer, ShapePathContext& state, WorldRect& extent)
{
    XmlCursor& markup = writer.Markup();
    const olLn line = PlanSvgRenderLine(*this, state);
    const olLn segment = PlanSvgSegment(line, PlanSvgPosition(*this), PlanSvgLength(*this));
    const olLn stored = PlanSvgSegment(lineCopy, PlanSvgPosition(*this), PlanSvgLength(*this));
    const int32_t w = GetStyle().GetDrawnLineWeight();
    // The half of a segment a leaf closes.
    auto half = [](const olLn& s, bool first) {
        // The half that touches the start keeps PtStart and pulls PtStop to the middle; the other
        // half does the reverse. A zero-length segment is returned unchanged because it has no
        // direction.
        olLn h = s;
        const double d = SPoint::Distance(s.PtStart, s.PtStop) / 2;
        if (!(s.PtStart == s.PtStop)) {
            if (first)
                h.PtStop.MoveToward(s.PtStart, d);
            else
                h.PtStart.MoveToward(s.PtStop, d);
        }
        return h;
    };
    markup.AddElem(L"g");
    markup.SetAttrib(L"jqv-role", L"door");
    markup.SetAttrib(L"jqv-agent", L"structureDoorFrench");
    markup.IntoElem();
    PlanSvgOpeningPath(markup, segment, w);
    // Each leaf is built like a single door on its half of the segment: the first is hinged at the
    // start with angle1, the second at the stop with angle2. Counting down from 1 writes door1 and
    // its sweep before door2.
    for (int leafIndex = 1; leafIndex >= 0; --leafIndex) {
        const bool first = leafIndex == 1;
        const int32_t angle = first ? angle1 : angle2;
        const PlanSvgLeaf leaf = PlanSvgClosedLeaf(half(segment, first), thickness, first, angle, true);
        const olLn open = PlanSvgOpenLeaf(leaf, angle);
        PlanSvgPath(markup, first ? L"door1" : L"door2", PlanSvgLinePath(open), thickness);
        olArc arc;
        if (PlanSvgSwingArc(open, leaf, first, angle, w, thickness, arc)) {
            PlanSvgPath(markup, first ? L"sweep1" : L"sweep2", PlanSvgArcPath(arc), thickness / 4);
            PlanSvgUnite(extent, arc.GetBoundRect());
        }
    }
    markup.OutOfElem();
    markup.SetAttrib(L"stroke", viColor(0x808080).ToSvgColor());
    PlanSvgElementMetadata(markup, *this, PlanSvgLength(*this));
    SvgUtil::SetMetaInt(markup, L"openAtStart", angle1);
    // The sign is turned because leaves hinged at opposite ends need opposite angles to open to
    // the same side. Angles of 90 and -90 are stored as 90 and 90.
    SvgUtil::SetMetaInt(markup, L"openAtStop", -angle2);
    for (int leafIndex = 1; leafIndex >= 0; --leafIndex) {
        const bool first = leafIndex == 1;
        const int32_t angle = first ? angle1 : angle2;
        PlanSvgUnite(extent, PlanSvgLeafRectBounds(PlanSvgOpenLeaf(PlanSvgClosedLeaf(half(stored, first), thickness, first,
                                                                                     angle, true),
                                                                   angle),
                                                   thickness));
    }
}

int seGarageDoor::GetInwardSide(const ShapePathContext& state) const
{
    scStructure* structure = PlanSvgContainer(state);
    if (!structure)
        return 1;
    // The inward side is the one whose point, depth away from the door's middle, lies nearer to
    // the centre of all walls' bounds. The result is a factor for perpendicular offsets, 1 or -1.
    // Without a structure it is 1, and a tie gives -1.
    const WorldRect b = structure->Walls.GetBounds();
    // Widths and heights are taken in 64 bits, since the difference of two int32 coordinates may
    // not fit in 32.
    const SPoint c(PlanSvgClamp(int64_t(b.left) + (int64_t(b.right) - b.left) / 2),
                   PlanSvgClamp(int64_t(b.bottom) + (int64_t(b.top) - b.bottom) / 2));
    const olLn segment = PlanSvgSegment(PlanSvgRenderLine(*this, state), PlanSvgPosition(*this), PlanSvgLength(*this));
    const SPoint m(PlanSvgClamp(segment.PtStart.x + (int64_t(segment.PtStop.x) - segment.PtStart.x) / 2),
                   PlanSvgClamp(segment.PtStart.y + (int64_t(segment.PtStop.y) - segment.PtStart.y) / 2));
    const SPoint p1 = segment.OffsetPerpendicular(m, depth);
    const SPoint p2 = segment.OffsetPerpendicular(m, -double(depth));
    return SPoint::Distance(p1, c) < SPoint::Distance(p2, c) ? 1 : -1;
}

void seGarageDoor::Dgm_ExportSvg(const SvgWriter& writer, ShapePathContext& state, WorldRect& extent)
{
    XmlCursor& markup = writer.Markup();
    const olLn line = PlanSvgRenderLine(*this, state);
    const double length = PlanSvgLength(*this);
    const olLn segment = PlanSvgSegment(line, PlanSvgPosition(*this), length);
    const int32_t w = uint16_t(GetStyle().GetDrawnLineWeight());
    markup.AddElem(L"g");
    markup.SetAttrib(L"jqv-role", L"door");
    markup.SetAttrib(L"jqv-agent", L"structureDoorGarage");
    markup.IntoElem();
    // The frame is made as for a window, with a white line over a wider grey one. The door itself
    // then lies on top as a line of half the wall's width.
    PlanSvgAgentFirstPath(markup, L"render", PlanSvgLinePath(segment), w + w / 6);
    PlanSvgAgentFirstPath(markup, L"opening", PlanSvgLinePath(PlanSvgSegment(line, PlanSvgPosition(*this), length - w / 6.0)),
                          w, viColor(0xFFFFFF).ToSvgColor().c_str());
    PlanSvgAgentFirstPath(markup, L"door", PlanSvgLinePath(segment), w / 2);
    if (overheadShown != 0) {
        const int m = GetInwardSide(state);
        // The band is drawn as one thick line, so its centre is moved inward by half the depth and
        // its stroke is the full depth. With a depth of 200 the line lies 100 from the wall and
        // covers 0 to 200.
        const SPoint moved = segment.OffsetPerpendicular(segment.PtStart, m * depth / 2.0);
        // The start point's shift is applied to both ends, which keeps the band parallel to the
        // door and equally long after rounding.
        const int32_t dx = moved.x - segment.PtStart.x, dy = moved.y - segment.PtStart.y;
        const olLn band(SPoint(PlanSvgClamp(int64_t(segment.PtStart.x) + dx), PlanSvgClamp(int64_t(segment.PtStart.y) + dy)),
                        SPoint(PlanSvgClamp(int64_t(segment.PtStop.x) + dx), PlanSvgClamp(int64_t(segment.PtStop.y) + dy)));
        PlanSvgAgentFirstPath(markup, L"overheadFill", PlanSvgLinePath(band), depth, viColor(-1).ToSvgColor().c_str());
        // Half the wall's line width, signed for the inward side, so the outline starts at the
        // wall's face and not at its centre line.
        const int32_t e = (m * w) / 2;
        const SPoint a = segment.PtStart, b = segment.PtStop;
        const SPoint p0 = segment.OffsetPerpendicular(a, e), p1 = segment.OffsetPerpendicular(a, double(m) * depth);
        const SPoint p2 = segment.OffsetPerpendicular(b, double(m) * depth), p3 = segment.OffsetPerpendicular(b, e);
        // The outer edge is enough here, since the other two corners lie at the wall.
        PlanSvgUnite(extent, PlanSvgSpan(p1, p2));
        const int32_t u = PlanSvgInches(state, 0.5);
        markup.AddElem(L"path");
        markup.SetAttrib(L"jqv-role", L"overheadVisual");
        // The strokes run p0, p1, p2, p3 and then cross to p1, and a second move draws p0 to p2.
        // That gives three sides and both diagonals; the side along the wall stays open.
        markup.SetAttrib(L"d", L"M" + PlanSvgPoint(p0) + L" L" + PlanSvgPoint(p1) + L" L" + PlanSvgPoint(p2) + L" L" +
                                   PlanSvgPoint(p3) + L" L" + PlanSvgPoint(p1) + L" M" + PlanSvgPoint(p0) + L" L" +
                                   PlanSvgPoint(p2));
        markup.SetAttrib(L"stroke-width", u);
        // Dash and gap follow the stroke width: a width of 10 gives dashes of 80 and gaps of 20.
        markup.SetAttrib(L"stroke-dasharray", std::to_wstring(8 * u) + L"," + std::to_wstring(2 * u));
    }
    markup.OutOfElem();
    markup.SetAttrib(L"stroke", viColor(0x808080).ToSvgColor());
    PlanSvgElementMetadata(markup, *this, length);
    SvgUtil::SetMetaInt(markup, L"height", depth);
    SvgUtil::SetMetaBool(markup, L"showOverhead", overheadShown != 0);
}

void sePocketDoor::Dgm_ExportSvg(const SvgWriter& writer, ShapePathContext& state, WorldRect& extent)
{
    (void)extent;
    XmlCursor& markup = writer.Markup();
    const double length = PlanSvgLength(*this);
    const olLn segment = PlanSvgSegment(PlanSvgRenderLine(*this, state), PlanSvgPosition(*this), length);
    const double c = length * 0.5;
    // Three copies of the segment are cut down: o becomes the half that opens, p the half that
    // holds the pocket, and d the panel, which keeps a length of c at any opening.
    olLn o = segment, p = segment, d = segment;
    const bool atStart = activePart != 2;
    auto differ = [](const olLn& l) { return !(l.PtStart == l.PtStop); };
    double t = 0;
    if (atStart) {
        if (differ(o))
            o.PtStop.MoveToward(o.PtStart, c);
        if (differ(p))
            p.PtStart.MoveToward(p.PtStop, c);
        // Here angle1 is a percentage, from 0 for closed to 100 for fully in the pocket. With c =
        // 100 and a segment from 0 to 200, s = 30 moves the start to 30 and the stop back by 70 to
        // 130.
        const int32_t s = angle1;
        t = s;
        if (s > 0 && differ(d))
            d.PtStart.MoveToward(d.PtStop, s / 100.0 * c);
        if (s < 100 && differ(d))
            d.PtStop.MoveToward(d.PtStart, (100 - s) / 100.0 * c);
    } else {
        if (differ(o))
            o.PtStart.MoveToward(o.PtStop, c);
        if (differ(p))
            p.PtStop.MoveToward(p.PtStart, c);
        // For this side angle2 runs from 0 for closed to -100 for open. With s = -30 the same
        // segment gives a panel from 70 to 170. The test against -99 is the same as s > -100 for
        // whole numbers.
        const int32_t s = angle2;
        t = s + 100.0;
        if (s < 0 && differ(d))
            d.PtStop.MoveToward(d.PtStart, -s / 100.0 * c);
        if (s >= -99 && differ(d))
            d.PtStart.MoveToward(d.PtStop, (s + 100) / 100.0 * c);
    }
    markup.AddElem(L"g");
    markup.SetAttrib(L"jqv-role", L"door");
    markup.SetAttrib(L"jqv-agent", L"structureDoorPocket");
    markup.IntoElem();
    PlanSvgOpeningPath(markup, o, GetStyle().GetDrawnLineWeight());
    markup.AddElem(L"path");
    markup.SetAttrib(L"jqv-role", L"pocket");
    markup.SetAttrib(L"d", PlanSvgLinePath(p));
    markup.SetAttrib(L"jqv-agent", L"polyArc");
    markup.SetAttrib(L"stroke", viColor(0xFFFFFF).ToSvgColor());
    // The white pocket is one and a half times as wide as the panel, so a panel of 20 lies in a
    // pocket of 30 with 5 free on each side. The panel has to be written after it to stay visible.
    markup.SetAttrib(L"stroke-width", thickness + thickness / 2);
    PlanSvgPath(markup, L"render", PlanSvgLinePath(d), thickness);
    markup.OutOfElem();
    markup.SetAttrib(L"stroke", viColor(0x808080).ToSvgColor());
    PlanSvgElementMetadata(markup, *this, 2 * c);
    SvgUtil::SetMetaBool(markup, L"wallOpeningAtStart", atStart);
    // The value is the distance of the panel's start from the segment's start, as a share of c. A
    // door with s = 30 gives 0.3, and one on the other side with s = -30 gives 0.7.
    SvgUtil::AddMetadataElement(markup, L"ndoorPositionPct", Scale::FormatNumber(std::fabs(t) * 0.01, 2));
}

olLn seSlidingDoor::GetPanelLine(const olLn& segment, int panel, int32_t offset, double overlap) const
{
    const SPoint a = segment.PtStart, b = segment.PtStop;
    // The distance a panel travels between closed and fully open. What remains is its length, half
    // the segment plus the overlap: a segment of 200 with an overlap of 10 gives a travel of 90
    // and panels of 110.
    const double x = segment.GetLength() * 0.5 - overlap;
    const SPoint shifted = segment.OffsetPerpendicular(a, offset / 2.0);
    int32_t dx = shifted.x - a.x, dy = shifted.y - a.y;
    // The panels move by half the offset to opposite sides of the wall's line. Since the offset
    // passed in is the panel thickness, they lie side by side and touch.
    if (panel != 1) {
        dx = -dx;
        dy = -dy;
    }
    olLn l(SPoint(PlanSvgClamp(int64_t(a.x) + dx), PlanSvgClamp(int64_t(a.y) + dy)),
           SPoint(PlanSvgClamp(int64_t(b.x) + dx), PlanSvgClamp(int64_t(b.y) + dy)));
    if (panel == 1) {
        // Here angle1 is the share of the travel in percent. With the lengths above, panel 1 lies
        // from 0 to 110 at s = 0 and from 90 to 200 at s = 100.
        const int32_t s = angle1;
        if (s > 0 && !(a == b))
            l.PtStart.MoveToward(l.PtStop, s / 100.0 * x);
        // This test looks at l and not at a and b, because the first move may already have brought
        // the two ends together.
        if (s < 100 && !(l.PtStart == l.PtStop))
            l.PtStop.MoveToward(l.PtStart, (100 - s) / 100.0 * x);
    } else {
        // Panel 2 mirrors this with angle2 from 0 to -100: it lies from 90 to 200 when closed and
        // from 0 to 110 when open. Closed panels thus share the stretch from 90 to 110, twice the
        // overlap.
        const int32_t s = angle2;
        if (s < 0 && !(a == b))
            l.PtStop.MoveToward(l.PtStart, -s / 100.0 * x);
        if (s >= -99 && !(l.PtStart == l.PtStop))
            l.PtStart.MoveToward(l.PtStop, (s + 100) / 100.0 * x);
    }
    return l;
}

void seSlidingDoor::Dgm_ExportSvg(const SvgWriter& writer, ShapePathContext& state, WorldRect& extent)
{
    XmlCursor& markup = writer.Markup();
    const olLn segment = PlanSvgSegment(PlanSvgRenderLine(*this, state), PlanSvgPosition(*this), PlanSvgLength(*this));
    markup.AddElem(L"g");
    markup.SetAttrib(L"jqv-role", L"door");
    markup.SetAttrib(L"jqv-agent", L"structureDoorSliding");
    markup.IntoElem();
    const int32_t overlap = PlanSvgInches(state, 0.5);
    PlanSvgOpeningPath(markup, segment, GetStyle().GetDrawnLineWeight());
    const olLn first = GetPanelLine(segment, 1, thickness, overlap);
    PlanSvgPath(markup, L"door1", PlanSvgLinePath(first), thickness);
    PlanSvgUnite(extent, PlanSvgSpan(first.PtStart, first.PtStop));
    PlanSvgPath(markup, L"door2", PlanSvgLinePath(GetPanelLine(segment, 2, thickness, overlap)), thickness);
    markup.OutOfElem();
    markup.SetAttrib(L"stroke", viColor(0x808080).ToSvgColor());
    PlanSvgElementMetadata(markup, *this, PlanSvgLength(*this));
    // The angle fields hold percentages for this kind of door, so they are stored as fractions.
    // The second one is negative when open and loses its sign: -30 becomes 0.3.
    SvgUtil::AddMetadataElement(markup, L"npctOpenDoor1", Scale::FormatNumber(angle1 / 100.0, 4));
    SvgUtil::AddMetadataElement(markup, L"npctOpenDoor2", Scale::FormatNumber(std::abs(angle2) / 100.0, 4));
}
