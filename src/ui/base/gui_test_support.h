#pragma once
// Support for windowed tests: the scripted driver the test executable's host app runs
// with, and WaitUntil, which dispatches events (with idle passes) until a condition
// holds or the time is up.
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "ui/base/core/app_driver.h"

namespace ui::test {

class ScriptedDriver : public IAppDriver {
public:
    std::function<bool()> initLate;
    std::function<int32_t()> exitInstance;
    std::function<void()> inputPress;
    std::function<bool(long)> idle;
    std::vector<std::string> log;

    bool InitInstanceLate() override
    {
        log.push_back("InitInstanceLate");
        return initLate ? initLate() : true;
    }
    int32_t ExitInstance() override
    {
        log.push_back("ExitInstance");
        return exitInstance ? exitInstance() : 0;
    }
    void OnInputPress() override
    {
        log.push_back("OnInputPress");
        if (inputPress)
            inputPress();
    }
    bool OnIdle(long count) override { return idle ? idle(count) : false; }
    void Reset()
    {
        initLate = {};
        exitInstance = {};
        inputPress = {};
        idle = {};
        log.clear();
    }
};

// The driver of the test executable's host app.
ScriptedDriver& Driver();

// Dispatches events and idle passes until pred() is true; false after the limit.
bool WaitUntil(const std::function<bool()>& pred,
               std::chrono::milliseconds limit = std::chrono::milliseconds(20000));

// Destroys every frame, waits until they are gone, and lets closing the last frame end
// the program again (tests turn that off while their frames live).
void CloseEveryFrame();

} // namespace ui::test
