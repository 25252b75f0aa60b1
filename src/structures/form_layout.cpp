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

IMPLEMENT_SERIAL(flLine, kShape, 1)
IMPLEMENT_SERIAL(flElement, kShape, 3)
IMPLEMENT_SERIAL(flInline, flElement, 1)
IMPLEMENT_SERIAL(kFormLayout, kShape, 1)

namespace {

constexpr double kFormLayoutTwoPi = 6.28318531;
constexpr uint16_t kTagPropName = 17;
constexpr uint16_t kTagPropDescription = 19;
constexpr uint16_t kTagPropGuid = 1121;
constexpr uint16_t kTagPropRowType = 1901;
constexpr uint16_t kTagPropAffinity = 1908;
constexpr uint16_t kTagPropTimestamp = 1910;
constexpr uint16_t kTagPropAutoAdd = 1912;
constexpr uint32_t kShapeFlagHideInFrmEditor = 0x4000000;

double FormLayoutFinite(double v, double fallback)
{
    return std::isfinite(v) ? v : fallback;
}

// Ascending insertion: before the first entry whose key is strictly greater.
template <class T, class Key>
void InsertFormLineOrdered(std::vector<T*>& out, T* item, Key key)
{
    auto it = std::find_if(out.begin(), out.end(), [&](T* e) { return key(e) > key(item); });
    out.insert(it, item);
}

struct FormTagName {
    int32_t type;
    int32_t affinity;
    const wchar_t* name;
};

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
    const long v = std::wcstol(text.c_str(), &end, 10);
    return int32_t(std::clamp<long>(v, INT32_MIN, INT32_MAX));
}

bool NetworkQuadContains(const SPoint* c, const SPoint& p)
{
    bool inside = false;
    for (int i = 0, j = 3; i < 4; j = i++) {
        const double xi = c[i].x, yi = c[i].y, xj = c[j].x, yj = c[j].y;
        if ((yi > p.y) != (yj > p.y) && p.x < (xj - xi) * (p.y - yi) / (yj - yi) + xi)
            inside = !inside;
    }
    if (inside)
        return true;
    for (int i = 0, j = 3; i < 4; j = i++)
        if (SPoint::Distance(ClosestPointOnSegment(p, c[j], c[i]), p) <= 0.5)
            return true;
    return false;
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

void feColl::Serialize(CArchive& ar)
{
    SerializeByte(ar, 1);
    if (ar.IsLoading())
        m_maxId = 0;
    kShapeManager::Serialize(ar);
    if (ar.IsStoring())
        return;
    kToolContext none;
    DeselectAll(none);
    for (kShape* s : Shapes())
        if (!s->IsKindOf(RUNTIME_CLASS(flLine)) && !s->IsKindOf(RUNTIME_CLASS(flElement)))
            throw ArchiveException(ArchiveException::badClass, "form layout member of another class");
}

const kNetFamily& kFormLayout::FormLayoutFamily()
{
    static const kNetFamily family = [] {
        kNetFamily f;
        f.lineClass = RUNTIME_CLASS(flLine);
        f.elementClass = RUNTIME_CLASS(flElement);
        f.flagGroup = flLine::kFlagGroup;
        f.startBit = flLine::JctAtStart;
        f.stopBit = flLine::JctAtStop;
        f.sideNeedsClearEnds = true;
        f.usesRotation = false;
        f.elementsInLineOrder = true;
        return f;
    }();
    return family;
}

// ---- form line ------------------------------------------------------------------------

void flLine::Serialize(CArchive& ar)
{
    const uint8_t schema = SerializeByte(ar, kSchema);
    SerializeOptionalUInt(ar, junctionFlags, ar.IsStoring() ? kSchema : schema, 1);
    kShape::Serialize(ar);
    SerializeLines(ar);
}

int32_t flLine::Qry_FlagGroup(uint32_t** word)
{
    if (word)
        *word = &junctionFlags;
    return int32_t(kFlagGroup);
}

kShape* flLine::Clone() const
{
    auto* l = new flLine();
    l->planLine = planLine;
    l->drawnLine = drawnLine;
    l->CopyAttributesFrom(*this);
    l->junctionFlags = 0;
    return l;
}

std::vector<olLn> flLine::GetVisibleSegments(const std::vector<kNetElement*>& tags) const
{
    std::vector<olLn> out;
    if (tags.empty()) {
        if (drawnLine.PtStart != drawnLine.PtStop)
            out.push_back(drawnLine);
        return out;
    }
    const double L = planLine.GetLength();
    auto emit = [&](const SPoint& a, const SPoint& b) {
        if (a != b)
            out.emplace_back(a, b);
    };
    SPoint p = drawnLine.PtStart;
    for (size_t i = 0; i < tags.size(); ++i) {
        const olLn seg = tags[i]->GetElementLine();
        if (i > 0 || L * tags[i]->position > tags[i]->size / 2)
            emit(p, seg.PtStart);
        p = seg.PtStop;
    }
    const kNetElement* last = tags.back();
    if (L - last->size / 2 > L * last->position)
        emit(p, drawnLine.PtStop);
    return out;
}

std::array<SPoint, 4> flLine::GetOutlinePolygon() const
{
    olLn n = drawnLine, o = drawnLine;
    const int32_t h = GetWidth() >> 1;
    if (h != 0) {
        n = olLn(drawnLine.OffsetPerpendicular(drawnLine.PtStart, h), drawnLine.OffsetPerpendicular(drawnLine.PtStop, h));
        o = olLn(drawnLine.OffsetPerpendicular(drawnLine.PtStart, -h),
                 drawnLine.OffsetPerpendicular(drawnLine.PtStop, -h));
    }
    return {n.PtStart, n.PtStop, o.PtStop, o.PtStart};
}

WorldRect flLine::GetBounds() const
{
    const auto c = GetOutlinePolygon();
    WorldRect r{c[0].x, c[0].y, c[0].x, c[0].y};
    for (const SPoint& p : c) {
        r.left = std::min(r.left, p.x);
        r.right = std::max(r.right, p.x);
        r.bottom = std::min(r.bottom, p.y);
        r.top = std::max(r.top, p.y);
    }
    return r;
}

bool flLine::HitTest(const SPoint& p, int tolerance) const
{
    return drawnLine.HitTest(p, std::max(tolerance, GetHalfWidth() + 1));
}

double flLine::DistanceTo(const SPoint& p) const
{
    return std::max(0.0, drawnLine.DistanceTo(p) - GetHalfWidth());
}

void flLine::Transform(const Matrix& m)
{
    planLine.Transform(m);
    drawnLine.Transform(m);
}

void flLine::Scale(double factor)
{
    if (!std::isfinite(factor))
        return;
    GetStyle().Scale(factor);
    planLine.Scale(factor);
    drawnLine.Scale(factor);
}

void flLine::Offset(int32_t dx, int32_t dy)
{
    const int32_t d[2] = {dx, dy};
    planLine.Offset(d);
    drawnLine.Offset(d);
}

void flLine::RotateAbout(double angle, const SPoint& centre)
{
    if (!std::isfinite(angle))
        return;
    planLine.RotateAbout(angle, centre);
    drawnLine.RotateAbout(angle, centre);
}

void flLine::BuildHandles(SDC& dc, std::vector<std::unique_ptr<CHandlePoint>>& out) const
{
    drawnLine.AddHandles(dc, out);
}

void flLine::Draw(SDC& dc)
{
    const auto c = GetOutlinePolygon();
    viColor own;
    COLORREF color = 0;
    if (GetStyle().GetLineColor(own)) {
        color = COLORREF(own.GetColor());
    } else {
        SdcLogPen pen;
        dc.GetLogPen(pen);
        color = pen.lopnColor;
    }
    kStyle body;
    body.SetLineWeight(0);
    body.SetLinePattern(0);
    body.SetLineColorRGB(color, 0);
    body.SetFillColorRGB(color, 1, 0);
    kStyleSelector sel(dc, body);
    dc.DrawPolygon(c.data(), 4);
}

// ---- tags -----------------------------------------------------------------------------

flElement::flElement(uint32_t line, const olLn& copy, double pos, double length)
{
    lineId = line;
    lineCopy = copy;
    position = pos;
    size = length;
    SanitizePlacement();
}

void flElement::SetLength(double s)
{
    const double L = lineCopy.GetLength();
    if (!std::isfinite(s))
        return;
    size = std::max(0.0, std::min(s, 2 * L * std::min(position, 1 - position)));
}

void flElement::SerializeBody(CArchive& ar)
{
    if (ar.IsStoring()) {
        ar << int32_t(lineId);
        lineCopy.Serialize(ar);
        ar << position << size;
        return;
    }
    lineId = uint32_t(ar.ReadValue<int32_t>());
    lineCopy.Serialize(ar);
    ar >> position >> size;
    SanitizePlacement();
}

void flElement::SerializeElement(CArchive& ar)
{
    const uint8_t schema = SerializeByte(ar, kSchema);
    SerializeOptionalUInt(ar, tagFlags, ar.IsStoring() ? kSchema : schema, 2);
    kShape::Serialize(ar);
    if (ar.IsLoading() && schema < 3) {
        if (tagFlags & OldAutoAddTag) {
            SetProperty(kTagPropAutoAdd, L"20");
            tagFlags &= ~OldAutoAddTag;
        }
        Exec_FlagSet(1, kShapeFlagHideInFrmEditor, false);
    }
    flElement::SerializeBody(ar);
}

void flElement::Serialize(CArchive& ar)
{
    SerializeElement(ar);
}

int32_t flElement::Qry_FlagGroup(uint32_t** word)
{
    if (word)
        *word = &tagFlags;
    return int32_t(kFlagGroup);
}

void flElement::Transform(const Matrix& m)
{
    olLn v(SPoint(0, 0), SPoint(int32_t(std::clamp(size, 0.0, 2.0e9)), 0));
    v.Transform(m);
    size = FormLayoutFinite(v.GetLength(), size);
    lineCopy.Transform(m);
}

void flElement::Scale(double factor)
{
    if (!std::isfinite(factor))
        return;
    size *= factor;
    lineCopy.Scale(factor);
    SanitizePlacement();
}

void flElement::Offset(int32_t dx, int32_t dy)
{
    const int32_t d[2] = {dx, dy};
    lineCopy.Offset(d);
}

void flElement::RotateAbout(double angle, const SPoint& centre)
{
    if (std::isfinite(angle))
        lineCopy.RotateAbout(angle, centre);
}

void flElement::Ntfy_Broadcast(const std::wstring& code, const std::wstring& argument, kBroadcastResources&)
{
    if (code == L"FORMSET_PRESAV") {
        if (GetProperty(kTagPropName).empty())
            SetProperty(kTagPropName,
                        FormTagDefaultName(FormTagPropertyInt(*this, kTagPropRowType), FormTagPropertyInt(*this, kTagPropAffinity)));
    } else if (code == L"ASSIGN_GUIDS") {
        if (GetProperty(kTagPropGuid).empty() || !argument.empty())
            SetProperty(kTagPropGuid, GlobalUtil::NewGuidString());
    }
}

std::wstring flElement::Qry_DimensionString() const
{
    return L"_length_=" + std::to_wstring(RoundHalfAwayFromZero(size));
}

kShape* flElement::Clone() const
{
    auto* e = new flElement(0, lineCopy, position, size);
    e->CopyAttributesFrom(*this);
    return e;
}

flInline::flInline() = default;

flInline::flInline(uint32_t line, const olLn& copy, double pos, double length, kLnSymb* symbol)
    : flElement(line, copy, pos, length), Symbol(symbol)
{
    RefitSymbol();
}

flInline::~flInline() = default;

void flInline::SetLine(const olLn& line)
{
    flElement::SetLine(line);
    RefitSymbol();
}

void flInline::PlaceAt(double p)
{
    SetPosition(p);
    RefitSymbol();
}

void flInline::RefitSymbol()
{
    if (!Symbol)
        return;
    const olLn seg = GetSegment();
    Symbol->SetOutline(new olLn(seg));
    Symbol->Recalc();
}

cfRect flInline::GetRect() const
{
    const olLn seg = GetSegment();
    const int32_t len = int32_t(std::min(std::ceil(size), 2.0e9));
    return cfRect(seg.GetMidPoint(), len, GetStyle().GetDrawnLineWeight(),
                  kFormLayoutTwoPi - LineAngle(seg.PtStart, seg.PtStop));
}

void flInline::Serialize(CArchive& ar)
{
    SerializeByte(ar, kSchema);
    SerializeElement(ar);
    if (ar.IsStoring()) {
        ar.WriteObject(Symbol.get());
        return;
    }
    std::unique_ptr<CObject> o = ar.ReadObject(nullptr);
    if (o && !o->IsKindOf(RUNTIME_CLASS(kLnSymb)))
        throw ArchiveException(ArchiveException::badClass, "tag symbol of another class");
    Symbol.reset(static_cast<kLnSymb*>(o.release()));
    if (GetProperty(kTagPropAffinity).empty()) {
        int32_t type = 0, affinity = 0;
        SplitOldFormRowType(FormTagPropertyInt(*this, kTagPropRowType), type, affinity);
        SetProperty(kTagPropRowType, std::to_wstring(type));
        SetProperty(kTagPropAffinity, std::to_wstring(affinity));
    }
}

void flInline::Scale(double factor)
{
    if (!std::isfinite(factor))
        return;
    GetStyle().Scale(factor);
    flElement::Scale(factor);
}

void flInline::Offset(int32_t dx, int32_t dy)
{
    flElement::Offset(dx, dy);
    if (Symbol)
        Symbol->Offset(dx, dy);
}

void flInline::Draw(SDC& dc)
{
    kStyleSelector sel(dc, GetStyle());
    if (!Symbol)
        return;
    GetStyle().CopyTo(Symbol->GetStyle());
    RefreshLabel();
    Symbol->Draw(dc);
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
        if (!(text->IncludeBits & 16)) {
            // The whole default face, not a shortened one.
            InitDefaultLogFont(text->Font);
            text->Font.lfCharSet = 1;
        }
        text->Font.lfUnderline = 1;
        text->IncludeBits |= 16;
        text->InvalidateLayout();
    }
    if (text->TheText != label)
        text->SetText(label);
}

WorldRect flInline::GetBounds() const
{
    if (Symbol)
        return Symbol->GetBounds();
    return GetRect().GetBoundRect();
}

bool flInline::HitTest(const SPoint& p, int tolerance) const
{
    const cfRect r = GetRect();
    if (NetworkQuadContains(r.Corners().pt, p) || r.HitTest(p, tolerance))
        return true;
    return Symbol && Symbol->HitTest(p, tolerance);
}

double flInline::DistanceTo(const SPoint& p) const
{
    const cfRect r = GetRect();
    return NetworkQuadContains(r.Corners().pt, p) ? 0.0 : r.DistanceTo(p);
}

kShape* flInline::Clone() const
{
    auto* t = new flInline(0, lineCopy, position, size, Symbol ? static_cast<kLnSymb*>(Symbol->Clone()) : nullptr);
    t->CopyAttributesFrom(*this);
    return t;
}

void flInline::Qry_EditableProperties(const std::wstring&, std::vector<uint16_t>& ids,
                                      std::vector<std::pair<uint32_t, uint32_t>>& flags) const
{
    ids.insert(ids.end(), {kTagPropGuid, kTagPropName, kTagPropRowType, kTagPropAffinity, 508});
    if (FormTagPropertyInt(*this, kTagPropRowType) == 10)
        ids.insert(ids.end(), {1902, 1903, kTagPropAutoAdd});
    ids.insert(ids.end(), {1914, 1103, 1101, 1913, 1911, 1915});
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
    if (lines.empty())
        return;
    for (kShape* s : lines)
        Network.AddTail(s);
    lines.clear();
    Recalc();
}

kFormLayout::~kFormLayout() = default;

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
    std::vector<flElement*> out;
    for (kShape* s : Network.Shapes())
        if (s->IsKindOf(RUNTIME_CLASS(flElement)))
            out.push_back(static_cast<flElement*>(s));
    return out;
}

bool kFormLayout::GetActivePart(kShape*& part) const
{
    part = nullptr;
    if (Network.Selection().empty())
        return false;
    kShape* s = nullptr;
    if (!Network.Lookup(Network.Selection().front(), s))
        return false;
    part = s;
    return true;
}

void kFormLayout::RefreshLineCache()
{
    const std::vector<flLine*> lines = CollectLines();
    if (LineCache.size() != lines.size()) {
        LineCache.clear();
        for (const flLine* l : lines)
            LineCache.push_back(l->drawnLine);
        return;
    }
    for (size_t i = 0; i < lines.size(); ++i)
        LineCache[i] = lines[i]->drawnLine;
}

void kFormLayout::Recalc()
{
    kLineNetwork net = Net();
    net.UpdateJunctions(0.0);
    Bounds = cfRect(net.GetLineBounds());
    RefreshLineCache();
}

void kFormLayout::SortLines()
{
    const SPoint c = Bounds.GetBoxCenter();
    std::vector<flLine*> lines = CollectLines();
    auto key = [&](const flLine* l) {
        auto sq = [&](const SPoint& p) {
            const double dx = double(p.x) - c.x, dy = double(p.y) - c.y;
            return dx * dx + dy * dy;
        };
        return std::min(sq(l->planLine.PtStart), sq(l->planLine.PtStop));
    };
    bool swapped = false;
    for (bool again = true; again;) {
        again = false;
        for (size_t i = 1; i < lines.size(); ++i)
            if (key(lines[i]) < key(lines[i - 1])) {
                std::swap(lines[i], lines[i - 1]);
                again = swapped = true;
            }
    }
    if (!swapped)
        return;
    for (auto it = lines.rbegin(); it != lines.rend(); ++it)
        Network.SendToBack((*it)->GetId());
}

std::vector<flLine*> kFormLayout::GetHorizontalLines() const
{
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

void kFormLayout::CopyNetworkFrom(const kFormLayout& source)
{
    CopyAttributesFrom(source);
    kToolContext none;
    Network.DeselectAll(none);
    Network.DeleteAll();
    const kLineNetwork src = source.Net();
    for (flLine* l : source.CollectLines()) {
        const int32_t id = Network.AddTail(l->Clone());
        std::vector<kNetElement*> tags;
        src.GetElementsOfLine(uint32_t(l->GetId()), tags);
        for (kNetElement* t : tags) {
            auto* c = static_cast<flElement*>(t->Clone());
            c->lineId = uint32_t(id);
            Network.AddTail(c);
        }
    }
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
    l->Recalc();
    return l;
}

bool kFormLayout::RecalcNetworkAfterMove(kShape& line, const ShapeMemBlock* oldLine)
{
    kShape* own = nullptr;
    if (!Network.Lookup(line.GetId(), own) || own != &line || !line.IsKindOf(RUNTIME_CLASS(flLine)))
        return false;
    olLn old;
    if (oldLine && LoadNetworkLine(*oldLine, old))
        Net().FollowMovedLine(static_cast<flLine&>(line), old);
    Recalc();
    return true;
}

std::unique_ptr<ShapeMemBlock> SaveNetworkLine(const olLn& line)
{
    CArchive ar;
    olLn copy = line;
    copy.Serialize(ar);
    return std::make_unique<ShapeMemBlock>(ar.TakeStoredBytes());
}

bool LoadNetworkLine(const ShapeMemBlock& bytes, olLn& line)
{
    try {
        CArchive ar{std::span<const uint8_t>(bytes)};
        olLn read;
        read.Serialize(ar);
        line = read;
        return true;
    } catch (const ArchiveException&) {
        return false;
    }
}

// ---- archive ----------------------------------------------------------------------------

void kFormLayout::Serialize(CArchive& ar)
{
    SerializeByte(ar, kSchema);
    kShape::Serialize(ar);
    Network.Serialize(ar);
    if (ar.IsStoring()) {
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
    if (ar.IsStoring()) {
        ar << uint32_t(Network.GetCount());
        for (kShape* s : Network.Shapes())
            s->SerializeBody(ar);
        ar << uint64_t(0) << ReservedFlag;
        return;
    }
    (void)ar.ReadValue<uint32_t>();
    for (kShape* s : Network.Shapes())
        s->SerializeBody(ar);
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
        axis.push_back({l->IsHorizontal(), l->IsVertical()});
        l->drawnLine.Transform(m);
    }
    for (size_t i = 0; i < lines.size(); ++i) {
        flLine* l = lines[i];
        l->planLine = l->drawnLine;
        if (axis[i].first)
            l->planLine.PtStop.y = l->planLine.PtStart.y;
        else if (axis[i].second)
            l->planLine.PtStop.x = l->planLine.PtStart.x;
    }
    Recalc();
}

void kFormLayout::Scale(double factor)
{
    if (!std::isfinite(factor))
        return;
    GetStyle().Scale(factor);
    for (kShape* s : Network.Shapes())
        s->Scale(factor);
    Recalc();
}

void kFormLayout::Offset(int32_t dx, int32_t dy)
{
    for (kShape* s : Network.Shapes())
        s->Offset(dx, dy);
    const int32_t d[2] = {dx, dy};
    Bounds.Offset(d);
    for (olLn& l : LineCache)
        l.Offset(d);
}

WorldRect kFormLayout::GetBounds() const
{
    WorldRect r{};
    bool any = false;
    for (kShape* s : Network.Shapes()) {
        const WorldRect b = s->GetBounds();
        if (!any)
            r = b;
        else
            RectUnion(r, b);
        any = true;
    }
    return r;
}

WorldRect kFormLayout::GetExtent(SDC& dc, bool full) const
{
    WorldRect r = Bounds.GetBoundRect();
    if (full) {
        for (kShape* s : Network.Shapes())
            RectUnion(r, s->GetExtent(dc, true));
    } else if (!DrawnExtent.IsEmpty()) {
        RectUnion(r, DrawnExtent);
    }
    return r;
}

bool kFormLayout::HitTest(const SPoint& p, int tolerance) const
{
    const double grow = 2 * std::ceil(double(std::max(tolerance, 0)));
    const WorldRect b = Bounds.GetBoundRect();
    const double w = double(b.right) - b.left + grow, h = double(b.top) - b.bottom + grow;
    if (w > 0 && h > 0) {
        const cfRect grown(Bounds.GetBoxCenter(), int32_t(std::min(w, 2.0e9)), int32_t(std::min(h, 2.0e9)), 0.0);
        if (NetworkQuadContains(grown.Corners().pt, p))
            return true;
    }
    for (const flElement* t : CollectTags())
        if (t->HitTest(p, tolerance))
            return true;
    return false;
}

double kFormLayout::DistanceTo(const SPoint& p) const
{
    double d = std::numeric_limits<double>::max();
    for (kShape* s : Network.Shapes())
        d = std::min(d, s->DistanceTo(p));
    return d;
}

kShape* kFormLayout::FindByPath(const std::vector<uint32_t>& path, size_t index, size_t end)
{
    if (index == end)
        return this;
    if (index >= path.size())
        return nullptr;
    kShape* s = nullptr;
    if (!Network.Lookup(int32_t(path[index]), s))
        return nullptr;
    return s->FindByPath(path, index + 1, end);
}

bool kFormLayout::CollectIds(std::vector<uint32_t>& ids) const
{
    ids.push_back(uint32_t(GetId()));
    kShape* part = nullptr;
    if (GetActivePart(part))
        part->CollectIds(ids);
    return true;
}

void kFormLayout::ReleaseTransient()
{
    kShape* part = nullptr;
    if (GetActivePart(part))
        part->ReleaseTransient();
    DrawnExtent = WorldRect{};
    LineCache.clear();
    kShape::ReleaseTransient();
}

void kFormLayout::PropagateStyle()
{
    Net().PassStyleToParts(GetStyle());
    Recalc();
}

void kFormLayout::Ntfy_Broadcast(const std::wstring& code, const std::wstring& argument, kBroadcastResources& record)
{
    for (kShape* s : Network.Shapes())
        s->Ntfy_Broadcast(code, argument, record);
}

// ---- drawing ----------------------------------------------------------------------------

void kFormLayout::Draw(SDC& dc)
{
    kStyleSelector sel(dc, GetStyle());
    const kLineNetwork net = Net();
    WorldRect extent{};
    bool any = false;
    auto grow = [&](const WorldRect& b) {
        if (!any)
            extent = b;
        else
            RectUnion(extent, b);
        any = true;
    };
    for (flLine* l : CollectLines()) {
        kStyleSelector lineSel(dc, l->GetStyle());
        std::vector<kNetElement*> tags;
        net.GetElementsOfLine(uint32_t(l->GetId()), tags);
        for (const olLn& piece : l->GetVisibleSegments(tags)) {
            olLn drawn = piece;
            drawn.Draw(dc);
        }
        grow(l->GetBounds());
    }
    for (flElement* t : CollectTags()) {
        t->Draw(dc);
        grow(t->GetBounds());
    }
    DrawnExtent = extent;
}

void kFormLayout::DrawSelection(SDC& dc)
{
    kShape* part = nullptr;
    if (GetActivePart(part)) {
        part->DrawSelection(dc);
        return;
    }
    if (LineCache.empty())
        RefreshLineCache();
    for (olLn& l : LineCache)
        l.Draw(dc);
}
