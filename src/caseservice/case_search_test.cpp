// The case search thread over a real folder of saved cases: what each file's record
// holds, the order of the page's messages, a case held open elsewhere, Stop, a second
// search replacing the first, and the page or the thread going away mid-search.
#include <gtest/gtest.h>

#include <map>

#include "caseservice/case_search.h"
#include "caseservice/case_search_test_util.h"
#include "core/res_string.h"
#include "document/doc_storage_test_util.h"

namespace fs = std::filesystem;

namespace {

// SetUp serves this as string 135 and the held-file check expands the same constant, so the
// expected and reported texts share one source.
constexpr const wchar_t* kDeniedText = L"Unable to search dossek, (%1),  access was denied either because the file is "
                                       L"currently open or you do not have enough permissions to open it.";

// The search page as the thread sees it: it keeps what arrives.
class SearchSink : public CMsgTarget {
public:
    // One type serves both messages so that their relative order is kept in a single list. A
    // searching message fills fileName and leaves data at its defaults; a file-done message does
    // the reverse.
    struct Arrival {
        UINT msg;
        WPARAM index;
        std::wstring fileName;
        kSearchData data;
    };
    std::vector<Arrival> arrivals;

    LRESULT OnSearching(WPARAM i, CaseSearch::SearchingPayload* p)
    {
        arrivals.push_back({CaseSearch::kMsgSearching, i, p ? p->value : L"", {}});
        return 0;
    }
    // The record is copied into the list, so the tests can read it after the handler has returned.
    // A null payload becomes a default record instead of being skipped.
    LRESULT OnFileDone(WPARAM i, CaseSearch::FileDonePayload* p)
    {
        arrivals.push_back({CaseSearch::kMsgFileDone, i, {}, p ? p->data : kSearchData{}});
        return 0;
    }
    // The pointers lead into arrivals, and another message may reallocate that vector. Call this
    // again after each DrainMessages instead of keeping an older result.
    std::vector<const kSearchData*> Records() const
    {
        std::vector<const kSearchData*> out;
        for (const Arrival& a : arrivals)
            if (a.msg == CaseSearch::kMsgFileDone)
                out.push_back(&a.data);
        return out;
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(SearchSink, CMsgTarget)
    ON_MESSAGE(CaseSearch::kMsgSearching, OnSearching)
    ON_MESSAGE(CaseSearch::kMsgFileDone, OnFileDone)
END_MESSAGE_MAP()

class CaseSearchTest : public ::testing::Test {
protected:
    search_test::CaseFolder cases{"case_search_test"};
    // Members initialize in declaration order, so this must stay below cases, whose directory it
    // reads.
    fs::path root = cases.dir / "cases";

    void SetUp() override
    {
        // Ids not listed here yield an empty string. The text for 5100 appears in the expected
        // result lines, so changing it breaks those comparisons.
        SetResStringLoader([](uint32_t id) -> std::wstring {
            return id == 135    ? kDeniedText
                   : id == 6795 ? L"Activity (%1) failed in storage object: %2"
                   : id == 5100 ? L"Text Box"  // the type name of text items
                                : L"";
        });
        // Messages left in the queue before this test must not be counted among its own.
        DrainMessages();
    }
    void TearDown() override
    {
        // Threads are waited for first: one still running could post after the drain or ask for a
        // string while the loader is being removed.
        CThreadSearchDosseks::WaitForAll();
        DrainMessages();
        SetResStringLoader(nullptr);
    }
    // A failed ASSERT leaves only this helper, not the calling test, which goes on with the file
    // missing.
    void Write(const fs::path& path, const std::vector<std::vector<std::wstring>>& forms, const std::wstring& other = L"")
    {
        const std::string error = cases.WriteCase(path, forms, other);
        ASSERT_EQ(error, "") << path;
    }
    // Many small cases, each with the word once.
    std::vector<std::wstring> ManyCases(int count)
    {
        std::vector<std::wstring> paths;
        for (int i = 0; i < count; ++i) {
            const fs::path p = root / ("many" + std::to_string(i) + ".vqs");
            // Only many0 goes through the document's save; the others are copies of it, which
            // keeps a long list cheap. A count of 12 gives many0 to many11, each with the same
            // single match.
            if (i == 0)
                Write(p, {{L"a word here"}});
            else
                fs::copy_file(root / "many0.vqs", p, fs::copy_options::overwrite_existing);
            paths.push_back(Unicode::FromUtf8(p.string()));
        }
        return paths;
    }
};

// Five files with the lower-case extension or its upper-case variant would match by name, but the
// folder walk must return four, and each of those must produce exactly one record, whether it can
// be read or not.
TEST_F(CaseSearchTest, EveryCaseFileUnderTheFolderIsSearchedOnce)
{
    // The second text holds the word twice in different letter case but must give one result line,
    // since a result stands for an item and not for an occurrence. The text in the other layer
    // must give none.
    Write(root / "top.vqs", {{L"Main Street", L"abc and ABC again"}, {L"nothing"}}, L"abc outside the entry layer");
    Write(root / "sub" / "deep.vqs", {{L"xAbCx"}});
    fs::copy_file(root / "top.vqs", root / "upper.VQS");
    Write(root / "held.vqs", {{L"abc"}});
    std::ofstream(root / "broken.vqs", std::ios::binary) << "not a case";

    std::vector<std::wstring> paths = CaseSearch::CollectCaseFiles(Unicode::FromUtf8(root.string()));
    ASSERT_EQ(paths.size(), 4u); // the upper-case extension is left out
    // The holder stays open until the test ends, so the thread meets a file it cannot open. It is
    // taken after the paths are collected, so only the search is affected.
    const StoragePtr holder = doc_test::OpenCaseFile(root / "held.vqs");

    SearchSink page;
    {
        CThreadSearchDosseks thread(page.GetSafeHandle());
        thread.PostStart(L"abc", paths);
        // Without this wait the thread object would leave scope with files still waiting, and
        // those would be dropped.
        thread.WaitIdle();
    }
    CThreadSearchDosseks::WaitForAll();
    DrainMessages();

    const auto records = page.Records();
    ASSERT_EQ(records.size(), paths.size());
    // Lookup by name keeps the checks below independent of the order in which the folder was
    // listed.
    std::map<std::wstring, const kSearchData*> byName;
    for (size_t i = 0; i < records.size(); ++i) {
        EXPECT_EQ(records[i]->fileIndex, int(i));
        EXPECT_EQ(records[i]->isLast, i + 1 == records.size());
        byName[records[i]->fileName] = records[i];
    }
    // Each 1827 follows the 1826 of its file.
    for (size_t i = 0; i + 1 < page.arrivals.size(); i += 2) {
        EXPECT_EQ(page.arrivals[i].msg, CaseSearch::kMsgSearching);
        EXPECT_EQ(page.arrivals[i + 1].msg, CaseSearch::kMsgFileDone);
        EXPECT_EQ(page.arrivals[i].fileName, page.arrivals[i + 1].data.fileName);
    }
    ASSERT_EQ(byName.size(), 4u);
    EXPECT_EQ(byName[L"top.vqs"]->searched, 1);
    // A result line joins file name, the word Forms, form name, item type and item text with bars.
    EXPECT_EQ(byName[L"top.vqs"]->results,
              (std::vector<std::wstring>{L"top.vqs|Forms|Form 0|Text Box|abc and ABC again"}));
    EXPECT_EQ(byName[L"deep.vqs"]->results, (std::vector<std::wstring>{L"deep.vqs|Forms|Form 0|Text Box|xAbCx"}));
    EXPECT_EQ(byName[L"deep.vqs"]->path, Unicode::FromUtf8((root / "sub" / "deep.vqs").string()));
    EXPECT_EQ(byName[L"held.vqs"]->searched, 0);
    EXPECT_EQ(byName[L"held.vqs"]->error,
              GlobalUtil::ReplaceAll(kDeniedText, L"%1", Unicode::FromUtf8((root / "held.vqs").string())));
    EXPECT_EQ(byName[L"broken.vqs"]->searched, 0);
    EXPECT_TRUE(byName[L"broken.vqs"]->results.empty());
}

// The direct calls check the error for each bad input; the thread run then shows which messages
// the same two paths cause.
TEST_F(CaseSearchTest, RecordsOfBadIndexesAndPaths)
{
    EXPECT_EQ(CaseSearch::SearchCaseFile(nullptr, 0, L"x").error, L"Search dossek path collection is missing");
    const std::vector<std::wstring> paths = {L"", L"/no/such/case.vqs"};
    // Two paths make 0 and 1 the valid indexes, so 2 is the first one out of range.
    EXPECT_EQ(CaseSearch::SearchCaseFile(&paths, 2, L"x").error, L"Search dossek index is out of range");
    EXPECT_EQ(CaseSearch::SearchCaseFile(&paths, 0, L"x").error, L"Search dossek path is not valid ()");
    const kSearchData missing = CaseSearch::SearchCaseFile(&paths, 1, L"x");
    EXPECT_EQ(missing.searched, 0);
    EXPECT_EQ(missing.fileName, L"case.vqs");

    // The thread announces a file only once its path is valid; each file still gets its record.
    SearchSink page;
    {
        CThreadSearchDosseks thread(page.GetSafeHandle());
        thread.PostStart(L"x", paths);
        thread.WaitIdle();
    }
    CThreadSearchDosseks::WaitForAll();
    DrainMessages();
    // Two files give three messages: the empty path gets a record only, while the missing file is
    // announced and then gets its record.
    ASSERT_EQ(page.arrivals.size(), 3u);
    EXPECT_EQ(page.arrivals[0].msg, CaseSearch::kMsgFileDone);
    EXPECT_EQ(page.arrivals[0].data.error, L"Search dossek path is not valid ()");
    EXPECT_EQ(page.arrivals[1].msg, CaseSearch::kMsgSearching);
    EXPECT_EQ(page.arrivals[1].fileName, L"case.vqs");
    EXPECT_EQ(page.arrivals[2].msg, CaseSearch::kMsgFileDone);
    // The last record carries the flag even though its file could not be opened, so a page can
    // rely on it to end the search.
    EXPECT_TRUE(page.arrivals[2].data.isLast);
}

TEST_F(CaseSearchTest, StopAndASecondSearchDropTheWaitingFiles)
{
    const std::vector<std::wstring> paths = ManyCases(12);
    struct Row {
        const char* name;
        bool second; // a second search instead of a stop
    } rows[] = {{"stop", false}, {"second go", true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row has its own page and thread. The thread is declared later and so is destroyed
        // first, while the page still exists.
        SearchSink page;
        CThreadSearchDosseks thread(page.GetSafeHandle());
        thread.PostStart(L"word", paths);
        if (row.second)
            thread.PostStart(L"here", {paths[0], paths[1]});
        else
            thread.PostStop();
        thread.WaitIdle();
        DrainMessages();
        // At most the file in progress when the request came is reported.
        size_t first = 0, second = 0;
        // The term stored in each record tells the two searches apart, as both use files from the
        // same list.
        for (const kSearchData* r : page.Records())
            ++(r->term == L"word" ? first : second);
        // The count may be 0 or 1, depending on whether the thread had begun a file when the
        // second request arrived; an exact value would make the test depend on timing.
        EXPECT_LE(first, 1u);
        EXPECT_EQ(second, row.second ? 2u : 0u);
        if (row.second) {
            EXPECT_TRUE(page.Records().back()->isLast);
        } else {
            // A stopped search never reaches its twelfth file, so no record may claim to be the
            // last.
            for (const kSearchData* r : page.Records())
                EXPECT_FALSE(r->isLast);
        }
        // The thread takes a new search after either.
        const size_t before = page.Records().size();
        thread.PostStart(L"word", {paths[3]});
        thread.WaitIdle();
        DrainMessages();
        ASSERT_EQ(page.Records().size(), before + 1);
        EXPECT_TRUE(page.Records().back()->isLast);
        // The file is a copy of many0, whose only item contains the word, hence one result.
        EXPECT_EQ(page.Records().back()->results.size(), 1u);
    }
}

TEST_F(CaseSearchTest, EndingThePageOrTheThreadMidSearchFreesEveryPayload)
{
    const std::vector<std::wstring> paths = ManyCases(6);
    // The page goes first: what the thread posts is dropped with its payloads.
    {
        // The page is held by pointer so that it can be destroyed before the thread, the reverse
        // of the usual scope order.
        auto page = std::make_unique<SearchSink>();
        CThreadSearchDosseks thread(page->GetSafeHandle());
        thread.PostStart(L"word", paths);
        page.reset();
        thread.WaitIdle();
        // Zero shows that nothing remained in the queue for the destroyed page.
        EXPECT_EQ(DrainMessages(), 0u);
    }
    // The thread is told to end mid-search: it ends after the file in progress.
    SearchSink page;
    {
        // There is deliberately no WaitIdle in this block: the destructor has to run while files
        // are still waiting.
        CThreadSearchDosseks thread(page.GetSafeHandle());
        thread.PostStart(L"word", paths);
    }
    CThreadSearchDosseks::WaitForAll();
    // The count covers the thread of the first block as well, so both must have ended.
    EXPECT_EQ(CThreadSearchDosseks::LiveCount(), 0);
    DrainMessages();
    EXPECT_LE(page.Records().size(), 1u);
    // An empty text starts nothing.
    {
        CThreadSearchDosseks thread(page.GetSafeHandle());
        thread.PostStart(L"", paths);
        thread.WaitIdle();
    }
    CThreadSearchDosseks::WaitForAll();
    // The count is taken after the threads have ended but before draining, so a message posted for
    // the empty text would show up as a difference.
    const size_t before = page.arrivals.size();
    DrainMessages();
    EXPECT_EQ(page.arrivals.size(), before);
}

} // namespace
