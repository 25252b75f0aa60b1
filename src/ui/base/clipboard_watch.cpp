/*
 * Answers format queries from a stored list of clipboard targets, so no caller waits for the
 * clipboard. The first public call connects to the owner-change signal and sends a request; the
 * reply comes later through the GTK main loop, replaces the list and, after an owner change, runs
 * the listener. Formats the program itself offers are written straight into the same static state.
 */
#include "ui/base/clipboard_watch.h"

#include <gtk/gtk.h>

#include <algorithm>

namespace ui {
namespace {

struct WatchState {
    bool started = false;
    bool notified = false;  // the display tells of owner changes
    bool pending = false;
    unsigned serial = 0;    // answers to older requests are dropped
    std::vector<GdkAtom> targets;
    bool image = false;
    bool ownerChanged = false;  // the request under way follows an owner change
    std::function<void()> listener;
};

WatchState& State()
{
    static WatchState state;
    return state;
}

void OnTargets(GtkClipboard*, GdkAtom* atoms, gint count, gpointer data)
{
    WatchState& s = State();
    // Only the latest request may change the state: if serial 4 is on its way and Offered raises
    // the number to 5, the reply to 4 is dropped.
    if (GPOINTER_TO_UINT(data) != s.serial)
        return;
    s.pending = false;
    // A negative count is taken as zero, so such a reply empties the list.
    s.targets.assign(atoms, atoms + std::max(count, 0));
    s.image = atoms && count > 0 && gtk_targets_include_image(atoms, count, FALSE);
    if (s.ownerChanged) {
        // Cleared before the call, so a listener that leads to a new request starts from a clean
        // flag.
        s.ownerChanged = false;
        if (s.listener)
            s.listener();
    }
}

void Request()
{
    WatchState& s = State();
    s.pending = true;
    gtk_clipboard_request_targets(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), OnTargets,
                                  GUINT_TO_POINTER(++s.serial));
}

void OnOwnerChange(GtkClipboard*, GdkEvent*, gpointer)
{
    State().ownerChanged = true;
    Request();
}

void Start()
{
    WatchState& s = State();
    if (s.started)
        return;
    s.started = true;
    GdkDisplay* display = gdk_display_get_default();
    s.notified = display && gdk_display_supports_selection_notification(display);
    g_signal_connect(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), "owner-change", G_CALLBACK(OnOwnerChange), nullptr);
    Request();
}

} // namespace

bool ClipboardWatch::Offers(const wxDataFormat& format)
{
    Start();
    WatchState& s = State();
    // Without owner-change notices the answer is refreshed for the next question.
    if (!s.notified && !s.pending)
        Request();
    if (format.GetType() == wxDF_BITMAP)
        return s.image;
    const GdkAtom atom = format.GetFormatId();
    return std::find(s.targets.begin(), s.targets.end(), atom) != s.targets.end();
}

void ClipboardWatch::Offered(const std::vector<wxDataFormat>& formats)
{
    Start();
    WatchState& s = State();
    ++s.serial;
    // The reply under way will be dropped without clearing this flag, so it is cleared here;
    // otherwise Offers would hold back its next request.
    s.pending = false;
    s.targets.clear();
    s.image = false;
    for (const wxDataFormat& f : formats)
        if (f.GetType() == wxDF_BITMAP)
            s.image = true;
        else
            s.targets.push_back(f.GetFormatId());
    if (!s.targets.empty())
        s.image = s.image || gtk_targets_include_image(s.targets.data(), int(s.targets.size()), FALSE);
    if (s.listener)
        s.listener();
}

void ClipboardWatch::SetChangeListener(std::function<void()> listener)
{
    Start();
    State().listener = std::move(listener);
}

} // namespace ui
