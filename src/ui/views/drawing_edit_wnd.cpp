/*
 * Shows one drawing at a time and carries input to it: mouse, keys, commands, drops and button
 * clicks become events that share one tool context, m_tc, while m_sdc holds the mapping between
 * world and pixels. Attaching fills both and picks a first view; detaching clears them. Zoom and
 * scroll methods change the mapping, then repaint, set the bars and tell the tool feedback and the
 * grid. The m_routing flag keeps a command from starting while another is being routed. After an
 * event the window applies the cursor and overlay the tools left in the context.
 */
#include "ui/views/drawing_edit_wnd.h"

#include <algorithm>
#include <cmath>
#include <cwchar>
#include <cwctype>

#include <cairo.h>

#include <wx/button.h>
#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/menu.h>
#include <wx/utils.h>

#include "core/log.h"
#include "core/settings_mgr.h"
#include "document/dossek_doc.h"
#include "drawing/workbook.h"
#include "drawing/drawing.h"
#include "drawing/drawing_ui.h"
#include "drawing/icon_layer.h"
#include "drawing/layer.h"
#include "figures/figure_ui.h"
#include "figures/lasso.h"
#include "shapes/cmd_machine.h"
#include "ui/base/menus.h"
#include "ui/base/ribbon_ctrl.h"
#include "ui/base/task_dialog.h"
#include "ui/base/ui_dialog.h"
#include "platform/win32/unicode.h"
#include "ui/base/clipboard_watch.h"
#include "ui/base/drop_target_base.h"
#include "ui/base/icons.h"
#include "ui/frame/frame_common.h"
#include "ui/frame/frame_drawing_ui.h"
#include "ui/views/context_command.h"
#include "ui/views/drop_decision.h"
#include "ui/views/edit_wnd_drop_target.h"
#include "ui/views/grid_wnd.h"

namespace ui {

namespace {

constexpr UINT kCmdZoomIn = 33419, kCmdZoomOut = 33420, kCmdZoomWidth = 33421, kCmdZoomFit = 33422,
               kCmdZoom100 = 33423, kCmdModifyGroup = 195, kCmdCropGroup = 196, kCmdMoreZoomGroup = 197;
constexpr UINT kCmdStructureButton = 40891, kCmdWallsTool = 33829, kCmdStripeEraser = 33809, kCmdLassoZoom = 33810,
               kCmdHighlighter = 33828, kCmdConnectedLines = 33816, kCmdImage = 40809, kCmdDxf = 40810,
               kCmdUndo = 57643, kCmdRedo = 57644;
constexpr UINT kCmdRotateAllFirst = 33158, kCmdRotateAllLast = 33160, kCmdCropFirst = 40516, kCmdCropLast = 40518,
               kCmdCropTool = 33830, kCmdSelectionPointer = 33001, kCmdCallout = 33803, kCmdBlastCrater = 33832,
               kCmdStar = 33833;
constexpr int kLineStep = 10, kPageStep = 100;
constexpr UINT kCmdBrightness = 40513, kCmdContrast = 40514, kCmdMidtones = 40515;
constexpr int kSliderChanged = 100;
constexpr UINT kCmdStatusText = 33134;
constexpr int32_t kSceneForm = 1, kSceneCircuit = 4, kSceneVehicle = 5;

// One list shared by the editing windows of the program. While it is empty AttachDrawing registers
// no drop target and StartDragOut finds no format to offer.
std::vector<std::wstring>& EditWndDropFormats()
{
    static std::vector<std::wstring> names;
    return names;
}
// Pixels a press may move and still be a click (the canvas's own drag threshold).
constexpr int kDragSlop = 4;

// Commands whose state the shown drawing answers.
bool EditWndDrawingAnswers(UINT id)
{
    // UpdateCommandUi asks the drawing for the state of these ids and of the range 33148 to 33157.
    // An id that is in no list, no tool range and no case of its switch is left unanswered for
    // other targets.
    static constexpr UINT kIds[] = {57643, 57644, 57634, 33019, 57635, 57637, 33139, 57642, 33009, 211, 33135,
                                    33350, 33280, 33281, 33113, 33110, 33112, 33354, 33355, 33352, 33365, 33366,
                                    33361, 33359, 33367, 33363, 33358, 40809, 40810, 33001, 32789, 32790, 32792,
                                    32832, 32820, 32822, 32823, 32833, 33351, 33356, 202, 33265, 33263, 33266,
                                    33267, 33264, 33261, 33262, 33144, 40097};
    return (id >= 33148 && id <= 33157) || std::find(std::begin(kIds), std::end(kIds), id) != std::end(kIds);
}

// These ids are enabled without asking the drawing, but only while one is shown, because
// UpdateCommandUi returns earlier without a drawing.
bool EditWndAlwaysEnabled(UINT id)
{
    static constexpr UINT kIds[] = {33201, 33208, 33211, 33214, 33217, 33218, 33203, 33204, 33205, 33206, 33209,
                                    33219, 33011, 33013, 33012, 33010, 33140, 33143, 33141, 40081, 40080, 33389,
                                    33387, 40091, 40092};
    return std::find(std::begin(kIds), std::end(kIds), id) != std::end(kIds);
}

// Commands the window sends to the drawing as its own (no update rule of their own:
// enabled while a drawing is shown).
bool EditWndSendsToDrawing(UINT id)
{
    // OnCmdMsg answers from this list when it is asked only whether a handler exists. An id here
    // must stay in step with that query, or a command the drawing would take looks unhandled.
    static constexpr UINT kIds[] = {33015, 33022, 33243, 33240, 33245, 33248, 33244, 33246, 33247, 33241, 33242,
                                    33249, 40023, 40057, 40156, 33282, 33142, 33353, 33834, 40021, 40022};
    return std::find(std::begin(kIds), std::end(kIds), id) != std::end(kIds);
}

// The tools of the drawing: 33800 to 33899 and the four street tools.
bool EditWndIsTool(UINT id) { return (id >= 33800 && id <= 33899) || (id >= 33430 && id <= 33433); }
constexpr int kWheelKeepMargin = 0;

// The zoom methods test the client area with this before they fit anything to it;
// ZoomToWidthFraction would otherwise divide by a height of zero.
bool EditWndRectEmpty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

bool SameRect(const WorldRect& a, const WorldRect& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// The world coordinate limit of the settings ([GDI] CoordinateMax).
int32_t EditWndCoordinateMax()
{
    // A setting of 1 or less, such as 0, counts as not set and gives the built-in limit. The
    // result bounds the world symmetrically, from minus m to m on both axes.
    const int32_t m = CmdSettings().coordinateMax;
    return m > 1 ? m : view::kCoordinateMax;
}

} // namespace

// Popup menus shapes ask for reach the editing window of their tool context with the
// items they add.
class EditWndFigureUi : public kFigureUi {
public:
    void ShowContextMenu(kToolContext& context, int menuId, const std::vector<kMenuItem>& extra,
                         const SPoint& point) override
    {
        // The base call comes first, then the extra items wait in the window until TakeToolMenu
        // appends them to the loaded menu. A context whose window is not an editing window has
        // nowhere to keep them.
        kFigureUi::ShowContextMenu(context, menuId, extra, point);
        if (auto* wnd = dynamic_cast<kDrawingEditWnd*>(context.window))
            wnd->m_menuExtra = extra;
    }
    // Button messages go to the editing window of the context with the path (and the
    // caption and tooltip of a new button) as payload.
    intptr_t SendButtonMessage(kToolContext& context, int message, intptr_t flag, const kShapePath& path,
                               std::unique_ptr<std::wstring> text) override
    {
        auto* wnd = dynamic_cast<kDrawingEditWnd*>(context.window);
        if (!wnd)
            return 0;
        // The payload lives on this stack frame, so the message has to be handled before SendMsg
        // returns. The window's handlers read the path from it and must copy whatever they keep.
        OverlayButtonPayload record(path, text ? std::move(*text) : std::wstring());
        return ::SendMsg(wnd, UINT(message), WPARAM(flag), 0, &record);
    }
    // A lasso's print and export requests go to the view of the window whose button was
    // clicked, with a copy of the path the message owns.
    bool PostMainMessage(int message, std::unique_ptr<kShapePath> path) override
    {
        // m_clicked is set only while SendButtonEvent notifies a lasso, so a request made at
        // another time finds no view and returns false. The payload gets its own copy of the path
        // because the message is handled after this call has ended.
        wxWindow* view = m_clicked ? m_clicked->GetParent() : nullptr;
        auto* target = dynamic_cast<CMsgTarget*>(view);
        if (!target || !path)
            return false;
        return PostMsg(target->GetSafeHandle(), UINT(message), 0,
                       std::make_unique<ValuePayload<kShapePath>>(*path));
    }
    bool PostFrameMessage(kToolContext& context, int message) override
    {
        // The frame is the top-level parent of the context's window. A context without an editing
        // window, or a top-level parent that takes no messages, gives false.
        auto* wnd = dynamic_cast<kDrawingEditWnd*>(context.window);
        auto* frame = wnd ? dynamic_cast<CMsgTarget*>(wxGetTopLevelParent(wnd)) : nullptr;
        return frame && PostMsg(frame->GetSafeHandle(), UINT(message));
    }
    // The window whose overlay button is being clicked (null otherwise).
    kDrawingEditWnd* m_clicked = nullptr;
    // The same point dialog as the shape commands'.
    bool EditPoint(SPoint& point) override
    {
        // The dialog works on copies, so a missing dialog function or a cancelled dialog leaves
        // the caller's point as it was.
        const auto& run = GetFrameShapeDialogs().editPoint;
        int32_t x = point.x, y = point.y;
        if (!run || !run(x, y))
            return false;
        point = SPoint(x, y);
        return true;
    }
    // Shapes and pictures go through the program's clipboard.
    bool SetClipboardShapes(const std::vector<uint8_t>& shapes, const std::vector<uint8_t>& dib) override
    {
        // Only the formats that have bytes are offered. With both blocks empty the function
        // returns false and leaves the clipboard's present content in place.
        std::vector<std::pair<uint32_t, std::vector<uint8_t>>> items;
        if (!shapes.empty())
            items.emplace_back(ClipFormat::Shapes, shapes);
        if (!dib.empty())
            items.emplace_back(ClipFormat::Dib, dib);
        return !items.empty() && DrawingUi().SetClipboard(items);
    }
    bool GetClipboardDib(std::vector<uint8_t>& dib) override { return DrawingUi().GetClipboard(ClipFormat::Dib, dib); }
    // Unicode text for other programs.
    bool SetClipboardText(const std::wstring& text) override
    {
        if (!wxTheClipboard->Open())
            return false;
        // The clipboard takes ownership of the data object, so it is not deleted here. Close
        // follows whether or not the data was accepted, since an open clipboard would block later
        // users.
        const bool set = wxTheClipboard->SetData(new wxTextDataObject(wxString(text)));
        wxTheClipboard->Close();
        if (set)
            ClipboardWatch::Offered({wxDataFormat(wxDF_UNICODETEXT)});
        return set;
    }
    // The application's error box.
    void ShowError(const std::wstring& text) override { AppMessage(text, 0x10 /* MB_ICONERROR */); }
};

namespace {
// A single object serves all editing windows, which is why the window being clicked has to be
// recorded in m_clicked for the length of a click.
EditWndFigureUi& TheEditWndFigureUi()
{
    static EditWndFigureUi ui;
    return ui;
}
// The initialiser runs during static initialisation and installs the object, so shapes reach the
// editing windows without a setup call from the program.
const bool kEditWndFigureUiInstalled = [] {
    SetFigureUi(&TheEditWndFigureUi());
    return true;
}();
} // namespace

// OnCmdMsg tries this map before it offers a command to the drawing. An id entered here is
// therefore taken by the window, and its handler must route it on if the drawing is to see it.
BEGIN_MESSAGE_MAP(kDrawingEditWnd, CMsgTarget)
    ON_COMMAND(kCmdZoomIn, OnZoomIn)
    ON_COMMAND(kCmdZoomOut, OnZoomOut)
    ON_COMMAND(kCmdZoomFit, OnZoomFit)
    ON_COMMAND(kCmdZoomWidth, OnZoomWidth)
    ON_COMMAND(kCmdZoom100, OnZoom100)
    ON_COMMAND(kCmdModifyGroup, OnToolGroup)
    ON_COMMAND(kCmdCropGroup, OnToolGroup)
    ON_COMMAND(kCmdMoreZoomGroup, OnToolGroup)
    ON_COMMAND(kCmdStructureButton, OnStructureTool)
    ON_MESSAGE(kMsgAutoScroll, OnAutoScrollTick)
    ON_MESSAGE(kMsgRunTool, OnRunToolMsg)
    ON_MESSAGE(kMsgZoomRect, OnZoomRectMsg)
    ON_MESSAGE(kMsgRefit, OnRefitMsg)
    ON_MESSAGE(kMsgRunCommandText, OnTextCommandMsg)
    ON_MESSAGE(kMsgLayout, OnLayoutMsg)
    ON_MESSAGE(kMsgNewBounds, OnNewBoundsMsg)
    ON_MESSAGE(kMsgHasButton, OnHasButtonMsg)
    ON_MESSAGE(kMsgCreateButton, OnCreateButtonMsg)
    ON_MESSAGE(kMsgRemoveButton, OnRemoveButtonMsg)
    ON_MESSAGE(kMsgShowButton, OnShowButtonMsg)
    ON_COMMAND_RANGE(kFirstButtonCmd, kLastButtonCmd, OnButtonCommand)
    ON_COMMAND_RANGE(kCmdRotateAllFirst, kCmdRotateAllLast, OnRotateAll)
    ON_COMMAND_RANGE(kCmdCropFirst, kCmdCropLast, OnCropVariant)
    ON_COMMAND(kCmdCallout, OnCallout)
    ON_NOTIFY(kSliderChanged, kCmdBrightness, OnImageSlider)
    ON_NOTIFY(kSliderChanged, kCmdContrast, OnImageSlider)
    ON_NOTIFY(kSliderChanged, kCmdMidtones, OnImageSlider)
END_MESSAGE_MAP()

kDrawingEditWnd::kDrawingEditWnd(wxWindow* parent, int id) : CCanvasWnd(parent, id)
{
    (void)kWheelKeepMargin;
    // m_sdc draws through the canvas's own device context rather than one of its own. The handle
    // is attached here and let go again in the destructor.
    m_sdc.AttachDC(DC().GetSafeHdc());
    // Shapes and tools get back to this window through the context: the figure services cast this
    // pointer to find the window they should serve.
    m_tc.window = this;
    m_tc.dc = &m_sdc;
    m_tc.cursor = kCursorArrow;
    m_tc.formEntry = IsFormEntryWindow();
    const int32_t m = EditWndCoordinateMax();
    m_limits = {-m, m, m, -m};
    m_sdc.m_interactive = 1;
    SetSceneCache(true);
    m_dropTarget = std::make_unique<kEditWndDropTarget>(*this);
    // Touch drags arrive as the pointer (no pan gestures); a two-finger tap is a right
    // release where it was made.
    EnableTouchEvents(wxTOUCH_PRESS_GESTURES);
    Bind(wxEVT_TWO_FINGER_TAP, [this](wxTwoFingerTapEvent& e) {
        const wxPoint at = e.GetPosition();
        OnRButtonUp(canvas::MK_RBUTTON, POINT{at.x, at.y});
    });
}

kDrawingEditWnd::~kDrawingEditWnd()
{
    // The timer stops before the rest is taken down. The drawing is held by plain pointer and
    // still used here, so it must outlive the window or be detached first.
    StopAutoScroll();
    m_dropTarget->Reset();
    if (m_drawing)
        m_drawing->DeactivateActiveLayer(&m_tc);
    m_sdc.DetachDC();
}

void kDrawingEditWnd::SetScrollBars(wxScrollBar* horizontal, wxScrollBar* vertical)
{
    // Either bar may be null. The handlers hold this window's pointer and nothing here unbinds
    // them, so give each pair of bars once and let no bar send events after the window is gone.
    m_hbar = horizontal;
    m_vbar = vertical;
    for (auto type : {wxEVT_SCROLL_TOP, wxEVT_SCROLL_BOTTOM, wxEVT_SCROLL_LINEUP, wxEVT_SCROLL_LINEDOWN,
                      wxEVT_SCROLL_PAGEUP, wxEVT_SCROLL_PAGEDOWN, wxEVT_SCROLL_THUMBTRACK, wxEVT_SCROLL_THUMBRELEASE,
                      wxEVT_SCROLL_CHANGED}) {
        if (m_hbar)
            m_hbar->Bind(type, [this](wxScrollEvent& e) { HandleScroll(e, false); });
        if (m_vbar)
            m_vbar->Bind(type, [this](wxScrollEvent& e) { HandleScroll(e, true); });
    }
}

// The zoom methods read this before they change the zoom and pass it to SetWorldWindow afterwards,
// which keeps the same world point in the middle of the window.
SPoint kDrawingEditWnd::ClientCentreWorld() const
{
    const RECT c = ClientRect();
    return ToWorld(POINT{(c.left + c.right) / 2, (c.top + c.bottom) / 2});
}

// ---- scenes ----------------------------------------------------------------------------

void kDrawingEditWnd::AttachDrawing(kDocumentServices* document, kWorkbookServices* workbook, kDrawing* drawing,
                                    void* owner)
{
    // The old scene is let go first, so its selection, buttons and context pointers never mix with
    // the new one. A null drawing stops after that and leaves an empty window with only the owner
    // set.
    DetachDrawing();
    m_tc.owner = owner;
    if (!drawing)
        return;
    m_drawing = drawing;
    m_tc.document = document;
    m_tc.workbook = workbook;
    m_tc.drawing = drawing;
    // Pictures stored with the case (photographs, custom images) are read through it;
    // link symbols take their exhibit labels from its attachments.
    m_sdc.m_document = dynamic_cast<CDossekDoc*>(document);
    m_sdc.m_attachments = document ? document->GetAttachColl() : nullptr;
    // Shapes find their scene again through the context (linked items, page links).
    m_sdc.m_workbook = dynamic_cast<kWrkBk*>(workbook);
    m_sdc.m_sceneId = int32_t(drawing->GetId());
    if (const DgmScale* scale = drawing->GetDrawingScale())
        m_sdc.SetScaleRecord(*scale);
    // A fit that yields no usable mapping goes back to the zoom held before it. Starting from 1.0
    // gives the first fit of a scene a sound value to return to.
    m_sdc.SetZoom(1.0);
    // Tools work on the active layer: by default the first, or the second when a layer
    // is named "Map" (the first when there is no second).
    if (!drawing->GetActiveLayer()) {
        std::vector<std::wstring> names;
        drawing->GetLayerNames(names);
        if (!names.empty()) {
            // Layers Map and Roads, in that order, make Roads active; a lone Map layer stays the
            // active one because there is no second name to take.
            const bool map = std::find(names.begin(), names.end(), L"Map") != names.end();
            drawing->SetActiveLayer(map && names.size() > 1 ? names[1] : names[0], &m_tc);
        }
    }
    // Drops from other programs while a scene is attached.
    if (!EditWndDropFormats().empty())
        SetDropTarget(new CDropTargetBase(*this, *this, EditWndDropFormats()));
    // Read before the first view is chosen: the branches below test these bounds, PlaceForm fits
    // them and the scroll limits are derived from them.
    m_bounds = drawing->GetBounds();
    if (drawing->GetSceneType() == kSceneForm && !m_bounds.IsEmpty()) {
        // This mode makes OnSizeChanged place the form again, so the page keeps following the
        // window's size.
        m_zoomMode = kZoomFormWidth;
        PlaceForm();
    } else if (drawing->GetSceneType() == kSceneVehicle && m_bounds.IsEmpty()) {
        // An empty vehicle diagram opens at three times, centred on the origin.
        m_sdc.SetZoom(3.0);
        m_sdc.SetWorldWindow(ClientRect(), SPoint(0, 0));
        BroadcastWindowState();
    } else {
        // A scene with shapes shows its text at the page-fit text zoom.
        if (!m_bounds.IsEmpty())
            kCmdMachine(drawing).UpdateTextZoom(m_tc);
        // The mode is set before the call because OnZoomFit returns early on an empty client area
        // without setting it. A window attached before it has a size is then fitted by its first
        // OnSizeChanged.
        m_zoomMode = kZoomFit;
        OnZoomFit();
    }
    // The first view set the bars from the limits held before this scene, so the limits are
    // computed now and the bars set once more.
    ComputeScrollLimits();
    UpdateScrollBars();
    InvalidateRect(nullptr);
}

void kDrawingEditWnd::DetachDrawing()
{
    // The auto-scroll tick routes mouse moves into the drawing, so it is stopped before the
    // drawing is released.
    StopAutoScroll();
    // A drag over the window ends with the scene it was over.
    m_dropTarget->Reset();
    m_dropEntered = false;
    if (m_drawing) {
        // Deselecting and the closing state 3 both need the drawing, and SendWindowState does
        // nothing once m_drawing is null, so the pointer is cleared last.
        m_drawing->DeselectAllLayers(m_tc);
        SendWindowState(3);
        m_drawing = nullptr;
    }
    m_tc.document = nullptr;
    m_tc.workbook = nullptr;
    m_tc.drawing = nullptr;
    m_sdc.m_document = nullptr;
    m_sdc.m_attachments = nullptr;
    m_sdc.m_workbook = nullptr;
    m_sdc.m_sceneId = 0;
    m_bounds = {};
    // The buttons are found by paths into the scene just released; left in place they would look
    // up shapes in the next scene.
    DestroyOverlayButtons();
    m_snapShown = m_snapPending = false;
    m_snapMarker.reset();
    Overlay().Clear();
    SyncOverlay();
}

void kDrawingEditWnd::ComputeScrollLimits()
{
    // The limits follow from the bounds and the coordinate maximum, not from the zoom. After
    // m_bounds changes call this first and UpdateScrollBars second, because the bars read the
    // limits.
    m_limits = view::ComputeScrollLimits(m_bounds.left, m_bounds.top, m_bounds.right, m_bounds.bottom,
                                         EditWndCoordinateMax());
}

void kDrawingEditWnd::ReadBounds()
{
    // Takes only the bounds afresh; the scroll limits and the bars keep their old values until the
    // caller updates them.
    m_bounds = m_drawing ? m_drawing->GetBounds() : WorldRect{};
}

void kDrawingEditWnd::UpdateScrollBars()
{
    // Bars hold offsets from the low limit: x from the left limit, y (downwards) from
    // minus the top limit.
    const RECT c = ClientRect();
    // The visible size in world units. The absolute value is needed because world y grows upwards
    // while device y grows downwards, and 64 bits keep the difference of two far coordinates from
    // overflowing.
    const int64_t pageW = std::llabs(int64_t(m_sdc.DeviceToWorldX(c.right)) - m_sdc.DeviceToWorldX(c.left));
    const int64_t pageH = std::llabs(int64_t(m_sdc.DeviceToWorldY(c.top)) - m_sdc.DeviceToWorldY(c.bottom));
    const SPoint centre = ClientCentreWorld();
    // Turns world values into what a bar accepts: with limits -5000 and 5000, a page of 2000 and a
    // position of -1000 the range is 10000, the thumb 2000 long and its position 4000. The clamps
    // keep the range at 1 or more, the thumb no longer than the range, and the numbers inside int.
    auto set = [](wxScrollBar* bar, int64_t lo, int64_t hi, int64_t page, int64_t pos) {
        if (!bar)
            return;
        const int64_t range = std::clamp<int64_t>(hi - lo, 1, INT32_MAX);
        const int64_t p = std::clamp<int64_t>(pos - lo, 0, range);
        const int64_t pg = std::clamp<int64_t>(page, 1, range);
        bar->SetScrollbar(int(p), int(pg), int(range), int(pg));
    };
    view::ScrollRange h, v;
    if (!ScrollRanges(h, v))
        return;
    // HandleScroll adds these low limits to a thumb position to get world coordinates back, so
    // they have to be the ones the bars were last set with.
    m_hbarLow = h.low;
    m_vbarLow = v.low;
    set(m_hbar, h.low, h.high, pageW, centre.x - pageW / 2);
    set(m_vbar, v.low, v.high, pageH, -int64_t(centre.y) - pageH / 2);
}

bool kDrawingEditWnd::ScrollRanges(view::ScrollRange& h, view::ScrollRange& v) const
{
    h = {m_limits.left, m_limits.right};
    // The vertical range is negated so that it grows downwards like the bar: a top limit of 5000
    // and a bottom limit of -5000 give a range from -5000 to 5000.
    v = {-m_limits.top, -m_limits.bottom};
    if (m_drawing && m_drawing->GetSceneType() == kSceneForm) {
        // A form scrolls over its page with one paper unit around it.
        const DgmScale& scale = m_drawing->GetScale();
        double pw = 0, ph = 0;
        m_drawing->GetFormPageSize(pw, ph);
        // The height of the drawn shapes in inches, at 1440 twips to the inch. It is capped at the
        // largest 32-bit value because LuToTwips is given a 32-bit length.
        const double drawn = scale.LuToTwips(int32_t(std::min<int64_t>(
                                 std::llabs(int64_t(m_bounds.top) - m_bounds.bottom), INT32_MAX))) / 1440.0;
        view::FormScrollRanges(scale.ratio * scale.unitsPerUnit, pw, ph, drawn, h, v);
    }
    return true;
}

int kDrawingEditWnd::ScrollStep(bool, bool page, bool forward) const
{
    // The step is the distance the picture moves, so scrolling forward is negative: a line down
    // moves the picture 10 pixels up, a page down 100.
    const int step = page ? kPageStep : kLineStep;
    return forward ? -step : step;
}

void kDrawingEditWnd::HandleScroll(wxScrollEvent& e, bool vertical)
{
    if (!m_drawing)
        return;
    const wxEventType t = e.GetEventType();
    auto step = [&](int d) {
        ScrollBy(vertical ? 0 : d, vertical ? d : 0);
        UpdateScrollBars();
    };
    // A step that has nothing left to move only sets the bars.
    auto move = [&](bool page, bool forward) {
        if (const int d = ScrollStep(vertical, page, forward))
            step(d);
        else
            UpdateScrollBars();
    };
    if (t == wxEVT_SCROLL_LINEUP)
        move(false, false);
    else if (t == wxEVT_SCROLL_LINEDOWN)
        move(false, true);
    else if (t == wxEVT_SCROLL_PAGEUP)
        move(true, false);
    else if (t == wxEVT_SCROLL_PAGEDOWN)
        move(true, true);
    else if (t == wxEVT_SCROLL_THUMBTRACK || t == wxEVT_SCROLL_THUMBRELEASE) {
        // Thumb positions are world units and ScrollBy wants pixels; without a positive scale the
        // division below has no meaning.
        const double w = m_sdc.GetWorldPerPixel();
        if (w <= 0)
            return;
        const RECT c = ClientRect();
        const SPoint centre = ClientCentreWorld();
        const int64_t p = int64_t(e.GetPosition()) + (vertical ? m_vbarLow : m_hbarLow);
        if (vertical) {
            const int64_t n = std::llabs(int64_t(m_sdc.DeviceToWorldY(c.top)) - m_sdc.DeviceToWorldY(c.bottom));
            ScrollBy(0, int(std::ceil((-double(centre.y) - n / 2.0 - double(p)) / w)));
        } else {
            const int64_t n = std::llabs(int64_t(m_sdc.DeviceToWorldX(c.right)) - m_sdc.DeviceToWorldX(c.left));
            // The distance from the wanted left edge to the present one, in pixels: with the edge
            // at 1000, a thumb at 1500 and 10 units per pixel the picture moves by -50. The
            // vertical case does the same with y negated.
            ScrollBy(int(std::ceil((double(centre.x) - n / 2.0 - double(p)) / w)), 0);
        }
        // While the thumb is being dragged the bar is left to the user; its position is set from
        // the real view only on release.
        if (t == wxEVT_SCROLL_THUMBRELEASE)
            UpdateScrollBars();
    } else {
        step(0);
    }
}

void kDrawingEditWnd::ScrollBy(int dx, int dy)
{
    if (!m_drawing)
        return;
    // The tools' feedback hears state 1 before the pixels move and state 2 after the exposed part
    // is painted, with Update forcing that paint in between. The bars are not touched here, so
    // callers set them when their scrolling is done.
    SendWindowState(1);
    m_sdc.ScrollBy([this](int x, int y) { ScrollContent(x, y); }, dx, dy);
    // The grid follows before the exposed strips are painted over it.
    NotifyGrid(2);
    Update();
    SendWindowState(2);
    OnViewScrolled(dx, dy);
}

void kDrawingEditWnd::SendWindowState(int state)
{
    if (!m_drawing)
        return;
    // The states sent are 0 after a change of the mapping, 1 and 2 around a scroll, and 3 when the
    // drawing is being let go. What the tools draw in answer goes to the overlay, hence the sync.
    event_drawWndState ev(&m_tc, state);
    m_drawing->DrawToolFeedback(ev);
    SyncOverlay();
}

// Call this after the new mapping is in place: the feedback and the grid work out their pictures
// from it when they are told.
void kDrawingEditWnd::BroadcastWindowState()
{
    SendWindowState(0);
    NotifyGrid(3);
}

void kDrawingEditWnd::NotifyGrid(int event)
{
    // The grid is optional. This window sends it 2 for a scroll, 3 for a changed mapping, 4 for a
    // pointer move and 5 when the pointer leaves.
    if (m_grid)
        SendMsg(m_grid, kGrid::kMsgRebuild, WPARAM(event));
}

void kDrawingEditWnd::GetViewState(double& zoom, double& centreX, double& centreY) const
{
    const SPoint c = ClientCentreWorld();
    zoom = m_sdc.GetZoom();
    centreX = c.x;
    centreY = c.y;
}

void kDrawingEditWnd::RestoreViewState(double zoom, double centreX, double centreY)
{
    // Values that give no usable mapping are refused before anything changes, so the present view
    // survives a bad saved state.
    if (!view::IsUsableMapping(zoom, 1.0, centreX, centreY))
        return;
    m_sdc.SetZoom(zoom);
    m_sdc.SetWorldWindow(ClientRect(), SPoint(int32_t(centreX), int32_t(centreY)));
    // The mapping is checked again with the scale it really produced. If that is unusable the
    // scene is fitted instead, and the steps below then report the fitted view.
    if (!view::IsUsableMapping(m_sdc.GetZoom(), m_sdc.GetWorldPerPixel(), 0, 0))
        OnZoomFit();
    UpdateScrollBars();
    InvalidateRect(nullptr);
    BroadcastWindowState();
}

// ---- zoom ----------------------------------------------------------------------------

void kDrawingEditWnd::OnZoomIn()
{
    // At the zoom limit the method leaves before it changes the mode, so a refused step does not
    // end a fit that follows the window's size.
    bool refused = false;
    const double f = view::ZoomInFactor(m_sdc.GetZoom(), m_sdc.GetWorldPerPixel(), &refused);
    if (refused)
        return;
    m_zoomMode = kZoomIn;
    const RECT c = ClientRect();
    // Read before SetZoom, because the same pixel stands for another world point afterwards.
    SPoint centre = ClientCentreWorld();
    m_sdc.SetZoom(f);
    m_sdc.SetWorldWindow(c, centre);
    // Keep the selection in sight.
    WorldRect sel;
    kLayer* layer = m_drawing ? m_drawing->GetActiveLayer() : nullptr;
    if (layer && layer->GetSelectionBounds(sel) && !sel.IsEmpty()) {
        const int l = m_sdc.DeviceToWorldX(c.left), r = m_sdc.DeviceToWorldX(c.right);
        const int t = m_sdc.DeviceToWorldY(c.top), b = m_sdc.DeviceToWorldY(c.bottom);
        SPoint moved = centre;
        // Shifts the centre just far enough: with the view's left edge at 1000 and the selection's
        // at 400 the centre moves 600 to the left. A selection larger than the view keeps its left
        // and top edges in sight, since those are tested first.
        if (sel.left < l)
            moved.x -= l - sel.left;
        else if (sel.right > r)
            moved.x += sel.right - r;
        if (sel.top > t)
            moved.y += sel.top - t;
        else if (sel.bottom < b)
            moved.y -= b - sel.bottom;
        if (moved.x != centre.x || moved.y != centre.y)
            m_sdc.SetWorldWindow(c, moved);
    }
    InvalidateRect(nullptr);
    BroadcastWindowState();
    // The new view is told first; the scroll range and bars follow it.
    ComputeScrollLimits();
    UpdateScrollBars();
}

void kDrawingEditWnd::OnZoomOut()
{
    m_zoomMode = kZoomOut;
    // The centre is taken under the old zoom and put back under the new one. This method has no
    // limit test of its own; the command is enabled only while the view lies inside the scroll
    // limits.
    const SPoint centre = ClientCentreWorld();
    m_sdc.SetZoom(view::ZoomOutFactor(m_sdc.GetZoom()));
    m_sdc.SetWorldWindow(ClientRect(), centre);
    InvalidateRect(nullptr);
    BroadcastWindowState();
    ComputeScrollLimits();
    UpdateScrollBars();
}

// A ribbon group's own button: taken here so it never reaches the drawing as a command.
void kDrawingEditWnd::OnToolGroup() {}

void kDrawingEditWnd::OnZoom100()
{
    // Only the fit and form-width modes are applied again by OnSizeChanged, so from here on a
    // resize keeps the zoom.
    m_zoomMode = kZoom100;
    const SPoint centre = ClientCentreWorld();
    m_sdc.SetZoom(1.0);
    m_sdc.SetWorldWindow(ClientRect(), centre);
    UpdateScrollBars();
    InvalidateRect(nullptr);
    BroadcastWindowState();
}

void kDrawingEditWnd::OnZoomFit()
{
    const RECT c = ClientRect();
    // Nothing is changed on an empty client area, not even the mode. AttachDrawing relies on a
    // later size change to do the fit.
    if (!m_drawing || EditWndRectEmpty(c))
        return;
    m_zoomMode = kZoomFit;
    // The text zoom is kept aside and put back after the first fit, so fitting the shapes does not
    // by itself change the size of their text.
    const double t = m_sdc.GetTextZoomX();
    // A form fits its page (top-left at the origin), other scenes their shapes.
    WorldRect r = m_drawing->GetBounds();
    const DgmScale* scale = m_drawing->GetDrawingScale();
    if (m_drawing->GetSceneType() == kSceneForm && scale) {
        double w = 0, h = 0;
        m_drawing->GetFormPageSize(w, h);
        // Page sizes are in inches: 8.5 becomes 12240 twips. The clamp to 0 to 1000 keeps the
        // product inside int, and the rectangle runs to -ph because the page extends downwards
        // from the origin.
        const int32_t pw = scale->TwipsToLu(int(std::lround(std::clamp(w, 0.0, 1000.0) * 1440)));
        const int32_t ph = scale->TwipsToLu(int(std::lround(std::clamp(h, 0.0, 1000.0) * 1440)));
        r = WorldRect{0, 0, pw, -ph};
    }
    if (!r.IsEmpty()) {
        RECT fit = c;
        // A circuit keeps half an inch of screen free on every side.
        if (m_drawing->GetSceneType() == kSceneCircuit) {
            // At 96 dots per inch this leaves 48 pixels free on each side.
            const int half = GetDPI().x / 2;
            fit = RECT{c.left + half, c.top + half, c.right - half, c.bottom - half};
        }
        const double before = m_sdc.GetZoom();
        m_sdc.FitWorldToDevice(fit, r, 3);
        // A scale without a mapping gives no fit: the previous zoom stays.
        if (!view::IsUsableMapping(m_sdc.GetZoom(), 1.0, 0, 0))
            m_sdc.SetZoom(before);
        m_sdc.SetTextZoom(t, t);
        // The first fit is announced before the extent is measured, and the final view is
        // announced again at the end.
        BroadcastWindowState();
        // What the shapes draw past their bounds (text, pens) is fitted too, at the text
        // zoom the first fit gave.
        if (m_drawing->GetSceneType() != kSceneForm) {
            // The extent is measured through m_sdc and so depends on the mapping of the first fit.
            // If it equals the bounds no second fit is needed.
            const WorldRect e = m_drawing->GetExtent(m_sdc, true);
            if (!e.IsEmpty() && !SameRect(e, r)) {
                const double first = m_sdc.GetZoom();
                m_sdc.FitWorldToDevice(fit, e, 3);
                // If the second fit is unusable the zoom of the first one is restored, not the one
                // from before the command.
                if (!view::IsUsableMapping(m_sdc.GetZoom(), 1.0, 0, 0))
                    m_sdc.SetZoom(first);
            }
        }
    } else {
        // An empty scene has nothing to fit, so it is shown at 1.0 with the origin in the middle.
        m_sdc.SetZoom(1.0);
        m_sdc.SetWorldWindow(c, SPoint(0, 0));
    }
    UpdateScrollBars();
    InvalidateRect(nullptr);
    BroadcastWindowState();
}

void kDrawingEditWnd::PlaceForm()
{
    RECT c = ClientRect();
    if (!m_drawing || EditWndRectEmpty(c))
        return;
    // Places the form from m_bounds, not from bounds read afresh, so m_bounds must be current. The
    // text zoom is set to 1, unlike OnZoomFit, which keeps the one in use.
    const double before = m_sdc.GetZoom();
    m_sdc.ZoomToRect(1, c, m_bounds);
    if (!view::IsUsableMapping(m_sdc.GetZoom(), 1.0, 0, 0))
        m_sdc.SetZoom(before);
    m_sdc.SetTextZoom(1.0, 1.0);
    UpdateScrollBars();
    InvalidateRect(nullptr);
    BroadcastWindowState();
}

void kDrawingEditWnd::OnZoomWidth()
{
    RECT c = ClientRect();
    if (!m_drawing || EditWndRectEmpty(c))
        return;
    m_zoomMode = kZoomWidth;
    const double t = m_sdc.GetTextZoomX();
    const WorldRect r = m_drawing->GetBounds();
    if (!r.IsEmpty()) {
        const double before = m_sdc.GetZoom();
        // Works in two passes like OnZoomFit, first over the bounds and then over the extent drawn
        // at that zoom. Both passes use the same placement, so the second refines the first
        // instead of moving the picture elsewhere.
        const int placement = WidthZoomPlacement();
        m_sdc.ZoomToRect(placement, c, r);
        if (!view::IsUsableMapping(m_sdc.GetZoom(), 1.0, 0, 0))
            m_sdc.SetZoom(before);
        m_sdc.SetTextZoom(t, t);
        if (const WorldRect e = m_drawing->GetExtent(m_sdc, true); !e.IsEmpty() && !SameRect(e, r)) {
            const double first = m_sdc.GetZoom();
            m_sdc.ZoomToRect(placement, c, e);
            if (!view::IsUsableMapping(m_sdc.GetZoom(), 1.0, 0, 0))
                m_sdc.SetZoom(first);
        }
    } else {
        m_sdc.SetZoom(1.0);
        m_sdc.SetWorldWindow(c, SPoint(0, 0));
    }
    UpdateScrollBars();
    InvalidateRect(nullptr);
    BroadcastWindowState();
}

void kDrawingEditWnd::ZoomToWidthFraction(double fraction)
{
    const RECT c = ClientRect();
    if (!m_drawing || !m_sdc.GetSafeHdc())
        return;
    m_zoomMode = kZoomNone;
    const WorldRect b = m_drawing->GetBounds();
    const int64_t width = int64_t(b.right) - b.left, height = int64_t(b.top) - b.bottom;
    if (width <= 0 && height <= 0) {
        m_sdc.SetZoom(1.0);
        m_sdc.SetWorldWindow(c, SPoint(0, 0));
    } else if (!EditWndRectEmpty(c)) {
        // Shows the top-left part of the bounds in the window's proportions: bounds 10000 wide, a
        // fraction of 0.5 and a client area of 1200 by 800 give a part 5000 wide and 3333 high.
        // The far edges are then clamped to the 32-bit coordinate range.
        const int64_t w = int64_t(double(width) * fraction);
        const int64_t h = int64_t(double(w) / (double(c.right - c.left) / double(c.bottom - c.top)));
        const int64_t right = std::min<int64_t>(int64_t(b.left) + w, INT32_MAX);
        const int64_t bottom = std::max<int64_t>(int64_t(b.top) - h, INT32_MIN);
        const double before = m_sdc.GetZoom();
        m_sdc.FitWorldToDevice(c, WorldRect{b.left, b.top, int32_t(right), int32_t(bottom)}, 3);
        if (!view::IsUsableMapping(m_sdc.GetZoom(), 1.0, 0, 0))
            m_sdc.SetZoom(before);
    }
    UpdateScrollBars();
    InvalidateRect(nullptr);
    BroadcastWindowState();
}

void kDrawingEditWnd::ZoomToRect(const WorldRect& r)
{
    // An empty rectangle leaves the mapping alone, but the mode still changes and the view is
    // redrawn and announced. OnZoomRectMsg passes one when its payload or the device context is
    // missing.
    m_zoomMode = kZoomRect;
    if (!r.IsEmpty()) {
        const double t = m_sdc.GetTextZoomX(), before = m_sdc.GetZoom();
        m_sdc.FitWorldToDevice(ClientRect(), r, 3);
        if (!view::IsUsableMapping(m_sdc.GetZoom(), 1.0, 0, 0))
            m_sdc.SetZoom(before);
        m_sdc.SetTextZoom(t, t);
    }
    UpdateScrollBars();
    InvalidateRect(nullptr);
    BroadcastWindowState();
}

LRESULT kDrawingEditWnd::OnZoomRectMsg(WPARAM, MsgPayload* payload)
{
    const auto* record = dynamic_cast<ValuePayload<WorldRect>*>(payload);
    ZoomToRect(record && m_sdc.GetSafeHdc() ? record->value : WorldRect{});
    return 0;
}

LRESULT kDrawingEditWnd::OnRefitMsg(WPARAM, LPARAM)
{
    // Only a view still in fit mode is fitted again, so a zoom the user chose is not overwritten.
    // The limits follow from m_bounds as it stands.
    if (m_zoomMode == kZoomFit) {
        OnZoomFit();
        ComputeScrollLimits();
        UpdateScrollBars();
    }
    return 0;
}

LRESULT kDrawingEditWnd::OnTextCommandMsg(WPARAM, MsgPayload* payload)
{
    const auto* text = dynamic_cast<ValuePayload<std::wstring>*>(payload);
    // Refused while a command is being routed, so the drawing is not entered a second time from
    // inside its own work.
    if (!m_drawing || !text || m_routing)
        return 0;
    // A command id or a paint mode runs as if chosen by the user.
    if (const ctxcmd::ContextCommand run = ctxcmd::ParseContextCommand(text->value); run.id != 0) {
        // A bare id goes through SendCommand and can reach the handlers a menu command would. A
        // paint mode carries its symbol, which a plain command cannot hold, so it is routed
        // straight to the drawing.
        if (run.argument.empty())
            SendCommand(this, UINT(run.id));
        else
            RouteTextCommand(run.id, run.argument);
        return 0;
    }
    static const std::wstring kImport = L"import:";
    // Matched exactly, lower case only, unlike the prefixes ParseContextCommand knows.
    const bool import = text->value.compare(0, kImport.size(), kImport) == 0;
    if (import) {
        // Pictures arrive only in person, incident and vehicle scenes.
        const int32_t type = m_drawing->GetSceneType();
        if (type != 2 && type != 3 && type != 5)
            return 0;
    }
    // With import:/cases/photo.jpg the drawing gets the image command, the path /cases/photo.jpg
    // and the word CAMERA. Other text is passed whole, with the message number standing as the
    // command.
    event_cmd ev(&m_tc, import ? int(kCmdImage) : int(kMsgRunCommandText),
                 import ? text->value.substr(kImport.size()) : text->value, L"", L"", L"",
                 import ? L"CAMERA" : L"");
    // The hint and cursor of the last event are cleared, so what ApplyToolCursor shows afterwards
    // comes from this command.
    m_tc.toolHint.clear();
    m_tc.hintNumber = 0;
    m_tc.cursorPriority = 0;
    m_tc.cursor = kCursorArrow;
    m_tc.cursorName.clear();
    m_routing = true;
    m_drawing->RouteCommand(ev);
    m_routing = false;
    ApplyToolCursor();
    SyncOverlay();
    Refresh();
    return 0;
}

LRESULT kDrawingEditWnd::OnLayoutMsg(WPARAM, LPARAM)
{
    if (!m_drawing)
        return 0;
    constexpr uint32_t kDrawingFlags = 2, kTextHeightApplied = 0x1;
    // Done once for an empty scene that is not a form; the flag set afterwards keeps later layouts
    // from replacing the drawing's text height. Without application services or user settings the
    // height stays 10 pts.
    if (m_bounds.IsEmpty() && m_drawing->GetSceneType() != kSceneForm &&
        !m_drawing->Qry_Flag(kDrawingFlags, kTextHeightApplied)) {
        std::wstring height = L"10 pts";
        if (IFrameAppServices* services = FrameAppServices(); services && services->UserSettings())
            height = services->UserSettings()->GetProfileStringW(L"Fonts", L"TextHeight", height);
        m_drawing->SetFontHeight(height, m_drawing->GetScale());
        m_drawing->Exec_FlagSet(kDrawingFlags, kTextHeightApplied, true);
    }
    // Command buttons sit just above their shapes' top-left corner.
    PlaceOverlayButtons();
    for (const CommandButton& b : m_buttons)
        if (b.button && b.button->IsShown())
            b.button->Refresh();
    return 0;
}

LRESULT kDrawingEditWnd::OnNewBoundsMsg(WPARAM, MsgPayload* payload)
{
    const auto* record = dynamic_cast<ValuePayload<WorldRect>*>(payload);
    if (!record)
        return 0;
    const WorldRect& r = record->value;
    // Equal bounds end here, which saves the work on limits, bars and buttons when a change of the
    // scene did not move its edges.
    if (r.left == m_bounds.left && r.top == m_bounds.top && r.right == m_bounds.right && r.bottom == m_bounds.bottom)
        return 0;
    m_bounds = r;
    ComputeScrollLimits();
    UpdateScrollBars();
    OnLayoutMsg(0, 0);
    return 0;
}

namespace {
// A null payload or one of another type gives null, which the handlers must test. The pointer
// leads into the payload and is good only while the message is being handled.
const kShapePath* PathOf(MsgPayload* payload)
{
    const auto* record = dynamic_cast<ValuePayload<kShapePath>*>(payload);
    return record ? &record->value : nullptr;
}
bool SamePath(const kShapePath& a, const kShapePath& b)
{
    // The part number is compared too, because one shape can own several buttons that differ only
    // in that value.
    return a.sceneId == b.sceneId && a.layerId == b.layerId && a.shapeId == b.shapeId && a.partId == b.partId;
}
} // namespace

LRESULT kDrawingEditWnd::OnHasButtonMsg(WPARAM, MsgPayload* payload)
{
    const kShapePath* path = PathOf(payload);
    return path && std::any_of(m_buttons.begin(), m_buttons.end(),
                               [&](const CommandButton& b) { return SamePath(b.path, *path); });
}

LRESULT kDrawingEditWnd::OnCreateButtonMsg(WPARAM, MsgPayload* payload)
{
    const auto* record = dynamic_cast<OverlayButtonPayload*>(payload);
    // A path that already has a button is refused, so the later searches by path have a single
    // match.
    if (!record || FindOverlayButton(record->value))
        return 0;
    // "caption|number|tooltip"
    const std::wstring& text = record->text;
    // For Print|2|Print this area the caption is Print, the value 2 and the tooltip Print this
    // area. With a single bar both searches find the same place and there is no tooltip; with none
    // the whole text is the caption.
    const size_t first = text.find(L'|'), last = text.rfind(L'|');
    const std::wstring caption = text.substr(0, first);
    const std::wstring tip = first != std::wstring::npos && last != first ? text.substr(last + 1) : std::wstring();
    CommandButton b;
    b.path = record->value;
    if (first != std::wstring::npos)
        b.value = int(std::wcstol(text.c_str() + first + 1, nullptr, 10));
    b.id = m_nextButtonId;
    // Ids run through the range the message map sends to OnButtonCommand and start again at its
    // beginning after the last one.
    m_nextButtonId = m_nextButtonId >= kLastButtonCmd ? kFirstButtonCmd : m_nextButtonId + 1;
    auto* button = new wxButton();
    // Hidden before it is created, so it does not flash at a default position. It appears when a
    // show message comes, which also places it.
    button->Hide();
    button->Create(this, wxID_ANY, wxString(caption), wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT);
    if (!tip.empty())
        button->SetToolTip(wxString(tip));
    const UINT id = b.id;
    // The handler keeps the id and not a pointer into m_buttons, whose entries move when the list
    // grows or one is erased.
    button->Bind(wxEVT_BUTTON, [this, id](wxCommandEvent&) { OnButtonCommand(id); });
    b.button = button;
    m_buttons.push_back(b);
    return 0;
}

LRESULT kDrawingEditWnd::OnRemoveButtonMsg(WPARAM, MsgPayload* payload)
{
    const kShapePath* path = PathOf(payload);
    if (!path)
        return 0;
    auto it = std::find_if(m_buttons.begin(), m_buttons.end(),
                           [&](const CommandButton& b) { return SamePath(b.path, *path); });
    if (it == m_buttons.end())
        return 0;
    if (it->button)
        it->button->Destroy();
    m_buttons.erase(it);
    return 0;
}

LRESULT kDrawingEditWnd::OnShowButtonMsg(WPARAM show, MsgPayload* payload)
{
    const kShapePath* path = PathOf(payload);
    if (!path)
        return 0;
    for (auto it = m_buttons.rbegin(); it != m_buttons.rend(); ++it)
        if (SamePath(it->path, *path)) {
            if (it->button)
                it->button->Show(show != 0);
            break;
        }
    // Placed at once, since the view may have changed since the button was last placed.
    if (show)
        PlaceOverlayButtons();
    return 0;
}

void kDrawingEditWnd::OnButtonCommand(UINT id)
{
    for (const CommandButton& b : m_buttons)
        if (b.id == id) {
            // Works on a copy, because the shape's answer to the click may remove this button and
            // erase its entry. The loop is left right afterwards for the same reason.
            const CommandButton entry = b;
            SendButtonEvent(entry);
            return;
        }
}

void kDrawingEditWnd::SendButtonEvent(const CommandButton& entry)
{
    const kShapePath& path = entry.path;
    // The shape is looked up at each click and may be gone by then; the cast passes a null on, and
    // only a lasso is notified.
    kShape* shape = m_drawing ? m_drawing->GetShapeByPath(uint32_t(path.layerId), uint32_t(path.shapeId)) : nullptr;
    auto* lasso = dynamic_cast<kLasso*>(shape);
    if (!lasso)
        return;
    event_cmdBtn e(&m_tc,
                   {uint32_t(path.sceneId), uint32_t(path.layerId), uint32_t(path.shapeId), uint32_t(path.partId)},
                   entry.value);
    EditWndFigureUi& ui = TheEditWndFigureUi();
    // The previous value is kept and put back, so a click handled inside another one leaves the
    // outer window in place for PostMainMessage.
    kDrawingEditWnd* before = ui.m_clicked;
    ui.m_clicked = this;
    lasso->Ntfy_CmdBtn(e);
    ui.m_clicked = before;
}

wxWindow* kDrawingEditWnd::FindOverlayButton(const kShapePath& path) const
{
    for (const CommandButton& b : m_buttons)
        if (SamePath(b.path, path))
            return b.button;
    return nullptr;
}

void kDrawingEditWnd::ClickOverlayButton(const kShapePath& path)
{
    // Goes through the button's id, as a click of the user does, so both take the same steps. A
    // path without a button does nothing.
    for (const CommandButton& b : m_buttons)
        if (SamePath(b.path, path)) {
            OnButtonCommand(b.id);
            return;
        }
}

void kDrawingEditWnd::PlaceOverlayButtons()
{
    if (!m_drawing)
        return;
    // A button sits 3 pixels in from its shape's left edge, its bottom 6 above the top
    // edge; a stacked one (fourth path value set) goes 3 past every earlier button of its
    // shape. Buttons off by at most 2 pixels stay where they are.
    std::vector<std::pair<kShapePath, wxRect>> placed;
    for (const CommandButton& b : m_buttons) {
        if (!b.button)
            continue;
        kShape* shape = m_drawing->GetShapeByPath(uint32_t(b.path.layerId), uint32_t(b.path.shapeId));
        if (!shape)
            continue;
        const WorldRect r = shape->GetBounds();
        const int left = std::min(m_sdc.WorldToDeviceX(r.left), m_sdc.WorldToDeviceX(r.right));
        const int top = std::min(m_sdc.WorldToDeviceY(r.top), m_sdc.WorldToDeviceY(r.bottom));
        const wxSize size = b.button->GetBestSize();
        // For a shape whose top-left corner is at 100, 200 and a button of 60 by 24 this gives
        // 103, 170. A stacked button of that shape then moves right to 166, which is 103 + 60 + 3.
        wxPoint at(left + 3, top - 6 - size.y);
        if (b.path.partId != 0)
            for (const auto& [path, rect] : placed)
                if (path.sceneId == b.path.sceneId && path.layerId == b.path.layerId && path.shapeId == b.path.shapeId)
                    at.x = std::max(at.x, rect.x + rect.width + 3);
        const wxRect now = b.button->GetRect();
        // This runs in each paint of a scene, and moving a shown button asks for another paint.
        // Leaving a button that is already near its place alone lets that chain end.
        if (std::abs(now.x - at.x) > 2 || std::abs(now.y - at.y) > 2 || now.GetSize() != size) {
            b.button->SetSize(at.x, at.y, size.x, size.y);
            b.button->Refresh();
            if (b.button->IsShown())
                RefreshRect(wxRect(at, size).Inflate(3));
        }
        // The rectangle recorded is the one the button really has, so a stacked neighbour lines up
        // with it even when it was left up to 2 pixels off.
        placed.emplace_back(b.path, b.button->GetRect());
    }
}

void kDrawingEditWnd::DestroyOverlayButtons()
{
    for (const CommandButton& b : m_buttons)
        if (b.button)
            b.button->Destroy();
    m_buttons.clear();
}

void kDrawingEditWnd::OnSizeChanged(int cx, int cy)
{
    // A window without an area has no mapping worth keeping, so the old one stays until a real
    // size arrives.
    if (cx <= 0 || cy <= 0)
        return;
    // The viewport is centred for the new size first; the two modes that follow the window then
    // replace the mapping with a new fit.
    m_sdc.CenterViewport(cx, cy);
    if (m_drawing && m_zoomMode == kZoomFit)
        OnZoomFit();
    else if (m_drawing && m_zoomMode == kZoomFormWidth)
        PlaceForm();
    UpdateScrollBars();
    BroadcastWindowState();
}

bool kDrawingEditWnd::OnCmdMsg(UINT id, int code, void* extra, CmdHandlerInfo* info)
{
    // The message map has first choice. State queries then go to UpdateCommandUi, and only plain
    // commands reach the drawing, provided one is shown and none is being routed.
    if (CMsgTarget::OnCmdMsg(id, code, extra, info))
        return true;
    if (code == CN_UPDATE_COMMAND_UI && !info)
        return UpdateCommandUi(id, static_cast<CCmdUI*>(extra));
    if (!m_drawing || code != CN_COMMAND || m_routing)
        return false;
    // Asked only whether a handler exists.
    if (info)
        return EditWndSendsToDrawing(id);
    if (extra)
        return false;
    return RunToolCommand(id);
}

void kDrawingEditWnd::OnStructureTool()
{
    // The Structure button of the ribbon draws walls in a legacy diagram.
    RunToolCommand(kCmdWallsTool);
}

bool kDrawingEditWnd::RunToolCommand(UINT id) { return RunToolCommand(id, 0); }

LRESULT kDrawingEditWnd::OnRunToolMsg(WPARAM id, LPARAM argument)
{
    // Id 0 names no command and is ignored. The argument reaches the drawing as decimal text.
    if (id != 0)
        RunToolCommand(UINT(id), int(argument));
    return 0;
}

void kDrawingEditWnd::OnRotateAll(UINT id)
{
    if (!m_drawing || m_routing || !m_sdc.GetSafeHdc())
        return;
    // The three ribbon ids map to rotation commands of the drawing: 33158 to 33156, 33159 to 33152
    // and 33160 to 33155. The two words passed along with them tell these apart from the same
    // commands chosen for a selection.
    const int rotation = id == kCmdRotateAllFirst ? 33156 : id == kCmdRotateAllFirst + 1 ? 33152 : 33155;
    event_cmd ev(&m_tc, rotation, L"APPLYTOALL", L"ZOOMTOFIT");
    m_routing = true;
    m_drawing->RouteCommand(ev);
    m_routing = false;
    SyncOverlay();
    Refresh();
}

void kDrawingEditWnd::OnCropVariant(UINT id)
{
    if (!m_drawing)
        return;
    kLayer* active = m_drawing->GetActiveLayer();
    // A second choice of any crop command while the crop tool is active puts the pointer tool
    // back. Otherwise the variant is counted from the first id, so 40517 starts the tool with 1.
    if (active && active->GetToolShape() && active->GetToolId() == int32_t(kCmdCropTool))
        RunToolCommand(kCmdSelectionPointer, 0);
    else
        RunToolCommand(kCmdCropTool, int(id - kCmdCropFirst));
}

int kDrawingEditWnd::CalloutArgument(kDrawing& drawing)
{
    if (drawing.HasLayerNamed(L"Map"))
        return 1;
    const WorldRect b = drawing.GetBounds();
    // Areas are computed in double because a product of two world lengths can pass 32 bits: 100000
    // by 100000 is already 10 billion.
    const double half = double(b.right - b.left) * double(b.top - b.bottom) / 2;
    for (kLayer* layer : drawing.GetLayers())
        for (kShape* shape : layer->GetShapes().Shapes())
            if (IsKindOfNamed(*shape, "kImage")) {
                const WorldRect r = shape->GetBounds();
                // One image that covers more than half of the scene's bounds has the same effect
                // as a layer named Map: the callout tool starts with 1 instead of 0.
                if (double(r.right - r.left) * double(r.top - r.bottom) > half)
                    return 1;
            }
    return 0;
}

void kDrawingEditWnd::OnCallout()
{
    if (m_drawing)
        RunToolCommand(kCmdCallout, CalloutArgument(*m_drawing));
}

kShape* kDrawingEditWnd::FirstImage(uint32_t* layerId, uint32_t* shapeId) const
{
    // Searches only the active layer, in its own order. Either id pointer may be null, and both
    // targets stay untouched when there is no image.
    kLayer* layer = m_drawing ? m_drawing->GetActiveLayer() : nullptr;
    if (!layer)
        return nullptr;
    for (kShape* shape : layer->GetShapes().Shapes())
        if (dynamic_cast<kImageAdjust*>(shape)) {
            if (layerId)
                *layerId = uint32_t(layer->GetId());
            if (shapeId)
                *shapeId = uint32_t(shape->GetId());
            return shape;
        }
    return nullptr;
}

void kDrawingEditWnd::OnImageSlider(NMHDR* header, LRESULT* result)
{
    *result = 0;
    if (!header || !m_sdc.GetSafeHdc())
        return;
    const UINT id = UINT(header->idFrom);
    const wchar_t* word = id == kCmdBrightness ? L"IE_BR" : id == kCmdContrast ? L"IE_CONT" : L"IE_MT";
    auto* slider = static_cast<NMRIBBONSLIDER*>(header);
    // Integer division rounds towards zero to steps of 5: 37 becomes 35 and -37 becomes -35. The
    // rounded value is written back to the slider's record, so the control sees the value that is
    // applied.
    const int pos = slider->pos / 5 * 5;
    slider->pos = pos;
    uint32_t layerId = 0, shapeId = 0;
    if (FirstImage(&layerId, &shapeId)) {
        // A run of moves of one slider is one undo step.
        event_shapeAttrib ev(&m_tc, word, L"", L"", L"", pos, m_lastSlider == word ? 3 : 1, 0);
        m_drawing->Exec_ShapeAttrib(ev, {layerId, shapeId});
        InvalidateRect(nullptr);
    }
    // Remembered also when no image was found; the next move compares its own word with this one
    // to decide between a new undo step and a continued one.
    m_lastSlider = word;
    *result = 1;
}

bool kDrawingEditWnd::RunToolCommand(UINT id, int argument)
{
    if (!m_drawing || m_routing)
        return false;
    SetFocus();
    // An argument of 0 is sent as empty text, so the drawing cannot tell it from a command without
    // an argument.
    event_cmd ev(&m_tc, int(id), L"", L"", argument ? std::to_wstring(argument) : std::wstring());
    // The modifiers held as the command is chosen (Shift: an ungroup keeps the parts' own
    // styles and a symbol's placeholders).
    ev.keyFlags = (wxGetKeyState(WXK_SHIFT) ? KeyFlag::Shift : 0) | (wxGetKeyState(WXK_CONTROL) ? KeyFlag::Ctrl : 0);
    if (m_menuPointPending) {
        // ShowToolMenu raises the flag before its menu opens, so a command chosen there acts where
        // the menu was asked for. The flag is cleared at once so that the point serves a single
        // command.
        ev.point = SPoint(m_tc.menuX, m_tc.menuY);
        m_menuPointPending = false;
    }
    m_routing = true;
    // Set to the arrow before routing, so a command that names no cursor does not leave the number
    // of the previous tool's cursor behind.
    m_tc.cursor = kCursorArrow;
    const int32_t result = m_drawing->RouteCommand(ev);
    m_routing = false;
    if (id == kCmdUndo || id == kCmdRedo) {
        // The shapes changed under their feedback: what the pointer showed over them
        // (drag and hover outlines) no longer matches the picture.
        Overlay().Clear();
        BroadcastWindowState();
    }
    ApplyToolCursor();
    SyncOverlay();
    // The window's own commands count as handled whatever the drawing made of them.
    return result != 0 || EditWndIsTool(id) || EditWndDrawingAnswers(id) || EditWndAlwaysEnabled(id) ||
           EditWndSendsToDrawing(id);
}

bool kDrawingEditWnd::RouteTextCommand(int id, const std::wstring& text)
{
    // Differs from RunToolCommand in resetting the whole context, repainting the window and
    // returning the drawing's own answer, without taking the focus or reading modifier keys.
    if (!m_drawing || m_routing)
        return false;
    event_cmd ev(&m_tc, id, text);
    m_tc.Reset();
    m_routing = true;
    const int32_t result = m_drawing->RouteCommand(ev);
    m_routing = false;
    ApplyToolCursor();
    SyncOverlay();
    Refresh();
    return result != 0;
}

// Set the names before a drawing is attached: AttachDrawing registers the drop target only if the
// list has entries at that moment.
void kDrawingEditWnd::SetDropFormats(std::vector<std::wstring> names) { EditWndDropFormats() = std::move(names); }

int kDrawingEditWnd::OnDragEnter(const DragData& data, const wxPoint& screen)
{
    // Cleared first, so a refused or blocked entry leaves no trace of an earlier drag. OnDragOver
    // and OnDragLeave act only after an entry that was accepted.
    m_dropEntered = false;
    if (m_routing)
        return kDropEffectNone;
    const wxPoint c = ScreenToClient(screen);
    const int effect = m_dropTarget->OnDragEnter(data.format, data.bytes, POINT{c.x, c.y});
    m_dropEntered = effect != kDropEffectNone;
    return effect;
}

int kDrawingEditWnd::OnDragOver(const wxPoint& screen)
{
    if (!m_dropEntered || m_routing)
        return kDropEffectNone;
    const wxPoint c = ScreenToClient(screen);
    // Commands are held off while the drop target works, since it may be changing the drawing for
    // the drag.
    m_routing = true;
    const int effect = m_dropTarget->OnDragOver(POINT{c.x, c.y});
    m_routing = false;
    return effect;
}

void kDrawingEditWnd::OnDragLeave()
{
    if (m_dropEntered)
        m_dropTarget->OnDragLeave();
    m_dropEntered = false;
}

bool kDrawingEditWnd::OnDragDrop(const DragData& data, const wxPoint& screen)
{
    // A drop that arrives without an accepted entry goes through the entry test now; if that
    // refuses the data, nothing is dropped.
    if (!m_dropEntered && OnDragEnter(data, screen) == kDropEffectNone)
        return false;
    // The drag is over whatever the drop target answers, so a later leave is not passed on to it.
    m_dropEntered = false;
    if (m_routing)
        return false;
    const wxPoint c = ScreenToClient(screen);
    m_routing = true;
    const bool taken = m_dropTarget->OnDrop(POINT{c.x, c.y});
    m_routing = false;
    SetFocus();
    SyncOverlay();
    Refresh();
    return taken;
}

bool kDrawingEditWnd::UpdateCommandUi(UINT id, CCmdUI* ui)
{
    if (!ui)
        return false;
    if (id == kCmdStatusText) {
        // The status of the shape being drawn or the one selected, in the scene's units.
        ui->Enable(true);
        ui->SetText(m_drawing ? m_drawing->Qry_StatusText() : std::wstring());
        return true;
    }
    if (!m_drawing) {
        // Without a drawing the window answers only for the two import commands, which it
        // disables. For other ids it returns false and leaves the state to other targets.
        if (id != kCmdImage && id != kCmdDxf)
            return false;
        ui->Enable(false);
        return true;
    }
    kLayer* active = m_drawing->GetActiveLayer();
    const int32_t tool = active && active->GetToolShape() ? active->GetToolId() : 0;
    const bool hasDc = m_sdc.GetSafeHdc() != nullptr;
    std::wstring label;
    switch (id) {
    case kCmdZoomIn:
        // Zooming in is offered while a pixel still covers more than one world unit.
        ui->Enable(hasDc && m_sdc.GetWorldPerPixel() > 1.0);
        return true;
    case kCmdZoomOut: {
        const RECT c = ClientRect();
        const int64_t l = m_sdc.DeviceToWorldX(c.left), r = m_sdc.DeviceToWorldX(c.right);
        const int64_t t = m_sdc.DeviceToWorldY(c.top), b = m_sdc.DeviceToWorldY(c.bottom);
        // Zooming out is offered only while the visible area lies inside the scroll limits, the
        // same test the wheel makes before it zooms out.
        ui->Enable(hasDc && l >= m_limits.left && r <= m_limits.right && t <= m_limits.top && b >= m_limits.bottom);
        return true;
    }
    case kCmdZoom100: case 33152: case 33155: case 33156:
        ui->Enable(hasDc);
        return true;
    case kCmdBrightness: case kCmdContrast: case kCmdMidtones: {
        ui->Enable(hasDc);
        int16_t values[3] = {0, 0, 0};
        if (auto* image = dynamic_cast<kImageAdjust*>(FirstImage()))
            image->GetAdjustments(values[0], values[1], values[2]);
        // The three slider ids follow each other, so 40513 to 40515 pick values 0 to 2 in the
        // order GetAdjustments fills them. Without an image the sliders show 0.
        if (auto* slider = dynamic_cast<CRibbonCmdUIBase*>(ui))
            slider->SetPos(std::clamp<int>(values[id - kCmdBrightness], -100, 100));
        return true;
    }
    case kCmdStripeEraser: {
        // The eraser is available only while a street layer is active, and its check mark is shown
        // only then too.
        const bool streets = active && IsKindOfNamed(*active, "kStrtLayer");
        ui->Enable(streets);
        ui->SetCheck(streets && m_drawing->Qry_StripeEraserOn() ? 1 : 0);
        return true;
    }
    case kCmdLassoZoom:
        ui->Enable(true);
        ui->SetCheck(tool == int32_t(id) ? 1 : 0);
        return true;
    case kCmdBlastCrater: case kCmdStar: {
        // A drawing shown without a document counts as writable.
        const bool writable = !(m_tc.document && m_tc.document->IsReadOnly());
        ui->Enable(hasDc && writable);
        if (id == kCmdStar)
            ui->SetCheck(tool == int32_t(id) ? 1 : 0);
        return true;
    }
    case kCmdStructureButton:
        // This button runs the walls tool, so both its check mark and its state are those of that
        // tool.
        ui->SetCheck(tool == int32_t(kCmdWallsTool) ? 1 : 0);
        ui->Enable(m_drawing->Qry_CommandState(kCmdWallsTool, label) != 0);
        return true;
    default:
        break;
    }
    if (EditWndAlwaysEnabled(id)) {
        ui->Enable(true);
        return true;
    }
    // The highlighter button also shows as checked while the connected lines tool is active. Tools
    // go on to the state query below; an id that is neither a tool nor on the drawing's list is
    // left to other targets.
    if (EditWndIsTool(id))
        ui->SetCheck(tool == int32_t(id) || (id == kCmdHighlighter && tool == int32_t(kCmdConnectedLines)) ? 1 : 0);
    else if (!EditWndDrawingAnswers(id))
        return false;
    const bool enabled = m_drawing->Qry_CommandState(id, label) != 0;
    if (!label.empty()) {
        // Undo and Redo say in their description what they would take back; other
        // commands take the text as their own.
        if (id == kCmdUndo || id == kCmdRedo) {
            if (auto* ribbon = dynamic_cast<CRibbonCmdUIBase*>(ui)) {
                // Ampersands mark keyboard shortcuts in menu text and would show as characters in
                // a description, so &Undo becomes Undo.
                label.erase(std::remove(label.begin(), label.end(), L'&'), label.end());
                ribbon->SetDescription(label);
            }
        } else {
            ui->SetText(label);
        }
    }
    ui->Enable(enabled);
    return true;
}

// ---- kViewWindow ----------------------------------------------------------------------

void kDrawingEditWnd::InvalidateDeviceRect(const RECT& r, bool erase)
{
    (void)erase;
    InvalidateRect(&r);
}

void kDrawingEditWnd::CaptureMouse()
{
    // wxWidgets expects captures and releases to pair up, so a second request by a tool that
    // already holds the pointer is ignored. ReleaseMouse applies the same test the other way
    // round.
    if (!HasCapture())
        wxWindow::CaptureMouse();
}

void kDrawingEditWnd::ReleaseMouse()
{
    if (HasCapture())
        wxWindow::ReleaseMouse();
}

// ---- paint -----------------------------------------------------------------------------

void kDrawingEditWnd::OnPaintScene(CDC& dc, const RECT& rect)
{
    if (!m_drawing)
        return;
    // The grid's picture lies under the drawing, from the client's top-left corner.
    if (CTransBmp* grid = m_grid ? m_grid->GridBitmap() : nullptr) {
        // In pixels from the client's origin, the window's mapping kept.
        const int saved = dc.SaveDC();
        // The grid's picture is measured in pixels, so the world mapping is set aside and restored
        // before the shapes are drawn with it.
        dc.SetMapMode(MM_TEXT);
        dc.SetWindowOrg(0, 0);
        dc.SetViewportOrg(0, 0);
        grid->Draw(dc);
        dc.RestoreDC(saved);
    }
    // A margin of two pixels in world units, at least 1: at 10 units per pixel the clip grows by
    // 20 on each side. Shapes that only touch the edge of a repainted strip are then included.
    const int m = std::max(1, int(std::ceil(2 * m_sdc.GetWorldPerPixel())));
    int l = m_sdc.DeviceToWorldX(rect.left), r = m_sdc.DeviceToWorldX(rect.right);
    int t = m_sdc.DeviceToWorldY(rect.top), b = m_sdc.DeviceToWorldY(rect.bottom);
    if (l > r)
        std::swap(l, r);
    if (b > t)
        std::swap(b, t);
    // World rectangles have their top above their bottom, so the margin is added to the top and
    // taken from the bottom.
    const WorldRect clip{l - m, t + m, r + m, b - m};
    m_drawing->DrawIfVisible(m_sdc, clip);
    m_drawing->DrawSelection(m_sdc);
    // Overlay buttons follow their shapes through scrolls and zooms.
    PlaceOverlayButtons();
    // Drawn last, so neither the shapes nor the selection cover the marker.
    if (m_snapShown && m_snapMarker)
        m_snapMarker->Draw(m_sdc);
}

// ---- mouse -----------------------------------------------------------------------------

bool kDrawingEditWnd::RouteMouse(int kind, uint32_t flags, const SPoint& point, const SPoint& anchor, bool resetCursor)
{
    // The kinds sent by this window are 0 for a move, 1 press, 2 release, 3 double click, 5 right
    // release and 7 leave, besides CapturedEnter. The result tells whether the tool snapped the
    // point.
    event_mouse ev(&m_tc, kind, int(flags), point, anchor);
    if (resetCursor) {
        m_tc.hintNumber = 0;
        m_tc.cursor = kCursorArrow;
        m_tc.cursorName.clear();
        m_tc.cursorPriority = 0;
    }
    // The old marker goes before the tools see the event. While the flag below is set
    // ShowSnapMarker only notes a position, so a marker is placed once, after the tools have
    // finished drawing.
    EraseSnapMarker();
    m_snapPending = false;
    m_routingMouse = true;
    m_drawing->RouteMouseEvent(ev);
    m_routingMouse = false;
    if (resetCursor)
        ApplyToolCursor();
    // The marker shows only when nothing else is drawn over the picture.
    if (m_snapPending && m_drawing && Overlay().Empty())
        PlaceSnapMarker(m_snapPendingAt);
    m_snapPending = false;
    SyncOverlay();
    // A tool asks for a drag out of the window by leaving data in the context; it is picked up
    // only after the event has been fully handled.
    if (m_tc.dragData)
        StartDragOut();
    // A press the tool snapped anchors the gesture at the snapped point; later events
    // keep it.
    if (kind == 1 && (ev.snappedX || ev.snappedY))
        m_anchor = ev.point;
    return ev.snappedX || ev.snappedY;
}

void kDrawingEditWnd::ShowSnapMarker(const SPoint& centre, int32_t radius)
{
    (void)radius;  // the marker takes its radius from the view's scale
    // During a mouse event the request is kept for RouteMouse, where the last one wins. Outside of
    // one the marker is placed at once, unless the overlay already shows something.
    if (m_routingMouse) {
        m_snapPendingAt = centre;
        m_snapPending = true;
        return;
    }
    if (!Overlay().Empty())
        return;
    PlaceSnapMarker(centre);
}

void kDrawingEditWnd::PlaceSnapMarker(const SPoint& at)
{
    const bool fresh = !m_snapMarker;
    SetSnapMarker(m_tc, m_snapMarker, at);
    // Drawn over the scene as a ring: what lies under it stays in sight.
    if (fresh && m_snapMarker)
        m_snapMarker->GetStyle().ClearFill();
    m_snapShown = m_snapMarker != nullptr;
    if (m_snapMarker)
        InvalidateShapeRect(m_tc, m_snapMarker->GetBounds());
}

void kDrawingEditWnd::EraseSnapMarker()
{
    if (!m_snapShown)
        return;
    m_snapShown = false;
    // The bounds are needed to repaint the place the marker stood on, so it is invalidated before
    // it is destroyed.
    if (m_snapMarker)
        InvalidateShapeRect(m_tc, m_snapMarker->GetBounds());
    m_snapMarker.reset();
}

void kDrawingEditWnd::ApplyToolCursor()
{
    // The tool context names a cursor of the resource library by name or by number, or a
    // system cursor; with Shift and Ctrl held the window's own cursor shows instead.
    const bool shiftCtrl = wxGetKeyState(WXK_SHIFT) && wxGetKeyState(WXK_CONTROL);
    const uintptr_t want = shiftCtrl ? kShiftCtrlCursor : m_tc.cursor;
    const std::wstring name = shiftCtrl ? std::wstring() : m_tc.cursorName;
    // This runs after each mouse event that resets the cursor, so an unchanged cursor is not
    // loaded again.
    if (want == m_appliedCursor && name == m_appliedCursorName)
        return;
    m_appliedCursor = want;
    m_appliedCursorName = name;
    // A name takes precedence over the number in the context.
    if (!name.empty())
        SetCursor(ui::LoadCursor(Unicode::ToUtf8(name)));
    else
        SetCursor(ui::LoadCursor(int(want)));
}

std::unique_ptr<wxMenu> kDrawingEditWnd::TakeToolMenu()
{
    (void)kEditWndFigureUiInstalled;
    const uintptr_t id = m_tc.contextMenu;
    std::vector<std::pair<int, std::wstring>> extra;
    // The items and the menu id are taken out of the context even if no menu comes of it, so they
    // cannot turn up in a later menu. An item with command 0 becomes a separator.
    extra.swap(m_menuExtra);
    m_tc.contextMenu = 0;
    if (!id)
        return nullptr;
    std::unique_ptr<wxMenu> menu(LoadMenu(int(id)));
    if (!menu)
        return nullptr;
    for (const auto& [command, text] : extra) {
        if (command == 0)
            menu->AppendSeparator();
        else
            AppendCommandItem(*menu, command, text);
    }
    return menu;
}

void kDrawingEditWnd::ShowToolMenu()
{
    std::unique_ptr<wxMenu> menu = TakeToolMenu();
    if (!menu)
        return;
    // The tool gave the place in world units; it is converted now, under the mapping in force when
    // the menu opens. Commands go to the top-level frame if it can take them, otherwise to this
    // window.
    const POINT at{m_sdc.WorldToDeviceX(m_tc.menuX), m_sdc.WorldToDeviceY(m_tc.menuY)};
    auto* target = dynamic_cast<CCmdTarget*>(wxGetTopLevelParent(this));
    m_menuPointPending = true;
    TrackPopupMenu(*menu, wxPoint(at.x, at.y), *this, target ? *target : static_cast<CCmdTarget&>(*this));
}

void kDrawingEditWnd::OnMouseMove(uint32_t flags, POINT p)
{
    if (!m_drawing)
        return;
    // With Shift and Ctrl held the move counts as a plain left drag. The next test has to follow
    // this one, because it takes the button away again when no press is open.
    if ((flags & canvas::MK_SHIFT) && wxGetKeyState(WXK_CONTROL))
        flags = canvas::MK_LBUTTON;
    if (m_released)
        flags &= ~canvas::MK_LBUTTON;
    if (flags & canvas::MK_LBUTTON)
        m_draggedSincePress = true;
    RouteMouse(0, flags, ToWorld(p), m_anchor);
    m_mouseTracked = true;
    NotifyGrid(4);
    // Scroll by itself while a drag holds the pointer outside the window.
    m_autoScroll.OnMouseMove(m_tc, p, ClientRect(), HasPointerGrab());
}

LRESULT kDrawingEditWnd::OnAutoScrollTick(WPARAM, LPARAM)
{
    const wxPoint s = ScreenToClient(wxGetMousePosition());
    // The tick reports how far to scroll and where the pointer counts as being; if nothing is to
    // be scrolled, no move is routed.
    const kAutoScroll::Tick t = m_autoScroll.OnTimer(m_tc, POINT{s.x, s.y}, ClientRect(), HasPointerGrab());
    if (!t.scrolled)
        return 0;
    if (t.dx)
        ScrollBy(t.dx, 0);
    if (t.dy)
        ScrollBy(0, t.dy);
    UpdateScrollBars();
    // The view moved under a pointer that may be at rest, so a left-button move is made up to let
    // the tool's drag catch up. The drawing is tested again after the scroll calls.
    if (m_drawing)
        RouteMouse(0, canvas::MK_LBUTTON, ToWorld(t.point), m_anchor);
    return 0;
}

void kDrawingEditWnd::StopAutoScroll()
{
    m_autoScroll.Stop(m_tc);
}

void kDrawingEditWnd::StartDragOut()
{
    // The data is taken out before the tests below, so a block that starts no drag is dropped
    // instead of being tried again after the next mouse event.
    const std::shared_ptr<std::vector<uint8_t>> bytes = std::move(m_tc.dragData);
    const uint32_t format = m_tc.dragFormat;
    m_tc.dragData.reset();
    m_tc.dragFormat = 0;
    // A command record drags with the cursor it names, a document block with the
    // system's drag cursors; other blocks start no drag.
    const bool command = format == ClipFormat::Command;
    if (!bytes || (!command && format != ClipFormat::Document) || DragSession::Current())
        return;
    const dnd::DropFormat kind = command ? dnd::DropFormat::kCommand : dnd::DropFormat::kDocument;
    const auto& names = EditWndDropFormats();
    // The drag needs the registered name of its format, found by classifying the names given to
    // SetDropFormats. Without a matching name no drag begins.
    const auto name = std::find_if(names.begin(), names.end(),
                                   [kind](const std::wstring& n) { return dnd::ClassifyDropFormat(n) == kind; });
    if (name == names.end())
        return;
    DragData data;
    data.format = *name;
    data.bytes = *bytes;
    kCommandRecord record;
    if (command && kCommandRecord::Read(data.bytes, record))
        data.cursorName = record.dragCursor;
    // The drag session takes the pointer from here on: the press ends without a release.
    m_released = 1;
    StopAutoScroll();
    StartDrag(this, std::move(data));
}

void kDrawingEditWnd::OnLButtonDown(uint32_t flags, POINT p)
{
    if (!m_drawing)
        return;
    // Shift+Alt starts Lasso Zoom for this press; Shift+Ctrl presses as a plain press.
    if ((flags & canvas::MK_SHIFT) && wxGetKeyState(WXK_ALT))
        RunToolCommand(kCmdLassoZoom);
    if ((flags & canvas::MK_SHIFT) && wxGetKeyState(WXK_CONTROL))
        flags = canvas::MK_LBUTTON;
    m_released = 0;
    m_draggedSincePress = false;
    // Kept in pixels for the test in OnLButtonUp that tells a click from a drag, while m_anchor
    // keeps the same point in world units for the tools.
    m_pressPoint = p;
    m_anchor = ToWorld(p);
    RouteMouse(1, flags, m_anchor, m_anchor);
    ShowToolMenu();
}

void kDrawingEditWnd::OnLButtonUp(uint32_t flags, POINT p)
{
    // A press may already have ended through a drag out, a double click or a lost capture; its
    // release then reaches no tool.
    if (!m_drawing || m_released)
        return;
    // A busy window can be told of a drag only by its press and its release (the
    // toolkit keeps one pointer motion while events queue up): the release then ends a
    // drag to its own point, as the moves would have made it.
    if (!m_draggedSincePress && (std::abs(p.x - m_pressPoint.x) > kDragSlop || std::abs(p.y - m_pressPoint.y) > kDragSlop)) {
        // A press at 100, 100 and a release at 106, 100 with no move between them differ by 6
        // pixels, more than the 4 allowed, so one move to the release point is routed first.
        m_draggedSincePress = true;
        RouteMouse(0, (flags & (canvas::MK_SHIFT | canvas::MK_CONTROL)) | canvas::MK_LBUTTON, ToWorld(p), m_anchor);
    }
    if ((flags & canvas::MK_SHIFT) && wxGetKeyState(WXK_CONTROL))
        flags = 0;
    RouteMouse(2, flags, ToWorld(p), m_anchor);
    StopAutoScroll();
    m_released = 1;
    // A finished drag leaves nothing inverted over the picture: a moved shape's outline
    // at its first place stays drawn once, as the erase before its first step put it.
    if (!m_drawing->Qry_HasActiveTool()) {
        Overlay().Clear();
        SyncOverlay();
    }
}

void kDrawingEditWnd::RouteLeftRelease(uint32_t flags, POINT p)
{
    if (!m_drawing || m_released)
        return;
    // Set before the event is routed, so a release that arrives while the tools handle this one is
    // ignored. No missed drag is made up here, unlike in OnLButtonUp.
    m_released = 1;
    RouteMouse(2, flags, ToWorld(p), m_anchor);
}

void kDrawingEditWnd::OnLButtonDblClk(uint32_t flags, POINT p)
{
    if (!m_drawing)
        return;
    RouteMouse(3, flags, ToWorld(p), m_anchor);
    // The release that follows a double click is not sent to the tools.
    m_released = 1;
}

void kDrawingEditWnd::OnRButtonUp(uint32_t flags, POINT p)
{
    if (!m_drawing || (flags & canvas::MK_LBUTTON))
        return;
    // Cleared so that the menu shown afterwards is one asked for by this click. The click is
    // ignored altogether while the left button is held.
    m_tc.contextMenu = 0;
    RouteMouse(5, flags, ToWorld(p), m_anchor);
    SetFocus();
    ShowToolMenu();
}

void kDrawingEditWnd::OnMouseLeave()
{
    // The rulers hear of the leave also while no drawing is shown.
    if (m_drawing) {
        m_tc.Reset();
        // The context has just been reset, and the cursor is not applied, since the pointer is no
        // longer over the window.
        RouteMouse(7, 0, m_anchor, m_anchor, false);
    }
    m_mouseTracked = false;
    NotifyGrid(5);
}

void kDrawingEditWnd::OnCaptureLost()
{
    StopAutoScroll();
    // Losing the capture sends the tools the same event as pressing Enter during a captured
    // gesture. Marking the press as released keeps a late button release from reaching them as
    // well.
    if (m_drawing)
        RouteMouse(MouseKind::CapturedEnter, 0, m_anchor, m_anchor);
    m_released = 1;
}

void kDrawingEditWnd::OnMouseWheel(uint32_t flags, int delta, POINT p)
{
    // A zoom in the middle of a gesture would shift the view under the tool, so the wheel is
    // ignored while a tool is at work or the left button is down.
    if (m_drawing && (m_drawing->Qry_HasActiveTool() || (flags & canvas::MK_LBUTTON)))
        return;
    if (m_wheelZoomOff)
        return;
    const RECT c = ClientRect();
    if (p.x < c.left || p.y < c.top || p.x >= c.right || p.y >= c.bottom)
        return;
    const SPoint centre = ClientCentreWorld();
    const SPoint under = ToWorld(p);
    double f = m_sdc.GetZoom();
    if (delta < 0) {
        // Zoom out only while the visible area lies inside the scroll limits.
        const int64_t l = m_sdc.DeviceToWorldX(c.left), r = m_sdc.DeviceToWorldX(c.right);
        const int64_t t = m_sdc.DeviceToWorldY(c.top), b = m_sdc.DeviceToWorldY(c.bottom);
        if (l < m_limits.left || r > m_limits.right || t > m_limits.top || b < m_limits.bottom)
            return;
        f = view::ZoomOutFactor(f);
    } else {
        bool refused = false;
        f = view::ZoomInFactor(f, m_sdc.GetWorldPerPixel(), &refused);
        if (refused)
            return;
    }
    m_sdc.SetZoom(f);
    m_sdc.SetWorldWindow(c, centre);
    const SPoint now = ToWorld(p);
    // Keeps the point under the pointer in place: with the centre at x 1000, the pointer over 1400
    // and the scale doubled the pointer lands on 1200, so the centre moves by 200 and 1400 is
    // under it again.
    if (now.x != under.x || now.y != under.y)
        m_sdc.SetWorldWindow(c, SPoint(centre.x + (under.x - now.x), centre.y + (under.y - now.y)));
    InvalidateRect(nullptr);
    BroadcastWindowState();
    ComputeScrollLimits();
    UpdateScrollBars();
}

// ---- keys ----------------------------------------------------------------------------

void kDrawingEditWnd::OnKeyDown(uint32_t vk, uint32_t repeat, uint32_t flags)
{
    if (!m_drawing)
        return;
    // Enter during a captured gesture goes to the tools as a mouse event and is not sent as a key
    // as well.
    if (HasCapture() && vk == 0x0D) {
        RouteMouse(MouseKind::CapturedEnter, 0, m_anchor, m_anchor);
        return;
    }
    // The layer and the shapes read the buttons, Shift and Ctrl held beside the key data.
    event_keyboard ev(&m_tc, 0, int(vk), int(repeat), int(flags | KeysHeld()));
    m_drawing->RouteKeyboardEvent(ev);
    SyncOverlay();
}

void kDrawingEditWnd::OnChar(uint32_t ch, uint32_t repeat, uint32_t flags)
{
    // Tab, line feed and carriage return are not text here. Of the other control characters only
    // backspace, 8, passes the next test, along with the space and printable characters.
    if (!m_drawing || ch == 9 || ch == 10 || ch == 13)
        return;
    if (!(std::iswgraph(wint_t(ch)) || ch == ' ' || ch == 8))
        return;
    // The shapes read Shift and Ctrl held with the character, as with a key.
    event_keyboard ev(&m_tc, 1, int(ch), int(repeat), int(flags | KeysHeld()));
    m_drawing->RouteKeyboardEvent(ev);
    SyncOverlay();
}

} // namespace ui
