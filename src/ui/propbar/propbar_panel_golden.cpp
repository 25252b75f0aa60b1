// Golden screen of the properties pane under a case's drawing: the attribute panel of a
// selected rectangle, built from the definition the program installs.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "core/res_string.h"
#include "core/text_util.h"
#include "ui/base/golden_support.h"
#include "ui/propbar/propbar_guitest_support.h"

namespace {

using ui::test::WaitUntil;
using ui::test::golden::CaptureSettled;
using ui::test::golden::ExpectMatchesGolden;

// The definition file installed with the program (empty when it cannot be read).
std::wstring InstalledDefinition()
{
    std::ifstream in(std::filesystem::path(VISTREL_TEST_DATA_DIR) / "../../apps/vistrel/install/System/propbar.xml",
                     std::ios::binary);
    return GlobalUtil::FromUtf8(std::string(std::istreambuf_iterator<char>(in), {}));
}

struct PropertyPaneGolden : ::testing::Test, propbar_test::PanelCase {
    static void SetUpTestSuite()
    {
        ui::test::golden::SetUpGoldenEnvironment();
        SetResStringLoader([](uint32_t id) { return ResourceLibrary::LoadCurrentString(id); });
    }
    static void TearDownTestSuite() { SetResStringLoader({}); }
    void SetUp() override
    {
        const std::wstring definition = InstalledDefinition();
        ASSERT_NE(definition.find(L"<label>kcfwrap</label>"), std::wstring::npos);
        ShowCase([definition] { return definition; });
    }
    void TearDown() override { CloseCase(); }
};

TEST_F(PropertyPaneGolden, ARectanglesPanel)
{
    ClickWorld(SPoint(1000, 500));
    ASSERT_TRUE(WaitUntil([&] { return Engine() && Engine()->BuiltClass() == L"kcfwrap"; }));
    // Line width and pattern, fill pattern, text, width, height and the class label.
    for (int id : {4228, 4223, 4150, 4682, 4076, 4064, 4054})
        ASSERT_NE(Engine()->Control(id), nullptr) << id;
    ASSERT_EQ(Engine()->Control(4054)->GetLabel().rfind("Shape: ", 0), 0u);
    ExpectMatchesGolden("propbar-rectangle", CaptureSettled(&Pane()));
}

} // namespace
