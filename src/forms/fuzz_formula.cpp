// Parses arbitrary text as a formula on a fixed form and evaluates it. After the
// first line break comes a Format applied to the value; the first byte chooses the
// form's dynamic rows and row count.
#include <cstdint>
#include <string_view>

#include "forms/formula_test_fake.h"
#include "platform/win32/unicode.h"

using namespace formula_fake;

namespace {

// Built once and kept for the whole process, so each run has to take out again the item it adds.
World& FixedWorld()
{
    static World* w = [] {
        auto* world = new World;
        Form& main = world->AddForm(L"Main");
        Form& other = world->AddForm(L"Form2");
        world->AddItem(main, L"Vehicle:Driver:Age", L"41");
        world->AddItem(main, L"A", L"12abc");
        world->AddItem(main, L"B", L"-2147483648");
        world->AddItem(main, L"C", L"1.5");
        world->AddItem(main, L"Date", L"3/5/2021 14:07:09");
        world->AddItem(main, L"X[*]", L"star");
        world->AddItem(main, L"Line[0]", L"1");
        world->AddItem(main, L"Line[1]", L"2");
        world->AddItem(main, L"Sec[2]:Item[0]", L"x");
        // Loop and Loop2 read each other, which gives registration and recalculation a cycle to
        // end.
        world->AddItem(main, L"Loop", {}, L"add(Loop2,1)");
        world->AddItem(main, L"Loop2", {}, L"add(Loop,1)");
        world->AddItem(other, L"Total", L"99");
        kEditTable t(L"T");
        t.AddRow(L"M", L"Male", L"1");
        world->tables[L"T"] = t;
        world->Build();
        return world;
    }();
    return *w;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0 || size > 4096)
        return 0;
    World& w = FixedWorld();
    Form& main = *w.forms[0];
    main.dynamicRows = (data[0] & 1) != 0;
    // Bit 0 turns dynamic rows on. Bit 1 chooses between a count of 0 to 63 from the upper six
    // bits and the huge one: a first byte of 15 gives dynamic rows with 15 >> 2 = 3 rows.
    main.rowCount = (data[0] & 2) ? int32_t(data[0] >> 2) : 2000000000;
    std::wstring text = Unicode::FromUtf8(std::string_view(reinterpret_cast<const char*>(data + 1), size - 1));
    std::wstring format;
    size_t nl = text.find(L'\n');
    if (nl != std::wstring::npos) {
        // Taken before the resize, which cuts this part off.
        format = text.substr(nl + 1);
        text.resize(nl);
    }
    Item& probe = w.AddItem(main, L"Probe:Row:Me", {}, text);
    probe.format = format;
    probe.textCase = L"1";
    std::wstring error;
    // Compiled directly, since Build would clear the records and recompile the whole world.
    probe.tree = CompileFormulaText(text, w.Ctx(main), &probe, error);
    if (probe.tree) {
        // Without these records, typing into A below would not reach the probe.
        probe.tree->RegisterDependencies(w.Ctx(main), probe.id);
        std::wstring value = probe.GetFormulaValue(w.Ctx(main), L"astimestamp");
        std::vector<std::wstring> messages;
        probe.tree->Check(w, messages);
        w.Type(*w.Find(main.id, L"A"), value.substr(0, 64));
    }
    ResolveRelativeItemName(L"A:B:C", text);
    ReplaceFirstRowIndex(text, L"3");
    FormulaTimestamp(text);
    // The probe's records and its index entry go first, while its id can still be read; pop_back
    // then destroys it, which works because AddItem put it last.
    for (auto& f : w.forms)
        for (auto& it : f->items)
            std::erase_if(it->deps, [&](const kDep& d) { return int32_t(d.itemId) == probe.id; });
    w.index.erase((int64_t(main.id) << 32) | uint32_t(probe.id));
    main.items.pop_back();
    return 0;
}
