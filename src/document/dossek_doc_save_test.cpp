// Saving cases by every storage road, and the failure states: a failed save leaves the
// last saved file as it was and the case able to save again.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <random>
#include <tuple>

#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>
#include <map>

#include "core/custom_list.h"
#include "core/search_data.h"
#include "document/commit_worker.h"
#include "document/case_test_fixture.h"
#include "document/docfile_files.h"
#include "document/dossek_doc.h"
#include "document/dossek_doc_host.h"
#include "document/marquee_scope.h"
#include "drawing/layer.h"
#include "drawing/prt_settings_drawing.h"
#include "drawing/workbook_coll.h"
#include "forms/fi_text.h"
#include "platform/win32/unicode.h"

using namespace doc_test;
namespace fs = std::filesystem;

namespace {

// Counts the sub-storages of "Attachments" under the given root. OpenStorage gives null when it
// cannot open that storage, and the list then stays empty, so a root without it counts as 0; the
// error text is not passed on.
size_t CountAttachmentNames(IStorage* root)
{
    std::wstring error;
    StoragePtr att = DossekStorage::OpenStorage(root, L"Attachments", error, DossekStorage::kModeRead);
    std::vector<std::wstring> names;
    if (att)
        DossekStorage::ListSubStorages(att.get(), names);
    return names.size();
}

// Makes a GUID-shaped text that differs for each non-negative n: Guid(1) is
// 00000001-0000-0000-0000-000000000001, and Guid(2000) begins with 000007D0. The 36 characters and
// the terminator fit the buffer of 40.
std::wstring Guid(int n)
{
    wchar_t text[40];
    std::swprintf(text, 40, L"%08X-0000-0000-0000-%012X", n, n);
    return text;
}

// The cases are built in memory by NewCase and AddAttachment, go to disk through the document's
// own save, and are judged by Reopen with a second document, so that nothing still held in memory
// can hide a loss in the file.
class SaveTest : public CaseTest {
protected:
    // A new case of one form with a pending docfile and its first edit-history entry.
    static std::unique_ptr<CDossekDoc> NewCase()
    {
        // The hidden base version makes the case; this one adds a history entry, so the history of
        // a saved file is never empty and its size can be compared after a reopen.
        auto doc = CaseTest::NewCase();
        doc->EditHistoryAdd(kEditActionCreated, L"");
        return doc;
    }
    // An attachment waiting in the pending docfile.
    static void AddAttachment(CDossekDoc& doc, int n)
    {
        // An attachment has two halves which must agree: a storage with its bytes in the pending
        // docfile, and a workbook in the document's list. Both carry Guid(n), the list entry in
        // property 60, and Reopen finds the stream by that GUID.
        AddAttachmentStorage(*doc.GetPendingDocfile(), L"a" + std::to_wstring(n), Guid(n),
                             "attachment " + std::to_string(n));
        auto* w = new kWrkBk();
        w->SetProperty(60, Guid(n));
        w->SetProperty(92, std::to_wstring(n));
        auto* scene = new kDrawing(L"File", DgmScale());
        scene->SetProperty(82, L"11");
        // The new scene goes into the workbook's list and the workbook into the document's;
        // nothing here deletes them afterwards.
        w->Scenes().AddTail(scene);
        // The index 9999 lies far beyond the number of attachments added here, so each one lands
        // at the end and the list keeps the order of the calls, which the GUID lists expected from
        // Reopen rely on.
        doc.Attachments().InsertAt(w, 9999);
    }
    // Replaces the case file's "Contents" stream with one as versions 155 to 157 wrote it:
    // one empty form, and the custom lists (one, COLORS) in the stream.
    static void WriteContentsWithLists(const fs::path& path)
    {
        // The order of writing is the format: header, workbook, custom lists, then two zero bytes.
        // The function returns void because the ASSERT macros need that.
        CArchive ar;
        CDossekDocHdr header(CDossekDocHdr::kCurrentVersion, L"Vistrel", L"7.5");
        // The header is made with the current version and then set back to 156, so that a reader
        // expects the lists in the stream itself.
        header.version = 156;
        header.Write(ar);
        kWrkBk workbook;
        auto* form = new kDrawing(L"Page 1", DgmScale());
        form->SetProperty(82, L"1");
        workbook.Scenes().AddTail(form);
        ar.WriteObject(&workbook);
        kCustomListColl lists;
        auto list = std::make_unique<kCustomList>();
        list->Id = list->Name = L"COLORS";
        auto item = std::make_unique<kCustomListItem>();
        item->id = item->code = item->name = L"1";
        list->items->items.push_back(std::move(item));
        lists.lists.push_back(std::move(list));
        lists.Serialize(ar);
        ar << uint8_t(0) << uint8_t(0);
        const std::vector<uint8_t> bytes = ar.TakeStoredBytes();
        StoragePtr root = OpenCaseFile(path);
        StreamPtr contents;
        ASSERT_EQ(root->OpenStream(L"Contents", STGM_READWRITE | STGM_SHARE_EXCLUSIVE, contents), S_OK);
        // Cutting the stream to zero first leaves no tail of the old content behind the new bytes
        // when the new content is shorter.
        ASSERT_EQ(contents->SetSize(0), S_OK);
        ASSERT_EQ(contents->WriteAll(bytes.data(), bytes.size()), S_OK);
        // The stream is let go before its root is committed; the commit then brings the replaced
        // content into the file.
        contents.reset();
        ASSERT_EQ(root->Commit(), S_OK);
    }
    // Opens the saved file in a new document: attachment GUIDs and edit-history size.
    static std::pair<std::vector<std::wstring>, size_t> Reopen(const fs::path& path)
    {
        // A fresh document sees nothing but what the file holds. Failures are reported with
        // EXPECT, since a function that returns a value cannot use ASSERT.
        CDossekDoc doc;
        EXPECT_TRUE(doc.OnOpenDocument(W(path))) << Unicode::ToUtf8(doc.ErrorText());
        std::vector<std::wstring> guids;
        for (const auto& w : doc.Attachments().Workbooks()) {
            guids.push_back(w->GetProperty(60));
            std::ostringstream bytes;
            std::wstring error;
            EXPECT_TRUE(doc.OpenLinkedAttachmentStream(w->GetProperty(60), L"Contents", bytes, error));
            // The eleven characters are "attachment" and the space, without the number that
            // follows. This fits attachments made by AddAttachment, so a case that also holds
            // custom lists as attachments must be checked in another way.
            EXPECT_EQ(bytes.str().substr(0, 11), "attachment ");
        }
        return {guids, doc.EditHistory().size()};
    }
};

TEST_F(SaveTest, FirstSaveSameNameAndNewNameKeepAttachmentsAndHistory)
{
    const fs::path path = dir / "case.vqs", other = dir / "other.vqs";
    {
        // The document lives in this block so that it has let go of its storages, and its pending
        // docfile is gone, before the files are reopened and the data folder is checked.
        auto doc = NewCase();
        AddAttachment(*doc, 1);
        ASSERT_TRUE(doc->OnSaveDocument(W(path))) << Unicode::ToUtf8(doc->ErrorText());
        EXPECT_NE(doc->GetRootStorage(), nullptr);
        EXPECT_EQ(doc->GetPathName(), W(path));
        // After the first save the document works on the saved file as its root and has a pending
        // docfile again, now without attachments: the waiting one has moved into the case.
        ASSERT_NE(doc->GetPendingDocfile(), nullptr);
        EXPECT_EQ(CountAttachmentNames(doc->GetPendingDocfile()), 0u);
        EXPECT_FALSE(doc->GetDocProperty(25).empty());
        EXPECT_TRUE(DossekStorage::SubStorageExists(doc->GetRootStorage().get(), L"FormsetMaster"));

        // in place: a new attachment comes in, a removed one goes
        AddAttachment(*doc, 2);
        AddAttachment(*doc, 3);
        doc->HistoryEdited = true;
        ASSERT_TRUE(doc->DoFileSave()) << Unicode::ToUtf8(doc->ErrorText());
        std::wstring neighbour;
        ASSERT_TRUE(doc->Attachments().RemoveWorkbookByProperty(60, Guid(1), neighbour));
        // Removing an attachment takes two steps: out of the list, and its GUID into
        // DeletedAttachments. The save uses that record and empties it; of the three stored
        // attachments two are then left in the root.
        doc->DeletedAttachments().push_back(Guid(1));
        ASSERT_TRUE(doc->OnSaveDocument(W(path))) << Unicode::ToUtf8(doc->ErrorText());
        EXPECT_TRUE(doc->DeletedAttachments().empty());
        EXPECT_EQ(CountAttachmentNames(doc->GetRootStorage().get()), 2u);

        // under a new name: the old file keeps its last save
        AddAttachment(*doc, 4);
        // Attachment 4 is added after the last save under the old name, so it may appear in the
        // new file and not in the old one. The new file must also take over 2 and 3, which are
        // already stored in the old root.
        ASSERT_TRUE(doc->OnSaveDocument(W(other))) << Unicode::ToUtf8(doc->ErrorText());
        EXPECT_EQ(doc->GetPathName(), W(other));
    }
    // The history size of 2 is the entry from NewCase and one more that came with the saves after
    // HistoryEdited was set.
    EXPECT_EQ(Reopen(path), std::make_pair(std::vector<std::wstring>{Guid(2), Guid(3)}, size_t(2)));
    EXPECT_EQ(Reopen(other), std::make_pair(std::vector<std::wstring>{Guid(2), Guid(3), Guid(4)}, size_t(2)));
    EXPECT_TRUE(fs::is_empty(dir / "data"));
}

TEST_F(SaveTest, ManyWaitingAttachmentsReplaceTheWholeFileAndKeepABackup)
{
    const fs::path path = dir / "case.vqs";
    auto doc = NewCase();
    AddAttachment(*doc, 1);
    ASSERT_TRUE(doc->OnSaveDocument(W(path)));
    // These bytes are the state which the backup must hold after the next save.
    const std::string firstSave = ReadAll(path);
    ::chmod(path.c_str(), 0640);
    // Numbers 2 to 22 are 21 waiting attachments against one saved. That is more than 20 and more
    // than a third of 1, which is 0 rounded down, so the save replaces the whole file.
    for (int n = 2; n <= 22; ++n)
        AddAttachment(*doc, n);
    ASSERT_TRUE(doc->OnSaveDocument(W(path))) << Unicode::ToUtf8(doc->ErrorText());
    EXPECT_EQ(CountAttachmentNames(doc->GetRootStorage().get()), 22u);
    EXPECT_EQ(fs::status(path).permissions(), fs::perms(0640));  // the case file keeps its permissions
    size_t backups = 0;
    // The backup lies beside the case under a name that begins with "ZVK". Exactly one is
    // expected, equal byte for byte to the file before the replace.
    for (const auto& e : fs::directory_iterator(dir.path()))
        if (e.path().filename().string().rfind("ZVK", 0) == 0) {
            ++backups;
            EXPECT_EQ(ReadAll(e.path()), firstSave);
        }
    EXPECT_EQ(backups, 1u);
    // Reset lets go of the case file, so that Reopen reads it without this document holding it.
    doc.reset();
    EXPECT_EQ(Reopen(path).first.size(), 22u);
}

// The move and the replace show only the move's own progress; the busy indicator is
// the save's, opened once around the whole road.
TEST_F(SaveTest, MoveAndReplaceOpenNoBusyIndicatorOfTheirOwn)
{
    // Together with the factory below this writes a log of the busy indicator: the factory notes
    // "open" with its caption number, DestroyWindow notes "close". An indicator opened by a move
    // would show up as an extra entry.
    struct LoggedDialog : IMarqueeDialog {
        std::vector<std::wstring>& log;
        explicit LoggedDialog(std::vector<std::wstring>& l) : log(l) {}
        void ShowIfDue() override {}
        bool HasWindow() const override { return false; }
        void PumpMessages() override {}
        void DestroyWindow() override { log.push_back(L"close"); }
    };
    std::vector<std::wstring> log;
    kMarqueeSlot& slot = kMarqueeSlot::Default();
    // The default slot outlives this test, while the factory holds a reference to the local log.
    // Declared after the log, this guard is destroyed before it, also when an ASSERT leaves the
    // test early, and takes both callbacks out of the slot.
    struct SlotRestore {
        kMarqueeSlot& slot;
        ~SlotRestore()
        {
            slot.SetDialogFactory({});
            slot.SetUserInterfaceQuery({});
        }
    } restore{slot};
    slot.SetUserInterfaceQuery([] { return true; });
    slot.SetDialogFactory([&log](uint32_t caption, uint32_t, bool) -> std::unique_ptr<IMarqueeDialog> {
        log.push_back(L"open " + std::to_wstring(caption));
        return std::make_unique<LoggedDialog>(log);
    });

    auto doc = NewCase();
    const fs::path source = dir / "source.bin", target = dir / "target.bin", newer = dir / "newer.bin";
    std::ofstream(source) << "first";
    std::ofstream(newer) << "second";
    std::wstring error;
    // Counting starts anew here, so that the next check sees the one move alone.
    host.moveProgressBegins = 0;
    ASSERT_TRUE(doc->DocfileMove(W(source), W(target), error)) << Unicode::ToUtf8(error);
    EXPECT_EQ(host.moveProgressBegins, 1);
    ASSERT_TRUE(doc->DocfileReplace(W(newer), W(target), error)) << Unicode::ToUtf8(error);
    EXPECT_EQ(ReadAll(target), "second");
    // Neither the move nor the replace has opened an indicator. The full save below then gives one
    // open and one close, although it moves a file too.
    EXPECT_EQ(log, std::vector<std::wstring>{});

    ASSERT_TRUE(doc->OnSaveDocument(W(dir / "case.vqs"))) << Unicode::ToUtf8(doc->ErrorText());
    EXPECT_EQ(log, (std::vector<std::wstring>{L"open 834", L"close"}));
}

// The same-name save rewrites the whole file only for more than 20 waiting attachments
// that are also more than a third (rounded down) of the saved ones; a replace leaves its
// backup beside the case, an in-place commit none.
TEST_F(SaveTest, WaitingAgainstSavedAttachmentsChoosesInPlaceOrReplace)
{
    struct Case {
        int saved, waiting;
        bool replaced;
    };
    // Worked through: 5 is not above 20; 40 is above 20 and above 100/3 = 33; 21 is not above 63/3
    // = 21; 21 is above 62/3 = 20; and 20 is not above 20, even with nothing saved.
    const Case cases[] = {{100, 5, false}, {100, 40, true}, {63, 21, false}, {62, 21, true}, {0, 20, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.waiting) + " waiting, " + std::to_string(c.saved) + " saved");
        const fs::path path = dir / "case.vqs";
        // Without the case file of the row before, the next save is a first save again, and the
        // number saved is the row's own.
        fs::remove(path);
        auto doc = NewCase();
        // Saved attachments are numbered from 1000 and waiting ones from 2000. With at most 100 of
        // them the GUIDs do not meet, so the totals can be compared by plain addition.
        for (int n = 0; n < c.saved; ++n)
            AddAttachment(*doc, 1000 + n);
        ASSERT_TRUE(doc->OnSaveDocument(W(path))) << Unicode::ToUtf8(doc->ErrorText());
        for (int n = 0; n < c.waiting; ++n)
            AddAttachment(*doc, 2000 + n);
        ASSERT_TRUE(doc->OnSaveDocument(W(path))) << Unicode::ToUtf8(doc->ErrorText());
        EXPECT_EQ(CountAttachmentNames(doc->GetRootStorage().get()), size_t(c.saved + c.waiting));
        size_t backups = 0;
        for (const auto& e : fs::directory_iterator(dir.path()))
            if (e.path().filename().string().rfind("ZVK", 0) == 0) {
                ++backups;
                // Each backup is removed as it is counted, so the next row starts its count from a
                // folder without one.
                fs::remove(e.path());
            }
        EXPECT_EQ(backups, c.replaced ? 1u : 0u);
        doc.reset();
        EXPECT_EQ(Reopen(path).first.size(), size_t(c.saved + c.waiting));
    }
}

// Each road with a failing file step: the save fails with a reason, the saved file is
// as it was, and the case keeps its waiting attachments and can save again.
TEST_F(SaveTest, FailedRoadsLoseNothing)
{
    // One row is one save with one failing step. The step and the errno value go to the fault
    // hook, and the same error must come back as the document's error text.
    struct Case {
        const char* name;
        int waiting;             // attachments added before the failing save
        bool saveOtherName;      // the failing save goes to another name
        DocfileFiles::Step step;
        int error;
    };
    // With 21 waiting and one saved a same-name save takes the replace road, as 21 is above 20 and
    // above 1/3 = 0. Link is the step that makes the backup there, so its failure must stop the
    // save before the case file is touched.
    const Case cases[] = {
        {"first save, move refused", 0, false, DocfileFiles::Step::Rename, EACCES},
        {"first save, disk full on copy", 0, false, DocfileFiles::Step::Write, ENOSPC},
        {"new name, move refused", 1, true, DocfileFiles::Step::Rename, EACCES},
        {"replace, no backup", 21, false, DocfileFiles::Step::Link, EROFS},
        {"replace, rename refused", 21, false, DocfileFiles::Step::Rename, EBUSY},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path path = dir / "case.vqs", other = dir / "other.vqs";
        fs::remove(path);
        fs::remove(other);
        auto doc = NewCase();
        AddAttachment(*doc, 1);
        // The row's name is also data: those that begin with "first" skip the earlier save, so
        // their case has no file yet and the failing save is its first.
        const bool firstSave = std::string(c.name).rfind("first", 0) == 0;
        std::string before;
        if (!firstSave) {
            ASSERT_TRUE(doc->OnSaveDocument(W(path)));
            before = ReadAll(path);
        }
        for (int n = 0; n < c.waiting; ++n)
            AddAttachment(*doc, 100 + n);
        // The folder of the pending docfile lets the hook tell a rename out of that folder from
        // other renames.
        const std::string data = fs::path(Unicode::ToUtf8(doc->PendingDocfile().GetPath())).parent_path().string();
        // The hook is asked before a file step: 0 lets the step go on, any other value is the
        // errno it fails with. It refers to locals of this loop round and is therefore taken out
        // again before the round ends.
        DocfileFiles::SetFaultHook([&](DocfileFiles::Step s, const std::string& p) {
            // A rename inside one volume would succeed without writing a byte. EXDEV makes the
            // move fall back to copying, and then the write fails with ENOSPC; the text checked
            // below is that of ENOSPC and not of the EXDEV on the way.
            if (c.step == DocfileFiles::Step::Write && s == DocfileFiles::Step::Rename && p.rfind(data, 0) == 0)
                return EXDEV;  // force the copy
            return s == c.step ? c.error : 0;
        });
        const fs::path target = c.saveOtherName ? other : path;
        EXPECT_FALSE(doc->OnSaveDocument(W(target)));
        DocfileFiles::SetFaultHook(nullptr);
        EXPECT_EQ(doc->ErrorText(), Unicode::FromUtf8(std::strerror(c.error)));
        if (firstSave) {
            // No half-written file may stand under the case's name after a failed first save.
            EXPECT_FALSE(fs::exists(path));
        } else {
            // The old file must be unchanged byte for byte, and the document must still have it
            // open as its root under its old name, since the retry builds on both.
            EXPECT_EQ(ReadAll(path), before);
            EXPECT_NE(doc->GetRootStorage(), nullptr);
            EXPECT_EQ(doc->GetPathName(), W(path));
        }
        EXPECT_FALSE(fs::exists(other));
        ASSERT_NE(doc->GetPendingDocfile(), nullptr);
        // nothing waiting was lost: the next save brings it all in
        ASSERT_TRUE(doc->OnSaveDocument(W(target))) << Unicode::ToUtf8(doc->ErrorText());
        doc.reset();
        // One attachment from the start and the row's own: 1 for the first saves, 2 for the new
        // name, 22 for the replaces.
        EXPECT_EQ(Reopen(target).first.size(), size_t(1 + c.waiting));
        // Backups and temporary files of this row are cleared away so that they do not pile up for
        // the next one.
        for (const auto& e : fs::directory_iterator(dir.path()))
            if (e.path().filename().string().rfind("ZVK", 0) == 0 || e.path().extension() == ".tmp")
                fs::remove(e.path());
    }
}

TEST_F(SaveTest, MailCopyLeavesTheCaseAsItWas)
{
    const fs::path path = dir / "case.vqs", mail = dir / "mail.vqs";
    auto doc = NewCase();
    AddAttachment(*doc, 1);
    ASSERT_TRUE(doc->OnSaveDocument(W(path)));
    AddAttachment(*doc, 2);
    // The pointer is kept to show later that the very same pending docfile is still in use. An
    // ordinary save brings the waiting attachments in; a mail copy must leave attachment 2
    // waiting.
    IStorage* pending = doc->GetPendingDocfile();
    const std::string before = ReadAll(path);
    // With MailSend set the same call writes a copy and leaves the document's path, root file and
    // pending docfile alone. The copy holds the saved attachment 1 as well as the waiting 2.
    doc->MailSend = true;
    ASSERT_TRUE(doc->OnSaveDocument(W(mail))) << Unicode::ToUtf8(doc->ErrorText());
    doc->MailSend = false;
    EXPECT_EQ(doc->GetPendingDocfile(), pending);
    EXPECT_EQ(doc->GetPathName(), W(path));
    EXPECT_EQ(ReadAll(path), before);
    EXPECT_EQ(Reopen(mail).first, (std::vector<std::wstring>{Guid(1), Guid(2)}));
    size_t pendingFiles = 0;
    // Whatever the mail copy needed in the data folder must be gone again, so a single regular
    // file is left there.
    for (const auto& e : fs::directory_iterator(dir / "data"))
        pendingFiles += e.is_regular_file();
    EXPECT_EQ(pendingFiles, 1u);  // only the case's own
}

TEST_F(SaveTest, FailedMailCopyShowsItsErrorAndLeavesTheCaseAsItWas)
{
    const fs::path path = dir / "case.vqs", mail = dir / "mail.vqs";
    auto doc = NewCase();
    AddAttachment(*doc, 1);
    ASSERT_TRUE(doc->OnSaveDocument(W(path)));
    AddAttachment(*doc, 2);
    IStorage* pending = doc->GetPendingDocfile();
    const std::string before = ReadAll(path);
    // Every rename is refused, so the finished copy cannot reach its place under the mail name.
    DocfileFiles::SetFaultHook([](DocfileFiles::Step s, const std::string&) {
        return s == DocfileFiles::Step::Rename ? EACCES : 0;
    });
    doc->MailSend = true;
    EXPECT_FALSE(doc->OnSaveDocument(W(mail)));
    doc->MailSend = false;
    DocfileFiles::SetFaultHook(nullptr);
    EXPECT_FALSE(fs::exists(mail));
    // A failed mail copy is shown to the user at once, in one box with the system's text for
    // EACCES; the case and its waiting attachment stay as they were.
    ASSERT_EQ(host.errorBoxes.size(), 1u);
    EXPECT_EQ(host.errorBoxes[0], Unicode::FromUtf8(std::strerror(EACCES)));
    EXPECT_EQ(doc->GetPendingDocfile(), pending);
    EXPECT_EQ(ReadAll(path), before);
}

TEST_F(SaveTest, PendingDocfileGoneFromDiskLosesNoAttachment)
{
    const fs::path path = dir / "case.vqs", other = dir / "other.vqs";
    auto doc = NewCase();
    AddAttachment(*doc, 1);
    // On POSIX a removed file stays readable through an open handle, while its path leads nowhere.
    // The save can thus not bring the docfile over by renaming it and must get the attachment from
    // the storage it holds open.
    fs::remove(Unicode::ToUtf8(doc->PendingDocfile().GetPath()));
    ASSERT_TRUE(doc->OnSaveDocument(W(path))) << Unicode::ToUtf8(doc->ErrorText());
    AddAttachment(*doc, 2);
    // The same again with a root file present and a new name: the result needs attachment 1 from
    // the old case file and 2 from the docfile that has no path any more.
    fs::remove(Unicode::ToUtf8(doc->PendingDocfile().GetPath()));
    ASSERT_TRUE(doc->OnSaveDocument(W(other))) << Unicode::ToUtf8(doc->ErrorText());
    doc.reset();
    EXPECT_EQ(Reopen(path).first, (std::vector<std::wstring>{Guid(1)}));
    EXPECT_EQ(Reopen(other).first, (std::vector<std::wstring>{Guid(1), Guid(2)}));
}

TEST_F(SaveTest, RefusedSavesWriteNothingAndSayWhy)
{
    const fs::path path = dir / "case.vqs";
    auto doc = NewCase();
    ASSERT_TRUE(doc->OnSaveDocument(W(path)));
    const std::string before = ReadAll(path);
    AddAttachment(*doc, 1);

    ::chmod(path.c_str(), 0444);
    // The file's own write permission is checked here, and the message names the path. The bytes
    // must not change, even though an attachment is waiting.
    EXPECT_FALSE(doc->OnSaveDocument(W(path)));
    EXPECT_EQ(doc->ErrorText(), L"This file is read-only.\n(" + W(path) + L")\n\nPlease save the file to another name.");
    ::chmod(path.c_str(), 0644);
    EXPECT_EQ(ReadAll(path), before);

    // Now the file can be written again and the document itself is marked read-only. Both ways of
    // saving must refuse, with a text that differs from the one for a read-only file.
    doc->SetReadOnly(true);
    EXPECT_FALSE(doc->OnSaveDocument(W(path)));
    EXPECT_FALSE(doc->DoFileSave());
    EXPECT_EQ(doc->ErrorText(), L"Warning: This document is read-only.  Any modifications you make cannot be saved!");
    EXPECT_EQ(ReadAll(path), before);
}

TEST_F(SaveTest, CommitWorkerIsPolledWithInputLocked)
{
    struct Ui : ICommitWaitUi {
        int locked = 0, polls = 0, unlocks = 0;
        void LockInput() override { ++locked; }
        void Poll() override { ++polls; }
        void UnlockInput() override { ++unlocks; }
    } ui;
    // The pointer refers to a local object, so it is taken back at the end of the test, before
    // that object goes.
    SetCommitWaitUi(&ui);
    const fs::path path = dir / "case.vqs";
    auto doc = NewCase();
    ASSERT_TRUE(doc->OnSaveDocument(W(path)));
    EXPECT_EQ(ui.locked, 0);  // a first save moves a file and commits nothing
    std::wstring error;
    // Writing the contents stream into the root gives the commit something to bring to disk.
    ASSERT_TRUE(doc->StoreContentsStream(doc->GetRootStorage().get(), error));
    // A second start is refused as long as the first commit has not been waited for.
    // CommitDocFinished only asks about the state; WaitForCommitDocThread fetches the result and
    // ends the run.
    ASSERT_TRUE(doc->StartCommitDocRootStg());
    EXPECT_FALSE(doc->StartCommitDocRootStg());
    while (!doc->CommitDocFinished())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(doc->WaitForCommitDocThread(), S_OK);
    EXPECT_EQ(doc->WaitForCommitDocThread(), E_FAIL);  // none runs
    EXPECT_EQ(doc->CommitDocRootStg(), S_OK);
    // Two commits went through, the started one and the one by CommitDocRootStg. Each gives one
    // lock and one unlock; the wait that found none running adds nothing.
    EXPECT_EQ(ui.locked, 2);
    EXPECT_EQ(ui.unlocks, 2);
    SetCommitWaitUi(nullptr);

    // A document that was never saved or opened has no root storage to commit.
    CDossekDoc unsaved;
    EXPECT_EQ(unsaved.CommitDocRootStg(), E_FAIL);
}

// A save killed at a random point leaves a case file that opens, in our reader and in
// python3-olefile, with either its old or its new content.
TEST_F(SaveTest, SaveKilledAtRandomPointsLeavesOldOrNewCase)
{
    struct Road {
        const char* name;
        bool firstSave;
        int waiting;
        bool newName;
    };
    const Road roads[] = {
        {"first save", true, 1, false},
        {"in place", false, 2, false},
        {"replace", false, 21, false},
        {"new name", false, 1, true},
    };
    // The fixed seed repeats the same row of random numbers. The point of the kill still shifts
    // with the measured time and the scheduling, so every outcome checked below must be a valid
    // one.
    std::mt19937 rng(20261214);
    int copies = 0;
    for (const Road& r : roads) {
        SCOPED_TRACE(r.name);
        const fs::path path = dir / "case.vqs", other = dir / "other.vqs";
        fs::remove(path);
        fs::remove(other);
        // Holds the number of attachments the case file is known to have, and is the yardstick for
        // each round.
        size_t count = 0;
        if (!r.firstSave) {
            auto doc = NewCase();
            AddAttachment(*doc, 1);
            ASSERT_TRUE(doc->OnSaveDocument(W(path)));
            count = 1;
        }
        // One save run to completion in a child; the time it took bounds the kill delays.
        auto runChild = [&](int round) {
            // The child does the whole save in its own process, so a kill cannot harm the test's
            // memory. It opens the case itself and shares no document with the parent.
            const pid_t child = ::fork();
            if (child == 0) {
                std::unique_ptr<CDossekDoc> doc;
                if (r.firstSave) {
                    doc = NewCase();
                } else {
                    doc = std::make_unique<CDossekDoc>();
                    if (!doc->OnOpenDocument(W(path)))
                        ::_exit(2);
                }
                for (int n = 0; n < r.waiting; ++n)
                    AddAttachment(*doc, 1000 * round + n + 2);
                ::_exit(doc->OnSaveDocument(W(r.newName ? other : path)) ? 0 : 1);
            }
            return child;
        };
        auto started = std::chrono::steady_clock::now();
        // Round 0 runs without a kill. It shows that the road works, and its time is the upper
        // bound for the delays.
        pid_t child = runChild(0);
        int status = 0;
        ::waitpid(child, &status, 0);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        const auto full = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() -
                                                                                 started);
        // Round 0 has already changed the case: in place 1 + 2 = 3, replace 1 + 21 = 22, first
        // save 0 + 1 = 1. Under a new name the case file keeps its 1.
        count = r.newName ? count : count + size_t(r.waiting);
        fs::remove(other);
        for (int round = 1; round <= 20; ++round) {
            // A first save needs a case without a file, so the one left by the round before goes
            // first.
            if (r.firstSave)
                fs::remove(path);
            child = runChild(round);
            // The delay runs from 0 to the full time inclusive; the added 1 also keeps the divisor
            // from being zero. A child that is already done is not reaped before waitpid, so the
            // kill still goes to the right process.
            std::this_thread::sleep_for(std::chrono::microseconds(rng() % (full.count() + 1)));
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            // For a first save the old state is that no file exists, so there is nothing to open.
            // If the file does exist, it must be complete.
            if (r.firstSave && !fs::exists(path))
                continue;
            const size_t now = Reopen(path).first.size();
            if (r.firstSave) {
                EXPECT_EQ(now, 1u);
            } else if (r.newName) {
                // Saving under a new name must not change the old file at any moment; the new file
                // is either absent or whole, with one attachment more.
                EXPECT_EQ(now, count);
                if (fs::exists(other)) {
                    EXPECT_EQ(Reopen(other).first.size(), count + 1);
                }
                fs::remove(other);
            } else {
                // Nothing between the old and the new number is allowed: in place with 3 saved,
                // the result is 3 or 5. Whichever it is becomes the base of the next round.
                EXPECT_TRUE(now == count || now == count + size_t(r.waiting)) << now << " after " << count;
                count = now;
            }
            // The state after each kill is kept under its own number, so that one Python run at
            // the end can check the files of all roads.
            fs::copy_file(path, dir / ("copy" + std::to_string(copies++) + ".vqs"));
        }
    }
    // Skipping comes this late so that the checks with our own reader have run even where the
    // Python module is missing.
    if (!HaveOlefile())
        GTEST_SKIP() << "python3-olefile missing";
    const std::string out = RunPython(
        "import olefile, sys, glob\n"
        "for f in sorted(glob.glob(sys.argv[1] + '/copy*.vqs')):\n"
        "    o = olefile.OleFileIO(f)\n"
        "    assert o.exists('Contents') and o.exists('Attachments/.Directory'), f\n"
        "    o.close()\n"
        "print('ok')\n",
        dir.path().string());
    EXPECT_EQ(out, "ok\n");
}

TEST_F(SaveTest, MovedFilesTakeTheFolderPermissionsAndReportProgress)
{
    // An empty file has a total of 0 and must give 0 percent without a division by zero.
    EXPECT_EQ(CDossekDoc::DocfileMoveProgress(0, 0), 0);
    // The percentage is rounded to the nearest whole number, with an exact half going down: 495 of
    // 1000 is 49.5 and gives 49, 496 gives 50. Two of three gives 67, one of three 33.
    const std::tuple<uint64_t, uint64_t, int> percents[] = {
        {1000, 495, 49}, {1000, 496, 50}, {200, 100, 50}, {3, 2, 67}, {3, 1, 33}, {7, 7, 100}};
    for (const auto& [total, moved, expected] : percents)
        EXPECT_EQ(CDossekDoc::DocfileMoveProgress(total, moved), expected) << moved << "/" << total;

    // With mask 027 a new file gets 0666 without those bits, which is 0640. The pending docfile is
    // set to 0600 below, so a case file that merely kept the mode of the moved docfile would be
    // noticed.
    const mode_t oldMask = ::umask(027);
    const fs::path path = dir / "case.vqs", other = dir / "other.vqs";
    auto doc = NewCase();
    AddAttachment(*doc, 1);
    ::chmod(Unicode::ToUtf8(doc->PendingDocfile().GetPath()).c_str(), 0600);
    ASSERT_TRUE(doc->OnSaveDocument(W(path))) << Unicode::ToUtf8(doc->ErrorText());
    EXPECT_EQ(fs::status(path).permissions(), fs::perms(0640));

    // another volume: copied in blocks, the progress reaches 100
    host.moveProgress.clear();
    const std::string pending = Unicode::ToUtf8(doc->PendingDocfile().GetPath());
    // Renames with "/data/" in their path fail as if the target were on another volume, so the
    // move has to copy. Other renames go through.
    DocfileFiles::SetFaultHook([](DocfileFiles::Step step, const std::string& p) {
        return step == DocfileFiles::Step::Rename && p.find("/data/") != std::string::npos ? EXDEV : 0;
    });
    AddAttachment(*doc, 2);
    ASSERT_TRUE(doc->OnSaveDocument(W(other))) << Unicode::ToUtf8(doc->ErrorText());
    DocfileFiles::SetFaultHook(nullptr);
    ::umask(oldMask);
    // The progress reported during the copy may not go back and must end at 100.
    ASSERT_FALSE(host.moveProgress.empty());
    EXPECT_EQ(host.moveProgress.back(), 100);
    EXPECT_TRUE(std::is_sorted(host.moveProgress.begin(), host.moveProgress.end()));
    // At least the two saves of this test have each closed a progress display. Equal numbers of
    // begins and ends show that none was left open.
    EXPECT_GE(host.moveProgressEnds, 2);
    EXPECT_EQ(host.moveProgressBegins, host.moveProgressEnds);  // each move opens its progress first
    // The copied file takes the same mode as the renamed one, so both ways of moving end alike.
    EXPECT_EQ(fs::status(other).permissions(), fs::perms(0640));
    doc.reset();
    EXPECT_EQ(Reopen(other).first, (std::vector<std::wstring>{Guid(1), Guid(2)}));
}

} // namespace

TEST_F(SaveTest, ListsOfAnOlderContentsStreamJoinTheStoredAttachments)
{
    // Lists found in an older stream are written as files into this folder when the case is
    // opened, so it has to exist first.
    host.appData = dir / "appdata";
    fs::create_directories(host.appData);
    const fs::path path = dir / "older.vqs";
    {
        // The block ends the document before the helper opens the same file for writing.
        auto doc = NewCase();
        AddAttachment(*doc, 1);
        ASSERT_TRUE(doc->OnSaveDocument(W(path))) << Unicode::ToUtf8(doc->ErrorText());
    }
    WriteContentsWithLists(path);
    // Both survive the open and the next save.
    for (int pass = 0; pass < 2; ++pass) {
        // Pass 0 reads the older stream, turns its list into an attachment and saves; pass 1 reads
        // the file which that save wrote. Both must show the stored attachment and the list, two
        // in all.
        SCOPED_TRACE(pass);
        CDossekDoc doc;
        ASSERT_TRUE(doc.OnOpenDocument(W(path))) << Unicode::ToUtf8(doc.ErrorText());
        kWrkBk* stored = nullptr;
        EXPECT_TRUE(doc.Attachments().FindByProperty(60, Guid(1), stored));
        const std::vector<std::wstring> listGuids = doc.Attachments().GetOrderedGuids(SceneType_CustomList);
        ASSERT_EQ(listGuids.size(), 1u);
        EXPECT_EQ(doc.Attachments().Workbooks().size(), 2u);
        std::ostringstream listBytes;
        std::wstring error;
        // The list's bytes are looked for after the save of pass 0 has brought them into the case
        // file, hence in pass 1. The check on COLORS further down lets pass 0 through for the same
        // reason.
        if (pass == 1) {
            EXPECT_TRUE(doc.OpenLinkedAttachmentStream(listGuids[0], L"Contents", listBytes, error));
        }
        EXPECT_TRUE(pass == 0 || listBytes.str().find("COLORS") != std::string::npos);
        if (pass == 0) {
            ASSERT_TRUE(doc.OnSaveDocument(W(path))) << Unicode::ToUtf8(doc.ErrorText());
        }
    }
}

// An open writes each list of an older "Contents" stream once, after the stored
// attachments are read: one list file in the data folder, or one box when that folder
// cannot be written (the case opens all the same).
TEST_F(SaveTest, AnOlderCaseOpenWritesEachListOnce)
{
    const fs::path path = dir / "older.vqs";
    {
        auto doc = NewCase();
        AddAttachment(*doc, 1);
        ASSERT_TRUE(doc->OnSaveDocument(W(path))) << Unicode::ToUtf8(doc->ErrorText());
    }
    WriteContentsWithLists(path);
    // A plain file with this name makes "plain/appdata" a folder that cannot be created, which
    // gives the second row its failing data folder.
    std::ofstream(dir / "plain") << "x";
    const struct {
        fs::path data;
        size_t attachments, boxes;
    } cases[] = {{dir / "appdata", 2, 0}, {dir / "plain" / "appdata", 1, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.data.string());
        fs::remove_all(dir / "appdata");
        fs::create_directories(dir / "appdata");
        host.appData = c.data;
        host.messages.clear();
        CDossekDoc doc;
        ASSERT_TRUE(doc.OnOpenDocument(W(path))) << Unicode::ToUtf8(doc.ErrorText());
        EXPECT_EQ(doc.Attachments().Workbooks().size(), c.attachments);
        EXPECT_EQ(host.messages.size(), c.boxes);
        // Taking over the lists does not mark the case as modified.
        EXPECT_FALSE(doc.IsModified());
        // The good folder is counted in both rows: one file when it was in use, none when the
        // other folder was set. A second write of the same list would show here or as a second
        // box.
        const size_t files = size_t(std::distance(fs::directory_iterator(dir / "appdata"), fs::directory_iterator()));
        EXPECT_EQ(files, c.boxes ? 0u : 1u);
    }
}

// The case search reads a file's attachments as an open does, also when its older
// "Contents" stream brought custom lists that became attachments while it was read.
TEST_F(SaveTest, AnOlderCaseWithListsIsSearchedInItsStoredAttachments)
{
    host.appData = dir / "appdata";
    fs::create_directories(host.appData);
    const fs::path path = dir / "older.vqs";
    {
        auto doc = NewCase();
        AddAttachment(*doc, 1);
        kWrkBk* photo = nullptr;
        // The text to be found is put into the attachment's own workbook, not into a form, so a
        // hit proves that the attachments were searched.
        ASSERT_TRUE(doc->Attachments().FindByProperty(60, Guid(1), photo));
        photo->SetProperty(17, L"Scene photo");
        auto* note = new fiText(WorldRect{0, 0, 100, -100}, L"Note");
        photo->GetSceneAt(0)->AddLayer(L"Notes")->AddShape(note, false);
        note->SetText(nullptr, {}, L"Skid marks on the left lane");
        ASSERT_TRUE(doc->OnSaveDocument(W(path))) << Unicode::ToUtf8(doc->ErrorText());
    }
    // The first round searches the case as saved, the second after its "Contents" stream was
    // replaced. That replacement leaves the attachments alone, so both must give the same single
    // hit.
    for (const bool older : {false, true}) {
        SCOPED_TRACE(older);
        if (older)
            WriteContentsWithLists(path);
        kSearchData data;
        data.path = W(path);
        // The term is in lower case and the note begins with "Skid", so the hit also shows that
        // the case of letters does not matter.
        data.term = L"skid";
        CDossekDoc scratch;
        std::wstring error;
        ASSERT_EQ(scratch.Exec_SearchDossek(data, L"older.vqs", error), 1) << Unicode::ToUtf8(error);
        ASSERT_EQ(data.results.size(), 1u);
        // A result begins with the file label given to the search, the storage and the
        // attachment's property 17, parted by bars. The rest is left open, as rfind at position 0
        // compares just this beginning.
        EXPECT_EQ(data.results[0].rfind(L"older.vqs|Attachments|Scene photo|", 0), 0u)
            << Unicode::ToUtf8(data.results[0]);
    }
}

// On the search thread the lists of an older "Contents" stream stay lists: no list file
// is written into the data folder and no box is shown, also when that folder cannot be
// written; the stored attachments are still searched.
TEST_F(SaveTest, TheSearchOfAnOlderCaseWritesNoListFileAndShowsNoBox)
{
    const fs::path path = dir / "older.vqs";
    {
        auto doc = NewCase();
        AddAttachment(*doc, 1);
        kWrkBk* photo = nullptr;
        ASSERT_TRUE(doc->Attachments().FindByProperty(60, Guid(1), photo));
        auto* note = new fiText(WorldRect{0, 0, 100, -100}, L"Note");
        photo->GetSceneAt(0)->AddLayer(L"Notes")->AddShape(note, false);
        note->SetText(nullptr, {}, L"Skid marks");
        ASSERT_TRUE(doc->OnSaveDocument(W(path))) << Unicode::ToUtf8(doc->ErrorText());
    }
    WriteContentsWithLists(path);
    std::ofstream(dir / "plain") << "x";
    for (const fs::path& data : {dir / "appdata", dir / "plain" / "appdata"}) {
        SCOPED_TRACE(data.string());
        // The good folder exists in both rounds, so the last check can look into it even when the
        // host points to the other one.
        fs::create_directories(dir / "appdata");
        host.appData = data;
        host.messages.clear();
        kSearchData search;
        search.path = W(path);
        search.term = L"skid";
        int searched = 0;
        // The search has to run on a thread other than the test's, since that is what keeps the
        // lists as lists. Joining at once makes the captured locals complete before they are read
        // and keeps them alive for the thread.
        std::thread([&] {
            CDossekDoc scratch;
            std::wstring error;
            searched = scratch.Exec_SearchDossek(search, L"older.vqs", error);
        }).join();
        EXPECT_EQ(searched, 1);
        EXPECT_EQ(search.results.size(), 1u);
        // The streamed text is evaluated when the check fails, so front() is not called on an
        // empty list.
        EXPECT_TRUE(host.messages.empty()) << Unicode::ToUtf8(host.messages.front());
        EXPECT_TRUE(fs::is_empty(dir / "appdata"));
    }
}

// A case with one scene whose packed layers no longer inflate: the open names that
// scene once, in one box; the other scenes load; saves in place and under a new name
// write its block back as it was read (python3-olefile reads the saved files).
TEST_F(SaveTest, DamagedSceneIsNamedOnceAtOpenAndItsBlockIsSavedAsRead)
{
    const fs::path path = dir / "case.vqs", other = dir / "other.vqs";
    const std::wstring names[] = {L"Alpha", L"Bravo", L"Charlie"};
    {
        auto doc = NewCase();
        for (const std::wstring& name : names) {
            auto* scene = new kDrawing(name, DgmScale());
            scene->SetProperty(82, L"3");
            // With its SVG text a diagram is not converted at open: its layers stay packed.
            scene->SetDiagramSvg(L"<svg viewBox=\"0 0 10 10\"/>");
            kLayer* layer = scene->AddLayer(L"Symbols");
            // Forty shapes with nearly the same text shrink well, so the block is stored packed
            // with a stored size below the raw size, as the scan further down demands. The scene's
            // name in each text tells the blocks apart.
            for (int i = 0; i < 40; ++i) {
                auto* shape = new kShape();
                shape->SetProperty(17, name + L" item " + std::to_wstring(i));
                layer->AddShape(shape, false);
            }
            doc->GetWorkbook()->Scenes().AddTail(scene);
        }
        ASSERT_TRUE(doc->OnSaveDocument(W(path))) << Unicode::ToUtf8(doc->ErrorText());
    }
    // Bravo's block in the Contents stream (version 2, raw size, stored size, a zlib
    // stream), bytes flipped after its header.
    std::string block;
    {
        StoragePtr root = OpenCaseFile(path);
        std::string contents = ReadStream(*root, L"Contents");
        const std::string bravo = Unicode::ToUtf16LEBytes(L"Bravo item 7");
        // Tries each byte as the start of a block: version at 0, raw size at 1 to 4, stored size
        // at 5 to 8, data from 9. The bound keeps the header and the first two data bytes inside
        // the stream, and a found block ends the loop.
        for (size_t at = 0; block.empty() && at + 11 < contents.size(); ++at) {
            uint32_t raw, stored;
            std::memcpy(&raw, &contents[at + 1], 4);
            std::memcpy(&stored, &contents[at + 5], 4);
            // Cheap checks come first, to pass over chance matches: version 2, the usual first
            // byte of a zlib stream, a stored size below the raw one, and data that ends inside
            // the stream.
            if (contents[at] != 2 || uint8_t(contents[at + 9]) != 0x78 || stored >= raw ||
                stored > contents.size() - at - 9)
                continue;
            std::vector<uint8_t> plain;
            // The block must inflate and hold Bravo's text, as UTF-16 or as single bytes; the
            // blocks of Alpha and Charlie fail here.
            if (!InflateBytes(reinterpret_cast<const uint8_t*>(&contents[at + 9]), stored, raw, plain) ||
                (std::string(plain.begin(), plain.end()).find(bravo) == std::string::npos &&
                 std::string(plain.begin(), plain.end()).find("Bravo item 7") == std::string::npos))
                continue;
            // The two bytes of the zlib header stay, then every third byte is changed: 2, 5, 8 and
            // so on within the data. XOR with a value other than zero changes each byte it meets.
            // Sizes and length stay the same, so what follows the block can still be read.
            for (size_t i = at + 9 + 2; i < at + 9 + stored; i += 3)
                contents[i] = char(contents[i] ^ 0x5A);
            // Kept after the change, without the nine header bytes, for the comparison with the
            // saved files.
            block = contents.substr(at + 9, stored);
        }
        ASSERT_FALSE(block.empty());
        WriteStream(*root, L"Contents", contents);
        ASSERT_EQ(root->Commit(), S_OK);
    }

    int reports = 0;
    // The reporter refers to a local counter and is therefore taken out again at the end of the
    // test.
    kDrawing::SetDamageReporter([&](const kDrawing&) { ++reports; });
    {
        CDossekDoc doc;
        ASSERT_TRUE(doc.OnOpenDocument(W(path))) << Unicode::ToUtf8(doc.ErrorText());
        EXPECT_EQ(host.warningBoxes, std::vector<std::wstring>{L"Vistrel is unable to load the contents of file\n" +
                                                               W(path) + L".\nThe file is corrupted or truncated.\nBravo"});
        EXPECT_EQ(reports, 1);
        for (const std::wstring& name : names) {
            kDrawing* scene = doc.GetWorkbook()->FindSceneByName(name);
            ASSERT_NE(scene, nullptr);
            EXPECT_EQ(scene->IsPacked(), name != L"Bravo") << Unicode::ToUtf8(name);  // no layers were built
            // FindLayer is the first use of the layers. Alpha and Charlie now unpack to their 40
            // shapes, while Bravo has either no such layer or an empty one.
            kLayer* layer = scene->FindLayer(L"Symbols");
            EXPECT_EQ(layer ? layer->GetShapes().GetCount() : 0u, name == L"Bravo" ? 0u : 40u) << Unicode::ToUtf8(name);
        }
        // First use of the damaged scene tells no one again.
        EXPECT_EQ(reports, 1);
        EXPECT_EQ(host.warningBoxes.size(), 1u);
        doc.SetModifiedFlag(true);
        // The first save goes in place, the second under a new name, so both ways of writing the
        // stream are covered. Bravo's bytes must come from what was read, as it has no layers to
        // pack again.
        ASSERT_TRUE(doc.OnSaveDocument(W(path))) << Unicode::ToUtf8(doc.ErrorText());
        ASSERT_TRUE(doc.OnSaveDocument(W(other))) << Unicode::ToUtf8(doc.ErrorText());
    }
    kDrawing::SetDamageReporter(nullptr);
    if (!HaveOlefile())
        GTEST_SKIP() << "python3-olefile missing";
    std::string hex;
    // Unsigned, so that a byte from 0x80 up shifts to 8 to 15 and not to a negative index. The
    // byte 0x5A becomes "5a"; as hex text the block can stand inside the Python source.
    for (unsigned char c : block) {
        static const char* digits = "0123456789abcdef";
        hex += digits[c >> 4];
        hex += digits[c & 15];
    }
    // The kept bytes stand in each saved Contents stream, and zlib refuses them too.
    EXPECT_EQ(RunPython("import olefile, sys, zlib\n"
                        "blk = bytes.fromhex('" + hex + "')\n"
                        "for p in sys.argv[1:]:\n"
                        "    print(blk in olefile.OleFileIO(p).openstream('Contents').read())\n"
                        "try:\n"
                        "    zlib.decompress(blk)\n"
                        "    print('inflates')\n"
                        "except zlib.error:\n"
                        "    print('damaged')\n",
                        path.string() + " " + other.string()),
              "True\nTrue\ndamaged\n");
}

namespace {
// An older scene (schema 5) whose packed body inflates to print settings and one layer
// of 40 shapes; cut makes the body end inside the print settings, schema gives them
// another schema byte. The packed part (sizes and zlib bytes) goes to block.
kDrawing* OldSceneWithPrintSettings(const std::wstring& name, bool cut, uint8_t schema, std::string& block)
{
    // The body is written in the order in which the scene reads it: print settings, a byte, the
    // layer list, then the closing values. The settings come first, so damage in them lies before
    // the layers.
    kPrtSettingsDrawing settings;
    settings.settings.printerName = L"Plotter";
    CArchive body;
    body.WriteObject(&settings);
    body << uint8_t(1);
    kLayerList list;
    kLayer* layer = new kLayer(L"Symbols");
    for (int i = 0; i < 40; ++i)
        layer->AddShape(new kShape(), false);
    list.AddTail(layer);
    list.SerializeInPlace(body);
    body << uint32_t(1) << uint8_t(1) << int16_t(2) << int16_t(2) << 20.0 << int16_t(100);
    std::vector<uint8_t> plain = body.TakeStoredBytes();
    // The archive writes the class name ahead of the object's data, and the byte right behind the
    // name is the schema. The search finds its first occurrence, which belongs to the settings at
    // the start of the body.
    const std::string tag = "kPrtSettingsDrawing";
    const size_t at = size_t(std::search(plain.begin(), plain.end(), tag.begin(), tag.end()) - plain.begin()) + tag.size();
    plain[at] = schema;
    // Leaves the schema byte and five bytes more, so the body ends inside the settings and the
    // layers are missing altogether.
    if (cut)
        plain.resize(at + 6);
    std::vector<uint8_t> packed;
    // Packing comes after the damage, and the raw size written below is that of the changed body.
    // The block therefore inflates without error and the trouble shows when the settings are read,
    // unlike a broken zlib stream.
    EXPECT_TRUE(DeflateBytes(plain.data(), plain.size(), packed));
    kDrawing shapePart(name, DgmScale());
    shapePart.SetProperty(82, L"3");
    CArchive ar;
    ar << uint8_t(5);
    shapePart.kShape::Serialize(ar);
    ar.WriteString(name);
    ar.WriteObject(nullptr);
    // Marks where the packed part begins; what stands from here to the end, two sizes and the zlib
    // bytes, goes to the caller as the block to look for.
    const size_t from = ar.GetPosition();
    ar << uint32_t(plain.size()) << uint32_t(packed.size());
    ar.Write(packed.data(), packed.size());
    const std::vector<uint8_t> bytes = ar.TakeStoredBytes();
    block.assign(bytes.begin() + from, bytes.end());
    // The scene is read from the bytes rather than built, so it holds the block as a scene from an
    // old file does. The caller takes over the pointer and puts it into a scene list.
    auto* scene = new kDrawing();
    CArchive in{std::span<const uint8_t>(bytes)};
    scene->Serialize(in);
    return scene;
}
} // namespace

// Older scenes whose print settings are cut short or of another schema: the case opens,
// names each of them once, the other scenes load, and saves write their bodies back as
// they were read.
TEST_F(SaveTest, ScenesWhosePrintSettingsDoNotReadAreNamedOnceAndSavedAsRead)
{
    const fs::path path = dir / "case.vqs", other = dir / "other.vqs";
    const std::wstring names[] = {L"Alpha", L"Bravo", L"Charlie", L"Delta", L"Echo"};
    std::string blocks[2];
    int reports = 0;
    kDrawing::SetDamageReporter([&](const kDrawing&) { ++reports; });
    {
        auto doc = NewCase();
        for (const std::wstring& name : names) {
            kDrawing* scene = nullptr;
            if (name == L"Bravo") {
                // Bravo has the right schema and a body cut short; Delta has a whole body and a
                // schema one higher. The other three are ordinary scenes that show the reading
                // goes on behind a damaged one.
                scene = OldSceneWithPrintSettings(name, true, kPrtSettingsDrawing::kSchema, blocks[0]);
            } else if (name == L"Delta") {
                scene = OldSceneWithPrintSettings(name, false, kPrtSettingsDrawing::kSchema + 1, blocks[1]);
            } else {
                scene = new kDrawing(name, DgmScale());
                scene->SetProperty(82, L"3");
                scene->SetDiagramSvg(L"<svg viewBox=\"0 0 10 10\"/>");
                kLayer* layer = scene->AddLayer(L"Symbols");
                for (int i = 0; i < 40; ++i)
                    layer->AddShape(new kShape(), false);
            }
            doc->GetWorkbook()->Scenes().AddTail(scene);
        }
        ASSERT_TRUE(doc->OnSaveDocument(W(path))) << Unicode::ToUtf8(doc->ErrorText());
    }
    // Reports made while the scenes were built and first saved do not count; from here on the
    // counter belongs to the open alone.
    reports = 0;
    {
        CDossekDoc doc;
        ASSERT_TRUE(doc.OnOpenDocument(W(path))) << Unicode::ToUtf8(doc.ErrorText());
        // Both damaged scenes stand in one box, each once and in the order of the scenes.
        EXPECT_EQ(host.warningBoxes, std::vector<std::wstring>{L"Vistrel is unable to load the contents of file\n" +
                                                               W(path) +
                                                               L".\nThe file is corrupted or truncated.\nBravo\nDelta"});
        EXPECT_EQ(reports, 2);
        for (const std::wstring& name : names) {
            kDrawing* scene = doc.GetWorkbook()->FindSceneByName(name);
            ASSERT_NE(scene, nullptr) << Unicode::ToUtf8(name);
            const bool damaged = name == L"Bravo" || name == L"Delta";
            EXPECT_EQ(scene->HasDamagedBlock(), damaged) << Unicode::ToUtf8(name);
            // Asking for the layer is a first use of each scene. The two damaged ones give no
            // shapes, and the two checks after the loop show that this brings no further report or
            // box.
            kLayer* layer = scene->FindLayer(L"Symbols");
            EXPECT_EQ(layer ? layer->GetShapes().GetCount() : 0u, damaged ? 0u : 40u) << Unicode::ToUtf8(name);
        }
        EXPECT_EQ(reports, 2);
        EXPECT_EQ(host.warningBoxes.size(), 1u);
        // Marks the case as changed before it is saved in place and then under a new name; both
        // files must hold the two old bodies.
        doc.SetModifiedFlag(true);
        ASSERT_TRUE(doc.OnSaveDocument(W(path))) << Unicode::ToUtf8(doc.ErrorText());
        ASSERT_TRUE(doc.OnSaveDocument(W(other))) << Unicode::ToUtf8(doc.ErrorText());
    }
    kDrawing::SetDamageReporter(nullptr);
    if (!HaveOlefile())
        GTEST_SKIP() << "python3-olefile missing";
    // Turns bytes into lower-case hex, two digits each, so that both blocks can be written into
    // the Python source. The script counts each block in each file, and a count of 1 excludes a
    // lost body as well as one written twice.
    auto hex = [](const std::string& bytes) {
        std::string out;
        for (unsigned char c : bytes) {
            static const char* digits = "0123456789abcdef";
            out += digits[c >> 4];
            out += digits[c & 15];
        }
        return out;
    };
    // Each kept body (its two sizes and zlib bytes) stands in both saved Contents streams.
    EXPECT_EQ(RunPython("import olefile, sys\n"
                        "blks = [bytes.fromhex('" + hex(blocks[0]) + "'), bytes.fromhex('" + hex(blocks[1]) + "')]\n"
                        "for p in sys.argv[1:]:\n"
                        "    c = olefile.OleFileIO(p).openstream('Contents').read()\n"
                        "    print([c.count(b) for b in blks])\n",
                        path.string() + " " + other.string()),
              "[1, 1]\n[1, 1]\n");
}
