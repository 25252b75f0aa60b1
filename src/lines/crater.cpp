// kCrater: archive, derived lines, labels, commands, handles and drags.
#include "lines/crater.h"

#include <numbers>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <cwctype>
#include <mutex>

#include "core/res_string.h"
#include "core/settings_mgr.h"
#include "core/vi_color.h"
#include "figures/figure_ui.h"
#include "lines/ln_term.h"
#include "platform/archive/archive.h"
#include "shapes/cmd.h"
#include "shapes/cmd_machine.h"
#include "shapes/dgm_scale.h"
#include "shapes/drawing_context.h"
#include "shapes/events.h"
#include "shapes/handles.h"
#include "shapes/matrix.h"
#include "shapes/style_elements.h"
#include "shapes/style_selector.h"
#include "shapes/text_style.h"

// Keeps an ellipse with two chords through its centre and a depth line running out from the
// centre, each with a label and a colour. The stored state is the ellipse, the three angles, the
// depth, the labels and the colours; RebuildLines derives the lines from it and has to run after a
// change before they are used. Draw measures the label boxes and keeps them for hit tests, bounds
// and the label editor, until ReleaseTransient drops them. Edits come in as commands that save the
// old state first, while drags work through the tracker that Qry_HandleHit fills and DragTo reads.
IMPLEMENT_SERIAL(kCrater, kShape, 1)

namespace {

constexpr double kTwoPi = 6.283185307179586;
// The shape's own cursor resource.
constexpr uintptr_t kCraterShapeCursor = 4117;

kCraterUi g_defaultUi;
kCraterUi* g_ui = nullptr;

CSettingsMgr* Settings()
{
    return DgmScale::Environment().userSettings;
}

int32_t ColorSetting(const wchar_t* key, int32_t def)
{
    // Without user settings the built-in default is used, so shapes can be made outside a
    // configured application.
    CSettingsMgr* s = Settings();
    return s ? s->GetProfileIntW(L"Colors", key, def) : def;
}

double Finite(double v, double fallback)
{
    return std::isfinite(v) ? v : fallback;
}

std::wstring Lower(std::wstring s)
{
    for (wchar_t& c : s)
        c = wchar_t(std::towlower(c));
    return s;
}

// The value of attribute `name` in the text of one start tag; empty when absent.
std::wstring Attribute(const std::wstring& tag, const std::wstring& name)
{
    size_t at = 0;
    while ((at = tag.find(name, at)) != std::wstring::npos) {
        // A hit counts only after white space and before an equals sign. Looking for label in a
        // tag with xlabel="a" label="b" passes over the first and returns b.
        const bool startsWord = at > 0 && std::iswspace(tag[at - 1]);
        size_t p = at + name.size();
        while (p < tag.size() && std::iswspace(tag[p]))
            ++p;
        if (startsWord && p < tag.size() && tag[p] == L'=') {
            ++p;
            while (p < tag.size() && std::iswspace(tag[p]))
                ++p;
            if (p < tag.size() && (tag[p] == L'"' || tag[p] == L'\'')) {
                // The closing quote must be of the same kind as the opening one, so a value may
                // contain the other kind.
                const size_t end = tag.find(tag[p], p + 1);
                if (end != std::wstring::npos)
                    return tag.substr(p + 1, end - p - 1);
            }
        }
        at += name.size();
    }
    return {};
}

SPoint Moved(const SPoint& p, double dx, double dy)
{
    return SPoint(RoundHalfTowardZero(p.x + dx), RoundHalfTowardZero(p.y + dy));
}

WorldRect Box(double cx, double cy, double w, double h)
{
    // The y axis points up, so top is the larger value. Each edge is rounded by itself.
    return WorldRect{RoundHalfTowardZero(cx - w / 2), RoundHalfTowardZero(cy + h / 2), RoundHalfTowardZero(cx + w / 2),
                     RoundHalfTowardZero(cy - h / 2)};
}

void OffsetBox(WorldRect& r, double dx, double dy)
{
    // The shift is rounded once and applied to both opposite edges, so the box keeps its size. A
    // shift that rounds to 0 leaves it in place.
    const int32_t x = RoundHalfTowardZero(dx), y = RoundHalfTowardZero(dy);
    r.left += x;
    r.right += x;
    r.top += y;
    r.bottom += y;
}

bool RectContains(const WorldRect& r, const SPoint& p)
{
    return p.x >= r.left && p.x <= r.right && p.y <= r.top && p.y >= r.bottom;
}

// Compares the sides of the two outlines pair by pair. If one lies wholly inside the other, no
// sides cross and the answer is false.
bool BoxCrosses(const WorldRect& r, const SPoint (&band)[4])
{
    const SPoint c[4] = {{r.left, r.top}, {r.right, r.top}, {r.right, r.bottom}, {r.left, r.bottom}};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            if (SPoint::SegmentsCross(c[i], c[(i + 1) % 4], band[j], band[(j + 1) % 4]))
                return true;
    return false;
}

} // namespace

// The pointer is kept, not owned, so the object must outlive its use here. The former one is
// returned so that a caller can put it back; null selects the default again.
kCraterUi* SetCraterUi(kCraterUi* ui)
{
    kCraterUi* old = g_ui;
    g_ui = ui;
    return old;
}

kCraterUi& CraterUi()
{
    return g_ui ? *g_ui : g_defaultUi;
}

// Takes the first maxlength found on an item within a class labelled kcrater. A value of 25 gives
// 25, while 0, text that is no number, or 100000 and above give 10, as does finding nothing.
int kCrater::ParseMaxLabelLength(const std::wstring& toolXml)
{
    // Lower-casing the whole text makes names and values match in any case, so the search words
    // below must be lower case.
    const std::wstring xml = Lower(toolXml);
    size_t at = 0;
    while ((at = xml.find(L"<class", at)) != std::wstring::npos) {
        const size_t tagEnd = xml.find(L'>', at);
        if (tagEnd == std::wstring::npos)
            break;
        const std::wstring tag = xml.substr(at, tagEnd - at);
        size_t end = xml.find(L"</class", tagEnd);
        // A class without a closing tag extends to the end of the text.
        if (end == std::wstring::npos)
            end = xml.size();
        if (Attribute(tag, L"label") == L"kcrater") {
            size_t item = tagEnd;
            while ((item = xml.find(L"<item", item)) != std::wstring::npos && item < end) {
                const size_t itemEnd = xml.find(L'>', item);
                if (itemEnd == std::wstring::npos)
                    break;
                const std::wstring value = Attribute(xml.substr(item, itemEnd - item), L"maxlength");
                if (!value.empty()) {
                    const long n = std::wcstol(value.c_str(), nullptr, 10);
                    return n > 0 && n < 100000 ? int(n) : 10;
                }
                item = itemEnd;
            }
        }
        at = tagEnd;
    }
    return 10;
}

namespace {
std::function<int()>& CraterLabelLengthSource()
{
    // A static inside the function is built on first use, so a source may be set while other
    // static objects are still being constructed.
    static std::function<int()> source;
    return source;
}
} // namespace

void kCrater::SetMaxLabelLengthSource(std::function<int()> source) { CraterLabelLengthSource() = std::move(source); }

int kCrater::MaxLabelLength()
{
    // The source is asked on each call, so a changed limit applies at once to the next label. No
    // source, or a value outside 1 to 99999, gives 10.
    const int n = CraterLabelLengthSource() ? CraterLabelLengthSource()() : 0;
    return n > 0 && n < 100000 ? n : 10;
}

// ---- construction ---------------------------------------------------------------------------

void kCrater::ApplyDefaults()
{
    DimLineColor = ColorSetting(L"CraterToolDimLines", 0xFFFF);
    DepthLineColor = ColorSetting(L"CraterToolDepthLine", 0xFFFF);
    GetStyle().SetLineColorRGB(COLORREF(ColorSetting(L"CraterToolEllipse", 255)), 0);
    Theta1 = kDefaultTheta1;
    Theta2 = kDefaultTheta2;
    ThetaD = kDefaultDepthAngle;
    (void)MaxLabelLength();
}

kCrater::kCrater() : Ellipse(SPoint(0, 0), 0, 0, 0.0)
{
    ApplyDefaults();
    RebuildLines();
}

// Sides are subtracted in 64 bits and capped: left -2000000000 and right 2000000000 give
// 2147483647 instead of wrapping to a wrong width.
kCrater::kCrater(const WorldRect& r, double depth)
    : Ellipse(RectCenter(r), int32_t(std::min<int64_t>(INT32_MAX, int64_t(r.right) - r.left)),
              int32_t(std::min<int64_t>(INT32_MAX, int64_t(r.top) - r.bottom)), 0.0),
      Depth(Finite(depth, 0.0))
{
    ApplyDefaults();
    RebuildLines();
}

// The derived lines are owned by their shape and cannot be shared, so the copy builds its own. Its
// label boxes stay empty until it is drawn.
kCrater::kCrater(const kCrater& o)
    : kShape(), Ellipse(o.Ellipse), Theta1(o.Theta1), Theta2(o.Theta2), ThetaD(o.ThetaD), Depth(o.Depth),
      Labels(o.Labels), DimLineColor(o.DimLineColor), DepthLineColor(o.DepthLineColor)
{
    CopyAttributesFrom(o);
    RebuildLines();
}

kCrater::~kCrater() = default;

std::unique_ptr<kCrater> kCrater::MakeForTool()
{
    auto c = std::make_unique<kCrater>(WorldRect{-500, 500, 500, -500}, 2500.0);
    c->SetText(nullptr, {}, L"*");
    return c;
}

void kCrater::FinishCreation()
{
    // Whole-number arithmetic in 64 bits: a height of 401 gives 1203 / 4 = 300. The product would
    // not fit 32 bits for very tall ellipses.
    Depth = double(int64_t(Ellipse.GetHeight()) * 3 / 4);
    RebuildLines();
}

// ---- archive --------------------------------------------------------------------------------

void kCrater::SerializeBody(CArchive& ar)
{
    Ellipse.Serialize(ar);
    if (ar.IsStoring()) {
        ar << Theta1 << Theta2 << ThetaD << Depth;
        return;
    }
    ar >> Theta1 >> Theta2 >> ThetaD >> Depth;
    // Untrusted values: angles and depth that are no numbers count as none.
    Theta1 = Finite(Theta1, kDefaultTheta1);
    Theta2 = Finite(Theta2, kDefaultTheta2);
    ThetaD = Finite(ThetaD, kDefaultDepthAngle);
    // The depth is bounded as well as made finite, so 1e300 becomes 4e9 before it reaches the line
    // geometry.
    Depth = std::clamp(Finite(Depth, 0.0), -4.0e9, 4.0e9);
    RebuildLines();
}

// The layout is a leading byte, the base shape, the body, the two colours and then the labels.
// Loading must read in exactly this order, or later fields are taken from the wrong bytes.
void kCrater::Serialize(CArchive& ar)
{
    SerializeByte(ar, 1);
    kShape::Serialize(ar);
    SerializeBody(ar);
    if (ar.IsStoring()) {
        ar << DimLineColor << DepthLineColor;
        for (const std::wstring& t : Labels)
            ar.WriteString(t);
        return;
    }
    ar >> DimLineColor >> DepthLineColor;
    for (std::wstring& t : Labels)
        t = ar.ReadString();
    RebuildLines();
}

// ---- derived lines --------------------------------------------------------------------------

void kCrater::ReleaseTransient()
{
    for (auto& r : m_labelRects)
        r.reset();
    kShape::ReleaseTransient();
}

void kCrater::RebuildLines()
{
    // The label boxes were measured against the old lines. Kept any longer, they would answer hits
    // where no label is drawn.
    ReleaseTransient();
    for (auto& l : m_lines)
        l.reset();
    // An ellipse without width or height has no lines at all. Code using m_lines therefore has to
    // test for null first.
    if (Ellipse.GetWidth() == 0 || Ellipse.GetHeight() == 0)
        return;
    // Each chord starts at its own angle and ends on the opposite side. The start is the end that
    // carries the label and the handle.
    m_lines[0] = std::make_unique<olLn>(PointAt(Theta1), PointAt(Theta1 + std::numbers::pi));
    m_lines[1] = std::make_unique<olLn>(PointAt(Theta2), PointAt(Theta2 + std::numbers::pi));
    const SPoint c = Ellipse.GetBoxCenter();
    SPoint outer = c;
    // The depth is counted from the centre, not from the rim. On a circle of width 1000 a depth of
    // 750 ends 250 outside, and one of 300 ends inside.
    outer.MoveToward(PointAt(ThetaD), Depth);
    // The outer end comes first: bounds, handles and the depth label all read PtStart as that end.
    m_lines[2] = std::make_unique<olLn>(outer, c);
}

std::wstring kCrater::GetPartText(int i) const
{
    return i >= 0 && i < 3 ? Labels[size_t(i)] : std::wstring();
}

int32_t kCrater::GetPartColor(int i) const
{
    switch (i) {
    case 0: {
        viColor c;
        return GetStyle().GetLineColor(c) ? c.GetColor() : viColor::kNotSet;
    }
    case 1:
        return DimLineColor;
    case 2:
        return DepthLineColor;
    default:
        // One above the largest 24-bit colour, so it equals no real colour.
        return 0x1000000;
    }
}

// ---- labels ---------------------------------------------------------------------------------

std::optional<WorldRect> kCrater::LabelRect(SDC& dc, int i) const
{
    // The box is measured with the style's text element in mind and placed on a line, so without
    // either there is no box.
    if (i < 0 || i > 2 || !GetStyle().FindText() || !m_lines[size_t(i)])
        return std::nullopt;
    const double wpp = dc.GetWorldPerPixel() > 0 ? dc.GetWorldPerPixel() : 1.0;
    const std::wstring text = Labels[size_t(i)].empty() ? std::wstring(L"A") : Labels[size_t(i)];
    const double px3 = 3 * wpp;
    const int32_t lw = LineWeight();
    if (i < 2) {
        const double theta = i == 0 ? Theta1 : Theta2;
        const SPoint P = PointAt(theta);
        // The offset is 2.5 degrees in radians. The short chord from A to B stands in for the
        // tangent at P.
        const SPoint A = PointAt(theta - 0.04363323129985824), B = PointAt(theta + 0.04363323129985824);
        const double cx = double(B.x) - A.x, cy = double(B.y) - A.y;
        // Ten chord lengths are added at both ends, so a chord of 10 units becomes a line about
        // 210 long.
        const SPoint T0 = Moved(A, -10 * cx, -10 * cy), T1 = Moved(B, 10 * cx, 10 * cy);
        const double tl = std::hypot(double(T1.x) - T0.x, double(T1.y) - T0.y);
        if (tl <= 0)
            return std::nullopt;
        // The unit normal pointing into the ellipse.
        const SPoint c = Ellipse.GetBoxCenter();
        double nx = -(double(T1.y) - T0.y) / tl, ny = (double(T1.x) - T0.x) / tl;
        // A negative product with the direction to the centre means the normal points outward, so
        // it is reversed.
        if (nx * (double(c.x) - P.x) + ny * (double(c.y) - P.y) < 0) {
            nx = -nx;
            ny = -ny;
        }
        const double reach = std::max(Ellipse.GetWidth(), Ellipse.GetHeight());
        // Q lies far inside along the normal, and the direction from Q to P then leads out of the
        // ellipse. The coordinates are halved before they are added, which keeps the sum within 32
        // bits.
        const SPoint Q = Moved(SPoint((T0.x / 2 + T1.x / 2), (T0.y / 2 + T1.y / 2)), nx * reach, ny * reach);
        double ux = double(P.x) - Q.x, uy = double(P.y) - Q.y;
        const double ul = std::hypot(ux, uy);
        if (ul <= 0)
            return std::nullopt;
        ux /= ul;
        uy /= ul;
        const double h = dc.GetTextExtent(L"X").cy * wpp;
        // A square one text line high, with its centre half a line outside P. The real width is
        // put on afterwards, from one fixed edge.
        WorldRect first = Box(P.x + ux * h / 2, P.y + uy * h / 2, h, h);
        std::vector<std::wstring> lines;
        SIZE extent{};
        dc.BreakTextLines(extent, text, lines, GetBounds(), 0);
        const double width = std::max<LONG>(extent.cx, dc.GetTextExtent(text).cx) * wpp + px3;
        WorldRect r = first;
        // Where the tangent falls from T0 to T1 the right edge stays and the text extends to the
        // left; otherwise the left edge stays.
        if (T1.y < T0.y)
            r.left = RoundHalfTowardZero(first.right - width);
        else
            r.right = RoundHalfTowardZero(first.left + width);
        // Half the width of the strip the label must clear: 10 for a weight of 4, 15 for a weight
        // of 30.
        const double G = (lw < 20) ? 10.0 : lw / 2.0;
        const SPoint band[4] = {Moved(T0, nx * G, ny * G), Moved(T1, nx * G, ny * G), Moved(T1, -nx * G, -ny * G),
                                Moved(T0, -nx * G, -ny * G)};
        // Moves outward by three pixels at a time until the outlines no longer cross. The limit of
        // 30 steps also ends the loop when a step rounds to 0.
        for (int k = 0; k < 30 && BoxCrosses(r, band); ++k)
            OffsetBox(r, ux * px3, uy * px3);
        return r;
    }
    const SPoint O = PointAt(ThetaD + std::numbers::pi);
    const bool left = PointAt(ThetaD).x < O.x;
    SPoint E = m_lines[2]->PtStart;
    // The direction runs from the opposite rim point through the outer end, so the label continues
    // the line.
    double ux = double(E.x) - O.x, uy = double(E.y) - O.y;
    const double ul = std::hypot(ux, uy);
    if (ul <= 0)
        return std::nullopt;
    ux /= ul;
    uy /= ul;
    // Half the line weight is added so that placement starts from the painted end of the stroke.
    E = Moved(E, ux * lw / 2.0, uy * lw / 2.0);
    // Only the two characters next to the line decide the placement, so a long label isn't pushed
    // further out than a short one. For "12.5 ft" these are "ft" on the left side and "12" on the
    // right.
    const std::wstring two = text.size() <= 2 ? text : left ? text.substr(text.size() - 2) : text.substr(0, 2);
    const SIZE s2 = dc.GetTextExtent(two);
    const double h = s2.cy * wpp;
    WorldRect r = Box(E.x + ux * h / 2, E.y + uy * h / 2, s2.cx * wpp + px3, h);
    for (int k = 0; k < 20 && RectContains(r, E); ++k)
        OffsetBox(r, ux * px3, uy * px3);
    const int32_t full = RoundHalfTowardZero(dc.GetTextExtent(text).cx * wpp + px3);
    // The full width is added on the side away from the line, leaving the edge beside it where it
    // was placed.
    if (!left)
        r.right = r.left + full;
    else
        r.left = r.right - full;
    return r;
}

// ---- drawing --------------------------------------------------------------------------------

void kCrater::Draw(SDC& dc)
{
    kStyleSelector sel(dc, GetStyle());
    const int32_t lw = LineWeight();
    // The depth line is painted first, then the chords, then the ellipse, so the outline lies on
    // top of the line ends. Each selector lives only as long as its block.
    if (m_lines[2]) {
        kStyle depth;
        // The clamp comes before the narrowing cast, which would turn 65536 into 0.
        depth.SetLineWeight(uint16_t(std::clamp(lw, 0, 65535)));
        depth.SetLineColorRGB(COLORREF(DepthLineColor), 0);
        depth.SetLinePattern(2);
        kStyleSelector inner(dc, depth);
        m_lines[2]->Draw(dc);
    }
    if (m_lines[0] && m_lines[1]) {
        kStyle dim;
        dim.SetLineWeight(uint16_t(std::clamp(lw, 0, 65535)));
        dim.SetLineColorRGB(COLORREF(DimLineColor), 0);
        kStyleSelector inner(dc, dim);
        // Half the line weight is cut from both ends to keep the stroke within the outline. The
        // trimmed copy belongs to the caller, and a null one means there is nothing to draw.
        for (int i = 0; i < 2; ++i)
            if (std::unique_ptr<olLn> cut{m_lines[size_t(i)]->CreateTrimmed(lw / 2.0, lw / 2.0)})
                cut->Draw(dc);
    }
    Ellipse.Draw(dc);
    auto* text = dynamic_cast<ksText*>(GetStyle().FindText());
    if (!text)
        return;
    // Each label is drawn by the text element, which keeps the last one drawn.
    for (int i = 0; i < 3; ++i) {
        const std::wstring& label = Labels[size_t(i)];
        if (label.empty())
            continue;
        m_labelRects[size_t(i)] = LabelRect(dc, i);
        const auto& r = m_labelRects[size_t(i)];
        if (!r)
            continue;
        // One text element serves all three labels, so a layout made for the previous label has to
        // be discarded when the text changes.
        if (text->TheText != label) {
            text->TheText = label;
            text->InvalidateLayout();
        }
        // Layout gets a copy, so the box kept for hit tests stays as measured.
        WorldRect box = *r;
        text->Layout(dc, box, 0.0);
    }
}

// ---- geometry -------------------------------------------------------------------------------

WorldRect kCrater::GetBounds() const
{
    WorldRect r = Ellipse.GetBoundRect();
    // The chords end on the ellipse and add nothing, but the depth line may reach beyond it.
    if (m_lines[2])
        RectUnion(r, RectFromPoints(m_lines[2]->PtStart, m_lines[2]->PtStart));
    // Half the weight plus one unit for rounding: a weight of 5 gives 3 on each side.
    const int32_t g = LineWeight() / 2 + 1;
    return WorldRect{SaturatingAdd(r.left, -g), SaturatingAdd(r.top, g), SaturatingAdd(r.right, g),
                     SaturatingAdd(r.bottom, -g)};
}

WorldRect kCrater::GetBoundsWithLabels() const
{
    WorldRect r = GetBounds();
    for (const auto& l : m_labelRects)
        if (l)
            RectUnion(r, *l);
    return r;
}

WorldRect kCrater::GetExtent(SDC& dc, bool force) const
{
    // Uses the boxes of the last drawing, which costs no measuring but leaves out labels not yet
    // drawn.
    if (!force)
        return GetBoundsWithLabels();
    // Every label's box, an empty label's measured as "A".
    WorldRect r = GetBounds();
    for (int i = 0; i < 3; ++i)
        if (auto l = LabelRect(dc, i))
            RectUnion(r, *l);
    return r;
}

bool kCrater::HitTest(const SPoint& p, int tolerance) const
{
    if (Ellipse.HitTest(p, tolerance))
        return true;
    for (size_t i = 0; i < 3; ++i) {
        if (m_lines[i] && m_lines[i]->HitTest(p, tolerance))
            return true;
        if (m_labelRects[i] && RectContains(*m_labelRects[i], p))
            return true;
    }
    return false;
}

void kCrater::Transform(const Matrix& m)
{
    if (!m_lines[2])
        RebuildLines();
    // The new depth is the length of the transformed line, so it has to be taken before the
    // ellipse changes and the line is rebuilt. When only x is doubled, a level depth line of 300
    // becomes 600 and an upright one stays 300.
    if (m_lines[2]) {
        olLn depth = *m_lines[2];
        depth.Transform(m);
        Depth = depth.GetLength();
    }
    Ellipse.Transform(m);
    RebuildLines();
}

void kCrater::Scale(double f)
{
    if (f == 1.0 || !std::isfinite(f))
        return;
    Ellipse.Scale(f);
    Depth *= f;
    GetStyle().Scale(f);
    RebuildLines();
}

void kCrater::Offset(int32_t dx, int32_t dy)
{
    const int32_t d[2] = {dx, dy};
    Ellipse.Offset(d);
    RebuildLines();
}

void kCrater::Rotate(double angle)
{
    RotateAbout(angle, Ellipse.GetBoxCenter());
}

void kCrater::RotateAbout(double angle, const SPoint& centre)
{
    if (!std::isfinite(angle))
        return;
    // The three angles stay as they are because they are relative to the ellipse's own rotation;
    // the rebuilt lines turn with it.
    Ellipse.RotateAbout(angle, centre);
    RebuildLines();
}

// ---- handles and drags ----------------------------------------------------------------------

int kCrater::DirectionCursorId(double a)
{
    a = NormalizeAngle(a, 3);
    // A direction and its opposite share a cursor, so half a turn is enough.
    if (a > std::numbers::pi)
        a -= std::numbers::pi;
    int d = RoundHalfAwayFromZero(a / 0.017453293);
    if (d == 360)
        d = 0;
    // Rounds to steps of 15 degrees: 37 gives step 2 and cursor 4703, 38 gives step 3 and 4704.
    // From 173 degrees the result is step 12, which falls back to 4701, the same as for 0.
    const int k = d / 15 + (d % 15 > 7 ? 1 : 0);
    return k >= 0 && k <= 11 ? 4701 + k : 4701;
}

std::vector<kCrater::Handle> kCrater::Handles(double wpp) const
{
    std::vector<Handle> out;
    const SPoint c = Ellipse.GetBoxCenter();
    const double rot = Ellipse.GetRotation(), w = Ellipse.GetWidth(), h = Ellipse.GetHeight();
    // The side middles are laid out on the upright ellipse and then turned about its centre.
    const SPoint mids[4] = {Moved(c, w / 2, 0), Moved(c, 0, h / 2), Moved(c, -w / 2, 0), Moved(c, 0, -h / 2)};
    for (int i = 0; i < 4; ++i) {
        SPoint p = mids[i];
        p.RotateAbout(rot, c);
        out.push_back({0, p, DirectionCursorId(i % 2 ? rot + std::numbers::pi / 2 : rot)});
    }
    // The rotation handle stands 12 pixels outside the side. Multiplying by wpp keeps that
    // distance the same on screen at any zoom.
    SPoint r = Moved(c, std::ceil(w / 2 + 12 * wpp), 0);
    r.RotateAbout(rot, c);
    out.push_back({1, r, 4476});
    for (int i = 0; i < 2; ++i) {
        const olLn* l = m_lines[size_t(i)].get();
        if (!l || l->GetLength() <= 0)
            continue;
        SPoint p = l->PtStart;
        // Set back from the rim to leave the outline free: at weight 4 and 2 units per pixel that
        // is 2 + 18 = 20 units.
        p.MoveToward(l->PtStop, LineWeight() / 2.0 + 9 * wpp);
        // Ids 2 and 3 are the chords and 4 is the depth line. DragLineHandle and DrawTracking rely
        // on these numbers.
        out.push_back({2 + i, p, DirectionCursorId(kTwoPi - LineAngle(l->PtStart, l->PtStop) + std::numbers::pi / 2)});
    }
    if (m_lines[2])
        out.push_back({4, m_lines[2]->PtStart, 32646});
    return out;
}

void kCrater::BuildHandles(SDC& dc, std::vector<std::unique_ptr<CHandlePoint>>& out) const
{
    const SPoint c = Ellipse.GetBoxCenter();
    // The id passed to the round and square handles comes back as the index in Qry_HandleHit; side
    // handles pass 0 and are told apart there by position.
    for (const Handle& h : Handles(dc.GetWorldPerPixel())) {
        if (h.id == 0)
            out.push_back(std::make_unique<CBarHandlePoint>(h.at, Ellipse.GetRotation(), 0, uintptr_t(h.cursor), dc, 1));
        else if (h.id == 4)
            out.push_back(std::make_unique<CRectHandlePoint>(h.at, c, h.id, uintptr_t(h.cursor), 1, h.id, dc, -1));
        else
            out.push_back(std::make_unique<CCircleHandlePoint>(h.at, c, h.id, uintptr_t(h.cursor), 1, h.id, dc, -1));
    }
}

void kCrater::DragLineHandle(int subKind, const SPoint& mouse)
{
    const double w = Ellipse.GetWidth(), h = Ellipse.GetHeight();
    // The mapping below divides by both sides, so a flat ellipse is left alone.
    if (w < 1 || !(h > 0) || subKind < 2 || subKind > 4)
        return;
    const SPoint c = Ellipse.GetBoxCenter();
    SPoint p = mouse;
    // Turning the mouse back by the ellipse's rotation gives a point in the upright frame the
    // angles are measured in.
    p.RotateAbout(-Ellipse.GetRotation(), c);
    const double m = std::min(w, h);
    // Scaling both axes to the shorter side makes the ellipse a circle, on which the angle is
    // read. With sides 400 and 200, a point 200 right and 100 up maps to 100 and 100, which is 45
    // degrees.
    const SPoint mapped(RoundHalfTowardZero(c.x + (double(p.x) - c.x) * m / w),
                        RoundHalfTowardZero(c.y + (double(p.y) - c.y) * m / h));
    const double angle = kTwoPi - LineAngle(c, mapped);
    (subKind == 2 ? Theta1 : subKind == 3 ? Theta2 : ThetaD) = angle;
    // The depth uses the mouse as given, not the mapped point, because it is a real distance.
    if (subKind == 4)
        Depth = SPoint::Distance(c, mouse);
    RebuildLines();
}

void kCrater::DragRotation(double startAngle, const SPoint& mouse)
{
    const SPoint c = Ellipse.GetBoxCenter();
    // Turns by the whole difference since the press, so the ellipse must first be back in its
    // state at the press, as DragTo arranges.
    RotateAbout(startAngle - SnapRotationAngle(LineAngle(c, mouse)), c);
}

// ---- commands and events --------------------------------------------------------------------

bool kCrater::Qry_CommandEnabled(int32_t command, std::wstring* text) const
{
    return command == 33350 ? false : kShape::Qry_CommandEnabled(command, text);
}

void kCrater::SetLabel(int i, const std::wstring& value, kToolContext* ctx, kCmdMachine& m)
{
    if (i < 0 || i > 2)
        return;
    const std::wstring text = value.substr(0, size_t(MaxLabelLength()));
    // Marks the area of the old label for repainting while its box is still known.
    if (ctx)
        InvalidateShapeRect(*ctx, GetBoundsWithLabels());
    if (Labels[size_t(i)] == text)
        return;
    // The saved state must be taken before the label changes, because undo restores it. An
    // unchanged text returns earlier and leaves no empty step.
    m.AddCommand(new kCmdMorphShape(m.GetOwner(), m.GetPath(), SaveStateToMemory(), LoadResString(5532)));
    Labels[size_t(i)] = text;
    // LabelRect and Draw do nothing without the style's text element, so the shape is given a text
    // of its own along with its first label.
    if (GetText().empty())
        SetText(m.GetOwner(), m.GetPath(), L"*");
}

void kCrater::Exec_Command(event_shapeAttrib& e, kCmdMachine& m)
{
    kToolContext* ctx = e.GetToolContext();
    if (e.command == L"SETCUSTOMTEXT") {
        SetLabel(e.number1, e.value1, ctx, m);
        return;
    }
    if (e.command == L"CUSTOMCOLORSET") {
        if (ctx)
            InvalidateShapeRect(*ctx, GetBoundsWithLabels());
        const int32_t c = e.number1, part = e.number2;
        // A part out of range or a colour already in use changes nothing, so no undo step is
        // recorded.
        if (part < 0 || part > 2 || c == GetPartColor(part))
            return;
        m.AddCommand(new kCmdMorphShape(m.GetOwner(), m.GetPath(), SaveStateToMemory(), LoadResString(5386)));
        if (part == 0)
            GetStyle().SetLineColorRGB(COLORREF(c), 0);
        else
            (part == 1 ? DimLineColor : DepthLineColor) = c;
        return;
    }
    if (e.command == L"LINEWIDTH") {
        int32_t w = e.number1;
        const DgmScale* scale = nullptr;
        if (kDrawingServices* d = dynamic_cast<kDrawingServices*>(m.GetOwner()))
            scale = d->GetDrawingScale();
        if (scale) {
            // The bounds are in the application's first unit word.
            const kWorldUnitList& words = DgmScale::GetUserUnitWords();
            const std::wstring unit = words.empty() || !words.front() ? std::wstring() : words.front()->word;
            int32_t lo = 0, hi = 0;
            // Each limit applies only if it can be parsed. If one unit word is worth 100 world
            // units, the limits are 50 and 1000: a request for 20 becomes 50, and 5000 becomes
            // 1000.
            if (scale->ParseUserLength(L".5 " + unit, lo))
                w = std::max(w, lo);
            if (scale->ParseUserLength(L"10 " + unit, hi))
                w = std::min(w, hi);
        }
        // Holds without a scale too, and keeps the cast to 16 bits from wrapping.
        w = std::clamp(w, 0, 65535);
        if (w == LineWeight())
            return;
        m.AddCommand(new kCmdMorphShape(m.GetOwner(), m.GetPath(), SaveStateToMemory(), LoadResString(5533)));
        if (ctx)
            InvalidateShapeRect(*ctx, GetBoundsWithLabels());
        GetStyle().SetLineWeight(uint16_t(w));
        // The lines don't depend on the weight, but the label boxes do; rebuilding drops them.
        RebuildLines();
        return;
    }
    kShape::Exec_Command(e, m);
}

void kCrater::Ntfy_keyboard(event_keyboard& e, kCmdMachine& m)
{
    // Typing on a shape whose first label is empty starts that label with the character. Control
    // characters, and keys pressed once it has text, go to the base class.
    if (e.kind == 1 && Labels[0].empty() && e.key >= 0x20 && e.key != 0x7F && e.key < 0x110000) {
        Exec_FlagSet(1, TypedFirstLabel, true);
        event_shapeAttrib set(e.GetToolContext(), L"SETCUSTOMTEXT", L"", std::wstring(1, wchar_t(e.key)), L"", 0, 0, 0);
        Exec_Command(set, m);
        return;
    }
    kShape::Ntfy_keyboard(e, m);
}

void kCrater::Ntfy_mouse(event_mouse& e, kCmdMachine& m)
{
    kToolContext* ctx = e.GetToolContext();
    if (e.kind == MouseKind::LeftDouble) {
        int label = 0;
        if (m_lines[0] && m_lines[1] && m_lines[2]) {
            const double d1 = m_lines[0]->DistanceTo(e.point), d2 = m_lines[1]->DistanceTo(e.point);
            const double dd = m_lines[2]->DistanceTo(e.point);
            // The depth line wins only when strictly nearest. Distances of 5, 3 and 3 give label
            // 1, and equal chords give label 0.
            label = (d1 > dd && d2 > dd) ? 2 : d2 < d1 ? 1 : 0;
        }
        const auto& r = m_labelRects[size_t(label)];
        std::wstring text = Labels[size_t(label)];
        // The box centre is used if the label has been drawn, otherwise the click. Only an
        // accepted and changed text goes on, through the command so that it can be undone.
        if (ctx && CraterUi().EditLabel(*ctx, r ? RectCenter(*r) : e.point, text, MaxLabelLength()) &&
            text != Labels[size_t(label)]) {
            event_shapeAttrib set(ctx, L"SETCUSTOMTEXT", L"", text, L"", label, 0, 0);
            Exec_Command(set, m);
        }
        return;
    }
    if (e.kind == MouseKind::RightUp) {
        if (ctx)
            FigureUi().ShowContextMenu(*ctx, kContextMenu, {}, e.point);
        return;
    }
    kShape::Ntfy_mouse(e, m);
}

// ---- creation gesture and drags -------------------------------------------------------------

namespace {

constexpr uint32_t kDragMove = 1, kDragRotate = 14, kDragLine = 17;

double StartAngle(const ksDragTracker& t)
{
    double a;
    // The slot holds the bytes of a double, so they are copied out rather than converted as a
    // number.
    std::memcpy(&a, &t.Scratch[0], sizeof a);
    return a;
}

} // namespace

int kCrater::Ntfy_CreateMouse(event_mouse& e, kCmdMachine*)
{
    ksDrawTracker* t = GetStyle().EnsureDrawTracker();
    if (!t)
        return 1;
    const int r = Ellipse.Ntfy_CreateMouse(e, *t);
    // Any result but 0 ends the gesture. The tracker is removed then, so it must not be used after
    // this point; the depth is set from the final height.
    if (r != 0) {
        GetStyle().RemoveDrawTracker();
        FinishCreation();
        return r;
    }
    if (kToolContext* ctx = e.GetToolContext())
        FigureUi().ProposeCursor(*ctx, kCraterShapeCursor, 5);  // the default shape cursor
    return 0;
}

bool kCrater::Qry_HandleHit(const SPoint& point, SDC& dc)
{
    // The handles' own hit boxes, as the cursor sees them (handle radius, touch mode).
    const CHandlePoint* h = FindHitHandle(point, &dc);
    if (!h)
        return false;
    // Further work uses the handle's own position instead of the click, so an off-centre press
    // causes no jump.
    const SPoint at = h->position;
    const int id = h->index;
    const SPoint c = Ellipse.GetBoxCenter();
    if (id == 1) {
        // BeginDrag has to come first, since the tracker filled in below is the one of this drag.
        GetStyle().BeginDrag(*this, GetExtent(dc, false), kDragRotate, point);
        ksDragTracker* t = DragTrackerOf(*this);
        if (!t)
            return false;
        const double a = LineAngle(c, at);
        std::memcpy(&t->Scratch[0], &a, sizeof a);
        t->Centre = c;
        // Each rotation step starts again from this body.
        t->BodySnapshot = SaveBodyToMemory();
        return true;
    }
    if (id >= 2) {
        if (!m_lines[0] || !m_lines[1] || !m_lines[2])
            return false;
        GetStyle().BeginDrag(*this, GetExtent(dc, false), kDragLine, point);
        ksDragTracker* t = DragTrackerOf(*this);
        if (!t)
            return false;
        t->Scratch[1] = uint64_t(id);
        t->Centre = c;
        return true;
    }
    int kind = 0, index = 0;
    double angle = 0;
    if (!Ellipse.FindHandle(at, &kind, &index, &angle))
        return false;
    GetStyle().BeginDrag(*this, GetExtent(dc, false), uint32_t(kind), point);
    ksDragTracker* t = DragTrackerOf(*this);
    if (!t)
        return false;
    t->Scratch[1] = uint64_t(index);
    return true;
}

void kCrater::DragTo(const SPoint& point)
{
    ksDragTracker* t = DragTrackerOf(*this);
    if (!t)
        return;
    switch (t->DragKind) {
    case kDragMove:
        // The difference is taken in 64 bits because two distant 32-bit points can lie further
        // apart than 32 bits allow.
        Offset(int32_t(std::clamp<int64_t>(int64_t(point.x) - t->LastPoint.x, INT32_MIN, INT32_MAX)),
               int32_t(std::clamp<int64_t>(int64_t(point.y) - t->LastPoint.y, INT32_MIN, INT32_MAX)));
        break;
    case kDragRotate:
        if (t->BodySnapshot) {
            const double start = StartAngle(*t);
            // Loading works on a copy, so the snapshot is still there for the next mouse move.
            // Starting from it each time keeps rounding errors from adding up over a long drag.
            ShapeMemBlock snapshot = *t->BodySnapshot;
            LoadBodyFromMemory(&snapshot);
            DragRotation(start, point);
        }
        break;
    case kDragLine:
        DragLineHandle(int(t->Scratch[1]), point);
        break;
    default:
        Ellipse.MoveHandle(point, int(t->DragKind), int(t->Scratch[1]), 0.0);
        break;
    }
    // The tracker is looked up anew instead of trusting the pointer across the calls above. A move
    // is relative to the last point, so without this update each step would repeat the earlier
    // distance.
    if ((t = DragTrackerOf(*this)) && (t->DragKind == kDragMove || t->DragKind == kDragRotate))
        t->LastPoint = point;
}

void kCrater::Ntfy_DragMove(event_mouse& e, kCmdMachine& m)
{
    // Only the depth handle, id 4, takes part in this snap; it has to happen before the base class
    // passes the point on.
    if (ksDragTracker* t = DragTrackerOf(*this); t && t->DragKind == kDragLine && t->Scratch[1] == 4)
        e.SnapToPoint(Ellipse.GetBoxCenter());
    kShape::Ntfy_DragMove(e, m);
}

void kCrater::Ntfy_DragEnd(event_mouse& e, kCmdMachine& m)
{
    ReleaseTransient();
    kShape::Ntfy_DragEnd(e, m);
    // A resize goes straight to the ellipse in DragTo, so the lines are brought into step with it
    // here.
    RebuildLines();
}

void kCrater::DrawTracking(SDC& dc)
{
    const ksDragTracker* t = DragTrackerOf(*this);
    if (t && t->DragKind == kDragLine) {
        const size_t i = t->Scratch[1] == 2 ? 0 : t->Scratch[1] == 3 ? 1 : 2;
        if (m_lines[i])
            m_lines[i]->Draw(dc);
        return;
    }
    for (const auto& l : m_lines)
        if (l)
            l->Draw(dc);
    Ellipse.Draw(dc);
}
