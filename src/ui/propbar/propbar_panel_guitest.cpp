// The attribute panels in a real case frame under a display: selecting shapes in a
// legacy diagram shows the panel of their class; line width, text and dimension
// changes are one undo step each; bad entries get their message; the parking panel and
// the width dialog.
#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <numbers>
#include <set>
#include <tuple>
#include <typeinfo>

#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/display.h>
#include <wx/eventfilter.h>
#include <wx/menu.h>
#include <wx/settings.h>
#include <wx/textctrl.h>
#include <wx/tglbtn.h>
#include <wx/uiaction.h>

#include "core/res_string.h"
#include "core/settings_mgr.h"
#include "core/text_util.h"
#include "document/dossek_doc.h"
#include "lines/callout.h"
#include "drawing/drawing.h"
#include "drawing/layer.h"
#include "drawing/workbook.h"
#include "figures/cf_wrap.h"
#include "figures/closed_figures.h"
#include "figures/ol_arc.h"
#include "figures/outline_stripe.h"
#include "lines/crater.h"
#include "lines/free_stripe.h"
#include "lines/parking.h"
#include "lines/r_symb.h"
#include "shapes/dgm_scale.h"
#include "shapes/drawing_context.h"
#include "shapes/text_style.h"
#include "shapes/handles.h"
#include "shapes/symbol_ring.h"
#include "structures/circuit.h"
#include "structures/countertop.h"
#include "structures/structure.h"
#include "structures/wall_elements.h"
#include "streets/curb_return.h"
#include "streets/street.h"
#include "streets/street_components.h"
#include "streets/street_layer.h"
#include "tests/support/english_library.h"
#include "tests/support/scoped_touch_settings.h"
#include "ui/base/golden_support.h"
#include "ui/base/gui_test_support.h"
#include "ui/base/icons.h"
#include "ui/base/small_controls.h"
#include "ui/base/task_dialog.h"
#include "ui/base/ui_dialog.h"
#include "ui/frame/frame_common.h"
#include "ui/frame/properties_bar.h"
#include "ui/propbar/propbar_guitest_support.h"
#include "ui/propbar/shape_text_dialogs.h"
#include "ui/propbar/propbar_install.h"
#include "ui/propbar/core/propbar_selection.h"
#include "ui/propbar/core/shape_sheet_rules.h"
#include "ui/propbar/propbar_panel.h"
#include "ui/propbar/propbar_parking_panel.h"
#include "ui/propbar/propbar_street_panels.h"
#include "ui/propbar/propbar_width_dialog.h"
#include "ui/spelling/spell_edit.h"
#include "ui/views/drawing_edit_wnd.h"
#include "ui/views/view_dgm_editor.h"
#include "ui/views/views_guitest_support.h"

namespace {

using ui::test::WaitUntil;

// The class labels must match what BuiltClass() reports for a selection, and each class lists the
// items its panel stands on. Widths come from the controls section, by item id. The "multiple"
// class leaves out dim_width on purpose for the tests: a selection of two shapes then has a line
// width field (4228) but no width field (4076).
const wchar_t* const kPanelDefinition = LR"(<propbar>
  <class><label>kcfwrap</label>
    <item><id>line_width</id><textp>Width:</textp></item>
    <item><id>line_color_chooser</id></item>
    <item><id>fill_color_chooser</id><textp>Fill</textp></item>
    <item><id>newline</id></item>
    <item><id>text_content</id><textp>Text:</textp></item>
    <item><id>dim_width</id><textp>W:</textp></item>
  </class>
  <class><label>kstrt</label>
    <item><id>btn_dividerType</id></item><item><id>menu_more</id></item>
  </class>
  <class><label>ksclane</label><item><id>dim_width</id></item><item><id>btn_remove</id></item></class>
  <class><label>kscdiv</label>
    <item><id>dim_width</id></item><item><id>btn_dividerType</id></item><item><id>btn_remove</id></item>
  </class>
  <class><label>kfrstrp</label>
    <item><id>stripe_ptrnSplit</id></item><item><id>stripe_ptrn1</id></item><item><id>stripe_ptrn2</id></item>
  </class>
  <class><label>kscstrp</label>
    <item><id>stripe_ptrnSplit</id></item><item><id>stripe_ptrn1</id></item><item><id>stripe_ptrn2</id></item>
    <item><id>dim_dash</id></item>
  </class>
  <class><label>krsymb</label><item><id>flip_ringnext</id></item><item><id>nonunit_ringnext</id></item></class>
  <class><label>kcallout</label><item><id>text_contentCombo</id></item><item><id>text_height</id></item></class>
  <class><label>kcrater</label><item><id>color_custom0</id></item><item><id>color_custom1</id></item></class>
  <class><label>multiple</label><item><id>line_width</id><textp>Width:</textp></item></class>
  <class><label>generic</label><item><id>line_width</id></item></class>
  <controls>
    <item width="40"><id>line_width</id></item>
    <item width="80"><id>text_content</id></item>
    <item width="40"><id>dim_width</id></item>
    <item width="80"><id>text_contentCombo</id></item>
    <item width="30"><id>fill_color_chooser</id></item>
    <item width="-24"><id>btn_dividerType</id></item>
    <item width="-24"><id>menu_more</id></item>
    <item width="50"><id>btn_remove</id><texti>Remove</texti></item>
    <item width="40"><id>dim_dash</id></item>
    <item width="-24"><id>flip_ringnext</id><texti>Ring</texti></item>
    <item width="30"><id>nonunit_ringnext</id><texti>Flip Over</texti></item>
  </controls>
  <actions><item><id>_width_</id><descrip>Width</descrip></item></actions>
</propbar>)";

// Fixture of most tests here. Tests address the shapes by position in the layer: 0 is the
// rectangle around (1000, 500), 1 the rectangle at (3500, 500), 2 the parking line. Adding a shape
// before these in SetUp would shift the indexes the tests use. The vector collects the text of
// each message box the program would have shown, the latest at the back.
struct PropertyPanels : test_resources::EnglishLibrarySuite, propbar_test::PanelCase {
    std::vector<std::wstring> messages;

    void SetUp() override
    {
        // Installed before the case is shown, so a refused entry puts its text into the vector and
        // the test runs on instead of waiting for somebody to close a box. The answer 1 is given
        // for each box. The function holds this fixture's pointer, which is why TearDown has to
        // take it out again.
        ui::SetAppMessageBox([this](const std::wstring& text, uint32_t) {
            messages.push_back(text);
            return intptr_t(1);
        });
        // A second rectangle and a parking line beside the first.
        ShowCase([] { return std::wstring(kPanelDefinition); }, [](kLayer& layer) {
            layer.AddShape(new kCfWrap(new cfRect(SPoint(3500, 500), 800, 800, 0)), false);
            for (kShape* s : layer.GetShapes().Shapes())
                s->GetStyle().SetLineColorRGB(0x000080, 0);
            // Added after the loop, so the line colour set there reaches the rectangles but not
            // this line. The 900 is the stall width that the parking tests read back as 9', as a
            // foot is 100 units in this drawing.
            layer.AddShape(new kLnParking(SPoint(0, -1500), SPoint(3000, -1500), 900, 1800, SPoint(1500, -2000)),
                           false);
        });
    }
    // The case closes while the message function is still installed, so a message raised during
    // closing also lands in the vector and not in a real box.
    void TearDown() override
    {
        CloseCase();
        ui::SetAppMessageBox({});
    }
    // Walks the layer's list to the given position. A position past the end gives nullptr, as
    // moving the iterator beyond the end would be undefined.
    kShape* ShapeAt(size_t i)
    {
        const auto& shapes = Layer()->GetShapes().Shapes();
        return i < shapes.size() ? *std::next(shapes.begin(), long(i)) : nullptr;
    }
    // The stored bytes of every shape of the layer (the first one by default).
    std::vector<uint8_t> LayerBytes(kLayer* layer = nullptr)
    {
        // The bytes are joined in the order of the layer, so a changed shape, an added or missing
        // one and a changed order all make the result differ. Tests take it before a command and
        // compare it after Undo to show that the step was taken back completely.
        std::vector<uint8_t> out;
        for (kShape* s : (layer ? layer : Layer())->GetShapes().Shapes()) {
            auto b = SaveObjectToMemory(*s);
            out.insert(out.end(), b->begin(), b->end());
        }
        return out;
    }
    // Types into a panel edit and presses Enter (the focus goes to the drawing).
    void TypeAndEnter(int id, const wchar_t* text, bool toDrawing = true)
    {
        // Works through real key events, so each stage waits for the one before. A failed ASSERT
        // here leaves this helper only, and the calling test goes on with its next line.
        auto* edit = dynamic_cast<wxTextCtrl*>(Engine()->Control(id));
        ASSERT_NE(edit, nullptr);
        edit->SetFocus();
        // Simulated keys go to whatever window has the focus, so typing before the focus has
        // arrived would put the characters somewhere else.
        ASSERT_TRUE(WaitUntil([&] { return wxWindow::FindFocus() == edit; }));
        // The selected old text is replaced by the first character typed. Without this "4" would
        // be added to the width already shown.
        edit->SelectAll();
        wxUIActionSimulator sim;
        sim.Text(wxString(text).ToUTF8());
        // Enter is pressed once the whole text has arrived, since it commits what the edit holds
        // at that moment.
        ASSERT_TRUE(WaitUntil([&] { return edit->GetValue() == wxString(text); }));
        sim.Char(WXK_RETURN);
        // An accepted entry hands the focus to the drawing window. Callers pass false for a text
        // that will be refused, because the focus then comes back to the field and this wait would
        // fail.
        if (toDrawing) {
            ASSERT_TRUE(WaitUntil([&] { return wxWindow::FindFocus() == &Edit(); }));
        }
    }
};

// Follows one change all the way: click, panel of the shape's class, typed width, command, Undo.
// The history count is the measure of what was sent, so it is read before typing and compared
// after each entry.
TEST_F(PropertyPanels, ARectangleShowsItsClassAndLineWidthIsOneUndoStep)
{
    ClickWorld(SPoint(1000, 500));
    ASSERT_TRUE(WaitUntil([&] { return Engine() && Engine()->BuiltClass() == L"kcfwrap"; }));
    ui::kSAEngine* panel = Engine();
    for (int id : {4228, 4232, 4573, 4094, 4682, 4076, 4077, 4054})
        EXPECT_NE(panel->Control(id), nullptr) << id;
    EXPECT_NE(dynamic_cast<ui::CSpellEditCtrl*>(panel->Control(4682)), nullptr); // the text checks spelling
    EXPECT_EQ(panel->Control(4054)->GetLabel().rfind("Shape: ", 0), 0u);
    const std::vector<uint8_t> before = LayerBytes();
    const size_t history = Scene()->History().Count();

    TypeAndEnter(4228, L"4");
    ASSERT_TRUE(WaitUntil([&] { return Scene()->History().Count() == history + 1; }));
    EXPECT_NE(ShapeAt(0)->GetStyle().LineWeightLu, 0);
    EXPECT_EQ(Engine(), panel); // the same selection keeps its panel
    // The same width again sends nothing.
    TypeAndEnter(4228, L"4");
    // The condition is never true, so this is a plain wait of 200 ms. Nothing signals that a
    // command was not sent, so a late one gets time to arrive before the count is checked.
    WaitUntil([] { return false; }, std::chrono::milliseconds(200));
    EXPECT_EQ(Scene()->History().Count(), history + 1);

    ::SendCommand(services.view, 57643); // Undo
    // One Undo is enough to reach the old bytes, because the second entry of the same width added
    // no step of its own.
    ASSERT_TRUE(WaitUntil([&] { return LayerBytes() == before; }));
}

// The same message is sent in three situations, and the outcome depends on who holds the focus:
// the fresh panel and a control that is no text field give it to the drawing, a text field keeps
// it.
TEST_F(PropertyPanels, TheWindowStateMessageGivesTheDrawingItsKeysBackButNotFromAField)
{
    ClickWorld(SPoint(1000, 500));
    ASSERT_TRUE(WaitUntil([&] { return Engine() && Engine()->Control(4228); }));
    // The new panel leaves the keys with the pane, not with its first field.
    EXPECT_FALSE(dynamic_cast<wxTextEntry*>(wxWindow::FindFocus()));
    ::SendMsg(frame, ui::FrameMsg::WindowState);
    ASSERT_TRUE(WaitUntil([&] { return wxWindow::FindFocus() == &Edit(); }));

    // A field the user typed in keeps the focus.
    auto* width = dynamic_cast<wxTextCtrl*>(Engine()->Control(4228));
    width->SetFocus();
    ASSERT_TRUE(WaitUntil([&] { return wxWindow::FindFocus() == width; }));
    ::SendMsg(frame, ui::FrameMsg::WindowState);
    // Again a fixed wait: the focus is expected to stay where it is, so the test leaves time for a
    // wrong move before it looks.
    WaitUntil([] { return false; }, std::chrono::milliseconds(100));
    EXPECT_EQ(wxWindow::FindFocus(), width);

    // A button of the pane (the line colour) holding the keys gives them back to the
    // drawing, where an arrow key nudges the shape.
    wxWindow* colour = Engine()->Control(4232);
    ASSERT_NE(colour, nullptr);
    colour->SetFocus();
    ASSERT_TRUE(WaitUntil([&] { return wxWindow::FindFocus() == colour; }));
    const size_t history = Scene()->History().Count();
    ::SendMsg(frame, ui::FrameMsg::WindowState);
    ASSERT_TRUE(WaitUntil([&] { return wxWindow::FindFocus() == &Edit(); }));
    // The focus window alone would not prove that keys work there. The arrow goes through as a
    // real key, and the extra history step shows that the drawing acted on it.
    wxUIActionSimulator().Char(WXK_RIGHT);
    ASSERT_TRUE(WaitUntil([&] { return Scene()->History().Count() == history + 1; }));
    EXPECT_EQ(width->GetValue(), dynamic_cast<wxTextCtrl*>(Engine()->Control(4228))->GetValue());
}

// In touch mode fields are 4 pixels taller and a spin takes three scroll bars' room, so
// the next control moves right by two of them.
TEST_F(PropertyPanels, TouchModeGivesTallerFieldsAndWiderSpinRoom)
{
    struct Geometry {
        wxRect width, spin, colour;
    };
    // Selects a shape by a click and measures three neighbouring controls of its panel: the width
    // field, its spin and the control after them.
    auto shown = [&](SPoint at, size_t shape) {
        ClickWorld(at);
        const uint32_t id = uint32_t(ShapeAt(shape)->GetId());
        EXPECT_TRUE(WaitUntil([&] {
            // Waiting for control 4573 alone would not do: on the second call the panel of the
            // previous shape still stands and has a control with the same id. The end of the
            // selection path tells that the pane has moved on to the clicked shape.
            const auto& paths = Pane().SelectionPaths();
            return paths.size() == 1 && paths.front().back() == id && Engine() && Engine()->Control(4573);
        }));
        ui::kSAEngine* panel = Engine();
        return Geometry{panel->Control(4228)->GetRect(), panel->Control(4232)->GetRect(),
                        panel->Control(4573)->GetRect()};
    };
    const Geometry plain = shown(SPoint(3500, 500), 1);

    ScopedTouchSettings touchSettings;
    touchSettings.ForceTouch();
    ASSERT_TRUE(IsTouchScreen());

    // The other rectangle is selected this time because an unchanged selection keeps its panel,
    // which was laid out before touch mode was forced. A new selection builds a new panel and
    // reads the setting again.
    const Geometry touch = shown(SPoint(1000, 500), 0);
    // GetMetric can answer -1 where the platform does not know the width, so 12 pixels is the
    // least the test reckons with. With a bar of 16 the spin must be 48 wide and the next control
    // 32 further right than before.
    const int bar = std::max(12, wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, Engine()));
    EXPECT_EQ(touch.width.x, plain.width.x);
    EXPECT_EQ(touch.width.height, plain.width.height + 4);
    EXPECT_EQ(touch.spin.width, 3 * bar);
    EXPECT_EQ(touch.colour.x - plain.colour.x, 2 * bar);
}

// The width dialog's spin is three scroll bars wide with side arrows in touch mode, one
// bar wide with up and down arrows otherwise.
TEST_F(PropertyPanels, TheWidthDialogsSpinFollowsTouchMode)
{
    // Builds the dialog without running it and returns the width of its spin and whether its
    // arrows lie side by side. The text is set before the window is created. If no spin is found
    // the check fails and {0, false} is returned, so the comparison fails too instead of reading
    // through a null pointer.
    auto spinOf = [&] {
        ui::CDlgWidth dlg(Scene()->GetScale());
        dlg.widthText = L"1 in";
        EXPECT_TRUE(dlg.CreateFromTemplate(frame));
        ui::kSpinner* spin = nullptr;
        for (wxWindow* child : dlg.GetChildren())
            if (auto* s = dynamic_cast<ui::kSpinner*>(child))
                spin = s;
        EXPECT_NE(spin, nullptr);
        return spin ? std::pair{spin->GetSize().x, spin->IsHorizontal()} : std::pair{0, false};
    };
    const int bar = std::max(12, wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, frame));
    EXPECT_EQ(spinOf(), std::make_pair(bar, false));

    ScopedTouchSettings touchSettings;
    touchSettings.ForceTouch();
    ASSERT_TRUE(IsTouchScreen());
    EXPECT_EQ(spinOf(), std::make_pair(3 * bar, true));
}

// The width dialog opens with its lower-left corner at the anchor, pulled left when that
// would push it past the work area's right edge; stepping a text that is no length leaves
// the edit as typed.
TEST_F(PropertyPanels, TheWidthDialogStaysOnTheWorkAreaAndStepsOnlyLengths)
{
    const wxRect area = wxDisplay(0u).GetClientArea();
    // The first anchor leaves the dialog room to the right. The second lies 5 pixels before the
    // right edge of the work area, so a dialog of ordinary width cannot fit and has to move left.
    const struct {
        int anchorX;
        bool pulledLeft;
    } cases[] = {{area.GetLeft() + 40, false}, {area.GetRight() - 5, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.anchorX);
        ui::CDlgWidth dlg(Scene()->GetScale());
        dlg.widthText = L"1 in";
        dlg.anchorX = c.anchorX;
        dlg.anchorY = area.GetTop() + 300;
        ASSERT_TRUE(dlg.CreateFromTemplate(frame));
        const wxRect r = dlg.GetRect();
        if (c.pulledLeft) {
            // GetRight is the last column inside a wxRect for both sides of this comparison, so
            // equal values mean that the dialog ends exactly with the work area.
            EXPECT_EQ(r.GetRight(), area.GetRight());
        } else {
            EXPECT_EQ(r.GetLeft(), c.anchorX);
        }
        // GetBottom is the last row inside the window, hence the 1. With an anchor at y = 300 the
        // dialog's last row is 299 and its lower edge lies on the anchor.
        EXPECT_EQ(r.GetBottom() + 1, dlg.anchorY);

        auto* edit = dlg.GetDlgItem<wxTextCtrl>(ui::CDlgWidth::kEditId);
        ASSERT_NE(edit, nullptr);
        // ChangeValue sets the text without a text event, so the step that follows is the first
        // thing to act on it. A text that is no length is read as a width of 0, and the step must
        // not overwrite it with a length made from that 0.
        edit->ChangeValue("two feet");
        dlg.StepWidth(dlg.stepUp);
        EXPECT_EQ(edit->GetValue(), "two feet");
        EXPECT_EQ(dlg.GetWidth(), 0);
    }
}

// In a right-to-left application only the text edits read right to left and only plain
// push buttons stay mirrored.
TEST_F(PropertyPanels, RightToLeftKeepsOnlyTextEditsAndPlainButtonsMirrored)
{
    // Stands in for the fixture's services and changes just the answer about the layout direction.
    // The frame's own direction is set separately below, as the test needs both to agree.
    struct RtlServices : views_test::LegacyViewServices {
        bool IsLayoutRightToLeft() override { return true; }
    } rtl;
    ui::SetFrameAppServices(&rtl);
    frame->SetLayoutDirection(wxLayout_RightToLeft);
    // Puts the direction and the services back in its destructor, so this also happens when an
    // ASSERT leaves the test early. It is declared after rtl and therefore destroyed before it, so
    // the program does not keep a pointer to services that are gone.
    struct Restore {
        PropertyPanels& t;
        ~Restore()
        {
            t.frame->SetLayoutDirection(wxLayout_LeftToRight);
            ui::SetFrameAppServices(&t.services);
        }
    } restore{*this};
    ClickWorld(SPoint(3500, 500));
    ASSERT_TRUE(WaitUntil([&] { return Engine() && Engine()->Control(4682); }));
    ui::kSAEngine* panel = Engine();
    // The panel itself is mirrored, so the left-to-right controls below have had their direction
    // set against their parent's and did not simply inherit it.
    ASSERT_EQ(panel->GetLayoutDirection(), wxLayout_RightToLeft);
    EXPECT_EQ(panel->Control(4682)->GetLayoutDirection(), wxLayout_RightToLeft);
    for (int id : {4228, 4573, 4094})
        EXPECT_EQ(panel->Control(id)->GetLayoutDirection(), wxLayout_LeftToRight) << id;
}

TEST_F(PropertyPanels, ClosingTheCaseTakesThePanelAwayFirst)
{
    // A key reaching a panel after its case closed found the drawing freed.
    ClickWorld(SPoint(1000, 500));
    ASSERT_TRUE(WaitUntil([&] { return Engine() != nullptr; }));
    ::SendMsg(frame, WM_CLOSE);
    // Checked without waiting, because SendMsg returns after the message has been handled. The
    // panel and the pane's drawing must be gone by then, not at some later event.
    EXPECT_EQ(Pane().CurrentPanel(), nullptr);
    EXPECT_EQ(Pane().GetTargetDrawing(), nullptr);
}

// Runs an accepted and a refused entry through the same field. The accepted one changes the shape
// by one step and is shown again in the shape's own format; the refused one gives message 5492,
// leaves the history alone and gets the focus back.
TEST_F(PropertyPanels, DimensionsCommitOnEnterAndBadTextsGetTheirMessage)
{
    ClickWorld(SPoint(1000, 500));
    ASSERT_TRUE(WaitUntil([&] { return Engine() && Engine()->Control(4076); }));
    ::SendMsg(frame, 1725);
    auto* width = dynamic_cast<wxTextCtrl*>(Engine()->Control(4076));
    // Dimension fields check spelling as the program's other edits do.
    EXPECT_NE(dynamic_cast<ui::CSpellEditCtrl*>(width), nullptr);
    ASSERT_TRUE(WaitUntil([&] { return !width->GetValue().empty(); }));
    const size_t history = Scene()->History().Count();
    TypeAndEnter(4076, L"30 ft");
    ASSERT_TRUE(WaitUntil([&] { return Scene()->History().Count() == history + 1; }));
    // At 100 units to the foot 30 ft is 3000. The value is taken from the shape's dimension string
    // by its key, the form in which the shape reports its measures, and not from the edit that was
    // just typed in.
    EXPECT_EQ(GlobalUtil::GetDelimitedValue(ShapeAt(0)->Qry_DimensionString(), L"_width_", L""), L"3000");
    // The edit shows the width as the shape formats it.
    EXPECT_EQ(width->GetValue().ToStdWstring(), Scene()->GetScale().FormatLu(3000));

    // The last argument keeps TypeAndEnter from waiting for the drawing window, since this entry
    // is refused.
    TypeAndEnter(4076, L"abc", false);
    ASSERT_TRUE(WaitUntil([&] { return !messages.empty(); }));
    EXPECT_EQ(messages.back(), LoadResString(5492));
    EXPECT_EQ(Scene()->History().Count(), history + 1);
    ASSERT_TRUE(WaitUntil([&] { return wxWindow::FindFocus() == Engine()->Control(4076); }));
}

TEST_F(PropertyPanels, AMeasurementChangeRebuildsThePanelOnlyWhileItHasADrawingContext)
{
    ClickWorld(SPoint(1000, 500));
    ASSERT_TRUE(WaitUntil([&] { return Engine() != nullptr; }));
    ui::kSAEngine* panel = Engine();
    kToolContext& context = Edit().GetToolContext();
    SDC* dc = context.dc;
    ASSERT_NE(dc, nullptr);
    // The panel was built for the other system, so from here its stored system and the source
    // disagree. Message 1725 is where the panel notices, and the drawing context decides whether
    // it acts on it.
    ui::kSAEngine::SetMetricSource([] { return true; });
    context.dc = nullptr;
    ::SendMsg(panel, 1725);
    // A rebuild may come after the message has returned, so the test waits before it concludes
    // that none happened. The drawing context is put back right after, before anything else needs
    // it.
    WaitUntil([] { return false; }, std::chrono::milliseconds(200));
    context.dc = dc;
    EXPECT_EQ(Engine(), panel);
    // The rebuilt panel may take the old one's address: the mark tells them apart.
    panel->SetName("before the change");
    ::SendMsg(panel, 1725);
    EXPECT_TRUE(WaitUntil([&] { return Engine() && Engine()->GetName() != "before the change"; }));
    // The source is static and outlives this panel and this test, so it goes back to non-metric
    // for the tests that follow.
    ui::kSAEngine::SetMetricSource([] { return false; });
}

TEST_F(PropertyPanels, TextIsSentPerKeystrokeAndARefreshKeepsTheCaret)
{
    ClickWorld(SPoint(1000, 500));
    ASSERT_TRUE(WaitUntil([&] { return Engine() && Engine()->Control(4682); }));
    auto* text = dynamic_cast<wxTextCtrl*>(Engine()->Control(4682));
    text->SetFocus();
    ASSERT_TRUE(WaitUntil([&] { return wxWindow::FindFocus() == text; }));
    wxUIActionSimulator sim;
    // The text reaches the shape without Enter. The "~" stands for a line break in the field, so
    // "ab~c" must be stored as "ab", carriage return, line feed, "c".
    sim.Text("ab~c");
    ASSERT_TRUE(WaitUntil([&] { return ShapeAt(0)->GetText() == L"ab\r\nc"; }));
    // The caret is put inside the text because a caret at the end could not show the difference.
    // Writing the field anew would move it, even with the same text.
    text->SetInsertionPoint(2);
    const int writes = Engine()->WidgetWrites();
    ::SendMsg(frame, 1726);
    EXPECT_EQ(wxWindow::FindFocus(), text);
    EXPECT_EQ(text->GetInsertionPoint(), 2);
    EXPECT_EQ(text->GetValue(), "ab~c");
    // The count covers the whole panel, so it proves that the refresh wrote to no control at all,
    // not just that this field still looks the same.
    EXPECT_EQ(Engine()->WidgetWrites(), writes);
}

// A text picked from the list breaks its lines at "~" for a callout too; typed into the
// combo's edit, a callout keeps the "~".
TEST_F(PropertyPanels, APickedListTextBreaksLinesForEveryShape)
{
    // The notes of this document property fill the combo's list, one entry for each NOTE. The
    // panel reads them when it is built, so the property is set before the callout is selected.
    doc->SetDocProperty(DocPropertyId::DocPropXml,
                        L"<DOCPROP><NOTELIST><NOTE>one~two</NOTE><NOTE>three</NOTE></NOTELIST></DOCPROP>");
    auto* callout = new kCallout(olLn(SPoint(0, 3000), SPoint(1500, 4000)));
    callout->SetProperty(21, L"Note");
    Layer()->AddShape(callout, false);
    // Selecting through the shape manager and then calling UpdatePanel takes the place of a click.
    // The panel is there when the call returns, so no wait is needed.
    Layer()->GetShapes().DeselectAll(Edit().GetToolContext());
    Layer()->GetShapes().SelectShape(callout, Edit().GetToolContext());
    Pane().UpdatePanel();
    ASSERT_NE(Engine(), nullptr);
    ASSERT_EQ(Engine()->BuiltClass(), L"kcallout");
    auto* combo = dynamic_cast<wxComboBox*>(Engine()->Control(4681));
    ASSERT_NE(combo, nullptr);
    ASSERT_EQ(combo->GetCount(), 2u);
    const size_t history = Scene()->History().Count();
    // SetSelection by program raises no event, so the event a user's choice would cause is made by
    // hand, with the index and text a handler may read. ProcessEvent runs the handlers before it
    // returns, and the checks can follow at once.
    auto pick = [&](int index) {
        combo->SetSelection(index);
        wxCommandEvent e(wxEVT_COMBOBOX, combo->GetId());
        e.SetInt(index);
        e.SetString(combo->GetString(unsigned(index)));
        e.SetEventObject(combo);
        combo->GetEventHandler()->ProcessEvent(e);
    };
    pick(0);
    EXPECT_EQ(callout->GetText(), L"one\r\ntwo");
    EXPECT_EQ(Scene()->History().Count(), history + 1);
    pick(0); // the same text: nothing sent
    EXPECT_EQ(Scene()->History().Count(), history + 1);
    // SetValue raises a text event, unlike ChangeValue, so the panel handles this as typed text
    // and not as a choice from the list. That is the path on which a callout keeps its "~".
    combo->SetValue("a~b");
    ASSERT_TRUE(WaitUntil([&] { return callout->GetText() == L"a~b"; }));
}

TEST_F(PropertyPanels, TwoShapesGiveTheMultipleClass)
{
    ClickWorld(SPoint(1000, 500));
    ASSERT_TRUE(WaitUntil([&] { return Engine() != nullptr; }));
    // The third argument adds the shape to the selection instead of replacing it, which is what
    // turns the panel's class into "multiple".
    ClickWorld(SPoint(3500, 500), true);
    ASSERT_TRUE(WaitUntil([&] { return Engine() && Engine()->ClassKey() == L"multiple"; }));
    EXPECT_EQ(Engine()->Control(4076), nullptr);
    EXPECT_NE(Engine()->Control(4228), nullptr);
}


TEST_F(PropertyPanels, ResizingThePaneRebuildsTheGeneralPanelAndCentresAnotherAgain)
{
    ui::CPropertiesBar& pane = Pane();
    const wxSize size = pane.GetSize();
    ClickWorld(SPoint(1000, 500));
    ASSERT_TRUE(WaitUntil([&] { return Engine() != nullptr; }));
    // The name marks this very panel. A rebuilt one could be created at the same address, so
    // comparing pointers would not tell them apart.
    Engine()->SetName("built for the old width");
    // The new panel is expected as soon as SetSize returns, with no wait in between, and must have
    // the pane's new client width.
    pane.SetSize(size.x - 120, size.y);
    ASSERT_NE(Engine(), nullptr);
    EXPECT_NE(Engine()->GetName(), "built for the old width"); // a new panel
    EXPECT_EQ(Engine()->GetSize().x, pane.GetClientSize().x);
    EXPECT_EQ(Engine()->BuiltClass(), L"kcfwrap");

    ClickWorld(SPoint(1500, -1500));
    ASSERT_TRUE(WaitUntil([&] { return dynamic_cast<ui::kSALnParking*>(pane.CurrentPanel()) != nullptr; }));
    wxWindow* parking = pane.CurrentPanel();
    const int height = parking->GetSize().y;
    // One height leaves room around the panel, the other is too small for it. If the client area
    // is as high as the pane, 40 spare pixels put the panel at y = 20, while 10 missing ones would
    // give -5 and are held at 0, so its top stays visible.
    for (int paneHeight : {height + 40, height - 10}) {
        pane.SetSize(size.x, paneHeight);
        EXPECT_EQ(pane.CurrentPanel(), parking); // the same panel, only moved
        EXPECT_EQ(parking->GetPosition().y, std::max(0, (pane.GetClientSize().y - height) / 2)) << paneHeight;
    }
    // The pane goes back to the size it had at the start, since both its width and its height were
    // changed.
    pane.SetSize(size);
}

// The same selection keeps its panel; a shape that names no panel takes the old one away
// and leaves the pane to its hint line.
TEST_F(PropertyPanels, OnlyANewSelectionRebuildsThePanelAndAShapeWithoutOneShowsTheHint)
{
    ui::CPropertiesBar& pane = Pane();
    auto* counter = new kCtrTop();
    counter->origin = SPoint(500, 2500);
    counter->AddSection(1500, 600, 0);
    counter->RebuildOutline();
    Layer()->AddShape(counter, false);
    // The rest of the test rests on this shape naming no panel. If it ever gets one, the test
    // stops here with a clear reason.
    ASSERT_EQ(counter->GetSettingsPageId(), 0);
    kToolContext& context = Edit().GetToolContext();
    kShapeManager& shapes = Layer()->GetShapes();
    // Deselects first, so the shape ends up as the only one selected, whatever was selected
    // before.
    auto select = [&](kShape* shape) {
        shapes.DeselectAll(context);
        shapes.SelectShape(shape, context);
        pane.UpdatePanel();
    };

    select(ShapeAt(0));
    ASSERT_NE(Engine(), nullptr);
    Engine()->SetName("made for the rectangle");
    // The rectangle is deselected and selected again before the pane looks, so the pane sees the
    // same selection as before and must keep the panel carrying the name.
    select(ShapeAt(0));
    pane.RefreshPane();
    ASSERT_NE(Engine(), nullptr);
    EXPECT_EQ(Engine()->GetName(), "made for the rectangle");

    select(counter);
    EXPECT_EQ(pane.CurrentPanel(), nullptr);
    pane.RefreshPane();
    EXPECT_EQ(pane.CurrentPanel(), nullptr);
    EXPECT_EQ(pane.HintText(), LoadResString(5460));
    shapes.DeselectAll(context);
}

// A selection left as it was keeps its panel untouched; the frame's properties refresh
// then brings the panel's fields in line. A new panel has its command states updated.
TEST_F(PropertyPanels, AnUnchangedSelectionWaitsForTheFramesRefreshAndANewPanelIsUpdated)
{
    // Counts the update events that go to windows inside the pane. IsDescendant also answers true
    // for the pane itself, so that one is ruled out separately. Event_Skip lets each event take
    // its normal way.
    struct UpdateCount : wxEventFilter {
        ui::CPropertiesBar* pane = nullptr;
        int seen = 0;
        int FilterEvent(wxEvent& event) override
        {
            auto* w = dynamic_cast<wxWindow*>(event.GetEventObject());
            if (event.GetEventType() == wxEVT_UPDATE_UI && w && w != pane && pane->IsDescendant(w))
                ++seen;
            return Event_Skip;
        }
    } updates;
    updates.pane = &Pane();
    kToolContext& context = Edit().GetToolContext();
    Layer()->GetShapes().DeselectAll(context);
    Layer()->GetShapes().SelectShape(ShapeAt(0), context);
    // The filter is active just around the call that builds the panel, so events from elsewhere in
    // the test are not counted. It is removed before the first ASSERT, because wxWidgets keeps a
    // plain pointer to this local object and an early return would leave it behind.
    wxEvtHandler::AddFilter(&updates);
    Pane().UpdatePanel();
    wxEvtHandler::RemoveFilter(&updates);
    ASSERT_NE(Engine(), nullptr);
    EXPECT_GT(updates.seen, 0);

    auto* width = dynamic_cast<wxTextCtrl*>(Engine()->Control(4228));
    ASSERT_NE(width, nullptr);
    const wxString shown = width->GetValue();
    kStyle& style = ShapeAt(0)->GetStyle();
    // The width is written straight into the style, past the commands, so nothing tells the panel
    // about it. Bit 1 of IncludeBits marks the width as the shape's own; without it the panel
    // would go on showing an inherited one.
    style.LineWeightLu = Scene()->GetScale().UnitToLu(7, 4);
    style.IncludeBits |= 1;
    ui::kSAEngine* panel = Engine();
    Pane().UpdatePanel();
    EXPECT_EQ(Engine(), panel);
    EXPECT_EQ(width->GetValue(), shown);
    ::SendMsg(frame, 1726);
    EXPECT_EQ(Engine(), panel);
    EXPECT_NE(width->GetValue(), shown);
    Layer()->GetShapes().DeselectAll(context);
}

// Uses the crater for the colour pickers and the stripe for the split toggle. Both are placed
// below the fixture's shapes, and each is selected in turn by the helper, which also sends the
// refresh message.
TEST_F(PropertyPanels, TheSplitToggleAndCustomColoursFollowTheShape)
{
    auto* stripe = new kFrStrp(new olArc(SPoint(0, -4000), SPoint(3000, -4000)));
    auto* crater = new kCrater(WorldRect{-500, -5500, 500, -6500}, 450.0);
    Layer()->AddShape(stripe, false);
    Layer()->AddShape(crater, false);
    crater->GetStyle().SetLineColorRGB(0x008000, 0);
    crater->DimLineColor = 0x0000FF;
    auto show = [&](kShape* shape) {
        Layer()->GetShapes().DeselectAll(Edit().GetToolContext());
        Layer()->GetShapes().SelectShape(shape, Edit().GetToolContext());
        Pane().UpdatePanel();
        ASSERT_NE(Engine(), nullptr);
        ::SendMsg(Engine(), 1726);
    };
    show(crater);
    ASSERT_EQ(Engine()->BuiltClass(), L"kcrater");
    for (auto [id, colour] : {std::pair{4696, 0x008000}, {4697, 0x0000FF}}) {
        auto* picker = dynamic_cast<ui::kColorPicker*>(Engine()->Control(id));
        ASSERT_NE(picker, nullptr) << id;
        EXPECT_EQ(picker->GetColor(), colour) << id;
    }
    // The pickers show the shape's colours as they are, an undefined one as white.
    auto* second = dynamic_cast<ui::kColorPicker*>(Engine()->Control(4697));
    for (auto [set, shown] : {std::pair{0x00FFFF, 0x00FFFF}, {0x1000000, 0xFFFFFF}, {0x0000FF, 0x0000FF}}) {
        // The stored colour changes behind the panel's back and no refresh is sent before the
        // picker is read, so GetColor has to fetch the colour at the time of the call. The value
        // 0x1000000 lies above the 24 bits of a colour and counts as undefined.
        crater->DimLineColor = set;
        EXPECT_EQ(second->GetColor(), shown) << std::hex << set;
    }
    // A colour picked for the first one is the crater's line colour, one undo step.
    const size_t history = Scene()->History().Count();
    auto* first = dynamic_cast<ui::kColorPicker*>(Engine()->Control(4696));
    // The picker takes the colour first because the message on the next line carries no colour,
    // just a number; the panel has to get the colour from the picker.
    first->SetColor(0x0000FF);
    ::SendMsg(Engine(), 1735, 10);
    EXPECT_EQ(Scene()->History().Count(), history + 1);
    EXPECT_EQ(crater->GetCustomColor(0), 0x0000FF);

    // The toggle shows the stripe's pattern count, whatever changed it; the second
    // pattern's button only while split.
    show(stripe);
    ASSERT_EQ(Engine()->BuiltClass(), L"kfrstrp");
    auto* split = dynamic_cast<wxToggleButton*>(Engine()->Control(4620));
    ASSERT_NE(split, nullptr);
    ASSERT_NE(Engine()->Control(4619), nullptr);
    // The count is remembered and the toggle is set to the opposite, so the checks hold whether a
    // new stripe starts with one pattern or with two.
    const size_t patterns = stripe->Stripe().Patterns.GetSize();
    EXPECT_EQ(split->GetValue(), patterns == 2);
    EXPECT_EQ(Engine()->Control(4619)->IsShown(), patterns == 2);
    // SetValue raises no event on a toggle button, so the command is sent by hand on the next
    // line. The order matters: the handler reads the state the button has when the command
    // arrives.
    split->SetValue(patterns != 2);
    ::SendCommand(Engine(), 4620);
    ::SendMsg(Engine(), 1726);
    EXPECT_EQ(stripe->Stripe().Patterns.GetSize() == 2, patterns != 2);
    EXPECT_EQ(Engine()->Control(4619)->IsShown(), patterns != 2);
    ::SendCommand(services.view, 57643); // Undo
    ASSERT_TRUE(WaitUntil([&] { return stripe->Stripe().Patterns.GetSize() == patterns; }));
    ::SendMsg(Engine(), 1726);
    EXPECT_EQ(split->GetValue(), patterns == 2);
    EXPECT_EQ(Engine()->Control(4619)->IsShown(), patterns == 2);
}

// A ring of two symbols: a wide and a tall box.
class TwoSymbolRing : public kSymbolCatalogue {
public:
    // Knows just its two paths and compares their text. Any other path is refused, which is how
    // the test gets a symbol without ring variants. The ring count of 2 is what makes the two
    // known ones flippable.
    bool FindSymbol(const std::wstring& path, kRingSymbol& out) override
    {
        if (path != kWide && path != kTall)
            return false;
        out.path = path;
        out.fileName = path;
        out.ringCount = 2;
        return true;
    }
    // The direction is ignored, as in a ring of two the next and the previous symbol are the same
    // one.
    bool FindNeighbour(const kRingSymbol& from, bool, kRingSymbol& out) override
    {
        return FindSymbol(from.path == kWide ? kTall : kWide, out);
    }
    kShape* LoadSymbolShape(const kRingSymbol& symbol, const DgmScale&, std::wstring&) override
    {
        // The tall variant has the wide one's sides swapped, 300 by 800 in place of 800 by 300, so
        // flipping the symbol over shows in the layer's stored bytes.
        const bool wide = symbol.path == kWide;
        return new kRSymb({new kCfWrap(new cfRect(SPoint(0, 0), wide ? 800 : 300, wide ? 300 : 800, 0))});
    }
    static constexpr const wchar_t* kWide = L"lib\\signs\\arrow\\wide";
    static constexpr const wchar_t* kTall = L"lib\\signs\\arrow\\tall";
};

TEST_F(PropertyPanels, RingButtonsStandForOneSymbolWithRingVariants)
{
    TwoSymbolRing ring;
    // The catalogue is set for the whole program while ring lives no longer than this test, so the
    // former one is kept and goes back after the loop.
    kSymbolCatalogue* old = SetSymbolCatalogue(&ring);
    struct Case {
        const wchar_t* symbolClass;
        const wchar_t* path;
        bool unitButton, otherButton;
    };
    // A unit symbol flips with the icon button, any other with the captioned one;
    // without ring variants neither stands.
    for (const Case& c : {Case{L"Unit", TwoSymbolRing::kWide, true, false},
                          Case{L"unit", TwoSymbolRing::kWide, true, false},
                          Case{L"ers", TwoSymbolRing::kWide, false, true},
                          Case{L"ers", L"lib\\other", false, false}}) {
        SCOPED_TRACE(testing::Message() << c.symbolClass << " " << c.path);
        auto* symbol = new kRSymb({new kCfWrap(new cfRect(SPoint(0, 0), 800, 300, 0))});
        // Property 21 holds the symbol's class and 505 its library path. Together they decide the
        // button: the class chooses which of the two it would be, without regard to capitals, and
        // the path decides whether there is a ring at all.
        symbol->SetProperty(21, c.symbolClass);
        symbol->SetProperty(505, c.path);
        Layer()->AddShape(symbol, false);
        // Symbols of earlier rounds stay in the layer. Clearing the selection first makes the new
        // one the single selected shape, which the ring buttons require.
        Layer()->GetShapes().DeselectAll(Edit().GetToolContext());
        Layer()->GetShapes().SelectShape(symbol, Edit().GetToolContext());
        Pane().UpdatePanel();
        ASSERT_NE(Engine(), nullptr);
        EXPECT_EQ(Engine()->BuiltClass(), L"krsymb");
        EXPECT_EQ(Engine()->Control(33381) != nullptr, c.unitButton);
        EXPECT_EQ(Engine()->Control(33138) != nullptr, c.otherButton);
        if (c.unitButton) {  // the icon only, whatever the definition's text
            EXPECT_EQ(Engine()->Control(33381)->GetLabel(), "");
        }
        if (c.otherButton) {
            // The captioned button flips the symbol over to the next of its ring: one
            // undo step, whose undo gives back the layer's bytes.
            const std::vector<uint8_t> before = LayerBytes();
            const size_t history = Scene()->History().Count();
            ::SendCommand(Engine(), 33138);
            ASSERT_EQ(Scene()->History().Count(), history + 1);
            EXPECT_NE(LayerBytes(), before);
            ::SendCommand(services.view, 57643); // Undo
            ASSERT_TRUE(WaitUntil([&] { return LayerBytes() == before; }));
        }
    }
    SetSymbolCatalogue(old);
}

// The picture a button shows for an icon of the library, or none.
wxImage ButtonPicture(const wxAnyButton* button)
{
    // A missing button or an empty bitmap gives an invalid image, which SamePicture never accepts
    // as equal. A control of the wrong type therefore fails the comparison and does not crash the
    // test.
    const wxBitmap bmp = button ? button->GetBitmap() : wxBitmap();
    return bmp.IsOk() ? bmp.ConvertToImage() : wxImage();
}

wxImage IconPicture(wxWindow* parent, int icon)
{
    // Loads the icon through a real button and SetButtonIcon, so the expected picture passes
    // through the same steps as the one in the panel and can be compared pixel by pixel. The
    // helper button is removed again, and an icon that cannot be loaded gives an invalid image.
    auto* scratch = new wxButton(parent, wxID_ANY, "x");
    const bool set = ui::SetButtonIcon(scratch, icon, icon, false);
    wxImage image = set ? ButtonPicture(scratch) : wxImage();
    scratch->Destroy();
    return image;
}

bool SamePicture(const wxImage& a, const wxImage& b)
{
    // Two invalid images count as different, so an icon missing on both sides cannot pass as a
    // match.
    if (!a.IsOk() || !b.IsOk() || a.GetSize() != b.GetSize())
        return false;
    for (int y = 0; y < a.GetHeight(); ++y)
        for (int x = 0; x < a.GetWidth(); ++x) {
            // Transparency is compared first, and the colour just where both pixels are visible.
            // The colour stored under a transparent pixel is never seen and may differ.
            const bool clearA = a.IsTransparent(x, y), clearB = b.IsTransparent(x, y);
            if (clearA != clearB || (!clearA && (a.GetRed(x, y) != b.GetRed(x, y) || a.GetGreen(x, y) != b.GetGreen(x, y) ||
                                                  a.GetBlue(x, y) != b.GetBlue(x, y))))
                return false;
        }
    return true;
}

// The text style toggles and the flip buttons of a rectangle.
const wchar_t* const kStyleDefinition = LR"(<propbar>
  <class><label>kcfwrap</label>
    <item><id>text_bold</id></item><item><id>text_italic</id></item><item><id>text_underline</id></item>
    <item><id>flip_frontToBack</id></item><item><id>flip_topToBottom</id></item>
  </class>
  <class><label>krsymb</label><item><id>flip_frontToBack</id></item><item><id>flip_topToBottom</id></item></class>
  <class><label>generic</label><item><id>line_width</id></item></class>
  <controls>
    <item width="-22"><id>text_bold</id><texti>B</texti></item>
    <item width="-22"><id>text_italic</id><texti>I</texti></item>
    <item width="-22"><id>text_underline</id><texti>U</texti></item>
    <item width="-24"><id>flip_frontToBack</id></item>
    <item width="-24"><id>flip_topToBottom</id></item>
  </controls>
</propbar>)";

struct StyleButtons : test_resources::EnglishLibrarySuite, propbar_test::PanelCase {
    void SetUp() override
    {
        ShowCase([] { return std::wstring(kStyleDefinition); });
    }
    void TearDown() override { CloseCase(); }
};

TEST_F(StyleButtons, TextTogglesShowTheirCaptionAndIcon)
{
    ClickWorld(SPoint(1000, 500));
    ASSERT_TRUE(WaitUntil([&] { return Engine() && Engine()->BuiltClass() == L"kcfwrap"; }));
    const struct {
        int id, icon;
        const char* caption;
    } toggles[] = {{4674, 3036, "B"}, {4675, 3037, "I"}, {4677, 3038, "U"}};
    std::vector<wxImage> shown;
    for (const auto& t : toggles) {
        SCOPED_TRACE(t.id);
        auto* toggle = dynamic_cast<wxToggleButton*>(Engine()->Control(t.id));
        ASSERT_NE(toggle, nullptr);
        EXPECT_EQ(toggle->GetLabel(), t.caption);
        shown.push_back(ButtonPicture(toggle));
        EXPECT_TRUE(SamePicture(shown.back(), IconPicture(Engine(), t.icon)));
    }
    // The three pictures must also differ from each other. The comparison with the library above
    // would still pass if the library held the same picture under all three ids.
    EXPECT_FALSE(SamePicture(shown[0], shown[1]));
    EXPECT_FALSE(SamePicture(shown[1], shown[2]));
    EXPECT_FALSE(SamePicture(shown[0], shown[2]));
}

TEST_F(StyleButtons, FlipButtonsShowTheIconOfTheShapesAngle)
{
    // Rectangles with a linear blend, whose box gives the angle; the second button's
    // angle is a quarter turn more.
    const struct {
        // Icon 3010 + k stands for k times 15 degrees, and half a turn leads back to the same
        // icon. For 30 degrees the first button shows 3010 + 2 and the second, at 120, 3010 + 8.
        // For 90 the second is at 180 and starts again at 3010. For -60 the first counts as 120
        // and gives 3018, the second is at 30 and gives 3012.
        double degrees;
        int front, top;
    } cases[] = {{0, 3010, 3016}, {30, 3012, 3018}, {90, 3016, 3010}, {-60, 3018, 3012}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.degrees);
        auto* shape = new kCfWrap(new cfRect(SPoint(3000, 500), 800, 400, c.degrees * std::numbers::pi / 180));
        shape->GetStyle().SetFillColorRGB(0xFF, 7, 0);
        Layer()->AddShape(shape, false);
        Layer()->GetShapes().DeselectAll(Edit().GetToolContext());
        Layer()->GetShapes().SelectShape(shape, Edit().GetToolContext());
        Pane().UpdatePanel();
        ASSERT_NE(Engine(), nullptr);
        double angle = 0;
        ASSERT_TRUE(ui::kSAEngine::FlipAngle(*shape, angle));
        auto* front = dynamic_cast<wxButton*>(Engine()->Control(33354));
        auto* top = dynamic_cast<wxButton*>(Engine()->Control(33355));
        ASSERT_NE(front, nullptr);
        ASSERT_NE(top, nullptr);
        EXPECT_TRUE(SamePicture(ButtonPicture(front), IconPicture(Engine(), c.front)));
        EXPECT_TRUE(SamePicture(ButtonPicture(top), IconPicture(Engine(), c.top)));
        EXPECT_FALSE(SamePicture(ButtonPicture(front), ButtonPicture(top)));
        // A refresh at the same angle keeps the pictures; a quarter turn more changes them.
        const wxBitmap frontShown = front->GetBitmap(), topShown = top->GetBitmap();
        Engine()->RefreshControls();
        // IsSameAs asks whether both bitmaps share the same data, which is stricter than equal
        // pixels: loading the same icon again would fail. It shows that the refresh left the
        // button alone.
        EXPECT_TRUE(front->GetBitmap().IsSameAs(frontShown));
        EXPECT_TRUE(top->GetBitmap().IsSameAs(topShown));
        // A quarter turn brings the first button to the angle the second one had. From 30 degrees
        // it goes to 120, so its icon must now be 3018, the value in the top column.
        shape->Rotate(std::numbers::pi / 2);
        Engine()->RefreshControls();
        EXPECT_TRUE(SamePicture(ButtonPicture(front), IconPicture(Engine(), c.top)));
    }
}

TEST_F(StyleButtons, FlipButtonsOfASymbolFollowItsFrame)
{
    // A plain symbol (no blend fill): its frame's angle.
    const struct {
        double degrees;
        int front, top;
    } cases[] = {{30, 3012, 3018}, {90, 3016, 3010}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.degrees);
        // Built level at the origin and only then moved and turned, so the rotation comes from
        // Rotate and is not part of the box inside the symbol.
        auto* symbol = new kRSymb({new kCfWrap(new cfRect(SPoint(0, 0), 800, 300, 0))});
        symbol->Offset(3000, 2500);
        symbol->Rotate(c.degrees * std::numbers::pi / 180);
        // Makes sure that the frame really took the angle. Without this a wrong icon below could
        // come from the symbol as well as from the panel.
        ASSERT_NEAR(symbol->Frame.GetRotation(), c.degrees * std::numbers::pi / 180, 1e-3);
        Layer()->AddShape(symbol, false);
        Layer()->GetShapes().DeselectAll(Edit().GetToolContext());
        Layer()->GetShapes().SelectShape(symbol, Edit().GetToolContext());
        Pane().UpdatePanel();
        ASSERT_NE(Engine(), nullptr);
        ASSERT_EQ(Engine()->BuiltClass(), L"krsymb");
        auto* front = dynamic_cast<wxButton*>(Engine()->Control(33354));
        auto* top = dynamic_cast<wxButton*>(Engine()->Control(33355));
        ASSERT_NE(front, nullptr);
        ASSERT_NE(top, nullptr);
        EXPECT_TRUE(SamePicture(ButtonPicture(front), IconPicture(Engine(), c.front)));
        EXPECT_TRUE(SamePicture(ButtonPicture(top), IconPicture(Engine(), c.top)));
    }
}

// The rotation icons: the line of icon 3010 + k lies at k x 15 degrees (counter-clockwise,
// y up) and its arrow head is at the end the angle points to; the text style icons are
// one-colour letters, each its own.
struct LibraryIcons : test_resources::EnglishLibrarySuite {};

wxImage IconImage(int id, int size)
{
    const wxIconBundle bundle = ui::LoadIconBundle(id);
    if (bundle.IsEmpty())
        return wxImage();
    // Without a fallback the bundle gives the icon of exactly this size or none. A scaled picture
    // would have blended pixels and spoil the measurements and colour counts made from it.
    const wxIcon icon = bundle.GetIcon(wxSize(size, size), wxIconBundle::FALLBACK_NONE);
    if (!icon.IsOk())
        return wxImage();
    wxBitmap bmp;
    bmp.CopyFromIcon(icon);
    return bmp.ConvertToImage();
}

TEST_F(LibraryIcons, RotationIconsPointAlongTheirSector)
{
    std::vector<wxImage> images;
    // Twelve icons at 15 degrees each cover 0 to 165 degrees; the next step would be the first
    // line again.
    for (int k = 0; k < 12; ++k) {
        SCOPED_TRACE(3010 + k);
        const wxImage image = IconImage(3010 + k, 21);
        ASSERT_TRUE(image.IsOk());
        ASSERT_EQ(image.GetSize(), wxSize(21, 21));
        images.push_back(image);
        // Second moments of the black pixels give the line's direction; the centroid of
        // the blue ones the arrow's end.
        double n = 0, sx = 0, sy = 0, sxx = 0, syy = 0, sxy = 0, ax = 0, ay = 0, an = 0;
        for (int y = 0; y < 21; ++y)
            for (int x = 0; x < 21; ++x) {
                if (image.IsTransparent(x, y))
                    continue;
                const int r = image.GetRed(x, y), g = image.GetGreen(x, y), b = image.GetBlue(x, y);
                // Pixel 10 is the middle of 21, so both coordinates run from -10 to 10. Rows count
                // downwards in an image, so y is turned over to match angles that count
                // counter-clockwise.
                const double px = x - 10, py = 10 - y;
                // Near-black pixels belong to the line, clearly blue ones to the arrow head.
                // Blended pixels between the two fit neither test and are left out of both sums.
                if (r < 64 && g < 64 && b < 64) {
                    n += 1, sx += px, sy += py, sxx += px * px, syy += py * py, sxy += px * py;
                } else if (b > r + 64 && b > g + 64) {
                    an += 1, ax += px, ay += py;
                }
            }
        // Both counts are divisors below, so an icon without a line or without an arrow head has
        // to stop the test here.
        ASSERT_GT(n, 8);
        ASSERT_GT(an, 3);
        const double mx = sx / n, my = sy / n;
        const double cxx = sxx / n - mx * mx, cyy = syy / n - my * my, cxy = sxy / n - mx * my;
        const double want = k * 15 * std::numbers::pi / 180;
        // The main direction of a cloud of points, from its variances and covariance. For a line
        // at 45 degrees cxx equals cyy and cxy is positive, so atan2 gives 90 degrees and half of
        // it is 45. The result lies between -90 and 90 degrees and says nothing about which end is
        // the front.
        const double axis = 0.5 * std::atan2(2 * cxy, cxx - cyy);
        // Taken modulo half a turn because the axis has no front. For k = 11 the wanted angle is
        // 165 degrees but the axis comes out near -15; the difference of -180 becomes 0. Six
        // degrees are allowed, less than half the step of 15 between two icons.
        EXPECT_NEAR(std::remainder(axis - want, std::numbers::pi), 0, 6 * std::numbers::pi / 180);
        // Settles the end the axis left open. The middle of the blue pixels is projected on the
        // wanted direction and must lie more than 3 pixels out from the centre; an arrow on the
        // opposite end would give a negative value.
        EXPECT_GT((ax / an) * std::cos(want) + (ay / an) * std::sin(want), 3);
    }
    for (size_t i = 0; i < images.size(); ++i)
        for (size_t j = i + 1; j < images.size(); ++j)
            EXPECT_FALSE(SamePicture(images[i], images[j])) << 3010 + i << " " << 3010 + j;
}

TEST_F(LibraryIcons, TextStyleIconsAreOneColourLetters)
{
    std::vector<wxImage> images;
    for (int id : {3036, 3037, 3038}) {
        SCOPED_TRACE(id);
        const wxImage image = IconImage(id, 16);
        ASSERT_TRUE(image.IsOk());
        // A set keeps each colour once, so its size is the number of different colours among the
        // visible pixels. Of the 256 pixels more than 20 and fewer than half must be visible.
        std::set<std::tuple<int, int, int>> colours;
        int ink = 0;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                if (!image.IsTransparent(x, y)) {
                    colours.insert({image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y)});
                    ++ink;
                }
        EXPECT_EQ(colours.size(), 1u);
        EXPECT_GT(ink, 20);
        EXPECT_LT(ink, 128); // a letter, not a filled picture
        images.push_back(image);
    }
    EXPECT_FALSE(SamePicture(images[0], images[1]));
    EXPECT_FALSE(SamePicture(images[1], images[2]));
    EXPECT_FALSE(SamePicture(images[0], images[2]));
}

TEST(PropertyPanelBoxes, StructureAndDoorBoxesShowTheShapesFlags)
{
    scStructure exterior, both;
    exterior.DimPrintFlags = scStructure::DimPrintExterior;
    both.DimPrintFlags = scStructure::DimPrintExterior | scStructure::DimPrintInterior;
    seDoor closed, shown;
    shown.style = 1;
    kCfWrap box(new cfRect(WorldRect{0, 100, 100, 0}));
    // The last rows ask a shape for a box that belongs to another kind: a door for a structure's
    // box and a plain rectangle for both. These must answer false and not fail on the type.
    const struct {
        kShape* shape;
        int id;
        bool on;
    } cases[] = {{&exterior, 4633, true}, {&exterior, 4634, false}, {&both, 4634, true}, {&shown, 4635, true},
                 {&closed, 4635, false}, {&shown, 4633, false}, {&box, 4635, false}, {&box, 4633, false}};
    for (const auto& c : cases)
        EXPECT_EQ(ui::kSAEngine::CheckBoxState(c.id, *c.shape), c.on) << c.id << " " << c.shape->GetTypeName();
}

TEST(PropertyPanelBoxes, TextFieldsAndRadiusFollowTheSelection)
{
    scStructure plain, exterior, interior;
    exterior.DimPrintFlags = scStructure::DimPrintExterior;
    interior.DimPrintFlags = scStructure::DimPrintInterior;
    kCfWrap box(new cfRect(WorldRect{0, 100, 100, 0})), other(new cfRect(WorldRect{0, 100, 100, 0}));
    // A single ordinary shape follows its text: enabled with one, disabled when it is empty. A
    // structure with either dimension flag is enabled even with an empty text, without flags it is
    // not. With two shapes the empty text does not matter, and an empty selection is disabled.
    const struct {
        std::vector<kShape*> shapes;
        const wchar_t* text;
        bool on;
    } cases[] = {{{}, L"", false},         {{&box}, L"Skid", true},     {{&box}, L"", false},
                 {{&plain}, L"", false},   {{&exterior}, L"", true},    {{&interior}, L"", true},
                 {{&box, &other}, L"", true}};
    for (const auto& c : cases)
        EXPECT_EQ(ui::kSAEngine::TextFieldsEnabled(c.shapes, c.text), c.on)
            << c.shapes.size() << " " << (c.shapes.empty() ? std::wstring() : c.shapes.front()->GetTypeName()) << " '"
            << wxString(c.text) << "'";
    EXPECT_TRUE(ui::kSAEngine::RadiusEnabled(nullptr));
    EXPECT_TRUE(ui::kSAEngine::RadiusEnabled(&box));
}

TEST(PropertyPanelBoxes, FlipIconsFollowACircuitElementsLine)
{
    // An element on a wire going up and to the left: its rectangle turns with the wire.
    ceInline element(1, olLn(SPoint(0, 0), SPoint(-1000, 1000)), 0.5, 400, nullptr);
    // An impossible start value, so an angle that was never written would show up in the
    // comparison below.
    double angle = -1;
    ASSERT_TRUE(ui::kSAEngine::FlipAngle(element, angle));
    EXPECT_NEAR(angle, element.GetRect().GetRotation(), 1e-12);
    // The wire runs at 135 degrees, 45 away from the nearest multiple of half a turn, or about
    // 0.785. The check keeps the comparison above from passing just because both angles were 0.
    EXPECT_GT(std::fabs(std::remainder(angle, 3.14159265358979)), 0.1);
    kCfWrap level(new cfRect(WorldRect{0, 100, 100, 0}));
    angle = -1;
    // A level rectangle may report no angle at all. If it reports one, it has to be level: a
    // multiple of half a turn.
    if (ui::kSAEngine::FlipAngle(level, angle)) {
        EXPECT_NEAR(std::remainder(angle, 3.14159265358979), 0, 1e-9);
    }
}

// The rows of a label's box above and below its dark text, as the display shows it.
std::pair<int, int> InkGaps(wxWindow* panel, wxWindow* label)
{
    // Alone on the panel, the panel alone on the pane (its hint would show through).
    std::vector<wxWindow*> hidden;
    // Goes through the children of the pane and then those of the panel. Just the windows that
    // were visible are noted, so showing them again at the end does not bring up controls that the
    // panel itself had hidden.
    for (wxWindow* parent : {panel->GetParent(), panel})
        for (wxWindow* other : parent->GetChildren())
            if (other != panel && other != label && other->IsShown()) {
                other->Hide();
                hidden.push_back(other);
            }
    panel->Show();
    panel->Refresh();
    panel->Update();
    // Leaves the display time to draw the panel, since the picture is taken from what is really
    // shown.
    WaitUntil([] { return false; }, std::chrono::milliseconds(300));
    const wxImage image = ui::test::golden::Grab(panel);
    for (wxWindow* other : hidden)
        other->Show();
    const wxRect r = label->GetRect();
    int top = -1, bottom = -1;
    // Scans the part of the label's box that lies inside the picture, row by row from the top. The
    // first row with a dark pixel is kept as the top and the last one ends up as the bottom.
    for (int y = std::max(0, r.GetTop()); y <= r.GetBottom() && y < image.GetHeight(); ++y)
        for (int x = std::max(0, r.GetLeft()); x <= r.GetRight() && x < image.GetWidth(); ++x)
            if (image.GetRed(x, y) < 100 && image.GetGreen(x, y) < 100 && image.GetBlue(x, y) < 100) {
                if (top < 0)
                    top = y;
                bottom = y;
            }
    // For a box from row 10 to 29 with text from 15 to 24 this gives 5 and 5. A label without dark
    // pixels gives -1 twice, which the callers' check for at least 3 rows above turns into a
    // failure.
    return top < 0 ? std::pair(-1, -1) : std::pair(top - r.GetTop(), r.GetBottom() - bottom);
}

// The structure fields of a selection of wall elements or garage doors.
const wchar_t* const kStructureDefinition = LR"(<propbar>
  <class><label>multiple</label>
    <item><id>struct_length</id></item><item><id>struct_half_length</id></item>
    <item><id>struct_depth</id></item><item><id>struct_elemLength</id><texti>Length</texti></item>
  </class>
  <class><label>generic</label><item><id>dim_text</id><texti>Rows &amp; Seats</texti></item></class>
</propbar>)";

struct StructureFields : test_resources::EnglishLibrarySuite, propbar_test::PanelCase {
    void SetUp() override
    {
        ShowCase([] { return std::wstring(kStructureDefinition); });
    }
    void TearDown() override { CloseCase(); }
};

TEST_F(StructureFields, TheSelectionsRoundedLengthAndDepthShowWhenAllAgree)
{
    // Lengths and depths round to the nearest whole unit (halves toward zero); mixed
    // values leave the fields empty and the readers give the first one's value.
    const struct {
        // 36.4, 36.2 and 35.6 all round to 36 and count as one length, while 36.4 and 37.6 become
        // 36 and 38 and are mixed. 50.5 goes to 50 as halves round toward zero, so it agrees with
        // 50. Plain wall elements have no depth, so the reader answers false with 0.
        bool doors;
        std::vector<double> lengths;
        std::vector<int32_t> depths;
        bool sameLength;
        int32_t length;
        bool sameDepth;
        int32_t depth;
    } cases[] = {
        {false, {36.4, 36.2, 35.6}, {}, true, 36, false, 0},
        {false, {36.4, 37.6}, {}, false, 36, false, 0},
        {true, {50, 50.5}, {10, 10}, true, 50, true, 10},
        {true, {50, 50}, {10, 12}, true, 50, false, 10},
    };
    const DgmScale& scale = Scene()->GetScale();
    const olLn line(SPoint(0, -3000), SPoint(6000, -3000));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lengths.size() * 10 + c.doors);
        std::vector<kShape*> parts{new seWall(SPoint(0, -3000), SPoint(6000, -3000))};
        for (size_t i = 0; i < c.lengths.size(); ++i) {
            // Places the elements at 0.2, 0.45 and 0.7, so no two stand at the same point of the
            // wall.
            const double at = 0.2 + 0.25 * double(i);
            seWallElement* e = c.doors ? new seGarageDoor(1, line, at, c.lengths[i])
                                       : new seWallElement(1, line, at, c.lengths[i]);
            e->size = c.lengths[i];
            if (c.doors)
                static_cast<seGarageDoor*>(e)->depth = c.depths[i];
            parts.push_back(e);
        }
        auto* structure = new scStructure(parts);
        Layer()->AddShape(structure, false);
        std::vector<std::vector<uint32_t>> paths;
        // The structure's list also holds the wall the elements stand on, so the elements are
        // picked out by type. Each path names the layer, the structure and the element, from the
        // outside in.
        for (kShape* part : structure->Walls.Shapes())
            if (dynamic_cast<seWallElement*>(part))
                paths.push_back({uint32_t(Layer()->GetId()), uint32_t(structure->GetId()), uint32_t(part->GetId())});
        // Made directly from the paths and not through the pane's selection, so the test owns it
        // and destroys it at the end of each round.
        auto* panel = new ui::kSAEngine(&Pane(), *Scene(), paths, &Edit().GetToolContext(), nullptr);
        ASSERT_TRUE(panel->IsBuilt());
        ASSERT_EQ(panel->Selection().Shapes().size(), c.lengths.size());
        auto text = [&](int id) {
            auto* w = panel->Control(id);
            return w ? w->GetLabel().ToStdWstring() : std::wstring(L"(none)");
        };
        auto value = [&](int id) {
            auto* edit = dynamic_cast<wxTextCtrl*>(panel->Control(id));
            return edit ? edit->GetValue().ToStdWstring() : std::wstring(L"(none)");
        };
        EXPECT_EQ(value(40711), c.sameLength ? scale.FormatLuAsPoints(c.length) : L"");
        // The half is taken from the rounded length in whole numbers: 36 gives 18.
        EXPECT_EQ(value(40746), c.sameLength ? scale.FormatLuAsPoints(c.length / 2) : L"");
        EXPECT_EQ(text(4632), c.sameLength ? L"Length " + scale.FormatLu(c.length) : L"");
        if (&c == &cases[0]) { // the length label's text sits in the middle of its box
            const auto [above, below] = InkGaps(panel, panel->Control(4632));
            EXPECT_GE(above, 3);
            EXPECT_LE(std::abs(above - below), 3) << above << " " << below;
        }
        EXPECT_EQ(value(40724), c.sameDepth ? scale.FormatLuAsPoints(c.depth) : L"");
        // Starts at -1 so that the 0 expected for a selection without doors has to be written by
        // the reader. The value is checked even when the answer is false, since mixed values still
        // give the first one's.
        int32_t out = -1;
        EXPECT_EQ(panel->ReadElementLength(out), c.sameLength);
        EXPECT_EQ(out, c.length);
        out = -1;
        EXPECT_EQ(panel->ReadDoorDepth(out), c.sameDepth);
        EXPECT_EQ(out, c.depth);
        panel->Destroy();
    }
}

TEST_F(StructureFields, TheSummaryLineShowsItsAmpersandsAsTypedInTheMiddleOfItsBox)
{
    // Without a drawing context no dimension refresh empties the line.
    kToolContext& context = Edit().GetToolContext();
    // The context is missing just while the panel is being built. It is put back straight after,
    // so the later message 1725 does refresh the line and empties it, which the last check relies
    // on.
    SDC* dc = context.dc;
    context.dc = nullptr;
    // The definition of this fixture has no class for a rectangle, so the panel falls back to
    // "generic", whose single item is the summary line.
    kShape* box = Layer()->GetShapes().Shapes().front();
    auto* panel = new ui::kSAEngine(&Pane(), *Scene(), {{uint32_t(Layer()->GetId()), uint32_t(box->GetId())}},
                                    &context, nullptr);
    context.dc = dc;
    ASSERT_TRUE(panel->IsBuilt());
    auto* line = dynamic_cast<wxStaticText*>(panel->Control(4107));
    ASSERT_NE(line, nullptr);
    // GetLabelText drops the marks for shortcut keys. The ampersand survives because the label
    // holds it doubled; a single one would have been taken for such a mark and be missing here.
    EXPECT_EQ(line->GetLabelText(), "Rows & Seats");
    // In the middle of its box.
    const auto [above, below] = InkGaps(panel, line);
    EXPECT_GE(above, 3);
    EXPECT_LE(std::abs(above - below), 3) << above << " " << below;
    ::SendMsg(panel, 1725);
    EXPECT_EQ(line->GetLabelText(), "");
    panel->Destroy();
}

TEST_F(PropertyPanels, ItemLabelsShowTheirTextInTheMiddleOfTheirBox)
{
    ClickWorld(SPoint(1000, 500));
    ASSERT_TRUE(WaitUntil([&] { return Engine() && Engine()->BuiltClass() == L"kcfwrap"; }));
    ui::kSAEngine* panel = Engine();
    // A row's first label (left), a later one (right) and the shape names (with its id).
    std::vector<wxStaticText*> labels;
    for (wxWindow* child : panel->GetChildren())
        if (auto* label = dynamic_cast<wxStaticText*>(child))
            if (label->GetLabel() == "Text:" || label->GetLabel() == "W:" || label == panel->Control(4054))
                labels.push_back(label);
    // The labels are collected by their text or identity, so this count makes sure that none was
    // missed before their position is measured.
    ASSERT_EQ(labels.size(), 3u);
    for (wxStaticText* label : labels) {
        const auto [above, below] = InkGaps(panel, label);
        EXPECT_GE(above, 3) << label->GetLabel();
        EXPECT_LE(std::abs(above - below), 3) << label->GetLabel() << ": " << above << " " << below;
    }
}

TEST_F(PropertyPanels, TheTextHeightOfADrawingFontFollowsTheViewsTextZoom)
{
    auto* callout = new kCallout(olLn(SPoint(0, 3000), SPoint(1500, 4000)));
    Layer()->AddShape(callout, false);
    // Clears the bit by which the callout's text style holds its own font height. The height then
    // comes from the drawing, and that is the case in which the view's zoom counts.
    if (auto* own = dynamic_cast<ksText*>(callout->GetStyle().FindText()))
        own->IncludeBits &= uint8_t(~16);
    Layer()->GetShapes().DeselectAll(Edit().GetToolContext());
    Layer()->GetShapes().SelectShape(callout, Edit().GetToolContext());
    Pane().UpdatePanel();
    ASSERT_NE(Engine(), nullptr);
    ASSERT_EQ(Engine()->BuiltClass(), L"kcallout");
    auto* height = dynamic_cast<wxTextCtrl*>(Engine()->Control(4683));
    ASSERT_NE(height, nullptr);
    const DgmScale& scale = Scene()->GetScale();
    // The height in force for the callout (inherited: it follows the drawing).
    const int32_t h =
        propbar::SheetTextFor(Scene(), {uint32_t(Layer()->GetId()), uint32_t(callout->GetId())}, callout).font.lfHeight;
    // The formatted text below is computed for a height given as zero or a negative number, so a
    // positive one would make the comparison meaningless.
    ASSERT_LE(h, 0);
    SDC& dc = Edit().GetSDC();
    const double zoomX = dc.GetTextZoomX(), zoomY = dc.GetTextZoomY();
    // The second zoom adds 0.5 to the doubled value, so it differs from the first even if the
    // view's zoom is 0.
    for (double zoom : {zoomX, 2.0 * zoomX + 0.5}) {
        dc.SetTextZoom(zoom, zoom);
        ::SendMsg(Engine(), 1726);
        EXPECT_EQ(height->GetValue().ToStdWstring(), propbar::FormatTextHeight(h, true, zoom, scale)) << zoom;
    }
    dc.SetTextZoom(zoomX, zoomY);
}

TEST_F(PropertyPanels, TheParkingPanelAndTheWidthDialog)
{
    auto* line = dynamic_cast<kLnParking*>(ShapeAt(2));
    ASSERT_NE(line, nullptr);
    ClickWorld(SPoint(1500, -1500));
    ASSERT_TRUE(WaitUntil([&] { return dynamic_cast<ui::kSALnParking*>(Pane().CurrentPanel()) != nullptr; }));
    auto* panel = dynamic_cast<ui::kSALnParking*>(Pane().CurrentPanel());
    // The new panel shows the stall sizes without a further refresh.
    auto* stall = dynamic_cast<wxTextCtrl*>(panel->GetDlgItem(ui::kSALnParking::kStallWidthEdit));
    ASSERT_NE(stall, nullptr);
    EXPECT_EQ(stall->GetValue(), "9'");

    // ChangeValue raises no event, so nothing is applied until ApplyStallWidth is called. A step
    // of 0 applies the text as it stands.
    stall->ChangeValue("abc");
    panel->ApplyStallWidth(0);
    ASSERT_TRUE(WaitUntil([&] { return !messages.empty(); }));
    EXPECT_EQ(messages.back(), LoadResString(5497));
    EXPECT_EQ(line->StallWidth, 900);

    stall->ChangeValue("10 ft");
    const size_t history = Scene()->History().Count();
    panel->ApplyStallWidth(0);
    EXPECT_EQ(Scene()->History().Count(), history + 1);
    EXPECT_EQ(dynamic_cast<kLnParking*>(ShapeAt(2))->StallWidth, 1000);

    // The width dialog: caption and label from the caller, the answer sent as LINEWIDTH.
    std::wstring title, label;
    // Takes the place of running the dialog: it creates the window, reads its texts, enters a
    // width as a user would and returns the result. If the window cannot be created it returns -1
    // like a failed DoModal.
    ui::kSALnParking::SetWidthDialogRunner([&](ui::CDlgWidth& dlg, wxWindow* parent) {
        if (!dlg.CreateFromTemplate(parent))
            return -1;
        title = dlg.GetTitle().ToStdWstring();
        label = dlg.GetDlgItem(ui::CDlgWidth::kLabelId)->GetLabel().ToStdWstring();
        dlg.GetDlgItem<wxTextCtrl>(ui::CDlgWidth::kEditId)->ChangeValue("nonsense");
        dlg.OnOK();
        EXPECT_EQ(dlg.Result(), 0); // refused, stays open
        dlg.GetDlgItem<wxTextCtrl>(ui::CDlgWidth::kEditId)->ChangeValue("2 in");
        // Stepping up from 2 in gives 3 in, and it is this stepped width, not the typed one, that
        // must arrive in the line's style at the end.
        dlg.StepWidth(dlg.stepUp);
        dlg.OnOK();
        return dlg.Result();
    });
    panel->EditLineWidth();
    // The function refers to local variables of this test, so it is taken out as soon as the
    // dialog has been answered.
    ui::kSALnParking::SetWidthDialogRunner({});
    EXPECT_EQ(title, LoadResString(2767));
    EXPECT_EQ(label, LoadResString(2767) + L":");
    EXPECT_EQ(messages.back(), LoadResString(5498));
    // One step for the stall width and one for the line width. The refused "nonsense" added a
    // message but no step.
    EXPECT_EQ(Scene()->History().Count(), history + 2);
    EXPECT_EQ(ShapeAt(2)->GetStyle().LineWeightLu, Scene()->GetScale().UnitToLu(3, 4));
}

TEST_F(PropertyPanels, TheParkingSummarySpansThePanelAndAColourRefreshLeavesTheStallTexts)
{
    ClickWorld(SPoint(1500, -1500));
    ASSERT_TRUE(WaitUntil([&] { return dynamic_cast<ui::kSALnParking*>(Pane().CurrentPanel()) != nullptr; }));
    auto* panel = dynamic_cast<ui::kSALnParking*>(Pane().CurrentPanel());
    wxWindow* summary = panel->GetDlgItem(ui::kSALnParking::kSummary);
    ASSERT_NE(summary, nullptr);
    EXPECT_EQ(summary->GetRect(), wxRect(wxPoint(13, 55), panel->GetClientSize()));

    // Texts not yet applied stay through a colour refresh, wherever the focus is.
    auto* stall = dynamic_cast<wxTextCtrl*>(panel->GetDlgItem(ui::kSALnParking::kStallWidthEdit));
    auto* length = dynamic_cast<wxTextCtrl*>(panel->GetDlgItem(ui::kSALnParking::kStallLengthEdit));
    ASSERT_NE(stall, nullptr);
    ASSERT_NE(length, nullptr);
    // Moves the focus away from the edits. Their texts then cannot owe their survival to a rule
    // that spares the field being typed in.
    if (wxWindow* style = panel->GetDlgItem(ui::kSALnParking::kStyleButton))
        style->SetFocus();
    stall->ChangeValue("12 ft");
    length->ChangeValue("20 ft");
    ::SendMsg(panel, 1726);
    EXPECT_EQ(stall->GetValue(), "12 ft");
    EXPECT_EQ(length->GetValue(), "20 ft");
    EXPECT_TRUE(panel->GetDlgItem(ui::kSALnParking::kLineWidthLabel)->GetLabel().StartsWith(LoadResString(5700)));

    // The width shown is the nearest own one from the line out to the scene, else 0.
    kShape* line = ShapeAt(2);
    kShape* holders[] = {line, Layer(), Scene()};
    kStyle saved[3];
    // The styles of the layer and the scene are overwritten too, and these reach beyond the
    // parking line, so all three are copied and put back after the loop.
    for (int i = 0; i < 3; ++i)
        holders[i]->GetStyle().CopyTo(saved[i]);
    // Width and bit 1 of IncludeBits change together: the bit says that the holder has a width of
    // its own. A width of 0 clears it, and the search goes on to the next holder. With 0 for the
    // line and 500 for the layer, 500 is shown.
    auto setOwn = [](kShape* s, uint16_t width) {
        s->GetStyle().LineWeightLu = width;
        s->GetStyle().IncludeBits = uint8_t(width ? s->GetStyle().IncludeBits | 1 : s->GetStyle().IncludeBits & ~1);
    };
    const DgmScale& scale = Scene()->GetScale();
    struct Case {
        uint16_t line, layer, scene;
        uint16_t shown;
    } cases[] = {{300, 500, 700, 300}, {0, 500, 700, 500}, {0, 0, 700, 700}, {0, 0, 0, 0}};
    for (const Case& c : cases) {
        setOwn(line, c.line);
        setOwn(Layer(), c.layer);
        setOwn(Scene(), c.scene);
        ::SendMsg(panel, 1726);
        EXPECT_EQ(panel->GetDlgItem(ui::kSALnParking::kLineWidthLabel)->GetLabel().ToStdWstring(),
                  LoadResString(5700) + (c.shown ? scale.FormatLu(c.shown) : L"0"))
            << c.line << " " << c.layer << " " << c.scene;
    }
    for (int i = 0; i < 3; ++i)
        saved[i].CopyTo(holders[i]->GetStyle());
}

TEST_F(PropertyPanels, AParkingLineGoneFromItsPathLeavesItsColourAndWidth)
{
    kShape* line = ShapeAt(2);
    ASSERT_NE(dynamic_cast<kLnParking*>(line), nullptr);
    line->GetStyle().SetLineColorRGB(0x008000, 0);
    // The layer gets a colour of its own so that a panel falling back to it for the missing line
    // would show 0x0000FF, which neither case expects.
    Layer()->GetStyle().SetLineColorRGB(0x0000FF, 0);
    const uint32_t layerId = uint32_t(Layer()->GetId());
    struct Case {
        std::vector<uint32_t> path;
        bool found;
    } cases[] = {{{layerId, uint32_t(line->GetId())}, true}, {{layerId, 0x7FFFFFF0u}, false}};
    for (const Case& c : cases) {
        auto* panel = new ui::kSALnParking(&Pane(), [this] { return Scene(); }, c.path, &Edit().GetToolContext());
        ASSERT_TRUE(panel->IsBuilt());
        auto* picker = panel->GetDlgItem<ui::kColorPicker>(ui::kSALnParking::kColorButton);
        wxWindow* width = panel->GetDlgItem(ui::kSALnParking::kLineWidthLabel);
        ASSERT_NE(picker, nullptr);
        ASSERT_NE(width, nullptr);
        // Marks the picker and the label with values that no refresh would produce. If they are
        // still there after the message, the panel wrote nothing.
        picker->SetColor(0x123456);
        width->SetLabel("as shown");
        ::SendMsg(panel, 1726);
        EXPECT_EQ(picker->CurrentColor(), c.found ? 0x008000 : 0x123456) << c.path.back();
        EXPECT_EQ(width->GetLabel().StartsWith(LoadResString(5700)), c.found) << width->GetLabel();
        panel->Destroy();
    }
}

// Two crossing streets on the scene's street layer: four curb returns and the
// intersection areas of both streets.
struct StreetPanels : PropertyPanels {
    kStrtLayer* streets = nullptr;
    kStrt* main = nullptr;

    // The base fixture comes first, as it opens the case whose scene is used here. The streets go
    // in before RecalcStreets, which works out the crossing and so creates the curb returns and
    // intersection areas the tests pick from.
    void SetUp() override
    {
        PropertyPanels::SetUp();
        kLayer* layer = Scene()->FindLayer(L"Streets");
        if (!layer)
            layer = Scene()->AddLayer(L"Streets");
        streets = dynamic_cast<kStrtLayer*>(layer);
        ASSERT_NE(streets, nullptr);
        main = new kStrt({-10000, 0}, {10000, 0}, nullptr, 2, 1200, 480, 0);
        streets->GetShapes().AddTail(main);
        streets->GetShapes().AddTail(new kStrt({0, -10000}, {0, 10000}, nullptr, 2, 1200, 480, 0));
        Scene()->SetActiveLayer(L"Streets", &Edit().GetToolContext());
        // The answer 1 is required, since without a successful calculation the lists that the
        // tests take their first element from could be empty.
        ASSERT_EQ(Scene()->RecalcStreets(uint32_t(streets->GetId()), Edit().GetToolContext()), 1);
    }
    std::vector<uint8_t> StreetBytes() { return LayerBytes(streets); }
    // Selects the shape (and the street part) and lets the pane choose its panel.
    template <class Panel>
    Panel* Show(kShape* shape, kShape* part = nullptr)
    {
        // The street is selected before its part, as the part is added to the street's own
        // selection. The result is nullptr when the pane chose a panel of another type, so callers
        // must check it. A matching panel also gets message 1725, which fills its dimension
        // fields.
        kToolContext& c = Edit().GetToolContext();
        streets->GetShapes().DeselectAll(c);
        streets->GetShapes().SelectShape(shape, c);
        if (auto* street = dynamic_cast<kStrt*>(shape); street && part)
            street->components.AddToSelection(part);
        Pane().UpdatePanel();
        auto* panel = dynamic_cast<Panel*>(Pane().CurrentPanel());
        if (panel)
            ::SendMsg(panel, 1725);
        return panel;
    }
};

TEST_F(StreetPanels, ACurbReturnShowsItsSetbacksAndItsSpinIsOneUndoStepEach)
{
    kCrbRet* corner = streets->CurbReturns().front();
    corner->GetStyle().SetLineColorRGB(0x008000, 0);
    auto* panel = Show<ui::kSACrbRet>(corner);
    ASSERT_NE(panel, nullptr);
    const DgmScale& scale = Scene()->GetScale();
    EXPECT_EQ(panel->GetDlgItem(ui::kSACrbRet::kSetbackText)->GetLabel().ToStdWstring(),
              corner->GetSetbackText(scale));
    EXPECT_EQ(panel->GetDlgItem(ui::kSACrbRet::kRadiusText)->GetLabel().ToStdWstring(),
              corner->Qry_AttributeText(scale));
    auto* picker = panel->GetDlgItem<ui::kColorPicker>(ui::kSACrbRet::kColorButton);
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->GetColor(), 0x008000);

    const std::vector<uint8_t> before = StreetBytes();
    const size_t history = Scene()->History().Count();
    // Kept as a number, because the curb return is looked up again after the command and the old
    // value must still be at hand for the comparison.
    const double setback = corner->setbackA;
    ::SendCommand(panel, ui::kSACrbRet::kSpinUp);
    ASSERT_EQ(Scene()->History().Count(), history + 1);
    // Found again by its path from the scene, not through the old pointer, since the command may
    // have put a new object in its place. The id stays the same.
    corner = dynamic_cast<kCrbRet*>(Scene()->FindByPath({uint32_t(streets->GetId()), uint32_t(corner->GetId())}, 0, 2));
    ASSERT_NE(corner, nullptr);
    EXPECT_GT(corner->setbackA, setback);
    ::SendMsg(panel, 1725);
    EXPECT_EQ(panel->GetDlgItem(ui::kSACrbRet::kSetbackText)->GetLabel().ToStdWstring(),
              corner->GetSetbackText(scale));
    ::SendCommand(panel, ui::kSACrbRet::kSpinDown);
    EXPECT_EQ(Scene()->History().Count(), history + 2);

    ::SendCommand(services.view, 57643); // Undo both
    ::SendCommand(services.view, 57643);
    ASSERT_TRUE(WaitUntil([&] { return StreetBytes() == before; }));
}

TEST_F(StreetPanels, ACurbReturnGoneFromItsPathLeavesThePickersColour)
{
    kCrbRet* corner = streets->CurbReturns().front();
    corner->GetStyle().SetLineColorRGB(0x008000, 0);
    // As in the parking test, the layer's own colour would give away a panel that falls back to
    // the layer when the shape is gone.
    streets->GetStyle().SetLineColorRGB(0x0000FF, 0);
    const uint32_t layerId = uint32_t(streets->GetId());
    struct Case {
        std::vector<uint32_t> path;
        int32_t expected;
    } cases[] = {
        {{layerId, uint32_t(corner->GetId())}, 0x008000},
        {{layerId, 0x7FFFFFF0u}, 0x123456}, // nothing there: untouched
    };
    for (const Case& c : cases) {
        auto* panel = new ui::kSACrbRet(&Pane(), [this] { return Scene(); }, c.path, &Edit().GetToolContext());
        ASSERT_TRUE(panel->IsBuilt());
        auto* picker = panel->GetDlgItem<ui::kColorPicker>(ui::kSACrbRet::kColorButton);
        ASSERT_NE(picker, nullptr);
        picker->SetColor(0x123456);
        ::SendMsg(panel, 1726);
        EXPECT_EQ(picker->CurrentColor(), c.expected) << c.path.back();
        panel->Destroy();
    }
}

TEST_F(StreetPanels, AnIntersectionAreaTellsItsStreetToHideItsStripes)
{
    const auto areas = main->components.OfKind<kSCInt>();
    ASSERT_FALSE(areas.empty());
    kSCInt* area = areas.front();
    auto* panel = Show<ui::kSAIntersectionAttrib>(main, area);
    ASSERT_NE(panel, nullptr);
    auto* box = panel->GetDlgItem<wxCheckBox>(ui::kSAIntersectionAttrib::kSuppressBox);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->GetValue(), area->suppressStripes != 0);

    const size_t history = Scene()->History().Count();
    const int32_t areaId = area->GetId(); // the street's state is replaced by the command
    // Both values are worked out before the first round, so the box is switched to the opposite
    // state and then back to the one it started with. Each round is a real change and gives its
    // own step.
    for (bool on : {!box->GetValue(), box->GetValue()}) {
        box->SetValue(on);
        panel->OnSuppressClicked();
        kShape* found = nullptr;
        ASSERT_TRUE(main->components.Lookup(areaId, found));
        EXPECT_EQ(dynamic_cast<kSCInt*>(found)->suppressStripes != 0, on);
    }
    EXPECT_EQ(Scene()->History().Count(), history + 2);
}

TEST_F(StreetPanels, LanesAndDividersShowTheirPanelAndEachChangeIsOneUndoStep)
{
    // Street parts are looked up by id each time they are needed, because commands and Undo
    // replace the street's state and with it the objects. An unknown id gives nullptr.
    auto partOf = [&](int32_t id) {
        kShape* found = nullptr;
        return main->components.Lookup(id, found) ? found : nullptr;
    };
    const int32_t laneId = main->components.OfKind<kSCLane>().front()->GetId();
    const size_t lanes = main->components.OfKind<kSCLane>().size();
    Show<ui::kSAEngine>(main, partOf(laneId));
    // The street's bands by kind and width (drawing fills the stripes' pattern caches,
    // so the street's bytes depend on what was painted).
    auto bands = [&] {
        // Lists type and width of each band in the street's order. That is enough to notice a
        // changed width and a removed or added lane.
        std::vector<std::pair<std::string, int32_t>> out;
        for (kSCRgn* band : main->components.OfKind<kSCRgn>())
            out.emplace_back(typeid(*band).name(), band->width);
        return out;
    };
    const auto before = bands();
    const size_t history = Scene()->History().Count();
    ASSERT_NE(Engine(), nullptr);
    EXPECT_EQ(Engine()->BuiltClass(), L"ksclane");
    ASSERT_NE(Engine()->Control(4449), nullptr);
    auto* width = dynamic_cast<wxTextCtrl*>(Engine()->Control(4076));
    ASSERT_NE(width, nullptr);
    EXPECT_EQ(width->GetValue().ToStdWstring(), Scene()->GetScale().FormatLu(1200));

    // A typed width goes to the street for that lane; Remove takes the lane out. Each
    // is one step, and its undo gives back the street's bands.
    TypeAndEnter(4076, L"10 ft");
    ASSERT_TRUE(WaitUntil([&] { return Scene()->History().Count() == history + 1; }));
    ASSERT_NE(dynamic_cast<kSCRgn*>(partOf(laneId)), nullptr);
    EXPECT_EQ(dynamic_cast<kSCRgn*>(partOf(laneId))->width, 1000);
    ::SendCommand(services.view, 57643); // Undo
    ASSERT_TRUE(WaitUntil([&] { return bands() == before; }));
    // After Undo the lane is selected again, so the Remove command below acts on a panel made for
    // the restored lane.
    Show<ui::kSAEngine>(main, partOf(laneId));
    ASSERT_NE(Engine(), nullptr);
    ::SendCommand(Engine(), 4449);
    EXPECT_EQ(main->components.OfKind<kSCLane>().size(), lanes - 1);
    ::SendCommand(services.view, 57643);
    ASSERT_TRUE(WaitUntil([&] { return bands() == before; }));

    // A divider's panel: its menu changes the street's divider.
    event_shapeAttrib set(&Edit().GetToolContext(), L"SETDIVIDER", L"", L"", L"", 3, 0, 0);
    // Goes straight to the scene, with the path of the street, to have a divider to select. The 3
    // is the divider type that the panel must then report.
    Scene()->Exec_ShapeAttrib(set, {uint32_t(streets->GetId()), uint32_t(main->GetId())});
    ASSERT_EQ(main->components.OfKind<kSCDiv>().size(), 1u);
    Show<ui::kSAEngine>(main, main->components.OfKind<kSCDiv>().front());
    ASSERT_NE(Engine(), nullptr);
    EXPECT_EQ(Engine()->BuiltClass(), L"kscdiv");
    EXPECT_EQ(Engine()->CurrentDividerType(), 3);
    // Answers the menu without opening it: the command is routed to the target as a real choice
    // would be, and its id is returned.
    ui::kSAEngine::SetPopupRunner([&](wxMenu&, wxWindow&, CCmdTarget& target) {
        target.RouteCommand(33013);
        return 33013;
    });
    // Counted after the divider was made, so that the command used to prepare the test is not
    // mistaken for the menu's.
    const size_t divided = Scene()->History().Count();
    ::SendCommand(Engine(), 4110);
    ui::kSAEngine::SetPopupRunner({});
    EXPECT_EQ(Scene()->History().Count(), divided + 1);
    ASSERT_EQ(main->components.OfKind<kSCDiv>().size(), 1u);
    EXPECT_EQ(main->components.OfKind<kSCDiv>().front()->dividerKind, 1);
}

TEST_F(StreetPanels, AStreetStripeShowsItsPanelAndEachButtonIsOneUndoStep)
{
    kSCStrp* stripe = main->components.OfKind<kSCStrp>()[1]; // the one between the lanes
    const int32_t stripeId = stripe->GetId();
    // Looks the stripe up again on each call, since each button press and Undo may replace it. The
    // test keeps just the id.
    auto find = [&] {
        kShape* found = nullptr;
        return main->components.Lookup(stripeId, found) ? dynamic_cast<kSCStrp*>(found) : nullptr;
    };
    // What the buttons change: the pattern kinds and lengths of the stripe.
    auto patterns = [&] {
        std::vector<std::tuple<int, double, double>> out;
        for (auto& p : find()->mainOutline.Patterns.items)
            out.emplace_back(p->kind, p->dash, p->position);
        return out;
    };
    Show<ui::kSAEngine>(main, stripe);
    ASSERT_NE(Engine(), nullptr);
    EXPECT_EQ(Engine()->BuiltClass(), L"kscstrp");
    // A stripe has no radius.
    EXPECT_FALSE(ui::kSAEngine::RadiusEnabled(stripe));
    auto* split = dynamic_cast<wxToggleButton*>(Engine()->Control(4620));
    ASSERT_NE(split, nullptr);
    // The test begins with an unsplit stripe; with two patterns already there, the first press
    // would not be the split that the next checks expect.
    ASSERT_EQ(stripe->mainOutline.Patterns.GetSize(), 1u);
    const auto before = patterns();
    const size_t history = Scene()->History().Count();

    // Split, the first pattern's next kind, a dash length: one step each.
    split->SetValue(true);
    ::SendCommand(Engine(), 4620);
    ASSERT_EQ(Scene()->History().Count(), history + 1);
    EXPECT_EQ(find()->mainOutline.Patterns.GetSize(), 2u);
    ::SendMsg(Engine(), 1726);
    EXPECT_TRUE(Engine()->Control(4619)->IsShown());
    const int kind = find()->mainOutline.Patterns.items[0]->kind;
    ::SendCommand(Engine(), 4618);
    ASSERT_EQ(Scene()->History().Count(), history + 2);
    EXPECT_NE(find()->mainOutline.Patterns.items[0]->kind, kind);
    ::SendMsg(Engine(), 1725);
    TypeAndEnter(4060, L"12 ft");
    ASSERT_TRUE(WaitUntil([&] { return Scene()->History().Count() == history + 3; }));
    // 12 ft at 100 units to the foot, stored as the first pattern's dash.
    EXPECT_EQ(find()->mainOutline.Patterns.items[0]->dash, 1200);
    // The same dash again records nothing.
    TypeAndEnter(4060, L"12 ft");
    WaitUntil([] { return false; }, std::chrono::milliseconds(200));
    EXPECT_EQ(Scene()->History().Count(), history + 3);

    // One Undo for each of the three recorded steps. The repeated dash recorded none, so a fourth
    // would go back beyond the start.
    for (int i = 0; i < 3; ++i)
        ::SendCommand(services.view, 57643); // Undo
    ASSERT_TRUE(WaitUntil([&] { return find() && patterns() == before; }));
}

TEST_F(StreetPanels, TheDividerMenuShowsTheTypeAndSetsIt)
{
    auto* panel = Show<ui::kSAEngine>(main);
    ASSERT_NE(panel, nullptr);
    ASSERT_EQ(panel->BuiltClass(), L"kstrt");
    EXPECT_EQ(panel->CurrentDividerType(), 0);

    // The menu offers the types with the current one checked; "&Wide" sets type 1.
    std::vector<std::pair<int, bool>> shown;
    // Notes the entries and their check marks on each opening, then chooses 33013. The list is
    // cleared first so that the second opening is judged by itself. Menu items carry window ids,
    // which are turned back into command ids for the comparison.
    ui::kSAEngine::SetPopupRunner([&](wxMenu& menu, wxWindow&, CCmdTarget& target) {
        shown.clear();
        for (wxMenuItem* item : menu.GetMenuItems())
            shown.emplace_back(ui::TemplateIdOfWindow(item->GetId()), item->IsChecked());
        target.RouteCommand(33013);
        return 33013;
    });
    const size_t history = Scene()->History().Count();
    ::SendCommand(panel, 4110);
    EXPECT_EQ(shown, (std::vector<std::pair<int, bool>>{{33013, false}, {33012, false}, {33010, false}}));
    EXPECT_EQ(Scene()->History().Count(), history + 1);
    ASSERT_EQ(main->components.OfKind<kSCDiv>().size(), 1u);
    EXPECT_EQ(main->components.OfKind<kSCDiv>().front()->dividerKind, 1);
    ::SendCommand(panel, 4110);
    EXPECT_EQ(shown, (std::vector<std::pair<int, bool>>{{33013, true}, {33012, false}, {33010, false}}));
    // The second choice names the type that is already set and still counts as a step; the menu
    // does not hold back an unchanged type.
    EXPECT_EQ(Scene()->History().Count(), history + 2);

    // The More button opens the street's own menu for the frame.
    CCmdTarget* owner = nullptr;
    // Returns 0, so nothing is chosen and the street's menu is just inspected. The target matters
    // here: commands of this menu must go to the frame, not to the panel as those of the divider
    // menu do.
    ui::kSAEngine::SetPopupRunner([&](wxMenu& menu, wxWindow&, CCmdTarget& target) {
        owner = &target;
        shown.clear();
        for (wxMenuItem* item : menu.GetMenuItems())
            shown.emplace_back(ui::TemplateIdOfWindow(item->GetId()), false);
        return 0;
    });
    ::SendCommand(panel, 4572);
    ui::kSAEngine::SetPopupRunner({});
    EXPECT_EQ(owner, dynamic_cast<CCmdTarget*>(frame));
    EXPECT_FALSE(shown.empty());
}

// Edits with a character limit: a stored text longer than the limit is shown and kept
// whole; typing is held to the limit.
struct EditLimits : test_resources::EnglishLibrarySuite, propbar_test::PanelCase {
    kCrater* crater = nullptr;
    void SetUp() override
    {
        // The dialogs have to be installed before a test calls CraterUi(), which opens the label
        // editor through them. TearDown removes the run function first, then the dialogs, and
        // closes the case last.
        ui::InstallShapeDialogs(true);
        ShowCase([] {
            return std::wstring(LR"(<propbar><class><label>kcrater</label>
  <item maxlength="4"><id>text_custom0</id></item></class>
  <controls><item width="80"><id>text_custom0</id></item></controls></propbar>)");
        }, [this](kLayer& layer) {
            crater = new kCrater(WorldRect{-500, -5500, 500, -6500}, 450.0);
            // Twelve characters against a maxlength of 4 in the definition, so the stored text is
            // over the limit from the start.
            crater->Labels[0] = L"Longer label";
            layer.AddShape(crater, false);
        });
    }
    void TearDown() override
    {
        ui::SetShapeDialogRun({});
        ui::InstallShapeDialogs(false);
        CloseCase();
    }
    // Keyboard typing into an edit: at its end, or over all of its text.
    static void Type(wxTextCtrl* edit, const char* text, bool over)
    {
        edit->SetFocus();
        ASSERT_TRUE(WaitUntil([&] { return wxWindow::FindFocus() == edit; }));
        if (over)
            edit->SelectAll();
        else
            edit->SetInsertionPointEnd();
        wxUIActionSimulator().Text(text);
        // A fixed wait, because the typed characters may be refused and there is then no text to
        // wait for.
        WaitUntil([] { return false; }, std::chrono::milliseconds(300));
    }
};

TEST_F(EditLimits, StoredTextsStayWholeAndTypingIsHeldBack)
{
    struct Row {
        const char* control;
        wxString stored;
        size_t limit;
        wxString typedOver; // after typing "abcdefgh" over the text
    };
    // Types two characters at the end of a full edit, which must change nothing, and on request
    // types eight over the whole text, of which just the limit's worth may stay. The second part
    // replaces the stored text, so callers ask for it last.
    auto check = [](const Row& row, wxTextCtrl* edit, bool typeOver) {
        SCOPED_TRACE(row.control);
        ASSERT_NE(edit, nullptr);
        EXPECT_EQ(edit->GetValue(), row.stored);
        Type(edit, "xy", false);
        EXPECT_EQ(edit->GetValue(), row.stored);
        if (typeOver) {
            Type(edit, "abcdefgh", true);
            EXPECT_EQ(edit->GetValue(), row.typedOver);
        }
    };

    // The property panel's crater label.
    const Row panel{"panel edit", "Longer label", 4, "abcd"};
    Layer()->GetShapes().SelectShape(crater, Edit().GetToolContext());
    Pane().UpdatePanel();
    ASSERT_NE(Engine(), nullptr);
    ::SendMsg(Engine(), 1726);
    auto* edit = dynamic_cast<wxTextCtrl*>(Engine()->Control(4692));
    check(panel, edit, false);
    ::SendMsg(Engine(), 1726);
    // The edit holds more than its limit, and neither the refused typing nor the refresh may cut
    // the label stored in the crater.
    EXPECT_EQ(crater->Labels[0], L"Longer label");
    EXPECT_EQ(edit->GetValue(), panel.stored);
    check(panel, edit, true);

    // The label editor: OK gives back the stored label whole.
    const Row label{"label editor", "Longer label", 5, "abcde"};
    // The dialog is shown without a modal loop, as the keys need a visible window that can take
    // the focus, and OnOK then closes it as the button would.
    ui::SetShapeDialogRun([&](ui::CUiDialog& dlg, wxWindow* parent) {
        if (!dlg.CreateFromTemplate(parent))
            return -1;
        dlg.Show();
        check(label, dlg.GetDlgItem<wxTextCtrl>(ui::kTextEntryModal::kEditId), false);
        dlg.OnOK();
        return dlg.Result();
    });
    std::wstring text = L"Longer label";
    // The 5 is the limit for typing. The text comes back with all 12 characters, because it was
    // not retyped; in the second run it is, and ends up as five.
    EXPECT_TRUE(CraterUi().EditLabel(Edit().GetToolContext(), SPoint(1000, 500), text, 5));
    EXPECT_EQ(text, L"Longer label");
    ui::SetShapeDialogRun([&](ui::CUiDialog& dlg, wxWindow* parent) {
        if (!dlg.CreateFromTemplate(parent))
            return -1;
        dlg.Show();
        Type(dlg.GetDlgItem<wxTextCtrl>(ui::kTextEntryModal::kEditId), "abcdefgh", true);
        dlg.OnOK();
        return dlg.Result();
    });
    EXPECT_TRUE(CraterUi().EditLabel(Edit().GetToolContext(), SPoint(1000, 500), text, 5));
    EXPECT_EQ(text, L"abcde");

    // The colour dialog's number edits.
    std::array<int32_t, 16> custom{};
    // The colour keeps red in its lowest byte, so 0x0000FF shows 255 in the red edit. That already
    // fills the three places, and further digits or letters must be refused.
    ui::KCPColorDialog colours(frame, 0x0000FF, custom);
    colours.Show();
    check(Row{"colour edit", "255", 3, "abc"}, colours.EditCtrl(ui::KCPColorDialog::kRed), false);
    Type(colours.EditCtrl(ui::KCPColorDialog::kGreen), "1234", true);
    EXPECT_EQ(colours.EditCtrl(ui::KCPColorDialog::kGreen)->GetValue(), "123");
    colours.Hide();
}

} // namespace
