#include <gtest/gtest.h>

#include <fstream>

#include "core/res_string.h"
#include "drawing/strm_wrap_drawing.h"
#include "drawing/workbook_coll.h"
#include "platform/xml/xml_cursor.h"
#include "shapes/broadcast.h"
#include "tests/support/temp_dir.h"

namespace {

kWrkBk* Attachment(const std::wstring& guid, int type, const std::wstring& index = L"")
{
    auto* w = new kWrkBk();
    w->SetProperty(60, guid);
    w->SetProperty(82, std::to_wstring(type));
    w->SetProperty(92, index);
    auto* first = new kDrawing(L"First", DgmScale());
    first->SetProperty(82, L"10");
    w->Scenes().AddTail(first);
    return w;
}

std::wstring Join(const std::vector<std::wstring>& v)
{
    std::wstring s;
    for (auto& x : v)
        s += x + L",";
    return s;
}

template <class T>
std::vector<uint8_t> Save(T& obj)
{
    CArchive ar;
    obj.Serialize(ar);
    return ar.TakeStoredBytes();
}

}  // namespace

TEST(WorkbookColl, RemoveReportsNeighbourAndInsertClamps)
{
    struct Case {
        const wchar_t* remove;
        const wchar_t* neighbour;
        bool found;
    } cases[] = {{L"B", L"C", true}, {L"C", L"B", true}, {L"X", L"C", false}};
    for (const Case& c : cases) {
        kWrkBkColl coll;
        for (const wchar_t* g : {L"A", L"B", L"C"})
            coll.InsertAt(Attachment(g, 10), 99);
        std::wstring neighbour;
        EXPECT_EQ(coll.RemoveWorkbookByProperty(60, c.remove, neighbour), c.found);
        EXPECT_EQ(neighbour, c.neighbour);
        EXPECT_EQ(coll.ChangeCount, c.found ? 5 : 4);
    }
    kWrkBkColl one;
    one.InsertAt(Attachment(L"A", 10), 0);
    std::wstring neighbour = L"x";
    EXPECT_TRUE(one.RemoveWorkbookByProperty(60, L"A", neighbour));
    EXPECT_TRUE(neighbour.empty());
    one.InsertAt(Attachment(L"A", 10), 0);
    one.InsertAt(Attachment(L"B", 10), -5);
    EXPECT_EQ(one.Workbooks()[0]->GetProperty(60), L"B");
}

TEST(WorkbookColl, SchemaTwoSkipsRetiredLinksAndRoundTrips)
{
    kWrkBkColl coll;
    coll.InsertAt(Attachment(L"A", 10), 0);
    std::vector<uint8_t> bytes = Save(coll);
    // Schema 2: the same list followed by two retired 8-byte entries.
    std::vector<uint8_t> v2 = bytes;
    v2[0] = 2;
    v2.push_back(2);  // count as a 16-bit word
    v2.push_back(0);
    v2.insert(v2.end(), 16, 0xAB);
    kWrkBkColl back;
    CArchive in{std::span<const uint8_t>(v2)};
    back.Serialize(in);
    EXPECT_EQ(in.BytesLeft(), 0u);
    ASSERT_EQ(back.Workbooks().size(), 1u);
    EXPECT_EQ(Save(back), bytes);
}

TEST(AttachColl, OrderMovesAndLabels)
{
    kAttachColl coll;
    coll.InsertAt(Attachment(L"g1", 10), 99);
    coll.InsertAt(Attachment(L"g2", 10, L"999999"), 99);
    coll.InsertAt(Attachment(L"g3", 10, L"2"), 99);
    coll.InsertAt(Attachment(L"g4", 11), 99);
    EXPECT_EQ(Join(coll.GetOrderedGuids(10)), L"g3,g1,g2,");

    coll.MoveAttachment(L"g1", 1);
    EXPECT_EQ(Join(coll.GetOrderedGuids(10)), L"g3,g2,g1,");
    EXPECT_EQ(coll.FindByGuid(L"g1")->GetProperty(92), L"3");
    // Past either end: nothing changes.
    coll.MoveAttachment(L"g1", 1);
    coll.MoveAttachment(L"g3", -1);
    EXPECT_EQ(Join(coll.GetOrderedGuids(10)), L"g3,g2,g1,");
    coll.MoveAttachment(L"g1", -32767);
    EXPECT_EQ(Join(coll.GetOrderedGuids(10)), L"g1,g3,g2,");

    coll.FindByGuid(L"g2")->SetProperty(8, L"C:\\photos\\p.jpg");
    EXPECT_EQ(coll.GetExhibitLabel(L"g2", false), L"3");
    EXPECT_EQ(coll.GetExhibitLabel(L"g2", true), L"3 - p.jpg");
    EXPECT_EQ(coll.GetExhibitLabel(L"g4", false), L"");  // no [ExhibitLabel] Count

    SetLocalizedStringLoader([](std::wstring_view section, std::wstring_view key, std::wstring_view def) {
        if (section != L"ExhibitLabel")
            return std::wstring(def);
        if (key == L"Count")
            return std::wstring(L"2");
        return std::wstring(1, wchar_t(L'A' + std::stoi(std::wstring(key)) - 1));
    });
    for (const wchar_t* g : {L"g5", L"g6"})
        coll.InsertAt(Attachment(g, 11), 99);
    EXPECT_EQ(coll.GetExhibitLabel(L"g4", false), L"A");
    EXPECT_EQ(coll.GetExhibitLabel(L"g6", false), L"AA");
    SetLocalizedStringLoader(nullptr);
}

TEST(AttachColl, OldSchemaTakesSceneTypeFromFirstScene)
{
    kAttachColl coll;
    kWrkBk* w = Attachment(L"g", 0);
    w->SetProperty(82, L"");
    w->GetSceneAt(0)->SetProperty(82, L"10");
    coll.InsertAt(w, 0);
    std::vector<uint8_t> bytes = Save(coll);
    EXPECT_EQ(bytes[0], 4);
    bytes[0] = 3;
    kAttachColl back;
    CArchive in{std::span<const uint8_t>(bytes)};
    back.Serialize(in);
    EXPECT_EQ(back.Workbooks()[0]->GetProperty(82), L"10");
}

TEST(FormGroups, FirstFormDescribesGroupIgnoringCase)
{
    kWrkBk wb;
    for (const wchar_t* g : {L"Veh", L"VEH", L"", L"Person"}) {
        auto* f = new kDrawing(std::wstring(L"F") + g, DgmScale());
        f->SetProperty(82, L"1");
        f->SetProperty(77, g);
        wb.Scenes().AddTail(f);
    }
    wb.GetSceneAt(0)->SetProperty(78, L"4");
    wb.GetSceneAt(1)->SetProperty(78, L"4");
    wb.GetSceneAt(3)->SetProperty(78, L"5");
    std::vector<kFormGroup> groups;
    BuildFormGroupList(wb, groups);
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0].formName, L"FVeh");
    EXPECT_EQ(groups[0].orderPriority, 9999);
    std::vector<kActiveFormGroup> active;
    BuildActiveFormGroups(wb, active);
    ASSERT_EQ(active.size(), 2u);
    EXPECT_EQ(active[1].groupName, L"Person");
}

TEST(StrmWrapDrawing, FileChecksArchiveCloneAndTemporaryNames)
{
    TempDir dir("strmwrap");
    std::string empty = (dir.path() / "empty.pdf").string();
    std::ofstream(empty).close();
    kResult r;
    kStrmWrapDrawing e(L"E", DgmScale(), std::wstring(empty.begin(), empty.end()), r);
    EXPECT_TRUE(r.Failed());
    EXPECT_TRUE(e.GetPath().empty());

    std::string file = (dir.path() / "report.pdf").string();
    std::ofstream(file) << "%PDF-1.4 bytes";
    kStrmWrapDrawing w(L"W", DgmScale(), std::wstring(file.begin(), file.end()), r);
    EXPECT_TRUE(r.Succeeded());
    EXPECT_EQ(w.GetProperty(1501), L"PDF File");
    EXPECT_EQ(w.GetProperty(1503), L"1 KB");

    // Unlinked with bytes: they are archived; linked: u32 0 and the name.
    w.SetProperty(82, L"11");
    w.SetContent({1, 2, 3});
    std::vector<uint8_t> bytes = Save(w);
    kStrmWrapDrawing back;
    CArchive in{std::span<const uint8_t>(bytes)};
    back.Serialize(in);
    EXPECT_EQ(back.GetContent(), (std::vector<uint8_t>{1, 2, 3}));
    w.SetLinkedName(L"Att1");
    kStrmWrapDrawing linked;
    std::vector<uint8_t> lb = Save(w);
    CArchive lin{std::span<const uint8_t>(lb)};
    linked.Serialize(lin);
    EXPECT_TRUE(linked.GetContent().empty());
    EXPECT_EQ(linked.GetLinkedName(), L"Att1");

    std::unique_ptr<kShape> c(w.Clone());
    EXPECT_EQ(static_cast<kStrmWrapDrawing*>(c.get())->GetLinkedName(), L"Att1");

    std::map<std::wstring, std::wstring> replaced{{L"Other", L"X"}};
    kBroadcastResources res;
    res.guidMap = &replaced;
    w.Ntfy_Broadcast(std::wstring(BroadcastCode::GuidsAttachReplaced), L"", res);
    EXPECT_EQ(w.GetLinkedName(), L"Att1");
    replaced[L"Att1"] = L"Att2";
    w.Ntfy_Broadcast(std::wstring(BroadcastCode::GuidsAttachReplaced), L"", res);
    EXPECT_EQ(w.GetLinkedName(), L"Att2");

    EXPECT_EQ(w.MakeTemporaryFileName(), L"Att2.pdf");
    w.SetLinkedName(L"../../etc/passwd");
    std::wstring name = w.MakeTemporaryFileName();
    EXPECT_EQ(name.size(), 40u);
    EXPECT_EQ(name.find(L'/'), std::wstring::npos);

    kStrmWrapDrawing unlinked;
    unlinked.SetContent({7, 8});
    std::filesystem::path out;
    ASSERT_TRUE(unlinked.ExportContentTo(dir.path(), out));
    EXPECT_EQ(out.parent_path(), dir.path());
    EXPECT_EQ(std::filesystem::file_size(out), 2u);
}

TEST(AttachColl, JsonListAndOtherAttachmentsIndex)
{
    kAttachColl coll;
    coll.InsertAt(Attachment(L"i1", 10), 99);
    coll.InsertAt(Attachment(L"i2", 10), 99);
    coll.FindByGuid(L"i2")->Scenes().DeleteAll();  // no scene: not listed
    JsonDocument json;
    JsonValue list(rapidjson::kArrayType);
    coll.ToJson(10, list, json.GetAllocator());
    ASSERT_EQ(list.Size(), 1u);
    EXPECT_EQ(std::wstring(list[0][L"id"].GetString()), L"i1");
    EXPECT_EQ(std::wstring(list[0][L"label"].GetString()), L"1");

    XmlCursor none;
    EXPECT_FALSE(coll.WriteOtherAttachmentsIndex(none));
    // Wrapped files are listed by file name, ignoring case; nameless ones are skipped.
    for (auto [guid, name, type] : {std::tuple{L"f1", L"C:\\docs\\beta.PDF", L"pdf"}, {L"f2", L"Alpha.txt", L"txt"},
                                    {L"f3", L"", L"doc"}}) {
        auto* w = new kWrkBk();
        w->SetProperty(60, guid);
        w->SetProperty(82, L"11");
        auto* file = new kStrmWrapDrawing();
        file->SetName(name);
        file->SetProperty(1501, type);
        file->SetProperty(1503, L"12");
        w->Scenes().AddTail(file);
        coll.InsertAt(w, 99);
    }
    XmlCursor xml;
    ASSERT_TRUE(coll.WriteOtherAttachmentsIndex(xml));
    std::wstring doc = xml.GetDoc();
    std::erase_if(doc, [](wchar_t c) { return c == L'\r' || c == L'\n'; });
    EXPECT_EQ(doc,
              L"<AllForm><AttachmentIndex>"
              L"<Item><FileName datatype=\"fiText\"><value>Alpha.txt</value></FileName>"
              L"<FileType datatype=\"fiText\"><value>txt</value></FileType>"
              L"<FileSize datatype=\"fiText\"><value>12</value></FileSize></Item>"
              L"<Item><FileName datatype=\"fiText\"><value>beta.PDF</value></FileName>"
              L"<FileType datatype=\"fiText\"><value>pdf</value></FileType>"
              L"<FileSize datatype=\"fiText\"><value>12</value></FileSize></Item>"
              L"</AttachmentIndex></AllForm>");
}
