#pragma once
// kLnTp: the measuring tape, a line shape drawn as a coloured band with a tick for
// every foot (or metre) from its start, smaller ticks for the inches (or tenths) when
// they are far enough apart, and a number beside every fifth or tenth tick.
#include <climits>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "lines/ln_wrap.h"

class kLnTp : public kLnWrap {
    DECLARE_SERIAL(kLnTp)
public:
    static constexpr uint8_t kSchema = 3;
    // Walks stop after this many ticks (and as many sub-ticks), whatever the lengths.
    static constexpr int kMaxTicks = 100000;

    kLnTp();
    kLnTp(const SPoint& start, const SPoint& stop, const SPoint& centre);
    kLnTp(const kLnTp& other);
    std::wstring GetTypeWord() const override { return L"measuringtape"; }
    // A tape has no SVG form and no extent in it.
    void Dgm_ExportSvg(const SvgWriter& writer, ShapePathContext& state, WorldRect& extent) override
    {
        (void)writer, (void)state, (void)extent;
    }

    int32_t FontHeightPts = 7;
    uint16_t UnitWord = 2;
    WorldRect ExtentCache{};

    // Lays the tape out on the context, draws it when asked, and answers the world
    // rectangle it covers (also left in `out`).
    WorldRect LayoutTape(WorldRect& out, SDC& dc, bool draw);
    // Labels placed by the last layout (their texts), for the callers that list them.
    const std::vector<std::wstring>& LastLabels() const { return m_walk.labels; }
    int LastTickCount() const { return m_walk.ticks; }

    // The unit word from the settings: 1 when metric, or-ed with 2.
    static uint16_t UnitWordFromSettings();
    static int32_t FontHeightFromSettings();

    // ---- archive ----
    void Serialize(CArchive& ar) override;

    // ---- commands ----
    void Exec_Command(event_shapeAttrib& event, kCmdMachine& machine) override;
    int GetContextMenuId(kEvent*, kCmdMachine*) override { return 2539; }
    int GetPromptText(std::wstring& out) const override;

    // ---- geometry ----
    void Transform(const Matrix& m) override;
    void Scale(double factor) override;
    void Offset(int32_t dx, int32_t dy) override;
    void RotateAbout(double angle, const SPoint& centre) override;
    void MirrorAboutVertical(int32_t x) override;
    void MirrorAboutHorizontal(int32_t y) override;
    WorldRect GetBounds() const override;
    WorldRect GetExtent(SDC& dc, bool fresh) const override;
    // The extent of a fresh layout.
    WorldRect GetDrawnBounds(SDC& dc) const override { return GetExtent(dc, true); }
    void Ntfy_DragEnd(event_mouse& event, kCmdMachine& machine) override;

    // ---- drawing ----
    void Draw(SDC& dc) override;
    void ReleaseTransient() override;

    int GetTypeNameId() const override { return 5398; }
    kShape* Clone() const override { return new kLnTp(*this); }

private:
    // Label extents measured by earlier layouts with the same font and mapping.
    SIZE MeasureLabel(SDC& dc, const std::wstring& text);

    // Everything the walk over all ticks decides that does not depend on the clip box:
    // the labels placed, the rectangle the ticks cover and where the sub-tick budget
    // ran out. A draw with the same inputs walks only the ticks near the clip box.
    struct WalkKey {
        SPoint start, stop, mid;
        double length = -1;
        int32_t d = 0;
        double side = 0, unit = 0, perPixel = 0, subLimit = 0;
        int step = 0, labelEvery = 0, linear = 0;
        bool labels = false, metric = false;
        bool operator==(const WalkKey&) const = default;
    };
    struct PlacedLabel {
        int tick = 0;
        WorldRect box{};
        std::wstring text;
    };
    struct TickWalk {
        bool valid = false;
        WalkKey key;
        int ticks = 0;
        std::vector<std::wstring> labels;
        std::vector<PlacedLabel> placed;
        bool anyPoint = false;
        WorldRect cover{};
        int32_t reach = 0;            // the largest label width or height
        int budgetTick = INT32_MAX;   // the tick whose sub-ticks reached the budget
        int budgetUsed = 0;           // sub-ticks drawn before that tick
    } m_walk;
    struct ExtentKey {
        LONG height = 0;
        double perPixel = 0;
        std::wstring face;
        bool operator==(const ExtentKey&) const = default;
    } m_extentKey;
    std::map<std::wstring, SIZE> m_extents;
};
