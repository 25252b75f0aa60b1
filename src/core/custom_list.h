#pragma once
// Custom value lists of a case: coded entries under a list header, the set of lists of
// one case with the links between shapes and entries, and the custom-list manager's
// XML import and export ("ImportList" documents) and merge.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/archive/archive.h"
#include "platform/archive/collections.h"

class kCustomListItem : public CObject {
    DECLARE_SERIAL(kCustomListItem)
public:
    std::wstring id, code, name, description;
    int32_t mergeFlag = 0;  // work flag of the list manager; not archived
    void Serialize(CArchive& ar) override;
};

class kCustomListItemColl : public CObject {
    DECLARE_SERIAL(kCustomListItemColl)
public:
    OwnedObList<kCustomListItem> items;
    void DeleteAll() { items.clear(); }
    void Serialize(CArchive& ar) override;
};

// A link between a shape and a list entry, carried as read.
class kShapeListLink : public CObject {
    DECLARE_SERIAL(kShapeListLink)
public:
    uint8_t schema = 2;
    std::wstring text;
    int32_t value0 = 0, value1 = 0, value2 = 0;
    std::wstring text1, text2;
    void Serialize(CArchive& ar) override;
};

class kShapeListLinkColl : public CObject {
    DECLARE_SERIAL(kShapeListLinkColl)
public:
    OwnedObList<kShapeListLink> links;
    void DeleteAll() { links.clear(); }
    void Serialize(CArchive& ar) override;
};

class kCustomList : public CObject {
    DECLARE_SERIAL(kCustomList)
public:
    std::wstring Id, Code, Name, Description;
    std::unique_ptr<kCustomListItemColl> items = std::make_unique<kCustomListItemColl>();
    void Serialize(CArchive& ar) override;
    // "\n" then the four fields on lines of their own, for the log.
    std::wstring Describe() const;
    std::unique_ptr<kCustomList> Clone() const;
};

class kCustomListColl : public CObject {
    DECLARE_SERIAL(kCustomListColl)
public:
    OwnedObList<kCustomList> lists;
    std::unique_ptr<kShapeListLinkColl> links = std::make_unique<kShapeListLinkColl>();
    void Serialize(CArchive& ar) override;
    void DeleteAll();
    // A list with the same Id (exact) is held.
    bool ContainsList(const kCustomList& list) const;
};

namespace CustomListMgr {
// The lists of an "ImportList" document (Header: HeaderID, HeaderCode, HeaderName,
// HeaderDesc; ListItems/ListItem: ListID, ListCode, ListName, ListDesc, trimmed). A
// list needs a HeaderID; without one the collection is empty and errorText says why.
std::shared_ptr<kCustomListColl> ImportCustomListFromXml(const std::wstring& xml, std::wstring& errorText);
// The "ImportList" text of a list; empty for a list without an Id.
std::wstring BuildImportListXml(const kCustomList& list);
// The file is custom-list XML (an ImportList with a Header and ListItems).
bool IsCustomListFile(const std::wstring& path, std::wstring& errorText);
// Copies into target every list of source it does not hold yet.
void MergeFrom(kCustomListColl& target, const kCustomListColl& source);
// The lists for the web editor: an array with one object per list, in order, holding
// "id", "code", "name", "description" and "items", an array of the entries in order,
// each with "id", "code", "name", "description" and "parentId" (the list's id). "[]"
// when there are none. Each list is logged ("Custom List Details: ").
std::wstring ExportCustomListsToJson(const kCustomListColl& lists);
} // namespace CustomListMgr
