// The editor's SVG form of the articulated vehicle: the "articulating" group with an
// invisible core, the projecting line's node, one node per part with its joint
// metadata and pose transform, and the label.
#include <algorithm>
#include <cmath>
#include <memory>
#include <unordered_map>
#include <unordered_set>

#include "figures/cf_wrap.h"
#include "figures/closed_figures.h"
#include "lines/artic.h"
#include "lines/ln_wrap.h"
#include "lines/symb_dgm_svg.h"
#include "platform/xml/xml_cursor.h"
#include "shapes/spoint.h"
#include "shapes/style_elements.h"
#include "shapes/svg_writer.h"
#include "shapes/text_style.h"

namespace {

// A plain copy of a joint, so its pin can be shifted for export without touching the vehicle.
struct ArticSvgJoint {
    int32_t parent = 0;
    int32_t child = 0;
    SPoint pin;
};

// The working joints, indexed: a part's pin joint is the first naming it as child,
// its handle joint the first naming it as parent.
struct ArticSvgJoints {
    std::vector<ArticSvgJoint> list;
    std::unordered_map<int32_t, size_t> pinOf;
    std::unordered_map<int32_t, size_t> handleOf;
    // Node matrices already computed, by part id.
    std::unordered_map<int32_t, std::pair<double, Matrix>> poses;

    void Index()
    {
        for (size_t i = 0; i < list.size(); ++i) {
            // The maps hold positions in the list, and emplace keeps the first entry for an id.
            // Pins may still be moved after indexing, but adding, removing or reordering joints
            // calls for a new index.
            pinOf.emplace(list[i].child, i);
            handleOf.emplace(list[i].parent, i);
        }
    }
    const ArticSvgJoint* Pin(int32_t id) const
    {
        const auto it = pinOf.find(id);
        return it == pinOf.end() ? nullptr : &list[it->second];
    }
    const ArticSvgJoint* Handle(int32_t id) const
    {
        const auto it = handleOf.find(id);
        return it == handleOf.end() ? nullptr : &list[it->second];
    }
    // A part needs a joint on both sides. For joints 1 to 2, 2 to 3 and 3 to 0, parts 2 and 3
    // articulate: the closing joint with child 0 gives part 3 its handle, while part 1 has no pin.
    bool Articulating(int32_t id) const { return Pin(id) && Handle(id); }
};

int32_t ArticSvgClamp(int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

std::wstring ArticSvgPoint(const SPoint& p) { return std::to_wstring(p.x) + L"," + std::to_wstring(p.y); }

// An empty collection gives the zero rectangle, and a zero mask excludes nothing.
WorldRect ArticSvgUnion(const kShapeColl& shapes, uint32_t excluded)
{
    WorldRect u{};
    for (kShape* s : shapes.Shapes())
        if (s && !(excluded && s->Qry_Flag(1, excluded)))
            SvgUtil::UniteBounds(u, s->GetBounds());
    return u;
}

SPoint ArticSvgCentre(const WorldRect& r)
{
    // The sums run in 64 bits because the width of a far-flung box can exceed 32. An odd width
    // rounds down: 10 to 15 gives 12.
    return SPoint(ArticSvgClamp(int64_t(r.left) + (int64_t(r.right) - r.left) / 2),
                  ArticSvgClamp(int64_t(r.bottom) + (int64_t(r.top) - r.bottom) / 2));
}

bool ArticSvgIsLabelBox(const kShape& shape)
{
    return SymbSvg::ToInt(shape.GetProperty(12)) == 5 && dynamic_cast<const kCfWrap*>(&shape);
}

// The node pose of one part: its own turn, its scale and the matrix of the core
// matrix followed by each ancestor's turn about its moved pin, from the root down.
// A parent chain that comes back to a part it passed ends there; poses are kept, so
// every part's chain is walked once.
void ArticSvgNodePose(ArticSvgJoints& joints, const std::unordered_map<int32_t, double>& turns, const Matrix& base,
                      int32_t id, double& angle, double& scale, Matrix& node)
{
    std::vector<int32_t> chain{id};
    std::unordered_set<int32_t> seen{id};
    Matrix start = base;
    // Climbs from the part to its parents and stops at one that does not articulate or whose pose
    // is already kept. For a chain 1, 2, 3 starting at part 3, the list becomes 3, 2, 1.
    for (int32_t at = id; !joints.poses.count(at) && joints.Articulating(at);) {
        const int32_t parent = joints.Pin(at)->parent;
        if (!seen.insert(parent).second)
            break;
        chain.push_back(parent);
        at = parent;
    }
    size_t from = chain.size();
    // A kept pose at the top of the chain becomes the starting matrix, and that part is skipped.
    // If the part asked for is itself kept, the loop below does not run.
    if (const auto known = joints.poses.find(chain.back()); known != joints.poses.end()) {
        start = known->second.second;
        --from;
    }
    node = start;
    for (size_t i = from; i-- > 0;) {
        const int32_t part = chain[i];
        SPoint pivot(0, 0);
        // The last part of the chain has no parent in it, so its turn is taken about the origin
        // instead of a pin.
        if (i + 1 < chain.size() && joints.Articulating(part))
            pivot = joints.Pin(part)->pin;
        const auto turned = turns.find(part);
        const double turn = turned == turns.end() ? 0.0 : turned->second;
        if (turn != 0) {
            // The pin is stored in unturned model coordinates, so it is first carried along by the
            // core matrix and the ancestors' turns. The new rotation is multiplied on the right
            // and acts after them, which is why it needs the moved pin.
            pivot.Transform(node);
            Matrix rotation;
            rotation.MakeRotationAbout(turn, pivot);
            node = node * rotation;
        }
        // Kept with the part's own turn rather than the sum along the chain, since that is the
        // angle handed back.
        joints.poses.emplace(part, std::make_pair(turn, node));
    }
    const auto own = joints.poses.find(id);
    angle = own == joints.poses.end() ? 0.0 : own->second.first;
    scale = 1;
    if (own != joints.poses.end())
        node = own->second.second;
}

// The joint metadata of a part's node; the node matrix is the core matrix for a part
// that does not articulate.
Matrix ArticSvgJointMetadata(XmlCursor& markup, const kArtic& vehicle, const kShape& part, ArticSvgJoints& joints,
                             const std::unordered_map<int32_t, double>& turns, const Matrix& core)
{
    const int32_t id = part.GetId();
    // Without both joints no metadata is written, and the node sits where the core does.
    if (!joints.Articulating(id))
        return core;
    const SPoint pin = joints.Pin(id)->pin;
    SPoint handle = joints.Handle(id)->pin;
    SvgUtil::AddMetaString(markup, L"ptPin", ArticSvgPoint(pin));
    SvgUtil::AddMetaString(markup, L"ptHandle", ArticSvgPoint(handle));
    SvgUtil::AddMetadataElement(markup, L"nparentKey", std::to_wstring(joints.Pin(id)->parent));
    // The clone serves only for measuring: it takes the vehicle's style, is turned level and is
    // then thrown away.
    if (std::unique_ptr<kShape> clone(part.Clone()); clone) {
        clone->GetStyle().InheritFrom(vehicle.GetStyle());
        double a = 0;
        // Finds the turn that brings the handle level with the pin and to its right. A handle
        // straight left needs half a turn, and one already to the right needs none.
        if (handle.y == pin.y) {
            a = handle.x < pin.x ? 3.141592653589793 : 0.0;
        } else {
            // A reference point level with the pin and to its right. The heights differ in this
            // branch, so the offset is at least 1 and the point does not fall on the pin.
            const SPoint r(ArticSvgClamp(int64_t(pin.x) + std::llabs(int64_t(pin.y) - handle.y) +
                                         std::llabs(int64_t(handle.x) - pin.x)),
                           pin.y);
            a = AngleAtVertex(pin, handle, r);
            // A handle above the pin needs the rest of the full turn. With the pin at 0,0 and the
            // handle at 0,100 the measured angle is 1.571, so a becomes 4.712.
            if (pin.y < handle.y)
                a = 6.28318531 - a;
        }
        if (a != 0) {
            handle.RotateAbout(a, pin);
            clone->RotateAbout(a, pin);
        }
        const WorldRect b = clone->GetBounds();
        // Once level, these are the lengths by which the part reaches past its pin on the left and
        // past its handle on the right, never below zero. With pin 100, handle 200 and bounds 95
        // to 210 they are 5 and 10.
        const double toPin = std::max<double>(0, double(pin.x) - b.left);
        const double toHandle = std::max<double>(0, double(b.right) - handle.x);
        SvgUtil::AddMetadataElement(markup, L"nedgeToPin", Scale::FormatNumber(toPin, 2));
        SvgUtil::AddMetadataElement(markup, L"nedgeToHandle", Scale::FormatNumber(toHandle, 2));
    }
    double angle = 0, scale = 1;
    Matrix node;
    ArticSvgNodePose(joints, turns, core, id, angle, scale, node);
    SvgUtil::AddMetadataElement(markup, L"nrotation", Scale::FormatNumber(Scale::ToDegrees(angle), 1));
    SvgUtil::AddMetadataElement(markup, L"nscale", Scale::FormatNumber(scale, 1));
    return node;
}

struct ArticSvgLabel {
    WorldRect rect{};
    double angle = 0;
    int constrain = 0;
    std::wstring rule;
    std::wstring sizing;
};

// Takes the first label box whose figure can be turned into a rectangle and passes over the
// others. The rule may be left over from a box that was passed over, so the label is meaningful
// only when true is returned.
bool ArticSvgFindLabelBox(const kShapeColl& parts, ArticSvgLabel& label)
{
    const kShape* box = nullptr;
    std::unique_ptr<cfRect> figure;
    for (kShape* s : parts.Shapes()) {
        if (!s || !ArticSvgIsLabelBox(*s))
            continue;
        // Flag 0x10 wins over 0x20; with neither set the text may turn but not stand on its head.
        label.rule = s->Qry_Flag(1, 0x10) ? L"noRotate" : !s->Qry_Flag(1, 0x20) ? L"noInvert" : L"withShape";
        const auto* wrap = dynamic_cast<const kCfWrap*>(s);
        if (wrap->GetFigure())
            figure.reset(ClosedToRectangle(*wrap->GetFigure()));
        if (figure) {
            box = s;
            break;
        }
    }
    if (!box)
        return false;
    label.constrain = box->Qry_Flag(5, 0x4) ? 4 : 0;
    // The full-size flag overrides the shrink flag and clears the constraint. With neither flag
    // the sizing stays empty.
    if (box->Qry_Flag(5, 0x1)) {
        label.sizing = L"full";
        label.constrain = 0;
    } else if (label.constrain != 0) {
        label.sizing = L"shrink";
    }
    // Half sizes are rounded up and then drawn in by half the line weight. A width of 101 with
    // weight 4, centred on 0, gives 51 - 2, so the box runs from -49 to 49.
    const int64_t hw = (int64_t(figure->GetWidth()) + 1) / 2, hh = (int64_t(figure->GetHeight()) + 1) / 2;
    const SPoint c = figure->GetBoxCenter();
    const int64_t r = box->GetStyle().GetDrawnLineWeight() >> 1;
    label.rect = WorldRect{ArticSvgClamp(c.x - hw + r), ArticSvgClamp(c.y + hh - r), ArticSvgClamp(c.x + hw - r),
                           ArticSvgClamp(c.y - hh + r)};
    label.angle = std::isfinite(figure->GetRotation()) ? figure->GetRotation() : 0.0;
    if (label.angle != 0 && box->Qry_Flag(1, 0x10))
        label.angle = 0;
    // Text turned between a quarter and three quarters of a circle would read upside down, so it
    // is turned back by half a circle: 3.0 becomes about -0.14. Flag 0x20 switches this off.
    if (!box->Qry_Flag(1, 0x20) && label.angle > 1.5707963267948966 && label.angle < 4.71238898038469)
        label.angle -= 3.141592653589793;
    return true;
}

// Exports a shape as the core child of the current node. The shape is pushed on the path for the
// time of its export and must be popped again, and the role is set while the cursor is still on
// the element that the export wrote.
void ArticSvgWriteNodeShape(const SvgWriter& writer, ShapePathContext& state, kShape& shape)
{
    XmlCursor& markup = writer.Markup();
    markup.IntoElem();
    state.Push(&shape);
    WorldRect local{};
    shape.Dgm_ExportSvg(writer, state, local);
    markup.SetAttrib(L"jqv-role", L"core");
    state.PopShape();
    markup.OutOfElem();
}

} // namespace

void kArtic::Dgm_ExportSvg(const SvgWriter& writer, ShapePathContext& state, WorldRect& extent)
{
    (void)extent;
    // A symbol standing alone on the layer named Symbol is written as a definition: in model
    // coordinates, without placement or pose transforms.
    const bool definition = state.shapes.size() == 1 && SymbSvg::EqualsNoCase(state.GetLayerName(), L"Symbol");
    ksLn line;
    ksFill fill;
    ksText text;
    state.ResolveStyles(line, fill, text);
    XmlCursor& markup = writer.Markup();
    markup.AddElem(L"g");
    markup.SetAttrib(L"jqv-agent", L"articulating");
    SvgUtil::AddShapeMetadata(writer, this, state);
    markup.SetAttrib(L"stroke-width", SymbSvg::StrokeWidth(writer, state, GetStyle().GetDrawnLineWeight()));
    SvgUtil::AddSymbolSource(writer, this);
    SymbSvg::AddClassMetadata(markup, *this);
    const int handles = SymbSvg::ToInt(GetProperty(116));
    SvgUtil::AddMetaString(markup, L"resizeHandleType", handles == 5 ? L"none" : handles == 10 ? L"proportional" : L"all");
    const int stretch = SymbSvg::ToInt(GetProperty(117));
    SvgUtil::AddMetaString(markup, L"stretchLimits", stretch == 5 ? L"fixed" : stretch == 15 ? L"unlocked" : L"locked");
    SvgUtil::SetMetaBool(markup, L"showResizeHandles", Qry_Flag(1, 0x80000) != 0);
    SvgUtil::SetMetaBool(markup, L"canSelectComponents", Qry_Flag(1, ArticFlag::CanSelectComponents) != 0);
    // A definition with flag 0x4 names its alignment, with street as the default. In the other
    // cases a filled property 13 means alignment to a wall.
    if (definition && Qry_Flag(1, 0x4)) {
        const std::wstring align = GetProperty(120);
        SvgUtil::AddMetaString(markup, L"symbolAlign", align.empty() ? L"street" : align);
    } else if (!GetProperty(13).empty()) {
        SvgUtil::AddMetaString(markup, L"symbolAlign", L"wall");
        SvgUtil::AddMetaString(markup, L"symbolAlignInfo", GetProperty(13));
    }
    if (definition) {
        const int extra = SymbSvg::ToInt(GetProperty(26));
        if (extra != 0)
            SvgUtil::SetMetaInt(markup, L"rotateExtra", extra);
    }

    // Working copies of the parts (ids kept) and of the joints.
    kShapeColl work;
    // The export removes the projecting line and shifts the parts, so it works on a copy and
    // leaves the vehicle as it was.
    work.CopyFrom(parts);
    std::unique_ptr<kShape> projecting;
    if (projectionPartId != 0) {
        kShape* found = nullptr;
        if (work.Lookup(projectionPartId, found) && dynamic_cast<kLnWrap*>(found)) {
            // The line leaves the working parts in both cases, which keeps it out of the centring
            // and the content nodes. A definition writes this model line, while a placed symbol
            // writes a clone of the posed one.
            std::unique_ptr<kShape> removed(work.RemoveById(projectionPartId));
            if (definition) {
                projecting = std::move(removed);
            } else {
                kShape* posed = nullptr;
                if (posedParts.Lookup(projectionPartId, posed) && dynamic_cast<kLnWrap*>(posed)) {
                    projecting.reset(posed->Clone());
                    // The clone gets the model id back, because its joints are looked up by that
                    // id below.
                    if (projecting)
                        projecting->SetId(projectionPartId);
                }
            }
        }
    }
    ArticSvgJoints working;
    working.list.reserve(joints.size());
    for (const auto& j : joints)
        if (j)
            working.list.push_back(ArticSvgJoint{j->parentId, j->childId, j->modelPivot});
    // Each part's own turn: the sum of its rotation events in event order.
    std::unordered_map<int32_t, double> turns;
    for (const auto& e : poseEvents)
        if (auto* r = dynamic_cast<const kArticEvCR*>(e.get()); r && std::isfinite(r->angle))
            turns[r->partId] += r->angle;

    // Parts and pins are shifted together so that the body is centred on the origin. With bounds
    // from 0 to 6000 the centre is 3000, and a pin at 100 moves to -2900.
    const SPoint centre = ArticSvgCentre(ArticSvgUnion(work, 0));
    if (centre.x != 0 || centre.y != 0) {
        for (kShape* s : work.Shapes())
            if (s)
                s->Offset(-centre.x, -centre.y);
        for (ArticSvgJoint& j : working.list) {
            j.pin.x = ArticSvgClamp(int64_t(j.pin.x) - centre.x);
            j.pin.y = ArticSvgClamp(int64_t(j.pin.y) - centre.y);
        }
        // Only a definition's line is still in model coordinates and has to follow the shift; the
        // posed clone already lies in its final place.
        if (definition && projecting)
            projecting->Offset(-centre.x, -centre.y);
    }
    working.Index();
    Matrix core = SymbSvg::Identity();
    if (!definition) {
        // Undoes the centring before the placement acts: -2900 goes back to 100 and is then
        // placed. A definition keeps the identity.
        if (centre.x != 0 || centre.y != 0)
            core = SymbSvg::Translation(centre.x, centre.y);
        core = core * placement;
    }
    const bool placed = !SymbSvg::IsIdentity(core);

    markup.IntoElem();
    markup.AddElem(L"g");
    markup.SetAttrib(L"jqv-role", L"core");
    markup.SetAttrib(L"jqv-agent", L"articulatingCore");
    SvgUtil::SetMetaInt(markup, L"version", 1);
    markup.SetAttrib(L"stroke-width", 0);
    markup.SetAttrib(L"stroke-opacity", 0);
    markup.SetAttrib(L"fill", L"transparent");
    markup.SetAttrib(L"pointer-events", L"none");
    markup.IntoElem();
    // Parts flagged as projecting or left out of the bounds do not widen the core, although they
    // counted in the centring above.
    const WorldRect body = ArticSvgUnion(work, ArticFlag::ProjComp | ArticFlag::BBoxExclude);
    const cfRect coreRect(ArticSvgCentre(body), ArticSvgClamp(int64_t(body.right) - body.left),
                          ArticSvgClamp(int64_t(body.top) - body.bottom), 0.0);
    coreRect.Dgm_ExportSvg(writer, state, L"core");
    markup.OutOfElem();
    // Set after leaving the element, so the transform lands on the core group and not on the
    // rectangle inside it.
    if (placed)
        markup.SetAttrib(L"transform", SymbSvg::FormatMatrix(core));

    if (projecting) {
        const ArticSvgJoint* pin = working.Pin(projecting->GetId());
        // The line's node is written only when it has both a pin and a handle joint.
        if (pin && working.Handle(projecting->GetId())) {
            markup.AddElem(L"g");
            markup.SetAttrib(L"jqv-role", L"projection");
            markup.SetAttrib(L"jqv-agent", L"projectingNode");
            SvgUtil::SetMetaInt(markup, L"version", 1);
            markup.SetAttrib(L"jqv-key", projectionPartId);
            SvgUtil::AddMetaString(markup, L"ptPin", ArticSvgPoint(pin->pin));
            // The cast needs no test, since projecting is filled only after a check that the shape
            // is a line.
            const auto* projectingLine = static_cast<const kLnWrap*>(projecting.get());
            SvgUtil::AddMetaString(markup, L"ptHandle", ArticSvgPoint(projectingLine->Outline.GetEndPoint()));
            ArticSvgWriteNodeShape(writer, state, *projecting);
        }
    }

    markup.AddElem(L"g");
    markup.SetAttrib(L"jqv-role", L"content");
    markup.SetAttrib(L"jqv-agent", L"articulatingContent");
    SvgUtil::SetMetaInt(markup, L"version", 1);
    markup.IntoElem();
    for (kShape* part : work.Shapes()) {
        if (!part || ArticSvgIsLabelBox(*part))
            continue;
        markup.AddElem(L"g");
        markup.SetAttrib(L"jqv-agent", L"articulatingNode");
        SvgUtil::SetMetaInt(markup, L"version", 2);
        SvgUtil::SetMetaBool(markup, L"excludeFromControlRect", part->Qry_Flag(1, ArticFlag::BBoxExclude) != 0);
        markup.SetAttrib(L"jqv-key", part->GetId());
        const Matrix node = ArticSvgJointMetadata(markup, *this, *part, working, turns, core);
        // The nodes are siblings, not nested, so each matrix already holds the core matrix and the
        // turns of its ancestors. A definition gets the joint metadata but no transform.
        if (!definition && !SymbSvg::IsIdentity(node))
            markup.SetAttrib(L"transform", SymbSvg::FormatMatrix(node));
        ArticSvgWriteNodeShape(writer, state, *part);
    }
    markup.OutOfElem();

    ArticSvgLabel label;
    if (ArticSvgFindLabelBox(work, label)) {
        std::wstring sizing = label.sizing;
        // A projecting line forces shrinking whatever the flags say; without one, a Unit value in
        // property 21 forces full size.
        if (projecting)
            sizing = L"shrink";
        else if (SymbSvg::EqualsNoCase(GetProperty(21), L"Unit"))
            sizing = L"full";
        WorldRect scratch{};
        // A constrained box keeps the style's font height while the text shrinks into it.
        if (SvgUtil::AddTextBlock(writer, this, text, L"text", label.rect, label.angle, 1, false, scratch, L"", false,
                                  label.constrain != 0)) {
            // The text block wrote its own metadata, which is changed here to this symbol's rule
            // and sizing. The cursor is put back afterwards, because the next step out of the
            // element counts from the old position.
            markup.SavePos(L"kArtic-label");
            markup.ResetChildPos();
            if (markup.FindChildElem(L"metadata")) {
                markup.IntoElem();
                markup.RemoveAttrib(L"stxtRotRule");
                markup.SetAttrib(L"stxtAutoSize", sizing);
            }
            markup.RestorePos(L"kArtic-label");
        }
        // Back on the outer group, whose metadata repeats the box in the same centred coordinates
        // as the parts, in the order left, top, right, bottom.
        markup.OutOfElem();
        SvgUtil::AddMetadataElement(markup, L"ntxtPosition", L"4");
        SvgUtil::AddMetadataElement(markup, L"stxtRectangle",
                                    std::to_wstring(label.rect.left) + L"," + std::to_wstring(label.rect.top) + L"," +
                                        std::to_wstring(label.rect.right) + L"," + std::to_wstring(label.rect.bottom));
        SvgUtil::AddMetadataElement(markup, L"stxtRotRule", label.rule);
        SvgUtil::AddMetadataElement(markup, L"stxtAutoSize", sizing);
    } else {
        markup.OutOfElem();
        SvgUtil::AddMetadataElement(markup, L"ntxtPosition", L"0");
    }
}

void kArtic::AddMetricPaths(std::vector<std::wstring>& paths) const
{
    kShape::AddMetricPaths(paths);
    AddSourceFileMetricPath(paths);
}
