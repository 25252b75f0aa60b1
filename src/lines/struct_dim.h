#pragma once
// kStructDimLine: the dimension line a building structure keeps beside each measured
// wall. The structure sets its outline and texts, asks it to place its text clear of
// other dimension lines, walls, door swings, the reference point and the label, and
// draws it. The structure reaches it through the narrow interface below, which the
// structure shape implements.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "lines/ln_wrap.h"
#include "shapes/k_rect.h"

// What the text placement reads of the structure.
class kDimStructure {
public:
    virtual ~kDimStructure() = default;
    // A swinging door of the wall network: swing kind (1 or 2 swing), its swing line,
    // the pivot and the opening angle in degrees.
    struct DoorSwing {
        int kind = 0;
        olLn swing;
        SPoint pivot;
        double openingDegrees = 0.0;
    };
    virtual std::vector<olLn> WallAxes() const = 0;
    virtual std::vector<DoorSwing> DoorSwings() const = 0;
    // False when the structure has no reference point.
    virtual bool ReferencePoint(SPoint& at) const = 0;
    // The four corners of the laid-out label box and its width; false without a label.
    virtual bool LabelBox(SPointQuad& corners, int32_t& width) const = 0;
};

class kStructDimLine : public kLnWrap {
    DECLARE_SERIAL(kStructDimLine)
public:
    static constexpr uint8_t kSchema = 1;
    // Numbered properties naming the measured wall and its interval.
    static constexpr uint16_t kWallId = 39, kWallIdInt1 = 40, kWallIdInt2 = 41;
    // Bit of the shape's own flag word: such lines only avoid each other.
    static constexpr uint32_t kOwnGroupBit = 0x10;

    kStructDimLine();
    // Over a clone of the figure.
    explicit kStructDimLine(const outlineFigure& figure);
    kStructDimLine(const kStructDimLine& other);
    ~kStructDimLine() override;
    // The rendering library has no dimension line: no SVG form.
    void Dgm_ExportSvg(const SvgWriter& writer, ShapePathContext& state, WorldRect& extent) override
    {
        (void)writer, (void)state, (void)extent;
    }

    int32_t DrawnFlag = 0;
    int32_t OutsideFlag = 0;
    std::wstring GroupKey;
    std::wstring DimensionText;
    SPoint TextOffset;
    WorldRect TextBox{};
    SPointQuad TextCorners;
    double TextAngle = 0.0;

    void CopyFrom(const kStructDimLine& other);
    // Replaces the outline by a clone of the figure and forgets the placed text.
    using kLnWrap::SetOutline;
    void SetOutline(const outlineFigure& figure);
    bool HasText() const;

    void PlaceTextLevel(SDC& dc);
    void PlaceTextAligned(SDC& dc);
    bool RecalcFromStructure(const std::vector<kStructDimLine*>& lines, const kDimStructure& structure);
    bool RecalcFromStructureAligned(const std::vector<kStructDimLine*>& lines, const kDimStructure& structure);
    void UpdateOutsideFlag(const kDimStructure& structure, double distance);
    // The screen drawing: the cached picture of the text and its marks (built when
    // missing) toggled onto the context; sets the drawn flag.
    void DrawDimensionText(SDC& dc);
    // Renders the cached picture for the context; none when the line is 12 pixels or
    // shorter or the area is empty.
    void BuildTextBitmap(SDC& dc);
    bool HasTextBitmap() const;
    // The world rectangle the cached picture covers (empty without one).
    WorldRect TextBitmapRect() const;
    // The layer drawing (print and export): line, arrowheads and text as vectors.
    void DrawInLayer(SDC& dc);

    // ---- slots ----
    void Serialize(CArchive& ar) override;
    void Offset(int32_t dx, int32_t dy) override;
    void Draw(SDC& dc) override;
    WorldRect GetExtent(SDC& dc, bool recompute) const override;
    void Qry_EditableProperties(const std::wstring& category, std::vector<uint16_t>& ids,
                                std::vector<std::pair<uint32_t, uint32_t>>& flags) const override;
    kShape* Clone() const override { return new kStructDimLine(*this); }

private:
    bool PlaceFree(const std::vector<kStructDimLine*>& lines, const kDimStructure& structure, bool aligned);
    void SetBoxAround(const SPoint& centre, bool aligned);
    void ResetPlacement();
    std::wstring FormattedLength(const DgmScale& scale) const;

    void DropTextBitmap();

    int32_t m_boxWidth = 0, m_boxHeight = 0;
    struct TextBitmap;
    std::unique_ptr<TextBitmap> m_bitmap;
};
