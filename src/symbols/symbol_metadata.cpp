// Readers of the installed symbol metadata files (trees, canonical and runtime).
#include <utility>

#include "core/log.h"
#include "core/text_util.h"
#include "platform/xml/xml_cursor.h"
#include "document/xml_util.h"
#include "symbols/symbol_config.h"
#include "symbols/symbol_context.h"
#include "symbols/symbol_dictionary.h"

using namespace SymbolResult;
using XmlUtil::ParseXmlInt;
using XmlUtil::ParseXmlString;

namespace {

const wchar_t* const kMetadataDefaultLocale = L"en-US";
const wchar_t* const kSymbolPos = L"CSymbolDictionary::Symbol";

} // namespace

int CSymbolDictionary::ProcessSymbolMetadataCanonical()
{
    XmlCursor treeDoc;
    XmlCursor metaDoc;
    m_readingCanonical = true;
    const std::wstring folder = m_context->GetSymbolMetadataCanonicalFolderIn();
    const std::wstring treePath = SymbolUtil::Join(folder, L"SymbolTrees.xml");
    int result = 0;
    LOG_INF(L"SymbolTreeFilepathIn: " + treePath);
    if (!treeDoc.Load(SymbolUtil::ResolveShippedPath(treePath))) {
        LOG_ERR(L"Unable to load symbol tree metadata file: " + treePath);
        LOG_ERR(L"Error from Xml parser: " + treeDoc.GetError());
        result = kFileNotLoaded;
    } else {
        result = ParseSymbolTreeFile(treeDoc);
        if (result != 0)
            LOG_FTL(L"Error parsing SymbolTreeCanonical: " + treePath);
    }
    if (result == 0) {
        const std::wstring metaPath = SymbolUtil::Join(folder, L"SymbolMetadataCanonical.xml");
        LOG_INF(L"SymbolMetadataCanonicalFilepathIn: " + metaPath);
        if (!metaDoc.Load(SymbolUtil::ResolveShippedPath(metaPath))) {
            LOG_ERR(L"Unable to load canonical symbol metadata file: " + metaPath);
            LOG_ERR(L"Error from Xml parser: " + metaDoc.GetError());
            result = kFileNotLoaded;
        } else {
            result = ParseSymbolMetadataCanonical(metaDoc);
            if (result == 0)
                m_canonicalLoaded = true;
            else
                LOG_FTL(L"Error parsing SymbolMetadataCanonical: " + metaPath);
        }
    }
    m_readingCanonical = false;
    return result;
}

int CSymbolDictionary::ParseSymbolTreeFile(XmlCursor& doc)
{
    const std::wstring& locale = m_context->GetLocale();
    int status = 0;
    doc.ResetPos();
    if (doc.FindElem() && doc.IntoElem()) {
        while (doc.FindElem(L"tree")) {
            doc.IntoElem();
            const std::wstring name = ParseXmlString(doc, L"name");
            if (name.empty()) {
                LOG_ERR(L"XML SymbolTree parse error - Node: [name] is missing");
                ++m_treesRejected;
            } else {
                while (doc.FindElem(L"set")) {
                    const std::wstring lang = doc.GetAttrib(L"lang");
                    if (lang.empty()) {
                        LOG_ERR(L"XML SymbolTree parse error - Attribute: [lang] not found or empty");
                        status = kAttributeEmpty;
                        break;
                    }
                    if (lang != locale)
                        continue;
                    const std::wstring id = doc.GetAttrib(L"id");
                    const std::wstring label = doc.GetAttrib(L"loc_label");
                    if (id.empty()) {
                        LOG_ERR(L"XML SymbolTree parse error - Attribute: [id] not found or empty");
                        status = kAttributeEmpty;
                        break;
                    }
                    if (label.empty()) {
                        LOG_ERR(L"XML SymbolTree parse error - Attribute: [loc_label] not found or empty");
                        status = kAttributeEmpty;
                        break;
                    }
                    m_symbolTreeMap.emplace(id, label);
                    ParseSymbolTreeChildren(doc, id, label);
                    ++m_treesParsed;
                }
            }
            doc.OutOfElem();
        }
    }
    if (m_treesParsed == 0)
        LOG_ERR(L"Error - No symbol trees were loaded");
    return status;
}

void CSymbolDictionary::ParseSymbolTreeChildren(XmlCursor& doc, const std::wstring& key, const std::wstring& label)
{
    // Depth-first over the nested elements without recursion; the position ends at the
    // element it started from.
    if (!doc.IntoElem())
        return;
    std::wstring k = key, l = label;
    std::vector<std::pair<size_t, size_t>> lengths{{k.size(), l.size()}};
    while (!lengths.empty()) {
        if (doc.FindElem()) {
            const std::pair<size_t, size_t> before{k.size(), l.size()};
            k += L"/" + doc.GetAttrib(L"id");
            l += L"\\" + doc.GetAttrib(L"loc_label");
            m_symbolTreeMap.emplace(k, l);
            if (doc.IntoElem()) {
                lengths.push_back(before);
                continue;
            }
            k.resize(before.first);
            l.resize(before.second);
        } else {
            doc.OutOfElem();
            k.resize(lengths.back().first);
            l.resize(lengths.back().second);
            lengths.pop_back();
        }
    }
}

int CSymbolDictionary::ParseSymbolMetadataCanonical(XmlCursor& doc) { return ParseSymbolList(doc, false); }

int CSymbolDictionary::ParseSymbolMetadataRuntime(XmlCursor& doc) { return ParseSymbolList(doc, true); }

int CSymbolDictionary::ParseSymbolList(XmlCursor& doc, bool runtime)
{
    doc.ResetPos();
    if (!doc.FindElem() || !doc.IntoElem() || !doc.FindElem(L"SymbolList")) {
        LOG_ERR(runtime ? L"XML parse error in CollectionMetadataMain" : L"XML parse error in SymbolMetadataCanonical");
        LOG_ERR(L"Unable to find <SymbolList>: " + doc.GetError());
        return kListMissing;
    }
    doc.IntoElem();
    int result = 0;
    while (doc.FindElem(L"Symbol")) {
        doc.SavePos(kSymbolPos);
        if (!doc.IntoElem()) {
            if (runtime) {
                LOG_ERR(L"XML parse error metadata main - <Symbol> node missing: " + doc.GetError());
                result = kElementMissing;
                break;
            }
            continue;
        }
        auto symbol = std::make_shared<CSymbol>();
        int code = runtime ? ParseSymbolMetadataRuntimeNode(doc, symbol) : ParseSymbolMetadataCanonicalNode(doc, symbol);
        if (code == 0)
            code = ParseSymbolAttributes(doc, symbol, runtime);
        if (code != 0)
            ++m_symbolsRejected;
        // Back at the Symbol element, whatever the readers left.
        doc.RestorePos(kSymbolPos);
        result = code;
    }
    return result;
}

int CSymbolDictionary::ParseSymbolMetadataCanonicalNode(XmlCursor& doc, const std::shared_ptr<CSymbol>& symbol)
{
    CSymbol& s = *symbol;
    s.Filename = ParseXmlString(doc, L"Filename");
    if (s.Filename.empty()) {
        LOG_ERR(L"XML parse error metadata main - <Filename> empty");
        return kFilenameEmpty;
    }
    LOG_DBG2(L"Symbol filename: " + s.Filename);
    std::wstring type = ParseXmlString(doc, L"Type");
    if (type.empty())
        type = L"symbol";
    if (type != L"symbol" && type != L"increment" && type != L"command") {
        LOG_ERR(L"Symbol type is invalid: " + type + L" for: " + s.Filename);
        return kTypeInvalid;
    }
    s.Type = type;
    s.Legacy = ParseXmlInt(doc, L"Legacy") != 0;
    if (type == L"command") {
        s.Command = ParseXmlString(doc, L"Command");
        s.SubCommand = ParseXmlString(doc, L"SubCommand");
        s.CommandType = ParseXmlString(doc, L"CommandType");
    }
    return ParseSymbolDetails(doc, s);
}

int CSymbolDictionary::ParseSymbolMetadataRuntimeNode(XmlCursor& doc, const std::shared_ptr<CSymbol>& symbol)
{
    CSymbol& s = *symbol;
    s.Type = ParseXmlString(doc, L"Type", L"symbol");
    s.Legacy = ParseXmlInt(doc, L"Legacy") != 0;
    s.Filename = ParseXmlString(doc, L"Filename");
    if (s.Filename.empty()) {
        LOG_ERR(L"XML parse error metadata main - <Filename> empty");
        return kFilenameEmpty;
    }
    return ParseSymbolDetails(doc, s);
}

int CSymbolDictionary::ParseSymbolDetails(XmlCursor& doc, CSymbol& s)
{
    int code = ParseRingInfo(doc, s);
    if (code != 0) {
        LOG_ERR(L"Error ocurred during ParseRingInfo (" + s.Filename + L")");
        return code;
    }
    s.SortWeight = uint32_t(ParseXmlInt(doc, L"SortWeight", 1));
    s.ResizeDelta = ParseXmlInt(doc, L"ResizeDelta");
    s.UnitLabel = ParseXmlInt(doc, L"UnitLabel");
    code = ParseTextList(doc, s);
    if (code != 0) {
        LOG_ERR(L"Error ocurred during ParseTextList (" + s.Filename + L")");
        return code;
    }
    ParseKeywordList(doc, s);
    code = ParseCollectionList(doc, s);
    if (code != 0) {
        LOG_ERR(L"Error ocurred during ParseCollectionList (" + s.Filename + L")");
        return code;
    }
    ParseRegionList(doc, s);
    return 0;
}

int CSymbolDictionary::ParseRingInfo(XmlCursor& doc, CSymbol& s)
{
    const int order = ParseXmlInt(doc, L"RingOrder");
    if (order < 0) {
        LOG_ERR(L"RingOrder should be > 0 but found: " + std::to_wstring(order));
        return kRingInvalid;
    }
    const std::wstring prev = ParseXmlString(doc, L"RingFilenamePrev");
    const std::wstring next = ParseXmlString(doc, L"RingFilenameNext");
    const int ringOnly = ParseXmlInt(doc, L"RingOnly");
    if (prev.empty() != next.empty()) {
        LOG_ERR(L"Symbol has mismatched RingFilenamePrev/Next");
        return kRingInvalid;
    }
    if (prev.empty() && order != 0) {
        LOG_ERR(L"Symbol has RingOrder set but no RingFilenamePrev/Next specified");
        return kRingInvalid;
    }
    s.RingOnly = ringOnly != 0;
    s.RingOrder = order;
    s.RingFilePrev = prev;
    s.RingFileNext = next;
    return 0;
}

int CSymbolDictionary::ParseTextList(XmlCursor& doc, CSymbol& s)
{
    if (!doc.FindElem(L"TextList") || !doc.IntoElem()) {
        LOG_ERR(L"TextList is missing or invalid and is required");
        return kElementMissing;
    }
    const std::wstring& locale = m_context->GetLocale();
    int result = 0;
    std::wstring desc, text, name, defDesc, defText, defName;
    while (doc.FindElem(L"Text")) {
        const std::wstring lang = doc.GetAttrib(L"lang");
        if (lang.empty()) {
            LOG_ERR(L"XML SymbolMetadata parse error - Attribute: [lang] not found or empty");
            result = kAttributeEmpty;
            break;
        }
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
    if (name.empty()) {
        LOG_ERR(L"XML SymbolMetadata parse error - Attribute: [loc_name] not found or empty for specified locale and "
                L"default locale");
        return kAttributeEmpty;
    }
    s.Description = desc;
    s.SymbolText = text;
    s.SetName(name);
    return result;
}

void CSymbolDictionary::ParseKeywordList(XmlCursor& doc, CSymbol& s)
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

int CSymbolDictionary::ParseCollectionList(XmlCursor& doc, CSymbol& s)
{
    if (!doc.FindElem(L"CollectionList") || !doc.IntoElem()) {
        LOG_ERR(L"CollectionList is missing or invalid and is required");
        return kElementMissing;
    }
    while (doc.FindElem(L"Collection")) {
        std::wstring id = doc.GetData();
        if (id.empty()) {
            LOG_WRN(L"Collection is missing - Substituting default");
            id = L"Unknown";
        }
        s.Collections.insert(id);
    }
    doc.OutOfElem();
    return 0;
}

void CSymbolDictionary::ParseRegionList(XmlCursor& doc, CSymbol& s)
{
    if (!doc.FindElem(L"RegionList") || !doc.IntoElem())
        return;
    while (doc.FindElem(L"Region")) {
        std::wstring id = doc.GetData();
        if (id.empty()) {
            LOG_WRN(L"Region is missing - Substituting default");
            id = L"All";
        }
        s.Regions.insert(id);
    }
    doc.OutOfElem();
}

int CSymbolDictionary::ParseSymbolAttributes(XmlCursor& doc, const std::shared_ptr<CSymbol>& symbol, bool runtime)
{
    std::vector<std::wstring> paths;
    paths.reserve(8);
    const int result = ParseInstanceList(doc, paths, *symbol, runtime);
    if (result == 0) {
        AddSymbols(symbol, std::move(paths));
        return 0;
    }
    LOG_ERR(L"Error parsing symbol file: " + symbol->Filename);
    return result;
}

int CSymbolDictionary::ParseInstanceList(XmlCursor& doc, std::vector<std::wstring>& paths, CSymbol& s, bool runtime)
{
    if (!doc.FindElem(L"InstanceList") || !doc.IntoElem()) {
        LOG_ERR(L"XML SymbolMetadata parse error - <InstanceList> not found");
        return kNoSymbolPath;
    }
    const bool canonical = m_config && m_config->DictReadsCanonical;
    int code = 0;
    while (doc.FindElem(L"Instance")) {
        const std::wstring app = doc.GetAttrib(L"app");
        if (app.empty()) {
            LOG_ERR(L"XML SymbolMetadata parse error - Attribute: [app] not found or empty");
            code = kAttributeEmpty;
            break;
        }
        if (canonical)
            s.Products.insert(app);
        const std::wstring diagram = doc.GetAttrib(L"diagram");
        const std::wstring layer = doc.GetAttrib(L"layer");
        const std::wstring tree = doc.GetAttrib(L"tree");
        if (diagram.empty()) {
            LOG_ERR(L"XML SymbolMetadata parse error - Attribute: [diagram] not found or empty");
            code = kAttributeEmpty;
            break;
        }
        if (layer.empty()) {
            LOG_ERR(L"XML SymbolMetadata parse error - Attribute: [layer] not found or empty");
            code = kAttributeEmpty;
            break;
        }
        if (tree.empty()) {
            LOG_ERR(L"XML SymbolMetadata parse error - Attribute: [tree] not found or empty");
            code = kAttributeEmpty;
            break;
        }
        std::vector<std::wstring> labels;
        if (!runtime) {
            GetSymbolTreeFromMap(tree, labels);
            if (labels.empty()) {
                LOG_ERR(L"XML SymbolTree error - Unable to obtain SymbolTree from SymbolTrees for key: " + tree);
                code = kTreeKeyUnknown;
                break;
            }
        }
        if (s.SymbolName.empty()) {
            LOG_ERR(L"XML SymbolMetadata parse error - SymbolName is empty");
            code = kNoSymbolPath;
            break;
        }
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
    if (paths.empty())
        return kNoSymbolPath;
    return code;
}
