#pragma once
// The server case list as the inbox reply gives it: columns and rows for the list view,
// positions of the cases saved under their number and their ID, and the metadata of
// one case (its ID, where it lives in the local cache, who holds it and where it goes
// back). The reply is untrusted: names that would leave the cache folder fail.
#include <map>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "caseservice/case_actions.h"

class CInboxModel {
public:
    struct Column {
        std::wstring title;
        int width = 120;
    };
    struct Row {
        std::vector<std::wstring> cells; // by column; cells[0] is the row's text
        int image = 0;                   // priority image (workflow mode)
        int caseNumber = 0;              // N of "/*/ValueList/case[N]"
    };

    // Takes a copy of the reply and builds the columns and rows; each listed case gets
    // the attribute "_index_" with its row.
    void Fill(const pugi::xml_document& reply, bool workflow);
    void Clear();

    const std::vector<Column>& Columns() const { return m_columns; }
    const std::vector<Row>& Rows() const { return m_rows; }
    const pugi::xml_document& Document() const { return m_doc; }

    // The row of the case saved under key (its number as text or its ID); -1 when none.
    int RowOfKey(const std::wstring& key) const;
    // The metadata of the case of a row; false, with each fault logged, when it is
    // incomplete or a name would leave the cache folder. uploadFolder is [Explorer]
    // FtpUploadFolder.
    bool GetCaseMetadata(int row, const std::wstring& cacheFolder, const std::wstring& uploadFolder,
                         ServerCaseMetadata& metadata) const;

    // "green", "amber", "red" (any case) give 1, 2, 3; anything else 0.
    static int PriorityImage(const std::wstring& value);

private:
    pugi::xml_document m_doc;
    std::vector<Column> m_columns;
    std::vector<Row> m_rows;
    std::map<std::wstring, pugi::xml_node> m_saved;
};
