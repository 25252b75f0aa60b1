/*
 * Pulls tags and texts out of an XML buffer in one forward pass, writing NULs and decoded
 * references into that same buffer, so names, values and texts are not copied out. Read yields
 * tokens and passes markup to Tag; Open, Next, Build, Skip and Close loop over Read and share the
 * position m_p, the depth m_depth and the flag m_lt. The order is Open, then Next for a child,
 * then Build or Skip for its inside (or Next again to step into it), and Close once the top
 * element has ended. The searches test no length: they rely on the NUL bytes after the text.
 */
#include "symbols/symbol_scan.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace SymbolScan {

namespace {

// Entries in one pool allocation. Chunks outlive a Reset, so a larger value costs memory once, not
// for each child.
constexpr size_t kChunk = 256;

// ASCII only: a name with a byte from 0x80 up makes the reader give up.
constexpr bool NameStart(unsigned c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':';
}
// Lookup by byte value, filled at compile time. NUL is in none of the three sets, so a loop over
// any of them ends at the padding.
struct NameTable {
    bool start[256] = {}, rest[256] = {}, space[256] = {};
    constexpr NameTable()
    {
        for (unsigned c = 0; c < 256; ++c) {
            space[c] = c == ' ' || c == '\t' || c == '\n' || c == '\r';
            start[c] = NameStart(c);
            rest[c] = NameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
        }
    }
};
constexpr NameTable kNames;
// The cast matters where char is signed: a byte such as 0xC3 would otherwise index before the
// table.
inline bool IsSpace(char c) { return kNames.space[uint8_t(c)]; }
inline bool IsNameStart(char c) { return kNames.start[uint8_t(c)]; }
inline bool IsNameChar(char c) { return kNames.rest[uint8_t(c)]; }

// The first byte after s that is no name character (s is one). Reads up to 15 bytes
// past that byte (the text is padded).
[[gnu::always_inline]] inline char* NameEnd(char* s)
{
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    // Range test for unsigned bytes: subtracting lo wraps the bytes below it to large values, and
    // the saturating subtraction leaves 0 just for differences up to count - 1. For lo 'a' and
    // count 26, 'z' gives 25 and passes, '{' gives 26 and fails.
    auto in = [zero](__m128i b, char lo, char count) {
        const __m128i d = _mm_sub_epi8(b, _mm_set1_epi8(lo));
        return _mm_cmpeq_epi8(_mm_subs_epu8(d, _mm_set1_epi8(char(count - 1))), zero);
    };
    for (++s;; s += 16) {
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
        // Letters (either case), digits and ':', '_', '-' and '.'.
        const __m128i letter = in(_mm_or_si128(b, _mm_set1_epi8(0x20)), 'a', 26);
        // Eleven values from '0', not ten: ':' (0x3A) directly follows '9' (0x39), which saves a
        // comparison.
        const __m128i digit = in(b, '0', 11);
        const __m128i other = _mm_or_si128(_mm_cmpeq_epi8(b, _mm_set1_epi8('_')),
                                           _mm_or_si128(_mm_cmpeq_epi8(b, _mm_set1_epi8('-')),
                                                        _mm_cmpeq_epi8(b, _mm_set1_epi8('.'))));
        const unsigned name = unsigned(_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(letter, digit), other)));
        // The mask keeps the 16 bits that stand for bytes. Without it the inverted upper bits
        // would be set in every block and end could never be 0.
        const unsigned end = ~name & 0xFFFFu;
        if (end)
            return s + __builtin_ctz(end);
    }
#else
    // The first byte is skipped untested, as the caller has already found it to be a name
    // character.
    while (IsNameChar(*++s)) {}
    return s;
#endif
}

// The first of '<', '&' and NUL at or after s; blank is cleared when a byte before it
// is not white space. Reads up to 15 bytes past that byte (the text is padded).
[[gnu::always_inline]] inline const char* TextEnd(const char* s, bool& blank)
{
#if defined(__SSE2__)
    const __m128i lt = _mm_set1_epi8('<'), amp = _mm_set1_epi8('&'), nul = _mm_setzero_si128();
    const __m128i sp = _mm_set1_epi8(' '), tab = _mm_set1_epi8('\t'), lf = _mm_set1_epi8('\n'),
                  cr = _mm_set1_epi8('\r');
    for (;; s += 16) {
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
        const unsigned stop = unsigned(_mm_movemask_epi8(
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(b, lt), _mm_cmpeq_epi8(b, amp)), _mm_cmpeq_epi8(b, nul))));
        const __m128i space = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(b, sp), _mm_cmpeq_epi8(b, tab)),
                                           _mm_or_si128(_mm_cmpeq_epi8(b, lf), _mm_cmpeq_epi8(b, cr)));
        const unsigned other = ~unsigned(_mm_movemask_epi8(space)) & 0xFFFFu;
        // The lowest stop bit less one is a mask of the bytes before the stop, so what follows it
        // in the block has no say in blank. With the stop at byte 3, 8 - 1 = 7 leaves bytes 0 to
        // 2.
        if (stop) {
            if (other & ((stop & (0u - stop)) - 1))
                blank = false;
            return s + __builtin_ctz(stop);
        }
        if (other)
            blank = false;
    }
#else
    for (;; ++s) {
        const char c = *s;
        if (c == '<' || c == '&' || c == '\0')
            return s;
        // Only ever cleared here: the caller sets blank to true before the search.
        blank = blank && IsSpace(c);
    }
#endif
}

// The first of q, '&', '<' and NUL at or after s (reads as TextEnd does).
[[gnu::always_inline]] inline char* ValueEnd(char* s, char q)
{
#if defined(__SSE2__)
    // Both quotes stop the search (the same constants for either value); the other
    // one is read on.
    const __m128i quot = _mm_set1_epi8('"'), apos = _mm_set1_epi8('\''), lt = _mm_set1_epi8('<'),
                  amp = _mm_set1_epi8('&'), nul = _mm_setzero_si128();
    for (;;) {
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
        const __m128i a = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(b, quot), _mm_cmpeq_epi8(b, apos)),
                                       _mm_cmpeq_epi8(b, lt));
        const __m128i c = _mm_or_si128(_mm_cmpeq_epi8(b, amp), _mm_cmpeq_epi8(b, nul));
        const unsigned stop = unsigned(_mm_movemask_epi8(_mm_or_si128(a, c)));
        if (!stop) {
            s += 16;
            continue;
        }
        s += __builtin_ctz(stop);
        if ((*s != '"' && *s != '\'') || *s == q)
            return s;
        // The other kind of quote is part of the value. The next block starts right after it, at
        // any alignment, hence the unaligned load.
        ++s;
    }
#else
    for (;; ++s)
        if (*s == q || *s == '<' || *s == '&' || *s == '\0')
            return s;
#endif
}

// Code points a reference may stand for here (not U+0000, other controls or surrogates).
inline bool Allowed(uint32_t c)
{
    // The gaps also leave out U+FFFE and U+FFFF.
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0x10FFFF);
}

// Whether s starts with lit.
template <size_t N>
inline bool Starts(const char* s, const char (&lit)[N])
{
    // N counts the literal's own NUL, which is not compared.
    return std::memcmp(s, lit, N - 1) == 0;
}

// Only s is folded, so lit must be given in lower case.
inline bool EqualNoCase(const char* s, size_t n, const char* lit)
{
    for (size_t i = 0; i < n; ++i) {
        char c = s[i];
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
        // The test of lit[i] comes first so that an s longer than lit stops at lit's NUL instead
        // of reading past it.
        if (!lit[i] || c != lit[i])
            return false;
    }
    // Refuses an s that is merely the beginning of lit: "utf-" leaves '8' here.
    return lit[n] == '\0';
}

// Whether the n bytes at a and b are equal (both readable 8 bytes a step past n: the
// text is padded).
inline bool SameBytes(const char* a, const char* b, size_t n)
{
    for (; n >= 8; n -= 8, a += 8, b += 8) {
        uint64_t x, y;
        std::memcpy(&x, a, 8);
        std::memcpy(&y, b, 8);
        if (x != y)
            return false;
    }
    // Must return before the shift below, which would be by 64 bits and undefined.
    if (n == 0)
        return true;
    uint64_t x, y;
    std::memcpy(&x, a, 8);
    std::memcpy(&y, b, 8);
    // On a little-endian machine the first n bytes are the low ones; the shift moves them to the
    // top and drops the rest. For n = 3 it is 40 bits, leaving 24.
    return ((x ^ y) << (64 - 8 * n)) == 0;
}

} // namespace

Scanner::Scanner(char* text, size_t size) : m_begin(text), m_p(text), m_end(text + size) {}

Scanner::~Scanner() = default;

// Called when the current chunk is used up: takes the next kept chunk, allocating only when there
// is none. Entries come uninitialised or with old contents, so whoever calls New must assign the
// whole entry.
template <class T>
T* Scanner::Pool<T>::More()
{
    if (chunk == chunks.size())
        chunks.push_back(std::unique_ptr<T[]>(new T[kChunk]));
    at = chunks[chunk++].get();
    end = at + kChunk;
    return at++;
}

// Rewinds both pools without freeing, so the next items overwrite the old ones. The top element's
// item from Open lies there too: its name and attributes must be read before the first Next.
void Scanner::Reset()
{
    m_items.Reset();
    m_attrs.Reset();
}

// A reference at s ('&'), decoded to w; both move past it. False for any other.
bool Scanner::Reference(const char*& s, char*& w)
{
    // Works on a copy, so s and w are unchanged when the reference is refused.
    const char* r = s + 1;
    if (*r == '#') {
        ++r;
        const bool hex = *r == 'x';
        if (hex)
            ++r;
        uint32_t v = 0;
        int n = 0;
        for (;; ++r, ++n) {
            const char c = *r;
            uint32_t d;
            if (c >= '0' && c <= '9')
                d = uint32_t(c - '0');
            else if (hex && c >= 'a' && c <= 'f')
                d = uint32_t(c - 'a' + 10);
            else if (hex && c >= 'A' && c <= 'F')
                d = uint32_t(c - 'A' + 10);
            else
                break;
            // An eighth digit is refused, leading zeros included. Seven hex digits reach at most
            // 0xFFFFFFF, so v cannot overflow.
            if (n == 7)
                return false;
            v = v * (hex ? 16 : 10) + d;
        }
        // n == 0 is a reference without digits. For the hex digits 41, v is 4 * 16 + 1 = 65,
        // written as 'A'.
        if (n == 0 || *r != ';' || !Allowed(v))
            return false;
        s = r + 1;
        // The UTF-8 form is never longer than the reference.
        if (v < 0x80) {
            *w++ = char(v);
        } else if (v < 0x800) {
            *w++ = char(0xC0 | (v >> 6));
            *w++ = char(0x80 | (v & 0x3F));
        } else if (v < 0x10000) {
            *w++ = char(0xE0 | (v >> 12));
            *w++ = char(0x80 | ((v >> 6) & 0x3F));
            *w++ = char(0x80 | (v & 0x3F));
        } else {
            *w++ = char(0xF0 | (v >> 18));
            *w++ = char(0x80 | ((v >> 12) & 0x3F));
            *w++ = char(0x80 | ((v >> 6) & 0x3F));
            *w++ = char(0x80 | (v & 0x3F));
        }
        return true;
    }
    char c;
    // Each name is matched with its semicolon, and the step past it counts that too. Any other
    // entity is refused.
    if (Starts(r, "amp;")) {
        c = '&';
        r += 4;
    } else if (Starts(r, "lt;")) {
        c = '<';
        r += 3;
    } else if (Starts(r, "gt;")) {
        c = '>';
        r += 3;
    } else if (Starts(r, "quot;")) {
        c = '"';
        r += 5;
    } else if (Starts(r, "apos;")) {
        c = '\'';
        r += 5;
    } else {
        return false;
    }
    s = r;
    *w++ = c;
    return true;
}


// A tag after its '<': a start or end tag, or a comment (kText, nothing kept).
[[gnu::always_inline]] inline bool Scanner::Tag(bool keep, Token& token)
{
    // m_p moves only on success, but the bytes may already have been changed when false is
    // returned, so the buffer no longer holds the original text.
    char* s = m_p;
    const char c = *s;
    if (c == '/') {
        // The innermost open element's name, then '>' (not a name character).
        if (m_depth == 0)
            return false;
        const auto [name, n] = m_open[m_depth - 1];
        // The byte after the name must be '>' at once: this refuses a longer name that begins the
        // same, and also white space before the '>'.
        if (!SameBytes(s + 1, name, n) || s[1 + n] != '>')
            return false;
        // The entry stays in m_open and is overwritten by the next element opened at this depth.
        --m_depth;
        m_p = s + n + 2;
        token = kEndTag;
        return true;
    }
    // Comments are the only markup accepted after '!'; a DOCTYPE or a CDATA section makes the
    // reader give up.
    if (c == '!') {
        if (s[1] != '-' || s[2] != '-')
            return false;
        // No "--" inside a comment; the end of the text (its NUL) is no end of it.
        for (s += 3;; ++s) {
            if (*s == '\0')
                return false;
            if (s[0] == '-' && s[1] == '-') {
                if (s[2] != '>')
                    return false;
                break;
            }
        }
        m_p = s + 3;
        token = kText;
        m_text = nullptr;
        m_blank = true;
        return true;
    }
    // Also refuses processing instructions, since '?' starts no name.
    if (!IsNameStart(c))
        return false;
    char* const name = s;
    s = NameEnd(s);
    char* const nameEnd = s;
    Item* e = nullptr;
    // Without keep the tag is checked and rewritten just the same, but takes nothing from the
    // pools and leaves m_item null.
    if (keep) {
        e = m_items.New();
        *e = Item{name, nullptr, nullptr, nullptr, nullptr, nullptr, true, false, false};
    }
    for (;;) {
        char d = *s;
        // Attributes are looked for only after white space, so one that directly follows the
        // previous closing quote is refused below.
        if (IsSpace(d)) {
            do
                ++s;
            while (IsSpace(*s));
            d = *s;
            if (IsNameStart(d)) {
                // An attribute (the document library keeps repeated names too).
                char* const an = s;
                s = NameEnd(s);
                char* const anEnd = s;
                while (IsSpace(*s))
                    ++s;
                if (*s != '=')
                    return false;
                ++s;
                while (IsSpace(*s))
                    ++s;
                // The name gets its NUL only after the '=' has been read, because with no space
                // between them the NUL overwrites the '=' itself.
                const char q = *s;
                if (q != '"' && q != '\'')
                    return false;
                *anEnd = '\0';
                char* const value = ++s;
                s = ValueEnd(s, q);
                char* end = s;
                // The search stopped at '&', '<' or NUL. The loop starts at that byte and sorts
                // out all three; a value without references skips it and is not moved.
                if (*s != q) {
                    // References, decoded in place: the value ends before the quote.
                    char* w = s;
                    for (;;) {
                        const char v = *s;
                        if (v == q)
                            break;
                        if (v == '\0' || v == '<')
                            return false;
                        if (v == '&') {
                            const char* r = s;
                            if (!Reference(r, w))
                                return false;
                            s = const_cast<char*>(r);
                            continue;
                        }
                        *w++ = v;
                        ++s;
                    }
                    // The size stored is the decoded one: a value of a, an ampersand reference (5
                    // bytes) and b takes 7 bytes in the text and 3 here.
                    end = w;
                }
                *end = '\0';
                ++s;
                if (keep) {
                    Attr* a = m_attrs.New();
                    *a = Attr{an, value, size_t(end - value), nullptr};
                    if (e->lastAttr)
                        e->lastAttr->next = a;
                    else
                        e->attrs = a;
                    e->lastAttr = a;
                }
                continue;
            }
        }
        if (d == '>') {
            m_p = s + 1;
            m_empty = false;
            // Grows from 0 to 16 to 48 entries and never shrinks. The entries point into the text,
            // so moving them is harmless.
            if (m_depth == m_open.size())
                m_open.resize(m_depth * 2 + 16);
            m_open[m_depth++] = {name, size_t(nameEnd - name)};
            break;
        }
        // An empty element is not entered in m_open, as no end tag will come for it.
        if (d == '/' && s[1] == '>') {
            m_p = s + 2;
            m_empty = true;
            break;
        }
        return false;
    }
    // The whole tag is read: the name can end in place.
    *nameEnd = '\0';
    m_item = e;
    token = kStart;
    return true;
}

// The next token: a start tag (m_item, m_empty), an end tag, a text (m_text, m_blank)
// or the end of the text. Comments are read past.
[[gnu::always_inline]] inline Scanner::Token Scanner::Read(bool keep)
{
    for (;;) {
        // m_lt says that the '<' is already consumed. It cannot be looked at again, since the NUL
        // ending a text without references was written over it.
        if (!m_lt) {
            if (*m_p != '<') {
                // Says nothing about elements still open: Next, Build and Skip give up on kEof,
                // and Close tests the depth.
                if (m_p == m_end)
                    return kEof;
                char* const start = m_p;
                bool blank = true;
                char* s = const_cast<char*>(TextEnd(start, blank));
                char* end = s;
                if (*s == '&') {
                    // References, decoded in place.
                    blank = false;
                    // w never passes s, so unread bytes are not overwritten. Such a text counts as
                    // not blank even if the reference stands for a space.
                    char* w = s;
                    for (;;) {
                        const char c = *s;
                        if (c == '<' || c == '\0')
                            break;
                        if (c == '&') {
                            const char* r = s;
                            if (!Reference(r, w))
                                return kBad;
                            s = const_cast<char*>(r);
                            continue;
                        }
                        *w++ = c;
                        ++s;
                    }
                    end = w;
                }
                // Has to be tested before the NUL is written, because end is s itself when there
                // were no references.
                if (*s == '\0') {
                    if (s != m_end)
                        return kBad;
                    m_p = s;
                } else {
                    m_p = s + 1;
                    m_lt = true;
                }
                *end = '\0';
                m_blank = blank;
                m_text = start;
                return kText;
            }
            ++m_p;
        }
        m_lt = false;
        Token token;
        if (!Tag(keep, token))
            return kBad;
        // A comment within a text therefore splits it into two kText tokens.
        if (token == kText)
            continue;
        return token;
    }
}

// Every loop of the reading stops at a NUL byte: one before the end of the text makes
// the reading give up where it is met.
bool Scanner::Open(Node& top, bool& empty)
{
    char* s = m_p;
    if (Size() >= 3 && uint8_t(s[0]) == 0xEF && uint8_t(s[1]) == 0xBB && uint8_t(s[2]) == 0xBF)
        s += 3;
    // The white space is required so that a longer target beginning with xml is not taken for the
    // declaration.
    if (Starts(s, "<?xml") && IsSpace(s[5])) {
        // Only a version 1.0, UTF-8 and standalone, each once.
        s += 5;
        unsigned seen = 0;
        for (;;) {
            // White space must precede each name but not the closing "?>", so it is noted here and
            // tested after that.
            const bool spaced = IsSpace(*s);
            while (IsSpace(*s))
                ++s;
            if (s[0] == '?' && s[1] == '>') {
                s += 2;
                break;
            }
            if (!spaced)
                return false;
            const char* name = s;
            while (IsNameChar(*s))
                ++s;
            const size_t n = size_t(s - name);
            while (IsSpace(*s))
                ++s;
            if (*s++ != '=')
                return false;
            while (IsSpace(*s))
                ++s;
            const char q = *s++;
            if (q != '"' && q != '\'')
                return false;
            const char* value = s;
            while (*s && *s != q && *s != '<' && *s != '&')
                ++s;
            if (*s != q)
                return false;
            const size_t len = size_t(s - value);
            ++s;
            unsigned bit;
            bool good;
            if (n == 7 && Starts(name, "version")) {
                bit = 1;
                good = len == 3 && Starts(value, "1.0");
            } else if (n == 8 && Starts(name, "encoding")) {
                bit = 2;
                good = EqualNoCase(value, len, "utf-8");
            } else if (n == 10 && Starts(name, "standalone")) {
                bit = 4;
                good = (len == 3 && Starts(value, "yes")) || (len == 2 && Starts(value, "no"));
            } else {
                return false;
            }
            // Each name has its own bit: a second version finds bit 1 already in seen.
            if (!good || (seen & bit))
                return false;
            seen |= bit;
        }
    }
    m_p = s;
    for (;;) {
        const Token t = Read(true);
        if (t == kText && m_blank)
            continue;
        // Text that is not blank, an end tag, the end of the text and an error all end here.
        if (t != kStart)
            return false;
        top = Node(m_item);
        empty = m_empty;
        return true;
    }
}

// Text directly inside the open element is dropped, blank or not; only Build keeps texts. After
// kEnd the depth is one less, so another call goes on with what follows the element just closed.
Scanner::Step Scanner::Next(Node& child)
{
    Reset();
    for (;;) {
        switch (Read(true)) {
        case kText:
            continue;
        case kStart:
            child = Node(m_item);
            // Kept apart from m_empty, which each later start tag overwrites.
            m_childEmpty = m_empty;
            return kChild;
        case kEndTag:
            return kEnd;
        default:
            return kGiveUp;
        }
    }
}

// Needs the child just returned by Next, before anything else is read. The open items are on
// m_stack, so deep nesting uses no call stack.
bool Scanner::Build(Node child)
{
    // An empty element has no end tag; reading on would take its siblings for its children.
    if (m_childEmpty)
        return true;
    m_stack.clear();
    m_stack.push_back(child.item());
    while (!m_stack.empty()) {
        const Token t = Read(true);
        // Taken before the stack changes, so a new element is linked to the one around it and not
        // to itself.
        Item* const parent = m_stack.back();
        Item* i;
        // Tests in line rather than a jump table: the tokens' order repeats.
        if (t == kText) {
            // White space beside an element changes no text the readers take.
            if (m_blank && parent->hasElement)
                continue;
            i = m_items.New();
            *i = Item{m_text, nullptr, nullptr, nullptr, nullptr, nullptr, false, m_blank, false};
        } else if (t == kStart) {
            i = m_item;
            parent->hasElement = true;
            if (!m_empty)
                m_stack.push_back(i);
        } else if (t == kEndTag) {
            // Tag has already matched the name, so the pop needs no check.
            m_stack.pop_back();
            continue;
        } else {
            return false;
        }
        // last lets each item be appended in document order without walking the list.
        if (parent->last)
            parent->last->next = i;
        else
            parent->first = i;
        parent->last = i;
    }
    return true;
}

// Only counts depth, starting at 1 for the child itself. An inner element that is opened and
// closed takes it to 2 and back; the child's own end tag takes it to 0.
bool Scanner::Skip(Node)
{
    if (m_childEmpty)
        return true;
    for (size_t depth = 1; depth;) {
        switch (Read(false)) {
        case kText:
            break;
        case kStart:
            depth += !m_empty;
            break;
        case kEndTag:
            --depth;
            break;
        default:
            return false;
        }
    }
    return true;
}

// Meant for after the top element's end: a second element or any other text is refused, and an
// unclosed top element leaves m_depth above 0.
bool Scanner::Close()
{
    for (;;) {
        const Token t = Read(false);
        if (t == kEof)
            return m_depth == 0;
        if (t != kText || !m_blank)
            return false;
    }
}

} // namespace SymbolScan
