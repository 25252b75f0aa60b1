// Feeds arbitrary bytes to the readers of symbol library files. The first byte picks
// the reader: runtime metadata, tree file with canonical metadata (both also checked
// against a read of the whole document), sort file,
// favourites, configuration, user collections, canonical collections, regions or a
// dropped command record; the rest is the file.
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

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
