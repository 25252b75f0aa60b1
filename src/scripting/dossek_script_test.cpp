// The script item API: selectors, queries and changes of form items.
#include <gtest/gtest.h>

#include "scripting/script_test_case.h"

using script_test::ScriptCase;
using script_test::kScriptHead;

namespace {

// A case of five forms whose script probes run inside FormReady of the third form.
struct FiveForms : ScriptCase {
    // FormReady calls the global probe only when one is set, so Ready() itself runs no test code
    // and each test can supply its own body later.
    FiveForms() : ScriptCase(5, false)
    {
        Script("main.lua", std::string(kScriptHead) + R"(
function DossekScript.FormReady(self)
  if probe then probe(self) end
end
)");
        Ready();
    }
    // Runs body as probe(self) during FormReady of form n (1-based), or outside any
    // dispatch when n is 0.
    std::string During(int n, const std::string& body)
    {
        // An error here means the body did not compile, and nothing is dispatched then. With n
        // above 0 this is the only error that comes back, since the dispatch adds nothing to it;
        // probes that use assert therefore run with n = 0, where Run returns their failure as
        // text.
        std::string error = Run("probe = function(self) " + body + " end");
        if (!error.empty())
            return error;
        if (n > 0)
            Mgr()->RaiseFormReady(Res(Forms()[size_t(n - 1)]));
        else
            error = Run("probe(objDossekScript)");
        // Clearing probe keeps later FormReady events from running the old body. Other globals,
        // resultset among them, stay, which is what lets Names and RunCollect read them after the
        // call.
        Run("probe = nil");
        return error;
    }
    // The formname fields of resultset joined by ",".
    std::string Names() { return RunCollect("formname"); }
    std::string RunCollect(const char* field)
    {
        // tostring makes booleans and nil joinable. Two records Form1 and Form2 give
        // "Form1,Form2". An empty resultset and a single record with an empty field both give "",
        // so a test that must tell them apart needs a second field or a count.
        Run(std::string("collected = '' for i, r in ipairs(resultset) do collected = collected .. (i > 1 and ',' or '') .. tostring(r.") +
            field + ") end");
        return Global("collected");
    }
};

// The result is put between single quotes in Lua source, so a filter may hold double quotes but no
// single ones, and "<" as a scan value has to be written as an entity to stay XML.
std::string FormSelector(const std::string& filter) { return "<s><formfilter>" + filter + "</formfilter></s>"; }

}  // namespace

// The probe runs in FormReady of form 3, so Form3 is the current form that the scan operators
// compare with and that the context "this" stands for.
TEST(DossekScriptItems, ScanAndLimitAroundTheCurrentForm)
{
    FiveForms c;
    // A fatal check, because without a script object every row below would fail for the same
    // unrelated reason.
    ASSERT_TRUE(c.Mgr()->HasScriptObject());
    struct Row {
        std::string filter;
        const char* names;
    };
    // A limit counts away from the current form when a scan is given: "<" keeps Form1 and Form2,
    // and limit 1 then leaves Form2, the nearer one, not Form1. Without a scan it counts from the
    // first form, so limit 2 gives Form1 and Form2. The limits -2 and x cut nothing. Names compare
    // with case, so form5 finds nothing. The property id is written _1003 because an XML element
    // name cannot begin with a digit.
    const Row rows[] = {
        {"<scan>&lt;</scan>", "Form1,Form2"},
        {"<scan>&lt;</scan><limit>1</limit>", "Form2"},
        {"<scan>&gt;=</scan>", "Form3,Form4,Form5"},
        {"<scan>&gt;</scan><limit>1</limit>", "Form4"},
        {"<scan>&lt;=</scan>", "Form1,Form2,Form3"},
        {"<limit>2</limit>", "Form1,Form2"},
        {"<limit>-2</limit>", "Form1,Form2,Form3,Form4,Form5"},
        {"<limit>x</limit>", "Form1,Form2,Form3,Form4,Form5"},
        {"<context>this</context>", "Form3"},
        {"<context>Entry</context><name>Form4</name>", "Form4"},
        {"<context>forms</context>", ""},
        {"<property><_1003>Form5</_1003></property>", "Form5"},
        {"<name>form5</name>", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.filter);
        EXPECT_EQ(c.During(3, "self:DossekItemGetProperty('" + FormSelector(row.filter) + "', 1003)"), "");
        EXPECT_EQ(c.Names(), row.names);
    }
    // Outside a dispatch "<" keeps every form: there is no current form.
    EXPECT_EQ(c.During(0, "self:DossekItemGetProperty('" + FormSelector("<scan>&lt;</scan>") + "', 1003)"), "");
    EXPECT_EQ(c.Names(), "Form1,Form2,Form3,Form4,Form5");
}

// Each row runs with Form3 as the current form, which gives the scan in the fourth row something
// to exclude.
TEST(DossekScriptItems, GuidFilterReplacesTheOtherFormFilters)
{
    FiveForms c;
    // A scene name counts as a GUID only on a form marked for it; property 60 always.
    c.Forms()[3]->Exec_FlagSet(2, 16, true);
    // Only Form2 carries this value, so a row that answers Form2 can have matched through property
    // 60 alone.
    c.Forms()[1]->SetProperty(60, L"{G2}");
    struct Row {
        std::string filter;
        const char* names;
    };
    // In the fourth row the name asks for Form1, and the scan asks for forms after Form3. Both
    // would rule out Form2, yet Form2 is the answer, so the guid alone decides. Scene A-3 finds
    // nothing because Form3 was not given the flag that Form4 has, and {g2} finds nothing because
    // the comparison respects case.
    const Row rows[] = {
        {"<guid>Scene: A-4</guid>", "Form4"},
        {"<guid>Scene: A-3</guid>", ""},
        {"<guid>{G2}</guid>", "Form2"},
        {"<guid>{G2}</guid><name>Form1</name><limit>0</limit><scan>&gt;</scan>", "Form2"},
        {"<guid>{g2}</guid>", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.filter);
        EXPECT_EQ(c.During(3, "self:DossekItemGetProperty('" + FormSelector(row.filter) + "', 1003)"), "");
        EXPECT_EQ(c.Names(), row.names);
    }
}

// Runs outside any dispatch, so the form is picked by name and a failed assert in a probe comes
// back as the error text.
TEST(DossekScriptItems, QueriesPublishResultRecords)
{
    FiveForms c;
    kDrawing* form = c.Forms()[0];
    fiCBox* box = c.Add<fiCBox>(form, L"seatbelt");
    box->SetProperty(18, L"Belt");
    fiText* text = c.Add<fiText>(form, L"driver");
    // Group 6 with mask 128 is the flag that scripts reach as flag.ReadOnly, which the query
    // further down depends on.
    text->Exec_FlagSet(6, 128, true);
    const std::string item = "<s><formfilter><name>Form1</name></formfilter><itemfilter><name>%s</name></itemfilter></s>";
    // Works on a copy, so item keeps its placeholder for the next call. The 2 is the length of
    // "%s".
    auto sel = [&item](const char* name) {
        std::string s = item;
        s.replace(s.find("%s"), 2, name);
        return s;
    };
    // An unchecked check box answers empty, a checked one its value.
    EXPECT_EQ(c.During(0, "self:DossekItemGetProperty('" + sel("seatbelt") + "', 18)"), "");
    EXPECT_EQ(c.RunCollect("result"), "");
    // An empty result alone could also mean that no record was made; the item name proves that the
    // unchecked box did give one.
    EXPECT_EQ(c.RunCollect("formitem"), "seatbelt");
    box->SetChecked(true);
    EXPECT_EQ(c.During(0, "self:DossekItemGetProperty('" + sel("seatbelt") + "', 18)"), "");
    EXPECT_EQ(c.RunCollect("result"), "Belt");
    // Flags come back as booleans; a flag text without a comma selects nothing.
    EXPECT_EQ(c.During(0, "self:DossekItemGetFlag('" + sel("driver") + "', flag.ReadOnly) "
                          "assert(resultset[1].result == true)"),
              "");
    EXPECT_EQ(c.During(0, "self:DossekItemGetFlag('" + sel("driver") + "', '6') assert(#resultset == 0)"), "");
    // Property id 0 gives no record at all, unlike the unchecked box above, which gives a record
    // with an empty result.
    EXPECT_EQ(c.During(0, "self:DossekItemGetProperty('" + sel("driver") + "', 0) assert(#resultset == 0)"), "");
    // A malformed selector changes nothing and is logged.
    EXPECT_EQ(c.During(0, "self:DossekItemGetProperty('<s><formfilter>', 17) assert(#resultset == 0)"), "");
    // The log line repeats the selector exactly as the script passed it, which lets the script's
    // writer find the bad call.
    EXPECT_TRUE(c.Logged(L"selector is not well formed: <s><formfilter>"));
}

// The modified flag is reset before a step whose effect on it is tested, since it would otherwise
// still be set from an earlier change.
TEST(DossekScriptItems, ChangesMarkTheCaseModifiedOnlyWhenSomethingChanged)
{
    FiveForms c;
    kDrawing* form = c.Forms()[0];
    fiText* text = c.Add<fiText>(form, L"driver");
    text->SetText(nullptr, {}, L"old");
    text->SetProperty(19, L"same");
    const std::string sel = "<s><formfilter><name>Form1</name></formfilter><itemfilter><name>driver</name></itemfilter></s>";
    // Resets whatever the setup of the item did to the flag, so the next check sees only the
    // script's call.
    c.doc->SetModifiedFlag(false);
    // Property 19 already holds "same", so the write is no change and must leave the case
    // unmodified.
    EXPECT_EQ(c.During(0, "self:DossekItemSetProperty('" + sel + "', 19, 'same')"), "");
    EXPECT_FALSE(c.doc->IsModified());
    // The script passes UTF-8 bytes: C3 A9 is one letter and must arrive in the property as the
    // single character U+00E9, not as two.
    EXPECT_EQ(c.During(0, "self:DossekItemSetProperty('" + sel + "', 19, 'caf\xC3\xA9')"), "");
    EXPECT_TRUE(c.doc->IsModified());
    EXPECT_EQ(text->GetProperty(19), L"caf\u00e9");
    // Without an item filter the forms themselves are the items.
    EXPECT_EQ(c.During(0, "self:DossekItemSetProperty('" + FormSelector("<name>Form2</name>") + "', 19, 'form')"), "");
    EXPECT_EQ(c.Forms()[1]->GetProperty(19), L"form");
    // Text values go to text items only, whatever type the selector names.
    const std::string comboSel = "<s><formfilter><name>Form1</name></formfilter><itemfilter><name>driver</name>"
                                 "<type>combo</type></itemfilter></s>";
    // The item is a text item while the selector asks for type combo, so finding "Smith" in it
    // shows that the function overrides the type in the selector.
    EXPECT_EQ(c.During(0, "self:DossekItemSetTextValue('" + comboSel + "', 'Smith')"), "");
    EXPECT_EQ(text->GetText(), L"Smith");
    // Both SetProperty and SetTextValue have changed something by now, so without this reset the
    // check after DossekItemEmpty would prove nothing.
    c.doc->SetModifiedFlag(false);
    EXPECT_EQ(c.During(0, "self:DossekItemEmpty('" + sel + "')"), "");
    EXPECT_EQ(text->GetText(), L"");
    EXPECT_TRUE(c.doc->IsModified());
    // Flags: set, then cleared.
    EXPECT_EQ(c.During(0, "self:DossekItemSetFlag('" + sel + "', flag.ReadOnly, true)"), "");
    EXPECT_NE(text->Qry_Flag(6, 128), 0u);
}

// Five bad selectors go through seven functions, 35 calls in all. Each must log the selector,
// leave the case unmodified and raise no Lua error.
TEST(DossekScriptItems, MalformedSelectorsSelectNothingInEveryFunction)
{
    FiveForms c;
    fiText* text = c.Add<fiText>(c.Forms()[0], L"driver");
    text->SetText(nullptr, {}, L"old");
    // The text, this property and the clear flag are the starting state compared again after all
    // the calls.
    text->SetProperty(19, L"kept");
    const std::string item = "<s><formfilter><name>Form1</name></formfilter><itemfilter><name>driver</name></itemfilter></s>";
    // Drops the three characters of "<s>", so that a start tag with attributes can be put before
    // the same content. Such a selector is then wrong only in its attributes.
    const std::string body = item.substr(3);
    // Unclosed, a second root element or stray text after a selector that would select
    // the item, a repeated attribute, an undeclared entity.
    for (const std::string& sel : {item.substr(0, 20), item + "<s/>", item + "x", "<s a=\"1\" a=\"2\">" + body,
                                   "<s a=\"&foo;\">" + body}) {
        SCOPED_TRACE(sel);
        // The two queries check their own resultset; the five changing functions are judged by the
        // log, the modified flag and the item's final state.
        const char* calls[] = {
            "self:DossekItemGetProperty(sel, 19) assert(#resultset == 0)",
            "self:DossekItemGetFlag(sel, flag.ReadOnly) assert(#resultset == 0)",
            "self:DossekItemSetProperty(sel, 19, 'changed')",
            "self:DossekItemSetFlag(sel, flag.ReadOnly, true)",
            "self:DossekItemSetTextValue(sel, 'new')",
            "self:DossekItemSetCombo(sel, 'a')",
            "self:DossekItemEmpty(sel)",
        };
        for (const char* call : calls) {
            SCOPED_TRACE(call);
            // The same selector is logged by each of the seven calls, so a line left from the
            // previous call would satisfy the check even if this call logged nothing.
            c.log.clear();
            c.doc->SetModifiedFlag(false);
            EXPECT_EQ(c.During(0, "local sel = '" + sel + "' " + call), "");
            EXPECT_TRUE(c.Logged(L"selector is not well formed: " + Unicode::FromUtf8(sel)));
            EXPECT_FALSE(c.doc->IsModified());
        }
    }
    // Looks at the item itself as well, which would reveal a change that failed to mark the case
    // modified.
    EXPECT_EQ(text->GetText(), L"old");
    EXPECT_EQ(text->GetProperty(19), L"kept");
    EXPECT_EQ(text->Qry_Flag(6, 128), 0u);
    // Predefined entities, character references, a comment holding "&" and blanks around
    // the root are well formed.
    const std::string escaped = "  <s a=\"&amp;&lt;&#65;&#x42;\"><!-- & -->" + body + " \t";
    c.log.clear();
    // One record shows that the selector was not just accepted but also still finds the item after
    // the comment and the attribute were parsed.
    EXPECT_EQ(c.During(0, "local sel = '" + escaped + "' self:DossekItemGetProperty(sel, 19) assert(#resultset == 1)"), "");
    EXPECT_FALSE(c.Logged(L"selector is not well formed: " + Unicode::FromUtf8(escaped)));
}

TEST(DossekScriptItems, RegistrationNeedsADispatchOnTheItemsForm)
{
    FiveForms c;
    // Both items have the same name and the selector has no form filter, so only the form of the
    // running event can tell them apart.
    fiText* one = c.Add<fiText>(c.Forms()[0], L"a");
    fiText* two = c.Add<fiText>(c.Forms()[1], L"a");
    const std::string sel = "<s><itemfilter><name>a</name></itemfilter></s>";
    // Outside a dispatch nothing is registered.
    EXPECT_EQ(c.During(0, "self:EventRegister('" + sel + "', 7, 'h')"), "");
    EXPECT_TRUE(one->ScriptEvents().empty());
    // During form 2's event only form 2's item; a second registration replaces the first.
    EXPECT_EQ(c.During(2, "self:EventRegister('" + sel + "', 7, 'h1') self:EventRegister('" + sel + "', 7, 'h2')"), "");
    EXPECT_TRUE(one->ScriptEvents().empty());
    // Handlers are kept by event code, one for each code, so the second call for code 7 leaves h2
    // in place of h1.
    EXPECT_EQ(two->ScriptEvents()[7], L"h2");
    // A selector that selects nothing logs the failure with the index's message.
    EXPECT_EQ(c.During(2, "self:EventRegister('<s><itemfilter><id>999</id></itemfilter></s>', 7, 'h')"), "");
    EXPECT_TRUE(c.Logged(L"Registration failed for handler h; ID selector (999) found no matches"));
    // An invalid regular expression is a Lua error of the calling script.
    EXPECT_NE(c.Run("objDossekScript:DossekItemGetProperty('<s><itemfilter><namematch>(</namematch></itemfilter></s>', 17)"),
              "");
}

TEST(DossekScriptDispatch, CaseManagementEventReachesOnlyFormsWithAHandler)
{
    // Form 2 registers a case-management handler on itself while it is made ready.
    for (const bool registers : {true, false}) {
        // The second pass is the control: with no registration the dispatch must not call the
        // script at all.
        SCOPED_TRACE(registers ? "one form registers" : "no form registers");
        ScriptCase c(3, true);
        // The flag is written into the Lua source as a global, so both passes run the same script.
        // In it, "this" is the form being made ready, and with no item filter the handler is
        // registered on the form itself.
        c.Script("main.lua", std::string(kScriptHead) + "registers = " + (registers ? "true" : "false") + R"(
seen = ""
function DossekScript.DossekReady(self, nameInFormset, formName)
  if registers and nameInFormset == "Form2" then
    self:EventRegister("<s><formfilter><context>this</context></formfilter></s>", tonumber(event.dkmanagement), "OnManage")
  end
end
function DossekScript.DossekEventDispatch(self, nameInFormset, formName, code, handler)
  seen = seen .. nameInFormset .. "|" .. formName .. "|" .. tostring(code) .. "|" .. handler .. ";"
end
)");
        CDocScriptMgr* mgr = c.Ready();
        ASSERT_NE(mgr, nullptr);
        ASSERT_TRUE(mgr->HasScriptObject());
        // event.dkmanagement is text that the script turns into a number; 101 is the code under
        // which the handler is then found.
        EXPECT_EQ(c.Forms()[1]->ScriptEvents().count(101), registers ? 1u : 0u);
        mgr->DispatchCaseManagementEvent();
        // A single entry shows one call for Form2 and none for Form1 or Form3. The order is name
        // in the formset, form name, code, handler.
        EXPECT_EQ(c.Global("seen"), registers ? "Form2|SceneA2|101|OnManage;" : "");
        // The busy state must end with the dispatch, whether or not a handler was called.
        EXPECT_FALSE(mgr->IsBusy());
    }
}

TEST(DossekScriptDispatch, ThisSelectsNothingOnceTheEventHasReturned)
{
    ScriptCase c(1, false);
    // Both functions share the one local sel, so the different counts inside and outside can come
    // only from the current form, not from the selector.
    c.Script("main.lua", std::string(kScriptHead) + R"(
local sel = "<s><formfilter><context>this</context></formfilter><itemfilter><name>speed</name></itemfilter></s>"
function DossekScript.EventHandler(self, code, nameInFormset, formName, itemName, handler)
  self:DossekItemGetProperty(sel, 17)
  inside = #resultset
  return "done"
end
function after()
  objDossekScript:DossekItemGetProperty(sel, 17)
  return #resultset
end
)");
    CDocScriptMgr* mgr = c.Ready();
    ASSERT_NE(mgr, nullptr);
    kDrawing* form = c.Forms()[0];
    fiText* speed = c.Add<fiText>(form, L"speed");
    // The text returned by the Lua handler travels back as the result of RaiseItemEvent.
    EXPECT_EQ(mgr->RaiseItemEvent(7, c.Res(form), *speed, L"h"), L"done");
    EXPECT_EQ(c.Global("inside"), "1");
    EXPECT_EQ(c.Run("outside = after()"), "");
    EXPECT_EQ(c.Global("outside"), "0");
    // Form and item id are set for one call only. A form left here would let later script calls
    // select through "this" as if the event were still running.
    EXPECT_EQ(mgr->GetScriptObject()->CurrentForm(), nullptr);
    EXPECT_EQ(mgr->GetScriptObject()->CurrentItemId(), 0u);
}

TEST(DossekScriptDispatch, ScriptWithoutHandlersAnswersEmptyText)
{
    ScriptCase c(2, true);
    // The script holds only the common head and defines no handlers, so each call below meets a
    // missing function.
    c.Script("main.lua", kScriptHead);
    CDocScriptMgr* mgr = c.Ready();
    ASSERT_NE(mgr, nullptr);
    ASSERT_TRUE(mgr->HasScriptObject());
    kDrawing* form = c.Forms()[0];
    fiText* item = c.Add<fiText>(form, L"x");
    mgr->RaiseFormReady(c.Res(form));
    mgr->RaiseFormPrint(c.Res(form));
    mgr->RaiseUpdateLoc(c.Res(form));
    mgr->DispatchCaseManagementEvent();
    EXPECT_EQ(mgr->RaiseItemEvent(7, c.Res(form), *item, L"h"), L"");
    EXPECT_EQ(mgr->GetTable(c.Res(form), L"Counties"), L"");
    // A value other than empty shows that validation without a handler leaves the caller's message
    // alone instead of clearing it.
    std::wstring message = L"kept";
    EXPECT_EQ(mgr->ValidateItem(c.Res(form), *item, L"h", message), 0);
    EXPECT_EQ(message, L"kept");
    EXPECT_FALSE(mgr->IsBusy());
    EXPECT_EQ(mgr->GetScriptObject()->CurrentForm(), nullptr);
    // Searches everything logged since the case was set up: a missing handler is a normal state
    // and must not be reported as a failed call.
    for (const auto& [level, line] : c.log)
        EXPECT_EQ(line.find(L"Failed during invocation"), std::wstring::npos) << Unicode::ToUtf8(line);
}
