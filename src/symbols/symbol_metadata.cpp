// Readers of the installed symbol metadata files (trees, canonical and runtime).
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <cwctype>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <pugixml.hpp>

#include "core/log.h"
#include "core/text_util.h"
#include "platform/win32/unicode.h"
#include "platform/xml/xml_cursor.h"
#include "document/xml_util.h"
#include "symbols/symbol_config.h"
#include "symbols/symbol_context.h"
#include "symbols/symbol_dictionary.h"
#include "symbols/symbol_scan.h"

using namespace SymbolResult;
using XmlUtil::ParseXmlString;

namespace {

const wchar_t* const kMetadataDefaultLocale = L"en-US";

// The elements a Symbol element's readers ask for.
enum Field : uint8_t {
    kOther,
    kFilename,
    kType,
    kLegacy,
    kCommand,
    kSubCommand,
    kCommandType,
    kRingOrder,
    kRingFilenamePrev,
    kRingFilenameNext,
    kRingOnly,
    kSortWeight,
    kResizeDelta,
    kUnitLabel,
    kTextList,
    kKeywordList,
    kCollectionList,
    kRegionList,
    kInstanceList,
    kFieldCount
};
const char* const kFieldNames[kFieldCount] = {
    "",          "Filename",  "Type",       "Legacy",      "Command",  "SubCommand",       "CommandType",
    "RingOrder", "RingFilenamePrev", "RingFilenameNext", "RingOnly", "SortWeight", "ResizeDelta",
    "UnitLabel", "TextList",  "KeywordList", "CollectionList", "RegionList", "InstanceList"};

// The fields by the first letter of their names (each list ends with kOther), the ones
// every symbol has first.
struct FieldsByLetter {
    Field list[128][8] = {};
    FieldsByLetter()
    {
        const Field order[] = {kFilename,     kType,         kLegacy,           kSortWeight,       kTextList,
                               kKeywordList,  kCollectionList, kInstanceList,   kRegionList,       kCommand,
                               kSubCommand,   kCommandType,  kRingOrder,        kRingFilenamePrev, kRingFilenameNext,
                               kRingOnly,     kResizeDelta,  kUnitLabel};
        static_assert(std::size(order) == kFieldCount - 1);
        for (const Field f : order) {
            Field* l = list[uint8_t(kFieldNames[f][0])];
            while (*l != kOther)
                ++l;
            *l = Field(f);
        }
    }
};
const FieldsByLetter kFieldsByLetter;

// Whether name is the literal lit, compared in line (a call costs more than these
// short names): a mismatch, at the latest at name's end, ends the reading.
template <size_t N>
[[gnu::always_inline]] inline bool NameIs(const char* name, const char (&lit)[N])
{
    for (size_t i = 0; i < N; ++i)
        if (name[i] != lit[i])
            return false;
    return true;
}

// Whether two names are equal, compared in line.
[[gnu::always_inline]] inline bool Same(const char* a, const char* b)
{
    for (; *a && *a == *b; ++a, ++b) {}
    return *a == *b;
}

Field FieldOf(const char* name)
{
    const auto c = uint8_t(name[0]);
    if (c >= 128)
        return kOther;
    for (const Field* f = kFieldsByLetter.list[c]; *f != kOther; ++f)
        if (Same(kFieldNames[*f] + 1, name + 1))
            return *f;
    return kOther;
}

#if defined(__SSE2__)
// The field names padded with NUL bytes to 32, for FieldOfPadded.
struct PaddedNames {
    alignas(16) char text[kFieldCount][32] = {};
    size_t size[kFieldCount] = {};
    PaddedNames()
    {
        for (size_t f = 0; f < kFieldCount; ++f) {
            size[f] = std::strlen(kFieldNames[f]);
            std::memcpy(text[f], kFieldNames[f], size[f]);
        }
    }
};
const PaddedNames kPaddedNames;

// FieldOf of a name that at least 16 readable bytes follow (the one-pass reader's names
// lie in its padded text): a name is compared with its NUL 16 bytes at a time.
Field FieldOfPadded(const char* name)
{
    const auto c = uint8_t(name[0]);
    if (c >= 128)
        return kOther;
    const __m128i head = _mm_loadu_si128(reinterpret_cast<const __m128i*>(name));
    for (const Field* f = kFieldsByLetter.list[c]; *f != kOther; ++f) {
        const size_t n = kPaddedNames.size[*f] + 1;
        const auto* lit = reinterpret_cast<const __m128i*>(kPaddedNames.text[*f]);
        const unsigned same = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(head, _mm_load_si128(lit))));
        const unsigned need = n >= 16 ? 0xFFFFu : (1u << n) - 1;
        if ((same & need) == need && (n <= 16 || Same(kFieldNames[*f] + 16, name + 16)))
            return *f;
    }
    return kOther;
}
#endif

inline bool IsElement(const pugi::xml_node& n) { return n.type() == pugi::node_element; }
inline bool IsElement(const SymbolScan::Node& n) { return n.IsElement(); }
inline bool IsText(const pugi::xml_node& n) { return n.type() == pugi::node_pcdata || n.type() == pugi::node_cdata; }
inline bool IsText(const SymbolScan::Node& n) { return !n.IsElement(); }

// Whether a handle is empty, read from the handle (a pointer) instead of a library call.
static_assert(sizeof(pugi::xml_node) == sizeof(void*) && std::is_trivially_copyable_v<pugi::xml_node>);
static_assert(sizeof(pugi::xml_attribute) == sizeof(void*) && std::is_trivially_copyable_v<pugi::xml_attribute>);
template <class Handle>
inline bool Empty(const Handle& h)
{
    void* p;
    std::memcpy(&p, &h, sizeof p);
    return p == nullptr;
}
// An empty handle to copy (the library makes one out of line).
const pugi::xml_node kNoNode;
template <class Node>
inline Node NoNode()
{
    if constexpr (std::is_same_v<Node, pugi::xml_node>)
        return kNoNode;
    else
        return Node();
}

// An element's text as XmlCursor::DataOf gathers it.
inline std::wstring DataOf(const pugi::xml_node& e) { return XmlCursor::DataOf(e); }
std::wstring DataOf(const SymbolScan::Node& e)
{
    if (Empty(e))
        return {};
    const SymbolScan::Node first = e.first_child();
    if (!Empty(first) && Empty(first.next_sibling()) && !first.IsElement())
        return Unicode::FromUtf8(first.value());
    std::string s;
    for (SymbolScan::Node c = first; !Empty(c); c = c.next_sibling()) {
        if (c.IsElement())
            return {};
        s += c.value();
    }
    return Unicode::FromUtf8(s);
}

// The first element child of parent named name.
pugi::xml_node FirstChildNamed(const pugi::xml_node& parent, const char* name)
{
    for (pugi::xml_node c = parent.first_child(); !Empty(c); c = c.next_sibling())
        if (IsElement(c) && std::strcmp(c.name(), name) == 0)
            return c;
    return kNoNode;
}

// Attribute names looked for (each of 3 to 15 characters), also padded with NUL bytes to
// 16 for the one-pass reader.
template <size_t N>
struct AttribNames {
    const char* names[N];
    alignas(16) char padded[N][16] = {};
    // The bytes of each name with its NUL, as a bit mask of a 16-byte comparison.
    unsigned mask[N] = {};
    explicit AttribNames(const char* const (&list)[N])
    {
        for (size_t k = 0; k < N; ++k) {
            names[k] = list[k];
            const size_t n = std::min<size_t>(std::strlen(list[k]), 15);
            std::memcpy(padded[k], list[k], n);
            mask[k] = (1u << (n + 1)) - 1;
        }
    }
};

// Whether an attribute's name is names' k-th, and its value.
template <size_t N>
inline bool NameIs(const pugi::xml_attribute& a, const AttribNames<N>& names, size_t k)
{
    const char* n = a.name();
    const char* lit = names.names[k];
    return n[0] == lit[0] && Same(n + 1, lit + 1);
}
inline std::string_view ValueOf(const pugi::xml_attribute& a) { return a.value(); }
// The one-pass reader's names lie in its padded text: 16 bytes of a name can be read.
template <size_t N>
inline bool NameIs(const SymbolScan::AttrRef& a, const AttribNames<N>& names, size_t k)
{
#if defined(__SSE2__)
    const __m128i n = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a.name()));
    const __m128i lit = _mm_load_si128(reinterpret_cast<const __m128i*>(names.padded[k]));
    return (unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(n, lit))) & names.mask[k]) == names.mask[k];
#else
    return std::strcmp(a.name(), names.names[k]) == 0;
#endif
}
inline std::string_view ValueOf(const SymbolScan::AttrRef& a) { return a.view(); }

// The values of the first attributes of an element with the given names (empty for a
// name it has not), found in one pass over its attributes.
template <class Node, size_t N>
void FindAttribs(const Node& e, const AttribNames<N>& names, std::string_view (&values)[N])
{
    bool found[N] = {};
    for (auto& v : values)
        v = {};
    size_t left = N, at = 0;
    for (auto a = e.first_attribute(); !Empty(a) && left; a = a.next_attribute(), ++at) {
        // Files mostly give the attributes in the order asked for: the name at the same
        // place is tried first.
        size_t k = at;
        if (at >= N || found[at] || !NameIs(a, names, at))
            for (k = 0; k < N && (found[k] || !NameIs(a, names, k)); ++k) {}
        if (k < N) {
            found[k] = true;
            values[k] = ValueOf(a);
            --left;
        }
    }
}

// Writes the n bytes of text to out one character each (eight a step); false when one
// of them is not ASCII (out then holds rubbish).
[[gnu::always_inline]] inline bool WidenAscii(const char* text, size_t n, wchar_t* out)
{
    size_t j = 0;
    uint64_t high = 0;
#if defined(__SSE2__) && defined(__x86_64__)
    const __m128i zero = _mm_setzero_si128();
    auto eight = [&](size_t at) {
        uint64_t w;
        std::memcpy(&w, text + at, 8);
        high |= w;
        const __m128i b = _mm_unpacklo_epi8(_mm_cvtsi64_si128(int64_t(w)), zero);
        auto* d = reinterpret_cast<__m128i*>(out + at);
        _mm_storeu_si128(d, _mm_unpacklo_epi16(b, zero));
        _mm_storeu_si128(d + 1, _mm_unpackhi_epi16(b, zero));
    };
    auto four = [&](size_t at) {
        uint32_t w;
        std::memcpy(&w, text + at, 4);
        high |= w;
        const __m128i b = _mm_unpacklo_epi8(_mm_cvtsi32_si128(int32_t(w)), zero);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + at), _mm_unpacklo_epi16(b, zero));
    };
    if (n >= 8) {
        for (; j + 8 <= n; j += 8)
            eight(j);
        // The last characters again with the ones before them: the blocks overlap.
        if (j < n)
            eight(n - 8);
        return (high & 0x8080808080808080ull) == 0;
    }
    if (n >= 4) {
        four(0);
        four(n - 4);
        return (high & 0x80808080u) == 0;
    }
#endif
    for (; j < n; ++j) {
        const auto c = uint8_t(text[j]);
        high |= c;
        out[j] = wchar_t(c);
    }
    return (high & 0x8080808080808080ull) == 0;
}

} // namespace

// (Outside the unnamed namespace: the reader's element state holds one.)
namespace SymbolReading {

// Texts gathered one after another, written in place: appending costs no library call
// while there is room.
template <class C>
class TextBuffer {
public:
    size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    const C* data() const { return m_data.get(); }
    std::basic_string_view<C> View() const { return std::basic_string_view<C>(m_data.get(), m_size); }
    std::basic_string_view<C> View(size_t from, size_t to) const
    {
        return std::basic_string_view<C>(m_data.get() + from, to - from);
    }
    void clear() { m_size = 0; }
    // Drops what follows the first n characters.
    void Cut(size_t n) { m_size = std::min(m_size, n); }
    // Room for n more characters at the end, now part of the text.
    C* Extend(size_t n)
    {
        if (m_capacity - m_size < n)
            Grow(n);
        C* at = m_data.get() + m_size;
        m_size += n;
        return at;
    }
    void Push(C c) { *Extend(1) = c; }
    void Append(std::basic_string_view<C> text)
    {
        if (!text.empty())
            std::memcpy(Extend(text.size()), text.data(), text.size() * sizeof(C));
    }

private:
    [[gnu::noinline]] void Grow(size_t n)
    {
        const size_t capacity = std::max({m_capacity * 2, m_size + n, size_t(256)});
        std::unique_ptr<C[]> data(new C[capacity]);
        if (m_size)
            std::memcpy(data.get(), m_data.get(), m_size * sizeof(C));
        m_data = std::move(data);
        m_capacity = capacity;
    }
    std::unique_ptr<C[]> m_data;
    size_t m_size = 0, m_capacity = 0;
};
using WideBuffer = TextBuffer<wchar_t>;
using ByteBuffer = TextBuffer<char8_t>;

} // namespace SymbolReading

namespace {

using SymbolReading::ByteBuffer;
using SymbolReading::WideBuffer;

// An attribute value as text (empty for a missing one), widened as XmlCursor::Widen does.
void Widen(const char* value, std::wstring& out)
{
    out.clear();
    if (!value)
        return;
    const size_t n = std::strlen(value);
    out.resize(n);
    if (!WidenAscii(value, n, out.data()))
        out = Unicode::FromUtf8(std::string_view(value, n));
}

// Replaces what follows the first at characters of out by the n bytes of text read as
// UTF-8; the count of characters appended.
[[gnu::noinline]] size_t AppendUtf8(const char* text, size_t n, size_t at, WideBuffer& out)
{
    out.Cut(at);
    const std::wstring wide = Unicode::FromUtf8(std::string_view(text, n));
    out.Append(wide);
    return wide.size();
}

// Appends an attribute value (empty for a missing one), widened as XmlCursor::Widen does;
// the count of characters appended.
size_t AppendAttrib(std::string_view value, WideBuffer& out)
{
    const char* const text = value.data();
    const size_t n = value.size();
    if (n == 0)
        return 0;
    const size_t at = out.size();
    if (WidenAscii(text, n, out.Extend(n)))
        return n;
    return AppendUtf8(text, n, at, out);
}

// Appends an attribute value (empty for a missing one) while it is ASCII: the count of
// bytes appended, or -1 (nothing appended) for a byte past ASCII.
[[gnu::always_inline]] inline ptrdiff_t AppendAscii(std::string_view value, ByteBuffer& out)
{
    const char* const text = value.data();
    const size_t n = value.size();
    if (n == 0)
        return 0;
    char8_t* const at = out.Extend(n);
    uint64_t high = 0;
    size_t j = 0;
    for (; j + 8 <= n; j += 8) {
        uint64_t w;
        std::memcpy(&w, text + j, 8);
        high |= w;
        std::memcpy(at + j, &w, 8);
    }
    // The last bytes again with the ones before them: the blocks overlap.
    if (j < n && n >= 8) {
        uint64_t w;
        std::memcpy(&w, text + n - 8, 8);
        high |= w;
        std::memcpy(at + n - 8, &w, 8);
    } else if (j < n && n >= 4) {
        uint32_t u, v;
        std::memcpy(&u, text, 4);
        std::memcpy(&v, text + n - 4, 4);
        high |= u | v;
        std::memcpy(at, &u, 4);
        std::memcpy(at + n - 4, &v, 4);
    } else {
        for (; j < n; ++j) {
            high |= uint8_t(text[j]);
            at[j] = char8_t(text[j]);
        }
    }
    if (high & 0x8080808080808080ull) {
        out.Cut(out.size() - n);
        return -1;
    }
    return ptrdiff_t(n);
}

// An attribute value as text (empty for a missing one), widened as XmlCursor::Widen does.
void Widen(std::string_view value, WideBuffer& out)
{
    out.clear();
    AppendAttrib(value, out);
}

// An element's text; empty when it is missing.
template <class Node>
std::wstring Text(const Node& e)
{
    return Empty(e) ? std::wstring() : DataOf(e);
}

// An element's text into out (empty when it is missing), reusing out's storage when the
// text is a single text node; otherwise as XmlCursor::DataOf gathers it.
template <class Node>
void TextInto(const Node& e, std::wstring& out)
{
    const Node t = e.first_child();
    if (!Empty(t) && Empty(t.next_sibling()) && IsText(t))
        Widen(t.value(), out);
    else
        out = DataOf(e);
}

// XmlUtil::LeadingInt of a text that is read in place while it is ASCII; false when
// the text is empty or a byte past ASCII takes part in the reading.
bool LeadingIntInPlace(const char* text, int& value)
{
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    if (!*p)
        return false;
    for (; *p && *p < 0x80 && std::iswspace(wint_t(*p)); ++p) {}
    bool negative = false;
    if (*p == '-' || *p == '+')
        negative = *p++ == '-';
    long long v = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        v = v * 10 + (*p - '0');
        if (v > 2147483648LL)
            v = 2147483648LL;
    }
    if (*p >= 0x80)
        return false;
    if (negative)
        v = -v;
    value = int(std::min(v, 2147483647LL));
    return true;
}

// The leading number of an element's text; def when it is missing or empty.
// The first of an instance's diagram, layer and tree attributes that is empty (null
// when all three are there), and the line that reports it.
const wchar_t* EmptyInstanceAttrib(bool diagram, bool layer, bool tree)
{
    return !diagram ? L"diagram" : !layer ? L"layer" : !tree ? L"tree" : nullptr;
}
std::wstring EmptyAttribLine(const wchar_t* name)
{
    return L"XML SymbolMetadata parse error - Attribute: [" + std::wstring(name) + L"] not found or empty";
}

template <class Node>
int Number(const Node& e, int def = 0)
{
    if (Empty(e))
        return def;
    // A single text child, the common case, is read without a copy.
    const Node t = e.first_child();
    if (!Empty(t) && Empty(t.next_sibling()) && IsText(t)) {
        int value = 0;
        if (LeadingIntInPlace(t.value(), value))
            return value;
    }
    const std::wstring text = DataOf(e);
    return text.empty() ? def : XmlUtil::LeadingInt(text);
}


} // namespace

int CSymbolDictionary::ProcessSymbolMetadataCanonical()
{
    const std::shared_ptr<XmlCursor> treeFile = SymbolUtil::CreateSymbolXmlDocument();
    const std::shared_ptr<XmlCursor> metaFile = SymbolUtil::CreateSymbolXmlDocument();
    XmlCursor& treeDoc = *treeFile;
    XmlCursor& metaDoc = *metaFile;
    m_readingCanonical = true;
    const std::wstring folder = m_context->GetSymbolMetadataCanonicalFolderIn();
    const std::wstring treePath = SymbolUtil::Join(folder, L"SymbolTrees.xml");
    int result = 0;
    LOG_INF(L"SymbolTreeFilepathIn: " + treePath);
    if (!treeDoc.Load(SymbolUtil::ResolveShippedPath(treePath))) {
        LOG_ERR(L"Unable to load symbol tree metadata file: " + treePath);
        LOG_ERR(L"Error from Xml parser: " + treeDoc.GetError());
        result = kFileNotLoaded;
    } else {
        result = ParseSymbolTreeFile(treeDoc);
        if (result != 0)
            LOG_FTL(L"Error parsing SymbolTreeCanonical: " + treePath);
    }
    if (result == 0) {
        const std::wstring metaPath = SymbolUtil::Join(folder, L"SymbolMetadataCanonical.xml");
        LOG_INF(L"SymbolMetadataCanonicalFilepathIn: " + metaPath);
        if (!metaDoc.LoadForReading(SymbolUtil::ResolveShippedPath(metaPath))) {
            LOG_ERR(L"Unable to load canonical symbol metadata file: " + metaPath);
            LOG_ERR(L"Error from Xml parser: " + metaDoc.GetError());
            result = kFileNotLoaded;
        } else {
            result = ParseSymbolMetadataCanonical(metaDoc);
            if (result == 0)
                m_canonicalLoaded = true;
            else
                LOG_FTL(L"Error parsing SymbolMetadataCanonical: " + metaPath);
        }
    }
    m_readingCanonical = false;
    return result;
}

int CSymbolDictionary::ParseSymbolTreeFile(XmlCursor& doc)
{
    const std::wstring& locale = m_context->GetLocale();
    int status = 0;
    doc.ResetPos();
    if (doc.FindElem() && doc.IntoElem()) {
        while (doc.FindElem(L"tree")) {
            doc.IntoElem();
            const std::wstring name = ParseXmlString(doc, L"name");
            if (name.empty()) {
                LOG_ERR(L"XML SymbolTree parse error - Node: [name] is missing");
                ++m_treesRejected;
            } else {
                while (doc.FindElem(L"set")) {
                    const std::wstring lang = doc.GetAttrib(L"lang");
                    if (lang.empty()) {
                        LOG_ERR(L"XML SymbolTree parse error - Attribute: [lang] not found or empty");
                        status = kAttributeEmpty;
                        break;
                    }
                    if (lang != locale)
                        continue;
                    const std::wstring id = doc.GetAttrib(L"id");
                    const std::wstring label = doc.GetAttrib(L"loc_label");
                    if (id.empty()) {
                        LOG_ERR(L"XML SymbolTree parse error - Attribute: [id] not found or empty");
                        status = kAttributeEmpty;
                        break;
                    }
                    if (label.empty()) {
                        LOG_ERR(L"XML SymbolTree parse error - Attribute: [loc_label] not found or empty");
                        status = kAttributeEmpty;
                        break;
                    }
                    m_symbolTreeMap.emplace(id, label);
                    ParseSymbolTreeChildren(doc, id, label);
                    ++m_treesParsed;
                }
            }
            doc.OutOfElem();
        }
    }
    if (m_treesParsed == 0)
        LOG_ERR(L"Error - No symbol trees were loaded");
    return status;
}

void CSymbolDictionary::ParseSymbolTreeChildren(XmlCursor& doc, const std::wstring& key, const std::wstring& label)
{
    // Depth-first over the nested elements without recursion; the position ends at the
    // element it started from.
    if (!doc.IntoElem())
        return;
    std::wstring k = key, l = label;
    std::vector<std::pair<size_t, size_t>> lengths{{k.size(), l.size()}};
    while (!lengths.empty()) {
        if (doc.FindElem()) {
            const std::pair<size_t, size_t> before{k.size(), l.size()};
            k += L"/" + doc.GetAttrib(L"id");
            l += L"\\" + doc.GetAttrib(L"loc_label");
            m_symbolTreeMap.emplace(k, l);
            if (doc.IntoElem()) {
                lengths.push_back(before);
                continue;
            }
            k.resize(before.first);
            l.resize(before.second);
        } else {
            doc.OutOfElem();
            k.resize(lengths.back().first);
            l.resize(lengths.back().second);
            lengths.pop_back();
        }
    }
}

int CSymbolDictionary::ParseSymbolMetadataCanonical(XmlCursor& doc) { return ParseSymbolList(doc, false); }

int CSymbolDictionary::ParseSymbolMetadataRuntime(XmlCursor& doc) { return ParseSymbolList(doc, true); }

// The element children of a Symbol element in their order, each with its field. A
// scalar is the first element of its name; each list is the first of its name after
// the list read before it (or from the first element).
template <class Node>
struct CSymbolDictionary::SymbolElement {
    std::vector<std::pair<uint8_t, Node>> children; // field, element
    Node first[kFieldCount];
    size_t next = 0;

    void Index(const Node& symbol)
    {
        children.clear();
        for (auto& f : first)
            f = NoNode<Node>();
        next = 0;
        for (Node c = symbol.first_child(); !Empty(c); c = c.next_sibling()) {
            if (!IsElement(c))
                continue;
#if defined(__SSE2__)
            const Field f = std::is_same_v<Node, SymbolScan::Node> ? FieldOfPadded(c.name()) : FieldOf(c.name());
#else
            const Field f = FieldOf(c.name());
#endif
            children.emplace_back(uint8_t(f), c);
            if (f != kOther && Empty(first[f]))
                first[f] = c;
        }
    }
    const Node& Scalar(Field f) const { return first[f]; }
    // The next list of field f; the reading position moves to it when found.
    Node List(Field f)
    {
        for (size_t i = next; i < children.size(); ++i)
            if (children[i].first == f) {
                next = i + 1;
                return children[i].second;
            }
        return NoNode<Node>();
    }
    // Reused buffers of the readers. The placements' paths are kept one after another
    // in pathText, each ending at its pathEnds entry; in pathBytes instead, a byte a
    // character, when narrow is set.
    SymbolReading::WideBuffer pathText;
    SymbolReading::ByteBuffer pathBytes, tailBytes;
    bool narrow = false;
    std::wstring text;
    SymbolReading::WideBuffer lang, keyword, desc, symbolText, name, defDesc, defText, defName, tail;
    std::vector<size_t> pathEnds;
    // The hash of each path (SymbolUtil::HashText).
    std::vector<uint64_t> pathHashes;
    std::vector<std::wstring_view> paths;
};

namespace {

// About how many elements follow node in list (node among them), from the text the
// sampled elements before it took, firstAt being where the first one's name lies; 0
// when the positions say nothing.
size_t SymbolsLeft(const pugi::xml_node& list, const pugi::xml_node& node, uintptr_t firstAt, size_t sampled)
{
    pugi::xml_node last = list.last_child();
    while (!Empty(last) && !IsElement(last))
        last = last.previous_sibling();
    const auto at = reinterpret_cast<uintptr_t>(node.name());
    const auto lastAt = Empty(last) ? 0 : reinterpret_cast<uintptr_t>(last.name());
    if (at <= firstAt || lastAt < at)
        return 0;
    const uintptr_t perElement = std::max<uintptr_t>((at - firstAt) / sampled, 1);
    return size_t((lastAt - at) / perElement + 1);
}

} // namespace

namespace {

// The catalogue makes room once for what the first symbols promise for all of them
// (within a bound: a document may promise much and hold little).
constexpr size_t kSampled = 64, kMostReserved = size_t(1) << 18;

// A log statement of the readers: a streamed read gives up at it instead (nothing is
// logged or kept from it; the file is then read as a document).
#define READ_LOG(statement)          \
    do {                             \
        if (m_streaming)             \
            m_streamGaveUp = true;   \
        else                         \
            statement;               \
    } while (0)

} // namespace

int CSymbolDictionary::ParseSymbolList(XmlCursor& doc, bool runtime)
{
    const pugi::xml_node root = doc.Document().first_child();
    pugi::xml_node top;
    for (top = root; top && !IsElement(top); top = top.next_sibling()) {}
    const pugi::xml_node list = top ? FirstChildNamed(top, "SymbolList") : pugi::xml_node();
    if (Empty(list)) {
        const char* scope = runtime ? "CSymbolDictionary::ParseSymbolMetadataRuntime"
                                    : "CSymbolDictionary::ParseSymbolMetadataCanonical";
        LOG_SCOPE(Log::ERR, scope,
                  runtime ? L"XML parse error in CollectionMetadataMain" : L"XML parse error in SymbolMetadataCanonical");
        LOG_SCOPE(Log::ERR, scope, L"Unable to find <SymbolList>: " + doc.GetError());
        return kListMissing;
    }
    int result = 0;
    SymbolElement<pugi::xml_node> elem;
    size_t read = 0, placements = 0;
    // Where the first symbol's name lies in the parsed text: the symbols still to come
    // are estimated from the text the sampled ones took (names lie in document order).
    uintptr_t firstAt = 0;
    for (pugi::xml_node node = list.first_child(); !Empty(node); node = node.next_sibling()) {
        if (!IsElement(node) || !NameIs(node.name(), "Symbol"))
            continue;
        if (read == 0)
            firstAt = reinterpret_cast<uintptr_t>(node.name());
        if (read == kSampled) {
            const size_t left = SymbolsLeft(list, node, firstAt, kSampled);
            const size_t perSymbol = std::min<size_t>(placements / read + 1, 64);
            if (left)
                m_catalog.Reserve(std::min(kMostReserved, std::min(left, kMostReserved) * perSymbol));
        }
        ++read;
        result = ReadSymbol(elem, node, runtime, placements);
    }
    return result;
}

template <class Node>
int CSymbolDictionary::ReadSymbol(SymbolElement<Node>& elem, const Node& node, bool runtime, size_t& placements)
{
    elem.Index(node);
    auto symbol = m_catalog.NewSymbol();
    int code;
    if constexpr (std::is_same_v<Node, pugi::xml_node>)
        code = runtime ? ParseSymbolMetadataRuntimeNode(elem, *symbol)
                       : ParseSymbolMetadataCanonicalNode(elem, *symbol);
    else
        code = ParseSymbolMetadataRuntimeNode(elem, *symbol);
    if (code == 0)
        code = ParseSymbolAttributes(elem, symbol, runtime);
    if (code == 0)
        placements += elem.pathEnds.size();
    if (code != 0) {
        ++m_symbolsRejected;
        // No placement was made of a rejected symbol.
        m_catalog.DropLast(symbol);
    }
    return code;
}

namespace {

// The bytes of a file and the scanner's padding of NUL bytes after them; null when it
// cannot be read whole.
std::unique_ptr<char[]> ReadBytes(const std::wstring& path, size_t& size)
{
    std::FILE* f = std::fopen(Unicode::ToUtf8(path).c_str(), "rb");
    if (!f)
        return nullptr;
    std::unique_ptr<char[]> bytes;
    struct stat st {};
    if (::fstat(::fileno(f), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
        size = size_t(st.st_size);
        bytes.reset(new (std::nothrow) char[size + SymbolScan::Scanner::kPadding]);
        if (bytes && (std::fread(bytes.get(), 1, size + 1, f) != size || !std::feof(f)))
            bytes.reset();
    }
    std::fclose(f);
    if (bytes)
        std::memset(bytes.get() + size, 0, SymbolScan::Scanner::kPadding);
    return bytes;
}

} // namespace

bool CSymbolDictionary::StreamSymbolMetadataRuntime(const std::wstring& path, int& result)
{
    // Giving up empties the catalogue: only one that holds nothing yet is read this way.
    if (!m_catalog.Untouched())
        return false;
    size_t size = 0;
    const std::unique_ptr<char[]> bytes = ReadBytes(path, size);
    if (!bytes)
        return false;
    const int parsed = m_symbolsParsed, rejected = m_symbolsRejected;
    m_streaming = true;
    m_streamGaveUp = false;
    // The readers log again once this ends, however it ends.
    struct Streaming {
        bool& on;
        ~Streaming() { on = false; }
    } streaming{m_streaming};
    SymbolScan::Scanner scan(bytes.get(), size);
    int code = 0;
    const bool read = StreamSymbolList(scan, code);
    m_streaming = false;
    if (read && !m_streamGaveUp) {
        result = code;
        return true;
    }
    m_catalog.clear();
    m_symbolsParsed = parsed;
    m_symbolsRejected = rejected;
    return false;
}

bool CSymbolDictionary::StreamSymbolList(SymbolScan::Scanner& scan, int& result)
{
    using SymbolScan::Node;
    using SymbolScan::Scanner;
    Node top;
    bool empty = false;
    if (!scan.Open(top, empty) || empty)
        return false;
    bool listRead = false;
    SymbolElement<Node> elem;
    result = 0;
    for (;;) {
        Node child;
        const Scanner::Step step = scan.Next(child);
        if (step == Scanner::kEnd)
            break;
        if (step == Scanner::kGiveUp)
            return false;
        if (listRead || !NameIs(child.name(), "SymbolList")) {
            if (!scan.Skip(child))
                return false;
            continue;
        }
        listRead = true;
        size_t read = 0, placements = 0, firstAt = 0;
        for (bool open = scan.ChildOpen(); open;) {
            Node node;
            const Scanner::Step inner = scan.Next(node);
            if (inner == Scanner::kEnd)
                break;
            if (inner == Scanner::kGiveUp)
                return false;
            if (!NameIs(node.name(), "Symbol")) {
                if (!scan.Skip(node))
                    return false;
                continue;
            }
            const size_t at = scan.Offset();
            if (read == 0)
                firstAt = at;
            if (read == kSampled && at > firstAt) {
                const size_t perElement = std::max<size_t>((at - firstAt) / kSampled, 1);
                const size_t left = (scan.Size() - at) / perElement + 1;
                const size_t perSymbol = std::min<size_t>(placements / read + 1, 64);
                m_catalog.Reserve(std::min(kMostReserved, std::min(left, kMostReserved) * perSymbol));
            }
            ++read;
            if (!scan.Build(node))
                return false;
            result = ReadSymbol(elem, node, true, placements);
            if (m_streamGaveUp)
                return false;
        }
    }
    return listRead && scan.Close();
}

bool CSymbolDictionary::ReadSymbolMetadataRuntime(const std::wstring& path, int& result, bool* streamed)
{
    const bool fast = StreamSymbolMetadataRuntime(path, result);
    if (streamed)
        *streamed = fast;
    m_runtimeDoc = SymbolUtil::CreateSymbolXmlDocument();
    if (fast)
        return true;
    if (!m_runtimeDoc->LoadForReading(path))
        return false;
    result = ParseSymbolMetadataRuntime(*m_runtimeDoc);
    return true;
}

template <class Elem>
int CSymbolDictionary::ParseSymbolMetadataCanonicalNode(Elem& elem, CSymbol& s)
{
    s.Filename = KeepText(elem, kFilename);
    if (s.Filename.empty()) {
        READ_LOG(LOG_ERR(L"XML parse error metadata main - <Filename> empty"));
        return kFilenameEmpty;
    }
    LOG_DBG2(L"Symbol filename: " + std::wstring(s.Filename));
    ReadType(elem, s);
    const std::wstring_view type = s.Type;
    if (type != L"symbol" && type != L"increment" && type != L"command") {
        READ_LOG(LOG_ERR(L"Symbol type is invalid: " + std::wstring(type) + L" for: " + std::wstring(s.Filename)));
        return kTypeInvalid;
    }
    s.Legacy = Number(elem.Scalar(kLegacy)) != 0;
    if (type == L"command") {
        s.Command = Text(elem.Scalar(kCommand));
        s.SubCommand = Text(elem.Scalar(kSubCommand));
        s.CommandType = Text(elem.Scalar(kCommandType));
    }
    return ParseSymbolDetails(elem, s, "CSymbolDictionary::ParseSymbolMetadataCanonicalNode");
}

// A symbol text element's text (empty when it is missing), held by the catalogue for the
// symbol made last.
template <class Elem>
RecordText CSymbolDictionary::KeepText(Elem& elem, uint8_t field)
{
    const auto& e = elem.Scalar(Field(field));
    if (Empty(e))
        return RecordText();
    TextInto(e, elem.text);
    return m_catalog.KeepSymbolText(elem.text);
}

// The symbol's type: "symbol" when it is missing or empty.
template <class Elem>
void CSymbolDictionary::ReadType(Elem& elem, CSymbol& s)
{
    TextInto(elem.Scalar(kType), elem.text);
    if (!elem.text.empty() && elem.text != L"symbol")
        s.Type = m_catalog.KeepSymbolText(elem.text);
}

template <class Elem>
int CSymbolDictionary::ParseSymbolMetadataRuntimeNode(Elem& elem, CSymbol& s)
{
    ReadType(elem, s);
    s.Legacy = Number(elem.Scalar(kLegacy)) != 0;
    s.Filename = KeepText(elem, kFilename);
    if (s.Filename.empty()) {
        READ_LOG(LOG_ERR(L"XML parse error metadata main - <Filename> empty"));
        return kFilenameEmpty;
    }
    return ParseSymbolDetails(elem, s, "CSymbolDictionary::ParseSymbolMetadataRuntimeNode");
}

template <class Elem>
int CSymbolDictionary::ParseSymbolDetails(Elem& elem, CSymbol& s, const char* scope)
{
    int code = ParseRingInfo(elem, s);
    if (code != 0) {
        READ_LOG(LOG_SCOPE(Log::ERR, scope, L"Error ocurred during ParseRingInfo (" + std::wstring(s.Filename) + L")"));
        return code;
    }
    s.SortWeight = uint32_t(Number(elem.Scalar(kSortWeight), 1));
    s.ResizeDelta = Number(elem.Scalar(kResizeDelta));
    s.UnitLabel = Number(elem.Scalar(kUnitLabel));
    code = ParseTextList(elem, s);
    if (code != 0) {
        READ_LOG(LOG_SCOPE(Log::ERR, scope, L"Error ocurred during ParseTextList (" + std::wstring(s.Filename) + L")"));
        return code;
    }
    ParseKeywordList(elem, s);
    code = ParseCollectionList(elem, s);
    if (code != 0) {
        READ_LOG(LOG_SCOPE(Log::ERR, scope,
                           L"Error ocurred during ParseCollectionList (" + std::wstring(s.Filename) + L")"));
        return code;
    }
    ParseRegionList(elem, s);
    return 0;
}

template <class Elem>
int CSymbolDictionary::ParseRingInfo(Elem& elem, CSymbol& s)
{
    const int order = Number(elem.Scalar(kRingOrder));
    if (order < 0) {
        READ_LOG(LOG_ERR(L"RingOrder should be > 0 but found: " + std::to_wstring(order)));
        return kRingInvalid;
    }
    std::wstring prev = Text(elem.Scalar(kRingFilenamePrev));
    std::wstring next = Text(elem.Scalar(kRingFilenameNext));
    const int ringOnly = Number(elem.Scalar(kRingOnly));
    if (prev.empty() != next.empty()) {
        READ_LOG(LOG_ERR(L"Symbol has mismatched RingFilenamePrev/Next"));
        return kRingInvalid;
    }
    if (prev.empty() && order != 0) {
        READ_LOG(LOG_ERR(L"Symbol has RingOrder set but no RingFilenamePrev/Next specified"));
        return kRingInvalid;
    }
    s.RingOnly = ringOnly != 0;
    s.RingOrder = order;
    s.RingFilePrev = std::move(prev);
    s.RingFileNext = std::move(next);
    return 0;
}

template <class Elem>
int CSymbolDictionary::ParseTextList(Elem& elem, CSymbol& s)
{
    const auto list = elem.List(kTextList);
    if (Empty(list)) {
        READ_LOG(LOG_ERR(L"TextList is missing or invalid and is required"));
        return kElementMissing;
    }
    const std::wstring& locale = m_context->GetLocale();
    int result = 0;
    SymbolReading::WideBuffer &desc = elem.desc, &text = elem.symbolText, &name = elem.name;
    SymbolReading::WideBuffer &defDesc = elem.defDesc, &defText = elem.defText, &defName = elem.defName;
    for (SymbolReading::WideBuffer* t : {&desc, &text, &name, &defDesc, &defText, &defName})
        t->clear();
    SymbolReading::WideBuffer& lang = elem.lang;
    for (auto t = list.first_child(); !Empty(t); t = t.next_sibling()) {
        if (!IsElement(t) || !NameIs(t.name(), "Text"))
            continue;
        static const AttribNames<4> kNames({"lang", "loc_desc", "loc_text", "loc_name"});
        std::string_view values[4];
        FindAttribs(t, kNames, values);
        Widen(values[0], lang);
        if (lang.empty()) {
            READ_LOG(LOG_ERR(L"XML SymbolMetadata parse error - Attribute: [lang] not found or empty"));
            result = kAttributeEmpty;
            break;
        }
        if (lang.View() == locale) {
            Widen(values[1], desc);
            Widen(values[2], text);
            Widen(values[3], name);
        } else if (lang.View() == kMetadataDefaultLocale) {
            Widen(values[1], defDesc);
            Widen(values[2], defText);
            Widen(values[3], defName);
        }
    }
    const std::wstring_view descOf = (desc.empty() ? defDesc : desc).View();
    const std::wstring_view textOf = (text.empty() ? defText : text).View();
    const std::wstring_view nameOf = (name.empty() ? defName : name).View();
    if (nameOf.empty()) {
        READ_LOG(LOG_ERR(L"XML SymbolMetadata parse error - Attribute: [loc_name] not found or empty for specified "
                         L"locale and default locale"));
        return kAttributeEmpty;
    }
    s.Description = m_catalog.KeepSymbolText(descOf);
    s.SymbolText = m_catalog.KeepSymbolText(textOf);
    s.SetName(m_catalog.KeepSymbolText(nameOf));
    return result;
}

template <class Elem>
void CSymbolDictionary::ParseKeywordList(Elem& elem, CSymbol& s)
{
    const auto list = elem.List(kKeywordList);
    if (Empty(list))
        return;
    const std::wstring& locale = m_context->GetLocale();
    for (auto k = list.first_child(); !Empty(k); k = k.next_sibling()) {
        if (!IsElement(k) || !NameIs(k.name(), "Keyword"))
            continue;
        static const AttribNames<2> kNames({"lang", "loc_keyword"});
        std::string_view values[2];
        FindAttribs(k, kNames, values);
        Widen(values[0], elem.lang);
        if (elem.lang.View() == locale) {
            Widen(values[1], elem.keyword);
            if (!s.Keywords.count(elem.keyword.View()))
                s.Keywords.insert(m_catalog.KeepSymbolText(elem.keyword.View()));
        }
    }
}

template <class Elem>
int CSymbolDictionary::ParseCollectionList(Elem& elem, CSymbol& s)
{
    const auto list = elem.List(kCollectionList);
    if (Empty(list)) {
        READ_LOG(LOG_ERR(L"CollectionList is missing or invalid and is required"));
        return kElementMissing;
    }
    for (auto c = list.first_child(); !Empty(c); c = c.next_sibling()) {
        if (!IsElement(c) || !NameIs(c.name(), "Collection"))
            continue;
        std::wstring& id = elem.text;
        TextInto(c, id);
        if (id.empty()) {
            READ_LOG(LOG_WRN(L"Collection is missing - Substituting default"));
            s.Collections.insert(RecordText::Held(L"Unknown"));
        } else if (!s.Collections.count(id)) {
            s.Collections.insert(m_catalog.KeepSymbolText(id));
        }
    }
    return 0;
}

template <class Elem>
void CSymbolDictionary::ParseRegionList(Elem& elem, CSymbol& s)
{
    const auto list = elem.List(kRegionList);
    if (Empty(list))
        return;
    for (auto r = list.first_child(); !Empty(r); r = r.next_sibling()) {
        if (!IsElement(r) || !NameIs(r.name(), "Region"))
            continue;
        std::wstring id = DataOf(r);
        if (id.empty()) {
            READ_LOG(LOG_WRN(L"Region is missing - Substituting default"));
            id = L"All";
        }
        s.Regions.insert(std::move(id));
    }
}

template <class Elem>
int CSymbolDictionary::ParseSymbolAttributes(Elem& elem, const std::shared_ptr<CSymbol>& symbol, bool runtime)
{
    const int result = ParseInstanceList(elem, *symbol, runtime);
    if (result == 0 && elem.narrow) {
        AddSymbols(symbol, nullptr, elem.pathBytes.data(), elem.pathEnds.data(), elem.pathHashes.data(),
                   elem.pathEnds.size());
        return 0;
    }
    if (result == 0) {
        elem.paths.clear();
        size_t at = 0;
        for (const size_t end : elem.pathEnds) {
            elem.paths.push_back(elem.pathText.View(at, end));
            at = end;
        }
        AddSymbols(symbol, elem.paths.data(), elem.pathHashes.data(), elem.paths.size());
        return 0;
    }
    READ_LOG(LOG_ERR(L"Error parsing symbol file: " + std::wstring(symbol->Filename)));
    return result;
}

template <class Elem>
int CSymbolDictionary::ParseInstanceList(Elem& elem, CSymbol& s, bool runtime)
{
    elem.pathText.clear();
    elem.pathEnds.clear();
    elem.pathHashes.clear();
    elem.narrow = false;
    const auto list = elem.List(kInstanceList);
    if (Empty(list)) {
        READ_LOG(LOG_ERR(L"XML SymbolMetadata parse error - <InstanceList> not found"));
        return kNoSymbolPath;
    }
    const bool canonical = m_config && m_config->DictReadsCanonical;
    // Each path is gathered at the end of the paths' buffer: app, diagram, layer and tree
    // as read, then the tree labels (canonical), the symbol name and the file name.
    WideBuffer& path = elem.pathText;
    // What every path ends with: the symbol name and the file name.
    WideBuffer& tail = elem.tail;
    tail.clear();
    tail.Push(L'\\');
    tail.Append(s.SymbolName);
    tail.Push(L'\\');
    tail.Append(s.Filename);
    static const AttribNames<4> kNames({"app", "diagram", "layer", "tree"});
    int code = 0;
    // Runtime paths of ASCII attributes and a tail below U+0100 are gathered a byte a
    // character, with the same checks in the same order; at the first byte past ASCII
    // (nothing logged yet) they are gathered again as wide text.
    ByteBuffer& bytes = elem.pathBytes;
    ByteBuffer& tailBytes = elem.tailBytes;
    bytes.clear();
    tailBytes.clear();
    bool narrow = runtime && SymbolUtil::NarrowLatin1(tail.View(), tailBytes.Extend(tail.size()));
    for (auto i = list.first_child(); narrow && !Empty(i); i = i.next_sibling()) {
        if (!IsElement(i) || !NameIs(i.name(), "Instance"))
            continue;
        std::string_view values[4];
        FindAttribs(i, kNames, values);
        const size_t start = bytes.size();
        const ptrdiff_t app = AppendAscii(values[0], bytes);
        if (app < 0) {
            narrow = false;
            break;
        }
        if (app == 0) {
            READ_LOG(LOG_ERR(L"XML SymbolMetadata parse error - Attribute: [app] not found or empty"));
            code = kAttributeEmpty;
            break;
        }
        if (canonical)
            s.Products.insert(std::wstring(bytes.data() + start, bytes.data() + bytes.size()));
        bytes.Push(u8'\\');
        const ptrdiff_t diagram = AppendAscii(values[1], bytes);
        bytes.Push(u8'\\');
        const ptrdiff_t layer = diagram < 0 ? -1 : AppendAscii(values[2], bytes);
        bytes.Push(u8'\\');
        const ptrdiff_t tree = layer < 0 ? -1 : AppendAscii(values[3], bytes);
        if (tree < 0) {
            narrow = false;
            break;
        }
        if (const wchar_t* empty = EmptyInstanceAttrib(diagram != 0, layer != 0, tree != 0)) {
            READ_LOG(LOG_ERR(EmptyAttribLine(empty)));
            code = kAttributeEmpty;
            break;
        }
        if (s.SymbolName.empty()) {
            READ_LOG(LOG_ERR(L"XML SymbolMetadata parse error - SymbolName is empty"));
            code = kNoSymbolPath;
            break;
        }
        bytes.Append(tailBytes.View());
        const uint64_t hash = SymbolUtil::HashLatin1(bytes.data() + start, bytes.size() - start);
        m_catalog.Prefetch(hash);
        elem.pathHashes.push_back(hash);
        elem.pathEnds.push_back(bytes.size());
    }
    if (narrow) {
        elem.narrow = true;
        if (elem.pathEnds.empty())
            return kNoSymbolPath;
        return code;
    }
    elem.pathEnds.clear();
    elem.pathHashes.clear();
    for (auto i = list.first_child(); !Empty(i); i = i.next_sibling()) {
        if (!IsElement(i) || !NameIs(i.name(), "Instance"))
            continue;
        std::string_view values[4];
        FindAttribs(i, kNames, values);
        const size_t start = path.size();
        const size_t app = AppendAttrib(values[0], path);
        if (app == 0) {
            READ_LOG(LOG_ERR(L"XML SymbolMetadata parse error - Attribute: [app] not found or empty"));
            code = kAttributeEmpty;
            break;
        }
        if (canonical)
            s.Products.insert(std::wstring(path.View(start, path.size())));
        path.Push(L'\\');
        const size_t diagram = AppendAttrib(values[1], path);
        path.Push(L'\\');
        const size_t layer = AppendAttrib(values[2], path);
        const size_t treeAt = path.size() + 1;
        path.Push(L'\\');
        const size_t tree = AppendAttrib(values[3], path);
        if (const wchar_t* empty = EmptyInstanceAttrib(diagram != 0, layer != 0, tree != 0)) {
            READ_LOG(LOG_ERR(EmptyAttribLine(empty)));
            code = kAttributeEmpty;
            break;
        }
        std::vector<std::wstring> labels;
        if (!runtime) {
            const std::wstring key(path.View(treeAt, path.size()));
            GetSymbolTreeFromMap(key, labels);
            if (labels.empty()) {
                READ_LOG(
                    LOG_ERR(L"XML SymbolTree error - Unable to obtain SymbolTree from SymbolTrees for key: " + key));
                code = kTreeKeyUnknown;
                break;
            }
            path.Cut(treeAt - 1);
        }
        if (s.SymbolName.empty()) {
            READ_LOG(LOG_ERR(L"XML SymbolMetadata parse error - SymbolName is empty"));
            code = kNoSymbolPath;
            break;
        }
        for (const auto& l : labels) {
            path.Push(L'\\');
            path.Append(l);
        }
        path.Append(tail.View());
        // The catalogue's table slot of the path is fetched while the rest is read.
        const uint64_t hash = SymbolUtil::HashText(path.View(start, path.size()));
        m_catalog.Prefetch(hash);
        elem.pathHashes.push_back(hash);
        elem.pathEnds.push_back(path.size());
    }
    if (elem.pathEnds.empty())
        return kNoSymbolPath;
    return code;
}
