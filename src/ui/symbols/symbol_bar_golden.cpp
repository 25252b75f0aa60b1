// Golden screen of the symbol bar over the fixture library: the layer tabs, the search
// box and the tree of the Symbols tab with a group's icons.
#include "ui/base/golden_support.h"
#include "ui/symbols/symbol_windows_test_support.h"

namespace {

class SymbolBarGolden : public SymbolWindows {
protected:
    static void SetUpTestSuite()
    {
        SymbolWindows::SetUpTestSuite();
        ui::test::golden::SetUpGoldenEnvironment();
    }
};

TEST_F(SymbolBarGolden, TabsTreeAndGroupIcons)
{
    using ui::test::golden::CaptureSettled;
    using ui::test::golden::ExpectMatchesGolden;
    ui::CSymbolDialog& dialog = *Dialog(L"Symbols");
    ClickTreeItem(dialog, L"Orientation");
    ClickTreeItem(dialog, L"North Arrow");
    ASSERT_EQ(dialog.List()->GetItemCount(), 1);
    ExpectMatchesGolden("symbol-bar-icons", CaptureSettled(services.bar));
}

} // namespace
