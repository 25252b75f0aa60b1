/*
 * Keeps a document's path, title and attached views, and hands new paths to one recent-files sink
 * shared by all documents.
 */
#include "platform/cmd/cmd_document.h"

#include <algorithm>
#include <mutex>

IMPLEMENT_DYNAMIC(CDocument, CObject)


namespace {
std::mutex g_recentFileSinkMutex;
std::function<void(const std::wstring&)>& RecentFileSink()
{
    // Returned by reference, so callers must hold g_recentFileSinkMutex while they use it.
    static std::function<void(const std::wstring&)> sink;
    return sink;
}
} // namespace

CDocument::~CDocument() = default;

void CDocument::SetRecentFileSink(std::function<void(const std::wstring&)> sink)
{
    std::lock_guard lock(g_recentFileSinkMutex);
    RecentFileSink() = std::move(sink);
}

void CDocument::SetPathName(const std::wstring& path, bool addToMRU)
{
    m_strPathName = path;
    size_t cut = path.find_last_of(L"/\\");
    // Both separators count: "C:\old\c.vqs" gives "c.vqs", and a path ending in a separator gives
    // an empty title.
    SetTitle(cut == std::wstring::npos ? path : path.substr(cut + 1));
    if (addToMRU && !path.empty()) {
        std::function<void(const std::wstring&)> sink;
        {
            std::lock_guard lock(g_recentFileSinkMutex);
            // Copied so that the call runs without the lock; a sink that sets a path or a sink
            // itself would otherwise deadlock.
            sink = RecentFileSink();
        }
        if (sink)
            sink(path);
    }
}

void CDocument::AddView(CDocumentView* view)
{
    if (view && std::find(m_views.begin(), m_views.end(), view) == m_views.end())
        m_views.push_back(view);
}

void CDocument::RemoveView(CDocumentView* view)
{
    m_views.erase(std::remove(m_views.begin(), m_views.end(), view), m_views.end());
}

void CDocument::UpdateAllViews(CDocumentView* sender, LPARAM hint)
{
    // A copy, because OnUpdate may attach or detach views; one detached meanwhile is still called.
    const std::vector<CDocumentView*> views = m_views;
    for (CDocumentView* v : views)
        if (v != sender)
            v->OnUpdate(sender, hint);
}
