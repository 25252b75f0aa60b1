#pragma once
// Named tables of codes and texts: the text format shared by the system tables file and
// a formset's tables, the system tables cache, and the tables as XML Schema simple
// types.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "core/edit_table.h"
#include "core/k_result.h"

class kParentResources;

using EditTableMap = std::map<std::wstring, std::unique_ptr<kEditTable>>;

// Adds the sections of text to tables (sections of one name merge). In formset tables a
// row starting with ";" is a comment.
void ParseTableText(std::wstring_view text, bool formsetTables, EditTableMap& tables);
// Bytes of a tables file as text: UTF-8 when valid, else Windows-1252.
std::wstring DecodeTableBytes(std::string_view bytes);

// One simpleType per table, codes and texts escaped so that any table gives a
// well-formed schema fragment. Empty when there are no tables.
std::wstring BuildTablesXsd(const EditTableMap& tables);

class CSystemTables {
public:
    // The tables file ("&SysFldr" + "qlmtables.txt" unless set).
    void SetFilePath(std::wstring path) { m_path = std::move(path); }
    // The table of that name, loading the file on the first request that finds no
    // tables; null when there is none.
    const kEditTable* GetSystemTableByName(const std::wstring& name);
    // The same with the failure: 7025 when the file cannot be read, 7026 when it holds
    // no table of that name.
    kResult GetSystemTableByName(const std::wstring& name, const kEditTable*& table);
    size_t GetCount() const { return m_tables.size(); }
    void Clear() { m_tables.clear(); }

private:
    std::wstring m_path;
    EditTableMap m_tables;
};

// The system table listed for a numbered shape property; empty when the property has
// none.
std::wstring SystemTableOfProperty(uint16_t id);

// What the case-document layer gives the tables; it installs these. Every function may
// be empty, which reads as "nothing there".
struct TableDocumentHooks {
    // The formset file name of the context's document.
    std::function<std::wstring(const kParentResources&)> formsetFileName;
    // The text of the first rich-text item of the formset master's system form of that
    // name (a copy of the form, its layers unpacked); empty when there is none.
    std::function<std::wstring(const kParentResources&, const std::wstring& form)> systemFormText;
    // The table of a form's dynamic rows: the form found near the context's scene by
    // name, its row helper and the item description; null when any is missing.
    std::function<std::unique_ptr<kEditTable>(const kParentResources&, const std::wstring& form,
                                              const std::wstring& itemSpec)>
        dynamicRowsTable;
    // The table XML the document's script builds for the name (without "+"); false when
    // the script is not ready or there is no script manager.
    std::function<bool(const kParentResources&, const std::wstring& name, std::wstring& xml)> scriptTableXml;
    // The value text of the form item named item (compared without regard to case) on
    // the form of that name near the context's scene, or on the current scene when form
    // is empty; false when there is no such form or item.
    std::function<bool(const kParentResources&, const std::wstring& form, const std::wstring& item,
                       std::wstring& value)>
        formItemValue;
};
