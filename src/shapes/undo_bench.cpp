// Undo and redo of one action that moves some of 100,000 shapes: the cost follows the
// shapes touched (10,000 against 1,000), by offsets and by drag snapshots. Counters
// give the snapshot bytes per shape against the shape's archive size.
#include <benchmark/benchmark.h>

#include "platform/archive/archive.h"
#include "shapes/cmd_machine.h"
#include "shapes/events.h"
#include "shapes/shape_manager.h"

namespace {

// A shape reduced to one rectangle, so moving it costs four additions and its body is four 32-bit
// coordinates.
class UndoBenchBox : public kShape {
    DECLARE_SERIAL(UndoBenchBox)
public:
    WorldRect box;
    WorldRect GetBounds() const override { return box; }
    void Offset(int32_t dx, int32_t dy) override
    {
        box.left += dx, box.right += dx, box.top += dy, box.bottom += dy;
    }
    void SerializeBody(CArchive& ar) override
    {
        if (ar.IsStoring())
            ar << box.left << box.top << box.right << box.bottom;
        else
            ar >> box.left >> box.top >> box.right >> box.bottom;
    }
    // Storing and loading both pass through here, the base shape's data first and the body second;
    // the two directions must keep that order.
    void Serialize(CArchive& ar) override
    {
        kShape::Serialize(ar);
        SerializeBody(ar);
    }
};
IMPLEMENT_SERIAL(UndoBenchBox, kShape, 1)

class BenchDrawing : public kShape, public kDrawingServices {
public:
    kShapeManager layer;
    BenchDrawing()
    {
        SetPropertyInt(82, 3);
        // Fills a grid of 400 boxes per row and 250 rows, spaced 100 apart. For i = 401 both x and
        // y are 100, giving {100, 150, 150, 100}; the top is the larger y.
        for (int i = 0; i < 100000; ++i) {
            auto* s = new UndoBenchBox;
            int x = (i % 400) * 100, y = (i / 400) * 100;
            s->box = {x, y + 50, x + 50, y};
            s->SetProperty(17, L"Shape");
            s->GetStyle().SetLineWeight(4);
            layer.AddTail(s);
        }
    }
    // An exhausted path, or a lone 1 at its end, means the drawing itself; 1 followed by an id
    // goes on into the layer's shape with the rest of the path. The first test also keeps
    // path[index + 1] within the range.
    kShape* FindByPath(const std::vector<uint32_t>& path, size_t index, size_t end) override
    {
        if (index == end || (path[index] == 1 && index + 1 == end))
            return this;
        kShape* s = nullptr;
        return path[index] == 1 && layer.Lookup(int32_t(path[index + 1]), s) ? s->FindByPath(path, index + 2, end)
                                                                                : nullptr;
    }
    kShapeManager* GetLayerShapes(uint32_t id) override { return id == 1 ? &layer : nullptr; }
};

// Built on the first call and kept for the whole process, so the benchmark cases share one
// drawing, with the moves of earlier cases still in it.
BenchDrawing& Drawing()
{
    static BenchDrawing* d = new BenchDrawing;
    return *d;
}

// Every tenth shape from the start, n of them.
std::unique_ptr<kCmdMachine> MoveAction(int n, bool drag)
{
    BenchDrawing& d = Drawing();
    auto m = std::make_unique<kCmdMachine>(&d);
    for (int i = 0; i < n; ++i) {
        // Ids run 1, 11, 21 and so on; with n = 10,000 the last is 99,991, still within the
        // 100,000 shapes.
        const uint32_t id = uint32_t(1 + i * 10);
        kShape* s = d.FindByPath({1, id}, 0, 2);
        if (drag) {
            // The body is saved before the shape moves, as the command needs the earlier state.
            // The other branch leaves the shape in place and hands over the distance.
            auto before = s->SaveBodyToMemory();
            s->Offset(7, 3);
            m->AddCommand(new kCmdDrag(&d, {1, id}, std::move(before)));
        } else {
            m->AddCommand(new kCmdOffset(&d, {1, id}, 7, 3));
        }
    }
    return m;
}

void BM_UndoRedoMove(benchmark::State& state)
{
    const int n = int(state.range(0));
    const bool drag = state.range(1) != 0;
    kToolContext ctx;
    std::unique_ptr<kCmdMachine> m = MoveAction(n, drag);
    // The action is executed once outside the timed loop, so each iteration can start with an undo
    // and end in the executed state.
    m->Execute(ctx);
    for (auto _ : state) {
        m->Undo(ctx);
        m->Execute(ctx);
    }
    state.SetItemsProcessed(state.iterations() * n);
    state.counters["shapes"] = n;
    if (drag) {
        kShape* s = Drawing().FindByPath({1, 1}, 0, 2);
        // Before and after body snapshots held per shape, against the shape's own archive.
        state.counters["snapshot_bytes_per_shape"] = double(2 * s->SaveBodyToMemory()->size());
        state.counters["archive_bytes_per_shape"] = double(SaveObjectToMemory(*s)->size());
    }
}
BENCHMARK(BM_UndoRedoMove)
    ->ArgNames({"shapes", "drag"})
    ->Args({1000, 0})
    ->Args({10000, 0})
    ->Args({1000, 1})
    ->Args({10000, 1})
    ->Unit(benchmark::kMillisecond);

} // namespace
