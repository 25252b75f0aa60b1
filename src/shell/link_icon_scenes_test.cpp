// The program's links file gives attachment link icons for every kind of drawing.
#include <gtest/gtest.h>

#include "document/attach_icons.h"
#include "drawing/drawing.h"
#include "drawing/layer.h"
#include "lines/artic.h"
#include "shell/app_common.h"
#include "shell/shell_test_util.h"

namespace fs = std::filesystem;



namespace {

class LinkIconScenes : public RelocatedInstallTest {
protected:
    LinkIconScenes() : RelocatedInstallTest("link_icon_scenes_test", L"links") {}
    void TearDown() override
    {
        // The scene source is static to the layer class, so it is removed here before the base
        // class takes the install down; otherwise it would stay set for later tests.
        kLayer::SetLinkSceneSource(nullptr);
        RelocatedInstallTest::TearDown();
    }
};

} // namespace

TEST_F(LinkIconScenes, ShippedLinksFileHasEveryIconForEveryDrawingKind)
{
    // Puts the links file from the build into the test's own install, ahead of Create, so that the
    // shipped icons are tested.
    fs::copy_file(fs::path(VISTREL_BINARY_DIR) / "bin" / "System" / "links.qlms", install / "System" / "links.qlms");
    CAppCommon app;
    ASSERT_EQ(app.GetGlobalsMgr().Create(), 1);
    InstallArticulatedKinds();
    InstallLinkIconScenes();
    // Four scene types with two icons each, eight combinations in all.
    for (const wchar_t* type : {L"2", L"3", L"4", L"5"})
        for (const wchar_t* icon : {L"CAMERA", L"ARROW"}) {
            SCOPED_TRACE(std::wstring(icon) + L" on scene type " + type);
            kDrawing target(L"Scene", DgmScale(2, 2, 20.0, 762));
            // Property 82 carries the scene type, so it is set before the icon is requested.
            target.SetProperty(82, type);
            kLayer* layer = target.AddLayer(L"Symbols");
            std::unique_ptr<kShape> link = layer->CreateLinkIcon(target, icon, L"attachment-guid");
            // Stops the test here, as the checks below dereference the icon.
            ASSERT_NE(link, nullptr);
            EXPECT_TRUE(IsKindOfNamed(*link, "kLinkSymb"));
            const WorldRect b = link->GetBounds();
            // A positive width shows that the icon has real content and is not an empty shape.
            EXPECT_GT(b.right - b.left, 0);
        }
}
