#pragma once
// CDocScriptMgr: the Lua script host of one case document. It owns a sandboxed Lua
// state, loads the system's script framework and the formset's scripts into it,
// publishes the constant tables and the bound API, and raises form, item, validation
// and table events into the script object. User-interface thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "document/doc_script_host.h"
#include "scripting/lua_sandbox.h"
#include "scripting/lua_script_util.h"

class CDossekDoc;
class CDossekScript;
class kShape;

// Settings of every script host, given by the application.
struct DocScriptOptions {
    // The program's system script folder (utility.lua, framework.lua).
    std::wstring systemScriptFolder;
    // Lifetime of the debug copy of the aggregated script.
    int64_t tempLifetimeSeconds = 4 * 3600;
    LuaBind::SandboxLimits limits;
};

// What the application gives the script hosts; unset members answer nothing.
struct DocScriptAppHooks {
    // Delivers one script log line (level, line with its CR LF) to the views of the open
    // cases of the formset "scriptlog".
    std::function<void(int level, const std::wstring& line)> scriptLog;
    // The case document of the application's main window; null when none.
    std::function<CDossekDoc*()> mainWindowDocument;
};
void SetDocScriptAppHooks(DocScriptAppHooks hooks);
const DocScriptAppHooks& GetDocScriptAppHooks();

// Installs the document factory making a CDocScriptMgr per case with these options.
void InstallDocScripting(DocScriptOptions options);

// The text without blanks and the characters < > : " / \ | ? * -.
std::wstring SanitizeScriptName(std::wstring_view text);

// The state shared by the manager and its script object: it outlives neither's use.
struct LuaStateView {
    LuaBind::SandboxState* state = nullptr;
    bool closing = false;
};

class CDocScriptMgr : public kDocScriptHost {
public:
    CDocScriptMgr(CDossekDoc& doc, DocScriptOptions options = {});
    ~CDocScriptMgr() override;
    CDocScriptMgr(const CDocScriptMgr&) = delete;
    CDocScriptMgr& operator=(const CDocScriptMgr&) = delete;

    // ---- kDocScriptHost ----
    bool DossekScriptEnsureReady(const std::wstring& formset, const std::wstring& folder, bool reraise) override;
    bool HasScriptObject() const override { return m_script != nullptr; }
    bool IsBusy() const override { return m_busy; }
    void RaiseFormReady(std::shared_ptr<kParentResources> form) override;
    void RaiseFormPrint(std::shared_ptr<kParentResources> form) override;
    void RaiseUpdateLoc(std::shared_ptr<kParentResources> form) override;
    std::wstring RaiseItemEvent(int32_t code, std::shared_ptr<kParentResources> form, kShape& item,
                                const std::wstring& handler) override;
    int ValidateItem(std::shared_ptr<kParentResources> form, kShape& item, const std::wstring& handler,
                     std::wstring& message) override;
    std::wstring GetTable(std::shared_ptr<kParentResources> form, const std::wstring& name) override;
    void DispatchCaseManagementEvent() override;

    // ---- preparation ----
    std::wstring AggregateScript();
    bool InstantiateScript(const std::wstring& text);
    void BuildConstantTables();
    // Builds a table from the top-level elements of the XML list (UTF-8; a sequence of
    // elements without an enclosing root) and assigns it to the global.
    void SetGlobalTableFromXml(std::string_view xmlList, const char* tableName);

    // ---- script log ----
    static void LogScriptMessage(int level, const std::wstring& message, const std::wstring& prefix);
    static void LogException(const std::wstring& message);

    // ---- state ----
    bool HasState() const { return m_state && *m_state; }
    lua_State* L() const { return m_state ? m_state->L() : nullptr; }
    LuaBind::SandboxState* Sandbox() const { return m_state.get(); }
    CDossekScript* GetScriptObject() const { return m_script; }
    CDossekDoc& Document() const { return m_doc; }
    const std::wstring& DebugCopyPath() const { return m_debugCopyPath; }
    const std::wstring& ScriptFolder() const { return m_scriptFolder; }
    CLuaScriptUtil& Util() { return m_util; }

    // Calls DossekScript.<function>(object, args...) in protected mode; the first result
    // as text for EventHandler. Failures are contained; a limit hit is logged once.
    struct LuaArg {
        bool isInt = false;
        long long i = 0;
        std::string s;
    };
    std::string CallScriptFunction(const char* function, const std::vector<LuaArg>& args, bool wantResult);

private:
    class BusyScope;
    // A form's event through the script object, unless the scripts are busy or not ready.
    void RaiseFormEvent(std::shared_ptr<kParentResources> form,
                        void (CDossekScript::*call)(std::shared_ptr<kParentResources>));
    void ReleaseScriptObject();
    void NoteLimit(const char* function);

    std::unique_ptr<LuaBind::SandboxState> m_state;
    std::shared_ptr<LuaStateView> m_view;
    CDossekScript* m_script = nullptr;
    int m_scriptRef = LUA_NOREF;
    std::wstring m_scriptFolder;
    std::wstring m_debugCopyPath;
    CDossekDoc& m_doc;
    CLuaScriptUtil m_util;
    bool m_busy = false;
    DocScriptOptions m_options;
    bool m_memoryLimitLogged = false;
    bool m_timeLimitLogged = false;
};
