#pragma once
// The properties pane along the bottom of a case frame: the attribute panel of the
// selection, or a hint line and the active tool's instructions. Panels come from a
// factory the property bar work installs; until then the pane shows the hint line.
#include <functional>
#include <string>
#include <vector>

#include <wx/dc.h>
#include <wx/font.h>
#include <wx/panel.h>
#include <wx/timer.h>

#include "platform/cmd/msg_target.h"
#include "shapes/mult_shape_path.h"

class CDossekDoc;
class kDrawing;
class kToolContext;
class wxStaticText;

namespace ui {

// The active tool's instructions inside the properties pane: a text painted on the
// dotted pattern of bitmap 103, wrapped when it holds a newline or is too wide.
class kToolMsgsWnd : public wxPanel {
public:
    static constexpr int kId = 59404, kBackgroundBitmap = 103;
    explicit kToolMsgsWnd(wxWindow* parent);
    // Made by class name ("kToolMsgsWnd"): an 8-point window, created later by its owner.
    kToolMsgsWnd();
    bool Create(wxWindow* parent);
    void SetMessage(const std::wstring& text);
    const std::wstring& Message() const { return m_text; }
    // Shows the window rising from below its laid-out place to it over `ms`.
    void SlideIn(int ms);
    bool Sliding() const { return m_slide.IsRunning(); }
    // After the pane laid it out again while it rises: from its new place.
    void Relaid();
    // Paints the background and the text on `dc`.
    void Paint(wxDC& dc);

private:
    void OnPaint(wxPaintEvent& event);
    void OnSlide(wxTimerEvent& event);
    std::wstring m_text;
    wxTimer m_slide;
    wxPoint m_slideTo;
    wxLongLong m_slideStart;
    int m_slideMs = 0;
    void Init();
    wxDECLARE_DYNAMIC_CLASS(kToolMsgsWnd);
};

class CPropertiesBar : public wxPanel, public CMsgTarget {
public:
    static constexpr int kTemplateId = 1155;
    static constexpr int kHintId = 4551, kSecondLineId = 4051;
    static constexpr UINT kMsgRebuildPanel = 1736, kMsgReleaseDocument = 1747;

    CPropertiesBar(wxWindow* parent, bool touch);
    // The pane's height: 50 dialog units, times 1.5 on a touch screen.
    int PaneHeight() const { return m_height; }

    // The case scene the pane serves, edited in the drawing window whose tool context is
    // given (the panel is released).
    void SetTarget(CDossekDoc* doc, int sceneId, kToolContext* context = nullptr);
    // The first scene of the attachment with that Guid, edited in the image window whose
    // tool context is given (the panel is released).
    void SetAttachmentTarget(CDossekDoc* doc, const std::wstring& guid, kToolContext* context);
    kDrawing* GetTargetDrawing() const;
    kToolContext* GetToolContext() const { return m_toolContext; }
    // Rebuilds the panel when the selection changed.
    void UpdatePanel();
    void RefreshPane();
    // The hint or status line, as shown.
    std::wstring HintText() const;
    kToolMsgsWnd* ToolMessages() const { return m_toolMsgs; }
    // The pane's own drawing: a light grey line along its top edge.
    void PaintBackground(wxDC& dc);

    // The selection the panel was made for: (layer id, shape id) per selected shape.
    const std::vector<std::vector<uint32_t>>& SelectionPaths() const { return m_selection.Paths(); }
    wxWindow* CurrentPanel() const { return m_panel; }

    // Builds the panel of the selection (null: none); installed by the property bar work.
    using PanelFactory = std::function<wxWindow*(CPropertiesBar& pane, kDrawing& drawing)>;
    static void SetPanelFactory(PanelFactory factory);
    // True for the general panel, which lays itself out for the pane's size and is built
    // again when the pane is resized; other panels are only centred again.
    using GeneralPanelTest = std::function<bool(const wxWindow& panel)>;
    static void SetGeneralPanelTest(GeneralPanelTest test);
    bool Touch() const { return m_touch; }
    // The font of the general panel, made once: the pane's font in normal weight, half
    // as large again on a touch screen.
    const wxFont& PanelFont();

    bool OnCmdMsg(UINT id, int code, void* extra, CmdHandlerInfo* info) override;
    void ForEachChild(const std::function<void(CMsgTarget&)>& fn) override;

protected:
    LRESULT OnRebuildPanel(WPARAM, LPARAM);
    LRESULT OnReleaseDocument(WPARAM, LPARAM);
    DECLARE_MESSAGE_MAP()

private:
    void DropPanel();
    void OnSize(wxSizeEvent& event);

    CDossekDoc* m_doc = nullptr;
    int m_targetMode = 0; // 0 a case scene, 1 an attachment's first scene
    int m_sceneId = 0x7FFFFFFF;
    std::wstring m_guid;
    kToolContext* m_toolContext = nullptr;
    wxWindow* m_panel = nullptr;
    wxStaticText* m_hint = nullptr;
    wxStaticText* m_secondLine = nullptr;
    kToolMsgsWnd* m_toolMsgs = nullptr;
    int m_height = 0;
    bool m_touch = false;
    wxFont m_panelFont;
    wxSize m_panelSize; // the pane's size when the panel was placed
    kMultShapePath m_selection;
};

} // namespace ui
