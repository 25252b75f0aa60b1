// kFormLayout, flLine, flElement and flInline: archives, recalculation, geometry and
// drawing of the form layout and its parts.
#include "structures/form_layout.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cwchar>
#include <limits>

#include "core/text_util.h"
#include "core/vi_color.h"
#include "lines/ln_symb.h"
#include "platform/archive/archive.h"
#include "shapes/drawing_context.h"
#include "shapes/events.h"
#include "shapes/handles.h"
#include "shapes/style.h"
#include "shapes/style_selector.h"
#include "shapes/text_style.h"

// Keeps a network of straight lines with tags placed on them by relative position, and turns it
// into archive data, bounds and drawn pieces. FormLayoutFamily tells the shared network code which
// member classes and flag bits to use, and Net() wraps that code around Network. Changes to
// members end in Recalc, which updates junctions, then Bounds, then the line cache; loading ends
// there too. A tag holds its own copy of its line, so a new line copy, length or position must be
// followed by RefitSymbol, or the symbol stays at the old place.
IMPLEMENT_SERIAL(flLine, kShape, 1)
IMPLEMENT_SERIAL(flElement, kShape, 3)
IMPLEMENT_SERIAL(flInline, flElement, 1)
IMPLEMENT_SERIAL(kFormLayout, kShape, 1)

namespace {

constexpr uint16_t kTagPropName = 17;
constexpr uint16_t kTagPropDescription = 19;
constexpr uint16_t kTagPropGuid = 1121;
constexpr uint16_t kTagPropRowType = 1901;
constexpr uint16_t kTagPropAffinity = 1908;
constexpr uint16_t kTagPropTimestamp = 1910;
constexpr uint16_t kTagPropAutoAdd = 1912;
constexpr uint32_t kShapeFlagHideInFrmEditor = 0x4000000;

// Ascending insertion: before the first entry whose key is strictly greater.
template <class T, class Key>
void InsertFormLineOrdered(std::vector<T*>& out, T* item, Key key)
{
    // Equal keys do not stop the search, so they stay in arrival order: a second 5 put into 3, 5,
    // 8 lands before the 8. Without a greater key the end iterator makes this an append.
    auto it = std::find_if(out.begin(), out.end(), [&](T* e) { return key(e) > key(item); });
    out.insert(it, item);
}

struct FormTagName {
    int32_t type;
    int32_t affinity;
    const wchar_t* name;
};

// Type and affinity form the key together. Types 10 and 20 are listed with affinity 0 alone, so
// other pairs with them fall through to "unnamed".
constexpr FormTagName kFormTagNames[] = {
    {0, 0, L"row"}, {0, 10, L"PH"}, {0, 20, L"IH"}, {0, 30, L"CH"},
    {0, 40, L"TF"}, {0, 50, L"PF"}, {10, 0, L"IC"}, {20, 0, L"X"},
};

} // namespace

int32_t FormTagPropertyInt(const kShape& shape, uint16_t id)
{
    const std::wstring text = shape.GetProperty(id);
    if (text.empty())
        return 0;
    wchar_t* end = nullptr;
    // Parsing stops at the first character that is not part of a number, so "12abc" gives 12 and
    // "abc" gives 0.
    const long v = std::wcstol(text.c_str(), &end, 10);
    // Where long has 64 bits the cast alone could wrap. The clamp makes "3000000000" come out as
    // 2147483647.
    return int32_t(std::clamp<long>(v, INT32_MIN, INT32_MAX));
}

std::wstring FormTagDefaultName(int32_t type, int32_t affinity)
{
    for (const FormTagName& r : kFormTagNames)
        if (r.type == type && r.affinity == affinity)
            return r.name;
    return L"unnamed";
}

void SplitOldFormRowType(int32_t old, int32_t& type, int32_t& affinity)
{
    // Both outputs are reset first, so an old value without a case gives 0 and 0, the pair named
    // "row". Old value 11 gives type 0 and affinity 20, named "IH".
    type = 0;
    affinity = 0;
    switch (old) {
    case 10: affinity = 10; break;
    case 11: affinity = 20; break;
    case 12: affinity = 30; break;
    case 13: type = 20; affinity = 20; break;
    case 20: type = 10; break;
    case 30: affinity = 40; break;
    case 31: affinity = 50; break;
    default: break;
    }
}

// ---- the network collection -----------------------------------------------------------

feColl::feColl() : kNetMembers(kFormLayout::FormLayoutFamily()) {}

const kNetFamily& kFormLayout::FormLayoutFamily()
{
    // Built once, on the first call, and then shared by reference. The feColl constructor and
    // Net() both rely on this one object.
    static const kNetFamily family = [] {
        kNetFamily f;
        f.lineClass = RUNTIME_CLASS(flLine);
        f.elementClass = RUNTIME_CLASS(flElement);
        // Group and bits must stay those flLine declares, since flLine::Qry_FlagGroup answers for
        // the same group.
        f.flagGroup = flLine::kFlagGroup;
        f.startBit = flLine::JctAtStart;
        f.stopBit = flLine::JctAtStop;
        f.sideNeedsClearEnds = true;
        f.usesRotation = false;
        f.elementsInLineOrder = true;
        f.addLineCommand = L"ADDLINE";
        f.strangerMessage = "form layout member of another class";
        return f;
    }();
    return family;
}

// ---- form line ------------------------------------------------------------------------

std::vector<olLn> flLine::GetVisibleSegments(const std::vector<kNetElement*>& tags) const
{
    // Walks the tags from start to stop with p at the end of the last tag passed, and emits the
    // gap before each one. Tags out of position order would give pieces that run across tags.
    std::vector<olLn> out;
    if (tags.empty()) {
        if (drawnLine.PtStart != drawnLine.PtStop)
            out.push_back(drawnLine);
        return out;
    }
    const double L = planLine.GetLength();
    // Tags that touch leave a gap of no length, which is dropped here.
    auto emit = [&](const SPoint& a, const SPoint& b) {
        if (a != b)
            out.emplace_back(a, b);
    };
    SPoint p = drawnLine.PtStart;
    for (size_t i = 0; i < tags.size(); ++i) {
        const olLn seg = tags[i]->GetElementLine();
        // The first tag has a piece before it only when its centre lies more than half its size
        // from the start. With L 1000, position 0.04 and size 100, 40 is not above 50, so the line
        // begins at the end of the tag.
        if (i > 0 || L * tags[i]->position > tags[i]->size / 2)
            emit(p, seg.PtStart);
        p = seg.PtStop;
    }
    const kNetElement* last = tags.back();
    // The same test at the far end: with L 1000 and size 100, a last tag at 0.5 leaves a piece
    // because 950 is above 500, while one at 0.98 leaves none.
    if (L - last->size / 2 > L * last->position)
        emit(p, drawnLine.PtStop);
    return out;
}

// ---- tags -----------------------------------------------------------------------------

void flElement::SerializeElement(CArchive& ar)
{
    const uint8_t schema = SerializeByte(ar, kSchema);
    // The version handed on is the current one when storing and the byte just read when loading.
    // Flags, shape part and network part follow in this order in both directions, so a reordering
    // would break stored data.
    SerializeOptionalUInt(ar, tagFlags, ar.IsStoring() ? kSchema : schema, 2);
    kShape::Serialize(ar);
    // Tags stored before schema 3 kept auto-add as a flag bit. It becomes the property value "20"
    // and the bit is cleared, so flags 0x6 load as 0x4. The hide flag is switched off for these
    // tags whatever they had stored.
    if (ar.IsLoading() && schema < 3) {
        if (tagFlags & OldAutoAddTag) {
            SetProperty(kTagPropAutoAdd, L"20");
            tagFlags &= ~OldAutoAddTag;
        }
        Exec_FlagSet(1, kShapeFlagHideInFrmEditor, false);
    }
    kNetElement::SerializeBody(ar);
}

void flElement::Serialize(CArchive& ar)
{
    SerializeElement(ar);
}

int32_t flElement::Qry_FlagGroup(uint32_t** word)
{
    // The caller gets a pointer to the live flags and can write through it; a null word just asks
    // for the group number.
    if (word)
        *word = &tagFlags;
    return int32_t(kFlagGroup);
}

void flElement::Ntfy_Broadcast(const std::wstring& code, const std::wstring& argument, kBroadcastResources&)
{
    // A name that is already there is kept. An unnamed tag of type 0 and affinity 10 becomes "PH".
    if (code == L"FORMSET_PRESAV") {
        if (GetProperty(kTagPropName).empty())
            SetProperty(kTagPropName,
                        FormTagDefaultName(FormTagPropertyInt(*this, kTagPropRowType), FormTagPropertyInt(*this, kTagPropAffinity)));
    } else if (code == L"ASSIGN_GUIDS") {
        // With an empty argument just the tags without a GUID get one; a non-empty argument
        // replaces existing GUIDs as well.
        if (GetProperty(kTagPropGuid).empty() || !argument.empty())
            SetProperty(kTagPropGuid, GlobalUtil::NewGuidString());
    }
}

std::wstring flElement::Qry_DimensionString() const
{
    // The key is the one flInline::Exec_Command accepts with SETDIMENSION, so the two must be
    // changed together.
    return L"_length_=" + std::to_wstring(RoundHalfAwayFromZero(size));
}

kShape* flElement::Clone() const
{
    // The copy gets line id 0 instead of the source's line, while the line copy, position and size
    // are carried over.
    auto* e = new flElement(0, lineCopy, position, size);
    e->CopyAttributesFrom(*this);
    return e;
}

flInline::flInline() = default;

flInline::flInline(uint32_t line, const olLn& copy, double pos, double length, kLnSymb* symbol)
    : kNetInline<flElement>(line, copy, pos, length, symbol)
{
    RefitSymbol();
}

flInline::~flInline() = default;

void flInline::SetLine(const olLn& line)
{
    // The base call comes first because RefitSymbol takes the segment from the line copy it
    // stores. SetLength and PlaceAt keep the same order.
    flElement::SetLine(line);
    RefitSymbol();
}

void flInline::SetLength(double s)
{
    flElement::SetLength(s);
    RefitSymbol();
}

void flInline::PlaceAt(double p)
{
    SetPosition(p);
    RefitSymbol();
}

void flInline::RefitSymbol()
{
    // A tag may have no symbol, as after the default constructor, and then there is nothing to
    // fit.
    if (!Symbol)
        return;
    const olLn seg = GetSegment();
    Symbol->SetOutline(new olLn(seg));
    Symbol->Recalc();
}

void flInline::Serialize(CArchive& ar)
{
    SerializeByte(ar, kSchema);
    SerializeElement(ar);
    SerializeSymbol(ar, "tag symbol of another class");
    if (ar.IsStoring())
        return;
    // A missing affinity marks a tag with the old single row type. Old "20" becomes type "10" and
    // affinity "0". Because the affinity is then set, the split cannot run again on the next load;
    // a second run would read 10 as an old type and turn it into type 0, affinity 10.
    if (GetProperty(kTagPropAffinity).empty()) {
        int32_t type = 0, affinity = 0;
        SplitOldFormRowType(FormTagPropertyInt(*this, kTagPropRowType), type, affinity);
        SetProperty(kTagPropRowType, std::to_wstring(type));
        SetProperty(kTagPropAffinity, std::to_wstring(affinity));
    }
}

void flInline::RefreshLabel()
{
    ksText* text = Symbol ? Symbol->GetTextElement() : nullptr;
    if (!text)
        return;
    std::wstring label = GlobalUtil::Trim(GetProperty(kTagPropName));
    if (FormTagPropertyInt(*this, kTagPropRowType) == 10)
        label += L" []";
    if (Qry_Flag(1, 0x40000000)) {
        // Bit 16 is tested before the font is touched: text that has it keeps its face and just
        // gains the underline, while other text first gets a complete default font.
        if (!(text->IncludeBits & 16)) {
            // The whole default face, not a shortened one.
            InitDefaultLogFont(text->Font);
            text->Font.lfCharSet = 1;
        }
        text->Font.lfUnderline = 1;
        text->IncludeBits |= 16;
        text->InvalidateLayout();
    }
    // PrepareSymbol comes through here repeatedly, so an unchanged label is not set again.
    if (text->TheText != label)
        text->SetText(label);
}

kShape* flInline::Clone() const
{
    // The symbol is cloned too, so the two tags do not share one; a tag without a symbol gives a
    // copy without one.
    auto* t = new flInline(0, lineCopy, position, size, Symbol ? static_cast<kLnSymb*>(Symbol->Clone()) : nullptr);
    t->CopyAttributesFrom(*this);
    return t;
}

void flInline::Qry_EditableProperties(const std::wstring&, std::vector<uint16_t>& ids,
                                      std::vector<std::pair<uint32_t, uint32_t>>& flags) const
{
    ids.insert(ids.end(), {kTagPropGuid, kTagPropName, kTagPropRowType, kTagPropAffinity, 508});
    // Ids 1902, 1903 and the auto-add id are offered for row type 10 alone, between the two common
    // blocks.
    if (FormTagPropertyInt(*this, kTagPropRowType) == 10)
        ids.insert(ids.end(), {1902, 1903, kTagPropAutoAdd});
    ids.insert(ids.end(), {1914, 1103, 1101, 1913, 1911, 1915});
    // Each pair is a flag group and a bit. Group 14 reaches tagFlags, while group 1 is the one
    // Exec_FlagSet and Qry_Flag use for the shape flags here.
    flags.push_back({kFlagGroup, AutoGrowTag});
    flags.push_back({1, kShapeFlagHideInFrmEditor});
    flags.push_back({1, 0x2000});
    flags.push_back({kFlagGroup, GuidInXmlTag});
    flags.push_back({kFlagGroup, RowSupPrintTag});
    flags.push_back({1, 0x40000000});
}

// ---- the layout -----------------------------------------------------------------------

kFormLayout::kFormLayout() : Bounds(SPoint(0, 0), 0, 0, 0.0) {}

kFormLayout::kFormLayout(std::vector<kShape*>& lines) : kFormLayout()
{
    if (AdoptMembers(lines))
        Recalc();
}

kFormLayout::~kFormLayout() = default;

void kFormLayout::AppendStatusText(std::wstring& out, const DgmScale& scale) const
{
    kShape* part = nullptr;
    if (GetActivePart(part)) {
        part->AppendStatusText(out, scale);
        return;
    }
    Bounds.AppendStatusText(out, scale);
}

std::vector<flLine*> kFormLayout::CollectLines() const
{
    std::vector<flLine*> out;
    for (kShape* s : Network.Shapes())
        if (s->IsKindOf(RUNTIME_CLASS(flLine)))
            out.push_back(static_cast<flLine*>(s));
    return out;
}

std::vector<flElement*> kFormLayout::CollectTags() const
{
    // flInline derives from flElement, so tags with symbols are collected too. The pointers are
    // borrowed and come in network order.
    std::vector<flElement*> out;
    for (kShape* s : Network.Shapes())
        if (s->IsKindOf(RUNTIME_CLASS(flElement)))
            out.push_back(static_cast<flElement*>(s));
    return out;
}

kNetCaches kFormLayout::Caches() const
{
    auto* self = const_cast<kFormLayout*>(this);
    return {self->Bounds, self->DrawnExtent, self->LineCache};
}

void kFormLayout::Recalc()
{
    kLineNetwork net = Net();
    // HitTest, GetCenter and the status text read Bounds, so code that moves members has to come
    // through here before they are used.
    net.UpdateJunctions(0.0);
    Bounds = cfRect(net.GetLineBounds());
    RefreshLineCache();
}

std::vector<flLine*> kFormLayout::GetHorizontalLines() const
{
    // The test is exact equality, so a slanted line appears in neither this list nor the vertical
    // one, and a line of no length appears in both.
    std::vector<flLine*> out;
    for (flLine* l : CollectLines())
        if (l->IsHorizontal())
            InsertFormLineOrdered(out, l, [](const flLine* x) { return x->planLine.PtStart.y; });
    return out;
}

std::vector<flLine*> kFormLayout::GetVerticalLines() const
{
    std::vector<flLine*> out;
    for (flLine* l : CollectLines())
        if (l->IsVertical())
            InsertFormLineOrdered(out, l, [](const flLine* x) { return x->planLine.PtStart.x; });
    return out;
}

void kFormLayout::ApplyStyle(const kStyle& style)
{
    kStyle temp;
    style.CopyTo(temp);
    temp.LayOwnOver(GetStyle());
    // A layout that sets its own colour hands on its own companion bit, set or not.
    if (GetStyle().IncludeBits & 2)
        temp.FlagBits = uint8_t((temp.FlagBits & ~1) | (GetStyle().FlagBits & 1));
    // The layout inherits only after temp is complete; done earlier, inherited values could be
    // laid over the style as if they were the layout's own.
    GetStyle().InheritFrom(style);
    Net().PassStyleToParts(temp);
    Recalc();
}

void kFormLayout::CopyNetworkFrom(const kFormLayout& source)
{
    CopyMembersFrom(source);
    DrawnExtent = source.DrawnExtent;
    ReservedFlag = source.ReservedFlag;
    Recalc();
}

kShape* kFormLayout::Clone() const
{
    auto* l = new kFormLayout();
    l->CopyNetworkFrom(*this);
    l->CopyAttributesFrom(*this);
    l->DrawnExtent = DrawnExtent;
    // CopyNetworkFrom has recalculated already, but before the attributes were copied; this pass
    // takes them into account.
    l->Recalc();
    return l;
}

// ---- archive ----------------------------------------------------------------------------

void kFormLayout::Serialize(CArchive& ar)
{
    SerializeByte(ar, kSchema);
    kShape::Serialize(ar);
    Network.Serialize(ar);
    if (ar.IsStoring()) {
        // A 64-bit zero is written ahead of ReservedFlag and discarded on loading. Both sides must
        // keep it, or the flag and what follows are read from the wrong place.
        ar << uint64_t(0) << ReservedFlag;
        return;
    }
    (void)ar.ReadValue<uint64_t>();
    ar >> ReservedFlag;
    LineCache.clear();
    DrawnExtent = WorldRect{};
    Recalc();
}

void kFormLayout::SerializeBody(CArchive& ar)
{
    // Same tail as Serialize but without the schema byte and the shape part; DrawnExtent is left
    // as it is.
    SerializeMemberBodies(ar);
    if (ar.IsStoring()) {
        ar << uint64_t(0) << ReservedFlag;
        return;
    }
    (void)ar.ReadValue<uint64_t>();
    ar >> ReservedFlag;
    LineCache.clear();
    Recalc();
}

// ---- geometry ---------------------------------------------------------------------------

void kFormLayout::Transform(const Matrix& m)
{
    Net().UpdateJunctions(0.0);
    const std::vector<flLine*> lines = CollectLines();
    std::vector<std::pair<bool, bool>> axis;
    for (flLine* l : lines) {
        // The axis is noted before the matrix is applied, because rounding of the two ends can
        // destroy the exact equality IsHorizontal and IsVertical need.
        axis.push_back({l->IsHorizontal(), l->IsVertical()});
        l->drawnLine.Transform(m);
    }
    for (size_t i = 0; i < lines.size(); ++i) {
        flLine* l = lines[i];
        l->planLine = l->drawnLine;
        // If the ends of a horizontal line land at y 150 and 151, the plan line gets 150 for both
        // and still counts as horizontal for the row lists.
        if (axis[i].first)
            l->planLine.PtStop.y = l->planLine.PtStart.y;
        else if (axis[i].second)
            l->planLine.PtStop.x = l->planLine.PtStart.x;
    }
    Recalc();
}

void kFormLayout::BuildHandles(SDC& dc, std::vector<std::unique_ptr<CHandlePoint>>& out) const
{
    kShape* part = nullptr;
    if (GetActivePart(part))
        part->BuildHandles(dc, out);
    else
        kShape::BuildHandles(dc, out);
}

bool kFormLayout::HitTest(const SPoint& p, int tolerance) const
{
    const WorldRect b = Bounds.GetBoundRect();
    // The sides are subtracted as doubles so that far-apart int coordinates cannot overflow. The
    // angle is 0 because a layout cannot rotate.
    return HitFrameOrElement(p, tolerance, Bounds.GetBoxCenter(), double(b.right) - b.left, double(b.top) - b.bottom,
                             0.0);
}

void kFormLayout::Ntfy_Broadcast(const std::wstring& code, const std::wstring& argument, kBroadcastResources& record)
{
    // The members do the work: ASSIGN_GUIDS and FORMSET_PRESAV sent to the layout reach
    // flElement::Ntfy_Broadcast this way.
    for (kShape* s : Network.Shapes())
        s->Ntfy_Broadcast(code, argument, record);
}

// ---- drawing ----------------------------------------------------------------------------

void kFormLayout::DrawNetworkLine(SDC& dc, kNetLine& line)
{
    kStyleSelector lineSel(dc, line.GetStyle());
    std::vector<kNetElement*> tags;
    Net().GetElementsOfLine(uint32_t(line.GetId()), tags);
    for (const olLn& piece : static_cast<flLine&>(line).GetVisibleSegments(tags)) {
        // The pieces are visited as const, so each is copied to a line of its own before drawing.
        olLn drawn = piece;
        drawn.Draw(dc);
    }
}
