// kLnWrap: attribute command words, command ids, the context menu and point editing.
// Every change takes its snapshot first and records one undo step; a change whose
// snapshot cannot be taken does nothing.
#include <numbers>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cwctype>

#include "core/res_string.h"
#include "drawing/drawing.h"
#include "drawing/drawing_ui.h"
#include "drawing/layer.h"
#include "figures/cf_wrap.h"
#include "figures/figure_ui.h"
#include "figures/intersect.h"
#include "figures/offset_arc.h"
#include "figures/ol_arc.h"
#include "figures/poly.h"
#include "lines/ln_wrap.h"
#include "shapes/cmd.h"
#include "shapes/cmd_machine.h"
#include "shapes/dgm_scale.h"
#include "shapes/drawing_context.h"
#include "shapes/events.h"
#include "shapes/handles.h"
#include "shapes/style_elements.h"
#include "shapes/text_style.h"

namespace {


// The static lives inside the function, so it is built on first use and a maker can be installed
// during start-up whatever the order in which other statics are initialised. It starts as an empty
// std::function, which is the null state callers test for.
LineNeighbourMakers::SymbolMaker& SymbolSlot()
{
    static LineNeighbourMakers::SymbolMaker m;
    return m;
}
LineNeighbourMakers::PointMaker& PointSlot()
{
    static LineNeighbourMakers::PointMaker m;
    return m;
}

// Compares without regard to case. The sizes are checked first because std::equal is given no end
// for the second range and would read past a shorter one.
bool Is(const std::wstring& a, const wchar_t* b)
{
    const std::wstring bb(b);
    return a.size() == bb.size() &&
           std::equal(a.begin(), a.end(), bb.begin(), [](wchar_t x, wchar_t y) { return std::towupper(x) == std::towupper(y); });
}

// The cast gives null when the owner is not a kDrawing, so callers need a second source or must
// cope without a drawing.
kDrawing* LnWrapDrawingOf(kCmdMachine& m)
{
    return dynamic_cast<kDrawing*>(m.GetOwner());
}

// The machine's owner wins and the tool context's drawing is only the fallback. Null means no
// scale is known: Triangulate and HandleSetDimension then stop, while HandleProfile keeps a
// default width.
const DgmScale* ScaleOf(kCmdMachine& m, kToolContext* ctx)
{
    if (kDrawing* d = LnWrapDrawingOf(m))
        return &d->GetScale();
    if (ctx && ctx->drawing)
        return ctx->drawing->GetDrawingScale();
    return nullptr;
}

// Looks in the same order as ScaleOf, and asks for the style that applies at the machine's current
// path. The result may be null.
const ksText* EffectiveText(kCmdMachine& m, kToolContext* ctx)
{
    if (kDrawing* d = LnWrapDrawingOf(m))
        return d->GetEffectiveTextStyle(m.GetPath());
    if (ctx && ctx->drawing)
        return ctx->drawing->GetEffectiveTextStyle(m.GetPath());
    return nullptr;
}

// The text after "key=" up to the first ";", CR or LF; empty when missing.
bool LnWrapDimensionValue(const std::wstring& dims, const std::wstring& key, std::wstring& out)
{
    const std::wstring k = key + L"=";
    // Takes the first match anywhere in the string. With "_rotation_=0.5;_length_=100" and the key
    // "_rotation_", the match is at 0, the value starts at 11 and the ";" at 14 ends it, giving
    // "0.5". On a miss out is not touched.
    const size_t at = dims.find(k);
    if (at == std::wstring::npos)
        return false;
    const size_t from = at + k.size();
    const size_t to = dims.find_first_of(L";\r\n", from);
    out = dims.substr(from, to == std::wstring::npos ? std::wstring::npos : to - from);
    return true;
}

// Decimal text in the C locale whatever the process locale.
double ParseDouble(const std::wstring& s)
{
    std::string a;
    // A character outside ASCII becomes "?", which stops the number there: digits before it still
    // count, and a text that begins with it reads as 0.
    for (wchar_t c : s)
        a.push_back(c < 128 ? char(c) : '?');
    double v = 0;
    const char* b = a.c_str();
    // from_chars does not skip leading blanks itself, so without this loop " 1.5" would fail and
    // read as 0.
    while (*b == ' ')
        ++b;
    // Parsing stops at the first character that does not fit, so "1.5 x" gives 1.5. Text without a
    // number, a value out of range and a non-finite value all give 0.
    auto r = std::from_chars(b, a.c_str() + a.size(), v);
    if (r.ec != std::errc())
        return 0.0;
    return std::isfinite(v) ? v : 0.0;
}

// Keeps the container part of a path and zeroes the last element: {7, 42} becomes {7, 0}, and an
// empty path becomes {0}.
std::vector<uint32_t> SameContainer(const std::vector<uint32_t>& path)
{
    std::vector<uint32_t> p = path;
    if (!p.empty())
        p.back() = 0;
    else
        p.push_back(0);
    return p;
}

} // namespace

// Installing an empty function switches the feature off again, since Triangulate makes nothing
// unless both makers are set.
void LineNeighbourMakers::SetSymbol(SymbolMaker maker) { SymbolSlot() = std::move(maker); }
void LineNeighbourMakers::SetFieldPoint(PointMaker maker) { PointSlot() = std::move(maker); }
const LineNeighbourMakers::SymbolMaker& LineNeighbourMakers::Symbol() { return SymbolSlot(); }
const LineNeighbourMakers::PointMaker& LineNeighbourMakers::FieldPoint() { return PointSlot(); }

std::wstring LineString(int id)
{
    return LoadResString(uint32_t(id));
}

void ShowLineError(int id)
{
    DrawingUi().ShowMessage(LineString(id), 0x10);
}

int32_t ClampDimensionSize(int32_t value, const DgmScale& scale)
{
    // The divisor is the number of smallest sizes in one world unit, for instance 24 half inches
    // in a foot or 200 steps of 5 mm in a metre. With worldUnit 2 and unitsPerUnit 1200 the floor
    // is 1200 / 24 = 50, so a value of 10 becomes 50.
    int d = 2;
    switch (scale.worldUnit) {
    case 2: d = 24; break;
    case 3: d = 200; break;
    case 4: d = 32; break;
    case 5: d = 20; break;
    default: d = 2; break;
    }
    int32_t t = std::min<int32_t>(value, 11430000);
    const int32_t floor = int32_t(uint16_t(scale.unitsPerUnit)) / d;
    if (t <= floor)
        t = floor;
    // The last bound matters for coarse scales: 64 units with divisor 32 give a floor of 2, which
    // is raised to 4. Zero and negative values have already been lifted to the floor.
    return std::max<int32_t>(t, 4);
}

// ---- attribute words --------------------------------------------------------------

void kLnWrap::InvalidateArea(kToolContext* ctx) const
{
    if (!ctx)
        return;
    // With a device context the extent is recomputed as drawn; without one only the geometric
    // bounds can be used. Callers that move geometry need this both before and after the change,
    // so that the old and the new place are repainted.
    if (ctx->dc)
        InvalidateShapeRect(*ctx, GetExtent(*ctx->dc, true));
    else
        InvalidateShapeRect(*ctx, GetBounds());
}

// Text and dimension words have their own handlers because they can stop early or add other
// commands. The remaining words describe their change as a lambda and hand it to `whole`, and an
// unknown word goes on to kShape.
void kLnWrap::Exec_Command(event_shapeAttrib& e, kCmdMachine& m)
{
    kToolContext* ctx = e.GetToolContext();
    const std::wstring& w = e.command;
    if (Is(w, L"SETTEXT")) {
        HandleSetText(e, m);
        return;
    }
    if (Is(w, L"SETDIMENSION")) {
        HandleSetDimension(e, m);
        return;
    }
    kDrawing* drawing = LnWrapDrawingOf(m);
    // The recording pattern of the attribute words: snapshot, old area, change, new
    // area, one undo step.
    auto whole = [&](const std::wstring& label, auto&& change, bool geometry) {
        // The snapshot must precede the change, as it is the state that undo restores. If it is
        // null the change lambda never runs, so nothing is altered without an undo step.
        SnapshotPtr snap = NonEmptySnapshot(SaveStateToMemory());
        if (!snap)
            return;
        InvalidateArea(ctx);
        change();
        // Pass true when the change affects the terminators or the outline: the derived figures
        // are then rebuilt and the new area is invalidated too.
        if (geometry) {
            Recalc();
            InvalidateArea(ctx);
        }
        m.AddCommand(new kCmdMorphShape(m.GetOwner(), m.GetPath(), std::move(snap), label));
    };
    // Fills in a size only where the width is still 0, so a width already chosen survives. The
    // multiplier and the user's request are cleared along with it, so they cannot contradict the
    // new width.
    auto defaultWidth = [&] {
        if (Terminator.WidthLu == 0) {
            Terminator.WidthLu = lnTerm::DefaultSize(drawing);
            Terminator.LineWidthMultiplier = 0;
            Terminator.WidthUserRequestLu = 0;
        }
    };
    // A change to the look of the ends would not show on a line without any, so both are switched
    // on; a line with one end keeps just that one.
    auto bothWhenNone = [&] {
        if (!AtStart() && !AtStop())
            FlagWord |= TermAtStart | TermAtStop;
    };
    if (Is(w, L"NEXTTEXTPOSITION")) {
        // Steps through 0 to 5 and returns to 0; a stored value above 5 also restarts at 0.
        whole(LoadResString(5402), [&] { TextPosition = TextPosition >= 5 ? 0 : uint8_t(TextPosition + 1); }, false);
    } else if (Is(w, L"TOGGLEDIMENSIONS")) {
        whole(LoadResString(5613),
              [&] {
                  // Only the lowest bit counts, so the result is 0 or 1 even if another value was
                  // stored: 2 becomes 1 and 3 becomes 0.
                  DimensionFlag = uint8_t(1 - (DimensionFlag & 1));
                  ksText* t = GetTextElement();
                  // Switching on creates the text element if needed and fills it with the
                  // formatted length. Switching off empties the text but keeps the element, so its
                  // style is still there the next time. The layout is invalidated only when the
                  // text really changes.
                  if (DimensionFlag == 1) {
                      if (!t)
                          t = EnsureTextElement(m.GetOwner(), m.GetPath());
                      const std::wstring s = FormatLength(ScaleOf(m, ctx));
                      if (t && t->TheText != s) {
                          t->SetText(s);
                          t->InvalidateLayout();
                      }
                  } else if (t && !t->TheText.empty()) {
                      t->SetText(L"");
                      t->InvalidateLayout();
                  }
              },
              false);
    } else if (Is(w, L"LINEWIDTH")) {
        // The weight is stored in 16 bits; without the clamp 65536 would wrap to 0.
        const int n = std::clamp(e.number1, 0, 0xFFFF);
        whole(LoadResString(5533),
              [&] {
                  // Must run before SetLineWeight: it is given both the old weight, read from the
                  // style here, and the new one. After the style is changed the two would be the
                  // same.
                  Terminator.AdjustToLineWeight(Outline, DrawnLineWeight(), n, drawing, AtStart(), AtStop());
                  GetStyle().SetLineWeight(uint16_t(n));
              },
              true);
    } else if (Is(w, L"AR_SHN")) {
        whole(LoadResString(5517),
              [&] {
                  // The ends cycle from none to start only, then stop only, then both, then none
                  // again.
                  const bool a = AtStart(), z = AtStop();
                  bool na = false, nz = false;
                  if (!a && !z)
                      na = true;
                  else if (a && !z)
                      nz = true;
                  else if (!a && z)
                      na = nz = true;
                  defaultWidth();
                  FlagWord = (FlagWord & ~(TermAtStart | TermAtStop)) | (na ? TermAtStart : 0) | (nz ? TermAtStop : 0);
                  // An end that is switched on needs a style other than 0, so a line that never
                  // had one gets style 1.
                  if ((na || nz) && Terminator.Style == 0)
                      Terminator.Style = 1;
              },
              true);
    } else if (Is(w, L"AR_STN")) {
        whole(LoadResString(5515),
              [&] {
                  // Cycles 1, 2, 3 and back to 1. Style 0 leads to 1 and is never chosen again
                  // here; AR_SHN is the word that takes the ends away.
                  Terminator.Style = Terminator.Style >= 3 ? 1 : uint8_t(Terminator.Style + 1);
                  bothWhenNone();
                  defaultWidth();
              },
              true);
    } else if (Is(w, L"AR_WIDTH")) {
        whole(LoadResString(5516),
              [&] {
                  const int weight = DrawnLineWeight();
                  int32_t width = e.number1;
                  // The terminator is at least twice as wide as the line: with weight 30 a request
                  // of 50 becomes 60. The comparison is done in 64 bits so that doubling cannot
                  // overflow in it.
                  if (int64_t(width) <= 2 * int64_t(weight))
                      width = 2 * weight;
                  Terminator.WidthLu = width;
                  Terminator.LineWidthMultiplier = 0;
                  Terminator.WidthUserRequestLu = 0;
                  // Reached with 0 when the line weight is 0 and the request was zero or negative;
                  // the drawing's default size is used then.
                  if (Terminator.WidthLu == 0)
                      Terminator.WidthLu = lnTerm::DefaultSize(drawing);
                  if (Terminator.Style == 0)
                      Terminator.Style = 1;
                  bothWhenNone();
              },
              true);
    } else {
        kShape::Exec_Command(e, m);
    }
}

void kLnWrap::HandleSetText(event_shapeAttrib& e, kCmdMachine& m)
{
    const std::wstring& v = e.value1;
    // Without a snapshot nothing happens at all, the triangulation included.
    SnapshotPtr snap = NonEmptySnapshot(SaveStateToMemory());
    if (!snap)
        return;
    // A text such as "=12,15=" asks for a triangulation. Every "=" is stripped, inner ones too,
    // and a comma must remain. The flow then continues, so the typed text also becomes the line's
    // text, whatever the triangulation did.
    if (v.size() >= 2 && v.front() == L'=' && v.back() == L'=') {
        std::wstring t;
        for (wchar_t c : v)
            if (c != L'=')
                t.push_back(c);
        if (t.find(L',') != std::wstring::npos)
            Triangulate(t, e, m);
    }
    kToolContext* ctx = e.GetToolContext();
    InvalidateArea(ctx);
    // An existing element only has its text replaced and keeps its look. The background colour and
    // include bit below are set just for an element created here.
    if (ksText* t = GetTextElement()) {
        if (t->TheText != v) {
            t->SetText(v);
            t->InvalidateLayout();
        }
    } else if (ksText* made = EnsureTextElement(m.GetOwner(), m.GetPath())) {
        made->SetText(v);
        made->SetBkColorOwn(viColor(0xFFFFFF, 0));
        made->IncludeBits |= 0x2;
    }
    m.AddCommand(new kCmdMorphShape(m.GetOwner(), m.GetPath(), std::move(snap), LoadResString(5532)));
}

// Takes this line as the base S-E of a triangle and the two typed lengths as the other sides, the
// first from S and the second from E. The circles around S and E meet at the possible third
// corners. With S (0,0), E (400,0) and lengths 300 and 500 these are (0,300) and (0,-300). One
// group is added for each corner.
void kLnWrap::Triangulate(const std::wstring& fields, event_shapeAttrib& e, kCmdMachine& m)
{
    kToolContext* ctx = e.GetToolContext();
    const DgmScale* scale = ScaleOf(m, ctx);
    const size_t comma = fields.find(L',');
    // The second length ends at the next comma, so "12,15,9" uses 12 and 15 and ignores the rest.
    std::wstring f2 = fields.substr(comma + 1);
    f2 = f2.substr(0, f2.find(L','));
    int32_t d1 = 0, d2 = 0;
    if (!scale || !scale->ParseUserLength(fields.substr(0, comma), d1) || !scale->ParseUserLength(f2, d2))
        return;
    const SPoint S = Outline.GetStartPoint(), E = Outline.GetEndPoint();
    SPoint i1, i2;
    // The circles do not meet when the lengths cannot close a triangle over this base. The user is
    // told, and no shapes are added.
    if (IntersectCircles(S, d1, E, d2, i1, i2) == 0) {
        ShowLineError(5485);
        return;
    }
    // R lies beside the middle of the line, one line length away. The corner nearer to it becomes
    // q1, so which corner comes first depends on the line and not on the order IntersectCircles
    // returned.
    const SPoint R = Outline.OffsetPerpendicular(Outline.GetMidPoint(), SafeLengthOf());
    SPoint q1 = i1, q2 = i2;
    if (SPoint::DistanceSquared(i2, R) < SPoint::DistanceSquared(i1, R))
        std::swap(q1, q2);
    const auto& symbol = LineNeighbourMakers::Symbol();
    const auto& point = LineNeighbourMakers::FieldPoint();
    if (!symbol || !point)
        return;
    // The new shapes go to the field measurements layer if the drawing has one, otherwise to the
    // layer id at the front of this line's path, or 0 for an empty path.
    uint32_t layerId = m.GetPath().empty() ? 0 : m.GetPath().front();
    if (kDrawing* d = LnWrapDrawingOf(m)) {
        kLayer* layer = nullptr;
        if (d->FindFieldMeasurementsLayer(layer) && layer)
            layerId = uint32_t(layer->GetId());
    }
    LOGFONTW font;
    InitDefaultLogFont(font);
    // The effective style's font replaces the default only when its include bit 0x10 is set.
    if (const ksText* eff = EffectiveText(m, ctx))
        if (eff->IncludeBits & 0x10)
            font = eff->Font;
    // Builds one side of the triangle as a line that shows its own length, with DimensionFlag 1
    // and a text element in the chosen font.
    auto dimLine = [&](const SPoint& a, const SPoint& b) {
        auto l = std::make_unique<kLnWrap>(a, b, SPoint(0, 0));
        l->DimensionFlag = 1;
        l->GetStyle().InsertAfter(std::make_unique<ksText>(font, 1, 1));
        return l;
    };
    const SPoint groups[2][3] = {{S, q1, E}, {q2, S, E}};
    for (int g = 0; g < 2; ++g) {
        const SPoint q = g == 0 ? q1 : q2;
        std::vector<std::unique_ptr<kShape>> shapes;
        // The second group runs its sides the other way round: S to q1 to E in the first, E to q2
        // to S in the second.
        if (g == 0) {
            shapes.push_back(dimLine(S, q));
            shapes.push_back(dimLine(q, E));
        } else {
            shapes.push_back(dimLine(q, S));
            shapes.push_back(dimLine(E, q));
        }
        (void)groups;
        kShape* pt = point(q, 2, 1);
        if (!pt)
            return;
        // The list owns the point from here on, so an early return frees it with the two lines.
        // The symbol maker takes over whatever the list holds.
        shapes.emplace_back(pt);
        kShape* sym = symbol(shapes);
        if (!sym)
            return;
        sym->GetStyle().SetLineWeight(0);
        // Each group is its own add command, so the two corners are undone separately.
        m.AddCommand(new kCmdAddShape(m.GetOwner(), {layerId, 0}, sym, false, false));
    }
}

// Gives 0 for an empty, negative or non-finite length, so the reference point in Triangulate then
// stays at the midpoint distance 0.
double kLnWrap::SafeLengthOf() const
{
    const double l = Outline.GetLength();
    return std::isfinite(l) && l > 0 ? l : 0.0;
}

void kLnWrap::HandleSetDimension(event_shapeAttrib& e, kCmdMachine& m)
{
    const std::wstring& key = e.value1;
    const std::wstring dims = Qry_DimensionString();
    // Rotation is not a property of the figure but a turn about the centre, so it goes through
    // kCmdRotate and needs no snapshot here.
    if (key == L"_rotation_") {
        std::wstring v;
        double r = -1.0;
        if (LnWrapDimensionValue(dims, L"_rotation_", v))
            r = ParseDouble(v);
        if (r == -1.0)
            return;
        // The request is in whole degrees and absolute, while the command turns by a difference in
        // radians. With a present rotation of 0.5 and a request of 90 the turn is 1.5708 - 0.5 =
        // 1.0708. A request of 450 counts as 90.
        const double angle = double(e.number1 % 360) * std::numbers::pi / 180.0 - r;
        m.AddCommand(new kCmdRotate(m.GetOwner(), m.GetPath(), angle, GetCenter()));
        return;
    }
    if (key != L"_length_" && key != L"_chord_" && key != L"_ordinate_" && key != L"_radius_")
        return;
    outlineFigure* base = GetBaseFigure();
    auto* ln = dynamic_cast<olLn*>(base);
    auto* arc = dynamic_cast<olArc*>(base);
    // Only a single line or arc has these dimensions; with another base figure nothing happens.
    if (!ln && !arc)
        return;
    const DgmScale* scale = ScaleOf(m, e.GetToolContext());
    if (!scale)
        return;
    // The two snapshot kinds are not interchangeable: SaveBodyToMemory goes with
    // kCmdMorphPosition, and SaveStateToMemory with kCmdMorphShape.
    SnapshotPtr snap = NonEmptySnapshot(SaveBodyToMemory());
    if (!snap)
        return;
    kToolContext* ctx = e.GetToolContext();
    // The old rectangle is only remembered here, because SetDimension may refuse the value. In
    // that case there is neither a repaint nor an undo step.
    const WorldRect oldArea = ctx && ctx->dc ? GetExtent(*ctx->dc, false) : GetBounds();
    const bool changed = ln ? olLn::SetDimension(*ln, *scale, key, e.number1)
                            : olArc::SetDimension(*arc, *scale, key, e.number1);
    if (!changed)
        return;
    Recalc();
    if (ctx) {
        InvalidateShapeRect(*ctx, oldArea);
        InvalidateArea(ctx);
    }
    m.AddCommand(new kCmdMorphPosition(m.GetOwner(), m.GetPath(), std::move(snap), e.value2));
    // The cached handles still have the positions from before the change.
    GetStyle().RemoveHandleCache();
}

// ---- command ids ------------------------------------------------------------------

void kLnWrap::Ntfy_event(event_cmd& e, kCmdMachine& m)
{
    switch (e.command) {
    case 33243:
    case 33240:
    case 33245:
    case 33244:
        HandleProfile(e, m);
        return;
    case 40080:
    case 40081:
        HandleSplitMerge(e, m);
        return;
    case 33260:
        HandleDuplicate(e, m);
        return;
    case 33282:
        HandleClose(e, m);
        return;
    case 33350:
        m.AddCommand(new kCmdEditStyle(m.GetOwner(), m.GetPath(), LineString(5813), {1021, 1022}));
        return;
    case 33353:
        HandleMirror(e, m);
        return;
    default:
        kShape::Ntfy_event(e, m);
    }
}

void kLnWrap::HandleProfile(event_cmd& e, kCmdMachine& m)
{
    SnapshotPtr snap = NonEmptySnapshot(SaveBodyToMemory());
    if (!snap)
        return;
    kToolContext* ctx = e.GetToolContext();
    // The points are read before the outline is replaced, as the new figure is built from them.
    // Start and end are kept by every profile, so the line stays where it was attached.
    const SPoint S = Outline.GetStartPoint(), M = Outline.GetMidPoint(), E = Outline.GetEndPoint();
    InvalidateArea(ctx);
    std::unique_ptr<outlineFigure> next;
    switch (e.command) {
    case 33243:
        next = std::make_unique<olLn>(S, E);
        break;
    case 33240:
        next = std::make_unique<olArc>(S, E, uint8_t(0), SPoint(0, 0));
        break;
    case 33245:
    // HandleSplitMerge sends 40080 here for an arc, so splitting an arc gives a chain through its
    // start, midpoint and end.
    case 40080:
        next = std::make_unique<olPolyArc>(std::vector<SPoint>{S, M, E});
        break;
    case 33244: {
        int32_t W = 50;
        if (const DgmScale* sc = ScaleOf(m, ctx))
            W = sc->ReadLengthSetting(L"StreetDefaults", L"TravelLaneWidth", L"10 ft", 50);
        const double L = SPoint::Distance(S, E);
        // The offset is the smaller of half the lane width and a quarter of the distance S-E, so a
        // short line does not bulge too far. With W = 120 a distance of 1000 gives 60, and a
        // distance of 200 gives 50.
        const double off = L * 0.25 > W * 0.5 ? W * 0.5 : L * 0.25;
        next = std::make_unique<olOffsetArc>(olArc(S, E, uint8_t(0), SPoint(0, 0)), off, 1.33, 0.5);
        break;
    }
    default:
        return;
    }
    Outline.SetFigure(std::move(next));
    Recalc();
    InvalidateArea(ctx);
    m.AddCommand(new kCmdMorphPosition(m.GetOwner(), m.GetPath(), std::move(snap), LineString(5535)));
}

void kLnWrap::HandleSplitMerge(event_cmd& e, kCmdMachine& m)
{
    outlineFigure* base = GetBaseFigure();
    if (auto* chain = dynamic_cast<olPolyArc*>(base)) {
        SnapshotPtr snap = NonEmptySnapshot(SaveBodyToMemory());
        if (!snap)
            return;
        kToolContext* ctx = e.GetToolContext();
        InvalidateArea(ctx);
        // The edit is made on a copy, which then replaces the outline. The copy must be taken
        // first, and `chain` must not be used after SetFigure because it points into the outline
        // being replaced.
        auto copy = std::make_unique<olPolyArc>(*chain);
        if (e.command == 40080)
            copy->SplitSegment(e.point);
        else
            copy->MergeSegments(e.point);
        Outline.SetFigure(std::move(copy));
        Recalc();
        InvalidateArea(ctx);
        m.AddCommand(new kCmdMorphPosition(m.GetOwner(), m.GetPath(), std::move(snap), LineString(e.command)));
        return;
    }
    // An arc is not a chain yet and cannot be split in place, so it is turned into one. Merging
    // has no meaning for it and is ignored.
    if (e.command == 40080 && dynamic_cast<olArc*>(base))
        HandleProfile(e, m);
}

void kLnWrap::HandleDuplicate(event_cmd& e, kCmdMachine& m)
{
    (void)e;
    // The new kLnWrap takes ownership of the parallel figure. It is built from the outline alone,
    // so it starts with default attributes. When no parallel can be made, nothing is added.
    outlineFigure* par = Outline.CreateParallel(250);
    if (!par)
        return;
    m.AddCommand(new kCmdAddShape(m.GetOwner(), SameContainer(m.GetPath()), new kLnWrap(par), true, true));
}

void kLnWrap::HandleClose(event_cmd& e, kCmdMachine& m)
{
    (void)e;
    auto* chain = dynamic_cast<olPolyArc*>(GetBaseFigure());
    if (!chain)
        return;
    // The closed shape is built and given this line's attributes before the delete command is
    // added, so nothing has to be read from the line after its removal. The new shape is then
    // added at the same path.
    auto* wrap = new kCfWrap(new cfPolyg(*chain));
    wrap->CopyAttributesFrom(*this);
    wrap->Flags = 0;
    m.AddCommand(new kCmdDelete(m.GetOwner(), m.GetPath(), LineString(5551)));
    m.AddCommand(new kCmdAddShape(m.GetOwner(), m.GetPath(), wrap, true, true));
}

void kLnWrap::HandleMirror(event_cmd& e, kCmdMachine& m)
{
    auto* chain = dynamic_cast<olPolyArc*>(GetBaseFigure());
    if (!chain)
        return;
    // The whole shape: undo must take the mirrored-drag flag back with the chain.
    SnapshotPtr snap = NonEmptySnapshot(SaveStateToMemory());
    if (!snap)
        return;
    // The chain is mirrored in place, not as a copy, so the snapshot above is the only record of
    // its former shape.
    chain->Mirror();
    FlagWord |= LnShapeFlag::SymmetricDrag;
    Recalc();
    InvalidateArea(e.GetToolContext());
    m.AddCommand(new kCmdMorphShape(m.GetOwner(), m.GetPath(), std::move(snap), LineString(5552)));
}

// ---- mouse ------------------------------------------------------------------------

void kLnWrap::Ntfy_mouse(event_mouse& e, kCmdMachine& m)
{
    if (e.kind != MouseKind::RightUp) {
        kShape::Ntfy_mouse(e, m);
        return;
    }
    // Both keys are needed for direct point editing; a right click with just one of them still
    // opens the menu.
    if ((e.keyFlags & KeyFlag::Shift) && (e.keyFlags & KeyFlag::Ctrl))
        HandleEditPoint(e, m);
    else
        ShowMenu(e, m);
}

void kLnWrap::ShowMenu(event_mouse& e, kCmdMachine& m)
{
    kToolContext* ctx = e.GetToolContext();
    if (!ctx)
        return;
    const int menu = GetContextMenuId(&e, &m);
    std::vector<kMenuItem> extra;
    SPoint at = e.point;
    if (const CHandlePoint* h = FindHitHandle(e.point, ctx->dc)) {
        // The click is moved to the exact handle position, since the tests below compare points
        // for equality and the menu receives this point as well.
        at = h->position;
        outlineFigure* base = GetBaseFigure();
        int id = 0;
        if (auto* chain = dynamic_cast<olPolyArc*>(base)) {
            // An inner vertex offers the merge and a handle between vertices the split. In a chain
            // S, M, E the handle at M gives 40081 and those at S and E give nothing, as there is
            // no second segment to join there.
            if (chain->IsVertex(at)) {
                if (chain->Segments.size() >= 2 && !(at == chain->GetStartPoint()) && !(at == chain->GetEndPoint()))
                    id = 40081;
            } else {
                id = 40080;
            }
        } else if (auto* arc = dynamic_cast<olArc*>(base)) {
            // The end points of an arc offer nothing; its other handles offer the split, which
            // ends in HandleProfile.
            if (!(at == arc->PtStart) && !(at == arc->PtStop))
                id = 40080;
        }
        if (id) {
            extra.push_back({0, L""});
            extra.push_back({id, LineString(id)});
        }
    }
    FigureUi().ShowContextMenu(*ctx, menu, extra, at);
}

void kLnWrap::HandleEditPoint(event_mouse& e, kCmdMachine& m)
{
    kToolContext* ctx = e.GetToolContext();
    const CHandlePoint* h = FindHitHandle(e.point, ctx ? ctx->dc : nullptr);
    if (!h)
        return;
    // A copy, so the position stays valid when the handles are rebuilt or their cache is dropped
    // below.
    const SPoint at = h->position;
    SnapshotPtr snap = NonEmptySnapshot(SaveBodyToMemory());
    if (!snap)
        return;
    const WorldRect oldArea = ctx && ctx->dc ? GetExtent(*ctx->dc, false) : GetBounds();
    // When the outline has nothing to edit at this point the snapshot is simply discarded, and no
    // undo step appears.
    if (!Outline.EditPointAt(at))
        return;
    Recalc();
    if (ctx) {
        InvalidateShapeRect(*ctx, oldArea);
        InvalidateArea(ctx);
    }
    m.AddCommand(new kCmdMorphPosition(m.GetOwner(), m.GetPath(), std::move(snap), LineString(6100)));
    GetStyle().RemoveHandleCache();
}
