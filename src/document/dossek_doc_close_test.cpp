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

TEST_F(CloseTest, ClosingReleasesTheFileAndDeletesTheScratchFile)
{
    const fs::path path = dir / "case.vqs";
    auto saved = NewCase();
    ASSERT_TRUE(saved->OnSaveDocument(W(path))) << Unicode::ToUtf8(saved->ErrorText());
    auto unsaved = NewCase();
    ASSERT_FALSE(fs::is_empty(dir / "data"));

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
    EXPECT_EQ(host.closed, 3);
}

TEST_F(CloseTest, ATemplateFileGoesOnlyWhenThisSessionWroteItAndATwinHoldsTheTemplate)
{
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
        const fs::path svg = dir / "crossing.svg";
        std::ofstream(svg) << "<svg/>";
        host.twin = c.twin;
        CDossekDoc doc;
        doc.SetDocPropertyInt(DocPropertyId::DocType, c.kind);
        doc.SetPathName(W(svg), false);
        if (c.writtenBySession)
            doc.NoteSessionWrittenFile(W(svg));
        doc.OnCloseDocument();
        EXPECT_EQ(fs::exists(svg), !c.removed);
    }
}

} // namespace
