#pragma once
// Named tables of codes and texts: the text format shared by the system tables file and
// a formset's tables, the system tables cache, and the tables as XML Schema simple
// types.
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "core/edit_table.h"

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
    size_t GetCount() const { return m_tables.size(); }

private:
    std::wstring m_path;
    EditTableMap m_tables;
};
