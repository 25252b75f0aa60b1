/*
 * Keeps an XML document as a pugixml tree with a position of three nodes in it: parent, main below
 * it and child below main. Finds move main or child, IntoElem and OutOfElem shift all three by a
 * level, and edits happen at main or child. Text to parse goes through ParseBuffer or ParseOwned
 * to Finish, which decides between success, a kept partial tree and an error. The tree is UTF-8,
 * so wide text is converted on the way in and out. Saved positions are node handles, so those
 * inside a subtree must go before it does.
 */
#include "platform/xml/xml_cursor.h"

#include "platform/win32/unicode.h"
#include "platform/xml/base64.h"
#include "platform/xml/byte_scan.h"

#include <pugixml.hpp>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <type_traits>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>


namespace {

// Blank text inside elements, comments, processing instructions, the declaration and the DOCTYPE
// all become nodes, so writing gives them back. parse_eol and parse_wconv_attribute are left out,
// so a CR LF in text stays two characters.
constexpr unsigned kParseFlags = pugi::parse_ws_pcdata | pugi::parse_cdata | pugi::parse_escapes |
                                 pugi::parse_comments | pugi::parse_pi | pugi::parse_declaration |
                                 pugi::parse_doctype;
// For documents that are only read (see LoadFile).
constexpr unsigned kReadingFlags = (kParseFlags & ~pugi::parse_ws_pcdata) | pugi::parse_ws_pcdata_single;
constexpr unsigned kFormat = pugi::format_raw | pugi::format_no_declaration;

struct StringWriter final : pugi::xml_writer {
    std::string& out;
    explicit StringWriter(std::string& s) : out(s) {}
    void write(const void* data, size_t size) override { out.append(static_cast<const char*>(data), size); }
};

inline bool IsElem(pugi::xml_node n) { return n.type() == pugi::node_element; }

// Whether a handle is empty, read from the handle itself (a pointer to the node) rather
// than through a library call: walks test this once per node.
static_assert(sizeof(pugi::xml_node) == sizeof(void*) && std::is_trivially_copyable_v<pugi::xml_node>);
static_assert(sizeof(pugi::xml_attribute) == sizeof(void*) && std::is_trivially_copyable_v<pugi::xml_attribute>);
template <class Handle>
inline bool Empty(const Handle& n)
{
    void* p;
    std::memcpy(&p, &n, sizeof p);
    return p == nullptr;
}
inline bool Same(const pugi::xml_node& a, const pugi::xml_node& b) { return std::memcmp(&a, &b, sizeof a) == 0; }
// An empty handle to copy (the library constructs one out of line).
const pugi::xml_node kNoNode;

// The element at n or after it among its siblings (type() is node_null past the end).
inline pugi::xml_node ElemFrom(pugi::xml_node n)
{
    for (; !Empty(n); n = n.next_sibling())
        if (n.type() == pugi::node_element)
            return n;
    return kNoNode;
}

inline pugi::xml_node NextElem(pugi::xml_node n) { return ElemFrom(n.next_sibling()); }
pugi::xml_node PrevElem(pugi::xml_node n)
{
    for (n = n.previous_sibling(); n && !IsElem(n); n = n.previous_sibling()) {}
    return n;
}
inline pugi::xml_node FirstElem(pugi::xml_node p) { return ElemFrom(p.first_child()); }

bool IsWhitespaceText(pugi::xml_node n)
{
    if (n.type() != pugi::node_pcdata)
        return false;
    for (const char* s = n.value(); *s; ++s)
        if (*s != ' ' && *s != '\t' && *s != '\r' && *s != '\n')
            return false;
    return true;
}

bool IsWithin(pugi::xml_node n, pugi::xml_node root)
{
    for (; n; n = n.parent())
        if (n == root)
            return true;
    return false;
}

bool IsNameStart(wchar_t c)
{
    // Looser than XML: any character above 0x7F may start a name. IsXmlName then takes out
    // surrogates, U+FFFE and U+FFFF.
    return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z') || c == L'_' || c == L':' || c > 0x7F;
}
bool IsNameChar(wchar_t c)
{
    return IsNameStart(c) || (c >= L'0' && c <= L'9') || c == L'-' || c == L'.';
}
bool IsXmlName(std::wstring_view name)
{
    if (name.empty() || !IsNameStart(name[0]))
        return false;
    for (wchar_t c : name)
        if (!IsNameChar(c) || c == 0xFFFE || c == 0xFFFF || (c >= 0xD800 && c <= 0xDFFF))
            return false;
    return true;
}

// Characters XML 1.0 cannot carry are dropped from text we write.
bool IsXmlChar(wchar_t c)
{
    // wchar_t may be signed; the cast makes a negative value a huge one, which the last bound
    // refuses.
    uint32_t u = uint32_t(c);
    if (u < 0x20)
        return u == 0x9 || u == 0xA || u == 0xD;
    return !(u >= 0xD800 && u <= 0xDFFF) && u != 0xFFFE && u != 0xFFFF && u <= 0x10FFFF;
}
std::string ToXmlUtf8(std::wstring_view text)
{
    bool clean = true;
    for (wchar_t c : text)
        if (!IsXmlChar(c)) {
            clean = false;
            break;
        }
    if (clean)
        return Unicode::ToUtf8(text);
    std::wstring copy;
    copy.reserve(text.size());
    for (wchar_t c : text)
        if (IsXmlChar(c))
            copy.push_back(c);
    return Unicode::ToUtf8(copy);
}

std::string U8(std::wstring_view s)
{
    // Fast path for ASCII names.
    std::string out;
    out.reserve(s.size());
    for (wchar_t c : s) {
        if (uint32_t(c) >= 0x80)
            return Unicode::ToUtf8(s);
        out.push_back(char(c));
    }
    return out;
}
std::wstring W(const char* s)
{
    // One pass finds the end and any non-ASCII byte; ASCII widens byte by byte.
    const char* e = s;
    for (; *e; ++e)
        if (uint8_t(*e) >= 0x80)
            return Unicode::FromUtf8(s);
    // Only bytes below 0x80 get here, so widening a signed char cannot change a value.
    return std::wstring(s, e);
}

// UTF-8 text (from the document) equals wide text, compared without converting.
bool SameText(const char* u8, std::wstring_view w)
{
    const auto* p = reinterpret_cast<const unsigned char*>(u8);
    // Walks both texts in step, one code point of UTF-8 against one wide character. The NUL at the
    // end of u8 differs from any other character and is no continuation byte, so a shorter u8
    // stops the walk with false.
    for (wchar_t wc : w) {
        const uint32_t c = uint32_t(wc);
        if (c < 0x80) {
            if (*p != c)
                return false;
            ++p;
            continue;
        }
        // One code point of the UTF-8 text.
        uint32_t u;
        int more;
        // The lead byte gives the length and the top bits: C3 A9 starts as 3 with one byte more,
        // and (3 << 6) | 0x29 is 0xE9.
        if (*p >= 0xF0 && *p < 0xF8) {
            u = *p & 0x07;
            more = 3;
        } else if (*p >= 0xE0) {
            u = *p & 0x0F;
            more = 2;
        } else if (*p >= 0xC0) {
            u = *p & 0x1F;
            more = 1;
        } else {
            return false;
        }
        ++p;
        for (; more; --more, ++p) {
            if ((*p & 0xC0) != 0x80)
                return false;
            u = (u << 6) | (*p & 0x3F);
        }
        if (u != c)
            return false;
    }
    // w is used up; u8 must be too, or "ab" would equal L"a".
    return *p == 0;
}

// The attribute of e whose name equals name.
pugi::xml_attribute FindAttrib(pugi::xml_node e, std::wstring_view name)
{
    for (pugi::xml_attribute a = e.first_attribute(); !Empty(a); a = a.next_attribute())
        if (SameText(a.name(), name))
            return a;
    return {};
}

// A pugixml writer into a file, through a buffer of its own.
struct FileWriter final : pugi::xml_writer {
    int fd;
    int err = 0;
    std::vector<char> buf;
    explicit FileWriter(int f) : fd(f) { buf.reserve(1 << 20); }
    void write(const void* data, size_t size) override
    {
        // What does not fit sends the buffered bytes out first. A block as large as the whole
        // buffer then goes straight to the file; buf is empty by that time, so the order of the
        // bytes holds.
        if (buf.size() + size > buf.capacity())
            Flush();
        if (size >= buf.capacity())
            Put(static_cast<const char*>(data), size);
        else
            buf.insert(buf.end(), static_cast<const char*>(data), static_cast<const char*>(data) + size);
    }
    void Flush()
    {
        Put(buf.data(), buf.size());
        buf.clear();
    }
    void Put(const char* p, size_t n)
    {
        // write may take fewer bytes than asked for, so the loop goes on with the rest, and an
        // interrupted call is tried again. Any other error stays in err and turns later calls into
        // no-ops; Save reads it at the end, as pugixml's print reports nothing.
        while (n && !err) {
            ssize_t w = ::write(fd, p, n);
            if (w < 0) {
                if (errno != EINTR)
                    err = errno;
                continue;
            }
            p += w;
            n -= size_t(w);
        }
    }
};

std::string NodeText(pugi::xml_node n)
{
    std::string s;
    StringWriter w(s);
    n.print(w, "", kFormat, pugi::encoding_utf8);
    return s;
}

// One step of a path: a name ("*" or empty for any) and an optional condition.
struct Step {
    std::string name;
    int index = 0;             // [n], 1-based
    std::string attr;          // [@attr...]
    std::string value;         // [@attr='value']
    bool hasValue = false;
    // index is not tested here, because it counts matches among siblings; FindStep does that.
    // Without hasValue the attribute only has to exist.
    bool Matches(pugi::xml_node n) const
    {
        if (!IsElem(n))
            return false;
        if (!name.empty() && name != "*" && std::strcmp(n.name(), name.c_str()) != 0)
            return false;
        if (!attr.empty()) {
            pugi::xml_attribute a = n.attribute(attr.c_str());
            if (!a || (hasValue && value != a.value()))
                return false;
        }
        return true;
    }
};

bool ParseStep(std::string_view text, Step& step)
{
    // Splits one step: "item" is a name alone, "item[3]" sets index to 3, and "item[@id='7']" sets
    // attr to id and value to 7. False means the text is malformed, and step may then be half
    // filled.
    size_t open = text.find('[');
    step.name = std::string(text.substr(0, open));
    if (open == std::string_view::npos)
        return true;
    if (text.back() != ']')
        return false;
    std::string_view cond = text.substr(open + 1, text.size() - open - 2);
    if (cond.empty())
        return false;
    if (cond[0] == '@') {
        size_t eq = cond.find('=');
        step.attr = std::string(cond.substr(1, eq == std::string_view::npos ? cond.npos : eq - 1));
        if (step.attr.empty())
            return false;
        if (eq != std::string_view::npos) {
            std::string_view v = cond.substr(eq + 1);
            if (v.size() < 2 || (v[0] != '\'' && v[0] != '"') || v.back() != v[0])
                return false;
            step.value = std::string(v.substr(1, v.size() - 2));
            step.hasValue = true;
        }
        return true;
    }
    int n = 0;
    for (char c : cond) {
        // The bound is tested before the next digit is added: 100000000 may still become
        // 1000000009, which fits an int, and a number of that size is refused if yet another digit
        // follows.
        if (c < '0' || c > '9' || n > 100000000)
            return false;
        n = n * 10 + (c - '0');
    }
    step.index = n;
    return n > 0;
}

// The element of parent matching the step: the index-th match, else the first match
// after `after` (from the first child when `after` is empty).
pugi::xml_node FindStep(pugi::xml_node parent, const Step& step, pugi::xml_node after)
{
    // An indexed step ignores `after`, so searching for "item[2]" again gives the same element
    // rather than the next one.
    if (step.index > 0) {
        int count = 0;
        for (pugi::xml_node n = FirstElem(parent); n; n = NextElem(n))
            if (step.Matches(n) && ++count == step.index)
                return n;
        return {};
    }
    for (pugi::xml_node n = after ? NextElem(after) : FirstElem(parent); n; n = NextElem(n))
        if (step.Matches(n))
            return n;
    return {};
}

// Next element after n in document order, not leaving `scope`.
pugi::xml_node NextInDocument(pugi::xml_node n, pugi::xml_node scope, bool descend)
{
    if (descend)
        if (pugi::xml_node c = FirstElem(n))
            return c;
    // Climbs until a node has a following element: with c inside b and d after b, c has none, so b
    // is asked and gives d. Reaching `scope` or passing the root ends the walk; an empty scope
    // means the whole document.
    while (n && n != scope) {
        if (pugi::xml_node s = NextElem(n))
            return s;
        n = n.parent();
    }
    return {};
}

// Offset of a character reference to U+0000 ("&#0;", "&#x00;", ...), which no XML
// text may hold and the parser would turn into the end of its text; npos when none.
// UTF-16 text is recognised by its byte-order mark.
size_t NulReference(const char* data, size_t size)
{
    size_t step = 1;
    bool bigEndian = false;
    if (size >= 2 && uint8_t(data[0]) == 0xFF && uint8_t(data[1]) == 0xFE)
        step = 2;
    else if (size >= 2 && uint8_t(data[0]) == 0xFE && uint8_t(data[1]) == 0xFF)
        step = 2, bigEndian = true;
    const auto* b = reinterpret_cast<const uint8_t*>(data);
    // -1 stands for a place past the end, so the look ahead below needs no bounds tests.
    auto unit = [&](size_t i) -> int {
        if (step == 1)
            return i < size ? b[i] : -1;
        if (2 * i + 1 >= size)
            return -1;
        return bigEndian ? (b[2 * i] << 8 | b[2 * i + 1]) : (b[2 * i] | b[2 * i + 1] << 8);
    };
    const size_t units = size / step;
    for (size_t i = 0; i < units; ++i) {
        if (step == 1) { // jump to the next '&'
            const void* amp = std::memchr(data + i, '&', size - i);
            if (!amp)
                break;
            i = size_t(static_cast<const char*>(amp) - data);
        }
        if (unit(i) != '&' || unit(i + 1) != '#')
            continue;
        size_t j = i + 2;
        if (unit(j) == 'x' || unit(j) == 'X')
            ++j;
        // At least one digit is needed and every one must be zero: "&#x00;" counts, "&#10;" and
        // "&#01;" do not.
        const size_t first = j;
        while (unit(j) == '0')
            ++j;
        if (j > first && unit(j) == ';')
            return i * step;
    }
    return std::string_view::npos;
}

// Whether a text starts with a UTF-16 byte-order mark (NulReference then reads it in
// units of two bytes).
bool StartsUtf16(const char* data, size_t size)
{
    return size >= 2 && ((uint8_t(data[0]) == 0xFF && uint8_t(data[1]) == 0xFE) ||
                         (uint8_t(data[0]) == 0xFE && uint8_t(data[1]) == 0xFF));
}

// Where the look for other markup starts (past a byte-order mark and the XML
// declaration); false when white space cannot be noise whatever follows.
bool NoisePrologue(const char* data, size_t size, size_t& from)
{
    size_t i = 0;
    if (size >= 3 && uint8_t(data[0]) == 0xEF && uint8_t(data[1]) == 0xBB && uint8_t(data[2]) == 0xBF)
        i = 3;
    from = i;
    // FE or FF among the first bytes points to UTF-16 or UTF-32, where single bytes say nothing
    // about characters.
    for (size_t k = i; k < i + 4 && k < size; ++k)
        if (uint8_t(data[k]) == 0xFE || uint8_t(data[k]) == 0xFF)
            return false;
    if (size - i >= 6 && std::memcmp(data + i, "<?xml", 5) == 0) {
        const size_t end = std::string_view(data + i, size - i).find("?>");
        if (end == std::string_view::npos)
            return false;
        // The declaration itself begins with "<?" and would count as other markup, so the look
        // starts behind it: with "?>" at 19 and no byte-order mark, from is 21.
        from = i + end + 2;
    }
    return true;
}

// The first character of the text (past white space and byte-order marks) opens markup.
bool StartsWithMarkup(const char* data, size_t size)
{
    for (size_t i = 0; i < size; ++i) {
        unsigned char c = static_cast<unsigned char>(data[i]);
        if (c == '<')
            return true;
        // Zero bytes are passed over so that '<' is also found in UTF-16 and UTF-32 text, where it
        // comes with zeros beside it.
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n' && c != 0 && c != 0xEF && c != 0xBB && c != 0xBF &&
            c != 0xFF && c != 0xFE)
            return false;
    }
    return false;
}

} // namespace

// The tree and the position in it. parent is the document or an element, main is empty or an
// element directly in parent, and child is empty or an element directly in main. Whatever changes
// main must also set child, or child would point into another element. An empty main or child
// makes the next find start at the first element.
struct XmlCursor::Impl {
    struct Pos {
        pugi::xml_node parent, main, child;
    };
    pugi::xml_document doc;
    pugi::xml_node parent, main, child;
    // Ancestors of parent entered through IntoElem, nearest last: OutOfElem takes them
    // from here instead of asking each node for its parent.
    std::vector<pugi::xml_node> up;
    // Looked up by view, so that saving or restoring a position copies no name.
    struct NameHash {
        using is_transparent = void;
        size_t operator()(std::wstring_view s) const { return std::hash<std::wstring_view>{}(s); }
    };
    std::unordered_map<std::wstring, Pos, NameHash, std::equal_to<>> saved;
    // False when a cut-off text failed to parse and the part read was kept; IsWellFormed then says
    // no.
    bool parsedOk = true;
    std::wstring result;
    std::wstring error;

    Impl() { parent = doc; }

    void Reset()
    {
        // This frees the nodes, so each handle to one is replaced or dropped below. result and
        // error are left alone, because Finish resets after writing them.
        doc.reset();
        parent = doc;
        up.clear();
        main = child = {};
        saved.clear();
        parsedOk = true;
    }

    void SetParseError(const pugi::xml_parse_result& r)
    {
        error = W(r.description()) + L" at offset " + std::to_wstring(r.offset);
        result = L"<parse_error msg=\"" + XmlCursor::EscapeText(W(r.description()), MNF_ESCAPEQUOTES) +
                 L"\" offset=\"" + std::to_wstring(r.offset) + L"\"/>";
    }
    void SetFileError(const std::wstring& path, int err)
    {
        std::wstring msg = Unicode::FromUtf8(std::strerror(err));
        error = msg + L": " + path;
        result = L"<file_error msg=\"" + XmlCursor::EscapeText(msg, MNF_ESCAPEQUOTES) + L"\" filename=\"" +
                 XmlCursor::EscapeText(path, MNF_ESCAPEQUOTES) + L"\"/>";
    }
    void ClearResult()
    {
        result.clear();
        error.clear();
    }

    bool ParseBuffer(const char* data, size_t size, pugi::xml_encoding enc, bool partialOk)
    {
        // The old document goes first, so it is lost even when the new text fails. An empty text
        // is accepted as an empty document. load_buffer works on a copy, so the caller keeps data.
        Reset();
        ClearResult();
        if (size == 0)
            return true;
        if (size_t at = NulReference(data, size); at != std::string_view::npos)
            return Finish(BadText(at), data, size, partialOk);
        return Finish(doc.load_buffer(data, size, kParseFlags, enc), data, size, partialOk);
    }

    // Parses a buffer from pugi's allocator, which the document then owns.
    // nulReference: where NulReference finds one (npos: none) when that is known already.
    bool ParseOwned(char* data, size_t size, pugi::xml_encoding enc, bool partialOk, unsigned flags = kParseFlags,
                    const size_t* nulReference = nullptr)
    {
        Reset();
        ClearResult();
        if (size == 0) {
            // Nothing will take the buffer over on this path, so it is released here.
            pugi::get_memory_deallocation_function()(data);
            return true;
        }
        // Asked before the parse, because the parser rewrites the buffer in place and may release
        // it. Finish only wants to know whether the text began with markup, so it gets "<" or an
        // empty string instead of the text.
        bool markup = StartsWithMarkup(data, size);
        if (size_t at = nulReference ? *nulReference : NulReference(data, size); at != std::string_view::npos) {
            pugi::get_memory_deallocation_function()(data);
            return Finish(BadText(at), markup ? "<" : "", markup ? 1 : 0, partialOk);
        }
        return Finish(doc.load_buffer_inplace_own(data, size, flags, enc), markup ? "<" : "", markup ? 1 : 0,
                      partialOk);
    }

    static pugi::xml_parse_result BadText(size_t offset)
    {
        pugi::xml_parse_result r;
        r.status = pugi::status_bad_pcdata;
        r.offset = std::ptrdiff_t(offset);
        return r;
    }

    bool Finish(const pugi::xml_parse_result& r, const char* data, size_t size, bool partialOk)
    {
        // pugixml reports this status when there is no element at all. A lone comment is accepted;
        // plain text such as "hello" goes on to the error below.
        if (r.status == pugi::status_no_document_element && StartsWithMarkup(data, size))
            return true; // declaration, comments or processing instructions only
        if (!r) {
            // A text cut at a limit can break off inside markup, so what was read stays in the
            // tree and parsedOk tells of it.
            if (partialOk) {
                parsedOk = false;
                return true;
            }
            SetParseError(r);
            Reset();
            return false;
        }
        return true;
    }

    // Drops saved positions that point at root or into it (root is about to go).
    void ForgetWithin(pugi::xml_node root, bool includeRoot)
    {
        // An entry goes if even one of its nodes is hit. This must run while the subtree is still
        // linked, as IsWithin climbs from each node through its parents. With includeRoot false,
        // positions on root itself survive, for when only its content is replaced.
        for (auto it = saved.begin(); it != saved.end();) {
            auto hit = [&](pugi::xml_node n) {
                return n && IsWithin(n, root) && (includeRoot || n != root);
            };
            if (hit(it->second.parent) || hit(it->second.main) || hit(it->second.child))
                it = saved.erase(it);
            else
                ++it;
        }
    }

    static void SetText(pugi::xml_node e, std::wstring_view data, int flags)
    {
        std::string text = ToXmlUtf8(data);
        if (text.empty())  // nothing XML can carry: the element stays empty, as for ""
            return;
        if (flags & MNF_WITHCDATA) {
            // "]]>" cannot stand inside one CDATA section: split it between two.
            size_t start = 0;
            // For "a]]>b" at is 1: the first section gets "a]]", start becomes 3 and the second
            // gets ">b". A reader that joins the sections, as DataOf does, gets the text back.
            for (;;) {
                size_t at = text.find("]]>", start);
                if (at == std::string::npos) {
                    e.append_child(pugi::node_cdata).set_value(text.c_str() + start);
                    break;
                }
                e.append_child(pugi::node_cdata).set_value(text.substr(start, at + 2 - start).c_str());
                start = at + 2;
            }
        } else {
            e.append_child(pugi::node_pcdata).set_value(text.c_str());
        }
    }

    // Places a new node (an element of `name`, or a copy of `source`) in p after ref
    // (at the end when ref is empty), or before ref (at the first element when empty).
    static pugi::xml_node Place(pugi::xml_node p, pugi::xml_node ref, bool before, bool lines,
                                const char* name, pugi::xml_node source)
    {
        // No line break texts are put at document level; GetDocUtf8 and Save add a break after
        // each node there.
        bool isDoc = p.type() == pugi::node_document;
        lines = lines && !isDoc;
        auto make = [&](auto insert) -> pugi::xml_node {
            if (source)
                return insert(source, true);
            pugi::xml_node e = insert(pugi::xml_node(), false);
            e.set_name(name);
            return e;
        };
        auto ws = [](pugi::xml_node w) { w.set_value("\r\n"); };
        pugi::xml_node e;
        if (before) {
            // The break goes after the new element, giving new, CR LF, target. With no element in
            // p there is no target, and the code falls through to appending.
            pugi::xml_node target = ref ? ref : FirstElem(p);
            if (target) {
                e = make([&](pugi::xml_node src, bool copy) {
                    return copy ? p.insert_copy_before(src, target) : p.insert_child_before(pugi::node_element, target);
                });
                if (e && lines)
                    ws(p.insert_child_after(pugi::node_pcdata, e));
                return e;
            }
        } else if (ref) {
            pugi::xml_node after = ref;
            // The break goes between ref and the new element, and what followed ref now follows
            // that element: CR LF, a, CR LF becomes CR LF, a, CR LF, b, CR LF.
            if (lines) {
                after = p.insert_child_after(pugi::node_pcdata, ref);
                ws(after);
            }
            return make([&](pugi::xml_node src, bool copy) {
                return copy ? p.insert_copy_after(src, after) : p.insert_child_after(pugi::node_element, after);
            });
        }
        if (lines && !p.first_child())
            ws(p.append_child(pugi::node_pcdata));
        e = make([&](pugi::xml_node src, bool copy) {
            return copy ? p.append_copy(src) : p.append_child(pugi::node_element);
        });
        if (e && lines)
            ws(p.append_child(pugi::node_pcdata));
        return e;
    }

    static void RemoveNode(pugi::xml_node p, pugi::xml_node e)
    {
        // Between two blank texts, or at the very start, the text after e goes too, so one break
        // is left: CR LF, a, CR LF, b, CR LF loses a and becomes CR LF, b, CR LF.
        pugi::xml_node next = e.next_sibling();
        if (next && IsWhitespaceText(next) && (!e.previous_sibling() || IsWhitespaceText(e.previous_sibling())))
            p.remove_child(next);
        p.remove_child(e);
        if (p.type() == pugi::node_element) {
            // With only blanks left p is emptied, so it is written without leftover lines and
            // DataOf gives an empty text.
            bool onlyWs = true;
            for (pugi::xml_node c = p.first_child(); c && onlyWs; c = c.next_sibling())
                onlyWs = IsWhitespaceText(c);
            if (onlyWs)
                while (p.first_child())
                    p.remove_child(p.first_child());
        }
    }

    // Text and CDATA nodes are joined and comments skipped, so a comment inside a text does not
    // split it. One child element anywhere makes the result empty, even if there is text beside
    // it; LoadFile relies on that when it leaves out blank text.
    static std::wstring DataOf(pugi::xml_node e)
    {
        if (!e)
            return {};
        // One text node, the common case, is converted without gathering.
        const pugi::xml_node first = e.first_child();
        if (!Empty(first) && Empty(first.next_sibling()) &&
            (first.type() == pugi::node_pcdata || first.type() == pugi::node_cdata))
            return W(first.value());
        std::string s;
        for (pugi::xml_node c = first; c; c = c.next_sibling()) {
            if (IsElem(c))
                return {};
            if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata)
                s += c.value();
        }
        return Unicode::FromUtf8(s);
    }

    static bool SetDataOf(pugi::xml_node e, std::wstring_view data, int flags)
    {
        if (!e)
            return false;
        // Checked before anything is removed, so an element with child elements stays as it was.
        // It also means no saved position can lie in the removed nodes, as positions only hold
        // elements or the document; ForgetWithin is not needed here.
        for (pugi::xml_node c = e.first_child(); c; c = c.next_sibling())
            if (IsElem(c))
                return false;
        while (e.first_child())
            e.remove_child(e.first_child());
        SetText(e, data, flags);
        return true;
    }

    static bool SetAttribOf(pugi::xml_node e, std::wstring_view name, std::wstring_view value)
    {
        if (!e || !IsXmlName(name))
            return false;
        std::string n = U8(name);
        pugi::xml_attribute a = e.attribute(n.c_str());
        if (!a)
            a = e.append_attribute(n.c_str());
        return a.set_value(ToXmlUtf8(value).c_str());
    }

    // Removes e from p; e becomes the element before it.
    bool RemoveAt(pugi::xml_node p, pugi::xml_node& e)
    {
        if (!e)
            return false;
        // The neighbour is fetched while e is still linked. Stepping back lets a loop go on: with
        // a, b, c and main at b, removal leaves main at a and the next find gives c. If e was
        // first it becomes empty, and the next find starts at the new first element.
        pugi::xml_node prev = PrevElem(e);
        ForgetWithin(e, true);
        RemoveNode(p, e);
        e = prev;
        return true;
    }

    static std::wstring AttribOf(pugi::xml_node e, std::wstring_view name)
    {
        if (Empty(e))
            return {};
        pugi::xml_attribute a = FindAttrib(e, name);
        // A missing attribute and one with an empty value both give an empty string; HasAttrib
        // tells them apart.
        return Empty(a) ? std::wstring() : W(a.value());
    }

    // Places a new node (see Place) after or before the main element, or the child when
    // asChild, and makes it that element.
    pugi::xml_node PlaceAt(bool asChild, bool before, int flags, const char* name, pugi::xml_node source);
    bool PlaceElem(bool asChild, bool before, std::wstring_view name, std::wstring_view data, int flags);
    bool PlaceSubDoc(bool asChild, bool before, std::wstring_view subdoc, int flags);

    bool FindPath(std::wstring_view path);
    bool LoadFile(const std::wstring& path, size_t limit, bool reading = false);
    bool FindSimple(pugi::xml_node p, pugi::xml_node after, std::wstring_view name, pugi::xml_node& found);
};

namespace {
// Element names are short: a plain loop beats a library search.
inline bool HasChar(std::wstring_view s, wchar_t c)
{
    for (wchar_t x : s)
        if (x == c)
            return true;
    return false;
}

// A short ASCII name without NUL as bytes; false for any other.
template <size_t N>
bool NarrowName(std::wstring_view name, char (&out)[N])
{
    // One place is kept for the closing NUL, so a buffer of 64 takes names of up to 63 characters.
    if (name.size() >= N)
        return false;
    for (size_t i = 0; i < name.size(); ++i) {
        const uint32_t c = uint32_t(name[i]);
        if (c == 0 || c >= 0x80)
            return false;
        out[i] = char(c);
    }
    out[name.size()] = '\0';
    return true;
}
} // namespace

// Takes one of three ways: a name with '[' goes through ParseStep and FindStep, a short ASCII name
// through pugixml's own search by name, and the rest, including searches for any name, through a
// plain walk. An empty `after` means from the first child. found may be overwritten with an empty
// handle when a step fails, so callers pass a local and move the position only on true.
bool XmlCursor::Impl::FindSimple(pugi::xml_node p, pugi::xml_node after, std::wstring_view name,
                                 pugi::xml_node& found)
{
    if (HasChar(name, L'[')) {
        Step step;
        if (!ParseStep(U8(name), step))
            return false;
        found = FindStep(p, step, after);
        return bool(found);
    }
    const bool any = name.empty() || (name.size() == 1 && name[0] == L'*');
    char narrow[64];
    if (!any && NarrowName(name, narrow)) {
        // The library walks the siblings of that name itself; only elements count.
        pugi::xml_node e = !Empty(after) ? after.next_sibling(narrow) : p.child(narrow);
        // Processing instructions have names as well, so a node found by name still needs its type
        // checked.
        for (; !Empty(e); e = e.next_sibling(narrow))
            if (e.type() == pugi::node_element) {
                found = e;
                return true;
            }
        return false;
    }
    for (pugi::xml_node e = !Empty(after) ? NextElem(after) : FirstElem(p); !Empty(e); e = NextElem(e))
        if (any || SameText(e.name(), name)) {
            found = e;
            return true;
        }
    return false;
}

// Reads "//step", "/a/b" from the document or "a/b" from parent. The whole path is parsed before
// any search, and the position changes only when the last step is found, so false leaves it as it
// was.
bool XmlCursor::Impl::FindPath(std::wstring_view wpath)
{
    std::string path = U8(wpath);
    if (path.size() >= 2 && path[0] == '/' && path[1] == '/') {
        Step step;
        if (!ParseStep(std::string_view(path).substr(2), step) || step.index > 0 || step.name.empty())
            return false;
        // Anywhere after the main element in document order (its own elements first).
        pugi::xml_node start = main ? main : parent;
        // Goes into the start node's own elements first, then on to the end of the document
        // without wrapping round; the empty scope lets it leave parent.
        pugi::xml_node n = NextInDocument(start, pugi::xml_node(), true);
        for (; n; n = NextInDocument(n, pugi::xml_node(), true))
            if (step.Matches(n)) {
                parent = n.parent();
                // up no longer fits the new parent. Once empty, it makes OutOfElem ask the nodes
                // themselves.
                up.clear();
                main = n;
                child = {};
                return true;
            }
        return false;
    }
    bool absolute = !path.empty() && path[0] == '/';
    std::vector<Step> steps;
    size_t pos = absolute ? 1 : 0;
    // pos may equal the size, so the empty part after a trailing slash is seen and refused, as are
    // "/" and an empty path.
    while (pos <= path.size()) {
        size_t slash = path.find('/', pos);
        // A slash inside a condition's value does not split the path.
        size_t bracket = path.find('[', pos);
        // In "a[@p='x/y']/b" the first slash is at 7, inside the bracket opened at 1. The search
        // goes on from the ']' at 10 and gives 11, so the part keeps its whole condition.
        if (bracket != std::string::npos && slash != std::string::npos && bracket < slash) {
            size_t close = path.find(']', bracket);
            if (close == std::string::npos)
                return false;
            slash = path.find('/', close);
        }
        std::string_view part = std::string_view(path).substr(pos, slash == std::string::npos ? path.npos : slash - pos);
        Step step;
        if (part.empty() || !ParseStep(part, step) || step.name.empty())
            return false;
        steps.push_back(std::move(step));
        if (slash == std::string::npos)
            break;
        pos = slash + 1;
    }
    if (steps.empty())
        return false;
    pugi::xml_node p = absolute ? pugi::xml_node(doc) : parent;
    for (size_t i = 0; i + 1 < steps.size(); ++i) {
        // Earlier steps take their first match and are not revisited: if the rest of the path is
        // not below it, the find fails.
        p = FindStep(p, steps[i], pugi::xml_node());
        if (!p)
            return false;
    }
    // Makes a repeated find move on. The first "/root/item" starts at the document and finds the
    // first item, leaving parent at root. The second reaches root again, equal to parent now, so
    // the search begins after main and gives the next item.
    pugi::xml_node after = (p == parent) ? main : pugi::xml_node();
    pugi::xml_node found = FindStep(p, steps.back(), after);
    if (!found)
        return false;
    parent = p;
    up.clear();
    main = found;
    child = {};
    return true;
}

XmlCursor::XmlCursor() : m_impl(std::make_unique<Impl>()) {}

XmlCursor::XmlCursor(std::wstring_view doc) : XmlCursor() { SetDoc(doc); }

namespace {
std::vector<int> IndexPath(pugi::xml_node n)
{
    // Counts the siblings of every kind before n and before each ancestor, so the path fits any
    // tree of the same shape. The root adds nothing, and the document itself gives an empty path.
    std::vector<int> path;
    for (; n && n.parent(); n = n.parent()) {
        int i = 0;
        for (pugi::xml_node s = n.previous_sibling(); s; s = s.previous_sibling())
            ++i;
        path.push_back(i);
    }
    return path; // innermost first
}
pugi::xml_node NodeAt(pugi::xml_node root, const std::vector<int>& path)
{
    pugi::xml_node n = root;
    for (auto it = path.rbegin(); it != path.rend() && n; ++it) {
        n = n.first_child();
        for (int i = 0; i < *it && n; ++i)
            n = n.next_sibling();
    }
    return n;
}
pugi::xml_node Translate(pugi::xml_node n, pugi::xml_node newRoot)
{
    // An empty path means the root, so an empty handle must be caught first or it would turn into
    // the document.
    if (!n)
        return {};
    return NodeAt(newRoot, IndexPath(n));
}
} // namespace

XmlCursor::XmlCursor(const XmlCursor& other) : XmlCursor() { *this = other; }

XmlCursor& XmlCursor::operator=(const XmlCursor& other)
{
    if (this == &other)
        return *this;
    Impl& a = *m_impl;
    const Impl& b = *other.m_impl;
    // Handles point into the other object's tree and cannot be taken over. The tree is copied,
    // then each one is found again in the copy by its index path. up stays empty after Reset, and
    // OutOfElem copes with that.
    a.Reset();
    a.doc.reset(b.doc);
    a.parent = Translate(b.parent, a.doc);
    a.main = Translate(b.main, a.doc);
    a.child = Translate(b.child, a.doc);
    for (const auto& [name, pos] : b.saved)
        a.saved[name] = {Translate(pos.parent, a.doc), Translate(pos.main, a.doc), Translate(pos.child, a.doc)};
    a.parsedOk = b.parsedOk;
    a.result = b.result;
    a.error = b.error;
    return *this;
}

// A move hands over the Impl, so the tree and the handles into it stay where they are.
XmlCursor::XmlCursor(XmlCursor&&) noexcept = default;
XmlCursor& XmlCursor::operator=(XmlCursor&&) noexcept = default;
XmlCursor::~XmlCursor() = default;

bool XmlCursor::SetDoc(std::wstring_view doc)
{
    std::string utf8 = Unicode::ToUtf8(doc);
    return m_impl->ParseBuffer(utf8.data(), utf8.size(), pugi::encoding_utf8, false);
}

bool XmlCursor::SetDocUtf8(std::string_view doc)
{
    return m_impl->ParseBuffer(doc.data(), doc.size(), pugi::encoding_utf8, false);
}

std::string XmlCursor::GetDocUtf8() const
{
    std::string s;
    StringWriter w(s);
    // Each top-level node gets its own line, whatever blanks stood between them when they were
    // read. Save writes the same layout.
    for (pugi::xml_node n = m_impl->doc.first_child(); n; n = n.next_sibling()) {
        if (IsWhitespaceText(n))
            continue;
        n.print(w, "", kFormat, pugi::encoding_utf8);
        s += "\r\n";
    }
    return s;
}

std::wstring XmlCursor::GetDoc() const { return Unicode::FromUtf8(GetDocUtf8()); }

bool XmlCursor::IsWellFormed() const
{
    if (!m_impl->parsedOk)
        return false;
    int roots = 0;
    for (pugi::xml_node n = m_impl->doc.first_child(); n; n = n.next_sibling())
        roots += IsElem(n);
    return roots == 1;
}

bool XmlCursor::IsEmpty() const { return !m_impl->doc.first_child(); }

namespace {

// Reads up to limit bytes (0: all) of path into a buffer from pugi's allocator.
char* ReadFile(const std::wstring& path, size_t limit, size_t& size, bool& truncated, int& err)
{
    truncated = false;
    size = 0;
    std::string narrow = Unicode::ToUtf8(path);
    FILE* f = std::fopen(narrow.c_str(), "rb");
    if (!f) {
        err = errno;
        return nullptr;
    }
    char* buf = nullptr;
    size_t cap = 0;
    long fileSize = -1;
    if (std::fseek(f, 0, SEEK_END) == 0) {
        fileSize = std::ftell(f);
        std::rewind(f);
    }
    // One byte beyond the size makes the first fread come back short at the end of the file, so a
    // file of 100 bytes is done in one round.
    cap = fileSize > 0 ? size_t(fileSize) + 1 : 1 << 16;
    // The extra byte tells a cut file from one that just fits. With limit 10, a file of 10 bytes
    // reads 10 of 11 and is whole; one of 20 fills all 11 and is cut back to 10.
    if (limit && cap > limit + 1)
        cap = limit + 1;
    // pugixml's allocator, because ParseOwned gives the buffer to the document, which frees it
    // that way.
    auto alloc = pugi::get_memory_allocation_function();
    auto dealloc = pugi::get_memory_deallocation_function();
    buf = static_cast<char*>(alloc(cap));
    bool bad = buf == nullptr;
    while (!bad) {
        size_t want = cap - size;
        size_t got = std::fread(buf + size, 1, want, f);
        size += got;
        if (got < want) {
            bad = std::ferror(f);
            break;
        }
        if (limit && size > limit) {
            truncated = true;
            size = limit;
            break;
        }
        // The file grew (or its size was unknown): make room and read on.
        char* bigger = static_cast<char*>(alloc(cap * 2));
        if (!bigger) {
            bad = true;
            break;
        }
        std::memcpy(bigger, buf, size);
        dealloc(buf);
        buf = bigger;
        cap *= 2;
    }
    // Taken before fclose, which may change errno.
    err = bad ? (errno ? errno : EIO) : 0;
    std::fclose(f);
    if (bad) {
        if (buf)
            dealloc(buf);
        return nullptr;
    }
    return buf;
}

bool DeclaresWindows1252(std::string_view bytes)
{
    // pugixml has no Windows-1252 reader, so LoadFile converts such files itself. Only a
    // declaration at the very first byte counts, closed within the first 400; case is ignored.
    if (bytes.substr(0, 5) != "<?xml")
        return false;
    size_t end = bytes.substr(0, 400).find("?>");
    if (end == std::string::npos)
        return false;
    std::string decl(bytes.substr(0, end));
    for (char& c : decl)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return decl.find("windows-1252") != std::string::npos || decl.find("\"cp1252\"") != std::string::npos ||
           decl.find("'cp1252'") != std::string::npos;
}

} // namespace

// Reads the file, settles the encoding and hands the bytes to a parser path. `truncated` doubles
// as partialOk, so only a file cut at the limit may be left half parsed. When `reading` is set the
// text is scanned to see whether blank text can be left out. A failed parse without that text
// leads to one more load with reading false, which cannot repeat, since compact then stays false.
bool XmlCursor::Impl::LoadFile(const std::wstring& path, size_t limit, bool reading)
{
    Impl& impl = *this;
    size_t size = 0;
    bool truncated = false;
    int err = 0;
    char* bytes = ReadFile(path, limit, size, truncated, err);
    if (!bytes) {
        impl.Reset();
        impl.SetFileError(path, err);
        return false;
    }
    if (DeclaresWindows1252(std::string_view(bytes, size))) {
        std::string utf8 = Unicode::ToUtf8(Unicode::FromWindows1252(std::string_view(bytes, size)));
        // The converted copy replaces the bytes, and ParseBuffer does not take them over, so they
        // are released here.
        pugi::get_memory_deallocation_function()(bytes);
        return impl.ParseBuffer(utf8.data(), utf8.size(), pugi::encoding_utf8, truncated);
    }
    // Whitespace-only text that has sibling nodes is left out when it is noise: when it
    // cannot change the text of any element. That holds for byte-wide text (not UTF-16 or
    // UTF-32, and without NUL bytes, where the parser ends its text) whose only markup
    // besides elements is a leading XML declaration: whitespace-only text there is either
    // an element's only child, which is kept, or beside a child element, and an element
    // with child elements has no text. One pass finds that and any reference to U+0000.
    bool compact = false;
    size_t nulReference = std::string_view::npos;
    const bool scanned = reading && !StartsUtf16(bytes, size);
    if (scanned) {
        size_t from = 0;
        const bool prologue = NoisePrologue(bytes, size, from);
        const xml_scan::ByteScan scan = xml_scan::ScanBytes(bytes, size, from);
        nulReference = scan.nulReference;
        // A text holding such a reference does not parse either way.
        compact = prologue && !scan.nul && !scan.otherMarkup && nulReference == std::string_view::npos;
    }
    // The buffer belongs to ParseOwned from here on, even when it fails, so bytes must not be
    // touched again.
    const bool parsed = impl.ParseOwned(bytes, size, pugi::encoding_auto, truncated,
                                        compact ? kReadingFlags : kParseFlags, scanned ? &nulReference : nullptr);
    // A text that does not parse is read again whole: the error is then the one Load gives.
    if (!parsed && compact)
        return LoadFile(path, limit, false);
    return parsed;
}

bool XmlCursor::Load(const std::wstring& path) { return m_impl->LoadFile(path, 0); }
bool XmlCursor::LoadForReading(const std::wstring& path) { return m_impl->LoadFile(path, 0, true); }

bool XmlCursor::Open(const std::wstring& path, int flags)
{
    // 0 means no limit. With MDF_READFILE a longer file is cut, and if the cut text fails to parse
    // the call still returns true with the part read; IsWellFormed tells the difference.
    return m_impl->LoadFile(path, (flags & MDF_READFILE) ? kReadModeLimit : 0);
}

void XmlCursor::Close() {}

// Streams the document into a new file beside the target and renames it over the
// target, so that a failed save leaves the old file.
bool XmlCursor::Save(const std::wstring& path) const
{
    const std::string narrow = Unicode::ToUtf8(path);
    static std::atomic<unsigned> counter{0};
    // Process id and counter keep names apart between processes and between saves in one process,
    // and O_EXCL refuses a name already in use. The name lies in the target's directory, so the
    // rename stays within one directory and replaces the target in one step.
    const std::string tmp = narrow + ".~" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    int err = fd < 0 ? errno : 0;
    if (fd >= 0) {
        struct stat st {};
        if (::stat(narrow.c_str(), &st) == 0 && S_ISREG(st.st_mode))
            (void)::fchmod(fd, st.st_mode & 07777); // keep the old file's permissions
        FileWriter w(fd);
        for (pugi::xml_node n = m_impl->doc.first_child(); n; n = n.next_sibling()) {
            if (IsWhitespaceText(n))
                continue;
            n.print(w, "", kFormat, pugi::encoding_utf8);
            w.write("\r\n", 2);
        }
        // Must come before err is read, as the last bytes may still be in the buffer.
        w.Flush();
        err = w.err;
        if (::close(fd) != 0 && !err)
            err = errno;
        if (!err && ::rename(tmp.c_str(), narrow.c_str()) != 0)
            err = errno;
        if (err)
            ::unlink(tmp.c_str());
    }
    if (err) {
        m_impl->SetFileError(path, err);
        return false;
    }
    m_impl->ClearResult();
    return true;
}

std::wstring XmlCursor::GetResult() const { return m_impl->result; }
std::wstring XmlCursor::GetError() const { return m_impl->error; }

bool XmlCursor::FindElem(std::wstring_view name)
{
    // Searches after main, or from the first element of parent when main is empty, so repeated
    // calls walk the siblings. When nothing is found the position stays, so a loop ends with main
    // on the last element found.
    Impl& d = *m_impl;
    if (name.empty()) { // the next element, the common step of a walk
        pugi::xml_node e = Empty(d.main) ? FirstElem(d.parent) : NextElem(d.main);
        if (Empty(e))
            return false;
        d.main = e;
        d.child = kNoNode;
        return true;
    }
    if (HasChar(name, L'/'))
        return d.FindPath(name);
    pugi::xml_node found;
    if (!d.FindSimple(d.parent, d.main, name, found))
        return false;
    d.main = found;
    d.child = {};
    return true;
}

bool XmlCursor::FindChildElem(std::wstring_view name)
{
    Impl& d = *m_impl;
    // Without a main element the first one is taken, and main stays there even if the child search
    // then fails.
    if (!d.main && !FindElem())
        return false;
    pugi::xml_node found;
    if (!d.FindSimple(d.main, d.child, name, found))
        return false;
    d.child = found;
    return true;
}

namespace {
// The first element of p after `after` (from the first when empty) named name ("*" or
// empty for any) whose attribute attrib is value.
pugi::xml_node FindWithAttrib(pugi::xml_node p, pugi::xml_node after, std::wstring_view name,
                              std::wstring_view attrib, std::wstring_view value)
{
    const bool any = name.empty() || name == L"*";
    for (pugi::xml_node e = after ? NextElem(after) : FirstElem(p); e; e = NextElem(e)) {
        if (!any && !SameText(e.name(), name))
            continue;
        // An element without the attribute never matches, not even an empty value.
        pugi::xml_attribute at = FindAttrib(e, attrib);
        if (at && SameText(at.value(), value))
            return e;
    }
    return {};
}
} // namespace

bool XmlCursor::FindElemWithAttrib(std::wstring_view name, std::wstring_view attrib, std::wstring_view value)
{
    Impl& d = *m_impl;
    pugi::xml_node e = FindWithAttrib(d.parent, d.main, name, attrib, value);
    if (!e)
        return false;
    d.main = e;
    d.child = {};
    return true;
}

bool XmlCursor::FindChildElemWithAttrib(std::wstring_view name, std::wstring_view attrib, std::wstring_view value)
{
    Impl& d = *m_impl;
    if (!d.main && !FindElem())
        return false;
    pugi::xml_node e = FindWithAttrib(d.main, d.child, name, attrib, value);
    if (!e)
        return false;
    d.child = e;
    return true;
}

bool XmlCursor::IntoElem()
{
    Impl& d = *m_impl;
    if (Empty(d.main))
        return false;
    // Shifts the position down: main becomes parent and child becomes main. With a child found,
    // the next FindElem goes on after it; without one main is empty and the search starts at the
    // first element inside.
    d.up.push_back(d.parent);
    d.parent = d.main;
    d.main = d.child;
    d.child = kNoNode;
    return true;
}

bool XmlCursor::OutOfElem()
{
    Impl& d = *m_impl;
    if (Same(d.parent, d.doc))
        return false;
    // The reverse of IntoElem, except that the old child is lost. The element just left becomes
    // main and the old main becomes child, so going in again returns to the same spot.
    d.child = d.main;
    d.main = d.parent;
    // up is empty after a jump such as a path find or RestorePos; the node is then asked for its
    // parent.
    if (d.up.empty()) {
        d.parent = d.parent.parent();
    } else {
        d.parent = d.up.back();
        d.up.pop_back();
    }
    return true;
}

void XmlCursor::ResetPos()
{
    m_impl->parent = m_impl->doc;
    m_impl->up.clear();
    m_impl->main = m_impl->child = {};
}
void XmlCursor::ResetMainPos() { m_impl->main = m_impl->child = {}; }
void XmlCursor::ResetChildPos() { m_impl->child = {}; }

bool XmlCursor::SavePos(std::wstring_view name)
{
    Impl& d = *m_impl;
    const Impl::Pos pos{d.parent, d.main, d.child};
    const auto it = d.saved.find(name);
    if (it != d.saved.end())
        it->second = pos;
    else
        d.saved.emplace(std::wstring(name), pos);
    return true;
}

// A mark holds each node as the one pointer the library's node handle is.
static_assert(sizeof(pugi::xml_node) == sizeof(const void*) && std::is_trivially_copyable_v<pugi::xml_node>);

XmlCursor::Mark XmlCursor::GetMark() const
{
    // A mark is three bare pointers that nothing keeps track of. It holds only for this object and
    // only until its nodes are removed or the document is replaced; ForgetWithin cleans up saved
    // names, not marks.
    const Impl& d = *m_impl;
    Mark m;
    std::memcpy(&m.parent, &d.parent, sizeof m.parent);
    std::memcpy(&m.main, &d.main, sizeof m.main);
    std::memcpy(&m.child, &d.child, sizeof m.child);
    return m;
}

void XmlCursor::GoToMark(const Mark& m)
{
    Impl& d = *m_impl;
    std::memcpy(&d.parent, &m.parent, sizeof m.parent);
    d.up.clear();
    std::memcpy(&d.main, &m.main, sizeof m.main);
    std::memcpy(&d.child, &m.child, sizeof m.child);
}

bool XmlCursor::RestorePos(std::wstring_view name)
{
    Impl& d = *m_impl;
    // The entry stays, so one save serves many restores. The answer is also false when the entry
    // was dropped because its nodes were removed.
    auto it = d.saved.find(name);
    if (it == d.saved.end())
        return false;
    d.parent = it->second.parent;
    d.up.clear();
    d.main = it->second.main;
    d.child = it->second.child;
    return true;
}

pugi::xml_node XmlCursor::Impl::PlaceAt(bool asChild, bool before, int flags, const char* name,
                                        pugi::xml_node source)
{
    bool lines = !(flags & MNF_WITHNOLINES);
    // The new node becomes the current one, so several adds in a row come out in call order.
    // Inserts do not: each goes before the last one. A new main starts with no child, since the
    // old child belongs to another element.
    if (asChild) {
        pugi::xml_node e = Place(main, child, before, lines, name, source);
        if (e)
            child = e;
        return e;
    }
    pugi::xml_node e = Place(parent, main, before, lines, name, source);
    if (e) {
        main = e;
        child = {};
    }
    return e;
}

bool XmlCursor::Impl::PlaceElem(bool asChild, bool before, std::wstring_view name, std::wstring_view data, int flags)
{
    if ((asChild && !main) || !IsXmlName(name))
        return false;
    pugi::xml_node e = PlaceAt(asChild, before, flags, U8(name).c_str(), pugi::xml_node());
    if (!e)
        return false;
    SetText(e, data, flags);
    return true;
}

bool XmlCursor::AddElem(std::wstring_view name, std::wstring_view data, int flags)
{
    return m_impl->PlaceElem(false, false, name, data, flags);
}

bool XmlCursor::AddElem(std::wstring_view name, int data, int flags)
{
    return AddElem(name, std::to_wstring(data), flags);
}

bool XmlCursor::InsertElem(std::wstring_view name, std::wstring_view data, int flags)
{
    return m_impl->PlaceElem(false, true, name, data, flags);
}

bool XmlCursor::AddChildElem(std::wstring_view name, std::wstring_view data, int flags)
{
    return m_impl->PlaceElem(true, false, name, data, flags);
}

bool XmlCursor::AddChildElem(std::wstring_view name, int data, int flags)
{
    return AddChildElem(name, std::to_wstring(data), flags);
}

bool XmlCursor::InsertChildElem(std::wstring_view name, std::wstring_view data, int flags)
{
    return m_impl->PlaceElem(true, true, name, data, flags);
}

namespace {
// The root element of a sub-document text, parsed into holder.
pugi::xml_node ParseSubDoc(std::wstring_view text, pugi::xml_document& holder)
{
    // The handle returned belongs to holder, so holder must outlive its use; Place copies the
    // element into the document. Only the first top-level element is used, and a text that fails
    // to parse gives an empty handle.
    std::string utf8 = Unicode::ToUtf8(text);
    if (!holder.load_buffer(utf8.data(), utf8.size(), kParseFlags, pugi::encoding_utf8))
        return {};
    return FirstElem(holder);
}
} // namespace

bool XmlCursor::Impl::PlaceSubDoc(bool asChild, bool before, std::wstring_view subdoc, int flags)
{
    if (asChild && !main)
        return false;
    pugi::xml_document holder;
    pugi::xml_node root = ParseSubDoc(subdoc, holder);
    if (!root)
        return false;
    return bool(PlaceAt(asChild, before, flags, nullptr, root));
}

bool XmlCursor::AddSubDoc(std::wstring_view subdoc, int flags)
{
    return m_impl->PlaceSubDoc(false, false, subdoc, flags);
}

bool XmlCursor::InsertSubDoc(std::wstring_view subdoc, int flags)
{
    return m_impl->PlaceSubDoc(false, true, subdoc, flags);
}

bool XmlCursor::AddChildSubDoc(std::wstring_view subdoc, int flags)
{
    return m_impl->PlaceSubDoc(true, false, subdoc, flags);
}

bool XmlCursor::InsertChildSubDoc(std::wstring_view subdoc, int flags)
{
    return m_impl->PlaceSubDoc(true, true, subdoc, flags);
}

std::wstring XmlCursor::GetSubDoc() const
{
    return m_impl->main ? Unicode::FromUtf8(NodeText(m_impl->main)) : std::wstring();
}

std::wstring XmlCursor::GetChildSubDoc() const
{
    return m_impl->child ? Unicode::FromUtf8(NodeText(m_impl->child)) : std::wstring();
}

bool XmlCursor::RemoveElem()
{
    Impl& d = *m_impl;
    if (!d.RemoveAt(d.parent, d.main))
        return false;
    d.child = {};
    return true;
}

bool XmlCursor::RemoveChildElem() { return m_impl->RemoveAt(m_impl->main, m_impl->child); }

std::wstring XmlCursor::GetTagName() const { return m_impl->main ? W(m_impl->main.name()) : std::wstring(); }
std::wstring XmlCursor::GetChildTagName() const
{
    return m_impl->child ? W(m_impl->child.name()) : std::wstring();
}
std::wstring XmlCursor::GetParentTagName() const
{
    return IsElem(m_impl->parent) ? W(m_impl->parent.name()) : std::wstring();
}

std::wstring XmlCursor::GetData() const { return Impl::DataOf(m_impl->main); }
std::wstring XmlCursor::GetChildData() const { return Impl::DataOf(m_impl->child); }
bool XmlCursor::SetData(std::wstring_view data, int flags) { return Impl::SetDataOf(m_impl->main, data, flags); }
bool XmlCursor::SetData(int data) { return SetData(std::to_wstring(data)); }
bool XmlCursor::SetChildData(std::wstring_view data, int flags)
{
    return Impl::SetDataOf(m_impl->child, data, flags);
}
bool XmlCursor::SetChildData(int data) { return SetChildData(std::to_wstring(data)); }

std::wstring XmlCursor::GetElemContent() const
{
    std::string s;
    if (m_impl->main) {
        StringWriter w(s);
        for (pugi::xml_node c = m_impl->main.first_child(); c; c = c.next_sibling())
            c.print(w, "", kFormat, pugi::encoding_utf8);
    }
    return Unicode::FromUtf8(s);
}

bool XmlCursor::SetElemContent(std::wstring_view content)
{
    Impl& d = *m_impl;
    if (!d.main)
        return false;
    pugi::xml_document holder;
    std::string utf8 = Unicode::ToUtf8(content);
    // parse_fragment allows text at the top level and any number of elements. Parsing goes into a
    // document of its own first, so bad content returns false with the element unchanged.
    if (!holder.load_buffer(utf8.data(), utf8.size(), kParseFlags | pugi::parse_fragment, pugi::encoding_utf8))
        return false;
    // Only the content goes, so positions saved on main itself may stay.
    d.ForgetWithin(d.main, false);
    while (d.main.first_child())
        d.main.remove_child(d.main.first_child());
    for (pugi::xml_node c = holder.first_child(); c; c = c.next_sibling())
        d.main.append_copy(c);
    d.child = {};
    return true;
}

std::wstring XmlCursor::GetAttrib(std::wstring_view name) const { return Impl::AttribOf(m_impl->main, name); }
const pugi::xml_document& XmlCursor::Document() const { return m_impl->doc; }
std::wstring XmlCursor::DataOf(const pugi::xml_node& element) { return Impl::DataOf(element); }
void XmlCursor::Widen(const char* text, std::wstring& out)
{
    const size_t n = std::strlen(text);
    for (size_t i = 0; i < n; ++i)
        if (uint8_t(text[i]) >= 0x80) {
            out = Unicode::FromUtf8(std::string_view(text, n));
            return;
        }
    out.resize(n);
    wchar_t* d = out.data();
    for (size_t i = 0; i < n; ++i)
        d[i] = wchar_t(uint8_t(text[i]));
}
std::wstring XmlCursor::AttribOfAscii(bool child, const char* name) const
{
    const pugi::xml_node e = child ? m_impl->child : m_impl->main;
    if (Empty(e))
        return {};
    // The first attribute of that name, found by the library.
    const pugi::xml_attribute a = e.attribute(name);
    return Empty(a) ? std::wstring() : W(a.value());
}
std::wstring XmlCursor::GetChildAttrib(std::wstring_view name) const { return Impl::AttribOf(m_impl->child, name); }

bool XmlCursor::HasAttrib(std::wstring_view name) const
{
    return m_impl->main && FindAttrib(m_impl->main, name);
}

std::wstring XmlCursor::GetAttribName(int n) const
{
    if (!m_impl->main || n < 0)
        return {};
    pugi::xml_attribute a = m_impl->main.first_attribute();
    for (int i = 0; i < n && a; ++i)
        a = a.next_attribute();
    return a ? W(a.name()) : std::wstring();
}

bool XmlCursor::SetAttrib(std::wstring_view name, std::wstring_view value)
{
    return Impl::SetAttribOf(m_impl->main, name, value);
}
bool XmlCursor::SetAttrib(std::wstring_view name, int value) { return SetAttrib(name, std::to_wstring(value)); }
bool XmlCursor::SetChildAttrib(std::wstring_view name, std::wstring_view value)
{
    return Impl::SetAttribOf(m_impl->child, name, value);
}
bool XmlCursor::SetChildAttrib(std::wstring_view name, int value)
{
    return SetChildAttrib(name, std::to_wstring(value));
}

bool XmlCursor::RemoveAttrib(std::wstring_view name)
{
    return m_impl->main && m_impl->main.remove_attribute(FindAttrib(m_impl->main, name));
}

std::wstring XmlCursor::EscapeText(std::wstring_view text, int flags)
{
    std::wstring out;
    out.reserve(text.size() + text.size() / 8);
    bool quotes = flags & MNF_ESCAPEQUOTES;
    for (wchar_t c : text) {
        switch (c) {
        // '&' is escaped whatever follows it, so text that is already escaped is escaped twice:
        // "&amp;" becomes "&amp;amp;".
        case L'&': out += L"&amp;"; break;
        case L'<': out += L"&lt;"; break;
        case L'>': out += L"&gt;"; break;
        case L'"':
            if (quotes)
                out += L"&quot;";
            else
                out += c;
            break;
        case L'\'':
            if (quotes)
                out += L"&apos;";
            else
                out += c;
            break;
        default: out += c;
        }
    }
    return out;
}

std::wstring XmlCursor::UnescapeText(std::wstring_view text)
{
    // One pass, left to right. What is not a known reference stays as it is: the '&' is copied and
    // the scan goes on with the next character, so "&foo;" comes out unchanged.
    std::wstring out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        wchar_t c = text[i];
        if (c != L'&') {
            out += c;
            ++i;
            continue;
        }
        size_t semi = text.find(L';', i + 1);
        // A ';' more than 12 places on is not taken as the end of this reference. The largest code
        // point, "&#1114111;", has it 9 places on, which leaves room for a few leading zeros.
        if (semi == std::wstring_view::npos || semi - i > 12) {
            out += c;
            ++i;
            continue;
        }
        std::wstring_view ent = text.substr(i + 1, semi - i - 1);
        wchar_t rep = 0;
        if (ent == L"amp")
            rep = L'&';
        else if (ent == L"lt")
            rep = L'<';
        else if (ent == L"gt")
            rep = L'>';
        else if (ent == L"quot")
            rep = L'"';
        else if (ent == L"apos")
            rep = L'\'';
        else if (ent.size() >= 2 && ent[0] == L'#') {
            bool hex = ent[1] == L'x' || ent[1] == L'X';
            std::wstring_view digits = ent.substr(hex ? 2 : 1);
            uint32_t v = 0;
            bool ok = !digits.empty();
            for (wchar_t dch : digits) {
                int dv = (dch >= L'0' && dch <= L'9') ? dch - L'0'
                         : hex && dch >= L'a' && dch <= L'f' ? dch - L'a' + 10
                         : hex && dch >= L'A' && dch <= L'F' ? dch - L'A' + 10
                                                             : -1;
                if (dv < 0) {
                    ok = false;
                    break;
                }
                // For "&#x41;" v goes 4, then 4 * 16 + 1 = 65, the letter A. The bound below is
                // tested after each digit, so v cannot overflow however many there are.
                v = v * (hex ? 16 : 10) + uint32_t(dv);
                if (v > 0x10FFFF) {
                    ok = false;
                    break;
                }
            }
            // Zero also means "nothing found" in rep, and surrogates are no characters, so such
            // references stay as text.
            if (ok && v != 0 && !(v >= 0xD800 && v <= 0xDFFF))
                rep = wchar_t(v);
        }
        if (rep) {
            out += rep;
            // Goes on behind the ';', so the replacement is not read again: "&amp;lt;" gives
            // "&lt;" and not '<'.
            i = semi + 1;
        } else {
            out += c;
            ++i;
        }
    }
    return out;
}

// Uses the layout in lines, so the text starts with CR LF even for no data; DecodeBase64 skips the
// breaks.
std::wstring XmlCursor::EncodeBase64(const uint8_t* data, size_t size) { return Base64::EncodeLinesW(data, size); }

bool XmlCursor::DecodeBase64(std::wstring_view text, std::vector<uint8_t>& out) { return Base64::Decode(text, out); }
