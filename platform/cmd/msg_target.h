#pragma once
// Window handles, private messages and timers without a window system.
//
// A CMsgTarget gets a WinHandle (a serial number) that threads and posted messages
// name instead of the object; the registry answers null once the target is gone.
// PostMsg is thread-safe: it appends to one queue and asks the installed wake-up to
// have the UI thread call DrainMessages, which dispatches in posting order. A message
// for a dead handle, or posted after ShutdownMessages, is dropped with its payload.
// Timers start through an installed ITimerService; FireTimer delivers them.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/cmd/cmd_target.h"

class WinHandle {
public:
    constexpr WinHandle() = default;
    constexpr explicit WinHandle(uint32_t v) : m_value(v) {}
    constexpr uint32_t Value() const { return m_value; }
    constexpr explicit operator bool() const { return m_value != 0; }
    friend constexpr bool operator==(WinHandle, WinHandle) = default;

private:
    uint32_t m_value = 0;
};

// Data a posted message owns; the receiver borrows it while its handler runs.
struct MsgPayload {
    virtual ~MsgPayload() = default;
};

template <class T>
struct ValuePayload : MsgPayload {
    explicit ValuePayload(T v) : value(std::move(v)) {}
    T value;
};
using TextPayload = ValuePayload<std::string>;
using RectPayload = ValuePayload<RECT>;

class CMsgTarget;
using TimerProc = std::function<void(CMsgTarget&, UINT id)>;

class CMsgTarget : public CCmdTarget {
public:
    CMsgTarget();
    ~CMsgTarget() override;

    WinHandle GetSafeHandle() const { return m_handle; }
    // The live target of a handle, or null. UI thread only.
    static CMsgTarget* FromHandle(WinHandle h);
    static bool IsLive(WinHandle h);

    // Delivers one message: WM_COMMAND to OnCommand, WM_TIMER to the timer, others to
    // the ON_MESSAGE entries; 0 when nothing handles it.
    virtual LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam, MsgPayload* payload);
    // Routes the command in wParam's low word with the code in its high word.
    virtual bool OnCommand(WPARAM wParam);
    virtual void OnTimer(UINT id) { (void)id; }
    // Children that SendToDescendants walks (windows override).
    virtual void ForEachChild(const std::function<void(CMsgTarget&)>& fn) { (void)fn; }

    bool SetTimer(UINT id, UINT ms, TimerProc proc = {});
    bool KillTimer(UINT id);
    void FireTimer(UINT id);

private:
    WinHandle m_handle;
    std::unique_ptr<struct TimerTable> m_timers;
};

bool PostMsg(WinHandle h, UINT msg, WPARAM wParam = 0, LPARAM lParam = 0,
             std::unique_ptr<MsgPayload> payload = {});
inline bool PostMsg(WinHandle h, UINT msg, WPARAM wParam, std::unique_ptr<MsgPayload> payload)
{
    return PostMsg(h, msg, wParam, 0, std::move(payload));
}
inline bool PostCommand(WinHandle h, UINT id) { return PostMsg(h, WM_COMMAND, id); }

// Calls the target's handler at once; the payload stays the caller's.
LRESULT SendMsg(CMsgTarget* target, UINT msg, WPARAM wParam = 0, LPARAM lParam = 0,
                MsgPayload* payload = nullptr);
inline LRESULT SendCommand(CMsgTarget* target, UINT id) { return SendMsg(target, WM_COMMAND, id); }
// Sends to every child, and with deep to their children in turn.
void SendToDescendants(CMsgTarget* target, UINT msg, WPARAM wParam = 0, LPARAM lParam = 0,
                       bool deep = true);

// Called (from any thread, under the queue lock: it must not post) when the queue
// receives a message while empty.
void SetMessageWakeUp(std::function<void()> wake);
// UI thread: dispatches until the queue is empty; returns the number delivered.
size_t DrainMessages();
// UI thread: dispatches, in posting order, only the waiting messages whose id `wanted`
// accepts (it is asked under the queue lock: it must not post); the others stay queued
// in their order. Returns the number delivered.
size_t DrainMessagesIf(const std::function<bool(UINT msg)>& wanted);
// Drops every waiting message msg addressed to h (their payloads freed); the count.
size_t RemoveMessages(WinHandle h, UINT msg);
// Drops every waiting message msg addressed to h; false when there was none, else the
// last one's parameters.
bool TakeLastMessage(WinHandle h, UINT msg, WPARAM& wParam, LPARAM& lParam);
size_t PendingMessages();
// Drops waiting messages and refuses later posts, until RestartMessages.
void ShutdownMessages();
void RestartMessages();

class ITimerService {
public:
    virtual ~ITimerService() = default;
    virtual bool StartTimer(WinHandle h, UINT id, UINT ms) = 0;
    virtual void StopTimer(WinHandle h, UINT id) = 0;
};
void SetTimerService(ITimerService* service);
ITimerService* GetTimerService();
// Delivers a due timer; ignored for a dead handle or a killed timer.
void FireTimer(WinHandle h, UINT id);

// A timer service driven by hand: Advance moves its clock and fires what is due.
class ManualTimerService : public ITimerService {
public:
    bool StartTimer(WinHandle h, UINT id, UINT ms) override;
    void StopTimer(WinHandle h, UINT id) override;
    // Fires due timers in due order (a repeating timer fires once per elapsed period).
    void Advance(uint64_t ms);
    size_t Count() const { return m_timers.size(); }

private:
    struct Entry {
        WinHandle h;
        UINT id;
        UINT period;
        uint64_t due;
    };
    std::vector<Entry> m_timers;
    uint64_t m_now = 0;
};
