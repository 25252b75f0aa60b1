/*
 * Turns mouse events on icon palettes into selections, drag data and command texts. A press
 * selects an icon, a move with the button down looks for the icon under the press point and passes
 * it to BuildDragData, and a double-click acts on the first selected icon, so it relies on an
 * earlier press. Drag data and its format go into the tool context of the event, either as a
 * packed command record or as document bytes. Both layer classes share the helpers for pressing,
 * dragging and drawing the selection, and differ in what an icon stands for.
 */
#include "drawing/icon_layer.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "drawing/drawing.h"
#include "drawing/drawing_ui.h"
#include "drawing/workbook.h"
#include "platform/archive/archive.h"
#include "shapes/drawing_context.h"
#include "shapes/style_selector.h"
#include "core/fs_path.h"

IMPLEMENT_SERIAL(kIconLayer, kLayer, 1)
IMPLEMENT_SERIAL(kIconLayerEx, kLayer, 1)

namespace {
struct Field {
    size_t offset, length;  // UTF-16 units
};
// The fields lie back to back, each offset being the sum of the lengths before it. The last one
// ends at 1256 + 128 = 1384 units, which is 2768 bytes, the same as kSize.
constexpr Field kFields[7] = {{0, 292}, {292, 32}, {324, 32}, {356, 512}, {868, 128}, {996, 260}, {1256, 128}};

// The order here must match kFields, since Write and Read use one index for both. The index must
// be 0 to 6; it is not checked.
std::wstring* FieldOf(kCommandRecord& r, int i)
{
    std::wstring* f[7] = {&r.cmd, &r.subCmd, &r.dragCursor, &r.s1, &r.s2, &r.symbolSetPath, &r.drawingName};
    return f[i];
}

bool EqualsNoCaseW(const std::wstring& a, const wchar_t* b) { return EqualsNoCase(a, std::wstring(b)); }

// The bytes and their format are set together, so a receiver can tell a command record from a
// document.
void SetDragData(kToolContext& ctx, std::vector<uint8_t> bytes, uint32_t format)
{
    ctx.dragData = std::make_shared<std::vector<uint8_t>>(std::move(bytes));
    ctx.dragFormat = format;
}

// Walks the list from its end, so of overlapping icons the one added last wins. Shapes with a flag
// in skipMask are passed over.
kShape* FrontHit(const kShapeManager& shapes, const SPoint& p, int32_t tol, uint32_t skipMask)
{
    const auto& list = shapes.Shapes();
    for (auto it = list.rbegin(); it != list.rend(); ++it)
        if (!((*it)->FlagWord & skipMask) && (*it)->HitTest(p, tol))
            return *it;
    return nullptr;
}

// Walks the list from its start, so of overlapping icons the earliest one wins, the reverse of
// FrontHit.
kShape* BackHit(const kShapeManager& shapes, const SPoint& p, int32_t tol)
{
    for (kShape* s : shapes.Shapes())
        if (s->HitTest(p, tol))
            return s;
    return nullptr;
}

// Press: select the icon under the point (nothing when it is the only selected one).
void Press(kLayer& layer, event_mouse& e, const SPoint& at, uint32_t skipMask, kToolContext& ctx)
{
    kShapeManager& shapes = layer.GetShapes();
    const int32_t tol = PickTolerance(&ctx);
    const auto& sel = shapes.Selection();
    // A press on the sole selected icon changes nothing and sends no second Ntfy_Select, even if
    // another icon lies in front of it.
    if (sel.size() == 1)
        if (kShape* s = layer.FindShape(sel[0]); s && s->HitTest(at, tol))
            return;
    if (kShape* hit = FrontHit(shapes, at, tol, skipMask)) {
        shapes.DeselectAll(ctx);
        shapes.SelectShape(hit, ctx);
        hit->Ntfy_Select(ctx);
    } else if (!(layer.LayerFlags & kIconLayerEx::kKeepSelection)) {
        // Reached when no icon was hit. With the kKeepSelection bit set, a press on empty space
        // leaves the selection alone.
        shapes.DeselectAll(ctx);
    }
    (void)e;
}

// Move with the button down: the selected (or hit) icon gives its drag data.
template <class BuildFn>
void DragStart(kLayer& layer, event_mouse& e, kToolContext& ctx, BuildFn build)
{
    kShapeManager& shapes = layer.GetShapes();
    const int32_t tol = PickTolerance(&ctx);
    // Hits are tested where the button went down, not at e.point, because the pointer may already
    // have left the icon.
    const SPoint press = e.lastPoint;
    // A copy of the ids is walked, since build may clear the selection, as an evidence palette
    // with kDeselectAfterDrag does.
    for (int32_t id : std::vector<int32_t>(shapes.Selection()))
        if (kShape* s = layer.FindShape(id); s && s->HitTest(press, tol)) {
            build(*s);
            return;
        }
    // No selected icon was under the press, so the old selection goes first and just the icon
    // found below ends up selected.
    if (!shapes.Selection().empty())
        shapes.DeselectAll(ctx);
    if (kShape* hit = BackHit(shapes, press, tol)) {
        shapes.SelectById(hit->GetId(), ctx);
        build(*hit);
    }
}

// "SETPATTERN" icons choose a stripe pattern command.
bool PatternCommand(kShape& icon, kToolContext& ctx)
{
    if (!EqualsNoCaseW(icon.GetProperty(1), L"SETPATTERN"))
        return false;
    static const std::pair<const wchar_t*, int> kPatterns[] = {{L"DASH", 33365},      {L"SINGLESOLID", 33366},
                                                               {L"DOUBLESOLID", 33361}, {L"DASHSOLID", 33359},
                                                               {L"INVISIBLE", 33363}, {L"DOUBLEDASH", 33360}};
    const std::wstring sub = icon.GetProperty(2);
    for (const auto& [word, id] : kPatterns)
        if (EqualsNoCaseW(sub, word)) {
            DrawingUi().RunCommandText(ctx.window, L"CMDID: " + std::to_wstring(id));
            break;
        }
    // True means the icon was a pattern icon, even when its second word is unknown and no command
    // was sent. The caller then tries nothing else with it.
    return true;
}

// Draws the marks of the selected icons; a null clip draws them without a visibility test. Ids
// with no shape in the layer are skipped.
void DrawIconSelection(kLayer& layer, SDC& dc, const WorldRect* clip)
{
    kStyleSelector sel(dc, layer.GetStyle());
    for (int32_t id : layer.GetShapes().Selection()) {
        kShape* s = layer.FindShape(id);
        if (!s)
            continue;
        if (clip) {
            WorldRect e = s->GetExtent(dc, true);
            // The extent grows by 3 on each side, with y pointing up: left 0, top 100, right 100,
            // bottom 0 becomes -3, 103, 103, -3. Marks just outside the icon are thus still drawn
            // when the clip touches them.
            e = WorldRect{e.left - 3, e.top + 3, e.right + 3, e.bottom - 3};
            if (!RectsMeet(e, *clip))
                continue;
        }
        s->DrawSelection(dc);
    }
}

// One writer serves the whole process. It is built on first use and stays empty until
// SetCaseWriter is called, so callers test it first.
kIconLayerEx::CaseWriter& Writer()
{
    static kIconLayerEx::CaseWriter writer;
    return writer;
}
} // namespace

std::vector<uint8_t> kCommandRecord::Write() const
{
    std::vector<uint8_t> out(kSize, 0);
    // FieldOf hands out mutable pointers, so this const method works on a copy.
    kCommandRecord copy = *this;
    for (int i = 0; i < 7; ++i) {
        // UTF-16: characters past U+FFFF take a surrogate pair, never split at the end.
        std::vector<uint16_t> units;
        for (wchar_t ch : *FieldOf(copy, i)) {
            const uint32_t c = uint32_t(ch);
            const size_t need = c > 0xFFFF && c <= 0x10FFFF ? 2 : 1;
            // The first character that does not fit ends the field, so the stored text is a prefix
            // of the original.
            if (units.size() + need > kFields[i].length)
                break;
            if (need == 2) {
                // For U+1F6D1 the rest is 0xF6D1: its upper part 0x3D gives 0xD83D and its low ten
                // bits 0x2D1 give 0xDED1.
                units.push_back(uint16_t(0xD800 + ((c - 0x10000) >> 10)));
                units.push_back(uint16_t(0xDC00 + ((c - 0x10000) & 0x3FF)));
            } else {
                // A value above 0x10FFFF has no UTF-16 form and becomes the replacement character.
                units.push_back(c > 0xFFFF ? uint16_t(0xFFFD) : uint16_t(c));
            }
        }
        // Offsets count units, so they are doubled for bytes, and the low byte comes first. What
        // the text does not cover stays zero and ends it for a reader.
        for (size_t k = 0; k < units.size(); ++k) {
            out[(kFields[i].offset + k) * 2] = uint8_t(units[k]);
            out[(kFields[i].offset + k) * 2 + 1] = uint8_t(units[k] >> 8);
        }
    }
    return out;
}

bool kCommandRecord::Read(std::span<const uint8_t> block, kCommandRecord& out)
{
    // A longer block is accepted and its extra bytes are ignored.
    if (block.size() < kSize)
        return false;
    kCommandRecord r;
    for (int i = 0; i < 7; ++i) {
        std::wstring& text = *FieldOf(r, i);
        const auto unit = [&](size_t k) {
            const size_t at = (kFields[i].offset + k) * 2;
            return uint16_t(block[at] | block[at + 1] << 8);
        };
        // The length bounds the loop as well as the zero does, because a full field has no
        // terminator.
        for (size_t k = 0; k < kFields[i].length; ++k) {
            const uint16_t c = unit(k);
            if (c == 0)
                break;
            // A surrogate pair is one character; a lone surrogate stays as it is.
            if (c >= 0xD800 && c < 0xDC00 && k + 1 < kFields[i].length) {
                const uint16_t low = unit(k + 1);
                if (low >= 0xDC00 && low < 0xE000) {
                    // Reverses the split in Write: 0xD83D and 0xDED1 give 0x10000 + 0xF400 + 0x2D1
                    // = 0x1F6D1. The extra step of k then passes the low unit.
                    text.push_back(wchar_t(0x10000 + ((uint32_t(c) - 0xD800) << 10) + (low - 0xDC00)));
                    ++k;
                    continue;
                }
            }
            text.push_back(wchar_t(c));
        }
    }
    out = std::move(r);
    return true;
}

// ---- kIconLayer ----

void kIconLayer::Ntfy_mouse(event_mouse& e, kCmdMachine&)
{
    // An event without a context gets this empty one, and drag data built into it is dropped on
    // return.
    kToolContext none;
    kToolContext& ctx = e.GetToolContext() ? *e.GetToolContext() : none;
    switch (e.kind) {
    case MouseKind::LeftDown:
        Press(*this, e, e.point, 0, ctx);
        return;
    case MouseKind::Move:
        // Each move with this bit set builds the drag data anew.
        if (e.keyFlags & 0x1)
            DragStart(*this, e, ctx, [&](kShape& icon) { BuildDragData(ctx, icon); });
        return;
    case MouseKind::LeftDouble: {
        const auto& sel = GetShapes().Selection();
        if (sel.empty())
            return;
        if (kShape* s = FindShape(sel[0]); s && s->HitTest(e.lastPoint, PickTolerance(&ctx)))
            PatternCommand(*s, ctx);
        return;
    }
    default:
        return;
    }
}

// A file named in property 8 takes precedence over the command in property 1. If it cannot be
// read, the icon gives nothing rather than falling back to the command. On false the context keeps
// whatever drag data it held before.
bool kIconLayer::BuildDragData(kToolContext& ctx, kShape& icon)
{
    const std::wstring file = icon.GetProperty(8);
    if (!file.empty()) {
        std::ifstream in(FileUtil::FsPathOf(file), std::ios::binary);
        if (!in)
            return false;
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (in.bad())
            return false;
        SetDragData(ctx, std::move(bytes), ClipFormat::Document);
        return true;
    }
    const std::wstring cmd = icon.GetProperty(1);
    if (cmd.empty())
        return false;
    kCommandRecord r;
    r.cmd = cmd;
    r.subCmd = icon.GetProperty(2);
    r.dragCursor = icon.GetProperty(25);
    r.s1 = icon.GetProperty(23);
    r.s2 = icon.GetProperty(24);
    SetDragData(ctx, r.Write(), ClipFormat::Command);
    return true;
}

void kIconLayer::DrawSelection(SDC& dc) { DrawIconSelection(*this, dc, nullptr); }
void kIconLayer::DrawSelectionIfVisible(SDC& dc, const WorldRect& clip) { DrawIconSelection(*this, dc, &clip); }

kShape* kIconLayer::Clone() const
{
    auto* c = new kIconLayer();
    c->CopyFrom(*this);
    c->SetId(GetId());
    return c;
}

void kIconLayer::Serialize(CArchive& ar)
{
    // The byte precedes the layer data, and loading runs through the same two calls, so their
    // order is part of the format.
    SerializeByte(ar, 1);
    kLayer::Serialize(ar);
}

// ---- kIconLayerEx ----

void kIconLayerEx::SetCaseWriter(CaseWriter writer) { Writer() = std::move(writer); }

void kIconLayerEx::Ntfy_mouse(event_mouse& e, kCmdMachine&)
{
    kToolContext none;
    kToolContext& ctx = e.GetToolContext() ? *e.GetToolContext() : none;
    switch (e.kind) {
    case MouseKind::LeftDown:
    case MouseKind::RightDown:
        // Shapes carrying flag 0x10000 cannot be picked by a press in this layer; kIconLayer
        // passes no such mask.
        Press(*this, e, e.point, 0x10000, ctx);
        return;
    case MouseKind::Move:
        if (e.keyFlags & 0x1)
            DragStart(*this, e, ctx, [&](kShape& icon) { BuildDragData(ctx, icon); });
        return;
    case MouseKind::LeftDouble: {
        const auto& sel = GetShapes().Selection();
        kShape* s = sel.empty() ? nullptr : FindShape(sel[0]);
        if (!s || !s->HitTest(e.lastPoint, PickTolerance(&ctx)))
            return;
        if (PatternCommand(*s, ctx))
            return;
        const std::wstring mode = s->GetProperty(3), path = s->GetProperty(7), name = s->GetProperty(17);
        for (const wchar_t* m : {L"LPaint", L"SPaint", L"PPaint"})
            if (EqualsNoCaseW(mode, m) && !path.empty() && !name.empty()) {
                // The mode is sent in the spelling of the list, not of the icon: "lpaint" with
                // path "Signs" and name "Stop" gives "LPaint:Signs\Stop".
                DrawingUi().RunCommandText(ctx.window, std::wstring(m) + L":" + path + L"\\" + name);
                return;
            }
        return;
    }
    default:
        return;
    }
}

// Tries three sources in turn: the evidence record, the command of the drawing's "Symbol" layer,
// and the drawing written out as a case document. The first two produce a command record, the last
// document bytes.
bool kIconLayerEx::BuildDragData(kToolContext& ctx, kShape& icon)
{
    const auto& list = GetShapes().Shapes();
    size_t k = 0;
    // Counts the shapes behind the icon in the list, which is its scene index: the last shape
    // stands for scene 0, and the first of three for scene 2. Reordering icons or scenes breaks
    // this match.
    for (auto it = list.rbegin(); it != list.rend() && *it != &icon; ++it)
        ++k;
    if (LayerFlags & kEvidencePalette) {
        kCommandRecord r;
        r.cmd = L"LINKEV";
        r.dragCursor = icon.GetProperty(25).empty() ? L"CAMERA" : icon.GetProperty(25);
        r.s1 = icon.GetProperty(2602);
        r.s2 = icon.GetProperty(17);
        SetDragData(ctx, r.Write(), ClipFormat::Command);
        if (LayerFlags & kDeselectAfterDrag)
            GetShapes().DeselectAll(ctx);
        return true;
    }
    const std::vector<kDrawing*> scenes = Workbook ? Workbook->GetScenes() : std::vector<kDrawing*>();
    // Also covers a layer without a workbook, whose scene list is empty.
    if (k >= scenes.size())
        return false;
    kDrawing* d = scenes[k];
    d->UnpackLayers();
    kLayer* symbol = d->FindLayer(L"Symbol");
    if (symbol && !symbol->GetProperty(1).empty()) {
        kCommandRecord r;
        // The command comes from the symbol layer, s1 and s2 from the icon, and the path and name
        // from the drawing.
        r.cmd = symbol->GetProperty(1);
        r.subCmd = symbol->GetProperty(2);
        r.dragCursor = symbol->GetProperty(25);
        r.s1 = icon.GetProperty(23);
        r.s2 = icon.GetProperty(24);
        r.symbolSetPath = d->GetProperty(7);
        r.drawingName = d->GetName();
        SetDragData(ctx, r.Write(), ClipFormat::Command);
        return true;
    }
    if (!Writer())
        return false;
    std::vector<uint8_t> bytes = Writer()(*d);
    // An empty result counts as failure, so no empty document is offered.
    if (bytes.empty())
        return false;
    SetDragData(ctx, std::move(bytes), ClipFormat::Document);
    return true;
}

void kIconLayerEx::GetToolTips(std::vector<kIconToolTip>& tips) const
{
    CollectToolTips(tips);
    for (kShape* s : GetShapes().Shapes()) {
        // CollectToolTips has already dealt with these, and they would be listed twice.
        if (IsKindOfNamed(*s, "kNavItem"))
            continue;
        std::wstring text = s->GetProperty(11);
        if (!text.empty())
            tips.push_back({std::move(text), s->GetBounds(), s->GetId()});
    }
}

void kIconLayerEx::DrawSelection(SDC& dc) { DrawIconSelection(*this, dc, nullptr); }
void kIconLayerEx::DrawSelectionIfVisible(SDC& dc, const WorldRect& clip) { DrawIconSelection(*this, dc, &clip); }

kShape* kIconLayerEx::Clone() const
{
    auto* c = new kIconLayerEx();
    c->CopyFrom(*this);
    c->SetId(GetId());
    return c;
}

void kIconLayerEx::Serialize(CArchive& ar)
{
    SerializeByte(ar, 1);
    kLayer::Serialize(ar);
}
