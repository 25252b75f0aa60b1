// Closing a case releases its file and deletes its scratch file; a template file goes
// only when this program wrote it for the edit session.
#include <fstream>

#include "document/case_test_fixture.h"
#include "document/dossek_doc.h"
#include "document/dossek_doc_host.h"

using namespace doc_test;
namespace fs = std::filesystem;

namespace {

using CloseTest = CaseTest;

// The saved case shows that closing releases the case file, the unsaved one that closing deletes a
// scratch file in the data folder.
TEST_F(CloseTest, ClosingReleasesTheFileAndDeletesTheScratchFile)
{
    const fs::path path = dir / "case.vqs";
    auto saved = NewCase();
    ASSERT_TRUE(saved->OnSaveDocument(W(path))) << Unicode::ToUtf8(saved->ErrorText());
    auto unsaved = NewCase();
    // The scratch file has to exist before the closes, or the empty folder checked at the end
    // would prove nothing.
    ASSERT_FALSE(fs::is_empty(dir / "data"));

    // While saved holds the file a second document cannot open it, so the later success of other
    // is due to the close in between.
    CDossekDoc blocked;
    EXPECT_FALSE(blocked.OnOpenDocument(W(path)));
    saved->OnCloseDocument();
    EXPECT_EQ(saved->GetRootStorage(), nullptr);
    EXPECT_EQ(saved->GetPendingDocfile(), nullptr);
    CDossekDoc other;
    EXPECT_TRUE(other.OnOpenDocument(W(path))) << Unicode::ToUtf8(other.ErrorText());
    other.OnCloseDocument();

    unsaved->OnCloseDocument();
    EXPECT_TRUE(fs::is_empty(dir / "data"));
    EXPECT_TRUE(fs::exists(path));
    // One for each OnCloseDocument call above: saved, other and unsaved. The document blocked
    // never gets that call.
    EXPECT_EQ(host.closed, 3);
}

TEST_F(CloseTest, ATemplateFileGoesOnlyWhenThisSessionWroteItAndATwinHoldsTheTemplate)
{
    // OnCloseDocument removes the file only if type, noted path and twin all fit. The first row
    // meets all three; each later row breaks exactly one.
    struct Case {
        const char* name;
        bool writtenBySession;
        bool twin;
        int kind;
        bool removed;
    };
    const Case cases[] = {
        {"session file with twin", true, true, DocType_TemplateEdit, true},
        {"user's own file with twin", false, true, DocType_TemplateEdit, false},
        {"session file without twin", true, false, DocType_TemplateEdit, false},
        {"a case is never removed", true, true, DocType_Case, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Written anew in each pass, because the first row ends with the file removed.
        const fs::path svg = dir / "crossing.svg";
        std::ofstream(svg) << "<svg/>";
        host.twin = c.twin;
        CDossekDoc doc;
        doc.SetDocPropertyInt(DocPropertyId::DocType, c.kind);
        doc.SetPathName(W(svg), false);
        // Without the note the session path stays empty and cannot equal the document's path.
        if (c.writtenBySession)
            doc.NoteSessionWrittenFile(W(svg));
        doc.OnCloseDocument();
        EXPECT_EQ(fs::exists(svg), !c.removed);
    }
}

TEST_F(CloseTest, ATemplateFileTheUserSavedStaysEvenWhenTheLibraryRefusedIt)
{
    const fs::path folder = dir / "templates";
    fs::create_directories(folder);
    host.templateFolders[L"Mine"] = W(folder);
    host.twin = true;
    const fs::path svg = folder / "crossing.svg";
    std::ofstream(svg) << "<svg/>";
    CDossekDoc doc;
    std::unique_ptr<kDrawing> diagram = kDrawing::CreateNewDiagram();
    diagram->SetDiagramSvg(L"<svg><g/></svg>");
    doc.GetWorkbook()->Scenes().AddTail(diagram.release());
    doc.SetDocPropertyInt(DocPropertyId::DocType, DocType_TemplateEdit);
    doc.SetPathName(W(svg), false);
    doc.NoteSessionWrittenFile(W(svg));
    // The library keeps the legacy twin when it refuses the saved file.
    host.putTemplateOk = false;
    // Refusal by the library does not fail the save. Type, twin and file still speak for removal,
    // so the file stays only if path and noted session file no longer match afterwards.
    ASSERT_TRUE(doc.OnSaveDocument(W(svg))) << Unicode::ToUtf8(doc.ErrorText());
    doc.OnCloseDocument();
    EXPECT_TRUE(fs::exists(svg));
}

TEST_F(CloseTest, TheLastCaseEndsTheApplicationAndOthersCloseTheirFrames)
{
    struct Frame : CMsgTarget {
        int closes = 0;
        LRESULT WindowProc(UINT msg, WPARAM, LPARAM, MsgPayload*) override
        {
            // The comparison adds 1 for WM_CLOSE and 0 for other messages.
            closes += msg == WM_CLOSE;
            return 0;
        }
    } frame;
    struct View : CDocumentView {
        LRESULT SendMessage(UINT, WPARAM, LPARAM) override { return 0; }
    } view;
    host.mainFrame = frame.GetSafeHandle();
    for (int k = 0; k < 3; ++k) {
        host.openDocs.push_back(NewCase());
        // OnCloseDocument looks at the document count, and at quitting or closing a frame, only
        // when this flag is set.
        host.openDocs.back()->AutoDelete = true;
    }
    // with a view, the frame is asked and closed
    CDossekDoc* first = host.openDocs[0].get();
    first->AddView(&view);
    first->OnCloseDocument();
    // WM_CLOSE is posted, not sent, so it reaches the frame only when the queue is drained.
    DrainMessages();
    EXPECT_EQ(frame.closes, 1);
    // DestroyDocument took the closed case out of the list, so the next one is now at index 0.
    ASSERT_EQ(host.openDocs.size(), 2u);
    // a frame that refuses stays; a case without a view closes no frame
    host.frameAgrees = false;
    host.openDocs[0]->AddView(&view);
    host.openDocs[0]->OnCloseDocument();
    DrainMessages();
    EXPECT_EQ(frame.closes, 1);
    EXPECT_TRUE(host.quits.empty());
    // the last one ends the application with exit code 0
    host.openDocs[0]->OnCloseDocument();
    EXPECT_TRUE(host.openDocs.empty());
    EXPECT_EQ(host.quits, std::vector<int>{0});
    // One message per closed case. It goes out after the document is destroyed, so it must not
    // depend on that object.
    EXPECT_EQ(host.framesSent, std::vector<UINT>(3, CDossekDoc::kMsgDocumentClosed));
    EXPECT_TRUE(fs::is_empty(dir / "data"));

    // a document the application does not delete is only closed; a count of 0 is odd
    LogCapture log;
    CDossekDoc kept;
    kept.OnCloseDocument();
    // Closing resets the flag, so it has to be set for the second close.
    kept.AutoDelete = true;
    kept.OnCloseDocument();
    EXPECT_TRUE(log.Has("Unexpected document count during document close: 0"));
    EXPECT_EQ(host.quits.size(), 1u);
    // Three from the cases above and two from kept: the message is sent whether or not the
    // document is deleted.
    EXPECT_EQ(host.framesSent.size(), 5u);
}

} // namespace
