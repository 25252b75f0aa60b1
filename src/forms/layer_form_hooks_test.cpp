// What a form's layers do with the forms model behind them.
#include <gtest/gtest.h>

#include <map>

#include "drawing/drawing_ui.h"
#include "forms/fi_cbox.h"
#include "forms/form_row_fixture.h"
#include "shapes/broadcast.h"

using row_test::AddRow;

namespace {
class ClipboardRecorder : public kDrawingUi {
public:
    std::map<uint32_t, std::vector<uint8_t>> clipboard;
    void ShowMessage(const std::wstring&, uint32_t) override {}
    bool SetClipboard(const std::vector<std::pair<uint32_t, std::vector<uint8_t>>>& items) override
    {
        for (const auto& [f, b] : items)
            clipboard[f] = b;
        return true;
    }
};
} // namespace

// The briefing broadcast links the layer's rows first, so repeating rows report their
// own indexes and qualified names.
TEST(LayerFormHooks, BriefingItemsGetLinksTheRowsFirst)
{
    form_test::World w;
    kDrawing* form = w.AddForm(L"F", L"F");
    fiFormRow* first = AddRow(*form, L"0", L"A", 0, 10);
    fiFormRow* second = AddRow(*form, L"1", L"A", -1000, 10);
    for (fiFormRow* r : {first, second})
        r->SetProperty(RowProp::FormsetRowKey, L"0");
    kBroadcastResources record;
    form->FindLayer(L"Form Entry")->Ntfy_Broadcast(std::wstring(BroadcastCode::BriefingItemsGet), L"", record);
    EXPECT_EQ(second->GetPropertyInt(RowProp::RowIndex), 1);
    EXPECT_EQ(second->GetName(), L"A[1]");
}

// "copy fields" lists each item's value as output gives it, not its shown text.
TEST(LayerFormHooks, CopyFieldsListsTheValueText)
{
    form_test::World w;
    kDrawing* form = w.AddForm(L"F", L"F");
    auto* box = w.Add<fiCBox>(form, L"box");
    box->SetProperty(CBoxProp::SelValue, L"Yes");
    box->Exec_FlagSet(6, 0x1, true);
    ASSERT_TRUE(box->IsChecked());
    ClipboardRecorder ui;
    kDrawingUi* old = SetDrawingUi(&ui);
    kToolContext ctx;
    ctx.drawing = form;
    form->FindLayer(L"Form Entry")->Exec_TextCommand(ctx, L"copy fields");
    SetDrawingUi(old);
    const std::vector<uint8_t>& block = ui.clipboard[ClipFormat::Sylk];
    std::wstring text;
    for (size_t i = 0; i + 1 < block.size(); i += 2)
        text += wchar_t(block[i] | block[i + 1] << 8);
    EXPECT_NE(text.find(L"C;Y2;X4;K\"Yes\"\r\n"), std::wstring::npos) << text;
}
