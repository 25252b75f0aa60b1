/*
 * Implements the parts of a drawing layer that need no device or mouse: storing and loading, list
 * editing, operations passed to the shapes, broadcasts and searches. Most calls run over the shape
 * manager's list or resolve an id through FindShape, and deeper id paths go on from shape to
 * shape. Shapes put in through the add and insert methods here first take the layer's style.
 * Knowledge about particular shape families comes from function objects held in function-local
 * statics, which the families install before the queries that use them; without them those queries
 * find nothing. Archive loading ends with repairs that depend on the layer's name.
 */
#include "drawing/layer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <cwchar>
#include <cwctype>
#include <limits>

#include "core/model_build.h"
#include "core/search_data.h"
#include "drawing/carried_shapes.h"
#include "core/vi_color.h"
#include "platform/archive/archive.h"
#include "platform/xml/xml_cursor.h"
#include "shapes/broadcast.h"
#include "shapes/figure.h"
#include "shapes/shape_path.h"
#include "shapes/shape_property_table.h"
#include "shapes/style_elements.h"
#include "shapes/text_style.h"

IMPLEMENT_SERIAL(kLayer, kShape, 1)

bool EqualsNoCase(const std::wstring& a, const std::wstring& b)
{
    // The equal length established here is what lets the loop index b with positions of a.
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::towlower(a[i]) != std::towlower(b[i]))
            return false;
    return true;
}

bool IsKindOfNamed(const kShape& shape, const char* className)
{
    // Looking the class up by name lets this code test for shapes of other families without
    // including their headers. A name that is not registered gives null and so counts as no match.
    const CRuntimeClass* cls = CRuntimeClass::FromName(className);
    return cls && shape.IsKindOf(cls);
}

namespace {
EvidenceLinkReader& LinkReader()
{
    // A function-local static is constructed on first use, so a family may install its reader
    // during static initialization, whatever order the source files start in.
    static EvidenceLinkReader reader;
    return reader;
}

int PropInt(const kShape& s, uint16_t id)
{
    // std::stoi throws on empty, non-numeric or out-of-range text, and all three read as 0 here.
    // Callers therefore cannot tell a missing property from a stored 0. Trailing text is ignored,
    // so "10x" reads as 10.
    try {
        return std::stoi(s.GetProperty(id));
    } catch (...) {
        return 0;
    }
}

// Rebuilds the key text without its last level: levels 3, 2, 1 give "3.2". A key of one level and
// an empty key both end as the key of an empty text, so all top-level rows share the same parent.
CRowKey ParentOf(const CRowKey& key)
{
    std::vector<int32_t> levels = key.Levels();
    if (!levels.empty())
        levels.pop_back();
    std::wstring text;
    for (size_t i = 0; i < levels.size(); ++i)
        text += (i ? L"." : L"") + std::to_wstring(levels[i]);
    return CRowKey(text);
}
}  // namespace

void SetEvidenceLinkReader(EvidenceLinkReader reader)
{
    // Replaces the earlier reader. Installing an empty one switches CollectEvidenceLinks off, as
    // it tests the reader before use.
    LinkReader() = std::move(reader);
}

const EvidenceLinkReader& GetEvidenceLinkReader()
{
    return LinkReader();
}

namespace {
std::vector<MeasurementPointFinder>& MeasurementFinders()
{
    static std::vector<MeasurementPointFinder> finders;
    return finders;
}
} // namespace

void AddMeasurementPointFinder(MeasurementPointFinder finder)
{
    // An empty std::function would throw when FindNearestMeasurementPoint calls it, so it is not
    // listed.
    if (finder)
        MeasurementFinders().push_back(std::move(finder));
}

void ClearMeasurementPointFinders() { MeasurementFinders().clear(); }

bool kLayer::FindNearestMeasurementPoint(const SPoint& point, SPoint& nearest) const
{
    bool found = false;
    double best = 0;
    for (const kShape* s : m_shapes.Shapes()) {
        for (const MeasurementPointFinder& finder : MeasurementFinders()) {
            SPoint candidate;
            if (!finder(*s, point, candidate))
                continue;
            // Squared distances order the candidates just as true distances do, so no square root
            // is needed. The found flag makes the first candidate win whatever its distance, since
            // best starts at 0.
            const double d = SPoint::DistanceSquared(point, candidate);
            if (!found || d < best) {
                found = true;
                best = d;
                nearest = candidate;
            }
            // The first finder that answers for a shape settles that shape, and later finders are
            // not asked. The order of installation therefore matters if two finders accept the
            // same shape.
            break;
        }
    }
    return found;
}

kLayer::~kLayer()
{
    // The tool shape and the rubber band go before the shapes they may refer to.
    m_tool.reset();
    m_band.reset();
}

kLayer& kLayer::CopyFrom(const kLayer& other)
{
    // Without this test, assigning a layer to itself would go on to end its own tool and rubber
    // band.
    if (&other == this)
        return *this;
    m_name = other.m_name;
    m_shapes = other.m_shapes;
    LayerFlags = other.LayerFlags;
    CopyAttributesFrom(other);
    ClearTool();
    m_band.reset();
    return *this;
}

kShape* kLayer::Clone() const
{
    auto* copy = new kLayer();
    copy->CopyFrom(*this);
    // The id is set here on the copy explicitly; CopyFrom itself has no step for it. The caller
    // owns the returned layer.
    copy->SetId(GetId());
    return copy;
}

kShape* kLayer::FindShape(int32_t id) const
{
    kShape* s = nullptr;
    return m_shapes.Lookup(id, s) ? s : nullptr;
}

void kLayer::ForwardOnPath(const std::vector<uint32_t>& path, size_t index, size_t end, kToolContext& context)
{
    // Here end is the index of the last path entry to use, not one past it. With path {7, 12, 3},
    // index 0 and end 2, shape 12 is selected and then receives the path with index 1. The second
    // test keeps path[index + 1] inside the vector.
    if (index + 1 > end || end >= path.size())
        return;
    kShape* s = FindShape(int32_t(path[index + 1]));
    if (!s)
        return;
    m_shapes.SelectShape(s, context);
    if (index + 1 < end)
        s->ForwardOnPath(path, index + 1, end, context);
}

// ---- archive ------------------------------------------------------------------------

void kLayer::SerializeBody(CArchive& ar)
{
    m_shapes.Serialize(ar);
}

void kLayer::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        // The stored order is schema byte, flag word, base shape data, shape list, name. The
        // loading half below must read in exactly this order, because the archive is a plain
        // sequence without field names.
        SerializeByte(ar, kSchema);
        SerializeOptionalUInt(ar, LayerFlags, kSchema, 2);
        kShape::Serialize(ar);
        SerializeBody(ar);
        ar.WriteString(m_name);
        return;
    }
    uint8_t schema = SerializeByte(ar, 0);
    // The schema read from the archive is passed on, not kSchema, so that the optional flag word
    // is handled according to the stored form.
    SerializeOptionalUInt(ar, LayerFlags, schema, 2);
    kShape::Serialize(ar);
    SerializeBody(ar);
    m_name = ar.ReadString();
    // Runs last because the repairs are chosen by m_name, which is the final item read, and they
    // change style and properties loaded before it.
    FixUpAfterLoad();
}

void kLayer::FixUpAfterLoad()
{
    // The library renames old satellite layers and leaves the program's form and symbol
    // layer repairs out.
    const bool library = ModelBuild::IsRenderingLibrary();
    if (library && EqualsNoCase(m_name, L"Sat Image"))
        m_name = L"Map";
    // The line colour repair of "Field Measurements" is the one repair that applies in both
    // builds. A layer just renamed to "Map" also leaves here.
    if (library && !EqualsNoCase(m_name, L"Field Measurements"))
        return;
    if (EqualsNoCase(m_name, L"Form Rows")) {
        FlagWord |= ShapeFlag::HideInFrmEditor | ShapeFlag::SuppressPrint;
    } else if (EqualsNoCase(m_name, L"Form Entry")) {
        GetStyle().ClearFill();
    } else if (EqualsNoCase(m_name, L"Field Measurements")) {
        viColor c;
        // Colour words hold red in the low byte, as the unpacking in Ntfy_Broadcast shows, so
        // 0xFF0000 is pure blue. Other line colours stay as they were loaded.
        if (GetStyle().GetLineColor(c) && c.GetColor() == 0xFF0000)
            GetStyle().SetLineColorRGB(0, 0);
    } else if (EqualsNoCase(m_name, L"Symbol")) {
        auto asInt = [this](uint16_t id) {
            try {
                return std::stoi(GetProperty(id));
            } catch (...) {
                return 0;
            }
        };
        // Values from 5 to 15 are kept. A missing or unreadable property reads as 0 and so falls
        // outside the range: property 116 then becomes 15 and property 117 becomes 10. A stored 20
        // is replaced in the same way.
        int handles = asInt(116);
        if (handles > 15 || handles < 5)
            SetProperty(116, L"15");
        int limits = asInt(117);
        if (limits < 5 || limits > 15)
            SetProperty(117, L"10");
    }
}

// ---- list operations ----------------------------------------------------------------

void kLayer::Ntfy_Activate(kShape* drawing, kToolContext& context)
{
    // Each shape gets its path: the drawing, this layer and its own id.
    kShapePath record(drawing ? drawing->GetId() : 0, {uint32_t(GetId()), 0u});
    for (kShape* s : m_shapes.Shapes()) {
        record.shapeId = s->GetId();
        s->InvalidateAt(record, context);
    }
}

void kLayer::Ntfy_Deactivate(kToolContext& context)
{
    ClearTool();
    m_band.reset();
    m_shapes.DeselectAll(context);
    for (kShape* s : m_shapes.Shapes())
        s->Invalidate(context);
}

kShape* kLayer::DetachShape(int32_t id, int32_t* nextId)
{
    return m_shapes.Detach(id, nextId);
}

kShape* kLayer::RemoveShape(int32_t id)
{
    // Ownership passes to the caller along with the returned shape; the formset branch of
    // Ntfy_Broadcast deletes what RemoveById gives it.
    return m_shapes.RemoveById(id);
}

bool kLayer::InsertShapeBefore(kShape* shape, int32_t beforeId)
{
    if (!shape)
        return false;
    // The style is inherited before the insertion is tried, so a shape refused for a duplicate id
    // goes back to the caller with the layer's style already applied.
    shape->InheritStyle(GetStyle());
    return m_shapes.InsertBeforeId(shape, beforeId);
}

int32_t kLayer::AddShape(kShape* shape, bool select)
{
    if (!shape)
        return 0;
    shape->InheritStyle(GetStyle());
    // The tail is the front of the drawing order. The id returned is the one the list gives the
    // shape, and a null shape answers 0.
    int32_t id = m_shapes.AddTail(shape);
    if (select)
        m_shapes.AddToSelection(shape);
    return id;
}

kShape* kShape::Duplicate(const SPoint& delta, kLayer& target) const
{
    kShape* clone = Clone();
    if (!clone)
        return nullptr;
    // The copy is moved before it is listed. Afterwards the target layer owns it, and the returned
    // pointer is for further changes, not for deleting.
    clone->Offset(delta.x, delta.y);
    target.AddShape(clone, false);
    return clone;
}

int32_t kLayer::AddShapeAtBack(kShape* shape, bool select)
{
    if (!shape)
        return 0;
    shape->InheritStyle(GetStyle());
    // The head of the list is drawn first, so the shape ends up behind all others.
    int32_t id = m_shapes.AddHead(shape);
    if (select)
        m_shapes.AddToSelection(shape);
    return id;
}

void kLayer::RecomputeMaxId()
{
    m_shapes.RecomputeMaxId();
}

// ---- shape operations ---------------------------------------------------------------

void kLayer::Transform(const Matrix& m)
{
    for (kShape* s : m_shapes.Shapes())
        s->Transform(m);
}

void kLayer::Offset(int32_t dx, int32_t dy)
{
    for (kShape* s : m_shapes.Shapes())
        s->Offset(dx, dy);
}

void kLayer::RotateAbout(double angle, const SPoint& centre)
{
    for (kShape* s : m_shapes.Shapes())
        s->RotateAbout(angle, centre);
}

void kLayer::MirrorAboutVertical(int32_t x)
{
    for (kShape* s : m_shapes.Shapes())
        s->MirrorAboutVertical(x);
}

void kLayer::MirrorAboutHorizontal(int32_t y)
{
    for (kShape* s : m_shapes.Shapes())
        s->MirrorAboutHorizontal(y);
}

void kLayer::Scale(double factor)
{
    // The layer's own line weight rounds its halves away from zero (the style elements
    // scale by their own rules).
    kStyle& style = GetStyle();
    // Saved first because style.Scale changes the weight with its own rounding; the value computed
    // from this copy then replaces that result.
    const uint16_t weight = style.LineWeightLu;
    style.Scale(factor);
    if (weight != 0 && (style.IncludeBits & 1)) {
        // With weight 5 and factor 0.5 the product 2.5 becomes 3. The clamp keeps the result
        // within 16 bits, so a product of 70000 ends as 65535 and does not wrap around. A weight
        // of 0 stays out of this step.
        const double w = std::round(factor * weight);
        style.LineWeightLu = uint16_t(std::clamp(w, 0.0, 65535.0));
    }
    for (kShape* s : m_shapes.Shapes())
        s->Scale(factor);
    // Comes after the layer's style and the shapes have been scaled, so that the shapes inherit
    // the final line weight.
    RefreshChildStyles();
}

void kLayer::ClearHandles()
{
    kShape::ClearHandles();
    for (kShape* s : m_shapes.Shapes())
        s->ClearHandles();
}

void kLayer::ReleaseTransient()
{
    kShape::ReleaseTransient();
    for (kShape* s : m_shapes.Shapes())
        s->ReleaseTransient();
}

void kLayer::RefreshChildStyles()
{
    for (kShape* s : m_shapes.Shapes())
        s->InheritStyle(GetStyle());
    // Empty in this class; derived layers override it to react once the styles of all shapes are
    // up to date.
    Ntfy_Refresh();
}

void kLayer::InheritStyle(const kStyle& parent)
{
    // The shapes inherit the layer's own settings laid over the parent's, so that what
    // the layer leaves unset still comes from the parent.
    kStyle merged;
    parent.CopyTo(merged);
    merged.LayOwnOver(GetStyle());
    // The merged style is complete before this step, so it was built from the layer's settings as
    // they stood before the layer itself inherited.
    GetStyle().InheritFrom(parent);
    for (kShape* s : m_shapes.Shapes())
        s->InheritStyle(merged);
    Ntfy_Refresh();
}

kShape* kLayer::FindByPath(const std::vector<uint32_t>& path, size_t index, size_t end)
{
    // Unlike in ForwardOnPath, path[index] names a child here and end is one past the last entry.
    // With path {7, 12}, index 1 and end 2, shape 12 is looked up and called with index 2, where
    // it answers itself. An unknown id or a path shorter than end gives null.
    if (index == end)
        return this;
    if (index >= path.size())
        return nullptr;
    kShape* s = FindShape(int32_t(path[index]));
    return s ? s->FindByPath(path, index + 1, end) : nullptr;
}

void kLayer::Qry_EditableProperties(const std::wstring& category, std::vector<uint16_t>& ids,
                                    std::vector<std::pair<uint32_t, uint32_t>>& flags) const
{
    (void)category;
    // Both results are appended to what the caller's vectors hold. Each flag entry is a pair of
    // group and mask, in the grouping that Qry_Flag uses, and the three entries at the end apply
    // whatever the layer is called.
    if (EqualsNoCase(m_name, L"Symbol")) {
        for (uint16_t id : {17, 1, 2, 23, 24, 3, 21, 22, 20, 4, 10, 70, 71, 511, 13, 120, 26, 14, 25, 11, 57, 9,
                            116, 117, 1901, 1908})
            ids.push_back(id);
        flags.insert(flags.end(), {{1, 0x4}, {1, 0x8}, {5, 0x4}, {5, 0x1}, {5, 0x2}, {5, 0x10}, {1, 0x400},
                                   {1, 0x100000}, {1, 0x80000}});
    } else if (EqualsNoCase(m_name, L"Drag Image")) {
        ids.push_back(26);
        flags.push_back({1, 0x4});
    } else if (EqualsNoCase(m_name, L"Streets")) {
        flags.push_back({3, 0x1});
    }
    flags.insert(flags.end(), {{1, 0x800000}, {1, 0x4000000}, {1, 0x2000}});
}

uint32_t kLayer::Qry_Flag(uint32_t group, uint32_t mask) const
{
    switch (group) {
    case 1:
        return FlagWord & mask;
    case 3:
        return LayerFlags & mask;
    case 5: {
        uint32_t v = 0;
        try {
            // Group 5 lives as decimal text in property 96. Exec_FlagSet stores it as a signed
            // int, so a word with bit 31 set is negative, and the cast restores the bits: -1 reads
            // back as 0xFFFFFFFF. Missing or unreadable text leaves v at 0.
            v = uint32_t(std::stol(GetProperty(96)));
        } catch (...) {
        }
        return v & mask;
    }
    default:
        return 0;
    }
}

void kLayer::Exec_FlagSet(uint32_t group, uint32_t mask, bool on)
{
    // With word 0101 and mask 0011 in binary, switching on gives 0111 and switching off gives
    // 0100; bits outside the mask are kept.
    auto apply = [&](uint32_t& w) { w = on ? (w | mask) : (w & ~mask); };
    switch (group) {
    case 1:
        apply(FlagWord);
        break;
    case 3:
        apply(LayerFlags);
        break;
    case 5: {
        // Read with a full mask because the whole word is written back; a narrower mask would
        // clear the other flags of the group.
        uint32_t v = Qry_Flag(5, 0xFFFFFFFFu);
        apply(v);
        SetPropertyInt(96, int(v));
        break;
    }
    default:
        break;
    }
}

int32_t kLayer::Qry_FlagGroup(uint32_t** word)
{
    // The pointer leads straight into this layer, so writing through it changes LayerFlags and it
    // must not be kept beyond the layer's life.
    if (word)
        *word = &LayerFlags;
    return 3;
}

void kLayer::Ntfy_Broadcast(const std::wstring& code, const std::wstring& argument, kBroadcastResources& record)
{
    if (code == BroadcastCode::SymbColorInherit) {
        if (!EqualsNoCase(m_name, L"Symbol"))
            return;
        viColor fill;
        // The shapes receive this broadcast only from a "Symbol" layer with an actual fill colour.
        // The earlier returns leave the record untouched.
        if (!GetStyle().GetFillColor(fill))
            return;
        int32_t c = fill.GetColor();
        if (c == viColor::kNone || c == viColor::kNotSet)
            return;
        wchar_t text[16];
        // The low byte comes first, so 0x112233 is sent as "#332211". This text replaces the
        // caller's argument for the shapes. Seven characters and the terminator fit well within
        // the 16.
        std::swprintf(text, 16, L"#%02X%02X%02X", c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
        record.layer = this;
        for (kShape* s : m_shapes.Shapes())
            s->Ntfy_Broadcast(code, text, record);
        record.layer = nullptr;
        return;
    }
    kShape::Ntfy_Broadcast(code, argument, record);
    // The shapes report their briefing entries with their rows linked and numbered
    // under one root.
    if (code == BroadcastCode::BriefingItemsGet)
        PrepareBriefingRows();
    // Cleared afterwards: a symbol holding layers puts its own owner back.
    record.layer = this;
    for (kShape* s : m_shapes.Shapes())
        s->Ntfy_Broadcast(code, argument, record);
    record.layer = nullptr;
    if (code == BroadcastCode::FormsetPreSav) {
        auto* drawing = dynamic_cast<kShape*>(record.drawing);
        WorldRect b = GetBounds();
        // World y grows upward, so top minus bottom is the height. The layer's text element is
        // removed when both sides are below 1, which an empty layer meets, unless property 82 of
        // the drawing is "1" or the record carries no drawing.
        if (drawing && drawing->GetProperty(82) != L"1" && b.right - b.left < 1 && b.top - b.bottom < 1)
            if (const CRuntimeClass* text = CRuntimeClass::FromName("ksText"))
                GetStyle().RemoveElement(text);
    } else if (code == BroadcastCode::FormsetEdPreactivate) {
        std::vector<kShape*> rows;
        // The rows are gathered into their own vector first, because removing shapes while walking
        // the list would disturb the walk. They go only after having received the broadcast
        // themselves.
        GetFormRows(rows);
        for (kShape* row : rows)
            delete m_shapes.RemoveById(row->GetId());
        // The largest id may have belonged to a row just deleted. If shapes 1 to 3 remain after
        // rows 8 and 9 go, the maximum falls back to 3.
        RecomputeMaxId();
    }
}

// ---- queries ------------------------------------------------------------------------

namespace {

CarriedLinePoints& CarriedLinePointsReader()
{
    static CarriedLinePoints reader;
    return reader;
}

} // namespace

void SetCarriedLinePoints(CarriedLinePoints reader)
{
    CarriedLinePointsReader() = std::move(reader);
}

bool LineLiesOnShape(const kShape& line, const kShape& carrier, int tolerance)
{
    std::array<SPoint, 5> points;
    // Without a reader, or when the reader does not accept the line, the points are not usable and
    // the line counts as not lying on the carrier.
    if (!CarriedLinePointsReader() || !CarriedLinePointsReader()(line, points))
        return false;
    // Sampling stops once three points have counted.
    int hits = 0;
    for (const SPoint& p : points)
        if (carrier.HitTest(p, tolerance) && ++hits == 3)
            return true;
    return false;
}

void kLayer::CollectShapesInside(const kShape* shape, int tolerance, std::vector<kShape*>& out) const
{
    if (!shape)
        return;
    for (kShape* s : m_shapes.Shapes()) {
        if (s == shape)
            continue;
        if (s->Qry_AsLineWrapConst()) {
            if (LineLiesOnShape(*s, *shape, tolerance))
                out.push_back(s);
            // A line is judged by its sampled points alone; one that fails must not reach the
            // centre test below.
            continue;
        }
        // Halved in 64 bits: a box across most of the coordinate range is wider than 32 bits hold.
        const WorldRect b = s->GetBounds();
        // From -2000000000 to 2000000000 the width is 4000000000, which needs 64 bits; half of it
        // added to the left edge gives 0. An odd width is cut toward the left, so 0 to 5 gives 2.
        const SPoint centre(int32_t(b.left + (int64_t(b.right) - b.left) / 2),
                            int32_t(b.bottom + (int64_t(b.top) - b.bottom) / 2));
        if (shape->HitTest(centre, tolerance))
            out.push_back(s);
    }
}

void kLayer::FindShapesByProperty(uint16_t id, const std::wstring& value, std::vector<kShape*>& out) const
{
    for (kShape* s : m_shapes.Shapes())
        if (s->GetProperty(id) == value)
            out.push_back(s);
}

kShape* kLayer::FindShapeByName(const std::wstring& name) const
{
    for (kShape* s : m_shapes.Shapes())
        if (EqualsNoCase(s->GetProperty(17), name))
            return s;
    return nullptr;
}

bool kLayer::CollectIds(std::vector<uint32_t>& ids) const
{
    const std::vector<int32_t>& sel = m_shapes.Selection();
    if (sel.size() != 1)
        return false;
    kShape* s = FindShape(sel[0]);
    if (!s)
        return false;
    // Written only once the single selected shape has been found, so a false answer leaves ids
    // unchanged.
    ids.push_back(uint32_t(GetId()));
    s->CollectIds(ids);
    return true;
}

bool kLayer::GetSelectionBounds(WorldRect& r) const
{
    const std::vector<int32_t>& sel = m_shapes.Selection();
    if (sel.empty())
        return false;
    // From here on the answer is true, even if no selected id can be found in the list; r is then
    // the empty rectangle.
    r = WorldRect{};
    for (int32_t id : sel) {
        kShape* s = FindShape(id);
        if (!s)
            continue;
        WorldRect b = s->GetBounds();
        if (r.IsEmpty()) {
            r = b;
            continue;
        }
        // World y grows upward, so bottom takes the minimum and top the maximum. Left 0, bottom 0,
        // right 10, top 5 united with 8, -2, 20, 3 gives 0, -2, 20, 5.
        r.left = std::min(r.left, b.left);
        r.bottom = std::min(r.bottom, b.bottom);
        r.right = std::max(r.right, b.right);
        r.top = std::max(r.top, b.top);
    }
    return true;
}

std::unique_ptr<kMultShapePath> kLayer::GetSelectionPaths() const
{
    auto out = std::make_unique<kMultShapePath>();
    for (int32_t id : m_shapes.Selection())
        if (kShape* s = FindShape(id)) {
            std::vector<uint32_t> path{uint32_t(GetId())};
            s->CollectIds(path);
            out->AddPath(path);
        }
    return out;
}

kShape* kLayer::FindFormItemByName(const std::wstring& name, bool alsoSaved) const
{
    // The whole list is searched for the current name before any saved name is looked at, so a
    // current name late in the list wins over a saved one early in it.
    for (uint16_t id : {uint16_t(17), uint16_t(34481)}) {
        if (id == 34481 && !alsoSaved)
            break;
        for (kShape* s : m_shapes.Shapes())
            if (IsKindOfNamed(*s, "formItem") && EqualsNoCase(s->GetProperty(id), name))
                return s;
    }
    return nullptr;
}

void kLayer::CollectEvidenceLinks(int32_t sceneId,
                                  std::vector<std::pair<std::wstring, std::array<int32_t, 4>>>& links) const
{
    if (!LinkReader())
        return;
    for (kShape* s : m_shapes.Shapes()) {
        int kind = 0;
        std::wstring text;
        if (LinkReader()(*s, kind, text) && kind == 2 && !text.empty())
            links.push_back({text, {sceneId, GetId(), s->GetId(), 0}});
    }
}

void kLayer::GetFormRows(std::vector<kShape*>& rows) const
{
    // Swapping with a temporary replaces the old contents and also gives back their memory, which
    // clear() would keep.
    std::vector<kShape*>().swap(rows);
    for (kShape* s : m_shapes.Shapes())
        if (IsKindOfNamed(*s, "fiFormRow"))
            rows.push_back(s);
}

void kLayer::GetFormRowsAndItems(std::vector<kShape*>& rows, std::vector<kShape*>& items) const
{
    rows.clear();
    items.clear();
    for (kShape* s : m_shapes.Shapes()) {
        if (IsKindOfNamed(*s, "fiFormRow"))
            rows.push_back(s);
        else if (IsKindOfNamed(*s, "formItem"))
            items.push_back(s);
    }
}

kShape* kLayer::FindRowByKey(const CRowKey& key) const
{
    std::wstring text = key.Format();
    // The key is compared as text in the form Format() produces. A row whose property 508 spells
    // the same key differently is not found here, while the IsSameKey comparisons below work on
    // parsed keys.
    for (kShape* s : m_shapes.Shapes())
        if (IsKindOfNamed(*s, "fiFormRow") && s->GetProperty(508) == text)
            return s;
    return nullptr;
}

kShape* kLayer::FindRepeatingRowForKey(const CRowKey& key) const
{
    kShape* row = FindRowByKey(key);
    if (!row)
        return nullptr;
    if (PropInt(*row, 1901) == 10)
        return row;
    int affinity = PropInt(*row, 1908);
    // Property 1908 decides where to look: 10, 20 and 30 search later rows, 40 and 50 earlier
    // ones, and other values end the search with null.
    int step = (affinity == 10 || affinity == 20 || affinity == 30) ? 1 : (affinity == 40 || affinity == 50) ? -1 : 0;
    if (step == 0)
        return nullptr;
    std::vector<kShape*> rows;
    GetFormRows(rows);
    auto at = std::find(rows.begin(), rows.end(), row);
    CRowKey parent = ParentOf(key);
    // The index is signed so that a backward walk can reach -1 and stop. For key 2.3 with 1908 at
    // 40, the walk goes toward the head until a row has 10 in property 1901 and a key directly
    // below 2. The starting row is always found, as both lookups use the same list and class.
    for (long i = long(at - rows.begin()) + step; i >= 0 && i < long(rows.size()); i += step) {
        kShape* r = rows[size_t(i)];
        if (PropInt(*r, 1901) == 10 && ParentOf(CRowKey(r->GetProperty(508))).IsSameKey(parent))
            return r;
    }
    return nullptr;
}

void kLayer::FilterRowsByParentKey(const CRowKey& parentKey, const CRowKey& templateKey,
                                   const std::vector<kShape*>& rows, std::vector<kShape*>& out)
{
    // An empty template key returns before the clear, so out keeps whatever it held.
    if (templateKey.IsEmpty())
        return;
    // rows and out must be different vectors, since clearing out would otherwise empty the input.
    out.clear();
    for (kShape* r : rows)
        if (PropInt(*r, 1901) == 10 && CRowKey(r->GetProperty(34972)).IsSameKey(templateKey) &&
            ParentOf(CRowKey(r->GetProperty(508))).IsSameKey(parentKey))
            out.push_back(r);
}

int kLayer::AssignShapesToRows(const std::vector<kShape*>& rows)
{
    // Works on a copy because MoveBefore reorders the list during the loops.
    std::vector<kShape*> shapes(m_shapes.Shapes().begin(), m_shapes.Shapes().end());
    for (kShape* row : rows) {
        int32_t anchor = row->GetId();
        WorldRect rb = row->GetBounds();
        for (kShape* s : shapes) {
            s->SetProperty(509, L"");
            if (IsKindOfNamed(*s, "fiFormRow"))
                continue;
            WorldRect b = s->GetBounds();
            SPoint c(b.left + (b.right - b.left) / 2, b.bottom + (b.top - b.bottom) / 2);
            // Edges count as inside. A shape whose centre lies on the edge shared by two rows
            // matches both, and the later row's key is the one that stays in property 508.
            if (c.x < rb.left || c.x > rb.right || c.y > rb.top || c.y < rb.bottom)
                continue;
            s->SetProperty(508, row->GetProperty(508));
            m_shapes.MoveBefore(s->GetId(), anchor);
            // The shape just moved becomes the next anchor, so the following match goes before it
            // and not directly before the row.
            anchor = s->GetId();
        }
    }
    for (kShape* s : shapes)
        s->SaveFormsetValues();
    // Counts every listed shape, not just those that fell into a row; the number of rows is used
    // only for an empty layer.
    return shapes.empty() ? int(rows.size()) : int(shapes.size());
}

int32_t kLayer::CollectTextMatch(kSearchData& data, const std::wstring& prefix)
{
    int32_t hits = 0;
    for (kShape* s : m_shapes.Shapes())
        hits += s->CollectTextMatch(data, prefix);
    return hits;
}

void kLayer::SelectPath(const std::vector<uint32_t>& path, size_t level, kToolContext& context)
{
    if (level + 1 >= path.size())
        return;
    const int32_t id = int32_t(path[level + 1]);
    m_shapes.SelectById(id, context);
    // With path {7, 12, 3} and level 0, shape 12 is selected here and then selects 3 at level 1. A
    // path ending at 12 stops after the selection.
    if (level + 2 < path.size())
        if (kShape* s = FindShape(id))
            s->SelectPath(path, level + 1, context);
}

void kLayer::XmlExchange(XmlCursor& xml, void* context, bool storing)
{
    kShape::XmlExchange(xml, context, storing);
    // On success the cursor stands inside "LayerCore", so both the storing and the loading half
    // have to step out of it at their end.
    if (!XmlEnterWrapper(xml, L"LayerCore", storing))
        return;
    if (storing) {
        xml.AddElem(L"Version", L"3");
        xml.AddElem(L"Name", m_name);
        xml.AddElem(L"Flags", std::to_wstring(LayerFlags));
        xml.AddElem(L"ShapeList");
        xml.SetAttrib(L"MaxShapeId", m_shapes.GetMaxId());
        xml.IntoElem();
        for (kShape* s : m_shapes.Shapes()) {
            xml.AddElem(L"Shape");
            xml.IntoElem();
            const char* cls = s->GetRuntimeClass()->m_lpszClassName;
            // Each shape is stored as Shape, then an element named after its runtime class, then
            // its own data. Loading creates the object from that element name, so renaming a class
            // breaks stored documents.
            xml.AddElem(std::wstring(cls, cls + std::strlen(cls)));
            xml.IntoElem();
            s->XmlExchange(xml, context, true);
            xml.OutOfElem();
            xml.OutOfElem();
        }
        xml.OutOfElem();
        xml.OutOfElem();
        return;
    }
    // The search is set back before each field, so the order of the elements in the document does
    // not matter.
    xml.ResetMainPos();
    m_name = xml.FindElem(L"Name") ? xml.GetData() : std::wstring();
    xml.ResetMainPos();
    LayerFlags = xml.FindElem(L"Flags") ? uint32_t(std::wcstoul(xml.GetData().c_str(), nullptr, 10)) : 0;
    // Loading replaces the list. The old shapes have to go before the ids are read, or they would
    // clash with the new ones.
    m_shapes.DeleteAll();
    xml.ResetMainPos();
    if (xml.FindElem(L"ShapeList")) {
        // The largest id the list had; a negative one counts as none.
        m_shapes.SetMaxId(int32_t(std::clamp<long>(std::wcstol(xml.GetAttrib(L"MaxShapeId").c_str(), nullptr, 10), 0,
                                                     std::numeric_limits<int32_t>::max())));
        if (xml.IntoElem()) {
            while (xml.FindElem(L"Shape")) {
                if (!xml.IntoElem())
                    continue;
                if (xml.FindElem()) {
                    // Only creatable shape kinds that are no layers themselves.
                    const std::wstring tag = xml.GetTagName();
                    // The name is narrowed to char for the class lookup, which would turn other
                    // characters into different ones.
                    const bool ascii = std::all_of(tag.begin(), tag.end(), [](wchar_t c) { return c > 0 && c < 0x80; });
                    const CRuntimeClass* cls =
                        ascii ? CRuntimeClass::FromName(std::string(tag.begin(), tag.end())) : nullptr;
                    std::unique_ptr<CObject> obj(cls && cls->IsDerivedFrom(RUNTIME_CLASS(kShape)) &&
                                                         !cls->IsDerivedFrom(RUNTIME_CLASS(kLayer))
                                                     ? cls->CreateObject()
                                                     : nullptr);
                    if (auto* shape = dynamic_cast<kShape*>(obj.get()); shape && xml.IntoElem()) {
                        shape->XmlExchange(xml, context, false);
                        xml.OutOfElem();
                        // The dynamic_cast above has shown that the object is a shape, so
                        // ownership can move to a kShape pointer. An object that fails the test is
                        // deleted by obj.
                        std::unique_ptr<kShape> owned(static_cast<kShape*>(obj.release()));
                        AddReadShape(std::move(owned));
                    }
                }
                xml.OutOfElem();
            }
            xml.OutOfElem();
        }
    }
    xml.OutOfElem();
}

void kLayer::AddReadShape(std::unique_ptr<kShape> shape)
{
    // In document order to the front: a shape keeps its id (one already listed is
    // dropped); one without an id (or a negative one) gets a new id.
    if (shape->GetId() <= 0) {
        const int32_t top = std::max(m_shapes.GetMaxId(), 0);
        // With a stored maximum of 40 the shape gets 41. When the maximum is already the largest
        // int32_t, adding 1 would overflow, so the search for a free id starts again at 1.
        int32_t id = top < std::numeric_limits<int32_t>::max() ? top + 1 : 1;
        while (m_shapes.Exists(id))
            ++id;
        shape->SetId(id);
    }
    // Ownership is given up only after the list has taken the shape; a refused duplicate is
    // deleted when the unique_ptr goes out of scope.
    if (InsertShapeBefore(shape.get(), 0))
        shape.release();
}

namespace {
kLayer::NavItemPartsFn& NavParts()
{
    static kLayer::NavItemPartsFn parts;
    return parts;
}
} // namespace

void kLayer::SetNavItemParts(NavItemPartsFn parts) { NavParts() = std::move(parts); }

void kLayer::CollectToolTips(std::vector<kIconToolTip>& tips) const
{
    if (!NavParts())
        return;
    for (kShape* s : m_shapes.Shapes()) {
        if (!IsKindOfNamed(*s, "kNavItem"))
            continue;
        std::vector<const kShape*> parts;
        NavParts()(*s, parts);
        for (const kShape* p : parts) {
            if (!(p->FlagWord & 0x100))
                continue;
            std::wstring text = p->GetText();
            if (text.empty())
                continue;
            tips.push_back({std::move(text), p->GetBounds(), p->GetId()});
            // One tip per item is enough. A marked part with empty text does not end the search,
            // so a later part can still supply the tip.
            break;
        }
    }
}

kResult kLayer::Exec_TextSet(kDrawingServices* drawing, const std::wstring& itemName, const std::wstring& value)
{
    kShape* item = nullptr;
    // An empty name would match any unnamed shape, so it goes straight to the failure message. The
    // comparison is exact, unlike the one in FindShapeByName.
    if (!itemName.empty()) {
        // Back to front: of two items of that name the back-most takes the text.
        for (kShape* s : m_shapes.Shapes())
            if (s->GetProperty(17) == itemName) {
                item = s;
                break;
            }
    }
    if (!item) {
        kResult r = KRESULT(0);
        r.AddMessage(5220, true).ReplaceArg(itemName, 1).ReplaceArg(m_name, 2);
        return r;
    }
    auto* text = dynamic_cast<ksText*>(item->GetStyle().FindText());
    if (!text && drawing) {
        LOGFONTW font;
        InitDefaultLogFont(font);
        uint8_t horizontal = 1, vertical = 1;
        const std::vector<uint32_t> path{uint32_t(GetId()), uint32_t(item->GetId())};
        // The new element starts from the default font and alignments of 1. Each of the three is
        // replaced only if its bit shows that the style in force sets it: 0x4 horizontal, 0x8
        // vertical, 0x10 font.
        if (const ksText* inForce = drawing->GetEffectiveTextStyle(path)) {
            if (inForce->IncludeBits & 0x4)
                horizontal = inForce->AlignHorz;
            if (inForce->IncludeBits & 0x8)
                vertical = inForce->AlignVert;
            if (inForce->IncludeBits & 0x10)
                font = inForce->Font;
        }
        auto fresh = std::make_unique<ksText>(font, horizontal, vertical);
        // The plain pointer is taken before the move; afterwards the item's style owns the
        // element, and text is used to fill it.
        text = fresh.get();
        item->GetStyle().InsertAfter(std::move(fresh));
    }
    // Reached when the shape has no text element and no drawing services were given to derive one
    // from.
    if (!text) {
        kResult r = KRESULT(0);
        r.AddMessage(5219, true).ReplaceArg(itemName, 1).ReplaceArg(m_name, 2);
        return r;
    }
    // Setting the same text again keeps the computed layout and still reports success.
    if (text->TheText != value) {
        text->SetText(value);
        text->InvalidateLayout();
    }
    return kResult(1);
}

void kLayer::AddRows(const std::vector<kShape*>& rows)
{
    for (kShape* row : rows) {
        // Null entries are skipped; the others belong to the layer from here on, and the caller's
        // vector must not be used to delete them.
        if (!row)
            continue;
        row->InheritStyle(GetStyle());
        m_shapes.AddTail(row);
    }
}
