// Feeds arbitrary bytes to the readers of symbol library files. The first byte picks
// the reader: runtime metadata (also checked as the load reads it, in one pass over the
// bytes when it can), tree file with canonical metadata (both also checked against a
// read of the whole document), sort file,
// favourites, configuration, user collections, canonical collections, regions or a
// dropped command record; the rest is the file.
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/log.h"
#include "platform/win32/unicode.h"
#include "platform/xml/xml_cursor.h"
#include "symbols/symbol_commands.h"
#include "symbols/symbol_config.h"
#include "symbols/symbol_context.h"
#include "symbols/symbol_mgr.h"

namespace {

struct Scratch {
    std::filesystem::path dir;
    Scratch()
    {
        std::string tmpl = (std::filesystem::temp_directory_path() / "fuzz_symbols-XXXXXX").string();
        if (::mkdtemp(tmpl.data()))
            dir = tmpl;
        Log::GetLogger().SetMask(0);
        // Lines logged while they are compared go to a file here (emptied after each
        // input), not to the standard error.
        if (!dir.empty())
            Log::GetLogger().InitLogFile(Unicode::FromUtf8(dir.string()), 0, L"fuzz");
    }
    ~Scratch()
    {
        std::error_code ec;
        if (!dir.empty())
            std::filesystem::remove_all(dir, ec);
    }
    std::wstring Write(const char* name, std::string_view bytes) const
    {
        const auto p = dir / name;
        std::ofstream(p, std::ios::binary | std::ios::trunc).write(bytes.data(), std::streamsize(bytes.size()));
        return Unicode::FromUtf8(p.string());
    }
};

Scratch& GetScratch()
{
    static Scratch s;
    return s;
}

void Exercise(CSymbolDictionary& dict)
{
    for (const auto& entry : dict.GetCatalog()) {
        dict.MatchSearchText(L"CAR", entry, true, false);
        dict.GetNextRingSymbol(entry.second);
        dict.GetPrevRingSymbol(entry.second);
        entry.second->Dump();
    }
}

// Reads a metadata file (canonical: the same file is the tree file) into a new
// catalogue, the file loaded as the product loads it or, for comparison, whole; the
// outcome as text: code, counts and every entry.
std::wstring ReadMetadata(const std::wstring& file, bool canonical, bool whole)
{
    auto config = std::make_shared<CSymbolConfig>();
    auto context = std::make_shared<CSymbolContext>(config);
    context->SetLocale(L"en-US");
    config->DictReadsCanonical = canonical;
    CSymbolDictionary dict;
    dict.SetConfig(config);
    dict.SetContext(context);
    if (canonical) {
        XmlCursor trees;
        if (trees.Load(file))
            dict.ParseSymbolTreeFile(trees);
    }
    XmlCursor doc;
    int code = -1;
    if (whole ? doc.Load(file) : doc.LoadForReading(file))
        code = canonical ? dict.ParseSymbolMetadataCanonical(doc) : dict.ParseSymbolMetadataRuntime(doc);
    std::wstring out = std::to_wstring(code) + L" " + std::to_wstring(dict.SymbolsParsed()) + L" " +
                       std::to_wstring(dict.SymbolsRejected()) + L" " + doc.GetError() + L"\n";
    for (const auto& entry : dict.GetCatalog()) {
        out += entry.second->Dump();
        const CSymbol& symbol = *entry.second->GetSymbol();
        for (const auto& v : symbol.Collections)
            out.append(L"|").append(v.view());
        for (const auto& v : symbol.Regions)
            out += L"|" + v;
    }
    if (!whole)
        Exercise(dict);
    return out;
}

// Reads a runtime metadata file as the load does (streamed when it can be) or as the
// document LoadForReading gives; the outcome as text with every line logged.
std::wstring ReadRuntime(const std::wstring& file, bool asLoaded)
{
    auto config = std::make_shared<CSymbolConfig>();
    auto context = std::make_shared<CSymbolContext>(config);
    context->SetLocale(L"en-US");
    CSymbolDictionary dict;
    dict.SetConfig(config);
    dict.SetContext(context);
    Log::Logger& logger = Log::GetLogger();
    std::vector<std::string> lines;
    logger.SetLineObserver([&lines](std::string_view line) { lines.emplace_back(line); });
    // Without the time columns, which differ from one read to the next.
    const uint32_t options = logger.GetOptions(0);
    logger.SetOptions(options & ~(Log::kOptTime | Log::kOptDate), 0);
    logger.SetMask(Log::kDefaultMask);
    int code = -1;
    XmlCursor doc;
    bool loaded;
    if (asLoaded) {
        loaded = dict.ReadSymbolMetadataRuntime(file, code);
    } else {
        loaded = doc.LoadForReading(file);
        if (loaded)
            code = dict.ParseSymbolMetadataRuntime(doc);
    }
    logger.SetMask(0);
    logger.SetOptions(options, 0);
    logger.SetLineObserver({});
    std::error_code ec;
    std::filesystem::resize_file(Unicode::ToUtf8(logger.GetLogFilePath()), 0, ec);
    std::wstring out = std::to_wstring(loaded) + L" " + std::to_wstring(code) + L" " +
                       std::to_wstring(dict.SymbolsParsed()) + L" " + std::to_wstring(dict.SymbolsRejected()) + L"\n";
    for (const auto& entry : dict.GetCatalog()) {
        out += entry.second->Dump();
        const CSymbol& symbol = *entry.second->GetSymbol();
        out += std::wstring(symbol.SymbolName) + L"|" + std::wstring(symbol.Description) + L"|" +
               std::wstring(symbol.SymbolText);
        for (const auto& v : symbol.Keywords)
            out.append(L"|").append(v.view());
        for (const auto& v : symbol.Collections)
            out.append(L"|").append(v.view());
        for (const auto& v : symbol.Regions)
            out += L"|" + v;
        out += L"\n";
    }
    for (const auto& line : lines)
        out += Unicode::FromUtf8(line) + L"\n";
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    Scratch& scratch = GetScratch();
    if (scratch.dir.empty())
        return 0;
    const int which = data[0] % 9;
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    auto config = std::make_shared<CSymbolConfig>();
    auto context = std::make_shared<CSymbolContext>(config);
    context->SetLocale(L"en-US");
    CSymbolDictionary dict;
    dict.SetConfig(config);
    dict.SetContext(context);
    XmlCursor doc;
    switch (which) {
    case 0:
    case 1: {
        // The product's load of the file reads the same as the whole document.
        const std::wstring file = scratch.Write("meta.xml", text);
        if (ReadMetadata(file, which == 1, false) != ReadMetadata(file, which == 1, true))
            __builtin_trap();
        // The load keeps and logs what the document read does, streamed or not.
        if (which == 0 && ReadRuntime(file, true) != ReadRuntime(file, false))
            __builtin_trap();
        break;
    }
    case 2: {
        CSymbolSort sort;
        sort.SetFilePath(scratch.Write("sort.xml", text));
        sort.Load();
        break;
    }
    case 3: {
        CSymbolFilterDictionary favorites(0);
        favorites.SetFilePath(scratch.Write("fav.xml", text));
        favorites.Load();
        break;
    }
    case 4:
        if (doc.SetDocUtf8(text))
            config->ParseConfig(doc);
        break;
    case 5:
    case 6:
    case 7: {
        CSymbolMgr mgr;
        const std::wstring folder = Unicode::FromUtf8(scratch.dir.string());
        mgr.m_config->DictInConvertMode = true;
        mgr.Initialize(L"en-US", folder, folder, folder);
        if (which == 5) {
            scratch.Write("SymbolCollectionConfig.xml", text);
            mgr.LoadSymbolCollectionConfig();
            mgr.GetInactiveCollectionIds();
        } else if (which == 6) {
            SymbolCollectionSet set;
            mgr.ParseSymbolCollectionsCanonical(scratch.Write("canonical.xml", text), set);
            for (const auto& c : set)
                c->GetLabel(L"fr-FR");
        } else {
            scratch.Write("SymbolRegionConfig.xml", text);
            mgr.LoadSymbolRegionConfig();
            mgr.GetInactiveRegionIds();
        }
        break;
    }
    default: {
        SymbolCommandFields fields;
        ReadSymbolCommandRecord(data + 1, size - 1, fields);
        break;
    }
    }
    return 0;
}
