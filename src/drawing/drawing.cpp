/*
 * Implements a scene: a list of layers with a scale, a style, an optional SVG text and an icon,
 * together with its archive form. Stored layers stay a packed block until Layers() or another
 * accessor needs them; data that does not inflate is kept as bytes and stored back as read.
 * Queries run from drawing to layer to shape, often along a path of ids. Behaviour for streets,
 * lines, symbols and markers comes through hooks set from outside, which may be unset. Code that
 * reads m_layers directly relies on an earlier UnpackLayers.
 */
#include "drawing/drawing.h"

#include "core/model_build.h"
#include "core/search_data.h"
#include "core/settings_mgr.h"
#include "core/svg_diagram_view.h"
#include "drawing/prt_settings_drawing.h"
#include "drawing/workbook.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cwchar>
#include <cwctype>

#include "core/log.h"
#include "core/res_string.h"
#include "core/text_util.h"
#include "core/vi_color.h"
#include "platform/archive/archive.h"
#include "platform/win32/unicode.h"
#include "platform/xml/xml_cursor.h"
#include "shapes/broadcast.h"
#include "shapes/drawing_context.h"
#include "shapes/shape_property_table.h"
#include "shapes/symbol_ring.h"
#include "shapes/text_style.h"

IMPLEMENT_SERIAL(kDrawing, kShape, 1)

namespace {

// Layer lists read through their own archives nest (a drawing shape inside a layer);
// the count of such archives open on this thread is bounded like object nesting.
thread_local int t_listArchives = 0;
constexpr int kMaxListArchives = 4;
// deflate never expands more than 1032:1; a claimed raw size above that is a lie.
constexpr uint64_t kMaxInflateRatio = 1032;
constexpr uint64_t kMaxRawBlock = uint64_t(1) << 31;

// Street options of the recalculation after a copy or a turn: the program keeps the
// legacy intersection rule, the rendering library passes none.
std::map<std::wstring, std::wstring> CopyRecalcOptions()
{
    if (ModelBuild::IsRenderingLibrary())
        return {};
    return {{L"legacyIsect", L"true"}};
}

// A static inside a function is built on first use, so the hook can be set even while other static
// objects are still being initialised. The other hooks further down follow the same pattern.
std::function<void(const kDrawing&)>& DamageReporter()
{
    static std::function<void(const kDrawing&)> reporter;
    return reporter;
}

struct ListArchiveScope {
    ListArchiveScope()
    {
        // The check comes before the count goes up: a constructor that throws gets no destructor
        // call, so the counter stays right.
        if (t_listArchives >= kMaxListArchives)
            throw ArchiveException(ArchiveException::tooDeep, "layer lists nested too deep");
        ++t_listArchives;
    }
    ~ListArchiveScope() { --t_listArchives; }
};

std::wstring Utf16Text(std::span<const uint8_t> bytes)
{
    // The mask drops an odd last byte, since a UTF-16 unit takes two: 7 bytes are read as 6.
    return Unicode::FromUtf16LEBytes(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size() & ~size_t(1)));
}

}  // namespace

bool DeflateBytes(const uint8_t* data, size_t n, std::vector<uint8_t>& out, int* code)
{
    // compressBound gives the size of the worst case, so compress has room enough for data that
    // does not shrink; the buffer is then cut to what was used.
    uLongf len = compressBound(uLong(n));
    out.resize(len);
    const int rc = compress(out.data(), &len, data, uLong(n));
    if (code)
        *code = rc;
    if (rc != Z_OK)
        return false;
    out.resize(len);
    return true;
}

bool InflateBytes(const uint8_t* data, size_t n, size_t rawSize, std::vector<uint8_t>& out, int* code)
{
    int rc = Z_DATA_ERROR;
    // The claimed size is checked before memory is taken for it, so a damaged size field cannot
    // ask for gigabytes. Ten packed bytes may claim at most 10 * 1032 + 64 = 10384 raw bytes.
    if (rawSize != 0 && rawSize <= kMaxRawBlock && rawSize <= uint64_t(n) * kMaxInflateRatio + 64) {
        out.resize(rawSize);
        uLongf len = uLongf(rawSize);
        rc = uncompress(out.data(), &len, data, uLong(n));
        // A whole stream that fills less than the raw size gives what it holds.
        if (rc == Z_OK)
            out.resize(len);
    }
    if (code)
        *code = rc;
    if (rc != Z_OK) {
        out.clear();
        return false;
    }
    return true;
}

// A dry run of InflateBytes: it decides whether the block would inflate while writing into one
// small buffer that is used over and over, so the raw data is never held in memory. The size
// limits are the same, plus one for the 32-bit input counter of zlib.
bool InflatesWithin(const uint8_t* data, size_t n, size_t rawSize)
{
    if (rawSize == 0 || rawSize > kMaxRawBlock || rawSize > uint64_t(n) * kMaxInflateRatio + 64 || n > UINT32_MAX)
        return false;
    z_stream z{};
    if (inflateInit(&z) != Z_OK)
        return false;
    z.next_in = const_cast<Bytef*>(data);
    z.avail_in = uInt(n);
    uint8_t sink[16384];
    size_t total = 0;
    int rc;
    do {
        z.next_out = sink;
        z.avail_out = sizeof sink;
        // A block that is cut off makes inflate return Z_BUF_ERROR once it can make no progress,
        // which ends the loop. Nothing but Z_STREAM_END counts as success.
        rc = inflate(&z, Z_NO_FLUSH);
        total += sizeof sink - z.avail_out;
        // More than the raw size does not fit the buffer uncompress is given.
        if (total > rawSize)
            rc = Z_BUF_ERROR;
    } while (rc == Z_OK);
    inflateEnd(&z);
    return rc == Z_STREAM_END;
}

// ---- layer list ---------------------------------------------------------------------

void kLayerList::SerializeInPlace(CArchive& ar)
{
    if (ar.IsStoring()) {
        StoreObjects(ar, m_shapes);
        ar << m_maxId;
        return;
    }
    DeleteAll();
    // The layers are read into a local owner first. If the archive throws halfway, those already
    // read are freed and the list stays empty.
    OwnedObArray<kLayer> loaded;
    LoadObjects<kLayer>(ar, loaded);
    int32_t maxId = ar.ReadValue<int32_t>();
    for (auto& l : loaded) {
        // The highest id is raised by the layers themselves as well as by the stored number, so a
        // new layer cannot get an id in use even when the stored number is too low.
        RaiseMaxId(l->GetId());
        Link(m_shapes.end(), l.release());
    }
    RaiseMaxId(maxId);
}

// ---- construction -------------------------------------------------------------------

kDrawing::kDrawing(std::wstring name, const DgmScale& scale) : m_scale(scale)
{
    ApplyDefaultStyle();
    SetName(name);
}

kDrawing::kDrawing(const kDrawing& other) : kDrawing()
{
    CopyFrom(other);
}

kDrawing::~kDrawing()
{
    // Released by hand in this order, so that it does not hang on the order in which the class
    // declares its members.
    m_icon.reset();
    m_formHelper.reset();
    m_formIndex.reset();
}

void kDrawing::ApplyDefaultStyle()
{
    kStyle& st = GetStyle();
    st.SetLinePattern(0);
    st.SetLineWeight(0);
    st.SetLineColorRGB(0, 0);
    st.SetFillColorRGB(0xFFFFFF, 1, 0);
    st.SetFillBackColorRGB(0, 0);
    st.SetBkMode(1);
    st.SetRop2(13);
    LOGFONTW font{};
    font.lfHeight = -200;
    font.lfCharSet = 1;
    // [Fonts] TextTypeFace, else the shapes' face ([Fonts] TypeFaceShapes).
    const auto& defaultFace = SDC::Environment().defaultFace;
    std::wstring face = defaultFace ? defaultFace() : std::wstring();
    if (face.empty())
        face = L"Arial";
    if (CSettingsMgr* s = DgmScale::Environment().userSettings) {
        std::wstring v = s->GetProfileStringW(L"Fonts", L"TextTypeFace", face);
        if (!v.empty())
            face = v;
    }
    // lfFaceName holds 32 characters with the closing zero. The font was zeroed above, so copying
    // at most 31 leaves the name terminated.
    face = face.substr(0, 31);
    std::copy(face.begin(), face.end(), font.lfFaceName);
    // Black text on no background (the callee's argument order).
    st.EnsureTextStyle(font, 1, 1, viColor(0), viColor(viColor::kNone), 3);
    // 1 to 72 plain points, otherwise a length through the scale.
    std::wstring height = L"10 pts";
    if (CSettingsMgr* s = DgmScale::Environment().userSettings) {
        std::wstring v = s->GetProfileStringW(L"Fonts", L"TextHeight", height);
        if (!v.empty())
            height = v;
    }
    // The rendering library reads no settings; its new drawings write 18-inch text.
    if (ModelBuild::IsRenderingLibrary())
        height = L"18 in";
    SetFontHeight(height, m_scale);
}

std::unique_ptr<kDrawing> kDrawing::CreateNewDiagram()
{
    const auto& env = DgmScale::Environment();
    bool metric = env.isMetric && env.isMetric();
    CSettingsMgr* store = env.userSettings;
    const int perUnit = store ? store->GetProfileIntW(L"GDI", metric ? L"LuPerMeter" : L"LuPerFoot", metric ? 2500 : 762)
                              : (metric ? 2500 : 762);
    // The scale keeps this number in 16 bits, so the setting is held between 1 and 32767; 40000
    // would become 32767.
    const int16_t units = int16_t(std::clamp(perUnit, 1, 32767));
    DgmScale scale = metric ? DgmScale(3, 3, 2.5, units) : DgmScale(2, 2, 20.0, units);
    // The library names its new scenes with its own fixed stem.
    std::wstring base = ModelBuild::IsRenderingLibrary() ? std::wstring(L"Drawing") : LoadResString(41023);
    if (base.empty())
        base = L"Diagram";
    const std::wstring name = base + L" 1";
    auto d = std::make_unique<kDrawing>(name, scale);
    // Property 82 is the scene type that GetSceneType reads back; 3 is also what LoadCorrections
    // assumes when nothing else fits.
    d->SetProperty(82, L"3");
    d->AddLayer(L"Streets");
    d->AddLayer(L"Symbols");
    d->AddLayer(L"Field Measurements");
    d->PrepareScene(name, 0);
    return d;
}

// Makes this drawing a copy of the other without inflating a block that is still packed. The undo
// history is not copied but emptied, and the counter of loaded changes starts again at 0.
void kDrawing::CopyFrom(const kDrawing& other)
{
    if (&other == this)
        return;
    m_activeLayerId = 0;
    m_packed.clear();
    m_packedRaw = 0;
    m_packedDamaged = false;
    m_layers.DeleteAll();
    m_name = other.m_name;
    // A damaged block the user built new layers over is replaced by them, as a save does.
    if (!other.m_packed.empty() && other.m_layers.IsEmpty()) {
        m_packed = other.m_packed;
        m_packedRaw = other.m_packedRaw;
        m_packedDamaged = other.m_packedDamaged;
    } else {
        m_layers.CopyFrom(other.m_layers);
    }
    // The undecoded body is taken over under the same condition under which Serialize would store
    // it: while no layers have been built in its place.
    m_body5 = other.m_layers.IsEmpty() ? other.m_body5 : std::vector<uint8_t>();
    m_body5Raw = m_body5.empty() ? 0 : other.m_body5Raw;
    m_history.Clear();
    m_loadedChanges = 0;
    m_scale = other.m_scale;
    CopyAttributesFrom(other);
    if (!m_packed.empty() && !m_packedDamaged) {
        // Streets are recalculated after a copy; a packed copy keeps its bytes until used.
    } else {
        // Street layers recalculate their streets; the others refresh.
        const std::map<std::wstring, std::wstring> options = CopyRecalcOptions();
        for (kShape* l : m_layers.Shapes())
            if (!static_cast<kLayer*>(l)->RecalcStreets(&m_scale, options))
                static_cast<kLayer*>(l)->Ntfy_Refresh();
    }
    m_icon.reset(other.m_icon ? other.m_icon->Clone() : nullptr);
    DrawingFlags = other.DrawingFlags;
    // Stands after CopyAttributesFrom, so that the copy ends with both properties empty whatever
    // that call took over.
    SetProperty(78, L"");
    SetProperty(77, L"");
    // Copied field by field and not through SetDiagramSvg, so a damaged SVG block comes along with
    // its bytes.
    m_svg = other.m_svg;
    m_svgPacked = other.m_svgPacked;
    m_svgRaw = other.m_svgRaw;
    m_svgDamaged = other.m_svgDamaged;
    if (!m_svg.empty())
        SetProperty(1026, other.GetProperty(1026));
}

kShape* kDrawing::Clone() const
{
    return new kDrawing(*this);
}

void kDrawing::SetName(const std::wstring& name)
{
    m_name = name;
    if (IsGuidName(name))
        DrawingFlags |= kGuidNameFlag;
    else
        DrawingFlags &= ~kGuidNameFlag;
}

// Length and number of dashes decide; the positions of the dashes and the other characters are not
// looked at.
bool kDrawing::IsGuidName(const std::wstring& name)
{
    if (name.size() != 36)
        return false;
    return std::count(name.begin(), name.end(), L'-') == 4;
}

int32_t kDrawing::GetSceneType() const
{
    try {
        // stoi throws on an empty, non-numeric or too large text, and the result is then 0. A
        // caller that has to tell a missing type from a stored 0 must look at property 82 itself,
        // as LoadCorrections does.
        return std::stoi(GetProperty(82));
    } catch (...) {
        return 0;
    }
}

// ---- packed layer list --------------------------------------------------------------

void kDrawing::SetDamageReporter(std::function<void(const kDrawing&)> reporter)
{
    DamageReporter() = std::move(reporter);
}

void kDrawing::ReportDamage(const char* where)
{
    if (m_damageReported)
        return;
    // Set before the reporter runs, so a reporter that comes back to this drawing does not cause a
    // second report. One report is made in the life of the object.
    m_damageReported = true;
    Log::Write(Log::ERR, where, __FILE__, __LINE__, L"Damaged scene data kept unchanged: " + m_name);
    if (DamageReporter())
        DamageReporter()(*this);
}

// Finds a damaged block early without building the layers. It proves no more than that the bytes
// inflate: a block that passes can still fail in UnpackLayers when its objects do not read.
void kDrawing::ProbePackedLayers()
{
    if (m_packed.empty() || m_packedDamaged || InflatesWithin(m_packed.data(), m_packed.size(), m_packedRaw))
        return;
    m_packedDamaged = true;
    ReportDamage("kDrawing::ProbePackedLayers");
}

// Turns the packed block into layers, once. On success the bytes are dropped; on failure they
// stay, the flag stops further attempts, and callers see an empty layer list. That emptiness is
// also what lets SerializeLayers write the old block back.
void kDrawing::UnpackLayers()
{
    if (m_packed.empty() || m_packedDamaged)
        return;
    std::vector<uint8_t> raw;
    if (!InflateBytes(m_packed.data(), m_packed.size(), m_packedRaw, raw)) {
        m_packedDamaged = true;
        ReportDamage("kDrawing::UnpackLayers");
        return;
    }
    try {
        ListArchiveScope scope;
        CArchive ar{std::span<const uint8_t>(raw)};
        m_layers.SerializeInPlace(ar);
    } catch (const ArchiveException&) {
        // The objects read before the error are removed again: a half-filled list would be stored
        // in place of the kept block.
        m_layers.DeleteAll();
        m_packedDamaged = true;
        ReportDamage("kDrawing::UnpackLayers");
        return;
    }
    m_packed.clear();
    m_packed.shrink_to_fit();
    m_packedRaw = 0;
}

void kDrawing::SerializeLayers(CArchive& ar)
{
    if (ar.IsStoring()) {
        // The layout is a version byte, the raw size, the stored size and the bytes. Two equal
        // sizes mark layers that were not compressed.
        ar << uint8_t(2);
        // A held block (untouched, or damaged while nothing replaced it) goes back as read.
        if (!m_packed.empty() && m_layers.IsEmpty()) {
            ar << m_packedRaw << uint32_t(m_packed.size());
            ar.Write(m_packed.data(), m_packed.size());
            return;
        }
        CArchive mem;
        m_layers.SerializeInPlace(mem);
        std::vector<uint8_t> plain = mem.TakeStoredBytes();
        std::vector<uint8_t> packed;
        uint32_t r = uint32_t(plain.size());
        // Compression must gain at least one byte, because equal sizes mean the plain form. 1000
        // bytes packed to 400 are stored as 1000, 400; if they pack to 1010, the header is 1000,
        // 1000 and the plain bytes follow.
        if (DeflateBytes(plain.data(), plain.size(), packed) && packed.size() < plain.size()) {
            ar << r << uint32_t(packed.size());
            ar.Write(packed.data(), packed.size());
        } else {
            ar << r << r;
            ar.Write(plain.data(), plain.size());
        }
        return;
    }
    uint8_t version = ar.ReadValue<uint8_t>();
    m_packed.clear();
    m_packedRaw = 0;
    m_packedDamaged = false;
    m_layers.DeleteAll();
    // Before version 2 the layers stand directly in the surrounding archive, without sizes, and
    // are read at once.
    if (version < 2) {
        m_layers.SerializeInPlace(ar);
        return;
    }
    uint32_t raw = ar.ReadValue<uint32_t>();
    uint32_t stored = ar.ReadValue<uint32_t>();
    if (stored == 0)
        return;
    // A size beyond the end of the archive is refused before the bytes are fetched.
    if (stored > ar.BytesLeft())
        throw ArchiveException(ArchiveException::badCount, "layer block");
    std::span<const uint8_t> bytes = ar.ReadBlock(stored);
    if (stored == raw) {
        // The in-place form was written through its own archive: read it through one.
        ListArchiveScope scope;
        CArchive inner{bytes};
        m_layers.SerializeInPlace(inner);
        return;
    }
    // The bytes are just put aside here; UnpackLayers does the work when a layer is first needed,
    // so loading a drawing nobody looks into stays cheap.
    m_packed.assign(bytes.begin(), bytes.end());
    m_packedRaw = raw;
}

// The gate to the layer list: it inflates a packed block first. After a failed unpacking the list
// is empty, and a layer added to it makes the next save store the new list instead of the kept
// block.
kLayerList& kDrawing::Layers()
{
    UnpackLayers();
    return m_layers;
}

const std::vector<kLayer*> kDrawing::GetLayers()
{
    std::vector<kLayer*> out;
    for (kShape* s : Layers().Shapes())
        out.push_back(static_cast<kLayer*>(s));
    return out;
}

// ---- layers -------------------------------------------------------------------------

namespace {
kDrawing::StreetLayerMaker& StreetLayers()
{
    static kDrawing::StreetLayerMaker maker;
    return maker;
}
} // namespace

void kDrawing::SetStreetLayerMaker(StreetLayerMaker maker) { StreetLayers() = std::move(maker); }

// Makes a layer without adding it, so the caller owns it until it goes into a list. The name
// "Streets" asks the installed maker first; when there is none or it returns null, a plain layer
// is made.
kLayer* kDrawing::NewLayerNamed(const std::wstring& name) const
{
    kLayer* layer = name == L"Streets" && StreetLayers() ? StreetLayers()(name, m_scale) : nullptr;
    if (!layer)
        layer = new kLayer();
    layer->SetName(name);
    return layer;
}

kLayer* kDrawing::AddLayer(const std::wstring& name)
{
    kLayer* layer = NewLayerNamed(name);
    layer->GetStyle().InheritFrom(GetStyle());
    // Added through Layers() and not to m_layers: unpacking empties the list before it fills it,
    // so a layer put beside a packed block would be deleted by a later unpacking.
    Layers().AddTail(layer);
    return layer;
}

int kDrawing::DeleteLayer(const std::wstring& name)
{
    kLayer* l = FindLayer(name);
    if (!l)
        return 0;
    // The id is taken before the layer is deleted, as it is still needed to tell whether the
    // active layer went. FindLayer has already unpacked the list, so m_layers can be used
    // directly.
    int32_t id = l->GetId();
    delete m_layers.RemoveById(id);
    // With its last layer gone a drawing has no active layer, whatever id it kept.
    if (uint32_t(id) == m_activeLayerId || m_layers.IsEmpty())
        m_activeLayerId = 0;
    return 1;
}

// The names are compared exactly, case included, and the first match in list order wins when two
// layers share a name.
kLayer* kDrawing::FindLayer(const std::wstring& name)
{
    for (kShape* s : Layers().Shapes())
        if (static_cast<kLayer*>(s)->GetName() == name)
            return static_cast<kLayer*>(s);
    return nullptr;
}

kResult kDrawing::Exec_TextSet(const std::wstring& layerName, const std::wstring& itemName, const std::wstring& value)
{
    if (kLayer* layer = FindLayer(layerName))
        return layer->Exec_TextSet(this, itemName, value);
    kResult r = KRESULT(0);
    r.AddMessage(5122, true).ReplaceArg(layerName, 1);
    return r;
}

kLayer* kDrawing::FindLayerById(int32_t id)
{
    kShape* s = nullptr;
    return Layers().Lookup(id, s) ? static_cast<kLayer*>(s) : nullptr;
}

bool kDrawing::FindFieldMeasurementsLayer(kLayer*& out)
{
    out = FindLayer(L"Field Measurements");
    return out != nullptr;
}

void kDrawing::GetLayerNames(std::vector<std::wstring>& out)
{
    out.clear();
    for (kShape* s : Layers().Shapes()) {
        out.push_back(static_cast<kLayer*>(s)->GetName());
        // Gives the installed pump a turn per layer, so a long list does not block whatever the
        // pump keeps going.
        StepBusyPump();
    }
}

kLayer* kDrawing::GetActiveLayer()
{
    return m_activeLayerId ? FindLayerById(int32_t(m_activeLayerId)) : nullptr;
}

kLayer* kDrawing::ActiveLayerConst() const
{
    if (!m_activeLayerId)
        return nullptr;
    // A loaded list may still be packed: the active layer is in it.
    const_cast<kDrawing*>(this)->UnpackLayers();
    kShape* s = nullptr;
    return m_layers.Lookup(int32_t(m_activeLayerId), s) ? static_cast<kLayer*>(s) : nullptr;
}

int kDrawing::SetActiveLayer(const std::wstring& name, kToolContext* context)
{
    kLayer* l = FindLayer(name);
    if (!l)
        return 0;
    kToolContext none;
    kToolContext& ctx = context ? *context : none;
    // The old layer is told before the id changes, because GetActiveLayer finds it by that id.
    // Naming the layer that is already active deactivates and reactivates it; an unknown name
    // changes nothing.
    if (kLayer* old = GetActiveLayer())
        old->Ntfy_Deactivate(ctx);
    m_activeLayerId = uint32_t(l->GetId());
    l->Ntfy_Activate(this, ctx);
    return 1;
}

void kDrawing::DeactivateActiveLayer(kToolContext* context)
{
    kToolContext none;
    if (kLayer* l = GetActiveLayer())
        l->Ntfy_Deactivate(context ? *context : none);
}

std::wstring kDrawing::GetActiveLayerName() const
{
    kLayer* l = ActiveLayerConst();
    return l ? l->GetName() : std::wstring();
}

std::unique_ptr<kShape> kDrawing::RemoveShapeFromLayer(const std::wstring& layerName, int32_t id)
{
    kLayer* l = FindLayer(layerName);
    return std::unique_ptr<kShape>(l ? l->RemoveShape(id) : nullptr);
}

bool kDrawing::GetSelectionPath(std::vector<uint32_t>& ids) const
{
    kLayer* l = ActiveLayerConst();
    return l ? l->CollectIds(ids) : false;
}

kShapeManager* kDrawing::GetLayerShapes(uint32_t layerId)
{
    kLayer* l = FindLayerById(int32_t(layerId));
    return l ? &l->GetShapes() : nullptr;
}

const kStyle* kDrawing::GetLayerStyle(uint32_t layerId)
{
    kLayer* l = FindLayerById(int32_t(layerId));
    return l ? &l->GetStyle() : nullptr;
}

int32_t kDrawing::AddShapeToLayer(uint32_t layerId, kShape* shape, bool select, kToolContext& context)
{
    kLayer* l = FindLayerById(int32_t(layerId));
    // With an unknown layer the result is 0 and nothing has taken the shape, so it still belongs
    // to the caller.
    if (!l || !shape)
        return 0;
    // Streets take their place by surface, structures go to the back.
    if (IsKindOfNamed(*shape, "kStrt")) {
        const int32_t id = l->InsertInOrder(shape, false);
        if (select)
            l->GetShapes().SelectShape(shape, context);
        return id;
    }
    int32_t id = IsKindOfNamed(*shape, "scStructure") ? l->AddShapeAtBack(shape, false) : l->AddShape(shape, false);
    if (select)
        l->GetShapes().SelectShape(shape, context);
    return id;
}

bool kDrawing::InsertShapeBefore(uint32_t layerId, kShape* shape, int32_t beforeId)
{
    kLayer* l = FindLayerById(int32_t(layerId));
    return l && l->InsertShapeBefore(shape, beforeId);
}

bool kDrawing::SelectShapeByPath(const std::vector<uint32_t>& path, kToolContext& context)
{
    // The shape named becomes the selection: every layer lets go of its own first.
    DeselectAllLayers(context);
    // The path needs a layer id and a shape id. A shorter or unknown path returns false, but the
    // earlier selection is gone by then.
    if (path.size() < 2)
        return false;
    kLayer* l = FindLayerById(int32_t(path[0]));
    if (!l || !l->FindShape(int32_t(path[1])))
        return false;
    l->ForwardOnPath(path, 0, path.size() - 1, context);
    return true;
}

void kDrawing::DeselectAllLayers(kToolContext& context)
{
    for (kLayer* l : GetLayers())
        l->GetShapes().DeselectAll(context);
}

void kDrawing::SetUnitsPerUnit(int32_t unitsPerUnit)
{
    // The scale stores this number in 16 bits, hence the upper limit; zero and negative values are
    // ignored.
    if (unitsPerUnit <= 0 || unitsPerUnit > 32767)
        return;
    // The whole rescale: shapes that keep scale-dependent values hear "SCALE_POST_CHANGE".
    DgmScale scale = m_scale;
    scale.unitsPerUnit = int16_t(unitsPerUnit);
    RescaleTo(scale);
}

namespace {
constexpr const wchar_t* kTemporaryAreaLayer = L"$_Temp_$";
} // namespace

// Adds a layer with a single rectangle that covers the area; TakeTemporaryAreaLayer later reads
// the area back and removes the layer. It returns false without a rectangle maker and for an area
// that is empty or whose sides exceed 32 bits.
bool kDrawing::AddTemporaryAreaLayer(const WorldRect& area)
{
    const auto& makeRect = SceneShapeMakers().makeRect;
    const int64_t w = int64_t(area.right) - area.left, h = int64_t(area.top) - area.bottom;
    if (!makeRect || w <= 0 || h <= 0 || w > INT32_MAX || h > INT32_MAX)
        return false;
    // Summed in 64 bits, as the sum of two large coordinates may not fit in 32. Left 0, right 200,
    // top 100 and bottom 0 give the centre (100, 50).
    const SPoint centre(int32_t((int64_t(area.left) + area.right) / 2), int32_t((int64_t(area.top) + area.bottom) / 2));
    kShape* rect = makeRect(centre, int32_t(w), int32_t(h));
    if (!rect)
        return false;
    kLayer* layer = NewLayerNamed(kTemporaryAreaLayer);
    layer->AddShape(rect, false);
    Layers().AddTail(layer);
    layer->InheritStyle(GetStyle());
    return true;
}

bool kDrawing::TakeTemporaryAreaLayer(WorldRect& bounds)
{
    kLayer* layer = FindLayer(kTemporaryAreaLayer);
    if (!layer)
        return false;
    // The bounds are read while the layer still exists; the deletion on the next line destroys it.
    bounds = layer->GetBounds();
    DeleteLayer(kTemporaryAreaLayer);
    return true;
}

int kDrawing::RecalcStreets(uint32_t layerId, kToolContext& context)
{
    kLayer* layer = FindLayerById(int32_t(layerId));
    if (!layer)
        return 0;
    const std::vector<int32_t> selected = layer->GetShapes().Selection();
    if (selected.size() == 1)
        if (kShape* s = layer->FindShape(selected.front()))
            s->ReleaseTransient();
    // The area the streets cover now (kept extents) and the one they cover afterwards
    // (recomputed).
    layer->Invalidate(context);
    // Passed here in the rendering library too, whereas copies and turns ask CopyRecalcOptions,
    // which gives no options there.
    const std::map<std::wstring, std::wstring> options{{L"legacyIsect", L"true"}};
    if (!layer->RecalcStreets(&m_scale, options))
        return 0;
    InvalidateShapeArea(context, layer);
    return 1;
}

void kDrawing::ApplyPendingLaneWidth()
{
    if (kLayer* layer = FindLayer(L"Streets"))
        layer->ApplyDefaultLaneWidth(&m_scale);
}

// Builds a separate small drawing on which settings can be tried without touching this one. An
// empty path shows a sample square in a new layer, a layer id shows the square in a copy of that
// layer's attributes, and a longer path shows a clone of the shape. Null means that the path led
// nowhere.
std::unique_ptr<kShape> kDrawing::MakeSettingsPreview(const std::vector<uint32_t>& path, int32_t sampleSize,
                                                      std::vector<uint32_t>& pagePath)
{
    // Emptied first, so that it does not keep an old path when the function returns null; for the
    // whole drawing it stays empty.
    pagePath.clear();
    auto preview = std::make_unique<kDrawing>(L"Drawing1", m_scale);
    preview->CopyAttributesFrom(*this);
    auto sampleSquare = [sampleSize]() -> kShape* {
        const auto& makeRect = SceneShapeMakers().makeRect;
        // The centre at half the size puts the square's lower corner at the origin: size 100 is
        // centred at (50, 50).
        const int32_t half = sampleSize / 2;
        return makeRect ? makeRect(SPoint{half, half}, sampleSize, sampleSize) : nullptr;
    };
    // A layer of the kind the name asks for appended to the preview, inheriting its style.
    auto addLayer = [&preview](const std::wstring& name, const kLayer* like) {
        kLayer* layer = preview->NewLayerNamed(name);
        if (like)
            layer->CopyAttributesFrom(*like);
        layer->SetName(name);
        layer->GetStyle().InheritFrom(preview->GetStyle());
        preview->Layers().AddTail(layer);
        return layer;
    };
    if (path.empty()) {
        addLayer(L"Layer1", nullptr)->AddShape(sampleSquare(), false);
        return preview;
    }
    kLayer* real = FindLayerById(int32_t(path.front()));
    if (!real)
        return nullptr;
    kLayer* layer = addLayer(real->GetName(), real);
    if (path.size() == 1) {
        layer->AddShape(sampleSquare(), false);
        pagePath = {uint32_t(layer->GetId())};
        return preview;
    }
    // A sheet over a clone that is not there would edit the preview drawing instead.
    kShape* target = real->FindByPath(path, 1, path.size());
    kShape* clone = target ? target->Clone() : nullptr;
    if (!clone)
        return nullptr;
    const int32_t cloneId = layer->AddShape(clone, false);
    // The ids are those of the preview, which numbers its own layers and shapes; the ids in the
    // incoming path belong to this drawing.
    pagePath = {uint32_t(layer->GetId()), uint32_t(cloneId)};
    return preview;
}

// ---- paths --------------------------------------------------------------------------

kShape* kDrawing::FindByPath(const std::vector<uint32_t>& path, size_t index, size_t end)
{
    // An empty rest of the path means the drawing itself, so index 0 with end 0 returns this.
    // Otherwise the layer is looked up and goes on with the next index.
    if (index == end)
        return this;
    if (index >= path.size())
        return nullptr;
    kLayer* l = FindLayerById(int32_t(path[index]));
    return l ? l->FindByPath(path, index + 1, end) : nullptr;
}

kShape* kDrawing::GetShapeByPath(uint32_t layerId, uint32_t shapeId)
{
    kLayer* l = FindLayerById(int32_t(layerId));
    return l ? l->FindShape(int32_t(shapeId)) : nullptr;
}

bool kDrawing::IsValidShapePath(const std::vector<uint32_t>& path)
{
    return path.size() == 2 && GetShapeByPath(path[0], path[1]) != nullptr;
}

std::wstring kDrawing::GetPathProperty(const std::vector<uint32_t>& path, uint16_t id)
{
    kShape* s = FindByPath(path, 0, path.size());
    return s ? s->GetProperty(id) : std::wstring();
}

// ---- diagram text -------------------------------------------------------------------

void kDrawing::SetDiagramSvg(const std::wstring& svg, kWorkbookServices* workbook)
{
    // Unchanged text is skipped, except over a damaged block: there m_svg is empty too, and
    // setting an empty text must still get through to drop the kept bytes.
    if (svg == m_svg && !m_svgDamaged)
        return;
    m_svg = svg;
    m_svgPacked.clear();
    m_svgRaw = 0;
    m_svgDamaged = false;
    // A new GUID with each accepted change, so a reader of property 118 can tell that the text is
    // a different one.
    SetProperty(118, GlobalUtil::NewGuidString());
    if (workbook)
        UpdateDependents(workbook, Qry_DiagramExtent());
}

// Tells the form items that show this diagram how large it now is. A dependency names a scene and
// an item in that scene's "Form Entry" layer; those that no longer lead to an item of the right
// class are passed over.
void kDrawing::UpdateDependents(kWorkbookServices* workbook, const WorldRect& extent)
{
    auto* wb = dynamic_cast<kWrkBk*>(workbook);
    if (!wb)
        return;
    for (const kDep& dep : m_deps) {
        kDrawing* form = wb->FindSceneById(int(dep.sceneId));
        kLayer* entry = form ? form->FindLayer(L"Form Entry") : nullptr;
        kShape* item = entry ? entry->FindShape(int32_t(dep.itemId)) : nullptr;
        if (!item || !IsKindOfNamed(*item, "fiDrView"))
            continue;
        // The old box is cleared first, so the cases that leave the loop body early end with no
        // box and not with an outdated one.
        item->SetProperty(2001, L"");
        // Skipped when both sides are empty; an extent with one positive side is still written.
        if (extent.right - extent.left <= 0 && extent.top - extent.bottom <= 0)
            continue;
        // A view in a diagram body row that has no view of its own yet keeps no box.
        const auto& inBodyRow = FormHooks().inViewBodyRow;
        if (inBodyRow && inBodyRow(*item, *form) && std::wcstol(item->GetProperty(2002).c_str(), nullptr, 10) == 0)
            continue;
        item->SetProperty(2001, std::to_wstring(extent.left) + L"," + std::to_wstring(extent.top) + L"," +
                                    std::to_wstring(extent.right) + L"," + std::to_wstring(extent.bottom));
    }
}

// Reads the extent out of the view box of the SVG text and turns the y axis back. A view box of "0
// -100 200 150" gives left 0, top 100, right 200 and bottom -50. Without a view box the rectangle
// stays as it was constructed.
WorldRect kDrawing::Qry_DiagramExtent() const
{
    WorldRect r;
    Rasterizer::rClip box;
    if (!Rasterizer::svgDiagramView::ParseViewBox(box, m_svg))
        return r;
    // Values that are not finite or lie beyond two thousand million become 0, as converting them
    // to 32 bits would be undefined.
    auto trunc = [](double d) { return std::isfinite(d) && std::fabs(d) < 2e9 ? int32_t(d) : 0; };
    r.left = trunc(box.x);
    r.top = trunc(-box.y);
    r.right = trunc(box.x + box.width);
    r.bottom = trunc(-(box.y + box.height));
    return r;
}

// ---- archive ------------------------------------------------------------------------

void kDrawing::StoreSvg(CArchive& ar)
{
    if (m_svg.empty() && m_svgDamaged) {
        // The block that did not inflate goes back as it was read.
        ar << uint32_t(m_svgPacked.size()) << m_svgRaw;
        ar.Write(m_svgPacked.data(), m_svgPacked.size());
        return;
    }
    std::string bytes = Unicode::ToUtf16LEBytes(m_svg);
    uint32_t n = uint32_t(bytes.size());
    if (n == 0) {
        ar << uint32_t(0) << uint32_t(0);
        return;
    }
    std::vector<uint8_t> packed;
    int code = Z_OK;
    if (DeflateBytes(reinterpret_cast<const uint8_t*>(bytes.data()), n, packed, &code)) {
        // The packed size comes first here, while the layer block and the schema 5 body put the
        // raw size first; the two orders must not be mixed up.
        ar << uint32_t(packed.size()) << n;
        ar.Write(packed.data(), packed.size());
        return;
    }
    Log::Write(Log::ERR, "kDrawing::Serialize", __FILE__, __LINE__,
               L"Error during zlib compress of drawing: " + std::to_wstring(code));
    Log::Write(Log::WRN, "kDrawing::Serialize", __FILE__, __LINE__, L"Wrote uncompressed drawing to the archive");
    // A packed size of 0 with a raw size above 0 marks plain text, which LoadSvg reads without
    // inflating. Both sizes 0 mean no text.
    ar << uint32_t(0) << n;
    ar.Write(bytes.data(), n);
}

void kDrawing::LoadSvg(CArchive& ar)
{
    uint32_t packed = ar.ReadValue<uint32_t>();
    uint32_t raw = ar.ReadValue<uint32_t>();
    m_svg.clear();
    m_svgPacked.clear();
    m_svgRaw = 0;
    m_svgDamaged = false;
    if (packed > 0) {
        if (packed > ar.BytesLeft())
            throw ArchiveException(ArchiveException::badCount, "svg block");
        std::span<const uint8_t> bytes = ar.ReadBlock(packed);
        std::vector<uint8_t> text;
        int code = Z_OK;
        if (InflateBytes(bytes.data(), bytes.size(), raw, text, &code)) {
            m_svg = Utf16Text(text);
            SetProperty(118, GlobalUtil::NewGuidString());
        } else {
            // Damage to the SVG does not stop the load: the bytes and the claimed size are kept,
            // and StoreSvg writes them back as long as no new text is set.
            Log::Write(Log::ERR, "kDrawing::Serialize", __FILE__, __LINE__,
                       L"Error during zlib uncompress of drawing: " + std::to_wstring(code));
            m_svgPacked.assign(bytes.begin(), bytes.end());
            m_svgRaw = raw;
            m_svgDamaged = true;
        }
    } else if (raw > 0) {
        if (raw > ar.BytesLeft())
            throw ArchiveException(ArchiveException::badCount, "svg text");
        m_svg = Utf16Text(ar.ReadBlock(raw));
    }
}

namespace {
std::function<void()>& ArchivePump()
{
    static std::function<void()> pump;
    return pump;
}
} // namespace

void kDrawing::SetArchivePump(std::function<void()> pump) { ArchivePump() = std::move(pump); }

void kDrawing::StepBusyPump()
{
    if (ArchivePump())
        ArchivePump()();
}

void kDrawing::Serialize(CArchive& ar)
{
    StepBusyPump();
    // Applies while neither layers nor an SVG text have been made since the load. Once either
    // exists, the drawing is stored in the present schema and the kept body is left behind.
    if (ar.IsStoring() && !m_body5.empty() && m_layers.IsEmpty() && m_svg.empty()) {
        // A body that did not inflate goes back as read, in its own schema, until the
        // user builds layers over it.
        SerializeByte(ar, 5);
        kShape::Serialize(ar);
        ar.WriteString(m_name);
        ar.WriteObject(m_icon.get());
        ar << m_body5Raw << uint32_t(m_body5.size());
        ar.Write(m_body5.data(), m_body5.size());
        return;
    }
    if (ar.IsStoring()) {
        SerializeByte(ar, kSchema);
        SerializeOptionalUInt(ar, DrawingFlags, kSchema, 7);
        kShape::Serialize(ar);
        ar << GetChangeCounter();
        if (m_icon)
            if (kLayer* symbol = FindLayer(L"Symbol"))
                m_icon->CopyPropertiesFrom(*symbol);
        // SVG, name, icon, then layers and scale: the default branch of the load switch reads in
        // exactly this order, and the two must change together.
        StoreSvg(ar);
        ar.WriteString(m_name);
        ar.WriteObject(m_icon.get());
        SerializeLayersAndScale(ar);
        return;
    }
    uint8_t schema = SerializeByte(ar, 0);
    // A schema above the present one is refused, since its layout is unknown and the following
    // fields would be misread.
    if (schema > kSchema)
        throw ArchiveException(ArchiveException::badSchema, "kDrawing schema");
    SerializeOptionalUInt(ar, DrawingFlags, schema, 7);
    kShape::Serialize(ar);
    // Undo and redo restore snapshots into the drawing itself: the history that runs them
    // stays, and a drawing edited since it was made counts on from where it is.
    const int32_t storedChanges = schema >= 8 ? ar.ReadValue<int32_t>() : 0;
    if (m_history.GetChangeCounter() == 0)
        m_loadedChanges = storedChanges;
    // Older schemas do not carry all of these, and the object may have held other content before,
    // as when undo restores into it. Without the reset such leftovers would survive the load.
    m_icon.reset();
    m_svg.clear();
    m_body5.clear();
    m_body5Raw = 0;
    auto readIcon = [&] { m_icon = ar.ReadObject<kShape>(); };
    auto skipPrintSettings = [&] { (void)ar.ReadObject(RUNTIME_CLASS(kPrtSettingsDrawing)); };
    // The order of the fields changed with the schema: up to 4 the layers come before the name,
    // from 5 on the name comes first. Print settings are read and dropped where a schema has them,
    // because the archive position must move past them.
    switch (schema) {
    case 0:
    case 1:
        SerializeLayersAndScale(ar);
        m_name = ar.ReadString();
        break;
    case 2:
    case 3: {
        SerializeLayersAndScale(ar);
        m_name = ar.ReadString();
        // The print settings in their own form, without a class record.
        kPrtSettingsDrawing skipped;
        skipped.Serialize(ar);
        break;
    }
    case 4:
        SerializeLayersAndScale(ar);
        m_name = ar.ReadString();
        skipPrintSettings();
        break;
    case 5:
        m_name = ar.ReadString();
        readIcon();
        ReadBodySchema5(ar);
        break;
    case 6:
    case 7:
        m_name = ar.ReadString();
        readIcon();
        skipPrintSettings();
        SerializeLayersAndScale(ar);
        break;
    case 8:
    case 9:
        m_name = ar.ReadString();
        readIcon();
        if (schema == 8)
            skipPrintSettings();
        SerializeLayersAndScale(ar);
        break;
    case 10:
        m_svg = ar.ReadString();
        m_name = ar.ReadString();
        readIcon();
        SerializeLayersAndScale(ar);
        break;
    default:
        // Reached by the schemas from 11 up to the present one, as the check above lets no higher
        // number through.
        LoadSvg(ar);
        m_name = ar.ReadString();
        readIcon();
        SerializeLayersAndScale(ar);
        break;
    }
    // SerializeLayersAndScale has read an active layer id for these too; it is discarded.
    if (schema <= 4)
        m_activeLayerId = 0;
    // The GUID-name flag follows the name, whatever the stored flags say.
    SetName(std::wstring(m_name));
    LoadCorrections(ar);
}

void kDrawing::ReadBodySchema5(CArchive& ar)
{
    uint32_t raw = ar.ReadValue<uint32_t>();
    uint32_t packed = ar.ReadValue<uint32_t>();
    if (raw == 0 || packed == 0)
        return;
    // Equal sizes mean that the body was not compressed and stands directly in the surrounding
    // archive, so it is read from there.
    if (raw == packed) {
        (void)ar.ReadObject(RUNTIME_CLASS(kPrtSettingsDrawing));
        SerializeLayersAndScale(ar);
        return;
    }
    if (packed > ar.BytesLeft())
        throw ArchiveException(ArchiveException::badCount, "schema 5 body");
    std::span<const uint8_t> bytes = ar.ReadBlock(packed);
    std::vector<uint8_t> body;
    if (!InflateBytes(bytes.data(), bytes.size(), raw, body)) {
        m_body5.assign(bytes.begin(), bytes.end());
        m_body5Raw = raw;
        ReportDamage("kDrawing::Serialize");
        return;
    }
    // The inflated body is an archive of its own: print settings or layers that do not
    // read cost this drawing only, whose packed bytes are kept and written back.
    const DgmScale scale = m_scale;
    const uint32_t activeLayerId = m_activeLayerId;
    try {
        ListArchiveScope scope;
        CArchive inner{std::span<const uint8_t>(body)};
        (void)inner.ReadObject(RUNTIME_CLASS(kPrtSettingsDrawing));
        SerializeLayersAndScale(inner);
    } catch (const ArchiveException& e) {
        Log::Write(Log::ERR, "kDrawing::Serialize", __FILE__, __LINE__,
                   L"Schema 5 body does not read: " + Unicode::FromUtf8(e.what()));
        // Everything the failed read may have filled is emptied, so that Serialize finds no layers
        // and stores the kept bytes again.
        m_layers.DeleteAll();
        m_packed.clear();
        m_packedRaw = 0;
        m_packedDamaged = false;
        m_scale = scale;
        m_activeLayerId = activeLayerId;
        m_body5.assign(bytes.begin(), bytes.end());
        m_body5Raw = raw;
        ReportDamage("kDrawing::Serialize");
    }
}

void kDrawing::SerializeLayersAndScale(CArchive& ar)
{
    // The layer block, then the active layer id, a byte, the two units, the ratio and the units
    // per unit. The byte is written as 1 and ignored when read, but it has to be consumed to keep
    // the following fields in place.
    SerializeLayers(ar);
    if (ar.IsStoring()) {
        // The library keeps no active layer.
        ar << (ModelBuild::IsRenderingLibrary() ? 0u : m_activeLayerId) << uint8_t(1) << int16_t(m_scale.paperUnit) << int16_t(m_scale.worldUnit)
           << m_scale.ratio << m_scale.unitsPerUnit;
        return;
    }
    const uint32_t activeLayerId = ar.ReadValue<uint32_t>();
    m_activeLayerId = ModelBuild::IsRenderingLibrary() ? 0 : activeLayerId;
    (void)ar.ReadValue<uint8_t>();
    m_scale.paperUnit = ar.ReadValue<int16_t>();
    m_scale.worldUnit = ar.ReadValue<int16_t>();
    m_scale.ratio = ar.ReadValue<double>();
    m_scale.unitsPerUnit = ar.ReadValue<int16_t>();
    // A negative scale would turn every shape inside out when the drawing is rescaled.
    if (m_scale.unitsPerUnit < 0)
        throw ArchiveException(ArchiveException::genericException,
                               "drawing scale of " + std::to_string(m_scale.unitsPerUnit) + " units");
}

// Repairs what older archives lack: a missing scene type is derived from the file path or the
// layer names, and a form gets its "Form Lines" layer and has its old visibility property turned
// into flags. It runs last in the load, because it needs the properties, the layers and the damage
// marks.
void kDrawing::LoadCorrections(const CArchive& ar)
{
    // Only the names of the layers are needed; a packed list keeps its bytes when its
    // scene type is already known.
    int32_t type = GetSceneType();
    if (GetProperty(82).empty()) {
        if (ar.GetFilePath().native().find(".qlms") != std::string::npos) {
            type = 9;
        } else {
            type = 3;
            const std::pair<const wchar_t*, int> kinds[] = {{L"Form Entry", 1}, {L"Person", 2}, {L"Symbol", 9},
                                                            {L"Circuit", 4},    {L"Vehicle", 5}, {L"Milveh", 5}};
            for (auto& [name, t] : kinds)
                if (FindLayer(name)) {
                    type = t;
                    break;
                }
        }
        SetPropertyInt(82, type);
    }
    if (type != 1)
        return;
    // A form whose layers were kept undecoded gets no layer over them: the kept bytes
    // are what a save writes.
    if (!FindLayer(L"Form Lines") && !m_packedDamaged && m_body5.empty()) {
        auto* lines = new kLayer(L"Form Lines");
        if (kLayer* entry = FindLayer(L"Form Entry")) {
            const CRuntimeClass* item = CRuntimeClass::FromName("formItem");
            // The ids are collected first, because RemoveShape changes the list that the loop
            // above walks through.
            std::vector<int32_t> ids;
            for (auto it = entry->GetShapes().Shapes().rbegin(); it != entry->GetShapes().Shapes().rend(); ++it)
                if (!item || !(*it)->IsKindOf(item))
                    ids.push_back((*it)->GetId());
            for (int32_t id : ids)
                if (kShape* s = entry->RemoveShape(id))
                    lines->AddShapeAtBack(s, false);
        }
        m_layers.AddHead(lines);
        lines->InheritStyle(GetStyle());
    }
    std::wstring vis = GetProperty(1023);
    if (!vis.empty()) {
        // The value 10 shows the drawing in the form editor and keeps it from printing, 20 does
        // the reverse; other values leave the flags alone. The property is emptied afterwards, so
        // the next load does not apply it again over flags changed since.
        if (vis == L"10") {
            FlagWord &= ~ShapeFlag::HideInFrmEditor;
            FlagWord |= ShapeFlag::SuppressPrint;
        } else if (vis == L"20") {
            FlagWord |= ShapeFlag::HideInFrmEditor;
            FlagWord &= ~ShapeFlag::SuppressPrint;
        }
        SetProperty(1023, L"");
    }
}

// ---- shape operations ---------------------------------------------------------------

void kDrawing::Scale(double factor)
{
    GetStyle().Scale(factor);
    for (kLayer* l : GetLayers())
        l->Scale(factor);
    // The drawing's own style was scaled before the layers, and the layers now inherit from the
    // scaled one.
    PropagateStyle();
}

void kDrawing::Offset(int32_t dx, int32_t dy)
{
    for (kLayer* l : GetLayers())
        l->Offset(dx, dy);
}

void kDrawing::RotateAbout(double angle, const SPoint& centre)
{
    const std::map<std::wstring, std::wstring> options = CopyRecalcOptions();
    for (kLayer* l : GetLayers()) {
        l->RotateAbout(angle, centre);
        if (!l->RecalcStreets(&m_scale, options))
            l->Ntfy_Refresh();
    }
}

void kDrawing::ClearHandles()
{
    for (kLayer* l : GetLayers())
        l->ClearHandles();
}

void kDrawing::ReleaseTransient()
{
    for (kLayer* l : GetLayers())
        l->ReleaseTransient();
}

void kDrawing::PropagateStyle()
{
    for (kLayer* l : GetLayers())
        l->InheritStyle(GetStyle());
}

namespace {
// The text after key "=" up to ";", CR, LF or the end; empty when the key is absent.
std::wstring KeyValue(const std::wstring& code, const wchar_t* key)
{
    // For "Cmd=FileName;Value=plan" the key "Value" gives "plan". The equals sign is part of the
    // search, so a key that is present without one counts as absent.
    const std::wstring k = std::wstring(key) + L"=";
    const size_t at = code.find(k);
    if (at == std::wstring::npos)
        return {};
    const size_t from = at + k.size();
    const size_t end = code.find_first_of(L";\r\n", from);
    return code.substr(from, end == std::wstring::npos ? std::wstring::npos : end - from);
}

int ReadsAs(const std::wstring& text)
{
    try {
        return text.empty() ? 0 : std::stoi(text);
    } catch (...) {
        return 0;
    }
}
} // namespace

// Handles a message in four steps: the drawing as a shape, the codes that concern the drawing,
// then the layers, and last the save rows of a form. Whatever record.drawing held is put back
// after each use, as a broadcast can arrive through another drawing that still needs its own
// value.
void kDrawing::Ntfy_Broadcast(const std::wstring& code, const std::wstring& argument, kBroadcastResources& record)
{
    {
        // The text-height fix of the drawing's own style goes by the drawing's scale.
        kDrawingServices* previous = record.drawing;
        if (code == L"FIX_TEXT_HEIGHT")
            record.drawing = this;
        kShape::Ntfy_Broadcast(code, argument, record);
        record.drawing = previous;
    }
    const bool form = GetSceneType() == 1;
    if (code == L"DOCUPGRADE_VER_126") {
        // The title 1015 comes from property 1003 when the argument reads as 7, and from the
        // drawing's name otherwise or when 1003 is empty. Property 18 moves to 77 and is cleared
        // after that, so the order of these lines matters.
        std::wstring t = ReadsAs(argument) == 7 ? GetProperty(1003) : std::wstring();
        if (t.empty())
            t = m_name;
        SetProperty(1015, t);
        if (!GetProperty(18).empty())
            SetProperty(77, GetProperty(18));
        SetProperty(18, L"");
        SetProperty(79, L"");
        if (ReadsAs(argument) == 1)
            SetProperty(1003, L"");
    } else if (code == L"FORM_VALIDATE_PROPERTIES") {
        if (record.issues) {
            if (form && (DrawingFlags & 0x2) && GetProperty(77).empty())
                record.issues->AddElem(L"FormIssue", L"Error: this form is configured to display in Case Manager. "
                                                     L"A Form Group Name must be specified.");
            if (GetProperty(1003).size() > 35)
                record.issues->AddElem(L"FormIssue", L"Error: the form or diagram name is too long. The name must "
                                                     L"be 35 or fewer characters in length.");
        }
    } else if (code == BroadcastCode::CreatingDossekFromXml) {
        if (record.document)
            record.document->RaiseScriptFormReady(
                std::make_shared<kParentResources>(record.document, record.workbook, this, nullptr, nullptr));
    } else if (code == L"GUIDS_PRE_REPLACE") {
        if ((DrawingFlags & kGuidNameFlag) && record.guidMap) {
            // Just the map is filled here: old name to new GUID. The drawing's own name stays as
            // it is, and names without the GUID flag are left out.
            const std::wstring guid = GlobalUtil::NewGuidString();
            if (!guid.empty())
                (*record.guidMap)[m_name] = guid;
        }
    }
    const std::wstring word = KeyValue(code, L"Cmd");
    if (EqualsNoCase(word, std::wstring(L"FileName"))) {
        SetProperty(9, KeyValue(code, L"Value"));
        // A file name is meant for the drawing alone, so the message does not go on to the layers.
        return;
    }
    kDrawingServices* previous = record.drawing;
    record.drawing = this;
    record.ResetParentResources();
    for (kLayer* l : GetLayers())
        l->Ntfy_Broadcast(code, argument, record);
    record.parentResources.reset();
    record.drawing = previous;
    if (form && code == BroadcastCode::FormsetPreSav)
        Form_RebuildRowsForSave(record);
    else if (form && code == BroadcastCode::FormsetPostSav)
        Form_RemoveSaveRows();
}

WorldRect kDrawing::GetBounds() const
{
    // Inflating on demand does not change what the drawing contains, so a const query may do it;
    // without it a packed drawing would report the bounds of an empty list.
    const_cast<kDrawing*>(this)->UnpackLayers();
    return m_layers.GetBounds();
}

WorldRect kDrawing::GetExtent(SDC& dc, bool withText) const
{
    const_cast<kDrawing*>(this)->UnpackLayers();
    return m_layers.GetExtent(dc, withText);
}

void kDrawing::WriteDescription(std::wostream& os) const
{
    if (kLayer* l = ActiveLayerConst())
        l->WriteDescription(os);
}

bool kDrawing::CollectIds(std::vector<uint32_t>& ids) const
{
    kLayer* l = ActiveLayerConst();
    return l ? l->CollectIds(ids) : false;
}

int32_t kDrawing::Qry_FlagGroup(uint32_t** word)
{
    // Hands out the address of the live flag word, so a caller who writes through it changes the
    // drawing. Group 2 is the drawing's own word; Qry_Flag and Exec_FlagSet pass other groups on
    // to kShape.
    if (word)
        *word = &DrawingFlags;
    return 2;
}

uint32_t kDrawing::Qry_Flag(uint32_t group, uint32_t mask) const
{
    if (group == 2)
        return DrawingFlags & mask;
    return kShape::Qry_Flag(group, mask);
}

void kDrawing::Exec_FlagSet(uint32_t group, uint32_t mask, bool on)
{
    if (group != 2)
        return kShape::Exec_FlagSet(group, mask, on);
    DrawingFlags = on ? (DrawingFlags | mask) : (DrawingFlags & ~mask);
}

void kDrawing::Qry_EditableProperties(const std::wstring& category, std::vector<uint16_t>& ids,
                                      std::vector<std::pair<uint32_t, uint32_t>>& flags) const
{
    (void)category;
    // The lists are appended to and not cleared. The flags are pairs of group and mask as Qry_Flag
    // takes them. A scene of type 3 gets 82, 77, 75, 78, 1004 and 1005, then the block that starts
    // with 27, and the flags {2, 0x8} and {2, 0x1}.
    int32_t type = GetSceneType();
    if (type == 1)
        ids.push_back(114);
    ids.insert(ids.end(), {82, 77, 75, 78});
    if (type == 1) {
        ids.insert(ids.end(), {1015, 1024, 18, 19, 1101, 1022, 504, 1012, 1013, 1021, 1014, 1016, 1010, 1011});
        flags.insert(flags.end(), {{1, 0x4000000}, {1, 0x2000}, {1, 0x10000000}, {2, 0x2}, {2, 0x20}, {2, 0x4},
                                   {2, 0x40}, {2, 0x80}, {2, 0x100}});
    }
    ids.insert(ids.end(), {1004, 1005});
    flags.push_back({2, 0x8});
    if (type >= 2 && type <= 5) {
        ids.insert(ids.end(), {27, 45, 46, 47, 48, 7, 8, 9, 19, 30, 31});
        flags.push_back({2, 0x1});
    }
}

// ---- scene queries ------------------------------------------------------------------

std::wstring kDrawing::GetDisplayName() const
{
    // Property 18 is preferred, then 1003, and the internal name is the last resort.
    std::wstring n = GetProperty(18);
    if (n.empty())
        n = GetProperty(1003);
    return n.empty() ? m_name : n;
}

// A typical object size for the scene type, in logical units. The sizes are given in inches and
// converted through the scale: at 762 units per foot a type 3 scene gets 240 inches, which is 20
// ft or 15240 units. Type 9 goes by its content and uses a fifth of the longer side, or 6 inches
// when it is empty.
int32_t kDrawing::GetNominalSize() const
{
    double inches = 2;
    switch (GetSceneType()) {
    case 2:
        inches = 12;
        break;
    case 3:
        inches = 240;
        break;
    case 5:
        inches = 48;
        break;
    case 9: {
        WorldRect b = GetBounds();
        int32_t m = std::max(b.top - b.bottom, b.right - b.left);
        if (m > 0)
            return m / 5;
        inches = 6;
        break;
    }
    default:
        break;
    }
    double f = 1;
    if (m_scale.worldUnit != 4) {
        double unit = DgmScale::WorldUnitSize(m_scale.worldUnit);
        f = unit != 0 ? DgmScale::WorldUnitSize(4) / unit : 0;
    }
    double v = m_scale.unitsPerUnit * f * inches;
    double r = std::floor(v);
    // Rounds to the nearest whole number with halves going toward zero: 2.5 gives 2, and -2.5,
    // whose floor is -3, gives -2.
    if (v - r > 0.5)
        r += 1;
    else if (v - r == 0.5 && v < 0)
        r += 1;
    return int32_t(r);
}

int32_t kDrawing::GetDefaultTerminatorSize() const
{
    WorldRect b = GetBounds();
    const int64_t m = std::max(int64_t(b.top) - b.bottom, int64_t(b.right) - b.left);
    // A hundredth of the longer side; an empty drawing uses a twentieth of the nominal size, so
    // 15240 gives 762.
    return m <= 0 ? GetNominalSize() / 20 : int32_t(m / 100);
}

namespace {
kDrawing::SymbolShapeBuilder& SymbolBuilder()
{
    static kDrawing::SymbolShapeBuilder builder;
    return builder;
}
}  // namespace

namespace {
kDrawing::ListMarkerRefresh& MarkerRefresh()
{
    static kDrawing::ListMarkerRefresh refresh;
    return refresh;
}
}  // namespace

void kDrawing::SetListMarkerRefresh(ListMarkerRefresh refresh) { MarkerRefresh() = std::move(refresh); }

void kDrawing::RefreshListMarkers()
{
    kLayer* active = GetActiveLayer();
    if (!active || !MarkerRefresh())
        return;
    for (kShape* s : active->GetShapes().Shapes())
        if (IsKindOfNamed(*s, "kCustomListMarker")) {
            // One call covers the whole layer, so the first marker found is enough. The return
            // also ends the walk over a list that the refresh may have changed.
            MarkerRefresh()(*active);
            return;
        }
}

void kDrawing::SetSymbolShapeBuilder(SymbolShapeBuilder builder)
{
    SymbolBuilder() = std::move(builder);
}

const kDrawing::SymbolShapeBuilder& kDrawing::GetSymbolShapeBuilder()
{
    return SymbolBuilder();
}

namespace {
kDrawing::LaneWidthSetter& LaneWidthHook()
{
    static kDrawing::LaneWidthSetter setter;
    return setter;
}
} // namespace

void kDrawing::SetLaneWidthSetter(LaneWidthSetter setter) { LaneWidthHook() = std::move(setter); }

namespace {
kDrawing::StreetSnapper& StreetSnapperHook()
{
    static kDrawing::StreetSnapper snapper;
    return snapper;
}
} // namespace

void kDrawing::SetStreetSnapper(StreetSnapper snapper) { StreetSnapperHook() = std::move(snapper); }

bool kDrawing::SnapToStreet(const std::vector<uint32_t>& path, SPoint& point, double& direction, int32_t& span)
{
    return StreetSnapperHook() && StreetSnapperHook()(*this, path, point, direction, span);
}

void kDrawing::ApplyDefaultLaneWidthTo(kShape& shape, const DgmScale& scale)
{
    if (!LaneWidthHook())
        return;
    // The fallback of 0 means that there is no usable width, and the shape then keeps its own.
    if (const int32_t w = scale.ReadLengthSetting(L"StreetDefaults", L"TravelLaneWidth", L"10 ft", 0))
        LaneWidthHook()(shape, w);
}

namespace {
// Symbol families that keep their own colours under [Visual] SymbolFillWhite.
constexpr const wchar_t* kKeepsSymbolColours[] = {L"milt_",  L"milu_",   L"milm_",      L"m_bomb", L"ers_",
                                                  L"blood",  L"m_clue",  L"m_alcohol",  L"hazmat", L"links"};

// White fills for a symbol's shape when the user asks for them; black instead of white
// text then.
void WhitenSymbolFills(kShape& shape)
{
    CSettingsMgr* settings = DgmScale::Environment().userSettings;
    if (!settings || settings->GetProfileIntW(L"Visual", L"SymbolFillWhite", 0) != 1 || IsKindOfNamed(shape, "kStrt"))
        return;
    // Property 32 holds the symbol's source, which CreateSymbolShape sets before it calls this;
    // without it the exempt families would not be recognised. It is lowered first because the
    // prefixes are written in lower case.
    const std::wstring source = GlobalUtil::ToLower(shape.GetProperty(32));
    for (const wchar_t* prefix : kKeepsSymbolColours)
        if (source.starts_with(prefix))
            return;
    kStyle& style = shape.GetStyle();
    if (IsKindOfNamed(shape, "kLnTp")) {
        style.SetLineColorRGB(0xFFFFFF, 0);
    } else if (viColor fill; style.GetFillColor(fill) && fill.GetColor() != 0) {
        const auto& makeWhite = kDrawing::SceneShapeMakers().setSymbolFillWhite;
        // A kRSymb is offered to the installed function first; if that is missing or declines, the
        // plain style fill is set as for other shapes.
        if (!IsKindOfNamed(shape, "kRSymb") || !makeWhite || !makeWhite(shape))
            style.SetFillColorRGB(0xFFFFFF, 1, 0);
    }
    // White text and the near-white 0xF0FBFF would vanish on a white fill. Text whose style does
    // not include a colour of its own (bit 1) is not touched.
    if (auto* text = dynamic_cast<ksText*>(style.FindText());
        text && (text->IncludeBits & 1) && (text->TextColor.GetColor() == 0xFFFFFF || text->TextColor.GetColor() == 0xF0FBFF))
        text->SetTextColor(viColor(0, 0));
}
} // namespace

// Builds the shape that the drawing's "Symbol" layer stands for, in the target scale, and hands it
// to the caller, who owns it. Null means that there is no such layer or that the builder made
// nothing.
kShape* kDrawing::CreateSymbolShape(const DgmScale& targetScale)
{
    kLayer* symbol = FindLayer(L"Symbol");
    if (!symbol)
        return nullptr;
    // The library builds a command symbol from its drag image.
    if (ModelBuild::IsRenderingLibrary() && symbol->GetShapes().IsEmpty() && !symbol->GetProperty(1).empty())
        if (kLayer* dragImage = FindLayer(L"Drag Image"))
            symbol = dragImage;
    std::unique_ptr<kShape> shape =
        SymbolBuilder() ? SymbolBuilder()(*symbol, targetScale, *this) : symbol->BuildSymbolShape(targetScale, *this);
    if (!shape)
        return nullptr;
    ApplyDefaultLaneWidthTo(*shape, targetScale);
    // Has to come before WhitenSymbolFills, which goes by this property.
    shape->SetProperty(32, GetProperty(8) + L"\\" + m_name);
    // The catalogue's text of the symbol replaces the shape's text.
    if (kRingSymbol entry; SymbolCatalogue().FindSymbol(shape->GetProperty(505), entry) && !entry.text.empty())
        if (auto* text = dynamic_cast<ksText*>(shape->GetStyle().FindText()); text && text->TheText != entry.text)
            text->SetText(entry.text);  // drops the layout
    WhitenSymbolFills(*shape);
    return shape.release();
}

bool kDrawing::IsShapeSelected(const std::vector<uint32_t>& path) const
{
    if (path.size() < 2)
        return false;
    // The first two ids of the path decide; ids beyond them are not looked at.
    for (kLayer* l : const_cast<kDrawing*>(this)->GetLayers())
        if (uint32_t(l->GetId()) == path[0])
            return l->GetShapes().IsSelected(int32_t(path[1]));
    return false;
}

void kDrawing::CollectShapesInside(const kShape* shape, std::vector<std::vector<uint32_t>>& paths)
{
    for (kLayer* l : GetLayers()) {
        std::vector<kShape*> inside;
        l->CollectShapesInside(shape, 0, inside);
        for (kShape* s : inside)
            if (s && s != shape)
                paths.push_back({uint32_t(l->GetId()), uint32_t(s->GetId())});
    }
}

uint32_t kDrawing::Search(kSearchData& data, std::wstring prefix)
{
    // Adds the drawing's label while the prefix has at most one bar: "book|file" becomes
    // "book|file|Main", but a prefix with two bars is passed on unchanged.
    if (std::count(prefix.begin(), prefix.end(), L'|') <= 1) {
        const std::wstring label = GetProperty(18);
        prefix += L"|" + (label.empty() ? m_name : label);
    }
    if (GetSceneType() == 1) {
        kLayer* entry = FindLayer(L"Form Entry");
        // In a form just the "Form Entry" layer is searched. A negative count is taken as 0, as it
        // would become a huge number in the unsigned sum.
        return entry ? uint32_t(std::max(entry->CollectTextMatch(data, prefix), 0)) : 0;
    }
    uint32_t hits = 0;
    for (kLayer* l : GetLayers())
        hits += uint32_t(std::max(l->CollectTextMatch(data, prefix), 0));
    return hits;
}

namespace {
kDrawing::LineMaker& Lines()
{
    static kDrawing::LineMaker maker;
    return maker;
}
} // namespace

void kDrawing::SetLineMaker(LineMaker maker) { Lines() = std::move(maker); }

kShape* kDrawing::CreateDefaultLine(uint32_t layerId)
{
    // The same maker serves plain and dimension lines, and the last argument tells them apart.
    // Without a maker the result is null.
    return Lines() ? Lines()(*this, layerId, GetNominalSize(), false) : nullptr;
}

kShape* kDrawing::CreateDimensionLine(uint32_t layerId)
{
    return Lines() ? Lines()(*this, layerId, GetNominalSize(), true) : nullptr;
}

// ---- text in force -------------------------------------------------------------------------

namespace {

// The text style set at one level of the path: n = 0 is the drawing, 1 the layer, 2 the shape.
// Null when the level does not exist or has no text style.
const ksText* DrawingLevelText(kDrawing& drawing, const std::vector<uint32_t>& path, size_t n)
{
    kShape* level = n == 0 ? &drawing : drawing.FindByPath(path, 0, n);
    return level ? dynamic_cast<const ksText*>(level->GetStyle().FindText()) : nullptr;
}

} // namespace

// Gathers the text style that applies at the end of the path, from the innermost level out to the
// drawing. The result belongs to the drawing and is replaced by the next call, so the pointer must
// not be kept beyond that.
const ksText* kDrawing::GetEffectiveTextStyle(const std::vector<uint32_t>& path)
{
    LOGFONTW font;
    InitDefaultLogFont(font);
    m_textInForce = std::make_shared<ksText>(font, uint8_t(0), uint8_t(0));
    ksText& text = *m_textInForce;
    text.IncludeBits = 0;
    for (size_t n = path.size() + 1; n-- > 0;) {
        const ksText* own = DrawingLevelText(*this, path, n);
        if (!own)
            continue;
        // The mask names the parts not yet included, so an outer level fills gaps and does not
        // override an inner one: with 0x01 already taken, the mask is 0xFE.
        text.TakeIncludedFrom(*own, uint8_t(~text.IncludeBits));
        // The wording, constraints and margins come from the innermost level alone; they are not
        // inherited from a layer or the drawing.
        if (n == path.size()) {
            if (text.TheText != own->TheText)
                text.TheText = own->TheText;
            text.Constraints = own->Constraints;
            text.MarginPts = own->MarginPts;
        }
    }
    text.InvalidateLayout();
    return m_textInForce.get();
}

// Finds the nearest level whose style includes a font (bit 16). The flag inherited stays 0 when
// the innermost level has its own, and is 1 when the font comes from further out or when none is
// found and the default remains.
LOGFONTW& kDrawing::GetEffectiveFont(LOGFONTW& font, const std::vector<uint32_t>& path, int32_t& inherited)
{
    inherited = 0;
    InitDefaultLogFont(font);
    for (size_t n = path.size() + 1; n-- > 0;) {
        if (const ksText* own = DrawingLevelText(*this, path, n); own && (own->IncludeBits & 16)) {
            font = own->Font;
            break;
        }
        inherited = 1;
    }
    return font;
}
