// Adding files to a case and removing them: the bytes survive save and reopen, names
// stay unique, and an add that fails leaves nothing behind.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>

#include "core/res_string.h"
#include "core/resource_path.h"
#include "core/text_util.h"
#include "core/custom_list.h"
#include "document/case_test_fixture.h"
#include "document/dossek_doc.h"
#include "capture/image/is_image.h"
#include "core/settings_mgr.h"
#include "document/doc_image_host.h"
#include "document/dossek_doc_host.h"
#include "drawing/drawing.h"
#include "drawing/layer.h"
#include "figures/bitmap_shape.h"
#include "lines/image.h"
#include "shapes/text_style.h"
#include "drawing/strm_wrap_drawing.h"
#include "drawing/workbook_coll.h"

using namespace doc_test;
namespace fs = std::filesystem;

namespace {

// Returns an empty list when the storage cannot be opened, so a check for no names holds both for
// a missing Attachments storage and for an empty one.
std::vector<std::wstring> AttachmentNames(IStorage* root)
{
    std::wstring error;
    StoragePtr att = DossekStorage::OpenStorage(root, L"Attachments", error, DossekStorage::kModeRead);
    std::vector<std::wstring> names;
    if (att)
        DossekStorage::ListSubStorages(att.get(), names);
    // The order in which storages are listed is not relied on; sorted names can be compared with a
    // literal list.
    std::sort(names.begin(), names.end());
    return names;
}

// Fixture whose source files all lie under the test's own directory. The tests add them through
// Item, then compare the document's sub-storages and workbooks with what was written.
class AttachTest : public CaseTest {
protected:
    // The relative path may name folders, which are created, so a/photo.jpg and b/photo.jpg can
    // share a file name. The stream is a temporary that closes at the end of its statement, so the
    // bytes are on disk before the path is returned.
    fs::path MakeFile(const fs::path& relative, const std::string& bytes)
    {
        const fs::path p = dir.path() / relative;
        fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << bytes;
        return p;
    }
    // The path need not exist, which lets tests pass missing files. Items are shared pointers
    // because an add writes the new GUID into attachmentKey, and the tests read it afterwards.
    static kFileBrowseItemPtr Item(const fs::path& p)
    {
        return std::make_shared<kFileBrowseItem>(W(p), W(p.filename()), L"", int64_t(0));
    }
    // A w x h picture in the format the extension names.
    fs::path MakePicture(const fs::path& relative, uint32_t w, uint32_t h)
    {
        const fs::path p = dir.path() / relative;
        fs::create_directories(p.parent_path());
        CISImageEx image;
        EXPECT_EQ(image.Allocate(w, h, 24), 0u);
        // At 24 bits a row has three bytes per pixel. The values change along both axes, wrapping
        // at 256, so the picture is not one flat colour.
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < 3 * w; ++x)
                image.Row(y)[x] = uint8_t(x * 5 + y * 3);
        EXPECT_EQ(image.WriteFile(W(p), CISImageEx::FormatFromExtension(W(p))), 0u);
        return p;
    }
    // Binary mode keeps the bytes exact; a file that cannot be opened gives an empty string.
    static std::string FileBytes(const fs::path& p)
    {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // Walks from the first scene to its "Image" layer and takes the first shape. A missing page, a
    // missing or empty layer, or a shape of another class gives null, so tests assert on the
    // result before using it.
    static kImage* PageImage(const kWrkBk& workbook)
    {
        auto* page = workbook.GetSceneAt(0);
        kLayer* layer = page ? page->FindLayer(L"Image") : nullptr;
        return layer && !layer->GetShapes().Shapes().empty() ? dynamic_cast<kImage*>(layer->GetShapes().Shapes().front()) : nullptr;
    }
    // Reads the attachment's "Contents" stream. A failed read is recorded as a test failure but
    // does not stop the caller, which then gets whatever had been written, possibly nothing.
    static std::string Contents(CDossekDoc& doc, const std::wstring& guid)
    {
        std::ostringstream out;
        std::wstring error;
        EXPECT_TRUE(doc.OpenLinkedAttachmentStream(guid, L"Contents", out, error)) << Unicode::ToUtf8(error);
        return out.str();
    }
};

// Each block of 256 bytes holds every byte value once, because 7 is odd, and k >> 8 shifts the
// next block by one: byte 0 is 0, byte 256 is 1. Zeros, line ends and swapped neighbouring blocks
// therefore all show up in a comparison.
std::string AllBytes(size_t n)
{
    std::string s(n, '\0');
    for (size_t k = 0; k < n; ++k)
        s[k] = char(k * 7 + (k >> 8));
    return s;
}

// Runs adds and removes through two saves to the same path while expected keeps the GUIDs and
// bytes that should remain, then checks a freshly opened document against that map.
TEST_F(AttachTest, AddedFilesSurviveSaveAndReopenByteForByte)
{
    const fs::path path = dir / "case.vqs";
    std::map<std::wstring, std::string> expected; // GUID -> bytes
    std::wstring removedBeforeSave, removedAfterSave;
    {
        auto doc = NewCase();
        const std::string photo1 = AllBytes(70000), photo2 = AllBytes(5000) + "second",
                          report = "%PDF report", plain = "no extension", meta = "emf bytes";
        // Later steps pick items by index: 2 is the report, 3 is README and 4 is drawing.emf.
        const auto items = std::vector<kFileBrowseItemPtr>{
            Item(MakeFile("a/photo.jpg", photo1)), Item(MakeFile("b/photo.jpg", photo2)),
            Item(MakeFile("report!final.pdf", report)), Item(MakeFile("README", plain)),
            Item(MakeFile("drawing.emf", meta))};
        ASSERT_TRUE(doc->Attachments_Add(items, false, true, true, -1, false));
        // Storage names differ from display names: the second photo.jpg gets a number, README
        // gains a dot, and '!' becomes '.', as compound file names may not contain it. The list is
        // in code order, so capitals come first and '.' sorts before '_'.
        EXPECT_EQ(AttachmentNames(doc->GetPendingDocfile()),
                  (std::vector<std::wstring>{L"README.", L"drawing.emf", L"photo.jpg", L"photo_0000.jpg",
                                             L"report.final.pdf"}));
        const std::string bytes[] = {photo1, photo2, report, plain, meta};
        ASSERT_EQ(doc->Attachments().Workbooks().size(), 5u);
        for (size_t k = 0; k < 5; ++k) {
            const kWrkBk& w = *doc->Attachments().Workbooks()[k];
            // Property 60 holds the GUID that the add also put into the item, 17 the display name
            // as the user had it, and 82 the kind of attachment as text.
            EXPECT_EQ(w.GetProperty(60), items[k]->attachmentKey);
            EXPECT_TRUE(GlobalUtil::IsGuidString(w.GetProperty(60)));
            EXPECT_EQ(w.GetProperty(82), L"11"); // bytes that are no picture stay files
            EXPECT_EQ(w.GetProperty(17), items[k]->displayName);
            expected[w.GetProperty(60)] = bytes[k];
        }
        EXPECT_TRUE(doc->IsModified());

        // one at the head, then one that is taken out before it was ever saved
        std::wstring neighbour;
        const auto head = Item(MakeFile("c/photo.jpg", "third"));
        // The fourth argument is false here, where the other calls pass true; this is what puts
        // the new workbook at the front of the list.
        ASSERT_TRUE(doc->Attachments_Add({head}, false, false, false, -1, false));
        const std::wstring headGuid = head->attachmentKey;
        EXPECT_EQ(doc->Attachments().Workbooks().front()->GetProperty(60), headGuid);
        expected[headGuid] = "third";
        EXPECT_EQ(AttachmentNames(doc->GetPendingDocfile()).size(), 6u);
        // README exists only in the pending docfile, so removing it deletes its sub-storage at
        // once, from six names to five, and leaves no entry in DeletedAttachments.
        removedBeforeSave = items[3]->attachmentKey;
        EXPECT_EQ(doc->Attachments_Remove(removedBeforeSave, neighbour), 1);
        // The neighbour returned is the attachment that followed the removed one.
        EXPECT_EQ(neighbour, items[4]->attachmentKey);
        expected.erase(removedBeforeSave);
        EXPECT_TRUE(doc->DeletedAttachments().empty());
        EXPECT_EQ(AttachmentNames(doc->GetPendingDocfile()).size(), 5u);

        ASSERT_TRUE(doc->OnSaveDocument(W(path))) << Unicode::ToUtf8(doc->ErrorText());
        // a saved one is listed for the next save; a fourth photo.jpg skips the saved names
        removedAfterSave = items[2]->attachmentKey;
        EXPECT_EQ(doc->Attachments_Remove(removedAfterSave, neighbour), 1);
        EXPECT_EQ(doc->DeletedAttachments(), std::vector<std::wstring>{removedAfterSave});
        expected.erase(removedAfterSave);
        std::wstring fourth;
        ASSERT_EQ(doc->Attachments_AddSingleItem(W(MakeFile("d/photo.jpg", "fourth")), fourth, -1, false), 1);
        EXPECT_EQ(doc->Attachments().Workbooks().back()->GetProperty(60), fourth);
        expected[fourth] = "fourth";
        // After the save the pending docfile holds only what was added since. The number is still
        // 0002, because the saved file has photo.jpg, photo_0000.jpg and photo_0001.jpg, the last
        // from the file added at the head.
        EXPECT_EQ(AttachmentNames(doc->GetPendingDocfile()), std::vector<std::wstring>{L"photo_0002.jpg"});
        EXPECT_EQ(doc->Attachments_Remove(L"00000000-0000-0000-0000-000000000000", neighbour), 1);
        // The second save must apply both the listed deletion and the new pending sub-storage to a
        // file that already exists.
        ASSERT_TRUE(doc->OnSaveDocument(W(path))) << Unicode::ToUtf8(doc->ErrorText());
    }
    CDossekDoc reopened;
    ASSERT_TRUE(reopened.OnOpenDocument(W(path))) << Unicode::ToUtf8(reopened.ErrorText());
    // Five files were first added, then one at the head; two were removed and one more added,
    // which leaves five.
    ASSERT_EQ(reopened.Attachments().Workbooks().size(), expected.size());
    for (const auto& [guid, bytes] : expected)
        EXPECT_EQ(Contents(reopened, guid), bytes) << Unicode::ToUtf8(guid);
    // Counting sub-storages as well as workbooks shows that the removed report's bytes left the
    // file, not just its entry in the list.
    EXPECT_EQ(AttachmentNames(reopened.GetRootStorage().get()).size(), expected.size());
}

// Covers a missing path, an empty file and a directory, each placed ahead of a file that can be
// added.
TEST_F(AttachTest, FilesThatCannotBeAddedAddNothing)
{
    auto doc = NewCase();
    const auto good = Item(MakeFile("good.txt", "good"));
    const auto items = std::vector<kFileBrowseItemPtr>{Item(dir / "missing.txt"), Item(MakeFile("empty.txt", "")),
                                                       Item(dir.path()), good};
    // The call returns true although three of four items fail: one bad item does not stop the
    // rest. When the only item fails, as further down, it returns false.
    ASSERT_TRUE(doc->Attachments_Add(items, false, false, true, -1, false));
    ASSERT_EQ(doc->Attachments().Workbooks().size(), 1u);
    EXPECT_EQ(doc->Attachments().Workbooks()[0]->GetProperty(60), good->attachmentKey);
    // An item that was not added keeps an empty attachmentKey, which is how a caller can tell the
    // failures from the successes.
    for (size_t k = 0; k < 3; ++k)
        EXPECT_TRUE(items[k]->attachmentKey.empty());
    EXPECT_EQ(AttachmentNames(doc->GetPendingDocfile()), std::vector<std::wstring>{L"good.txt"});
    std::wstring guid;
    EXPECT_EQ(doc->Attachments_AddSingleItem(L"nowhere", guid, -1, false), 0);

    // Asked to show errors: the file's error in a box with the error icon.
    host.messages.clear();
    // Earlier failures ran without showing errors; both lists are cleared so that the counts below
    // belong to the next call alone.
    host.errorBoxes.clear();
    EXPECT_FALSE(doc->Attachments_Add({Item(dir / "missing.txt")}, true, false, true, -1, false));
    ASSERT_EQ(host.errorBoxes.size(), 1u);
    // Equal lists mean the one message shown was the error box, with no second message beside it.
    EXPECT_EQ(host.errorBoxes, host.messages);
}

// Takes x.txt and x_0000.txt to x_0999.txt beforehand. The add must then fail: it neither goes on
// to x_1000.txt nor overwrites one of the existing storages.
TEST_F(AttachTest, EveryNumberedNameTakenFailsTheAddInsteadOfReplacing)
{
    auto doc = NewCase();
    {
        // The inner block releases both storages before the add runs; they are opened for
        // exclusive use, and the add needs the same Attachments storage.
        std::wstring error;
        StoragePtr att = DossekStorage::OpenStorage(doc->GetPendingDocfile(), L"Attachments", error);
        ASSERT_TRUE(att);
        StoragePtr sub;
        ASSERT_EQ(att->CreateStorage(L"x.txt", STGM_SHARE_EXCLUSIVE | STGM_READWRITE, sub), S_OK);
        for (int n = 0; n < 1000; ++n) {
            wchar_t name[32];
            std::swprintf(name, 32, L"x_%04d.txt", n);
            ASSERT_EQ(att->CreateStorage(name, STGM_SHARE_EXCLUSIVE | STGM_READWRITE, sub), S_OK);
        }
    }
    EXPECT_FALSE(doc->Attachments_Add({Item(MakeFile("x.txt", "x"))}, false, false, true, -1, false));
    EXPECT_TRUE(doc->Attachments().Workbooks().empty());
    // 1001 is the plain name plus the thousand numbered ones, so the failed add neither removed
    // nor created a storage.
    EXPECT_EQ(AttachmentNames(doc->GetPendingDocfile()).size(), 1001u);
}

// The pending docfile cannot grow (file-size limit) while a large file is stored: the
// add fails, its half-written sub-storage goes, and a small file still goes in.
TEST_F(AttachTest, AStorageWriteFailureLeavesNoHalfWrittenAttachment)
{
    auto doc = NewCase();
    // Both source files are written before the limit is set, so only the docfile can run into it.
    const fs::path big = MakeFile("big.bin", AllBytes(3 << 20));
    const fs::path small = MakeFile("small.txt", "small");
    // The file-size limit and the signal setting apply to a whole process, so the add runs in a
    // child and the test process keeps its own.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // With SIGXFSZ ignored, a write past the limit returns an error instead of killing the child.
    // The child ends with _exit, which skips destructors and exit handlers, so it does not clean
    // up the directory the parent still uses.
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{};
        ::getrlimit(RLIMIT_FSIZE, &limit);
        // The limit is 1 MiB and the big file 3 MiB, so the add must fail partway. Only the soft
        // limit is lowered.
        limit.rlim_cur = 1 << 20;
        ::setrlimit(RLIMIT_FSIZE, &limit);
        // Failed expectations in the child would not reach the parent's results, so each check
        // sets its own bit in the exit code. A status of 5, for example, means that the large add
        // succeeded (1) and that a sub-storage was there afterwards (4).
        int code = 0;
        if (doc->Attachments_Add({Item(big)}, false, false, true, -1, false))
            code |= 1;
        if (!doc->Attachments().Workbooks().empty())
            code |= 2;
        if (!AttachmentNames(doc->GetPendingDocfile()).empty())
            code |= 4;
        // The same document is used again, to show that the failed write did not leave the pending
        // docfile unusable.
        if (!doc->Attachments_Add({Item(small)}, false, false, true, -1, false) ||
            doc->Attachments().Workbooks().size() != 1 ||
            AttachmentNames(doc->GetPendingDocfile()) != std::vector<std::wstring>{L"small.txt"})
            code |= 8;
        ::_exit(code);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // The exit status has meaning only if the child ended normally; a child killed by a signal
    // fails here.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(AttachTest, CustomImagesGoFirstAndLogosOnlyIntoDocumentsWithoutFiles)
{
    auto doc = NewCase();
    // With one file already present, finding the custom image at the front proves that it was put
    // first and not appended.
    ASSERT_TRUE(doc->Attachments_Add({Item(MakeFile("first.txt", "first"))}, false, false, true, -1, false));
    std::wstring guid;
    ASSERT_TRUE(doc->Attachments_AddCustomImage(W(MakeFile("stamp.png", "png bytes")), false, guid));
    EXPECT_EQ(doc->Attachments().Workbooks().front()->GetProperty(60), guid);
    EXPECT_EQ(doc->Attachments().Workbooks().front()->GetProperty(82), L"12");
    EXPECT_EQ(Contents(*doc, guid), "png bytes");
    EXPECT_EQ(doc->Attachments_AddLogo(W(MakeFile("logo.png", "logo"))), 0);

    // This document is not made by NewCase and has no attachments, so it accepts a logo.
    CDossekDoc formset;
    EXPECT_EQ(formset.Attachments_AddLogo(W(dir / "missing.png")), 0);
    ASSERT_EQ(formset.Attachments_AddLogo(W(MakeFile("logo.png", "old logo"))), 1);
    // A second logo replaces the first, so one workbook remains below.
    ASSERT_EQ(formset.Attachments_AddLogo(W(MakeFile("new.png", "new logo"))), 1);
    // A missing file keeps the logo there is.
    EXPECT_EQ(formset.Attachments_AddLogo(W(dir / "gone.png")), 0);
    ASSERT_EQ(formset.Attachments().Workbooks().size(), 1u);
    const kWrkBk& logo = *formset.Attachments().Workbooks()[0];
    // The workbook is named "logo" even though the last file was new.png.
    EXPECT_EQ(logo.GetProperty(17), L"logo");
    // The bytes are no picture, so the page is a kStrmWrapDrawing that holds the content itself.
    auto* scene = dynamic_cast<kStrmWrapDrawing*>(logo.GetSceneAt(0));
    ASSERT_NE(scene, nullptr);
    EXPECT_EQ(std::string(scene->GetContent().begin(), scene->GetContent().end()), "new logo");
}

} // namespace

// ---- custom lists --------------------------------------------------------------------

namespace {
// The id fills both HeaderID and HeaderName, so two files made with the same id describe the same
// list. Text is inserted without escaping, so arguments must contain no XML markup.
std::string ListXml(const char* id, const char* item)
{
    return std::string("<ImportList><Header><HeaderID>") + id + "</HeaderID><HeaderName>" + id +
           "</HeaderName></Header><ListItems><ListItem><ListID>1</ListID><ListName>" + item +
           "</ListName></ListItem></ListItems></ImportList>";
}
} // namespace

TEST_F(CaseTest, CustomListFilesReplaceTheAttachmentHoldingTheSameList)
{
    auto doc = NewCase();
    std::wstring a, b, next;
    ASSERT_TRUE(doc->Attachments_ImportCustomListFile(W(dir.Write("a.xml", ListXml("A", "Knife"))), L"", a));
    ASSERT_TRUE(doc->Attachments_ImportCustomListFile(W(dir.Write("b.xml", ListXml("B", "Glove"))), L"", b));
    // Asks the document again on each call, so the counts follow every import.
    const auto lists = [&] { return doc->Attachments().GetOrderedGuids(SceneType_CustomList); };
    ASSERT_EQ(lists().size(), 2u);

    // a new version of list A takes the place of the old one; the shown attachment stays shown
    const std::vector<std::wstring> before = lists();
    ASSERT_TRUE(doc->Attachments_ImportCustomListFile(W(dir.Write("a2.xml", ListXml("A", "Rope"))), before[1], next));
    EXPECT_EQ(next, before[1]);
    const std::vector<std::wstring> after = lists();
    ASSERT_EQ(after.size(), 2u);
    // The replacement gets a GUID of its own, so just one of the two old GUIDs is left. Adding the
    // counts makes the check independent of which place list A had.
    EXPECT_EQ(std::count(after.begin(), after.end(), before[0]) + std::count(after.begin(), after.end(), before[1]), 1);

    // a file without a list, or one that does not parse, is refused with the error box:
    // the reason goes into the expanded information
    host.messages.clear();
    host.expandedTexts.clear();
    // The first file is well-formed XML without a list; the second breaks off inside a tag.
    EXPECT_FALSE(doc->Attachments_ImportCustomListFile(W(dir.Write("bad.xml", "<ImportList/>")), L"", next));
    EXPECT_FALSE(doc->Attachments_ImportCustomListFile(W(dir.Write("broken.xml", "<ImportList><Hea")), L"", next));
    ASSERT_EQ(host.messages.size(), 2u);
    for (size_t k = 0; k < 2; ++k) {
        EXPECT_EQ(host.messages[k], LoadResString(40849) + L" | " + LoadResString(40912));
        EXPECT_FALSE(host.expandedTexts[k].empty()) << k;
    }
    EXPECT_EQ(lists().size(), 2u);

    // a failure thrown while the file is attached is refused the same way
    struct ThrowingHost : CaseTestHost {
        // The import asks the host for the settings while attaching, so the exception starts in
        // the middle of the work and must be turned into a refusal before it reaches the caller.
        CSettingsMgr* GetUserSettings() override { throw std::runtime_error("settings unreadable"); }
    } throwing;
    // The throwing host is in place for one call only. The result is kept and the fixture's host
    // put back before anything is checked, because a failed ASSERT returns at once and would leave
    // the document code pointing at a local object.
    SetDossekDocHost(&throwing);
    const bool added = doc->Attachments_ImportCustomListFile(W(dir.Write("c.xml", ListXml("C", "Tape"))), L"", next);
    SetDossekDocHost(&host);
    EXPECT_FALSE(added);
    ASSERT_EQ(throwing.messages.size(), 1u);
    EXPECT_NE(throwing.messages[0].find(LoadResString(40912)), std::wstring::npos);
    EXPECT_EQ(lists().size(), 2u);
}

TEST_F(CaseTest, ListsOfOlderArchivesBecomeAttachments)
{
    // Adding a list object writes its XML file into this folder, so it has to exist first.
    host.appData = dir / "appdata";
    std::filesystem::create_directories(host.appData);
    std::wstring error;
    auto lists = CustomListMgr::ImportCustomListFromXml(Unicode::FromUtf8(ListXml("L1", "Knife")), error);
    auto doc = NewCase();
    std::wstring guid;
    ASSERT_EQ(doc->Attachments_AddCustomList(*lists->lists.front(), guid, L"evidence.xml"), 1);
    EXPECT_FALSE(guid.empty());
    EXPECT_TRUE(std::filesystem::exists(host.appData / "evidence.xml"));  // the written file stays
    EXPECT_EQ(doc->Attachments().GetOrderedGuids(SceneType_CustomList), std::vector<std::wstring>{guid});
    // Without a file name the list is written under the application's title and the time.
    auto other = CustomListMgr::ImportCustomListFromXml(Unicode::FromUtf8(ListXml("L2", "Tape")), error);
    ASSERT_EQ(doc->Attachments_AddCustomList(*other->lists.front(), guid, L""), 1);
    kWrkBk* unnamed = doc->Attachments().FindByGuid(guid);
    ASSERT_NE(unnamed, nullptr);
    const std::wstring name = unnamed->GetProperty(17);
    // The first 16 characters are the fixed part of the name, including the blank before the time.
    EXPECT_EQ(name.substr(0, 16), L"tmp-Vistrel 8.1 ") << Unicode::ToUtf8(name);
    // The name contains a time but must have no colon, which Windows file names do not allow.
    EXPECT_EQ(name.find(L':'), std::wstring::npos);
    EXPECT_TRUE(std::filesystem::exists(host.appData / name));
    // A default-constructed list has no ID and is refused with 0.
    kCustomList noId;
    EXPECT_EQ(doc->Attachments_AddCustomList(noId, guid, L""), 0);
}

// The extension is compared as a whole and without regard to case: only the last one counts, so
// d.png.txt is no picture, and jpeg2000 does not match jpeg.
TEST(AttachImagePage, PicturesAreKnownByExtensionAndPlacedWithTheirProportions)
{
    for (const wchar_t* name : {L"a.JPG", L"b.jpeg", L"c.png", L"d.tif", L"e.psd", L"f.wbmp", L"g.bmp",
                                L"/Fälle/Straße.png", L"/Дела/фото.JPG"})
        EXPECT_TRUE(CDossekDoc::IsAttachImageFile(name)) << Unicode::ToUtf8(name);
    for (const wchar_t* name : {L"a.emf", L"b.wmf", L"c.pdf", L"README", L"d.png.txt", L"e.jpeg2000",
                                L"/Fälle/Straße.txt"})
        EXPECT_FALSE(CDossekDoc::IsAttachImageFile(name)) << Unicode::ToUtf8(name);
    // The width is fixed at 108000 - 14400 = 93600 and the height follows from the proportions:
    // 93600 / (4000 / 3000) = 70200, so the bottom is -14400 - 70200 = -84600. Y values fall going
    // down the page.
    const WorldRect photo = CDossekDoc::ImagePageRect(4000, 3000);
    EXPECT_EQ(photo.left, 14400);
    EXPECT_EQ(photo.top, -14400);
    EXPECT_EQ(photo.right, 108000);
    EXPECT_EQ(photo.bottom, -84600);
    EXPECT_EQ(CDossekDoc::ImagePageRect(3, 7).bottom, -(14400 + 218400));  // 93600 / (3/7), truncated
}

TEST_F(AttachTest, PicturesBecomeImagePagesWhoseBytesSurviveSaveAndReopen)
{
    kDocImageHost imageHost;
    // SetImageHost hands back the host it replaces, which is put back at the end because imageHost
    // is local to this test.
    kImageHost* const previous = SetImageHost(&imageHost);
    const fs::path path = dir / "pictures.vqs";
    const fs::path png = MakePicture("shots/scene.png", 40, 20);
    // The extension says picture but the bytes cannot be decoded, so this one must end up as a
    // plain file of kind 11.
    const fs::path fake = MakeFile("shots/broken.jpg", "not a picture");
    std::wstring pictureGuid;
    {
        auto doc = NewCase();
        const auto items = std::vector<kFileBrowseItemPtr>{Item(png), Item(fake)};
        ASSERT_TRUE(doc->Attachments_Add(items, false, true, true, -1, false));
        ASSERT_EQ(doc->Attachments().Workbooks().size(), 2u);
        const kWrkBk& picture = *doc->Attachments().Workbooks()[0];
        pictureGuid = picture.GetProperty(60);
        EXPECT_EQ(picture.GetProperty(82), L"10");
        EXPECT_EQ(doc->Attachments().Workbooks()[1]->GetProperty(82), L"11");

        auto* page = picture.GetSceneAt(0);
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->GetName(), L"scene.png");
        EXPECT_EQ(page->GetProperty(82), L"10");
        EXPECT_EQ(page->GetScale().unitsPerUnit, 14400);
        ASSERT_NE(dynamic_cast<kBM*>(page->GetIconShape()), nullptr);
        kImage* image = PageImage(picture);
        ASSERT_NE(image, nullptr);
        // The 40 x 20 picture is twice as wide as high, so a width of 93600 gives a height of
        // 46800. The left edge of 14400 is one unit at the page's scale.
        const WorldRect r = image->GetBounds();
        // bounds take one unit of pen on each side
        EXPECT_NEAR(r.left, 14400, 1);
        EXPECT_NEAR(r.right, 108000, 1);
        EXPECT_NEAR(std::max(r.top, r.bottom), -14400, 1);
        EXPECT_NEAR(std::min(r.top, r.bottom), -(14400 + 46800), 1);
        EXPECT_TRUE(image->Qry_Flag(1, kImage::PositionLocked | kImage::SizeLocked));
        EXPECT_EQ(image->GetProperty(kImage::kStreamProperty), L"Contents");
        EXPECT_TRUE(image->ImageBytes().empty());  // moved into the sub-storage
        EXPECT_EQ(Contents(*doc, pictureGuid), FileBytes(png));
        std::wstring error;
        // The shape no longer holds its bytes, so it has to fetch them from the document before it
        // can decode them. This works before any save as well as after reopening.
        ASSERT_TRUE(image->LoadFromDocument(doc.get(), error)) << Unicode::ToUtf8(error);
        EXPECT_EQ(image->DecodedImage().GetWidth(), 40u);
        ASSERT_TRUE(doc->OnSaveDocument(W(path))) << Unicode::ToUtf8(doc->ErrorText());
    }
    CDossekDoc reopened;
    ASSERT_TRUE(reopened.OnOpenDocument(W(path))) << Unicode::ToUtf8(reopened.ErrorText());
    kWrkBk* picture = nullptr;
    ASSERT_TRUE(reopened.Attachments().FindByProperty(60, pictureGuid, picture));
    EXPECT_EQ(Contents(reopened, pictureGuid), FileBytes(png));
    kImage* image = PageImage(*picture);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->GetAttachmentGuid(), pictureGuid);  // the picture asks for its own attachment's bytes
    std::wstring error;
    ASSERT_TRUE(image->LoadFromDocument(&reopened, error)) << Unicode::ToUtf8(error);
    EXPECT_EQ(image->DecodedImage().GetWidth(), 40u);
    EXPECT_EQ(image->DecodedImage().GetHeight(), 20u);
    SetImageHost(previous);
}

TEST_F(AttachTest, AttachConversionOptionsOfTheFormsetShrinkLargePictures)
{
    const fs::path png = MakePicture("big.png", 1600, 400);
    CSettingsMgr settings;
    // The host only borrows the settings; the pointer is cleared at the end of the test because
    // settings is a local object.
    host.settings = &settings;
    auto doc = NewCase();
    // The section name ends in the document's property 1 in lower case, so the option applies to
    // one formset. It must be written before the file is added, as the conversion happens during
    // the add.
    settings.WriteProfileStringW(L"ImageConversion_OnAttach_" + GlobalUtil::ToLower(doc->GetDocProperty(1)),
                                 L"ResolutionPixels", L"800");
    std::wstring guid;
    ASSERT_EQ(doc->Attachments_AddSingleItem(W(png), guid, -1, false), 1);
    CISImageEx stored;
    const std::string bytes = Contents(*doc, guid);
    ASSERT_EQ(stored.ReadMemory(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), 0u);
    // The source is 1600 pixels wide, so the stored copy must have been scaled down to meet the
    // limit of 800.
    EXPECT_LE(stored.GetWidth(), 800u);
    EXPECT_NE(bytes, FileBytes(png));
    CISImageEx original;
    ASSERT_EQ(original.ReadFile(W(png)), 0u);  // the source file stays as it was
    EXPECT_EQ(original.GetWidth(), 1600u);
    host.settings = nullptr;
}

namespace {

// A metadata form of the formset master: named items on its "Form Entry" layer.
std::unique_ptr<kDrawing> MetadataForm(const std::wstring& name, std::initializer_list<const wchar_t*> items)
{
    auto form = std::make_unique<kDrawing>(name, DgmScale());
    form->SetProperty(82, L"1");
    kLayer* entry = form->AddLayer(L"Form Entry");
    for (const wchar_t* item : items) {
        auto shape = std::make_unique<kBM>();
        // Property 17 carries the item's name, by which ItemText finds the shape again. release()
        // hands the shape over to the layer.
        shape->SetProperty(17, item);
        entry->AddShape(shape.release(), false);
    }
    return form;
}

// Returns "(unset)" when the item is absent or has no text yet, which differs from an empty
// string: that means the item was filled with nothing. The form must have a "Form Entry" layer.
std::wstring ItemText(kDrawing& form, const std::wstring& item)
{
    kLayer* entry = form.FindLayer(L"Form Entry");
    for (kShape* shape : entry->GetShapes().Shapes())
        if (shape->GetProperty(17) == item)
            if (auto* text = dynamic_cast<ksText*>(shape->GetStyle().FindText()))
                return text->TheText;
    return L"(unset)";
}

} // namespace

TEST_F(AttachTest, CaseAttachmentsGetTheMetadataFormOfTheirKind)
{
    // The masterForm callback captures this list by reference and runs during the adds, so the
    // list has to outlive them.
    const auto gpsItems = {L"Description", L"Image_Latitude", L"Image_Longitude", L"Image_Altitude",
                           L"Image_CameraDir", L"Attachment_MimeType", L"Attachment_FileExt"};
    // Property 16 names the form used for pictures and 17 the one for other files; the end of the
    // test removes 17 to show that no form is then made.
    host.masterProperties = {{16, L"Photo Info"}, {17, L"File Info"}};
    host.masterForm = [&](const std::wstring& name) -> std::unique_ptr<kDrawing> {
        if (name == L"Photo Info")
            return MetadataForm(L"Photo Info", gpsItems);
        if (name == L"File Info")
            return MetadataForm(L"File Info", {L"Attachment_MimeType", L"Attachment_FileExt"});
        return nullptr;
    };
    // Rows are keyed by the extension in lower case without its dot, so Site.JPG is found under
    // jpg.
    host.systemTables[L"MimeType"] = {{L"jpg", L"image/jpeg"}, {L"pdf", L"application/pdf"}};
    fs::copy_file(fs::path(VISTREL_TEST_DATA_DIR) / "fuzz" / "fuzz_exif" / "gps_thumb.jpg", dir / "Site.JPG");
    const fs::path pdf = MakeFile("report.pdf", "%PDF");
    const fs::path odd = MakeFile("notes. TXT ", "text");

    auto doc = NewCase();
    ASSERT_TRUE(doc->Attachments_Add({Item(dir / "Site.JPG"), Item(pdf), Item(odd)}, false, false, true, -1, false));
    const auto& books = doc->Attachments().Workbooks();
    ASSERT_EQ(books.size(), 3u);
    kDrawing* photo = books[0]->FindSceneByName(L"Image Metadata");
    ASSERT_NE(photo, nullptr);
    // The form comes second, after the page that shows the picture.
    EXPECT_EQ(books[0]->GetSceneAt(1), photo);
    EXPECT_FALSE(photo->DrawingFlags & kDrawing::kGuidNameFlag);
    std::wstring lat, lon, alt, time, direction;
    const std::string jpeg = FileBytes(dir / "Site.JPG");
    // The expected values are read from the file by the EXIF reader itself, so this checks that
    // they reach the right items, not that they are decoded correctly. The check on lat makes sure
    // that at least one real value is compared.
    kISImageExtended::ReadExifLocation(reinterpret_cast<const uint8_t*>(jpeg.data()), jpeg.size(), lat, lon, alt,
                                       time, direction);
    EXPECT_FALSE(lat.empty());
    // values the EXIF data lacks leave their items as they were
    const auto expect = [](const std::wstring& v) { return v.empty() ? std::wstring(L"(unset)") : v; };
    EXPECT_EQ(ItemText(*photo, L"Image_Latitude"), lat);
    EXPECT_EQ(ItemText(*photo, L"Image_Longitude"), expect(lon));
    EXPECT_EQ(ItemText(*photo, L"Image_Altitude"), expect(alt));
    EXPECT_EQ(ItemText(*photo, L"Image_CameraDir"), expect(direction));
    EXPECT_EQ(ItemText(*photo, L"Description"), L"(unset)");  // no description yet
    EXPECT_EQ(ItemText(*photo, L"Attachment_FileExt"), L"jpg");
    EXPECT_EQ(ItemText(*photo, L"Attachment_MimeType"), L"image/jpeg");

    kDrawing* file = books[1]->FindSceneByName(L"Attachment Metadata");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(ItemText(*file, L"Attachment_FileExt"), L"pdf");
    EXPECT_EQ(ItemText(*file, L"Attachment_MimeType"), L"application/pdf");
    kDrawing* other = books[2]->FindSceneByName(L"Attachment Metadata");
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(ItemText(*other, L"Attachment_FileExt"), L"txt");  // trimmed, lower case
    EXPECT_EQ(ItemText(*other, L"Attachment_MimeType"), L"");     // no row for it

    // the picture's bytes went to the sub-storage after the form had read them
    const std::wstring guid = books[0]->GetProperty(60);
    EXPECT_EQ(Contents(*doc, guid), jpeg);

    // a formset master without the form: no form
    host.masterProperties.erase(17);
    // lat serves here only as a spare string to receive the new GUID.
    ASSERT_EQ(doc->Attachments_AddSingleItem(W(pdf), lat, -1, false), 1);
    EXPECT_EQ(doc->Attachments().Workbooks().back()->GetSceneCount(), 1u);
}

// A logo in a formset has no sub-storage to move into, so the image shape keeps the bytes and they
// must be written and read back as part of the drawing.
TEST_F(AttachTest, APictureLogoOfAFormsetKeepsItsBytesInTheFile)
{
    const fs::path png = MakePicture("logo.png", 30, 30);
    const fs::path path = dir / "Signs.zkvt";
    {
        CDossekDoc formset;
        formset.SetDocPropertyInt(22, DocType_FormsetMaster);
        ASSERT_EQ(formset.Attachments_AddLogo(W(png)), 1);
        const kWrkBk& logo = *formset.Attachments().Workbooks().front();
        EXPECT_EQ(logo.GetProperty(82), L"10");
        EXPECT_EQ(logo.GetSceneCount(), 1u);  // no metadata form outside a case
        ASSERT_NE(PageImage(logo), nullptr);
        EXPECT_EQ(PageImage(logo)->ImageBytes().size(), FileBytes(png).size());  // no storage: held
        ASSERT_TRUE(formset.StoreToFile(W(path)));
    }
    CDossekDoc reopened;
    ASSERT_TRUE(reopened.OnOpenDocument(W(path))) << Unicode::ToUtf8(reopened.ErrorText());
    ASSERT_EQ(reopened.Attachments().Workbooks().size(), 1u);
    kImage* image = PageImage(*reopened.Attachments().Workbooks().front());
    ASSERT_NE(image, nullptr);
    // Before saving only the size was checked; here every byte must match the source file.
    EXPECT_EQ(std::string(image->ImageBytes().begin(), image->ImageBytes().end()), FileBytes(png));
}
