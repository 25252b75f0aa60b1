#pragma once
// kEditTable: a named table of three parallel text columns (code, text, extra).
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/k_result.h"

class kEditTable {
public:
    kEditTable() = default;
    explicit kEditTable(std::wstring name) : m_name(std::move(name)) {}
    virtual ~kEditTable() = default;

    const std::wstring& GetName() const { return m_name; }
    void SetName(std::wstring name) { m_name = std::move(name); }
    int GetCount() const { return int(m_codes.size()); }
    void Clear();
    void AddRow(std::wstring code, std::wstring text, std::wstring extra = {});
    // Removes the row at index (nothing for an index outside the code column).
    void RemoveRow(int index);

    const std::vector<std::wstring>& GetCodes() const { return m_codes; }
    const std::vector<std::wstring>& GetTexts() const { return m_texts; }
    const std::vector<std::wstring>& GetExtras() const { return m_extras; }

    // Replaces name and columns by those of other.
    void Copy(const kEditTable& other);

    // Index of the first row whose code (text) equals the argument exactly; -1 when none.
    int FindCode(std::wstring_view code) const;
    int FindText(std::wstring_view text) const;

    // Code and text of a row (text empty when the text column is shorter); an index
    // outside the code column throws std::invalid_argument.
    void GetEntry(int index, std::wstring& code, std::wstring& text) const;

    // A new table named name + "##" + value holding, in order, the rows whose extra
    // column equals value exactly; null when none matches.
    std::unique_ptr<kEditTable> CreateSubTable(std::wstring_view value) const;

    // Empties the columns and adds one row per element ITEM under the root element
    // (code = attribute CODE, text = the element's text, extra empty). A text that is
    // not well-formed XML gives a failure with message 7029 (and a log line); the table
    // is then empty.
    kResult LoadFromXml(std::wstring_view xml);

private:
    std::wstring m_name;
    std::vector<std::wstring> m_codes;
    std::vector<std::wstring> m_texts;
    std::vector<std::wstring> m_extras;
};
