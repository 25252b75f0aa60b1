#pragma once
// Icon layers: palettes of icons that are clicked, double-clicked and dragged rather
// than edited. A press-and-move hands drag data to the window (a command record, a
// file's bytes or a whole one-drawing case); a double-click hands it a command text.
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "drawing/layer.h"

class kWrkBk;
class ksText;

// The command drag record: seven fixed UTF-16 fields in a zero-filled block. Writers
// copy at most each field's length (no terminator when a text fills it); readers take
// at most the field's length and stop at the first zero.
struct kCommandRecord {
    static constexpr size_t kSize = 2768;
    std::wstring cmd, subCmd, dragCursor, s1, s2, symbolSetPath, drawingName;

    std::vector<uint8_t> Write() const;
    // False (out untouched) for a block shorter than the record.
    static bool Read(std::span<const uint8_t> block, kCommandRecord& out);
};

class kIconLayer : public kLayer {
    DECLARE_SERIAL(kIconLayer)
public:
    kIconLayer() = default;
    explicit kIconLayer(std::wstring name) : kLayer(std::move(name)) {}
    void Ntfy_mouse(event_mouse& event, kCmdMachine& machine) override;
    void DrawSelection(SDC& dc) override;
    void DrawSelectionIfVisible(SDC& dc, const WorldRect& clip) override;
    kShape* Clone() const override;
    // Schema byte 1, then the layer archive.
    void Serialize(CArchive& ar) override;
    // The icon's drag data into the context; false when the icon gives none.
    virtual bool BuildDragData(kToolContext& context, kShape& icon);
};

class kIconLayerEx : public kLayer {
    DECLARE_SERIAL(kIconLayerEx)
public:
    static constexpr uint32_t kKeepSelection = 0x2, kEvidencePalette = 0x4, kDeselectAfterDrag = 0x8;
    kIconLayerEx() = default;
    explicit kIconLayerEx(std::wstring name) : kLayer(std::move(name)) {}
    // The workbook whose drawings the icons stand for (not owned, not archived).
    kWrkBk* Workbook = nullptr;
    void Ntfy_mouse(event_mouse& event, kCmdMachine& machine) override;
    void DrawSelection(SDC& dc) override;
    void DrawSelectionIfVisible(SDC& dc, const WorldRect& clip) override;
    kShape* Clone() const override;
    void Serialize(CArchive& ar) override;
    virtual bool BuildDragData(kToolContext& context, kShape& icon);
    // The tooltips of the icons: the navigator items' (CollectToolTips), then every other
    // icon whose ToolMsg (property 11) holds a text, with its bounds and id.
    void GetToolTips(std::vector<kIconToolTip>& tips) const;
    // A drawing copied into a new one-drawing case document, as its archive bytes. The
    // case document family installs it; without it such icons give no drag data.
    using CaseWriter = std::function<std::vector<uint8_t>(const kDrawing& drawing)>;
    static void SetCaseWriter(CaseWriter writer);
    // Replaces the icons by one labelled picture icon per image file of the folder
    // (layer_tools_folder.cpp): pictures iconSize.cx wide, label boxes of iconSize.
    void FillFromFolder(const std::wstring& folder, SIZE iconSize, const ksText& textStyle);
};
