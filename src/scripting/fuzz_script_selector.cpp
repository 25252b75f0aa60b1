// Selectors, flag texts, regular expressions, validation and table XML from a script,
// on a fixed case of two forms. The first byte chooses what the rest of the input is.
#include <cstdint>
#include <memory>
#include <regex>
#include <string>

#include "document/dossek_doc.h"
#include "drawing/layer.h"
#include "drawing/workbook.h"
#include "forms/fi_cbox.h"
#include "forms/fi_combo.h"
#include "forms/fi_text.h"
#include "scripting/doc_script_mgr.h"
#include "scripting/dossek_script.h"

namespace {

// Runs arbitrary bytes through the script host against one small document kept in memory. The
// constructor builds two forms of three items each, then the script manager, and last loads a Lua
// handler that returns the global answer. LLVMFuzzerTestOneInput uses that one case for each
// input, so what one input changes is still there for the next.
struct FuzzScriptCase {
    CDossekDoc doc;
    std::unique_ptr<CDocScriptMgr> mgr;
    kDrawing* form = nullptr;
    fiText* text = nullptr;

    FuzzScriptCase()
    {
        doc.SetDocPropertyInt(DocPropertyId::DocType, DocType_Case);
        for (const wchar_t* name : {L"Report", L"Vehicle"}) {
            auto* f = new kDrawing(name, DgmScale());
            f->SetPropertyInt(82, SceneType_Form);
            f->SetProperty(17, name);
            f->SetProperty(1003, name);
            kLayer* layer = f->AddLayer(L"Form Entry");
            auto* t = new fiText(WorldRect{0, 1000, 4000, 0}, L"vehicle[1]:plate");
            t->SetText(nullptr, {}, L"ABC");
            layer->AddShape(t, false);
            layer->AddShape(new fiCBox(WorldRect{0, 1000, 4000, 0}, L"belt"), false);
            layer->AddShape(new fiCombo(WorldRect{0, 1000, 4000, 0}, L"make"), false);
            doc.GetWorkbook()->Scenes().AddTail(f);
            // Only the first form, Report, and its text item are kept for the calls that need a
            // form; Vehicle is reached only through the workbook.
            if (!form) {
                form = f;
                text = t;
            }
        }
        DocScriptOptions options;
        // One second instead of the default ten, so an input that keeps a script busy ends soon.
        options.limits.secondsPerCall = 1;
        mgr = std::make_unique<CDocScriptMgr>(doc, options);
        mgr->BuildConstantTables();
        mgr->InstantiateScript(L"objDossekScript = DossekScript.new()\n"
                               L"function DossekScript.EventHandler(self, code, a, b, item, handler) return answer end\n");
    }
    std::shared_ptr<kParentResources> Res()
    {
        return std::make_shared<kParentResources>(&doc, doc.GetWorkbook(), form, nullptr, nullptr);
    }
};

FuzzScriptCase& FuzzCase()
{
    // Built on the first non-empty input and never deleted, so its destructors do not run at exit.
    static FuzzScriptCase* c = new FuzzScriptCase;
    return *c;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    FuzzScriptCase& c = FuzzCase();
    CDossekScript* script = c.mgr->GetScriptObject();
    if (!script)
        return 0;
    // size is at least 1 here, so size - 1 cannot wrap; a one-byte input gives an empty text.
    const std::string input(reinterpret_cast<const char*>(data + 1), size - 1);
    // A fixed selector for cases 1 and 7, where the input is tried as the flag text instead.
    const std::string fixed = "<s><formfilter><name>Report</name></formfilter><itemfilter><type>formitem</type></itemfilter></s>";
    lua_State* L = c.mgr->L();
    try {
        // The remainder maps any byte to an operation: 13 gives 5, the table XML, and 7 is the
        // only remainder left for default.
        switch (data[0] % 8) {
        case 0:
            script->DossekItemGetProperty(input, 17);
            break;
        case 1:
            script->DossekItemGetFlag(fixed, input);
            break;
        case 2:
            script->DossekItemSetProperty(input, 19, "x");
            break;
        case 3:
            script->DossekItemSetTextValue(input, "value");
            script->DossekItemSetCombo(input, "c");
            script->DossekItemEmpty(input);
            break;
        case 4: {
            LuaBind::PushText(L, input);
            // Pops the text again, so these two calls leave the Lua stack level from one input to
            // the next.
            LuaBind::SetGlobalRaw(L, "answer");
            std::wstring message;
            c.mgr->ValidateItem(c.Res(), *c.text, L"v", message);
            break;
        }
        case 5:
            LuaBind::PushText(L, input);
            LuaBind::SetGlobalRaw(L, "answer");
            c.mgr->GetTable(c.Res(), L"T");
            break;
        case 6:
            c.mgr->SetGlobalTableFromXml(input, "resultset");
            break;
        default:
            script->EventRegister(input, 7, "h");
            script->DossekItemSetFlag(fixed, input, true);
            break;
        }
    } catch (const std::regex_error&) {
        // An invalid expression: a Lua error of the calling script.
    }
    return 0;
}
