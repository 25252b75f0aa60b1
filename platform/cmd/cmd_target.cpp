#include "platform/cmd/cmd_target.h"

#include <algorithm>
#include <cstdio>
#include <vector>
#include <mutex>
#include <string>

namespace {

std::mutex g_sinkMutex;
ExceptionSink& Sink()
{
    static ExceptionSink sink;
    return sink;
}

uint64_t Key(bool message, int code, UINT id) { return cmdmap::Probe::Key(message, code, id); }

// A map with its bases folded into one table, searched once per target instead of map by
// map. Entries are ranked in search order (the map itself before its bases, each map in
// its own order); a lookup answers the first-ranked entry that takes the id, as the search
// map by map does. Most lookups miss (a chain offers a command to many targets that do not
// handle it): the bit of the id answers most of them. The single-id entries sit in one
// small open-addressed table (a hit reads one slot and the entry), and a range entry is
// only tested when the id lies within the ranges' span.
struct ChainIndex : cmdmap::Probe {
    struct Slot {
        uint64_t key;
        const cmdmap::Entry* entry;  // null: empty slot
    };
    struct Range {
        const cmdmap::Entry* entry;
        uint32_t rank;
    };
    std::vector<Slot> slots;
    size_t mask = 0;
    UINT rangeLo = 1, rangeHi = 0;  // the ids the ranges cover at most (none: lo > hi)
    std::vector<uint32_t> ranks;  // of each slot's entry
    std::vector<Range> ranges;  // in rank order

    // Multiplicative: ids in a row land in distinct slots of a power-of-two table.
    static size_t SlotOf(uint64_t key, size_t mask)
    {
        return size_t(uint32_t(key) * 0x9E3779B1u ^ uint32_t(key >> 32) * 0x85EBCA77u) & mask;
    }

    void Build(const cmdmap::Map& leaf)
    {
        struct Single {
            uint64_t key;
            const cmdmap::Entry* entry;
            uint32_t rank;
        };
        std::vector<Single> singles;
        uint32_t rank = 0;
        for (const cmdmap::Map* m = &leaf; m; m = m->base ? m->base() : nullptr) {
            for (uint32_t i = 0; m->entries[i].kind != cmdmap::Kind::End; ++i, ++rank) {
                const cmdmap::Entry& e = m->entries[i];
                const bool message = e.kind == cmdmap::Kind::Message;
                if (e.lastId - e.id >= kBits - 1) {
                    for (uint64_t& word : bits)
                        word = ~uint64_t(0);
                } else {
                    for (UINT id = e.id;; ++id) {
                        Mark(id);
                        if (id == e.lastId)
                            break;
                    }
                }
                if (e.id == e.lastId) {
                    singles.push_back({Key(message, message ? 0 : e.code, e.id), &e, rank});
                } else {
                    if (ranges.empty() || e.id < rangeLo)
                        rangeLo = e.id;
                    if (ranges.empty() || e.lastId > rangeHi)
                        rangeHi = e.lastId;
                    ranges.push_back({&e, rank});
                }
            }
        }
        size_t size = 8;
        while (size < singles.size() * 2)  // the bits answer most misses
            size *= 2;
        slots.assign(size, Slot{0, nullptr});
        ranks.assign(size, 0);
        mask = size - 1;
        // The first-ranked entry of a key keeps its slot.
        for (const Single& single : singles) {
            size_t i = SlotOf(single.key, mask);
            while (slots[i].entry && slots[i].key != single.key)
                i = (i + 1) & mask;
            if (!slots[i].entry) {
                slots[i] = {single.key, single.entry};
                ranks[i] = single.rank;
            }
        }
    }

    [[gnu::noinline]] const cmdmap::Entry* FindInRanges(UINT id, int code, bool message, const cmdmap::Entry* best,
                                                        uint32_t bestRank) const
    {
        for (const Range& r : ranges) {
            if (r.rank > bestRank)
                break;
            const cmdmap::Entry& e = *r.entry;
            if ((e.kind == cmdmap::Kind::Message) == message && (message || e.code == code) && id >= e.id &&
                id <= e.lastId)
                return &e;
        }
        return best;
    }

    [[gnu::always_inline]] const cmdmap::Entry* Find(UINT id, int code, bool message) const
    {
        if (!MayTake(id)) [[likely]]
            return nullptr;
        return FindTaken(id, code, message);
    }

    // Find for an id whose bit is set.
    [[gnu::always_inline]] const cmdmap::Entry* FindTaken(UINT id, int code, bool message) const
    {
        const uint64_t key = Key(message, message ? 0 : code, id);
        size_t i = SlotOf(key, mask);
        while (slots[i].entry && slots[i].key != key)
            i = (i + 1) & mask;
        const cmdmap::Entry* best = slots[i].entry;
        if (id < rangeLo || id > rangeHi) [[likely]]
            return best;
        return FindInRanges(id, code, message, best, best ? ranks[i] : UINT32_MAX);
    }
};

// Sorted single-id entries plus the range entries in map order, and the map's chain.
struct Index {
    std::vector<std::pair<uint64_t, uint32_t>> singles;
    std::vector<uint32_t> ranges;
    ChainIndex chain;
};

[[gnu::noinline]] const Index& BuildIndex(const cmdmap::Map& map)
{
    auto* built = new Index;
    for (uint32_t i = 0; map.entries[i].kind != cmdmap::Kind::End; ++i) {
        const cmdmap::Entry& e = map.entries[i];
        const bool message = e.kind == cmdmap::Kind::Message;
        if (e.id == e.lastId)
            built->singles.emplace_back(Key(message, message ? 0 : e.code, e.id), i);
        else
            built->ranges.push_back(i);
    }
    std::sort(built->singles.begin(), built->singles.end());
    built->chain.Build(map);
    const void* expected = nullptr;
    if (!map.index.compare_exchange_strong(expected, built, std::memory_order_acq_rel)) {
        delete built;
        return *static_cast<const Index*>(expected);
    }
    return *built;
}

[[gnu::always_inline]] inline const Index& GetIndex(const cmdmap::Map& map)
{
    if (const void* p = map.index.load(std::memory_order_acquire)) [[likely]]
        return *static_cast<const Index*>(p);
    return BuildIndex(map);
}

// The entry the search of map and then its bases finds first.
[[gnu::always_inline]] inline const cmdmap::Entry* FindChainEntry(const cmdmap::Map& map, UINT id, int code, bool message)
{
    return GetIndex(map).chain.Find(id, code, message);
}

} // namespace

const cmdmap::Entry* cmdmap::FindEntry(const Map& map, UINT id, int code, bool message)
{
    const Index& index = GetIndex(map);
    uint32_t best = UINT32_MAX;
    const uint64_t key = Key(message, message ? 0 : code, id);
    auto it = std::lower_bound(index.singles.begin(), index.singles.end(), std::make_pair(key, uint32_t(0)));
    if (it != index.singles.end() && it->first == key)
        best = it->second;
    for (uint32_t pos : index.ranges) {
        if (pos > best)
            break;
        const Entry& e = map.entries[pos];
        if ((e.kind == Kind::Message) == message && (message || e.code == code) && id >= e.id && id <= e.lastId) {
            best = pos;
            break;
        }
    }
    return best == UINT32_MAX ? nullptr : &map.entries[best];
}

void SetCmdExceptionSink(ExceptionSink sink)
{
    std::lock_guard lock(g_sinkMutex);
    Sink() = std::move(sink);
}

void ReportCmdException(std::string_view scope, std::string_view what)
{
    ExceptionSink sink;
    {
        std::lock_guard lock(g_sinkMutex);
        sink = Sink();
    }
    if (sink) {
        try {
            sink(scope, what);
            return;
        } catch (...) {
        }
    }
    std::fprintf(stderr, "EXC %.*s: %.*s\n", int(scope.size()), scope.data(), int(what.size()), what.data());
}

void ReportCmdException(const char* kind, UINT id, std::string_view what)
{
    std::string scope = kind;
    if (id)
        scope += " " + std::to_string(id);
    ReportCmdException(scope, what);
}

const cmdmap::Map* CCmdTarget::GetThisMessageMap()
{
    static const cmdmap::Entry entries[] = {{cmdmap::Kind::End, 0, 0, 0, nullptr}};
    static const cmdmap::Map map{nullptr, entries};
    return &map;
}

namespace {
// Runs the handler entry e found for a command on target: true when it took the command.
bool RunCmdEntry(CCmdTarget* target, const cmdmap::Entry* e, UINT id, int code, void* extra)
{
    LRESULT ignored = 0;
    cmdmap::Call call{id, code, extra, &ignored};
    switch (e->kind) {
    case cmdmap::Kind::Update:
    case cmdmap::Kind::UpdateRange: {
        auto* ui = static_cast<CCmdUI*>(extra);
        if (!ui)
            return false;
        ui->m_bContinueRouting = false;
        Invoke("OnCmdMsg", id, [&] { e->fn(target, call); });
        const bool handled = !ui->m_bContinueRouting;
        ui->m_bContinueRouting = false;
        return handled;
    }
    case cmdmap::Kind::CommandEx: {
        bool handled = true;
        Invoke("OnCmdMsg", id, [&] { handled = e->fn(target, call); });
        return handled;
    }
    default:
        Invoke("OnCmdMsg", id, [&] { e->fn(target, call); });
        return true;
    }
}
} // namespace

bool CCmdTarget::DispatchCmdIn(const cmdmap::Probe& probe, UINT id, int code, void* extra, CmdHandlerInfo* info)
{
    const cmdmap::Entry* e = static_cast<const ChainIndex&>(probe).FindTaken(id, code, false);
    if (!e)
        return false;
    if (info) {
        info->target = this;
        return true;
    }
    return RunCmdEntry(this, e, id, code, extra);
}

bool CCmdTarget::DispatchCmdSlow(UINT id, int code, void* extra, CmdHandlerInfo* info)
{
    const ChainIndex& chain = GetIndex(*GetMessageMap()).chain;
    m_probe.store(&chain, std::memory_order_relaxed);
    m_probeType.store(&typeid(*this), std::memory_order_release);
    if (!chain.MayTake(id))
        return false;
    return DispatchCmdIn(chain, id, code, extra, info);
}

bool CCmdTarget::DispatchMessage(UINT msg, WPARAM wParam, LPARAM lParam, void* payload, LRESULT* result)
{
    const cmdmap::Entry* e = FindChainEntry(*GetMessageMap(), msg, 0, true);
    if (!e)
        return false;
    LRESULT r = 0;
    cmdmap::Call call{0, 0, nullptr, &r, msg, wParam, lParam, payload};
    Invoke("OnMessage", msg, [&] { e->fn(this, call); });
    if (result)
        *result = r;
    return true;
}

bool CCmdUI::DoUpdate(CCmdTarget* target, bool disableIfNoHandler)
{
    if (m_nID == 0 || LOWORD(m_nID) == 0xFFFF || !target)
        return true;
    m_bEnableChanged = false;
    m_bContinueRouting = false;
    const bool handled = target->OnCmdMsg(m_nID, CN_UPDATE_COMMAND_UI, this, nullptr);
    if (disableIfNoHandler && !m_bEnableChanged) {
        CmdHandlerInfo info;
        Enable(target->OnCmdMsg(m_nID, CN_COMMAND, this, &info));
    }
    return handled;
}
