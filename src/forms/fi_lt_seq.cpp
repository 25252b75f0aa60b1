// Light-sequence fields: lamp geometry on 32-bit integers, components, archive, the
// form-entry clicks, menu commands and dropped records, each one undoable step.
#include "forms/fi_lt_seq.h"

#include <algorithm>
#include <cmath>
#include <cwctype>

#include "core/model_build.h"
#include "core/res_string.h"
#include "core/vi_color.h"
#include "figures/closed_figures.h"
#include "figures/poly.h"
#include "platform/archive/archive.h"
#include "shapes/cmd.h"
#include "shapes/cmd_machine.h"
#include "shapes/drawing_context.h"
#include "shapes/events.h"
#include "shapes/handles.h"
#include "shapes/style_selector.h"
#include "shapes/text_style.h"

// Keeps a signal's lamps as 16-bit words, with the colour code in the low byte and the ball type
// in the high byte, and draws them inside a housing. ComputeGeometry derives all positions from
// the bounds, Layout, Alignment and lamp count; BuildComponents turns them into shapes, and clicks
// and drops are tested against the same positions. The shapes are a cache, so a change to the
// words, Layout or Alignment must be followed by a rebuild. Each edit saves the state before it
// changes anything and then records one step.
IMPLEMENT_SERIAL(fiLtSeq, formItem, 1)

namespace {

constexpr int kDeleteKey = 46;

bool IsLeftDown(int kind) { return MouseKind::Normalized(kind) == MouseKind::LeftDown; }
bool IsDouble(int kind) { return MouseKind::Normalized(kind) == MouseKind::LeftDouble; }
bool IsRightUp(int kind) { return MouseKind::Normalized(kind) == MouseKind::RightUp; }

// World y grows upward and the unturned arrow points up, so positive angles turn it to the left: 1
// is left, 2 up-left, 4 up-right and 5 right. Other types, 3 among them, stay upright.
double ArrowAngle(int type)
{
    switch (type) {
    case 1: return M_PI / 2;
    case 2: return M_PI / 4;
    case 4: return -M_PI / 4;
    case 5: return -M_PI / 2;
    default: return 0.0;
    }
}

// The arrow outline scaled to a height d, centred on c and turned by the ball type.
std::vector<SPoint> ArrowAt(const SPoint& c, int32_t d, int type)
{
    // The tip is at the origin and the shaft runs down to -15000, which is why the scale below
    // divides by 15000.
    static const SPoint kOutline[] = {{0, 0},           {-5000, -5000}, {-2500, -5000}, {-2500, -15000},
                                      {0, -15000},      {2500, -15000}, {2500, -5000},  {5000, -5000}};
    const double k = double(d) / 15000.0, a = ArrowAngle(type);
    const double ca = std::cos(a), sa = std::sin(a);
    std::vector<SPoint> out;
    for (const SPoint& p : kOutline) {
        // Adding 7500 moves the middle of the arrow's height to the origin, so it turns about c.
        // With d = 3000 the tip lies 1500 above c, or 1500 to its left for type 1.
        const double x = p.x * k, y = (p.y + 7500) * k;
        out.emplace_back(int32_t(std::lround(c.x + x * ca - y * sa)), int32_t(std::lround(c.y + x * sa + y * ca)));
    }
    return out;
}

// Even-odd test of a point against a closed polygon, edges included.
bool InsidePolygon(const std::vector<SPoint>& poly, const SPoint& p)
{
    bool inside = false;
    // j trails i and starts at the last vertex, which brings in the closing edge. An empty polygon
    // never enters the loop.
    for (size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++) {
        const double xi = poly[i].x, yi = poly[i].y, xj = poly[j].x, yj = poly[j].y;
        const double cross = (xj - xi) * (p.y - yi) - (yj - yi) * (p.x - xi);
        // A zero cross product only puts the point on the edge's line; the range checks confine it
        // to the segment itself.
        if (cross == 0 && std::min(xi, xj) <= p.x && p.x <= std::max(xi, xj) && std::min(yi, yj) <= p.y &&
            p.y <= std::max(yi, yj))
            return true;
        // Comparing with > on both ends counts a shared vertex once and skips horizontal edges, so
        // the division never meets a zero height.
        if ((yi > p.y) != (yj > p.y) && p.x < (xj - xi) * (p.y - yi) / (yj - yi) + xi)
            inside = !inside;
    }
    return inside;
}

} // namespace

// These are COLORREF values with red in the low byte: 0x0000FF is red and 0x00CCFF is a yellow.
// Code 0 falls to the default, white.
COLORREF fiLtSeq::LampColour(int code)
{
    switch (code) {
    case 1: return 0x00FF00;
    case 2: return 0x00CCFF;
    case 3: return 0x0000FF;
    default: return 0xFFFFFF;
    }
}

// An empty string means the lamp gets no label. Code 0 therefore has no letter here, and
// Exec_ContextCommand supplies W for it.
const wchar_t* fiLtSeq::LampLetter(int code)
{
    switch (code) {
    case 1: return L"G";
    case 2: return L"Y";
    case 3: return L"R";
    default: return L"";
    }
}

// Three white lamps, since every low byte is 0: a round one, then arrows of types 1 and 2.
fiLtSeq::fiLtSeq() : Lamps{0, 256, 512}
{
    ItemFlags |= ItemFlag::MouseResponsive;
}

fiLtSeq::fiLtSeq(const WorldRect& rect, const std::wstring& name) : formItem(rect, name) {}

fiLtSeq::~fiLtSeq() = default;

void fiLtSeq::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        SerializeByte(ar, kSchema);
        formItem::Serialize(ar);
        // The rendering library keeps no sequence: it writes an empty one.
        const bool library = ModelBuild::IsRenderingLibrary();
        // The library writes a zero count and zero bytes instead of leaving fields out, so the
        // record keeps a layout that the loading branch can read.
        ar.WriteCount(library ? 0 : Lamps.size());
        if (!library)
            for (uint16_t w : Lamps)
                ar << w;
        ar << uint8_t(library ? 0 : Layout);
        ar << uint8_t(library ? 0 : Alignment);
        return;
    }
    const uint8_t schema = SerializeByte(ar, 0);
    if (schema == 0 || schema > kSchema)
        throw ArchiveException(ArchiveException::badSchema, "fiLtSeq schema");
    formItem::Serialize(ar);
    const size_t n = ar.ReadCount(2);
    Lamps.assign(n, 0);
    for (uint16_t& w : Lamps)
        ar >> w;
    uint8_t layout = 0;
    ar >> layout;
    Layout = layout;
    // Schema 1 has no alignment byte. The value 2 shifts nothing in ComputeGeometry, so such
    // records load centred.
    Alignment = 2;
    if (schema >= 2)
        ar >> Alignment;
    // The record is read in full before it is dropped, which leaves the archive at the right place
    // for whatever follows.
    if (ModelBuild::IsRenderingLibrary()) {
        Lamps.clear();
        Layout = 0;
        Alignment = 0;
    }
    BuildComponents();
}

kShape* fiLtSeq::Clone() const
{
    // The components are owned by this object, so the copy gets the three fields and builds its
    // own shapes from them.
    auto* copy = new fiLtSeq(GetFigure() ? GetFigure()->GetBoundRect() : GetBounds(), GetName());
    copy->CopyFrom(*this);
    copy->Layout = Layout;
    copy->Alignment = Alignment;
    copy->Lamps = Lamps;
    copy->BuildComponents();
    return copy;
}

// ---- geometry and components -------------------------------------------------------------

fiLtSeq::Geometry fiLtSeq::ComputeGeometry() const
{
    Geometry g;
    const WorldRect b = GetFigure() ? GetFigure()->GetBoundRect() : GetBounds();
    const int32_t L = b.left, T = b.top, R = b.right, B = b.bottom;
    const int32_t W = R - L, H = T - B;
    // The cap keeps the count within the 32-bit arithmetic below.
    const int32_t n = int32_t(std::min<size_t>(Lamps.size(), 0x7FFF));
    g.count = n;
    // Leaving here also protects the divisions by n.
    if (n == 0)
        return g;
    const int32_t cx = L + W / 2, cy = B + H / 2;
    int32_t g0 = 0, d = 0, hw = 0, hh = 0;
    switch (Layout) {
    // One column: n lamps and n + 1 gaps share the height. With H = 4000 and three lamps the gap
    // is 200, the diameter (4000 - 800) / 3 = 1066 and the housing width 1466.
    case 0:
        g0 = n > 3 ? H / 40 : H / 20;
        d = (H - g0 * (n + 1)) / n;
        hw = d + 2 * g0;
        hh = H;
        break;
    case 1:
        g0 = n > 3 ? W / 40 : W / 20;
        d = (W - g0 * (n + 1)) / n;
        hw = W;
        hh = d + 2 * g0;
        break;
    // Three rows whatever the lamp count, so the diameter depends on the height alone.
    case 2:
        g0 = H / 30;
        d = (H - 4 * g0) / 3;
        hh = H;
        hw = W;
        break;
    // An unknown layout gets a housing over the full bounds but no centres, so it shows no lamps.
    default:
        g0 = 0;
        d = W / 5;
        hw = W;
        hh = H;
        break;
    }
    // Halves are truncated, so an odd size loses a unit: a width of 1467 gives a housing 1466
    // wide.
    auto housing = [&](int32_t w, int32_t h) { return WorldRect{cx - w / 2, cy + h / 2, cx + w / 2, cy - h / 2}; };
    WorldRect house = housing(hw, hh);
    const int32_t ht = house.top;
    if (Layout == 0) {
        for (int32_t i = 0; i < n; ++i)
            g.centres.emplace_back(cx, ht - d / 2 - (i + 1) * g0 - i * d);
    } else if (Layout == 1) {
        const int32_t hl = house.left;
        for (int32_t i = 0; i < n; ++i)
            g.centres.emplace_back(hl + d * i + (i + 1) * g0 + d / 2, cy);
    } else if (Layout == 2) {
        // Layout 2 has five places in the order top, middle left, bottom left, middle right,
        // bottom right. The lower two rows are first moved left by half a lamp and half a gap, and
        // their partners are then added one lamp and one gap to the right.
        for (int32_t i = 0; i < 3; ++i)
            g.centres.emplace_back(cx, ht - d / 2 - (i + 1) * g0 - i * d);
        for (int32_t i = 1; i < 3; ++i)
            g.centres[size_t(i)].x -= d / 2 + g0 / 2;
        for (int32_t i = 1; i < 3; ++i)
            g.centres.emplace_back(g.centres[size_t(i)].x + g0 + d, g.centres[size_t(i)].y);
        // The final width, two lamps and three gaps, replaces the provisional W. Only the top edge
        // was used until now, and it does not depend on the width.
        hw = 3 * g0 + 2 * d;
    }
    house = housing(hw, hh);
    // Alignment moves the housing along the axis it does not fill. With W = 3000 and a housing
    // 1466 wide, 1 shifts it 767 to the left and 3 the same to the right; other values keep it
    // centred.
    int32_t dx = 0, dy = 0;
    if (Layout == 0 || Layout == 2) {
        const int32_t w = house.right - house.left;
        if (Alignment == 1)
            dx = -(W - w) / 2;
        else if (Alignment == 3)
            dx = (W - w) / 2;
    } else if (Layout == 1) {
        // The truncated housing height is used, so the edges meet the bounds: H = 1000 and hh =
        // 401 give (1000 - 400) / 2 = 300. A positive shift is upward.
        const int32_t k = (H - 2 * (hh / 2)) / 2;
        if (Alignment == 1)
            dy = k;
        else if (Alignment == 3)
            dy = -k;
    }
    // Centres and housing must take the same shift, or the lamps would leave their frame.
    for (SPoint& c : g.centres)
        c = SPoint(c.x + dx, c.y + dy);
    g.housing = WorldRect{house.left + dx, house.top + dy, house.right + dx, house.bottom + dy};
    g.housingWidth = hw;
    g.housingHeight = hh;
    g.diameter = d;
    g.gap = g0;
    return g;
}

void fiLtSeq::DeleteComponents()
{
    m_housing.reset();
    m_lamps.clear();
    m_labels.clear();
}

void fiLtSeq::BuildComponents()
{
    DeleteComponents();
    const WorldRect b = GetFigure() ? GetFigure()->GetBoundRect() : GetBounds();
    // Draw compares this centre with the current one to notice that the field has moved. It is
    // stored even when there are no lamps to build.
    m_lastCentre = SPoint((b.right - b.left) / 2 + b.left, b.bottom + (b.top - b.bottom) / 2);
    const Geometry g = ComputeGeometry();
    if (g.count == 0)
        return;
    m_housing = std::make_unique<kCfWrap>(new cfRect(g.housing));
    const int32_t d = g.diameter;
    auto label = [&](const SPoint& c, bool ball, const wchar_t* letter) {
        // A round lamp's label gets a box of the lamp's size; an arrow's label gets one as large
        // as the whole field. Both are then centred on the lamp.
        WorldRect box = ball ? WorldRect{0, 0, d, -d} : b;
        const int32_t w = box.right - box.left, h = box.top - box.bottom;
        // Right and bottom are reached by adding the full size to left and top, so an odd size
        // loses nothing.
        box = WorldRect{c.x - w / 2, c.y + h / 2, c.x - w / 2 + w, c.y + h / 2 - h};
        auto text = std::make_unique<kCfTxt>(box);
        // With neither fill nor outline the text box leaves the lamp beneath it visible.
        text->GetStyle().ClearFill();
        text->GetStyle().SetLineColor(viColor(viColor::kNone));
        ksText* t = text->EnsureTextElement(nullptr, {});
        LOGFONTW font;
        InitDefaultLogFont(font);
        // Letters take three fifths of a round lamp but only a third of an arrow: for d = 1066
        // that is 639 and 355.
        font.lfHeight = std::abs(ball ? d * 3 / 5 : d / 3);
        font.lfWeight = 700;  // the whole face name: a shortened one names no face
        t->SetFont(font);
        t->SetAlign(1, 1);
        t->SetMargin(0);
        t->SetTextColor(viColor(0xFFFFFF));
        t->SetBkColorOwn(viColor(viColor::kNone));
        t->SetText(letter);
        t->InvalidateLayout();
        m_labels.push_back(std::move(text));
    };
    // Either list can be the shorter one: layout 2 has five centres, while the sequence may hold
    // from one to seven lamps after a drop.
    for (size_t i = 0; i < g.centres.size() && i < Lamps.size(); ++i) {
        // The word 0x0203 splits into code 3 and type 2, a red arrow pointing up-left.
        const int code = Lamps[i] & 0xFF, type = Lamps[i] >> 8;
        closedFigure* fig = type == 0 ? static_cast<closedFigure*>(new cfCirc(g.centres[i], d / 2))
                                      : static_cast<closedFigure*>(new cfPolyg(ArrowAt(g.centres[i], d, type)));
        auto lamp = std::make_unique<kCfWrap>(fig);
        lamp->GetStyle().SetFillColorRGB(LampColour(code), 1, 0);
        m_lamps.push_back(std::move(lamp));
        // Lamps without a letter add no entry, so indexes in m_labels need not match those in
        // m_lamps.
        if (*LampLetter(code))
            label(g.centres[i], type == 0, LampLetter(code));
    }
}

void fiLtSeq::DrawSelection(SDC& dc)
{
    if (closedFigure* f = GetFigure())
        f->DrawSelection(dc);
}

void fiLtSeq::BuildHandles(SDC& dc, std::vector<std::unique_ptr<CHandlePoint>>& out) const
{
    // Form entry adds no handles, which leaves the list as the caller passed it.
    if (!dc.m_formEntry)
        formItem::BuildHandles(dc, out);
}

void fiLtSeq::Draw(SDC& dc)
{
    const bool designer = dc.m_interactive && !dc.m_formEntry;
    if (designer) {
        formItem::Draw(dc);
        return;
    }
    if (!Lamps.empty()) {
        const WorldRect b = GetFigure() ? GetFigure()->GetBoundRect() : GetBounds();
        const SPoint centre((b.right - b.left) / 2 + b.left, b.bottom + (b.top - b.bottom) / 2);
        // Shapes are rebuilt when they are missing or when the centre differs from the one they
        // were built for.
        if (!m_housing || !(centre == m_lastCentre))
            BuildComponents();
        // The selector lives to the end of this block, so it spans all three drawing steps. Their
        // order matters: lamps cover the housing and letters cover the lamps.
        kStyleSelector sel(dc, GetStyle());
        if (m_housing)
            m_housing->Draw(dc);
        for (auto& l : m_lamps)
            l->Draw(dc);
        for (auto& t : m_labels)
            t->Draw(dc);
        return;
    }
    // An empty sequence still appears as a plain item in form entry, while print shows nothing.
    if (dc.m_formEntry)
        formItem::Draw(dc);
}

// ---- events ------------------------------------------------------------------------------

bool fiLtSeq::InFormEntry(const kEvent& e) const
{
    // An event without a tool context or a drawing context counts as outside form entry, so the
    // handlers pass it to a base class.
    const kToolContext* ctx = e.GetToolContext();
    return ctx && ctx->dc && ctx->dc->m_formEntry;
}

void fiLtSeq::Record(kCmdMachine& m, std::unique_ptr<ShapeMemBlock> before, const std::wstring& description)
{
    RecordMorph(m, std::move(before), description);
}

// Empties the sequence but leaves the item in place. The state is saved first because the recorded
// step needs the lamps that are about to go.
void fiLtSeq::Remove(kEvent& e, kCmdMachine& m)
{
    auto before = SaveStateToMemory();
    if (kToolContext* ctx = e.GetToolContext(); ctx && ctx->window)
        Invalidate(*ctx);
    DeleteComponents();
    Lamps.clear();
    Record(m, std::move(before), LoadResString(5043));
}

void fiLtSeq::Ntfy_mouse(event_mouse& e, kCmdMachine& m)
{
    if (!InFormEntry(e)) {
        kShape::Ntfy_mouse(e, m);
        return;
    }
    kToolContext* ctx = e.GetToolContext();
    // The second press of a quick pair arrives as a double click, so it must advance the lamp as
    // well.
    if (IsLeftDown(e.kind) || IsDouble(e.kind)) {
        auto before = SaveStateToMemory();
        if (ctx && ctx->window)
            Invalidate(*ctx);
        // The lamps' own figures, hit exactly (tolerance 0).
        const Geometry g = ComputeGeometry();
        for (size_t i = 0; i < g.centres.size() && i < Lamps.size(); ++i) {
            const SPoint& c = g.centres[i];
            const int type = Lamps[i] >> 8;
            // Round lamps are tested by distance from the centre, arrows by the same outline that
            // is drawn.
            const bool hit = type == 0 ? std::hypot(double(c.x) - e.point.x, double(c.y) - e.point.y) <= g.diameter / 2
                                       : InsidePolygon(ArrowAt(c, g.diameter, type), e.point);
            // Only the low byte moves, through white, green, yellow, red and back to white: 0x0203
            // becomes 0x0200 and keeps its arrow.
            if (hit)
                Lamps[i] = uint16_t((Lamps[i] & 0xFF00) | (((Lamps[i] & 0xFF) + 1) & 3));
        }
        Record(m, std::move(before), LoadResString(5168));
        BuildComponents();
    } else if (IsRightUp(e.kind) && !Lamps.empty() && ctx) {
        // Layouts 0 and 2 share a menu and layout 1 has its own, the same split as the alignment
        // commands in Ntfy_event. Other layouts set no menu.
        if (Layout == 0 || Layout == 2)
            ctx->contextMenu = 2578;
        else if (Layout == 1)
            ctx->contextMenu = 2579;
        else
            return;
        ctx->menuX = e.point.x;
        ctx->menuY = e.point.y;
    }
}

void fiLtSeq::Ntfy_keyboard(event_keyboard& e, kCmdMachine& m)
{
    if (!InFormEntry(e)) {
        formItem::Ntfy_keyboard(e, m);
        return;
    }
    // In form entry other keys end here and do not reach the base class.
    if (e.kind == 0 && e.key == kDeleteKey)
        Remove(e, m);
}

void fiLtSeq::Ntfy_event(event_cmd& e, kCmdMachine& m)
{
    if (!InFormEntry(e)) {
        formItem::Ntfy_event(e, m);
        return;
    }
    if (e.command == 36001) {
        Remove(e, m);
        return;
    }
    // Zero means that no command matched, including one meant for the other axis, such as 36004 on
    // layout 0. The method then leaves without saving or recording anything.
    uint8_t alignment = 0;
    std::wstring description;
    if (Layout == 0 || Layout == 2) {
        if (e.command == 36002)
            alignment = 1, description = LoadResString(5548);
        else if (e.command == 36003)
            alignment = 3, description = LoadResString(5549);
    } else if (Layout == 1) {
        if (e.command == 36004)
            alignment = 1, description = LoadResString(5550);
        else if (e.command == 36005)
            alignment = 3, description = LoadResString(5544);
    }
    // Centring is valid on both axes, so it is tested apart from the layout branches.
    if (e.command == 36006 && Layout >= 0 && Layout <= 2)
        alignment = 2, description = L"Align Center.";
    if (!alignment)
        return;
    auto before = SaveStateToMemory();
    Alignment = alignment;
    if (kToolContext* ctx = e.GetToolContext(); ctx && ctx->window)
        Invalidate(*ctx);
    BuildComponents();
    Record(m, std::move(before), description);
}

bool fiLtSeq::Qry_CommandEnabled(int32_t command, std::wstring* text) const
{
    switch (command) {
    case 36001: case 33141: case 33143: case 33356: return true;
    // The tolerance treats a rotation left over from rounding as none.
    case 40097: return GetFigure() && std::fabs(GetFigure()->GetRotation()) > 1e-12;
    default: return kShape::Qry_CommandEnabled(command, text);
    }
}

bool fiLtSeq::Qry_AcceptsCommand(event_OLEDrag* e, int)
{
    if (!e || (e->text1 != L"TRSIG_LAYOUT" && e->text1 != L"TRSIG_BALLTYPE"))
        return false;
    // A known record is accepted only over the figure; an item without a figure refuses it.
    return GetFigure() && GetFigure()->Contains(e->point);
}

void fiLtSeq::Exec_ContextCommand(event_OLEDrag& e, kCmdMachine& m)
{
    if (e.kind != 2)
        return;
    const std::wstring& v = e.text2;
    std::wstring description;
    auto before = SaveStateToMemory();
    if (e.text1 == L"TRSIG_LAYOUT") {
        description = LoadResString(5520);
        // The text holds a layout letter, a lamp count and optionally a colour letter with a lamp
        // number. H3R2 gives layout 1 with three lamps, the second one red. Any first letter but H
        // or D, or an empty text, gives layout 0.
        Layout = !v.empty() && v[0] == L'H' ? 1 : !v.empty() && v[0] == L'D' ? 2 : 0;
        int count = v.size() > 1 && std::iswdigit(wint_t(v[1])) ? v[1] - L'0' : 0;
        // A missing digit or 0 becomes one lamp, and 8 or 9 becomes seven.
        count = std::clamp(count, 1, 7);
        Lamps.assign(size_t(count), 0);
        if (v.size() >= 4) {
            const wchar_t letter = wchar_t(std::towupper(wint_t(v[2])));
            const int lamp = std::iswdigit(wint_t(v[3])) ? v[3] - L'0' : 0;
            // -1 marks a letter that matches no colour, so the new lamps all stay white.
            int code = -1;
            for (int c = 0; c < 4; ++c)
                if (letter == (c == 0 ? L'W' : LampLetter(c)[0]))
                    code = c;
            if (code >= 0 && lamp >= 1 && lamp <= count)
                Lamps[size_t(lamp - 1)] = uint16_t(code);
        }
    } else if (e.text1 == L"TRSIG_BALLTYPE") {
        description = LoadResString(5521);
        const Geometry g = ComputeGeometry();
        for (size_t i = 0; i < g.centres.size(); ++i) {
            const double dist = std::hypot(double(g.centres[i].x) - e.point.x, double(g.centres[i].y) - e.point.y);
            // Arrows are tested as circles here too, unlike in Ntfy_mouse, so a drop beside the
            // shaft can still count.
            if (dist < g.diameter * 0.5) {
                if (i < Lamps.size()) {
                    // The mask keeps the type within the high byte, and the colour is preserved:
                    // dropping 4 on 0x0003 gives 0x0403. Text without a number gives 0, a round
                    // lamp.
                    const int type = int(std::wcstol(v.c_str(), nullptr, 10)) & 0xFF;
                    Lamps[i] = uint16_t((type << 8) | (Lamps[i] & 0xFF));
                }
                break;
            }
        }
    } else {
        // An unknown record leaves before anything is changed or recorded.
        return;
    }
    if (kToolContext* ctx = e.GetToolContext(); ctx && ctx->window)
        Invalidate(*ctx);
    BuildComponents();
    Record(m, std::move(before), description);
}

// Returns an outline of what a drop would affect: the whole field for a layout, or the lamp under
// the pointer for a ball type, found by the same distance rule as in Exec_ContextCommand. It
// returns null if there is no such target. No pointer to the shape is kept here.
kShape* fiLtSeq::CreateDropFeedback(event_OLEDrag& e)
{
    kCfWrap* shape = nullptr;
    if (e.text1 == L"TRSIG_LAYOUT") {
        shape = new kCfWrap(new cfRect(GetFigure() ? GetFigure()->GetBoundRect() : GetBounds()));
    } else if (e.text1 == L"TRSIG_BALLTYPE") {
        const Geometry g = ComputeGeometry();
        for (const SPoint& c : g.centres)
            if (std::hypot(double(c.x) - e.point.x, double(c.y) - e.point.y) < g.diameter * 0.5) {
                shape = new kCfWrap(new cfCirc(c, g.diameter / 2));
                break;
            }
    }
    if (!shape)
        return nullptr;
    const kToolContext* ctx = e.GetToolContext();
    const double perPixel = ctx && ctx->dc ? ctx->dc->GetWorldPerPixel() : 1.0;
    // The line is 4.5 pixels wide, or 18 on a touch screen, converted to world units. Without a
    // drawing context one pixel counts as one unit.
    double width = perPixel * 3 * 1.5 * (IsTouchScreen() ? 4 : 1);
    // Nearest whole unit, an exact half toward zero.
    const double r = std::floor(width);
    // 4.5 has a remainder of exactly 0.5 and stays at 4, while 4.6 becomes 5.
    width = width - r > 0.5 ? r + 1 : r;
    // The clamp keeps the value within 16 bits before the cast.
    shape->GetStyle().SetLineWeight(uint16_t(std::clamp(width, 0.0, 65535.0)));
    return shape;
}
