/*
 * Gives message targets handles and carries posted messages and timer events to them. A target
 * enters the registry when constructed and leaves it when destroyed; the queue stores handles, so
 * each one is looked up only at delivery. Posting appends under the queue lock, while the drain
 * functions remove one message at a time and pass it to SendMsg and WindowProc with the lock
 * released. Timer procedures live in the target, but the clock belongs to the installed service,
 * which calls back through the free FireTimer.
 */
#include "platform/cmd/msg_target.h"

#include <algorithm>
#include <atomic>
#include <deque>
#include <map>
#include <mutex>
#include <unordered_map>

// Timer procedures by id; an empty one is still stored, and means OnTimer handles that timer.
struct TimerTable {
    std::map<UINT, TimerProc> procs;
};

namespace {

// The pointers are not owned, and the mutex guards only the map: a pointer found here stays good
// only until its target is destroyed.
struct Registry {
    std::mutex mutex;
    std::unordered_map<uint32_t, CMsgTarget*> targets;
    uint32_t next = 0;
};
Registry& Reg()
{
    static Registry r;
    return r;
}

struct Posted {
    WinHandle h;
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
    std::unique_ptr<MsgPayload> payload;
};

struct Queue {
    std::mutex mutex;
    std::deque<Posted> items;
    bool closed = false;
    std::function<void()> wake;
};
Queue& Q()
{
    static Queue q;
    return q;
}

ITimerService* g_timers = nullptr;

} // namespace

CMsgTarget::CMsgTarget() : m_timers(std::make_unique<TimerTable>())
{
    Registry& r = Reg();
    std::lock_guard lock(r.mutex);
    do {
        // The counter wraps from 0xFFFFFFFF to 0, which is the null handle and so is skipped, as
        // is any number a live target still holds.
        ++r.next;
    } while (r.next == 0 || r.targets.count(r.next));
    m_handle = WinHandle(r.next);
    r.targets[r.next] = this;
}

CMsgTarget::~CMsgTarget()
{
    // The keys of procs tell which timers to stop, so an installed service must still exist when a
    // target dies.
    if (g_timers)
        for (const auto& [id, proc] : m_timers->procs)
            g_timers->StopTimer(m_handle, id);
    Registry& r = Reg();
    std::lock_guard lock(r.mutex);
    r.targets.erase(m_handle.Value());
}

CMsgTarget* CMsgTarget::FromHandle(WinHandle h)
{
    Registry& r = Reg();
    std::lock_guard lock(r.mutex);
    auto it = r.targets.find(h.Value());
    return it == r.targets.end() ? nullptr : it->second;
}

bool CMsgTarget::IsLive(WinHandle h) { return FromHandle(h) != nullptr; }

LRESULT CMsgTarget::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam, MsgPayload* payload)
{
    if (msg == WM_COMMAND)
        return OnCommand(wParam) ? 1 : 0;
    if (msg == WM_TIMER) {
        FireTimer(UINT(wParam));
        return 0;
    }
    LRESULT result = 0;
    DispatchMessage(msg, wParam, lParam, payload, &result);
    return result;
}

bool CMsgTarget::OnCommand(WPARAM wParam)
{
    // For example, wParam 0x00020065 routes command 101 with code 2.
    return OnCmdMsg(LOWORD(DWORD(wParam)), HIWORD(DWORD(wParam)), nullptr, nullptr);
}

bool CMsgTarget::SetTimer(UINT id, UINT ms, TimerProc proc)
{
    // The service is asked first, so a refusal leaves any earlier procedure for this id in place.
    if (!g_timers || !g_timers->StartTimer(m_handle, id, ms))
        return false;
    m_timers->procs[id] = std::move(proc);
    return true;
}

bool CMsgTarget::KillTimer(UINT id)
{
    auto it = m_timers->procs.find(id);
    if (it == m_timers->procs.end())
        return false;
    m_timers->procs.erase(it);
    if (g_timers)
        g_timers->StopTimer(m_handle, id);
    return true;
}

void CMsgTarget::FireTimer(UINT id)
{
    auto it = m_timers->procs.find(id);
    if (it == m_timers->procs.end())
        return;
    TimerProc proc = it->second; // the procedure may kill its own timer
    Invoke("OnTimer", id, [&] {
        if (proc)
            proc(*this, id);
        else
            OnTimer(id);
    });
}

bool PostMsg(WinHandle h, UINT msg, WPARAM wParam, LPARAM lParam, std::unique_ptr<MsgPayload> payload)
{
    Queue& q = Q();
    std::lock_guard lock(q.mutex);
    if (q.closed || !h)
        return false; // the payload goes with the unique_ptr
    // Only the step from empty to non-empty wakes the UI thread: three posts before a drain give
    // one wake-up, so that drain must empty the queue.
    const bool wasEmpty = q.items.empty();
    q.items.push_back(Posted{h, msg, wParam, lParam, std::move(payload)});
    // Woken under the lock, so a wake-up removed at shutdown is never called late.
    if (wasEmpty && q.wake)
        q.wake();
    return true;
}

LRESULT SendMsg(CMsgTarget* target, UINT msg, WPARAM wParam, LPARAM lParam, MsgPayload* payload)
{
    if (!target)
        return 0;
    LRESULT r = 0;
    Invoke("SendMsg", msg, [&] { r = target->WindowProc(msg, wParam, lParam, payload); });
    return r;
}

void SendToDescendants(CMsgTarget* target, UINT msg, WPARAM wParam, LPARAM lParam, bool deep)
{
    if (!target)
        return;
    // The target itself gets nothing; each child receives the message before its own children do.
    target->ForEachChild([&](CMsgTarget& child) {
        SendMsg(&child, msg, wParam, lParam);
        if (deep)
            SendToDescendants(&child, msg, wParam, lParam, true);
    });
}

void SetMessageWakeUp(std::function<void()> wake)
{
    std::lock_guard lock(Q().mutex);
    Q().wake = std::move(wake);
}

size_t DrainMessages()
{
    Queue& q = Q();
    size_t n = 0;
    for (;;) {
        // Declared inside the loop, so the payload outlives the handler that borrows it and is
        // freed before the next message.
        Posted p;
        {
            // Released before dispatch, because the mutex is not recursive and a handler that
            // posts would deadlock.
            std::lock_guard lock(q.mutex);
            if (q.items.empty())
                break;
            p = std::move(q.items.front());
            q.items.pop_front();
        }
        // One message at a time, so a handler that drains again keeps the order.
        if (CMsgTarget* t = CMsgTarget::FromHandle(p.h)) {
            SendMsg(t, p.msg, p.wParam, p.lParam, p.payload.get());
            ++n;
        }
    }
    return n;
}

size_t DrainMessagesIf(const std::function<bool(UINT msg)>& wanted)
{
    Queue& q = Q();
    size_t n = 0;
    for (;;) {
        Posted p;
        {
            std::lock_guard lock(q.mutex);
            // The search restarts from the front each time, since a handler may have changed the
            // queue. With A, B, A waiting and only A wanted, both A's go out and B stays.
            auto it = std::find_if(q.items.begin(), q.items.end(), [&](const Posted& m) { return wanted(m.msg); });
            if (it == q.items.end())
                break;
            p = std::move(*it);
            q.items.erase(it);
        }
        if (CMsgTarget* t = CMsgTarget::FromHandle(p.h)) {
            SendMsg(t, p.msg, p.wParam, p.lParam, p.payload.get());
            ++n;
        }
    }
    return n;
}

namespace {
// Takes the posted messages msg for h out of the queue, in order.
std::deque<Posted> ExtractMessages(WinHandle h, UINT msg)
{
    std::deque<Posted> removed;
    std::lock_guard lock(Q().mutex);
    auto& items = Q().items;
    for (auto it = items.begin(); it != items.end();) {
        if (it->h == h && it->msg == msg) {
            removed.push_back(std::move(*it));
            it = items.erase(it);
        } else {
            ++it;
        }
    }
    return removed;
}
} // namespace

size_t RemoveMessages(WinHandle h, UINT msg)
{
    return ExtractMessages(h, msg).size();  // payloads freed outside the lock
}

bool TakeLastMessage(WinHandle h, UINT msg, WPARAM& wParam, LPARAM& lParam)
{
    const std::deque<Posted> removed = ExtractMessages(h, msg);  // payloads freed outside the lock
    if (removed.empty())
        return false;
    // Only the newest parameters survive: waiting wParams 1, 2, 3 yield 3. When nothing waits, the
    // outputs are left untouched.
    wParam = removed.back().wParam;
    lParam = removed.back().lParam;
    return true;
}

size_t PendingMessages()
{
    std::lock_guard lock(Q().mutex);
    return Q().items.size();
}

void ShutdownMessages()
{
    // Outlives the lock below, so payload destructors run after the mutex is released.
    std::deque<Posted> dropped;
    {
        std::lock_guard lock(Q().mutex);
        Q().closed = true;
        dropped.swap(Q().items);
    }
}

void RestartMessages()
{
    std::lock_guard lock(Q().mutex);
    Q().closed = false;
}

// The service is not owned, and timers already running are not moved to a new one.
void SetTimerService(ITimerService* service) { g_timers = service; }
ITimerService* GetTimerService() { return g_timers; }

void FireTimer(WinHandle h, UINT id)
{
    if (CMsgTarget* t = CMsgTarget::FromHandle(h))
        t->FireTimer(id);
}

bool ManualTimerService::StartTimer(WinHandle h, UINT id, UINT ms)
{
    // Starting an id again replaces its entry and restarts the period. A period of 0 becomes 1, as
    // otherwise due would never move and Advance would loop forever.
    StopTimer(h, id);
    m_timers.push_back(Entry{h, id, std::max<UINT>(ms, 1), m_now + std::max<UINT>(ms, 1)});
    return true;
}

void ManualTimerService::StopTimer(WinHandle h, UINT id)
{
    std::erase_if(m_timers, [&](const Entry& e) { return e.h == h && e.id == id; });
}

void ManualTimerService::Advance(uint64_t ms)
{
    const uint64_t end = m_now + ms;
    for (;;) {
        // Looked up afresh each pass, because a fired handler may change the vector. With period
        // 30 from time 0, Advance(100) fires at 30, 60 and 90, leaving due at 120.
        auto it = std::min_element(m_timers.begin(), m_timers.end(),
                                   [](const Entry& a, const Entry& b) { return a.due < b.due; });
        if (it == m_timers.end() || it->due > end)
            break;
        // The clock stands at the due time during the handler, so a timer started there counts
        // from that moment. Both updates come before the call, which may invalidate the iterator.
        m_now = it->due;
        it->due += it->period;
        ::FireTimer(it->h, it->id); // may start or stop timers
    }
    m_now = end;
}
