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

// A short list kept inside its owner up to N items, on the heap beyond. The heap
// pointer comes first, so an owner ending it reads the start of the list only.
template <class T, size_t N>
class InlineList {
public:
    InlineList() = default;
    InlineList(const InlineList&) = delete;
    InlineList& operator=(const InlineList&) = delete;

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
        m_more.reset();
    }
    size_t size() const { return m_size; }
    std::span<const T> view() const { return std::span<const T>(m_size <= N ? m_inline : m_more.get(), m_size); }

private:
    [[gnu::noinline]] void PushMore(T v)
    {
        if (m_size == N || m_size == m_capacity) {
            const uint32_t capacity = m_size * 2;
            std::unique_ptr<T[]> more(new T[capacity]);
            std::copy(m_size == N ? m_inline : m_more.get(), (m_size == N ? m_inline : m_more.get()) + m_size,
                      more.get());
            m_more = std::move(more);
            m_capacity = capacity;
        }
        m_more[m_size++] = v;
    }

    std::unique_ptr<T[]> m_more;
    uint32_t m_size = 0;
    uint32_t m_capacity = 0;
    T m_inline[N];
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
    // An instance whose path is held by its owner for as long as the instance lives;
    // bytes, when not null, is the path a byte a character (it is split from them).
    struct HeldPath {
        const char8_t* bytes = nullptr;
    };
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
    class Components;
    Components GetComponents() const;
    std::span<const uint32_t> GetSortWeights() const { return m_sortWeights.view(); }

    bool Legacy = false;
    bool Favorite = false;
    bool Inactive = false;
    bool InFilter = false;
    uint32_t SearchRank = 0;

private:
    // The components of the path, found in text (the path or its bytes).
    template <class C>
    void Split(const C* text);

    // What ending an instance reads comes first, in one cache line: a load makes tens of
    // thousands of instances.
    std::shared_ptr<CSymbol> m_symbol;
    // The path when the instance owns it (null when its owner holds it).
    std::unique_ptr<wchar_t[]> m_ownPath;
    InlineList<uint32_t, 4> m_sortWeights;
    // (start, length) of each component in the path.
    struct Part {
        uint32_t start, size;
    };
    InlineList<Part, 7> m_components;
    std::wstring_view m_path;
};

// The components of an instance's path, as views into it.
class CSymbolInstance::Components {
public:
    Components(const wchar_t* text, std::span<const Part> parts) : m_text(text), m_parts(parts) {}
    size_t size() const { return m_parts.size(); }
    bool empty() const { return m_parts.empty(); }
    std::wstring_view operator[](size_t i) const { return std::wstring_view(m_text + m_parts[i].start, m_parts[i].size); }
    std::wstring_view back() const { return (*this)[size() - 1]; }

    class iterator {
    public:
        using value_type = std::wstring_view;
        using difference_type = std::ptrdiff_t;
        iterator() = default;
        iterator(const Components* list, size_t at) : m_list(list), m_at(at) {}
        std::wstring_view operator*() const { return (*m_list)[m_at]; }
        iterator& operator++()
        {
            ++m_at;
            return *this;
        }
        iterator operator++(int)
        {
            iterator was = *this;
            ++m_at;
            return was;
        }
        bool operator==(const iterator& other) const { return m_at == other.m_at; }

    private:
        const Components* m_list = nullptr;
        size_t m_at = 0;
    };
    iterator begin() const { return iterator(this, 0); }
    iterator end() const { return iterator(this, size()); }

private:
    const wchar_t* m_text;
    std::span<const Part> m_parts;
};

inline CSymbolInstance::Components CSymbolInstance::GetComponents() const
{
    return Components(m_path.data(), m_components.view());
}

// The components of a backslash-separated symbol path, empty ones dropped, as views
// into the path.
std::vector<std::wstring_view> SplitSymbolPath(std::wstring_view path);

using SymbolInstancePtr = std::shared_ptr<CSymbolInstance>;
