// The application's diagram-view host without a running rasterizer.
#include <gtest/gtest.h>

#include "drawing/workbook_coll.h"
#include "lines/link_symb.h"
#include "shell/app_hosts.h"
#include "platform/win32/unicode.h"
#include "shell/dossek_app.h"

TEST(AppHosts, DiagramViewsRefuseUntilTheRasterizerRuns)
{
    CDossekApp app;
    CAppDiagramViewHost host(app);
    const std::string id = host.NewRequestId();
    EXPECT_EQ(id.size(), 36u);
    EXPECT_NE(host.NewRequestId(), id);
    EXPECT_EQ(host.RequestRasterize(id, "<svg/>", "{}"), 10);
    std::vector<uint8_t> bytes;
    std::string reply, error;
    EXPECT_EQ(host.GetImage(id, bytes, reply, error), 10);
    EXPECT_FALSE(error.empty());
    error.clear();
    int rounds = 0;
    EXPECT_EQ(host.WaitForImage(id, bytes, reply, error, [&] { ++rounds; }, 100), 10);
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(rounds, 0);
    // The unit the editor measures in comes from the user's settings.
    EXPECT_EQ(host.EditorUnitType(), Unicode::ToUtf8(app.GetSettingsMgr().GetEditorUnitType()));
    const uint32_t t0 = host.TickCount();
    EXPECT_LE(uint32_t(host.TickCount() - t0), 1000u);
    // An application that never started its rasterizer leaves no host behind.
    EXPECT_EQ(DiagramViewHost(), nullptr);
}

TEST(AppHosts, LinkSymbolsGetLabelsAndTheDesktopOpener)
{
    kLinkSymbHost windows;
    windows.openTarget = [](const std::wstring&) {};
    SetLinkSymbHost(windows);
    InstallLinkSymbHost();
    // What the windows installed stays; labels and the opener are added.
    EXPECT_TRUE(LinkSymbHost().openTarget);
    ASSERT_TRUE(LinkSymbHost().exhibitLabel);
    ASSERT_TRUE(LinkSymbHost().openFile);
    kAttachColl none;
    EXPECT_EQ(LinkSymbHost().exhibitLabel(&none, L"{unknown}"), L"");
    EXPECT_EQ(LinkSymbHost().exhibitLabel(nullptr, L"{unknown}"), L"");
    EXPECT_FALSE(LinkSymbHost().openFile(L"/nonexistent/file.pdf"));
    RemoveLinkSymbHost();
    EXPECT_FALSE(LinkSymbHost().exhibitLabel);
    EXPECT_FALSE(LinkSymbHost().openTarget);
}
