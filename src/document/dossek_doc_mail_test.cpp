// Send Mail hands a freshly written copy of the case to the mail composer (a recording
// script here) and leaves the modified state as it was; the formset file name fills in.
#include <sys/stat.h>

#include <chrono>
#include <functional>
#include <stdexcept>
#include <thread>

#include "core/desktop_open.h"
#include "document/case_test_fixture.h"

using namespace doc_test;
namespace fs = std::filesystem;

namespace {

// Runs OnFileSendMail against a small shell script set as the mail composer and checks which file
// it was handed. The script writes its arguments one per line to record; Sent() polls for that
// file, reads it and deletes it, so a test that mails twice must call Sent() after each successful
// send or it reads the earlier arguments. Other cases cover a case never saved, a missing
// composer, saves that throw, and the formset file name being filled in.
struct MailTest : CaseTest {
    fs::path record = dir / "mail-args";
    MailTest()
    {
        const fs::path script = dir / "fake-xdg-email";
        // The arguments go to a .tmp file that mv then renames, so once record exists it is
        // complete; writing record directly would let Sent() read half of it.
        std::ofstream(script) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" << record.string()
                              << ".tmp'\nmv '" << record.string() << ".tmp' '" << record.string() << "'\n";
        ::chmod(script.c_str(), 0755);
        SetMailComposer(script.string());
    }
    ~MailTest() override { SetMailComposer(""); }

    // The composer's argument vector once it has run (it runs on its own).
    std::vector<std::string> Sent()
    {
        // Waits up to 3000 x 10 ms, about 30 seconds; if the composer never ran, the result is
        // empty and the caller's size check fails.
        for (int i = 0; i < 3000 && !fs::exists(record); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::vector<std::string> args;
        std::ifstream in(record);
        for (std::string line; std::getline(in, line);)
            args.push_back(line);
        fs::remove(record);
        return args;
    }
};

TEST_F(MailTest, TheMailedFileIsAFreshCopyAndTheModifiedStateStays)
{
    EXPECT_TRUE(CanAttachToMail());
    const fs::path path = dir / "Crash 12.vqs";
    {
        auto saved = NewCase();
        ASSERT_TRUE(saved->DoSave(W(path))) << Unicode::ToUtf8(saved->ErrorText());
    }
    CDossekDoc doc;
    ASSERT_TRUE(doc.OnOpenDocument(W(path))) << Unicode::ToUtf8(doc.ErrorText());
    const std::string before = ReadAll(path);
    // The unmodified pass matters as much as the modified one: an opened case must still go as a
    // copy, and its flag must come back as false.
    for (bool modified : {false, true}) {
        doc.SetModifiedFlag(modified);
        ASSERT_TRUE(doc.OnFileSendMail());
        const std::vector<std::string> args = Sent();
        ASSERT_EQ(args.size(), 2u);
        EXPECT_EQ(args[0], "--attach");
        // the copy carries the case's name, in a temporary folder the clean-up finds
        EXPECT_NE(args[1], path.string());
        EXPECT_EQ(fs::path(args[1]).filename(), "Crash 12.vqs");
        // rfind from position 0 can match only at the start, so a result of 0 means the folder
        // name begins with tmp!.
        EXPECT_EQ(fs::path(args[1]).parent_path().filename().string().rfind("tmp!", 0), 0u) << args[1];
        EXPECT_EQ(doc.IsModified(), modified);
        EXPECT_FALSE(doc.MailSend);
        if (HaveOlefile()) {
            EXPECT_EQ(RunPython("import sys, olefile\nole = olefile.OleFileIO(sys.argv[1])\n"
                                "print(ole.exists('Contents'))\n",
                                "'" + args[1] + "'"),
                      "True\n");
        }
    }
    EXPECT_EQ(ReadAll(path), before);
    EXPECT_EQ(doc.GetPathName(), W(path));
    // the next save is an ordinary save of the case
    doc.SetModifiedFlag(true);
    ASSERT_TRUE(doc.OnSaveDocument(W(path))) << Unicode::ToUtf8(doc.ErrorText());
    EXPECT_FALSE(doc.IsModified());
}

TEST_F(MailTest, ANeverSavedCaseGoesAsAPlainSaveAndAMissingComposerSendsNothing)
{
    auto doc = NewCase();
    doc->SetModifiedFlag(false);
    // With no path name the temporary file itself is the attachment and its extension falls back
    // to vqs, so here the file carries the tmp! prefix, not its folder.
    ASSERT_TRUE(doc->OnFileSendMail());
    const std::vector<std::string> args = Sent();
    ASSERT_EQ(args.size(), 2u);
    EXPECT_TRUE(fs::file_size(args[1]) > 0);
    EXPECT_EQ(fs::path(args[1]).filename().string().rfind("tmp!", 0), 0u) << args[1];
    EXPECT_EQ(fs::path(args[1]).extension(), ".vqs");
    EXPECT_FALSE(doc->IsModified());
    EXPECT_TRUE(doc->GetPathName().empty());

    SetMailComposer((dir / "no-such-composer").string());
    EXPECT_FALSE(CanAttachToMail());
    doc->SetModifiedFlag(true);
    EXPECT_FALSE(doc->OnFileSendMail());
    EXPECT_TRUE(doc->IsModified());
    EXPECT_FALSE(doc->MailSend);
}

// A save that throws, with a standard exception or anything else.
struct ThrowingSaveDoc : CDossekDoc {
    std::function<void()> thrower;
    bool OnSaveDocument(const std::wstring&) override
    {
        thrower();
        return true;
    }
};

TEST_F(MailTest, AnExceptionIsLoggedAndTheCaseIsLeftAsItWas)
{
    // The second one throws an int, which only a catch-all handler stops.
    const std::function<void()> throwers[] = {[] { throw std::runtime_error("disk"); }, [] { throw 42; }};
    for (const auto& thrower : throwers) {
        ThrowingSaveDoc doc;
        doc.thrower = thrower;
        doc.SetModifiedFlag(true);
        LogCapture log;
        EXPECT_FALSE(doc.OnFileSendMail());
        EXPECT_TRUE(log.Has("Exception caught during attempt to send mail"));
        EXPECT_FALSE(doc.MailSend);
        EXPECT_TRUE(doc.IsModified());
    }
}

TEST_F(CaseTest, TheFormsetFileNameIsWorkedOutWhenMissing)
{
    auto doc = NewCase();
    EXPECT_EQ(doc->GetFormsetFileName(), L"Traffic.zkvt");
    // Clearing the property forces the name to be worked out again; the last check shows that the
    // result is stored, not just returned.
    doc->SetDocProperty(DocPropertyId::FormsetFileName, L"");
    host.installedFormsets = {L"Traffic.zkvt"};
    EXPECT_EQ(doc->GetFormsetFileName(), L"Traffic.zkvt");
    EXPECT_EQ(doc->GetDocProperty(DocPropertyId::FormsetFileName), L"Traffic.zkvt");
}

} // namespace
