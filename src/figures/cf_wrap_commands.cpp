// kCfWrap: context menu, UI commands, attribute and context commands, blend keys.
// Every change takes its snapshot first and records one undo step; nothing is
// recorded when nothing changed or the snapshot cannot be taken.
#include <numbers>
#include <algorithm>
#include <cmath>
#include <filesystem>

#include "core/file_util.h"
#include "core/fs_path.h"
#include "core/res_string.h"
#include "core/text_util.h"
#include "figures/cf_wrap.h"
#include "figures/closed_figures.h"
#include "figures/fill_xml.h"
#include "figures/figure_ui.h"
#include "figures/ol_arc.h"
#include "figures/poly.h"
#include "figures/rounded_wrap.h"
#include "figures/shape_makers.h"
#include "figures/wrap_outline.h"
#include "platform/xml/xml_cursor.h"
#include "shapes/cmd.h"
#include "shapes/cmd_machine.h"
#include "shapes/drawing_context.h"
#include "shapes/events.h"
#include "shapes/handles.h"
#include "shapes/shape_manager.h"
#include "shapes/shape_property_table.h"
#include "shapes/style_elements.h"
#include "shapes/text_style.h"

namespace {

// Full turn in radians; Ntfy_keyboard divides it by a whole count to get the angle of one equal
// sector.
constexpr double kTwoPi = 6.28318531;

// Pairs with a snapshot from SaveBodyToMemory, for changes that touch the figure alone. A change
// that also reaches flags, properties or the fill takes SaveStateToMemory and goes through
// RecordShape instead, so keep snapshot and recorder matched.
void RecordPosition(kCmdMachine& m, SnapshotPtr snap, const std::wstring& label)
{
    m.AddCommand(new kCmdMorphPosition(m.GetOwner(), m.GetPath(), std::move(snap), label));
}

// Counterpart of RecordPosition for snapshots from SaveStateToMemory.
void RecordShape(kCmdMachine& m, SnapshotPtr snap, const std::wstring& label)
{
    m.AddCommand(new kCmdMorphShape(m.GetOwner(), m.GetPath(), std::move(snap), label));
}

// The text after "key=" up to the first ";", CR or LF; empty when missing.
std::wstring DimensionValue(const std::wstring& dims, const std::wstring& key)
{
    // The equals sign is part of the search, so the key has to be followed by its value directly.
    // With "_width_=120;_height_=80" and the key "_height_", the match is at 12, the value starts
    // at 21 and, with no terminator after it, runs to the end: "80".
    const std::wstring k = key + L"=";
    const size_t at = dims.find(k);
    if (at == std::wstring::npos)
        return {};
    const size_t from = at + k.size();
    const size_t to = dims.find_first_of(L";\r\n", from);
    return dims.substr(from, to == std::wstring::npos ? std::wstring::npos : to - from);
}

// Reads the leading whole number and stops at the first other character, so "120.7" gives 120;
// text without a leading number gives 0, like empty text.
long long ToInt(const std::wstring& s)
{
    return s.empty() ? 0 : std::wcstoll(s.c_str(), nullptr, 10);
}

double ToDouble(const std::wstring& s)
{
    if (s.empty())
        return 0.0;
    // wcstod also accepts "inf" and "nan" and returns infinity on overflow; such values become 0
    // so that they can't spread into the rotation arithmetic.
    const double v = std::wcstod(s.c_str(), nullptr);
    return std::isfinite(v) ? v : 0.0;
}

// The smallest size of a dimension entry for the drawing's world unit.
int32_t UnitMinimum(const DgmScale& s)
{
    // The cast reads the field as an unsigned 16-bit number, so the result lies in 0 to 65535 and
    // the minimum can't come out negative.
    const int32_t upu = uint16_t(s.unitsPerUnit);
    // Whole-number division: 600 units to the foot (world unit 2) give 600 / 24 = 25, half an
    // inch. A small unit count can give 0 here, which HandleSetDimension raises to 4.
    switch (s.worldUnit) {
    case 2: return upu / 24;
    case 3: return upu / 200;
    case 4: return upu / 32;
    case 5: return upu / 20;
    default: return upu / 2;
    }
}

// One foot in drawing units, used as the least width of a crosswalk. World unit 2 is the foot
// itself; other units are converted through their size in metres.
int32_t OneFoot(const DgmScale& s)
{
    if (s.worldUnit == 2)
        return uint16_t(s.unitsPerUnit);
    // A unit without a positive size can't be divided by, so the answer falls back to 1, the
    // smallest useful length.
    const double size = DgmScale::WorldUnitSize(s.worldUnit);
    if (size <= 0)
        return 1;
    // Halves away from zero (625 units per metre: 190.5 gives 191).
    return int32_t(std::lround(std::min(uint16_t(s.unitsPerUnit) * 0.3048 / size, double(INT32_MAX))));
}

kShapeManager* TargetLayer(kCmdMachine& m)
{
    return m.FindTargetLayer();
}

// The fill profile folder "symbdev" of the program's system folder, in whatever case
// the installation spells it.
std::filesystem::path FillProfileFolder()
{
    // The two usual spellings are tried first because they need no directory scan; the scan
    // compares names without regard to case. If nothing matches, the lower-case path is returned
    // although it was not found, and loading a profile from it then fails in the caller.
    const std::filesystem::path system = FileUtil::ToFsPath(ExpandFolderTokens(L"&SysFldr"));
    std::error_code ec;
    for (const char* name : {"SymbDev", "symbdev"})
        if (std::filesystem::is_directory(system / name, ec))
            return system / name;
    // The error_code overloads keep a missing or unreadable system folder from throwing: the
    // iterator then ends at once or the ec test stops the loop.
    for (std::filesystem::directory_iterator it(system, ec), end; !ec && it != end; it.increment(ec))
        if (it->is_directory(ec) && GlobalUtil::EqualsNoCase(FileUtil::FromFsPath(it->path().filename()), std::wstring(L"symbdev")))
            return it->path();
    return system / "symbdev";
}

} // namespace

// ---- menus ------------------------------------------------------------------------

int kCfWrap::GetContextMenuId(kEvent*, kCmdMachine*)
{
    return FigureUi().IsSymbolEditMode() ? 2620 : 2519;
}

bool kCfWrap::Qry_CommandEnabled(int32_t id, std::wstring* text) const
{
    switch (id) {
    case 40097: {
        if (!m_figure)
            return false;
        // Enabled exactly when the conversion yields a polygon: it is carried out on a temporary
        // that is dropped again, so the answer agrees with what command 40097 will do with the
        // same figure.
        std::unique_ptr<cfPolyg> p(FigureToPolygon(*m_figure));
        return p != nullptr;
    }
    case 33141:
    case 33143:
        return true;
    case 33356:
        return FigureShapeMakers::HasOutline(); // the lines need the line shape
    case 33142:
        // Asks the base figure, as HandleOpen does, so a polygon inside a wrapper figure qualifies
        // too. The vertex commands work on m_figure directly and need the polygon there.
        return FigureShapeMakers::HasOutline() && dynamic_cast<const cfPolyg*>(GetBaseFigure());
    case 33249:
        return WrapNeighbourMakers::Structure() != nullptr && dynamic_cast<const cfPolyg*>(GetBaseFigure());
    default:
        return kShape::Qry_CommandEnabled(id, text);
    }
}

// Adds entries only when the point hits a handle of a polygon held directly in m_figure. A handle
// lying on the start of a segment counts as a vertex and gets the vertex entries; any other handle
// gets the split and open entries.
void kCfWrap::AppendPolygonItems(const SPoint& p, SDC* dc, std::vector<kMenuItem>& items)
{
    auto* poly = dynamic_cast<const cfPolyg*>(m_figure.get());
    if (!poly)
        return;
    const CHandlePoint* h = FindHitHandle(p, dc);
    if (!h)
        return;
    const SPoint at = h->position;
    bool vertex = false;
    for (const auto& s : poly->Segments())
        if (s->PtStart == at)
            vertex = true;
    if (vertex) {
        items.push_back({0, L""});
        items.push_back({33140, LoadResString(5427)});
        // Deleting a vertex is offered from three segments on; below that the vertex menu holds
        // just the 33140 entry.
        if (poly->Segments().size() >= 3) {
            items.push_back({0, L""});
            items.push_back({33141, LoadResString(5426)});
        }
    } else {
        items.push_back({0, L""});
        items.push_back({33143, LoadResString(5425)});
        items.push_back({33142, LoadResString(5424)});
    }
}

void kCfWrap::Ntfy_mouse(event_mouse& e, kCmdMachine& m)
{
    // A double click opens the text for editing wherever it lands on the shape, and the base class
    // does not see the event.
    if (e.kind == MouseKind::LeftDouble) {
        m.AddCommand(new kCmdEditText(m.GetOwner(), m.GetPath()));
        return;
    }
    if (e.kind != MouseKind::RightUp) {
        kShape::Ntfy_mouse(e, m);
        return;
    }
    kToolContext* ctx = e.GetToolContext();
    if (!ctx)
        return;
    std::vector<kMenuItem> items;
    if (IsRectFigure(m_figure.get())) {
        items.push_back({0, L""});
        items.push_back({33356, LoadResString(5554)});
    }
    SPoint at = e.point;
    AppendPolygonItems(e.point, ctx->dc, items);
    // A polygon becomes the walls of a structure when the structure family is there.
    if (WrapNeighbourMakers::Structure() && dynamic_cast<const cfPolyg*>(GetBaseFigure())) {
        items.push_back({0, L""});
        items.push_back({33249, LoadResString(33249)});
    }
    // The menu opens at the handle's own position rather than at the click. The split command
    // compares its point with a segment's midpoint for exact equality, so a click a few units off
    // would otherwise match nothing.
    if (const CHandlePoint* h = dynamic_cast<const cfPolyg*>(m_figure.get()) ? FindHitHandle(e.point, ctx->dc) : nullptr)
        at = h->position;
    FigureUi().ShowContextMenu(*ctx, GetContextMenuId(&e, &m), items, at);
}

// ---- blend keys -------------------------------------------------------------------

void kCfWrap::Ntfy_keyboard(event_keyboard& e, kCmdMachine& m)
{
    // Handles Ctrl with $ or # on a blend fill and passes everything else to the base class. $
    // steps the fill angle, # calls StepGradientDown, and either one is recorded as a single undo
    // step.
    ksFill* fill = GetFill();
    const bool ctrl = (e.keyFlags & KeyFlag::Ctrl) != 0;
    const bool key = e.kind == 1 && (e.key == L'$' || e.key == L'#');
    if (!fill || !FillPattern::IsBlend(fill->Pattern) || !ctrl || !key) {
        kShape::Ntfy_keyboard(e, m);
        return;
    }
    SnapshotPtr snap = NonEmptySnapshot(SaveStateToMemory());
    if (!snap)
        return;
    // The stored angle is in radians; the factor is one degree, so g is the angle in whole
    // degrees. 360 is folded to 0 so that a full turn steps on to 1.
    long g = std::lround(fill->GetFillAngle() / 0.017453293);
    if (g == 360)
        g = 0;
    if (e.key == L'$') {
        if (FillPattern::IsLinear(fill->Pattern)) {
            // Linear blends turn by one degree per key press and wrap: 90 goes to 91, and 359
            // would give 360, which is out of range and becomes 0.
            const long n = g + 1;
            fill->SetFillAngle(n < -359 || n > 359 ? 0.0 : n * std::numbers::pi / 180.0);
        } else if (g <= 17) {
            // Other blends also grow by one degree up to 18; beyond that they step through equal
            // divisions of the circle.
            fill->SetFillAngle((g + 1) * std::numbers::pi / 180.0);
        } else {
            const double a = std::fabs(fill->GetFillAngle());
            // The angle is read as one of n equal sectors and n drops by one, which widens the
            // sector. 18 degrees is 20 sectors, so the next is 360 / 19, about 18.9, then 360 / 18
            // = 20. At 90 degrees n would be 3, is raised to 4, and the angle stays at 90.
            long n = a > 0 ? std::lround(kTwoPi / a) - 1 : 4;
            n = std::clamp(n, 4L, 48L);
            fill->SetFillAngle(kTwoPi / double(n));
        }
    } else {
        fill->StepGradientDown();
    }
    ClearHandles();
    if (kToolContext* ctx = e.GetToolContext())
        InvalidateShapeRect(*ctx, GetBounds());
    RecordShape(m, std::move(snap), LoadResString(7102));
}

// ---- UI commands ------------------------------------------------------------------

void kCfWrap::InvalidateArea(kToolContext* ctx) const
{
    if (!ctx)
        return;
    // With a device context the extent is measured afresh for the current state; without one the
    // plain bounds have to do.
    if (ctx->dc)
        InvalidateShapeRect(*ctx, GetExtent(*ctx->dc, true));
    else
        InvalidateShapeRect(*ctx, GetBounds());
}

// Common path of the conversions and polygon edits. It owns next from the first line on, so the
// figure is freed on refusal too, and a conversion that returned null simply ends here with false
// and no undo step.
bool kCfWrap::ReplaceFigureRecorded(closedFigure* next, kToolContext* ctx, kCmdMachine& m, int, const wchar_t* label)
{
    std::unique_ptr<closedFigure> owned(next);
    SnapshotPtr snap = NonEmptySnapshot(SaveBodyToMemory());
    if (!snap || !owned)
        return false;
    // Invalidated before and after the swap, because the old and the new figure may cover
    // different areas and both need repainting. ReleaseTransient sits between them so that
    // elements built for the old figure are gone before the new area is measured.
    InvalidateArea(ctx);
    m_figure = std::move(owned);
    ReleaseTransient();
    InvalidateArea(ctx);
    RecordPosition(m, std::move(snap), label);
    return true;
}

void kCfWrap::HandlePolygonEdit(event_cmd& e, kCmdMachine& m)
{
    auto* poly = dynamic_cast<cfPolyg*>(m_figure.get());
    if (!poly)
        return;
    kToolContext* ctx = e.GetToolContext();
    // The edit runs on a clone. m_figure stays as it is until the edit reports a change, so the
    // snapshot taken in ReplaceFigureRecorded still holds the figure from before the edit.
    std::unique_ptr<cfPolyg> next(static_cast<cfPolyg*>(poly->Clone()));
    int label = 0;
    bool changed = false;
    if (e.command == 33140) {
        const CHandlePoint* h = FindHitHandle(e.point, ctx ? ctx->dc : nullptr);
        if (!h)
            return;
        changed = next->EditVertex(h->position) != 0;
        label = 6100;
    } else if (e.command == 33143) {
        // Split at the middle: a copy ending there goes before the segment, which
        // now starts there.
        olArcArray segs;
        // Rebuilds the list from copies of the current segments. Testing changed first limits the
        // split to one segment even if two share a midpoint. A segment from (0,0) to (100,0) split
        // at (50,0) becomes (0,0)-(50,0) and (50,0)-(100,0), keeping the chain's order.
        for (const auto& s : poly->Segments()) {
            if (!changed && s->GetMidPoint() == e.point) {
                auto first = std::make_unique<olArc>(*s);
                first->SetEndPoint(e.point);
                segs.push_back(std::move(first));
                auto rest = std::make_unique<olArc>(*s);
                rest->SetStartPoint(e.point);
                segs.push_back(std::move(rest));
                changed = true;
            } else {
                segs.push_back(std::make_unique<olArc>(*s));
            }
        }
        if (changed) {
            // The box is read from the unedited polygon, so the new segment list is fitted with
            // the rotation and centre the figure had before.
            const kRect box = poly->Box();
            next->SetSegments(segs);
            next->FitBox(box.rotation, box.centre);
        }
        label = 6200;
    } else if (e.command == 33141) {
        changed = next->DeleteVertex(e.point) != 0;
        label = 6201;
    }
    // Covers a point that matched no vertex or midpoint: the clone is dropped and no undo step
    // appears.
    if (!changed)
        return;
    // release hands the clone over for good; ReplaceFigureRecorded frees it even when it returns
    // false. The handle cache is cleared only after a real replacement.
    if (ReplaceFigureRecorded(next.release(), ctx, m, 0, LoadResString(label).c_str()))
        GetStyle().RemoveHandleCache();
}

void kCfWrap::HandleOpen(event_cmd& e, kCmdMachine& m)
{
    auto* poly = dynamic_cast<const cfPolyg*>(GetBaseFigure());
    std::unique_ptr<olPolyArc> chain(poly ? poly->OpenAtNearestEdge(e.point) : nullptr);
    if (!chain)
        return;
    // The line is built before any command is issued, so when the polygon can't be opened or no
    // line can be made, the shape is not deleted.
    std::unique_ptr<kShape> line(FigureShapeMakers::MakeOutline(*chain));
    if (!line)
        return;
    line->CopyAttributesFrom(*this);
    kShape* d = m.GetOwner();
    m.AddCommand(new kCmdDelete(d, m.GetPath(), LoadResString(5424)));
    // Swaps the last index of the shape's path for 0, which keeps the new shape in the same
    // container: {2, 5} becomes {2, 0}. An empty path becomes {0}. The ungroup and structure
    // commands build their path the same way.
    std::vector<uint32_t> layerPath(m.GetPath().begin(), m.GetPath().end() - (m.GetPath().empty() ? 0 : 1));
    layerPath.push_back(0);
    m.AddCommand(new kCmdAddShape(d, layerPath, line.release(), true, true));
}

// Replaces a rectangle by four separate lines, one per side. Without Shift the lines take over
// this shape's style; with Shift they keep the style the line maker gave them.
void kCfWrap::HandleUngroup(event_cmd& e, kCmdMachine& m)
{
    auto* rect = dynamic_cast<const cfRect*>(m_figure.get());
    if (!rect || !FigureShapeMakers::HasOutline())
        return;
    kShape* d = m.GetOwner();
    const bool shift = (e.keyFlags & KeyFlag::Shift) != 0;
    m.AddCommand(new kCmdDelete(d, m.GetPath(), LoadResString(5554)));
    // Works on a copy of the style so that text and fill can be removed for the lines without
    // altering this shape, whose style undo may need again.
    kStyle copy;
    GetStyle().CopyTo(copy);
    copy.RemoveElement(RUNTIME_CLASS(ksText));
    copy.RemoveElement(RUNTIME_CLASS(ksFill));
    std::vector<uint32_t> layerPath(m.GetPath().begin(), m.GetPath().end() - (m.GetPath().empty() ? 0 : 1));
    layerPath.push_back(0);
    const SPointQuad& q = rect->Corners();
    for (int i = 1; i <= 4; ++i) {
        // The modulo closes the outline: sides 1 to 3 join corners 0-1, 1-2 and 2-3, and side 4
        // joins corner 3 back to corner 0.
        olArc seg(q.pt[i - 1], q.pt[i % 4]);
        kShape* line = FigureShapeMakers::MakeOutline(seg);
        if (!line)
            continue;
        if (!shift) {
            // The line's own style is emptied before the copy, so elements and bits set by the
            // maker don't mix with the copied ones.
            line->GetStyle().DeleteSuccessors();
            line->GetStyle().IncludeBits = 0;
            line->GetStyle().FlagBits = 0;
            copy.CopyTo(line->GetStyle());
        }
        m.AddCommand(new kCmdAddShape(d, layerPath, line, true, i == 1));
    }
}

void kCfWrap::HandleConvertToStructure(event_cmd&, kCmdMachine& m)
{
    auto* poly = dynamic_cast<const cfPolyg*>(GetBaseFigure());
    const auto& make = WrapNeighbourMakers::Structure();
    if (!poly || !make)
        return;
    std::vector<SPoint> pts;
    poly->GetVertices(pts);
    if (pts.size() < 3)
        return;
    std::vector<std::pair<SPoint, SPoint>> walls;
    // Joins each vertex to the next. The closing wall is added only when the list doesn't already
    // end on its first point: four distinct vertices give 3 + 1 walls, while a, b, c, d, a gives
    // four walls from the loop alone.
    for (size_t i = 0; i + 1 < pts.size(); ++i)
        walls.push_back({pts[i], pts[i + 1]});
    if (!(pts.back() == pts.front()))
        walls.push_back({pts.back(), pts.front()});
    // Three points whose last repeats the first pass the earlier test but yield just two walls,
    // which enclose nothing.
    if (walls.size() <= 2)
        return;
    const DgmScale* scale = nullptr;
    if (auto* svc = dynamic_cast<kDrawingServices*>(m.GetOwner()))
        scale = svc->GetDrawingScale();
    // The wall width comes from the drawing's settings when the owner supplies a scale; otherwise
    // it is 100 units.
    const int32_t width = scale ? scale->ReadLengthSetting(L"Structure", L"WallWidth", L"6 in", 100) : 100;
    kShape* structure = make(walls, width);
    if (!structure)
        return;
    kShape* d = m.GetOwner();
    m.AddCommand(new kCmdDelete(d, m.GetPath(), LoadResString(33249)));
    std::vector<uint32_t> layerPath(m.GetPath().begin(), m.GetPath().end() - (m.GetPath().empty() ? 0 : 1));
    layerPath.push_back(0);
    m.AddCommand(new kCmdAddShape(d, layerPath, structure, true, true));
}

void kCfWrap::Ntfy_event(event_cmd& e, kCmdMachine& m)
{
    // Past this test m_figure is not null, which the conversion cases rely on when they
    // dereference it. They pass the result straight to ReplaceFigureRecorded, which takes
    // ownership and copes with a conversion that failed.
    if (!m_figure) {
        kShape::Ntfy_event(e, m);
        return;
    }
    kToolContext* ctx = e.GetToolContext();
    switch (e.command) {
    case 33140:
    case 33141:
    case 33143:
        HandlePolygonEdit(e, m);
        return;
    case 33142:
        HandleOpen(e, m);
        return;
    case 33241:
        ReplaceFigureRecorded(FigureToCircle(*m_figure), ctx, m, 5535, LoadResString(5535).c_str());
        return;
    case 33242:
        ReplaceFigureRecorded(FigureToEllipse(*m_figure), ctx, m, 5535, LoadResString(5535).c_str());
        return;
    case 33246:
        ReplaceFigureRecorded(ClosedToRectangle(*m_figure), ctx, m, 5535, LoadResString(5535).c_str());
        return;
    case 33247:
        ReplaceFigureRecorded(ClosedToSquare(*m_figure), ctx, m, 5535, LoadResString(5535).c_str());
        return;
    case 40097:
        ReplaceFigureRecorded(FigureToPolygon(*m_figure), ctx, m, 5535, LoadResString(5535).c_str());
        return;
    case 33249:
        HandleConvertToStructure(e, m);
        return;
    case 33350:
        m.AddCommand(new kCmdEditShape(m.GetOwner(), m.GetPath(), LoadResString(5813), {1021, 1020, 1022}));
        return;
    case 33356:
        HandleUngroup(e, m);
        return;
    default:
        kShape::Ntfy_event(e, m);
        return;
    }
}

// ---- attribute commands -----------------------------------------------------------

void kCfWrap::HandleSetDimension(event_shapeAttrib& e, kCmdMachine& m)
{
    kToolContext* ctx = e.GetToolContext();
    const std::wstring key = e.value1;
    const int64_t R = e.number1;
    const std::wstring dims = Qry_DimensionString();
    const WorldRect oldArea = ctx && ctx->dc ? GetExtent(*ctx->dc, true) : GetBounds();
    const SPoint centre = GetCenter();
    // The scale comes from the device context if there is one, else from the owner's drawing
    // services, else it keeps its default values.
    DgmScale scale;
    if (ctx && ctx->dc)
        scale = ctx->dc->GetScale();
    else if (auto* svc = dynamic_cast<kDrawingServices*>(m.GetOwner()); svc && svc->GetDrawingScale())
        scale = *svc->GetDrawingScale();
    SnapshotPtr snap;
    closedFigure* base = GetBaseFigure();
    if (key == L"_width_" || key == L"_height_" || key == L"_radius_") {
        // Stated sizes include the line weight, the figure's own size does not, so the weight is
        // taken off both the old and the requested value. With weight 4, going from 120 to 240
        // means 116 to 236, a factor of about 2.03 rather than 2.
        const int64_t w = DrawnLineWeight();
        const int64_t V = ToInt(DimensionValue(dims, key)) - w;
        int64_t N = std::min<int64_t>(R - w, 11430000);
        const int32_t M = UnitMinimum(scale);
        // The size is first capped above, then raised to the unit's minimum and finally to 4, so
        // the lower limits win and a zero or negative request still leaves a figure with some
        // extent.
        if (N <= M)
            N = M;
        if (N < 4)
            N = 4;
        // Tested after the limits and before the snapshot, so a request that ends at the current
        // size leaves no undo step.
        if (N == V)
            return;
        // V is the divisor of the scale factor below; a figure without a positive size can't be
        // scaled to a new one.
        if (V < 1) {
            GetStyle().RemoveHandleCache();
            return;
        }
        snap = NonEmptySnapshot(SaveBodyToMemory());
        if (!snap)
            return;
        if (CrosswalkOps::Is(base)) {
            // A crosswalk is not scaled. Its width is set through the registered operation, at
            // least one foot, and its edges are computed again afterwards because they depend on
            // the new width.
            if (key == L"_width_" && CrosswalkOps::Get().setWidth) {
                CrosswalkOps::Get().setWidth(*base, int32_t(std::max<int64_t>(N, OneFoot(scale))));
                if (CrosswalkOps::Get().calcEdges)
                    CrosswalkOps::Get().calcEdges(*base);
            }
        } else {
            const double r = ToDouble(DimensionValue(dims, L"_rotation_"));
            const double q = double(N) / double(V);
            double sx = 1, sy = 1;
            // A square figure scales equally on both axes whichever key was given, so it stays
            // square. Otherwise the width key acts on x and the remaining keys on y.
            if (m_figure->IsSquare())
                sx = sy = q;
            else if (key == L"_width_")
                sx = q;
            else
                sy = q;
            Matrix mx;
            mx.SetScaleAbout(sx, sy, centre);
            // The factors act along the drawing's axes, so a turned figure is first turned back,
            // scaled and then turned again about the same centre. Scaling it while turned would
            // skew it.
            if (r != 0)
                RotateAbout(-r, centre);
            Transform(mx);
            if (r != 0)
                RotateAbout(r, centre);
        }
    } else if (key == L"_rcorner_") {
        snap = NonEmptySnapshot(SaveBodyToMemory());
        if (!snap)
            return;
        int64_t radius = R;
        if (radius > 0) {
            // The radius is capped at half the shorter side of the rectangle form: a 200 by 80
            // figure takes at most 40, the point where the two corners on the short side meet.
            std::unique_ptr<cfRect> r(ClosedToRectangle(*m_figure));
            int64_t half = r ? std::min<int64_t>(std::llabs(r->GetWidth()), std::llabs(r->GetHeight())) / 2 : 0;
            radius = std::min(radius, std::max<int64_t>(half, 0));
        }
        auto* plain = dynamic_cast<cfRect*>(m_figure.get());
        // A rounded rectangle accepts a new radius or 0; a plain rectangle needs a positive one.
        // typeid asks for the exact class, so kinds derived from cfRect are not turned into
        // rounded rectangles.
        const bool corners = dynamic_cast<cfRndRect*>(m_figure.get()) ||
                             (plain && typeid(*plain) == typeid(cfRect) && radius > 0);
        if (!corners)
            return; // no corner to set: the snapshot goes, nothing is recorded
        if (auto* rr = dynamic_cast<cfRndRect*>(m_figure.get())) {
            if (radius != 0) {
                // The new figure is fully built from rr before reset deletes the old one, so rr is
                // still valid while its values are read and must not be used afterwards. Radius 0
                // takes the other branch and gives a plain rectangle with the same box.
                m_figure.reset(new cfRndRect(rr->GetBoxCenter(), rr->GetWidth(), rr->GetHeight(), rr->GetRotation(),
                                             int32_t(radius)));
            } else {
                m_figure.reset(new cfRect(rr->GetBoxCenter(), rr->GetWidth(), rr->GetHeight(), rr->GetRotation()));
            }
            ReleaseTransient();
        } else if (auto* rc = dynamic_cast<cfRect*>(m_figure.get());
                   rc && typeid(*rc) == typeid(cfRect) && radius > 0) {
            m_figure.reset(
                new cfRndRect(rc->GetBoxCenter(), rc->GetWidth(), rc->GetHeight(), rc->GetRotation(), int32_t(radius)));
            ReleaseTransient();
        }
    } else if (key == L"_rotation_") {
        snap = NonEmptySnapshot(SaveBodyToMemory());
        if (!snap)
            return;
        // Whole degrees, reduced to less than one turn with the sign kept: 450 gives 90 and -90
        // stays -90. Rectangles and ellipses take the angle as an absolute value; other figures
        // are turned by the difference to their present rotation.
        const double angle = double(R % 360) * std::numbers::pi / 180.0;
        if (auto* r = dynamic_cast<cfRect*>(m_figure.get()))
            r->SetRotation(angle);
        else if (auto* el = dynamic_cast<cfEllip*>(m_figure.get()))
            el->SetRotation(angle);
        else if (const double now = m_figure->GetRotation(); now != angle)
            m_figure->RotateAbout(angle - now, m_figure->GetCenter());
        ReleaseTransient();
        // Turning a crosswalk that snaps to the street border upsets its fit, so it is fitted
        // again at the new angle.
        if (CrosswalkOps::Is(base) && (Flags & CfWrapFlag::SnapToStreetBdr) && CrosswalkOps::Get().fitToStreet)
            CrosswalkOps::Get().fitToStreet(*base, TargetLayer(m));
    } else {
        GetStyle().RemoveHandleCache();
        return;
    }
    if (ctx) {
        // The area measured before the change is invalidated along with the new one; otherwise a
        // figure that shrank or turned would leave traces outside its new extent.
        InvalidateShapeRect(*ctx, oldArea);
        InvalidateArea(ctx);
    }
    RecordPosition(m, std::move(snap), e.value2);
    GetStyle().RemoveHandleCache();
}

// Command names are matched without regard to case. The two crosswalk commands do nothing on other
// figures, and unknown names go to the base class.
void kCfWrap::Exec_Command(event_shapeAttrib& e, kCmdMachine& m)
{
    kToolContext* ctx = e.GetToolContext();
    closedFigure* base = GetBaseFigure();
    if (GlobalUtil::EqualsNoCase(e.command, L"STYLENEXT")) {
        if (!CrosswalkOps::Is(base) || !CrosswalkOps::Get().cycleStyle)
            return;
        SnapshotPtr snap = NonEmptySnapshot(SaveBodyToMemory());
        if (!snap)
            return;
        InvalidateArea(ctx);
        CrosswalkOps::Get().cycleStyle(*base);
        RecordPosition(m, std::move(snap), LoadResString(6150));
        return;
    }
    if (GlobalUtil::EqualsNoCase(e.command, L"SNAP2ST")) {
        if (!CrosswalkOps::Is(base))
            return;
        // Takes the full state, not just the body, since the flag word changes along with the
        // figure.
        SnapshotPtr snap = NonEmptySnapshot(SaveStateToMemory());
        if (!snap)
            return;
        InvalidateArea(ctx);
        Exec_FlagSet(CfWrapFlag::kGroup, CfWrapFlag::SnapToStreetBdr, e.number1 != 0);
        // Reads the flag back after setting it: switched on, the crosswalk is fitted to the street
        // in the target layer; switched off, or with no fit operation registered, only its edges
        // are recomputed.
        if ((Flags & CfWrapFlag::SnapToStreetBdr) && CrosswalkOps::Get().fitToStreet)
            CrosswalkOps::Get().fitToStreet(*base, TargetLayer(m));
        else if (CrosswalkOps::Get().calcEdges)
            CrosswalkOps::Get().calcEdges(*base);
        RecordShape(m, std::move(snap), LoadResString(5562));
        return;
    }
    if (GlobalUtil::EqualsNoCase(e.command, L"SETDIMENSION")) {
        if (m_figure)
            HandleSetDimension(e, m);
        return;
    }
    kShape::Exec_Command(e, m);
}

// ---- context commands -------------------------------------------------------------

void kCfWrap::Exec_ContextCommand(event_OLEDrag& e, kCmdMachine& m)
{
    // Other kinds and verbs are dropped here without reaching the base class. Unlike the names
    // below, the verb has to match in case.
    if (e.kind != 2 || e.text1 != L"SETPROPERTY")
        return;
    kToolContext* ctx = e.GetToolContext();
    const std::wstring& name = e.text2;
    const std::wstring& value = e.text3;
    // The property table is searched first, so a row named like one of the special names below
    // would take precedence.
    if (const ShapePropertyRow* row = FindPropertyByCodeName(name)) {
        SnapshotPtr snap = NonEmptySnapshot(SaveStateToMemory());
        if (!snap)
            return;
        SetProperty(row->id, value);
        RecordShape(m, std::move(snap), LoadResString(5539));
        return;
    }
    if (GlobalUtil::EqualsNoCase(name, L"FillProfile")) {
        // A bare file name only: no folders, no parent references.
        if (value.empty() || value.find_first_of(L"/\\:") != std::wstring::npos || value == L"." ||
            value.find(L"..") != std::wstring::npos || value.find(L'\0') != std::wstring::npos)
            return;
        // The extension is added here, so the value "oak" reads oak.xml from the profile folder.
        const std::filesystem::path path = FillProfileFolder() / FileUtil::ToFsPath(value + L".xml");
        XmlCursor xml;
        // Loaded before the snapshot and before the style is touched, so a missing or malformed
        // file changes nothing.
        if (!xml.Load(FileUtil::FromFsPath(path)))
            return;
        SnapshotPtr snap = NonEmptySnapshot(SaveStateToMemory());
        if (!snap)
            return;
        GetStyle().SetFillColorRGB(0xFFFFFF, 1, 0);
        // Fetched after the colour is set, so the profile is read into the fill element the style
        // holds from then on.
        ksFill* fill = GetFill();
        if (!fill || !ReadFillXml(*fill, xml)) {
            // By now the colour has been overwritten and the fill may be half read, so the earlier
            // state is loaded back from the snapshot, which is then dropped unrecorded.
            LoadStateFromMemory(snap.get());
            return;
        }
        GetStyle().FlagBits &= uint8_t(~1);
        ReleaseTransient();
        InvalidateArea(ctx);
        RecordShape(m, std::move(snap), LoadResString(5539));
        return;
    }
    // A query rather than a change: the fill goes to the clipboard as XML, with no snapshot or
    // undo step. Without a fill, or with empty text, the clipboard keeps its content.
    if (GlobalUtil::EqualsNoCase(name, L"ShapeFillGet")) {
        if (const ksFill* fill = GetFill()) {
            const std::wstring text = WriteFillXml(*fill);
            if (!text.empty())
                FigureUi().SetClipboardText(text);
        }
    }
}
