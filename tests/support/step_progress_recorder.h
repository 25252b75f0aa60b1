#pragma once
// Installs a step-progress dialog factory (and a user interface) on the default marquee
// slot while it lives, recording what the dialogs it makes are asked to do; the slot's
// factory and user-interface query are cleared again on destruction.
#include <memory>
#include <string>
#include <vector>

#include "document/marquee_scope.h"

class StepProgressRecorder {
public:
    // A dialog has a window once ShowWhenSlow was called with a position of at least
    // slowFrom.
    explicit StepProgressRecorder(int32_t slowFrom)
    {
        kMarqueeSlot& slot = kMarqueeSlot::Default();
        slot.SetUserInterfaceQuery([] { return true; });
        slot.SetStepProgressFactory([this, slowFrom](uint32_t caption, uint32_t delay)
                                        -> std::unique_ptr<IStepProgressDialog> {
            this->caption = caption;
            this->delay = delay;
            return std::make_unique<Dialog>(*this, slowFrom);
        });
    }
    ~StepProgressRecorder()
    {
        kMarqueeSlot::Default().SetStepProgressFactory(nullptr);
        kMarqueeSlot::Default().SetUserInterfaceQuery(nullptr);
    }
    StepProgressRecorder(const StepProgressRecorder&) = delete;
    StepProgressRecorder& operator=(const StepProgressRecorder&) = delete;

    std::vector<std::string> calls;  // "slow p/n", "pump", "step" in order
    uint32_t caption = 0, delay = 0;
    bool destroyed = false;

private:
    class Dialog : public IStepProgressDialog {
    public:
        Dialog(StepProgressRecorder& log, int32_t slowFrom) : m_log(log), m_slowFrom(slowFrom) {}
        ~Dialog() override { m_log.destroyed = true; }
        bool HasWindow() const override { return m_window; }
        void PumpMessages() override { m_log.calls.push_back("pump"); }
        void Step() override { m_log.calls.push_back("step"); }
        void ShowWhenSlow(int32_t position, int32_t count) override
        {
            m_log.calls.push_back("slow " + std::to_string(position) + "/" + std::to_string(count));
            m_window = position >= m_slowFrom;
        }

    private:
        StepProgressRecorder& m_log;
        int32_t m_slowFrom;
        bool m_window = false;
    };
};
