// Windowed checks of the form-entry window on a small form: typing into a text item,
// Tab between items, a character filter, a combo's completion and list, ticking a check
// box, stamping a date from the calendar; each change is one undo step and undo gives
// back the form's archive bytes.
#include <gtest/gtest.h>

#include <pty.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <thread>

#include <wx/calctrl.h>
#include <wx/clipbrd.h>
#include <wx/frame.h>
#include <wx/settings.h>
#include <wx/statusbr.h>
#include <wx/generic/calctrlg.h>
#include <wx/bmpbuttn.h>
#include <wx/listctrl.h>
#include <wx/textctrl.h>
#include <wx/testing.h>
#include <wx/timectrl.h>
#include <wx/choice.h>
#include <wx/uiaction.h>

#include "capture/image/is_image.h"
#include "core/appdata_path.h"
#include "core/display_metrics.h"
#include "core/mgrs_convert.h"
#include "shapes/broadcast.h"
#include "shapes/cmd.h"
#include "document/dossek_doc.h"
#include "document/dossek_doc_host.h"
#include "document/script_host_counter.h"
#include "drawing/drawing.h"
#include "drawing/layer.h"
#include "drawing/workbook.h"
#include "forms/fi_btn.h"
#include "forms/fi_cbox.h"
#include "forms/fi_form_row.h"
#include "forms/fi_lt_seq.h"
#include "forms/fi_combo.h"
#include "forms/fi_rich_text.h"
#include "forms/fi_text.h"
#include "forms/form_test_world.h"
#include "tests/support/english_library.h"
#include "tests/support/temp_dir.h"
#include "ui/base/golden_support.h"
#include "ui/base/gui_test_support.h"
#include "forms/cmd_recalc_form_rows.h"
#include "forms/diagram_view.h"
#include "forms/fi_dr_view.h"
#include "forms/fi_evid_link.h"
#include "forms/form_helper.h"
#include "forms/form_row_fixture.h"
#include "ui/base/menus.h"
#include "ui/base/small_controls.h"
#include "platform/win32/unicode.h"
#include "shapes/shape_property_table.h"
#include "shapes/text_style.h"
#include "ui/formentry/core/gps_acquire.h"
#include "ui/formentry/dlg_date_time.h"
#include "ui/formentry/dlg_validate.h"
#include "ui/formentry/form_entry_wnd.h"
#include "ui/formentry/form_row_hooks.h"
#include "drawing/validation_item.h"
#include "ui/formentry/view_form_entry.h"
#include "ui/base/task_dialog.h"
#include "ui/base/small_controls.h"
#include "ui/spelling/spell_edit.h"
#include "ui/base/ui_dialog.h"
#include "ui/formentry/form_ctrl_grid.h"
#include "ui/formentry/form_ctrl_icon_btn.h"
#include "ui/views/views_guitest_support.h"
#include "ui/views/wnd_icons.h"

namespace {

using ui::test::WaitUntil;

constexpr UINT kCmdUndo = 57643;

// The two layers a form's rows live on.
void AddEntryLayers(kDrawing& d)
{
    for (const wchar_t* l : {L"Form Entry", L"Form Lines"})
        if (!d.FindLayer(l))
            d.AddLayer(l);
}

// Row "0"'s Add (action 15) and Del (action 16) buttons on the entry layer.
void AddRowButtons(kDrawing& d)
{
    for (const auto& [label, action, left] : {std::tuple{L"Add", 15, 5000}, std::tuple{L"Del", 16, 6000}}) {
        auto* b = new fiBtn(WorldRect{left, -100, left + 800, -900}, label);
        b->SetPropertyInt(BtnProp::Action, action);
        b->SetProperty(RowProp::RowKey, L"0");
        d.FindLayer(L"Form Entry")->AddShape(b, false);
        b->SaveFormsetValues();
    }
}

// The case frame's form view is a form-entry view.
struct FormServices : views_test::LegacyViewServices {
    wxWindow* CreateClientView(ui::CFrameCommon& frame, int childId, wxWindow* parent) override
    {
        if (childId != ui::CFrameCommon::kFormViewId)
            return views_test::LegacyViewServices::CreateClientView(frame, childId, parent);
        formView = new ui::CViewFormEntry(frame, parent, ui::WindowId(childId));
        return formView;
    }
    ui::CViewFormEntry* formView = nullptr;
};

struct FormEntryWindow : test_resources::EnglishLibrarySuite {
    form_test::FakeGlobals globals;
    std::unique_ptr<form_test::ScopedGlobals> scoped;
    std::unique_ptr<CDossekDoc> doc;
    kDrawing* form = nullptr;
    fiText* name = nullptr;
    fiText* count = nullptr;
    fiText* when = nullptr;
    fiCBox* injured = nullptr;
    fiCombo* colour = nullptr;
    wxFrame* top = nullptr;
    ui::kWndFormEntry* wnd = nullptr;

    // Two more forms after the first: "Hidden" (hidden in the form editor), then "Page 2".
    void AddHiddenFormAndPage2()
    {
        for (const wchar_t* other : {L"Hidden", L"Page 2"}) {
            auto* page = new kDrawing(other, DgmScale(2, 2, 48.0, 100));
            page->SetPropertyInt(82, 1);
            page->AddLayer(L"Form Entry");
            if (std::wstring(other) == L"Hidden")
                page->FlagWord |= ShapeFlag::HideInFrmEditor;
            doc->GetWorkbook()->Scenes().AddTail(page);
        }
    }
    // The fixture's window makes way for a case frame showing the form in its form view.
    ui::kMainFrm* ShowFormInCaseFrame(FormServices& services)
    {
        top->Destroy();
        top = nullptr;
        WaitUntil([] { return wxTopLevelWindows.empty(); });
        ui::CUiFrame::SetOnLastFrameClosed([] {});
        ui::SetFrameAppServices(&services);
        ui::kMainFrm* frame = views_test::ShowMainFrame(*doc);
        if (!frame)
            return nullptr;
        frame->ActivateScene(*form);
        return WaitUntil([&] { return services.formView && services.formView->IsShownOnScreen(); }) ? frame : nullptr;
    }
    static void CloseCaseFrames()
    {
        views_test::CloseAllFrames();
        ui::SetFrameAppServices(nullptr);
        ui::CUiFrame::SetOnLastFrameClosed({});
    }

    // The page "Rows page" of the formset form "Rows", both laid out by build, added to the
    // case with its rows linked and shown in the window.
    kDrawing* ShowRowsPage(const std::function<void(kDrawing&)>& build)
    {
        globals.masterForms[L"Rows"] = [build] {
            auto d = std::make_unique<kDrawing>(L"Rows", DgmScale(2, 2, 48.0, 100));
            build(*d);
            return d;
        };
        auto* rows = new kDrawing(L"Rows page", DgmScale(2, 2, 48.0, 100));
        rows->SetPropertyInt(82, 1);
        rows->SetProperty(ItemProp::NameInFormset, L"Rows");
        build(*rows);
        doc->GetWorkbook()->Scenes().AddTail(rows);
        kParentResources res(doc.get(), doc->GetWorkbook(), rows, &wnd->GetToolContext(), nullptr);
        rows->FindLayer(L"Form Entry")->LinkFormRows(&res);
        wnd->SetForm(doc.get(), rows->GetId(), 1, nullptr);
        return rows;
    }

    template <class T>
    T* Add(const std::wstring& itemName, WorldRect r)
    {
        auto* item = new T(r, itemName);
        form->FindLayer(L"Form Entry")->AddShape(item, false);
        return item;
    }

    void SetUp() override
    {
        scoped = std::make_unique<form_test::ScopedGlobals>(&globals);
        globals.Table(L"Colours", {{{L"R1", L"Red", L""}}, {{L"R2", L"Rose", L""}}, {{L"B1", L"Blue", L""}}});
        doc = std::make_unique<CDossekDoc>();
        doc->SetDocPropertyInt(DocPropertyId::DocType, DocType_Case);
        form = new kDrawing(L"Page 1", DgmScale(2, 2, 48.0, 100));
        form->SetPropertyInt(82, 1);
        form->AddLayer(L"Form Entry");
        doc->GetWorkbook()->Scenes().AddTail(form);
        // Four rows of items on a page 8000 units wide.
        name = Add<fiText>(L"Name", {500, 9500, 6000, 8800});
        name->SetText(nullptr, {}, L"old");
        count = Add<fiText>(L"Count", {500, 8500, 3000, 7800});
        count->SetPropertyInt(ItemProp::TextAllowed, 2);
        injured = Add<fiCBox>(L"Injured", {500, 7500, 1200, 6800});
        colour = Add<fiCombo>(L"Colour", {500, 6500, 5000, 5800});
        colour->SetProperty(ItemProp::EditTable, L"Colours");
        colour->SetPropertyInt(ItemProp::ComboEditShow, 2);
        colour->SetPropertyInt(ItemProp::ComboComplete, 2);
        colour->SetPropertyInt(ItemProp::ComboOutVisual, 1);
        when = Add<fiText>(L"When", {500, 5500, 4000, 4800});
        auto* calendar = Add<fiBtn>(L"Pick", {4500, 5500, 5200, 4800});
        calendar->SetPropertyInt(BtnProp::Action, 1);
        calendar->SetProperty(BtnProp::DestDateFull, L"WHEN");
        // A GPS button filling three items.
        for (const wchar_t* n : {L"Lat", L"Lon", L"Grid"})
            Add<fiText>(n, {500, n[1] == L'a' ? 4500 : n[1] == L'o' ? 3700 : 2900, 4000,
                            n[1] == L'a' ? 3800 : n[1] == L'o' ? 3000 : 2200});
        auto* gps = Add<fiBtn>(L"Fix", {4500, 4500, 5200, 3800});
        gps->SetPropertyInt(BtnProp::Action, 2);
        gps->SetProperty(BtnProp::DestGpsLat, L"lat");
        gps->SetProperty(BtnProp::DestGpsLong, L"LON");
        gps->SetProperty(BtnProp::DestGpsMgrs, L"Grid");
        // A command-line button running the value of the item "Command".
        Add<fiText>(L"Command", {5500, 9500, 7500, 8800});
        auto* run = Add<fiBtn>(L"Run", {5500, 8500, 6200, 7800});
        run->SetPropertyInt(BtnProp::Action, 7);
        run->SetProperty(BtnProp::ShellExecute, L"command");
        // Items as a designed form holds them: every one has its validation rule, every
        // text and combo item its text element.
        kLayer* entry = form->FindLayer(L"Form Entry");
        for (kShape* s : entry->GetShapes().Shapes()) {
            static_cast<formItem*>(s)->SetPropertyInt(ItemProp::ValidationRule, 0);
            if (dynamic_cast<fiText*>(s) || dynamic_cast<fiCombo*>(s))
                s->EnsureTextElement(form, {uint32_t(entry->GetId()), uint32_t(s->GetId())});
        }

        top = new wxFrame(nullptr, wxID_ANY, "form entry", wxPoint(0, 0), wxSize(700, 900));
        wnd = new ui::kWndFormEntry(top, wxID_ANY);
        top->Show();
        ASSERT_TRUE(WaitUntil([&] { return top->IsShownOnScreen(); }));
        wnd->SetSize(top->GetClientSize());
        wnd->SetForm(doc.get(), form->GetId(), 1, nullptr);
        ASSERT_GE(wnd->GetEditorCount(), 5);
        // Drawn once, so that what drawing settles on the items is in the bytes compared.
        wnd->Refresh();
        wnd->Update();
        wxYield();
    }
    void TearDown() override
    {
        if (top)
            top->Destroy();
        WaitUntil([] { return wxTopLevelWindows.empty(); });
        doc.reset();
        scoped.reset();
    }

    // The archive bytes of the form's items.
    std::vector<uint8_t> FormBytes() const
    {
        std::vector<uint8_t> out;
        for (const kShape* s : form->FindLayer(L"Form Entry")->GetShapes().Shapes()) {
            auto b = s->SaveStateToMemory();
            out.insert(out.end(), b->begin(), b->end());
        }
        return out;
    }

    // A click in the middle of an item; an edited item becomes the current one.
    void ClickItem(const std::wstring& itemName, bool edited = true)
    {
        const int index = wnd->FindEditorByName(itemName);
        ASSERT_GE(index, 0) << itemName;
        const RECT r = wnd->EditorRect(index);
        wxUIActionSimulator sim;
        sim.MouseMove(wnd->ClientToScreen(wxPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2)));
        wxYield();
        sim.MouseClick();
        if (edited)
            ASSERT_TRUE(WaitUntil([&] { return wnd->GetCurrentEditor() == index || wnd->GetCalendar(); }));
        else
            wxYield();
    }

    void Type(const char* text)
    {
        wxUIActionSimulator sim;
        sim.Text(text);
        wxYield();
    }

    void Key(int key, int modifiers = wxMOD_NONE)
    {
        wxUIActionSimulator sim;
        sim.Char(key, modifiers);
        wxYield();
    }

    // Undo through the window, then the form drawn again (drawing lays the texts out).
    void Undo()
    {
        ASSERT_TRUE(wnd->OnCmdMsg(kCmdUndo, 0, nullptr, nullptr));
        wnd->Update();
        wxYield();
    }
};

// A light-sequence field has no entry element: a click on a lamp reaches the field and
// turns the lamp green, its menu's entries are offered and reach it, and the Delete key
// then removes the signal.
TEST_F(FormEntryWindow, ALightSequenceFieldTakesClicksAndTheDeleteKey)
{
    auto* signal = Add<fiLtSeq>(L"Signal", {5600, 7000, 7600, 2000});
    signal->Lamps = {0, 0, 0};
    signal->Exec_FlagSet(ItemFlag::kGroup, ItemFlag::MouseResponsive, true);
    wnd->Refresh();
    wnd->Update();
    wxYield();
    auto current = [&] { return dynamic_cast<fiLtSeq*>(form->FindLayer(L"Form Entry")->FindShapeByName(L"Signal")); };
    const SPoint lamp = signal->ComputeGeometry().centres[0];
    SDC& dc = wnd->GetSDC();
    const wxPoint at(dc.WorldToDeviceX(lamp.x), dc.WorldToDeviceY(lamp.y));
    ASSERT_LT(wnd->EditorAt(POINT{at.x, at.y}), 0);
    wxUIActionSimulator sim;
    sim.MouseMove(wnd->ClientToScreen(at));
    wxYield();
    sim.MouseClick();
    ASSERT_TRUE(WaitUntil([&] { return current() && (current()->Lamps[0] & 0xFF) == 1; }));
    // The field's menu: every entry can be chosen.
    std::unique_ptr<wxMenu> menu(ui::LoadMenu(2578));
    ASSERT_NE(menu, nullptr);
    ui::UpdateMenu(*menu, *wnd);
    std::vector<int> enabled;
    std::function<void(wxMenu&)> walk = [&](wxMenu& m) {
        for (wxMenuItem* item : m.GetMenuItems())
            if (item->IsSubMenu())
                walk(*item->GetSubMenu());
            else if (!item->IsSeparator() && item->IsEnabled())
                enabled.push_back(ui::TemplateIdOfWindow(item->GetId()));
    };
    walk(*menu);
    EXPECT_EQ(enabled, (std::vector<int>{36002, 36006, 36003, 36001}));
    // A chosen entry is a command for the field.
    ASSERT_TRUE(wnd->RouteCommand(36003));
    EXPECT_EQ(current()->Alignment, 3);
    sim.Char(WXK_DELETE);
    ASSERT_TRUE(WaitUntil([&] { return current() && current()->Lamps.empty(); }));
    Undo();
    ASSERT_NE(current(), nullptr);
    EXPECT_EQ(current()->Lamps, (std::vector<uint16_t>{1, 0, 0}));
}

// A light-sequence field that notes the mouse kinds it is given.
class tNotingLtSeq : public fiLtSeq {
public:
    using fiLtSeq::fiLtSeq;
    static std::vector<int>& Kinds()
    {
        static std::vector<int> kinds;
        return kinds;
    }
    void Ntfy_mouse(event_mouse& e, kCmdMachine& m) override
    {
        Kinds().push_back(e.kind);
        fiLtSeq::Ntfy_mouse(e, m);
    }
};

// A field without an entry element gets the release of its click as well as the press.
TEST_F(FormEntryWindow, AFieldWithoutAnEntryElementGetsThePressAndTheRelease)
{
    auto* signal = new tNotingLtSeq(WorldRect{5600, 7000, 7600, 2000}, L"Signal");
    form->FindLayer(L"Form Entry")->AddShape(signal, false);
    signal->Exec_FlagSet(ItemFlag::kGroup, ItemFlag::MouseResponsive, true);
    tNotingLtSeq::Kinds().clear();
    wnd->Refresh();
    wnd->Update();
    wxYield();
    SDC& dc = wnd->GetSDC();
    const wxPoint at(dc.WorldToDeviceX(5650), dc.WorldToDeviceY(6950));  // beside the lamps
    ASSERT_LT(wnd->EditorAt(POINT{at.x, at.y}), 0);
    wxUIActionSimulator sim;
    sim.MouseMove(wnd->ClientToScreen(at));
    wxYield();
    sim.MouseClick();
    ASSERT_TRUE(WaitUntil([&] { return tNotingLtSeq::Kinds().size() >= 2; }));
    EXPECT_EQ(tNotingLtSeq::Kinds(), (std::vector<int>{MouseKind::LeftDown, MouseKind::LeftUp}));
}

// The window says it fills in a form, and its tool context and drawing context carry
// that from the start.
TEST_F(FormEntryWindow, TheToolAndDrawingContextsKnowTheWindowFillsInAForm)
{
    EXPECT_EQ(wnd->IsFormEntryWindow(), 1);
    EXPECT_EQ(wnd->GetToolContext().formEntry, 1);
    EXPECT_EQ(wnd->GetSDC().m_formEntry, 1);
}

// A record dropped on the field reaches it also when the designer left another layer
// active on the form.
TEST_F(FormEntryWindow, ADroppedSignalLayoutReachesTheField)
{
    Add<fiLtSeq>(L"Signal", {5600, 7000, 7600, 2000});
    form->AddLayer(L"Form Lines");
    form->SetActiveLayer(L"Form Lines", &wnd->GetToolContext());
    wnd->SetForm(doc.get(), form->GetId(), 1, nullptr);
    event_OLEDrag drop(&wnd->GetToolContext(), 2, SPoint(6600, 4500));
    drop.text1 = L"TRSIG_LAYOUT";
    drop.text2 = L"H4G4";
    form->RouteContextCommand(drop);
    auto* current = dynamic_cast<fiLtSeq*>(form->FindLayer(L"Form Entry")->FindShapeByName(L"Signal"));
    ASSERT_NE(current, nullptr);
    EXPECT_EQ(current->Layout, 1);
    EXPECT_EQ(current->Lamps, (std::vector<uint16_t>{0, 0, 0, 1}));
}

TEST_F(FormEntryWindow, TypingAndTabWriteTheItemAsOneUndoStep)
{
    const std::vector<uint8_t> before = FormBytes();
    ClickItem(L"Name");
    ASSERT_TRUE(wnd->GetEditControl() && wnd->GetEditControl()->IsShown());
    EXPECT_EQ(wnd->GetEditControl()->GetValue(), "old");
    // The click puts the caret where it lands; select all and type over it.
    wnd->GetEditControl()->SelectAll();
    Type("Jo Smith");
    ASSERT_TRUE(WaitUntil([&] { return name->GetText() == L"Jo Smith"; }));  // live while typing
    Key(WXK_TAB);
    ASSERT_TRUE(WaitUntil([&] { return wnd->GetCurrentEditor() == wnd->FindEditorByName(L"Count"); }));
    // Scrolling moves the edit with its item.
    const int countIndex = wnd->GetCurrentEditor();
    wnd->ScrollBy(0, -40);
    ASSERT_TRUE(WaitUntil([&] {
        return wnd->GetEditControl()->GetPosition().y == int(wnd->EditorRect(countIndex).top) - 2;
    }));
    wnd->ScrollBy(0, 40);
    // Digits only: letters and signs are dropped.
    Type("4a-2");
    Key(WXK_TAB);
    ASSERT_TRUE(WaitUntil([&] { return wnd->GetCurrentEditor() == wnd->FindEditorByName(L"Injured"); }));
    EXPECT_EQ(name->GetText(), L"Jo Smith");
    EXPECT_EQ(count->GetText(), L"42");

    // Two items changed: two undo steps, the second gives back the first bytes.
    const std::vector<uint8_t> afterName = [&] {
        Undo();
        return FormBytes();
    }();
    EXPECT_EQ(count->GetText(), L"");
    EXPECT_EQ(name->GetText(), L"Jo Smith");
    EXPECT_NE(afterName, before);
    Undo();
    EXPECT_EQ(name->GetText(), L"old");
    EXPECT_EQ(FormBytes(), before);

}

// A text field that notes the text events it is given.
class tNotingText : public fiText {
public:
    using fiText::fiText;
    struct Seen {
        std::wstring argument, value1, value2;
        int number = 0;
        bool operator==(const Seen&) const = default;
        friend void PrintTo(const Seen& s, std::ostream* os)
        {
            *os << wxString(s.argument) << "|" << wxString(s.value1) << "|" << wxString(s.value2) << "|" << s.number;
        }
    };
    static std::vector<Seen>& Events()
    {
        static std::vector<Seen> events;
        return events;
    }
    void Exec_Command(event_shapeAttrib& e, kCmdMachine& m) override
    {
        if (e.command == L"SETTEXT")
            Events().push_back({e.argument, e.value1, e.value2, e.number1});
        fiText::Exec_Command(e, m);
    }
};

// Typing sends the text alone; leaving sends it with the starting text. Neither carries a number.
TEST_F(FormEntryWindow, TypedTextEventsCarryTheStartingTextOnlyWhenFinal)
{
    auto* note = Add<tNotingText>(L"Note", {5500, 7500, 7900, 6800});
    note->SetPropertyInt(ItemProp::ValidationRule, 0);
    kLayer* entry = form->FindLayer(L"Form Entry");
    note->EnsureTextElement(form, {uint32_t(entry->GetId()), uint32_t(note->GetId())});
    note->SetText(nullptr, {}, L"was");
    wnd->BuildEditors();
    wnd->Refresh();
    wnd->Update();
    wxYield();
    tNotingText::Events().clear();
    ClickItem(L"Note");
    wnd->GetEditControl()->SelectAll();
    Type("ab");
    ASSERT_TRUE(WaitUntil([&] { return note->GetText() == L"ab"; }));
    Key(WXK_TAB);
    ASSERT_TRUE(WaitUntil([&] { return wnd->GetCurrentEditor() != wnd->FindEditorByName(L"Note"); }));
    using Seen = tNotingText::Seen;
    std::vector<Seen> events = tNotingText::Events();
    ASSERT_GE(events.size(), 2u);
    EXPECT_EQ(events.back(), (Seen{L"FINAL", L"ab", L"was", 0}));
    events.pop_back();
    EXPECT_EQ(events.back().value1, L"ab");
    for (const Seen& live : events)
        EXPECT_EQ(live, (Seen{L"", live.value1, L"", 0}));
    EXPECT_EQ(note->GetText(), L"ab");
    Undo();
    EXPECT_EQ(note->GetText(), L"was");
}

// MaxChars holds back typing only: a longer stored value is neither cut on entry nor
// written back cut.
TEST_F(FormEntryWindow, MaxCharsNeverCutsTheStoredValue)
{
    name->SetPropertyInt(ItemProp::MaxChars, 3);
    name->SetText(nullptr, {}, L"longer");
    wnd->BuildEditors();
    ClickItem(L"Name");
    ASSERT_TRUE(wnd->GetEditControl() && wnd->GetEditControl()->IsShown());
    EXPECT_EQ(wnd->GetEditControl()->GetValue(), "longer");
    wnd->GetEditControl()->SetInsertionPointEnd();
    Type("x");
    Key(WXK_TAB);
    ASSERT_TRUE(WaitUntil([&] { return wnd->GetCurrentEditor() == wnd->FindEditorByName(L"Count"); }));
    EXPECT_EQ(name->GetText(), L"longer");
    // Typing into a short value stops at the limit.
    name->SetText(nullptr, {}, L"a");
    wnd->EndEditing();
    wnd->BuildEditors();
    ClickItem(L"Name");
    wnd->GetEditControl()->SetInsertionPointEnd();
    Type("bcd");
    Key(WXK_TAB);
    ASSERT_TRUE(WaitUntil([&] { return wnd->GetCurrentEditor() == wnd->FindEditorByName(L"Count"); }));
    EXPECT_EQ(name->GetText(), L"abc");
}

// The wheel scrolls a form taller than its window by an eighth of the window's height
// and stops at the form's edges; it never zooms.
TEST_F(FormEntryWindow, WheelScrollsTheFormWithinItsEdges)
{
    // A frame with one child fills it with that child at every size event; a late one
    // (a loaded machine) would undo the height set here.
    top->Bind(wxEVT_SIZE, [](wxSizeEvent&) {});
    wnd->SetSize(wxSize(top->GetClientSize().x, 240));
    wnd->SetForm(doc.get(), form->GetId(), 1, nullptr);
    wxYield();
    SDC& dc = wnd->GetSDC();
    const double zoom = dc.GetZoom();
    const WorldRect b = form->GetBounds();
    const RECT c = wnd->GetClientRect();
    const int height = int(c.bottom - c.top);
    auto formTop = [&] { return dc.WorldToDeviceY(b.top); };
    auto formBottom = [&] { return dc.WorldToDeviceY(b.bottom); };
    ASSERT_GT(formBottom(), c.bottom + height);
    auto wheel = [&](int rotation) {
        wxMouseEvent e(wxEVT_MOUSEWHEEL);
        e.SetEventObject(wnd);
        e.m_x = 20, e.m_y = height / 2;
        e.m_wheelRotation = rotation;
        e.m_wheelDelta = 120;
        e.m_linesPerAction = 3;
        wnd->GetEventHandler()->ProcessEvent(e);
    };
    const int topBefore = formTop();
    wheel(-120);
    EXPECT_DOUBLE_EQ(dc.GetZoom(), zoom);
    EXPECT_EQ(formTop(), topBefore - height / 8);
    for (int i = 0; i < 100 && formBottom() > c.bottom; ++i)
        wheel(-120);
    EXPECT_EQ(formBottom(), c.bottom);
    wheel(-120);
    EXPECT_EQ(formBottom(), c.bottom);
    for (int i = 0; i < 100 && formTop() < 0; ++i)
        wheel(120);
    EXPECT_EQ(formTop(), 0);
    wheel(120);
    EXPECT_EQ(formTop(), 0);
    EXPECT_DOUBLE_EQ(dc.GetZoom(), zoom);
}

// Down and Up go to the item of the same name in the next or previous repeating row, found
// by its name wherever it stands in the tab order; past the first or last row nothing moves.
// The bars run over the form with a quarter inch around it. A page step moves by the
// window's height or width, line and page steps stop at the ends of the range, and a form
// without bounds leaves the bars as they were.
TEST_F(FormEntryWindow, BarsScrollOverTheFormAndStopAtItsMargin)
{
    Add<fiText>(L"Last", {500, -30000, 4000, -30700});
    auto* hbar = new wxScrollBar(top, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxSB_HORIZONTAL);
    auto* vbar = new wxScrollBar(top, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxSB_VERTICAL);
    hbar->Hide();
    vbar->Hide();
    wnd->SetScrollBars(hbar, vbar);
    wnd->SetForm(doc.get(), form->GetId(), 1, nullptr);
    wnd->ZoomToRect(WorldRect{0, 9500, 4000, 6000});  // narrower than the form
    wnd->UpdateScrollBars();
    const WorldRect b = form->GetBounds();
    const int32_t m = form->GetScale().TwipsToLu(360);
    ASSERT_GT(m, 0);
    EXPECT_EQ(vbar->GetRange(), b.top - b.bottom + 2 * m);
    EXPECT_EQ(hbar->GetRange(), b.right - b.left + 2 * m);

    SDC& dc = wnd->GetSDC();
    const RECT c = wnd->GetClientRect();
    auto scroll = [&](bool vertical, wxEventType type) {
        wxScrollBar* bar = vertical ? vbar : hbar;
        wxScrollEvent e(type, bar->GetId(), bar->GetThumbPosition(), vertical ? wxVERTICAL : wxHORIZONTAL);
        e.SetEventObject(bar);
        bar->GetEventHandler()->ProcessEvent(e);
    };
    // Where the form's top-left corner is on screen.
    auto corner = [&] { return wxPoint(dc.WorldToDeviceX(b.left), dc.WorldToDeviceY(b.top)); };
    struct Case {
        const char* what;
        bool vertical;
        wxEventType step;
        // The window's edge the steps end at, as a device coordinate of the margin's end.
        std::function<int()> margin;
        int edge;
    } cases[] = {
        {"down", true, wxEVT_SCROLL_PAGEDOWN, [&] { return dc.WorldToDeviceY(b.bottom - m); }, int(c.bottom)},
        {"up", true, wxEVT_SCROLL_PAGEUP, [&] { return dc.WorldToDeviceY(b.top + m); }, int(c.top)},
        {"right", false, wxEVT_SCROLL_LINEDOWN, [&] { return dc.WorldToDeviceX(b.right + m); }, int(c.right)},
        {"left", false, wxEVT_SCROLL_LINEUP, [&] { return dc.WorldToDeviceX(b.left - m); }, int(c.left)},
    };
    for (const Case& k : cases) {
        const bool page = k.step == wxEVT_SCROLL_PAGEDOWN || k.step == wxEVT_SCROLL_PAGEUP;
        const bool forward = k.step == wxEVT_SCROLL_PAGEDOWN || k.step == wxEVT_SCROLL_LINEDOWN;
        const wxPoint start = corner();
        scroll(k.vertical, k.step);
        const wxPoint moved = corner();
        const int by = k.vertical ? start.y - moved.y : start.x - moved.x;
        // The first step has room: a page is the window's extent, a line 10 pixels.
        EXPECT_EQ(by, (forward ? 1 : -1) * (page ? (k.vertical ? c.bottom - c.top : c.right - c.left) : 10))
            << k.what;
        wxPoint last = moved;
        for (int i = 0; i < 500; ++i) {
            scroll(k.vertical, k.step);
            if (corner() == last)
                break;
            last = corner();
        }
        EXPECT_NEAR(k.margin(), k.edge, 1) << k.what;
        scroll(k.vertical, k.step);
        EXPECT_EQ(corner(), last) << k.what << ": no step past the end";
    }

    // A form without bounds leaves the bars as they are.
    const int range = vbar->GetRange(), thumb = vbar->GetThumbPosition();
    auto* empty = new kDrawing(L"Empty", DgmScale(2, 2, 48.0, 100));
    empty->SetPropertyInt(82, 1);
    empty->AddLayer(L"Form Entry");
    doc->GetWorkbook()->Scenes().AddTail(empty);
    wnd->SetForm(doc.get(), empty->GetId(), 1, nullptr);
    EXPECT_EQ(vbar->GetRange(), range);
    EXPECT_EQ(vbar->GetThumbPosition(), thumb);
}

TEST_F(FormEntryWindow, DownAndUpStepBetweenRowsOfTheSameItem)
{
    kLayer* entry = form->FindLayer(L"Form Entry");
    auto text = [&](const wchar_t* itemName, int32_t top) {
        auto* t = Add<fiText>(itemName, {500, top, 3000, top - 400});
        t->SetPropertyInt(ItemProp::ValidationRule, 0);
        t->EnsureTextElement(form, {uint32_t(entry->GetId()), uint32_t(t->GetId())});
    };
    auto box = [&](const wchar_t* itemName, int32_t top) {
        Add<fiCBox>(itemName, {4000, top, 4700, top - 400})->SetPropertyInt(ItemProp::ValidationRule, 0);
    };
    text(L"Seat[1]", 2000);
    box(L"Belt[1]", 2000);
    text(L"Seat[2]", 1500);
    box(L"Belt[2]", 1500);
    text(L"Seat[3]", 1000);
    wnd->SetForm(doc.get(), form->GetId(), 1, nullptr);
    wxYield();
    auto at = [&](const wchar_t* itemName) { return wnd->FindEditorByName(itemName); };
    auto seat2 = [&] { return static_cast<formItem*>(entry->FindShapeByName(L"Seat[2]")); };

    // A check box being edited.
    ClickItem(L"Belt[1]");
    Key(WXK_DOWN);
    ASSERT_TRUE(WaitUntil([&] { return wnd->GetCurrentEditor() == at(L"Belt[2]"); }));
    Key(WXK_UP);
    ASSERT_TRUE(WaitUntil([&] { return wnd->GetCurrentEditor() == at(L"Belt[1]"); }));
    // A text item.
    ClickItem(L"Seat[2]");
    wnd->GetEditControl()->SelectAll();
    Type("A");
    Key(WXK_DOWN);
    ASSERT_TRUE(WaitUntil([&] { return wnd->GetCurrentEditor() == at(L"Seat[3]"); }));
    EXPECT_EQ(seat2()->GetText(), L"A");
    Key(WXK_DOWN);  // no Seat[4]
    EXPECT_EQ(wnd->GetCurrentEditor(), at(L"Seat[3]"));
    Key(WXK_UP);
    ASSERT_TRUE(WaitUntil([&] { return wnd->GetCurrentEditor() == at(L"Seat[2]"); }));
    Key(WXK_UP);
    ASSERT_TRUE(WaitUntil([&] { return wnd->GetCurrentEditor() == at(L"Seat[1]"); }));
    Key(WXK_UP);  // Seat[0] does not exist
    EXPECT_EQ(wnd->GetCurrentEditor(), at(L"Seat[1]"));
    // A name without a bracketed number stays where it is.
    ClickItem(L"Name");
    Key(WXK_DOWN);
    EXPECT_EQ(wnd->GetCurrentEditor(), at(L"Name"));
}

// Saving and the briefing take the value being typed as final before they run, and the
// edit stays open where it was.
TEST_F(FormEntryWindow, SavingCommitsTheValueBeingTypedAndKeepsTheEditOpen)
{
    for (const UINT command : {57603u, 57604u, 40049u}) {
        ClickItem(L"Name");
        const int index = wnd->GetCurrentEditor();
        wnd->GetEditControl()->SelectAll();
        Type("Jo Smith");
        ASSERT_TRUE(WaitUntil([&] { return name->GetText() == L"Jo Smith"; }));
        std::wstring label;
        ASSERT_FALSE(form->History().GetUndoLabel(label)) << command;  // typing alone records nothing
        wnd->OnCmdMsg(command, 0, nullptr, nullptr);
        wxYield();
        EXPECT_TRUE(form->History().GetUndoLabel(label)) << command;
        EXPECT_EQ(wnd->GetCurrentEditor(), index) << command;
        ASSERT_TRUE(wnd->GetEditControl()->IsShown()) << command;
        // Typing goes on in the same edit.
        Type(" x");
        ASSERT_TRUE(WaitUntil([&] { return name->GetText() == L"Jo Smith x"; })) << command;
        wnd->EndEditing();
        EXPECT_EQ(name->GetText(), L"Jo Smith x") << command;
        Undo();
        EXPECT_EQ(name->GetText(), L"old") << command;
    }
}

// The attachment metadata form does not zoom in or out (both are greyed) and fits to its
// width; the image metadata form leaves the three zooms to the image window beside it.
// Copy and Cut follow the edit's selection and Paste the clipboard while an item is edited,
// and act on the edit.
TEST_F(FormEntryWindow, CopyCutAndPasteFollowTheEditsSelectionAndTheClipboard)
{
    constexpr UINT kCopy = 57634, kCut = 57635, kPaste = 57637;
    auto enabled = [&](UINT id) {
        CCmdUI ui(id);
        ui.m_enabled = false;
        EXPECT_TRUE(wnd->OnCmdMsg(id, CN_UPDATE_COMMAND_UI, &ui, nullptr)) << id;
        return ui.m_enabled;
    };
    auto clipboardText = [] {
        wxString text;
        if (wxTheClipboard->Open()) {
            wxTextDataObject data;
            if (wxTheClipboard->GetData(data))
                text = data.GetText();
            wxTheClipboard->Close();
        }
        return text;
    };
    // With nothing being edited none of them is offered, nor reaches the form's items,
    // even with an item selected.
    form->SelectShapeByPath({uint32_t(form->FindLayer(L"Form Entry")->GetId()), uint32_t(name->GetId())},
                            wnd->GetToolContext());
    const std::vector<uint8_t> before = FormBytes();
    for (UINT id : {kCopy, kCut, kPaste}) {
        EXPECT_FALSE(enabled(id)) << id;
        EXPECT_TRUE(wnd->OnCmdMsg(id, CN_COMMAND, nullptr, nullptr)) << id;
    }
    EXPECT_EQ(FormBytes(), before);
    form->DeselectAllLayers(wnd->GetToolContext());
    ClickItem(L"Name");
    wxTextCtrl* edit = wnd->GetEditControl();
    ASSERT_TRUE(edit && edit->IsShown());
    edit->SetSelection(0, 0);
    EXPECT_FALSE(enabled(kCopy));
    EXPECT_FALSE(enabled(kCut));
    edit->SetSelection(0, 2);
    EXPECT_TRUE(enabled(kCopy));
    EXPECT_TRUE(enabled(kCut));
    ASSERT_TRUE(wnd->OnCmdMsg(kCopy, CN_COMMAND, nullptr, nullptr));
    wxYield();
    EXPECT_EQ(clipboardText(), wxString("ol"));
    EXPECT_TRUE(WaitUntil([&] { return enabled(kPaste); }));
    // A field that forbids pasting offers no Paste.
    name->ItemFlags |= ItemFlag::PreventPaste;
    EXPECT_FALSE(enabled(kPaste));
    name->ItemFlags &= ~ItemFlag::PreventPaste;
    edit->SetSelection(3, 3);
    ASSERT_TRUE(wnd->OnCmdMsg(kPaste, CN_COMMAND, nullptr, nullptr));
    EXPECT_EQ(edit->GetValue(), wxString("oldol"));
    // Data of another kind on the clipboard is nothing to paste into a field.
    if (wxTheClipboard->Open()) {
        auto* other = new wxCustomDataObject(wxDataFormat("application/x-form-entry-test"));
        other->SetData(3, "abc");
        wxTheClipboard->SetData(other);
        wxTheClipboard->Close();
    }
    EXPECT_TRUE(WaitUntil([&] { return !enabled(kPaste); }));
}

TEST_F(FormEntryWindow, MetadataFormsKeepTheirZoomOrHandItToTheImage)
{
    constexpr UINT kZoomIn = 33419, kZoomOut = 33420, kZoomFit = 33422, kZoom100 = 33423;
    wnd->SetSize(wxSize(top->GetClientSize().x, 240));
    auto* image = new ui::kDrawingEditWnd(top, 4116);
    image->SetSize(0, 300, 300, 300);
    auto* picture = new kDrawing(L"Picture", DgmScale(2, 2, 48.0, 100));
    doc->GetWorkbook()->Scenes().AddTail(picture);
    picture->AddLayer(L"Picture")->AddShape(new fiText({0, 40000, 60000, 0}, L"Large"), false);
    image->AttachDrawing(doc.get(), doc->GetWorkbook(), picture, nullptr);
    SDC& dc = wnd->GetSDC();
    auto enabled = [&](UINT id) {
        CCmdUI ui(id);
        ui.m_enabled = true;
        wnd->OnCmdMsg(id, CN_UPDATE_COMMAND_UI, &ui, nullptr);
        return ui.m_enabled;
    };

    form->SetName(L"Attachment Metadata");
    wnd->SetForm(doc.get(), form->GetId(), 1, nullptr);
    const double width = dc.GetZoom();
    EXPECT_FALSE(enabled(kZoomIn));
    EXPECT_FALSE(enabled(kZoomOut));
    for (UINT id : {kZoomIn, kZoomOut}) {
        wnd->OnCmdMsg(id, 0, nullptr, nullptr);
        EXPECT_DOUBLE_EQ(dc.GetZoom(), width) << id;
    }
    wnd->OnCmdMsg(kZoom100, 0, nullptr, nullptr);
    ASSERT_NE(dc.GetZoom(), width);
    wnd->OnCmdMsg(kZoomFit, 0, nullptr, nullptr);
    EXPECT_DOUBLE_EQ(dc.GetZoom(), width);

    form->SetName(L"Image Metadata");
    wnd->SetForm(doc.get(), form->GetId(), 1, nullptr);
    EXPECT_TRUE(enabled(kZoomIn));
    const double formZoom = dc.GetZoom();
    double imageZoom = image->GetSDC().GetZoom();
    for (UINT id : {kZoomIn, kZoomOut, kZoomFit}) {
        wnd->OnCmdMsg(id, 0, nullptr, nullptr);
        EXPECT_DOUBLE_EQ(dc.GetZoom(), formZoom) << id;
        EXPECT_NE(image->GetSDC().GetZoom(), imageZoom) << id;
        imageZoom = image->GetSDC().GetZoom();
    }
    image->DetachDrawing();
}

// Zoom to three quarters and to half of the width fit that share of the form's width from
// its top-left corner; each formset remembers the last of them and Zoom to Width, and its
// forms open at it. An empty form shows at 100 % about the origin.
TEST_F(FormEntryWindow, WidthSharesAreRememberedPerFormsetAndFormsOpenAtThem)
{
    struct : FormServices {
        CSettingsMgr settings;
        CSettingsMgr* UserSettings() override { return &settings; }
    } services;
    ui::SetFrameAppServices(&services);
    doc->SetDocProperty(1, L"C:\\Forms\\Crash Report.frm");
    SDC& dc = wnd->GetSDC();
    const RECT c = wnd->ClientRect();
    const WorldRect b = form->GetBounds();
    auto shows = [&](double share) {
        const int32_t right = b.left + int32_t(double(b.right - b.left) * share);
        return std::abs(dc.WorldToDeviceX(b.left) - (c.left + 3)) <= 2 && std::abs(dc.WorldToDeviceX(right) - (c.right - 3)) <= 2 &&
               std::abs(dc.WorldToDeviceY(b.top) - (c.top + 3)) <= 2;
    };
    auto remembered = [&] { return services.settings.GetProfileIntW(L"Visual", L"ZoomCmd_crash report", 0); };
    const struct {
        UINT command;
        double share;
    } cases[] = {{33424, 0.75}, {33425, 0.5}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.command);
        EXPECT_TRUE(wnd->OnCmdMsg(k.command, CN_COMMAND, nullptr, nullptr));
        EXPECT_TRUE(shows(k.share));
        EXPECT_EQ(remembered(), int(k.command));
        wnd->SetForm(doc.get(), form->GetId(), 1, nullptr);
        EXPECT_TRUE(shows(k.share));
    }
    // Any other value opens the form at its width, which is remembered then.
    services.settings.WriteProfileInt(L"Visual", L"ZoomCmd_crash report", 33423);
    wnd->SetForm(doc.get(), form->GetId(), 1, nullptr);
    EXPECT_EQ(remembered(), 33421);
    EXPECT_TRUE(wnd->OnCmdMsg(33424, CN_COMMAND, nullptr, nullptr));
    EXPECT_TRUE(wnd->OnCmdMsg(33421, CN_COMMAND, nullptr, nullptr));
    EXPECT_EQ(remembered(), 33421);
    // Zoom In and Zoom to 100% leave it as it is.
    for (UINT other : {33419u, 33423u}) {
        EXPECT_TRUE(wnd->OnCmdMsg(other, CN_COMMAND, nullptr, nullptr));
        EXPECT_EQ(remembered(), 33421) << other;
    }
    // Lasso Zoom's button keeps what the frame shows, and the form runs no lasso tool.
    for (const bool shown : {false, true}) {
        CCmdUI ui(33810);
        ui.m_enabled = shown;
        ui.m_check = shown ? 1 : 0;
        EXPECT_TRUE(wnd->OnCmdMsg(33810, CN_UPDATE_COMMAND_UI, &ui, nullptr));
        EXPECT_EQ(ui.m_enabled, shown);
        EXPECT_EQ(ui.m_check, shown ? 1 : 0);
    }
    EXPECT_FALSE(wnd->OnCmdMsg(33810, CN_COMMAND, nullptr, nullptr));
    EXPECT_FALSE(form->Qry_HasActiveTool());
    // A case without a formset file remembers nothing.
    doc->SetDocProperty(1, L"");
    EXPECT_TRUE(wnd->OnCmdMsg(33424, CN_COMMAND, nullptr, nullptr));
    EXPECT_EQ(remembered(), 33421);
    // An empty form.
    auto* empty = new kDrawing(L"Blank", DgmScale(2, 2, 48.0, 100));
    empty->SetPropertyInt(82, 1);
    empty->AddLayer(L"Form Entry");
    doc->GetWorkbook()->Scenes().AddTail(empty);
    wnd->SetForm(doc.get(), empty->GetId(), 1, nullptr);
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        EXPECT_DOUBLE_EQ(dc.GetZoom(), 1.0);
        EXPECT_EQ(dc.WorldToDeviceX(0), (c.left + c.right) / 2);
        EXPECT_EQ(dc.WorldToDeviceY(0), (c.top + c.bottom) / 2);
        wnd->ZoomToWidthFraction(0.5);
    }
    ui::SetFrameAppServices(nullptr);
}

// Zoom to Width fills the window with the form's width and keeps its top at the top;
// it does not centre the form as a diagram is centred.
TEST_F(FormEntryWindow, ZoomToWidthKeepsTheFormsTopAtTheWindowsTop)
{
    SDC& dc = wnd->GetSDC();
    const RECT c = wnd->ClientRect();
    const WorldRect b = form->GetBounds();
    // The form starts a few pixels below the window's top (not in the middle of the
    // window's height) and spans its width.
    auto atWidthFromTop = [&] {
        const int top = dc.WorldToDeviceY(b.top), left = dc.WorldToDeviceX(b.left), right = dc.WorldToDeviceX(b.right);
        return top >= c.top && top <= c.top + 20 && std::abs(left - c.left) <= 8 && std::abs(right - c.right) <= 8;
    };
    for (UINT first : {33420u, 33423u}) {
        SCOPED_TRACE(first);
        EXPECT_TRUE(wnd->OnCmdMsg(first, CN_COMMAND, nullptr, nullptr));
        EXPECT_TRUE(wnd->OnCmdMsg(33421, CN_COMMAND, nullptr, nullptr));
        EXPECT_TRUE(atWidthFromTop()) << dc.WorldToDeviceY(b.top);
    }
}

// An editor that cannot take the focus hands it to the next one that can, wrapping round
// to the first; Tab past the last and Shift+Tab before the first still end the page.
TEST_F(FormEntryWindow, ActivationWrapsWhileTabEndsThePage)
{
    std::vector<bool> pages;
    wnd->onPageEnd = [&](bool next) { pages.push_back(next); };
    const int run = wnd->FindEditorByName(L"Run"), first = wnd->FindEditorByName(L"Name");
    const int command = wnd->FindEditorByName(L"Command");
    ASSERT_EQ(run, wnd->GetEditorCount() - 1);
    EXPECT_EQ(wnd->FindFocusableEditor(run, true), first);
    EXPECT_EQ(wnd->FindFocusableEditor(-1, false), command);
    EXPECT_EQ(wnd->FindFocusableEditor(wnd->GetEditorCount(), true), first);
    ASSERT_TRUE(wnd->ActivateEditor(run));
    EXPECT_EQ(wnd->GetCurrentEditor(), first);
    // An index past the editors changes nothing.
    EXPECT_FALSE(wnd->ActivateEditor(wnd->GetEditorCount()));
    EXPECT_EQ(wnd->GetCurrentEditor(), first);

    ASSERT_TRUE(wnd->ActivateEditor(command));
    wnd->MoveFocus(false);
    EXPECT_EQ(pages, std::vector<bool>{true});
    EXPECT_EQ(wnd->GetCurrentEditor(), -1);
    ASSERT_TRUE(wnd->ActivateEditor(first));
    wnd->MoveFocus(true);
    EXPECT_EQ(pages, (std::vector<bool>{true, false}));
    // With no item being edited, Shift+Tab begins at the first item too.
    ASSERT_EQ(wnd->GetCurrentEditor(), -1);
    wnd->MoveFocus(true);
    EXPECT_EQ(wnd->GetCurrentEditor(), first);
    wnd->onPageEnd = nullptr;
}

// Activation scrolls an item into view only as far as it needs: one below the window ends
// at the bottom (or the page moves up a third of the window), the first item brings the
// page's top, one in view stays where it is; a page narrower than the window moves to 3
// pixels from the left edge. A click that scrolled is not handed on.
TEST_F(FormEntryWindow, ActivationScrollsAsLittleAsTheItemNeeds)
{
    // A heading above the first item: the page begins above it.
    AddEntryLayers(*form);
    form->FindLayer(L"Form Lines")->AddShape(new fiText(WorldRect{500, 10300, 6000, 9800}, L"Heading"), false);
    // A note taller than the window at the page's end.
    Add<fiText>(L"Note", {500, 2000, 6000, -2000})->SetPropertyInt(ItemProp::ValidationRule, 0);
    top->Bind(wxEVT_SIZE, [](wxSizeEvent&) {});
    wnd->SetSize(wxSize(top->GetClientSize().x, 240));
    wnd->SetForm(doc.get(), form->GetId(), 1, nullptr);
    wxYield();
    SDC& dc = wnd->GetSDC();
    const WorldRect b = form->GetBounds();
    ASSERT_EQ(b.top, 10301);
    RECT c = wnd->GetClientRect();
    c.top += 3, c.bottom -= 3;
    const int height = int(c.bottom - c.top), half = wxSystemSettings::GetMetric(wxSYS_HSCROLL_Y, wnd) / 2;
    auto pageTop = [&] { return std::min(dc.WorldToDeviceY(b.top), dc.WorldToDeviceY(b.bottom)); };
    auto pageBottom = [&] { return std::max(dc.WorldToDeviceY(b.top), dc.WorldToDeviceY(b.bottom)); };
    auto pageLeft = [&] { return std::min(dc.WorldToDeviceX(b.left), dc.WorldToDeviceX(b.right)); };
    const int name = wnd->FindEditorByName(L"Name"), lat = wnd->FindEditorByName(L"Lat");
    const int grid = wnd->FindEditorByName(L"Grid"), count = wnd->FindEditorByName(L"Count");
    ASSERT_EQ(name, 0);
    ASSERT_GT(wnd->EditorRect(grid).bottom + half, c.bottom);

    for (int target : {lat, grid}) {
        const RECT before = wnd->EditorRect(target);
        if (before.bottom + half <= c.bottom)
            continue;  // already in view after the last step
        const int wanted = std::max(int(before.bottom + half - c.bottom), std::min(height / 3, pageBottom() - int(c.bottom)));
        ASSERT_TRUE(wnd->ActivateEditor(target));
        EXPECT_EQ(wnd->EditorRect(target).top, before.top - wanted) << target;
        EXPECT_LE(wnd->EditorRect(target).bottom + half, c.bottom) << target;
        EXPECT_GT(wnd->EditorRect(target).top, c.top + height / 3) << target;  // not pulled to the top
    }
    const RECT still = wnd->EditorRect(grid);
    ASSERT_TRUE(wnd->ActivateEditor(grid));
    EXPECT_EQ(wnd->EditorRect(grid).top, still.top);  // in view: no scroll

    // The tall note: its top comes to the window's top and its edit stops a scroll arrow
    // short of the window's height.
    const int note = wnd->FindEditorByName(L"Note");
    ASSERT_GT(wnd->EditorRect(note).bottom - wnd->EditorRect(note).top, height);
    ASSERT_TRUE(wnd->ActivateEditor(note));
    EXPECT_EQ(wnd->EditorRect(note).top - half, c.top);
    ASSERT_TRUE(wnd->GetEditControl() && wnd->GetEditControl()->IsShown());
    EXPECT_EQ(wnd->GetEditControl()->GetSize().y, height - wxSystemSettings::GetMetric(wxSYS_VSCROLL_ARROW_Y, wnd) + 4);
    ASSERT_TRUE(wnd->ActivateEditor(grid));

    ASSERT_LT(wnd->EditorRect(name).top, c.top);
    ASSERT_TRUE(wnd->ActivateEditor(name));
    EXPECT_EQ(pageTop(), c.top);
    EXPECT_GT(wnd->EditorRect(name).top, c.top + 10);  // the heading shows above it

    // Twice the page's width across the window: the page is narrower than the window. Moved
    // off the left edge, an item in view brings it back to 3 pixels, without scrolling up or
    // down.
    wnd->ZoomToWidthFraction(2.0);
    wnd->ScrollBy(40 + 3 - pageLeft(), 0);
    ASSERT_EQ(pageLeft(), 43);
    const int countTop = wnd->EditorRect(count).top;
    ASSERT_TRUE(wnd->ActivateEditor(count));
    EXPECT_EQ(pageLeft(), 3);
    EXPECT_EQ(wnd->EditorRect(count).top, countTop);
}

// The edit takes the field's alignment and case: it is made again when they change, and
// the letters of an upper-case or lower-case field turn as they are typed.
TEST_F(FormEntryWindow, TheEditFollowsTheFieldsAlignmentAndCase)
{
    fiText* lat = static_cast<fiText*>(form->FindLayer(L"Form Entry")->FindShapeByName(L"Lat"));
    ASSERT_TRUE(name->GetTextElement() && lat);
    name->GetTextElement()->AlignHorz = 2;
    when->SetPropertyInt(ItemProp::TextCase, 1);
    lat->SetPropertyInt(ItemProp::TextCase, 2);
    wnd->SetForm(doc.get(), form->GetId(), 1, nullptr);
    wxYield();
    ClickItem(L"Name");
    EXPECT_TRUE(wnd->GetEditControl()->HasFlag(wxTE_RIGHT));
    ClickItem(L"Count");
    EXPECT_FALSE(wnd->GetEditControl()->HasFlag(wxTE_RIGHT));
    ClickItem(L"When");
    Type("ab");
    ASSERT_TRUE(WaitUntil([&] { return when->GetText() == L"AB"; })) << wxString(when->GetText());
    ClickItem(L"Lat");
    Type("CD");
    ASSERT_TRUE(WaitUntil([&] { return lat->GetText() == L"cd"; })) << wxString(lat->GetText());
}

TEST_F(FormEntryWindow, CheckBoxTicksByClickAndSpace)
{
    const std::vector<uint8_t> before = FormBytes();
    ClickItem(L"Injured");
    ASSERT_TRUE(WaitUntil([&] { return injured->IsChecked(); }));
    const std::vector<uint8_t> ticked = FormBytes();
    // Space on the focused box clears it again; Tab moves on.
    Key(WXK_SPACE);
    ASSERT_TRUE(WaitUntil([&] { return !injured->IsChecked(); }));
    Key(WXK_TAB);
    ASSERT_TRUE(WaitUntil([&] { return wnd->GetCurrentEditor() == wnd->FindEditorByName(L"Colour"); }));
    Undo();
    EXPECT_TRUE(injured->IsChecked());
    EXPECT_EQ(FormBytes(), ticked);
    Undo();
    EXPECT_FALSE(injured->IsChecked());
    EXPECT_EQ(FormBytes(), before);
}

// Read-only items and items showing another item's value are never edited: a click on
// them begins nothing and Tab steps over them. The printed page number has no editor.
TEST_F(FormEntryWindow, ReadOnlyAndLinkedItemsAreNeverBegun)
{
    count->ItemFlags |= ItemFlag::ReadOnly;
    injured->ItemFlags |= ItemFlag::ReadOnly;
    colour->SetProperty(ItemProp::LinkItem, L"Name");
    Add<fiText>(L"printPageNumber", {5500, 7500, 7500, 6800});
    wnd->SetForm(doc.get(), form->GetId(), 1, nullptr);
    EXPECT_EQ(wnd->FindEditorByName(L"printPageNumber"), -1);
    for (const wchar_t* itemName : {L"Count", L"Injured", L"Colour"}) {
        SCOPED_TRACE(itemName);
        ClickItem(itemName, false);
        EXPECT_EQ(wnd->GetCurrentEditor(), -1);
        EXPECT_FALSE(wnd->GetEditControl() && wnd->GetEditControl()->IsShown());
    }
    EXPECT_FALSE(injured->IsChecked());
    ClickItem(L"Name");
    Key(WXK_TAB);
    ASSERT_TRUE(WaitUntil([&] { return wnd->GetCurrentEditor() == wnd->FindEditorByName(L"When"); }));
}

// The pointer shows an item's own cursor only over items that can be edited.
TEST_F(FormEntryWindow, ReadOnlyAndLinkedItemsKeepTheArrowCursor)
{
    count->ItemFlags |= ItemFlag::ReadOnly;
    colour->SetProperty(ItemProp::LinkItem, L"Name");
    wnd->SetForm(doc.get(), form->GetId(), 1, nullptr);
    const struct {
        const wchar_t* item;
        bool ownCursor;
    } cases[] = {{L"Name", true}, {L"Count", false}, {L"When", true}, {L"Colour", false}, {L"Name", true}};
    wxUIActionSimulator sim;
    for (const auto& k : cases) {
        SCOPED_TRACE(k.item);
        const RECT r = wnd->EditorRect(wnd->FindEditorByName(k.item));
        sim.MouseMove(wnd->ClientToScreen(wxPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2)));
        EXPECT_TRUE(WaitUntil([&] { return wnd->GetCursor().IsOk() == k.ownCursor; }));
    }
}

// An open calendar closes when the form is resized or zoomed: it would no longer sit at
// its button.
TEST_F(FormEntryWindow, AnOpenCalendarClosesWhenTheFormIsResizedOrZoomed)
{
    const struct {
        const char* what;
        std::function<void()> act;
    } cases[] = {
        {"resize", [&] { wnd->SetSize(wnd->GetSize() - wxSize(0, 60)); }},
        {"zoom to 100%", [&] { wnd->OnCmdMsg(33423, CN_COMMAND, nullptr, nullptr); }},
        {"zoom out", [&] { wnd->OnCmdMsg(33420, CN_COMMAND, nullptr, nullptr); }},
        {"three quarters", [&] { wnd->OnCmdMsg(33424, CN_COMMAND, nullptr, nullptr); }},
        {"width", [&] { wnd->OnCmdMsg(33421, CN_COMMAND, nullptr, nullptr); }},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        ClickItem(L"Pick");
        ASSERT_TRUE(WaitUntil([&] { return wnd->GetCalendar() && wnd->GetCalendar()->IsShown(); }));
        k.act();
        EXPECT_TRUE(WaitUntil([&] { return !wnd->GetCalendar()->IsShown(); }));
        wnd->GetCalendar()->Hide();
        // Back to the width, so that the button lies where the next click finds it.
        wnd->OnCmdMsg(33421, CN_COMMAND, nullptr, nullptr);
        wxYield();
    }
}

// With the annotation option on, "lat|lon" typed into an item named MGRS ends with the
// point's grid reference; without a bar, or with the option off, the text stays as typed.
TEST_F(FormEntryWindow, AnMgrsItemGainsTheGridReferenceOfItsPoint)
{
    auto* added = Add<fiText>(L"mgrs", {5500, 7500, 7500, 6800});
    added->SetPropertyInt(ItemProp::ValidationRule, 0);
    kLayer* entry = form->FindLayer(L"Form Entry");
    added->EnsureTextElement(form, {uint32_t(entry->GetId()), uint32_t(added->GetId())});
    wnd->SetForm(doc.get(), form->GetId(), 1, nullptr);
    auto* item = dynamic_cast<fiText*>(wnd->ItemOf(wnd->FindEditorByName(L"MGRS")));
    ASSERT_TRUE(item);
    struct Restore {
        ~Restore() { SetSheetAnnotationSwitch({}); }
    } restore;
    struct Case {
        bool option;
        const wchar_t* typed;
        const wchar_t* kept;  // the first two fields as written
        bool gridded;
    };
    const Case cases[] = {
        {true, L"38.8977|-77.0365", L"38.8977|-77.0365|", true},
        {true, L"38.8977|-77.0365|old", L"38.8977|-77.0365|", true},
        {true, L"north|west", L"north|west|", false},
        {true, L"38.8977 -77.0365", L"38.8977 -77.0365", false},
        {false, L"38.8977|-77.0365", L"38.8977|-77.0365", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Unicode::ToUtf8(c.typed));
        SetSheetAnnotationSwitch([on = c.option] { return on; });
        ClickItem(L"mgrs");
        wnd->GetEditControl()->ChangeValue(c.typed);
        Key(WXK_TAB);
        ASSERT_TRUE(WaitUntil([&] { return wnd->GetCurrentEditor() != wnd->FindEditorByName(L"mgrs"); }));
        const std::wstring text = item->GetText();
        ASSERT_EQ(text.substr(0, std::wcslen(c.kept)), c.kept);
        const std::wstring grid = text.substr(std::wcslen(c.kept));
        if (!c.gridded) {
            EXPECT_EQ(grid, L"");
            continue;
        }
        double lat = 0, lon = 0;
        ASSERT_EQ(GeoMgrs::MgrsToGeodetic(Unicode::ToUtf8(grid), lat, lon), GeoMgrs::MgrsError::None) << grid.size();
        EXPECT_EQ(grid.size(), 15u);  // zone, band, square and 5 + 5 digits
        EXPECT_NEAR(lat * 180 / 3.14159265358979323846, 38.8977, 2e-5);
        EXPECT_NEAR(lon * 180 / 3.14159265358979323846, -77.0365, 2e-5);
    }
}

// Arrows on a focused check box: Left and Right step to the previous and next item, Down
// and Up to the same box one row below or above; a box without a row number stays.
TEST_F(FormEntryWindow, ArrowsOnACheckBoxMoveBetweenItemsAndRows)
{
    for (int i = 1; i <= 2; ++i)
        Add<fiCBox>(L"Seen[" + std::to_wstring(i) + L"]", {5500, 7500 - 800 * i, 6200, 6800 - 800 * i})
            ->SetPropertyInt(ItemProp::ValidationRule, 0);
    // A combo holding a row of its list opens no list that would take the next click.
    colour->SetProperty(ItemProp::ComboValueCode, L"R1");
    colour->SetProperty(ItemProp::ComboValueText, L"Red");
    wnd->SetForm(doc.get(), form->GetId(), 1, nullptr);
    auto current = [&] {
        feItem* e = wnd->GetEditor(wnd->GetCurrentEditor());
        return e ? e->itemName : std::wstring();
    };
    const struct {
        const wchar_t* from;
        int key;
        const wchar_t* to;
    } steps[] = {
        {L"Injured", WXK_RIGHT, L"Colour"}, {L"Injured", WXK_LEFT, L"Count"}, {L"Injured", WXK_DOWN, L"Injured"},
        {L"Seen[1]", WXK_DOWN, L"Seen[2]"}, {L"Seen[2]", WXK_UP, L"Seen[1]"},   {L"Seen[1]", WXK_UP, L"Seen[1]"},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(Unicode::ToUtf8(std::wstring(step.from) + L" " + std::to_wstring(step.key)));
        ClickItem(step.from);
        Key(step.key);
        wxYield();
        ASSERT_TRUE(WaitUntil([&] { return current() == step.to; })) << Unicode::ToUtf8(current());
    }
}

// A check box clicked while a text item is edited stays the current item once the edit's
// focus loss has been handled: Space then clears it again.
TEST_F(FormEntryWindow, ACheckBoxClickedFromATextEditKeepsTheFocus)
{
    ClickItem(L"Name");
    ClickItem(L"Injured");
    ASSERT_TRUE(WaitUntil([&] { return injured->IsChecked(); }));
    for (int i = 0; i < 5; ++i)
        wxYield();
    EXPECT_EQ(wnd->GetCurrentEditor(), wnd->FindEditorByName(L"Injured"));
    Key(WXK_SPACE);
    EXPECT_TRUE(WaitUntil([&] { return !injured->IsChecked(); }));
}

// A mouse-responsive image is edited as the drawing's selection: a click selects it,
// and ending its edit (a click on another item) clears the selection again.
TEST_F(FormEntryWindow, AResponsiveImageIsSelectedWhileItIsEdited)
{
    auto* photo = Add<fiEvidLink>(L"Photo", {5500, 7500, 7500, 6000});
    photo->ItemFlags |= ItemFlag::MouseResponsive;
    wnd->SetForm(doc.get(), form->GetId(), 1, nullptr);
    const kShapeManager& shapes = form->FindLayer(L"Form Entry")->GetShapes();
    ClickItem(L"Photo");
    EXPECT_TRUE(shapes.IsSelected(photo->GetId()));
    ClickItem(L"Name");
    EXPECT_TRUE(shapes.Selection().empty());
}

// Whatever of the form a click left selected (a read-only item, a shape of another layer)
// is no longer selected once an item is edited, whichever way the edit begins.
TEST_F(FormEntryWindow, EditingAnItemClearsTheFormsSelection)
{
    AddEntryLayers(*form);
    kLayer* lines = form->FindLayer(L"Form Lines");
    kLayer* entry = form->FindLayer(L"Form Entry");
    auto* heading = new fiText(WorldRect{500, 10300, 6000, 9800}, L"Heading");
    lines->AddShape(heading, false);
    count->ItemFlags |= ItemFlag::ReadOnly;
    wnd->SetForm(doc.get(), form->GetId(), 1, nullptr);
    auto selectBoth = [&] {
        lines->SelectPath({uint32_t(lines->GetId()), uint32_t(heading->GetId())}, 0, wnd->GetToolContext());
        entry->SelectPath({uint32_t(entry->GetId()), uint32_t(count->GetId())}, 0, wnd->GetToolContext());
        ASSERT_FALSE(lines->GetShapes().Selection().empty());
        ASSERT_FALSE(entry->GetShapes().Selection().empty());
    };
    const struct {
        const char* how;
        std::function<void()> begin;
        const wchar_t* edited;
    } cases[] = {
        {"click", [&] { ClickItem(L"Name"); }, L"Name"},
        {"tab", [&] { wnd->MoveFocus(false); }, L"Injured"},
        {"activation", [&] { wnd->ActivateEditor(wnd->FindEditorByName(L"Colour")); }, L"Colour"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        selectBoth();
        c.begin();
        ASSERT_EQ(wnd->GetCurrentEditor(), wnd->FindEditorByName(c.edited));
        EXPECT_TRUE(lines->GetShapes().Selection().empty());
        EXPECT_TRUE(entry->GetShapes().Selection().empty());
    }
}

// A check box's edit ends when the focus goes to a window outside the form; a click on the
// box's own window keeps it.
TEST_F(FormEntryWindow, ACheckBoxEditEndsWhenTheFocusLeavesTheForm)
{
    wnd->SetSize(top->GetClientSize().x, top->GetClientSize().y - 30);
    auto* outside = new wxTextCtrl(top, wxID_ANY, "", wxPoint(0, top->GetClientSize().y - 25), wxSize(80, 25));
    ClickItem(L"Injured");
    for (int i = 0; i < 5; ++i)
        wxYield();
    ASSERT_EQ(wnd->GetCurrentEditor(), wnd->FindEditorByName(L"Injured"));
    outside->SetFocus();
    EXPECT_TRUE(WaitUntil([&] { return wnd->GetCurrentEditor() == -1; }));
}

// The window's two focus controls: the check-box holder (1002, its own window class) and
// the viewports' button (1004). Both wait hidden at (0, 0, 25, 25); an item being edited
// has its control over it with the focus, and ending the edit hides it again.
TEST_F(FormEntryWindow, CheckBoxesAndViewportsTakeTheFocusInControlsOfTheirOwn)
{
    Add<fiRichText>(L"Notes", {500, 2100, 4000, 1400})->SetPropertyInt(ItemProp::ValidationRule, 0);
    wnd->SetForm(doc.get(), form->GetId(), 1, nullptr);
    wxWindow* holder = wnd->FindWindow(1002);
    wxWindow* button = wnd->FindWindow(1004);
    ASSERT_TRUE(holder && button);
    EXPECT_EQ(holder->GetName(), "KFORMCTRLCHECKBOX");
    for (wxWindow* w : {holder, button}) {
        EXPECT_EQ(w->GetParent(), wnd);
        EXPECT_FALSE(w->IsShown());
        EXPECT_EQ(w->GetRect(), wxRect(0, 0, 25, 25));
    }
    const struct {
        const wchar_t* item;
        int control;
    } cases[] = {{L"Injured", 1002}, {L"Notes", 1004}};
    for (const auto& c : cases) {
        SCOPED_TRACE(Unicode::ToUtf8(c.item));
        ClickItem(c.item);
        wxWindow* control = wnd->FindWindow(c.control);
        const RECT r = wnd->EditorRect(wnd->FindEditorByName(c.item));
        ASSERT_TRUE(WaitUntil([&] { return wxWindow::FindFocus() == control; }));
        EXPECT_TRUE(control->IsShown());
        EXPECT_EQ(control->GetRect(), wxRect(r.left, r.top, r.right - r.left, r.bottom - r.top));
        ClickItem(L"Name");
        EXPECT_FALSE(control->IsShown());
    }
}

// The keys on a focus control and its focus loss reach the window as posted messages
// carrying the editor's index and the editor: 1753 next, 1754 previous, 1755 one row down,
// 1756 one row up, 1752 the edit ended.
TEST_F(FormEntryWindow, FocusControlsPostTheirKeysAndFocusLossToTheWindow)
{
    auto* outside = new wxTextCtrl(top, wxID_ANY, "", wxPoint(0, 0), wxSize(80, 25));
    Add<fiRichText>(L"Notes", {500, 2100, 4000, 1400})->SetPropertyInt(ItemProp::ValidationRule, 0);
    wnd->SetForm(doc.get(), form->GetId(), 1, nullptr);
    const struct {
        const wchar_t* item;
        int key;
        bool shift;
        UINT message;  // 0: none
    } cases[] = {
        {L"Injured", WXK_TAB, false, 1753},   {L"Injured", WXK_TAB, true, 1754},   {L"Injured", WXK_RETURN, false, 1753},
        {L"Injured", WXK_RETURN, true, 1754}, {L"Injured", WXK_LEFT, false, 1754}, {L"Injured", WXK_RIGHT, false, 1753},
        {L"Injured", WXK_UP, false, 1756},    {L"Injured", WXK_DOWN, false, 1755}, {L"Injured", 'A', false, 0},
        {L"Notes", WXK_TAB, false, 1753},     {L"Notes", WXK_RETURN, true, 1754},  {L"Notes", WXK_DOWN, false, 0},
    };
    const WinHandle entry = wnd->GetSafeHandle();
    for (const auto& c : cases) {
        SCOPED_TRACE(Unicode::ToUtf8(std::wstring(c.item) + L" " + std::to_wstring(c.key) +
                                     (c.shift ? L" shift" : L"")));
        ClickItem(c.item);
        const int index = wnd->FindEditorByName(c.item);
        wxWindow* control = wxWindow::FindFocus();
        ASSERT_TRUE(control && control->GetParent() == wnd && control != wnd);
        wxKeyEvent key(wxEVT_KEY_DOWN);
        key.m_keyCode = c.key;
        key.m_shiftDown = c.shift;
        key.SetEventObject(control);
        control->GetEventHandler()->ProcessEvent(key);
        for (UINT m = 1752; m <= 1756; ++m) {
            WPARAM w = 0;
            LPARAM l = 0;
            const bool posted = TakeLastMessage(entry, m, w, l);
            EXPECT_EQ(posted, m == c.message) << m;
            if (posted) {
                EXPECT_EQ(int(w), index);
                EXPECT_EQ(l, LPARAM(wnd->GetEditor(index)));
            }
        }
        // The item is still edited: the messages were taken before the window saw them.
        EXPECT_EQ(wnd->GetCurrentEditor(), index);
        EXPECT_EQ(wxWindow::FindFocus(), control);
    }
    for (const wchar_t* item : {L"Injured", L"Notes"}) {
        SCOPED_TRACE(Unicode::ToUtf8(item));
        ClickItem(item);
        const int index = wnd->FindEditorByName(item);
        wxWindow* control = wxWindow::FindFocus();
        ASSERT_TRUE(control && control->GetParent() == wnd && control != wnd);
        outside->SetFocus();
        WPARAM w = 0;
        LPARAM l = 0;
        ASSERT_TRUE(WaitUntil([&] { return TakeLastMessage(entry, 1752, w, l) || wnd->GetCurrentEditor() < 0; }));
        EXPECT_EQ(int(w), index);
        EXPECT_EQ(l, LPARAM(wnd->GetEditor(index)));
    }
}

// A rich-text field takes the focus by Tab without opening; Space or a click opens it,
// Enter moves on.
TEST_F(FormEntryWindow, ARichTextFieldIsReachedByTabAndOpenedBySpaceOrClick)
{
    auto* notes = Add<fiRichText>(L"Notes", {500, 2100, 4000, 1400});
    notes->SetPropertyInt(ItemProp::ValidationRule, 0);
    wnd->SetForm(doc.get(), form->GetId(), 1, nullptr);
    const int index = wnd->FindEditorByName(L"Notes");
    ASSERT_GE(index, 0);
    std::vector<int> opened;
    wnd->onOpenViewport = [&](int i) { opened.push_back(i); };
    ClickItem(L"Command");  // the last field before the new one in tab order
    Key(WXK_TAB);
    ASSERT_TRUE(WaitUntil([&] { return wnd->GetCurrentEditor() == index; }));
    EXPECT_TRUE(opened.empty());
    Key(WXK_SPACE);
    ASSERT_TRUE(WaitUntil([&] { return opened.size() == 1; }));
    Key(WXK_RETURN);
    ASSERT_TRUE(WaitUntil([&] { return wnd->GetCurrentEditor() != index; }));
    ClickItem(L"Notes");
    ASSERT_TRUE(WaitUntil([&] { return opened.size() == 2; }));
    EXPECT_EQ(opened, (std::vector<int>{index, index}));
    wnd->onOpenViewport = nullptr;
}

// A frame that keeps the views it is asked to show by name (message 1748).
struct ViewRequestFrame : wxFrame, CMsgTarget {
    ViewRequestFrame() : wxFrame(nullptr, wxID_ANY, "form entry", wxPoint(0, 0), wxSize(700, 900)) {}
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam, MsgPayload* payload) override
    {
        if (auto* text = dynamic_cast<ValuePayload<std::wstring>*>(payload); text && msg == 1748)
            requests.emplace_back(int(wParam), text->value);
        return CMsgTarget::WindowProc(msg, wParam, lParam, payload);
    }
    std::vector<std::pair<int, std::wstring>> requests;
};

// A click on a diagram view asks the frame for its linked scene at the item's view key, a
// click on a rich-text field for the field; a view whose scene is missing asks nothing.
TEST_F(FormEntryWindow, ViewportsAskTheFrameForTheirLinkedViews)
{
    auto* sketch = new kDrawing(L"Crash sketch", DgmScale(2, 2, 48.0, 100));
    doc->GetWorkbook()->Scenes().AddTail(sketch);
    auto* view = Add<fiDrView>(L"Sketch", {500, 2100, 3000, 1400});
    view->SetProperty(ItemProp::LinkScene, L"Crash sketch");
    view->SetPropertyInt(DrViewProp::ViewKey, 3);
    Add<fiDrView>(L"Lost", {3500, 2100, 6000, 1400})->SetProperty(ItemProp::LinkScene, L"Nowhere");
    auto* notes = Add<fiRichText>(L"Notes", {500, 1200, 4000, 500});
    for (formItem* i : std::initializer_list<formItem*>{view, notes})
        i->SetPropertyInt(ItemProp::ValidationRule, 0);
    top->Destroy();
    auto* frame = new ViewRequestFrame;
    top = frame;
    wnd = new ui::kWndFormEntry(top, wxID_ANY);
    top->Show();
    ASSERT_TRUE(WaitUntil([&] { return top->IsShownOnScreen(); }));
    wnd->SetSize(top->GetClientSize());
    wnd->SetForm(doc.get(), form->GetId(), 0, nullptr);
    std::vector<int> hosted;
    wnd->onOpenViewport = [&](int i) { hosted.push_back(i); };
    const std::wstring page = L"\"parentName\":\"Page 1\",\"parentID\":\"" + std::to_wstring(form->GetId()) + L"\"";
    ClickItem(L"Sketch");
    ASSERT_TRUE(WaitUntil([&] { return frame->requests.size() == 1; }));
    EXPECT_EQ(frame->requests[0].first, 16);
    EXPECT_EQ(frame->requests[0].second, L"{" + page + L",\"objectName\":\"Crash sketch\",\"objectID\":\"" +
                                              std::to_wstring(sketch->GetId()) + L"\",\"viewKey\":3}");
    ClickItem(L"Lost");
    ClickItem(L"Notes");
    ASSERT_TRUE(WaitUntil([&] { return frame->requests.size() == 2; }));
    EXPECT_EQ(frame->requests[1].first, 32);
    EXPECT_EQ(frame->requests[1].second, L"{" + page + L",\"objectName\":\"Notes\",\"objectID\":\"" +
                                              std::to_wstring(notes->GetId()) + L"\"}");
    // The host hears only of the view that asked the frame nothing.
    EXPECT_EQ(hosted, std::vector<int>{wnd->FindEditorByName(L"Lost")});
    wnd->onOpenViewport = nullptr;
}

// The check box being edited is drawn on the active background with its focus mark, a
// blue line 3 pixels off the item (the mark was drawn in world units and never showed).
TEST_F(FormEntryWindow, TheCheckBoxBeingEditedShowsTheActiveBackground)
{
    ClickItem(L"Injured");
    ASSERT_TRUE(WaitUntil([&] { return injured->IsChecked(); }));
    const RECT r = wnd->EditorRect(wnd->FindEditorByName(L"Injured"));
    // A point inside the box off its outline and off the two strokes of the X.
    const wxPoint inside((r.left + r.right) / 2, r.top + (r.bottom - r.top) / 5);
    const wxColour active(0xFF, 0xFF, 0xE1);  // the default FormItemBgActive, 0xE1FFFF
    auto shownAt = [&](const wxPoint& p) {
        wnd->Refresh();
        wnd->Update();
        wxYield();
        const wxImage im = ui::test::golden::Grab(top);
        const wxPoint at = wnd->ClientToScreen(p) - top->GetScreenPosition();
        return wxColour(im.GetRed(at.x, at.y), im.GetGreen(at.x, at.y), im.GetBlue(at.x, at.y));
    };
    ASSERT_TRUE(WaitUntil([&] { return shownAt(inside) == active; })) << shownAt(inside).GetAsString(wxC2S_HTML_SYNTAX);
    // The focus mark: a blue line 3 pixels off each edge, nothing between it and the item.
    const int midX = (r.left + r.right) / 2, midY = (r.top + r.bottom) / 2;
    const wxString blue = "#0000FF";
    for (const wxPoint& p : {wxPoint(r.left - 3, midY), wxPoint(r.right + 2, midY), wxPoint(midX, r.top - 3),
                             wxPoint(midX, r.bottom + 2)})
        EXPECT_EQ(shownAt(p).GetAsString(wxC2S_HTML_SYNTAX), blue) << p.x << "," << p.y;
    for (const wxPoint& p : {wxPoint(r.left - 2, midY), wxPoint(r.left - 1, midY), wxPoint(midX, r.top - 2),
                             wxPoint(midX, r.bottom + 1)})
        EXPECT_NE(shownAt(p).GetAsString(wxC2S_HTML_SYNTAX), blue) << p.x << "," << p.y;
    // Another item taking the input: the box is drawn as every other box again.
    ClickItem(L"Name");
    ASSERT_TRUE(WaitUntil([&] { return shownAt(inside) != active; }));
}

TEST_F(FormEntryWindow, ComboCompletesAndPicksFromItsList)
{
    ClickItem(L"Colour");
    ASSERT_TRUE(wnd->IsDropDownShown());  // no value yet: the list opens
    ASSERT_EQ(wnd->GetDropList()->GetItemCount(), 3);
    Type("ro");
    ASSERT_TRUE(WaitUntil([&] { return wnd->GetEditControl()->GetValue() == "Rose"; }));
    long from = 0, to = 0;
    wnd->GetEditControl()->GetSelection(&from, &to);
    EXPECT_EQ(from, 2);
    EXPECT_EQ(to, 4);
    EXPECT_EQ(colour->GetCode(), L"R2");
    Key(WXK_TAB);
    ASSERT_TRUE(WaitUntil([&] { return wnd->GetCurrentEditor() == wnd->FindEditorByName(L"When"); }));
    EXPECT_EQ(colour->GetCode(), L"R2");
    EXPECT_EQ(colour->GetValueText(), L"Rose");

    // On a value of the list, the first Down only opens the list, the next moves down.
    ClickItem(L"Colour");
    EXPECT_FALSE(wnd->IsDropDownShown());
    Key(WXK_DOWN);
    ASSERT_TRUE(WaitUntil([&] { return wnd->IsDropDownShown(); }));
    EXPECT_EQ(wnd->GetEditControl()->GetValue(), "Rose");
    Key(WXK_DOWN);
    ASSERT_TRUE(WaitUntil([&] { return wnd->GetEditControl()->GetValue() == "Blue"; }));
    Key(WXK_TAB);
    ASSERT_TRUE(WaitUntil([&] { return colour->GetCode() == L"B1"; }));
    // Changes of one item in a row merge into one undo step.
    EXPECT_EQ(form->History().Count(), 1u);
    Undo();
    EXPECT_EQ(colour->GetCode(), L"");
    EXPECT_EQ(colour->GetValueText(), L"");
}

// The edit table is read from the item at every begin: a table renamed between two
// edits gives the list of the new table.
TEST_F(FormEntryWindow, ComboListFollowsTheItemsEditTableName)
{
    globals.Table(L"Sizes", {{{L"S", L"Small", L""}}, {{L"L", L"Large", L""}}});
    ClickItem(L"Colour");
    ASSERT_TRUE(WaitUntil([&] { return wnd->IsDropDownShown(); }));
    EXPECT_EQ(wnd->GetDropList()->GetItemCount(), 3);
    ClickItem(L"Name");
    colour->SetProperty(ItemProp::EditTable, L"Sizes");
    ClickItem(L"Colour");
    ASSERT_TRUE(WaitUntil([&] { return wnd->IsDropDownShown(); }));
    ASSERT_EQ(wnd->GetDropList()->GetItemCount(), 2);
    EXPECT_EQ(wnd->GetDropList()->GetItemText(1), "Large");
}

// Combos of one column with DynamicUnique: the list leaves out what the other combos hold.
TEST_F(FormEntryWindow, DynamicUniqueComboLeavesOutTheCodesOfTheOtherRows)
{
    form->SetPropertyInt(ItemProp::RowCount, 2);
    kLayer* entry = form->FindLayer(L"Form Entry");
    for (int i = 0; i < 2; ++i) {
        auto* shade = Add<fiCombo>(L"Shade[" + std::to_wstring(i) + L"]", {500 + 2500 * i, 2000, 2800 + 2500 * i, 1300});
        shade->SetProperty(ItemProp::EditTable, L"Colours");
        shade->SetPropertyInt(ItemProp::ComboEditShow, 2);
        shade->SetPropertyInt(ItemProp::ComboOutData, 1);
        shade->SetPropertyInt(ItemProp::ValidationRule, 0);
        shade->ItemFlags |= ItemFlag::DynamicUnique;
        if (i == 0) {
            shade->SetProperty(ItemProp::ComboValueCode, L"R2");
            shade->SetProperty(ItemProp::ComboValueText, L"Rose");
        }
        shade->EnsureTextElement(form, {uint32_t(entry->GetId()), uint32_t(shade->GetId())});
    }
    wnd->SetForm(doc.get(), form->GetId(), 1, nullptr);
    ClickItem(L"Shade[1]");
    ASSERT_TRUE(WaitUntil([&] { return wnd->IsDropDownShown(); }));
    ASSERT_EQ(wnd->GetDropList()->GetItemCount(), 2);
    EXPECT_EQ(wnd->GetDropList()->GetItemText(0), "Red");
    EXPECT_EQ(wnd->GetDropList()->GetItemText(1), "Blue");
}

// A short list shows its codes and the current value in the list's order, with "See More"
// below; the link, or Down on its last row, opens the full list.
TEST_F(FormEntryWindow, ComboShortListOpensTheFullListByLinkOrLastRow)
{
    globals.Table(L"Codes", {{{L"A1", L"One", L""}}, {{L"A2", L"Two", L""}}, {{L"A3", L"Three", L""}},
                             {{L"A4", L"Four", L""}}});
    colour->SetProperty(ItemProp::EditTable, L"Codes");
    colour->SetProperty(1803, L"A3, A1");
    colour->SetProperty(ItemProp::ComboValueCode, L"A2");
    colour->SetProperty(ItemProp::ComboValueText, L"Two");
    wnd->SetForm(doc.get(), form->GetId(), 1, nullptr);
    auto rows = [&] {
        std::vector<wxString> out;
        for (int i = 0; wnd->GetDropList() && i < wnd->GetDropList()->GetItemCount(); ++i)
            out.push_back(wnd->GetDropList()->GetItemText(i));
        return out;
    };
    const std::vector<wxString> shortRows{"One", "Two", "Three"};
    for (bool byLink : {true, false}) {
        SCOPED_TRACE(byLink ? "link" : "last row");
        ClickItem(L"Colour");
        Key(WXK_DOWN);
        ASSERT_TRUE(WaitUntil([&] { return wnd->IsDropDownShown(); }));
        EXPECT_EQ(rows(), shortRows);
        ui::CLinkBtn* link = wnd->GetDropHost()->Link();
        ASSERT_TRUE(link && link->IsShown());
        EXPECT_EQ(link->GetLabel(), "See More");
        if (byLink) {
            wxMouseEvent up(wxEVT_LEFT_UP);
            up.SetEventObject(link);
            link->ProcessWindowEvent(up);
        } else {
            Key(WXK_DOWN);  // Three, the last row
            Key(WXK_DOWN);
        }
        ASSERT_TRUE(WaitUntil([&] { return rows().size() == 4 && wnd->IsDropDownShown(); }));
        EXPECT_FALSE(wnd->GetDropHost()->Link()->IsShown());
        EXPECT_EQ(wnd->GetCurrentEditor(), wnd->FindEditorByName(L"Colour"));
        // Leaving the item goes back to the short list next time.
        Key(WXK_TAB);
        ASSERT_TRUE(WaitUntil([&] { return wnd->GetCurrentEditor() == wnd->FindEditorByName(L"When"); }));
    }
    EXPECT_EQ(colour->GetCode(), L"A3");
}

// Typing completes and highlights the row; deleting back leaves no row highlighted.
TEST_F(FormEntryWindow, ComboDeletingLeavesNoRowHighlighted)
{
    ClickItem(L"Colour");
    ASSERT_TRUE(WaitUntil([&] { return wnd->IsDropDownShown(); }));
    Type("ro");
    ASSERT_TRUE(WaitUntil([&] { return wnd->GetEditControl()->GetValue() == "Rose"; }));
    EXPECT_EQ(wnd->GetDropHost()->CurrentRow(), 1);
    Key(WXK_BACK);  // the completed "se"
    ASSERT_TRUE(WaitUntil([&] { return wnd->GetEditControl()->GetValue() == "Ro"; }))
        << wnd->GetEditControl()->GetValue();
    EXPECT_EQ(wnd->GetDropHost()->CurrentRow(), -1);
    EXPECT_EQ(colour->GetCode(), L"");
}

// The drop button beside the edit: it closes the list and keeps editing, opens it again,
// and goes back from the full list to the short list.
TEST_F(FormEntryWindow, ComboDropButtonTogglesTheListAndKeepsEditing)
{
    colour->SetProperty(1803, L"B1");
    wnd->SetForm(doc.get(), form->GetId(), 1, nullptr);
    ClickItem(L"Colour");
    ASSERT_TRUE(WaitUntil([&] { return wnd->IsDropDownShown(); }));
    wxWindow* button = wnd->GetDropButton();
    ASSERT_TRUE(button && button->IsShown());
    const wxRect edit = wnd->GetEditControl()->GetRect(), at = button->GetRect();
    EXPECT_EQ(at.GetLeft(), edit.GetRight());  // one pixel over the edit
    EXPECT_EQ(at.GetHeight(), edit.GetHeight());
    EXPECT_EQ(at.GetWidth(), edit.GetHeight() + 1);
    auto clickButton = [&] {
        wxUIActionSimulator sim;
        sim.MouseMove(button->GetScreenRect().GetLeft() + at.GetWidth() / 2,
                      button->GetScreenRect().GetTop() + at.GetHeight() / 2);
        wxYield();
        sim.MouseClick();
        wxYield();
    };
    const int index = wnd->FindEditorByName(L"Colour");
    struct Step {
        bool shown;
        int rows;
    };
    wxMouseEvent up(wxEVT_LEFT_UP);
    up.SetEventObject(wnd->GetDropHost()->Link());
    wnd->GetDropHost()->Link()->ProcessWindowEvent(up);  // See More
    ASSERT_TRUE(WaitUntil([&] { return wnd->GetDropList()->GetItemCount() == 3; }));
    for (const Step step : {Step{false, 3}, Step{true, 1}, Step{false, 1}, Step{true, 1}}) {
        clickButton();
        ASSERT_TRUE(WaitUntil([&] { return wnd->IsDropDownShown() == step.shown; })) << step.rows;
        EXPECT_EQ(wnd->GetDropList()->GetItemCount(), step.rows);
        EXPECT_EQ(wnd->GetCurrentEditor(), index);
        EXPECT_TRUE(wnd->GetEditControl()->HasFocus());
    }
    Key(WXK_TAB);
    ASSERT_TRUE(WaitUntil([&] { return wnd->GetCurrentEditor() == wnd->FindEditorByName(L"When"); }));
    EXPECT_FALSE(button->IsShown());
}

// The drop-down takes the height its rows need, cut at the frame's bottom less half a
// scroll bar.
TEST_F(FormEntryWindow, ComboDropDownIsCutAtTheFrameBottom)
{
    const int halfBar = wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, wnd) / 2;
    ClickItem(L"Colour");
    ASSERT_TRUE(WaitUntil([&] { return wnd->IsDropDownShown(); }));
    const wxRect three = wnd->GetDropHost()->GetParent()->GetScreenRect();
    const wxRect edit = wnd->GetEditControl()->GetScreenRect();
    EXPECT_EQ(three.GetTop(), edit.GetBottom());
    // It reaches under the drop button and starts half a scroll bar in from the edit.
    EXPECT_EQ(three.GetLeft(), edit.GetLeft() + halfBar);
    EXPECT_GE(three.GetRight(), wnd->GetDropButton()->GetScreenRect().GetRight());
    // The list covers the drop-down and a pixel past each of its edges.
    const wxSize client = wnd->GetDropHost()->GetClientSize();
    EXPECT_EQ(wnd->GetDropList()->GetPosition(), wxPoint(-1, -1));
    EXPECT_EQ(wnd->GetDropList()->GetSize(), wxSize(client.x + 2, client.y + 2));
    Key(WXK_TAB);

    kEditTable& many = globals.Table(L"Many", {});
    for (int i = 0; i < 60; ++i)
        many.AddRow(L"M" + std::to_wstring(i), L"Shade " + std::to_wstring(i), L"");
    colour->SetProperty(ItemProp::EditTable, L"Many");
    wnd->SetForm(doc.get(), form->GetId(), 1, nullptr);
    ClickItem(L"Colour");
    ASSERT_TRUE(WaitUntil([&] { return wnd->IsDropDownShown(); }));
    const wxRect cut = wnd->GetDropHost()->GetParent()->GetScreenRect();
    EXPECT_EQ(cut.GetBottom(), top->GetScreenRect().GetBottom() - halfBar);
    EXPECT_GT(cut.GetHeight(), three.GetHeight());
    EXPECT_GT(three.GetHeight(), 3 * wnd->GetDropList()->GetCharHeight());
}

// Scrolling while an item is edited: an open combo list stays under its edit, and an edit
// whose control leaves the window's height ends with the value typed.
TEST_F(FormEntryWindow, ScrollingMovesTheComboListAndEndsAnEditThatLeavesTheWindow)
{
    ClickItem(L"Colour");
    ASSERT_TRUE(WaitUntil([&] { return wnd->IsDropDownShown(); }));
    wnd->ScrollBy(0, 30);
    ASSERT_TRUE(WaitUntil([&] {
        return wnd->GetEditControl()->GetPosition().y == int(wnd->EditorRect(wnd->GetCurrentEditor()).top) - 2;
    }));
    EXPECT_TRUE(wnd->IsDropDownShown());
    EXPECT_EQ(wnd->GetDropHost()->GetParent()->GetScreenRect().GetTop(),
              wnd->GetEditControl()->GetScreenRect().GetBottom());
    wnd->ScrollBy(0, -30);

    ClickItem(L"Count");
    const int index = wnd->GetCurrentEditor();
    wnd->GetEditControl()->SelectAll();
    Type("7");
    ASSERT_TRUE(WaitUntil([&] { return count->GetText() == L"7"; }));
    const size_t steps = form->History().Count();
    // The edit still lies wholly inside at the window's top, one pixel further it does not.
    wnd->ScrollBy(0, -(wnd->GetEditControl()->GetPosition().y));
    EXPECT_EQ(wnd->GetCurrentEditor(), index);
    EXPECT_TRUE(wnd->GetEditControl()->IsShown());
    wnd->ScrollBy(0, -1);
    EXPECT_EQ(wnd->GetCurrentEditor(), -1);
    EXPECT_FALSE(wnd->GetEditControl()->IsShown());
    EXPECT_EQ(count->GetText(), L"7");
    EXPECT_EQ(form->History().Count(), steps + 1);
}

// The edit shows the item's font at the item's scale and zoom: a font half as high gives an
// edit text half as high, and a field that fits its text vertically gets the item's height.
TEST_F(FormEntryWindow, TheEditTakesTheItemsFontAtItsHeightOnScreen)
{
    kLayer* entry = form->FindLayer(L"Form Entry");
    auto fontOf = [&](fiText* item) -> LOGFONTW& {
        return item->EnsureTextElement(form, {uint32_t(entry->GetId()), uint32_t(item->GetId())})->Font;
    };
    fontOf(name).lfHeight = -240;
    fontOf(name).lfWeight = 700;
    fontOf(name).lfItalic = 1;
    fontOf(count).lfHeight = -120;
    when->Flags |= CfWrapFlag::TextFitVertical;
    wnd->SetForm(doc.get(), form->GetId(), 1, nullptr);
    const SDC& dc = wnd->GetSDC();
    auto pixels = [&] { return wnd->GetEditControl()->GetFont().GetPixelSize().y; };
    const int world = form->GetScale().TwipsToLu(240);
    ClickItem(L"Name");
    const int large = pixels();
    EXPECT_NEAR(large, std::abs(dc.WorldToDeviceY(world) - dc.WorldToDeviceY(0)), 1);
    // The item's weight and slant too, and a plain item's edit is plain again.
    EXPECT_EQ(wnd->GetEditControl()->GetFont().GetNumericWeight(), 700);
    EXPECT_EQ(wnd->GetEditControl()->GetFont().GetStyle(), wxFONTSTYLE_ITALIC);
    ClickItem(L"Count");
    EXPECT_NEAR(pixels(), large / 2, 1);
    EXPECT_EQ(wnd->GetEditControl()->GetFont().GetNumericWeight(), 400);
    EXPECT_EQ(wnd->GetEditControl()->GetFont().GetStyle(), wxFONTSTYLE_NORMAL);
    ClickItem(L"When");
    const RECT r = wnd->EditorRect(wnd->GetCurrentEditor());
    const int h = int(r.bottom - r.top);
    EXPECT_NEAR(pixels(), h, 1);
    // A font as tall as the item makes the edit a fifth taller than the line.
    const int p = pixels(), margin = std::max(0, wnd->GetEditControl()->GetMargins().x);
    ASSERT_GT(p + p / 5 + margin, h + 4);
    EXPECT_EQ(wnd->GetEditControl()->GetSize().y, p + p / 5 + margin);
    wnd->EndEditing();

    // A multi-line field's edit is half a scroll bar wider than the item.
    name->ItemFlags |= ItemFlag::TextMultiline;
    wnd->SetForm(doc.get(), form->GetId(), 1, nullptr);
    ClickItem(L"Name");
    const RECT n = wnd->EditorRect(wnd->GetCurrentEditor());
    const int bar = wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, wnd) / 2;
    ASSERT_GT(bar, 0);
    EXPECT_EQ(wnd->GetEditControl()->GetSize().x,
              int(n.right - n.left) + 2 + std::max(0, wnd->GetEditControl()->GetMargins().x) + bar);
}

// A combo whose mouse choice ends the edit and that completes from its texts shows the
// drop-down's font in its edit; other combos show their item's font.
TEST_F(FormEntryWindow, AComboCompletingFromItsTextsTakesTheListsFont)
{
    const struct {
        int complete;
        bool listFont;
    } cases[] = {{2, true}, {1, false}};
    for (const auto& c : cases) {
        colour->SetPropertyInt(ItemProp::ComboComplete, c.complete);
        wnd->SetForm(doc.get(), form->GetId(), 1, nullptr);
        ClickItem(L"Colour");
        ASSERT_TRUE(wnd->GetDropHost());
        const wxFont shown = wnd->GetEditControl()->GetFont(), list = wnd->GetDropHost()->GetFont();
        EXPECT_EQ(shown.GetPixelSize().y == list.GetPixelSize().y && shown.GetFaceName() == list.GetFaceName(),
                  c.listFont)
            << c.complete;
        wnd->EndEditing();
    }
}

// A list-only combo left with a typed text that matches no row keeps the text and beeps;
// one left on a row of its list does not.
TEST_F(FormEntryWindow, ListOnlyComboBeepsWhenLeftWithATextOutsideItsList)
{
    struct CountingUi : kCmdUi {
        int beeps = 0;
        void Beep() override { ++beeps; }
    } ui;
    kCmdUi* before = SetCmdUi(&ui);
    colour->ItemFlags |= ItemFlag::LimitToList;
    wnd->SetForm(doc.get(), form->GetId(), 1, nullptr);
    const int when = wnd->FindEditorByName(L"When");
    ClickItem(L"Colour");
    Type("r");
    ASSERT_TRUE(WaitUntil([&] { return wnd->GetEditControl()->GetValue() == "Red"; }));
    Key(WXK_BACK);
    ASSERT_TRUE(WaitUntil([&] { return wnd->GetEditControl()->GetValue() == "R"; }));
    Key(WXK_TAB);
    ASSERT_TRUE(WaitUntil([&] { return wnd->GetCurrentEditor() == when; }));
    EXPECT_EQ(ui.beeps, 1);
    EXPECT_EQ(colour->GetCode(), L"");
    EXPECT_EQ(colour->GetValueText(), L"R");

    ClickItem(L"Colour");
    wnd->GetEditControl()->SelectAll();
    Type("b");
    ASSERT_TRUE(WaitUntil([&] { return wnd->GetEditControl()->GetValue() == "Blue"; }));
    Key(WXK_TAB);
    ASSERT_TRUE(WaitUntil([&] { return wnd->GetCurrentEditor() == when; }));
    EXPECT_EQ(colour->GetCode(), L"B1");
    EXPECT_EQ(ui.beeps, 1);
    SetCmdUi(before);
}

// Without a list the drop-down still opens, empty and as high as the edit; the arrow keys
// leave the value alone.
TEST_F(FormEntryWindow, ComboWithoutAListOpensAnEmptyDropDown)
{
    colour->SetProperty(ItemProp::EditTable, L"Missing");
    wnd->SetForm(doc.get(), form->GetId(), 1, nullptr);
    ClickItem(L"Colour");
    ASSERT_TRUE(WaitUntil([&] { return wnd->IsDropDownShown(); }));
    EXPECT_EQ(wnd->GetDropList()->GetItemCount(), 0);
    EXPECT_EQ(wnd->GetDropHost()->GetParent()->GetScreenRect().GetHeight(),
              wnd->GetEditControl()->GetScreenRect().GetHeight());
    Key(WXK_DOWN);
    Key(WXK_UP);
    EXPECT_EQ(wnd->GetCurrentEditor(), wnd->FindEditorByName(L"Colour"));
    EXPECT_EQ(wnd->GetEditControl()->GetValue(), "");
}

// The suggested entry carries the hint in its text's column; F12 takes it and moves on.
TEST_F(FormEntryWindow, ComboSuggestionCarriesTheHintAndF12TakesIt)
{
    colour->SetProperty(ItemProp::ComboSuggestion, L"B1|Seen most");
    colour->SetPropertyInt(ItemProp::ComboEditShow, 3);
    wnd->SetForm(doc.get(), form->GetId(), 1, nullptr);
    ClickItem(L"Colour");
    ASSERT_TRUE(WaitUntil([&] { return wnd->IsDropDownShown(); }));
    wxListCtrl* list = wnd->GetDropList();
    ASSERT_EQ(list->GetColumnCount(), 2);
    EXPECT_EQ(list->GetItemText(0, 0), "R1");
    EXPECT_EQ(list->GetItemText(0, 1), "Red");
    EXPECT_EQ(list->GetItemText(2, 0), "B1");
    EXPECT_EQ(list->GetItemText(2, 1), "Blue  (F12 - Select & Go)");
    Key(WXK_F12);
    ASSERT_TRUE(WaitUntil([&] { return wnd->GetCurrentEditor() == wnd->FindEditorByName(L"When"); }));
    EXPECT_EQ(colour->GetCode(), L"B1");
    EXPECT_EQ(colour->GetValueText(), L"Blue");
}

// Up and Down in a single-line edit go to the same item one row above or below.
TEST_F(FormEntryWindow, ArrowKeysMoveToTheSameItemOfTheNextRow)
{
    kLayer* entry = form->FindLayer(L"Form Entry");
    for (const wchar_t* n : {L"Cell[1]", L"Cell[2]"}) {
        auto* cell = Add<fiText>(n, {6000, n[5] == L'1' ? 7500 : 6500, 7500, n[5] == L'1' ? 6800 : 5800});
        cell->SetPropertyInt(ItemProp::ValidationRule, 0);
        cell->EnsureTextElement(form, {uint32_t(entry->GetId()), uint32_t(cell->GetId())});
    }
    wnd->SetForm(doc.get(), form->GetId(), 1, nullptr);
    const int first = wnd->FindEditorByName(L"Cell[1]"), second = wnd->FindEditorByName(L"Cell[2]");
    ClickItem(L"Cell[1]");
    Key(WXK_DOWN);
    ASSERT_TRUE(WaitUntil([&] { return wnd->GetCurrentEditor() == second; }));
    Key(WXK_DOWN);  // no third row
    wxYield();
    EXPECT_EQ(wnd->GetCurrentEditor(), second);
    Key(WXK_UP);
    ASSERT_TRUE(WaitUntil([&] { return wnd->GetCurrentEditor() == first; }));
    // An item outside repeating rows keeps the edit.
    ClickItem(L"Name");
    Key(WXK_DOWN);
    wxYield();
    EXPECT_EQ(wnd->GetCurrentEditor(), wnd->FindEditorByName(L"Name"));
}

// The wheel over an entry field is the form-entry window's, at the same screen point.
TEST_F(FormEntryWindow, WheelOverTheFieldGoesToTheForm)
{
    ClickItem(L"Name");
    wxTextCtrl* edit = wnd->GetEditControl();
    std::vector<wxPoint> reached;
    wnd->Bind(wxEVT_MOUSEWHEEL, [&](wxMouseEvent& e) {
        reached.push_back(e.GetPosition());
        e.Skip();
    });
    const wxPoint at(edit->GetClientSize().x / 2, edit->GetClientSize().y / 2);
    wxMouseEvent wheel(wxEVT_MOUSEWHEEL);
    wheel.SetEventObject(edit);
    wheel.SetPosition(at);
    wheel.m_wheelRotation = -120;
    wheel.m_wheelDelta = 120;
    wheel.m_linesPerAction = 3;
    edit->GetEventHandler()->ProcessEvent(wheel);
    ASSERT_EQ(reached.size(), 1u);
    EXPECT_EQ(reached[0], wnd->ScreenToClient(edit->ClientToScreen(at)));
}

// The toolkit's menus on screen.
int ShownPopupMenus()
{
    int n = 0;
    GList* all = gtk_window_list_toplevels();
    for (GList* l = all; l; l = l->next) {
        GtkWidget* w = GTK_WIDGET(l->data);
        if (gtk_widget_get_visible(w) && GTK_IS_BIN(w) && GTK_IS_MENU(gtk_bin_get_child(GTK_BIN(w))))
            ++n;
    }
    g_list_free(all);
    return n;
}

// Spelling is checked in the text and combo fields marked for it, and only there.
TEST_F(FormEntryWindow, OnlyFieldsMarkedForSpellingAreChecked)
{
    name->ItemFlags |= ItemFlag::ShellCheck;
    wnd->SetForm(doc.get(), form->GetId(), 1, nullptr);
    for (const auto& [item, on] : {std::pair{L"Name", true}, std::pair{L"Count", false}, std::pair{L"Colour", false},
                                   std::pair{L"Name", true}}) {
        SCOPED_TRACE(wxString(item));
        ClickItem(item);
        auto* spell = dynamic_cast<ui::CSpellEditCtrl*>(wnd->GetEditControl());
        ASSERT_NE(spell, nullptr);
        EXPECT_EQ(spell->IsSpellCheckEnabled(), on);
        if (!on) {
            EXPECT_TRUE(spell->ErrorRanges().empty());
        }
    }
    colour->ItemFlags |= ItemFlag::ShellCheck;
    ClickItem(L"Colour");
    EXPECT_TRUE(dynamic_cast<ui::CSpellEditCtrl*>(wnd->GetEditControl())->IsSpellCheckEnabled());
}

// Enter in a multi-line field is a line break, which only fields taking any character
// accept; the field's maximum length holds there too.
TEST_F(FormEntryWindow, MultiLineFieldTakesALineBreakOnlyWhereAllowed)
{
    name->ItemFlags |= ItemFlag::TextMultiline;
    struct Case {
        int allowed, maxChars;
        const char* text;
    };
    for (const Case c : {Case{0, 0, "ab\ncd"}, Case{1, 0, "abcd"}, Case{4, 0, "abcd"}, Case{0, 4, "ab\nc"}}) {
        SCOPED_TRACE(testing::Message() << c.allowed << " " << c.maxChars);
        name->SetPropertyInt(ItemProp::TextAllowed, c.allowed);
        name->SetPropertyInt(ItemProp::MaxChars, c.maxChars);
        name->SetText(nullptr, {}, L"");
        wnd->SetForm(doc.get(), form->GetId(), 1, nullptr);
        ClickItem(L"Name");
        Type("ab");
        Key(WXK_RETURN);
        Type("cd");
        EXPECT_TRUE(WaitUntil([&] { return wnd->GetEditControl()->GetValue() == c.text; }, std::chrono::seconds(3)))
            << wnd->GetEditControl()->GetValue();
        EXPECT_EQ(wnd->GetCurrentEditor(), wnd->FindEditorByName(L"Name"));
        wnd->EndEditing();
    }
}

// A field where nothing can be typed has no right-click menu (an ordinary one has).
TEST_F(FormEntryWindow, ReadOnlyFieldRefusesTheContextMenu)
{
    count->SetPropertyInt(ItemProp::TextAllowed, 6);
    wnd->SetForm(doc.get(), form->GetId(), 1, nullptr);
    for (const auto& [item, menu] : {std::pair{L"Name", true}, std::pair{L"Count", false}}) {
        SCOPED_TRACE(wxString(item));
        ClickItem(item);
        // The menu key's signal (the right button goes through the same refusal).
        gboolean handled = FALSE;
        g_signal_emit_by_name(wnd->GetEditControl()->GetHandle(), "popup-menu", &handled);
        const bool shown = WaitUntil([] { return ShownPopupMenus() > 0; }, std::chrono::milliseconds(menu ? 5000 : 500));
        EXPECT_EQ(shown, menu);
        if (shown) {
            Key(WXK_ESCAPE);
            ASSERT_TRUE(WaitUntil([] { return ShownPopupMenus() == 0; }));
        }
    }
}

// The screen point of a day shown on the calendar (0, 0 when it is not shown).
wxPoint CalendarDayPoint(wxGenericCalendarCtrl& cal, const wxDateTime& day)
{
    const wxSize size = cal.GetClientSize();
    // Steps well below a day cell's size (a hit test takes a while).
    for (int y = 0; y < size.y; y += 4)
        for (int x = 0; x < size.x; x += 8) {
            wxDateTime at;
            if (cal.HitTest(wxPoint(x, y), &at) == wxCAL_HITTEST_DAY && at.IsSameDate(day))
                return cal.ClientToScreen(wxPoint(x + 3, y + 3));
        }
    return {};
}

TEST_F(FormEntryWindow, CalendarDayStampsTheDestination)
{
    ClickItem(L"Pick");
    ASSERT_TRUE(WaitUntil([&] { return wnd->GetCalendar() && wnd->GetCalendar()->IsShown(); }));
    wxGenericCalendarCtrl* cal = wnd->GetCalendar();
    // A day clicked on the calendar writes in the calendar's default format.
    cal->SetDate(wxDateTime(10, wxDateTime::Feb, 2026));
    // The calendar settles on its size for the month first.
    WaitUntil([] { return false; }, std::chrono::milliseconds(100));
    const wxPoint day = CalendarDayPoint(*cal, wxDateTime(14, wxDateTime::Feb, 2026));
    ASSERT_NE(day, wxPoint());
    wxUIActionSimulator sim;
    sim.MouseMove(day);
    wxYield();
    sim.MouseClick();
    ASSERT_TRUE(WaitUntil([&] { return !cal->IsShown(); }));
    EXPECT_EQ(when->GetText(), L"02/14/2026");
    Undo();
    EXPECT_EQ(when->GetText(), L"");
}

TEST_F(FormEntryWindow, CalendarPagingWritesNothingUntilADayIsChosen)
{
    ClickItem(L"Pick");
    ASSERT_TRUE(WaitUntil([&] { return wnd->GetCalendar() && wnd->GetCalendar()->IsShown(); }));
    wxGenericCalendarCtrl* cal = wnd->GetCalendar();
    cal->SetDate(wxDateTime(10, wxDateTime::Feb, 2026));
    // Another month from the month choice, then a day further with the arrow key.
    auto* month = dynamic_cast<wxChoice*>(cal->GetMonthControl());
    ASSERT_NE(month, nullptr);
    month->SetSelection(2);
    wxCommandEvent choose(wxEVT_CHOICE, month->GetId());
    choose.SetEventObject(month);
    choose.SetInt(2);
    month->ProcessWindowEvent(choose);
    wxYield();
    cal->SetFocus();
    Key(WXK_RIGHT);
    EXPECT_EQ(when->GetText(), L"");
    EXPECT_TRUE(cal->IsShown());
    // A day clicked then is written in the month paged to.
    WaitUntil([] { return false; }, std::chrono::milliseconds(100));
    const wxPoint day = CalendarDayPoint(*cal, wxDateTime(20, wxDateTime::Mar, 2026));
    ASSERT_NE(day, wxPoint());
    wxUIActionSimulator sim;
    sim.MouseMove(day);
    wxYield();
    sim.MouseClick();
    ASSERT_TRUE(WaitUntil([&] { return !cal->IsShown(); }));
    EXPECT_EQ(when->GetText(), L"03/20/2026");
}

// The calendar closes when the focus leaves it for another window, and an edit ended
// while it holds the focus gives the focus back to the form-entry window.
TEST_F(FormEntryWindow, TheCalendarClosesWhenTheFocusLeavesIt)
{
    auto* other = new wxTextCtrl(top, wxID_ANY, "", wxPoint(0, 0), wxSize(60, 24));
    ClickItem(L"Pick");
    ASSERT_TRUE(WaitUntil([&] { return wnd->GetCalendar() && wnd->GetCalendar()->IsShown(); }));
    wxGenericCalendarCtrl* cal = wnd->GetCalendar();
    ASSERT_TRUE(WaitUntil([&] {
        const wxWindow* f = wxWindow::FindFocus();
        return f && (f == cal || cal->IsDescendant(const_cast<wxWindow*>(f)));
    }));
    other->SetFocus();
    EXPECT_TRUE(WaitUntil([&] { return !cal->IsShown(); }));
    ClickItem(L"Pick");
    ASSERT_TRUE(WaitUntil([&] { return cal->IsShown() && wxWindow::FindFocus() != other; }));
    wnd->EndEditing();
    EXPECT_FALSE(cal->IsShown());
    EXPECT_EQ(wxWindow::FindFocus(), wnd);
    // Nothing was written.
    EXPECT_EQ(when->GetText(), L"");
    other->Destroy();
}

// The calendar opens at the button's bottom-right corner; past the window's right edge it
// is pulled back to end there, and past the bottom its bottom lies 22 pixels above the
// corner.
TEST_F(FormEntryWindow, CalendarNearTheCornerOpensAboveAndLeftOfIt)
{
    const int pick = wnd->FindEditorByName(L"Pick");
    ASSERT_NE(wnd->GetIconButton(pick), nullptr);
    auto corner = [&] {
        const wxRect b = wnd->GetIconButton(pick)->GetRect();
        return wxPoint(b.GetRight() + 1, b.GetBottom() + 1);
    };
    ClickItem(L"Pick");
    ASSERT_TRUE(WaitUntil([&] { return wnd->GetCalendar() && wnd->GetCalendar()->IsShown(); }));
    wxPoint at = corner();
    EXPECT_EQ(wnd->GetCalendar()->GetPosition().y, at.y);
    wnd->GetCalendar()->Hide();
    // The calendar passes the right edge; a lower window makes it pass the bottom too.
    const int calendarHeight = wnd->GetCalendar()->GetSize().y;
    ASSERT_GT(at.x + wnd->GetCalendar()->GetSize().x, wnd->GetClientSize().x);
    const int height = 2 * (at.y + 40) - wnd->GetClientSize().y;
    // The frame is made lower (its only child, the window, fills it: a button moved inside
    // the window makes the frame lay its child out again).
    top->SetClientSize(top->GetClientSize().x, height + wnd->GetSize().y - wnd->GetClientSize().y);
    ASSERT_TRUE(WaitUntil([&] { return wnd->GetClientSize().y == height; }));
    // The view and its button follow the new size once it is settled.
    ASSERT_TRUE(WaitUntil([&] {
        const wxPoint before = corner();
        for (int i = 0; i < 5; ++i)
            wxYield();
        at = corner();
        return before == at && wnd->GetIconButton(pick)->PlacedFor() == wnd->EditorRect(pick);
    }));
    ASSERT_GT(at.y + calendarHeight, height);
    ASSERT_LT(at.y, height);
    ClickItem(L"Pick");
    ASSERT_TRUE(WaitUntil([&] { return wnd->GetCalendar()->IsShown(); }));
    const wxRect shown = wnd->GetCalendar()->GetRect();
    EXPECT_EQ(shown.GetLeft(), std::min(at.x, wnd->GetClientSize().x - shown.width));
    EXPECT_EQ(shown.GetBottom() + 1, at.y - 22);
}

// The icon of a button by its action and height, the font by its height, the light
// colour under the mouse.
TEST(IconButtonRules, IconFontAndHotColourFollowTheSizes)
{
    struct IconRow {
        int action, height, resource, width, iconHeight;
    };
    for (const IconRow& r : std::initializer_list<IconRow>{
             {1, 30, 3048, 19, 16}, {1, 24, 3048, 19, 16}, {1, 23, 3048, 16, 12}, {1, 15, 3048, 10, 8},
             {2, 20, 3049, 12, 12}, {2, 15, 3049, 8, 8},   {2, 24, 3049, 16, 16}, {10, 20, 3055, 16, 12},
             {11, 20, 3048, 16, 12}, {15, 40, 3057, 19, 16}, {16, 16, 3058, 10, 8}, {3, 30, 0, 0, 0},
             {7, 30, 0, 0, 0},      {20, 30, 0, 0, 0},     {0, 30, 0, 0, 0}}) {
        SCOPED_TRACE(testing::Message() << "action " << r.action << " height " << r.height);
        ui::PickedIcon icon;
        ASSERT_EQ(ui::PickIcon(r.action, r.height, icon), r.resource != 0);
        if (r.resource) {
            EXPECT_EQ(icon.resource, r.resource);
            EXPECT_EQ(icon.width, r.width);
            EXPECT_EQ(icon.height, r.iconHeight);
        }
    }
    // 11 points while the font is lower than the button less 3 pixels above and below.
    const int big = ui::InterfaceFontPixels(11), mid = ui::InterfaceFontPixels(8);
    ASSERT_LT(mid, big);
    for (const auto& [height, points] : std::initializer_list<std::pair<int, int>>{
             {big + 7, 11}, {big + 6, 8}, {mid + 7, 8}, {mid + 6, 6}, {3, 6}})
        EXPECT_EQ(ui::PickButtonFontPoints(height), points) << height;
    // Raised by 30, or by the least room any component has.
    struct ColourRow {
        wxColour face, hot;
    };
    for (const ColourRow& r : std::initializer_list<ColourRow>{{{200, 200, 200}, {230, 230, 230}},
                                                              {{240, 240, 240}, {255, 255, 255}},
                                                              {{250, 100, 20}, {255, 105, 25}},
                                                              {{255, 0, 0}, {255, 0, 0}}})
        EXPECT_EQ(ui::HotColourOf(r.face), r.hot) << r.face.GetAsString().ToStdString();
}

// Every action's button: check style, icon, caption and what a click posts to the window
// (its own message with the corner, then the click event, as the action says).
TEST_F(FormEntryWindow, EachActionGetsItsButtonAndPostsItsMessages)
{
    struct Row {
        int action;
        bool check;
        int icon;
        bool caption;
        UINT message;
        int clickEvents;
    };
    const std::vector<Row> rows = {
        {1, true, 3048, false, 1784, 1},  {2, false, 3049, false, 0, 1},     {3, false, 3051, false, 1788, 0},
        {4, false, 0, true, 1789, 1},     {5, false, 0, true, 1790, 1},      {6, false, 3001, false, 1793, 1},
        {7, false, 3001, false, 1796, 1}, {8, false, 0, true, 1791, 1},      {9, false, 0, true, 1792, 1},
        {10, false, 3055, false, 1785, 1}, {11, true, 3048, false, 1786, 1}, {12, true, 3001, false, 1797, 1},
        {13, false, 0, true, 1798, 1},    {14, false, 0, true, 1799, 1},     {15, false, 3057, true, 1801, 1},
        {16, false, 3058, true, 1803, 1}, {17, false, 0, true, 1802, 1},     {18, false, 0, true, 1804, 1},
        {19, false, 0, true, 1805, 1},    {20, false, 0, true, 1807, 1},     {99, false, 3000, false, 0, 1},
    };
    for (size_t k = 0; k < rows.size(); ++k) {
        const int32_t left = 500 + int32_t(k % 7) * 1000, top = 1500 - int32_t(k / 7) * 900;
        auto* b = Add<fiBtn>(L"Act" + std::to_wstring(rows[k].action), {left, top, left + 700, top - 700});
        b->SetPropertyInt(BtnProp::Action, rows[k].action);
        b->SetProperty(ItemProp::Label, L"Go");
    }
    wnd->SetForm(doc.get(), form->GetId(), 1, nullptr);
    const WinHandle h = wnd->GetSafeHandle();
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << "action " << r.action);
        const int index = wnd->FindEditorByName(L"Act" + std::to_wstring(r.action));
        ui::kFormCtrlIconBtn* button = wnd->GetIconButton(index);
        ASSERT_NE(button, nullptr);
        EXPECT_TRUE(button->IsShown());
        EXPECT_TRUE(button->IsEnabled());
        EXPECT_EQ(button->IsCheckStyle(), r.check);
        EXPECT_EQ(button->IconResource(), r.icon);
        EXPECT_EQ(button->ShownCaption(), r.caption ? wxString("Go") : wxString());
        EXPECT_FALSE(button->IconBesideCaption());
        // Nothing runs between the click and the look at the queue.
        button->Click();
        EXPECT_EQ(button->IsChecked(), r.check);
        size_t posted = 0;
        for (UINT m = 1784; m <= 1807; ++m) {
            const size_t n = RemoveMessages(h, m);
            posted += n;
            if (m == r.message) {
                EXPECT_EQ(n, 1u) << m;
            } else if (m == 1807) {
                EXPECT_EQ(n, size_t(r.clickEvents)) << m;
            } else {
                EXPECT_EQ(n, 0u) << m;
            }
        }
        EXPECT_EQ(posted, size_t(r.message ? 1 : 0) + size_t(r.message == 1807 ? 0 : r.clickEvents));
    }
    // The buttons' control ids run from 1100 in the form's order, again at every build.
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        wnd->SetForm(doc.get(), form->GetId(), 1, nullptr);
        int expected = 1100;
        for (int i = 0; i < wnd->GetEditorCount(); ++i)
            if (ui::kFormCtrlIconBtn* b = wnd->GetIconButton(i)) {
                EXPECT_EQ(b->GetId(), expected++);
            }
        EXPECT_GT(expected, 1100 + int(rows.size()));
    }
}

// Adding forms from a button changes the case's forms: the running script reloads once
// (so that it sees the new forms) before its case-management event.
TEST_F(FormEntryWindow, AddingFormsReloadsTheScriptBeforeItsEvent)
{
    auto* add = Add<fiBtn>(L"More", {500, 1500, 1200, 800});
    add->SetPropertyInt(BtnProp::Action, 3);
    wnd->SetForm(doc.get(), form->GetId(), 1, nullptr);
    auto owned = std::make_unique<CountingScriptHost>();
    CountingScriptHost& host = *owned;
    doc->SetScriptMgr(std::move(owned));
    doc->StateFlags |= CDossekDoc::kScriptReady;
    ui::kFormCtrlIconBtn* button = wnd->GetIconButton(wnd->FindEditorByName(L"More"));
    ASSERT_NE(button, nullptr);
    button->Click();
    ASSERT_TRUE(WaitUntil([&] { return host.dispatches > 0; }));
    EXPECT_EQ(host.dispatches, 1);
    EXPECT_EQ(host.reraises, 1);
    EXPECT_FALSE(doc->StateFlags & CDossekDoc::kScriptRefresh);
}

// The picked icon sits in a button 8 pixels larger, centred on the item; with a caption the
// button keeps the item's width, and a wide button shows its caption beside the icon.
TEST_F(FormEntryWindow, AButtonIsSizedByItsIconAndCaption)
{
    auto* wide = Add<fiBtn>(L"Wide", {500, 1500, 4500, 1000});
    wide->SetPropertyInt(BtnProp::Action, 1);
    wide->SetProperty(ItemProp::Label, L"Today");
    wnd->SetForm(doc.get(), form->GetId(), 1, nullptr);
    const int pick = wnd->FindEditorByName(L"Pick"), w = wnd->FindEditorByName(L"Wide");
    for (const int index : {pick, w}) {
        ui::kFormCtrlIconBtn* button = wnd->GetIconButton(index);
        ASSERT_NE(button, nullptr);
        const RECT r = wnd->EditorRect(index);
        ui::PickedIcon icon;
        ASSERT_TRUE(ui::PickIcon(1, int(r.bottom - r.top), icon));
        EXPECT_EQ(button->IconSize(), wxSize(icon.width, icon.height));
        const wxRect b = button->GetRect();
        EXPECT_EQ(b.height, icon.height + 8);
        EXPECT_EQ(b.width, index == pick ? icon.width + 8 : int(r.right - r.left));
        EXPECT_NEAR(b.x + b.width / 2.0, (r.left + r.right) / 2.0, 1.0);
        EXPECT_NEAR(b.y + b.height / 2.0, (r.top + r.bottom) / 2.0, 1.0);
    }
    EXPECT_EQ(wnd->GetIconButton(w)->ShownCaption(), wxString("Today"));
    EXPECT_TRUE(wnd->GetIconButton(w)->IconBesideCaption());
    EXPECT_EQ(wnd->GetIconButton(pick)->ShownCaption(), wxString());
    // Zooming moves and resizes the buttons with their items.
    const wxRect before = wnd->GetIconButton(pick)->GetRect();
    wnd->OnZoomIn();
    wnd->Refresh();
    ASSERT_TRUE(WaitUntil([&] {
        return wnd->GetIconButton(pick)->PlacedFor() == wnd->EditorRect(pick) &&
               wnd->GetIconButton(pick)->GetRect() != before;
    }));
    const RECT r = wnd->EditorRect(pick);
    const wxRect b = wnd->GetIconButton(pick)->GetRect();
    EXPECT_NEAR(b.x + b.width / 2.0, (r.left + r.right) / 2.0, 1.0);
    EXPECT_NEAR(b.y + b.height / 2.0, (r.top + r.bottom) / 2.0, 1.0);
}

// A read-only button item shows a disabled button until message 1806 finds the flag
// cleared; a click on it posts nothing.
TEST_F(FormEntryWindow, AReadOnlyButtonIsDisabledUntilItsStateMessage)
{
    auto* locked = Add<fiBtn>(L"Locked", {5500, 7500, 6200, 6800});
    locked->SetPropertyInt(BtnProp::Action, 20);
    locked->ItemFlags |= ItemFlag::ReadOnly;
    wnd->SetForm(doc.get(), form->GetId(), 1, nullptr);
    ui::kFormCtrlIconBtn* button = wnd->GetIconButton(wnd->FindEditorByName(L"Locked"));
    ASSERT_NE(button, nullptr);
    EXPECT_FALSE(button->IsEnabled());
    wxUIActionSimulator sim;
    sim.MouseMove(button->ClientToScreen(wxPoint(button->GetSize().x / 2, button->GetSize().y / 2)));
    wxYield();
    sim.MouseDown();
    sim.MouseUp();
    EXPECT_EQ(RemoveMessages(wnd->GetSafeHandle(), 1807), 0u);
    // The message while the flag is still set changes nothing.
    SendToDescendants(wnd, 1806);
    EXPECT_FALSE(button->IsEnabled());
    locked->ItemFlags &= ~ItemFlag::ReadOnly;
    SendToDescendants(wnd, 1806);
    EXPECT_TRUE(button->IsEnabled());
}

// The tooltip is set when the mouse comes over the button and goes when it leaves; a
// checked check-style button shows none.
TEST_F(FormEntryWindow, AButtonsTooltipFollowsTheMouse)
{
    auto* pick = static_cast<fiBtn*>(wnd->ItemOf(wnd->FindEditorByName(L"Pick")));
    pick->SetProperty(BtnProp::ToolTip, L"Choose a day");
    wnd->SetForm(doc.get(), form->GetId(), 1, nullptr);
    ui::kFormCtrlIconBtn* button = wnd->GetIconButton(wnd->FindEditorByName(L"Pick"));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->GetToolTipText(), wxString());
    wxUIActionSimulator sim;
    const wxPoint over = button->ClientToScreen(wxPoint(button->GetSize().x / 2, button->GetSize().y / 2));
    const wxPoint away = wnd->ClientToScreen(wxPoint(5, 5));
    sim.MouseMove(over);
    ASSERT_TRUE(WaitUntil([&] { return button->IsHot(); }));
    EXPECT_EQ(button->GetToolTipText(), wxString("Choose a day"));
    sim.MouseMove(away);
    ASSERT_TRUE(WaitUntil([&] { return !button->IsHot(); }));
    EXPECT_EQ(button->GetToolTipText(), wxString());
    button->Click();
    RemoveMessages(wnd->GetSafeHandle(), 1784);
    RemoveMessages(wnd->GetSafeHandle(), 1807);
    ASSERT_TRUE(button->IsChecked());
    sim.MouseMove(over);
    ASSERT_TRUE(WaitUntil([&] { return button->IsHot(); }));
    EXPECT_EQ(button->GetToolTipText(), wxString());
}

TEST_F(FormEntryWindow, GpsButtonFillsPositionFromTheThirdPort)
{
    // A receiver on a pseudo-terminal, the table's third port.
    int master = -1, slave = -1;
    char device[128];
    ASSERT_EQ(openpty(&master, &slave, device, nullptr, nullptr), 0);
    std::atomic<bool> stop{false};
    std::thread receiver([&] {
        const std::string fix = "$GPGGA,123519,4807.038,N,01131.000,W,1,08,0.9,545.4,M,46.9,M,,*55\r\n";
        while (!stop && ::write(master, fix.data(), fix.size()) > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    });
    const char* old = std::getenv("VISTREL_GPS_PORTS");
    const std::string saved = old ? old : "";
    setenv("VISTREL_GPS_PORTS", ("/nonexistent/gps1:/nonexistent/gps2:" + std::string(device)).c_str(), 1);
    fiText* lat = static_cast<fiText*>(wnd->ItemOf(wnd->FindEditorByName(L"Lat")));
    fiText* lon = static_cast<fiText*>(wnd->ItemOf(wnd->FindEditorByName(L"Lon")));
    fiText* grid = static_cast<fiText*>(wnd->ItemOf(wnd->FindEditorByName(L"Grid")));
    ClickItem(L"Fix", false);
    const bool filled = WaitUntil([&] { return !lat->GetText().empty(); });
    stop = true;
    receiver.join();
    ::close(slave);
    ::close(master);
    if (old)
        setenv("VISTREL_GPS_PORTS", saved.c_str(), 1);
    else
        unsetenv("VISTREL_GPS_PORTS");
    ASSERT_TRUE(filled);
    EXPECT_EQ(lat->GetText(), L"48\x00b0" L"7.038 N");
    EXPECT_EQ(lon->GetText(), L"11\x00b0" L"31.000 W");
    EXPECT_EQ(grid->GetText().size(), 15u);
    EXPECT_EQ(globals.settings[std::make_pair(std::wstring(L"GPS"), std::wstring(L"DynaPort"))], L"3");
}

TEST_F(FormEntryWindow, GpsPortFoundIsKeptWhenTheWindowClosesDuringTheSearch)
{
    // The receiver on the third port speaks only after the window has gone.
    int master = -1, slave = -1;
    char device[128];
    ASSERT_EQ(openpty(&master, &slave, device, nullptr, nullptr), 0);
    std::atomic<bool> stop{false}, speak{false};
    std::thread receiver([&] {
        const std::string fix = "$GPGGA,123519,4807.038,N,01131.000,W,1,08,0.9,545.4,M,46.9,M,,*55\r\n";
        while (!stop) {
            if (speak && ::write(master, fix.data(), fix.size()) <= 0)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    });
    const char* old = std::getenv("VISTREL_GPS_PORTS");
    const std::string saved = old ? old : "";
    setenv("VISTREL_GPS_PORTS", ("/nonexistent/gps1:/nonexistent/gps2:" + std::string(device)).c_str(), 1);
    auto running = [] {
        if (!GpsAcquire::Slot::Take())
            return true;
        GpsAcquire::Slot::Release();
        return false;
    };
    ClickItem(L"Fix", false);
    const bool started = WaitUntil(running);
    top->Destroy();
    top = nullptr, wnd = nullptr;
    WaitUntil([] { return wxTopLevelWindows.empty(); });
    speak = true;
    const auto& dyna = globals.settings[std::make_pair(std::wstring(L"GPS"), std::wstring(L"DynaPort"))];
    const bool kept = WaitUntil([&] { return !running() && dyna == L"3"; });
    stop = true;
    receiver.join();
    ::close(slave);
    ::close(master);
    if (old)
        setenv("VISTREL_GPS_PORTS", saved.c_str(), 1);
    else
        unsetenv("VISTREL_GPS_PORTS");
    ASSERT_TRUE(started);
    EXPECT_TRUE(kept) << std::string(dyna.begin(), dyna.end());
}

TEST_F(FormEntryWindow, GpsWithoutReceiverSaysSo)
{
    std::vector<std::pair<std::wstring, uint32_t>> boxes;
    ui::SetAppMessageBox([&](const std::wstring& text, uint32_t type) {
        boxes.emplace_back(text, type);
        return intptr_t(1);
    });
    const char* old = std::getenv("VISTREL_GPS_PORTS");
    const std::string saved = old ? old : "";
    setenv("VISTREL_GPS_PORTS", "/nonexistent/gps1", 1);
    ClickItem(L"Fix", false);
    const bool shown = WaitUntil([&] { return !boxes.empty(); });
    if (old)
        setenv("VISTREL_GPS_PORTS", saved.c_str(), 1);
    else
        unsetenv("VISTREL_GPS_PORTS");
    ui::SetAppMessageBox({});
    ASSERT_TRUE(shown);
    EXPECT_EQ(boxes[0].first, L"GPS acquisition failed: No GPS device found");
    EXPECT_EQ(boxes[0].second, 0x10u);  // the error icon
    // The destinations are written empty.
    EXPECT_EQ(wnd->ItemOf(wnd->FindEditorByName(L"Lat"))->GetText(), L"");
}

// The coordinates are written only when both of their destinations are named; the grid
// reference destination is written on its own.
TEST_F(FormEntryWindow, GpsWritesCoordinatesOnlyWhenBothDestinationsAreNamed)
{
    int boxes = 0;
    ui::SetAppMessageBox([&](const std::wstring&, uint32_t) {
        ++boxes;
        return intptr_t(1);
    });
    const char* old = std::getenv("VISTREL_GPS_PORTS");
    const std::string saved = old ? old : "";
    setenv("VISTREL_GPS_PORTS", "/nonexistent/gps1", 1);
    auto* gps = static_cast<fiBtn*>(wnd->ItemOf(wnd->FindEditorByName(L"Fix")));
    auto text = [&](const wchar_t* item) { return wnd->ItemOf(wnd->FindEditorByName(item))->GetText(); };
    const std::pair<const wchar_t*, const wchar_t*> destinations[] = {{L"lat", L""}, {L"", L"LON"}};
    for (const auto& [latName, lonName] : destinations) {
        for (const wchar_t* n : {L"Lat", L"Lon", L"Grid"})
            static_cast<fiText*>(wnd->ItemOf(wnd->FindEditorByName(n)))->SetText(nullptr, {}, L"was");
        gps->SetProperty(BtnProp::DestGpsLat, latName);
        gps->SetProperty(BtnProp::DestGpsLong, lonName);
        const int before = boxes;
        ClickItem(L"Fix", false);
        EXPECT_TRUE(WaitUntil([&] { return boxes > before && text(L"Grid").empty(); })) << latName << lonName;
        EXPECT_EQ(text(L"Lat"), L"was") << latName << lonName;
        EXPECT_EQ(text(L"Lon"), L"was") << latName << lonName;
    }
    if (old)
        setenv("VISTREL_GPS_PORTS", saved.c_str(), 1);
    else
        unsetenv("VISTREL_GPS_PORTS");
    ui::SetAppMessageBox({});
}

TEST_F(FormEntryWindow, CommandButtonStartsTheItemsCommandLineWithoutShell)
{
    TempDir dir("form_command");
    const auto record = dir / "args.txt";
    const auto script = dir / "rec ord.sh";
    std::ofstream(script) << "#!/bin/sh\nprintf '[%s]' \"$@\" > '" << record.string() << ".tmp'\nmv '"
                          << record.string() << ".tmp' '" << record.string() << "'\n";
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    auto* command = static_cast<fiText*>(wnd->ItemOf(wnd->FindEditorByName(L"Command")));
    command->SetText(nullptr, {}, L"\"" + dir.File("rec ord.sh") + L"\" a \"b c\" ;id $(x)");
    ClickItem(L"Run", false);
    ASSERT_TRUE(WaitUntil([&] { return std::filesystem::exists(record); }));
    std::ifstream in(record);
    std::string args((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(args, "[a][b c][;id][$(x)]");
}

// The case frame shows a form page in the form-entry view; the frame's undo reaches the
// form through the view.
TEST_F(FormEntryWindow, CaseFrameShowsTheFormPageAndUndoesByKey)
{
    FormServices services;
    ui::kMainFrm* frame = ShowFormInCaseFrame(services);
    ASSERT_NE(frame, nullptr);
    wnd = services.formView->GetEntryWnd();
    ASSERT_TRUE(WaitUntil([&] { return wnd->GetDrawing() == form && wnd->GetEditorCount() >= 5; }));
    EXPECT_EQ(services.formView->LayerName(), L"Form Entry");
    wnd->Update();
    wxYield();
    const std::vector<uint8_t> before = FormBytes();
    // The form opens at its first field.
    ASSERT_TRUE(WaitUntil([&] { return wnd->GetCurrentEditor() == wnd->FindEditorByName(L"Name"); }));
    wnd->GetEditControl()->SelectAll();
    Type("Kim");
    Key(WXK_TAB);
    ASSERT_TRUE(WaitUntil([&] { return name->GetText() == L"Kim" && wnd->GetCurrentEditor() != 0; }));
    EXPECT_EQ(form->History().Count(), 1u);
    // Escape leaves the field; the frame's undo command (its Ctrl+Z) reaches the form
    // through the view.
    Key(WXK_ESCAPE);
    ASSERT_TRUE(WaitUntil([&] { return wnd->GetCurrentEditor() < 0; }));
    EXPECT_TRUE(frame->RouteFrameCommand(kCmdUndo));
    ASSERT_TRUE(WaitUntil([&] { return name->GetText() == L"old"; }));
    wnd->Update();
    wxYield();
    EXPECT_EQ(FormBytes(), before);
    // Unprotect shows the same form for layout editing; Protect brings the entry back.
    // The focus moves to the view shown (hidden with the entry window, it would leave no
    // window for the frame's shortcut keys).
    wnd->SetFocus();
    ASSERT_TRUE(WaitUntil([&] { return wxWindow::FindFocus() == wnd; }));
    frame->OnCommand(40007);
    EXPECT_FALSE(frame->IsFormEntryMode());
    EXPECT_EQ(frame->GetClientKind(), ui::CFrameCommon::kClientLegacy);
    EXPECT_EQ(frame->GetActiveItemId(), std::to_wstring(form->GetId()));
    EXPECT_TRUE(WaitUntil([&] {
        wxWindow* focus = wxWindow::FindFocus();
        return focus && frame->IsDescendant(focus) && !services.formView->IsDescendant(focus) &&
               focus != services.formView;
    }));
    frame->OnCommand(40007);
    EXPECT_TRUE(frame->IsFormEntryMode());
    EXPECT_EQ(frame->GetClientKind(), ui::CFrameCommon::kClientForm);
    EXPECT_TRUE(WaitUntil([&] { return services.formView->IsShownOnScreen(); }));
    CloseCaseFrames();
}

// Moving the case window closes an open combo list, which would stay where it was on
// the screen; the combo stays in edit and its list opens again.
TEST_F(FormEntryWindow, MovingTheCaseFrameClosesAnOpenComboList)
{
    FormServices services;
    ui::kMainFrm* frame = ShowFormInCaseFrame(services);
    ASSERT_NE(frame, nullptr);
    wnd = services.formView->GetEntryWnd();
    ASSERT_TRUE(WaitUntil([&] { return wnd->GetDrawing() == form && wnd->GetEditorCount() >= 5; }));
    ClickItem(L"Colour");
    ASSERT_TRUE(WaitUntil([&] { return wnd->IsDropDownShown(); }));
    wxMoveEvent moved(frame->GetPosition() + wxPoint(40, 30), frame->GetId());
    moved.SetEventObject(frame);
    frame->ProcessWindowEvent(moved);
    EXPECT_FALSE(wnd->IsDropDownShown());
    EXPECT_EQ(wnd->GetCurrentEditor(), wnd->FindEditorByName(L"Colour"));
    Key(WXK_DOWN);
    EXPECT_TRUE(WaitUntil([&] { return wnd->IsDropDownShown(); }));
    CloseCaseFrames();
}

// Past the last field the next form shows, before the first the previous one (the frame
// pages through the form names), stepping over forms hidden in the form editor; past
// either end of the case nothing changes.
TEST_F(FormEntryWindow, PagingPastTheFieldsStepsOverHiddenForms)
{
    AddHiddenFormAndPage2();
    FormServices services;
    ui::kMainFrm* frame = ShowFormInCaseFrame(services);
    ASSERT_NE(frame, nullptr);
    struct Step {
        bool next;
        const wchar_t* shown;
    };
    for (const Step& step : {Step{true, L"Page 2"}, Step{true, L"Page 2"}, Step{false, L"Page 1"},
                             Step{false, L"Page 1"}, Step{true, L"Page 2"}}) {
        services.formView->GetEntryWnd()->onPageEnd(step.next);
        for (int i = 0; i < 5; ++i)
            wxYield();
        EXPECT_TRUE(WaitUntil([&] { return frame->GetActiveItemName() == step.shown; }))
            << (step.next ? "next: " : "previous: ") << Unicode::ToUtf8(frame->GetActiveItemName());
        EXPECT_EQ(frame->GetClientKind(), ui::CFrameCommon::kClientForm);
    }
    CloseCaseFrames();
}

// A page change that continues the entry (1835 in the low word) hands the count in the
// high word to the new form's editing window; only going forward, and only when a form
// was shown.
TEST_F(FormEntryWindow, PagingOnWithTheEntryHandsItsCountToTheNextForm)
{
    AddHiddenFormAndPage2();
    FormServices services;
    ui::kMainFrm* frame = ShowFormInCaseFrame(services);
    ASSERT_NE(frame, nullptr);
    const WinHandle entry = services.formView->GetEntryWnd()->GetSafeHandle();
    const auto packed = [](int count, int code) { return LPARAM((count << 16) | code); };
    const struct {
        const char* name;
        WPARAM next;
        LPARAM lParam;
        const wchar_t* shown;
        LPARAM posted; // -1: nothing posted
    } cases[] = {
        {"forward with the entry", 1, packed(7, 1835), L"Page 2", 7},
        {"backward with the entry", 0, packed(7, 1835), L"Page 1", -1},
        {"forward, another code", 1, packed(7, 1834), L"Page 2", -1},
        {"backward again", 0, 0, L"Page 1", -1},
        {"forward, a plain page change", 1, 0, L"Page 2", -1},
        {"past the last form", 1, packed(3, 1835), L"Page 2", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RemoveMessages(entry, ui::FrameMsg::EntryGoesOn);
        SendMsg(frame, ui::FrameMsg::FormPaging, c.next, c.lParam);
        EXPECT_EQ(frame->GetActiveItemName(), c.shown);
        WPARAM w = 99;
        LPARAM l = -1;
        const bool posted = TakeLastMessage(entry, ui::FrameMsg::EntryGoesOn, w, l);
        EXPECT_EQ(posted, c.posted >= 0);
        if (posted) {
            EXPECT_EQ(std::make_pair(w, l), std::make_pair(WPARAM(0), c.posted));
        }
    }
    CloseCaseFrames();
}

// The frame's window-state message shows the tip of the form item selected in the form
// view in the status bar, "Ready" for an item without one.
TEST_F(FormEntryWindow, TheSelectedItemsTipShowsInTheStatusBar)
{
    top->Destroy();
    top = nullptr;
    WaitUntil([] { return wxTopLevelWindows.empty(); });
    FormServices services;
    ui::CUiFrame::SetOnLastFrameClosed([] {});
    ui::SetFrameAppServices(&services);
    name->SetProperty(1102, L"Family name first");
    ui::kMainFrm* frame = views_test::ShowMainFrame(*doc);
    ASSERT_NE(frame, nullptr);
    frame->ActivateScene(*form);
    ASSERT_TRUE(WaitUntil([&] { return services.formView && services.formView->IsShownOnScreen(); }));
    wnd = services.formView->GetEntryWnd();
    ASSERT_TRUE(WaitUntil([&] { return wnd->GetDrawing() == form && wnd->GetEditorCount() >= 5; }));
    auto status = [&] { return frame->GetStatusBar()->GetStatusText(0).ToStdWstring(); };
    frame->SetStatusText0(L"");
    kLayer* layer = form->FindLayer(L"Form Entry");
    for (const auto& [item, tip] : {std::pair<kShape*, const wchar_t*>{name, L"Family name first"},
                                    std::pair<kShape*, const wchar_t*>{count, L"Ready"}}) {
        form->DeselectAllLayers(wnd->GetToolContext());
        layer->SelectPath({uint32_t(layer->GetId()), uint32_t(item->GetId())}, 0, wnd->GetToolContext());
        ::SendMsg(frame, ui::FrameMsg::WindowState);
        EXPECT_EQ(status(), tip);
    }
    views_test::CloseAllFrames();
    ui::SetFrameAppServices(nullptr);
    ui::CUiFrame::SetOnLastFrameClosed({});
}

// Validation in the case frame: the bar under the form steps through three issues with
// F6, moving the edit to each item; filled in, the case validates clean.
TEST_F(FormEntryWindow, ValidationBarStepsThroughIssuesWithF6)
{
    struct Required {
        fiText* item;
        const wchar_t* label;
    };
    const Required required[] = {{count, L"Count"}, {when, L"When"}, {name, L"Name"}};
    name->SetText(nullptr, {}, L"");
    for (const Required& r : required) {
        r.item->SetProperty(ItemProp::Label, r.label);
        r.item->SetPropertyInt(ItemProp::ValidationRule, 64);
    }
    top->Destroy();
    top = nullptr;
    WaitUntil([] { return wxTopLevelWindows.empty(); });
    FormServices services;
    ui::CUiFrame::SetOnLastFrameClosed([] {});
    ui::SetFrameAppServices(&services);
    ui::kMainFrm* frame = views_test::ShowMainFrame(*doc);
    ASSERT_NE(frame, nullptr);
    frame->ActivateScene(*form);
    ASSERT_TRUE(WaitUntil([&] { return services.formView && services.formView->IsShownOnScreen(); }));
    wnd = services.formView->GetEntryWnd();
    ui::CDlgValidate* bar = services.formView->GetValidationBar();
    ASSERT_TRUE(bar);
    ASSERT_TRUE(WaitUntil([&] { return wnd->GetDrawing() == form && bar->IsShown(); }));
    // The bar lies under the form; its message line ends 173 pixels short of the view.
    EXPECT_LE(wnd->GetRect().GetBottom(), bar->GetRect().GetTop());
    EXPECT_EQ(bar->MessageLine()->GetSize().x, services.formView->GetClientSize().x - 173);
    EXPECT_FALSE(bar->IsNextEnabled());

    // F6 in a field before any validation validates and shows the first issue.
    ClickItem(L"Colour");
    struct Step {
        const wchar_t* message;
        const wchar_t* item;
        bool nextEnabled;
    };
    const Step steps[] = {{L"Name is required.", L"Name", true},
                          {L"Count is required.", L"Count", true},
                          {L"When is required.", L"When", false},
                          {L"", L"When", false}};  // past the last: the line clears, the item stays
    for (const Step& st : steps) {
        SCOPED_TRACE(testing::Message() << "after " << (st.message[0] ? "" : "one more ") << "F6 on " << st.item);
        wxUIActionSimulator().KeyDown(WXK_F6);
        wxUIActionSimulator().KeyUp(WXK_F6);
        const int index = wnd->FindEditorByName(st.item);
        ASSERT_TRUE(WaitUntil([&] { return bar->MessageText() == st.message && wnd->GetCurrentEditor() == index; }));
        EXPECT_EQ(bar->MessageColor(), ui::CDlgValidate::kIssueColor);
        EXPECT_EQ(bar->IsNextEnabled(), st.nextEnabled);
    }
    EXPECT_EQ(bar->IssueCount(), 3);
    EXPECT_EQ(bar->CurrentIssue(), 2);

    // Moving to a field without an issue clears the line; the field being typed in shows
    // its message again.
    ClickItem(L"Colour");
    ASSERT_TRUE(WaitUntil([&] { return bar->MessageText().empty(); }));
    ClickItem(L"Count");
    ASSERT_TRUE(WaitUntil([&] { return bar->MessageText() == L"Count is required."; }));

    // Filled in, Validate finds nothing: the success text in green, the edited field
    // entered again.
    ClickItem(L"Colour");
    for (const Required& r : required)
        r.item->SetText(nullptr, {}, L"7");
    bar->OnValidate();
    EXPECT_EQ(bar->MessageText(), L"Validation Complete. No errors found.");
    EXPECT_EQ(bar->MessageColor(), ui::CDlgValidate::kCleanColor);
    EXPECT_FALSE(bar->IsNextEnabled());
    ASSERT_TRUE(WaitUntil([&] { return wnd->GetCurrentEditor() == wnd->FindEditorByName(L"Colour"); }));
    // The cases of a "birs" formset (any letter case) show no bar; the form takes its place.
    doc->SetDocProperty(DocPropertyId::FormsetFileName, L"BiRsTraffic.zkvt");
    services.formView->SendSizeEvent();
    ASSERT_TRUE(WaitUntil([&] { return !bar->IsShown(); }));
    EXPECT_GT(wnd->GetRect().GetBottom() + 20, services.formView->GetClientSize().y);
    // Without a document the view's size leaves its children where they are.
    services.formView->ReleaseForm();
    doc->SetDocProperty(DocPropertyId::FormsetFileName, L"Traffic.zkvt");
    services.formView->SendSizeEvent();
    wxYield();
    EXPECT_FALSE(bar->IsShown());
    views_test::CloseAllFrames();
    ui::SetFrameAppServices(nullptr);
    ui::CUiFrame::SetOnLastFrameClosed({});
}

// The date-and-time dialog of a button: it starts from the full-date item's value, opens
// left of a button at the window's right edge, and writes every destination in its own
// format and zone, and the pick into the button (a case).
class ExpectDateTime : public wxExpectModalBase<ui::CDlgDateTime, ExpectDateTime> {
public:
    explicit ExpectDateTime(std::function<void(ui::CDlgDateTime&)> act) : m_act(std::move(act)) {}

protected:
    int OnInvoked(ui::CDlgDateTime* dlg) const override
    {
        m_act(*dlg);
        return dlg->Result();
    }

private:
    std::function<void(ui::CDlgDateTime&)> m_act;
};

TEST_F(FormEntryWindow, DateTimeDialogStampsEveryDestination)
{
    auto* stamp = Add<fiBtn>(L"Stamp", {6600, 7500, 7400, 6800});
    stamp->SetPropertyInt(BtnProp::Action, 11);
    stamp->SetProperty(BtnProp::DestDateFull, L"WHEN");
    stamp->SetProperty(BtnProp::DestDateOth1, L"Lat (+2:00)");
    stamp->SetProperty(BtnProp::DestDateOth2, L"Lon (-5:30)");
    stamp->SetProperty(BtnProp::DestTime, L"grid");
    stamp->SetProperty(ItemProp::PromptText, L"Time of the crash");
    static_cast<fiText*>(wnd->ItemOf(wnd->FindEditorByName(L"Grid")))
        ->SetProperty(ItemProp::Format, L"%H:%M %EM(%06d)");
    when->SetText(nullptr, {}, L"05-Mar-2025 10:15:00");
    wnd->BuildEditors();
    const int index = wnd->FindEditorByName(L"Stamp");
    ASSERT_GE(index, 0);
    const RECT r = wnd->EditorRect(index);
    const wxPoint anchorLeft = wnd->ClientToScreen(wxPoint(r.left, r.top));

    // The button is pressed; the press is over once the dialog ran.
    bool ran = false;
    auto press = [&] {
        ran = false;
        ClickItem(L"Stamp", false);
        ASSERT_TRUE(WaitUntil([&] { return ran; }));
        wxYield();
    };
    wxDateTime started;
    std::wstring note;
    wxRect placed, month, days, client, time;
    int timeWanted = 0;
    wxTEST_DIALOG(press(), ExpectDateTime([&](ui::CDlgDateTime& dlg) {
                      ran = true;
                      if (wxControl* m = dlg.Calendar()->GetMonthControl())
                          month = m->GetRect();
                      days = dlg.Calendar()->GetRect();
                      client = wxRect(dlg.GetClientSize());
                      time = dlg.TimePicker()->GetRect();
                      timeWanted = dlg.TimePicker()->GetBestSize().x;
                      started = dlg.Calendar()->GetDate();
                      int h = 0, m = 0, sec = 0;
                      dlg.TimePicker()->GetTime(&h, &m, &sec);
                      started.SetHour(wxDateTime::wxDateTime_t(h)).SetMinute(wxDateTime::wxDateTime_t(m));
                      note = dlg.GetDlgItem<wxTextCtrl>(ui::CDlgDateTime::kNoteId)->GetValue().ToStdWstring();
                      placed = dlg.GetScreenRect();
                      dlg.Calendar()->SetDate(wxDateTime(2, wxDateTime::Jan, 2026));
                      dlg.TimePicker()->SetTime(0, 30, 0);
                      dlg.OnOK();
                  }));
    EXPECT_EQ(started.Format("%Y-%m-%d %H:%M").ToStdString(), "2025-03-05 10:15");
    EXPECT_EQ(note, L"Time of the crash");
    EXPECT_LE(placed.GetRight(), anchorLeft.x);
    // The month choice stands at the top of the calendar's own rectangle (which holds
    // it), inside the dialog; the time field shows its whole text.
    ASSERT_FALSE(month.IsEmpty());
    EXPECT_TRUE(days.Contains(month)) << month.y << " in " << days.y;
    EXPECT_TRUE(client.Contains(days));
    EXPECT_GE(time.width, timeWanted);
    EXPECT_EQ(when->GetText(), L"02-Jan-2026 00:30:00");
    EXPECT_EQ(wnd->ItemOf(wnd->FindEditorByName(L"Lat"))->GetText(), L"02-Jan-2026 02:30:00");
    EXPECT_EQ(wnd->ItemOf(wnd->FindEditorByName(L"Lon"))->GetText(), L"01-Jan-2026 19:00:00");
    EXPECT_EQ(wnd->ItemOf(wnd->FindEditorByName(L"Grid"))->GetText(), L"00:30 001470");
    EXPECT_EQ(stamp->GetProperty(BtnProp::LastSelected), L"02-Jan-2026 00:30:00");

    // Cancel writes nothing; outside a case the pick is not kept in the button.
    doc->SetDocPropertyInt(DocPropertyId::DocType, DocType_FormsetMaster);
    stamp->SetProperty(BtnProp::LastSelected, L"");
    wxTEST_DIALOG(press(), ExpectDateTime([&](ui::CDlgDateTime& dlg) {
                      ran = true;
                      dlg.OnCancel();
                  }));
    EXPECT_EQ(when->GetText(), L"02-Jan-2026 00:30:00");
    wxTEST_DIALOG(press(), ExpectDateTime([&](ui::CDlgDateTime& dlg) {
                      ran = true;
                      dlg.Calendar()->SetDate(wxDateTime(3, wxDateTime::Feb, 2026));
                      dlg.OnOK();
                  }));
    EXPECT_EQ(when->GetText().substr(0, 11), L"03-Feb-2026");
    EXPECT_EQ(stamp->GetProperty(BtnProp::LastSelected), L"");
}

// Counts modal dialogs and cancels each.
class CountModals : public wxModalDialogHook {
public:
    int shown = 0;

protected:
    int Enter(wxDialog*) override { return ++shown, wxID_CANCEL; }
    void Exit(wxDialog*) override {}
};

TEST_F(FormEntryWindow, DateTimeDialogStartsFromTheFallbackAndNeedsAContext)
{
    // The fallback names another button: its last pick is where the dialog starts.
    auto* other = Add<fiBtn>(L"Earlier", {6600, 8500, 7400, 7800});
    other->SetPropertyInt(BtnProp::Action, 11);
    other->SetProperty(BtnProp::LastSelected, L"07-Jun-2024 08:45:00");
    auto* stamp = Add<fiBtn>(L"Stamp", {6600, 7500, 7400, 6800});
    stamp->SetPropertyInt(BtnProp::Action, 11);
    stamp->SetProperty(BtnProp::DestDateFull, L"Name");
    stamp->SetProperty(BtnProp::DateTmAltDef, L"Earlier");
    name->SetText(nullptr, {}, L"");
    wnd->BuildEditors();
    bool ran = false;
    wxDateTime started;
    wxTEST_DIALOG(ClickItem(L"Stamp", false); ASSERT_TRUE(WaitUntil([&] { return ran; })),
                  ExpectDateTime([&](ui::CDlgDateTime& dlg) {
                      ran = true;
                      started = dlg.Calendar()->GetDate();
                      dlg.OnCancel();
                  }));
    EXPECT_EQ(started.FormatISODate().ToStdString(), "2024-06-07");

    // A form shown without its document gives the window no context to work on: no dialog.
    wnd->SetFormDrawing(nullptr, doc->GetWorkbook(), form, 1, nullptr);
    CountModals modals;
    modals.Register();
    ClickItem(L"Stamp", false);
    WaitUntil([] { return false; }, std::chrono::milliseconds(100));
    modals.Unregister();
    EXPECT_EQ(modals.shown, 0);
}

TEST(DateTimeDialogPlacement, OpensBesideTheItemWhereTheOwnerEnds)
{
    const wxRect owner(0, 0, 800, 600);
    const wxSize size(200, 150);
    struct Case {
        wxRect anchor;
        wxPoint at;
    } cases[] = {
        {{100, 100, 50, 20}, {150, 120}},  // room to the right and below
        {{700, 100, 50, 20}, {500, 120}},  // ends at the anchor's left edge
        {{100, 500, 50, 20}, {150, 350}},  // ends at the anchor's top edge
        {{700, 500, 50, 20}, {500, 350}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ui::CDlgDateTime::Placement(c.anchor, size, owner), c.at) << c.anchor.x << "," << c.anchor.y;
}

// The owner's border and scroll bar are not room for the dialog: a dialog that would end
// on them opens left of its anchor.
TEST_F(FormEntryWindow, DateTimeDialogStaysInsideTheOwnersClientArea)
{
    wxFrame frame(nullptr, wxID_ANY, "owner", wxPoint(40, 40), wxSize(700, 520));
    auto* owner = new wxWindow(&frame, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                               wxBORDER_SIMPLE | wxVSCROLL | wxALWAYS_SHOW_SB);
    owner->SetScrollbar(wxVERTICAL, 0, 10, 100);
    frame.Show();
    wxYield();
    const wxRect outer = owner->GetScreenRect();
    const int clientRight = owner->ClientToScreen(wxPoint(owner->GetClientSize().x, 0)).x;
    ASSERT_GT(outer.GetRight() + 1, clientRight);
    auto run = [&](const wxRect& anchor) {
        wxRect placed;
        ui::CDlgDateTime dlg(anchor, L"", L"");
        wxTEST_DIALOG(dlg.DoModal(owner), ExpectDateTime([&](ui::CDlgDateTime& d) {
                          placed = d.GetScreenRect();
                          d.OnCancel();
                      }));
        return placed;
    };
    const wxPoint top = owner->ClientToScreen(wxPoint(0, 0));
    const int width = run(wxRect(top.x + 10, top.y + 10, 40, 20)).width;
    // The dialog would end one pixel past the client area, inside the border.
    const wxRect anchor(clientRight - width - 40 + 1, top.y + 10, 40, 20);
    const wxRect placed = run(anchor);
    EXPECT_EQ(placed.GetRight() + 1, anchor.x);
}

// Row buttons: Insert at Bottom adds an occurrence of the repeating row and moves the
// focus to it; Delete on a row whose view shows a diagram asks first, naming it, and
// "No" keeps both.
TEST_F(FormEntryWindow, RowButtonsAddAndDeleteRowsAskingAboutDiagrams)
{
    auto buildRows = [](kDrawing& d, const std::wstring& diagram) {
        AddEntryLayers(d);
        row_test::AddRow(d, L"0", L"Vehicle", 0, 10, 3000);
        row_test::AddText(d, L"0", L"Make", 0);
        AddRowButtons(d);
        auto* v = new fiDrView(WorldRect{100, -1100, 4000, -2900}, L"Diagram");
        v->SetProperty(RowProp::RowKey, L"0");
        v->SetProperty(ItemProp::LinkScene, diagram);
        d.FindLayer(L"Form Entry")->AddShape(v, false);
        v->SaveFormsetValues();
    };
    globals.masterForms[L"Rows"] = [&] {
        auto d = std::make_unique<kDrawing>(L"Rows", DgmScale(2, 2, 48.0, 100));
        buildRows(*d, L"MasterDiagram");
        return d;
    };
    globals.masterScenes[L"MasterDiagram"] = [] {
        return std::make_unique<kDrawing>(L"MasterDiagram", DgmScale(2, 2, 48.0, 100));
    };
    auto* rows = new kDrawing(L"Rows page", DgmScale(2, 2, 48.0, 100));
    rows->SetPropertyInt(82, 1);
    rows->SetProperty(ItemProp::NameInFormset, L"Rows");
    buildRows(*rows, L"Crash sketch");
    doc->GetWorkbook()->Scenes().AddTail(rows);
    doc->GetWorkbook()->Scenes().AddTail(new kDrawing(L"Crash sketch", DgmScale(2, 2, 48.0, 100)));
    kLayer* entry = rows->FindLayer(L"Form Entry");
    kParentResources res(doc.get(), doc->GetWorkbook(), rows, &wnd->GetToolContext(), nullptr);
    entry->LinkFormRows(&res);
    wnd->SetForm(doc.get(), rows->GetId(), 1, nullptr);
    // Items of a row are named under it; a row's delete button shows while it has company.
    ASSERT_GE(wnd->FindEditorByName(L"Vehicle[0]:Add"), 0);
    EXPECT_LT(wnd->FindEditorByName(L"Vehicle[0]:Del"), 0);

    std::vector<std::wstring> questions;
    intptr_t answer = 7;  // No
    ui::InstallFormRowHooks([&](const std::wstring& text, uint32_t) {
        questions.push_back(text);
        return answer;
    });
    // Added rows get the formset's localised labels; deleting needs none.
    struct SyncRecorder : DossekDocHost {
        std::vector<int> flags;
        void SyncFormset(CDossekDoc&, int f) override { flags.push_back(f); }
    } host;
    struct Restore {
        DossekDocHost* previous = &GetDossekDocHost();
        ~Restore() { SetDossekDocHost(previous); }
    } restore;
    SetDossekDocHost(&host);
    ClickItem(L"Vehicle[0]:Add", false);
    ASSERT_TRUE(WaitUntil([&] { return entry->FindRowByKey(CRowKey(L"1")) != nullptr; }));
    EXPECT_EQ(host.flags, std::vector<int>{8});
    // The focus goes to the new occurrence's first item.
    auto* second = dynamic_cast<fiFormRow*>(entry->FindRowByKey(CRowKey(L"1")));
    ASSERT_TRUE(second);
    ASSERT_TRUE(WaitUntil([&] {
        feItem* e = wnd->GetEditor(wnd->GetCurrentEditor());
        return e && int32_t(e->idPath.back()) == second->GetFirstEntryItemId(*rows);
    }));
    const size_t scenes = doc->GetWorkbook()->GetScenes().size();

    // Delete on the first row: asked, naming its diagram; No keeps row and diagram.
    ClickItem(L"Vehicle[0]:Del", false);
    ASSERT_TRUE(WaitUntil([&] { return !questions.empty(); }));
    EXPECT_NE(questions[0].find(L"Crash sketch"), std::wstring::npos) << questions[0];
    EXPECT_TRUE(entry->FindRowByKey(CRowKey(L"1")));
    EXPECT_EQ(doc->GetWorkbook()->GetScenes().size(), scenes);
    // Yes deletes the row with its diagram.
    answer = 6;
    ClickItem(L"Vehicle[0]:Del", false);
    ASSERT_TRUE(WaitUntil([&] { return !entry->FindRowByKey(CRowKey(L"1")); }));
    EXPECT_EQ(questions.size(), 2u);
    EXPECT_FALSE(doc->GetWorkbook()->FindSceneByName(L"Crash sketch"));
    EXPECT_EQ(host.flags, std::vector<int>{8});
    ui::InstallFormRowHooks({});
}

// Deleting a row, or folding one by its button, so that the page ends above the window's
// bottom zooms the page to the window's width: while it is taller than the window its
// bottom goes to the window's bottom, once it is shorter its top goes to the window's top.
TEST_F(FormEntryWindow, RowsGoneFitTheShrunkPageToTheWindow)
{
    auto buildRows = [](kDrawing& d) {
        AddEntryLayers(d);
        row_test::AddRow(d, L"0", L"Vehicle", 0, 10, 4000);
        row_test::AddText(d, L"0", L"Make", 0);
        for (const auto& [label, action, left] :
             {std::tuple{L"Add", 15, 5000}, std::tuple{L"Del", 16, 6000}, std::tuple{L"Fold", 14, 7000}}) {
            auto* b = new fiBtn(WorldRect{left, -100, left + 800, -900}, label);
            b->SetPropertyInt(BtnProp::Action, action);
            b->SetProperty(RowProp::RowKey, L"0");
            d.FindLayer(L"Form Entry")->AddShape(b, false);
            b->SaveFormsetValues();
        }
    };
    kDrawing* rows = ShowRowsPage(buildRows);
    kLayer* entry = rows->FindLayer(L"Form Entry");
    // Six occurrences of 4000 units: the page is taller than the window.
    for (int i = 0; i < 5; ++i)
        wnd->ExecRowCommand(wnd->FindEditorByName(L"Vehicle[0]:Add"), FormRowCommands::kInsertAtBottom);
    ASSERT_TRUE(entry->FindRowByKey(CRowKey(L"5")));
    SDC& dc = wnd->GetSDC();
    const RECT c = wnd->GetClientRect();
    wnd->ScrollBy(0, int(c.bottom) - dc.WorldToDeviceY(rows->GetBounds().bottom));
    ASSERT_NEAR(dc.WorldToDeviceY(rows->GetBounds().bottom), c.bottom, 1);
    ASSERT_LT(dc.WorldToDeviceY(rows->GetBounds().top), c.top - 100);

    // The last occurrence folded by its button.
    const int32_t height = rows->GetBounds().top - rows->GetBounds().bottom;
    wnd->WindowProc(1799, WPARAM(wnd->FindEditorByName(L"Vehicle[5]:Fold")), 0, nullptr);
    WorldRect page = rows->GetBounds();
    ASSERT_LT(page.top - page.bottom, height);
    EXPECT_NEAR(dc.WorldToDeviceY(page.bottom), c.bottom, 5);

    wnd->ExecRowCommand(wnd->FindEditorByName(L"Vehicle[4]:Del"), FormRowCommands::kDelete);
    ASSERT_FALSE(entry->FindRowByKey(CRowKey(L"5")));
    page = rows->GetBounds();
    EXPECT_NEAR(dc.WorldToDeviceY(page.bottom), c.bottom, 5);
    EXPECT_NEAR(dc.WorldToDeviceX(page.left), c.left, 5);
    EXPECT_NEAR(dc.WorldToDeviceX(page.right), c.right, 5);
    // Three open occurrences (and the folded one) are shorter than the window.
    wnd->ExecRowCommand(wnd->FindEditorByName(L"Vehicle[3]:Del"), FormRowCommands::kDelete);
    ASSERT_FALSE(entry->FindRowByKey(CRowKey(L"4")));
    page = rows->GetBounds();
    EXPECT_NEAR(dc.WorldToDeviceY(page.top), c.top, 5);
    EXPECT_LT(dc.WorldToDeviceY(page.bottom), c.bottom);
}

// The fold button of a top-level row folds that row, also when the page holds a row
// without a key (which answers a lookup of the empty key).
TEST_F(FormEntryWindow, AFoldButtonOfATopLevelRowFoldsItsOwnRow)
{
    kDrawing* rows = ShowRowsPage([](kDrawing& d) {
        AddEntryLayers(d);
        row_test::AddRow(d, L"", L"Header", 2000, 10, 1000);
        row_test::AddRow(d, L"0", L"Vehicle", 0, 10, 1000);
        row_test::AddText(d, L"0", L"Make", 0);
        auto* b = new fiBtn(WorldRect{5000, -100, 5800, -900}, L"Fold");
        b->SetPropertyInt(BtnProp::Action, 14);
        b->SetProperty(RowProp::RowKey, L"0");
        d.FindLayer(L"Form Entry")->AddShape(b, false);
        b->SaveFormsetValues();
    });
    kLayer* entry = rows->FindLayer(L"Form Entry");
    auto* vehicle = dynamic_cast<fiFormRow*>(entry->FindRowByKey(CRowKey(L"0")));
    ASSERT_TRUE(vehicle);
    const int fold = wnd->FindEditorByName(L"Vehicle[0]:Fold");
    ASSERT_GE(fold, 0);
    wnd->WindowProc(1799, WPARAM(fold), 0, nullptr);
    EXPECT_GT(vehicle->GetPropertyInt(RowProp::RowHeightExpanded), 0);
    EXPECT_LT(wnd->FindEditorByName(L"Vehicle[0]:Make"), 0);
}

// A dynamic-row table shown in a case ends with an empty row to type into: one is added
// when the last row is filled, none when it is empty or the table is at its limit.
TEST_F(FormEntryWindow, ACaseFormInEntryEndsWithAnEmptyDynamicRow)
{
    // A header, `rows` content rows of 1000 units (a text and a row button each), a
    // footer; `limit` on every content row.
    auto build = [](kDrawing& d, int rows, bool lastFilled, int limit) {
        for (const wchar_t* l : {L"Form Entry", L"Form Lines", L"Form Rows"})
            d.AddLayer(l);
        auto band = [&](const wchar_t* name, int32_t top) {
            auto* r = new kCfWrap(WorldRect{0, top, 8000, top - 1000});
            r->SetProperty(ItemProp::Name, name);
            if (limit)
                r->SetPropertyInt(11005, limit);
            d.FindLayer(L"Form Rows")->AddShape(r, false);
        };
        band(L"DYNROWHEADER", 2000);
        for (int i = 0; i < rows; ++i) {
            const int32_t top = 1000 - 1000 * i;
            band(L"DYNROWCONTENT", top);
            const std::wstring n = std::to_wstring(i);
            row_test::AddText(d, L"", L"Vehicle[" + n + L"]", top, i + 1 < rows || lastFilled ? L"Van" : L"");
            auto* b = new fiBtn(WorldRect{6000, top - 100, 7500, top - 900}, L"Row[" + n + L"]");
            b->SetPropertyInt(BtnProp::Action, 6);
            d.FindLayer(L"Form Entry")->AddShape(b, false);
        }
        band(L"DYNROWFOOTER", 1000 - 1000 * rows);
    };
    struct Case {
        bool lastFilled;
        int limit;
        size_t rows;
    } const cases[] = {{true, 0, 4}, {false, 0, 3}, {true, 3, 3}, {true, 5, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "filled " << c.lastFilled << " limit " << c.limit);
        globals.masterForms[L"Vehicles"] = [&] {
            auto d = std::make_unique<kDrawing>(L"Vehicles", DgmScale(2, 2, 48.0, 100));
            build(*d, 1, false, c.limit);
            return d;
        };
        auto* page = new kDrawing(L"Vehicles page", DgmScale(2, 2, 48.0, 100));
        page->SetPropertyInt(82, 1);
        page->SetProperty(ItemProp::NameInFormset, L"Vehicles");
        build(*page, 3, c.lastFilled, c.limit);
        doc->GetWorkbook()->Scenes().AddTail(page);
        wnd->SetForm(doc.get(), page->GetId(), 1, nullptr);
        kFormHelper rows(*page);
        rows.Build();
        EXPECT_EQ(rows.Rows().size(), c.rows);
        EXPECT_EQ(page->GetProperty(ItemProp::RowCount), c.rows == 4 ? L"4" : L"");
        // The added row is numbered after the others and gets its editors.
        EXPECT_EQ(wnd->FindEditorByName(L"Vehicle[3]") >= 0, c.rows == 4);
        // Shown again, the empty last row is enough.
        wnd->SetForm(doc.get(), page->GetId(), 1, nullptr);
        rows.Build();
        EXPECT_EQ(rows.Rows().size(), c.rows);
    }
}

} // namespace

namespace {

// The occurrence that keeps the focus after a repeating-row command: three occurrences
// of "Vehicle" (keys 0 to 2) and the only occurrence 5.0 of "Wheel" under row 5.
TEST(FocusRowKey, FollowsTheCommandAmongTheOccurrences)
{
    kDrawing form(L"Rows", DgmScale(2, 2, 48.0, 100));
    form.AddLayer(L"Form Entry");
    form.AddLayer(L"Form Lines");
    std::map<std::wstring, fiFormRow*> rows;
    int32_t top = 0;
    for (const auto& [key, shared] : {std::pair{L"0", L"0"}, {L"1", L"0"}, {L"2", L"0"}, {L"5", L"5"}, {L"5.0", L"5.0"}}) {
        fiFormRow* r = row_test::AddRow(form, key, L"Vehicle", top, 10);
        r->SetProperty(RowProp::FormsetRowKey, shared);
        rows[key] = r;
        top -= row_test::kRowHeight;
    }
    const kLayer& layer = *form.FindLayer(L"Form Entry");
    struct Case {
        const wchar_t* row;
        UINT command;
        const wchar_t* focus;
    } cases[] = {
        {L"2", FormRowCommands::kDelete, L"1"},         // the last of several: the new last
        {L"1", FormRowCommands::kDelete, L"1"},         // in the middle: the same position
        {L"5.0", FormRowCommands::kDelete, L"5"},       // the only one: its parent row
        {L"0", FormRowCommands::kMoveDown, L"1"},
        {L"2", FormRowCommands::kMoveUp, L"1"},
        {L"2", FormRowCommands::kMoveToTop, L"0"},
        {L"0", FormRowCommands::kMoveToBottom, L"2"},
        {L"2", FormRowCommands::kMoveToBottom, L"2"},   // already there: it keeps the focus
        {L"1", FormRowCommands::kInsertAtBottom, L"3"}, // the new last occurrence
        {L"1", FormRowCommands::kInsert, L"1"},
        {L"1", FormRowCommands::kClone, L"2"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ui::kWndFormEntry::ComputeFocusRowKey(*rows[c.row], layer, c.command), c.focus)
            << c.row << " " << c.command;
}

} // namespace

// A repeating row that grows as it is filled: the value typed into its last occurrence
// adds the next one (the row recalculation asks the window, which adds it through the
// row's button).
TEST_F(FormEntryWindow, FillingTheLastOccurrenceAddsTheNext)
{
    auto buildRows = [](kDrawing& d) {
        AddEntryLayers(d);
        row_test::AddRow(d, L"0", L"Vehicle", 0, 10, 1000)->SetPropertyInt(RowProp::FormRowAutoAdd, 20);
        row_test::AddText(d, L"0", L"Make", 0);
        auto* b = new fiBtn(WorldRect{5000, -100, 5800, -900}, L"Add");
        b->SetPropertyInt(BtnProp::Action, 15);
        b->SetProperty(RowProp::RowKey, L"0");
        d.FindLayer(L"Form Entry")->AddShape(b, false);
        b->SaveFormsetValues();
    };
    kDrawing* rows = ShowRowsPage(buildRows);
    kLayer* entry = rows->FindLayer(L"Form Entry");
    ASSERT_FALSE(entry->FindRowByKey(CRowKey(L"1")));

    ClickItem(L"Vehicle[0]:Make");
    Type("Ford");
    Key(WXK_TAB);
    ASSERT_TRUE(WaitUntil([&] { return entry->FindRowByKey(CRowKey(L"1")) != nullptr; }));
    // The row is added before the Tab moves on: the focus goes to the item after the one
    // filled, not back to the row's first item.
    WaitUntil([] { return false; }, std::chrono::milliseconds(200));
    const int make = wnd->FindEditorByName(L"Vehicle[0]:Make");
    EXPECT_NE(wnd->GetCurrentEditor(), make);
    EXPECT_EQ(wnd->GetCurrentEditor(), wnd->FindFocusableEditor(make + 1, true));
    // Filling the first again adds nothing: it is no longer the last.
    ClickItem(L"Vehicle[0]:Make");
    Type("d");
    Key(WXK_TAB);
    WaitUntil([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_FALSE(entry->FindRowByKey(CRowKey(L"2")));
}

namespace {

// The program's message boxes answered with `answer` and noted, for the scope.
struct NotedQuestions {
    std::vector<std::wstring> texts;
    intptr_t answer = 6;
    NotedQuestions()
    {
        ui::SetAppMessageBox([this](const std::wstring& text, uint32_t) {
            texts.push_back(text);
            return answer;
        });
    }
    ~NotedQuestions() { ui::SetAppMessageBox({}); }
};

// The data folder pointed at a temporary folder for the scope.
struct ScopedDataFolder {
    explicit ScopedDataFolder(const TempDir& dir)
    {
        kAppdataPath::SetDataFolderProvider([folder = dir.path().wstring()] { return folder; });
    }
    ~ScopedDataFolder() { kAppdataPath::SetDataFolderProvider(nullptr); }
};

// The form's dynamic rows kept under the buttons' group and read back: three rows of a
// "Make" text in bands below the page's items, a Keep button (8) and a Restore button (9).
TEST_F(FormEntryWindow, DynamicRowsAreRememberedAndRestoredByTheirButtons)
{
    TempDir dir;
    const ScopedDataFolder data(dir);
    form->AddLayer(L"Form Lines");
    form->AddLayer(L"Form Rows");
    auto band = [&](const wchar_t* name, int32_t top) {
        auto* r = new kCfWrap(WorldRect{0, top, 8000, top - 1000});
        r->SetProperty(ItemProp::Name, name);
        form->FindLayer(L"Form Rows")->AddShape(r, false);
    };
    band(L"DYNROWHEADER", 2000);
    std::vector<fiText*> makes;
    for (int i = 0; i < 3; ++i) {
        band(L"DYNROWCONTENT", 1000 - 1000 * i);
        makes.push_back(row_test::AddText(*form, L"", L"Vehicle[" + std::to_wstring(i) + L"]", 1000 - 1000 * i,
                                          i == 1 ? L"" : L"Car " + std::to_wstring(i)));
        makes.back()->SetProperty(ItemProp::XmlPath, L"Case/Vehicle[+" + std::to_wstring(i) + L"]/Make");
        makes.back()->SetProperty(ItemProp::RememberGroup, L"Vehicles");
    }
    band(L"DYNROWFOOTER", -2000);
    for (auto [label, action] : {std::pair{L"Keep", 8}, std::pair{L"Restore", 9}}) {
        auto* b = Add<fiBtn>(label, {6000, action == 8 ? 9500 : 8500, 7500, action == 8 ? 8800 : 7800});
        b->SetPropertyInt(BtnProp::Action, action);
        b->SetProperty(ItemProp::RememberGroup, L"Vehicles");
    }
    wnd->BuildEditors();
    NotedQuestions noted;
    std::vector<std::wstring>& questions = noted.texts;
    intptr_t& answer = noted.answer;
    const auto file = dir.path() / "Vehicles.xml";

    // Keep asks, naming the group, and writes the filled rows.
    ClickItem(L"Keep", false);
    ASSERT_TRUE(WaitUntil([&] { return std::filesystem::exists(file); }));
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0], L"Remember current Vehicles?");

    // Emptied rows come back without a question.
    for (fiText* t : makes)
        t->ClearValue();
    doc->SetModifiedFlag(false);
    ClickItem(L"Restore", false);
    kLayer* entry = form->FindLayer(L"Form Entry");
    auto text = [&](const wchar_t* n) {
        auto* item = dynamic_cast<formItem*>(entry->FindFormItemByName(n, false));
        return item ? item->GetText() : std::wstring(L"(none)");
    };
    // (Without a row action button the table cannot grow again: the first row comes back.)
    ASSERT_TRUE(WaitUntil([&] { return text(L"Vehicle[0]") == L"Car 0"; }));
    EXPECT_EQ(questions.size(), 1u);
    EXPECT_GE(wnd->FindEditorByName(L"Vehicle[0]"), 0); // the editors were built again
    EXPECT_TRUE(doc->IsModified()); // the restored rows are saved with the case

    // Over filled rows Restore asks first; No leaves them, and No to Keep writes nothing.
    answer = 7;
    dynamic_cast<fiText*>(entry->FindFormItemByName(L"Vehicle[0]", false))->SetText(nullptr, {}, L"Bus");
    ClickItem(L"Restore", false);
    ASSERT_TRUE(WaitUntil([&] { return questions.size() == 2; }));
    EXPECT_NE(questions[1].find(L"Items in the current Vehicles will be replaced"), std::wstring::npos);
    EXPECT_EQ(text(L"Vehicle[0]"), L"Bus");
    const auto written = std::filesystem::last_write_time(file);
    ClickItem(L"Keep", false);
    ASSERT_TRUE(WaitUntil([&] { return questions.size() == 3; }));
    EXPECT_EQ(std::filesystem::last_write_time(file), written);
}

// One row's content kept by a Keep button (18) and read back by a Load button (19) that
// name the row "Vehicle"; the questions follow whether the row holds anything.
TEST_F(FormEntryWindow, RowContentIsRememberedAndRestoredByItsButtons)
{
    TempDir dir;
    const ScopedDataFolder data(dir);
    globals.masterForms[L"Crash"] = [] {
        auto d = std::make_unique<kDrawing>(L"Crash", DgmScale(2, 2, 48.0, 100));
        row_test::BuildCrashForm(*d);
        return d;
    };
    form->SetProperty(ItemProp::NameInFormset, L"Crash");
    form->AddLayer(L"Form Lines");
    fiFormRow* vehicle = row_test::AddRow(*form, L"0", L"Vehicle", 0, 10);
    fiText* make = row_test::AddText(*form, L"0", L"Make", 0);
    row_test::AddLine(*form, L"0", -row_test::kRowHeight);
    vehicle->SetProperty(RowProp::RowRememberPath, L"&FldrPgmData\\&Tagname.xml");
    for (auto [label, action, top] : {std::tuple{L"Keep", 18, 7500}, std::tuple{L"Load", 19, 6500}}) {
        auto* b = Add<fiBtn>(label, {5500, top, 7500, top - 700});
        b->SetPropertyInt(BtnProp::Action, action);
        b->SetProperty(BtnProp::RowTag, L"Vehicle");
    }
    {
        const kParentResources res(doc.get(), doc->GetWorkbook(), form, nullptr, nullptr);
        FormRowUtil::LinkFormRows(*form, &res);
    }
    make->SetText(nullptr, {}, L"Van");
    wnd->BuildEditors();
    NotedQuestions noted;
    std::vector<std::wstring>& questions = noted.texts;
    intptr_t& answer = noted.answer;
    const auto file = dir.path() / "Vehicle.xml";
    auto makeText = [&] {
        auto* item = dynamic_cast<fiText*>(form->FindLayer(L"Form Entry")->FindShape(make->GetId()));
        return item ? item->GetText() : std::wstring(L"(gone)");
    };

    ClickItem(L"Keep", false);
    ASSERT_TRUE(WaitUntil([&] { return std::filesystem::exists(file); }));
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0], L"Remember current content?");
    EXPECT_FALSE(vehicle->StateBits & RowMark::Highlighted); // marked only while asking

    // Over a filled row Load asks; Yes brings the kept value back, and the form's undo
    // steps go with the replaced content.
    make->SetText(nullptr, {}, L"Bus");
    doc->SetModifiedFlag(false);
    ClickItem(L"Load", false);
    ASSERT_TRUE(WaitUntil([&] { return makeText() == L"Van"; }));
    ASSERT_EQ(questions.size(), 2u);
    EXPECT_NE(questions[1].find(L"Content currently displayed will be replaced"), std::wstring::npos);
    EXPECT_EQ(form->History().Count(), 0u);
    EXPECT_GE(wnd->FindEditorByName(L"Keep"), 0); // the editors were built again
    EXPECT_TRUE(doc->IsModified());

    // An empty row loads without a question; No to Keep over it writes nothing.
    dynamic_cast<fiText*>(form->FindLayer(L"Form Entry")->FindShape(make->GetId()))->ClearValue();
    ClickItem(L"Load", false);
    ASSERT_TRUE(WaitUntil([&] { return makeText() == L"Van"; }));
    EXPECT_EQ(questions.size(), 2u);
    dynamic_cast<fiText*>(form->FindLayer(L"Form Entry")->FindShape(make->GetId()))->ClearValue();
    answer = 7;
    const auto written = std::filesystem::last_write_time(file);
    ClickItem(L"Keep", false);
    ASSERT_TRUE(WaitUntil([&] { return questions.size() == 3; }));
    EXPECT_EQ(questions[2], L"Erase remembered content?");
    EXPECT_EQ(std::filesystem::last_write_time(file), written);
}

// A filled view body row asks before its delete takes its view out of the diagram (the
// model asks nothing for it); an empty one goes without a question.
TEST_F(FormEntryWindow, DeletingAFilledViewBodyRowAsksFirst)
{
    fiText* caption = nullptr;
    auto buildRows = [&caption](kDrawing& d) {
        AddEntryLayers(d);
        row_test::AddRow(d, L"0", L"Views", 0, 10, 2000)->SetPropertyInt(RowProp::FormRowSpecialUse, 1);
        caption = row_test::AddText(d, L"0", L"Caption", 0);
        AddRowButtons(d);
    };
    globals.masterForms[L"Rows"] = [&] {
        auto d = std::make_unique<kDrawing>(L"Rows", DgmScale(2, 2, 48.0, 100));
        buildRows(*d);
        return d;
    };
    auto* rows = new kDrawing(L"Rows page", DgmScale(2, 2, 48.0, 100));
    rows->SetPropertyInt(82, 1);
    rows->SetProperty(ItemProp::NameInFormset, L"Rows");
    buildRows(*rows);
    fiText* first = caption;
    doc->GetWorkbook()->Scenes().AddTail(rows);
    kLayer* entry = rows->FindLayer(L"Form Entry");
    kParentResources res(doc.get(), doc->GetWorkbook(), rows, &wnd->GetToolContext(), nullptr);
    entry->LinkFormRows(&res);
    wnd->SetForm(doc.get(), rows->GetId(), 1, nullptr);
    wnd->ExecRowCommand(wnd->FindEditorByName(L"Views[0]:Add"), FormRowCommands::kInsertAtBottom);
    ASSERT_TRUE(entry->FindRowByKey(CRowKey(L"1")));
    auto* row = dynamic_cast<fiFormRow*>(entry->FindRowByKey(CRowKey(L"0")));
    ASSERT_TRUE(row && row->IsViewBodyRow());

    first->SetText(nullptr, {}, L"Side view");
    wnd->BuildEditors();
    NotedQuestions noted;
    noted.answer = 7; // No
    ASSERT_GE(wnd->FindEditorByName(L"Views[0]:Del"), 0);
    wnd->ExecRowCommand(wnd->FindEditorByName(L"Views[0]:Del"), FormRowCommands::kDelete);
    EXPECT_EQ(noted.texts, std::vector<std::wstring>{L"Row is not empty. Delete anyway?"});
    EXPECT_FALSE(row->StateBits & RowMark::Highlighted);

    first->ClearValue();
    wnd->BuildEditors();
    wnd->ExecRowCommand(wnd->FindEditorByName(L"Views[0]:Del"), FormRowCommands::kDelete);
    EXPECT_EQ(noted.texts.size(), 1u);
}

// With 256 button and combo editors on the form, adding rows is refused with a message
// and changes nothing; deleting still works. A refused auto-add drops the activation an
// earlier command left waiting.
TEST_F(FormEntryWindow, RowsAreNotAddedPastTheControlLimit)
{
    auto buildRows = [](kDrawing& d) {
        AddEntryLayers(d);
        row_test::AddRow(d, L"0", L"Vehicle", 0, 10, 1000);
        row_test::AddText(d, L"0", L"Make", 0);
        AddRowButtons(d);
    };
    kDrawing* rows = ShowRowsPage(buildRows);
    kLayer* entry = rows->FindLayer(L"Form Entry");
    wnd->ExecRowCommand(wnd->FindEditorByName(L"Vehicle[0]:Add"), FormRowCommands::kInsertAtBottom);
    ASSERT_TRUE(entry->FindRowByKey(CRowKey(L"1")));
    // 256 plain buttons below the rows: the limit holds without the rows' own buttons.
    for (int i = 0; i < 256; ++i) {
        const int32_t left = (i % 20) * 500, top = -3000 - (i / 20) * 500;
        entry->AddShape(new fiBtn(WorldRect{left, top, left + 400, top - 400}, L"B" + std::to_wstring(i)), false);
    }
    wnd->BuildEditors();
    WaitUntil([] { return false; }, std::chrono::milliseconds(100));
    NotedQuestions noted;
    for (UINT command : {FormRowCommands::kInsert, FormRowCommands::kInsertAtBottom, FormRowCommands::kClone})
        wnd->ExecRowCommand(wnd->FindEditorByName(L"Vehicle[0]:Add"), command);
    const std::wstring refused = L"Due to resource constraints no additional rows can be added to this form.";
    EXPECT_EQ(noted.texts, std::vector<std::wstring>(3, refused));
    EXPECT_FALSE(entry->FindRowByKey(CRowKey(L"2")));

    // The delete leaves an activation waiting; the refused auto-add drops it.
    wnd->ExecRowCommand(wnd->FindEditorByName(L"Vehicle[1]:Del"), FormRowCommands::kDelete);
    EXPECT_FALSE(entry->FindRowByKey(CRowKey(L"1")));
    ASSERT_GE(wnd->FindEditorByName(L"Vehicle[0]:Add"), 0);
    auto* row = dynamic_cast<fiFormRow*>(entry->FindRowByKey(CRowKey(L"0")));
    ASSERT_TRUE(row);
    const int current = wnd->GetCurrentEditor();
    wnd->WindowProc(FormRowCommands::kMsgAutoAddRow, 20, LPARAM(row->GetId()), nullptr);
    EXPECT_EQ(noted.texts.size(), 4u);
    WaitUntil([] { return false; }, std::chrono::milliseconds(200));
    EXPECT_EQ(wnd->GetCurrentEditor(), current);
}

} // namespace

// Remember (4) saves the form's RememberMe values and says so; Forget (5) asks, naming
// the remember button's label, and erases them on Yes; Copy text (13) appends the source
// item's text to the destination, or shows why it cannot.
TEST_F(FormEntryWindow, RememberForgetAndCopyTextButtons)
{
    form->SetProperty(ItemProp::NameInFormset, L"Crash");
    name->Exec_FlagSet(6, ItemFlag::RememberMe, true);
    auto* keep = Add<fiBtn>(L"Keep", {5500, 7500, 6200, 6800});
    keep->SetPropertyInt(BtnProp::Action, 4);
    keep->SetProperty(ItemProp::Label, L"Driver");
    Add<fiBtn>(L"Drop", {5500, 6500, 6200, 5800})->SetPropertyInt(BtnProp::Action, 5);
    auto* copy = Add<fiBtn>(L"Copy", {5500, 5500, 6200, 4800});
    copy->SetPropertyInt(BtnProp::Action, 13);
    copy->SetProperty(BtnProp::InsertFrom, L"Name");
    copy->SetProperty(BtnProp::InsertTo, L"Command");
    copy->SetProperty(BtnProp::InsertAt, L"end");
    dynamic_cast<fiText*>(form->FindLayer(L"Form Entry")->FindFormItemByName(L"Command", false))
        ->SetText(nullptr, {}, L"Seen");
    wnd->BuildEditors();
    std::vector<std::pair<std::wstring, uint32_t>> boxes;
    intptr_t answer = 7;  // No
    ui::SetAppMessageBox([&](const std::wstring& text, uint32_t type) {
        boxes.emplace_back(text, type);
        return answer;
    });
    const auto kept = std::make_pair(std::wstring(L"RememberMe_Crash"), std::wstring(L"Name"));

    ClickItem(L"Keep", false);
    ASSERT_TRUE(WaitUntil([&] { return !boxes.empty(); }));
    EXPECT_EQ(boxes[0], std::make_pair(std::wstring(L"Driver items have been saved."), 0x10u));
    EXPECT_FALSE(globals.settings[kept].empty());

    ClickItem(L"Copy", false);
    auto command = [&] {
        return dynamic_cast<fiText*>(form->FindLayer(L"Form Entry")->FindFormItemByName(L"Command", false))->GetText();
    };
    ASSERT_TRUE(WaitUntil([&] { return command() == L"Seen\r\nold"; }));

    ClickItem(L"Drop", false);
    ASSERT_TRUE(WaitUntil([&] { return boxes.size() == 2; }));
    EXPECT_EQ(boxes[1], std::make_pair(std::wstring(L"Do you wish to erase your saved \"Driver\" items? "), 0x24u));
    EXPECT_FALSE(globals.settings[kept].empty());  // No keeps them
    answer = 6;
    ClickItem(L"Drop", false);
    ASSERT_TRUE(WaitUntil([&] { return globals.settings[kept].empty(); }));
    EXPECT_EQ(name->GetText(), L"");  // the remembered value is taken back

    // An empty source is reported with the error icon; the destination keeps its text.
    ClickItem(L"Copy", false);
    ASSERT_TRUE(WaitUntil([&] { return boxes.size() == 4; }));
    EXPECT_EQ(boxes[3].second, 0x10u);
    EXPECT_NE(boxes[3].first.find(L"is empty"), std::wstring::npos) << boxes[3].first;
    EXPECT_EQ(command(), L"Seen\r\nold");
    ui::SetAppMessageBox({});
}

// Custom image (12): without an image the click browses at once, titled by the button's
// prompt and starting in the tag's remembered folder; the file becomes the case's
// "*tag" attachment and the tag's image items hear of it. A second file replaces it;
// removing it tells them with an empty GUID.
TEST_F(FormEntryWindow, CustomImageButtonAttachesReplacesAndRemoves)
{
    TempDir dir;
    std::vector<std::filesystem::path> files;
    for (const char* n : {"first.txt", "second.txt"}) {
        files.push_back(dir.path() / n);
        std::ofstream(files.back()) << n;
    }
    auto* button = Add<fiBtn>(L"Badge", {5500, 7500, 6200, 6800});
    button->SetPropertyInt(BtnProp::Action, 12);
    button->SetProperty(BtnProp::ImageTag, L"Badge");
    button->SetProperty(ItemProp::PromptText, L"Pick the badge");
    auto* photo = Add<fiEvidLink>(L"Photo", {5500, 6500, 7500, 4800});
    photo->SetProperty(EvidProp::CustomImageTag, L"badge");
    globals.settings[{L"Folders", L"CustomImage_badge"}] = dir.path().wstring();
    wnd->BuildEditors();
    std::vector<std::pair<std::wstring, std::wstring>> asked;  // (title, folder)
    size_t next = 0;
    ui::kWndFormEntry::SetCustomImageChooser([&](const std::wstring& title, const std::wstring& folder,
                                                 std::wstring& path) {
        asked.emplace_back(title, folder);
        path = files[next++].wstring();
        return true;
    });
    auto image = [&]() -> kWrkBk* {
        for (const auto& wb : doc->Attachments().Workbooks())
            if (wb->GetProperty(ItemProp::Name) == L"*badge")
                return wb.get();
        return nullptr;
    };

    ClickItem(L"Badge", false);
    ASSERT_TRUE(WaitUntil([&] { return image() != nullptr; }));
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], std::make_pair(std::wstring(L"Pick the badge"), dir.path().wstring()));
    const std::wstring first = image()->GetProperty(ItemProp::Guid);
    EXPECT_EQ(photo->GetProperty(ItemProp::LinkEvidGuid), first);
    EXPECT_EQ(photo->GetProperty(EvidProp::File), files[0].wstring());

    // With an image the button offers a menu: its commands are run here directly.
    wnd->CustomImageCommand(36251);
    ASSERT_EQ(asked.size(), 2u);
    ASSERT_TRUE(image());
    EXPECT_NE(image()->GetProperty(ItemProp::Guid), first);
    EXPECT_EQ(doc->Attachments().Workbooks().size(), 1u);  // the old one went
    EXPECT_EQ(photo->GetProperty(ItemProp::LinkEvidGuid), image()->GetProperty(ItemProp::Guid));

    wnd->CustomImageCommand(36252);
    EXPECT_FALSE(image());
    EXPECT_EQ(photo->GetProperty(ItemProp::LinkEvidGuid), L"");

    // A chosen name without a folder attaches nothing and keeps the remembered folder.
    ui::kWndFormEntry::SetCustomImageChooser([&](const std::wstring&, const std::wstring&, std::wstring& path) {
        path = L"second.txt";
        return true;
    });
    wnd->CustomImageCommand(36251);
    EXPECT_FALSE(image());
    EXPECT_EQ((globals.settings[{L"Folders", L"CustomImage_badge"}]), dir.path().wstring());
    ui::kWndFormEntry::SetCustomImageChooser({});
}

namespace {
// A rasterizer that answers once the test lets it, posting the request message to the
// window as the application's host does.
class HeldRasterizer : public kDiagramViewHost {
public:
    bool ready = false;
    int requests = 0, polls = 0;
    std::string NewRequestId() override { return "req-" + std::to_string(requests + 1); }
    int RequestRasterize(const std::string&, const std::string&, const std::string&) override
    {
        ++requests;
        return RasterizeCode::Ok;
    }
    int GetImage(const std::string&, std::vector<uint8_t>& bytes, std::string& reply, std::string&) override
    {
        ++polls;
        if (!ready)
            return RasterizeCode::NotReady;
        CISImageEx image;
        image.Allocate(60, 40, 24);
        image.SaveToPngBuffer(bytes);
        reply = "{}";
        return RasterizeCode::Ok;
    }
    int WaitForImage(const std::string&, std::vector<uint8_t>&, std::string&, std::string&,
                     const std::function<void()>&, int) override
    {
        return 23;
    }
    uint32_t TickCount() override { return uint32_t(wxGetLocalTimeMillis().GetValue()); }
    void ImageRequested(SDC& dc) override { ui::kWndFormEntry::PostImageRequested(dc); }
};
} // namespace

// A diagram view painted in the window sends one request and posts 1894: the window's
// timer polls the view until the answer is in, then stops; the view shows the answer.
TEST_F(FormEntryWindow, DiagramViewAnswerIsCollectedByTheWindowsTimer)
{
    HeldRasterizer rasterizer;
    kDiagramViewHost* previous = SetDiagramViewHost(&rasterizer);
    auto* scene = new kDrawing(L"Site", DgmScale(2, 2, 48.0, 100));
    scene->SetDiagramSvg(L"<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 60 40'><rect width='9'/></svg>");
    doc->GetWorkbook()->Scenes().AddTail(scene);
    auto* view = Add<fiDrView>(L"Sketch", {5500, 7500, 7900, 5800});
    view->SetProperty(ItemProp::LinkScene, L"Site");
    wnd->SetForm(doc.get(), form->GetId(), 1, nullptr);
    wnd->Refresh();
    wnd->Update();
    EXPECT_TRUE(WaitUntil([&] { return wnd->ImageCacheTimerRunning(); }));
    EXPECT_EQ(rasterizer.requests, 1);
    EXPECT_TRUE(WaitUntil([&] { return rasterizer.polls >= 2; }));  // every 100 ms
    EXPECT_TRUE(wnd->ImageCacheTimerRunning());
    // Another form without views: the timer stops; back on the form it polls again.
    auto* other = new kDrawing(L"Page 2", DgmScale(2, 2, 48.0, 100));
    other->SetPropertyInt(82, 1);
    other->AddLayer(L"Form Entry");
    doc->GetWorkbook()->Scenes().AddTail(other);
    wnd->SetForm(doc.get(), other->GetId(), 1, nullptr);
    EXPECT_TRUE(WaitUntil([&] { return !wnd->ImageCacheTimerRunning(); }));
    wnd->SetForm(doc.get(), form->GetId(), 1, nullptr);
    EXPECT_TRUE(wnd->ImageCacheTimerRunning());
    rasterizer.ready = true;
    EXPECT_TRUE(WaitUntil([&] { return !wnd->ImageCacheTimerRunning(); }));
    EXPECT_TRUE(view->Qry_CachedImageFits(*scene));
    EXPECT_EQ(rasterizer.requests, 1);
    // Drawn again, the view shows its image: no new request, no timer.
    wnd->Refresh();
    wnd->Update();
    wxYield();
    EXPECT_EQ(rasterizer.requests, 1);
    EXPECT_FALSE(wnd->ImageCacheTimerRunning());
    SetDiagramViewHost(previous);
}

// In the case frame: the drawing's notice before and after it rebuilds the form's items
// (forwarded by the frame) drops the editors and builds a fresh set; the view takes its
// ignored commands; leaving the form view stops the image polling, coming back resumes it.
TEST_F(FormEntryWindow, FormViewRebuildsItsControlsAndPollsOnlyWhileShown)
{
    HeldRasterizer rasterizer;
    kDiagramViewHost* previous = SetDiagramViewHost(&rasterizer);
    auto* scene = new kDrawing(L"Site", DgmScale(2, 2, 48.0, 100));
    scene->SetDiagramSvg(L"<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 60 40'><rect width='9'/></svg>");
    doc->GetWorkbook()->Scenes().AddTail(scene);
    Add<fiDrView>(L"Sketch", {5500, 7500, 7900, 5800})->SetProperty(ItemProp::LinkScene, L"Site");
    FormServices services;
    ui::kMainFrm* frame = ShowFormInCaseFrame(services);
    ASSERT_NE(frame, nullptr);
    wnd = services.formView->GetEntryWnd();
    ASSERT_TRUE(WaitUntil([&] { return wnd->GetDrawing() == form && wnd->GetEditorCount() >= 5; }));

    ::SendMsg(frame, ui::FrameMsg::FormViewFlag, 0);
    EXPECT_EQ(wnd->GetEditorCount(), 0);
    auto* extra = Add<fiText>(L"Extra", {500, 1500, 4000, 800});
    extra->SetPropertyInt(ItemProp::ValidationRule, 0);
    extra->EnsureTextElement(form, {uint32_t(form->FindLayer(L"Form Entry")->GetId()), uint32_t(extra->GetId())});
    ::SendMsg(frame, ui::FrameMsg::FormViewFlag, 1);
    EXPECT_GE(wnd->FindEditorByName(L"Name"), 0);
    EXPECT_GE(wnd->FindEditorByName(L"Extra"), 0);

    for (UINT id : {33006u, 40028u, 40029u})
        EXPECT_TRUE(services.formView->OnCmdMsg(id, CN_COMMAND, nullptr, nullptr)) << id;

    wnd->Refresh();
    wnd->Update();
    ASSERT_TRUE(WaitUntil([&] { return wnd->ImageCacheTimerRunning(); }));
    frame->OnCommand(40007);  // the form shown for layout editing: the form view hides
    ASSERT_EQ(frame->GetClientKind(), ui::CFrameCommon::kClientLegacy);
    EXPECT_TRUE(WaitUntil([&] { return !wnd->ImageCacheTimerRunning(); }));
    frame->OnCommand(40007);
    EXPECT_TRUE(WaitUntil([&] { return wnd->ImageCacheTimerRunning(); }));
    CloseCaseFrames();
    SetDiagramViewHost(previous);
}

// The case saved under a new name (update hint 1834) is told to the shown form once, with
// no argument and the window's tool context; other updates tell it nothing.
TEST_F(FormEntryWindow, FormViewTellsItsFormOfTheCasesNewName)
{
    struct Noting : fiText {
        using fiText::fiText;
        std::vector<std::pair<std::wstring, std::wstring>> heard;
        const kToolContext* context = nullptr;
        void Ntfy_Broadcast(const std::wstring& code, const std::wstring& argument, kBroadcastResources& record) override
        {
            heard.emplace_back(code, argument);
            context = record.toolContext;
            fiText::Ntfy_Broadcast(code, argument, record);
        }
    };
    auto* noting = Add<Noting>(L"Case name", {500, 1500, 4000, 800});
    noting->SetPropertyInt(ItemProp::ValidationRule, 0);
    kLayer* entry = form->FindLayer(L"Form Entry");
    noting->EnsureTextElement(form, {uint32_t(entry->GetId()), uint32_t(noting->GetId())});
    FormServices services;
    ui::kMainFrm* frame = ShowFormInCaseFrame(services);
    ASSERT_NE(frame, nullptr);
    wnd = services.formView->GetEntryWnd();
    ASSERT_TRUE(WaitUntil([&] { return wnd->GetDrawing() == form; }));
    doc->UpdateAllViews(nullptr, 0);
    EXPECT_TRUE(noting->heard.empty());
    doc->UpdateAllViews(nullptr, CDossekDoc::kHintDocNameChanged);
    using Heard = std::vector<std::pair<std::wstring, std::wstring>>;
    EXPECT_EQ(noting->heard, (Heard{{L"DOCNAME_CHANGE", L""}}));
    EXPECT_EQ(noting->context, &wnd->GetToolContext());
    CloseCaseFrames();
}

// A form shown in the case frame is entered at its first field on its "Form Entry" layer;
// an issue in another form switches to that form and edits the issue's field instead.
TEST_F(FormEntryWindow, FormViewEditsTheFirstFieldUnlessAnIssueLeadsThere)
{
    auto* second = new kDrawing(L"Page 2", DgmScale(2, 2, 48.0, 100));
    second->SetPropertyInt(82, 1);
    second->AddLayer(L"Notes");
    kLayer* entry = second->AddLayer(L"Form Entry");
    second->SetActiveLayer(L"Notes", nullptr);
    doc->GetWorkbook()->Scenes().AddTail(second);
    std::vector<fiText*> texts;
    for (const wchar_t* n : {L"First", L"Second"}) {
        auto* item = new fiText({500, n[0] == L'F' ? 9500 : 8500, 6000, n[0] == L'F' ? 8800 : 7800}, n);
        entry->AddShape(item, false);
        item->SetPropertyInt(ItemProp::ValidationRule, 0);
        item->EnsureTextElement(second, {uint32_t(entry->GetId()), uint32_t(item->GetId())});
        texts.push_back(item);
    }
    FormServices services;
    ui::kMainFrm* frame = ShowFormInCaseFrame(services);
    ASSERT_NE(frame, nullptr);
    wnd = services.formView->GetEntryWnd();
    ASSERT_TRUE(WaitUntil([&] { return wnd->GetDrawing() == form && wnd->GetCurrentEditor() >= 0; }));
    EXPECT_EQ(wnd->GetCurrentEditor(), wnd->FindFocusableEditor(0, true));
    EXPECT_EQ(form->GetActiveLayerName(), L"Form Entry");

    kValidationItem issue;
    issue.formId = int32_t(second->GetId());
    issue.path = {uint32_t(entry->GetId()), uint32_t(texts[1]->GetId())};
    services.formView->GoToFormItem(issue);
    ASSERT_TRUE(WaitUntil([&] { return wnd->GetDrawing() == second && wnd->GetCurrentEditor() >= 0; }));
    for (int i = 0; i < 5; ++i)
        wxYield();
    EXPECT_EQ(wnd->GetCurrentEditor(), wnd->FindEditorByName(L"Second"));
    EXPECT_EQ(second->GetActiveLayerName(), L"Form Entry");
    CloseCaseFrames();
}

// A form with a light-sequence field shows the signal palette: over the shared icon
// background on a display of few colours, over its own gradient on a true-colour one.
TEST_F(FormEntryWindow, SignalPaletteTakesTheSharedBackgroundOnlyBelowTrueColour)
{
    Add<fiLtSeq>(L"Signal", {5600, 7000, 7600, 2000});
    auto* second = new kDrawing(L"Page 2", DgmScale(2, 2, 48.0, 100));
    second->SetPropertyInt(82, 1);
    second->AddLayer(L"Form Entry")->AddShape(new fiLtSeq({500, 7000, 2500, 2000}, L"Signal"), false);
    doc->GetWorkbook()->Scenes().AddTail(second);
    const auto savedBrush = ui::kWndIcons::SharedBackground();
    ui::kWndIcons::SharedBackground() = std::make_shared<ui::kIconBrush>(ui::kIconBrush{0x00FF00, 0});
    SetDisplayMetricsProvider({{}, [] { return 8; }, {}});
    FormServices services;
    ui::kMainFrm* frame = ShowFormInCaseFrame(services);
    ASSERT_NE(frame, nullptr);
    ui::kWndIcons* palette = services.formView->GetIconPalette();
    ASSERT_TRUE(WaitUntil([&] { return palette->IsShown() && palette->GetIconDrawing(); }));
    EXPECT_EQ(palette->GetBackground(), ui::kWndIcons::SharedBackground());

    SetDisplayMetricsProvider({{}, [] { return 32; }, {}});
    frame->ActivateScene(*second);
    ASSERT_TRUE(WaitUntil([&] { return services.formView->GetEntryWnd()->GetDrawing() == second; }));
    EXPECT_TRUE(palette->GetIconDrawing());
    EXPECT_EQ(palette->GetBackground(), nullptr);
    SetDisplayMetricsProvider({});
    ui::kWndIcons::SharedBackground() = savedBrush;
    CloseCaseFrames();
}

namespace {

// A row menu as (command id, or 0 for a separator; enabled) in menu order.
std::vector<std::pair<int, bool>> RowMenuShape(const formItem& supplier)
{
    std::unique_ptr<kFormMenu> description = supplier.CreateRowContextMenu();
    std::unique_ptr<wxMenu> menu(description ? ui::LoadRowMenu(*description) : nullptr);
    std::vector<std::pair<int, bool>> out;
    if (!menu)
        return out;
    for (wxMenuItem* item : menu->GetMenuItems())
        out.emplace_back(item->IsSeparator() ? 0 : ui::TemplateIdOfWindow(item->GetId()),
                         !item->IsSeparator() && item->IsEnabled());
    return out;
}

struct RowMenus : test_resources::EnglishLibrarySuite {};

} // namespace

// Row menus come from the resource library with their separators; the supplier greys
// or removes items.
TEST_F(RowMenus, OnlyRowGreysDeleteAndMovesAndViewBodyRowsLoseInsertions)
{
    fiText dynamic(WorldRect{0, 1000, 4000, 0}, L"Speed");
    dynamic.SetPropertyInt(ItemProp::DynRowIndex, 0);
    dynamic.SetPropertyInt(ItemProp::DynRowCount, 1);
    const std::vector<std::pair<int, bool>> onlyDynamic = {
        {40116, true}, {40112, false}, {40113, true},  {0, false},
        {40110, false}, {40111, false}, {0, false},    {40114, false}, {40115, false}};
    EXPECT_EQ(RowMenuShape(dynamic), onlyDynamic);

    fiFormRow row(WorldRect{0, 1000, 4000, 0}, L"Vehicle");
    row.SetPropertyInt(RowProp::FormRowType, 10);
    row.SetPropertyInt(RowProp::RowIndex, 1);
    row.SetPropertyInt(RowProp::RowCount, 3);
    row.SetPropertyInt(RowProp::RowOccursMax, 3);
    const std::vector<std::pair<int, bool>> fullMiddle = {
        {40507, false}, {40503, true},  {40504, false}, {40510, false}, {0, false},
        {40501, true},  {40502, true},  {0, false},     {40505, true},  {40506, true}};
    EXPECT_EQ(RowMenuShape(row), fullMiddle);

    row.SetPropertyInt(RowProp::FormRowSpecialUse, 1);
    const std::vector<std::pair<int, bool>> viewBody = {{40503, false}, {0, false},    {40501, true},
                                                        {40502, true},  {0, false},    {40505, true},
                                                        {40506, true}};
    EXPECT_EQ(RowMenuShape(row), viewBody);
    row.StateBits |= RowMark::NewViews;
    EXPECT_TRUE(RowMenuShape(row).at(0).second);
}
