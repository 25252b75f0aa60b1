/*
 * Holds a tree of text items addressed by number and fills it from the symbol catalogue in small
 * steps. A build snapshots the catalogue when constructed, collects matching instances, optionally
 * sorts them, then inserts one node for each distinct path prefix. The path map in the shared
 * build state lets later instances and later builds reuse nodes, while the item map records which
 * instances lie below each node. Model, state and item map are held by reference and must outlive
 * the build. Callers repeat Step until it stops returning kRunning, or let Run do so.
 */
#include "ui/symbols/core/symbol_tree_model.h"

#include <algorithm>
#include <locale>

#include "core/text_util.h"
#include "symbols/symbol_context.h"
#include "symbols/symbol_config.h"
#include "symbols/symbol_mgr.h"

namespace ui {

// ---- the model ------------------------------------------------------------------------

SymbolTreeItem CSymbolTreeModel::InsertItem(const std::wstring& text, SymbolTreeItem parent)
{
    // An unknown parent is refused with 0, so no item can hang below a missing one; GetNextSibling
    // relies on that when it looks up the parent with at().
    if (parent && !Exists(parent))
        return 0;
    const SymbolTreeItem h = m_next++;
    Item& item = m_items[h];
    item.parent = parent;
    item.text = text;
    if (parent)
        m_items[parent].children.push_back(h);
    else
        m_roots.push_back(h);
    return h;
}

void CSymbolTreeModel::DeleteAllItems()
{
    // m_next is not reset, so handles from before the clearing match no newly inserted item.
    // AddPathNode depends on this to recognise stale entries in a path map that outlived the
    // items.
    m_items.clear();
    m_roots.clear();
}

const CSymbolTreeModel::Item* CSymbolTreeModel::Find(SymbolTreeItem h) const
{
    auto it = m_items.find(h);
    return it == m_items.end() ? nullptr : &it->second;
}

SymbolTreeItem CSymbolTreeModel::GetParent(SymbolTreeItem h) const
{
    const Item* item = Find(h);
    return item ? item->parent : 0;
}

SymbolTreeItem CSymbolTreeModel::GetChild(SymbolTreeItem h) const
{
    const Item* item = Find(h);
    return item && !item->children.empty() ? item->children.front() : 0;
}

SymbolTreeItem CSymbolTreeModel::GetNextSibling(SymbolTreeItem h) const
{
    const Item* item = Find(h);
    if (!item)
        return 0;
    // Root items have no parent entry, so their siblings are found in m_roots. The search is
    // linear in the size of the level.
    const std::vector<SymbolTreeItem>& level = item->parent ? m_items.at(item->parent).children : m_roots;
    auto it = std::find(level.begin(), level.end(), h);
    return it != level.end() && it + 1 != level.end() ? *(it + 1) : 0;
}

bool CSymbolTreeModel::ItemHasChildren(SymbolTreeItem h) const { return ChildCount(h) != 0; }

size_t CSymbolTreeModel::ChildCount(SymbolTreeItem h) const
{
    const Item* item = Find(h);
    return item ? item->children.size() : 0;
}

std::wstring CSymbolTreeModel::GetItemText(SymbolTreeItem h) const
{
    const Item* item = Find(h);
    return item ? item->text : std::wstring();
}

void CSymbolTreeModel::SetItemText(SymbolTreeItem h, const std::wstring& text)
{
    if (auto it = m_items.find(h); it != m_items.end())
        it->second.text = text;
}

std::wstring CSymbolTreeModel::GetItemTextTrimmed(SymbolTreeItem h) const
{
    return GlobalUtil::Trim(GetItemText(h), L" \t\r\n");
}

bool CSymbolTreeModel::IsExpanded(SymbolTreeItem h) const
{
    const Item* item = Find(h);
    return item && item->expanded;
}

void CSymbolTreeModel::Expand(SymbolTreeItem h, bool expand)
{
    // An item without children cannot be marked expanded, so children must be inserted before
    // Expand is called.
    if (auto it = m_items.find(h); it != m_items.end())
        it->second.expanded = expand && !it->second.children.empty();
}

void CSymbolTreeModel::ExpandAll(SymbolTreeItem start)
{
    if (!Exists(start))
        return;
    // The sibling after start ends the walk. For roots A and F, where A holds B and C and B holds
    // D, the order is A, B, D, then C by climbing from D to B; from C the climb reaches F, which
    // is stop.
    const SymbolTreeItem stop = GetNextSibling(start);
    SymbolTreeItem item = start;
    for (;;) {
        SymbolTreeItem next = 0;
        if (ItemHasChildren(item)) {
            Expand(item, true);
            next = GetChild(item);
        } else {
            next = GetNextSibling(item);
            if (!next) {
                const SymbolTreeItem parent = GetParent(item);
                next = parent ? GetNextSibling(parent) : 0;
            }
        }
        if (!next || next == start || next == stop)
            return;
        item = next;
    }
}

std::vector<std::pair<SymbolTreeItem, int>> CSymbolTreeModel::VisibleItems() const
{
    std::vector<std::pair<SymbolTreeItem, int>> out;
    std::vector<std::pair<SymbolTreeItem, int>> stack;
    // Pushing in reverse makes the first root, and below it the first child, come off the stack
    // first, which yields top-to-bottom display order without recursion.
    for (auto it = m_roots.rbegin(); it != m_roots.rend(); ++it)
        stack.emplace_back(*it, 0);
    while (!stack.empty()) {
        auto [h, depth] = stack.back();
        stack.pop_back();
        out.emplace_back(h, depth);
        const Item& item = m_items.at(h);
        if (item.expanded)
            for (auto it = item.children.rbegin(); it != item.children.rend(); ++it)
                stack.emplace_back(*it, depth + 1);
    }
    return out;
}

// ---- counts ---------------------------------------------------------------------------

std::wstring FormatGroupedCount(size_t count)
{
    std::wstring digits = std::to_wstring(count);
    const std::locale global;
    const auto& punct = std::use_facet<std::numpunct<wchar_t>>(global);
    // Each character of grouping is a group size counted from the right, not a printable digit. An
    // empty string, as in the classic locale, means no grouping.
    const std::string grouping = punct.grouping();
    if (grouping.empty() || grouping[0] <= 0)
        return digits;
    const wchar_t sep = punct.thousands_sep();
    std::wstring out;
    size_t group = 0;
    int inGroup = 0;
    int size = grouping[0];
    for (size_t i = digits.size(); i-- > 0;) {
        // The separator is added only when another digit follows, so the result never starts with
        // one. The last size repeats: sizes 3 and 2 with a comma turn 1234567 into 12,34,567.
        if (inGroup == size && size > 0) {
            out.insert(out.begin(), sep);
            inGroup = 0;
            if (group + 1 < grouping.size() && grouping[group + 1] > 0)
                size = grouping[++group];
        }
        out.insert(out.begin(), digits[i]);
        ++inGroup;
    }
    return out;
}

// ---- builds ---------------------------------------------------------------------------

CSymbolTreeBuild::CSymbolTreeBuild(CSymbolMgr& mgr, CSymbolTreeModel& model, SymbolTreeBuildState& state,
                                   SymbolItemMap& itemMap, const std::wstring& search, int level,
                                   const std::wstring& label, int mode, bool reset, SymbolTreeTexts texts)
    : m_mgr(mgr), m_model(model), m_state(state), m_itemMap(itemMap), m_texts(std::move(texts)), m_search(search),
      m_level(level), m_mode(mode)
{
    m_state.rootLabel = label;
    for (std::wstring_view part : SplitSymbolPath(label))
        m_rootParts.emplace_back(part);
    m_state.lastRootPart = m_rootParts.empty() ? std::wstring() : m_rootParts.back();
    m_hasSearch = !search.empty();
    // Without a reset, paths known from earlier builds keep their nodes and new instances join
    // them.
    if (reset)
        m_state.pathMap.clear();
    Begin();
}

void CSymbolTreeBuild::Begin()
{
    auto& catalog = m_mgr.m_dictionary.GetCatalog();
    CSymbolContext* context = m_mgr.GetContext().get();
    // The InFilter flags live on the instances and are refreshed only after a filter change. With
    // no context at that moment every flag becomes false, and CollectSlice then takes nothing.
    if (m_mgr.m_bFilterChanged) {
        for (auto& [path, inst] : catalog)
            inst->InFilter = inst->Legacy && context &&
                             context->MatchesInstanceFilter(inst->GetComponents(), context->InstanceFilter());
        m_mgr.m_bFilterChanged = false;
    }
    m_text = m_search;
    if (!m_text.empty()) {
        if (context)
            if (std::shared_ptr<CSymbolConfig> config = context->GetSymbolConfig()) {
                m_matchCase = config->MatchCase;
                m_includeDomain = config->IncludeDomain;
            }
        // The text is upper-cased only after the configuration has been read, since MatchCase
        // decides whether it may be altered.
        m_text = GlobalUtil::Trim(m_text, L" \t\r\n");
        if (!m_matchCase)
            m_text = SymbolUtil::ToUpperFixed(m_text);
    }
    m_catalog.reserve(catalog.size());
    for (const auto& entry : catalog)
        m_catalog.push_back(&entry);
    // A search of blanks selects nothing.
    if (m_hasSearch && m_text.empty())
        m_catalog.clear();
}

// A true result means either that the catalogue is used up or that the poll cancelled, so Step
// also checks m_result. m_at carries the position from slice to slice, and skipped entries count
// towards the slice too.
bool CSymbolTreeBuild::CollectSlice(size_t slice)
{
    // Any of these three bits admits every instance and makes kFavorites irrelevant; with
    // kFavorites alone only marked instances pass, and with no bit set none do.
    const bool byMode = (m_mode & (SymbolBuildMode::kAll1 | SymbolBuildMode::kBrowse | SymbolBuildMode::kSearch)) != 0;
    const bool favourites = !byMode && (m_mode & SymbolBuildMode::kFavorites) != 0;
    for (size_t done = 0; m_at < m_catalog.size() && done < slice; ++m_at, ++done) {
        if (PollAt(m_at + 1))
            return true;
        const auto& entry = *m_catalog[m_at];
        const SymbolInstancePtr& inst = entry.second;
        if (!byMode && !(favourites && inst->Favorite))
            continue;
        if (inst->GetSymbol()->RingOnly || !inst->InFilter)
            continue;
        // An empty text here means that no search was asked for, because Begin empties m_catalog
        // for a search of blanks.
        if (m_text.empty()) {
            m_instances.push_back(inst);
            continue;
        }
        if (!m_mgr.m_dictionary.MatchSearchText(m_text, entry, m_includeDomain, m_matchCase))
            continue;
        // A symbol placed more than once is listed once, at its first placement.
        if (!m_addedFiles.insert(std::wstring(inst->GetSymbol()->Filename)).second)
            continue;
        m_instances.push_back(inst);
    }
    return m_at >= m_catalog.size();
}

// Gives a labelled build without a search at least one instance, so InsertSlice creates the root
// nodes even when nothing was collected. It is added after collection, so the RingOnly test there
// does not drop it.
void CSymbolTreeBuild::AddFavoritesPlaceholder()
{
    auto symbol = std::make_shared<CSymbol>();
    symbol->Description = L"DUMMY";
    symbol->RingOnly = true;
    std::wstring path = L"ALL\\ALL\\ALL\\ALL\\ALL\\";
    if (m_state.lastRootPart == m_texts.myFavorites)
        path += m_texts.favorites + L"\\";
    path += m_state.lastRootPart + L"\\DUMMY";
    m_instances.push_back(std::make_shared<CSymbolInstance>(symbol, path));
}

void CSymbolTreeBuild::FinishCollect()
{
    m_catalog.clear();
    m_addedFiles.clear();
    // InsertSlice uses the same index for m_instances, so it has to start again from 0.
    m_at = 0;
    if (!m_state.lastRootPart.empty()) {
        // The count is known only now, which is why the label is completed after collecting:
        // "Found" with 1234 hits becomes "Found (1,234)" in a locale that groups by threes with
        // commas.
        if (m_hasSearch)
            m_state.lastRootPart += L" (" + FormatGroupedCount(m_instances.size()) + L")";
        else
            AddFavoritesPlaceholder();
    }
    // Only a search or a build without a label gets here, since the placeholder fills the list
    // otherwise. A search without hits still shows one root item, ending in "(0)".
    if (m_instances.empty()) {
        if (!m_state.lastRootPart.empty()) {
            const SymbolTreeItem h = m_model.InsertItem(L" " + m_state.lastRootPart + L" ", 0);
            if (h)
                m_itemMap.emplace(h, std::make_pair(m_state.lastRootPart, m_state.lastRootPart));
        }
        m_phase = Phase::Done;
        m_result = kBuilt;
        return;
    }
    // Search results keep the catalogue's order.
    if (!m_hasSearch)
        std::sort(m_instances.begin(), m_instances.end(),
                  [](const SymbolInstancePtr& a, const SymbolInstancePtr& b) { return *a < *b; });
    m_phase = Phase::Insert;
}

// Extends path by one part and moves parent down to that part's node, so calling it for successive
// parts descends the tree. The map key has no trailing separator: "A", then "A\B". Each instance
// passing through adds its own item map entry, even on a reused node, so a node collects all the
// instances below it.
void CSymbolTreeBuild::AddPathNode(std::wstring& path, const std::wstring& part, const CSymbolInstance& inst,
                                   SymbolTreeItem& parent)
{
    path += part;
    auto found = m_state.pathMap.find(path);
    // A remembered handle may belong to an item that has since been deleted; the node is then
    // created again and the map entry overwritten.
    if (found != m_state.pathMap.end() && m_model.Exists(found->second)) {
        parent = found->second;
        m_itemMap.emplace(parent, std::make_pair(path, inst.GetSymbolPath()));
    } else {
        const SymbolTreeItem h = m_model.InsertItem(L" " + part + L" ", parent);
        if (h) {
            m_state.pathMap[path] = h;
            m_itemMap.emplace(h, std::make_pair(path, inst.GetSymbolPath()));
            parent = h;
        }
    }
    path += L"\\";
}

bool CSymbolTreeBuild::InsertSlice(size_t slice)
{
    for (size_t done = 0; m_at < m_instances.size() && done < slice; ++m_at, ++done) {
        if (PollAt(m_at + 1))
            return true;
        const CSymbolInstance& inst = *m_instances[m_at];
        const auto& comps = inst.GetComponents();
        const int n = int(comps.size());
        // The last component never becomes a node. With 8 components, level 2 uses indexes 2 to 6,
        // while level 5 uses index 6 alone, so it means the next-to-last component rather than a
        // start index.
        const int first = m_level == 5 ? n - 2 : m_level;
        const int last = n - 2;
        std::vector<std::wstring> parts = m_rootParts;
        // The last root part is swapped for the stored one, which carries the hit count after a
        // search.
        if (!parts.empty())
            parts.back() = m_state.lastRootPart;
        for (int i = std::max(first, 0); i <= last && first <= last; ++i)
            parts.emplace_back(comps[size_t(i)]);
        std::wstring path;
        SymbolTreeItem parent = 0;
        for (const std::wstring& part : parts)
            AddPathNode(path, part, inst, parent);
    }
    return m_at >= m_instances.size();
}

bool CSymbolTreeBuild::PollAt(size_t count)
{
    // The order of the tests matters: m_poll is called only at multiples of 100, and never for a
    // build without a search.
    if (!m_hasSearch || !m_poll || count % 100 != 0 || !m_poll())
        return false;
    m_phase = Phase::Done;
    m_result = kCancelled;
    return true;
}

CSymbolTreeBuild::Result CSymbolTreeBuild::Step(size_t slice)
{
    if (m_result != kRunning)
        return m_result;
    if (!m_started) {
        m_started = true;
        if (m_hasSearch && m_poll && m_poll()) {
            m_phase = Phase::Done;
            return m_result = kCancelled;
        }
    }
    if (m_phase == Phase::Collect) {
        // After a cancel CollectSlice also returns true, and finishing then would insert nodes for
        // an abandoned search. Insertion waits for the next Step even when this slice was not used
        // up. Cancelling during insertion leaves the nodes made so far in the model.
        if (CollectSlice(slice) && m_result == kRunning)
            FinishCollect();
        return m_result;
    }
    if (m_phase == Phase::Insert && InsertSlice(slice) && m_result == kRunning) {
        m_phase = Phase::Done;
        m_result = kBuilt;
    }
    return m_result;
}

CSymbolTreeBuild::Result CSymbolTreeBuild::Run(const std::function<bool()>& cancel)
{
    // An empty cancel leaves a poll set earlier through SetPoll in place.
    if (cancel)
        m_poll = cancel;
    while (Step(100) == kRunning) {
    }
    return m_result;
}

std::vector<SymbolInstancePtr> SelectedItemInstances(const CSymbolMgr& mgr, SymbolTreeItem item,
                                                     const SymbolItemMap& itemMap)
{
    std::vector<SymbolInstancePtr> out;
    if (item)
        mgr.GetSelectedTreeItemInstances(item, itemMap, out);
    return out;
}

void SortListInstances(std::vector<SymbolInstancePtr>& instances, const std::wstring& itemLabel,
                       const std::wstring& myFavorites, const std::wstring& searchResults)
{
    // The names are looked for inside the label because a search root also carries its count. The
    // favourites' name wins when both occur, and an empty myFavorites is found in any label, which
    // selects name order.
    const bool search = itemLabel.find(myFavorites) == std::wstring::npos &&
                        itemLabel.find(searchResults) != std::wstring::npos;
    std::sort(instances.begin(), instances.end(),
              search ? &CSymbolInstance::LessBySearchRank : &CSymbolInstance::LessBySymbol);
}

} // namespace ui
