// The user's symbol collection and region configurations.
#include "core/file_util.h"
#include "core/log.h"
#include "symbols/symbol_context.h"
#include "symbols/symbol_mgr.h"

using SymbolUtil::Join;

namespace {

// Just the exact text 1 counts as set, so an empty value, 0 or true all read as false.
bool IsOne(const std::wstring& v) { return v == L"1"; }
const wchar_t* Flag(bool b) { return b ? L"1" : L"0"; }

// Empties the manager's document on every way out.
struct ClearOnExit {
    // A reference to the cursor that the manager's loaders share; the cursor must outlive the
    // guard.
    XmlCursor& doc;
    ~ClearOnExit() { doc.SetDoc(L""); }
};

} // namespace

std::wstring CSymbolMgr::GetUserCollectionConfigPath() const
{
    return Join(m_context->GetUserDataFolder(), L"SymbolCollectionConfig.xml");
}

std::wstring CSymbolMgr::GetCanonicalCollectionsPath() const
{
    return Join(Join(m_context->GetSymbolFolderIn(), L"Config"), L"SymbolCollectionsCanonical.xml");
}

std::wstring CSymbolMgr::GetUserRegionConfigPath() const
{
    return Join(m_context->GetUserDataFolder(), L"SymbolRegionConfig.xml");
}

std::wstring CSymbolMgr::GetDefaultRegionConfigPath() const
{
    return Join(Join(m_context->GetSymbolFolderIn(), L"Config"), L"SymbolRegionConfig.xml");
}

// Fills m_collections from the user's file, which is first made from the canonical list if it does
// not exist. The set is emptied at the start and filled one collection at a time, so after a false
// return it may be empty or hold the collections that came before the bad one.
bool CSymbolMgr::LoadSymbolCollectionConfig()
{
    m_collections->clear();
    const std::wstring path = GetUserCollectionConfigPath();
    LOG_INF(L"Loading: " + path);
    if (!FileUtil::FileExists(path)) {
        const std::wstring canonical = GetCanonicalCollectionsPath();
        LOG_INF(path + L" does not exist so we will attempt to create it from " + canonical);
        SymbolCollectionSet parsed;
        // The canonical set carries flags for each product, so it goes through a temporary set and
        // the new user file instead of straight into m_collections.
        if (!ParseSymbolCollectionsCanonical(canonical, parsed)) {
            LOG_ERR(L"ERROR: Unable to parse: " + canonical);
            return false;
        }
        if (!CreateSymbolCollectionConfig(path, parsed)) {
            LOG_ERR(L"ERROR: Unable to create: " + path);
            return false;
        }
    }
    // Declared after the canonical parse, which uses and empties the same m_xml under its own
    // guard.
    ClearOnExit clear{m_xml};
    std::wstring reason;
    if (!SymbolUtil::IsReadableSettingsFile(path, reason)) {
        LOG_ERR(L"SymbolCollectionConfig load error: " + path);
        LOG_ERR(L"XML error message: file " + reason);
        return false;
    }
    if (!m_xml.Load(path)) {
        LOG_ERR(L"SymbolCollectionConfig load error: " + path);
        LOG_ERR(L"XML error message: " + m_xml.GetError());
        return false;
    }
    m_xml.ResetPos();
    // A SymbolCollectionInfo root is optional. The two writers below add SymbolCollectionList
    // without adding such a root, so for their files the list is searched for without descending
    // first.
    if (m_xml.FindElem(L"SymbolCollectionInfo"))
        m_xml.IntoElem();
    if (!m_xml.FindElem(L"SymbolCollectionList")) {
        LOG_ERR(L"Did not find expected <SymbolCollectionList> element in: " + path);
        return false;
    }
    m_xml.IntoElem();
    while (m_xml.FindElem(L"SymbolCollection")) {
        const std::wstring id = m_xml.GetAttrib(L"id");
        // One collection without an id, or one text without language or label, fails the whole
        // load instead of being skipped.
        if (id.empty()) {
            LOG_FTL(L"FAILURE: id attribute is empty.");
            return false;
        }
        auto collection = std::make_shared<CSymbolCollection>(id);
        collection->hidden = IsOne(m_xml.GetAttrib(L"hidden"));
        collection->active = IsOne(m_xml.GetAttrib(L"active"));
        if (!m_xml.IntoElem()) {
            LOG_FTL(L"FAILURE: XML parser error - IntoElem in <SymbolCollection> failed. ");
            return false;
        }
        if (!m_xml.FindElem(L"LocTextList")) {
            LOG_FTL(L"FAILURE: XML parser error - Missing <LocTextList> node");
            return false;
        }
        if (!m_xml.IntoElem()) {
            LOG_FTL(L"FAILURE: XML parser error - IntoElem in <LocTextList> failed.");
            return false;
        }
        while (m_xml.FindElem(L"LocText")) {
            auto text = std::make_shared<CSymbolCollection::CollectionTextElement>();
            text->lang = m_xml.GetAttrib(L"lang");
            if (text->lang.empty()) {
                LOG_FTL(L"FAILURE: XML parser error - lang attribute is empty.");
                return false;
            }
            text->label = m_xml.GetAttrib(L"loc_label");
            if (text->label.empty()) {
                LOG_FTL(L"FAILURE: XML parser error - loc_label is empty.");
                return false;
            }
            // The description may be empty; it has no check, unlike the language and the label.
            text->description = m_xml.GetAttrib(L"loc_desc");
            collection->labels.push_back(std::move(text));
        }
        // The two OutOfElem calls undo the two IntoElem calls above: the first leaves LocTextList,
        // the second leaves the SymbolCollection. Unbalanced, the loop would look for the next
        // collection at the wrong level.
        m_xml.OutOfElem();
        m_collections->insert(std::move(collection));
        m_xml.OutOfElem();
    }
    return true;
}

// Adds the shipped collections to target, with their texts and their flags for each product. A
// document without a list to enter counts as success with nothing added, while a malformed
// collection returns false and leaves those before it in target.
bool CSymbolMgr::ParseSymbolCollectionsCanonical(const std::wstring& path, SymbolCollectionSet& target)
{
    LOG_INF(L"Loading: " + path);
    ClearOnExit clear{m_xml};
    // The resolved path is what gets loaded; the log lines keep the path as the caller gave it.
    if (!m_xml.Load(SymbolUtil::ResolveShippedPath(path))) {
        LOG_FTL(L"FAILURE: XML parser error: " + m_xml.GetError());
        LOG_FTL(L"Filepath: " + path);
        return false;
    }
    m_xml.ResetPos();
    // The root element may have any name, since it is entered without a look at its tag.
    m_xml.FindElem();
    m_xml.IntoElem();
    if (!m_xml.FindElem(L"SymbolCollectionList")) {
        LOG_FTL(L"FAILURE: XML parser error: Missing SymbolCollectionList node");
        return true;
    }
    if (!m_xml.IntoElem()) {
        LOG_FTL(L"FAILURE: XML parser error: IntoElem in SymbolCollectionList failed.");
        return true;
    }
    while (m_xml.FindElem(L"SymbolCollection")) {
        const std::wstring id = m_xml.GetAttrib(L"id");
        if (id.empty()) {
            LOG_FTL(L"FAILURE: XML parser error: Missing id attribute");
            return false;
        }
        auto collection = std::make_shared<CSymbolCollection>(id);
        if (!m_xml.IntoElem()) {
            LOG_FTL(L"FAILURE: XML parser error: IntoElem in SymbolCollection failed.");
            return false;
        }
        if (!m_xml.FindElem(L"LocTextList")) {
            LOG_FTL(L"FAILURE: XML parser error: Missing LocText node.");
            return false;
        }
        if (!m_xml.IntoElem()) {
            LOG_FTL(L"FAILURE: IntoElem in LocTextList failed.");
            return false;
        }
        while (m_xml.FindElem(L"LocText")) {
            auto text = std::make_shared<CSymbolCollection::CollectionTextElement>();
            text->lang = m_xml.GetAttrib(L"lang");
            if (text->lang.empty()) {
                LOG_FTL(L"FAILURE: lang attribute is empty.");
                return false;
            }
            text->label = m_xml.GetAttrib(L"loc_label");
            if (text->label.empty()) {
                LOG_FTL(L"FAILURE: XML parser error: loc_label attribute is empty");
                return false;
            }
            const std::wstring desc = m_xml.GetAttrib(L"loc_desc");
            if (!desc.empty())
                text->description = desc;
            collection->labels.push_back(std::move(text));
        }
        // Leaves LocTextList so that ProductList is looked for among the children of the
        // collection.
        m_xml.OutOfElem();
        if (!m_xml.FindElem(L"ProductList")) {
            LOG_FTL(L"FAILURE: XML parser error: Missing ProductList node.");
            return false;
        }
        m_xml.IntoElem();
        while (m_xml.FindElem(L"Product")) {
            // The element's text is the product code and its attributes are that product's flags.
            // A Product with text QWZ, hidden 0, enabled 1 and active 1 makes the collection
            // visible and active in a user file created for QWZ.
            const std::wstring code = m_xml.GetData();
            collection->SetHiddenIn(code, IsOne(m_xml.GetAttrib(L"hidden")));
            collection->SetEnabledIn(code, IsOne(m_xml.GetAttrib(L"enabled")));
            collection->SetActiveIn(code, IsOne(m_xml.GetAttrib(L"active")));
        }
        m_xml.OutOfElem();
        target.insert(std::move(collection));
        m_xml.OutOfElem();
    }
    return true;
}

namespace {

// Writes one collection at the document's current level and comes back to that level. The flags
// are parameters because creation takes them from the product's settings and saving takes them
// from the collection itself.
void AddCollection(XmlCursor& doc, const CSymbolCollection& c, bool hidden, bool active)
{
    doc.AddElem(L"SymbolCollection");
    doc.SetAttrib(L"id", c.GetId());
    doc.SetAttrib(L"hidden", Flag(hidden));
    doc.SetAttrib(L"active", Flag(active));
    doc.IntoElem();
    doc.AddElem(L"LocTextList");
    doc.IntoElem();
    for (const auto& t : c.labels) {
        doc.AddElem(L"LocText");
        doc.SetAttrib(L"lang", t->lang);
        doc.SetAttrib(L"loc_label", t->label);
        doc.SetAttrib(L"loc_desc", t->description);
    }
    doc.OutOfElem();
    doc.OutOfElem();
}

} // namespace

// Writes the first user file from the canonical set, resolved for the application code in the
// instance filter. It leaves m_collections alone; LoadSymbolCollectionConfig reads the file back
// afterwards.
bool CSymbolMgr::CreateSymbolCollectionConfig(const std::wstring& path, const SymbolCollectionSet& canonical)
{
    LOG_INF(L"Creating: " + path);
    XmlCursor doc;
    SymbolUtil::StartXmlDocument(doc);
    doc.AddElem(L"SymbolCollectionList");
    doc.IntoElem();
    const std::wstring app = m_context->InstanceFilter()[CSymbolContext::kApplication];
    for (const auto& c : canonical) {
        // A collection not enabled for this application is left out of the file. Since the
        // canonical list is consulted just when no user file exists, changing the application
        // later does not bring it back.
        if (!c->IsEnabledIn(app))
            continue;
        AddCollection(doc, *c, c->IsHiddenIn(app), c->IsActiveIn(app));
    }
    doc.OutOfElem();
    FileUtil::EnsureDir(FileUtil::GetParentPath(path));
    if (!doc.Save(path)) {
        LOG_ERR(L"XML xmlCollections save error: " + doc.GetError() + L" saving: " + path);
        return false;
    }
    return true;
}

// Writes m_collections with its present hidden and active states over the user's file. A non-empty
// build version becomes the buildver attribute, which LoadSymbolCollectionConfig does not read.
bool CSymbolMgr::SaveSymbolCollectionConfig(const std::wstring& buildVersion)
{
    const std::wstring path = GetUserCollectionConfigPath();
    LOG_INF(L"Loading: " + path);
    // A local document, so that saving does not disturb m_xml.
    XmlCursor doc;
    SymbolUtil::StartXmlDocument(doc);
    doc.AddElem(L"SymbolCollectionList");
    if (!buildVersion.empty())
        doc.SetAttrib(L"buildver", buildVersion);
    doc.IntoElem();
    for (const auto& c : *m_collections)
        AddCollection(doc, *c, c->hidden, c->active);
    doc.OutOfElem();
    FileUtil::EnsureDir(FileUtil::GetParentPath(path));
    if (!doc.Save(path)) {
        LOG_ERR(L"SymbolCollectionConfig save error: " + path);
        LOG_ERR(L"XML error message: " + doc.GetError());
        return false;
    }
    return true;
}

// Deletes the file but keeps m_collections as it is. Once the file is gone, the next load builds
// it again from the canonical list and the user's choices in it are lost.
void CSymbolMgr::RemoveSymbolCollectionConfig()
{
    const std::wstring path = GetUserCollectionConfigPath();
    LOG_INF(L"Removing: " + path);
    FileUtil::Remove(path);
}

// Fills m_regions from the user's file, with the shipped default standing in for a file that does
// not exist or has another root element. As with the collections, a false return can leave the set
// partly filled.
bool CSymbolMgr::LoadSymbolRegionConfig()
{
    m_regions->clear();
    const std::wstring path = GetUserRegionConfigPath();
    LOG_INF(L"Loading: " + path);
    const std::wstring def = SymbolUtil::ResolveShippedPath(GetDefaultRegionConfigPath());
    const wchar_t* const copyError =
        L"Error: Unable to copy the default SymbolRegionConfig.xml file to the user's profile";
    std::wstring error;
    // The copy runs just when the file does not exist. Its failure is logged without returning,
    // and the readability check below decides whether the load goes on.
    if (!FileUtil::FileExists(path) && !FileUtil::CopyFileW(def, path, error))
        LOG_ERR(copyError + error);
    ClearOnExit clear{m_xml};
    // A device or a huge file at the user's path would hold up the start.
    std::wstring reason;
    if (!SymbolUtil::IsReadableSettingsFile(path, reason)) {
        LOG_ERR(L"SymbolRegionConfig load error: " + path);
        LOG_ERR(L"XML error message: file " + reason);
        return false;
    }
    if (!m_xml.Load(path)) {
        LOG_ERR(L"SymbolRegionConfig load error: " + path);
        LOG_ERR(L"XML error message: " + m_xml.GetError());
        return false;
    }
    m_xml.ResetPos();
    // A file that loads but has no root, or a root of another name, is replaced; one that does not
    // load has already returned false above and stays on disk.
    if (!m_xml.FindElem() || m_xml.GetTagName() != L"SymbolRegionConfig") {
        // An outdated user file: the default replaces it.
        m_xml.SetDoc(L"");
        // Here a failed copy ends the load, because the file at the path is already known to be of
        // no use.
        if (!FileUtil::CopyFileW(def, path, error)) {
            LOG_ERR(copyError + error);
            return false;
        }
        if (!m_xml.Load(path)) {
            LOG_ERR(L"SymbolRegionConfig load error: " + path);
            LOG_ERR(L"XML error message: " + m_xml.GetError());
            return false;
        }
        m_xml.ResetPos();
        m_xml.FindElem();
    }
    m_xml.IntoElem();
    // A configuration without a region list, or with one that cannot be entered, is accepted and
    // leaves the set empty.
    if (!m_xml.FindElem(L"SymbolRegionList") || !m_xml.IntoElem())
        return true;
    while (m_xml.FindElem(L"SymbolRegion")) {
        const std::wstring id = m_xml.GetAttrib(L"id");
        if (id.empty()) {
            LOG_FTL(L"FAILURE: XML parser error: SymbolRegion id attribute is empty.");
            return false;
        }
        auto region = std::make_shared<CSymbolRegion>(id);
        region->active = IsOne(m_xml.GetAttrib(L"active"));
        if (!m_xml.IntoElem()) {
            LOG_FTL(L"FAILURE: XML parser error - IntoElem in <SymbolRegion> failed.");
            return false;
        }
        if (!m_xml.FindElem(L"LocTextList")) {
            LOG_FTL(L"FAILURE: XML parser error - Missing <LocTextList> node.");
            return false;
        }
        m_xml.IntoElem();
        while (m_xml.FindElem(L"LocText")) {
            auto text = std::make_shared<CSymbolRegion::RegionTextElement>();
            text->lang = m_xml.GetAttrib(L"lang");
            if (text->lang.empty()) {
                LOG_FTL(L"FAILURE: XML parser error - SymbolRegion lang attribute is empty.");
                return false;
            }
            // Regions keep a language and a label for each text; unlike collections they have no
            // description to read.
            text->label = m_xml.GetAttrib(L"loc_label");
            if (text->label.empty()) {
                LOG_FTL(L"FAILURE: XML parser error - SymbolRegion loc_label attribute is empty.");
                return false;
            }
            region->labels.push_back(std::move(text));
        }
        // Leaves LocTextList, then SymbolRegion, to be level with the next region.
        m_xml.OutOfElem();
        m_xml.OutOfElem();
        m_regions->insert(std::move(region));
    }
    return true;
}

bool CSymbolMgr::SaveSymbolRegionConfig(const std::wstring& buildVersion)
{
    const std::wstring path = GetUserRegionConfigPath();
    LOG_INF(L"Saving: " + path);
    XmlCursor doc;
    SymbolUtil::StartXmlDocument(doc);
    // This root name has to match the one LoadSymbolRegionConfig tests for; otherwise the next
    // load would take the saved file for an outdated one and overwrite it with the default.
    doc.AddElem(L"SymbolRegionConfig");
    if (!buildVersion.empty())
        doc.SetAttrib(L"buildver", buildVersion);
    doc.IntoElem();
    doc.AddElem(L"SymbolRegionList");
    doc.IntoElem();
    for (const auto& r : *m_regions) {
        doc.AddElem(L"SymbolRegion");
        doc.SetAttrib(L"id", r->GetId());
        doc.SetAttrib(L"active", Flag(r->active));
        doc.IntoElem();
        doc.AddElem(L"LocTextList");
        doc.IntoElem();
        for (const auto& t : r->labels) {
            doc.AddElem(L"LocText");
            doc.SetAttrib(L"lang", t->lang);
            doc.SetAttrib(L"loc_label", t->label);
        }
        // Closes LocTextList and SymbolRegion, so that the next region becomes a sibling and not a
        // child.
        doc.OutOfElem();
        doc.OutOfElem();
    }
    doc.OutOfElem();
    doc.OutOfElem();
    FileUtil::EnsureDir(FileUtil::GetParentPath(path));
    if (!doc.Save(path)) {
        LOG_ERR(L"SymbolRegionConfig save error: " + path);
        LOG_ERR(L"XML error message: " + doc.GetError());
        return false;
    }
    return true;
}

// Deletes the file and keeps m_regions. The next load then copies the shipped default into its
// place.
void CSymbolMgr::RemoveSymbolRegionConfig()
{
    const std::wstring path = GetUserRegionConfigPath();
    LOG_INF(L"Removing: " + path);
    FileUtil::Remove(path);
}
