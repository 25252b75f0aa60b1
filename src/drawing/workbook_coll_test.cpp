/*
 * Exercises the workbook and attachment collections, the form group builders and the drawing that
 * wraps an attached file, mostly by building small workbooks, changing them and comparing
 * properties, archives or output files. Archives are made in memory, and old schemas are imitated
 * by patching the bytes of a current one before loading it. Many cases swap process-wide hooks
 * (string loaders, the shell launcher, the data folder, the drawing UI, bitmap hooks, the copy
 * pump) and put them back at their end, because a later case in the same process would otherwise
 * see them. Files go into a temporary directory, and the data folder is redirected there where
 * temporary copies are written.
 */
#include <gtest/gtest.h>

#include "core/desktop_open.h"

#include <array>
#include <ctime>
#include <optional>
#include <filesystem>
#include <fstream>

#include "core/appdata_path.h"
#include "core/res_string.h"
#include "core/search_data.h"
#include "platform/resources/icon_image.h"
#include "platform/resources/resource_library.h"
#include "platform/win32/unicode.h"
#include "drawing/drawing_test_kinds.h"
#include "drawing/drawing_ui.h"
#include "drawing/layer_tools.h"
#include "shapes/drawing_context.h"
#include "platform/storage/compound_file.h"
#include "drawing/strm_wrap_drawing.h"
#include "drawing/workbook_coll.h"
#include "platform/xml/xml_cursor.h"
#include "shapes/broadcast.h"
#include "tests/support/temp_dir.h"

namespace {

// Builds a heap workbook with guid (60), scene type (82) and order index (92), and one scene. The
// caller hands it to InsertAt, whose collection keeps its workbooks in unique_ptrs. The scene's
// own type stays "10" whatever type is passed, so a workbook of type 11 made here still holds a
// plain drawing and no wrapped file.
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

// Puts a comma after each entry, the last one too, so expected strings end in a comma and an empty
// list gives an empty string.
std::wstring Join(const std::vector<std::wstring>& v)
{
    std::wstring s;
    for (auto& x : v)
        s += x + L",";
    return s;
}

// Serializes into a default-constructed archive, which stores, and takes its bytes. It works for
// collections and drawings alike; the cases below rely on byte 0 being the schema.
template <class T>
std::vector<uint8_t> Save(T& obj)
{
    CArchive ar;
    obj.Serialize(ar);
    return ar.TakeStoredBytes();
}

}  // namespace

// Covers the guid handed back for the entry beside a removed one. Removing B from A, B, C gives
// the next one, C; removing the last, C, gives the one before it, B. A value that isn't found
// returns false but still yields the guid of the last workbook, C.
TEST(WorkbookColl, RemoveReportsNeighbourAndInsertClamps)
{
    struct Case {
        const wchar_t* remove;
        const wchar_t* neighbour;
        bool found;
    } cases[] = {{L"B", L"C", true}, {L"C", L"B", true}, {L"X", L"C", false}};
    for (const Case& c : cases) {
        kWrkBkColl coll;
        // Position 99 lies past the end and is clamped to an append, so the list is A, B, C.
        for (const wchar_t* g : {L"A", L"B", L"C"})
            coll.InsertAt(Attachment(g, 10), 99);
        std::wstring neighbour;
        EXPECT_EQ(coll.RemoveWorkbookByProperty(60, c.remove, neighbour), c.found);
        EXPECT_EQ(neighbour, c.neighbour);
        // The counter isn't simply the number of successful changes: three insertions and one
        // successful removal end at 5, and three insertions and a miss end at 4.
        EXPECT_EQ(coll.ChangeCount, c.found ? 5 : 4);
    }
    kWrkBkColl one;
    one.InsertAt(Attachment(L"A", 10), 0);
    // Preset so that the empty result below proves the call clears the string when no workbook is
    // left to name.
    std::wstring neighbour = L"x";
    EXPECT_TRUE(one.RemoveWorkbookByProperty(60, L"A", neighbour));
    EXPECT_TRUE(neighbour.empty());
    one.InsertAt(Attachment(L"A", 10), 0);
    // A negative position is clamped to the front, so B comes before A.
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
    // Byte 0 is the schema, and changing it alone makes the loader take the older path. The
    // workbook list in front of the retired part is laid out the same in both schemas, which is
    // why the current bytes can be reused.
    v2[0] = 2;
    v2.push_back(2);  // count as a 16-bit word
    // The count is stored low byte first, so 2, 0 reads as 2 and the loader has 2 x 8 = 16 bytes
    // to pass over.
    v2.push_back(0);
    v2.insert(v2.end(), 16, 0xAB);
    kWrkBkColl back;
    CArchive in{std::span<const uint8_t>(v2)};
    back.Serialize(in);
    // Zero bytes left shows that the retired entries were consumed and not just ignored; otherwise
    // whatever follows the collection in an archive would be read from the wrong place.
    EXPECT_EQ(in.BytesLeft(), 0u);
    ASSERT_EQ(back.Workbooks().size(), 1u);
    // Saving again gives the current schema without the retired part, byte for byte the same as
    // before the patch.
    EXPECT_EQ(Save(back), bytes);
}

// Follows one collection through ordering, moving and labelling. Order is kept per scene type: g4
// has type 11 and so does not appear among the images. With indexes empty, 999999 and 2 for g1, g2
// and g3, the order starts as g3, g1, g2, so a missing index sorts behind a small one.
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
    // A move writes the new places back into property 92, counted from 1: g1 is now third and
    // holds "3", although it had no index before.
    EXPECT_EQ(coll.FindByGuid(L"g1")->GetProperty(92), L"3");
    // Past either end: nothing changes.
    coll.MoveAttachment(L"g1", 1);
    coll.MoveAttachment(L"g3", -1);
    EXPECT_EQ(Join(coll.GetOrderedGuids(10)), L"g3,g2,g1,");
    // Taken from third place, this large negative delta brings g1 to the front in one call and
    // leaves g3 and g2 in their relative order. A step of -1 from the first place, as above, is
    // ignored instead.
    coll.MoveAttachment(L"g1", -32767);
    EXPECT_EQ(Join(coll.GetOrderedGuids(10)), L"g1,g3,g2,");

    // Property 8 supplies the file name for the long label; the part after the last backslash is
    // used. g2 is third among the images, hence "3 - p.jpg".
    coll.FindByGuid(L"g2")->SetProperty(8, L"C:\\photos\\p.jpg");
    EXPECT_EQ(coll.GetExhibitLabel(L"g2", false), L"3");
    EXPECT_EQ(coll.GetExhibitLabel(L"g2", true), L"3 - p.jpg");
    EXPECT_EQ(coll.GetExhibitLabel(L"g4", false), L"");  // no [ExhibitLabel] Count

    // Offers two letters: Count is "2", key "1" gives 'A' + 1 - 1 = A and key "2" gives B. Other
    // sections get their default back, so unrelated lookups aren't disturbed.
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
    // g4, g5 and g6 are the first three attachments of type 11. With two letters available the
    // third place wraps round and doubles the letter, giving AA.
    EXPECT_EQ(coll.GetExhibitLabel(L"g6", false), L"AA");
    // The loader serves the whole process, so it's removed before other cases ask for localised
    // strings.
    SetLocalizedStringLoader(nullptr);
}

// Loading an attachment collection of a schema before 4 fills an empty workbook type from its
// first scene. The archive is made by saving with the current schema and lowering the schema byte.
TEST(AttachColl, OldSchemaTakesSceneTypeFromFirstScene)
{
    kAttachColl coll;
    kWrkBk* w = Attachment(L"g", 0);
    // Clears the type the helper wrote, so the "10" found after loading can only come from the
    // scene.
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

// Group names are matched without regard to case, and the first form met gives the group its
// description: "Veh" and "VEH" become one group named after form FVeh. The form with an empty
// group name yields no entry, so four forms give two groups.
TEST(FormGroups, FirstFormDescribesGroupIgnoringCase)
{
    kWrkBk wb;
    for (const wchar_t* g : {L"Veh", L"VEH", L"", L"Person"}) {
        auto* f = new kDrawing(std::wstring(L"F") + g, DgmScale());
        f->SetProperty(82, L"1");
        f->SetProperty(77, g);
        wb.Scenes().AddTail(f);
    }
    // The two spellings of one group share the value 4 and Person has 5; the form without a group
    // name gets none. The active list therefore also has two entries, with Person second.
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

// Walks one wrapper through its life: construction from a file, archiving with and without a link,
// cloning, replacement of the linked guid and naming of temporary files. Later steps build on the
// state earlier ones left, such as the link name Att1 and the .pdf path, so their order matters.
TEST(StrmWrapDrawing, FileChecksArchiveCloneAndTemporaryNames)
{
    TempDir dir("strmwrap");
    std::string empty = (dir.path() / "empty.pdf").string();
    std::ofstream(empty).close();
    kResult r;
    kStrmWrapDrawing e(L"E", DgmScale(), std::wstring(empty.begin(), empty.end()), r);
    // An empty file is refused, and the wrapper keeps no path to it.
    EXPECT_TRUE(r.Failed());
    EXPECT_TRUE(e.GetPath().empty());

    std::string file = (dir.path() / "report.pdf").string();
    std::ofstream(file) << "%PDF-1.4 bytes";
    // The result object still carries the failure above, so success here also shows that the
    // constructor resets it.
    kStrmWrapDrawing w(L"W", DgmScale(), std::wstring(file.begin(), file.end()), r);
    EXPECT_TRUE(r.Succeeded());
    EXPECT_EQ(w.GetProperty(1501), L"PDF File");
    // Sizes are rounded up to whole kilobytes: 14 bytes give 1 KB, and the 2,000,000 bytes of the
    // clip below, 1953.125 KB, give 1,954 KB.
    EXPECT_EQ(w.GetProperty(1503), L"1 KB");

    // The description: last write as short date and time without seconds, size grouped.
    std::string big = (dir.path() / "clip.mp4").string();
    std::ofstream(big, std::ios::binary) << std::string(2000000, 'x');
    std::filesystem::last_write_time(big, std::filesystem::file_time_type::clock::now());
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    kStrmWrapDrawing clip(L"C", DgmScale(), std::wstring(big.begin(), big.end()), r);
    EXPECT_EQ(clip.GetProperty(1501), L"MP4 File");
    EXPECT_EQ(clip.GetProperty(1503), L"1,954 KB");
    // tm_mon counts from 0 and tm_year from 1900, hence the additions. Month and day carry no
    // leading zeros, so the fifth of March starts with "3/5/".
    const std::wstring date = std::to_wstring(local.tm_mon + 1) + L"/" + std::to_wstring(local.tm_mday) + L"/" +
                              std::to_wstring(local.tm_year + 1900) + L" ";
    // rfind with position 0 can match only at the start, so this is a prefix check; the time of
    // day after it is left open apart from its AM or PM ending.
    EXPECT_EQ(clip.GetProperty(1502).rfind(date, 0), 0u) << Unicode::ToUtf8(clip.GetProperty(1502));
    EXPECT_TRUE(clip.GetProperty(1502).ends_with(L"AM") || clip.GetProperty(1502).ends_with(L"PM"));

    // Unlinked with bytes: they are archived; linked: u32 0 and the name.
    w.SetProperty(82, L"11");
    w.SetContent({1, 2, 3});
    std::vector<uint8_t> bytes = Save(w);
    kStrmWrapDrawing back;
    CArchive in{std::span<const uint8_t>(bytes)};
    back.Serialize(in);
    EXPECT_EQ(back.GetContent(), (std::vector<uint8_t>{1, 2, 3}));
    // The wrapper still holds its three bytes, but once a link name is set they aren't archived:
    // the loaded copy has the name and no content.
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
    // The resources hold a pointer to the map, not a copy, so the entry added before the second
    // broadcast is seen without setting it again. The first broadcast has no key for Att1 and must
    // leave the link alone.
    res.guidMap = &replaced;
    w.Ntfy_Broadcast(std::wstring(BroadcastCode::GuidsAttachReplaced), L"", res);
    EXPECT_EQ(w.GetLinkedName(), L"Att1");
    replaced[L"Att1"] = L"Att2";
    w.Ntfy_Broadcast(std::wstring(BroadcastCode::GuidsAttachReplaced), L"", res);
    EXPECT_EQ(w.GetLinkedName(), L"Att2");

    // A plain link name becomes the file name, with the extension taken from the wrapped file's
    // path.
    EXPECT_EQ(w.MakeTemporaryFileName(), L"Att2.pdf");
    // A link name containing path parts isn't used. The name put in its place is 40 characters
    // long and has no slash, so it can't lead out of the target folder.
    w.SetLinkedName(L"../../etc/passwd");
    std::wstring name = w.MakeTemporaryFileName();
    EXPECT_EQ(name.size(), 40u);
    EXPECT_EQ(name.find(L'/'), std::wstring::npos);

    // Content set directly, with neither path nor link, can still be exported; the call chooses
    // the file name and returns the full path in out.
    kStrmWrapDrawing unlinked;
    unlinked.SetContent({7, 8});
    std::filesystem::path out;
    ASSERT_TRUE(unlinked.ExportContentTo(dir.path(), out));
    EXPECT_EQ(out.parent_path(), dir.path());
    EXPECT_EQ(std::filesystem::file_size(out), 2u);
}

namespace {
// Replaces the drawing UI and records messages instead of showing them. SetDrawingUi returns the
// previous UI, which must be put back before this local object goes out of scope.
class MessageLog : public kDrawingUi {
public:
    std::vector<std::wstring> messages;
    void ShowMessage(const std::wstring& text, uint32_t) override { messages.push_back(text); }
};

// A file of the given bytes in the folder; its path.
std::wstring WriteFileIn(const TempDir& dir, const char* name, const std::string& bytes)
{
    const std::wstring file = (dir.path() / name).wstring();
    // Binary mode keeps the bytes unchanged, and the temporary stream closes at the end of the
    // statement, so the file is complete when its path is returned.
    std::ofstream(std::filesystem::path(file), std::ios::binary) << bytes;
    return file;
}

// A fresh compound storage over memory the caller keeps.
StoragePtr MemoryStorage(LockBytesPtr& mem)
{
    // The checks here are EXPECT because ASSERT macros can't be used in a function that returns a
    // value. Callers therefore test the returned pointer themselves before using it.
    StoragePtr root;
    EXPECT_EQ(CreateILockBytesOnMemory(mem), S_OK);
    EXPECT_EQ(StgCreateDocfileOnILockBytes(mem, STGM_CREATE | STGM_SHARE_EXCLUSIVE | STGM_READWRITE, nullptr, root), S_OK);
    return root;
}
}  // namespace

TEST(StrmWrapDrawing, LinkingReadingAndOpeningTheFile)
{
    TempDir dir("strmlink");
    kAppdataPath::SetDataFolderProvider([&] { return (dir.path() / "data").wstring(); });
    std::vector<std::wstring> opened;
    // The comma expression records the path and then returns true, so the launch counts as
    // successful and no program is started.
    kStrmWrapDrawing::SetShellLauncher([&](const std::wstring& p) { return opened.push_back(p), true; });
    // The text has 32 characters; length 33 takes the literal's terminating zero too. With the
    // control bytes and the newline, this shows whether copies treat the content as binary.
    const std::string payload("%PDF-1.4\n\x01\x02 not much of a report", 33);
    const std::wstring file = WriteFileIn(dir, "report.pdf", payload);
    kResult r;
    kStrmWrapDrawing w(L"W", DgmScale(), file, r);
    ASSERT_TRUE(r.Succeeded());

    // Linked: the "Contents" stream holds the file.
    LockBytesPtr mem;
    StoragePtr root = MemoryStorage(mem);
    ASSERT_TRUE(root);
    w.ConvertToLinkedStream(r, root.get(), L"Att1");
    EXPECT_TRUE(r.Succeeded());
    EXPECT_EQ(w.GetLinkedName(), L"Att1");
    StreamPtr contents;
    ASSERT_EQ(root->OpenStream(L"Contents", STGM_SHARE_EXCLUSIVE | STGM_READWRITE, contents), S_OK);
    std::vector<uint8_t> stored;
    contents->ReadAll(stored);
    EXPECT_EQ(std::string(stored.begin(), stored.end()), payload);

    // No storage: a failure that leaves the wrapper unlinked.
    kStrmWrapDrawing other(L"O", DgmScale(), file, r);
    // The link name is set only once the bytes are stored, so a missing storage leaves this
    // wrapper reading from its path. It serves below as the unlinked counterpart of w.
    other.ConvertToLinkedStream(r, nullptr, L"Att2");
    EXPECT_TRUE(r.Failed());
    EXPECT_TRUE(other.GetLinkedName().empty());

    // The linked bytes come through the document's reader; without it from the file.
    int reads = 0;
    // Stands in for the document: it is asked for a link name and a stream name, writes the bytes
    // to the given stream and returns false for a pair it doesn't know. It reads from stored,
    // which must stay alive and unchanged while the reader is in use.
    kStrmWrapDrawing::LinkedStreamReader reader = [&](std::wstring_view name, std::wstring_view stream,
                                                      std::ostream& out, std::wstring&) {
        ++reads;
        if (name != L"Att1" || stream != L"Contents")
            return false;
        out.write(reinterpret_cast<const char*>(stored.data()), std::streamsize(stored.size()));
        return true;
    };
    std::wstring linkedText, fileText;
    ASSERT_TRUE(w.GetContentBase64(reader, linkedText));
    EXPECT_EQ(reads, 1);
    // An unlinked wrapper needs no reader; a null one is accepted and the bytes come from the
    // path.
    ASSERT_TRUE(other.GetContentBase64(nullptr, fileText));
    EXPECT_EQ(linkedText, fileText);
    std::vector<uint8_t> decoded;
    ASSERT_TRUE(XmlCursor::DecodeBase64(linkedText, decoded));
    EXPECT_EQ(std::string(decoded.begin(), decoded.end()), payload);
    // The encoded text starts with a line break, which the decoder above has skipped.
    EXPECT_EQ(linkedText.substr(0, 2), L"\r\n");

    // Opening writes a temporary copy with the file's extension and hands it over.
    EXPECT_EQ(w.OpenInShell(reader), 1);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(std::filesystem::path(opened[0]).extension(), ".pdf");
    EXPECT_EQ(std::filesystem::path(opened[0]).parent_path(), dir.path() / "data");
    std::ifstream copy{std::filesystem::path(opened[0]), std::ios::binary};
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(copy), {}), payload);

    // Nothing to open, or an extension that is no plain word: nothing is launched.
    kStrmWrapDrawing none;
    MessageLog ui;
    kDrawingUi* old = SetDrawingUi(&ui);
    EXPECT_EQ(none.OpenInShell(reader), 0);
    kStrmWrapDrawing odd;
    // Has bytes but no path, so there is no extension from which to choose a program, and opening
    // stops before the launcher.
    odd.SetContent({1});
    EXPECT_EQ(odd.OpenInShell(reader), 0);
    SetDrawingUi(old);
    EXPECT_EQ(opened.size(), 1u);
    kStrmWrapDrawing::SetShellLauncher(nullptr);
    kAppdataPath::SetDataFolderProvider(nullptr);

    // The desktop opener takes only existing, regular, non-executable files.
    EXPECT_FALSE(OpenWithDesktop((dir.path() / "missing.pdf").wstring()));
    EXPECT_FALSE(OpenWithDesktop(dir.path().wstring()));
    const std::filesystem::path script = dir.path() / "run.pdf";
    std::ofstream(script) << "#!/bin/sh\n";
    // The name still ends in .pdf, so the refusal comes from the file's permissions and not from
    // its extension.
    std::filesystem::permissions(script, std::filesystem::perms::owner_exec, std::filesystem::perm_options::add);
    EXPECT_FALSE(OpenWithDesktop(script.wstring()));
}

// The guids contain characters with a meaning in XML, so reading them back unchanged proves they
// were escaped. Order follows the index, not the insertion: a<2>" has 1 and comes before b&1 with
// 2, and the attachment of type 11 is left out.
TEST(AttachColl, ImagesXmlHoldsEachGuidInOrder)
{
    kAttachColl coll;
    coll.InsertAt(Attachment(L"b&1", 10, L"2"), 99);
    coll.InsertAt(Attachment(L"other", 11), 99);
    coll.InsertAt(Attachment(L"a<2>\"", 10, L"1"), 99);
    XmlCursor xml;
    ASSERT_TRUE(xml.SetDoc(coll.ImagesToXml()));
    ASSERT_TRUE(xml.FindElem(L"AllForm"));
    xml.IntoElem();
    ASSERT_TRUE(xml.FindElem(L"ImageBody"));
    xml.IntoElem();
    std::wstring guids;
    while (xml.FindElem(L"Image")) {
        // Both levels entered here have to be left again at the end of the body; otherwise the
        // next FindElem would look among the children and miss the following Image.
        xml.IntoElem();
        ASSERT_TRUE(xml.FindElem(L"Thumbnail"));
        EXPECT_EQ(xml.GetAttrib(L"datatype"), L"fiEvidLink");
        xml.IntoElem();
        ASSERT_TRUE(xml.FindElem(L"imageGuid"));
        guids += xml.GetData() + L",";
        xml.OutOfElem();
        xml.OutOfElem();
    }
    EXPECT_EQ(guids, L"a<2>\",b&1,");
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
        // Built by hand because the helper's scene is a plain drawing, while the index takes name,
        // type (1501) and size (1503) from a wrapped file. Of a path such as C:\docs\beta.PDF only
        // the last part is listed.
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
    // Line breaks are dropped so that the comparison covers the elements and their order but not
    // the line layout of the writer.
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

namespace {
// A stand-in of the forms model's combo item, found by its class name.
class fiCombo : public tBox {
    DECLARE_DYNAMIC(fiCombo)
public:
    fiCombo() : tBox(0, 10, 10, 0) {}
};
// The macro supplies the runtime class name by which combos are looked up, so the class has to
// keep exactly this name.
IMPLEMENT_DYNAMIC(fiCombo, tBox)

tBox* TextBox(kLayer& layer, const std::wstring& text)
{
    auto* b = new tBox(0, 10, 10, 0);
    layer.AddShape(b, false);
    b->SetText(nullptr, {}, text);
    return b;
}
}  // namespace

// Uses one image attachment with two scenes: the image page with marks and an "Image Metadata"
// form. Search visits both, while classification looks at the form's combos. The second
// attachment, p2, has neither texts nor metadata.
TEST(AttachColl, SearchClassificationAndAnnotatedImage)
{
    kAttachColl coll;
    kWrkBk* photo = Attachment(L"p1", 10);
    photo->SetProperty(17, L"Photo 1");
    kDrawing* first = photo->GetSceneAt(0);
    kLayer* marks = first->AddLayer(L"Marks");
    TextBox(*marks, L"Skid mark near Main Street");
    TextBox(*marks, L"nothing here");
    auto* meta = new kDrawing(L"Image Metadata", DgmScale());
    meta->SetProperty(82, L"1");
    kLayer* entry = meta->AddLayer(L"Form Entry");
    meta->AddLayer(L"Form Lines");
    TextBox(*meta->FindLayer(L"Form Lines"), L"main heading, not searched on a form");
    // This combo comes first but has no property 1120, so the lookup must pass over it and go on
    // to the next one.
    auto* plain = new fiCombo();
    entry->AddShape(plain, false);
    auto* combo = new fiCombo();
    combo->SetProperty(1120, L"row");
    combo->SetProperty(63, L"Classes");
    combo->SetProperty(68, L"EVI");
    combo->SetProperty(69, L"Evidence");
    entry->AddShape(combo, false);
    TextBox(*entry, L"Main entrance");
    photo->Scenes().AddTail(meta);
    coll.InsertAt(photo, 0);
    coll.InsertAt(Attachment(L"p2", 10), 1);

    kSearchData data;
    data.term = L"main";
    // Case is ignored, so "main" finds "Main Street" on the image page and "Main entrance" in the
    // form's entry layer. The heading in "Form Lines" contains the word as well but is not
    // counted, which leaves two hits.
    EXPECT_EQ(coll.Search(data, L"Case"), 2u);
    ASSERT_EQ(data.results.size(), 2u);
    EXPECT_EQ(data.results[0], L"Case|Attachments|Photo 1|tBox|Skid mark near Main Street");
    EXPECT_EQ(data.results[1], L"Case|Attachments|Photo 1|tBox|Main entrance");
    // A short prefix is extended by the scene's label, else its name.
    kSearchData direct;
    direct.term = L"main";
    EXPECT_EQ(first->Search(direct, L"Case"), 1u);
    first->SetProperty(18, L"Overview");
    // A second search with the same data object appends to its results, so the hit under the name
    // First stays at index 0 and the one under the label Overview follows it.
    EXPECT_EQ(first->Search(direct, L"Case"), 1u);
    ASSERT_EQ(direct.results.size(), 2u);
    EXPECT_EQ(direct.results[0].rfind(L"Case|First|", 0), 0u);
    EXPECT_EQ(direct.results[1].rfind(L"Case|Overview|", 0), 0u);

    std::wstring table, code, text;
    ASSERT_TRUE(coll.GetImageClassification(L"p1", table, code, text));
    EXPECT_EQ(table + L"/" + code + L"/" + text, L"Classes/EVI/Evidence");
    EXPECT_FALSE(coll.GetImageClassification(L"p2", table, code, text));
    EXPECT_FALSE(coll.GetImageClassification(L"none", table, code, text));

    // No picture on the image page: no annotated image; a wrapped file opens nowhere.
    kDrawing* scene = nullptr;
    kShape* image = nullptr;
    EXPECT_FALSE(FindAnnotatedImage(*photo, scene, image));
    EXPECT_FALSE(coll.OpenAttachmentInShell(L"p1", nullptr));
}

// Checks both ends of the accepted size range and then an archive of the oldest schema. Exactly
// kMaxFileBytes is refused and one byte less is taken. The loader returns texts with a %1
// placeholder, so the messages show what was filled in.
TEST(StrmWrapDrawing, SizeLimitsAndTheFirstArchiveSchema)
{
    TempDir dir("strmsize");
    SetResStringLoader([](uint32_t id) -> std::wstring {
        return id == 6794 ? L"Unable to copy empty file: %1" : id == 6782 ? L"Attachment exceeds 2 GB limit: %1" : L"";
    });
    // Sparse files on each side of the limit; the refusals name the path or the file name.
    const struct {
        const char* name;
        uint64_t size;
        const wchar_t* message; // empty: taken
        bool wholePath;
    } cases[] = {{"empty.pdf", 0, L"Unable to copy empty file: ", true},
                 {"below.mp4", kStrmWrapDrawing::kMaxFileBytes - 1, L"", false},
                 {"limit.mp4", kStrmWrapDrawing::kMaxFileBytes, L"Attachment exceeds 2 GB limit: ", false}};
    for (const auto& c : cases) {
        const std::filesystem::path p = dir.path() / c.name;
        std::ofstream(p).close();
        // Setting the length writes no data, so sizes near the limit take little time and disk
        // space on a file system with sparse files.
        std::filesystem::resize_file(p, c.size);
        kResult r;
        kStrmWrapDrawing w(L"W", DgmScale(), p.wstring(), r);
        const std::wstring text = r.GetMessageText();
        if (!*c.message) {
            EXPECT_TRUE(r.Succeeded()) << c.name;
            EXPECT_EQ(w.GetPath(), p.wstring());
            continue;
        }
        EXPECT_TRUE(r.Failed()) << c.name;
        EXPECT_TRUE(w.GetPath().empty()) << c.name;
        // The message for an empty file names the whole path, the one for an oversized file just
        // the file name.
        const std::wstring named = c.wholePath ? p.wstring() : p.filename().wstring();
        EXPECT_EQ(text.rfind(c.message + named, 0), 0u) << Unicode::ToUtf8(text);
    }
    SetResStringLoader(nullptr);

    // The first schema carries no linked name: it loads unlinked with its bytes.
    kStrmWrapDrawing w;
    w.SetContent({1, 2, 3});
    std::vector<uint8_t> bytes = Save(w);
    // The patching below depends on this layout: the schema in byte 0 and, in schema 2, the link
    // name at the end. An empty name takes four bytes, so cutting them and writing 1 gives an
    // archive of the first schema.
    ASSERT_EQ(bytes[0], 2);
    bytes[0] = 1;
    bytes.resize(bytes.size() - 4); // the empty linked name
    kStrmWrapDrawing back;
    // Set beforehand to prove that loading clears an existing link and doesn't merely leave it
    // untouched when the archive has none.
    back.SetLinkedName(L"stale");
    CArchive in{std::span<const uint8_t>(bytes)};
    back.Serialize(in);
    EXPECT_TRUE(back.GetLinkedName().empty());
    EXPECT_EQ(back.GetContent(), (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ(in.BytesLeft(), 0u);
}

TEST(StrmWrapDrawing, AFileThatCannotBeOpenedIsReportedWithItsCause)
{
    TempDir dir("strmcause");
    SetResStringLoader([](uint32_t id) -> std::wstring { return id == 5195 ? L"File open error: %1" : L""; });
    // A directory with a file's name passes a check for existence but can't be read as a file, so
    // it must fail with its own cause and not as a missing file.
    std::filesystem::create_directory(dir.path() / "folder.pdf");
    const struct {
        const char* name;
        const wchar_t* cause;
    } cases[] = {{"missing.pdf", L"No such file or directory"}, {"folder.pdf", L"Is a directory"}};
    for (const auto& c : cases) {
        const std::wstring path = (dir.path() / c.name).wstring();
        kResult r;
        kStrmWrapDrawing w(L"W", DgmScale(), path, r);
        EXPECT_TRUE(r.Failed());
        EXPECT_TRUE(w.GetPath().empty());
        const std::wstring text = r.GetMessageText();
        // The formatted text with the path comes first, then a line break and the system's cause.
        // Checking the prefix and the cause separately allows for other text between them.
        EXPECT_EQ(text.rfind(L"File open error: " + path + L"\n", 0), 0u) << Unicode::ToUtf8(text);
        EXPECT_NE(text.find(c.cause), std::wstring::npos) << Unicode::ToUtf8(text);
    }

    // Linking a wrapper whose file went away names the cause too.
    const std::wstring file = (dir.path() / "gone.pdf").wstring();
    std::ofstream(std::filesystem::path(file)) << "%PDF";
    kResult r;
    kStrmWrapDrawing w(L"W", DgmScale(), file, r);
    ASSERT_TRUE(r.Succeeded());
    std::filesystem::remove(std::filesystem::path(file));
    // The storage is null as well, yet the cause reported is the missing file, so the problem with
    // the file takes precedence.
    w.ConvertToLinkedStream(r, nullptr, L"Att1");
    EXPECT_TRUE(r.Failed());
    EXPECT_NE(r.GetMessageText().find(L"No such file or directory"), std::wstring::npos);
    SetResStringLoader(nullptr);
}

TEST(StrmWrapDrawing, LinkingCopiesInPiecesAndLogsTheStorageCause)
{
    TempDir dir("strmpieces");
    // 600 x 1024 + 17 = 614,417 bytes: too long for a single piece and not a whole number of
    // kilobytes, so the end of the file is covered too. The pattern shifts by one with each
    // kilobyte, which makes neighbouring kilobytes differ.
    std::string payload(600 * 1024 + 17, '\0');
    for (size_t i = 0; i < payload.size(); ++i)
        payload[i] = char(i * 7 + i / 1024);
    const std::wstring file = WriteFileIn(dir, "clip.mp4", payload);
    kResult r;
    kStrmWrapDrawing w(L"W", DgmScale(), file, r);
    ASSERT_TRUE(r.Succeeded());
    LockBytesPtr mem;
    StoragePtr root = MemoryStorage(mem);
    ASSERT_TRUE(root);

    // A file emptied since the wrapper was made: success, nothing linked, no stream.
    const std::wstring later = (dir.path() / "later.txt").wstring();
    std::ofstream(std::filesystem::path(later)) << "x";
    kStrmWrapDrawing emptied(L"E", DgmScale(), later, r);
    ASSERT_TRUE(r.Succeeded());
    std::ofstream(std::filesystem::path(later), std::ios::trunc).close();
    emptied.ConvertToLinkedStream(r, root.get(), L"Att0");
    EXPECT_TRUE(r.Succeeded());
    EXPECT_TRUE(emptied.GetLinkedName().empty());
    StreamPtr none;
    // The stream must not even have been created for the emptied file. This has to be checked
    // before the next step, which creates "Contents" in the same storage.
    EXPECT_NE(root->OpenStream(L"Contents", STGM_SHARE_EXCLUSIVE | STGM_READWRITE, none), S_OK);

    // A "Contents" stream that is still open cannot be replaced: the storage's own
    // error text goes to the log and the wrapper stays unlinked.
    StreamPtr held;
    ASSERT_EQ(root->CreateStream(L"Contents", STGM_CREATE | STGM_SHARE_EXCLUSIVE | STGM_READWRITE, held), S_OK);
    w.ConvertToLinkedStream(r, root.get(), L"Att1");
    EXPECT_TRUE(r.Failed());
    EXPECT_TRUE(w.GetLinkedName().empty());
    // The storage's cause and the file's path are looked up in the log text, which is separate
    // from the message text checked in the other cases.
    EXPECT_NE(r.GetLogText().find(kResult::StorageErrorText(STG_E_ACCESSDENIED)), std::wstring::npos)
        << Unicode::ToUtf8(r.GetLogText());
    EXPECT_NE(r.GetLogText().find(file), std::wstring::npos);
    // Closes the stream, after which the same wrapper, still unlinked, can repeat the call with
    // the same storage and result object.
    held.reset();

    // Released: the whole file arrives, across several pieces, each stepping the pump.
    int pumped = 0;
    kStrmWrapDrawing::SetCopyPump([&] { ++pumped; });
    w.ConvertToLinkedStream(r, root.get(), L"Att1");
    kStrmWrapDrawing::SetCopyPump(nullptr);
    // The count follows from the payload's length and the size of a piece; changing either one, or
    // the point at which the pump is called, changes this number.
    EXPECT_EQ(pumped, 3);
    EXPECT_TRUE(r.Succeeded());
    EXPECT_EQ(w.GetLinkedName(), L"Att1");
    StreamPtr contents;
    ASSERT_EQ(root->OpenStream(L"Contents", STGM_SHARE_EXCLUSIVE | STGM_READWRITE, contents), S_OK);
    std::vector<uint8_t> stored;
    contents->ReadAll(stored);
    ASSERT_EQ(stored.size(), payload.size());
    // Compared inside EXPECT_TRUE because EXPECT_EQ would print both strings of more than 600,000
    // bytes on a mismatch.
    EXPECT_TRUE(std::string(stored.begin(), stored.end()) == payload);
}

// Once a wrapper has a link, a reader that fails ends the operation: OpenInShell and ExportToFile
// return 0 and show the reader's error. With a reader that works, the copy is made and its name
// begins with the stamp for its lifetime.
TEST(StrmWrapDrawing, ALinkedFileOpensAndExportsOnlyFromItsStream)
{
    TempDir dir("strmstream");
    kAppdataPath::SetDataFolderProvider([&] { return (dir.path() / "data").wstring(); });
    std::vector<std::wstring> opened;
    kStrmWrapDrawing::SetShellLauncher([&](const std::wstring& p) { return opened.push_back(p), true; });
    MessageLog ui;
    kDrawingUi* old = SetDrawingUi(&ui);
    // The file at the path is still there, but the wrapper is linked to a stream that
    // does not read: its error is shown, the file at the path is not used.
    const std::wstring file = (dir.path() / "report.pdf").wstring();
    std::ofstream(std::filesystem::path(file)) << "%PDF old bytes on disk";
    kResult r;
    kStrmWrapDrawing w(L"W", DgmScale(), file, r);
    ASSERT_TRUE(r.Succeeded());
    // Only the link name is set and no stream is written; the path to the file on disk stays in
    // the wrapper. That allows the check that the file is not used in place of the stream.
    w.SetLinkedName(L"Att1");
    kStrmWrapDrawing::LinkedStreamReader broken = [](std::wstring_view, std::wstring_view, std::ostream&,
                                                     std::wstring& error) {
        error = L"The attachment storage is damaged";
        return false;
    };
    EXPECT_EQ(w.OpenInShell(broken), 0);
    EXPECT_TRUE(opened.empty());
    std::wstring out;
    EXPECT_EQ(w.ExportToFile(broken, true, out), 0);
    // Two identical messages, one from the attempt to open and one from the export.
    EXPECT_EQ(ui.messages, (std::vector<std::wstring>(2, L"The attachment storage is damaged")));

    // The temporary copy carries the application's lifetime stamp (14400 s by default).
    kStrmWrapDrawing::LinkedStreamReader good = [](std::wstring_view, std::wstring_view, std::ostream& o,
                                                   std::wstring&) {
        o << "%PDF stored";
        return true;
    };
    for (auto [seconds, stamp] : {std::pair<int64_t, const wchar_t*>{14400, L"tmp!000400!"}, {5400, L"tmp!000130!"}}) {
        // The first round leaves the lifetime untouched in order to check the default. In the
        // stamp, 14400 s is 4 h 0 min and ends in 0400; 5400 s is 1 h 30 min and ends in 0130.
        if (seconds != 14400)
            kStrmWrapDrawing::SetShellTempLifetime(seconds);
        opened.clear();
        EXPECT_EQ(w.OpenInShell(good), 1);
        ASSERT_EQ(opened.size(), 1u);
        EXPECT_EQ(std::filesystem::path(opened[0]).filename().wstring().rfind(stamp, 0), 0u)
            << Unicode::ToUtf8(opened[0]);
    }
    kStrmWrapDrawing::SetShellTempLifetime(14400);
    SetDrawingUi(old);
    kStrmWrapDrawing::SetShellLauncher(nullptr);
    kAppdataPath::SetDataFolderProvider(nullptr);
}

TEST(StrmWrapDrawing, ExportAsksForAPathOrWritesATemporaryFile)
{
    TempDir dir("strmexport");
    kAppdataPath::SetDataFolderProvider([&] { return (dir.path() / "data").wstring(); });
    SetResStringLoader([](uint32_t id) -> std::wstring {
        return id == 8501 ? L"File" : id == 6791 ? L"Unable to open %1" : L"";
    });
    // Plays the save dialog: it keeps the proposals it receives and returns the prepared answer.
    // An empty answer counts as cancel.
    struct SaveUi : MessageLog {
        std::wstring name, ext, filter, answer;
        int asked = 0;
        bool ChooseSaveFile(const std::wstring& n, const std::wstring& e, const std::wstring& f,
                            std::wstring& path) override
        {
            ++asked, name = n, ext = e, filter = f;
            path = answer;
            return !answer.empty();
        }
    } ui;
    kDrawingUi* old = SetDrawingUi(&ui);
    const std::string payload = "\xFF\xD8 jpeg bytes";
    const std::wstring file = (dir.path() / "photo.JPG").wstring();
    std::ofstream(std::filesystem::path(file), std::ios::binary) << payload;
    kResult r;
    kStrmWrapDrawing w(L"W", DgmScale(), file, r);
    ASSERT_TRUE(r.Succeeded());
    auto read = [](const std::wstring& p) {
        std::ifstream in{std::filesystem::path(p), std::ios::binary};
        return std::string(std::istreambuf_iterator<char>(in), {});
    };

    // The dialog offers the file's name and type; cancel writes nothing.
    std::wstring out;
    EXPECT_EQ(w.ExportToFile(nullptr, false, out), 0);
    EXPECT_EQ(ui.name, L"photo.JPG");
    EXPECT_EQ(ui.ext, L"jpg");
    // The extension is lower case as the default and in the pattern but upper case in the
    // description, which is completed with string 8501, "File".
    EXPECT_EQ(ui.filter, L"JPG File|*.jpg||");
    EXPECT_TRUE(out.empty());
    ui.answer = (dir.path() / "copy.jpg").wstring();
    EXPECT_EQ(w.ExportToFile(nullptr, false, out), 1);
    EXPECT_EQ(out, ui.answer);
    EXPECT_EQ(read(out), payload);

    // A folder that cannot hold the file: string 6791 with the path.
    ui.answer = (dir.path() / "no" / "such" / "x.jpg").wstring();
    EXPECT_EQ(w.ExportToFile(nullptr, false, out), 0);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0], L"Unable to open " + ui.answer);

    // Temporary: named after a bare link, never outside the temporary folder.
    const int asked = ui.asked;
    for (auto [link, expected] : {std::pair{L"Att7", L"Att7.JPG"}, {L"../../evil", L""}}) {
        w.SetLinkedName(link);
        // No reader is given here, and the linked wrapper falls back to the file at its path. That
        // differs from a reader that is present and fails, which ends the export with an error.
        EXPECT_EQ(w.ExportToFile(nullptr, true, out), 1);
        EXPECT_EQ(std::filesystem::path(out).parent_path(), dir.path() / "data");
        if (*expected)
            EXPECT_EQ(std::filesystem::path(out).filename(), std::filesystem::path(expected));
        else
            EXPECT_EQ(std::filesystem::path(out).extension(), ".JPG");
        EXPECT_EQ(read(out), payload);  // the link does not read: the file's bytes
    }
    EXPECT_EQ(ui.asked, asked);
    SetDrawingUi(old);
    SetResStringLoader(nullptr);
    kAppdataPath::SetDataFolderProvider(nullptr);
}

TEST(StrmWrapDrawing, TypeIconFromTheDesktopIconThemes)
{
    TempDir dir("strmicon");
    kOffscreen surface;
    ASSERT_TRUE(surface.Create(32, 32));
    std::vector<std::vector<uint8_t>> dibs;
    kBitmapShapeHooks old = BitmapShapeHooks();
    kBitmapShapeHooks hooks;
    // Captures the bitmap bytes passed on by MakeFileIcon and returns a plain box in place of a
    // picture shape, so the icon's pixels can be examined without the real bitmap shapes.
    hooks.fromDib = [&](const std::vector<uint8_t>& dib) -> kShape* {
        dibs.push_back(dib);
        return new tBox(0, 32, 32, 0);
    };
    SetBitmapShapeHooks(hooks);
    auto wrap = [&](const char* name) {
        const std::filesystem::path file = dir.path() / name;
        std::ofstream(file) << "content";
        kResult r;
        return std::make_unique<kStrmWrapDrawing>(L"W", DgmScale(), file.wstring(), r);
    };
    for (const char* name : {"report.PDF", "notes.txt", "data.qqzz9"}) {
        std::unique_ptr<kShape> icon(wrap(name)->MakeFileIcon(surface));
        ASSERT_NE(icon, nullptr) << name;
        const std::vector<uint8_t>& dib = dibs.back();
        // A 40-byte header, then 32 rows of 32 x 3 = 96 bytes. 96 is a multiple of 4, so rows need
        // no padding, and the total is 3112. Bytes 4, 8 and 14 of the header are the low bytes of
        // width, height and bits per pixel.
        ASSERT_EQ(dib.size(), 40u + 96u * 32u);
        EXPECT_EQ(dib[4], 32);
        EXPECT_EQ(dib[8], 32);
        EXPECT_EQ(dib[14], 24);
        // At least one byte differs from 0xFF, so something was drawn on the white ground, also
        // for the made-up extension.
        EXPECT_NE(std::count(dib.begin() + 40, dib.end(), uint8_t(0xFF)), std::ptrdiff_t(96 * 32)) << name;
    }
    // A spreadsheet and a text file look different.
    std::vector<uint8_t> sheet, text;
    ASSERT_TRUE(kStrmWrapDrawing::FileTypeIconDib(L"C:\\a\\b.ods", 32, sheet));
    ASSERT_TRUE(kStrmWrapDrawing::FileTypeIconDib(L"b.txt", 32, text));
    EXPECT_NE(sheet, text);
    // No path, or no icon themes: nothing.
    kStrmWrapDrawing none;
    EXPECT_EQ(none.MakeFileIcon(surface), nullptr);
    EXPECT_EQ(wrap("late.txt")->MakeFileIcon(kOffscreen()), nullptr);  // no surface
    const char* saved = std::getenv("XDG_DATA_DIRS");
    // Copied into a string because the pointer from getenv may no longer be valid after setenv.
    // The pointer itself is kept just to tell an unset variable from a set one when restoring.
    const std::string keep = saved ? saved : "";
    setenv("XDG_DATA_DIRS", dir.path().c_str(), 1);
    std::vector<uint8_t> missing;
    EXPECT_FALSE(kStrmWrapDrawing::FileTypeIconDib(L"b.txt", 32, missing));
    if (saved)
        setenv("XDG_DATA_DIRS", keep.c_str(), 1);
    else
        unsetenv("XDG_DATA_DIRS");
    SetBitmapShapeHooks(old);
}

// Without a theme icon the type takes the library's icon 2407: its 32 x 32 image drawn on
// white, transparent pixels white.
TEST(StrmWrapDrawing, TypeIconFallsBackToTheLibraryIcon)
{
    TempDir dir("type_icon_library");
    // Captures the variable and the current library when it is constructed, so it has to stand
    // before the changes below. Its destructor puts them back on each way out, including an ASSERT
    // that returns early.
    struct Restore {
        std::string dirs = std::getenv("XDG_DATA_DIRS") ? std::getenv("XDG_DATA_DIRS") : "";
        bool had = std::getenv("XDG_DATA_DIRS") != nullptr;
        const ResourceLibrary* lib = ResourceLibrary::Current();
        ~Restore()
        {
            if (had)
                setenv("XDG_DATA_DIRS", dirs.c_str(), 1);
            else
                unsetenv("XDG_DATA_DIRS");
            ResourceLibrary::SetCurrent(lib);
        }
    } restore;
    setenv("XDG_DATA_DIRS", dir.path().c_str(), 1);
    // The language library is loaded from the build directory, so it must have been built before
    // this case runs.
    const auto path = std::filesystem::path(VISTREL_BINARY_DIR) / "bin" / "Locale" / "en-US" / "Lingpak_en-US.so";
    std::string error;
    const ResourceLibrary* lib = ResourceLibrary::Open(path, &error);
    ASSERT_NE(lib, nullptr) << error;
    ResourceLibrary::SetCurrent(lib);
    std::optional<IconGroup> group = IconGroup::Parse(lib->LoadIconGroup(2407));
    ASSERT_TRUE(group);
    std::optional<IconImage> image;
    for (const IconGroupEntry& e : group->entries)
        if (e.width == 32)
            image = DecodeIconImage(lib->LoadIconImage(e.imageId), false);
    // The pixel comparison below reads the decoded image directly, so the case requires that a
    // 32-wide entry was found and that it is not stored as PNG.
    ASSERT_TRUE(image && !image->IsPng());

    std::vector<uint8_t> dib;
    ASSERT_TRUE(kStrmWrapDrawing::FileTypeIconDib(L"data.qqzz9", 32, dib));
    ASSERT_EQ(dib.size(), 40u + 96u * 32u);
    int drawn = 0;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            const uint8_t* p = &image->rgba[size_t((y * 32 + x) * 4)];
            // The bitmap is stored bottom row first with three bytes per pixel in the order blue,
            // green, red, while the decoded icon runs from the top with four bytes. The top left
            // pixel, at offset 0 of the icon, is therefore at 40 + 31 x 96 = 3016 here.
            const uint8_t* d = &dib[40 + size_t(31 - y) * 96 + size_t(x) * 3];
            const bool opaque = p[3] == 255;
            drawn += opaque;
            ASSERT_EQ((std::array<int, 3>{d[2], d[1], d[0]}),
                      (opaque ? std::array<int, 3>{p[0], p[1], p[2]} : std::array<int, 3>{255, 255, 255}))
                << x << "," << y;
        }
    // Guards the loop above: with no opaque pixel, an entirely white bitmap would pass it.
    EXPECT_GT(drawn, 0);
    // Without the library: nothing, as before.
    ResourceLibrary::SetCurrent(nullptr);
    std::vector<uint8_t> none;
    EXPECT_FALSE(kStrmWrapDrawing::FileTypeIconDib(L"data.qqzz9", 32, none));
}
