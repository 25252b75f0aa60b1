/*
 * Runs the template refresh on a thread of its own and ties it to the manager's start-up and exit.
 * Submit only raises a counter; the worker loop takes one count at a time and runs the callback
 * with the mutex released, so other threads can submit or wait during a run. One condition
 * variable wakes both the worker and the waiters. Start-up opens the database before it queues a
 * refresh, and exit ends the refresh before it closes the database.
 */
#include "templates/template_work.h"

#include <sys/syscall.h>
#include <unistd.h>

#include "core/log.h"
#include "core/text_util.h"
#include "templates/template_database_manager.h"
#include "templates/template_host.h"

CTemplateWorkItem::CTemplateWorkItem(std::function<void()> callback) : m_callback(std::move(callback))
{
    m_thread = std::thread([this] { ThreadMain(); });
}

CTemplateWorkItem::~CTemplateWorkItem() { Close(); }

bool CTemplateWorkItem::Submit()
{
    std::lock_guard lock(m_mutex);
    if (m_closing)
        return false;
    ++m_pending;
    m_changed.notify_all();
    return true;
}

void CTemplateWorkItem::WaitForCallbacks(bool cancelPending)
{
    std::unique_lock lock(m_mutex);
    if (cancelPending)
        m_pending = 0;
    // Only runs queued before the call are dropped; one submitted during the wait is waited for
    // too.
    m_changed.wait(lock, [this] { return !m_running && m_pending == 0; });
}

void CTemplateWorkItem::Close()
{
    {
        std::lock_guard lock(m_mutex);
        m_pending = 0;
        m_closing = true;
        m_changed.notify_all();
    }
    // After a first Close the thread is no longer joinable, so the destructor can call Close
    // again.
    if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id())
        m_thread.join();
}

int CTemplateWorkItem::StartedRuns() const
{
    std::lock_guard lock(m_mutex);
    return m_started;
}

int CTemplateWorkItem::PendingRuns() const
{
    std::lock_guard lock(m_mutex);
    return m_pending;
}

void CTemplateWorkItem::ThreadMain()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [this] { return m_closing || m_pending > 0; });
        if (m_closing)
            return;
        --m_pending;
        // Set under the same lock as the decrement, so a waiter cannot see an empty queue and no
        // run just before the callback starts.
        m_running = true;
        ++m_started;
        lock.unlock();
        // An exception leaving the thread function would end the process, and m_running would stay
        // set for the waiters.
        try {
            if (m_callback)
                m_callback();
        } catch (...) {
            LOG_ERR(L"Template work ended with an exception.");
        }
        lock.lock();
        m_running = false;
        m_changed.notify_all();
    }
}

namespace CTemplateThreadProc {

void InitTemplateWork(std::unique_ptr<CTemplateWorkItem>& work, TemplateManagerProvider provider)
{
    try {
        work = std::make_unique<CTemplateWorkItem>([provider] { TemplateWorkCallback(provider); });
    } catch (const std::exception&) {
        work.reset();
        LOG_SCOPE(Log::INF, "CTemplateThreadProc::InitTemplateWork", L"CreateThreadpoolWork failed.");
    }
}

} // namespace CTemplateThreadProc

void TemplateWorkCallback(const TemplateManagerProvider& provider)
{
    const unsigned threadId = static_cast<unsigned>(::syscall(SYS_gettid));
    LOG_SCOPE(Log::INF, "TemplateWorkCallback", GlobalUtil::FormatText(L"TemplateWorkCallback %u is starting.", threadId));
    // The shared pointer keeps the manager alive for the whole run; without a provider or manager
    // the run only logs.
    if (std::shared_ptr<CTemplateDatabaseManager> manager = provider ? provider() : nullptr)
        manager->RunTemplateWork();
    LOG_SCOPE(Log::INF, "TemplateWorkCallback", GlobalUtil::FormatText(L"TemplateWorkCallback %u is finished.", threadId));
}

std::shared_ptr<CTemplateDatabaseManager> InitTemplateDbMgr(
    const std::wstring& databaseFolder, const std::wstring& sharedDataFolder, CSettingsMgr& settings,
    CTemplateWorkItem* work, const std::function<void(const std::shared_ptr<CTemplateDatabaseManager>&)>& created)
{
    std::shared_ptr<CTemplateDatabaseManager> manager;
    try {
        manager = std::make_shared<CTemplateDatabaseManager>(databaseFolder, sharedDataFolder, settings);
        if (created)
            created(manager);
        if (manager->CreateTemplateDatabase() && work) {
            work->WaitForCallbacks(true);
            work->Submit();
        }
    } catch (const std::exception& e) {
        const std::wstring text = GlobalUtil::FromUtf8(e.what());
        if (auto host = GetTemplateHost())
            host->DisplayMessageText(text, kMbIconError);
        // Logged as the application's start-up step, which is what runs this.
        LOG_SCOPE(Log::EXC, "CAppCommon::InitTemplateDbMgr", text);
    }
    return manager;
}

void CloseTemplateDbMgr(CTemplateDatabaseManager* manager, CTemplateWorkItem* work)
{
    // Requested before the wait, so the running refresh can end early, and cleared last, so the
    // same manager can be opened and run again.
    if (manager)
        manager->RequestStop();
    if (work)
        work->WaitForCallbacks(true);
    if (manager) {
        manager->CloseTemplateDatabase();
        manager->ClearStopRequest();
    }
}
