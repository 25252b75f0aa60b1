#include "symbols/symbol_util.h"

#include <cstring>

#include <locale.h>
#include <wctype.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <climits>
#include <filesystem>
#include <memory>
#include <string_view>
#include <system_error>
#include <type_traits>
#include <vector>

#include "core/ctype_locale.h"
#include "core/file_util.h"
#include "core/text_util.h"
#include "platform/win32/unicode.h"

namespace SymbolUtil {

namespace {

uint32_t Utf16Weight(wchar_t c)
{
    const auto u = uint32_t(c);
    return (u >= 0xE000 && u <= 0xFFFF) ? u + 0x200000 : u;
}

} // namespace

namespace {

// The final mix of a 64-bit hash: every input bit reaches every output bit.
uint64_t Avalanche(uint64_t h)
{
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDull;
    h ^= h >> 33;
    h *= 0xC4CEB9FE1A85EC53ull;
    h ^= h >> 33;
    return h;
}

// The hash of texts that have no byte form: eight characters a step in four independent
// lanes (two characters each), then a final mix of all bits.
uint64_t HashWide(std::wstring_view text)
{
    static_assert(sizeof(wchar_t) == 4);
    uint64_t h1 = 0x9E3779B97F4A7C15ull ^ text.size(), h2 = 0xC2B2AE3D27D4EB4Full;
    uint64_t h3 = 0x165667B19E3779F9ull, h4 = 0x27D4EB2F165667C5ull;
    const wchar_t* p = text.data();
    size_t n = text.size();
    auto lane = [](uint64_t& h, const wchar_t* at, uint64_t m, unsigned shift) {
        uint64_t a;
        std::memcpy(&a, at, sizeof a);
        h = (h ^ a) * m;
        h ^= h >> shift;
    };
    for (; n >= 8; n -= 8, p += 8) {
        lane(h1, p, 0x100000001B3ull, 29);
        lane(h2, p + 2, 0xFF51AFD7ED558CCDull, 31);
        lane(h3, p + 4, 0xC4CEB9FE1A85EC53ull, 29);
        lane(h4, p + 6, 0xD6E8FEB86659FD93ull, 31);
    }
    if (n >= 4) {
        lane(h1, p, 0x100000001B3ull, 29);
        lane(h2, p + 2, 0xFF51AFD7ED558CCDull, 31);
        n -= 4;
        p += 4;
    }
    for (; n; --n, ++p)
        h3 = (h3 ^ uint32_t(*p)) * 0x100000001B3ull;
    auto rotl = [](uint64_t v, unsigned r) { return (v << r) | (v >> (64 - r)); };
    uint64_t h = h1 + rotl(h2, 21) * 0xD6E8FEB86659FD93ull + rotl(h3, 42) * 0x9E3779B97F4A7C15ull +
                 h4 * 0xC2B2AE3D27D4EB4Full;
    return Avalanche(h);
}

} // namespace

uint64_t HashText(std::wstring_view text)
{
    // A text of characters below U+0100 hashes as its bytes, so that the two forms agree.
    char8_t local[256];
    std::unique_ptr<char8_t[]> more;
    char8_t* bytes = local;
    if (text.size() > sizeof local) {
        more.reset(new char8_t[text.size()]);
        bytes = more.get();
    }
    if (NarrowLatin1(text, bytes))
        return HashLatin1(bytes, text.size());
    return HashWide(text);
}

uint64_t HashLatin1(const char8_t* bytes, size_t n)
{
    // Sixteen bytes a step in two independent lanes, the last 1..7 bytes as one word
    // (the 8 bytes ending there, or zero-padded in a shorter text: the length, mixed in
    // first, tells them apart), then a final mix.
    const size_t size = n;
    uint64_t h1 = 0x9E3779B97F4A7C15ull ^ n, h2 = 0xC2B2AE3D27D4EB4Full;
    const char8_t* p = bytes;
    auto lane = [](uint64_t& h, uint64_t a, uint64_t m, unsigned shift) {
        h = (h ^ a) * m;
        h ^= h >> shift;
    };
    auto word = [](const char8_t* at) {
        uint64_t a;
        std::memcpy(&a, at, sizeof a);
        return a;
    };
    for (; n >= 16; n -= 16, p += 16) {
        lane(h1, word(p), 0xFF51AFD7ED558CCDull, 29);
        lane(h2, word(p + 8), 0xC4CEB9FE1A85EC53ull, 31);
    }
    if (n >= 8) {
        lane(h1, word(p), 0xFF51AFD7ED558CCDull, 29);
        n -= 8;
        p += 8;
    }
    if (n) {
        uint64_t a = 0;
        if (size >= 8)
            a = word(p + n - 8);
        else
            for (size_t k = 0; k < n; ++k)
                a |= uint64_t(p[k]) << (8 * k);
        lane(h2, a, 0xC4CEB9FE1A85EC53ull, 31);
    }
    auto rotl = [](uint64_t v, unsigned r) { return (v << r) | (v >> (64 - r)); };
    uint64_t h = h1 + rotl(h2, 21) * 0xD6E8FEB86659FD93ull;
    return Avalanche(h);
}

void WidenLatin1(const char8_t* bytes, size_t n, wchar_t* out)
{
    static_assert(sizeof(wchar_t) == 4);
    size_t k = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    auto sixteen = [&](size_t at) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + at));
        const __m128i lo = _mm_unpacklo_epi8(v, zero), hi = _mm_unpackhi_epi8(v, zero);
        auto* d = reinterpret_cast<__m128i*>(out + at);
        _mm_storeu_si128(d, _mm_unpacklo_epi16(lo, zero));
        _mm_storeu_si128(d + 1, _mm_unpackhi_epi16(lo, zero));
        _mm_storeu_si128(d + 2, _mm_unpacklo_epi16(hi, zero));
        _mm_storeu_si128(d + 3, _mm_unpackhi_epi16(hi, zero));
    };
    for (; k + 16 <= n; k += 16)
        sixteen(k);
    // The last characters again with the ones before them: the blocks overlap.
    if (k < n && n >= 16) {
        sixteen(n - 16);
        k = n;
    }
#endif
    for (; k < n; ++k)
        out[k] = wchar_t(bytes[k]);
}

bool Utf16Less(std::wstring_view a, std::wstring_view b)
{
    const size_t n = std::min(a.size(), b.size());
    const wchar_t* pa = a.data();
    const wchar_t* pb = b.data();
    size_t i = 0;
#if defined(__SSE2__)
    // Paths share long prefixes: find the first difference eight, then four characters at a time.
    static_assert(sizeof(wchar_t) == 4);
    for (; i + 8 <= n; i += 8) {
        const __m128i x0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pa + i));
        const __m128i y0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pb + i));
        const __m128i x1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pa + i + 4));
        const __m128i y1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pb + i + 4));
        const __m128i e0 = _mm_cmpeq_epi32(x0, y0);
        const __m128i e1 = _mm_cmpeq_epi32(x1, y1);
        if (unsigned(_mm_movemask_epi8(_mm_and_si128(e0, e1))) != 0xFFFFu) {
            const unsigned same = unsigned(_mm_movemask_epi8(e0)) | (unsigned(_mm_movemask_epi8(e1)) << 16);
            i += unsigned(__builtin_ctz(~same)) / 4;
            return Utf16Weight(pa[i]) < Utf16Weight(pb[i]);
        }
    }
    for (; i + 4 <= n; i += 4) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pa + i));
        const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pb + i));
        const unsigned same = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi32(x, y)));
        if (same != 0xFFFFu) {
            i += unsigned(__builtin_ctz(~same)) / 4;
            return Utf16Weight(pa[i]) < Utf16Weight(pb[i]);
        }
    }
#endif
    for (; i < n; ++i)
        if (pa[i] != pb[i])
            return Utf16Weight(pa[i]) < Utf16Weight(pb[i]);
    return a.size() < b.size();
}

namespace {

// A text being ordered: a key of its two characters at the current depth, the text and
// its index. The text is the caller's (wchar_t) or a narrow copy of it (char8_t,
// char16_t) when every character fits and sorts as its value.
template <class Unit>
struct Keyed {
    uint64_t key;
    const Unit* text;
    // 24 bytes an item: the sort moves them many times.
    uint32_t size;
    uint32_t index;
};

template <class Unit>
inline uint32_t WeightOf(Unit c)
{
    if constexpr (std::is_same_v<Unit, wchar_t>)
        return Utf16Weight(c);
    else
        return uint32_t(c);
}

// Character d in order: 0 past the end (a text sorts before the longer texts it
// begins), weights clamped to 32 bits (equal clamped keys are compared in full).
template <class Unit>
inline uint64_t UnitAt(const Keyed<Unit>& k, size_t d)
{
    if (d >= k.size)
        return 0;
    return std::min<uint64_t>(uint64_t(WeightOf(k.text[d])) + 1, 0xFFFFFFFFull);
}

template <class Unit>
inline bool TextLess(const Unit* x, size_t nx, const Unit* y, size_t ny)
{
    if constexpr (std::is_same_v<Unit, wchar_t>)
        return Utf16Less(std::wstring_view(x, nx), std::wstring_view(y, ny));
    else // narrow units compare by value
        return std::basic_string_view<Unit>(x, nx) < std::basic_string_view<Unit>(y, ny);
}

// Items sharing their first d characters: by the rest, then by index.
template <class Unit>
void CompareSort(Keyed<Unit>* a, size_t n, size_t d)
{
    std::sort(a, a + n, [d](const Keyed<Unit>& x, const Keyed<Unit>& y) {
        const std::basic_string_view<Unit> u(x.text + d, x.size - d), v(y.text + d, y.size - d);
        if (u != v)
            return TextLess(u.data(), u.size(), v.data(), v.size());
        return x.index < y.index;
    });
}

// The end of the characters x and y share from d on, at most limit; the first readable
// characters of both may be read (limit <= readable), so a shared run that ends near
// limit is still compared a block at a time.
template <class Unit>
inline size_t SharedUpTo(const Unit* x, const Unit* y, size_t d, size_t limit, size_t readable)
{
#if defined(__SSE2__)
    constexpr size_t kStep = 16 / sizeof(Unit);
    for (; d < limit && d + kStep <= readable; d += kStep) {
        const __m128i u = _mm_loadu_si128(reinterpret_cast<const __m128i*>(x + d));
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(y + d));
        const unsigned same = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(u, v)));
        if (same != 0xFFFFu)
            return std::min(limit, d + unsigned(__builtin_ctz(~same)) / sizeof(Unit));
    }
    // Then eight bytes at a time (little-endian: the lowest differing bit is the first).
    constexpr size_t kWord = 8 / sizeof(Unit);
    for (; d < limit && d + kWord <= readable; d += kWord) {
        uint64_t u, v;
        std::memcpy(&u, x + d, 8);
        std::memcpy(&v, y + d, 8);
        if (u != v)
            return std::min(limit, d + unsigned(__builtin_ctzll(u ^ v)) / (8 * sizeof(Unit)));
    }
    if (d >= limit)
        return limit;
#endif
    while (d < limit && x[d] == y[d])
        ++d;
    return d;
}

// Orders items by key, equal keys by index. The items come in index order, so a stable
// sort suffices: least significant byte first, skipping the bytes all keys share.
template <class Unit>
void SortByKey(Keyed<Unit>* a, size_t n, Keyed<Unit>* scratch)
{
    if (n < 64) {
        std::sort(a, a + n, [](const Keyed<Unit>& x, const Keyed<Unit>& y) {
            return x.key != y.key ? x.key < y.key : x.index < y.index;
        });
        return;
    }
    uint64_t any = 0, all = ~0ull;
    for (size_t i = 0; i < n; ++i) {
        any |= a[i].key;
        all &= a[i].key;
    }
    const uint64_t varying = any ^ all;
    Keyed<Unit>* from = a;
    Keyed<Unit>* to = scratch;
    for (unsigned shift = 0; shift < 64; shift += 8) {
        if (((varying >> shift) & 0xFF) == 0)
            continue;
        // The byte's values lie between its bits all keys share and its bits any has.
        const unsigned low = unsigned(all >> shift) & 0xFF, high = unsigned(any >> shift) & 0xFF;
        size_t at[256];
        std::fill(at + low, at + high + 1, size_t(0));
        for (size_t i = 0; i < n; ++i)
            ++at[(from[i].key >> shift) & 0xFF];
        size_t sum = 0;
        for (unsigned b = low; b <= high; ++b) {
            const size_t count = at[b];
            at[b] = sum;
            sum += count;
        }
        for (size_t i = 0; i < n; ++i)
            to[at[(from[i].key >> shift) & 0xFF]++] = from[i];
        std::swap(from, to);
    }
    if (from != a)
        std::copy(from, from + n, a);
}

// Most significant characters first: the prefix all items share is skipped, the items
// are sorted by a key of the next two characters, and each run of equal keys goes on
// two characters deeper. Deep inputs finish with a comparison sort. Scratch holds n
// items.
template <class Unit>
void RadixSort(Keyed<Unit>* a, size_t n, size_t d, int budget, Keyed<Unit>* scratch)
{
    if (n < 2)
        return;
    if (n <= 8 || budget <= 0) {
        CompareSort(a, n, d);
        return;
    }
    auto keyAt = [](const Keyed<Unit>& k, size_t at) {
        const uint64_t hi = UnitAt(k, at);
        // A clamped first character says nothing of the second: such items form one run.
        return hi == 0xFFFFFFFFull ? ~0ull : (hi << 32) | UnitAt(k, at + 1);
    };
    // The prefix the first items share is at least the one all share: each key is read at
    // its end in the pass that finds the prefix of all (the text is read once), and read
    // again only when a later item ends the prefix sooner.
    size_t guess = a[0].size;
    for (size_t i = 1; i < std::min<size_t>(n, 16) && guess > d; ++i)
        guess = SharedUpTo(a[i].text, a[0].text, d, std::min<size_t>(guess, a[i].size),
                           std::min<size_t>(a[0].size, a[i].size));
    guess = std::max(d, guess);
    // The texts lie scattered: each is asked for a few items ahead.
    constexpr size_t kAhead = 8;
    size_t lcp = guess;
    for (size_t i = 0; i < n; ++i) {
        if (i + kAhead < n)
            __builtin_prefetch(a[i + kAhead].text + d);
        if (lcp > d && i > 0)
            lcp = SharedUpTo(a[i].text, a[0].text, d, std::min<size_t>(lcp, a[i].size),
                             std::min<size_t>(a[0].size, a[i].size));
        a[i].key = keyAt(a[i], guess);
    }
    if (lcp != guess) {
        d = std::max(d, lcp);
        for (size_t i = 0; i < n; ++i) {
            if (i + kAhead < n)
                __builtin_prefetch(a[i + kAhead].text + d);
            a[i].key = keyAt(a[i], d);
        }
    } else {
        d = guess;
    }
    SortByKey(a, n, scratch);
    for (size_t i = 0; i < n;) {
        size_t j = i + 1;
        while (j < n && a[j].key == a[i].key)
            ++j;
        const uint64_t hi = a[i].key >> 32, lo = a[i].key & 0xFFFFFFFFull;
        if (j - i > 1) {
            if (hi == 0xFFFFFFFFull || lo == 0xFFFFFFFFull)
                CompareSort(a + i, j - i, d);
            else if (lo != 0) // lo == 0: equal texts, already by index
                RadixSort(a + i, j - i, d + 2, budget - 1, scratch);
        }
        i = j;
    }
}

// Room for n items, left as it is (each is written before it is read).
template <class T>
std::unique_ptr<T[]> Room(size_t n)
{
    return std::unique_ptr<T[]>(new T[n]);
}

template <class Unit>
std::vector<uint32_t> SortedOrder(const Unit* const* texts, const uint32_t* sizes, size_t count)
{
    const auto items = Room<Keyed<Unit>>(count);
    for (size_t i = 0; i < count; ++i)
        items[i] = Keyed<Unit>{0, texts[i], sizes[i], uint32_t(i)};
    const auto scratch = Room<Keyed<Unit>>(count);
    RadixSort(items.get(), count, 0, 64, scratch.get());
    std::vector<uint32_t> order;
    order.reserve(count);
    for (size_t i = 0; i < count; ++i)
        order.push_back(items[i].index);
    return order;
}

// The texts copied one after another in units of Unit (each character fits).
template <class Unit>
std::vector<uint32_t> NarrowSortedOrder(const std::wstring_view* texts, const uint32_t* sizes, size_t count,
                                        size_t total)
{
    const auto copy = Room<Unit>(total);
    const auto starts = Room<const Unit*>(count);
    Unit* at = copy.get();
    for (size_t i = 0; i < count; ++i) {
        starts[i] = at;
        const wchar_t* t = texts[i].data();
        for (size_t k = 0; k < sizes[i]; ++k)
            at[k] = Unit(t[k]);
        at += sizes[i];
    }
    return SortedOrder(starts.get(), sizes, count);
}

// Copies text to out a byte a character (only right when every character is below
// U+0100); the bits of all its characters or-ed.
inline uint32_t CopyBytes(const wchar_t* text, size_t n, char8_t* out)
{
    uint32_t bits = 0;
    size_t k = 0;
#if defined(__SSE2__)
    static_assert(sizeof(wchar_t) == 4);
    __m128i acc = _mm_setzero_si128();
    auto sixteen = [&](size_t at) {
        const auto* p = reinterpret_cast<const __m128i*>(text + at);
        const __m128i a = _mm_loadu_si128(p), b = _mm_loadu_si128(p + 1);
        const __m128i c = _mm_loadu_si128(p + 2), d = _mm_loadu_si128(p + 3);
        acc = _mm_or_si128(acc, _mm_or_si128(_mm_or_si128(a, b), _mm_or_si128(c, d)));
        const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(a, b), _mm_packs_epi32(c, d));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + at), bytes);
    };
    for (; k + 16 <= n; k += 16)
        sixteen(k);
    // The last characters again with the ones before them: the blocks overlap.
    if (k < n && n >= 16) {
        sixteen(n - 16);
        k = n;
    }
    acc = _mm_or_si128(acc, _mm_shuffle_epi32(acc, 0x4E));
    acc = _mm_or_si128(acc, _mm_shuffle_epi32(acc, 0xB1));
    bits = uint32_t(_mm_cvtsi128_si32(acc));
#endif
    for (; k < n; ++k) {
        bits |= uint32_t(text[k]);
        out[k] = char8_t(text[k]);
    }
    return bits;
}

} // namespace

std::vector<uint32_t> Latin1SortedOrder(const char8_t* bytes, const uint32_t* sizes, size_t count)
{
    const auto starts = Room<const char8_t*>(count);
    for (size_t i = 0; i < count; ++i) {
        starts[i] = bytes;
        bytes += sizes[i];
    }
    return SortedOrder(starts.get(), sizes, count);
}

bool NarrowLatin1(std::wstring_view text, char8_t* out)
{
    return CopyBytes(text.data(), text.size(), out) < 0x100;
}

std::vector<uint32_t> Utf16SortedOrder(const std::wstring_view* texts, size_t count)
{
    const auto sizes = Room<uint32_t>(count);
    size_t total = 0;
    for (size_t i = 0; i < count; ++i) {
        if (texts[i].size() > UINT32_MAX) {
            // Beyond what an item holds: a stable comparison sort.
            std::vector<uint32_t> order(count);
            for (size_t k = 0; k < count; ++k)
                order[k] = uint32_t(k);
            std::stable_sort(order.begin(), order.end(),
                             [texts](uint32_t x, uint32_t y) { return Utf16Less(texts[x], texts[y]); });
            return order;
        }
        sizes[i] = uint32_t(texts[i].size());
        total += sizes[i];
    }
    // Texts of characters from one plane sort as their values: they are ordered as a
    // narrow copy, made in one pass in their order, so the sort's scattered reads fetch
    // fewer bytes. A byte a character when all are below U+0100, two below U+10000.
    auto bytes = Room<char8_t>(total);
    const auto starts = Room<const char8_t*>(count);
    uint32_t bits = 0;
    char8_t* at = bytes.get();
    for (size_t i = 0; i < count; ++i) {
        starts[i] = at;
        bits |= CopyBytes(texts[i].data(), sizes[i], at);
        at += sizes[i];
    }
    if (bits < 0x100)
        return SortedOrder(starts.get(), sizes.get(), count);
    bytes.reset();
    if (bits < 0x10000)
        return NarrowSortedOrder<char16_t>(texts, sizes.get(), count, total);
    const auto wide = Room<const wchar_t*>(count);
    for (size_t i = 0; i < count; ++i)
        wide[i] = texts[i].data();
    return SortedOrder(wide.get(), sizes.get(), count);
}

std::wstring ToUpperFixed(std::wstring_view text)
{
    std::wstring out;
    ToUpperFixed(text, out);
    return out;
}

void ToUpperFixed(std::wstring_view text, std::wstring& out)
{
    out.assign(text);
    const locale_t loc = FixedCtypeLocale();
    for (auto& c : out) {
        if (c < 0x80) {
            if (c >= L'a' && c <= L'z')
                c = wchar_t(c - 32);
        } else if (loc) {
            c = wchar_t(towupper_l(wint_t(c), loc));
        }
    }
}

namespace {

bool IsWordDelimiter(wchar_t c)
{
    return c == L' ' || c == L'_' || c == L',' || c == L'/' || c == L'.' || c == L'&' || c == L'|';
}

bool IsBlank(wchar_t c) { return c == L' ' || c == L'\t' || c == L'\r' || c == L'\n'; }

// The words of text: parts between delimiters, trimmed of blanks, empty ones dropped.
void SplitWords(std::wstring_view text, std::vector<std::wstring_view>& words)
{
    words.clear();
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && IsWordDelimiter(text[i]))
            ++i;
        size_t j = i;
        while (j < text.size() && !IsWordDelimiter(text[j]))
            ++j;
        size_t b = i, e = j;
        while (b < e && IsBlank(text[b]))
            ++b;
        while (e > b && IsBlank(text[e - 1]))
            --e;
        if (e > b)
            words.push_back(text.substr(b, e - b));
        i = j;
    }
}

} // namespace

int CompareWordsFast(std::wstring_view candidate, std::wstring_view search)
{
    constexpr int kNone = GlobalUtil::kNoMatch;
    if (candidate == search)
        return 0;
    thread_local std::vector<std::wstring_view> cand, find;
    SplitWords(candidate, cand);
    SplitWords(search, find);
    if (cand.empty() || find.empty())
        return kNone;
    const bool single = cand.size() == 1;
    int result = kNone;
    for (const auto w : find) {
        int level = kNone;
        for (size_t k = 0; k < cand.size(); ++k) {
            const std::wstring_view c = cand[k];
            int kind = -1;
            if (c == w)
                kind = 0;
            else if (c.substr(0, w.size()) == w)
                kind = 1;
            else if (c.size() > 1 && c.find(w, 1) != std::wstring_view::npos)
                kind = 2;
            if (kind < 0)
                continue;
            level = single ? kind * 3 : kind * 3 + (k == 0 ? 1 : 2);
            break;
        }
        if (level == kNone)
            continue;
        result = single ? std::min(result, level) : level;
    }
    return result;
}

int WToI(std::wstring_view text)
{
    size_t i = 0;
    while (i < text.size() && (text[i] == L' ' || (text[i] >= L'\t' && text[i] <= L'\r')))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == L'+' || text[i] == L'-')) {
        negative = text[i] == L'-';
        ++i;
    }
    long long value = 0;
    for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i) {
        value = value * 10 + (text[i] - L'0');
        if (value > (long long)INT_MAX + 1)
            value = (long long)INT_MAX + 1;
    }
    if (negative)
        value = -value;
    if (value > INT_MAX)
        value = INT_MAX;
    return int(value);
}

void StartXmlDocument(XmlCursor& doc)
{
    doc.SetDoc(L"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n");
}

std::shared_ptr<XmlCursor> CreateSymbolXmlDocument()
{
    auto doc = std::make_shared<XmlCursor>();
    StartXmlDocument(*doc);
    return doc;
}

std::wstring ResolveShippedPath(const std::wstring& path)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path p(Unicode::ToUtf8(path));
    if (path.empty() || fs::exists(p, ec))
        return path;
    // Walk up to the deepest folder that exists, then down again matching names
    // without regard to case.
    std::vector<fs::path> missing;
    fs::path base = p;
    while (!base.empty() && !fs::exists(base, ec)) {
        if (!base.has_filename() || base == base.parent_path())
            return path;
        missing.push_back(base.filename());
        base = base.parent_path();
    }
    if (base.empty())
        base = ".";
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        const std::wstring want = Unicode::FromUtf8(it->string());
        bool found = false;
        for (fs::directory_iterator d(base, ec), end; !ec && d != end; d.increment(ec)) {
            if (GlobalUtil::EqualsNoCase(Unicode::FromUtf8(d->path().filename().string()), want)) {
                base = d->path();
                found = true;
                break;
            }
        }
        if (!found)
            return path;
    }
    return Unicode::FromUtf8(base.string());
}

std::wstring Join(std::wstring_view folder, std::wstring_view name)
{
    if (folder.empty())
        return L"/" + std::wstring(name);
    return FileUtil::JoinPath(folder, name);
}

bool IsReadableSettingsFile(const std::wstring& path, std::wstring& reason)
{
    std::error_code ec;
    const std::filesystem::path p(Unicode::ToUtf8(path));
    const auto status = std::filesystem::status(p, ec);
    if (ec || !std::filesystem::exists(status)) {
        reason = L"does not exist";
        return false;
    }
    if (!std::filesystem::is_regular_file(status)) {
        reason = std::filesystem::is_directory(status) ? L"is a folder" : L"is not a regular file";
        return false;
    }
    const auto size = std::filesystem::file_size(p, ec);
    if (ec || int64_t(size) > FileUtil::kSmallFileLimit) {
        reason = L"is larger than 64 MB";
        return false;
    }
    return true;
}

} // namespace SymbolUtil
