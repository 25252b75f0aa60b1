/*
 * Commits a case's root storage on a worker thread while the calling thread keeps the interface
 * alive. CommitDocRootStg starts a worker unless one is already there, then waits for it; the
 * start and the finished check can also be used separately. The worker stores its result under its
 * mutex and signals the waiter, which joins the thread, takes the result and frees the worker.
 * Until then m_commitWorker stays set, and a second start is refused.
 */
#include "document/commit_worker.h"

#include <sys/statfs.h>

#include <atomic>
#include <chrono>
#include <filesystem>

#include "core/k_result.h"
#include "core/log.h"
#include "document/dossek_doc.h"
#include "document/dossek_doc_host.h"
#include "document/marquee_scope.h"
#include "platform/win32/unicode.h"

namespace {

std::atomic<ICommitWaitUi*> g_waitUi{nullptr};

constexpr HRESULT kEPointer = HRESULT(0x80004003u);
constexpr long kFatMagic = 0x4d44;  // MSDOS_SUPER_MAGIC

// Whether the commit compacts the file: never on FAT volumes, always on others that
// can be examined, else as the document's flag says.
bool ShouldConsolidate(const std::wstring& path, bool flag)
{
    if (path.empty())
        return flag;
    // A bare file name has no parent path, so "." makes statfs examine the volume of the current
    // folder.
    std::filesystem::path folder = std::filesystem::path(Unicode::ToUtf8(path)).parent_path();
    if (folder.empty())
        folder = ".";
    struct statfs fs {};
    if (::statfs(folder.c_str(), &fs) != 0)
        return flag;
    return long(fs.f_type) != kFatMagic;
}

} // namespace

void SetCommitWaitUi(ICommitWaitUi* ui) { g_waitUi.store(ui); }
ICommitWaitUi* GetCommitWaitUi() { return g_waitUi.load(); }

HRESULT CDossekDoc::CommitDocThreadProc(CObject* document)
{
    auto* doc = dynamic_cast<CDossekDoc*>(document);
    if (!doc) {
        LOG_SCOPE(Log::ERR, "CommitDocThreadProc", L"Invalid Dossek pointer");
        return kEPointer;
    }
    doc->m_errorText.clear();
    IStorage* root = doc->m_rootStorage.get();
    if (!root) {
        LOG_SCOPE(Log::ERR, "CommitDocThreadProc", L"Invalid root storage");
        return E_FAIL;
    }
    const std::wstring path = GetStorageName(root);
    if (ShouldConsolidate(path, doc->ConsolidateOnCommit)) {
        if (SUCCEEDED(root->Commit(STGC_CONSOLIDATE))) {
            // Cleared only after a compacting commit succeeded. When the default commit below does
            // the work, the flag stays set for the next one.
            doc->ConsolidateOnCommit = false;
            return S_OK;
        }
        LOG_SCOPE(Log::WRN, "CommitDocThreadProc",
                  L"DossekDoc storage commit (STGC_CONSILIDATE) failed.  Trying STGC_DEFAULT...");
    }
    const HRESULT hr = root->Commit(STGC_DEFAULT);
    if (SUCCEEDED(hr))
        return S_OK;
    kResult res = KRESULT(0);
    res.AddMessage(7918).ReplaceArg(path).AddStorageError(hr, path, L"Commit");
    res.AddMessageText(L"DossekDoc storage commit(STGC_DEFAULT) failed", false);
    res.Log(Log::ERR);
    // Written on the worker thread, so others should read it only after the wait has joined.
    doc->m_errorText = res.GetMessageText();
    return hr;
}

bool CDossekDoc::StartCommitDocRootStg()
{
    if (m_commitWorker)
        return false;
    auto worker = std::make_unique<kCommitWorker>();
    kCommitWorker* w = worker.get();
    try {
        // The raw pointer stays valid when the unique_ptr moves into m_commitWorker, since the
        // object itself does not move. The document must outlive the thread, which uses this.
        w->thread = std::thread([this, w] {
            const HRESULT hr = CommitDocThreadProc(this);
            std::lock_guard lock(w->mutex);
            w->exitCode = hr;
            w->done = true;
            w->ended.notify_all();
        });
    } catch (const std::system_error&) {
        LOG_SCOPE(Log::EXC, "CDossekDoc::CommitDocRootStg", L"Failure initializing thread for CommitDocRootStg");
        return false;
    }
    m_commitWorker = std::move(worker);
    return true;
}

bool CDossekDoc::CommitDocFinished() const
{
    if (!m_commitWorker)
        return true;
    std::lock_guard lock(m_commitWorker->mutex);
    return m_commitWorker->done;
}

HRESULT CDossekDoc::WaitForCommitDocThread()
{
    if (!m_commitWorker)
        return E_FAIL;
    kMarqueeScope busy(kCaptionSavingDossek);
    ICommitWaitUi* ui = GetCommitWaitUi();
    if (ui)
        ui->LockInput();
    kCommitWorker& w = *m_commitWorker;
    for (;;) {
        {
            std::unique_lock lock(w.mutex);
            // Testing done as well as the signal covers a commit that ended before the wait began.
            // The lock is released before polling, so the worker can store its result meanwhile.
            if (w.ended.wait_for(lock, std::chrono::milliseconds(kCommitPollMs), [&] { return w.done; }))
                break;
        }
        if (ui)
            ui->Poll();
        BusyPump();
    }
    // Destroying a thread that has not been joined would terminate the program, so this must come
    // before the reset.
    w.thread.join();
    if (ui)
        ui->UnlockInput();
    const HRESULT hr = w.exitCode;
    m_commitWorker.reset();
    return hr;
}

HRESULT CDossekDoc::CommitDocRootStg()
{
    if (!m_commitWorker && !StartCommitDocRootStg())
        return E_FAIL;
    return WaitForCommitDocThread();
}
