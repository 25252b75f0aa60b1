/*
 * Builds small forms out of rows, text items and rule lines, and wraps them in a world ready for
 * row tests. The Add helpers place shapes straight on a form's layers, which must already exist
 * because the lookup result is used unchecked. RowWorld registers the master, fills its own form
 * with the same content and links the rows; tests then find shapes by key or name and compare
 * snapshots.
 */
#pragma once
// A small formset for the row tests: the form "Crash" with a repeating row
// "Vehicle" (key 0; a text item "Make" and a rule line) above a plain row "Notes"
// (key 1; a text item "Note"), each 1000 units high and 10000 wide. The formset
// master serves fresh copies of the same form.
#include <memory>
#include <vector>

#include "forms/fe_item.h"
#include "forms/fi_form_row.h"
#include "forms/fi_text.h"
#include "forms/form_test_world.h"

namespace row_test {

inline constexpr int32_t kRowHeight = 1000;

inline fiFormRow* AddRow(kDrawing& form, const std::wstring& key, const std::wstring& name, int32_t top,
                         int32_t type, int32_t height = kRowHeight, int32_t left = 0, int32_t right = 10000)
{
    auto* row = new fiFormRow(WorldRect{left, top, right, top - height}, name);
    row->SetProperty(RowProp::RowKey, key);
    row->SetPropertyInt(RowProp::FormRowType, type);
    row->SetProperty(RowProp::FormsetXmlPath, name);
    form.FindLayer(L"Form Entry")->AddShape(row, false);
    row->SaveFormsetValues();
    // Written again so that the path equals the row's name whatever SaveFormsetValues did to it.
    row->SetProperty(RowProp::FormsetXmlPath, name);
    return row;
}

inline fiText* AddText(kDrawing& form, const std::wstring& key, const std::wstring& name, int32_t top,
                       const std::wstring& text = {}, int32_t height = 800)
{
    // An 800 high text at top 0 spans -100 to -900, leaving 100 free on both sides in a 1000 high
    // row; a 200 high one spans -10 to -210.
    const int32_t inset = height >= 800 ? 100 : 10;
    auto* item = new fiText(WorldRect{100, top - inset, 4000, top - inset - height}, name);
    item->SetProperty(RowProp::RowKey, key);
    item->SetProperty(ItemProp::XmlPath, name);
    if (!text.empty())
        item->SetText(nullptr, {}, text);
    form.FindLayer(L"Form Entry")->AddShape(item, false);
    item->SaveFormsetValues();
    return item;
}

inline kShape* AddLine(kDrawing& form, const std::wstring& key, int32_t y)
{
    // The line sits just above y: for y = -1000 it spans -990 to -1000, inside the bottom edge of
    // the first row.
    auto* line = new kCfWrap(WorldRect{0, y + 10, 10000, y});
    line->SetProperty(RowProp::RowKey, key);
    form.FindLayer(L"Form Lines")->AddShape(line, false);
    line->SaveFormsetValues();
    return line;
}

inline void BuildCrashForm(kDrawing& form)
{
    if (!form.FindLayer(L"Form Entry"))
        form.AddLayer(L"Form Entry");
    if (!form.FindLayer(L"Form Lines"))
        form.AddLayer(L"Form Lines");
    AddRow(form, L"0", L"Vehicle", 0, 10);
    AddText(form, L"0", L"Make", 0);
    AddLine(form, L"0", -kRowHeight);
    AddRow(form, L"1", L"Notes", -kRowHeight, 0);
    AddText(form, L"1", L"Note", -kRowHeight);
}

class RowWorld : public form_test::World {
public:
    kDrawing* form = nullptr;

    RowWorld()
    {
        // Makes a new drawing on each call, so changes to one copy never show in the next.
        globals.masterForms[L"Crash"] = [] {
            auto d = std::make_unique<kDrawing>(L"Crash", DgmScale(2, 2, 48.0, 100));
            BuildCrashForm(*d);
            return d;
        };
        form = AddForm(L"Crash page", L"Crash");
        BuildCrashForm(*form);
        Link();
    }
    kLayer& Entry() { return *form->FindLayer(L"Form Entry"); }
    kLayer& Lines() { return *form->FindLayer(L"Form Lines"); }
    // The constructor calls this once its rows exist; a test that adds rows later has to call it
    // again to have them linked.
    void Link()
    {
        auto res = Res(form);
        Entry().LinkFormRows(&res);
    }
    fiFormRow* Row(const std::wstring& key) { return dynamic_cast<fiFormRow*>(Entry().FindRowByKey(CRowKey(key))); }
    formItem* Item(const std::wstring& name)
    {
        return dynamic_cast<formItem*>(Entry().FindShapeByName(name));
    }
    // Every shape of the form as (layer, id, key, bounds), for before/after comparisons.
    struct Snap {
        std::wstring layer, key;
        int32_t id;
        WorldRect bounds;
        bool operator==(const Snap&) const = default;
    };
    // Entries follow layer and shape order, so a mere reordering of shapes also makes two
    // snapshots differ.
    std::vector<Snap> Snapshot()
    {
        std::vector<Snap> out;
        for (kLayer* l : form->GetLayers())
            for (kShape* s : l->GetShapes().Shapes())
                out.push_back({l->GetName(), s->GetProperty(RowProp::RowKey), s->GetId(), s->GetBounds()});
        return out;
    }
};

} // namespace row_test
