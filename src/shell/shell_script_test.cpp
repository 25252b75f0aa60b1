// A case's scripts as the application installs them: the model's validation, "+name"
// tables and case-name formulas reach the script host and the formula engine.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/edit_table.h"
#include "document/dossek_doc.h"
#include "drawing/layer.h"
#include "drawing/workbook.h"
#include "forms/fi_text.h"
#include "core/fs_path.h"
#include "scripting/doc_script_mgr.h"
#include "shell/doc_template.h"
#include "shell/dossek_app.h"
#include "shell/dossek_formsets.h"
#include "shell/globals_mgr.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wide_path.h"

// Runs one script through three routes: a validation event on an item, a table requested by name,
// and name formulas. The form and its item are placed in the workbook before the script starts,
// because DossekReady attaches its event to an item that must already exist.
TEST(ShellScripts, ValidationTablesAndNameFormulasReachTheirEngines)
{
    TempDir dir("shell_scripts");
    // The script lies under "traffic", while the case names "Traffic.zkvt": the lookup has to drop
    // the extension and bridge the difference in case.
    dir.Write("Forms/traffic/Script/main.lua", R"(
objDossekScript = DossekScript.new()
function DossekScript.DossekReady(self, nameInFormset, formName)
  self:EventRegister("<s><formfilter><context>this</context></formfilter><itemfilter><name>speed</name></itemfilter></s>",
                     tonumber(event.validate), "CheckSpeed")
end
function DossekScript.EventHandler(self, code, nameInFormset, formName, itemName, handler)
  if handler == "CheckSpeed" then
    self:DossekItemGetProperty("<s><formfilter><context>this</context></formfilter><itemfilter><name>speed</name></itemfilter></s>", 19)
    if resultset[1] and resultset[1].result == "fast" then
      return "<r><msg>Speed too high</msg><result>3</result></r>"
    end
    return "<r><result>1</result></r>"
  end
  if handler == "GetTable" and itemName == "Counties" then
    return "<t><ITEM CODE='a'>Adams</ITEM><ITEM CODE='b'>Brown</ITEM><ITEM CODE='c'>Clay</ITEM></t>"
  end
end
)");
    CDossekApp app;
    CGlobalsMgr& globals = app.GetGlobalsMgr();
    globals.GetFormsets().SetFormsFolder(W(dir.path() / "Forms"));

    CDossekDoc doc;
    doc.SetDocPropertyInt(DocPropertyId::DocType, DocType_Case);
    doc.SetDocProperty(DocPropertyId::FormsetFileName, L"Traffic.zkvt");
    auto* form = new kDrawing(L"Report", DgmScale());
    form->SetPropertyInt(82, SceneType_Form);
    form->SetProperty(17, L"Report");
    form->SetProperty(1003, L"Report");
    form->AddLayer(L"Form Entry");
    auto* speed = new fiText(WorldRect{0, 1000, 4000, 0}, L"speed");
    speed->SetProperty(19, L"fast");
    form->FindLayer(L"Form Entry")->AddShape(speed, false);
    doc.GetWorkbook()->Scenes().AddTail(form);

    // Starting the script runs DossekReady, whose EventRegister call leaves the event on the item.
    // The count of event 3 below checks this before validation relies on it.
    ASSERT_TRUE(doc.EnsureScriptReady());
    // The debug copy of the scripts is a temporary file of the data folder: not kept here.
    if (auto* mgr = dynamic_cast<CDocScriptMgr*>(doc.GetScriptMgr()); mgr && !mgr->DebugCopyPath().empty())
        std::filesystem::remove(FileUtil::ToFsPath(mgr->DebugCopyPath()));
    ASSERT_EQ(speed->ScriptEvents().count(3), 1u);
    kParentResources context(&doc, doc.GetWorkbook(), form, nullptr, nullptr);
    std::wstring message;
    EXPECT_FALSE(speed->ValidateValue(&context, message));
    EXPECT_EQ(message, L"Speed too high");
    // The script reads property 19: "fast" returns result 3 with a message and fails, while "slow"
    // returns result 1 and passes.
    speed->SetProperty(19, L"slow");
    EXPECT_TRUE(speed->ValidateValue(&context, message));

    const kEditTable* table = nullptr;
    // The plus sign marks a script table and is not part of the name the handler sees, which is
    // "Counties". Its three ITEM elements give three codes. For "+Nothing" the handler returns
    // nothing, and the lookup fails.
    ASSERT_TRUE(globals.GetDynamicTableByName(context, L"+Counties", table).Succeeded());
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->GetCodes().size(), 3u);
    EXPECT_TRUE(globals.GetDynamicTableByName(context, L"+Nothing", table).Failed());

    std::wstring value, errors;
    EXPECT_TRUE(app.GetDocHost().EvaluateNameFormula(doc, L"=toupper(\"case\")", value, errors)) << errors;
    EXPECT_EQ(value, L"CASE");
    EXPECT_EQ(doc.GetWorkbook()->GetSceneCount(), 1u);  // the temporary form is gone
    std::wstring name;
    // Joining gives "A  B:C". In the formatted name the two spaces become one dash and the colon
    // is dropped, which leaves "A-BC".
    EXPECT_TRUE(doc.FormatDossekName(L"=concat(\"A  B\",\":C\")", name, errors)) << errors;
    EXPECT_EQ(name, L"A-BC");
}

TEST(ShellScripts, ScriptLogLinesReachTheViewsOfScriptlogCases)
{
    // Records the text of message 1882 along with its wParam. The text is copied at once into a
    // string, so the view does not depend on the sender's buffer.
    struct LogView : CDocumentView {
        std::vector<std::pair<WPARAM, std::wstring>> lines;
        LRESULT SendMessage(UINT msg, WPARAM wParam, LPARAM lParam) override
        {
            if (msg == 1882)
                lines.emplace_back(wParam, reinterpret_cast<const wchar_t*>(lParam));
            return 0;
        }
    };
    CDossekApp app;
    if (!app.GetDossekDocTemplate())
        app.CreateDocManager();
    CDossekDocTemplate& documents = *app.GetDossekDocTemplate();
    CDossekDoc* log1 = documents.CreateNewDocument();
    CDossekDoc* log2 = documents.CreateNewDocument();
    CDossekDoc* other = documents.CreateNewDocument();
    ASSERT_TRUE(log1 && log2 && other);
    log1->SetDocProperty(DocPropertyId::FormsetFileName, L"ScriptLog.zkvt");
    // The name matches without its extension and in lower case. "scriptlogs.zkvt" has one letter
    // more and must not match, so the comparison is of the whole name, not its beginning.
    log2->SetDocProperty(DocPropertyId::FormsetFileName, L"scriptlog");
    other->SetDocProperty(DocPropertyId::FormsetFileName, L"scriptlogs.zkvt");
    LogView v1, v2, v3;
    log1->AddView(&v1);
    log2->AddView(&v2);
    other->AddView(&v3);
    // The code 13 travels as wParam, and the line is made of "ERR", the form name and the message,
    // parted by tabs and closed by a line break.
    CDocScriptMgr::LogScriptMessage(13, L"x", L"Form A");
    ASSERT_EQ(v1.lines.size(), 1u);
    EXPECT_EQ(v1.lines[0].first, 13u);
    EXPECT_EQ(v1.lines[0].second, L"ERR\tForm A\tx\r\n");
    EXPECT_EQ(v2.lines.size(), 1u);
    EXPECT_TRUE(v3.lines.empty());
    // The views are local objects that the documents only point to, so they are detached before
    // the documents are released.
    log1->RemoveView(&v1);
    log2->RemoveView(&v2);
    other->RemoveView(&v3);
    app.ReleaseDocuments();
}
