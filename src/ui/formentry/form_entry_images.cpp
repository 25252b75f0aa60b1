// The form-entry window's part in diagram views: a view that sends a rendering request
// posts message 1894 to the window it is painted in; the window's image-cache timer then
// polls every view of its form until none waits for an answer.
#include <algorithm>
#include <vector>

#include "core/log.h"
#include "drawing/drawing.h"
#include "figures/figure_ui.h"
#include "forms/fi_dr_view.h"
#include "platform/cmd/msg_target.h"
#include "ui/formentry/form_entry_wnd.h"

namespace ui {

namespace {
// The live form-entry windows (user-interface thread only).
std::vector<kWndFormEntry*>& LiveWindows()
{
    static std::vector<kWndFormEntry*> windows;
    return windows;
}
} // namespace

void kWndFormEntry::TrackWindow(kWndFormEntry* wnd, bool live)
{
    std::vector<kWndFormEntry*>& windows = LiveWindows();
    windows.erase(std::remove(windows.begin(), windows.end(), wnd), windows.end());
    if (live)
        windows.push_back(wnd);
}

bool kWndFormEntry::PostImageRequested(SDC& dc)
{
    for (kWndFormEntry* wnd : LiveWindows())
        if (&wnd->GetSDC() == &dc)
            return PostMsg(wnd->GetSafeHandle(), kMsgUpdateImageCache);
    return false;
}

void kWndFormEntry::OnUpdateImageCache()
{
    if (m_imageCacheTimer)
        return;
    m_imageCacheTimer = CMsgTarget::SetTimer(kImageCacheTimer, kImageCachePeriodMs, [](CMsgTarget& target, UINT) {
        static_cast<kWndFormEntry&>(target).OnImageCacheTick();
    });
    if (!m_imageCacheTimer)
        LOG_SCOPE(Log::ERR, "CViewFormEntry::OnUpdateImageCache",
                  L"Unable to obtain a render timer for CViewFormEntry::OnUpdateImageCache");
}

void kWndFormEntry::OnImageCacheTick()
{
    bool waiting = false;
    if (kDrawing* form = GetDrawing())
        for (kShape* shape : form->GetDiagramViewItems()) {
            auto* view = dynamic_cast<fiDrView*>(shape);
            if (!view)
                continue;
            if (!view->AsyncRenderStatus())
                waiting = true;
            if (view->Qry_NotCollapsed())
                InvalidateShapeRect(GetToolContext(), view->GetBounds());
        }
    if (!waiting)
        StopImageCacheTimer();
}

void kWndFormEntry::ResumeImageCache()
{
    if (kDrawing* form = GetDrawing())
        for (kShape* shape : form->GetDiagramViewItems())
            if (auto* view = dynamic_cast<fiDrView*>(shape); view && view->GetPending()) {
                OnUpdateImageCache();
                return;
            }
}

void kWndFormEntry::StopImageCacheTimer()
{
    if (m_imageCacheTimer)
        CMsgTarget::KillTimer(kImageCacheTimer);
    m_imageCacheTimer = false;
}

} // namespace ui
