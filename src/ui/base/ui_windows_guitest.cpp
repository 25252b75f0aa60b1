// Windowed checks of the control kit: every template builds as its records say, message
// boxes, progress windows and the busy scope, the small dialogs' data exchange, menus,
// keys and pictures.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <functional>
#include <map>
#include <set>

#include <cairo.h>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/calctrl.h>
#include <wx/checkbox.h>
#include <wx/checklst.h>
#include <wx/choice.h>
#include <wx/collpane.h>
#include <wx/combobox.h>
#include <wx/datectrl.h>
#include <wx/dcmemory.h>
#include <wx/dirdlg.h>
#include <wx/frame.h>
#include <wx/gauge.h>
#include <wx/generic/calctrlg.h>
#include <wx/listbox.h>
#include <wx/listctrl.h>
#include <wx/msgdlg.h>
#include <wx/panel.h>
#include <wx/radiobut.h>
#include <wx/scrolbar.h>
#include <wx/slider.h>
#include <wx/statbmp.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/statusbr.h>
#include <wx/timer.h>
#include <wx/testing.h>
#include <wx/textctrl.h>
#include <wx/timectrl.h>
#include <wx/treectrl.h>
#include <wx/uiaction.h>
#include <wx/utils.h>

#include "core/log.h"
#include "core/res_string.h"
#include "platform/resources/resource_library.h"
#include "ui/base/browse_for_folder.h"
#include "ui/base/busy_pump.h"
#include "ui/base/controls.h"
#include "ui/base/core/id_map.h"
#include "ui/base/core/vk_map.h"
#include "ui/base/gui_test_support.h"
#include "ui/base/icons.h"
#include "ui/base/menus.h"
#include "ui/base/owner_draw_list.h"
#include "ui/base/progress_dlg.h"
#include "ui/base/small_dialogs.h"
#include "ui/base/task_dialog.h"
#include "ui/base/ui_frame.h"

namespace {

using ui::test::WaitUntil;

// Fixture for the windowed tests. The kit keeps its tick source, message box answer and last-frame
// action as process-wide settings, so this puts them in a known state around a test. The custom
// colour store is not among the settings it resets; the test that sets that store empties it
// itself.
struct Windows : test_resources::EnglishLibrarySuite {
    // Some tests destroy their last frame midway and carry on, for instance to reach the plain
    // message box, so closing the last frame has to do nothing here.
    void SetUp() override { ui::CUiFrame::SetOnLastFrameClosed([] {}); }
    void TearDown() override
    {
        // The order matters. Tick sources and message box answers set by the tests capture locals
        // by reference, and those locals are gone once the test body has returned. Both hooks are
        // emptied first, so that nothing run while the frames close can call them.
        ui::SetProgressTickSource({});
        ui::SetAppMessageBox({});
        // Several tests leave the frames they made with new standing when they return; these are
        // closed here, so that the next test starts without a main frame.
        ui::test::CloseEveryFrame();
    }
};

// Lines written to the log while it lives.
class LogLines {
public:
    // The observer captures this object's address, so a copy would not receive lines of its own.
    // The destructor sets an empty observer and does not put back an earlier one; two of these
    // should therefore not overlap.
    LogLines() { Log::GetLogger().SetLineObserver([this](std::string_view l) { lines.emplace_back(l); }); }
    ~LogLines() { Log::GetLogger().SetLineObserver({}); }
    // A plain substring search over the whole lines, so a test can name the stable part of a
    // message and leave out whatever the logger writes around it.
    bool Has(const std::string& needle) const
    {
        for (const auto& l : lines)
            if (l.find(needle) != std::string::npos)
                return true;
        return false;
    }
    std::vector<std::string> lines;
};

// Answers a task dialog with a button id.
class ExpectTaskDialog : public wxExpectModalBase<ui::CTaskDialog, ExpectTaskDialog> {
public:
    explicit ExpectTaskDialog(int id) : m_id(id) {}

protected:
    // The testing hook hands this value back as the result of ShowModal without bringing the
    // dialog up. No button handler runs, so a test using this class checks what the caller makes
    // of the id, not the dialog's own buttons.
    int OnInvoked(ui::CTaskDialog*) const override { return m_id; }

private:
    int m_id;
};

// Answers the one-line prompt through its own controls and buttons.
class ExpectPrompt : public wxExpectModalBase<ui::kCommandDlg, ExpectPrompt> {
public:
    // The action gets the real dialog before its modal loop would start. It has to end by pressing
    // a button of the dialog, since OnInvoked reports whatever result the dialog has stored by
    // then.
    explicit ExpectPrompt(std::function<void(ui::kCommandDlg&)> act) : m_act(std::move(act)) {}

protected:
    int OnInvoked(ui::kCommandDlg* dlg) const override
    {
        // The action fills in the controls and sends the button event itself. Returning Result()
        // then lets the caller see the answer that the dialog's own handlers worked out, in place
        // of a value fixed by the test.
        m_act(*dlg);
        return dlg->Result();
    }

private:
    std::function<void(ui::kCommandDlg&)> m_act;
};

// Tells whether a built window has the class its control kind calls for. The casts accept derived
// classes too, so a kit control based on the toolkit's class passes. A null window gives false for
// every kind, as each cast of null is null and the last case compares with null. A new kind needs
// its own case here.
bool IsClassOf(ui::ControlKind kind, wxWindow* w)
{
    using K = ui::ControlKind;
    switch (kind) {
    case K::Text: return dynamic_cast<wxStaticText*>(w);
    case K::BlackFrame:
    // Black frames and owner-drawn statics share one kit class, so this check cannot tell the two
    // kinds apart; the same goes for the three button kinds, the two check box kinds and the two
    // radio kinds below.
    case K::OwnerDrawStatic: return dynamic_cast<ui::COwnerDrawStatic*>(w);
    case K::Icon: return dynamic_cast<wxStaticBitmap*>(w);
    case K::PushButton:
    case K::DefaultButton:
    case K::OwnerDrawButton: return dynamic_cast<wxButton*>(w);
    case K::CheckBox:
    case K::AutoCheckBox: return dynamic_cast<wxCheckBox*>(w);
    case K::RadioButton:
    case K::AutoRadioButton: return dynamic_cast<wxRadioButton*>(w);
    case K::GroupBox: return dynamic_cast<wxStaticBox*>(w);
    case K::Heading: return dynamic_cast<ui::CHeading*>(w);
    case K::Edit: return dynamic_cast<wxTextCtrl*>(w);
    case K::ListBox: return dynamic_cast<wxListBox*>(w);
    case K::OwnerDrawListBox: return dynamic_cast<ui::COwnerDrawListBox*>(w);
    case K::DropDownList: return dynamic_cast<wxChoice*>(w);
    case K::OwnerDrawCombo: return dynamic_cast<ui::COwnerDrawComboBox*>(w);
    case K::ComboBox: return dynamic_cast<wxComboBox*>(w);
    case K::ScrollBar: return dynamic_cast<wxScrollBar*>(w);
    case K::ListView: return dynamic_cast<wxListCtrl*>(w);
    case K::TreeView: return dynamic_cast<wxTreeCtrl*>(w);
    case K::TabStrip: return dynamic_cast<ui::CTabStrip*>(w);
    // One template kind maps to two toolkit classes, a date picker and a time picker. Either is
    // accepted, so this does not show that the item's style picked the right one.
    case K::DateTimePicker: return dynamic_cast<wxDatePickerCtrl*>(w) || dynamic_cast<wxTimePickerCtrl*>(w);
    case K::MonthCalendar: return dynamic_cast<wxGenericCalendarCtrl*>(w);
    case K::ProgressBar: return dynamic_cast<wxGauge*>(w);
    case K::Slider: return dynamic_cast<wxSlider*>(w);
    case K::UpDown: return dynamic_cast<ui::CUpDownCtrl*>(w);
    case K::LinkText: return dynamic_cast<ui::CLinkText*>(w);
    case K::LinkButton: return dynamic_cast<ui::CLinkButton*>(w);
    case K::EditBrowse: return dynamic_cast<ui::CEditBrowse*>(w);
    // A registered control can be of any window class, so it is enough that a window was made at
    // all.
    case K::Registered: return w != nullptr;
    }
    // Reached only for a value that none of the cases names; such a kind fails the test that asks.
    return false;
}

// Builds one template: a child template in a panel of a frame, others as a dialog.
struct Built {
    // The dialog is owned here and goes with this struct. The frame is a plain pointer that the
    // test must destroy, and the panel is a child of that frame. The host and window pointers name
    // the same object twice: once as the template's host with its items and base units, once as a
    // toolkit window.
    std::unique_ptr<ui::CUiDialog> dialog;
    ui::CUiFrame* frame = nullptr;
    ui::CUiPanel* panel = nullptr;
    ui::CTemplateHost* host = nullptr;
    wxWindow* window = nullptr;
};

// Fills in b for either form of template. On failure host and window stay null, so they may be
// read only after a true result; a frame already made for a child template is then left for the
// fixture to close.
bool Build(int id, const DialogTemplate& t, Built& b)
{
    // A child template cannot stand alone: it needs a parent window, and the frame made here
    // serves as one. The other templates are created as dialogs without a parent.
    if (t.style & ui::ws::CHILD) {
        b.frame = new ui::CUiFrame(nullptr, "host");
        b.panel = new ui::CUiPanel(id);
        if (!b.panel->CreateFromTemplate(b.frame, t))
            return false;
        b.host = b.panel;
        b.window = b.panel;
    } else {
        b.dialog = std::make_unique<ui::CUiDialog>(id);
        if (!b.dialog->CreateFromTemplate(nullptr, t))
            return false;
        b.host = b.dialog.get();
        b.window = b.dialog.get();
    }
    return true;
}

// Walks the resource directory instead of a fixed list of ids, so a template added to the library
// is checked without a change here, apart from the count at the end. Each template is parsed,
// built, and compared item by item with its own records.
TEST_F(Windows, EveryTemplateBuildsAsItsRecordsSay)
{
    const ResourceLibrary& lib = *ResourceLibrary::Current();
    int templates = 0;
    std::set<ui::ControlKind> kindsSeen;
    for (const ResourceDirectory::Entry& e : lib.Directory().Entries()) {
        // Resource types can be names or numbers, and dialogs are of a numbered type. The name
        // test has to come first, because Number() has a meaning only for a numbered type.
        if (e.type.IsName() || e.type.Number() != RT_DIALOG)
            continue;
        ++templates;
        // A template known by name has no number, so -1 stands in for it in the failure messages
        // and in the calls below.
        const int id = e.id.IsName() ? -1 : int(e.id.Number());
        std::optional<DialogTemplate> t = DialogTemplate::Parse(e.data);
        ASSERT_TRUE(t) << id;
        Built b;
        ASSERT_TRUE(Build(id, *t, b)) << id;
        SCOPED_TRACE("template " + std::to_string(id));
        const auto& items = b.host->Items();
        // The loop further down pairs items with template records by index, so unequal counts must
        // stop the test here before it reads past the shorter list.
        ASSERT_EQ(items.size(), t->items.size());
        // Initial combo box strings live in a separate resource. When a template has none, init
        // stays empty and the combo count check below is skipped.
        std::optional<DialogInit> init;
        if (auto bytes = lib.LoadDialogInit(id); !bytes.empty())
            init = DialogInit::Parse(bytes);
        // Tab order is template order: the children come in the same sequence.
        std::vector<wxWindow*> children(b.window->GetChildren().begin(), b.window->GetChildren().end());
        // Each search starts behind the previous hit, so extra children between the items are
        // allowed but a swapped order is not. With children A, x, B the items A, B are found at 0
        // and 2. The items B, A fail: B moves next to 3, and nothing is left in which to find A.
        size_t next = 0;
        for (const auto& [cid, w] : items) {
            auto it = std::find(children.begin() + long(next), children.end(), w);
            ASSERT_NE(it, children.end()) << cid;
            next = size_t(it - children.begin()) + 1;
        }
        for (size_t i = 0; i < items.size(); ++i) {
            const DialogItem& item = t->items[i];
            wxWindow* w = items[i].second;
            const ui::ControlKind kind = ui::ClassifyControl(item);
            kindsSeen.insert(kind);
            SCOPED_TRACE("control " + std::to_string(item.id) + " " + std::string(ui::ControlKindName(kind)));
            EXPECT_TRUE(IsClassOf(kind, w));
            // IsShown and IsThisEnabled read the control's own state and not that of its parents.
            // That is what makes the comparison with the style bits valid although the frame or
            // dialog around the control has not been shown.
            EXPECT_EQ(w->IsShown(), (item.style & ui::ws::VISIBLE) != 0);
            EXPECT_EQ(w->IsThisEnabled(), (item.style & ui::ws::DISABLED) == 0);
            if (item.id > 0) {
                // The window id can differ from the template's number, so it is mapped back before
                // the two are compared. Items whose id is 0 or less carry no number worth looking
                // up and are left out.
                EXPECT_EQ(ui::TemplateIdOfWindow(w->GetId()), item.id);
            }
            if (auto* radio = dynamic_cast<wxRadioButton*>(w)) {
                // The group bit decides where a set of radio buttons starts. If it were lost, two
                // neighbouring sets would join, and choosing a button in one would clear the
                // choice in the other.
                EXPECT_EQ(radio->HasFlag(wxRB_GROUP), (item.style & ui::ws::GROUP) != 0);
            }
            if (auto* edit = dynamic_cast<wxTextCtrl*>(w)) {
                EXPECT_EQ(edit->HasFlag(wxTE_PASSWORD), (item.style & ui::ws::ES_PASSWORD) != 0);
            }
            // A link draws its label as it is: no access-key "&" shows ("&&" shows one).
            if (auto* link = dynamic_cast<ui::CLinkButton*>(w); link && item.title.kind == DialogName::Name) {
                EXPECT_EQ(link->GetLabel(), wxControl::RemoveMnemonics(wxString(item.title.name)));
                link->SetLabel("A && B");
                EXPECT_EQ(link->GetLabel(), "A & B");
            }
            // A panel has no default item of its own to ask for, so the check is limited to
            // templates built as dialogs.
            if (kind == ui::ControlKind::DefaultButton && b.dialog) {
                EXPECT_EQ(b.dialog->GetDefaultItem(), w);
            }
            if (init && item.id > 0) {
                const auto combo = init->ComboItems(uint16_t(item.id));
                if (!combo.empty()) {
                    // The choice and combo box classes have no closer common class for their
                    // entries than the item container. The cast goes across from the window side
                    // to that base, and a control without entries would give null.
                    auto* c = dynamic_cast<wxItemContainer*>(w);
                    ASSERT_TRUE(c);
                    // Equal counts show that the strings were loaded exactly once: a second load
                    // would double the number and a missed one would leave 0.
                    EXPECT_EQ(c->GetCount(), combo.size());
                }
            }
            // Nothing clipped: the control fits its template height (combos keep theirs).
            const bool combo = kind == ui::ControlKind::DropDownList || kind == ui::ControlKind::ComboBox ||
                               kind == ui::ControlKind::OwnerDrawCombo;
            // These kinds are excused from the height check below. For example, a list or a tree
            // scrolls what does not fit, so a best size taller than its template is no sign of
            // clipping there.
            const bool fixed = kind == ui::ControlKind::Text || kind == ui::ControlKind::GroupBox ||
                               kind == ui::ControlKind::ListView || kind == ui::ControlKind::TreeView ||
                               kind == ui::ControlKind::ListBox || kind == ui::ControlKind::OwnerDrawListBox ||
                               kind == ui::ControlKind::MonthCalendar || kind == ui::ControlKind::Registered ||
                               kind == ui::ControlKind::BlackFrame || kind == ui::ControlKind::Icon ||
                               kind == ui::ControlKind::ScrollBar || kind == ui::ControlKind::DateTimePicker;
            if (!combo && !fixed && w->IsShown()) {
                // Template sizes are in dialog units, which depend on the font, so they are turned
                // into pixels with the host's own base units before they are compared with the
                // control's best size.
                const RECT r = ui::MapDialogItem(item.x, item.y, item.cx, item.cy, b.host->BaseUnits());
                // Buttons lower than one line of their font can only clip, as on Windows.
                if (dynamic_cast<wxButton*>(w) && r.bottom - r.top < w->GetCharHeight() + 4)
                    continue;
                // Two pixels of leeway are given: a control in a 23 pixel place may want up to 25.
                EXPECT_LE(w->GetBestSize().y, r.bottom - r.top + 2) << "best " << w->GetBestSize().y;
            }
        }
        // Destroy on a frame only queues it, and the deletion happens in the idle step. That is
        // why the test ends by waiting for the frame list to become empty. Dialogs go at once,
        // with the unique_ptr in b.
        if (b.frame)
            b.frame->Destroy();
    }
    // The exact number of dialog templates in the library. It guards against a walk that finds too
    // few, and it must be changed whenever a template is added or removed.
    EXPECT_EQ(templates, 84);
    // IsClassOf lists 32 kinds. Meeting at least 20 of them shows that the classification does not
    // collapse into a few common kinds, while leaving room for kinds that no template uses.
    EXPECT_GE(kindsSeen.size(), 20u);
    WaitUntil([] { return ui::CUiFrame::Frames().empty(); });
}

// The folder picker: a starting folder is also a place in its side bar; without one it
// adds no place. The title comes from the string table.
TEST_F(Windows, TheFolderPickerOffersItsStartingFolderAsAPlace)
{
    const std::filesystem::path start = std::filesystem::temp_directory_path() / "folder_picker_start";
    // The folder has to exist for this test, as it is a real starting place for the picker. It is
    // removed at the end, after the picker that used it has gone out of scope.
    std::filesystem::create_directories(start);
    const std::wstring path = start.wstring();
    {
        ui::kBrowseForFolder picker(nullptr, path, 7251);
        // The toolkit keeps a directory dialog's heading as its message. The picker is not run
        // here; its dialog object is only asked for what it would show.
        EXPECT_EQ(picker.Dialog().GetMessage().ToStdWstring(), LoadResString(7251));
        EXPECT_EQ(picker.Places(), std::vector<std::wstring>{path});
    }
    ui::kBrowseForFolder none(nullptr, L"", 7251);
    EXPECT_TRUE(none.Places().empty());
    std::filesystem::remove_all(start);
}

TEST_F(Windows, AMissingTemplateLogsAndMakesNoWindow)
{
    LogLines log;
    ui::CUiDialog dlg(64999);
    // Creation without a template argument looks the template up by the dialog's id. A failed
    // lookup must leave no half-made window behind, so the handle is tested as well as the result.
    EXPECT_FALSE(dlg.CreateFromTemplate(nullptr));
    EXPECT_FALSE(dlg.GetHandle());
    EXPECT_TRUE(log.Has("Dialog template 64999 not available"));
    // A modal run that cannot create its window returns -1 at once and does not enter a loop. That
    // value cannot be mistaken for the OK or Cancel ids 1 and 2.
    EXPECT_EQ(ui::CUiDialog(64998).DoModal(), -1);
}

// A layout record's entries move and size their controls by percentages of how much the
// window has grown past its template; controls without an entry, or with an all-zero one,
// and every control of a window smaller than its template keep their template places.
TEST_F(Windows, LayoutRecordsMoveAndSizeControlsAsTheWindowGrows)
{
    // Puts back the current library on every way out, including the early returns of the ASSERT
    // macros. Being declared first it is destroyed last, so the host frame and its panel go while
    // the library they were built from is still the current one.
    struct RestoreLibrary {
        const ResourceLibrary* saved = ResourceLibrary::Current();
        ~RestoreLibrary() { ResourceLibrary::SetCurrent(saved); }
    } restore;
    std::string error;
    const ResourceLibrary* lib =
        ResourceLibrary::Open(std::filesystem::path(VISTREL_BINARY_DIR) / "bin" / "testlibs" / "layout_library.so", &error);
    ASSERT_NE(lib, nullptr) << error;
    ResourceLibrary::SetCurrent(lib);

    wxFrame host(nullptr, wxID_ANY, "t");
    auto* panel = new ui::CUiPanel(100);
    ASSERT_TRUE(panel->CreateFromTemplate(&host));
    // Growth is measured from the size the template gave the panel, so this size and the
    // rectangles below must be read before the first resize.
    const wxSize base = panel->GetClientSize();
    std::map<int, wxRect> start;
    for (int id : {1001, 1002, 1003, 1004, 1005})
        start[id] = panel->GetDlgItem(id)->GetRect();
    auto grow = [&](int dx, int dy) {
        // The target size is counted from the base and not from the present size. SendSizeEvent
        // then runs the size handling at once, as the frame is not shown and the test should not
        // depend on a size event arriving by itself.
        panel->SetClientSize(base.x + dx, base.y + dy);
        panel->SendSizeEvent();
    };
    struct Case {
        int id, x, y, w, h; // expected change of the control for a growth of 40 x 20 pixels
    };
    // For a growth of 40 by 20, control 1002 moves by all of it, so by 40 and 20, and 1003 takes
    // all of it as size. Control 1004 takes half the width growth twice: it moves right by 20 and
    // becomes 20 wider. 1001 and 1005 stay put.
    grow(40, 20);
    for (const Case& c : {Case{1001, 0, 0, 0, 0}, Case{1002, 40, 20, 0, 0}, Case{1003, 0, 0, 40, 20},
                          Case{1004, 20, 0, 20, 0}, Case{1005, 0, 0, 0, 0}}) {
        const wxRect& r = start[c.id];
        EXPECT_EQ(panel->GetDlgItem(c.id)->GetRect(), wxRect(r.x + c.x, r.y + c.y, r.width + c.w, r.height + c.h))
            << c.id;
    }
    // The window goes from larger than its template to smaller. The controls must come back
    // exactly to their starting rectangles, which also shows that places are worked out from the
    // template and not added up from one resize to the next.
    grow(-10, -10);
    for (const auto& [id, r] : start)
        EXPECT_EQ(panel->GetDlgItem(id)->GetRect(), r) << id;
}

TEST_F(Windows, MessageBoxesAnswerThroughTaskDialogsOrThePlainBox)
{
    auto* frame = new ui::CUiFrame(nullptr, "main");
    ui::TaskDialogSpec spec;
    spec.content = L"Save changes?";
    spec.mainInstruction = L"Case";
    spec.expandedInformation = L"Details";
    spec.collapsedControlText = L"More information";
    spec.expandedControlText = L"Less information";
    spec.footer = L"Footer";
    spec.windowTitle = L"Vistrel";
    spec.type = 0x24; // yes/no, question
    intptr_t answer = 0;
    // The macro evaluates the call and fails the test if the expected dialog does not turn up. The
    // assignment sits inside it because the answer is needed afterwards.
    wxTEST_DIALOG(answer = ui::PresentMessageBox(spec), ExpectTaskDialog(ui::kIdNo));
    EXPECT_EQ(answer, ui::kIdNo);

    struct Case {
        uint32_t type;
        int escape;
        // The escape column is Cancel where the box has such a button. For 0x00 and 0x24 it is
        // wxID_NONE, which makes the toolkit ignore Escape, so that a yes/no question cannot be
        // left without an answer.
        size_t buttons;
    } cases[] = {{0x00, wxID_NONE, 1}, {0x24, wxID_NONE, 2}, {0x21, ui::kIdCancel, 2}, {0x03, ui::kIdCancel, 3}, {0x06, ui::kIdCancel, 3}};
    for (const Case& c : cases) {
        spec.type = c.type;
        ui::CTaskDialog dlg(frame, spec);
        EXPECT_EQ(dlg.GetEscapeId(), c.escape) << c.type;
        EXPECT_EQ(dlg.Layout().buttons.size(), c.buttons);
        // The expander exists here because the spec carries expanded information. It has to start
        // collapsed, so that the details appear on request only.
        ASSERT_TRUE(dlg.Expander());
        EXPECT_TRUE(dlg.Expander()->IsCollapsed());
        // The default button is found through the id in the layout and then compared with the
        // dialog's default item. So the layout's choice and the button that Enter presses are
        // shown to be the same.
        auto* first = dynamic_cast<wxButton*>(dlg.FindWindow(dlg.Layout().defaultButton));
        ASSERT_TRUE(first);
        EXPECT_EQ(dlg.GetDefaultItem(), first);
    }

    // While painting or dragging nothing is shown: the batch answer comes back.
    {
        ui::ScopedNoMessageBoxes painting;
        LogLines log;
        spec.type = 0x24;
        // The call stands without a dialog expectation around it: the answer has to come back with
        // no window at all. For the yes/no type that answer is No, the choice that changes
        // nothing.
        EXPECT_EQ(ui::PresentMessageBox(spec), ui::kIdNo);
        EXPECT_TRUE(log.Has("Message box not shown while painting or dragging"));
    }

    // Without an owner and without a main frame: the plain toolkit box.
    frame->Destroy();
    // The destroyed frame stays in the list until the idle step deletes it. The wait is needed
    // before the box is asked for, since a frame still standing could be taken as its owner.
    WaitUntil([] { return ui::CUiFrame::Frames().empty(); });
    ASSERT_EQ(ui::CUiFrame::MainFrame(), nullptr);
    spec.type = 0x21;
    wxTEST_DIALOG(answer = ui::PresentMessageBox(spec), wxExpectModal<wxMessageDialog>(wxID_OK));
    // The plain box answers with the toolkit's id, and the caller must get the kit's own OK id.
    // The conversion between the two is what this line checks.
    EXPECT_EQ(answer, ui::kIdOk);
}

// Notes what the plain box shows, then answers it.
class ExpectPlainBox : public wxExpectModalBase<wxMessageDialog, ExpectPlainBox> {
public:
    // The two strings belong to the test and must outlive the expectation. They are held as
    // pointers because OnInvoked is const and could not write to members of its own.
    ExpectPlainBox(int id, wxString* title, wxString* okLabel) : m_id(id), m_title(title), m_okLabel(okLabel) {}

protected:
    int OnInvoked(wxMessageDialog* box) const override
    {
        *m_title = box->GetTitle();
        *m_okLabel = box->GetOKLabel();
        return m_id;
    }

private:
    int m_id;
    wxString* m_title;
    wxString* m_okLabel;
};

TEST_F(Windows, PlainBoxAnswersTheTypesButtons)
{
    // A main frame left over from an earlier test would bring up a task dialog instead, and the
    // expectation for the plain box would then fail for a reason that has nothing to do with this
    // test.
    ASSERT_EQ(ui::CUiFrame::MainFrame(), nullptr);
    ui::TaskDialogSpec spec;
    spec.content = L"The case could not be saved.";
    spec.windowTitle = L"Vistrel - Error";
    spec.type = 0x15; // retry/cancel, error
    intptr_t answer = 0;
    wxString title, okLabel;
    // The plain box has no Retry button of its own, so its OK button carries that label. The press
    // therefore comes back as wxID_OK and must be translated by the box type: for 0x15 it becomes
    // Retry and not OK.
    wxTEST_DIALOG(answer = ui::PresentMessageBox(spec), ExpectPlainBox(wxID_OK, &title, &okLabel));
    EXPECT_EQ(answer, ui::kIdRetry);
    EXPECT_EQ(title, "Vistrel - Error");
    EXPECT_NE(okLabel.Find("Retry"), wxNOT_FOUND) << okLabel;
}

TEST_F(Windows, BoxWithoutOwnerBelongsToTheModalDialogShown)
{
    auto* frame = new ui::CUiFrame(nullptr, "main");
    ui::CUiFrame::SetMainFrame(frame);
    EXPECT_EQ(ui::MessageBoxOwner(nullptr), frame);
    wxWindow* seen = nullptr;
    {
        wxDialog dialog(frame, wxID_ANY, "Options");
        // The call is queued before ShowModal and so runs inside the modal loop, the only time at
        // which the dialog counts as the one being shown. It also ends the loop; without it
        // ShowModal would not return.
        dialog.CallAfter([&] {
            seen = ui::MessageBoxOwner(nullptr);
            dialog.EndModal(wxID_OK);
        });
        dialog.ShowModal();
        EXPECT_EQ(seen, &dialog);
    }
    // Once the dialog is gone the main frame must be the owner again. A remembered dialog would
    // leave later boxes with a parent that no longer exists.
    EXPECT_EQ(ui::MessageBoxOwner(nullptr), frame);
}

// Runs the idle step (pending deletes included) while the box is up, then answers it.
template <class Box>
class ExpectBoxOverIdle : public wxExpectModalBase<Box, ExpectBoxOverIdle<Box>> {
public:
    explicit ExpectBoxOverIdle(int id) : m_id(id) {}

protected:
    int OnInvoked(Box*) const override
    {
        // Frames destroyed by the test are really deleted in this step. If the box had such a
        // frame as its parent it would be deleted along with it here, and the caller would go on
        // with a dead dialog.
        wxTheApp->ProcessIdle();
        return m_id;
    }

private:
    int m_id;
};

TEST_F(Windows, MessageBoxesPassOverAFrameClosedButNotYetDeleted)
{
    // A frame closed while its case failed: a box it owned went with its children.
    ui::TaskDialogSpec spec;
    spec.content = L"Unknown Error";
    spec.type = 0x10;
    auto* doomed = new ui::CUiFrame(nullptr, "doomed");
    // Destroy has only queued the frame, so it still stands in memory when the box is asked for.
    // No other frame is up, which leaves the plain box without an owner.
    doomed->Destroy();
    intptr_t answer = 0;
    wxTEST_DIALOG(answer = ui::PresentMessageBox(spec), ExpectBoxOverIdle<wxMessageDialog>(wxID_OK));
    EXPECT_EQ(answer, ui::kIdOk);
    // The frame list is empty already after the call: the deletion took place while the box was
    // up, so the test did cover the case it sets out to cover.
    EXPECT_TRUE(ui::CUiFrame::Frames().empty());

    // With another frame up, that one owns the box; an owner on its way out is passed
    // over too.
    auto* other = new ui::CUiFrame(nullptr, "other");
    doomed = new ui::CUiFrame(nullptr, "doomed");
    // The same dying frame is made both the main frame and the spec's owner, so neither of the two
    // usual sources gives a usable window and the search must go on to the other frame.
    ui::CUiFrame::SetMainFrame(doomed);
    doomed->Destroy();
    spec.owner = doomed;
    EXPECT_EQ(ui::MessageBoxOwner(spec.owner), other);
    wxTEST_DIALOG(answer = ui::PresentMessageBox(spec), ExpectBoxOverIdle<ui::CTaskDialog>(ui::kIdOk));
    EXPECT_EQ(answer, ui::kIdOk);
    EXPECT_EQ(ui::CUiFrame::Frames(), std::vector<ui::CUiFrame*>{other});
}

TEST_F(Windows, ProgressWindowsShowWhenSlowAndDisableOnlyWhatTheyDisabled)
{
    // A clock moved by hand: time passes only where the test adds to it. The delays can be checked
    // to the millisecond and the test does not have to sleep.
    uint32_t now = 10000;
    ui::SetProgressTickSource([&] { return now; });
    auto* frame = new ui::CUiFrame(nullptr, "main");
    frame->Show();
    {
        // The dialog starts at 10000 with a delay of 500. It appears only when the delay has
        // passed and less than half of the work is done: at 10501 the call with 5 of 10 is turned
        // down and the one with 4 of 10 shows it.
        ui::CProgressDlg dlg(now, 500);
        EXPECT_FALSE(dlg.ShowWhenSlow(0, 10)); // not slow yet
        now += 501;
        EXPECT_FALSE(dlg.ShowWhenSlow(5, 10)); // half done
        EXPECT_TRUE(dlg.ShowWhenSlow(4, 10));
        EXPECT_TRUE(dlg.HasWindow());
        EXPECT_FALSE(frame->IsEnabled());
        EXPECT_TRUE(dlg.DisabledOwner());
        EXPECT_EQ(dlg.PercentText(), L"40%");
        EXPECT_FALSE(dlg.GetDlgItem(2)->IsShown()); // no Cancel unless asked
        // One step moves the position from 4 to 5 of 10, hence 50%.
        dlg.Step();
        EXPECT_EQ(dlg.PercentText(), L"50%");
        dlg.SetRange(0, 100);
        // A position beyond the range is ignored and not cut down to the end: 150 of 100 leaves
        // the text at 50%, while 100 itself is accepted and gives 100%.
        dlg.SetPos(150);
        EXPECT_EQ(dlg.PercentText(), L"50%");
        dlg.SetPos(100);
        EXPECT_EQ(dlg.PercentText(), L"100%");
        // Escape and the close box set the flag; the window stays.
        wxCommandEvent cancel(wxEVT_BUTTON, 2);
        // The event carries the Cancel id although the button is hidden, so cancelling works
        // however the request arrives. The running operation is expected to read the flag and stop
        // by itself.
        dlg.ProcessWindowEvent(cancel);
        EXPECT_TRUE(dlg.Cancelled());
        EXPECT_TRUE(dlg.IsShown());
    }
    {
        ui::CProgressDlg dlg(now, 0);
        dlg.SetShowCancel(true);
        now += 1;
        ASSERT_TRUE(dlg.ShowWhenSlow(0, 10));
        EXPECT_TRUE(dlg.GetDlgItem(2)->IsShown());
        // Escape is sent as a char hook event, the form in which a dialog sees a key before its
        // focused child does. It has to end in the same flag as the button.
        wxKeyEvent esc(wxEVT_CHAR_HOOK);
        esc.m_keyCode = WXK_ESCAPE;
        esc.SetEventObject(&dlg);
        dlg.GetEventHandler()->ProcessEvent(esc);
        EXPECT_TRUE(dlg.Cancelled());
        EXPECT_TRUE(dlg.IsShown());
    }
    EXPECT_TRUE(frame->IsEnabled()); // re-enabled by the dialog that disabled it

    // The frame is now disabled before the dialog appears. The dialog must notice this and leave
    // the frame alone at its end, otherwise nested operations would enable a window that an outer
    // one still holds.
    frame->Disable();
    {
        ui::CProgressDlg dlg(now, 0);
        now += 1;
        EXPECT_TRUE(dlg.ShowWhenSlow(0, 10));
        EXPECT_FALSE(dlg.DisabledOwner());
    }
    EXPECT_FALSE(frame->IsEnabled()); // it was not this dialog's to enable
    frame->Enable();

    {
        ui::kPercentCompleteBarDlg pdf(frame, 5453, 0);
        EXPECT_TRUE(pdf.HasWindow()); // a delay of 0 shows at once
        EXPECT_EQ(pdf.GetTitle(), "Preparing PDF");
        pdf.SetPos(3); // empty range: no percent
        EXPECT_EQ(pdf.PercentText(), L" 0 %");
        pdf.SetRange(0, 4);
        // 3 of 4 gives 75%. The range had to be set first, as the percentage is worked out from
        // both numbers.
        pdf.SetPos(3);
        EXPECT_EQ(pdf.PercentText(), L"75%");
    }
    {
        ui::kMarqueeBarDlg wait(frame, 5459);
        // The callback is what a long operation calls over and over. At the start it only keeps
        // the wait cursor; once 1000 ms have passed on the test clock it swaps the cursor for the
        // window, so the two are not up together.
        auto tick = wait.TickCallback();
        tick();
        EXPECT_FALSE(wait.HasWindow());
        EXPECT_TRUE(wxIsBusy()); // the wait cursor is up meanwhile
        now += 1000;
        tick();
        EXPECT_TRUE(wait.HasWindow());
        EXPECT_FALSE(wait.WaitCursorUp());
        EXPECT_FALSE(wait.GetDlgItem(ui::kProgressTextId)->IsShown());
    }
    // The wait cursor is counted, so a dialog that took it twice or released it once too few would
    // still show here as busy.
    EXPECT_FALSE(wxIsBusy());
    EXPECT_TRUE(frame->IsEnabled());
}

// A waiting window that starts (its wait cursor up) runs nothing queued: posted private
// messages and deferred calls wait for the operation's end.
TEST_F(Windows, AWaitingProgressWindowRunsNothingQueuedAsItStarts)
{
    // Records the messages it receives. It is declared before everything that may deliver to it,
    // because the posted message names its handle and is still waiting while the windows come and
    // go.
    struct Page : CMsgTarget {
        std::vector<UINT> got;
        LRESULT WindowProc(UINT msg, WPARAM, LPARAM, MsgPayload*) override
        {
            got.push_back(msg);
            return 0;
        }
    } page;
    uint32_t now = 5000;
    ui::SetProgressTickSource([&] { return now; });
    auto* frame = new ui::CUiFrame(nullptr, "main");
    frame->Show();
    int deferred = 0;
    // Both kinds of queued work are placed before the progress windows are made, so they are ready
    // to run the moment anything lets the queues through.
    PostMsg(page.GetSafeHandle(), 1000);
    wxTheApp->CallAfter([&] { ++deferred; });
    {
        ui::kMarqueeBarDlg wait(frame, 5459);
        ui::kPercentCompleteBarDlg pages(frame, 5453, 1000);
        EXPECT_TRUE(wxIsBusy());
        // The second pair of brackets calls the returned callback. This tick and the SetPos below
        // are the calls that give the windows their chance to process events, and neither may
        // reach the queued work.
        wait.TickCallback()();
        pages.SetPos(1);
        EXPECT_TRUE(page.got.empty());
        EXPECT_EQ(deferred, 0);
    }
    // With both windows gone the event loop delivers what was held back, once each. The work is
    // delayed, not dropped.
    ASSERT_TRUE(WaitUntil([&] { return page.got.size() == 1 && deferred == 1; }));
}

TEST_F(Windows, WhileBusyCommandsAreRefusedAndOtherFramesIgnoreClicks)
{
    struct Target : ui::CUiFrame {
        using CUiFrame::CUiFrame;
    };
    // The frames are placed apart, x 50 to 350 and 500 to 800, so that neither covers the button:
    // the test moves the real pointer and clicks at a place on the screen.
    auto* main = new ui::CUiFrame(nullptr, "main", wxPoint(50, 50), wxSize(300, 200));
    auto* other = new ui::CUiFrame(nullptr, "other", wxPoint(500, 50), wxSize(300, 200));
    auto* button = new wxButton(other, wxID_ANY, "Press", wxPoint(20, 20), wxSize(150, 60));
    int presses = 0;
    button->Bind(wxEVT_BUTTON, [&](wxCommandEvent&) { ++presses; });
    main->Show();
    other->Show();
    ASSERT_TRUE(WaitUntil([&] { return button->IsShownOnScreen(); }));
    // A condition that stays false turns WaitUntil into a pause during which the event loop keeps
    // running. It gives the window system time to finish placing the frames before the pointer is
    // moved.
    WaitUntil([] { return false; }, std::chrono::milliseconds(200));

    // Without a busy scope the click arrives.
    wxUIActionSimulator sim;
    sim.MouseMove(button->GetScreenRect().GetPosition() + wxPoint(20, 20));
    sim.MouseClick();
    // This first click proves that the simulated pointer reaches the button. Without it, an
    // unchanged count in the busy part below would prove nothing.
    ASSERT_TRUE(WaitUntil([&] { return presses == 1; }));

    uint32_t now = 0;
    ui::SetProgressTickSource([&] { return now; });
    {
        ui::CBusyScope busy;
        LogLines log;
        // The refusal happens in the routing itself, before any handler is looked for, and the log
        // line gives the reason.
        EXPECT_FALSE(main->RouteFrameCommand(57603));
        EXPECT_TRUE(log.Has("Command 57603 refused while an operation is running"));
        ui::CProgressDlg dlg(now, 0);
        now = 10;
        ASSERT_TRUE(dlg.ShowWhenSlow(0, 100));
        // A few passes let the newly shown progress window and the disabling of the other windows
        // take effect before the click is sent.
        for (int i = 0; i < 20; ++i)
            dlg.PumpMessages();
        sim.MouseMove(button->GetScreenRect().GetPosition() + wxPoint(20, 20));
        sim.MouseClick();
        // The click comes through the window system and may be late. Thirty passes with 5 ms
        // between them leave at least 150 ms for it to arrive and be thrown away; one pass could
        // end too early and let the test succeed by chance.
        for (int i = 0; i < 30; ++i) {
            dlg.PumpMessages();
            wxMilliSleep(5);
        }
        EXPECT_EQ(presses, 1);
        // The frame cannot be closed meanwhile.
        EXPECT_FALSE(other->Close(false));
    }
    WaitUntil([] { return false; }, std::chrono::milliseconds(100));
}

TEST_F(Windows, BusyPumpLetsOnlyAllowedPrivateMessagesThrough)
{
    struct Page : CMsgTarget {
        std::vector<UINT> got;
        LRESULT WindowProc(UINT msg, WPARAM, LPARAM, MsgPayload*) override
        {
            got.push_back(msg);
            return 0;
        }
    } page;
    const UINT kPage = ui::CBusyPump::kPageEventMsg;
    {
        ui::CBusyScope busy;
        PostMsg(page.GetSafeHandle(), 1000);
        PostMsg(page.GetSafeHandle(), kPage);
        PostMsg(page.GetSafeHandle(), 1001);
        // A pass without an argument allows no private message, so all three stay in the queue.
        ui::CBusyPump::Pump(); // a save's pass: nothing
        EXPECT_TRUE(page.got.empty());
        // The allowed message is taken from between the two others and overtakes message 1000,
        // which was posted earlier.
        ui::CBusyPump::Pump({kPage}); // an editor wait's pass
        EXPECT_EQ(page.got, (std::vector<UINT>{kPage}));
        // Here the ordinary event loop runs, not the pump. The messages must stay held even so,
        // because it is the scope that blocks them and not the kind of pass.
        WaitUntil([] { return false; }, std::chrono::milliseconds(50));
        EXPECT_EQ(page.got.size(), 1u); // the rest waits for the scope
    }
    ASSERT_TRUE(WaitUntil([&] { return page.got.size() == 3; }));
    // The two held messages arrive in the order they were posted, behind the one that was let
    // through.
    EXPECT_EQ(page.got, (std::vector<UINT>{kPage, 1000, 1001}));
}

TEST_F(Windows, TimerPassRunsDueTimersOnly)
{
    int ticks = 0, later = 0;
    wxTimer timer;
    timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) { ++ticks; });
    timer.Start(10);
    wxTheApp->CallAfter([&] { ++later; });
    // Sleeping does not dispatch events, so the timer can fire only inside PumpTimers. 15 ms is
    // longer than its 10 ms interval, which makes it due on each pass; up to 20 tries, about 300
    // ms, allow for a slow machine.
    for (int i = 0; i < 20 && ticks == 0; ++i) {
        wxMilliSleep(15);
        ui::CBusyPump::PumpTimers();
    }
    timer.Stop();
    EXPECT_GT(ticks, 0);
    // The deferred call was queued before the first pass and would have run if the timer pass
    // emptied the general queue as well.
    EXPECT_EQ(later, 0); // queued calls wait for the loop
    ASSERT_TRUE(WaitUntil([&] { return later == 1; }));
}

TEST_F(Windows, RenameCleansOrRefusesNames)
{
    std::vector<std::pair<std::wstring, uint32_t>> asked;
    int reply = ui::kIdYes;
    // Stands in for the application's message box. It notes the text and type and returns reply,
    // which is captured by reference so that each case can set its own answer before pressing OK.
    ui::SetAppMessageBox([&](const std::wstring& text, uint32_t type) -> intptr_t {
        asked.emplace_back(text, type);
        return reply;
    });
    struct Case {
        const wchar_t* typed;
        int answer;
        int result;
        const wchar_t* name;
        uint32_t boxType; // 0: no box
    } cases[] = {
        {L"Scene 2", ui::kIdYes, 1, L"Scene 2", 0},
        {L"  Scene 2 ", ui::kIdYes, 1, L"Scene 2", 0x24},
        {L"a=b", ui::kIdNo, 0, L"a=b", 0x24},
        {L"COM1.txt", ui::kIdYes, 0, L"COM1.txt", 0x10},
    };
    // The first name is clean and passes without a question. The second has spaces around it: the
    // box suggests the trimmed form and Yes accepts it. Answering No to the suggestion for a=b
    // gives result 0. COM1.txt is refused outright with another box type, where Yes makes no
    // difference.
    for (const Case& c : cases) {
        asked.clear();
        reply = c.answer;
        ui::CDlgRename dlg;
        dlg.m_name = L"Old";
        dlg.m_maxLength = 35;
        ASSERT_TRUE(dlg.CreateFromTemplate(nullptr));
        auto* edit = dlg.GetDlgItem<wxTextCtrl>(ui::CDlgRename::kEditId);
        ASSERT_TRUE(edit);
        EXPECT_EQ(edit->GetValue(), "Old");
        edit->ChangeValue(wxString(c.typed));
        wxCommandEvent ok(wxEVT_BUTTON, 1);
        dlg.ProcessWindowEvent(ok);
        EXPECT_EQ(dlg.Result(), c.result) << c.typed;
        // The member holds the typed text after a refusal too, so the result has to be looked at
        // before the name is used.
        EXPECT_EQ(dlg.m_name, c.name) << c.typed;
        if (c.boxType) {
            ASSERT_EQ(asked.size(), 1u) << c.typed;
            EXPECT_EQ(asked[0].second, c.boxType);
        } else {
            EXPECT_TRUE(asked.empty());
        }
    }
    // The list is cleared at the start of each case, so what is left belongs to the last one, the
    // refused COM1.txt.
    ASSERT_FALSE(asked.empty());
    EXPECT_NE(asked[0].first.find(L"Invalid name."), std::wstring::npos);
}

TEST_F(Windows, RenameSitsBesideTheAnchorOnTheLayoutSide)
{
    auto* frame = new ui::CUiFrame(nullptr, "main");
    frame->SetSize(0, 0, 1200, 900);
    // The main frame is replaced for this test because the dialog takes its layout side from
    // there. The earlier value is put back before the frame is destroyed.
    ui::CUiFrame* before = ui::CUiFrame::MainFrame();
    ui::CUiFrame::SetMainFrame(frame);
    const wxRect anchor(600, 200, 40, 20);
    for (const wxLayoutDirection layout : {wxLayout_LeftToRight, wxLayout_RightToLeft}) {
        frame->SetLayoutDirection(layout);
        ui::CDlgRename dlg;
        dlg.m_name = L"Scene 1";
        dlg.m_anchor = anchor;
        ASSERT_TRUE(dlg.CreateFromTemplate(nullptr));
        const int width = dlg.GetSize().x;
        // The anchor spans x 600 to 639. Left to right, the dialog starts right behind it at 640.
        // Right to left, it stands on the other side with a gap of 12 pixels: a width of 300 gives
        // 600 - 300 - 12 = 288.
        const int left = layout == wxLayout_RightToLeft ? anchor.GetLeft() - width - 12 : anchor.GetRight() + 1;
        EXPECT_EQ(dlg.GetPosition(), wxPoint(left, anchor.GetTop())) << int(layout);
    }
    ui::CUiFrame::SetMainFrame(before);
    frame->Destroy();
}

// The limit holds back typing only: a longer name opens whole and survives OK.
TEST_F(Windows, RenameLimitStopsTypingButNeverCutsTheName)
{
    // Five characters over the limit of 35 used below. If that limit were applied to the loaded
    // text as well, a user who merely opened the dialog and pressed OK would shorten the name.
    const std::wstring longName(40, L'n');
    struct Case {
        std::wstring name, typed;
        size_t shown;
    } cases[] = {
        {L"Old", std::wstring(40, L'x'), 35},
        {L"", L"abc", 3},
        {longName, L"x", 40},
    };
    for (const Case& c : cases) {
        ui::CDlgRename dlg;
        dlg.m_name = c.name;
        dlg.m_maxLength = 35;
        ASSERT_TRUE(dlg.CreateFromTemplate(nullptr));
        auto* edit = dlg.GetDlgItem<wxTextCtrl>(ui::CDlgRename::kEditId);
        ASSERT_TRUE(edit);
        EXPECT_EQ(edit->GetValue().ToStdWstring(), c.name);
        edit->SetInsertionPointEnd();
        // WriteText goes through the limit as typing does. Old plus forty characters stops at 35,
        // so 32 of them get in; the 40 character name takes nothing more and stays at 40.
        edit->WriteText(wxString(c.typed));
        EXPECT_EQ(edit->GetValue().length(), c.shown) << c.name.size();
    }
    // OK keeps it, also as the accepted suggestion.
    ui::SetAppMessageBox([](const std::wstring&, uint32_t) -> intptr_t { return ui::kIdYes; });
    // The second name has a trailing semicolon, so it goes through the question and comes back
    // without it. Both ways must return all 40 characters, since the cleaning step could cut the
    // name just as the edit control could.
    for (const std::wstring& name : {longName, longName + L";"}) {
        ui::CDlgRename dlg;
        dlg.m_name = name;
        dlg.m_maxLength = 35;
        ASSERT_TRUE(dlg.CreateFromTemplate(nullptr));
        wxCommandEvent ok(wxEVT_BUTTON, 1);
        dlg.ProcessWindowEvent(ok);
        EXPECT_EQ(dlg.Result(), 1);
        EXPECT_EQ(dlg.m_name, longName);
    }
}

TEST_F(Windows, ChecklistExchangesTheCheckedTexts)
{
    std::vector<std::wstring> items = {L"Diagram 1", L"Form A", L"Form B"};
    // The dialog works on the caller's vector: it reads the entries from it and, on OK, replaces
    // them with the checked ones. The vector must outlive the dialog.
    ui::kChecklistDlg dlg(L"Select forms and diagrams to append", items);
    ASSERT_TRUE(dlg.CreateFromTemplate(nullptr));
    wxCheckListBox* list = dlg.List();
    ASSERT_TRUE(list);
    EXPECT_EQ(ui::TemplateIdOfWindow(list->GetId()), 5120);
    ASSERT_EQ(list->GetCount(), 3u);
    EXPECT_FALSE(list->IsChecked(0));
    EXPECT_EQ(dlg.GetDlgItem<wxTextCtrl>(4248)->GetValue(), "Select forms and diagrams to append");
    // Template numbers such as 5000 and 5001 are translated to window ids before they are sent,
    // while OK and Cancel further down use 1 and 2 as they are.
    wxCommandEvent all(wxEVT_BUTTON, ui::WindowId(5000));
    dlg.ProcessWindowEvent(all);
    EXPECT_TRUE(list->IsChecked(1) && list->IsChecked(2));
    wxCommandEvent none(wxEVT_BUTTON, ui::WindowId(5001));
    dlg.ProcessWindowEvent(none);
    EXPECT_FALSE(list->IsChecked(0));
    // Checked in reverse order on purpose: the result has to follow the order of the list and not
    // the order of the clicks.
    list->Check(2);
    list->Check(0);
    // Cancel changes nothing, OK keeps the checked texts in list order.
    wxCommandEvent cancel(wxEVT_BUTTON, 2);
    // The dialog was created but not run modally, so Cancel leaves the object usable and the same
    // checks can be confirmed with OK right after. Entries 0 and 2 remain, which are Diagram 1 and
    // Form B.
    dlg.ProcessWindowEvent(cancel);
    EXPECT_EQ(items.size(), 3u);
    wxCommandEvent ok(wxEVT_BUTTON, 1);
    dlg.ProcessWindowEvent(ok);
    EXPECT_EQ(items, (std::vector<std::wstring>{L"Diagram 1", L"Form B"}));
}

TEST_F(Windows, CommandPromptGivesTheTypedTextOnlyOnOK)
{
    struct Case {
        int button;
        const wchar_t* typed;
        bool answered;
        const wchar_t* text;
    } cases[] = {{1, L"SHOWNAME", true, L"SHOWNAME"}, {2, L"SHOWNAME", false, L"start"}, {1, L"", true, L""}};
    for (const Case& c : cases) {
        std::wstring text = L"start";
        bool answered = false;
        wxString title, message, initial;
        // Starts as the opposite of what is expected, so the check below fails if the action did
        // not get as far as reading the control.
        bool messageEditable = true;
        wxTEST_DIALOG(answered = ui::PromptText(nullptr, L"Enter layer command", text, L"A note"),
                      ExpectPrompt([&](ui::kCommandDlg& dlg) {
                          title = dlg.GetTitle();
                          auto* note = dlg.GetDlgItem<wxTextCtrl>(ui::kCommandDlg::kMessageId);
                          auto* edit = dlg.GetDlgItem<wxTextCtrl>(ui::kCommandDlg::kTextId);
                          // ASSERT_TRUE returns from the function it stands in, which here is the
                          // lambda. The prompt then ends without a button press and the checks
                          // after the macro report the failure.
                          ASSERT_TRUE(note && edit);
                          message = note->GetValue();
                          messageEditable = note->IsEditable();
                          initial = edit->GetValue();
                          edit->ChangeValue(c.typed);
                          wxCommandEvent press(wxEVT_BUTTON, c.button);
                          dlg.ProcessWindowEvent(press);
                      }));
        EXPECT_EQ(title, "Enter layer command");
        EXPECT_EQ(message, "A note");
        EXPECT_FALSE(messageEditable);
        EXPECT_EQ(initial, "start");
        EXPECT_EQ(answered, c.answered) << c.typed;
        EXPECT_EQ(text, c.text) << c.typed;
    }
}

TEST_F(Windows, TemplatesAskingForCheckBoxTreesAndOwnerDrawnCombosGetThem)
{
    ui::CUiDialog formsets(40522);
    ASSERT_TRUE(formsets.CreateFromTemplate(nullptr));
    auto* tree = formsets.GetDlgItem<ui::CCheckTreeCtrl>(2771);
    ASSERT_TRUE(tree);
    const wxTreeItemId root = tree->AddRoot("Formsets");
    const wxTreeItemId item = tree->AppendItem(root, "Crash");
    EXPECT_FALSE(tree->IsChecked(item)); // a clear box, not none
    // State 0 is the first state picture, the clear box; an item without a box would report -1.
    // That difference is why the state is checked in addition to IsChecked, which is false in both
    // cases.
    EXPECT_EQ(tree->GetItemState(item), 0);
    wxTreeEvent click(wxEVT_TREE_STATE_IMAGE_CLICK, tree, item);
    tree->ProcessWindowEvent(click);
    EXPECT_TRUE(tree->IsChecked(item));
    // The space key acts on the focused item and not on the one clicked last, so the focus is set
    // before the key is sent. It clears the check that the click has just set.
    tree->SetFocusedItem(item);
    wxKeyEvent space(wxEVT_KEY_DOWN);
    space.m_keyCode = WXK_SPACE;
    tree->ProcessWindowEvent(space);
    EXPECT_FALSE(tree->IsChecked(item));

    auto* host = new ui::CUiFrame(nullptr, "host", wxDefaultPosition, wxSize(400, 300));
    auto* interior = new ui::CUiPanel(7381);
    ASSERT_TRUE(interior->CreateFromTemplate(host));
    auto* pattern = interior->GetDlgItem<ui::COwnerDrawComboBox>(4194);
    ASSERT_TRUE(pattern);
    pattern->AddString(L"Solid");
    pattern->AddString(L"Hatch");
    std::wstring chosen = L"Hatch";
    // The false argument selects the direction from variable to control. The exchange then looks
    // for the text among the entries and selects it; Hatch was added second, so its index is 1.
    ui::CDataExchange load(*interior, false);
    ui::DDX_CBString(load, 4194, chosen);
    EXPECT_EQ(pattern->GetCurSel(), 1);
}

TEST_F(Windows, MenusShowShortcutTextsAndTakeTheirStatesFromTheChain)
{
    std::unique_ptr<wxMenu> menu(ui::LoadMenu(2541));
    ASSERT_TRUE(menu);
    wxMenuItem* undo = menu->FindItem(ui::WindowId(57643));
    ASSERT_TRUE(undo);
    // The part after the tab is the shortcut text, which the toolkit shows at the right edge.
    // GetItemLabelText on the next line strips both this part and the access-key mark.
    EXPECT_EQ(undo->GetItemLabel(), "&Undo\tCtrl+Z");
    EXPECT_EQ(menu->FindItem(ui::WindowId(57635))->GetItemLabelText(), "Cut");
    std::unique_ptr<wxMenu> moves(ui::LoadMenu(113));
    ASSERT_TRUE(moves);
    // These two states come from the menu resource itself, before an update pass has run.
    EXPECT_FALSE(moves->IsEnabled(ui::WindowId(40035)));
    EXPECT_TRUE(moves->IsEnabled(ui::WindowId(40051)));
    LogLines log;
    EXPECT_EQ(ui::LoadMenu(1), nullptr);
    EXPECT_TRUE(log.Has("Menu 1 not available"));

    // No handler anywhere: the update pass disables every command; while busy too.
    auto* frame = new ui::CUiFrame(nullptr, "main");
    // The pass asks the frame and its chain about each command. A command that nobody handles must
    // be greyed out, as choosing it would do nothing.
    ui::UpdateMenu(*menu, *frame);
    EXPECT_FALSE(menu->IsEnabled(ui::WindowId(57643)));
}

TEST_F(Windows, HighlightedMenuItemsPromptTheirCommandDescriptionInTheFrame)
{
    auto* frame = new ui::CUiFrame(nullptr, "main");
    frame->CreateStatusBar();
    frame->SetStatusText("Ready");
    // The view is a child of the frame, so a highlight event it does not handle travels up to the
    // frame, which owns the status bar.
    auto* view = new wxPanel(frame);
    std::unique_ptr<wxMenu> menu(ui::LoadMenu(2512));
    ASSERT_TRUE(menu);
    wxMenu* right = nullptr;
    int rightItem = wxID_NONE;
    // Items that open a submenu have no command number to search for, so this one is found by its
    // label. Its own id is kept as well, because highlighting the parent item is one of the cases
    // below.
    for (wxMenuItem* item : menu->GetMenuItems())
        if (item->IsSubMenu() && item->GetItemLabelText() == "Rotate Right")
            right = item->GetSubMenu(), rightItem = item->GetId();
    ASSERT_TRUE(right);
    // As a pop-up over the view: the events go to the menu, then to the view's window.
    menu->SetInvokingWindow(view);
    const struct {
        wxMenu* in;
        int id;
        wxString prompt;
    } cases[] = {
        {menu.get(), ui::WindowId(33350), "View/Modify the properties for the selected shape."},
        {right, ui::WindowId(33153), wxString(L"Rotate Right 10\u00B0")}, // no line break: all of it
        {menu.get(), rightItem, ""},                                      // a submenu has no prompt
        {menu.get(), ui::WindowId(33356), "Break the selected shape into its component shapes."},
    };
    // The order of the cases matters a little: the submenu item comes after one with a prompt and
    // must clear it, and the last case shows that prompts come back after the empty one.
    for (const auto& c : cases) {
        wxMenuEvent highlight(wxEVT_MENU_HIGHLIGHT, c.id, c.in);
        wxMenu::ProcessMenuEvent(c.in, highlight, view);
        EXPECT_EQ(frame->GetStatusBar()->GetStatusText(0), c.prompt) << c.id;
    }
    // Closing the menu brings back the text that stood there before the first highlight, so that
    // text must be saved once and not overwritten by the prompts in between.
    wxMenuEvent close(wxEVT_MENU_CLOSE, wxID_ANY, menu.get());
    wxMenu::ProcessMenuEvent(menu.get(), close, view);
    EXPECT_EQ(frame->GetStatusBar()->GetStatusText(0), "Ready");
    // The menu is owned by this test and goes before the view does, so the link between them is
    // undone first.
    menu->SetInvokingWindow(nullptr);
}

TEST_F(Windows, FrameKeysGoThroughTheAcceleratorTable)
{
    auto* frame = new ui::CUiFrame(nullptr, "main");
    ASSERT_TRUE(frame->LoadAccelerators(154));
    // Builds the event as the toolkit's GTK port would: the key symbol in the raw code and the
    // hardware key code in the raw flags. The lookup needs both, as some shortcuts go by symbol
    // and others by the position of the key.
    auto key = [](uint32_t keysym, uint32_t hw, bool ctrl, bool shift, bool alt) {
        wxKeyEvent e(wxEVT_CHAR_HOOK);
        e.m_rawCode = keysym;
        e.m_rawFlags = hw;
        e.SetControlDown(ctrl);
        e.SetShiftDown(shift);
        e.SetAltDown(alt);
        return e;
    };
    EXPECT_EQ(frame->CommandOfKey(key('z', 52, true, false, false)), 57643);
    // With Shift held the symbol arrives as a capital letter. The lookup must match it to the Z
    // entry and still use the Shift state to tell this command from the one without Shift.
    EXPECT_EQ(frame->CommandOfKey(key('Z', 52, true, true, false)), 57644);
    EXPECT_EQ(frame->CommandOfKey(key(0x00DF, ui::kHwMinus, true, false, false)), 33420); // minus key by position
    EXPECT_EQ(frame->CommandOfKey(key(0xFF9E, 90, false, true, false)), 57637);             // KP_Insert is Insert
    EXPECT_EQ(frame->CommandOfKey(key('q', 24, true, false, false)), std::nullopt);
    // The same key that found command 57643 above now finds nothing: while frame input is
    // suspended, shortcuts are held back before the table is asked.
    frame->SuspendFrameInput(true);
    EXPECT_EQ(frame->CommandOfKey(key('z', 52, true, false, false)), std::nullopt);
}

TEST_F(Windows, PicturesOfTheLibrary)
{
    wxBitmapBundle bundle = ui::VectorIconBundle(102000, 16);
    ASSERT_TRUE(bundle.IsOk());
    // The bundle's default is 16 pixels, yet a bitmap of exactly 48 must come back, as the picture
    // can be drawn at the size asked.
    wxBitmap big = bundle.GetBitmap(wxSize(48, 48));
    ASSERT_TRUE(big.IsOk());
    EXPECT_EQ(big.GetWidth(), 48);
    wxImage img = big.ConvertToImage();
    ASSERT_TRUE(img.HasAlpha());
    // Counts the pixels that are not fully transparent, out of 2304. More than 48 shows that
    // something was drawn; a picture that failed to render could still have the right size and an
    // empty alpha channel.
    int opaque = 0;
    for (int i = 0; i < 48 * 48; ++i)
        opaque += img.GetAlpha()[i] > 0;
    EXPECT_GT(opaque, 48);
    EXPECT_FALSE(ui::VectorIconBundle(99, 16).IsOk());

    ui::CIconRegistry registry;
    EXPECT_TRUE(registry.SetVectorIcon("RT_XAML", 102000, 33100, 16, 0));
    // One call fails for an unknown picture and the next for a resource type that is not a vector
    // picture. Neither may register anything for state 1, since the check after them relies on
    // that state being derived from state 0.
    EXPECT_FALSE(registry.SetVectorIcon("RT_XAML", 99, 33100, 16, 1));
    EXPECT_FALSE(registry.SetVectorIcon("RT_ICON", 102000, 33100, 16, 1));
    EXPECT_TRUE(registry.GetBundle(33100, 1).IsOk()); // greyed from the normal icon

    wxImage cursor;
    ASSERT_TRUE(ui::LoadCursorImage(std::string("ADDLANE"), 32, cursor));
    EXPECT_EQ(cursor.GetWidth(), 32);
    // The hotspot travels with the image as an option. If it were lost, the cursor would look
    // right but act a few pixels away from where it points.
    EXPECT_EQ(cursor.GetOptionInt(wxIMAGE_OPTION_CUR_HOTSPOT_X), 4);
    EXPECT_TRUE(ui::LoadCursor(std::string("ADDLANE")).IsOk());
    // A group of 16 and 32 px images gives the one that fits the display's cursor size.
    for (int size : {16, 32}) {
        ASSERT_TRUE(ui::LoadCursorImage(4034, size, cursor));
        EXPECT_EQ(cursor.GetWidth(), size);
    }
    EXPECT_GT(ui::DisplayCursorSize(), 0);
    // IsSameAs compares the shared data and not the pictures. It is true only if both calls hand
    // out the same loaded cursor, so it also covers the choice of the display's size as the
    // default.
    EXPECT_TRUE(ui::LoadCursor(4034).IsSameAs(ui::LoadCursor(4034, ui::DisplayCursorSize())));
    EXPECT_TRUE(ui::LoadCursor(ui::kIdcHand).IsOk());
    EXPECT_FALSE(ui::LoadIconBundle(145).IsEmpty());
}

// A bundle of solid red squares of whatever size is asked, remembering the sizes.
class SquareBundle : public wxBitmapBundleImpl {
public:
    // The list of sizes is held by reference and belongs to the test, so it must be declared
    // before the bundle that uses this object. The bundle takes over ownership of the object
    // itself.
    SquareBundle(int size, std::vector<int>& asked) : m_size(size), m_asked(asked) {}
    wxSize GetDefaultSize() const override { return wxSize(m_size, m_size); }
    // Follows the plain rule of default size times scale, so 16 at scale 2 would prefer 32. Code
    // that relied on this preference and not on the size asked would show up in the recorded
    // sizes.
    wxSize GetPreferredBitmapSizeAtScale(double scale) const override { return GetDefaultSize() * scale; }
    wxBitmap GetBitmap(const wxSize& size) override
    {
        m_asked.push_back(size.x);
        wxImage img(size.x, size.y);
        // Pure red makes the normal and the disabled drawing easy to tell apart, because the
        // greyed one has no strong red left.
        img.SetRGB(wxRect(size), 255, 0, 0);
        img.InitAlpha();
        return wxBitmap(img);
    }

private:
    int m_size;
    std::vector<int>& m_asked;
};

// An icon is drawn the size asked in logical pixels, rendered at the DC's scale, whatever
// its bundle's default size.
TEST_F(Windows, BundleIconsFillTheSizeAskedAtTheDcsScale)
{
    const struct {
        int defaultSize, size;
        double scale;
        bool disabled;
    } rows[] = {{16, 32, 1.0, false}, {32, 16, 1.0, false}, {32, 32, 2.0, false}, {16, 24, 1.0, true}};
    for (const auto& row : rows) {
        std::vector<int> asked;
        const wxBitmapBundle icon = wxBitmapBundle::FromImpl(new SquareBundle(row.defaultSize, asked));
        wxBitmap canvas;
        // The canvas is 80 logical pixels wide; at scale 2 it therefore has 160 real ones, and the
        // DC made from it reports that scale.
        canvas.CreateWithDIPSize(wxSize(80, 80), row.scale);
        {
            // The inner block ends the memory DC before the bitmap is read. While a DC has the
            // bitmap selected, its contents must not be relied on.
            wxMemoryDC dc(canvas);
            dc.SetBackground(*wxWHITE_BRUSH);
            dc.Clear();
            ui::DrawBundleIcon(dc, icon, row.size, 4, 4, row.disabled);
        }
        const int pixels = int(row.size * row.scale);
        // A single request at the final size, 64 for an icon of 32 at scale 2. A request for the
        // default size followed by stretching would give a blurred icon and another number here.
        EXPECT_EQ(asked, std::vector<int>{pixels}) << row.defaultSize << " " << row.size;
        const wxImage drawn = canvas.ConvertToImage();
        int left = -1, right = -1, red = 0;
        for (int x = 0; x < drawn.GetWidth(); ++x) {
            // One row is enough to measure the width. For scale 2 it is row 9, just under the
            // icon's top edge at 8, since the icon is drawn at logical position 4, 4.
            const int y = int(4 * row.scale) + 1;
            // White adds up to 765. Anything under 700 counts as part of the icon, which holds for
            // pure red at 255 as well as for the grey of a disabled icon.
            if (drawn.GetRed(x, y) + drawn.GetGreen(x, y) + drawn.GetBlue(x, y) < 700) {
                left = left < 0 ? x : left;
                right = x;
                red += drawn.GetRed(x, y) > 200 && drawn.GetGreen(x, y) < 60;
            }
        }
        EXPECT_EQ(left, int(4 * row.scale)) << row.defaultSize << " " << row.size;
        EXPECT_EQ(right - left + 1, pixels) << row.defaultSize << " " << row.size;
        EXPECT_EQ(red > 0, !row.disabled) << row.defaultSize << " " << row.size;
    }
}

} // namespace

#include "tests/support/english_library.h"
#include "ui/base/small_controls.h"

namespace {

// A message target recording what it is sent.
class Recorder : public CMsgTarget {
public:
    // Message number and first parameter in order of arrival; the second parameter is dropped, as
    // the tests here do not look at it.
    std::vector<std::pair<UINT, WPARAM>> got;
    LRESULT WindowProc(UINT msg, WPARAM w, LPARAM, MsgPayload*) override
    {
        got.emplace_back(msg, w);
        return 0;
    }
};

// A pattern swatch starts its pattern at its own top-left corner, wherever the item lies.
TEST_F(Windows, AFillSwatchStartsItsPatternAtItsCorner)
{
    // The using lines reopen the constructors and the drawing method, so that the test can call
    // OnDrawItem with a rectangle of its own choice.
    struct Combo : ui::kIntPatternComboBox {
        using ui::kIntPatternComboBox::kIntPatternComboBox;
        using ui::kIntPatternComboBox::OnDrawItem;
    };
    auto* frame = new ui::CUiFrame(nullptr, "main", wxDefaultPosition, wxSize(400, 300));
    auto* fill = new Combo(frame, wxID_ANY, wxPoint(0, 0), wxSize(200, -1));
    fill->FillPatterns(true, true);
    ASSERT_TRUE(fill->SelectPattern(107)); // light up diagonal: its phase shows
    const wxImage pattern = ui::LoadPatternBitmap(107).ConvertToImage();
    ASSERT_TRUE(pattern.IsOk());
    // Patterns repeat every 8 pixels. Apart from the first, these corners are not multiples of 8
    // in both directions, so a pattern started at the canvas corner would be out of step in them.
    for (const wxPoint at : {wxPoint(0, 0), wxPoint(0, 3), wxPoint(5, 21), wxPoint(2, 6)}) {
        wxBitmap target(200, 80);
        {
            wxMemoryDC dc(target);
            dc.SetBackground(*wxWHITE_BRUSH);
            dc.Clear();
            fill->OnDrawItem(dc, wxRect(at.x, at.y, 150, 21), fill->GetSelection(), 0);
        }
        const wxImage got = target.ConvertToImage();
        // The swatch is the item's height square less 4 pixels, its frame less 1 more.
        const int left = at.x + 5, top = at.y + 5, side = 21 - 10;
        int wrong = 0;
        // For an item 21 high, side is 11, so 9 by 9 pixels within the frame are compared. Column
        // 9 of the swatch must equal pattern column 1, as 9 % 8 is 1. The red channel is enough
        // for a pattern in black and white.
        for (int j = 1; j < side - 1; ++j)
            for (int i = 1; i < side - 1; ++i)
                wrong += got.GetRed(left + i, top + j) != pattern.GetRed(i % 8, j % 8);
        EXPECT_EQ(wrong, 0) << at.x << "," << at.y;
    }
}

TEST_F(Windows, PatternCombosSpinnerAndColourPicker)
{
    auto* frame = new ui::CUiFrame(nullptr, "main", wxDefaultPosition, wxSize(400, 300));
    auto* fill = new ui::kIntPatternComboBox(frame, wxID_ANY, wxPoint(0, 0), wxSize(200, -1));
    fill->FillPatterns(false, false);
    EXPECT_EQ(fill->GetCount(), 12u);
    EXPECT_TRUE(fill->SelectPattern(0));
    EXPECT_EQ(fill->GetSelection(), 0);
    // An unknown pattern number does not keep the earlier choice: the call returns false and
    // nothing stays selected, so the caller can see that the stored value has no entry.
    EXPECT_FALSE(fill->SelectPattern(5));
    EXPECT_EQ(fill->GetSelection(), wxNOT_FOUND);
    fill->FillPatterns(true, true);
    EXPECT_EQ(fill->GetCount(), 16u);
    EXPECT_TRUE(ui::LoadPatternBitmap(104).IsOk());
    auto* line = new ui::kLinePatternComboBox(frame, wxID_ANY, wxPoint(0, 40), wxSize(200, -1));
    line->FillPatterns();
    EXPECT_TRUE(line->SelectPattern(0));
    EXPECT_EQ(line->GetSelection(), 0);

    // Up steps and down steps as messages; the release re-centres.
    Recorder owner;
    auto* edit = new wxTextCtrl(frame, wxID_ANY, "", wxPoint(10, 100), wxSize(60, 24));
    auto* label = new wxStaticText(frame, wxID_ANY, "x", wxPoint(10, 150), wxSize(60, 24));
    ui::kSpinner* spin = ui::kSpinner::CreateBeside(edit, frame, wxID_ANY, &owner, 1800, 1, 2, 0);
    ui::kSpinner* besideLabel = ui::kSpinner::CreateBeside(label, frame, wxID_ANY, &owner, 1800, 1, 2, 0);
    ASSERT_TRUE(spin && besideLabel);
    // The edit control starts at 10 and is 60 wide, so the spinner touches its right edge at 70.
    EXPECT_EQ(spin->GetPosition().x, 70);
    EXPECT_EQ(besideLabel->GetPosition().x, 76); // 6 pixels further right beside a label
    spin->StepBy(-1);
    spin->StepBy(-1);
    spin->StepBy(1);
    // Letting go returns the scroll position to its rest value, which leaves room for further
    // steps both ways. It sends no message: the three steps account for all three entries.
    spin->EndScroll();
    EXPECT_EQ(spin->GetPos32(), ui::SpinStepper::kRest);
    ASSERT_EQ(owner.got.size(), 3u);
    // A step of -1 is an up step and carries the first of the two parameters given at creation, 1;
    // a step of +1 carries the second, 2.
    EXPECT_EQ(owner.got[0], std::make_pair(UINT(1800), WPARAM(1)));
    EXPECT_EQ(owner.got[2].second, WPARAM(2));

    // The colour picker: Cancel drops custom-colour edits, OK keeps transparent.
    std::map<std::wstring, std::wstring> ini;
    // The reading function tests count before it uses the index operator, which would otherwise
    // insert an empty entry for a key that is only being read. The check that the map is still
    // empty at the end depends on this.
    ui::SetCustomColorsStore([&](const std::wstring& k, int def) { return ini.count(k) && !ini[k].empty() ? std::stoi(ini[k]) : def; },
                             [&](const std::wstring& k, const std::wstring& v) { ini[k] = v; });
    DialogItem item;
    auto* picker = new ui::kColorPicker(frame, wxID_ANY, wxPoint(200, 100), wxSize(80, 24), item);
    Recorder panel;
    picker->SetRole(1, &panel);
    // Replaces the modal run of the dialog. The function gets the finished dialog, may act on it
    // like a user, and its return value stands for the button pressed.
    picker->runDialog = [](ui::KCPColorDialog& d) {
        EXPECT_TRUE(d.Transparent()); // none: opens with transparent chosen
        return wxID_OK;
    };
    picker->Click();
    EXPECT_EQ(picker->GetColor(), -1);
    ASSERT_EQ(panel.got.size(), 1u);
    // The picker tells its target about the choice with its role as the parameter, so one target
    // can serve several pickers.
    EXPECT_EQ(panel.got[0], std::make_pair(UINT(1735), WPARAM(1)));
    picker->runDialog = [](ui::KCPColorDialog& d) {
        d.ChooseTransparent();
        d.ChooseColor(0x0000FF); // a colour after transparent wins
        return wxID_OK;
    };
    picker->Click();
    EXPECT_EQ(picker->GetColor(), 0x0000FF);
    picker->runDialog = [](ui::KCPColorDialog&) {
        // The edit goes to a shared working copy. Cancel has to bring back the earlier colours,
        // otherwise the next picker would open with a change the user had turned down.
        ui::SharedCustomColors().Working()[2] = 0x123456;
        return wxID_CANCEL;
    };
    picker->Click();
    EXPECT_EQ(ui::SharedCustomColors().Working()[2], ui::CustomColors::kWhite);
    EXPECT_TRUE(ini.empty());
    // Both functions refer to the local map, and the fixture does not reset this store, so it must
    // be emptied before the test returns.
    ui::SetCustomColorsStore({}, {});
}

} // namespace

namespace {

TEST_F(Windows, ColourSwatchIsFramedBlackWithOrWithoutAColour)
{
    // An 80 x 24 button: the swatch spans x 60..75 and y 4..19.
    constexpr int kW = 80, kH = 24;
    struct Case {
        int32_t color;
        uint32_t inside; // 0xRRGGBB just inside the frame's top-left corner
    };
    // Colours are stored with blue in the high byte, while the pixels read back have red there, so
    // 0x0000FF has to appear as 0xFF0000. With -1, meaning no colour, the inside takes a fixed
    // light tone.
    for (const Case c : {Case{-1, 0xE6E1DC}, Case{0x0000FF, 0xFF0000}, Case{0xFFFFFF, 0xFFFFFF}}) {
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kW, kH);
        cairo_t* cr = cairo_create(surface);
        // Green is used neither by the frame nor by any of the inside colours, so an untouched
        // pixel of the button face can be recognised.
        cairo_set_source_rgb(cr, 0, 1, 0); // the button face
        cairo_paint(cr);
        ui::DrawColorSwatch(cr, kW, kH, c.color);
        cairo_destroy(cr);
        // Drawing may still be pending in the surface. Flushing it before the pixels are read
        // through the pointer is what cairo asks for.
        cairo_surface_flush(surface);
        const auto* data = cairo_image_surface_get_data(surface);
        const int stride = cairo_image_surface_get_stride(surface);
        // Rows are found by the stride, which can be larger than four bytes times the width. The
        // mask removes the top byte, which has no defined value in the RGB24 format.
        auto px = [&](int x, int y) { return *reinterpret_cast<const uint32_t*>(data + y * stride + 4 * x) & 0xFFFFFF; };
        // One point on each side of the frame: left 60, right 75, top 4, bottom 19. The second
        // loop takes the pixel next to each of them on the outside, so the frame is held to its
        // exact place.
        for (auto [x, y] : {std::pair{60, 10}, {75, 10}, {66, 4}, {66, 19}})
            EXPECT_EQ(px(x, y), 0u) << c.color << " frame at " << x << "," << y;
        for (auto [x, y] : {std::pair{59, 10}, {76, 10}, {66, 3}, {66, 20}})
            EXPECT_EQ(px(x, y), 0x00FF00u) << c.color << " face at " << x << "," << y;
        EXPECT_EQ(px(61, 5), c.inside) << c.color;
        cairo_surface_destroy(surface);
    }
}

// Opened with no colour the transparent choice also holds the keyboard focus once the
// dialog shows; opened with a colour it does not.
TEST_F(Windows, ColourDialogOpenedTransparentFocusesItsChoice)
{
    std::array<int32_t, 16> custom;
    custom.fill(ui::CustomColors::kWhite);
    for (const int32_t initial : {-1, 0x0000FF}) {
        auto* dlg = new ui::KCPColorDialog(nullptr, initial, custom);
        dlg->Show();
        // When focus is expected the wait ends as soon as it arrives, so a long limit costs
        // nothing. When it is not, the whole time has to pass, hence the shorter limit.
        const bool focused = ui::test::WaitUntil([&] { return wxWindow::FindFocus() == dlg->TransparentButton(); },
                                                 std::chrono::milliseconds(initial == -1 ? 5000 : 500));
        EXPECT_EQ(focused, initial == -1) << initial;
        dlg->Destroy();
        wxYield();
    }
}

TEST_F(Windows, ColourDialogFieldBarAndEditsAgree)
{
    std::array<int32_t, 16> custom;
    custom.fill(ui::CustomColors::kWhite);
    ui::KCPColorDialog dlg(nullptr, -1, custom);
    using E = ui::KCPColorDialog;
    auto shown = [&](E::Edit e) { return dlg.EditCtrl(e)->GetValue(); };
    // Sends a left button press straight to a window, in that window's own coordinates. No pointer
    // is moved, so this works although the dialog has not been shown.
    auto press = [](wxWindow* w, int x, int y) {
        wxMouseEvent down(wxEVT_LEFT_DOWN);
        down.m_x = x, down.m_y = y;
        down.m_leftDown = true;
        down.SetEventObject(w);
        w->ProcessWindowEvent(down);
    };
    ASSERT_TRUE(dlg.Field() && dlg.Bar() && dlg.TransparentButton());
    EXPECT_TRUE(dlg.Transparent());
    EXPECT_TRUE(dlg.TransparentButton()->Selected()); // none opens with the choice pressed
    EXPECT_EQ(shown(E::kLum), "0"); // none opens on black

    // Typed values: RGB moves hue/sat/lum and the other way round; out of range clamps.
    struct Typed {
        E::Edit edit;
        const char* text;
        int32_t color;
        ui::ColorHsl hsl;
    } typed[] = {
        {E::kRed, "255", ui::Rgb(255, 0, 0), {0, 240, 120}},
        {E::kLum, "240", ui::Rgb(255, 255, 255), {0, 240, 240}}, // hue and sat stay as typed
        {E::kSat, "0", ui::Rgb(255, 255, 255), {0, 0, 240}},
        {E::kLum, "120", ui::Rgb(128, 128, 128), {0, 0, 120}},
        {E::kSat, "240", ui::Rgb(255, 0, 0), {0, 240, 120}},
        {E::kHue, "999", ui::Rgb(255, 0, 6), {239, 240, 120}},
        {E::kGreen, "300", ui::Rgb(255, 255, 6), {40, 240, 123}},
    };
    for (const Typed& t : typed) {
        // SetValue raises a text event and so acts like typing. ChangeValue would put in the text
        // silently and the other fields would not follow.
        dlg.EditCtrl(t.edit)->SetValue(t.text);
        EXPECT_EQ(dlg.Color(), t.color) << t.text;
        EXPECT_EQ(dlg.Hsl(), t.hsl) << t.text;
    }
    // The field had 300 typed into it and now shows the value in use, so what is displayed and the
    // colour agree.
    EXPECT_EQ(shown(E::kGreen), "255");
    EXPECT_EQ(shown(E::kBlue), "6");
    EXPECT_EQ(shown(E::kHue), "40");
    EXPECT_TRUE(dlg.Transparent()); // the edits change the colour only
    dlg.EditCtrl(E::kRed)->SetValue(""); // half-typed: nothing changes
    EXPECT_EQ(dlg.Color(), ui::Rgb(255, 255, 6));

    // A press in the field picks hue and saturation at the current luminance and ends the
    // transparent choice; the bar picks luminance and keeps hue and saturation.
    dlg.ChooseColor(ui::Rgb(128, 128, 128));
    dlg.ChooseTransparent();
    const wxSize field = dlg.Field()->GetClientSize();
    press(dlg.Field(), 0, 0);
    EXPECT_FALSE(dlg.Transparent());
    EXPECT_FALSE(dlg.TransparentButton()->Selected());
    EXPECT_EQ(dlg.Hsl(), (ui::ColorHsl{0, 240, 120}));
    EXPECT_EQ(dlg.Color(), ui::Rgb(255, 0, 0));
    EXPECT_EQ(shown(E::kHue), "0");
    EXPECT_EQ(shown(E::kSat), "240");
    // The two opposite corners fix the direction of both axes: hue runs from 0 at the left to 239
    // at the right, saturation from 240 at the top to 0 at the bottom.
    press(dlg.Field(), field.x - 1, field.y - 1);
    EXPECT_EQ(dlg.Hsl(), (ui::ColorHsl{239, 0, 120}));
    press(dlg.Field(), field.x / 3, 0);
    // Read from the dialog instead of being worked out, since it depends on how the field's width
    // divides. What matters is that it survives the trips to black and white, which have no hue of
    // their own.
    const int hue = dlg.Hsl().hue;
    press(dlg.Bar(), 0, dlg.Bar()->GetClientSize().y - 1);
    EXPECT_EQ(dlg.Hsl(), (ui::ColorHsl{hue, 240, 0}));
    EXPECT_EQ(dlg.Color(), 0);
    press(dlg.Bar(), 0, 0);
    EXPECT_EQ(dlg.Color(), ui::Rgb(255, 255, 255));
    EXPECT_EQ(dlg.Hsl().hue, hue); // white keeps the picked hue for the field

    // A press on the dialog's own surface ends the transparent choice, keeping the colour.
    dlg.ChooseTransparent();
    press(&dlg, 1, 1);
    EXPECT_FALSE(dlg.Transparent());
    EXPECT_FALSE(dlg.TransparentButton()->Selected());
    EXPECT_EQ(dlg.Color(), ui::Rgb(255, 255, 255));

    // A click on the transparent choice chooses it; so does Space while it has the focus.
    wxMouseEvent up(wxEVT_LEFT_UP);
    dlg.TransparentButton()->ProcessWindowEvent(up);
    EXPECT_TRUE(dlg.Transparent());
    EXPECT_TRUE(dlg.TransparentButton()->Selected());
    press(&dlg, 1, 1);
    // The press above has ended the transparent choice. The letter comes first and must leave it
    // off; then Space turns it on. The other way round, the letter would find the choice already
    // made.
    for (const int key : {int('a'), int(WXK_SPACE)}) {
        wxKeyEvent keyUp(wxEVT_KEY_UP);
        keyUp.m_keyCode = key;
        dlg.TransparentButton()->ProcessWindowEvent(keyUp);
        EXPECT_EQ(dlg.Transparent(), key == WXK_SPACE) << key;
    }
}

// A colour added to the custom colours shows in its cell at once and goes into the
// first white slot, which the picker stores on OK.
TEST_F(Windows, ColourDialogAddedCustomColourShowsInItsCell)
{
    std::array<int32_t, 16> custom;
    custom.fill(ui::CustomColors::kWhite);
    // Slot 0 is taken, which makes slot 1 the first white one. The stored value has blue in the
    // high byte, but this green reads the same either way.
    custom[0] = 0x00FF00;
    ui::KCPColorDialog dlg(nullptr, 0x0000FF, custom);
    ASSERT_TRUE(dlg.CustomCell(1));
    EXPECT_EQ(dlg.CustomCell(0)->GetBackgroundColour(), wxColour(0, 255, 0));
    dlg.AddToCustomColors();
    // The dialog writes into the caller's array directly, so the new colour is there before the
    // dialog is closed.
    EXPECT_EQ(custom[1], 0x0000FF);
    EXPECT_EQ(dlg.CustomCell(1)->GetBackgroundColour(), wxColour(255, 0, 0));
    EXPECT_EQ(dlg.CustomCell(2)->GetBackgroundColour(), wxColour(255, 255, 255));
    // The test changes the array behind the dialog's back; the next addition looks at the slots
    // afresh and finds no white one, so slot 15 is overwritten.
    custom.fill(0x123456); // no white slot left: the last one takes it
    dlg.ChooseColor(0xFF0000);
    dlg.AddToCustomColors();
    EXPECT_EQ(custom[15], 0xFF0000);
    EXPECT_EQ(dlg.CustomCell(15)->GetBackgroundColour(), wxColour(0, 0, 255));
}

TEST_F(Windows, SmallControls)
{
    auto* frame = new ui::CUiFrame(nullptr, "main", wxDefaultPosition, wxSize(400, 300));
    Recorder owner;
    auto* link = new ui::CLinkBtn(frame, 300, "Open", wxPoint(0, 0), wxSize(80, 20), &owner);
    EXPECT_FALSE(link->GetFont().GetUnderlined());
    link->SetHover(true);
    EXPECT_TRUE(link->GetFont().GetUnderlined());
    link->SetHover(false);
    EXPECT_FALSE(link->GetFont().GetUnderlined());
    EXPECT_EQ(link->GetForegroundColour(), wxColour(0, 0, 255));
    // Always underlined: at once, and still after a hover ends.
    link->SetAlwaysUnderline(true);
    EXPECT_TRUE(link->GetFont().GetUnderlined());
    link->SetHover(true);
    link->SetHover(false);
    EXPECT_TRUE(link->GetFont().GetUnderlined());
    link->SetAlwaysUnderline(false);
    EXPECT_FALSE(link->GetFont().GetUnderlined());

    auto* caption = new ui::CCaption(frame, wxID_ANY, wxPoint(0, 30), wxSize(200, 20));
    caption->SetCaption(L"Diagrams");
    EXPECT_EQ(caption->Caption(), L"DIAGRAMS");

    auto* label = new ui::CColorStatic(frame, wxID_ANY, wxPoint(0, 60), wxSize(100, 20));
    EXPECT_EQ(label->m_backColor, -1);
    EXPECT_EQ(label->m_textColor, 0);

    auto* tree = new ui::kTreeCtrl(frame, wxID_ANY, wxPoint(0, 90), wxSize(200, 100), &owner);
    const wxTreeItemId root = tree->AddRoot("Formsets");
    const wxTreeItemId item = tree->AppendItem(root, "Crash");
    // Sets the box to clear before the first key press, so that the two presses give checked and
    // then unchecked.
    tree->SetChecked(item, false);
    tree->SetFocusedItem(item);
    wxKeyEvent space(wxEVT_KEY_DOWN);
    space.m_keyCode = WXK_SPACE;
    tree->ProcessWindowEvent(space);
    EXPECT_TRUE(tree->IsChecked(item));
    tree->ProcessWindowEvent(space);
    EXPECT_FALSE(tree->IsChecked(item));
    // The tree posts its messages and does not send them, so the owner has received nothing yet.
    // The counted queue is then emptied by hand, without running the event loop.
    EXPECT_EQ(PendingMessages(), 2u);
    DrainMessages();
    ASSERT_EQ(owner.got.size(), 2u);
    EXPECT_EQ(owner.got[0].first, ui::kTreeCtrl::kCheckMsg);

    auto* button = new wxButton(frame, wxID_ANY, "Up");
    // If the picture cannot be found the button keeps its look, and the false result is the
    // caller's only sign of it.
    EXPECT_FALSE(ui::SetButtonIcon(button, 64000, 64001, false)); // missing: unchanged
    EXPECT_FALSE(button->GetBitmap().IsOk());
}

} // namespace

#include <wx/panel.h>

#include "ui/base/golden_support.h"

namespace {

// The coloured label over a red parent: without a background colour only its text is
// drawn; with one the colour fills it.
TEST_F(Windows, ColourLabelFillsOnlyWithABackgroundColour)
{
    // A plain toolkit frame is not in the kit's own frame list, so the test destroys it itself at
    // the end.
    auto* frame = new wxFrame(nullptr, wxID_ANY, "labels", wxPoint(0, 0), wxSize(300, 120));
    auto* panel = new wxPanel(frame, wxID_ANY);
    panel->SetBackgroundColour(wxColour(255, 0, 0));
    auto* bare = new ui::CColorStatic(panel, wxID_ANY, wxPoint(10, 10), wxSize(200, 30));
    auto* filled = new ui::CColorStatic(panel, wxID_ANY, wxPoint(10, 60), wxSize(200, 30));
    for (ui::CColorStatic* label : {bare, filled}) {
        label->m_text = L"Check";
        label->m_textColor = 0xFF0000; // blue
    }
    filled->m_backColor = 0x00FF00; // green
    // The tall box added next reaches down to 100 + 140 = 240, which would not fit into the
    // frame's first height of 120.
    frame->SetSize(300, 260);
    // Word-wrapped at the bottom of a tall box.
    auto* tall = new ui::CColorStatic(panel, wxID_ANY, wxPoint(10, 100), wxSize(120, 140));
    tall->m_text = L"Check these words & more";
    tall->m_textColor = 0xFF0000;
    // Without the no-prefix bit the single ampersand in this text could be taken as an access-key
    // mark.
    tall->m_format = ui::label_format::kWordBreak | ui::label_format::kBottom | ui::label_format::kNoPrefix;
    frame->Show();
    const wxImage shot = ui::test::golden::CaptureSettled(frame);
    int ox = 0, oy = 0;
    // The captured picture starts at the window's own origin, whereas the labels report screen
    // positions. Subtracting this origin turns one into the other.
    gdk_window_get_origin(gtk_widget_get_window(frame->m_widget), &ox, &oy);
    struct Count {
        int red = 0, green = 0, blue = 0, total = 0;
    };
    auto count = [&](wxWindow* w) {
        Count c;
        const wxRect r(w->GetScreenPosition() - wxPoint(ox, oy), w->GetSize());
        for (int y = r.y; y <= r.GetBottom(); ++y)
            for (int x = r.x; x <= r.GetRight(); ++x) {
                // Points outside the picture are skipped and not counted in the total, so the
                // shares compared below refer to pixels that were really read.
                if (x < 0 || y < 0 || x >= shot.GetWidth() || y >= shot.GetHeight())
                    continue;
                const int R = shot.GetRed(x, y), G = shot.GetGreen(x, y), B = shot.GetBlue(x, y);
                ++c.total;
                c.red += R > 200 && G < 60 && B < 60;
                c.green += G > 200 && R < 60 && B < 60;
                // The limits for blue are wider than those for red and green because the text is
                // drawn with smoothed edges, where the blue mixes with what lies behind.
                c.blue += B > 150 && R < 100 && G < 100;
            }
        return c;
    };
    const Count b = count(bare), f = count(filled), t = count(tall);
    // Three quarters leaves room for the text and its edges. That no pixel is green, and for the
    // other label that none is red, shows that the areas do not leak into each other.
    EXPECT_GT(b.red, b.total * 3 / 4);
    EXPECT_EQ(b.green, 0);
    EXPECT_GT(b.blue, 5);
    EXPECT_GT(f.green, f.total * 3 / 4);
    EXPECT_EQ(f.red, 0);
    EXPECT_GT(f.blue, 5);
    // All of the wrapped text lies in the lower half of the tall box.
    const wxRect tallRect(tall->GetScreenPosition() - wxPoint(ox, oy), tall->GetSize());
    int upper = 0, lower = 0;
    for (int y = tallRect.y; y <= tallRect.GetBottom(); ++y)
        for (int x = tallRect.x; x <= tallRect.GetRight(); ++x)
            if (x < shot.GetWidth() && y < shot.GetHeight() && shot.GetBlue(x, y) > 150 && shot.GetRed(x, y) < 100)
                ++(y < tallRect.y + tallRect.height / 2 ? upper : lower);
    EXPECT_GT(t.blue, 5);
    EXPECT_EQ(upper, 0);
    EXPECT_GT(lower, 20);
    frame->Destroy();
}

// A link over a red parent: transparent without its owner's brush, filled with the brush
// when the owner gives one; the text blue in both. A hover that ends repaints the parent
// under the link.
TEST_F(Windows, LinkLabelPaintsOnItsOwnersBrushOrTheParent)
{
    auto* frame = new wxFrame(nullptr, wxID_ANY, "links", wxPoint(0, 0), wxSize(300, 120));
    auto* panel = new wxPanel(frame, wxID_ANY);
    panel->SetBackgroundColour(wxColour(255, 0, 0));
    Recorder owner;
    auto* bare = new ui::CLinkBtn(panel, 301, "See More", wxPoint(10, 10), wxSize(200, 30), &owner);
    auto* brushed = new ui::CLinkBtn(panel, 302, "See More", wxPoint(10, 60), wxSize(200, 30), &owner);
    const wxBrush green(wxColour(0, 255, 0));
    // The control keeps the address and not a copy, as the next check shows, so the brush must
    // live for as long as the control may paint with it.
    brushed->SetBackgroundBrush(&green);
    EXPECT_EQ(brushed->BackgroundBrush(), &green);
    EXPECT_EQ(bare->BackgroundBrush(), nullptr);
    frame->Show();
    const wxImage shot = ui::test::golden::CaptureSettled(frame);
    int ox = 0, oy = 0;
    gdk_window_get_origin(gtk_widget_get_window(frame->m_widget), &ox, &oy);
    struct Count {
        int red = 0, green = 0, blue = 0, total = 0;
    };
    auto count = [&](wxWindow* w) {
        Count c;
        const wxRect r(w->GetScreenPosition() - wxPoint(ox, oy), w->GetSize());
        for (int y = r.y; y <= r.GetBottom(); ++y)
            for (int x = r.x; x <= r.GetRight(); ++x) {
                if (x < 0 || y < 0 || x >= shot.GetWidth() || y >= shot.GetHeight())
                    continue;
                const int R = shot.GetRed(x, y), G = shot.GetGreen(x, y), B = shot.GetBlue(x, y);
                ++c.total;
                c.red += R > 200 && G < 60 && B < 60;
                c.green += G > 200 && R < 60 && B < 60;
                c.blue += B > 150 && R < 100 && G < 100;
            }
        return c;
    };
    const Count b = count(bare), f = count(brushed);
    EXPECT_GT(b.red, b.total * 3 / 4);
    EXPECT_EQ(b.green, 0);
    EXPECT_GT(b.blue, 5);
    EXPECT_GT(f.green, f.total * 3 / 4);
    EXPECT_EQ(f.red, 0);
    EXPECT_GT(f.blue, 5);

    // The parent repaints the link's area when the hover ends.
    std::vector<wxRegion> painted;
    panel->Bind(wxEVT_PAINT, [&](wxPaintEvent& e) {
        // The update region has a meaning only while a paint event is being handled, so it is
        // copied at this moment. Skip lets the panel's normal painting go ahead.
        painted.push_back(panel->GetUpdateRegion());
        e.Skip();
    });
    bare->SetHover(true);
    ui::test::WaitUntil([] { return false; }, std::chrono::milliseconds(100));
    // The repaints caused by the start of the hover have been given 100 ms to finish and are
    // thrown away here. What is recorded afterwards comes from its end.
    painted.clear();
    bare->SetHover(false);
    ASSERT_TRUE(ui::test::WaitUntil([&] {
        // wxInRegion means that the link's whole rectangle was repainted in one go. A partial
        // overlap gives another value and would leave traces of the underline.
        return std::any_of(painted.begin(), painted.end(),
                           [&](const wxRegion& r) { return r.Contains(bare->GetRect()) == wxInRegion; });
    }));
    frame->Destroy();
}

// The label's lines for its format bits, in a font 10 pixels per character.
TEST(LabelLines, FollowTheFormatBits)
{
    namespace lf = ui::label_format;
    const auto width = [](const std::wstring& t) { return int(t.size()) * 10; };
    struct Case {
        const wchar_t* text;
        uint32_t format;
        int width;
        std::vector<std::wstring> lines;
    } cases[] = {
        {L"Fire & Rescue", lf::kDefault, 50, {L"Fire & Rescue"}},
        {L"&Save &&Go&", lf::kSingleLine, 50, {L"Save &Go"}},
        {L"one\ntwo", lf::kSingleLine | lf::kNoPrefix, 200, {L"one\ntwo"}},
        {L"one\r\ntwo", lf::kNoPrefix, 200, {L"one", L"two"}},
        {L"one two three", lf::kNoPrefix, 70, {L"one two three"}},
        {L"one two three", lf::kWordBreak | lf::kNoPrefix, 70, {L"one two", L"three"}},
        {L"a  b\n\nlongerword c", lf::kWordBreak | lf::kNoPrefix, 30, {L"a b", L"", L"longerword", L"c"}},
    };
    // With word breaks and a width of 70, "one two" measures exactly 70 and still fits, so "three"
    // moves down. At width 30 the double space shrinks to one, the empty line stays, and
    // "longerword" at 100 keeps a line to itself and is not split. Without the word-break bit the
    // width has no effect.
    for (const Case& c : cases)
        EXPECT_EQ(ui::LabelLines(c.text, c.format, c.width, width), c.lines) << std::wstring(c.text).c_str();
}

} // namespace
