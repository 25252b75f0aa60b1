// The script host's overhead.
//
// Item events: 100,000 events through CDocScriptMgr::RaiseItemEvent to a handler that
// returns a short text, beside the same handler called by a bare lua_pcall.
// Setting a property by name: DossekItemSetProperty with a name selector on a form of
// 5,000 items (each call changes the value), beside kShape::SetProperty on the item.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "document/dossek_doc.h"
#include "drawing/layer.h"
#include "drawing/workbook.h"
#include "forms/fi_text.h"
#include "scripting/doc_script_mgr.h"
#include "scripting/dossek_script.h"

namespace {

constexpr int kEvents = 100000;
constexpr int kItems = 5000;

// The manager is built over doc and declared after it, so it is destroyed first.
struct BenchCase {
    CDossekDoc doc;
    std::unique_ptr<CDocScriptMgr> mgr;
    kDrawing* form = nullptr;
    fiText* first = nullptr;
    fiText* last = nullptr;

    BenchCase()
    {
        doc.SetDocPropertyInt(DocPropertyId::DocType, DocType_Case);
        form = new kDrawing(L"Report", DgmScale());
        form->SetPropertyInt(82, SceneType_Form);
        form->SetProperty(1003, L"Report");
        kLayer* layer = form->AddLayer(L"Form Entry");
        // first ends as item0 and last as item4999, the two items that the benchmarks address
        // directly.
        for (int i = 0; i < kItems; ++i) {
            auto* item = new fiText(WorldRect{0, 1000, 4000, 0}, L"item" + std::to_wstring(i));
            layer->AddShape(item, false);
            if (!first)
                first = item;
            last = item;
        }
        doc.GetWorkbook()->Scenes().AddTail(form);
        DocScriptOptions options;
        mgr = std::make_unique<CDocScriptMgr>(doc, options);
        mgr->BuildConstantTables();
        // The text calls DossekScript.new(), so the class must already exist in the state when it
        // runs. The handler ignores its arguments and returns 'ok', which leaves almost only call
        // overhead to measure.
        mgr->InstantiateScript(L"objDossekScript = DossekScript.new()\n"
                               L"function DossekScript.EventHandler(self, code, a, b, item, handler) return 'ok' end\n");
    }
    std::shared_ptr<kParentResources> Res()
    {
        return std::make_shared<kParentResources>(&doc, doc.GetWorkbook(), form, nullptr, nullptr);
    }
};

// Built on the first call and shared by the benchmarks, so the 5,000 items are created once,
// before a timed loop starts. It is never deleted, so no teardown runs at exit.
BenchCase& Case()
{
    static BenchCase* c = new BenchCase;
    return *c;
}

void BM_RaiseItemEvent(benchmark::State& state)
{
    BenchCase& c = Case();
    auto res = c.Res();
    // One iteration is 100,000 events, so a reported time of 1 ms means 10 ns an event; the item
    // count below gives the rate per event.
    for (auto _ : state)
        for (int i = 0; i < kEvents; ++i)
            benchmark::DoNotOptimize(c.mgr->RaiseItemEvent(7, res, *c.first, L"handler"));
    state.SetItemsProcessed(state.iterations() * kEvents);
}
BENCHMARK(BM_RaiseItemEvent)->Unit(benchmark::kMillisecond);

void BM_BarePcall(benchmark::State& state)
{
    BenchCase& c = Case();
    lua_State* L = c.mgr->L();
    for (auto _ : state)
        for (int i = 0; i < kEvents; ++i) {
            // The class table stays at the bottom of the stack; above it come the function, the
            // object as self and five arguments, matching the six parameters of the handler.
            LuaBind::GetGlobalRaw(L, "DossekScript");
            lua_getfield(L, -1, "EventHandler");
            LuaBind::GetGlobalRaw(L, "objDossekScript");
            lua_pushinteger(L, 7);
            lua_pushliteral(L, "Report");
            lua_pushliteral(L, "Report");
            lua_pushliteral(L, "item0");
            lua_pushliteral(L, "handler");
            // Takes the function and its six arguments and leaves one value, on failure an error
            // value instead of the result. With the class table that makes two, hence the pop of
            // 2.
            lua_pcall(L, 6, 1, 0);
            size_t n = 0;
            benchmark::DoNotOptimize(lua_tolstring(L, -1, &n));
            lua_pop(L, 2);
        }
    state.SetItemsProcessed(state.iterations() * kEvents);
}
BENCHMARK(BM_BarePcall)->Unit(benchmark::kMillisecond);

void BM_ItemSetPropertyByName(benchmark::State& state)
{
    BenchCase& c = Case();
    CDossekScript* script = c.mgr->GetScriptObject();
    // Selects item4999, the last one added, so a search in the order of adding has to pass all the
    // others first.
    const std::string selector =
        "<s><formfilter><name>Report</name></formfilter><itemfilter><name>item" + std::to_string(kItems - 1) +
        "</name></itemfilter></s>";
    // Counting up gives each call a value different from the one before; a repeated value might be
    // cheaper to set.
    int n = 0;
    for (auto _ : state)
        script->DossekItemSetProperty(selector, 19, std::to_string(++n));
}
BENCHMARK(BM_ItemSetPropertyByName);

void BM_ShapeSetProperty(benchmark::State& state)
{
    BenchCase& c = Case();
    // The number is turned into text inside the loop here as well, so the two property benchmarks
    // carry a similar cost for it.
    int n = 0;
    for (auto _ : state)
        c.last->SetProperty(19, std::to_wstring(++n));
}
BENCHMARK(BM_ShapeSetProperty);

}  // namespace
