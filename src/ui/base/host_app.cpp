#include "ui/base/host_app.h"

#include <cstdlib>
#include <string>
#include <vector>

#include <gtk/gtk.h>
#include <wx/init.h>

#include "core/log.h"
#include "ui/base/host_app_wx.h"
#include "ui/base/task_dialog.h"
#include "ui/base/ui_frame.h"

namespace ui {

namespace {

int g_busyPumps = 0;
bool g_drainDeferred = false;

// Private messages wait while a busy scope is open.
void DrainUnlessBusy()
{
    if (g_busyPumps > 0) {
        g_drainDeferred = true;
        return;
    }
    g_drainDeferred = false;
    DrainMessages();
}

class OneTimer : public wxTimer {
public:
    OneTimer(WinHandle h, UINT id) : m_h(h), m_id(id) {}
    void Notify() override { ::FireTimer(m_h, m_id); }

private:
    WinHandle m_h;
    UINT m_id;
};

// A timer stopped from its own Notify must outlive that call.
void Retire(std::unique_ptr<wxTimer> t)
{
    t->Stop();
    if (wxTheApp)
        wxTheApp->CallAfter([p = t.release()] { delete p; });
}

bool IsIdleLike(wxEventType type)
{
    return type == wxEVT_IDLE || type == wxEVT_PAINT || type == wxEVT_TIMER || type == wxEVT_UPDATE_UI ||
           type == wxEVT_MOTION;
}

} // namespace

ScopedBusyPump::ScopedBusyPump() { ++g_busyPumps; }
ScopedBusyPump::~ScopedBusyPump()
{
    if (--g_busyPumps == 0 && g_drainDeferred && wxTheApp)
        wxTheApp->CallAfter([] { DrainUnlessBusy(); });
}
bool ScopedBusyPump::Active() { return g_busyPumps > 0; }

WxTimerService::~WxTimerService()
{
    for (auto& [key, t] : m_timers)
        t->Stop();
}

bool WxTimerService::StartTimer(WinHandle h, UINT id, UINT ms)
{
    StopTimer(h, id);
    auto t = std::make_unique<OneTimer>(h, id);
    if (!t->Start(int(ms ? ms : 1)))
        return false;
    m_timers[{h.Value(), id}] = std::move(t);
    return true;
}

void WxTimerService::StopTimer(WinHandle h, UINT id)
{
    auto it = m_timers.find({h.Value(), id});
    if (it == m_timers.end())
        return;
    Retire(std::move(it->second));
    m_timers.erase(it);
}

CHostApp::CHostApp(IAppDriver& driver) : m_driver(&driver)
{
    Bind(wxEVT_IDLE, &CHostApp::OnIdleEvent, this);
    m_idleRearm.Bind(wxEVT_TIMER, [](wxTimerEvent&) { wxWakeUpIdle(); });
}

CHostApp::~CHostApp() { RemoveHostServices(); }

bool CHostApp::OnInit()
{
    InstallHostServices(*this);
    bool ok = false;
    Invoke("CHostApp::OnInit", 0, [&] { ok = m_driver->InitInstanceLate(); });
    return ok;
}

int CHostApp::OnExit()
{
    m_idleRearm.Stop();
    return 0;
}

int CHostApp::FilterEvent(wxEvent& event)
{
    const wxEventType type = event.GetEventType();
    bool press = type == wxEVT_LEFT_DOWN || type == wxEVT_RIGHT_DOWN;
    if (type == wxEVT_CHAR_HOOK || type == wxEVT_KEY_DOWN) {
        // A key comes to its top-level window first; its key-down follows only when that
        // window left the key alone (a frame's accelerator keys never get one), and nested
        // native windows may pass it on again: one press, one time stamp.
        const auto& key = static_cast<const wxKeyEvent&>(event);
        const KeyStamp stamp{key.GetTimestamp(), key.GetKeyCode(), key.GetRawKeyCode()};
        press = !m_lastKey || *m_lastKey != stamp;
        m_lastKey = stamp;
    }
    if (press)
        Invoke("CHostApp::FilterEvent", 0, [&] { m_driver->OnInputPress(); });
    if (!IsIdleLike(type))
        m_idleCount = 0;
    return -1;
}

void CHostApp::OnIdleEvent(wxIdleEvent& event)
{
    event.Skip();
    if (ScopedBusyPump::Active())
        return;
    bool more = false;
    Invoke("CHostApp::OnIdle", 0, [&] { more = m_driver->OnIdle(m_idleCount++); });
    // One pass per 50 ms while more is wanted, instead of spinning.
    if (more && !m_idleRearm.IsRunning())
        m_idleRearm.StartOnce(50);
}

namespace {
CHostApp* g_host = nullptr;
}

void InstallHostServices(CHostApp& app)
{
    g_host = &app;
    SetCmdExceptionSink([](std::string_view scope, std::string_view what) {
        LOG_SCOPE(Log::EXC, scope, what);
    });
    SetMessageWakeUp([] {
        if (wxTheApp)
            wxTheApp->CallAfter([] { DrainUnlessBusy(); });
    });
    static WxTimerService* timers = nullptr;
    if (!timers)
        timers = new WxTimerService; // lives until RemoveHostServices
    SetTimerService(timers);
}

void RemoveHostServices()
{
    if (!g_host)
        return;
    g_host = nullptr;
    SetMessageWakeUp({});
    SetTimerService(nullptr);
}

void DispatchWaiting()
{
    if (wxTheApp)
        wxTheApp->ProcessPendingEvents();
    DrainMessages();
}

void InstallAssertLog()
{
    wxSetAssertHandler([](const wxString& file, int line, const wxString& func, const wxString& cond,
                          const wxString& msg) {
        std::string text = std::string(file.utf8_str()) + ":" + std::to_string(line) + " " +
                           std::string(func.utf8_str()) + ": " + std::string(cond.utf8_str());
        if (!msg.empty())
            text += " (" + std::string(msg.utf8_str()) + ")";
        LOG_SCOPE(Log::ERR, "Toolkit assertion", text);
    });
}

namespace {

// GTK removes its own options from the vector it is given: it gets a copy.
struct ToolkitArgs {
    std::vector<std::string> store;
    std::vector<char*> list;
    int count;
    ToolkitArgs(int argc, char** argv) : store(argv, argv + argc), count(argc)
    {
        for (std::string& s : store)
            list.push_back(s.data());
        list.push_back(nullptr);
    }
};

} // namespace

intptr_t PresentStartupMessageBox(int argc, char** argv, const std::wstring& text, const std::wstring& title,
                                  uint32_t type)
{
    if (wxTheApp)
        return PresentMessageBox(TaskDialogSpec{text, {}, {}, {}, {}, title, {}, type, nullptr, false});
    gtk_disable_setlocale();
    ToolkitArgs args(argc, argv);
    wxApp::SetInstance(new wxApp);
    if (!wxEntryStart(args.count, args.list.data())) {
        // wxEntryStart has deleted the application object.
        LOG_SCOPE(Log::WRN, "PresentStartupMessageBox", "Cannot open display");
        return BatchAnswer(type);
    }
    const intptr_t answer = PresentMessageBox(TaskDialogSpec{text, {}, {}, {}, {}, title, {}, type, nullptr, false});
    wxEntryCleanup();
    return answer;
}

int32_t RunInteractive(int argc, char** argv, IAppDriver& driver)
{
    setenv("GTK_OVERLAY_SCROLLING", "0", 1);
    // GTK would take LC_NUMERIC from the desktop, and settings would be written "1,5".
    gtk_disable_setlocale();

    ToolkitArgs args(argc, argv);

    auto* app = new CHostApp(driver);
    wxApp::SetInstance(app);
    InstallAssertLog();
    if (!wxEntryStart(args.count, args.list.data())) {
        // wxEntryStart has deleted the application object.
        LOG_SCOPE(Log::FTL, "RunInteractive", "Cannot open display");
        Invoke("RunInteractive", 0, [&] { driver.ExitInstance(); });
        return 1;
    }
    int32_t result = 0;
    // A case window closed while the start-up still ran leaves nothing to run the loop for.
    if (app->CallOnInit() && !CUiFrame::ClosedBeforeMainLoop())
        Invoke("CHostApp::OnRun", 0, [&] { app->OnRun(); });
    Invoke("RunInteractive", 0, [&] { result = driver.ExitInstance(); });
    ShutdownMessages(); // later posts from other threads are dropped with their payloads
    app->OnExit();
    RemoveHostServices();
    wxEntryCleanup();
    return result;
}

} // namespace ui
