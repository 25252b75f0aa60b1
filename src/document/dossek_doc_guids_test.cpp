// New identities for a case file: all GUIDs change with a committed file, or a failed
// commit puts every one back.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <map>

#include "core/text_util.h"
#include "document/case_test_fixture.h"
#include "document/dossek_doc.h"
#include "document/dossek_doc_host.h"
#include "drawing/layer.h"
#include "drawing/workbook_coll.h"
#include "forms/fi_text.h"

using namespace doc_test;
namespace fs = std::filesystem;

namespace {

const std::wstring kSceneGuid = L"11111111-2222-4333-8444-555555555555";
const std::wstring kShapeGuid = L"AAAAAAAA-BBBB-4CCC-8DDD-EEEEEEEEEEEE";

class GuidsTest : public CaseTest {
protected:
    // Built from dir, which is ready because base class members are initialized before those of
    // this class.
    fs::path path = dir / "case.vqs";

    // A saved case with a GUID-named scene holding a GUID-bearing row and one attachment.
    std::unique_ptr<CDossekDoc> SavedCase()
    {
        auto doc = std::make_unique<CDossekDoc>();
        // This form takes index 0, which puts the GUID-named scene at index 1, where SceneName and
        // RowGuid look for it.
        auto* form = new kDrawing(L"Page 1", DgmScale());
        form->SetProperty(82, L"1");
        doc->GetWorkbook()->Scenes().AddTail(form);
        auto* scene = new kDrawing(kSceneGuid, DgmScale());
        scene->SetName(kSceneGuid);
        scene->SetProperty(82, L"1");
        auto* row = new kShape();
        row->SetProperty(17, L"DYNROW1");
        // This GUID and the scene's name are the two that GuidsReplace is expected to put into its
        // map.
        row->SetProperty(60, kShapeGuid);
        scene->AddLayer(L"Rows")->AddShape(row, false);
        doc->GetWorkbook()->Scenes().AddTail(scene);
        doc->SetDocPropertyInt(DocPropertyId::DocType, DocType_Case);
        doc->SetDocProperty(DocPropertyId::FormsetFileName, L"Traffic.zkvt");
        std::wstring error;
        EXPECT_TRUE(doc->PreparePendingFile(error)) << Unicode::ToUtf8(error);
        std::ofstream(dir / "note.txt", std::ios::binary) << "note";
        // Here error only serves as the output argument for the GUID; its value is not read again.
        EXPECT_EQ(doc->Attachments_AddSingleItem(W(dir / "note.txt"), error, -1, false), 1);
        EXPECT_TRUE(doc->OnSaveDocument(W(path))) << Unicode::ToUtf8(doc->ErrorText());
        return doc;
    }
    static std::wstring SceneName(CDossekDoc& doc) { return doc.GetWorkbook()->GetSceneAt(1)->GetName(); }
    // Gives an empty text when the layer or its shapes are gone, so a lost row fails the
    // comparison instead of crashing the test.
    static std::wstring RowGuid(CDossekDoc& doc)
    {
        kLayer* layer = doc.GetWorkbook()->GetSceneAt(1)->FindLayer(L"Rows");
        return layer && !layer->GetShapes().IsEmpty() ? layer->GetShapes().Shapes().front()->GetProperty(60) : L"";
    }
};

// Checks the new GUIDs twice, in memory and after reopening, because the change counts only if the
// committed file holds it too.
TEST_F(GuidsTest, ReplacementChangesEveryGuidButTheAttachments)
{
    auto doc = SavedCase();
    const std::wstring caseGuid = doc->GetDocProperty(25);
    // Kept for the comparison at the end. GuidsReplace broadcasts to the main workbook only, so
    // attachments must keep their GUIDs.
    const std::wstring attachment = doc->Attachments().Workbooks()[0]->GetProperty(60);
    ASSERT_EQ(SceneName(*doc), kSceneGuid);
    ASSERT_EQ(RowGuid(*doc), kShapeGuid);
    std::map<std::wstring, std::wstring> map;
    std::wstring error;
    ASSERT_TRUE(doc->GuidsReplace(map, error)) << Unicode::ToUtf8(error);
    // One entry for the scene and one for the row. The case GUID changes as well but is not
    // recorded in the map.
    ASSERT_EQ(map.size(), 2u);
    EXPECT_EQ(SceneName(*doc), map[kSceneGuid]);
    EXPECT_EQ(RowGuid(*doc), map[kShapeGuid]);
    EXPECT_NE(doc->GetDocProperty(25), caseGuid);
    EXPECT_TRUE(GlobalUtil::IsGuidString(doc->GetDocProperty(25)));
    const std::wstring newCaseGuid = doc->GetDocProperty(25);
    // The document holds its file open; it has to go before the file can be opened again.
    doc.reset();

    CDossekDoc reopened;
    ASSERT_TRUE(reopened.OnOpenDocument(W(path))) << Unicode::ToUtf8(reopened.ErrorText());
    EXPECT_EQ(reopened.GetDocProperty(25), newCaseGuid);
    EXPECT_EQ(SceneName(reopened), map[kSceneGuid]);
    EXPECT_EQ(RowGuid(reopened), map[kShapeGuid]);
    ASSERT_EQ(reopened.Attachments().Workbooks().size(), 1u);
    EXPECT_EQ(reopened.Attachments().Workbooks()[0]->GetProperty(60), attachment);
}

// Saving under a second name runs the replacement, while the file under the first name must keep
// its old GUIDs.
TEST_F(GuidsTest, SavingUnderANewNameGivesTheNewFileItsOwnCaseGuid)
{
    auto doc = SavedCase();
    const std::wstring caseGuid = doc->GetDocProperty(25);
    ASSERT_TRUE(doc->OnSaveDocument(W(dir / "copy.vqs"))) << Unicode::ToUtf8(doc->ErrorText());
    EXPECT_NE(doc->GetDocProperty(25), caseGuid);
    EXPECT_NE(SceneName(*doc), kSceneGuid);
    doc.reset();
    CDossekDoc original, copy;
    ASSERT_TRUE(original.OnOpenDocument(W(path)));
    ASSERT_TRUE(copy.OnOpenDocument(W(dir / "copy.vqs")));
    EXPECT_EQ(original.GetDocProperty(25), caseGuid);
    EXPECT_EQ(SceneName(original), kSceneGuid);
    EXPECT_NE(copy.GetDocProperty(25), caseGuid);
    // 32 hexadecimal digits and 4 hyphens, without braces.
    EXPECT_EQ(copy.GetDocProperty(25).size(), 36u);
}

// The file cannot grow (file-size limit) while the commit writes: every GUID of the
// case is as before and the file still opens with its old content.
TEST_F(GuidsTest, AFailedCommitPutsEveryGuidBack)
{
    auto doc = SavedCase();
    const std::wstring caseGuid = doc->GetDocProperty(25);
    const uintmax_t size = fs::file_size(path);
    // The size limit applies to a whole process, so the commit fails in a child. The parent stays
    // without a limit and can reopen the file afterwards.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        // With SIGXFSZ ignored, a write past the limit returns an error; by default the signal
        // would end the process.
        rlimit limit{};
        ::getrlimit(RLIMIT_FSIZE, &limit);
        // The current size as limit: rewriting existing bytes still works, growing the file by
        // even one byte does not.
        limit.rlim_cur = size;
        ::setrlimit(RLIMIT_FSIZE, &limit);
        // Failed expectations in the child would not reach the parent's test result, so they
        // travel as bits of the exit code: 1 for an unexpected success, 2 for a wrong map or
        // missing error text, 4 for a GUID not restored. A code of 6 means the last two together.
        // The child leaves through _exit, which skips the exit handlers inherited from the parent.
        int code = 0;
        std::map<std::wstring, std::wstring> map;
        std::wstring error;
        if (doc->GuidsReplace(map, error))
            code |= 1;
        // The undo works on a reversed copy, so the caller's map still has both pairs.
        if (map.size() != 2 || error.empty())
            code |= 2;
        if (doc->GetDocProperty(25) != caseGuid || SceneName(*doc) != kSceneGuid || RowGuid(*doc) != kShapeGuid)
            code |= 4;
        ::_exit(code);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // Tells a crashed child from one that ended with a code.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // The parent's copy of the document never ran the replacement; it is dropped only to release
    // the file.
    doc.reset();
    CDossekDoc reopened;
    ASSERT_TRUE(reopened.OnOpenDocument(W(path))) << Unicode::ToUtf8(reopened.ErrorText());
    EXPECT_EQ(reopened.GetDocProperty(25), caseGuid);
    EXPECT_EQ(SceneName(reopened), kSceneGuid);
    EXPECT_EQ(RowGuid(reopened), kShapeGuid);
    EXPECT_EQ(reopened.Attachments().Workbooks().size(), 1u);
}

TEST_F(CaseTest, FormsetMastersFillMissingGuidsAndReplaceThemOnRequest)
{
    auto doc = std::make_unique<CDossekDoc>();
    doc->SetDocPropertyInt(DocPropertyId::DocType, DocType_FormsetMaster);
    const std::wstring kept = L"0B9E1C55-6D32-4C71-9A0F-2E3D4C5B6A79";
    kDrawing* forms[2];
    fiText* items[2];
    for (int i = 0; i < 2; ++i) {
        forms[i] = new kDrawing(L"Form " + std::to_wstring(i), DgmScale());
        forms[i]->SetPropertyInt(82, SceneType_Form);
        items[i] = new fiText(WorldRect{0, 0, 100, -100}, L"Item");
        forms[i]->AddLayer(L"Form Entry")->AddShape(items[i], false);
        doc->GetWorkbook()->Scenes().AddTail(forms[i]);
    }
    // The document, the first form and the first item get a GUID; the second form and item stay
    // without one, so one save shows both keeping and filling.
    forms[0]->SetProperty(114, kept);
    items[0]->SetProperty(ItemProp::FormItemGUID, kept);
    doc->SetDocProperty(33, kept);
    // Order of the result: document, form 0, form 1, item 0, item 1. Each call reads the current
    // values, so results from before and after a step can be compared.
    const auto guids = [&] {
        return std::vector<std::wstring>{doc->GetDocProperty(33), forms[0]->GetProperty(114),
                                         forms[1]->GetProperty(114), items[0]->GetProperty(ItemProp::FormItemGUID),
                                         items[1]->GetProperty(ItemProp::FormItemGUID)};
    };
    // a save fills what is missing and keeps the rest
    ASSERT_TRUE(doc->OnSaveDocument(W(dir / "Crash.zkvt"))) << Unicode::ToUtf8(doc->ErrorText());
    const std::vector<std::wstring> saved = guids();
    EXPECT_EQ(saved[0], kept);
    EXPECT_EQ(saved[1], kept);
    EXPECT_EQ(saved[3], kept);
    // Positions 2 and 4 are the second form and the second item, which had no GUID before the
    // save.
    for (const std::wstring& g : {saved[2], saved[4]}) {
        EXPECT_TRUE(GlobalUtil::IsGuidString(g)) << Unicode::ToUtf8(g);
        EXPECT_EQ(g, GlobalUtil::ToUpper(g));
    }
    // replacing changes every one, and leaves the document unmodified
    doc->SetModifiedFlag(false);
    // The three calls cover different objects: the broadcast reaches the form items, the other two
    // set the document's and the forms' own GUIDs.
    doc->AssignGuids(true);
    doc->AssignDocGuid(true);
    doc->AssignFormGuids(true);
    const std::vector<std::wstring> replaced = guids();
    for (size_t i = 0; i < saved.size(); ++i)
        EXPECT_NE(replaced[i], saved[i]) << i;
    EXPECT_FALSE(doc->IsModified());
    // a copy written straight to a plain file (a localized copy) fills them as well
    auto copy = std::make_unique<CDossekDoc>();
    copy->SetDocPropertyInt(DocPropertyId::DocType, DocType_FormsetMaster);
    auto* copyForm = new kDrawing(L"Form", DgmScale());
    copyForm->SetPropertyInt(82, SceneType_Form);
    copy->GetWorkbook()->Scenes().AddTail(copyForm);
    std::wstring copyError;
    // This route does not go through OnSaveDocument, so it needs its own check that missing GUIDs
    // are filled.
    ASSERT_TRUE(copy->StoreToLegacyFile(W(dir / "Copy.zkvt"), copyError)) << Unicode::ToUtf8(copyError);
    CDossekDoc written;
    ASSERT_TRUE(written.LoadFromFile(W(dir / "Copy.zkvt"), copyError)) << Unicode::ToUtf8(copyError);
    EXPECT_TRUE(GlobalUtil::IsGuidString(written.GetDocProperty(33)));
    ASSERT_EQ(written.GetWorkbook()->GetSceneCount(), 1u);
    EXPECT_TRUE(GlobalUtil::IsGuidString(written.GetWorkbook()->GetSceneAt(0)->GetProperty(114)));
    // a case gets none
    auto caseDoc = NewCase();
    // Both GUIDs are empty and would be filled in a formset master; for a case the methods return
    // before looking at them.
    caseDoc->AssignDocGuid(false);
    caseDoc->AssignFormGuids(false);
    EXPECT_TRUE(caseDoc->GetDocProperty(33).empty());
    EXPECT_TRUE(caseDoc->GetWorkbook()->GetSceneAt(0)->GetProperty(114).empty());
}

} // namespace
