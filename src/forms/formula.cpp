#include "forms/formula.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstddef>
#include <cstring>
#include <cwchar>
#include <cwctype>
#include <locale.h>
#include <new>
#include <unordered_set>

#include "core/edit_table.h"
#include "core/text_util.h"

using GlobalUtil::EqualsNoCase;
using GlobalUtil::ReplaceAll;
using GlobalUtil::StartsWithNoCase;
using GlobalUtil::ToLower;
using GlobalUtil::ToUpper;
using GlobalUtil::Trim;
using GlobalUtil::TrimLeft;
using GlobalUtil::TrimRight;

IMPLEMENT_DYNAMIC(formulaTerm, CObject)
IMPLEMENT_DYNAMIC(ftFormula, formulaTerm)
IMPLEMENT_DYNAMIC(ftRef, formulaTerm)
IMPLEMENT_DYNAMIC(ftLitStr, formulaTerm)
IMPLEMENT_DYNAMIC(ftLitNbr, formulaTerm)

// Memory of one tree: its terms, their operand arrays and the texts they view, taken
// from blocks that are released together.
namespace {
// Blocks of one size kept per thread for the next tree, so that parsing formula
// after formula allocates nothing: a tree with its first block, and first overflow
// blocks, take one each.
class SpareBlocks {
public:
    static constexpr size_t kBytes = 1024;

    SpareBlocks() = default;
    SpareBlocks(const SpareBlocks&) = delete;
    SpareBlocks& operator=(const SpareBlocks&) = delete;
    // Trees released after this (by objects of static storage, destroyed after
    // the main thread's own) free their blocks directly.
    ~SpareBlocks()
    {
        while (m_count)
            ::operator delete(m_blocks[--m_count]);
        m_gone = true;
    }
    void* Take() { return m_count ? m_blocks[--m_count] : ::operator new(kBytes); }
    void Give(void* block)
    {
        if (m_count < kKept && !m_gone)
            m_blocks[m_count++] = block;
        else
            ::operator delete(block);
    }

private:
    static constexpr int kKept = 16;
    void* m_blocks[kKept];
    int m_count = 0;
    bool m_gone = false;
};
thread_local SpareBlocks t_spareBlocks;
} // namespace

class formulaStore {
public:
    formulaStore() : m_cur(m_first), m_end(m_first + sizeof m_first) {}
    formulaStore(const formulaStore&) = delete;
    formulaStore& operator=(const formulaStore&) = delete;
    ~formulaStore()
    {
        while (m_more) {
            Block* next = m_more->next;
            if (m_more->bytes == SpareBlocks::kBytes)
                t_spareBlocks.Give(m_more);
            else
                ::operator delete(m_more);
            m_more = next;
        }
    }

    void* Allocate(size_t bytes)
    {
        bytes = (bytes + kAlign - 1) & ~(kAlign - 1);
        if (size_t(m_end - m_cur) < bytes)
            Grow(bytes);
        void* p = m_cur;
        m_cur += bytes;
        return p;
    }

    // A term of the tree; its destructor never runs (it holds nothing to release).
    template <class T>
    T* New()
    {
        static_assert(alignof(T) <= kAlign);
        T* t = new (Allocate(sizeof(T))) T();
        t->m_home = this;
        return t;
    }

    // A term in memory taken from the store before.
    template <class T>
    T* NewAt(void* at)
    {
        static_assert(alignof(T) <= kAlign);
        T* t = new (at) T();
        t->m_home = this;
        return t;
    }

    // Where a term's one-term operand array starts after the term, and the bytes of both.
    template <class T>
    static constexpr size_t SlotAt = (sizeof(T) + alignof(formulaTerm*) - 1) & ~(alignof(formulaTerm*) - 1);
    template <class T>
    static constexpr size_t WithSlotBytes = SlotAt<T> + sizeof(formulaTerm*);

    // A term with a one-term operand array after it, from one allocation (or in `at`,
    // taken before, of at least WithSlotBytes<T> bytes).
    template <class T>
    T* NewWithSlot(formulaTerm**& slot, void* at = nullptr)
    {
        static_assert(alignof(T) <= alignof(formulaTerm*));
        char* p = static_cast<char*>(at ? at : Allocate(WithSlotBytes<T>));
        T* t = new (p) T();
        t->m_home = this;
        slot = reinterpret_cast<formulaTerm**>(p + SlotAt<T>);
        return t;
    }

    std::wstring_view Keep(std::wstring_view text)
    {
        if (text.empty())
            return {};
        auto* p = static_cast<wchar_t*>(Allocate(text.size() * sizeof(wchar_t)));
        std::memcpy(p, text.data(), text.size() * sizeof(wchar_t));
        return {p, text.size()};
    }

private:
    static constexpr size_t kAlign = alignof(std::max_align_t);
    struct alignas(kAlign) Block {
        Block* next;
        size_t bytes;
    };

    void Grow(size_t bytes)
    {
        m_next = std::max(m_next * 2, bytes + sizeof(Block));
        auto* b = static_cast<Block*>(m_next == SpareBlocks::kBytes ? t_spareBlocks.Take() : ::operator new(m_next));
        b->next = m_more;
        b->bytes = m_next;
        m_more = b;
        m_cur = reinterpret_cast<char*>(b + 1);
        m_end = reinterpret_cast<char*>(b) + m_next;
    }

    char* m_cur;
    char* m_end;
    Block* m_more = nullptr;
    size_t m_next = 512;  // the first block added holds 1 KB, as small allocations do
    alignas(kAlign) char m_first[896];
};

namespace {

constexpr std::wstring_view kInvalid = L"invalid formula";
constexpr std::wstring_view kFlagWord = L"flag(";
constexpr std::wstring_view kPropWord = L"prop(";
constexpr std::wstring_view kIfWord = L"if(";
// An expanded formula longer than this is refused.
constexpr size_t kMaxExpandedLength = size_t(1) << 20;

struct OpRow {
    std::wstring_view name;
    int32_t op;
    int minCount;
    int maxCount;  // -1: no upper bound
    const wchar_t* tail;
};

// In the order they are tried.
constexpr OpRow kFunctions[] = {
    {L"add", kOpAdd, 1, -1, L"operation requires 1 or more operands"},
    {L"sub", kOpSub, 2, 2, L"operation requires 2 operands"},
    {L"mul", kOpMul, 2, -1, L"operation requires 2 or more operands"},
    {L"div", kOpDiv, 2, 2, L"operation requires 2 operands"},
    {L"copy", kOpCopy, 0, -1, nullptr},
    {L"concat", kOpConcat, 1, -1, L"operation requires 1 or more operands"},
    {L"left", kOpLeft, 2, 2, L"operation requires 2 operands"},
    {L"right", kOpRight, 2, 2, L"operation requires 2 operands"},
    {L"mid", kOpMid, 2, 3, L"operation requires 2 or 3 operands"},
    {L"extract", kOpExtract, 3, 3, L"operation requires 3 operands"},
    {L"len", kOpLen, 1, 1, L"operation requires 1 operand"},
    {L"trimleft", kOpTrimLeft, 1, 2, L"operation requires 1 or 2 operands"},
    {L"trimright", kOpTrimRight, 1, 2, L"operation requires 1 or 2 operands"},
    {L"trim", kOpTrim, 1, 2, L"operation requires 1 or 2 operands"},
    {L"compress", kOpCompress, 1, 2, L"operation requires 1 or 2 operands"},
    {L"toupper", kOpToUpper, 1, 1, L"operation requires 1 operand"},
    {L"tolower", kOpToLower, 1, 1, L"operation requires 1 operand"},
    {L"lookup", kOpLookup, 4, 4, L"operation requires 4 operands"},
};

constexpr size_t kLongestFunctionName = [] {
    size_t n = 0;
    for (const OpRow& r : kFunctions)
        n = std::max(n, r.name.size());
    return n;
}();

// A name of lower-case letters packed five bits a letter ("a" is 1, no letter 0): such
// names have equal keys only when they are equal.
[[gnu::always_inline]] inline uint64_t AddLetter(uint64_t key, wchar_t c)
{
    return key << 5 | (uint64_t(c - L'a' + 1) & 31);
}

// The rows of each name length, in table order (names in other than lower case are
// compared with them).
struct RowsOfLength {
    const OpRow* rows[std::size(kFunctions)];
    size_t count;
};
const std::vector<RowsOfLength> kFunctionsByLength = [] {
    std::vector<RowsOfLength> byLength(kLongestFunctionName + 1, RowsOfLength{{}, 0});
    for (const OpRow& r : kFunctions) {
        RowsOfLength& l = byLength[r.name.size()];
        l.rows[l.count++] = &r;
    }
    return byLength;
}();

// The rows of lower-case names by their keys: an open-addressing table, a free slot's
// key 0 (no name has it).
struct LowerNameTable {
    static constexpr int kBits = 6;
    uint64_t keys[size_t(1) << kBits] = {};
    const OpRow* rows[size_t(1) << kBits] = {};
    static size_t SlotOf(uint64_t key) { return size_t((key * 0x9E3779B97F4A7C15ull) >> (64 - kBits)); }
    const OpRow* Find(uint64_t key) const
    {
        for (size_t s = SlotOf(key);; s = (s + 1) & (std::size(keys) - 1)) {
            if (keys[s] == key)
                return rows[s];
            if (keys[s] == 0)
                return nullptr;
        }
    }
};
const LowerNameTable kFunctionsByKey = [] {
    static_assert(std::size(kFunctions) < std::size(LowerNameTable{}.keys));
    LowerNameTable t;
    for (const OpRow& r : kFunctions) {
        uint64_t key = 0;
        for (const wchar_t c : r.name)
            key = AddLetter(key, c);
        size_t s = LowerNameTable::SlotOf(key);
        while (t.keys[s] != 0)
            s = (s + 1) & (std::size(t.keys) - 1);
        t.keys[s] = key;
        t.rows[s] = &r;
    }
    return t;
}();

const OpRow kComparisons[] = {
    {L"<>", kOpNe, 2, 2, L"operation requires 2 operands"},
    {L"<=", kOpLe, 2, 2, L"operation requires 2 operands"},
    {L">=", kOpGe, 2, 2, L"operation requires 2 operands"},
    {L"=", kOpEq, 2, 2, L"operation requires 2 operands"},
    {L"<", kOpLt, 2, 2, L"operation requires 2 operands"},
    {L">", kOpGt, 2, 2, L"operation requires 2 operands"},
};

const OpRow* RowOf(int32_t op)
{
    for (const OpRow& r : kFunctions)
        if (r.op == op)
            return &r;
    for (const OpRow& r : kComparisons)
        if (r.op == op)
            return &r;
    return nullptr;
}

bool CountFits(const OpRow& r, size_t n)
{
    return n >= size_t(r.minCount) && (r.maxCount < 0 || n <= size_t(r.maxCount));
}

bool IsWhite(wchar_t c)
{
    // Blank, or one of tab, line feed, vertical tab, form feed and carriage return.
    return c <= L' ' && (c == L' ' || (c >= L'\t' && c <= L'\r'));
}

// s.substr(pos, n) for pos <= s.size(): without the out-of-range throw, so that it
// inlines wherever it is used.
[[gnu::always_inline]] inline std::wstring_view Slice(std::wstring_view s, size_t pos,
                                                      size_t n = std::wstring_view::npos)
{
    return {s.data() + pos, std::min(n, s.size() - pos)};
}

[[gnu::always_inline]] inline std::wstring_view TrimWhite(std::wstring_view s)
{
    if (s.empty() || (!IsWhite(s.front()) && !IsWhite(s.back())))
        return s;
    size_t b = 0, e = s.size();
    while (b < e && IsWhite(s[b]))
        ++b;
    while (e > b && IsWhite(s[e - 1]))
        --e;
    return Slice(s, b, e - b);
}

// The function row whose name, any case, is all of `formula` before its first "(",
// when the formula ends with ")".
const OpRow* FindFunctionRow(std::wstring_view formula)
{
    if (formula.back() != L')')
        return nullptr;
    // Function names are letters: the first character that is not one must be the "(".
    size_t open = 0;
    bool lower = true;
    uint64_t key = 0;
    for (; open < formula.size(); ++open) {
        const wchar_t c = formula[open];
        if (c == L'(')
            break;
        if (open >= kLongestFunctionName)
            return nullptr;
        lower &= uint32_t(c) - uint32_t(L'a') < 26;
        key = AddLetter(key, c);
    }
    if (open == formula.size())
        return nullptr;
    // Lower-case letters fold to themselves: such a name matches only its own spelling,
    // whose key is its own (the empty name's key 0 is no name's).
    if (lower)
        return key == 0 ? nullptr : kFunctionsByKey.Find(key);
    const std::wstring_view name = Slice(formula, 0, open);
    const RowsOfLength& candidates = kFunctionsByLength[name.size()];
    for (size_t k = 0; k < candidates.count; ++k)
        if (EqualsNoCase(name, candidates.rows[k]->name))
            return candidates.rows[k];
    return nullptr;
}

// Characters a formula may hold, as far as classification cares; a part of a formula
// holds none its whole text lacks. A text not split out of another is taken to hold
// them all.
constexpr unsigned kMayHoldBracket = 1;
constexpr unsigned kMayHoldComparison = 2;
constexpr unsigned kMayHoldAll = kMayHoldBracket | kMayHoldComparison;
// With the marks: they were taken from this very text (or a text holding it).
constexpr unsigned kMarksTaken = 4;
// The text holds an opening parenthesis.
constexpr unsigned kHoldsParenthesis = 8;

// Bit k set when kComparisons[k]'s operator occurs in formula, from one pass.
unsigned ComparisonsIn(std::wstring_view formula)
{
    static_assert(std::size(kComparisons) == 6);
    unsigned present = 0;
    for (size_t i = 0; i < formula.size(); ++i) {
        const wchar_t c = formula[i], next = i + 1 < formula.size() ? formula[i + 1] : L'\0';
        if (c == L'<')
            present |= 1u << 4 | (next == L'>' ? 1u << 0 : 0u) | (next == L'=' ? 1u << 1 : 0u);
        else if (c == L'>')
            present |= 1u << 5 | (next == L'=' ? 1u << 2 : 0u);
        else if (c == L'=')
            present |= 1u << 3;
    }
    return present;
}

// StartsWithNoCase for a word in lower-case ASCII: a text spelling it so, or differing
// from it in an ASCII character other than A-Z (those fold only to themselves), is
// decided here; others ask the locale.
[[gnu::always_inline]] inline bool StartsWithWord(std::wstring_view text, std::wstring_view word)
{
    if (text.size() < word.size())
        return false;
    for (size_t i = 0; i < word.size(); ++i) {
        const wchar_t c = text[i];
        if (c == word[i])
            continue;
        // Only upper-case and non-ASCII letters may fold to another character.
        if (c < 0x80 && !(c >= L'A' && c <= L'Z'))
            return false;
        return StartsWithNoCase(text, word);
    }
    return true;
}

bool IsNumberLiteral(std::wstring_view s)
{
    for (const wchar_t c : s)
        if (!((c >= L'0' && c <= L'9') || c == L'.'))
            return false;
    return !s.empty();
}

// One left-to-right pass over s[0, n) replacing each non-overlapping pair "ab" by ",";
// the new length.
size_t CommaForPair(wchar_t* s, size_t n, wchar_t a, wchar_t b)
{
    size_t w = 0;
    for (size_t i = 0; i < n;) {
        if (s[i] == a && i + 1 < n && s[i + 1] == b) {
            s[w++] = L',';
            i += 2;
        } else {
            s[w++] = s[i++];
        }
    }
    return w;
}

// The operand text of a comparison: formula without its white ends and enclosing
// parentheses, every operator, then every " ," and every ", " (one pass each)
// replaced by ",".
[[gnu::noinline]] std::wstring_view ComparisonOperands(std::wstring_view formula, std::wstring_view op,
                                                       formulaStore& store)
{
    std::wstring_view t = TrimWhite(formula);
    if (t.size() >= 2 && t.front() == L'(' && t.back() == L')')
        t = Slice(t, 1, t.size() - 2);
    auto* out = static_cast<wchar_t*>(store.Allocate(t.size() * sizeof(wchar_t)));
    size_t n = 0;
    bool blank = false;
    for (size_t i = 0; i < t.size();) {
        // Operators are one or two characters.
        if (t[i] == op[0] && (op.size() == 1 || (i + 1 < t.size() && t[i + 1] == op[1]))) {
            out[n++] = L',';
            i += op.size();
        } else {
            blank |= t[i] == L' ';
            out[n++] = t[i++];
        }
    }
    // Both pairs hold a blank: without one the text stays as it is.
    if (blank) {
        n = CommaForPair(out, n, L' ', L',');
        n = CommaForPair(out, n, L',', L' ');
    }
    return {out, n};
}

std::wstring ErrorTerm(const std::wstring& term)
{
    return L"Formula term \"" + term + L"\" cannot be resolved in this context";
}

// Expands every "[*]" of formula, scanning only text not yet produced by an
// expansion. False with error set when a term cannot be resolved.
bool ExpandWildcards(std::wstring& formula, const formulaContext& ctx, formulaItem* item, std::wstring& error)
{
    size_t from = 0;
    for (;;) {
        size_t star = formula.find(L"[*]", from);
        if (star == std::wstring::npos)
            return true;
        size_t begin = formula.find_last_of(L"(,", star);
        begin = begin == std::wstring::npos ? 0 : begin + 1;
        size_t end = formula.find_first_of(L"),", star);
        if (end == std::wstring::npos)
            end = formula.size();
        while (begin < star && IsWhite(formula[begin]))
            ++begin;
        std::wstring term = formula.substr(begin, end - begin);

        std::wstring expansion;
        formulaEnv* env = ctx.env;
        size_t bang = term.find(L'!');
        int32_t formId = ctx.formId;
        if (env && bang != std::wstring::npos)
            formId = env->FindFormNear(ctx, term.substr(0, bang));
        if (env && formId != 0 && env->FormHasDynamicRows(ctx)) {
            int32_t n = env->FormRowCount(ctx);
            if (n > kFormulaMaxRows)
                n = 0;  // refused: reported as unresolved below
            // Each "[*]" of the term takes the row numbers in its turn: a copy for every
            // combination, the first "[*]" varying slowest (as expanding them one by one,
            // each in every copy, lists them).
            std::vector<std::wstring> pieces;  // the text around the "[*]"s
            for (size_t at = 0;;) {
                const size_t next = term.find(L"[*]", at);
                pieces.push_back(term.substr(at, next == std::wstring::npos ? std::wstring::npos : next - at));
                if (next == std::wstring::npos)
                    break;
                at = next + 3;
            }
            std::vector<int32_t> rows(pieces.size() - 1, 0);
            for (bool more = n > 0; more;) {
                if (!expansion.empty())
                    expansion += L',';
                expansion += pieces[0];
                for (size_t k = 0; k < rows.size(); ++k)
                    expansion += L"[" + std::to_wstring(rows[k]) + L"]" + pieces[k + 1];
                if (expansion.size() > kMaxExpandedLength) {
                    expansion.clear();
                    break;
                }
                more = false;
                for (size_t k = rows.size(); k-- > 0;) {
                    if (++rows[k] < n) {
                        more = true;
                        break;
                    }
                    rows[k] = 0;
                }
            }
        } else if (env && bang == std::wstring::npos) {
            std::wstring name = ResolveRelativeToPath(item ? item->GetFormulaNamePath() : std::wstring(), term);
            if (!name.empty())
                expansion = env->ExpandItemPattern(ctx.formId, name);
        } else if (env && formId != 0) {
            expansion = env->ExpandItemPattern(formId, term);
        }
        if (expansion.empty()) {
            error = ErrorTerm(term);
            return false;
        }
        if (formula.size() - term.size() + expansion.size() > kMaxExpandedLength) {
            error = std::wstring(kInvalid);
            return false;
        }
        formula = formula.substr(0, begin) + expansion + formula.substr(end);
        from = begin + expansion.size();
    }
}

// Splits operand text into parts at top-level commas (trailing commas dropped),
// handing each non-empty part to onPart with the marks of the characters it holds.
// False with error set for an unbalanced text (open quotes or parentheses at its end).
template <class OnPart>
bool SplitOperands(std::wstring_view text, std::wstring& error, OnPart&& onPart)
{
    while (!text.empty() && text.back() == L',')
        text.remove_suffix(1);
    bool quoted = false;
    long depth = 0;
    size_t start = 0;
    unsigned found = 0;
    // The characters acted on below, as bits counted from '"'.
    constexpr auto bit = [](wchar_t c) { return uint64_t(1) << (c - L'"'); };
    constexpr uint64_t kActive =
        bit(L'"') | bit(L'[') | bit(L'<') | bit(L'>') | bit(L'=') | bit(L'(') | bit(L')') | bit(L',');
    const wchar_t* const at = text.data();
    const size_t n = text.size();
    for (size_t i = 0;; ++i) {
        // Past the characters nothing is done with, in a loop of their own.
        auto passive = [&](wchar_t c) {
            const uint32_t from = uint32_t(c) - uint32_t(L'"');
            return from >= 64 || !((kActive >> from) & 1);
        };
        while (i < n && passive(at[i]))
            ++i;
        if (i == n)
            break;
        const wchar_t c = at[i];
        // Most often a comma or a parenthesis: tested first, without a jump table.
        if (c == L',') {
            if (!quoted && depth == 0) {
                if (i > start)
                    onPart(std::wstring_view(at + start, i - start), found);
                start = i + 1;
                found = 0;
            }
        } else if (c == L'(') {
            depth += !quoted;
            found |= kHoldsParenthesis;
        } else if (c == L')') {
            depth -= !quoted;
        } else if (c == L'"') {
            quoted = !quoted;
        } else if (c == L'[') {
            found |= kMayHoldBracket;
        } else {
            found |= kMayHoldComparison;
        }
    }
    if (quoted || depth != 0) {
        error = std::wstring(kInvalid);
        return false;
    }
    if (text.size() > start)
        onPart(Slice(text, start), found);
    return true;
}

locale_t CLocale()
{
    static locale_t c = newlocale(LC_ALL_MASK, "C", locale_t(0));
    return c;
}

std::wstring FormatInt(int32_t v)
{
    return std::to_wstring(v);
}

std::wstring FormatReal(double v)
{
    char buf[400];
    locale_t old = uselocale(CLocale());
    int n = std::snprintf(buf, sizeof buf, "%f", v);
    std::string s;
    if (n >= 0 && size_t(n) < sizeof buf) {
        s.assign(buf, size_t(n));
    } else if (n > 0) {
        s.resize(size_t(n) + 1);
        std::snprintf(s.data(), s.size(), "%f", v);
        s.resize(size_t(n));
    }
    uselocale(old);
    return std::wstring(s.begin(), s.end());
}

bool HasPoint(const std::wstring& s)
{
    return s.find(L'.') != std::wstring::npos;
}

bool AnyPoint(const std::vector<std::wstring>& v)
{
    return std::any_of(v.begin(), v.end(), HasPoint);
}

uint32_t U(const std::wstring& s)
{
    return static_cast<uint32_t>(FormulaReadInt(s));
}

int32_t S(uint32_t v)
{
    return static_cast<int32_t>(v);
}

std::wstring TrimSet(const std::vector<std::wstring>& v)
{
    if (v.size() == 2 && !v[1].empty())
        return v[1];
    return L" ";
}

std::wstring XmlEscape(const std::wstring& s)
{
    std::wstring out;
    for (wchar_t c : s) {
        switch (c) {
        case L'&': out += L"&amp;"; break;
        case L'<': out += L"&lt;"; break;
        case L'>': out += L"&gt;"; break;
        default: out += c;
        }
    }
    return out;
}

int ColumnOf(const std::wstring& word)
{
    if (EqualsNoCase(word, L"code"))
        return 0;
    if (EqualsNoCase(word, L"text"))
        return 1;
    if (EqualsNoCase(word, L"modifier"))
        return 2;
    return -1;
}

const std::vector<std::wstring>& Column(const kEditTable& t, int c)
{
    return c == 0 ? t.GetCodes() : c == 1 ? t.GetTexts() : t.GetExtras();
}

std::wstring Lookup(const formulaContext& ctx, const std::vector<std::wstring>& v)
{
    if (!ctx.env)
        return {};
    const kEditTable* table = ctx.env->GetEditTableByName(ctx, v[0]);
    if (!table)
        return {};
    int key = ColumnOf(v[1]);
    int result = ColumnOf(v[3]);
    if (key < 0)
        return {};
    const auto& keys = Column(*table, key);
    for (size_t row = 0; row < keys.size(); ++row) {
        if (keys[row] != v[2])
            continue;
        if (result < 0)
            return {};
        const auto& col = Column(*table, result);
        return row < col.size() ? col[row] : std::wstring();
    }
    return {};
}

std::wstring Compute(int32_t op, const std::vector<std::wstring>& v, const formulaContext& ctx)
{
    const OpRow* row = RowOf(op);
    if (row && row->tail && !CountFits(*row, v.size()))
        return (op == kOpSub || op == kOpDiv) ? L"0" : L"";
    const size_t n = v.size();
    switch (op) {
    case kOpAdd:
    case kOpMul: {
        if (AnyPoint(v)) {
            double r = op == kOpAdd ? 0.0 : 1.0;
            for (const auto& s : v)
                r = op == kOpAdd ? r + FormulaReadReal(s) : r * FormulaReadReal(s);
            return FormatReal(r);
        }
        uint32_t r = op == kOpAdd ? 0u : 1u;
        for (const auto& s : v)
            r = op == kOpAdd ? r + U(s) : r * U(s);
        return FormatInt(S(r));
    }
    case kOpSub:
        if (AnyPoint(v))
            return FormatReal(FormulaReadReal(v[0]) - FormulaReadReal(v[1]));
        return FormatInt(S(U(v[0]) - U(v[1])));
    case kOpDiv:
        if (AnyPoint(v)) {
            double d = FormulaReadReal(v[1]);
            return FormatReal(d != 0.0 ? FormulaReadReal(v[0]) / d : 0.0);
        } else {
            int32_t a = FormulaReadInt(v[0]);
            int32_t d = FormulaReadInt(v[1]);
            if (d == 0)
                return L"0";
            if (a == INT32_MIN && d == -1)
                return FormatInt(INT32_MIN);
            return FormatInt(a / d);
        }
    case kOpCopy: {
        if (n == 0)
            return {};
        if (n == 1)
            return v[0];
        std::wstring doc = L"<set>";
        for (const auto& s : v)
            doc += L"<member>" + XmlEscape(s) + L"</member>";
        doc += L"</set>";
        return doc;
    }
    case kOpConcat: {
        std::wstring r;
        for (const auto& s : v)
            r += s;
        return r;
    }
    case kOpLeft:
    case kOpRight: {
        int32_t k = FormulaReadInt(v[1]);
        if (k < 1)
            return {};
        size_t len = std::min(size_t(k), v[0].size());
        return op == kOpLeft ? v[0].substr(0, len) : v[0].substr(v[0].size() - len);
    }
    case kOpMid: {
        if (n > 3)
            return {};
        int32_t s = FormulaReadInt(v[1]);
        if (s < 1 || size_t(s) > v[0].size())
            return {};
        if (n == 2)
            return v[0].substr(size_t(s) - 1);
        int32_t k = FormulaReadInt(v[2]);
        if (k < 1)
            return {};
        return v[0].substr(size_t(s) - 1, size_t(k));
    }
    case kOpExtract: {
        if (v[0].empty() || v[1].empty() || v[2].empty())
            return {};
        if (v[1].find_first_not_of(L"0123456789") != std::wstring::npos)
            return {};
        int32_t field = FormulaReadInt(v[1]);
        wchar_t sep = v[2][0];
        size_t start = 0;
        for (int32_t f = 0;; ++f) {
            size_t next = v[0].find(sep, start);
            if (f == field)
                return v[0].substr(start, next == std::wstring::npos ? std::wstring::npos : next - start);
            if (next == std::wstring::npos)
                return {};
            start = next + 1;
        }
    }
    case kOpLen:
        return FormatInt(int32_t(std::min<size_t>(v[0].size(), INT32_MAX)));
    case kOpToUpper:
        return ToUpper(v[0]);
    case kOpToLower:
        return ToLower(v[0]);
    case kOpTrimLeft:
        return TrimLeft(v[0], TrimSet(v));
    case kOpTrimRight:
        return TrimRight(v[0], TrimSet(v));
    case kOpTrim:
        return Trim(v[0], TrimSet(v));
    case kOpCompress: {
        std::wstring set = TrimSet(v), r;
        for (wchar_t c : v[0])
            if (set.find(c) == std::wstring::npos)
                r += c;
        return r;
    }
    case kOpIf:
        if (n != 3)
            return {};
        return v[0] == L"1" ? v[1] : v[2];
    case kOpEq:
        return v[0] == v[1] ? L"1" : L"0";
    case kOpNe:
        return v[0] != v[1] ? L"1" : L"0";
    case kOpLt:
    case kOpLe:
    case kOpGt:
    case kOpGe: {
        int c;
        if (AnyPoint(v)) {
            double a = FormulaReadReal(v[0]), b = FormulaReadReal(v[1]);
            c = a < b ? -1 : a > b ? 1 : a == b ? 0 : 2;  // 2: unordered (NaN)
        } else {
            int32_t a = FormulaReadInt(v[0]), b = FormulaReadInt(v[1]);
            c = a < b ? -1 : a > b ? 1 : 0;
        }
        bool r = op == kOpLt ? c == -1 : op == kOpLe ? (c == -1 || c == 0) : op == kOpGt ? c == 1 : (c == 1 || c == 0);
        return r ? L"1" : L"0";
    }
    case kOpLookup:
        return Lookup(ctx, v);
    default:
        return {};
    }
}

} // namespace

// ---- base ----

bool formulaTerm::Parse(const std::wstring&, const formulaContext&, formulaItem*, std::wstring&)
{
    return false;
}

bool formulaTerm::Evaluate(const formulaContext&, std::wstring&)
{
    return false;
}

void formulaTerm::RegisterDependencies(const formulaContext&, int32_t) {}

bool formulaTerm::Check(formulaEnv&, std::vector<std::wstring>&)
{
    return true;
}

std::wstring_view formulaTerm::KeepText(const std::wstring& text)
{
    if (m_home)
        return m_home->Keep(text);
    m_ownText.reset(new wchar_t[text.size() + 1]);
    std::wmemcpy(m_ownText.get(), text.c_str(), text.size() + 1);
    return {m_ownText.get(), text.size()};
}

// ---- ftFormula ----

// Only this file makes trees: inline, not a call per term.
[[gnu::always_inline]] inline ftFormula::ftFormula() = default;

[[gnu::always_inline]] inline ftFormula::~ftFormula() = default;

bool ftFormula::Parse(const std::wstring& text, const formulaContext& ctx, formulaItem* item, std::wstring& error)
{
    m_count = 0;
    m_operands = nullptr;
    if (!m_home)
        m_store = std::make_unique<formulaStore>();
    formulaStore& store = m_home ? *m_home : *m_store;
    return ParseAt(store.Keep(text), store, ctx, item, error, 0, kMayHoldAll);
}

bool ftFormula::ParseAt(std::wstring_view text, formulaStore& store, const formulaContext& ctx, formulaItem* item,
                        std::wstring& error, int depth, unsigned marks)
{
    error.clear();
    m_op = kOpNone;
    m_count = 0;
    m_operands = nullptr;
    m_target = {};
    m_text = text;
    if (depth > kFormulaMaxDepth) {
        error = std::wstring(kInvalid);
        return false;
    }

    std::wstring_view formula = text;
    if (formula.size() >= 5 && formula[4] == L'(' &&
        (StartsWithWord(formula, kFlagWord) || StartsWithWord(formula, kPropWord)) &&
        formula.find(L')') != std::wstring_view::npos) {
        const size_t close = formula.find(L')');
        m_target = Slice(formula, 0, close + 1);
        formula = Slice(formula, close + 1);
    }

    size_t lead = 0;
    while (lead < formula.size() && (formula[lead] == L' ' || formula[lead] == L'='))
        ++lead;
    formula.remove_prefix(lead);
    while (!formula.empty() && IsWhite(formula.back()))
        formula.remove_suffix(1);
    if (formula.empty()) {
        error = L"formula is empty";
        return false;
    }

    if (!(marks & kMarksTaken))
        marks &= kMayHoldAll;
    constexpr std::wstring_view kWildcard = L"[*]";
    if ((marks & kMayHoldBracket) && formula.find(kWildcard) != std::wstring_view::npos) {
        std::wstring expanded(formula);
        if (!ExpandWildcards(expanded, ctx, item, error))
            return false;
        formula = store.Keep(expanded);
        marks = kMayHoldAll;
    }

    const OpRow* row = FindFunctionRow(formula);
    std::wstring_view operands;
    if (row) {
        m_op = row->op;
        operands = Slice(formula, row->name.size() + 1, formula.size() - row->name.size() - 2);
    }
    if (!row && formula.size() >= 3 && formula[2] == L'(' && StartsWithWord(formula, kIfWord)) {
        m_op = kOpIf;
        operands = Slice(formula, 3, formula.size() - 4);
    }
    if (!row && m_op == kOpNone && (marks & kMayHoldComparison)) {
        // The first operator of the table that occurs: the lowest bit set.
        if (const unsigned present = ComparisonsIn(formula)) {
            row = &kComparisons[__builtin_ctz(present)];
            m_op = row->op;
            operands = ComparisonOperands(formula, row->name, store);
        }
    }

    if (m_op == kOpNone)
        return ParseLeaf(formula, store, ctx, item, error);

    // Parts stay views into the operand text; most operations have a few.
    struct Part {
        const wchar_t* data;
        size_t size;
        unsigned marks;
    };
    Part few[16];
    std::vector<Part> more;
    size_t parts = 0;
    // Without parentheses, brackets and comparison characters a part is a literal or a
    // reference as it stands (trimmed, with no leading "=").
    constexpr unsigned kNotLeaf = kMayHoldAll | kHoldsParenthesis;
    const bool split = SplitOperands(operands, error, [&](std::wstring_view p, unsigned found) {
        if (parts < std::size(few))
            few[parts] = {p.data(), p.size(), found};
        else
            more.push_back({p.data(), p.size(), found});
        ++parts;
    });
    if (split) {
        // The operand array, a term for each part and room for the leaf term of each,
        // from one allocation.
        constexpr size_t kLeafBytes = std::max({formulaStore::WithSlotBytes<ftLitNbr>,
                                                formulaStore::WithSlotBytes<ftLitStr>,
                                                formulaStore::WithSlotBytes<ftRef>});
        static_assert(alignof(ftFormula) <= alignof(formulaTerm*) && sizeof(ftFormula) % alignof(formulaTerm*) == 0 &&
                      kLeafBytes % alignof(formulaTerm*) == 0);
        char* memory = static_cast<char*>(
            store.Allocate(parts * (sizeof(formulaTerm*) + sizeof(ftFormula) + kLeafBytes)));
        m_operands = reinterpret_cast<formulaTerm**>(memory);
        char* const subs = memory + parts * sizeof(formulaTerm*);
        char* const leaves = subs + parts * sizeof(ftFormula);
        // A part parses exactly when it leaves no error: the first that leaves one ends
        // the loop.
        for (size_t k = 0; k < parts; ++k) {
            const Part& p = k < std::size(few) ? few[k] : more[k - std::size(few)];
            const std::wstring_view part = TrimWhite({p.data, p.size});
            if (part.empty())
                continue;
            auto* sub = store.NewAt<ftFormula>(subs + k * sizeof(ftFormula));
            bool parsed;
            if (!(p.marks & kNotLeaf) && depth < kFormulaMaxDepth) {
                sub->m_text = part;
                parsed = sub->ParseLeaf(part, store, ctx, item, error, leaves + k * kLeafBytes);
            } else {
                parsed = sub->ParseAt(part, store, ctx, item, error, depth + 1, p.marks | kMarksTaken);
            }
            if (!parsed)
                break;
            m_operands[m_count++] = sub;
        }
    }
    if (error.empty() && row && row->tail && !CountFits(*row, m_count))
        error = L"The " + std::wstring(row->name) + L" " + row->tail;
    return error.empty();
}

// Inline in the operand loop: one call less per operand.
[[gnu::always_inline]] inline bool ftFormula::ParseLeaf(std::wstring_view formula, formulaStore& store,
                                                        const formulaContext& ctx, formulaItem* item,
                                                        std::wstring& error, void* memory)
{
    formulaTerm* term = nullptr;
    formulaTerm** slot = nullptr;
    bool parsed = true;
    if (IsNumberLiteral(formula)) {
        auto* n = store.NewWithSlot<ftLitNbr>(slot, memory);
        n->m_text = formula;
        term = n;
    } else if (formula.front() == L'"' && formula.back() == L'"') {
        auto* str = store.NewWithSlot<ftLitStr>(slot, memory);
        if (formula.size() >= 2)
            str->m_text = Slice(formula, 1, formula.size() - 2);
        term = str;
    } else {
        auto* ref = store.NewWithSlot<ftRef>(slot, memory);
        parsed = ref->ParseView(formula, ctx, item, error);
        term = ref;
    }
    if (parsed) {
        m_operands = slot;
        m_operands[0] = term;
        m_count = 1;
        m_op = kOpCopy;
    }
    return error.empty();
}

bool ftFormula::Evaluate(const formulaContext& ctx, std::wstring& out)
{
    out.clear();
    std::vector<std::wstring> values(m_count);
    for (size_t i = 0; i < m_count; ++i)
        if (!m_operands[i]->Evaluate(ctx, values[i]))
            return false;
    out = Compute(m_op, values, ctx);
    return true;
}

namespace {

// References followed further than this from the dependent register no record on
// the items they reach: every item in between holds its own record, so recalculation
// still reaches the dependent (a safety net for very long chains).
constexpr int kMaxDependencyDepth = 64;

// Hands (the context's form, dependentId) to the items refs name and, level by
// level, to the items their compiled formulas read: the dependent depends on
// everything its references depend on. Each formula is followed once, so a
// reference cycle ends where it comes back; breadth first, so an item is reached
// at its nearest level.
void RegisterTransitively(const formulaContext& ctx, int32_t dependentId, std::vector<const ftRef*> refs,
                          const ftFormula* own)
{
    if (!ctx.env)
        return;
    kDep dep;
    dep.sceneId = static_cast<uint32_t>(ctx.formId);
    dep.itemId = static_cast<uint32_t>(dependentId);
    std::unordered_set<const ftFormula*> followed;
    if (own)
        followed.insert(own);
    if (formulaItem* self = ctx.env->FindFormulaItem(ctx.formId, dependentId))
        if (const ftFormula* tree = self->GetCompiledFormula())
            followed.insert(tree);
    std::vector<const ftRef*> next;
    for (int depth = 0; !refs.empty() && depth < kMaxDependencyDepth; ++depth) {
        next.clear();
        for (const ftRef* r : refs) {
            if (r->GetFormId() == 0 || r->GetItemId() == 0)
                continue;
            formulaItem* target = ctx.env->FindFormulaItem(r->GetFormId(), r->GetItemId());
            if (!target)
                continue;
            target->AddDependent(dep);
            const ftFormula* sub = target->GetCompiledFormula();
            if (sub && followed.insert(sub).second)
                sub->CollectRefs(next);
        }
        refs.swap(next);
    }
}

} // namespace

void ftFormula::RegisterDependencies(const formulaContext& ctx, int32_t dependentId)
{
    std::vector<const ftRef*> refs;
    CollectRefs(refs);
    RegisterTransitively(ctx, dependentId, std::move(refs), this);
}

bool ftFormula::Check(formulaEnv& env, std::vector<std::wstring>& messages)
{
    bool ok = true;
    for (formulaTerm* t : GetOperands())
        ok = t->Check(env, messages) && ok;
    return ok;
}

void ftFormula::CollectRefs(std::vector<const ftRef*>& out) const
{
    for (const formulaTerm* t : GetOperands()) {
        if (auto* f = dynamic_cast<const ftFormula*>(t))
            f->CollectRefs(out);
        else if (auto* r = dynamic_cast<const ftRef*>(t))
            out.push_back(r);
    }
}

// ---- ftRef ----

bool ftRef::Parse(const std::wstring& text, const formulaContext& ctx, formulaItem* item, std::wstring& error)
{
    return ParseView(KeepText(text), ctx, item, error);
}

// Inline in the leaf step: one call less per reference.
[[gnu::always_inline]] inline bool ftRef::ParseView(std::wstring_view text, const formulaContext& ctx,
                                                    formulaItem* item, std::wstring& error)
{
    m_text = text;
    // References are short: a plain loop beats a library search call.
    size_t dot = 0;
    while (dot < text.size() && text[dot] != L'.')
        ++dot;
    if (dot == text.size())
        dot = std::wstring_view::npos;
    const std::wstring name(Slice(text, 0, dot));
    m_modifier = dot == std::wstring_view::npos ? std::wstring_view() : Slice(text, dot + 1);
    m_formId = m_itemId = 0;
    if (item) {
        int32_t form = 0, it = 0;
        if (item->ResolveReference(ctx, name, form, it) && form != 0 && it != 0) {
            m_formId = form;
            m_itemId = it;
            return true;
        }
        if (name.find(L'[') != std::wstring::npos && item->ResolveFirstRowReference(ctx, name))
            return false;
    }
    error = L"Formula reference item \"" + name + L"\" is not found in this dossek";
    return false;
}

bool ftRef::Evaluate(const formulaContext& ctx, std::wstring& out)
{
    out.clear();
    if (m_formId == 0 || m_itemId == 0 || !ctx.env)
        return false;
    formulaItem* target = ctx.env->FindFormulaItem(m_formId, m_itemId);
    if (!target)
        return false;
    formulaContext child = ctx.env->ChildContext(ctx, m_formId);
    out = target->GetFormulaValue(child, std::wstring(m_modifier));
    return true;
}

void ftRef::RegisterDependencies(const formulaContext& ctx, int32_t dependentId)
{
    RegisterTransitively(ctx, dependentId, {this}, nullptr);
}

bool ftRef::Check(formulaEnv& env, std::vector<std::wstring>& messages)
{
    formulaItem* target = (m_formId && m_itemId) ? env.FindFormulaItem(m_formId, m_itemId) : nullptr;
    if (!target) {
        messages.push_back(L"unable to locate ref item");
        return false;
    }
    std::wstring message;
    if (env.CheckRequiredValue(*target, m_formId, message))
        return true;
    messages.push_back(message);
    return false;
}

// ---- literals ----

bool ftLitStr::Parse(const std::wstring& text, const formulaContext&, formulaItem*, std::wstring&)
{
    m_text = KeepText(text);
    return true;
}

bool ftLitStr::Evaluate(const formulaContext&, std::wstring& out)
{
    out = m_text;
    return true;
}

bool ftLitNbr::Parse(const std::wstring& text, const formulaContext&, formulaItem*, std::wstring&)
{
    m_text = KeepText(text);
    return true;
}

bool ftLitNbr::Evaluate(const formulaContext&, std::wstring& out)
{
    out = m_text;
    return !m_text.empty();
}

// ---- names ----

std::wstring FormulaNamePath(const std::wstring& itemName)
{
    size_t colon = itemName.rfind(L':');
    return colon == std::wstring::npos ? std::wstring() : itemName.substr(0, colon);
}

std::wstring formulaItem::GetFormulaNamePath() const
{
    return FormulaNamePath(GetFormulaItemName());
}

std::wstring ResolveRelativeItemName(const std::wstring& itemName, const std::wstring& name)
{
    return ResolveRelativeToPath(FormulaNamePath(itemName), name);
}

std::wstring ResolveRelativeToPath(std::wstring path, const std::wstring& name)
{
    if (!name.empty() && name[0] == L':')
        return path + name;
    if (name.empty() || name[0] != L'-')
        return name;
    size_t i = 1;
    long long count = 0;
    bool digits = false;
    while (i < name.size() && name[i] >= L'0' && name[i] <= L'9') {
        if (count < 1000000)
            count = count * 10 + (name[i] - L'0');
        digits = true;
        ++i;
    }
    if (!digits)
        count = 1;
    std::wstring rest = name.substr(i);
    for (long long k = 0; k < count && !path.empty(); ++k) {
        size_t colon = path.rfind(L':');
        path = colon == std::wstring::npos ? std::wstring() : path.substr(0, colon);
    }
    if (path.empty()) {
        size_t b = rest.find_first_not_of(L':');
        return b == std::wstring::npos ? std::wstring() : rest.substr(b);
    }
    return path + rest;
}

std::wstring ReplaceFirstRowIndex(const std::wstring& name, const std::wstring& number)
{
    size_t open = name.find(L'[');
    size_t close = name.find(L']');
    if (name.empty() || open == std::wstring::npos || close == std::wstring::npos || open > close)
        return name;
    if (name.compare(open + 1, close - open - 1, number) == 0)
        return name;
    return name.substr(0, open + 1) + number + name.substr(close);
}

namespace {
// The root of a compiled tree with the tree's store beside it: one allocation.
class ftFormulaTree final : public ftFormula {
public:
    ftFormulaTree() { m_home = &m_treeStore; }

    static void* operator new(size_t bytes)
    {
        static_assert(sizeof(ftFormulaTree) <= SpareBlocks::kBytes);
        return bytes <= SpareBlocks::kBytes ? t_spareBlocks.Take() : ::operator new(bytes);
    }
    static void operator delete(void* block, size_t bytes)
    {
        if (bytes <= SpareBlocks::kBytes)
            t_spareBlocks.Give(block);
        else
            ::operator delete(block);
    }

private:
    formulaStore m_treeStore;
};
} // namespace

std::unique_ptr<ftFormula> CompileFormulaText(const std::wstring& text, const formulaContext& ctx,
                                              formulaItem* item, std::wstring& error)
{
    std::unique_ptr<ftFormula> tree = std::make_unique<ftFormulaTree>();
    // Parse's steps for a new root, without its call.
    ftFormula& root = *tree;
    formulaStore& store = *root.m_home;
    if (!root.ParseAt(store.Keep(text), store, ctx, item, error, 0, kMayHoldAll))
        return nullptr;
    return tree;
}

// ---- numbers ----

int32_t FormulaReadInt(const std::wstring& value)
{
    size_t i = 0;
    while (i < value.size() && IsWhite(value[i]))
        ++i;
    bool negative = false;
    if (i < value.size() && (value[i] == L'+' || value[i] == L'-'))
        negative = value[i++] == L'-';
    int64_t v = 0;
    while (i < value.size() && value[i] >= L'0' && value[i] <= L'9') {
        v = v * 10 + (value[i] - L'0');
        if (v > int64_t(INT32_MAX) + 1)
            v = int64_t(INT32_MAX) + 1;
        ++i;
    }
    if (negative)
        v = -v;
    if (v > INT32_MAX)
        return INT32_MAX;
    if (v < INT32_MIN)
        return INT32_MIN;
    return int32_t(v);
}

double FormulaReadReal(const std::wstring& value)
{
    // The C library's reading in the C locale; characters outside ASCII end it.
    std::string ascii;
    ascii.reserve(value.size());
    for (wchar_t c : value) {
        if (c <= 0 || c > 0x7F)
            break;
        ascii += char(c);
    }
    locale_t c = CLocale();
    return strtod_l(ascii.c_str(), nullptr, c);
}
