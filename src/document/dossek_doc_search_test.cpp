// The search of case files on disk: a saved case is searched form by form; a file held
// elsewhere, a damaged legacy file and a file without Contents give 0 with their texts;
// contents that break off leave nothing to find.
#include "core/search_data.h"
#include "document/case_test_fixture.h"
#include "drawing/layer.h"
#include "forms/fi_text.h"

using namespace doc_test;
namespace fs = std::filesystem;

namespace {

using SearchTest = CaseTest;

TEST_F(SearchTest, CaseFilesAreSearchedOrRefusedWithTheirReason)
{
    SetResStringLoader([](uint32_t id) -> std::wstring {
        return id == 135 ? L"Unable to search dossek, (%1),  access was denied either because the file is currently "
                           L"open or you do not have enough permissions to open it."
                         : CaseTestString(id);
    });
    const fs::path saved = dir / "Crash 12.vqs";
    {
        auto doc = NewCase();
        kDrawing* form = doc->GetWorkbook()->GetSceneAt(0);
        auto* street = new fiText(WorldRect{0, 0, 100, -100}, L"Street");
        form->AddLayer(L"Form Entry")->AddShape(street, false);
        street->SetText(nullptr, {}, L"Main Street");
        ASSERT_TRUE(doc->DoSave(W(saved))) << Unicode::ToUtf8(doc->ErrorText());
    }
    std::ofstream(dir / "legacy.vqs", std::ios::binary) << "not a diagram of any kind";
    // A readable header whose contents break off: searched as the empty case it loads to.
    fs::copy_file(saved, dir / "damaged.vqs");
    {
        StoragePtr root = OpenCaseFile(dir / "damaged.vqs");
        const std::string contents = ReadStream(*root, L"Contents");
        ASSERT_GT(contents.size(), 400u);
        WriteStream(*root, L"Contents", contents.substr(0, contents.size() / 2));
        ASSERT_EQ(root->Commit(), S_OK);
    }
    CreateCaseFile(dir / "empty.vqs");  // a compound file without Contents
    {
        // A compound file's signature over a header that does not open.
        std::string head(512, '\0');
        const char signature[] = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";
        head.replace(0, 8, signature, 8);
        head[26] = 3;
        head[28] = char(0xFE);
        head[29] = char(0xFF);
        std::ofstream(dir / "broken.vqs", std::ios::binary) << head;
    }

    struct Row {
        fs::path file;
        bool lock;
        int want;
        std::wstring wantError;  // "?": the loader's text, which may be empty
    } rows[] = {
        {saved, false, 1, L""},
        {saved, true, 0,
         L"Unable to search dossek, (" + W(saved) +
             L"),  access was denied either because the file is currently open or you do not have enough "
             L"permissions to open it."},
        {dir / "legacy.vqs", false, 0, L"?"},
        {dir / "damaged.vqs", false, 1, L"?"},
        {dir / "empty.vqs", false, 0, L""},
        {dir / "broken.vqs", false, 0, L"Activity (StgOpenStorage) failed in storage object: " + W(dir / "broken.vqs")},
        {dir / "missing.vqs", false, 0, L"?"},
    };
    for (const Row& row : rows) {
        StoragePtr holder;
        if (row.lock)
            holder = OpenCaseFile(row.file);
        kSearchData data;
        data.path = W(row.file);
        data.term = L"main";
        CDossekDoc scratch;
        std::wstring error;
        EXPECT_EQ(scratch.Exec_SearchDossek(data, L"Crash 12.vqs", error), row.want) << row.file;
        if (row.wantError != L"?") {
            EXPECT_EQ(error, row.wantError) << row.file;
        }
        if (row.file == dir / "damaged.vqs") {
            EXPECT_TRUE(data.results.empty());
        } else if (row.want == 1) {
            ASSERT_FALSE(data.results.empty());
            EXPECT_EQ(data.results[0].rfind(L"Crash 12.vqs|Forms", 0), 0u) << Unicode::ToUtf8(data.results[0]);
        } else {
            EXPECT_TRUE(data.results.empty());
        }
    }
}

} // namespace
