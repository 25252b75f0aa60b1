#pragma once
// The symbol catalogue: every placement of every symbol under its symbol path, built
// once from the installed metadata, then browsed, searched and stepped through rings.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/gdi/gdi_objects.h"
#include "symbols/symbol_catalog.h"
#include "symbols/symbol_records.h"
#include "symbols/symbol_util.h"

class CSymbolConfig;
class CSymbolContext;
class XmlCursor;
namespace SymbolScan {
class Scanner;
}

// Result codes shared by the manager and the catalogue.
namespace SymbolResult {
inline constexpr int kOk = 0;
inline constexpr int kListMissing = 1;
inline constexpr int kFileNotLoaded = 3;
inline constexpr int kRejectedWhileWriting = 9;
inline constexpr int kElementMissing = 12;
inline constexpr int kAttributeEmpty = 13;
inline constexpr int kNoSymbolPath = 15;
inline constexpr int kFilenameEmpty = 17;
inline constexpr int kRingInvalid = 19;
inline constexpr int kTypeInvalid = 20;
inline constexpr int kTreeKeyUnknown = 21;
inline constexpr int kFavoriteNotFound = 25;
inline constexpr int kCollectionConfig = 29;
inline constexpr int kRegionConfig = 30;
} // namespace SymbolResult

class CSymbolDictionary {
public:
    using Catalog = CSymbolCatalog;
    // Size of the symbol images.
    static constexpr int kImageWidth = 56;
    static constexpr int kImageHeight = 32;

    CSymbolDictionary();
    virtual ~CSymbolDictionary();
    CSymbolDictionary(const CSymbolDictionary&) = delete;
    CSymbolDictionary& operator=(const CSymbolDictionary&) = delete;

    void SetContext(std::shared_ptr<CSymbolContext> context) { m_context = std::move(context); }
    void SetConfig(std::shared_ptr<CSymbolConfig> config) { m_config = std::move(config); }

    int Load();
    // Each path becomes a placement of symbol.
    int AddSymbols(const std::shared_ptr<CSymbol>& symbol, const std::vector<std::wstring>& paths);
    void GetSymbolTreeFromMap(const std::wstring& key, std::vector<std::wstring>& labels) const;
    int AddFavorite(const std::wstring& path);
    int RemoveFavorite(const std::wstring& path);
    // Ranks one entry against the search text (0 best .. 26); stores the rank on a match.
    bool MatchSearchText(const std::wstring& search, const Catalog::value_type& entry, bool includePath,
                         bool matchCase) const;
    SymbolInstancePtr GetSymbolInstance(const std::wstring& path) const;
    SymbolInstancePtr GetNextRingSymbol(const SymbolInstancePtr& current) const;
    SymbolInstancePtr GetPrevRingSymbol(const SymbolInstancePtr& current) const;
    void LogCatalogBrief() const;

    // Metadata readers.
    int ProcessSymbolMetadataCanonical();
    int ParseSymbolTreeFile(XmlCursor& doc);
    void ParseSymbolTreeChildren(XmlCursor& doc, const std::wstring& key, const std::wstring& label);
    int ParseSymbolMetadataCanonical(XmlCursor& doc);
    int ParseSymbolMetadataRuntime(XmlCursor& doc);
    // Reads the runtime metadata file at path: in one pass over its bytes when they are
    // plain XML, else as the document LoadForReading gives (streamed tells which). False
    // when that document does not load (nothing is read or logged then).
    bool ReadSymbolMetadataRuntime(const std::wstring& path, int& result, bool* streamed = nullptr);

    const Catalog& GetCatalog() const { return m_catalog; }
    Catalog& GetCatalog() { return m_catalog; }
    const SymbolUtil::TextMap<std::wstring>& GetSymbolTreeMap() const { return m_symbolTreeMap; }
    // The symbol images; image 0 is a blank default.
    std::vector<CBitmap>& GetImageList() { return m_images; }
    bool IsCanonicalLoaded() const { return m_canonicalLoaded; }
    int TreesParsed() const { return m_treesParsed; }
    int TreesRejected() const { return m_treesRejected; }
    int SymbolsParsed() const { return m_symbolsParsed; }
    int SymbolsRejected() const { return m_symbolsRejected; }

private:
    // One Symbol element of a metadata document (Node: the document library's handle or
    // the one-pass reader's), its element children indexed once (defined with the readers).
    template <class Node>
    struct SymbolElement;
    int ParseSymbolList(XmlCursor& doc, bool runtime);
    // The runtime file read in one pass over its bytes (SymbolScan); false, with nothing
    // kept or logged, when the reading gives up.
    bool StreamSymbolMetadataRuntime(const std::wstring& path, int& result);
    bool StreamSymbolList(SymbolScan::Scanner& scan, int& result);
    // Reads one Symbol element into a new symbol and its placements.
    template <class Node>
    int ReadSymbol(SymbolElement<Node>& elem, const Node& node, bool runtime, size_t& placements);
    template <class Elem>
    int ParseSymbolMetadataCanonicalNode(Elem& elem, CSymbol& symbol);
    template <class Elem>
    int ParseSymbolMetadataRuntimeNode(Elem& elem, CSymbol& symbol);
    template <class Elem>
    int ParseRingInfo(Elem& elem, CSymbol& symbol);
    // Texts of the symbol being read (the one made last), held by the catalogue.
    template <class Elem>
    RecordText KeepText(Elem& elem, uint8_t field);
    template <class Elem>
    void ReadType(Elem& elem, CSymbol& symbol);
    // Ring, sizes, texts, keywords, collections and regions: the part both node forms share.
    template <class Elem>
    int ParseSymbolDetails(Elem& elem, CSymbol& symbol, const char* scope);
    template <class Elem>
    int ParseTextList(Elem& elem, CSymbol& symbol);
    template <class Elem>
    void ParseKeywordList(Elem& elem, CSymbol& symbol);
    template <class Elem>
    int ParseCollectionList(Elem& elem, CSymbol& symbol);
    template <class Elem>
    void ParseRegionList(Elem& elem, CSymbol& symbol);
    template <class Elem>
    int ParseSymbolAttributes(Elem& elem, const std::shared_ptr<CSymbol>& symbol, bool runtime);
    // The placements' paths go to elem's path buffer.
    template <class Elem>
    int ParseInstanceList(Elem& elem, CSymbol& symbol, bool runtime);
    // hashes[i] is SymbolUtil::HashText(paths[i]).
    int AddSymbols(const std::shared_ptr<CSymbol>& symbol, const std::wstring_view* paths, const uint64_t* hashes,
                   size_t count);
    // The same with the paths given a byte a character (each below U+0100) when bytes is
    // not null: path i is then bytes[ends[i - 1], ends[i]) (from 0 for the first).
    int AddSymbols(const std::shared_ptr<CSymbol>& symbol, const std::wstring_view* paths, const char8_t* bytes,
                   const size_t* ends, const uint64_t* hashes, size_t count);

    Catalog m_catalog;
    std::vector<CBitmap> m_images;
    std::shared_ptr<CSymbolContext> m_context;
    std::shared_ptr<CSymbolConfig> m_config;
    bool m_canonicalLoaded = false;
    bool m_readingCanonical = false;
    int32_t m_treesParsed = 0;
    int32_t m_treesRejected = 0;
    int32_t m_symbolsParsed = 0;
    int32_t m_symbolsRejected = 0;
    // While a file is streamed: a reader that would log sets m_streamGaveUp instead.
    bool m_streaming = false;
    bool m_streamGaveUp = false;
    std::shared_ptr<XmlCursor> m_runtimeDoc;
    SymbolUtil::TextMap<std::wstring> m_symbolTreeMap;
    // While Load runs: the sorted hashes of the favourite paths, so that a placement
    // whose hash is not among them skips the look-up in the favourites.
    std::vector<uint64_t> m_favoriteHashes;
    // One bit of each favourite's hash, set in a table of bits: most placements are
    // told apart there, without a search (the top bits; the catalogue's table uses the low).
    static constexpr size_t kFavoriteBitWords = 64;
    static size_t FavoriteBit(uint64_t hash) { return size_t(hash >> 52); }
    std::vector<uint64_t> m_favoriteBits;
    bool m_favoriteFilter = false;
};
