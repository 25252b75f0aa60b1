/*
 * Turns dialog templates into live wxWidgets windows and runs them as dialogs, panels and paged
 * sheets. The host loads a template, measures base units from its font and makes the controls in
 * template order; init records then fill them, the layout is attached, UpdateData(false) copies
 * members into controls, and OnInitDialog runs last. Callers work with template ids, which
 * WindowId and TemplateIdOfWindow translate to and from toolkit ids. The class registry, the edit
 * factory and the reserved ids are shared by the whole process. A sheet makes a page when it is
 * first needed.
 */
#include "ui/base/ui_dialog.h"

#include <gtk/gtk.h>
#include <wx/button.h>
#include <wx/calctrl.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/datectrl.h>
#include <wx/dcclient.h>
#include <wx/dcscreen.h>
#include <wx/gauge.h>
#include <wx/windowid.h>
#include <wx/generic/calctrlg.h>
#include <wx/listbox.h>
#include <wx/listbook.h>
#include <wx/listctrl.h>
#include <wx/notebook.h>
#include <wx/radiobut.h>
#include <wx/scrolbar.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/stockitem.h>
#include <wx/statbmp.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/timectrl.h>
#include <wx/treectrl.h>
#include <wx/valtext.h>

#include "core/log.h"
#include "platform/resources/resource_library.h"
#include "ui/base/controls.h"
#include "ui/base/core/id_map.h"
#include "ui/base/icons.h"
#include "ui/base/owner_draw_list.h"

namespace ui {

namespace {

// MapDialogFont does not request these faces by name but keeps the desktop's default GUI face for
// them. The comparison is exact, including case.
bool IsShellFace(const std::wstring& face)
{
    return face == L"MS Shell Dlg" || face == L"MS Shell Dlg 2" || face == L"MS Sans Serif" ||
           face == L"Tahoma" || face == L"Segoe UI";
}

// A static inside the function is constructed on first use, so a registration made during static
// initialisation finds a working map.
std::map<std::wstring, WindowClassFactory>& ClassRegistry()
{
    static std::map<std::wstring, WindowClassFactory> r;
    return r;
}

void InstallDialogCss()
{
    // AddDialogStyleClass calls this for each control, and the flag keeps the style sheet from
    // being added to the screen again.
    static bool done = false;
    if (done)
        return;
    done = true;
    GtkCssProvider* css = gtk_css_provider_new();
    // Template heights: no theme minimum heights, slim padding; check and radio
    // indicators at 13 px.
    const char* text =
        ".vtr-dlg, .vtr-dlg entry, .vtr-dlg button, .vtr-dlg combobox, .vtr-dlg spinbutton {"
        " min-height: 0; padding-top: 1px; padding-bottom: 1px; }"
        "checkbutton.vtr-dlg, radiobutton.vtr-dlg, .vtr-dlg checkbutton, .vtr-dlg radiobutton {"
        " min-height: 0; padding-top: 0; padding-bottom: 0; }"
        "button.vtr-dlg, .vtr-dlg button { padding-left: 3px; padding-right: 3px; }"
        "entry.vtr-dlg, .vtr-dlg entry { padding-left: 3px; padding-right: 3px; }"
        ".vtr-dlg check, .vtr-dlg radio, check.vtr-dlg, radio.vtr-dlg {"
        " min-width: 12px; min-height: 12px; margin: 0; -gtk-icon-transform: scale(0.8); }"
        ".vtr-dlg label, label.vtr-dlg { margin: 0; padding: 0; min-height: 0; }"
        "button.vtr-dlg { border-width: 1px; padding: 0 3px; min-height: 0; }"
        "button.vtr-tight { border-width: 0; padding: 0 2px; }";
    gtk_css_provider_load_from_data(css, text, -1, nullptr);
    if (GdkScreen* screen = gdk_screen_get_default())
        gtk_style_context_add_provider_for_screen(screen, GTK_STYLE_PROVIDER(css), GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    // The screen holds its own reference to the provider, so the one from gtk_css_provider_new is
    // given up here.
    g_object_unref(css);
}

// Empty until SetTemplateEditFactory fills it. An empty factory, or a null result from it, leads
// to a plain wxTextCtrl.
TemplateEditFactory g_templateEditFactory;

// Enter in a multi-line edit that does not take it goes to the dialog, as the system's
// dialog handling does: the default button, else the dialog's OK (id 1).
void SendEnterToDialog(wxWindow* from)
{
    auto* dlg = dynamic_cast<wxDialog*>(wxGetTopLevelParent(from));
    if (!dlg)
        return;
    // Start with the affirmative id, which CUiDialog sets to 1. It stays in force when the default
    // item is missing, hidden, disabled or not a button.
    int id = dlg->GetAffirmativeId();
    if (auto* b = dynamic_cast<wxButton*>(dlg->GetDefaultItem()); b && b->IsShown() && b->IsEnabled())
        id = b->GetId();
    // The press is imitated by a button event handled before this returns. CUiDialog::OnButton
    // looks at the id alone, so the dialog can stand in as the event's object.
    wxCommandEvent e(wxEVT_BUTTON, id);
    e.SetEventObject(dlg);
    dlg->GetEventHandler()->ProcessEvent(e);
}

wxString Text(const DialogItem& item)
{
    // An ordinal title refers to a resource rather than a text, so it gives an empty string.
    return item.title.kind == DialogName::Name ? wxString(item.title.name) : wxString();
}

long TextAlign(uint32_t style)
{
    // The type bits hold one number and are not separate flags, so they are masked out before the
    // comparison. Types other than centre and right align left.
    const uint32_t type = style & ws::SS_TYPEMASK;
    return type == ws::SS_CENTER ? wxALIGN_CENTRE_HORIZONTAL : type == ws::SS_RIGHT ? wxALIGN_RIGHT : wxALIGN_LEFT;
}

// The control of one template item; null for kinds that make nothing.
wxWindow* CreateControl(wxWindow* parent, const DialogItem& item, ControlKind kind, int wxId, wxPoint pos, wxSize size,
                        bool groupStart)
{
    using namespace ws;
    const uint32_t s = item.style;
    switch (kind) {
    case ControlKind::Text: {
        long st = wxST_NO_AUTORESIZE | TextAlign(s);
        if (s & SS_ENDELLIPSIS)
            st |= wxST_ELLIPSIZE_END;
        // The text is set after creation because there are two ways to read an ampersand:
        // SetLabelText shows "A&B" as written, while SetLabel makes B the mnemonic.
        auto* t = new wxStaticText(parent, wxId, wxString(), pos, size, st);
        if (s & SS_NOPREFIX)
            t->SetLabelText(Text(item));
        else
            t->SetLabel(Text(item));
        return t;
    }
    case ControlKind::BlackFrame: return new COwnerDrawStatic(parent, wxId, pos, size, true);
    case ControlKind::OwnerDrawStatic: return new COwnerDrawStatic(parent, wxId, pos, size, false);
    case ControlKind::Icon: {
        // Stays invalid when the title is not an ordinal or no icon is found. The control is still
        // made, without a picture and with the template's size, so its id can be looked up.
        wxBitmap bmp;
        if (item.title.kind == DialogName::Ordinal) {
            wxIconBundle icons = LoadIconBundle(item.title.ordinal);
            if (!icons.IsEmpty())
                bmp.CopyFromIcon(icons.GetIcon(32, wxIconBundle::FALLBACK_NEAREST_LARGER));
        }
        return new wxStaticBitmap(parent, wxId, bmp, pos, bmp.IsOk() ? bmp.GetSize() : size);
    }
    case ControlKind::PushButton:
    case ControlKind::DefaultButton:
    case ControlKind::OwnerDrawButton: {
        // Exact fit: the theme's default button height would exceed template heights.
        auto* b = new wxButton(parent, wxId, Text(item), pos, size, wxBU_EXACTFIT);
        return b;
    }
    case ControlKind::CheckBox:
    case ControlKind::AutoCheckBox: return new wxCheckBox(parent, wxId, Text(item), pos, size);
    case ControlKind::RadioButton:
    // The flag opens a new group and later radio buttons join it. DDX_Radio reads the same flag to
    // find where a group ends.
    case ControlKind::AutoRadioButton: return new wxRadioButton(parent, wxId, Text(item), pos, size, groupStart ? wxRB_GROUP : 0);
    case ControlKind::GroupBox: return new wxStaticBox(parent, wxId, Text(item), pos, size);
    case ControlKind::Heading: return new CHeading(parent, wxId, Text(item), pos, size);
    case ControlKind::Edit: {
        long st = 0;
        if (s & ES_MULTILINE)
            st |= wxTE_MULTILINE;
        if (s & ES_READONLY)
            st |= wxTE_READONLY;
        if (s & ES_PASSWORD)
            st |= wxTE_PASSWORD;
        if (s & ES_CENTER)
            st |= wxTE_CENTRE;
        else if (s & ES_RIGHT)
            st |= wxTE_RIGHT;
        // Needs both styles. A multi-line edit without ES_WANTRETURN gets a key handler in
        // BuildControls instead, which sends Enter to the dialog.
        if ((s & ES_WANTRETURN) && (s & ES_MULTILINE))
            st |= wxTE_PROCESS_ENTER;
        if (!(s & BORDER))
            st |= wxBORDER_NONE;
        // Read-only, password and digit edits bypass the installed factory. For the others the
        // factory may still decline by returning null.
        const bool editable = !(s & (ES_READONLY | ES_PASSWORD | ES_NUMBER));
        wxTextCtrl* e = editable && g_templateEditFactory ? g_templateEditFactory(parent, wxId, Text(item), pos, size, st)
                                                          : nullptr;
        if (!e)
            e = new wxTextCtrl(parent, wxId, Text(item), pos, size, st);
        // The validator filters what the user types. Text put in by DDX_Text does not pass through
        // it.
        if (s & ES_NUMBER)
            e->SetValidator(wxTextValidator(wxFILTER_DIGITS));
        return e;
    }
    case ControlKind::OwnerDrawListBox:
        // Both multiple-selection styles become wxLB_MULTIPLE here, whereas the plain list box
        // below tells extended selection apart.
        return new COwnerDrawListBox(parent, wxId, pos, size,
                                     wxBORDER_THEME | ((s & (LBS_EXTENDEDSEL | LBS_MULTIPLESEL)) ? wxLB_MULTIPLE : 0));
    case ControlKind::ListBox: {
        // Extended selection wins when a template sets both styles.
        long st = (s & LBS_EXTENDEDSEL) ? wxLB_EXTENDED : (s & LBS_MULTIPLESEL) ? wxLB_MULTIPLE : wxLB_SINGLE;
        if (s & LBS_SORT)
            st |= wxLB_SORT;
        return new wxListBox(parent, wxId, pos, size, 0, nullptr, st);
    }
    // The template's height is the dropped list: the control keeps its own height.
    case ControlKind::DropDownList: return new wxChoice(parent, wxId, pos, wxSize(size.x, -1));
    case ControlKind::OwnerDrawCombo: return new COwnerDrawComboBox(parent, wxId, pos, wxSize(size.x, -1));
    case ControlKind::ComboBox: {
        long st = (s & CBS_SORT) ? wxCB_SORT : 0;
        return new wxComboBox(parent, wxId, wxString(), pos, wxSize(size.x, -1), 0, nullptr, st);
    }
    case ControlKind::ScrollBar: return new wxScrollBar(parent, wxId, pos, size, (s & SBS_VERT) ? wxSB_VERTICAL : wxSB_HORIZONTAL);
    case ControlKind::ListView: {
        // Views other than the report, such as a small-icon or list view, are shown as an icon
        // view.
        long st = (s & LVS_REPORT) ? wxLC_REPORT : wxLC_ICON;
        if (s & LVS_SINGLESEL)
            st |= wxLC_SINGLE_SEL;
        if (s & LVS_NOCOLUMNHEADER)
            st |= wxLC_NO_HEADER;
        return new wxListCtrl(parent, wxId, pos, size, st | wxBORDER_THEME);
    }
    case ControlKind::TreeView: {
        // The toolkit's default style may already contain buttons and differs by platform, so both
        // flags are cleared and then set from the template alone.
        long st = wxTR_DEFAULT_STYLE & ~(wxTR_HAS_BUTTONS | wxTR_NO_LINES);
        if (s & TVS_HASBUTTONS)
            st |= wxTR_HAS_BUTTONS;
        if (!(s & TVS_HASLINES))
            st |= wxTR_NO_LINES;
        if (!(s & TVS_LINESATROOT))
            st |= wxTR_HIDE_ROOT;
        if (s & TVS_CHECKBOXES)
            return new CCheckTreeCtrl(parent, wxId, pos, size, st | wxBORDER_THEME);
        return new wxTreeCtrl(parent, wxId, pos, size, st | wxBORDER_THEME);
    }
    case ControlKind::TabStrip: return new CTabStrip(parent, wxId, pos, size);
    case ControlKind::DateTimePicker:
        // The time style is made of more than one bit and shares a bit with another picker style,
        // so the whole mask must match.
        if ((s & DTS_TIMEFORMAT) == DTS_TIMEFORMAT)
            return new wxTimePickerCtrl(parent, wxId, wxDefaultDateTime, pos, size);
        return new wxDatePickerCtrl(parent, wxId, wxDefaultDateTime, pos, size);
    case ControlKind::MonthCalendar:
        // Made where it is not: its month and year controls are placed above it only when
        // it moves, as it does to its template rectangle below.
        return new wxGenericCalendarCtrl(parent, wxId, wxDefaultDateTime, wxDefaultPosition, wxDefaultSize);
    case ControlKind::ProgressBar: return new wxGauge(parent, wxId, 100, pos, size);
    case ControlKind::Slider:
        // The range is 0 to 100 with the thumb at 0; a dialog that needs other limits has to set
        // them before it loads a value.
        return new wxSlider(parent, wxId, 0, 0, 100, pos, size, ((s & TBS_VERT) ? wxSL_VERTICAL : wxSL_HORIZONTAL) | ((s & TBS_AUTOTICKS) ? wxSL_AUTOTICKS : 0));
    case ControlKind::UpDown: return new CUpDownCtrl(parent, wxId, pos, size, s);
    case ControlKind::LinkText: return new CLinkText(parent, wxId, Text(item).ToStdWstring(), pos, size);
    case ControlKind::LinkButton: return new CLinkButton(parent, wxId, Text(item), pos, size);
    case ControlKind::EditBrowse: return new CEditBrowse(parent, wxId, pos, size);
    case ControlKind::Registered: {
        // The class must be registered under exactly this name before the template is built.
        // Otherwise an empty panel takes the item's id and place, and the rest of the dialog still
        // works.
        auto it = ClassRegistry().find(item.windowClass.name);
        if (it != ClassRegistry().end())
            return it->second(parent, wxId, pos, size, item);
        LOG_SCOPE(Log::WRN, "TemplateBuilder", L"No window class " + item.windowClass.name + L": an empty pane stands in");
        return new wxPanel(parent, wxId, pos, size);
    }
    }
    // Reached for kinds that have no case above. BuildControls skips a null, so the item gets no
    // entry in the id maps or in the focus order.
    return nullptr;
}

} // namespace

// Starts from the desktop's GUI font and overrides what the template states, so a template without
// font data gets the default unchanged.
wxFont MapDialogFont(const DialogTemplate& t)
{
    wxFont font = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
    if (!t.hasFont)
        return font;
    if (!IsShellFace(t.typeface) && !t.typeface.empty())
        font.SetFaceName(wxString(t.typeface)); // fontconfig picks the nearest face
    // A size of zero or less keeps the default size.
    if (t.pointSize > 0)
        font.SetFractionalPointSize(t.pointSize);
    // Weights are reduced to two steps: 600 and above is bold, while 400 or 500 leaves the default
    // weight alone.
    if (t.weight >= 600)
        font.SetWeight(wxFONTWEIGHT_BOLD);
    if (t.italic)
        font.SetStyle(wxFONTSTYLE_ITALIC);
    return font;
}

// Gives the scale from template units to pixels. Dialog frames and their controls are measured
// separately, so both must pass the font that MapDialogFont returns or they stop fitting together.
DialogBaseUnits MeasureBaseUnits(const wxFont& font)
{
    wxScreenDC dc;
    dc.SetFont(font);
    wxCoord w = 0, h = 0;
    // The width of all 52 letters is passed on whole for averaging. The height comes from
    // GetCharHeight below, and h is there because the call needs somewhere to put it.
    dc.GetTextExtent("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz", &w, &h);
    return BaseUnitsFromMetrics(int(w), int(dc.GetCharHeight()));
}

namespace {
// The two maps are inverses of each other and must be written together, as WindowId does. Entries
// are not removed, so an id keeps its meaning after its window is gone.
struct ReservedIds {
    std::map<int, int> toWx, fromWx;
};
ReservedIds& Reserved()
{
    static ReservedIds r;
    return r;
}
} // namespace

// Gives the same window id for the same template id throughout the process, except that -1 asks
// the toolkit for a fresh one. An id of 40000 is out of the direct range and gets a reserved id on
// first use.
int WindowId(int templateId)
{
    if (templateId == -1)
        return wxID_ANY;
    // Ids from 1 to 32766 are used as they are, unless they fall in the toolkit's stock band,
    // where they would be taken for commands such as wxID_OK.
    if (templateId > 0 && templateId < 32767 && !IdMap::InStockBand(templateId))
        return templateId;
    ReservedIds& r = Reserved();
    auto it = r.toWx.find(templateId);
    if (it != r.toWx.end())
        return it->second;
    const int id = wxIdManager::ReserveId(1); // kept for the process
    r.toWx[templateId] = id;
    r.fromWx[id] = templateId;
    return id;
}

// The way back from WindowId: reserved ids are found in the map, and the rest are left to
// IdMap::FromWx. Event handlers need this before they compare with template ids.
int TemplateIdOfWindow(int wxId)
{
    auto it = Reserved().fromWx.find(wxId);
    return it == Reserved().fromWx.end() ? IdMap::FromWx(wxId) : it->second;
}

void AddDialogStyleClass(wxWindow* control)
{
    InstallDialogCss();
    GtkWidget* w = control->GetHandle();
    // Without a native widget there is no style context to add the class to.
    if (!w)
        return;
    gtk_style_context_add_class(gtk_widget_get_style_context(w), "vtr-dlg");
    // Composite widgets: the inner entry or button takes the class too.
    if (GTK_IS_CONTAINER(w)) {
        // Covers direct children, not deeper ones. The list belongs to the caller and is freed,
        // but the widgets in it are not.
        GList* children = gtk_container_get_children(GTK_CONTAINER(w));
        for (GList* c = children; c; c = c->next)
            gtk_style_context_add_class(gtk_widget_get_style_context(GTK_WIDGET(c->data)), "vtr-dlg");
        g_list_free(children);
    }
    // The class changes how much room the widget asks for, and the toolkit caches that size.
    // BuildControls compares the best height right after this call.
    control->InvalidateBestSize();
}

// A second registration under the same name replaces the first. Windows that already exist are not
// affected.
void RegisterWindowClass(const std::wstring& name, WindowClassFactory factory)
{
    ClassRegistry()[name] = std::move(factory);
}

// ---- data exchange -----------------------------------------------------------------

wxWindow* CDataExchange::Control(int id) const { return m_host.GetDlgItem(id); }

// Works on edits, on the inner edit of a CEditBrowse, and on the label of another window. If the
// control is missing, value stays as it is in both directions.
void DDX_Text(CDataExchange& dx, int id, std::wstring& value)
{
    wxWindow* w = dx.Control(id);
    if (!w)
        return;
    auto* edit = dynamic_cast<wxTextCtrl*>(w);
    if (auto* browse = dynamic_cast<CEditBrowse*>(w))
        edit = browse->Edit();
    // ChangeValue sends no text event, so loading the dialog does not look like typing to its
    // handlers.
    if (dx.Saving())
        value = edit ? edit->GetValue().ToStdWstring() : w->GetLabel().ToStdWstring();
    else if (edit)
        edit->ChangeValue(wxString(value));
    else
        w->SetLabel(wxString(value));
}

// Goes through the string version, so it accepts the same controls. On saving, " 12 " gives 12,
// while "12x" or an empty text leaves the old number in place.
void DDX_Text(CDataExchange& dx, int id, int& value)
{
    std::wstring text = std::to_wstring(value);
    DDX_Text(dx, id, text);
    if (dx.Saving()) {
        long v = 0;
        if (wxString(text).Trim().Trim(false).ToLong(&v))
            value = int(v);
    }
}

void DDX_Text(CDataExchange& dx, int id, double& value)
{
    // The C conversions use a point as the decimal separator both ways, so 1.5 reads back
    // correctly under a locale that writes a comma.
    std::wstring text = wxString::FromCDouble(value).ToStdWstring();
    DDX_Text(dx, id, text);
    if (dx.Saving()) {
        double v = 0;
        if (wxString(text).Trim().Trim(false).ToCDouble(&v))
            value = v;
    }
}

// Any nonzero value checks the box, but saving yields 1 or 0, so a 2 comes back as 1.
void DDX_Check(CDataExchange& dx, int id, int& value)
{
    if (auto* c = dynamic_cast<wxCheckBox*>(dx.Control(id))) {
        if (dx.Saving())
            value = c->GetValue() ? 1 : 0;
        else
            c->SetValue(value != 0);
    }
}

// The value is the position within the group, counted from 0, and id must name the group's first
// button. With the third of three checked, saving gives 2.
void DDX_Radio(CDataExchange& dx, int id, int& value)
{
    auto* first = dynamic_cast<wxRadioButton*>(dx.Control(id));
    if (!first)
        return;
    // The group: siblings from the first button up to the next group start.
    std::vector<wxRadioButton*> group;
    bool in = false;
    // Children are listed in the order they were made, which is template order. A sibling that is
    // not a radio button ends the group, as does the next button with wxRB_GROUP, so the template
    // must keep a group together.
    for (wxWindow* w : first->GetParent()->GetChildren()) {
        auto* r = dynamic_cast<wxRadioButton*>(w);
        if (w == first)
            in = true;
        else if (in && (!r || r->HasFlag(wxRB_GROUP)))
            break;
        if (in && r)
            group.push_back(r);
    }
    if (dx.Saving()) {
        // Stays -1 when no button of the group is checked.
        value = -1;
        for (size_t i = 0; i < group.size(); ++i)
            if (group[i]->GetValue())
                value = int(i);
    } else {
        for (size_t i = 0; i < group.size(); ++i)
            group[i]->SetValue(int(i) == value);
    }
}

// Serves drop-down lists, combo boxes and list boxes alike through their common item interface. An
// index of -1 means that nothing is selected.
void DDX_CBIndex(CDataExchange& dx, int id, int& value)
{
    if (auto* c = dynamic_cast<wxItemContainer*>(dx.Control(id))) {
        if (dx.Saving())
            value = c->GetSelection();
        else
            c->SetSelection(value);
    }
}

void DDX_CBString(CDataExchange& dx, int id, std::wstring& value)
{
    wxWindow* w = dx.Control(id);
    // The combo box is tested first because it is an item container too, and its typed text need
    // not match an item in the list.
    if (auto* combo = dynamic_cast<wxComboBox*>(w)) {
        if (dx.Saving())
            value = combo->GetValue().ToStdWstring();
        else
            combo->SetValue(wxString(value));
    } else if (auto* list = dynamic_cast<wxItemContainer*>(w)) { // drop-down lists, owner-drawn too
        // Loading a text that matches no item leaves the current selection unchanged.
        if (dx.Saving())
            value = list->GetStringSelection().ToStdWstring();
        else
            list->SetStringSelection(wxString(value));
    }
}

void DDX_LBIndex(CDataExchange& dx, int id, int& value)
{
    if (auto* l = dynamic_cast<wxListBox*>(dx.Control(id))) {
        // The owner-drawn list is handled in a branch of its own below, through GetCurSel and
        // SetCurSel.
        if (dx.Saving())
            value = l->GetSelection();
        else
            l->SetSelection(value);
    } else if (auto* o = dynamic_cast<COwnerDrawListBox*>(dx.Control(id))) {
        if (dx.Saving())
            value = o->GetCurSel();
        else
            o->SetCurSel(value);
    }
}

void DDX_Slider(CDataExchange& dx, int id, int& value)
{
    if (auto* s = dynamic_cast<wxSlider*>(dx.Control(id))) {
        if (dx.Saving())
            value = s->GetValue();
        else
            s->SetValue(value);
    }
}

// ---- template host -----------------------------------------------------------------

wxWindow* CTemplateHost::GetDlgItem(int id) const
{
    // Items with id -1 are not in the map. When two items share an id the first one is found,
    // because BuildControls uses emplace, which does not overwrite.
    auto it = m_items.find(id);
    return it == m_items.end() ? nullptr : it->second;
}

// This is the rectangle computed from the template at build time. It does not follow later moves
// by the layout or the narrowing of an up-down control's buddy.
std::optional<RECT> CTemplateHost::ItemRect(int id) const
{
    auto it = m_itemRects.find(id);
    if (it == m_itemRects.end())
        return std::nullopt;
    return it->second;
}

// The kind comes from the template item, even when a declared factory made the control, so the
// window's actual class may differ.
std::optional<ControlKind> CTemplateHost::ItemKind(int id) const
{
    auto it = m_kinds.find(id);
    if (it == m_kinds.end())
        return std::nullopt;
    return it->second;
}

bool CTemplateHost::UpdateData(bool save)
{
    // The exchange object carries the direction, so a single DoDataExchange serves both: true
    // reads controls into members, false writes members into controls.
    CDataExchange dx(*this, save);
    bool ok = true;
    Invoke("CTemplateHost::UpdateData", UINT(m_templateId), [&] { DoDataExchange(dx); });
    return ok;
}

// Must run after the controls have their final places, since each current rectangle is recorded as
// the start for later growth. Indexes in byIndex match the template's items, with null where no
// control was made.
void CTemplateHost::LoadLayout(wxWindow* self, const DialogTemplate& t, const std::vector<wxWindow*>& byIndex)
{
    m_layout.clear();
    const ResourceLibrary* lib = ResourceLibrary::Current();
    std::span<const uint8_t> bytes = lib ? lib->LoadDialogLayout(ResKey(m_templateId)) : std::span<const uint8_t>{};
    // No record means a dialog whose controls stay put when it is resized.
    if (bytes.empty())
        return;
    std::string error;
    std::optional<DialogLayout> layout = DialogLayout::Parse(bytes, &error);
    if (!layout) {
        LOG_SCOPE(Log::ERR, "TemplateBuilder", "Layout record of " + std::to_string(m_templateId) + " damaged: " + error);
        return;
    }
    // Entries follow the template's control order; an all-zero entry keeps its control.
    for (size_t i = 0; i < layout->entries.size() && i < byIndex.size(); ++i) {
        const DialogLayoutEntry& e = layout->entries[i];
        if (byIndex[i] && (e.moveX || e.moveY || e.sizeX || e.sizeY))
            m_layout.push_back({byIndex[i], byIndex[i]->GetRect(), e});
    }
    if (m_layout.empty())
        return;
    // The base is the template's size in pixels, from the same units as the controls, so at
    // exactly that size the growth is zero.
    const RECT frame = ui::MapDialogItem(0, 0, t.cx, t.cy, m_units);
    m_layoutBase = wxSize(frame.right, frame.bottom);
    // Skip lets the toolkit's own size handling run as well. The handler captures the host and the
    // window, so both must live as long as it can be called.
    self->Bind(wxEVT_SIZE, [this, self](wxSizeEvent& event) {
        event.Skip();
        ApplyLayout(self->GetClientSize());
    });
}

void CTemplateHost::ApplyLayout(const wxSize& client)
{
    // Growth since the template's size; a window smaller than its template keeps the places.
    const int dx = std::max(0, client.x - m_layoutBase.x), dy = std::max(0, client.y - m_layoutBase.y);
    for (const LayoutItem& item : m_layout) {
        if (!item.window)
            continue;
        // Positions are worked out from the start rectangle and not from the current one, so
        // repeated resizing adds no drift. Factors are percentages: for 50 pixels of growth, moveX
        // 100 shifts by 50 and sizeX 50 widens by 25.
        const wxRect& r = item.start;
        item.window->SetSize(r.x + dx * item.entry.moveX / 100, r.y + dy * item.entry.moveY / 100,
                             r.width + dx * item.entry.sizeX / 100, r.height + dy * item.entry.sizeY / 100);
    }
}

std::optional<DialogTemplate> CTemplateHost::LoadTemplate() const
{
    const ResourceLibrary* lib = ResourceLibrary::Current();
    std::span<const uint8_t> bytes = lib ? lib->LoadDialogTemplate(ResKey(m_templateId)) : std::span<const uint8_t>{};
    // Stands in the log when there are no bytes to parse, which covers both an absent resource and
    // an absent library.
    std::string error = "missing";
    std::optional<DialogTemplate> t = bytes.empty() ? std::nullopt : DialogTemplate::Parse(bytes, &error);
    if (!t)
        LOG_SCOPE(Log::ERR, "TemplateBuilder",
                  "Dialog template " + std::to_string(m_templateId) + " not available: " + error);
    return t;
}

// The window must exist already and receives its controls here. The steps depend on each other:
// the font gives the units, the units place the controls, and the data and hooks at the end need
// finished controls.
void CTemplateHost::BuildControls(wxWindow* self, const DialogTemplate& t, bool isPage)
{
    m_template = t;
    const wxFont font = MapDialogFont(t);
    m_units = MeasureBaseUnits(font);
    self->SetFont(font);
    // A factory declared for an id replaces CreateControl for that item. It may also return null,
    // and the item is then left out.
    ControlBinder binder;
    DeclareControls(binder);

    wxWindow* previous = nullptr;
    // Starts full of nulls so that a skipped item keeps its slot; layout entries are matched by
    // position.
    std::vector<wxWindow*> byIndex(t.items.size(), nullptr);
    for (const DialogItem& item : t.items) {
        const ControlKind kind = ClassifyControl(item);
        const RECT r = ui::MapDialogItem(item.x, item.y, item.cx, item.cy, m_units);
        const wxPoint pos(r.left, r.top);
        const wxSize size(r.right - r.left, r.bottom - r.top);
        const int wxId = WindowId(item.id);
        const bool groupStart = item.style & ws::GROUP;
        wxWindow* w = nullptr;
        if (const ControlBinder::Factory* f = binder.Find(item.id))
            w = (*f)(self, wxId, pos, size, item);
        else
            w = CreateControl(self, item, kind, wxId, pos, size, groupStart);
        if (!w)
            continue;
        w->SetFont(font);
        // A control may settle on another size when it is made, so the template's rectangle is
        // applied again. The three drop-down kinds are left out because their template height
        // describes the open list.
        if (kind != ControlKind::DropDownList && kind != ControlKind::ComboBox && kind != ControlKind::OwnerDrawCombo)
            w->SetSize(pos.x, pos.y, size.x, size.y);
        // Comes before the check below, which has to measure the button with the dialog's slim
        // padding already in force.
        AddDialogStyleClass(w);
        // Buttons lower than their label and frame drop the frame's width.
        if (dynamic_cast<wxButton*>(w) && w->GetBestSize().y > size.y + 2 && w->GetHandle()) {
            // Two pixels of excess are tolerated: at a template height of 21 a best height of 23
            // keeps the frame, and 24 drops it.
            gtk_style_context_add_class(gtk_widget_get_style_context(w->GetHandle()), "vtr-tight");
            w->InvalidateBestSize();
        }
        if (kind == ControlKind::Edit && (item.style & ws::ES_MULTILINE) && !(item.style & ws::ES_WANTRETURN))
            if (auto* edit = dynamic_cast<wxTextCtrl*>(w))
                edit->Bind(wxEVT_KEY_DOWN, [edit](wxKeyEvent& e) {
                    // Ctrl+Enter and other keys are skipped on to the edit, so they still do their
                    // normal work, while a plain Enter stops here.
                    const int key = e.GetKeyCode();
                    if ((key == WXK_RETURN || key == WXK_NUMPAD_ENTER) && !e.ControlDown())
                        SendEnterToDialog(edit);
                    else
                        e.Skip();
                });
        w->Show((item.style & ws::VISIBLE) != 0);
        if (item.style & ws::DISABLED)
            w->Enable(false);
        // The control can still be clicked into, but Tab passes over it, and so does the search
        // for the first focus below.
        if (!(item.style & ws::TABSTOP) && w->AcceptsFocus())
            w->DisableFocusFromKeyboard();
        // The default button is recorded in the dialog, where SendEnterToDialog finds it.
        if (kind == ControlKind::DefaultButton)
            if (auto* b = dynamic_cast<wxButton*>(w))
                b->SetDefault();
        // Up-down controls that take the previous control as their buddy.
        if (auto* spin = dynamic_cast<CUpDownCtrl*>(w); spin && (item.style & ws::UDS_AUTOBUDDY) && previous) {
            if (item.style & ws::UDS_ALIGNRIGHT) {
                // The spinner takes its room from the buddy's right edge. A buddy 100 wide with a
                // spinner 15 wide becomes 85, with the spinner starting 85 further right. The
                // spinner gets at least 12 pixels and the buddy at least 1.
                const wxRect b = previous->GetRect();
                const int width = std::max(size.x, 12);
                previous->SetSize(b.x, b.y, std::max(1, b.width - width), b.height);
                spin->SetSize(b.x + std::max(1, b.width - width), b.y, width, b.height);
            }
            spin->SetBuddy(previous);
        }
        // The order list includes items with id -1, so a control without a usable id can still
        // receive the first focus.
        m_order.emplace_back(item.id, w);
        // The item is a reference into t.items, so the distance from the first element is its
        // index.
        byIndex[size_t(&item - t.items.data())] = w;
        // An id of -1 is shared by items that nobody looks up, so they get no map entries.
        if (item.id != -1) {
            m_items.emplace(item.id, w);
            m_itemRects[item.id] = r;
            m_kinds[item.id] = kind;
        }
        // Skipped items never get here, so the buddy of an up-down control is the last control
        // that was really made.
        previous = w;
    }
    (void)isPage;

    // Type-240 records: combo items and the class library's tagged texts.
    if (const ResourceLibrary* lib = ResourceLibrary::Current()) {
        // Init records address controls by id and so need them all in place. They must come before
        // UpdateData, because an index or a text can be selected only once the items are in the
        // list.
        std::span<const uint8_t> bytes = lib->LoadDialogInit(ResKey(m_templateId));
        if (!bytes.empty()) {
            std::string error;
            if (std::optional<DialogInit> init = DialogInit::Parse(bytes, &error)) {
                for (const DialogInitRecord& rec : init->records) {
                    wxWindow* w = GetDlgItem(rec.controlId);
                    if (rec.message == CB_ADDSTRING_MSG) {
                        // A record for a missing control, or for one that holds no items, is
                        // passed over.
                        if (auto* c = dynamic_cast<wxItemContainer*>(w))
                            c->Append(wxString(rec.ItemText()));
                    } else if (rec.message == WM_MFC_INITCTRL_MSG) {
                        if (auto* link = dynamic_cast<CLinkButton*>(w)) {
                            if (auto url = rec.Tag("MFCLink_Url"))
                                link->SetUrl(*url);
                            if (auto tip = rec.Tag("MFCLink_Tooltip"))
                                link->SetTooltipText(*tip);
                        } else if (auto* browse = dynamic_cast<CEditBrowse*>(w)) {
                            // The text "2" gives mode 1 and another text gives mode 0. Without the
                            // tag the control keeps the mode it has.
                            if (auto mode = rec.Tag("MFCEditBrowse_Mode"))
                                browse->SetMode(*mode == L"2" ? 1 : 0);
                        }
                    }
                }
            } else {
                // Damaged records do not stop the dialog: it opens without the items and texts
                // they would have supplied.
                LOG_SCOPE(Log::ERR, "TemplateBuilder", "Init records of " + std::to_string(m_templateId) + " damaged: " + error);
            }
        }
    }

    // Up-down controls have adjusted their buddies by now, so the layout records the final
    // rectangles.
    LoadLayout(self, t, byIndex);

    // Controls are filled before OnInitDialog, so an override sees the loaded values and its own
    // changes are not overwritten.
    UpdateData(false);
    // The hook returns false when it has chosen the focus itself, and the search below must then
    // not move it.
    bool focus = true;
    Invoke("CTemplateHost::OnInitDialog", UINT(m_templateId), [&] { focus = OnInitDialog(); });
    if (focus) {
        // Takes the first control in template order that is visible, enabled and reachable by
        // keyboard. If there is none, the focus is not touched.
        for (const auto& [id, w] : m_order)
            if (w->IsShown() && w->IsEnabled() && w->CanAcceptFocusFromKeyboard()) {
                w->SetFocus();
                break;
            }
    }
}

// Affects edits made from now on. Passing an empty factory brings back plain edits.
void SetTemplateEditFactory(TemplateEditFactory factory) { g_templateEditFactory = std::move(factory); }

wxTextCtrl* MakeTemplateEdit(wxWindow* parent, int wxId, const wxString& text, const wxPoint& pos,
                             const wxSize& size, long style)
{
    // Asks the factory whatever the style, unlike CreateControl, which does not offer it
    // read-only, password or digit edits.
    if (g_templateEditFactory)
        if (wxTextCtrl* e = g_templateEditFactory(parent, wxId, text, pos, size, style))
            return e;
    return new wxTextCtrl(parent, wxId, text, pos, size, style);
}

// ---- dialogs -----------------------------------------------------------------------

bool CUiDialog::CreateFromTemplate(wxWindow* parent)
{
    // On failure LoadTemplate has already logged the reason, so the caller gets a plain false.
    std::optional<DialogTemplate> t = LoadTemplate();
    return t && CreateFromTemplate(parent, *t);
}

bool CUiDialog::CreateFromTemplate(wxWindow* parent, const DialogTemplate& t)
{
    // BuildControls derives the same font and units from the same template, which keeps the frame
    // and its controls on one scale.
    const wxFont font = MapDialogFont(t);
    const DialogBaseUnits units = MeasureBaseUnits(font);
    const RECT frame = ui::MapDialogItem(0, 0, t.cx, t.cy, units);
    long style = wxBORDER_NONE;
    // The caption style is a combination of two border bits, so the whole mask is compared; a
    // dialog with just one of them gets no title bar. The system menu and resize styles count only
    // with a caption.
    if ((t.style & ws::CAPTION) == ws::CAPTION) {
        style = wxCAPTION;
        if (t.style & ws::SYSMENU)
            style |= wxSYSTEM_MENU | wxCLOSE_BOX;
        if (!(t.style & ws::DS_MODALFRAME))
            style |= wxRESIZE_BORDER;
    }
    if (!wxDialog::Create(parent, wxID_ANY, wxString(t.title), wxDefaultPosition, wxDefaultSize, style))
        return false;
    // The template measures the inside of the dialog, so the client area is set and the title bar
    // comes on top of it.
    SetClientSize(frame.right, frame.bottom);
    // Templates use 1 for OK and 2 for Cancel, where the toolkit expects its own stock ids. These
    // calls make Enter and Escape arrive in OnButton as 1 and 2.
    SetAffirmativeId(1);
    SetEscapeId(2);
    // Bound before the controls are built, so a command raised during OnInitDialog already reaches
    // the handlers.
    Bind(wxEVT_BUTTON, &CUiDialog::OnButton, this);
    Bind(wxEVT_CLOSE_WINDOW, &CUiDialog::OnCloseWindow, this);
    BuildControls(this, t, false);
    if (t.style & ws::DS_CENTER)
        CentreOnParent();
    return true;
}

int CUiDialog::DoModal(wxWindow* parent)
{
    // The -1 for a dialog that could not be made stays distinct from 1 for OK and 2 for Cancel.
    if (!CreateFromTemplate(parent))
        return -1;
    // True just while the modal loop runs.
    m_modalRun = true;
    const int r = ShowModal();
    m_modalRun = false;
    return r;
}

void CUiDialog::EndDialog(int result)
{
    m_result = result;
    // A dialog that is not modal is hidden and not destroyed, so its controls and result can still
    // be read; its owner has to destroy it.
    if (IsModal())
        EndModal(result);
    else
        Hide();
}

// Copies the controls into the members before closing, so the caller reads the new values after
// DoModal returns 1.
void CUiDialog::OnOK()
{
    if (!UpdateData(true))
        return;
    EndDialog(1);
}

// Closes without UpdateData, so the members keep the values they had before.
void CUiDialog::OnCancel() { EndDialog(2); }

// OK and Cancel go to their own hooks. Another id is offered to OnControlCommand first, then to
// OnCmdMsg, and the event goes on to the toolkit when neither takes it.
void CUiDialog::OnButton(wxCommandEvent& event)
{
    const int id = TemplateIdOfWindow(event.GetId());
    if (id == 1)
        Invoke("CUiDialog::OnOK", 1, [&] { OnOK(); });
    else if (id == 2)
        Invoke("CUiDialog::OnCancel", 2, [&] { OnCancel(); });
    else {
        bool handled = false;
        Invoke("CUiDialog::OnControlCommand", UINT(id), [&] { handled = OnControlCommand(id); });
        if (!handled && !OnCmdMsg(UINT(id), 0 /* BN_CLICKED */, nullptr, nullptr))
            event.Skip();
    }
}

void CUiDialog::OnCloseWindow(wxCloseEvent& event)
{
    // The close box is Cancel; OnCancel decides whether the window goes.
    (void)event;
    Invoke("CUiDialog::OnCancel", 2, [&] { OnCancel(); });
}

bool CUiPanel::CreateFromTemplate(wxWindow* parent)
{
    std::optional<DialogTemplate> t = LoadTemplate();
    return t && CreateFromTemplate(parent, *t);
}

bool CUiPanel::CreateFromTemplate(wxWindow* parent, const DialogTemplate& t)
{
    const DialogBaseUnits units = MeasureBaseUnits(MapDialogFont(t));
    const RECT frame = ui::MapDialogItem(0, 0, t.cx, t.cy, units);
    if (!wxPanel::Create(parent, wxID_ANY, wxDefaultPosition, wxSize(frame.right, frame.bottom), wxTAB_TRAVERSAL))
        return false;
    // A sizer around the panel may enlarge it but does not squeeze it below its template.
    SetMinSize(wxSize(frame.right, frame.bottom));
    BuildControls(this, t, m_isPage);
    // A page ignores the disabled style: sheet pages often carry it in their templates, and
    // honouring it would leave the whole page unusable.
    if (!m_isPage && (t.style & ws::DISABLED))
        Enable(false);
    return true;
}

// Works before the page is made by parsing the template for its title, which is how a sheet labels
// tabs of pages that do not exist yet. A template that cannot be loaded gives an empty caption.
std::wstring CUiPage::Caption() const
{
    if (IsMade())
        return Template().title;
    std::optional<DialogTemplate> t = LoadTemplate();
    return t ? t->title : std::wstring();
}

// Computes the size without making a window, in the same way as CreateFromTemplate, so the room a
// sheet sets aside matches the page made later.
std::optional<wxSize> CUiPage::TemplateSize() const
{
    std::optional<DialogTemplate> t = LoadTemplate();
    if (!t)
        return std::nullopt;
    const RECT frame = ui::MapDialogItem(0, 0, t->cx, t->cy, MeasureBaseUnits(MapDialogFont(*t)));
    return wxSize(frame.right, frame.bottom);
}

// The three vectors share one index and must grow together. Pages have to be added before Create,
// which makes one holder for each.
void CUiSheet::AddPage(CUiPage* page, int icon, bool owned)
{
    m_pages.push_back(page);
    m_pageIcons.push_back(icon);
    m_owned.push_back(owned);
}

CUiSheet::~CUiSheet()
{
    // A page that was made is a child window, and its parent destroys it. An owned page that was
    // never shown has no parent and is deleted here; one that is not owned stays with the caller.
    for (size_t i = 0; i < m_pages.size(); ++i)
        if (m_owned[i] && !m_pages[i]->IsMade())
            delete m_pages[i];
}

bool CUiSheet::Create(wxWindow* parent)
{
    if (!wxDialog::Create(parent, wxID_ANY, wxString(m_caption), wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE))
        return false;
    // The sheet must fit its widest and its tallest page: 300 by 200 and 250 by 240 give 300 by
    // 240. One page without a usable template makes Create fail before the book is made.
    wxSize largest(0, 0);
    std::vector<std::wstring> captions;
    for (CUiPage* page : m_pages) {
        std::optional<wxSize> size = page->TemplateSize();
        if (!size)
            return false;
        largest.IncTo(*size);
        captions.push_back(page->Caption());
    }
    auto* top = new wxBoxSizer(wxVERTICAL);
    if (m_style == Style::IconList) {
        auto* list = new wxListbook(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxLB_LEFT);
        if (!m_icons.empty())
            list->SetImages(wxWithImages::Images(m_icons.begin(), m_icons.end()));
        m_book = list;
    } else {
        m_book = new wxNotebook(this, wxID_ANY);
    }
    // Each tab gets an empty holder now and its page later, in MakePage. The minimum size on the
    // holder reserves the room, so the sheet does not change size when a larger page first
    // appears.
    for (size_t i = 0; i < m_pages.size(); ++i) {
        auto* holder = new wxPanel(m_book, wxID_ANY, wxDefaultPosition, largest);
        holder->SetMinSize(largest);
        holder->SetSizer(new wxBoxSizer(wxVERTICAL));
        m_holders.push_back(holder);
        m_book->AddPage(holder, wxString(captions[i]), false, m_style == Style::IconList ? m_pageIcons[i] : -1);
    }
    top->Add(m_book, 1, wxEXPAND | wxALL, 6);
    if (m_style == Style::Wizard) {
        auto* row = new wxBoxSizer(wxHORIZONTAL);
        row->AddStretchSpacer();
        row->Add(new wxButton(this, wxID_BACKWARD, wxGetStockLabel(wxID_BACKWARD)), 0, wxRIGHT, 6);
        row->Add(new wxButton(this, wxID_FORWARD, wxGetStockLabel(wxID_FORWARD)), 0, wxRIGHT, 12);
        row->Add(new wxButton(this, wxID_OK), 0, wxRIGHT, 6);
        row->Add(new wxButton(this, wxID_CANCEL), 0);
        top->Add(row, 0, wxEXPAND | wxALL, 6);
    } else {
        top->Add(CreateStdDialogButtonSizer(m_style == Style::IconList ? (wxOK | wxCANCEL) : (wxOK | wxCANCEL | wxAPPLY)),
                 0, wxEXPAND | wxALL, 6);
    }
    // A start index outside the pages falls back to the first page.
    const int start = m_startPage > 0 && m_startPage < int(m_pages.size()) ? m_startPage : 0;
    if (!m_pages.empty()) {
        if (!MakePage(size_t(start)))
            return false;
        // ChangeSelection sends no page events, so OnSetActive is called by hand at the end of
        // Create.
        if (start != 0)
            m_book->ChangeSelection(size_t(start));
    }
    SetSizerAndFit(top);
    // Runs while the old page is still selected, so ActivePage is the page being left. The change
    // is refused if that page objects or if the next one cannot be made.
    auto changing = [this](wxBookCtrlEvent& e) {
        // Page events travel up through parent windows, so a book inside a page could send its
        // events here too. They are passed on untouched.
        if (e.GetEventObject() != m_book)
            return e.Skip();
        if (CUiPage* p = ActivePage(); p && p->IsMade() && !p->OnKillActive()) {
            e.Veto();
            return;
        }
        const int next = e.GetSelection();
        if (next >= 0 && next < int(m_pages.size()) && !MakePage(size_t(next)))
            e.Veto();
    };
    auto changed = [this](wxBookCtrlEvent& e) {
        if (e.GetEventObject() != m_book)
            return e.Skip();
        // The selection has already moved, so this is the page just opened.
        if (CUiPage* p = ActivePage())
            p->OnSetActive();
    };
    // An icon list sends the list book's own events, not the notebook's.
    if (m_style == Style::IconList) {
        m_book->Bind(wxEVT_LISTBOOK_PAGE_CHANGING, changing);
        m_book->Bind(wxEVT_LISTBOOK_PAGE_CHANGED, changed);
    } else {
        m_book->Bind(wxEVT_BOOKCTRL_PAGE_CHANGING, changing);
        m_book->Bind(wxEVT_BOOKCTRL_PAGE_CHANGED, changed);
    }
    Bind(wxEVT_BUTTON, [this](wxCommandEvent& e) {
        if (e.GetId() == wxID_OK) {
            PressOK();
        } else if (e.GetId() == wxID_APPLY) {
            if (CUiPage* p = ActivePage(); p && !p->OnKillActive())
                return;
            // Pages never opened hold no edits and are passed over. The first refusal stops the
            // round and the sheet stays open.
            for (CUiPage* p : m_pages)
                if (p->IsMade() && !p->OnApply())
                    return;
        } else if (e.GetId() == wxID_CANCEL) {
            PressCancel();
        } else if (m_style == Style::Wizard && (e.GetId() == wxID_BACKWARD || e.GetId() == wxID_FORWARD)) {
            // Next on the last page gives an index past the end, and Back on the first gives -1;
            // both are ignored.
            const int next = ActiveIndex() + (e.GetId() == wxID_FORWARD ? 1 : -1);
            if (next >= 0 && next < int(m_pages.size()))
                SetActivePage(next);
        } else {
            e.Skip();
        }
    });
    // The close box acts as Cancel. The event is not skipped, so the toolkit's own close handling
    // does not run on top of it.
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { PressCancel(); });
    if (CUiPage* p = ActivePage())
        p->OnSetActive();
    // Called last, when the book, the start page and the handlers are ready, so an override can
    // already switch pages.
    OnInitSheet();
    return true;
}

// Makes the page on the first call and returns true at once on later ones. After a failure the
// holder stays empty and a later call tries again.
bool CUiSheet::MakePage(size_t index)
{
    CUiPage* page = m_pages[index];
    if (page->IsMade())
        return true;
    wxPanel* holder = m_holders[index];
    if (!page->CreateFromTemplate(holder))
        return false;
    holder->GetSizer()->Add(page, 1, wxEXPAND);
    // The holder may already have its final size, in which case no size event would come to fit
    // the new page into it.
    holder->Layout();
    return true;
}

// Switches pages from code with the same rules as a click on a tab. ChangeSelection sends no
// events, so the leave check, the making of the page and OnSetActive are all done here.
bool CUiSheet::SetActivePage(int index)
{
    if (!m_book || index < 0 || index >= int(m_pages.size()))
        return false;
    // Selecting the current page again succeeds without calling its hooks.
    if (index == m_book->GetSelection())
        return true;
    if (CUiPage* p = ActivePage(); p && p->IsMade() && !p->OnKillActive())
        return false;
    if (!MakePage(size_t(index)))
        return false;
    m_book->ChangeSelection(size_t(index));
    m_pages[size_t(index)]->OnSetActive();
    return true;
}

// Works in three rounds: the active page must agree to be left, then every made page applies, and
// then each gets OnOK. No page receives OnOK while another still refuses.
bool CUiSheet::PressOK()
{
    if (CUiPage* p = ActivePage(); p && p->IsMade() && !p->OnKillActive())
        return false;
    for (size_t i = 0; i < m_pages.size(); ++i) {
        if (m_pages[i]->IsMade() && !m_pages[i]->OnApply()) {
            // Brings the refusing page to the front, so the user sees where the input has to
            // change.
            SetActivePage(int(i));
            return false;
        }
    }
    for (CUiPage* p : m_pages)
        if (p->IsMade())
            p->OnOK();
    if (IsModal())
        EndModal(1);
    else
        Hide();
    return true;
}

// Asks no page for consent and applies nothing; pages that were made are just told. The modal
// result is 2, as for a cancelled dialog.
void CUiSheet::PressCancel()
{
    for (CUiPage* p : m_pages)
        if (p->IsMade())
            p->OnCancel();
    if (IsModal())
        EndModal(2);
    else
        Hide();
}

int CUiSheet::DoModal(wxWindow* parent)
{
    // Returns -1 if the sheet could not be made, which keeps failure apart from the 1 and 2 that
    // the buttons give.
    if (!Create(parent))
        return -1;
    return ShowModal();
}

wxWindow* CUiSheet::OkButton() const { return FindWindow(wxID_OK); }

wxWindow* CUiSheet::CancelButton() const { return FindWindow(wxID_CANCEL); }

// Gives -1 before Create has made the book. ActivePage turns that into null, so callers must check
// its result.
int CUiSheet::ActiveIndex() const { return m_book ? m_book->GetSelection() : -1; }

CUiPage* CUiSheet::ActivePage() const
{
    const int sel = ActiveIndex();
    return sel >= 0 && sel < int(m_pages.size()) ? m_pages[size_t(sel)] : nullptr;
}

} // namespace ui
