// What the form layout family installs: the "*kFormLayout" sample and the builder of
// form rows that a form drawing asks for before its formset is saved.
#include "core/text_util.h"
#include "drawing/drawing.h"
#include "drawing/layer.h"
#include "forms/fe_item.h"
#include "forms/fi_form_row.h"
#include "lines/ln_symb.h"
#include "shapes/broadcast.h"
#include "structures/form_layout.h"

namespace {

// Two level rules joined by an upright one on the left.
std::vector<kShape*> FormLayoutSamples(const std::wstring& kind, kLayer&, kToolContext&)
{
    if (!GlobalUtil::EqualsNoCase(kind, L"kFormLayout"))
        return {};
    auto* layout = new kFormLayout();
    layout->Network.AddTail(new flLine(SPoint(0, 0), SPoint(8000, 0)));
    layout->Network.AddTail(new flLine(SPoint(0, 6000), SPoint(8000, 6000)));
    layout->Network.AddTail(new flLine(SPoint(0, 0), SPoint(0, 6000)));
    layout->GetStyle().SetLineWeight(100);
    layout->PropagateStyle();
    return {layout};
}

bool BuildFormLayoutRows(kShape& shape, std::vector<kShape*>& rows)
{
    auto* layout = dynamic_cast<kFormLayout*>(&shape);
    if (!layout)
        return false;
    // Tags without a name take theirs from the table before the rows copy it.
    kBroadcastResources record;
    layout->Ntfy_Broadcast(std::wstring(BroadcastCode::FormsetPreSav), L"", record);
    std::vector<fiFormRow*> built;
    layout->BuildRows(built);
    rows.insert(rows.end(), built.begin(), built.end());
    return true;
}

const bool kFormLayoutsInstalled = [] {
    kLayer::AddSampleShapeMaker(FormLayoutSamples);
    kDrawing::SetFormLayoutRowBuilder(BuildFormLayoutRows);
    return true;
}();

} // namespace

void InstallFormLayoutTools()
{
    (void)kFormLayoutsInstalled;
    kDrawing::SetFormLayoutRowBuilder(BuildFormLayoutRows);
}
