/*
 * Edits Word files through their XML trees: the package is read, the main document and its
 * headers, footers and notes are parsed into stories, and methods change those trees in place
 * until Save writes them back. Searches walk the stories in order, main document first, and return
 * live nodes, FindStart for bookmarks and FindShape for shapes. Table works on a w:tbl node inside
 * such a tree, so it must not outlive the Document or its next Open. Names of bookmarks and shapes
 * are compared after lowering, and new ids are taken above the highest one in the stories.
 */
#include "platform/ooxml/word/word_document.h"

#include <algorithm>
#include <cstdio>
#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>

namespace ooxml::word {

namespace {

// Compares the part of the name after the colon, so w:p and a:p both count as "p". Callers that
// need one of the two must look at the surroundings.
bool IsTag(pugi::xml_node n, const char* local)
{
    const char* name = n.name();
    const char* colon = std::strchr(name, ':');
    return std::strcmp(colon ? colon + 1 : name, local) == 0;
}

std::string Lower(std::string_view s) { return LowerAscii(s); }

// Run properties in the order the schema gives them (w:rPrChange last).
const char* const kRunPropertyOrder[] = {
    "rStyle", "rFonts",     "b",        "bCs",       "i",          "iCs",       "caps",  "smallCaps", "strike",
    "dstrike", "outline",   "shadow",   "emboss",    "imprint",    "noProof",   "snapToGrid", "vanish", "webHidden",
    "color",  "spacing",    "w",        "kern",      "position",   "sz",        "szCs",  "highlight", "u",
    "effect", "bdr",        "shd",      "fitText",   "vertAlign",  "rtl",       "cs",    "em",        "lang",
    "eastAsianLayout", "specVanish", "oMath"};

// The rank is the index in the table: rFonts gives 1, b gives 2, color 18, sz 23. A name not in
// the table gets the table's length and so ranks after all known properties, which keeps
// w:rPrChange last.
size_t RunPropertyRank(std::string_view local)
{
    size_t i = 0;
    while (i < std::size(kRunPropertyOrder) && local != kRunPropertyOrder[i])
        ++i;
    return i;
}

std::string_view LocalName(pugi::xml_node n)
{
    const char* name = n.name();
    const char* colon = std::strchr(name, ':');
    return colon ? colon + 1 : name;
}

// Adds w:<local> to rPr before the first property the schema puts after it.
pugi::xml_node InsertRunProperty(pugi::xml_node rPr, const char* local)
{
    const std::string tag = std::string("w:") + local;
    const size_t rank = RunPropertyRank(local);
    // With rFonts (1) and sz (23) present, adding b (2) passes over rFonts and goes in before sz.
    // Text and comment nodes have no rank and are skipped.
    for (auto c : rPr.children())
        if (c.type() == pugi::node_element && RunPropertyRank(LocalName(c)) > rank)
            return rPr.insert_child_before(tag.c_str(), c);
    return rPr.append_child(tag.c_str());
}

// The next node in document order after n, within root.
pugi::xml_node NextInOrder(pugi::xml_node n, pugi::xml_node root, bool descend = true)
{
    // With descend false the children of n are stepped over, which is how a caller skips a subtree
    // it has already dealt with.
    if (descend && n.first_child())
        return n.first_child();
    // Climbs until an ancestor has a next sibling. Stopping at root keeps the walk inside the
    // subtree, even when root itself has siblings; a copied row is walked this way without running
    // into what follows it.
    while (n && n != root) {
        if (n.next_sibling())
            return n.next_sibling();
        n = n.parent();
    }
    return {};
}

// Appends text to a run as w:t pieces separated by w:br.
void AppendText(pugi::xml_node run, std::string_view text)
{
    size_t start = 0;
    while (true) {
        size_t br = text.find_first_of("\r\n", start);
        // For "a\r\nb" the first piece is "a", then one w:br is written, both break characters are
        // skipped and "b" follows. A text ending in a break gives a last empty piece, which adds
        // no w:t, and an empty text leaves the run without children.
        const std::string_view piece = text.substr(start, br == std::string_view::npos ? std::string_view::npos : br - start);
        if (!piece.empty()) {
            auto t = run.append_child("w:t");
            // Without this attribute a reader may trim leading and trailing spaces of the piece.
            t.append_attribute("xml:space") = "preserve";
            t.text().set(std::string(piece).c_str());
        }
        if (br == std::string_view::npos)
            break;
        run.append_child("w:br");
        start = br + 1;
        // Counts "\r\n" as a single break; otherwise the "\n" would be found next and add a second
        // w:br.
        if (text[br] == '\r' && start < text.size() && text[start] == '\n')
            ++start;
    }
}

// Reads direct children only, so text of runs nested deeper, as in a text box, is not included.
// Breaks come back as "\r", whichever of "\r", "\n" or "\r\n" AppendText was given.
std::string RunText(pugi::xml_node run)
{
    std::string out;
    for (auto c : run.children()) {
        if (IsTag(c, "t"))
            out += c.text().get();
        else if (IsTag(c, "br") || IsTag(c, "cr"))
            out += "\r";
        else if (IsTag(c, "tab"))
            out += "\t";
    }
    return out;
}

// The runs between start and end in document order (not runs nested in collected runs).
std::vector<pugi::xml_node> RunsBetween(pugi::xml_node start, pugi::xml_node end, pugi::xml_node root)
{
    std::vector<pugi::xml_node> runs;
    // Starts after the start marker and stops at end. A null end never matches, so the walk then
    // goes on to the end of root.
    for (pugi::xml_node n = NextInOrder(start, root); n && n != end;) {
        if (IsTag(n, "r")) {
            runs.push_back(n);
            // Not descending into a collected run means no entry lies inside another one. A caller
            // can thus remove the runs one by one without touching a node that has gone with its
            // parent.
            n = NextInOrder(n, root, false);
        } else {
            n = NextInOrder(n, root);
        }
    }
    return runs;
}

void Serialize(const pugi::xml_document& doc, std::string& out)
{
    std::ostringstream s;
    // Raw format adds no indentation or line breaks, so no new whitespace gets between the
    // elements of the document.
    doc.save(s, "", pugi::format_raw);
    out = s.str();
}

} // namespace

// The low byte of the input is red, while the hex text starts with red: 0x332211 gives "112233".
// Bits above the lowest 24 are ignored, and six digits plus the terminator fit the buffer.
std::string WordColorHex(uint32_t bgr)
{
    char buf[8];
    std::snprintf(buf, sizeof buf, "%02X%02X%02X", bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF);
    return buf;
}

Document::Document() = default;
Document::~Document() = default;

bool Document::Open(const std::filesystem::path& path, std::string* error, const PackageLimits& limits)
{
    // Cleared before the package is read, so a failed open leaves no stories of the former
    // document. Nodes and tables taken from it are invalid from here on.
    m_stories.clear();
    m_name = path.filename().string();
    return m_package.Open(path, error, limits) && Load(error);
}

bool Document::OpenBytes(std::string_view bytes, std::string* error, const PackageLimits& limits)
{
    m_stories.clear();
    return m_package.OpenBytes(bytes, error, limits) && Load(error);
}

// Fills m_stories from the opened package. The main part is loaded first and must parse; methods
// that append to the body rely on it being m_stories.front().
bool Document::Load(std::string* error)
{
    const std::string main = m_package.MainPart();
    const std::string type = m_package.ContentType(main);
    // The content type decides, not the file extension. A template's type holds
    // "wordprocessingml.template" instead and is refused here.
    if (main.empty() || type.find("wordprocessingml.document") == std::string::npos) {
        if (error)
            *error = "not a Word document";
        return false;
    }
    auto load = [&](const std::string& part) {
        auto bytes = m_package.ReadPart(part);
        if (!bytes)
            return false;
        auto doc = std::make_unique<pugi::xml_document>();
        // The extra flag keeps whitespace that is the sole content of an element. Without it a w:t
        // holding one space would load empty and two words would run together after saving.
        if (!doc->load_buffer(bytes->data(), bytes->size(), pugi::parse_default | pugi::parse_ws_pcdata_single))
            return false;
        // Each tree sits behind its own pointer, so nodes handed out stay valid when the vector of
        // stories grows.
        m_stories.push_back(Story{m_package.PartName(part), std::move(doc)});
        return true;
    };
    if (!load(main)) {
        if (error)
            *error = "damaged document part";
        return false;
    }
    for (const auto& r : m_package.Relationships(main)) {
        if (r.external)
            continue;
        if (r.type == reltype::kHeader || r.type == reltype::kFooter || r.type == reltype::kFootnotes ||
            r.type == reltype::kEndnotes) {
            // Relationship targets are relative to the part that owns them, so they are resolved
            // against the main part before the package is asked for them.
            const std::string part = Package::ResolveTarget(main, r.target);
            if (!part.empty() && m_package.HasPart(part))
                load(part);  // a damaged story is left out
        }
    }
    return true;
}

// Writes the stories back into the package first, whether or not they were edited, since edits
// live in the trees alone until then. Parts that are not stories, such as styles, are changed in
// the package directly and need no step here.
bool Document::Save(const std::filesystem::path& path, std::string* error)
{
    for (const auto& s : m_stories) {
        std::string bytes;
        Serialize(*s.xml, bytes);
        m_package.WritePart(s.part, std::move(bytes));
    }
    return m_package.Save(path, error);
}

// Collects the names over all stories in lowered sort order. Of names that differ in case only,
// the first one met is kept with its spelling.
std::vector<std::string> Document::Bookmarks() const
{
    std::vector<std::string> names;
    for (const auto& s : m_stories) {
        auto root = s.xml->document_element();
        for (pugi::xml_node n = root; n; n = NextInOrder(n, root)) {
            if (n.type() == pugi::node_element && IsTag(n, "bookmarkStart")) {
                std::string name = n.attribute("w:name").as_string();
                // Names starting with an underscore are Word's hidden bookmarks, such as _GoBack,
                // and are not listed. FindStart still finds them when asked by name.
                if (name.empty() || name[0] == '_')
                    continue;
                if (std::none_of(names.begin(), names.end(), [&](const std::string& x) { return Lower(x) == Lower(name); }))
                    names.push_back(std::move(name));
            }
        }
    }
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) { return Lower(a) < Lower(b); });
    return names;
}

// Returns the first bookmarkStart with this name, in story order and then document order, or a
// null node. When end is given it receives the matching bookmarkEnd, or a null node if there is
// none.
pugi::xml_node Document::FindStart(std::string_view name, pugi::xml_node* end) const
{
    const std::string want = Lower(name);
    for (const auto& s : m_stories) {
        auto root = s.xml->document_element();
        for (pugi::xml_node n = root; n; n = NextInOrder(n, root)) {
            if (n.type() != pugi::node_element || !IsTag(n, "bookmarkStart") || Lower(n.attribute("w:name").as_string()) != want)
                continue;
            const std::string id = n.attribute("w:id").as_string();
            if (end) {
                *end = {};
                // The two markers are tied by w:id and not by name, and the end may lie in another
                // paragraph. The search therefore goes forward from the start through the rest of
                // the same story.
                for (pugi::xml_node m = NextInOrder(n, root); m; m = NextInOrder(m, root))
                    if (m.type() == pugi::node_element && IsTag(m, "bookmarkEnd") && id == m.attribute("w:id").as_string()) {
                        *end = m;
                        break;
                    }
            }
            return n;
        }
    }
    return {};
}

bool Document::Exists(std::string_view name) const { return bool(FindStart(name, nullptr)); }

// Gives nullopt for an unknown bookmark and an empty string for one that spans no text. Texts of
// the runs are joined directly, with nothing put between paragraphs.
std::optional<std::string> Document::BookmarkText(std::string_view name) const
{
    pugi::xml_node end;
    auto start = FindStart(name, &end);
    if (!start)
        return std::nullopt;
    auto root = start.root();
    std::string out;
    for (auto r : RunsBetween(start, end, root))
        out += RunText(r);
    return out;
}

// Replaces the runs of the range by one new run and removes both markers, so the bookmark no
// longer exists afterwards and a second call with the same name returns false.
bool Document::SetBookmarkText(std::string_view name, std::string_view text)
{
    pugi::xml_node end;
    auto start = FindStart(name, &end);
    if (!start)
        return false;
    // The old runs are collected before the new one is inserted. Collected later, the new run
    // would lie in the range and be deleted with the others.
    auto runs = RunsBetween(start, end, start.root());
    // The new text takes the formatting of the first run in the range. This is a node inside that
    // run, so it has to be copied before the old runs are removed.
    pugi::xml_node props;
    if (!runs.empty())
        props = runs.front().child("w:rPr");
    // The new run goes where the range starts; inside a paragraph, or into the first one.
    pugi::xml_node run;
    if (IsTag(start.parent(), "p")) {
        run = start.parent().insert_child_after("w:r", start);
    } else {
        // A marker may stand between paragraphs, directly in the body for instance, where a run is
        // not allowed. The first paragraph after it takes the run.
        pugi::xml_node p = NextInOrder(start, start.root());
        while (p && !IsTag(p, "p"))
            p = NextInOrder(p, start.root());
        if (!p)
            return false;
        // Paragraph properties must come first in a w:p, so the run goes right behind w:pPr when
        // there is one.
        run = p.child("w:pPr") ? p.insert_child_after("w:r", p.child("w:pPr")) : p.prepend_child("w:r");
    }
    if (props)
        run.append_copy(props);
    AppendText(run, text);
    for (auto r : runs)
        r.parent().remove_child(r);
    // The markers go last because start was needed until now, as the place for the run and as the
    // root of the search.
    start.parent().remove_child(start);
    if (end)
        end.parent().remove_child(end);
    return true;
}

// Sets colour and weight on each run in the range and leaves the bookmark in place. A range
// without runs still counts as success; only an unknown name returns false.
bool Document::FormatBookmark(std::string_view name, uint32_t bgrColor, bool bold)
{
    pugi::xml_node end;
    auto start = FindStart(name, &end);
    if (!start)
        return false;
    for (auto r : RunsBetween(start, end, start.root())) {
        auto rpr = r.child("w:rPr");
        if (!rpr)
            rpr = r.prepend_child("w:rPr");
        // The old values are removed first, so a repeated call does not pile up elements. With
        // bold false no w:b is written, and the weight then comes from the style; SetCellText in
        // contrast switches bold off outright.
        rpr.remove_child("w:color");
        rpr.remove_child("w:b");
        if (bold)
            InsertRunProperty(rpr, "b");
        InsertRunProperty(rpr, "color").append_attribute("w:val") = WordColorHex(bgrColor).c_str();
    }
    return true;
}

// Accepts 1 to 40 bytes, starting with a letter, then letters, digits and underscores. Bytes from
// 0x80 up count as letters so that UTF-8 names pass; a two-byte letter uses two of the 40. A
// leading underscore is refused.
bool Document::IsValidBookmarkName(std::string_view name)
{
    if (name.empty() || name.size() > 40)
        return false;
    auto alpha = [](unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c >= 0x80; };
    if (!alpha(name[0]))
        return false;
    return std::all_of(name.begin(), name.end(), [&](unsigned char c) { return alpha(c) || (c >= '0' && c <= '9') || c == '_'; });
}

// Adds an empty bookmark, with both markers side by side, at the end of the main document. It
// refuses a name that is already in use in some story, rather than moving that bookmark as
// AddRectangle does.
bool Document::AddBookmarkAtEnd(std::string_view name)
{
    if (!IsValidBookmarkName(name) || m_stories.empty())
        return false;
    if (pugi::xml_node old = FindStart(name, nullptr))
        return false;
    auto body = m_stories.front().xml->document_element().child("w:body");
    if (!body)
        return false;
    // The id must be new across all stories: with ids 0 and 3 present the result is 4, and with
    // none it is 0.
    int id = 0;
    for (const auto& s : m_stories) {
        auto root = s.xml->document_element();
        for (pugi::xml_node n = root; n; n = NextInOrder(n, root))
            if (n.type() == pugi::node_element && IsTag(n, "bookmarkStart"))
                id = std::max(id, n.attribute("w:id").as_int() + 1);
    }
    pugi::xml_node p = body.last_child();
    // The section properties must stay the last child of the body, so a new paragraph goes in
    // before them. After a table or another element it is appended instead.
    if (!p || !IsTag(p, "p"))
        p = p && IsTag(p, "sectPr") ? body.insert_child_before("w:p", p) : body.append_child("w:p");
    auto s = p.append_child("w:bookmarkStart");
    s.append_attribute("w:id") = id;
    s.append_attribute("w:name") = std::string(name).c_str();
    p.append_child("w:bookmarkEnd").append_attribute("w:id") = id;
    return true;
}

// Removes the markers and keeps the text between them.
bool Document::DeleteBookmark(std::string_view name)
{
    pugi::xml_node end;
    auto start = FindStart(name, &end);
    if (!start)
        return false;
    start.parent().remove_child(start);
    if (end)
        end.parent().remove_child(end);
    return true;
}

bool Document::IsColumnBookmark(std::string_view name) const
{
    auto start = FindStart(name, nullptr);
    return start && start.attribute("w:colFirst") && start.attribute("w:colLast");
}

// Returns the innermost table around the bookmark's start, as the climb stops at the first w:tbl.
// The result is null for an unknown bookmark or one outside a table.
std::unique_ptr<Table> Document::TableOfBookmark(std::string_view name)
{
    auto start = FindStart(name, nullptr);
    for (auto n = start; n; n = n.parent())
        if (IsTag(n, "tbl"))
            return std::make_unique<Table>(n);
    return nullptr;
}

// Gives the column counted from 1, or 0 when the bookmark is unknown or not in a table cell.
int Document::ColumnOfBookmark(std::string_view name) const
{
    auto start = FindStart(name, nullptr);
    if (!start)
        return 0;
    // A bookmark over a table column names it by w:colFirst.
    if (start.attribute("w:colFirst"))
        return start.attribute("w:colFirst").as_int() + 1;
    for (auto n = start; n; n = n.parent()) {
        if (IsTag(n, "tc")) {
            int col = 1;
            // Counts the cells before this one in its row. A merged cell counts once, however many
            // grid columns it spans.
            for (auto c = n.previous_sibling(); c; c = c.previous_sibling())
                if (IsTag(c, "tc"))
                    ++col;
            return col;
        }
    }
    return 0;
}

// Rows count from 1. Only direct children are looked at, so rows of a table nested in a cell are
// not counted. A row out of range gives a null node, which behaves as one without children.
pugi::xml_node Table::Row(int row) const
{
    int i = 0;
    for (auto r : m_tbl.children())
        if (IsTag(r, "tr") && ++i == row)
            return r;
    return {};
}

int Table::RowCount() const
{
    int n = 0;
    for (auto r : m_tbl.children())
        n += IsTag(r, "tr");
    return n;
}

// Takes the number from the table grid, which is not affected by merged cells. Without grid
// columns the cells of the first row are counted.
int Table::ColumnCount() const
{
    int n = 0;
    for (auto c : m_tbl.child("w:tblGrid").children())
        n += IsTag(c, "gridCol");
    return n ? n : ColumnCount(1);
}

void Table::Delete()
{
    if (m_tbl && m_tbl.parent())
        m_tbl.parent().remove_child(m_tbl);
    // The handle is emptied because its node is gone. Later calls on this object then see a table
    // without rows and return 0, false or an empty text.
    m_tbl = {};
}

int Table::ColumnCount(int row) const
{
    int n = 0;
    for (auto c : Row(row).children())
        n += IsTag(c, "tc");
    return n;
}

// Appends a copy of the last row, so the new row keeps its cell widths, borders and run
// formatting. A table without rows has nothing to copy and gives false.
bool Table::AddRow()
{
    pugi::xml_node last = m_tbl.last_child();
    while (last && !IsTag(last, "tr"))
        last = last.previous_sibling();
    if (!last)
        return false;
    auto copy = m_tbl.insert_copy_after(last, last);
    // Bookmarks are not copied; texts emptied.
    std::vector<pugi::xml_node> drop;
    // Markers are only collected here and removed after the walk, since NextInOrder still needs
    // the current node. Left in the copy, they would repeat the names and ids of the last row's
    // bookmarks.
    for (pugi::xml_node n = copy; n; n = NextInOrder(n, copy)) {
        if (n.type() == pugi::node_element && (IsTag(n, "bookmarkStart") || IsTag(n, "bookmarkEnd")))
            drop.push_back(n);
        if (n.type() == pugi::node_element && IsTag(n, "t"))
            n.text().set("");
    }
    for (auto n : drop)
        n.parent().remove_child(n);
    return true;
}

// Replaces the content of a cell, with row and column counted from 1; false means there is no such
// cell. The first paragraph stays with its own properties, and the text takes the formatting of
// that paragraph's first run, except bold.
bool Table::SetCellText(int row, int column, std::string_view text)
{
    int i = 0;
    pugi::xml_node cell;
    for (auto c : Row(row).children())
        if (IsTag(c, "tc") && ++i == column) {
            cell = c;
            break;
        }
    if (!cell)
        return false;
    pugi::xml_node p = cell.child("w:p");
    if (!p)
        p = cell.append_child("w:p");
    pugi::xml_node props;
    std::vector<pugi::xml_node> runs;
    for (auto r : p.children())
        if (IsTag(r, "r"))
            runs.push_back(r);
    if (!runs.empty())
        props = runs.front().child("w:rPr");
    auto run = p.append_child("w:r");
    // The text is set not bold outright, also over a bold style.
    pugi::xml_node rPr = props ? run.append_copy(props) : run.append_child("w:rPr");
    rPr.remove_child("w:b");
    pugi::xml_node before;
    // The schema wants w:rStyle and w:rFonts ahead of w:b. This finds the last of the two, so that
    // w:b goes right after it, or to the front when neither is there.
    for (auto c : rPr.children())
        if (IsTag(c, "rStyle") || IsTag(c, "rFonts"))
            before = c;
    pugi::xml_node b = before ? rPr.insert_child_after("w:b", before) : rPr.prepend_child("w:b");
    b.append_attribute("w:val") = "0";
    AppendText(run, text);
    // Safe to do only now, as props pointed into the first of these runs and has been copied
    // above.
    for (auto r : runs)
        p.remove_child(r);
    // Further paragraphs of the cell go.
    for (auto q = p.next_sibling(); q;) {
        // The successor is read before q is removed, since a removed node has no sibling to go on
        // to. Elements other than paragraphs, such as nested tables, stay in the cell.
        auto next = q.next_sibling();
        if (IsTag(q, "p"))
            cell.remove_child(q);
        q = next;
    }
    return true;
}

// Joins the texts of all runs in the cell, also of nested tables, with nothing between paragraphs.
// A cell that does not exist gives the same empty string as an empty one.
std::string Table::CellText(int row, int column) const
{
    int i = 0;
    for (auto c : Row(row).children())
        if (IsTag(c, "tc") && ++i == column) {
            std::string out;
            for (pugi::xml_node n = c; n; n = NextInOrder(n, c))
                if (n.type() == pugi::node_element && IsTag(n, "r"))
                    out += RunText(n);
            return out;
        }
    return {};
}

namespace {

// An inch has 914400 EMU and 72 points, so a point has 12700.
constexpr double kEmuPerPoint = 12700.0;
constexpr const char* kNsWp = "http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing";
constexpr const char* kNsA = "http://schemas.openxmlformats.org/drawingml/2006/main";
constexpr const char* kNsPic = "http://schemas.openxmlformats.org/drawingml/2006/picture";
constexpr const char* kNsR = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

bool IsElement(pugi::xml_node n, const char* local) { return n.type() == pugi::node_element && IsTag(n, local); }

// The run holding a shape, and the mc:AlternateContent around it when there is one.
pugi::xml_node ShapeRun(pugi::xml_node anchor)
{
    for (auto n = anchor; n; n = n.parent())
        if (IsElement(n, "r"))
            return n;
    return {};
}

// Declares the prefix on the root element so that elements added anywhere below can use it. A
// prefix that is already declared there is left as it is.
void EnsureNamespace(pugi::xml_node root, const char* prefix, const char* uri)
{
    const std::string attr = std::string("xmlns:") + prefix;
    if (!root.attribute(attr.c_str()))
        root.append_attribute(attr.c_str()) = uri;
}

} // namespace

// The name sits on docPr, but the node returned is the anchor or inline around it, which holds
// position, size and content. A match with another parent is passed over and the search goes on.
// For a name used twice the first in document order wins.
pugi::xml_node Document::FindShape(std::string_view name) const
{
    const std::string want = Lower(name);
    for (const auto& s : m_stories) {
        auto root = s.xml->document_element();
        for (pugi::xml_node n = root; n; n = NextInOrder(n, root)) {
            if (!IsElement(n, "docPr") || Lower(n.attribute("name").as_string()) != want)
                continue;
            auto anchor = n.parent();
            if (IsElement(anchor, "anchor") || IsElement(anchor, "inline"))
                return anchor;
        }
    }
    return {};
}

bool Document::HasShape(std::string_view name) const { return bool(FindShape(name)); }

// Converts EMU to points: an offset of 914400 gives 72. Missing elements read as 0, so an inline
// shape, which has no position, reports left and top 0. Offsets are relative to whatever the
// anchor's relativeFrom names.
std::optional<ShapeBox> Document::ShapeBoxOf(std::string_view name) const
{
    auto a = FindShape(name);
    if (!a)
        return std::nullopt;
    ShapeBox box;
    box.left = a.child("wp:positionH").child("wp:posOffset").text().as_llong() / kEmuPerPoint;
    box.top = a.child("wp:positionV").child("wp:posOffset").text().as_llong() / kEmuPerPoint;
    box.width = a.child("wp:extent").attribute("cx").as_llong() / kEmuPerPoint;
    box.height = a.child("wp:extent").attribute("cy").as_llong() / kEmuPerPoint;
    return box;
}

std::string Document::ShapeText(std::string_view name) const
{
    auto a = FindShape(name);
    std::string out;
    for (pugi::xml_node n = a; n; n = NextInOrder(n, a)) {
        // The separator is added in front of a paragraph once some text exists. Paragraphs "A", ""
        // and "B" give "A\r\rB", while empty paragraphs ahead of the first text leave no trace. An
        // unknown shape gives an empty string.
        if (IsElement(n, "p") && !out.empty())
            out += "\r";
        if (IsElement(n, "t"))
            out += n.text().get();
    }
    return out;
}

// Drops the VML fallback of the shape's run so that only the edited DrawingML remains.
static void DropFallback(pugi::xml_node anchor)
{
    for (auto n = anchor; n; n = n.parent()) {
        if (IsElement(n, "AlternateContent")) {
            pugi::xml_node choice = n.child("mc:Choice");
            // The drawing is moved out in front of the wrapper before the wrapper is removed.
            // Moving keeps the same nodes, so the anchor the caller holds in that drawing remains
            // usable; a copy would leave it pointing at deleted nodes.
            pugi::xml_node drawing = choice.child("w:drawing");
            if (drawing)
                n.parent().insert_move_before(drawing, n);
            n.parent().remove_child(n);
            return;
        }
    }
}

// Rebuilds the text box with one paragraph and one run, so line breaks in the text become w:br and
// not paragraphs. Former formatting and bookmarks inside the box are lost. A shape without a text
// box gives false.
bool Document::SetShapeText(std::string_view name, std::string_view text)
{
    auto a = FindShape(name);
    if (!a)
        return false;
    DropFallback(a);
    pugi::xml_node content;
    for (pugi::xml_node n = a; n; n = NextInOrder(n, a))
        if (IsElement(n, "txbxContent")) {
            content = n;
            break;
        }
    if (!content)
        return false;
    while (content.first_child())
        content.remove_child(content.first_child());
    auto run = content.append_child("w:p").append_child("w:r");
    AppendText(run, text);
    return true;
}

bool Document::RenameShape(std::string_view name, std::string_view newName)
{
    auto a = FindShape(name);
    if (!a)
        return false;
    DropFallback(a);
    a.child("wp:docPr").attribute("name").set_value(std::string(newName).c_str());
    return true;
}

// A shape may be stored twice, as DrawingML and as fallback, so the whole AlternateContent goes
// when there is one; otherwise the w:drawing goes. The run around it stays, possibly empty.
bool Document::DeleteShape(std::string_view name)
{
    auto a = FindShape(name);
    if (!a)
        return false;
    pugi::xml_node holder = a;
    for (auto n = a; n; n = n.parent())
        if (IsElement(n, "AlternateContent"))
            holder = n;
    if (holder == a)
        holder = a.parent();  // w:drawing
    holder.parent().remove_child(holder);
    return true;
}

// Returns one more than the highest id on such elements in all stories: ids 3 and 7 give 8. With
// none present it returns 1.
int Document::NextId(const char* tag, const char* attribute) const
{
    int id = 0;
    for (const auto& s : m_stories) {
        auto root = s.xml->document_element();
        for (pugi::xml_node n = root; n; n = NextInOrder(n, root))
            if (IsElement(n, tag))
                id = std::max(id, n.attribute(attribute).as_int() + 1);
    }
    return std::max(id, 1);
}

// Puts a PNG or JPEG behind the text, in the paragraph that holds anchorShape. The box is in
// points and measured from the same origin as that shape's own position.
bool Document::AddPicture(const std::filesystem::path& file, const ShapeBox& box, std::string_view anchorShape,
                          std::string* error)
{
    auto fail = [&](const char* why) {
        if (error)
            *error = why;
        return false;
    };
    auto anchor = FindShape(anchorShape);
    if (!anchor)
        return fail("no such shape");
    std::ifstream in(file, std::ios::binary);
    char magic[4] = {};
    in.read(magic, 4);
    std::string ext;
    // The type comes from the first bytes and not from the file name. A file that cannot be read
    // leaves the buffer zeroed and is refused as not a picture.
    if (std::memcmp(magic, "\x89PNG", 4) == 0)
        ext = "png";
    else if (uint8_t(magic[0]) == 0xFF && uint8_t(magic[1]) == 0xD8)
        ext = "jpeg";
    else
        return fail("not a picture");
    if (box.width <= 0 || box.height <= 0)
        return fail("empty box");
    const std::string main = m_stories.front().part;
    // Relationship ids belong to a single part. The picture must be registered with the story that
    // holds the anchor, as a header cannot use an id of the main document.
    Story* story = nullptr;
    for (auto& s : m_stories)
        for (pugi::xml_node n = s.xml->document_element(); n && !story; n = NextInOrder(n, s.xml->document_element()))
            if (n == anchor)
                story = &s;
    if (!story)
        return fail("no story");
    const std::string media = m_package.UniquePartName("word/media/picture", "." + ext);
    m_package.SetDefaultContentType(ext, ext == "png" ? "image/png" : "image/jpeg");
    // The bytes are taken now: callers remove prepared files right after.
    in.seekg(0);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    m_package.WritePart(media, std::move(bytes));
    // The target is written relative to the word folder: a part such as word/media/picture1.png
    // becomes media/picture1.png.
    const std::string rid = m_package.AddRelationship(story->part, reltype::kImage,
                                                      media.substr(media.find('/') + 1));
    auto root = story->xml->document_element();
    EnsureNamespace(root, "wp", kNsWp);
    EnsureNamespace(root, "a", kNsA);
    EnsureNamespace(root, "pic", kNsPic);
    EnsureNamespace(root, "r", kNsR);

    // Lowest z-order: below every other anchor of the story.
    long long lowest = 1;
    for (pugi::xml_node n = root; n; n = NextInOrder(n, root))
        if (IsElement(n, "anchor"))
            lowest = std::min(lowest, n.attribute("relativeHeight").as_llong());
    const int id = NextId("docPr", "id");
    // Rounds to whole EMU, as these values must be integers: 72.5 points become 920750.
    const auto emu = [](double pt) { return std::to_string((long long)std::llround(pt * kEmuPerPoint)); };
    // Taking over the anchor's reference frame lets a caller pass coordinates read with
    // ShapeBoxOf. An anchor without a position falls back to the page.
    const std::string fromH = anchor.child("wp:positionH").attribute("relativeFrom").as_string("page");
    const std::string fromV = anchor.child("wp:positionV").attribute("relativeFrom").as_string("page");

    pugi::xml_node holderRun = ShapeRun(anchor);
    // The picture gets its own run in front of the shape's run, so the two stay separate and
    // DeleteShape on one does not touch the other.
    pugi::xml_node run = holderRun ? holderRun.parent().insert_child_before("w:r", holderRun) : pugi::xml_node();
    if (!run)
        return fail("shape outside a paragraph");
    auto a = run.append_child("w:drawing").append_child("wp:anchor");
    for (const char* d : {"distT", "distB", "distL", "distR"})
        a.append_attribute(d) = 0;
    a.append_attribute("simplePos") = 0;
    // With heights 5 and 9 in the story, lowest stays at its starting value 1 and 0 is written.
    // The clamp keeps the attribute from going negative.
    a.append_attribute("relativeHeight") = std::max(0LL, lowest - 1);
    a.append_attribute("behindDoc") = 1;
    a.append_attribute("locked") = 0;
    a.append_attribute("layoutInCell") = 1;
    a.append_attribute("allowOverlap") = 1;
    // The schema fixes the order of the children of wp:anchor: simplePos, the two positions,
    // extent, effectExtent, wrapping, docPr, frame properties, graphic. Word may report a file as
    // damaged when they are out of order, so new elements must keep to it.
    auto sp = a.append_child("wp:simplePos");
    sp.append_attribute("x") = 0;
    sp.append_attribute("y") = 0;
    auto ph = a.append_child("wp:positionH");
    ph.append_attribute("relativeFrom") = fromH.c_str();
    ph.append_child("wp:posOffset").text().set(emu(box.left).c_str());
    auto pv = a.append_child("wp:positionV");
    pv.append_attribute("relativeFrom") = fromV.c_str();
    pv.append_child("wp:posOffset").text().set(emu(box.top).c_str());
    auto ex = a.append_child("wp:extent");
    ex.append_attribute("cx") = emu(box.width).c_str();
    ex.append_attribute("cy") = emu(box.height).c_str();
    auto ee = a.append_child("wp:effectExtent");
    for (const char* e : {"l", "t", "r", "b"})
        ee.append_attribute(e) = 0;
    a.append_child("wp:wrapNone");
    auto dp = a.append_child("wp:docPr");
    dp.append_attribute("id") = id;
    dp.append_attribute("name") = ("Picture " + std::to_string(id)).c_str();
    a.append_child("wp:cNvGraphicFramePr");
    auto gd = a.append_child("a:graphic").append_child("a:graphicData");
    gd.append_attribute("uri") = kNsPic;
    auto pic = gd.append_child("pic:pic");
    auto nv = pic.append_child("pic:nvPicPr");
    auto cnv = nv.append_child("pic:cNvPr");
    cnv.append_attribute("id") = 0;
    cnv.append_attribute("name") = file.filename().string().c_str();
    nv.append_child("pic:cNvPicPr");
    auto bf = pic.append_child("pic:blipFill");
    // This id links the drawing to the image part through the relationship added above.
    bf.append_child("a:blip").append_attribute("r:embed") = rid.c_str();
    bf.append_child("a:stretch").append_child("a:fillRect");
    auto spPr = pic.append_child("pic:spPr");
    auto xf = spPr.append_child("a:xfrm");
    auto off = xf.append_child("a:off");
    off.append_attribute("x") = 0;
    off.append_attribute("y") = 0;
    auto ext2 = xf.append_child("a:ext");
    ext2.append_attribute("cx") = emu(box.width).c_str();
    ext2.append_attribute("cy") = emu(box.height).c_str();
    auto geom = spPr.append_child("a:prstGeom");
    geom.append_attribute("prst") = "rect";
    geom.append_child("a:avLst");
    return true;
}

// Adds an invisible rectangle with an empty text box, in front of the other anchors of the same
// story. With a bookmark name given, that bookmark is placed inside the box, ready to be filled by
// name.
bool Document::AddRectangle(const ShapeBox& box, std::string_view anchorShape, std::string_view bookmark,
                            std::string* name, std::string* error)
{
    auto fail = [&](const char* why) {
        if (error)
            *error = why;
        return false;
    };
    auto anchor = FindShape(anchorShape);
    if (!anchor)
        return fail("no such shape");
    if (!bookmark.empty() && !IsValidBookmarkName(bookmark))
        return fail("bad bookmark name");
    // Removed before the new markers are written, because FindStart returns the first match and
    // would otherwise keep finding the old place. Only marker nodes go, so the anchor found above
    // stays valid.
    if (!bookmark.empty())
        DeleteBookmark(bookmark);  // as Word's Add moves a bookmark of that name
    pugi::xml_node holderRun = ShapeRun(anchor);
    if (!holderRun)
        return fail("shape outside a paragraph");
    // The first child of the document can be a comment or processing instruction, so the first
    // element is looked for.
    pugi::xml_node root = holderRun.root().first_child();
    while (root && root.type() != pugi::node_element)
        root = root.next_sibling();
    EnsureNamespace(root, "wp", kNsWp);
    EnsureNamespace(root, "a", kNsA);
    EnsureNamespace(root, "wps", "http://schemas.microsoft.com/office/word/2010/wordprocessingShape");
    EnsureNamespace(root, "mc", "http://schemas.openxmlformats.org/markup-compatibility/2006");
    long long highest = 0;
    for (pugi::xml_node n = root; n; n = NextInOrder(n, root))
        if (IsElement(n, "anchor"))
            highest = std::max(highest, n.attribute("relativeHeight").as_llong());
    const int id = NextId("docPr", "id");
    const auto emu = [](double pt) { return std::to_string((long long)std::llround(pt * kEmuPerPoint)); };
    auto run = holderRun.parent().insert_child_after("w:r", holderRun);
    // wps shapes are an extension to the base format, so they are wrapped in a Choice that names
    // the required namespace. No Fallback is written; a later SetShapeText or RenameShape takes
    // the wrapper away through DropFallback.
    auto choice = run.append_child("mc:AlternateContent").append_child("mc:Choice");
    choice.append_attribute("Requires") = "wps";
    auto a = choice.append_child("w:drawing").append_child("wp:anchor");
    for (const char* d : {"distT", "distB", "distL", "distR"})
        a.append_attribute(d) = 0;
    a.append_attribute("simplePos") = 0;
    // One above the highest anchor found: heights 5 and 9 give 10, and a story without anchors
    // gives 1.
    a.append_attribute("relativeHeight") = highest + 1;
    a.append_attribute("behindDoc") = 0;
    a.append_attribute("locked") = 0;
    a.append_attribute("layoutInCell") = 1;
    a.append_attribute("allowOverlap") = 1;
    auto sp = a.append_child("wp:simplePos");
    sp.append_attribute("x") = 0;
    sp.append_attribute("y") = 0;
    auto ph = a.append_child("wp:positionH");
    ph.append_attribute("relativeFrom") = anchor.child("wp:positionH").attribute("relativeFrom").as_string("page");
    ph.append_child("wp:posOffset").text().set(emu(box.left).c_str());
    auto pv = a.append_child("wp:positionV");
    pv.append_attribute("relativeFrom") = anchor.child("wp:positionV").attribute("relativeFrom").as_string("page");
    pv.append_child("wp:posOffset").text().set(emu(box.top).c_str());
    auto ex = a.append_child("wp:extent");
    ex.append_attribute("cx") = emu(box.width).c_str();
    ex.append_attribute("cy") = emu(box.height).c_str();
    a.append_child("wp:wrapNone");
    auto dp = a.append_child("wp:docPr");
    dp.append_attribute("id") = id;
    // The shape is named by its id in digits, and the same text is handed back through name, so
    // the caller can pass it on to the other shape methods.
    dp.append_attribute("name") = std::to_string(id).c_str();
    auto gd = a.append_child("a:graphic").append_child("a:graphicData");
    gd.append_attribute("uri") = "http://schemas.microsoft.com/office/word/2010/wordprocessingShape";
    auto wsp = gd.append_child("wps:wsp");
    wsp.append_child("wps:cNvSpPr");
    auto spPr = wsp.append_child("wps:spPr");
    auto xf = spPr.append_child("a:xfrm");
    auto off = xf.append_child("a:off");
    off.append_attribute("x") = 0;
    off.append_attribute("y") = 0;
    auto e2 = xf.append_child("a:ext");
    e2.append_attribute("cx") = emu(box.width).c_str();
    e2.append_attribute("cy") = emu(box.height).c_str();
    auto geom = spPr.append_child("a:prstGeom");
    geom.append_attribute("prst") = "rect";
    geom.append_child("a:avLst");
    // Writes a white fill with alpha 0, which is fully transparent. It serves both the area and
    // the outline.
    auto clear = [](pugi::xml_node parent) {
        auto c = parent.append_child("a:solidFill").append_child("a:srgbClr");
        c.append_attribute("val") = "FFFFFF";
        c.append_child("a:alpha").append_attribute("val") = 0;
    };
    // The order matters here as well: in the shape properties the fill comes after the geometry
    // and before the outline.
    clear(spPr);
    clear(spPr.append_child("a:ln"));
    // A text box needs at least one paragraph, even when no bookmark is put into it.
    auto p = wsp.append_child("wps:txbx").append_child("w:txbxContent").append_child("w:p");
    if (!bookmark.empty()) {
        const int bid = NextId("bookmarkStart", "w:id");
        auto bs = p.append_child("w:bookmarkStart");
        bs.append_attribute("w:id") = bid;
        bs.append_attribute("w:name") = std::string(bookmark).c_str();
        p.append_child("w:bookmarkEnd").append_attribute("w:id") = bid;
    }
    wsp.append_child("wps:bodyPr");
    if (name)
        *name = std::to_string(id);
    return true;
}

// Appends the body of another document to this one, with its images, links and missing styles.
// Headers, footers and notes of the other file are not copied, and its section settings are left
// out, so the page setup here stays.
bool Document::InsertFileAtEnd(const std::filesystem::path& file, bool pageBreak, std::string* error)
{
    Document other;
    if (!other.Open(file, error))
        return false;
    if (m_stories.empty())
        return false;
    Story& mine = m_stories.front();
    auto body = mine.xml->document_element().child("w:body");
    auto theirs = other.m_stories.front().xml->document_element().child("w:body");
    if (!body || !theirs) {
        if (error)
            *error = "no body";
        return false;
    }
    // Namespaces the incoming content uses.
    for (auto attr : other.m_stories.front().xml->document_element().attributes())
        if (std::string_view(attr.name()).substr(0, 6) == "xmlns:")
            if (!mine.xml->document_element().attribute(attr.name()))
                mine.xml->document_element().append_attribute(attr.name()) = attr.value();
    // An incoming bookmark takes over its name.
    for (const auto& name : other.Bookmarks())
        DeleteBookmark(name);
    // Both bases are fixed before anything is copied. Incoming ids are shifted by the base: with 7
    // as the highest id here the base is 8, and an incoming 0 becomes 8 and 3 becomes 11. A start
    // and its end move by the same amount and so stay a pair.
    const int bookmarkBase = NextId("bookmarkStart", "w:id");
    const int drawingBase = NextId("docPr", "id");
    // Content goes in front of the body's section properties, which must remain last; without them
    // it is appended.
    pugi::xml_node sectPr = body.child("w:sectPr");
    auto place = [&](pugi::xml_node n) {
        return sectPr ? body.insert_copy_before(n, sectPr) : body.append_copy(n);
    };
    if (pageBreak) {
        pugi::xml_document tmp;
        // An empty paragraph that starts a page (readers differ on a lone break run).
        auto p = tmp.append_child("w:p");
        p.append_child("w:pPr").append_child("w:pageBreakBefore");
        // The body gets a deep copy, so the temporary document may end with this block.
        place(p);
    }
    const std::string theirMain = other.m_stories.front().part;
    const auto theirRels = other.m_package.Relationships(theirMain);
    // Maps relationship ids of the other file to new ones here. An image used several times is
    // therefore copied once, and later uses get the same new id.
    std::map<std::string, std::string> relMap;
    for (pugi::xml_node child = theirs.first_child(); child; child = child.next_sibling()) {
        if (IsElement(child, "sectPr"))
            continue;
        pugi::xml_node copy = place(child);
        for (pugi::xml_node n = copy; n; n = NextInOrder(n, copy)) {
            if (n.type() != pugi::node_element)
                continue;
            if (IsTag(n, "bookmarkStart") || IsTag(n, "bookmarkEnd"))
                n.attribute("w:id").set_value(bookmarkBase + n.attribute("w:id").as_int());
            if (IsTag(n, "docPr"))
                n.attribute("id").set_value(drawingBase + n.attribute("id").as_int());
            if (IsTag(n, "numPr"))
                n.parent().remove_child(n);  // numbering is not merged
            for (auto attr : n.attributes()) {
                const std::string_view an = attr.name();
                // These attributes carry relationship ids, which mean something only within their
                // own part. Left unchanged, an rId5 would point to whatever this document has
                // under that id.
                if (an != "r:embed" && an != "r:id" && an != "r:link")
                    continue;
                const std::string old = attr.value();
                auto mapped = relMap.find(old);
                if (mapped == relMap.end()) {
                    std::string id;
                    for (const auto& r : theirRels) {
                        if (r.id != old)
                            continue;
                        // An external target, such as a hyperlink, needs only a new entry with the
                        // same address. An image needs its part copied too, under a name not yet
                        // used in this package.
                        if (r.external) {
                            id = m_package.AddRelationship(mine.part, r.type, r.target, true);
                        } else if (r.type == reltype::kImage) {
                            const std::string src = Package::ResolveTarget(theirMain, r.target);
                            const auto dot = src.rfind('.');
                            const std::string ext = dot == std::string::npos ? "" : src.substr(dot);
                            const std::string dst = m_package.UniquePartName("word/media/inserted", ext);
                            if (m_package.CopyPart(other.m_package, src, dst))
                                id = m_package.AddRelationship(mine.part, r.type, dst.substr(dst.find('/') + 1));
                        }
                    }
                    mapped = relMap.emplace(old, id).first;
                }
                attr.set_value(mapped->second.c_str());
            }
        }
    }
    // Styles missing here come along.
    std::string myStylesPart, theirStylesPart;
    // The styles part is not among the stories, so it is found through the relationships of each
    // main part and read from the package.
    for (const auto& r : m_package.Relationships(mine.part))
        if (r.type == reltype::kStyles)
            myStylesPart = Package::ResolveTarget(mine.part, r.target);
    for (const auto& r : theirRels)
        if (r.type == reltype::kStyles)
            theirStylesPart = Package::ResolveTarget(theirMain, r.target);
    if (!myStylesPart.empty() && !theirStylesPart.empty()) {
        auto a = m_package.ReadPart(myStylesPart), b = other.m_package.ReadPart(theirStylesPart);
        pugi::xml_document da, db;
        // Both parts must be readable and parse; otherwise the styles are left as they are and the
        // insertion still succeeds.
        if (a && b && da.load_buffer(a->data(), a->size()) && db.load_buffer(b->data(), b->size())) {
            std::set<std::string> have;
            for (auto st : da.document_element().children("w:style"))
                have.insert(st.attribute("w:styleId").as_string());
            // A style id present in both files keeps the definition it has here, so inserted text
            // with that style takes on the look of this document.
            for (auto st : db.document_element().children("w:style"))
                if (!have.count(st.attribute("w:styleId").as_string()))
                    da.document_element().append_copy(st);
            std::string bytes;
            Serialize(da, bytes);
            m_package.WritePart(myStylesPart, std::move(bytes));
        }
    }
    return true;
}

} // namespace ooxml::word
