// The script host on a real case: preparation, events, constant tables, the sandbox.
#include <gtest/gtest.h>

#include <fstream>

#include "core/edit_table.h"
#include "core/fs_path.h"
#include "shapes/broadcast.h"
#include "scripting/script_test_case.h"

using script_test::ScriptCase;
using script_test::kScriptHead;

namespace {

// Binary mode keeps line ends and bytes as they were written. A file that cannot be opened reads
// as empty text, so a search for expected content then fails instead of passing.
std::string ReadFileText(const std::wstring& path)
{
    std::ifstream in(FileUtil::ToFsPath(path), std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace

// The script appends one "name|name" entry to its global for each ready event, so a single string
// comparison checks the count, the order and the cleaned names. The metadata form carries its own
// name in both places instead of a "FormN" number.
TEST(DocScriptMgr, ReadyReachesEveryFormWithCleanedNamesImageMetadataLast)
{
    ScriptCase c;
    c.Script("main.lua", std::string(kScriptHead) + R"(
seen = ""
function DossekScript.DossekReady(self, nameInFormset, formName)
  seen = seen .. nameInFormset .. "|" .. formName .. ";"
  LogMsg(log.ERR, formName, nameInFormset, 0)
end
)");
    CDocScriptMgr* mgr = c.Ready();
    ASSERT_NE(mgr, nullptr);
    ASSERT_TRUE(mgr->HasScriptObject());
    EXPECT_EQ(c.Global("seen"), "Form1|SceneA1;Form2|SceneA2;Form3|SceneA3;ImageMetadata|ImageMetadata;");
    // LogMsg reaches the script log: level name, source, message.
    EXPECT_TRUE(c.Logged(L"ERR\tForm1\tSceneA1\r\n"));
    // The metadata form was stamped for the script.
    kWrkBk* image = c.doc->Attachments().FindByGuid(L"{IMAGE-GUID}");
    // Asserted because the pointer is used right below.
    ASSERT_NE(image, nullptr);
    kDrawing* meta = image->FindSceneByName(L"Image Metadata");
    // The workbook's GUID is stored on the metadata scene under the same number, 60.
    EXPECT_EQ(meta->GetProperty(60), L"{IMAGE-GUID}");
    EXPECT_EQ(meta->GetProperty(9), L"photo.jpg");
    // The set-up runs once; a refresh raises the ready event again.
    c.doc->EnsureScriptReady();
    // An unchanged length shows that the second EnsureScriptReady raised no event, since each
    // event would have appended an entry.
    EXPECT_EQ(c.Global("seen").size(), std::string("Form1|SceneA1;Form2|SceneA2;Form3|SceneA3;ImageMetadata|ImageMetadata;").size());
    // The flag makes the next EnsureScriptReady raise the events again although the scripts are
    // already prepared.
    c.doc->StateFlags |= CDossekDoc::kScriptRefresh;
    EXPECT_TRUE(c.doc->EnsureScriptReady());
    // Exactly double the length means all four entries were appended again. It also shows that
    // main.lua was not run a second time, because its first line would have reset the text and
    // left the single length.
    EXPECT_EQ(c.Global("seen").size(), 2 * std::string("Form1|SceneA1;Form2|SceneA2;Form3|SceneA3;ImageMetadata|ImageMetadata;").size());
}

// An empty kind lists the entry scenes first and the metadata scenes after them. "Entry" and
// "META" each pick one of the two groups, and an unknown kind gives an empty list, not everything.
TEST(DocScriptMgr, ScriptTablesByKindWithExactMetadataNames)
{
    ScriptCase c(2);
    // Builds an attachment with one scene. Property 60 takes the GUID, 82 the attachment type and
    // 17 the file name; the last is expected on the metadata scene as property 9. The test never
    // deletes the workbook or the scene after putting them into their lists.
    auto attach = [&](const wchar_t* guid, const wchar_t* type, const wchar_t* scene, const wchar_t* file) {
        auto* workbook = new kWrkBk();
        workbook->SetProperty(60, guid);
        workbook->SetProperty(82, type);
        workbook->SetProperty(17, file);
        workbook->Scenes().AddTail(new kDrawing(scene, DgmScale()));
        c.doc->Attachments().InsertAt(workbook, -1);
    };
    // A file attachment before the images: images still come first.
    attach(L"{FILE-GUID}", L"11", L"Attachment Metadata", L"notes.pdf");
    // An image whose scene name differs only in case. It appears in none of the expected lists, so
    // metadata scenes are matched by their exact name.
    attach(L"{LOWER-GUID}", L"10", L"image metadata", L"lower.jpg");
    const struct {
        const wchar_t* kind;
        std::vector<std::wstring> names;
    } cases[] = {
        {L"", {L"Scene: A-1", L"Scene: A-2", L"Image Metadata", L"Attachment Metadata"}},
        {L"Entry", {L"Scene: A-1", L"Scene: A-2"}},
        {L"META", {L"Image Metadata", L"Attachment Metadata"}},
        {L"forms", {}},
    };
    for (const auto& k : cases) {
        // A new vector per kind, so that entries of one query cannot show up in the next.
        std::vector<std::shared_ptr<kParentResources>> table;
        c.doc->GetScriptTable(k.kind, table);
        std::vector<std::wstring> names;
        for (const auto& entry : table) {
            auto* scene = dynamic_cast<kDrawing*>(entry->drawing);
            // An entry that has no scene, or that belongs to another document, becomes "?" and so
            // fails the comparison below.
            names.push_back(scene && entry->document == c.doc.get() ? scene->GetName() : L"?");
        }
        // Comparing the vectors checks the order as well as the content.
        EXPECT_EQ(names, k.names) << Unicode::ToUtf8(k.kind);
    }
    // The metadata scene of the file attachment was stamped for the script.
    kDrawing* meta = c.doc->Attachments().FindByGuid(L"{FILE-GUID}")->FindSceneByName(L"Attachment Metadata");
    // Workbook property 60 arrives as scene property 60, the scene's own name as 1003, and
    // workbook property 17 as scene property 9.
    EXPECT_EQ(meta->GetProperty(60), L"{FILE-GUID}");
    EXPECT_EQ(meta->GetProperty(1003), L"Attachment Metadata");
    EXPECT_EQ(meta->GetProperty(9), L"notes.pdf");
}

// Each script appends its letter to one global, so the final text records which files ran and in
// which order. The "_" file would leave its mark in that text, and notes.txt would overwrite it.
TEST(DocScriptMgr, FilesLoadInNameOrderWithoutUnderscoreFilesAndTextRules)
{
    ScriptCase c(1, false);
    c.Script("b.lua", "order = (order or '') .. 'b'\n");
    c.Script("A.lua", "order = (order or '') .. 'A'\n");
    // The extension is in capitals and the line ends with CR LF; the file must still be loaded.
    c.Script("c.LUA", "order = (order or '') .. 'c'\r\n");
    c.Script("_skip.lua", "order = (order or '') .. '_'\n");
    c.Script("notes.txt", "order = 'txt'\n");
    // Windows-1252 bytes, a byte-order mark and CR LF line ends.
    c.Script("d.lua", "\xEF\xBB\xBFtext1252 = 'caf\xE9'\r\n" + std::string(kScriptHead));
    CDocScriptMgr* mgr = c.Ready();
    ASSERT_NE(mgr, nullptr);
    EXPECT_TRUE(mgr->HasScriptObject());
    // A.lua, b.lua and c.LUA ran in this order; d.lua does not touch the global.
    EXPECT_EQ(c.Global("order"), "Abc");
    // The single byte E9 becomes the two UTF-8 bytes C3 A9. The byte-order mark at the start of
    // the file therefore does not force the rest to be read as UTF-8.
    EXPECT_EQ(c.Global("text1252"), "caf\xC3\xA9");
    // The debug copy holds the text with the class declaration replaced.
    EXPECT_EQ(mgr->DebugCopyPath().rfind(W(c.dir.path() / "Data"), 0), 0u);
    // The path was checked to begin with the case's Data folder, as rfind from position 0 finds a
    // match only at the start.
    const std::string copy = ReadFileText(mgr->DebugCopyPath());
    EXPECT_NE(copy.find("DossekLuaScript = {}"), std::string::npos);
    // The declaration must be gone, not merely followed by its replacement.
    EXPECT_EQ(copy.find("class 'DossekLuaScript' (DossekScript)"), std::string::npos);
}

// Every row breaks the preparation in a different way, but the outcome is the same: the manager
// exists, has no script object, logs the specific cause and then a line naming the formset.
TEST(DocScriptMgr, FailedPreparationsLeaveTheCaseWithoutScripts)
{
    struct Row {
        const char* name;
        std::string script;
        // A fragment that must occur in the log, not a whole line.
        const wchar_t* logged;
    };
    const Row rows[] = {
        {"no object", "x = 1\n", L"Unable to instantiate script object"},
        {"syntax error", "function (\n", L"Unable to run script:"},
        {"object of another type", "objDossekScript = {}\n", L"Unable to instantiate script object"},
        {"error while running", "error('boom')\n", L"boom"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A new case per row keeps the log and Lua state of one failure from satisfying the checks
        // of the next.
        ScriptCase c(1, false);
        c.Script("main.lua", row.script);
        CDocScriptMgr* mgr = c.Ready();
        // A failed script still leaves a manager, unlike a formset without a usable script folder,
        // which gets none.
        ASSERT_NE(mgr, nullptr);
        EXPECT_FALSE(mgr->HasScriptObject());
        EXPECT_TRUE(c.Logged(row.logged));
        EXPECT_TRUE(c.Logged(L"Unable Instantiate Script for formset: traffic"));
        // No events reach a script that is not ready.
        kShape& item = *c.Add<fiText>(c.Forms()[0], L"a");
        // With no script object the event is answered with empty text and without an error, so
        // callers need no check of their own.
        EXPECT_EQ(mgr->RaiseItemEvent(7, c.Res(c.Forms()[0]), item, L"h"), L"");
    }
}

// The last two names end in the formset that does have scripts. They must be refused as they
// stand, not reduced to their file name and then found.
TEST(DocScriptMgr, CaseWithoutScriptFolderOrWithUnsafeFormsetNameGetsNoHost)
{
    for (const wchar_t* formset : {L"Other.zkvt", L"../traffic.zkvt", L"sub/Traffic.zkvt"}) {
        SCOPED_TRACE(Unicode::ToUtf8(formset));
        ScriptCase c(1, false);
        c.Script("main.lua", kScriptHead);
        // Set before the first EnsureScriptReady, which is the call that looks for the script
        // folder.
        c.doc->SetDocProperty(DocPropertyId::FormsetFileName, formset);
        EXPECT_FALSE(c.doc->EnsureScriptReady());
        EXPECT_EQ(c.doc->GetScriptMgr(), nullptr);
        EXPECT_FALSE(c.doc->GetDocProperty(25).empty());  // the case got its GUID anyway
    }
}

// The constants are text, and Lua never treats "60" and 60 as equal. A script that needs a number
// has to convert it, as the validation test does with tonumber(event.validate).
TEST(DocScriptMgr, ConstantTablesHoldStrings)
{
    ScriptCase c(1, false);
    c.Script("main.lua", kScriptHead);
    ASSERT_NE(c.Ready(), nullptr);
    // Run answers empty text when the chunk finishes and the error text when it does not, so a
    // failed assert shows up in the comparison.
    EXPECT_EQ(c.Run(R"(
assert(flag.IgnoreItem == "2,128", flag.IgnoreItem)
assert(flag.SuppressPrint == "1,8192")
assert(flag.CBoxChecked == "6,1")
assert(prop.Guid == "60" and prop.Guid ~= 60)
assert(prop.Formula == "1103")
assert(event.validate == "3" and event.dkmanagement == "101")
assert(log.FTL == "14" and log.TMG == "0")
assert(val.error == "3")
)"),
              "");
}

// Elements with children become numbered records, and elements with text alone become entries
// under their own name.
TEST(DocScriptMgr, SetGlobalTableFromXmlMakesRecordsAndPlainEntries)
{
    ScriptCase c(1, false);
    c.Script("main.lua", kScriptHead);
    CDocScriptMgr* mgr = c.Ready();
    ASSERT_NE(mgr, nullptr);
    mgr->SetGlobalTableFromXml("<r><a>1</a><b type=\"boolean\">true</b></r><plain>x</plain>"
                               "<r><b type=\"boolean\">True</b><c>True</c></r>",
                               "t");
    // Only records are counted, so the second <r> is t[2] although <plain> stands between the two.
    // A value becomes a boolean only with type="boolean", and then only the exact text "true" is
    // true: "True" gives false in t[2].b, while the untyped c keeps the text "True".
    EXPECT_EQ(c.Run(R"(
assert(t[1].a == "1" and t[1].b == true)
assert(t[2].b == false and t[2].c == "True")
assert(t.plain == "x" and t[3] == nil)
)"),
              "");
    // Blanks are text, plain or in a record; layout between elements is not.
    mgr->SetGlobalTableFromXml("<plain> </plain>\n<r>\n  <a>  </a>\n  <b>x</b>\n</r>\n", "t");
    // The second call replaces the whole table: t[2] from the first list is gone. The blanks
    // inside <a> make a value, but the line breaks and indents around the elements make no
    // entries.
    EXPECT_EQ(c.Run(R"(
assert(t.plain == " ", tostring(t.plain))
assert(t[1] and t[1].a == "  " and t[1].b == "x", tostring(t[1] and t[1].a))
assert(t.r == nil and t[2] == nil)
)"),
              "");
    // An empty list still assigns a table, an empty one. With the global left nil, next(t) would
    // raise an error.
    mgr->SetGlobalTableFromXml("", "t");
    EXPECT_EQ(c.Run("assert(next(t) == nil)"), "");
}

// One EventHandler serves both validation and table lookups and tells them apart by the handler
// name. For a lookup the name is "GetTable" and the item name carries the table's name.
TEST(DocScriptMgr, ItemEventsReachTheHandlerOnceAndValidationReadsTheResult)
{
    ScriptCase c(1, false);
    c.Script("main.lua", std::string(kScriptHead) + R"(
calls = 0
function DossekScript.FormReady(self, nameInFormset, formName)
  self:EventRegister("<s><formfilter><context>this</context></formfilter><itemfilter><name>speed</name></itemfilter></s>",
                     tonumber(event.validate), "CheckSpeed")
end
function DossekScript.EventHandler(self, code, nameInFormset, formName, itemName, handler)
  calls = calls + 1
  if handler == "GetTable" and itemName == "Twice" then return "<t/><t/>" end
  if handler == "GetTable" and itemName == "Trailing" then return "<t/>x" end
  if handler == "GetTable" then
    return "<t><ITEM CODE='a'>Adams</ITEM><ITEM CODE='b'>Brown</ITEM><ITEM CODE='c'>Clay</ITEM></t>"
  end
  if handler == "CheckSpeed" then
    return "<r><msg>Speed too high</msg><result>3</result></r>"
  end
  if handler == "NoMessage" then return "<r><result>1</result></r>" end
  if handler == "TwoRoots" then return "<r><msg>m</msg><result>1</result></r><r/>" end
  if handler == "Trailing" then return "<r><msg>m</msg><result>1</result></r>done" end
  if handler == "SameAttr" then return "<r a='1' a='2'><msg>m</msg><result>1</result></r>" end
  if handler == "Entity" then return "<r><msg>a&nbsp;b</msg><result>1</result></r>" end
  return nil
end
)");
    CDocScriptMgr* mgr = c.Ready();
    ASSERT_NE(mgr, nullptr);
    kDrawing* form = c.Forms()[0];
    // The item has to be on the form before FormReady is raised, since the script's filter looks
    // for an item named "speed" at that moment.
    fiText* speed = c.Add<fiText>(form, L"speed");
    mgr->RaiseFormReady(c.Res(form));
    ASSERT_EQ(speed->ScriptEvents().count(3), 1u);
    // Key 3 is event.validate after tonumber, and the value is the handler name the script
    // registered.
    EXPECT_EQ(speed->ScriptEvents()[3], L"CheckSpeed");

    // Seeded with a marker, so that a message set, cleared or left alone can be told apart.
    std::wstring message = L"old";
    EXPECT_EQ(mgr->ValidateItem(c.Res(form), *speed, L"CheckSpeed", message), 3);
    EXPECT_EQ(message, L"Speed too high");
    message = L"old";
    // A well-formed answer without <msg> clears the message: "old" becomes empty while the result
    // 1 is still read.
    EXPECT_EQ(mgr->ValidateItem(c.Res(form), *speed, L"NoMessage", message), 1);
    EXPECT_EQ(message, L"");
    message = L"kept";
    // The handler returns nil for this name, which is no XML at all. The result is 0 and the
    // message stays as it was, in contrast to the cleared one above.
    EXPECT_EQ(mgr->ValidateItem(c.Res(form), *speed, L"Nothing", message), 0);
    EXPECT_EQ(message, L"kept");
    EXPECT_TRUE(c.Logged(L"result XML is not well formed: "));
    // Two root elements are not well formed either.
    EXPECT_EQ(mgr->ValidateItem(c.Res(form), *speed, L"TwoRoots", message), 0);
    EXPECT_EQ(message, L"kept");
    // The log line carries the complete text the script returned.
    EXPECT_TRUE(c.Logged(L"result XML is not well formed: <r><msg>m</msg><result>1</result></r><r/>"));
    // So are text beside the root, a repeated attribute and an undeclared entity.
    const struct {
        const wchar_t* handler;
        const wchar_t* text;
    } malformed[] = {
        {L"Trailing", L"<r><msg>m</msg><result>1</result></r>done"},
        {L"SameAttr", L"<r a='1' a='2'><msg>m</msg><result>1</result></r>"},
        {L"Entity", L"<r><msg>a&nbsp;b</msg><result>1</result></r>"},
    };
    // Each of these answers holds a message and the result 1, so the expected 0 and the untouched
    // message can only come from refusing the text as a whole.
    for (const auto& m : malformed) {
        SCOPED_TRACE(m.handler);
        EXPECT_EQ(mgr->ValidateItem(c.Res(form), *speed, m.handler, message), 0);
        EXPECT_EQ(message, L"kept");
        EXPECT_TRUE(c.Logged(std::wstring(L"result XML is not well formed: ") + m.text));
    }
    // The item's mark keeps an item out of its own event.
    speed->StateBits |= 0x200000;
    // CheckSpeed would return its XML here; the empty answer shows that the marked item's event
    // did not reach the script.
    EXPECT_EQ(mgr->RaiseItemEvent(3, c.Res(form), *speed, L"CheckSpeed"), L"");
    // Cleared again so that the item takes events as before.
    speed->StateBits &= ~0x200000u;

    // A "+name" table built by the script.
    const std::wstring table = mgr->GetTable(c.Res(form), L"Counties");
    kEditTable edit(L"+Counties");
    // The script's text has to be usable as an edit table, not just be passed through.
    ASSERT_TRUE(edit.LoadFromXml(table).Succeeded());
    // "Counties" is neither "Twice" nor "Trailing", so the script answers with its three ITEM
    // elements.
    EXPECT_EQ(edit.GetCodes().size(), 3u);
    // A malformed table is logged but still returned unchanged, whereas ValidateItem drops a
    // malformed answer.
    EXPECT_EQ(mgr->GetTable(c.Res(form), L"Twice"), L"<t/><t/>");
    EXPECT_TRUE(c.Logged(L"table XML is not well formed: <t/><t/>"));
    EXPECT_EQ(mgr->GetTable(c.Res(form), L"Trailing"), L"<t/>x");
    EXPECT_TRUE(c.Logged(L"table XML is not well formed: <t/>x"));
}

// Each body runs inside an event handler, not while the script loads, so the preparation succeeds
// and the test sees how a running event ends. The same manager must then answer an ordinary event.
TEST(DocScriptMgr, HostileScriptsEndWithAnErrorAndTheCaseGoesOn)
{
    struct Row {
        const char* name;
        const char* body;
        // Empty for a call that is ended by an error. The row that clears its object overrides
        // this: dropping the global and collecting garbage must not take the object from the host,
        // so the handler goes on to return "fine".
        const wchar_t* first = L"";  // what the hostile call answers
    };
    // The loop that catches its own error matters because a limit raised as an ordinary Lua error
    // would be swallowed by pcall and the loop would continue.
    const Row rows[] = {
        {"endless loop", "while true do end"},
        {"endless loop catching its error", "while true do pcall(function() while true do end end) end"},
        {"endless allocation", "local t = {} while true do t[#t + 1] = string.rep('x', 1 << 16) end"},
        {"clears its object", "objDossekScript = nil collectgarbage() collectgarbage()", L"fine"},
        {"os.exit", "os.exit(3)"},
        {"os.execute", "os.execute('touch /tmp/vistrel_script_escape')"},
        {"io", "io.open('/etc/passwd')"},
        {"loadfile", "loadfile('/etc/passwd')"},
        {"dofile", "dofile('/etc/passwd')"},
        {"require of a library", "require('io')"},
        {"require of a path", "require('../../../../etc/passwd')"},
        {"package.loadlib", "package.loadlib('libc.so.6', 'system')"},
        {"binary chunk", "load(string.dump(function() end))"},
        {"binary chunk text", "assert(load('\\27Lua'))"},
        {"debug", "debug.sethook()"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A new case per row, so time or memory used up by one body does not count against the
        // next.
        ScriptCase c(1, false);
        // The body is reached only for the handler name "bad"; every other name goes straight to
        // "fine".
        c.Script("main.lua", std::string(kScriptHead) + "function DossekScript.EventHandler(self, code, a, b, item, handler)\n"
                                                        "  if handler == 'bad' then " +
                                 row.body + " end\n  return 'fine'\nend\n");
        CDocScriptMgr* mgr = c.Ready();
        ASSERT_NE(mgr, nullptr);
        ASSERT_TRUE(mgr->HasScriptObject());
        kDrawing* form = c.Forms()[0];
        fiText* item = c.Add<fiText>(form, L"x");
        EXPECT_EQ(mgr->RaiseItemEvent(7, c.Res(form), *item, L"bad"), row.first);
        // The busy mark must be released on the error path too. If it stayed set, later events
        // would be dropped without a word.
        EXPECT_FALSE(mgr->IsBusy());
        EXPECT_EQ(mgr->RaiseItemEvent(7, c.Res(form), *item, L"good"), L"fine");
    }
    // The os.execute row would have created this file.
    EXPECT_FALSE(std::filesystem::exists("/tmp/vistrel_script_escape"));
}

// FormReady never returns, so both raises run into the time limit, but only the first may write a
// line.
TEST(DocScriptMgr, LimitsAreLoggedOnce)
{
    ScriptCase c(1, false);
    c.Script("main.lua", std::string(kScriptHead) + "function DossekScript.FormReady() while true do end end\n");
    CDocScriptMgr* mgr = c.Ready();
    ASSERT_NE(mgr, nullptr);
    mgr->RaiseFormReady(c.Res(c.Forms()[0]));
    mgr->RaiseFormReady(c.Res(c.Forms()[0]));
    int lines = 0;
    for (const auto& [level, line] : c.log)
        lines += line.find(L"time limit") != std::wstring::npos;
    // The loop adds 1 for each line containing "time limit", so a line per raise would give 2.
    EXPECT_EQ(lines, 1);
}

// The same call is made from inside a handler and from outside, to show that only the busy state
// decides whether events are raised.
TEST(DocScriptMgr, ReRaiseWhileBusyRaisesNothing)
{
    ScriptCase c(2, false);
    c.Script("main.lua", std::string(kScriptHead) + R"(
readies = 0
function DossekScript.DossekReady() readies = readies + 1 end
function DossekScript.FormReady(self)
  -- a form event asks for the ready event again through the document
  probeResult = reraise()
end
)");
    CDocScriptMgr* mgr = c.Ready();
    ASSERT_NE(mgr, nullptr);
    // One ready event for each of the two forms.
    EXPECT_EQ(c.Global("readies"), "2");
    // While a handler runs, a re-raise answers true without an event.
    lua_State* L = mgr->L();
    // The manager travels as an upvalue because a lambda must capture nothing to serve as a Lua C
    // function.
    lua_pushlightuserdata(L, mgr);
    lua_pushcclosure(
        L,
        [](lua_State* S) {
            auto* m = static_cast<CDocScriptMgr*>(lua_touserdata(S, lua_upvalueindex(1)));
            // Formset and folder are empty: the scripts are already prepared, so this call is only
            // about raising the ready event again.
            lua_pushboolean(S, m->DossekScriptEnsureReady(L"", L"", true));
            return 1;
        },
        1);
    LuaBind::SetGlobalRaw(L, "reraise");
    mgr->RaiseFormReady(c.Res(c.Forms()[0]));
    EXPECT_EQ(c.Global("probeResult"), "true");
    // The count is still 2 although the nested call answered true, so true does not mean that
    // events were raised.
    EXPECT_EQ(c.Global("readies"), "2");
    EXPECT_TRUE(mgr->DossekScriptEnsureReady(L"", L"", true));
    // Outside a handler the identical call raises one event per form: 2 + 2 = 4.
    EXPECT_EQ(c.Global("readies"), "4");
}

// Each handler notes its own name, so the text shows both which handler ran and how often. Every
// event is raised twice: once plainly, and once with a nested raise of the same event from inside
// its handler.
TEST(DocScriptMgr, FormEventsReachTheirOwnHandlerOnceAndNotWhileBusy)
{
    ScriptCase c(1, false);
    c.Script("main.lua", std::string(kScriptHead) + R"(
heard = ""
local function note(name)
  return function(self, nameInFormset, formName)
    heard = heard .. name .. ":" .. formName .. ";"
    -- a form event raised from inside a handler is not delivered
    if nested then nested() end
  end
end
DossekScript.FormReady = note("ready")
DossekScript.FormPrint = note("print")
DossekScript.UpdateLoc = note("loc")
)");
    CDocScriptMgr* mgr = c.Ready();
    ASSERT_NE(mgr, nullptr);
    kDrawing* form = c.Forms()[0];
    form->SetName(L"Scene A-1");
    struct Row {
        // A pointer to the raising method lets one loop body cover the three events.
        void (CDocScriptMgr::*raise)(std::shared_ptr<kParentResources>);
        const char* heard;
    };
    const Row rows[] = {{&CDocScriptMgr::RaiseFormReady, "ready:SceneA1;"},
                        {&CDocScriptMgr::RaiseFormPrint, "print:SceneA1;"},
                        {&CDocScriptMgr::RaiseUpdateLoc, "loc:SceneA1;"}};
    lua_State* L = mgr->L();
    for (const Row& row : rows) {
        // Emptied before each raise, so the comparison sees that raise alone.
        EXPECT_EQ(c.Run("heard = ''"), "");
        (mgr->*row.raise)(c.Res(form));
        EXPECT_EQ(c.Global("heard"), row.heard);
        // The same event asked for again while its handler runs.
        EXPECT_EQ(c.Run("heard = ''"), "");
        // Light userdata own nothing. The manager, the case and the row all outlive the calls made
        // through this closure.
        lua_pushlightuserdata(L, mgr);
        lua_pushlightuserdata(L, &c);
        // Lua takes a plain void pointer, so const is cast away here and restored when the closure
        // reads the row back.
        lua_pushlightuserdata(L, const_cast<Row*>(&row));
        lua_pushcclosure(
            L,
            [](lua_State* S) {
                auto* m = static_cast<CDocScriptMgr*>(lua_touserdata(S, lua_upvalueindex(1)));
                auto* sc = static_cast<ScriptCase*>(lua_touserdata(S, lua_upvalueindex(2)));
                auto* r = static_cast<const Row*>(lua_touserdata(S, lua_upvalueindex(3)));
                (m->*r->raise)(sc->Res(sc->Forms()[0]));
                return 0;
            },
            3);
        LuaBind::SetGlobalRaw(L, "nested");
        (mgr->*row.raise)(c.Res(form));
        // One entry only; a delivered nested raise would have added a second.
        EXPECT_EQ(c.Global("heard"), row.heard);
        // Removed so that the next row's first raise runs without nesting.
        EXPECT_EQ(c.Run("nested = nil"), "");
        EXPECT_FALSE(mgr->IsBusy());
    }
}

// Reserved characters are dropped, not replaced.
TEST(DocScriptMgr, SanitizeScriptNameDropsReservedCharacters)
{
    // The colon, the blank and the hyphen go, and the remaining parts close up.
    EXPECT_EQ(SanitizeScriptName(L"Scene: A-1"), L"SceneA1");
    // A name made up only of such characters ends up empty, so callers can get an empty name.
    EXPECT_EQ(SanitizeScriptName(L"<>:\"/\\|?*- "), L"");
    EXPECT_EQ(SanitizeScriptName(L"Vehicle 1"), L"Vehicle1");
}

TEST(DocScriptMgr, RequireFindsModulesOfTheScriptFoldersOnly)
{
    ScriptCase c(1, false);
    // The file name has a capital but the script asks for "helpers", so modules are found without
    // regard to case.
    c.dir.Write("System/script/Helpers.lua", "return { answer = 42 }\n");
    c.Script("main.lua", std::string(kScriptHead) + "helpers = require('helpers')\n");
    // a module file outside the script folders is not found
    c.dir.Write("Forms/traffic/outside.lua", "return 1\n");
    ASSERT_NE(c.Ready(), nullptr);
    EXPECT_EQ(c.Run("assert(helpers.answer == 42)"), "");
    // The file exists one level above the formset's script folder, and neither its plain name nor
    // the dotted form below may reach it.
    EXPECT_NE(c.Run("require('outside')"), "");
    EXPECT_NE(c.Run("require('traffic.outside')"), "");
}

// Ready is not called first; the broadcast alone has to prepare the scripts and then deliver
// FormReady to both forms in order.
TEST(DocScriptMgr, CaseBuiltFromXmlRaisesFormReadyPerForm)
{
    ScriptCase c(2, false);
    c.Script("main.lua", std::string(kScriptHead) + R"(
ready = ""
function DossekScript.FormReady(self, nameInFormset, formName) ready = ready .. nameInFormset .. ";" end
)");
    kBroadcastResources record;
    record.document = c.doc.get();
    c.doc->GetWorkbook()->Ntfy_Broadcast(std::wstring(BroadcastCode::CreatingDossekFromXml), L"", record);
    ASSERT_NE(c.Mgr(), nullptr);  // the first event set the scripts up
    EXPECT_EQ(c.Global("ready"), "Form1;Form2;");
}

TEST(DocScriptMgr, ScriptFolderIsFoundWithoutRegardToCase)
{
    ScriptCase c(1, false);
    // The folder in small letters has to go, or an exact match could satisfy the test.
    std::filesystem::remove_all(c.dir.path() / "Forms" / "traffic");
    c.dir.Write("Forms/TRAFFIC/script/main.lua", std::string(kScriptHead) + "found = 'yes'\n");
    ASSERT_NE(c.Ready(), nullptr);
    EXPECT_EQ(c.Global("found"), "yes");
}

TEST(DocScriptMgr, WithoutSystemFolderNoScriptIsReadFromTheWorkingFolder)
{
    ScriptCase c(1, false);
    // The changed options must be installed before the scripts are prepared, as
    // InstallDocScripting takes them by value.
    c.options.systemScriptFolder.clear();
    InstallDocScripting(c.options);
    // Decoys under the names of the system scripts: with an empty folder, a path built carelessly
    // would lead to the working folder.
    c.dir.Write("cwd/utility.lua", "fromcwd = 'utility'\n");
    c.dir.Write("cwd/framework.lua", "fromcwd = 'framework'\n");
    // The script creates its object directly from DossekScript, since no framework file is loaded
    // here.
    c.Script("main.lua", "objDossekScript = DossekScript.new()\n");
    const std::filesystem::path previous = std::filesystem::current_path();
    // The working folder belongs to the whole process, so it is changed for the preparation alone.
    std::filesystem::current_path(c.dir.path() / "cwd");
    CDocScriptMgr* mgr = c.Ready();
    // Restored before the assertions, because a failed ASSERT leaves the test at once and would
    // keep the changed folder for later tests.
    std::filesystem::current_path(previous);
    ASSERT_NE(mgr, nullptr);
    EXPECT_TRUE(mgr->HasScriptObject());
    // Text, because Global renders an unset global as "nil".
    EXPECT_EQ(c.Global("fromcwd"), "nil");
}

namespace {

// A global because the bound function is a template argument and cannot carry a pointer of its
// own. It owns nothing, and while it is null the function does nothing.
CDossekDoc* g_reenterDoc = nullptr;

// What a table lookup or a validation does from inside a handler: asks the case for its scripts.
int ScriptReenterDocument(lua_State*, std::string&)
{
    if (g_reenterDoc)
        g_reenterDoc->EnsureScriptReady();
    return 0;
}

}  // namespace

// The ready handler asks the document for its scripts while the first preparation is still raising
// events. The request must neither start a second preparation nor raise the events again.
TEST(DocScriptMgr, ScriptsAskedForFromTheFirstReadyEventArePreparedOnce)
{
    ScriptCase c(2, false);
    c.Script("main.lua", std::string(kScriptHead) + R"(
runs = (runs or 0) + 1
ready = ""
function DossekScript.DossekReady(self, nameInFormset, formName)
  Reenter()
  ready = ready .. formName .. ";"
end
)");
    // Copied so that the factory holds its own options and does not refer to the case.
    const DocScriptOptions options = c.options;
    SetDocScriptFactory([options](CDossekDoc& doc) -> std::unique_ptr<kDocScriptHost> {
        auto mgr = std::make_unique<CDocScriptMgr>(doc, options);
        // Bound inside the factory, before the scripts are loaded, because the first ready event
        // already calls it. The Lua state thus has to exist as soon as the manager is constructed.
        lua_pushcfunction(mgr->L(), LuaBind::Trampoline<ScriptReenterDocument>);
        LuaBind::SetGlobalRaw(mgr->L(), "Reenter");
        return mgr;
    });
    g_reenterDoc = c.doc.get();
    CDocScriptMgr* mgr = c.Ready();
    g_reenterDoc = nullptr;
    ASSERT_NE(mgr, nullptr);
    EXPECT_TRUE(mgr->HasScriptObject());
    EXPECT_EQ(c.Global("runs"), "1");
    // Each form appears once. A nested round of events would repeat names, and a second run of the
    // script would also raise the counter checked above.
    EXPECT_EQ(c.Global("ready"), "SceneA1;SceneA2;");
}

// The line is built from level name, trimmed prefix and message, and an empty part is left out
// together with its tab. Level 20 has no name, so " p " gives "p", a tab and the message; level 0
// with a blank prefix gives only "TMG" and the message.
TEST(DocScriptMgr, ScriptLogLinesCarryLevelNameAndTrimmedPrefix)
{
    ScriptCase c(1, false);
    struct Row {
        int level;
        const wchar_t* prefix;
        const wchar_t* line;
    };
    const Row rows[] = {
        {13, L"Form A", L"ERR\tForm A\tx\r\n"},
        {0, L"   ", L"TMG\tx\r\n"},
        {20, L" p ", L"p\tx\r\n"},
        {-1, L"", L"x\r\n"},
    };
    for (const Row& row : rows) {
        c.log.clear();
        // Called before any manager exists: the method is static and needs no prepared script.
        CDocScriptMgr::LogScriptMessage(row.level, L"x", row.prefix);
        ASSERT_EQ(c.log.size(), 1u);
        EXPECT_EQ(c.log[0].first, row.level);
        EXPECT_EQ(c.log[0].second, row.line);
    }
    // LogMsg reads a level that is no number as 0.
    c.Script("main.lua", kScriptHead);
    ASSERT_NE(c.Ready(), nullptr);
    // Drops whatever the preparation logged, so the size check counts the script's line alone.
    c.log.clear();
    EXPECT_EQ(c.Run("LogMsg('high', 'm', 'src', 5)"), "");
    ASSERT_EQ(c.log.size(), 1u);
    EXPECT_EQ(c.log[0].second, L"TMG\tsrc\tm\r\n");
}

// The conversions return text and also fill global tables (Lat, MGRS, coordinates) with the parts,
// so both ways of reading a result are checked.
TEST(DocScriptMgr, UtilityFunctionsAreReachableFromScripts)
{
    ScriptCase c(1, false);
    c.Script("main.lua", kScriptHead);
    ASSERT_NE(c.Ready(), nullptr);
    // For 38.8977, 0.8977 * 60 = 53.862 minutes and 0.862 * 60 = 51.72 seconds, shown as 51.7. In
    // the other direction 45 + 30/60 + 15/3600 = 45.504167, negative for S. A location that is not
    // set comes back as empty strings, not nil. The last two calls must raise errors: one gets
    // ".5", the other a plain table in place of Util.
    EXPECT_EQ(c.Run(R"(
assert(Util:ConvertToDegreeMinSecDir("38.8977", 1) == "38 53 51.7 N")
assert(Lat.degree == "38" and Lat.tenthofsec == ".7" and Lat.dir == "N")
assert(Util:ConvertToDecimalDegree("45 30 15 S") == "-45.504167" and Util:GetErrMsg() == "")
assert(Util:ConvertGeodeticToMGRS("38.8977", "-77.0365") == "18SUJ2339407395" and MGRS.gridsquare == "UJ")
local pair = Util:ConvertMGRSToGeodetic("18SUJ2339407395")
assert(coordinates.lat ~= "" and pair == coordinates.lat .. ", " .. coordinates.long)
assert(EscapeText("a & b < c") == "a &amp; b &lt; c")
local lat, long, location = GetDossekLocation()
assert(lat == "" and long == "" and location == "")
assert(not pcall(Util.ConvertToDegreeMinSecDir, Util, ".5", 1))
assert(not pcall(Util.GetErrMsg, {}))
)"),
              "");
}
