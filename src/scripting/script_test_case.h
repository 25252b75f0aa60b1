/*
 * Builds a disposable installation on disk and a case document on top of it, so that script tests
 * run against real files and a real document. The constructor writes the folders, registers the
 * host, factory, hooks and data folder, and only then creates the document; the destructor takes
 * this down again. A test adds forms and items, writes its scripts, calls Ready, and then looks at
 * the outcome through Global, Run and Logged. The registrations are made through free functions
 * rather than on the document, so only one fixture should be alive at a time.
 */
#pragma once
// The fixture of the script host tests: a temporary installation (system script folder
// with the shipped framework) and formsets folder, a case of the formset "Traffic" with
// forms, an image attachment with its metadata form, the script host factory and the
// script log, all installed for the test's lifetime.
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/appdata_path.h"
#include "document/dossek_doc.h"
#include "document/dossek_doc_host.h"
#include "drawing/drawing.h"
#include "drawing/layer.h"
#include "drawing/workbook.h"
#include "forms/fi_cbox.h"
#include "forms/fi_text.h"
#include "forms/form_item.h"
#include "platform/win32/unicode.h"
#include "scripting/doc_script_mgr.h"
#include "scripting/dossek_script.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wide_path.h"

namespace script_test {

// Binary mode keeps the bytes as they are on disk. If the file cannot be opened the result is
// empty text, not an error.
inline std::string ShippedFramework()
{
    std::ifstream in(std::filesystem::path(VISTREL_TEST_DATA_DIR) / "../../apps/vistrel/install/System/script/framework.lua",
                     std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The head of every formset script of the tests.
inline const char* kScriptHead = "class 'DossekLuaScript' (DossekScript)\nobjDossekScript = DossekLuaScript()\n";

// ScriptCase fills formsets before it registers the host, so the document finds the temporary
// folder from the start.
struct ScriptTestHost : DossekDocHost {
    std::wstring formsets;
    std::wstring GetFormsetsFolder() const override { return formsets; }
};

class ScriptCase {
public:
    // Declared first and so destroyed last: the paths, the host and the document below all depend
    // on this folder.
    TempDir dir{"script_case"};
    std::filesystem::path system, scripts;
    ScriptTestHost host;
    std::unique_ptr<CDossekDoc> doc;
    std::vector<std::pair<int, std::wstring>> log;  // script log lines
    DocScriptOptions options;

    explicit ScriptCase(int forms = 3, bool image = true)
    {
        system = dir.path() / "System" / "script";
        // The folder name is lower case although the document names the formset Traffic.zkvt;
        // Script() writes to this same folder.
        scripts = dir.path() / "Forms" / "traffic" / "Script";
        std::filesystem::create_directories(system);
        std::filesystem::create_directories(scripts);
        dir.Write("System/script/utility.lua", "");
        dir.Write("System/script/framework.lua", ShippedFramework());
        host.formsets = W(dir.path() / "Forms");
        // Debug copies of the scripts go into the case's folder.
        std::filesystem::create_directories(dir.path() / "Data");
        kAppdataPath::SetDataFolderProvider([this] { return W(dir.path() / "Data"); });
        SetDossekDocHost(&host);
        options.systemScriptFolder = W(system);
        // Tight limits let a test with a runaway script finish quickly: 0.3 seconds a call and 32
        // * 1,048,576 = 33,554,432 bytes.
        options.limits.secondsPerCall = 0.3;
        options.limits.memoryBytes = size_t(32) << 20;
        InstallDocScripting(options);
        DocScriptAppHooks hooks;
        hooks.scriptLog = [this](int level, const std::wstring& line) { log.emplace_back(level, line); };
        SetDocScriptAppHooks(hooks);

        // The document is created after everything it may ask for has been registered.
        doc = std::make_unique<CDossekDoc>();
        doc->SetDocPropertyInt(DocPropertyId::DocType, DocType_Case);
        doc->SetDocProperty(DocPropertyId::FormsetFileName, L"Traffic.zkvt");
        // Numbering starts at 1: three forms become "Scene: A-1" to "Scene: A-3", with the formset
        // names Form1 to Form3. With 0 the case has no forms.
        for (int i = 1; i <= forms; ++i)
            AddForm(L"Scene: A-" + std::to_wstring(i), L"Form" + std::to_wstring(i));
        if (image) {
            auto* workbook = new kWrkBk();
            workbook->SetProperty(60, L"{IMAGE-GUID}");
            workbook->SetProperty(82, L"10");
            workbook->SetProperty(17, L"photo.jpg");
            auto* meta = new kDrawing(L"Image Metadata", DgmScale());
            meta->SetProperty(17, L"Image Metadata");
            meta->AddLayer(L"Form Entry");
            workbook->Scenes().AddTail(meta);
            doc->Attachments().InsertAt(workbook, -1);
        }
    }
    ~ScriptCase()
    {
        // The document goes while the host, hooks and log still exist. This has to be explicit:
        // log is declared after doc, so the implicit order would destroy the log first, and the
        // log hook writes to it.
        doc.reset();
        SetDocScriptFactory({});
        SetDocScriptAppHooks({});
        SetDossekDocHost(nullptr);
        kAppdataPath::SetDataFolderProvider(nullptr);
    }
    // The hooks capture this and the registered host is a member, so a copy would leave them
    // pointing at the first object.
    ScriptCase(const ScriptCase&) = delete;
    ScriptCase& operator=(const ScriptCase&) = delete;

    // The name goes into the drawing and its property 17, the name in the formset into property
    // 1003. The "Form Entry" layer is the one Add looks up, so a form passed to Add needs it.
    kDrawing* AddForm(const std::wstring& name, const std::wstring& nameInFormset)
    {
        auto* form = new kDrawing(name, DgmScale());
        form->SetPropertyInt(82, SceneType_Form);
        form->SetProperty(17, name);
        form->SetProperty(1003, nameInFormset);
        form->AddLayer(L"Form Entry");
        doc->GetWorkbook()->Scenes().AddTail(form);
        return form;
    }
    std::vector<kDrawing*> Forms() { return doc->GetWorkbook()->GetForms(); }
    // T needs a constructor taking a rectangle and a name. Every item gets the same rectangle, so
    // tests should tell items apart by name, not by place.
    template <class T>
    T* Add(kDrawing* form, const std::wstring& name)
    {
        auto* item = new T(WorldRect{0, 1000, 4000, 0}, name);
        form->FindLayer(L"Form Entry")->AddShape(item, false);
        return item;
    }
    // Built from raw pointers into the case, so use the result only while the case is alive.
    std::shared_ptr<kParentResources> Res(kDrawing* form)
    {
        return std::make_shared<kParentResources>(doc.get(), doc->GetWorkbook(), form, nullptr, nullptr);
    }

    // Writes a formset script file.
    void Script(const std::string& name, const std::string& text) { dir.Write("Forms/traffic/Script/" + name, text); }
    // Sets the case's scripts up; the host afterwards.
    CDocScriptMgr* Ready()
    {
        // Scripts have to be written with Script() before this call.
        doc->EnsureScriptReady();
        return Mgr();
    }
    // Null when the document has no script host or one of another class. Global copes with that,
    // but Run uses the result directly and so needs Ready first.
    CDocScriptMgr* Mgr() { return dynamic_cast<CDocScriptMgr*>(doc->GetScriptMgr()); }

    // A global of the script state as text.
    std::string Global(const char* name)
    {
        CDocScriptMgr* mgr = Mgr();
        if (!mgr || !mgr->HasState())
            return "<no state>";
        lua_State* L = mgr->L();
        // Leaves one value on the Lua stack, which the pop below removes, so probing does not
        // disturb the stack. An unset global reads "nil", just as the string "nil" does.
        LuaBind::GetGlobalRaw(L, name);
        std::string text = lua_isnil(L, -1) ? "nil" : LuaBind::ToText(L, -1);
        lua_pop(L, 1);
        return text;
    }
    // Runs Lua text in the case's state (test probes); the error text or "".
    std::string Run(const std::string& text)
    {
        std::string error;
        // In Lua a chunk name that starts with "=" is shown as it stands, without the sign, so
        // messages name the chunk probe.
        Mgr()->Sandbox()->RunText(text, "=probe", error);
        return error;
    }
    // Matches part of a line, case-sensitively, and ignores the level.
    bool Logged(const std::wstring& part) const
    {
        for (const auto& [level, line] : log)
            if (line.find(part) != std::wstring::npos)
                return true;
        return false;
    }
};

}  // namespace script_test
