// The shape settings sheet, the text, point and label dialogs in a real case frame
// under a display: Properties on a rectangle styles its interior, border and text on
// the preview copy; OK is one undo step that undo takes back byte for byte, Cancel
// changes nothing; the small dialogs refuse bad entries and keep what they should.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <tuple>
#include <typeinfo>

#include <wx/app.h>
#include <wx/bookctrl.h>
#include <wx/ctrlsub.h>
#include <wx/frame.h>
#include <wx/scrolbar.h>
#include <wx/settings.h>
#include <wx/slider.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include "core/res_string.h"
#include "core/settings_mgr.h"
#include "document/dossek_doc.h"
#include "drawing/drawing.h"
#include "drawing/layer.h"
#include "drawing/workbook.h"
#include "figures/cf_wrap.h"
#include "figures/closed_figures.h"
#include "figures/figure_ui.h"
#include "figures/rounded_wrap.h"
#include "forms/form_item.h"
#include "forms/shape_settings.h"
#include "lines/crater.h"
#include "shapes/cmd.h"
#include "shapes/dgm_scale.h"
#include "shapes/handles.h"
#include "shapes/style_elements.h"
#include "shapes/text_style.h"
#include "tests/support/english_library.h"
#include "tests/support/scoped_user_settings.h"
#include "tests/support/scoped_touch_settings.h"
#include "ui/base/core/id_map.h"
#include "ui/base/gui_test_support.h"
#include "ui/base/small_controls.h"
#include "ui/base/task_dialog.h"
#include "ui/base/tool_bar.h"
#include "ui/formentry/form_entry_wnd.h"
#include "ui/frame/frame_common.h"
#include "ui/propbar/shape_sheet.h"
#include "ui/propbar/shape_text_dialogs.h"
#include "ui/views/drawing_edit_wnd.h"
#include "ui/views/view_dgm_editor.h"
#include "ui/views/views_guitest_support.h"

namespace {

using ui::test::WaitUntil;

// Drives the shape dialogs in a live main frame and judges them by what they leave in the case. A
// test installs a run hook in place of the modal loop, sends the tool command that opens the
// window, works the controls inside the hook, then reads the shape's style, the undo history and
// the saved bytes. The hook has to be in place before the command, as the window opens and ends
// within that call. Fixture state is the services with their current view, the case, its frame and
// the texts of the message boxes.
struct ShapeSheetWindows : test_resources::EnglishLibrarySuite {
    views_test::LegacyViewServices services;
    std::unique_ptr<CDossekDoc> doc;
    ui::kMainFrm* frame = nullptr;
    // Texts given to the application message box, in the order they came. The hook answers 1 at
    // once, so a refused entry never stops a test, and the last message can be compared with its
    // resource string.
    std::vector<std::wstring> messages;

    void SetUp() override
    {
        // With an empty handler the closing of the last frame does nothing more here. TearDown
        // clears it only after the frames have been closed.
        ui::CUiFrame::SetOnLastFrameClosed([] {});
        ui::SetFrameAppServices(&services);
        ui::InstallShapeDialogs(true);
        ui::SetAppMessageBox([this](const std::wstring& text, uint32_t) {
            messages.push_back(text);
            return intptr_t(1);
        });
        // The frame is shown on this case, so the case has to outlive it: TearDown closes the
        // frames, and the pointer lets the case go only when the fixture itself is destroyed.
        doc = views_test::TwoSceneCase();
        frame = views_test::ShowMainFrame(*doc);
        ASSERT_NE(frame, nullptr);
        frame->ActivateScene(*Scene());
        // Edit() dereferences the view without a check, so no test may start before the view
        // exists and shows the right scene. The width above 100 also waits until the edit window
        // has been laid out.
        ASSERT_TRUE(WaitUntil([&] { return services.view && services.view->GetScene() == Scene() &&
                                           Edit().GetClientSize().x > 100; }));
    }
    void TearDown() override
    {
        // The hooks go first because they can hold references to a test's locals. The services are
        // taken away only after the frames have closed, so a closing frame still finds them.
        SetSheetAnnotationSwitch({});
        ui::SetShapeSheetRun({});
        ui::SetShapeDialogRun({});
        views_test::CloseAllFrames();
        ui::InstallShapeDialogs(false);
        ui::SetAppMessageBox({});
        ui::SetFrameAppServices(nullptr);
        ui::CUiFrame::SetOnLastFrameClosed({});
    }
    kDrawing* Scene() { return doc->GetWorkbook()->GetSceneAt(0); }
    kLayer* Layer() { return Scene()->GetLayers().front(); }
    // Scene, layer and shape are looked up afresh at each call instead of being kept. A test can
    // therefore ask again after an OK or an undo without relying on a pointer from before it.
    kShape* Box() { return Layer()->GetShapes().Shapes().front(); }
    ui::kDrawingEditWnd& Edit() { return *services.view->GetEditWnd(); }
    // Saves each shape of the first layer in order, then the layer itself, into one buffer. Two
    // results are compared to show that nothing in the saved form changed, which covers style
    // details a test doesn't name.
    std::vector<uint8_t> SceneBytes()
    {
        std::vector<uint8_t> out;
        for (kShape* s : Layer()->GetShapes().Shapes()) {
            auto b = SaveObjectToMemory(*s);
            out.insert(out.end(), b->begin(), b->end());
        }
        auto layer = SaveObjectToMemory(*Layer());
        out.insert(out.end(), layer->begin(), layer->end());
        return out;
    }
    // Opens Properties on the rectangle; `act` works the built sheet and answers OK.
    bool OpenProperties(std::function<bool(ui::CShapeSettingsSheet&)> act)
    {
        // The command works on the selection, so the rectangle is selected first, by the path of
        // layer id and shape id.
        Scene()->SelectShapeByPath({uint32_t(Layer()->GetId()), uint32_t(Box()->GetId())}, Edit().GetToolContext());
        // Tells whether the sheet was opened at all. The answer of `act` goes to the sheet's
        // caller and not to the test, so a callback that cancels and returns false still makes
        // OpenProperties return true.
        bool ran = false;
        ui::SetShapeSheetRun([&](ui::CShapeSettingsSheet& sheet) {
            ran = true;
            sheet.Show();
            EXPECT_TRUE(WaitUntil([&] { return sheet.IsShownOnScreen(); }));
            // Every page is shown once before `act` runs. This leaves the last page active, so a
            // callback that depends on the active page selects its own first.
            for (size_t i = 0; i < sheet.PageCount(); ++i)
                EXPECT_TRUE(sheet.SetActivePage(int(i)));
            return act(sheet);
        });
        Edit().RunToolCommand(33350);
        // The hook captures this call's locals by reference and must not stay installed after the
        // return.
        ui::SetShapeSheetRun({});
        return ran;
    }
    // Pages are found by template id but activated by position, so this turns one into the other.
    // A page that is not in the sheet gives -1.
    static int IndexOf(ui::CShapeSettingsSheet& sheet, ui::CUiPage* page)
    {
        for (size_t i = 0; i < sheet.PageCount(); ++i)
            if (sheet.Page(i) == page)
                return int(i);
        return -1;
    }
    static wxTextCtrl* EditOf(ui::CUiPage& page, int id) { return page.GetDlgItem<wxTextCtrl>(id); }
};

TEST_F(ShapeSheetWindows, ABlendAndABorderWithOkAreOneUndoStep)
{
    // Bytes and history length are taken before the sheet opens; they are the state that undo has
    // to bring back and the count that OK may raise by one.
    const std::vector<uint8_t> before = SceneBytes();
    const size_t history = Scene()->History().Count();
    ASSERT_TRUE(OpenProperties([&](ui::CShapeSettingsSheet& sheet) {
        EXPECT_EQ(sheet.PageCount(), 3u);
        auto* interior = dynamic_cast<ui::CPgShapePropInterior*>(sheet.PageById(7381));
        auto* line = dynamic_cast<ui::CPgShapePropLine*>(sheet.PageById(1021));
        EXPECT_TRUE(interior && line);
        if (!interior || !line)
            return false;
        // The closed figure's tab is the border's.
        EXPECT_EQ(line->Caption(), LoadResString(5019));
        EXPECT_EQ(line->GetLabel().ToStdWstring(), LoadResString(5019));
        // Selecting in the box and telling the page are two steps here: OnPatternChange, called
        // further down, is what makes the page act on the new choice.
        EXPECT_TRUE(interior->PatternBox()->SelectPattern(5));
        EXPECT_TRUE(sheet.SetActivePage(IndexOf(sheet, interior)));
        EXPECT_TRUE(WaitUntil([&] { return interior->Preview()->Draws() > 0; }));
        // The count is read after the first paint has come, so that this paint can't be mistaken
        // for the redraw the pattern change has to cause.
        const int draws = interior->Preview()->Draws();
        interior->OnPatternChange();
        EXPECT_TRUE(WaitUntil([&] { return interior->Preview()->Draws() > draws; }));
        EXPECT_EQ(interior->GetDlgItem(ui::CPgShapePropInterior::kMainGroup)->GetLabel().ToStdWstring(),
                  LoadResString(5920));
        // A typed width is applied when the page is left.
        EXPECT_TRUE(sheet.SetActivePage(IndexOf(sheet, line)));
        // ChangeValue sends no text event, so the page hears nothing of the new width yet. Only
        // the page change on the next line can bring it into the sheet.
        EditOf(*line, ui::CPgShapePropLine::kWidthId)->ChangeValue("2 in");
        EXPECT_TRUE(sheet.SetActivePage(IndexOf(sheet, interior)));
        // The real rectangle is untouched while the sheet is open.
        EXPECT_EQ(SceneBytes(), before);
        return sheet.PressOK();
    }));
    // The pattern and the width were changed on two pages, yet the history grows by a single
    // entry.
    EXPECT_EQ(Scene()->History().Count(), history + 1);
    const auto* fill = dynamic_cast<const ksFill*>(Box()->GetStyle().FindFill());
    ASSERT_NE(fill, nullptr);
    EXPECT_EQ(fill->Pattern, 5);
    // The expected weight is worked out with the scene's own scale, so the check does not depend
    // on what that scale is.
    EXPECT_EQ(Box()->GetStyle().LineWeightLu, Scene()->GetScale().UnitToLu(2, 4));
    ::SendCommand(services.view, 57643); // Undo
    // The bytes are polled until they match, which allows for the undo finishing after the command
    // was sent. A match shows that fill, border and layer are all back as they were.
    ASSERT_TRUE(WaitUntil([&] { return SceneBytes() == before; }));
}

TEST_F(ShapeSheetWindows, BrightnessTrackbarTakesStepsDragsAndTheClosingChange)
{
    using P = ui::CPgShapePropInterior;
    struct Step {
        wxEventType type;
        int position;  // where the toolkit has put the trackbar
    };
    // Each run starts at brightness 0; the toolkit follows every step or release with a
    // "changed" event.
    struct Case {
        const char* name;
        std::vector<Step> steps;
        // Brightness expected on OK. Line and page steps are taken as they come, so position 1
        // gives 1. Drags are cut to a multiple of five towards zero: 17 gives 15, and a release at
        // -8 gives -5. The "changed" event that follows at -8 must not replace that -5.
        int brightness;
    } const cases[] = {
        {"line step", {{wxEVT_SCROLL_LINEDOWN, 1}, {wxEVT_SCROLL_CHANGED, 1}}, 1},
        {"line step back", {{wxEVT_SCROLL_LINEUP, -1}, {wxEVT_SCROLL_CHANGED, -1}}, -1},
        {"page step", {{wxEVT_SCROLL_PAGEDOWN, 5}, {wxEVT_SCROLL_CHANGED, 5}}, 5},
        {"drag", {{wxEVT_SCROLL_THUMBTRACK, 13}, {wxEVT_SCROLL_THUMBTRACK, 17}}, 15},
        {"drag released", {{wxEVT_SCROLL_THUMBTRACK, 23}, {wxEVT_SCROLL_THUMBRELEASE, -8}, {wxEVT_SCROLL_CHANGED, -8}},
         -5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The OK of the previous case has written its colour to the real shape, so each case
        // starts again from a fill with brightness 0.
        Box()->GetStyle().SetFillColor(viColor(0xFFFFFF, 0), 1);
        ASSERT_TRUE(OpenProperties([&](ui::CShapeSettingsSheet& sheet) {
            auto* interior = dynamic_cast<P*>(sheet.PageById(7381));
            if (!interior)
                return false;
            EXPECT_TRUE(sheet.SetActivePage(IndexOf(sheet, interior)));
            // The picker is set from code, so the page is told of the choice by hand. The trackbar
            // has to be enabled and stand at 0 afterwards.
            interior->Picker(0)->SetColor(0x3366CC);
            interior->OnColorChosen(0);
            auto* track = interior->GetDlgItem<wxSlider>(P::kMainTrack);
            EXPECT_TRUE(track && track->IsEnabled());
            if (!track)
                return false;
            EXPECT_EQ(track->GetValue(), 0);
            for (const Step& st : c.steps) {
                // The trackbar is moved before the event is sent, the order in which the toolkit
                // does it. A handler then finds the same position in the control and in the event.
                track->SetValue(st.position);
                wxScrollEvent e(st.type, track->GetId(), st.position, wxHORIZONTAL);
                e.SetEventObject(track);
                track->HandleWindowEvent(e);
            }
            EXPECT_EQ(interior->GetDlgItem(P::kMainValue)->GetLabel(), wxString::Format("%d", c.brightness));
            // Both sides are cut to steps of five, so the thumb may rest where it was let go or on
            // the step. After the release it may stand at -8 or -5, as -8 / 5 * 5 is -5 too.
            EXPECT_EQ(track->GetValue() / 5 * 5, c.brightness / 5 * 5);
            return sheet.PressOK();
        }));
        viColor fill;
        ASSERT_TRUE(Box()->GetStyle().GetFillColor(fill));
        // Brightness is kept beside the colour and not mixed into it: the chosen 0x3366CC comes
        // back unchanged in every case.
        EXPECT_EQ(fill.GetColor(), 0x3366CC);
        EXPECT_EQ(fill.GetBrightness(), c.brightness);
    }
}

TEST_F(ShapeSheetWindows, ArrowsKeepSteppingFromABarThatReachedItsEnd)
{
    using P = ui::CPgShapePropInterior;
    Box()->GetStyle().SetFillColor(viColor(0x3366CC, 0), 1);
    ASSERT_TRUE(OpenProperties([&](ui::CShapeSettingsSheet& sheet) {
        auto* interior = dynamic_cast<P*>(sheet.PageById(7381));
        if (!interior)
            return false;
        EXPECT_TRUE(sheet.SetActivePage(IndexOf(sheet, interior)));
        EXPECT_TRUE(interior->PatternBox()->SelectPattern(5));
        interior->OnPatternChange();
        // The toolkit moves the bar with each click and reports nothing once it stands at
        // an end; each step puts it back in the middle.
        const struct {
            int arrows;
            wxEventType type;
            int textId;
            // Text shown after the step. The steps build on each other: the angle goes up by 5
            // each time, to 5 and then 10, while the brightness moves by 1, down to -16 and back
            // up to -15. The order of the rows therefore matters.
            const wchar_t* text;
        } steps[] = {
            {P::kAngleArrows, wxEVT_SCROLL_LINEUP, P::kAngleText, L"5"},
            {P::kAngleArrows, wxEVT_SCROLL_LINEUP, P::kAngleText, L"10"},
            {P::kMainArrows, wxEVT_SCROLL_LINEDOWN, P::kMainValue, L"-16"},
            {P::kMainArrows, wxEVT_SCROLL_LINEUP, P::kMainValue, L"-15"},
        };
        for (const auto& st : steps) {
            auto* bar = interior->GetDlgItem<wxScrollBar>(st.arrows);
            EXPECT_NE(bar, nullptr);
            if (!bar)
                return false;
            // Puts the bar at the end the click would have driven it to, 0 for up and 200 for
            // down, which is where a further click would no longer be reported.
            bar->SetThumbPosition(st.type == wxEVT_SCROLL_LINEUP ? 0 : 200);
            wxScrollEvent e(st.type, bar->GetId(), bar->GetThumbPosition(), wxVERTICAL);
            e.SetEventObject(bar);
            bar->HandleWindowEvent(e);
            // The middle of 0 to 200. If a handler left the bar at its end, the value would change
            // this once and the next real click would be lost.
            EXPECT_EQ(bar->GetThumbPosition(), 100) << st.text;
            const std::wstring shown = interior->GetDlgItem(st.textId)->GetLabel().ToStdWstring();
            // The angle is shown inside a resource sentence whose %1 takes the number, whereas the
            // brightness label is the bare number.
            if (st.textId == P::kAngleText) {
                EXPECT_EQ(shown, GlobalUtil::ReplaceAll(LoadResString(5926), L"%1", st.text));
            } else {
                EXPECT_EQ(shown, st.text);
            }
        }
        sheet.PressCancel();
        return false;
    }));
}

TEST_F(ShapeSheetWindows, PreviewFitsByBoundsOnlyForTheShapesOwnBlend)
{
    // A blend in force from the layer leaves the preview measuring what it draws.
    const struct {
        const char* name;
        bool ownBlend;
        // Expected value of the preview's m_renderedExtent: 1 when the preview measures what it
        // draws, 0 when it fits by the shape's bounds.
        int renderedExtent;
    } cases[] = {{"layer's blend", false, 1}, {"own blend", true, 0}};
    Layer()->GetStyle().SetFillColor(viColor(0x3366CC, 0), 5);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Taking the shape's own fill away first makes each case independent of the one before.
        // Without an own fill, the one set on the layer above is in force.
        Box()->GetStyle().RemoveElement(RUNTIME_CLASS(ksFill));
        if (c.ownBlend)
            Box()->GetStyle().SetFillColor(viColor(0x3366CC, 0), 5);
        // The style was changed directly and not through a dialog, so the change is passed on by
        // hand before the sheet reads it.
        Box()->PropagateStyle();
        ASSERT_TRUE(OpenProperties([&](ui::CShapeSettingsSheet& sheet) {
            auto* interior = dynamic_cast<ui::CPgShapePropInterior*>(sheet.PageById(7381));
            EXPECT_TRUE(interior && interior->Preview());
            if (interior && interior->Preview()) {
                EXPECT_EQ(interior->Preview()->m_renderedExtent, c.renderedExtent);
            }
            sheet.PressCancel();
            return false;
        }));
    }
}

TEST_F(ShapeSheetWindows, CancelChangesNoByteAndAnInheritedWidthIsNotWritten)
{
    const std::vector<uint8_t> before = SceneBytes();
    const size_t history = Scene()->History().Count();
    ASSERT_TRUE(OpenProperties([&](ui::CShapeSettingsSheet& sheet) {
        auto* line = dynamic_cast<ui::CPgShapePropLine*>(sheet.PageById(1021));
        auto* text = dynamic_cast<ui::CPgShapePropText*>(sheet.PageById(1022));
        if (!line || !text)
            return false;
        EditOf(*line, ui::CPgShapePropLine::kWidthId)->ChangeValue("3 in");
        // The width is really applied to the sheet's copy, and the bold command after it as well.
        // Cancel therefore has work to throw away, and the byte check is not passed merely because
        // nothing happened.
        line->ApplyWidth(0);
        text->RunFormatCommand(ui::CPgShapePropText::kBold);
        sheet.PressCancel();
        return false;
    }));
    EXPECT_EQ(Scene()->History().Count(), history);
    EXPECT_EQ(SceneBytes(), before);

    // The layer gives a weight; the same text typed again leaves the shape without its own.
    Layer()->GetStyle().SetLineWeight(50);
    Layer()->PropagateStyle();
    // Bit 0 of IncludeBits says that the shape has a line weight of its own. With it cleared, the
    // layer's weight of 50 is the one in force.
    Box()->GetStyle().IncludeBits &= uint8_t(~1);
    ASSERT_TRUE(OpenProperties([&](ui::CShapeSettingsSheet& sheet) {
        auto* line = dynamic_cast<ui::CPgShapePropLine*>(sheet.PageById(1021));
        if (!line)
            return false;
        wxTextCtrl* width = EditOf(*line, ui::CPgShapePropLine::kWidthId);
        // An inherited weight is shown like an own one, as points. That makes it easy to write it
        // back by accident, which the bit check after OK guards against.
        EXPECT_EQ(width->GetValue().ToStdWstring(), Scene()->GetScale().FormatLuAsPoints(50));
        width->ChangeValue(width->GetValue());
        line->ApplyWidth(0);
        // A text that is no length gets its message and changes nothing.
        width->ChangeValue("wide");
        line->ApplyWidth(0);
        // A valid length goes back into the box before OK, so the sheet closes on the layer's
        // weight and not on the refused text.
        width->ChangeValue(wxString(Scene()->GetScale().FormatLuAsPoints(50)));
        return sheet.PressOK();
    }));
    // The width was applied with the value the layer already gives, so the shape must still have
    // no weight of its own and go on following the layer.
    EXPECT_EQ(Box()->GetStyle().IncludeBits & 1, 0);
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.back(), LoadResString(5498));

    // Restore Defaults brings back the layer's line colour and weight.
    Layer()->GetStyle().SetLineColorRGB(0x0000C0, 0);
    // Colour and weight of the shape both differ from the layer's, 0x00C000 against 0x0000C0 and
    // 90 against 50, so the page shows which of the two it is using.
    Box()->GetStyle().SetLineColorRGB(0x00C000, 0);
    Box()->GetStyle().SetLineWeight(90);
    ASSERT_TRUE(OpenProperties([&](ui::CShapeSettingsSheet& sheet) {
        auto* line = dynamic_cast<ui::CPgShapePropLine*>(sheet.PageById(1021));
        if (!line)
            return false;
        EXPECT_EQ(line->ColorPicker()->GetColor(), 0x00C000);
        line->OnRestoreDefaults();
        EXPECT_EQ(line->ColorPicker()->GetColor(), 0x0000C0);
        EXPECT_EQ(EditOf(*line, ui::CPgShapePropLine::kWidthId)->GetValue().ToStdWstring(),
                  Scene()->GetScale().FormatLuAsPoints(50));
        return sheet.PressOK();
    }));
    viColor own;
    // Several results are right here: no line element, one without a colour, or one with another
    // colour. Only a shape that still has its own 0x00C000 fails.
    EXPECT_FALSE(Box()->GetStyle().FindLine() != nullptr && Box()->GetStyle().GetLineColor(own) &&
                 own.GetColor() == 0x00C000);
    EXPECT_EQ(Box()->GetStyle().IncludeBits & 1, 0);
}

TEST_F(ShapeSheetWindows, TheSettingsGridFollowsTheSwitchAndWritesBackOnOk)
{
    Box()->SetProperty(17, L"Skid mark");
    Box()->SetProperty(18, L"Left");
    // Without the annotation switch there is no grid page.
    ASSERT_TRUE(OpenProperties([&](ui::CShapeSettingsSheet& sheet) {
        EXPECT_EQ(sheet.PageById(ui::CPgShapePropGrid::kTemplateId), nullptr);
        sheet.PressCancel();
        return false;
    }));
    SetSheetAnnotationSwitch([] { return true; });
    // Taken after the two properties were set, so that undo has to return to a shape that still
    // has them.
    const std::vector<uint8_t> before = SceneBytes();
    const size_t history = Scene()->History().Count();
    ASSERT_TRUE(OpenProperties([&](ui::CShapeSettingsSheet& sheet) {
        auto* grid = dynamic_cast<ui::CPgShapePropGrid*>(sheet.PageById(ui::CPgShapePropGrid::kTemplateId));
        // Pages are addressed by position as well as by id, and the grid page moves the others
        // along by one. This is why the tests find their pages by id.
        EXPECT_EQ(sheet.Page(0), grid); // the grid comes first
        if (!grid || !grid->Form() || !grid->Grid())
            return false;
        ui::kWndFormEntry& form = *grid->Form();
        // The window and its two scroll bars cover the page; the rows below the window
        // are reached by scrolling.
        EXPECT_TRUE(grid->HorizontalBar() && grid->VerticalBar());
        if (!grid->HorizontalBar() || !grid->VerticalBar())
            return false;
        const wxSize page = grid->GetClientSize();
        // The form and the vertical bar together have exactly the width of the page, and the form
        // and the horizontal bar its height, so there is neither gap nor overlap.
        EXPECT_EQ(form.GetSize().x + grid->VerticalBar()->GetSize().x, page.x);
        EXPECT_EQ(form.GetSize().y + grid->HorizontalBar()->GetSize().y, page.y);
        // A range larger than the thumb means there are more rows than fit, so the bar really has
        // something to scroll.
        EXPECT_GT(grid->VerticalBar()->GetRange(), grid->VerticalBar()->GetThumbSize());
        // The name is cleared in the form's own edit; the print flag is set to "True".
        const int name = form.FindEditorByName(L"S 17");
        EXPECT_GE(name, 0);
        EXPECT_TRUE(form.ActivateEditor(name));
        EXPECT_NE(form.GetEditControl(), nullptr);
        if (!form.GetEditControl())
            return false;
        EXPECT_EQ(form.GetEditControl()->GetValue(), "Skid mark");
        // The edit is left open with its new text. OK has to take it in from there, as nothing in
        // the test ends the editing first.
        form.GetEditControl()->SetValue("");
        for (formItem* item : CollectFormItems(*grid->Grid()))
            if (item->GetName() == L"P,1,8192") {
                // The item is named after the flag it stands for: word 1 and mask 8192, which is
                // 0x2000, the mask that Qry_Flag is asked for after OK. Code and shown text are
                // set together so that the two agree.
                item->SetProperty(ItemProp::ComboValueCode, L"T");
                item->SetProperty(ItemProp::ComboValueText, L"True");
            }
        return sheet.PressOK();
    }));
    EXPECT_EQ(Box()->GetProperty(17), L"");
    // Property 18 was not edited and has to come through the write-back with its value, while the
    // cleared 17 becomes empty.
    EXPECT_EQ(Box()->GetProperty(18), L"Left");
    EXPECT_NE(Box()->Qry_Flag(1, 0x2000), 0u);
    // A property and a flag were changed from different rows, and both belong to the same undo
    // step.
    EXPECT_EQ(Scene()->History().Count(), history + 1);
    ::SendCommand(services.view, 57643); // Undo
    ASSERT_TRUE(WaitUntil([&] { return SceneBytes() == before; }));
}

TEST_F(ShapeSheetWindows, TextPageSizesBoldAndThePlainTextDialog)
{
    std::wstring typedInDialog;
    // Stands in for the modal loop of any shape dialog: it builds the window, fills it in, presses
    // OK and hands the result back. An answer of -1 means that the window could not be built.
    ui::SetShapeDialogRun([&](ui::CUiDialog& dlg, wxWindow* parent) {
        if (!dlg.CreateFromTemplate(parent))
            return -1;
        // The blanks and empty lines at the end are there to be dropped: the shape must end up
        // with "Tire mark" alone.
        dlg.GetDlgItem<wxTextCtrl>(ui::kEditShapeTextDlg::kEditId)->ChangeValue("Tire mark \n \n");
        dlg.OnOK();
        return dlg.Result();
    });
    ASSERT_TRUE(OpenProperties([&](ui::CShapeSettingsSheet& sheet) {
        auto* text = dynamic_cast<ui::CPgShapePropText*>(sheet.PageById(1022));
        if (!text)
            return false;
        EXPECT_TRUE(EditOf(*text, ui::CPgShapePropText::kSizeId)->GetValue().EndsWith(" Pts"));
        EditOf(*text, ui::CPgShapePropText::kSizeId)->ChangeValue("14 pts");
        text->ApplyFontSize(0);
        // An accepted size is written back in the page's own form, so "14 pts" becomes "14 Pts".
        EXPECT_EQ(EditOf(*text, ui::CPgShapePropText::kSizeId)->GetValue(), "14 Pts");
        text->RunFormatCommand(ui::CPgShapePropText::kBold);
        EXPECT_TRUE(text->IsChecked(ui::CPgShapePropText::kBold));
        text->RunFormatCommand(ui::CPgShapePropText::kLeft);
        EXPECT_TRUE(text->IsChecked(ui::CPgShapePropText::kLeft));
        // The horizontal alignments exclude each other, so choosing left has to release centre.
        EXPECT_FALSE(text->IsChecked(ui::CPgShapePropText::kCentre));
        text->OnEditText();
        // A text that is no size is refused with a message, and the 14 points applied before stay
        // in force through OK.
        EditOf(*text, ui::CPgShapePropText::kSizeId)->ChangeValue("big");
        text->ApplyFontSize(0);
        return sheet.PressOK();
    }));
    const auto* own = dynamic_cast<const ksText*>(Box()->GetStyle().FindText());
    ASSERT_NE(own, nullptr);
    // Font heights are held as negative twentieths of a point: 14 points times 20 gives -280.
    EXPECT_EQ(own->Font.lfHeight, -280);
    EXPECT_EQ(own->Font.lfWeight, 700);
    EXPECT_EQ(own->AlignHorz, 0);
    EXPECT_EQ(own->TheText, L"Tire mark");
    EXPECT_EQ(messages.back(), LoadResString(5494));
}

TEST_F(ShapeSheetWindows, TextPageBarShowsTheAlignmentsInForcePressed)
{
    using T = ui::CPgShapePropText;
    // Lists the pressed alignment buttons in a fixed order, horizontal ones first. Comparing the
    // whole list also proves that the other buttons are up, which checking single buttons would
    // not.
    auto pressed = [](const T& page) {
        std::vector<int> on;
        for (int id : {T::kLeft, T::kCentre, T::kRight, T::kTop, T::kMiddle, T::kBottom})
            if (page.Bar()->GetToolState(ui::WindowId(id)))
                on.push_back(id);
        return on;
    };
    ASSERT_TRUE(OpenProperties([&](ui::CShapeSettingsSheet& sheet) {
        auto* text = dynamic_cast<T*>(sheet.PageById(1022));
        if (!text || !text->Bar())
            return false;
        // Nothing along the path gives an alignment: centre both ways.
        EXPECT_EQ(pressed(*text), (std::vector<int>{T::kCentre, T::kMiddle}));
        text->RunFormatCommand(T::kRight);
        text->RunFormatCommand(T::kBottom);
        EXPECT_EQ(pressed(*text), (std::vector<int>{T::kRight, T::kBottom}));
        // The bar sits below the font box, never left of the page.
        const wxRect font = text->GetDlgItem(T::kFontId)->GetRect();
        EXPECT_GE(text->Bar()->GetPosition().x, 0);
        EXPECT_LE(text->Bar()->GetPosition().x, font.GetLeft());
        // GetBottom is the last row of pixels inside the box, so one is added to reach the first
        // free row before the gap is measured.
        EXPECT_EQ(text->Bar()->GetPosition().y - (font.GetBottom() + 1), 5) << "free pixels below the font box";
        return sheet.PressOK();
    }));
}

TEST_F(ShapeSheetWindows, TextPageRestoreDefaultsTakesTheLayersFontAndKeepsTheText)
{
    using T = ui::CPgShapePropText;
    LOGFONTW font;
    InitDefaultLogFont(font);
    // The layer's font is 14 points, 280 / 20. The same structure is then changed to 20 points and
    // bold for the shape, so the layer has to be given its font first.
    font.lfHeight = -280;
    Layer()->GetStyle().FindOrAddText(font, 1, 1)->IncludeBits |= 16;
    font.lfHeight = -400;
    font.lfWeight = 700;
    ksText* own = Box()->GetStyle().FindOrAddText(font, 0, 2);
    own->IncludeBits |= 16 | 4 | 8;
    // Gives the shape a constraint of its own on top of font and alignment, so that Restore
    // Defaults has that button to release as well.
    own->Constraints = 1;
    own->SetText(L"Skid");
    ASSERT_TRUE(OpenProperties([&](ui::CShapeSettingsSheet& sheet) {
        auto* text = dynamic_cast<T*>(sheet.PageById(1022));
        if (!text)
            return false;
        EXPECT_EQ(EditOf(*text, T::kSizeId)->GetValue(), "20 Pts");
        text->OnRestoreDefaults();
        EXPECT_EQ(EditOf(*text, T::kSizeId)->GetValue(), "14 Pts");
        // Each of these buttons stands for something only the shape had set. After the restore all
        // are up and centre, the alignment in force again, is down.
        for (int id : {T::kBold, T::kLeft, T::kBottom, T::kConstrain})
            EXPECT_FALSE(text->IsChecked(id)) << id;
        EXPECT_TRUE(text->IsChecked(T::kCentre));
        return sheet.PressOK();
    }));
    const auto* after = dynamic_cast<const ksText*>(Box()->GetStyle().FindText());
    ASSERT_NE(after, nullptr);
    // The text is content and not style: the restore replaces font and alignment around it but
    // must leave the words alone.
    EXPECT_EQ(after->TheText, L"Skid");
    EXPECT_EQ(after->Font.lfHeight, -280);
    EXPECT_NE(after->Font.lfWeight, 700);
    EXPECT_EQ(after->AlignHorz, 1);
}

TEST_F(ShapeSheetWindows, TextPageBarStaysLeftToRightUnderARightToLeftLayout)
{
    // The direction is set on the main frame before the sheet is opened, so the sheet is built
    // under a mirrored parent.
    frame->SetLayoutDirection(wxLayout_RightToLeft);
    // Starts as a value that is neither direction, so the check fails if the bar was never
    // reached.
    wxLayoutDirection bar = wxLayout_Default;
    EXPECT_TRUE(OpenProperties([&](ui::CShapeSettingsSheet& sheet) {
        auto* text = dynamic_cast<ui::CPgShapePropText*>(sheet.PageById(1022));
        if (!text || !text->Bar())
            return false;
        bar = text->Bar()->GetLayoutDirection();
        return sheet.PressOK();
    }));
    EXPECT_EQ(bar, wxLayout_LeftToRight);
}

// In touch mode every spin of the sheet (line width, corner, text size) is three scroll
// bars wide with side arrows.
TEST_F(ShapeSheetWindows, EverySpinOfTheSheetFollowsTouchMode)
{
    // Scoped, so the forced touch mode ends with this test and does not change the spins that
    // later tests see.
    ScopedTouchSettings touchSettings;
    touchSettings.ForceTouch();
    ASSERT_TRUE(IsTouchScreen());

    // The metric can be -1 where the platform does not know it, and the lower bound of 12 covers
    // that as well as very thin bars. With a scroll bar of 16 pixels, a spin has to be 48 wide.
    const int bar = std::max(12, wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, frame));
    std::vector<std::tuple<int, int, bool>> spins; // page template, width, horizontal
    ASSERT_TRUE(OpenProperties([&](ui::CShapeSettingsSheet& sheet) {
        // Looks at the direct children of each page and notes the page's position, the width and
        // the direction of every spin. The values are copied out because they are checked only
        // after the sheet has ended.
        for (size_t i = 0; i < sheet.PageCount(); ++i)
            for (wxWindow* child : sheet.Page(i)->GetChildren())
                if (auto* spin = dynamic_cast<ui::kSpinner*>(child))
                    spins.emplace_back(int(i), spin->GetSize().x, spin->IsHorizontal());
        return sheet.PressOK();
    }));
    // Line width, corner and text size make at least three. Without this check, an empty list
    // would pass the loop below unseen.
    ASSERT_GE(spins.size(), 3u);
    for (const auto& [page, width, horizontal] : spins) {
        SCOPED_TRACE(page);
        EXPECT_EQ(width, 3 * bar);
        EXPECT_TRUE(horizontal);
    }
}

TEST_F(ShapeSheetWindows, RoundedCornersAreCutToHalfTheShorterSide)
{
    // A turned box keeps its turn through both figure changes.
    auto* box = dynamic_cast<kCfWrap*>(Box());
    ASSERT_NE(box, nullptr);
    const closedFigure* plain = box->GetFigure();
    ASSERT_EQ(plain->GetWidth(), 2000);
    // The centre is read from the old figure while the new one is being made, before SetFigure
    // replaces it. The old figure is not used after that.
    box->SetFigure(new cfRect(plain->GetBoxCenter(), 2000, 1000, 0.5));
    ASSERT_TRUE(OpenProperties([&](ui::CShapeSettingsSheet& sheet) {
        auto* line = dynamic_cast<ui::CPgShapePropLine*>(sheet.PageById(1021));
        if (!line)
            return false;
        wxWindow* corner = line->GetDlgItem(ui::CPgShapePropLine::kCornerId);
        EXPECT_TRUE(corner && corner->IsShown());
        // Far larger than any radius the box can take, so it is the limit that decides and not the
        // typed value.
        EditOf(*line, ui::CPgShapePropLine::kCornerId)->ChangeValue("900 ft");
        line->ApplyCornerRadius(0);
        return sheet.PressOK();
    }));
    // The shape is looked up again because the radius makes another figure necessary; the figure
    // seen before the sheet opened says nothing about the new one.
    auto* wrap = dynamic_cast<kCfWrap*>(Box());
    ASSERT_NE(wrap, nullptr);
    const auto* rounded = dynamic_cast<const cfRndRect*>(wrap->GetFigure());
    ASSERT_NE(rounded, nullptr);
    EXPECT_EQ(rounded->GetRadius(), 500);  // the box is 2000 by 1000
    EXPECT_DOUBLE_EQ(rounded->GetRotation(), 0.5);
    // A radius of 0 makes a plain rectangle again.
    ASSERT_TRUE(OpenProperties([&](ui::CShapeSettingsSheet& sheet) {
        auto* line = dynamic_cast<ui::CPgShapePropLine*>(sheet.PageById(1021));
        if (!line)
            return false;
        EditOf(*line, ui::CPgShapePropLine::kCornerId)->ChangeValue("0");
        line->ApplyCornerRadius(0);
        return sheet.PressOK();
    }));
    wrap = dynamic_cast<kCfWrap*>(Box());
    ASSERT_NE(wrap, nullptr);
    const closedFigure* again = wrap->GetFigure();
    ASSERT_NE(again, nullptr);
    // Asks for exactly cfRect. A dynamic_cast would also accept a class derived from it, and so
    // could not show that the rounding is gone.
    EXPECT_EQ(typeid(*again), typeid(cfRect));
    EXPECT_DOUBLE_EQ(again->GetRotation(), 0.5);
    EXPECT_EQ(again->GetWidth(), 2000);
    EXPECT_EQ(again->GetHeight(), 1000);
}

TEST_F(ShapeSheetWindows, PointDialogRefusesNonIntegersAndTheLabelEditorTakesTheTypedText)
{
    // The first two entries are no integers, and 99999999999 is one but lies beyond the 2147483647
    // that an int32_t can hold. The last shows that blanks around a number are allowed.
    const struct {
        const char* x;
        bool accepted;
    } entries[] = {{"1.5", false}, {"abc", false}, {"99999999999", false}, {" -120 ", true}};
    for (const auto& e : entries) {
        SCOPED_TRACE(e.x);
        // Starts at a value the checks do not expect, so a dialog that never ran can't pass for a
        // refused one.
        int result = -2;
        ui::SetShapeDialogRun([&](ui::CUiDialog& dlg, wxWindow* parent) {
            if (!dlg.CreateFromTemplate(parent))
                return -1;
            dlg.GetDlgItem<wxTextCtrl>(ui::kEditPointDlg::kXId)->ChangeValue(e.x);
            dlg.OnOK();
            result = dlg.Result();
            // A refused OK leaves the result at 0, as the window is meant to stay open for a
            // correction. Nobody is there to correct it, so the hook answers 2, and the caller has
            // to treat this as no entry.
            return result == 1 ? 1 : 2;
        });
        int32_t x = 10, y = 20;
        // The shape commands' and the figures' point dialogs are the same window.
        EXPECT_EQ(CmdUi().EditPoint(x, y), e.accepted);
        SPoint p(10, 20);
        EXPECT_EQ(FigureUi().EditPoint(p), e.accepted);
        EXPECT_EQ(result, e.accepted ? 1 : 0);
        // After a refusal the caller's point has to be untouched: x stays 10, while the accepted
        // entry makes it -120. The y box is never changed and gives 20 in each case.
        EXPECT_EQ(x, e.accepted ? -120 : 10);
        EXPECT_EQ(p.x, x);
        EXPECT_EQ(y, 20);
    }

    ui::SetShapeDialogRun([&](ui::CUiDialog& dlg, wxWindow* parent) {
        if (!dlg.CreateFromTemplate(parent))
            return -1;
        auto* edit = dlg.GetDlgItem<wxTextCtrl>(ui::kTextEntryModal::kEditId);
        // The editor opens with the label it was given, so an OK without typing would keep it.
        EXPECT_EQ(edit->GetValue(), "A");
        edit->ChangeValue("Rim");
        dlg.OnOK();
        return dlg.Result();
    });
    std::wstring label = L"A";
    ASSERT_TRUE(CraterUi().EditLabel(Edit().GetToolContext(), SPoint(1000, 500), label, 5));
    EXPECT_EQ(label, L"Rim");

    // An application laid out right to left lays the label editor out so too.
    struct RtlServices : views_test::LegacyViewServices {
        bool IsLayoutRightToLeft() override { return true; }
    } rtl;
    // The application holds a bare pointer to these local services, so the fixture's own are put
    // back before the function ends and `rtl` goes away.
    ui::SetFrameAppServices(&rtl);
    wxLayoutDirection direction = wxLayout_Default;
    ui::SetShapeDialogRun([&](ui::CUiDialog& dlg, wxWindow* parent) {
        if (!dlg.CreateFromTemplate(parent))
            return -1;
        direction = dlg.GetLayoutDirection();
        dlg.OnCancel();
        return dlg.Result();
    });
    EXPECT_FALSE(CraterUi().EditLabel(Edit().GetToolContext(), SPoint(1000, 500), label, 5));
    ui::SetFrameAppServices(&services);
    EXPECT_EQ(direction, wxLayout_RightToLeft);
}

// The label editor holds the mouse: a press inside it stays the box's, one outside
// takes the typed text and lets the mouse go; a capture taken away is taken back.
TEST_F(ShapeSheetWindows, LabelEditorHoldsTheMouseAndAPressOutsideEndsIt)
{
    bool captured = false, recaptured = false, released = false;
    // The value -2 means "not yet read". It lets the loop below keep the result of the first press
    // only.
    int afterInside = -2;
    ui::SetShapeDialogRun([&](ui::CUiDialog& dlg, wxWindow* parent) {
        if (!dlg.CreateFromTemplate(parent))
            return -1;
        dlg.Show();
        captured = wxWindow::GetCapture() == &dlg;
        // A real loss reaches the window when the mouse has already gone, so it is let go here
        // before the event is sent by hand.
        if (dlg.HasCapture())
            dlg.ReleaseMouse();
        wxMouseCaptureLostEvent lost(dlg.GetId());
        lost.SetEventObject(&dlg);
        dlg.ProcessWindowEvent(lost);
        // Runs the events that are still queued, so a box that takes the mouse back a little
        // later, and not inside the handler, is seen as well.
        wxTheApp->ProcessPendingEvents();
        recaptured = wxWindow::GetCapture() == &dlg;
        dlg.GetDlgItem<wxTextCtrl>(ui::kTextEntryModal::kEditId)->ChangeValue("Rim");
        // Two presses in the dialog's own coordinates: (2, 2) lies inside, (-4, 3) four pixels to
        // the left of it. The order counts, as the second one ends the box.
        for (const wxPoint at : {wxPoint(2, 2), wxPoint(-4, 3)}) {
            wxMouseEvent press(wxEVT_LEFT_DOWN);
            press.SetPosition(at);
            press.SetEventObject(&dlg);
            dlg.ProcessWindowEvent(press);
            if (afterInside == -2)
                afterInside = dlg.Result();
        }
        released = wxWindow::GetCapture() != &dlg;
        return dlg.Result();
    });
    std::wstring label = L"A";
    EXPECT_TRUE(CraterUi().EditLabel(Edit().GetToolContext(), SPoint(1000, 500), label, 5));
    EXPECT_TRUE(captured);
    EXPECT_TRUE(recaptured);
    EXPECT_EQ(afterInside, 0);
    EXPECT_TRUE(released);
    EXPECT_EQ(label, L"Rim");
}

// The press that opened the box keeps the mouse where it went until its release; the
// box takes the mouse after it, and Return still ends it while it holds the mouse.
TEST_F(ShapeSheetWindows, LabelEditorTakesTheMouseAfterTheOpeningPressAndReturnIsOk)
{
    wxUIActionSimulator sim;
    // A point 40 pixels inside the edit window, so the opening press goes to the drawing, as it
    // would when a user places a label.
    const wxPoint at = Edit().GetScreenRect().GetTopLeft() + wxPoint(40, 40);
    sim.MouseMove(at);
    // Simulated input arrives through the window system some time later, so the press has to wait
    // until the pointer really is there.
    ASSERT_TRUE(WaitUntil([&] { return wxGetMousePosition() == at; }));
    // Each flag starts at the value that fails its check, so a hook that never ran is noticed.
    bool heldWhilePressed = true, takenAfter = false, ended = false;
    ui::SetShapeDialogRun([&](ui::CUiDialog& dlg, wxWindow* parent) {
        if (!dlg.CreateFromTemplate(parent))
            return -1;
        // The button goes down before the box is shown, and the wait after it makes sure the press
        // is known. Otherwise the box would find no button pressed and could take the mouse at
        // once.
        sim.MouseDown();
        WaitUntil([] { return wxGetMouseState().LeftIsDown(); }, std::chrono::milliseconds(2000));
        dlg.Show();
        // The condition can't come true, so this simply handles events for 100 ms. It gives the
        // box time to take the mouse too early, if it were going to.
        WaitUntil([] { return false; }, std::chrono::milliseconds(100));
        heldWhilePressed = dlg.HasCapture();
        sim.MouseUp();
        takenAfter = WaitUntil([&] { return dlg.HasCapture(); }, std::chrono::milliseconds(2000));
        auto* edit = dlg.GetDlgItem<wxTextCtrl>(ui::kTextEntryModal::kEditId);
        edit->SetFocus();
        edit->ChangeValue("Rim");
        // The key goes through the window system and not to the dialog directly, which is why the
        // edit is given the focus first. The box holds the mouse at this point.
        sim.Char(WXK_RETURN);
        ended = WaitUntil([&] { return dlg.Result() != 0; }, std::chrono::milliseconds(2000));
        return dlg.Result();
    });
    std::wstring label = L"A";
    const bool ok = CraterUi().EditLabel(Edit().GetToolContext(), SPoint(1000, 500), label, 5);
    EXPECT_FALSE(heldWhilePressed);
    EXPECT_TRUE(takenAfter);
    EXPECT_TRUE(ended);
    EXPECT_TRUE(ok);
    EXPECT_EQ(label, L"Rim");
}

TEST_F(ShapeSheetWindows, FormattingTextDialogEditsInPlaceOkIsOneUndoStepCancelNone)
{
    ScopedUserSettings settings;
    // With this setting at 0 the text command opens the formatting dialog; the cast inside the
    // hook would fail on another one. The scoped settings keep the change to this test.
    settings.store.WriteProfileInt(L"Visual", L"SimpleTextEdit", 0);
    // A 13-point text: no item of the size box begins with it.
    LOGFONTW font;
    InitDefaultLogFont(font);
    // 13 points times 20.
    font.lfHeight = -260;
    Box()->GetStyle().FindOrAddText(font, 1, 1)->IncludeBits |= 16;
    Scene()->SelectShapeByPath({uint32_t(Layer()->GetId()), uint32_t(Box()->GetId())}, Edit().GetToolContext());
    // Taken after the text style was added, so both undo and Cancel have to come back to a shape
    // that has a 13-point font and no words.
    const std::vector<uint8_t> before = SceneBytes();
    const size_t history = Scene()->History().Count();
    using Dlg = ui::kEditTextDlg;
    using Text = ui::CPgShapePropText;

    bool ran = false;
    ui::SetShapeDialogRun([&](ui::CUiDialog& base, wxWindow* parent) {
        auto* dlg = dynamic_cast<Dlg*>(&base);
        if (!dlg || !dlg->CreateFromTemplate(parent))
            return -1;
        ran = true;
        dlg->Show();
        EXPECT_TRUE(WaitUntil([&] { return dlg->IsShownOnScreen(); }));
        auto* sizes = dlg->GetDlgItem<wxControlWithItems>(Dlg::kSizeId);
        const int at = sizes->GetSelection();
        EXPECT_EQ(sizes->GetStringSelection(), "13");
        // The missing size is put into the list between its neighbours and not at the end, so the
        // box stays in order when the font has an unusual size.
        EXPECT_EQ(sizes->GetString(unsigned(at - 1)), "12");
        EXPECT_EQ(sizes->GetString(unsigned(at + 1)), "14");
        // The bar's buttons start at the font box's left edge.
        const wxRect fontBox = dlg->GetDlgItem(Dlg::kFontId)->GetRect();
        const wxToolBar* bar = dlg->Bar();
        EXPECT_NE(bar, nullptr);
        if (!bar)
            return 2;
        // The space the bar keeps above its buttons, taken as the space to their left too. The bar
        // has to start that much left of the font box for the buttons to line up with it, but
        // never left of 0.
        const int margin = (bar->GetBestSize().y - bar->GetToolSize().y) / 2;
        EXPECT_GT(margin, 0);
        EXPECT_EQ(bar->GetRect().GetLeft(), std::max(0, fontBox.GetLeft() - margin));
        // The editor lies over the shape's box, centred in the preview.
        wxTextCtrl* editor = dlg->Editor();
        if (!editor)
            return 2;
        const wxRect preview = dlg->Preview()->GetRect();
        EXPECT_TRUE(preview.Contains(dlg->TextBox()));
        EXPECT_NEAR(dlg->TextBox().GetLeft() + dlg->TextBox().GetWidth() / 2, preview.GetWidth() / 2, 2);

        // An alignment makes the editor again with the text and selection kept.
        editor->ChangeValue("Skid");
        // A selection in the middle of the text, from 1 to 3, could not come from a new editor by
        // itself; it has to be carried over.
        editor->SetSelection(1, 3);
        dlg->RunFormatCommand(Text::kRight);
        // The command has made another editor, so the earlier pointer must not be used from here
        // on. The editor is asked for again each time.
        EXPECT_NE(dlg->Editor(), nullptr);
        if (!dlg->Editor())
            return 2;
        long from = 0, to = 0;
        dlg->Editor()->GetSelection(&from, &to);
        EXPECT_EQ(dlg->Editor()->GetValue(), "Skid");
        EXPECT_EQ(from, 1);
        EXPECT_EQ(to, 3);
        // The alignment is a window style given when the control is made, which is why the editor
        // has to be built again at all.
        EXPECT_TRUE(dlg->Editor()->HasFlag(wxTE_RIGHT));
        dlg->RunFormatCommand(Text::kBold);
        EXPECT_TRUE(dlg->IsChecked(Text::kBold));

        // A new line grows the editor by one line; the edit's one-step undo goes back and forth.
        const int height = dlg->Editor()->GetSize().y;
        // The selection is still in force, and WriteText would replace it. Moving to the end first
        // makes the new line an addition.
        dlg->Editor()->SetInsertionPointEnd();
        dlg->Editor()->WriteText("\nmark");
        EXPECT_TRUE(WaitUntil([&] { return dlg->Editor()->GetSize().y == height + dlg->LineHeight(); }));
        EXPECT_TRUE(dlg->RunEditCommand(Dlg::kUndo));
        EXPECT_EQ(dlg->Editor()->GetValue(), "Skid");
        // The edit keeps one step only, so a second undo takes back the first one and the added
        // line returns.
        EXPECT_TRUE(dlg->RunEditCommand(Dlg::kUndo));
        EXPECT_EQ(dlg->Editor()->GetValue(), "Skid\nmark");
        dlg->OnOK();
        return dlg->Result();
    });
    Edit().RunToolCommand(33022);
    ASSERT_TRUE(ran);
    const auto* own = dynamic_cast<const ksText*>(Box()->GetStyle().FindText());
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->TheText, L"Skid\nmark");
    EXPECT_EQ(own->AlignHorz, 2);
    EXPECT_EQ(own->Font.lfWeight, 700);
    // Alignment, bold and the typed words were three separate actions, yet they leave one entry in
    // the history.
    EXPECT_EQ(Scene()->History().Count(), history + 1);
    ::SendCommand(services.view, 57643); // Undo
    ASSERT_TRUE(WaitUntil([&] { return SceneBytes() == before; }));

    // Cancel after a size, a colour and typed text leaves every byte.
    ran = false;
    ui::SetShapeDialogRun([&](ui::CUiDialog& base, wxWindow* parent) {
        auto* dlg = dynamic_cast<Dlg*>(&base);
        if (!dlg || !dlg->CreateFromTemplate(parent))
            return -1;
        ran = true;
        dlg->OnSizeChosen(L"20");
        dlg->RunFormatCommand(Text::kItalic);
        if (dlg->Editor())
            dlg->Editor()->ChangeValue("gone");
        // Ends the dialog as a cancel with the size, the italic and the text already applied to
        // its copy. The drawing must not see any of it.
        dlg->EndDialog(2);
        return 2;
    });
    Edit().RunToolCommand(33022);
    ui::SetShapeDialogRun({});
    ASSERT_TRUE(ran);
    EXPECT_EQ(SceneBytes(), before);
}

TEST_F(ShapeSheetWindows, APressOnTheFormattingDialogOutsideItsControlsIsOk)
{
    ScopedUserSettings settings;
    settings.store.WriteProfileInt(L"Visual", L"SimpleTextEdit", 0);
    Scene()->SelectShapeByPath({uint32_t(Layer()->GetId()), uint32_t(Box()->GetId())}, Edit().GetToolContext());
    using Dlg = ui::kEditTextDlg;
    bool closedByPress = false;
    ui::SetShapeDialogRun([&](ui::CUiDialog& base, wxWindow* parent) {
        auto* dlg = dynamic_cast<Dlg*>(&base);
        if (!dlg)
            return -1;
        // Queued before DoModal, so it runs inside the modal loop. The references it captures stay
        // good because the frames that own them are waiting in that loop.
        wxTheApp->CallAfter([&, dlg] {
            if (!WaitUntil([&] { return dlg->IsShownOnScreen() && dlg->Editor() && dlg->Preview(); })) {
                // Each way out of the queued call ends the dialog. If it returned without that,
                // DoModal would never come back and the test would hang.
                dlg->EndDialog(2);
                return;
            }
            dlg->Editor()->ChangeValue("Skid");
            // Between the formatting bar and the drawing, at the right edge: the dialog itself.
            const wxPoint at(dlg->GetClientSize().x - 4, dlg->Preview()->GetRect().GetTop() - 3);
            wxUIActionSimulator sim;
            sim.MouseMove(dlg->ClientToScreen(at));
            // Lets the events of the move be handled before the click, so the press is given to
            // the window now under the pointer.
            WaitUntil([] { return false; }, std::chrono::milliseconds(50));
            sim.MouseClick();
            closedByPress = WaitUntil([&] { return dlg->Result() != 0; });
            if (!closedByPress)
                dlg->EndDialog(2);
        });
        // The real modal loop is needed here, unlike in the other tests, because the click has to
        // arrive through the window system.
        return dlg->DoModal(parent);
    });
    Edit().RunToolCommand(33022);
    ui::SetShapeDialogRun({});
    EXPECT_TRUE(closedByPress);
    const auto* own = dynamic_cast<const ksText*>(Box()->GetStyle().FindText());
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->TheText, L"Skid");
}

// Needs only the English texts: the bar is built on a plain frame, with no case and no application
// services.
struct TextFormatBarWindows : test_resources::EnglishLibrarySuite {};

TEST_F(TextFormatBarWindows, ButtonsTakeTheirTooltipAndStatusPromptFromTheCommandEntries)
{
    auto* frame = new wxFrame(nullptr, wxID_ANY, "bar");
    frame->CreateStatusBar();
    ui::kToolBar* bar = ui::MakeTextFormatBar(frame, true);
    const struct {
        int command;
        const char* tip;
        const char* prompt;
    } cases[] = {{33382, "Bold", "Bold"},       // description and caption
                 {33123, "Align Left", "Align Left"}, // one field: both
                 {33383, "Constrain text to width of shape", "Constrain text to width of shape"}};
    for (const auto& c : cases) {
        const wxToolBarToolBase* tool = bar->FindById(ui::WindowId(c.command));
        ASSERT_NE(tool, nullptr) << c.command;
        EXPECT_EQ(tool->GetShortHelp(), c.tip) << c.command;
        EXPECT_EQ(tool->GetLongHelp(), c.prompt) << c.command;
    }
    // Hovering a button shows its prompt in the frame's status bar.
    bar->OnMouseEnter(ui::WindowId(33383));
    EXPECT_EQ(frame->GetStatusBar()->GetStatusText(0), "Constrain text to width of shape");
    // Top-level windows are ended with Destroy and not deleted, which lets wxWidgets finish their
    // waiting events first. The bar goes with its parent.
    frame->Destroy();
}

} // namespace
