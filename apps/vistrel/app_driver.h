#pragma once
// The interactive run's adapter between the host app and the program object.
#include "shell/dossek_app.h"
#include "ui/base/core/app_driver.h"

namespace ui {
class CSplashScreenDlg;
}

class AppDriver : public ui::IAppDriver, public CDossekApp::ISplashHost {
public:
    explicit AppDriver(CDossekApp& app) : m_app(app) {}
    ~AppDriver() override;

    bool InitInstanceLate() override;
    int32_t ExitInstance() override;
    void OnInputPress() override { m_app.OnInputPress(); }
    bool OnIdle(long count) override { return m_app.OnIdle(count); }

    bool CreateSplash() override;
    void DestroySplash() override;
    void ShowAbout();

private:
    CDossekApp& m_app;
    ui::CSplashScreenDlg* m_splash = nullptr;
};
