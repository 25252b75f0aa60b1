/*
 * Fills a catalogue of symbol placements from the installed metadata and answers questions about
 * it. Load chooses one reader by the configuration; AddSymbols then turns a symbol's paths into
 * placements, filtering them, marking favourites, computing sort weights and inserting them.
 * Look-ups, favourite changes, search ranking and ring steps work on that catalogue and find
 * nothing until it is filled. Context and configuration are optional: a step that needs one is
 * skipped without it.
 */
#include "symbols/symbol_dictionary.h"

#include <algorithm>
#include <chrono>
#include <cwchar>

#include "core/log.h"
#include "core/text_util.h"
#include "platform/xml/xml_cursor.h"
#include "symbols/symbol_config.h"
#include "symbols/symbol_context.h"

namespace {

std::wstring Fixed(double v)
{
    wchar_t buf[64];
    std::swprintf(buf, 64, L"%f", v);
    return buf;
}

const wchar_t* const kPlusLine = L"++++++++++++++++++++++++++++++++++++++";

} // namespace

CSymbolDictionary::CSymbolDictionary()
{
    m_images.reserve(500);
    CBitmap blank;
    if (!blank.CreateImage(kImageWidth, kImageHeight, 0xFFFFFF)) {
        LOG_ERR(L"Error creating default bitmap for ImageList - No default image available");
        return;
    }
    m_images.push_back(std::move(blank));
}

CSymbolDictionary::~CSymbolDictionary() = default;

// Returns the reader's result, or 0 when no reader ran; kRejectedWhileWriting can replace either
// at the end.
int CSymbolDictionary::Load()
{
    m_treesParsed = m_treesRejected = m_symbolsParsed = m_symbolsRejected = 0;
    const auto start = std::chrono::steady_clock::now();
    int result = 0;
    const bool readsCanonical = m_config && m_config->DictReadsCanonical;
    if (m_context) {
        m_favoriteHashes.clear();
        m_favoriteBits.assign(kFavoriteBitWords, 0);
        for (const auto& path : m_context->Favorites().Entries()) {
            const uint64_t hash = SymbolUtil::HashText(path);
            m_favoriteHashes.push_back(hash);
            // The top 12 bits of the hash choose one of 4096 bits (64 words of 64). Top bits worth
            // 197 set bit 5 of word 3, as 197 = 3 * 64 + 5.
            m_favoriteBits[FavoriteBit(hash) / 64] |= uint64_t(1) << (FavoriteBit(hash) % 64);
        }
        std::sort(m_favoriteHashes.begin(), m_favoriteHashes.end());
        m_favoriteFilter = true;
    }
    // The runtime file wins when both settings are on. The canonical metadata is an alternative,
    // not a fallback: a failed runtime read does not lead to it.
    if (m_config && m_context && m_config->DictReadsRuntime) {
        const std::wstring path = m_context->GetSymbolMetadataRuntimeFilepathIn();
        if (ReadSymbolMetadataRuntime(SymbolUtil::ResolveShippedPath(path), result) && result != 0)
            LOG_FTL(L"Error parsing SymbolMetadataRuntime: " + path);
    } else if (m_context && readsCanonical) {
        result = ProcessSymbolMetadataCanonical();
    }
    // Switched off before the tables are emptied, because AddSymbols indexes the bit table
    // whenever the filter is on.
    m_favoriteFilter = false;
    m_favoriteHashes.clear();
    m_favoriteBits.clear();
    const auto micros =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count();
    // Whole milliseconds, the rest cut off: 2750 microseconds count as 2 ms, and 500 symbols then
    // give 500 / 2 * 1000 = 250000 per second.
    const double ms = double(micros / 1000);
    const double entries = double(m_catalog.size());
    LOG_INF(kPlusLine);
    if (readsCanonical) {
        LOG_INF(L"Total trees parsed          : " + std::to_wstring(m_treesParsed));
        LOG_INF(L"Total trees rejected        : " + std::to_wstring(m_treesRejected));
    }
    LOG_INF(L"Total symbols parsed        : " + std::to_wstring(m_symbolsParsed));
    LOG_INF(L"Total symbols rejected      : " + std::to_wstring(m_symbolsRejected));
    LOG_INF(L"Total symbols loaded        : " + std::to_wstring(m_catalog.size()));
    LOG_INF(L"Load time in seconds        : " + Fixed(ms / 1000.0));
    // A load under one millisecond reports no rate rather than a division by zero.
    LOG_INF(L"Symbols parsed/second       : " + Fixed(ms > 0 ? m_symbolsParsed / ms * 1000.0 : 0.0));
    LOG_INF(L"Symbols loaded/second       : " + Fixed(ms > 0 ? entries / ms * 1000.0 : 0.0));
    LOG_INF(kPlusLine);
    if (m_config && m_config->DictLogsVerbose)
        LogCatalogBrief();
    // readsCanonical is true only with a configuration, so m_config is not null here. A single
    // rejected symbol or tree replaces the reader's own result.
    if (readsCanonical && m_config->DictWritesRuntime && (m_symbolsRejected != 0 || m_treesRejected != 0))
        return SymbolResult::kRejectedWhileWriting;
    return result;
}

int CSymbolDictionary::AddSymbols(const std::shared_ptr<CSymbol>& symbol, const std::vector<std::wstring>& paths)
{
    std::vector<std::wstring_view> views(paths.begin(), paths.end());
    std::vector<uint64_t> hashes(views.size());
    for (size_t i = 0; i < views.size(); ++i)
        hashes[i] = SymbolUtil::HashText(views[i]);
    return AddSymbols(symbol, views.data(), hashes.data(), views.size());
}

int CSymbolDictionary::AddSymbols(const std::shared_ptr<CSymbol>& symbol, const std::wstring_view* paths,
                                  const uint64_t* hashes, size_t count)
{
    return AddSymbols(symbol, paths, nullptr, nullptr, hashes, count);
}

int CSymbolDictionary::AddSymbols(const std::shared_ptr<CSymbol>& symbol, const std::wstring_view* paths,
                                  const char8_t* bytes, const size_t* ends, const uint64_t* hashes, size_t count)
{
    // Counts the symbol once, however many paths it has and even if the filter drops them all.
    ++m_symbolsParsed;
    const bool filter = m_config && m_config->DictFiltersBeforePrimary && m_context;
    // Up to four codes, all "ALL", let every path with a component through.
    bool passesAll = false;
    if (filter) {
        const auto& codes = m_context->InstanceFilter();
        // Compared in line: this runs for every symbol.
        constexpr std::wstring_view all = CSymbolContext::kAll;
        // A fifth code would lie past the primary group, where "ALL" is compared as plain text, so
        // this short cut stops at four.
        passesAll = !codes.empty() && codes.size() <= 4 &&
                    std::all_of(codes.begin(), codes.end(), [all](const std::wstring& c) {
                        if (c.size() != all.size())
                            return false;
                        for (size_t k = 0; k < all.size(); ++k)
                            if (c[k] != all[k])
                                return false;
                        return true;
                    });
    }
    for (size_t i = 0; i < count; ++i) {
        // ends holds running end offsets: with ends {5, 12}, path 0 is bytes 0 to 4 and path 1 is
        // bytes 5 to 11.
        const size_t from = bytes && i ? ends[i - 1] : 0;
        const char8_t* const pathBytes = bytes ? bytes + from : nullptr;
        auto instance = bytes ? m_catalog.NewInstance(symbol, std::u8string_view(pathBytes, ends[i] - from))
                              : m_catalog.NewInstance(symbol, paths[i]);
        const std::wstring_view path = instance->GetSymbolPath();
        // The catalogue has already made the instance, so a path that fails the filter is taken
        // back at once, while its instance is still the last one.
        if (filter && (passesAll ? instance->GetComponents().empty()
                                 : !m_context->MatchesInstanceFilter(instance->GetComponents(),
                                                                     m_context->InstanceFilter()))) {
            m_catalog.DropLast(instance);
            continue;
        }
        instance->Legacy = symbol->Legacy;
        instance->Inactive = false;
        const uint64_t hash = hashes[i];
        // Cheapest test first: bit table, sorted hashes, then the favourites themselves. Different
        // paths can share a bit or a hash, so only the last test decides. With the filter off the
        // tables are empty and must not be touched.
        instance->Favorite =
            m_context &&
            (!m_favoriteFilter ||
             (((m_favoriteBits[FavoriteBit(hash) / 64] >> (FavoriteBit(hash) % 64)) & 1) &&
              std::binary_search(m_favoriteHashes.begin(), m_favoriteHashes.end(), hash))) &&
            m_context->Favorites().Contains(path);
        if (m_context)
            instance->ComputeSortWeights(*m_context);
        if (!m_catalog.Insert(std::move(instance), hash, pathBytes)) {
            // A streamed read logs nothing: it gives up (see StreamSymbolMetadataRuntime).
            if (m_streaming)
                m_streamGaveUp = true;
            else
                LOG_WRN(L"Duplicate symbol found: " + std::wstring(path) + L" from: " + std::wstring(symbol->Filename));
        }
    }
    return 0;
}

// An unknown key or an empty entry is only logged and leaves labels as it was, so callers must
// look at labels itself.
void CSymbolDictionary::GetSymbolTreeFromMap(const std::wstring& key, std::vector<std::wstring>& labels) const
{
    const auto it = m_symbolTreeMap.find(key);
    if (it == m_symbolTreeMap.end()) {
        LOG_ERR(L"Error: SymbolTreeMap lookup not found for: " + key);
        return;
    }
    if (it->second.empty()) {
        LOG_ERR(L"Error: SymbolTreeMap lookup empty for: " + key);
        return;
    }
    GlobalUtil::Tokenize(it->second, labels, L"\\");
}

// Sets the flag on the placement only. The context's favourites, from which AddSymbols sets the
// flag, are not changed here.
int CSymbolDictionary::AddFavorite(const std::wstring& path)
{
    const auto it = m_catalog.find(path);
    if (it == m_catalog.end()) {
        LOG_ERR(L"AddFavorite failed because symbol was not found: " + path);
        return SymbolResult::kFavoriteNotFound;
    }
    it->second->Favorite = true;
    return 0;
}

int CSymbolDictionary::RemoveFavorite(const std::wstring& path)
{
    const auto it = m_catalog.find(path);
    if (it == m_catalog.end()) {
        LOG_ERR(L"RemoveFavorite failed because symbol was not found: " + path);
        return SymbolResult::kFavoriteNotFound;
    }
    it->second->Favorite = false;
    return 0;
}

// Keeps the best rank over name, keywords and, on request, path parts. Without matchCase only the
// candidates are put in upper case, so search must already be upper case. A miss leaves an older
// SearchRank in place.
bool CSymbolDictionary::MatchSearchText(const std::wstring& search, const Catalog::value_type& entry,
                                        bool includePath, bool matchCase) const
{
    const CSymbolInstance& instance = *entry.second;
    const CSymbol& symbol = *instance.GetSymbol();
    thread_local std::wstring upper;
    auto level = [&](std::wstring_view candidate) {
        if (matchCase)
            return SymbolUtil::CompareWordsFast(candidate, search);
        SymbolUtil::ToUpperFixed(candidate, upper);
        return SymbolUtil::CompareWordsFast(upper, search);
    };
    // The level's group of three weighs most, then the source (name 0, keyword 1, path 2), then
    // the place in the group: level 4 in a keyword gives 9 * 1 + 1 + 3 * 1 = 13.
    auto rank = [](int l, int source) { return 9 * (l / 3) + (l % 3) + 3 * source; };
    int best = GlobalUtil::kNoMatch;
    const int nameLevel = level(symbol.SymbolName);
    if (nameLevel != GlobalUtil::kNoMatch)
        best = rank(nameLevel, 0);
    int keywordLevel = GlobalUtil::kNoMatch;
    for (const auto& k : symbol.Keywords)
        keywordLevel = std::min(keywordLevel, level(k));
    if (keywordLevel != GlobalUtil::kNoMatch)
        best = std::min(best, rank(keywordLevel, 1));
    if (includePath) {
        const auto& c = instance.GetComponents();
        // Starts at the primary group and leaves out the last component. Writing i + 1 instead of
        // size() - 1 avoids unsigned wrap-round on an empty list. The first part that matches ends
        // the search.
        for (size_t i = 3; i + 1 < c.size(); ++i) {
            const int l = level(c[i]);
            if (l != GlobalUtil::kNoMatch) {
                best = std::min(best, rank(l, 2));
                break;
            }
        }
    }
    if (best == GlobalUtil::kNoMatch)
        return false;
    entry.second->SearchRank = uint32_t(best);
    return true;
}

// An unknown path gives a new blank instance instead of null, so callers test
// GetSymbolPath().empty(), not just the pointer.
SymbolInstancePtr CSymbolDictionary::GetSymbolInstance(const std::wstring& path) const
{
    const auto it = m_catalog.find(path);
    if (it == m_catalog.end())
        return CSymbolInstance::MakeShared();
    return it->second;
}

// Both sides must agree: if A names B as next, B counts only when it names A as previous. The
// whole catalogue is scanned, and among several placements of B the last in catalogue order is
// returned.
SymbolInstancePtr CSymbolDictionary::GetNextRingSymbol(const SymbolInstancePtr& current) const
{
    SymbolInstancePtr found;
    if (current) {
        const CSymbol& cur = *current->GetSymbol();
        for (const auto& [path, inst] : m_catalog) {
            const CSymbol& s = *inst->GetSymbol();
            if (s.Filename == cur.RingFileNext && s.RingFilePrev == cur.Filename)
                found = inst;
        }
    }
    return found ? found : CSymbolInstance::MakeShared();
}

// Mirror image of GetNextRingSymbol, with the same two-sided check and the same blank instance
// when there is no partner.
SymbolInstancePtr CSymbolDictionary::GetPrevRingSymbol(const SymbolInstancePtr& current) const
{
    SymbolInstancePtr found;
    if (current) {
        const CSymbol& cur = *current->GetSymbol();
        for (const auto& [path, inst] : m_catalog) {
            const CSymbol& s = *inst->GetSymbol();
            if (s.Filename == cur.RingFilePrev && s.RingFileNext == cur.Filename)
                found = inst;
        }
    }
    return found ? found : CSymbolInstance::MakeShared();
}

void CSymbolDictionary::LogCatalogBrief() const
{
    Log::Logger& logger = Log::GetLogger();
    // The options are changed for the whole logger and put back after the last line, so a return
    // added in between would leave them changed.
    const uint32_t saved = logger.GetOptions(0);
    logger.SetOptions(saved & ~uint32_t(0x2 | 0x40 | 0x80 | 0x100), 0);
    LOG_INF(L"****** Start Printing Symbol Catalog ******");
    LOG_INF(L"|Application|Diagram|Layer|PrimaryGroup|Filename|Description|SymbolText|Type|SortWeight|RingOrder|"
            L"RingOnly|Dynamic|RingFilePrev|RingFileNext|Keywords|SubPath");
    for (const auto& [path, inst] : m_catalog) {
        const auto& c = inst->GetComponents();
        // With six components the loop writes numbers 0 to 3, and the symbol's name follows.
        std::wstring line = L"|";
        // Components from the application up to the last tree label.
        for (size_t i = 0; i + 2 < c.size(); ++i)
            line.append(c[i]).append(L"|");
        line += inst->GetSymbol()->SymbolName;
        LOG_INF(line);
    }
    LOG_INF(L"****** End Printing Symbol Catalog ******");
    logger.SetOptions(saved, 0);
}
