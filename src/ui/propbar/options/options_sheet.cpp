/*
 * Builds the options dialog as a sheet of pages that share one set of fields and units held by the
 * sheet. The sheet's constructor copies the settings store, adds the pages that suit the host and
 * fills the fields from the store. Pages then move values between their controls and those fields,
 * and a page's leave check can hold the user on it. On OK the active page makes the sheet write
 * fields and units to the store and its file, while cancelling puts the copied settings back
 * unless an import or export came first. The last part holds the host's default answers for
 * devices, files and folders, and the function that runs the dialog.
 */
#include "ui/propbar/options/options_sheet.h"

#include <algorithm>
#include <string>
#include <utility>

#include <wx/bookctrl.h>
#include <wx/checkbox.h>
#include <wx/ctrlsub.h>
#include <wx/dirdlg.h>
#include <wx/filedlg.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/radiobut.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

#include <gdk/gdk.h>

#include "core/log.h"
#include "core/res_string.h"
#include "core/settings_mgr.h"
#include "core/text_util.h"
#include "lines/image.h"
#include "lines/image_host.h"
#include "shapes/handles.h"
#include "ui/base/browse_for_folder.h"
#include "ui/base/controls.h"
#include "ui/base/icons.h"
#include "ui/base/small_controls.h"
#include "ui/base/task_dialog.h"
#include "ui/propbar/options/core/length_field.h"
#include "ui/propbar/options/options_pages.h"

namespace options {

namespace {

constexpr int kOptionsTitleString = 5417;
// The text takes three marks: %1 for the field's name, %2 for the lowest and %3 for the highest
// allowed value.
constexpr int kRangeMessageString = 5801;
constexpr uint32_t kMbIconExclamation = 0x30, kMbIconInformation = 0x40;

// "%1" of a resource text replaced.
std::wstring OptionsFormat1(std::wstring text, const std::wstring& arg)
{
    // Just the first mark is replaced, and a text without one comes back unchanged.
    const size_t at = text.find(L"%1");
    if (at != std::wstring::npos)
        text.replace(at, 2, arg);
    return text;
}

// The line width is kept as text, in the form the user reads, and is turned into the sheet's units
// by reformatting that text. The style buttons write to the units shared by the whole sheet, so a
// click here also changes how the street page shows its lengths.
class CEditorOptPage : public kPropertyPage {
public:
    // The first number is the dialog template, by which HeaderCaptionOf finds the page's caption,
    // and the second is the icon drawn in the header.
    explicit CEditorOptPage(kPropertySheet& s) : kPropertyPage(s, 224, 38976) {}
    bool OnInitDialog() override
    {
        // "Maximize %1% on startup" names the program.
        if (auto* maximize = GetDlgItem<wxCheckBox>(4246))
            maximize->SetLabel(wxString(GlobalUtil::ReplaceAll(maximize->GetLabel().ToStdWstring(), L"%1%",
                                                               GetOptionsSheet().Host().AppName())));
        // The unit style buttons set the sheet's US length style at once (setting values).
        for (const auto& [id, style] : {std::pair{4817, 0}, std::pair{4818, 1}, std::pair{4699, 2}, std::pair{4700, 3}})
            Bind(
                wxEVT_RADIOBUTTON,
                [this, style](wxCommandEvent&) {
                    // The style has to change before the reformatting, which reads it from the
                    // sheet.
                    GetOptionsSheet().Units().usLinear = style;
                    ReformatLineWidth();
                },
                ui::WindowId(id));
        // The line width's spin: its clicks arrive as the commands 4838 (up) and 4835 (down).
        ui::kSpinner::CreateBeside(GetDlgItem(4227), this, ui::WindowId(4841), this, WM_COMMAND, 4838, 4835, 0,
                                   ::IsTouchScreen() != 0);
        ShowUnitStyles();
        const bool done = kPropertyPage::OnInitDialog();
        ReformatLineWidth();
        return done;
    }
    bool OnSetActive() override
    {
        // Units belong to the sheet and may have changed while another page was up, so both the
        // text and the visible buttons are brought in line on each return.
        ReformatLineWidth();
        ShowUnitStyles();
        return kPropertyPage::OnSetActive();
    }
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam, MsgPayload* payload) override
    {
        // The spin has no value of its own that matters here: a click is turned into a step of +1
        // or -1 on the text in the edit. wParam is compared whole, so a command with anything in
        // its upper word goes on to the base class.
        if (msg == WM_COMMAND && (wParam == 4838 || wParam == 4835)) {
            StepLineWidth(wParam == 4838 ? 1 : -1);
            return 0;
        }
        // The metric length styles have no buttons here, but their commands still set the
        // sheet's style.
        if (msg == WM_COMMAND && (wParam == 4819 || wParam == 4820)) {
            // Command 4819 gives style 0 and 4820 gives style 1.
            GetOptionsSheet().Units().metricLinear = wParam == 4819 ? 0 : 1;
            ReformatLineWidth();
            return 0;
        }
        return kPropertyPage::WindowProc(msg, wParam, lParam, payload);
    }
    // Reads the controls into the fields, then checks the line width against its range. A false
    // return keeps the page up; in that case the field holds the text as typed, because UpdateData
    // has already run.
    bool OnKillActive() override
    {
        if (!IsActiveAndInitialised())
            return true;
        if (!UpdateData(true))
            return false;
        kPropertySheet& sheet = GetOptionsSheet();
        CSettingsMgr& store = sheet.Host().Settings();
        // The unit words are loaded on first use, and the length functions need them to read an
        // entry, so each path to those functions fills the list first.
        if (store.GetWorldUnits().empty())
            store.InitWorldUnits();
        std::wstring& width = sheet.Fields().editor.strokeWidth;
        // The check works on a copy, since it may rewrite the text; the field takes the result
        // only after the width has passed.
        std::wstring text = width;
        RangeMessage msg;
        if (!ValidateLengthField(4227, text, sheet.Units().measurementSystem == 1, sheet.Units().usLinear,
                                 store.GetWorldUnits(), &msg)) {
            std::wstring m = OptionsFormat1(LoadResString(kRangeMessageString), msg.field);
            for (const auto& [mark, arg] : {std::pair{L"%2", msg.low}, std::pair{L"%3", msg.high}})
                if (const size_t at = m.find(mark); at != std::wstring::npos)
                    m.replace(at, 2, arg);
            ui::AppMessage(m, kMbIconInformation);
            // CallAfter puts the focus change off until the current event is done, so that the
            // refused page change does not take the focus away again.
            if (wxWindow* field = GetDlgItem(4227))
                CallAfter([field] { field->SetFocus(); });
            return false;
        }
        width = text;
        // Shows the accepted text, which may be written differently from what was typed.
        UpdateData(false);
        return true;
    }
    // One routine serves both directions: UpdateData(true) runs it from controls to fields,
    // UpdateData(false) from fields to controls.
    void DoDataExchange(ui::CDataExchange& dx) override
    {
        EditorFields& e = GetOptionsSheet().Fields().editor;
        ui::DDX_Check(dx, 4246, e.startMaximized);
        ui::DDX_Check(dx, 4156, e.grayInactiveLayers);
        ui::DDX_Check(dx, 4081, e.symbolFillWhite);
        // This stores the position within the radio group, while the click handlers above set
        // usLinear, the style the formatting uses.
        ui::DDX_Radio(dx, 4817, e.usUnitChoice);
        ui::DDX_Text(dx, 4227, e.strokeWidth);
    }

private:
    // Gives a reference into the settings store, not a copy.
    const kWorldUnitList& Words()
    {
        CSettingsMgr& store = GetOptionsSheet().Host().Settings();
        if (store.GetWorldUnits().empty())
            store.InitWorldUnits();
        return store.GetWorldUnits();
    }
    // The width as typed, shown again by the edited drawing's scale in the sheet's system
    // and style when it reads.
    void ReformatLineWidth()
    {
        // The typed text has to be in the field before it can be reformatted. This also stores the
        // other controls of the page, so their fields follow the screen as a side effect. If the
        // width does not read, the edit is left as typed.
        UpdateData(true);
        kPropertySheet& sheet = GetOptionsSheet();
        std::wstring& width = sheet.Fields().editor.strokeWidth;
        if (ReformatSmallLength(width, sheet.Units().measurementSystem == 1, sheet.Units().usLinear, Words(),
                                sheet.Host().EditedDrawingScale()))
            UpdateData(false);
    }
    // Takes +1 or -1 and moves the width by one step in the current units.
    void StepLineWidth(int delta)
    {
        auto* edit = GetDlgItem<wxTextCtrl>(4227);
        if (!edit)
            return;
        kPropertySheet& sheet = GetOptionsSheet();
        // The field takes the stepped width; an unreadable entry shows the field again.
        std::wstring& width = sheet.Fields().editor.strokeWidth;
        // The text is read from the edit and not through UpdateData, so an unreadable entry cannot
        // overwrite the last width in the field, which is what gets shown again.
        std::wstring text = edit->GetValue().ToStdWstring();
        if (StepSmallLengthField(4227, text, delta, sheet.Units().measurementSystem == 1, sheet.Units().usLinear,
                                 Words()))
            width = text;
        // ChangeValue sends no text event, and an equal text is not written at all.
        if (edit->GetValue() != wxString(width))
            edit->ChangeValue(wxString(width));
    }
    // The US unit styles are offered unless the sheet measures in metric.
    void ShowUnitStyles()
    {
        // A measurement system of 1 means metric; other values count as US here. Control 41041 is
        // shown and hidden together with the four buttons.
        const bool us = GetOptionsSheet().Units().measurementSystem != 1;
        for (int id : {41041, 4817, 4699, 4700, 4818})
            if (wxWindow* w = GetDlgItem(id))
                w->Show(us);
    }
};

// Edit controls of the street lengths in field order (paved, gravel, dirt, shoulder,
// lane, break line, gap, dash).
constexpr int kStreetLengthIds[8] = {4101, 4104, 4105, 4102, 4100, 4103, 40574, 40578};
// The length edits and their spins (the stripe width last, in inches or centimetres).
constexpr std::pair<int, int> kStreetSpins[9] = {{4100, 4581},  {4102, 4579},  {4101, 4575},
                                                 {4104, 4580},  {4105, 4582},  {40578, 4577},
                                                 {40574, 4578}, {4103, 4576},  {40575, 4583}};

// Eight lengths are kept as text in st.lengths, at the position their edit has in
// kStreetLengthIds. The stripe width is kept apart, because it is small enough to need other units
// and because a bad entry falls back to the last accepted width. Stepping, leaving an edit,
// showing the page and leaving the page each run the texts through the same check functions.
class CStreetOptPage : public kPropertyPage {
public:
    explicit CStreetOptPage(kPropertySheet& s) : kPropertyPage(s, 225, 38982) {}
    bool OnInitDialog() override
    {
        // Delta spinners: only the direction of a click counts; the field steps one unit.
        for (const auto& [edit, spinId] : kStreetSpins)
            if (auto* spin = GetDlgItem<ui::CUpDownCtrl>(spinId)) {
                // Resting at 1 in a range of 0 to 2 leaves room for a click in either direction.
                spin->SetRange32(0, 2);
                spin->SetPos32(1);
                // The id is copied into the lambda by an init capture, because the handler
                // outlives the loop and a structured binding cannot be captured by plain name
                // before C++20.
                spin->onDelta = [this, edit = edit](int32_t, int32_t delta) {
                    auto* field = GetDlgItem<wxTextCtrl>(edit);
                    if (!field)
                        return true;
                    kPropertySheet& sheet = GetOptionsSheet();
                    CSettingsMgr& store = sheet.Host().Settings();
                    if (store.GetWorldUnits().empty())
                        store.InitWorldUnits();
                    std::wstring text = field->GetValue().ToStdWstring();
                    const bool metric = sheet.Units().measurementSystem == 1;
                    StreetFields& st = sheet.Fields().street;
                    // The stripe width has its own step function and its own field, and it is not
                    // in kStreetLengthIds, so it is finished here.
                    if (edit == 40575) {
                        // The stepped width becomes the accepted one; an unreadable entry shows
                        // the accepted width again.
                        if (StepSmallLengthField(edit, text, delta, metric, sheet.Units().usLinear,
                                                 store.GetWorldUnits()))
                            st.stripeWidth = text;
                        if (field->GetValue() != wxString(st.stripeWidth))
                            field->ChangeValue(wxString(st.stripeWidth));
                        return true;
                    }
                    // When the entry does not read, both the edit and the stored length stay as
                    // they are.
                    if (StepLengthField(edit, text, delta, metric, sheet.Units().usLinear, store.GetWorldUnits())) {
                        // The place of the id is the index of the length: edit 4105 is found at
                        // position 2, so its text goes to lengths[2].
                        const auto at = std::find(std::begin(kStreetLengthIds), std::end(kStreetLengthIds), edit);
                        if (at != std::end(kStreetLengthIds))
                            st.lengths[size_t(at - std::begin(kStreetLengthIds))] = text;
                        field->ChangeValue(wxString(text));
                    }
                    return true;
                };
            }
        // Leaving an edit shows its length again in the sheet's system and style.
        for (const auto& [edit, spinId] : kStreetSpins)
            if (auto* field = GetDlgItem<wxTextCtrl>(edit))
                field->Bind(wxEVT_KILL_FOCUS, &CStreetOptPage::OnFieldKillFocus, this);
        return kPropertyPage::OnInitDialog();
    }
    ~CStreetOptPage() override
    {
        // The edits may outlive this part of the page while the window goes.
        for (const auto& [edit, spinId] : kStreetSpins)
            if (auto* field = GetDlgItem<wxTextCtrl>(edit))
                field->Unbind(wxEVT_KILL_FOCUS, &CStreetOptPage::OnFieldKillFocus, this);
    }
    // One handler serves the nine edits. It finds the edit that lost the focus from the event and
    // turns its window id back into the template's number, which is what ReformatField expects.
    void OnFieldKillFocus(wxFocusEvent& e)
    {
        if (auto* field = dynamic_cast<wxWindow*>(e.GetEventObject()))
            ReformatField(ui::TemplateIdOfWindow(field->GetId()));
        // The event must go on to the control, which does its own work when it loses the focus.
        e.Skip();
    }
    bool OnSetActive() override
    {
        // The units may have changed on another page, so each length is written anew before the
        // page is seen.
        for (int id : {4100, 4102, 4101, 4104, 4105, 4103, 40574, 40578, 40575})
            ReformatField(id);
        return kPropertyPage::OnSetActive();
    }
    // A field checked without a message: shown reformatted when it reads inside its range;
    // the stripe width shows the last accepted width when out of range.
    void ReformatField(int id)
    {
        // Works from the text in the edit and updates the field itself, so no UpdateData is needed
        // before it. It never shows a message, which makes it fit for focus changes.
        auto* edit = GetDlgItem<wxTextCtrl>(id);
        if (!edit)
            return;
        kPropertySheet& sheet = GetOptionsSheet();
        CSettingsMgr& store = sheet.Host().Settings();
        if (store.GetWorldUnits().empty())
            store.InitWorldUnits();
        const bool metric = sheet.Units().measurementSystem == 1;
        StreetFields& st = sheet.Fields().street;
        std::wstring text = edit->GetValue().ToStdWstring();
        if (id == 40575) {
            // The check gets both the accepted width and the typed text, and hands back in shown
            // what the edit is to display. The null pointer stands where OnKillActive passes a
            // range message.
            std::wstring shown;
            ValidateStripeWidth(st.stripeWidth, text, metric, sheet.Units().usLinear, store.GetWorldUnits(), nullptr,
                                &shown);
            if (shown != text)
                edit->ChangeValue(wxString(shown));
            return;
        }
        const auto at = std::find(std::begin(kStreetLengthIds), std::end(kStreetLengthIds), id);
        // The table lookup comes first, so an id outside the eight lengths does nothing. A length
        // that fails the check stays on screen as typed, while its field keeps the previous text;
        // the range message waits until the page is left.
        if (at != std::end(kStreetLengthIds) &&
            ValidateLengthField(id, text, metric, sheet.Units().usLinear, store.GetWorldUnits(), nullptr)) {
            st.lengths[size_t(at - std::begin(kStreetLengthIds))] = text;
            edit->ChangeValue(wxString(text));
        }
    }
    // Checks the eight lengths and then the stripe width, and stops at the first one out of range.
    // Lengths that passed before the stop are already stored in their rewritten form.
    bool OnKillActive() override
    {
        if (!IsActiveAndInitialised())
            return true;
        kPropertySheet& sheet = GetOptionsSheet();
        StreetFields& st = sheet.Fields().street;
        // Saved before UpdateData, which overwrites the field with whatever was typed; the stripe
        // check below needs the earlier width to fall back to.
        const std::wstring acceptedStripe = st.stripeWidth;
        if (!UpdateData(true))
            return false;
        CSettingsMgr& store = sheet.Host().Settings();
        if (store.GetWorldUnits().empty())
            store.InitWorldUnits();
        const bool metric = sheet.Units().measurementSystem == 1;
        // The range message (information icon); the field takes the focus once it is gone.
        auto refuse = [this](const RangeMessage& msg, int id) {
            std::wstring m = OptionsFormat1(LoadResString(kRangeMessageString), msg.field);
            for (const auto& [mark, arg] : {std::pair{L"%2", msg.low}, std::pair{L"%3", msg.high}})
                if (const size_t at = m.find(mark); at != std::wstring::npos)
                    m.replace(at, 2, arg);
            ui::AppMessage(m, kMbIconInformation);
            if (wxWindow* field = GetDlgItem(id))
                CallAfter([field] { field->SetFocus(); });
            return false;
        };
        // Checked in the page's order, each field by its entry in the field order.
        for (int id : {4100, 4102, 4101, 4104, 4105, 4103, 40574, 40578}) {
            // The checking order differs from the field order: 4100 is checked first but sits at
            // position 4, and 4102 is second but sits at position 3. Each id in this loop is also
            // in the table, so the search cannot run to the end.
            const size_t i = size_t(std::find(std::begin(kStreetLengthIds), std::end(kStreetLengthIds), id) -
                                    std::begin(kStreetLengthIds));
            std::wstring text = st.lengths[i];
            RangeMessage msg;
            if (!ValidateLengthField(id, text, metric, sheet.Units().usLinear, store.GetWorldUnits(), &msg))
                return refuse(msg, id);
            st.lengths[i] = text;
        }
        // The stripe width: out of range, the field shows the last accepted width again.
        std::wstring stripe = acceptedStripe, shown;
        RangeMessage msg;
        // The first argument goes in as the accepted width, the second is the typed text.
        const bool stripeOk = ValidateStripeWidth(stripe, st.stripeWidth, metric, sheet.Units().usLinear,
                                                  store.GetWorldUnits(), &msg, &shown);
        // The field is set before the result is looked at, so a refused entry is not left behind
        // in it.
        st.stripeWidth = stripe;
        if (auto* edit = GetDlgItem<wxTextCtrl>(40575))
            edit->ChangeValue(wxString(shown));
        if (!stripeOk)
            return refuse(msg, 40575);
        // The checks may have rewritten the lengths, so the edits are filled again from the
        // fields.
        UpdateData(false);
        return true;
    }
    void DoDataExchange(ui::CDataExchange& dx) override
    {
        StreetFields& st = GetOptionsSheet().Fields().street;
        // The loop index ties each edit to its length, so the order of kStreetLengthIds and the
        // meaning of the positions in st.lengths must change together.
        for (size_t i = 0; i < 8; ++i)
            ui::DDX_Text(dx, kStreetLengthIds[i], st.lengths[i]);
        ui::DDX_Text(dx, 40575, st.stripeWidth);
        ui::DDX_Check(dx, 4049, st.showApexMarks);
        // Loaded by LoadControls, which fills the list first.
        if (dx.Saving())
            ui::DDX_CBIndex(dx, 4002, st.vehicleRotationChoice);
    }
    void LoadControls() override
    {
        // The sides in index order: 0 right, 1 left.
        if (auto* sides = GetDlgItem<wxItemContainer>(4002)) {
            // The two names come from the host by section and key, each with an English text to go
            // with them.
            IOptionsHost& host = GetOptionsSheet().Host();
            sides->Clear();
            sides->Append(wxString(host.LocalizedString(L"VehicleAlignment", L"RightSide", L"Right Side")));
            sides->Append(wxString(host.LocalizedString(L"VehicleAlignment", L"LeftSide", L"Left Side")));
            const int choice = GetOptionsSheet().Fields().street.vehicleRotationChoice;
            // A stored choice other than 0 or 1 selects nothing.
            sides->SetSelection(choice == 0 || choice == 1 ? choice : wxNOT_FOUND);
        }
    }
};

// Folder edits, their browse buttons and picker titles.
struct FolderRow {
    int edit, browse, title;
};
// Each row ties an edit to its button and to the title of the folder picker that button opens. The
// edits named here are repeated in the tips, the checks and the data exchange of the page, so a
// new row needs an entry in those places too.
constexpr FolderRow kFolderRows[6] = {{5045, 4008, 5021}, {5046, 4009, 5020},  {5047, 4010, 40521},
                                      {4662, 4011, 40519}, {4663, 4012, 40520}, {4664, 4013, 40983}};

// Folders are typed or picked, and both ways end in the edit control. Nothing reaches the fields
// until the page is left and the paths have passed.
class CFolderOptPage : public kPropertyPage {
public:
    explicit CFolderOptPage(kPropertySheet& s) : kPropertyPage(s, 229, 38966) {}
    bool OnInitDialog() override
    {
        for (const FolderRow& row : kFolderRows) {
            InitBrowseButton(*this, row.browse);
            if (wxWindow* button = GetDlgItem(row.browse))
                button->SetToolTip(wxString(LoadResString(40856)));
            // The row is captured by value, because the handler runs long after the loop variable
            // is gone.
            Bind(
                wxEVT_BUTTON,
                [this, row](wxCommandEvent&) {
                    auto* edit = GetDlgItem<wxTextCtrl>(row.edit);
                    if (!edit)
                        return;
                    // The picker starts from the text now in the edit, also when that text has not
                    // been checked yet. An empty answer means no folder was chosen and leaves the
                    // edit alone.
                    const std::wstring chosen =
                        GetOptionsSheet().Host().AskFolder(row.title, edit->GetValue().ToStdWstring());
                    if (!chosen.empty())
                        edit->SetValue(wxString(chosen));
                },
                ui::WindowId(row.browse));
        }
        const bool done = kPropertyPage::OnInitDialog();
        ShowFolderPathTips(*this, {5045, 5046, 5047, 4662, 4663, 4664});
        return done;
    }
    bool OnKillActive() override
    {
        if (!IsActiveAndInitialised())
            return true;
        // The first failing field in this order keeps the page.
        for (int id : {5045, 5046, 5047, 4662, 4664, 4663}) {
            auto* edit = GetDlgItem<wxTextCtrl>(id);
            // A control that is not on the page is passed over and not counted as a failure.
            if (edit && !ValidateFolderPath(edit->GetValue().ToStdWstring())) {
                if (wxWindow* field = GetDlgItem(id))
                    CallAfter([field] { field->SetFocus(); });
                return false;
            }
        }
        // The fields are filled only after the loop has let each path through, so a refused page
        // leaves them unchanged.
        return UpdateData(true);
    }
    void DoDataExchange(ui::CDataExchange& dx) override
    {
        FolderFields& d = GetOptionsSheet().Fields().folders;
        ui::DDX_Text(dx, 5045, d.save);
        ui::DDX_Text(dx, 5046, d.exportFolder);
        ui::DDX_Text(dx, 5047, d.pdf);
        ui::DDX_Text(dx, 4662, d.powerPoint);
        ui::DDX_Text(dx, 4663, d.evidence);
        ui::DDX_Text(dx, 4664, d.mobileCases);
    }
};

// The setting and the box can differ on purpose: the field holds the user's choice, the box shows
// what is in effect. For that reason data goes from field to box only, and clicks alone change the
// field.
class CTouchScreenOptPage : public kPropertyPage {
public:
    explicit CTouchScreenOptPage(kPropertySheet& s) : kPropertyPage(s, 222, 38970) {}
    bool OnInitDialog() override
    {
        // The choice follows clicks only: the box may show off while the setting is on.
        if (auto* box = GetDlgItem<wxCheckBox>(40792))
            box->Bind(wxEVT_CHECKBOX, [this, box](wxCommandEvent&) {
                GetOptionsSheet().Fields().overrideTouchScreen = box->GetValue() ? 1 : 0;
            });
        return kPropertyPage::OnInitDialog();
    }
    void DoDataExchange(ui::CDataExchange& dx) override
    {
        // Reading the box back would store the unticked state that LoadControls may have forced on
        // it, as if the user had chosen it.
        if (!dx.Saving())
            ui::DDX_Check(dx, 40792, GetOptionsSheet().Fields().overrideTouchScreen);
    }
    bool OnKillActive() override
    {
        if (!IsActiveAndInitialised())
            return true;
        // Changed against the stored choice, whatever was clicked in between.
        OptionFields& f = GetOptionsSheet().Fields();
        const int stored = GetOptionsSheet().Host().Settings().GetProfileIntW(L"TouchScreen", L"OverrideTouchScreen", 0);
        // Both sides are reduced to on or off first. With 1 stored, clicking off and on again
        // gives true against true, so no change is reported; ending on off gives false against
        // true, which is one.
        f.touchChanged = (f.overrideTouchScreen != 0) != (stored != 0);
        // Since the exchange only loads, this leaves the touch choice as the clicks set it.
        return UpdateData(true);
    }
    void LoadControls() override
    {
        auto* box = GetDlgItem<wxCheckBox>(40792);
        if (!box)
            return;
        // Without a touch or pen device the choice is not offered; checked only while
        // touch handling is on.
        box->Enable(GetOptionsSheet().Host().HasPointerDevice());
        if (!GetOptionsSheet().Host().IsTouchHandlingOn())
            box->SetValue(false);
    }
};

// The controls depend on each other in two levels. A geolocation service must be on before the map
// sources can be ticked, and a source must be ticked before its own key and option controls open
// up. The flags in MapFields and the boxes have to agree at each step, because
// UpdateServiceControls reads the boxes back into the flags before it decides what to enable.
class CMapOptPage : public kPropertyPage {
public:
    explicit CMapOptPage(kPropertySheet& s) : kPropertyPage(s, 232, 38978) {}
    bool OnInitDialog() override
    {
        // Geolocation: one service at most.
        for (const GeoChoice& g : kGeoChoices)
            Bind(
                wxEVT_CHECKBOX,
                [this, g](wxCommandEvent& e) {
                    MapFields& f = GetOptionsSheet().Fields().map;
                    const bool on = e.IsChecked();
                    // The flag is set at once, so the code after it can work from MapFields
                    // without reading the box again.
                    f.*(g.flag) = on ? 1 : 0;
                    // Turning one service on clears the other two, and turning it off leaves none,
                    // so the state of the clicked box is the answer for all three.
                    m_anyGeo = on;
                    if (!on) {
                        UpdateServiceControls(false);
                        return;
                    }
                    // Flag and box are both cleared. If a box stayed ticked, the UpdateData at the
                    // start of UpdateServiceControls would set its flag again. SetValue sends no
                    // check box event, so this handler is not entered a second time.
                    for (const GeoChoice& other : kGeoChoices)
                        if (other.box != g.box) {
                            f.*(other.flag) = 0;
                            if (auto* box = GetDlgItem<wxCheckBox>(other.box))
                                box->SetValue(false);
                        }
                    UpdateServiceControls(true);
                    // Prompting comes after the enabling, as a disabled edit cannot take the
                    // focus.
                    if (EditEmpty(g.field))
                        PromptForField(g.field);
                },
                ui::WindowId(g.box));
        for (const MapSource& src : kMapSources)
            Bind(
                wxEVT_CHECKBOX,
                [this, src](wxCommandEvent& e) {
                    MapFields& f = GetOptionsSheet().Fields().map;
                    const bool on = e.IsChecked();
                    f.*(src.flag) = on ? 1 : 0;
                    // A zero marks an unused place in the row and is skipped.
                    for (int id : src.controls)
                        if (wxWindow* w = id ? GetDlgItem(id) : nullptr)
                            w->Enable(on);
                    // The custom source has two layer fields, and either one is enough: the prompt
                    // for 40927 appears only when 40928 is empty as well.
                    if (on && EditEmpty(src.prompt) && (src.box != 40934 || EditEmpty(40928)))
                        PromptForField(src.prompt);
                },
                ui::WindowId(src.box));
        return kPropertyPage::OnInitDialog();
    }
    void DoDataExchange(ui::CDataExchange& dx) override
    {
        MapFields& m = GetOptionsSheet().Fields().map;
        ui::DDX_Check(dx, 40950, m.geoGoogle);
        ui::DDX_Check(dx, 40951, m.geoBing);
        ui::DDX_Check(dx, 40984, m.geoEsri);
        // Key edits (password style) in field order of MapFields::keys.
        static const int keyIds[6] = {40929, 40930, 40986, 40925, 40926, 41026};
        // The page addresses keys by these positions elsewhere: keys[1] belongs to edit 40930,
        // keys[2] to 40986. Reordering the ids would make the checks in OnKillActive look at the
        // wrong key.
        for (size_t i = 0; i < 6; ++i)
            ui::DDX_Text(dx, keyIds[i], m.keys[i]);
        ui::DDX_Check(dx, 40932, m.serviceGoogle);
        ui::DDX_Check(dx, 40938, m.serviceBing);
        ui::DDX_Check(dx, 41027, m.serviceNearMap);
        ui::DDX_Check(dx, 40933, m.serviceEsri);
        ui::DDX_Check(dx, 40934, m.serviceEsriCustom);
        ui::DDX_Text(dx, 40927, m.customLayer1);
        ui::DDX_Text(dx, 40928, m.customLayer2);
        ui::DDX_Text(dx, 41029, m.maxEsriZoom);
        ui::DDX_Check(dx, 40947, m.promptCaseLocation);
    }
    void LoadControls() override
    {
        MapFields& m = GetOptionsSheet().Fields().map;
        // Taken from the fields, since the boxes may have been filled without any click that would
        // have set it.
        m_anyGeo = m.geoGoogle || m.geoBing || m.geoEsri;
        // The sorted region list: index 0 "au", 1 "us", as the web editor reads the setting.
        if (auto* regions = GetDlgItem<wxItemContainer>(41024)) {
            regions->Clear();
            regions->Append(wxString("au"));
            regions->Append(wxString("us"));
            // Only 0 selects "au"; any other stored value is shown as "us".
            regions->SetSelection(m.nearMapRegion == 0 ? 0 : 1);
        }
        // This call reads the controls back into the fields, so the controls must already hold the
        // current values when LoadControls runs. ImportOptions keeps to that by calling
        // UpdateData(false) first.
        UpdateServiceControls(m_anyGeo);
        // The help link opens the page on configuring the map services.
        if (auto* link = GetDlgItem<ui::CLinkButton>(40987))
            link->SetUrl(LoadResString(2464));
        if (m.keys[2].empty())
            PromptForField(40986);
    }
    // The region index, whichever page is active on OK.
    void StoreControls() override
    {
        if (auto* regions = GetDlgItem<wxItemContainer>(41024); regions && regions->GetSelection() != wxNOT_FOUND)
            GetOptionsSheet().Fields().map.nearMapRegion = regions->GetSelection();
    }
    // The sheet calls this on each store, so the region is kept even when the user leaves the
    // dialog from another page.
    void CollectAlways() override
    {
        if (IsMade())
            StoreControls();
    }
    // The checks run in a fixed order: needed keys and layers, then the zoom, then whether a
    // source is chosen at all. The first failure shows its message and keeps the page.
    bool OnKillActive() override
    {
        // Drops the text of an earlier prompt, so that a text found here afterwards stems from
        // this attempt.
        m_prompt.clear();
        if (!IsActiveAndInitialised())
            return true;
        if (!UpdateData(true))
            return false;
        StoreControls();
        const MapFields& m = GetOptionsSheet().Fields().map;
        // Without a geolocation service the map sources are disabled, so their keys and the zoom
        // are not checked, even if some of their flags are still set.
        if (!(m.geoGoogle || m.geoBing || m.geoEsri))
            return true;
        // The first empty field the chosen services need.
        const std::pair<bool, int> required[] = {
            {m.geoGoogle && m.keys[1].empty(), 40930},
            {m.geoBing && m.keys[0].empty(), 40929},
            {m.serviceGoogle && m.keys[4].empty(), 40926},
            {m.serviceBing && m.keys[3].empty(), 40925},
            {m.serviceNearMap && m.keys[5].empty(), 41026},
            {m.serviceEsriCustom && m.customLayer1.empty() && m.customLayer2.empty(), 40927},
        };
        // The rows are tried from top to bottom and one message is shown at a time. The geoEsri
        // flag has no row, so an empty 40986 does not hold the page.
        for (const auto& [missing, field] : required)
            if (missing) {
                // PromptForField must run before the message, because it loads the text that the
                // message shows.
                PromptForField(field);
                ui::AppMessage(m_prompt, kMbIconExclamation);
                return false;
            }
        if (m.serviceEsriCustom) {
            // The highest ESRI zoom is a whole number 18 to 24.
            // Anything but decimal digits counts as 0; leading zeros do not count.
            const std::wstring& zoom = m.maxEsriZoom;
            int level = 0;
            if (zoom.find_first_not_of(L"0123456789") == std::wstring::npos) {
                const size_t first = zoom.find_first_not_of(L'0');
                const std::wstring digits = first == std::wstring::npos ? L"" : zoom.substr(first);
                // Worked through: "019" loses its zero and gives 19, "000" and an empty text give
                // 0, "2x" never gets here and stays 0. Three or more digits become 100 without
                // being converted, so a very long number cannot overflow std::stoi and still fails
                // the range check.
                level = digits.empty() ? 0 : digits.size() > 2 ? 100 : std::stoi(digits);
            }
            if (level < 18 || level > 24) {
                ui::AppMessage(LoadResString(41031), kMbIconExclamation);
                if (wxWindow* field = GetDlgItem(41029))
                    CallAfter([field] { field->SetFocus(); });
                UpdateData(false);
                return false;
            }
        }
        if (!(m.serviceBing || m.serviceEsri || m.serviceGoogle || m.serviceNearMap || m.serviceEsriCustom)) {
            ui::AppMessage(LoadResString(40952), kMbIconExclamation);
            return false;
        }
        return true;
    }
    // Holds the text of the latest prompt; it is empty after the page has been left without one.
    const std::wstring& PendingPrompt() const { return m_prompt; }

private:
    // A geolocation service: its check box, flag and the field prompted when empty.
    struct GeoChoice {
        int box;
        // A pointer to member names the flag without an object, so the table can be a compile-time
        // constant and one handler can serve each row.
        int MapFields::*flag;
        int field;
    };
    static constexpr GeoChoice kGeoChoices[3] = {{40950, &MapFields::geoGoogle, 40930},
                                                 {40951, &MapFields::geoBing, 40929},
                                                 {40984, &MapFields::geoEsri, 40986}};
    // A map source: its check box, flag, own controls and the field prompted when empty.
    struct MapSource {
        int box;
        int MapFields::*flag;
        // Rows shorter than five are filled up with 0, and the loops over them test for it.
        int controls[5];
        int prompt;
    };
    static constexpr MapSource kMapSources[4] = {
        {40938, &MapFields::serviceBing, {40925, 40939, 0, 0, 0}, 40925},
        {40932, &MapFields::serviceGoogle, {40926, 40940, 0, 0, 0}, 40926},
        {41027, &MapFields::serviceNearMap, {41026, 41028, 41024, 0, 0}, 41026},
        {40934, &MapFields::serviceEsriCustom, {40941, 41029, 41030, 40927, 40928}, 40927},
    };
    // A control that does not exist counts as empty.
    bool EditEmpty(int id) const
    {
        auto* edit = GetDlgItem<wxTextCtrl>(id);
        return !edit || edit->IsEmpty();
    }
    // Sets the enabled state of the whole page from the flags. The argument says whether any
    // geolocation service is on, and thereby whether the sources may be chosen.
    void UpdateServiceControls(bool enable)
    {
        UpdateData(true);
        const MapFields& m = GetOptionsSheet().Fields().map;
        auto enableIds = [this](std::initializer_list<int> ids, bool on) {
            for (int id : ids)
                if (wxWindow* w = GetDlgItem(id))
                    w->Enable(on);
        };
        // The source boxes are switched first, because the loop below asks whether they are
        // enabled.
        enableIds({40933, 40947, 40932, 40938, 41027, 40934}, enable);
        enableIds({40986, 40985}, m.geoEsri != 0);
        enableIds({40929, 40935}, m.geoBing != 0);
        enableIds({40930, 40936}, m.geoGoogle != 0);
        for (const MapSource& src : kMapSources) {
            wxWindow* box = GetDlgItem(src.box);
            // A ticked source whose box is disabled keeps its flag but has its controls closed.
            // With serviceGoogle at 1 and no geolocation on, 40926 and 40940 are disabled; they
            // open again, with the tick still there, once a service is chosen.
            const bool on = m.*(src.flag) != 0 && box && box->IsEnabled();
            for (int id : src.controls)
                if (id)
                    enableIds({id}, on);
        }
    }
    // The field's own prompt text as its cue, and the focus.
    void PromptForField(int id)
    {
        // The prompt text has the same number as the edit it belongs to. It is loaded even when
        // the edit is missing, since OnKillActive shows it in a message.
        m_prompt = LoadResString(id);
        if (auto* edit = GetDlgItem<wxTextCtrl>(id)) {
            ui::SetCueBanner(edit, m_prompt);
            edit->SetFocus();
        }
    }
    bool m_anyGeo = false;
    std::wstring m_prompt;
};

} // namespace

// The fifteen pages in construction order.
struct kPropertySheet::Pages {
    // The pages are made in the sheet's member initialiser list, before its constructor body has
    // read units or fields, so a page's constructor must not rely on them.
    explicit Pages(kPropertySheet& s)
        : editor(s), street(s), folder(s), exportPage(s), print(s), templ(s), map(s), formset(s), label(s), logo(s),
          collection(s), region(s), locale(s), touch(s), importExport(s)
    {
    }
    CEditorOptPage editor;
    CStreetOptPage street;
    CFolderOptPage folder;
    CExportOptPage exportPage;
    CPrintOptPage print;
    CTemplateOptPage templ;
    CMapOptPage map;
    CFormsetOptPage formset;
    CFormsetLabelOptPage label;
    CCustomLogoOptPage logo;
    CSymbolCollectionOptPage collection;
    CSymbolRegionOptPage region;
    CLocaleOptPage locale;
    CTouchScreenOptPage touch;
    CImportExportOptionsOptPage importExport;
    // The order here is the order in which the sheet adds its pages. The index must be below 15,
    // and AllPageCount has to match the length of this array.
    kPropertyPage* All(size_t i)
    {
        kPropertyPage* all[15] = {&editor, &street, &folder,     &exportPage, &print,  &templ, &map,         &formset,
                                  &label,  &logo,   &collection, &region,     &locale, &touch, &importExport};
        return all[i];
    }
};

// Page changes also happen while the sheet is being set up, and calls can reach pages that are not
// in front. The leave checks start with this test so that such calls pass without messages or data
// exchange.
bool kPropertyPage::IsActiveAndInitialised() const
{
    return m_sheet.IsInitialised() && m_sheet.ActivePage() == this;
}

// Only the active page acts, so a cancel passed to several pages puts the settings back once.
void kPropertyPage::OnCancel()
{
    if (m_sheet.ActivePage() == this)
        m_sheet.RevertSettings();
}

// The plain leave step for pages without checks of their own: it just moves the controls into the
// fields.
bool kPropertyPage::OnKillActive()
{
    if (!IsActiveAndInitialised())
        return true;
    return UpdateData(true);
}

void kPropertyPage::OnOK()
{
    // The sheet reaches every made page; only the active one stores, once (the pages
    // that hand over their controls in any case do so in the store).
    if (!IsActiveAndInitialised())
        return;
    // The page's remaining controls must be in the fields before the sheet writes the fields out.
    StoreControls();
    m_sheet.WriteSettings(false);
}

namespace {

// Right to left for the window and everything in it (children do not take it over).
void MirrorWindows(wxWindow& window)
{
    // The direction is set on the window first and then on its children, down to the deepest
    // level. Windows created later are not reached, which is why the sheet and each page call this
    // for themselves.
    window.SetLayoutDirection(wxLayout_RightToLeft);
    for (wxWindow* child : window.GetChildren())
        MirrorWindows(*child);
}

// The caption control of each page's header.
int HeaderCaptionOf(int templateId)
{
    switch (templateId) {
    case 226: return 41059;
    case 225: return 41060;
    case 235: return 41062;
    case 234: return 41063;
    case 238: return 41064;
    case 237: return 41065;
    case 236: return 41066;
    case 227: return 41068;
    case 240: return 41069;
    case 229: return 41070;
    case 224: return 41071;
    case 231: return 41072;
    case 232: return 41073;
    case 222: return 41074;
    case 41083: return 41084;
    // Zero stands for a template that has no caption listed.
    default: return 0;
    }
}

} // namespace

bool kPropertyPage::OnInitDialog()
{
    // The header: the page's icon in 40592 and its caption at 13 px.
    if (const std::optional<RECT> r = ItemRect(40592)) {
        // The icon is square and takes the shorter side of its place, but at least 16 pixels: 32
        // by 20 gives 20, and 12 by 12 gives 16.
        const int side = std::max(16, int(std::min(r->right - r->left, r->bottom - r->top)));
        if (auto* icon = GetDlgItem<wxStaticBitmap>(40592))
            icon->SetBitmap(ui::VectorIconBundle(uint32_t(m_iconId), side));
        else if (wxWindow* holder = GetDlgItem(40592)) {
            // If the template's control is not a bitmap control, it is hidden and a new one takes
            // its position. The page is the parent and therefore deletes it.
            holder->Hide();
            new wxStaticBitmap(this, wxID_ANY, ui::VectorIconBundle(uint32_t(m_iconId), side),
                               wxPoint(r->left, r->top), wxSize(side, side));
        }
    }
    const int captionId = HeaderCaptionOf(TemplateId());
    if (auto* caption = GetDlgItem<wxStaticText>(captionId)) {
        wxFont font = caption->GetFont();
        font.SetPixelSize(wxSize(0, 13));
        // The font must be in place before the text is measured below, or the height would be that
        // of the old font.
        caption->SetFont(font);
        // Three pixels in from the left, centred in the caption's height.
        if (const std::optional<RECT> r = ItemRect(captionId)) {
            const int height = r->bottom - r->top;
            const int textHeight = std::min(height, caption->GetTextExtent(caption->GetLabelText()).y);
            // With a control 20 pixels high and a text of 14, the caption moves down by 3. The
            // width gives up the three pixels of the indent and never goes below zero.
            caption->SetSize(r->left + 3, r->top + (height - textHeight) / 2, std::max(0, int(r->right - r->left) - 3),
                             textHeight);
        }
    }
    // Mirroring comes after this, so that the icon control made above and anything LoadControls
    // adds are turned as well.
    LoadControls();
    // A page is made when first shown: it takes the sheet's direction then.
    if (m_sheet.Host().IsLayoutRightToLeft())
        MirrorWindows(*this);
    return true;
}

// The order in the body matters: the settings are copied first, the units are read next, and the
// fields come last. The start page is given by its template number, not by its position.
kPropertySheet::kPropertySheet(IOptionsHost& host, int startPage)
    : ui::CUiSheet(L"", Style::IconList), m_host(host), m_startPage(startPage), m_pages(std::make_unique<Pages>(*this))
{
    CSettingsMgr& s = host.Settings();
    // Taken before anything can write to the store, so that cancelling returns to the state at
    // opening.
    KeepSettingsSnapshot();
    m_units.measurementSystem = s.GetProfileIntW(L"User", L"MeasurementSystem", 0);
    // A stored style outside 0..3 is taken as the default (feet and inches).
    m_units.usLinear = s.GetProfileIntW(L"WorldSettings", L"UomUsLinear", 0);
    if (m_units.usLinear < 0 || m_units.usLinear > 3)
        m_units.usLinear = 0;
    m_units.metricLinear = s.GetProfileIntW(L"WorldSettings", L"UomMetricLinear", 0);
    m_units.unitsPerUnit = host.WorldUnitsPerFoot();
    SetCaption(OptionsFormat1(LoadResString(kOptionsTitleString), host.AppName()));
    const bool reader = host.IsReaderMode();
    std::vector<wxBitmapBundle> icons;
    for (size_t i = 0; i < AllPageCount(); ++i) {
        kPropertyPage* page = m_pages->All(i);
        const int id = page->TemplateId();
        // In reader mode these four templates are left out. Their page objects still exist, but
        // they never get a window, which is why loops over all pages ask IsMade first.
        const bool readerDrops = id == 234 || id == 240 || id == 231 || id == 235;
        if ((reader && readerDrops) || (id == 222 && !host.HasTouchScreen()))
            continue;
        icons.push_back(ui::VectorIconBundle(uint32_t(page->IconId()), 32));
        // The icon index is counted from the icons added so far, so a page that was left out
        // leaves no gap between pages and icons.
        AddPage(page, int(icons.size()) - 1);
        // If the wanted page was left out or the number is unknown, no start page is set here.
        if (id == startPage)
            SetStartPage(int(PageCount()) - 1);
    }
    SetIcons(std::move(icons));
    // The units are passed along, so they must have been read by now.
    ReadSettings();
}

void kPropertySheet::KeepSettingsSnapshot() { m_snapshot = m_host.Settings().ClonePropertyTree(); }

void kPropertySheet::RevertSettings()
{
    // After an import or export the store holds what the user asked for.
    if (m_reloadMarker != kReloadInitial || !m_snapshot)
        return;
    m_host.Settings().SetPropertyTree(m_snapshot);
    // Once the snapshot is gone a further call does nothing, so OnCancel and ShowOptionsSheet may
    // both ask for it.
    m_snapshot.reset();
}

// A wxWindow deletes the children it still has. The pages belong to m_pages, so they must go first
// and take themselves out of their parent, or they would be deleted twice.
kPropertySheet::~kPropertySheet()
{
    // Pages before the windows that hold them.
    m_pages.reset();
}

// Counts the pages that exist, including those not added to the sheet, for which PageCount is the
// smaller number.
size_t kPropertySheet::AllPageCount() const { return 15; }

kPropertyPage& kPropertySheet::PageAt(size_t index) const { return *m_pages->All(index); }

bool kPropertySheet::Create(wxWindow* parent)
{
    if (!ui::CUiSheet::Create(parent))
        return false;
    // The windows exist only after the base class has made them, so the direction cannot be set
    // earlier.
    if (m_host.IsLayoutRightToLeft())
        MirrorWindows(*this);
    return true;
}

// From here on the pages' leave and OK steps take effect, through IsActiveAndInitialised.
void kPropertySheet::OnInitSheet() { m_initialised = true; }

void kPropertySheet::ReadSettings()
{
    options::ReadSettings(m_host.Settings(), m_fields, m_units, m_reloadMarker, m_host);
}

namespace {

// The host's effects, with the custom labels saved by their page.
class SheetOptionEffects : public IOptionEffects {
public:
    // Keeps references only, so host and label page must outlive it; WriteSettings makes it as a
    // local for the length of one store.
    SheetOptionEffects(IOptionsHost& host, CFormsetLabelOptPage& labels) : m_host(host), m_labels(labels) {}
    void LogoChanged() override { m_host.LogoChanged(); }
    void ApplyLabels() override
    {
        // The labels are saved before the host applies them. A page that was never shown has no
        // edits to save.
        if (m_labels.IsMade())
            m_labels.SaveCustomLabels();
        m_host.ApplyLabels();
    }
    void MarkTemplateFolderRemoved(const std::wstring& f) override { m_host.MarkTemplateFolderRemoved(f); }
    void UnmarkTemplateFolderRemoved(const std::wstring& f) override { m_host.UnmarkTemplateFolderRemoved(f); }
    void RunTemplateWork() override { m_host.RunTemplateWork(); }
    void SetDigitSubstitution(int mode) override { m_host.SetDigitSubstitution(mode); }
    void UnitsChanged(const AppUnits& units) override { m_host.UnitsChanged(units); }
    void AskRestart() override { m_host.AskRestart(); }
    bool LookupMapKey(const std::wstring& name, std::wstring& value) override
    {
        return m_host.LookupMapKey(name, value);
    }
    bool StoreMapKey(const std::wstring& name, const std::wstring& value) override
    {
        return m_host.StoreMapKey(name, value);
    }

private:
    IOptionsHost& m_host;
    CFormsetLabelOptPage& m_labels;
};

} // namespace

// Collects from the pages, turns fields and units into settings, then writes the file. The effects
// object lets the general writing code reach the host and the label page without knowing the
// sheet.
void kPropertySheet::WriteSettings(bool quiet)
{
    ++m_storeCount;
    // Pages that hand their controls over whichever page is active.
    for (size_t i = 0; i < AllPageCount(); ++i)
        if (PageAt(i).IsMade())
            PageAt(i).CollectAlways();
    CSettingsMgr& s = m_host.Settings();
    SheetOptionEffects effects(m_host, m_pages->label);
    options::WriteSettings(s, m_fields, m_units, effects, quiet);
    // The reported changes are stored; a second store does not repeat them.
    m_fields.measurementSystemChanged = m_fields.touchChanged = m_fields.labelsChanged = m_fields.localeChanged =
        m_fields.digitsChanged = false;
    const std::wstring path = s.GetFilePath();
    std::wstring error;
    // A store without a path is kept in memory only. A failed write is logged and does not stop
    // the dialog; the settings in memory stay changed.
    if (!path.empty() && !s.WritePropertyTree(path, &error))
        LOG_SCOPE(Log::ERR, "kPropertySheet::WriteSettings", error);
}

// Replaces the store with the content of the chosen file, moves map keys out of it, writes the
// user's own file and shows the new values on the pages. It returns false only when the file could
// not be read in.
bool kPropertySheet::ImportOptions(const std::wstring& path)
{
    CSettingsMgr& store = m_host.Settings();
    // The path of the user's own file, noted before the import; the result is written there and
    // not to the file that was imported.
    const std::wstring home = store.GetFilePath();
    // The settings file's own bookkeeping, kept when the imported file has none.
    std::vector<std::pair<const wchar_t*, std::wstring>> bookkeeping;
    for (const wchar_t* key : {L"BuildVer", L"Source"})
        if (store.HasKey(L"PreserveSettings", key))
            bookkeeping.emplace_back(key, store.GetProfileStringW(L"PreserveSettings", key, L""));
    std::wstring error;
    // Leaving here keeps the reload marker as it was, so a later cancel can still put the snapshot
    // back.
    if (!store.ImportPropertyTree(path, error)) {
        m_host.EnhancedMessage(error, LoadResString(41087), 0x10);
        return false;
    }
    for (const auto& [key, value] : bookkeeping)
        if (!store.HasKey(L"PreserveSettings", key))
            store.WriteProfileStringW(L"PreserveSettings", key, value);
    ui::AppMessage(LoadResString(41086), 0x40);
    // From now on RevertSettings does nothing, so cancelling the sheet keeps the imported options.
    m_reloadMarker = kReloadImported;
    // The fields are read before the loop below blanks the keys, since afterwards the clear texts
    // are no longer in the store.
    ReadSettings();
    // Keys the file held in clear go to the secret store now: the imported store is
    // kept (and written at exit) even when the sheet is then cancelled. A key the store
    // cannot take is kept for this run only; the user's file never gets it in clear.
    std::wstring kept;
    for (size_t i = 0; i < kMapKeyNames.size(); ++i) {
        const std::wstring clear = store.GetProfileStringW(L"MapSettings", kMapKeyNames[i], L"");
        if (clear.empty())
            continue;
        // The session copy is tried only when the secret store has refused the key, and only keys
        // kept that way are named in the log line, separated by commas.
        if (!m_host.StoreMapKey(kMapKeyNames[i], clear) &&
            CSettingsMgr::KeepSessionCredential(L"MapSettings", kMapKeyNames[i], clear))
            kept += (kept.empty() ? L"" : L", ") + std::wstring(kMapKeyNames[i]);
        // The text is blanked before the store is copied for writing below, so the user's file
        // receives an empty entry.
        store.WriteProfileStringW(L"MapSettings", kMapKeyNames[i], L"");
    }
    if (!kept.empty())
        LOG_SCOPE(Log::WRN, "kPropertySheet::ImportOptions",
                  L"The secret store could not take the map keys " + kept + L"; they are kept for this session only");
    // The user's file takes the imported options whole now: later writes keep keys found
    // only in the file, which would bring back options the import left out.
    if (!home.empty()) {
        CSettingsMgr whole;
        whole.SetPropertyTree(store.ClonePropertyTree());
        // A failure is only logged; the import still counts as done, because the store in memory
        // holds the new options.
        if (!whole.WritePropertyTree(home, &error))
            LOG_SCOPE(Log::ERR, "kPropertySheet::ImportOptions", error);
    }
    m_host.UnitsChanged(m_units);
    for (size_t i = 0; i < AllPageCount(); ++i) {
        kPropertyPage& page = PageAt(i);
        if (page.IsMade()) {
            // Controls take the field values first, as LoadControls may read them back while it
            // sets up what depends on them.
            page.UpdateData(false);
            page.LoadControls();
        }
    }
    return true;
}

// Stores the current edits as the user's settings and then writes a copy without secrets to the
// given path. When that write fails the user sees the error, but the settings have been stored all
// the same.
bool kPropertySheet::ExportOptions(const std::wstring& path)
{
    // Set before anything is written, so a later cancel does not undo the store made here.
    m_reloadMarker = kReloadExported;
    for (size_t i = 0; i < AllPageCount(); ++i) {
        kPropertyPage& page = PageAt(i);
        if (page.IsMade()) {
            // Edits as typed, without the pages' leave checks.
            page.UpdateData(true);
            page.StoreControls();
        }
    }
    WriteSettings(true);
    // Secrets never go into the file, also those still held in clear (no secret store,
    // or an FTP password not yet moved).
    CSettingsMgr exported;
    // The secrets are blanked in a copy, so the running program keeps its own. The HasKey tests
    // avoid adding empty entries for keys that were not there.
    exported.SetPropertyTree(m_host.Settings().ClonePropertyTree());
    for (const wchar_t* key : kMapKeyNames)
        if (exported.HasKey(L"MapSettings", key))
            exported.WriteProfileStringW(L"MapSettings", key, L"");
    if (exported.HasKey(L"Explorer", L"FtpPassword"))
        exported.WriteProfileStringW(L"Explorer", L"FtpPassword", L"");
    std::wstring error;
    if (!exported.WritePropertyTree(path, &error)) {
        ui::AppMessage(error, 0x10);
        return false;
    }
    return true;
}

void kPropertySheet::ApplyDefaultRegions(const std::wstring& locale)
{
    m_pages->region.ApplyDefaultRegions(locale, m_units.measurementSystem);
}

// An override state of 0 or more is enough, so the touch page stays within reach even when touch
// handling itself reports off.
bool IOptionsHost::HasTouchScreen() { return ::IsTouchScreen() != 0 || ::TouchOverrideState() >= 0; }

bool IOptionsHost::HasPointerDevice()
{
    // Touch screens, touch pads and pens of the desktop's seat; mice do not count.
    GdkDisplay* display = gdk_display_get_default();
    // Without a display there is no seat to ask, and the answer is then no.
    GdkSeat* seat = display ? gdk_display_get_default_seat(display) : nullptr;
    if (!seat)
        return false;
    // This capability set takes in mice too, hence the look at each device's source below.
    GList* devices = gdk_seat_get_slaves(seat, GDK_SEAT_CAPABILITY_ALL_POINTING);
    bool found = false;
    for (GList* d = devices; d && !found; d = d->next) {
        switch (gdk_device_get_source(GDK_DEVICE(d->data))) {
        case GDK_SOURCE_TOUCHSCREEN:
        case GDK_SOURCE_TOUCHPAD:
        case GDK_SOURCE_PEN:
        case GDK_SOURCE_ERASER:
            found = true;
            break;
        default:
            break;
        }
    }
    // Only the list belongs to the caller; the devices in it stay with GDK and must not be
    // released.
    g_list_free(devices);
    return found;
}

bool IOptionsHost::IsTouchHandlingOn() { return ::IsTouchScreen() != 0; }

std::wstring IOptionsHost::Settings_Locale() { return Settings().GetProfileStringW(L"User", L"Locale", L"en-US"); }

std::vector<IOptionsHost::ImageFormat> IOptionsHost::ExportFormats()
{
    std::vector<ImageFormat> out;
    for (const ImageExportFormat& f : kImageExportFormats)
        out.push_back({f.DisplayName(), f.mimeType, f.pattern});
    return out;
}

bool IOptionsHost::CheckLogo(const std::wstring& path, std::wstring& error)
{
    // A trial image shape, read as the case's pictures are; it reports its own error text.
    const kImage trial(path, WorldRect{0, 0, 100, 100}, error, nullptr);
    // The trial object is wanted for its error text alone and is gone when the function returns;
    // an empty text means the picture will do.
    return error.empty();
}

std::wstring IOptionsHost::AskFilePath(bool save, int filterId, int titleId, int defaultExtId)
{
    (void)defaultExtId;
    // The resource filter ends with "||", which the toolkit does not take.
    std::wstring filter = LoadResString(filterId);
    // wxWidgets expects plain pairs of description and pattern, so "Images|*.png||" becomes
    // "Images|*.png". The loop also removes repeated endings.
    while (filter.size() >= 2 && filter.compare(filter.size() - 2, 2, L"||") == 0)
        filter.erase(filter.size() - 2);
    wxFileDialog dlg(wxGetActiveWindow(), wxString(LoadResString(titleId)), wxString(), wxString(), wxString(filter),
                     save ? wxFD_SAVE | wxFD_OVERWRITE_PROMPT : wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    // An empty path tells the caller that the dialog was cancelled.
    return dlg.ShowModal() == wxID_OK ? dlg.GetPath().ToStdWstring() : std::wstring();
}

intptr_t IOptionsHost::EnhancedMessage(const std::wstring& content, const std::wstring& mainInstruction,
                                       uint32_t type)
{
    ui::TaskDialogSpec spec;
    spec.content = content;
    spec.mainInstruction = mainInstruction;
    spec.windowTitle = L"Vistrel";
    spec.type = type;
    return ui::PresentMessageBox(spec);
}

std::wstring IOptionsHost::AskFolder(int titleId, const std::wstring& start)
{
    return ui::kBrowseForFolder(nullptr, start, uint32_t(titleId)).Show();
}

// Runs the dialog to its end and tells the caller whether the settings may have changed.
bool ShowOptionsSheet(wxWindow* parent, IOptionsHost& host, int startPage)
{
    kPropertySheet sheet(host, startPage);
    if (!sheet.Create(parent))
        return false;
    const int result = sheet.ShowModal();
    // Covers each way of closing other than OK; if the active page has already put the settings
    // back, this does nothing.
    if (result != 1)
        sheet.RevertSettings();
    // An import or export changes the store at once, so the answer is true after one of them even
    // when the sheet was cancelled.
    return result == 1 || sheet.ReloadMarker() != kReloadInitial;
}

} // namespace options
