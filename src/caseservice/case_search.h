#pragma once
// CThreadSearchDosseks: the case search's worker thread. It has its own queue: the
// search page starts a search (the lower-case text and the paths, given up with the
// message), stops it, or ends the thread; the thread steps itself file by file and posts
// to the page the name of the file being searched and each file's record. A start or a
// stop drops the file steps still waiting, so a stop or a new search takes effect after
// the file in progress. Posted payloads belong to the page's queue: they are freed after
// delivery, or with the message when the page is gone.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/search_data.h"
#include "platform/cmd/msg_target.h"

namespace CaseSearch {
inline constexpr UINT kMsgStart = 1823;
inline constexpr UINT kMsgStop = 1824;
inline constexpr UINT kMsgStep = 1825;
inline constexpr UINT kMsgSearching = 1826; // wParam file index, payload: the file name
inline constexpr UINT kMsgFileDone = 1827;  // wParam file index, payload: the file's record

// Both carry the number of the search they belong to (see PostStart).
struct SearchingPayload : MsgPayload {
    SearchingPayload(std::wstring name, unsigned number) : value(std::move(name)), search(number) {}
    std::wstring value;
    unsigned search = 0;
};
struct FileDonePayload : MsgPayload {
    kSearchData data;
    unsigned search = 0;
};

// Every file under folder and its subfolders whose extension is exactly ".vqs" (letter
// case counts), in the order the file system gives them.
std::vector<std::wstring> CollectCaseFiles(const std::wstring& folder);

// The record of one file: searched for text (lower case) with a scratch case document
// of the calling thread.
// searching gets the file name once the path has passed its checks, before the file is
// opened.
kSearchData SearchCaseFile(const std::vector<std::wstring>* paths, size_t index, const std::wstring& text,
                           const std::function<void(const std::wstring&)>& searching = {});
} // namespace CaseSearch

class CThreadSearchDosseks {
public:
    // Starts the thread; it posts to page.
    explicit CThreadSearchDosseks(WinHandle page);
    // Asks the thread to end and lets it go: it ends after the file in progress,
    // posting nothing more.
    ~CThreadSearchDosseks();
    CThreadSearchDosseks(const CThreadSearchDosseks&) = delete;
    CThreadSearchDosseks& operator=(const CThreadSearchDosseks&) = delete;

    // 1823: a new search replaces the running one. Nothing starts for an empty text.
    // Answers the search's number (1, 2, ...): what the thread posts for it carries it,
    // so that the record of a file that was in progress when a new search came can be
    // told from the new search's records.
    unsigned PostStart(std::wstring lowerText, std::vector<std::wstring> paths);
    // 1824: drops the files not yet searched.
    void PostStop();

    // Until the thread has handled every message waiting for it (tests, benchmarks).
    void WaitIdle() const;
    // Until every search thread of the process has ended (at exit, in tests).
    static void WaitForAll();
    static int LiveCount();

    struct State;

private:
    std::shared_ptr<State> m_state;
    unsigned m_searches = 0;
};
