/*
 * Runs the save, load and copy of attachments against real case files in temporary directories and
 * checks the results through the directory, the raw streams and the log. Most tests start from one
 * three-attachment case, then damage a stream, drop the directory or add a sub-storage, and load
 * into an attachments collection with its state. That same pair then goes into the next save, and
 * the state's deleted list into a copy, because what a load could not read survives only there.
 * Where python3-olefile is installed, it reads the files as an independent check of the format.
 */
#include "document/attach_storage.h"

#include <algorithm>

#include "document/doc_storage_test_util.h"
#include "document/edit_history.h"
#include "document/formset_master.h"
#include "document/marquee_scope.h"
#include "drawing/workbook_coll.h"
#include "tests/support/step_progress_recorder.h"

using namespace doc_test;

namespace {

// The first three belong to the attachments one, two and three of WriteCase, by index. The fourth
// is in no saved directory, so tests use it for an attachment the case does not know.
const wchar_t* kGuids[] = {L"A0000000-0000-0000-0000-00000000000A", L"B0000000-0000-0000-0000-00000000000B",
                           L"C0000000-0000-0000-0000-00000000000C", L"D0000000-0000-0000-0000-00000000000D"};

// Property 60 is the key that ties the workbook to its sub-storage, whose class id must be the
// same GUID. The file property supplies the directory's Type and property 92 its Order. The
// sub-storage name is not set here. Nothing in these tests deletes the returned pointer, which
// goes straight into a collection.
kWrkBk* Attachment(const std::wstring& guid, const std::wstring& file, const std::wstring& index)
{
    auto* w = new kWrkBk();
    w->SetProperty(60, guid);
    w->SetProperty(8, file);
    w->SetProperty(92, index);
    w->Scenes().AddTail(new kDrawing(L"First", DgmScale()));
    w->Scenes().AddTail(new kDrawing(L"Second", DgmScale()));
    return w;
}

// A case file with attachments one, two and three saved in it.
void WriteCase(const std::filesystem::path& path)
{
    StoragePtr root = CreateCaseFile(path);
    kAttachColl coll;
    const wchar_t* names[] = {L"one", L"two", L"three"};
    for (int i = 0; i < 3; ++i) {
        // The sub-storage has to exist before the save, which creates none for a workbook: one
        // without a match is only named in the warning and left out of the directory.
        AddAttachmentStorage(*root, names[i], kGuids[i], "bytes");
        // Index 99 is past the end, so the workbook lands last and the collection keeps the order
        // one, two, three.
        coll.InsertAt(Attachment(kGuids[i], L"C:\\photos\\p" + std::to_wstring(i) + L".JPG", std::to_wstring(i + 1)),
                      99);
    }
    kAttachmentState state;
    std::wstring error, warning;
    // A failed ASSERT leaves only this function, not the test that called it.
    ASSERT_EQ(AttachmentWorkbooksSave(root.get(), coll, state, error, warning), 1) << error;
    EXPECT_TRUE(warning.empty());
    ASSERT_EQ(root->Commit(), S_OK);
}

// Returned in collection order, so one comparison checks both which workbooks are present and
// their sequence.
std::vector<std::wstring> Guids(const kAttachColl& coll)
{
    std::vector<std::wstring> out;
    for (const auto& w : coll.Workbooks())
        out.push_back(w->GetProperty(60));
    return out;
}

// Uses EXPECT because ASSERT cannot stand in a function that returns a value. An empty result can
// mean no storage, an unreadable stream or a directory without entries.
std::vector<kAttachDirEntry> Directory(IStorage& root)
{
    StoragePtr att;
    EXPECT_EQ(root.OpenStorage(L"Attachments", DossekStorage::kModeRead, att), S_OK);
    std::wstring text, error;
    std::vector<kAttachDirEntry> entries;
    if (att && ReadStringStream(att.get(), kAttachDirectoryStreamName, text, error))
        ParseAttachmentDirectory(text, entries);
    return entries;
}

// Gives a null pointer when the name does not exist, which the copy check uses as its test.
// Callers that dereference the result directly must name an existing sub-storage.
StoragePtr SubStorage(IStorage& root, const std::wstring& name)
{
    StoragePtr att, sub;
    EXPECT_EQ(root.OpenStorage(L"Attachments", DossekStorage::kModeReadWrite, att), S_OK);
    if (att)
        att->OpenStorage(name, DossekStorage::kModeReadWrite, sub);
    return sub;
}

TEST(AttachmentStorage, DirectoryWrittenAndLoadedBack)
{
    TempDir dir("attach_dir_test");
    StorageEnv env(dir);
    WriteCase(dir / "case.vqs");
    StoragePtr root = OpenCaseFile(dir / "case.vqs");
    const std::vector<kAttachDirEntry> entries = Directory(*root);
    ASSERT_EQ(entries.size(), 3u);
    // The name comes from the sub-storage, JPG from the extension of p1.JPG, and Order 2 from
    // index 1 plus one.
    EXPECT_EQ(entries[1], (kAttachDirEntry{L"two", L"JPG", kGuids[1], L"0;0;", L"2"}));
    const std::string raw = ReadStream(*SubStorage(*root, L"one"), L"WorkBk");
    EXPECT_EQ(raw.substr(0, 2), "\xFF\xFF");  // a new class record: WriteObject

    kAttachColl coll;
    kAttachmentState state;
    std::wstring error;
    EXPECT_EQ(AttachmentWorkbooksLoad(root.get(), coll, state, L"case.vqs", true, error), 1);
    EXPECT_EQ(Guids(coll), (std::vector<std::wstring>{kGuids[0], kGuids[1], kGuids[2]}));
    EXPECT_EQ(coll.Workbooks()[2]->GetSceneCount(), 2u);
    EXPECT_TRUE(state.deleted.empty() && state.carried.empty());

    // a save right after opening rewrites only what changed
    for (const wchar_t* name : {L"one", L"three"})
        WriteStream(*SubStorage(*root, name), L"WorkBk", "sentinel");
    // This is the only change since the load, so only the workbook of three may be written again.
    // The sentinels went in after loading: the one that survives in one proves its stream was not
    // touched, the one that vanishes in three proves it was.
    coll.Workbooks()[2]->SetProperty(92, L"7");
    std::wstring warning;
    ASSERT_EQ(AttachmentWorkbooksSave(root.get(), coll, state, error, warning), 1) << error;
    EXPECT_EQ(ReadStream(*SubStorage(*root, L"one"), L"WorkBk"), "sentinel");
    EXPECT_NE(ReadStream(*SubStorage(*root, L"three"), L"WorkBk"), "sentinel");
    EXPECT_EQ(Directory(*root)[2].order, L"7");

    // a workbook without a storage is named, not dropped silently
    coll.InsertAt(Attachment(kGuids[3], L"", L""), 99);
    // With an empty file property, this is the text the warning and the log use to name the
    // workbook.
    coll.Workbooks()[3]->SetProperty(17, L"lost.pdf");
    LogCapture log;
    ASSERT_EQ(AttachmentWorkbooksSave(root.get(), coll, state, error, warning), 1);
    EXPECT_EQ(warning, L"Attachment not saved: lost.pdf");
    EXPECT_TRUE(log.Has("lost.pdf"));
    // The save still succeeds, but the unsaved workbook gets no entry that would point to a
    // sub-storage that does not exist.
    EXPECT_EQ(Directory(*root).size(), 3u);

    // missing storage or directory: nothing loaded, still success
    StoragePtr empty = CreateCaseFile(dir / "empty.vqs");
    // The collection still holds four workbooks from above, so an empty result also shows that
    // loading clears it first.
    EXPECT_EQ(AttachmentWorkbooksLoad(empty.get(), coll, state, L"empty.vqs", false, error), 1);
    EXPECT_TRUE(coll.Workbooks().empty());
    AddAttachmentStorage(*empty, L"x", kGuids[0], "");
    EXPECT_EQ(AttachmentWorkbooksLoad(empty.get(), coll, state, L"empty.vqs", false, error), 1);
    EXPECT_TRUE(coll.Workbooks().empty());
}

// Saving shows the counted progress dialog: it decides whether to appear while it has
// no window, then steps once per attachment, and is gone when the save returns.
TEST(AttachmentStorage, SavingStepsTheProgressDialog)
{
    // Must exist before WriteCase, since the save being recorded runs inside it.
    StepProgressRecorder log(2);  // slow from the second attachment on
    TempDir dir("attach_progress_test");
    StorageEnv env(dir);
    WriteCase(dir / "case.vqs");
    EXPECT_EQ(log.caption, kCaptionSavingAttachments);
    EXPECT_EQ(log.delay, 500u);
    // The question whether saving is slow is put at the first attachment and again at the second,
    // where the recorder says yes. After that it is not asked for the third.
    EXPECT_EQ(log.calls, (std::vector<std::string>{"slow 1/3", "slow 2/3", "pump", "step"}));
    EXPECT_TRUE(log.destroyed);
}

TEST(AttachmentStorage, DamagedEntryLosesNoOtherAttachmentAndIsCarried)
{
    TempDir dir("attach_damage_test");
    StorageEnv env(dir);
    WriteCase(dir / "case.vqs");
    StoragePtr root = OpenCaseFile(dir / "case.vqs");
    const std::vector<kAttachDirEntry> before = Directory(*root);
    struct Damage {
        const char* what;
        std::string workBk;  // "<none>": the stream is removed
    } damages[] = {{"cut", "\xFF\xFF\x05\x00"}, {"garbage", std::string(40, '\x7F')}, {"empty", ""},
                   {"missing", "<none>"}};
    // All rounds share one root. Each overwrites or removes the stream the last one damaged, and
    // relies on the previous save having left the directory equal to before.
    for (const Damage& d : damages) {
        SCOPED_TRACE(d.what);
        {
            // The inner block releases the sub-storage before the load opens it again.
            StoragePtr two = SubStorage(*root, L"two");
            if (d.workBk == "<none>")
                two->DestroyElement(L"WorkBk");
            else
                WriteStream(*two, L"WorkBk", d.workBk);
        }
        kAttachColl coll;
        kAttachmentState state;
        std::wstring error, warning;
        LogCapture log;
        EXPECT_EQ(AttachmentWorkbooksLoad(root.get(), coll, state, L"case.vqs", false, error), 1);
        EXPECT_EQ(Guids(coll), (std::vector<std::wstring>{kGuids[0], kGuids[2]}));
        ASSERT_EQ(state.carried.size(), 1u);
        EXPECT_EQ(state.carried[0].entry, before[1]);
        // The directory still names the damaged attachment, so it is not a stray. On the deleted
        // list it would be left out by the copy below.
        EXPECT_TRUE(state.deleted.empty());
        EXPECT_TRUE(log.Has("Attachment two of dossek case.vqs cannot be loaded"));

        // the next directory still names it, unchanged and in its place
        ASSERT_EQ(AttachmentWorkbooksSave(root.get(), coll, state, error, warning), 1) << error;
        // The collection now holds only one and three. The carried entry goes back in front of
        // three, so the order is one, two, three again with all five fields unchanged.
        EXPECT_EQ(Directory(*root), before);

        // a copy of the attachments takes it along
        StoragePtr copy = CreateCaseFile(dir / "copy.vqs");
        ASSERT_EQ(CopyAttachments(root.get(), copy.get(), true, state.deleted, error, warning), 1) << error;
        // Even without its WorkBk stream the sub-storage reads whole, so copying it gives no
        // warning.
        EXPECT_EQ(warning, L"");
        EXPECT_EQ(Directory(*copy), before);
        EXPECT_TRUE(SubStorage(*copy, L"two"));
    }
}

// A directory that is gone or does not read loads nothing, but the next save names
// every sub-storage again, so that no later open gives them up and none is destroyed.
TEST(AttachmentStorage, UnreadableDirectoryGivesUpNoAttachment)
{
    TempDir dir("attach_nodir_test");
    StorageEnv env(dir);
    const struct {
        const char* what;
        std::string directory;  // "<none>": the stream is removed
    } damages[] = {{"not xml", "<AttachmentList><Attachment Name="}, {"other root", "<List/>"},
                   {"empty", ""}, {"missing", "<none>"}};
    for (const auto& d : damages) {
        SCOPED_TRACE(d.what);
        // Each round writes the case anew, because the save further down replaces the damaged
        // directory with a good one.
        WriteCase(dir / "case.vqs");
        StoragePtr root = OpenCaseFile(dir / "case.vqs");
        {
            StoragePtr att;
            ASSERT_EQ(root->OpenStorage(L"Attachments", DossekStorage::kModeReadWrite, att), S_OK);
            std::wstring error;
            if (d.directory == "<none>") {
                ASSERT_EQ(att->DestroyElement(kAttachDirectoryStreamName), S_OK);
            } else {
                // Widening character by character is right only for ASCII, which these texts are.
                // The stream itself is a valid archived string, so the load fails on the XML and
                // not on the string format.
                ASSERT_EQ(WriteStringStream(att.get(), kAttachDirectoryStreamName,
                                            std::wstring(d.directory.begin(), d.directory.end()), error),
                          1);
            }
        }
        kAttachColl coll;
        kAttachmentState state;
        std::wstring error, warning;
        EXPECT_EQ(AttachmentWorkbooksLoad(root.get(), coll, state, L"case.vqs", false, error), 1);
        EXPECT_TRUE(coll.Workbooks().empty());
        EXPECT_TRUE(state.deleted.empty());

        // The collection is empty here, so every entry written comes from the carried list.
        ASSERT_EQ(AttachmentWorkbooksSave(root.get(), coll, state, error, warning), 1) << error;
        std::vector<std::wstring> named;
        for (const kAttachDirEntry& e : Directory(*root))
            named.push_back(e.name);
        // With the old directory unreadable, its order is lost, so names are compared sorted.
        std::sort(named.begin(), named.end());
        EXPECT_EQ(named, (std::vector<std::wstring>{L"one", L"three", L"two"}));
        // the file as python3-olefile reads it names them too
        ASSERT_EQ(root->Commit(), S_OK);
        if (HaveOlefile()) {
            // The script unpacks the archived string by hand: three marker bytes, then a length
            // byte. A length byte of 0xff means the real length follows in two bytes and the text
            // starts at offset 6 instead of 4. Characters take two bytes each, hence 2 * n.
            EXPECT_EQ(RunPython(R"PY(
import sys, re, olefile
b = olefile.OleFileIO(sys.argv[1]).openstream('Attachments/.Directory').read()
assert b[:3] == b'\xff\xfe\xff'
n, i = b[3], 4
if n == 0xff:
    n, i = int.from_bytes(b[4:6], 'little'), 6
print(' '.join(sorted(re.findall('Name="([^"]*)"', b[i:i + 2 * n].decode('utf-16-le')))))
)PY",
                                (dir / "case.vqs").string()),
                      "one three two\n");
        }

        kAttachColl reopened;
        kAttachmentState again;
        EXPECT_EQ(AttachmentWorkbooksLoad(root.get(), reopened, again, L"case.vqs", false, error), 1);
        std::vector<std::wstring> guids = Guids(reopened);
        std::sort(guids.begin(), guids.end());
        EXPECT_EQ(guids, (std::vector<std::wstring>{kGuids[0], kGuids[1], kGuids[2]}));
        // The workbook streams were never damaged, so once the directory names them again they
        // load normally and nothing stays carried.
        EXPECT_TRUE(again.deleted.empty() && again.carried.empty());
    }
}

TEST(AttachmentStorage, StraySubStorageGoesOnTheDeletedListAndIsNotCopied)
{
    TempDir dir("attach_stray_test");
    StorageEnv env(dir);
    WriteCase(dir / "case.vqs");
    StoragePtr root = OpenCaseFile(dir / "case.vqs");
    // Adds the sub-storage without a directory entry, which is what makes it a stray for the load.
    AddAttachmentStorage(*root, L"stray", kGuids[3], "old");
    kAttachColl coll;
    kAttachmentState state;
    std::wstring error, warning;
    LogCapture log;
    EXPECT_EQ(AttachmentWorkbooksLoad(root.get(), coll, state, L"case.vqs", false, error), 1);
    EXPECT_EQ(coll.Workbooks().size(), 3u);
    EXPECT_EQ(state.deleted, std::vector<std::wstring>{kGuids[3]});
    EXPECT_TRUE(log.Has("Attachment problems found in dossek: case.vqs"));
    EXPECT_TRUE(log.Has("Attachment name: stray"));

    StoragePtr copy = CreateCaseFile(dir / "copy.vqs");
    ASSERT_EQ(CopyAttachments(root.get(), copy.get(), false, state.deleted, error, warning), 1) << error;
    std::vector<std::wstring> names;
    StoragePtr att = DossekStorage::OpenStorage(copy.get(), L"Attachments", error);
    DossekStorage::ListSubStorages(att.get(), names);
    // Four sub-storages in the source, less the stray on the deleted list.
    EXPECT_EQ(names.size(), 3u);
    EXPECT_EQ(ReadStream(*att, kAttachDirectoryStreamName), "<missing>");
    // Released first because the next copy opens the target's storage itself.
    att.reset();
    ASSERT_EQ(CopyAttachments(root.get(), copy.get(), false, {}, error, warning), 1);
    att = DossekStorage::OpenStorage(copy.get(), L"Attachments", error);
    names.clear();
    DossekStorage::ListSubStorages(att.get(), names);
    // The second copy goes into the same target with an empty deleted list. The three already
    // there are not doubled, and the stray is now added: 4, not 7.
    EXPECT_EQ(names.size(), 4u);
}

TEST(AttachmentStorage, StringStreams)
{
    EXPECT_EQ(BuildAttachmentDirectory({{L"n", L"JPG", L"G", L"1;", L""}}),
              L"<AttachmentList>\r\n<Attachment Name=\"n\" Type=\"JPG\" ID=\"G\" CmdIndc=\"1;\" Order=\"\"/>\r\n"
              L"</AttachmentList>\r\n");

    TempDir dir("string_stream_test");
    StoragePtr root = CreateCaseFile(dir / "case.vqs");
    std::wstring text, error;
    EXPECT_EQ(ReadStringStream(root.get(), L"S", text, error), 0);
    // An absent stream fails without a text, which lets a caller tell it from a damaged one.
    EXPECT_TRUE(error.empty());
    // 70000 characters exceed what a 16-bit length can hold, so this covers the longest form of
    // the length prefix, with a non-ASCII character.
    const std::wstring longText(70000, L'\u00E9');
    ASSERT_EQ(WriteStringStream(root.get(), L"S", longText, error), 1);
    ASSERT_EQ(ReadStringStream(root.get(), L"S", text, error), 1);
    EXPECT_EQ(text, longText);
    // The length byte promises nine wide characters, 18 bytes, but only three bytes follow. The
    // literal is split because otherwise the hex escape would take in the letters a, b and c.
    WriteStream(*root, L"S", "\xFF\xFE\xFF\x09" "abc");
    EXPECT_EQ(ReadStringStream(root.get(), L"S", text, error), 0);
    EXPECT_TRUE(text.empty());
    EXPECT_EQ(error, L"An error occurred loading stream S in parent storage " + dir.File("case.vqs"));
}

// Reads the case file with python3-olefile: every element with its clsid and the
// first bytes of each stream.
const char* kListCase = R"PY(
import sys, olefile
ole = olefile.OleFileIO(sys.argv[1])
print('sector', ole.sectorsize)
for e in sorted(ole.listdir(streams=True, storages=True)):
    path = '/'.join(e)
    kind = ole.get_type(path)
    if kind == olefile.STGTY_STORAGE:
        print('storage', path, ole.getclsid(path) or '-')
    else:
        print('stream', path, ole.openstream(path).read()[:4].hex())
)PY";

TEST(AttachmentStorage, OlefileReadsOurCaseFile)
{
    if (!HaveOlefile())
        GTEST_SKIP() << "python3-olefile missing";
    TempDir dir("attach_olefile_test");
    StorageEnv env(dir);
    WriteCase(dir / "case.vqs");
    dir.Write("formsets/Patrol.zkvt", "FSET");
    {
        // The block closes the root before Python opens the file.
        StoragePtr root = OpenCaseFile(dir / "case.vqs");
        std::wstring error;
        ASSERT_TRUE(EditHistoryStore(root.get(), {{1, L"t", L"", L"u", L"c"}}, error));
        ASSERT_TRUE(FormsetMasterStore(root.get(), dir.File("formsets"), L"Patrol.zkvt", error));
        ASSERT_EQ(root->Commit(), S_OK);
    }
    const std::string out = RunPython(kListCase, (dir / "case.vqs").string());
    // Each stream shows its first four bytes: 62797465 is the start of "bytes" and 46534554 is
    // "FSET". The last ff of fffeffff is the length escape, as this directory is longer than 254
    // characters.
    const std::string want = "sector 4096\n"
                             "storage Attachments -\n"
                             "stream Attachments/.Directory fffeffff\n"
                             "storage Attachments/one A0000000-0000-0000-0000-00000000000A\n"
                             "stream Attachments/one/Contents 62797465\n"
                             "stream Attachments/one/WorkBk ffff0100\n"
                             "storage Attachments/three C0000000-0000-0000-0000-00000000000C\n"
                             "stream Attachments/three/Contents 62797465\n"
                             "stream Attachments/three/WorkBk ffff0100\n"
                             "storage Attachments/two B0000000-0000-0000-0000-00000000000B\n"
                             "stream Attachments/two/Contents 62797465\n"
                             "stream Attachments/two/WorkBk ffff0100\n"
                             "stream EditHistory 01000000\n"
                             "storage FormsetMaster -\n"
                             "stream FormsetMaster/Contents 46534554\n";
    EXPECT_EQ(out, want);

    // the pending docfile
    kPendingDocfile pending;
    std::wstring error;
    ASSERT_TRUE(pending.Prepare(error)) << error;
    AddAttachmentStorage(*pending.Root(), L"new", kGuids[3], "bytes");
    // The pending docfile stays open while Python reads it, so its content has to be committed
    // first.
    ASSERT_EQ(pending.Root()->Commit(), S_OK);
    // The quotes keep the path one shell argument. No .Directory is listed because only a
    // sub-storage was added and no attachment save has run.
    EXPECT_EQ(RunPython(kListCase, "'" + Unicode::ToUtf8(pending.GetPath()) + "'"),
              "sector 4096\n"
              "storage Attachments -\n"
              "storage Attachments/new D0000000-0000-0000-0000-00000000000D\n"
              "stream Attachments/new/Contents 62797465\n");
}

} // namespace
