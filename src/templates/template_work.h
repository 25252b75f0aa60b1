#pragma once
// The template refresh work item: one reusable piece of work run on its own thread.
// Submit queues a run; WaitForCallbacks waits for the running one (cancelling the queued
// ones when asked); Close cancels what is queued, waits for a running run and ends the
// thread. Thread-safe; never closed or destroyed from its own callback.
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

class CSettingsMgr;
class CTemplateDatabaseManager;

class CTemplateWorkItem {
public:
    explicit CTemplateWorkItem(std::function<void()> callback);
    ~CTemplateWorkItem();
    CTemplateWorkItem(const CTemplateWorkItem&) = delete;
    CTemplateWorkItem& operator=(const CTemplateWorkItem&) = delete;

    // Queues one run; false after Close.
    bool Submit();
    // Waits until no run is executing; with cancelPending the queued runs are dropped
    // first, else they are waited for too.
    void WaitForCallbacks(bool cancelPending);
    void Close();

    // Runs started so far, and runs queued (for tests and logs).
    int StartedRuns() const;
    int PendingRuns() const;

private:
    void ThreadMain();

    std::function<void()> m_callback;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_pending = 0;
    bool m_running = false;
    bool m_closing = false;
    int m_started = 0;
    std::thread m_thread;
};

using TemplateManagerProvider = std::function<std::shared_ptr<CTemplateDatabaseManager>()>;

namespace CTemplateThreadProc {
// Creates the work item whose runs call TemplateWorkCallback with the provider's
// manager; logs "CreateThreadpoolWork failed." and leaves work empty on failure.
void InitTemplateWork(std::unique_ptr<CTemplateWorkItem>& work, TemplateManagerProvider provider);
} // namespace CTemplateThreadProc

// One refresh: RunTemplateWork of the provider's manager, between a starting and a
// finished log line carrying the thread id.
void TemplateWorkCallback(const TemplateManagerProvider& provider);

// Start-up of the template library in an interactive run: creates the manager, opens
// the database and, when that worked and work exists, submits the refresh (queued runs
// cancelled first). created, when given, sees the new manager before the database opens.
// An exception is shown as an error message and logged at EXC; the manager is returned
// whenever it was created.
std::shared_ptr<CTemplateDatabaseManager> InitTemplateDbMgr(
    const std::wstring& databaseFolder, const std::wstring& sharedDataFolder, CSettingsMgr& settings,
    CTemplateWorkItem* work,
    const std::function<void(const std::shared_ptr<CTemplateDatabaseManager>&)>& created = {});
// Exit: asks a running refresh to stop between files, cancels the queued run, waits for
// the running one, then closes the database.
void CloseTemplateDbMgr(CTemplateDatabaseManager* manager, CTemplateWorkItem* work);
