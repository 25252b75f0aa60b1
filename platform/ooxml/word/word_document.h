#pragma once
// A Word document (.docx) opened for filling: bookmarks of every story, the text of a
// bookmark's range, its colour and weight, and the table a bookmark lies in. Texts are
// UTF-8; "\r\n" or "\r" in a text becomes a line break.
#include "platform/ooxml/package.h"

#include <pugixml.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ooxml::word {

class Table;

class Document {
public:
    Document();
    ~Document();
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;

    // Refuses what is not a Word package ("not a Word document").
    bool Open(const std::filesystem::path& path, std::string* error = nullptr, const PackageLimits& limits = {});
    bool OpenBytes(std::string_view bytes, std::string* error = nullptr, const PackageLimits& limits = {});
    bool Save(const std::filesystem::path& path, std::string* error = nullptr);

    // Names as Word lists them: alphabetical without regard to case, hidden names
    // (starting with "_") left out, every story (body, headers, footers, notes).
    std::vector<std::string> Bookmarks() const;
    bool Exists(std::string_view name) const;
    std::optional<std::string> BookmarkText(std::string_view name) const;
    // Replaces the range's text; the bookmark goes with it, as when Word replaces a
    // bookmark's whole range. False when there is no such bookmark.
    bool SetBookmarkText(std::string_view name, std::string_view text);
    // Colour as Word numbers it (red in the low byte) and bold, on every run of the range.
    bool FormatBookmark(std::string_view name, uint32_t bgrColor, bool bold);
    // Word's rule for new bookmark names: a letter first, then letters, digits and
    // "_", at most 40 characters.
    static bool IsValidBookmarkName(std::string_view name);
    bool AddBookmarkAtEnd(std::string_view name);
    // Removes the bookmark, leaving its text.
    bool DeleteBookmark(std::string_view name);
    // True when the bookmark marks table columns (w:colFirst / w:colLast).
    bool IsColumnBookmark(std::string_view name) const;

    // The table whose cell holds the bookmark, or nullptr.
    std::unique_ptr<Table> TableOfBookmark(std::string_view name);
    // 1-based column of the cell holding the bookmark (colFirst), 0 when not in a table.
    int ColumnOfBookmark(std::string_view name) const;

    Package& package() { return m_package; }

private:
    struct Story {
        std::string part;
        std::unique_ptr<pugi::xml_document> xml;
    };
    bool Load(std::string* error);
    pugi::xml_node FindStart(std::string_view name, pugi::xml_node* end) const;

    Package m_package;
    std::vector<Story> m_stories;
};

class Table {
public:
    explicit Table(pugi::xml_node tbl) : m_tbl(tbl) {}
    int RowCount() const;
    int ColumnCount(int row) const;
    // Copies the last row (its formatting and text) to the end; the copy's texts are emptied.
    bool AddRow();
    int ColumnCount() const;
    // Sets a cell's text (1-based), not bold; false when outside the table.
    bool SetCellText(int row, int column, std::string_view text);
    // Removes the table from its story.
    void Delete();
    std::string CellText(int row, int column) const;

private:
    pugi::xml_node Row(int row) const;
    pugi::xml_node m_tbl;
};

// Word's colour number (red in the low byte) as the hex text of w:color ("FF0000").
std::string WordColorHex(uint32_t bgr);

} // namespace ooxml::word
