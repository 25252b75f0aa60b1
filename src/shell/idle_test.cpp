// The application's idle work: the update pass of command states, the frame's idle
// message and the document state after the rasterizer comes online; the main frame's
// placement.
#include <gtest/gtest.h>

#include "core/res_string.h"
#include "shell/dossek_app.h"

namespace {

// Counts the idle messages and still passes each one on to the base class.
class IdleFrame : public CMsgTarget {
public:
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam, MsgPayload* payload) override
    {
        if (msg == kMsgFrameIdle)
            ++idleMessages;
        return CMsgTarget::WindowProc(msg, wParam, lParam, payload);
    }
    int idleMessages = 0;
};

// A document manager whose count and modified state a test sets directly; the other calls do
// nothing.
class FakeDocs : public IAppDocManager {
public:
    void OpenNewDocument(const std::wstring&, const std::wstring&, std::wstring&) override {}
    void FileOpen() override {}
    bool OpenRecentFile(unsigned) override { return false; }
    bool HasRecentFile(unsigned) const override { return false; }
    int GetOpenDocumentCount() const override { return count; }
    bool AnyDocumentModified() const override { return modified; }
    int count = 0;
    bool modified = false;
};

} // namespace

TEST(AppIdle, UpdatePassAfterActivityAtMostEvery100Ms)
{
    CDossekApp app;
    // 16 ticks before the wrap, so the 40 ticks added below bring the counter to 24. The gap is
    // right only if it is taken as an unsigned 32-bit difference: 24 minus 0xFFFFFFF0 gives 40.
    uint32_t now = 0xFFFFFFF0u; // across the wrap of the tick count
    int passes = 0;
    app.SetTickSource([&] { return now; });
    CDossekApp::IdleHooks hooks;
    hooks.updatePass = [&] { ++passes; };
    app.SetIdleHooks(hooks);

    EXPECT_FALSE(app.OnIdle(0)); // the first pass shows the initial states
    EXPECT_EQ(passes, 1);
    EXPECT_FALSE(app.OnIdle(1)); // nothing happened since
    EXPECT_EQ(passes, 1);
    now += 40;
    app.OnInputPress();
    EXPECT_TRUE(app.OnIdle(0)); // wanted, but the gap has not passed
    EXPECT_EQ(passes, 1);
    now += 60;
    // Exactly 100 ticks after the first pass, which is enough. The press made 60 ticks earlier is
    // still pending and needs no repeat.
    EXPECT_FALSE(app.OnIdle(1));
    EXPECT_EQ(passes, 2);
    now += 500;
    // A command asks for a pass just as a key or mouse press does.
    app.NoteCommand();
    EXPECT_FALSE(app.OnIdle(0));
    EXPECT_EQ(passes, 3);
}

TEST(AppIdle, FrameIdleMessageOnceACaseWasShownAndTheMainWindowIsActive)
{
    CDossekApp app;
    IdleFrame frame;
    bool active = true;
    CMsgTarget* activeFrame = &frame;
    CDossekApp::IdleHooks hooks;
    hooks.mainWindowActive = [&] { return active; };
    hooks.activeFrame = [&] { return activeFrame; };
    app.SetIdleHooks(hooks);
    // Only the address matters: it serves as a non-null document pointer.
    int x = 0;
    const struct {
        void* printerDoc;
        bool active;
        bool frame;
        int expected;
    } cases[] = {{nullptr, true, true, 0}, {&x, false, true, 0}, {&x, true, false, 0}, {&x, true, true, 1}};
    for (const auto& c : cases) {
        // The frame is shared by the rows, so its counter starts again for each.
        frame.idleMessages = 0;
        app.SetPrinterDocument(c.printerDoc);
        active = c.active;
        activeFrame = c.frame ? &frame : nullptr;
        EXPECT_FALSE(app.OnIdle(0));
        EXPECT_EQ(frame.idleMessages, c.expected) << c.printerDoc << c.active << c.frame;
    }
}

TEST(AppIdle, DocumentStateAfterTheRasterizerIsOnlineAndPlacementWithOneDocument)
{
    SetResStringLoader([](uint32_t id) { return id == 40988 ? std::wstring(L"Document has unsaved changes") : L""; });
    CDossekApp app;
    FakeDocs docs;
    app.SetDocManager(&docs);
    std::vector<std::wstring> sent;
    app.SetDocumentStateSink([&](bool modified, const std::wstring& title, const std::wstring& message) {
        sent.push_back((modified ? L"1 " : L"0 ") + title + L" " + message);
    });
    // The trailing full stop makes the text differ, so no document state is requested.
    app.OnRasterizerStatus("Rasterizer instance is online.");
    app.OnIdle(0);
    EXPECT_TRUE(sent.empty()); // not exactly the online text
    docs.modified = true;
    app.OnRasterizerStatus("Rasterizer instance is online");
    app.OnIdle(0);
    app.OnIdle(0); // once per request
    // Two idle calls after one status give a single entry. Its "1" comes from the modified flag
    // set above, and the message is the string of id 40988.
    EXPECT_EQ(sent, (std::vector<std::wstring>{L"1 Vistrel 8.1 Document has unsaved changes"}));
    SetResStringLoader({});

    WindowPlacement stored;
    stored.normal = RECT{10, 20, 810, 620};
    stored.flags = 2;
    stored.showCmd = 3;
    app.StoreWindowPlacement(stored);
    WindowPlacement loaded;
    // The stored placement is used with exactly one open document; none or two leave it unused.
    for (int count : {0, 2})
    {
        docs.count = count;
        EXPECT_FALSE(app.LoadWindowPlacement(loaded)) << count;
    }
    docs.count = 1;
    ASSERT_TRUE(app.LoadWindowPlacement(loaded));
    // The right edge is stored as a coordinate, not a width, so 810 comes back and not 800.
    EXPECT_EQ(loaded.normal.right, 810);
    EXPECT_EQ(loaded.flags, 2u);
    EXPECT_EQ(loaded.showCmd, 3);
    // Right and bottom lie before left and top, so this rectangle has no area and is refused even
    // with one document open.
    app.GetSettingsMgr().WriteProfileStringW(L"MainFrame", L"MainWindowRect", L"5,5,1,1");
    EXPECT_FALSE(app.LoadWindowPlacement(loaded));
}
