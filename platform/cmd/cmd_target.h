#pragma once
// Command targets and message maps without a window system.
//
// A class derived from CCmdTarget declares DECLARE_MESSAGE_MAP() and lists its entries
// between BEGIN_MESSAGE_MAP(cls, base) and END_MESSAGE_MAP(); OnCmdMsg searches the
// class's map, then its base classes' maps. Overrides of OnCmdMsg build routing chains
// (pane, view, document, frame, application). Every handler runs through Invoke, which
// catches whatever it throws and reports it to the exception sink.
#include <atomic>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <exception>
#include <type_traits>
#include <typeinfo>

#include "platform/win32/win_types.h"

using WPARAM = uintptr_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;

constexpr UINT WM_CLOSE = 0x0010;
constexpr UINT WM_COMMAND = 0x0111;
constexpr UINT WM_NOTIFY = 0x004E;
constexpr UINT WM_TIMER = 0x0113;

// Notification codes passed to OnCmdMsg.
constexpr int CN_COMMAND = 0;
constexpr int CN_UPDATE_COMMAND_UI = -1;
// Control notifications carry their code (BN_CLICKED is 0, like a command).
constexpr int BN_CLICKED = 0;
constexpr int EN_CHANGE = 0x0300;
constexpr int LBN_SELCHANGE = 1;
constexpr int CBN_SELCHANGE = 1;
// WM_NOTIFY codes travel as MAKELONG(code, WM_NOTIFY).
constexpr int NotifyCode(int nmCode) { return int(MAKELONG(WORD(nmCode & 0xFFFF), WORD(WM_NOTIFY))); }
constexpr int NM_CLICK = -2;

class CCmdTarget;
class CCmdUI;

struct NMHDR {
    uint32_t hwndFrom = 0; // WinHandle value of the sender
    uintptr_t idFrom = 0;
    int code = 0;
};

// Passed by a caller that only asks whether a handler exists (no handler runs).
struct CmdHandlerInfo {
    CCmdTarget* target = nullptr;
};

// Receives every exception a handler lets escape: scope is the handler's kind and id.
using ExceptionSink = std::function<void(std::string_view scope, std::string_view what)>;
void SetCmdExceptionSink(ExceptionSink sink);
void ReportCmdException(std::string_view scope, std::string_view what);

// Runs fn, catching everything; false when it threw. The scope names the handler
// kind and, when not 0, its id (only built when something was thrown).
void ReportCmdException(const char* kind, UINT id, std::string_view what);
// Reports the exception being handled (call it inside a catch block).
void ReportCaughtCmdException(const char* kind, UINT id) noexcept;
template <class F>
bool Invoke(const char* kind, UINT id, F&& fn) noexcept
{
    try {
        fn();
        return true;
    } catch (const std::exception& e) {
        ReportCmdException(kind, id, e.what());
    } catch (...) {
        ReportCmdException(kind, id, "unknown exception");
    }
    return false;
}

namespace cmdmap {

enum class Kind : uint8_t { End, Command, CommandEx, CommandRange, Update, UpdateRange, Notify, Control, Message };

struct Call {
    UINT id = 0;
    int code = 0;
    void* extra = nullptr; // CCmdUI* for updates, NMHDR* for notifications
    LRESULT* result = nullptr;
    UINT msg = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    void* payload = nullptr; // MsgPayload* of a private message
};

// Returns false only for ON_COMMAND_EX handlers that decline the command.
using Thunk = bool (*)(CCmdTarget*, Call&);
// Runs an update entry's handler for the element ui (a CCmdUI*; null: nothing runs) with
// everything RunCmdEntry does around it: true when the handler took the update.
// It takes the offer's arguments in their registers (code unused, ui where the offer has it).
using UpdateRunner = bool (*)(CCmdTarget*, UINT id, int code, void* ui);

struct Entry {
    Kind kind;
    int code;
    UINT id;
    UINT lastId;
    Thunk fn;
    UpdateRunner update = nullptr;  // for update entries, optional
};

struct Map {
    const Map* (*base)();
    const Entry* entries;
    mutable std::atomic<const void*> index{nullptr}; // built on first lookup
};

// The part of a map's folded table (the map and its bases) a lookup that misses reads:
// one byte per id modulo 4096, set for every id some entry takes (commands, updates,
// notifications and messages alike; a wide range sets them all). MayTake answers false
// only when no entry can take the id.
struct Probe {
    static constexpr UINT kBits = 4096;
    uint8_t bits[kBits] = {};

    static uint64_t Key(bool message, int code, UINT id)
    {
        return (uint64_t(message) << 63) | (uint64_t(uint32_t(code) & 0x7FFFFFFFu) << 32) | id;
    }
    void Mark(UINT id) { bits[id % kBits] = 1; }
    bool MayTake(UINT id) const { return bits[id % kBits] != 0; }
};

// The probe of a target whose table is not known yet: it may take every id.
extern const Probe kProbeAny;

// Member of every class that declares a message map: while the class's part of an object
// is built and when it is torn down, the object forgets the table it remembered (which may
// be a base type's), so that a miss is only ever answered from the table of its type.
class MapScope {
public:
    explicit MapScope(CCmdTarget* target) : m_target(target) { Forget(); }
    ~MapScope() { Forget(); }
    MapScope(const MapScope&) = delete;
    MapScope& operator=(const MapScope&) = delete;

private:
    void Forget() const;
    CCmdTarget* m_target;
};

// The first entry of map (not its bases) in map order that takes id and code; message
// entries match when message is true and id equals the message number.
const Entry* FindEntry(const Map& map, UINT id, int code, bool message);

// Deduces the payload type from the member function's second parameter.
template <class T, class R, class C, class P>
R CallPayloadImpl(T* t, R (C::*fn)(WPARAM, P*), const Call& c)
{
    return (t->*fn)(c.wParam, static_cast<P*>(c.payload));
}

// Calls a private-message handler taking (WPARAM, LPARAM) or (WPARAM, payload pointer).
template <class T, class F>
LRESULT CallMessage(T* t, F fn, const Call& c)
{
    if constexpr (std::is_invocable_v<F, T*, WPARAM, LPARAM>)
        return LRESULT((t->*fn)(c.wParam, c.lParam));
    else
        return LRESULT(CallPayloadImpl(t, fn, c));
}

// Update handlers run through one thunk per class and handler, shared by every entry
// that names the handler (an update pass then calls few distinct thunks).
template <class T, auto Fn>
bool UpdateThunk(CCmdTarget* t, Call& c)
{
    (static_cast<T*>(t)->*Fn)(static_cast<CCmdUI*>(c.extra));
    return true;
}
// The update handler named fn (among overloads, the one taking a CCmdUI*).
template <class C, class R>
constexpr auto UpdateHandler(R (C::*fn)(CCmdUI*)) { return fn; }
template <class T, auto Fn>
bool RunUpdate(CCmdTarget* t, UINT id, int code, void* ui) noexcept;

} // namespace cmdmap

class CCmdTarget {
public:
    CCmdTarget() = default;
    CCmdTarget(const CCmdTarget&) = delete;
    CCmdTarget& operator=(const CCmdTarget&) = delete;
    virtual ~CCmdTarget() = default;

    // Offers the command to this target's maps; true when a handler took it (or, with
    // info, when one exists). Overrides add targets before or after.
    virtual bool OnCmdMsg(UINT id, int code, void* extra, CmdHandlerInfo* info)
    {
        return DispatchCmd(id, code, extra, info);
    }

    // Finds an ON_MESSAGE entry for msg; false when there is none.
    bool DispatchMessage(UINT msg, WPARAM wParam, LPARAM lParam, void* payload, LRESULT* result);

    // Routes a command from this target: true when handled.
    bool RouteCommand(UINT id) { return OnCmdMsg(id, CN_COMMAND, nullptr, nullptr); }

protected:
    static const cmdmap::Map* GetThisMessageMap();
    // The object's map; it answers the same map for as long as the object's dynamic type
    // stays the same (a target remembers the table of its dynamic type). A class that
    // overrides it declares DECLARE_MESSAGE_MAP() (or holds a cmdmap::MapScope).
    virtual const cmdmap::Map* GetMessageMap() const { return GetThisMessageMap(); }
    // The map's own search, without the overrides' chain. A command no entry takes is
    // answered from the remembered table without leaving the caller (one call otherwise,
    // so that an override's own path keeps few saved registers). The remembered table is
    // its type's or, between a MapScope and the next lookup, kProbeAny.
    bool DispatchCmd(UINT id, int code, void* extra, CmdHandlerInfo* info)
    {
        if (!m_probe.load(std::memory_order_acquire)->MayTake(id)) [[likely]]
            return false;
        return DispatchCmdOut(id, code, extra, info);
    }

private:
    // The object's virtual table: it names the GetMessageMap that answers for the object
    // (construction and destruction change it, and with it the map).
    const void* Vtable() const
    {
        const void* vtable;
        std::memcpy(&vtable, static_cast<const void*>(this), sizeof vtable);
        return vtable;
    }
    // A command the remembered table may take: an update found at its slot runs from here,
    // the rest goes the general way (the table is looked up again for another virtual table).
    // Marked cold: most offers along a route miss, and the mark keeps the override's own
    // miss path free of the registers the call needs.
    [[gnu::cold]] bool DispatchCmdOut(UINT id, int code, void* extra, CmdHandlerInfo* info);
    bool DispatchCmdGeneral(UINT id, int code, void* extra, CmdHandlerInfo* info);
    bool DispatchCmdInRanges(UINT id, int code, void* extra, CmdHandlerInfo* info);
    bool DispatchCmdSlow(UINT id, int code, void* extra, CmdHandlerInfo* info);
    bool DispatchCmdTo(const cmdmap::Entry* e, UINT id, int code, void* extra, CmdHandlerInfo* info);
    // The table of the virtual table that last looked up a command (stored before it).
    mutable std::atomic<const void*> m_probeVtable{nullptr};
    mutable std::atomic<const cmdmap::Probe*> m_probe{&cmdmap::kProbeAny};
    friend class cmdmap::MapScope;
};

// State of one command's user-interface element during an update pass.
class CCmdUI {
public:
    explicit CCmdUI(UINT id = 0) : m_nID(id) {}
    CCmdUI(const CCmdUI& other);
    CCmdUI& operator=(const CCmdUI& other);
    virtual ~CCmdUI()
    {
        if (m_textStore) [[unlikely]]
            FreeText();
    }

    virtual void Enable(bool on = true) { m_enabled = on; m_bEnableChanged = true; }
    virtual void SetCheck(int check = 1) { m_check = check; }
    virtual void SetRadio(bool on = true) { SetCheck(on ? 1 : 0); }
    virtual void SetText(const std::wstring& text);
    virtual void RemoveFromMenu() { m_removed = true; }
    void ContinueRouting() { m_bContinueRouting = true; }

    // Runs the update through target's chain; with disableIfNoHandler an element no
    // update handler enabled is enabled exactly when some command handler exists.
    bool DoUpdate(CCmdTarget* target, bool disableIfNoHandler)
    {
        if (m_nID == 0 || LOWORD(m_nID) == 0xFFFF || !target) [[unlikely]]
            return true;
        m_bEnableChanged = false;
        m_bContinueRouting = false;
        const bool handled = target->OnCmdMsg(m_nID, CN_UPDATE_COMMAND_UI, this, nullptr);
        if (disableIfNoHandler && !m_bEnableChanged)
            EnableIfHandled(target);
        return handled;
    }

    // The text the base SetText recorded (empty when none was set).
    const std::wstring& Text() const;
    bool TextSet() const { return m_textStore != nullptr; }

    UINT m_nID = 0;
    bool m_bEnableChanged = false;
    bool m_bContinueRouting = false;

    // Recorded state (for elements without their own adaptor and for tests). The flags and
    // the check sit together: a new element sets them in one store.
    bool m_enabled = true;
    bool m_removed = false;
    int m_check = 0;

private:
    // Enables the element exactly when target's chain has a command handler for it.
    void EnableIfHandled(CCmdTarget* target);
    void FreeText() noexcept;
    // Allocated by the first SetText: most elements never get a text.
    std::wstring* m_textStore = nullptr;
};

template <class T, auto Fn>
bool cmdmap::RunUpdate(CCmdTarget* t, UINT id, int, void* ui) noexcept
{
    auto* element = static_cast<CCmdUI*>(ui);
    if (!element)
        return false;
    element->m_bContinueRouting = false;
    try {
        (static_cast<T*>(t)->*Fn)(element);
    } catch (...) {
        ReportCaughtCmdException("OnCmdMsg", id);
    }
    const bool handled = !element->m_bContinueRouting;
    element->m_bContinueRouting = false;
    return handled;
}

// ---- map macros ----------------------------------------------------------------------

#define DECLARE_MESSAGE_MAP()                                              \
private:                                                                   \
    ::cmdmap::MapScope vtr_mapScope_{this};                                \
protected:                                                                 \
    static const ::cmdmap::Map* GetThisMessageMap();                       \
    const ::cmdmap::Map* GetMessageMap() const override { return GetThisMessageMap(); }

#define BEGIN_MESSAGE_MAP(theClass, baseClass)                             \
    const ::cmdmap::Map* theClass::GetThisMessageMap()                     \
    {                                                                      \
        using ThisClass = theClass;                                        \
        using TheBaseClass = baseClass;                                    \
        static const ::cmdmap::Entry entries[] = {

#define END_MESSAGE_MAP()                                                  \
    {::cmdmap::Kind::End, 0, 0, 0, nullptr}};                              \
        static const ::cmdmap::Map map{&TheBaseClass::GetThisMessageMap, entries}; \
        return &map;                                                       \
    }

#define VTR_THUNK(body) [](CCmdTarget* t_, ::cmdmap::Call& c_) -> bool { \
        auto* self_ = static_cast<ThisClass*>(t_); (void)self_; (void)c_; body }

#define ON_COMMAND(nID, memberFxn) \
    {::cmdmap::Kind::Command, CN_COMMAND, UINT(nID), UINT(nID), VTR_THUNK(self_->memberFxn(); return true;)},
#define ON_COMMAND_EX(nID, memberFxn) \
    {::cmdmap::Kind::CommandEx, CN_COMMAND, UINT(nID), UINT(nID), VTR_THUNK(return bool(self_->memberFxn(c_.id));)},
#define ON_COMMAND_RANGE(nID, nLastID, memberFxn) \
    {::cmdmap::Kind::CommandRange, CN_COMMAND, UINT(nID), UINT(nLastID), VTR_THUNK(self_->memberFxn(c_.id); return true;)},
#define VTR_UPDATE_THUNK(memberFxn) \
    &::cmdmap::UpdateThunk<ThisClass, ::cmdmap::UpdateHandler(&ThisClass::memberFxn)>, \
    &::cmdmap::RunUpdate<ThisClass, ::cmdmap::UpdateHandler(&ThisClass::memberFxn)>
#define ON_UPDATE_COMMAND_UI(nID, memberFxn) \
    {::cmdmap::Kind::Update, CN_UPDATE_COMMAND_UI, UINT(nID), UINT(nID), VTR_UPDATE_THUNK(memberFxn)},
#define ON_UPDATE_COMMAND_UI_RANGE(nID, nLastID, memberFxn) \
    {::cmdmap::Kind::UpdateRange, CN_UPDATE_COMMAND_UI, UINT(nID), UINT(nLastID), VTR_UPDATE_THUNK(memberFxn)},
#define ON_NOTIFY(nmCode, nID, memberFxn) \
    {::cmdmap::Kind::Notify, NotifyCode(nmCode), UINT(nID), UINT(nID), \
     VTR_THUNK(self_->memberFxn(static_cast<NMHDR*>(c_.extra), c_.result); return true;)},
#define ON_CONTROL(ctlCode, nID, memberFxn) \
    {::cmdmap::Kind::Control, int(ctlCode), UINT(nID), UINT(nID), VTR_THUNK(self_->memberFxn(); return true;)},
#define ON_BN_CLICKED(nID, memberFxn) ON_CONTROL(BN_CLICKED, nID, memberFxn)
#define ON_EN_CHANGE(nID, memberFxn) ON_CONTROL(EN_CHANGE, nID, memberFxn)
#define ON_LBN_SELCHANGE(nID, memberFxn) ON_CONTROL(LBN_SELCHANGE, nID, memberFxn)
#define ON_CBN_SELCHANGE(nID, memberFxn) ON_CONTROL(CBN_SELCHANGE, nID, memberFxn)
// Handler: LRESULT fn(WPARAM, LPARAM) or LRESULT fn(WPARAM, SomePayload*).
#define ON_MESSAGE(msgId, memberFxn) \
    {::cmdmap::Kind::Message, 0, UINT(msgId), UINT(msgId), \
     VTR_THUNK(*c_.result = ::cmdmap::CallMessage(self_, &ThisClass::memberFxn, c_); return true;)},
