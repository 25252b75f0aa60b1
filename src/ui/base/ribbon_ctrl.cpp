/*
 * Shows and runs a ribbon: a top row with the File button, quick access buttons and tabs, and
 * below it the shown tab's groups of controls. The items come from m_settings; Relayout turns them
 * into m_layout, the rectangles that painting, hit testing and the placing of real child widgets
 * share. Mouse input becomes a Hit and ends in a callback to the host, a menu or a transient
 * popup. UpdateCommandStates goes the other way: it asks m_target for the state of the laid-out
 * commands, writes it into the items and repaints or lays out again if something differs.
 * CreateRibbon makes the child widgets hidden and computes no layout, so they appear at the next
 * Relayout, from a resize or a setter.
 */
#include "ui/base/ribbon_ctrl.h"

#include <algorithm>
#include <set>

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/control.h>
#include <wx/dcbuffer.h>
#include <wx/menu.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/stattext.h>
#include <wx/tooltip.h>

#include <gtk/gtk.h>

#include "core/log.h"
#include "core/res_string.h"
#include "platform/win32/unicode.h"
#include "ui/base/menus.h"

namespace ui {

namespace {

const wxColour kRibbonBackground(243, 243, 243);
const wxColour kRibbonBody(250, 250, 250);
const wxColour kRibbonBorder(210, 210, 210);
const wxColour kRibbonFileBlue(43, 87, 154);
const wxColour kRibbonHot(213, 225, 242);
const wxColour kRibbonPressed(194, 213, 242);
const wxColour kRibbonCaptionGrey(96, 96, 96);
const wxColour kRibbonDisabledText(160, 160, 160);

// Captions are drawn with wxDC::DrawLabel, which shows every "&" as it is: they go in
// stripped of their access-key marks ("&&" shows one "&").

wxRect RibbonWxRect(const RECT& r) { return wxRect(int(r.left), int(r.top), int(r.right - r.left), int(r.bottom - r.top)); }

// These kinds are real toolkit widgets, the rest are painted. CreateChildren's switch must know
// the same kinds: one listed here without a case there gets no window, and DrawGroups would then
// paint it like a button.
bool RibbonHasRealChild(const RibbonControl& c)
{
    return c.kind == RibbonControlKind::ComboBox || c.kind == RibbonControlKind::ScrollBar ||
           c.kind == RibbonControlKind::CheckBox || c.kind == RibbonControlKind::MarkupLabel;
}

// The caption of a control as drawn: Undo and Redo descriptions lose their "&".
std::wstring RibbonShownCaption(const CRibbonItem& item) { return StripRibbonAmpersands(item.caption); }

// The combo box's caption takes this much of its place.
int RibbonComboCaptionWidth(const CRibbonItem& item, const RibbonControlBox& box, int boxWidth)
{
    (void)item;
    // What the box leaves of the control's rectangle goes to the caption: a place 260 wide with a
    // box of 200 leaves 60, and a place narrower than the box gives 0, not a negative width.
    const int w = int(box.rc.right - box.rc.left) - boxWidth;
    return std::max(w, 0);
}

// Touch mode comes first, so there 40918 is 300 wide like the others; otherwise it gets 250 and
// the rest 200. PlaceChildren and DrawGroups both take the width from here, which keeps the
// painted caption clear of the widget.
int RibbonComboWidth(int id, bool touch) { return touch ? 300 : (id == 40918 ? 250 : 200); }

// The map source box's hint.
constexpr uint32_t kStrMapSourceHint = 41080;

// The toolkit's drop-down list has no hint: it is drawn in grey over the list's face
// while no entry is chosen, clear of the arrow.
void DrawHintWhileNothingChosen(wxChoice& choice, const std::wstring& hint)
{
    // The unary plus turns the lambda into a plain function pointer, as GTK's C callback needs. It
    // can therefore capture nothing, and the hint arrives through data.
    auto draw = +[](GtkWidget* widget, cairo_t* cr, gpointer data) -> gboolean {
        // GTK reports -1 while no entry is active; entry 0 is already a choice and hides the hint.
        if (gtk_combo_box_get_active(GTK_COMBO_BOX(widget)) >= 0)
            return FALSE;
        PangoLayout* layout = gtk_widget_create_pango_layout(widget, static_cast<const std::string*>(data)->c_str());
        int textWidth = 0, textHeight = 0;
        pango_layout_get_pixel_size(layout, &textWidth, &textHeight);
        const int width = gtk_widget_get_allocated_width(widget), height = gtk_widget_get_allocated_height(widget);
        const wxColour grey = wxSystemSettings::GetColour(wxSYS_COLOUR_GRAYTEXT);
        cairo_save(cr);
        // The clip keeps 28 pixels at the right free for the arrow: a list 100 wide shows the hint
        // in the first 72. A list narrower than 28 gets an empty clip instead of a negative one.
        cairo_rectangle(cr, 0, 0, std::max(width - 28, 0), height);
        cairo_clip(cr);
        // Cairo takes colour parts from 0 to 1, wxColour gives them from 0 to 255.
        cairo_set_source_rgb(cr, grey.Red() / 255.0, grey.Green() / 255.0, grey.Blue() / 255.0);
        cairo_move_to(cr, 8, (height - textHeight) / 2);
        pango_cairo_show_layout(cr, layout);
        cairo_restore(cr);
        // The layout is created anew at each draw and belongs to this function, so it must be
        // released here or every repaint would leak one. Returning FALSE afterwards lets the
        // signal go on to other handlers.
        g_object_unref(layout);
        return FALSE;
    };
    // G_CONNECT_AFTER runs the handler after the widget's own drawing, so the hint lands on top of
    // the list's face. The string is a heap copy owned by the connection: GTK calls the second
    // lambda to delete it when the handler goes away, for instance with the widget.
    g_signal_connect_data(choice.m_widget, "draw", G_CALLBACK(draw), new std::string(Unicode::ToUtf8(hint)),
                          +[](gpointer data, GClosure*) { delete static_cast<std::string*>(data); }, G_CONNECT_AFTER);
}

// A CCmdUI writing to a ribbon item or a quick access flag.
class CRibbonCmdUI : public CRibbonCmdUIBase {
public:
    // The pointers are borrowed and may be null; the methods test them before use. A ribbon
    // control passes its item, and its combo box if it has one, while a quick access button passes
    // its flag and description instead. The object serves for a single DoUpdate, after which the
    // caller reads changed and captionChanged.
    CRibbonCmdUI(UINT id, CRibbonItem* item, bool* quickEnabled, std::wstring* quickDescription = nullptr,
                 wxItemContainer* combo = nullptr)
        : CRibbonCmdUIBase(id), m_item(item), m_quick(quickEnabled), m_quickDescription(quickDescription),
          m_combo(combo)
    {
    }
    // Replaces the whole list and reports false when this command has no combo box. An index
    // outside the list, such as -1 or 3 for three entries, leaves the fresh list with nothing
    // selected.
    bool FillComboBox(const std::vector<std::pair<std::wstring, int>>& items, int index) override
    {
        if (!m_combo)
            return false;
        m_combo->Clear();
        // The number itself is stored in the pointer-sized client data and points at nothing;
        // ComboSelection turns it back into an int. The void pointer form also means that the
        // container does not try to delete it.
        for (const auto& [text, data] : items)
            m_combo->Append(wxString(text), reinterpret_cast<void*>(intptr_t(data)));
        if (index >= 0 && index < int(items.size()))
            m_combo->SetSelection(index);
        return true;
    }
    void Enable(bool on) override
    {
        CCmdUI::Enable(on);
        // Here and in the setters below, changed is raised only on a real difference. Update
        // passes come often, and without this test each would repaint the ribbon.
        if (m_item && m_item->enabled != on)
            m_item->enabled = on, changed = true;
        if (m_quick && *m_quick != on)
            *m_quick = on, changed = true;
    }
    void SetCheck(int check) override
    {
        CCmdUI::SetCheck(check);
        if (m_item && m_item->check != check)
            m_item->check = check, changed = true;
    }
    void SetText(const std::wstring& text) override
    {
        CCmdUI::SetText(text);
        // A markup label keeps its words in text, other kinds show their caption. Only a caption
        // raises captionChanged, because the label's width is fixed at 100 and new words cannot
        // move its neighbours.
        if (m_item && m_item->def && m_item->def->kind == RibbonControlKind::MarkupLabel) {
            if (m_item->text != text)
                m_item->text = text, changed = true;
        } else if (m_item && m_item->caption != text) {
            m_item->caption = text;
            changed = captionChanged = true;
        }
    }
    void SetDescription(const std::wstring& text) override
    {
        CRibbonCmdUIBase::SetDescription(text);
        if (m_item && m_item->description != text)
            m_item->description = text, changed = true;
        // The quick access description is stored without raising changed: nothing painted shows
        // it, and UpdateToolTip reads it when the tip is built.
        if (m_quickDescription)
            *m_quickDescription = text;
    }
    bool changed = false;
    bool captionChanged = false;  // the control's width may change

private:
    // An update for a quick access button has no item, one for a ribbon control no flag, so
    // neither pointer may be used untested.
    CRibbonItem* m_item;
    bool* m_quick;
    std::wstring* m_quickDescription;
    wxItemContainer* m_combo;
};

} // namespace

// ---- popups -------------------------------------------------------------------------

// A transient window of the ribbon: groups laid out in full, or the three image sliders.
class CRibbonPopup : public wxPopupTransientWindow {
public:
    CRibbonPopup(CRibbonCtrl& owner) : wxPopupTransientWindow(&owner, wxBORDER_SIMPLE), m_owner(owner)
    {
        // wxAutoBufferedPaintDC in OnPaint requires this style. ShowSliderPopup sets another one,
        // since its popup is not painted by OnPaint.
        SetBackgroundStyle(wxBG_STYLE_PAINT);
    }
    ~CRibbonPopup() override
    {
        // The owner may already point at a newer popup, so its pointer is cleared only if it still
        // means this one.
        if (m_owner.m_popup == this)
            m_owner.m_popup = nullptr;
    }

    // Lays the groups side by side at full size, whatever level they have in the ribbon, and keeps
    // the boxes for painting and hit testing. With two groups 100 and 50 wide the first spans 4 to
    // 104 and the second 106 to 156; x ends at 158 and the client width is 160.
    void ShowGroups(const std::vector<RibbonGroup*>& groups)
    {
        const RibbonMetrics m = m_owner.Metrics();
        int x = 4;
        for (RibbonGroup* g : groups) {
            RibbonGroupBox box = LayOutRibbonGroup(*g, RibbonGroupLevel::Full, m);
            // Taken before the shift, which moves the right edge too. Read later, it would include
            // the offset, and the gaps would grow from group to group.
            const int w = int(box.rc.right);
            auto shift = [x](RECT& r) { r.left += x, r.right += x, r.top += 2, r.bottom += 2; };
            shift(box.rc);
            shift(box.caption);
            for (auto& c : box.controls)
                shift(c.rc);
            // Separators are bare x positions, so they move sideways only; DrawGroups takes their
            // height from the group's rectangle, which has had its shift down.
            for (int& s : box.separators)
                s += x;
            m_groups.push_back(std::move(box));
            x += w + 2;
        }
        SetClientSize(x + 2, m.BodyHeight() + m.CaptionHeight() + 4);
        // The handlers are bound here rather than in the constructor, so a popup filled with
        // sliders gets no painting or clicking meant for groups.
        Bind(wxEVT_PAINT, &CRibbonPopup::OnPaint, this);
        Bind(wxEVT_LEFT_UP, &CRibbonPopup::OnLeftUp, this);
        Bind(wxEVT_MOTION, &CRibbonPopup::OnMotion, this);
    }

    void OnPaint(wxPaintEvent&)
    {
        wxAutoBufferedPaintDC dc(this);
        dc.SetBackground(wxBrush(kRibbonBody));
        dc.Clear();
        // The owner's painting code is reused with this popup's own boxes and hot item. No pressed
        // item is passed, as the popup keeps none.
        m_owner.DrawGroups(dc, m_groups, m_hot, nullptr);
    }
    // Finds the control at a point in popup coordinates, or null between controls. Disabled items
    // are returned as well, so callers that act on the result must test enabled. place may be null
    // when the rectangle is not wanted.
    CRibbonItem* ItemAt(const wxPoint& pt, wxRect* place)
    {
        for (auto& g : m_groups)
            for (auto& c : g.controls)
                if (RibbonWxRect(c.rc).Contains(pt)) {
                    if (place)
                        *place = RibbonWxRect(c.rc);
                    return c.item;
                }
        return nullptr;
    }
    void OnMotion(wxMouseEvent& e)
    {
        CRibbonItem* hot = ItemAt(e.GetPosition(), nullptr);
        if (hot != m_hot) {
            m_hot = hot;
            Refresh(false);
        }
    }
    void OnLeftUp(wxMouseEvent& e)
    {
        wxRect place;
        CRibbonItem* item = ItemAt(e.GetPosition(), &place);
        if (!item || !item->enabled)
            return;
        CRibbonCtrl& owner = m_owner;
        const int id = item->id;
        // True for every kind but Button. Those items go through ActivateItem, which knows how to
        // open menus and sliders; an item without a definition counts as a plain command.
        const bool popupKind = item->def && item->def->kind != RibbonControlKind::Button;
        Dismiss();
        if (popupKind) {
            // ActivateItem expects a rectangle in the ribbon's client coordinates while place is
            // in the popup's, so its corner is converted by way of the screen.
            owner.ActivateItem(*item, wxRect(owner.ScreenToClient(ClientToScreen(place.GetPosition())), place.GetSize()));
        } else if (owner.onCommand) {
            owner.onCommand(id);
        }
    }
    void OnDismiss() override
    {
        if (m_owner.m_popup == this)
            m_owner.m_popup = nullptr;
        // The toolkit is still running code of this window when it calls OnDismiss, so the
        // deletion waits until control is back in the event loop.
        CallAfter([this] { Destroy(); });
    }

    // Kept in popup coordinates, already shifted by ShowGroups.
    std::vector<RibbonGroupBox> m_groups;

private:
    CRibbonCtrl& m_owner;
    CRibbonItem* m_hot = nullptr;
};

// ---- the ribbon ---------------------------------------------------------------------

CRibbonCtrl::CRibbonCtrl(wxWindow* parent, bool touch, int dpi)
    : wxWindow(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxFULL_REPAINT_ON_RESIZE | wxWANTS_CHARS),
      m_settings(std::make_unique<CRibbonSettings>(m_images, dpi)), m_touch(touch)
{
    // Needed by the buffered paint DC in OnPaint, which fills the whole window itself.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    m_font = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
    // The height is given in pixels, 14 for touch and 12 otherwise; a width of 0 lets the toolkit
    // pick the matching one.
    m_font.SetPixelSize(wxSize(0, touch ? 14 : 12));
    m_boldFont = m_font.Bold();
    SetFont(m_font);
    wxToolTip::SetDelay(900);
    Bind(wxEVT_PAINT, &CRibbonCtrl::OnPaint, this);
    Bind(wxEVT_SIZE, &CRibbonCtrl::OnSize, this);
    Bind(wxEVT_MOTION, &CRibbonCtrl::OnMotion, this);
    Bind(wxEVT_LEAVE_WINDOW, &CRibbonCtrl::OnLeave, this);
    Bind(wxEVT_LEFT_DOWN, &CRibbonCtrl::OnLeftDown, this);
    Bind(wxEVT_LEFT_UP, &CRibbonCtrl::OnLeftUp, this);
    Bind(wxEVT_LEFT_DCLICK, &CRibbonCtrl::OnLeftDouble, this);
    Bind(wxEVT_UPDATE_UI, &CRibbonCtrl::OnUpdateUi, this);
    // Metrics measures text with m_font, so this must come after the font is set. The -1 leaves
    // the width free, and the parent's sizer sees only a minimum height.
    SetMinSize(wxSize(-1, Metrics().Height()));
}

CRibbonCtrl::~CRibbonCtrl()
{
    if (m_popup)
        m_popup->Destroy();
}

// Builds the measures afresh at each call, so they follow m_touch and m_font. The callback holds
// its own copy of the font but a bare pointer to the ribbon, so the result must not outlive the
// window. The font is passed to GetTextExtent explicitly, which makes the widths independent of
// the font set on the window.
RibbonMetrics CRibbonCtrl::Metrics() const
{
    const wxFont font = m_font;
    const wxWindow* self = this;
    return RibbonMetrics::For(m_touch, [self, font](const std::wstring& text) {
        int w = 0, h = 0;
        self->GetTextExtent(wxString(text), &w, &h, nullptr, nullptr, &font);
        return w;
    });
}

bool CRibbonCtrl::CreateRibbon(bool evidenceEnabled)
{
    // The order matters: the ribbon is defined, then loaded, and only then are there items to make
    // children for. If loading fails, no child window is created.
    m_settings->DefineRibbon(evidenceEnabled);
    if (!m_settings->LoadRibbon())
        return false;
    CreateChildren();
    return true;
}

// A slider's move goes to onSliderNotify, which may change the position shown.
void CRibbonCtrl::BindSliderNotify(wxSlider& slider, int id)
{
    // The reference to the slider stays valid because the handler is bound to that same slider and
    // goes with it.
    slider.Bind(wxEVT_SLIDER, [this, &slider, id](wxCommandEvent&) {
        int pos = slider.GetValue();
        if (onSliderNotify)
            onSliderNotify(id, pos);
        // If the receiver turns a position of 3 into 0, the thumb jumps back to 0. SetValue sends
        // no slider event, so this does not call the handler again.
        if (pos != slider.GetValue())
            slider.SetValue(pos);
    });
}

// Makes the widgets for the items of all tabs at once, not just the shown one; changing tabs
// merely shows and hides them. m_children is keyed by the address of the item, so the groups' item
// lists must not be rebuilt or moved while the map is in use.
void CRibbonCtrl::CreateChildren()
{
    for (const auto& tab : m_settings->Tabs())
        for (const auto& group : tab->groups)
            for (CRibbonItem& item : group->items) {
                if (!item.def || !RibbonHasRealChild(*item.def))
                    continue;
                wxWindow* w = nullptr;
                const int id = item.id;
                switch (item.def->kind) {
                case RibbonControlKind::ComboBox:
                    // This id gets a pure drop-down list with a hint, the others a combo box with
                    // an edit field. Both report a choice as kComboSelChange and both are item
                    // containers, so the later code treats them alike.
                    if (id == 40918) {
                        auto* choice = new wxChoice(this, wxID_ANY);
                        DrawHintWhileNothingChosen(*choice, LoadResString(kStrMapSourceHint));
                        choice->Bind(wxEVT_CHOICE, [this, id](wxCommandEvent&) {
                            if (onNotify)
                                onNotify(id, kComboSelChange);
                        });
                        w = choice;
                    } else {
                        auto* combo = new wxComboBox(this, wxID_ANY);
                        combo->Bind(wxEVT_COMBOBOX, [this, id](wxCommandEvent&) {
                            if (onNotify)
                                onNotify(id, kComboSelChange);
                        });
                        w = combo;
                    }
                    break;
                case RibbonControlKind::ScrollBar: {
                    // The range is 0 to 20 with a start at 8; UpdateCommandStates moves the slider
                    // once the target supplies a position.
                    auto* slider = new wxSlider(this, wxID_ANY, 8, 0, 20);
                    BindSliderNotify(*slider, id);
                    w = slider;
                    break;
                }
                case RibbonControlKind::CheckBox: {
                    auto* check = new wxCheckBox(this, wxID_ANY, wxString(RibbonShownCaption(item)));
                    // Starts greyed; PlaceChildren enables it according to the item when it is
                    // laid out.
                    check->Disable();
                    // The click just sends the command and leaves item.check as it is. The target
                    // reports the new state through SetCheck, and PlaceChildren brings the box in
                    // line with it.
                    check->Bind(wxEVT_CHECKBOX, [this, id](wxCommandEvent&) {
                        if (onCommand)
                            onCommand(id);
                    });
                    w = check;
                    break;
                }
                case RibbonControlKind::MarkupLabel: {
                    // Without auto-resizing the label keeps its width of 100 when the text
                    // changes. PlaceChildren wraps at the same 100 and sets the height, so the two
                    // numbers must stay equal.
                    auto* label = new wxStaticText(this, wxID_ANY, wxString(), wxDefaultPosition, wxSize(100, -1),
                                                   wxALIGN_CENTRE_HORIZONTAL | wxST_NO_AUTORESIZE);
                    label->SetFont(m_boldFont);
                    label->SetForegroundColour(wxColour(0x22, 0x2f, 0x5b));
                    w = label;
                    break;
                }
                default: break;
                }
                if (w) {
                    // Hidden until PlaceChildren finds its item in the layout, otherwise widgets
                    // of other tabs would show in a corner of the ribbon.
                    w->Hide();
                    m_children[&item] = w;
                }
            }
}

// The map is keyed by item, so an id needs a walk through it. The result is null for an unknown id
// and also for controls that are painted and have no window.
wxWindow* CRibbonCtrl::ChildOf(int id) const
{
    for (const auto& [item, w] : m_children)
        if (item->id == id)
            return w;
    return nullptr;
}

void CRibbonCtrl::SetRibbonState(int state, bool geoCodeSchemeSet)
{
    m_settings->SetRibbonState(state, geoCodeSchemeSet);
    Relayout();
}

void CRibbonCtrl::RefreshItems()
{
    Relayout();
}

// Returns false when the id is not a markup label, and true even if the text was already the same.
// No Relayout is needed, because the label's width is fixed: PlaceChildren works out the new
// height and hides the label if the text is empty.
bool CRibbonCtrl::SetLabelText(int id, const std::wstring& text)
{
    CRibbonItem* label = GetControl(id);
    if (!label || !label->def || label->def->kind != RibbonControlKind::MarkupLabel)
        return false;
    if (label->text != text) {
        label->text = text;
        PlaceChildren();
        Refresh(false);
    }
    return true;
}

void CRibbonCtrl::SetQuickAccess(std::vector<int> ids)
{
    m_quickAccess = std::move(ids);
    // emplace leaves a flag that is already known alone, so a disabled button stays disabled when
    // the list is set again. New ids start enabled until the next update says otherwise.
    for (int id : m_quickAccess)
        m_quickEnabled.emplace(id, true);
    Relayout();
}

void CRibbonCtrl::RemoveQuickAccess(int id)
{
    auto it = std::find(m_quickAccess.begin(), m_quickAccess.end(), id);
    if (it == m_quickAccess.end())
        return;
    m_quickAccess.erase(it);
    Relayout();
}

void CRibbonCtrl::ShowQuickAccess(bool show)
{
    if (m_showQuickAccess == show)
        return;
    m_showQuickAccess = show;
    Relayout();
}

void CRibbonCtrl::SetFileCaption(const std::wstring& caption)
{
    m_fileCaption = caption;
    Relayout();
}

// m_activeTab is the tab asked for and may not be the one shown; RibbonShownTab settles that from
// the present tabs. Code that needs the visible tab must call this and not read the field.
int CRibbonCtrl::ActiveTab() const { return RibbonShownTab(m_settings->Tabs(), m_activeTab); }

void CRibbonCtrl::SelectTab(int id)
{
    m_activeTab = id;
    Relayout();
}

void CRibbonCtrl::SetMinimized(bool minimized)
{
    if (m_minimized == minimized)
        return;
    // The flag has to change before Relayout, which reads it, and the minimum size before the
    // parents lay out, since their sizers take the new height from it: a single row when
    // minimized.
    m_minimized = minimized;
    ClosePopups();
    SetMinSize(wxSize(-1, minimized ? Metrics().RowHeight() : Metrics().Height()));
    Relayout();
    if (GetParent()) {
        GetParent()->Layout();
        if (wxWindow* top = wxGetTopLevelParent(this))
            top->Layout();
    }
}

void CRibbonCtrl::ClosePopups()
{
    if (m_popup) {
        CRibbonPopup* popup = m_popup;
        // Cleared before Dismiss, so that nothing run by the dismissal finds the same popup
        // through m_popup and closes it a second time.
        m_popup = nullptr;
        popup->Dismiss();
    }
}

// The one place where m_layout is rebuilt. A change to tabs, captions, quick access, width or the
// minimized state must end here, or painting and hit testing would use old rectangles.
void CRibbonCtrl::Relayout()
{
    // Hidden quick access is laid out as an empty list; m_quickAccess keeps its ids for when it is
    // shown again.
    const std::vector<int> quick = m_showQuickAccess ? m_quickAccess : std::vector<int>{};
    m_layout = LayOutRibbon(m_settings->Tabs(), m_activeTab, quick, m_fileCaption, GetClientSize().x, Metrics(),
                            m_minimized);
    // The hot spot carries a rectangle and an item of the old layout. It is dropped, and the next
    // mouse move finds the new one.
    m_hot = {};
    PlaceChildren();
    Refresh(false);
}

// Moves the real widgets onto their rectangles in m_layout and copies enabled, check and label
// text from the items. Items reached here are collected in shown; a child whose item is not among
// them, such as one on another tab, is hidden at the end. When minimized the set stays empty and
// all children are hidden.
void CRibbonCtrl::PlaceChildren()
{
    std::set<const CRibbonItem*> shown;
    if (!m_minimized)
        for (const RibbonGroupBox& g : m_layout.groups)
            for (const RibbonControlBox& c : g.controls) {
                auto it = m_children.find(c.item);
                if (it == m_children.end())
                    continue;
                wxWindow* w = it->second;
                wxRect rc = RibbonWxRect(c.rc);
                if (c.item->def->kind == RibbonControlKind::ComboBox) {
                    const int box = RibbonComboWidth(c.item->id, m_touch);
                    const int caption = RibbonComboCaptionWidth(*c.item, c, box);
                    // The box sits at the right end and its caption before it: a place at x 10,
                    // 260 wide, with a box of 200 puts the caption at 10 and the box at 70.
                    rc = wxRect(rc.x + caption, rc.y, box, rc.height);
                } else if (c.item->def->kind == RibbonControlKind::ScrollBar) {
                    // The toolkit's slider draws nothing in less than its own height.
                    const int h = std::max(rc.height, w->GetBestSize().y);
                    // h is at least the row's height, so the slider may stick out evenly above and
                    // below: a row at y 50, 22 high, with a slider needing 34 gives y 44.
                    rc = wxRect(rc.x, rc.y + (rc.height - h) / 2, rc.width, h);
                } else if (c.item->def->kind == RibbonControlKind::MarkupLabel) {
                    auto* label = static_cast<wxStaticText*>(w);
                    label->SetLabelText(wxString(c.item->text)); // plain text
                    // Wrap puts line breaks into the label itself, so the text is set anew from
                    // the item before each wrap. The height can only be asked for afterwards.
                    label->Wrap(100);
                    const int h = label->GetBestSize().y;
                    rc = wxRect(rc.x, rc.y + (rc.height - h) / 2, 100, h);
                    if (c.item->text.empty())
                        continue; // hidden while it has no text
                }
                w->SetSize(rc);
                // A label is no command: its text is never greyed.
                w->Enable(c.item->def->kind == RibbonControlKind::MarkupLabel || c.item->enabled);
                // check is an int, and any value but 0 ticks the box.
                if (auto* check = dynamic_cast<wxCheckBox*>(w); check && check->GetValue() != (c.item->check != 0))
                    check->SetValue(c.item->check != 0);
                shown.insert(c.item);
            }
    // Done after the placing, so that a child appears at its final position and not first at its
    // old one.
    for (const auto& [item, w] : m_children)
        w->Show(shown.count(item) > 0);
}

void CRibbonCtrl::OnSize(wxSizeEvent& event)
{
    event.Skip();
    // The layout depends on the client width, so each resize computes it again.
    Relayout();
}

// ---- drawing ------------------------------------------------------------------------

void CRibbonCtrl::DrawGroups(wxDC& dc, const std::vector<RibbonGroupBox>& groups, const CRibbonItem* hot,
                             const CRibbonItem* pressed)
{
    // Serves both the ribbon and its popups, so the hot and pressed items come in as arguments,
    // with null for none; the boxes must be in the coordinates of the window behind dc.
    const RibbonMetrics m = Metrics();
    dc.SetFont(m_font);
    for (const RibbonGroupBox& g : groups) {
        const wxRect grc = RibbonWxRect(g.rc);
        // Group caption and the line at its right.
        dc.SetPen(wxPen(kRibbonBorder));
        // GetRight is the last pixel inside the rectangle, so the line stands just outside it: a
        // group at x 4, 100 wide, has it at 104.
        dc.DrawLine(grc.GetRight() + 1, grc.y + 4, grc.GetRight() + 1, grc.GetBottom() - 2);
        for (int s : g.separators)
            dc.DrawLine(s, grc.y + 6, s, grc.y + m.BodyHeight() - 6);
        dc.SetTextForeground(kRibbonCaptionGrey);
        const wxRect cap = RibbonWxRect(g.caption);
        if (g.level == RibbonGroupLevel::Collapsed) {
            // One button: the group icon above the caption.
            const wxRect body(grc.x, grc.y, grc.width, m.BodyHeight());
            // A collapsed group shows no control that could be hot, so its highlight comes from
            // the ribbon's own m_hot, compared by group.
            if (hot == nullptr && m_hot.what == Hit::What::Collapsed && m_hot.group == g.group) {
                dc.SetBrush(wxBrush(kRibbonHot));
                dc.SetPen(*wxTRANSPARENT_PEN);
                dc.DrawRectangle(wxRect(body).Deflate(2));
            }
            DrawBundleIcon(dc, m_images.GetBundle(g.group->groupId, 0), m.LargeIcon(),
                           body.x + (body.width - m.LargeIcon()) / 2, body.y + 6);
            auto [l1, l2] = SplitRibbonCaption(StripRibbonAmpersands(g.group->caption), m.measure);
            dc.SetTextForeground(*wxBLACK);
            dc.DrawLabel(wxString(l1), wxRect(body.x, body.y + m.LargeIcon() + 8, body.width, m.fontHeight + 4),
                         wxALIGN_CENTRE_HORIZONTAL);
            // The arrow goes on the second line even when the caption fits on the first and that
            // line is otherwise empty.
            dc.DrawLabel(wxString(l2 + L" \u25BE"),
                         wxRect(body.x, body.y + m.LargeIcon() + 8 + m.fontHeight + 4, body.width, m.fontHeight + 4),
                         wxALIGN_CENTRE_HORIZONTAL);
            dc.SetTextForeground(kRibbonCaptionGrey);
        }
        dc.DrawLabel(wxString(StripRibbonAmpersands(g.group->caption)), cap, wxALIGN_CENTRE);
        for (const RibbonControlBox& c : g.controls) {
            const CRibbonItem& item = *c.item;
            const wxRect rc = RibbonWxRect(c.rc);
            // A combo box is let through although it has a child, because its caption is painted
            // here beside the widget.
            if (m_children.count(&item) && item.def->kind != RibbonControlKind::ComboBox)
                continue; // a real child draws itself
            const bool enabled = item.enabled;
            // Pressed or checked wins over hot, so a checked button keeps its look under the
            // mouse. A disabled item gets neither.
            if (enabled && (&item == pressed || item.check)) {
                dc.SetBrush(wxBrush(kRibbonPressed));
                dc.SetPen(wxPen(kRibbonPressed.ChangeLightness(85)));
                dc.DrawRectangle(rc);
            } else if (enabled && &item == hot) {
                dc.SetBrush(wxBrush(kRibbonHot));
                dc.SetPen(*wxTRANSPARENT_PEN);
                dc.DrawRectangle(rc);
            }
            dc.SetTextForeground(enabled ? *wxBLACK : kRibbonDisabledText);
            const std::wstring caption = RibbonShownCaption(item);
            const bool arrow = item.def->kind == RibbonControlKind::Popup || item.def->kind == RibbonControlKind::SliderPopup;
            if (item.def->kind == RibbonControlKind::ComboBox) {
                const int box = RibbonComboWidth(item.id, m_touch);
                const int capW = RibbonComboCaptionWidth(item, c, box);
                if (capW > 0)
                    dc.DrawLabel(wxString(caption), wxRect(rc.x, rc.y, capW, rc.height), wxALIGN_CENTRE_VERTICAL);
                continue;
            }
            if (c.large) {
                const int icon = m.LargeIcon();
                // The bundle's second argument is 0 for an enabled item and 1 for a disabled one,
                // here and for small icons and quick access.
                DrawBundleIcon(dc, m_images.GetBundle(uint32_t(item.id), enabled ? 0 : 1), icon,
                               rc.x + (rc.width - icon) / 2, rc.y + 3);
                // Two caption lines follow the icon: with the top at 0, an icon of 32 and a font
                // height of 12 they start at 38 and 53.
                const int ty = rc.y + icon + 6;
                dc.DrawLabel(wxString(c.line1), wxRect(rc.x, ty, rc.width, m.fontHeight + 3), wxALIGN_CENTRE_HORIZONTAL);
                dc.DrawLabel(wxString(c.line2 + (arrow ? L" \u25BE" : L"")),
                             wxRect(rc.x, ty + m.fontHeight + 3, rc.width, m.fontHeight + 3), wxALIGN_CENTRE_HORIZONTAL);
                continue;
            }
            // With an icon of 16 in a control at x 0 the caption starts at 24; without an icon it
            // starts at 4.
            int x = rc.x + 4;
            const int icon = m.SmallIcon();
            if (!item.def->noIcon) {
                DrawBundleIcon(dc, m_images.GetBundle(uint32_t(item.id), enabled ? 0 : 1), icon, x,
                               rc.y + (rc.height - icon) / 2);
                x += icon + 4;
            }
            // A control without an icon shows its caption even where the layout has dropped
            // captions, or it would be blank. With just an icon left, the arrow still marks the
            // ones that open something.
            if (c.showCaption || item.def->noIcon) {
                wxRect trc(x, rc.y, rc.GetRight() - x, rc.height);
                dc.DrawLabel(wxString(caption + (arrow ? L" \u25BE" : L"")), trc, wxALIGN_CENTRE_VERTICAL);
            } else if (arrow) {
                dc.DrawLabel(wxString(L"\u25BE"), wxRect(x, rc.y, rc.GetRight() - x, rc.height), wxALIGN_CENTRE_VERTICAL);
            }
        }
    }
}

void CRibbonCtrl::OnPaint(wxPaintEvent&)
{
    wxAutoBufferedPaintDC dc(this);
    const wxSize size = GetClientSize();
    const RibbonMetrics m = Metrics();
    dc.SetBackground(wxBrush(kRibbonBackground));
    dc.Clear();
    dc.SetFont(m_font);
    // File button.
    const wxRect file = RibbonWxRect(m_layout.fileButton);
    dc.SetBrush(wxBrush(m_hot.what == Hit::What::File ? kRibbonFileBlue.ChangeLightness(120) : kRibbonFileBlue));
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.DrawRectangle(file);
    dc.SetTextForeground(*wxWHITE);
    dc.DrawLabel(wxString(StripRibbonAmpersands(m_fileCaption)), file, wxALIGN_CENTRE);
    // Quick access buttons.
    for (const auto& [id, r] : m_layout.quickAccess) {
        const wxRect rc = RibbonWxRect(r);
        const bool enabled = IsQuickAccessEnabled(id);
        // The transparent pen set for the File button still holds here, so this highlight has no
        // outline.
        if (enabled && m_hot.what == Hit::What::Quick && m_hot.id == id) {
            dc.SetBrush(wxBrush(kRibbonHot));
            dc.DrawRectangle(rc);
        }
        DrawBundleIcon(dc, m_images.GetBundle(uint32_t(id), enabled ? 0 : 1), m.SmallIcon(), rc.x + 4, rc.y + 4);
    }
    // Tabs.
    const int active = ActiveTab();
    for (const RibbonTabBox& t : m_layout.tabs) {
        const wxRect rc = RibbonWxRect(t.rc);
        // With no body to belong to, a minimized ribbon does not draw its active tab as open; it
        // can then take the hot look like the others and is told apart by its blue caption.
        if (t.tab->id == active && !m_minimized) {
            dc.SetBrush(wxBrush(kRibbonBody));
            dc.SetPen(wxPen(kRibbonBorder));
            // Shifted down by 2 at full height, so it reaches 2 pixels past its rectangle, while a
            // hot tab stops at the edge.
            dc.DrawRectangle(rc.x, rc.y + 2, rc.width, rc.height);
        } else if (m_hot.what == Hit::What::Tab && m_hot.id == t.tab->id) {
            dc.SetBrush(wxBrush(kRibbonHot));
            dc.SetPen(*wxTRANSPARENT_PEN);
            dc.DrawRectangle(rc.x, rc.y + 2, rc.width, rc.height - 2);
        }
        dc.SetTextForeground(t.tab->id == active ? kRibbonFileBlue : *wxBLACK);
        dc.DrawLabel(wxString(t.tab->caption), rc, wxALIGN_CENTRE);
    }
    if (m_minimized)
        return;
    // The body.
    const int top = m.RowHeight();
    dc.SetBrush(wxBrush(kRibbonBody));
    dc.SetPen(wxPen(kRibbonBorder));
    // One pixel wider than the window on both sides, which puts the side borders out of sight.
    dc.DrawRectangle(-1, top, size.x + 2, size.y - top);
    // Presses on tabs, quick access buttons and the File button have no pressed look; just a
    // control's item is handed on.
    const CRibbonItem* pressed = m_pressed.what == Hit::What::Control ? m_pressed.item : nullptr;
    DrawGroups(dc, m_layout.groups, m_hot.what == Hit::What::Control ? m_hot.item : nullptr, pressed);
}

// ---- input --------------------------------------------------------------------------

CRibbonCtrl::Hit CRibbonCtrl::HitTest(const wxPoint& pt) const
{
    // Takes client coordinates and returns the first match in the order File button, quick access,
    // tabs, groups. A point on none of them leaves what at None. The rectangle is copied from the
    // present layout and loses its meaning at the next Relayout.
    Hit hit;
    if (RibbonWxRect(m_layout.fileButton).Contains(pt)) {
        hit.what = Hit::What::File;
        hit.id = kFileButtonId;
        hit.rc = RibbonWxRect(m_layout.fileButton);
        return hit;
    }
    for (const auto& [id, r] : m_layout.quickAccess)
        if (RibbonWxRect(r).Contains(pt)) {
            hit.what = Hit::What::Quick;
            hit.id = id;
            hit.rc = RibbonWxRect(r);
            return hit;
        }
    for (const RibbonTabBox& t : m_layout.tabs)
        if (RibbonWxRect(t.rc).Contains(pt)) {
            hit.what = Hit::What::Tab;
            hit.id = t.tab->id;
            hit.rc = RibbonWxRect(t.rc);
            return hit;
        }
    // The layout holds the tab's groups even when minimized, for the popup in OnLeftUp, so without
    // this return the mouse would hit controls that are not drawn.
    if (m_minimized)
        return hit;
    for (const RibbonGroupBox& g : m_layout.groups) {
        // A collapsed group answers as one button, and this is tested before its controls.
        if (g.level == RibbonGroupLevel::Collapsed && RibbonWxRect(g.rc).Contains(pt)) {
            hit.what = Hit::What::Collapsed;
            hit.group = g.group;
            hit.id = int(g.group->groupId);
            hit.rc = RibbonWxRect(g.rc);
            return hit;
        }
        for (const RibbonControlBox& c : g.controls)
            if (RibbonWxRect(c.rc).Contains(pt)) {
                hit.what = Hit::What::Control;
                hit.item = c.item;
                hit.id = c.item->id;
                hit.rc = RibbonWxRect(c.rc);
                return hit;
            }
    }
    return hit;
}

void CRibbonCtrl::UpdateToolTip(const CRibbonItem* item, int quickId)
{
    std::wstring tip;
    // An item takes precedence over a quick access id; with neither, the tip is removed. The
    // description goes on a second line and is left out when it merely repeats the caption.
    if (item) {
        tip = RibbonShownCaption(*item);
        if (!item->description.empty() && item->description != item->caption)
            tip += L"\n" + item->description;
    } else if (quickId) {
        std::wstring description, caption;
        const std::wstring s = LoadResString(uint32_t(quickId));
        const size_t nl = s.find(L'\n');
        caption = StripRibbonAmpersands(CommandStringCaption(s));
        description = QuickAccessDescription(quickId);
        // A description supplied by the target wins. Otherwise the resource string's part before
        // the line break serves: "Opens a file\nOpen" gives "Opens a file". A string without a
        // break has no description.
        if (description.empty())
            description = nl == std::wstring::npos ? std::wstring() : s.substr(0, nl);
        tip = caption + (description.empty() ? L"" : L"\n" + description);
    }
    if (tip.empty())
        UnsetToolTip();
    else if (!GetToolTip() || GetToolTip()->GetTip() != wxString(tip))
        SetToolTip(wxString(tip));
}

void CRibbonCtrl::OnMotion(wxMouseEvent& event)
{
    const Hit hit = HitTest(event.GetPosition());
    // The group needs no test of its own, since a collapsed group's id is its groupId. Moves
    // within the same target end here without a repaint.
    if (hit.what != m_hot.what || hit.id != m_hot.id || hit.item != m_hot.item) {
        m_hot = hit;
        // The File button tells its caption and description as a quick access button does.
        const bool command = hit.what == Hit::What::Quick || hit.what == Hit::What::File;
        UpdateToolTip(hit.what == Hit::What::Control ? hit.item : nullptr, command ? hit.id : 0);
        Refresh(false);
    }
}

void CRibbonCtrl::OnLeave(wxMouseEvent&)
{
    if (m_hot.what != Hit::What::None) {
        m_hot = {};
        Refresh(false);
    }
}

void CRibbonCtrl::OnLeftDown(wxMouseEvent& event)
{
    m_pressed = HitTest(event.GetPosition());
    // Only controls are painted as pressed, so other targets need no repaint.
    if (m_pressed.what == Hit::What::Control)
        Refresh(false);
}

void CRibbonCtrl::OnLeftUp(wxMouseEvent& event)
{
    const Hit down = m_pressed;
    // Cleared before anything is run, so the repaint shows no pressed button and a command that
    // opens a window leaves no old press behind.
    m_pressed = {};
    const Hit up = HitTest(event.GetPosition());
    Refresh(false);
    // A click counts if press and release meet the same target; dragging off a button before
    // letting go cancels it. Two misses are equal as well, and they fall through to the switch's
    // default.
    if (up.what != down.what || up.id != down.id || up.item != down.item)
        return;
    switch (up.what) {
    case Hit::What::File:
        if (onFileButton)
            onFileButton();
        break;
    case Hit::What::Quick:
        if (IsQuickAccessEnabled(up.id) && onCommand)
            onCommand(up.id);
        break;
    case Hit::What::Tab:
        m_activeTab = up.id;
        // Must come before the groups are gathered, as it puts the clicked tab's groups into
        // m_layout. up is a copy and survives the rebuild.
        Relayout();
        if (m_minimized) {
            std::vector<RibbonGroup*> groups;
            for (const RibbonGroupBox& g : m_layout.groups)
                groups.push_back(g.group);
            // The rectangle only serves to place the popup at the left edge right below the tab
            // row: for a row of 28, GetBottom is 27 and the popup starts at 28.
            ShowGroupPopup(groups, wxRect(0, 0, 0, Metrics().RowHeight()));
        }
        break;
    case Hit::What::Collapsed: ShowGroupPopup({up.group}, up.rc); break;
    case Hit::What::Control:
        if (up.item && up.item->enabled)
            ActivateItem(*up.item, up.rc);
        break;
    default: break;
    }
}

void CRibbonCtrl::OnLeftDouble(wxMouseEvent& event)
{
    const Hit hit = HitTest(event.GetPosition());
    if (hit.what == Hit::What::Tab) {
        // m_pressed is still empty from the first click's release, so the release after the double
        // click matches nothing and does not select the tab again. SetMinimized also closes a
        // popup which that first click may have opened.
        SetMinimized(!m_minimized);
        return;
    }
    // The toolkit sends a double click in place of the second press. Without this call, quick
    // repeated clicks on a button would lose every second one.
    OnLeftDown(event);
}

// Runs painted controls; combo boxes, sliders and check boxes report through the handlers bound in
// CreateChildren and are ignored here. enabled is not tested, so callers must do that first. place
// is in the ribbon's client coordinates.
void CRibbonCtrl::ActivateItem(CRibbonItem& item, const wxRect& place)
{
    if (!item.def)
        return;
    switch (item.def->kind) {
    case RibbonControlKind::Popup: ShowMenuPopup(item.id, place); break;
    case RibbonControlKind::SliderPopup: ShowSliderPopup(place); break;
    case RibbonControlKind::Button:
        if (onCommand)
            onCommand(item.id);
        break;
    default: break;
    }
}

void CRibbonCtrl::ShowGroupPopup(const std::vector<RibbonGroup*>& groups, const wxRect& below)
{
    ClosePopups();
    auto* popup = new CRibbonPopup(*this);
    // The groups are laid out before Position, because the popup needs its final size to be placed
    // on the screen.
    popup->ShowGroups(groups);
    m_popup = popup;
    popup->Position(ClientToScreen(wxPoint(below.x, below.GetBottom() + 1)), wxSize(0, 0));
    popup->Popup();
}

// The caller owns the menu returned, which may be null. The callback supplies the icon for a
// command in it.
wxMenu* CRibbonCtrl::LoadPopupMenu(int id) const
{
    return LoadMenu(id, [this](uint32_t command) { return m_images.GetBundle(command, 0); });
}

void CRibbonCtrl::ShowMenuPopup(int id, const wxRect& below)
{
    ClosePopups();
    // The menu belongs to no menu bar that would delete it, so it is freed when this function
    // ends. Without a menu or a target nothing is shown.
    std::unique_ptr<wxMenu> menu(LoadPopupMenu(id));
    if (!menu || !m_target)
        return;
    // The chosen command runs through the target (refused while busy).
    TrackPopupMenu(*menu, wxPoint(below.x, below.GetBottom() + 1), *this, *m_target);
}

void CRibbonCtrl::ShowSliderPopup(const wxRect& below)
{
    ClosePopups();
    auto* popup = new CRibbonPopup(*this);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    // A row holds the string id of the label and then the command id of the slider, so 40598 names
    // slider 40513. The label also takes its icon from the slider's id.
    const int rows[][3] = {{40598, 40513}, {40599, 40514}, {40600, 40515}};
    for (const auto& row : rows) {
        const int labelId = row[0], sliderId = row[1];
        sizer->Add(new Ribbon::Label(popup, sliderId, LoadResString(uint32_t(labelId)), &m_images, wxSize(200, 22)), 0,
                   wxLEFT | wxRIGHT | wxTOP, 4);
        auto* slider = new wxSlider(popup, wxID_ANY, 0, -100, 100, wxDefaultPosition, wxSize(200, -1));
        slider->SetName(wxString::Format("slider%d", sliderId));
        // The receiver gives the position the slider starts at and whether it is enabled.
        if (m_target) {
            CRibbonCmdUIBase ui{UINT(sliderId)};
            ui.DoUpdate(m_target, false);
            // A position outside the range is held at its end, so 150 becomes 100. If the target
            // gives no position, the slider stays at 0, and if it says nothing about enabling, it
            // stays enabled.
            if (ui.posSet)
                slider->SetValue(std::clamp(ui.pos, -100, 100));
            if (ui.m_bEnableChanged)
                slider->Enable(ui.m_enabled);
        }
        BindSliderNotify(*slider, sliderId);
        sizer->Add(slider, 0, wxLEFT | wxRIGHT | wxBOTTOM, 4);
    }
    // Replaces the paint style set by the constructor: this popup has no paint handler, so the
    // system must fill its background, in the white that the labels also use.
    popup->SetBackgroundStyle(wxBG_STYLE_SYSTEM);
    popup->SetBackgroundColour(*wxWHITE);
    popup->SetSizerAndFit(sizer);
    m_popup = popup;
    popup->Position(ClientToScreen(wxPoint(below.x, below.GetBottom() + 1)), wxSize(0, 0));
    popup->Popup();
}

// ---- updates ------------------------------------------------------------------------

std::wstring CRibbonCtrl::QuickAccessDescription(int id) const
{
    auto it = m_quickDescription.find(id);
    // Empty until the target has given a description; UpdateToolTip then falls back to the
    // resource string.
    return it == m_quickDescription.end() ? std::wstring() : it->second;
}

bool CRibbonCtrl::IsQuickAccessEnabled(int id) const
{
    auto it = m_quickEnabled.find(id);
    // An id without a recorded state counts as enabled.
    return it == m_quickEnabled.end() || it->second;
}

// Asks the target for the state of what is in the present layout. Items of other tabs keep their
// last state until their tab is shown and the next update comes.
void CRibbonCtrl::UpdateCommandStates()
{
    if (!m_target)
        return;
    bool changed = false, captionChanged = false;
    for (const RibbonGroupBox& g : m_layout.groups)
        for (const RibbonControlBox& c : g.controls) {
            auto child = m_children.find(c.item);
            // The cast to the common base serves both the drop-down list and the combo box, so
            // FillComboBox need not know which it fills.
            wxItemContainer* combo = child != m_children.end() && c.item->def->kind == RibbonControlKind::ComboBox
                                         ? dynamic_cast<wxItemContainer*>(child->second)
                                         : nullptr;
            CRibbonCmdUI ui(UINT(c.item->id), c.item, nullptr, nullptr, combo);
            ui.DoUpdate(m_target, true);
            changed |= ui.changed;
            captionChanged |= ui.captionChanged;
            // A slider's position comes from its update.
            if (auto* slider = child != m_children.end() ? dynamic_cast<wxSlider*>(child->second) : nullptr;
                slider && ui.posSet && slider->GetValue() != ui.pos)
                slider->SetValue(ui.pos);
        }
    for (const auto& [id, rc] : m_layout.quickAccess) {
        // SetQuickAccess has already made an entry for the id. The reference lets the update write
        // straight into the map.
        bool& enabled = m_quickEnabled[id];
        CRibbonCmdUI ui(UINT(id), nullptr, &enabled, &m_quickDescription[id]);
        ui.DoUpdate(m_target, true);
        changed |= ui.changed;
    }
    // Held back until both loops are done, because Relayout replaces the m_layout they walk
    // through. A new caption can change widths and needs the full layout; for other changes it is
    // enough to place the children and repaint.
    if (captionChanged) {
        Relayout();
    } else if (changed) {
        PlaceChildren();
        Refresh(false);
    }
}

// Gives the number stored with the chosen entry, not its index. data is written only when the
// result is true; an unknown id, or a box with nothing chosen, gives false and leaves it alone.
bool CRibbonCtrl::ComboSelection(int id, int& data) const
{
    for (const auto& [item, w] : m_children) {
        if (item->id != id || item->def->kind != RibbonControlKind::ComboBox)
            continue;
        const auto* combo = dynamic_cast<const wxItemContainer*>(w);
        const int index = combo ? combo->GetSelection() : wxNOT_FOUND;
        if (index == wxNOT_FOUND)
            return false;
        data = int(reinterpret_cast<intptr_t>(combo->GetClientData(unsigned(index))));
        return true;
    }
    return false;
}

// A ribbon that is not on the screen is not updated; it catches up at the first pass after it is
// shown.
void CRibbonCtrl::OnUpdateUi(wxUpdateUIEvent&)
{
    // The frame's update pass reaches the ribbon as its own update event.
    if (IsShownOnScreen())
        UpdateCommandStates();
}

// ---- places -------------------------------------------------------------------------

wxRect CRibbonCtrl::ControlRect(int id) const
{
    // The layout still lists groups when minimized, but they are not visible, so the answer is an
    // empty rectangle, as for a control of another tab.
    if (m_minimized)
        return {};
    for (const RibbonGroupBox& g : m_layout.groups)
        for (const RibbonControlBox& c : g.controls)
            if (c.item->id == id)
                return RibbonWxRect(c.rc);
    return {};
}

// Tabs stay visible when minimized, so unlike ControlRect this needs no test for it. An unknown id
// gives an empty rectangle.
wxRect CRibbonCtrl::TabRect(int id) const
{
    for (const RibbonTabBox& t : m_layout.tabs)
        if (t.tab->id == id)
            return RibbonWxRect(t.rc);
    return {};
}

wxRect CRibbonCtrl::QuickAccessRect(int id) const
{
    for (const auto& [qid, r] : m_layout.quickAccess)
        if (qid == id)
            return RibbonWxRect(r);
    return {};
}

wxRect CRibbonCtrl::FileButtonRect() const { return RibbonWxRect(m_layout.fileButton); }

// ---- kRibbonBar ---------------------------------------------------------------------

BEGIN_MESSAGE_MAP(kRibbonBar, CMsgTarget)
    ON_MESSAGE(kRibbonBar::kClosePopups, OnClosePopups)
END_MESSAGE_MAP()

LRESULT kRibbonBar::OnClosePopups(WPARAM, LPARAM)
{
    ClosePopups();
    return 0;
}

// ---- Ribbon::Label ------------------------------------------------------------------

Ribbon::Label::Label(wxWindow* parent, int commandId, const std::wstring& caption, CIconRegistry* images,
                     const wxSize& size)
    : wxWindow(parent, wxID_ANY, wxDefaultPosition, size), m_commandId(commandId), m_caption(caption), m_images(images)
{
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    // The minimum keeps the sizer from squeezing the label below the size it was made with.
    SetMinSize(size);
    Bind(wxEVT_PAINT, &Label::OnPaint, this);
}

void Ribbon::Label::OnPaint(wxPaintEvent&)
{
    wxAutoBufferedPaintDC dc(this);
    const wxSize size = GetClientSize();
    dc.SetBackground(*wxWHITE_BRUSH);
    dc.Clear();
    dc.SetTextForeground(*wxBLACK);
    dc.SetFont(GetFont());
    // The registry may be null. The caption then stays at 32 without an icon, in line with labels
    // that have one.
    if (m_images)
        DrawBundleIcon(dc, m_images->GetBundle(uint32_t(m_commandId), 0), 16, 8, size.y / 2 - 8);
    // The caption starts at 32, after 8 of margin, the icon's 16 and a gap of 8: a label 200 wide
    // leaves 168 for it, one narrower than 32 leaves 0.
    const int w = std::max(size.x - 32, 0);
    // Ellipsize measures with the font selected in dc, so SetFont has to come before it.
    const wxString text = wxControl::Ellipsize(wxString(m_caption), dc, wxELLIPSIZE_END, w);
    dc.DrawLabel(text, wxRect(32, 0, w, size.y), wxALIGN_CENTRE_VERTICAL);
}

} // namespace ui
