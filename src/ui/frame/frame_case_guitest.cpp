// Windowed checks of a case frame over a real case file: a dropped picture becomes one
// attachment of the saved case, read back by python3-olefile.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "document/case_test_fixture.h"
#include "tests/support/string_table.h"
#include "ui/base/task_dialog.h"
#include "ui/base/gui_test_support.h"
#include "ui/frame/frame_common.h"
#include "ui/frame/frame_hosts.h"

#include <wx/filedlg.h>
#include <wx/strconv.h>
#include <wx/testing.h>

namespace {


// The storages under Attachments of a case file, one per line, as python3-olefile reads
// them; empty when the file does not open.
std::string OlefileAttachments(const std::filesystem::path& file)
{
    const std::string cmd = "/usr/bin/python3 -c \"import olefile,sys; o=olefile.OleFileIO(sys.argv[1]); "
                            "print(sorted({e[1] for e in o.listdir(streams=False, storages=True) "
                            "if len(e) > 1 and e[0] == 'Attachments'}))\" '" +
                            file.string() + "' 2>/dev/null";
    std::string out;
    if (FILE* p = ::popen(cmd.c_str(), "r")) {
        char buffer[512];
        while (std::fgets(buffer, sizeof buffer, p))
            out += buffer;
        ::pclose(p);
    }
    return out;
}

class FrameCase : public doc_test::CaseTest {
protected:
    void SetUp() override
    {
        CaseTest::SetUp();
        ui::CUiFrame::SetOnLastFrameClosed([] {});
    }
    void TearDown() override
    {
        for (ui::CUiFrame* f : std::vector<ui::CUiFrame*>(ui::CUiFrame::Frames())) {
            if (auto* frame = dynamic_cast<ui::CFrameCommon*>(f))
                *frame->GetDocumentSlot() = nullptr;
            f->Destroy();
        }
        ui::test::WaitUntil([] { return ui::CUiFrame::Frames().empty(); });
        ui::CUiFrame::SetOnLastFrameClosed({});
        CaseTest::TearDown();
    }
};

TEST_F(FrameCase, APictureMessageAddsOneAttachmentToTheSavedCase)
{
    if (std::system("/usr/bin/python3 -c 'import olefile' 2>/dev/null") != 0)
        GTEST_SKIP() << "python3-olefile missing";
    const std::filesystem::path jpeg = dir.path() / "photo.jpg";
    std::filesystem::copy_file(std::filesystem::path(VISTREL_TEST_DATA_DIR) / "fuzz/fuzz_image_read/grey.jpg", jpeg);

    std::unique_ptr<CDossekDoc> doc = NewCase();
    auto* frame = new ui::kMainFrm();
    *frame->GetDocumentSlot() = doc.get();
    ASSERT_TRUE(frame->CreateChrome());

    ui::AttachmentPayload picture(W(jpeg));
    SendMsg(frame, ui::FrameMsg::AddAttachment, 0, 0, &picture);
    EXPECT_TRUE(doc->IsModified());
    const std::filesystem::path saved = dir.path() / "case.vqs";
    ASSERT_TRUE(doc->OnSaveDocument(W(saved))) << Unicode::ToUtf8(doc->ErrorText());
    const std::string names = OlefileAttachments(saved);
    EXPECT_EQ(names, "['photo.jpg']\n");
}

// Evidence imports the custom-list XML file chosen in its dialog as an attachment of the
// case; a file that holds no list is refused with the error box and changes nothing.
TEST_F(FrameCase, EvidenceImportsTheChosenCustomListFile)
{
    test_strings::ScopedStringTable strings;
    std::unique_ptr<CDossekDoc> doc = NewCase();
    auto* frame = new ui::kMainFrm();
    *frame->GetDocumentSlot() = doc.get();
    ASSERT_TRUE(frame->CreateChrome());
    const auto lists = [&] { return doc->Attachments().GetOrderedGuids(SceneType_CustomList); };

    const std::wstring list = W(dir.Write("list.xml", "<ImportList><Header><HeaderID>L1</HeaderID><HeaderName>Tools"
                                                      "</HeaderName></Header><ListItems><ListItem><ListID>1</ListID>"
                                                      "<ListName>Knife</ListName></ListItem></ListItems></ImportList>"));
    wxTEST_DIALOG(frame->OnCommand(33016), wxExpectDismissableModal<wxFileDialog>(wxID_CANCEL));
    EXPECT_TRUE(lists().empty());
    wxTEST_DIALOG(frame->OnCommand(33016), wxExpectModal<wxFileDialog>(wxString(list)));
    EXPECT_EQ(lists().size(), 1u);
    EXPECT_TRUE(doc->IsModified());
    EXPECT_TRUE(host.messages.empty());

    const struct {
        const char* name;
        const char* bytes;
    } refused[] = {{"plain.xml", "<Other/>"}, {"headless.xml", "<ImportList><ListItems/></ImportList>"}};
    for (const auto& r : refused) {
        host.messages.clear();
        host.expandedTexts.clear();
        wxTEST_DIALOG(frame->OnCommand(33016), wxExpectModal<wxFileDialog>(wxString(W(dir.Write(r.name, r.bytes)))));
        EXPECT_EQ(lists().size(), 1u) << r.name;
        ASSERT_EQ(host.messages.size(), 1u) << r.name;
        EXPECT_EQ(host.messages[0], L"An error occurred | Error loading custom list xml.");
        ASSERT_EQ(host.expandedTexts.size(), 1u);
        EXPECT_FALSE(host.expandedTexts[0].empty()) << r.name;
    }
    // The command line's list import takes the same road and reports its result.
    EXPECT_TRUE(frame->ImportCustomListFile(list));
    EXPECT_FALSE(frame->ImportCustomListFile(W(dir.path() / "plain.xml")));
    *frame->GetDocumentSlot() = nullptr;
    host.messages.clear();
    EXPECT_FALSE(frame->ImportCustomListFile(list));
    EXPECT_TRUE(host.messages.empty());
}

// The case host whose Save As question is the program's file dialog.
struct DialogHost : doc_test::CaseTestHost {
    std::optional<std::wstring> AskSaveAsPath(CDossekDoc&, const std::wstring& proposed) override
    {
        return ui::AskCaseSavePath(proposed);
    }
};

TEST_F(FrameCase, SaveAsThroughTheFileDialogWritesACaseFileOlefileOpens)
{
    if (std::system("/usr/bin/python3 -c 'import olefile' 2>/dev/null") != 0)
        GTEST_SKIP() << "python3-olefile missing";
    DialogHost dialogs;
    dialogs.formsets = host.formsets;
    SetDossekDocHost(&dialogs);
    struct Restore {
        DossekDocHost* host;
        ~Restore() { SetDossekDocHost(host); }
    } restore{&host};
    std::unique_ptr<CDossekDoc> doc = NewCase();
    auto* frame = new ui::kMainFrm();
    *frame->GetDocumentSlot() = doc.get();
    ASSERT_TRUE(frame->CreateChrome());
    ui::CUiFrame::SetMainFrame(frame);

    const std::filesystem::path target = dir.path() / "renamed.vqs";
    bool saved = false;
    wxTEST_DIALOG(saved = doc->OnFileSaveAs(), wxExpectModal<wxFileDialog>(wxString::FromUTF8(target.string())));
    EXPECT_TRUE(saved) << Unicode::ToUtf8(doc->ErrorText());
    EXPECT_EQ(OlefileAttachments(target), "[]\n"); // a compound file without attachments

    // Cancel is no save.
    wxTEST_DIALOG(saved = doc->OnFileSaveAs(), wxExpectDismissableModal<wxFileDialog>(wxID_CANCEL));
    EXPECT_FALSE(saved);

    // The open prompt hands back the chosen case.
    std::optional<std::wstring> opened;
    wxTEST_DIALOG(opened = ui::AskCaseOpenPath(), wxExpectModal<wxFileDialog>(wxString::FromUTF8(target.string())));
    EXPECT_EQ(opened, W(target));
    // A name that is not UTF-8 comes back from the toolkit with its bytes mapped or
    // decoded as Latin-1; the prompts still name the file on disk (and a new one in
    // such a folder).
    const std::string oddFolder = (dir.path() / "d\xE9p").string();
    std::filesystem::create_directory(oddFolder);
    const std::string odd = oddFolder + "/caf\xE9.vqs";
    std::filesystem::copy_file(target, odd);
    const std::string fresh = oddFolder + "/new.vqs";
    wxMBConvUTF8 mapping(wxMBConvUTF8::MAP_INVALID_UTF8_TO_PUA);
    for (const wxMBConv* toolkit : {static_cast<const wxMBConv*>(&mapping), static_cast<const wxMBConv*>(&wxConvISO8859_1)}) {
        wxTEST_DIALOG(opened = ui::AskCaseOpenPath(), wxExpectModal<wxFileDialog>(wxString(odd.c_str(), *toolkit)));
        EXPECT_EQ(opened, Unicode::FromUtf8Escaped(odd));
        wxTEST_DIALOG(opened = ui::AskCaseSavePath(L"x.vqs"),
                      wxExpectModal<wxFileDialog>(wxString(fresh.c_str(), *toolkit)));
        EXPECT_EQ(opened, Unicode::FromUtf8Escaped(fresh));
    }
    *frame->GetDocumentSlot() = nullptr;
}

// A name typed without an extension is given the case's; one that names an existing
// file is asked about first (No shows the dialog again); a name with its own extension
// is kept as typed.
TEST_F(FrameCase, TheSaveDialogAddsTheCaseExtensionAndAsksBeforeReplacing)
{
    test_strings::ScopedStringTable strings;
    std::vector<std::wstring> asked;
    intptr_t answer = 7; // No
    ui::SetAppMessageBox([&](const std::wstring& text, uint32_t) -> intptr_t {
        asked.push_back(text);
        return answer;
    });
    struct Restore {
        ~Restore() { ui::SetAppMessageBox({}); }
    } restore;
    const std::filesystem::path typed = dir.path() / "crash", other = dir.path() / "other.xml";
    const wxString typedName = wxString::FromUTF8(typed.string()), otherName = wxString::FromUTF8(other.string());
    std::optional<std::wstring> chosen;

    wxTEST_DIALOG(chosen = ui::AskCaseSavePath(L"x.vqs"), wxExpectModal<wxFileDialog>(typedName));
    EXPECT_EQ(chosen, W(dir.path() / "crash.vqs"));
    wxTEST_DIALOG(chosen = ui::AskCaseSavePath(L"x.vqs"), wxExpectModal<wxFileDialog>(otherName));
    EXPECT_EQ(chosen, W(other));
    EXPECT_TRUE(asked.empty());

    std::ofstream(dir.path() / "crash.vqs") << "case";
    wxTEST_DIALOG(chosen = ui::AskCaseSavePath(L"x.vqs"), wxExpectModal<wxFileDialog>(typedName),
                  wxExpectModal<wxFileDialog>(otherName));
    EXPECT_EQ(chosen, W(other));
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], L"crash.vqs already exists.\nDo you want to replace it?");
    answer = 6; // Yes
    wxTEST_DIALOG(chosen = ui::AskCaseSavePath(L"x.vqs"), wxExpectModal<wxFileDialog>(typedName));
    EXPECT_EQ(chosen, W(dir.path() / "crash.vqs"));
    EXPECT_EQ(asked.size(), 2u);
}

} // namespace
