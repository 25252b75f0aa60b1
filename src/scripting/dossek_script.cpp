// CDossekScript: the bound type DossekScript, the handler calls and the item API.
#include "scripting/dossek_script.h"

#include <cctype>
#include <climits>
#include <cstring>
#include <cwchar>
#include <new>

#include <pugixml.hpp>

#include "core/text_util.h"
#include "document/dossek_doc.h"
#include "drawing/drawing.h"
#include "drawing/layer.h"
#include "figures/figure_ui.h"
#include "forms/fi_cbox.h"
#include "forms/fi_combo.h"
#include "forms/form_item.h"
#include "platform/cmd/msg_target.h"
#include "platform/win32/unicode.h"
#include "scripting/doc_script_mgr.h"
#include "scripting/lua_sandbox.h"
#include "scripting/lua_script_util.h"
#include "shapes/events.h"
#include "shapes/text_style.h"

namespace {

// The one name keys the userdata type, the check in FromLua and the global table, so all three
// change together through this constant.
constexpr const char* kDossekScriptType = "DossekScript";
constexpr UINT kDossekScriptMsgFormsChanged = 1822;
// Means no limit: SelectForms puts it in for a limit of 0 or one that is no number,
// ApplyScanAndLimit for a negative one. A limit at or above this value cuts nothing.
constexpr long long kDossekScriptNoLimit = 2147483647;

std::string DsUtf8(const std::wstring& text) { return Unicode::ToUtf8(text); }
std::wstring DsWide(std::string_view text) { return Unicode::FromUtf8(text); }

// Gives null both for an empty handle and for a drawing that is not a kDrawing, so callers need a
// single null test.
kDrawing* DsFormOf(const std::shared_ptr<kParentResources>& form)
{
    return form ? dynamic_cast<kDrawing*>(form->drawing) : nullptr;
}

std::wstring DsText(const pugi::xml_node& node) { return DsWide(node.text().get()); }

void DsAppendEscaped(std::string& out, const std::wstring& text) { out += EscapeScriptText(DsUtf8(text)); }

// ---- the bound methods ----

CDossekScript* DsSelf(lua_State* L, std::string& error)
{
    // Argument 1 must be the bound object, as a colon call passes it. On anything else the text
    // goes to error and the bound method returns -1 instead of a result count.
    CDossekScript* self = CDossekScript::FromLua(L, 1);
    if (!self)
        error = "DossekScript expected";
    return self;
}

// Keeps the low 16 bits, so 65553 becomes 17. A missing argument falls back to 0, and 65536 also
// ends as 0; the property calls treat 0 as no property.
uint32_t DsPropertyId(lua_State* L, int idx) { return uint32_t(LuaBind::ToInteger(L, idx, 0)) & 0xFFFF; }

int DsNew(lua_State* L, std::string& error)
{
    (void)error;
    // DossekScript.new([class]) or DossekScript([class]): a class table (not DossekScript
    // itself) becomes the fallback of the object's own fields.
    int classArg = 0;
    LuaBind::GetGlobalRaw(L, kDossekScriptType);
    // The global table was just pushed on top, so the count of real arguments is one less than the
    // stack height.
    const int n = lua_gettop(L) - 1;
    // Two positions are tried because a colon call to new puts the DossekScript table itself at 1
    // and the class at 2. The raw comparison skips that table without running any metamethod.
    for (int i = 1; i <= n && i <= 2; ++i)
        if (lua_istable(L, i) && !lua_rawequal(L, i, -1)) {
            classArg = i;
            break;
        }
    lua_pop(L, 1);
    void* memory = LuaBind::NewUserData(L, kDossekScriptType, sizeof(CDossekScript));
    // Lua owns the memory, so the object is built in place and DsDestroy later runs just the
    // destructor, with no delete.
    new (memory) CDossekScript();
    if (classArg) {
        // User value 1 is the table of the object's own fields. It gets a fresh metatable whose
        // __index is the class table, so a field missing on the object is looked up in the class,
        // while writes stay on the object. The final pop leaves the userdata on top as the single
        // result.
        lua_getiuservalue(L, -1, 1);
        lua_newtable(L);
        lua_pushvalue(L, classArg);
        LuaBind::SetFieldRaw(L, -2, "__index");
        lua_setmetatable(L, -2);
        lua_pop(L, 1);
    }
    return 1;
}

int DsCall(lua_State* L, std::string& error)
{
    // Lua passes the called table as the first argument of __call. Taking it out gives DsNew the
    // same argument positions as a plain call to new.
    lua_remove(L, 1);  // the DossekScript table called
    return DsNew(L, error);
}

void DsDestroy(void* object) { static_cast<CDossekScript*>(object)->~CDossekScript(); }

int DsEventRegister(lua_State* L, std::string& error)
{
    if (CDossekScript* self = DsSelf(L, error)) {
        self->EventRegister(LuaBind::ToText(L, 2), int32_t(LuaBind::ToInteger(L, 3, 0)), LuaBind::ToText(L, 4));
        return 0;
    }
    return -1;
}

int DsGetProperty(lua_State* L, std::string& error)
{
    if (CDossekScript* self = DsSelf(L, error)) {
        self->DossekItemGetProperty(LuaBind::ToText(L, 2), DsPropertyId(L, 3));
        return 0;
    }
    return -1;
}

int DsGetFlag(lua_State* L, std::string& error)
{
    if (CDossekScript* self = DsSelf(L, error)) {
        self->DossekItemGetFlag(LuaBind::ToText(L, 2), LuaBind::ToText(L, 3));
        return 0;
    }
    return -1;
}

int DsSetProperty(lua_State* L, std::string& error)
{
    if (CDossekScript* self = DsSelf(L, error)) {
        self->DossekItemSetProperty(LuaBind::ToText(L, 2), DsPropertyId(L, 3), LuaBind::ToText(L, 4));
        return 0;
    }
    return -1;
}

int DsSetFlag(lua_State* L, std::string& error)
{
    if (CDossekScript* self = DsSelf(L, error)) {
        // Lua truth applies here: nil, false and a missing argument clear the flag, while 0 and
        // the empty string set it.
        self->DossekItemSetFlag(LuaBind::ToText(L, 2), LuaBind::ToText(L, 3), lua_toboolean(L, 4) != 0);
        return 0;
    }
    return -1;
}

int DsSetTextValue(lua_State* L, std::string& error)
{
    if (CDossekScript* self = DsSelf(L, error)) {
        self->DossekItemSetTextValue(LuaBind::ToText(L, 2), LuaBind::ToText(L, 3));
        return 0;
    }
    return -1;
}

int DsSetCombo(lua_State* L, std::string& error)
{
    if (CDossekScript* self = DsSelf(L, error)) {
        self->DossekItemSetCombo(LuaBind::ToText(L, 2), LuaBind::ToText(L, 3));
        return 0;
    }
    return -1;
}

int DsEmpty(lua_State* L, std::string& error)
{
    if (CDossekScript* self = DsSelf(L, error)) {
        self->DossekItemEmpty(LuaBind::ToText(L, 2));
        return 0;
    }
    return -1;
}

const std::vector<std::pair<const char*, lua_CFunction>>& DsMethods()
{
    static const std::vector<std::pair<const char*, lua_CFunction>> methods = {
        {"EventRegister", LuaBind::Trampoline<DsEventRegister>},
        {"DossekItemGetProperty", LuaBind::Trampoline<DsGetProperty>},
        {"DossekItemGetFlag", LuaBind::Trampoline<DsGetFlag>},
        {"DossekItemSetProperty", LuaBind::Trampoline<DsSetProperty>},
        {"DossekItemSetFlag", LuaBind::Trampoline<DsSetFlag>},
        {"DossekItemSetTextValue", LuaBind::Trampoline<DsSetTextValue>},
        {"DossekItemSetCombo", LuaBind::Trampoline<DsSetCombo>},
        {"DossekItemEmpty", LuaBind::Trampoline<DsEmpty>},
    };
    return methods;
}

// The "/*/itemfilter/" children of a parsed selector.
kItemFilter DsReadItemFilter(const pugi::xml_node& filter)
{
    // Child elements that are absent read as empty strings, since pugixml accepts calls on a null
    // node. The property part therefore needs its own two flags: one tells an empty property
    // element from none at all, the other says that a tag and value were found in it.
    kItemFilter f;
    f.name = DsText(filter.child("name"));
    f.nameMatch = DsText(filter.child("namematch"));
    f.nameSearch = DsText(filter.child("namesearch"));
    f.alias = DsText(filter.child("alias"));
    const pugi::xml_node property = filter.child("property");
    f.hasProperty = bool(property);
    if (property) {
        // Takes the first element child and passes over text and comments before it; further
        // element children are not read.
        const pugi::xml_node child = property.find_child([](pugi::xml_node n) { return n.type() == pugi::node_element; });
        if (child) {
            f.hasPropertyChild = true;
            f.propertyTag = DsWide(child.name());
            f.propertyValue = DsText(child);
        }
    }
    f.type = DsText(filter.child("type"));
    f.id = DsText(filter.child("id"));
    return f;
}

void DsSetChildText(pugi::xml_node parent, const char* name, const char* text)
{
    // Overwrites the text of an existing child instead of adding a second one, because the readers
    // of the selector look at the first child of a given name.
    pugi::xml_node node = parent.child(name);
    if (!node)
        node = parent.append_child(name);
    node.text().set(text);
}

}  // namespace

// ---- registration ----

void CDossekScript::RegisterType(lua_State* L)
{
    // The methods are registered twice from the same list: on the userdata type, for calls on an
    // object, and below in the global table, where scripts can reach them by name.
    LuaBind::UserType type{kDossekScriptType, DsMethods(), DsDestroy};
    LuaBind::RegisterUserType(L, type);
    // The global table DossekScript: the constructor, the bound methods, and room for
    // the script's handlers.
    lua_newtable(L);
    lua_pushcfunction(L, LuaBind::Trampoline<DsNew>);
    LuaBind::SetFieldRaw(L, -2, "new");
    for (const auto& [name, fn] : DsMethods()) {
        lua_pushcfunction(L, fn);
        LuaBind::SetFieldRaw(L, -2, name);
    }
    // This second table becomes the metatable of the global one. Its __call entry is what lets a
    // script write DossekScript(class) in place of DossekScript.new(class).
    lua_newtable(L);
    lua_pushcfunction(L, LuaBind::Trampoline<DsCall>);
    LuaBind::SetFieldRaw(L, -2, "__call");
    lua_setmetatable(L, -2);
    LuaBind::SetGlobalRaw(L, kDossekScriptType);
}

CDossekScript* CDossekScript::FromLua(lua_State* L, int idx)
{
    // Tests the userdata type by name and gives null for another type, which DsSelf and the
    // destructor rely on.
    return static_cast<CDossekScript*>(LuaBind::TestUserData(L, idx, kDossekScriptType));
}

CDossekScript::~CDossekScript()
{
    // Collected while the state lives: the global no longer names this object (a
    // later object stays where it is). Nothing runs while the state closes.
    if (m_view && !m_view->closing && m_view->state) {
        lua_State* L = m_view->state->L();
        m_view->state->EnterHost();
        LuaBind::GetGlobalRaw(L, "objDossekScript");
        // The global is cleared when it still holds this very object. FromLua gives null for
        // another kind of value, so a script that reused the name keeps its value.
        if (FromLua(L, -1) == this) {
            lua_pushnil(L);
            LuaBind::SetGlobalRaw(L, "objDossekScript");
        }
        lua_pop(L, 1);
        m_view->state->LeaveHost();
    }
    // The view is let go after the block above, which reaches the Lua state through it and must
    // pair EnterHost with LeaveHost.
    m_view.reset();
    m_currentForm.reset();
}

void CDossekScript::Wire(CDossekDoc* doc, CDocScriptMgr* mgr, std::shared_ptr<LuaStateView> view)
{
    // The document and manager are kept as plain pointers, not owned here. The dispatch calls and
    // selection test them for null and then do nothing or select nothing.
    m_doc = doc;
    m_mgr = mgr;
    m_view = std::move(view);
}

// ---- dispatch ----

class CDossekScript::DispatchScope {
public:
    // Sets the form, and with withItem also the item, that count as current while a handler runs.
    // Selectors with the context "this", EventRegister and InvalidateItem all read these fields,
    // so the scope must exist before CallScriptFunction. With withItem false the item id is left
    // untouched on entry and on exit.
    DispatchScope(CDossekScript& script, std::shared_ptr<kParentResources> form, bool withItem, uint32_t itemId)
        : m_script(script), m_withItem(withItem)
    {
        m_script.m_currentForm = std::move(form);
        if (m_withItem)
            m_script.m_currentItemId = itemId;
    }
    ~DispatchScope()
    {
        // Leaving the scope clears the fields on every way out, including an exception; it does
        // not put earlier values back.
        m_script.m_currentForm.reset();
        if (m_withItem)
            m_script.m_currentItemId = 0;
    }
    DispatchScope(const DispatchScope&) = delete;
    DispatchScope& operator=(const DispatchScope&) = delete;

private:
    CDossekScript& m_script;
    bool m_withItem;
};

namespace {

// The first member tells the kinds apart: false carries UTF-8 text, true carries the number. The
// overloads let the calls below mix both in one argument list.
CDocScriptMgr::LuaArg DsArg(const std::wstring& text) { return {false, 0, DsUtf8(text)}; }
CDocScriptMgr::LuaArg DsArg(long long n) { return {true, n, {}}; }

void DsFormNames(const std::shared_ptr<kParentResources>& form, std::wstring& nameInFormset, std::wstring& formName)
{
    // Property 1003 gives the first name and property 17 the second, both passed through
    // SanitizeScriptName. A form without a drawing yields two empty strings, and the handler is
    // still called.
    kDrawing* drawing = DsFormOf(form);
    nameInFormset = drawing ? SanitizeScriptName(drawing->GetProperty(1003)) : std::wstring();
    formName = drawing ? SanitizeScriptName(drawing->GetProperty(17)) : std::wstring();
}

}  // namespace

void CDossekScript::RaiseDossekReady()
{
    if (!m_doc || !m_mgr)
        return;
    // The local list holds shared pointers, so each form handle stays alive until the loop ends,
    // whatever the handlers do.
    ScriptFormList forms;
    m_doc->GetScriptTable(L"", forms);
    for (const auto& form : forms) {
        std::wstring nameInFormset, formName;
        DsFormNames(form, nameInFormset, formName);
        DispatchScope scope(*this, form, false, 0);
        m_mgr->CallScriptFunction("DossekReady", {DsArg(nameInFormset), DsArg(formName)}, false);
    }
}

void CDossekScript::DispatchCaseManagementEvent()
{
    if (!m_doc || !m_mgr)
        return;
    ScriptFormList forms;
    m_doc->GetScriptTable(L"", forms);
    for (const auto& form : forms) {
        kDrawing* drawing = DsFormOf(form);
        if (!drawing)
            continue;
        // The form's own event map is read here, not that of its items. EventRegister fills it
        // when the selector has no itemfilter, since the form itself is then the selected object.
        // Forms with no entry for 101 are passed over.
        auto it = drawing->ScriptEvents().find(101);
        if (it == drawing->ScriptEvents().end())
            continue;
        // The name is copied because a running handler can change the same map through
        // EventRegister.
        const std::wstring handler = it->second;
        std::wstring nameInFormset, formName;
        DsFormNames(form, nameInFormset, formName);
        DispatchScope scope(*this, form, false, 0);
        m_mgr->CallScriptFunction("DossekEventDispatch",
                                  {DsArg(nameInFormset), DsArg(formName), DsArg(101), DsArg(handler)}, false);
    }
}

void CDossekScript::CallFormReady(std::shared_ptr<kParentResources> form)
{
    if (!m_mgr)
        return;
    std::wstring nameInFormset, formName;
    // The names are read before the scope takes the form: after std::move the local handle is
    // empty and both names would come out blank.
    DsFormNames(form, nameInFormset, formName);
    // Item id 0 means no current item, so no earlier id can leak into selectors used by this
    // handler.
    DispatchScope scope(*this, std::move(form), true, 0);
    m_mgr->CallScriptFunction("FormReady", {DsArg(nameInFormset), DsArg(formName)}, false);
}

void CDossekScript::CallFormPrint(std::shared_ptr<kParentResources> form)
{
    if (!m_mgr)
        return;
    std::wstring nameInFormset, formName;
    DsFormNames(form, nameInFormset, formName);
    DispatchScope scope(*this, std::move(form), true, 0);
    m_mgr->CallScriptFunction("FormPrint", {DsArg(nameInFormset), DsArg(formName)}, false);
}

void CDossekScript::CallUpdateLoc(std::shared_ptr<kParentResources> form)
{
    if (!m_mgr)
        return;
    std::wstring nameInFormset, formName;
    DsFormNames(form, nameInFormset, formName);
    DispatchScope scope(*this, std::move(form), true, 0);
    m_mgr->CallScriptFunction("UpdateLoc", {DsArg(nameInFormset), DsArg(formName)}, false);
}

std::wstring CDossekScript::CallEventHandler(int32_t code, std::shared_ptr<kParentResources> form, uint32_t itemId,
                                             const std::wstring& itemName, const std::wstring& handler)
{
    // An empty string is the answer when no manager is set. Otherwise the text the script returned
    // is converted from UTF-8 for the caller.
    if (!m_mgr)
        return {};
    std::wstring nameInFormset, formName;
    DsFormNames(form, nameInFormset, formName);
    // Here the item id is the real one, so SelectItemsFromXml can look up the item that raised the
    // event and hand it to the search.
    DispatchScope scope(*this, std::move(form), true, itemId);
    const std::string result = m_mgr->CallScriptFunction(
        "EventHandler", {DsArg(code), DsArg(nameInFormset), DsArg(formName), DsArg(itemName), DsArg(handler)}, true);
    return DsWide(result);
}

// ---- selection ----

namespace {

// Every "&" outside comments, CDATA and processing instructions starts one of the five
// predefined entities or a character reference.
bool XmlEntitiesDeclared(const std::string& text)
{
    // Pairs of opener and closer. An ampersand inside such a region is plain text and must not be
    // tested as an entity.
    static const char* const kSkipped[][2] = {{"<!--", "-->"}, {"<![CDATA[", "]]>"}, {"<?", "?>"}};
    for (size_t i = 0; i < text.size(); ++i) {
        bool skipped = false;
        for (const auto& skip : kSkipped)
            if (text.compare(i, std::strlen(skip[0]), skip[0]) == 0) {
                // The search for the closer starts behind the opener, so the two cannot share
                // characters. A region that is never closed makes the text ill formed.
                const size_t end = text.find(skip[1], i + std::strlen(skip[0]));
                if (end == std::string::npos)
                    return false;
                // Stops on the last character of the closer, as the loop's own step moves past it.
                // For a comment whose closer begins at 11, i becomes 13 and scanning goes on at
                // 14.
                i = end + std::strlen(skip[1]) - 1;
                skipped = true;
                break;
            }
        if (skipped || text[i] != '&')
            continue;
        const size_t semi = text.find(';', i);
        if (semi == std::string::npos)
            return false;
        const std::string name = text.substr(i + 1, semi - i - 1);
        bool ok = name == "lt" || name == "gt" || name == "amp" || name == "apos" || name == "quot";
        // Checks a character reference: #65 takes decimal digits from position 1, #x41 hex digits
        // from position 2. A bare # or #x has no digits and fails, and so does a capital X, which
        // is read as a decimal digit. The cast to unsigned char is needed because the ctype calls
        // are undefined for negative values.
        if (!ok && name.size() > 1 && name[0] == '#') {
            const bool hex = name[1] == 'x';
            const size_t from = hex ? 2 : 1;
            ok = name.size() > from;
            for (size_t k = from; ok && k < name.size(); ++k)
                ok = hex ? std::isxdigit((unsigned char)name[k]) != 0 : std::isdigit((unsigned char)name[k]) != 0;
        }
        if (!ok)
            return false;
    }
    return true;
}

bool XmlAttributesUnique(const pugi::xml_node& element)
{
    // pugixml loads an element with a repeated attribute without complaint, so each pair is
    // compared here. Names are case sensitive, and the recursion goes as deep as the elements are
    // nested.
    for (pugi::xml_attribute a = element.first_attribute(); a; a = a.next_attribute())
        for (pugi::xml_attribute b = a.next_attribute(); b; b = b.next_attribute())
            if (std::strcmp(a.name(), b.name()) == 0)
                return false;
    for (const pugi::xml_node child : element.children())
        if (child.type() == pugi::node_element && !XmlAttributesUnique(child))
            return false;
    return true;
}

}  // namespace

bool ScriptXmlWellFormed(const std::string& text, pugi::xml_document& doc)
{
    // Fragment mode lets pugixml accept top-level text and several roots, so that the loop below
    // can see and refuse them. Whitespace around the root is dropped by the default flags and does
    // not count as stray text.
    const pugi::xml_parse_result parsed =
        doc.load_buffer(text.data(), text.size(), pugi::parse_default | pugi::parse_fragment, pugi::encoding_utf8);
    int roots = 0;
    bool strayText = false;
    for (const pugi::xml_node n : doc.children()) {
        roots += n.type() == pugi::node_element ? 1 : 0;
        if (n.type() == pugi::node_pcdata || n.type() == pugi::node_cdata)
            strayText = true;
    }
    // Empty input has no root and fails here. The entity test works on the raw text because
    // pugixml leaves an unknown entity as it stands instead of reporting an error.
    return parsed && roots == 1 && !strayText && XmlAttributesUnique(doc.document_element()) &&
           XmlEntitiesDeclared(text);
}

bool CDossekScript::ParseSelector(const std::string& selector, pugi::xml_document& doc)
{
    // On success doc holds the parsed selector; on failure the text is logged and callers must not
    // select from doc.
    if (ScriptXmlWellFormed(selector, doc))
        return true;
    CDocScriptMgr::LogScriptMessage(13, L"selector is not well formed: " + DsWide(selector), L"");
    return false;
}

// True means the selector could be read, not that something matched, so callers look at the list.
// Matches are appended without clearing, which is why each caller passes a new list.
bool CDossekScript::SelectItems(const std::string& selector, DossekItemList& items, std::wstring& error)
{
    pugi::xml_document doc;
    if (!ParseSelector(selector, doc)) {
        error = L"selector is not well formed: " + DsWide(selector);
        return false;
    }
    SelectItemsFromXml(doc, items, error);
    return true;
}

// Narrows the forms in a fixed order: context, then guid or else name and property, then scan and
// limit. The document's order is kept throughout, as scan depends on positions.
void CDossekScript::SelectForms(const pugi::xml_document& selector, ScriptFormList& forms)
{
    forms.clear();
    if (!m_doc)
        return;
    const pugi::xml_node filter = selector.document_element().child("formfilter");
    const std::wstring context = DsText(filter.child("context"));
    const std::wstring guid = DsText(filter.child("guid"));
    const std::wstring name = DsText(filter.child("name"));
    const std::wstring limitText = DsText(filter.child("limit"));
    const std::wstring scan = DsText(filter.child("scan"));
    // With a current form, "this" means that form alone. Outside a dispatch the word is passed on
    // to the document like any other context.
    if (context == L"this" && m_currentForm)
        forms.push_back(m_currentForm);
    else
        m_doc->GetScriptTable(context, forms);
    // Rebuilds the list with the matching forms in their old order, then swaps it in.
    auto keep = [&forms](auto predicate) {
        ScriptFormList kept;
        for (const auto& form : forms)
            if (predicate(form))
                kept.push_back(form);
        forms.swap(kept);
    };
    // A guid settles the choice by itself: the early return means that name, property, scan and
    // limit have no effect beside it. It matches property 60, or the drawing's name when flag 16
    // of group 2 is set.
    if (!guid.empty()) {
        keep([&guid](const std::shared_ptr<kParentResources>& form) {
            kDrawing* drawing = DsFormOf(form);
            return drawing && ((drawing->Qry_Flag(2, 16) && drawing->GetName() == guid) ||
                               drawing->GetProperty(60) == guid);
        });
        return;
    }
    if (!name.empty())
        keep([&name](const std::shared_ptr<kParentResources>& form) {
            kDrawing* drawing = DsFormOf(form);
            return drawing && drawing->GetProperty(1003) == name;
        });
    const pugi::xml_node property = filter.child("property");
    const pugi::xml_node child = property.find_child([](pugi::xml_node n) { return n.type() == pugi::node_element; });
    if (child) {
        const std::wstring tag = DsWide(child.name());
        size_t i = 0;
        // An XML element name cannot begin with a digit, so the property number is written after
        // underscores: _1003 is read as 1003. A tag without a number gives 0, and the property
        // test is then left out.
        while (i < tag.size() && tag[i] == L'_')
            ++i;
        const uint16_t id = uint16_t(std::wcstol(tag.c_str() + i, nullptr, 10) & 0xFFFF);
        const std::wstring value = DsText(child);
        if (id != 0)
            keep([id, &value](const std::shared_ptr<kParentResources>& form) {
                kDrawing* drawing = DsFormOf(form);
                return drawing && drawing->GetProperty(id) == value;
            });
    }
    long long limit = std::wcstoll(limitText.c_str(), nullptr, 10);
    if (limit == 0)
        limit = kDossekScriptNoLimit;
    if (!scan.empty() || limit < kDossekScriptNoLimit)
        ApplyScanAndLimit(forms, scan, limit);
}

// Works in two steps: scan cuts the list around the current form, then limit trims what is left.
// Without a current form, or when it is not in the list, the first step removes nothing.
void CDossekScript::ApplyScanAndLimit(ScriptFormList& forms, const std::wstring& scan, long long limit)
{
    if (limit < 0)
        limit = kDossekScriptNoLimit;
    if ((scan.find(L'<') != std::wstring::npos || scan.find(L'>') != std::wstring::npos) && m_currentForm) {
        kDrawing* current = DsFormOf(m_currentForm);
        size_t p = forms.size();
        for (size_t i = 0; i < forms.size(); ++i)
            if (forms[i] == m_currentForm || (current && DsFormOf(forms[i]) == current)) {
                p = i;
                break;
            }
        if (p < forms.size()) {
            // With forms A B C D E and C current, p is 2. Less-than keeps A B, less-or-equal A B
            // C, greater-than D E, and greater-or-equal C D E.
            if (scan == L"<")
                forms.erase(forms.begin() + long(p), forms.end());
            else if (scan == L"<=")
                forms.erase(forms.begin() + long(p) + 1, forms.end());
            else if (scan == L">")
                forms.erase(forms.begin(), forms.begin() + long(p) + 1);
            else if (scan == L">=")
                forms.erase(forms.begin(), forms.begin() + long(p));
        }
    }
    if (limit < kDossekScriptNoLimit && forms.size() > size_t(limit)) {
        // A backward scan keeps the end of the list, so the forms nearest the current one survive:
        // A B with limit 1 leaves B. Forward, with a star or without a scan the beginning is kept,
        // so D E leaves D. The size test above keeps both iterators in range.
        if (!scan.empty() && scan[0] == L'<')
            forms.erase(forms.begin(), forms.end() - limit);
        else if (scan.empty() || scan == L"*" || scan[0] == L'>')
            forms.erase(forms.begin() + limit, forms.end());
    }
}

void CDossekScript::SelectItemsFromXml(const pugi::xml_document& selector, DossekItemList& items, std::wstring& error)
{
    ScriptFormList forms;
    SelectForms(selector, forms);
    const pugi::xml_node filterNode = selector.document_element().child("itemfilter");
    // Without an itemfilter the forms themselves are the result, and the item calls then act on
    // the drawing. An empty itemfilter element is enough to switch to the search for items.
    if (!filterNode) {
        for (const auto& form : forms)
            if (kDrawing* drawing = DsFormOf(form))
                items.push_back(std::make_shared<DossekItemData>(form, drawing));
        return;
    }
    const kItemFilter filter = DsReadItemFilter(filterNode);
    kDrawing* currentDrawing = DsFormOf(m_currentForm);
    formItem* thisItem = nullptr;
    // Finds the item that raised the event by its id in the current drawing. It stays null when
    // there is no such item or the shape is not a formItem.
    if (currentDrawing && m_currentItemId != 0)
        if (kLayer* layer = currentDrawing->FindLayer(L"Form Entry")) {
            kShape* shape = nullptr;
            if (layer->GetShapes().Lookup(int32_t(m_currentItemId), shape))
                thisItem = dynamic_cast<formItem*>(shape);
        }
    for (const auto& form : forms) {
        kDrawing* drawing = DsFormOf(form);
        if (!drawing)
            continue;
        std::shared_ptr<kFormIndex> index = kFormIndex::Of(*drawing);
        if (!index)
            continue;
        // The event's item is passed along just for its own drawing; other forms get null, so it
        // cannot be taken as a member of them.
        index->FindItems(filter, form, drawing == currentDrawing ? thisItem : nullptr, items, error);
    }
}

void CDossekScript::InvalidateItem(kShape& shape)
{
    // The window showing the current form is the one of the event's tool context; an
    // event without one (a recalculation) is followed by its own repaint.
    kDrawing* current = DsFormOf(m_currentForm);
    kToolContext* shown = m_currentForm ? m_currentForm->parent : nullptr;
    if (!current || !shown || shown->drawing != current || !dynamic_cast<formItem*>(&shape))
        return;
    kLayer* entry = FormItemUtil::EntryLayer(current);
    // Comparing the pointer as well as the id matters, since an item selected from another form
    // may carry the same id as one in the window shown.
    if (entry && entry->FindShape(shape.GetId()) == &shape)
        InvalidateShapeRect(*shown, shape.GetBounds());
}

void CDossekScript::MarkModified()
{
    if (m_doc)
        m_doc->SetModifiedFlag(true);
}

bool CDossekScript::ParseFlag(const std::string& flag, uint32_t& group, uint32_t& mask)
{
    // Reads "group,mask" in decimal. For "2,16,5" the second comma is at 4, so two characters are
    // taken and the result is group 2, mask 16; the rest is ignored. No comma or a group of 0
    // makes the flag unusable, while a mask of 0 passes.
    group = mask = 0;
    const size_t comma = flag.find(',');
    if (comma == std::string::npos)
        return false;
    group = uint32_t(std::strtoul(flag.substr(0, comma).c_str(), nullptr, 10));
    const size_t next = flag.find(',', comma + 1);
    mask = uint32_t(std::strtoul(flag.substr(comma + 1, next == std::string::npos ? std::string::npos : next - comma - 1)
                                     .c_str(),
                                 nullptr, 10));
    return group != 0;
}

// ---- script -> program ----

void CDossekScript::EventRegister(const std::string& selector, int32_t code, const std::string& handler)
{
    const std::wstring name = DsWide(handler);
    DossekItemList items;
    std::wstring error;
    SelectItems(selector, items, error);
    // Covers a malformed selector as well as one that matches nothing; error carries the reason as
    // far as selection gave one.
    if (items.empty()) {
        CDocScriptMgr::LogScriptMessage(13, L"Registration failed for handler " + name + L"; " + error,
                                        L"DossekScript::EventRegister");
        return;
    }
    // Handlers can be registered just for the form being dispatched. Selected objects in other
    // forms are passed over, and outside a dispatch nothing is stored.
    kDrawing* current = DsFormOf(m_currentForm);
    if (!current)
        return;
    for (const auto& data : items)
        if (data->object && DsFormOf(data->form) == current)
            data->object->ScriptEvents()[code] = name;
}

namespace {

// Opens the item element and leaves it open: the caller adds its result and the closing tag. The
// formname is property 1003 as stored, the same value that the name test in SelectForms compares,
// so a script can use it in a new selector.
void DsRecordHead(std::string& xml, const DossekItemData& data)
{
    kDrawing* form = DsFormOf(data.form);
    xml += "<item><formname>";
    DsAppendEscaped(xml, form ? form->GetProperty(1003) : std::wstring());
    xml += "</formname><formguid>";
    DsAppendEscaped(xml, form ? form->GetName() : std::wstring());
    xml += "</formguid><formitem>";
    DsAppendEscaped(xml, data.object ? data.object->GetProperty(17) : std::wstring());
    xml += "</formitem>";
}

}  // namespace

void CDossekScript::DossekItemGetProperty(const std::string& selector, uint32_t id)
{
    std::string xml;
    if ((id & 0xFFFF) != 0) {
        DossekItemList items;
        std::wstring error;
        SelectItems(selector, items, error);
        for (const auto& data : items) {
            DsRecordHead(xml, *data);
            xml += "<result>";
            DsAppendEscaped(xml, data->object->GetProperty(uint16_t(id)));
            xml += "</result>";
            // An unchecked box gets a second, empty result after the one with the property value;
            // other items have one.
            if (auto* box = dynamic_cast<fiCBox*>(data->object); box && !box->IsChecked())
                xml += "<result/>";
            xml += "</item>";
        }
    }
    // The answer reaches the script through the global resultset, not as a return value. This also
    // runs with empty text, for id 0 or when nothing matched.
    if (m_mgr)
        m_mgr->SetGlobalTableFromXml(xml, "resultset");
}

void CDossekScript::DossekItemGetFlag(const std::string& selector, const std::string& flag)
{
    std::string xml;
    uint32_t group = 0, mask = 0;
    if (ParseFlag(flag, group, mask)) {
        DossekItemList items;
        std::wstring error;
        SelectItems(selector, items, error);
        for (const auto& data : items) {
            DsRecordHead(xml, *data);
            // The type attribute marks the text as a boolean, in contrast to the plain results of
            // DossekItemGetProperty.
            xml += data->object->Qry_Flag(group, mask) ? "<result type=\"boolean\">true</result>"
                                                       : "<result type=\"boolean\">false</result>";
            xml += "</item>";
        }
    }
    if (m_mgr)
        m_mgr->SetGlobalTableFromXml(xml, "resultset");
}

void CDossekScript::DossekItemSetProperty(const std::string& selector, uint32_t id, const std::string& value)
{
    if ((id & 0xFFFF) == 0)
        return;
    const std::wstring text = DsWide(value);
    DossekItemList items;
    std::wstring error;
    SelectItems(selector, items, error);
    for (const auto& data : items) {
        // An equal value is skipped, so a script that writes the same text again neither repaints
        // nor marks the document as modified.
        if (data->object->GetProperty(uint16_t(id)) == text)
            continue;
        data->object->SetProperty(uint16_t(id), text);
        InvalidateItem(*data->object);
        MarkModified();
    }
}

void CDossekScript::DossekItemSetFlag(const std::string& selector, const std::string& flag, bool on)
{
    uint32_t group = 0, mask = 0;
    if (!ParseFlag(flag, group, mask))
        return;
    DossekItemList items;
    std::wstring error;
    SelectItems(selector, items, error);
    for (const auto& data : items) {
        // Objects already in the wanted state are skipped, which also keeps the message below from
        // being sent when nothing changed.
        if ((data->object->Qry_Flag(group, mask) != 0) == on)
            continue;
        data->object->Exec_FlagSet(group, mask, on);
        InvalidateItem(*data->object);
        MarkModified();
        // The frame is told when this flag changes on a form itself, not on an item. The mask must
        // be exactly this value, and there must be a current form, as the document is taken from
        // it.
        if (dynamic_cast<kDrawing*>(data->object) && group == 1 && mask == 67108864 && m_currentForm) {
            auto* doc = dynamic_cast<CDossekDoc*>(m_currentForm->document);
            if (doc)
                PostMsg(doc->GetFirstViewFrame(), kDossekScriptMsgFormsChanged);
        }
    }
}

void CDossekScript::DossekItemSetTextValue(const std::string& selector, const std::string& text)
{
    // The parsed selector is edited before use, so this calls ParseSelector and SelectItemsFromXml
    // separately instead of SelectItems.
    pugi::xml_document doc;
    if (!ParseSelector(selector, doc))
        return;
    // Forces the type to text whatever the script wrote, while its other filters stay. Adding a
    // missing itemfilter matters too: without one the selection would return the forms instead of
    // their text items.
    DsSetChildText(doc.document_element().child("itemfilter") ? doc.document_element().child("itemfilter")
                                                               : doc.document_element().append_child("itemfilter"),
                   "type", "text");
    const std::wstring value = DsWide(text);
    DossekItemList items;
    std::wstring error;
    SelectItemsFromXml(doc, items, error);
    for (const auto& data : items) {
        auto* style = dynamic_cast<ksText*>(data->object->GetStyle().FindText());
        if (!style || style->TheText == value)
            continue;
        style->SetText(value);
        // The text is set first, then the layout is dropped, and the repaint is asked for last, so
        // that drawing works from the new text.
        style->InvalidateLayout();
        InvalidateItem(*data->object);
        MarkModified();
    }
}

void CDossekScript::DossekItemSetCombo(const std::string& selector, const std::string& value)
{
    if (!m_doc)
        return;
    pugi::xml_document doc;
    if (!ParseSelector(selector, doc))
        return;
    // As with text values, the type is forced and a missing itemfilter is added, so a selector
    // that names forms alone reaches their combos.
    DsSetChildText(doc.document_element().child("itemfilter") ? doc.document_element().child("itemfilter")
                                                               : doc.document_element().append_child("itemfilter"),
                   "type", "combo");
    const std::wstring code = DsWide(value);
    DossekItemList items;
    std::wstring error;
    SelectItemsFromXml(doc, items, error);
    for (const auto& data : items) {
        auto* combo = dynamic_cast<fiCombo*>(data->object);
        if (!combo || !data->form)
            continue;
        // The value is a code that the combo resolves with the help of its form, hence the test
        // for a form above. There is no comparison with the old value, so each matched combo marks
        // the document as modified.
        combo->SetValueCode(code, *data->form);
        InvalidateItem(*data->object);
        MarkModified();
    }
}

void CDossekScript::DossekItemEmpty(const std::string& selector)
{
    DossekItemList items;
    std::wstring error;
    SelectItems(selector, items, error);
    for (const auto& data : items) {
        // Form items clear their value; any other object, such as a form chosen by a selector
        // without an itemfilter, clears its own text. Emptying a form this way therefore does not
        // empty its items.
        if (auto* item = dynamic_cast<formItem*>(data->object))
            item->ClearValue();
        else
            data->object->ClearText();
        InvalidateItem(*data->object);
        MarkModified();
    }
}
