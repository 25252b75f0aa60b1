/*
 * Implements a style as a singly linked chain of elements, each owning the next through m_next. A
 * setter, getter or finder that an element does not override is passed to its successor, and the
 * family setters create a suitable element when the chain ends before one has handled the call.
 * kStyle adds the line weight and the bits that record which properties are its own, and uses them
 * to copy, rebase and inherit styles. Serialisation follows the same links, each element writing
 * its own data and a reference to the next one that can be stored.
 */
#include "shapes/style.h"

#include <atomic>
#include <cmath>

#include "platform/archive/archive.h"
#include "shapes/color_access.h"
#include "shapes/spoint.h"
#include "shapes/style_elements.h"
#include "shapes/style_selector.h"
#include "shapes/text_style.h"

IMPLEMENT_SERIAL(kBaseStyle, CObject, 1)
IMPLEMENT_SERIAL(ksAnnot, kBaseStyle, 1)

namespace {

int32_t ColorValue(const viColor& c)
{
    return ColorValueOf(c);
}

// Replacement classes for the line, fill and draw-mode elements; null means that the default
// applies.
std::atomic<const CRuntimeClass*> g_family[3] = {nullptr, nullptr, nullptr};
const CRuntimeClass* FamilyClass(kBaseStyle::Family f)
{
    // The order must match the numeric values of Family, which index both this table and g_family.
    static const CRuntimeClass* const defaults[3] = {RUNTIME_CLASS(ksLn), RUNTIME_CLASS(ksFill),
                                                     RUNTIME_CLASS(ksDrwMod)};
    int i = int(f);
    const CRuntimeClass* cls = g_family[i].load(std::memory_order_acquire);
    return cls ? cls : defaults[i];
}

} // namespace

kBaseStyle::~kBaseStyle()
{
    // Unlink iteratively so a long chain cannot exhaust the stack.
    std::unique_ptr<kBaseStyle> next = std::move(m_next);
    while (next)
        next = std::move(next->m_next);
}

// Null restores the default class. A class set here must itself handle the setters of its family:
// if it left one to kBaseStyle, the forwarded call would create another such element, and so on
// without end.
void kBaseStyle::SetFamilyClass(Family family, const CRuntimeClass* cls)
{
    g_family[int(family)].store(cls, std::memory_order_release);
}

// The element may bring a chain of its own, and the old successors go behind its tail: putting X-Y
// after A in A-B gives A-X-Y-B.
void kBaseStyle::InsertAfter(std::unique_ptr<kBaseStyle> element)
{
    if (!element)
        return;
    kBaseStyle* last = element.get();
    while (last->m_next)
        last = last->m_next.get();
    last->m_next = std::move(m_next);
    m_next = std::move(element);
}

void kBaseStyle::Append(std::unique_ptr<kBaseStyle> element)
{
    kBaseStyle* last = this;
    while (last->m_next)
        last = last->m_next.get();
    // The last link is already empty, so appending null changes nothing.
    last->m_next = std::move(element);
}

int kBaseStyle::CountSuccessors() const
{
    int n = 0;
    for (const kBaseStyle* e = m_next.get(); e; e = e->m_next.get())
        ++n;
    return n;
}

// Acts only at the end of the chain. Elements further up just forward, so a new element is created
// only after every existing one has passed the call on.
void kBaseStyle::EnsureFamilySuccessor(Family family)
{
    if (m_next)
        return;
    const CRuntimeClass* cls = FamilyClass(family);
    if (!cls || !cls->IsDerivedFrom(RUNTIME_CLASS(kBaseStyle)))
        return;
    CObject* obj = cls->CreateObject();
    if (obj)
        m_next.reset(static_cast<kBaseStyle*>(obj));
}

void kBaseStyle::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        SerializeByte(ar, 2);
        ar << IncludeBits << FlagBits;
        ar.WriteString(Profile);
        // Elements that are not serialisable are stepped over; if none is left, a null reference
        // ends the stored chain.
        const kBaseStyle* next = m_next.get();
        while (next && !next->IsSerializable())
            next = next->m_next.get();
        ar.WriteObject(next);
        // The skipped transient elements stay in this chain; a reader sees the next
        // serialisable one, whose own reference continues the same way.
    } else {
        uint8_t schema = SerializeByte(ar, 0);
        ar >> IncludeBits >> FlagBits;
        // Data of a schema below 2 carries no profile, so nothing may be read for it or the
        // following fields would shift.
        Profile = schema >= 2 ? ar.ReadString() : std::wstring();
        // The old chain goes before the read, so a read that throws leaves this element without
        // successors.
        m_next.reset();
        std::unique_ptr<CObject> obj = ar.ReadObject(RUNTIME_CLASS(kBaseStyle));
        m_next.reset(static_cast<kBaseStyle*>(obj.release()));
    }
}

// Ends in a return without a semicolon, so it has to be the last statement of a function body.
// Each level returns itself, so the caller gets back the element it called and not the one that
// took the value.
#define FORWARD_SETTER(call)                                                                         \
    if (m_next)                                                                                      \
        m_next->call;                                                                                \
    return this

#define FAMILY_SETTER(family, call)                                                                  \
    EnsureFamilySuccessor(family);                                                                   \
    FORWARD_SETTER(call)

// The weight is kept in kStyle and not in a chain element, so the call is neither forwarded nor
// allowed to create one.
kBaseStyle* kBaseStyle::SetLineWeight(uint16_t)
{
    return this;
}
kBaseStyle* kBaseStyle::SetLineColor(const viColor& c)
{
    FAMILY_SETTER(Family::Line, SetLineColor(c));
}
kBaseStyle* kBaseStyle::SetLineColorRGB(COLORREF c, int16_t b)
{
    FAMILY_SETTER(Family::Line, SetLineColorRGB(c, b));
}
kBaseStyle* kBaseStyle::SetLinePattern(uint16_t p)
{
    FAMILY_SETTER(Family::Line, SetLinePattern(p));
}
kBaseStyle* kBaseStyle::SetLineDash(uint16_t d, uint16_t g)
{
    FAMILY_SETTER(Family::Line, SetLineDash(d, g));
}
kBaseStyle* kBaseStyle::ClearFill()
{
    FAMILY_SETTER(Family::Fill, ClearFill());
}
kBaseStyle* kBaseStyle::SetFillColor(const viColor& c, uint16_t p)
{
    FAMILY_SETTER(Family::Fill, SetFillColor(c, p));
}
kBaseStyle* kBaseStyle::SetFillColorRGB(COLORREF c, uint16_t p, int16_t b)
{
    FAMILY_SETTER(Family::Fill, SetFillColorRGB(c, p, b));
}
kBaseStyle* kBaseStyle::SetFillBackColorRGB(COLORREF c, int16_t b)
{
    FAMILY_SETTER(Family::Fill, SetFillBackColorRGB(c, b));
}
kBaseStyle* kBaseStyle::SetFillAngle(double a)
{
    FAMILY_SETTER(Family::Fill, SetFillAngle(a));
}
kBaseStyle* kBaseStyle::SetBkMode(uint8_t m)
{
    FAMILY_SETTER(Family::DrawMode, SetBkMode(m));
}
kBaseStyle* kBaseStyle::SetBkColor(const viColor& c)
{
    FAMILY_SETTER(Family::DrawMode, SetBkColor(c));
}
kBaseStyle* kBaseStyle::SetRop2(uint8_t r)
{
    FAMILY_SETTER(Family::DrawMode, SetRop2(r));
}
// Unlike the family setters this creates nothing, as a missing element has nothing to scale.
kBaseStyle* kBaseStyle::Scale(double f)
{
    FORWARD_SETTER(Scale(f));
}
void kBaseStyle::ApplyToSelector(kStyleSelector& s)
{
    if (m_next)
        m_next->ApplyToSelector(s);
}

// This getter and those below return false at the end of the chain, without having written to the
// output arguments.
bool kBaseStyle::GetLineColor(viColor& out) const
{
    return m_next && m_next->GetLineColor(out);
}
bool kBaseStyle::GetLinePattern(int16_t& out) const
{
    return m_next && m_next->GetLinePattern(out);
}
bool kBaseStyle::GetLineDash(int16_t& d, int16_t& g) const
{
    return m_next && m_next->GetLineDash(d, g);
}
bool kBaseStyle::GetFillColor(viColor& out) const
{
    return m_next && m_next->GetFillColor(out);
}
bool kBaseStyle::GetFillPattern(int16_t& out) const
{
    return m_next && m_next->GetFillPattern(out);
}
bool kBaseStyle::GetFillBackColor(viColor& out) const
{
    return m_next && m_next->GetFillBackColor(out);
}
// Zero also stands for a chain in which no element answers, so a caller cannot tell the two apart.
double kBaseStyle::GetFillAngle() const
{
    return m_next ? m_next->GetFillAngle() : 0.0;
}

// Defines the const and non-const form of a finder. Both yield null when no element down the chain
// claims the role, so callers must test the result.
#define FORWARD_FINDER(name)                                                                         \
    const kBaseStyle* kBaseStyle::name() const { return m_next ? m_next->name() : nullptr; }       \
    kBaseStyle* kBaseStyle::name() { return m_next ? m_next->name() : nullptr; }

FORWARD_FINDER(FindDrawTracker)
FORWARD_FINDER(FindDragTracker)
FORWARD_FINDER(FindHandleCache)
FORWARD_FINDER(FindText)
FORWARD_FINDER(FindFill)
FORWARD_FINDER(FindAnnot)

kBaseStyle* kBaseStyle::FindLine()
{
    return m_next ? m_next->FindLine() : nullptr;
}
kBaseStyle* kBaseStyle::FindDrawMode()
{
    return m_next ? m_next->FindDrawMode() : nullptr;
}
kBaseStyle* kBaseStyle::FindCmd()
{
    return m_next ? m_next->FindCmd() : nullptr;
}

const std::wstring* kBaseStyle::GetTextString() const
{
    return m_next ? m_next->GetTextString() : nullptr;
}
const std::wstring* kBaseStyle::GetAnnotationText() const
{
    return m_next ? m_next->GetAnnotationText() : nullptr;
}
// These two do nothing by default, so InheritFrom can call them on whatever element a finder
// returns.
void kBaseStyle::InheritTextFrom(const kBaseStyle&) {}
void kBaseStyle::ApplyInheritedColor(const viColor&) {}

void kBaseStyle::ClearCaches()
{
    RemoveHandleCache();
    if (m_next)
        m_next->ClearCaches();
}

// Adds nothing for this element itself; an element that should appear in the copy has to override
// this.
void kBaseStyle::CopyTo(kStyle& target) const
{
    if (m_next)
        m_next->CopyTo(target);
}

// Removes the first later element of the class or of one derived from it. The search starts at the
// successor, so an element never removes itself.
void kBaseStyle::RemoveElement(const CRuntimeClass* cls)
{
    if (!cls)
        return;
    for (kBaseStyle* e = this; e->m_next; e = e->m_next.get()) {
        if (e->m_next->IsKindOf(cls)) {
            // The element is held here until its own successors have been moved out; otherwise
            // they would be destroyed with it.
            std::unique_ptr<kBaseStyle> gone = std::move(e->m_next);
            e->m_next = std::move(gone->m_next);
            return;
        }
    }
}

void kBaseStyle::RemoveDrawTracker()
{
    RemoveElement(RUNTIME_CLASS(ksDrawTracker));
}
void kBaseStyle::RemoveDragTracker()
{
    RemoveElement(RUNTIME_CLASS(ksDragTracker));
}
void kBaseStyle::RemoveHandleCache()
{
    RemoveElement(RUNTIME_CLASS(ksHandleCache));
}

// ---- kStyle -------------------------------------------------------------------

void kStyle::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        SerializeByte(ar, 2);
        ar << LineWeightLu;
        kBaseStyle::Serialize(ar);
    } else {
        uint8_t schema = SerializeByte(ar, 0);
        ar >> LineWeightLu;
        kBaseStyle::Serialize(ar);
        viColor line;
        // For schema 1 the no-line bit is derived from the line colour. This must follow the base
        // call, which loads both FlagBits and the chain that GetLineColor asks.
        if (schema == 1 && GetLineColor(line) && ColorValue(line) == -1)
            FlagBits |= 2;
    }
}

// Bit 1 of IncludeBits marks the weight as this style's own, which stops InheritFrom from
// replacing it.
kBaseStyle* kStyle::SetLineWeight(uint16_t w)
{
    LineWeightLu = w;
    IncludeBits |= 1;
    return this;
}

kBaseStyle* kStyle::SetLineColor(const viColor& c)
{
    // A colour value of -1 means no line, recorded as bit 2 of FlagBits. The colour is still
    // forwarded, so the chain and the flag agree.
    if (ColorValue(c) == -1)
        FlagBits |= 2;
    else
        FlagBits &= uint8_t(~2);
    return kBaseStyle::SetLineColor(c);
}

kBaseStyle* kStyle::SetLineColorRGB(COLORREF c, int16_t b)
{
    if (int32_t(c) == -1)
        FlagBits |= 2;
    else
        FlagBits &= uint8_t(~2);
    return kBaseStyle::SetLineColorRGB(c, b);
}

// Bit 1 of FlagBits means no fill and bit 2 of IncludeBits means that the fill is this style's
// own. Both are set, so having no fill is a choice that a parent does not override.
kBaseStyle* kStyle::ClearFill()
{
    kBaseStyle::ClearFill();
    FlagBits |= 1;
    IncludeBits |= 2;
    return this;
}

kBaseStyle* kStyle::SetFillColor(const viColor& c, uint16_t p)
{
    // The colour -1 and the pattern 0 each mean no fill, so either one takes the ClearFill path.
    if (ColorValue(c) == -1 || p == 0)
        return ClearFill();
    kBaseStyle::SetFillColor(c, p);
    FlagBits &= uint8_t(~1);
    IncludeBits |= 2;
    return this;
}

kBaseStyle* kStyle::SetFillColorRGB(COLORREF c, uint16_t p, int16_t b)
{
    if (int32_t(c) == -1 || p == 0)
        return ClearFill();
    kBaseStyle::SetFillColorRGB(c, p, b);
    FlagBits &= uint8_t(~1);
    IncludeBits |= 2;
    return this;
}

kBaseStyle* kStyle::Scale(double f)
{
    // An inherited weight is left alone, since InheritFrom takes it from the parent again. An own
    // weight is rounded and clamped: 3 at 0.5 is 1.5 and becomes 1, and 40000 at 2 becomes 65535.
    if (LineWeightLu != 0 && (IncludeBits & 1)) {
        int32_t w = RoundHalfTowardZero(f * LineWeightLu);
        LineWeightLu = uint16_t(w < 0 ? 0 : (w > 0xFFFF ? 0xFFFF : w));
    }
    return kBaseStyle::Scale(f);
}

void kStyle::ApplyToSelector(kStyleSelector& s)
{
    // Only an own weight reaches the pen. The chain is applied afterwards, so its elements see the
    // pen with this weight set.
    if (IncludeBits & 1) {
        SdcLogPen& pen = s.Pen();
        pen.dashUnit = LineWeightLu;
        pen.lopnWidth.x = LineWeightLu;
        pen.lopnWidth.y = 0;
    }
    kBaseStyle::ApplyToSelector(s);
}

void kStyle::CopyTo(kStyle& target) const
{
    // The target is emptied first, so copying a style onto itself would destroy it.
    if (&target == this)
        return;
    target.DeleteSuccessors();
    target.IncludeBits = 0;
    target.FlagBits = 0;
    if (IncludeBits & 1)
        target.SetLineWeight(LineWeightLu);
    else
        target.LineWeightLu = LineWeightLu;
    if (IncludeBits & 2) {
        target.IncludeBits |= 2;
        if (FlagBits & 1)
            target.FlagBits |= 1;
    }
    kBaseStyle::CopyTo(target);
}

// Lays the properties that own marks as its own over the present ones; an unmarked weight leaves
// the present weight in place.
void kStyle::LayOwnOver(const kStyle& own)
{
    if (own.IncludeBits & 1)
        SetLineWeight(own.LineWeightLu);
    if (own.IncludeBits & 2) {
        IncludeBits |= 2;
        if (own.FlagBits & 1)
            FlagBits |= 1;
    }
    if (const kBaseStyle* next = own.GetNext())
        next->CopyTo(*this);
}

// Makes base the foundation and keeps this style's own settings on top. They are saved in a
// temporary first, because copying base clears this style.
void kStyle::RebaseOn(const kStyle& base)
{
    kStyle own;
    CopyTo(own);
    DeleteSuccessors();
    IncludeBits = 0;
    FlagBits = 0;
    base.CopyTo(*this);
    LayOwnOver(own);
}

void kStyle::InheritFrom(const kStyle& parent)
{
    if (!(IncludeBits & 1))
        LineWeightLu = parent.LineWeightLu;

    viColor line;
    // An own line colour decides even when the parent has no line; the parent's flag counts only
    // when the chain holds no line colour.
    bool noLine = GetLineColor(line) ? ColorValue(line) == -1 : (parent.FlagBits & 2) != 0;
    if (noLine)
        FlagBits |= 2;
    else
        FlagBits &= uint8_t(~2);

    if (!(IncludeBits & 2))
        FlagBits |= uint8_t(parent.FlagBits & 1);

    kBaseStyle* ownText = FindText();
    const kBaseStyle* parentText = parent.FindText();
    if (ownText && parentText)
        ownText->InheritTextFrom(*parentText);
    else if (auto* t = DynamicDowncast<ksText>(ownText))
        t->InvalidateLayout();

    viColor parentFill;
    bool parentHasFill = parent.GetFillColor(parentFill);
    kBaseStyle* ownFill = FindFill();
    if (ownFill && parentHasFill)
        ownFill->ApplyInheritedColor(parentFill);

    viColor ownColor;
    int16_t ownPattern = 0;
    // Bit 4 of FlagBits keeps the own pattern but takes the parent's colour. The call goes through
    // SetFillColorRGB, so the fill becomes this style's own, and a parent colour of -1 or an own
    // pattern of 0 ends in ClearFill.
    if ((FlagBits & 4) && GetFillColor(ownColor) && GetFillPattern(ownPattern) && parentHasFill)
        SetFillColorRGB(COLORREF(ColorValue(parentFill)), uint16_t(ownPattern), 0);
}

// ---- ksAnnot --------------------------------------------------------------------

void ksAnnot::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        SerializeByte(ar, 1);
        ar.WriteString(Annotation);
    } else {
        // The schema byte is read only to move past it, as a single layout is handled.
        SerializeByte(ar, 0);
        Annotation = ar.ReadString();
    }
    // The base part comes last in both directions, so the annotation lies in the archive ahead of
    // the reference to the next element.
    kBaseStyle::Serialize(ar);
}
