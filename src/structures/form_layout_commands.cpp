// Editing a form layout: lines added where the tool is dropped, parts picked, deleted and
// nudged with the keys, a line picked up with Ctrl as a new line tool, the line width.
#include <algorithm>
#include <cmath>
#include <cwchar>

#include "core/res_string.h"
#include "drawing/drawing.h"
#include "drawing/drawing_ui.h"
#include "drawing/icon_layer.h"
#include "figures/figure_ui.h"
#include "shapes/cmd.h"
#include "shapes/cmd_machine.h"
#include "shapes/dgm_scale.h"
#include "shapes/drawing_context.h"
#include "shapes/events.h"
#include "shapes/handles.h"
#include "lines/ln_symb.h"
#include "shapes/style.h"
#include "shapes/symbol_ring.h"
#include "structures/form_layout.h"

namespace {

constexpr double kFormPi = 3.141592653589793;

const DgmScale* FormCmdScale(kCmdMachine& m)
{
    if (auto* d = dynamic_cast<kDrawingServices*>(m.GetOwner()))
        return d->GetDrawingScale();
    return nullptr;
}

double FormWorldPerPixel(kToolContext* ctx)
{
    return ctx && ctx->dc && ctx->dc->GetWorldPerPixel() > 0 ? ctx->dc->GetWorldPerPixel() : 1.0;
}

// 6 pixels, 24 in touch mode.
double FormToolTolerance(kToolContext* ctx)
{
    return FormWorldPerPixel(ctx) * 3 * (IsTouchScreen() ? 4 : 1) * 2;
}

double FormSquared(const SPoint& a, const SPoint& b)
{
    const double dx = double(a.x) - b.x, dy = double(a.y) - b.y;
    return dx * dx + dy * dy;
}

double FormAngleArgument(const std::wstring& text)
{
    return double(std::wcstol(text.c_str(), nullptr, 10)) * kFormPi / 180;
}

// The key step: one pixel (rounded up) per repeat, ten with Shift alone.
int32_t FormKeyStep(const event_keyboard& e)
{
    const double px = std::ceil(FormWorldPerPixel(e.GetToolContext()));
    const bool shiftOnly = (e.keyFlags & KeyFlag::Shift) && !(e.keyFlags & KeyFlag::Ctrl);
    const double s = px * std::max(1, e.repeat) * (shiftOnly ? 10 : 1);
    return int32_t(std::clamp(s, 1.0, 1.0e6));
}

bool FormArrowDelta(int key, int32_t s, int32_t& dx, int32_t& dy)
{
    dx = dy = 0;
    switch (key) {
    case 37: dx = -s; return true;
    case 38: dy = s; return true;
    case 39: dx = s; return true;
    case 40: dy = -s; return true;
    default: return false;
    }
}

} // namespace

int FormLineDragDegrees(const olLn& line)
{
    double a = 2 * kFormPi - LineAngle(line.PtStart, line.PtStop);
    a = NormalizeAngle(a, 4);
    if (a > kFormPi)
        a -= kFormPi;
    int deg = RoundHalfAwayFromZero(a / 0.017453293);
    if (deg == 360)
        deg = 0;
    if (deg < 2 || deg > 178)
        deg = 0;
    if (deg >= 89 && deg <= 91)
        deg = 90;
    return deg;
}

// ---- placing new lines and tags -----------------------------------------------------------

kFormLayout::NewLine kFormLayout::ComputeNewLine(const SPoint& P, double angle, const DgmScale* scale,
                                                 double tolerance) const
{
    const WorldRect b = GetBounds();
    const double r = ((double(b.right) - b.left) + (double(b.top) - b.bottom)) * 2 + 1000;
    const int64_t ri = int64_t(std::min(r, 1.0e9));
    olLn probe(SPoint(SaturatingAdd(P.x, -ri), P.y), SPoint(SaturatingAdd(P.x, ri), P.y));
    if (angle != 0 && std::isfinite(angle)) {
        probe.PtStart.RotateAbout(angle, P);
        probe.PtStop.RotateAbout(angle, P);
    }
    const SPoint E1 = probe.PtStart, E2 = probe.PtStop;
    const DgmScale fallback;
    const int32_t len = (scale ? *scale : fallback).ReadLengthSetting(L"FormLayout", L"NewLineLength", L"2 in", 28880);
    const int32_t h = len / 2;
    auto along = [&](const SPoint& toward) {
        SPoint q = P;
        q.MoveToward(toward, h);
        return q;
    };
    std::vector<std::pair<SPoint, const flLine*>> hits;
    for (const flLine* l : CollectLines()) {
        SPoint x;
        if (SegmentIntersection(probe, l->planLine, x))
            hits.push_back({x, l});
    }
    NewLine out;
    SPoint start = along(E1), end = along(E2);
    const flLine *startLine = nullptr, *endLine = nullptr;
    if (hits.size() == 1) {
        const SPoint X = hits[0].first;
        if (FormSquared(X, start) < FormSquared(X, end)) {
            start = X;
            startLine = hits[0].second;
        } else {
            end = X;
            endLine = hits[0].second;
        }
    } else if (hits.size() > 1) {
        start = E1;
        end = E2;
        for (const auto& [X, l] : hits) {
            if (FormSquared(X, E1) < FormSquared(X, E2)) {
                if (FormSquared(X, P) < FormSquared(start, P)) {
                    start = X;
                    startLine = l;
                }
            } else if (FormSquared(X, P) < FormSquared(end, P)) {
                end = X;
                endLine = l;
            }
        }
        if (start == E1) {
            start = along(E1);
            startLine = nullptr;
        }
        if (end == E2) {
            end = along(E2);
            endLine = nullptr;
        }
    }
    SPoint d(0, 0);
    auto snapTo = [&](const flLine* l, const SPoint& p) {
        if (!l)
            return;
        if (SPoint::Distance(p, l->planLine.PtStart) < tolerance)
            d = SPoint(l->planLine.PtStart.x - p.x, l->planLine.PtStart.y - p.y);
        else if (SPoint::Distance(p, l->planLine.PtStop) < tolerance)
            d = SPoint(l->planLine.PtStop.x - p.x, l->planLine.PtStop.y - p.y);
    };
    snapTo(startLine, start);
    snapTo(endLine, end);
    out.start = SPoint(SaturatingAdd(start.x, d.x), SaturatingAdd(start.y, d.y));
    out.end = SPoint(SaturatingAdd(end.x, d.x), SaturatingAdd(end.y, d.y));
    out.startOnLine = startLine != nullptr;
    out.endOnLine = endLine != nullptr;
    return out;
}

bool kFormLayout::FindTagPlace(const std::wstring& lengthText, const SPoint& point, double tolerance,
                               const DgmScale* scale, int32_t& lineId, double& position, double& length) const
{
    const DgmScale fallback;
    const DgmScale& s = scale ? *scale : fallback;
    int32_t lu = 0;
    if (!lengthText.empty() && s.ParseUserLength(lengthText, lu)) {
        length = lu;
    } else {
        const double unit = DgmScale::WorldUnitSize(s.worldUnit);
        length = RoundHalfAwayFromZero(unit > 0 ? 0.00254 / unit * s.unitsPerUnit : 0.0);
    }
    for (const flLine* l : CollectLines()) {
        if (!l->IsVertical())
            continue;
        const double tol = std::max(tolerance, l->GetWidth() / 2 + 1.0);
        if (!l->planLine.HitTest(point, tol))
            continue;
        lineId = l->GetId();
        const double L = l->planLine.GetLength();
        position = length > 0 && L > 0 ? SPoint::Distance(l->planLine.PtStart, point) / L : 0.5;
        return true;
    }
    return false;
}

std::unique_ptr<kLnSymb> LoadNetworkLineSymbol(const std::wstring& key, const DgmScale& scale)
{
    kRingSymbol entry;
    if (key.empty() || !SymbolCatalogue().FindSymbol(key, entry))
        return nullptr;
    std::wstring error;
    std::unique_ptr<kShape> shape(SymbolCatalogue().LoadSymbolShape(entry, scale, error));
    if (!shape || !shape->IsKindOf(RUNTIME_CLASS(kLnSymb)))
        return nullptr;
    return std::unique_ptr<kLnSymb>(static_cast<kLnSymb*>(shape.release()));
}

bool kFormLayout::AddTag(const std::wstring& lengthText, const std::wstring& symbolKey, const SPoint& point,
                         double tolerance, const DgmScale* scale)
{
    int32_t lineId = 0;
    double position = 0.5, length = 0;
    if (!FindTagPlace(lengthText, point, tolerance, scale, lineId, position, length))
        return false;
    const kNetLine* line = Net().FindLine(uint32_t(lineId));
    if (!line)
        return false;
    const DgmScale fallback;
    std::unique_ptr<kLnSymb> symbol = LoadNetworkLineSymbol(symbolKey, scale ? *scale : fallback);
    if (!symbol)
        return false;
    const outlineFigure* own = symbol->GetBaseFigure();
    const double size = own ? own->GetLength() : 0.0;
    kLnSymb* raw = symbol.get();
    auto* tag = new flInline(uint32_t(lineId), line->drawnLine, position, size, symbol.release());
    raw->GetStyle().CopyTo(tag->GetStyle());
    raw->GetStyle().DeleteSuccessors();
    tag->CopyPropertiesFrom(*raw);
    // The split a stored tag without an affinity gets when read, so that a new tag
    // reads back as it was made.
    if (tag->GetProperty(1908).empty()) {
        int32_t type = 0, affinity = 0;
        SplitOldFormRowType(FormTagPropertyInt(*tag, 1901), type, affinity);
        tag->SetProperty(1901, std::to_wstring(type));
        tag->SetProperty(1908, std::to_wstring(affinity));
    }
    tag->InheritStyle(GetStyle());
    kToolContext none;
    Network.DeselectAll(none);
    Network.AddTail(tag);
    Recalc();
    Network.SelectShape(tag, none);
    return true;
}

// ---- picking and deleting parts -----------------------------------------------------------

kShape* kFormLayout::SelectPartAt(const SPoint& point, double tolerance, kToolContext* context)
{
    kToolContext none;
    kToolContext& ctx = context ? *context : none;
    kShape* hit = nullptr;
    const auto& list = Network.Shapes();
    for (auto it = list.rbegin(); it != list.rend(); ++it)
        if ((*it)->HitTest(point, int(tolerance))) {
            hit = *it;
            break;
        }
    kShape* active = nullptr;
    const bool hadActive = GetActivePart(active);
    if (hadActive && active == hit)
        return hit;
    if (hadActive) {
        Network.DeselectAll(ctx);
        ClearHandles();
    }
    if (hit)
        Network.SelectShape(hit, ctx);
    if (context && ((hit && !hadActive) || (!hit && hadActive)))
        Invalidate(*context);
    return hit;
}

bool kFormLayout::DeleteActivePart()
{
    kShape* part = nullptr;
    if (!GetActivePart(part))
        return false;
    const bool isLine = part->IsKindOf(RUNTIME_CLASS(flLine));
    if (isLine && CollectLines().size() < 3)
        return false;
    const int32_t id = part->GetId();
    kToolContext none;
    Network.DeselectAll(none);
    if (isLine) {
        std::vector<kNetElement*> tags;
        Net().GetElementsOfLine(uint32_t(id), tags);
        for (kNetElement* t : tags)
            delete Network.RemoveById(t->GetId());
    }
    delete Network.RemoveById(id);
    Recalc();
    return true;
}

void kFormLayout::Ntfy_Deselected(kToolContext& context)
{
    Network.DeselectAll(context);
    ClearHandles();
}

// ---- commands ---------------------------------------------------------------------------

void kFormLayout::Exec_Command(event_shapeAttrib& e, kCmdMachine& m)
{
    kToolContext* ctx = e.GetToolContext();
    if (e.command == L"SETTEXT")
        return;
    if (e.command == L"LINEWIDTH") {
        int32_t w = e.number1;
        if (const DgmScale* scale = FormCmdScale(m)) {
            const int32_t lo = scale->TwipsToLu(20) / 4, hi = scale->TwipsToLu(200);
            if (w <= lo)
                w = lo;
            if (w >= hi)
                w = hi;
        }
        w = std::clamp(w, 0, 65535);
        if (w == GetStyle().GetDrawnLineWeight())
            return;
        std::unique_ptr<ShapeMemBlock> snap = SaveStateToMemory();
        if (!snap)
            return;
        if (ctx)
            Invalidate(*ctx);
        GetStyle().SetLineWeight(uint16_t(w));
        m.AddCommand(new kCmdMorphShape(m.GetOwner(), m.GetPath(), std::move(snap), LoadResString(5533)));
        PropagateStyle();
        return;
    }
    kShape::Exec_Command(e, m);
    PropagateStyle();
}

bool kFormLayout::Qry_AcceptsCommand(event_OLEDrag* e, int tolerance)
{
    if (!e)
        return false;
    if (e->text1 == L"ADDLINE") {
        const NewLine nl = ComputeNewLine(e->point, FormAngleArgument(e->text2), nullptr,
                                          FormToolTolerance(e->GetToolContext()));
        flLine temp(nl.start, nl.end);
        temp.GetStyle().SetLineWeight(uint16_t(std::max(2, int(GetStyle().GetDrawnLineWeight()))));
        const WorldRect a = temp.GetBounds(), b = Net().GetLineBounds();
        return std::min(a.right, b.right) > std::max(a.left, b.left) &&
               std::min(a.top, b.top) > std::max(a.bottom, b.bottom);
    }
    return HitTest(e->point, tolerance) && e->text1 == L"ADDTAG";
}

kShape* kFormLayout::CreateDropFeedback(event_OLEDrag& e)
{
    if (e.text1 != L"ADDLINE")
        return nullptr;
    const NewLine nl = ComputeNewLine(e.point, FormAngleArgument(e.text2), nullptr, FormToolTolerance(e.GetToolContext()));
    auto* line = new flLine(nl.start, nl.end);
    line->GetStyle().SetLineWeight(uint16_t(GetStyle().GetDrawnLineWeight()));
    return line;
}

void kFormLayout::Exec_ContextCommand(event_OLEDrag& e, kCmdMachine& m)
{
    if (e.kind != 2 || (e.text1 != L"ADDLINE" && e.text1 != L"ADDTAG"))
        return;
    kToolContext* ctx = e.GetToolContext();
    std::unique_ptr<ShapeMemBlock> snap = SaveStateToMemory();
    if (!snap)
        return;
    if (ctx)
        Invalidate(*ctx);
    if (e.text1 == L"ADDTAG") {
        AddTag(e.text2, e.text5, e.point, FormToolTolerance(ctx), FormCmdScale(m));
        m.AddCommand(new kCmdMorphShape(m.GetOwner(), m.GetPath(), std::move(snap), LoadResString(5211)));
        return;
    }
    const NewLine nl = ComputeNewLine(e.point, FormAngleArgument(e.text2), FormCmdScale(m), FormToolTolerance(ctx));
    auto* line = new flLine(nl.start, nl.end);
    line->InheritStyle(GetStyle());
    kToolContext none;
    Network.DeselectAll(ctx ? *ctx : none);
    Network.AddTail(line);
    SortLines();
    Recalc();
    Network.SelectShape(line, ctx ? *ctx : none);
    m.AddCommand(new kCmdMorphShape(m.GetOwner(), m.GetPath(), std::move(snap), LoadResString(5210)));
}

void kFormLayout::Ntfy_event(event_cmd& e, kCmdMachine& m)
{
    kShape* part = nullptr;
    if (GetActivePart(part)) {
        m.PushId(uint32_t(part->GetId()));
        part->Ntfy_event(e, m);
        m.PopId();
        return;
    }
    if (e.command == 33350) {
        m.AddCommand(new kCmdEditStyle(m.GetOwner(), m.GetPath(), L"Form Layout Properties", {1021, 1022}));
        return;
    }
    kShape::Ntfy_event(e, m);
}

void kFormLayout::Ntfy_keyboard(event_keyboard& e, kCmdMachine& m)
{
    kShape* part = nullptr;
    if (e.kind != 0 || !GetActivePart(part)) {
        kShape::Ntfy_keyboard(e, m);
        return;
    }
    if (e.key >= 37 && e.key <= 40) {
        m.PushId(uint32_t(part->GetId()));
        part->Ntfy_keyboard(e, m);
        m.PopId();
        return;
    }
    if (e.key != 46) {
        kShape::Ntfy_keyboard(e, m);
        return;
    }
    const bool isLine = part->IsKindOf(RUNTIME_CLASS(flLine));
    if (isLine && CollectLines().size() < 3)
        return;
    std::unique_ptr<ShapeMemBlock> snap = SaveStateToMemory();
    if (!snap)
        return;
    if (kToolContext* ctx = e.GetToolContext())
        part->Invalidate(*ctx);
    DeleteActivePart();
    m.AddCommand(new kCmdMorphShape(m.GetOwner(), m.GetPath(), std::move(snap), LoadResString(isLine ? 5048 : 5043)));
}

void kFormLayout::Ntfy_mouse(event_mouse& e, kCmdMachine& m)
{
    kToolContext* ctx = e.GetToolContext();
    const double tol = 3 * FormWorldPerPixel(ctx) * (IsTouchScreen() ? 4 : 1);
    if (e.kind == MouseKind::LeftUp) {
        SelectPartAt(e.point, tol, ctx);
        return;
    }
    if (e.kind == MouseKind::Move && (e.keyFlags & KeyFlag::Ctrl)) {
        kShape* hit = SelectPartAt(e.point, tol, ctx);
        if (hit && hit->IsKindOf(RUNTIME_CLASS(flLine)) && ctx) {
            kCommandRecord r;
            r.cmd = L"ADDLINE";
            r.subCmd = std::to_wstring(FormLineDragDegrees(static_cast<flLine*>(hit)->planLine));
            r.dragCursor = L"ADDLINE";
            ctx->dragData = std::make_shared<std::vector<uint8_t>>(r.Write());
            ctx->dragFormat = ClipFormat::Command;
        }
        return;
    }
    if (e.kind == MouseKind::RightUp) {
        kShape* part = nullptr;
        if (GetActivePart(part) && !part->IsKindOf(RUNTIME_CLASS(flElement)))
            return;
        if (ctx)
            FigureUi().ShowContextMenu(*ctx, GetContextMenuId(&e, &m), {}, e.point);
        return;
    }
    kShape::Ntfy_mouse(e, m);
}

int kFormLayout::GetContextMenuId(kEvent* e, kCmdMachine* m)
{
    kShape* part = nullptr;
    if (GetActivePart(part))
        return part->GetContextMenuId(e, m);
    return kContextMenu;
}

bool kFormLayout::GetToolHint(std::wstring& text) const
{
    text = LoadResString(5098);
    return true;
}

// ---- nudging parts --------------------------------------------------------------------------

void flLine::Ntfy_keyboard(event_keyboard& e, kCmdMachine& m)
{
    int32_t dx = 0, dy = 0;
    if (e.kind != 0 || !FormArrowDelta(e.key, FormKeyStep(e), dx, dy)) {
        kShape::Ntfy_keyboard(e, m);
        return;
    }
    m.AddCommand(new kCmdOffset(m.GetOwner(), m.GetPath(), dx, dy));
    m.AddCommand(new kCmdRecalcFormLayout(m.GetOwner(), m.GetPath(), SaveNetworkLine(planLine)));
    const bool pushDown = (e.keyFlags & KeyFlag::Shift) && (e.keyFlags & KeyFlag::Ctrl);
    if (pushDown && IsHorizontal())
        PushDownBelow(e, m, dx, dy);
}

void flLine::PushDownBelow(event_keyboard& e, kCmdMachine& m, int32_t dx, int32_t dy)
{
    auto* drawing = dynamic_cast<kDrawing*>(m.GetOwner());
    const std::vector<uint32_t> path = m.GetPath();
    if (!drawing || path.empty())
        return;
    std::vector<uint32_t> layoutPath(path.begin(), path.end() - 1);
    auto* layout = dynamic_cast<kFormLayout*>(drawing->FindByPath(path, 0, path.size() - 1));
    if (!layout)
        return;
    const int32_t y0 = planLine.PtStart.y;
    const int64_t limit = int64_t(y0) + drawing->GetScale().TwipsToLu(144);
    auto partPath = [&](int32_t id) {
        std::vector<uint32_t> p = layoutPath;
        p.push_back(uint32_t(id));
        return p;
    };
    for (flLine* other : layout->CollectLines()) {
        if (other == this)
            continue;
        const olLn& l = other->planLine;
        if (other->IsHorizontal()) {
            if (l.PtStart.y < y0) {
                m.AddCommand(new kCmdOffset(drawing, partPath(other->GetId()), dx, dy));
                m.AddCommand(new kCmdRecalcFormLayout(drawing, partPath(other->GetId()), SaveNetworkLine(l)));
            }
        } else if (other->IsVertical()) {
            if (l.PtStart.y < limit && l.PtStop.y < limit) {
                m.AddCommand(new kCmdOffset(drawing, partPath(other->GetId()), dx, dy));
                continue;
            }
            std::vector<kNetElement*> tags;
            layout->Net().GetElementsOfLine(uint32_t(other->GetId()), tags);
            for (kNetElement* t : tags) {
                const WorldRect b = t->GetBounds();
                if (int64_t(b.bottom) + (int64_t(b.top) - b.bottom) / 2 >= limit)
                    continue;
                m.PopId();
                m.PushId(uint32_t(t->GetId()));
                t->Ntfy_keyboard(e, m);
                m.PopId();
                m.PushId(path.back());
            }
        }
    }
    for (const wchar_t* name : {L"Form Lines", L"Form Entry"}) {
        kLayer* layer = drawing->FindLayer(name);
        if (!layer)
            continue;
        for (kShape* s : layer->GetShapes().Shapes()) {
            const WorldRect b = s->GetBounds();
            if (int64_t(b.bottom) + (int64_t(b.top) - b.bottom) / 2 < y0)
                m.AddCommand(new kCmdOffset(drawing, {uint32_t(layer->GetId()), uint32_t(s->GetId())}, dx, dy));
        }
    }
}

void flElement::Ntfy_keyboard(event_keyboard& e, kCmdMachine& m)
{
    if (e.kind != 0) {
        kShape::Ntfy_keyboard(e, m);
        return;
    }
    std::unique_ptr<ShapeMemBlock> snap = SaveStateToMemory();
    if (!snap)
        return;
    if (kToolContext* ctx = e.GetToolContext())
        Invalidate(*ctx);
    const int32_t s = FormKeyStep(e);
    int32_t dx = 0, dy = 0;
    FormArrowDelta(e.key, s, dx, dy);
    SPoint t = lineCopy.GetMidPoint();
    t = SPoint(SaturatingAdd(t.x, dx), SaturatingAdd(t.y, dy));
    const double L = lineCopy.GetLength();
    if (L > 0) {
        const bool towardStart = FormSquared(t, lineCopy.PtStop) > FormSquared(t, lineCopy.PtStart);
        PlaceAt(towardStart ? position - s / L : position + s / L);
    }
    m.AddCommand(new kCmdMorphShape(m.GetOwner(), m.GetPath(), std::move(snap), LoadResString(5553)));
}
