/*
 * Resolves display labels for symbol collections and regions, keeps the favourites list in step
 * with an XML file, and turns a file of nested domains into weights looked up by key. For
 * favourites and weights alike, Initialize settles the file path and then calls Load, which hands
 * the cursor to a parse method. Favourites are edited from outside through references, so
 * m_changed is what tells Load and the destructor that entries still have to be written. Weights
 * are held twice, in a map by whole key and in a tree of key parts, and ParseDomain fills both
 * together.
 */
#include "symbols/symbol_groups.h"

#include <algorithm>
#include <vector>

#include "core/file_util.h"
#include "core/log.h"
#include "platform/xml/xml_cursor.h"
#include "symbols/symbol_context.h"

namespace {

const wchar_t* const kDefaultLocale = L"en-US";

// Null entries are skipped and the first entry of the locale decides: if its label is empty the
// search still ends, and callers treat that like a missing entry.
template <class Labels>
std::wstring LookupLabel(const Labels& labels, const std::wstring& locale)
{
    for (const auto& e : labels) {
        if (e && e->lang == locale)
            return e->label;
    }
    return {};
}

} // namespace

std::wstring CSymbolCollection::GetLabel(const std::wstring& locale) const
{
    std::wstring label = LookupLabel(labels, locale);
    // The locale test spares a second, identical search when en-US itself was asked for.
    if (label.empty() && locale != kDefaultLocale) {
        label = LookupLabel(labels, kDefaultLocale);
        LOG_WRN(L"No Label for: " + locale + L" - substituting: " + kDefaultLocale);
    }
    // Reached with an empty label also after the en-US search failed, so one call can log both
    // warnings.
    if (label.empty()) {
        label = m_id;
        LOG_WRN(L"No Label for: " + locale + L" - substituting CollectionId: " + m_id);
    }
    return label;
}

// Same fallback order as for collections: the locale, en-US, then the region id.
std::wstring CSymbolRegion::GetLabel(const std::wstring& locale) const
{
    std::wstring label = LookupLabel(labels, locale);
    if (label.empty() && locale != kDefaultLocale) {
        label = LookupLabel(labels, kDefaultLocale);
        LOG_WRN(L"No Label for: " + locale + L" - substituting: " + kDefaultLocale);
    }
    if (label.empty()) {
        label = m_id;
        LOG_WRN(L"No Label for: " + locale + L" - substituting RegionId: " + m_id);
    }
    return label;
}

// ---- favourites ---------------------------------------------------------------

CSymbolFilterDictionary::~CSymbolFilterDictionary()
{
    // Writes edits that no Load or Save has stored yet.
    if (m_changed)
        Save();
}

void CSymbolFilterDictionary::Initialize(CSymbolContext& context)
{
    m_context = &context;
    // Only type 0 gets a file path here; any other type returns before a path is set or anything
    // is loaded.
    if (m_type != 0) {
        LOG_ERR(L"Invalid symbol filter dictionary type");
        return;
    }
    m_filePath = context.SymbolFavoritesFilepath();
    if (m_filePath.empty()) {
        m_filePath = SymbolUtil::Join(context.GetUserDataFolder(), L"SymbolFavorites.xml");
        // The default path is written back to the context, so later readers of the setting get the
        // same file.
        context.SymbolFavoritesFilepath() = m_filePath;
    }
    if (!FileUtil::IsFileShareable(m_filePath)) {
        const std::wstring def = SymbolUtil::ResolveShippedPath(
            SymbolUtil::Join(context.GetCommonDataFolder(), L"DefaultSymbolFavorites.xml"));
        // Seeding from the shipped defaults is optional: if they are unavailable or the copy
        // fails, Load still runs and reports the outcome.
        if (FileUtil::IsFileShareable(def)) {
            std::wstring error;
            if (!FileUtil::CopyFileW(def, m_filePath, error))
                LOG_ERR(L"Error copying DefaultSymbolFavorites.xml to SymbolFavorites.xml");
        }
    }
    if (Load() != 0)
        LOG_INF(L"Favorites dictionary not loaded: " + m_filePath);
    else
        LOG_INF(L"Favorites dictionary loaded: " + m_filePath);
}

int CSymbolFilterDictionary::Load()
{
    // Must come before the clear below, or unsaved edits would be lost; they are then read back
    // from the file.
    if (m_changed)
        Save();
    // Cleared before the file is checked, so a failed load leaves the list empty.
    m_entries.clear();
    XmlCursor doc;
    std::wstring reason;
    // Only a regular file of a bounded size is read; anything else there fails as a load
    // error. A missing file is the parser's to report.
    if (FileUtil::FileExists(m_filePath) && !SymbolUtil::IsReadableSettingsFile(m_filePath, reason)) {
        LOG_ERR(L"XML parser load error: " + reason + L" loading: " + m_filePath);
        return 3;
    }
    if (!doc.Load(m_filePath)) {
        LOG_ERR(L"XML parser load error: " + doc.GetError() + L" loading: " + m_filePath);
        return 3;
    }
    doc.ResetPos();
    doc.FindElem();
    return ParseFilters(doc);
}

int CSymbolFilterDictionary::ParseFilters(XmlCursor& doc)
{
    doc.FindChildElem(L"FilterList");
    if (!doc.IntoElem()) {
        LOG_ERR(L"Unable to parse <FilterList>");
        return 24;
    }
    // The main element is now FilterList when it was found.
    if (doc.GetTagName() == L"FilterList") {
        // The first IntoElem made FilterList the current element; this one goes down to its Filter
        // children. Each needs its own OutOfElem.
        doc.IntoElem();
        while (doc.FindElem(L"Filter"))
            m_entries.insert(doc.GetData());
        doc.OutOfElem();
    }
    doc.OutOfElem();
    return 0;
}

void CSymbolFilterDictionary::Save()
{
    XmlCursor doc;
    SymbolUtil::StartXmlDocument(doc);
    doc.AddElem(L"SymbolFilter");
    doc.IntoElem();
    doc.AddElem(L"FilterList");
    doc.IntoElem();
    for (const auto& e : m_entries)
        doc.AddElem(L"Filter", e);
    doc.OutOfElem();
    doc.OutOfElem();
    // The folder may not exist yet when favourites are first saved.
    FileUtil::EnsureDir(FileUtil::GetParentPath(m_filePath));
    if (!doc.Save(m_filePath))
        LOG_ERR(L"XML parser save error: " + doc.GetError() + L" saving: " + m_filePath);
    m_changed = false;
}

// ---- sort weights --------------------------------------------------------------

void CSymbolSort::Initialize(CSymbolContext& context)
{
    m_context = &context;
    m_filePath = SymbolUtil::Join(context.GetSymbolConfigFolderIn(), L"SymbolSort_" + context.GetLocale() + L".xml");
    Load();
}

int CSymbolSort::Load()
{
    LOG_INF(L"Loading SymbolSort from: " + m_filePath);
    XmlCursor doc;
    // The path is resolved only for opening; m_filePath keeps the unresolved form.
    if (!doc.Load(SymbolUtil::ResolveShippedPath(m_filePath))) {
        LOG_ERR(L"XML parser load error: " + doc.GetError() + L" loading: " + m_filePath);
        return 3;
    }
    doc.ResetPos();
    if (doc.FindElem() && doc.IntoElem()) {
        while (doc.FindElem(L"Domain"))
            ParseDomain(doc, std::wstring());
    }
    return 0;
}

int CSymbolSort::ParseDomain(XmlCursor& doc, const std::wstring& parentKey)
{
    // Walks the Domain element at the position and its descendants without recursion;
    // the position is back at that element afterwards. One key text grows and shrinks
    // with the depth.
    std::wstring key = parentKey;
    std::vector<size_t> lengths;
    // Appends one Domain's name to the key and goes into the element. With key "A" and name "Bc",
    // before is 1 and the key becomes "A\Bc"; it is cut back to 1 at once if there is nothing to
    // enter, otherwise when the walk leaves the element.
    auto enter = [&]() {
        const std::wstring name = doc.GetAttrib(L"Name");
        // A Domain without a name is not entered, so its descendants are skipped too and the key
        // stays as it was.
        if (name.empty())
            return;
        const size_t before = key.size();
        if (!key.empty())
            key += L'\\';
        key += name;
        const int weight = SymbolUtil::WToI(doc.GetAttrib(L"Weight"));
        // A zero weight is not stored, but the children are still visited. For a repeated key the
        // first weight stays, in the map and in the tree.
        if (weight != 0)
            if (m_weights.emplace(key, weight).second) {
                // Every "\" parts the key, empty parts too: a key reads as its parts.
                uint32_t node = kRoot;
                for (size_t at = 0;;) {
                    // Without a further "\" find gives npos, and min turns that into the key's
                    // end. "A\Bc" yields "A" (at 0, end 1), then "Bc" (at 2, end 4).
                    const size_t end = std::min(key.find(L'\\', at), key.size());
                    const std::wstring_view part = std::wstring_view(key).substr(at, end - at);
                    uint32_t next = node;
                    if (!Step(next, part)) {
                        // Nodes refer to each other by index because push_back may move the
                        // vector's storage; the parent is likewise indexed afresh after it.
                        next = uint32_t(m_nodes.size());
                        m_nodes.push_back(Node{std::wstring(part), {}, 0, false});
                        m_nodes[node].children.push_back(next);
                    }
                    node = next;
                    if (end == key.size())
                        break;
                    at = end + 1;
                }
                m_nodes[node].weight = weight;
                // Nodes created only on the way to a longer key keep weighted false, so a mere
                // prefix does not pass for a key with a weight.
                m_nodes[node].weighted = true;
            }
        if (doc.IntoElem())
            lengths.push_back(before);
        else
            key.resize(before);
    };
    enter();
    // Each entry of lengths is an element still open, holding the key length to restore on leaving
    // it. If the starting element was not entered, the loop does not run.
    while (!lengths.empty()) {
        if (doc.FindElem(L"Domain")) {
            enter();
        } else {
            doc.OutOfElem();
            key.resize(lengths.back());
            lengths.pop_back();
        }
    }
    return 0;
}

// Splits the key exactly as ParseDomain does, so both must change together. The weight is written
// only on success.
bool CSymbolSort::Lookup(std::wstring_view key, uint32_t& weight) const
{
    uint32_t node = kRoot;
    for (size_t at = 0;;) {
        const size_t end = std::min(key.find(L'\\', at), key.size());
        if (!Step(node, key.substr(at, end - at)))
            return false;
        if (end == key.size())
            return WeightAt(node, weight);
        at = end + 1;
    }
}

