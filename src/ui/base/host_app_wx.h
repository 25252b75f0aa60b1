#pragma once
// The wx application object of an interactive run.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <utility>

#include <wx/app.h>
#include <wx/timer.h>

#include "platform/cmd/msg_target.h"
#include "ui/base/core/app_driver.h"

namespace ui {

// One owned wxTimer per (handle, id), delivered through FireTimer.
class WxTimerService : public ITimerService {
public:
    ~WxTimerService() override;
    bool StartTimer(WinHandle h, UINT id, UINT ms) override;
    void StopTimer(WinHandle h, UINT id) override;

private:
    std::map<std::pair<uint32_t, UINT>, std::unique_ptr<wxTimer>> m_timers;
};

class CHostApp : public wxApp {
public:
    explicit CHostApp(IAppDriver& driver);
    ~CHostApp() override;

    bool OnInit() override; // the driver's late start-up; wxApp::OnInit's parser is skipped
    int OnExit() override;
    int FilterEvent(wxEvent& event) override;

    IAppDriver& Driver() { return *m_driver; }
    void SetDriver(IAppDriver& driver) { m_driver = &driver; }
    // Idle passes since the last other event.
    long IdleCount() const { return m_idleCount; }

private:
    void OnIdleEvent(wxIdleEvent& event);

    struct KeyStamp {
        long timestamp;
        int keyCode;
        uint32_t rawKeyCode;
        bool operator==(const KeyStamp&) const = default;
    };

    IAppDriver* m_driver;
    std::optional<KeyStamp> m_lastKey; // the last key event seen
    wxTimer m_idleRearm;
    long m_idleCount = 0;
};

// Toolkit assertions go to the log as errors and the run goes on; no box is shown.
void InstallAssertLog();

// Called once the toolkit runs: installs the queue wake-up and the timer service.
void InstallHostServices(CHostApp& app);
void RemoveHostServices();

} // namespace ui
