/*
 * Checks marquee scopes with a fake dialog that only counts the calls made to it. A slot holds the
 * user interface query and the dialog factory, scopes open and close on that slot, and PumpBusy
 * drives the dialog through it. The first two tests use a slot of their own; the last one uses the
 * shared default slot and so must put it back. The counters are declared before the slot and
 * scopes that refer to them, so they are still alive when a closing scope destroys the dialog.
 */
#include "document/marquee_scope.h"
#include "drawing/drawing.h"
#include "drawing/workbook.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace {

struct Counters {
    int made = 0, shown = 0, pumped = 0, destroyed = 0;
    uint32_t caption = 0, delay = 0;
};

class FakeDialog : public IMarqueeDialog {
public:
    explicit FakeDialog(Counters& c) : m_c(c) {}
    // Counts the call and, as the count is then above 0, has a window from the first call on,
    // whatever the delay.
    void ShowIfDue() override { m_window = ++m_c.shown > 0; }
    bool HasWindow() const override { return m_window; }
    void PumpMessages() override { ++m_c.pumped; }
    void DestroyWindow() override { ++m_c.destroyed; }

private:
    Counters& m_c;
    bool m_window = false;
};

TEST(MarqueeScope, OuterScopeOwnsTheDialogAndThePump)
{
    Counters c;
    bool ui = true;
    kMarqueeSlot slot;
    slot.SetUserInterfaceQuery([&] { return ui; });
    slot.SetDialogFactory([&](uint32_t caption, uint32_t delay, bool cancel) -> std::unique_ptr<IMarqueeDialog> {
        EXPECT_FALSE(cancel);
        ++c.made;
        c.caption = caption;
        c.delay = delay;
        return std::make_unique<FakeDialog>(c);
    });
    {
        kMarqueeScope outer(slot, kCaptionOpeningDossek);
        EXPECT_TRUE(outer.Opened());
        {
            kMarqueeScope inner(slot, kCaptionLoadingAttachments);
            EXPECT_FALSE(inner.Opened());
            // The inner scope opened nothing, but the pump still reaches the outer scope's dialog.
            slot.PumpBusy();
        }
        EXPECT_TRUE(slot.GetDialog());
        slot.PumpBusy();
        EXPECT_EQ(c.made, 1);
        EXPECT_EQ(c.caption, kCaptionOpeningDossek);
        EXPECT_EQ(c.delay, 1000u);
        // One call from inside the inner scope and one after it closed: 2 in all.
        EXPECT_EQ(c.shown, 2);
        EXPECT_EQ(c.pumped, 2);
        EXPECT_EQ(c.destroyed, 0);
        ui = false;  // batch: the pump is not called
        slot.PumpBusy();
        EXPECT_EQ(c.shown, 2);
    }
    // The query still answers false here, yet the dialog made earlier is destroyed, and just once.
    EXPECT_EQ(c.destroyed, 1);
    EXPECT_FALSE(slot.GetDialog());
    EXPECT_FALSE(slot.HasBusyPump());

    // without a user interface no dialog is made, and closing does nothing
    {
        kMarqueeScope scope(slot, kCaptionSavingDossek);
        EXPECT_TRUE(scope.Opened());
        EXPECT_FALSE(slot.GetDialog());
        slot.PumpBusy();
    }
    EXPECT_EQ(c.made, 1);
    EXPECT_EQ(c.destroyed, 1);
}

// A case loaded by a worker thread (the case search) opens scopes and calls the pump:
// neither makes, pumps nor closes the dialog of the thread that installed the factory.
TEST(MarqueeScope, ScopesOnAnotherThreadLeaveTheDialogAlone)
{
    Counters c;
    kMarqueeSlot slot;
    slot.SetUserInterfaceQuery([] { return true; });
    slot.SetDialogFactory([&](uint32_t, uint32_t, bool) -> std::unique_ptr<IMarqueeDialog> {
        ++c.made;
        return std::make_unique<FakeDialog>(c);
    });
    auto worker = [&] {
        kMarqueeScope scope(slot, kCaptionLoadingAttachments);
        EXPECT_FALSE(scope.Opened());
        slot.PumpBusy();
    };
    // Joining before the counters are read is what lets them be plain integers. No scope is open
    // on this thread yet, and the worker still opens none.
    std::thread(worker).join();
    EXPECT_EQ(c.made, 0);
    {
        kMarqueeScope outer(slot, kCaptionOpeningDossek);
        std::thread(worker).join();
        EXPECT_TRUE(slot.GetDialog());
        slot.PumpBusy();
    }
    EXPECT_EQ(c.made, 1);
    // Only the pump call of this thread counts; the worker's call inside the outer scope added
    // nothing.
    EXPECT_EQ(c.shown, 1);
    EXPECT_EQ(c.pumped, 1);
    EXPECT_EQ(c.destroyed, 1);
}

} // namespace

TEST(MarqueeScope, StoringAndLoadingADrawingAndWalkingAWorkbookStepThePump)
{
    Counters c;
    kMarqueeSlot& slot = kMarqueeSlot::Default();
    // The default slot outlives this test while the factory refers to the local counters, so both
    // callbacks are cleared on every way out, including the early return of ASSERT_NE.
    struct Restore {
        kMarqueeSlot& slot;
        ~Restore()
        {
            slot.SetUserInterfaceQuery({});
            slot.SetDialogFactory({});
        }
    } restore{slot};
    slot.SetUserInterfaceQuery([] { return true; });
    slot.SetDialogFactory([&](uint32_t, uint32_t, bool) -> std::unique_ptr<IMarqueeDialog> {
        return std::make_unique<FakeDialog>(c);
    });
    kDrawing drawing(L"Scene", DgmScale());
    // Declared after restore, so it is destroyed first, while the factory is still set.
    kMarqueeScope opening(kCaptionOpeningDossek);
    std::unique_ptr<ShapeMemBlock> stored = SaveObjectToMemory(drawing);
    EXPECT_EQ(c.pumped, 1);
    std::unique_ptr<kShape> loaded = LoadObjectFromMemory(stored.get());
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(c.pumped, 2);

    // Collecting the diagram names of a workbook pumps once per scene, forms included.
    kWrkBk workbook;
    for (int type : {1, 3, 5}) {
        auto* scene = new kDrawing(L"Scene " + std::to_wstring(type), DgmScale());
        scene->SetPropertyInt(82, type);
        workbook.Scenes().AddTail(scene);
    }
    EXPECT_EQ(workbook.GetDiagramNames().size(), 2u);
    // 2 from storing and loading plus 3 scenes gives 5, though only two of the scenes yield a
    // name.
    EXPECT_EQ(c.pumped, 5);
}
