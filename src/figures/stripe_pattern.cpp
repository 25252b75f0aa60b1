/*
 * Holds the stripe patterns of a line: loading and storing them, filling one in for its kind, and
 * keeping an array of them in order. Settings lengths come through one process-wide reader shared
 * by all patterns, and fixed fallbacks apply while none is installed. SortByPosition belongs
 * before NormalizePatterns, which compares neighbours only and expects increasing positions.
 * Loaded and scaled doubles that are not finite become 0, so later length arithmetic does not meet
 * a NaN.
 */
#include "figures/stripe_pattern.h"

#include <algorithm>
#include <cmath>

#include "platform/archive/archive.h"
#include "shapes/spoint.h"

IMPLEMENT_SERIAL(kStrpPtrn, CObject, 1)
IMPLEMENT_SERIAL(kSPArray, CObject, 1)
IMPLEMENT_SERIAL(kZone, CObject, 1)

namespace {

// A function-local static is built on first use, so a reader can be installed even from another
// file's static initialiser.
kStrpPtrn::LengthReader& Reader()
{
    static kStrpPtrn::LengthReader reader;
    return reader;
}

double StripeFinite(double v)
{
    return std::isfinite(v) ? v : 0.0;
}

} // namespace

void kStrpPtrn::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        SerializeByte(ar, 2);
        ar << position << kind << innerGap;
        if (HasLengths(kind))
            ar << dash << gap << firstDash << firstGap;
        return;
    }
    const uint8_t schema = SerializeByte(ar, 0);
    ar >> position >> kind;
    // Schema 1 records have no inner gap field; reading one would take bytes of the lengths or of
    // the next object.
    if (schema == 1)
        innerGap = 20;
    else
        ar >> innerGap;
    if (HasLengths(kind)) {
        ar >> dash >> gap >> firstDash >> firstGap;
    } else {
        // These lengths are not in the record, and the constructor's 100 and 50 must not survive
        // the load.
        dash = gap = firstDash = firstGap = 0.0;
    }
    // Positions are fractions of the length; lengths drive the dash walk.
    position = std::clamp(StripeFinite(position), 0.0, 1.0);
    dash = StripeFinite(dash);
    gap = StripeFinite(gap);
    firstDash = StripeFinite(firstDash);
    firstGap = StripeFinite(firstGap);
    // The mark is not archived, so every loaded pattern starts with it set.
    mergeable = 1;
}

void kStrpPtrn::SetLengthReader(LengthReader reader)
{
    Reader() = std::move(reader);
}

// Leaves position and mergeable as they were; the caller sets those.
void kStrpPtrn::InitPattern(kStrpPtrn& p, uint16_t kind, const DgmScale* scale)
{
    auto read = [scale](const wchar_t* key, const wchar_t* def, int32_t fallback) {
        return Reader() ? Reader()(scale, key, def, fallback) : fallback;
    };
    // Clamped before narrowing: 70000 becomes 65535 instead of wrapping to 4464.
    p.innerGap = uint16_t(std::clamp<int32_t>(read(L"InnerStripeGap", L"6 in", 6), 0, 65535));
    p.kind = kind;
    if (kind == 7) {
        p.dash = read(L"DashLength", L"8 ft", 100);
        p.gap = read(L"IrregularGap", L"4 in", 50);
    } else if (kind == 2 || kind == 4 || kind == 5 || kind == 6 || kind == 8) {
        p.dash = read(L"DashLength", L"8 ft", 100);
        p.gap = read(L"GapLength", L"4 ft", 50);
    } else {
        p.dash = 0.0;
        p.gap = 0.0;
    }
    p.firstDash = p.dash;
    p.firstGap = 0.0;
}

void kSPArray::SortByPosition()
{
    if (items.size() < 2)
        return;
    OwnedObArray<kStrpPtrn> kept;
    // Walking backwards meets the latest of equal positions first, so earlier duplicates are the
    // ones dropped. Moved-from slots stay null until items is replaced below.
    for (auto it = items.rbegin(); it != items.rend(); ++it) {
        const bool seen = std::any_of(kept.begin(), kept.end(), [&](const auto& k) { return k->position == (*it)->position; });
        if (!seen)
            kept.push_back(std::move(*it));
    }
    std::stable_sort(kept.begin(), kept.end(), [](const auto& a, const auto& b) { return a->position < b->position; });
    items = std::move(kept);
}

void kSPArray::NormalizePatterns()
{
    if (items.size() < 2)
        return;
    for (size_t i = 1; i < items.size();) {
        if (items[i]->position - items[i - 1]->position < 0.01) {
            // With 0, 0.5 and 0.505, the third takes 0.5 and the second is erased. Stepping i back
            // then compares the merged pattern with its new predecessor.
            items[i]->position = items[i - 1]->position;
            items.erase(items.begin() + long(i - 1));
            if (i > 1)
                --i;
        } else {
            ++i;
        }
    }
    if (items.size() >= 2 && items.back()->position > 0.99)
        items.pop_back();
}

void kSPArray::ScaleAll(const double& f)
{
    for (auto& p : items) {
        p->innerGap = uint16_t(std::clamp(RoundHalfTowardZero(p->innerGap * f), 0, 65535));
        p->dash = StripeFinite(p->dash * f);
        p->gap = StripeFinite(p->gap * f);
        p->firstDash = StripeFinite(p->firstDash * f);
        p->firstGap = StripeFinite(p->firstGap * f);
    }
}

void kSPArray::CopyFrom(const kSPArray& other)
{
    if (&other == this)
        return;
    items.clear();
    for (const auto& p : other.items)
        items.push_back(std::make_unique<kStrpPtrn>(*p));
}

void kZone::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        ar << ZoneFrom << ZoneTo << ZoneLength;
        return;
    }
    ar >> ZoneFrom >> ZoneTo >> ZoneLength;
    ZoneFrom = StripeFinite(ZoneFrom);
    ZoneTo = StripeFinite(ZoneTo);
    ZoneLength = StripeFinite(ZoneLength);
}
