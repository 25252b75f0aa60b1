// The symbol metadata readers against the readers they replaced (kept here as the
// reference: they found every element by searching the document with the XML cursor
// and kept the catalogue in an ordered map). On generated files both must give the
// same codes, counts, catalogue in the same order and the same log lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <regex>

#include "core/log.h"
#include "document/xml_util.h"
#include "platform/win32/unicode.h"
#include "platform/xml/xml_cursor.h"
#include "symbols/symbol_config.h"
#include "symbols/symbol_context.h"
#include "symbols/symbol_dictionary.h"
#include "symbols/symbols_test_util.h"

using namespace SymbolResult;
using XmlUtil::ParseXmlInt;
using XmlUtil::ParseXmlString;

namespace {

// The language ParseTextList falls back to for a text the context's locale does not supply.
const wchar_t* const kMetadataDefaultLocale = L"en-US";

// Walks the Symbol elements in ParseSymbolList, fills a CSymbol through one of the two node
// readers, builds its paths in ParseInstanceList and files one instance for each path in
// AddSymbols. The log scopes name CSymbolDictionary and not this class, because the tests compare
// log lines with the product's, scope included. Its odd results are part of the expectation, so a
// change here changes what the product is held to.
class SearchedReader {
public:
    // The dictionary is kept by reference and must outlive the reader; it serves as the source of
    // tree labels, not as the place where symbols are stored.
    SearchedReader(std::shared_ptr<CSymbolConfig> config, std::shared_ptr<CSymbolContext> context,
                   const CSymbolDictionary& trees)
        : m_config(std::move(config)), m_context(std::move(context)), m_trees(trees)
    {
    }
    int ParseSymbolList(XmlCursor& doc, bool runtime);
    const SymbolUtil::TextMap<SymbolInstancePtr>& Catalog() const { return m_catalog; }
    // Counts symbols that reached AddSymbols, including those whose placements the filter then
    // dropped.
    int m_symbolsParsed = 0;
    // Counts symbols for which a reader returned a non-zero code.
    int m_symbolsRejected = 0;

private:
    int ParseSymbolMetadataCanonicalNode(XmlCursor& doc, const std::shared_ptr<CSymbol>& symbol);
    int ParseSymbolMetadataRuntimeNode(XmlCursor& doc, const std::shared_ptr<CSymbol>& symbol);
    int ParseSymbolDetails(XmlCursor& doc, CSymbol& s, const char* scope);
    int ParseRingInfo(XmlCursor& doc, CSymbol& s);
    int ParseTextList(XmlCursor& doc, CSymbol& s);
    void ParseKeywordList(XmlCursor& doc, CSymbol& s);
    int ParseCollectionList(XmlCursor& doc, CSymbol& s);
    void ParseRegionList(XmlCursor& doc, CSymbol& s);
    int ParseSymbolAttributes(XmlCursor& doc, const std::shared_ptr<CSymbol>& symbol, bool runtime);
    int ParseInstanceList(XmlCursor& doc, std::vector<std::wstring>& paths, CSymbol& s, bool runtime);
    void GetSymbolTreeFromMap(const std::wstring& key, std::vector<std::wstring>& labels) const
    {
        m_trees.GetSymbolTreeFromMap(key, labels);
    }
    int AddSymbols(const std::shared_ptr<CSymbol>& symbol, std::vector<std::wstring> paths);

    std::shared_ptr<CSymbolConfig> m_config;
    std::shared_ptr<CSymbolContext> m_context;
    const CSymbolDictionary& m_trees;
    SymbolUtil::TextMap<SymbolInstancePtr> m_catalog;
};

// Files one instance for each path, all sharing the same CSymbol. Its result is 0 in every case: a
// filtered placement and a repeated path are not errors.
int SearchedReader::AddSymbols(const std::shared_ptr<CSymbol>& symbol, std::vector<std::wstring> paths)
{
    ++m_symbolsParsed;
    const bool filter = m_config && m_config->DictFiltersBeforePrimary;
    for (auto& taken : paths) {
        auto instance = std::make_shared<CSymbolInstance>(symbol, std::move(taken));
        const std::wstring path(instance->GetSymbolPath());
        // Without a context there is nothing to filter by, and every placement is kept.
        if (filter && m_context &&
            !m_context->MatchesInstanceFilter(instance->GetComponents(), m_context->InstanceFilter()))
            continue;
        instance->Legacy = symbol->Legacy;
        instance->Inactive = false;
        instance->Favorite = m_context && m_context->Favorites().Contains(path);
        if (m_context)
            instance->ComputeSortWeights(*m_context);
        // One lower_bound answers two questions: whether the path is already there and, if not,
        // where emplace_hint should put it.
        auto it = m_catalog.lower_bound(path);
        if (it != m_catalog.end() && it->first == path) {
            LOG_SCOPE(::Log::WRN, "CSymbolDictionary::AddSymbols", L"Duplicate symbol found: " + path + L" from: " + std::wstring(symbol->Filename));
            // The later placement replaces the earlier one under the same key, after a warning
            // that names the path and the later symbol's file.
            it->second = std::move(instance);
        } else {
            m_catalog.emplace_hint(it, path, std::move(instance));
        }
    }
    return 0;
}

// Returns the code of the last symbol read, not the first error: a rejected symbol followed by a
// good one gives 0 with m_symbolsRejected at 1. Callers that need to know about failures must look
// at the counter as well.
int SearchedReader::ParseSymbolList(XmlCursor& doc, bool runtime)
{
    doc.ResetPos();
    // The list is accepted just as a child of the root element; one nested deeper counts as
    // missing.
    if (!doc.FindElem() || !doc.IntoElem() || !doc.FindElem(L"SymbolList")) {
        const char* scope = runtime ? "CSymbolDictionary::ParseSymbolMetadataRuntime"
                                    : "CSymbolDictionary::ParseSymbolMetadataCanonical";
        LOG_SCOPE(::Log::ERR, scope, runtime ? L"XML parse error in CollectionMetadataMain" : L"XML parse error in SymbolMetadataCanonical");
        LOG_SCOPE(::Log::ERR, scope, L"Unable to find <SymbolList>: " + doc.GetError());
        return kListMissing;
    }
    doc.IntoElem();
    int result = 0;
    while (doc.FindElem(L"Symbol")) {
        // Remembers the Symbol element itself, because the readers below move the cursor and may
        // return early from inside one of its lists.
        doc.SavePos(L"CSymbolDictionary::Symbol");
        // A Symbol that cannot be entered ends a runtime read with kElementMissing but is passed
        // over in a canonical one, where neither the counters nor the result change.
        if (!doc.IntoElem()) {
            if (runtime) {
                LOG_SCOPE(::Log::ERR, "CSymbolDictionary::ParseSymbolList", L"XML parse error metadata main - <Symbol> node missing: " + doc.GetError());
                result = kElementMissing;
                break;
            }
            continue;
        }
        auto symbol = std::make_shared<CSymbol>();
        int code = runtime ? ParseSymbolMetadataRuntimeNode(doc, symbol) : ParseSymbolMetadataCanonicalNode(doc, symbol);
        // Placements are built just for a symbol whose own data was accepted, since the paths need
        // its name and file name.
        if (code == 0)
            code = ParseSymbolAttributes(doc, symbol, runtime);
        if (code != 0)
            ++m_symbolsRejected;
        // Back at the Symbol element, whatever the readers left.
        doc.RestorePos(L"CSymbolDictionary::Symbol");
        result = code;
    }
    return result;
}

// Reads a canonical symbol. It is stricter than the runtime reader: the type must be one of three,
// and the command fields are read for a command. The file name is tested first, so a symbol with
// neither a file name nor a valid type reports the empty file name.
int SearchedReader::ParseSymbolMetadataCanonicalNode(XmlCursor& doc, const std::shared_ptr<CSymbol>& symbol)
{
    CSymbol& s = *symbol;
    s.Filename = ParseXmlString(doc, L"Filename");
    if (s.Filename.empty()) {
        LOG_SCOPE(::Log::ERR, "CSymbolDictionary::ParseSymbolMetadataCanonicalNode", L"XML parse error metadata main - <Filename> empty");
        return kFilenameEmpty;
    }
    LOG_SCOPE(::Log::DBG2, "CSymbolDictionary::ParseSymbolMetadataCanonicalNode", L"Symbol filename: " + std::wstring(s.Filename));
    std::wstring type = ParseXmlString(doc, L"Type");
    // An absent and an empty Type both become symbol, so neither is rejected by the check that
    // follows.
    if (type.empty())
        type = L"symbol";
    if (type != L"symbol" && type != L"increment" && type != L"command") {
        LOG_SCOPE(::Log::ERR, "CSymbolDictionary::ParseSymbolMetadataCanonicalNode", L"Symbol type is invalid: " + type + L" for: " + std::wstring(s.Filename));
        return kTypeInvalid;
    }
    s.Type = type;
    s.Legacy = ParseXmlInt(doc, L"Legacy") != 0;
    if (type == L"command") {
        s.Command = ParseXmlString(doc, L"Command");
        s.SubCommand = ParseXmlString(doc, L"SubCommand");
        s.CommandType = ParseXmlString(doc, L"CommandType");
    }
    return ParseSymbolDetails(doc, s, "CSymbolDictionary::ParseSymbolMetadataCanonicalNode");
}

// Reads a runtime symbol. Any type text is taken as it is, and the command fields stay untouched
// even for a command.
int SearchedReader::ParseSymbolMetadataRuntimeNode(XmlCursor& doc, const std::shared_ptr<CSymbol>& symbol)
{
    CSymbol& s = *symbol;
    s.Type = ParseXmlString(doc, L"Type", L"symbol");
    s.Legacy = ParseXmlInt(doc, L"Legacy") != 0;
    s.Filename = ParseXmlString(doc, L"Filename");
    if (s.Filename.empty()) {
        LOG_SCOPE(::Log::ERR, "CSymbolDictionary::ParseSymbolMetadataRuntimeNode", L"XML parse error metadata main - <Filename> empty");
        return kFilenameEmpty;
    }
    return ParseSymbolDetails(doc, s, "CSymbolDictionary::ParseSymbolMetadataRuntimeNode");
}

// The part both kinds of file share. The order of the steps shows in the results: a symbol with
// bad ring data and no TextList reports the ring error alone, because the first failure returns.
// The scope parameter makes the log line name the node reader that called.
int SearchedReader::ParseSymbolDetails(XmlCursor& doc, CSymbol& s, const char* scope)
{
    int code = ParseRingInfo(doc, s);
    if (code != 0) {
        LOG_SCOPE(::Log::ERR, scope, L"Error ocurred during ParseRingInfo (" + std::wstring(s.Filename) + L")");
        return code;
    }
    // The weight is 1 when the element gives none. The conversion to unsigned wraps, so a parsed
    // -1 becomes 4294967295.
    s.SortWeight = uint32_t(ParseXmlInt(doc, L"SortWeight", 1));
    s.ResizeDelta = ParseXmlInt(doc, L"ResizeDelta");
    s.UnitLabel = ParseXmlInt(doc, L"UnitLabel");
    code = ParseTextList(doc, s);
    if (code != 0) {
        LOG_SCOPE(::Log::ERR, scope, L"Error ocurred during ParseTextList (" + std::wstring(s.Filename) + L")");
        return code;
    }
    // Keywords and regions return no code because a symbol may do without them; the text and
    // collection lists are required.
    ParseKeywordList(doc, s);
    code = ParseCollectionList(doc, s);
    if (code != 0) {
        LOG_SCOPE(::Log::ERR, scope, L"Error ocurred during ParseCollectionList (" + std::wstring(s.Filename) + L")");
        return code;
    }
    ParseRegionList(doc, s);
    return 0;
}

// Accepts either no ring at all or a ring with both neighbours. Both names with RingOrder 0 pass,
// while RingOrder 2 without names gives kRingInvalid. The four fields are written after all
// checks, so a rejected ring leaves the symbol's defaults in place.
int SearchedReader::ParseRingInfo(XmlCursor& doc, CSymbol& s)
{
    const int order = ParseXmlInt(doc, L"RingOrder");
    if (order < 0) {
        LOG_SCOPE(::Log::ERR, "CSymbolDictionary::ParseRingInfo", L"RingOrder should be > 0 but found: " + std::to_wstring(order));
        return kRingInvalid;
    }
    const std::wstring prev = ParseXmlString(doc, L"RingFilenamePrev");
    const std::wstring next = ParseXmlString(doc, L"RingFilenameNext");
    const int ringOnly = ParseXmlInt(doc, L"RingOnly");
    // Compares the two emptiness flags, so it is true when exactly one neighbour is given.
    if (prev.empty() != next.empty()) {
        LOG_SCOPE(::Log::ERR, "CSymbolDictionary::ParseRingInfo", L"Symbol has mismatched RingFilenamePrev/Next");
        return kRingInvalid;
    }
    // Past the check above both names are empty or both are filled, so testing one covers the
    // other.
    if (prev.empty() && order != 0) {
        LOG_SCOPE(::Log::ERR, "CSymbolDictionary::ParseRingInfo", L"Symbol has RingOrder set but no RingFilenamePrev/Next specified");
        return kRingInvalid;
    }
    s.RingOnly = ringOnly != 0;
    s.RingOrder = order;
    s.RingFilePrev = prev;
    s.RingFileNext = next;
    return 0;
}

// Picks description, text and name for the locale, each falling back to en-US by itself. With
// de-DE giving the name Kegel and no description, and en-US giving the name Cone and the
// description d, the symbol becomes Kegel with description d.
int SearchedReader::ParseTextList(XmlCursor& doc, CSymbol& s)
{
    if (!doc.FindElem(L"TextList") || !doc.IntoElem()) {
        LOG_SCOPE(::Log::ERR, "CSymbolDictionary::ParseTextList", L"TextList is missing or invalid and is required");
        return kElementMissing;
    }
    const std::wstring& locale = m_context->GetLocale();
    int result = 0;
    std::wstring desc, text, name, defDesc, defText, defName;
    while (doc.FindElem(L"Text")) {
        const std::wstring lang = doc.GetAttrib(L"lang");
        if (lang.empty()) {
            LOG_SCOPE(::Log::ERR, "CSymbolDictionary::ParseTextList", L"XML SymbolMetadata parse error - Attribute: [lang] not found or empty");
            // Ends the loop but not the method: the texts collected so far are still stored, and
            // the code returned at the end rejects the symbol.
            result = kAttributeEmpty;
            break;
        }
        // When an entry for the same language comes again it overwrites all three texts, even with
        // empty ones. For an en-US locale this branch takes the entries, and the fallback texts
        // stay empty.
        if (lang == locale) {
            desc = doc.GetAttrib(L"loc_desc");
            text = doc.GetAttrib(L"loc_text");
            name = doc.GetAttrib(L"loc_name");
        } else if (lang == kMetadataDefaultLocale) {
            defDesc = doc.GetAttrib(L"loc_desc");
            defText = doc.GetAttrib(L"loc_text");
            defName = doc.GetAttrib(L"loc_name");
        }
    }
    if (desc.empty())
        desc = defDesc;
    if (text.empty())
        text = defText;
    if (name.empty())
        name = defName;
    doc.OutOfElem();
    // The name is the one required text, since it becomes part of every path; description and
    // symbol text may stay empty.
    if (name.empty()) {
        LOG_SCOPE(::Log::ERR, "CSymbolDictionary::ParseTextList", L"XML SymbolMetadata parse error - Attribute: [loc_name] not found or empty for specified locale and "
                L"default locale");
        return kAttributeEmpty;
    }
    s.Description = desc;
    s.SymbolText = text;
    s.SetName(name);
    return result;
}

// Collects the keywords of the context's locale. Unlike the texts they have no en-US fallback, so
// a symbol with keywords in other languages alone ends up with none.
void SearchedReader::ParseKeywordList(XmlCursor& doc, CSymbol& s)
{
    if (!doc.FindElem(L"KeywordList") || !doc.IntoElem())
        return;
    const std::wstring& locale = m_context->GetLocale();
    while (doc.FindElem(L"Keyword")) {
        if (doc.GetAttrib(L"lang") == locale)
            s.Keywords.insert(doc.GetAttrib(L"loc_keyword"));
    }
    doc.OutOfElem();
}

// The list element is required, but it may be empty. A Collection without text is kept under the
// name Unknown with a warning.
int SearchedReader::ParseCollectionList(XmlCursor& doc, CSymbol& s)
{
    if (!doc.FindElem(L"CollectionList") || !doc.IntoElem()) {
        LOG_SCOPE(::Log::ERR, "CSymbolDictionary::ParseCollectionList", L"CollectionList is missing or invalid and is required");
        return kElementMissing;
    }
    while (doc.FindElem(L"Collection")) {
        std::wstring id = doc.GetData();
        if (id.empty()) {
            LOG_SCOPE(::Log::WRN, "CSymbolDictionary::ParseCollectionList", L"Collection is missing - Substituting default");
            id = L"Unknown";
        }
        s.Collections.insert(id);
    }
    doc.OutOfElem();
    return 0;
}

// Without a RegionList the set stays empty, which is not the same as the text All that an empty
// Region element puts into it.
void SearchedReader::ParseRegionList(XmlCursor& doc, CSymbol& s)
{
    if (!doc.FindElem(L"RegionList") || !doc.IntoElem())
        return;
    while (doc.FindElem(L"Region")) {
        std::wstring id = doc.GetData();
        if (id.empty()) {
            LOG_SCOPE(::Log::WRN, "CSymbolDictionary::ParseRegionList", L"Region is missing - Substituting default");
            id = L"All";
        }
        s.Regions.insert(id);
    }
    doc.OutOfElem();
}

// Gathers every path before the first one is filed, so an error in a later Instance keeps all of
// the symbol's placements out of the catalogue.
int SearchedReader::ParseSymbolAttributes(XmlCursor& doc, const std::shared_ptr<CSymbol>& symbol, bool runtime)
{
    std::vector<std::wstring> paths;
    paths.reserve(8);
    const int result = ParseInstanceList(doc, paths, *symbol, runtime);
    if (result == 0) {
        AddSymbols(symbol, std::move(paths));
        return 0;
    }
    LOG_SCOPE(::Log::ERR, "CSymbolDictionary::ParseSymbolAttributes", L"Error parsing symbol file: " + std::wstring(symbol->Filename));
    return result;
}

// Builds one path per Instance as application, diagram, layer, tree, name and file name joined by
// backslashes. It stops at the first bad Instance, and the paths before it decide the code: a bad
// first Instance ends as kNoSymbolPath because there are no paths, a bad second one returns its
// own code.
int SearchedReader::ParseInstanceList(XmlCursor& doc, std::vector<std::wstring>& paths, CSymbol& s, bool runtime)
{
    if (!doc.FindElem(L"InstanceList") || !doc.IntoElem()) {
        LOG_SCOPE(::Log::ERR, "CSymbolDictionary::ParseInstanceList", L"XML SymbolMetadata parse error - <InstanceList> not found");
        return kNoSymbolPath;
    }
    const bool canonical = m_config && m_config->DictReadsCanonical;
    int code = 0;
    while (doc.FindElem(L"Instance")) {
        const std::wstring app = doc.GetAttrib(L"app");
        if (app.empty()) {
            LOG_SCOPE(::Log::ERR, "CSymbolDictionary::ParseInstanceList", L"XML SymbolMetadata parse error - Attribute: [app] not found or empty");
            code = kAttributeEmpty;
            break;
        }
        // The product is noted before the other attributes are checked, so it is recorded even if
        // this Instance then fails.
        if (canonical)
            s.Products.insert(app);
        const std::wstring diagram = doc.GetAttrib(L"diagram");
        const std::wstring layer = doc.GetAttrib(L"layer");
        const std::wstring tree = doc.GetAttrib(L"tree");
        // Diagram, layer and tree are tested in this order, and the log names the first empty one.
        if (diagram.empty()) {
            LOG_SCOPE(::Log::ERR, "CSymbolDictionary::ParseInstanceList", L"XML SymbolMetadata parse error - Attribute: [diagram] not found or empty");
            code = kAttributeEmpty;
            break;
        }
        if (layer.empty()) {
            LOG_SCOPE(::Log::ERR, "CSymbolDictionary::ParseInstanceList", L"XML SymbolMetadata parse error - Attribute: [layer] not found or empty");
            code = kAttributeEmpty;
            break;
        }
        if (tree.empty()) {
            LOG_SCOPE(::Log::ERR, "CSymbolDictionary::ParseInstanceList", L"XML SymbolMetadata parse error - Attribute: [tree] not found or empty");
            code = kAttributeEmpty;
            break;
        }
        std::vector<std::wstring> labels;
        // In a canonical file the tree attribute is a key that the dictionary turns into labels;
        // in a runtime file it is already the text that goes into the path.
        if (!runtime) {
            GetSymbolTreeFromMap(tree, labels);
            if (labels.empty()) {
                LOG_SCOPE(::Log::ERR, "CSymbolDictionary::ParseInstanceList", L"XML SymbolTree error - Unable to obtain SymbolTree from SymbolTrees for key: " + tree);
                code = kTreeKeyUnknown;
                break;
            }
        }
        if (s.SymbolName.empty()) {
            LOG_SCOPE(::Log::ERR, "CSymbolDictionary::ParseInstanceList", L"XML SymbolMetadata parse error - SymbolName is empty");
            code = kNoSymbolPath;
            break;
        }
        // Five texts and the four separators between them; the tree adds its own length and one
        // more. For ALL, Incident, Symbols, t1, Kegel and cone that is 3+8+7+5+4+4 = 31, then 2+1,
        // giving the 34 characters of the finished path.
        size_t size = app.size() + diagram.size() + layer.size() + s.SymbolName.size() + s.Filename.size() + 4;
        if (runtime) {
            size += tree.size() + 1;
        } else {
            for (const auto& l : labels)
                size += l.size() + 1;
        }
        std::wstring path;
        path.reserve(size);
        path.append(app).append(L"\\", 1).append(diagram).append(L"\\", 1).append(layer);
        if (runtime) {
            path.append(L"\\", 1).append(tree);
        } else {
            for (const auto& l : labels)
                path.append(L"\\", 1).append(l);
        }
        path.append(L"\\", 1).append(s.SymbolName).append(L"\\", 1).append(s.Filename);
        paths.push_back(std::move(path));
    }
    doc.OutOfElem();
    // Overrides whatever code the loop left, and also covers a list without any Instance.
    if (paths.empty())
        return kNoSymbolPath;
    return code;
}

// Everything a catalogue carries, entry by entry in its order.
template <class Catalog>
std::wstring CatalogText(const Catalog& catalog)
{
    std::wstring out;
    for (const auto& [path, inst] : catalog) {
        const CSymbol& s = *inst->GetSymbol();
        // Legacy appears twice, once from the symbol and once from the instance, so a reader that
        // fails to copy it over shows up in the comparison.
        out += std::wstring(path) + L"\n" + inst->Dump() + L"Name=" + std::wstring(s.SymbolName) + L" Legacy=" +
               std::to_wstring(s.Legacy) + L"/" + std::to_wstring(inst->Legacy) + L" Cmd=" + s.Command + L"|" +
               s.SubCommand + L"|" + s.CommandType + L" Weights=";
        // The weights are written too, because they come from ComputeSortWeights and the path text
        // does not reveal them.
        for (uint32_t w : inst->GetSortWeights())
            out += std::to_wstring(w) + L",";
        for (const auto& v : s.Collections)
            out.append(L"|").append(v.view());
        for (const auto& v : s.Regions)
            out += L"|" + v;
        out += L"\n";
    }
    return out;
}

// Choices added to the generated documents without changing the main generator's stream.
std::mt19937& ExtraRng()
{
    // A static generator goes on from call to call, so what it yields in one round depends on all
    // the draws before it.
    static std::mt19937 rng(51);
    return rng;
}

// Now and then a present attribute's value made longer than a text chunk of the records.
std::string Huge(std::string attribute, const std::string& huge)
{
    // An omitted attribute is returned at once and draws nothing; of the others, one in four is
    // enlarged.
    if (attribute.empty() || std::uniform_int_distribution<int>(0, 3)(ExtraRng()) != 0)
        return attribute;
    // Keeps everything through the opening quote and replaces the rest, so the attribute layer
    // with value Person becomes layer with 9000 letters H.
    return attribute.substr(0, attribute.find('"') + 1) + huge + "\"";
}

// A random Symbol element: elements of every kind the readers ask for, in any order,
// some repeated, with white space, comments, instructions, CDATA and text between,
// non-ASCII and broken UTF-8 values. A damaged one may miss what a symbol needs. A
// plain one has no comments, instructions or CDATA, but white space in their places.
std::string RandomSymbol(std::mt19937& rng, bool damaged, bool plain)
{
    // Takes one text at random. The draw comes before the plain replacement, so the replacement
    // costs no extra draw. The text's length chooses the white space: the 9 characters of a
    // comment followed by 4 turn into one space, the 8 of a lone comment into a line break and a
    // tab.
    auto pick = [&rng, plain](std::initializer_list<const char*> list) {
        std::string v(list.begin()[std::uniform_int_distribution<size_t>(0, list.size() - 1)(rng)]);
        if (plain && v.find("<!") != std::string::npos)
            return std::string(v.size() % 2 ? " " : "\r\n\t");
        if (plain && v.find("<?") != std::string::npos)
            return std::string("  ");
        return v;
    };
    auto chance = [&rng](int percent) { return std::uniform_int_distribution<int>(0, 99)(rng) < percent; };
    // An undamaged symbol stops at the first operand and uses up no random number.
    auto damage = [&](int percent) { return damaged && chance(percent); };
    // A value from good, or now and then from bad when damaged.
    auto value = [&](std::initializer_list<const char*> good, std::initializer_list<const char*> bad) {
        // A damaged symbol takes one value in five from the bad list; an undamaged one takes all
        // of them from the good list.
        return damage(20) ? pick(bad) : pick(good);
    };
    // Mixes plain words, two- to four-byte UTF-8 characters, an entity, CDATA, comments and the
    // lone byte FF, which is not valid UTF-8.
    auto word = [&] {
        return value({"a", "Cone", "Car Part", "\xC3\xA9t\xC3\xA9", "\xF0\x9F\x9A\x97", "\xEE\x80\x80x", "sedan",
                      "<![CDATA[cd]]>", "x&amp;y", "a<!--c-->b", "\xFF", " <!--c-->x", "<![CDATA[c]]> ",
                      "\r\n<?p?>y"},
                     {"", " "});
    };
    // Number texts at the edges of integer parsing: signs, leading white space of several kinds,
    // trailing letters, values beyond 32 bits such as -2147483649, and digits split by markup. One
    // literal is written in two pieces because a 5 directly after the hex escape would be read as
    // part of it.
    auto number = [&] { return pick({"1", "0", "-1", "2", " 7x", "", "abc", "3", "<!--c-->4", "99999999999", " <?p?>5", "12\xC0\xB03", "\xC2\xA0 5",
                              "-\xE2\x80\x83" "5", "\t+8", "-2147483649", "<![CDATA[]]>"}); };
    auto filler = [&] { return pick({"", "", "\r\n  ", " ", "<!--c-->", "<?Type pi?>", "t", "<Other/>"}); };
    auto attr = [&](const char* name, std::initializer_list<const char*> good, std::initializer_list<const char*> bad) {
        // In a damaged symbol one attribute in twenty is left out; otherwise the result starts
        // with a space, so attributes can simply be joined.
        return damage(5) ? std::string() : std::string(" ") + name + "=\"" + value(good, bad) + "\"";
    };
    // Values past the widening's 16- and 64-byte steps, with a non-ASCII byte early and late;
    // short ones with it in the last bytes only (read again in an overlapping block).
    static const std::string longAscii(70, 'L'), longLate = std::string(66, 'M') + "\xC3\xA9z",
                             longEarly = std::string(17, 'E') + "\xC3\xA9" + std::string(20, 'e'),
                             huge(9000, 'H');
    // Each entry is one complete child element, which lets the steps below copy and reorder them
    // freely.
    std::vector<std::string> parts;
    auto scalar = [&](const char* name, std::string text) {
        parts.push_back(std::string("<") + name + ">" + text + "</" + name + ">");
    };
    if (!damage(10))
        scalar("Filename", value({"cone", "sedan", "c\xC3\xA9", "cone", "a<!--x-->b", "cone<!--x--> "}, {"", " "}));
    if (chance(50))
        scalar("Type", value({"symbol", "increment", "command", ""}, {"widget"}));
    // Each of these scalars turns up zero, one or two times: the first copy in 40 of 100 cases,
    // the second in 15, independently of each other.
    for (const char* n : {"Legacy", "SortWeight", "ResizeDelta", "UnitLabel"})
        for (int k = 0; k < 2; ++k)
            if (chance(k ? 15 : 40))
                scalar(n, number());
    // A second file name or type of another value: the first one counts.
    if (chance(15))
        scalar("Filename", value({"sedan", "c\xC3\xA9"}, {""}));
    if (chance(15))
        scalar("Type", value({"command", "symbol"}, {"widget"}));
    if (damage(10))
        scalar("RingOrder", number());
    // The neighbours are written together, so a mismatch between them comes from a word that reads
    // as empty, not from an absent element.
    if (chance(damaged ? 10 : 5)) {
        scalar("RingFilenamePrev", word());
        scalar("RingFilenameNext", word());
        scalar("RingOnly", number());
    }
    for (const char* n : {"Command", "SubCommand", "CommandType"})
        if (chance(25))
            scalar(n, word());
    // Scalars before the lists; the lists in reading order, mostly.
    const size_t scalars = parts.size();
    // The lists below are left out of a damaged symbol now and then, which leads the readers into
    // their missing-element codes.
    if (!damage(10)) {
        std::string t = "<TextList>";
        // An undamaged symbol has at least one Text; a damaged one may have an empty list.
        for (int i = std::uniform_int_distribution<int>(damaged ? 0 : 1, 3)(rng); i > 0; --i)
            t += filler() + "<Text" + attr("lang", {"en-US", "de-DE", "en-US"}, {""}) +
                 attr("loc_name", {"Cone", "Kegel", "Car \xC3\xA9", longLate.c_str()}, {""}) + attr("loc_desc", {"d", "", "\xFF"}, {""}) +
                 attr("loc_text", {"T", ""}, {""}) + "/>";
        parts.push_back(t + "</TextList>");
    }
    // The first Keyword may be in another language, but the second is in de-DE, the locale
    // ReadMetadata sets, so a list that is present has a matching entry.
    if (chance(50))
        parts.push_back("<KeywordList>" + filler() + "<Keyword" + attr("lang", {"de-DE", "fr"}, {""}) +
                        attr("loc_keyword", {"K", "CAR", longEarly.c_str()}, {""}) + "/><Keyword lang=\"de-DE\"" +
                        attr("loc_keyword", {"Z", "\xC3\xA9"}, {""}) + "/></KeywordList>");
    if (!damage(10))
        parts.push_back("<CollectionList><Collection>" + word() + "</Collection>" + filler() + "<Collection>" +
                        word() + "</Collection></CollectionList>");
    if (chance(30))
        parts.push_back("<RegionList><Region>" + word() + "</Region></RegionList>");
    if (!damage(10)) {
        std::string t = "<InstanceList>";
        // One Instance in ten draws its layer from the long values, and just those pass through
        // Huge.
        for (int i = std::uniform_int_distribution<int>(damaged ? 0 : 1, 3)(rng); i > 0; --i)
            t += filler() + "<Instance" + attr("app", {"ALL", "QWZ", "\xC3\xA9"}, {""}) +
                 attr("diagram", {"Incident", "D"}, {""}) +
                 (chance(10) ? Huge(attr("layer",
                                         {longAscii.c_str(), longLate.c_str(), longEarly.c_str(), "AB\xC3\xA9",
                                          "Inci\xC3\xA9", "Incident\xC3\xA9"},
                                         {""}),
                                    huge)
                             : attr("layer", {"Symbols", "Person", "\xFF"}, {""})) +
                 attr("tree", {"t1", "t1/a", "Vehicles\\Cars"}, {"", "zz"}) + "/>";
        parts.push_back(t + "</InstanceList>");
    }
    // The range starts below zero to make copies rarer: -2, -1 and 0 add nothing, 1 and 2 append
    // that many copies of random parts. They land after the lists, and the scalars count does not
    // include them.
    for (int i = std::uniform_int_distribution<int>(-2, 2)(rng); i > 0; --i)
        if (!parts.empty())
            parts.push_back(parts[std::uniform_int_distribution<size_t>(0, parts.size() - 1)(rng)]);
    // A quarter of the damaged symbols have all parts mixed, lists included, so the lists can come
    // in an order the readers do not expect.
    if (damage(25)) {
        std::shuffle(parts.begin(), parts.end(), rng);
    } else {
        // Shuffles the leading scalars alone and keeps the lists in order. Each rotation below
        // then moves the front part to place k-1 for a random k, which may be behind a list.
        std::shuffle(parts.begin(), parts.begin() + ptrdiff_t(scalars), rng);
        // Some scalars after or between the lists.
        for (int i = std::uniform_int_distribution<int>(-3, 2)(rng); i > 0 && scalars > 0; --i)
            std::rotate(parts.begin(), parts.begin() + 1,
                        parts.begin() + ptrdiff_t(std::uniform_int_distribution<size_t>(1, parts.size())(rng)));
    }
    // Filler goes before every part and once more before the closing tag, so text and markup can
    // appear at each gap.
    std::string body;
    for (const auto& p : parts)
        body += filler() + p;
    return "<Symbol>" + body + filler() + "</Symbol>";
}

// A metadata document of a few symbols, now and then with the list misplaced.
std::string RandomDocument(std::mt19937& rng)
{
    auto chance = [&rng](int percent) { return std::uniform_int_distribution<int>(0, 99)(rng) < percent; };
    // Chosen once for the document, so all of its symbols are damaged or plain alike.
    const bool damaged = chance(50);
    const bool plain = chance(40);
    std::string symbols;
    for (int i = std::uniform_int_distribution<int>(1, 12)(rng); i > 0; --i)
        symbols += (chance(10) && !plain ? "<!--s-->" : "\r\n  ") + RandomSymbol(rng, damaged, plain) +
                   (chance(5) ? "<Other/>" : "");
    // Now and then more placements than one record block holds.
    if (std::uniform_int_distribution<int>(0, 99)(ExtraRng()) < 6)
        for (int i = 0; i < 90; ++i)
            symbols += "\r\n" + RandomSymbol(ExtraRng(), damaged, plain);
    const char* prolog = chance(20) ? (plain ? "<?xml version=\"1.0\"?>\r\n" : "<?xml version=\"1.0\"?><!--p--><?pi x?>") : "";
    // A document without any list, which the readers answer with kListMissing.
    if (chance(4))
        return std::string(prolog) + "<M><Other/></M>";
    // The list sits one level too deep, under X, where a search among the root's children does not
    // find it.
    if (chance(4))
        return std::string(prolog) + "<M><X><SymbolList>" + symbols + "</SymbolList></X></M>";
    const char* before = chance(10) ? (plain ? "<Other>x</Other> " : "<Other>x</Other><!--c-->") : "";
    // The second SymbolList must have no effect, as the reference stops at the first.
    return std::string(prolog) + "<M>" + before + "\r\n<SymbolList>" + symbols + "</SymbolList>" +
           (chance(10) ? "<SymbolList><Symbol/></SymbolList>" : "") + "</M>";
}

// What one read leaves behind, in a form that compares directly: two reads agree when code,
// counts, catalogue text and log lines are equal. The streamed flag has a meaning for
// Path::kStreamed alone, and loaded stays true for the reference, which has no file to load.
struct ReadOutcome {
    // Whether the file loaded; whether it was read in one pass over its bytes.
    bool loaded = true, streamed = false;
    int code = 0;
    int parsed = 0, rejected = 0;
    std::wstring catalog;
    std::vector<std::string> log;
};

// Reads xml with the reference from the text, or with the product's readers from a file
// as LoadForReading loads it, or (runtime files) as the product's load reads it, streamed
// when it can be; with log lines that carry their scope (the source position is left
// out: the readers live in different files).
enum class Filter { kNone, kApplication, kFiveCodes };
enum class Path { kReference, kDocument, kStreamed };

// Builds a fresh configuration, context and dictionary on each call, so nothing carries over
// between reads. The logger is shared by the whole program: its mask and options are saved first
// and put back at the end.
ReadOutcome ReadMetadata(const std::string& xml, bool canonical, Path path, Filter filter = Filter::kNone)
{
    const bool reference = path == Path::kReference;
    // One folder serves all calls, and each call overwrites the same file in it.
    static TempDir dir("symbol_readers");
    ReadOutcome out;
    auto& logger = Log::GetLogger();
    const uint32_t mask = logger.GetMask(), options = logger.GetOptions(0);
    logger.SetMask(Log::kDefaultMask);
    // Scope and severity are switched on because they are compared; time, date and thread are
    // switched off because they would differ between two otherwise equal reads.
    logger.SetOptions((options | Log::kOptSource | Log::kOptSeverity) &
                          ~(Log::kOptTime | Log::kOptDate | Log::kOptThread),
                      0);
    // Matches the source position in a log line, such as a space and then (symbol_dictionary:120),
    // so that it can be cut out.
    static const std::regex source(R"( \([A-Za-z0-9_]+:[0-9]+\))");
    // The observer writes into the local result by reference, so it must be taken off the logger
    // before this function returns.
    logger.SetLineObserver(
        [&out](std::string_view line) { out.log.push_back(std::regex_replace(std::string(line), source, "")); });
    auto config = std::make_shared<CSymbolConfig>();
    config->DictReadsCanonical = canonical;
    auto context = std::make_shared<CSymbolContext>(config);
    context->SetLocale(L"de-DE");
    if (filter == Filter::kApplication) {
        // Drops the placements of application U+00E9.
        context->InstanceFilter()[0] = L"QWZ";
    } else if (filter == Filter::kFiveCodes) {
        // All "ALL", but the fifth component must be "ALL" itself.
        context->InstanceFilter().push_back(L"ALL");
    }
    // The generator can produce both favourites; application QWZ, diagram D, layer Person, tree
    // Vehicles\Cars, name Kegel and file sedan give the second one.
    context->Favorites().Entries().insert(L"ALL\\Incident\\Symbols\\t1\\Kegel\\cone");
    context->Favorites().Entries().insert(L"QWZ\\D\\Person\\Vehicles\\Cars\\Kegel\\sedan");
    CSymbolDictionary dict;
    dict.SetConfig(config);
    dict.SetContext(context);
    XmlCursor doc;
    // Canonical files name their trees by key, so the tree must be known before any symbol is
    // read; without it every Instance would end in kTreeKeyUnknown. The reference takes its labels
    // from this same dictionary.
    if (canonical) {
        EXPECT_TRUE(doc.SetDocUtf8("<T><tree><name>A</name><set lang=\"de-DE\" id=\"t1\" loc_label=\"Vehicles\">"
                                   "<f id=\"a\" loc_label=\"Cars\"/></set></tree></T>"));
        dict.ParseSymbolTreeFile(doc);
    }
    if (reference) {
        EXPECT_TRUE(doc.SetDocUtf8(xml));
    } else {
        dir.Write("meta.xml", xml);
        // The streamed read opens the file by itself, so the document stays empty for it.
        if (path == Path::kDocument)
            out.loaded = doc.LoadForReading(dir.File("meta.xml"));
    }
    if (path == Path::kStreamed) {
        out.loaded = dict.ReadSymbolMetadataRuntime(dir.File("meta.xml"), out.code, &out.streamed);
        out.parsed = dict.SymbolsParsed();
        out.rejected = dict.SymbolsRejected();
        out.catalog = CatalogText(dict.GetCatalog());
    } else if (!out.loaded) {
    } else if (reference) {
        // Here the dictionary supplies tree labels only; the catalogue and the counts come from
        // the reader.
        SearchedReader reader(config, context, dict);
        out.code = reader.ParseSymbolList(doc, !canonical);
        out.parsed = reader.m_symbolsParsed;
        out.rejected = reader.m_symbolsRejected;
        out.catalog = CatalogText(reader.Catalog());
    } else {
        out.code = canonical ? dict.ParseSymbolMetadataCanonical(doc) : dict.ParseSymbolMetadataRuntime(doc);
        out.parsed = dict.SymbolsParsed();
        out.rejected = dict.SymbolsRejected();
        out.catalog = CatalogText(dict.GetCatalog());
    }
    // Removed before the result is returned, since the lambda refers to this call's local
    // variable.
    logger.SetLineObserver({});
    logger.SetOptions(options, 0);
    logger.SetMask(mask);
    return out;
}

} // namespace

// Reads 400 random documents as runtime and as canonical files, and requires the product's readers
// to agree with the reference on code, counts, catalogue and log. The totals gathered on the way
// guard the test itself: if the generator stopped producing some kind of case, the comparisons
// would still pass but the thresholds at the end would not.
TEST(SymbolReaders, MatchTheSearchingReaders)
{
    symtest::LogCapture capture;
    // A fixed seed, so that a failing round comes up again on the next run.
    std::mt19937 rng(48);
    size_t entries = 0, rejected = 0, duplicates = 0, favourites = 0, lists = 0, hugePaths = 0, mostPlaced = 0,
           streamed = 0;
    for (int round = 0; round < 400; ++round) {
        const std::string xml = RandomDocument(rng);
        // Rounds 2, 5 and 8 filter by application, rounds 4 and 9 use five codes, and the
        // application filter wins where both conditions hold, as in round 14.
        const Filter filtered = round % 3 == 2   ? Filter::kApplication
                                : round % 5 == 4 ? Filter::kFiveCodes
                                                 : Filter::kNone;
        for (bool canonical : {false, true}) {
            const ReadOutcome searched = ReadMetadata(xml, canonical, Path::kReference, filtered);
            for (const Path path : {Path::kDocument, Path::kStreamed}) {
                // The streamed read exists for runtime files alone.
                if (canonical && path == Path::kStreamed)
                    continue;
                const ReadOutcome read = ReadMetadata(xml, canonical, path, filtered);
                // The assertions print the document, which is enough to repeat the failing case by
                // itself.
                ASSERT_TRUE(read.loaded) << xml;
                ASSERT_EQ(read.code, searched.code) << xml;
                ASSERT_EQ(read.parsed, searched.parsed) << xml;
                ASSERT_EQ(read.rejected, searched.rejected) << xml;
                ASSERT_EQ(read.catalog, searched.catalog) << xml;
                ASSERT_EQ(read.log, searched.log) << xml;
                // Adds one for each document that was really read in one pass and not handed to
                // the document reader.
                streamed += read.streamed;
            }
            // The totals use the reference's figures; the assertions above have already shown the
            // product's to be the same.
            entries += size_t(searched.parsed);
            rejected += size_t(searched.rejected);
            lists += searched.code == kListMissing;
            hugePaths += searched.catalog.find(std::wstring(9000, L'H')) != std::wstring::npos;
            size_t placed = 0;
            // Counts the entries by the label that is found in each instance's dump.
            for (size_t at = searched.catalog.find(L"SymbolPath   : "); at != std::wstring::npos;
                 at = searched.catalog.find(L"SymbolPath   : ", at + 1))
                ++placed;
            mostPlaced = std::max(mostPlaced, placed);
            for (const auto& line : searched.log)
                duplicates += line.find("Duplicate symbol found") != std::string::npos;
            for (size_t at = searched.catalog.find(L"Favorite     : 1"); at != std::wstring::npos;
                 at = searched.catalog.find(L"Favorite     : 1", at + 1))
                ++favourites;
        }
    }
    // The generator reaches loaded and rejected symbols, duplicates, favourites,
    // documents without a list, paths longer than a text chunk and catalogues of more
    // than one record block.
    EXPECT_GT(entries, 300u);
    EXPECT_GT(rejected, 300u);
    EXPECT_GT(duplicates, 20u);
    EXPECT_GT(favourites, 5u);
    EXPECT_GT(lists, 5u);
    EXPECT_GT(hugePaths, 5u);
    // This one is a maximum and not a sum: a single document must have filled a catalogue with
    // more than 128 entries.
    EXPECT_GT(mostPlaced, 128u);
    EXPECT_GT(streamed, 30u);
}

// The runtime load reads a plain file in one pass over its bytes and anything else as a
// document; either way it keeps and logs what the document read does. Each case says
// whether the one pass may read it; those it gives up on (after symbols it read, too)
// leave nothing behind.
TEST(SymbolReaders, StreamedLoadReadsAsTheDocument)
{
    // Makes a complete, valid symbol. The file name and the name go in unescaped, so a case can
    // smuggle markup or entities through them, and extra elements follow Legacy.
    auto symbol = [](const std::string& file, const std::string& name, const std::string& extra = "") {
        return "<Symbol>\r\n  <Filename>" + file + "</Filename><Legacy>1</Legacy>" + extra +
               "<TextList><Text lang=\"de-DE\" loc_name=\"" + name +
               "\" loc_desc=\"d\"/></TextList><CollectionList><Collection>C</Collection></CollectionList>"
               "<InstanceList><Instance app=\"ALL\" diagram=\"Incident\" layer=\"Symbols\" tree=\"t1\" />"
               "</InstanceList>\r\n</Symbol>\r\n";
    };
    const char* const decl = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n";
    // Every document begins with the symbol cone, so a read that gives up later has already taken
    // in at least one symbol. A null prolog means the usual declaration, while an empty one means
    // none.
    auto doc = [&](const std::string& symbols, const char* prolog = nullptr) {
        return (prolog ? prolog : decl) + std::string("<M>\r\n<SymbolList>\r\n") + symbol("cone", "Kegel") + symbols + "</SymbolList>\r\n</M>\r\n";
    };
    // Seventy distinct symbols that a case can place before the troublesome part, to make the one
    // pass give up late.
    std::string many;
    for (int i = 0; i < 70; ++i)
        many += symbol("s" + std::to_string(i), "N" + std::to_string(i));
    // Pairs a document with whether one pass may read it. The cases marked false are not all
    // faulty XML: a repeated path and an empty file name also send the read back to the document,
    // as do other encodings, CDATA and instructions after the declaration.
    const struct {
        std::string xml;
        bool streamed;
    } cases[] = {
        {doc(""), true},
        {doc(many), true},
        {doc(symbol("b", "x"), "\xEF\xBB\xBF<?xml version='1.0' encoding = 'utf-8' standalone=\"yes\" ?><!--c-->"),
         true},
        {doc(symbol("b", "x"), ""), true},
        {doc(symbol("a&lt;b&#x41;&#66;&gt;", "A &amp; B &quot;&apos;&#xE9;&#128663;")), true},
        {doc(symbol("co<!--x-->ne\r\n", "K\tx\r\ny")), true},
        {doc(symbol("b", "x", "<SortWeight> 3<!-- -->4</SortWeight><Other a='1'><Deep>t</Deep></Other>")), true},
        {doc("<Symbol><Filename>d</Filename><TextList><Text lang='de-DE' lang=\"fr\" loc_name = 'Q'/></TextList>"
             "<CollectionList/><InstanceList><Instance app='ALL' diagram='D' layer='L' tree='t'/></InstanceList>"
             "</Symbol>"),
         true},
        // Attribute names one byte short or one longer than those read: other attributes.
        {doc("<Symbol><Filename>d</Filename><TextList><Text langs='fr' lan='fr' lang='de-DE' loc_namex='R' "
             "loc_nam='S' loc_name='Q'/></TextList><CollectionList/><InstanceList><Instance appx='X' app='ALL' "
             "diagrams='E' diagram='D' laye='M' layer='L' treeX='u' tree='t'/></InstanceList></Symbol>"),
         true},
        // Names one byte short of a field's or one longer, also past 16 bytes: other elements.
        {doc(symbol("b", "x",
                    "<Typ>command</Typ><TypeX>command</TypeX><SortWeightX>5</SortWeightX><SortWeigh>6</SortWeigh>"
                    "<RingFilenamePrevX>p</RingFilenamePrevX><RingFilenameNex>n</RingFilenameNex>"
                    "<RingOrder0>2</RingOrder0>")),
         true},
        {doc(symbol("b", "x"), "<?xml version=\"1.0\" encoding=\"windows-1252\"?>"), false},
        {doc(symbol("b\xE9", "x"), "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>"), false},
        {doc(symbol("b", "x"), "<?xml version=\"1.1\"?>"), false},
        {doc(symbol("b", "x"), "<!DOCTYPE M>"), false},
        {doc(symbol("b", "x"), "<?pi x?>"), false},
        {doc(many + symbol("<![CDATA[c]]>", "x")), false},
        {doc(many + symbol("b<?p?>", "x")), false},
        {doc(many + symbol("b", "x&foo;y")), false},
        {doc(symbol("b", "x<y")), false},
        {doc(symbol("b", "x&#1;")), false},
        {doc(symbol("b</Filename ><Filename>", "x")), false},
        {doc(symbol("b", "x")) + "<Other/>", false},
        {doc(symbol("b", "x")) + "t", false},
        {doc(symbol("b<!-- a -- b -->", "x")), false},
        {doc(many + symbol("cone", "Kegel")), false},
        {doc(many + symbol("", "x")), false},
        {doc(many) + "<M>", false},
        {doc(many + "<Symbol>"), false},
        {doc(symbol("b&#0;", "x")), false},
        {"<M><SymbolList/></M>", true},
        {"<M><Other/></M>", false},
    };
    for (const auto& c : cases) {
        // The document read is the expectation here; the searching reference takes no part in this
        // test.
        const ReadOutcome read = ReadMetadata(c.xml, false, Path::kDocument);
        const ReadOutcome streamed = ReadMetadata(c.xml, false, Path::kStreamed);
        // Tested apart from the results, because a read that fell back to the document would give
        // equal results and hide the difference.
        EXPECT_EQ(streamed.streamed, c.streamed) << c.xml;
        EXPECT_EQ(streamed.loaded, read.loaded) << c.xml;
        EXPECT_EQ(streamed.code, read.code) << c.xml;
        EXPECT_EQ(streamed.parsed, read.parsed) << c.xml;
        EXPECT_EQ(streamed.rejected, read.rejected) << c.xml;
        EXPECT_EQ(streamed.catalog, read.catalog) << c.xml;
        EXPECT_EQ(streamed.log, read.log) << c.xml;
    }
}

// The catalogue against an ordered map fed the same placements, with reads between
// additions: same entries in the same order, the later placement of a path kept. One
// round in three gives distinct paths equal hashes, so the index compares the paths.
TEST(SymbolReaders, CatalogueMatchesOrderedMap)
{
    std::mt19937 rng(7);
    // Room made now and then, more or less than what comes (its own draws).
    std::mt19937 roomRng(9);
    // Few and short parts, so that paths repeat often. The empty part yields doubled backslashes.
    // U+1F697 starts with the UTF-16 unit D83D and so sorts before U+E000, although its code point
    // is larger.
    const wchar_t* parts[] = {L"a", L"b", L"\xE000", L"\U0001F697", L"ab", L"A", L""};
    for (int round = 0; round < 200; ++round) {
        const bool colliding = round % 3 == 2;
        CSymbolCatalog catalog;
        SymbolUtil::TextMap<SymbolInstancePtr> model;
        const int adds = std::uniform_int_distribution<int>(0, 60)(rng);
        for (int i = 0; i < adds; ++i) {
            std::wstring path;
            for (int k = std::uniform_int_distribution<int>(1, 4)(rng); k > 0; --k)
                path += std::wstring(parts[std::uniform_int_distribution<size_t>(0, 6)(rng)]) + L"\\";
            auto inst = std::make_shared<CSymbolInstance>(std::make_shared<CSymbol>(), path);
            // Drawn from the second generator, so reserving room does not change which paths are
            // made.
            if (std::uniform_int_distribution<int>(0, 7)(roomRng) == 0)
                catalog.Reserve(std::uniform_int_distribution<size_t>(0, 100)(roomRng));
            // Taken before the model is updated, because afterwards the path would be present in
            // any case.
            const bool fresh = model.count(path) == 0;
            model[path] = inst;
            ASSERT_EQ(colliding ? catalog.Insert(inst, uint64_t(path.size()) << 40 | 7) : catalog.Insert(inst), fresh);
            if (std::uniform_int_distribution<int>(0, 9)(rng) == 0) {
                ASSERT_EQ(catalog.size(), model.size());
                ASSERT_EQ(catalog.count(path), 1u);
                ASSERT_EQ(catalog.find(path)->second, inst);
            }
        }
        ASSERT_EQ(catalog.size(), model.size());
        auto it = model.begin();
        // Walks both containers side by side; the size check above keeps the model's iterator from
        // running past its end.
        for (const auto& entry : catalog) {
            ASSERT_EQ(entry.first, it->first);
            ASSERT_EQ(entry.second, it->second);
            // The key must point into the instance's own path and not at a copy, so the instance
            // held by the entry is what keeps the key's text alive.
            ASSERT_EQ(entry.first.data(), entry.second->GetSymbolPath().data());
            ++it;
        }
        // Every generated path ends with a backslash, so this text cannot have been added.
        EXPECT_EQ(catalog.count(L"missing"), 0u);
    }
}

// The catalogue sorts paths whose characters are all below U+0100 from byte copies made
// as they are added, and the others as they are: batches (each read before the next)
// where a character past U+00FF comes first, last, never, or in a later batch only, with
// repeats. The entries follow an ordered map fed the same placements.
TEST(SymbolReaders, CatalogueOrdersByteAndWidePathsAlike)
{
    // U+0100 is the first character that no longer fits into a byte; the other two check the
    // UTF-16 order above it.
    const std::wstring wide = L"\x100", astral = L"\U0001F697", priv = L"\xE000";
    // Each case is a list of batches. The first stays within bytes and repeats b\a, the second has
    // the wide character last, the third has it first, and the fourth brings it in with the third
    // batch, after two batches of byte paths have been read. The later cases use lengths around 16
    // and longer shared prefixes.
    const std::vector<std::vector<std::vector<std::wstring>>> cases = {
        {{L"b\\a", L"a\\\xFF", L"a\\\x80", L"a\\", L"A", L"a", L"b\\a", L"a\\\x7F"}},
        {{L"b", L"a\\x", L"a", L"\xFF" + wide}},
        {{wide, L"b", L"a", L"\xFF", L"a"}},
        {{L"b", L"a"}, {L"c", L"a\\b", L"\xFF"}, {L"b" + astral, L"b" + priv, L"b\xFF"}, {L"ab", L"b"}},
        {{astral, priv}, {L"z", L"y", L"z"}, {L"y\\" + wide}},
        {{std::wstring(40, L'p') + L"b", std::wstring(40, L'p') + L"a", std::wstring(17, L'p'), std::wstring(16, L'p')}},
        {{std::wstring(20, L'q'), std::wstring(20, L'q') + wide, std::wstring(20, L'q') + L"\xFF"}},
        {{std::wstring(16, L'r'), wide + std::wstring(16, L'r'), L"r"}},
    };
    for (size_t c = 0; c < cases.size(); ++c) {
        CSymbolCatalog catalog;
        SymbolUtil::TextMap<SymbolInstancePtr> model;
        for (const auto& batch : cases[c]) {
            for (const auto& path : batch) {
                auto inst = std::make_shared<CSymbolInstance>(std::make_shared<CSymbol>(), path);
                EXPECT_EQ(catalog.Insert(inst), model.count(path) == 0) << c;
                model[path] = inst;
            }
            // Compared after each batch, so the following insertions meet a catalogue that has
            // already been put in order.
            ASSERT_EQ(catalog.size(), model.size()) << c;
            auto it = model.begin();
            for (const auto& entry : catalog) {
                EXPECT_EQ(entry.first, it->first) << c;
                EXPECT_EQ(entry.second, it->second) << c;
                ++it;
            }
        }
    }
}

// The catalogue's radix order against a stable comparison sort under Utf16Less: texts
// with long shared prefixes (past the radix depth), surrogate-order characters,
// characters whose weights do not fit the key, empty texts and repeats. Some rounds
// draw only characters below U+0100 or U+10000, which are sorted as narrow copies.
TEST(SymbolReaders, RadixOrderMatchesComparisonSort)
{
    std::mt19937 rng(11);
    // Mixes ordinary characters with values outside Unicode, such as -1 and 0x7FFFFFFF, and with
    // the null character, which must count as a character and not as an end.
    const wchar_t units[] = {L'a', L'b', L'\\', L'\xE000', L'\xFFFF', L'\xD7FF', wchar_t(0x1F697), wchar_t(0x10FFFF),
                             wchar_t(-1), wchar_t(-2), wchar_t(0x7FFFFFFF), L'\0'};
    const wchar_t bytes[] = {L'a', L'b', L'\\', L'\0', L'\x7F', L'\x80', L'\xFF', L' '};
    // Values on both sides of U+0100 whose low bytes coincide, such as FF with 1FF and 0 with 100;
    // an order that looked at the low byte alone would mix them up.
    const wchar_t near[] = {L'a', L'\\', L'\0', L'\xFF', L'\x100', L'\x17F', L'\x1FF', L'\x80'};
    // Everything here fits 16 bits, including the lone surrogates D800 and DFFF.
    const wchar_t plane[] = {L'a', L'\\', L'\x100', L'\xD7FF', L'\xD800', L'\xDFFF', L'\xE000', L'\xFFFF'};
    // U+10000 is the pair D800 DC00 in UTF-16, so it shares its first unit with the lone D800 and
    // sorts right after it.
    const wchar_t astral[] = {L'a', L'\xE000', L'\xFFFF', L'\xD800', wchar_t(0x10000), wchar_t(0x1F697)};
    const wchar_t* pools[] = {units, bytes, near, plane, astral};
    // Must list the pools in the same order as above, since one index picks from both arrays.
    const size_t sizes[] = {std::size(units), std::size(bytes), std::size(near), std::size(plane), std::size(astral)};
    for (int round = 0; round < 750; ++round) {
        const wchar_t* pool = pools[round % 5];
        const size_t poolSize = sizes[round % 5];
        // The prefix has 3 or 150 characters; with the long one, texts differ just after a long
        // equal run.
        const std::wstring prefix(std::uniform_int_distribution<int>(0, 1)(rng) ? 150 : 3, L'p');
        std::vector<std::wstring> texts(std::uniform_int_distribution<size_t>(0, 200)(rng));
        for (auto& t : texts) {
            // Three texts in four begin with the prefix. The others start empty and stay empty if
            // no characters follow.
            if (std::uniform_int_distribution<int>(0, 3)(rng) != 0)
                t = prefix;
            for (int k = std::uniform_int_distribution<int>(0, 6)(rng); k > 0; --k)
                t += pool[std::uniform_int_distribution<size_t>(0, poolSize - 1)(rng)];
        }
        // The views point into texts, which must not change from here on.
        std::vector<std::wstring_view> views(texts.begin(), texts.end());
        std::vector<uint32_t> expected(texts.size());
        for (uint32_t i = 0; i < expected.size(); ++i)
            expected[i] = i;
        // Stable sorting keeps equal texts in index order, so the product's order has to be stable
        // as well to match exactly.
        std::stable_sort(expected.begin(), expected.end(),
                         [&](uint32_t a, uint32_t b) { return SymbolUtil::Utf16Less(views[a], views[b]); });
        ASSERT_EQ(SymbolUtil::Utf16SortedOrder(views.data(), views.size()), expected) << round;
    }
}

// A text given a byte a character hashes and widens as the text itself: every length
// across the hash's 16- and 8-byte steps and the widening's 16-byte blocks, with bytes
// from the whole range.
TEST(SymbolReaders, ByteTextsHashAndWidenAsTheirText)
{
    std::mt19937 rng(5);
    // Up to 70 characters, which is four blocks of 16 and a rest of 6, with every shorter length
    // and so every size of rest before it.
    for (size_t n = 0; n <= 70; ++n) {
        for (int round = 0; round < 4; ++round) {
            // The element type is unsigned, so the byte FF widens to U+00FF in the expected text;
            // a signed char would turn it into a negative value.
            std::u8string bytes(n, u8'\0');
            // The first round is all backslashes, the path separator; the other three draw from
            // all 256 byte values.
            for (auto& b : bytes)
                b = char8_t(round == 0 ? u8'\\' : std::uniform_int_distribution<int>(0, 255)(rng));
            // One character more than needed holds a marker, which shows whether the widening
            // writes past the end.
            std::wstring text(n + 1, L'#');
            SymbolUtil::WidenLatin1(bytes.data(), n, text.data());
            ASSERT_EQ(text[n], L'#') << n;
            // The marker has done its work and would otherwise take part in the comparison and the
            // hash.
            text.resize(n);
            ASSERT_EQ(text, std::wstring(bytes.begin(), bytes.end())) << n;
            // Both hashes must agree, so that a text is found again whether its hash was taken
            // from bytes or from wide characters.
            ASSERT_EQ(SymbolUtil::HashLatin1(bytes.data(), n), SymbolUtil::HashText(text)) << n;
        }
    }
}
