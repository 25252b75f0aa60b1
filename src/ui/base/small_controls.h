#pragma once
// Small controls of the attribute panels: fill- and line-pattern combo boxes, the step
// spinner, the colour picker with its colour dialog.
#include <functional>
#include <optional>
#include <vector>

#include <wx/button.h>
#include <wx/odcombo.h>

#include "platform/cmd/msg_target.h"
#include "ui/base/controls.h"
#include "ui/base/core/custom_colors.h"
#include "ui/base/core/pattern_model.h"
#include "ui/base/ui_dialog.h"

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

// The colour dialog: 48 basic colours, the 16 custom colours, red/green/blue edits and
// the transparent choice.
class KCPColorDialog : public wxDialog {
public:
    KCPColorDialog(wxWindow* parent, int32_t initial, std::array<int32_t, 16>& custom);
    bool Transparent() const { return m_transparent; }
    int32_t Color() const { return m_color; } // COLORREF
    void ChooseColor(int32_t colorref);
    void ChooseTransparent();

private:
    void Refresh2();
    std::array<int32_t, 16>& m_custom;
    int32_t m_color;
    bool m_transparent;
    wxWindow* m_preview = nullptr;
};

// The colour button: a swatch of the current colour (crossed red when none); a click runs
// the colour dialog and tells the owner with message 1735 (wParam = role).
class kColorPicker : public wxButton {
public:
    static constexpr UINT kChangedMsg = 1735;
    kColorPicker(wxWindow* parent, int id, const wxPoint& pos, const wxSize& size, const DialogItem&);
    void SetRole(int role, CMsgTarget* owner) { m_role = role; m_owner = owner; }
    int32_t GetColor() const { return m_color; }
    void SetColor(int32_t c) { m_color = c; Refresh(); }
    // The dialog run (tests replace it): returns wxID_OK or wxID_CANCEL.
    std::function<int(KCPColorDialog&)> runDialog;
    void Click();

private:
    void OnPaint(wxPaintEvent& e);
    int m_role = 0;
    CMsgTarget* m_owner = nullptr;
    int32_t m_color = -1;
};

} // namespace ui
