/*
 * Holds the coded value lists of a case and moves them between the binary archive, ImportList XML
 * and a JSON array. Each Serialize method works in both directions, so the order of its statements
 * is the record layout. An import yields a collection with one list, or none on failure; MergeFrom
 * then clones lists with new Ids into another collection, and BuildImportListXml writes a single
 * list out again. Lists own their entries through unique pointers, so duplicating one goes through
 * Clone.
 */
#include "core/custom_list.h"

#include "core/json_util.h"
#include "core/log.h"
#include "core/text_util.h"
#include "platform/xml/xml_cursor.h"

IMPLEMENT_SERIAL(kCustomListItem, CObject, 1)
IMPLEMENT_SERIAL(kCustomListItemColl, CObject, 1)
IMPLEMENT_SERIAL(kShapeListLink, CObject, 1)
IMPLEMENT_SERIAL(kShapeListLinkColl, CObject, 1)
IMPLEMENT_SERIAL(kCustomList, CObject, 1)
IMPLEMENT_SERIAL(kCustomListColl, CObject, 2)

namespace {
// Taking pointers lets one call both store and load, which keeps the two field orders the same.
// Reordering a caller's list changes the archive format.
void SerializeTexts(CArchive& ar, std::initializer_list<std::wstring*> texts)
{
    for (std::wstring* t : texts) {
        if (ar.IsStoring())
            ar.WriteString(*t);
        else
            *t = ar.ReadString();
    }
}
} // namespace

void kCustomListItem::Serialize(CArchive& ar)
{
    SerializeByte(ar, 1);
    SerializeTexts(ar, {&id, &code, &name, &description});
}

void kCustomListItemColl::Serialize(CArchive& ar)
{
    SerializeByte(ar, 1);
    SerializeObjects<kCustomListItem>(ar, items);
}

void kShapeListLink::Serialize(CArchive& ar)
{
    // Records of schema 1 have no value0. It is skipped for them, so a newly made link keeps its
    // initial 0, and value1 follows the text directly.
    schema = SerializeByte(ar, 2);
    SerializeTexts(ar, {&text});
    if (ar.IsStoring()) {
        if (schema != 1)
            ar << value0;
        ar << value1 << value2;
    } else {
        if (schema != 1)
            ar >> value0;
        ar >> value1 >> value2;
    }
    SerializeTexts(ar, {&text1, &text2});
}

void kShapeListLinkColl::Serialize(CArchive& ar)
{
    SerializeByte(ar, 1);
    SerializeObjects<kShapeListLink>(ar, links);
}

void kCustomList::Serialize(CArchive& ar)
{
    SerializeByte(ar, 1);
    // The entries come before the list's own four texts, and the collection is serialized in place
    // rather than as an object record of its own. A list without entries therefore starts with the
    // bytes 1, 1, 0, 0: two schemas and a 16-bit count.
    items->Serialize(ar);
    SerializeTexts(ar, {&Id, &Code, &Name, &Description});
}

std::wstring kCustomList::Describe() const
{
    return L"\nId           : " + Id + L"\nCode         : " + Code + L"\nName         : " + Name +
           L"\nDescription  : " + Description + L"\n";
}

// The entries are copied one by one, so the clone shares nothing with its source. mergeFlag is not
// carried over and starts at 0 in the copy.
std::unique_ptr<kCustomList> kCustomList::Clone() const
{
    auto copy = std::make_unique<kCustomList>();
    copy->Id = Id, copy->Code = Code, copy->Name = Name, copy->Description = Description;
    for (const auto& item : items->items) {
        auto entry = std::make_unique<kCustomListItem>();
        entry->id = item->id, entry->code = item->code, entry->name = item->name;
        entry->description = item->description;
        copy->items->items.push_back(std::move(entry));
    }
    return copy;
}

void kCustomListColl::Serialize(CArchive& ar)
{
    const uint8_t schema = SerializeByte(ar, 2);
    SerializeObjects<kCustomList>(ar, lists);
    // Schema 1 ends after the lists; reading links from it would run into whatever follows the
    // collection in the archive.
    if (schema != 1)
        links->Serialize(ar);
}

// The link collection is emptied but not released, because Serialize uses the pointer without a
// check.
void kCustomListColl::DeleteAll()
{
    lists.clear();
    links->links.clear();
}

bool kCustomListColl::ContainsList(const kCustomList& list) const
{
    for (const auto& l : lists)
        if (l->Id == list.Id)
            return true;
    return false;
}

namespace CustomListMgr {

namespace {
// The field without the characters an XML document cannot carry, trimmed, so that a
// list built from it reads back the same.
std::wstring Child(XmlCursor& xml, const wchar_t* name)
{
    // Each search starts again at the first child, so the fields may come in any order and a
    // missing one does not spoil the search for the next.
    xml.ResetChildPos();
    if (!xml.FindChildElem(name))
        return {};
    std::wstring text = xml.GetChildData();
    // Surrogate values are dropped only where wchar_t has 4 bytes. With 2 bytes they come in pairs
    // that stand for real characters and must stay.
    std::erase_if(text, [](wchar_t c) {
        return (c < 0x20 && c != L'\t' && c != L'\n' && c != L'\r') || c == 0xFFFE || c == 0xFFFF ||
               (c >= 0xD800 && c <= 0xDFFF && sizeof(wchar_t) == 4);
    });
    return GlobalUtil::Trim(text);
}
} // namespace

std::shared_ptr<kCustomListColl> ImportCustomListFromXml(const std::wstring& text, std::wstring& errorText)
{
    auto result = std::make_shared<kCustomListColl>();
    errorText.clear();
    XmlCursor xml;
    if (!xml.SetDoc(text) || !xml.FindElem(L"ImportList")) {
        errorText = L"The custom list is not an ImportList document";
        return result;
    }
    xml.IntoElem();
    if (!xml.FindElem(L"Header")) {
        errorText = L"The custom list has no Header";
        return result;
    }
    auto list = std::make_unique<kCustomList>();
    list->Id = Child(xml, L"HeaderID");
    list->Code = Child(xml, L"HeaderCode");
    list->Name = Child(xml, L"HeaderName");
    list->Description = Child(xml, L"HeaderDesc");
    // The Id has been filtered and trimmed by now, so a HeaderID of blanks alone counts as
    // missing. The result is still a valid, empty collection, never null.
    if (list->Id.empty()) {
        errorText = L"The custom list has no HeaderID";
        return result;
    }
    // Going back to the start of the level finds ListItems even when it stands before Header. A
    // document without ListItems still gives a list, with no entries.
    xml.ResetMainPos();
    if (xml.FindElem(L"ListItems")) {
        xml.IntoElem();
        // Each FindElem moves on to the next ListItem, so entries keep their document order.
        // Missing fields become empty texts; an entry is not refused for them.
        while (xml.FindElem(L"ListItem")) {
            auto item = std::make_unique<kCustomListItem>();
            item->id = Child(xml, L"ListID");
            item->code = Child(xml, L"ListCode");
            item->name = Child(xml, L"ListName");
            item->description = Child(xml, L"ListDesc");
            list->items->items.push_back(std::move(item));
        }
        xml.OutOfElem();
    }
    result->lists.push_back(std::move(list));
    return result;
}

std::wstring BuildImportListXml(const kCustomList& list)
{
    if (list.Id.empty())
        return {};
    XmlCursor xml;
    xml.AddElem(L"ImportList");
    xml.IntoElem();
    xml.AddElem(L"Header");
    xml.IntoElem();
    xml.AddElem(L"HeaderID", list.Id);
    xml.AddElem(L"HeaderCode", list.Code);
    xml.AddElem(L"HeaderName", list.Name);
    xml.AddElem(L"HeaderDesc", list.Description);
    xml.OutOfElem();
    // Written even when there are no entries, because IsCustomListFile asks for the element.
    xml.AddElem(L"ListItems");
    xml.IntoElem();
    for (const auto& item : list.items->items) {
        xml.AddElem(L"ListItem");
        xml.IntoElem();
        xml.AddElem(L"ListID", item->id);
        xml.AddElem(L"ListCode", item->code);
        xml.AddElem(L"ListName", item->name);
        xml.AddElem(L"ListDesc", item->description);
        xml.OutOfElem();
    }
    return xml.GetDoc();
}

// Only the structure is checked. A file with an empty Header passes here, while the import also
// asks for a HeaderID.
bool IsCustomListFile(const std::wstring& path, std::wstring& errorText)
{
    errorText.clear();
    XmlCursor xml;
    if (!xml.Load(path)) {
        errorText = xml.GetError();
        return false;
    }
    if (!xml.FindElem(L"ImportList")) {
        errorText = L"Not a custom list file: " + path;
        return false;
    }
    xml.IntoElem();
    const bool header = xml.FindElem(L"Header");
    xml.ResetMainPos();
    const bool items = xml.FindElem(L"ListItems");
    if (!header || !items) {
        // When both parts are absent, the message names Header.
        errorText = L"The custom list file lacks its " + std::wstring(header ? L"ListItems" : L"Header") + L": " + path;
        return false;
    }
    return true;
}

// The test runs against the growing target, so of two source lists with the same Id only the first
// is added. A list already held is left as it is, its entries are not combined, and links are not
// copied.
void MergeFrom(kCustomListColl& target, const kCustomListColl& source)
{
    for (const auto& list : source.lists)
        if (!target.ContainsList(*list))
            target.lists.push_back(list->Clone());
}

} // namespace CustomListMgr

namespace CustomListMgr {

std::wstring ExportCustomListsToJson(const kCustomListColl& lists)
{
    JsonDocument doc;
    doc.SetArray();
    JsonAllocator& allocator = doc.GetAllocator();
    // Passing the allocator copies the characters into the document, so the values do not depend
    // on the strings they came from.
    auto text = [&](const std::wstring& value) { return JsonValue(value.c_str(), rapidjson::SizeType(value.size()), allocator); };
    auto addFields = [&](JsonValue& object, const std::wstring& id, const std::wstring& code, const std::wstring& name,
                         const std::wstring& description) {
        object.AddMember(L"id", text(id), allocator);
        object.AddMember(L"code", text(code), allocator);
        object.AddMember(L"name", text(name), allocator);
        object.AddMember(L"description", text(description), allocator);
        // The model records no selection.
        object.AddMember(L"selected", false, allocator);
    };
    for (const auto& list : lists.lists) {
        if (!list)
            continue;
        LOG_SCOPE(Log::INF, "CustomListMgr::ExportCustomListsToJson", L"Custom List Details: " + list->Describe());
        JsonValue entry(rapidjson::kObjectType);
        addFields(entry, list->Id, list->Code, list->Name, list->Description);
        JsonValue items(rapidjson::kArrayType);
        for (const auto& item : list->items->items) {
            if (!item)
                continue;
            JsonValue value(rapidjson::kObjectType);
            addFields(value, item->id, item->code, item->name, item->description);
            value.AddMember(L"parentId", text(list->Id), allocator);
            // PushBack and AddMember move their value and leave it null, so an object has to be
            // complete, parentId included, before it is handed on.
            items.PushBack(value, allocator);
        }
        entry.AddMember(L"items", items, allocator);
        doc.PushBack(entry, allocator);
    }
    return JsonUtil::ToJsonString(doc);
}

} // namespace CustomListMgr
