// The globals manager's tables: system tables, the formset tables of the current
// formset with the dynamic, script and sub-tables built on request, editing rules,
// property names and program subfolders.
#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "core/file_util.h"
#include "core/fs_path.h"
#include "core/res_string.h"
#include "core/text_util.h"
#include "shapes/events.h"
#include "shapes/shape_property_table.h"
#include "shell/globals_mgr.h"
#include "shell/rtf_text.h"

namespace {

// The entry of folder named name in any letter case: the exact name when it exists,
// else the first (in name order) that differs only in case; empty when none.
std::wstring FindEntryAnyCase(const std::wstring& folder, const std::wstring& name)
{
    // Trying the exact path first means the folder is listed only when the letter case differs.
    const std::wstring exact = FileUtil::JoinPath(folder, name);
    if (FileUtil::FileExists(exact))
        return exact;
    std::error_code ec;
    std::vector<std::wstring> found;
    // The error-code overloads keep a missing or unreadable folder from throwing; the loop ends
    // and an empty result follows unless a match was already found.
    for (std::filesystem::directory_iterator it(FileUtil::ToFsPath(folder.empty() ? L"." : folder), ec), end;
         !ec && it != end; it.increment(ec)) {
        const std::wstring entry = GlobalUtil::FromUtf8(it->path().filename().string());
        if (GlobalUtil::EqualsNoCase(entry, name))
            found.push_back(entry);
    }
    // Directory order is unspecified, so taking the smallest match gives the same file on every
    // run when several names differ only in case.
    return found.empty() ? std::wstring() : FileUtil::JoinPath(folder, *std::min_element(found.begin(), found.end()));
}

// Code 0 marks a failure. The message carries the name as the caller passes it, after any prefix
// or folder part has been cut off.
kResult NotFound(const std::wstring& name)
{
    kResult res(0);
    res.AddMessage(7026).ReplaceArg(name);
    return res;
}

void StoreTable(EditTableMap& tables, const std::wstring& name, std::unique_ptr<kEditTable> table,
                const kEditTable*& out)
{
    // The raw pointer is taken before the move empties the unique_ptr. The map owns the table, so
    // the pointer handed out lasts until that entry is replaced or the map is cleared.
    out = table.get();
    tables[name] = std::move(table); // a replaced entry's table is deleted here
}

} // namespace

// The first character picks the source: + or * builds a table, # reads the real name from another
// table, ^ goes to the system tables, and the rest are formset tables. The returned table stays
// owned by the manager.
kResult CGlobalsMgr::GetEditTableByName(const kParentResources& context, std::wstring name,
                                        const kEditTable*& table)
{
    table = nullptr;
    // These names return before the map is searched, so each such request builds its table anew.
    if (!name.empty() && (name[0] == L'+' || name[0] == L'*'))
        return GetDynamicTableByName(context, name, table);
    if (!name.empty() && name[0] == L'#') {
        std::wstring resolved;
        kResult res = ResolveIndirectTableName(context, name, resolved);
        if (res.Failed())
            return res;
        // The resolved name carries on through the steps below, so it may itself start with ^ and
        // lead to a system table. A resolved + name is past the building step and is found only if
        // already stored.
        name = std::move(resolved);
    }
    if (!name.empty() && name[0] == L'^')
        return GetSystemTableByName(name.substr(1), table);
    const size_t sep = name.find_first_of(L"/\\");
    // The cut ends at the first separator of either kind: "forms/Colors" becomes "Colors", but
    // "a\b/Colors" becomes "b/Colors".
    if (sep != std::wstring::npos)
        name.erase(0, sep + 1);

    const std::wstring formset = m_tableHooks.formsetFileName ? m_tableHooks.formsetFileName(context) : std::wstring();
    // Tables belong to one formset at a time. A request from another formset drops the old ones,
    // and with them the pointers callers got earlier.
    if (!GlobalUtil::EqualsNoCase(formset, m_formsetTablesName))
        LoadFormsetTables(context);

    // The whole name is tried before it is split at ##, so a sub-table stored by an earlier
    // request is found here.
    if (auto it = m_formsetTables.find(name); it != m_formsetTables.end()) {
        table = it->second.get();
        return {};
    }
    const size_t split = name.find(L"##");
    if (split != std::wstring::npos) {
        auto it = m_formsetTables.find(name.substr(0, split));
        if (it != m_formsetTables.end()) {
            // For "Colors##warm" the part before the marks names the parent table and "warm" is
            // handed to it to select rows. A null result falls through to the not-found message.
            if (auto sub = it->second->CreateSubTable(std::wstring_view(name).substr(split + 2))) {
                // The name is copied out first because the call below moves the table away.
                const std::wstring subName = sub->GetName();
                StoreTable(m_formsetTables, subName, std::move(sub), table);
                return {};
            }
        }
    }
    return NotFound(name);
}

kResult CGlobalsMgr::GetSystemTableByName(const std::wstring& name, const kEditTable*& table)
{
    return m_systemTables.GetSystemTableByName(name, table);
}

kResult CGlobalsMgr::GetSystemTableByProperty(int propertyId, const kEditTable*& table)
{
    table = nullptr;
    // The range is checked before narrowing to 16 bits; otherwise 65553 would wrap to 17 and
    // answer for the wrong property.
    if (propertyId < 0 || propertyId > 0xFFFF || !FindPropertyById(uint16_t(propertyId)))
        return NotFound(L"Property ID " + std::to_wstring(propertyId));
    return GetSystemTableByName(SystemTableOfProperty(uint16_t(propertyId)), table);
}

kResult CGlobalsMgr::GetDynamicTableByName(const kParentResources& context, const std::wstring& name,
                                           const kEditTable*& table)
{
    table = nullptr;
    // In "*Vehicles!Row" the first ! is at index 9, so the builder gets "Vehicles" and "Row".
    // Without a ! the name drops to the message at the end.
    if (!name.empty() && name[0] == L'*' && name.find(L'!') != std::wstring::npos) {
        const size_t bang = name.find(L'!');
        std::unique_ptr<kEditTable> built;
        if (m_tableHooks.dynamicRowsTable)
            built = m_tableHooks.dynamicRowsTable(context, name.substr(1, bang - 1), name.substr(bang + 1));
        if (!built)
            return kResult(0);
        // The key is the requested name, whatever name the built table has. An earlier table under
        // that key is deleted, so its pointers must not be kept across requests.
        StoreTable(m_formsetTables, name, std::move(built), table);
        return {};
    }
    if (!name.empty() && name[0] == L'+' && m_tableHooks.scriptTableXml) {
        std::wstring xml;
        if (m_tableHooks.scriptTableXml(context, name.substr(1), xml) && !xml.empty()) {
            auto built = std::make_unique<kEditTable>(name);
            kResult res = built->LoadFromXml(xml);
            // A parse failure returns the loader's own message and stores nothing. A missing
            // script table or empty XML ends in message 7028 instead.
            if (res.Failed())
                return res;
            StoreTable(m_formsetTables, name, std::move(built), table);
            return {};
        }
    }
    kResult res(0);
    res.AddMessage(7028);
    return res;
}

// Takes "#table#form!item" or "#table#item": the item's current value is looked up as a code in
// the table, and the text of that row is the name wanted. Failures here carry no message.
kResult CGlobalsMgr::ResolveIndirectTableName(const kParentResources& context, const std::wstring& name,
                                              std::wstring& resolved)
{
    resolved.clear();
    // The search starts at 1 to pass the leading mark; "#Pick" has no second one and fails.
    const size_t second = name.size() > 1 ? name.find(L'#', 1) : std::wstring::npos;
    if (name.empty() || name[0] != L'#' || second == std::wstring::npos)
        return kResult(0);
    const std::wstring tableName = name.substr(1, second - 1);
    const kEditTable* table = nullptr;
    // The name between the marks holds no #, so this call cannot come back into this method.
    if (GetEditTableByName(context, tableName, table).Failed() || !table)
        return kResult(0);
    if (table->GetCount() > 0) {
        const std::wstring itemPart = name.substr(second + 1);
        std::wstring form, item = itemPart;
        if (const size_t bang = itemPart.find(L'!'); bang != std::wstring::npos) {
            form = itemPart.substr(0, bang);
            item = itemPart.substr(bang + 1);
        }
        std::wstring value;
        if (m_tableHooks.formItemValue && m_tableHooks.formItemValue(context, form, item, value)) {
            // With the value "1" and a row "1, Colors", the result is "Colors". The bounds check
            // covers a value that is not among the codes.
            const int row = table->FindCode(value);
            if (row >= 0 && size_t(row) < table->GetTexts().size())
                resolved = table->GetTexts()[size_t(row)];
        }
    }
    return kResult(resolved.empty() ? 0 : 1);
}

// Deletes the tables, which ends the life of pointers handed out. With the name emptied too, the
// next lookup for a named formset loads again.
void CGlobalsMgr::ClearFormsetTables()
{
    m_formsetTables.clear();
    m_formsetTablesName.clear();
}

void CGlobalsMgr::LoadFormsetTables(const kParentResources& context)
{
    ClearFormsetTables();
    const std::wstring formset = m_tableHooks.formsetFileName ? m_tableHooks.formsetFileName(context) : std::wstring();
    std::wstring text;
    if (!formset.empty() && m_tableHooks.systemFormText)
        text = m_tableHooks.systemFormText(context, L"Formset Tables");
    // The text file is a fallback for a formset whose form gave no text. A name with a folder or
    // drive part is refused, so the lookup stays inside the forms folder.
    if (text.empty() && CFormsetRegistry::IsBareFormsetName(formset)) {
        const size_t dot = formset.rfind(L'.');
        // Named as the formset is, in whatever letter case the folder holds it.
        const std::wstring file = FindEntryAnyCase(
            m_formsets.GetFormsFolder(), (dot == std::wstring::npos ? formset : formset.substr(0, dot)) + L".txt");
        std::string bytes;
        std::wstring reason;
        if (!file.empty() && FileUtil::ReadSmallFile(file, bytes, reason))
            text = DecodeTableBytes(bytes);
    }
    // The name is recorded even when no text was found, so a formset without tables is not
    // searched for again at each lookup.
    m_formsetTablesName = formset;
    std::wstring plain;
    // Splitting and rejoining turns the various line endings into plain newlines and drops blank
    // lines before parsing.
    for (const std::wstring& line : RichTextLines(text)) {
        if (line.empty())
            continue;
        plain += line;
        plain += L'\n';
    }
    ParseTableText(plain, true, m_formsetTables);
}

// On success the caller gets the manager's own cursor, placed inside the matching ruleset. The
// next call moves it or loads another document into it, so it must be used before then.
kResult CGlobalsMgr::GetEditingRule(const kParentResources& context, const std::wstring& ruleset, XmlCursor*& rules)
{
    rules = nullptr;
    const std::wstring formset = m_tableHooks.formsetFileName ? m_tableHooks.formsetFileName(context) : std::wstring();
    if (!GlobalUtil::EqualsNoCase(formset, m_editingRulesName)) {
        m_editingRules = XmlCursor();
        m_editingRulesName.clear();
        std::wstring text;
        if (!formset.empty() && m_tableHooks.systemFormText)
            text = m_tableHooks.systemFormText(context, L"Edit Rules");
        // Set whatever the text holds, so missing or malformed rules are not read again while the
        // formset stays the same.
        m_editingRulesName = formset;
        m_editingRules.SetDoc(RtfToPlainText(text));
    }
    if (GlobalUtil::EqualsNoCase(formset, m_editingRulesName)) {
        // The cursor stands where the last caller left it; without the reset, rulesets before that
        // point would be missed.
        m_editingRules.ResetPos();
        if (m_editingRules.FindElem() && m_editingRules.IntoElem()) {
            while (m_editingRules.FindElem(L"Ruleset")) {
                // Ruleset names must match in letter case, unlike formset names.
                if (m_editingRules.GetAttrib(L"Name") == ruleset) {
                    m_editingRules.IntoElem();
                    rules = &m_editingRules;
                    return {};
                }
            }
        }
    }
    return NotFound(ruleset);
}

// Tries the caption, then the code name, then the name of the matching property below the formset
// offset, and last the bare number.
std::wstring CGlobalsMgr::GetPropertyDisplayName(uint16_t id) const
{
    for (const ShapePropertyRow& row : ShapePropertyTable) {
        if (row.id != id)
            continue;
        if (row.captionId != 0) {
            std::wstring caption = LoadResString(uint32_t(row.captionId));
            if (!caption.empty())
                return caption;
        }
        if (row.codeName && *row.codeName)
            return row.codeName;
    }
    // With the offset at 34464, 34481 is shown as the formset value of property 17. The largest
    // 16-bit id leaves 31071, below the offset, so the recursion goes one level deep at most.
    if (id > ShapeProp::FormsetOffset)
        return L"Formset value of: " + GetPropertyDisplayName(uint16_t(id - ShapeProp::FormsetOffset));
    return L"Property ID " + std::to_wstring(id);
}

void CGlobalsMgr::CopyFormsetTablesAsXsd()
{
    // The schema covers whatever the map holds now, including sub-tables and built tables. Nothing
    // is loaded here, so before the first lookup the clipboard is left alone.
    const std::wstring text = BuildTablesXsd(m_formsetTables);
    if (!text.empty() && m_clipboardWriter)
        m_clipboardWriter(text);
}

std::wstring CGlobalsMgr::GetProgramSubfolder(int kind) const
{
    switch (kind) {
    case 1: return m_systemFolder;
    case 3: return m_formsFolder;
    case 4: return FileUtil::JoinPath(m_systemFolder, L"formtools");
    case 5: return FileUtil::JoinPath(m_systemFolder, L"symbols");
    case 6: return FileUtil::JoinPath(m_systemFolder, L"symbdev");
    case 9: return FileUtil::JoinPath(m_systemFolder, L"ppt");
    case 10: return m_imgFolder;
    case 11: return FileUtil::JoinPath(m_systemFolder, L"script");
    // Numbers without a case of their own, such as 2 or 7, give the install folder.
    default: return m_installFolder;
    }
}
