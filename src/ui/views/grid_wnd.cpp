/*
 * Draws rulers along the top and left of a drawing's editing window and prepares the sheet with
 * the grid lines that lies behind the drawing. OnRebuild is the centre: it compares units, paper,
 * scene, origin, client size and visible world area with those of the last build, and either
 * returns, moves the pointer marker or draws anew. Drawing goes into off-screen bitmaps, which
 * HandlePaint then only copies, with the marker on top. Dropping the bitmaps is the way to force
 * new ones, since existing bitmaps are kept and drawn over.
 */
#include "ui/views/grid_wnd.h"

#include <algorithm>
#include <cmath>

#include <cairo.h>
#include <wx/dcclient.h>
#include <wx/settings.h>
#include <wx/utils.h>

#include "core/prt_settings.h"
#include "core/settings_mgr.h"
#include "capture/measure/station_ln.h"
#include "drawing/drawing.h"
#include "platform/gdi/gdi_defs.h"
#include "platform/gdi/gdi_objects.h"
#include "shapes/dgm_scale.h"
#include "ui/frame/frame_common.h"
#include "ui/views/drawing_edit_wnd.h"

namespace ui {

namespace {

// The world point both rulers count from: the base point of the last station line on
// the "Field Measurements" layer (the previous zero while that line is dragged), else
// the world origin.
POINT RulerOrigin(kDrawing& drawing, POINT previous)
{
    kLayer* layer = drawing.FindLayer(L"Field Measurements");
    if (!layer)
        return POINT{0, 0};
    const auto& shapes = layer->GetShapes().Shapes();
    // Searching from the back makes the last station line decide, and earlier ones are not looked
    // at. Keeping the previous zero during a drag stops the rulers from moving along with the
    // line.
    for (auto it = shapes.rbegin(); it != shapes.rend(); ++it)
        if (const auto* line = dynamic_cast<const kStationLn*>(*it))
            return line->Qry_IsBeingDragged() ? previous : POINT{line->Origin.x, line->Origin.y};
    return POINT{0, 0};
}

// COLORREF keeps red in the low byte, then green, then blue; the marker colour is therefore pure
// blue.
constexpr COLORREF kPanel = RGB(0xF0, 0xF0, 0xF0);
constexpr COLORREF kGridLine = RGB(0xC0, 0xC0, 0xC0);
constexpr COLORREF kTick = RGB(0x80, 0x80, 0x80);
constexpr COLORREF kShadow = RGB(0x33, 0x33, 0x33);
constexpr COLORREF kMarker = RGB(0, 0, 0xFF);

int HScrollHeight(const wxWindow* w) { return wxSystemSettings::GetMetric(wxSYS_HSCROLL_Y, w); }
int VScrollWidth(const wxWindow* w) { return wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, w); }

void SetCairoColour(cairo_t* cr, COLORREF c)
{
    // Splits the COLORREF from the low byte up into cairo's range of 0 to 1: a byte of 0xF0
    // becomes 240 / 255, about 0.94.
    cairo_set_source_rgb(cr, (c & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0, ((c >> 16) & 0xFF) / 255.0);
}

void Line(CDC& dc, int x0, int y0, int x1, int y1)
{
    dc.MoveTo(x0, y0);
    dc.LineTo(x1, y1);
}

} // namespace

// Both grid commands run the same toggle.
BEGIN_MESSAGE_MAP(kGrid, CMsgTarget)
    ON_MESSAGE(kGrid::kMsgRebuild, OnRebuild)
    ON_COMMAND(kGrid::kCmdShowGrid, OnShowGrid)
    ON_COMMAND(kGrid::kCmdShowGridOwn, OnShowGrid)
END_MESSAGE_MAP()

kGrid::kGrid(wxWindow* parent, kDrawingEditWnd* edit)
    : wxWindow(parent, WindowId(kId), wxPoint(0, 0), wxSize(250, 250), wxBORDER_NONE), m_edit(edit)
{
    // Without a settings store the members keep their initial values.
    if (CSettingsMgr* s = Store()) {
        m_showGrid = s->GetProfileIntW(L"Visual", L"ShowGrid", 0);
        m_lockGrid = s->GetProfileIntW(L"Visual", L"LockGrid", 0);
        m_squareGridDim = s->GetProfileIntW(L"Visual", L"SquareGridDim", 2);
    }
    // HandlePaint does the painting alone, with no background erased before it.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &kGrid::HandlePaint, this);
    // The window's id is no command: the frame's update pass leaves it alone.
    Bind(wxEVT_UPDATE_UI, [](wxUpdateUIEvent&) {});
}

kGrid::~kGrid() = default;

CSettingsMgr* kGrid::Store()
{
    // Returns null while no application services exist, so every caller checks the result.
    IFrameAppServices* services = FrameAppServices();
    return services ? services->UserSettings() : nullptr;
}

// Returns null until the sheet exists, so a caller must be ready for no picture. The grid keeps
// ownership, and the next DropBitmaps ends the object.
CTransBmp* kGrid::GridBitmap() const { return m_grid ? m_picture.get() : nullptr; }

void kGrid::PositionEditorWindows(wxWindow* view, wxWindow* edit, kGrid* grid, wxWindow* hbar, wxWindow* vbar)
{
    if (!view)
        return;
    CSettingsMgr* store = Store();
    // The stored setting decides here, not the grid's own member, and a missing grid or store
    // means no rulers.
    const bool rulers = grid && store && store->GetProfileIntW(L"Visual", L"ShowGrid", 0) == 1;
    const wxSize s = view->GetClientSize();
    const view::EditorLayout l = view::PositionEditorWindows(s.x, s.y, HScrollHeight(view), VScrollWidth(view),
                                                             grid ? grid->RulerThickness() : 0, rulers);
    auto place = [](wxWindow* w, const view::EditorLayout::Box& b, bool show) {
        if (!w)
            return;
        // A view smaller than its bars and rulers can give negative sizes, which are raised to 0.
        // A false show leaves the window's visibility as it is; it does not hide it.
        w->SetSize(b.x, b.y, std::max(0, b.w), std::max(0, b.h));
        if (show)
            w->Show();
        // Each placed window goes on top: the grid, placed first, ends under the others
        // and takes no pointer input meant for the editing window.
        w->Raise();
    };
    place(grid, l.grid, rulers);
    place(hbar, l.hbar, true);
    place(vbar, l.vbar, true);
    place(edit, l.edit, true);
}

void kGrid::OnShowGrid()
{
    m_showGrid = m_showGrid ? 0 : 1;
    // Saved at once because PositionEditorWindows reads the setting from the store.
    if (CSettingsMgr* s = Store())
        s->WriteProfileInt(L"Visual", L"ShowGrid", m_showGrid);
    // While the rulers are off, OnRebuild returns immediately for every event but kForced, so a
    // plain event would do nothing after switching off.
    OnRebuild(kForced, 0);
    if (m_edit)
        m_edit->InvalidateRect(nullptr);
}

void kGrid::DropBitmaps()
{
    // The picture is built from the sheet's image, so it goes before the sheet.
    m_hRuler.reset();
    m_vRuler.reset();
    m_picture.reset();
    m_grid.reset();
}

LRESULT kGrid::OnRebuild(WPARAM wp, LPARAM)
{
    int event = int(wp);
    if (!m_showGrid && event != kForced)
        return 0;
    kDrawing* drawing = m_edit ? m_edit->GetDrawing() : nullptr;
    // Without a drawing and an open document there is nothing to measure, and the state of the
    // last build stays as it is.
    if (!drawing || !m_edit->GetToolContext().document)
        return 0;
    m_lastEvent = event;
    const bool form = drawing->GetSceneType() == 1;
    const bool metric = DgmScale::UserIsMetric();
    // Drawings use unit kinds 2 and 3, forms 4 and 5; the higher of each pair is the metric one.
    // DrawBitmaps relies on 4 and 5 meaning a form.
    const int kind = form ? (metric ? 5 : 4) : (metric ? 3 : 2);
    kPrtSettingsEx print;
    // Missing or unreadable print settings fall back to the defaults, including after a partly
    // read string.
    if (!m_printSettings || !print.FromString(m_printSettings()))
        print = kPrtSettingsEx{};
    const int sceneId = drawing->GetId();
    // Any of these changes makes the old pictures useless. With the rulers gone none of the early
    // returns below applies, so the run goes through to the end, where the scene id is stored.
    if (print.paperSize != m_paper || print.orientation != m_orientation || kind != m_unitKind || metric != m_metric ||
        sceneId != m_sceneId)
        DropBitmaps();
    m_paper = print.paperSize;
    m_orientation = print.orientation;
    m_unitKind = kind;
    m_metric = metric;
    const POINT origin = RulerOrigin(*drawing, m_origin);
    const bool originMoved = origin.x != m_origin.x || origin.y != m_origin.y;
    // The cheap path: with both rulers present and the zero unmoved, mouse events only move the
    // marker. Otherwise even a mouse event is turned into kSceneShown and leads to a full build.
    if (m_hRuler && m_vRuler && !originMoved) {
        if (event > kMouseLeft)
            return 0;
        if (event == kMouseMoved || event == kMouseLeft) {
            UpdateMarker();
            return 0;
        }
    } else {
        event = kSceneShown;
    }
    // Full rebuild.
    const RECT c = m_edit->ClientRect();
    SDC& sdc = m_edit->GetSDC();
    // The world coordinates of the client's corners stand for scroll position and zoom together;
    // if they are unchanged, so is the visible area.
    const int32_t world[4] = {sdc.DeviceToWorldX(c.left), sdc.DeviceToWorldY(c.top), sdc.DeviceToWorldX(c.right),
                              sdc.DeviceToWorldY(c.bottom)};
    // DrawBitmaps reuses bitmaps that exist, so a new client size has to drop them first. A mere
    // scroll keeps them and draws over them.
    if (c.left != m_client.left || c.top != m_client.top || c.right != m_client.right || c.bottom != m_client.bottom ||
        originMoved || event == kForced)
        DropBitmaps();
    m_origin = origin;
    int lock = m_lockGrid, dim = m_squareGridDim;
    // Read again on each full pass, because these settings can change without this window being
    // told.
    if (CSettingsMgr* s = Store()) {
        lock = s->GetProfileIntW(L"Visual", L"LockGrid", 0);
        dim = s->GetProfileIntW(L"Visual", L"SquareGridDim", 2);
    }
    // Same area, same grid settings and rulers already drawn: nothing to do.
    if (std::equal(world, world + 4, m_world) && m_hRuler && event != kForced && lock == m_lockGrid &&
        dim == m_squareGridDim)
        return 0;
    m_lockGrid = lock;
    m_squareGridDim = dim;
    m_client = c;
    std::copy(world, world + 4, m_world);
    // The distance between the two windows' corners, taken through screen coordinates. It places
    // ruler pixels exactly beside the editing window's pixels and also shifts the marker.
    const wxPoint mine = ClientToScreen(wxPoint(0, 0)), edit = m_edit->ClientToScreen(wxPoint(0, 0));
    m_hOffset = edit.x - mine.x;
    m_vOffset = edit.y - mine.y;
    if (m_showGrid)
        DrawBitmaps();
    Refresh();
    // A scroll alone does not ask the editing window to repaint, unless the grid is locked.
    if ((m_showGrid && event != kScrolled) || m_lockGrid)
        m_edit->InvalidateRect(nullptr);
    // The whole window was just invalidated, so the old marker needs no erasing; the next mouse
    // event sets a new one.
    m_markerShown = false;
    m_marker = POINT{-1, -1};
    m_sceneId = sceneId;
    return 0;
}

void kGrid::DrawBitmaps()
{
    const int cw = m_client.right - m_client.left, ch = m_client.bottom - m_client.top;
    // A window without area cannot have bitmaps, so nothing is made.
    if (cw <= 0 || ch <= 0)
        return;
    const int g = m_thickness, vs = VScrollWidth(this), hs = HScrollHeight(this);
    // Creates only what is absent; a failed image leaves the pointer null, which the check below
    // catches before any drawing.
    auto make = [](std::unique_ptr<CDC>& dc, int w, int h) {
        if (dc)
            return;
        dc = std::make_unique<CDC>();
        if (!dc->CreateImageDC(w, h))
            dc.reset();
    };
    // Each ruler is longer than the client area by one scroll bar, so it also runs along the bar
    // beside the editing window.
    make(m_hRuler, cw + vs, g);
    make(m_vRuler, g, ch + hs);
    make(m_grid, cw, ch);
    if (!m_hRuler || !m_vRuler || !m_grid || !m_grid->GetImage())
        return;
    if (!m_picture)
        m_picture = std::make_unique<CTransBmp>(*m_grid->GetImage());
    kDrawing* drawing = m_edit->GetDrawing();
    SDC& sdc = m_edit->GetSDC();
    const DgmScale& scale = drawing->GetScale();
    const bool form = m_unitKind == 4 || m_unitKind == 5;

    // The sheet: white, or a form's page on a grey desk.
    CDC& grid = *m_grid;
    if (form) {
        grid.FillSolidRect(RECT{0, 0, cw + 1, ch + 1}, kGridLine);
        double fw = 0, fh = 0;
        // The form's own page size is asked for only when both properties are filled; otherwise 0
        // by 0 is passed on.
        if (!drawing->GetProperty(1010).empty() && !drawing->GetProperty(1011).empty())
            drawing->GetFormPageSize(fw, fh);
        const WorldRect b = drawing->GetBounds();
        // Height of the shapes in inches, at 1440 twips to the inch; an empty drawing counts as 0.
        const double shapes = b.IsEmpty() ? 0 : scale.LuToTwips(std::abs(b.top - b.bottom)) / 1440.0;
        const view::PageInches page = view::FormPageInches(m_paper, m_orientation, fw, fh, shapes);
        // Inches go through twips to world units: a width of 8.5 inches is 12240 twips.
        const int32_t pw = scale.TwipsToLu(int(std::lround(page.width * 1440)));
        const int32_t ph = scale.TwipsToLu(int(std::lround(page.height * 1440)));
        // World y grows upwards, so the page reaches from 0 down to -ph.
        const RECT p{sdc.WorldToDeviceX(0), sdc.WorldToDeviceY(0), sdc.WorldToDeviceX(pw), sdc.WorldToDeviceY(-ph)};
        const int l = 2;
        // Order matters: a black box one pixel larger than the page, two shadow strips set off by
        // 2 pixels, then the white page on top, which leaves the black as a thin frame.
        grid.FillSolidRect(RECT{p.left - 1, p.top - 1, p.right + 1, p.bottom + 1}, 0);
        grid.FillSolidRect(RECT{p.right + 1, p.top - 1 + l, p.right + 1 + l, p.bottom + 1}, kShadow);
        grid.FillSolidRect(RECT{p.left - 1 + l, p.bottom + 1, p.right + 1 + l, p.bottom + 1 + l}, kShadow);
        grid.FillSolidRect(p, RGB(255, 255, 255));
    } else {
        grid.FillSolidRect(RECT{0, 0, cw + 1, ch + 1}, RGB(255, 255, 255));
    }

    // Ruler units over the scale's world unit, and the labels' formatting.
    const double f = m_unitKind == scale.worldUnit
                         ? 1.0
                         : DgmScale::WorldUnitSize(m_unitKind) / DgmScale::WorldUnitSize(scale.worldUnit);
    // World coordinates covered by one ruler unit. If the ruler's unit were 12 of the scale's
    // units, f would be 12 and this 12 times unitsPerUnit.
    const double unitWorld = f * scale.unitsPerUnit;
    const int usStyle = DgmScale::UserUsStyle();
    CSettingsMgr* store = Store();
    // The application's user-interface face, Arial unless the settings name another.
    const std::wstring face = store ? store->GetProfileStringW(L"Fonts", L"TypeFaceUI", L"Arial") : L"Arial";

    view::RulerSetup setup;
    setup.form = form;
    setup.metric = m_metric;
    setup.unitKind = m_unitKind;
    setup.unitLabel = DgmScale::GetUnitLabel(m_unitKind);
    setup.thickness = g;
    setup.showGrid = m_showGrid != 0;
    setup.lockGrid = m_lockGrid != 0;
    setup.squareGridDim = m_squareGridDim;
    setup.scrolling = m_lastEvent == kScrolled;
    // Label values come in ruler units and are turned into the scale's units before formatting:
    // with f at 12, a 3 is formatted from 36.
    setup.format = [&](double v) { return scale.FormatLength(v * f, m_metric, false, usStyle); };

    // Both passes draw their grid lines onto the one sheet, which is why it was filled before the
    // loop.
    for (int vertical = 0; vertical < 2; ++vertical) {
        CDC& dc = vertical ? *m_vRuler : *m_hRuler;
        const SIZE size = dc.GetImage()->GetSize();
        dc.FillSolidRect(RECT{0, 0, size.cx, size.cy}, kPanel);
        LOGFONTW lf;
        // A negative height asks for the character height without internal leading. Points become
        // pixels at 96 per inch, so a size of 9 gives -12.
        lf.lfHeight = -(m_fontSize * 96 / 72);
        lf.lfCharSet = DEFAULT_CHARSET;
        lf.lfWeight = vertical ? 700 : 400;
        // Angles are in tenths of a degree, so 900 turns the text by 90 degrees to read upwards.
        lf.lfEscapement = vertical ? 900 : 0;
        lf.lfOrientation = lf.lfEscapement;
        lf.SetFaceName(face);
        CFont font;
        font.CreateFontIndirectW(&lf);
        dc.SelectObject(&font);
        setup.length = vertical ? size.cy : size.cx;
        setup.scrollBar = vertical ? hs : vs;
        // Text is measured only after the font has been selected, or the sizes would belong to
        // another font.
        setup.xHeight = dc.GetTextExtent(L"X").cy;
        setup.textWidth = [&dc](const std::wstring& t) { return int(dc.GetTextExtent(t).cx); };
        view::RulerAxis axis;
        axis.unitWorld = unitWorld;
        axis.origin = vertical ? m_origin.y : m_origin.x;
        if (vertical) {
            axis.worldToDevice = [&sdc](int32_t w) { return sdc.WorldToDeviceY(w); };
            axis.deviceToWorld = [&sdc](int y) { return sdc.DeviceToWorldY(y); };
            // World y runs against device y, so the top corner may hold the larger value; low and
            // high are ordered here.
            axis.low = std::min(m_world[1], m_world[3]);
            axis.high = std::max(m_world[1], m_world[3]);
            m_vpic = view::LayoutVerticalRuler(setup, axis, m_density);
        } else {
            axis.worldToDevice = [&sdc](int32_t w) { return sdc.WorldToDeviceX(w); };
            axis.deviceToWorld = [&sdc](int x) { return sdc.DeviceToWorldX(x); };
            axis.low = std::min(m_world[0], m_world[2]);
            axis.high = std::max(m_world[0], m_world[2]);
            m_hpic = view::LayoutHorizontalRuler(setup, axis, m_density);
        }
        DrawRuler(dc, vertical ? m_vpic : m_hpic, vertical != 0, grid);
        // The font ends with this pass of the loop, so it must be out of the device context before
        // then.
        dc.SelectStockObject(SYSTEM_FONT);
    }
}

void kGrid::DrawRuler(CDC& dc, const view::RulerPicture& pic, bool vertical, CDC& grid)
{
    const SIZE size = dc.GetImage()->GetSize();
    const SIZE gridSize = grid.GetImage()->GetSize();
    const int g = m_thickness;
    CPen gridPen(PS_SOLID, 1, kGridLine);
    // The pens are local objects too, and each is replaced by a stock pen before the function
    // ends.
    grid.SelectObject(&gridPen);
    for (int p : pic.gridLines) {
        if (vertical)
            Line(grid, 0, p, gridSize.cx, p);
        else
            Line(grid, p, 0, p, gridSize.cy);
    }
    grid.SelectStockObject(BLACK_PEN);
    CPen tickPen(PS_SOLID, 1, kTick);
    dc.SelectObject(&tickPen);
    // Ticks grow from the edge next to the editing window.
    for (const view::RulerTick& t : pic.ticks) {
        if (vertical)
            Line(dc, t.from, t.pos, t.to, t.pos);
        else
            Line(dc, t.pos, t.from, t.pos, t.to);
    }
    dc.SetTextColor(0);
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextAlign(TA_LEFT);
    for (const view::RulerLabel& l : pic.labels) {
        // Labels stand beside their tick, not on it: 2 pixels up on the left ruler, 3 to the right
        // on the top one.
        if (vertical)
            dc.TextOut(0, l.pos - 2, l.text);
        else
            dc.TextOut(l.pos + 3, 0, l.text);
    }
    dc.SelectStockObject(BLACK_PEN);
    // Closing lines along the two long edges; size - 1 is the last pixel still inside the bitmap.
    if (vertical) {
        Line(dc, size.cx - 1, 0, size.cx - 1, size.cy);
        Line(dc, 0, 0, 0, size.cy);
    } else {
        Line(dc, 0, 0, size.cx, 0);
        Line(dc, 0, size.cy - 1, size.cx, size.cy - 1);
    }
    (void)g;
}

void kGrid::UpdateMarker()
{
    // The pointer is asked for directly, since the rebuild event brings no position with it.
    const wxPoint at = m_edit->ScreenToClient(wxGetMousePosition());
    const RECT c = m_edit->ClientRect();
    const bool inside = at.x >= c.left && at.x < c.right && at.y >= c.top && at.y < c.bottom;
    if (m_edit->MouseTracked() && inside) {
        // The same pixel again needs no repaint.
        if (m_markerShown && m_marker.x == at.x && m_marker.y == at.y)
            return;
        // The old place is invalidated before m_marker is overwritten, otherwise the old line
        // would stay on the ruler.
        if (m_markerShown)
            RefreshMarker(m_marker);
        m_marker = POINT{at.x, at.y};
        m_markerShown = true;
        RefreshMarker(m_marker);
    } else if (m_markerShown) {
        // The pointer has left the editing window, so the marker is taken away; its last place is
        // kept just long enough to repaint it.
        const POINT old = m_marker;
        m_markerShown = false;
        m_marker = POINT{-1, -1};
        RefreshMarker(old);
    }
}

void kGrid::RefreshMarker(POINT p)
{
    // The marker is a one-pixel column of the top ruler and a row of the left one.
    RefreshRect(wxRect(m_hOffset + p.x, 0, 1, m_thickness), false);
    RefreshRect(wxRect(0, m_vOffset + p.y, m_thickness, 1), false);
}

void kGrid::HandlePaint(wxPaintEvent&)
{
    wxPaintDC pdc(this);
    auto* cr = static_cast<cairo_t*>(pdc.GetImpl()->GetCairoContext());
    if (!cr)
        return;
    const int g = m_thickness;
    cairo_save(cr);
    // Copies a whole bitmap to the given place, and does nothing if there is none.
    auto copy = [cr](const CDC* dc, int x, int y) {
        if (!dc || !dc->GetImage())
            return;
        const SIZE s = dc->GetImage()->GetSize();
        cairo_set_source_surface(cr, dc->GetImage()->Surface(), x, y);
        cairo_rectangle(cr, x, y, s.cx, s.cy);
        cairo_fill(cr);
    };
    // The corner goes with the horizontal ruler; each ruler is painted when it exists.
    if (m_hRuler) {
        // The square where the rulers meet belongs to neither bitmap and is drawn directly;
        // half-pixel coordinates keep its one-pixel lines sharp.
        SetCairoColour(cr, kPanel);
        cairo_rectangle(cr, 0, 0, g, g);
        cairo_fill(cr);
        SetCairoColour(cr, kGridLine);
        cairo_set_line_width(cr, 1);
        cairo_move_to(cr, 0.5, g);
        cairo_line_to(cr, 0.5, 0.5);
        cairo_line_to(cr, g, 0.5);
        cairo_move_to(cr, g - 1.5, g);
        cairo_line_to(cr, g - 1.5, g - 1.5);
        cairo_line_to(cr, g, g - 1.5);
        cairo_stroke(cr);
        // The top ruler starts at the editing window's left edge, so its marks line up with the
        // drawing below.
        copy(m_hRuler.get(), m_hOffset, 0);
    }
    copy(m_vRuler.get(), 0, m_vOffset);
    // The marker comes last because it lies over the copied rulers and is not part of the bitmaps;
    // moving it never needs a new build.
    if (m_markerShown && (m_hRuler || m_vRuler)) {
        SetCairoColour(cr, kMarker);
        cairo_move_to(cr, m_hOffset + m_marker.x + 0.5, 0);
        cairo_line_to(cr, m_hOffset + m_marker.x + 0.5, g);
        cairo_move_to(cr, 0, m_vOffset + m_marker.y + 0.5);
        cairo_line_to(cr, g, m_vOffset + m_marker.y + 0.5);
        cairo_stroke(cr);
    }
    cairo_restore(cr);
}

} // namespace ui
