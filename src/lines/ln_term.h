#pragma once
// lnTerm: the end mark (arrowhead) a linear shape, a callout or an articulated symbol
// draws at the ends of its outline. Owners embed one by value, archive it inside
// their own layout and ask it to rebuild its figures whenever their outline, line
// weight or the settings change.
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/archive/runtime_class.h"
#include "shapes/figure.h"
#include "shapes/world_rect.h"

class kDrawing;
class kShape;
class Matrix;
class SDC;
class SvgWriter;
class ShapePathContext;

// Flag group 1 bits choosing the ends of a linear shape's marks.
inline constexpr uint32_t TermAtStart = 0x20000;
inline constexpr uint32_t TermAtStop = 0x40000;

class lnTerm : public CObject {
    DECLARE_SERIAL(lnTerm)
public:
    lnTerm() { Reset(); }
    lnTerm(const lnTerm& o) : CObject() { CopyFrom(o); }
    lnTerm& operator=(const lnTerm& o)
    {
        if (this != &o)
            CopyFrom(o);
        return *this;
    }
    ~lnTerm() override = default;

    uint8_t Style = 0;
    int32_t WidthLu = 0;
    double LineWidthMultiplier = 0.0;
    int32_t WidthUserRequestLu = 0;

    void Reset();
    void CopyFrom(const lnTerm& o);
    void Serialize(CArchive& ar) override;
    void EnableDefault(const kDrawing* drawing);
    void Rebuild(const kShape& owner, const outlineFigure& outline, bool atStart, bool atStop);
    // The same with the owner's drawn line weight given (0 when it draws no line).
    void RebuildWithWeight(int weight, const outlineFigure& outline, bool atStart, bool atStop);
    void BuildAtEnd(const outlineFigure& outline, bool atStart);
    void AdjustToLineWeight(const outlineFigure& outline, int oldWeight, int newWeight, const kDrawing* drawing,
                            bool atStart, bool atStop);
    void CycleStyle(const kDrawing* drawing);
    void RequestWidth(int requested, int weight, const kDrawing* drawing);
    void TransformWidth(const Matrix& m);
    void ScaleWidth(const double& factor);
    void Draw(SDC& dc);
    bool HitTest(const SPoint& p, const double& tolerance) const;
    double DistanceTo(const SPoint& p) const;
    void AccumulateBounds(WorldRect& r) const;

    // The editor's SVG form on the line's axial group (current element): the
    // terminator items and a group per flagged end; the position is kept.
    void Dgm_ExportSvg(const SvgWriter& writer, ShapePathContext& state, kShape& line, bool atStart, bool atStop,
                       const outlineFigure& outline);
    // The current figures as one "terminator" group with the role; nothing when none.
    bool WriteFigures(const SvgWriter& writer, ShapePathContext& state, std::wstring_view role);

    // How far back along the outline the mark reaches (0.5 W, 1.5 W or 0).
    double GetInset() const;
    const std::vector<std::unique_ptr<kFigure>>& Figures() const { return m_figures; }
    void ClearFigures() { m_figures.clear(); }

    // The drawing's default terminator size, 0 without a drawing.
    static int32_t DefaultSize(const kDrawing* drawing);

private:
    // Applies the two clamps of a rebuild (lower 2 x weight, upper maxLen).
    void Clamp(int weight, const outlineFigure& outline, bool both);

    std::vector<std::unique_ptr<kFigure>> m_figures;
};
