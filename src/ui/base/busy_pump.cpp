/*
 * Runs waiting toolkit events, chosen by category, while long work holds up the normal loop.
 * YieldFor does every pass; Pump adds user input while a grab window is set, and afterwards drains
 * the private messages it was allowed.
 */
#include "ui/base/busy_pump.h"

#include <algorithm>

#include <gtk/gtk.h>
#include <wx/app.h>
#include <wx/evtloop.h>

#include "core/log.h"
#include "platform/cmd/msg_target.h"

namespace ui {

namespace {
// Not owned. It must be replaced or set to null before the window is destroyed, as the next
// SetGrabWindow reads its handle.
wxTopLevelWindow* g_grab = nullptr;

void YieldFor(long kinds)
{
    if (wxEventLoopBase* loop = wxEventLoopBase::GetActive()) {
        loop->YieldFor(kinds);
    } else {
        // Without a running loop there is nothing to yield from, so a temporary one is made active
        // for this pass.
        wxGUIEventLoop own;
        wxEventLoopActivator active(&own);
        own.YieldFor(kinds);
    }
}
} // namespace

void CBusyPump::SetGrabWindow(wxTopLevelWindow* window)
{
    // The former window gives up its modality before another takes it; setting the same window
    // again skips this.
    if (g_grab && g_grab != window) {
        if (GtkWidget* w = g_grab->GetHandle(); w && GTK_IS_WINDOW(w))
            gtk_window_set_modal(GTK_WINDOW(w), FALSE);
    }
    g_grab = window;
    if (g_grab) {
        if (GtkWidget* w = g_grab->GetHandle(); w && GTK_IS_WINDOW(w))
            gtk_window_set_modal(GTK_WINDOW(w), TRUE);
    }
}

wxTopLevelWindow* CBusyPump::GrabWindow() { return g_grab; }

void CBusyPump::Pump(const std::vector<UINT>& allow)
{
    long kinds = wxEVT_CATEGORY_UI | wxEVT_CATEGORY_TIMER;
    if (g_grab)
        kinds |= wxEVT_CATEGORY_USER_INPUT;
    YieldFor(kinds);
    if (!allow.empty())
        DrainMessagesIf([&allow](UINT msg) { return std::find(allow.begin(), allow.end(), msg) != allow.end(); });
}

void CBusyPump::PumpPaint()
{
    CBusyScope busy;
    YieldFor(wxEVT_CATEGORY_UI);
}

void CBusyPump::PumpTimers()
{
    CBusyScope busy;
    YieldFor(wxEVT_CATEGORY_TIMER);
}

bool RefuseWhileBusy(unsigned id)
{
    if (!CBusyScope::Active())
        return false;
    LOG_SCOPE(Log::WRN, "ui::RouteCommand", "Command " + std::to_string(id) + " refused while an operation is running");
    return true;
}

} // namespace ui
