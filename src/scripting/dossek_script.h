#pragma once
// CDossekScript: the program-side half of a case's document script. The object lives in
// a Lua userdata of the type DossekScript; the formset's Lua class derives from it. The
// program calls the script's handlers through it, and the script reads and changes
// form items through its bound methods (selectors are XML texts).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "forms/form_index.h"

struct lua_State;
class CDossekDoc;
class CDocScriptMgr;
class kParentResources;
class kShape;
struct LuaStateView;
namespace pugi {
class xml_document;
class xml_node;
}

using ScriptFormList = std::vector<std::shared_ptr<kParentResources>>;

// UTF-8 XML text that parses into doc with exactly one root element, nothing but markup
// beside it, no repeated attribute and no undeclared entity.
bool ScriptXmlWellFormed(const std::string& text, pugi::xml_document& doc);

class CDossekScript {
public:
    CDossekScript() = default;
    ~CDossekScript();
    CDossekScript(const CDossekScript&) = delete;
    CDossekScript& operator=(const CDossekScript&) = delete;

    // Registers the user type DossekScript and the global table of that name.
    static void RegisterType(lua_State* L);
    // The object held by the value at idx when it is a DossekScript, else null.
    static CDossekScript* FromLua(lua_State* L, int idx);

    void Wire(CDossekDoc* doc, CDocScriptMgr* mgr, std::shared_ptr<LuaStateView> view);

    // ---- program -> script ----
    void RaiseDossekReady();
    void DispatchCaseManagementEvent();
    void CallFormReady(std::shared_ptr<kParentResources> form);
    void CallFormPrint(std::shared_ptr<kParentResources> form);
    void CallUpdateLoc(std::shared_ptr<kParentResources> form);
    std::wstring CallEventHandler(int32_t code, std::shared_ptr<kParentResources> form, uint32_t itemId,
                                  const std::wstring& itemName, const std::wstring& handler);

    // ---- script -> program ----
    void EventRegister(const std::string& selector, int32_t code, const std::string& handler);
    void DossekItemGetProperty(const std::string& selector, uint32_t id);
    void DossekItemGetFlag(const std::string& selector, const std::string& flag);
    void DossekItemSetProperty(const std::string& selector, uint32_t id, const std::string& value);
    void DossekItemSetFlag(const std::string& selector, const std::string& flag, bool on);
    void DossekItemSetTextValue(const std::string& selector, const std::string& text);
    void DossekItemSetCombo(const std::string& selector, const std::string& value);
    void DossekItemEmpty(const std::string& selector);

    // ---- selection ----
    bool SelectItems(const std::string& selector, DossekItemList& items, std::wstring& error);
    void SelectItemsFromXml(const pugi::xml_document& selector, DossekItemList& items, std::wstring& error);
    void SelectForms(const pugi::xml_document& selector, ScriptFormList& forms);
    void ApplyScanAndLimit(ScriptFormList& forms, const std::wstring& scan, long long limit);
    void InvalidateItem(kShape& shape);

    const std::shared_ptr<kParentResources>& CurrentForm() const { return m_currentForm; }
    uint32_t CurrentItemId() const { return m_currentItemId; }
    CDossekDoc* Document() const { return m_doc; }

private:
    // Sets the current form (and item) for one call and clears them afterwards.
    class DispatchScope;
    // Parses the selector and checks it; logs a malformed one.
    bool ParseSelector(const std::string& selector, pugi::xml_document& doc);
    static bool ParseFlag(const std::string& flag, uint32_t& group, uint32_t& mask);
    void MarkModified();

    CDossekDoc* m_doc = nullptr;
    CDocScriptMgr* m_mgr = nullptr;
    std::shared_ptr<kParentResources> m_currentForm;
    uint32_t m_currentItemId = 0;
    std::shared_ptr<LuaStateView> m_view;
};
