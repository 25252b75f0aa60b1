/*
 * Exercises command routing, private messages, the posted-message queue, timers and map lookup by
 * recording which handlers run and in what order. Small targets with message maps append to
 * g_trace or to a log of their own, and the Chain fixture links them into one route that starts at
 * the frame. The queue and timer tests use separate targets and drain or advance explicitly, so
 * nothing is delivered at an unexpected moment. Lookup is compared with a plain linear search over
 * random maps, and further targets route from constructors and destructors. Queue, timer service,
 * exception sink and application target outlive a single test, so each test restores what it
 * changed.
 */
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <memory>
#include <random>
#include <stdexcept>
#include <utility>
#include <string>
#include <thread>
#include <vector>

#include "platform/cmd/cmd_routing.h"

namespace {

// Shared by the chain's handlers. A test that routes several commands clears it between them,
// because the comparisons cover the whole vector and leftovers would count as extra handler runs.
std::vector<std::string> g_trace;

// Captures reported exceptions for the duration of a test.
struct SinkCapture {
    std::vector<std::string> scopes;
    SinkCapture()
    {
        // The sink holds this, so the capture must stay in place until its destructor installs an
        // empty sink. Only the scope text is kept, for example "OnCmdMsg 201"; the exception's own
        // message is dropped.
        SetCmdExceptionSink([this](std::string_view s, std::string_view) { scopes.emplace_back(s); });
    }
    ~SinkCapture() { SetCmdExceptionSink({}); }
};

// ---- a chain shaped like the main frame's ------------------------------------------

class Panel : public CMsgTarget { // attribute panel inside the properties pane
    // The macro ends in a protected section, so the public label after it is needed for the
    // handlers and fields that tests and other targets use.
    DECLARE_MESSAGE_MAP()
public:
    void OnPanelCmd() { g_trace.push_back("panel"); }
};
BEGIN_MESSAGE_MAP(Panel, CMsgTarget)
    ON_COMMAND(100, OnPanelCmd)
END_MESSAGE_MAP()

class Pane : public CMsgTarget { // current panel first, then the pane
    DECLARE_MESSAGE_MAP()
public:
    Panel* panel = nullptr;
    bool OnCmdMsg(UINT id, int code, void* extra, CmdHandlerInfo* info) override
    {
        // All four arguments go on unchanged. With info set, this same path answers the question
        // of whether a handler exists, and returning true at once keeps the pane's own entry for
        // 100 from running after the panel's.
        if (panel && panel->OnCmdMsg(id, code, extra, info))
            return true;
        return CMsgTarget::OnCmdMsg(id, code, extra, info);
    }
    void OnPaneCmd() { g_trace.push_back("pane"); }
};
BEGIN_MESSAGE_MAP(Pane, CMsgTarget)
    ON_COMMAND(100, OnPaneCmd)
    ON_COMMAND(101, OnPaneCmd)
END_MESSAGE_MAP()

class EditWnd : public CMsgTarget { // records the routed id while its routing runs
    DECLARE_MESSAGE_MAP()
public:
    UINT routedId = 0;
    UINT seenDuringHandler = 0;
    bool declineEx = true;
    bool OnCmdMsg(UINT id, int code, void* extra, CmdHandlerInfo* info) override
    {
        // As a named local, record lives until the base call has returned, so routedId holds the
        // id while the handler runs. An unnamed temporary would end at the semicolon, before any
        // handler ran.
        ScopedValue<UINT> record(routedId, id);
        return CMsgTarget::OnCmdMsg(id, code, extra, info);
    }
    void OnEditCmd() { seenDuringHandler = routedId; g_trace.push_back("edit"); }
    void OnThrow() { throw std::runtime_error("boom"); }
    // The result is what the ON_COMMAND_EX thunk returns: false declines the command and lets the
    // search go on, true ends it. The trace entry is written in both cases.
    bool OnMaybe(UINT) { g_trace.push_back("edit-ex"); return !declineEx; }
    void OnUpdateEdit(CCmdUI* ui) { ui->Enable(false); }
};
BEGIN_MESSAGE_MAP(EditWnd, CMsgTarget)
    ON_COMMAND(200, OnEditCmd)
    ON_COMMAND(201, OnThrow)
    ON_COMMAND_EX(202, OnMaybe)
    ON_UPDATE_COMMAND_UI(200, OnUpdateEdit)
END_MESSAGE_MAP()

class Doc : public CDocCmdTarget {
    DECLARE_MESSAGE_MAP()
public:
    void OnDocCmd() { g_trace.push_back("doc"); }
};
BEGIN_MESSAGE_MAP(Doc, CDocCmdTarget)
    ON_COMMAND(300, OnDocCmd)
    ON_COMMAND(202, OnDocCmd)
END_MESSAGE_MAP()

class Tmpl : public CCmdTarget {
    DECLARE_MESSAGE_MAP()
public:
    void OnTmplCmd() { g_trace.push_back("template"); }
};
BEGIN_MESSAGE_MAP(Tmpl, CCmdTarget)
    ON_COMMAND(301, OnTmplCmd)
END_MESSAGE_MAP()

class EditorView : public CViewCmdTarget { // editing window first, then view routing
    DECLARE_MESSAGE_MAP()
public:
    EditWnd* edit = nullptr;
    bool OnCmdMsg(UINT id, int code, void* extra, CmdHandlerInfo* info) override
    {
        if (edit && edit->OnCmdMsg(id, code, extra, info))
            return true;
        return CViewCmdTarget::OnCmdMsg(id, code, extra, info);
    }
    void OnViewCmd() { g_trace.push_back("view"); }
    void OnRange(UINT id) { g_trace.push_back("view-range " + std::to_string(id)); }
    // The flag makes the update count as not taken, so the offer for 500 travels past the view and
    // reaches the frame's handler.
    void OnUpdateContinue(CCmdUI* ui) { ui->ContinueRouting(); }
};
BEGIN_MESSAGE_MAP(EditorView, CViewCmdTarget)
    ON_COMMAND(200, OnViewCmd)
    ON_COMMAND(202, OnViewCmd)
    ON_COMMAND(400, OnViewCmd)
    ON_COMMAND_RANGE(57616, 57631, OnRange)
    ON_UPDATE_COMMAND_UI(500, OnUpdateContinue)
END_MESSAGE_MAP()

class FrameBase : public CFrameCmdTarget {
    DECLARE_MESSAGE_MAP()
public:
    void OnFrameBaseCmd() { g_trace.push_back("frame-base"); }
};
BEGIN_MESSAGE_MAP(FrameBase, CFrameCmdTarget)
    ON_COMMAND(600, OnFrameBaseCmd)
    ON_COMMAND(601, OnFrameBaseCmd)
END_MESSAGE_MAP()

class Frame : public FrameBase { // the pane first, then the standard frame routing
    DECLARE_MESSAGE_MAP()
public:
    Pane* pane = nullptr;
    bool OnCmdMsg(UINT id, int code, void* extra, CmdHandlerInfo* info) override
    {
        if (pane && pane->OnCmdMsg(id, code, extra, info))
            return true;
        return FrameBase::OnCmdMsg(id, code, extra, info);
    }
    void OnFrameCmd() { g_trace.push_back("frame"); }
    // The check mark proves that this handler ran. A disabled state alone would look the same as
    // an element that nobody handles.
    void OnUpdate500(CCmdUI* ui) { ui->Enable(false); ui->SetCheck(1); }
    // Returns 7 because a message without an entry yields 0; a nonzero result can only have come
    // from here.
    LRESULT OnPrivate(WPARAM w, LPARAM l)
    {
        g_trace.push_back("msg " + std::to_string(w) + " " + std::to_string(l));
        return 7;
    }
    // CallMessage deduces TextPayload from this parameter and casts the untyped payload pointer to
    // it without a check, so whoever sends 1881 to a frame must pass that type or null.
    LRESULT OnPath(WPARAM, TextPayload* p)
    {
        g_trace.push_back("path " + (p ? p->value : std::string("null")));
        return 0;
    }
    // The header arrives as the routed extra pointer. The result is written without a null test,
    // so dispatch has to provide storage even though OnCmdMsg itself has no result parameter.
    void OnClick(NMHDR* hdr, LRESULT* result)
    {
        g_trace.push_back("click " + std::to_string(hdr->idFrom));
        *result = 1;
    }
    void OnSel() { g_trace.push_back("sel"); }
};
BEGIN_MESSAGE_MAP(Frame, FrameBase)
    ON_COMMAND(601, OnFrameCmd)
    ON_UPDATE_COMMAND_UI(500, OnUpdate500)
    ON_MESSAGE(1725, OnPrivate)
    ON_MESSAGE(1881, OnPath)
    ON_NOTIFY(NM_CLICK, 77, OnClick)
    ON_CBN_SELCHANGE(78, OnSel)
END_MESSAGE_MAP()

class App : public CCmdTarget {
    DECLARE_MESSAGE_MAP()
public:
    void OnAbout() { g_trace.push_back("app-about"); }
    // Does nothing when run. Its map entry is what counts: a command handler exists for 40088,
    // which keeps the element enabled in an update pass.
    void OnAlwaysEnabled() {}
};
BEGIN_MESSAGE_MAP(App, CCmdTarget)
    ON_COMMAND(57664, OnAbout)
    ON_COMMAND(40088, OnAlwaysEnabled)
    ON_COMMAND(601, OnAbout)
END_MESSAGE_MAP()

struct Chain : ::testing::Test {
    Panel panel;
    Pane pane;
    EditWnd edit;
    Tmpl tmpl;
    Doc doc;
    EditorView view;
    Frame frame;
    App app;
    void SetUp() override
    {
        g_trace.clear();
        pane.panel = &panel;
        view.edit = &edit;
        doc.SetTemplateTarget(&tmpl);
        view.SetDocumentTarget(&doc);
        frame.SetActiveViewTarget(&view);
        frame.pane = &pane;
        // The application target is global, unlike the links above, which live in the fixture's
        // own members. TearDown clears it before app is destroyed, so no later test routes into a
        // dead object.
        SetAppCmdTarget(&app);
    }
    void TearDown() override { SetAppCmdTarget(nullptr); }
};

TEST_F(Chain, CommandsReachTheFirstTargetThatHandlesThem)
{
    struct Case {
        UINT id;
        bool handled;
        std::vector<std::string> trace;
    } cases[] = {
        {100, true, {"panel"}},            // panel before pane
        {101, true, {"pane"}},             // pane before the view
        {200, true, {"edit"}},             // editing window before its view
        {400, true, {"view"}},
        {300, true, {"doc"}},
        {301, true, {"template"}},
        {601, true, {"frame"}},            // derived frame map before its base's
        {600, true, {"frame-base"}},
        {57664, true, {"app-about"}},
        {57620, true, {"view-range 57620"}},
        {9999, false, {}},
    };
    // Comparing the whole trace also shows that nobody else ran. Id 601 has entries in Frame,
    // FrameBase and App, yet only "frame" may appear.
    for (const Case& c : cases) {
        g_trace.clear();
        EXPECT_EQ(frame.RouteCommand(c.id), c.handled) << c.id;
        EXPECT_EQ(g_trace, c.trace) << c.id;
    }
}

TEST_F(Chain, CommandExFallsThroughToTheNextTarget)
{
    // Id 202 has entries in the editing window, the view and the document. When the window
    // declines, the view takes it and the document must stay silent; when the window accepts, the
    // view must not run either.
    edit.declineEx = true;
    EXPECT_TRUE(frame.RouteCommand(202));
    EXPECT_EQ(g_trace, (std::vector<std::string>{"edit-ex", "view"}));
    g_trace.clear();
    edit.declineEx = false;
    EXPECT_TRUE(frame.RouteCommand(202));
    EXPECT_EQ(g_trace, (std::vector<std::string>{"edit-ex"}));
}

TEST_F(Chain, RoutedIdIsResetAfterHandlersAndThrows)
{
    SinkCapture sink;
    EXPECT_TRUE(frame.RouteCommand(200));
    EXPECT_EQ(edit.seenDuringHandler, 200u);
    EXPECT_EQ(edit.routedId, 0u);
    // Invoke catches the exception around the handler, so routing returns normally with true and
    // the ScopedValue is still unwound. The sink gets one report, since 200 ran without throwing.
    EXPECT_TRUE(frame.RouteCommand(201)); // handled even though it threw
    EXPECT_EQ(edit.routedId, 0u);
    EXPECT_EQ(sink.scopes, (std::vector<std::string>{"OnCmdMsg 201"}));
    frame.RouteCommand(9999); // not handled anywhere: still reset
    EXPECT_EQ(edit.routedId, 0u);
}

TEST_F(Chain, UpdatePassEnablesExactlyWhatSomeoneHandles)
{
    struct Case {
        UINT id;
        bool enabled;
        int check;
    } cases[] = {
        {57664, true, 0},  // only a command handler (in the application)
        {40088, true, 0},  // empty handler: always enabled
        {9999, false, 0},  // no handler anywhere: disabled
        {200, false, 0},   // update handler of the editing window decides
        {500, false, 1},   // view's update handler continues routing to the frame's
        {57616, true, 0},  // range handler
    };
    // A CCmdUI starts enabled, so false for 9999 means the pass switched it off. For 200 the
    // editing window has a command handler as well, but its update handler has already called
    // Enable, and that decision stands.
    for (const Case& c : cases) {
        CCmdUI ui(c.id);
        frame.UpdateCmdUI(ui);
        EXPECT_EQ(ui.m_enabled, c.enabled) << c.id;
        EXPECT_EQ(ui.m_check, c.check) << c.id;
    }
    frame.pane = nullptr; // without the pane 101 has no handler
    CCmdUI ui(101);
    frame.UpdateCmdUI(ui);
    EXPECT_FALSE(ui.m_enabled);
}

TEST_F(Chain, QueryFindsAHandlerWithoutRunningIt)
{
    CmdHandlerInfo info;
    // A non-null info turns the offer into a question. The target reported is the one whose map
    // holds the entry, here the document, not the frame that was asked; the empty trace shows that
    // no handler ran.
    EXPECT_TRUE(frame.OnCmdMsg(300, CN_COMMAND, nullptr, &info));
    EXPECT_EQ(info.target, &doc);
    EXPECT_TRUE(g_trace.empty());
}

TEST_F(Chain, MessagesNotificationsAndControls)
{
    EXPECT_EQ(SendMsg(&frame, 1725, 3, 4), 7);
    TextPayload path("/tmp/a.jpg");
    SendMsg(&frame, 1881, 0, 0, &path);
    // NotifyCode keeps the low 16 bits of -2, 0xFFFE, and puts WM_NOTIFY, 0x004E, in the high
    // word, giving 0x004EFFFE. ON_NOTIFY builds its entry with the same function, so both sides
    // agree.
    NMHDR hdr{0, 77, NM_CLICK};
    EXPECT_TRUE(frame.OnCmdMsg(77, NotifyCode(NM_CLICK), &hdr, nullptr));
    EXPECT_TRUE(frame.OnCmdMsg(78, CBN_SELCHANGE, nullptr, nullptr));
    // The id matches the combo box entry but the code differs, 0x0300 against 1. An entry is taken
    // only when both fit.
    EXPECT_FALSE(frame.OnCmdMsg(78, EN_CHANGE, nullptr, nullptr));
    EXPECT_EQ(SendMsg(&frame, 1999), 0); // no entry
    EXPECT_EQ(g_trace, (std::vector<std::string>{"msg 3 4", "path /tmp/a.jpg", "click 77", "sel"}));
}

TEST_F(Chain, PostedCommandRoutesThroughTheFrame)
{
    ASSERT_TRUE(PostCommand(frame.GetSafeHandle(), 300));
    ASSERT_TRUE(PostMsg(frame.GetSafeHandle(), 1725, 1, 2));
    // Both posts wait in the queue until this call, which delivers them in posting order and
    // returns how many it delivered.
    EXPECT_EQ(DrainMessages(), 2u);
    EXPECT_EQ(g_trace, (std::vector<std::string>{"doc", "msg 1 2"}));
}

TEST_F(Chain, TakeLastMessageDropsEveryCopyAndGivesTheLastsParameters)
{
    WinHandle other = panel.GetSafeHandle();
    ASSERT_TRUE(PostMsg(frame.GetSafeHandle(), 1725, 1, 2));
    ASSERT_TRUE(PostMsg(other, 1725, 5, 6));
    ASSERT_TRUE(PostMsg(frame.GetSafeHandle(), 1725, 3, 4));
    WPARAM w = 0;
    LPARAM l = 0;
    EXPECT_FALSE(TakeLastMessage(frame.GetSafeHandle(), 1726, w, l));
    EXPECT_EQ(w, 0u);
    // The frame has (1, 2) and (3, 4) queued with the panel's message between them. The call
    // yields 3 and 4 and removes both, which is why the same call fails right afterwards.
    ASSERT_TRUE(TakeLastMessage(frame.GetSafeHandle(), 1725, w, l));
    EXPECT_EQ(w, 3u);
    EXPECT_EQ(l, 4);
    EXPECT_FALSE(TakeLastMessage(frame.GetSafeHandle(), 1725, w, l));
    // Another target's message stays queued.
    EXPECT_EQ(PendingMessages(), 1u);
    // The queue outlives the fixture, so the panel's leftover message is removed here rather than
    // being counted by a later test.
    RemoveMessages(other, 1725);
}

// ---- queue -------------------------------------------------------------------------

std::atomic<int> g_alive{0};
// Counts constructions, while g_alive also falls on destruction: a leak leaves g_alive above zero
// and a double free takes it below. Both are atomic because payloads are made on several posting
// threads at once.
std::atomic<int> g_made{0};
struct Counted : MsgPayload {
    Counted(int t, int s) : thread(t), seq(s) { ++g_alive; ++g_made; }
    ~Counted() override { --g_alive; }
    int thread, seq;
};

class Sink : public CMsgTarget {
    DECLARE_MESSAGE_MAP()
public:
    std::vector<std::pair<int, int>> got;
    LRESULT OnItem(WPARAM, Counted* c)
    {
        // Recorded before the throw below, so the item that faults still takes its place in the
        // order check.
        got.emplace_back(c->thread, c->seq);
        if (c->seq == 3 && c->thread == 0)
            throw std::runtime_error("handler fault");
        return 0;
    }
};
BEGIN_MESSAGE_MAP(Sink, CMsgTarget)
    ON_MESSAGE(1881, OnItem)
END_MESSAGE_MAP()

TEST(Queue, KeepsOrderPerThreadAndFreesEveryPayloadOnce)
{
    SinkCapture capture;
    g_alive = 0;
    g_made = 0;
    std::atomic<int> wakes{0};
    // The callback refers to the local wakes, so it has to be replaced before the test returns;
    // the last line does that.
    SetMessageWakeUp([&] { ++wakes; });
    Sink sink;
    WinHandle dead;
    {
        Sink gone;
        // The handle outlives its target, which is destroyed at the end of this block. Posts to it
        // create payloads that no handler will ever receive but that still have to be freed.
        dead = gone.GetSafeHandle();
    }
    constexpr int kThreads = 4, kPer = 2000;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kPer; ++i) {
                PostMsg(sink.GetSafeHandle(), 1881, 0, std::make_unique<Counted>(t, i));
                // True for i = 0, 100, ... 1900, so each thread adds 20 posts to the dead handle.
                // Four threads make 8000 live and 80 dead payloads: 8080 constructed, 8000
                // delivered.
                if (i % 100 == 0)
                    PostMsg(dead, 1881, 0, std::make_unique<Counted>(t, -1));
            }
        });
    for (auto& th : threads)
        th.join();
    EXPECT_GE(wakes.load(), 1);
    EXPECT_EQ(DrainMessages(), size_t(kThreads * kPer));
    EXPECT_EQ(g_alive.load(), 0);
    EXPECT_EQ(g_made.load(), kThreads * kPer + kThreads * kPer / 100);
    std::vector<int> next(kThreads, 0);
    // Threads may interleave freely, so order is checked for each thread by itself: next[t] is the
    // sequence number that must come next from thread t.
    for (auto [t, s] : sink.got) {
        ASSERT_EQ(s, next[t]) << "thread " << t;
        ++next[t];
    }
    // Only thread 0's item 3 throws. One report together with the full delivery count shows that a
    // faulting handler does not stop the drain.
    EXPECT_EQ(capture.scopes.size(), 1u);

    // After shutdown posts are refused and waiting payloads are freed.
    PostMsg(sink.GetSafeHandle(), 1881, 0, std::make_unique<Counted>(9, 9));
    ShutdownMessages();
    EXPECT_EQ(g_alive.load(), 0);
    // The refused payload must be destroyed as well, although it never entered the queue; g_alive
    // back at zero confirms it.
    EXPECT_FALSE(PostMsg(sink.GetSafeHandle(), 1881, 0, std::make_unique<Counted>(9, 10)));
    EXPECT_EQ(g_alive.load(), 0);
    EXPECT_EQ(DrainMessages(), 0u);
    RestartMessages();
    SetMessageWakeUp({});
}

class Nested : public CMsgTarget {
    DECLARE_MESSAGE_MAP()
public:
    std::vector<int> got;
    LRESULT OnMsg(WPARAM w, LPARAM)
    {
        got.push_back(int(w));
        // Only message 1 pumps again, so the recursion ends. The 9 is queued behind 2 and 3, and
        // the inner drain must run 2, 3, 9. An outer drain that kept 2 and 3 in a private batch
        // would let 9 overtake them.
        if (w == 1) {
            PostMsg(GetSafeHandle(), 1000, 9);
            DrainMessages(); // a busy pump inside a handler
        }
        return 0;
    }
};
BEGIN_MESSAGE_MAP(Nested, CMsgTarget)
    ON_MESSAGE(1000, OnMsg)
END_MESSAGE_MAP()

TEST(Queue, NestedDrainKeepsPostingOrder)
{
    Nested n;
    for (int i = 1; i <= 3; ++i)
        PostMsg(n.GetSafeHandle(), 1000, WPARAM(i));
    DrainMessages();
    EXPECT_EQ(n.got, (std::vector<int>{1, 2, 3, 9}));
}

TEST(Queue, FilteredDrainTakesOnlyWantedMessagesAndKeepsTheRestInOrder)
{
    struct Recorder : CMsgTarget {
        std::vector<std::pair<UINT, int>> got;
        LRESULT WindowProc(UINT msg, WPARAM w, LPARAM, MsgPayload*) override
        {
            got.emplace_back(msg, int(w));
            // Posts once, for parameter 2; the new message carries 9 and so does not trigger
            // another.
            if (msg == 0x7FFF && w == 2)
                PostMsg(GetSafeHandle(), 0x7FFF, 9); // posted while draining: taken too
            return 0;
        }
    } r;
    DrainMessages(); // nothing left from elsewhere
    WinHandle dead;
    {
        Recorder gone;
        dead = gone.GetSafeHandle();
    }
    PostMsg(r.GetSafeHandle(), 1000, 1);
    PostMsg(r.GetSafeHandle(), 0x7FFF, 1);
    PostMsg(dead, 0x7FFF, 7);
    PostMsg(r.GetSafeHandle(), 1001, 2);
    PostMsg(r.GetSafeHandle(), 0x7FFF, 2);
    PostMsg(r.GetSafeHandle(), 1000, 3);
    // Four 0x7FFF messages are posted before the drain or during it for parameters 1, 7, 2 and 9;
    // the 7 goes to the dead handle and is not counted, which leaves 3.
    EXPECT_EQ(DrainMessagesIf([](UINT m) { return m == 0x7FFF; }), 3u); // the dead one is dropped
    EXPECT_EQ(r.got, (std::vector<std::pair<UINT, int>>{{0x7FFF, 1}, {0x7FFF, 2}, {0x7FFF, 9}}));
    EXPECT_EQ(PendingMessages(), 3u);
    EXPECT_EQ(DrainMessagesIf([](UINT) { return false; }), 0u);
    r.got.clear();
    DrainMessages();
    EXPECT_EQ(r.got, (std::vector<std::pair<UINT, int>>{{1000, 1}, {1001, 2}, {1000, 3}}));
}

// ---- timers and descendants --------------------------------------------------------

class Ticker : public CMsgTarget {
public:
    std::vector<std::string> log;
    std::vector<Ticker*> children;
    void OnTimer(UINT id) override { log.push_back("tick " + std::to_string(id)); }
    void ForEachChild(const std::function<void(CMsgTarget&)>& fn) override
    {
        for (Ticker* c : children)
            fn(*c);
    }
    LRESULT WindowProc(UINT msg, WPARAM w, LPARAM l, MsgPayload* p) override
    {
        if (msg == 1725)
            log.push_back("1725");
        return CMsgTarget::WindowProc(msg, w, l, p);
    }
};

TEST(Timers, FireInDueOrderAndStopWhenKilledOrDead)
{
    ManualTimerService service;
    SetTimerService(&service);
    Ticker a;
    auto b = std::make_unique<Ticker>();
    EXPECT_TRUE(a.SetTimer(1, 100));
    // With a callback the timer logs "proc 2" instead of the "tick 2" that OnTimer would write.
    // Killing the timer from inside its own callback means the service has to cope with removal
    // while it is firing.
    EXPECT_TRUE(a.SetTimer(2, 250, [](CMsgTarget& t, UINT id) {
        static_cast<Ticker&>(t).log.push_back("proc " + std::to_string(id));
        t.KillTimer(id); // one-shot
    }));
    EXPECT_TRUE(b->SetTimer(3, 50));
    // At time 120, timer 1 has been due once, at 100, and timer 3 twice, at 50 and 100.
    service.Advance(120);
    EXPECT_EQ(a.log, (std::vector<std::string>{"tick 1"}));
    EXPECT_EQ(b->log, (std::vector<std::string>{"tick 3", "tick 3"}));
    b.reset(); // its timer goes with it
    EXPECT_EQ(service.Count(), 2u);
    // Time moves from 120 to 320: timer 1 is due at 200 and 300 and timer 2 at 250, so "proc 2"
    // must land between the two ticks.
    service.Advance(200);
    EXPECT_EQ(a.log, (std::vector<std::string>{"tick 1", "tick 1", "proc 2", "tick 1"}));
    EXPECT_TRUE(a.KillTimer(1));
    EXPECT_FALSE(a.KillTimer(1));
    service.Advance(1000);
    EXPECT_EQ(a.log.size(), 4u);
    FireTimer(WinHandle(0xFFFFFFF0u), 1); // unknown handle: ignored
    SetTimerService(nullptr);
    EXPECT_FALSE(a.SetTimer(5, 10)); // no service
}

TEST(Descendants, SendWalksChildrenDepthFirst)
{
    Ticker root, c1, c2, g1;
    root.children = {&c1, &c2};
    c1.children = {&g1};
    SendToDescendants(&root, 1725);
    EXPECT_TRUE(root.log.empty());
    EXPECT_EQ(c1.log.size(), 1u);
    EXPECT_EQ(g1.log.size(), 1u);
    EXPECT_EQ(c2.log.size(), 1u);
    // The last argument limits the walk to direct children, so the count of g1 stays at 1 while
    // that of c1 rises to 2. The root gets nothing in either mode.
    SendToDescendants(&root, 1725, 0, 0, false);
    EXPECT_EQ(g1.log.size(), 1u);
    EXPECT_EQ(c1.log.size(), 2u);
    EXPECT_FALSE(CMsgTarget::IsLive(WinHandle()));
    EXPECT_EQ(CMsgTarget::FromHandle(root.GetSafeHandle()), &root);
}

} // namespace

// ---- lookup against the plain search --------------------------------------------------

namespace {

// Rank of the entry whose handler ran, or -1 for none. Tests reset it before each lookup, since a
// miss leaves the old value in place.
int g_lookupRan = -1;
// Every N gives a separate function, so the function stored in an entry identifies that entry by
// its rank.
template <int N>
bool LookupMark(CCmdTarget*, cmdmap::Call&)
{
    g_lookupRan = N;
    return true;
}
template <int N>
bool LookupUpdateMark(CCmdTarget*, UINT, int, void*)
{
    g_lookupRan = N;
    return true;
}
template <int... N>
constexpr std::array<cmdmap::Thunk, sizeof...(N)> LookupMarks(std::integer_sequence<int, N...>)
{
    return {&LookupMark<N>...};
}
template <int... N>
constexpr std::array<cmdmap::UpdateRunner, sizeof...(N)> LookupUpdateMarks(std::integer_sequence<int, N...>)
{
    return {&LookupUpdateMark<N>...};
}
// Three maps of at most 30 entries (random() % 31) need ranks 0 to 89, so 96 marks are enough.
// Raising the entry limit or the number of maps means raising this as well.
constexpr auto kLookupMarks = LookupMarks(std::make_integer_sequence<int, 96>());
constexpr auto kLookupUpdateMarks = LookupUpdateMarks(std::make_integer_sequence<int, 96>());

// Three maps built at run time (this class's, its base's, the root's); they stay alive to
// the end of the run, as the program's static maps do.
std::vector<std::unique_ptr<cmdmap::Map>> g_lookupMaps;
std::vector<std::unique_ptr<std::vector<cmdmap::Entry>>> g_lookupEntries;
const cmdmap::Map* g_lookupChain[3];
// Map::base is a plain function pointer without arguments, so the base map of the current trial
// has to be reached through a global.
const cmdmap::Map* LookupBase1() { return g_lookupChain[1]; }
const cmdmap::Map* LookupBase2() { return g_lookupChain[2]; }

class RuntimeMapTarget : public CCmdTarget {
public:
    // Set it before the first lookup and leave it alone afterwards, because a target remembers the
    // table it has looked up.
    const cmdmap::Map* map = nullptr;

protected:
    const cmdmap::Map* GetMessageMap() const override { return map; }
};

} // namespace

// Random maps with clashing ids, ranges and messages: every command, update and message
// reaches the entry the search map by map, entry by entry, finds first. Half the trials
// give update entries runners (as the map macros do); ids 65536 apart share every slot.
TEST(Lookup, FoldedChainFindsWhatTheSearchMapByMapFinds)
{
    std::mt19937 random(48);
    for (int trial = 0; trial < 400; ++trial) {
        const bool runners = trial % 2 == 1;
        const cmdmap::Map* (*bases[3])() = {&LookupBase1, &LookupBase2, nullptr};
        int rank = 0;
        for (int level = 0; level < 3; ++level) {
            auto entries = std::make_unique<std::vector<cmdmap::Entry>>();
            const int n = int(random() % 31);
            for (int i = 0; i < n; ++i, ++rank) {
                // Ids run from 1 to 12, a quarter of them shifted by 65536, so duplicates and
                // overlapping ranges are frequent and the first entry in map order has to win.
                const UINT id = 1 + random() % 12 + (random() % 4 == 0 ? 65536 : 0);
                const UINT last = random() % 4 == 0 ? id + random() % 4 : id;
                const int pick = int(random() % 3);
                cmdmap::Kind kind = pick == 2 ? cmdmap::Kind::Message
                                    : last != id ? (pick ? cmdmap::Kind::UpdateRange : cmdmap::Kind::CommandRange)
                                                 : (pick ? cmdmap::Kind::Update : cmdmap::Kind::Command);
                const int code = kind == cmdmap::Kind::Message ? 0 : pick ? CN_UPDATE_COMMAND_UI : CN_COMMAND;
                const bool update = kind == cmdmap::Kind::Update || kind == cmdmap::Kind::UpdateRange;
                entries->push_back({kind, code, id, last, kLookupMarks[size_t(rank)],
                                    runners && update ? kLookupUpdateMarks[size_t(rank)] : nullptr});
            }
            entries->push_back({cmdmap::Kind::End, 0, 0, 0, nullptr});
            // A Map caches an index on its first lookup, so each trial needs new ones; refilling
            // an old map would leave the previous index in use.
            auto map = std::make_unique<cmdmap::Map>();
            map->base = bases[level];
            // Taken after the last push_back, since growth would move the entries. Moving the
            // unique_ptr into the global list later does not move them.
            map->entries = entries->data();
            g_lookupMaps.push_back(std::move(map));
            g_lookupEntries.push_back(std::move(entries));
            g_lookupChain[level] = g_lookupMaps.back().get();
        }
        // The reference search. r counts every entry passed, across all three maps, just as rank
        // did while they were built: with 5 entries in the first map, the third entry of the
        // second has rank 7.
        auto model = [](UINT id, int code, bool message) {
            int r = 0;
            for (const cmdmap::Map* m : g_lookupChain)
                for (const cmdmap::Entry* e = m->entries; e->kind != cmdmap::Kind::End; ++e, ++r)
                    if ((e->kind == cmdmap::Kind::Message) == message && (message || e->code == code) &&
                        id >= e->id && id <= e->lastId)
                        return r;
            return -1;
        };
        RuntimeMapTarget target;
        target.map = g_lookupChain[0];
        // Visits 0 to 16, then jumps to 65536 and goes on to 65552. Entries reach at most 12 + 3 =
        // 15 above either base, so both ends of each stretch are certain misses.
        for (UINT id = 0; id <= 65552; id = id == 16 ? 65536 : id + 1) {
            for (int code : {CN_COMMAND, CN_UPDATE_COMMAND_UI}) {
                g_lookupRan = -1;
                CCmdUI ui(id);
                const bool handled = target.OnCmdMsg(id, code, &ui, nullptr);
                const int expected = model(id, code, false);
                EXPECT_EQ(g_lookupRan, expected) << "trial " << trial << " id " << id << " code " << code;
                EXPECT_EQ(handled, g_lookupRan >= 0);
                g_lookupRan = -1;
                CmdHandlerInfo info;
                EXPECT_EQ(target.OnCmdMsg(id, code, &ui, &info), expected >= 0) << "query " << id << " " << code;
                EXPECT_EQ(g_lookupRan, -1); // a query runs nothing
            }
            g_lookupRan = -1;
            LRESULT result = 0;
            const bool found = target.DispatchMessage(id, 0, 0, nullptr, &result);
            EXPECT_EQ(g_lookupRan, model(id, 0, true)) << "trial " << trial << " message " << id;
            EXPECT_EQ(found, g_lookupRan >= 0);
        }
    }
}

// ---- update handlers shared by several entries; tables through an object's life ------

namespace {

class Updater : public CCmdTarget {
    DECLARE_MESSAGE_MAP()
public:
    std::vector<UINT> seen;
    void OnUpdateAny(CCmdUI* ui)
    {
        seen.push_back(ui->m_nID);
        if (ui->m_nID == 602)
            throw std::runtime_error("update fault");
        // An int is not a std::exception, so this reaches the catch-all handling, unlike the
        // runtime_error for 602.
        if (ui->m_nID == 603)
            throw 7;
        if (ui->m_nID == 604)
            ui->ContinueRouting();
        if (ui->m_nID == 605)
            ui->SetText(L"Unprotect");
        // Not reached after a throw, which is why 602 and 603 stay enabled.
        ui->Enable(false);
    }
};
BEGIN_MESSAGE_MAP(Updater, CCmdTarget)
    ON_UPDATE_COMMAND_UI(600, OnUpdateAny)
    ON_UPDATE_COMMAND_UI(601, OnUpdateAny)
    ON_UPDATE_COMMAND_UI_RANGE(602, 610, OnUpdateAny)
END_MESSAGE_MAP()

class PhaseBase : public CCmdTarget {
    DECLARE_MESSAGE_MAP()
public:
    // Inside this body the object is still a PhaseBase, so 700 finds OnBase even when a derived
    // object is being built. m_log is set beforehand because the handler writes to it.
    explicit PhaseBase(std::vector<std::string>& log) : m_log(log) { RouteCommand(700); }
    ~PhaseBase() override { RouteCommand(700); }
    void OnBase() { m_log.push_back("base"); }

protected:
    std::vector<std::string>& m_log;
};
BEGIN_MESSAGE_MAP(PhaseBase, CCmdTarget)
    ON_COMMAND(700, OnBase)
END_MESSAGE_MAP()

struct Padding {
    // Being polymorphic and listed first, this base normally moves the command target away from
    // the start of PhaseDerived, so the virtual table must be read from the target's own part of
    // the object.
    virtual ~Padding() = default;
    int filler = 0;
};
// The command target is not the first base: its table is still its own type's.
class PhaseDerived : public Padding, public PhaseBase {
    DECLARE_MESSAGE_MAP()
public:
    explicit PhaseDerived(std::vector<std::string>& log) : PhaseBase(log) { RouteCommand(700); }
    ~PhaseDerived() override { RouteCommand(700); }
    void OnDerived() { m_log.push_back("derived"); }
};
BEGIN_MESSAGE_MAP(PhaseDerived, PhaseBase)
    ON_COMMAND(700, OnDerived)
END_MESSAGE_MAP()

// Routes nothing itself: what it handles is found after the base's constructor routed.
class PhaseLeaf : public PhaseBase {
    DECLARE_MESSAGE_MAP()
public:
    using PhaseBase::PhaseBase;
    void OnLeaf() { m_log.push_back("leaf"); }
    void OnUpdateLeaf(CCmdUI* ui) { ui->SetCheck(1); }
};
BEGIN_MESSAGE_MAP(PhaseLeaf, PhaseBase)
    ON_COMMAND(701, OnLeaf)
    ON_UPDATE_COMMAND_UI(701, OnUpdateLeaf)
END_MESSAGE_MAP()

} // namespace

// One handler behind single and range entries sees each id; what it throws is reported
// under the id and the update still counts as handled; ContinueRouting passes it on.
TEST(UpdateHandlers, SharedHandlerSeesEachIdAndReportsThrows)
{
    SinkCapture sink;
    Updater target;
    for (UINT id : {600u, 601u, 602u, 603u, 604u, 610u, 611u}) {
        CCmdUI ui(id);
        const bool handled = target.OnCmdMsg(id, CN_UPDATE_COMMAND_UI, &ui, nullptr);
        EXPECT_EQ(handled, id != 604 && id != 611) << id;
        // RunUpdate clears the flag before it returns, so even for 604 the request to continue
        // shows only in the false result.
        EXPECT_FALSE(ui.m_bContinueRouting) << id;
        EXPECT_EQ(ui.m_enabled, id == 602 || id == 603 || id == 611) << id; // a throw stops the handler
    }
    EXPECT_EQ(target.seen, (std::vector<UINT>{600, 601, 602, 603, 604, 610}));
    EXPECT_EQ(sink.scopes, (std::vector<std::string>{"OnCmdMsg 602", "OnCmdMsg 603"}));
    EXPECT_FALSE(target.OnCmdMsg(600, CN_UPDATE_COMMAND_UI, nullptr, nullptr)); // no element: nothing runs
    EXPECT_EQ(target.seen.size(), 6u);
}

// The text an update gives an element stays with it and its copies; an element without
// one reads empty and unset, and an empty text still counts as set.
TEST(UpdateHandlers, ElementKeepsItsTextThroughCopies)
{
    Updater target;
    CCmdUI given(605);
    EXPECT_TRUE(given.DoUpdate(&target, true));
    CCmdUI none(600);
    EXPECT_TRUE(none.DoUpdate(&target, true));
    EXPECT_FALSE(none.TextSet());
    EXPECT_EQ(none.Text(), L"");

    CCmdUI copy(given);
    given.SetText(L"Protect");
    EXPECT_EQ(copy.Text(), L"Unprotect");
    EXPECT_EQ(given.Text(), L"Protect");
    EXPECT_EQ(copy.m_nID, 605u);
    EXPECT_FALSE(copy.m_enabled);

    // Assigning from an element without text must drop the copy's old one, not merely leave it
    // untouched.
    copy = none;
    EXPECT_FALSE(copy.TextSet());
    EXPECT_EQ(copy.m_nID, 600u);
    none = given;
    // Self-assignment: the text must not be freed before it has been copied.
    none = static_cast<const CCmdUI&>(none);
    EXPECT_EQ(none.Text(), L"Protect");
    EXPECT_EQ(given.Text(), L"Protect");

    CCmdUI empty(606);
    empty.SetText(L"");
    EXPECT_TRUE(empty.TextSet());
    EXPECT_EQ(empty.Text(), L"");
}

// Constructors and destructors route through the map of the type being built or torn down.
TEST(Lookup, TableFollowsTheTypeThroughConstructionAndDestruction)
{
    // Declared outside the block because the target's destructor still writes to it.
    std::vector<std::string> log;
    {
        PhaseDerived target(log);
        target.RouteCommand(700);
    }
    EXPECT_EQ(log, (std::vector<std::string>{"base", "derived", "derived", "derived", "base"}));

    log.clear();
    {
        PhaseLeaf leaf(log);
        // The base constructor has already routed 700 and remembered a table without 701.
        // PhaseLeaf's MapScope makes the object forget it; otherwise this command would be
        // answered as a miss.
        EXPECT_TRUE(leaf.RouteCommand(701));
        CCmdUI ui(701);
        EXPECT_TRUE(ui.DoUpdate(&leaf, true));
        EXPECT_EQ(ui.m_check, 1);
    }
    EXPECT_EQ(log, (std::vector<std::string>{"base", "leaf", "base"}));
}
