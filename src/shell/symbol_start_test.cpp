/*
 * Checks that starting the symbol manager on a relocated installation fills its catalog and leaves
 * two configuration files in the user folder. The test adds symbol data to the install folder,
 * creates the globals, starts the manager and waits for it before looking at any result.
 */
#include <gtest/gtest.h>

#include "platform/win32/unicode.h"
#include "shell/app_common.h"
#include "shell/shell_test_util.h"
#include "symbols/symbol_context.h"
#include "symbols/symbol_mgr.h"

namespace fs = std::filesystem;

namespace {

class SymbolStart : public RelocatedInstallTest {
protected:
    SymbolStart() : RelocatedInstallTest("symbol_start_test", L"symbols") {}
};

} // namespace

TEST_F(SymbolStart, LoaderThreadFillsTheLibraryFromTheInstallFolder)
{
    // The fixture has already copied an installation here; skip_existing keeps its files where
    // both trees have one, instead of failing.
    fs::copy(fs::path(VISTREL_TEST_DATA_DIR) / "symbols" / "install" / "System", install / "System",
             fs::copy_options::recursive | fs::copy_options::skip_existing);
    CAppCommon app;
    ASSERT_EQ(app.GetGlobalsMgr().Create(), 1);
    ASSERT_NE(app.GetSymbolMgr(), nullptr);
    app.InitSymbolMgr();
    app.InitSymbolMgr();  // a second start does nothing
    app.WaitForSymbolMgr();
    CSymbolMgr& mgr = *app.GetSymbolMgr();
    EXPECT_EQ(mgr.GetContext()->InstanceFilter()[0], app.GetGlobalsMgr().GetProductAcronym());
    EXPECT_FALSE(mgr.m_dictionary.GetCatalog().empty());
    EXPECT_EQ(mgr.GetContext()->GetUserDataFolder(), app.GetGlobalsMgr().GetUserDataFolder());
    EXPECT_TRUE(fs::exists(user / "SymbolCollectionConfig.xml"));
    EXPECT_TRUE(fs::exists(user / "SymbolRegionConfig.xml"));
}
