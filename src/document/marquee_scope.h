#pragma once
// kMarqueeScope: a scoped busy indicator. The slot it works on holds at most one
// marquee dialog and the busy pump that long loops call between steps; the windowing
// layer installs the dialog factory and the user-interface flag. Nested scopes share
// the outer scope's dialog. The dialog belongs to the thread that installed the factory:
// scopes and pumps on other threads (a search loading cases) do nothing.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

// String-table ids of the captions.
inline constexpr uint32_t kCaptionOpeningDossek = 828;
inline constexpr uint32_t kCaptionImportingDossek = 829;
inline constexpr uint32_t kCaptionExportingDossek = 830;
inline constexpr uint32_t kCaptionSavingDossek = 834;
inline constexpr uint32_t kCaptionProcessing = 5450;
inline constexpr uint32_t kCaptionAddingAttachments = 5451;
inline constexpr uint32_t kCaptionLoadingAttachments = 5456;
inline constexpr uint32_t kCaptionSavingAttachments = 5457;

// The marquee progress dialog as the document code sees it.
class IMarqueeDialog {
public:
    virtual ~IMarqueeDialog() = default;
    // Shows the dialog once its delay has passed (nothing when already shown).
    virtual void ShowIfDue() = 0;
    virtual bool HasWindow() const = 0;
    // Dispatches the pending window messages of the thread.
    virtual void PumpMessages() = 0;
    virtual void DestroyWindow() = 0;
};

// (caption string id, show delay in ms, cancel button) -> a new dialog, or null.
using MarqueeDialogFactory = std::function<std::unique_ptr<IMarqueeDialog>(uint32_t, uint32_t, bool)>;

// The progress dialog of a loop over counted items, as the document code sees it: it
// appears when the loop is slow, then steps its bar once per item.
class IStepProgressDialog {
public:
    virtual ~IStepProgressDialog() = default;
    virtual bool HasWindow() const = 0;
    virtual void PumpMessages() = 0;
    // Advances the bar by one step and shows the new position as a percentage.
    virtual void Step() = 0;
    // Lets the dialog decide whether to appear at position (items begun) of count.
    virtual void ShowWhenSlow(int32_t position, int32_t count) = 0;
};

// (caption string id, show delay in ms) -> a new dialog counting from now, or null.
using StepProgressFactory = std::function<std::unique_ptr<IStepProgressDialog>(uint32_t, uint32_t)>;

class kMarqueeSlot {
public:
    // The slot of the process (the globals manager's).
    static kMarqueeSlot& Default();

    void SetUserInterfaceQuery(std::function<bool()> query) { m_userInterface = std::move(query); }
    // Also makes the calling thread the slot's thread.
    void SetDialogFactory(MarqueeDialogFactory factory);
    // Off unless a query is installed and answers true.
    bool IsUserInterfaceOn() const { return m_userInterface && m_userInterface(); }

    void SetStepProgressFactory(StepProgressFactory factory) { m_stepFactory = std::move(factory); }
    // With the user interface on and a factory, on the slot's thread: a new step
    // progress dialog; else null.
    std::unique_ptr<IStepProgressDialog> MakeStepProgress(uint32_t captionId, uint32_t delayMs) const;

    IMarqueeDialog* GetDialog() const { return m_dialog.get(); }
    bool HasBusyPump() const { return bool(m_busyPump); }
    // With the user interface on, a dialog and a pump, on the slot's thread: calls the pump.
    void PumpBusy();

private:
    friend class kMarqueeScope;
    bool OnSlotThread() const;
    std::atomic<const void*> m_thread{nullptr};
    std::function<bool()> m_userInterface;
    MarqueeDialogFactory m_factory;
    StepProgressFactory m_stepFactory;
    std::unique_ptr<IMarqueeDialog> m_dialog;
    std::function<void()> m_busyPump;
};

// The busy pump call of long loops, on the process slot.
void BusyPump();

class kMarqueeScope {
public:
    static constexpr uint32_t kShowDelayMs = 1000;

    explicit kMarqueeScope(uint32_t captionId) : kMarqueeScope(kMarqueeSlot::Default(), captionId) {}
    kMarqueeScope(kMarqueeSlot& slot, uint32_t captionId);
    ~kMarqueeScope();
    kMarqueeScope(const kMarqueeScope&) = delete;
    kMarqueeScope& operator=(const kMarqueeScope&) = delete;

    bool Opened() const { return m_opened; }

private:
    kMarqueeSlot& m_slot;
    bool m_opened = false;
};
