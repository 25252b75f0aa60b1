// The sandboxed Lua state and the binding helpers.
#include "scripting/lua_sandbox.h"

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "platform/win32/unicode.h"
#include "scripting/embedded_script.h"

namespace LuaBind {

namespace {

// Builds a Lua state with a cut-down library set, runs script text in it under a memory cap and a
// deadline, and binds host functions and userdata types to it. Control enters through
// ProtectedCall, which sets m_hostDepth to 0; while it is 0, Alloc refuses growth beyond the cap
// and CountHook raises once the deadline has passed. A bound function comes back through RunHost,
// which raises the depth while C++ code runs, so both limits pause. Alloc finds the shared
// SandboxState by its allocator pointer, the hook by the state's extra space.
double SandboxNowSeconds()
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

constexpr int kSandboxHookEvery = 1000;
constexpr const char* kSandboxTimeMessage = "script time limit exceeded";

// load(chunk [, chunkname [, mode [, env]]]) with the mode forced to text.
int SandboxLoadText(lua_State* L)
{
    const int n = lua_gettop(L);
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_pushvalue(L, 1);
    if (n >= 2)
        lua_pushvalue(L, 2);
    else
        lua_pushnil(L);
    lua_pushliteral(L, "t");
    int args = 3;
    // An absent env and a nil env differ for load: absent means the globals, nil means a chunk
    // without them. The fourth argument is therefore passed only if the caller gave one.
    if (n >= 4) {
        lua_pushvalue(L, 4);
        args = 4;
    }
    lua_call(L, args, LUA_MULTRET);
    return lua_gettop(L) - n;
}

// Neither a dot nor a slash passes, so a name such as ../x cannot lead out of the script folders.
bool SandboxIsBareModuleName(const char* s, size_t len)
{
    if (len == 0 || len > 64)
        return false;
    for (size_t i = 0; i < len; ++i) {
        const char c = s[i];
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'))
            return false;
    }
    return true;
}

// package.searchers entry: "<name>.lua" in the script folders, compiled as text.
int SandboxSearchScriptFolders(lua_State* L, std::string& error)
{
    (void)error;
    size_t len = 0;
    const char* name = lua_tolstring(L, 1, &len);
    if (!name || !SandboxIsBareModuleName(name, len)) {
        lua_pushliteral(L, "\n\tmodule names are bare names of the script folders");
        return 1;
    }
    SandboxState* state = SandboxState::Of(L);
    const std::wstring file = Unicode::FromUtf8(std::string_view(name, len)) + L".lua";
    for (const std::wstring& folder : state->ScriptFolders()) {
        const std::wstring path = ScriptText::FindFileNoCase(folder, file);
        if (path.empty())
            continue;
        std::wstring text;
        if (!ScriptText::ReadScriptFile(path, text))
            continue;
        const std::string utf8 = Unicode::ToUtf8(text);
        const std::string chunk = "@" + Unicode::ToUtf8(file);
        if (luaL_loadbufferx(L, utf8.data(), utf8.size(), chunk.c_str(), "t") != LUA_OK) {
            const std::string message = ToText(L, -1);
            lua_pop(L, 1);
            // A module that is found but does not compile ends the search; the later folders are
            // not tried.
            error = "error loading module '" + std::string(name, len) + "': " + message;
            return -1;
        }
        PushText(L, Unicode::ToUtf8(path));
        return 2;
    }
    lua_pushliteral(L, "\n\tno file in the script folders");
    return 1;
}

}  // namespace

SandboxState::SandboxState(SandboxLimits limits) : m_limits(limits)
{
    // Lua keeps this address as allocator data and in the extra space, so the object must not
    // move. m_hostDepth starts at 1, so opening the libraries is not capped.
    m_L = lua_newstate(&SandboxState::Alloc, this);
    if (!m_L)
        return;
    *static_cast<SandboxState**>(lua_getextraspace(m_L)) = this;
    lua_gc(m_L, LUA_GCGEN, 0, 0);
    OpenSandboxedLibraries();
}

SandboxState::~SandboxState() { Close(); }

void SandboxState::Close()
{
    if (!m_L)
        return;
    // Both members are set before lua_close because finalisers run inside it: they see
    // IsClosing(), and neither limit can stop them.
    m_closing = true;
    m_hostDepth = 1;
    lua_close(m_L);
    m_L = nullptr;
}

// Lua copies the main thread's extra space into each new thread, so this also works in a
// coroutine.
SandboxState* SandboxState::Of(lua_State* L) { return *static_cast<SandboxState**>(lua_getextraspace(L)); }

void* SandboxState::Alloc(void* ud, void* ptr, size_t osize, size_t nsize)
{
    auto* self = static_cast<SandboxState*>(ud);
    // For a new block ptr is null and osize holds a type code, not a size, so it must not be
    // counted.
    const size_t old = ptr ? osize : 0;
    if (nsize == 0) {
        std::free(ptr);
        self->m_used -= old;
        return nullptr;
    }
    // Only growth is refused, as Lua relies on shrinking to succeed. With a cap of 1000, 900 in
    // use and a block going from 100 to 250, the total would be 1050, so the request fails. Lua
    // then collects garbage and tries again, so LastLimit() can be Memory even after a call that
    // succeeded.
    if (nsize > old && self->m_hostDepth == 0 && self->m_used - old + nsize > self->m_limits.memoryBytes) {
        self->m_lastLimit = LimitHit::Memory;
        return nullptr;
    }
    void* p = std::realloc(ptr, nsize);
    if (p)
        self->m_used = self->m_used - old + nsize;
    return p;
}

void SandboxState::CountHook(lua_State* L, lua_Debug* ar)
{
    (void)ar;
    SandboxState* self = Of(L);
    if (!self || !self->m_deadlineSet || self->m_hostDepth != 0)
        return;
    if (SandboxNowSeconds() < self->m_deadline)
        return;
    self->m_lastLimit = LimitHit::Time;
    // From now on every instruction fails, so that a script catching the error with
    // pcall cannot go on.
    lua_sethook(L, &SandboxState::CountHook, LUA_MASKCOUNT, 1);
    luaL_error(L, kSandboxTimeMessage);
}

void SandboxState::OpenSandboxedLibraries()
{
    lua_State* L = m_L;
    const luaL_Reg libs[] = {{LUA_GNAME, luaopen_base},         {LUA_LOADLIBNAME, luaopen_package},
                             {LUA_COLIBNAME, luaopen_coroutine}, {LUA_TABLIBNAME, luaopen_table},
                             {LUA_OSLIBNAME, luaopen_os},       {LUA_STRLIBNAME, luaopen_string},
                             {LUA_MATHLIBNAME, luaopen_math},   {LUA_UTF8LIBNAME, luaopen_utf8}};
    for (const luaL_Reg& lib : libs) {
        luaL_requiref(L, lib.name, lib.func, 1);
        lua_pop(L, 1);
    }
    // Base: no file access; load compiles text only.
    lua_pushnil(L);
    SetGlobalRaw(L, "dofile");
    lua_pushnil(L);
    SetGlobalRaw(L, "loadfile");
    GetGlobalRaw(L, "load");
    lua_pushcclosure(L, SandboxLoadText, 1);
    SetGlobalRaw(L, "load");
    // string.dump
    GetGlobalRaw(L, LUA_STRLIBNAME);
    lua_pushnil(L);
    // Methods on strings look up this same table, so s:dump() is gone as well.
    SetFieldRaw(L, -2, "dump");
    lua_pop(L, 1);
    // os: clock and dates only.
    lua_newtable(L);
    GetGlobalRaw(L, LUA_OSLIBNAME);
    // Names are copied into a new table instead of being removed from the old one, so an os
    // function not listed here stays out.
    for (const char* keep : {"clock", "date", "difftime", "time"}) {
        lua_getfield(L, -1, keep);
        SetFieldRaw(L, -3, keep);
    }
    lua_pop(L, 1);
    lua_pushvalue(L, -1);
    SetGlobalRaw(L, LUA_OSLIBNAME);
    // package.loaded holds the full os table too; without this swap require("os") would return it.
    lua_getfield(L, LUA_REGISTRYINDEX, LUA_LOADED_TABLE);
    lua_insert(L, -2);
    SetFieldRaw(L, -2, LUA_OSLIBNAME);
    lua_pop(L, 1);
    // package: no C modules; Lua modules from the script folders only.
    GetGlobalRaw(L, LUA_LOADLIBNAME);
    lua_pushnil(L);
    SetFieldRaw(L, -2, "loadlib");
    lua_pushliteral(L, "");
    SetFieldRaw(L, -2, "cpath");
    lua_pushliteral(L, "");
    SetFieldRaw(L, -2, "path");
    lua_getfield(L, -1, "searchers");
    // require reads package.searchers at each call. The new list leaves out the standard searchers
    // for Lua files and C libraries.
    lua_newtable(L);
    lua_rawgeti(L, -2, 1);  // the preload searcher
    lua_rawseti(L, -2, 1);
    lua_pushcfunction(L, Trampoline<SandboxSearchScriptFolders>);
    lua_rawseti(L, -2, 2);
    SetFieldRaw(L, -3, "searchers");
    lua_pop(L, 2);
}

void SandboxState::SetScriptFolders(const std::vector<std::wstring>& folders)
{
    m_folders = folders;
    if (!m_L)
        return;
    // The text only informs scripts, since the search itself goes through m_folders. Folders A and
    // B give A/?.lua;B/?.lua.
    std::string path;
    for (const std::wstring& folder : folders) {
        if (!path.empty())
            path += ';';
        path += Unicode::ToUtf8(folder) + "/?.lua";
    }
    GetGlobalRaw(m_L, LUA_LOADLIBNAME);
    // A script may have put something else in the global package; then only m_folders changes.
    if (lua_istable(m_L, -1)) {
        PushText(m_L, path);
        SetFieldRaw(m_L, -2, "path");
    }
    lua_pop(m_L, 1);
}

int SandboxState::ProtectedCall(int nargs, int nresults, std::string& error)
{
    error.clear();
    const int savedDepth = m_hostDepth;
    const bool savedSet = m_deadlineSet;
    const double savedDeadline = m_deadline;
    // A nested call keeps the outer deadline. If the outer call began at 100 s with 10 s allowed,
    // one nested at 104 s has 6 s left, so nesting cannot extend the budget.
    if (!m_deadlineSet) {
        m_deadlineSet = true;
        m_deadline = SandboxNowSeconds() + m_limits.secondsPerCall;
    }
    m_lastLimit = LimitHit::None;
    lua_sethook(m_L, &SandboxState::CountHook, LUA_MASKCOUNT, kSandboxHookEvery);
    m_hostDepth = 0;
    const int status = lua_pcall(m_L, nargs, nresults, 0);
    m_hostDepth = savedDepth;
    m_deadlineSet = savedSet;
    m_deadline = savedDeadline;
    // Only the outermost call removes the hook; a nested one must leave it for the Lua code it
    // returns to.
    if (!savedSet)
        lua_sethook(m_L, nullptr, 0, 0);
    if (status != LUA_OK) {
        error = ToText(m_L, -1);
        if (error.empty())
            error = status == LUA_ERRMEM ? "not enough memory" : "(error object is not a string)";
        lua_pop(m_L, 1);
    }
    return status;
}

int SandboxState::RunText(std::string_view text, const char* chunkName, std::string& error)
{
    error.clear();
    const int status = luaL_loadbufferx(m_L, text.data(), text.size(), chunkName, "t");
    if (status != LUA_OK) {
        error = ToText(m_L, -1);
        lua_pop(m_L, 1);
        return status;
    }
    return ProtectedCall(0, 0, error);
}

std::string ToText(lua_State* L, int idx)
{
    switch (lua_type(L, idx)) {
    case LUA_TSTRING: {
        size_t len = 0;
        // lua_tolstring would turn a number into a string in place, so it is called on strings
        // only.
        const char* s = lua_tolstring(L, idx, &len);
        return std::string(s, len);
    }
    case LUA_TNUMBER: {
        char buf[64];
        if (lua_isinteger(L, idx))
            std::snprintf(buf, sizeof buf, LUA_INTEGER_FMT, (LUAI_UACINT)lua_tointeger(L, idx));
        else {
            std::snprintf(buf, sizeof buf, LUA_NUMBER_FMT, (LUAI_UACNUMBER)lua_tonumber(L, idx));
            // As Lua writes it: a float that looks like an integer keeps ".0".
            if (std::strspn(buf, "-0123456789") == std::strlen(buf))
                std::strcat(buf, ".0");
        }
        return buf;
    }
    case LUA_TBOOLEAN:
        return lua_toboolean(L, idx) ? "true" : "false";
    default:
        return {};
    }
}

long long ToInteger(lua_State* L, int idx, long long def)
{
    int ok = 0;
    const lua_Integer v = lua_tointegerx(L, idx, &ok);
    if (ok)
        return v;
    // Strings are converted by lua_tointegerx too; a float with a fraction is not.
    return def;
}

void PushText(lua_State* L, std::string_view text) { lua_pushlstring(L, text.data(), text.size()); }

void GetGlobalRaw(lua_State* L, const char* name)
{
    lua_rawgeti(L, LUA_REGISTRYINDEX, LUA_RIDX_GLOBALS);
    lua_pushstring(L, name);
    lua_rawget(L, -2);
    lua_remove(L, -2);
}

void SetGlobalRaw(lua_State* L, const char* name)
{
    lua_rawgeti(L, LUA_REGISTRYINDEX, LUA_RIDX_GLOBALS);
    lua_pushstring(L, name);
    // The stack holds value, globals, name. The copy lets lua_rawset take name and value, and the
    // two entries left over are popped together.
    lua_pushvalue(L, -3);
    lua_rawset(L, -3);
    lua_pop(L, 2);
}

void SetFieldRaw(lua_State* L, int idx, const char* key)
{
    // Made absolute first because the push below would shift a relative index.
    idx = lua_absindex(L, idx);
    lua_pushstring(L, key);
    lua_insert(L, -2);
    lua_rawset(L, idx);
}

int RunHost(lua_State* L, HostFunction f)
{
    SandboxState* state = SandboxState::Of(L);
    state->EnterHost();
    int n = -1;
    try {
        std::string error;
        n = f(L, error);
        if (n < 0) {
            // Level 1 is the function that called the host function, so the message starts with
            // the script's chunk and line.
            luaL_where(L, 1);
            PushText(L, error);
            lua_concat(L, 2);
        }
    } catch (const std::exception& e) {
        luaL_where(L, 1);
        lua_pushstring(L, e.what());
        lua_concat(L, 2);
        n = -1;
    } catch (...) {
        lua_pushliteral(L, "host function failed");
        n = -1;
    }
    // Errors and caught exceptions also reach this before Trampoline raises; a jump past it would
    // leave the limits off.
    state->LeaveHost();
    return n;
}

int RaiseHostError(lua_State* L, int status)
{
    (void)status;
    return lua_error(L);
}

namespace {

constexpr const char* kUserTypeMethodsKey = "__methods";

// __index(object, key): the object's own fields, then the bound methods.
int UserTypeIndex(lua_State* L)
{
    if (lua_getiuservalue(L, 1, 1) == LUA_TTABLE) {
        lua_pushvalue(L, 2);
        if (lua_gettable(L, -2) != LUA_TNIL)
            return 1;
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_pushvalue(L, 2);
    lua_rawget(L, -2);
    return 1;
}

// __newindex(object, key, value): into the object's own fields.
int UserTypeNewIndex(lua_State* L)
{
    if (lua_getiuservalue(L, 1, 1) != LUA_TTABLE)
        return luaL_error(L, "object has no fields");
    lua_pushvalue(L, 2);
    lua_pushvalue(L, 3);
    // A field with the name of a bound method hides it for this object, as UserTypeIndex looks at
    // the fields first.
    lua_rawset(L, -3);
    return 0;
}

int UserTypeGc(lua_State* L)
{
    auto destroy = reinterpret_cast<void (*)(void*)>(lua_touserdata(L, lua_upvalueindex(1)));
    void* object = lua_touserdata(L, 1);
    if (destroy && object) {
        // The object is gone for Lua from here on; a second collection finds nothing.
        lua_pushnil(L);
        // Without its metatable the object no longer matches in TestUserData, so other finalisers
        // cannot reach the destroyed object by its type.
        lua_setmetatable(L, 1);
        destroy(object);
    }
    return 0;
}

}  // namespace

void RegisterUserType(lua_State* L, const UserType& type)
{
    luaL_newmetatable(L, type.name);
    lua_newtable(L);
    for (const auto& [name, fn] : type.methods) {
        lua_pushcfunction(L, fn);
        SetFieldRaw(L, -2, name);
    }
    lua_pushvalue(L, -1);
    SetFieldRaw(L, -3, kUserTypeMethodsKey);
    lua_pushcclosure(L, UserTypeIndex, 1);
    SetFieldRaw(L, -2, "__index");
    lua_pushcfunction(L, UserTypeNewIndex);
    SetFieldRaw(L, -2, "__newindex");
    lua_pushlightuserdata(L, reinterpret_cast<void*>(type.destroy));
    lua_pushcclosure(L, UserTypeGc, 1);
    SetFieldRaw(L, -2, "__gc");
    lua_pushboolean(L, 0);
    SetFieldRaw(L, -2, "__metatable");
    lua_pop(L, 1);
}

void* NewUserData(lua_State* L, const char* typeName, size_t size)
{
    void* p = lua_newuserdatauv(L, size, 1);
    lua_newtable(L);
    lua_setiuservalue(L, -2, 1);
    // typeName must be registered by now, or the object gets no metatable. From here on __gc can
    // run, so the caller has to build the object in p or clear the metatable.
    luaL_setmetatable(L, typeName);
    return p;
}

void* TestUserData(lua_State* L, int idx, const char* typeName) { return luaL_testudata(L, idx, typeName); }

}  // namespace LuaBind
