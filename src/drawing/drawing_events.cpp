// How a drawing turns mouse, key, command and drop events into undoable actions.
#include <cmath>
#include <cstdio>

#include "drawing/drawing.h"
#include "core/res_string.h"
#include "drawing/drawing_ui.h"
#include "shapes/broadcast.h"
#include "shapes/cmd.h"
#include "shapes/cmd_machine.h"
#include "shapes/drawing_context.h"
#include "shapes/mult_shape_path.h"
#include "shapes/style_elements.h"
#include "shapes/text_style.h"

namespace {
// Returns a reference, possibly to the caller's fallback, so the fallback must live as long as the
// result is used.
kToolContext& ContextOf(kEvent& e, kToolContext& fallback)
{
    return e.GetToolContext() ? *e.GetToolContext() : fallback;
}

// Events from the interactive editor on a read-only case are dropped.
bool ReadOnlyGuard(kEvent& e)
{
    // Each link is checked before the next is used. An event without a context, or from a device
    // context that is not interactive, passes even when the document is read-only.
    kToolContext* c = e.GetToolContext();
    return c && c->dc && c->dc->m_interactive && c->document && c->document->IsReadOnly();
}
} // namespace

// Runs the collected commands as one action. On success the history takes the machine and the
// result is 1; otherwise the machine is destroyed on return and the result is 0.
int32_t kDrawing::Finish(std::unique_ptr<kCmdMachine> machine, kToolContext& context)
{
    if (!machine->Execute(context)) {
        // A text shape emptied in the text dialog that would show nothing is deleted as
        // the next action, by its path (not by a key that acts on the selection).
        for (size_t i = 0; i < machine->CommandCount(); ++i) {
            auto* edit = dynamic_cast<kCmdEditText*>(machine->Command(i));
            // The path must hold at least two ids, the layer's and the shape's, or there is no
            // shape to delete.
            if (!edit || !edit->DeleteRequested() || edit->GetPath().size() < 2)
                continue;
            constexpr uint32_t kNoDelete = 0x1000000;
            kShape* target = edit->FindTarget();
            // Ends the search instead of trying the next command: only the first edit that asks
            // for a deletion is considered.
            if (!target || target->Qry_Flag(1, kNoDelete))
                break;
            auto del = std::make_unique<kCmdMachine>(this);
            for (uint32_t id : edit->GetPath())
                del->PushId(id);
            del->AddCommand(new kCmdDelete(this, del->GetPath()));
            // Going through Finish again makes the deletion a history step of its own, with its
            // own notification. The new machine holds only the delete command, so the text search
            // finds nothing to repeat. The outer call still returns 0.
            Finish(std::move(del), context);
            break;
        }
        return 0;
    }
    // The history must hold the step before the notice goes out, so that whoever reacts to it
    // finds the new state. The machine pointer is empty from here on.
    m_history.Add(std::move(machine));
    DrawingUi().ActionDone(context);
    return 1;
}

// Lets one layer turn the event into commands on a fresh machine, then runs them through Finish.
// Returns 1 only if that recorded an action; a mere change of selection notifies the windows but
// still returns 0.
template <class Fn>
int32_t kDrawing::RouteToActiveLayer(kEvent& event, Fn deliver)
{
    UnpackLayers();
    // In form entry the form's items take the events, whichever layer the designer left
    // active.
    kLayer* layer = GetActiveLayer();
    if (kToolContext* c = event.GetToolContext(); c && c->dc && c->dc->m_formEntry)
        if (kLayer* entry = FindLayer(L"Form Entry"))
            layer = entry;
    if (!layer)
        return 0;
    kToolContext none;
    auto machine = std::make_unique<kCmdMachine>(this);
    // With the layer's id on the path, commands queued during delivery are addressed below this
    // layer. It is popped again before the machine runs.
    machine->PushId(uint32_t(layer->GetId()));
    // The selection down to a selected part of a street or a structure.
    const std::vector<std::vector<uint32_t>> selectedBefore = layer->GetSelectionPaths()->Paths();
    deliver(*layer, *machine);
    if (kToolContext* c = event.GetToolContext()) {
        std::wstring hint;
        // Assigned in both cases, so the hint of a tool that has ended does not stay behind.
        c->toolHint = layer->Qry_ToolMessage(hint) ? hint : std::wstring();
    }
    machine->PopId();
    kToolContext& context = ContextOf(event, none);
    const int32_t done = Finish(std::move(machine), context);
    // A click that only changed the selection is an action too.
    if (!done && GetActiveLayer() == layer && layer->GetSelectionPaths()->Paths() != selectedBefore)
        DrawingUi().ActionDone(context);
    return done;
}

void kDrawing::RouteKeyboardEvent(event_keyboard& e)
{
    if (ReadOnlyGuard(e))
        return;
    RouteToActiveLayer(e, [&](kLayer& l, kCmdMachine& m) { l.Ntfy_keyboard(e, m); });
}

void kDrawing::RouteMouseEvent(event_mouse& e)
{
    if (ReadOnlyGuard(e))
        return;
    // The release snaps as the moves before it did: it ends the drag or the tool's
    // gesture, and its point is the one the gesture keeps.
    if (kToolContext* ctx = e.GetToolContext();
        (e.kind == MouseKind::Move || e.kind == MouseKind::LeftUp) && ctx && ctx->dc && ctx->dc->m_interactive &&
        Qry_MeasurementSnapArmed()) {
        SPoint snap;
        // The order matters: a measurement point must be found, then the event must accept it as
        // its new position, and only then does a move show the marker. A release snaps in the same
        // way but shows none. The marker's radius is 15 pixels in world units, rounded up: at 2.5
        // units per pixel, 37.5 becomes 38.
        if (kLayer* fm = FindLayer(L"Field Measurements"); fm && fm->FindMeasurementSnap(e.point, snap) &&
                                                           e.SnapToHandle(snap) && e.kind == MouseKind::Move)
            DrawingUi().ShowSnapMarker(ctx->window, e.point,
                                       int32_t(std::ceil(15 * ctx->dc->GetWorldPerPixel())));
    }
    if (e.kind == MouseKind::InteractiveUp) {
        // A command attached to the drawing's own style consumes the click if it falls within the
        // drawing's bounds, edges included. Otherwise the event goes on to the layer like any
        // other.
        if (auto* cmd = dynamic_cast<ksCmd*>(GetStyle().FindCmd()); cmd && !cmd->First.empty()) {
            const WorldRect b = GetBounds();
            if (b.left <= e.point.x && e.point.x <= b.right && b.bottom <= e.point.y && e.point.y <= b.top) {
                DrawingUi().RunCommandText(e.GetToolContext() ? e.GetToolContext()->window : nullptr, cmd->First);
                return;
            }
        }
    }
    RouteToActiveLayer(e, [&](kLayer& l, kCmdMachine& m) { l.Ntfy_mouse(e, m); });
}

void kDrawing::RouteCommand(int32_t command, kToolContext& context)
{
    event_cmd e(&context, command);
    RouteCommand(e);
}

void kDrawing::PostWindowCommand(uint32_t command, kToolContext& context)
{
    DrawingUi().PostCommand(context.window, 0x0111, command, 0);
}

void kDrawing::DropImageLayerIcon(uint32_t layerId)
{
    kLayer* layer = FindLayerById(int32_t(layerId));
    // The layer name is compared exactly, case included. Without an icon the property is left as
    // it is.
    if (!layer || layer->GetName() != L"Image" || !m_icon)
        return;
    m_icon.reset();
    SetProperty(83, L"");
}

// Snapping is armed while a tool is active on the layer, or when the selected shape has a drag
// tracker of kind 2 or 3 or is of the named measurement class.
bool kDrawing::Qry_MeasurementSnapArmed()
{
    kLayer* active = GetActiveLayer();
    if (!active)
        return false;
    if (active->GetToolShape())
        return true;
    std::vector<uint32_t> path;
    // The first id names the layer and the second the shape, so a shorter path has no shape to
    // examine.
    if (!CollectIds(path) || path.size() < 2)
        return false;
    const kShape* s = active->FindShape(int32_t(path[1]));
    if (!s)
        return false;
    if (const auto* t = dynamic_cast<const ksDragTracker*>(s->GetStyle().FindDragTracker()))
        if (t->DragKind == 2 || t->DragKind == 3)
            return true;
    return IsKindOfNamed(*s, "kFMPt");
}

// Handles the commands that concern the whole drawing and leaves the others to the active layer.
// The result does not tell whether an action was recorded: the edit below returns 1 even if
// cancelled, and the default branch returns 0 even if the layer's action succeeded.
int32_t kDrawing::RouteCommand(event_cmd& e)
{
    if (ReadOnlyGuard(e))
        return 0;
    kToolContext none;
    kToolContext& ctx = ContextOf(e, none);
    switch (e.command) {
    case 33015: {
        auto m = std::make_unique<kCmdMachine>(this);
        // No id has been pushed, so the machine's path is empty and the command addresses the
        // drawing itself.
        m->AddCommand(new kCmdEditShape(this, m->GetPath(), LoadResString(5811), {1020, 1021, 1022}));
        Finish(std::move(m), ctx);
        return 1;
    }
    case 33019:
        CopyToClipboard(ctx);
        return 1;
    case 33387:
    case 33389: {
        auto m = std::make_unique<kCmdMachine>(this);
        m->AddCommand(new kCmdGlobalTextAdjust(this, m->GetPath(), e.command));
        Finish(std::move(m), ctx);
        return 0;
    }
    case 40021: {
        std::wstring text;
        if (DrawingUi().PromptText(L"Enter drawing command", text))
            Exec_TextCommand(ctx, text);
        return 0;
    }
    case 40091:
    case 40092: {
        // World y grows upwards, so the vertical position is negated: a point at y = -250 is
        // recorded as 250.
        const int32_t v = e.command == 40091 ? e.point.x : -e.point.y;
        std::wstring text;
        if (GetSceneType() == 1) {
            char buf[64];
            // There are 1440 twips to an inch, so 2160 twips read "1.500 in". The buffer is then
            // widened character by character, which works because the text is plain ASCII.
            std::snprintf(buf, sizeof buf, "%.3f in", m_scale.LuToTwips(v) / 1440.0);
            text.assign(buf, buf + std::char_traits<char>::length(buf));
        } else {
            text = m_scale.FormatLu(v);
        }
        const uint16_t prop = e.command == 40091 ? 1004 : 1005;
        const std::wstring old = GetProperty(prop);
        // Positions collect in one property, separated by semicolons: a second guide turns "0.000
        // in" into "0.000 in;0.000 in". The property is set directly, so the history gets no step.
        SetProperty(prop, old.empty() ? text : old + L";" + text);
        DrawingFlags |= 0x8;
        InvalidateView(ctx);
        return 0;
    }
    case 40828:
        RefreshListMarkers();
        if (ctx.document)
            ctx.document->MarkModified();
        InvalidateView(ctx);
        return 0;
    case 57643:
        // Undo and redo work on the history itself and must not pass through Finish, which would
        // record them as new steps. The notice follows even when there was nothing to undo.
        m_history.UndoStep(ctx);
        DrawingUi().ActionDone(ctx);
        return 1;
    case 57644:
        m_history.RedoStep(ctx);
        DrawingUi().ActionDone(ctx);
        return 1;
    default:
        RouteToActiveLayer(e, [&](kLayer& l, kCmdMachine& m) { l.Ntfy_event(e, m); });
        return 0;
    }
}

// Offers the event to the active layer first. If that records nothing and the event is of kind 1,
// the other layers see it too, but the result stays 0.
int32_t kDrawing::RouteContextCommand(event_OLEDrag& e)
{
    if (RouteToActiveLayer(e, [&](kLayer& l, kCmdMachine& m) { l.Exec_ContextCommand(e, m); }))
        return 1;
    if (e.kind == 1) {
        kLayer* active = GetActiveLayer();
        // This machine is never executed, so commands the other layers put on it are discarded;
        // they can only affect the event or themselves.
        kCmdMachine scratch(this);
        for (kLayer* l : GetLayers()) {
            if (l == active)
                continue;
            scratch.PushId(uint32_t(l->GetId()));
            l->Exec_ContextCommand(e, scratch);
            // Popped after each layer, so the next one finds only its own id on the path.
            scratch.PopId();
        }
    }
    return 0;
}

int32_t kDrawing::Exec_ShapeAttrib(event_shapeAttrib& e, const std::vector<uint32_t>& path)
{
    kShape* target = FindByPath(path, 0, path.size());
    // A path that leads nowhere ends here, before a machine is made, and leaves the history
    // untouched.
    if (!target)
        return 0;
    kToolContext none;
    auto m = std::make_unique<kCmdMachine>(this);
    target->ExecCommandOnPath(e, path, *m);
    return Finish(std::move(m), ContextOf(e, none));
}

int32_t kDrawing::Exec_MultShapeAttrib(event_multShapeAttrib& e)
{
    if (!e.attribute || !e.paths)
        return 0;
    kToolContext none;
    // One machine serves all paths, so changing many shapes is a single undo step. Paths that no
    // longer lead to a shape are skipped without stopping the others.
    auto m = std::make_unique<kCmdMachine>(this);
    for (const auto& path : e.paths->Paths()) {
        kShape* target = FindByPath(path, 0, path.size());
        if (!target)
            continue;
        target->ExecCommandOnPath(*e.attribute, path, *m);
    }
    return Finish(std::move(m), ContextOf(e, none));
}

void kDrawing::RecordSettingsChange(event_settingsChange& e)
{
    kToolContext none;
    auto m = std::make_unique<kCmdMachine>(this);
    m->AddCommand(new kCmdSettingsChange(this, m->GetPath(), e.settings));
    Finish(std::move(m), ContextOf(e, none));
    // Sent whether or not the command above was recorded.
    DrawingUi().SettingsChanged();
}

void kDrawing::DrawToolFeedback(event_drawWndState& e)
{
    if (kLayer* l = GetActiveLayer())
        l->Ntfy_DrawWndState(e);
}

// Answers for the commands decided by the drawing as a whole; a case that breaks out of the switch
// is decided by the active layer. Undo and redo also fill in the label from the history.
int32_t kDrawing::Qry_CommandState(uint32_t id, std::wstring& label)
{
    UnpackLayers();
    kLayer* active = GetActiveLayer();
    switch (id) {
    case 33831:
        if (GetSceneType() == 10)
            return 0;
        break;
    case 33019:
    case 40834: {
        const WorldRect b = GetBounds();
        return b.right - b.left > 0 || b.top - b.bottom > 0;
    }
    case 33135:
        return active != nullptr;
    case 33144: {
        const int32_t t = GetSceneType();
        return t == 2 || t == 3 || t == 4;
    }
    case 57643:
        return m_history.GetUndoLabel(label);
    case 57644:
        return m_history.GetRedoLabel(label);
    default:
        break;
    }
    return active && active->Qry_CommandEnabled(int32_t(id), &label) ? 1 : 0;
}

int32_t kDrawing::Qry_HasActiveTool()
{
    kLayer* l = GetActiveLayer();
    return l && l->GetToolShape() ? 1 : 0;
}

int32_t kDrawing::Qry_StripeEraserOn()
{
    kLayer* l = GetActiveLayer();
    return l && l->Qry_StripeEraserOn() ? 1 : 0;
}

std::wstring kDrawing::Qry_StatusText()
{
    std::wstring out;
    if (kLayer* l = GetActiveLayer())
        l->Qry_StatusText(out, m_scale);
    return out;
}

void kDrawing::CancelActiveTool()
{
    if (kLayer* l = GetActiveLayer())
        l->ClearTool();
}

void kDrawing::CopyToClipboard(kToolContext& context)
{
    (void)context;
    CSettingsMgr* store = DgmScale::Environment().userSettings;
    const int markers = store ? store->GetProfileIntW(L"PrintMeasurements", L"InclFmMarkers", 0) : 0;
    kBroadcastResources record;
    // The marker setting must be broadcast before the pictures below are rendered, or they would
    // not reflect it. Without a settings store the markers count as off.
    Ntfy_Broadcast(L"FMPRINT_MARKERS", markers ? L"1" : L"0", record);
    std::vector<std::pair<uint32_t, std::vector<uint8_t>>> items;
    std::vector<uint8_t> dib = Qry_Bitmap(8, 150, 16510, 22860, 0, 1, nullptr);
    if (!dib.empty())
        items.emplace_back(ClipFormat::Dib, std::move(dib));
    int32_t w = 16510, h = 22860;
    std::vector<uint8_t> emf;
    if (CreateEnhancedMetafile(emf, &w, &h, 0, 1) && !emf.empty())
        items.emplace_back(ClipFormat::EnhMetafile, std::move(emf));
    // A format that could not be rendered is left out. If both fail, the clipboard is not touched.
    if (!items.empty())
        DrawingUi().SetClipboard(items);
}

namespace {
// The attributes in effect for one shape, or the defaults it falls back on.
struct Values {
    int32_t lineColour = 0, lineWeight = 0, fillColour = 0xFFFFFF, fontHeight = 0;
    viColor textColour{0, 0};
    int16_t linePattern = 0;
    bool fillInherited = false, bold = false, italic = false, underline = false;
};

const ksText* FontElement(const kStyle& s)
{
    // A text element without include bit 0x10 sets no font, so null is returned and the caller
    // keeps the inherited one.
    auto* t = dynamic_cast<const ksText*>(s.FindText());
    return t && (t->IncludeBits & 0x10) ? t : nullptr;
}

// A text element that sets the text colour (include bit 0x1).
const ksText* TextColourElement(const ksText* t) { return t && (t->IncludeBits & 0x1) ? t : nullptr; }

bool SameTextColour(const viColor& a, const viColor& b)
{
    // Flags and brightness count as well, so two colours with equal values can still be different.
    return a.GetFlags() == b.GetFlags() && a.GetColor() == b.GetColor() && a.GetBrightness() == b.GetBrightness();
}
} // namespace

// Works out each shape's attributes from inherited defaults plus its own style, and compares them
// with the first shape's. The bits in out work by clearing: a differ bit still set means the
// shapes agree, and an explicitBits bit still set means no shape sets that attribute itself.
bool kDrawing::Qry_SelectionAttributes(const std::vector<std::vector<uint32_t>>& paths, kSelectionAttributes& out)
{
    if (paths.empty() || paths.front().empty())
        return false;
    // The first path alone decides the layer. The later paths are looked up in it from their
    // second id, so all of them must belong to the same layer.
    kShape* found = FindByPath(paths.front(), 0, 1);
    kLayer* layer = found ? found->Qry_AsLayer() : nullptr;
    if (!layer)
        return false;
    out = kSelectionAttributes{};
    // Inherited defaults: the layer first, then the drawing.
    Values base;
    viColor c;
    int16_t pattern = 0;
    // The drawing is asked only if the layer sets no colour, so c holds the answer of whichever
    // replied first.
    if (layer->GetStyle().GetLineColor(c) || GetStyle().GetLineColor(c))
        base.lineColour = c.GetColor();
    if (layer->GetStyle().IncludeBits & 1)
        base.lineWeight = layer->GetStyle().LineWeightLu;
    else if (GetStyle().IncludeBits & 1)
        base.lineWeight = GetStyle().LineWeightLu;
    if (layer->GetStyle().GetLinePattern(pattern) || GetStyle().GetLinePattern(pattern))
        base.linePattern = pattern;
    if (layer->GetStyle().GetFillColor(c)) {
        base.fillColour = c.GetColor();
    } else if (GetStyle().GetFillColor(c)) {
        base.fillColour = c.GetColor();
        // Marked only for a fill taken from the drawing; one set by the layer does not count as
        // inherited.
        base.fillInherited = true;
    }
    const ksText* font = FontElement(layer->GetStyle());
    if (!font)
        font = FontElement(GetStyle());
    // The font comes whole from a single element: a layer that sets one hides the drawing's
    // height, weight, italics and underline together. Only a weight of exactly 700 counts as bold.
    if (font) {
        base.fontHeight = font->Font.lfHeight;
        base.bold = font->Font.lfWeight == 700;
        base.italic = font->Font.lfItalic != 0;
        base.underline = font->Font.lfUnderline != 0;
    }
    if (const ksText* t = TextColourElement(GetEffectiveTextStyle({uint32_t(layer->GetId())})))
        base.textColour = t->TextColor;
    bool first = true;
    Values firstValues;
    for (const auto& path : paths) {
        if (path.size() < 2)
            continue;
        kShape* s = layer->FindByPath(path, 1, path.size());
        if (!s)
            continue;
        const kStyle& st = s->GetStyle();
        // Each shape starts afresh from the defaults, so nothing set by the previous shape carries
        // over.
        Values v = base;
        // The comma joins both assignments under the if: the bit is cleared only when the shape
        // has a colour of its own.
        if (st.GetLineColor(c))
            v.lineColour = c.GetColor(), out.explicitBits &= ~0x1u;
        if (st.IncludeBits & 1)
            v.lineWeight = st.LineWeightLu, out.explicitBits &= ~0x2u;
        if (st.GetLinePattern(pattern))
            v.linePattern = pattern, out.explicitBits &= ~0x4u;
        if (st.GetFillColor(c))
            v.fillColour = c.GetColor(), v.fillInherited = false, out.explicitBits &= ~0x8u;
        if (const ksText* f = FontElement(st)) {
            v.fontHeight = f->Font.lfHeight;
            v.bold = f->Font.lfWeight == 700;
            v.italic = f->Font.lfItalic != 0;
            v.underline = f->Font.lfUnderline != 0;
            // Height, bold, italic and underline arrive together with the font, so their four bits
            // go together.
            out.explicitBits &= ~0xF0u;
        }
        if (const ksText* t = TextColourElement(dynamic_cast<const ksText*>(st.FindText())))
            v.textColour = t->TextColor, out.explicitBits &= ~0x100u;
        // The first shape found becomes the reference. With line weights 0 and 40, the second
        // shape clears differ bit 0x2 and the reported weight stays 0.
        if (first) {
            firstValues = v;
            first = false;
            continue;
        }
        const Values& f = firstValues;
        if (v.lineColour != f.lineColour) out.differ &= ~0x1u;
        if (v.lineWeight != f.lineWeight) out.differ &= ~0x2u;
        if (v.linePattern != f.linePattern) out.differ &= ~0x4u;
        if (v.fillColour != f.fillColour) out.differ &= ~0x8u;
        if (v.fontHeight != f.fontHeight) out.differ &= ~0x10u;
        if (v.bold != f.bold) out.differ &= ~0x20u;
        if (v.italic != f.italic) out.differ &= ~0x40u;
        if (v.underline != f.underline) out.differ &= ~0x80u;
        if (!SameTextColour(v.textColour, f.textColour)) out.differ &= ~0x100u;
    }
    // If no path led to a shape, the inherited defaults are reported and the call still succeeds.
    const Values& r = first ? base : firstValues;
    out.lineColour = r.lineColour, out.lineWeight = r.lineWeight, out.linePattern = r.linePattern;
    out.fillColour = r.fillColour, out.fillInherited = r.fillInherited, out.fontHeight = r.fontHeight;
    out.bold = r.bold, out.italic = r.italic, out.underline = r.underline, out.textColour = r.textColour.GetColor();
    return true;
}
