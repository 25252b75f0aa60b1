// Loads untrusted bytes as a structure, an scStruct, a wall or a wall element, a form
// layout, form line or tag, a circuit, wire or circuit element, or a countertop, then recalculates, builds dimension lines or rows, draws,
// hit-tests, transforms and stores it.
// Every failure must be an archive exception, never a crash or hang.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "platform/archive/archive.h"
#include "shapes/drawing_context.h"
#include "shapes/handles.h"
#include "shapes/style.h"
#include "shapes/matrix.h"
#include "forms/fe_item.h"
#include "forms/fi_form_row.h"
#include "structures/circuit.h"
#include "structures/countertop.h"
#include "structures/form_layout.h"
#include "structures/structure.h"
#include "tests/support/fuzz_canvas.h"

namespace {

// Feeds arbitrary bytes to the archive reader and works the resulting shape hard. The entry point
// reads one object, sends structures, form layouts, circuits and countertops to a routine of their
// own, turns doors through their styles, then measures, draws, hit-tests and stores whatever was
// loaded. The routines change the original first and then transform and draw a clone, so the later
// store sees the original without the clone's transforms. The same canvas serves each step. Only
// ArchiveException is caught; anything else ends the run as a failure.
SDC& StructCanvas() { return FuzzCanvas(DgmScale(2, 2, 20.0, 100)); }

void ExerciseStructure(scStructure& s, SDC& dc)
{
    s.Recalc();
    // Runs without a drawing context first, then with one and with either value of the last flag,
    // to reach the branches for both.
    s.BuildDimLines(nullptr, 0, false);
    s.BuildDimLines(&dc, 0, false);
    s.BuildDimLines(&dc, 0, true);
    for (const seWall* w : s.CollectWalls()) {
        s.GetWallDimLines(*w, true, true, nullptr);
        s.GetLeftDimLine(*w, nullptr);
    }
    for (kShape* m : s.Walls.Shapes())
        if (auto* e = dynamic_cast<seWallElement*>(m))
            s.GetElementDimLines(*e, 12);
    s.DimPrintFlags = 3;
    s.DrawOverlayPass(dc);
    s.PickPart(SPoint(5, 5), 3, nullptr);
    s.DrawSelection(dc);
    // Follows PickPart, which may have made a part active. Deleting and adding come after the
    // loops over walls, so those never walk a list that is being changed.
    s.DeleteActivePart();
    s.PlaceNewWall(SPoint(7, 9), 1.2, 6, nullptr);
    s.AddElement(L"DOORSTDADD", SPoint(3, 3), 6, 30, L"");
    std::unique_ptr<kShape> copy(s.Clone());
    if (auto* c = dynamic_cast<scStructure*>(copy.get())) {
        Matrix m;
        // Unequal factors with a negative one stretch and mirror at once, which a plain scale
        // would not cover.
        m.SetScaleAbout(1.5, -0.5, SPoint(3, 4));
        c->Transform(m);
        c->Scale(0.75);
        c->Offset(13, -17);
        c->RotateAbout(0.7, SPoint(1, 2));
        c->Draw(dc);
    }
}

void ExerciseFormLayout(kFormLayout& l, SDC& dc)
{
    l.Recalc();
    l.SortLines();
    std::vector<fiFormRow*> rows;
    l.BuildRows(rows);
    // BuildRows hands over its rows, so they are freed here; a leak would build up over many
    // inputs.
    for (fiFormRow* r : rows)
        delete r;
    l.DrawSelection(dc);
    std::unique_ptr<kShape> copy(l.Clone());
    Matrix m;
    m.SetScaleAbout(1.5, -0.5, SPoint(3, 4));
    copy->Transform(m);
    copy->Scale(0.75);
    copy->Offset(13, -17);
    copy->Draw(dc);
}

void ExerciseCircuit(kCircuit& c, SDC& dc)
{
    c.Recalc();
    c.SortWiresByDistance();
    c.ToNetworkFrame(SPoint(9, -4));
    c.DrawSelection(dc);
    // A loaded circuit may have no wires, and front() on an empty list is undefined.
    if (!c.CollectWires().empty()) {
        ceWire* w = c.CollectWires().front();
        // Copied before the wire moves, because the recalculation needs the line as it was.
        const olLn old = w->planLine;
        w->Offset(7, 3);
        c.RecalcNetworkAfterMove(*w, SaveNetworkLine(old).get());
    }
    std::unique_ptr<kShape> copy(c.Clone());
    Matrix m;
    m.SetScaleAbout(1.5, -0.5, SPoint(3, 4));
    copy->Transform(m);
    copy->Scale(0.75);
    copy->Offset(13, -17);
    copy->RotateAbout(0.7, SPoint(1, 2));
    copy->Draw(dc);
}

void ExerciseCountertop(kCtrTop& c, SDC& dc)
{
    c.RebuildOutline();
    c.FindNearestCorner(SPoint(3, -8));
    SPoint handle, centre;
    c.GetRotationHandle(2.0, handle, centre);
    std::vector<std::unique_ptr<CHandlePoint>> handles;
    c.BuildHandles(dc, handles);
    std::wstring text;
    c.AppendStatusText(text, dc.GetScale());
    c.DrawSelection(dc);
    for (const auto& h : handles)
        if (c.Qry_HandleHit(h->position, dc)) {
            // Handle positions derive from loaded coordinates and may lie near the integer limits,
            // where a plain addition would overflow; the sum stops at the limit instead.
            c.DragTo(SPoint(SaturatingAdd(h->position.x, 40), SaturatingAdd(h->position.y, -25)));
            c.AppendStatusText(text, dc.GetScale());
            // Ends this drag before the next handle starts its own.
            c.GetStyle().RemoveDragTracker();
        }
    std::unique_ptr<kShape> copy(c.Clone());
    Matrix m;
    m.SetScaleAbout(1.5, -0.5, SPoint(3, 4));
    copy->Transform(m);
    copy->Scale(0.75);
    copy->Offset(13, -17);
    copy->RotateAbout(0.7, SPoint(1, 2));
    copy->Draw(dc);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    try {
        CArchive ar{std::span<const uint8_t>(data, size)};
        std::unique_ptr<kShape> s = ar.ReadObject<kShape>();
        // An archive can hold a null object, which is valid input with nothing to exercise.
        if (!s)
            return 0;
        SDC& dc = StructCanvas();
        if (auto* st = dynamic_cast<scStructure*>(s.get()))
            ExerciseStructure(*st, dc);
        if (auto* fl = dynamic_cast<kFormLayout*>(s.get()))
            ExerciseFormLayout(*fl, dc);
        if (auto* ci = dynamic_cast<kCircuit*>(s.get()))
            ExerciseCircuit(*ci, dc);
        if (auto* ct = dynamic_cast<kCtrTop*>(s.get()))
            ExerciseCountertop(*ct, dc);
        if (auto* d = dynamic_cast<seDoor*>(s.get())) {
            for (int i = 0; i < 3; ++i)
                d->StyleNext();
            d->SwingTo(3, SPoint(5, 7));
            d->SwingTo(2, SPoint(-5, 7));
        }
        s->GetBounds();
        s->GetExtent(dc, true);
        s->Draw(dc);
        s->HitTest(SPoint(10, -10), 3);
        s->DistanceTo(SPoint(-7, 4));
        CArchive out;
        // Storing is inside the try block too, so an archive exception raised here counts as an
        // accepted outcome.
        out.WriteObject(s.get());
    } catch (ArchiveException&) {
    }
    return 0;
}
