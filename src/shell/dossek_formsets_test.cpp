// Formset masters as real case documents: installed ".zkvt" files, the copy stored in
// a saved case, and the forms copied out of a master.
#include "shell/dossek_formsets.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "core/text_util.h"
#include "document/dossek_doc.h"
#include "document/formset_master.h"
#include "drawing/workbook.h"
#include "platform/storage/compound_file.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wide_path.h"

namespace fs = std::filesystem;

namespace {

// inManager sets flag 2, 2, which CloneFormsetMasterForm checks before it writes the group name.
// The returned pointer lets a test set more properties on the scene already in the list.
kDrawing* AddScene(CDossekDoc& doc, const std::wstring& name, int type, const std::wstring& group, bool inManager)
{
    auto* scene = new kDrawing(name, DgmScale());
    scene->SetPropertyInt(82, type);
    scene->SetProperty(77, group);
    scene->Exec_FlagSet(2, 2, inManager);
    doc.GetWorkbook()->Scenes().AddTail(scene);
    return scene;
}

// marker becomes the value of the PptTemplateFolder setting, so a test can tell which of several
// formset files answered. The groups Persons and persons differ only in case, to test the group
// comparison. Property 1 is left unset here.
void WriteFormset(const fs::path& path, const std::wstring& marker)
{
    CDossekDoc fm;
    fm.SetDocPropertyInt(22, DocType_FormsetMaster);
    fm.SetDocProperty(9, L"<settings><setting name=\"PptTemplateFolder\">" + marker + L"</setting></settings>");
    AddScene(fm, L"Driver", SceneType_Form, L"Persons", true);
    AddScene(fm, L"Witness", SceneType_Form, L"persons", false);
    AddScene(fm, L"Sketch", SceneType_Incident, L"Scene", false);
    // A fatal assertion needs a function returning void, and it leaves only this helper, not the
    // calling test.
    ASSERT_TRUE(fm.StoreToFile(W(path)));
}

struct DossekFormsetsTest : ::testing::Test {
    // Declared before registry, so the folder is destroyed after it.
    TempDir dir{"dossek_formsets"};
    CFormsetRegistry registry;
    void SetUp() override
    {
        fs::create_directories(dir.path() / "Forms");
        WriteFormset(dir.path() / "Forms/Traffic.zkvt", L"installed");
        dir.Write("Forms/Damaged.zkvt", "not a formset");
        registry.SetFormsFolder(W(dir.path() / "Forms"));
        registry.SetLoader(DossekFormsets::MakeLoader());
    }
    // Property 22 makes the document a case and property 1 names its formset; an empty name stands
    // for a case that has lost it.
    static std::unique_ptr<CDossekDoc> Case(const std::wstring& formset)
    {
        auto doc = std::make_unique<CDossekDoc>();
        doc->SetDocPropertyInt(22, DocType_Case);
        doc->SetDocProperty(1, formset);
        return doc;
    }
};

TEST_F(DossekFormsetsTest, InstalledMasterAnswersPropertiesSettingsAndCopies)
{
    // The spelling differs from Traffic.zkvt on disk, so the lookup has to ignore case.
    auto doc = Case(L"TRAFFIC.zkvt");
    CDossekDoc* master = DossekFormsets::GetFormsetMaster(registry, *doc, false);
    ASSERT_NE(master, nullptr);
    EXPECT_EQ(registry.GetInstalledFormsets().size(), 1u);  // the damaged file is skipped
    EXPECT_EQ(DossekFormsets::GetFormsetMaster(registry, *master, false), master);  // a master is its own
    // WriteFormset stored no property 1, so the name comes from loading, in the spelling of the
    // installed file and not that of the case.
    EXPECT_EQ(DossekFormsets::GetFormsetMasterProperty(registry, *doc, 1), L"Traffic.zkvt");
    EXPECT_EQ(DossekFormsets::GetFormsetMasterSetting(registry, *doc, L"PptTemplateFolder"), L"installed");
    EXPECT_EQ(DossekFormsets::GetFormsetMasterSetting(registry, *doc, L"Missing"), L"");

    auto driver = DossekFormsets::CloneFormsetMasterForm(registry, *doc, L"Driver");
    ASSERT_NE(driver, nullptr);
    // The copy must be a separate object, since the caller owns it while the registry keeps the
    // master.
    EXPECT_NE(driver.get(), master->GetWorkbook()->FindSceneByName(L"Driver"));
    EXPECT_EQ(driver->GetProperty(1003), L"Driver");
    EXPECT_EQ(driver->GetProperty(77), L"Persons");
    EXPECT_EQ(DossekFormsets::CloneFormsetMasterForm(registry, *doc, L"driver"), nullptr);  // exact name

    auto persons = DossekFormsets::CloneFormsetMasterFormGroup(registry, *doc, L"PERSONS");
    ASSERT_NE(persons, nullptr);
    // Driver (Persons) and Witness (persons) match PERSONS, while Sketch (Scene) is left out.
    ASSERT_EQ(persons->GetSceneCount(), 2u);
    EXPECT_EQ(persons->GetSceneAt(0)->GetName(), L"Driver");
    EXPECT_EQ(persons->GetSceneAt(1)->GetName(), L"Witness");
    // A group without matches gives null and not an empty workbook.
    EXPECT_EQ(DossekFormsets::CloneFormsetMasterFormGroup(registry, *doc, L"Vehicles"), nullptr);

    // No installed file has this name and the case has no root storage, so the null master must
    // pass through both clone functions.
    auto unknown = Case(L"Other.zkvt");
    EXPECT_EQ(DossekFormsets::GetFormsetMaster(registry, *unknown, false), nullptr);
    EXPECT_EQ(DossekFormsets::CloneFormsetMasterForm(registry, *unknown, L"Driver"), nullptr);
    EXPECT_EQ(DossekFormsets::CloneFormsetMasterFormGroup(registry, *unknown, L"Persons"), nullptr);
}

// A case that lost its formset name finds its master through the name its forms give.
TEST_F(DossekFormsetsTest, ACaseWithoutTheFormsetNameFindsTheMasterItsFormsName)
{
    WriteFormset(dir.path() / "Forms/ST-3.zkvt", L"state");
    auto doc = Case(L"");
    // The form's property 9 contains ST-3, the name of the master written above without its
    // extension.
    AddScene(*doc, L"Crash", SceneType_Form, L"", false)->SetProperty(9, L"Texas ST-3 Crash.frm");
    CDossekDoc* master = DossekFormsets::GetFormsetMaster(registry, *doc, false);
    ASSERT_NE(master, nullptr);
    EXPECT_EQ(master->GetDocProperty(1), L"ST-3.zkvt");
    // The lookup also leaves the name it found in the case's own property 1.
    EXPECT_EQ(doc->GetDocProperty(1), L"ST-3.zkvt");
    // The marker shows that ST-3.zkvt answered and not Traffic.zkvt, which is installed as well.
    EXPECT_EQ(DossekFormsets::GetFormsetMasterSetting(registry, *doc, L"PptTemplateFolder"), L"state");

    // Forms that name no known master leave it without one.
    auto other = Case(L"");
    AddScene(*other, L"Notes", SceneType_Form, L"", false)->SetProperty(9, L"Notes.frm");
    EXPECT_EQ(DossekFormsets::GetFormsetMaster(registry, *other, false), nullptr);
}

TEST_F(DossekFormsetsTest, SavedCaseSuppliesItsStoredMasterOnceUnlessEmbeddedOnly)
{
    fs::create_directories(dir.path() / "elsewhere");
    // Same file name as the installed formset but another marker, so the setting reveals which
    // copy was used.
    WriteFormset(dir.path() / "elsewhere/Traffic.zkvt", L"embedded");
    const fs::path caseFile = dir.path() / "case.vqs";
    StoragePtr root;
    ASSERT_EQ(StgCreateStorageEx(caseFile, STGM_CREATE | STGM_SHARE_EXCLUSIVE | STGM_READWRITE, STGFMT_DOCFILE, 0,
                                 &CDossekDoc::StorageOptions(), root),
              S_OK);
    std::wstring error;
    ASSERT_TRUE(FormsetMasterStore(root.get(), W(dir.path() / "elsewhere"), L"Traffic.zkvt", error)) << Unicode::ToUtf8(error);
    ASSERT_EQ(root->Commit(0), S_OK);

    auto doc = Case(L"Traffic.zkvt");
    doc->SetRootStorage(root);
    // The installed master wins unless only the stored one is asked for.
    EXPECT_EQ(DossekFormsets::GetFormsetMasterSetting(registry, *doc, L"PptTemplateFolder"), L"installed");
    CDossekDoc* stored = DossekFormsets::GetFormsetMaster(registry, *doc, true);
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->GetDocProperty(1), L"Traffic.zkvt");
    EXPECT_NE(stored->GetWorkbook()->FindSceneByName(L"Sketch"), nullptr);
    // Asking for the stored master alone reads it again, so the second call gives another
    // document.
    EXPECT_NE(DossekFormsets::GetFormsetMaster(registry, *doc, true), stored);
    // One ordinary and two embedded-only lookups leave two masters in the cache, not three.
    EXPECT_EQ(registry.GetCachedMasterCount(), 2u);

    // With nothing installed the stored copy is read once and then found in the cache.
    fs::remove(dir.path() / "Forms/Traffic.zkvt");
    // Deleting the file is not enough, as the registry could still answer with the installed
    // master it holds in memory.
    registry.ClearFormsets();
    CDossekDoc* first = DossekFormsets::GetFormsetMaster(registry, *doc, false);
    ASSERT_NE(first, nullptr);
    // The same pointer shows that the second lookup did not load the copy again.
    EXPECT_EQ(DossekFormsets::GetFormsetMaster(registry, *doc, false), first);
    EXPECT_EQ(registry.GetCachedMasterCount(), 1u);
    EXPECT_EQ(DossekFormsets::GetFormsetMasterSetting(registry, *doc, L"PptTemplateFolder"), L"embedded");
    // The file was opened for exclusive use, so both references to the storage are dropped before
    // the loader opens it by path.
    root.reset();
    doc->SetRootStorage(nullptr);

    // The loader over a case file path reads the same copy; a plain file gives none.
    FormsetLoader loader = DossekFormsets::MakeLoader();
    auto fromPath = loader.loadEmbedded(W(caseFile));
    ASSERT_NE(fromPath, nullptr);
    // The loaded document is itself a master, so the registry is not asked; the empty text comes
    // from the setting being absent.
    EXPECT_EQ(DossekFormsets::GetFormsetMasterSetting(registry, *fromPath->GetDocument(), L"x"), L"");
    EXPECT_NE(fromPath->GetDocument()->GetWorkbook()->FindSceneByName(L"Driver"), nullptr);
    // The damaged file is not a compound file, so the loader stops before trying to open it.
    EXPECT_EQ(loader.loadEmbedded(W(dir.path() / "Forms/Damaged.zkvt")), nullptr);
}

} // namespace
