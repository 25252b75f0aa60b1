#pragma once
// The shape settings sheet: tabbed pages over the command's preview copy (line 1021,
// interior 7381, text 1022, settings grid 1025), each applying its change to the copy
// (the first three at once, redrawing the preview beside them). The command takes the
// copy's attributes on OK.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <wx/bitmap.h>
#include <wx/window.h>

#include "ui/views/drawing_wnd.h"
#include "ui/base/ui_dialog.h"
#include "ui/propbar/core/shape_sheet_rules.h"

struct kShapeSheet;
class CDossekDoc;
class kDrawing;
class kToolContext;
class wxComboBox;
class wxItemContainer;
class wxScrollBar;
class wxSlider;
class wxTextCtrl;

namespace ui {

class kColorPicker;
class kIntPatternComboBox;
class kLinePatternComboBox;
class kToolBar;
class kWndFormEntry;

// The preview: the preview drawing fitted into the window with a margin of 10 pixels, on
// white, its texts at the view's text zoom.
class CShapeSheetPreview : public kDrawingWnd {
public:
    CShapeSheetPreview(wxWindow* parent, int id, const wxPoint& pos, const wxSize& size);
    void SetDrawing(kShape* drawing);
    // Draws the picture again and repaints.
    void Redraw();
    // Number of pictures drawn (tests wait for a repaint).
    int Draws() const { return Paints(); }
};

// What the three pages share: the copy, the preview and the repaint of the view on OK.
class CShapeSheetPage : public CUiPage {
public:
    static constexpr int kPreviewId = 4417, kRestoreId = 4450;
    CShapeSheetPage(int templateId, propbar::SheetTarget target, kToolContext* context)
        : CUiPage(templateId), m_target(std::move(target)), m_context(context) {}
    const propbar::SheetTarget& Target() const { return m_target; }
    CShapeSheetPreview* Preview() const { return m_preview; }
    void OnOK() override;

protected:
    void DeclareControls(ControlBinder& binder) override;
    bool OnInitDialog() override;
    void RedrawPreview();
    // The user's measurement system and US length style.
    static bool Metric();
    static int UsStyle();

    propbar::SheetTarget m_target;
    kToolContext* m_context;
    CShapeSheetPreview* m_preview = nullptr;

public:
    // The text zoom of the view the sheet was opened from: the preview's texts follow it.
    void SetViewZoom(double zoom) { m_viewZoom = zoom; }

protected:
    double m_viewZoom = 1.0;
};

class CPgShapePropLine : public CShapeSheetPage {
public:
    static constexpr int kTemplateId = 1021;
    static constexpr int kColorId = 40753, kPatternId = 4226, kWidthId = 4831, kWidthSpin = 4232, kWidthUp = 4231,
                         kWidthDown = 4230, kCornerId = 4452, kCornerLabel = 4456, kCornerSpin = 4455,
                         kCornerUp = 4454, kCornerDown = 4453;
    CPgShapePropLine(propbar::SheetTarget target, kToolContext* context, int titleId);
    std::wstring Caption() const;

    void ApplyWidth(int step);
    void ApplyCornerRadius(int step);
    void OnRestoreDefaults();
    bool OnKillActive() override;
    kColorPicker* ColorPicker() const { return m_picker; }

    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam, MsgPayload* payload) override;
    bool OnCmdMsg(UINT id, int code, void* extra, CmdHandlerInfo* info) override;

protected:
    void DeclareControls(ControlBinder& binder) override;
    bool OnInitDialog() override;

private:
    void LoadValues();
    bool IsBox() const;
    std::wstring m_widthText;
    int m_titleId;
    kColorPicker* m_picker = nullptr;
    kLinePatternComboBox* m_pattern = nullptr;
};

class CPgShapePropInterior : public CShapeSheetPage {
public:
    static constexpr int kTemplateId = 7381;
    static constexpr int kPatternId = 4194, kMainGroup = 8632, kMainPicker = 40752, kMainLabel = 8676,
                         kMainTrack = 8634, kMainValue = 8635, kMainArrows = 8637, kSecondGroup = 8633,
                         kSecondPicker = 40755, kSecondLabel = 8677, kSecondTrack = 8639, kSecondValue = 8638,
                         kSecondArrows = 8640, kAngleText = 4202, kAngleArrows = 4488;
    CPgShapePropInterior(propbar::SheetTarget target, kToolContext* context)
        : CShapeSheetPage(kTemplateId, std::move(target), context) {}

    void OnPatternChange();
    void OnColorChosen(int kind);
    // A trackbar moved to `position` (scroll code 0..3 steps, 4 released, 5 tracking; any
    // other code only writes the fill in force again).
    void OnBrightnessSlider(int trackId, int code, int position);
    // An arrow of the angle or a brightness (up: line up).
    void OnBrightnessSpin(int arrowsId, bool up);
    void OnRestoreDefaults();
    kIntPatternComboBox* PatternBox() const { return m_pattern; }
    kColorPicker* Picker(int kind) const { return kind == 0 ? m_main : m_second; }

    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam, MsgPayload* payload) override;

protected:
    void DeclareControls(ControlBinder& binder) override;
    bool OnInitDialog() override;

private:
    void Write(const propbar::SheetFill& fill);
    void RefreshControls();
    void UpdateAngleLabel();
    void UpdateLabels(const propbar::SheetFill& fill);
    void ShowBrightness(int trackId, int valueId, const viColor& c);
    int32_t m_fallback = viColor::kNotSet;
    int m_angle = 0;
    kColorPicker* m_main = nullptr;
    kColorPicker* m_second = nullptr;
    kIntPatternComboBox* m_pattern = nullptr;
};

class CPgShapePropText : public CShapeSheetPage {
public:
    static constexpr int kTemplateId = 1022;
    static constexpr int kFontId = 4145, kSizeId = 4160, kSizeSpin = 4163, kSizeUp = 4162, kSizeDown = 4161,
                         kTextPicker = 40754, kBackPicker = 40757, kEditTextId = 4126, kBarId = 0xE800;
    static constexpr int kBold = 33382, kItalic = 33384, kUnderline = 33385, kLeft = 33123, kCentre = 33122,
                         kRight = 33124, kTop = 33403, kMiddle = 33402, kBottom = 33401, kConstrain = 33383;
    CPgShapePropText(propbar::SheetTarget target, kToolContext* context, double zoom)
        : CShapeSheetPage(kTemplateId, std::move(target), context), m_zoom(zoom) {}

    // Step 0 after leaving the box (a bad text gets its message), 3 up, 4 down.
    void ApplyFontSize(int step);
    void RunFormatCommand(int id);
    bool IsChecked(int id) const;
    void OnFaceChosen(const std::wstring& face);
    void OnEditText();
    void OnRestoreDefaults();
    // A size typed and not yet applied is applied when the page is left.
    bool OnKillActive() override;
    ksText* OwnText() const { return m_text; }
    kToolBar* Bar() const { return m_bar; }

    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam, MsgPayload* payload) override;
    bool OnCmdMsg(UINT id, int code, void* extra, CmdHandlerInfo* info) override;

protected:
    void DeclareControls(ControlBinder& binder) override;
    bool OnInitDialog() override;

private:
    void UpdateControls();
    void UpdateBar();
    void WriteFont(const LOGFONTW& font);
    double m_zoom;
    std::wstring m_sizeShown;
    ksText* m_text = nullptr;
    kColorPicker* m_textPicker = nullptr;
    kColorPicker* m_backPicker = nullptr;
    kToolBar* m_bar = nullptr;
};

// The formatting bar of the text page and the formatting text dialog (bitmap 2559):
// bold, italic, underline, the alignments and, with `constrain`, the width constraint.
kToolBar* MakeTextFormatBar(wxWindow* parent, bool constrain);
// A formatting command of that bar applied to a text element over the font in force;
// false for another id.
bool ApplyTextFormat(ksText& text, LOGFONTW font, int id);
// Selects the first face of the box that begins with the font's face (any case).
void SelectFontFace(wxItemContainer& fonts, const LOGFONTW& font);
// The font with the chosen face, cut to the length a font keeps.
LOGFONTW WithFaceName(LOGFONTW font, const std::wstring& face);
// Whether the bar shows a command checked for the values in force.
bool TextFormatChecked(const propbar::SheetTextInForce& f, const ksText* text, int id);

// The settings grid: the target's properties and flags as a small form in a form-entry
// window; OK writes the changed values back to the target.
class CPgShapePropGrid : public CShapeSheetPage {
public:
    static constexpr int kTemplateId = 1025, kFormId = 4117;
    CPgShapePropGrid(propbar::SheetTarget target, kToolContext* context);
    ~CPgShapePropGrid() override;
    kWndFormEntry* Form() const { return m_form; }
    kDrawing* Grid() const { return m_grid; }
    wxScrollBar* HorizontalBar() const { return m_hbar; }
    wxScrollBar* VerticalBar() const { return m_vbar; }
    void OnOK() override;

protected:
    bool OnInitDialog() override;

private:
    // The form window and its scroll bars over the client area.
    void PlaceForm();

    std::unique_ptr<CDossekDoc> m_doc;
    kDrawing* m_grid = nullptr;
    kWndFormEntry* m_form = nullptr;
    wxScrollBar* m_hbar = nullptr;
    wxScrollBar* m_vbar = nullptr;
};

// The sheet over `sheet.preview` with its pages in order; true for OK.
class CShapeSettingsSheet : public CUiSheet {
public:
    CShapeSettingsSheet(kShapeSheet& sheet, kToolContext& context);
    ~CShapeSettingsSheet() override;
    CShapeSheetPage* PageById(int templateId) const;

private:
    std::vector<std::unique_ptr<CShapeSheetPage>> m_pages;
};

// Runs the sheet modally over the frame that holds the context's window (tests may
// replace the run: they get the built sheet and answer OK or Cancel).
bool RunShapeSettingsSheet(kShapeSheet& sheet, kToolContext& context);
using ShapeSheetRun = std::function<bool(CShapeSettingsSheet&)>;
void SetShapeSheetRun(ShapeSheetRun run);

} // namespace ui
