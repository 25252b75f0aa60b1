/*
 * Runs drawing commands through a kCmdMachine, and often a kCmdHistory, and judges them mostly by
 * comparing the drawing's serialized bytes before and after each run, undo and redo. The fixture
 * supplies a drawing with four boxes, a document, a tool context and scripted dialogs in place of
 * real ones. A first Execute on a machine is the action, an Execute after Undo is the redo, and a
 * machine goes into a history only after it has run. Dialogs, observer, settings and scale
 * environment are process-wide, so tests that replace them put the old ones back through TearDown
 * or a local Restore object.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

#include "core/settings_mgr.h"
#include "core/vi_color.h"
#include "shapes/drawing_context.h"
#include "shapes/text_style.h"
#include "shapes/cmd_test_drawing.h"
#include "tests/support/string_table.h"

namespace {

// Rectangles are given as left, top, right, bottom with top above bottom: CmdBox(100) spans x 100
// to 110 and y 0 to 10. The raw pointer is meant to be handed on at once to a layer's list or to a
// kCmdAddShape.
tsBox* CmdBox(int32_t x, int32_t y = 0)
{
    return new tsBox({x, y + 10, x + 10, y});
}

// Dialogs answer as scripted; OK runs the edit first.
struct ScriptUi : kCmdUi {
    // The answer of both dialogs. An edit runs even when this is false, so a cancelled dialog has
    // really changed the shape it was given and the command has something to discard.
    bool ok = true;
    std::function<void(kShape&)> edit;
    std::function<void(kShapeSheet&)> inspect;
    int progressBegun = 0, steps = 0;
    bool EditShapeSettings(kShapeSheet& sheet, kToolContext&) override
    {
        // The inspection comes before the edit, so it sees the sheet as the command prepared it.
        if (inspect)
            inspect(sheet);
        // Edits go to the sheet's preview object, not to a shape looked up in the drawing; a sheet
        // without a preview is left unedited.
        if (edit && sheet.preview)
            edit(*sheet.preview);
        return ok;
    }
    bool EditText(kShape& t, const std::vector<uint32_t>&, kToolContext&) override
    {
        if (edit)
            edit(t);
        return ok;
    }
    // Starts and steps are counted apart, so a test can tell one long action with many steps from
    // several actions.
    void ProgressBegin(int, kToolContext&) override { ++progressBegun; }
    void ProgressStep(int) override { ++steps; }
};

// A step that fails on its run.
struct FailCmd : kCmd {
    using kCmd::kCmd;
    // Execute reports 1 for success and 0 for failure; the machine must take this 0 as a reason to
    // roll back the steps before it.
    int Execute(kToolContext&) override { return 0; }
};

// Histories and machines are locals of the test bodies and hold commands that point to d, so they
// are gone before the fixture destroys the drawing.
struct UndoTest : ::testing::Test {
    tsDrawing d;
    tsDocument doc;
    kToolContext ctx;
    ScriptUi ui;
    kCmdUi* oldUi = nullptr;
    void SetUp() override
    {
        // SetCmdUi hands back the previous dialogs. They are kept for TearDown, because ui dies
        // with the fixture and must not stay installed.
        oldUi = SetCmdUi(&ui);
        ctx.document = &doc;
        // Property 82 is the scene type. The tests below use 1 for forms and 3 for an incident
        // scene; 2 is the ordinary case, neither of the two.
        d.SetPropertyInt(82, 2);
        for (int i = 0; i < 4; ++i)
            d.L().shapes.AddTail(CmdBox(i * 100)); // ids 1..4
    }
    void TearDown() override { SetCmdUi(oldUi); }
    // Wraps a single command in a machine for d, so the command must have been built for d as
    // well.
    std::unique_ptr<kCmdMachine> Machine(std::unique_ptr<kCmd> c)
    {
        auto m = std::make_unique<kCmdMachine>(&d);
        m->AddCommand(std::move(c));
        return m;
    }
    // A path is the layer id followed by the shape id. P(0) is used for commands that have no
    // existing shape to name, such as adding one.
    std::vector<uint32_t> P(uint32_t id) { return {1, id}; }
    // Dereferences the lookup without a check, so the id must be present. Looking the shape up on
    // each use also avoids keeping a pointer across an undo or redo.
    kShape& S(uint32_t id) { return *d.Find(P(id)); }
};

using Builder = std::function<std::unique_ptr<kCmd>(UndoTest&)>;
struct StepCase {
    const char* name;
    // Gets the whole fixture because a builder may first prepare the drawing, set the dialog's
    // edit or add an image.
    Builder build;
    // False for steps that must succeed and yet leave the drawing's bytes alone.
    bool changes = true;
};

// Builds a step for an edit already made on shape 2: the command receives the state from before,
// while the drawing already holds the result.
std::unique_ptr<kCmd> EditedSnapshot(UndoTest& t, bool whole, bool position)
{
    kShape& s = t.S(2);
    // The snapshot has to be taken before the Offset below, or undo would restore the moved shape.
    // The whole state is saved when a property changes too; for a mere move the body is enough.
    auto before = whole ? s.SaveStateToMemory() : s.SaveBodyToMemory();
    s.Offset(5, 7);
    if (whole)
        s.SetProperty(17, L"renamed");
    if (position)
        return std::make_unique<kCmdMorphPosition>(&t.d, t.P(2), std::move(before), L"Edit Point");
    // EveryStepDoesUndoesAndRedoes recognises the steps edited in advance by their description.
    // With another text here it would take the bytes after the edit as its starting point.
    return std::make_unique<kCmdMorphShape>(&t.d, t.P(2), std::move(before), L"Set Name.");
}

// The builders rely on a new layer holding boxes with ids 1 to 4, so a shape they add themselves
// gets id 5.
const StepCase kSteps[] = {
    {"Delete", [](UndoTest& t) { return std::make_unique<kCmdDelete>(&t.d, t.P(2)); }},
    {"DeleteFront", [](UndoTest& t) { return std::make_unique<kCmdDelete>(&t.d, t.P(4)); }},
    {"Offset", [](UndoTest& t) { return std::make_unique<kCmdOffset>(&t.d, t.P(3), 15, -4); }},
    {"Rotate", [](UndoTest& t) { return std::make_unique<kCmdRotate>(&t.d, t.P(3), 1.0, SPoint{0, 0}); }},
    {"Transform",
     [](UndoTest& t) {
         Matrix m;
         m.MakeReflection(SPoint{0, 0}, SPoint{0, 10});
         return std::make_unique<kCmdTransform>(&t.d, t.P(1), m, false);
     }},
    {"Drag",
     [](UndoTest& t) {
         // A drag is recorded once the mouse has done its work: the body is saved, the shape
         // moved, and only then is the command made from the old body.
         auto before = t.S(1).SaveBodyToMemory();
         t.S(1).Offset(40, 40);
         return std::make_unique<kCmdDrag>(&t.d, t.P(1), std::move(before));
     }},
    {"MorphPosition", [](UndoTest& t) { return EditedSnapshot(t, false, true); }},
    {"MorphShape", [](UndoTest& t) { return EditedSnapshot(t, true, false); }},
    {"AddShape", [](UndoTest& t) { return std::make_unique<kCmdAddShape>(&t.d, t.P(0), CmdBox(900), true, true); }},
    {"BringToFront", [](UndoTest& t) { return std::make_unique<kCmdBringToFront>(&t.d, t.P(1)); }},
    {"SendToBack", [](UndoTest& t) { return std::make_unique<kCmdSendToBack>(&t.d, t.P(3)); }},
    {"EditStyle",
     [](UndoTest& t) {
         // This runs only when Execute opens the dialog, so the shape is still unchanged when the
         // test takes its bytes before the run.
         t.ui.edit = [](kShape& s) { s.GetStyle().SetLineColorRGB(0xFF, 0); };
         return std::make_unique<kCmdEditStyle>(&t.d, t.P(2), L"Style", std::vector<uint32_t>{1020, 1021});
     }},
    {"EditShape",
     [](UndoTest& t) {
         t.ui.edit = [](kShape& s) { s.SetProperty(17, L"edited"); };
         return std::make_unique<kCmdEditShape>(&t.d, t.P(2), L"Shape", std::vector<uint32_t>{1021});
     }},
    {"EditText",
     [](UndoTest& t) {
         t.ui.edit = [](kShape& s) { s.GetStyle().SetLineColorRGB(0x10, 0); };
         t.S(2).GetStyle().SetLineColorRGB(0x20, 0); // a visible border: the shape stays
         return std::make_unique<kCmdEditText>(&t.d, t.P(2));
     }},
    {"ImageEffect",
     [](UndoTest& t) {
         // The image is added while the step is being built, before the starting bytes are taken,
         // so it counts as part of the drawing that undo must return to.
         t.d.L().shapes.AddTail(new tsImage({0, 5, 5, 0})); // id 5
         return std::make_unique<kCmdImageEffect>(&t.d, t.P(5), L"Adjust Brightness", 0,
                                                  kCmdImageEffect::Values{}, kCmdImageEffect::Values{30, 2, 1, 0});
     }},
    {"ImageVisibility",
     [](UndoTest& t) {
         t.d.L().shapes.AddTail(new tsImage({0, 5, 5, 0}));
         return std::make_unique<kCmdImageVisibility>(&t.d, t.P(5), L"Adjust Visibility", 0, 100, 40);
     }},
    {"SelectShape", [](UndoTest& t) { return std::make_unique<kCmdSelectShape>(&t.d, t.P(2)); }, false},
    {"GlobalTextAdjust",
     [](UndoTest& t) { return std::make_unique<kCmdGlobalTextAdjust>(&t.d, std::vector<uint32_t>{}, 33389); },
     false},
    {"Zoom", [](UndoTest& t) { return std::make_unique<kCmdZoom>(&t.d, std::vector<uint32_t>{}); }, false},
    {"SettingsChange",
     [](UndoTest& t) { return std::make_unique<kCmdSettingsChange>(&t.d, std::vector<uint32_t>{}, nullptr); },
     false},
    {"RecalcFormLayout", [](UndoTest& t) { return std::make_unique<kCmdRecalcFormLayout>(&t.d, t.P(2), nullptr); },
     false},
};

} // namespace

// Every step kind: the run changes the drawing's bytes (or not), the undo restores the
// bytes before exactly, the redo the bytes after the run.
TEST_F(UndoTest, EveryStepDoesUndoesAndRedoes)
{
    for (const StepCase& c : kSteps) {
        SCOPED_TRACE(c.name);
        tsDrawing fresh;
        // A new layer starts its ids over. Without this the fixed paths in the table would miss
        // their shapes from the second case on.
        d.layers.clear();
        d.layers[1] = std::make_unique<tsLayer>();
        for (int i = 0; i < 4; ++i)
            d.L().shapes.AddTail(CmdBox(i * 100));
        // An edit left over from the previous case would otherwise run in the next case's dialog.
        ui.edit = nullptr;
        const ShapeMemBlock start = d.Bytes();
        std::unique_ptr<kCmd> cmd = c.build(*this);
        // Three kinds of step have already changed their shape by now, so undo must lead back to
        // the bytes from before the build. The others are compared with the bytes after it, which
        // include an image the builder added.
        const ShapeMemBlock before = cmd->GetDescription() == L"Set Name." || cmd->GetDescription() == L"Edit Point" ||
                                             cmd->GetDescription() == L"Drag Shape."
                                         ? start
                                         : d.Bytes();
        auto m = Machine(std::move(cmd));
        ASSERT_EQ(m->Execute(ctx), 1);
        const ShapeMemBlock after = d.Bytes();
        EXPECT_EQ(after != before, c.changes);
        m->Undo(ctx);
        EXPECT_EQ(d.Bytes(), before);
        // The same machine is run again: this is the redo, and it must give identical bytes, not
        // merely a similar shape.
        ASSERT_EQ(m->Execute(ctx), 1);
        EXPECT_EQ(d.Bytes(), after);
        // A second undo shows that the redo left the step able to be undone again.
        m->Undo(ctx);
        EXPECT_EQ(d.Bytes(), before);
    }
}

TEST_F(UndoTest, DeleteUndoKeepsNeighboursAndSelection)
{
    kCmdHistory h;
    auto m = Machine(std::make_unique<kCmdDelete>(&d, P(2)));
    ASSERT_EQ(m->Execute(ctx), 1);
    EXPECT_FALSE(d.L().shapes.Exists(2));
    h.Add(std::move(m));
    ASSERT_TRUE(h.UndoStep(ctx));
    std::vector<int32_t> order;
    for (kShape* s : d.L().shapes.Shapes())
        order.push_back(s->GetId());
    // The restored shape returns to its old place between 1 and 3; appending it at the tail would
    // give 1, 3, 4, 2.
    EXPECT_EQ(order, (std::vector<int32_t>{1, 2, 3, 4}));
    // An unknown id finds nothing: the step fails and nothing changes.
    const ShapeMemBlock b = d.Bytes();
    auto bad = Machine(std::make_unique<kCmdDelete>(&d, P(77)));
    EXPECT_EQ(bad->Execute(ctx), 0);
    EXPECT_EQ(d.Bytes(), b);
}

TEST_F(UndoTest, FailedThirdStepLeavesModelAsBefore)
{
    const ShapeMemBlock before = d.Bytes();
    auto m = std::make_unique<kCmdMachine>(&d);
    // The machine takes over commands passed as raw pointers, so the test never deletes them. The
    // first two succeed, the third returns 0, and the machine must then take back the move and the
    // deletion.
    m->AddCommand(new kCmdOffset(&d, P(1), 10, 0));
    m->AddCommand(new kCmdDelete(&d, P(2)));
    m->AddCommand(new FailCmd(&d, P(3), L""));
    m->AddCommand(new kCmdOffset(&d, P(4), 10, 0));
    EXPECT_EQ(m->Execute(ctx), 0);
    EXPECT_EQ(d.Bytes(), before);
    // An action that was rolled back must not count as a change to the document.
    EXPECT_EQ(doc.modified, 0);
}

TEST_F(UndoTest, ConsecutiveNudgesAndTextEditsMerge)
{
    kCmdHistory h;
    // Each nudge runs before it is added, because the history records actions that have already
    // happened.
    auto nudge = [&](int dx, int dy) {
        auto m = Machine(std::make_unique<kCmdOffset>(&d, P(1), dx, dy));
        ASSERT_EQ(m->Execute(ctx), 1);
        h.Add(std::move(m));
    };
    const WorldRect start = S(1).GetBounds();
    nudge(5, 0);
    nudge(5, 0);
    nudge(5, 0);
    // Three moves of 5 to the right become one entry worth 15.
    EXPECT_EQ(h.Count(), 1u);
    nudge(0, 5); // up: a new step
    nudge(3, 3); // diagonal never merges
    nudge(3, 3);
    // One entry for the moves to the right, one for the move up, and one for each of the two
    // diagonal moves.
    EXPECT_EQ(h.Count(), 4u);
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(h.UndoStep(ctx));
    // Four undo steps take back all six nudges, so the merged entry must reverse its full 15 units
    // and not just the last 5.
    EXPECT_EQ(S(1).GetBounds(), start);
    EXPECT_FALSE(h.UndoStep(ctx));

    kCmdHistory texts;
    auto setText = [&](const wchar_t* text, const wchar_t* desc) {
        // Saved before the property is set, since the command is given the state to return to.
        auto before = S(2).SaveStateToMemory();
        S(2).SetProperty(510, text);
        auto m = Machine(std::make_unique<kCmdMorphShape>(&d, P(2), std::move(before), desc));
        ASSERT_EQ(m->Execute(ctx), 1);
        texts.Add(std::move(m));
    };
    setText(L"one", L"Set Text.");
    // The description differs only in case from the one before, and the two still merge, so the
    // comparison ignores case.
    setText(L"two", L"set text.");
    EXPECT_EQ(texts.Count(), 1u);
    texts.UndoStep(ctx);
    // The merged entry keeps the state before the first edit, so one undo goes past "one" to the
    // empty text. Redo then goes straight to the last text.
    EXPECT_EQ(S(2).GetProperty(510), L"");
    texts.RedoStep(ctx);
    EXPECT_EQ(S(2).GetProperty(510), L"two");
    setText(L"name", L"Set Name."); // after a redo position 0: a separate step
    EXPECT_EQ(texts.Count(), 2u);
}

// Text edits merge by the string table's words of the language in use.
TEST_F(UndoTest, TextEditsMergeInTheTableLanguage)
{
    // Replaces the descriptions for the length of this test. Merging has to compare with the
    // loaded word, as an English text built into the code would not match here.
    test_strings::ScopedStringTable table({{5532, L"Texte modifié."}, {5529, L"Nom modifié."}});
    kCmdHistory texts;
    auto edit = [&](const wchar_t* text, uint32_t desc) {
        auto before = S(2).SaveStateToMemory();
        S(2).SetProperty(510, text);
        auto m = Machine(std::make_unique<kCmdMorphShape>(&d, P(2), std::move(before), LoadResString(desc)));
        ASSERT_EQ(m->Execute(ctx), 1);
        texts.Add(std::move(m));
    };
    edit(L"one", 5532);
    edit(L"two", 5532);
    EXPECT_EQ(texts.Count(), 1u);
    // The same property changes again, but under the other description, and that alone is enough
    // to start a new entry.
    edit(L"three", 5529);
    EXPECT_EQ(texts.Count(), 2u);
}

TEST_F(UndoTest, DuplicateDragAndSliderSeriesMerge)
{
    kCmdHistory h;
    tsBox* copy = CmdBox(0);
    // The mark tells the history that a drag following this add belongs to it, so duplicating and
    // placing a shape is undone in one go.
    copy->StateBits |= kCmdAddShape::kDuplicateMark;
    auto add = Machine(std::make_unique<kCmdAddShape>(&d, P(0), copy, true, false));
    ASSERT_EQ(add->Execute(ctx), 1);
    h.Add(std::move(add));
    // Read after the run, because the shape joins the layer, and is numbered there, only when the
    // add executes.
    const uint32_t id = uint32_t(copy->GetId());
    auto before = copy->SaveBodyToMemory();
    copy->Offset(50, 0);
    auto drag = Machine(std::make_unique<kCmdDrag>(&d, P(id), std::move(before)));
    ASSERT_EQ(drag->Execute(ctx), 1);
    h.Add(std::move(drag));
    EXPECT_EQ(h.Count(), 1u);
    // Merging uses up the mark.
    EXPECT_EQ(copy->StateBits & kCmdAddShape::kDuplicateMark, 0u);
    h.UndoStep(ctx);
    EXPECT_FALSE(d.L().shapes.Exists(int32_t(id)));
    h.RedoStep(ctx);
    // The shape is looked up again by its path, since the undo took it out of the drawing and the
    // old pointer may no longer be the one in the layer. The redo must put it at its dragged
    // place, 0 + 50.
    ASSERT_NE(d.Find(P(id)), nullptr);
    EXPECT_EQ(d.Find(P(id))->GetBounds().left, 50);

    // Brightness slider: first (bit 0), middle (bits 0 and 1), last (bit 1).
    auto* img = new tsImage({0, 5, 5, 0});
    const uint32_t iid = uint32_t(d.L().shapes.AddTail(img));
    kCmdHistory slider;
    int16_t value = 0;
    // The four steps go 0 to 10, 10 to 20, 20 to 30 and 30 to 40. Merged, they form one entry from
    // 0 to 40, so a single undo returns to 0 and a single redo to 40.
    for (uint8_t series : {uint8_t(1), uint8_t(3), uint8_t(3), uint8_t(2)}) {
        kCmdImageEffect::Values b{value, 0, 0, 0};
        value += 10;
        kCmdImageEffect::Values a{value, 0, 0, 0};
        auto m = Machine(std::make_unique<kCmdImageEffect>(&d, P(iid), L"Adjust Brightness", series, b, a));
        ASSERT_EQ(m->Execute(ctx), 1);
        slider.Add(std::move(m));
    }
    EXPECT_EQ(slider.Count(), 1u);
    EXPECT_EQ(img->b, 40);
    slider.UndoStep(ctx);
    EXPECT_EQ(img->b, 0);
    slider.RedoStep(ctx);
    EXPECT_EQ(img->b, 40);
}

TEST_F(UndoTest, AreaTagsAreNumberedAndRenumberedOnUndo)
{
    kCmdHistory h;
    auto addTag = [&] {
        auto* tag = CmdBox(0);
        // Properties 21 and 22 make this box an area tag. Adding it writes the next number into
        // its text, property 510, and moves on the drawing's counter, property 1018.
        tag->SetProperty(21, L"tag");
        tag->SetProperty(22, L"Area");
        auto m = Machine(std::make_unique<kCmdAddShape>(&d, P(0), tag, false, false));
        // EXPECT and not ASSERT, because ASSERT returns without a value and this lambda has to
        // return the tag.
        EXPECT_EQ(m->Execute(ctx), 1);
        h.Add(std::move(m));
        return tag;
    };
    EXPECT_EQ(addTag()->GetProperty(510), L"1");
    kShape* second = addTag();
    EXPECT_EQ(second->GetProperty(510), L"2");
    // The counter holds the number for the next tag: 3 after tags 1 and 2. Undo has to step it
    // back to 2, or the next tag would leave a gap.
    EXPECT_EQ(d.GetProperty(1018), L"3");
    h.UndoStep(ctx);
    EXPECT_EQ(d.GetProperty(1018), L"2");
    h.RedoStep(ctx);
    EXPECT_EQ(d.GetProperty(1018), L"3");
}

TEST_F(UndoTest, HistoryLimitLabelsAndBranching)
{
    kCmdHistory h;
    std::wstring label;
    // With nothing to undo the call returns false but still fills in the general label.
    EXPECT_FALSE(h.GetUndoLabel(label));
    EXPECT_EQ(label, L"&Undo the last action.");
    EXPECT_FALSE(h.GetRedoLabel(label));
    EXPECT_EQ(label, L"&Redo the previously undone action.");
    for (int i = 0; i < 101; ++i) {
        auto m = Machine(std::make_unique<kCmdOffset>(&d, P(1), i % 2 ? 1 : -1, 0)); // alternating: no merge
        ASSERT_EQ(m->Execute(ctx), 1);
        h.Add(std::move(m));
    }
    // Of the 101 actions the history keeps 100.
    EXPECT_EQ(h.Count(), 100u);
    EXPECT_TRUE(h.GetUndoLabel(label));
    EXPECT_EQ(label, L"&Undo Move Shape.");
    h.UndoStep(ctx);
    h.UndoStep(ctx);
    EXPECT_TRUE(h.GetRedoLabel(label));
    EXPECT_EQ(label, L"&Redo Move Shape.");
    // A new action drops the undone ones and is not merged.
    auto m = Machine(std::make_unique<kCmdOffset>(&d, P(1), -1, 0));
    ASSERT_EQ(m->Execute(ctx), 1);
    h.Add(std::move(m));
    // Two undone entries leave 98, and the new one makes 99. The last entry still applied, from i
    // = 98, was also a move by -1, so merging would have left the count at 98.
    EXPECT_EQ(h.Count(), 99u);
    EXPECT_FALSE(h.GetRedoLabel(label));
    // The counter adds up 101 adds, 2 undo steps and 1 more add. It never goes back, even though
    // the history has dropped entries meanwhile.
    EXPECT_EQ(h.GetChangeCounter(), 101 + 2 + 1);
    h.Clear();
    // An empty history stands at -1, one before the first entry at 0.
    EXPECT_EQ(h.GetPosition(), -1);
}

TEST_F(UndoTest, IncidentSceneMarksModifiedOnEditUndoAndRedo)
{
    d.SetPropertyInt(82, 3);
    kCmdHistory h;
    auto m = Machine(std::make_unique<kCmdOffset>(&d, P(1), 4, 0));
    ASSERT_EQ(m->Execute(ctx), 1);
    // The run, the undo and the redo each mark the document once, since each leaves it different
    // from what was there before.
    EXPECT_EQ(doc.modified, 1);
    EXPECT_EQ(d.routed, 0); // no after-steps in an incident scene
    h.Add(std::move(m));
    h.UndoStep(ctx);
    EXPECT_EQ(doc.modified, 2);
    h.RedoStep(ctx);
    EXPECT_EQ(doc.modified, 3);
    // A form action with only a post-command runs it and succeeds; elsewhere it is no action.
    d.SetPropertyInt(82, 1);
    auto post = Machine(std::make_unique<kCmdRecalcStreets>(&d, P(0)));
    EXPECT_EQ(post->Execute(ctx), 1);
    EXPECT_EQ(d.streets, 1);
    d.SetPropertyInt(82, 2);
    auto post2 = Machine(std::make_unique<kCmdRecalcStreets>(&d, P(0)));
    EXPECT_EQ(post2->Execute(ctx), 0);
}

// Every change notice names the action's context, so that it reaches the frame of the
// view the action was made in: with the extent outside forms, without it in forms.
TEST_F(UndoTest, ChangeNoticesCarryTheActionsContext)
{
    struct Seen : kCmdObserver {
        std::vector<std::pair<const kToolContext*, bool>> notices;
        void DrawingChanged(kToolContext& context, const WorldRect* extent) override
        {
            // Only the presence of the extent is noted, because the pointer may not outlive the
            // call.
            notices.emplace_back(&context, extent != nullptr);
        }
    } seen;
    // Puts the previous observer back even when an ASSERT leaves the test early. It is declared
    // after seen and so destroyed first, which keeps a dead observer from staying installed.
    struct Restore {
        kCmdObserver* before;
        ~Restore() { SetCmdObserver(before); }
    } restore{SetCmdObserver(&seen)};
    using Notice = std::pair<const kToolContext*, bool>;
    for (int scene : {3, 2, 1}) {
        d.SetPropertyInt(82, scene);
        seen.notices.clear();
        auto m = Machine(std::make_unique<kCmdOffset>(&d, P(1), 4, 0));
        ASSERT_EQ(m->Execute(ctx), 1);
        m->Undo(ctx);
        // Two notices are expected, one for the run and one for the undo, both with the context
        // that was passed in.
        EXPECT_EQ(seen.notices, (std::vector<Notice>{{&ctx, scene != 1}, {&ctx, scene != 1}})) << scene;
    }
}

TEST_F(UndoTest, PostCommandsAndProgress)
{
    auto m = std::make_unique<kCmdMachine>(&d);
    for (int i = 0; i < 101; ++i)
        m->AddCommand(new kCmdOffset(&d, P(1), 1, 0));
    m->AddCommand(new kCmdRecalcCircuit(&d, P(2), nullptr));
    m->AddCommand(new kCmdRecalcFormRows(&d, P(2), 1));
    // The two recalculations are not counted as steps, because the machine keeps post-commands
    // apart from the commands it runs and undoes.
    EXPECT_EQ(m->CommandCount(), 101u);
    EXPECT_EQ(m->Execute(ctx), 1);
    EXPECT_EQ(ui.progressBegun, 1);
    EXPECT_EQ(ui.steps, 101);
    EXPECT_EQ(d.networks, 1); // only the first post-command runs
    EXPECT_EQ(d.rows, 0);
    m->Undo(ctx);
    EXPECT_EQ(d.networks, 2); // and again after an undo
    auto small = std::make_unique<kCmdMachine>(&d);
    for (int i = 0; i < 100; ++i)
        small->AddCommand(new kCmdOffset(&d, P(1), 1, 0));
    small->Execute(ctx);
    // Still 1: neither the undo of 101 steps nor a run of exactly 100 opens the progress display,
    // so it takes more than 100 commands to run.
    EXPECT_EQ(ui.progressBegun, 1);
}

// Forms keep their text at its size and run long actions without progress; what counts
// is the scene type of the view's own drawing.
TEST_F(UndoTest, FormsRunWithoutProgressAndKeepTheirTextSize)
{
    struct PageFit : kCmdObserver {
        bool PageFitZoom(kShape&, kToolContext&, double& zoom) override
        {
            // Offers a zoom other than 1.0, so the test can tell whether the machine asked for the
            // page fit or kept the text at its own size.
            zoom = 1.5;
            return true;
        }
    } fit;
    kCmdObserver* before = SetCmdObserver(&fit);
    struct Restore {
        kCmdObserver* before;
        ~Restore() { SetCmdObserver(before); }
    } restore{before};
    SDC sdc;
    ctx.dc = &sdc;

    d.SetPropertyInt(82, 1);
    auto m = std::make_unique<kCmdMachine>(&d);
    for (int i = 0; i < 101; ++i)
        m->AddCommand(new kCmdOffset(&d, P(1), 1, 0));
    EXPECT_EQ(m->Execute(ctx), 1);
    EXPECT_EQ(ui.progressBegun, 0);

    tsDrawing form;
    form.SetPropertyInt(82, 1);
    d.SetPropertyInt(82, 2);
    for (kDrawingServices* view : {static_cast<kDrawingServices*>(&d), static_cast<kDrawingServices*>(&form)}) {
        ctx.drawing = view;
        // Starts from a value that neither outcome gives, so a call that set nothing would be
        // noticed.
        sdc.SetTextZoom(2.0, 2.0);
        kCmdMachine(&d).UpdateTextZoom(ctx);
        EXPECT_EQ(sdc.GetTextZoomX(), view == &form ? 1.0 : 1.5);
    }
    // The machine's own drawing is now a form but the context names no view drawing. The page fit
    // still applies, which shows that the machine does not fall back on its own drawing's scene
    // type.
    d.SetPropertyInt(82, 1);
    ctx.drawing = nullptr;
    kCmdMachine(&d).UpdateTextZoom(ctx);
    EXPECT_EQ(sdc.GetTextZoomX(), 1.5);
    // The context belongs to the fixture and outlives the local drawing context, so the pointer is
    // cleared here.
    ctx.dc = nullptr;
}

TEST(ShapeSheet, PagesAndSampleSize)
{
    struct Case {
        const char* name;
        std::vector<uint32_t> ids;
        // The grid page, 1025, is put in front only when both flags are set and the list does not
        // already name it; a listed one keeps its place.
        bool gridFirst, gridOn;
        std::vector<kSheetPage> pages;
    };
    const Case cases[] = {
        {"listed order", {1021, 1020, 1022}, false, false, {{1021, 5385}, {1020, 0}, {1022, 0}}},
        {"unknown ids add no page", {1020, 4, 1021}, false, false, {{1020, 0}, {1021, 5385}}},
        {"grid first", {1020, 1021}, true, true, {{1025, 0}, {1020, 0}, {1021, 5385}}},
        {"grid kept where listed", {1020, 1025}, true, true, {{1020, 0}, {1025, 0}}},
        {"grid only while switched on", {1020}, true, false, {{1020, 0}}},
    };
    tsBox box;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MakeSheetPages(c.ids, box, c.gridFirst, c.gridOn), c.pages);
    }
    // The three results are the same length, 25 feet, in different units: 25 x 100, then 300
    // inches x 10, then 7.62 m x 100.
    EXPECT_EQ(SheetSampleSize(DgmScale(2, 2, 48.0, 100)), 2500);  // feet
    EXPECT_EQ(SheetSampleSize(DgmScale(2, 4, 48.0, 10)), 3000);   // inches
    EXPECT_EQ(SheetSampleSize(DgmScale(3, 3, 100.0, 100)), 762);  // 7.62 m
}

TEST_F(UndoTest, SheetEditsAStandInAndHandsItsAttributesOver)
{
    CSettingsMgr store;
    const DgmScaleEnvironment saved = DgmScale::Environment();
    DgmScaleEnvironment env = saved;
    env.userSettings = &store;
    DgmScale::SetEnvironment(env);
    // The environment points to the local store, so it must be put back before the store is
    // destroyed. Being declared later, this object goes first.
    struct Restore {
        DgmScaleEnvironment env;
        ~Restore()
        {
            DgmScale::SetEnvironment(env);
            SetSheetAnnotationSwitch({});
        }
    } restore{saved};
    SetSheetAnnotationSwitch([] { return true; });

    S(2).EnsureTextElement(&d, P(2))->SetText(L"  ");  // blank: dropped on OK
    // Taken with the blank text in place, so the undo below must bring that text back as well as
    // the old colour.
    const ShapeMemBlock before = d.Bytes();
    kShapeSheet seen;
    ui.inspect = [&](kShapeSheet& sheet) {
        // A copy, because the sheet belongs to the command. Only its plain values are read after
        // the run, not its preview pointer.
        seen = sheet;
        ASSERT_NE(sheet.preview, &S(2));
        sheet.preview->GetStyle().SetLineColorRGB(0x123456, 0);
        EXPECT_EQ(d.Bytes(), before);  // the target is untouched while the sheet is open
    };
    auto m = Machine(std::make_unique<kCmdEditStyle>(&d, P(2), L"Shape Properties",
                                                     std::vector<uint32_t>{1021, 1020, 1022}));
    ASSERT_EQ(m->Execute(ctx), 1);
    EXPECT_EQ(seen.title, L"Shape Properties");
    EXPECT_EQ(seen.pagePath, P(2));
    EXPECT_EQ(seen.sampleSize, 2500);
    EXPECT_EQ(seen.pages, (std::vector<kSheetPage>{{1025, 0}, {1021, 5385}, {1020, 0}, {1022, 0}}));
    viColor line;
    EXPECT_TRUE(S(2).GetStyle().GetLineColor(line));
    EXPECT_EQ(line.GetColor(), COLORREF(0x123456));
    EXPECT_EQ(S(2).GetStyle().FindText(), nullptr);
    const ShapeMemBlock after = d.Bytes();
    m->Undo(ctx);
    EXPECT_EQ(d.Bytes(), before);
    ASSERT_EQ(m->Execute(ctx), 1);  // redo
    EXPECT_EQ(d.Bytes(), after);

    // The drawing and its layers are edited through the drawing's own preview: none here.
    ui.inspect = nullptr;
    // A path with just one id names the layer itself, so the step has no shape to edit and fails
    // without touching the drawing.
    auto layer = Machine(std::make_unique<kCmdEditStyle>(&d, std::vector<uint32_t>{1}, L"Layer",
                                                         std::vector<uint32_t>{1020}));
    EXPECT_EQ(layer->Execute(ctx), 0);
    EXPECT_EQ(d.Bytes(), after);
}

TEST_F(UndoTest, TheGridPageFollowsTheApplicationsSwitchNotTheSetting)
{
    CSettingsMgr store;
    const DgmScaleEnvironment saved = DgmScale::Environment();
    DgmScaleEnvironment env = saved;
    env.userSettings = &store;
    DgmScale::SetEnvironment(env);
    struct Restore {
        DgmScaleEnvironment env;
        ~Restore()
        {
            DgmScale::SetEnvironment(env);
            SetSheetAnnotationSwitch({});
        }
    } restore{saved};
    // The dialog is cancelled each time, so both runs return 0 and start from the same drawing;
    // the inspection still gets to see the pages.
    ui.ok = false;
    std::vector<kSheetPage> pages;
    ui.inspect = [&](kShapeSheet& sheet) { pages = sheet.pages; };
    const std::vector<uint32_t> listed{1021};
    // Both places of the setting written, the switch off: no grid.
    store.WriteProfileInt(L"Annotation", L"ShapeProperties", 1);
    store.WriteProfileInt(L"ShapeProperties", L"Annotation", 1);
    EXPECT_EQ(Machine(std::make_unique<kCmdEditStyle>(&d, P(2), L"Sheet", listed))->Execute(ctx), 0);
    EXPECT_EQ(pages, (std::vector<kSheetPage>{{1021, 5385}}));
    // The switch on with the settings cleared: the grid comes first.
    store.WriteProfileInt(L"Annotation", L"ShapeProperties", 0);
    store.WriteProfileInt(L"ShapeProperties", L"Annotation", 0);
    SetSheetAnnotationSwitch([] { return true; });
    EXPECT_EQ(Machine(std::make_unique<kCmdEditStyle>(&d, P(2), L"Sheet", listed))->Execute(ctx), 0);
    EXPECT_EQ(pages, (std::vector<kSheetPage>{{1025, 0}, {1021, 5385}}));
}

TEST_F(UndoTest, CancelledDialogsRecordNothing)
{
    ui.ok = false;
    // The edit is made before the cancel is answered, so equal bytes show that the command
    // discards it, both for the sheet and for the text dialog.
    ui.edit = [](kShape& s) { s.GetStyle().SetLineColorRGB(0xAB, 0); };
    const ShapeMemBlock before = d.Bytes();
    auto m = Machine(std::make_unique<kCmdEditStyle>(&d, P(2), L"t", std::vector<uint32_t>{}));
    EXPECT_EQ(m->Execute(ctx), 0);
    EXPECT_EQ(d.Bytes(), before);
    auto t = Machine(std::make_unique<kCmdEditText>(&d, P(2)));
    EXPECT_EQ(t->Execute(ctx), 0);
    EXPECT_EQ(d.Bytes(), before);

    // An emptied text shape without visible line or fill asks for a delete by path.
    ui.ok = true;
    // A white line counts as not visible, and the box has no text, so nothing of it could be seen.
    ui.edit = [](kShape& s) { s.GetStyle().SetLineColorRGB(0xFFFFFF, 0); };
    auto c = std::make_unique<kCmdEditText>(&d, P(3));
    // The machine takes the command over, so this pointer is good only as long as e exists.
    kCmdEditText* raw = c.get();
    auto e = Machine(std::move(c));
    // The command only raises the request and reports failure. The shape is still in the drawing,
    // and deleting it is left to whoever ran the action.
    EXPECT_EQ(e->Execute(ctx), 0);
    EXPECT_TRUE(raw->DeleteRequested());
    EXPECT_EQ(d.Bytes(), before);
}

// Cancelling the style sheet repaints its shape; cancelling the shape sheet leaves the
// window alone.
TEST_F(UndoTest, OnlyTheCancelledStyleSheetRepaints)
{
    struct View : kViewWindow {
        int rects = 0;
        void InvalidateDeviceRect(const RECT&, bool) override { ++rects; }
    } view;
    CDC image;
    ASSERT_TRUE(image.CreateImageDC(400, 300));
    // The drawing context is given the address of this scale, so the scale is declared first and
    // outlives it.
    const DgmScale pixels{1, 1, 1.0, 1};
    SDC sdc(&image, &pixels, 1);
    sdc.SetWorldWindow(RECT{0, 0, 400, 300}, SPoint());
    ctx.window = &view;
    ctx.dc = &sdc;
    ui.ok = false;
    EXPECT_EQ(Machine(std::make_unique<kCmdEditStyle>(&d, P(2), L"t", std::vector<uint32_t>{}))->Execute(ctx), 0);
    // At least one, since the number of rectangles used to cover a shape is not what is tested
    // here.
    EXPECT_GE(view.rects, 1);
    view.rects = 0;
    EXPECT_EQ(Machine(std::make_unique<kCmdEditShape>(&d, P(2), L"t", std::vector<uint32_t>{}))->Execute(ctx), 0);
    EXPECT_EQ(view.rects, 0);
    // Both pointers refer to locals of this test, while the context lives on in the fixture.
    ctx.window = nullptr;
    ctx.dc = nullptr;
}

// The text dialog repaints the area the shape covered before it opened as well as the
// one it covers after: a shape that shrank leaves nothing of its old picture.
TEST_F(UndoTest, TextDialogRepaintsTheAreaBeforeTheEdit)
{
    struct View : kViewWindow {
        std::vector<RECT> rects;
        void InvalidateDeviceRect(const RECT& r, bool) override { rects.push_back(r); }
    } view;
    CDC image;
    ASSERT_TRUE(image.CreateImageDC(400, 300));
    const DgmScale pixels{1, 1, 1.0, 1};
    SDC sdc(&image, &pixels, 1);
    sdc.SetWorldWindow(RECT{0, 0, 400, 300}, SPoint());
    ctx.window = &view;
    ctx.dc = &sdc;
    auto& box = static_cast<tsBox&>(S(2));
    // A visible line keeps the textless box from being treated as empty, which would make the step
    // ask for a delete and fail.
    box.GetStyle().SetLineColorRGB(0x20, 0);
    box.box = WorldRect{100, 10, 200, 0};
    const int32_t oldRight = sdc.WorldToDeviceX(box.box.right);
    // Precondition for the check at the end. The old and new right edges must lie more than 2 x 28
    // pixels apart, so a rectangle around the shrunken box with a margin of 28 cannot reach the
    // old area.
    ASSERT_GT(oldRight - sdc.WorldToDeviceX(box.box.left + 1), 56);
    ui.edit = [&view](kShape& s) {
        view.rects.clear(); // only what the step invalidates after the dialog counts
        static_cast<tsBox&>(s).box.right = static_cast<tsBox&>(s).box.left + 1;
    };
    auto m = Machine(std::make_unique<kCmdEditText>(&d, P(2)));
    ASSERT_EQ(m->Execute(ctx), 1);
    // One rectangle must reach 28 pixels past the old right edge, which only a repaint of the area
    // before the edit can do.
    EXPECT_TRUE(std::any_of(view.rects.begin(), view.rects.end(),
                            [&](const RECT& r) { return r.right >= oldRight + 28; }));
    ctx.window = nullptr;
    ctx.dc = nullptr;
}

// A box whose label lies outside the extent it reports from its caches: only the
// recomputed extent holds the label.
class tsLabelledBox : public tsBox {
public:
    // In world units, like the box, and free to lie anywhere outside it.
    WorldRect label;
    tsLabelledBox(WorldRect b, WorldRect l) : tsBox(b), label(l) {}
    // Without recompute the answer is the box alone, as from a stale cache. A step that asks this
    // way would leave the label's old picture on the screen.
    WorldRect GetExtent(SDC&, bool recompute) const override
    {
        WorldRect r = box;
        if (recompute)
            RectUnion(r, label);
        return r;
    }
    // The label has to travel with the box, or it would be the same before and after a move and
    // the test could not tell the two areas apart.
    void Offset(int32_t dx, int32_t dy) override
    {
        tsBox::Offset(dx, dy);
        label = WorldRect{label.left + dx, label.top + dy, label.right + dx, label.bottom + dy};
    }
};

// Steps repaint the recomputed extent: a moved shape's label is cleared where it was
// and painted where it goes, on the run and on the undo.
TEST_F(UndoTest, StepsRepaintTheRecomputedExtent)
{
    struct View : kViewWindow {
        std::vector<RECT> rects;
        void InvalidateDeviceRect(const RECT& r, bool) override { rects.push_back(r); }
    } view;
    CDC image;
    ASSERT_TRUE(image.CreateImageDC(400, 300));
    const DgmScale pixels{1, 1, 1.0, 1};
    SDC sdc(&image, &pixels, 1);
    sdc.SetWorldWindow(RECT{0, 0, 400, 300}, SPoint());
    ctx.window = &view;
    ctx.dc = &sdc;
    // The label lies 140 units below the box, too far for the margin around the box to cover it by
    // chance.
    auto* shape = new tsLabelledBox(WorldRect{0, 10, 10, 0}, WorldRect{0, -140, 10, -150});
    const uint32_t id = uint32_t(d.L().shapes.AddTail(shape));
    // True when a single rectangle holds the whole area. The minimum and maximum are needed
    // because world top is above bottom, while device y may run the other way.
    auto covered = [&](const WorldRect& w) {
        const int x0 = sdc.WorldToDeviceX(w.left), x1 = sdc.WorldToDeviceX(w.right);
        const int y0 = sdc.WorldToDeviceY(w.top), y1 = sdc.WorldToDeviceY(w.bottom);
        return std::any_of(view.rects.begin(), view.rects.end(), [&](const RECT& r) {
            return r.left <= std::min(x0, x1) && r.right >= std::max(x0, x1) && r.top <= std::min(y0, y1) &&
                   r.bottom >= std::max(y0, y1);
        });
    };
    // Copied before the run, since the shape's own label moves along with it.
    const WorldRect start = shape->label;
    const WorldRect moved{start.left + 200, start.top, start.right + 200, start.bottom};
    auto m = Machine(std::make_unique<kCmdOffset>(&d, P(id), 200, 0));
    ASSERT_EQ(m->Execute(ctx), 1);
    EXPECT_TRUE(covered(start));
    EXPECT_TRUE(covered(moved));
    // Cleared so that the undo has to invalidate both areas itself; the rectangles from the run
    // would otherwise satisfy the checks.
    view.rects.clear();
    m->Undo(ctx);
    EXPECT_TRUE(covered(start));
    EXPECT_TRUE(covered(moved));
    ctx.window = nullptr;
    ctx.dc = nullptr;
}

TEST_F(UndoTest, FarShapesRecentreAndShrinkTheScale)
{
    CmdSettings().coordinateMax = 1000;
    // The limit is shared by all commands in the process, so it must return to its usual value
    // even if an ASSERT ends the test.
    struct Restore {
        ~Restore() { CmdSettings().coordinateMax = 16777216; }
    } restore;
    // Exactly half on a side is left alone.
    auto m0 = Machine(std::make_unique<kCmdOffset>(&d, P(4), 500 - 310, 0));
    ASSERT_EQ(m0->Execute(ctx), 1);
    EXPECT_FALSE(m0->WasRecentred());
    const ShapeMemBlock before = d.Bytes();
    auto m = Machine(std::make_unique<kCmdOffset>(&d, P(4), 1, 0));
    ASSERT_EQ(m->Execute(ctx), 1);
    EXPECT_TRUE(m->WasRecentred());
    const WorldRect b = d.GetBounds();
    // The bounds were 0 to 501. An odd width cannot be centred exactly in whole units, so the two
    // sides may differ by 1.
    EXPECT_LE(std::abs(b.left + b.right), 1);
    const ShapeMemBlock after = d.Bytes();
    m->Undo(ctx);
    EXPECT_EQ(d.Bytes(), before);
    ASSERT_EQ(m->Execute(ctx), 1); // redo from the snapshot
    EXPECT_EQ(d.Bytes(), after);

    // Wider than the limit: the units per unit shrink, never below 1.
    auto wide = Machine(std::make_unique<kCmdOffset>(&d, P(4), 3000, 0));
    ASSERT_EQ(wide->Execute(ctx), 1);
    EXPECT_GE(d.unitsSet, 1);
    EXPECT_LT(d.unitsSet, 100);
}

// Undo and redo of a re-centred action restore the whole drawing and paint the view at
// once, after invalidating it; steps without a snapshot leave the painting to the loop.
TEST_F(UndoTest, RestoredDrawingIsPaintedAtOnce)
{
    CmdSettings().coordinateMax = 1000;
    struct Restore {
        ~Restore() { CmdSettings().coordinateMax = 16777216; }
    } restore;
    struct View : kViewWindow {
        std::string calls;
        void InvalidateDeviceRect(const RECT&, bool) override
        {
            // A run of invalidations is written as a single i, so the string shows the order of
            // invalidating and painting however many rectangles there were.
            if (calls.empty() || calls.back() != 'i')
                calls += 'i';
        }
        RECT GetClientRect() const override { return RECT{0, 0, 400, 300}; }
        void UpdateNow() override { calls += 'p'; }
    } view;
    SDC sdc;
    ctx.window = &view;
    ctx.dc = &sdc;
    auto plain = Machine(std::make_unique<kCmdOffset>(&d, P(1), 5, 0));
    ASSERT_EQ(plain->Execute(ctx), 1);
    plain->Undo(ctx);
    EXPECT_EQ(view.calls.find('p'), std::string::npos);

    // The right edge goes to 1310, well past 500, so this action is re-centred and keeps a
    // snapshot of the whole drawing.
    auto m = Machine(std::make_unique<kCmdOffset>(&d, P(4), 1000, 0));
    ASSERT_EQ(m->Execute(ctx), 1);
    ASSERT_TRUE(m->WasRecentred());
    for (bool redo : {false, true}) {
        view.calls.clear();
        if (redo)
            ASSERT_EQ(m->Execute(ctx), 1);
        else
            m->Undo(ctx);
        // Painting before invalidating would show the old picture, so the i must come first, and
        // exactly one p may follow in all.
        EXPECT_EQ(view.calls.substr(0, 2), "ip") << redo;
        EXPECT_EQ(std::count(view.calls.begin(), view.calls.end(), 'p'), 1) << redo;
    }
    // No drawing context: nothing to paint with.
    ctx.dc = nullptr;
    view.calls.clear();
    m->Undo(ctx);
    EXPECT_EQ(view.calls.find('p'), std::string::npos);
    ctx.window = nullptr;
}

// A settings change: the first run only refreshes (the caller already changed the
// settings); undo puts the settings before back in the store and redo the ones after,
// each followed by the refresh hook and the inactive-layer gray setting of the view.
TEST_F(UndoTest, SettingsChangeUndoesAndRedoesInTheUserSettings)
{
    CSettingsMgr store;
    store.WriteProfileInt(L"Visual", L"GrayInactiveLayers", 1);
    store.WriteProfileInt(L"Visual", L"StrokeWidth", 2);
    // Cloned before the new values are written. The command gets this tree as the settings to
    // return to.
    const CSettingsTreePtr before = store.ClonePropertyTree();
    store.WriteProfileInt(L"Visual", L"GrayInactiveLayers", 0);
    store.WriteProfileInt(L"Visual", L"StrokeWidth", 5);

    // Static so that the hook below can count without capturing anything, and set to 0 separately
    // so that a repeated run of the test starts afresh.
    static int refreshes = 0;
    refreshes = 0;
    struct Restore {
        ~Restore()
        {
            kCmdSettingsChange::Store = nullptr;
            kCmdSettingsChange::Refresh = nullptr;
        }
    } restore;
    kCmdSettingsChange::Store = &store;
    kCmdSettingsChange::Refresh = [](kToolContext&) { ++refreshes; };
    SDC dc;
    ctx.dc = &dc;
    auto m = Machine(std::make_unique<kCmdSettingsChange>(&d, std::vector<uint32_t>{}, before));
    ASSERT_EQ(m->Execute(ctx), 1);
    EXPECT_EQ(refreshes, 1);
    // The first run must not write the settings from before over the caller's new value.
    EXPECT_EQ(store.GetProfileIntW(L"Visual", L"StrokeWidth", 0), 5);
    EXPECT_EQ(dc.m_grayInactiveLayers, 0);
    // Two rounds show that swapping the settings back and forth loses neither set.
    for (int round = 0; round < 2; ++round) {
        m->Undo(ctx);
        EXPECT_EQ(store.GetProfileIntW(L"Visual", L"StrokeWidth", 0), 2);
        EXPECT_EQ(dc.m_grayInactiveLayers, 1);
        ASSERT_EQ(m->Execute(ctx), 1);
        EXPECT_EQ(store.GetProfileIntW(L"Visual", L"StrokeWidth", 0), 5);
        EXPECT_EQ(dc.m_grayInactiveLayers, 0);
    }
    // One refresh from the first run and two from each of the two rounds: 1 + 2 x 2.
    EXPECT_EQ(refreshes, 5);
    // A read-only case never grays inactive layers.
    doc.readOnly = true;
    // This undo puts the gray setting back to 1 in the store, as in the rounds above, yet the view
    // must stay at 0.
    m->Undo(ctx);
    EXPECT_EQ(dc.m_grayInactiveLayers, 0);
    ctx.dc = nullptr;
}
