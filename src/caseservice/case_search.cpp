/*
 * Searches case files one at a time on a detached worker thread and posts the results to a page.
 * PostStart queues a start message, whose handling queues a step for the first file; each step
 * searches one file through SearchCaseFile, posts its record and queues the next step. The queue
 * and the busy flag are shared under one mutex, while the search text, paths and counters belong
 * to the worker. A process-wide count of live threads lets WaitForAll wait for workers whose owner
 * is already gone.
 */
#include "caseservice/case_search.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

#include "core/file_util.h"
#include "core/log.h"
#include "document/dossek_doc.h"

namespace CaseSearch {

std::vector<std::wstring> CollectCaseFiles(const std::wstring& folder)
{
    std::vector<std::wstring> paths;
    FileUtil::FindFilesInFolder(folder, L".vqs", paths);
    return paths;
}

// Bad input and std exceptions come back as a record with its error set, so one bad file does not
// end the search. Path and file name are filled in only after the checks, so a record that fails
// them carries neither.
kSearchData SearchCaseFile(const std::vector<std::wstring>* paths, size_t index, const std::wstring& text,
                           const std::function<void(const std::wstring&)>& searching)
{
    kSearchData record;
    record.fileIndex = int(index);
    if (!paths) {
        record.error = L"Search dossek path collection is missing";
        return record;
    }
    if (index >= paths->size()) {
        record.error = L"Search dossek index is out of range";
        return record;
    }
    const std::wstring& path = (*paths)[index];
    // An embedded null character is refused because an interface that takes a C string would stop
    // there and see a different, shorter path.
    if (path.empty() || path.find(L'\0') != std::wstring::npos) {
        record.error = L"Search dossek path is not valid (" + path + L")";
        return record;
    }
    record.path = path;
    record.fileName = FileUtil::GetFileName(path);
    if (searching)
        searching(record.fileName);
    record.term = text;
    CDossekDoc scratch;
    std::wstring error;
    try {
        record.searched = scratch.Exec_SearchDossek(record, record.fileName, error);
    } catch (const std::exception& e) {
        record.searched = 0;
        error = L"Unable to search " + path;
        LOG_SCOPE(Log::ERR, "CThreadSearchDosseks", error + L": " + std::wstring(e.what(), e.what() + strlen(e.what())));
    }
    // A count of 0 means the file could not be searched; results gathered before the failure are
    // dropped so that no partial list is shown beside the error.
    if (record.searched == 0) {
        record.error = error;
        record.results.clear();
    }
    return record;
}

} // namespace CaseSearch

namespace CaseSearch {

enum class SearchMsgKind { Start, Stop, Step, Quit };

// A message of the thread's queue.
struct SearchQueued {
    SearchMsgKind kind = SearchMsgKind::Quit;
    size_t index = 0;
    unsigned generation = 0;
    unsigned search = 0; // a start: the search's number
    std::wstring text = {};
    std::vector<std::wstring> paths = {};
};

} // namespace CaseSearch

namespace {

using CaseSearch::SearchMsgKind;
using CaseSearch::SearchQueued;

std::mutex g_searchLiveMutex;
std::condition_variable g_searchLiveCv;
int g_searchLive = 0;

} // namespace

struct CThreadSearchDosseks::State {
    WinHandle page;
    mutable std::mutex mutex;
    mutable std::condition_variable cv;
    std::deque<SearchQueued> queue;
    // Set while a message is being handled, when the queue may already be empty; WaitIdle needs
    // both to know that work is over.
    bool busy = false; // a message is in hand

    // The thread's own state (only the thread touches it).
    unsigned generation = 0;
    unsigned search = 0;
    std::wstring text;
    std::unique_ptr<std::vector<std::wstring>> paths;

    void Post(SearchQueued message)
    {
        {
            std::lock_guard lock(mutex);
            queue.push_back(std::move(message));
        }
        // The worker and WaitIdle wait on the same condition variable, so waking just one waiter
        // could pick WaitIdle and leave the worker asleep.
        cv.notify_all();
    }
    void RemoveSteps()
    {
        std::lock_guard lock(mutex);
        std::erase_if(queue, [](const SearchQueued& m) { return m.kind == SearchMsgKind::Step; });
    }
    bool QuitWaiting() const
    {
        std::lock_guard lock(mutex);
        return std::any_of(queue.begin(), queue.end(), [](const SearchQueued& m) { return m.kind == SearchMsgKind::Quit; });
    }
    void Reset()
    {
        text.clear();
        paths.reset();
    }
    // False when the thread is to end.
    bool Handle(SearchQueued& message);
    void Run();
};

bool CThreadSearchDosseks::State::Handle(SearchQueued& message)
{
    switch (message.kind) {
    case SearchMsgKind::Quit:
        Reset();
        return false;
    case SearchMsgKind::Start:
        // A step in progress when this start arrived has queued its successor behind it; that
        // leftover is removed here, and the new generation number is a second guard against it.
        RemoveSteps();
        Reset();
        ++generation;
        search = message.search;
        text = std::move(message.text);
        paths = std::make_unique<std::vector<std::wstring>>(std::move(message.paths));
        // An empty text has still cancelled the former search by this point; it just queues no
        // step of its own.
        if (text.empty())
            return true;
        if (!paths->empty())
            Post({SearchMsgKind::Step, 0, generation, search, {}, {}});
        return true;
    case SearchMsgKind::Stop:
        RemoveSteps();
        Reset();
        ++generation;
        return true;
    case SearchMsgKind::Step:
        break;
    }
    if (message.generation != generation || !paths)
        return true; // a step of a search that was replaced or stopped
    const size_t i = message.index;
    std::unique_ptr<CaseSearch::FileDonePayload> record;
    if (i < paths->size()) {
        record = std::make_unique<CaseSearch::FileDonePayload>();
        record->data = CaseSearch::SearchCaseFile(paths.get(), i, text, [this, i](const std::wstring& name) {
            PostMsg(page, CaseSearch::kMsgSearching, WPARAM(i), std::make_unique<CaseSearch::SearchingPayload>(name, search));
        });
    }
    if (QuitWaiting()) {
        Reset();
        return true; // the record goes with the page; the quit ends the thread next
    }
    // This cannot wrap below zero, because a step is queued only for a list that has at least one
    // path.
    const size_t last = paths->size() - 1;
    if (record) {
        record->data.isLast = i == last;
        // A start that arrived during this file has not been handled yet, so `search` still holds
        // the old number and the page can tell the record is from the earlier search.
        record->search = search;
        PostMsg(page, CaseSearch::kMsgFileDone, WPARAM(i), std::move(record));
    }
    // Going through the queue instead of looping lets a stop or start that arrived during this
    // file be handled before the next one.
    if (i < last)
        Post({SearchMsgKind::Step, i + 1, generation, search, {}, {}});
    else
        Reset();
    return true;
}

void CThreadSearchDosseks::State::Run()
{
    for (;;) {
        SearchQueued message{SearchMsgKind::Quit};
        {
            std::unique_lock lock(mutex);
            busy = false;
            cv.notify_all();
            cv.wait(lock, [this] { return !queue.empty(); });
            // Taking the message and setting busy happen under one lock, so WaitIdle cannot see an
            // empty queue while a message is still unhandled.
            message = std::move(queue.front());
            queue.pop_front();
            busy = true;
        }
        bool goOn = true;
        try {
            // A std exception from one message is logged and the loop goes on, so later messages
            // are still served.
            goOn = Handle(message);
        } catch (const std::exception& e) {
            LOG_SCOPE(Log::ERR, "CThreadSearchDosseks", std::wstring(e.what(), e.what() + strlen(e.what())));
        }
        if (!goOn)
            break;
    }
    // Messages behind the quit will not be handled; clearing them keeps WaitIdle from waiting on
    // them forever.
    std::lock_guard lock(mutex);
    busy = false;
    queue.clear();
    cv.notify_all();
}

CThreadSearchDosseks::CThreadSearchDosseks(WinHandle page) : m_state(std::make_shared<State>())
{
    m_state->page = page;
    {
        // Counted before the thread starts, so a WaitForAll called right after construction
        // already waits for it.
        std::lock_guard lock(g_searchLiveMutex);
        ++g_searchLive;
    }
    // The lambda holds its own shared pointer to the state, which keeps the queue and mutex alive
    // after the owning object is destroyed.
    std::thread([state = m_state] {
        state->Run();
        std::lock_guard lock(g_searchLiveMutex);
        --g_searchLive;
        g_searchLiveCv.notify_all();
    }).detach();
}

CThreadSearchDosseks::~CThreadSearchDosseks() { m_state->Post({SearchMsgKind::Quit}); }

unsigned CThreadSearchDosseks::PostStart(std::wstring lowerText, std::vector<std::wstring> paths)
{
    // The number is raised without a lock, so starts must come from one thread at a time.
    m_state->Post({SearchMsgKind::Start, 0, 0, ++m_searches, std::move(lowerText), std::move(paths)});
    return m_searches;
}

void CThreadSearchDosseks::PostStop() { m_state->Post({SearchMsgKind::Stop}); }

void CThreadSearchDosseks::WaitIdle() const
{
    std::unique_lock lock(m_state->mutex);
    // A step queues its successor before busy is cleared, so this waits for the whole search and
    // not just the current file.
    m_state->cv.wait(lock, [this] { return m_state->queue.empty() && !m_state->busy; });
}

void CThreadSearchDosseks::WaitForAll()
{
    std::unique_lock lock(g_searchLiveMutex);
    g_searchLiveCv.wait(lock, [] { return g_searchLive == 0; });
}

int CThreadSearchDosseks::LiveCount()
{
    std::lock_guard lock(g_searchLiveMutex);
    return g_searchLive;
}
