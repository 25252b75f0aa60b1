// Row contents read from implicit XML (remembered rows, copied rows, received cases):
// the input fills a form with a repeating row inside a repeating row, creating
// occurrences as the XML asks, and the form is written back.
#include <cstdint>
#include <memory>
#include <string_view>

#include "forms/fi_cbox.h"
#include "forms/fi_dr_view.h"
#include "forms/form_row_fixture.h"
#include "platform/xml/xml_cursor.h"

namespace {

// Both the form and the master it is matched against come from here, so their row keys agree. The
// dotted key nests Person in row 0, and the box and the view join Person through the same key.
void Build(kDrawing& form)
{
    // One caller passes a drawing made by AddForm and the other a bare kDrawing, so a layer is
    // added only where the drawing lacks it.
    for (const wchar_t* l : {L"Form Entry", L"Form Lines"})
        if (!form.FindLayer(l))
            form.AddLayer(l);
    row_test::AddRow(form, L"0", L"Vehicle", 0, 10, 1000);
    row_test::AddRow(form, L"0.0", L"Person", -100, 10, 800);
    row_test::AddText(form, L"0.0", L"Who", -100, {}, 400);
    auto* box = new fiCBox(WorldRect{5000, -200, 5400, -600}, L"Injured");
    box->SetProperty(RowProp::RowKey, L"0.0");
    box->SetProperty(ItemProp::Group, L"Hurt");
    box->SetProperty(CBoxProp::SelValue, L"Y");
    form.FindLayer(L"Form Entry")->AddShape(box, false);
    box->SaveFormsetValues();
    auto* view = new fiDrView(WorldRect{6000, -200, 9000, -900}, L"Diagram");
    view->SetProperty(RowProp::RowKey, L"0.0");
    form.FindLayer(L"Form Entry")->AddShape(view, false);
    view->SaveFormsetValues();
    row_test::AddRow(form, L"1", L"Notes", -1000, 0, 1000);
    row_test::AddText(form, L"1", L"Note", -1000);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    XmlCursor xml;
    // Input that is not XML, or holds no element, ends the run before the costly world is built.
    // FindElem also leaves the cursor on the root element, which IntoElem needs later.
    if (!xml.SetDocUtf8(std::string_view(reinterpret_cast<const char*>(data), size)) || !xml.FindElem())
        return 0;
    form_test::World world;
    world.globals.masterForms[L"Crash"] = [] {
        auto d = std::make_unique<kDrawing>(L"Crash", DgmScale(2, 2, 48.0, 100));
        Build(*d);
        return d;
    };
    kDrawing* form = world.AddForm(L"Crash page", L"Crash");
    Build(*form);
    auto res = world.Res(form);
    kLayer& entry = *form->FindLayer(L"Form Entry");
    entry.LinkFormRows(&res);
    std::unique_ptr<kDrawing> master = world.globals.CloneFormsetMasterForm(nullptr, L"Crash");
    std::vector<kShape*> rows, items;
    entry.GetFormRowsAndItems(rows, items);
    fiFormRow root(WorldRect{}, L"AllForm");
    root.SetProperty(RowProp::FormsetName, L"AllForm");
    xml.IntoElem();
    root.LoadRowFromImplicitXml(xml, master.get(), res, rows, items, ImplicitXmlOption::kSetUpRows);
    // The load can add occurrences, so the row links and both lists are taken from the layer
    // again; the lists made before it would leave the new shapes out of the output.
    entry.LinkFormRows(&res);
    entry.GetFormRowsAndItems(rows, items);
    XmlCursor out;
    root.StoreRowToImplicitXml(out, &res, rows, {}, items, ImplicitXmlOption::kIdentity | ImplicitXmlOption::kDiagrams);
    // Whatever came in, the written XML must parse; the trap turns a breach into a crash the
    // fuzzer reports.
    if (!out.IsWellFormed())
        __builtin_trap();
    return 0;
}
