// Text and combo fields: typing and undo, links, remembered values (read back with
// Python's configparser), XML output (read back with xml.etree) and input,
// conversions, formulas and recalculation through items.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <typeinfo>
#include <fstream>

#include "core/settings_mgr.h"
#include "forms/fe_item.h"
#include "forms/form_test_world.h"
#include "forms/form_xml.h"
#include "forms/fi_combo.h"
#include "forms/fi_cbox.h"
#include "forms/fi_rich_text.h"
#include "figures/closed_figures.h"
#include "shapes/broadcast.h"
#include "shapes/cmd.h"
#include "shapes/drawing_context.h"
#include "shapes/style_selector.h"
#include "shapes/events.h"
#include "shapes/text_style.h"
#include "tests/support/string_table.h"
#include "tests/support/temp_dir.h"

using namespace form_test;

namespace {

// Writes the script into the test's directory, runs it with arg as its one argument and returns
// what it printed to standard output. Error output is not collected, so a script that fails shows
// up as a short or empty result in the caller's comparison.
std::string RunPythonOnArg(const TempDir& dir, const std::string& script, const std::string& arg)
{
    const auto file = dir / "check.py";
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before Python opens it.
    std::ofstream(file) << script;
    const std::string cmd = "/usr/bin/python3 " + file.string() + " '" + arg + "'";
    std::string out;
    if (FILE* p = ::popen(cmd.c_str(), "r")) {
        // Output is appended by byte count, so embedded zero bytes and UTF-8 sequences split
        // between two reads survive.
        char buf[512];
        while (size_t n = fread(buf, 1, sizeof buf, p))
            out.append(buf, n);
        ::pclose(p);
    }
    return out;
}

// One user action on an item of the form, as the form-entry window sends it.
struct Action {
    kDrawing* form;
    formItem* item;
    kToolContext ctx;
    SDC dc;
    // Replaced by every Send and kept afterwards, so that a test can execute and undo what the
    // last Send recorded.
    std::unique_ptr<kCmdMachine> machine;

    Action(kDrawing* f, formItem* i, bool entry) : form(f), item(i)
    {
        dc.m_formEntry = entry ? 1 : 0;
        // The context points at this object's own dc, so an Action has to stay where it was
        // constructed while it is in use.
        ctx.dc = &dc;
    }
    // Sends one SETTEXT command and returns how many undoable commands it recorded; 0 means that a
    // change, if there was one, left no undo step. An empty argument is a live change, "FINAL" the
    // commit. For a text item v1 is the new text and v2 the text at the start of editing; for a
    // combo they are the new code and its text.
    size_t Send(const std::wstring& argument, const std::wstring& v1, const std::wstring& v2,
                const kParentResources* context = nullptr)
    {
        machine = std::make_unique<kCmdMachine>(form);
        // The machine gets the path to the item from the outside in: first the id of the layer,
        // then that of the item.
        machine->PushId(World::LayerId(form));
        machine->PushId(uint32_t(item->GetId()));
        event_shapeAttrib e(&ctx, L"SETTEXT", argument, v1, v2, 0, 0, 0);
        // The event owns its context, so it gets a copy and the caller's record stays untouched.
        if (context)
            e.context = std::make_unique<kParentResources>(*context);
        item->Exec_Command(e, *machine);
        return machine->CommandCount();
    }
};

// Live changes alter the item at once but record nothing; the commit then records a single step
// that leads back to the text from before the first keystroke, not to the last live one.
TEST(TextField, LiveTypingThenFinalIsOneSetTextStep)
{
    World w;
    kDrawing* form = w.AddForm(L"Scene");
    auto* t = w.Add<fiText>(form, L"Make", L"Ford");
    Action a(form, t, true);
    EXPECT_EQ(a.Send(L"", L"F", L"Ford"), 0u);
    EXPECT_EQ(a.Send(L"", L"Fi", L"Ford"), 0u);
    EXPECT_EQ(t->GetText(), L"Fi");
    // The start text arrives with a trailing blank and line break, yet the undo below has to
    // restore plain "Ford".
    ASSERT_EQ(a.Send(L"FINAL", L"Fiat", L"Ford \r\n"), 1u);
    EXPECT_EQ(a.machine->Command(0)->GetDescription(), L"Set Text.");
    EXPECT_FALSE(a.machine->HasPostCommand());
    EXPECT_EQ(t->GetText(), L"Fiat");
    // The item shows "Fiat" already before this call, so executing the recorded command must leave
    // a state that Undo can take back.
    a.machine->Execute(a.ctx);
    a.machine->Undo(a.ctx);
    EXPECT_EQ(t->GetText(), L"Ford");

    // A commit that ends where editing began records nothing.
    EXPECT_EQ(a.Send(L"FINAL", L"Ford", L"Ford"), 0u);
    // An item of a row also asks for the rows to be recalculated.
    t->SetProperty(ItemProp::RowKey, L"1");
    EXPECT_EQ(a.Send(L"FINAL", L"Opel", L"Ford"), 1u);
    EXPECT_TRUE(a.machine->HasPostCommand());
}

// Sum is 2 + 3 = 5 and Twice is 5 * 2 = 10. Only Sum is recalculated by hand, so the 10 shows that
// a recalculation passes on to the items that depend on it.
TEST(TextField, FormulaRecalculationReachesDependents)
{
    World w;
    kDrawing* form = w.AddForm(L"Scene");
    auto* a = w.Add<fiText>(form, L"A", L"2");
    auto* b = w.Add<fiText>(form, L"B", L"3");
    auto* sum = w.Add<fiText>(form, L"Sum");
    auto* twice = w.Add<fiText>(form, L"Twice");
    sum->SetProperty(ItemProp::Formula, L"=add(A,B)");
    twice->SetProperty(ItemProp::Formula, L"=mul(Sum,2)");
    const kParentResources res = w.Res(form);
    std::wstring message;
    for (formItem* i : {static_cast<formItem*>(a), static_cast<formItem*>(b), static_cast<formItem*>(sum),
                        static_cast<formItem*>(twice)})
        ASSERT_TRUE(i->CompileFormula(res, message)) << message;
    // Only the two items with formulas register; doing so enters them in the dependents of the
    // items they read, which is why the count is checked on A.
    for (formItem* i : {static_cast<formItem*>(sum), static_cast<formItem*>(twice)})
        i->RegisterDependencies(res);
    ASSERT_EQ(a->GetDependents().size(), 2u);  // Sum, and Twice through Sum
    sum->Recalculate(res);
    EXPECT_EQ(sum->GetText(), L"5");
    EXPECT_EQ(twice->GetText(), L"10");

    // Typing into A recalculates the chain.
    Action typing(form, a, true);
    // The context goes along because recalculating dependents needs the record of the form. With A
    // at 7, Sum becomes 7 + 3 = 10 and Twice 20.
    typing.Send(L"FINAL", L"7", L"2", &res);
    EXPECT_EQ(sum->GetText(), L"10");
    EXPECT_EQ(twice->GetText(), L"20");

    // A formula outside rows compiles once; a bad one leaves no tree.
    ftFormula* tree = sum->GetFormula();
    ASSERT_TRUE(sum->CompileFormula(res, message));
    EXPECT_EQ(sum->GetFormula(), tree);
    // mul with one argument does not compile. The row key set next is needed as well: outside a
    // row the tree compiled earlier would be kept and the new formula would not be looked at.
    twice->SetProperty(ItemProp::Formula, L"=mul(Sum)");
    twice->SetProperty(ItemProp::RowKey, L"1");
    EXPECT_FALSE(twice->CompileFormula(res, message));
    EXPECT_EQ(twice->GetFormula(), nullptr);
    EXPECT_FALSE(message.empty());

    // Modifiers read properties and flags.
    a->SetProperty(ItemProp::Label, L"First");
    a->ItemFlags |= ItemFlag::ReadOnly;
    EXPECT_EQ(a->GetItemFormulaValue(res, L"prop(Label)"), L"First");
    EXPECT_EQ(a->GetItemFormulaValue(res, L"flag(ReadOnly)"), L"1");
    // A property name that is not known yields the item's text, which is still the 7 typed above.
    EXPECT_EQ(a->GetItemFormulaValue(res, L"prop(NoSuchName)"), L"7");
    // A date and time the locale reads becomes a timestamp; any other text stays.
    a->SetText(nullptr, {}, L"3/5/2021 2:07:09 PM");
    // 2:07:09 PM becomes 140709: the time is on a 24-hour clock, and month, day and hour are
    // padded to two digits. The modifier is matched without regard to case, as the lower-case
    // spelling below shows.
    EXPECT_EQ(a->GetItemFormulaValue(res, L"AsTimeStamp"), L"20210305-140709");
    a->SetText(nullptr, {}, L"soon");
    EXPECT_EQ(a->GetItemFormulaValue(res, L"astimestamp"), L"soon");
}

// A linked item does not compare texts to learn whether its source changed; it goes by the actions
// recorded on the source form. Changing the source without recording an action therefore leaves
// the copy as it was.
TEST(TextField, LinkedItemsRereadOnlyWhenTheSceneChanges)
{
    World w;
    kDrawing* source = w.AddForm(L"Source");
    kDrawing* form = w.AddForm(L"Scene");
    auto* make = w.Add<fiText>(source, L"Make", L"Ford");
    auto* linked = w.Add<fiText>(form, L"Copy", L"-");
    linked->SetProperty(ItemProp::LinkItem, L"Make");
    linked->SetProperty(ItemProp::LinkScene, L"Source");
    SDC dc;
    const kParentResources res = w.Res(form);
    linked->UpdateFromLinkedItem(dc, res);
    EXPECT_EQ(linked->GetText(), L"Ford");
    make->SetText(nullptr, {}, L"Fiat");
    linked->UpdateFromLinkedItem(dc, res);
    EXPECT_EQ(linked->GetText(), L"Ford");  // no action recorded on the source yet
    auto m = std::make_unique<kCmdMachine>(source);
    // The command is only entered in the history and not executed. The entry alone is enough for
    // the next update to read the source again.
    m->AddCommand(new kCmdMorphShape(source, {World::LayerId(source), uint32_t(make->GetId())}, nullptr, L""));
    source->History().Add(std::move(m));
    linked->UpdateFromLinkedItem(dc, res);
    EXPECT_EQ(linked->GetText(), L"Fiat");
    // The source item's id is kept on the linked item once the names have been resolved.
    EXPECT_EQ(linked->LinkedItemId, make->GetId());
    // The text of a linked item comes from its source, so it offers no editor for typing.
    EXPECT_EQ(linked->CreateEntryEditor(*form, 1), nullptr);
}

// Saves a text under the remember name, reads the written file with an independent parser,
// restores the text into a second item of the same name and then forgets it. The section is
// "RememberMe_" plus the broadcast's argument, and the key is the item's name.
TEST(TextField, RememberedValuesAreUtf16Base64InTheSettingsFile)
{
    TempDir dir("form_remember");
    // Sends the profile calls of the items to a real settings store instead of the fake's, so that
    // the file it writes can be checked.
    struct SettingsGlobals : FakeGlobals {
        CSettingsMgr store;
        std::wstring GetProfileString(const std::wstring& s, const std::wstring& k, const std::wstring& d) override
        {
            return store.GetProfileStringW(s, k, d);
        }
        void WriteProfileString(const std::wstring& s, const std::wstring& k, const std::wstring& v) override
        {
            store.WriteProfileStringW(s, k, v);
        }
    } globals;
    ScopedGlobals scope(&globals);
    // The value holds what a plain settings line could not carry or might distort: a line break,
    // letters outside ASCII and a character beyond U+FFFF, which takes two units in UTF-16.
    const std::wstring value = L"Line one\r\nLine \u00e9\u20ac \U0001F697";
    fiText t(WorldRect{0, 10, 10, 0}, L"Notes");
    t.ItemFlags |= ItemFlag::RememberMe;
    t.SetText(nullptr, {}, value);
    kBroadcastResources rec;
    t.Ntfy_Broadcast(L"REMEMBERSAVE", L"Traffic", rec);
    const std::wstring ini = dir.File("user.ini");
    ASSERT_TRUE(globals.store.WritePropertyTree(ini));
    // configparser lowers the case of keys and expands percent signs by default; both are turned
    // off so that the key "Notes" is found as written and the value is taken literally.
    const std::string script = R"(import base64, configparser, sys
c = configparser.ConfigParser(interpolation=None)
c.optionxform = str
c.read(sys.argv[1], encoding="utf-8")
sys.stdout.buffer.write(base64.b64decode(c["RememberMe_Traffic"]["Notes"]).decode("utf-16-le").encode("utf-8"))
)";
    EXPECT_EQ(RunPythonOnArg(dir, script, Unicode::ToUtf8(ini)), Unicode::ToUtf8(value));

    fiText back(WorldRect{0, 10, 10, 0}, L"Notes");
    back.ItemFlags |= ItemFlag::RememberMe;
    // The second item starts empty, so the text it shows afterwards can only have come from the
    // store.
    back.SetText(nullptr, {}, L"");
    back.Ntfy_Broadcast(L"PREPARE_FIRSTUSE", L"Traffic", rec);
    EXPECT_EQ(back.GetText(), value);
    back.Ntfy_Broadcast(L"FORGETME", L"Traffic", rec);
    EXPECT_EQ(back.GetText(), L"");
    // Getting the default back shows that the key itself is gone; a key that was merely blanked
    // would give an empty text.
    EXPECT_EQ(globals.store.GetProfileStringW(L"RememberMe_Traffic", L"Notes", L"none"), L"none");
    // Without RememberMe, or without a remember name, nothing is stored.
    fiText plain(WorldRect{}, L"Plain");
    plain.SetText(nullptr, {}, L"x");
    plain.Ntfy_Broadcast(L"REMEMBERSAVE", L"Traffic", rec);
    back.Ntfy_Broadcast(L"REMEMBERSAVE", L"", rec);
    EXPECT_EQ(globals.store.GetProfileStringW(L"RememberMe_Traffic", L"Plain", L"none"), L"none");
}

// Covers three separate things on one item: the sample value for a restricted field, inserting the
// text of another item, and the required check for blank text.
TEST(TextField, SamplesChecksAndInsertion)
{
    World w;
    kDrawing* form = w.AddForm(L"Scene");
    auto* t = w.Add<fiText>(form, L"Speed");
    t->SetText(nullptr, {}, L"");
    t->SetPropertyInt(ItemProp::TextAllowed, 5);
    t->FillSampleValue(L"P", nullptr);
    const std::wstring sample = t->GetText();
    // At least four characters mean that something stands before the ".00" checked next.
    ASSERT_GE(sample.size(), 4u);
    EXPECT_EQ(sample.substr(sample.size() - 3), L".00");

    auto* source = w.Add<fiText>(form, L"Src");
    source->SetProperty(ItemProp::Label, L"Source text");
    source->SetText(nullptr, {}, L"");
    kToolContext window;
    window.drawing = form;
    std::wstring message;
    // An empty source is refused, and the message names it by its label, not by its item name
    // "Src".
    EXPECT_FALSE(t->InsertText(*source, L"end", &window, message));
    EXPECT_EQ(message, L"Source item (Source text) is empty");
    source->SetText(nullptr, {}, L"added");
    EXPECT_TRUE(t->InsertText(*source, L"START", &window, message));
    // Inserting at the start puts the new text on a line of its own before the old one, which is
    // why the sample is still there in full.
    EXPECT_EQ(t->GetText(), L"added\r\n" + sample);

    t->SetText(nullptr, {}, L"  ");
    // Text made of blanks counts as missing. Under rule 32 a read-only item passes all the same,
    // while under rule 64 it fails even though it is read-only.
    t->SetPropertyInt(ItemProp::ValidationRule, 32);
    EXPECT_FALSE(t->CheckRequiredValue(nullptr, message));
    t->ItemFlags |= ItemFlag::ReadOnly;
    EXPECT_TRUE(t->CheckRequiredValue(nullptr, message));
    t->SetPropertyInt(ItemProp::ValidationRule, 64);
    EXPECT_FALSE(t->CheckRequiredValue(nullptr, message));
}

namespace {

// Sends a menu command to a text item of the form's entry layer.
void SendToItem(kDrawing* form, fiText* t, int command, kToolContext& ctx, kCmdMachine& m)
{
    m.PushId(World::LayerId(form));
    m.PushId(uint32_t(t->GetId()));
    event_cmd e(&ctx, command);
    t->Ntfy_event(e, m);
}

} // namespace

// The conversion is recorded as two commands in one machine, so both take effect and are undone
// together. Afterwards the layer holds one shape, so the combo has replaced the text item and does
// not stand beside it.
TEST(TextField, ConvertsToComboInOneAction)
{
    World w;
    kDrawing* form = w.AddForm(L"Scene");
    auto* t = w.Add<fiText>(form, L"Sex");
    t->ItemFlags |= ItemFlag::ReadOnly;
    kToolContext ctx;
    kCmdMachine m(form);
    SendToItem(form, t, 40023, ctx, m);
    ASSERT_EQ(m.CommandCount(), 2u);
    ASSERT_TRUE(m.Execute(ctx));
    kLayer* layer = form->FindLayer(L"Form Entry");
    ASSERT_EQ(layer->GetShapes().Shapes().size(), 1u);
    auto* combo = dynamic_cast<fiCombo*>(layer->GetShapes().Shapes().front());
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(combo->GetName(), L"Sex");
    EXPECT_TRUE(combo->HasItemFlag(ItemFlag::ReadOnly));
    // The converted combo is set up with this output mode although the text item had no such
    // property.
    EXPECT_EQ(combo->GetProperty(ItemProp::ComboOutData), L"1");
}

// Convert to Rich Text replaces the text item by a rich-text item with its attributes,
// one undoable action.
TEST(TextField, ConvertsToRichTextInOneAction)
{
    World w;
    kDrawing* form = w.AddForm(L"Scene");
    auto* t = w.Add<fiText>(form, L"Narrative");
    t->ItemFlags |= ItemFlag::ReadOnly;
    // Taken before the conversion runs, to compare with the rectangle of the replacement.
    const WorldRect at = t->GetBounds();
    kToolContext ctx;
    kCmdMachine m(form);
    SendToItem(form, t, 40057, ctx, m);
    ASSERT_EQ(m.CommandCount(), 2u);
    EXPECT_EQ(m.GetDescription(), L"Convert to Rich Text control");
    ASSERT_TRUE(m.Execute(ctx));
    kLayer* layer = form->FindLayer(L"Form Entry");
    ASSERT_EQ(layer->GetShapes().Shapes().size(), 1u);
    auto* rich = dynamic_cast<fiRichText*>(layer->GetShapes().Shapes().front());
    ASSERT_NE(rich, nullptr);
    EXPECT_EQ(rich->GetName(), L"Narrative");
    EXPECT_TRUE(rich->HasItemFlag(ItemFlag::ReadOnly));
    EXPECT_EQ(rich->GetBounds(), at);
    // Undo has to bring the text item back and take the rich-text item away; the count of one
    // shape checks both halves.
    m.Undo(ctx);
    ASSERT_EQ(layer->GetShapes().Shapes().size(), 1u);
    EXPECT_NE(dynamic_cast<fiText*>(layer->GetShapes().Shapes().front()), nullptr);
}

// Works on a combo that belongs to no form: what it displays, what it hands out as data, what it
// reports when a value outside the list was typed, and which tool tip it shows.
TEST(ComboField, DisplayDataAndRequiredTexts)
{
    fiCombo c(WorldRect{}, L"Sex");
    c.SetProperty(ItemProp::Label, L"Sex");
    c.SetProperty(ItemProp::ComboValueCode, L"M");
    c.SetProperty(ItemProp::ComboValueText, L"Male");
    struct Case {
        const wchar_t *visual, *format, *expected;
    };
    // ComboOutVisual 1 shows the code, 2 the text and 3 both, parted by a blank or laid out by the
    // format, where %1 is the code and %2 the text. The 9 stands for an unknown mode, which shows
    // nothing.
    for (const Case& k : {Case{L"1", L"", L"M"}, Case{L"2", L"", L"Male"}, Case{L"3", L"", L"M Male"},
                          Case{L"3", L"%2 (%1)", L"Male (M)"}, Case{L"9", L"", L""}}) {
        c.SetProperty(ItemProp::ComboOutVisual, k.visual);
        c.SetProperty(ItemProp::Format, k.format);
        EXPECT_EQ(c.GetDisplayText(), k.expected);
    }
    // A typed text without a code is handed out in place of the code. Once the combo is limited to
    // its list, the same text no longer counts as data, which makes the required check below fail.
    c.SetProperty(ItemProp::ComboValueCode, L"");
    c.SetProperty(ItemProp::ComboValueText, L"typed");
    c.SetProperty(ItemProp::ComboOutData, L"1");
    EXPECT_EQ(c.GetDataText(), L"typed");
    c.ItemFlags |= ItemFlag::LimitToList;
    EXPECT_EQ(c.GetDataText(), L"");
    std::wstring message;
    EXPECT_FALSE(c.CheckRequiredValue(nullptr, message));
    EXPECT_EQ(message, L"The value of Sex must be selected from the dropdown list.");
    SDC dc;
    EXPECT_EQ(c.ValidationBackgroundColor(dc), DefaultFormColor(kFormColor::BgValidationErr));
    // The TEXT modifier still gives what was typed, although the data text is now empty.
    EXPECT_EQ(c.GetValueByModifier(L"TEXT"), L"typed");

    EXPECT_EQ(c.GetToolTip(), L"");
    c.SetProperty(ItemProp::ToolTip, L"tip");
    // The part of the suggestion after the bar is shown as the tool tip and takes precedence over
    // the item's own.
    c.SetProperty(ItemProp::ComboSuggestion, L"A|B");
    EXPECT_EQ(c.GetToolTip(), L"B");
}

// The combo counterpart of the live typing test. Two choices pass by before the commit, and undo
// has to skip both and return to the code and text from the start.
TEST(ComboField, LiveChoicesThenFinalUndoToTheStart)
{
    World w;
    kDrawing* form = w.AddForm(L"Scene");
    auto* c = w.Add<fiCombo>(form, L"Sex");
    c->SetProperty(ItemProp::ComboOutVisual, L"2");
    c->SetProperty(ItemProp::ComboValueCode, L"M");
    c->SetProperty(ItemProp::ComboValueText, L"Male");
    c->SetText(nullptr, {}, L"Male");
    Action a(form, c, true);
    EXPECT_EQ(a.Send(L"", L"F", L"Female"), 0u);
    EXPECT_EQ(a.Send(L"", L"X", L"Other"), 0u);
    // The code from the start is kept aside at the first live choice and not replaced by the
    // second: it is still M and not F. The commit uses it for undo and then clears it.
    EXPECT_EQ(c->SavedCode(), L"M");
    ASSERT_EQ(a.Send(L"FINAL", L"X", L"Other"), 1u);
    EXPECT_EQ(c->GetCode(), L"X");
    EXPECT_EQ(c->GetText(), L"Other");
    EXPECT_TRUE(c->SavedCode().empty());
    a.machine->Execute(a.ctx);
    a.machine->Undo(a.ctx);
    EXPECT_EQ(c->GetCode(), L"M");
    EXPECT_EQ(c->GetValueText(), L"Male");
}

// The models offered depend on the make chosen. The test follows a make that has a table of models
// and one that has none, then checks a code set by a formula and codes that carry a row GUID.
TEST(ComboField, CascadingTablesTargetsAndGuids)
{
    World w;
    // Each row of these tables is a code, a text and a modifier.
    w.globals.Table(L"Makes", {{{L"F", L"Ford", L""}}, {{L"O", L"Opel", L""}}});
    // This table does not list models; it leads from the code of a make to the name of the table
    // with that make's models.
    w.globals.Table(L"ModelsOf", {{{L"F", L"FordModels", L""}}});
    w.globals.Table(L"FordModels", {{{L"K", L"Ka", L"7"}}});
    kDrawing* form = w.AddForm(L"Scene");
    auto* make = w.Add<fiCombo>(form, L"Make");
    auto* model = w.Add<fiCombo>(form, L"Model");
    make->SetProperty(ItemProp::EditTable, L"Makes");
    make->SetProperty(ItemProp::ComboOutData, L"1");
    // Names the table to search and the item whose value is looked up in it. With Make at F the
    // row found in ModelsOf says FordModels, and that becomes the combo's own table.
    model->SetProperty(ItemProp::EditTableXref, L"#ModelsOf#Make");
    model->SetProperty(ItemProp::ComboOutData, L"1");
    const kParentResources res = w.Res(form);
    model->RegisterDependencies(res);
    EXPECT_EQ(make->GetDependents().size(), 1u);
    // Setting the code does not by itself refresh the other combo in this test; Model is
    // recalculated by hand on the next line.
    make->SetValueCode(L"F", res);
    model->Recalculate(res);
    EXPECT_EQ(model->GetProperty(ItemProp::EditTable), L"FordModels");
    model->SetValueCode(L"K", res);
    EXPECT_EQ(model->GetValueText(), L"Ka");
    EXPECT_EQ(model->GetItemFormulaValue(res, L"modifier"), L"7");
    make->SetValueCode(L"O", res);  // Opel has no models
    model->Recalculate(res);
    // With no row for O the old table must not stay behind, and neither may the code K, which
    // belonged to it.
    EXPECT_EQ(model->GetProperty(ItemProp::EditTable), L"");
    EXPECT_EQ(model->GetCode(), L"");

    // A prop(ComboValueCode) formula sets a code the table lacks with an empty text.
    auto* pick = w.Add<fiCombo>(form, L"Pick");
    pick->SetProperty(ItemProp::EditTable, L"Makes");
    pick->SetProperty(ItemProp::Formula, L"prop(ComboValueCode)=\"Z\"");
    std::wstring message;
    ASSERT_TRUE(pick->CompileFormula(res, message)) << message;
    pick->Recalculate(res);
    EXPECT_EQ(pick->GetCode(), L"Z");
    EXPECT_EQ(pick->GetValueText(), L"");

    // Dynamic-table codes keep their form and item part when row GUIDs are renewed.
    fiCombo dyn(WorldRect{}, L"Dyn");
    dyn.SetProperty(ItemProp::EditTable, L"*Rows");
    // The code is two ids of six digits each, form 12 and item 34, followed by an underscore and
    // the GUID of the row. Only the part after the underscore is looked up in the map.
    dyn.SetProperty(ItemProp::ComboValueCode, L"000012000034_OLD");
    std::map<std::wstring, std::wstring> guids{{L"OLD", L"NEW"}};
    kBroadcastResources rec;
    rec.guidMap = &guids;
    dyn.Ntfy_Broadcast(L"GUIDS_NOW_REPLACE", L"", rec);
    EXPECT_EQ(dyn.GetCode(), L"000012000034_NEW");
}

// A combo on a form of an attachment has its own workbook, but a change of its classification has
// to be heard by the forms of the main workbook. The listener there records what arrives.
TEST(ComboField, ClassificationGoesToTheMainWorkbookFromAnAttachment)
{
    World w;
    // A second workbook that is not the document's main one; its GUID is how the receivers can
    // tell which attachment changed.
    kWrkBk attachment;
    attachment.SetProperty(ItemProp::Guid, L"ATT-1");
    auto* image = new kDrawing(L"Image Metadata", DgmScale(2, 2, 48.0, 100));
    image->AddLayer(L"Form Entry");
    attachment.Scenes().AddTail(image);
    auto* c = new fiCombo(WorldRect{}, L"Class");
    image->FindLayer(L"Form Entry")->AddShape(c, false);
    c->SetProperty(ItemProp::ComboValueCode, L"A");
    // Keeps the last broadcast it received, so the checks below see the code, the argument and the
    // table name together.
    struct Listener : kShape {
        std::wstring code, argument, table;
        void Ntfy_Broadcast(const std::wstring& k, const std::wstring& a, kBroadcastResources& r) override
        {
            code = k, argument = a, table = r.firstText;
        }
    };
    kDrawing* mainForm = w.AddForm(L"Case");
    auto* listener = new Listener;
    mainForm->FindLayer(L"Form Entry")->AddShape(listener, false);
    c->SetProperty(ItemProp::EditTable, L"Classes");
    // The document is that of the main workbook while the workbook and form are those of the
    // attachment. This difference is what the call has to notice.
    const kParentResources res(&w.document, &attachment, image, nullptr, nullptr);
    c->ApplyClassificationTarget(L"Row", res);
    EXPECT_EQ(listener->code, L"ATTACH_CLASS_CHANGE");
    EXPECT_EQ(listener->argument, L"ATT-1");
    EXPECT_EQ(listener->table, L"Classes");
}

// Stores nine items into one document and reads the saved file back with a separate parser. Some
// paths are valid, some are refused with a message, and one has no path at all; a refused item
// must not disturb what the others wrote.
TEST(XmlOutput, PathsInstancesAndErrorsReadBackByXmlEtree)
{
    TempDir dir("form_xml");
    World w;
    kDrawing* first = w.AddForm(L"Vehicle 1");
    kDrawing* second = w.AddForm(L"Vehicle 2");
    struct Spec {
        kDrawing* form;
        const wchar_t *name, *path, *value;
        int32_t group;
    };
    // The index in a path counts from 0, and the leading slash may be left out. The Vehicle[0] of
    // the second form belongs to another group, so it must not land on the first form's vehicle
    // but becomes a new one after Opel, at index 2.
    const Spec specs[] = {
        {first, L"Make", L"Case/Vehicle[0]/Make", L"Ford", 1},
        {first, L"Make2", L"/Case/Vehicle[1]/Make", L"Opel", 1},
        {second, L"Make", L"/Case/Vehicle[0]/Make", L"Fiat", 2},
        {first, L"Blank", L"/Case/Bad Path", L"x", 1},
        {first, L"Dup", L"/Case/Vehicle[0]/Make", L"Audi", 1},
        {first, L"Other", L"/Other/X", L"y", 1},
        {first, L"Bracket", L"/Case/[2]/X", L"z", 1},
        {first, L"Huge", L"/Case/Unit[99999999]/X", L"h", 1},
        {first, L"Empty", L"", L"e", 1},
    };
    XmlCursor xml;
    kXmlInstanceList instances;
    kXmlErrorMap errors;
    for (const Spec& s : specs) {
        // Two items are both called "Make", but they sit on different forms; the error map tells
        // such items apart by form name and item name joined with "::".
        auto* t = w.Add<fiText>(s.form, s.name, s.value);
        t->SetProperty(ItemProp::XmlPath, s.path);
        t->StoreToXmlOutput(xml, &w.document, s.form, L"", instances, s.group, nullptr, &errors);
    }
    const std::wstring file = dir.File("out.xml");
    ASSERT_TRUE(xml.Save(file));
    // Prints each element without children with its path. The numbers come from the position among
    // all the children of the parent, not just among those with the same tag.
    const std::string script = R"(import sys, xml.etree.ElementTree as ET
root = ET.parse(sys.argv[1]).getroot()
def walk(e, path):
    kids = list(e)
    if not kids:
        print(path + "=" + (e.text or ""))
    for i, k in enumerate(kids):
        walk(k, path + "/" + k.tag + "[" + str(i) + "]")
walk(root, root.tag)
)";
    // Vehicle[0] reads Audi and not Ford: the duplicate path is reported as an error, yet its
    // value replaces the earlier one.
    EXPECT_EQ(RunPythonOnArg(dir, script, Unicode::ToUtf8(file)),
              "Case/Vehicle[0]/Make[0]=Audi\n"
              "Case/Vehicle[1]/Make[0]=Opel\n"
              "Case/Vehicle[2]/Make[0]=Fiat\n");
    EXPECT_EQ(errors[L"Vehicle 1::Blank"], L"XML path contains one or more spaces");
    EXPECT_EQ(errors[L"Vehicle 1::Dup"], L"XML path /Case/Vehicle[0]/Make already exists in the output XML");
    EXPECT_EQ(errors[L"Vehicle 1::Other"], L"Root element mismatch");
    EXPECT_EQ(errors[L"Vehicle 1::Bracket"], L"Element name begins with bracket");
    // The path counts from 0 but the message from 1, so index 99999999 is reported as instance
    // 100000000.
    EXPECT_EQ(errors[L"Vehicle 1::Huge"], L"At line 1894 unable to locate instance 100000000 of element Unit");
    // Five of the nine items are reported. The item with an empty path is not one of them: it is
    // passed over without a message.
    EXPECT_EQ(errors.size(), 5u);
    ASSERT_EQ(instances.size(), 3u);  // two groups of Vehicle, and Unit
    // Paths in the instance list are in lower case. The highest index is 2, that of the Fiat
    // vehicle, the last of the three written.
    EXPECT_EQ(instances[0]->path, L"/case/vehicle");
    EXPECT_EQ(instances[0]->highest, 2);
}


// Another form group's occurrence goes after every element that follows the repeated
// ones, where the selection counts from the first of them.
TEST(XmlOutput, AnotherGroupsOccurrenceFollowsOtherElements)
{
    World w;
    kDrawing* first = w.AddForm(L"A");
    kDrawing* second = w.AddForm(L"B");
    XmlCursor xml;
    kXmlInstanceList instances;
    kXmlErrorMap errors;
    struct Spec {
        kDrawing* form;
        const wchar_t *name, *path, *value;
        int32_t group;
    };
    // Driver is written between the two vehicles. The third item asks for index 0 again but for
    // another group, so it needs a new Vehicle, and this one has to come after Driver.
    for (const Spec& s : {Spec{first, L"M", L"/Case/Vehicle[0]/Make", L"Ford", 1},
                          Spec{first, L"D", L"/Case/Driver/Name", L"Ann", 1},
                          Spec{second, L"M", L"/Case/Vehicle[0]/Make", L"Fiat", 2}}) {
        auto* t = w.Add<fiText>(s.form, s.name, s.value);
        t->SetProperty(ItemProp::XmlPath, s.path);
        t->StoreToXmlOutput(xml, &w.document, s.form, L"", instances, s.group, nullptr, &errors);
    }
    EXPECT_TRUE(errors.empty()) << (errors.empty() ? "" : Unicode::ToUtf8(errors.begin()->second));
    // A new cursor over the finished text starts at the top and does not depend on where the
    // writing left the other one.
    XmlCursor out(xml.GetDoc());
    std::wstring seen;
    if (out.FindElem(L"Case"))
        while (out.FindChildElem()) {
            seen += out.GetChildTagName();
            out.IntoElem();
            if (out.FindChildElem())
                seen += L"=" + out.GetChildData();
            // Leaving the element again lets the next FindChildElem go on with its sibling;
            // without this the loop would search inside the vehicle.
            out.OutOfElem();
            seen += L";";
        }
    EXPECT_EQ(seen, L"Vehicle=Ford;Driver=Ann;Vehicle=Fiat;");
}

// A path that leads nowhere is not an error when reading: the item keeps the text it has. For a
// combo the text from the document is turned into the code of the matching row.
TEST(XmlInput, ReadsWhatIsThereAndStopsSilently)
{
    World w;
    w.globals.Table(L"Sexes", {{{L"M", L"Male", L""}}, {{L"F", L"Female", L""}}});
    kDrawing* form = w.AddForm(L"Scene");
    XmlCursor xml(L"<Case><Vehicle><Make>Ford</Make></Vehicle><Vehicle><Make>Opel</Make><Sex>Female</Sex>"
                  L"</Vehicle></Case>");
    struct Case {
        const wchar_t *path, *expected;
    };
    auto* t = w.Add<fiText>(form, L"T", L"unchanged");
    const kParentResources res = w.Res(form);
    // The order matters. The second case sets Ford, and the three after it ask for a vehicle that
    // is not there, leave a bracket open and name a missing element, so Ford has to remain each
    // time.
    for (const Case& c : {Case{L"Case/Vehicle[1]/Make", L"Opel"}, Case{L"/Case/Vehicle[0]/Make", L"Ford"},
                          Case{L"/Case/Vehicle[2]/Make", L"Ford"}, Case{L"/Case/Vehicle[1/Make", L"Ford"},
                          Case{L"/Case/Missing/Make", L"Ford"}}) {
        t->SetProperty(ItemProp::XmlPath, c.path);
        t->LoadFromXmlInput(xml, &res, L"");
        EXPECT_EQ(t->GetText(), c.expected) << c.path;
    }
    auto* c = w.Add<fiCombo>(form, L"Sex");
    c->SetProperty(ItemProp::EditTable, L"Sexes");
    // In this mode the document holds the text and not the code, so "Female" is looked up in the
    // table and gives F.
    c->SetProperty(ItemProp::ComboOutData, L"2");
    c->SetProperty(ItemProp::XmlPath, L"/Case/Vehicle[1]/Sex");
    c->LoadFromXmlInput(xml, &res, L"");
    EXPECT_EQ(c->GetCode(), L"F");
}

// In a document of type 1, a form whose name equals this master property is written below an
// Attachments element, although the item's own path is only "/Title".
TEST(XmlOutput, FormsetMasterAttachmentForms)
{
    World w;
    w.document.docType = 1;
    w.globals.masterProperties[16] = L"Image Metadata";
    kDrawing* form = w.AddForm(L"Image Metadata");
    auto* t = w.Add<fiText>(form, L"Title", L"Skid marks");
    t->SetProperty(ItemProp::XmlPath, L"/Title");
    XmlCursor xml;
    kXmlInstanceList instances;
    // Neither a further record nor an error map is passed, so storing has to work without them.
    t->StoreToXmlOutput(xml, &w.document, form, L"", instances, 1, nullptr, nullptr);
    EXPECT_NE(xml.GetDoc().find(L"<Attachments>"), std::wstring::npos);
    EXPECT_NE(xml.GetDoc().find(L"<Title>Skid marks</Title>"), std::wstring::npos);
}

} // namespace

namespace {

// The forms are A, Hidden, B, C and D in this order. A form that is not printed is not counted,
// and B starts a new section with page 1.
TEST(TextField, PageNumbersCountPrintableFormsBySection)
{
    World w;
    kDrawing* a = w.AddForm(L"A");
    kDrawing* hidden = w.AddForm(L"Hidden");
    hidden->FlagWord |= ItemShapeFlag::SuppressPrint;
    kDrawing* b = w.AddForm(L"B");
    b->DrawingFlags |= 0x40;  // RestartPageNbr
    kDrawing* c = w.AddForm(L"C");
    w.AddForm(L"D");
    // In the section of B, C and D the form C is page 2 of 3. A is alone in its section, because
    // Hidden is left out and B begins the next one.
    EXPECT_EQ(FormatFormPageNumber(w.workbook, c->GetId(), L"# of #", 0), L"2 of 3");
    EXPECT_EQ(FormatFormPageNumber(w.workbook, a->GetId(), L"# of #", 0), L"1 of 1");
    // The offset of -1 turns page 2 into 1. A format without "#" gets the number added after a
    // blank.
    EXPECT_EQ(FormatFormPageNumber(w.workbook, c->GetId(), L"Page", -1), L"Page 1");

    auto* field = w.Add<fiText>(c, L"Page", L"");
    field->SetText(nullptr, {}, L"x");
    // This link is no item name but a fixed word: the field shows the number of the page before,
    // which is 1 for form C.
    field->SetProperty(ItemProp::LinkItem, L"ContinuedFromPageNumber");
    field->SetProperty(ItemProp::Format, L"(from #)");
    SDC entry;
    // On screen the field is emptied, and only the drawing context without the form-entry flag
    // gets the number.
    entry.m_formEntry = 1;
    field->UpdateFromLinkedItem(entry, w.Res(c));
    EXPECT_EQ(field->GetText(), L"");
    SDC print;
    field->UpdateFromLinkedItem(print, w.Res(c));
    EXPECT_EQ(field->GetText(), L"(from 1)");
}

} // namespace

namespace {

// Two formulas that need each other must not recalculate without end. An item without a formula
// ignores the same broadcast and keeps its text.
TEST(TextField, RecalcBroadcastAndCyclesEnd)
{
    World w;
    kDrawing* form = w.AddForm(L"Scene");
    auto* a = w.Add<fiText>(form, L"A", L"1");
    auto* b = w.Add<fiText>(form, L"B", L"1");
    auto* plain = w.Add<fiText>(form, L"Plain", L"keep");
    a->SetProperty(ItemProp::Formula, L"=add(B,1)");
    b->SetProperty(ItemProp::Formula, L"=add(A,1)");
    const kParentResources res = w.Res(form);
    std::wstring message;
    for (formItem* i : {static_cast<formItem*>(a), static_cast<formItem*>(b)})
        ASSERT_TRUE(i->CompileFormula(res, message));
    a->RegisterDependencies(res);
    b->RegisterDependencies(res);
    kBroadcastResources rec;
    // The items take the form and workbook for their formulas from the broadcast, so the record
    // has to be attached before the first call.
    rec.parentResources = std::make_shared<kParentResources>(res);
    a->Ntfy_Broadcast(L"RECALC", L"", rec);  // a cycle: ends, both read as empty text
    plain->Ntfy_Broadcast(L"RECALC", L"", rec);
    EXPECT_EQ(plain->GetText(), L"keep");
    EXPECT_EQ(a->GetText(), L"");
    EXPECT_EQ(b->GetText(), L"");

    // A script handler for "validate" without a ready script lets the value pass.
    b->ScriptEvents()[3] = L"onValidate";
    b->SetPropertyInt(ItemProp::ValidationRule, 32);
    b->SetText(nullptr, {}, L"");
    EXPECT_TRUE(b->ValidateValue(&res, message));
}

} // namespace

// Draws a text much too long for its box into an image and checks by counting pixels where there
// is ink: the lines at the left, the note at the right and nothing between.
TEST(TextField, OverflowNoteSitsAtTheBottomRight)
{
    World w;
    kDrawing* form = w.AddForm(L"Notes");
    auto* t = w.Add<fiText>(form, L"Story");
    t->SetFigure(new cfRect(WorldRect{0, 3000, 48000, 0}));  // three times the note's width
    // Sixty lines cannot fit the height, so part of the text has to overflow.
    std::wstring text;
    for (int i = 0; i < 60; ++i)
        text += L"x\r\n";
    t->SetText(nullptr, {}, text);
    t->GetTextElement()->SetAlign(0, 0);  // the lines start at the left
    t->ItemFlags |= ItemFlag::RowTextAuto | ItemFlag::TextMultiline;
    // Ink per quarter of the item's width, in its lowest fifth.
    auto inkByQuarter = [&] {
        SDC dc;
        dc.CreateImageDC(800, 100);
        dc.SetScaleRecord(form->GetScale());
        RECT device{0, 0, 800, 100};
        // The 48000 units of width fall on 800 pixels, 60 units to a pixel, so a quarter of the
        // box is 200 pixels wide. World y grows upwards; the extra 750 units below the box keep
        // its lower edge inside the image.
        dc.FitWorldToDevice(device, WorldRect{0, 3000, 48000, -750}, 0);
        dc.m_interactive = 1;
        dc.m_formEntry = 1;
        t->Draw(dc);
        std::array<int, 4> ink{};
        const uint32_t paper = dc.GetImage()->GetPixel(500, dc.WorldToDeviceY(1500)) & 0xFFFFFF;  // no line reaches there
        // The lowest fifth of the box reaches from 0 to 600 of its 3000 units. Device y runs
        // downwards, so the greater world value gives the first row.
        const int y0 = dc.WorldToDeviceY(600), y1 = dc.WorldToDeviceY(0) - 2;  // above the outline
        for (int y = std::max(0, y0); y <= std::min(99, y1); ++y)
            for (int x = 0; x < 800; ++x)
                ink[size_t(x / 200)] += (dc.GetImage()->GetPixel(x, y) & 0xFFFFFF) != paper;
        return ink;
    };
    // The third quarter is left unchecked because the note, a third of the width or about 16000
    // units, reaches beyond the last 12000 into it.
    const std::array<int, 4> ink = inkByQuarter();
    EXPECT_GT(ink[3], 0) << "the note ends at the right edge";
    EXPECT_GT(ink[0], 0) << "the fitted lines keep their left alignment";
    EXPECT_EQ(ink[1], 0) << "nothing between the lines and the note";
}

// The names installed here are not the usual ones, so an item that brought its own fixed type name
// instead of asking the table would be noticed.
TEST(FormItemKinds, TypeNamesComeFromTheStringTable)
{
    test_strings::ScopedStringTable names({{5100, L"Textfeld"}, {5101, L"Rich"}, {5102, L"Auswahl"}, {5103, L"Kaestchen"}});
    const std::pair<std::unique_ptr<kShape>, std::wstring> cases[] = {
        {std::make_unique<fiText>(), L"Textfeld"},
        {std::make_unique<fiRichText>(), L"Rich"},
        {std::make_unique<fiCombo>(), L"Auswahl"},
        {std::make_unique<fiCBox>(), L"Kaestchen"},
    };
    // typeid prints the class in a failure, since the expected names alone may not show which item
    // was meant.
    for (const auto& [shape, expected] : cases)
        EXPECT_EQ(shape->GetTypeName(), expected) << typeid(*shape).name();
}

// Drawing a single-line item whose box is too low extends it to the height of one line. The top
// edge and the sides stay, and a multiline item is not changed at all.
TEST(TextField, HeightFittingKeepsTheRectangleAndGrowsItDownwards)
{
    World w;
    kDrawing* form = w.AddForm(L"Fit");
    struct Case {
        int32_t penLu;
        bool multiline;
    } cases[] = {{0, false}, {40, false}, {40, true}};
    // The same box is tried with and without a pen width, because the width of the outline must
    // not enter into the fitted height.
    for (const Case& c : cases) {
        auto* t = w.Add<fiText>(form, L"Line");
        t->SetFigure(new cfRect(WorldRect{100, 5000, 4100, 4990}));  // far lower than one line
        t->SetText(nullptr, {}, L"abc");
        t->GetStyle().SetLineWeight(uint16_t(c.penLu));
        if (c.multiline)
            t->ItemFlags |= ItemFlag::TextMultiline;
        SDC dc;
        dc.CreateImageDC(200, 100);
        dc.SetScaleRecord(form->GetScale());
        dc.m_interactive = 1;
        dc.m_formEntry = 1;
        const int32_t h = t->GetTextElement()->Font.lfHeight;
        // A negative font height is in twips and has to be converted to world units first; a
        // positive one is used as it is.
        const int32_t line = fiText::LineHeightFor(h < 0 ? dc.GetScale().TwipsToLu(-h) : h);
        // The box is 5000 - 4990 = 10 units high, so a line must be higher than that for the test
        // to prove any growth.
        ASSERT_GT(line, 10);
        t->Draw(dc);
        WorldRect r;
        t->GetFigure()->GetBounds(r);
        // If a line takes 240 units, the bottom moves from 4990 to 5000 - 240 = 4760. For the
        // multiline case the rectangle stays as it was set.
        const WorldRect expected = c.multiline ? WorldRect{100, 5000, 4100, 4990} : WorldRect{100, 5000, 4100, 5000 - line};
        EXPECT_EQ(r.left, expected.left) << c.penLu;
        EXPECT_EQ(r.top, expected.top) << c.penLu;
        EXPECT_EQ(r.right, expected.right) << c.penLu;
        EXPECT_EQ(r.bottom, expected.bottom) << c.penLu;
        // Fitted once per layout: a second drawing leaves it.
        t->Draw(dc);
        t->GetFigure()->GetBounds(r);
        EXPECT_EQ(r.bottom, expected.bottom) << c.penLu;
    }
}

// Tests the limit at which the overflow begins. The box is made one unit too low for four lines,
// measured with the item's own style, and the note has to appear.
TEST(TextField, OverflowLinesFitTheItemsOwnRectangle)
{
    World w;
    kDrawing* form = w.AddForm(L"Notes");
    auto* t = w.Add<fiText>(form, L"Story");
    t->SetText(nullptr, {}, L"x\r\nx\r\nx\r\nx");
    t->GetTextElement()->SetAlign(0, 0);
    t->ItemFlags |= ItemFlag::RowTextAuto | ItemFlag::TextMultiline;
    // Used twice, for measuring and for drawing, with a top that differs: the box cannot be sized
    // before the line height is known.
    auto makeDc = [&](SDC& dc, int32_t top) {
        dc.CreateImageDC(800, 100);
        dc.SetScaleRecord(form->GetScale());
        RECT device{0, 0, 800, 100};
        dc.FitWorldToDevice(device, WorldRect{0, top, 48000, -750}, 0);
        dc.m_interactive = 1;
        dc.m_formEntry = 1;
    };
    int32_t lh = 0;
    {
        SDC dc;
        makeDc(dc, 3000);
        // The line height is that of the item's style only while the selector is alive, so it is
        // read inside this block.
        kStyleSelector sel(dc, t->GetStyle());
        lh = dc.m_lineHeight;
    }
    ASSERT_GT(lh, 10);
    // One unit short of four lines: the fourth goes to the overflow and the note shows.
    const int32_t top = 4 * lh - 1;
    t->SetFigure(new cfRect(WorldRect{0, top, 48000, 0}));
    SDC dc;
    makeDc(dc, top);
    t->Draw(dc);
    // The background colour is sampled at half height near the right, where the short lines at the
    // left do not reach.
    const uint32_t paper = dc.GetImage()->GetPixel(700, dc.WorldToDeviceY(top / 2)) & 0xFFFFFF;
    int ink = 0;
    // Only the last line's height and the rightmost 200 pixels are searched, so the ink found
    // there cannot come from the "x" lines.
    for (int y = std::max(0, dc.WorldToDeviceY(lh)); y <= std::min(99, dc.WorldToDeviceY(0) - 2); ++y)
        for (int x = 600; x < 800; ++x)
            ink += (dc.GetImage()->GetPixel(x, y) & 0xFFFFFF) != paper;
    EXPECT_GT(ink, 0) << "the continuation note at the bottom right";
}

// A text that fits keeps the lines of its own font, whatever font the context had.
TEST(TextField, SplitToHeightFitsTheLinesOfTheItemsFont)
{
    World w;
    kDrawing* form = w.AddForm(L"Notes");
    // Heights are negative and in twips, 20 to a point: 720 is 36 points, 160 is 8 and 120 is 6.
    // The font of the context is once smaller and once larger than that of the item, so using the
    // wrong one would show in both directions.
    struct Case {
        int32_t itemTwips, contextTwips;
        const wchar_t* text;
        size_t lines;
    } cases[] = {
        {-720, -120, L"one\r\ntwo", 2}, // item font larger than the context's
        {-160, -720, L"one", 1},          // smaller
        {-720, -120, L"", 1},             // empty: one line measured
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.itemTwips);
        auto* t = w.Add<fiText>(form, L"Story");
        t->SetFigure(new cfRect(WorldRect{0, 20000, 48000, 19000}));
        t->SetText(nullptr, {}, L"x");
        t->SetText(nullptr, {}, c.text);
        LOGFONTW font;
        InitDefaultLogFont(font);
        font.lfHeight = c.itemTwips;
        t->GetTextElement()->SetFont(font);
        SDC dc;
        dc.CreateImageDC(200, 100);
        dc.SetScaleRecord(form->GetScale());
        font.lfHeight = c.contextTwips;
        // Selected before measuring, so the context really starts out with a font other than the
        // item's.
        dc.SelectLogFont(font);
        int32_t lh = 0;
        {
            kStyleSelector sel(dc, t->GetStyle());
            lh = dc.m_lineHeight;
        }
        ASSERT_GT(lh, 10);
        // Outside the block the context has its own font again. If both line heights were equal,
        // the checks below would pass with either font.
        ASSERT_NE(lh, dc.m_lineHeight);
        std::wstring rest;
        // The limit of 20000 leaves ample room, so nothing is split off: the result is false and
        // the rest stays empty.
        EXPECT_FALSE(t->SplitToHeight(dc, 20000, rest));
        EXPECT_EQ(rest, L"");
        EXPECT_EQ(t->PageLines.size(), c.lines);
        WorldRect r;
        t->GetFigure()->GetBounds(r);
        EXPECT_EQ(r.top, 20000);
        // The box is fitted to the lines plus half a line. With a line height of 700, two lines
        // give 1400 + 350 = 1750 units; an empty text is measured as one line and gives 1050.
        EXPECT_EQ(int64_t(r.top) - r.bottom, int64_t(lh) * int64_t(c.lines) + lh / 2);
    }
}

namespace {

// The first part goes through the words that a link may hold instead of an item name. The second
// part checks what the property check reports for an auto-grow item that is set up wrongly.
TEST(TextField, PrintFieldWordsAndAutoGrowChecks)
{
    World w;
    kDrawing* form = w.AddForm(L"Scene");
    w.document.path = L"/cases/Case 12.zkvt";
    auto* field = w.Add<fiText>(form, L"Field", L"old");
    SDC print;
    struct Case {
        const wchar_t *link, *format;
        int32_t docType;
        const wchar_t* shown;
    } cases[] = {
        {L"printdossekname", L"", 7, L"Case 12"},
        {L"PrintDossekName", L"", 3, L"old"},  // other documents leave the text
        {L"PRINTROWCLASSIFICATION", L"", 7, L"Secret"},
        {L"ContinuedFromPageNumber", L"See over", 7, L"See over"},
        {L"PrintPageNumber", L"Page #", 7, L"Page 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link);
        // Set anew for every case, so that "old" at the end means the field was left alone and not
        // that an earlier result remained.
        field->SetText(nullptr, {}, L"old");
        field->SetProperty(ItemProp::LinkItem, c.link);
        field->SetProperty(ItemProp::Format, c.format);
        field->SetProperty(ItemProp::Classification, L"Secret");
        w.document.docType = c.docType;
        field->UpdateFromLinkedItem(print, w.Res(form));
        EXPECT_EQ(field->GetText(), c.shown);
    }

    // An auto-grow item with fitting flags, single-line and outside an auto-grow row.
    auto* grow = w.Add<fiText>(form, L"Notes");
    // The item breaks three rules at once: it has a fitting flag, it is not multiline, and it
    // stands in no row container. Each must be reported by itself.
    grow->ItemFlags |= ItemFlag::RowTextAuto;
    grow->ItemFlags &= ~ItemFlag::TextMultiline;
    grow->Flags |= CfWrapFlag::TextFitVertical;
    XmlCursor xml;
    xml.AddElem(L"Issues");
    // The cursor is moved inside Issues so that what the check adds becomes part of that element.
    xml.IntoElem();
    kBroadcastResources rec;
    rec.issues = &xml;
    rec.drawing = form;
    grow->ValidateProperties(rec);
    const std::wstring doc = xml.GetDoc();
    const std::wstring lead = L"This edit control is configured as an auto-grow text box. ";
    // Every message repeats the same opening sentence, so the three are searched for as opening
    // plus ending.
    for (const wchar_t* tail : {L"These flags must be set to False: Fit Text to Rect, Fit Text Vertical, Constrain "
                                L"Text Growth",
                                L"The Multiline Text Box flag must be set to True.",
                                L"It must be placed inside an auto-grow text row container"})
        EXPECT_NE(doc.find(lead + tail), std::wstring::npos) << doc;
}

} // namespace

// Convert to Text Box replaces the combo by a text item of its attributes that fits and
// keeps its text in the rectangle, one undoable action.
TEST(ComboField, ConvertsToTextBoxInOneAction)
{
    World w;
    kDrawing* form = w.AddForm(L"Scene");
    auto* combo = w.Add<fiCombo>(form, L"Sex");
    combo->ItemFlags |= ItemFlag::ReadOnly;
    // Taken before the conversion runs, to compare with the rectangle of the text box.
    const WorldRect at = combo->GetBounds();
    kToolContext ctx;
    kCmdMachine m(form);
    m.PushId(World::LayerId(form));
    m.PushId(uint32_t(combo->GetId()));
    event_cmd e(&ctx, 40156);
    combo->Ntfy_event(e, m);
    ASSERT_EQ(m.CommandCount(), 2u);
    EXPECT_EQ(m.GetDescription(), L"Convert to a Text Box");
    ASSERT_TRUE(m.Execute(ctx));
    kLayer* layer = form->FindLayer(L"Form Entry");
    ASSERT_EQ(layer->GetShapes().Shapes().size(), 1u);
    auto* text = dynamic_cast<fiText*>(layer->GetShapes().Shapes().front());
    ASSERT_NE(text, nullptr);
    // The replacement has to be a plain text item, not one that is a fiCombo as well.
    EXPECT_EQ(dynamic_cast<fiCombo*>(text), nullptr);
    EXPECT_EQ(text->GetName(), L"Sex");
    EXPECT_TRUE(text->HasItemFlag(ItemFlag::ReadOnly));
    EXPECT_EQ(text->Flags & (CfWrapFlag::TextFitToRect | CfWrapFlag::TextConstrain),
              CfWrapFlag::TextFitToRect | CfWrapFlag::TextConstrain);
    EXPECT_EQ(text->GetBounds(), at);
    m.Undo(ctx);
    ASSERT_EQ(layer->GetShapes().Shapes().size(), 1u);
    EXPECT_NE(dynamic_cast<fiCombo*>(layer->GetShapes().Shapes().front()), nullptr);
}

// Remembered choices are two plain keys, <Name>_code and <Name>_text; forgetting empties
// a combo that still shows the remembered text and blanks both keys.
TEST(ComboField, RemembersCodeAndTextUnderTwoKeys)
{
    World w;
    kDrawing* form = w.AddForm(L"Scene");
    // Both combos have the same name and so share the same two keys; what one saves the other can
    // restore.
    auto* saved = w.Add<fiCombo>(form, L"Sex", L" ");
    auto* restored = w.Add<fiCombo>(form, L"Sex", L" ");
    for (fiCombo* c : {saved, restored}) {
        c->ItemFlags |= ItemFlag::RememberMe;
        c->SetProperty(ItemProp::ComboOutVisual, L"2");
    }
    saved->SetProperty(ItemProp::ComboValueCode, L"M");
    saved->SetProperty(ItemProp::ComboValueText, L"Male");
    kBroadcastResources rec;
    rec.parentResources = std::make_shared<kParentResources>(w.Res(form));
    saved->Ntfy_Broadcast(L"REMEMBERSAVE", L"Traffic", rec);
    auto stored = [&](const wchar_t* key) { return w.globals.settings[{L"RememberMe_Traffic", key}]; };
    EXPECT_EQ(stored(L"Sex_code"), L"M");
    EXPECT_EQ(stored(L"Sex_text"), L"Male");

    restored->Ntfy_Broadcast(L"PREPARE_FIRSTUSE", L"Traffic", rec);
    EXPECT_EQ(restored->GetCode(), L"M");
    // In this display mode the combo shows its text, so restoring has to refresh the shown text
    // and not just the two properties.
    EXPECT_EQ(restored->GetText(), L"Male");

    saved->SetProperty(ItemProp::ComboValueText, L"Other");  // no longer what was stored
    // The combo now shows "Other" while "Male" is stored, so its own choice is kept. The two keys
    // are blanked nevertheless.
    saved->Ntfy_Broadcast(L"FORGETME", L"Traffic", rec);
    EXPECT_EQ(saved->GetCode(), L"M");
    EXPECT_EQ(stored(L"Sex_code"), L"");
    EXPECT_EQ(stored(L"Sex_text"), L"");
    // The keys were just blanked, so the text is put back by hand; otherwise the second combo
    // would have nothing to match and would keep its choice too.
    w.globals.settings[{L"RememberMe_Traffic", L"Sex_text"}] = L"Male";
    restored->Ntfy_Broadcast(L"FORGETME", L"Traffic", rec);
    EXPECT_EQ(restored->GetCode(), L"");
    EXPECT_EQ(restored->GetText(), L"");
}

// A combo over a dynamic table depends on the item its code names and takes that
// item's new text.
TEST(ComboField, DynamicTableChoiceFollowsItsItem)
{
    World w;
    kDrawing* form = w.AddForm(L"Scene");
    auto* driver = w.Add<fiText>(form, L"Driver[0]", L"Ann");
    auto* pick = w.Add<fiCombo>(form, L"Pick", L"Ann");
    pick->SetProperty(ItemProp::EditTable, L"*Driver[*]");
    pick->SetProperty(ItemProp::ComboOutVisual, L"2");
    wchar_t code[40];
    // Builds the code from the real ids, each padded to six digits: form 12 and item 34 would give
    // "000012000034_GUID". The combo finds the item it depends on from these digits.
    std::swprintf(code, 40, L"%06d%06d_GUID", int(form->GetId()), int(driver->GetId()));
    pick->SetProperty(ItemProp::ComboValueCode, code);
    pick->SetProperty(ItemProp::ComboValueText, L"Ann");
    const kParentResources res = w.Res(form);
    pick->RegisterDependencies(res);
    ASSERT_EQ(driver->GetDependents().size(), 1u);
    driver->SetText(nullptr, {}, L"Bob");
    // The new name travels along the dependency registered above. Only the text of the choice
    // follows it; the code stays, since it still names the same item.
    driver->RecalcDependents(res);
    EXPECT_EQ(pick->GetValueText(), L"Bob");
    EXPECT_EQ(pick->GetText(), L"Bob");
    EXPECT_EQ(pick->GetCode(), code);
}

// A protect rule with "Mod" compares the modifier column of the combo's chosen row, not
// its "Value".
TEST(ComboField, EnableRuleModReadsTheModifierColumn)
{
    World w;
    w.globals.Table(L"Kinds", {{{L"C", L"Car", L"motor"}}, {{L"B", L"Bike", L"pedal"}}});
    // The rule names the value C and the modifier "pedal", which no single row of the table has
    // together. This shows which of the two decides: Bike has "pedal" and is protected although
    // its code is B, while Car has the code C but "motor" and is not.
    w.globals.rules[L"R"] = L"<Rule Action=\"protect\"><Rule Dep=\"Kind\" Value=\"C\" Mod=\"pedal\"/></Rule>";
    kDrawing* form = w.AddForm(L"Scene");
    auto* kind = w.Add<fiCombo>(form, L"Kind");
    kind->SetProperty(ItemProp::EditTable, L"Kinds");
    kind->SetProperty(ItemProp::ComboOutData, L"1");
    auto* plate = w.Add<fiText>(form, L"Plate", L"X1");
    plate->SetProperty(ItemProp::EnableRule, L"R");
    const kParentResources res = w.Res(form);
    // The protected case comes first, so the second pass also checks that the flag is taken away
    // again.
    for (const auto& [code, readOnly] : {std::pair{L"B", true}, std::pair{L"C", false}}) {
        kind->SetValueCode(code, res);
        plate->ApplyEnableRule(res);
        EXPECT_EQ(plate->HasItemFlag(ItemFlag::ReadOnly), readOnly) << code;
    }
    // Lifting the protection does not bring the former "X1" back.
    EXPECT_EQ(plate->GetText(), L"");  // cleared while protected
}
