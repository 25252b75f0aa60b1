// scStructure: the wall-by-wall drawing tool, its hint and its angle read-out.
#include <algorithm>
#include <cmath>
#include <cwctype>

#include "core/res_string.h"
#include "figures/figure_ui.h"
#include "shapes/cmd_machine.h"
#include "shapes/dgm_scale.h"
#include "shapes/drawing_context.h"
#include "shapes/events.h"
#include "shapes/style_elements.h"
#include "shapes/style_selector.h"
#include "structures/structure.h"

namespace {

const DgmScale& ToolScaleOf(kCmdMachine* m, kToolContext* ctx)
{
    static const DgmScale fallback;
    if (ctx && ctx->dc)
        return ctx->dc->GetScale();
    if (m)
        if (auto* d = dynamic_cast<kDrawingServices*>(m->GetOwner()))
            if (const DgmScale* s = d->GetDrawingScale())
                return *s;
    return fallback;
}

bool ToolIsHorizontal(const seWall* w)
{
    return w->planLine.PtStart.y == w->planLine.PtStop.y;
}

bool ToolIsVertical(const seWall* w)
{
    return w->planLine.PtStart.x == w->planLine.PtStop.x;
}

// A typed length without a unit word counts in feet.
std::wstring ToolWithFeet(const std::wstring& text)
{
    for (wchar_t c : text)
        if (std::iswalpha(c) || c == L'\'' || c == L'"')
            return text;
    return text + L" ft";
}

} // namespace

kStructDimLine* scStructure::GetLeftDimLine(const seWall& wall, SDC* dc)
{
    const std::vector<kStructDimLine*> own = GetWallDimLines(wall, false, true, dc);
    if (own.empty())
        return nullptr;
    if (own.size() == 1)
        return own[0];
    const SPoint s = wall.planLine.PtStart, e = wall.planLine.PtStop;
    const SPoint m = ToPlanPoint(own[1]->Outline.GetMidPoint());
    const double cross = (double(e.x) - s.x) * (double(m.y) - s.y) - (double(e.y) - s.y) * (double(m.x) - s.x);
    return cross < 0 ? own[0] : own[1];
}

int scStructure::Ntfy_CreateMouse(event_mouse& e, kCmdMachine* machine)
{
    ksDrawTracker* t = GetStyle().EnsureDrawTracker();
    if (!t)
        return 1;
    kToolContext* ctx = e.GetToolContext();
    SDC* dc = ctx ? ctx->dc : nullptr;
    const DgmScale& scale = ToolScaleOf(machine, ctx);
    const double s = dc && dc->GetWorldPerPixel() > 0 ? dc->GetWorldPerPixel() : 1.0;
    int32_t T = int32_t(1 * s * 3 * 1.5);
    if (LineWeight() > T)
        T = LineWeight();
    const int32_t H = T / 2;
    const bool started = t->Word != 0;
    std::vector<seWall*> walls = CollectWalls();
    auto leftText = [&](const seWall& w) -> std::wstring {
        kStructDimLine* l = GetLeftDimLine(w, dc);
        if (!l)
            return {};
        return l->DimensionText.empty() ? scale.FormatLu(RoundHalfAwayFromZero(l->Outline.GetLength()))
                                        : l->DimensionText;
    };
    // The walls as they lie now, with what they draw beyond their bounds.
    auto invalidate = [&] {
        if (ctx)
            InvalidateShapeRect(*ctx, dc ? GetExtent(*dc, true) : GetBounds());
    };

    if (e.kind == 23 && started && walls.size() > 1) {
        invalidate();
        delete Walls.RemoveById(walls.back()->GetId());
        walls = CollectWalls();
        Recalc();
        if (walls.size() >= 2)
            SetProperty(LastWallLen, leftText(*walls[walls.size() - 2]));
    }

    const bool bandEvent = e.kind == 0 || e.kind == 1 || e.kind == 2 || e.kind == 23;
    if (bandEvent && started && !walls.empty()) {
        invalidate();
        seWall* W1 = walls.back();
        seWall* W0 = walls.front();
        seWall* W2 = walls.size() >= 2 ? walls[walls.size() - 2] : nullptr;
        seWall* W3 = walls.size() >= 3 ? walls[walls.size() - 3] : nullptr;
        seWall* W4 = walls.size() >= 4 ? walls[walls.size() - 4] : nullptr;
        SPoint P = e.point;
        if (!(e.keyFlags & KeyFlag::Ctrl))
            P = SnapTo15Degrees(P, W1->planLine.PtStart);
        bool skipRest = false;
        m_closing = false;
        if (!(e.keyFlags & KeyFlag::Shift)) {
            W1->planLine.PtStop = P;
            if (walls.size() > 2 && SPoint::Distance(P, W0->planLine.PtStart) <= T) {
                if (ToolIsHorizontal(W0) && ToolIsVertical(W1))
                    P = SPoint(P.x, W0->planLine.PtStart.y);
                else if (ToolIsVertical(W0) && ToolIsHorizontal(W1))
                    P = SPoint(W0->planLine.PtStart.x, P.y);
                m_closing = true;
            } else if (W4 && ((std::abs(int64_t(P.x) - W3->planLine.PtStart.x) < H && ToolIsVertical(W2) &&
                               ToolIsVertical(W4)) ||
                              (std::abs(int64_t(P.y) - W3->planLine.PtStart.y) < H && ToolIsHorizontal(W2) &&
                               ToolIsHorizontal(W4)))) {
                const bool vertical = std::abs(int64_t(P.x) - W3->planLine.PtStart.x) < H && ToolIsVertical(W2) &&
                                      ToolIsVertical(W4);
                const SPoint m2 = W2->planLine.GetMidPoint(), m4 = W4->planLine.GetMidPoint();
                auto* copy = static_cast<seWall*>(W4->Clone());
                const int32_t d[2] = {vertical ? 0 : int32_t(2 * (int64_t(m2.x) - m4.x)),
                                      vertical ? int32_t(2 * (int64_t(m2.y) - m4.y)) : 0};
                copy->planLine.Offset(d);
                copy->drawnLine = copy->planLine;
                const int32_t copyId = Walls.AddTail(copy);
                W1->planLine.PtStop = copy->planLine.PtStart;
                Recalc();
                BuildDimLines(dc, 0, false);
                const std::wstring key = DimIdText(copyId);
                std::erase_if(DimLines, [&](const std::unique_ptr<kStructDimLine>& l) {
                    return l->GetProperty(kStructDimLine::kWallId) == key;
                });
                delete Walls.RemoveById(copyId);
                skipRest = true;
            } else if (walls.size() >= 3 && W1->planLine.GetLength() > T) {
                if (ToolIsHorizontal(W1) && ToolIsHorizontal(W0) && std::abs(int64_t(P.x) - W0->planLine.PtStart.x) < H)
                    P = SPoint(W0->planLine.PtStart.x, W1->planLine.PtStart.y);
                else if (ToolIsVertical(W1) && ToolIsVertical(W0) && std::abs(int64_t(P.y) - W0->planLine.PtStart.y) < H)
                    P = SPoint(W1->planLine.PtStart.x, W0->planLine.PtStart.y);
            }
        }
        if (!skipRest) {
            W1->planLine.PtStop = P;
            Recalc();
            const std::wstring typed = GetProperty(LastWallLen);
            if (W2 && !typed.empty()) {
                BuildDimLines(dc, 0, false);
                int32_t w = 0;
                if (kStructDimLine* left = GetLeftDimLine(*W2, dc);
                    left && scale.ParseUserLength(ToolWithFeet(typed), w) && w > 0) {
                    const double L = left->Outline.GetLength();
                    if (RoundHalfAwayFromZero(L) != w) {
                        const SPoint old = W2->planLine.PtStop;
                        W2->planLine.PtStop.MoveToward(W2->planLine.PtStart, L - w);
                        W1->Offset(W2->planLine.PtStop.x - old.x, W2->planLine.PtStop.y - old.y);
                        Recalc();
                    }
                }
            }
        }
        e.point = P;
    }

    walls = CollectWalls();
    int result = 0;
    switch (e.kind) {
    case 1: {
        if (m_closing)
            break;
        t->Second = e.point;
        if (!started) {
            t->First = e.point;
            t->Word = 1;
            if (ctx && ctx->window)
                ctx->window->CaptureMouse();
        }
        SPoint start = e.point;
        if (!walls.empty()) {
            seWall* W1 = walls.back();
            if (walls.size() >= 2)
                SetProperty(LastWallLen, leftText(*W1));
            else
                SetProperty(LastWallLen, scale.FormatLu(RoundHalfAwayFromZero(W1->planLine.GetLength())));
            start = W1->planLine.PtStop;
        }
        auto* w = new seWall(start, e.point);
        w->InheritStyle(GetStyle());
        Walls.AddTail(w);
        Recalc();
        break;
    }
    case 2:
        if (!started)
            break;
        if (m_closing && walls.size() > 2) {
            walls.front()->planLine.PtStart = walls.back()->planLine.PtStop;
            Recalc();
            if (ctx && ctx->window)
                ctx->window->ReleaseMouse();
            SetProperty(LastWallLen, L"");
            result = 2;
        }
        break;
    case 5:
    case 24:
        if (ctx && ctx->window)
            ctx->window->ReleaseMouse();
        SetProperty(LastWallLen, L"");
        if (walls.size() <= 2) {
            result = 1;
        } else {
            delete Walls.RemoveById(walls.back()->GetId());
            Recalc();
            result = 2;
        }
        break;
    default:
        break;
    }
    // What the step changed shows where the walls lie after it.
    if (!walls.empty())
        invalidate();
    if (result != 0) {
        GetStyle().RemoveDrawTracker();
        m_closing = false;
        FreeDimLines();
    } else if (ctx) {
        FigureUi().ProposeCursor(*ctx, kCursorArrow, 5);
    }
    return result;
}

void scStructure::DrawToolFeedback(SDC& dc)
{
    Draw(dc);
}

bool scStructure::GetToolHint(std::wstring& text) const
{
    text = LoadResString(5094);
    return true;
}

void scStructure::AppendStatusText(std::wstring& out, const DgmScale& scale) const
{
    kShape* part = nullptr;
    if (GetActivePart(part)) {
        part->AppendStatusText(out, scale);
        return;
    }
    const std::vector<seWall*> walls = CollectWalls();
    if (Qry_IsBeingDrawn() && walls.size() >= 2) {
        const seWall* last = walls.back();
        const seWall* prev = walls[walls.size() - 2];
        int d = RoundHalfAwayFromZero(
            AngleAtVertex(last->planLine.PtStart, last->planLine.PtStop, prev->planLine.PtStart) / 0.017453292519943295);
        if (d == 360)
            d = 0;
        if (d != 0)
            out += LoadResString(5701) + std::to_wstring(d) + LoadResString(5722);
        return;
    }
    Bounds.AppendStatusText(out, scale);
}
