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
#include "shapes/handles.h"
#include "shapes/style_elements.h"
#include "shapes/style_selector.h"
#include "structures/structure.h"

namespace {

// Tries the canvas of the context, then the drawing that owns the machine, then a default, which
// is static because a reference to it is returned.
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

// A typed length without a unit word counts in feet.
std::wstring ToolWithFeet(const std::wstring& text)
{
    // One letter or quote mark anywhere counts as a unit: "6 in" passes unchanged, "12" becomes
    // "12 ft".
    for (wchar_t c : text)
        if (std::iswalpha(c) || c == L'\'' || c == L'"')
            return text;
    return text + L" ft";
}

} // namespace

// Null without a dimension line; a lone line is returned whatever its side. Otherwise a cross
// product tells the second line's side: for a wall from (0, 0) to (1000, 0) and a midpoint at
// (500, 50) it is 50000, not negative, so own[1] is the left one.
kStructDimLine* scStructure::GetLeftDimLine(const seWall& wall, SDC* dc)
{
    const std::vector<kStructDimLine*> own = GetWallDimLines(wall, false, true, dc);
    if (own.empty())
        return nullptr;
    if (own.size() == 1)
        return own[0];
    const SPoint s = wall.planLine.PtStart, e = wall.planLine.PtStop;
    // The outline lies where the structure is drawn, perhaps turned, so its midpoint is brought
    // back to the unturned plan first.
    const SPoint m = ToPlanPoint(own[1]->Outline.GetMidPoint());
    const double cross = (double(e.x) - s.x) * (double(m.y) - s.y) - (double(e.y) - s.y) * (double(m.x) - s.x);
    return cross < 0 ? own[0] : own[1];
}

// Returns 0 while the gesture goes on, 1 when it ends with nothing to keep and 2 when the
// structure is finished. The last wall in the list is the rubber band, so three clicks give two
// fixed walls and the band.
int scStructure::Ntfy_CreateMouse(event_mouse& e, kCmdMachine* machine)
{
    ksDrawTracker* t = GetStyle().EnsureDrawTracker();
    if (!t)
        return 1;
    kToolContext* ctx = e.GetToolContext();
    SDC* dc = ctx ? ctx->dc : nullptr;
    const DgmScale& scale = ToolScaleOf(machine, ctx);
    const double s = dc && dc->GetWorldPerPixel() > 0 ? dc->GetWorldPerPixel() : 1.0;
    const int32_t T = BandTolerance(s, LineWeight());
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

    // Esc drops the band, and the wall before it becomes the band that the next block stretches to
    // the pointer. The list is collected again because its last pointer is deleted.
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
        seWall* W2 = walls.size() >= 2 ? walls[walls.size() - 2] : nullptr;
        seWall* W4 = walls.size() >= 4 ? walls[walls.size() - 4] : nullptr;
        SPoint P = e.point;
        // From (0, 0), a pointer at (1000, 100) is about 6 degrees off level and snaps to (1004,
        // 0). Shift does not stop this, only the snapping to other walls below.
        if (!(e.keyFlags & KeyFlag::Ctrl))
            P = SnapTo15Degrees(P, W1->planLine.PtStart);
        bool skipRest = false;
        SPoint stepEnd;
        const SPoint unsnapped = P;
        const bool button = e.kind == 1 || e.kind == 2;
        const kBandSnap snap = (e.keyFlags & KeyFlag::Shift)
                                   ? kBandSnap::None
                                   : SnapRubberBand(std::vector<kNetLine*>(walls.begin(), walls.end()), P, T, H,
                                                    kBandAssists{3, false}, stepEnd);
        m_closing = snap == kBandSnap::Closing;
        // A closing end shows its marker on button events too. An alignment has no snap value of
        // its own: it is seen only by P having moved.
        if (m_closing || (snap == kBandSnap::None && P != unsnapped && !button))
            ShowBandSnapMarker(ctx, P);
        if (snap == kBandSnap::Step) {
            // The copy of the wall three back closes the outline for its dimension lines.
            auto* copy = static_cast<seWall*>(W4->Clone());
            // With W4 starting at (0, 0) and stepEnd at (0, 2000), d is (0, 2000): the copy starts
            // at stepEnd, and the band is made to end there.
            const int32_t d[2] = {int32_t(int64_t(stepEnd.x) - W4->planLine.PtStart.x),
                                  int32_t(int64_t(stepEnd.y) - W4->planLine.PtStart.y)};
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
            // Removed only now, since the lines kept were measured with the copy in the list.
            delete Walls.RemoveById(copyId);
            if (!button)
                ShowBandSnapMarker(ctx, W1->planLine.PtStop);
            skipRest = true;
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
                        // The typed length is that of the left face, so the plan line is corrected
                        // by the difference: with L at 1100 and w at 1000 the end moves 100 toward
                        // the start. The band shifts equally to stay joined.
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
        // A press on the closing point adds no wall; the release closes the outline.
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
            // Not e.point: a step or a typed length can leave the band's end elsewhere, and the
            // new wall must join it.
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
        // The band itself becomes the closing wall, so nothing is removed; the first wall's start
        // moves onto its end.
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
        // The band is counted here: two walls mean one fixed wall, which is not kept, while three
        // leave two once the band is gone.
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
    if (e.kind == 0 && started && ctx && ctx->window)
        ctx->window->UpdateNow();
    if (result != 0) {
        // The cursor branch below still reads the tracker, so it is removed only when the gesture
        // ends.
        GetStyle().RemoveDrawTracker();
        m_closing = false;
        FreeDimLines();
    } else if (ctx) {
        FigureUi().ProposeCursor(*ctx, uintptr_t(t->Word ? kShape::GetCursorId() : GetCursorId()), 5);
    }
    return result;
}

void scStructure::DrawToolFeedback(SDC& dc)
{
    Draw(dc);
}

bool scStructure::GetToolHint(std::wstring& text) const
{
    text = LoadResString(IsTouchScreen() ? 5299 : 5094);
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
    // The angle is between the band and the wall before it; a lone band falls through to the
    // bounds.
    if (Qry_IsBeingDrawn() && walls.size() >= 2) {
        AppendDrawingAngle(out, *walls.back(), *walls[walls.size() - 2]);
        return;
    }
    Bounds.AppendStatusText(out, scale);
}
