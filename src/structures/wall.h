#pragma once
// seWall: one wall of a building structure, a network line whose width is the wall
// thickness, drawn as a filled quadrilateral whose sides are lengthened at joined
// corners.
#include <array>

#include "figures/closed_figures.h"
#include "structures/line_network.h"

class seWall : public kNetLine {
    DECLARE_SERIAL(seWall)
public:
    static constexpr uint8_t kSchema = 2;
    static constexpr uint32_t kFlagGroup = 11;
    static constexpr uint32_t JctAtStart = 0x1;
    static constexpr uint32_t JctAtStop = 0x2;
    // Corner extensions: left ("N") and right ("O") side at the start and the stop.
    static constexpr uint16_t ExtStart = 33, ExtStartN = 34, ExtStartO = 35, ExtStop = 36, ExtStopN = 37,
                              ExtStopO = 38;

    seWall() = default;
    seWall(const SPoint& start, const SPoint& end) { SetBothLines(start, end); }

    // The wall as a rotated rectangle without the corner extensions.
    cfRect GetOutlineRect() const;
    // The wall colour when the style chain defines one.
    bool GetWallColor(int32_t& color) const;
    int16_t GetWallPattern() const;

    // ---- the editor's SVG form
    void Dgm_ExportSvg(const SvgWriter& writer, ShapePathContext& state, WorldRect& extent) override;
    // The wall line with a gap for each element of the containing structure.
    std::wstring BuildRenderPath(const ShapePathContext& state) const;
    // The corner triangles of the extended sides (moves the side lines' ends).
    std::wstring BuildJoinPath(olLn& n, olLn& o) const;

    // ---- slots ----
    void Serialize(CArchive& ar) override { SerializeLine(ar, kSchema, 2); }
    int32_t Qry_FlagGroup(uint32_t** word) override { return JunctionFlagGroup(word, kFlagGroup); }
    void Draw(SDC& dc) override;
    void DrawSelection(SDC& dc) override;
    void DrawDragFeedback(SDC& dc, int) override;
    kShape* Clone() const override { return CloneLineInto(new seWall()); }
    int GetSettingsPageId() const override { return 1163; }
    void Qry_EditableProperties(const std::wstring& category, std::vector<uint16_t>& ids,
                                std::vector<std::pair<uint32_t, uint32_t>>& flags) const override;
    void Exec_Command(event_shapeAttrib& event, kCmdMachine& machine) override;
};

// The family descriptor of structures.
const kNetFamily& StructureFamily();

// The wall thickness limits of a drawing scale: one inch and ten feet in world units.
void WallWidthLimits(const class DgmScale& scale, int32_t& lo, int32_t& hi);
