#pragma once
// The attribute elements of a style chain: line (ksLn), fill (ksFill), draw mode
// (ksDrwMod), command texts (ksCmd) and the transient elements that exist only while
// a shape is drawn, dragged or shown selected (ksDrawTracker, ksDragTracker,
// ksHandleCache). The text element is in text_style.h.
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "core/vi_color.h"
#include "platform/gdi/gdi_defs.h"
#include "shapes/k_rect.h"
#include "shapes/shape.h"
#include "shapes/spoint.h"
#include "shapes/style.h"
#include "shapes/world_rect.h"

class CHandlePoint;
class kBroadcastResources;
class SvgWriter;
class ShapePathContext;

// Line patterns of ksLn (also the pen style for 0..4).
namespace LinePattern {
inline constexpr uint16_t Solid = 0;
inline constexpr uint16_t Dash = 1;
inline constexpr uint16_t Dot = 2;
inline constexpr uint16_t DashDot = 3;
inline constexpr uint16_t DashDotDot = 4;
inline constexpr uint16_t Custom = 5;
// The caption string of a pattern ("Solid", "Dash", "Dot", "Dash-Dot",
// "Dash-Dot-Dot"); 0 for the custom dash and unknown patterns.
inline int CaptionId(int pattern) { return pattern >= 0 && pattern <= 4 ? 6050 + pattern : 0; }
} // namespace LinePattern

class ksLn : public kBaseStyle {
    DECLARE_SERIAL(ksLn)
public:
    static constexpr uint8_t kSchema = 2;
    ksLn() = default;

    viColor LineColor{0, 0};
    uint16_t Pattern = 0;
    uint16_t Dash = 0;
    uint16_t Gap = 0;

    void Serialize(CArchive& ar) override;
    kBaseStyle* SetLineColor(const viColor& color) override;
    kBaseStyle* SetLineColorRGB(COLORREF color, int16_t brightness) override;
    kBaseStyle* SetLinePattern(uint16_t pattern) override;
    kBaseStyle* SetLineDash(uint16_t dash, uint16_t gap) override;
    kBaseStyle* Scale(double factor) override;
    void ApplyToSelector(kStyleSelector& selector) override;
    bool GetLineColor(viColor& out) const override;
    bool GetLinePattern(int16_t& out) const override;
    bool GetLineDash(int16_t& dash, int16_t& gap) const override;
    // "stroke" (or a zero width and opacity for a transparent line), the dash array of
    // the pattern at width w, and the "sstrokePattern" metadata inside a layer.
    void WriteSvgStroke(const SvgWriter& writer, int width, bool topLevel, const ShapePathContext& state) const;
    kBaseStyle* FindLine() override { return this; }
    void CopyTo(kStyle& target) const override;
    void XmlExchange(XmlCursor& xml, void* context, bool storing) override;
};

// One colour stop of a linear blend.
class GradientTransition : public CObject {
public:
    GradientTransition() = default;
    GradientTransition(int16_t k, double pos, const viColor& c) : key(k), position(pos), colour(c) {}
    int16_t key = 0;
    double position = 0;
    viColor colour;
};

// Fill patterns of ksFill.
namespace FillPattern {
inline constexpr uint16_t None = 0;
inline constexpr uint16_t Solid = 1;
inline constexpr uint16_t BlendBorderToBorder = 5;
inline constexpr uint16_t BlendToFocusLine = 6;
inline constexpr uint16_t BlendCustom = 7;
inline constexpr uint16_t RadialFocusPoint = 21;
inline constexpr uint16_t RadialFocusPoint2 = 22;
inline constexpr uint16_t FirstBitmap = 102;
inline bool IsLinear(int p) { return p >= 5 && p <= 7; }
inline bool IsRadial(int p) { return p == 21 || p == 22; }
inline bool IsBlend(int p) { return IsLinear(p) || IsRadial(p); }
inline bool IsBitmap(int p) { return p >= 102; }
// The caption string of a pattern (6000 to 6022); 0 for patterns without one.
int CaptionId(int pattern);
} // namespace FillPattern

class ksFill : public kBaseStyle {
    DECLARE_SERIAL(ksFill)
public:
    static constexpr uint8_t kSchema = 3;
    // Largest number of entries a map may hold in an archive (keys are 16-bit).
    static constexpr size_t kMaxEntries = 65536;
    ksFill();

    uint16_t Pattern = FillPattern::Solid;
    std::map<int16_t, viColor> ColorList;
    std::map<int16_t, int16_t> PlacementList;
    kRect GradientRect;

    void Serialize(CArchive& ar) override;
    void XmlExchange(XmlCursor& xml, void* context, bool storing) override;
    kBaseStyle* ClearFill() override;
    kBaseStyle* SetFillColor(const viColor& color, uint16_t pattern) override;
    kBaseStyle* SetFillColorRGB(COLORREF color, uint16_t pattern, int16_t brightness) override;
    kBaseStyle* SetFillBackColorRGB(COLORREF color, int16_t brightness) override;
    kBaseStyle* SetFillAngle(double radians) override;
    bool GetFillColor(viColor& out) const override;
    bool GetFillPattern(int16_t& out) const override;
    bool GetFillBackColor(viColor& out) const override;
    double GetFillAngle() const override;
    const kBaseStyle* FindFill() const override { return this; }
    kBaseStyle* FindFill() override { return this; }
    void ApplyToSelector(kStyleSelector& selector) override;
    void CopyTo(kStyle& target) const override;
    void ApplyInheritedColor(const viColor& color) override;

    void SetBlendStart(const viColor& colour, uint16_t pattern);
    void SetSecondColor(const viColor& colour, double position);
    void SetGradient(const viColor& colour2, const viColor& colour4, double x, double y, double angle);
    void SetGradientPlacement(double x, double y);
    void UpdateGradientBox(const kShape& shape, const SPoint& point);
    bool GetGradientFocus(const kShape& shape, SPoint& out) const;
    bool GetGradientEnds(viColor& colour2, viColor& colour4, double& x, double& y) const;
    bool GetGradientTransitions(std::vector<GradientTransition>& list) const;
    // "fill" (and "fill-opacity", and the "sgradient" metadata) of the current element.
    void WriteSvgFill(const SvgWriter& writer) const;
    // The solid colour that blends a shade or line pattern; text unchanged when none.
    void GetPatternBlendColor(std::wstring& text) const;
    // The "sgradient" metadata of a same-colour gradient; the solid colour to fill with
    // (empty when none).
    void WriteSvgGradient(const SvgWriter& writer, std::wstring& fill) const;
    void StepGradientDown();
    void OnSymbolColorInherit(const std::wstring& code, const std::wstring& argument, kBroadcastResources& record);

    bool HasColor(int16_t key) const { return ColorList.count(key) != 0; }
    bool HasPlacement(int16_t key) const { return PlacementList.count(key) != 0; }

private:
    void ReadSchema1(CArchive& ar);
};

class ksDrwMod : public kBaseStyle {
    DECLARE_SERIAL(ksDrwMod)
public:
    static constexpr uint8_t kSchema = 2;
    ksDrwMod() = default;

    uint8_t Rop2 = R2_COPYPEN;
    uint8_t BkMode = OPAQUE;
    viColor BkColor{0xFFFFFF, 0};

    void Serialize(CArchive& ar) override;
    kBaseStyle* SetRop2(uint8_t rop) override;
    kBaseStyle* SetBkMode(uint8_t mode) override;
    kBaseStyle* SetBkColor(const viColor& color) override;
    void ApplyToSelector(kStyleSelector& selector) override;
    kBaseStyle* FindDrawMode() override { return this; }
    void CopyTo(kStyle& target) const override;
    void XmlExchange(XmlCursor& xml, void* context, bool storing) override;
};

class ksCmd : public kBaseStyle {
    DECLARE_SERIAL(ksCmd)
public:
    ksCmd() = default;
    std::wstring First;
    std::wstring Second;

    void Serialize(CArchive& ar) override;
    kBaseStyle* FindCmd() override { return this; }
    void CopyTo(kStyle& target) const override;
};

// Transient: the creation gesture of the shape being drawn.
class ksDrawTracker : public kBaseStyle {
    DECLARE_DYNAMIC(ksDrawTracker)
public:
    uint64_t Word = 0;
    SPoint First;
    SPoint Second;
    const kBaseStyle* FindDrawTracker() const override { return this; }
    kBaseStyle* FindDrawTracker() override { return this; }
    void CopyTo(kStyle& target) const override { kBaseStyle::CopyTo(target); }
};

// The dimension lines a drag shows; the structure family derives its own.
class kDimLineFeedback {
public:
    virtual ~kDimLineFeedback() = default;
    SPoint start;
    SPoint end;
    // Takes the other line's values.
    virtual void AssignFrom(const kDimLineFeedback& other)
    {
        start = other.start;
        end = other.end;
    }
    // Draws (toggles) the line's dimension text on the view.
    virtual void DrawText(SDC&) {}
};

// An object a drag may attach for its feedback.
class kDragFeedback {
public:
    virtual ~kDragFeedback() = default;
};

// Transient: the state of a drag.
class ksDragTracker : public kBaseStyle {
    DECLARE_DYNAMIC(ksDragTracker)
public:
    uint32_t DragKind = 0;
    uint64_t Scratch[5] = {};
    std::unique_ptr<ShapeMemBlock> BodySnapshot;
    WorldRect StartRect;
    WorldRect Bounds;
    SPoint StartPoint;
    SPoint LastPoint;
    SPoint Centre;
    SPoint PreviousPoint{2147483647, 2147483647};
    std::unique_ptr<kDragFeedback> Feedback;
    std::vector<std::unique_ptr<kDimLineFeedback>> DimLines;

    const kBaseStyle* FindDragTracker() const override { return this; }
    kBaseStyle* FindDragTracker() override { return this; }

    void TakeDimLines(std::vector<std::unique_ptr<kDimLineFeedback>>& lines);
    // Moves the shown dimension texts to the new lines. `makeScreen` gives the screen
    // context to draw on (null when none can be had: nothing is drawn or changed).
    void UpdateDimLines(std::vector<std::unique_ptr<kDimLineFeedback>>& lines, SDC* screen);
};

// The shape's drag tracker while it is dragged; null otherwise.
ksDragTracker* DragTrackerOf(kShape& s);
// A whole-shape drag step: the shape moves by the pointer's step since the tracker's last
// point, which becomes the pointer.
void FollowWholeDrag(kShape& s, ksDragTracker& t, const SPoint& point);

// Transient: the selection handles of the shape.
class ksHandleCache : public kBaseStyle {
    DECLARE_DYNAMIC(ksHandleCache)
public:
    ksHandleCache();
    ~ksHandleCache() override;
    std::vector<std::unique_ptr<CHandlePoint>> Handles;
    const kBaseStyle* FindHandleCache() const override { return this; }
    kBaseStyle* FindHandleCache() override { return this; }
};
