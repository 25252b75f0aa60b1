// Checkboxes: option groups with undo, the group's required check, formulas that check
// members from an XML list, XML values and the lone-box value.
#include "forms/fi_cbox.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <typeinfo>

#include "figures/closed_figures.h"
#include "forms/fe_item.h"
#include "forms/fi_text.h"
#include "forms/form_env.h"
#include "shapes/handles.h"
#include "forms/form_test_world.h"
#include "platform/xml/xml_cursor.h"
#include "shapes/cmd.h"
#include "shapes/drawing_context.h"
#include "shapes/events.h"
#include "tests/support/archive_fixtures.h"

using namespace form_test;

namespace {

// Runs checkboxes through small forms built in memory and checks the state, commands, text and
// pixels they leave behind. BoxWorld holds the world, a form named Scene and its Form Entry layer,
// and its members must stay in this order because each is made from the one before. Box adds a
// configured box, and Click sends it the entry window's command. That command changes the boxes at
// once, and the returned machine holds the recorded steps, which a test can count or execute and
// undo. Formula tests compile first and then recalculate by hand, so they decide when a changed
// source is read.
struct BoxWorld {
    World w;
    kDrawing* form = w.AddForm(L"Scene");
    kLayer* layer = form->FindLayer(L"Form Entry");

    // The label comes from the name, so box B is expected to show "B label" as its display text.
    // An empty group makes a lone box.
    fiCBox* Box(const std::wstring& name, const std::wstring& group, const std::wstring& value)
    {
        auto* b = w.Add<fiCBox>(form, name);
        b->SetProperty(ItemProp::Group, group);
        b->SetProperty(CBoxProp::SelValue, value);
        b->SetProperty(ItemProp::Label, name + L" label");
        return b;
    }
    // The form-entry window's NVALUE on a box; returns the machine with its steps.
    std::unique_ptr<kCmdMachine> Click(fiCBox* box, int value, kToolContext& ctx)
    {
        auto m = std::make_unique<kCmdMachine>(form);
        // The path runs from the outside in, layer id before box id, and the command takes the
        // layer it searches for group members from it.
        m->PushId(World::LayerId(form));
        m->PushId(uint32_t(box->GetId()));
        // The wanted state travels as the first number, 1 for checked, while the text arguments
        // stay empty.
        event_shapeAttrib e(&ctx, L"NVALUE", L"", L"", L"", value, 0, 0);
        box->Exec_Command(e, *m);
        return m;
    }
};

} // namespace

TEST(CheckBox, CheckingAMemberUnchecksTheOtherInOneUndoableAction)
{
    BoxWorld bw;
    fiCBox* a = bw.Box(L"A", L"Sex", L"M");
    fiCBox* b = bw.Box(L"B", L"Sex", L"F");
    kToolContext ctx;
    auto m = bw.Click(a, 1, ctx);
    ASSERT_EQ(m->CommandCount(), 1u);
    EXPECT_EQ(m->Command(0)->GetDescription(), L"Select Item");
    // A is checked by now, so this click changes two boxes and records two steps where the first
    // click recorded one.
    m = bw.Click(b, 1, ctx);
    ASSERT_EQ(m->CommandCount(), 2u);
    EXPECT_EQ(m->Command(1)->GetDescription(), L"Set Profile.");
    EXPECT_FALSE(a->IsChecked());
    EXPECT_TRUE(b->IsChecked());
    EXPECT_EQ(b->GetDisplayText(bw.layer), L"B label");
    // The boxes changed during the click, as the checks above show. Execute and Undo then take
    // both steps back together, which must return the check to A as well as remove it from B.
    m->Execute(ctx);
    m->Undo(ctx);
    // Looked up by name again, so the test does not depend on the same shape objects surviving the
    // undo.
    a = dynamic_cast<fiCBox*>(bw.layer->FindShapeByName(L"A"));
    b = dynamic_cast<fiCBox*>(bw.layer->FindShapeByName(L"B"));
    ASSERT_TRUE(a && b);
    EXPECT_TRUE(a->IsChecked());
    EXPECT_FALSE(b->IsChecked());
    // The same state again records nothing; a linked box ignores commands.
    EXPECT_EQ(bw.Click(a, 1, ctx)->CommandCount(), 0u);
    b->SetProperty(ItemProp::LinkItem, L"Elsewhere");
    EXPECT_EQ(bw.Click(b, 1, ctx)->CommandCount(), 0u);
    EXPECT_FALSE(b->IsChecked());
}

// Both boxes sit on Answers while Form Entry stays empty. A command that looked for the group on
// Form Entry would find no member of Side and leave Left checked.
TEST(CheckBox, CommandsFindTheGroupOnTheTargetsLayer)
{
    BoxWorld bw;
    kLayer* other = bw.form->AddLayer(L"Answers");
    auto add = [&](const std::wstring& name) {
        auto* b = new fiCBox(WorldRect{0, 1000, 1000, 0}, name);
        b->SetProperty(ItemProp::Group, L"Side");
        other->AddShape(b, false);
        return b;
    };
    fiCBox* left = add(L"Left");
    fiCBox* right = add(L"Right");
    left->SetChecked(true);
    kToolContext ctx;
    kCmdMachine m(bw.form);
    m.PushId(uint32_t(other->GetId()));
    m.PushId(uint32_t(right->GetId()));
    event_shapeAttrib e(&ctx, L"NVALUE", L"", L"", L"", 1, 0, 0);
    right->Exec_Command(e, m);
    EXPECT_TRUE(right->IsChecked());
    EXPECT_FALSE(left->IsChecked());
}

// A comes first in the layer, so it answers for the group: with nothing checked A fails, while B
// passes although it carries the same rule and is just as empty.
TEST(CheckBox, OnlyTheFirstMemberOfARequiredGroupReports)
{
    BoxWorld bw;
    fiCBox* a = bw.Box(L"A", L"G", L"1");
    fiCBox* b = bw.Box(L"B", L"G", L"2");
    fiCBox* free = bw.Box(L"Free", L"", L"x");
    for (fiCBox* x : {a, b, free})
        x->SetProperty(ItemProp::ValidationRule, L"32");
    std::wstring message;
    EXPECT_FALSE(a->CheckRequiredValue(bw.layer, message));
    EXPECT_FALSE(message.empty());
    EXPECT_TRUE(b->CheckRequiredValue(bw.layer, message));
    // A lone unchecked box passes even under rule 32.
    EXPECT_TRUE(free->CheckRequiredValue(bw.layer, message));
    // The check of A looks at the whole group, so a check on B satisfies it while A itself stays
    // off.
    b->SetChecked(true);
    EXPECT_TRUE(a->CheckRequiredValue(bw.layer, message));
    b->SetChecked(false);
    // Nothing is checked at this point, so it is the read-only flag on A that lets the group pass.
    a->ItemFlags |= ItemFlag::ReadOnly;
    EXPECT_TRUE(a->CheckRequiredValue(bw.layer, message));
}

// The check of a formula asks a referenced box with its form's layer: a required group
// with nothing checked fails it, with the box's message.
TEST(CheckBox, FormulaCheckOfARequiredGroupSeesTheGroup)
{
    BoxWorld bw;
    fiCBox* a = bw.Box(L"A", L"G", L"1");
    fiCBox* b = bw.Box(L"B", L"G", L"2");
    a->SetProperty(ItemProp::ValidationRule, L"32");
    auto* reader = bw.w.Add<fiText>(bw.form, L"Reader");
    reader->SetProperty(ItemProp::Formula, L"=concat(A,\"-\")");
    const kParentResources res = bw.w.Res(bw.form);
    std::wstring message;
    ASSERT_TRUE(reader->CompileFormula(res, message)) << message;
    kFormulaWorkbookEnv env(res);
    std::vector<std::wstring> messages;
    EXPECT_FALSE(reader->GetCompiledFormula()->Check(env, messages));
    std::wstring own;
    // The expected message is taken from the box itself, so the test holds no copy of its wording.
    a->CheckRequiredValue(bw.layer, own);
    EXPECT_EQ(messages, std::vector<std::wstring>{own});
    // The formula names A but B gets the check; the required check must still pass, since it asks
    // for the group.
    b->SetChecked(true);
    messages.clear();
    EXPECT_TRUE(reader->GetCompiledFormula()->Check(env, messages));
    EXPECT_TRUE(messages.empty());
}

TEST(CheckBox, FormulaChecksTheMembersAnXmlListNames)
{
    BoxWorld bw;
    auto* src = bw.w.Add<fiText>(bw.form, L"Src", L"<list><v>A</v><v>B</v></list>");
    fiCBox* a = bw.Box(L"A", L"G", L"A");
    fiCBox* b = bw.Box(L"B", L"G", L"B");
    fiCBox* c = bw.Box(L"C", L"G", L"C");
    // The formula sits on A alone, yet its result sets the whole group. The list holds A and B, so
    // those two end up checked together and C, whose data value is not listed, stays off.
    a->SetProperty(ItemProp::Formula, L"=Src");
    const kParentResources res = bw.w.Res(bw.form);
    std::wstring message;
    ASSERT_TRUE(a->CompileFormula(res, message)) << message;
    a->Recalculate(res);
    EXPECT_TRUE(a->IsChecked());
    EXPECT_TRUE(b->IsChecked());
    EXPECT_FALSE(c->IsChecked());
    // A plain text counts as a single value: "A" keeps A and takes the check from B, which the
    // list had set.
    src->SetText(nullptr, {}, L"A");
    a->Recalculate(res);
    EXPECT_TRUE(a->IsChecked());
    EXPECT_FALSE(b->IsChecked());
    // A value that matches no member clears the group instead of leaving the last choice standing.
    src->SetText(nullptr, {}, L"nothing");
    a->Recalculate(res);
    EXPECT_FALSE(a->IsChecked());
}

// A formula reading any member of a group reads the group's checked member; a lone box
// reads its own value.
TEST(CheckBox, FormulasReadAGroupAsItsCheckedMember)
{
    BoxWorld bw;
    fiCBox* a = bw.Box(L"A", L"G", L"red");
    fiCBox* b = bw.Box(L"B", L"G", L"green");
    fiCBox* lone = bw.Box(L"L", L"", L"yes");
    auto* readA = bw.w.Add<fiText>(bw.form, L"ReadA", L"");
    auto* readLone = bw.w.Add<fiText>(bw.form, L"ReadLone", L"");
    readA->SetProperty(ItemProp::Formula, L"=A");
    readLone->SetProperty(ItemProp::Formula, L"=L");
    const kParentResources res = bw.w.Res(bw.form);
    std::wstring message;
    ASSERT_TRUE(readA->CompileFormula(res, message)) << message;
    ASSERT_TRUE(readLone->CompileFormula(res, message)) << message;
    // The two strings are the texts expected in ReadA and ReadLone after recalculation.
    struct Case {
        bool aOn, bOn, loneOn;
        std::wstring a, lone;
    };
    const Case cases[] = {
        {false, false, false, L"", L""},
        {false, true, true, L"green", L"yes"},
        {true, false, false, L"red", L""},
        {true, true, false, L"red", L""},  // the first checked member in list order
    };
    for (const Case& c : cases) {
        // SetChecked changes the bit of one box and leaves the other members alone. That makes the
        // last case possible, where both members are on, which a click would not produce.
        a->SetChecked(c.aOn);
        b->SetChecked(c.bOn);
        lone->SetChecked(c.loneOn);
        readA->Recalculate(res);
        readLone->Recalculate(res);
        EXPECT_EQ(readA->GetText(), c.a);
        EXPECT_EQ(readLone->GetText(), c.lone);
    }
}

// A formula on another form reading a member of a group reads the checked member on the
// member's own form, not on the form of the formula.
TEST(CheckBox, FormulasOnAnotherFormReadTheGroupOnItsOwnForm)
{
    BoxWorld bw;
    fiCBox* a = bw.Box(L"A", L"G", L"red");
    fiCBox* b = bw.Box(L"B", L"G", L"green");
    kDrawing* other = bw.w.AddForm(L"Other");
    // The reading form holds a group of the same name whose member is checked.
    auto* decoy = bw.w.Add<fiCBox>(other, L"D");
    decoy->SetProperty(ItemProp::Group, L"G");
    decoy->SetProperty(CBoxProp::SelValue, L"decoy");
    // If the group were searched on the formula's own form, every case below would read "decoy",
    // including the last one, which expects an empty text.
    decoy->SetChecked(true);
    auto* read = bw.w.Add<fiText>(other, L"Read", L"");
    // The part before the exclamation mark names the form and the part after it the item.
    read->SetProperty(ItemProp::Formula, L"=Scene!A");
    const kParentResources res = bw.w.Res(other);
    std::wstring message;
    ASSERT_TRUE(read->CompileFormula(res, message)) << message;
    struct Case {
        bool aOn, bOn;
        std::wstring value;
    };
    for (const Case& c : {Case{false, true, L"green"}, Case{true, false, L"red"}, Case{false, false, L""}}) {
        a->SetChecked(c.aOn);
        b->SetChecked(c.bOn);
        read->Recalculate(res);
        EXPECT_EQ(read->GetText(), c.value) << c.aOn << c.bOn;
    }
}

// A protect rule reading a member of a group reads the group's checked member.
TEST(CheckBox, ProtectRulesReadAGroupAsItsCheckedMember)
{
    BoxWorld bw;
    // The rule depends on A, whose own data value is "sun". It can match "rain" only when A is
    // read as its group and B holds the check.
    bw.w.globals.rules[L"Wet"] = L"<Rule Action=\"protect\"><Rule Dep=\"A\" Value=\"rain\" EWP=\"false\"/></Rule>";
    fiCBox* a = bw.Box(L"A", L"G", L"sun");
    fiCBox* b = bw.Box(L"B", L"G", L"rain");
    auto* item = bw.w.Add<fiText>(bw.form, L"Item", L"typed");
    item->SetProperty(ItemProp::EnableRule, L"Wet");
    const kParentResources res = bw.w.Res(bw.form);
    struct Case {
        bool aOn, bOn, readOnly;
    };
    for (const Case& c : {Case{false, true, true}, Case{true, false, false}, Case{false, false, false}}) {
        a->SetChecked(c.aOn);
        b->SetChecked(c.bOn);
        // The same item serves all cases, so the second one also shows that the rule takes
        // ReadOnly away again after the first has set it.
        item->ApplyEnableRule(res);
        EXPECT_EQ(item->HasItemFlag(ItemFlag::ReadOnly), c.readOnly) << c.aOn << c.bOn;
    }
}

TEST(CheckBox, XmlValuesAndTheLoneBox)
{
    BoxWorld bw;
    fiCBox* lone = bw.Box(L"Lone", L"", L"");
    XmlCursor xml(L"<v></v>");
    ASSERT_TRUE(xml.FindElem());
    lone->ReadXmlValue(xml, nullptr);
    EXPECT_TRUE(lone->IsChecked());  // an empty element checks an empty value
    // The box has no data value to report, so its checked state is given as "AutoChecked" in place
    // of an empty text.
    EXPECT_EQ(lone->GetSingleBoxValue(*bw.layer), L"AutoChecked");
    lone->SetChecked(false);
    EXPECT_EQ(lone->GetSingleBoxValue(*bw.layer), L"False");
    EXPECT_EQ(lone->GetText(), L"0");

    fiCBox* a = bw.Box(L"A", L"G", L"yes");
    fiCBox* b = bw.Box(L"B", L"G", L"no");
    b->SetChecked(true);
    XmlCursor out;
    out.AddElem(L"Root");
    // Written through A while B holds the check, so the element must carry the group's value "no"
    // and not A's own "yes".
    a->WriteXmlValue(out, nullptr, bw.form, nullptr, nullptr);
    EXPECT_NE(out.GetDoc().find(L">no<"), std::wstring::npos) << out.GetDoc();
    XmlCursor in(L"<v>yes</v>");
    ASSERT_TRUE(in.FindElem());
    a->ReadXmlValue(in, nullptr);
    // Both members read the same element and compare it with their own data value: "yes" checks A
    // and takes the check from B, with no command involved.
    b->ReadXmlValue(in, nullptr);
    EXPECT_TRUE(a->IsChecked());
    EXPECT_FALSE(b->IsChecked());
    a->ClearValue();
    EXPECT_FALSE(a->IsChecked());
}

TEST(CheckBox, CircledAnswersPrintOnlyWhenChecked)
{
    BoxWorld bw;
    fiCBox* box = bw.Box(L"Circle", L"", L"x");
    box->SetProperty(CBoxProp::Behavior, L"1");
    // Draws the box on a 100 by 40 image and counts the pixels that are not white, so 0 means
    // nothing was drawn.
    auto ink = [&](bool screen) {
        SDC dc;
        dc.CreateImageDC(100, 40);
        dc.SetScaleRecord(bw.form->GetScale());
        RECT device{0, 0, 100, 40};
        // The world rectangle is 4200 by 1200, a little larger than the 4000 by 1000 box, so the
        // outline has room inside the image.
        dc.FitWorldToDevice(device, WorldRect{-100, 1100, 4100, -100}, 0);
        // The two flags go together: a screen pass is interactive form entry, a print pass is
        // neither.
        dc.m_interactive = screen ? 1 : 0;
        dc.m_formEntry = screen ? 1 : 0;
        box->Draw(dc);
        int n = 0;
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 100; ++x)
                n += (dc.GetImage()->GetPixel(x, y) & 0xFFFFFF) != 0xFFFFFF;
        return n;
    };
    // The unchecked circle leaves no ink in print but must show on screen, where someone still has
    // to find it and click it.
    EXPECT_EQ(ink(false), 0);
    EXPECT_GT(ink(true), 0);
    box->SetChecked(true);
    EXPECT_GT(ink(false), 0);
}

TEST(CheckBox, BehaviourShapesTheFigureBeforeHandles)
{
    BoxWorld bw;
    fiCBox* box = bw.Box(L"Round", L"", L"x");  // 4000 x 1000
    box->SetProperty(CBoxProp::Behavior, L"1");
    SDC dc;
    std::vector<std::unique_ptr<CHandlePoint>> handles;
    // Called for its effect on the figure; the handles themselves are not examined.
    box->BuildHandles(dc, handles);
    ASSERT_NE(dynamic_cast<cfSq*>(box->GetFigure()), nullptr);
    const WorldRect r = box->GetFigure()->GetBoundRect();
    EXPECT_EQ(r.right - r.left, r.top - r.bottom);
    // (4000 + 1000) / 2 gives 2500, with one unit of tolerance for rounding.
    EXPECT_NEAR(r.right - r.left, 2500, 1);  // the mean of width and height
    box->SetProperty(CBoxProp::Behavior, L"2");
    box->BuildHandles(dc, handles);
    // Compares the exact type, because a dynamic_cast would also accept a class derived from
    // cfRect.
    EXPECT_TRUE(typeid(*box->GetFigure()) == typeid(cfRect));
}

// A linked box copies the checked state of a box on another form; a source that is not a
// box leaves the state alone.
TEST(CheckBox, LinkedBoxesCopyTheirSourcesState)
{
    World w;
    kDrawing* source = w.AddForm(L"Source");
    kDrawing* form = w.AddForm(L"Scene");
    auto* belt = w.Add<fiCBox>(source, L"Belt");
    w.Add<fiText>(source, L"Note", L"1");
    belt->SetChecked(true);
    const kParentResources res = w.Res(form);
    SDC dc;
    struct Case {
        const wchar_t* link;
        bool before, after;
    };
    // Note holds the text "1", the same text a checked box returns, and still must not count as a
    // checked source. It is tried from both states to show that nothing is written; a missing
    // source keeps the state too.
    for (const Case& c : {Case{L"Belt", false, true}, Case{L"Note", false, false}, Case{L"Note", true, true},
                          Case{L"Missing", true, true}}) {
        auto* copy = w.Add<fiCBox>(form, std::wstring(L"Copy") + c.link);
        copy->SetProperty(ItemProp::LinkItem, c.link);
        copy->SetProperty(ItemProp::LinkScene, L"Source");
        copy->SetChecked(c.before);
        copy->UpdateFromLinkedItem(dc, res);
        EXPECT_EQ(copy->IsChecked(), c.after) << c.link;
    }
}

// Members of a group take the leader's validation rule; a box in a row queues the row
// check after the action.
TEST(CheckBox, MembersTakeTheLeadersRuleAndRowsAreRechecked)
{
    BoxWorld bw;
    fiCBox* a = bw.Box(L"A", L"G", L"1");
    fiCBox* b = bw.Box(L"B", L"G", L"2");
    a->SetProperty(ItemProp::ValidationRule, L"32");
    b->SetProperty(ItemProp::ValidationRule, L"0");
    const kParentResources res = bw.w.Res(bw.form);
    // B registers before A, so the rule must come from A's property and cannot depend on A having
    // registered first.
    b->RegisterDependencies(res);
    a->RegisterDependencies(res);
    EXPECT_EQ(b->GetPropertyInt(ItemProp::ValidationRule), 32);
    EXPECT_EQ(a->GetPropertyInt(ItemProp::ValidationRule), 32);

    kToolContext ctx;
    EXPECT_FALSE(bw.Click(a, 1, ctx)->HasPostCommand());
    b->SetProperty(ItemProp::RowKey, L"Row1");
    // A was checked by the click above, so this one changes two boxes. The queued row check is
    // kept apart from the steps, and the count stays 2.
    auto m = bw.Click(b, 1, ctx);
    EXPECT_TRUE(m->HasPostCommand());
    EXPECT_EQ(m->CommandCount(), 2u);
}

// The first archive schema kept the checked state in a byte and a string after the item.
TEST(CheckBox, FirstSchemaArchivesKeepTheCheckedState)
{
    // A stored box is turned into an old archive by hand: the byte behind the class name is set to
    // schema 1, and the old trailing fields are added at the end.
    for (const uint8_t stored : {uint8_t(0), uint8_t(1)}) {
        fiCBox box(WorldRect{0, 1000, 1000, 0}, L"Old");
        box.SetProperty(CBoxProp::SelValue, L"yes");
        std::vector<uint8_t> bytes = archive_fixtures::Store(box);
        const std::string name = "fiCBox";
        auto at = std::search(bytes.begin(), bytes.end(), name.begin(), name.end());
        // Must stop the test here, because the next line would write beyond the buffer if the name
        // were not found.
        ASSERT_NE(at, bytes.end());
        *(at + std::ptrdiff_t(name.size())) = 1;
        // The first byte is the checked state; 2, 'o', 'k' is a string of length two. Loading has
        // to take the state from that byte, since the box was stored unchecked.
        for (int v : {int(stored), 2, int('o'), int('k')})
            bytes.push_back(uint8_t(v));
        std::unique_ptr<kShape> back = archive_fixtures::Load(bytes);
        auto* old = dynamic_cast<fiCBox*>(back.get());
        ASSERT_NE(old, nullptr);
        EXPECT_EQ(old->IsChecked(), stored != 0);
        EXPECT_EQ(old->GetProperty(CBoxProp::SelValue), L"yes");
    }
}
