// Tables of the globals manager: the name syntax, formset switching, system tables,
// editing rules, property names and rich text read as lines.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <vector>

#include "core/file_util.h"
#include "core/res_string.h"
#include "core/text_util.h"
#include "shapes/events.h"
#include "shapes/shape_property_table.h"
#include "shell/globals_mgr.h"
#include "shell/rtf_text.h"
#include "tests/support/temp_dir.h"

namespace {

// A document of the case layer as the tables see it.
struct FakeDocument {
    std::wstring formset = L"Traffic.zkvt";
    std::map<std::wstring, std::wstring> systemForms; // form name -> rich text
    std::map<std::wstring, std::wstring> itemValues;  // "form!item" -> value
    std::map<std::wstring, std::wstring> scriptXml;
    int dynamicBuilds = 0;

    // The hooks capture this object by pointer, so a test can change a field after installing them
    // and the next call sees it. The object must outlive their use.
    TableDocumentHooks Hooks()
    {
        TableDocumentHooks h;
        h.formsetFileName = [this](const kParentResources&) { return formset; };
        h.systemFormText = [this](const kParentResources&, const std::wstring& form) {
            // The key joins formset and form, as in "Traffic.zkvt|Edit Rules", so changing the
            // formset field alone switches which forms are found.
            auto it = systemForms.find(formset + L"|" + form);
            return it == systemForms.end() ? std::wstring() : it->second;
        };
        h.dynamicRowsTable = [this](const kParentResources&, const std::wstring& form, const std::wstring& item) {
            std::unique_ptr<kEditTable> t;
            // Other form names give a null table, which stands for a builder that finds no rows.
            if (form == L"Vehicles") {
                ++dynamicBuilds;
                t = std::make_unique<kEditTable>(L"rows");
                // The running number in the code makes each build differ, and the count tells a
                // rebuild from a stored table.
                t->AddRow(L"V" + std::to_wstring(dynamicBuilds), item);
            }
            return t;
        };
        h.scriptTableXml = [this](const kParentResources&, const std::wstring& name, std::wstring& xml) {
            auto it = scriptXml.find(name);
            // An unknown name returns false, while a known one with empty XML returns true. The
            // manager has to treat both as a failure, and the cases use one of each.
            if (it == scriptXml.end())
                return false;
            xml = it->second;
            return true;
        };
        h.formItemValue = [this](const kParentResources&, const std::wstring& form, const std::wstring& item,
                                 std::wstring& value) {
            // An item given without a form has an empty form part, so its key starts with the
            // mark, as in "!Choice".
            auto it = itemValues.find(form + L"!" + item);
            if (it == itemValues.end())
                return false;
            value = it->second;
            return true;
        };
        return h;
    }
};

// Each test gets a new manager, document and temporary folder, so tables stored by one test cannot
// reach another.
class GlobalsTables : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The loader is shared by the whole process, so TearDown takes it out again. Numbers not
        // listed give an empty text, which lets the property name test reach the code name.
        SetResStringLoader([](uint32_t id) -> std::wstring {
            switch (id) {
            case 7025: return L"An error occurred opening the edit table file (%1)";
            case 7026: return L"Edit table %1 not found in edit table file";
            case 7028: return L"An error occurred creating an edit table using the business rules external module.";
            case 7029: return L"An error occurred loading a dynamic business rules edit table from XML.";
            case 8026: return L"Name";
            case 8001: return L"Line Weight";
            case 8137: return L"Row Count Max (blank = no max)";
            default: return {};
            }
        });
        // Three tables in one rich-text form. Colors has three rows, as the line starting with a
        // semicolon is a comment, and its third column is what a ## name selects by. Pick maps
        // codes to table names for the # syntax.
        doc.systemForms[L"Traffic.zkvt|Formset Tables"] =
            L"{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0 [Colors]\\par r\\tab Red\\tab warm\\par b\\tab Blue\\tab cold\\par"
            L" o\\tab Orange\\tab warm\\par ;x\\tab comment\\par [Pick]\\par 1\\tab Colors\\par 2\\tab Roads\\par"
            L" 3\\tab +Lights\\par [Roads]\\par a\\tab Avenue\\par}";
        doc.itemValues[L"!Choice"] = L"1";
        doc.itemValues[L"Scene 2!Choice"] = L"2";
        // Pick has no code 9, so this item has a value that leads to no table.
        doc.itemValues[L"!Bad"] = L"9";
        doc.scriptXml[L"Lights"] = L"<T><ITEM CODE=\"g\">Green</ITEM></T>";
        // Unclosed elements make the XML fail to load, in contrast to the empty text below, which
        // is rejected before loading.
        doc.scriptXml[L"Broken"] = L"<T><ITEM>";
        doc.scriptXml[L"Empty"] = L"";
        // The hooks and both locations must be set before the first lookup, since that is when the
        // tables are read.
        g.SetTableDocumentHooks(doc.Hooks());
        g.GetFormsets().SetFormsFolder(dir.path().wstring());
        // The system file has its own Colors table with a different row, so a lookup shows by its
        // text which of the two sources answered.
        dir.Write("qlmtables.txt", "[Colors]\nx\tSystem grey\n[ComboBehavior]\n0\tShow\n;k\tkept\n");
        g.GetSystemTables().SetFilePath((dir / "qlmtables.txt").wstring());
    }
    void TearDown() override { SetResStringLoader({}); }

    // The first row's text of the table, or the failure's message text.
    std::wstring Lookup(const std::wstring& name, const kEditTable** out = nullptr)
    {
        const kEditTable* t = nullptr;
        kResult res = g.GetEditTableByName(ctx, name, t);
        if (out)
            *out = t;
        if (res.Failed())
            return L"fail:" + res.GetMessageText();
        // An empty table has no first text, so the count is checked before indexing.
        return t->GetName() + L"=" + (t->GetCount() ? t->GetTexts()[0] : L"") + L"/" + std::to_wstring(t->GetCount());
    }

    TempDir dir{"globals_tables"};
    // Declared before the manager and so destroyed after it, because the manager keeps hooks that
    // point into the document.
    FakeDocument doc;
    CGlobalsMgr g;
    kParentResources ctx;
};

TEST_F(GlobalsTables, NameSyntax)
{
    // The cases share one manager and run in order. "+Lights" leaves its table stored, and a later
    // check depends on that. "Colors##warm" counts 2 because Red and Orange carry "warm" and Blue
    // carries "cold".
    const struct {
        const wchar_t* name;
        const wchar_t* expected;
    } cases[] = {
        {L"Colors", L"Colors=Red/3"},
        {L"^Colors", L"Colors=System grey/1"},
        {L"^Nothing", L"fail:Edit table Nothing not found in edit table file"},
        {L"forms/Colors", L"Colors=Red/3"},
        {L"a\\b/Colors", L"fail:Edit table b/Colors not found in edit table file"},
        {L"Colors##warm", L"Colors##warm=Red/2"},
        {L"Colors##hot", L"fail:Edit table Colors##hot not found in edit table file"},
        {L"#Pick#Choice", L"Colors=Red/3"},
        {L"#Pick#Scene 2!Choice", L"Roads=Avenue/1"},
        {L"#Pick#Bad", L"fail:"},
        {L"#Pick", L"fail:"},
        {L"#Nothing#Choice", L"fail:"},
        {L"+Lights", L"+Lights=Green/1"},
        {L"+Missing", L"fail:An error occurred creating an edit table using the business rules external module."},
        {L"+Empty", L"fail:An error occurred creating an edit table using the business rules external module."},
        {L"*Vehicles!Row", L"rows=Row/1"},
        {L"*Nowhere!Row", L"fail:"},
        {L"*Vehicles", L"fail:An error occurred creating an edit table using the business rules external module."},
        {L"comment", L"fail:Edit table comment not found in edit table file"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Lookup(c.name), c.expected) << c.name;

    // The pointers are compared rather than the contents, since a table cut a second time would
    // look the same.
    const kEditTable* first = nullptr;
    const kEditTable* again = nullptr;
    Lookup(L"Colors##cold", &first);
    Lookup(L"Colors##cold", &again);
    EXPECT_EQ(first, again); // the sub-table is stored, not cut again
    // A second dynamic request rebuilds and replaces the stored table.
    EXPECT_EQ(Lookup(L"*Vehicles!Row"), L"rows=Row/1");
    // One build came from the case list and one from the line above. "*Nowhere!Row" adds none
    // because the fake builds for Vehicles alone, and "*Vehicles" never reaches the builder.
    EXPECT_EQ(doc.dynamicBuilds, 2);
    // Stored under the whole name; the table keeps the name its builder gave it.
    EXPECT_EQ(g.GetFormsetTables().count(L"*Vehicles!Row"), 1u);
    // An indirect name resolving to a script name is looked up as a formset table.
    doc.itemValues[L"!Choice"] = L"3";
    // Code 3 in Pick gives "+Lights". The lookup would fail here if the case list had not
    // requested that table directly.
    EXPECT_EQ(Lookup(L"#Pick#Choice"), L"+Lights=Green/1"); // stored by the request above

    const kEditTable* t = nullptr;
    // Broken XML must report the loader's message about XML, not the general one about creating
    // the table.
    kResult bad = g.GetEditTableByName(ctx, L"+Broken", t);
    EXPECT_TRUE(bad.Failed());
    EXPECT_NE(bad.GetMessageText().find(L"loading a dynamic business rules edit table"), std::wstring::npos);
}

TEST_F(GlobalsTables, TablesFollowTheFormsetOfTheRequest)
{
    EXPECT_EQ(Lookup(L"Colors##warm"), L"Colors##warm=Red/2");
    EXPECT_EQ(Lookup(L"*Vehicles!Row"), L"rows=Row/1");
    // The five are Colors, Pick and Roads from the form, plus the sub-table and the dynamic table
    // stored by the two lookups above.
    EXPECT_EQ(g.GetFormsetTables().size(), 5u);

    // Another formset without the system form: its tables come from the text file
    // beside the formsets; the first formset's dynamic and sub-tables are gone.
    dir.Write("Crash.txt", "[Colors]\n;skip\nk\tBlack\n\n[Crash]\nc\tCrash\n");
    doc.formset = L"Crash.zkvt";
    EXPECT_EQ(Lookup(L"Colors"), L"Colors=Black/1");
    // Only Colors and Crash from the new file remain, which shows that the map was emptied and not
    // merely added to.
    EXPECT_EQ(g.GetFormsetTables().size(), 2u);
    EXPECT_EQ(g.GetFormsetTablesFormsetName(), L"Crash.zkvt");
    doc.formset = L"CRASH.ZKVT"; // the same formset: nothing is reloaded
    dir.Write("Crash.txt", "[Colors]\nz\tChanged\n");
    // The file on disk now says Changed, so still getting Black proves that a difference in letter
    // case does not count as another formset.
    EXPECT_EQ(Lookup(L"Colors"), L"Colors=Black/1");

    // The file is found whatever the case of its name or of the formset's.
    const struct {
        const char* file;
        const wchar_t* formset;
    } anyCase[] = {{"CRASH2.TXT", L"Crash2.zkvt"}, {"crash3.Txt", L"CRASH3.ZKVT"}, {"Crash4.txt", L"crash4.zkvt"}};
    // Each pair has a new base name, so each round forces a load. The pairs vary the case of the
    // base name and of the extension separately.
    for (const auto& c : anyCase) {
        dir.Write(c.file, "[Colors]\nq\tFound\n");
        doc.formset = c.formset;
        EXPECT_EQ(Lookup(L"Colors"), L"Colors=Found/1") << c.file;
    }
    // Lines ended by CR alone, as a rich-text item's plain text may hold them.
    dir.Write("Mac.txt", "[Colors]\rm\tMagenta\r;c\tComment\r[Mac]\rx\tX\r");
    // With CR as the sole line ending, a reader that split at newlines alone would see one long
    // line and find neither table.
    doc.formset = L"Mac.zkvt";
    EXPECT_EQ(Lookup(L"Colors"), L"Colors=Magenta/1");
    EXPECT_EQ(Lookup(L"Mac"), L"Mac=X/1");

    // A formset name that is not a bare file name reads no file.
    dir.Write("Secret.txt", "[Colors]\ns\tSecret\n");
    // An absolute path to a formset whose text file really exists, so a failed lookup comes from
    // the name being refused and not from a missing file.
    const std::wstring absolute = (dir / "Secret.zkvt").wstring();
    for (const std::wstring& name : {std::wstring(L"../Secret.zkvt"), std::wstring(L"sub/Secret.zkvt"),
                                     std::wstring(L"..\\Secret.zkvt"), std::wstring(L"C:Secret.zkvt"), absolute}) {
        // Each name differs from the one before, so each triggers its own load attempt. They cover
        // parent folders with both separators, a subfolder, a drive prefix and a full path.
        doc.formset = name;
        EXPECT_EQ(Lookup(L"Colors"), L"fail:Edit table Colors not found in edit table file") << name;
    }
    // No form and no file: every formset table fails.
    doc.formset = L"None.zkvt";
    EXPECT_EQ(Lookup(L"Colors"), L"fail:Edit table Colors not found in edit table file");
    // System tables do not depend on the formset, so they still answer when it has no tables at
    // all.
    EXPECT_EQ(Lookup(L"^Colors"), L"Colors=System grey/1");
    g.ClearFormsetTables();
    EXPECT_TRUE(g.GetFormsetTables().empty());
    // The name must be emptied with the map; if it stayed, the next lookup would take the empty
    // map as already loaded.
    EXPECT_EQ(g.GetFormsetTablesFormsetName(), L"");
}

TEST_F(GlobalsTables, SystemTablesAndProperties)
{
    // Pointing at a file that does not exist yet drops the one chosen in SetUp.
    g.GetSystemTables().SetFilePath((dir / "missing.txt").wstring());
    const kEditTable* t = nullptr;
    // The second round checks that a failed open is not remembered as an empty set of tables: the
    // same message has to come back, not the one for an unknown table.
    for (int attempt = 0; attempt < 2; ++attempt) {
        kResult res = g.GetSystemTableByName(L"Colors", t);
        ASSERT_TRUE(res.Failed());
        EXPECT_EQ(res.GetMessageText(),
                  L"An error occurred opening the edit table file (" + (dir / "missing.txt").wstring() + L")");
    }
    dir.Write("missing.txt", "[ComboBehavior]\n0\tShow\n;k\tkept\n");
    ASSERT_TRUE(g.GetSystemTableByProperty(64, t).Succeeded()); // read once the file is there
    EXPECT_EQ(t->GetName(), L"ComboBehavior");
    // The row is kept with its semicolon as part of the code, where a formset table would have
    // dropped the line.
    EXPECT_EQ(t->GetCodes()[1], L";k"); // no comments in the system tables file
    // Property 17 is known but has no list, so the name in the message is empty and two spaces
    // meet.
    EXPECT_EQ(g.GetSystemTableByProperty(17, t).GetMessageText(), L"Edit table  not found in edit table file");
    // 65000 fits in 16 bits but no property has it, so the message shows the number instead of a
    // table name.
    EXPECT_EQ(g.GetSystemTableByProperty(65000, t).GetMessageText(),
              L"Edit table Property ID 65000 not found in edit table file");
    // A negative id is turned away by the range check before it can be cast to an unsigned number.
    EXPECT_EQ(g.GetSystemTableByProperty(-1, t).GetCode(), 0);
    EXPECT_EQ(SystemTableOfProperty(1903), L"PgBreakBefore");

    EXPECT_EQ(g.GetPropertyDisplayName(17), L"Name");
    EXPECT_EQ(g.GetPropertyDisplayName(61), L"LinkEvidGuid"); // no caption: the code name
    EXPECT_EQ(g.GetPropertyDisplayName(5), L"Line Weight");
    EXPECT_EQ(g.GetPropertyDisplayName(1902), L"Row Count Max (blank = no max)");
    // 34481 less the offset of 34464 is 17, whose caption is Name.
    EXPECT_EQ(g.GetPropertyDisplayName(34481), L"Formset value of: Name");
    EXPECT_EQ(g.GetPropertyDisplayName(9999), L"Property ID 9999");
    // 40000 less 34464 is 5536. That property is unknown too, so the prefix is followed by the
    // plain number form.
    EXPECT_EQ(g.GetPropertyDisplayName(40000), L"Formset value of: Property ID 5536");
}

TEST_F(GlobalsTables, EditingRules)
{
    // The rules are XML typed as rich text, so the markup has to be stripped before the XML can be
    // parsed. The two rulesets differ in the text of Enable, which shows which one was returned.
    doc.systemForms[L"Traffic.zkvt|Edit Rules"] =
        L"{\\rtf1 <Rules>\\par <Ruleset Name=\"Speed\"><Enable>a</Enable></Ruleset>\\par"
        L"<Ruleset Name=\"Lights\"><Enable>b</Enable></Ruleset></Rules>}";
    XmlCursor* rules = nullptr;
    ASSERT_TRUE(g.GetEditingRule(ctx, L"Lights", rules).Succeeded());
    // The cursor already stands inside the ruleset, so its child is found without another step
    // inwards.
    ASSERT_TRUE(rules && rules->FindElem(L"Enable"));
    EXPECT_EQ(rules->GetData(), L"b");
    // Speed comes before Lights in the document, so this succeeds only if the shared cursor is set
    // back to the start.
    ASSERT_TRUE(g.GetEditingRule(ctx, L"Speed", rules).Succeeded());
    ASSERT_TRUE(rules->FindElem(L"Enable"));
    EXPECT_EQ(rules->GetData(), L"a");
    EXPECT_EQ(g.GetEditingRule(ctx, L"speed", rules).GetMessageText(), L"Edit table speed not found in edit table file");
    // The pointer still held the cursor from the call before; a failure has to clear it.
    EXPECT_EQ(rules, nullptr);

    // Rules that are not XML give no rulesets, and are not read again for that formset.
    doc.formset = L"Other.zkvt";
    doc.systemForms[L"Other.zkvt|Edit Rules"] = L"<Rules><Ruleset Name=\"Speed\">";
    // The Ruleset element is never closed, so the name is in the text but cannot be found.
    EXPECT_TRUE(g.GetEditingRule(ctx, L"Speed", rules).Failed());
    doc.systemForms[L"Other.zkvt|Edit Rules"] = L"<Rules><Ruleset Name=\"Speed\"/></Rules>";
    // The form is valid by now, but the rules are kept per formset and the name has not changed,
    // so the old result stands.
    EXPECT_TRUE(g.GetEditingRule(ctx, L"Speed", rules).Failed());
    doc.formset = L"Traffic.zkvt";
    // Going back to the first formset reads its rules afresh and leaves the failed ones behind.
    EXPECT_TRUE(g.GetEditingRule(ctx, L"Speed", rules).Succeeded());
}

TEST_F(GlobalsTables, SchemaGoesToTheClipboardOnlyWithTables)
{
    int writes = 0;
    std::wstring written;
    g.SetClipboardTextWriter([&](const std::wstring& text) { ++writes, written = text; });
    // No lookup has run yet, so there are no tables and the writer must not be called, not even
    // with empty text.
    g.CopyFormsetTablesAsXsd();
    EXPECT_EQ(writes, 0);
    // The lookup is here for its side effect: it loads the formset's tables, Pick among them.
    Lookup(L"Roads");
    g.CopyFormsetTablesAsXsd();
    EXPECT_EQ(writes, 1);
    // One table's type name is enough to show that the schema was built from the loaded tables,
    // including ones not asked for by name.
    EXPECT_NE(written.find(L"<xs:simpleType name=\"PickType\">"), std::wstring::npos);
}

TEST(RichText, PlainTextOfRtf)
{
    const struct {
        const wchar_t* in;
        const wchar_t* out;
    } cases[] = {
        {L"plain {text}\\par", L"plain {text}\\par"},
        {L"{\\rtf1\\ansi{\\fonttbl{\\f0\\fswiss Arial;}}{\\colortbl;\\red0\\green0\\blue0;}\\f0\\fs20 a\\par b}", L"a\nb"},
        {L"{\\rtf1 x\\tab y\\line z\\\\\\{\\}}", L"x\ty\nz\\{}"},
        {L"{\\rtf1 caf\\'e9 \\u8364?\\uc2\\u945xx!}", L"caf\u00e9 \u20ac\u03b1!"},
        {L"{\\rtf1 {\\*\\generator Writer;}seen{\\*\\unknown hidden}\r\n more}", L"seen more"},
        {L"{\\rtf1 ends}}} {{ here", L"ends"},
        {L"{\\rtf1 \\u-4064?end\\'zz\\", L"\uF020endzz"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RtfToPlainText(c.in), c.out) << c.in;
    // CR followed by LF counts as one break, while two equal marks in a row leave an empty line
    // between them. The seven entries come from six breaks.
    EXPECT_EQ(RichTextLines(L"a\r\nb\n\nc\rd\r\re"),
              (std::vector<std::wstring>{L"a", L"b", L"", L"c", L"d", L"", L"e"}));
}

} // namespace

// The tables file installed with the program: every table the program looks up by name or
// through a shape property, with the codes that the readers of those values act on.
TEST(InstalledSystemTables, HoldEveryTableLookedUpWithTheCodesItsReadersKnow)
{
    // The path comes from a build-time macro, so the tables file must already be in the build's
    // bin/System folder when this test runs.
    const std::filesystem::path file = std::filesystem::path(VISTREL_BINARY_DIR) / "bin" / "System" / "qlmtables.txt";
    std::string bytes;
    std::wstring reason;
    // The rest of the test needs this file, so a failed read stops it here.
    ASSERT_TRUE(FileUtil::ReadSmallFile(GlobalUtil::FromUtf8(file.string()), bytes, reason)) << file;
    // Carriage returns are refused as well, so the file must use plain newlines as line endings.
    for (unsigned char c : bytes)
        ASSERT_TRUE(c == '\n' || c == '\t' || (c >= 0x20 && c < 0x7F)) << "not plain ASCII: " << int(c);

    CGlobalsMgr g;
    g.GetSystemTables().SetFilePath(GlobalUtil::FromUtf8(file.string()));
    // Properties whose values are free text (a catalogue path, a catalogue number) have no
    // list of their own.
    const std::set<std::wstring> freeText = {L"SymbolPath", L"UnitLabel"};
    // These two are put in by hand as names that are looked up directly; the loop below adds those
    // reached through a property.
    std::set<std::wstring> lookedUp = {L"Boolean", L"MimeType"};
    for (const ShapePropertyRow& row : ShapePropertyTable) {
        const std::wstring name = SystemTableOfProperty(row.id);
        // Properties without a list give an empty name and are passed over, as are the free-text
        // ones.
        if (name.empty() || freeText.count(name))
            continue;
        lookedUp.insert(name);
        const kEditTable* t = nullptr;
        EXPECT_TRUE(g.GetSystemTableByProperty(row.id, t).Succeeded()) << row.id;
        // Checking the name as well shows that the property leads to its own table and not just to
        // some table.
        EXPECT_TRUE(t && t->GetName() == name) << row.id;
    }

    struct Case {
        const wchar_t* table;
        std::vector<std::wstring> codes;
    };
    // The codes are compared as whole lists, so order counts and an added, missing or repeated row
    // fails. A change to the installed file needs the same change here.
    const Case cases[] = {
        {L"Boolean", {L"T", L"F"}},  // the settings grid writes a flag back by the first letter
        {L"ComboBehavior", {L"1", L"2", L"3", L"4"}},  // the combo editor reads 0 to 4
        {L"ComboAutoComp", {L"0", L"1", L"2", L"3"}},
        {L"ComboOutput", {L"1", L"2", L"3"}},
        {L"SceneType", {L"1", L"2", L"3", L"4", L"5", L"9", L"10", L"11", L"12", L"13"}},
        {L"PgBreakBefore", {L"1", L"2", L"3"}},
        {L"PgBreakAfter", {L"1", L"2"}},
        {L"TxtAllowed", {L"0", L"1", L"2", L"3", L"4", L"5", L"6"}},
        {L"TxtCase", {L"1", L"2", L"3"}},
        {L"ValidationRule", {L"16", L"32", L"64"}},
        {L"BriefingOutput", {L"0", L"5", L"10", L"15", L"20", L"21", L"22"}},
        {L"ButtonAction", {L"1",  L"2",  L"3",  L"4",  L"5",  L"6",  L"7",  L"8",  L"9",  L"10",
                           L"11", L"12", L"13", L"14", L"15", L"16", L"17", L"18", L"19", L"20"}},
        {L"DragDropColor", {L"2"}},
        {L"StreetSurface", {L"10", L"20", L"30"}},
        {L"FormRowType", {L"0", L"10", L"20", L"30", L"40"}},
        {L"FormRowAffinity", {L"0", L"10", L"20", L"30", L"40", L"50"}},
        {L"FormRowAutoAdd", {L"10", L"20"}},
        {L"FormRowSpecialUse", {L"1", L"2", L"3", L"4", L"5"}},
        {L"ResizeDelta", {L"0", L"1"}},
        {L"LatentData", {L"5", L"10", L"15", L"20", L"25", L"30"}},
        {L"ResizeHandleType", {L"5", L"10", L"15"}},  // symbols load others as 15
        {L"StretchLimits", {L"5", L"10", L"15"}},
        {L"MimeType", {L"jpg", L"png"}},  // file extensions in lower case
    };
    std::set<std::wstring> checked;
    for (const Case& c : cases) {
        checked.insert(c.table);
        const kEditTable* t = nullptr;
        // Stops the test on a missing table, because the checks below read through the pointer.
        ASSERT_TRUE(g.GetSystemTableByName(c.table, t).Succeeded()) << GlobalUtil::ToUtf8(c.table);
        EXPECT_EQ(t->GetCodes(), c.codes) << GlobalUtil::ToUtf8(c.table);
        // Each row needs a text to show and must leave its third column empty.
        for (int i = 0; i < t->GetCount(); ++i)
            EXPECT_FALSE(t->GetTexts()[i].empty() || !t->GetExtras()[i].empty())
                << GlobalUtil::ToUtf8(c.table) << " row " << i;
    }
    // This works both ways: a property that names a table without a case above fails, and so does
    // a case for a table that nothing looks up.
    EXPECT_EQ(checked, lookedUp);
    // With the names already matched, an equal count means the file holds no further tables.
    EXPECT_EQ(g.GetSystemTables().GetCount(), checked.size());
    const kEditTable* t = nullptr;
    // Free-text properties do name a table, so this confirms that the file has none under those
    // names.
    for (const std::wstring& name : freeText)
        EXPECT_TRUE(g.GetSystemTableByName(name, t).Failed());
}
