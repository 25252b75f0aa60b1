// What the layers of a drawing ask of the forms model: pictures that take the place of
// evidence links get the links' rectangles as their figures, and the typed layer
// commands get their form item samples and the items' value texts.
#include "drawing/layer.h"
#include "figures/cf_wrap.h"
#include "figures/closed_figures.h"
#include "forms/fi_btn.h"
#include "forms/fi_cbox.h"
#include "forms/fi_combo.h"
#include "forms/fi_evid_link.h"
#include "forms/fi_form_row.h"
#include "forms/fi_highlight_rgn.h"
#include "forms/fi_lt_seq.h"
#include "forms/fi_text.h"

namespace {
std::vector<kShape*> SampleItems(const std::wstring& kind, kLayer&, kToolContext&)
{
    auto is = [&](const wchar_t* k) { return EqualsNoCase(kind, std::wstring(k)); };
    const WorldRect big{0, 0, 14400, -14400}, line{0, 0, 1440, -250}, box{0, 0, 1440, -1440};
    kShape* item = nullptr;
    if (is(L"fiLtSeq")) {
        item = new fiLtSeq(big, L"LtSeq1");
        item->Exec_FlagSet(ItemFlag::kGroup, ItemFlag::MouseResponsive, true);  // clicks reach it in form entry
    } else if (is(L"fiHighlightRgn")) {
        item = new fiHighlightRgn(line, L"item");
    } else if (is(L"fiFormRow")) {
        item = new fiFormRow(line, L"RowManager");
    } else if (is(L"fiText")) {
        item = new fiText(line, L"text1");
        item->Exec_FlagSet(6, 0x2000, true);  // spell check
    } else if (is(L"fiCBox")) {
        item = new fiCBox(box, L"cbox1");
    } else if (is(L"fiCombo")) {
        item = new fiCombo(big, L"Combo1");
    } else if (is(L"fiEvidLink")) {
        item = new fiEvidLink(big, L"EvidLink1");
    } else if (is(L"fiBtn")) {
        item = new fiBtn(big, L"Btn");
    }
    return item ? std::vector<kShape*>{item} : std::vector<kShape*>{};
}
} // namespace

void InstallLayerFormHooks()
{
    kLayer::SetPictureFitter([](kShape& picture, const WorldRect& rect) {
        kCfWrap* wrap = picture.Qry_AsFigureWrap();
        if (!wrap)
            return false;
        wrap->SetFigure(new cfRect(rect));
        return true;
    });
    kLayer::SetFormValueText([](const kShape& shape) {
        const auto* item = dynamic_cast<const formItem*>(&shape);
        return item ? item->GetDataText() : shape.GetText();
    });
    static bool samples = false;
    if (!samples) {
        kLayer::AddSampleShapeMaker(SampleItems);
        samples = true;
    }
}

namespace {
const bool kLayerFormHooksInstalled = [] {
    InstallLayerFormHooks();
    return true;
}();
} // namespace
