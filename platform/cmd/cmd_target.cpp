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
// handle it): the bit of the id answers most of them. The single-id entries sit in two
// small open-addressed tables, one for commands (keyed by id and code) and one for
// messages (a hit reads one slot and the entry), and a range entry is only tested when
// the id lies within the ranges' span.
struct ChainIndex : cmdmap::Probe {
    struct Slot {
        uint64_t key;  // SlotKey of the entry
        const cmdmap::Entry* entry;  // null: empty slot
        cmdmap::UpdateRunner update;  // the entry's, read without the entry on a hit
        uint64_t unused;
    };
    struct Range {
        const cmdmap::Entry* entry;
        uint32_t rank;
    };
    struct Table {
        std::vector<Slot> slots;
        std::vector<uint32_t> ranks;  // of each slot's entry
        size_t mask = 0;
    };
    // The runner of every id an update entry with a runner takes (the first-ranked entry,
    // short ranges included), at the id's home slot: an update pass reads one slot. An id
    // whose home slot another id holds goes the general way.
    struct UpdateSlot {
        UINT id;  // of an empty slot: an id whose home is another slot
        cmdmap::UpdateRunner update;
    };
    std::vector<UpdateSlot> updates;
    UINT updateMask = 0;
    static UINT UpdateSlotOf(UINT id, UINT mask) { return (id * 0x9E3779B1u) & mask; }

    Table commands, messages;
    UINT rangeLo = 1, rangeHi = 0;  // the ids the ranges cover at most (none: lo > hi)
    std::vector<Range> ranges;  // in rank order

    static uint64_t SlotKey(UINT id, int code) { return uint64_t(uint32_t(code)) << 32 | id; }
    // Multiplicative: ids in a row land in distinct slots of a power-of-two table.
    static size_t SlotOf(UINT id, int code, size_t mask) { return size_t(id * 0x9E3779B1u ^ uint32_t(code)) & mask; }

    void Build(const cmdmap::Map& leaf)
    {
        struct Single {
            const cmdmap::Entry* entry;
            uint32_t rank;
        };
        std::vector<Single> singles[2];  // commands, messages
        uint32_t rank = 0;
        for (const cmdmap::Map* m = &leaf; m; m = m->base ? m->base() : nullptr) {
            for (uint32_t i = 0; m->entries[i].kind != cmdmap::Kind::End; ++i, ++rank) {
                const cmdmap::Entry& e = m->entries[i];
                const bool message = e.kind == cmdmap::Kind::Message;
                if (e.lastId - e.id >= kBits - 1) {
                    for (uint8_t& taken : bits)
                        taken = 1;
                } else {
                    for (UINT id = e.id;; ++id) {
                        Mark(id);
                        if (id == e.lastId)
                            break;
                    }
                }
                if (e.id == e.lastId) {
                    singles[message].push_back({&e, rank});
                } else {
                    if (ranges.empty() || e.id < rangeLo)
                        rangeLo = e.id;
                    if (ranges.empty() || e.lastId > rangeHi)
                        rangeHi = e.lastId;
                    ranges.push_back({&e, rank});
                }
            }
        }
        for (bool message : {false, true}) {
            Table& table = message ? messages : commands;
            size_t size = 8;
            while (size < singles[message].size() * 2)  // the bits answer most misses
                size *= 2;
            table.slots.assign(size, Slot{0, nullptr, nullptr, 0});
            table.ranks.assign(size, 0);
            table.mask = size - 1;
            // The first-ranked entry of a key keeps its slot.
            for (const Single& single : singles[message]) {
                const int code = message ? 0 : single.entry->code;
                const uint64_t key = SlotKey(single.entry->id, code);
                size_t i = SlotOf(single.entry->id, code, table.mask);
                while (table.slots[i].entry && table.slots[i].key != key)
                    i = (i + 1) & table.mask;
                if (!table.slots[i].entry) {
                    table.slots[i] = {key, single.entry, single.entry->update, 0};
                    table.ranks[i] = single.rank;
                }
            }
        }
        std::vector<UINT> ids;
        for (const Single& single : singles[0])
            if (single.entry->code == CN_UPDATE_COMMAND_UI)
                ids.push_back(single.entry->id);
        BuildUpdates(std::move(ids));
    }

    // The update slots of ids (the single-id update entries' ids; the ids of short update
    // ranges are added here), each resolved as a lookup resolves it.
    void BuildUpdates(std::vector<UINT> ids)
    {
        constexpr UINT kShortRange = 256;
        for (const Range& r : ranges) {
            const cmdmap::Entry& e = *r.entry;
            if (e.kind != cmdmap::Kind::Message && e.code == CN_UPDATE_COMMAND_UI && e.lastId - e.id < kShortRange)
                for (UINT id = e.id;; ++id) {
                    ids.push_back(id);
                    if (id == e.lastId)
                        break;
                }
        }
        std::sort(ids.begin(), ids.end());
        ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
        // Of a few sizes, the smallest where the fewest ids share a home slot (ids in a row
        // never do while they fit).
        size_t size = 8;
        while (size < ids.size() * 2)
            size *= 2;
        size_t best = size, bestShared = SIZE_MAX;
        for (size_t s = size; s <= size * 8 && bestShared; s *= 2) {
            std::vector<bool> used(s);
            size_t shared = 0;
            for (UINT id : ids) {
                const size_t i = UpdateSlotOf(id, UINT(s - 1));
                shared += used[i];
                used[i] = true;
            }
            if (shared < bestShared)
                best = s, bestShared = shared;
        }
        updateMask = UINT(best - 1);
        updates.resize(best);
        // Ids i and i + 1 have distinct home slots.
        for (UINT i = 0; i <= updateMask; ++i)
            updates[i] = {UpdateSlotOf(i, updateMask) != i ? i : i + 1, nullptr};
        std::vector<bool> held(best);
        for (UINT id : ids) {
            const cmdmap::Entry* e = FindTaken(id, CN_UPDATE_COMMAND_UI, false);
            const UINT i = UpdateSlotOf(id, updateMask);
            if (e && e->update && !held[i]) {
                updates[i] = {id, e->update};
                held[i] = true;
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

    // The slot of the single-id entry for id and code (an empty slot when none).
    [[gnu::always_inline]] static const Slot* SlotFor(const Table& table, UINT id, int code)
    {
        const uint64_t key = SlotKey(id, code);
        const Slot* slots = table.slots.data();
        size_t i = SlotOf(id, code, table.mask);
        while (slots[i].entry && slots[i].key != key)
            i = (i + 1) & table.mask;
        return &slots[i];
    }

    // The single-id entry for id and code, for an id outside the ranges' span.
    [[gnu::always_inline]] const Slot* FindSingle(UINT id, int code, bool message) const
    {
        return SlotFor(message ? messages : commands, id, message ? 0 : code);
    }

    // Find for an id whose bit is set.
    [[gnu::always_inline]] const cmdmap::Entry* FindTaken(UINT id, int code, bool message) const
    {
        const Table& table = message ? messages : commands;
        const Slot* slot = SlotFor(table, id, message ? 0 : code);
        const cmdmap::Entry* best = slot->entry;
        if (id < rangeLo || id > rangeHi) [[likely]]
            return best;
        return FindInRanges(id, code, message, best,
                            best ? table.ranks[size_t(slot - table.slots.data())] : UINT32_MAX);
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

void ReportCaughtCmdException(const char* kind, UINT id) noexcept
{
    try {
        throw;
    } catch (const std::exception& e) {
        ReportCmdException(kind, id, e.what());
    } catch (...) {
        ReportCmdException(kind, id, "unknown exception");
    }
}

void ReportCmdException(const char* kind, UINT id, std::string_view what)
{
    std::string scope = kind;
    if (id)
        scope += " " + std::to_string(id);
    ReportCmdException(scope, what);
}

namespace {
constexpr cmdmap::Probe ProbeTakingAll()
{
    cmdmap::Probe probe;
    for (uint8_t& taken : probe.bits)
        taken = 1;
    return probe;
}
} // namespace

constinit const cmdmap::Probe cmdmap::kProbeAny = ProbeTakingAll();

void cmdmap::MapScope::Forget() const
{
    m_target->m_probeVtable.store(nullptr, std::memory_order_release);
    m_target->m_probe.store(&kProbeAny, std::memory_order_release);
}

const cmdmap::Map* CCmdTarget::GetThisMessageMap()
{
    static const cmdmap::Entry entries[] = {{cmdmap::Kind::End, 0, 0, 0, nullptr}};
    static const cmdmap::Map map{nullptr, entries};
    return &map;
}

namespace {
// Runs an update handler found for the element extra (without one nothing runs): true
// unless the handler let the update continue along the route.
bool RunUpdateEntry(CCmdTarget* target, cmdmap::Thunk fn, UINT id, void* extra)
{
    auto* ui = static_cast<CCmdUI*>(extra);
    if (!ui)
        return false;
    ui->m_bContinueRouting = false;
    cmdmap::Call call{id, CN_UPDATE_COMMAND_UI, extra};  // an update handler has no result
    Invoke("OnCmdMsg", id, [&] { fn(target, call); });
    const bool handled = !ui->m_bContinueRouting;
    ui->m_bContinueRouting = false;
    return handled;
}

// Runs the handler entry e found for a command on target: true when it took the command.
[[gnu::noinline]] bool RunCmdEntry(CCmdTarget* target, const cmdmap::Entry* e, UINT id, int code, void* extra)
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

// The entry found for a command: the handler runs (or, with info, is only reported).
[[gnu::always_inline]] inline bool CCmdTarget::DispatchCmdTo(const cmdmap::Entry* e, UINT id, int code, void* extra,
                                                             CmdHandlerInfo* info)
{
    if (!e)
        return false;
    if (info) {
        info->target = this;
        return true;
    }
    // Calls in tail position: the hit path of a command keeps no registers of its own.
    if (e->update) [[likely]]
        return e->update(this, id, code, extra);
    if (e->kind == cmdmap::Kind::Update || e->kind == cmdmap::Kind::UpdateRange)
        return RunUpdateEntry(this, e->fn, id, extra);
    return RunCmdEntry(this, e, id, code, extra);
}

bool CCmdTarget::DispatchCmdOut(UINT id, int code, void* extra, CmdHandlerInfo* info)
{
    if (m_probeVtable.load(std::memory_order_acquire) != Vtable()) [[unlikely]]
        return DispatchCmdSlow(id, code, extra, info);
    const auto& chain = *static_cast<const ChainIndex*>(m_probe.load(std::memory_order_relaxed));
    // An update that asks for no info: the id's slot answers.
    if ((uintptr_t(info) | uint32_t(code - CN_UPDATE_COMMAND_UI)) == 0) [[likely]] {
        const ChainIndex::UpdateSlot& slot = chain.updates[ChainIndex::UpdateSlotOf(id, chain.updateMask)];
        if (slot.id == id) [[likely]]
            return slot.update(this, id, code, extra);
    }
    return DispatchCmdGeneral(id, code, extra, info);
}

bool CCmdTarget::DispatchCmdGeneral(UINT id, int code, void* extra, CmdHandlerInfo* info)
{
    const auto& chain = *static_cast<const ChainIndex*>(m_probe.load(std::memory_order_relaxed));
    if (id >= chain.rangeLo && id <= chain.rangeHi) [[unlikely]]
        return DispatchCmdInRanges(id, code, extra, info);
    const ChainIndex::Slot* slot = chain.FindSingle(id, code, false);
    if (slot->update && !info) [[likely]]
        return slot->update(this, id, code, extra);
    return DispatchCmdTo(slot->entry, id, code, extra, info);
}

bool CCmdTarget::DispatchCmdInRanges(UINT id, int code, void* extra, CmdHandlerInfo* info)
{
    const auto& chain = *static_cast<const ChainIndex*>(m_probe.load(std::memory_order_relaxed));
    return DispatchCmdTo(chain.FindTaken(id, code, false), id, code, extra, info);
}

bool CCmdTarget::DispatchCmdSlow(UINT id, int code, void* extra, CmdHandlerInfo* info)
{
    const ChainIndex& chain = GetIndex(*GetMessageMap()).chain;
    m_probe.store(&chain, std::memory_order_release);
    m_probeVtable.store(Vtable(), std::memory_order_release);
    if (!chain.MayTake(id))
        return false;
    return DispatchCmdTo(chain.FindTaken(id, code, false), id, code, extra, info);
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

CCmdUI::CCmdUI(const CCmdUI& other)
    : m_nID(other.m_nID), m_bEnableChanged(other.m_bEnableChanged), m_bContinueRouting(other.m_bContinueRouting),
      m_enabled(other.m_enabled), m_removed(other.m_removed), m_check(other.m_check),
      m_textStore(other.m_textStore ? new std::wstring(*other.m_textStore) : nullptr)
{
}

CCmdUI& CCmdUI::operator=(const CCmdUI& other)
{
    if (this == &other)
        return *this;
    std::wstring* text = other.m_textStore ? new std::wstring(*other.m_textStore) : nullptr;
    FreeText();
    m_textStore = text;
    m_nID = other.m_nID;
    m_bEnableChanged = other.m_bEnableChanged;
    m_bContinueRouting = other.m_bContinueRouting;
    m_enabled = other.m_enabled;
    m_removed = other.m_removed;
    m_check = other.m_check;
    return *this;
}

void CCmdUI::FreeText() noexcept
{
    delete m_textStore;
    m_textStore = nullptr;
}

void CCmdUI::SetText(const std::wstring& text)
{
    if (m_textStore)
        *m_textStore = text;
    else
        m_textStore = new std::wstring(text);
}

const std::wstring& CCmdUI::Text() const
{
    static const std::wstring none;
    return m_textStore ? *m_textStore : none;
}

void CCmdUI::EnableIfHandled(CCmdTarget* target)
{
    CmdHandlerInfo info;
    Enable(target->OnCmdMsg(m_nID, CN_COMMAND, this, &info));
}
