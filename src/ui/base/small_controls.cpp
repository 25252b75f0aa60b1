/*
 * Implements small dialog controls on wxWidgets and GTK: pattern combo boxes, a spinner, a colour
 * dialog with its button, links, captions, labels, a check tree, and helpers that extend native
 * entries, lists and buttons. The controls mostly report through messages to an owner or through
 * callbacks. In the colour dialog the field, the bar, the swatches and the edits all change
 * m_color and m_hsl and then call Refresh2(), which pushes the values back into the controls. The
 * custom colours are shared state: one store serves all pickers, and a picker commits or reloads
 * it once its dialog closes.
 */
#include "ui/base/small_controls.h"

#include <algorithm>

#include <gtk/gtk.h>
#include <wx/dcclient.h>
#include <wx/listbox.h>
#include <wx/renderer.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/valtext.h>

#include "core/word_wrap.h"
#include "ui/base/edit_limit.h"
#include "platform/resources/dib.h"
#include "platform/resources/resource_library.h"

namespace ui {

namespace {

// Red sits in the lowest byte, then green, then blue: 0xFF8000 gives red 0, green 128, blue 255.
// The casts drop the higher bits, so a marker such as -1 has to be handled before the call, or it
// comes out white.
wxColour FromColorref(int32_t c) { return wxColour(uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16)); }

// The pattern shifted so that a brush of it, which tiles from the context's origin,
// starts the pattern at (x, y).
wxBitmap PatternStartingAt(const wxBitmap& pattern, int x, int y)
{
    const wxImage in = pattern.ConvertToImage();
    const int w = in.GetWidth(), h = in.GetHeight();
    wxImage out(w, h);
    for (int v = 0; v < h; ++v)
        for (int u = 0; u < w; ++u) {
            // The remainder of a negative number is negative in C++, hence the added w and the
            // second remainder. With w = 8 and x = 3, column 0 reads source column (-3 + 8) % 8 =
            // 5 and column 3 reads source column 0.
            const int su = ((u - x) % w + w) % w, sv = ((v - y) % h + h) % h;
            out.SetRGB(u, v, in.GetRed(su, sv), in.GetGreen(su, sv), in.GetBlue(su, sv));
        }
    return wxBitmap(out);
}

} // namespace

// Returns an invalid bitmap when no library is current, the decoding fails or the picture has no
// area, so a caller has to test IsOk(). The alpha byte of the decoded pixels is dropped.
wxBitmap LoadPatternBitmap(int id)
{
    const ResourceLibrary* lib = ResourceLibrary::Current();
    if (!lib)
        return wxBitmap();
    std::optional<Dib> dib = Dib::Decode(lib->LoadBitmap(id));
    if (!dib || dib->width <= 0 || dib->height <= 0)
        return wxBitmap();
    wxImage img(dib->width, dib->height);
    for (int y = 0; y < dib->height; ++y)
        for (int x = 0; x < dib->width; ++x) {
            const uint8_t* p = &dib->rgba[size_t((y * dib->width + x) * 4)];
            img.SetRGB(x, y, p[0], p[1], p[2]);
        }
    return wxBitmap(img);
}

kPatternComboBase::kPatternComboBase(wxWindow* parent, int id, const wxPoint& pos, const wxSize& size, int margin)
    : wxOwnerDrawnComboBox(parent, id, wxString(), pos, size, 0, nullptr, wxCB_READONLY), m_margin(margin)
{
}

// Answers -1 for an index outside the rows, which covers wxNOT_FOUND when nothing is selected.
int kPatternComboBase::PatternAt(int index) const
{
    return index >= 0 && index < int(m_rows.size()) ? m_rows[size_t(index)].id : -1;
}

// The size parameter is unused: all rows get one height, taken from the parent's font. The sample
// text has ascenders and descenders, so its height fits ordinary names.
wxCoord kPatternComboBase::OnMeasureItem(size_t) const
{
    wxWindow* parent = GetParent();
    if (!parent)
        return PatternItemHeight(std::nullopt, m_margin);
    wxClientDC dc(parent);
    dc.SetFont(parent->GetFont());
    return PatternItemHeight(dc.GetTextExtent("abcjABCJ").y, m_margin);
}

// m_rows and the combo's items are filled in the same order, so a selection index is also an index
// into m_rows. PatternAt(), SelectPattern() and the drawing rely on that; items must not be added,
// removed or sorted on their own.
void kPatternComboBase::Fill(const std::vector<PatternRow>& rows)
{
    Clear();
    m_rows = rows;
    for (const PatternRow& r : rows)
        Append(wxString(r.name));
}

void kIntPatternComboBox::FillPatterns(bool allowBlends, bool allowFocusPointBlends)
{
    Fill(FillPatternRows(allowBlends, allowFocusPointBlends));
}

// An id that is not among the rows clears the selection and returns false instead of keeping the
// old choice. The rows must have been filled first.
bool kIntPatternComboBox::SelectPattern(int id)
{
    std::optional<size_t> i = FindFillPattern(m_rows, id);
    SetSelection(i ? int(*i) : wxNOT_FOUND);
    return i.has_value();
}

void kIntPatternComboBox::OnDrawItem(wxDC& dc, const wxRect& rect, int item, int flags) const
{
    // Drawing can be asked for with no item selected (wxNOT_FOUND, -1); nothing is drawn then.
    if (item < 0 || item >= int(m_rows.size()))
        return;
    const bool selected = (flags & wxODCB_PAINTING_SELECTED) != 0;
    const PatternRow& row = m_rows[size_t(item)];
    // In a row 20 pixels high the swatch is 12 x 12 at x + 4. Its right edge is x + 15, so the
    // name starts at x + 15 + 2 + 2 = x + 19; in a row without a swatch it starts at x + 6.
    wxRect swatch(rect.x, rect.y, rect.height, rect.height);
    swatch.Deflate(4);
    int textLeft = swatch.x;
    if (FillPatternHasSwatch(row.id)) {
        dc.SetPen(*wxBLACK_PEN);
        dc.SetBrush(*wxTRANSPARENT_BRUSH);
        dc.DrawRectangle(swatch);
        wxRect inner = swatch;
        inner.Deflate(1);
        wxBitmap pattern = LoadPatternBitmap(row.id);
        if (pattern.IsOk()) {
            // A brush tiles from the origin of the context, so the pattern is shifted to begin at
            // the swatch's inner corner. Otherwise the same pattern would look different from row
            // to row.
            dc.SetBrush(wxBrush(PatternStartingAt(pattern, inner.x, inner.y)));
            dc.SetPen(*wxTRANSPARENT_PEN);
            dc.DrawRectangle(inner);
        }
        textLeft = swatch.GetRight() + 2;
    }
    dc.SetTextForeground(wxSystemSettings::GetColour(selected ? wxSYS_COLOUR_HIGHLIGHTTEXT : wxSYS_COLOUR_WINDOWTEXT));
    const wxSize t = dc.GetTextExtent(wxString(row.name));
    dc.DrawText(wxString(row.name), textLeft + 2, rect.y + (rect.height - t.y) / 2);
}

void kLinePatternComboBox::FillPatterns() { Fill(LinePatternTable()); }

bool kLinePatternComboBox::SelectPattern(int id)
{
    std::optional<size_t> i = FindLinePattern(m_rows, id);
    SetSelection(i ? int(*i) : wxNOT_FOUND);
    return i.has_value();
}

void kLinePatternComboBox::OnDrawItem(wxDC& dc, const wxRect& rect, int item, int flags) const
{
    if (item < 0 || item >= int(m_rows.size()))
        return;
    const bool selected = (flags & wxODCB_PAINTING_SELECTED) != 0;
    wxPen pen(wxSystemSettings::GetColour(selected ? wxSYS_COLOUR_HIGHLIGHTTEXT : wxSYS_COLOUR_WINDOWTEXT), 1);
    // Lengths alternate between stroke and gap: {6, 2, 1, 2} is a dash of 6, a gap of 2, a dot of
    // 1 and a gap of 2. wxPen keeps the pointer and does not copy the array, so the arrays are
    // static.
    static const wxDash dash[] = {6, 3}, dot[] = {1, 2}, dashDot[] = {6, 2, 1, 2}, dashDotDot[] = {6, 2, 1, 2, 1, 2};
    switch (m_rows[size_t(item)].id) {
    case 1: pen.SetStyle(wxPENSTYLE_USER_DASH); pen.SetDashes(2, dash); break;
    case 2: pen.SetStyle(wxPENSTYLE_USER_DASH); pen.SetDashes(2, dot); break;
    case 3: pen.SetStyle(wxPENSTYLE_USER_DASH); pen.SetDashes(4, dashDot); break;
    case 4: pen.SetStyle(wxPENSTYLE_USER_DASH); pen.SetDashes(6, dashDotDot); break;
    // Other ids keep the pen's default style, a solid line.
    default: break;
    }
    dc.SetPen(pen);
    const int y = rect.y + rect.height / 2;
    dc.DrawLine(rect.x + 8, y, rect.GetRight() - 8, y);
}

// The position starts at the rest value inside the stepper's range, leaving room to move both
// ways.
kSpinner::kSpinner(wxWindow* parent, int id, const wxPoint& pos, const wxSize& size, bool horizontal)
    : CUpDownCtrl(parent, id, pos, size, horizontal ? ws::UDS_HORZ : 0)
{
    SetRange32(SpinStepper::kLow, SpinStepper::kHigh);
    SetPos32(SpinStepper::kRest);
}

// Returns null without a buddy or a parent. The parent owns the new spinner as its child window;
// owner is held as a plain pointer in the scroll handler, so it has to outlive the spinner.
kSpinner* kSpinner::CreateBeside(wxWindow* buddy, wxWindow* parent, int id, CMsgTarget* owner, UINT msg, WPARAM up,
                                 WPARAM down, LPARAM lParam, bool touch)
{
    if (!buddy || !parent)
        return nullptr;
    SpinPlacementInput in;
    const wxRect b = buddy->GetRect();
    // PlaceSpinner() works with edges, not sizes: right and bottom lie one past the buddy's last
    // pixel.
    in.buddy = {b.x, b.y, b.x + b.width, b.y + b.height};
    in.buddyIsStatic = dynamic_cast<wxStaticText*>(buddy) != nullptr;
    in.touch = touch;
    // GetMetric() answers -1 for a metric the platform does not know; the lower bound of 12 also
    // covers that.
    in.vscrollWidth = std::max(12, wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, parent));
    in.hscrollHeight = std::max(12, wxSystemSettings::GetMetric(wxSYS_HSCROLL_Y, parent));
    in.parentBottom = parent->GetClientSize().y;
    const SpinPlacement p = PlaceSpinner(in);
    auto* spin = new kSpinner(parent, id, wxPoint(p.rect.left, p.rect.top),
                              wxSize(p.rect.right - p.rect.left, p.rect.bottom - p.rect.top), p.horizontal);
    spin->onScroll = [spin, owner, msg, up, down, lParam](int code, int32_t pos) {
        // The end of a scroll resets the stepper and puts the position back to rest, so the next
        // press starts from the same place and the spinner does not run into an end of its range.
        if (code == SB_ENDSCROLL) {
            spin->m_stepper.OnEndScroll();
            spin->SetPos32(SpinStepper::kRest);
            return;
        }
        // The stepper turns the raw position into a step up, a step down or none, and the owner
        // gets the up or down value as wParam. Positions that amount to no step send nothing.
        const SpinStepper::Step s = spin->m_stepper.OnThumbPosition(pos);
        if (s != SpinStepper::Step::None && owner)
            SendMsg(owner, msg, s == SpinStepper::Step::Up ? up : down, lParam);
    };
    return spin;
}

namespace {
std::unique_ptr<CustomColors>& ColorsSlot()
{
    static std::unique_ptr<CustomColors> colors;
    return colors;
}
} // namespace

// Replaces the whole store and destroys the former one. A reference obtained from
// SharedCustomColors() before this call is dangling afterwards, so set the store before a colour
// dialog opens.
void SetCustomColorsStore(CustomColors::Reader read, CustomColors::Writer write)
{
    ColorsSlot() = std::make_unique<CustomColors>(std::move(read), std::move(write));
}

// Creates a store with empty reader and writer functions on first use if none was set, so the
// returned reference is valid in either case.
CustomColors& SharedCustomColors()
{
    if (!ColorsSlot())
        SetCustomColorsStore({}, {});
    return *ColorsSlot();
}

// An initial colour of -1 means transparent; it and other negative values start the dialog on
// black. m_hsl is computed from m_color, so m_color has to be declared before m_hsl in the class.
KCPColorDialog::KCPColorDialog(wxWindow* parent, int32_t initial, std::array<int32_t, 16>& custom)
    : wxDialog(parent, wxID_ANY, "Color", wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE),
      m_custom(custom), m_color(initial < 0 ? 0 : initial), m_hsl(HslOf(m_color)), m_transparent(initial == -1)
{
    static const uint32_t basic[48] = {
        0x8080FF, 0x80FFFF, 0x80FF80, 0x80FF00, 0xFFFF80, 0xFF8000, 0xC080FF, 0xFF80FF, 0x0000FF, 0x00FFFF,
        0x00FF80, 0x40FF00, 0xFFFF00, 0xC08000, 0xC08080, 0xFF00FF, 0x404080, 0x4080FF, 0x00FF00, 0x808000,
        0x804000, 0xFF8080, 0x400080, 0x8000FF, 0x000080, 0x0080FF, 0x008000, 0x408000, 0xFF0000, 0xA00000,
        0x800080, 0xFF0080, 0x000040, 0x004080, 0x004000, 0x404000, 0x800000, 0x400000, 0x400040, 0x800040,
        0x000000, 0x008080, 0x408080, 0x808080, 0x808040, 0xC0C0C0, 0x400040, 0xFFFFFF};
    auto* outer = new wxBoxSizer(wxHORIZONTAL);
    auto* top = new wxBoxSizer(wxVERTICAL);
    auto swatchGrid = [this](const int32_t* colors, int count, bool custom) {
        auto* grid = new wxGridSizer(8, 2, 2);
        for (int i = 0; i < count; ++i) {
            auto* b = new wxButton(this, wxID_ANY, wxString(), wxDefaultPosition, wxSize(22, 18), wxBU_EXACTFIT | wxBORDER_NONE);
            b->SetBackgroundColour(FromColorref(colors[i]));
            // A custom cell reads m_custom when it is clicked, because AddToCustomColors() may
            // have changed the slot since the button was made. A basic cell reads through the
            // captured pointer, so that array has to outlive this constructor.
            b->Bind(wxEVT_BUTTON, [this, i, custom, colors](wxCommandEvent&) { ChooseColor(custom ? m_custom[size_t(i)] : colors[i]); });
            if (custom)
                m_customCells[size_t(i)] = b;
            grid->Add(b);
        }
        return grid;
    };
    // Static because the click handlers of the basic cells keep a pointer to it after the
    // constructor has returned.
    static int32_t basicRef[48];
    for (int i = 0; i < 48; ++i)
        basicRef[i] = int32_t(basic[i]);
    top->Add(new wxStaticText(this, wxID_ANY, "&Basic colors:"), 0, wxALL, 4);
    top->Add(swatchGrid(basicRef, 48, false), 0, wxALL, 4);
    top->Add(new wxStaticText(this, wxID_ANY, "&Custom colors:"), 0, wxALL, 4);
    top->Add(swatchGrid(m_custom.data(), 16, true), 0, wxALL, 4);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    m_preview = new wxWindow(this, wxID_ANY, wxDefaultPosition, wxSize(40, 24), wxBORDER_SIMPLE);
    row->Add(m_preview, 0, wxALL, 4);
    auto* add = new wxButton(this, wxID_ANY, "&Add to Custom Colors");
    add->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { AddToCustomColors(); });
    row->Add(add, 0, wxALL, 4);
    row->Add(new wxStaticText(this, wxID_ANY, wxString(ResourceLibrary::LoadCurrentString(40811))), 0, wxALIGN_CENTRE_VERTICAL | wxLEFT, 8);
    auto* transparent = m_transparentButton = new KCPTransparentButton(this, wxSize(28, 24));
    transparent->SetToolTip(wxString(ResourceLibrary::LoadCurrentString(40793)));
    transparent->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { ChooseTransparent(); });
    // If the dialog opens on transparent, its button asks for the focus at its first paint.
    if (m_transparent)
        transparent->TakeFocusOnPaint();
    row->Add(transparent, 0, wxALL, 4);
    top->Add(row);
    top->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxALL, 4);
    outer->Add(top);

    auto* right = new wxBoxSizer(wxVERTICAL);
    auto* spectrum = new wxBoxSizer(wxHORIZONTAL);
    m_field = new CHueSatField(this, wxSize(200, 180));
    // A pick in the field keeps the luminance, and a pick in the bar below keeps hue and
    // saturation. Both end the transparent choice before SetHsl() refreshes the controls.
    m_field->onPick = [this](int hue, int sat) {
        m_transparent = false;
        SetHsl({hue, sat, m_hsl.lum});
    };
    m_bar = new CLumBar(this, wxSize(18, 180));
    m_bar->onPick = [this](int lum) {
        m_transparent = false;
        SetHsl({m_hsl.hue, m_hsl.sat, lum});
    };
    spectrum->Add(m_field, 0, wxALL, 4);
    spectrum->Add(m_bar, 0, wxALL, 4);
    right->Add(spectrum);
    auto* edits = new wxFlexGridSizer(3, 4, 4, 4);
    static const char* const labels[kEditCount] = {"Hu&e:", "&Sat:", "&Lum:", "&Red:", "&Green:", "Bl&ue:"};
    // Laid out as the system dialog does: hue, red / sat, green / lum, blue.
    for (int row = 0; row < 3; ++row)
        for (int e : {row, row + 3}) {
            // The grid has four columns, a label and an edit twice. Row 0 visits edits 0 and 3
            // (hue and red), row 1 visits 1 and 4, row 2 visits 2 and 5.
            edits->Add(new wxStaticText(this, wxID_ANY, labels[e]), 0, wxALIGN_CENTRE_VERTICAL | wxALIGN_RIGHT);
            m_edits[size_t(e)] = new wxTextCtrl(this, wxID_ANY, wxString(), wxDefaultPosition, wxSize(48, -1));
            LimitEditInsertions(m_edits[size_t(e)], 3);
            m_edits[size_t(e)]->SetValidator(wxTextValidator(wxFILTER_DIGITS));
            m_edits[size_t(e)]->Bind(wxEVT_TEXT, [this, e](wxCommandEvent&) { OnEdit(Edit(e)); });
            edits->Add(m_edits[size_t(e)]);
        }
    right->Add(edits, 0, wxALL, 4);
    outer->Add(right);
    SetSizerAndFit(outer);
    // A press on the dialog itself, outside its controls, ends the transparent choice.
    Bind(wxEVT_LEFT_DOWN, [this](wxMouseEvent& e) {
        m_transparent = false;
        Refresh2();
        e.Skip();
    });
    // Comes last because it fills all the controls made above; m_updating keeps OnEdit() from
    // taking these first values for typing.
    Refresh2();
}

// m_hsl keeps the clamped values and is not computed back from m_color. With saturation 0 the
// colour is a plain grey that no longer tells its hue, and a way back through it would make the
// cross in the field jump.
void KCPColorDialog::SetHsl(ColorHsl hsl)
{
    m_hsl = ClampHsl(hsl);
    m_color = ColorrefOf(m_hsl);
    Refresh2();
}

// Handles one typed value: the first three edits change m_hsl and derive the colour, the other
// three change one colour part and derive m_hsl. Out-of-range input is clamped, and Refresh2()
// then corrects the shown number: 300 in the red edit becomes 255.
void KCPColorDialog::OnEdit(Edit e)
{
    // Set while Refresh2() writes into the edits; without this test a written value would be
    // treated as typed and start another round.
    if (m_updating)
        return;
    long v = 0;
    if (!m_edits[e]->GetValue().ToLong(&v))
        return; // empty while typing: nothing yet
    if (e <= kLum) {
        ColorHsl hsl = m_hsl;
        (e == kHue ? hsl.hue : e == kSat ? hsl.sat : hsl.lum) = int(v);
        hsl = ClampHsl(hsl);
        m_hsl = hsl;
        m_color = ColorrefOf(hsl);
    } else {
        int rgb[3] = {RedOf(m_color), GreenOf(m_color), BlueOf(m_color)};
        // Relies on the red, green and blue edits following one another in the enumeration: green
        // is kRed + 1 and changes rgb[1]. The other two parts come from the current colour.
        rgb[e - kRed] = std::clamp(int(v), 0, 255);
        m_color = Rgb(rgb[0], rgb[1], rgb[2]);
        m_hsl = HslOf(m_color);
    }
    Refresh2();
}

void KCPColorDialog::ChooseColor(int32_t colorref)
{
    m_color = colorref;
    m_hsl = HslOf(colorref);
    m_transparent = false;
    Refresh2();
}

void KCPColorDialog::AddToCustomColors()
{
    // White counts as a free slot: the first white one is used, and when there is none the last
    // slot, 15, is overwritten. With colours in slots 0 to 2 and white in 3 the new colour goes to
    // 3.
    size_t slot = 15;
    for (size_t i = 0; i < 16; ++i)
        if (m_custom[i] == CustomColors::kWhite) {
            slot = i;
            break;
        }
    m_custom[slot] = m_color;
    if (wxButton* cell = m_customCells[slot]) {
        cell->SetBackgroundColour(FromColorref(m_color));
        cell->Refresh();
    }
}

void KCPColorDialog::ChooseTransparent()
{
    m_transparent = true;
    Refresh2();
}

// Shows the current state in all the controls. Callers change m_color, m_hsl and m_transparent
// first, since nothing is computed here; controls not made yet are passed over.
void KCPColorDialog::Refresh2()
{
    if (m_preview) {
        // Transparent has no colour to show, so the preview takes the face colour of the
        // transparent button.
        m_preview->SetBackgroundColour(m_transparent ? wxColour(230, 225, 220) : FromColorref(m_color));
        m_preview->Refresh();
    }
    if (m_transparentButton)
        m_transparentButton->SetSelected(m_transparent);
    if (m_field)
        m_field->SetHueSat(m_hsl.hue, m_hsl.sat);
    if (m_bar)
        m_bar->SetColor(m_hsl);
    // Values shown without echoing back; a value being typed stays as typed.
    const int values[kEditCount] = {m_hsl.hue, m_hsl.sat, m_hsl.lum, RedOf(m_color), GreenOf(m_color), BlueOf(m_color)};
    m_updating = true;
    for (size_t i = 0; i < m_edits.size(); ++i) {
        if (!m_edits[i])
            continue;
        long shown = -1;
        // The comparison is by number, so a typed "007" stays as it is when the value is 7. An
        // edit whose text is no number, an empty one for instance, is filled again.
        if (!m_edits[i]->GetValue().ToLong(&shown) || shown != values[i])
            ChangeValueWhole(m_edits[i], wxString::Format("%d", values[i]));
    }
    m_updating = false;
}

// A drawn window that acts as a push button: releasing the left button or Space sends wxEVT_BUTTON
// with its own id, so the dialog binds to it as to a real button.
KCPTransparentButton::KCPTransparentButton(wxWindow* parent, const wxSize& size)
    : wxWindow(parent, 10001, wxDefaultPosition, size)
{
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &KCPTransparentButton::OnPaint, this);
    auto click = [this] {
        wxCommandEvent e(wxEVT_BUTTON, GetId());
        e.SetEventObject(this);
        ProcessWindowEvent(e);
    };
    // The lambda is copied into both handlers, so neither refers to the constructor's local
    // variable after it has returned.
    Bind(wxEVT_LEFT_UP, [click](wxMouseEvent&) { click(); });
    // As any push button: Space presses it while it holds the focus.
    Bind(wxEVT_KEY_UP, [click](wxKeyEvent& e) {
        if (e.GetKeyCode() == WXK_SPACE)
            click();
        else
            e.Skip();
    });
}

void KCPTransparentButton::SetSelected(bool on)
{
    if (on == m_selected)
        return;
    m_selected = on;
    Refresh();
}

void KCPTransparentButton::OnPaint(wxPaintEvent&)
{
    wxPaintDC dc(this);
    const wxRect r(GetClientSize());
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(wxColour(230, 225, 220)));
    dc.DrawRectangle(r);
    dc.SetPen(wxPen(wxColour(255, 0, 0), 3));
    // The red diagonal from bottom left to top right is the sign for transparent, drawn in both
    // states; DrawColorSwatch() uses the same sign.
    dc.DrawLine(r.x + 4, r.GetBottom() - 4, r.GetRight() - 4, r.y + 4);
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    if (m_selected) {
        wxRendererNative::Get().DrawFocusRect(this, dc, r);
        dc.SetPen(wxPen(*wxBLACK, 2));
        dc.DrawRectangle(wxRect(r).Deflate(2));
        // The focus request is used up by the first paint in the selected state. CallAfter() moves
        // the focus once this paint event is over, not in the middle of drawing.
        if (m_takeFocus) {
            m_takeFocus = false;
            CallAfter([this] { SetFocus(); });
        }
    } else {
        // Sunken: dark above and left, light below and right.
        dc.SetPen(wxPen(wxSystemSettings::GetColour(wxSYS_COLOUR_3DSHADOW)));
        dc.DrawLine(r.x, r.GetBottom(), r.x, r.y);
        dc.DrawLine(r.x, r.y, r.GetRight(), r.y);
        dc.SetPen(wxPen(wxSystemSettings::GetColour(wxSYS_COLOUR_3DHIGHLIGHT)));
        dc.DrawLine(r.GetRight(), r.y, r.GetRight(), r.GetBottom());
        dc.DrawLine(r.GetRight(), r.GetBottom(), r.x, r.GetBottom());
    }
}

// The picture is computed once, at half luminance, because the field shows hue and saturation
// alone; choosing another colour just moves the cross. It is not rebuilt on a change of size,
// while OnMouse() uses the current size, so the window should keep the size it was made with.
CHueSatField::CHueSatField(wxWindow* parent, const wxSize& size)
    : wxWindow(parent, wxID_ANY, wxDefaultPosition, size, wxBORDER_SUNKEN)
{
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    const wxSize client = GetClientSize();
    // At least one pixel each way, as an image without area would not be valid.
    wxImage img(std::max(client.x, 1), std::max(client.y, 1), false);
    for (int y = 0; y < img.GetHeight(); ++y)
        for (int x = 0; x < img.GetWidth(); ++x) {
            int hue = 0, sat = 0;
            HueSatAt(x, y, img.GetWidth(), img.GetHeight(), hue, sat);
            const int32_t c = ColorrefOf({hue, sat, kHslMax / 2});
            img.SetRGB(x, y, (unsigned char)RedOf(c), (unsigned char)GreenOf(c), (unsigned char)BlueOf(c));
        }
    m_spectrum = wxBitmap(img);
    Bind(wxEVT_PAINT, &CHueSatField::OnPaint, this);
    Bind(wxEVT_LEFT_DOWN, &CHueSatField::OnMouse, this);
    Bind(wxEVT_MOTION, &CHueSatField::OnMouse, this);
}

void CHueSatField::SetHueSat(int hue, int sat)
{
    // The dialog calls this on each refresh, also when only the luminance changed; the field
    // repaints only for a new position.
    if (hue == m_hue && sat == m_sat)
        return;
    m_hue = hue;
    m_sat = sat;
    Refresh();
}

// Takes a press or a drag with the left button held. The cross is not moved here: onPick changes
// the dialog's colour, and its refresh comes back through SetHueSat().
void CHueSatField::OnMouse(wxMouseEvent& e)
{
    if (e.GetEventType() == wxEVT_MOTION && !e.LeftIsDown())
        return;
    const wxSize client = GetClientSize();
    int hue = 0, sat = 0;
    HueSatAt(e.GetX(), e.GetY(), client.x, client.y, hue, sat);
    if (onPick)
        onPick(hue, sat);
}

void CHueSatField::OnPaint(wxPaintEvent&)
{
    wxPaintDC dc(this);
    dc.DrawBitmap(m_spectrum, 0, 0);
    const wxSize client = GetClientSize();
    const FieldPoint p = PointOfHueSat(m_hue, m_sat, client.x, client.y);
    dc.SetPen(wxPen(*wxBLACK, 2));
    // Four arms from 3 to 9 pixels away from the point leave the middle open, so the chosen colour
    // stays visible.
    dc.DrawLine(p.x - 9, p.y, p.x - 3, p.y);
    dc.DrawLine(p.x + 3, p.y, p.x + 9, p.y);
    dc.DrawLine(p.x, p.y - 9, p.x, p.y - 3);
    dc.DrawLine(p.x, p.y + 3, p.x, p.y + 9);
}

CLumBar::CLumBar(wxWindow* parent, const wxSize& size) : wxWindow(parent, wxID_ANY, wxDefaultPosition, size)
{
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &CLumBar::OnPaint, this);
    Bind(wxEVT_LEFT_DOWN, &CLumBar::OnMouse, this);
    Bind(wxEVT_MOTION, &CLumBar::OnMouse, this);
}

// Takes the whole colour, not just the luminance, because the strip's shades depend on hue and
// saturation as well.
void CLumBar::SetColor(ColorHsl hsl)
{
    if (hsl == m_hsl)
        return;
    m_hsl = hsl;
    Refresh();
}

void CLumBar::OnMouse(wxMouseEvent& e)
{
    if (e.GetEventType() == wxEVT_MOTION && !e.LeftIsDown())
        return;
    if (onPick)
        onPick(LumAt(e.GetY(), GetClientSize().y));
}

void CLumBar::OnPaint(wxPaintEvent&)
{
    wxPaintDC dc(this);
    const wxSize client = GetClientSize();
    // The background style leaves erasing to this handler; without the clearing, old positions of
    // the triangle would stay beside the strip.
    dc.SetBackground(wxBrush(GetParent()->GetBackgroundColour()));
    dc.Clear();
    // Seven pixels at the right are kept for the marker. At a width of 18 the strip's lines run to
    // x 11, and the triangle has its tip at 12 and its base at 18.
    const int bar = std::max(client.x - 7, 1);
    for (int y = 0; y < client.y; ++y) {
        const int32_t c = ColorrefOf({m_hsl.hue, m_hsl.sat, LumAt(y, client.y)});
        dc.SetPen(wxPen(FromColorref(c)));
        dc.DrawLine(0, y, bar, y);
    }
    // A small triangle pointing at the current luminance.
    const int y = YOfLum(m_hsl.lum, client.y);
    const wxPoint marker[3] = {{bar + 1, y}, {client.x, y - 4}, {client.x, y + 4}};
    dc.SetPen(*wxBLACK_PEN);
    dc.SetBrush(*wxBLACK_BRUSH);
    dc.DrawPolygon(3, marker);
}

// The title becomes the button's text only when the dialog item has a name; any other kind of
// title gives an empty label.
kColorPicker::kColorPicker(wxWindow* parent, int id, const wxPoint& pos, const wxSize& size, const DialogItem& item)
    : wxButton(parent, id, item.title.kind == DialogName::Name ? wxString(item.title.name) : wxString(), pos, size, wxBU_EXACTFIT)
{
    // GTK draws the button itself (no paint event reaches it): the swatch follows each
    // of its draws.
    g_signal_connect_after(m_widget, "draw", G_CALLBACK(+[](GtkWidget* w, cairo_t* cr, gpointer self) -> gboolean {
                               DrawColorSwatch(cr, gtk_widget_get_allocated_width(w), gtk_widget_get_allocated_height(w),
                                               static_cast<kColorPicker*>(self)->GetColor());
                               // FALSE lets the draw signal go on to further handlers.
                               return FALSE;
                           }),
                           this);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Click(); });
}

// A colour supplied by selectionColor for this role goes before the button's own m_color; without
// the callback, or when it returns no value, m_color counts. The result may be -1 for transparent.
int32_t kColorPicker::GetColor() const
{
    if (selectionColor)
        if (const std::optional<int32_t> c = selectionColor(m_role))
            return *c;
    return m_color;
}

// Runs the dialog on the shared working colours. OK commits them and takes over the colour; any
// other result reloads them, so colours added in a cancelled dialog are dropped. runDialog, when
// set, stands in for ShowModal() and has to return wxID_OK to accept.
void kColorPicker::Click()
{
    CustomColors& colors = SharedCustomColors();
    KCPColorDialog dlg(this, GetColor(), colors.Working());
    const int r = runDialog ? runDialog(dlg) : dlg.ShowModal();
    if (r == wxID_OK) {
        colors.Commit();
        // Stored before the owner is told, so that m_color is already current when the message is
        // handled. The redraw comes after the message, because selectionColor may give another
        // colour by then.
        m_color = dlg.Transparent() ? -1 : dlg.Color();
        if (m_owner)
            SendMsg(m_owner, kChangedMsg, WPARAM(m_role), 0);
        Refresh();
    } else {
        colors.Reload();
    }
}

void DrawColorSwatch(cairo_t* cr, int width, int height, int32_t color)
{
    // Half the height plus 8 pixels wide at the right, 4 pixels inside the button;
    // right and bottom are exclusive.
    const int left = width - height / 2 - 8, top = 4, right = width - 4, bottom = height - 4;
    // Too little room for a frame with something inside: a button less than 10 pixels high gets no
    // swatch.
    if (right - left < 2 || bottom - top < 2)
        return;
    if (color == -1)
        cairo_set_source_rgb(cr, 230 / 255.0, 225 / 255.0, 220 / 255.0);
    else {
        const wxColour c = FromColorref(color);
        cairo_set_source_rgb(cr, c.Red() / 255.0, c.Green() / 255.0, c.Blue() / 255.0);
    }
    cairo_rectangle(cr, left, top, right - left, bottom - top);
    cairo_fill(cr);
    if (color == -1) {
        cairo_set_source_rgb(cr, 1, 0, 0);
        cairo_set_line_width(cr, 2);
        cairo_move_to(cr, left + 2, bottom - 2);
        cairo_line_to(cr, right - 2, top + 2);
        cairo_stroke(cr);
    }
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_set_line_width(cr, 1);
    // Cairo centres a line on its path, so the half pixel puts the one-pixel frame exactly on
    // whole pixels. For the 16 x 16 swatch the path starts at (40.5, 4.5) and measures 15 x 15.
    cairo_rectangle(cr, left + 0.5, top + 0.5, right - left - 1, bottom - top - 1);
    cairo_stroke(cr);
}

} // namespace ui

#include <wx/dcmemory.h>
#include <wx/imaglist.h>
#include <wx/renderer.h>

#include "ui/base/icons.h"

namespace ui {

CLinkBtn::CLinkBtn(wxWindow* parent, int id, const wxString& label, const wxPoint& pos, const wxSize& size, CMsgTarget* owner)
    : wxStaticText(parent, id, label, pos, size), m_owner(owner)
{
    SetForegroundColour(wxColour(0, 0, 255));
    SetCursor(wxCursor(wxCURSOR_HAND));
    Bind(wxEVT_ENTER_WINDOW, [this](wxMouseEvent& e) { SetHover(true); e.Skip(); });
    // Motion sets the hover state too, so it is also right when the pointer is already over the
    // link and no enter event came.
    Bind(wxEVT_MOTION, [this](wxMouseEvent& e) { SetHover(true); e.Skip(); });
    Bind(wxEVT_LEAVE_WINDOW, [this](wxMouseEvent& e) { SetHover(false); e.Skip(); });
    Bind(wxEVT_LEFT_UP, [this](wxMouseEvent&) {
        if (m_owner)
            PostMsg(m_owner->GetSafeHandle(), kClickedMsg, WPARAM(GetId()), 0);
    });
}

// Motion events arrive in a stream; the early return keeps them from setting the font and
// repainting each time.
void CLinkBtn::SetHover(bool hover)
{
    if (m_hover == hover)
        return;
    m_hover = hover;
    ApplyFont();
}

void CLinkBtn::SetAlwaysUnderline(bool on)
{
    if (m_alwaysUnderline == on)
        return;
    m_alwaysUnderline = on;
    ApplyFont();
}

// Keeps the pointer, not a copy, so the brush has to live as long as the link holds it. A null or
// invalid brush gives the control back its default background.
void CLinkBtn::SetBackgroundBrush(const wxBrush* brush)
{
    m_brush = brush;
    SetBackgroundColour(brush && brush->IsOk() ? brush->GetColour() : wxNullColour);
    Refresh();
}

// Starts from the current font and changes the underline alone, so face and size set elsewhere
// survive. The line shows when either flag is set, so the end of hovering does not remove a
// permanent one.
void CLinkBtn::ApplyFont()
{
    wxFont f = GetFont();
    f.SetUnderlined(m_hover || m_alwaysUnderline);
    SetFont(f);
    Refresh();
}

CCaption::CCaption(wxWindow* parent, int id, const wxPoint& pos, const wxSize& size) : wxWindow(parent, id, pos, size)
{
    Bind(wxEVT_PAINT, [this](wxPaintEvent&) {
        wxPaintDC dc(this);
        const wxRect r(GetClientSize());
        dc.SetBrush(wxBrush(wxColour(43, 87, 154)));
        dc.SetPen(*wxTRANSPARENT_PEN);
        dc.DrawRectangle(r);
        dc.SetTextForeground(*wxWHITE);
        dc.SetFont(GetFont().Bold());
        // Ellipsize() measures with the font of the context, so the bold font has to be selected
        // before.
        const wxString text = wxControl::Ellipsize(wxString(m_text), dc, wxELLIPSIZE_END, r.width);
        dc.DrawLabel(text, r, wxALIGN_CENTRE);
    });
}

// An empty caption is measured as "X", so it keeps the height of a line. The width has 8 pixels
// added to the text, and the font is the bold one the paint handler uses.
wxSize CCaption::DoGetBestSize() const
{
    wxClientDC dc(const_cast<CCaption*>(this));
    dc.SetFont(GetFont().Bold());
    const wxSize text = dc.GetTextExtent(m_text.empty() ? wxString("X") : wxString(m_text));
    return wxSize(text.x + 8, text.y);
}

// The upper-case form is what is stored, so drawing and DoGetBestSize() measure the same text.
void CCaption::SetCaption(const std::wstring& text)
{
    m_text = wxString(text).Upper().ToStdWstring();
    Refresh();
}

// Turns label text into the lines to draw: first the "&" marks are resolved, then the text is
// split at newlines, and lines that are too wide are wrapped if the format asks for it. textWidth
// measures in the caller's font, which keeps this function free of any window.
std::vector<std::wstring> LabelLines(const std::wstring& text, uint32_t format, int width,
                                     const std::function<int(const std::wstring&)>& textWidth)
{
    namespace lf = label_format;
    std::wstring shown;
    for (size_t i = 0; i < text.size(); ++i) {
        // A single "&" vanishes and the character after it is kept: "A&&B &C" becomes "A&B C". A
        // lone "&" at the very end is dropped.
        if (!(format & lf::kNoPrefix) && text[i] == L'&') {
            if (i + 1 < text.size())
                shown += text[++i]; // "&&" gives one "&"
            continue;
        }
        shown += text[i];
    }
    // Returns before the splitting, so newlines stay inside the one line and the width is not
    // looked at.
    if (format & lf::kSingleLine)
        return {shown};
    std::vector<std::wstring> lines;
    size_t start = 0;
    while (true) {
        size_t end = shown.find(L'\n', start);
        std::wstring para = shown.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start);
        // Makes "\r\n" count as one break: "a\r\nb" gives "a" and "b". Text ending in a newline
        // gives an empty last line.
        if (!para.empty() && para.back() == L'\r')
            para.pop_back();
        // Empty lines go in unwrapped, so blank lines between paragraphs are kept.
        if (!(format & lf::kWordBreak) || para.empty() || textWidth(para) <= width) {
            lines.push_back(para);
        } else {
            const std::vector<std::wstring> wrapped = GlobalUtil::WrapWords(para, width, textWidth);
            lines.insert(lines.end(), wrapped.begin(), wrapped.end());
        }
        if (end == std::wstring::npos)
            break;
        start = end + 1;
    }
    return lines;
}

CColorStatic::CColorStatic(wxWindow* parent, int id, const wxPoint& pos, const wxSize& size)
    : wxWindow(parent, id, pos, size, wxTRANSPARENT_WINDOW)
{
    Bind(wxEVT_PAINT, [this](wxPaintEvent&) {
        namespace lf = label_format;
        wxPaintDC dc(this);
        wxRect r(GetClientSize());
        // -1 means no fill: what lies behind the label stays visible.
        if (m_backColor != -1) {
            dc.SetBrush(wxBrush(FromColorref(m_backColor)));
            dc.SetPen(*wxTRANSPARENT_PEN);
            dc.DrawRectangle(r);
        }
        dc.SetTextForeground(FromColorref(m_textColor));
        dc.SetFont(GetFont());
        // The text is set in by a quarter of the height, 5 pixels in a label 20 high. The width
        // shrinks equally before LabelLines() gets it, so wrapping and alignment work with the
        // room really left.
        r.x += r.height / 4;
        r.width -= r.height / 4;
        const std::vector<std::wstring> lines = LabelLines(m_text, m_format, r.width, [&dc](const std::wstring& t) {
            return dc.GetTextExtent(wxString(t)).x;
        });
        const int lineHeight = dc.GetCharHeight();
        const int block = lineHeight * int(lines.size());
        int y = r.y;
        // Bottom goes before centred, and with neither flag the text starts at the top. Three
        // lines of 16 pixels centred in a height of 40 start at (40 - 48) / 2 = -4, and the
        // clipping below cuts both ends alike.
        if (m_format & lf::kBottom)
            y = r.GetBottom() + 1 - block;
        else if (m_format & lf::kVCenter)
            y = r.y + (r.height - block) / 2;
        dc.SetClippingRegion(r);
        for (const std::wstring& line : lines) {
            const int w = dc.GetTextExtent(wxString(line)).x;
            int x = r.x;
            if (m_format & lf::kRight)
                x = r.GetRight() + 1 - w;
            else if (m_format & lf::kCenter)
                x = r.x + (r.width - w) / 2;
            dc.DrawText(wxString(line), x, y);
            y += lineHeight;
        }
    });
}

// The text is kept in m_text, where the paint handler reads it. An unchanged label causes no
// repaint, so callers may set it repeatedly without flicker.
void CColorStatic::SetLabel(const wxString& label)
{
    if (label.ToStdWstring() == m_text)
        return;
    m_text = label.ToStdWstring();
    Refresh();
}

kTreeCtrl::kTreeCtrl(wxWindow* parent, int id, const wxPoint& pos, const wxSize& size, CMsgTarget* owner, long style)
    : wxTreeCtrl(parent, id, pos, size, style), m_owner(owner)
{
    // The tree takes ownership of the image list. Its image index is the check state: 0 is
    // unchecked, 1 checked.
    AssignStateImageList(NewCheckStateImages(this));
    Bind(wxEVT_KEY_DOWN, [this](wxKeyEvent& e) {
        const wxTreeItemId caret = GetFocusedItem();
        // Other keys, and Space without a focused item, go on to the tree's own handling. A Space
        // that toggles is not skipped, so the tree does not act on it as well.
        if (e.GetKeyCode() != WXK_SPACE || !caret.IsOk()) {
            e.Skip();
            return;
        }
        // The state is changed before the owner is notified; the message carries the item's id in
        // lParam, and the owner can ask IsChecked() for the new state.
        SetChecked(caret, !IsChecked(caret));
        if (m_owner)
            PostMsg(m_owner->GetSafeHandle(), kCheckMsg, 0, LPARAM(caret.GetID()));
    });
}

bool kTreeCtrl::IsChecked(const wxTreeItemId& item) const { return GetItemState(item) == 1; }

void kTreeCtrl::SetChecked(const wxTreeItemId& item, bool on) { SetItemState(item, on ? 1 : 0); }

namespace {

// After GTK drew an empty focused entry: its placeholder, greyed, where the text goes.
gboolean DrawFocusedCue(GtkWidget* widget, cairo_t* cr, gpointer)
{
    GtkEntry* entry = GTK_ENTRY(widget);
    const gchar* cue = gtk_entry_get_placeholder_text(entry);
    // An entry without focus shows its placeholder through GTK itself; drawing there too would put
    // the cue on the entry twice.
    if (!cue || !*cue || !gtk_widget_has_focus(widget) || gtk_entry_get_text_length(entry) != 0)
        return FALSE;
    GdkRectangle area{};
    gtk_entry_get_text_area(entry, &area);
    PangoLayout* layout = gtk_widget_create_pango_layout(widget, cue);
    int width = 0, height = 0;
    pango_layout_get_pixel_size(layout, &width, &height);
    GtkStyleContext* style = gtk_widget_get_style_context(widget);
    GdkRGBA colour{};
    gtk_style_context_get_color(style, gtk_style_context_get_state(style), &colour);
    // Half the opacity of the current text colour gives the grey, so the cue follows the theme.
    colour.alpha *= 0.5;
    cairo_save(cr);
    cairo_rectangle(cr, area.x, area.y, area.width, area.height);
    cairo_clip(cr);
    gdk_cairo_set_source_rgba(cr, &colour);
    // Centred in height: a layout 14 pixels high in an area of 20 starts 3 pixels down.
    cairo_move_to(cr, area.x, area.y + (area.height - height) / 2);
    pango_cairo_show_layout(cr, layout);
    cairo_restore(cr);
    g_object_unref(layout);
    return FALSE;
}

} // namespace

// Sets the hint and, for a single-line entry, adds the drawing that keeps it visible under focus.
// Other widgets, such as a multi-line text view, get the hint alone. The draw handler reads the
// placeholder each time, so a later call with new text needs no new handler.
void SetCueBanner(wxTextCtrl* edit, const std::wstring& text)
{
    if (!edit)
        return;
    edit->SetHint(wxString(text));
    GtkWidget* widget = edit->GetHandle();
    if (!widget || !GTK_IS_ENTRY(widget))
        return;
    static const char kCueKey[] = "vtr-focused-cue";
    // The mark on the widget keeps the handler from being connected again by a second call; two
    // handlers would paint the half-transparent cue over itself and darken it.
    if (!g_object_get_data(G_OBJECT(widget), kCueKey)) {
        g_object_set_data(G_OBJECT(widget), kCueKey, GINT_TO_POINTER(1));
        g_signal_connect_after(widget, "draw", G_CALLBACK(DrawFocusedCue), nullptr);
    }
    gtk_widget_queue_draw(widget);
}

namespace {

// Tells the cell function which list it reads and whether its renderer shows the text after the
// tab or before it.
struct ListTabCell {
    wxListBox* list;
    bool tail;
};

// Runs for a row and one of the two renderers. It finds the row number from the tree path and
// reads the text from the list box itself, so later changes to the strings show without further
// work here.
void ListTabCellData(GtkTreeViewColumn*, GtkCellRenderer* cell, GtkTreeModel* model, GtkTreeIter* iter,
                     gpointer data)
{
    const auto* part = static_cast<const ListTabCell*>(data);
    std::wstring text;
    if (GtkTreePath* path = gtk_tree_model_get_path(model, iter)) {
        const int row = gtk_tree_path_get_depth(path) > 0 ? gtk_tree_path_get_indices(path)[0] : -1;
        gtk_tree_path_free(path);
        // A row that is outside the list's current count leaves the text empty.
        if (row >= 0 && unsigned(row) < part->list->GetCount())
            text = part->list->GetString(unsigned(row)).ToStdWstring();
    }
    // "Name\tValue" puts "Name" in the head and "Value" in the tail; further tabs stay in the
    // tail. A row without a tab is shown whole by the head, and the tail is set to empty because
    // the same renderer serves all rows.
    const size_t tab = text.find(L'\t');
    if (tab != std::wstring::npos)
        text = part->tail ? text.substr(tab + 1) : text.substr(0, tab);
    else if (part->tail)
        text.clear();
    g_object_set(cell, "text", wxString(text).utf8_str().data(), nullptr);
}

void ListTabCellFree(gpointer data) { delete static_cast<ListTabCell*>(data); }

} // namespace

// Splits the list's single column into two text cells, the second starting x pixels in. It may be
// called again to move the stop: the cells are then found and only the width changes. A missing
// list or a stop of 0 or less changes nothing.
void SetListTabStop(wxListBox* list, int x)
{
    if (!list || !list->m_treeview || x <= 0)
        return;
    GtkTreeViewColumn* column = gtk_tree_view_get_column(list->m_treeview, 0);
    if (!column)
        return;
    GtkCellRenderer* head = nullptr;
    GtkCellRenderer* tail = nullptr;
    GList* cells = gtk_cell_layout_get_cells(GTK_CELL_LAYOUT(column));
    for (GList* c = cells; c; c = c->next)
        if (GTK_IS_CELL_RENDERER_TEXT(c->data))
            (head ? tail : head) = GTK_CELL_RENDERER(c->data);
    g_list_free(cells);
    if (!head)
        return;
    if (!tail) {
        tail = gtk_cell_renderer_text_new();
        gtk_tree_view_column_pack_start(column, tail, TRUE);
        // Both renderers get a ListTabCell of their own, because GTK frees the data separately for
        // each; a shared one would be deleted twice.
        gtk_tree_view_column_set_cell_data_func(column, head, ListTabCellData, new ListTabCell{list, false},
                                                ListTabCellFree);
        gtk_tree_view_column_set_cell_data_func(column, tail, ListTabCellData, new ListTabCell{list, true},
                                                ListTabCellFree);
        if (GtkCellArea* area = gtk_cell_layout_get_area(GTK_CELL_LAYOUT(column)))
            gtk_cell_area_cell_set(area, head, "expand", FALSE, nullptr);
        g_object_set(head, "ellipsize", PANGO_ELLIPSIZE_END, nullptr);
    }
    // The width is the tab stop, and -1 leaves the height to the renderer.
    gtk_cell_renderer_set_fixed_size(head, x, -1);
    // A stop beyond the visible width hides the rest of the row: the list does not scroll
    // sideways to it.
    if (x >= list->GetClientSize().GetWidth() && GTK_IS_SCROLLED_WINDOW(list->m_widget)) {
        GtkPolicyType vertical = GTK_POLICY_AUTOMATIC;
        // The vertical policy is read first because the setter takes both; the vertical scroll bar
        // thus behaves as before.
        gtk_scrolled_window_get_policy(GTK_SCROLLED_WINDOW(list->m_widget), nullptr, &vertical);
        gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(list->m_widget), GTK_POLICY_EXTERNAL, vertical);
    }
    gtk_widget_queue_draw(GTK_WIDGET(list->m_treeview));
}

// Shows one of two icons to the right of the button's text. Returns false for a missing button or
// icon and leaves the former bitmap in place.
bool SetButtonIcon(wxAnyButton* button, int normalIcon, int alternateIcon, bool useAlternate)
{
    if (!button)
        return false;
    wxIconBundle icons = LoadIconBundle(useAlternate ? alternateIcon : normalIcon);
    if (icons.IsEmpty())
        return false;
    wxBitmap bmp;
    bmp.CopyFromIcon(icons.GetIcon(16, wxIconBundle::FALLBACK_NEAREST_LARGER));
    // The bundle may hold no 16-pixel image and then gives its nearest larger one, which is scaled
    // down, so the button's layout does not depend on the sizes in the resource.
    if (bmp.GetWidth() != 16)
        bmp = wxBitmap(bmp.ConvertToImage().Scale(16, 16, wxIMAGE_QUALITY_HIGH));
    button->SetBitmap(bmp, wxRIGHT);
    return true;
}

} // namespace ui
