#pragma once
// Stripe patterns, their owned array, and the stretches where a stripe is hidden.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/archive/collections.h"
#include "platform/archive/runtime_class.h"

class DgmScale;
class XmlCursor;

class kStrpPtrn : public CObject {
    DECLARE_SERIAL(kStrpPtrn)
public:
    kStrpPtrn() = default;

    double position = 0.0;
    uint16_t kind = 1;
    uint16_t innerGap = 0;
    double dash = 100.0;
    double gap = 50.0;
    double firstDash = 100.0;
    double firstGap = 0.0;
    uint8_t mergeable = 1;

    // Schema 2: position, kind, inner gap, then the four lengths for kinds 2 and 4 up.
    void Serialize(CArchive& ar) override;
    static bool HasLengths(uint16_t kind) { return kind == 2 || kind >= 4; }
    static bool IsDouble(uint16_t kind) { return kind == 3 || kind == 4 || kind == 5 || kind == 8; }

    // Reads a [StreetDefaults] length in whole world units for a scale; installed by the
    // drawing layer at start-up. Without it the fallbacks are used.
    using LengthReader = std::function<int32_t(const DgmScale* scale, const std::wstring& key,
                                               const std::wstring& defaultText, int32_t fallback)>;
    static void SetLengthReader(LengthReader reader);
    // Sets the inner gap, kind, dash and gap from the settings, then the first dash and gap.
    static void InitPattern(kStrpPtrn& p, uint16_t kind, const DgmScale* scale);

    // The editor's name of a pattern number ("singlesolid" for a number it does not know).
    static std::wstring GetPatternName(int number);
    // One "item" of a stripe's pattern list after the current element (none from
    // position 0.999 on); `mergeable` is the pattern's paintable mark.
    void Dgm_ExportSvgItem(XmlCursor& markup) const;
};

// The owned, archived array of stripe patterns.
class kSPArray : public CObject {
    DECLARE_SERIAL(kSPArray)
public:
    OwnedObArray<kStrpPtrn> items;

    void Serialize(CArchive& ar) override { SerializeObjects<kStrpPtrn>(ar, items); }
    // Of equal positions the one latest in the array stays; then in increasing position.
    void SortByPosition();
    // Patterns closer than 0.01 merge into the later one at the earlier position; a
    // last pattern past 0.99 goes.
    void NormalizePatterns();
    void ScaleAll(const double& f);
    void RemoveAll() { items.clear(); }
    void CopyFrom(const kSPArray& other);
    size_t GetSize() const { return items.size(); }
};

// A stretch of a stripe that is not drawn (distances along the stripe).
class kZone : public CObject {
    DECLARE_SERIAL(kZone)
public:
    kZone() = default;
    kZone(double from, double to, double length) : ZoneFrom(from), ZoneTo(to), ZoneLength(length) {}

    double ZoneFrom = 0.0;
    double ZoneTo = 0.0;
    double ZoneLength = 0.0;
    uint8_t flag = 0;

    // The three doubles, no schema byte; non-finite values load as 0.
    void Serialize(CArchive& ar) override;
};
