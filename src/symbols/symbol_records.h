#pragma once
// The records of the symbol catalogue: a symbol of the library and one placement of it
// (an instance) under a symbol path.
#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "symbols/symbol_util.h"

class CSymbolContext;

// A short list kept inside its owner up to N items, on the heap beyond.
template <class T, size_t N>
class InlineList {
public:
    void push_back(T v)
    {
        if (m_size < N) {
            m_inline[m_size++] = v;
            return;
        }
        PushMore(v);
    }
    void clear()
    {
        m_size = 0;
        m_more.clear();
    }
    size_t size() const { return m_size; }
    std::span<const T> view() const
    {
        return m_size <= N ? std::span<const T>(m_inline, m_size) : std::span<const T>(m_more);
    }

private:
    [[gnu::noinline]] void PushMore(T v)
    {
        if (m_size == N)
            m_more.assign(m_inline, m_inline + N);
        m_more.push_back(v);
        ++m_size;
    }

    T m_inline[N]{};
    std::vector<T> m_more;
    size_t m_size = 0;
};

// A record's text: a view of text the record's owner holds for as long as the record
// lives, or a copy of its own (assigned text).
class RecordText {
public:
    RecordText() = default;
    RecordText(const wchar_t* text) { Assign(text); }
    RecordText(const std::wstring& text) { Assign(text); }
    RecordText(std::wstring_view text) { Assign(text); }
    RecordText(const RecordText& other) { *this = other; }
    RecordText(RecordText&& other) noexcept { *this = std::move(other); }
    // Text that outlives the record (a literal, or text its owner holds); not copied.
    static RecordText Held(std::wstring_view text) { return RecordText(HeldTag{}, text); }

    RecordText& operator=(const wchar_t* text) { return Assign(text); }
    RecordText& operator=(const std::wstring& text) { return Assign(text); }
    RecordText& operator=(std::wstring_view text) { return Assign(text); }
    // A copy owns its text: held text may not outlive the record it came from. A move
    // passes held text on as it is.
    RecordText& operator=(const RecordText& other) { return this == &other ? *this : Assign(other.m_text); }
    RecordText& operator=(RecordText&& other) noexcept
    {
        if (this == &other)
            return *this;
        m_text = other.m_text;
        m_own = std::move(other.m_own);
        other.m_text = {};
        return *this;
    }

    std::wstring_view view() const { return m_text; }
    operator std::wstring_view() const { return m_text; }
    bool empty() const { return m_text.empty(); }
    size_t size() const { return m_text.size(); }
    const wchar_t* data() const { return m_text.data(); }

    friend bool operator==(const RecordText& a, const RecordText& b) { return a.m_text == b.m_text; }
    friend bool operator==(const RecordText& a, std::wstring_view b) { return a.m_text == b; }
    friend bool operator==(const RecordText& a, const wchar_t* b) { return a.m_text == b; }
    friend bool operator==(const RecordText& a, const std::wstring& b) { return a.m_text == b; }

private:
    struct HeldTag {};
    RecordText(HeldTag, std::wstring_view text) : m_text(text) {}
    RecordText& Assign(std::wstring_view text);

    std::wstring_view m_text;
    std::unique_ptr<wchar_t[]> m_own;
};

// A small set of texts in UTF-16 order without repeats; one is kept in place.
class RecordTextSet {
public:
    RecordTextSet() = default;
    RecordTextSet(std::initializer_list<std::wstring_view> texts) { *this = texts; }
    RecordTextSet& operator=(std::initializer_list<std::wstring_view> texts)
    {
        clear();
        for (const std::wstring_view t : texts)
            insert(t);
        return *this;
    }

    // Adds text (false when it is there already); held text is not copied.
    bool insert(RecordText text);
    void clear()
    {
        m_one = RecordText();
        m_more.clear();
        m_size = 0;
    }
    size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    size_t count(std::wstring_view text) const;
    const RecordText* begin() const { return m_size > 1 ? m_more.data() : &m_one; }
    const RecordText* end() const { return begin() + m_size; }

    friend bool operator==(const RecordTextSet& a, const RecordTextSet& b)
    {
        return std::equal(a.begin(), a.end(), b.begin(), b.end());
    }
    friend bool operator==(const RecordTextSet& a, const SymbolUtil::TextSet& b)
    {
        return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                          [](const RecordText& x, const std::wstring& y) { return x == y; });
    }

private:
    RecordText m_one;
    // All of them when there are more than one.
    std::vector<RecordText> m_more;
    size_t m_size = 0;
};

class CSymbol {
public:
    CSymbol() = default;
    CSymbol(const CSymbol&) = delete;
    CSymbol& operator=(const CSymbol&) = delete;

    // Stores the name; an empty name is logged with the dump.
    const RecordText& SetName(RecordText name);
    std::wstring Dump() const;
    // SortWeight, then SymbolName (exact).
    bool operator<(const CSymbol& other) const;

    RecordText Filename;
    RecordText Type = RecordText::Held(L"symbol");
    bool Legacy = false;
    std::wstring Command, SubCommand, CommandType;
    RecordText Description;
    RecordText SymbolText;
    RecordText SymbolName;
    int32_t ResizeDelta = 0;
    int32_t UnitLabel = 0;
    uint32_t SortWeight = 1;
    int32_t RingOrder = 0;
    bool RingOnly = false;
    bool Dynamic = false;
    std::wstring RingFilePrev, RingFileNext;
    RecordTextSet Keywords;
    RecordTextSet Collections;
    SymbolUtil::TextSet Regions;
    SymbolUtil::TextSet Products;
    // Index of the symbol's picture in the catalogue's images; 0 until it is loaded.
    int32_t ImageIndex = 0;
};

class CSymbolInstance {
public:
    // Weight of a tree-group key that the sort file does not name.
    static constexpr uint32_t kDefaultSortWeight = 1073741823u;

    // An instance owning its path.
    CSymbolInstance(std::shared_ptr<CSymbol> symbol, std::wstring path);
    // An instance whose path is held by its owner for as long as the instance lives.
    struct HeldPath {};
    CSymbolInstance(std::shared_ptr<CSymbol> symbol, HeldPath, std::wstring_view path);
    CSymbolInstance(const CSymbolInstance&) = delete;
    CSymbolInstance& operator=(const CSymbolInstance&) = delete;

    // An instance of a new empty symbol with an empty path: the "not found" answer.
    static std::shared_ptr<CSymbolInstance> MakeShared();

    // One weight per tree-group prefix of the path, from the context's sort weights.
    void ComputeSortWeights(const CSymbolContext& context);
    std::wstring Dump() const;

    // Tree order: sort weights, then components; after the common part the shorter
    // list sorts first.
    bool operator<(const CSymbolInstance& other) const;
    static bool LessBySymbol(const std::shared_ptr<CSymbolInstance>& a, const std::shared_ptr<CSymbolInstance>& b);
    static bool LessBySearchRank(const std::shared_ptr<CSymbolInstance>& a,
                                 const std::shared_ptr<CSymbolInstance>& b);

    const std::shared_ptr<CSymbol>& GetSymbol() const { return m_symbol; }
    std::wstring_view GetSymbolPath() const { return m_path; }
    // The components of the path (empty ones dropped), as views into the path.
    std::span<const std::wstring_view> GetComponents() const { return m_components.view(); }
    std::span<const uint32_t> GetSortWeights() const { return m_sortWeights.view(); }

    bool Legacy = false;
    bool Favorite = false;
    bool Inactive = false;
    bool InFilter = false;
    uint32_t SearchRank = 0;

private:
    void Split();

    std::shared_ptr<CSymbol> m_symbol;
    std::wstring_view m_path;
    // The path when the instance owns it (empty when its owner holds it).
    std::wstring m_ownPath;
    // Held in place for the common depths: a load makes tens of thousands.
    InlineList<std::wstring_view, 8> m_components;
    InlineList<uint32_t, 4> m_sortWeights;
};

// The components of a backslash-separated symbol path, empty ones dropped, as views
// into the path.
std::vector<std::wstring_view> SplitSymbolPath(std::wstring_view path);

using SymbolInstancePtr = std::shared_ptr<CSymbolInstance>;
