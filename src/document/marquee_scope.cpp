#include "document/marquee_scope.h"

#include "drawing/drawing.h"
#include "drawing/workbook.h"

kMarqueeSlot& kMarqueeSlot::Default()
{
    static kMarqueeSlot slot;
    return slot;
}

namespace {
// Its address names the running thread.
thread_local char t_threadMark;
} // namespace

void kMarqueeSlot::SetDialogFactory(MarqueeDialogFactory factory)
{
    m_factory = std::move(factory);
    m_thread = &t_threadMark;
}

bool kMarqueeSlot::OnSlotThread() const
{
    const void* thread = m_thread.load();
    return !thread || thread == &t_threadMark;
}

void kMarqueeSlot::PumpBusy()
{
    if (OnSlotThread() && IsUserInterfaceOn() && m_dialog && m_busyPump)
        m_busyPump();
}

std::unique_ptr<IStepProgressDialog> kMarqueeSlot::MakeStepProgress(uint32_t captionId, uint32_t delayMs) const
{
    if (!OnSlotThread() || !IsUserInterfaceOn() || !m_stepFactory)
        return nullptr;
    return m_stepFactory(captionId, delayMs);
}

void BusyPump() { kMarqueeSlot::Default().PumpBusy(); }

namespace {
// Every drawing stored or loaded, and every scene of the workbook's long walks, steps
// the busy pump of the process slot.
const bool kDrawingArchivePumpInstalled = [] {
    kDrawing::SetArchivePump(BusyPump);
    SetWorkbookBatchProgress(BusyPump);
    return true;
}();
} // namespace

kMarqueeScope::kMarqueeScope(kMarqueeSlot& slot, uint32_t captionId) : m_slot(slot)
{
    if (!m_slot.OnSlotThread() || m_slot.m_dialog)
        return;  // another thread, or an enclosing scope owns the dialog
    if (m_slot.IsUserInterfaceOn() && m_slot.m_factory) {
        m_slot.m_dialog = m_slot.m_factory(captionId, kShowDelayMs, false);
        if (m_slot.m_dialog) {
            IMarqueeDialog* dialog = m_slot.m_dialog.get();
            m_slot.m_busyPump = [dialog] {
                dialog->ShowIfDue();
                if (dialog->HasWindow())
                    dialog->PumpMessages();
            };
        }
    }
    m_opened = true;
}

kMarqueeScope::~kMarqueeScope()
{
    if (!m_opened || !m_slot.m_dialog)
        return;
    m_slot.m_dialog->DestroyWindow();
    m_slot.m_busyPump = nullptr;
    m_slot.m_dialog.reset();
}
