// How a layer draws its shapes, its selection and its interaction feedback, and the
// two layouts of icon palettes.
#include <algorithm>
#include <cmath>

#include "core/text_util.h"
#include "drawing/layer.h"
#include "shapes/drawing_context.h"
#include "shapes/events.h"
#include "shapes/style_elements.h"
#include "shapes/style_selector.h"

namespace {
// The selector applies what it is made with, so each look is a style of its own, selected
// over the layer's.
void OutlineStyle(kStyle& s)
{
    s.SetLineColorRGB(0x00FF00, 0);
    s.SetLinePattern(LinePattern::Dot);
    s.SetLineWeight(0);
    s.ClearFill();
    s.SetBkMode(TRANSPARENT);
}

void HandleStyle(kStyle& s)
{
    s.SetLineColorRGB(0, 0);
    s.SetLinePattern(LinePattern::Solid);
    s.SetLineWeight(0);
    s.SetFillColorRGB(0x00FF00, 1, 0);
    s.SetRop2(R2_COPYPEN);
}

} // namespace

void FeedbackXorStyle(kStyle& s)
{
    s.SetLineColorRGB(0xFFFFFF, 0);
    s.SetLinePattern(LinePattern::Solid);
    s.SetLineWeight(0);
    s.ClearFill();
    // A white XOR pen inverts what it crosses, so drawing the same figure a second time removes
    // it.
    s.SetRop2(R2_XORPEN);
    s.SetBkMode(TRANSPARENT);
}

void kLayer::FitSymbolGradient()
{
    if (!EqualsNoCase(m_name, L"Symbol"))
        return;
    auto* fill = dynamic_cast<ksFill*>(GetStyle().FindFill());
    kRect box;
    if (!fill || !GetOrientedBox(box))
        return;
    fill->GradientRect = box;
    fill->GradientRect.UpdateCorners();
}

void kLayer::Draw(SDC& dc)
{
    // Fitted before the selector is made, because the selector applies the style as it stands
    // then.
    FitSymbolGradient();
    kStyleSelector sel(dc, GetStyle());
    for (kShape* s : m_shapes.Shapes())
        if (s->Qry_IsRendered(dc))
            s->Draw(dc);
    if (kToolGesture* g = AsToolGesture(m_tool.get()); g && g->Qry_DrawToolWithLayer())
        g->DrawToolFeedback(dc);
}

void kLayer::DrawIfVisible(SDC& dc, const WorldRect& clip)
{
    FitSymbolGradient();
    kStyleSelector sel(dc, GetStyle());
    for (kShape* s : m_shapes.Shapes())
        if (s->Qry_IsRenderedIn(dc, clip))
            s->Draw(dc);
    if (kToolGesture* g = AsToolGesture(m_tool.get()); g && g->Qry_DrawToolWithLayer())
        g->DrawToolFeedback(dc);
}

void kLayer::DrawSelection(SDC& dc)
{
    // The widest rectangle takes the place of a clip: y runs upward, so top is the large positive
    // bound and bottom the negative one.
    DrawSelectionIfVisible(dc, WorldRect{-2147483647, 2147483647, 2147483647, -2147483647});
}

void kLayer::DrawSelectionIfVisible(SDC& dc, const WorldRect& clip)
{
    // Gathered once, so outlines and handles cover the same shapes and nothing is drawn when none
    // qualifies. Ids without a shape and shapes being dragged drop out.
    std::vector<kShape*> shown;
    for (int32_t id : m_shapes.Selection())
        if (kShape* s = FindShape(id); s && s->Qry_NotDragged() && RectsMeet(s->GetExtent(dc, true), clip))
            shown.push_back(s);
    if (shown.empty())
        return;
    kToolContext none;
    {
        kStyleSelector sel(dc, GetStyle());
        kStyle outline;
        OutlineStyle(outline);
        kStyleSelector look(dc, outline);
        for (kShape* s : shown) {
            s->DrawSelection(dc);
            // UpdateHandles has to run here, while the DC still has the world mapping; the handles
            // are drawn after the switch to MM_TEXT.
            s->UpdateHandles(none, dc);
        }
    }
    // Handles keep their pixel size: they draw in device units.
    const int savedMode = dc.GetMapMode();
    const POINT wo = dc.GetWindowOrg(), vo = dc.GetViewportOrg();
    const SIZE we = dc.GetWindowExt(), ve = dc.GetViewportExt();
    dc.SetMapMode(MM_TEXT);
    dc.SetViewportOrg(0, 0);
    dc.SetWindowOrg(0, 0);
    {
        kStyleSelector sel(dc, GetStyle());
        kStyle handles;
        HandleStyle(handles);
        kStyleSelector look(dc, handles);
        for (kShape* s : shown)
            s->DrawHandles(dc);
    }
    // The mode comes back first because GDI ignores extents set under MM_TEXT. For MM_ISOTROPIC
    // the window extent also has to precede the viewport extent.
    dc.SetMapMode(savedMode);
    dc.SetWindowExt(we);
    dc.SetViewportExt(ve);
    dc.SetWindowOrg(wo);
    dc.SetViewportOrg(vo);
}

void kLayer::DrawOverlay(SDC& dc)
{
    kStyleSelector sel(dc, GetStyle());
    for (kShape* s : m_shapes.Shapes())
        if (s->Qry_IsRendered(dc))
            s->DrawOverlay(dc);
}

// Asks Qry_IsPrinted where DrawOverlay asks Qry_IsRendered; the two passes after this one do the
// same.
void kLayer::DrawRowMarks(SDC& dc)
{
    kStyleSelector sel(dc, GetStyle());
    for (kShape* s : m_shapes.Shapes())
        if (s->Qry_IsPrinted(dc))
            s->DrawRowMarks(dc);
}

void kLayer::DrawPass2(SDC& dc)
{
    kStyleSelector sel(dc, GetStyle());
    for (kShape* s : m_shapes.Shapes())
        if (s->Qry_IsPrinted(dc))
            s->DrawPass2(dc);
}

void kLayer::DrawOverlayPass(SDC& dc)
{
    kStyleSelector sel(dc, GetStyle());
    for (kShape* s : m_shapes.Shapes())
        if (s->Qry_IsPrinted(dc))
            s->DrawOverlayPass(dc);
}

// Widens r without clearing it, so calls for several layers can add up; shapes that are not
// rendered count too.
void kLayer::AccumulateExtent(SDC& dc, bool withText, WorldRect& r) const
{
    kStyleSelector sel(dc, GetStyle());
    for (kShape* s : m_shapes.Shapes())
        s->AccumulateExtent(dc, withText, r);
}

// States 0 and 3 clear the handles and pass the event to the shapes, with no feedback drawn here;
// state 1 clears the handles and then draws the feedback; other states only draw it. The feedback
// has one source, chosen in this order: the band, the dragged shapes when no tool is set, a
// gesture tool, any other tool.
void kLayer::Ntfy_DrawWndState(event_drawWndState& e)
{
    const int code = e.state;
    if (code == 0 || code == 3) {
        for (kShape* s : m_shapes.Shapes()) {
            s->ClearHandles();
            s->Ntfy_DrawWndState(e);
        }
        return;
    }
    if (code == 1)
        for (kShape* s : m_shapes.Shapes())
            s->ClearHandles();
    kToolContext* ctx = e.GetToolContext();
    if (!ctx || !ctx->dc)
        return;
    SDC& dc = *ctx->dc;
    kStyleSelector sel(dc, GetStyle());
    kStyle inverted;
    FeedbackXorStyle(inverted);
    kStyleSelector look(dc, inverted);
    if (m_band) {
        m_band->DrawToolFeedback(dc);
    } else if (!m_tool) {
        for (int32_t id : m_shapes.Selection())
            if (kShape* s = FindShape(id); s && s->Qry_IsBeingDragged())
                s->DrawDragFeedback(dc, 1);
    } else if (kToolGesture* g = AsToolGesture(m_tool.get())) {
        g->DrawToolFeedback(dc);
    } else {
        // A shape being drawn keeps its own outline across scrolls.
        m_tool->Ntfy_DrawWndState(e);
    }
}

void kLayer::ArrangeInGrid(int columns, int32_t cellWidth, int32_t rowHeight)
{
    if (columns <= 0)
        return;
    const auto& list = m_shapes.Shapes();
    int c = 0, r = 0;
    // The last shape in the list comes first. MoveCenterTo puts the centre at y 0, so AlignTop
    // must follow it. With 3 columns, cells 100 wide and rows 50 high, the fifth shape from the
    // end gets c 1 and r 1: centre x 150, top -53.
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
        (*it)->MoveCenterTo(SPoint(cellWidth * c + cellWidth / 2, 0));
        (*it)->AlignTop(-(rowHeight * r) - 3);
        if (++c == columns) {
            c = 0;
            ++r;
        }
    }
}

// Works like the grid, but each row is as high as its tallest shape. With a gap of 10, two per row
// and heights 30 and 50, the first row's top is -10 and the next one's is -10 - (10 + 50) = -70.
void kLayer::ArrangeInRows(int perRow, int32_t cellWidth, const DgmScale& scale, SDC& dc)
{
    const int32_t gap = scale.TwipsToLu(70);
    int32_t top = -gap, tallest = 0;
    int column = 0;
    const auto& list = m_shapes.Shapes();
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
        const WorldRect e = (*it)->GetExtent(dc, true);
        const int32_t h = e.top - e.bottom;
        (*it)->MoveCenterTo(SPoint(cellWidth / 2 + cellWidth * column, 0));
        (*it)->AlignTop(top);
        tallest = std::max(tallest, h);
        // With perRow at 1 or less this already holds for column 0, which gives one shape per row.
        if (column >= perRow - 1) {
            top -= gap + tallest;
            column = 0;
            tallest = 0;
        } else {
            ++column;
        }
    }
}
