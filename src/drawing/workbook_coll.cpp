/*
 * Holds workbooks in an owned, ordered list that is stored in and loaded from an archive, and adds
 * the ordering, labelling and export of attachments on top of it. An attachment is a workbook
 * found by its property 60, sorted into kinds by property 82 and placed within its kind by
 * property 92. Moves, exhibit labels and the XML and JSON output all start from the one sorted
 * guid list, so a change of order shows in each of them. The free functions walk the scenes of a
 * single workbook and append what they find to the caller's list.
 */
#include "drawing/workbook_coll.h"

#include <algorithm>
#include <cstdio>

#include "core/res_string.h"
#include "core/search_data.h"
#include "core/resource_path.h"
#include "core/text_util.h"
#include "drawing/strm_wrap_drawing.h"
#include "platform/xml/xml_cursor.h"
#include "platform/archive/archive.h"

IMPLEMENT_SERIAL(kEvidLink, CObject, 1)
IMPLEMENT_DYNAMIC(kWrkBkColl, CObject)
IMPLEMENT_DYNAMIC(kAttachColl, kWrkBkColl)

namespace {

// Reads leading digits, so "12abc" gives 12. Empty, non-numeric or overflowing text gives 0, which
// means callers cannot tell a stored 0 from a missing value.
int WorkbookCollToInt(const std::wstring& text)
{
    try {
        return std::stoi(text);
    } catch (...) {
        return 0;
    }
}

std::wstring FileNamePart(const std::wstring& path)
{
    size_t at = path.find_last_of(L"\\/");
    return at == std::wstring::npos ? path : path.substr(at + 1);
}

}  // namespace

// ---- evidence links -----------------------------------------------------------------

void kEvidLink::Serialize(CArchive& ar)
{
    // Each part is preceded by a byte that is read and dropped on load. The number of path values
    // is not stored, so its length and the order of the fields must stay the same on both sides or
    // older archives are misread.
    if (ar.IsStoring()) {
        SerializeByte(ar, 1);
        ar.WriteString(text);
        SerializeByte(ar, 1);
        for (int32_t v : path)
            ar << v;
        return;
    }
    SerializeByte(ar, 0);
    text = ar.ReadString();
    SerializeByte(ar, 0);
    for (int32_t& v : path)
        v = ar.ReadValue<int32_t>();
}

// Looks only at scenes of types 2 to 5. New links go after those already in the list, which is not
// cleared, and the list owns them.
void CollectSymbolEvidenceLinks(kWrkBk& workbook, std::vector<std::unique_ptr<kEvidLink>>& links)
{
    for (kDrawing* d : workbook.GetScenes()) {
        int type = d->GetSceneType();
        if (type < 2 || type > 5)
            continue;
        for (kLayer* l : d->GetLayers()) {
            std::vector<std::pair<std::wstring, std::array<int32_t, 4>>> found;
            l->CollectEvidenceLinks(d->GetId(), found);
            for (auto& [text, path] : found)
                links.push_back(std::make_unique<kEvidLink>(text, path));
        }
    }
}

// ---- workbook collection ------------------------------------------------------------

kWrkBkColl::~kWrkBkColl() = default;

void kWrkBkColl::RemoveAll()
{
    m_books.clear();
    ChangeCount = 0;
}

// Loading appends to the list, so callers empty it first. Objects that come back null are dropped,
// which can leave fewer workbooks than the stored count.
void kWrkBkColl::SerializeList(CArchive& ar, uint8_t schema)
{
    if (ar.IsStoring()) {
        ar.WriteCount(m_books.size());
        for (auto& b : m_books)
            ar.WriteObject(b.get());
        return;
    }
    size_t n = ar.ReadCount(1);
    for (size_t i = 0; i < n; ++i) {
        auto b = ar.ReadObject<kWrkBk>();
        if (b)
            m_books.push_back(std::move(b));
    }
    // Schema 2 archives carry a further list of 8-byte records after the workbooks. They are read
    // and discarded so that the archive stands at whatever follows.
    if (schema == 2) {
        size_t retired = ar.ReadCount(8);
        (void)ar.ReadBlock(retired * 8);
    }
}

void kWrkBkColl::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        SerializeByte(ar, kSchema);
        SerializeList(ar, kSchema);
        return;
    }
    // Clearing also resets ChangeCount, and reading the list does not raise it, so a freshly
    // loaded collection starts at 0.
    RemoveAll();
    SerializeList(ar, SerializeByte(ar, 0));
}

// The first match in list order wins. When nothing matches, found keeps the value the caller gave
// it.
bool kWrkBkColl::FindByProperty(uint16_t id, const std::wstring& value, kWrkBk*& found) const
{
    for (auto& b : m_books)
        if (b->GetProperty(id) == value) {
            found = b.get();
            return true;
        }
    return false;
}

// Removes the first match and destroys the workbook, so pointers to it become invalid.
// neighbourGuid receives property 60 of the following workbook, or of the preceding one when the
// last was removed: from A, B, C, removing B gives C and removing C gives B. It is empty when the
// only workbook goes, and has no use when the result is false.
bool kWrkBkColl::RemoveWorkbookByProperty(uint16_t id, const std::wstring& value, std::wstring& neighbourGuid)
{
    ++ChangeCount;
    neighbourGuid.clear();
    for (size_t i = 0; i < m_books.size(); ++i) {
        if (m_books[i]->GetProperty(id) != value) {
            neighbourGuid = m_books[i]->GetProperty(60);
            continue;
        }
        // Must be read before the erase, which shifts the later workbooks down by one.
        if (i + 1 < m_books.size())
            neighbourGuid = m_books[i + 1]->GetProperty(60);
        m_books.erase(m_books.begin() + long(i));
        ++ChangeCount;
        return true;
    }
    return false;
}

// Takes ownership of the pointer. A position of 0 or less inserts at the front, and one at or
// beyond the size appends.
bool kWrkBkColl::InsertAt(kWrkBk* workbook, int position)
{
    std::unique_ptr<kWrkBk> b(workbook);
    if (position <= 0)
        m_books.insert(m_books.begin(), std::move(b));
    else if (size_t(position) < m_books.size())
        m_books.insert(m_books.begin() + position, std::move(b));
    else
        m_books.push_back(std::move(b));
    ++ChangeCount;
    return true;
}

// ---- form groups --------------------------------------------------------------------

void BuildFormGroupList(const kWrkBk& workbook, std::vector<kFormGroup>& groups)
{
    // The first form of a group supplies all its settings; later forms with the same name,
    // ignoring case, are skipped. Entries already in the caller's list count as seen too.
    for (kDrawing* f : workbook.GetForms()) {
        std::wstring name = f->GetProperty(77);
        if (name.empty())
            continue;
        if (std::any_of(groups.begin(), groups.end(),
                        [&](const kFormGroup& g) { return EqualsNoCase(g.groupName, name); }))
            continue;
        kFormGroup g;
        g.showInManager = (f->DrawingFlags & 0x2) ? 1 : 0;
        g.formName = f->GetName();
        g.groupName = name;
        g.label = f->GetProperty(75).empty() ? name : f->GetProperty(75);
        g.occursMin = WorkbookCollToInt(f->GetProperty(1012));
        g.occursMax = WorkbookCollToInt(f->GetProperty(1013));
        g.occursDefault = WorkbookCollToInt(f->GetProperty(1021));
        // A missing, unreadable or zero priority becomes 9999, while 5 stays 5.
        int prio = WorkbookCollToInt(f->GetProperty(1014));
        g.orderPriority = prio == 0 ? 9999 : prio;
        groups.push_back(std::move(g));
    }
}

// Groups are told apart by the number in property 78, not by name, so two groups sharing a name
// but not a number each get an entry. Scenes whose number is 0 or missing belong to none.
void BuildActiveFormGroups(const kWrkBk& workbook, std::vector<kActiveFormGroup>& groups)
{
    for (kDrawing* d : workbook.GetScenes()) {
        int id = WorkbookCollToInt(d->GetProperty(78));
        if (id == 0 || std::any_of(groups.begin(), groups.end(),
                                   [&](const kActiveFormGroup& g) { return g.groupId == id; }))
            continue;
        groups.push_back({id, d->GetProperty(77), L"", {}});
    }
}

// ---- attachments --------------------------------------------------------------------

int kAttachColl::SceneTypeOf(const kWrkBk& w)
{
    // The kind comes from the workbook's own property, not from its scenes; 0 means none is set.
    return WorkbookCollToInt(w.GetProperty(82));
}

void kAttachColl::RemoveAll()
{
    kWrkBkColl::RemoveAll();
}

void kAttachColl::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        SerializeByte(ar, kSchema);
        SerializeList(ar, kSchema);
        return;
    }
    RemoveAll();
    uint8_t schema = SerializeByte(ar, 0);
    SerializeList(ar, schema);
    // Archives up to schema 3 get property 82 from the type of their first scene. Without it their
    // attachments would read as type 0 and be left out of every list by kind.
    if (schema <= 3)
        for (auto& b : m_books)
            if (kDrawing* first = b->GetSceneAt(0)) {
                int type = first->GetSceneType();
                if (type != 0)
                    b->SetProperty(82, std::to_wstring(type));
            }
}

kWrkBk* kAttachColl::FindByGuid(const std::wstring& guid) const
{
    // An empty guid would otherwise match a workbook whose property 60 is empty.
    if (guid.empty())
        return nullptr;
    for (auto& b : m_books)
        if (b->GetProperty(60) == guid)
            return b.get();
    return nullptr;
}

// Sorts by property 92; attachments without an index get 900000 plus their place among those of
// the kind, so they follow normally numbered ones in list order. With A at index 2, B without one
// and C at index 1, the keys start 000002, 900001 and 000001, giving C, A, B.
std::vector<std::wstring> kAttachColl::GetOrderedGuids(int sceneType) const
{
    std::vector<std::pair<std::wstring, std::wstring>> keyed;  // key, guid
    int taking = 0;
    for (auto& b : m_books) {
        std::wstring guid = b->GetProperty(60);
        if (SceneTypeOf(*b) != sceneType || guid.empty())
            continue;
        int index = WorkbookCollToInt(b->GetProperty(92));
        int key = index != 0 ? index : 900000 + taking;
        ++taking;
        wchar_t num[32];
        // Keys are compared as text, so the zero padding is what puts 2 before 10. The guid
        // appended to the number settles equal indexes.
        std::swprintf(num, 32, L"%06d", key);
        keyed.push_back({num + guid, guid});
    }
    std::stable_sort(keyed.begin(), keyed.end(), [](auto& a, auto& b) { return a.first < b.first; });
    std::vector<std::wstring> out;
    for (auto& k : keyed)
        out.push_back(k.second);
    return out;
}

// Positions are written from 1, because an index of 0 reads as unset. Attachments of this kind
// missing from guids get 999999 and sort behind the rest, among themselves by guid; other kinds
// are untouched.
void kAttachColl::ApplyOrder(int sceneType, const std::vector<std::wstring>& guids)
{
    for (auto& b : m_books) {
        std::wstring guid = b->GetProperty(60);
        if (SceneTypeOf(*b) != sceneType || guid.empty())
            continue;
        auto it = std::find(guids.begin(), guids.end(), guid);
        b->SetProperty(92, std::to_wstring(it == guids.end() ? 999999 : int(it - guids.begin()) + 1));
    }
}

void kAttachColl::MoveAttachment(const std::wstring& guid, int delta)
{
    kWrkBk* w = FindByGuid(guid);
    if (!w)
        return;
    int type = SceneTypeOf(*w);
    if (type == 0)
        return;
    std::vector<std::wstring> list = GetOrderedGuids(type);
    auto it = std::find(list.begin(), list.end(), guid);
    if (it == list.end())
        return;
    long d = long(it - list.begin());
    // The deltas -32767 and 32767 are markers for a jump to the first and last place; other values
    // are relative steps.
    long target = delta == -32767 ? 0 : delta == 32767 ? long(list.size()) - 1 : d + delta;
    // A move past either end leaves the order as it is.
    if (target < 0 || target >= long(list.size()))
        return;
    // Since the entry is taken out first, target is its final index: moving B by 1 in A, B, C, D
    // gives A, C, D and then A, C, B, D.
    list.erase(it);
    list.insert(list.begin() + target, guid);
    ApplyOrder(type, list);
}

// The label is worked out from the current order and not stored, so moving one attachment can
// relabel others. An unknown guid gives an empty label.
std::wstring kAttachColl::GetExhibitLabel(const std::wstring& guid, bool withFileName) const
{
    kWrkBk* w = FindByGuid(guid);
    if (!w)
        return {};
    int type = SceneTypeOf(*w);
    std::vector<std::wstring> list = GetOrderedGuids(type);
    auto it = std::find(list.begin(), list.end(), guid);
    if (it == list.end())
        return {};
    return ExhibitLabelAt(type, int(it - list.begin()), *w, withFileName);
}

std::wstring kAttachColl::ExhibitLabelAt(int type, int i, const kWrkBk& w, bool withFileName)
{
    // Type 10 is numbered from 1, with the file name added on request; the other kinds get
    // letters.
    if (type == 10) {
        std::wstring label = std::to_wstring(i + 1);
        std::wstring file = w.GetProperty(8);
        if (withFileName && !file.empty())
            label += L" - " + FileNamePart(file);
        return label;
    }
    // The localised strings define how many letters there are. A count that is not a positive
    // number gives an empty label, which also keeps the remainder and division below from dividing
    // by zero.
    std::wstring countText = LoadLocalizedString(L"ExhibitLabel", L"Count", L"Count");
    int count = WorkbookCollToInt(countText);
    if (count <= 0)
        return {};
    std::wstring key = std::to_wstring(i % count + 1);
    std::wstring letter = LoadLocalizedString(L"ExhibitLabel", key, key);
    std::wstring label;
    // The letter is repeated once more for each full pass through the set. With a count of 26 and
    // B as the second letter, i = 27 gives key 2 and two rounds: BB.
    for (int n = 0; n <= i / count; ++n)
        label += letter;
    return label;
}

std::wstring kAttachColl::ImagesToXml() const
{
    std::wstring xml = L"<AllForm><ImageBody>";
    for (const std::wstring& guid : GetOrderedGuids(10))
        xml += L"<Image><Thumbnail datatype=\"fiEvidLink\"><imageGuid>" + XmlCursor::EscapeText(guid)
            + L"</imageGuid></Thumbnail></Image>";
    return xml + L"</ImageBody></AllForm>";
}

// Appends to an existing array; any other value is replaced by an empty array. Attachments without
// scenes are left out but still take up a place in the labels, so if the second of three images
// has none, the output shows 1 and 3.
void kAttachColl::ToJson(int sceneType, JsonValue& array, JsonDocument::AllocatorType& allocator) const
{
    if (!array.IsArray())
        array.SetArray();
    for (const std::wstring& guid : GetOrderedGuids(sceneType)) {
        kWrkBk* w = FindByGuid(guid);
        if (!w || w->GetScenes().empty())
            continue;
        const std::wstring label = GetExhibitLabel(guid, false);
        JsonValue item(rapidjson::kObjectType);
        // Passing the allocator makes the value copy the text, which is needed because label ends
        // with each pass of the loop.
        item.AddMember(L"id", JsonValue(guid.c_str(), rapidjson::SizeType(guid.size()), allocator), allocator);
        item.AddMember(L"label", JsonValue(label.c_str(), rapidjson::SizeType(label.size()), allocator), allocator);
        array.PushBack(item, allocator);
    }
}

// Gathers and sorts the entries before writing, so when there are none it returns false with xml
// untouched. Every IntoElem is matched by an OutOfElem, which leaves the cursor at the level where
// it started.
bool kAttachColl::WriteOtherAttachmentsIndex(XmlCursor& xml) const
{
    struct Entry {
        std::wstring name, type, size;
    };
    std::vector<Entry> entries;
    for (const std::wstring& guid : GetOrderedGuids(11)) {
        kWrkBk* w = FindByGuid(guid);
        if (!w)
            continue;
        for (kDrawing* scene : w->GetScenes()) {
            auto* file = dynamic_cast<kStrmWrapDrawing*>(scene);
            if (!file)
                continue;
            Entry e{file->GetName(), file->GetProperty(1501), file->GetProperty(1503)};
            // The scene name may be a path; it is cut to the file name, or kept whole when SetPath
            // refuses it.
            kResourcePath location;
            if (location.SetPath(e.name))
                e.name = location.GetFileName();
            if (!e.name.empty()) {
                // Inserting before the first greater name keeps the list sorted without regard to
                // case, and equal names stay in attachment order.
                auto at = std::find_if(entries.begin(), entries.end(),
                                       [&](const Entry& x) { return GlobalUtil::CompareNoCase(x.name, e.name) > 0; });
                entries.insert(at, std::move(e));
            }
            // Only the first file scene of a workbook is considered, even if its name turned out
            // empty.
            break;
        }
    }
    if (entries.empty())
        return false;
    xml.AddElem(L"AllForm");
    xml.IntoElem();
    xml.AddElem(L"AttachmentIndex");
    xml.IntoElem();
    for (const Entry& e : entries) {
        xml.AddElem(L"Item");
        xml.IntoElem();
        for (auto [tag, value] : {std::pair{L"FileName", &e.name}, {L"FileType", &e.type}, {L"FileSize", &e.size}}) {
            xml.AddElem(tag);
            xml.SetAttrib(L"datatype", L"fiText");
            xml.IntoElem();
            xml.AddElem(L"value", *value);
            xml.OutOfElem();
        }
        xml.OutOfElem();
    }
    xml.OutOfElem();
    xml.OutOfElem();
    return true;
}

// Covers attachments of all kinds and passes each scene a location made of the prefix and the
// workbook's property 17.
uint32_t kAttachColl::Search(kSearchData& data, const std::wstring& prefix) const
{
    uint32_t hits = 0;
    for (const auto& w : Workbooks()) {
        const std::wstring where = prefix + L"|Attachments|" + w->GetProperty(17);
        for (kDrawing* scene : w->GetScenes())
            hits += scene->Search(data, where);
    }
    return hits;
}

// Takes the first fiCombo shape with a non-empty property 1120 on the first scene named "Image
// Metadata"; later scenes of that name are not tried. The three outputs change only when the
// result is true.
bool kAttachColl::GetImageClassification(const std::wstring& guid, std::wstring& editTable, std::wstring& code,
                                         std::wstring& text) const
{
    kWrkBk* w = FindByGuid(guid);
    if (!w)
        return false;
    for (kDrawing* scene : w->GetScenes()) {
        if (scene->GetName() != L"Image Metadata")
            continue;
        for (kLayer* layer : scene->GetLayers())
            for (kShape* s : layer->GetShapes().Shapes())
                if (IsKindOfNamed(*s, "fiCombo") && !s->GetProperty(1120).empty()) {
                    editTable = s->GetProperty(63);
                    code = s->GetProperty(68);
                    text = s->GetProperty(69);
                    return true;
                }
        return false;
    }
    return false;
}

bool kAttachColl::OpenAttachmentInShell(
    const std::wstring& guid,
    const std::function<bool(std::wstring_view, std::wstring_view, std::ostream&, std::wstring&)>& reader) const
{
    kWrkBk* w = FindByGuid(guid);
    // The cast gives null when the first scene is not a wrapped file, so such attachments return
    // false just as an unknown guid does.
    auto* file = w ? dynamic_cast<kStrmWrapDrawing*>(w->GetSceneAt(0)) : nullptr;
    return file && file->OpenInShell(reader) != 0;
}

// Only the first scene is examined and it must be of type 10. Both outputs point to objects inside
// the workbook, and they are left unchanged when the result is false.
bool FindAnnotatedImage(kWrkBk& workbook, kDrawing*& scene, kShape*& image)
{
    kDrawing* first = workbook.GetSceneAt(0);
    if (!first || first->GetSceneType() != 10)
        return false;
    for (kLayer* layer : first->GetLayers())
        for (kShape* s : layer->GetShapes().Shapes())
            if (IsKindOfNamed(*s, "kImage")) {
                scene = first;
                image = s;
                return true;
            }
    return false;
}
