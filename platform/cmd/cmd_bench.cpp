// Update pass of 200 commands through a five-level chain and a million posts drained,
// each beside a plain peer (std::function call, one virtual call per target a command
// visits, vector push) in the same run.
#include <benchmark/benchmark.h>

#include <functional>
#include <vector>

#include "platform/cmd/cmd_routing.h"

namespace {

int g_sink = 0;

// A chain link: it offers the command to its own map first and passes it on only when that
// refuses. A null next ends the chain with false.
class Level : public CCmdTarget {
    DECLARE_MESSAGE_MAP()
public:
    CCmdTarget* next = nullptr;
    bool OnCmdMsg(UINT id, int code, void* extra, CmdHandlerInfo* info) override
    {
        return CCmdTarget::OnCmdMsg(id, code, extra, info) || (next && next->OnCmdMsg(id, code, extra, info));
    }
    void OnCmd() { ++g_sink; }
    void OnUpdate(CCmdUI* ui) { ui->Enable(true); }
};
// Forty commands and updates per level, the last level's ids last.
#define LEVEL_ROW(n) ON_COMMAND(n, OnCmd) ON_UPDATE_COMMAND_UI(n, OnUpdate)
// The arguments are pasted without parentheses, which works because they hold only sums: base + 10
// becomes base + 10 + 1.
#define LEVEL_ROWS10(b) LEVEL_ROW(b) LEVEL_ROW(b + 1) LEVEL_ROW(b + 2) LEVEL_ROW(b + 3) LEVEL_ROW(b + 4) \
    LEVEL_ROW(b + 5) LEVEL_ROW(b + 6) LEVEL_ROW(b + 7) LEVEL_ROW(b + 8) LEVEL_ROW(b + 9)
// These 40 ids are the base map of every LevelK. The benchmarks never send them; they make each
// target's folded table hold 160 entries, 80 of its own and 80 from here.
BEGIN_MESSAGE_MAP(Level, CCmdTarget)
    LEVEL_ROWS10(32800) LEVEL_ROWS10(32810) LEVEL_ROWS10(32820) LEVEL_ROWS10(32830)
END_MESSAGE_MAP()

// Every level owns its own ids: a command of level k is looked up in levels 0..k.
template <int K>
class LevelK : public Level {
    DECLARE_MESSAGE_MAP()
};
// The leading template <> makes the definition opened by BEGIN_MESSAGE_MAP the specialization for
// one K, which gives every level its own table.
#define DEFINE_LEVEL(K, base)                                                   \
    template <>                                                                 \
    BEGIN_MESSAGE_MAP(LevelK<K>, Level)                                         \
        LEVEL_ROWS10(base) LEVEL_ROWS10(base + 10) LEVEL_ROWS10(base + 20) LEVEL_ROWS10(base + 30) \
    END_MESSAGE_MAP()
// Bases lie 100 apart and each level takes 40 ids, so no id belongs to two levels.
DEFINE_LEVEL(0, 33000)
DEFINE_LEVEL(1, 33100)
DEFINE_LEVEL(2, 33200)
DEFINE_LEVEL(3, 33300)
DEFINE_LEVEL(4, 33400)

struct Chain5 {
    LevelK<0> l0;
    LevelK<1> l1;
    LevelK<2> l2;
    LevelK<3> l3;
    LevelK<4> l4;
    std::vector<UINT> ids;
    Chain5()
    {
        // The links are addresses of sibling members, so they hold only while the object stays
        // where it was built.
        l0.next = &l1;
        l1.next = &l2;
        l2.next = &l3;
        l3.next = &l4;
        // Gives 5 * 40 = 200 ids, the count the benchmarks report as items. Level k is reached
        // after k refusals, so one pass makes 40 * (1 + 2 + 3 + 4 + 5) = 600 offers.
        for (int k = 0; k < 5; ++k)
            for (int i = 0; i < 40; ++i)
                ids.push_back(UINT(33000 + 100 * k + i));
    }
};

void BM_UpdatePass200(benchmark::State& state)
{
    Chain5 c;
    for (auto _ : state) {
        for (UINT id : c.ids) {
            CCmdUI ui(id);
            ui.DoUpdate(&c.l0, true);
            benchmark::DoNotOptimize(ui.m_enabled);
        }
    }
    state.SetItemsProcessed(state.iterations() * 200);
}
BENCHMARK(BM_UpdatePass200);

void BM_Peer_FunctionCall200(benchmark::State& state)
{
    // One direct call per command, without lookup or chain.
    std::vector<std::function<void(bool&)>> fns(200, [](bool& e) { e = true; });
    for (auto _ : state) {
        for (auto& f : fns) {
            bool enabled = false;
            f(enabled);
            benchmark::DoNotOptimize(enabled);
        }
    }
    state.SetItemsProcessed(state.iterations() * 200);
}
BENCHMARK(BM_Peer_FunctionCall200);

// The route's floor: one virtual call per target a command visits (levels 0..k for a
// command of level k), the answering target enabling the element.
struct PeerTarget {
    virtual ~PeerTarget() = default;
    virtual bool Offer(UINT id, bool& enabled) const = 0;
    const PeerTarget* next = nullptr;
};
template <int K>
struct PeerLevel : PeerTarget {
    bool Offer(UINT id, bool& enabled) const override
    {
        // One unsigned comparison tests both ends: for K = 1, id 33105 gives 5 and is taken, while
        // 33005 wraps round to a huge number and is refused.
        if (id - UINT(33000 + 100 * K) >= 40)
            return false;
        enabled = true;
        return true;
    }
};

void BM_Peer_VirtualCallPerVisitedTarget(benchmark::State& state)
{
    PeerLevel<0> p0;
    PeerLevel<1> p1;
    PeerLevel<2> p2;
    PeerLevel<3> p3;
    PeerLevel<4> p4;
    p0.next = &p1;
    p1.next = &p2;
    p2.next = &p3;
    p3.next = &p4;
    const PeerTarget* first = &p0;
    // Makes the pointer opaque to the optimizer, which could otherwise resolve the virtual calls
    // at compile time.
    benchmark::DoNotOptimize(first);
    // Only supplies the same ids in the same order as the measured pass.
    Chain5 c;
    for (auto _ : state) {
        for (UINT id : c.ids) {
            bool enabled = false;
            for (const PeerTarget* t = first; t && !t->Offer(id, enabled); t = t->next) {
            }
            benchmark::DoNotOptimize(enabled);
        }
    }
    state.SetItemsProcessed(state.iterations() * 200);
}
BENCHMARK(BM_Peer_VirtualCallPerVisitedTarget);

class Receiver : public CMsgTarget {
    DECLARE_MESSAGE_MAP()
public:
    LRESULT OnMsg(WPARAM w, LPARAM) { g_sink += int(w); return 0; }
};
BEGIN_MESSAGE_MAP(Receiver, CMsgTarget)
    ON_MESSAGE(1725, OnMsg)
END_MESSAGE_MAP()

void BM_PostAndDrainMillion(benchmark::State& state)
{
    Receiver r;
    for (auto _ : state) {
        // The whole million is queued before the drain, so the cost of a growing queue is
        // included; draining in the same iteration keeps messages from piling up across
        // iterations.
        for (int i = 0; i < 1000000; ++i)
            PostMsg(r.GetSafeHandle(), 1725, 1);
        benchmark::DoNotOptimize(DrainMessages());
    }
    state.SetItemsProcessed(state.iterations() * 1000000);
}
BENCHMARK(BM_PostAndDrainMillion)->Unit(benchmark::kMillisecond);

void BM_Peer_VectorPushMillion(benchmark::State& state)
{
    struct Item {
        uint32_t h;
        UINT msg;
        WPARAM w;
        LPARAM l;
        void* p;
    };
    for (auto _ : state) {
        // Built anew without reserve, so growth and release are timed in every iteration.
        std::vector<Item> v;
        for (int i = 0; i < 1000000; ++i)
            v.push_back(Item{1, 1725, 1, 0, nullptr});
        for (const Item& it : v)
            g_sink += int(it.w);
        benchmark::DoNotOptimize(v.data());
    }
    state.SetItemsProcessed(state.iterations() * 1000000);
}
BENCHMARK(BM_Peer_VectorPushMillion)->Unit(benchmark::kMillisecond);

} // namespace
