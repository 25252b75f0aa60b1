/*
 * Reads and writes the symbol library options as XML. Load fills the members through ParseConfig
 * or, when the file cannot be loaded, writes the values in memory with Save. The path has to be
 * set before either runs. The sections under Config are written in the order in which ParseConfig
 * looks for them, and m_changed marks edits that still have to reach the file.
 */
#include "symbols/symbol_config.h"

#include "core/log.h"
#include "document/xml_util.h"
#include "platform/xml/xml_cursor.h"
#include "symbols/symbol_util.h"

using XmlUtil::ParseXmlBool;

// The options are public fields, so a changed option is written here just when the caller has also
// set the flag through Changed().
CSymbolConfig::~CSymbolConfig()
{
    if (m_changed)
        Save();
}

int CSymbolConfig::Load()
{
    LOG_INF(L"Loading SymbolConfig from: " + m_filePath);
    // Pending edits are written first, since the parse below replaces the members with what the
    // file holds.
    if (m_changed)
        Save();
    XmlCursor doc;
    if (doc.Load(m_filePath)) {
        ParseConfig(doc);
        return 0;
    }
    LOG_WRN(L"XML parser load error: " + doc.GetError() + L" loading: " + m_filePath);
    // Puts a file in place for the next load, for example when there was none yet. Nothing was
    // parsed, so the members keep their values.
    Save();
    return 3;
}

void CSymbolConfig::ParseConfig(XmlCursor& doc)
{
    doc.ResetPos();
    // Without the root element nothing is assigned and the members keep their values. A missing
    // section below is logged and skipped, while the others are still looked for.
    if (!doc.FindElem(L"Config")) {
        LOG_ERR(L"XML Node not found: <Config>");
        return;
    }
    doc.IntoElem();
    if (doc.FindElem(L"AggregateViewOptions")) {
        doc.IntoElem();
        All = ParseXmlBool(doc, L"All", true);
        // Written as "Search"; files of older versions name it "Matching", read only when
        // there is no "Search".
        const XmlCursor::Mark mark = doc.GetMark();
        // The probe moves the cursor, so it is undone with the mark before the value is read by
        // whichever name applies.
        const bool hasSearch = doc.FindElem(L"Search");
        doc.GoToMark(mark);
        Search = ParseXmlBool(doc, hasSearch ? L"Search" : L"Matching", true);
        Favorite = ParseXmlBool(doc, L"Favorite", true);
        doc.OutOfElem();
    } else {
        LOG_ERR(L"XML Node not found: <AggregateViewOptions>");
    }
    if (doc.FindElem(L"SearchOptions")) {
        doc.IntoElem();
        MatchCase = ParseXmlBool(doc, L"MatchCase", false);
        IncludeDomain = ParseXmlBool(doc, L"IncludeDomain", true);
        MatchWord = ParseXmlBool(doc, L"MatchWord", false);
        doc.OutOfElem();
    } else {
        LOG_ERR(L"XML Node not found: <SearchOptions>");
    }
    if (doc.FindElem(L"DictionaryOptions")) {
        doc.IntoElem();
        SymbolFolderIn = XmlUtil::ParseXmlString(doc, L"SymbolFolderIn");
        SymbolFolderOut = XmlUtil::ParseXmlString(doc, L"SymbolFolderOut");
        DictInConvertMode = ParseXmlBool(doc, L"DictInConvertMode", false);
        DictReadsCanonical = ParseXmlBool(doc, L"DictReadsCanonical", false);
        DictWritesCanonical = ParseXmlBool(doc, L"DictWritesCanonical", false);
        DictFiltersBeforePrimary = ParseXmlBool(doc, L"DictFiltersBeforePrimary", true);
        DictReadsRuntime = ParseXmlBool(doc, L"DictReadsRuntime", true);
        DictWritesRuntime = ParseXmlBool(doc, L"DictWritesRuntime", false);
        DictCompressesRuntime = ParseXmlBool(doc, L"DictCompressesRuntime", true);
        DictLogsVerbose = ParseXmlBool(doc, L"DictLogsVerbose", false);
        doc.OutOfElem();
    } else {
        LOG_ERR(L"XML Node not found: <DictionaryOptions>");
    }
    if (doc.FindElem(L"MiscellaneousOptions")) {
        doc.IntoElem();
        TreeViewType = XmlUtil::ParseXmlInt(doc, L"TreeViewType", 0);
        DeveloperMode = ParseXmlBool(doc, L"DeveloperMode", false);
        doc.OutOfElem();
    } else {
        LOG_ERR(L"XML Node not found: <MiscellaneousOptions>");
    }
    doc.OutOfElem();
}

void CSymbolConfig::Save()
{
    XmlCursor doc;
    SymbolUtil::StartXmlDocument(doc);
    doc.AddElem(L"Config");
    doc.IntoElem();
    doc.AddElem(L"AggregateViewOptions");
    // AddChildElem hangs the values under the section added last while the cursor stays at section
    // level, so one IntoElem and one OutOfElem are enough. Flags are written as 1 or 0.
    doc.AddChildElem(L"All", All ? 1 : 0);
    doc.AddChildElem(L"Search", Search ? 1 : 0);
    doc.AddChildElem(L"Favorite", Favorite ? 1 : 0);
    doc.AddElem(L"SearchOptions");
    doc.AddChildElem(L"MatchCase", MatchCase ? 1 : 0);
    doc.AddChildElem(L"IncludeDomain", IncludeDomain ? 1 : 0);
    doc.AddChildElem(L"MatchWord", MatchWord ? 1 : 0);
    doc.AddElem(L"DictionaryOptions");
    // The section element is written in either case, so that ParseConfig finds it and logs no
    // error; its options go into the file just in developer mode.
    if (DeveloperMode) {
        doc.AddChildElem(L"DictInConvertMode", DictInConvertMode ? 1 : 0);
        doc.AddChildElem(L"DictReadsCanonical", DictReadsCanonical ? 1 : 0);
        doc.AddChildElem(L"DictWritesCanonical", DictWritesCanonical ? 1 : 0);
        doc.AddChildElem(L"DictFiltersBeforePrimary", DictFiltersBeforePrimary ? 1 : 0);
        doc.AddChildElem(L"DictReadsRuntime", DictReadsRuntime ? 1 : 0);
        doc.AddChildElem(L"DictWritesRuntime", DictWritesRuntime ? 1 : 0);
        doc.AddChildElem(L"DictCompressesRuntime", DictCompressesRuntime ? 1 : 0);
    }
    doc.AddElem(L"MiscellaneousOptions");
    doc.AddChildElem(L"TreeViewType", TreeViewType);
    doc.AddChildElem(L"DeveloperMode", DeveloperMode ? 1 : 0);
    doc.OutOfElem();
    if (!doc.Save(m_filePath))
        LOG_ERR(L"XML parser save error: " + doc.GetError() + L" saving: " + m_filePath);
    m_changed = false;
}
