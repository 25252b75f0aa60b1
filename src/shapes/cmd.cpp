/*
 * Implements the undoable steps on a drawing: Execute does or redoes the change, Undo takes it
 * back, and Matches and Merge fold a newer step into an older one. A step keeps the drawing and a
 * path of ids and looks its target up at each call. It goes back by the opposite change, by
 * loading saved bytes, or by owning a detached shape in the meantime. Fields such as m_after,
 * m_before and m_addedOnce tell a first run from a redo. Dialogs go through the process-wide
 * CmdUi(), and repaints through InvalidateShapeArea or InvalidateView.
 */
#include "shapes/cmd.h"

#include <algorithm>
#include <cwctype>
#include <optional>

#include "core/settings_mgr.h"
#include "platform/archive/archive.h"
#include "shapes/broadcast.h"
#include "shapes/color_access.h"
#include "shapes/drawing_context.h"
#include "shapes/events.h"
#include "shapes/shape_manager.h"
#include "shapes/shape_path.h"
#include "shapes/text_style.h"

IMPLEMENT_DYNAMIC(kCmd, CObject)

namespace {
kCmdUi g_silentUi;
// Never null, so CmdUi() can return a reference without a test. The object is borrowed and must
// outlive its use here.
kCmdUi* g_ui = &g_silentUi;

bool EqualNoCase(const std::wstring& a, const std::wstring& b)
{
    // The sizes are compared first because std::equal takes the length from a alone and would
    // otherwise read past a shorter b.
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](wchar_t x, wchar_t y) { return towupper(x) == towupper(y); });
}
} // namespace

// Returns null when the built-in UI was in force, so that a caller can hand the result back later
// and restore either case.
kCmdUi* SetCmdUi(kCmdUi* ui)
{
    kCmdUi* old = g_ui == &g_silentUi ? nullptr : g_ui;
    g_ui = ui ? ui : &g_silentUi;
    return old;
}

kCmdUi& CmdUi()
{
    return *g_ui;
}

// ---- default layer operations of the drawing interface ---------------------------------

int32_t kDrawingServices::AddShapeToLayer(uint32_t layerId, kShape* shape, bool select, kToolContext& context)
{
    // A result of 0 means the shape was not added; kCmdAddShape relies on this and then keeps its
    // ownership.
    kShapeManager* layer = GetLayerShapes(layerId);
    if (!layer || !shape)
        return 0;
    // The layer's style is inherited before the shape joins the layer, so it is in place when
    // selection follows.
    if (const kStyle* st = GetLayerStyle(layerId))
        shape->InheritStyle(*st);
    int32_t id = layer->AddTail(shape);
    if (select)
        layer->SelectShape(shape, context);
    return id;
}

bool kDrawingServices::InsertShapeBefore(uint32_t layerId, kShape* shape, int32_t beforeId)
{
    kShapeManager* layer = GetLayerShapes(layerId);
    if (!layer || !shape)
        return false;
    // The same inheritance is needed on the way back in: the layer's style may have changed while
    // a command held the shape.
    if (const kStyle* st = GetLayerStyle(layerId))
        shape->InheritStyle(*st);
    return layer->InsertBeforeId(shape, beforeId);
}

// ---- helpers --------------------------------------------------------------------------

void InvalidateShapeArea(kToolContext& context, kShape* shape)
{
    if (!shape)
        return;
    // The kind's own repaint (some drop window resources), then the recomputed extent:
    // steps release the shape first, and a cached extent may leave its text out.
    shape->Invalidate(context);
    if (const std::optional<RECT> area = ShapeDeviceArea(context, *shape))
        context.window->InvalidateDeviceRect(*area, true);
}

std::optional<RECT> ShapeDeviceArea(kToolContext& context, const kShape& shape)
{
    // Without a device context or a window there is nothing to repaint, and callers skip the
    // rectangle.
    if (!context.dc || !context.window)
        return std::nullopt;
    SDC& dc = *context.dc;
    // Asks for the extent with the text, which may lie outside the outline.
    const WorldRect e = shape.GetExtent(dc, true);
    const int x0 = dc.WorldToDeviceX(e.left), x1 = dc.WorldToDeviceX(e.right);
    const int y0 = dc.WorldToDeviceY(e.top), y1 = dc.WorldToDeviceY(e.bottom);
    // Adds in 64 bits and clamps, since a far-off coordinate plus the margin could overflow an
    // int.
    auto grow = [](int v, int d) { return int(std::clamp<int64_t>(int64_t(v) + d, INT32_MIN, INT32_MAX)); };
    // The mapping may turn an axis over, so the edges are sorted first. World y from 0 to 10 on a
    // flipped axis gives -10 to 0, and with the margin -38 to 28.
    return RECT{grow(std::min(x0, x1), -28), grow(std::min(y0, y1), -28), grow(std::max(x0, x1), 28),
                grow(std::max(y0, y1), 28)};
}

void InvalidateView(kToolContext& context)
{
    // Halved limits keep the height and width within an int: 1073741823 + 1073741824 is exactly
    // INT32_MAX.
    if (context.window)
        context.window->InvalidateDeviceRect(RECT{INT32_MIN / 2, INT32_MIN / 2, INT32_MAX / 2, INT32_MAX / 2}, true);
}

SnapshotPtr SaveStyleToMemory(const kStyle& style)
{
    CArchive ar;
    // Serialize serves both directions and is therefore not const; with an archive opened for
    // storing it is used here only to write the style out.
    const_cast<kStyle&>(style).Serialize(ar);
    return std::make_unique<ShapeMemBlock>(ar.TakeStoredBytes());
}

void LoadStyleFromMemory(kStyle& style, const ShapeMemBlock* block)
{
    // A null block leaves the style untouched.
    if (!block)
        return;
    CArchive ar{std::span<const uint8_t>(*block)};
    style.Serialize(ar);
}

// ---- kCmd -----------------------------------------------------------------------------

kCmd::kCmd(kShape* drawing, const std::vector<uint32_t>& path, std::wstring description)
    : m_drawing(drawing), m_path(path), m_description(std::move(description))
{
}

kCmd::~kCmd() = default;

// The base step does nothing and says so with 0; kinds override what they need.
int kCmd::Execute(kToolContext&)
{
    return 0;
}
void kCmd::Undo(kToolContext&) {}
// Steps are not merged unless their kind overrides this.
bool kCmd::Matches(kCmd*)
{
    return false;
}
void kCmd::Merge(kCmd*) {}

// The lookup is repeated at each call instead of keeping a pointer, because deleting, adding or
// restoring other steps can remove the object or put it back elsewhere. Null when the path no
// longer leads to a shape.
kShape* kCmd::FindTarget() const
{
    return m_drawing ? m_drawing->FindByPath(m_path, 0, m_path.size()) : nullptr;
}

kShape* kCmd::FindParent() const
{
    if (!m_drawing || m_path.empty())
        return nullptr;
    // Leaves out the last id: the path {3, 7} looks up {3}, the layer that carries shape 7.
    return m_drawing->FindByPath(m_path, 0, m_path.size() - 1);
}

kDrawingServices* kCmd::Services() const
{
    // Null when the command has no drawing or its drawing does not offer the services, so callers
    // have to test it.
    return dynamic_cast<kDrawingServices*>(m_drawing);
}

kShapeManager* kCmd::Layer() const
{
    kDrawingServices* s = Services();
    // The first id of the path names the layer, however deep the target lies below it.
    return s && !m_path.empty() ? s->GetLayerShapes(m_path.front()) : nullptr;
}

void kCmd::NotifyRemoved(kShape& shape, kToolContext& context) const
{
    // The companion needs both the document and the workbook; without them the step still works on
    // the shape itself.
    if (context.document && context.workbook)
        shape.RemoveCompanionShape(context);
}

void kCmd::NotifyAdded(kShape& shape, kToolContext& context, bool again) const
{
    if (!context.document || !context.workbook)
        return;
    // Built from the layer id and the shape's present id, since a shape just added may have
    // received another id than the path held.
    const kShapePath record(m_drawing ? m_drawing->GetId() : 0,
                            {m_path.empty() ? 0u : m_path.front(), uint32_t(shape.GetId())});
    if (again)
        shape.Ntfy_ReaddedToDocument(context, record);
    else
        shape.Ntfy_AddedToDocument(context, record);
}

void kCmd::NotifyTransformed(kShape& shape) const
{
    if (kShapeManager* layer = Layer())
        shape.Ntfy_Command(*this, layer);
}

// ---- delete ---------------------------------------------------------------------------

int kCmdDelete::Execute(kToolContext& context)
{
    kShapeManager* layer = Layer();
    if (!FindParent() || !layer)
        return 0;
    int32_t next = 0;
    // Detach takes the shape out of the layer and gives the id of the shape that followed it,
    // which Undo needs to return it to the same place in the order.
    std::unique_ptr<kShape> s(layer->Detach(int32_t(LastId()), &next));
    if (!s)
        return 0;
    m_next = next;
    // The shape has left the layer but still exists, so its extent can be used to clear the place
    // where it stood.
    InvalidateShapeArea(context, s.get());
    s->ReleaseTransient();
    NotifyRemoved(*s, context);
    // From here on the command owns the shape, until Undo hands it back or the command is
    // destroyed.
    m_shape = std::move(s);
    return 1;
}

void kCmdDelete::Undo(kToolContext& context)
{
    if (!m_shape || !FindParent() || !Layer())
        return;
    kShape* s = m_shape.get();
    // Ownership is given up only after the insert has succeeded; on failure m_shape still holds
    // the shape and nothing is lost.
    if (!Services()->InsertShapeBefore(m_path.front(), s, m_next))
        return;
    m_shape.release();
    NotifyAdded(*s, context, true);
    InvalidateShapeArea(context, s);
}

// ---- offset, rotate, transform -----------------------------------------------------------

int kCmdOffset::Execute(kToolContext& context)
{
    kShape* t = FindTarget();
    if (!t)
        return 0;
    t->ReleaseTransient();
    // Repainted before and after the move, since both the place it leaves and the place it reaches
    // have to be redrawn.
    InvalidateShapeArea(context, t);
    t->Offset(dx, dy);
    NotifyTransformed(*t);
    InvalidateShapeArea(context, t);
    return 1;
}

void kCmdOffset::Undo(kToolContext& context)
{
    kShape* t = FindTarget();
    if (!t)
        return;
    t->ReleaseTransient();
    InvalidateShapeArea(context, t);
    // The opposite distance brings the shape back, so no snapshot is kept.
    t->Offset(-dx, -dy);
    InvalidateShapeArea(context, t);
}

// Joins moves of the same target along one axis in one direction, such as repeated steps to the
// right. (5, 0) and (3, 0) match; (5, 0) and (-3, 0) do not, nor do (5, 0) and (0, 3).
bool kCmdOffset::Matches(kCmd* newer)
{
    auto* o = dynamic_cast<kCmdOffset*>(newer);
    if (!o || o->m_drawing != m_drawing || o->FindTarget() != FindTarget() || !FindTarget())
        return false;
    auto sameSign = [](int32_t a, int32_t b) { return a != 0 && b != 0 && (a > 0) == (b > 0); };
    if (dx == 0 && o->dx == 0)
        return sameSign(dy, o->dy);
    if (dy == 0 && o->dy == 0)
        return sameSign(dx, o->dx);
    return false;
}

void kCmdOffset::Merge(kCmd* newer)
{
    if (!Matches(newer))
        return;
    auto* o = static_cast<kCmdOffset*>(newer);
    // Only the distances are added and no shape is moved: (5, 0) and (3, 0) become (8, 0), which
    // one Undo takes back.
    dx += o->dx;
    dy += o->dy;
}

int kCmdRotate::Execute(kToolContext& context)
{
    kShape* t = FindTarget();
    // A missing target counts as done here, unlike in kCmdOffset, which returns 0.
    if (!t)
        return 1;
    t->ReleaseTransient();
    // Saved on the first run only. Undo loads this body instead of turning by the opposite angle,
    // so the earlier coordinates come back exactly.
    if (!m_before)
        m_before = t->SaveBodyToMemory();
    InvalidateShapeArea(context, t);
    t->RotateAbout(m_angle, m_centre);
    NotifyTransformed(*t);
    InvalidateShapeArea(context, t);
    return 1;
}

namespace {

// Puts a step's target back to the body it had before the step ran.
void RestoreBody(kToolContext& context, kShape* t, const ShapeMemBlock* before)
{
    if (!t || !before)
        return;
    t->ReleaseTransient();
    InvalidateShapeArea(context, t);
    t->LoadBodyFromMemory(before);
    InvalidateShapeArea(context, t);
}

} // namespace

void kCmdRotate::Undo(kToolContext& context)
{
    RestoreBody(context, FindTarget(), m_before.get());
}

int kCmdTransform::Execute(kToolContext& context)
{
    kShape* t = FindTarget();
    if (!t)
        return 1;
    t->ReleaseTransient();
    // As for the rotation, the body is kept once and loaded by Undo, so the matrix never has to be
    // inverted.
    if (!m_before)
        m_before = t->SaveBodyToMemory();
    InvalidateShapeArea(context, t);
    t->Transform(m_matrix);
    NotifyTransformed(*t);
    InvalidateShapeArea(context, t);
    return 1;
}

void kCmdTransform::Undo(kToolContext& context)
{
    RestoreBody(context, FindTarget(), m_before.get());
}

// ---- snapshot steps -------------------------------------------------------------------------

namespace {

// Undo of a snapshot step: keeps the body after the step for redo, then puts the one
// before it back; parentOf, when given, names the carrier whose drawing state is reset.
template <class ParentOf>
void RestoreBodyKeepingAfter(kToolContext& context, kShape* t, SnapshotPtr& after, const ShapeMemBlock* before,
                             ParentOf parentOf)
{
    // Parent lookup is passed as a callable and runs after the body has been loaded.
    if (!t)
        return;
    t->ReleaseTransient();
    // Has to happen before the old body is loaded, or the state for redo would be lost. It is
    // taken once; later undos reuse it.
    if (!after)
        after = t->SaveBodyToMemory();
    if (!before)
        return;
    InvalidateShapeArea(context, t);
    t->LoadBodyFromMemory(before);
    if (kShape* p = parentOf()) {
        p->ReleaseTransient();
        p->Ntfy_PartRestored();
    }
    InvalidateShapeArea(context, t);
}

} // namespace

int kCmdDrag::Execute(kToolContext& context)
{
    kShape* t = FindTarget();
    if (!t)
        return 1;
    t->ReleaseTransient();
    kShape* parent = FindParent();
    // Empty on the first run, when the user's drag has already moved the shape; the first Undo
    // fills it, so this branch is the redo.
    if (m_after) {
        InvalidateShapeArea(context, t);
        t->LoadBodyFromMemory(m_after.get());
        if (parent)
            parent->ReleaseTransient();
    }
    // The first run too: the drag already moved the part, its carrier places it again.
    if (parent)
        parent->Ntfy_PartRestored();
    InvalidateShapeArea(context, t);
    // The command is routed after the first run and after a redo alike, but not from Undo.
    if (kDrawingServices* s = Services())
        s->RouteCommand(40828, context);
    return 1;
}

void kCmdDrag::Undo(kToolContext& context)
{
    // The carrier is given too, because it has to place its parts again after one of them went
    // back.
    RestoreBodyKeepingAfter(context, FindTarget(), m_after, m_before.get(), [this] { return FindParent(); });
}

int kCmdMorphPosition::Execute(kToolContext& context)
{
    kShape* t = FindTarget();
    if (!t)
        return 1;
    t->ReleaseTransient();
    // On the first run the shape already has its new position, so there is nothing to load and
    // nothing to repaint.
    if (m_after) {
        InvalidateShapeArea(context, t);
        t->LoadBodyFromMemory(m_after.get());
        InvalidateShapeArea(context, t);
    }
    return 1;
}

void kCmdMorphPosition::Undo(kToolContext& context)
{
    // No carrier is named, so this undo touches the target alone.
    RestoreBodyKeepingAfter(context, FindTarget(), m_after, m_before.get(),
                            [] { return static_cast<kShape*>(nullptr); });
}

int kCmdMorphShape::Execute(kToolContext& context)
{
    kShape* t = FindTarget();
    if (!t)
        return 1;
    t->ReleaseTransient();
    InvalidateShapeArea(context, t);
    if (m_after) {
        // Loads the state rather than the body, the counterpart of SaveStateToMemory in Undo.
        t->LoadStateFromMemory(m_after.get());
        InvalidateShapeArea(context, t);
    }
    // Needed even on the first run, so that whatever inherits from the target sees its present
    // style.
    t->PropagateStyle();
    return 1;
}

void kCmdMorphShape::Undo(kToolContext& context)
{
    kShape* t = FindTarget();
    if (!t)
        return;
    t->ReleaseTransient();
    // The state after the change is read from the shape at the first undo, not when the command
    // was made, so it includes what happened to the shape up to then.
    if (!m_after)
        m_after = t->SaveStateToMemory();
    if (m_before) {
        InvalidateShapeArea(context, t);
        t->LoadStateFromMemory(m_before.get());
        InvalidateShapeArea(context, t);
    }
    t->PropagateStyle();
}

// Both steps must hit the same target and carry the same one of the two words. One step with the
// first word and one with the second do not match.
bool kCmdMorphShape::Matches(kCmd* newer)
{
    auto* o = dynamic_cast<kCmdMorphShape*>(newer);
    if (!o || o->m_drawing != m_drawing || !FindTarget() || o->FindTarget() != FindTarget())
        return false;
    // The words as the string table gives them now (none without a table: nothing merges).
    for (const std::wstring& word : {LoadResString(5532), LoadResString(5529)})
        if (!word.empty() && EqualNoCase(m_description, word) && EqualNoCase(o->m_description, word))
            return true;
    return false;
}

// ---- global text size -------------------------------------------------------------------

void kCmdGlobalTextAdjust::Apply(kToolContext& context, bool larger)
{
    // The path has to lead to the drawing itself; for a layer or a shape nothing is sent.
    kShape* t = FindTarget();
    if (!t || t != m_drawing)
        return;
    kBroadcastResources record;
    record.document = context.document;
    record.workbook = context.workbook;
    record.drawing = context.drawing;
    record.toolContext = &context;
    // The factors undo each other within rounding: a height of -240 becomes -288, and 288 *
    // .833333333 rounds to 240 again. The number is sent as text because a broadcast carries its
    // argument that way.
    t->Ntfy_Broadcast(L"TxtSize", larger ? L"1.2" : L".833333333", record);
    t->PropagateStyle();
    InvalidateView(context);
}

int kCmdGlobalTextAdjust::Execute(kToolContext& context)
{
    Apply(context, m_command == kLarger);
    return 1;
}

void kCmdGlobalTextAdjust::Undo(kToolContext& context)
{
    // There is no snapshot; going back means sending the other factor.
    Apply(context, m_command != kLarger);
}

// ---- add shape ---------------------------------------------------------------------------

int kCmdAddShape::Execute(kToolContext& context)
{
    kShapeManager* layer = Layer();
    if (!m_shape || !FindParent() || !layer)
        return 0;
    kDrawingServices* svc = Services();
    if (m_deselectFirst)
        layer->DeselectAll(context);
    kShape* s = m_shape.get();
    if (!m_addedOnce) {
        // The drawing's style comes first; AddShapeToLayer then lets the shape inherit from its
        // layer.
        s->GetStyle().InheritFrom(m_drawing->GetStyle());
        int32_t id = svc->AddShapeToLayer(m_path.front(), s, m_select, context);
        // The layer did not take the shape, so m_shape goes on owning it.
        if (id == 0)
            return 0;
        m_shape.release();
        // The layer assigns the real id, and the path must carry it or Undo and FindTarget would
        // look for the wrong shape.
        m_path.back() = uint32_t(id);
        // Area tags are numbered from a counter in property 1018 of the drawing. With "7" stored,
        // the tag's text becomes 7 and the counter 8; both numbers are kept so that Undo and redo
        // can set the counter again.
        if (EqualNoCase(s->GetProperty(21), L"TAG") && EqualNoCase(s->GetProperty(22), L"AREA")) {
            int n = 0;
            try {
                // stoi throws on an empty, wordy or too large text; such a counter, like one below
                // 1, starts again at 1.
                n = std::stoi(m_drawing->GetProperty(1018));
            } catch (...) {
                n = 0;
            }
            if (n <= 0)
                n = 1;
            s->SetText(m_drawing, m_path, std::to_wstring(n));
            m_drawing->SetPropertyInt(1018, n + 1);
            m_areaUsed = n;
            m_areaNext = n + 1;
        }
        NotifyAdded(*s, context, false);
        m_addedOnce = true;
    } else {
        // Redo puts the same object back before its former neighbour instead of adding it at the
        // end, and gives it no new number.
        if (!svc->InsertShapeBefore(m_path.front(), s, m_next))
            return 0;
        m_shape.release();
        NotifyAdded(*s, context, true);
        m_path.back() = uint32_t(s->GetId());
        // -1 marks a shape that took no area number.
        if (m_areaNext != -1)
            m_drawing->SetPropertyInt(1018, m_areaNext);
    }
    InvalidateShapeArea(context, s);
    s->ReleaseTransient();
    return 1;
}

void kCmdAddShape::Undo(kToolContext& context)
{
    kShapeManager* layer = Layer();
    if (!FindParent() || !layer)
        return;
    m_shape.reset();
    int32_t next = 0;
    // Detaching also gives the id of the next shape, which the redo uses to find the old place in
    // the order.
    std::unique_ptr<kShape> s(layer->Detach(int32_t(LastId()), &next));
    if (s) {
        m_next = next;
        InvalidateShapeArea(context, s.get());
        NotifyRemoved(*s, context);
        m_shape = std::move(s);
    }
    // Puts the counter back to the number this tag used, so the next tag gets it again.
    if (m_areaUsed != -1)
        m_drawing->SetPropertyInt(1018, m_areaUsed);
}

// Takes in the drag that follows a duplication, so that copy and placement are one undo step. It
// clears the mark as it answers true, so a second drag stays a step of its own, and asking twice
// about the same drag gives two different answers.
bool kCmdAddShape::Matches(kCmd* newer)
{
    auto* d = dynamic_cast<kCmdDrag*>(newer);
    if (!d || d->GetDrawing() != m_drawing)
        return false;
    kShape* mine = FindTarget();
    if (!mine || d->FindTarget() != mine || !(mine->StateBits & kDuplicateMark))
        return false;
    mine->StateBits &= ~kDuplicateMark;
    return true;
}

// ---- z-order --------------------------------------------------------------------------------

int kCmdBringToFront::Execute(kToolContext& context)
{
    kShapeManager* layer = Layer();
    if (!FindParent() || !layer)
        return 0;
    // Either call gives back the id that Undo passes to MoveBeforeId, so it is read again on each
    // redo.
    m_next = m_toBack ? layer->SendToBack(int32_t(LastId())) : layer->BringToFront(int32_t(LastId()));
    InvalidateShapeArea(context, FindTarget());
    return 1;
}

void kCmdBringToFront::Undo(kToolContext& context)
{
    kShapeManager* layer = Layer();
    if (!layer)
        return;
    layer->MoveBeforeId(int32_t(LastId()), m_next);
    InvalidateShapeArea(context, FindTarget());
}

// ---- zoom -------------------------------------------------------------------------------------

int kCmdZoom::Execute(kToolContext& context)
{
    if (context.dc) {
        // The view as it was before zooming is all that Undo needs, so it is noted on each
        // Execute.
        m_zoom = context.dc->GetZoom();
        if (context.window) {
            const RECT c = context.window->GetClientRect();
            const int l = context.dc->DeviceToWorldX(c.left), r = context.dc->DeviceToWorldX(c.right);
            const int t = context.dc->DeviceToWorldY(c.top), b = context.dc->DeviceToWorldY(c.bottom);
            // Half the span is added to the lower edge. World y grows upwards, hence b + (t - b) /
            // 2: a bottom of 100 and a top of 300 give 200.
            m_centre = SPoint(l + (r - l) / 2, b + (t - b) / 2);
        }
    }
    // Zoom to fit itself is the view's: it runs the command after the action.
    if (context.window && context.dc)
        if (kDrawingServices* s = Services())
            s->PostWindowCommand(33422, context);
    return 1;
}

void kCmdZoom::Undo(kToolContext& context)
{
    if (!context.dc)
        return;
    // A stored zoom above a million is not taken back; 1 is used instead.
    context.dc->SetZoom(m_zoom > 1000000.0 ? 1.0 : m_zoom);
    if (context.window)
        context.dc->SetWorldWindow(context.window->GetClientRect(), m_centre);
    InvalidateView(context);
}

// ---- settings ---------------------------------------------------------------------------------

void kCmdSettingsChange::ApplyGrayMode(kToolContext& context)
{
    if (!Store || !context.dc)
        return;
    // Graying is on unless the setting says otherwise, but a read-only document switches it off
    // whatever is stored.
    int32_t gray = (*Store).GetProfileIntW(L"Visual", L"GrayInactiveLayers", 1);
    if (context.document && context.document->IsReadOnly())
        gray = 0;
    // Compared first so that the view is repainted only when the mode really changes.
    if (gray != context.dc->m_grayInactiveLayers) {
        context.dc->m_grayInactiveLayers = gray;
        InvalidateView(context);
    }
}

void kCmdSettingsChange::RefreshAll(kToolContext& context)
{
    // The callback is optional and runs before the repaint, so that the repaint shows what it
    // refreshed.
    if (Refresh)
        Refresh(context);
    InvalidateView(context);
    ApplyGrayMode(context);
    if (kDrawingServices* s = Services())
        s->DeselectAllLayers(context);
}

int kCmdSettingsChange::Execute(kToolContext& context)
{
    // Redo, entered once Undo has filled m_second. With the old tree A in force and the changed
    // tree B in both fields, B is put into the store and both fields end up with a copy of A,
    // ready for the next Undo.
    if (m_second && Store) {
        m_first = m_second;
        m_second = (*Store).ClonePropertyTree();
        (*Store).SetPropertyTree(m_first);
        m_first = m_second;
    }
    RefreshAll(context);
    return 1;
}

void kCmdSettingsChange::Undo(kToolContext& context)
{
    if (!Store)
        return RefreshAll(context);
    // Swaps the trees. With A in m_first and B in the store, A goes into force and both fields end
    // up holding a copy of B. The clone has to be taken before SetPropertyTree, or B would be
    // gone.
    m_second = m_first;
    m_first = (*Store).ClonePropertyTree();
    (*Store).SetPropertyTree(m_second);
    m_second = m_first;
    RefreshAll(context);
}

// ---- settings sheet ---------------------------------------------------------------------------

SnapshotPtr kCmdEditStyle::Save(const kShape& s) const
{
    // Load has to read the same form, so m_whole must not change between the two.
    return m_whole ? s.SaveStateToMemory() : SaveStyleToMemory(s.GetStyle());
}

void kCmdEditStyle::Load(kShape& s, const ShapeMemBlock* b) const
{
    if (m_whole)
        s.LoadStateFromMemory(b);
    else
        LoadStyleFromMemory(s.GetStyle(), b);
}

std::vector<kSheetPage> MakeSheetPages(const std::vector<uint32_t>& ids, const kShape& target, bool gridFirst,
                                       bool gridOn)
{
    // Page 1025 is put in front when asked for and not yet listed, but kept below only while
    // gridOn is set. The ids {1020, 1021} become 1025, 1020, 1021 with both switches on, and stay
    // 1020, 1021 with gridFirst alone. Ids other than 1020, 1021, 1022 and 1025 are dropped.
    std::vector<uint32_t> order = ids;
    if (gridFirst && std::find(order.begin(), order.end(), 1025u) == order.end())
        order.insert(order.begin(), 1025u);
    std::vector<kSheetPage> pages;
    for (uint32_t id : order) {
        if (id == 1021)
            pages.push_back({id, target.GetLinePageTitleId()});
        else if (id == 1020 || id == 1022 || (id == 1025 && gridOn))
            pages.push_back({id, 0});
    }
    return pages;
}

namespace {
std::function<bool()>& SheetAnnotationSource()
{
    // Created at first use, so it can be set at any time, even while other static objects are
    // being built.
    static std::function<bool()> source;
    return source;
}
} // namespace

void SetSheetAnnotationSwitch(std::function<bool()> isOn)
{
    SheetAnnotationSource() = std::move(isOn);
}

bool SheetAnnotationSwitch()
{
    // Off as long as no source has been set; calling an empty std::function would throw.
    return SheetAnnotationSource() && SheetAnnotationSource()();
}

int32_t SheetSampleSize(const DgmScale& scale)
{
    // The sample is 25 feet long, expressed in the scale's world unit. With feet as the unit and
    // unitsPerUnit at 100 that is 2500.
    const double feet = scale.worldUnit == 2 ? 1.0 : DgmScale::WorldUnitSize(2) / DgmScale::WorldUnitSize(scale.worldUnit);
    return RoundHalfTowardZero(double(scale.unitsPerUnit) * 25.0 * feet);
}

int kCmdEditStyle::Execute(kToolContext& context)
{
    kShape* t = FindTarget();
    if (!t || !m_drawing)
        return 0;
    if (m_before) { // redo
        // A redo loads the kept state and never opens the sheet again.
        if (!m_after)
            return 0;
        t->ReleaseTransient();
        InvalidateShapeArea(context, t);
        Load(*t, m_after.get());
        t->PropagateStyle();
        InvalidateShapeArea(context, t);
        return 1;
    }
    // Its presence marks later runs as redos, so each way out without a change below clears it
    // again.
    m_before = Save(*t);
    if (!m_before)
        return 0;
    t->ReleaseTransient();

    // The preview the pages edit: the drawing's own preview of itself, of a layer or of
    // a shape.
    kDrawingServices* services = Services();
    kShapeSheet sheet;
    sheet.title = m_title;
    sheet.wholeShape = m_whole;
    sheet.textZoom = context.dc ? context.dc->GetTextZoomX() : 1.0;
    if (const DgmScale* scale = services ? services->GetDrawingScale() : nullptr)
        sheet.sampleSize = SheetSampleSize(*scale);
    // Owns the preview until the function ends; the sheet holds plain pointers into it.
    std::unique_ptr<kShape> holder;
    if (services) {
        holder = services->MakeSettingsPreview(m_path, sheet.sampleSize, sheet.pagePath);
        if (holder) {
            sheet.previewDrawing = holder.get();
            sheet.preview = holder->FindByPath(sheet.pagePath, 0, sheet.pagePath.size());
        }
    }
    // A drawing that makes no preview: a shape is edited on a clone under its layer's style.
    if (!holder && m_path.size() >= 2) {
        holder.reset(t->Clone());
        if (holder) {
            if (const kStyle* layerStyle = services ? services->GetLayerStyle(m_path.front()) : nullptr)
                holder->InheritStyle(*layerStyle);
            // A clone without an id borrows the target's, so that pagePath can name it.
            if (!holder->GetId())
                holder->SetId(t->GetId());
            sheet.pagePath = {m_path.front(), uint32_t(holder->GetId())};
            sheet.preview = holder.get();
        }
    }
    // Without a stand-in the sheet would edit nothing that reaches the target.
    if (!sheet.preview) {
        m_before.reset();
        return 0;
    }
    CSettingsMgr* store = DgmScale::Environment().userSettings;
    const bool gridOn = SheetAnnotationSwitch();
    const bool symbolEdit = store && store->GetProfileIntW(L"User", L"SymbEdit", 0) != 0;
    // The grid page comes first when its switch is on, when symbols are edited or when the drawing
    // has a layer named Symbol.
    const bool gridFirst = gridOn || symbolEdit || (services && services->HasLayerNamed(L"Symbol"));
    sheet.pages = MakeSheetPages(m_pages, *t, gridFirst, gridOn);

    // The pages edit the preview only, so after a cancel the target needs no restoring.
    if (!CmdUi().EditShapeSettings(sheet, context)) {
        m_before.reset();
        if (!m_whole)
            InvalidateShapeArea(context, t);
        return 0;
    }
    InvalidateShapeArea(context, t);
    t->CopyAttributesFrom(*sheet.preview);
    if (m_path.size() >= 2)
        if (auto* text = dynamic_cast<ksText*>(t->GetStyle().FindText())) {
            std::wstring rest = text->TheText;
            // A text of blanks alone counts as none and its element is removed. Only the space
            // character is taken out, so a text with a line break stays. Layers and the drawing
            // keep their element, as the path test shows.
            std::erase(rest, L' ');
            if (rest.empty())
                t->GetStyle().RemoveElement(RUNTIME_CLASS(ksText));
        }
    t->PropagateStyle();
    // Kinds take over what else the preview holds before the state after is kept, so a
    // redo brings it back too.
    t->CopyFromPreview(*sheet.preview);
    InvalidateShapeArea(context, t);
    // Taken last, because a redo loads exactly this.
    m_after = Save(*t);
    return 1;
}

void kCmdEditStyle::Undo(kToolContext& context)
{
    kShape* t = FindTarget();
    if (!t)
        return;
    t->ReleaseTransient();
    if (!m_after)
        m_after = Save(*t);
    if (!m_before)
        return;
    InvalidateShapeArea(context, t);
    Load(*t, m_before.get());
    // What inherits from the target has to follow the restored style as well.
    t->PropagateStyle();
    InvalidateShapeArea(context, t);
}

// ---- text dialog ------------------------------------------------------------------------------

int kCmdEditText::Execute(kToolContext& context)
{
    kShape* t = FindTarget();
    kShapeManager* layer = Layer();
    // The first id alone gives the layer object; the dialog is refused for it and for the drawing,
    // since the text belongs to a shape.
    kShape* layerObj = m_path.empty() || !m_drawing ? nullptr : m_drawing->FindByPath(m_path, 0, 1);
    if (!t || !layer || !m_drawing || t == layerObj || t == m_drawing)
        return 0;
    t->ReleaseTransient();
    if (!m_before)
        m_before = SaveStyleToMemory(t->GetStyle());
    // On redo the saved style is loaded and no dialog appears.
    if (m_after) {
        InvalidateShapeArea(context, t);
        LoadStyleFromMemory(t->GetStyle(), m_after.get());
        InvalidateShapeArea(context, t);
        return 1;
    }
    if (!m_before)
        return 0;
    // The area the text covered before the dialog: a shorter text must clear it.
    const std::optional<RECT> noted = ShapeDeviceArea(context, *t);
    int result = 0;
    if (CmdUi().EditText(*t, m_path, context)) {
        if (noted && context.window)
            context.window->InvalidateDeviceRect(*noted, true);
        InvalidateShapeArea(context, t);
        m_after = SaveStyleToMemory(t->GetStyle());
        result = 1;
    } else {
        // The dialog works on the shape itself, so a cancel has to load the old style again.
        LoadStyleFromMemory(t->GetStyle(), m_before.get());
    }
    const kBaseStyle* text = t->GetStyle().FindText();
    const std::wstring* str = text ? text->GetTextString() : nullptr;
    // A shape without text may be left with nothing to see, and this is checked after a cancel
    // too. The colours in force decide it.
    if (!str || str->empty()) {
        // Walk up for the first line and fill colours.
        bool lineFound = false, fillFound = false;
        // Used when no level has a colour: a black line, which counts as visible, so the shape is
        // kept.
        int32_t line = 0x000000, fill = 0xFFFFFF;
        std::vector<uint32_t> path = m_path;
        while (true) {
            // For the path {3, 7} this looks at shape 7, then layer 3, then the drawing with an
            // empty path; the first level that has a colour wins, for line and fill separately.
            kShape* s = m_drawing->FindByPath(path, 0, path.size());
            if (s) {
                viColor c;
                if (!lineFound && s->GetStyle().GetLineColor(c)) {
                    line = ColorValueOf(c);
                    lineFound = true;
                }
                if (!fillFound && s->GetStyle().GetFillColor(c)) {
                    fill = int32_t(c.GetEffectiveColor());
                    // The effective colour may no longer show the -1, so it is put back by hand
                    // for the test below.
                    if (ColorValueOf(c) == -1)
                        fill = -1;
                    fillFound = true;
                }
            }
            if (path.empty())
                break;
            path.pop_back();
        }
        if ((line == -1 || line == 0xFFFFFF) && (fill == -1 || fill == 0xFFFFFF)) {
            LoadStyleFromMemory(t->GetStyle(), m_before.get());
            m_after.reset();
            // Both line and fill are -1 or white. The step does not delete the shape itself: it
            // restores the style, drops the redo state, raises this flag and returns 0.
            m_deleteRequested = true;
            result = 0;
        }
    }
    return result;
}

void kCmdEditText::Undo(kToolContext& context)
{
    kShape* t = FindTarget();
    if (!t)
        return;
    t->ReleaseTransient();
    // The style after the edit is still needed for redo, so it is saved before the old one is
    // loaded.
    if (!m_after)
        m_after = SaveStyleToMemory(t->GetStyle());
    if (!m_before)
        return;
    InvalidateShapeArea(context, t);
    LoadStyleFromMemory(t->GetStyle(), m_before.get());
    InvalidateShapeArea(context, t);
}

// ---- selection --------------------------------------------------------------------------------

int kCmdSelectShape::Execute(kToolContext& context)
{
    if (kDrawingServices* s = Services())
        s->SelectShapeByPath(m_path, context);
    return 1;
}

void kCmdSelectShape::Undo(kToolContext& context)
{
    // Clears the selection on the layers; what was selected before Execute is not kept.
    if (kDrawingServices* s = Services())
        s->DeselectAllLayers(context);
}

// ---- image adjustments ------------------------------------------------------------------------

int kCmdImageEffect::Apply(kToolContext& context, const Values& v)
{
    kShape* t = FindTarget();
    // Null both for a missing target and for a shape that has no image adjustments.
    auto* img = dynamic_cast<kImageAdjust*>(t);
    if (!img)
        return 0;
    if (m_visibility) {
        // The setters are called only when a value differs, while the repaint and the dropped icon
        // follow in either case.
        if (img->GetVisibility() != v.visibility)
            img->SetVisibility(v.visibility);
    } else {
        int16_t b, c, m;
        img->GetAdjustments(b, c, m);
        if (b != v.brightness || c != v.contrast || m != v.midtones)
            img->SetAdjustments(v.brightness, v.contrast, v.midtones);
    }
    InvalidateShapeArea(context, t);
    if (kDrawingServices* s = Services(); s && !m_path.empty())
        s->DropImageLayerIcon(m_path.front());
    return 1;
}

int kCmdImageEffect::Execute(kToolContext& context)
{
    return Apply(context, m_after);
}

void kCmdImageEffect::Undo(kToolContext& context)
{
    Apply(context, m_before);
}

// Joins one run of a slider. Bit 1 says that more may follow and bit 2 that a step continues the
// one before: a series of 1, 3, 3, 2 becomes a single step, and after the 2 nothing more is taken
// in.
bool kCmdImageEffect::Matches(kCmd* newer)
{
    auto* o = dynamic_cast<kCmdImageEffect*>(newer);
    if (!o || o->m_visibility != m_visibility || !(m_series & 1))
        return false;
    return (o->m_series & 2) != 0;
}

void kCmdImageEffect::Merge(kCmd* newer)
{
    auto* o = dynamic_cast<kCmdImageEffect*>(newer);
    if (!o)
        return;
    // m_before stays, so one Undo goes back to the values before the whole run. m_series comes
    // from the newer step and decides whether the next one may still join.
    m_after = o->m_after;
    m_series = o->m_series;
}

// ---- recalculations ---------------------------------------------------------------------------

int kCmdRecalcStreets::Execute(kToolContext& context)
{
    kDrawingServices* s = Services();
    if (!s || m_path.empty())
        return 0;
    // The drawing does the work and its result is passed on unchanged.
    return s->RecalcStreets(m_path.front(), context);
}

int kCmdRecalcCircuit::Execute(kToolContext& context)
{
    kDrawingServices* s = Services();
    // The recalculation gets the whole path, so the target and its carrier must both still exist.
    if (!s || !FindTarget() || !FindParent())
        return 0;
    return s->RecalcNetwork(m_path, m_line.get(), context);
}

int kCmdRecalcFormRows::Execute(kToolContext& context)
{
    kDrawingServices* s = Services();
    // Unlike the two steps above, this one also needs the document and the workbook in the
    // context.
    if (!s || !FindTarget() || !context.document || !context.workbook)
        return 0;
    return s->RecalcFormRows(m_path, m_action, context);
}
