#pragma once
// A Lua 5.4 state for one case's scripts, and the thin layer of our own over the C API
// that the script host uses.
//
// Sandbox: the base, string, table, math, utf8 and coroutine libraries; os keeps only
// clock, date, difftime and time; io, debug, dofile and loadfile are absent; load
// compiles text only; string.dump is gone; require finds "<name>.lua" only in the
// script folders given to SetScriptFolders (package.cpath is empty, package.loadlib is
// gone). A memory cap and a time budget per protected call end a hostile script with a
// Lua error that the protected call contains.
//
// Lua is C: lua_error longjmps over whatever frames lie between. Host functions bound
// to Lua therefore go through LuaBind::Trampoline: the C++ work runs in an inner
// function that returns an error text, and only the outer frame, which holds nothing
// with a destructor, raises. No C++ exception crosses Lua. While host code runs, the
// memory cap is lifted and globals are read and written raw, so that no Lua error (out
// of memory, a metamethod of the globals table) can be raised over C++ frames.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <lua.hpp>

namespace LuaBind {

// An error of the binding (stands where a binding library would throw its own type).
class LuaError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct SandboxLimits {
    size_t memoryBytes = size_t(256) << 20;  // per state
    double secondsPerCall = 10.0;           // per protected call from the host
};

// What ended the last protected call, besides an ordinary error.
enum class LimitHit { None, Memory, Time };

// One sandboxed state; closes it on destruction.
class SandboxState {
public:
    explicit SandboxState(SandboxLimits limits = {});
    ~SandboxState();
    SandboxState(const SandboxState&) = delete;
    SandboxState& operator=(const SandboxState&) = delete;

    lua_State* L() const { return m_L; }
    explicit operator bool() const { return m_L != nullptr; }
    bool IsClosing() const { return m_closing; }
    // Closes the state now (finalisers see IsClosing()).
    void Close();

    // Folders require may read modules from (package.path names them).
    void SetScriptFolders(const std::vector<std::wstring>& folders);
    const std::vector<std::wstring>& ScriptFolders() const { return m_folders; }

    // Calls the function below nargs arguments on the stack in protected mode, with the
    // memory cap and the time budget on. Returns LUA_OK or the error status; on error
    // the message is in error and nothing is left on the stack, on success nresults
    // values are.
    int ProtectedCall(int nargs, int nresults, std::string& error);
    // Compiles text (never a binary chunk) and runs it as ProtectedCall does.
    int RunText(std::string_view text, const char* chunkName, std::string& error);
    LimitHit LastLimit() const { return m_lastLimit; }

    size_t MemoryInUse() const { return m_used; }
    const SandboxLimits& Limits() const { return m_limits; }

    // The state's sandbox record (also reachable from every thread of the state).
    static SandboxState* Of(lua_State* L);

    // Host mode: lifted memory cap (nested; Trampoline uses it).
    void EnterHost() { ++m_hostDepth; }
    void LeaveHost() { --m_hostDepth; }

private:
    static void* Alloc(void* ud, void* ptr, size_t osize, size_t nsize);
    static void CountHook(lua_State* L, lua_Debug* ar);
    void OpenSandboxedLibraries();

    lua_State* m_L = nullptr;
    SandboxLimits m_limits;
    size_t m_used = 0;
    int m_hostDepth = 1;  // host code until a protected call runs Lua
    bool m_closing = false;
    bool m_deadlineSet = false;
    double m_deadline = 0;
    LimitHit m_lastLimit = LimitHit::None;
    std::vector<std::wstring> m_folders;
};

// ---- values ----
// The value at idx as text: strings as they are, numbers as Lua writes them, booleans
// "true"/"false", anything else (nil, none) empty. Never raises.
std::string ToText(lua_State* L, int idx);
// The value at idx as an integer: integers, integral floats and numeric strings;
// otherwise def.
long long ToInteger(lua_State* L, int idx, long long def = 0);
void PushText(lua_State* L, std::string_view text);

// ---- globals, raw (no metamethods) ----
void GetGlobalRaw(lua_State* L, const char* name);
// Pops the value on top into the global.
void SetGlobalRaw(lua_State* L, const char* name);
// Pops the value on top into t[key] (t at idx), raw.
void SetFieldRaw(lua_State* L, int idx, const char* key);

// ---- bound functions ----
// A host function: reads its arguments from the stack, pushes its results and returns
// their count; or sets error and returns -1, and the trampoline raises it as a Lua error.
// It must not raise Lua errors itself; C++ exceptions it lets escape become Lua errors.
using HostFunction = int (*)(lua_State* L, std::string& error);
// The lua_CFunction for a host function (one per function, by template).
template <HostFunction F>
int Trampoline(lua_State* L);
int RaiseHostError(lua_State* L, int status);
int RunHost(lua_State* L, HostFunction f);

template <HostFunction F>
int Trampoline(lua_State* L)
{
    // Only plain values live in this frame when it raises.
    const int n = RunHost(L, F);
    if (n < 0)
        return RaiseHostError(L, n);
    return n;
}

// A userdata type: a metatable registered under name whose __index and __newindex give
// each object its own fields (kept in the first user value, a table whose metatable
// may point to a Lua class) before the bound methods; __gc calls destroy; __metatable
// hides the table from scripts.
struct UserType {
    const char* name;
    std::vector<std::pair<const char*, lua_CFunction>> methods;
    void (*destroy)(void* object) = nullptr;
};
void RegisterUserType(lua_State* L, const UserType& type);
// A new full userdata of the type with room for size bytes and one user value (an
// empty fields table); left on the stack. Host mode only.
void* NewUserData(lua_State* L, const char* typeName, size_t size);
// The object at idx when it is a userdata of the type, else null (never raises).
void* TestUserData(lua_State* L, int idx, const char* typeName);

}  // namespace LuaBind
