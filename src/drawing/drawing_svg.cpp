// The SVG form of a drawing and of its layers: prolog, root, viewport, one group per
// layer, and the shapes written by their own writers.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cwctype>

#include "core/safe_format.h"
#include "core/text_util.h"
#include "drawing/drawing.h"
#include "drawing/layer.h"
#include "platform/xml/xml_cursor.h"
#include "shapes/broadcast.h"
#include "shapes/svg_writer.h"
#include "shapes/text_style.h"
#include "shapes/world_rect.h"

namespace {

// World y grows upwards and SVG y downwards, so the smallest SVG y is minus the top. Left 0, top
// 50, right 100, bottom 0 give "0 -50 100 50". The 64-bit steps keep differences and the negation
// from overflowing.
std::wstring DrawingSvgViewBox(const WorldRect& e)
{
    return std::to_wstring(e.left) + L" " + std::to_wstring(-int64_t(e.top)) + L" " +
           std::to_wstring(int64_t(e.right) - e.left) + L" " + std::to_wstring(int64_t(e.top) - e.bottom);
}

// Empty means no width and no height. A level line has width, so it still gets a viewBox.
bool DrawingSvgExtentEmpty(const WorldRect& e) { return int64_t(e.right) - e.left <= 0 && int64_t(e.top) - e.bottom <= 0; }

// Halves go away from zero: 2.5 gives 3 and -2.5 gives -3. Values that are not finite or do not
// fit 32 bits give 0, because casting them would be undefined.
int32_t DrawingSvgRoundHalfAway(double v)
{
    const double r = std::round(v);
    if (!std::isfinite(r) || r > 2147483647.0 || r < -2147483648.0)
        return 0;
    return int32_t(r);
}

int32_t DrawingSvgLineWidth(const kShape& shape) { return shape.GetStyle().GetDrawnLineWeight(); }

} // namespace

// The name must match in case too, unlike the layer names compared with EqualsNoCase.
bool kDrawing::Qry_IsSymbolDrawing()
{
    for (kLayer* layer : GetLayers())
        if (layer->GetName() == L"Symbol")
            return true;
    return false;
}

// Starts from the layer's bounds and widens them by what each shape reports, so the result can be
// larger than the bounds.
WorldRect kLayer::Dgm_GetExtent(ShapePathContext& state)
{
    WorldRect total = GetBounds();
    for (kShape* shape : GetShapes().Shapes())
        RectUnion(total, shape->Dgm_GetExtent(state));
    return total;
}

// For a symbol drawing with a filled "Thumbnail" layer, that layer alone is measured. Otherwise
// the result is the union of the layers that have an extent, or a default rectangle when none has.
WorldRect kDrawing::Qry_Extent(ShapePathContext& state)
{
    kLayer* thumbnail = FindLayer(L"Thumbnail");
    if (Qry_IsSymbolDrawing() && thumbnail && !thumbnail->GetShapes().IsEmpty()) {
        state.layer = thumbnail;
        const WorldRect r = thumbnail->Dgm_GetExtent(state);
        state.layer = nullptr;
        return r;
    }
    WorldRect total;
    bool any = false;
    for (kLayer* layer : GetLayers()) {
        // The measurements are passed over once another layer has supplied an extent. They count
        // when they come before such a layer or are alone, so the order of the layers matters.
        if (any && GlobalUtil::EqualsNoCase(layer->GetName(), L"Field Measurements"))
            continue;
        // Shapes are measured with their own layer in the state, which is cleared again so that no
        // later call sees a stale one.
        state.layer = layer;
        const WorldRect r = layer->Dgm_GetExtent(state);
        state.layer = nullptr;
        // Skipped so that an empty rectangle cannot drag the union towards its coordinates.
        if (r.IsEmpty())
            continue;
        if (!any) {
            total = r;
            any = true;
        } else {
            total.left = std::min(total.left, r.left);
            total.bottom = std::min(total.bottom, r.bottom);
            total.right = std::max(total.right, r.right);
            total.top = std::max(total.top, r.top);
        }
    }
    return total;
}

// Announces how many world units go to one twip once the extent is fitted into the print box. The
// argument is the extent's height divided by its fitted height.
void kDrawing::Dgm_FixTextHeight(ShapePathContext& state, const WorldRect& extent)
{
    // The print box is 6.5 in by 6.5 in, in twips.
    const int32_t boxWidth = DrawingSvgRoundHalfAway(6.5 * 1440);
    const int32_t boxHeight = boxWidth;
    const double w = double(extent.right) - extent.left;
    const double h = double(extent.top) - extent.bottom;
    // Without both a width and a height there is nothing to fit, and the full box height of 9360
    // is the divisor.
    double fittedHeight = boxHeight;
    if (w > 0 && h > 0) {
        double fw, fh;
        // The side with the smaller scale limits the fit. For 2000 by 1000 the scales are 4.68
        // across and 9.36 up, so the width fills 9360, the height becomes 4680, and 1000 / 4680 is
        // sent as 0.2137.
        if (double(boxHeight) / h > double(boxWidth) / w) {
            fw = boxWidth;
            fh = DrawingSvgRoundHalfAway(h * boxWidth / w);
        } else {
            fw = DrawingSvgRoundHalfAway(w * boxHeight / h);
            fh = boxHeight;
        }
        // A very flat extent can round to a fitted height of 0; the box height then stays, which
        // avoids dividing by zero.
        if (fw > 0 && fh > 0)
            fittedHeight = fh;
    }
    std::wstring argument;
    SafeFormat::FormatReal(L"%.4f", h / fittedHeight, argument);
    kBroadcastResources record;
    record.document = state.document;
    record.workbook = state.workbook;
    record.drawing = this;
    Ntfy_Broadcast(L"DGM_FIX_TEXT_HEIGHT", argument, record);
}

// Builds the document through one shared cursor, so each step depends on where the one before left
// it. The layers must have been put in order by Dgm_PrepareForSvg if the output is to have the
// merged "base" and "symbols" groups.
void kDrawing::Dgm_WriteSvgDocument(const SvgWriter& writer, ShapePathContext& state, bool xmlDeclaration)
{
    XmlCursor& markup = writer.Markup();
    const bool symbol = Qry_IsSymbolDrawing();
    std::wstring prolog;
    if (xmlDeclaration)
        prolog += L"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n";
    if (symbol) {
        prolog += L"<!--Belvarre symbol-->\r\n";
        prolog += L"<!--Symbol artwork is protected by copyright; it may be used only within diagrams made with the "
                  L"program.-->\r\n";
    } else {
        prolog += L"<!--Belvarre diagram-->\r\n";
    }
    // Starts a new document with an empty root, then stands on that root so the attributes below
    // land on it.
    markup.SetDoc(prolog + L"<svg/>");
    markup.FindElem(L"svg");

    // Measured before anything is written, because the text heights are broadcast from it and the
    // layer writers receive it.
    WorldRect extent = Qry_Extent(state);
    if (!DrawingSvgExtentEmpty(extent))
        Dgm_FixTextHeight(state, extent);

    markup.SetAttrib(L"diagramVersion", 11);
    markup.SetAttrib(L"xmlns", L"http://www.w3.org/2000/svg");
    markup.SetAttrib(L"xmlns:xlink", L"http://www.w3.org/1999/xlink");
    // A first viewBox without margin. It stays for scene type 9; other scenes have it replaced at
    // the end.
    if (!DrawingSvgExtentEmpty(extent))
        markup.SetAttrib(L"viewBox", DrawingSvgViewBox(extent));
    markup.SetAttrib(L"overflow", L"hidden");
    SvgUtil::AddMetaString(markup, L"ombrelVerConverted", state.productVersion);
    if (writer.IsOptionTrue(L"insertDmgTmlMatadata")) {
        // Ready-made metadata wins. Without it, an entry is built from property 30, or from the
        // drawing's name when that is empty.
        const std::wstring xml = state.templateMetadata;
        if (!xml.empty()) {
            SvgUtil::AddTemplateMetadataFromXml(writer, xml);
        } else {
            std::wstring name = GetProperty(30);
            if (name.empty())
                name = GetName();
            SvgUtil::AddTemplateMetadata(writer, name, writer.GetOption(L"templateGroup"));
        }
    }
    // The position is saved because the visit to the metadata child moves the cursor, and the
    // steps below expect it on the root.
    markup.SavePos(L"metadata");
    markup.ResetChildPos();
    if (markup.FindChildElem(L"metadata")) {
        markup.IntoElem();
        markup.RemoveAttrib(L"nversion");
        markup.OutOfElem();
    }
    markup.RestorePos(L"metadata");

    markup.IntoElem();
    markup.ResetMainPos();
    // Runs to the last child of the root, so that the group is added behind the metadata.
    while (markup.FindElem()) {
    }
    markup.AddElem(L"g");
    markup.IntoElem();
    markup.AddElem(L"g");
    markup.SetAttrib(L"data-dojo-attach-point", L"viewport");
    // Flips y, so shapes can be written in world coordinates: a point at y 50 lands at -50, inside
    // the viewBox that starts at minus the top.
    markup.SetAttrib(L"transform", L"matrix(1 0 0 -1 0 0)");
    // Forgets shapes left in the state by an earlier document.
    state.shapes.clear();
    SvgUtil::AddShapeMetadata(writer, this, state);
    // AddShapeMetadata may already have written a stroke or a width; these defaults fill in what
    // is absent and must come after it.
    if (!markup.HasAttrib(L"stroke"))
        markup.SetAttrib(L"stroke", L"#000000");
    if (!markup.HasAttrib(L"stroke-width"))
        markup.SetAttrib(L"stroke-width", DrawingSvgLineWidth(*this));
    markup.SetAttrib(L"stroke-opacity", L"1.0");
    markup.SetAttrib(L"stroke-linecap", L"round");
    markup.SetAttrib(L"stroke-linejoin", L"round");
    markup.SetAttrib(L"fill-opacity", L"1.0");
    markup.SetAttrib(L"fill-rule", L"evenodd");
    if (const auto* text = static_cast<const ksText*>(GetStyle().FindText()); text && text->Font.lfHeight > 0) {
        // The receivers of the broadcast write into this small document. The font size is set when
        // they report a content count above zero; a missing attribute reads as 0.
        XmlCursor metrics;
        metrics.SetDoc(L"<metrics/>");
        metrics.FindElem();
        kBroadcastResources record;
        record.document = state.document;
        record.workbook = state.workbook;
        record.issues = &metrics;
        Ntfy_Broadcast(L"GET_SHAPE_METRICS", L"", record);
        metrics.ResetPos();
        if (metrics.FindElem(L"/*/text/content") && std::wcstol(metrics.GetAttrib(L"count").c_str(), nullptr, 10) > 0)
            markup.SetAttrib(L"font-size", int(text->Font.lfHeight));
    }
    markup.SetAttrib(L"font-family", L"Arial");

    markup.IntoElem();
    for (kLayer* layer : GetLayers()) {
        // Layer and name are valid in the state while the layer is being written, and are cleared
        // before the next one.
        state.layer = layer;
        state.layerName = layer->GetName();
        layer->Dgm_WriteSvg(writer, state, extent);
        state.layer = nullptr;
        state.layerName.clear();
    }
    // Three steps out match the three steps in: viewport group, outer group and root.
    markup.OutOfElem();
    markup.OutOfElem();
    markup.OutOfElem();

    if (!DrawingSvgExtentEmpty(extent) && GetSceneType() != 9) {
        const int64_t m = std::max(int64_t(extent.right) - extent.left, int64_t(extent.top) - extent.bottom) / 75;
        const int64_t h = DrawingSvgLineWidth(*this) / 2;
        // The margin is a 75th of the longer side, less half the line width if that is smaller.
        // For 7500 by 3000 and a line of 20 it is 100 - 10 = 90; with a line of 300, half of it
        // exceeds 100 and the margin stays 100.
        const int64_t margin = h < m ? m - h : m;
        // Added in 64 bits and clamped, so an extent near the 32-bit limits cannot wrap round.
        extent.left = int32_t(std::clamp<int64_t>(extent.left - margin, INT32_MIN, INT32_MAX));
        extent.bottom = int32_t(std::clamp<int64_t>(extent.bottom - margin, INT32_MIN, INT32_MAX));
        extent.right = int32_t(std::clamp<int64_t>(extent.right + margin, INT32_MIN, INT32_MAX));
        extent.top = int32_t(std::clamp<int64_t>(extent.top + margin, INT32_MIN, INT32_MAX));
        // Goes back to the start to find the root again and overwrite its first viewBox.
        markup.ResetPos();
        if (markup.FindElem(L"svg"))
            markup.SetAttrib(L"viewBox", DrawingSvgViewBox(extent));
    }
}

// ---- preparation ---------------------------------------------------------------------

namespace {

// Moves the shape out of one layer into another, at the top (front) or the bottom,
// taking the layer's style; false when the source no longer holds it.
bool DrawingSvgMoveShape(kLayer& from, int32_t id, kLayer& to, bool top)
{
    // Takes the shape out of its layer by id; from here it must reach the other list or it would
    // be lost.
    kShape* shape = from.GetShapes().RemoveById(id);
    if (!shape)
        return false;
    shape->InheritStyle(to.GetStyle());
    // Shapes are written in list order and SVG paints later elements over earlier ones, so the
    // tail is the front.
    if (top)
        to.GetShapes().AddTail(shape);
    else
        to.GetShapes().AddHead(shape);
    return true;
}

// Decides which shapes between two streets may be lifted: streets and kCrbRet stay put, and kinds
// not named here may move.
bool DrawingSvgMovableAboveStreets(const kShape* shape)
{
    if (!shape)
        return true;
    const CRuntimeClass* cls = shape->GetRuntimeClass();
    if (cls->IsDerivedFromNamed("kStrt") || cls->IsDerivedFromNamed("kCrbRet"))
        return false;
    // Of the wrapped figures only crosswalks go above the streets. A wrap answers its
    // figure's type name; asked through the shape, this layer needs no figure types.
    constexpr int kCrosswalkTypeName = 5036;
    if (cls->IsDerivedFromNamed("kCfWrap"))
        return shape->GetTypeNameId() == kCrosswalkTypeName;
    return true;
}

// A snapshot of the ids. Moving shapes changes the list, so callers walk this copy and not the
// list itself.
std::vector<int32_t> DrawingSvgIds(const kLayer& layer)
{
    std::vector<int32_t> ids;
    for (const kShape* s : layer.GetShapes().Shapes())
        ids.push_back(s->GetId());
    return ids;
}

} // namespace

// Rearranges the drawing itself, not a copy, before it is written. The order counts: layers are
// unpacked and scaled first, "Map" joins "Streets", measurements are sorted out, labels join the
// symbols, and receivers are told last.
void kDrawing::Dgm_PrepareForSvg(kBroadcastResources& record, std::map<std::wstring, std::wstring>& options)
{
    UnpackLayers();
    const DgmScale target(2, 2, 20.0, 762);
    // Rescales when any of the four scale values differs, so a drawing already at the target is
    // left alone.
    if (m_scale.paperUnit != target.paperUnit || m_scale.worldUnit != target.worldUnit ||
        m_scale.ratio != target.ratio || m_scale.unitsPerUnit != target.unitsPerUnit)
        RescaleTo(target);

    if (kLayer* streets = FindLayer(L"Streets")) {
        // Shapes between the first and the last street move above the last one, in order.
        const auto& list = streets->GetShapes().Shapes();
        // Zero stands for no street found, which relies on shape ids not being zero.
        int32_t firstStreet = 0, lastStreet = 0;
        for (const kShape* s : list)
            if (s->GetRuntimeClass()->IsDerivedFromNamed("kStrt")) {
                if (!firstStreet)
                    firstStreet = s->GetId();
                lastStreet = s->GetId();
            }
        // With one street or none there is nothing in between, and the order stays.
        if (firstStreet && lastStreet && firstStreet != lastStreet) {
            // For street 1, a tree, street 2, a kCrbRet, street 3 and a sign, the tree is the one
            // mover. The result is street 1, street 2, the kCrbRet, street 3, the tree, the sign.
            std::vector<int32_t> movers;
            bool inside = false;
            for (const kShape* s : list) {
                if (s->GetId() == firstStreet) {
                    inside = true;
                    continue;
                }
                if (s->GetId() == lastStreet)
                    break;
                if (inside && DrawingSvgMovableAboveStreets(s))
                    movers.push_back(s->GetId());
            }
            int32_t after = lastStreet;
            for (int32_t id : movers) {
                if (kShape* shape = streets->GetShapes().RemoveById(id)) {
                    // keeps its id: re-inserted right after the previous one
                    int32_t beforeId = 0;
                    bool seen = false;
                    // Looks for the shape behind the one last placed. It relies on list showing
                    // the current order, including earlier moves; beforeId stays 0 when nothing
                    // follows.
                    for (const kShape* s : list) {
                        if (seen) {
                            beforeId = s->GetId();
                            break;
                        }
                        if (s->GetId() == after)
                            seen = true;
                    }
                    // With nothing behind, the shape goes to the end. It also goes there if the
                    // insertion fails, since it has already left the list and must not be lost.
                    if (beforeId == 0)
                        streets->GetShapes().AddTail(shape);
                    else if (!streets->GetShapes().InsertBeforeId(shape, beforeId))
                        streets->GetShapes().AddTail(shape);
                    // The next mover goes behind this one, which keeps the movers in their old
                    // order.
                    after = shape->GetId();
                }
            }
        }
        // Curb returns, break lines and intersection areas with the conversion's setbacks.
        streets->RecalcStreets(&m_scale, options);
    } else {
        // Makes sure the merge of "Map" below has a layer to go to.
        AddLayer(L"Streets");
    }
    if (GetSceneType() == 3 && !FindLayer(L"Map"))
        AddLayer(L"Map");
    // Looked up after the layers above have been added, so a "Map" layer made just now is found as
    // well.
    kLayer* map = FindLayer(L"Map");
    kLayer* symbols = FindLayer(L"Symbols");
    kLayer* measurements = FindLayer(L"Field Measurements");
    kLayer* labels = FindLayer(L"Labels");
    if (kLayer* streets = FindLayer(L"Streets"); map && streets && map != streets) {
        std::vector<int32_t> ids = DrawingSvgIds(*map);
        // Adding at the bottom reverses the order, so the ids are walked backwards: with A and B,
        // B goes under the streets first and A under B, leaving A, B, streets.
        for (auto it = ids.rbegin(); it != ids.rend(); ++it)
            DrawingSvgMoveShape(*map, *it, *streets, false);
    }
    if (measurements) {
        if (symbols && symbols != measurements) {
            // Sends everything but kStationLn and kTriangNet to "Symbols", which leaves just these
            // two kinds on the measurement layer.
            for (int32_t id : DrawingSvgIds(*measurements)) {
                kShape* shape = nullptr;
                if (!measurements->GetShapes().Lookup(id, shape) || !shape)
                    continue;
                const CRuntimeClass* cls = shape->GetRuntimeClass();
                if (cls->IsDerivedFromNamed("kStationLn") || cls->IsDerivedFromNamed("kTriangNet"))
                    continue;
                DrawingSvgMoveShape(*measurements, id, *symbols, true);
            }
        }
        // The opposite direction: the two measurement kinds are fetched from the other layers,
        // "Symbols" included.
        for (kLayer* other : GetLayers())
            if (other != measurements)
                measurements->GatherFieldMeasurements(*other);
    }
    // Without "Symbols", the "Person" layer of type 2 or the "Vehicle" layer of type 5 takes its
    // name. This comes after the measurement step, so in such drawings other shapes stay on the
    // measurement layer.
    if (!symbols) {
        const int32_t type = GetSceneType();
        if (type == 2) {
            // Set for type 2 whether or not a "Person" layer is found.
            options[L"ensureMinStrokeWidth"] = L"false";
            if (kLayer* person = FindLayer(L"Person")) {
                person->SetName(L"Symbols");
                symbols = person;
            }
        } else if (type == 5) {
            if (kLayer* vehicle = FindLayer(L"Vehicle")) {
                vehicle->SetName(L"Symbols");
                symbols = vehicle;
            }
        }
    }
    if (labels && symbols && labels != symbols) {
        // Labels go on top of the symbols in their own order, and the emptied layer is then
        // deleted. Without a symbols layer they stay where they are.
        for (int32_t id : DrawingSvgIds(*labels))
            DrawingSvgMoveShape(*labels, id, *symbols, true);
        DeleteLayer(L"Labels");
    }
    // Sent last, so receivers see the final layers and shape order.
    Ntfy_Broadcast(L"SVG_PRECONVERT_PREPARE", L"", record);
}

// ---- layers ---------------------------------------------------------------------------

void kLayer::GatherFieldMeasurements(kLayer& from)
{
    // Gathering from itself would take shapes out and put them back in another order.
    if (&from == this)
        return;
    // Ids are collected before anything moves. The nets go after the stations whatever their old
    // order: net 1, station 1, net 2 end up as station 1, net 1, net 2.
    std::vector<int32_t> stations, nets;
    for (const kShape* s : from.GetShapes().Shapes()) {
        if (s->GetRuntimeClass()->IsDerivedFromNamed("kStationLn"))
            stations.push_back(s->GetId());
        else if (s->GetRuntimeClass()->IsDerivedFromNamed("kTriangNet"))
            nets.push_back(s->GetId());
    }
    for (int32_t id : stations)
        DrawingSvgMoveShape(from, id, *this, true);
    for (int32_t id : nets)
        DrawingSvgMoveShape(from, id, *this, true);
}

void kLayer::Dgm_WriteSvg(const SvgWriter& writer, ShapePathContext& state, WorldRect& extent)
{
    const std::wstring& name = GetName();
    // A layer without a name and the drag image leave no trace in the output, not even an empty
    // group.
    if (name.empty() || GlobalUtil::EqualsNoCase(name, L"Drag Image"))
        return;
    std::wstring group = name;
    // Three layer names get a fixed group name, and two of them an agent of their own; other
    // layers use their own name and "layer".
    std::wstring agent = L"layer";
    if (GlobalUtil::EqualsNoCase(name, L"Streets")) {
        group = L"base";
    } else if (GlobalUtil::EqualsNoCase(name, L"Field Measurements")) {
        group = L"measurement";
        agent = L"measurementLayer";
    } else if (GlobalUtil::EqualsNoCase(name, L"Map")) {
        group = L"map";
        agent = L"mapLayer";
    }
    XmlCursor& markup = writer.Markup();
    markup.AddElem(L"g");
    markup.SetAttrib(L"jqv-agent", agent);
    group = Scale::MakeIdentifier(group);
    for (wchar_t& c : group)
        c = wchar_t(std::towlower(c));
    // The measurements are written in full but start hidden.
    if (GlobalUtil::EqualsNoCase(name, L"Field Measurements"))
        markup.SetAttrib(L"display", L"none");
    if (GlobalUtil::EqualsNoCase(name, L"Symbol") && state.drawing) {
        if (auto* drawing = dynamic_cast<kDrawing*>(state.drawing)) {
            kLayer* thumbnail = drawing->FindLayer(L"Thumbnail");
            // Hides the full symbol when a filled thumbnail stands for it, in step with
            // Qry_Extent, which then measures the thumbnail alone.
            if (thumbnail && !thumbnail->GetShapes().IsEmpty())
                markup.SetAttrib(L"display", L"none");
        }
    }
    SvgUtil::AddMetaString(markup, L"layer", group);
    SvgUtil::AddShapeMetadata(writer, this, state);
    markup.IntoElem();
    // The shapes go inside the group, so the cursor steps in before and out after; without the
    // step out, the next layer would be nested in this one.
    Dgm_WriteSvgShapes(writer, state, extent, true);
    markup.OutOfElem();
}

void kLayer::Dgm_WriteSvgShapes(const SvgWriter& writer, ShapePathContext& state, WorldRect& extent,
                                bool includeStreets)
{
    // Opens one level in the state whose top each shape replaces in turn. The Pop at the end must
    // match, or the caller would find a shape of this layer on top.
    state.Push(nullptr);
    for (kShape* shape : GetShapes().Shapes()) {
        // Lets a caller write the layer without its streets; Dgm_WriteSvg passes true and gets
        // them all.
        if (!includeStreets && shape->GetRuntimeClass()->IsDerivedFromNamed("kStrt"))
            continue;
        state.SetTop(shape);
        shape->Dgm_ExportSvg(writer, state, extent);
    }
    state.Pop();
}
