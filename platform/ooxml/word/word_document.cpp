#include "platform/ooxml/word/word_document.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <sstream>

namespace ooxml::word {

namespace {

bool IsTag(pugi::xml_node n, const char* local)
{
    const char* name = n.name();
    const char* colon = std::strchr(name, ':');
    return std::strcmp(colon ? colon + 1 : name, local) == 0;
}

std::string Lower(std::string_view s) { return LowerAscii(s); }

// The next node in document order after n, within root.
pugi::xml_node NextInOrder(pugi::xml_node n, pugi::xml_node root, bool descend = true)
{
    if (descend && n.first_child())
        return n.first_child();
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
        const std::string_view piece = text.substr(start, br == std::string_view::npos ? std::string_view::npos : br - start);
        if (!piece.empty()) {
            auto t = run.append_child("w:t");
            t.append_attribute("xml:space") = "preserve";
            t.text().set(std::string(piece).c_str());
        }
        if (br == std::string_view::npos)
            break;
        run.append_child("w:br");
        start = br + 1;
        if (text[br] == '\r' && start < text.size() && text[start] == '\n')
            ++start;
    }
}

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
    for (pugi::xml_node n = NextInOrder(start, root); n && n != end;) {
        if (IsTag(n, "r")) {
            runs.push_back(n);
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
    doc.save(s, "", pugi::format_raw);
    out = s.str();
}

} // namespace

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
    m_stories.clear();
    return m_package.Open(path, error, limits) && Load(error);
}

bool Document::OpenBytes(std::string_view bytes, std::string* error, const PackageLimits& limits)
{
    m_stories.clear();
    return m_package.OpenBytes(bytes, error, limits) && Load(error);
}

bool Document::Load(std::string* error)
{
    const std::string main = m_package.MainPart();
    const std::string type = m_package.ContentType(main);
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
        if (!doc->load_buffer(bytes->data(), bytes->size(), pugi::parse_default | pugi::parse_ws_pcdata_single))
            return false;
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
            const std::string part = Package::ResolveTarget(main, r.target);
            if (!part.empty() && m_package.HasPart(part))
                load(part);  // a damaged story is left out
        }
    }
    return true;
}

bool Document::Save(const std::filesystem::path& path, std::string* error)
{
    for (const auto& s : m_stories) {
        std::string bytes;
        Serialize(*s.xml, bytes);
        m_package.WritePart(s.part, std::move(bytes));
    }
    return m_package.Save(path, error);
}

std::vector<std::string> Document::Bookmarks() const
{
    std::vector<std::string> names;
    for (const auto& s : m_stories) {
        auto root = s.xml->document_element();
        for (pugi::xml_node n = root; n; n = NextInOrder(n, root)) {
            if (n.type() == pugi::node_element && IsTag(n, "bookmarkStart")) {
                std::string name = n.attribute("w:name").as_string();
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

bool Document::SetBookmarkText(std::string_view name, std::string_view text)
{
    pugi::xml_node end;
    auto start = FindStart(name, &end);
    if (!start)
        return false;
    auto runs = RunsBetween(start, end, start.root());
    pugi::xml_node props;
    if (!runs.empty())
        props = runs.front().child("w:rPr");
    // The new run goes where the range starts; inside a paragraph, or into the first one.
    pugi::xml_node run;
    if (IsTag(start.parent(), "p")) {
        run = start.parent().insert_child_after("w:r", start);
    } else {
        pugi::xml_node p = NextInOrder(start, start.root());
        while (p && !IsTag(p, "p"))
            p = NextInOrder(p, start.root());
        if (!p)
            return false;
        run = p.child("w:pPr") ? p.insert_child_after("w:r", p.child("w:pPr")) : p.prepend_child("w:r");
    }
    if (props)
        run.append_copy(props);
    AppendText(run, text);
    for (auto r : runs)
        r.parent().remove_child(r);
    start.parent().remove_child(start);
    if (end)
        end.parent().remove_child(end);
    return true;
}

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
        rpr.remove_child("w:color");
        rpr.remove_child("w:b");
        if (bold)
            rpr.append_child("w:b");
        rpr.append_child("w:color").append_attribute("w:val") = WordColorHex(bgrColor).c_str();
    }
    return true;
}

bool Document::IsValidBookmarkName(std::string_view name)
{
    if (name.empty() || name.size() > 40)
        return false;
    auto alpha = [](unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c >= 0x80; };
    if (!alpha(name[0]))
        return false;
    return std::all_of(name.begin(), name.end(), [&](unsigned char c) { return alpha(c) || (c >= '0' && c <= '9') || c == '_'; });
}

bool Document::AddBookmarkAtEnd(std::string_view name)
{
    if (!IsValidBookmarkName(name) || m_stories.empty())
        return false;
    if (pugi::xml_node old = FindStart(name, nullptr))
        return false;
    auto body = m_stories.front().xml->document_element().child("w:body");
    if (!body)
        return false;
    int id = 0;
    for (const auto& s : m_stories) {
        auto root = s.xml->document_element();
        for (pugi::xml_node n = root; n; n = NextInOrder(n, root))
            if (n.type() == pugi::node_element && IsTag(n, "bookmarkStart"))
                id = std::max(id, n.attribute("w:id").as_int() + 1);
    }
    pugi::xml_node p = body.last_child();
    if (!p || !IsTag(p, "p"))
        p = p && IsTag(p, "sectPr") ? body.insert_child_before("w:p", p) : body.append_child("w:p");
    auto s = p.append_child("w:bookmarkStart");
    s.append_attribute("w:id") = id;
    s.append_attribute("w:name") = std::string(name).c_str();
    p.append_child("w:bookmarkEnd").append_attribute("w:id") = id;
    return true;
}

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

std::unique_ptr<Table> Document::TableOfBookmark(std::string_view name)
{
    auto start = FindStart(name, nullptr);
    for (auto n = start; n; n = n.parent())
        if (IsTag(n, "tbl"))
            return std::make_unique<Table>(n);
    return nullptr;
}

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
            for (auto c = n.previous_sibling(); c; c = c.previous_sibling())
                if (IsTag(c, "tc"))
                    ++col;
            return col;
        }
    }
    return 0;
}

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
    m_tbl = {};
}

int Table::ColumnCount(int row) const
{
    int n = 0;
    for (auto c : Row(row).children())
        n += IsTag(c, "tc");
    return n;
}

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
    if (props)
        run.append_copy(props).remove_child("w:b");
    AppendText(run, text);
    for (auto r : runs)
        p.remove_child(r);
    // Further paragraphs of the cell go.
    for (auto q = p.next_sibling(); q;) {
        auto next = q.next_sibling();
        if (IsTag(q, "p"))
            cell.remove_child(q);
        q = next;
    }
    return true;
}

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

} // namespace ooxml::word
