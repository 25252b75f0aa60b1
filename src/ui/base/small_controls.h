#pragma once
// Small controls of the attribute panels: fill- and line-pattern combo boxes, the step
// spinner, the colour picker with its colour dialog.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <wx/button.h>
#include <wx/odcombo.h>

#include "platform/cmd/msg_target.h"
#include "ui/base/controls.h"
#include "ui/base/core/color_space.h"
#include "ui/base/core/custom_colors.h"
#include "ui/base/core/pattern_model.h"
#include "ui/base/ui_dialog.h"

class wxListBox;
class wxTextCtrl;
typedef struct _cairo cairo_t;

namespace ui {

// An 8x8 pattern bitmap of the library as a brush stipple; invalid when missing.
wxBitmap LoadPatternBitmap(int id);

class kPatternComboBase : public wxOwnerDrawnComboBox {
public:
    kPatternComboBase(wxWindow* parent, int id, const wxPoint& pos, const wxSize& size, int margin);
    int PatternAt(int index) const;

protected:
    wxCoord OnMeasureItem(size_t item) const override;
    void Fill(const std::vector<PatternRow>& rows);
    int m_margin;
    std::vector<PatternRow> m_rows;
};

class kIntPatternComboBox : public kPatternComboBase {
public:
    kIntPatternComboBox(wxWindow* parent, int id, const wxPoint& pos, const wxSize& size)
        : kPatternComboBase(parent, id, pos, size, 4) {}
    void FillPatterns(bool allowBlends, bool allowFocusPointBlends);
    bool SelectPattern(int id);

protected:
    void OnDrawItem(wxDC& dc, const wxRect& rect, int item, int flags) const override;
};

class kLinePatternComboBox : public kPatternComboBase {
public:
    kLinePatternComboBox(wxWindow* parent, int id, const wxPoint& pos, const wxSize& size)
        : kPatternComboBase(parent, id, pos, size, 2) {}
    void FillPatterns();
    bool SelectPattern(int id);

protected:
    void OnDrawItem(wxDC& dc, const wxRect& rect, int item, int flags) const override;
};

// Two arrows beside an edit or label, sending the owner one message per step.
class kSpinner : public CUpDownCtrl {
public:
    kSpinner(wxWindow* parent, int id, const wxPoint& pos, const wxSize& size, bool horizontal);
    // Placed beside `buddy` on `parent`; messages go to `owner` (the parent's target).
    static kSpinner* CreateBeside(wxWindow* buddy, wxWindow* parent, int id, CMsgTarget* owner, UINT msg,
                                  WPARAM up, WPARAM down, LPARAM lParam, bool touch = false);

private:
    SpinStepper m_stepper;
};

// The process's custom colours, in the user's settings once the program installs them.
CustomColors& SharedCustomColors();
void SetCustomColorsStore(CustomColors::Reader read, CustomColors::Writer write);

// The colour dialog's hue/saturation field (at luminance 120) with a cross at the
// current point; a press or drag picks.
class CHueSatField : public wxWindow {
public:
    CHueSatField(wxWindow* parent, const wxSize& size);
    void SetHueSat(int hue, int sat);
    std::function<void(int hue, int sat)> onPick;

private:
    void OnPaint(wxPaintEvent&);
    void OnMouse(wxMouseEvent& e);
    wxBitmap m_spectrum;
    int m_hue = 0, m_sat = 0;
};

// The luminance bar beside the field: the current hue and saturation from white at the
// top to black at the bottom, with a marker; a press or drag picks.
class CLumBar : public wxWindow {
public:
    CLumBar(wxWindow* parent, const wxSize& size);
    void SetColor(ColorHsl hsl);
    std::function<void(int lum)> onPick;

private:
    void OnPaint(wxPaintEvent&);
    void OnMouse(wxMouseEvent& e);
    ColorHsl m_hsl;
};

// The colour dialog's transparent choice (id 10001): a light swatch crossed by a red line,
// framed while chosen, sunken otherwise; a click sends wxEVT_BUTTON.
class KCPTransparentButton : public wxWindow {
public:
    KCPTransparentButton(wxWindow* parent, const wxSize& size);
    void SetSelected(bool on);
    bool Selected() const { return m_selected; }
    // The keyboard focus is taken at the next paint while chosen (once).
    void TakeFocusOnPaint() { m_takeFocus = true; }

private:
    void OnPaint(wxPaintEvent&);
    bool m_selected = false;
    bool m_takeFocus = false;
};

// The colour dialog: 48 basic colours, the 16 custom colours, the hue/saturation field
// and luminance bar, hue/sat/lum and red/green/blue edits and the transparent choice.
// Presses on the swatches, the field and the bar choose a colour and end the transparent
// choice; the edits change the colour only.
class KCPColorDialog : public wxDialog {
public:
    enum Edit { kHue, kSat, kLum, kRed, kGreen, kBlue, kEditCount };
    KCPColorDialog(wxWindow* parent, int32_t initial, std::array<int32_t, 16>& custom);
    bool Transparent() const { return m_transparent; }
    int32_t Color() const { return m_color; } // COLORREF
    ColorHsl Hsl() const { return m_hsl; }
    void ChooseColor(int32_t colorref);
    void ChooseTransparent();
    // Puts the colour into the first white custom slot (else the last); its cell shows it.
    void AddToCustomColors();
    wxButton* CustomCell(size_t i) const { return i < m_customCells.size() ? m_customCells[i] : nullptr; }
    wxTextCtrl* EditCtrl(Edit e) const { return m_edits[e]; }
    CHueSatField* Field() const { return m_field; }
    CLumBar* Bar() const { return m_bar; }
    KCPTransparentButton* TransparentButton() const { return m_transparentButton; }

private:
    void Refresh2();
    void SetHsl(ColorHsl hsl);
    void OnEdit(Edit e);
    std::array<int32_t, 16>& m_custom;
    int32_t m_color;
    ColorHsl m_hsl;
    bool m_transparent;
    bool m_updating = false;
    wxWindow* m_preview = nullptr;
    CHueSatField* m_field = nullptr;
    CLumBar* m_bar = nullptr;
    KCPTransparentButton* m_transparentButton = nullptr;
    std::array<wxTextCtrl*, kEditCount> m_edits{};
    std::array<wxButton*, 16> m_customCells{};
};

// The colour's square at the right of a colour button face of width x height, framed
// black; -1 (no colour) is pale and crossed by a red stroke.
void DrawColorSwatch(cairo_t* cr, int width, int height, int32_t color);

// The colour button: a swatch of the current colour (crossed red when none); a click runs
// the colour dialog and tells the owner with message 1735 (wParam = role).
class kColorPicker : public wxButton {
public:
    static constexpr UINT kChangedMsg = 1735;
    kColorPicker(wxWindow* parent, int id, const wxPoint& pos, const wxSize& size, const DialogItem&);
    void SetRole(int role, CMsgTarget* owner) { m_role = role; m_owner = owner; }
    // The colour shown and offered to the dialog: the owner's colour for the role when
    // the owner reads it from its selection, else the stored colour.
    int32_t GetColor() const;
    // The stored colour: the last pick, or what the owner set.
    int32_t CurrentColor() const { return m_color; }
    void SetColor(int32_t c) { m_color = c; Refresh(); }
    // An owner that reads the role's colour from its selection; nothing: the stored one.
    std::function<std::optional<int32_t>(int role)> selectionColor;
    // The dialog run (tests replace it): returns wxID_OK or wxID_CANCEL.
    std::function<int(KCPColorDialog&)> runDialog;
    void Click();

private:
    int m_role = 0;
    CMsgTarget* m_owner = nullptr;
    int32_t m_color = -1;
};

} // namespace ui

#include <wx/stattext.h>
#include <wx/treectrl.h>

namespace ui {

// A label drawn as a link: blue, underlined while hovered (or always); a click posts
// message 1749 (wParam = its id) to the owner.
class CLinkBtn : public wxStaticText {
public:
    static constexpr UINT kClickedMsg = 1749;
    CLinkBtn(wxWindow* parent, int id, const wxString& label, const wxPoint& pos, const wxSize& size, CMsgTarget* owner);
    bool Hover() const { return m_hover; }
    void SetHover(bool hover);
    // Underlined whether hovered or not; takes effect at once.
    void SetAlwaysUnderline(bool on);
    bool AlwaysUnderline() const { return m_alwaysUnderline; }
    // The owner's background brush (kept by the owner; null: the parent's background).
    void SetBackgroundBrush(const wxBrush* brush);
    const wxBrush* BackgroundBrush() const { return m_brush; }

private:
    void ApplyFont();
    CMsgTarget* m_owner;
    const wxBrush* m_brush = nullptr;
    bool m_hover = false;
    bool m_alwaysUnderline = false;
};

// A section caption: white upper-case text centred on blue RGB(43, 87, 154).
class CCaption : public wxWindow {
public:
    CCaption(wxWindow* parent, int id, const wxPoint& pos, const wxSize& size);
    void SetCaption(const std::wstring& text);
    const std::wstring& Caption() const { return m_text; }

protected:
    // One line of the caption's text.
    wxSize DoGetBestSize() const override;

private:
    std::wstring m_text;
};

// Text-drawing format bits of the coloured label.
namespace label_format {
inline constexpr uint32_t kCenter = 0x1, kRight = 0x2, kVCenter = 0x4, kBottom = 0x8, kWordBreak = 0x10,
                          kSingleLine = 0x20, kNoPrefix = 0x800;
inline constexpr uint32_t kDefault = kVCenter | kSingleLine | kNoPrefix; // 0x824
} // namespace label_format

// The lines a label draws for `format` in `width` pixels: "&" marks are removed ("&&"
// stays one "&") unless kNoPrefix; one line with kSingleLine; otherwise one per text
// line, broken between words to fit with kWordBreak (a word wider than the width stands
// alone).
std::vector<std::wstring> LabelLines(const std::wstring& text, uint32_t format, int width,
                                     const std::function<int(const std::wstring&)>& textWidth);

// A label with its own text and background colours (COLORREF; background -1: none),
// drawn with its format bits; the window label is its text.
class CColorStatic : public wxWindow {
public:
    CColorStatic(wxWindow* parent, int id, const wxPoint& pos, const wxSize& size);
    void SetLabel(const wxString& label) override;
    wxString GetLabel() const override { return wxString(m_text); }
    std::wstring m_text;
    int32_t m_textColor = 0;
    int32_t m_backColor = -1;
    uint32_t m_format = label_format::kDefault;
};

// A tree with check boxes: Space toggles the caret item's mark and posts 1871
// (lParam = the item) to the owner.
class kTreeCtrl : public wxTreeCtrl {
public:
    static constexpr UINT kCheckMsg = 1871;
    kTreeCtrl(wxWindow* parent, int id, const wxPoint& pos, const wxSize& size, CMsgTarget* owner = nullptr,
              long style = wxTR_DEFAULT_STYLE);
    bool IsChecked(const wxTreeItemId& item) const;
    void SetChecked(const wxTreeItemId& item, bool on);

private:
    CMsgTarget* m_owner;
};

// A plain label of its own class.
class kStatic : public wxStaticText {
public:
    using wxStaticText::wxStaticText;
};

// The chosen icon group (16 x 16) on a button or toggle, right of its text; a missing icon leaves
// the button unchanged. False then.
bool SetButtonIcon(wxAnyButton* button, int normalIcon, int alternateIcon, bool useAlternate);

// One tab stop, x pixels into the list's rows: the text before an entry's first tab is
// cut to that width and the rest starts there. A stop at or beyond the list's width hides
// the rest (no sideways scrolling).
void SetListTabStop(wxListBox* list, int x);

// The edit's grey cue text while it is empty, shown also while the edit has the focus
// (GTK hides its own placeholder then).
void SetCueBanner(wxTextCtrl* edit, const std::wstring& text);

} // namespace ui
