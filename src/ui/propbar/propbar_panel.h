#pragma once
// kSAEngine: the definition-driven attribute panel of the properties pane. Built once
// for a selection of a legacy diagram from the property bar definition's class of the
// selection; every change becomes one undoable attribute command, and the messages
// 1726 (attributes) and 1725 (dimensions) bring the controls back in line.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <wx/font.h>

#include "ui/base/ui_dialog.h"
#include "ui/propbar/core/propbar_definition.h"
#include "ui/propbar/core/propbar_layout.h"
#include "ui/propbar/core/propbar_selection.h"

class kDrawing;
class kShape;
class kToolContext;
class wxMenu;
class wxTextCtrl;

namespace ui {

class kSAEngine : public CUiPanel {
public:
    static constexpr int kTemplateId = 1163;

    // Builds the panel's window on `pane` (check IsBuilt()).
    kSAEngine(wxWindow* pane, kDrawing& drawing, std::vector<std::vector<uint32_t>> paths, kToolContext* context,
              const wxFont* paneFont);
    bool IsBuilt() const { return m_built; }

    // The definition text all panels read; installed by the program.
    static void SetDefinitionSource(std::function<std::wstring()> source);
    // The measurement system (metric when true); installed by the program.
    static void SetMetricSource(std::function<bool()> source);

    const std::wstring& ClassKey() const { return m_classKey; }
    const std::wstring& BuiltClass() const { return m_builtClass; }
    const std::vector<int>& ControlIds() const { return m_controlIds; }
    wxWindow* Control(int id) const;
    const propbar::PropBarSelection& Selection() const { return *m_selection; }
    // Widget writes the refreshes made (texts, checks, selections, colours).
    int WidgetWrites() const { return m_widgetWrites; }

    // Message 1726 and 1725 handlers.
    void RefreshControls();
    // Whether a check box of the panel shows checked for the one selected shape.
    static bool CheckBoxState(int id, kShape& single);
    // Whether the text fields are enabled for the selected shapes; `singleText` is what
    // the text field shows for a single shape.
    static bool TextFieldsEnabled(const std::vector<kShape*>& shapes, const std::wstring& singleText);
    // Whether the radius edit and its spin are enabled (not for one street stripe).
    static bool RadiusEnabled(const kShape* single);
    // The angle the flip buttons' icons follow: a symbol's frame, a circuit element's
    // rectangle, another shape's oriented box; false for shapes without one.
    static bool FlipAngle(const kShape& single, double& angle);
    void RefreshDimensions();
    // Enter: the focus goes to the drawing window.
    void OnOK();

    // The common element length of the selected wall elements and the common depth of
    // the selected garage doors (rounded, half toward zero): the first one's value; false
    // when none or mixed.
    bool ReadElementLength(int32_t& out) const;
    bool ReadDoorDepth(int32_t& out) const;
    // The divider type of the single street (its last divider) or divider; -1 otherwise.
    int CurrentDividerType() const;
    // The divider menu with the current type's item checked (the caller owns it).
    static wxMenu* MakeDividerMenu(int currentType);
    // A divider menu command (33010 to 33013) for the single street or divider.
    void OnDividerCommand(int id);
    // The element length through the width dialog (button 4631).
    void EditElementLength();
    // How popup menus and the width dialog run (tests answer them): the chosen command
    // (0 for none) and the DoModal result.
    static void SetPopupRunner(std::function<int(wxMenu&, wxWindow& button, CCmdTarget& target)> runner);
    static void SetWidthDialogRunner(std::function<int(class CDlgWidth&, wxWindow* parent)> runner);

    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam, MsgPayload* payload) override;
    // Frame commands reach the panel first; a command whose condition fails goes on.
    bool OnCmdMsg(UINT id, int code, void* extra, CmdHandlerInfo* info) override;

protected:
    bool OnInitDialog() override;

private:
    bool BuildPanel(const std::wstring& classKey, const std::wstring& filterKey);
    void BuildItem(propbar::PropBarItem& item, propbar::PropBarLayout& layout, const std::wstring& dims);
    wxWindow* RegisterControl(const propbar::PropBarItem& item, wxWindow* window);
    void CreateLabel(const std::wstring& text, const RECT& r, int id, bool left);

    // Control notifications by control id.
    bool OnControl(int id, bool fromCommand);
    void OnTextChanged(int id);
    // An entry picked in the text combo's list becomes the text, "~" as line breaks.
    void ApplyPickedText();
    bool ApplySmallLength(int id, int step);
    bool ApplyTextHeight(int step);
    bool ApplyDimension(int id, int step);
    void OnKillFocus(int id);
    void OnDimensionSpin(int kind, int id);
    void OnColorPicked(int kind);
    // A colour picker's colour for its role, read from the selection: white without a
    // selection or colour; nothing for roles read elsewhere.
    std::optional<int32_t> SelectionColour(int role) const;
    void Send(const propbar::PropBarCommand& command);
    void FocusDrawingWindow();
    void ShowErrorAndRefocus(uint32_t stringId, int id);

    void SetTextIfChanged(int id, const std::wstring& text);
    void SetCheckIfChanged(int id, bool on);
    void RefreshImageAttributes(wxWindow* list);
    void OpenContextMenu();
    void OpenDividerMenu();
    int RunPopup(wxMenu& menu, int buttonId, CCmdTarget& target);
    void EnableIf(int id, bool on);
    // A flip button's icon for the angle, loaded only when it changes.
    void SetRotationIcon(int id, double angle);
    std::wstring SmallLengthCurrent(int id) const;

    kDrawing& m_drawing;
    kToolContext* m_context;
    wxWindow* m_pane;
    wxFont m_paneFont;
    std::unique_ptr<propbar::PropBarSelection> m_selection;
    propbar::PropBarDefinition m_definition;
    std::wstring m_classKey, m_builtClass, m_filterKey, m_dimensionText, m_elementPrefix;
    bool m_metric = false;
    int m_sceneType = 0;
    uint32_t m_hideMask = 0;
    bool m_built = false;
    bool m_refreshing = false;
    int m_widgetWrites = 0;
    std::vector<int> m_controlIds;
    std::map<int, std::wstring> m_dimensionKeys;
    std::map<int, int> m_rotationIcons; // flip button id -> icon shown
    int m_lowestBottom = 0;
};

} // namespace ui
