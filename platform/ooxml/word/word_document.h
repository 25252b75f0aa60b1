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

// A floating shape's box in points, in its anchor's frame.
struct ShapeBox {
    double left = 0, top = 0, width = 0, height = 0;
};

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

    // ---- Floating shapes (DrawingML anchors; a VML fallback is dropped when edited),
    // by the name Word shows (wp:docPr name), any case, first in document order.
    bool HasShape(std::string_view name) const;
    std::optional<ShapeBox> ShapeBoxOf(std::string_view name) const;
    std::string ShapeText(std::string_view name) const;
    bool SetShapeText(std::string_view name, std::string_view text);
    bool RenameShape(std::string_view name, std::string_view newName);
    bool DeleteShape(std::string_view name);
    // Adds a picture from file (its bytes copied into the package), floating behind the text
    // (lowest z-order), at box in the frame of the anchor of shape anchorShape, anchored
    // in its paragraph. False with a reason when the file is not a PNG or JPEG picture.
    bool AddPicture(const std::filesystem::path& file, const ShapeBox& box, std::string_view anchorShape,
                    std::string* error = nullptr);
    // Adds an invisible rectangle (fill and line fully transparent) on top of the other
    // shapes, anchored as anchorShape, holding the bookmark in its text frame when one is
    // given. Its name is the decimal text of its identifier, returned in name.
    bool AddRectangle(const ShapeBox& box, std::string_view anchorShape, std::string_view bookmark,
                      std::string* name, std::string* error = nullptr);
    // Appends a page break and the body of another .docx: its styles missing here, its
    // pictures and hyperlinks, bookmark and drawing ids renumbered; an incoming bookmark
    // takes over its name. Numbering definitions are not merged.
    bool InsertFileAtEnd(const std::filesystem::path& file, bool pageBreak, std::string* error = nullptr);
    // The file name the document was opened from.
    std::string Name() const { return m_name; }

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
    pugi::xml_node FindShape(std::string_view name) const;  // the wp:anchor or wp:inline
    int NextId(const char* tag, const char* attribute) const;

    Package m_package;
    std::vector<Story> m_stories;
    std::string m_name;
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
