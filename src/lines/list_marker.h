#pragma once
// The custom-list marker: a framed callout box that stands just right of the shape it
// labels and follows it after every edit of the drawing. The list records it links to
// live in core/custom_list.h.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/custom_list.h"
#include "lines/callout.h"

class kCustomListMarker : public kCallout {
    DECLARE_SERIAL(kCustomListMarker)
public:
    static constexpr uint8_t kOwnSchema = 2;

    kCustomListMarker();
    kCustomListMarker(const kCustomListMarker& other);

    std::wstring Label;
    std::vector<kShapeListLink*> Links;  // not owned, not archived
    int32_t ListNumber = 0;
    // Bounds of the labelled shape (y up); 0 until the drawing places the marker.
    int32_t MarkedLeft = 0, MarkedTop = 0, MarkedRight = 0, MarkedBottom = 0;

    void SetMarkedRect(const WorldRect& r);

    void Serialize(CArchive& ar) override;
    void Exec_Command(event_shapeAttrib& event, kCmdMachine& machine) override;
    void Ntfy_mouse(event_mouse& event, kCmdMachine& machine) override;
    void RemoveCompanionShape(kToolContext&) override {}
    void Draw(SDC& dc) override;
    void DragTo(const SPoint&) override {}
    bool Qry_CommandEnabled(int32_t, std::wstring* = nullptr) const override { return false; }
    void BuildHandles(SDC&, std::vector<std::unique_ptr<CHandlePoint>>&) const override {}
    kShape* Clone() const override { return new kCustomListMarker(*this); }
};

class kLayer;
// Sets the marked rectangle of every marker of the layer that a shape of the layer
// names as its companion to that shape's bounds (after drags, runs, undos and redos).
void PlaceListMarkers(kLayer& layer);
