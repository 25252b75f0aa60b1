/*
 * Turns mouse events into new figures and gives the straight line its handles, length setting, XML
 * and SVG output. While a figure is being dragged out, all progress lives in the ksDrawTracker
 * passed to each call, and the return value tells the caller whether to go on, drop the figure or
 * keep it. Closed figures draw and erase their own rubber band here, whereas outlines only store
 * their two ends. The XML helpers share one cursor, so each wrapper entered must be left again
 * before the next sibling is handled.
 */
#include "shapes/figure.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <cwchar>
#include <optional>

#include "core/res_string.h"
#include "platform/xml/xml_cursor.h"
#include "shapes/cmd.h"
#include "shapes/dgm_scale.h"
#include "shapes/drawing_context.h"
#include "shapes/matrix.h"
#include "shapes/events.h"
#include "shapes/handles.h"
#include "shapes/style.h"
#include "shapes/style_elements.h"
#include "shapes/style_selector.h"

IMPLEMENT_SERIAL(kFigure, CObject, 1)
IMPLEMENT_SERIAL(closedFigure, kFigure, 1)
IMPLEMENT_SERIAL(outlineFigure, kFigure, 1)

void MakeCreationStyle(kStyle& s)
{
    s.SetLineColorRGB(0xFFFFFF, 0);
    s.SetLinePattern(0);
    s.SetLineWeight(0);
    s.ClearFill();
    // XOR makes drawing the same outline a second time restore the pixels beneath, which is how
    // Ntfy_CreateMouse erases.
    s.SetRop2(R2_XORPEN);
    s.SetBkMode(TRANSPARENT);
}

SPoint closedFigure::GetRotateHandlePoint(double distance) const
{
    const SPoint c = GetBoxCenter();
    // Clamping while still in double keeps the cast to int32_t defined for boxes near the
    // coordinate limits. With centre x 100, width 51 and distance 10, the sum is 100 + ceil(35.5)
    // = 136.
    const double x = std::clamp(double(c.x) + std::ceil(GetWidth() * 0.5 + distance), -2147483647.0, 2147483647.0);
    SPoint p(int32_t(x), c.y);
    if (const double r = GetRotation(); r != 0.0)
        p.RotateAbout(r, c);
    return p;
}

int closedFigure::Ntfy_CreateMouse(event_mouse& e, ksDrawTracker& t)
{
    kToolContext* ctx = e.GetToolContext();
    SDC* dc = ctx ? ctx->dc : nullptr;
    kViewWindow* window = ctx ? ctx->window : nullptr;
    kStyle creation;
    MakeCreationStyle(creation);
    if (e.kind == MouseKind::Move && (e.keyFlags & 0x1)) {
        std::optional<kStyleSelector> selected;
        if (dc)
            selected.emplace(*dc, creation);
        // The first move with the button down starts the drag. Nothing has been drawn yet, so only
        // later moves erase.
        if (!t.Word) {
            t.First = t.Second = e.lastPoint;
            t.Word = 1;
            if (window)
                window->CaptureMouse();
        } else if (dc) {
            DrawTracking(*dc);  // erases the previous outline
        }
        t.Second = e.point;
        // Geometry may change only after the old outline was erased, because DrawTracking draws
        // from the figure's current geometry. The draw that follows is the one the next event
        // erases.
        SetFromDrag(t.First, t.Second);
        if (dc)
            DrawTracking(*dc);
        return 0;
    }
    if (e.kind == MouseKind::LeftUp) {
        // A release without a preceding drag counts as abandoned, so a plain click creates
        // nothing.
        if (!t.Word)
            return 1;
        {
            std::optional<kStyleSelector> selected;
            if (dc) {
                selected.emplace(*dc, creation);
                // Erases the last outline while the figure still has the geometry it was drawn
                // with. The final geometry is set afterwards and not drawn here.
                DrawTracking(*dc);
            }
            t.Second = e.point;
            SetFromDrag(t.First, t.Second);
        }
        if (window)
            window->ReleaseMouse();
        return 2;
    }
    if (e.kind == MouseKind::RightUp || e.kind == 23) {
        // An abandoned rubber band is erased and gives the capture back as well.
        if (t.Word && dc) {
            kStyleSelector selected(*dc, creation);
            DrawTracking(*dc);
        }
        // Capture is taken together with setting Word, so it is given back only when Word is set.
        if (t.Word && window)
            window->ReleaseMouse();
        return 1;
    }
    return 0;
}

namespace {
std::atomic<outlineFigure::ShapeMaker> g_outlineShapeMaker{nullptr};
} // namespace

void outlineFigure::SetShapeMaker(ShapeMaker maker)
{
    g_outlineShapeMaker.store(maker);
}

kShape* outlineFigure::CreateShape() const
{
    // Loaded once into a local so that the null test and the call use the same pointer even if
    // SetShapeMaker runs in between.
    const ShapeMaker maker = g_outlineShapeMaker.load();
    return maker ? maker(*this) : nullptr;
}

int outlineFigure::Ntfy_CreateMouse(event_mouse& e, ksDrawTracker& t)
{
    // Snapping waits for Word because the start point equals the anchor only after the first move
    // has stored it. The event itself is changed, so the code below and the caller both see the
    // snapped point.
    if ((e.keyFlags & KeyFlag::Ctrl) && t.Word && (e.kind == MouseKind::Move || e.kind == MouseKind::LeftUp)) {
        e.point = SnapTo15Degrees(e.point, GetStartPoint());
        e.snappedX = e.snappedY = 1;
    }
    kViewWindow* window = e.GetToolContext() ? e.GetToolContext()->window : nullptr;
    if (e.kind == MouseKind::Move) {
        if (!(e.keyFlags & 0x1))
            return 0;
        if (!t.Word) {
            t.First = t.Second = e.lastPoint;
            t.Word = 1;
            if (window)
                window->CaptureMouse();
        }
        t.Second = e.point;
        SetStartPoint(t.First);
        SetEndPoint(t.Second);
        return 0;
    }
    if (e.kind == MouseKind::LeftUp) {
        if (!t.Word)
            return 1;
        t.Second = e.point;
        SetStartPoint(t.First);
        SetEndPoint(t.Second);
        if (window)
            window->ReleaseMouse();
        return 2;
    }
    if (e.kind == MouseKind::RightUp || e.kind == 23) {
        if (t.Word && window)
            window->ReleaseMouse();
        return 1;
    }
    return 0;
}

void outlineFigure::ConstrainHandleDrag(kHandleDrag& drag, event_mouse& e)
{
    if (drag.kind != 2 && drag.kind != 3)
        return;
    // The reference is the end that stays put: kind 2 is measured from the end point, kind 3 from
    // the start point.
    const SPoint ref = drag.kind == 2 ? GetEndPoint() : GetStartPoint();
    if (e.keyFlags & KeyFlag::Ctrl) {
        e.point = SnapTo15Degrees(e.point, ref);
        e.snappedX = e.snappedY = 1;
    } else {
        e.SnapToPoint(ref);
    }
}

void olLn::AddHandles(SDC& view, FigureHandles& handles) const
{
    for (const SPoint& p : {PtStart, PtStop})
        handles.push_back(std::make_unique<CRectHandlePoint>(p, p, 0, kCursorCross, 0, 0, view, -1));
}

bool SPoint::EditPosition()
{
    // Edits copies, so a refused edit leaves the point as it was.
    int32_t px = x, py = y;
    if (!CmdUi().EditPoint(px, py))
        return false;
    x = px;
    y = py;
    return true;
}

bool olLn::EditPointAt(const SPoint& p)
{
    // When both ends coincide, the start is the one edited.
    if (p == PtStart)
        return PtStart.EditPosition();
    if (p == PtStop)
        return PtStop.EditPosition();
    return false;
}

void olLn::AddEndHandle(SDC& view, FigureHandles& handles, int which, bool atOtherEnd, int32_t dx, int32_t dy) const
{
    if (which != 1 && which != 2)
        return;
    const SPoint& end = which == 1 ? PtStart : PtStop;
    const SPoint& other = which == 1 ? PtStop : PtStart;
    // Saturating addition stops a shifted handle at the coordinate limit instead of overflowing.
    // The handle also receives the unshifted end.
    const SPoint at = atOtherEnd ? other : SPoint(SaturatingAdd(end.x, dx), SaturatingAdd(end.y, dy));
    handles.push_back(std::make_unique<CRectHandlePoint>(at, end, which, kCursorCross, 0, 0, view, -1));
}

bool olLn::SetDimension(olLn& line, const DgmScale& scale, const std::wstring& key, int value)
{
    if (key != L"_length_")
        return false;
    // The current length as the line's own dimension text gives it.
    int current = 0;
    const std::wstring text = line.GetDimensionString();
    const size_t at = text.find(L"_length_=");
    if (at != std::wstring::npos) {
        // Skips the 9 characters of the key and its equals sign. In "_length_=500;" the number
        // runs from index 9 up to the semicolon at 12, giving 500.
        const size_t from = at + 9;
        const size_t to = text.find_first_of(L";\r\n", from);
        try {
            current = std::stoi(text.substr(from, to == std::wstring::npos ? std::wstring::npos : to - from));
        } catch (...) {
            // std::stoi throws on text without digits or out of range; the zero then makes the
            // function return false below.
            current = 0;
        }
    }
    int f = 2;
    switch (scale.worldUnit) {
    case 2: f = 24; break;
    case 3: f = 200; break;
    case 4: f = 32; break;
    case 5: f = 20; break;
    default: f = 2; break;
    }
    int v = std::min(value, 11430000);
    // The least length depends on the scale: with worldUnit 2 and unitsPerUnit 1440 it is 1440 /
    // 24 = 60, so a value of 10 becomes 60.
    v = std::max(v, int(uint16_t(scale.unitsPerUnit)) / f);
    v = std::max(v, 4);
    // Also guards the division below against a zero length.
    if (current <= 0 || current == v)
        return false;
    const double s = double(v) / current;
    const SPoint c = line.GetCenter();
    const double angle = LineAngle(line.PtStart, line.PtStop);
    // The matrix stretches x only, so the line is turned by its angle first and turned back by the
    // opposite angle afterwards, both times about the centre taken beforehand.
    if (angle != 0)
        line.RotateAbout(angle, c);
    Matrix m(3, 3);
    m.SetIdentity();
    m.At(0, 0) = s;
    // This shift keeps the centre fixed. With c.x 100 and s 2 it is -100, so x 100 stays at 100
    // and x 150 moves to 200.
    m.At(2, 0) = c.x * (1 - s);
    line.Transform(m);
    if (angle != 0)
        line.RotateAbout(-angle, c);
    return true;
}

bool XmlEnterWrapper(XmlCursor& xml, const wchar_t* name, bool storing)
{
    if (storing) {
        if (!xml.AddElem(name))
            return false;
    } else {
        // Searching from the start of the level makes reading independent of element order. After
        // a true result the caller must call OutOfElem; after false it must not.
        xml.ResetMainPos();
        if (!xml.FindElem(name))
            return false;
    }
    return xml.IntoElem();
}

long XmlSignedValue(XmlCursor& xml, const wchar_t* name)
{
    xml.ResetMainPos();
    if (!xml.FindElem(name))
        return 0;
    // Text without a leading number yields 0, and values beyond long stop at its limits.
    return std::wcstol(xml.GetData().c_str(), nullptr, 10);
}

double XmlRealValue(XmlCursor& xml, const wchar_t* name)
{
    xml.ResetMainPos();
    if (!xml.FindElem(name))
        return 0.0;
    const double v = std::wcstod(xml.GetData().c_str(), nullptr);
    // wcstod also accepts "inf" and "nan" and overflows to infinity; all of these become 0.
    return std::isfinite(v) ? v : 0.0;
}

void XmlExchangePoint(XmlCursor& xml, const wchar_t* name, SPoint& p, bool storing)
{
    if (!XmlEnterWrapper(xml, name, storing)) {
        // A missing point reads as a default SPoint, while a failed store leaves the caller's
        // point alone.
        if (!storing)
            p = SPoint();
        return;
    }
    if (storing) {
        xml.AddElem(L"X", std::to_wstring(p.x));
        xml.AddElem(L"Y", std::to_wstring(p.y));
    } else {
        // long can be wider than 32 bits, so the value is clamped before narrowing rather than
        // wrapped.
        p = SPoint(int32_t(std::clamp<long>(XmlSignedValue(xml, L"X"), INT32_MIN, INT32_MAX)),
                   int32_t(std::clamp<long>(XmlSignedValue(xml, L"Y"), INT32_MIN, INT32_MAX)));
    }
    xml.OutOfElem();
}

void olLn::XmlExchange(XmlCursor& xml, void*, bool storing)
{
    // When reading, a missing "olLn" or "olLnCore" leaves both ends unchanged.
    if (!XmlEnterWrapper(xml, L"olLn", storing))
        return;
    if (XmlEnterWrapper(xml, L"olLnCore", storing)) {
        if (storing)
            xml.AddElem(L"Version", L"1");
        XmlExchangePoint(xml, L"PtStart", PtStart, storing);
        XmlExchangePoint(xml, L"PtStop", PtStop, storing);
        xml.OutOfElem();
    }
    xml.OutOfElem();
}

void olLn::WriteSvg(XmlCursor& xml, void*, int flag) const
{
    // Only the low byte counts, so a flag of 0x100 writes nothing.
    if (!(flag & 0xFF))
        return;
    xml.AddElem(L"line");
    xml.SetAttrib(L"x1", PtStart.x);
    xml.SetAttrib(L"y1", PtStart.y);
    xml.SetAttrib(L"x2", PtStop.x);
    xml.SetAttrib(L"y2", PtStop.y);
}

void olLn::WriteSvgRange(XmlCursor& xml, void*, const double& from, const double& to) const
{
    if (!std::isfinite(from) || !std::isfinite(to))
        return;
    const SPoint a = GetPointAtDistance(from), b = GetPointAtDistance(to);
    // The comparison is made on integer points, so distinct distances that land on the same point
    // also write nothing.
    if (a == b)
        return;
    xml.AddElem(L"line");
    xml.SetAttrib(L"x1", a.x);
    xml.SetAttrib(L"y1", a.y);
    xml.SetAttrib(L"x2", b.x);
    xml.SetAttrib(L"y2", b.y);
}

void outlineFigure::AppendStatusText(std::wstring& out, const DgmScale& scale) const
{
    out += LoadResString(5698);
    out += scale.FormatLu(RoundHalfTowardZero(GetLength()));
}
