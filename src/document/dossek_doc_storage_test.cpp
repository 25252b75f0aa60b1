// The case document over its storage helpers: a case with attachments and edit history
// opens with both and a pending docfile in the data folder, which goes with the document.
#include <fstream>
#include <iterator>
#include <sstream>

#include "document/doc_storage_test_util.h"
#include "document/dossek_doc.h"
#include "document/dossek_doc_host.h"
#include "document/formset_master.h"
#include "drawing/workbook_coll.h"

using namespace doc_test;
namespace fs = std::filesystem;

namespace {

// Checks that a stored case opens again with its attachments and edit history, and that one
// damaged attachment stream spoils only itself. WriteCase builds the case file through the
// document's own store methods, and the tests then open it with a fresh CDossekDoc.
// LoopStreamChain damages a stream by patching the file's raw bytes, finding the stream by its
// size. The fixture gives each test its own folder and a TestHost, whose recorded message boxes
// show what a save told the user.
std::vector<uint8_t> ReadFileBytesForTest(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The index ties the pieces together: entry 0 belongs to storage att0 and entry 1 to att1, whose
// content is "image 1".
const wchar_t* kStorageGuids[] = {L"A0000000-0000-0000-0000-00000000000A", L"B0000000-0000-0000-0000-00000000000B"};

// Keeps each message text in order before passing it to the base host, so a test can compare
// exactly what was shown.
struct TestHost : DossekDocHost {
    std::vector<std::wstring> boxes;
    std::wstring GetProductName() const override { return L"Vistrel"; }
    std::wstring GetVersionText() const override { return L"8.1.0.12"; }
    void DisplayMessageBox(const std::wstring& text) override
    {
        boxes.push_back(text);
        DossekDocHost::DisplayMessageBox(text);
    }
};

class DocStorageTest : public ::testing::Test {
protected:
    TempDir dir{"doc_storage_test"};
    // Built from dir, so it must be declared after it; members are initialized in declaration
    // order and destroyed in reverse.
    StorageEnv env{dir};
    TestHost host;
    void SetUp() override { SetDossekDocHost(&host); }
    // Unregisters the host while it still exists, since the fixture's members are destroyed only
    // after TearDown. Documents are locals of the tests and are gone by then.
    void TearDown() override { SetDossekDocHost(nullptr); }

    static kWrkBk* Attachment(const std::wstring& guid, const std::wstring& index)
    {
        auto* w = new kWrkBk();
        // The tests read property 60 back to tell the attachments apart, so it must equal the GUID
        // given to AddAttachmentStorage.
        w->SetProperty(60, guid);
        w->SetProperty(8, L"photo" + index + L".jpg");
        w->SetProperty(92, index);
        auto* scene = new kDrawing(L"Image", DgmScale());
        scene->SetProperty(82, L"10");
        w->Scenes().AddTail(scene);
        return w;
    }

    // A case of one form with two image attachments and two edit-history entries.
    void WriteCase(const fs::path& path, const std::string& firstImage = "image 0")
    {
        CDossekDoc doc;
        auto* form = new kDrawing(L"Page 1", DgmScale());
        form->SetProperty(82, L"1");
        doc.GetWorkbook()->Scenes().AddTail(form);
        doc.SetDocPropertyInt(DocPropertyId::DocType, DocType_Case);
        StoragePtr root = CreateCaseFile(path);
        // For i = 0 this writes storage att0 with firstImage and a workbook numbered "1"; for i =
        // 1, storage att1 with "image 1" and a workbook numbered "2".
        for (int i = 0; i < 2; ++i) {
            AddAttachmentStorage(*root, L"att" + std::to_wstring(i), kStorageGuids[i],
                                 i == 0 ? firstImage : "image " + std::to_string(i));
            // Position 99 lies past the end of the list; the first test relies on the workbooks
            // coming back in the order they were inserted.
            doc.Attachments().InsertAt(Attachment(kStorageGuids[i], std::to_wstring(i + 1)), 99);
        }
        doc.EditHistoryAdd(kEditActionCreated, L"");
        doc.EditHistoryAdd(kEditActionSaved, L"first save");
        std::wstring error, warning;
        dir.Write("formsets/Patrol.zkvt", "formset bytes");
        // A failed ASSERT leaves only WriteCase, not the test that called it, which goes on with
        // whatever was written.
        ASSERT_TRUE(FormsetMasterStore(root.get(), dir.File("formsets"), L"Patrol.zkvt", error))
            << Unicode::ToUtf8(error);
        ASSERT_TRUE(doc.StoreContentsStream(root.get(), error)) << Unicode::ToUtf8(error);
        ASSERT_EQ(doc.AttachmentWorkbooksSave(root.get(), error, warning), 1) << Unicode::ToUtf8(error);
        ASSERT_TRUE(doc.EditHistoryStore(root.get(), error)) << Unicode::ToUtf8(error);
        ASSERT_EQ(root->Commit(), S_OK);
    }
};

TEST_F(DocStorageTest, OpenedCaseHasAttachmentsHistoryAndPendingDocfile)
{
    WriteCase(dir / "case.vqs");
    // Declared outside the document's scope, so the file can still be looked for after the
    // document is destroyed.
    fs::path pending;
    {
        CDossekDoc doc;
        ASSERT_TRUE(doc.OnOpenDocument(Unicode::FromUtf8((dir / "case.vqs").string())))
            << Unicode::ToUtf8(doc.ErrorText());
        EXPECT_EQ(doc.GetWorkbook()->GetSceneCount(), 1u);
        ASSERT_EQ(doc.Attachments().Workbooks().size(), 2u);
        EXPECT_EQ(doc.Attachments().Workbooks()[0]->GetProperty(60), kStorageGuids[0]);
        EXPECT_EQ(doc.Attachments().Workbooks()[1]->GetProperty(60), kStorageGuids[1]);
        ASSERT_EQ(doc.EditHistory().size(), 2u);
        EXPECT_EQ(doc.EditHistory()[0].action, kEditActionCreated);
        EXPECT_EQ(doc.EditHistory()[1].detail, L"first save");
        // Loading attachments and history and making the pending docfile must not count as an
        // edit.
        EXPECT_FALSE(doc.IsModified());

        ASSERT_NE(doc.GetPendingDocfile(), nullptr);
        pending = Unicode::ToUtf8(doc.PendingDocfile().GetPath());
        EXPECT_EQ(pending.parent_path(), dir / "data");
        EXPECT_TRUE(fs::exists(pending));
        EXPECT_TRUE(DossekStorage::SubStorageExists(doc.GetPendingDocfile(), L"Attachments"));

        // Linked streams come from the saved file, else from the pending docfile.
        std::ostringstream saved, waiting, missing;
        std::wstring error;
        EXPECT_TRUE(doc.OpenLinkedAttachmentStream(kStorageGuids[1], L"Contents", saved, error));
        EXPECT_EQ(saved.str(), "image 1");
        // No saved attachment has this GUID, so a successful read can only have come from the
        // pending docfile.
        AddAttachmentStorage(*doc.GetPendingDocfile(), L"new", L"C0000000-0000-0000-0000-00000000000C", "waiting");
        EXPECT_TRUE(doc.OpenLinkedAttachmentStream(L"C0000000-0000-0000-0000-00000000000C", L"Contents", waiting,
                                                   error));
        EXPECT_EQ(waiting.str(), "waiting");
        EXPECT_FALSE(doc.OpenLinkedAttachmentStream(L"D0000000-0000-0000-0000-00000000000D", L"Contents", missing,
                                                    error));

        // Detaching leaves the file; deleting a detached document does nothing more.
        std::wstring path;
        ASSERT_TRUE(doc.PendingDocfileDetach(path, error));
        EXPECT_EQ(fs::path(Unicode::ToUtf8(path)), pending);
        EXPECT_EQ(doc.GetPendingDocfile(), nullptr);
        EXPECT_FALSE(doc.PendingDocfileDetach(path, error));
        EXPECT_TRUE(fs::exists(pending));
        // Gives the file back to the document, whose destruction at the end of this scope then
        // removes it. Left detached, the file would remain and both checks below would fail.
        ASSERT_TRUE(doc.PendingDocfileReopen(Unicode::FromUtf8(pending.string()), error)) << Unicode::ToUtf8(error);
    }
    EXPECT_FALSE(fs::exists(pending));
    EXPECT_TRUE(fs::is_empty(dir / "data"));
}

// Makes the chain of the one stream of exactly size bytes loop back to its first
// sector, in the allocation table or the mini allocation table as its size decides.
void LoopStreamChain(const fs::path& path, uint64_t size)
{
    std::vector<uint8_t> b = ReadFileBytesForTest(path);
    // Numbers in a compound file are little-endian, so they are put together byte by byte; set32
    // writes them the same way.
    auto u32 = [&](size_t off) { return uint32_t(b[off]) | uint32_t(b[off + 1]) << 8 | uint32_t(b[off + 2]) << 16 | uint32_t(b[off + 3]) << 24; };
    auto set32 = [&](size_t off, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            b[off + size_t(i)] = uint8_t(v >> (8 * i));
    };
    // Bytes 30 and 31 of the header hold the sector size as a power of two: 9 gives 512 bytes, and
    // so 128 four-byte table entries per sector.
    const size_t ss = size_t(1) << (b[30] | b[31] << 8);
    const size_t perSector = ss / 4;
    // The header takes up the space of one sector, so with 512-byte sectors, sector 0 starts at
    // 512 and sector 3 at 2048.
    auto offset = [&](uint32_t s) { return (size_t(s) + 1) * ss; };
    // The header lists the allocation table's sectors from byte 76. With 128 entries per sector,
    // sector 200 is entry 72 of the second table sector, whose number is at byte 80. Only this
    // list is used, so the file must need no more than the 109 table sectors it has room for.
    auto fatEntry = [&](uint32_t s) { return offset(u32(76 + 4 * (s / perSector))) + 4 * (s % perSector); };
    // Follows n links of a sector chain; n = 0 gives start itself.
    auto nth = [&](uint32_t start, uint32_t n) {
        for (; n > 0; --n)
            start = u32(fatEntry(start));
        return start;
    };
    // Walks the directory's chain from the sector named at header byte 48. Values from 0xFFFFFFFA
    // up are marks such as end of chain, not sectors. Each directory entry takes 128 bytes, so a
    // 512-byte sector holds four.
    for (uint32_t s = u32(48); s < 0xFFFFFFFAu; s = u32(fatEntry(s)))
        for (size_t e = offset(s); e < offset(s) + ss; e += 128) {
            const uint64_t entrySize = uint64_t(u32(e + 120)) | uint64_t(u32(e + 124)) << 32;
            // Type 2 is a stream; storages and unused entries are passed over. The first stream of
            // this size is the one damaged, so the caller must pick a size that no other stream
            // has.
            if (b[e + 66] != 2 || entrySize != size)
                continue;
            const uint32_t first = u32(e + 116);
            // Streams under 4096 bytes lie in the mini stream and are chained by the mini
            // allocation table. Of the sizes used below, 300 takes this branch and 9000 the other.
            if (size < 4096) {
                // The mini table is itself a chain of sectors from header byte 60. With 128
                // entries per sector, mini sector 130 is one link along, at entry 2.
                const uint32_t miniFatSector = nth(u32(60), uint32_t(first / perSector));
                // The entry now names its own sector, so a reader following the chain stays on it
                // and never meets the end mark. At 300 bytes the stream needs five 64-byte mini
                // sectors, so a reader has to use this link.
                set32(offset(miniFatSector) + 4 * (first % perSector), first);
            } else {
                set32(fatEntry(first), first);
            }
            std::ofstream(path, std::ios::binary | std::ios::trunc)
                .write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
            return;
        }
    // Reached only when no entry matched; the test is marked failed and the file is left as it
    // was.
    ADD_FAILURE() << "no stream of " << size << " bytes";
}

TEST_F(DocStorageTest, DamagedAttachmentFailsWhenReadAndTheOthersStayReadable)
{
    // Streams that the open does not read may be damaged (a loop in the allocation
    // table or, for a small stream, in the mini allocation table): the case opens, the
    // damaged attachment fails when it is read, the others read as before, and the case
    // stays savable.
    for (size_t size : {size_t(300), size_t(9000)}) {
        SCOPED_TRACE(size);
        // One host serves both sizes, so the boxes of the round before must go first.
        host.boxes.clear();
        const fs::path path = dir / ("damaged" + std::to_string(size) + ".vqs");
        // The content of att0 is exactly size bytes long, which is how LoopStreamChain finds it.
        WriteCase(path, std::string(size, 'd'));
        LoopStreamChain(path, size);
        // Taken after the damage and before the open, so the later comparison shows that saving
        // under another name did not touch the source file.
        const std::vector<uint8_t> damagedBytes = ReadFileBytesForTest(path);
        const fs::path copy = dir / ("saved" + std::to_string(size) + ".vqs");
        {
            CDossekDoc doc;
            ASSERT_TRUE(doc.OnOpenDocument(Unicode::FromUtf8(path.string()))) << Unicode::ToUtf8(doc.ErrorText());
            ASSERT_EQ(doc.Attachments().Workbooks().size(), 2u);

            std::ostringstream damaged, sound;
            std::wstring error;
            EXPECT_FALSE(doc.OpenLinkedAttachmentStream(kStorageGuids[0], L"Contents", damaged, error));
            EXPECT_EQ(error, L"Unable to open linked attachment stream for att0");
            // The failed read left its text here; clearing it keeps that text out of the next
            // check's failure message.
            error.clear();
            EXPECT_TRUE(doc.OpenLinkedAttachmentStream(kStorageGuids[1], L"Contents", sound, error)) << Unicode::ToUtf8(error);
            EXPECT_EQ(sound.str(), "image 1");

            // Under a new name the damaged attachment keeps what reads of it and loses
            // only the stream that does not; the user is told which.
            ASSERT_TRUE(doc.OnSaveDocToStorage(Unicode::FromUtf8(copy.string()), error)) << Unicode::ToUtf8(error);
            EXPECT_EQ(host.boxes, std::vector<std::wstring>{
                                      L"Damaged attachment att0 was saved without its unreadable parts: Contents"});
            EXPECT_EQ(ReadFileBytesForTest(path), damagedBytes);
            // The saved copy saves again in place without a word.
            host.boxes.clear();
            ASSERT_TRUE(doc.OnSaveDocToStorage(Unicode::FromUtf8(copy.string()), error)) << Unicode::ToUtf8(error);
            EXPECT_TRUE(host.boxes.empty());
        }
        {
            CDossekDoc doc;
            ASSERT_TRUE(doc.OnOpenDocument(Unicode::FromUtf8(copy.string()))) << Unicode::ToUtf8(doc.ErrorText());
            // Losing its Contents stream does not remove the attachment: both workbooks are still
            // listed, and only the read of the first one's Contents fails.
            ASSERT_EQ(doc.Attachments().Workbooks().size(), 2u);
            std::ostringstream missing, sound;
            std::wstring error;
            EXPECT_FALSE(doc.OpenLinkedAttachmentStream(kStorageGuids[0], L"Contents", missing, error));
            EXPECT_TRUE(doc.OpenLinkedAttachmentStream(kStorageGuids[1], L"Contents", sound, error)) << Unicode::ToUtf8(error);
            EXPECT_EQ(sound.str(), "image 1");
        }
        // Runs only where olefile is available. A stream that cannot be read raises an error in
        // the script before it prints, so the comparison fails too. The path
        // Attachments/att0/WorkBk is cut to "WorkBk", and the expected list has no Contents beside
        // it.
        if (HaveOlefile()) {
            // An independent reader finds the copy sound, every stream readable.
            const char* script = "import olefile, sys\n"
                                 "o = olefile.OleFileIO(sys.argv[1])\n"
                                 "for e in o.listdir():\n"
                                 "    o.openstream(e).read()\n"
                                 "print(sorted('/'.join(e[2:]) for e in o.listdir() if e[:2] == ['Attachments', 'att0']))\n";
            EXPECT_EQ(RunPython(script, copy.string()), "['WorkBk']\n");
        }
        {
            // In place, the damaged file saves too and keeps the damaged attachment as it was.
            host.boxes.clear();
            // A fresh document opens the damaged file and saves to that same path. Unlike the save
            // under a new name, this one must show no box.
            CDossekDoc doc;
            ASSERT_TRUE(doc.OnOpenDocument(Unicode::FromUtf8(path.string()))) << Unicode::ToUtf8(doc.ErrorText());
            std::wstring error;
            ASSERT_TRUE(doc.OnSaveDocToStorage(Unicode::FromUtf8(path.string()), error)) << Unicode::ToUtf8(error);
            EXPECT_TRUE(host.boxes.empty());
        }
        {
            CDossekDoc doc;
            ASSERT_TRUE(doc.OnOpenDocument(Unicode::FromUtf8(path.string()))) << Unicode::ToUtf8(doc.ErrorText());
            // After the save in place both attachments are still listed; att0 still fails to read
            // and att1 still reads whole.
            ASSERT_EQ(doc.Attachments().Workbooks().size(), 2u);
            std::ostringstream damaged, sound;
            std::wstring error;
            EXPECT_FALSE(doc.OpenLinkedAttachmentStream(kStorageGuids[0], L"Contents", damaged, error));
            EXPECT_TRUE(doc.OpenLinkedAttachmentStream(kStorageGuids[1], L"Contents", sound, error)) << Unicode::ToUtf8(error);
            EXPECT_EQ(sound.str(), "image 1");
        }
    }
}

} // namespace
