/*
 * Exercises the storage helpers and the pending docfile on real compound files in temporary
 * folders. The tests build a case file with the shared utilities, run an operation and then check
 * the stored elements, the bytes read or the exact error text. Because opens are exclusive, the
 * order in which handles are reset matters: a handle kept too long makes a later copy or open
 * fail, and one test holds a handle on purpose to reach that path.
 */
#include "document/dossek_storage.h"

#include <regex>
#include <sstream>

#include "document/doc_storage_test_util.h"
#include "document/dossek_doc.h"

using namespace doc_test;

namespace {

TEST(DossekStorage, GuidText)
{
    GUID g;
    ASSERT_TRUE(DossekStorage::GuidFromText(L"{0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9}", g));
    // Data1 checks that the leading digits are joined highest first, and Data4[7] that the last
    // pair lands in the last byte.
    EXPECT_EQ(g.Data1, 0x0A1B2C3Du);
    EXPECT_EQ(g.Data4[7], 0xF9);
    EXPECT_EQ(DossekStorage::GuidToText(g), L"0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9");
    // The refused texts include one with 35 characters, one with an underscore in place of the
    // last dash, one ending in a letter beyond F, and one with an opening brace but no closing
    // one.
    for (const wchar_t* bad : {L"", L"0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F", L"0A1B2C3D-4E5F-6071-8293_A4B5C6D7E8F9",
                               L"0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8FG", L"{0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9"})
        EXPECT_FALSE(DossekStorage::GuidFromText(bad, g)) << bad;
}

TEST(DossekStorage, PendingDocfileNamedInDataFolderAndDeleted)
{
    TempDir dir("pending_test");
    StorageEnv env(dir);
    std::wstring error;
    kPendingDocfile a, b;
    // 3 days and 4 hours must appear in the file name as 030400, the days, hours and minutes the
    // pattern below expects. The default of 172800 seconds is two days, hence 020000 for b.
    ASSERT_TRUE(a.Prepare(error, 3 * 86400 + 4 * 3600)) << error;
    ASSERT_TRUE(b.Prepare(error)) << error;
    const std::regex name(R"(tmp!030400![0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\.vqs)");
    const std::filesystem::path pa = Unicode::ToUtf8(a.GetPath());
    EXPECT_TRUE(std::regex_match(pa.filename().string(), name)) << pa;
    EXPECT_EQ(pa.parent_path(), dir / "data");
    EXPECT_NE(a.GetPath(), b.GetPath());
    EXPECT_TRUE(Unicode::ToUtf8(b.GetPath()).find("tmp!020000!") != std::string::npos);
    EXPECT_TRUE(DossekStorage::SubStorageExists(a.Root(), L"Attachments"));

    // a new preparation replaces the file; deleting removes it
    ASSERT_TRUE(a.Prepare(error)) << error;
    // No Delete was called in between, so it is Prepare itself that must have removed the first
    // file.
    EXPECT_FALSE(std::filesystem::exists(pa));
    const std::filesystem::path pa2 = Unicode::ToUtf8(a.GetPath());
    a.Delete();
    EXPECT_FALSE(std::filesystem::exists(pa2));
    EXPECT_EQ(a.Root(), nullptr);
    {
        kPendingDocfile c;
        ASSERT_TRUE(c.Prepare(error));
        const std::filesystem::path pc = Unicode::ToUtf8(c.GetPath());
        EXPECT_TRUE(std::filesystem::exists(pc));
        b.Delete();
        // a and b have deleted their files by now, so the single entry left is the one c owns.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir / "data"), {}), 1);
    }
    // Leaving the block ran c's destructor, which must remove the file without an explicit Delete.
    EXPECT_TRUE(std::filesystem::is_empty(dir / "data"));

    // an unusable data folder
    dir.Write("plainfile", "x");
    // The data folder now points at an ordinary file, so no folder can be made there and Prepare
    // has to fail before it creates a docfile.
    env.SetDataFolder(dir.File("plainfile"));
    EXPECT_FALSE(a.Prepare(error));
    EXPECT_NE(error.find(L"Unable to create user AppData folder"), std::wstring::npos) << error;
}

TEST(DossekStorage, SubStorageOperationsAndFailureTexts)
{
    TempDir dir("stg_ops_test");
    StorageEnv env(dir);
    StoragePtr root = CreateCaseFile(dir / "case.vqs");
    AddAttachmentStorage(*root, L"one", L"11111111-1111-1111-1111-111111111111", "1");
    AddAttachmentStorage(*root, L"two", L"22222222-2222-2222-2222-222222222222", "2");
    AddAttachmentStorage(*root, L"three", L"33333333-3333-3333-3333-333333333333", "3");
    std::wstring error;
    StoragePtr att = DossekStorage::OpenStorage(root.get(), L"Attachments", error);
    ASSERT_TRUE(att);
    // A stream next to the three sub-storages, there to show that listing skips it and that
    // copying takes it along.
    WriteStream(*att, L".Directory", "x");

    std::vector<std::wstring> names{L"kept"};
    DossekStorage::ListSubStorages(att.get(), names);
    // One name that was there before plus three sub-storages make four; the stream is not counted,
    // and "kept" shows that the list is appended to.
    EXPECT_EQ(names.size(), 4u);
    EXPECT_EQ(names.front(), L"kept");

    GUID g;
    DossekStorage::GuidFromText(L"22222222-2222-2222-2222-222222222222", g);
    std::wstring found;
    EXPECT_TRUE(DossekStorage::FindSubStorageByClsid(g, att.get(), found));
    EXPECT_EQ(found, L"two");
    // Changing one field is enough to match nothing. found still holds "two" from the search
    // before, so the check that it is empty proves that a miss clears it.
    g.Data1 = 7;
    EXPECT_FALSE(DossekStorage::FindSubStorageByClsid(g, att.get(), found));
    EXPECT_TRUE(found.empty());

    EXPECT_EQ(DossekStorage::GetStorageName(root.get()), dir.File("case.vqs"));
    EXPECT_EQ(DossekStorage::GetStorageName(att.get()), L"Attachments");

    // failures name the element and its parent
    LogCapture log;
    // "two" exists already, so creating it must fail rather than open it.
    EXPECT_FALSE(DossekStorage::CreateStg(att.get(), L"two", error));
    EXPECT_EQ(error, L"Activity (CreateStorage) failed in storage object: two in Attachments");
    EXPECT_FALSE(DossekStorage::OpenStorage(att.get(), L"four", error));
    EXPECT_EQ(error, L"Activity (StgOpenStorage) failed in storage object: four in Attachments");
    EXPECT_TRUE(log.Has("ERR"));
    EXPECT_FALSE(DossekStorage::OpenStorage(nullptr, L"x", error));

    // copying into another root, then merging into the existing copy
    att.reset();
    // The handle on "Attachments" was released just before, since CopyStg opens that sub-storage
    // exclusively and would otherwise fail.
    StoragePtr other = CreateCaseFile(dir / "other.vqs");
    ASSERT_TRUE(DossekStorage::CopyStg(root.get(), other.get(), L"Attachments", error)) << error;
    att = DossekStorage::OpenStorage(root.get(), L"Attachments", error);
    StoragePtr sub;
    ASSERT_EQ(att->OpenStorage(L"one", DossekStorage::kModeReadWrite, sub), S_OK);
    // Written to the source after the first copy, so finding "Extra" in the target later proves
    // that the second copy really merged.
    WriteStream(*sub, L"Extra", "e");
    // The inner handle and then its parent are let go, so that the second copy can open
    // "Attachments" again.
    sub.reset();
    att.reset();
    ASSERT_TRUE(DossekStorage::CopyStg(root.get(), other.get(), L"Attachments", error)) << error;
    StoragePtr copied = DossekStorage::OpenStorage(other.get(), L"Attachments", error);
    ASSERT_TRUE(copied);
    // Finding the third attachment by class id in the copy shows that class ids are carried over
    // along with names and streams.
    ASSERT_TRUE(DossekStorage::FindSubStorageByClsid(
        [] { GUID x; DossekStorage::GuidFromText(L"33333333-3333-3333-3333-333333333333", x); return x; }(),
        copied.get(), found));
    StoragePtr one = DossekStorage::OpenStorage(copied.get(), L"one", error);
    ASSERT_TRUE(one);
    EXPECT_EQ(ReadStream(*one, L"Extra"), "e");
    EXPECT_EQ(ReadStream(*copied, L".Directory"), "x");
    one.reset();
    copied.reset();
    EXPECT_FALSE(DossekStorage::CopyStg(root.get(), other.get(), L"Missing", error));
}

// An element that opens exists (names compare as the file format does); one that is open
// already is looked for by its exact name; streams, missing and invalid names do not.
TEST(DossekStorage, SubStorageExistsOpensThenListsExactNames)
{
    TempDir dir("stg_exists_test");
    StorageEnv env(dir);
    StoragePtr root = CreateCaseFile(dir / "case.vqs");
    AddAttachmentStorage(*root, L"one", L"11111111-1111-1111-1111-111111111111", "1");
    WriteStream(*root, L"Stream", "s");
    // Element names in a compound file are limited to 31 characters, so 40 make the name invalid
    // and not merely missing.
    const std::wstring tooLong(40, L'x');
    const struct {
        const wchar_t* name;
        bool exists;
    } closed[] = {{L"Attachments", true}, {L"ATTACHMENTS", true}, {L"Stream", false},
                  {L"Missing", false},    {tooLong.c_str(), false}};
    for (const auto& c : closed)
        EXPECT_EQ(DossekStorage::SubStorageExists(root.get(), c.name), c.exists) << Unicode::ToUtf8(c.name);

    std::wstring error;
    // Held open for the rest of the test, so the probe inside SubStorageExists cannot open it and
    // the search by listed names takes over.
    StoragePtr held = DossekStorage::OpenStorage(root.get(), L"Attachments", error);
    ASSERT_TRUE(held);
    EXPECT_TRUE(DossekStorage::SubStorageExists(root.get(), L"Attachments"));
    // The same kind of spelling difference that was accepted while the storage was closed is
    // refused now, because listed names are compared exactly.
    EXPECT_FALSE(DossekStorage::SubStorageExists(root.get(), L"attachments"));
    EXPECT_FALSE(CDossekDoc::SubStorageExists(root.get(), L"attachments"));

    // The storage error of a failure names the same element and parent as the message.
    LogCapture log;
    EXPECT_FALSE(DossekStorage::CreateStg(held.get(), L"one", error));
    size_t named = 0;
    for (const std::string& line : log.lines)
        for (size_t at = line.find("storage object: one in Attachments"); at != std::string::npos;
             at = line.find("storage object: one in Attachments", at + 1))
            ++named;
    EXPECT_EQ(named, 2u);
}

TEST(DossekStorage, LinkedAttachmentStreamFromSavedFileThenPendingDocfile)
{
    TempDir dir("linked_test");
    StorageEnv env(dir);
    std::wstring error;
    kPendingDocfile pending;
    ASSERT_TRUE(pending.Prepare(error));
    StoragePtr saved = CreateCaseFile(dir / "case.vqs");
    const std::wstring guid = L"ABCDEF01-2345-6789-ABCD-EF0123456789";
    AddAttachmentStorage(*pending.Root(), L"pend", guid, "from pending");

    // A saved file without "Attachments" reports the failed open, then the pending docfile is asked.
    std::ostringstream out;
    // With no pending root to turn to, the message about the missing "Attachments" in the saved
    // file is the one that remains.
    EXPECT_FALSE(DossekStorage::OpenLinkedAttachmentStream(saved.get(), nullptr, guid, L"Contents", out, error));
    // Searching backwards from position 0 can match just at the start, so this checks the
    // beginning of the message and leaves its end open.
    EXPECT_EQ(error.rfind(L"Activity (StgOpenStorage) failed in storage object: Attachments in " +
                              DossekStorage::GetStorageName(saved.get()),
                          0),
              0u)
        << Unicode::ToUtf8(error);
    ASSERT_TRUE(DossekStorage::OpenLinkedAttachmentStream(saved.get(), pending.Root(), guid, L"Contents", out, error));
    EXPECT_EQ(out.str(), "from pending");

    // Both roots now hold an attachment with the same class id but different bytes, so the output
    // tells which one was asked first.
    AddAttachmentStorage(*saved, L"kept", guid, "from saved file");
    // The copy writes on after what the stream already holds, so the earlier text has to be
    // emptied for an exact comparison.
    out.str("");
    ASSERT_TRUE(DossekStorage::OpenLinkedAttachmentStream(saved.get(), pending.Root(), guid, L"Contents", out, error));
    EXPECT_EQ(out.str(), "from saved file");

    error.clear();
    EXPECT_FALSE(DossekStorage::OpenLinkedAttachmentStream(saved.get(), pending.Root(), guid, L"Thumbnail", out, error));
    // The stream is missing in both places. The message names "pend" and not "kept" because the
    // pending docfile is tried last and its error replaces the first.
    EXPECT_EQ(error, L"Unable to open linked attachment stream for pend");
    EXPECT_FALSE(DossekStorage::OpenLinkedAttachmentStream(saved.get(), nullptr,
                                                           L"00000000-0000-0000-0000-000000000001", L"Contents", out,
                                                           error));
    // A text that is no class id is turned down before either root is opened.
    EXPECT_FALSE(DossekStorage::OpenLinkedAttachmentStream(saved.get(), nullptr, L"not a guid", L"Contents", out, error));
}

TEST(DossekStorage, BoundedStreamRead)
{
    TempDir dir("bounded_test");
    StoragePtr root = CreateCaseFile(dir / "case.vqs");
    // 200000 bytes take several rounds: 65537, 65536 and 65536 make 196609, and the last request
    // brings the remaining 3391 and ends the loop.
    WriteStream(*root, L"S", std::string(200000, 'a'));
    StreamPtr s;
    ASSERT_EQ(root->OpenStream(L"S", DossekStorage::kModeRead, s), S_OK);
    std::vector<uint8_t> bytes;
    EXPECT_EQ(DossekStorage::ReadStreamBytes(*s, bytes), S_OK);
    EXPECT_EQ(bytes.size(), 200000u);
    // Uses the same stream, now at its end, so the read must go back to the start by itself. It
    // then fails because the second piece takes it past 100000.
    EXPECT_TRUE(FAILED(DossekStorage::ReadStreamBytes(*s, bytes, 100000)));
}

} // namespace
