#pragma once
// kShapePath names one shape of a case by fixed ids (scene, layer, shape, part).
// kMultiShapeWrap repeats a prototype shape along an outline figure.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "shapes/shape.h"
#include "shapes/shape_coll.h"

// Most copies one layout along a line makes, whatever a stored spacing says.
inline constexpr int kMaxLaidOutCopies = 10000;

class outlineFigure;

class kShapePath : public CObject {
    DECLARE_SERIAL(kShapePath)
public:
    kShapePath() = default;
    // From a drawing id and up to three ids of an index path (layer, shape, part).
    kShapePath(int32_t scene, const std::vector<uint32_t>& path);
    int32_t sceneId = 0, layerId = 0, shapeId = 0, partId = 0;
    // Schema 1: u8 1, then the four ids as i32.
    void Serialize(CArchive& ar) override;
    // The index path below the scene: the levels that are set.
    std::vector<uint32_t> IndexPath() const;
    friend bool operator==(const kShapePath& a, const kShapePath& b)
    {
        return a.sceneId == b.sceneId && a.layerId == b.layerId && a.shapeId == b.shapeId && a.partId == b.partId;
    }
};

class kMultiShapeWrap : public kShape {
    DECLARE_SERIAL(kMultiShapeWrap)
public:
    std::wstring GetTypeWord() const override { return L"multishape"; }
    kMultiShapeWrap() = default;
    kMultiShapeWrap(std::unique_ptr<kShape> prototype, int32_t startDistance, int32_t offset, int32_t mode);
    ~kMultiShapeWrap() override;

    kShape* GetPrototype() const { return m_prototype.get(); }
    const kShapeColl& Copies() const { return m_copies; }
    int32_t startDistance = 0;  // along the outline
    int32_t offset = 0;         // perpendicular to it
    // -3 none, -2 one at the end, -1 one at the start and a mirrored one at the end,
    // 0 one at startDistance, > 0 the spacing of copies from startDistance on.
    int32_t mode = 1000;
    // The copies a layout along the figure asks for before any cap.
    double RequestedCopies(const outlineFigure& figure) const;

    void LayoutAlongFigure(const outlineFigure& figure);

    // Builds the symbol of an exploded wrap with two or more copies (installed by the
    // symbol family; without it such a wrap does not explode).
    static inline std::function<kShape*(std::vector<kShape*>&)> MakeSymbol;

    void Serialize(CArchive& ar) override;
    void Transform(const Matrix& m) override;
    void Scale(double factor) override;
    void Offset(int32_t dx, int32_t dy) override;
    void RotateAbout(double angle, const SPoint& centre) override;
    void MirrorAboutVertical(int32_t x) override;
    void MirrorAboutHorizontal(int32_t y) override;
    void Draw(SDC& dc) override;
    void ReleaseTransient() override;
    void PropagateStyle() override;
    void InheritStyle(const kStyle& parent) override;
    void Ntfy_Broadcast(const std::wstring& code, const std::wstring& argument, kBroadcastResources& record) override;
    WorldRect GetBounds() const override { return m_bounds; }
    WorldRect GetExtent(SDC& dc, bool withText) const override;
    bool HitTest(const SPoint& p, int tolerance) const override;
    double DistanceTo(const SPoint& p) const override;
    kShape* Clone() const override;
    kShape* CloneStandalone() const override;
    // The editor's group of the copies, and the component form a symbol line writes.
    void Dgm_ExportSvg(const SvgWriter& writer, ShapePathContext& state, WorldRect& extent) override;
    void Dgm_ExportSvgWrapper(const SvgWriter& writer, ShapePathContext& state, WorldRect& bounds);
    // "repeatOffset" or "repeatRule" of a repeat value (nothing below -2).
    static void Dgm_AddRepeatRule(XmlCursor& markup, int32_t value);

private:
    void Place(const outlineFigure& figure, double d, bool mirrored);
    void Recompute()
    {
        m_bounds = m_copies.GetBounds();
        m_extent = {};
    }
    std::unique_ptr<kShape> m_prototype;
    kShapeColl m_copies;
    WorldRect m_bounds;
    WorldRect m_extent;
};
