// kCallout: archive (own schema, older arrow markers), layout of the text box,
// drawing, handles and drags, the creation gesture and the attribute commands.
#include "lines/callout.h"

#include <numbers>
#include <algorithm>
#include <cmath>

#include "core/res_string.h"
#include "core/text_util.h"
#include "core/vi_color.h"
#include "drawing/drawing.h"
#include "figures/figure_ui.h"
#include "platform/archive/archive.h"
#include "shapes/cmd.h"
#include "shapes/cmd_machine.h"
#include "shapes/drawing_context.h"
#include "shapes/events.h"
#include "shapes/handles.h"
#include "shapes/matrix.h"
#include "shapes/style_elements.h"
#include "shapes/style_selector.h"

// Keeps a leader line, a text box and an end mark consistent with one another while the callout is
// loaded, edited and drawn. The box is derived data: LayoutTextBox measures the text on a drawing
// context and places the box from the leader's PtStop. Code that changes the geometry without a
// context sets m_layoutPending, and a later draw or extent query lays the box out again. Term is
// derived from the leader and the line weight, so RebuildTerm has to follow a change of either.
// Drags and the creation gesture move the leader, then draw through the same layout. Attribute
// commands snapshot the old state first and hand it to an undoable morph command.
IMPLEMENT_SERIAL(kCallout, kShape, kCallout::kOwnSchema | VERSIONABLE_SCHEMA)

namespace {

const wchar_t kPlaceholder[] = L"(new note)";

// World y grows upward, so the top edge gains g while the bottom edge loses it. The additions
// saturate, which keeps a rectangle at the edge of the coordinate range from wrapping round.
WorldRect Grown(WorldRect r, int32_t g)
{
    r.left = SaturatingAdd(r.left, -int64_t(g));
    r.right = SaturatingAdd(r.right, g);
    r.top = SaturatingAdd(r.top, g);
    r.bottom = SaturatingAdd(r.bottom, -int64_t(g));
    return r;
}

// Having one positive extent is enough to count as non-empty, so the bounds of an exactly
// horizontal or vertical line, which have no height or no width, are still kept.
bool IsEmptyRect(const WorldRect& r) { return !(r.right > r.left || r.top > r.bottom); }

// Skips only the all-zero rectangle of a box that was never set, which would otherwise pull the
// extent to the world origin. A degenerate rectangle anywhere else is still united.
void Unite(WorldRect& r, const WorldRect& o)
{
    if (IsEmptyRect(o) && o.left == 0 && o.top == 0 && o.right == 0 && o.bottom == 0)
        return;
    RectUnion(r, o);
}

// Yields null when the machine's owner is not a kDrawing, and the Term calls below receive that
// null as it is.
const kDrawing* DrawingOf(kCmdMachine& m) { return dynamic_cast<const kDrawing*>(m.GetOwner()); }

// A NaN or infinity read from an archive would spread through every later rotation and layout, so
// it becomes 0.
double SanitizeAngle(double a) { return std::isfinite(a) ? a : 0.0; }

} // namespace

// ---- construction -------------------------------------------------------------------

kCallout::kCallout() : Leader(SPoint(0, 0), SPoint(0, 0)), m_box(SPoint(0, 0), 0, 0, 0.0)
{
    Term.Reset();
    ApplyDefaultStyle();
}

kCallout::kCallout(const olLn& leader) : Leader(leader), m_box(leader.PtStop, 10, 10, 0.0)
{
    Term.Reset();
    ApplyDefaultStyle();
}

// The kShape base is default-constructed rather than copied, so the shape attributes have to be
// brought over by CopyAttributesFrom. The box is copied as a first estimate, but the copy is
// marked pending and measures its own text before relying on it.
kCallout::kCallout(const kCallout& o)
    : kShape(), Leader(o.Leader), TextAngle(o.TextAngle), CalloutStyle(o.CalloutStyle), m_box(o.m_box)
{
    Term.CopyFrom(o.Term);
    m_layoutScale = 0.0;
    m_layoutPending = 1;
    CopyAttributesFrom(o);
}

kCallout::~kCallout() = default;

void kCallout::ApplyDefaultStyle()
{
    kStyle& s = GetStyle();
    s.SetBkColor(viColor(0xFFFFFF));
    s.SetBkMode(OPAQUE);
    s.SetRop2(R2_COPYPEN);
    s.SetFillColorRGB(0xFFFFFF, 1, 0);
}

void kCallout::RebuildTerm() { Term.RebuildWithWeight(DrawnLineWeight(), Leader, true, false); }

// ---- archive ------------------------------------------------------------------------

void kCallout::SerializeGeometry(CArchive& ar)
{
    Leader.Serialize(ar);
    if (ar.IsStoring()) {
        ar << TextAngle;
    } else {
        ar >> TextAngle;
        TextAngle = SanitizeAngle(TextAngle);
        m_layoutPending = 1;
    }
}

// The order of the fields is the file format: base shape, leader and angle, own schema byte,
// callout style, terminator. Storing and loading must change together.
void kCallout::Serialize(CArchive& ar)
{
    // The class schema must be asked before any nested object is read.
    const uint32_t objectSchema = ar.IsLoading() ? ar.GetObjectSchema() : kOwnSchema;
    kShape::Serialize(ar);
    SerializeGeometry(ar);
    if (ar.IsStoring()) {
        ar << kOwnSchema;
        ar << CalloutStyle;
        Term.Serialize(ar);
        return;
    }
    // Older objects carry no schema byte, so they count as schema 1. The byte is read when the
    // object's schema is 2 or more, or when the data comes from shared memory.
    uint8_t own = 1;
    if (objectSchema >= 2 || ar.m_fromSharedMemory)
        ar >> own;
    ar >> CalloutStyle;
    if (own >= 2) {
        Term.Serialize(ar);
    } else {
        Term.Reset();
        // Schema 1 kept its arrow as a text property instead of a terminator. A value of 1 becomes
        // terminator style 1, and the property is then emptied because Term now holds the arrow.
        if (own == 1) {
            const std::wstring marker = GetProperty(kLegacyArrowProperty);
            if (!marker.empty() && std::wcstol(marker.c_str(), nullptr, 10) == 1) {
                Term.Style = 1;
                // The halving is an integer division: a weight of 25 gives 12 * 8 = 96. A weight
                // of 0 or 1 gives 0, which Draw later replaces with a default width.
                Term.WidthLu = (DrawnLineWeight() / 2) * 8;
                Term.LineWidthMultiplier = 0.0;
                Term.WidthUserRequestLu = 0;
                SetProperty(kLegacyArrowProperty, L"");
            }
        }
    }
    m_layoutPending = 1;
}

// ---- layout -------------------------------------------------------------------------

void kCallout::LayoutTextBox(SDC& dc)
{
    kStyleSelector sel(dc, GetStyle());
    std::wstring text = GetText();
    // An empty note is measured with the placeholder, so its box stays large enough to see and
    // grab. Draw does not paint that placeholder.
    if (text.empty())
        text = kPlaceholder;
    SIZE size{1, 1};
    if (!dc.GetTextExtentPoint32W(text, &size) || size.cx < 0 || size.cy < 0)
        size = SIZE{1, 1};
    int64_t margin = 0;
    TEXTMETRICW tm;
    if (dc.GetTextMetricsW(&tm) && tm.tmHeight != 0)
        margin = std::llabs(int64_t(tm.tmHeight) / 5);
    else
        margin = int64_t(std::ceil(std::clamp(dc.GetWorldPerPixel(), 0.0, 1e6) * 8));
    const int64_t w = DrawnLineWeight();
    const int32_t width = int32_t(std::clamp<int64_t>(size.cx + w + margin, 0, INT32_MAX));
    const int32_t height = int32_t(std::clamp<int64_t>(size.cy + w + margin, 0, INT32_MAX));
    SPoint centre = Leader.PtStop;
    // With a level leader in style 1 the box is raised by half its height, so its unrotated lower
    // edge lies at the leader's level and the underline continues the line. In the other cases the
    // box is centred on the leader's end.
    if (Leader.PtStart.y == Leader.PtStop.y && CalloutStyle == 1)
        centre.y = SaturatingAdd(Leader.PtStop.y, height / 2);
    m_box.Set(centre, width, height, TextAngle);
    m_layoutScale = dc.GetWorldPerPixel();
    m_layoutPending = 0;
}

// Without a context the layout simply stays pending, and the next draw or extent query completes
// it.
void kCallout::LayoutOn(kToolContext* ctx)
{
    m_layoutPending = 1;
    if (ctx && ctx->dc)
        LayoutTextBox(*ctx->dc);
}

// ---- geometry -----------------------------------------------------------------------

void kCallout::Transform(const Matrix& m)
{
    const SPoint c = m_box.GetBoxCenter();
    SPoint r(SaturatingAdd(c.x, 1000), c.y);
    r.RotateAbout(TextAngle, c);
    SPoint c2 = c, r2 = r;
    c2.Transform(m);
    r2.Transform(m);
    TextAngle = NormalizeAngle(std::numbers::pi - LineAngle(r2, c2), 3);
    Leader.Transform(m);
    Term.TransformWidth(m);
    RebuildTerm();
    m_box.Set(c2, m_box.GetWidth(), m_box.GetHeight(), TextAngle);
    m_layoutPending = 1;
}

// The style is scaled first because RebuildTerm reads the drawn line weight from it.
void kCallout::Scale(double factor)
{
    GetStyle().Scale(factor);
    Leader.Scale(factor);
    if (m_box.GetWidth() > 0)
        m_box.Scale(factor);
    Term.ScaleWidth(factor);
    RebuildTerm();
    m_layoutPending = 1;
}

// The box moves along with the leader, so hit tests and bounds that run before the next layout
// already find it in the new place.
void kCallout::Offset(int32_t dx, int32_t dy)
{
    const int32_t d[2] = {dx, dy};
    Leader.Offset(d);
    m_box.Offset(d);
    Term.ClearFigures();
    RebuildTerm();
    m_layoutPending = 1;
}

// TextAngle is left alone here, as in RotateAbout and the two mirror methods: the leader swings,
// while the text keeps its direction.
void kCallout::Rotate(double angle)
{
    Leader.RotateAbout(angle, Leader.PtStart);
    RebuildTerm();
    m_layoutPending = 1;
}

void kCallout::RotateAbout(double angle, const SPoint& centre)
{
    Leader.RotateAbout(angle, centre);
    RebuildTerm();
    m_layoutPending = 1;
}

void kCallout::MirrorAboutVertical(int32_t x)
{
    Leader.MirrorAboutVertical(x);
    RebuildTerm();
    m_layoutPending = 1;
}

void kCallout::MirrorAboutHorizontal(int32_t y)
{
    Leader.MirrorAboutHorizontal(y);
    RebuildTerm();
    m_layoutPending = 1;
}

// Works without a context and therefore uses the box as last laid out, even if a layout is
// pending. GetExtent is the variant that measures first. A box of zero size is left out.
WorldRect kCallout::GetBounds() const
{
    WorldRect r = Leader.GetBoundRect();
    if (m_box.GetWidth() != 0 || m_box.GetHeight() != 0)
        RectUnion(r, m_box.GetBoundRect());
    return Grown(r, DrawnLineWeight() / 2 + 1);
}

WorldRect kCallout::GetExtent(SDC& dc, bool force) const
{
    // Layout is a cache refresh, so it is done through a const_cast. A caller holding a const
    // callout can still see the box change during this call.
    auto* self = const_cast<kCallout*>(this);
    if (force || m_layoutPending)
        self->LayoutTextBox(dc);
    WorldRect r = Leader.GetBoundRect();
    Unite(r, m_box.GetBoundRect());
    return Grown(r, DrawnLineWeight() / 2 + 1);
}

bool kCallout::HitTest(const SPoint& p, int tolerance) const
{
    if (m_box.HitTest(p, tolerance) || m_box.Contains(p) || Term.HitTest(p, double(tolerance)))
        return true;
    // A thick leader can be hit across its whole drawn width: with a weight of 50 and a tolerance
    // of 3, the reach is 26.
    return Leader.HitTest(p, std::max(tolerance, DrawnLineWeight() / 2 + 1));
}

double kCallout::DistanceTo(const SPoint& p) const
{
    const double d = std::min(Leader.DistanceTo(p), m_box.DistanceTo(p));
    // Written as a test for d > 0 so that a negative or NaN distance also comes back as 0.
    return d > 0 ? d : 0.0;
}

// ---- drawing ------------------------------------------------------------------------

void kCallout::Draw(SDC& dc)
{
    kStyleSelector sel(dc, GetStyle());
    m_layoutScale = dc.GetWorldPerPixel();
    LayoutTextBox(dc);
    // The width found here is stored in Term, not used just once, so later draws and a later save
    // see the same value.
    if (Term.Style != 0 && Term.WidthLu == 0) {
        // The drawing's default arrow size, else the current font's height.
        Term.WidthLu = lnTerm::DefaultSize(dynamic_cast<const kDrawing*>(dc.m_drawing));
        if (Term.WidthLu <= 0) {
            LOGFONTW lf;
            dc.GetLogFont(lf);
            Term.WidthLu = std::abs(int32_t(std::clamp<int64_t>(lf.lfHeight, -INT32_MAX, INT32_MAX)));
        }
    }
    // The leader stops under the mark: W for the arrowheads, half of it for style 2.
    const double inset = Term.Style == 1 || Term.Style == 3 ? double(Term.WidthLu)
                         : Term.Style == 2                  ? 0.5 * Term.WidthLu
                                                            : 0.0;
    auto drawLeader = [&] {
        if (inset <= 0) {
            Leader.Draw(dc);
            return;
        }
        std::unique_ptr<olLn> cut(Leader.CreateTrimmed(inset, 0.0));
        // When trimming yields no line, no leader is drawn and the mark stands alone.
        if (cut)
            cut->Draw(dc);
    };
    auto fillOnly = [&] {
        kStyle noLine;
        noLine.SetLineColorRGB(COLORREF(-1), 0);
        kStyleSelector inner(dc, noLine);
        m_box.Draw(dc);
    };
    const bool horizontal = Leader.PtStart.y == Leader.PtStop.y;
    switch (CalloutStyle) {
    case 0:
        drawLeader();
        m_box.Draw(dc);
        break;
    case 1: {
        // A sloping leader ends at the box centre, so it goes first and a filled box hides its
        // inner part. A level one runs along the box edge, where the fill could cover it, so it is
        // drawn afterwards.
        if (!horizontal)
            drawLeader();
        fillOnly();
        if (horizontal)
            drawLeader();
        const SPointQuad& q = m_box.Corners();
        dc.MoveTo(q.pt[1]);
        dc.LineTo(q.pt[2]);
        break;
    }
    case 3:
        drawLeader();
        fillOnly();
        break;
    // Any other style paints neither leader nor box, but the text and the mark below are still
    // drawn.
    default:
        break;
    }
    const std::wstring text = GetText();
    if (!text.empty()) {
        const SPoint c = m_box.GetBoxCenter();
        const int32_t hw = m_box.GetWidth() / 2, hh = m_box.GetHeight() / 2;
        // The rectangle is the unrotated box around its centre, and the turn is passed separately
        // as TextAngle. Using the rotated corners here would apply the angle twice.
        const WorldRect rect{SaturatingAdd(c.x, -int64_t(hw)), SaturatingAdd(c.y, hh), SaturatingAdd(c.x, hw),
                             SaturatingAdd(c.y, -int64_t(hh))};
        SPointQuad quad;
        dc.DrawTextLines(quad, {text}, rect, TextAngle);
    }
    if (Term.Style != 0) {
        // Needed here because the width may just have been chosen above, and dragging an end of
        // the leader moves it without rebuilding the mark.
        RebuildTerm();
        Term.Draw(dc);
    }
}

void kCallout::DrawSelection(SDC& dc)
{
    // A change of zoom alters the measured text, so a box laid out at another scale is not reused.
    if (m_layoutPending || dc.GetWorldPerPixel() != m_layoutScale)
        LayoutTextBox(dc);
    Leader.Draw(dc);
    const SPointQuad& q = m_box.Corners();
    dc.MoveTo(q.pt[0]);
    // The index wraps to corner 0 on the last step, which closes the outline.
    for (int i = 1; i <= 4; ++i)
        dc.LineTo(q.pt[i % 4]);
}

// Lays out unconditionally because the leader moves between two calls during a gesture, and the
// box has to follow its end.
void kCallout::DrawTracking(SDC& dc)
{
    m_layoutScale = dc.GetWorldPerPixel();
    LayoutTextBox(dc);
    Leader.Draw(dc);
    const SPointQuad& q = m_box.Corners();
    dc.MoveTo(q.pt[0]);
    for (int i = 1; i <= 4; ++i)
        dc.LineTo(q.pt[i % 4]);
}

void kCallout::DrawDragFeedback(SDC& dc, int pass)
{
    (void)pass;
    if (DragTrackerOf(*this))
        DrawTracking(dc);
}

// ---- handles and drags --------------------------------------------------------------

void kCallout::BuildHandles(SDC& dc, std::vector<std::unique_ptr<CHandlePoint>>& out) const
{
    if (m_layoutPending)
        const_cast<kCallout*>(this)->LayoutTextBox(dc);
    out.push_back(std::make_unique<CRectHandlePoint>(Leader.PtStart, Leader.PtStart, 0, kCursorCross, 1, 2, dc, -1));
    const SPoint c = m_box.GetBoxCenter();
    // The rotation handle sits 15 pixels beyond the box side, along the text direction. With a
    // width of 430 and 2 world units per pixel it is 215 + 30 = 245 from the centre.
    const double reach = std::ceil(m_box.GetWidth() * 0.5 + 15.0 * dc.GetWorldPerPixel());
    SPoint r(SaturatingAdd(c.x, int64_t(std::clamp(reach, -2e9, 2e9))), c.y);
    r.RotateAbout(TextAngle, c);
    out.push_back(std::make_unique<CCircleHandlePoint>(r, r, 1, 4476, 3, 0, dc, -1));
}

// Turns a hit into a drag kind. A point in the box stands for the leader's end, and a handle is
// told apart by its position: if it is not at the leader's start it must be the rotation handle,
// which starts drag kind 14. The box is tested first, so it wins where it overlaps a handle.
bool kCallout::Qry_HandleHit(const SPoint& point, SDC& dc)
{
    if (!GetStyle().FindHandleCache())
        GetStyle().RefreshHandles(*this, dc);
    SPoint grabbed;
    if (m_box.Contains(point)) {
        grabbed = Leader.PtStop;
    } else {
        const CHandlePoint* h = FindHitHandle(point, &dc);
        if (!h)
            return false;
        grabbed = h->position;
        if (!(grabbed == Leader.PtStart)) {
            GetStyle().BeginDrag(*this, GetExtent(dc, false), 14, point);
            if (ksDragTracker* t = DragTrackerOf(*this))
                t->Centre = m_box.GetBoxCenter();
            return DragTrackerOf(*this) != nullptr;
        }
    }
    int kind = 0, index = 0;
    double angle = 0;
    if (!Leader.FindHandle(grabbed, &kind, &index, &angle))
        return false;
    GetStyle().BeginDrag(*this, GetExtent(dc, false), uint32_t(kind), point);
    ksDragTracker* t = DragTrackerOf(*this);
    if (!t)
        return false;
    if (kind == 3) {
        // Centre becomes the pointer position at which the box centre would fall on the leader's
        // start. With the pointer at (110, 50), the box centre at (100, 40) and the start at (0,
        // 0), it is (10, 10). Ntfy_DragMove snaps to it, so the offset at which the box was
        // grabbed does not matter.
        const SPoint c = m_box.GetBoxCenter();
        t->Centre = SPoint(SaturatingAdd(point.x, int64_t(Leader.PtStart.x) - c.x),
                           SaturatingAdd(point.y, int64_t(Leader.PtStart.y) - c.y));
    }
    return true;
}

ksDragTracker* kCallout::Ntfy_DragBegin(event_mouse& e)
{
    ksDragTracker* t = kShape::Ntfy_DragBegin(e);
    if (t) {
        t->DragKind = m_box.Contains(e.point) ? 3 : 1;
        t->LastPoint = e.point;
    }
    return t;
}

void kCallout::Ntfy_DragMove(event_mouse& e, kCmdMachine& m)
{
    // Snapping has to change the event before the base handler sees it. The start of the leader
    // snaps against the box centre, the box against the point prepared in Qry_HandleHit.
    if (ksDragTracker* t = DragTrackerOf(*this)) {
        if (t->DragKind == 2)
            e.SnapToPoint(m_box.GetBoxCenter());
        else if (t->DragKind == 3)
            e.SnapToPoint(t->Centre);
    }
    kShape::Ntfy_DragMove(e, m);
}

// Kind 1 moves the whole callout, 2 the leader's start, 3 its far end with the box, and 14 turns
// the text. Kinds 1 and 3 apply the step since LastPoint, so LastPoint must be updated after each
// call or the movement would be added repeatedly.
void kCallout::DragTo(const SPoint& point)
{
    ksDragTracker* t = DragTrackerOf(*this);
    if (!t)
        return;
    // The difference is taken in 64 bits, because two points at opposite ends of the range are
    // further apart than 32 bits can hold.
    const int64_t dx = int64_t(point.x) - t->LastPoint.x, dy = int64_t(point.y) - t->LastPoint.y;
    switch (t->DragKind) {
    case 1:
        Offset(int32_t(std::clamp<int64_t>(dx, INT32_MIN, INT32_MAX)),
               int32_t(std::clamp<int64_t>(dy, INT32_MIN, INT32_MAX)));
        break;
    case 2:
        Leader.PtStart = point;
        break;
    case 3:
        Leader.PtStop = SPoint(SaturatingAdd(Leader.PtStop.x, dx), SaturatingAdd(Leader.PtStop.y, dy));
        break;
    case 14: {
        double a = NormalizeAngle(kTwoPiModel - LineAngle(m_box.GetBoxCenter(), point), 3);
        // Normalised again because snapping can move the angle onto the end of its range.
        TextAngle = NormalizeAngle(SnapRotationAngle(a), 3);
        break;
    }
    default:
        break;
    }
    t = DragTrackerOf(*this);
    if (t)
        t->LastPoint = point;
    m_layoutPending = 1;
}

// ---- creation gesture ---------------------------------------------------------------

int kCallout::Ntfy_CreateMouse(event_mouse& e, kCmdMachine* m)
{
    (void)m;
    if (e.kind == MouseKind::RightUp || e.kind == 23)
        return 1;
    ksDrawTracker* t = GetStyle().EnsureDrawTracker();
    if (!t)
        return 1;
    kToolContext* ctx = e.GetToolContext();
    SDC* dc = ctx ? ctx->dc : nullptr;
    // This style draws in XOR mode: painting the same outline a second time restores what was
    // beneath it, so each outline is erased by repeating it exactly.
    kStyle xorStyle;
    xorStyle.SetLineColorRGB(0xFFFFFF, 0);
    xorStyle.SetLinePattern(0);
    xorStyle.SetLineWeight(0);
    xorStyle.ClearFill();
    xorStyle.SetRop2(7);
    xorStyle.SetBkMode(1);
    int r = 0;
    if (t->Word) {
        e.SnapToPoint(e.lastPoint);
        if (dc) {
            kStyleSelector sel(*dc, xorStyle);
            // Erases the outline left by the previous event. This must happen before the leader
            // handles the event, while the geometry is still the one that was drawn.
            DrawTracking(*dc);
        }
        r = Leader.Ntfy_CreateMouse(e, *t);
        m_layoutPending = 1;
        // On completion the outline stays erased, and the invalidation below brings up the
        // finished callout instead.
        if (r != 2 && dc) {
            kStyleSelector sel(*dc, xorStyle);
            DrawTracking(*dc);
        }
    } else {
        r = Leader.Ntfy_CreateMouse(e, *t);
        if (dc)
            LayoutTextBox(*dc);
        // Nothing has been drawn yet in this branch, so there is no outline to erase. The first
        // one appears once the leader's handler has set Word.
        if (t->Word && dc) {
            kStyleSelector sel(*dc, xorStyle);
            DrawTracking(*dc);
        }
    }
    if (r == 2) {
        if (ctx)
            InvalidateShapeRect(*ctx, GetBounds());
        if (ctx)
            FigureUi().PostFrameMessage(*ctx, kCreatedMessage);
        // The tracker t points to must not be touched after this, so both ending branches return
        // at once.
        GetStyle().RemoveDrawTracker();
        return r;
    }
    if (r != 0) {
        GetStyle().RemoveDrawTracker();
        return r;
    }
    if (ctx)
        FigureUi().ProposeCursor(*ctx, t->Word ? 4117 : uintptr_t(GetCursorId()), 5);
    return 0;
}

bool kCallout::GetToolHint(std::wstring& text) const
{
    text = LoadResString(5096);
    return true;
}

// ---- commands -----------------------------------------------------------------------

void kCallout::InvalidateArea(kToolContext* ctx) const
{
    if (!ctx)
        return;
    // The context allows an exact extent with any pending layout done. Without one, the last known
    // box has to do.
    if (ctx->dc)
        InvalidateShapeRect(*ctx, GetExtent(*ctx->dc, false));
    else
        InvalidateShapeRect(*ctx, GetBounds());
}

void kCallout::Exec_Command(event_shapeAttrib& e, kCmdMachine& m)
{
    kToolContext* ctx = e.GetToolContext();
    if (GlobalUtil::EqualsNoCase(e.command, L"SETTEXT")) {
        if (e.value1 == GetText())
            return;
        std::wstring value = e.value1;
        // Typing after the placeholder leaves it as a prefix of the new text: "(new note)Check" is
        // stored as "Check", and the bare placeholder as an empty text. The 10 is the
        // placeholder's length and must change with it.
        if (value.compare(0, 10, kPlaceholder) == 0)
            value.erase(0, 10);
        event_shapeAttrib inner(ctx, e.command, e.argument, value, e.value2, e.number1, e.number2, e.extra);
        kShape::Exec_Command(inner, m);
        LayoutOn(ctx);
        return;
    }
    const bool style = GlobalUtil::EqualsNoCase(e.command, L"STYLENEXT"), width = GlobalUtil::EqualsNoCase(e.command, L"LINEWIDTH");
    const bool arrowStyle = GlobalUtil::EqualsNoCase(e.command, L"AR_STN"), arrowWidth = GlobalUtil::EqualsNoCase(e.command, L"AR_WIDTH");
    if (!style && !width && !arrowStyle && !arrowWidth) {
        kShape::Exec_Command(e, m);
        LayoutOn(ctx);
        return;
    }
    // The snapshot must precede every change, as it is the earlier state given to the morph
    // command. If none can be made, the callout is left untouched.
    SnapshotPtr snap = NonEmptySnapshot(SaveStateToMemory());
    if (!snap)
        return;
    // Marks the area of the old appearance before the attributes change it.
    InvalidateArea(ctx);
    std::wstring label;
    if (style) {
        // Cycles 0, 1, 3 and back to 0. Any value outside that cycle also returns to 0.
        CalloutStyle = CalloutStyle == 0 ? 1 : CalloutStyle == 1 ? 3 : 0;
        label = LoadResString(7113);
    } else if (width) {
        // The weight is stored in 16 bits: without the clamp a request for 70000 would wrap to
        // 4464, while here it becomes 65535.
        const int32_t w = std::clamp<int32_t>(e.number1, 0, 65535);
        // Has to run before SetLineWeight, because it needs both the old weight, still read from
        // the style, and the new one.
        Term.AdjustToLineWeight(Leader, DrawnLineWeight(), w, DrawingOf(m), true, false);
        GetStyle().SetLineWeight(uint16_t(w));
        RebuildTerm();
        label = LoadResString(5533);
    } else if (arrowStyle) {
        Term.CycleStyle(DrawingOf(m));
        RebuildTerm();
        label = LoadResString(5515);
    } else {
        Term.RequestWidth(e.number1, DrawnLineWeight(), DrawingOf(m));
        RebuildTerm();
        label = LoadResString(5516);
    }
    if (arrowStyle || arrowWidth)
        InvalidateArea(ctx);
    m.AddCommand(new kCmdMorphShape(m.GetOwner(), m.GetPath(), std::move(snap), label));
    LayoutOn(ctx);
}

void kCallout::Ntfy_event(event_cmd& e, kCmdMachine& m)
{
    if (e.command == 33350) {
        m.AddCommand(new kCmdEditStyle(m.GetOwner(), m.GetPath(), LoadResString(5820), {1021, 1020}));
        return;
    }
    kShape::Ntfy_event(e, m);
}

void kCallout::Ntfy_mouse(event_mouse& e, kCmdMachine& m)
{
    if (e.kind == MouseKind::LeftDouble) {
        m.AddCommand(new kCmdEditText(m.GetOwner(), m.GetPath()));
        return;
    }
    if (e.kind == MouseKind::RightUp) {
        // A right release with Shift and Ctrl both held is swallowed: it opens no menu and does
        // not reach the base class.
        if ((e.keyFlags & KeyFlag::Shift) && (e.keyFlags & KeyFlag::Ctrl))
            return;
        if (kToolContext* ctx = e.GetToolContext())
            FigureUi().ShowContextMenu(*ctx, 2517, {}, e.point);
        return;
    }
    kShape::Ntfy_mouse(e, m);
}
