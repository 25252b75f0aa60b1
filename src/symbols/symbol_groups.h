#pragma once
// Collections and regions of symbols, the user's favourites and the sort weights of
// tree groups.
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "symbols/symbol_util.h"

class CSymbolContext;
class XmlCursor;

class CSymbolCollection {
public:
    struct CollectionTextElement {
        std::wstring lang, label, description;
    };

    explicit CSymbolCollection(const std::wstring& id) : m_id(id) {}
    CSymbolCollection(const CSymbolCollection&) = delete;
    CSymbolCollection& operator=(const CSymbolCollection&) = delete;

    // Label of the locale, else of "en-US", else the id (each fallback logged).
    std::wstring GetLabel(const std::wstring& locale) const;

    bool IsHiddenIn(const std::wstring& product) const { return m_hiddenIn.count(product) != 0; }
    bool IsEnabledIn(const std::wstring& product) const { return m_enabledIn.count(product) != 0; }
    bool IsActiveIn(const std::wstring& product) const { return m_activeIn.count(product) != 0; }
    void SetHiddenIn(const std::wstring& product, bool flag) { Set(m_hiddenIn, product, flag); }
    void SetEnabledIn(const std::wstring& product, bool flag) { Set(m_enabledIn, product, flag); }
    void SetActiveIn(const std::wstring& product, bool flag) { Set(m_activeIn, product, flag); }

    // Ids compared exactly.
    static bool compare(const std::shared_ptr<CSymbolCollection>& a, const std::shared_ptr<CSymbolCollection>& b)
    {
        return SymbolUtil::Utf16Less(a->m_id, b->m_id);
    }

    const std::wstring& GetId() const { return m_id; }
    bool hidden = false;
    bool active = false;
    std::vector<std::shared_ptr<CollectionTextElement>> labels;

private:
    static void Set(SymbolUtil::TextSet& set, const std::wstring& product, bool flag)
    {
        if (flag)
            set.insert(product);
        else
            set.erase(product);
    }
    std::wstring m_id;
    SymbolUtil::TextSet m_hiddenIn, m_enabledIn, m_activeIn;
};

class CSymbolRegion {
public:
    struct RegionTextElement {
        std::wstring lang, label;
    };

    explicit CSymbolRegion(const std::wstring& id) : m_id(id) {}
    CSymbolRegion(const CSymbolRegion&) = delete;
    CSymbolRegion& operator=(const CSymbolRegion&) = delete;

    std::wstring GetLabel(const std::wstring& locale) const;

    static bool compare(const std::shared_ptr<CSymbolRegion>& a, const std::shared_ptr<CSymbolRegion>& b)
    {
        return SymbolUtil::Utf16Less(a->m_id, b->m_id);
    }

    const std::wstring& GetId() const { return m_id; }
    bool active = false;
    std::vector<std::shared_ptr<RegionTextElement>> labels;

private:
    std::wstring m_id;
};

struct SymbolCollectionOrder {
    bool operator()(const std::shared_ptr<CSymbolCollection>& a, const std::shared_ptr<CSymbolCollection>& b) const
    {
        return CSymbolCollection::compare(a, b);
    }
};
struct SymbolRegionOrder {
    bool operator()(const std::shared_ptr<CSymbolRegion>& a, const std::shared_ptr<CSymbolRegion>& b) const
    {
        return CSymbolRegion::compare(a, b);
    }
};
// Equal ids are all kept, a later one after its equals.
using SymbolCollectionSet = std::multiset<std::shared_ptr<CSymbolCollection>, SymbolCollectionOrder>;
// Each id once; the first one inserted stays.
using SymbolRegionSet = std::set<std::shared_ptr<CSymbolRegion>, SymbolRegionOrder>;

// A list of symbol paths kept in a file; type 0 is the user's favourites.
class CSymbolFilterDictionary {
public:
    explicit CSymbolFilterDictionary(int type) : m_type(type) {}
    ~CSymbolFilterDictionary();
    CSymbolFilterDictionary(const CSymbolFilterDictionary&) = delete;
    CSymbolFilterDictionary& operator=(const CSymbolFilterDictionary&) = delete;

    void Initialize(CSymbolContext& context);
    // 0 loaded, 3 not loaded as XML, 24 list not parsed.
    int Load();
    int ParseFilters(XmlCursor& doc);
    void Save();
    bool Contains(std::wstring_view path) const { return m_entries.count(path) != 0; }

    SymbolUtil::TextSet& Entries() { return m_entries; }
    const SymbolUtil::TextSet& Entries() const { return m_entries; }
    bool& Changed() { return m_changed; }
    const std::wstring& GetFilePath() const { return m_filePath; }
    void SetFilePath(const std::wstring& path) { m_filePath = path; }

private:
    SymbolUtil::TextSet m_entries;
    CSymbolContext* m_context = nullptr;
    int m_type = 0;
    bool m_changed = false;
    std::wstring m_filePath;
};

// Weights of tree-group keys ("layer\group\subgroup") from SymbolSort_{locale}.xml.
class CSymbolSort {
public:
    CSymbolSort() = default;
    CSymbolSort(const CSymbolSort&) = delete;
    CSymbolSort& operator=(const CSymbolSort&) = delete;

    void Initialize(CSymbolContext& context);
    // 0 loaded, 3 not loaded.
    int Load();
    int ParseDomain(XmlCursor& doc, const std::wstring& parentKey);

    // The weight of a key; false when the key has none.
    bool Lookup(std::wstring_view key, uint32_t& weight) const;
    // Keys part by part (the texts between "\"): from node (kRoot to begin) to the key
    // one part longer; false when no key with a weight begins so.
    static constexpr uint32_t kRoot = 0;
    bool Step(uint32_t& node, std::wstring_view part) const;
    // The weight of the key that reached node; false when it has none.
    bool WeightAt(uint32_t node, uint32_t& weight) const;
    const SymbolUtil::TextMap<int32_t>& Weights() const { return m_weights; }
    const std::wstring& GetFilePath() const { return m_filePath; }
    void SetFilePath(const std::wstring& path) { m_filePath = path; }

private:
    SymbolUtil::TextMap<int32_t> m_weights;
    // The same weights by the parts of their keys, for the look-ups of every placement
    // a load makes; node kRoot stands for the empty key.
    struct Node {
        std::wstring part;
        std::vector<uint32_t> children;
        int32_t weight = 0;
        bool weighted = false;
    };
    std::vector<Node> m_nodes{Node{}};
    CSymbolContext* m_context = nullptr;
    std::wstring m_filePath;
};

// Defined here to be inlined: a load walks the key of every placement part by part.
inline bool CSymbolSort::Step(uint32_t& node, std::wstring_view part) const
{
    for (uint32_t child : m_nodes[node].children)
        if (m_nodes[child].part == part) {
            node = child;
            return true;
        }
    return false;
}

inline bool CSymbolSort::WeightAt(uint32_t node, uint32_t& weight) const
{
    if (!m_nodes[node].weighted)
        return false;
    weight = uint32_t(m_nodes[node].weight);
    return true;
}
