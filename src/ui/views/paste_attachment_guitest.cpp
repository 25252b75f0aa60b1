// Paste Attachment in a real case frame: a picture on the clipboard becomes one
// attachment of the case and leaves no working file behind; text alone offers nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/image.h>

#include "document/case_test_fixture.h"
#include "platform/cmd/cmd_target.h"
#include "platform/win32/unicode.h"
#include "tests/support/scoped_env.h"
#include "ui/base/gui_test_support.h"
#include "ui/frame/frame_common.h"
#include "ui/views/print_view_commands.h"
#include "ui/views/views_guitest_support.h"

namespace {

// Gives the test a shown main frame over a two-scene case, with scene 0 active in the print view,
// and a private folder for temporary files.
class PasteAttachment : public doc_test::CaseTest {
protected:
    views_test::LegacyViewServices services;
    std::unique_ptr<CDossekDoc> doc;
    ui::kMainFrm* frame = nullptr;
    std::filesystem::path tmp;
    std::unique_ptr<ScopedEnv> scopedTmp;  // the working files go to a folder of the test

    void SetUp() override
    {
        CaseTest::SetUp();
        tmp = dir / "tmp";
        std::filesystem::create_directories(tmp);
        // Set before the document and the frame exist, so that a temporary folder looked up
        // through TMPDIR is this empty one from the start.
        scopedTmp = std::make_unique<ScopedEnv>("TMPDIR", tmp.string());
        ui::CUiFrame::SetOnLastFrameClosed([] {});
        ui::SetFrameAppServices(&services);
        doc = views_test::TwoSceneCase();
        doc->SetDocProperty(DocPropertyId::FormsetFileName, L"Traffic.zkvt");
        std::wstring error;
        ASSERT_TRUE(doc->PreparePendingFile(error)) << Unicode::ToUtf8(error);
        frame = views_test::ShowMainFrame(*doc);
        ASSERT_NE(frame, nullptr);
        ASSERT_NE(services.view, nullptr);
        frame->ActivateScene(*doc->GetWorkbook()->GetSceneAt(0));
        // The scene may reach the view only after events have run, and the paste command needs a
        // view that already shows it.
        ASSERT_TRUE(ui::test::WaitUntil([&] { return services.view->GetScene() != nullptr; }));
    }
    void TearDown() override
    {
        // The clipboard is shared beyond this test, so the picture or text must not stay on it for
        // whatever runs next.
        if (wxTheClipboard->Open()) {
            wxTheClipboard->Clear();
            wxTheClipboard->Close();
        }
        // The frames close while the services and the empty last-frame handler are still
        // installed; only then are both taken away.
        views_test::CloseAllFrames();
        ui::SetFrameAppServices(nullptr);
        ui::CUiFrame::SetOnLastFrameClosed({});
        scopedTmp.reset();
        CaseTest::TearDown();
    }
    bool Offered()
    {
        // Asks the frame for the command's state as a menu update would. A handler must have set
        // the state: an enabled value nobody touched does not count as offered.
        CCmdUI ui(ui::CDossekViewPrint::kCmdPasteAttachment);
        ui.DoUpdate(frame, false);
        return ui.m_bEnableChanged && ui.m_enabled;
    }
};

TEST_F(PasteAttachment, APictureBecomesOneAttachmentAndTextOffersNothing)
{
    struct Case {
        const char* what;
        bool picture;
        size_t added;
    };
    for (const Case& c : {Case{"text only", false, 0}, Case{"a picture", true, 1}}) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(wxTheClipboard->Open());
        if (c.picture) {
            wxImage picture(24, 16);
            picture.SetRGB(wxRect(0, 0, 24, 16), 200, 40, 40);
            // The clipboard takes ownership of the data object, so it is not deleted here.
            wxTheClipboard->SetData(new wxBitmapDataObject(wxBitmap(picture)));
        } else {
            wxTheClipboard->SetData(new wxTextDataObject("Larkspur lane"));
        }
        wxTheClipboard->Close();
        // The enable state follows the clipboard once its owner-change notice arrives.
        EXPECT_TRUE(ui::test::WaitUntil([&] { return Offered() == c.picture; })) << "offered stayed " << Offered();

        // Counted afresh for each case, so the picture case expects one more than whatever the
        // text case left. The command is sent even when it is not offered, and must then add
        // nothing.
        const size_t before = doc->Attachments().Workbooks().size();
        SendCommand(frame, ui::CDossekViewPrint::kCmdPasteAttachment);
        EXPECT_EQ(doc->Attachments().Workbooks().size(), before + c.added);
        if (c.added) {
            EXPECT_TRUE(doc->IsModified());
        }
        // nothing is left in the working folder
        EXPECT_TRUE(std::filesystem::is_empty(tmp));
    }
}

} // namespace
