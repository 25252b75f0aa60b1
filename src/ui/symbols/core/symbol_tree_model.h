#pragma once
// The symbol tree without a window: items with rising handles, the builds that hang the
// catalogue's instances under their display parts (in slices, so the event loop can run
// between them and a newer search can drop an old one), and the pre-order expansion walk.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "symbols/symbol_catalog.h"
#include "symbols/symbol_records.h"

class CSymbolMgr;

namespace ui {

using SymbolTreeItem = uint32_t;  // 0: none
// Tree item to (tree path, symbol path of one instance below it), in build order.
using SymbolItemMap = std::multimap<SymbolTreeItem, std::pair<std::wstring, std::wstring>>;

class CSymbolTreeModel {
public:
    struct Item {
        SymbolTreeItem parent = 0;
        std::vector<SymbolTreeItem> children;
        std::wstring text;
        bool expanded = false;
    };

    // Appends an item as the last child of parent (0: the root level); handles rise in
    // insertion order and are never reused.
    SymbolTreeItem InsertItem(const std::wstring& text, SymbolTreeItem parent);
    void DeleteAllItems();
    bool Exists(SymbolTreeItem h) const { return m_items.count(h) != 0; }
    const Item* Find(SymbolTreeItem h) const;
    const std::vector<SymbolTreeItem>& Roots() const { return m_roots; }
    SymbolTreeItem GetRootItem() const { return m_roots.empty() ? 0 : m_roots.front(); }
    SymbolTreeItem GetParent(SymbolTreeItem h) const;
    SymbolTreeItem GetChild(SymbolTreeItem h) const;
    SymbolTreeItem GetNextSibling(SymbolTreeItem h) const;
    bool ItemHasChildren(SymbolTreeItem h) const;
    size_t ChildCount(SymbolTreeItem h) const;
    std::wstring GetItemText(SymbolTreeItem h) const;
    void SetItemText(SymbolTreeItem h, const std::wstring& text);
    // The text without leading and trailing white space.
    std::wstring GetItemTextTrimmed(SymbolTreeItem h) const;
    bool IsExpanded(SymbolTreeItem h) const;
    void Expand(SymbolTreeItem h, bool expand);
    // The walk of ExpandAll: from start in pre-order, expanding every item with
    // children; after a last child it climbs one level only.
    void ExpandAll(SymbolTreeItem start);
    // Items shown (roots and the children of expanded items) with their depth.
    std::vector<std::pair<SymbolTreeItem, int>> VisibleItems() const;
    size_t Count() const { return m_items.size(); }

private:
    std::map<SymbolTreeItem, Item> m_items;
    std::vector<SymbolTreeItem> m_roots;
    SymbolTreeItem m_next = 1;
};

// Mode bits of a build.
namespace SymbolBuildMode {
inline constexpr int kAll1 = 0x1, kBrowse = 0x2, kSearch = 0x4, kFavorites = 0x8;
}

// What a tree keeps from build to build: its path map and root label.
struct SymbolTreeBuildState {
    std::map<std::wstring, SymbolTreeItem> pathMap;
    std::wstring rootLabel;
    std::wstring lastRootPart;
};

// Texts the builds need from the resource library.
struct SymbolTreeTexts {
    std::wstring favorites;    // string 8881
    std::wstring myFavorites;  // string 8896
};

// The number as decimal digits grouped as the program's global locale groups them.
std::wstring FormatGroupedCount(size_t count);

// One build (BuildTree) run in slices: Step() does at most `slice` instances of the
// collection or insertion and answers whether the build has finished. Cancel() ends it
// (result 2). A search asks the poll once before collecting and at every 100th catalogue
// instance and every 100th result; a true answer cancels it. The catalogue must not change
// while a build is running.
class CSymbolTreeBuild {
public:
    enum Result { kBuilt = 0, kCancelled = 2, kRunning = -1 };
    CSymbolTreeBuild(CSymbolMgr& mgr, CSymbolTreeModel& model, SymbolTreeBuildState& state, SymbolItemMap& itemMap,
                     const std::wstring& search, int level, const std::wstring& label, int mode, bool reset,
                     SymbolTreeTexts texts = {});
    // Runs up to `slice` instances; kRunning while more remain.
    Result Step(size_t slice = 100);
    // Runs to the end; `cancel` (if any) becomes the poll.
    Result Run(const std::function<bool()>& cancel = {});
    void SetPoll(std::function<bool()> poll) { m_poll = std::move(poll); }
    void Cancel() { m_result = kCancelled; }
    Result GetResult() const { return m_result; }
    size_t Collected() const { return m_instances.size(); }

private:
    void Begin();
    bool CollectSlice(size_t slice);
    void FinishCollect();
    bool InsertSlice(size_t slice);
    // A search's poll at the 1-based count; true when it cancelled the build.
    bool PollAt(size_t count);
    void AddPathNode(std::wstring& path, const std::wstring& part, const CSymbolInstance& inst, SymbolTreeItem& parent);
    void AddFavoritesPlaceholder();

    CSymbolMgr& m_mgr;
    CSymbolTreeModel& m_model;
    SymbolTreeBuildState& m_state;
    SymbolItemMap& m_itemMap;
    SymbolTreeTexts m_texts;
    std::wstring m_search, m_text;
    int m_level, m_mode;
    bool m_hasSearch = false;
    bool m_matchCase = false, m_includeDomain = true;
    std::vector<std::wstring> m_rootParts;
    std::vector<SymbolInstancePtr> m_instances;
    std::unordered_set<std::wstring> m_addedFiles;
    enum class Phase { Collect, Insert, Done } m_phase = Phase::Collect;
    // The catalogue's entries in order.
    std::vector<const CSymbolCatalog::Entry*> m_catalog;
    size_t m_at = 0;
    Result m_result = kRunning;
    std::function<bool()> m_poll;
    bool m_started = false;
};

// The instances the item map attaches to an item, looked up afresh in the catalogue;
// those without a file name or with fewer than four components are skipped.
std::vector<SymbolInstancePtr> SelectedItemInstances(const CSymbolMgr& mgr, SymbolTreeItem item,
                                                     const SymbolItemMap& itemMap);

// The list order of a tree item's instances: search order under the search results'
// root (unless the label holds the favourites' name), else name order.
void SortListInstances(std::vector<SymbolInstancePtr>& instances, const std::wstring& itemLabel,
                       const std::wstring& myFavorites, const std::wstring& searchResults);

} // namespace ui
