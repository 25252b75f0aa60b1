/*
 * Looks through a text once for four bytes, NUL, '!', '?' and '&', and notes in a ByteScan what
 * they tell. ScanBytes runs one of the block loops over the whole blocks and then a byte loop over
 * the rest, or the byte loop alone; each hands its hits to Visit in rising order. Visit returns
 * false at the first reference to U+0000, which ends the pass with the notes made so far.
 */
#include "platform/xml/byte_scan.h"

#include <cstdint>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace xml_scan {
namespace {

// A reference to U+0000 at k, as NulReference reads one.
bool IsNulReferenceAt(const char* data, size_t size, size_t k)
{
    size_t j = k + 1;
    if (j >= size || data[j] != '#')
        return false;
    ++j;
    if (j < size && (data[j] == 'x' || data[j] == 'X'))
        ++j;
    const size_t first = j;
    // At least one zero and then ';' are needed: "&#x00;" counts, "&#;" and "&#01;" do not.
    while (j < size && data[j] == '0')
        ++j;
    return j > first && j < size && data[j] == ';';
}

// Notes what the byte at k (NUL, '!', '?' or '&') tells; false once the pass may stop.
inline bool Visit(const char* data, size_t size, size_t from, size_t k, ByteScan& scan)
{
    const char c = data[k];
    if (c == '\0') {
        scan.nul = true;
    } else if (c == '&') {
        if (IsNulReferenceAt(data, size, k)) {
            scan.nulReference = k;
            return false;
        }
    } else if (k > from && data[k - 1] == '<') {
        // The '<' is read from the text itself, not from the block, so a pair split across two
        // blocks is found too.
        scan.otherMarkup = true;
    }
    return true;
}

#if defined(__x86_64__)
// The whole blocks of 32 (16) bytes: where the rest begins, or npos when the pass stopped.
[[gnu::target("avx2")]] size_t ScanBlocksAvx2(const char* data, size_t size, size_t from, ByteScan& scan)
{
    const __m256i zero = _mm256_setzero_si256(), bang = _mm256_set1_epi8('!'), query = _mm256_set1_epi8('?'),
                  amp = _mm256_set1_epi8('&');
    size_t k = 0;
    for (; k + 32 <= size; k += 32) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + k));
        const __m256i hit = _mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi8(v, zero), _mm256_cmpeq_epi8(v, bang)),
                                            _mm256_or_si256(_mm256_cmpeq_epi8(v, query), _mm256_cmpeq_epi8(v, amp)));
        // Each set bit is a hit and m &= m - 1 clears the lowest, so the mask 1010 visits offset
        // 1, then 3.
        for (uint32_t m = uint32_t(_mm256_movemask_epi8(hit)); m; m &= m - 1)
            if (!Visit(data, size, from, k + unsigned(__builtin_ctz(m)), scan))
                return std::string_view::npos;
    }
    // The first byte not covered: for a size of 70 this is 64, and the caller goes on from there.
    return k;
}

size_t ScanBlocksSse2(const char* data, size_t size, size_t from, ByteScan& scan)
{
    const __m128i zero = _mm_setzero_si128(), bang = _mm_set1_epi8('!'), query = _mm_set1_epi8('?'),
                  amp = _mm_set1_epi8('&');
    size_t k = 0;
    for (; k + 16 <= size; k += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + k));
        const __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, zero), _mm_cmpeq_epi8(v, bang)),
                                         _mm_or_si128(_mm_cmpeq_epi8(v, query), _mm_cmpeq_epi8(v, amp)));
        for (uint32_t m = uint32_t(_mm_movemask_epi8(hit)); m; m &= m - 1)
            if (!Visit(data, size, from, k + unsigned(__builtin_ctz(m)), scan))
                return std::string_view::npos;
    }
    return k;
}
#endif

} // namespace

ByteScan ScanBytes(const char* data, size_t size, size_t from, ScanKind kind)
{
    ByteScan scan;
    size_t k = 0;
#if defined(__x86_64__)
    // Asked of the processor once; later calls reuse the answer.
    static const bool avx2 = __builtin_cpu_supports("avx2");
    if (kind != ScanKind::Bytes) {
        k = avx2 && kind == ScanKind::Best ? ScanBlocksAvx2(data, size, from, scan)
                                           : ScanBlocksSse2(data, size, from, scan);
        if (k == std::string_view::npos)
            return scan;
    }
#else
    (void)kind;
#endif
    for (; k < size; ++k) {
        const char c = data[k];
        if ((c == '\0' || c == '!' || c == '?' || c == '&') && !Visit(data, size, from, k, scan))
            break;
    }
    return scan;
}

} // namespace xml_scan
