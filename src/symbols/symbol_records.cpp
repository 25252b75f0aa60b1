/*
 * Builds, orders and prints the catalogue's symbol records. A path is split once, in the
 * instance's constructor, into offsets that the component views, the sort weights and the tree
 * order all read later. ComputeSortWeights is a separate step that must run before instances are
 * compared by weight; until then the list is empty and the instance sorts ahead of those that have
 * weights. Text is either owned by its record or borrowed from an owner that must outlive it, and
 * text sets stay sorted so lookups can use binary search.
 */
#include "symbols/symbol_records.h"

#include <algorithm>
#include <cwchar>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/log.h"
#include "core/text_util.h"
#include "symbols/symbol_context.h"

namespace {

std::wstring Num(long long v) { return std::to_wstring(v); }

} // namespace

RecordText& RecordText::Assign(std::wstring_view text)
{
    std::unique_ptr<wchar_t[]> own;
    if (!text.empty()) {
        own.reset(new wchar_t[text.size()]);
        std::wmemcpy(own.get(), text.data(), text.size());
    }
    // The old buffer is released only after the copy is made, so text may be a view into this
    // record's own text. Empty text gives a null pointer with size 0.
    m_text = std::wstring_view(own.get(), text.size());
    m_own = std::move(own);
    return *this;
}

bool RecordTextSet::insert(RecordText text)
{
    // The search must use the same order as the insertions, because it also yields the place where
    // the new text goes.
    const RecordText* at = std::lower_bound(begin(), end(), text.view(), [](const RecordText& a, std::wstring_view b) {
        return SymbolUtil::Utf16Less(a, b);
    });
    if (at != end() && *at == text.view())
        return false;
    if (m_size == 0) {
        m_one = std::move(text);
    } else {
        // With more than one text, begin() reads m_more, so the second insert moves the first text
        // there. The position pointed at m_one and is turned into an index: adding B to a set
        // holding CAR gives 0, so B lands in front.
        if (m_size == 1) {
            m_more.reserve(4);
            m_more.push_back(std::move(m_one));
            m_one = RecordText();
            at = m_more.data() + (at == &m_one ? 0 : 1);
        }
        m_more.insert(m_more.begin() + (at - m_more.data()), std::move(text));
    }
    ++m_size;
    return true;
}

size_t RecordTextSet::count(std::wstring_view text) const
{
    const RecordText* at = std::lower_bound(begin(), end(), text, [](const RecordText& a, std::wstring_view b) {
        return SymbolUtil::Utf16Less(a, b);
    });
    return at != end() && *at == text ? 1 : 0;
}

const RecordText& CSymbol::SetName(RecordText name)
{
    // An empty name is logged but still stored. The dump shows only the fields filled so far and
    // does not print SymbolName.
    if (name.empty())
        LOG_ERR(L"SymbolName is empty for Symbol: " + Dump());
    SymbolName = std::move(name);
    return SymbolName;
}

std::wstring CSymbol::Dump() const
{
    std::wstring s;
    auto line = [&s](const wchar_t* label, std::wstring_view value) {
        s += label;
        s += value;
        s += L"\n";
    };
    line(L"Filename         : ", Filename);
    line(L"Description      : ", Description);
    line(L"SymbolText       : ", SymbolText);
    line(L"Type             : ", Type);
    line(L"SortWeight       : ", Num(SortWeight));
    line(L"RingOrder        : ", Num(RingOrder));
    line(L"RingOnly         : ", Num(RingOnly ? 1 : 0));
    line(L"Dynamic          : ", Num(Dynamic ? 1 : 0));
    line(L"ResizeDelta      : ", Num(ResizeDelta));
    line(L"UnitLabel        : ", Num(UnitLabel));
    line(L"RingFilePrev     : ", RingFilePrev);
    line(L"RingFileNext     : ", RingFileNext);
    if (!Keywords.empty()) {
        s += L"Keywords   : ";
        for (const auto& k : Keywords)
            s.append(k.view()).append(L" ");
    }
    if (!Products.empty()) {
        s += L"Products   : ";
        for (const auto& p : Products)
            s += p + L" ";
    }
    s += L"\n";
    return s;
}

bool CSymbol::operator<(const CSymbol& other) const
{
    if (SortWeight != other.SortWeight)
        return SortWeight < other.SortWeight;
    return SymbolUtil::Utf16Less(SymbolName, other.SymbolName);
}

// A null symbol is replaced by an empty one, so the comparisons and Dump can use m_symbol
// unchecked. m_path must be set before Split, which takes the length from it.
CSymbolInstance::CSymbolInstance(std::shared_ptr<CSymbol> symbol, std::wstring path)
    : m_symbol(symbol ? std::move(symbol) : std::make_shared<CSymbol>())
{
    if (!path.empty()) {
        m_ownPath.reset(new wchar_t[path.size()]);
        std::wmemcpy(m_ownPath.get(), path.data(), path.size());
    }
    m_path = std::wstring_view(m_ownPath.get(), path.size());
    Split(m_path.data());
}

// The bytes are read only during construction and must hold at least path.size() of them. Offsets
// found in them are applied to the wide path, so byte i has to stand for character i.
CSymbolInstance::CSymbolInstance(std::shared_ptr<CSymbol> symbol, HeldPath held, std::wstring_view path)
    : m_symbol(symbol ? std::move(symbol) : std::make_shared<CSymbol>()), m_path(path)
{
    if (held.bytes)
        Split(held.bytes);
    else
        Split(m_path.data());
}

template <class C>
void CSymbolInstance::Split(const C* text)
{
    const size_t size = m_path.size();
    size_t from = 0, i = 0;
    // Calls must come in rising positions, since from always marks the start of the part still
    // open.
    auto separator = [&](size_t at) {
        if (at != from)
            m_components.push_back(Part{uint32_t(from), uint32_t(at - from)});
        from = at + 1;
    };
#if defined(__SSE2__)
    if constexpr (sizeof(C) == 1) {
        // Sixteen bytes a step.
        const __m128i slash = _mm_set1_epi8('\\');
        for (; i + 16 <= size; i += 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i));
            // The lowest set bit is taken and then cleared, which reports separators from left to
            // right.
            for (unsigned mask = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(v, slash))); mask; mask &= mask - 1)
                separator(i + unsigned(__builtin_ctz(mask)));
        }
        // The last bytes with the ones before them, those already seen masked off.
        if (i < size && size >= 16) {
            const size_t at = size - 16;
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + at));
            // For size 20, i is 16 and at is 4, so the two shifts clear the low 12 bits, bytes 4
            // to 15, which would otherwise be reported twice.
            for (unsigned mask = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(v, slash))) >> (i - at) << (i - at); mask;
                 mask &= mask - 1)
                separator(at + unsigned(__builtin_ctz(mask)));
            i = size;
        }
    } else {
        // Eight characters a step, then four.
        static_assert(sizeof(wchar_t) == 4);
        const __m128i slash = _mm_set1_epi32(L'\\');
        for (; i + 8 <= size; i += 8) {
            const auto* p = reinterpret_cast<const __m128i*>(text + i);
            const __m128i a = _mm_cmpeq_epi32(_mm_loadu_si128(p), slash);
            const __m128i b = _mm_cmpeq_epi32(_mm_loadu_si128(p + 1), slash);
            // The second block's four bits move up by 4, so bit k stands for character i + k.
            for (unsigned mask = unsigned(_mm_movemask_ps(_mm_castsi128_ps(a))) |
                                 unsigned(_mm_movemask_ps(_mm_castsi128_ps(b))) << 4;
                 mask; mask &= mask - 1)
                separator(i + unsigned(__builtin_ctz(mask)));
        }
        for (; i + 4 <= size; i += 4) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i));
            for (unsigned mask = unsigned(_mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(v, slash)))); mask;
                 mask &= mask - 1)
                separator(i + unsigned(__builtin_ctz(mask)));
        }
    }
#endif
    // Takes what the wide steps left: up to three wide characters, a byte path shorter than 16, or
    // the whole text without SSE2.
    for (; i < size; ++i)
        if (text[i] == C('\\'))
            separator(i);
    // The end of the text counts as a separator and closes the last part; after a trailing
    // backslash it adds nothing.
    separator(size);
}

std::vector<std::wstring_view> SplitSymbolPath(std::wstring_view path)
{
    std::vector<std::wstring_view> parts;
    parts.reserve(7);
    size_t pos = 0;
    while (pos <= path.size()) {
        size_t end = path.find(L'\\', pos);
        if (end == std::wstring_view::npos)
            end = path.size();
        if (end > pos)
            parts.push_back(path.substr(pos, end - pos));
        pos = end + 1;
    }
    return parts;
}

std::shared_ptr<CSymbolInstance> CSymbolInstance::MakeShared()
{
    return std::make_shared<CSymbolInstance>(std::make_shared<CSymbol>(), std::wstring());
}

void CSymbolInstance::ComputeSortWeights(const CSymbolContext& context)
{
    m_sortWeights.clear();
    const Components c = GetComponents();
    const size_t n = c.size();
    // Also keeps c[2] below in range.
    if (n < 5)
        return;
    const auto& sort = context.Sort();
    // The keys are the components from the layer on, joined by "\": the sort file's
    // keys are walked part by part, and past the last key that begins so none has a
    // weight.
    uint32_t node = CSymbolSort::kRoot;
    bool found = sort && sort->Step(node, c[2]);
    // The third component only starts the key, and the last never takes part.
    // A\Incident\Symbols\Vehicles\Car\car01 gets two weights, for Symbols\Vehicles and
    // Symbols\Vehicles\Car.
    for (size_t i = 3; i + 2 <= n; ++i) {
        uint32_t w = kDefaultSortWeight;
        // Once a step fails, found stays false and node is not used again, so each deeper prefix
        // gets the default weight.
        found = found && sort->Step(node, c[i]);
        if (!found || !sort->WeightAt(node, w))
            w = kDefaultSortWeight;
        m_sortWeights.push_back(w);
    }
}

std::wstring CSymbolInstance::Dump() const
{
    std::wstring s = m_symbol->Dump();
    s += L"\n";
    s += L"SymbolPath   : " + std::wstring(m_path) + L"\n";
    s += L"Favorite     : " + Num(Favorite ? 1 : 0) + L"\n";
    s += L"Inactive     : " + Num(Inactive ? 1 : 0) + L"\n";
    return s;
}

bool CSymbolInstance::operator<(const CSymbolInstance& other) const
{
    // Weights, then components, each compared lexicographically: after the common part
    // the shorter list sorts first, which keeps the order strict and weak.
    const auto w = m_sortWeights.view(), ow = other.m_sortWeights.view();
    const size_t nw = std::min(w.size(), ow.size());
    for (size_t i = 0; i < nw; ++i) {
        // Weights 5, 9 against 5, 7 differ at the second place, so the instance with 7 comes first
        // whatever its components are.
        if (w[i] != ow[i])
            return w[i] < ow[i];
    }
    if (w.size() != ow.size())
        return w.size() < ow.size();
    const Components c = GetComponents(), oc = other.GetComponents();
    const size_t nc = std::min(c.size(), oc.size());
    for (size_t i = 0; i < nc; ++i) {
        if (c[i] != oc[i])
            return SymbolUtil::Utf16Less(c[i], oc[i]);
    }
    return c.size() < oc.size();
}

bool CSymbolInstance::LessBySymbol(const std::shared_ptr<CSymbolInstance>& a, const std::shared_ptr<CSymbolInstance>& b)
{
    // Neither pointer may be null.
    return *a->m_symbol < *b->m_symbol;
}

bool CSymbolInstance::LessBySearchRank(const std::shared_ptr<CSymbolInstance>& a,
                                       const std::shared_ptr<CSymbolInstance>& b)
{
    // Lower ranks come first; the symbol order only breaks ties.
    if (a->SearchRank != b->SearchRank)
        return a->SearchRank < b->SearchRank;
    return LessBySymbol(a, b);
}
