#pragma once
// The DXF importer: an ASCII DXF drawing read into group-code/value pairs, its point
// display settings, layer colours and blocks taken in, and the entities of its
// ENTITIES section converted into one symbol centred on the world origin.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win32/win_types.h"
#include "shapes/dgm_scale.h"

class kShape;
class kRSymb;

// Progress of the entity step: opened with a caption and 100 steps, advanced once a
// percent, closed on every way out.
struct DxfProgress {
    std::function<void(const std::wstring& caption, int steps)> begin;
    std::function<void()> step;
    std::function<void()> end;
};

// The unit rule of one import: [Import] DxfWorldUnits against the drawing's scale.
struct DxfUnits {
    double ratio = 1.0;      // DXF unit size over the drawing's world unit size
    int16_t unitsPerUnit = 100;
    // v x ratio x units per unit, truncated and moved one step away from zero when the
    // dropped fraction is above 0.5, saturated to 32 bits.
    int32_t Convert(double v) const;
};

// One group of the file: the code and a view of the value's bytes.
class CDxfPair {
public:
    int32_t code = 0;
    std::string_view value;
    const DgmScale* scale = nullptr;

    bool Is(int32_t c, std::string_view v) const { return code == c && value == v; }
    // The value as a number: blanks skipped, stops at the first character that is not
    // part of a number (C locale); no number, "inf" and "nan" give 0.
    double Number() const;
    int32_t Integer() const;
    int32_t ToWorld(const DxfUnits& units) const { return units.Convert(Number()); }
    int32_t ToWorldScaled(const DxfUnits& units, double divisor) const;
};

class CDxfLayer {
public:
    COLORREF color = 0;
    std::wstring lineType;
};

// The application's default face name into lf, whole (at most 31 characters).
void DxfDefaultFace(LOGFONTW& lf);
// Colour of an ACI index (0 to 255) as 0x00BBGGRR; white gives black, other indices 0.
COLORREF DxfColorOfIndex(int32_t index);
// The palette entry itself (white stays white), for tests.
COLORREF DxfPaletteEntry(int32_t index);
// The angle rule of ARC: degrees to radians, at most four tests against [0, 2 pi].
double DxfNormalizeAngle(double radians);

class CDxfImporter {
public:
    // Shapes INSERT may copy in one import (nested blocks double per level).
    static constexpr int64_t kInsertBudget = 250000;
    // A shape weighs one more for each this many pairs of its entity.
    static constexpr size_t kPairsPerShape = 16;

    CDxfImporter();
    ~CDxfImporter();
    CDxfImporter(const CDxfImporter&) = delete;
    CDxfImporter& operator=(const CDxfImporter&) = delete;

    void SetProgress(DxfProgress progress) { m_progress = std::move(progress); }
    // A smaller budget (fuzzing under sanitizers, whose copies are many times slower).
    void SetInsertBudget(int64_t shapes) { m_insertBudget = shapes; }

    // A new symbol (caller owns it), or null with errorText set.
    kRSymb* Import(const std::wstring& path, const DgmScale* scale, std::wstring& errorText);
    // The same on the bytes of a file already read.
    kRSymb* ImportBytes(std::string bytes, const DgmScale* scale, std::wstring& errorText);

    void ReadHeader(const DgmScale* scale);
    void ReadLayers();
    void ReadBlocks();
    // Converts the entities from `first` to the pair with code 0 and endMarker; returns
    // that pair's index (the last pair's without one). forSection: the ENTITIES step.
    size_t ReadEntities(size_t first, std::string_view endMarker, std::vector<std::unique_ptr<kShape>>& shapes,
                         bool forSection);

    // What the steps found (tests).
    int PointMode() const { return m_pointMode; }
    const kRSymb* PointMarker() const { return m_pointMarker.get(); }
    const std::map<std::wstring, CDxfLayer>& Layers() const { return m_layers; }
    const std::vector<CDxfPair>& Pairs() const { return m_pairs; }
    double LastDivisor() const { return m_divisor; }
    bool Utf8Values() const { return m_utf8; }
    // The value of a pair as text (Windows-1252, or UTF-8 from AC1021 on).
    std::wstring Text(const CDxfPair& pair) const;

private:
    struct Record;
    void SplitPairs();
    void BuildRecord(size_t codeZero, Record& record) const;
    int64_t DxfShapeWeight(size_t codeZero) const;
    std::unique_ptr<kShape> Convert(size_t index, const Record& record, std::string_view kind, size_t endIndex,
                                    std::string_view endMarker);
    std::unique_ptr<kShape> ConvertArc(const Record& r);
    std::unique_ptr<kShape> ConvertEllipse(const Record& r);
    std::unique_ptr<kShape> ConvertPolyline(size_t index, const Record& r, size_t endIndex, std::string_view endMarker);
    std::unique_ptr<kShape> ConvertLwPolyline(size_t index, const Record& r, size_t endIndex);
    std::unique_ptr<kShape> ConvertText(const Record& r);
    std::unique_ptr<kShape> ConvertInsert(const Record& r);
    std::unique_ptr<kShape> FromPoints(const std::vector<SPoint>& points, int32_t flags);
    void GiveColor(kShape& shape, const Record& r, bool insert) const;
    double ComputeDivisor(size_t first, std::string_view endMarker) const;
    int32_t W(const Record& r, int32_t code) const;
    void Clear();

    std::string m_bytes;
    std::vector<CDxfPair> m_pairs;
    const DgmScale* m_scale = nullptr;
    DgmScale m_fallbackScale;
    DxfUnits m_units;
    double m_divisor = 0;
    bool m_utf8 = false;
    bool m_textOn = true;
    int m_pointMode = 0;
    std::unique_ptr<kRSymb> m_styleSymbol;
    std::unique_ptr<kRSymb> m_pointMarker;
    std::map<std::wstring, CDxfLayer> m_layers;
    std::map<std::string, std::unique_ptr<kShape>, std::less<>> m_blocks;
    std::map<std::string, int64_t, std::less<>> m_blockCost;
    int64_t m_insertBudget = kInsertBudget;
    int64_t m_inserted = 0;
    int64_t m_currentCost = 0;
    bool m_overBudget = false;
    DxfProgress m_progress;
};
