/*
 * Builds an attribute panel for the selected shapes from a text definition and turns what the user
 * does in it into commands on the drawing. The constructor gathers the selection, the definition
 * and the units; OnInitDialog then chooses the rows for the selected classes, creates the controls
 * and fills them through RefreshControls and RefreshDimensions. Input returns by three routes:
 * control events go to OnControl and OnTextChanged, spin and menu commands to OnCmdMsg, and
 * picker, dimension and refresh messages to WindowProc. Attribute commands leave through Send,
 * which looks the shapes up again afterwards, so a shape pointer taken before a command must be
 * fetched anew after it. Controls are addressed by template id, and the ids listed in m_controlIds
 * decide what a refresh visits.
 */
#include "ui/propbar/propbar_panel.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include <wx/busyinfo.h>
#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/dcclient.h>
#include <wx/listctrl.h>
#include <wx/menu.h>
#include <wx/settings.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/tglbtn.h>
#include <wx/toplevel.h>
#include <wx/utils.h>

#include <gtk/gtk.h>

#include "core/res_string.h"
#include "core/text_util.h"
#include "core/vi_color.h"
#include "drawing/drawing.h"
#include "figures/outline_stripe.h"
#include "lines/free_stripe.h"
#include "lines/ln_wrap.h"
#include "lines/r_symb.h"
#include "shapes/dgm_scale.h"
#include "shapes/drawing_context.h"
#include "shapes/events.h"
#include "shapes/handles.h"
#include "shapes/shape.h"
#include "shapes/style.h"
#include "streets/street.h"
#include "streets/street_components.h"
#include "structures/circuit.h"
#include "structures/structure.h"
#include "structures/wall_elements.h"
#include "ui/base/menus.h"
#include "ui/base/edit_limit.h"
#include "ui/base/small_controls.h"
#include "ui/base/task_dialog.h"
#include "ui/frame/frame_common.h"
#include "ui/propbar/core/propbar_commands.h"
#include "ui/propbar/core/propbar_controls.h"
#include "ui/propbar/propbar_width_dialog.h"
#include "ui/spelling/spell_edit.h"

namespace ui {

namespace {
using PropBarKind = propbar::ControlKind;
using propbar::PropBarCommand;

constexpr uint32_t kPropBarErrorIcon = 0x10;
constexpr uint32_t kStrDimensionForm = 5492, kStrFontSizeForm = 5494, kStrSmallWidthForm = 5498;
constexpr uint16_t kPropSceneTypeId = 82;

// The sources and runners are function-local statics, shared by all panels and created on first
// use, so they can be set at any time before a panel exists. They start out empty. Calling an
// empty std::function throws, which is why users test them first.
std::function<std::wstring()>& PropBarDefinitionSource()
{
    static std::function<std::wstring()> source;
    return source;
}
// Without a source, the measurement system comes from DgmScale::UserIsMetric. It is asked in the
// constructor and again in RefreshDimensions, which is how a change of units is noticed.
std::function<bool()>& PropBarMetricSource()
{
    static std::function<bool()> source;
    return source;
}
// When set, this takes the place of TrackPopupMenu in RunPopup, and its result becomes the result
// of RunPopup.
std::function<int(wxMenu&, wxWindow&, CCmdTarget&)>& PropBarPopupRunner()
{
    static std::function<int(wxMenu&, wxWindow&, CCmdTarget&)> runner;
    return runner;
}
// When set, this takes the place of the modal run in EditElementLength. A result of 1 means the
// width is to be applied; other results leave the shapes as they are.
std::function<int(CDlgWidth&, wxWindow*)>& PropBarWidthRunner()
{
    static std::function<int(CDlgWidth&, wxWindow*)> runner;
    return runner;
}

constexpr int kDividerMenu = 2523;
// Divider menu commands and the types they stand for.
constexpr struct {
    // The commands do not run in the order of the types, so both directions need this table: 33010
    // stands for type 2 and 33011 for type 0.
    int command, type;
} kDividerCommands[] = {{33013, 1}, {33010, 2}, {33012, 3}, {33011, 0}};

// The values over the selected shapes of one kind, rounded half toward zero: the first
// one's value; false when none or they differ.
template <class T, class Fn>
bool CommonRounded(const std::vector<kShape*>& shapes, int32_t& out, Fn value)
{
    // A separate flag is needed because 0 is a possible value: it tells "nothing found yet" from
    // "the first value was 0".
    bool any = false;
    out = 0;
    for (kShape* s : shapes)
        if (auto* t = dynamic_cast<T*>(s)) {
            // Values are compared after rounding, so lengths of 10.2 and 10.4 both become 10 and
            // count as common. Shapes of other classes are skipped and do not spoil the result.
            const int32_t v = RoundHalfTowardZero(value(*t));
            // On a difference the output still holds the first value, so callers must go by the
            // returned flag and not by the number.
            if (any && v != out)
                return false;
            out = v;
            any = true;
        }
    return any;
}

// Pixel metrics of the panel: its dialog units, the pane font's text widths.
class PropBarWxMeasurer : public propbar::PropBarMeasurer {
public:
    PropBarWxMeasurer(wxWindow* panel, const DialogBaseUnits& units, const wxFont& font)
        : m_dc(panel), m_units(units)
    {
        // Text has to be measured in the font the controls will get, otherwise labels would be cut
        // off or rows would wrap in the wrong place. Without a usable pane font the panel's own is
        // taken, as OnInitDialog then leaves the fonts alone too.
        if (font.IsOk())
            m_dc.SetFont(font);
        else
            m_dc.SetFont(panel->GetFont());
        m_systemX = MeasureBaseUnits(wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT)).x;
        // GetMetric answers -1 for a metric the platform does not know, so the width is held at 12
        // or more.
        m_scrollBar = std::max(12, wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, panel));
        m_touch = IsTouchScreen() != 0;
    }
    DialogBaseUnits PanelUnits() const override { return m_units; }
    int SystemBaseUnitX() const override { return m_systemX; }
    bool TextWidth(const std::wstring& text, int& width) const override
    {
        width = m_dc.GetTextExtent(wxString(text)).x;
        return true;
    }
    int ScrollBarWidth() const override { return m_scrollBar; }
    bool Touch() const override { return m_touch; }

private:
    mutable wxClientDC m_dc;
    DialogBaseUnits m_units;
    int m_systemX = 6, m_scrollBar = 17;
    bool m_touch = false;
};

wxRect PropBarWxRect(const RECT& r)
{
    // Sizes are held at 1 or more. An item without a control is given an empty rectangle at the
    // cursor, which becomes 1 by 1 here, because wx reads a size of -1 as "choose a default".
    return wxRect(r.left, r.top, std::max<int>(1, r.right - r.left), std::max<int>(1, r.bottom - r.top));
}

// Toolkit labels sit at the top of their box; the panel's value labels in its middle.
void CentreLabelVertically(wxStaticText* label)
{
    // Alignment is set on the GTK widget itself. A null label and a widget that is no GtkLabel are
    // both passed over.
    if (auto* widget = label ? static_cast<GtkWidget*>(label->GetHandle()) : nullptr; widget && GTK_IS_LABEL(widget))
        gtk_label_set_yalign(GTK_LABEL(widget), 0.5f);
}

bool IsSmallLengthEdit(int id)
{
    // These edits share one path, ApplySmallLength, both when they lose the focus and when they
    // are spun. The text height edit 4683 also has a spinner but is handled by ApplyTextHeight, so
    // it is missing here on purpose of the callers, which test for it separately.
    return id == 4228 || id == 4078 || id == 40711 || id == 40746 || id == 40724;
}

// The edit of a spin command and its step kind (0: not a spin command).
struct PropBarSpinCommand {
    // Zero marks a command that is no spin command; OnCmdMsg tests this field before it uses the
    // direction.
    int edit = 0;
    bool up = false;
};
PropBarSpinCommand SpinCommandOf(int id)
{
    // Each edit has one command for up and one for down. A new spin edit needs its pair here, and
    // its edit id in IsSmallLengthEdit unless it gets a path of its own as 4683 has.
    switch (id) {
    case 4231: return {4228, true};
    case 4230: return {4228, false};
    case 4493: return {4078, true};
    case 4494: return {4078, false};
    case 40712: return {40711, true};
    case 40713: return {40711, false};
    case 40747: return {40746, true};
    case 40748: return {40746, false};
    case 40725: return {40724, true};
    case 40726: return {40724, false};
    case 4685: return {4683, true};
    case 4684: return {4683, false};
    default: return {};
    }
}

// A street stripe or a free stripe with two patterns.
bool IsSplitStripe(const kShape* shape)
{
    // A null shape fails both casts and gives false, so a selection of several shapes, which has
    // no single one, counts as not split.
    if (auto* stripe = dynamic_cast<const kSCStrp*>(shape))
        return stripe->mainOutline.Patterns.GetSize() == 2;
    if (auto* stripe = dynamic_cast<const kFrStrp*>(shape))
        return stripe->Stripe().Patterns.GetSize() == 2;
    return false;
}

// The ring button of a unit symbol (33381), or of any other shape (33138), stands only
// for one shape with ring variants.
bool ShowsRingButton(int id, const kShape* single)
{
    if (!single || !single->Qry_HasRing())
        return false;
    // The two buttons exclude each other. A shape whose property 21 reads "Unit" in any letter
    // case can get 33381, and then only if it derives from kRSymb; other shapes with a ring get
    // 33138. A "Unit" that is no kRSymb gets neither.
    const bool unit = GlobalUtil::EqualsNoCase(single->GetProperty(21), L"Unit");
    if (id == 33138)
        return !unit;
    return unit && single->GetRuntimeClass()->IsDerivedFromNamed("kRSymb");
}

bool IsPlainCommandId(int id)
{
    // OnCmdMsg hands these ids to OnControl when they arrive as commands. Ids that OnControl knows
    // but that are missing here, such as 4223, 4150 and 4681, reach it through control events
    // alone.
    static constexpr int kIds[] = {4674, 4675, 4677, 4676, 4678, 4620, 4618, 4619, 4631, 4633, 4634,  4635, 4264,
                                   4241, 40742, 40744, 33380, 4496, 4497, 4449, 33354, 33355, 33381, 33138, 4606,
                                   4572, 4110};
    return std::find(std::begin(kIds), std::end(kIds), id) != std::end(kIds);
}
} // namespace

void kSAEngine::SetDefinitionSource(std::function<std::wstring()> source)
{
    // The text is fetched and parsed in the constructor, so a new source affects panels made from
    // then on and not those already open.
    PropBarDefinitionSource() = std::move(source);
}

// Open panels ask this source again in RefreshDimensions and request a rebuild when its answer has
// changed.
void kSAEngine::SetMetricSource(std::function<bool()> source) { PropBarMetricSource() = std::move(source); }

void kSAEngine::SetPopupRunner(std::function<int(wxMenu&, wxWindow&, CCmdTarget&)> runner)
{
    PropBarPopupRunner() = std::move(runner);
}

void kSAEngine::SetWidthDialogRunner(std::function<int(CDlgWidth&, wxWindow*)> runner)
{
    PropBarWidthRunner() = std::move(runner);
}

kSAEngine::kSAEngine(wxWindow* pane, kDrawing& drawing, std::vector<std::vector<uint32_t>> paths,
                     kToolContext* context, const wxFont* paneFont)
    : CUiPanel(kTemplateId), m_drawing(drawing), m_context(context), m_pane(pane)
{
    // Without a valid font m_paneFont stays unset. The measurer and OnInitDialog both test for
    // that.
    if (paneFont && paneFont->IsOk())
        m_paneFont = *paneFont;
    m_selection = std::make_unique<propbar::PropBarSelection>(drawing, std::move(paths));
    // The mask is taken once and serves both ReadClass and the hiding of single controls, so the
    // two agree for the life of the panel.
    m_hideMask = m_selection->HideMask();
    // The selection, the definition and the units have to be ready before the window is created at
    // the end, because OnInitDialog builds the controls from them. An empty text leaves the
    // definition unparsed, and both refresh methods then return at once.
    const std::wstring text = PropBarDefinitionSource() ? PropBarDefinitionSource()() : std::wstring();
    if (!text.empty())
        m_definition.Parse(text);
    m_metric = PropBarMetricSource() ? PropBarMetricSource()() : DgmScale::UserIsMetric();
    // wcstol yields 0 for an empty or non-numeric property. The scene type later chooses the step
    // sizes and options of the small lengths.
    m_sceneType = int(std::wcstol(drawing.GetProperty(kPropSceneTypeId).c_str(), nullptr, 10));

    // Events carry window ids, while the rest of the panel thinks in template ids, so ids are
    // translated on the way in; Control translates them back. The false says that the call comes
    // from the control itself and not from a command.
    Bind(wxEVT_BUTTON, [this](wxCommandEvent& e) { OnControl(TemplateIdOfWindow(e.GetId()), false); });
    Bind(wxEVT_TOGGLEBUTTON, [this](wxCommandEvent& e) { OnControl(TemplateIdOfWindow(e.GetId()), false); });
    Bind(wxEVT_CHECKBOX, [this](wxCommandEvent& e) { OnControl(TemplateIdOfWindow(e.GetId()), false); });
    Bind(wxEVT_COMBOBOX, [this](wxCommandEvent& e) { OnControl(TemplateIdOfWindow(e.GetId()), false); });
    Bind(wxEVT_TEXT, [this](wxCommandEvent& e) { OnTextChanged(TemplateIdOfWindow(e.GetId())); });
    // Enter sends nothing by itself. OnOK moves the focus to the drawing, and the edit's loss of
    // focus then applies what was typed, so Enter and a click elsewhere take the same path.
    Bind(wxEVT_TEXT_ENTER, [this](wxCommandEvent&) { OnOK(); });
    // Control ids are no frame commands: the refresh enables them, no update pass.
    Bind(wxEVT_UPDATE_UI, [](wxUpdateUIEvent&) {});
    m_built = CreateFromTemplate(pane);
}

// Null when this class of shape has no such control. As panels differ from class to class, callers
// have to allow for that.
wxWindow* kSAEngine::Control(int id) const { return FindWindow(WindowId(id)); }

bool kSAEngine::OnInitDialog()
{
    // The whole panel is mirrored first; RegisterControl then sets single controls back to their
    // own direction.
    if (IFrameAppServices* services = FrameAppServices(); services && services->IsLayoutRightToLeft())
        SetLayoutDirection(wxLayout_RightToLeft);
    if (wxWindow* parent = GetParent()) {
        const wxSize ps = parent->GetClientSize();
        const int h = GetSize().y;
        // Centres the panel in the pane. With a pane 400 high and a panel of 300, y becomes 50; a
        // panel of 500 would give -50 and is put at 1 instead, so that its top stays in view. The
        // width is stretched to that of the pane.
        int y = (ps.y - h) / 2;
        if (y <= 0)
            y = 1;
        SetSize(0, y, ps.x, h);
    }
    // The key is remembered so that RefreshDimensions can tell when the selection has come to need
    // other rows than the ones built here.
    m_filterKey = m_selection->FilterKey();
    m_classKey = propbar::MakeClassKey(m_selection->ClassNames());
    // BuildPanel gives false before it has created anything, so the second try with "generic"
    // starts on an empty panel.
    if (!m_classKey.empty() && m_definition.Parsed())
        if (!BuildPanel(m_classKey, m_filterKey))
            BuildPanel(L"generic", m_filterKey);
    if (m_paneFont.IsOk()) {
        // Fonts are set all the way down, since some controls may hold children of their own. The
        // lambda calls itself by name, which needs a std::function and not auto.
        std::function<void(wxWindow*)> setFont = [&](wxWindow* w) {
            for (wxWindow* child : w->GetChildren()) {
                child->SetFont(m_paneFont);
                setFont(child);
            }
        };
        setFont(this);
    }
    // The controls are created mostly blank; their values come from these two calls. Both need the
    // ids and dimension keys that BuildPanel has registered.
    RefreshControls();
    RefreshDimensions();
    return true;
}

bool kSAEngine::BuildPanel(const std::wstring& classKey, const std::wstring& filterKey)
{
    // No items means that the definition has nothing for this class under this filter. Leaving
    // here, before any control exists, is what lets the caller try another class.
    std::vector<propbar::PropBarItem> items = m_definition.ReadClass(classKey, filterKey, m_hideMask);
    if (items.empty())
        return false;
    PropBarWxMeasurer measurer(this, BaseUnits(), m_paneFont);
    propbar::PropBarLayout layout(measurer);
    // Rows are fitted to the panel's client width, so OnInitDialog has to size the panel before it
    // builds.
    layout.FitRows(items, GetClientSize().x);
    const std::wstring dims = m_selection->DimensionList();
    // FitRows works with the same layout object, so the cursor is put back to the start before the
    // items are placed.
    layout.x = layout.y = layout.row = 0;
    for (propbar::PropBarItem& item : items) {
        // A line break moves the cursor and creates no control.
        if (item.name == L"newline") {
            layout.NextRow();
            continue;
        }
        BuildItem(item, layout, dims);
    }
    // The label with the shape names is placed last, at the position where the items have left the
    // cursor. It is no part of the definition, so its item is put together by hand.
    propbar::PropBarItem names;
    names.label = m_selection->ShapeNamesText();
    names.prefix = 8;
    names.priority = 1;
    names.controlId = propbar::kShapeNamesLabelId;
    const propbar::ItemPlacement p = layout.LayoutItem(names);
    if (p.hasLabel)
        CreateLabel(names.label, p.label, propbar::kShapeNamesLabelId, false);
    // Set on success alone, so after the fallback it reads "generic" and not the class key that
    // was asked for.
    m_builtClass = classKey;
    return true;
}

void kSAEngine::CreateLabel(const std::wstring& text, const RECT& r, int id, bool left)
{
    // An empty label creates no window and registers no id, so Control answers null for its id.
    if (text.empty())
        return;
    // Id 0 marks a label nobody has to find again: it gets wxID_ANY and stays out of m_controlIds.
    // The size is fixed because a label that resized itself would leave the place the layout gave
    // it.
    auto* label = new kStatic(this, id ? WindowId(id) : wxID_ANY, wxString(text), PropBarWxRect(r).GetPosition(),
                              PropBarWxRect(r).GetSize(), (left ? wxALIGN_LEFT : wxALIGN_RIGHT) | wxST_NO_AUTORESIZE);
    CentreLabelVertically(label);
    AddDialogStyleClass(label);
    if (id)
        m_controlIds.push_back(id);
}

wxWindow* kSAEngine::RegisterControl(const propbar::PropBarItem& item, wxWindow* window)
{
    if (!window)
        return nullptr;
    AddDialogStyleClass(window);
    if (!item.tip.empty() && item.controlId != propbar::kFillColorChooserId)
        window->SetToolTip(wxString(item.tip));
    // A control that is not listed here is never visited by the loop in RefreshControls and would
    // keep its first value.
    m_controlIds.push_back(item.controlId);
    m_lowestBottom = std::max(m_lowestBottom, window->GetRect().GetBottom());
    // A maximum length of 0 means no limit.
    if (auto* edit = dynamic_cast<wxTextCtrl*>(window); edit && item.maxLength > 0)
        ui::LimitEditInsertions(edit, size_t(item.maxLength));
    if (IFrameAppServices* services = FrameAppServices(); services && services->IsLayoutRightToLeft()) {
        // Only the text edits read right to left; only plain push buttons stay mirrored.
        static constexpr int kTextEdits[] = {4682, 4692, 4693, 4694, 4695, 4689, 4690};
        // In a right-to-left layout, an edit outside the list, such as a number field, is set left
        // to right, and so are buttons and check boxes other than push buttons. The listed edits
        // are set right to left, and what remains, labels for instance, keeps the direction it
        // has.
        const bool textEdit = std::find(std::begin(kTextEdits), std::end(kTextEdits), item.controlId) !=
                              std::end(kTextEdits);
        const bool edit = dynamic_cast<wxTextCtrl*>(window) && !textEdit;
        const bool button = (dynamic_cast<wxAnyButton*>(window) || dynamic_cast<wxCheckBox*>(window)) &&
                            propbar::FindControl(item.name).kind != PropBarKind::PushButton;
        if (edit || button)
            window->SetLayoutDirection(wxLayout_LeftToRight);
        else if (textEdit)
            window->SetLayoutDirection(wxLayout_RightToLeft);
    }
    return window;
}

void kSAEngine::BuildItem(propbar::PropBarItem& item, propbar::PropBarLayout& layout, const std::wstring& dims)
{
    // Each item passes three stages: a check whether it applies to the selection, the layout, and
    // the creation of the control. The checks come first because an item refused there must not
    // move the layout cursor, or it would leave a gap in the row.
    const propbar::ControlSpec spec = propbar::FindControl(item.name);
    kShape* single = m_selection->Single();
    switch (spec.kind) {
    case PropBarKind::None:
    case PropBarKind::Newline: return;
    case PropBarKind::TextStatic: {
        // Fixed text is finished here: it has no control, and its label gets no id, so no refresh
        // touches it.
        const propbar::ItemPlacement p = layout.LayoutItem(item);
        layout.x += p.width;
        if (p.hasLabel)
            CreateLabel(item.label, p.label, 0, item.flag == 1);
        return;
    }
    case PropBarKind::DimEdit:
        // A dimension edit needs exactly one shape whose dimension list holds a value under the
        // edit's key. Otherwise neither label nor edit nor spinner is made.
        if (!single || GlobalUtil::GetDelimitedValue(dims, spec.dimensionKey, L"").empty())
            return;
        break;
    case PropBarKind::IconButton:
        if ((spec.id == 33381 || spec.id == 33138) && !ShowsRingButton(spec.id, single))
            return;
        break;
    case PropBarKind::ColorPicker:
        // These two values replace those of the definition. They must be set before LayoutItem
        // reads the item.
        if (spec.id == propbar::kLineColorChooserId) {
            item.prefix = 8;
            item.width = 22;
        }
        break;
    default: break;
    }
    PropBarKind kind = spec.kind;
    int id = spec.id;
    std::vector<std::wstring> values;
    // A list of choices makes sense only when one shape is selected and the document has values
    // for its property 21, looked up in upper case. Otherwise the field becomes a plain edit with
    // id 4682, which is why other code looks for both 4681 and 4682.
    if (kind == PropBarKind::TextCombo) {
        if (single && m_context && m_context->document)
            values = m_context->document->GetValueList(GlobalUtil::ToUpper(single->GetProperty(21)));
        if (values.empty()) {
            kind = PropBarKind::TextEdit;
            id = 4682;
        }
    }
    item.controlId = id;
    // The cursor position before the item decides the alignment of its label: a label at the start
    // of a row is set left, later ones right, next to their control.
    const int x0 = layout.x;
    const propbar::ItemPlacement p = layout.LayoutItem(item);
    layout.x += p.width;
    if (p.hasLabel)
        CreateLabel(item.label, p.label, spec.labelId, x0 == 0);
    // Without a placed control the rectangle is empty and sits at the cursor, already moved past
    // the item.
    RECT controlRect = p.hasControl ? p.control : RECT{layout.x, layout.y, layout.x, layout.y};
    // Touch mode: taller controls (the spin room keeps the laid-out height).
    if (p.hasControl && IsTouchScreen())
        controlRect.bottom += 4;
    const wxRect r = PropBarWxRect(controlRect);
    const int wid = WindowId(id);
    // A hidden control is still created, placed and registered. The row keeps its spacing and
    // refreshes can still find the control; it is hidden at the end, and its spinner along with
    // it.
    const bool hidden = propbar::IsHidden(spec, m_hideMask);
    wxWindow* window = nullptr;
    switch (kind) {
    case PropBarKind::DimEdit: {
        auto* edit = new kEdit(this, wid, r.GetPosition(), r.GetSize(), wxTE_PROCESS_ENTER);
        // When the edit loses the focus, the panel gets kMsgDimensionKillFocus with the edit's id
        // as wParam, and WindowProc applies the typed value.
        edit->SetFocusNotify(this, propbar::kMsgDimensionKillFocus, WPARAM(id), 0);
        window = RegisterControl(item, edit);
        // ApplyDimension and RefreshDimensions find the name of the dimension by this map, so an
        // edit missing from it would be neither sent nor filled.
        m_dimensionKeys[id] = std::wstring(spec.dimensionKey);
        // The spinner reports 1 or 2 as wParam and the edit's id as lParam; OnDimensionSpin passes
        // the former on as the step. CreateBeside may yield null, and then there is no spinner to
        // register or hide.
        if (auto* spin = kSpinner::CreateBeside(edit, this, WindowId(spec.spinId), this,
                                                propbar::kMsgDimensionSpin, 1, 2, LPARAM(id), IsTouchScreen() != 0)) {
            m_controlIds.push_back(spec.spinId);
            spin->Show(!hidden);
        }
        break;
    }
    case PropBarKind::DimText: {
        // Ampersands show as typed, not as mnemonics.
        auto* label = new kStatic(this, wid, wxControl::EscapeMnemonics(wxString(item.inner)), r.GetPosition(),
                                  r.GetSize(), (item.flag == 2 ? wxALIGN_RIGHT : wxALIGN_LEFT) | wxST_NO_AUTORESIZE);
        CentreLabelVertically(label);
        window = RegisterControl(item, label);
        break;
    }
    case PropBarKind::SpinEdit: {
        auto* edit = new wxTextCtrl(this, wid, wxString(), r.GetPosition(), r.GetSize(), wxTE_PROCESS_ENTER);
        // Skip lets the toolkit do its own work on the loss of focus; without it the edit would
        // keep its caret and selection state. The value is applied after that.
        edit->Bind(wxEVT_KILL_FOCUS, [this, id](wxFocusEvent& e) {
            e.Skip();
            OnKillFocus(id);
        });
        window = RegisterControl(item, edit);
        // Unlike the dimension spinners this one sends ordinary commands, one id for each
        // direction. They come in through OnCmdMsg, where SpinCommandOf finds the edit they belong
        // to.
        if (auto* spin = kSpinner::CreateBeside(edit, this, WindowId(spec.spinId), this, WM_COMMAND,
                                                WPARAM(spec.upCommand), WPARAM(spec.downCommand), 0,
                                                IsTouchScreen() != 0)) {
            m_controlIds.push_back(spec.spinId);
            spin->Show(!hidden);
        }
        break;
    }
    case PropBarKind::TextEdit: {
        // There is no focus handler here, because text is sent while it is typed: every change
        // raises wxEVT_TEXT, which the constructor has bound to OnTextChanged.
        auto* edit = new CSpellEditCtrl(this, wid, wxString(), r.GetPosition(), r.GetSize(), wxTE_PROCESS_ENTER);
        window = RegisterControl(item, edit);
        break;
    }
    case PropBarKind::TextCombo: {
        wxArrayString choices;
        for (const auto& v : values)
            choices.Add(wxString(v));
        // Picking an entry can raise both a combo event and a text event. Both end in
        // ApplyPickedText, and the second finds the text already set and sends nothing.
        auto* combo = new wxComboBox(this, wid, wxString(), r.GetPosition(), r.GetSize(), choices, wxTE_PROCESS_ENTER);
        window = RegisterControl(item, combo);
        break;
    }
    case PropBarKind::LinePattern: {
        auto* combo = new kLinePatternComboBox(this, wid, r.GetPosition(), r.GetSize());
        combo->FillPatterns();
        window = RegisterControl(item, combo);
        break;
    }
    case PropBarKind::FillPattern: {
        auto* combo = new kIntPatternComboBox(this, wid, r.GetPosition(), r.GetSize());
        combo->FillPatterns(false, false);
        window = RegisterControl(item, combo);
        break;
    }
    case PropBarKind::ColorPicker: {
        DialogItem di;
        di.title.kind = DialogName::Name;
        di.title.name = item.inner;
        auto* picker = new kColorPicker(this, wid, r.GetPosition(), r.GetSize(), di);
        // The role comes back as wParam of the picked message, where OnColorPicked maps it to the
        // control id again. The panel is given as the receiver.
        picker->SetRole(spec.colorKind, this);
        int32_t colour = 0;
        viColor c;
        // The starting colour is that of the first shape, even when the others differ; the refresh
        // that follows writes a common colour over it. With no shape, or none set in its style,
        // fill roles start white and line and text black.
        kShape* first = m_selection->Shapes().empty() ? nullptr : m_selection->Shapes().front();
        switch (spec.colorKind) {
        case 0: colour = first && first->GetStyle().GetFillColor(c) ? c.GetColor() : 0xFFFFFF; break;
        case 1: colour = first && first->GetStyle().GetLineColor(c) ? c.GetColor() : 0; break;
        case 3: colour = first && first->GetStyle().GetFillBackColor(c) ? c.GetColor() : 0xFFFFFF; break;
        case 10:
        case 11:
        case 12: colour = 0xFFFFFF; break;
        default: colour = 0; break;
        }
        // The value 0x1000000 stands for no colour and cannot be shown, so the line and text roles
        // show 0 for it and the others 0xFFFFFF.
        if (colour == 0x1000000)
            colour = spec.colorKind == 1 || spec.colorKind == 2 ? 0 : 0xFFFFFF;
        picker->SetColor(colour);
        // The picker asks through this callback for the selection's present colour. It holds a
        // plain pointer to the panel, which works because the picker is a child window and goes
        // away with its parent.
        picker->selectionColor = [this](int role) { return SelectionColour(role); };
        window = RegisterControl(item, picker);
        // Text colour can be picked only when the first shape has text. OnTextChanged enables the
        // picker again as soon as text is typed.
        if (spec.colorKind == 2)
            picker->Enable(first && !first->GetText().empty());
        break;
    }
    case PropBarKind::IconButton:
    case PropBarKind::PushButton: {
        // The ring button of a unit symbol shows its icon only.
        const wxString caption = id == 33381 ? wxString() : wxString(item.inner);
        auto* button = new wxButton(this, wid, caption, r.GetPosition(), r.GetSize(), wxBU_EXACTFIT);
        // For the two rotation buttons the icon number is noted once the icon has really been set.
        // SetRotationIcon compares with it to avoid loading the same icon at every refresh.
        if (spec.icon && kind == PropBarKind::IconButton && SetButtonIcon(button, spec.icon, spec.icon, false) &&
            (id == 33354 || id == 33355))
            m_rotationIcons[id] = spec.icon;
        window = RegisterControl(item, button);
        break;
    }
    case PropBarKind::Toggle: {
        auto* toggle = new wxToggleButton(this, wid, wxString(item.inner), r.GetPosition(), r.GetSize());
        // The split toggle's number is a bitmap, not an icon group.
        if (spec.icon && id != 4620)
            SetButtonIcon(toggle, spec.icon, spec.icon, false);
        window = RegisterControl(item, toggle);
        break;
    }
    case PropBarKind::CheckBox: {
        auto* box = new wxCheckBox(this, wid, wxString(item.inner), r.GetPosition(), r.GetSize());
        window = RegisterControl(item, box);
        break;
    }
    case PropBarKind::ElemLength: {
        // The definition's text is kept and not shown as it is: the refresh writes it in front of
        // the length, and EditElementLength uses it as the title of its dialog.
        m_elementPrefix = item.inner;
        auto* label = new kStatic(this, wid, wxString(), r.GetPosition(), r.GetSize(), wxALIGN_RIGHT | wxST_NO_AUTORESIZE);
        CentreLabelVertically(label);
        window = RegisterControl(item, label);
        // The button goes into the extra room that the layout has reserved for it. It is styled
        // here and not through RegisterControl, so it is not among the refreshed ids.
        if (p.hasSpin) {
            auto* button = new wxButton(this, WindowId(propbar::kElemLengthButtonId), wxString(),
                                        PropBarWxRect(p.spin).GetPosition(), PropBarWxRect(p.spin).GetSize(),
                                        wxBU_EXACTFIT);
            SetButtonIcon(button, spec.icon, spec.icon, false);
            AddDialogStyleClass(button);
        }
        break;
    }
    case PropBarKind::ImageAttrib: {
        // The list is three times as high as the laid-out control, to show several rows.
        wxRect tall = r;
        tall.height = r.height * 3;
        auto* list = new wxListCtrl(this, wid, tall.GetPosition(), tall.GetSize(),
                                    wxLC_REPORT | wxLC_NO_HEADER | wxLC_HRULES | wxLC_VRULES);
        // The inner text holds two column titles parted by a bar. Without a bar, substr takes the
        // whole text for the first column and the second stays blank.
        const size_t bar = item.inner.find(L'|');
        const int sb = wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, this);
        // One third goes to the names and two thirds, less the scroll bar, to the values: with a
        // width of 300 and a bar of 17 the columns get 100 and 183, so a vertical scroll bar does
        // not bring up a horizontal one.
        list->AppendColumn(wxString(item.inner.substr(0, bar)), wxLIST_FORMAT_LEFT, tall.width / 3);
        list->AppendColumn(bar == std::wstring::npos ? wxString() : wxString(item.inner.substr(bar + 1)),
                           wxLIST_FORMAT_LEFT, tall.width * 2 / 3 - sb);
        window = RegisterControl(item, list);
        break;
    }
    default: break;
    }
    // Hiding comes last because creation shows a child window, and so one line serves all kinds.
    if (window && hidden)
        window->Hide();
}

// ---- refresh ----------------------------------------------------------------------

void kSAEngine::SetTextIfChanged(int id, const std::wstring& text)
{
    // Comparing first keeps the caret and the marked text in place while the user works in the
    // field, as refreshes come often. m_widgetWrites counts the writes that were really made. A
    // missing control fails all three casts and is ignored.
    wxWindow* w = Control(id);
    if (auto* edit = dynamic_cast<wxTextCtrl*>(w)) {
        if (edit->GetValue().ToStdWstring() != text) {
            ui::ChangeValueWhole(edit, wxString(text));
            ++m_widgetWrites;
        }
    } else if (auto* combo = dynamic_cast<wxComboBox*>(w)) {
        if (combo->GetValue().ToStdWstring() != text) {
            combo->ChangeValue(wxString(text));
            ++m_widgetWrites;
        }
    } else if (auto* label = dynamic_cast<wxStaticText*>(w)) {
        if (label->GetLabel().ToStdWstring() != text) {
            label->SetLabel(wxString(text));
            ++m_widgetWrites;
        }
    }
}

void kSAEngine::EnableIf(int id, bool on)
{
    // A missing control is passed over, so callers can name ids that the present class may not
    // have.
    if (wxWindow* w = Control(id); w && w->IsEnabled() != on)
        w->Enable(on);
}

void kSAEngine::SetRotationIcon(int id, double angle)
{
    auto* button = dynamic_cast<wxButton*>(Control(id));
    if (!button)
        return;
    const int icon = propbar::ChooseRotationIcon(angle);
    // A button with no recorded icon gets an entry of 0 here. The entry changes only when the icon
    // could be set, so a failed load is tried again at the next refresh.
    int& shown = m_rotationIcons[id];
    if (shown != icon && SetButtonIcon(button, icon, icon, false))
        shown = icon;
}

std::wstring kSAEngine::SmallLengthCurrent(int id) const
{
    const DgmScale& scale = m_drawing.GetScale();
    int32_t value = 0;
    bool uniform = false;
    // Reads the value from the shapes and not from the edit. ApplySmallLength uses this text both
    // as the starting point for its plan and to show what the shapes took on after the command.
    switch (id) {
    case 4228: uniform = m_selection->ReadLineWidth(value); break;
    case 4078: uniform = m_selection->ReadArrowWidth(value); break;
    case 40711: uniform = ReadElementLength(value); break;
    case 40746:
        // Edit 40746 shows half of the element's size: a size of 300 appears as 150.
        // ApplySmallLength hands a factor of 2 to the plan to make up for it.
        uniform = ReadElementLength(value);
        value /= 2;
        break;
    case 40724: uniform = ReadDoorDepth(value); break;
    default: break;
    }
    // Differing values, or no shape of the right kind, give an empty text, so the edit goes blank
    // instead of showing the first shape's value.
    return uniform ? scale.FormatLuAsPoints(value) : std::wstring();
}

bool kSAEngine::ReadElementLength(int32_t& out) const
{
    // Shapes other than wall elements do not count, so a mixed selection still has a length if its
    // wall elements agree.
    return CommonRounded<seWallElement>(m_selection->Shapes(), out, [](const seWallElement& e) { return e.size; });
}

bool kSAEngine::ReadDoorDepth(int32_t& out) const
{
    return CommonRounded<seGarageDoor>(m_selection->Shapes(), out, [](const seGarageDoor& d) { return d.depth; });
}

void kSAEngine::SetCheckIfChanged(int id, bool on)
{
    if (auto* box = dynamic_cast<wxCheckBox*>(Control(id)); box && box->GetValue() != on) {
        box->SetValue(on);
        ++m_widgetWrites;
    }
}

bool kSAEngine::CheckBoxState(int id, kShape& single)
{
    switch (id) {
    case 4241: return single.Qry_Flag(5, 0x10) != 0;
    // This box is the reverse of its flag: it is checked while bit 0x2000 is clear.
    case 4264: return single.Qry_Flag(1, 0x2000) == 0;
    case 4633:
    case 4634:
        // Both boxes look at one flag word of the structure, with one bit for outer and one for
        // inner dimension text. Any other shape leaves them unchecked.
        if (auto* structure = dynamic_cast<scStructure*>(&single))
            return (structure->DimPrintFlags &
                    (id == 4633 ? scStructure::DimPrintExterior : scStructure::DimPrintInterior)) != 0;
        return false;
    case 4635:
        if (auto* door = dynamic_cast<seDoor*>(&single))
            return door->style != 0;
        return false;
    default: return false;
    }
}

bool kSAEngine::TextFieldsEnabled(const std::vector<kShape*>& shapes, const std::wstring& singleText)
{
    // No shape disables the text fields, and several always enable them, whatever their text. Just
    // the single shape is looked at more closely.
    if (shapes.size() != 1)
        return shapes.size() > 1;
    if (!singleText.empty())
        return true;
    // A structure without text still has the texts of its dimension lines.
    const auto* structure = dynamic_cast<const scStructure*>(shapes.front());
    return structure &&
           (structure->DimPrintFlags & (scStructure::DimPrintExterior | scStructure::DimPrintInterior)) != 0;
}

bool kSAEngine::RadiusEnabled(const kShape* single)
{
    // Only a street stripe turns the radius fields off. Null fails the cast and gives true, so
    // they stay on for several shapes.
    return !dynamic_cast<const kSCStrp*>(single);
}

bool kSAEngine::FlipAngle(const kShape& single, double& angle)
{
    // Inline elements and symbols carry a rotation of their own, which goes before the general
    // box. If the shape has no oriented box either, the result is false and the angle is left
    // untouched.
    if (auto* element = dynamic_cast<const ceInline*>(&single)) {
        angle = element->GetRect().GetRotation();
        return true;
    }
    if (auto* symbol = dynamic_cast<const kRSymb*>(&single)) {
        angle = symbol->Frame.GetRotation();
        return true;
    }
    kRect box;
    if (!single.GetOrientedBox(box))
        return false;
    angle = box.rotation;
    return true;
}

void kSAEngine::RefreshImageAttributes(wxWindow* w)
{
    auto* list = dynamic_cast<wxListCtrl*>(w);
    kShape* single = m_selection->Single();
    // A list that already has rows is left alone; otherwise each refresh would append the same
    // attributes once more.
    if (!list || !single || list->GetItemCount() > 0)
        return;
    for (const auto& [name, value] : propbar::AttributeRows(single->Qry_AttributeText(m_drawing.GetScale()))) {
        const long row = list->InsertItem(list->GetItemCount(), wxString(name + L":"));
        list->SetItem(row, 1, wxString(value));
        ++m_widgetWrites;
    }
}

void kSAEngine::RefreshControls()
{
    // The text zoom below is read from the context's device context, so without it there is
    // nothing to refresh by. These returns stand before m_refreshing is raised, and there is no
    // other way out between raising and clearing it.
    if (!m_definition.Parsed() || !m_context || !m_context->window || !m_context->dc)
        return;
    // The shapes are looked up again before any pointer is taken from the selection, since
    // commands and undo may have changed the drawing since the last call.
    m_selection->Refind();
    // Disabling or rewriting a control can move the focus, so its holder is noted here and gets it
    // back at the end.
    wxWindow* focus = wxWindow::FindFocus();
    const auto& shapes = m_selection->Shapes();
    kShape* single = m_selection->Single();
    const bool textFields = TextFieldsEnabled(shapes, single ? m_selection->GetTextFieldValue(4682) : std::wstring());
    int32_t lineColour = 0;
    const bool lineUniform = m_selection->ReadLineColor(lineColour);
    // The line fields are turned off in one case: a single shape whose line colour reads -1. A
    // selection of several shapes leaves them on.
    const bool lineFields = !(single && lineUniform && lineColour == -1);
    const bool radius = RadiusEnabled(single);
    const std::wstring dims = m_selection->DimensionList();
    // A missing key yields "0", so dash and gap fields are off for shapes that do not know them.
    const bool dashOn = std::wcstol(GlobalUtil::GetDelimitedValue(dims, L"_dash_", L"0").c_str(), nullptr, 10) != 0;
    const bool gapOn = std::wcstol(GlobalUtil::GetDelimitedValue(dims, L"_gap_", L"0").c_str(), nullptr, 10) != 0;
    // Some controls raise text events when they are written. While this flag is up, OnTextChanged
    // drops those of the secondary text fields, so that the refresh does not send their content
    // back as a command.
    m_refreshing = true;

    // The attribute snapshot: one path by the readers, several through the drawing.
    int32_t lineWidth = 0, fillColour = 0xFFFFFF, textColour = 0, arrowWidth = 0;
    int16_t linePattern = 0;
    bool bold = false, italic = false, underline = false;
    std::wstring heightText;
    // Each bit says that one attribute has a value to show: 1 line colour, 2 line width, 4 line
    // pattern, 8 fill, 16 text height, 32 bold, 64 italic, 128 underline, 256 text colour, 512
    // arrow width. A line colour and width in common without the rest gives 3.
    uint32_t uniform = 0;
    const double zoom = m_context->dc->GetTextZoomX();
    if (m_selection->Paths().size() == 1) {
        uniform |= lineUniform ? 1u : 0u;
        uniform |= m_selection->ReadLineWidth(lineWidth) ? 2u : 0u;
        uniform |= m_selection->ReadLinePattern(linePattern) ? 4u : 0u;
        uniform |= m_selection->ReadFillColor(fillColour) ? 8u : 0u;
        uniform |= m_selection->ReadTextHeightText(heightText, zoom) ? 16u : 0u;
        uniform |= m_selection->ReadBold(bold) ? 32u : 0u;
        uniform |= m_selection->ReadItalic(italic) ? 64u : 0u;
        uniform |= m_selection->ReadUnderline(underline) ? 128u : 0u;
        uniform |= m_selection->ReadTextColor(textColour) ? 256u : 0u;
        uniform |= m_selection->ReadArrowWidth(arrowWidth) ? 512u : 0u;
    } else if (!m_selection->Paths().empty()) {
        kSelectionAttributes attrs;
        // For several paths the drawing gathers all attributes in one call. Should it fail, no bit
        // is set, and edits and pattern lists that depend on the bits go blank.
        if (m_drawing.Qry_SelectionAttributes(m_selection->Paths(), attrs)) {
            // The mask keeps the lower nine bits, which have the same meaning as those set above
            // for a single path. Bit 512 lies outside it, so arrow width is shown for a single
            // path.
            uniform = attrs.differ & 0x1FF;
            lineColour = attrs.lineColour, lineWidth = attrs.lineWeight, linePattern = attrs.linePattern;
            fillColour = attrs.fillColour, textColour = attrs.textColour;
            bold = attrs.bold, italic = attrs.italic, underline = attrs.underline;
            // A height of zero or less is no size of its own; together with bit 0x10 it tells
            // FormatTextHeight that the text follows the drawing.
            const bool followsDrawing = attrs.fontHeight <= 0 && (attrs.explicitBits & 0x10) != 0;
            heightText = propbar::FormatTextHeight(attrs.fontHeight, followsDrawing, zoom, m_drawing.GetScale());
        }
    }
    const DgmScale& scale = m_drawing.GetScale();
    // Controls are visited in the order in which they were built. This matters where one control
    // depends on another, as 4151 does on 4150.
    for (int id : m_controlIds) {
        wxWindow* w = Control(id);
        if (!w)
            continue;
        switch (id) {
        case 4060:
        case 4061: EnableIf(id, dashOn); break;
        case 4062:
        case 4063: EnableIf(id, gapOn); break;
        case 4070:
            // The two radius fields change together, so the visit to 4070 serves 4071 as well.
            EnableIf(4070, radius);
            EnableIf(4071, radius);
            break;
        case 4078: SetTextIfChanged(id, (uniform & 512) ? scale.FormatLuAsPoints(arrowWidth) : std::wstring()); break;
        case 4233: RefreshImageAttributes(w); break;
        case 4632: {
            int32_t length = 0;
            const bool common = ReadElementLength(length);
            // A length of zero is written as a bare 0 and does not go through FormatLu. If the
            // lengths differ, the whole label is emptied, prefix included.
            SetTextIfChanged(id, common ? m_elementPrefix + L" " + (length ? scale.FormatLu(length) : L"0")
                                        : std::wstring());
            break;
        }
        case 40711:
        case 40746:
        case 40724: SetTextIfChanged(id, SmallLengthCurrent(id)); break;
        case 4678: {
            // The first shape decides. While a line shows its own dimension, the text comes from
            // its length, so both forms of the text field are turned off.
            const kLnWrap* line = shapes.empty() ? nullptr : shapes.front()->Qry_AsLineWrapConst();
            const bool on = line && line->DimensionFlag == 1;
            SetCheckIfChanged(id, on);
            EnableIf(4682, !on);
            EnableIf(4681, !on);
            break;
        }
        case propbar::kFillColorChooserId: {
            // A fill that differs between the shapes leaves the picker with the colour it shows.
            if (auto* picker = dynamic_cast<kColorPicker*>(w); picker && (uniform & 8) && picker->CurrentColor() != fillColour) {
                picker->SetColor(fillColour == 0x1000000 ? 0 : fillColour);
                ++m_widgetWrites;
            }
            // The line chooser is brought up to date along with the fill chooser; its own case
            // below does the work in classes that have no fill chooser.
            if (auto* line = dynamic_cast<kColorPicker*>(Control(propbar::kLineColorChooserId));
                line && (uniform & 1)) {
                const int32_t c = lineColour == 0x1000000 ? 0 : lineColour;
                if (line->CurrentColor() != c) {
                    line->SetColor(c);
                    ++m_widgetWrites;
                }
            }
            break;
        }
        case propbar::kLineColorChooserId: {
            // Refreshed with the fill chooser when the class has one.
            if (Control(propbar::kFillColorChooserId))
                break;
            if (auto* line = dynamic_cast<kColorPicker*>(w); line && (uniform & 1)) {
                const int32_t c = lineColour == 0x1000000 ? 0 : lineColour;
                if (line->CurrentColor() != c) {
                    line->SetColor(c);
                    ++m_widgetWrites;
                }
            }
            break;
        }
        case 4150:
            if (auto* combo = dynamic_cast<kIntPatternComboBox*>(w)) {
                int16_t pattern = 1;
                // Without a common pattern the list is left with nothing chosen. OnControl sends
                // nothing in that state, so a blank list cannot overwrite the shapes' patterns.
                if (m_selection->ReadFillPattern(pattern)) {
                    const int sel = combo->GetSelection();
                    if (sel == wxNOT_FOUND || combo->PatternAt(sel) != pattern) {
                        combo->SelectPattern(pattern);
                        ++m_widgetWrites;
                    }
                } else if (combo->GetSelection() != wxNOT_FOUND) {
                    combo->SetSelection(wxNOT_FOUND);
                    ++m_widgetWrites;
                }
            }
            break;
        case 4151:
            if (auto* picker = dynamic_cast<kColorPicker*>(w)) {
                auto* combo = dynamic_cast<kIntPatternComboBox*>(Control(4150));
                // A pattern colour matters only for a pattern other than 1. The choice is read
                // from list 4150 and not from the shapes, so 4150 has to be refreshed before this
                // picker, which holds as long as it is built before it.
                const bool on = combo && combo->GetSelection() != wxNOT_FOUND &&
                                combo->PatternAt(combo->GetSelection()) != 1;
                EnableIf(id, on);
                int32_t c = 0;
                if (on && m_selection->ReadFillPatternColor(c))
                    c = c == 0x1000000 ? 0 : viColor(c).GetEffectiveColor();
                else
                    c = 0;
                if (picker->CurrentColor() != c)
                    picker->SetColor(c);
            }
            break;
        case 4223:
            if (auto* combo = dynamic_cast<kLinePatternComboBox*>(w)) {
                if (uniform & 4) {
                    const int sel = combo->GetSelection();
                    if (sel == wxNOT_FOUND || combo->PatternAt(sel) != linePattern) {
                        combo->SelectPattern(linePattern);
                        ++m_widgetWrites;
                    }
                } else if (combo->GetSelection() != wxNOT_FOUND) {
                    combo->SetSelection(wxNOT_FOUND);
                    ++m_widgetWrites;
                }
                EnableIf(id, lineFields);
            }
            break;
        case 4228:
            SetTextIfChanged(id, (uniform & 2) ? scale.FormatLuAsPoints(lineWidth) : std::wstring());
            EnableIf(id, lineFields);
            break;
        case 4224:
        case 4225:
        case 4232: EnableIf(id, lineFields); break;
        case 4241:
        case 4264:
        case 4633:
        case 4634:
        case 4635:
            // With several shapes these boxes keep their state, as CheckBoxState can answer for
            // one shape only.
            if (auto* box = dynamic_cast<wxCheckBox*>(w); box && single) {
                const bool on = CheckBoxState(id, *single);
                if (box->GetValue() != on) {
                    box->SetValue(on);
                    ++m_widgetWrites;
                }
            }
            break;
        case 4674:
        case 4675:
        case 4677:
            if (auto* toggle = dynamic_cast<wxToggleButton*>(w)) {
                const bool on = id == 4674 ? bold : id == 4675 ? italic : underline;
                if (toggle->GetValue() != on) {
                    toggle->SetValue(on);
                    ++m_widgetWrites;
                }
                EnableIf(id, textFields);
            }
            break;
        case 4676:
        case 4686:
        case 4687: EnableIf(id, textFields); break;
        case 4680:
            if (auto* picker = dynamic_cast<kColorPicker*>(w)) {
                const int32_t c = textColour == 0x1000000 ? 0 : textColour;
                if (picker->CurrentColor() == -1 || (c != 0 && picker->CurrentColor() != c)) {
                    picker->SetColor(c);
                    ++m_widgetWrites;
                }
                EnableIf(id, textFields);
            }
            break;
        case 4681:
        case 4682:
        case 4689:
        case 4690:
        case 4692:
        case 4693:
        case 4694:
        case 4695: SetTextIfChanged(id, m_selection->GetTextFieldValue(id)); break;
        case 4683:
            SetTextIfChanged(id, (uniform & 16) ? heightText : std::wstring());
            EnableIf(id, textFields);
            break;
        case 4696:
        case 4697:
        case 4698:
            if (auto* picker = dynamic_cast<kColorPicker*>(w); picker && single) {
                // The ids 4696 to 4698 stand for custom colours 0 to 2. Values outside 0 to
                // 0xFFFFFF, such as the one for no colour, are shown as 0.
                int32_t c = single->GetCustomColor(id - 4696);
                if (c < 0 || c > 0xFFFFFF)
                    c = 0;
                if (picker->CurrentColor() != c) {
                    picker->SetColor(c);
                    ++m_widgetWrites;
                }
            }
            break;
        case 4620:
            if (auto* toggle = dynamic_cast<wxToggleButton*>(w)) {
                const bool split = IsSplitStripe(single);
                if (toggle->GetValue() != split) {
                    toggle->SetValue(split);
                    toggle->Refresh();
                    ++m_widgetWrites;
                }
                // The button for the second pattern is shown only while the stripe has two of
                // them.
                if (wxWindow* second = Control(4619); second && second->IsShown() != split) {
                    second->Show(split);
                    ++m_widgetWrites;
                }
            }
            break;
        default: break;
        }
    }
    if (single) {
        double angle = 0;
        if (FlipAngle(*single, angle)) {
            SetRotationIcon(33354, angle);
            // The second button shows the same shape a quarter turn further, as pi/2 is added: at
            // an angle of 0 the icons are chosen for 0 and 90 degrees.
            SetRotationIcon(33355, angle + 1.5707963267948966);
        }
        // This bit is a one-time request to start typing. It is cleared before it is carried out,
        // so the next refresh does not pull the focus into the panel again.
        if (single->FlagWord & 0x10000) {
            single->FlagWord &= ~0x10000u;
            for (int id : m_controlIds)
                if (auto* edit = dynamic_cast<wxTextCtrl*>(Control(id)); edit && edit->IsEnabled() && edit->IsShown()) {
                    edit->SetFocus();
                    edit->SetInsertionPointEnd();
                    // Forgetting the old holder keeps the lines below from taking the focus back
                    // from the edit that has just got it.
                    focus = nullptr;
                    break;
                }
        }
    }
    // The focus goes back only to a direct child of this panel that is still enabled, and only if
    // it has really moved. A focus held elsewhere, in the drawing for instance, is left alone.
    if (focus && focus->GetParent() == this && focus->IsEnabled() && wxWindow::FindFocus() != focus)
        focus->SetFocus();
    m_refreshing = false;
}

void kSAEngine::RefreshDimensions()
{
    if (!m_definition.Parsed() || !m_context || !m_context->window || !m_context->dc)
        return;
    m_selection->Refind();
    SetTextIfChanged(4107, L"");
    const bool metric = PropBarMetricSource() ? PropBarMetricSource()() : DgmScale::UserIsMetric();
    // Another filter key or measurement system calls for other rows or other units, which a
    // refresh cannot supply. The pane is asked to rebuild by a posted message, so this method has
    // returned before the panel is replaced.
    if (m_selection->FilterKey() != m_filterKey || metric != m_metric) {
        if (auto* pane = dynamic_cast<CMsgTarget*>(m_pane))
            PostMsg(pane->GetSafeHandle(), propbar::kMsgRebuildPanel);
        return;
    }
    if (!m_selection->Single())
        return;
    const std::wstring dims = m_selection->DimensionList();
    // The list covers all dimensions at once, so an equal text means that no field can have
    // changed. ApplyDimension empties the remembered text when it needs the fields written
    // regardless.
    if (dims == m_dimensionText)
        return;
    m_dimensionText = dims;
    for (const auto& [id, key] : m_dimensionKeys)
        if (!key.empty() && dynamic_cast<kEdit*>(Control(id)))
            SetTextIfChanged(id, propbar::FormatDimensionField(key, dims, m_drawing.GetScale()));
}

// ---- commands ---------------------------------------------------------------------

void kSAEngine::Send(const PropBarCommand& command)
{
    // The command may replace or remove shapes, so they are looked up again at once. Callers
    // holding a shape pointer from before must not use it after this.
    m_selection->Send(command, m_context);
    m_selection->Refind();
}

void kSAEngine::FocusDrawingWindow()
{
    if (!m_context || !m_context->window)
        return;
    if (auto* window = dynamic_cast<wxWindow*>(m_context->window))
        window->SetFocus();
}

void kSAEngine::OnOK() { FocusDrawingWindow(); }

void kSAEngine::ShowErrorAndRefocus(uint32_t stringId, int id)
{
    // After the toolkit's focus change has finished.
    CallAfter([this, stringId, id] {
        // The lambda runs from the event loop through this panel's event handler; wx discards
        // calls still pending when the handler is destroyed, so it does not run on a panel that is
        // gone.
        AppMessage(LoadResString(stringId), kPropBarErrorIcon);
        if (auto* edit = dynamic_cast<wxTextCtrl*>(Control(id))) {
            edit->SetFocus();
            edit->SelectAll();
            edit->ShowPosition(edit->GetLastPosition());
        }
    });
}

bool kSAEngine::ApplySmallLength(int id, int step)
{
    // A missing edit gives false just as unreadable text does. The step is 0 for typed text,
    // positive for up and negative for down.
    auto* edit = dynamic_cast<wxTextCtrl*>(Control(id));
    if (!edit)
        return false;
    m_selection->Refind();
    const auto steps = propbar::SmallLengthSteps(m_sceneType);
    // Line and arrow width step by amounts that depend on the scene type, the element lengths by
    // the fixed kinds 3 and 4. Spinning 40711 down gives kind 4, while spinning 4228 up gives
    // steps.first.
    const int kind = step == 0 ? 0 : step > 0 ? (id == 4228 || id == 4078 ? steps.first : 3)
                                              : (id == 4228 || id == 4078 ? steps.second : 4);
    // The edits 40711 and 40746 share the word ELEMSIZE, as both change the same size; what sets
    // them apart is the factor handed to the plan.
    const wchar_t* word = id == 4228 ? L"LINEWIDTH" : id == 4078 ? L"AR_WIDTH" : id == 40724 ? L"ELEMSIZEDEPTH" : L"ELEMSIZE";
    const auto plan = propbar::PlanSmallLength(word, edit->GetValue().ToStdWstring(), kind,
                                               propbar::SmallLengthOptions(m_metric, m_sceneType),
                                               SmallLengthCurrent(id), m_drawing.GetScale(), id == 40746 ? 2 : 1);
    if (!plan.parsed)
        return false;
    // The text is put into its proper form even when no command follows, for example when the same
    // value was typed in another notation.
    if (edit->GetValue().ToStdWstring() != plan.display)
        ui::ChangeValueWhole(edit, wxString(plan.display));
    if (plan.command) {
        Send(*plan.command);
        // The shapes are read back after the command, since they may not have taken the value
        // exactly as planned. An empty answer means they differ, and then the planned text stays.
        const std::wstring now = SmallLengthCurrent(id);
        if (!now.empty() && edit->GetValue().ToStdWstring() != now)
            ui::ChangeValueWhole(edit, wxString(now));
    }
    return true;
}

bool kSAEngine::ApplyTextHeight(int step)
{
    // No edit counts as success: there is nothing to apply, and false would make the callers
    // report an error.
    auto* edit = dynamic_cast<wxTextCtrl*>(Control(4683));
    if (!edit)
        return true;
    m_selection->Refind();
    std::wstring current;
    if (!m_selection->ReadTextHeightText(current, 1.0))
        current.clear();
    const auto plan = propbar::PlanTextHeight(edit->GetValue().ToStdWstring(), step,
                                              propbar::LengthOptions(m_metric), current, m_drawing.GetScale());
    if (!plan.parsed)
        return false;
    // The command goes out before the text is rewritten; both come from the same plan, so the edit
    // shows what was sent.
    if (plan.command)
        Send(*plan.command);
    if (edit->GetValue().ToStdWstring() != plan.display)
        ui::ChangeValueWhole(edit, wxString(plan.display));
    return true;
}

bool kSAEngine::ApplyDimension(int id, int step)
{
    const auto key = m_dimensionKeys.find(id);
    auto* edit = dynamic_cast<kEdit*>(Control(id));
    // An unknown id, an empty key or a missing edit gives true, since there is nothing that could
    // have been typed wrongly.
    if (key == m_dimensionKeys.end() || key->second.empty() || !edit)
        return true;
    m_selection->Refind();
    kShape* single = m_selection->Single();
    // Everything the plan needs is gathered here, so that the planning works without any control.
    // The dimension list is read afresh, because a step starts from the present value.
    propbar::DimensionRequest r;
    r.key = key->second;
    r.text = edit->GetValue().ToStdWstring();
    r.step = step;
    r.dimensions = m_selection->DimensionList();
    r.description = m_definition.ActionDescription(r.key);
    r.streetComponent = single && single->GetRuntimeClass()->IsDerivedFromNamed("kStComp");
    r.componentId = single ? single->GetId() : 0;
    // A path of more than one id means that the shape lies inside another one.
    r.singlePathWithParent = m_selection->Paths().size() == 1 && m_selection->Paths().front().size() > 1;
    r.lengthOptions = propbar::LengthOptions(m_metric);
    const auto plan = propbar::PlanDimension(r, m_drawing.GetScale());
    if (!plan.parsed)
        return false;
    if (plan.command) {
        // Emptying the remembered text must come before the refresh, which otherwise skips its
        // work when the shape has kept its old dimensions, and the typed text would stay in the
        // edit.
        m_dimensionText.clear();
        Send(*plan.command);
        RefreshDimensions(); // the typed text comes back as the shape formats it
    }
    return true;
}

void kSAEngine::OnKillFocus(int id)
{
    // Each spin edit calls this after it has lost the focus. Step 0 has the typed text applied as
    // it stands.
    if (!IsSmallLengthEdit(id) && id != 4683)
        return;
    const bool ok = id == 4683 ? ApplyTextHeight(0) : ApplySmallLength(id, 0);
    if (!ok)
        ShowErrorAndRefocus(id == 4683 ? kStrFontSizeForm : kStrSmallWidthForm, id);
}

void kSAEngine::OnDimensionSpin(int kind, int id)
{
    // Unreadable text brings no message here. Giving the focus to the drawing takes it from the
    // edit, and the edit's own loss of focus then reports the error once.
    if (!ApplyDimension(id, kind))
        FocusDrawingWindow();
}

void kSAEngine::OnColorPicked(int kind)
{
    // Roles 0 to 3 index this table, and 10 to 12 become 4696 to 4698, so role 11 is picker 4697.
    // The order of the table is fixed by the role numbers.
    static constexpr int kIds[] = {propbar::kFillColorChooserId, propbar::kLineColorChooserId, 4680, 4151};
    int id = 0;
    if (kind >= 0 && kind <= 3)
        id = kIds[kind];
    else if (kind >= 10 && kind <= 12)
        id = 4696 + (kind - 10);
    auto* picker = dynamic_cast<kColorPicker*>(Control(id));
    if (!picker)
        return;
    m_selection->Refind();
    // The pattern in use goes along with the picked colour, so that the plan can take it into
    // account; 1 is the default when none can be read.
    int16_t pattern = 1;
    m_selection->ReadFillPattern(pattern);
    if (const auto command = propbar::PlanColorPick(kind, picker->CurrentColor(), pattern))
        Send(*command);
}

std::optional<int32_t> kSAEngine::SelectionColour(int role) const
{
    const bool shapeColour = role >= 0 && role <= 2, objectColour = role >= 10 && role <= 12;
    if (!shapeColour && !objectColour)
        return std::nullopt; // the pattern colour keeps what the refresh set
    const auto& paths = m_selection->Paths();
    // The first path decides whether there is anything to ask. Without a shape the picker is told
    // white.
    kShape* first = paths.empty() || paths.front().empty()
                        ? nullptr
                        : m_drawing.FindByPath(paths.front(), 0, paths.front().size());
    if (!first)
        return 0xFFFFFF;
    // The value for no colour is set beforehand, so a reader that leaves it untouched ends up as
    // white below.
    int32_t c = 0x1000000;
    switch (role) {
    case 0: m_selection->ReadFillColor(c); break;
    case 1: m_selection->ReadLineColor(c); break;
    case 2: m_selection->ReadTextColor(c); break;
    default: c = first->GetCustomColor(role - 10); break;
    }
    return c == 0x1000000 ? 0xFFFFFF : c;
}

void kSAEngine::OnTextChanged(int id)
{
    static constexpr int kTextIds[] = {4681, 4682, 4689, 4690, 4692, 4693, 4694, 4695};
    if (std::find(std::begin(kTextIds), std::end(kTextIds), id) == std::end(kTextIds))
        return;
    // The main text fields 4681 and 4682 are let through even during a refresh; for them the
    // comparison with the shape's own text at the end prevents a needless command.
    if (m_refreshing && id != 4681 && id != 4682)
        return;
    // The edit change of a pick in the list: as the pick.
    if (auto* combo = id == 4681 ? dynamic_cast<wxComboBox*>(Control(id)) : nullptr;
        combo && combo->GetSelection() != wxNOT_FOUND &&
        combo->GetString(unsigned(combo->GetSelection())) == combo->GetValue()) {
        ApplyPickedText();
        return;
    }
    m_selection->Refind();
    kShape* single = m_selection->Single();
    if (!single || m_selection->Paths().size() != 1)
        return;
    // Callouts take a tilde as it is typed. In other shapes it stands for a line break, as
    // one-line fields have no other way to enter one.
    const bool callout = single->GetRuntimeClass()->IsDerivedFromNamed("kCallout");
    auto textOf = [&](int cid) {
        std::wstring t;
        if (auto* edit = dynamic_cast<wxTextCtrl*>(Control(cid)))
            t = edit->GetValue().ToStdWstring();
        else if (auto* combo = dynamic_cast<wxComboBox*>(Control(cid)))
            t = combo->GetValue().ToStdWstring();
        return callout ? t : propbar::TildeToLineBreaks(t);
    };
    // The picker may have been disabled for want of text; now that text is being typed, it has
    // something to colour.
    if (wxWindow* colour = Control(4680))
        colour->Enable(true);
    std::wstring text;
    // These two edits hold the parts of one text, joined by a tab: "12" and "34" become "12", a
    // tab and "34". With either one missing, half of the text would be lost, so nothing is sent.
    if (id == 4689 || id == 4690) {
        if (!Control(4689) || !Control(4690))
            return;
        // The parts are always joined in this order, whichever of the two was changed.
        text = textOf(4689) + L"\t" + textOf(4690);
    } else if (id >= 4692 && id <= 4695) {
        text = textOf(id);
        // The ids 4692 to 4695 stand for custom texts 0 to 3. They are compared with their own
        // stored text, not with the shape's main text.
        if (text != single->GetCustomText(id - 4692))
            Send(PropBarCommand{L"SETCUSTOMTEXT", L"", text, L"", id - 4692, 0, PropBarCommand::Target::First});
        return;
    } else {
        text = textOf(id);
    }
    // Sending only on a real difference keeps events that change nothing from becoming commands,
    // and ends the loop from command to refresh to text event.
    if (text != single->GetText())
        Send(PropBarCommand{L"SETTEXT", L"", text, L"", 0, 0, PropBarCommand::Target::First});
}

void kSAEngine::ApplyPickedText()
{
    // The list and the text event of the same pick both come here. The comparison with the shape's
    // text lets the first of them send and the second do nothing.
    auto* combo = dynamic_cast<wxComboBox*>(Control(4681));
    if (!combo || combo->GetSelection() == wxNOT_FOUND)
        return;
    m_selection->Refind();
    kShape* single = m_selection->Single();
    if (!single || m_selection->Paths().size() != 1)
        return;
    // Line breaks for every class, callouts too.
    const std::wstring text =
        propbar::TildeToLineBreaks(combo->GetString(unsigned(combo->GetSelection())).ToStdWstring());
    if (text != single->GetText())
        Send(PropBarCommand{L"SETTEXT", L"", text, L"", 0, 0, PropBarCommand::Target::First});
}

bool kSAEngine::OnControl(int id, bool fromCommand)
{
    // The result says whether the id was dealt with. For a command, false lets OnCmdMsg pass it on
    // to other handlers, which is why cases that do not apply to the selection return false.
    // fromCommand tells such a command from a click on the control.
    m_selection->Refind();
    const auto every = [](const wchar_t* word, int n1) {
        return PropBarCommand{word, L"", L"", L"", n1, 0, PropBarCommand::Target::Every};
    };
    auto checked = [this](int cid) {
        auto* box = dynamic_cast<wxCheckBox*>(Control(cid));
        return box ? std::optional<bool>(box->GetValue()) : std::nullopt;
    };
    switch (id) {
    case 4223:
        if (auto* combo = dynamic_cast<kLinePatternComboBox*>(Control(id)); combo && combo->GetSelection() != wxNOT_FOUND)
            Send(every(L"LINEPATTERN", combo->PatternAt(combo->GetSelection())));
        return true;
    case 4150: {
        auto* picker = dynamic_cast<kColorPicker*>(Control(propbar::kFillColorChooserId));
        auto* combo = dynamic_cast<kIntPatternComboBox*>(Control(id));
        // The pattern travels as the second number of FILLCOLOR, so a colour must go with it.
        // Without a real fill colour or a chosen pattern nothing is sent, though the event still
        // counts as handled.
        if (picker && combo && picker->CurrentColor() != 0x1000000 && combo->GetSelection() != wxNOT_FOUND) {
            PropBarCommand c = every(L"FILLCOLOR", picker->CurrentColor());
            c.number2 = combo->PatternAt(combo->GetSelection());
            Send(c);
        }
        return true;
    }
    case 4681:
        if (!fromCommand)
            ApplyPickedText();
        return true;
    case 4674:
    case 4675:
    case 4677: {
        // The new state is the opposite of what the shapes have, not what the button shows,
        // because the command can also come without a click: with bold text, 0 goes out to turn it
        // off.
        bool on = false;
        if (id == 4674)
            m_selection->ReadBold(on);
        else if (id == 4675)
            m_selection->ReadItalic(on);
        else
            m_selection->ReadUnderline(on);
        const wchar_t* word = id == 4674 ? L"TOGGLETEXTBOLD" : id == 4675 ? L"TOGGLETEXTITALIC" : L"TOGGLETEXTUNDERLINE";
        Send(every(word, on ? 0 : 1));
        return true;
    }
    case 4676: Send(every(L"NEXTTEXTPOSITION", 1)); return true;
    case 4678:
        Send(every(L"TOGGLEDIMENSIONS", 0));
        // The refresh must come before the focus: it enables the text field again once the
        // dimension is off, and a disabled field cannot take the focus. Whichever form of the
        // field exists is used.
        RefreshControls();
        if (auto* box = dynamic_cast<wxCheckBox*>(Control(id)); box && !box->GetValue())
            if (wxWindow* text = Control(4682) ? Control(4682) : Control(4681))
                text->SetFocus();
        return true;
    case 4572: OpenContextMenu(); return true;
    case 4110: OpenDividerMenu(); return true;
    case 4631: EditElementLength(); return true;
    case 4620:
        // The click has already changed the toggle, so its state is the wanted one: pressed means
        // two patterns. Without the toggle the stripe goes to one.
        if (auto* toggle = dynamic_cast<wxToggleButton*>(Control(id)))
            Send(every(L"SETNPATTERNS", toggle->GetValue() ? 2 : 1));
        else
            Send(every(L"SETNPATTERNS", 1));
        return true;
    case 4618: Send(every(L"NEXTPATTERN", 0)); return true;
    case 4619: Send(every(L"NEXTPATTERN", 1)); return true;
    case 4633:
    case 4634:
    case 4635:
    case 4264:
    case 4241: {
        const auto on = checked(id);
        // Without the box there is no state to send. A click is then finished with, while a
        // command goes on to other handlers.
        if (!on)
            return !fromCommand ? true : false;
        const wchar_t* word = id == 4633 ? L"DLPRTEXT" : id == 4634 ? L"DLPRTINT" : id == 4635 ? L"SHOWDOOR"
                            : id == 4264 ? L"PRINTFLAG" : L"SNAP2ST";
        Send(every(word, *on ? 1 : 0));
        return true;
    }
    case 40742:
    case 40744:
        if (!Control(id))
            return false;
        Send(every(id == 40742 ? L"SHOWOVERHEADDOOR" : L"FLIPDOOR", 0));
        return true;
    case 33380: Send(every(L"STYLENEXT", 0)); return true;
    case 4496: Send(every(L"AR_SHN", 0)); return true;
    case 4497: Send(every(L"AR_STN", 0)); return true;
    case 4449: {
        const auto& paths = m_selection->Paths();
        // The region is removed by the shape that holds it, so the path must have a parent: the
        // command goes to the parent and names the region by its id. Otherwise the command is left
        // to others.
        if (paths.size() != 1 || paths.front().size() <= 1 || m_selection->Shapes().empty())
            return false;
        Send(PropBarCommand{L"REMOVEREGION", L"", L"", L"", m_selection->Shapes().front()->GetId(), 0,
                            PropBarCommand::Target::Parent});
        return true;
    }
    case 33354:
    case 33355:
    case 33381:
    case 33138: {
        if (!m_selection->Single())
            return false; // several shapes: the view's own command
        wxBusyCursor wait;
        // Both ring buttons issue the one command 33381. It goes through the drawing's own routing
        // and not through Send, so the shapes have to be looked up again here.
        event_cmd e(m_context, id == 33138 ? 33381 : id);
        m_drawing.RouteCommand(e);
        m_selection->Refind();
        return true;
    }
    case 4606: {
        kShape* single = m_selection->Single();
        if (!single || !single->GetRuntimeClass()->IsDerivedFromNamed("kStationLn"))
            return false;
        wxBusyCursor wait;
        event_cmd e(m_context, 33280);
        m_drawing.RouteCommand(e);
        // The grid is a sibling of the drawing window, so it is searched from that window's parent
        // and told to read the dimensions again. Where there is no such window, the step is left
        // out.
        if (auto* window = dynamic_cast<wxWindow*>(m_context ? m_context->window : nullptr))
            if (wxWindow* parent = window->GetParent())
                if (auto* grid = dynamic_cast<CMsgTarget*>(parent->FindWindow(WindowId(4157))))
                    SendMsg(grid, propbar::kMsgRefreshDimensions, 0, 0);
        return true;
    }
    default: return false;
    }
}

int kSAEngine::RunPopup(wxMenu& menu, int buttonId, CCmdTarget& target)
{
    // The menu is placed by its button, so without the button nothing is opened and 0 is returned.
    wxWindow* button = Control(buttonId);
    if (!button)
        return 0;
    if (PropBarPopupRunner())
        return PropBarPopupRunner()(menu, *button, target);
    // At the button's top right corner.
    return TrackPopupMenu(menu, wxPoint(button->GetRect().GetRight() + 1, button->GetRect().GetTop()), *this, target);
}

void kSAEngine::OpenContextMenu()
{
    kShape* single = m_selection->Single();
    // A menu id of 0 means that the shape has no menu of its own. For a selection of several
    // shapes nothing opens either.
    const int menuId = single ? single->GetContextMenuId(nullptr, nullptr) : 0;
    auto* owner = dynamic_cast<CCmdTarget*>(wxGetTopLevelParent(this));
    if (!menuId || !owner)
        return;
    // The menu is owned here and has to live until RunPopup has returned.
    std::unique_ptr<wxMenu> menu(LoadMenu(menuId));
    if (menu)
        RunPopup(*menu, 4572, *owner); // the frame routes the chosen command
}

int kSAEngine::CurrentDividerType() const
{
    kShape* single = m_selection->Single();
    if (auto* street = dynamic_cast<kStrt*>(single)) {
        // For a street the last of its dividers is taken, and a street without one answers 0.
        // Shapes that are neither street nor divider answer -1, which matches no entry of the
        // table, so no menu item gets a check mark.
        const auto dividers = street->components.OfKind<kSCDiv>();
        return dividers.empty() ? 0 : dividers.back()->dividerKind;
    }
    if (auto* divider = dynamic_cast<kSCDiv*>(single))
        return divider->dividerKind;
    return -1;
}

wxMenu* kSAEngine::MakeDividerMenu(int currentType)
{
    std::unique_ptr<wxMenu> loaded(LoadMenu(kDividerMenu));
    if (!loaded)
        return nullptr;
    // The loaded menu serves as a pattern only: its ids and labels are copied to check items, so
    // that the present type can be marked. The loaded one is freed on return, and the caller owns
    // the new one.
    auto* menu = new wxMenu;
    for (wxMenuItem* item : loaded->GetMenuItems()) {
        const int id = TemplateIdOfWindow(item->GetId());
        wxMenuItem* made = menu->AppendCheckItem(item->GetId(), item->GetItemLabel());
        for (const auto& d : kDividerCommands)
            if (d.command == id && d.type == currentType)
                made->Check(true);
    }
    return menu;
}

void kSAEngine::OpenDividerMenu()
{
    if (!m_selection->Single())
        return;
    std::unique_ptr<wxMenu> menu(MakeDividerMenu(CurrentDividerType()));
    // The chosen command comes back to this panel and not to the frame; OnCmdMsg recognises it by
    // the divider table.
    if (menu)
        RunPopup(*menu, 4110, *this);
}

void kSAEngine::OnDividerCommand(int id)
{
    m_selection->Refind();
    kShape* single = m_selection->Single();
    // The selection may have changed while the menu was open, so it is checked again here.
    if (!single || m_selection->Paths().size() != 1)
        return;
    int type = 0;
    for (const auto& d : kDividerCommands)
        if (d.command == id)
            type = d.type;
    PropBarCommand c{L"SETDIVIDER", L"", L"", L"", type, 0, PropBarCommand::Target::First};
    // Shapes other than a street or a divider leave without a command. With a street selected, the
    // command stays on the selected shape itself.
    if (dynamic_cast<kSCDiv*>(single))
        c.target = PropBarCommand::Target::Parent; // the street owns its divider
    else if (!dynamic_cast<kStrt*>(single))
        return;
    Send(c);
}

void kSAEngine::EditElementLength()
{
    m_selection->Refind();
    int32_t length = 0;
    // Lengths that differ give no sensible starting value, so the dialog does not open.
    if (!ReadElementLength(length))
        return;
    CDlgWidth dlg(m_drawing.GetScale());
    std::wstring title = m_elementPrefix;
    const std::wstring colon = LoadResString(2768);
    // The title loses any colon at its end, since the prefix was written to stand before a value.
    // The test for an empty string is needed: it would match without shortening the title, and the
    // loop would not end.
    while (!colon.empty() && title.size() >= colon.size() &&
           title.compare(title.size() - colon.size(), colon.size(), colon) == 0)
        title.resize(title.size() - colon.size());
    dlg.caption = title;
    dlg.unitFlags = m_metric ? 5 : 4;
    // These are the same step kinds that ApplySmallLength uses for the element lengths, so
    // spinning in the dialog and in the panel agrees.
    dlg.stepUp = 3;
    dlg.stepDown = 4;
    dlg.errorMessage = kStrSmallWidthForm;
    dlg.widthText = m_drawing.GetScale().FormatLu(length);
    if (wxWindow* button = Control(propbar::kElemLengthButtonId)) {
        // The dialog is a window of its own, so its place is given in screen coordinates: just
        // below the button, flush with its left edge.
        const wxRect r = button->GetScreenRect();
        dlg.anchorX = r.GetLeft();
        dlg.anchorY = r.GetBottom() + 1;
    }
    const int result = PropBarWidthRunner() ? PropBarWidthRunner()(dlg, this) : dlg.DoModal(this);
    // The new length goes to all selected shapes, not only to the one from which the starting
    // value was read.
    if (result == 1)
        Send(PropBarCommand{L"ELEMSIZE", L"", L"", L"", dlg.GetWidth(), 0, PropBarCommand::Target::Every});
}

bool kSAEngine::OnCmdMsg(UINT id, int code, void* extra, CmdHandlerInfo* info)
{
    // With info set the caller only asks whether there is a handler, so nothing may be carried out
    // then; such a question about a spin or plain command falls through to the base class.
    if (code == CN_COMMAND && !info) {
        const PropBarSpinCommand spin = SpinCommandOf(int(id));
        if (spin.edit) {
            // A spin command counts as handled even if the text cannot be read. The text height
            // takes step kinds 3 and 4, the small lengths plain +1 and -1, which ApplySmallLength
            // turns into kinds itself.
            const bool ok = spin.edit == 4683 ? ApplyTextHeight(spin.up ? 3 : 4)
                                              : ApplySmallLength(spin.edit, spin.up ? 1 : -1);
            if (!ok)
                FocusDrawingWindow();
            return true;
        }
        // If OnControl declines, the command goes on to the checks below and to the base class.
        if (IsPlainCommandId(int(id)) && OnControl(int(id), true))
            return true;
    }
    for (const auto& d : kDividerCommands)
        if (int(id) == d.command && code == CN_COMMAND) {
            // A mere question is answered with true, so the menu items count as having a handler,
            // without the divider being changed.
            if (!info)
                OnDividerCommand(d.command);
            return true;
        }
    return CUiPanel::OnCmdMsg(id, code, extra, info);
}

LRESULT kSAEngine::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam, MsgPayload* payload)
{
    switch (msg) {
    case propbar::kMsgRefreshControls: RefreshControls(); return 0;
    // Others can ask for the two refreshes one at a time: the dimensions change while a shape is
    // dragged or stretched, the attributes need the longer refresh.
    case propbar::kMsgRefreshDimensions: RefreshDimensions(); return 0;
    case propbar::kMsgColorPicked: OnColorPicked(int(wParam)); return 0;
    case propbar::kMsgDimensionSpin: OnDimensionSpin(int(wParam), int(lParam)); return 0;
    case propbar::kMsgDimensionKillFocus:
        // Step 0 applies the typed text. If it cannot be read, the message is shown later and the
        // edit gets the focus back with its text selected for correction.
        if (!ApplyDimension(int(wParam), 0))
            ShowErrorAndRefocus(kStrDimensionForm, int(wParam));
        return 0;
    default: return CUiPanel::WindowProc(msg, wParam, lParam, payload);
    }
}

} // namespace ui
