// CDocScriptMgr: preparation, entry points, constant tables and the script log.
#include "scripting/doc_script_mgr.h"

#include <fcntl.h>
#include <unistd.h>

#include <cwchar>
#include <mutex>

#include <pugixml.hpp>

#include "core/appdata_path.h"
#include "core/file_util.h"
#include "core/fs_path.h"
#include "core/log.h"
#include "core/text_util.h"
#include "document/dossek_doc.h"
#include "platform/win32/unicode.h"
#include "scripting/dossek_script.h"
#include "scripting/embedded_script.h"
#include "shapes/events.h"
#include "shapes/shape.h"
#include "shapes/shape_property_table.h"

namespace {

std::mutex g_docScriptHooksMutex;
DocScriptAppHooks g_docScriptHooks;

// The item's event mark: a bit of the shape's transient state word.
constexpr uint32_t kScriptItemEventMark = 0x200000;

// The script text has to leave its object in this global; InstantiateScript reads it once the text
// has run.
constexpr const char* kScriptObjectGlobal = "objDossekScript";

std::string ScriptMgrUtf8(const std::wstring& text) { return Unicode::ToUtf8(text); }
std::wstring ScriptMgrWide(std::string_view text) { return Unicode::FromUtf8(text); }

// ---- Lua globals: LogMsg, GetDossekLocation, EscapeText, Util ----

int ScriptLogMsg(lua_State* L, std::string& error)
{
    (void)error;
    const std::string levelText = LuaBind::ToText(L, 1);
    const std::wstring message = ScriptMgrWide(LuaBind::ToText(L, 2));
    const std::wstring source = ScriptMgrWide(LuaBind::ToText(L, 3));
    // Text that doesn't start with a number becomes level 0, since strtol then returns 0.
    const int level = int(std::strtol(levelText.c_str(), nullptr, 10));
    if (Log::IsEnabled(level, "")) {
        Log::Logger& logger = Log::GetLogger();
        const uint32_t first = logger.GetOptions(0);
        logger.SetOptions(logger.GetOptions(1) | 0x40, 1);
        Log::Write(level, "", "", 0, std::wstring_view(L"[LUA] " + message));
        logger.SetOptions(first, 0);
    }
    // Runs whether or not the application log takes this level, so the script log also gets
    // messages that the check above held back.
    CDocScriptMgr::LogScriptMessage(level, message, source);
    return 0;
}

// Pushes properties 34, 35 and 40 of the main window's document, in that order. Without a hook or
// a document it pushes three empty texts, so a script can always unpack three values.
int ScriptGetDossekLocation(lua_State* L, std::string& error)
{
    (void)error;
    CDossekDoc* doc = nullptr;
    if (const auto& hooks = GetDocScriptAppHooks(); hooks.mainWindowDocument)
        doc = hooks.mainWindowDocument();
    for (const uint16_t id : {uint16_t(34), uint16_t(35), uint16_t(40)})
        LuaBind::PushText(L, doc ? ScriptMgrUtf8(doc->GetDocProperty(id)) : std::string());
    return 3;
}

int ScriptEscapeText(lua_State* L, std::string& error)
{
    (void)error;
    LuaBind::PushText(L, EscapeScriptText(LuaBind::ToText(L, 1)));
    return 1;
}

constexpr const char* kUtilTypeName = "CLuaScriptUtil";

// The userdata holds a pointer to the CLuaScriptUtil, not the object itself, hence the double
// indirection. Gives null when the first argument is of another type, for instance when a script
// calls a method with a dot instead of a colon.
CLuaScriptUtil* ScriptUtilSelf(lua_State* L)
{
    auto** p = static_cast<CLuaScriptUtil**>(LuaBind::TestUserData(L, 1, kUtilTypeName));
    return p ? *p : nullptr;
}

// Hands the parts of a conversion to the script as a global table whose name the conversion chose.
// A later conversion with the same table name replaces the global, so a script has to read the
// fields before it converts again.
void ScriptPublishUtilTable(lua_State* L, const ScriptUtilTable& table)
{
    lua_newtable(L);
    for (const auto& [key, value] : table.fields) {
        LuaBind::PushText(L, value);
        LuaBind::SetFieldRaw(L, -2, key.c_str());
    }
    LuaBind::SetGlobalRaw(L, table.name.c_str());
}

// The pattern of the Util methods: on failure, fill error and return -1; otherwise push the
// results and return their count.
int ScriptUtilGetErrMsg(lua_State* L, std::string& error)
{
    CLuaScriptUtil* util = ScriptUtilSelf(L);
    if (!util) {
        error = "CLuaScriptUtil expected";
        return -1;
    }
    LuaBind::PushText(L, ScriptMgrUtf8(util->GetErrMsg()));
    return 1;
}

// Index 1 is the Util object, so the script's own arguments start at index 2. There are two
// results: the text is returned, and its parts are published as a global table.
int ScriptUtilToDms(lua_State* L, std::string& error)
{
    CLuaScriptUtil* util = ScriptUtilSelf(L);
    if (!util) {
        error = "CLuaScriptUtil expected";
        return -1;
    }
    ScriptUtilTable table;
    const std::string text =
        util->ConvertToDegreeMinSecDir(LuaBind::ToText(L, 2), int(LuaBind::ToInteger(L, 3, 0)), table);
    ScriptPublishUtilTable(L, table);
    LuaBind::PushText(L, text);
    return 1;
}

// Unlike the other conversions, this one publishes no table; the returned text is its whole
// result.
int ScriptUtilToDecimal(lua_State* L, std::string& error)
{
    CLuaScriptUtil* util = ScriptUtilSelf(L);
    if (!util) {
        error = "CLuaScriptUtil expected";
        return -1;
    }
    LuaBind::PushText(L, util->ConvertToDecimalDegree(LuaBind::ToText(L, 2)));
    return 1;
}

// The global table is set before the text is pushed, which leaves the text on top of the stack as
// the single returned value.
int ScriptUtilMgrsToGeo(lua_State* L, std::string& error)
{
    CLuaScriptUtil* util = ScriptUtilSelf(L);
    if (!util) {
        error = "CLuaScriptUtil expected";
        return -1;
    }
    ScriptUtilTable table;
    const std::string text = util->ConvertMGRSToGeodetic(LuaBind::ToText(L, 2), table);
    ScriptPublishUtilTable(L, table);
    LuaBind::PushText(L, text);
    return 1;
}

int ScriptUtilGeoToMgrs(lua_State* L, std::string& error)
{
    CLuaScriptUtil* util = ScriptUtilSelf(L);
    if (!util) {
        error = "CLuaScriptUtil expected";
        return -1;
    }
    ScriptUtilTable table;
    const std::string text = util->ConvertGeodeticToMGRS(LuaBind::ToText(L, 2), LuaBind::ToText(L, 3), table);
    ScriptPublishUtilTable(L, table);
    LuaBind::PushText(L, text);
    return 1;
}

// Lua gets a pointer only: the manager passes the address of its member m_util and remains the
// owner. A null util sets the global to nil, which also clears a Util left by an earlier run in
// the same state.
void ScriptRegisterUtil(lua_State* L, CLuaScriptUtil* util)
{
    LuaBind::UserType type{kUtilTypeName,
                           {{"GetErrMsg", LuaBind::Trampoline<ScriptUtilGetErrMsg>},
                            {"ConvertToDegreeMinSecDir", LuaBind::Trampoline<ScriptUtilToDms>},
                            {"ConvertToDecimalDegree", LuaBind::Trampoline<ScriptUtilToDecimal>},
                            {"ConvertMGRSToGeodetic", LuaBind::Trampoline<ScriptUtilMgrsToGeo>},
                            {"ConvertGeodeticToMGRS", LuaBind::Trampoline<ScriptUtilGeoToMgrs>}},
                           nullptr};
    LuaBind::RegisterUserType(L, type);
    if (!util) {
        lua_pushnil(L);
    } else {
        auto** p = static_cast<CLuaScriptUtil**>(LuaBind::NewUserData(L, kUtilTypeName, sizeof(CLuaScriptUtil*)));
        *p = util;
    }
    LuaBind::SetGlobalRaw(L, "Util");
}

// Values are published as text, numbers included: event.click is "5", and in Lua "5" == 5 is
// false, so a script has to compare with text or convert first. If a key occurs twice, the later
// row wins.
void ScriptPublishStrings(lua_State* L, const char* name, const std::vector<std::pair<std::string, std::string>>& rows)
{
    lua_newtable(L);
    for (const auto& [key, value] : rows) {
        LuaBind::PushText(L, value);
        LuaBind::SetFieldRaw(L, -2, key.c_str());
    }
    LuaBind::SetGlobalRaw(L, name);
}

bool ScriptWriteDebugCopy(const std::wstring& path, const std::wstring& text)
{
    // Turns the class declaration into a plain table, so the copy doesn't depend on the host's
    // class function and base type. Neither the pattern nor its replacement holds a line break, so
    // a line number in a script error points to the same line in the copy.
    const std::wstring copy = GlobalUtil::ReplaceAll(text, L"class 'DossekLuaScript' (DossekScript)", L"DossekLuaScript = {}");
    const std::string bytes = Unicode::ToUtf8(copy);
    // O_EXCL makes the open fail if the path already exists, so an existing file is never
    // overwritten. Mode 0600 keeps the copy readable by the current user only.
    const int fd = ::open(FileUtil::ToFsPath(path).c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    size_t done = 0;
    while (done < bytes.size()) {
        // One write may take only part of the data. With 10000 bytes and 4096 taken, the next pass
        // starts at byte 4096 with 5904 left. A result of zero or below ends the loop, and the
        // comparison at the end then reports the partial copy as false.
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0)
            break;
        done += size_t(n);
    }
    ::close(fd);
    return done == bytes.size();
}

}  // namespace

// ---- hooks and factory ----

void SetDocScriptAppHooks(DocScriptAppHooks hooks)
{
    std::lock_guard<std::mutex> lock(g_docScriptHooksMutex);
    g_docScriptHooks = std::move(hooks);
}

const DocScriptAppHooks& GetDocScriptAppHooks()
{
    std::lock_guard<std::mutex> lock(g_docScriptHooksMutex);
    return g_docScriptHooks;
}

void InstallDocScripting(DocScriptOptions options)
{
    // The options are captured by value because the factory outlives this call. Each document gets
    // its own manager, and with it a separate Lua state and separate limits.
    SetDocScriptFactory([options](CDossekDoc& doc) -> std::unique_ptr<kDocScriptHost> {
        return std::make_unique<CDocScriptMgr>(doc, options);
    });
}

std::wstring SanitizeScriptName(std::wstring_view text)
{
    // Blanks and hyphens go as well as the characters that Windows forbids in file names: "Form
    // A-1.2" becomes "FormA1.2". Dots stay. The result may be empty, and two different names may
    // become the same one.
    static constexpr std::wstring_view removed = L"<>:\"/\\|?*- ";
    std::wstring out;
    out.reserve(text.size());
    for (wchar_t c : text)
        if (removed.find(c) == std::wstring_view::npos)
            out.push_back(c);
    return out;
}

// ---- busy flag ----

class CDocScriptMgr::BusyScope {
public:
    // Marks the manager busy for the length of a call into the script, so that events raised by
    // the script's own actions are dropped and don't re-enter it. The destructor also clears the
    // flag when the call throws. It sets false rather than the earlier value, so scopes must not
    // be nested.
    explicit BusyScope(CDocScriptMgr& mgr) : m_mgr(mgr) { m_mgr.m_busy = true; }
    ~BusyScope() { m_mgr.m_busy = false; }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

private:
    CDocScriptMgr& m_mgr;
};

namespace {

// The item's event mark, set for the length of its own event.
class ScriptItemMarkScope {
public:
    // Keeps a reference, so the item has to outlive the event. The destructor clears the bit on
    // every way out, exceptions included; a bit left set would make RaiseItemEvent refuse this
    // item from then on.
    explicit ScriptItemMarkScope(kShape& item) : m_item(item) { m_item.StateBits |= kScriptItemEventMark; }
    ~ScriptItemMarkScope() { m_item.StateBits &= ~kScriptItemEventMark; }
    ScriptItemMarkScope(const ScriptItemMarkScope&) = delete;
    ScriptItemMarkScope& operator=(const ScriptItemMarkScope&) = delete;

private:
    kShape& m_item;
};

}  // namespace

// ---- life ----

CDocScriptMgr::CDocScriptMgr(CDossekDoc& doc, DocScriptOptions options) : m_doc(doc), m_options(std::move(options))
{
    // A state that fails to open is dropped again and m_view is never created. The manager itself
    // still exists, so the other methods test for a state before they touch Lua.
    m_state = std::make_unique<LuaBind::SandboxState>(m_options.limits);
    if (!*m_state) {
        m_state.reset();
        LOG_SCOPE(Log::FTL, "CDocScriptMgr::CDocScriptMgr", L"Unable to open Sol libraries!");
        LogScriptMessage(Log::FTL, L"Unable to open Sol libraries", L"");
        return;
    }
    // Shared with the script object through Wire. Because it is a shared_ptr, the view stays valid
    // after the manager is gone and can still tell its holder that the state is closed.
    m_view = std::make_shared<LuaStateView>();
    m_view->state = m_state.get();
    LOG_SCOPE(Log::INF, "CDocScriptMgr::CDocScriptMgr", L"Successfully initialized Sol");
    LogScriptMessage(Log::INF, L"Successfully initialized Sol", L"");
}

CDocScriptMgr::~CDocScriptMgr()
{
    // The view is marked before the state closes, because closing a Lua state runs the finalizers
    // of the objects still in it, and these may look at the view. The registry reference needs no
    // release of its own, as the registry goes with the state.
    if (m_view) {
        m_view->closing = true;
        m_view->state = nullptr;
    }
    m_script = nullptr;
    if (m_state)
        m_state->Close();
}

// Lua owns the script object, and the registry reference is what keeps it from being collected.
// Once that is released m_script may dangle, so the two are always reset together.
void CDocScriptMgr::ReleaseScriptObject()
{
    if (m_state && m_scriptRef != LUA_NOREF)
        luaL_unref(L(), LUA_REGISTRYINDEX, m_scriptRef);
    m_scriptRef = LUA_NOREF;
    m_script = nullptr;
}

// ---- preparation ----

bool CDocScriptMgr::DossekScriptEnsureReady(const std::wstring& formset, const std::wstring& folder, bool reraise)
{
    // Prepares the script or just raises its ready event again. A full preparation runs in a fixed
    // order: choose the folder, publish the constants, join the files, write the debug copy, run
    // the text, raise ready. True means that a script object is available, not that the ready
    // event was raised.
    if (!HasState())
        return false;
    // With a script in place, a re-raise rebuilds nothing. While a script call is running the
    // event is skipped, yet the answer is still true.
    if (m_script && reraise) {
        if (!m_busy) {
            BusyScope busy(*this);
            m_script->RaiseDossekReady();
        }
        return true;
    }
    if (reraise && folder.empty() && m_scriptFolder.empty())
        return false;  // a re-raise never prepares from an empty folder
    // An empty folder on a re-raise keeps the earlier one. On a first preparation it is stored as
    // it is, which leaves only the system files to load.
    if (!folder.empty() || !reraise)
        m_scriptFolder = folder;
    // Has to come before InstantiateScript, because the script's top-level code may already read
    // prop, flag, event, log or val.
    BuildConstantTables();
    const std::wstring text = AggregateScript();
    // With no text to run, an object from an earlier preparation stays in use and gets its ready
    // event; without one the preparation fails.
    if (text.empty()) {
        if (m_script) {
            BusyScope busy(*this);
            m_script->RaiseDossekReady();
            return true;
        }
        return false;
    }
    std::wstring path, error;
    // The debug copy is an extra: neither a missing temporary path nor a failed write stops the
    // preparation.
    if (kAppdataPath::MakeTempFilePath(path, L"debug.lua", m_options.tempLifetimeSeconds, error)) {
        m_debugCopyPath = path;
        ScriptWriteDebugCopy(path, text);
    }
    if (!InstantiateScript(text)) {
        const std::wstring message = L"Unable Instantiate Script for formset: " + formset;
        LOG_SCOPE(Log::ERR, "CDocScriptMgr::DossekScriptEnsureReady", message);
        LogScriptMessage(Log::ERR, message, L"CDocScriptMgr::DossekScriptEnsureReady");
        return false;
    }
    // A preparation started from within a script call leaves out the ready event, which would
    // otherwise re-enter the script.
    if (m_script && !m_busy) {
        BusyScope busy(*this);
        m_script->RaiseDossekReady();
    }
    return true;
}

// Joins the files into one Lua chunk: utility.lua, framework.lua, then the formset's files. The
// order matters, since top-level code can use only what the text before it has defined. Formset
// files whose names begin with an underscore are left out.
std::wstring CDocScriptMgr::AggregateScript()
{
    std::vector<std::wstring> files;
    const std::wstring system = m_options.systemScriptFolder;
    // Without a system folder the two names would be read from the working folder.
    for (const wchar_t* name : {L"utility.lua", L"framework.lua"}) {
        if (system.empty())
            break;
        // Finds the file whatever the case of its name on disk. If there is no match, the plain
        // joined path still goes into the list, so the log line below names the file that was
        // expected.
        const std::wstring found = ScriptText::FindFileNoCase(system, name);
        files.push_back(found.empty() ? FileUtil::JoinPath(system, name) : found);
    }
    // The formset's files: none from an empty folder name.
    if (!m_scriptFolder.empty())
        for (const std::wstring& path : ScriptText::ListLuaFiles(m_scriptFolder))
            if (!GlobalUtil::StartsWithNoCase(FileUtil::GetFileName(path), L"_"))
                files.push_back(path);
    std::wstring text;
    for (const std::wstring& path : files) {
        LOG_SCOPE(Log::INF, "CDocScriptMgr::AggregateScript", L"Instantiating Lua script: " + path);
        CEmbeddedScript script;
        script.SetLanguage(CEmbeddedScript::kLanguageLua);
        script.SetName(FileUtil::GetStem(path));
        script.SetFilePath(path);
        script.LoadFromFilepath(path);
        text += script.GetScriptText();
    }
    return text;
}

// Registers the host's functions, runs the joined text and takes over the object it leaves behind.
// The stack height is noted first and restored on each way out, so repeated or failed attempts
// don't pile up values on the long-lived state.
bool CDocScriptMgr::InstantiateScript(const std::wstring& text)
{
    if (!HasState())
        return false;
    lua_State* L = this->L();
    const int top = lua_gettop(L);
    try {
        std::vector<std::wstring> folders;
        if (!m_options.systemScriptFolder.empty())
            folders.push_back(m_options.systemScriptFolder);
        if (!m_scriptFolder.empty())
            folders.push_back(m_scriptFolder);
        m_state->SetScriptFolders(folders);

        // The globals and types are set up again on each run and before the text, whose top-level
        // code already needs them, for example to declare a class derived from DossekScript.
        lua_pushcfunction(L, LuaBind::Trampoline<ScriptLogMsg>);
        LuaBind::SetGlobalRaw(L, "LogMsg");
        CDossekScript::RegisterType(L);
        ScriptRegisterUtil(L, &m_util);
        lua_pushcfunction(L, LuaBind::Trampoline<ScriptGetDossekLocation>);
        LuaBind::SetGlobalRaw(L, "GetDossekLocation");
        lua_pushcfunction(L, LuaBind::Trampoline<ScriptEscapeText>);
        LuaBind::SetGlobalRaw(L, "EscapeText");

        std::string error;
        // The leading equals sign tells Lua to use the rest as the chunk name unchanged, so
        // messages begin with "script:" and a line number. That number counts through the joined
        // text, not through a single file. A failure here returns before ReleaseScriptObject, so
        // an earlier script object stays in place.
        if (m_state->RunText(ScriptMgrUtf8(text), "=script", error) != LUA_OK) {
            lua_settop(L, top);
            const std::wstring message = ScriptMgrWide(error);
            LOG_SCOPE(Log::ERR, "CDocScriptMgr::InstantiateScript", L"Unable to run script: " + message);
            LogScriptMessage(Log::ERR, L"Unable to run script:" + message, L"CDocScriptMgr::InstantiateScript");
            NoteLimit("InstantiateScript");
            return false;
        }
        LuaBind::GetGlobalRaw(L, kScriptObjectGlobal);
        CDossekScript* object = CDossekScript::FromLua(L, -1);
        // Released only after the new text has run without error, and before the members are set
        // again, because the release resets both of them. If the global holds no usable object,
        // the earlier script is gone as well and the method fails.
        ReleaseScriptObject();
        if (object) {
            // The registry reference keeps the object alive even if the script later clears or
            // overwrites its global.
            m_scriptRef = luaL_ref(L, LUA_REGISTRYINDEX);  // pops the value
            m_script = object;
            // Gives the object its document, manager and state view; this has to happen before any
            // event reaches it.
            m_script->Wire(&m_doc, this, m_view);
        } else {
            lua_pop(L, 1);
        }
        lua_settop(L, top);
        if (!m_script) {
            LOG_SCOPE(Log::ERR, "CDocScriptMgr::InstantiateScript", L"Unable to Instantiate script object");
            LogScriptMessage(Log::ERR, L"Unable to instantiate script object", L"CDocScriptMgr::InstantiateScript");
            return false;
        }
        // C++ exceptions from the registration or the run end here and become a plain false, with
        // the Lua stack back at its old height.
        return true;
    } catch (const std::exception& e) {
        lua_settop(L, top);
        const std::wstring message =
            L"Exception: Failed during invocation of InstantiateScript - Error message from Lua is: " +
            ScriptMgrWide(e.what());
        LOG_SCOPE(Log::EXC, "CDocScriptMgr::InstantiateScript", message);
        LogScriptMessage(Log::EXC, message, L"CDocScriptMgr::InstantiateScript");
        return false;
    }
}

void CDocScriptMgr::BuildConstantTables()
{
    if (!HasState())
        return;
    lua_State* L = this->L();
    std::vector<std::pair<std::string, std::string>> rows;
    // Rows without a code name are skipped, as they would have no key in the table.
    for (const ShapePropertyRow& row : ShapePropertyTable)
        if (row.codeName && *row.codeName)
            rows.emplace_back(ScriptMgrUtf8(row.codeName), std::to_string(row.id));
    ScriptPublishStrings(L, "prop", rows);
    rows.clear();
    // A flag needs two numbers, so its value is "group,mask": group 2 with mask 16 becomes "2,16",
    // which the script has to split.
    for (const ShapeFlagRow& row : ShapeFlagTable)
        if (row.name && *row.name)
            rows.emplace_back(ScriptMgrUtf8(row.name), std::to_string(row.group) + "," + std::to_string(row.mask));
    ScriptPublishStrings(L, "flag", rows);
    // These codes have to match the ones used by the callers below: ValidateItem raises 3 and
    // GetTable raises 8.
    ScriptPublishStrings(L, "event",
                         {{"ready", "0"}, {"focusin", "1"}, {"focusout", "2"}, {"validate", "3"},
                          {"selchange", "4"}, {"click", "5"}, {"doubleclick", "6"}, {"change", "7"},
                          {"gettable", "8"}, {"rowmanagement", "9"}, {"dkready", "100"},
                          {"dkmanagement", "101"}});
    rows.clear();
    // Covers levels 0 to 14, the range for which LogScriptMessage writes a severity name. Counting
    // down means that, if two levels shared a name, the lower one would be kept.
    for (int level = 14; level >= 0; --level)
        rows.emplace_back(Log::SeverityName(level), std::to_string(level));
    ScriptPublishStrings(L, "log", rows);
    ScriptPublishStrings(L, "val", {{"undefined", "0"}, {"valid", "1"}, {"warning", "2"}, {"error", "3"}});
}

void CDocScriptMgr::SetGlobalTableFromXml(std::string_view xmlList, const char* tableName)
{
    // Turns a list of XML elements into one global table. An element with text becomes a named
    // field, and one without becomes a numbered record of its child elements. A city element with
    // the text Rome, followed by two record elements, gives t.city = "Rome", t[1] and t[2].
    if (!HasState())
        return;
    lua_State* L = this->L();
    pugi::xml_document doc;
    // An element's text may be blanks only; blanks between elements are layout.
    doc.load_buffer(xmlList.data(), xmlList.size(),
                    pugi::parse_default | pugi::parse_fragment | pugi::parse_ws_pcdata_single, pugi::encoding_utf8);
    lua_newtable(L);
    lua_Integer record = 0;
    for (pugi::xml_node element : doc.children()) {
        if (element.type() != pugi::node_element)
            continue;
        // Text decides the kind: an element that has both text and children is stored as text, and
        // its children are ignored. One with neither becomes an empty record and still takes a
        // number.
        const char* text = element.text().get();
        if (text && *text) {
            LuaBind::PushText(L, text);
            LuaBind::SetFieldRaw(L, -2, element.name());
            continue;
        }
        lua_newtable(L);
        for (pugi::xml_node field : element.children()) {
            if (field.type() != pugi::node_element)
                continue;
            // Only the exact text "true" gives true; "True", "1" and an empty field give false.
            // Other types stay text, numbers included.
            if (std::string_view(field.attribute("type").value()) == "boolean")
                lua_pushboolean(L, std::string_view(field.text().get()) == "true");
            else
                LuaBind::PushText(L, field.text().get());
            LuaBind::SetFieldRaw(L, -2, field.name());
        }
        // The counter moves for records only, so their indexes run from 1 without gaps even when
        // text elements stand between them, and Lua's length operator and ipairs work on them.
        lua_rawseti(L, -2, ++record);
    }
    LuaBind::SetGlobalRaw(L, tableName);
}

// ---- calls into the script ----

void CDocScriptMgr::NoteLimit(const char* function)
{
    // Reports a memory or time limit once per kind and manager. The flag stays set, so a handler
    // that hits its limit on each event doesn't fill the log. Failures that were not caused by a
    // limit return without a message.
    if (!m_state)
        return;
    const LuaBind::LimitHit hit = m_state->LastLimit();
    bool* logged = hit == LuaBind::LimitHit::Memory ? &m_memoryLimitLogged
                   : hit == LuaBind::LimitHit::Time ? &m_timeLimitLogged
                                                    : nullptr;
    if (!logged || *logged)
        return;
    *logged = true;
    const wchar_t* what = hit == LuaBind::LimitHit::Memory ? L"the script's memory limit was reached"
                                                           : L"the script's time limit was reached";
    LogException(L"Error: Failed during invocation of " + ScriptMgrWide(function) +
                 L" - Error message from Lua is: " + what);
}

// Calls a function of the global DossekScript table with the script object as self. An empty
// result has several meanings: no script, no such function, a failed call, a value that is not
// text or a number, or a result that was not asked for.
std::string CDocScriptMgr::CallScriptFunction(const char* function, const std::vector<LuaArg>& args, bool wantResult)
{
    if (!HasState() || !m_script || m_scriptRef == LUA_NOREF)
        return {};
    lua_State* L = this->L();
    const int top = lua_gettop(L);
    LuaBind::GetGlobalRaw(L, "DossekScript");
    if (!lua_istable(L, -1)) {
        lua_settop(L, top);
        return {};
    }
    // The stack goes from table, to table and name, to table and function, and lastly to the
    // function alone, which is where a Lua call expects it, below its arguments.
    lua_pushstring(L, function);
    lua_rawget(L, -2);
    lua_remove(L, -2);
    // A handler that the script doesn't define is normal and is not logged.
    if (lua_isnil(L, -1)) {
        lua_settop(L, top);
        return {};
    }
    // The object goes in first as self, which is why the call below counts one argument more than
    // args holds: two entries make three arguments.
    lua_rawgeti(L, LUA_REGISTRYINDEX, m_scriptRef);
    for (const LuaArg& arg : args) {
        if (arg.isInt)
            lua_pushinteger(L, lua_Integer(arg.i));
        else
            LuaBind::PushText(L, arg.s);
    }
    std::string error;
    std::string result;
    if (m_state->ProtectedCall(int(args.size()) + 1, 1, error) == LUA_OK) {
        // Nil, booleans and tables are not converted and leave the result empty.
        if (wantResult && (lua_type(L, -1) == LUA_TSTRING || lua_type(L, -1) == LUA_TNUMBER))
            result = LuaBind::ToText(L, -1);
    } else {
        NoteLimit(function);
    }
    lua_settop(L, top);
    return result;
}

// ---- entry points ----

namespace {

// A handler's result or table text (an empty text is not well formed).
bool LoadScriptResultXml(const std::wstring& text, pugi::xml_document& doc)
{
    return !text.empty() && ScriptXmlWellFormed(ScriptMgrUtf8(text), doc);
}

}  // namespace

void CDocScriptMgr::RaiseFormEvent(std::shared_ptr<kParentResources> form,
                                   void (CDossekScript::*call)(std::shared_ptr<kParentResources>))
{
    // Shared by the three form events, which differ only in the member function they pass. An
    // event that arrives while the script is busy is dropped, not queued for later.
    if (!HasState() || !m_script || m_busy || !form)
        return;
    BusyScope busy(*this);
    (m_script->*call)(std::move(form));
}

void CDocScriptMgr::RaiseFormReady(std::shared_ptr<kParentResources> form)
{
    RaiseFormEvent(std::move(form), &CDossekScript::CallFormReady);
}

void CDocScriptMgr::RaiseFormPrint(std::shared_ptr<kParentResources> form)
{
    RaiseFormEvent(std::move(form), &CDossekScript::CallFormPrint);
}

void CDocScriptMgr::RaiseUpdateLoc(std::shared_ptr<kParentResources> form)
{
    RaiseFormEvent(std::move(form), &CDossekScript::CallUpdateLoc);
}

std::wstring CDocScriptMgr::RaiseItemEvent(int32_t code, std::shared_ptr<kParentResources> form, kShape& item,
                                           const std::wstring& handler)
{
    // The caller gets the same empty text whether the event was refused here or the handler had
    // nothing to say.
    if (!HasState() || !m_script || m_busy || (item.StateBits & kScriptItemEventMark))
        return {};
    ScriptItemMarkScope mark(item);
    BusyScope busy(*this);
    // Property 17 goes in the name argument, the place where GetTable passes the table's name.
    const std::wstring name = item.GetProperty(17);
    return m_script->CallEventHandler(code, std::move(form), uint32_t(item.GetId()), name, handler);
}

int CDocScriptMgr::ValidateItem(std::shared_ptr<kParentResources> form, kShape& item, const std::wstring& handler,
                                std::wstring& message)
{
    // Without a script there is nothing to validate: the result is 0, nothing is logged and
    // message keeps its old content.
    if (!HasState() || !m_script)
        return 0;
    const std::wstring text = RaiseItemEvent(3, std::move(form), item, handler);
    pugi::xml_document doc;
    // An empty answer counts as not well formed, so an event refused because of a running script
    // call is logged here too and gives 0, with message left unchanged.
    if (!LoadScriptResultXml(text, doc)) {
        LogScriptMessage(Log::ERR, L"result XML is not well formed: " + text, L"");
        return 0;
    }
    const pugi::xml_node root = doc.document_element();
    // Missing elements do no harm, since pugixml gives an empty text for them: message becomes
    // empty and the result 0. An answer with result 3 and msg "Required" returns 3 and sets
    // message to "Required".
    message = ScriptMgrWide(root.child("msg").text().get());
    return int(std::strtol(root.child("result").text().get(), nullptr, 10));
}

std::wstring CDocScriptMgr::GetTable(std::shared_ptr<kParentResources> form, const std::wstring& name)
{
    std::wstring result;
    // The item id is 0 because the request concerns a named table and no single shape.
    if (HasState() && m_script && !m_busy) {
        BusyScope busy(*this);
        result = m_script->CallEventHandler(8, std::move(form), 0, name, L"GetTable");
    }
    pugi::xml_document doc;
    // The check only writes to the log. The text is returned unchanged even if it is empty or not
    // well formed, so the caller has to expect both.
    if (!LoadScriptResultXml(result, doc))
        LogScriptMessage(Log::ERR, L"table XML is not well formed: " + result, L"");
    return result;
}

void CDocScriptMgr::DispatchCaseManagementEvent()
{
    if (!HasState() || !m_script || m_busy)
        return;
    BusyScope busy(*this);
    m_script->DispatchCaseManagementEvent();
}

// ---- script log ----

void CDocScriptMgr::LogScriptMessage(int level, const std::wstring& message, const std::wstring& prefix)
{
    std::wstring line;
    // Builds one line of tab-separated fields: severity, prefix, message. A level outside 0 to 14
    // has no name, so its field and tab are left out, and the line then starts with the prefix or
    // the message.
    if (level >= 0 && level <= 14) {
        line += Unicode::FromUtf8(Log::SeverityName(level));
        line += L'\t';
    }
    const std::wstring trimmed = GlobalUtil::Trim(prefix);
    // A prefix of blanks counts as none, which avoids an empty column.
    if (!trimmed.empty()) {
        line += trimmed;
        line += L'\t';
    }
    line += message;
    line += L"\r\n";
    const auto& hooks = GetDocScriptAppHooks();
    // Without a scriptLog hook the finished line is dropped.
    if (hooks.scriptLog)
        hooks.scriptLog(level, line);
}

// Writes the same message to the application log and to the script log, where it carries no
// prefix.
void CDocScriptMgr::LogException(const std::wstring& message)
{
    LOG_SCOPE(Log::EXC, "LogException", message);
    LogScriptMessage(Log::EXC, message, L"");
}
