/*
 * Carries a drag through the diagram window: the enter turns the bytes into shapes or command
 * texts, each new pointer position asks the drawing how it would take them and redraws the
 * picture, and the drop hands them over. The command word links these steps, as moves and drops
 * are turned down while it is empty. The shape shown and the shape inserted are kept apart, so the
 * picture can be enlarged or turned alone. Picture and feedback vanish when drawn a second time in
 * the same place, so they must be erased before the state behind them changes.
 */
#include "ui/views/edit_wnd_drop_target.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "document/dossek_doc.h"
#include "drawing/drawing.h"
#include "drawing/layer.h"
#include "drawing/workbook.h"
#include "figures/cf_wrap.h"
#include "figures/crosswalk.h"
#include "figures/figure_ui.h"
#include "shapes/events.h"
#include "shapes/shape.h"
#include "ui/views/drawing_edit_wnd.h"

namespace ui {

namespace {

constexpr double kDropPi = 3.14159265358979323846;
constexpr uint16_t kPropRotateExtra = 26;

// Gives null for a shape that is not a wrapped crosswalk. The figure is reached through the shape
// passed in, so the pointer must not be used after that shape is gone.
cfCrossWalk* DroppedCrosswalkOf(kShape* shape)
{
    auto* wrap = dynamic_cast<kCfWrap*>(shape);
    closedFigure* fig = wrap ? wrap->GetBaseFigure() : nullptr;
    return CrosswalkOps::Is(fig) ? dynamic_cast<cfCrossWalk*>(fig) : nullptr;
}

// Radians of a shape's RotateExtra property (degrees); 0 when not a number.
double DropExtraRotation(const kShape& shape)
{
    const std::wstring text = shape.GetProperty(kPropRotateExtra);
    if (text.empty())
        return 0;
    wchar_t* end = nullptr;
    const double degrees = std::wcstod(text.c_str(), &end);
    // An unmoved end means no number was read; the finite check drops "inf" and "nan", which
    // wcstod accepts. "90" gives about 1.571, and so does "90abc", because text after the number
    // is ignored.
    return end != text.c_str() && std::isfinite(degrees) ? degrees * kDropPi / 180.0 : 0;
}

} // namespace

kEditWndDropTarget::kEditWndDropTarget(kDrawingEditWnd& window) : m_window(window) {}

kEditWndDropTarget::~kEditWndDropTarget() = default;

// Only forgets the state and draws nothing, so a picture still shown has to be erased before this
// call.
void kEditWndDropTarget::Reset()
{
    m_dragShape.reset();
    m_feedback.reset();
    m_shapeToAdd.reset();
    m_image.Discard();
    m_imageShown = false;
    m_overSeen = false;
    m_lastDrawn = SPoint();
    m_lastPointer = POINT{0, 0};
    m_rotation = 0;
    m_offset = 0;
    m_snapped = SPoint();
    m_streetPath.clear();
    m_cmd.clear();
    m_subCmd.clear();
    m_s1.clear();
    m_s2.clear();
    m_dragCursor.clear();
    m_path.clear();
    m_further.clear();
}

int kEditWndDropTarget::OnDragEnter(const std::wstring& format, std::span<const uint8_t> bytes, POINT client)
{
    kToolContext& tc = m_window.GetToolContext();
    // A window without a document counts as read-only, so the drag is refused at the enter.
    const bool readOnly = !tc.document || tc.document->IsReadOnly();
    if (readOnly)
        return kDropEffectNone;
    // A picture of an earlier drag still shown goes with its state.
    EraseImage();
    EraseFeedback();
    Reset();
    m_lastPointer = client;
    const dnd::DropDecision d = dnd::DecideDrop(format, bytes, readOnly);
    switch (d.kind) {
    case dnd::DropKind::kRefused:
        return kDropEffectNone;
    case dnd::DropKind::kDocument:
        if (!EnterDocument(bytes)) {
            Reset();
            return kDropEffectNone;
        }
        break;
    case dnd::DropKind::kDimensionLine:
        EnterDimensionLine();
        break;
    case dnd::DropKind::kCommand:
    case dnd::DropKind::kEvidenceLink:
        // No shape is made for a command, so no picture follows the pointer; only feedback
        // supplied by the drawing can appear.
        m_cmd = d.cmd;
        m_subCmd = d.subCmd;
        m_dragCursor = d.dragCursor;
        m_s1 = d.s1;
        m_s2 = d.s2;
        m_path = d.path;
        m_further = d.further;
        break;
    }
    return kDropEffectCopy;
}

// The loaded document lives only for this call; what the drag needs afterwards must be in the two
// shapes kept here. False means the symbol shape could not be made, and the caller then clears the
// state.
bool kEditWndDropTarget::EnterDocument(std::span<const uint8_t> bytes)
{
    kDrawing* target = m_window.GetDrawing();
    if (!target)
        return false;
    CDossekDoc doc;
    std::wstring error;
    if (!doc.LoadFromFile(bytes, L"dropped symbol", error))
        return false;
    kWrkBk* wb = doc.GetWorkbook();
    const std::vector<kDrawing*> scenes = wb ? wb->GetScenes() : std::vector<kDrawing*>{};
    if (scenes.empty())
        return false;
    // Has to come before the shapes are created, so that they are taken from scenes already at the
    // target's scale.
    for (kDrawing* scene : scenes)
        scene->RescaleTo(target->GetScale());
    kDrawing& symbol = *scenes.front();
    kLayer* active = target->GetActiveLayer();
    // Takes ownership of the raw pointer at once. A null shape stays null, and without an active
    // layer neither style is inherited.
    auto styled = [&](kShape* shape) {
        std::unique_ptr<kShape> owned(shape);
        if (owned && active) {
            owned->InheritStyle(target->GetStyle());
            owned->InheritStyle(active->GetStyle());
        }
        return owned;
    };
    m_shapeToAdd = styled(symbol.CreateSymbolShape(target->GetScale()));
    if (!m_shapeToAdd)
        return false;
    // Optional, unlike the symbol: without it the drag goes on with no picture.
    m_dragShape = styled(symbol.CreateDragImageShape(target->GetScale()));
    if (m_dragShape) {
        // Small symbols are shown large enough to see; the inserted one keeps its size.
        SDC& dc = m_window.GetSDC();
        const WorldRect b = m_dragShape->GetBounds();
        const double wpp = dc.GetWorldPerPixel();
        // Widened to 64 bits so that the difference of two far-apart coordinates cannot overflow.
        // With a minimum of 30, a symbol 12 pixels long is scaled by 2.5; a size of 0 is left
        // alone, which also avoids dividing by it.
        const double pixels = wpp > 0 ? double(std::max(int64_t(b.right) - b.left, int64_t(b.top) - b.bottom)) / wpp : 0;
        if (pixels > 0 && pixels < kMinImagePixels)
            m_dragShape->Scale(kMinImagePixels / pixels);
    }
    m_cmd = L"ADDSHAPE";
    return true;
}

// If no line can be made, the command word stays empty, and OnDragOver and OnDrop then turn the
// drag down.
void kEditWndDropTarget::EnterDimensionLine()
{
    kDrawing* target = m_window.GetDrawing();
    if (!target)
        return;
    m_dragShape.reset(target->CreateDimensionLine(target->GetActiveLayerId()));
    if (!m_dragShape)
        return;
    // A separate copy, because the drop gives this one away while the other is still owned here.
    m_shapeToAdd.reset(m_dragShape->Clone());
    m_cmd = L"ADDSHAPE";
}

// The second blit takes the picture off, so it must happen before the image is moved or discarded.
// The flag matters: a blit with nothing shown would draw the picture instead.
void kEditWndDropTarget::EraseImage()
{
    if (!m_imageShown)
        return;
    m_image.Blit(m_window.GetSDC());
    m_imageShown = false;
}

// Works like EraseImage, and needs the very object that was drawn, so it is freed only after the
// second drawing.
void kEditWndDropTarget::EraseFeedback()
{
    if (m_feedback)
        m_feedback->DrawDragImage(m_window.GetSDC());
    m_feedback.reset();
}

// A changed angle makes the rendered picture useless, and DrawImageAt then renders a new one; an
// equal angle keeps it. The picture must already be off the window.
void kEditWndDropTarget::SetRotation(double rotation)
{
    if (rotation != m_rotation)
        m_image.Discard();
    m_rotation = rotation;
}

void kEditWndDropTarget::SetOffset(int32_t offset)
{
    if (offset != m_offset)
        m_image.Discard();
    m_offset = offset;
}

int kEditWndDropTarget::OnDragOver(POINT client)
{
    kDrawing* drawing = m_window.GetDrawing();
    if (!drawing || m_cmd.empty())
        return kDropEffectNone;
    // The first move after the enter runs even where the enter was, so the picture shows.
    if (client.x == m_lastPointer.x && client.y == m_lastPointer.y && m_overSeen)
        return kDropEffectCopy;
    const SPoint world = m_window.ToWorld(client);
    // Kind 1 is a drag over, kind 2 in OnDrop the drop itself. The source is only lent here:
    // m_shapeToAdd stays its owner, so the pointer is taken back after the routing.
    event_OLEDrag ev(&m_window.GetToolContext(), 1, world);
    ev.source = m_shapeToAdd.get();
    ev.text1 = m_cmd;
    ev.text2 = m_subCmd;
    ev.text3 = m_s1;
    ev.text4 = m_s2;
    ev.text5 = m_path;
    ev.text6 = m_further;
    drawing->RouteContextCommand(ev);
    ev.source = nullptr;

    EraseImage();
    EraseFeedback();
    // The event's feedback becomes ours; clearing the event's pointer leaves one owner.
    m_feedback.reset(ev.feedback);
    ev.feedback = nullptr;
    if (m_feedback)
        m_feedback->DrawDragImage(m_window.GetSDC());

    if (m_dragShape) {
        // These zeros stand when the event brings no path or the snap fails, which sets the
        // picture upright again off the street.
        double rotation = 0;
        int32_t offset = 0;
        m_streetPath.clear();
        if (!ev.path.empty()) {
            m_streetPath = ev.path;
            SPoint snapped = world;
            double direction = 0;
            int32_t span = 0;
            if (drawing->SnapToStreet(m_streetPath, snapped, direction, span)) {
                rotation = direction;
                if (DroppedCrosswalkOf(m_dragShape.get())) {
                    // A crosswalk lies across the street, a quarter turn from its direction: on a
                    // street along x, direction 0 becomes about 1.571.
                    rotation += kDropPi / 2;
                    offset = span;
                    m_snapped = snapped;
                }
                if (m_shapeToAdd)
                    rotation += DropExtraRotation(*m_shapeToAdd);
            }
        }
        SetRotation(rotation);
        SetOffset(offset);
        // An angle set by the layer replaces the one found from the street, so it is applied last.
        if (ev.rotation != kNoRotation)
            SetRotation(ev.rotation);
        DrawImageAt(world);
    }
    m_lastPointer = client;
    m_overSeen = true;
    m_window.SyncOverlay();
    return kDropEffectCopy;
}

// Works on a clone, so m_dragShape keeps its unplaced, unturned form for the next rendering.
std::unique_ptr<kShape> kEditWndDropTarget::PlacedCopy(const SPoint& p) const
{
    std::unique_ptr<kShape> copy(m_dragShape ? m_dragShape->Clone() : nullptr);
    if (!copy)
        return copy;
    copy->MoveCenterTo(p);
    cfCrossWalk* cw = DroppedCrosswalkOf(copy.get());
    if (cw && m_offset != 0) {
        // Across a street: on the street's axis point, as wide as the street, along it.
        copy->MoveCenterTo(m_snapped);
        // Half the street's span goes to each of the four insets: a span of 1200 gives 600. The
        // fractions, edges and trimming are worked out from these values, so they follow the loop.
        const int32_t inset = int32_t(m_offset / 2);
        for (int k = 1; k <= 4; ++k)
            cw->SetInset(k, inset);
        cw->CalcInsetFractions();
        cw->CalcEdges();
        cw->TrimToInsets();
    }
    if (m_rotation != 0)
        copy->Rotate(m_rotation);
    // Comes last because the fit needs the copy at its final place and angle. It is skipped when
    // no fit function is set or the drawing has no such layer.
    if (cw && m_offset != 0 && CrosswalkOps::Get().fitToStreet)
        if (kLayer* streets = m_window.GetDrawing() ? m_window.GetDrawing()->FindLayer(L"Streets") : nullptr)
            CrosswalkOps::Get().fitToStreet(*cw, &streets->GetShapes());
    return copy;
}

void kEditWndDropTarget::DrawImageAt(const SPoint& p)
{
    SDC& dc = m_window.GetSDC();
    if (m_image.Rendered()) {
        // A rendered picture is only shifted by the pointer's way since the last drawing: from
        // (6000, 6300) to (6100, 6300) it moves by (100, 0). The old picture must have been erased
        // first.
        m_image.MoveBy(p.x - m_lastDrawn.x, p.y - m_lastDrawn.y);
    } else {
        std::unique_ptr<kShape> copy = PlacedCopy(p);
        if (!copy || !m_image.Render(*copy, dc))
            return;
    }
    m_image.Blit(dc);
    m_imageShown = true;
    m_lastDrawn = p;
}

// True means that the command was sent, not that a layer inserted something.
bool kEditWndDropTarget::OnDrop(POINT client)
{
    kDrawing* drawing = m_window.GetDrawing();
    if (!drawing || m_cmd.empty()) {
        Reset();
        return false;
    }
    EraseImage();
    EraseFeedback();
    m_window.SyncOverlay();
    // The turn the picture showed is given at the drop by the layer's own steps (wall and
    // street alignment), which computed it: turning here too would turn the shape twice.
    kToolContext& tc = m_window.GetToolContext();
    // A link goes out as a plain command without shape or position; its two values and the cursor
    // name travel as texts.
    if (m_cmd == L"LINKEV") {
        event_cmd ev(&tc, kCmdLinkEvidence, L"", L"", m_s1, m_s2, m_dragCursor);
        drawing->RouteCommand(ev);
        return true;
    }
    event_OLEDrag ev(&tc, 2, m_window.ToWorld(client));
    ev.source = m_shapeToAdd.release();
    ev.text1 = m_cmd;
    ev.text2 = m_subCmd;
    ev.text3 = m_s1;
    ev.text4 = m_s2;
    ev.text5 = m_path;
    ev.text6 = m_further;
    drawing->RouteContextCommand(ev);
    // The layer took the shape when it cleared the event's; otherwise it is ours to free.
    delete ev.source;
    ev.source = nullptr;
    // Feedback made during the drop is never shown, so it is simply freed.
    delete ev.feedback;
    ev.feedback = nullptr;
    Reset();
    return true;
}

void kEditWndDropTarget::OnDragLeave()
{
    // Erasing needs the image and the feedback object, so Reset has to come last.
    EraseImage();
    EraseFeedback();
    m_window.SyncOverlay();
    Reset();
}

} // namespace ui
