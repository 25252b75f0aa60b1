/*
 * Supplies the behaviour that shapes have in common: archiving, properties and flags, reaction to
 * row changes, and geometry built on GetBounds, Offset and Transform. Texts live in m_props by id,
 * and m_rowKey is the parsed, shared form of one of them, so a change to that entry must also
 * reach the key. Serialize carries the common state and SerializeBody is a separate step. Loading
 * reads the fields, rebuilds the key and only then upgrades older schemas.
 */
#include "shapes/shape.h"

#include <algorithm>
#include <cwchar>
#include <sstream>

#include "core/res_string.h"
#include "core/text_util.h"
#include "platform/archive/archive.h"
#include "shapes/cmd_machine.h"
#include "shapes/mult_shape_path.h"
#include "shapes/shape_property_table.h"
#include "shapes/text_style.h"

IMPLEMENT_SERIAL(kShape, CObject, 1)

namespace {

// Callers compute in 64 bits because the difference of two coordinates can leave the 32-bit range:
// 2000000000 - (-2000000000) becomes 2147483647.
int32_t ClampOffset(int64_t v)
{
    return v > INT32_MAX ? INT32_MAX : (v < INT32_MIN ? INT32_MIN : int32_t(v));
}

int32_t ParseInt(const std::wstring& text)
{
    const wchar_t* s = text.c_str();
    wchar_t* end = nullptr;
    // Text without leading digits gives 0, and a number too large for 64 bits is held at the limit
    // before it is clamped further.
    long long v = std::wcstoll(s, &end, 10);
    return ClampOffset(v);
}

} // namespace

kShape::~kShape() = default;

// ---- archive --------------------------------------------------------------------

void kShape::SerializeBody(CArchive&) {}

void kShape::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        // The fields have no tags, so the reading branch must take them in exactly this order.
        SerializeByte(ar, kSchema);
        ar << m_id;
        SerializeOptionalUInt(ar, FlagWord, kSchema, 3);
        SerializeWordToString(ar, m_props);
        m_style.Serialize(ar);
        return;
    }
    uint8_t stored = SerializeByte(ar, 0);
    if (stored == 0)
        throw ArchiveException(ArchiveException::badSchema, "kShape schema 0");
    // A byte above kSchema is read with the layout of kSchema.
    uint8_t schema = std::min<uint8_t>(stored, kSchema);
    ar >> m_id;
    SerializeOptionalUInt(ar, FlagWord, schema, 3);
    // Schema 1 has one more number here. It must be consumed, or every later field would be read
    // from the wrong place.
    if (schema == 1)
        (void)ar.ReadValue<int32_t>();
    // Also needed for schemas below 3, which store no properties: a shape that is loaded again
    // must not keep its old ones.
    m_props.clear();
    if (schema >= 3) {
        SerializeWordToString(ar, m_props);
        // Restores the rule that SetProperty keeps: no entry under id 0 and none with empty text.
        m_props.erase(0);
        for (auto it = m_props.begin(); it != m_props.end();)
            it = it->second.empty() ? m_props.erase(it) : std::next(it);
    }
    RebuildRowKey();
    m_style.Serialize(ar);
    // Runs last because it changes the flags, properties and style that were just read.
    UpgradeAfterLoad(schema);
}

void kShape::UpgradeAfterLoad(uint8_t schema)
{
    // This does not depend on the schema, so the style bit is set again on every load.
    if (FlagWord & ShapeFlag::InheritPFC)
        m_style.FlagBits |= 4;
    // The steps add up: schema 2 passes through all three, schema 4 only through the last. The
    // annotation goes first because it can write FlagWord, which the next test reads.
    if (schema <= 2)
        UpgradeLegacyAnnotation();
    if (schema <= 3 && (FlagWord & ShapeFlag::HideInDgmEditor))
        FlagWord |= ShapeFlag::SuppressPrint;
    if (schema <= 4)
        FlagWord |= ShapeFlag::showResizeHandles;
}

std::wstring kShape::GetLegacyAnnotationText() const
{
    const std::wstring* text = m_style.GetAnnotationText();
    return text ? *text : std::wstring();
}

// Moves settings kept as annotation text into properties and flags. "A=1;B" is read as A with
// value 1 and B with value TRUE. Items are separated by semicolons or line breaks.
void kShape::UpgradeLegacyAnnotation()
{
    std::wstring text = GetLegacyAnnotationText();
    if (!text.empty()) {
        // The added semicolon ends the last item, so the search in the loop always finds one.
        text += L';';
        std::replace(text.begin(), text.end(), L'\r', L';');
        std::replace(text.begin(), text.end(), L'\n', L';');
        size_t pos = 0;
        while (pos < text.size()) {
            size_t semi = text.find(L';', pos);
            std::wstring item = text.substr(pos, semi - pos);
            pos = semi + 1;
            // Empty items are normal: a CR LF pair becomes two semicolons in a row.
            if (item.empty())
                continue;
            std::wstring key, value;
            // Only the first equals sign divides the item, so a value may contain more of them.
            size_t eq = item.find(L'=');
            if (eq == std::wstring::npos) {
                key = item;
                value = L"TRUE";
            } else {
                key = item.substr(0, eq);
                value = item.substr(eq + 1);
            }
            key = GlobalUtil::Trim(key);
            value = GlobalUtil::Trim(value);
            if (key.empty() || value.empty())
                continue;
            // Property names take precedence. Only a key that is not among them is looked up as a
            // flag.
            if (const ShapePropertyRow* row = FindPropertyByCodeName(key)) {
                SetProperty(row->id, value);
                continue;
            }
            for (const LegacyFlagWordRow& row : LegacyFlagWordTable) {
                if (GlobalUtil::EqualsNoCase(row.key, key)) {
                    if (GlobalUtil::EqualsNoCase(row.value, value))
                        Exec_FlagSet(row.group, row.mask, true);
                    break;
                }
            }
        }
    }
    // Removed even when it held no text, so the style no longer carries settings that now live
    // elsewhere.
    m_style.RemoveElement(RUNTIME_CLASS(ksAnnot));
}

std::unique_ptr<ShapeMemBlock> kShape::SaveBodyToMemory() const
{
    CArchive ar;
    // One function serves both directions and is therefore not const, so the cast is needed even
    // for storing.
    const_cast<kShape*>(this)->SerializeBody(ar);
    return std::make_unique<ShapeMemBlock>(ar.TakeStoredBytes());
}

// The block holds the state alone, so it has to be loaded into an existing shape that reads the
// same layout. SaveObjectToMemory writes a whole object instead, from which LoadObjectFromMemory
// creates a new shape.
std::unique_ptr<ShapeMemBlock> kShape::SaveStateToMemory() const
{
    CArchive ar;
    const_cast<kShape*>(this)->Serialize(ar);
    return std::make_unique<ShapeMemBlock>(ar.TakeStoredBytes());
}

void kShape::LoadBodyFromMemory(const ShapeMemBlock* block)
{
    if (!block)
        return;
    CArchive ar{std::span<const uint8_t>(*block)};
    SerializeBody(ar);
}

void kShape::LoadStateFromMemory(const ShapeMemBlock* block)
{
    // A null block leaves the shape as it is.
    if (!block)
        return;
    CArchive ar{std::span<const uint8_t>(*block)};
    Serialize(ar);
}

std::unique_ptr<ShapeMemBlock> SaveObjectToMemory(const CObject& obj)
{
    CArchive ar;
    ar.WriteObject(&obj);
    return std::make_unique<ShapeMemBlock>(ar.TakeStoredBytes());
}

std::unique_ptr<kShape> LoadObjectFromMemory(const ShapeMemBlock* block)
{
    if (!block)
        return nullptr;
    CArchive ar{std::span<const uint8_t>(*block)};
    return ar.ReadObject<kShape>();
}

// ---- properties and flags ------------------------------------------------------

std::wstring kShape::GetProperty(uint16_t id) const
{
    auto it = m_props.find(id);
    if (it == m_props.end()) {
        // Without a stored entry, the shape text is taken from the style's text element. Other
        // missing ids read as empty.
        if (id == ShapeProp::ShapeText)
            return GetText();
        return {};
    }
    // In these two properties a tilde stands for a line break: "A~B" is returned as two lines. The
    // stored text keeps the tilde.
    if ((id == ShapeProp::SymbolText || id == ShapeProp::ToolMsg) && !it->second.empty())
        return GlobalUtil::ReplaceAll(it->second, L"~", L"\r\n");
    return it->second;
}

void kShape::SetProperty(uint16_t id, const std::wstring& text)
{
    if (id == 0)
        return;
    // Empty text deletes the entry, so a missing property and an empty one are the same thing.
    if (text.empty())
        m_props.erase(id);
    else
        m_props[id] = text;
    if (id == ShapeProp::RowKey)
        RebuildRowKey();
}

void kShape::SetPropertyInt(uint16_t id, int value)
{
    SetProperty(id, std::to_wstring(value));
}

void kShape::CopyPropertiesFrom(const kShape& other)
{
    if (&other != this)
        m_props = other.m_props;
    // The copied map may bring another row key, so the parsed key has to follow.
    RebuildRowKey();
}

void kShape::RebuildRowKey()
{
    auto it = m_props.find(ShapeProp::RowKey);
    CRowKey key(it == m_props.end() ? std::wstring() : it->second);
    // The existing object is overwritten instead of replaced, so that others holding the shared
    // pointer see the new key.
    if (m_rowKey)
        *m_rowKey = key;
    else
        m_rowKey = std::make_shared<CRowKey>(key);
}

// Answers that there is no flag word besides FlagWord. With -1, Qry_Flag and Exec_FlagSet accept
// group 1 only.
int32_t kShape::Qry_FlagGroup(uint32_t** word)
{
    if (word)
        *word = nullptr;
    return -1;
}

int32_t kShape::Qry_FlagGroupConst(const uint32_t** word) const
{
    uint32_t* w = nullptr;
    int32_t group = const_cast<kShape*>(this)->Qry_FlagGroup(&w);
    if (word)
        *word = w;
    return group;
}

// Returns the masked bits themselves, not 0 or 1. A group that is neither 1 nor the shape's own
// gives 0.
uint32_t kShape::Qry_Flag(uint32_t group, uint32_t mask) const
{
    if (group == 1)
        return FlagWord & mask;
    const uint32_t* word = nullptr;
    int32_t own = Qry_FlagGroupConst(&word);
    if (own >= 0 && uint32_t(own) == group && word)
        return *word & mask;
    return 0;
}

void kShape::Exec_FlagSet(uint32_t group, uint32_t mask, bool on)
{
    uint32_t* word = nullptr;
    if (group == 1) {
        word = &FlagWord;
    } else {
        int32_t own = Qry_FlagGroup(&word);
        // The query may have filled in the pointer, so it is cleared for a foreign group.
        // Otherwise the mask would change bits of the wrong word.
        if (own < 0 || uint32_t(own) != group)
            word = nullptr;
    }
    if (!word)
        return;
    if (on)
        *word |= mask;
    else
        *word &= ~mask;
}

void kShape::SaveFormsetValues()
{
    // Keeps a second copy of the row key under a shifted id. If the row key is empty, SetProperty
    // deletes an older copy.
    SetProperty(uint16_t(ShapeProp::FormsetOffset + ShapeProp::RowKey), GetProperty(ShapeProp::RowKey));
}

void kShape::GetLocalizablePropertyIds(std::vector<uint16_t>&) const {}

void kShape::Qry_EditableProperties(const std::wstring& category, std::vector<uint16_t>& ids,
                                    std::vector<std::pair<uint32_t, uint32_t>>& flags) const
{
    using namespace ShapeProp;
    // Appends to the caller's lists without clearing them. Each flag entry is a pair of group and
    // mask, as Qry_Flag takes them.
    ids.insert(ids.end(), {Name, Label, FileName});
    bool formLayer = category == L"Form Lines" || category == L"Form Entry";
    if (formLayer)
        ids.insert(ids.end(), {RowKey, CollapsedBy});
    if (category != L"Symbol") {
        ids.insert(ids.end(), {Class, Subclass, Ring, Source, PBIHide});
        // This id and the next one are offered only when they already have a value.
        if (!GetProperty(Guid).empty())
            ids.push_back(Guid);
        if (!GetProperty(SavedFill).empty())
            ids.push_back(SavedFill);
        flags.insert(flags.end(), {{1, ShapeFlag::PositionLocked}, {1, ShapeFlag::SizeLocked}, {1, ShapeFlag::SuppressPrint}});
        if (formLayer)
            flags.push_back({1, ShapeFlag::HideInFrmEditor});
    } else {
        flags.insert(flags.end(), {{1, ShapeFlag::InheritPFC}, {1, ShapeFlag::SymmetricDrag}});
        ids.push_back(Repeat);
        flags.insert(flags.end(), {{1, ShapeFlag::LnSymbReflTerm}, {1, ShapeFlag::LnSymbStopTerm}});
        if (Qry_AsLineWrapConst())
            flags.push_back({1, ShapeFlag::LnSymbFillBound});
        ids.insert(ids.end(), {TBox, TxtPosn, ArticName, ArticConn1, ArticConn2, ArticExtra});
        flags.insert(flags.end(), {{1, ShapeFlag::ArticProjComp}, {1, ShapeFlag::ArticBBoxExclud}, {1, ShapeFlag::ArticPaintTop}});
    }
}

// Brings one shape in line with a change at row k: 3 removes the row, 5 inserts it, 6 expands it,
// 7 collapses it and 8 makes room below it. The position is settled first, then the height of
// enclosing rows, then the keys, because every test relies on the numbering before the change.
void kShape::Ntfy_RowChange(int kind, const CRowKey& k, int32_t delta, const kShape* parent, kMultShapePath* removedPaths)
{
    if (!m_rowKey)
        RebuildRowKey();
    // A copy, since the shared key may be overwritten further down while these tests need the old
    // path.
    const CRowKey m = *m_rowKey;
    if (m.IsEmpty() || k.IsEmpty())
        return;
    // Order decides about moving and relation about renumbering. With k = 1.2, a shape in row 2.1
    // comes later and moves, but its key stays.
    const int order = k.CompareOrder(m);
    const bool earlier = order == CRowKey::kEarlier;
    const CRowKey::Relation rel = k.GetRelation(m);
    const bool kIsOrAbove = rel == CRowKey::kSame || rel == CRowKey::kAncestor;
    const std::wstring kText = k.Format();
    // World y grows upward, so moving down takes the negated delta. Negating in 64 bits keeps the
    // lowest 32-bit value from overflowing.
    const int32_t up = delta, down = ClampOffset(-int64_t(delta));
    bool removed = false;

    switch (kind) {
    case 3:
        if (earlier)
            Offset(0, up);
        else if (kIsOrAbove)
            removed = true;
        break;
    case 5:
        if (earlier || kIsOrAbove)
            Offset(0, down);
        break;
    case 6:
        if (earlier) {
            Offset(0, down);
        } else if (kIsOrAbove && GetProperty(ShapeProp::CollapsedBy) == kText) {
            // A nested row with an expanded height of its own stays collapsed, now under its own
            // key. The other shapes become visible again.
            if (Qry_IsFormRow() && !m.IsSameKey(k) && ParseInt(GetProperty(ShapeProp::RowHeightExpanded)) > 0)
                SetProperty(ShapeProp::CollapsedBy, m.Format());
            else
                SetProperty(ShapeProp::CollapsedBy, L"");
        }
        break;
    case 7:
        if (earlier) {
            Offset(0, up);
        } else if (kIsOrAbove) {
            std::wstring by = GetProperty(ShapeProp::CollapsedBy);
            // The counterpart of expanding: row 1.2.3, collapsed by itself, is taken over by 1.2
            // and gets "1.2.3" back when 1.2 expands. A shape hidden by some other row keeps that
            // entry.
            if (by.empty() || (Qry_IsFormRow() && by == m.Format()))
                SetProperty(ShapeProp::CollapsedBy, kText);
        }
        break;
    case 8:
        if (earlier)
            Offset(0, down);
        break;
    default:
        break;
    }

    if (Qry_IsFormRow() && order == CRowKey::kSamePrefix) {
        // kDescendant means that k lies inside this row. Removal and insertion resize only such
        // enclosing rows, while kinds 6 to 8 also resize row k itself.
        bool resize = (kind == 3 || kind == 5) ? rel == CRowKey::kDescendant
                                               : (kind >= 6 && kind <= 8) && (rel == CRowKey::kSame || rel == CRowKey::kDescendant);
        if (resize) {
            // With a delta of 20, removing or collapsing passes -20 and the other kinds pass 20.
            Exec_ResizeRow(kind == 3 || kind == 7 ? down : up);
            ReleaseTransient();
        }
    }

    if (removed) {
        // The shape is only reported here, by parent id (0 without a parent) and own id, and not
        // deleted. It returns early because a removed row needs no new number.
        if (removedPaths)
            removedPaths->AddPath({uint32_t(parent ? parent->GetId() : 0), uint32_t(GetId())});
        return;
    }
    CRowKey renumbered = m;
    if (renumbered.AdjustForRowChange(kind, k)) {
        *m_rowKey = renumbered; // every holder of the shared key sees the new path
        // Written straight into the map, because the parsed key is already up to date and
        // SetProperty would rebuild it.
        m_props[ShapeProp::RowKey] = renumbered.Format();
    }
    std::wstring by = GetProperty(ShapeProp::CollapsedBy);
    // CollapsedBy names a row by its key, so it must be renumbered too: inserting at 1.2 turns
    // "1.4" into "1.5". The other kinds leave the numbering alone.
    if (!by.empty() && (kind == 3 || kind == 5)) {
        CRowKey byKey(by);
        if (byKey.AdjustForRowChange(kind, k))
            SetProperty(ShapeProp::CollapsedBy, byKey.Format());
    }
}

// ---- identity and texts ---------------------------------------------------------

std::wstring kShape::GetIdString() const
{
    wchar_t buf[16];
    // Pads with zeros to at least eight places, so 42 becomes "00000042".
    std::swprintf(buf, 16, L"%08d", m_id);
    return buf;
}

void kShape::RouteEvent(event_cmd& event, kCmdMachine& machine)
{
    // The id is on the machine's stack only while the event is handled, so each push needs its
    // pop.
    machine.PushId(uint32_t(GetId()));
    Ntfy_event(event, machine);
    machine.PopId();
}

void kShape::ExecCommandOnPath(event_shapeAttrib& event, const std::vector<uint32_t>& path, kCmdMachine& machine)
{
    for (uint32_t id : path)
        machine.PushId(id);
    Exec_Command(event, machine);
    for (size_t i = 0; i < path.size(); ++i)
        machine.PopId();
}

std::wstring kShape::GetDescription() const
{
    std::wostringstream os;
    // Makes WriteDescription print floating-point values without an exponent.
    os << std::fixed;
    WriteDescription(os);
    return os.str();
}

std::wstring kShape::GetTypeName() const
{
    int id = GetTypeNameId();
    return id ? LoadResString(uint32_t(id)) : std::wstring();
}

std::wstring kShape::GetText() const
{
    const std::wstring* text = m_style.GetTextString();
    return text ? *text : std::wstring();
}

void kShape::SetText(kShape* drawing, const std::vector<uint32_t>& idPath, const std::wstring& text)
{
    // The text element is requested even when the text turns out to be unchanged.
    ksText* t = EnsureTextElement(drawing, idPath);
    if (t->TheText != text)
        t->SetText(text);
}

void kShape::CopyAttributesFrom(const kShape& other)
{
    if (&other == this)
        return;
    // The own style is emptied first, so that the copy does not start from earlier elements or
    // bits.
    m_style.DeleteSuccessors();
    m_style.IncludeBits = 0;
    m_style.FlagBits = 0;
    other.m_style.CopyTo(m_style);
    FlagWord = other.FlagWord;
    StateBits = other.StateBits;
    CopyPropertiesFrom(other);
    const uint32_t* theirs = nullptr;
    uint32_t* mine = nullptr;
    int32_t theirGroup = other.Qry_FlagGroupConst(&theirs);
    int32_t myGroup = Qry_FlagGroup(&mine);
    // The second flag word is copied only when both shapes have one of the same group, since the
    // bits of different groups are not comparable.
    if (theirGroup != -1 && theirGroup == myGroup && theirs && mine)
        *mine = *theirs;
}

// ---- geometry defaults ------------------------------------------------------------

WorldRect kShape::GetExtent(SDC& dc, bool) const
{
    return GetBoundsFor(dc);
}

void kShape::MoveCenterTo(const SPoint& p)
{
    SPoint c = GetCenter();
    Offset(ClampOffset(int64_t(p.x) - c.x), ClampOffset(int64_t(p.y) - c.y));
}

void kShape::AlignTop(int32_t y)
{
    Offset(0, ClampOffset(int64_t(y) - GetBounds().top));
}
void kShape::AlignBottom(int32_t y)
{
    Offset(0, ClampOffset(int64_t(y) - GetBounds().bottom));
}
void kShape::AlignLeft(int32_t x)
{
    Offset(ClampOffset(int64_t(x) - GetBounds().left), 0);
}
void kShape::AlignRight(int32_t x)
{
    Offset(ClampOffset(int64_t(x) - GetBounds().right), 0);
}

void kShape::MoveToward(const SPoint& reference, const SPoint& target, double distance)
{
    SPoint moved = reference;
    moved.MoveToward(target, distance);
    // The whole shape moves by the step that the reference point made, so the rounding is the same
    // for all its points.
    Offset(ClampOffset(int64_t(moved.x) - reference.x), ClampOffset(int64_t(moved.y) - reference.y));
}

void kShape::RotateAbout(double angle, const SPoint& centre)
{
    Matrix m;
    m.MakeRotationAbout(angle, centre);
    Transform(m);
}

void kShape::Rotate(double angle)
{
    RotateAbout(angle, GetCenter());
}

void kShape::MirrorAboutVertical(int32_t x)
{
    WorldRect b = GetBounds();
    // Two distinct points on the vertical line, also for bounds without height.
    int32_t low = b.bottom < b.top ? b.bottom : SaturatingAdd(b.top, -1);
    Matrix m;
    m.MakeReflection(SPoint(x, b.top), SPoint(x, low));
    Transform(m);
}

void kShape::MirrorAboutHorizontal(int32_t y)
{
    WorldRect b = GetBounds();
    // A reflection axis needs two distinct points, so a shape without width uses left + 1.
    int32_t right = b.right > b.left ? b.right : SaturatingAdd(b.left, 1);
    Matrix m;
    m.MakeReflection(SPoint(b.left, y), SPoint(right, y));
    Transform(m);
}

void kShape::FlipHorizontal()
{
    MirrorAboutVertical(GetCenterX());
}

void kShape::FlipVertical()
{
    MirrorAboutHorizontal(GetCenterY());
}

bool kShape::Qry_InsideRect(const WorldRect& r) const
{
    WorldRect b = GetBounds();
    // Top is the larger y, hence the reversed comparisons. Edges that touch still count as inside.
    return b.left >= r.left && b.right <= r.right && b.top <= r.top && b.bottom >= r.bottom;
}

bool kShape::Qry_IntersectsRect(const WorldRect& r) const
{
    return RectsMeet(GetBounds(), r);
}

SPoint kShape::GetCenter() const
{
    return RectCenter(GetBounds());
}

int32_t kShape::GetCenterX() const
{
    WorldRect b = GetBounds();
    // Added in 64 bits to avoid overflow, then cut toward zero: edges at 0 and 3 give 1.
    return int32_t((int64_t(b.left) + b.right) / 2);
}

int32_t kShape::GetCenterY() const
{
    WorldRect b = GetBounds();
    return int32_t((int64_t(b.top) + b.bottom) / 2);
}

bool kShape::HitTest(const SPoint& p, int tolerance) const
{
    // Half the drawn weight plus 1 is the least tolerance: a weight of 10 gives 6. The test is
    // strict, so a distance of 5 hits and 6 misses.
    int minimum = m_style.GetDrawnLineWeight() / 2 + 1;
    if (tolerance < minimum)
        tolerance = minimum;
    return double(tolerance) > DistanceTo(p);
}

// Answers only for fill patterns 5 to 7 and 21 to 22. Otherwise it returns false and leaves the
// box untouched.
bool kShape::GetOrientedBox(kRect& box) const
{
    int16_t pattern = 0;
    if (!m_style.GetFillPattern(pattern))
        return false;
    bool linear = pattern >= 5 && pattern <= 7;
    bool radial = pattern >= 21 && pattern <= 22;
    if (!linear && !radial)
        return false;
    kRect bounds;
    bounds.InitFromBounds(GetBounds());
    if (radial) {
        kRect ellipse;
        // The second pattern group takes the box of the enclosing ellipse, not rotated, and falls
        // back to the plain bounds if there is none.
        if (bounds.GetEnclosingEllipseRect(ellipse))
            box = kRect(ellipse.centre, ellipse.width, ellipse.height, 0.0);
        else
            box = bounds;
        return true;
    }
    double a = NormalizeAngle(m_style.GetFillAngle(), 4);
    if (a == 0.0) {
        box = bounds;
        return true;
    }
    kRect turned = bounds;
    // Turning the bounds back by the fill angle, boxing them upright and turning that box forward
    // again gives a box at the fill angle that covers the bounds. At 45 degrees, a square of 100
    // needs about 141.
    turned.RotateAbout(-a, turned.centre);
    box.InitFromBounds(QuadBounds(turned.corners));
    box.rotation = NormalizeAngle(a + bounds.rotation, 4);
    // The rotation was set directly, so the corners must be recomputed from it.
    box.UpdateCorners();
    return true;
}

kShape* kShape::FindByPath(const std::vector<uint32_t>&, size_t index, size_t end)
{
    // The path must end exactly here, because this default has no children to descend into.
    return index == end ? this : nullptr;
}

bool kShape::CollectIds(std::vector<uint32_t>& ids) const
{
    ids.push_back(uint32_t(GetId()));
    return true;
}

void kShape::DrawIfVisible(SDC& dc, const WorldRect& clip)
{
    WorldRect e = GetExtent(dc, false);
    // An empty extent is measured again with text before it is tested against the clip.
    if (e.IsEmpty())
        e = GetExtent(dc, true);
    if (RectsMeet(e, clip))
        Draw(dc);
}

void kShape::DrawSelectionIfVisible(SDC& dc, const WorldRect& clip)
{
    WorldRect e = GetExtent(dc, false);
    if (e.IsEmpty())
        e = GetExtent(dc, true);
    if (RectsMeet(e, clip))
        DrawSelection(dc);
}

bool kShape::Qry_OverlapsRect(SDC& dc, const WorldRect& r) const
{
    // A shape that is being dragged reports no overlap, wherever it is.
    return !Qry_IsBeingDragged() && RectsMeet(GetExtent(dc, false), r);
}

bool kShape::Qry_IsPrinted(SDC&) const
{
    // A shape hidden by a collapsed row is left out as well as one with the suppress flag.
    return !(FlagWord & ShapeFlag::SuppressPrint) && GetProperty(ShapeProp::CollapsedBy).empty();
}

void kShape::AccumulateExtent(SDC& dc, bool withText, WorldRect& r) const
{
    if (FlagWord & ShapeFlag::SuppressPrint)
        return;
    RectUnion(r, GetExtent(dc, withText));
}

kShape* kShape::CloneTransformed(const kStyle& parentStyle, const Matrix& m) const
{
    // This shape stays unchanged. A null clone is passed on, so the caller has to check for it.
    kShape* copy = Clone();
    if (copy) {
        copy->InheritStyle(parentStyle);
        copy->Transform(m);
    }
    return copy;
}
