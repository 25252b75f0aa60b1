/*
 * Stores a table as three parallel columns, where one index names the same row in each. AddRow
 * extends all three together, and the code column alone decides the row count and which indexes
 * are valid. Loading and building sub-tables both go through AddRow, while the lookups scan from
 * the front, so the first of several equal entries wins.
 */
#include "core/edit_table.h"

#include <stdexcept>

#include "core/log.h"
#include "core/res_string.h"
#include "platform/xml/xml_cursor.h"

void kEditTable::Clear()
{
    m_codes.clear();
    m_texts.clear();
    m_extras.clear();
}

void kEditTable::AddRow(std::wstring code, std::wstring text, std::wstring extra)
{
    m_codes.push_back(std::move(code));
    m_texts.push_back(std::move(text));
    m_extras.push_back(std::move(extra));
}

void kEditTable::RemoveRow(int index)
{
    if (index < 0 || size_t(index) >= m_codes.size())
        return;
    m_codes.erase(m_codes.begin() + index);
    // Each remaining column is checked against its own length, as an index valid for the codes
    // need not be valid there.
    for (auto* column : {&m_texts, &m_extras})
        if (size_t(index) < column->size())
            column->erase(column->begin() + index);
}

void kEditTable::Copy(const kEditTable& other)
{
    if (this == &other)
        return;
    m_name = other.m_name;
    m_codes = other.m_codes;
    m_texts = other.m_texts;
    m_extras = other.m_extras;
}

int kEditTable::FindCode(std::wstring_view code) const
{
    for (size_t i = 0; i < m_codes.size(); ++i)
        if (m_codes[i] == code)
            return int(i);
    return -1;
}

int kEditTable::FindText(std::wstring_view text) const
{
    for (size_t i = 0; i < m_texts.size(); ++i)
        if (m_texts[i] == text)
            return int(i);
    return -1;
}

void kEditTable::GetEntry(int index, std::wstring& code, std::wstring& text) const
{
    if (index < 0 || size_t(index) >= m_codes.size())
        throw std::invalid_argument("kEditTable::GetEntry: index out of range");
    code = m_codes[size_t(index)];
    text = size_t(index) < m_texts.size() ? m_texts[size_t(index)] : std::wstring();
}

std::unique_ptr<kEditTable> kEditTable::CreateSubTable(std::wstring_view value) const
{
    std::unique_ptr<kEditTable> sub;
    for (size_t i = 0; i < m_codes.size(); ++i) {
        if (i >= m_extras.size() || m_extras[i] != value)
            continue;
        // The sub-table is created at the first match, so a value without rows leaves the pointer
        // null. Table "T" with value "g1" gives "T##g1".
        if (!sub)
            sub = std::make_unique<kEditTable>(m_name + L"##" + std::wstring(value));
        sub->AddRow(m_codes[i], i < m_texts.size() ? m_texts[i] : std::wstring(), m_extras[i]);
    }
    return sub;
}

kResult kEditTable::LoadFromXml(std::wstring_view xml)
{
    // Clearing before the parse is what leaves the table empty when the text is refused.
    Clear();
    XmlCursor doc;
    if (!doc.SetDoc(xml) || !doc.IsWellFormed()) {
        kResult res = KRESULT(0);
        std::wstring text = LoadResString(7029);
        res.AddMessageText(text, true);
        res.AddMessageText(doc.GetError(), false);
        res.Log(Log::ERR);
        return res;
    }
    // Moves to the root element and then inside it, so that the loop visits the root's children;
    // the root's own name is not checked.
    doc.FindElem();
    doc.IntoElem();
    while (doc.FindElem(L"ITEM"))
        AddRow(doc.GetAttrib(L"CODE"), doc.GetData());
    return kResult(1);
}
