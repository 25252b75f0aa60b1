/*
 * Gives form items their view of the application and of a case, mostly by forwarding to the
 * settings manager, the globals manager or the case document. FormDocumentFor hands out the view
 * of a case; methods that later receive such a view cast it back to reach the case, and answer
 * null, false or an empty string when the cast fails. One process-wide query, installed from
 * outside, tells whether a scene has a ready editor. The free functions at the end find another
 * form near the context's scene and read its dynamic rows or the text of one item.
 */
#include "shell/shell_form_globals.h"

#include "core/res_string.h"
#include "core/settings_mgr.h"
#include "document/dossek_doc.h"
#include "drawing/layer.h"
#include "drawing/workbook.h"
#include "forms/form_helper.h"
#include "forms/form_item.h"
#include "platform/xml/xml_cursor.h"
#include "shell/app_common.h"
#include "shell/tables.h"
#include "shell/globals_mgr.h"

namespace {

CDossekDoc* FormGlobalsCaseOf(kFormDocument* document)
{
    auto* view = dynamic_cast<CShellFormDocument*>(document);
    return view ? &view->Document() : nullptr;
}

} // namespace

int32_t CShellFormDocument::GetDocType() { return m_doc.GetDocType(); }

namespace {
// Setter and reader share this one function object. Being a local static, it is built on first
// use, so it can be installed even while other statics are still being set up.
std::function<bool(CDossekDoc&, int32_t)>& ReadyDiagramEditorQuery()
{
    static std::function<bool(CDossekDoc&, int32_t)> query;
    return query;
}
} // namespace

void SetReadyDiagramEditorQuery(std::function<bool(CDossekDoc& doc, int32_t sceneId)> query)
{
    // Replaces any earlier query; passing an empty function removes it.
    ReadyDiagramEditorQuery() = std::move(query);
}

bool CShellFormDocument::HasReadyDiagramEditor(int32_t sceneId)
{
    // The emptiness test must come first, because calling an empty std::function throws.
    return ReadyDiagramEditorQuery() && ReadyDiagramEditorQuery()(m_doc, sceneId);
}

bool CShellFormDocument::IsFromMobile() { return m_doc.FromMobileXml; }

std::wstring CShellFormDocument::GetFilePath() { return m_doc.GetPathName(); }

kWrkBk* CShellFormDocument::GetMainWorkbook() { return m_doc.GetWorkbook(); }

kWrkBk* CShellFormDocument::FindAttachmentWorkbook(const std::wstring& guid)
{
    return guid.empty() ? nullptr : m_doc.Attachments().FindByGuid(guid);
}

int CShellFormDocument::ValidateItem(formItem& item, const kParentResources* resources, const std::wstring& handler,
                                     std::wstring& message)
{
    kDocScriptHost* host = m_doc.GetScriptMgr();
    if (!host)
        return -1;
    std::shared_ptr<kParentResources> form;
    // The host takes shared ownership, which the caller's raw pointer cannot give, so the five
    // context pointers are copied into a new object. What they point to is still borrowed. Without
    // resources the host gets a null context.
    if (resources)
        form = std::make_shared<kParentResources>(resources->document, resources->workbook, resources->drawing,
                                                  resources->parent, resources->window);
    // Every host answer other than 1 becomes 0, so a 2 or a -1 from the handler reads as invalid.
    // A -1 from this method therefore only means that there is no script host.
    return host->ValidateItem(std::move(form), item, handler, message) == 1 ? 1 : 0;
}

std::wstring CShellFormDocument::GetExhibitLabel(const std::wstring& guid)
{
    return m_doc.Attachments().GetExhibitLabel(guid, false);
}

std::wstring CShellFormGlobals::GetProfileString(const std::wstring& section, const std::wstring& key,
                                                 const std::wstring& def)
{
    return m_app.GetSettingsMgr().GetProfileStringW(section, key, def);
}

void CShellFormGlobals::WriteProfileString(const std::wstring& section, const std::wstring& key,
                                           const std::wstring& value)
{
    m_app.GetSettingsMgr().WriteProfileStringW(section, key, value);
}

std::wstring CShellFormGlobals::GetSystemFormLabel(const std::wstring& key)
{
    return m_app.GetSettingsMgr().GetSystemFormLabel(key);
}

int32_t CShellFormGlobals::GetFormColor(kFormColor which)
{
    const auto& c = m_app.GetGlobalsMgr().formItemColors;
    // There is no default case: a value not listed here falls through to the built-in colour below
    // the switch.
    switch (which) {
    case kFormColor::BgActive: return int32_t(c.bgActive);
    case kFormColor::BgRequiredNo: return int32_t(c.bgRequiredNo);
    case kFormColor::BgRequiredYes: return int32_t(c.bgRequiredYes);
    case kFormColor::BgValidationErr: return int32_t(c.bgValidationErr);
    case kFormColor::BgIfInvalidWarning: return int32_t(c.bgIfInvalidWarning);
    case kFormColor::BgIfInvalidError: return int32_t(c.bgIfInvalidError);
    case kFormColor::BgRequiredForSave: return int32_t(c.bgRequiredForSave);
    case kFormColor::FgPrompt: return int32_t(c.fgPrompt);
    }
    return DefaultFormColor(which);
}

std::wstring CShellFormGlobals::GetLocalizedString(const std::wstring& section, const std::wstring& key,
                                                   const std::wstring& def)
{
    return m_app.GetGlobalsMgr().GetLocalizedString(section, key, def);
}

std::wstring CShellFormGlobals::GetFlagCaption(int32_t captionId)
{
    // The sign is tested before the cast, as -1 would otherwise turn into the resource id
    // 4294967295. Zero and negative ids give an empty caption.
    return captionId > 0 ? LoadResString(uint32_t(captionId)) : std::wstring();
}

const kEditTable* CShellFormGlobals::GetEditTableByName(const kParentResources* context, const std::wstring& name)
{
    if (!context)
        return nullptr;
    const kEditTable* table = nullptr;
    // A failed lookup returns null whatever the call left in table.
    if (m_app.GetGlobalsMgr().GetEditTableByName(*context, name, table).Failed())
        return nullptr;
    return table;
}

const kEditTable* CShellFormGlobals::GetSystemTableByProperty(uint16_t id)
{
    const kEditTable* table = nullptr;
    if (m_app.GetGlobalsMgr().GetSystemTableByProperty(id, table).Failed())
        return nullptr;
    return table;
}

// Only asks whether a table name is assigned to the property; no table is fetched, so
// GetSystemTableByProperty can still return null for it.
bool CShellFormGlobals::PropertyHasSystemTable(uint16_t id) { return !SystemTableOfProperty(id).empty(); }

bool CShellFormGlobals::GetEditingRule(kFormDocument* document, const std::wstring& name, XmlCursor& rule)
{
    CDossekDoc* doc = FormGlobalsCaseOf(document);
    if (!doc)
        return false;
    kParentResources context(doc, nullptr, nullptr, nullptr, nullptr);
    XmlCursor* rules = nullptr;
    // The call can succeed and still leave no cursor, so both are tested.
    if (m_app.GetGlobalsMgr().GetEditingRule(context, name, rules).Failed() || !rules)
        return false;
    rules->OutOfElem(); // back on the ruleset element
    // The caller's cursor gets the ruleset as a document of its own and is moved onto its first
    // element, ready for reading. False means that either step failed.
    return rule.SetDoc(rules->GetSubDoc()) && rule.FindElem();
}

std::wstring CShellFormGlobals::GetFormsetMasterProperty(kFormDocument* document, int32_t id)
{
    CDossekDoc* doc = FormGlobalsCaseOf(document);
    // The range is checked before narrowing to 16 bits: 65536 would wrap to 0 and -1 to 65535, and
    // each would read a different property.
    if (!doc || id < 0 || id > 0xFFFF)
        return {};
    return m_app.GetGlobalsMgr().GetFormsetMasterProperty(*doc, uint16_t(id));
}

// The caller owns the returned drawing, unlike the workbook from GetFormsetMasterWorkbook, which
// still belongs to the master.
std::unique_ptr<kDrawing> CShellFormGlobals::CloneFormsetMasterForm(kFormDocument* document, const std::wstring& name)
{
    CDossekDoc* doc = FormGlobalsCaseOf(document);
    return doc ? m_app.GetGlobalsMgr().CloneFormsetMasterForm(*doc, name) : nullptr;
}

kWrkBk* CShellFormGlobals::GetFormsetMasterWorkbook(kFormDocument* document)
{
    CDossekDoc* doc = FormGlobalsCaseOf(document);
    // Both the case and its master may be absent, and either one ends in null.
    CDossekDoc* master = doc ? m_app.GetGlobalsMgr().GetFormsetMaster(*doc, false) : nullptr;
    return master ? master->GetWorkbook() : nullptr;
}

std::wstring CShellFormGlobals::GetAttachmentFilterType()
{
    return m_app.GetAttachmentFilterType();
}

kFormDocument* CShellFormGlobals::FormDocumentFor(kDocumentServices& document)
{
    auto* doc = dynamic_cast<CDossekDoc*>(&document);
    if (!doc)
        return nullptr;
    // Indexing inserts an empty entry for a new document, and the reference lets the next lines
    // fill it in place. A later call with the same document returns the same pointer, which stays
    // valid as the map grows.
    std::unique_ptr<CShellFormDocument>& view = m_documents[doc];
    if (!view)
        view = std::make_unique<CShellFormDocument>(*doc);
    return view.get();
}

namespace {

// The form of that name searched from the context's scene in the context's workbook
// (the case's workbook when the context names none).
kDrawing* FormNear(const kParentResources& context, const std::wstring& form)
{
    kDrawing* scene = FormItemUtil::FormOf(&context);
    kWrkBk* workbook = FormItemUtil::WorkbookOf(&context);
    if (!workbook)
        if (auto* doc = dynamic_cast<CDossekDoc*>(context.document))
            workbook = doc->GetWorkbook();
    // Without a scene the search starts from id 0.
    return workbook ? workbook->FindSceneNear(form, scene ? scene->GetId() : 0) : nullptr;
}

} // namespace

std::unique_ptr<kEditTable> DynamicRowsTableNear(const kParentResources& context, const std::wstring& form,
                                                 const std::wstring& itemSpec)
{
    kDrawing* target = FormNear(context, form);
    if (!target)
        return nullptr;
    kFormHelper helper(*target);
    // A row-qualified pattern ("Row:Item[*]") reads the form's rows, not its dynamic rows.
    if (itemSpec.find(L':') == std::wstring::npos) {
        // A plain item name such as "Item" needs a form with dynamic rows, and the helper must be
        // built before the table is read from it. A name with a colon skips both steps.
        if (!helper.UsesDynamicRows())
            return nullptr;
        helper.Build();
    }
    return helper.BuildDynamicTable(itemSpec);
}

bool FormItemValueNear(const kParentResources& context, const std::wstring& form, const std::wstring& item,
                       std::wstring& value)
{
    // An empty form name means the context's own scene, and no workbook is searched.
    kDrawing* target = form.empty() ? FormItemUtil::FormOf(&context) : FormNear(context, form);
    kLayer* entry = FormItemUtil::EntryLayer(target);
    auto* found = entry ? dynamic_cast<formItem*>(entry->FindFormItemByName(item, false)) : nullptr;
    if (!found)
        return false;
    // value is written only when the item is found. An item with empty text still returns true, so
    // callers can tell it from a missing one.
    value = found->GetDataText();
    return true;
}
