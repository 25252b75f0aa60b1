#pragma once
// Wall elements: the base of everything placed on a wall (its place on the wall, a copy
// of the wall line and colour, the inside reference), the five door kinds and the window.
#include <cstdint>
#include <optional>

#include "figures/closed_figures.h"
#include "figures/ol_arc.h"
#include "structures/line_network.h"

class seWallElement : public kNetElement {
    DECLARE_SERIAL(seWallElement)
public:
    static constexpr uint8_t kSchema = 1;
    // The property that keeps the creating command's second argument.
    static constexpr uint16_t kS1 = 23;

    seWallElement() = default;
    seWallElement(uint32_t wallId, const olLn& wallLine, double pos, double length);

    SPoint refPoint;
    int32_t lineColor = 0x1000000;

    double PositionMargin() const override { return 0.5; }
    int GetSettingsPageId() const override { return 1163; }
    void AttachToLine(const kNetLine& line) override;
    void SetReferencePoint(const SPoint& p) override { refPoint = p; }
    // The element as a rotated rectangle grown by marginPixels device pixels on each side.
    cfRect GetElementRect(double worldPerPixel, int marginPixels) const;
    // A slide along the wall to the point with the grab offset (kind 1 drags).
    void SlideTo(const SPoint& point, double grabOffset);
    // The grab offset of a drag starting at the point.
    double GrabOffsetAt(const SPoint& point) const;
    // ELEMSIZE: the length, held so that the element stays on its wall.
    double LimitedSize(double value) const;
    // The stretch (start, stop) of a wall of the given length the element interrupts;
    // returns the start.
    virtual double GetSpan(double wallLength, double& start, double& stop) const;

    // ---- slots ----
    void Serialize(CArchive& ar) override;
    void SerializeBody(CArchive& ar) override;
    void Transform(const Matrix& m) override;
    void Scale(double factor) override;
    void Offset(int32_t dx, int32_t dy) override;
    void RotateAbout(double angle, const SPoint& centre) override;
    WorldRect GetBounds() const override;
    bool HitTest(const SPoint& p, int tolerance) const override;
    double DistanceTo(const SPoint& p) const override;
    void DrawSelection(SDC& dc) override;
    void DrawDragFeedback(SDC& dc, int) override { DrawSelection(dc); }
    void AppendStatusText(std::wstring& out, const DgmScale& scale) const override;
    kShape* Clone() const override;

protected:
    // The element part of the archive (schema, shape part, wall id, body).
    void SerializeElement(CArchive& ar);
    void SerializeElementBody(CArchive& ar);
    void CopyElementFrom(const seWallElement& other);
    // The frame of the attribute words: snapshot, repaint of the covered area (and, for
    // `sizeWord`, of the element's measures before and after), change, undo step with
    // the label.
    template <class Change>
    void RecordChange(event_shapeAttrib& e, kCmdMachine& m, uint32_t labelId, Change change, bool sizeWord = false);
    // Repaints the parent structure (the machine's path without its last id) and the
    // element as it is now.
    void InvalidateWithParent(event_shapeAttrib& e, kCmdMachine& m);
};

class seDoor : public seWallElement {
    DECLARE_SERIAL(seDoor)
public:
    static constexpr uint8_t kSchema = 3;
    static constexpr uint32_t kFlagGroup = 12;

    seDoor() = default;
    seDoor(uint32_t wallId, const olLn& wallLine, double pos, double length) : seWallElement(wallId, wallLine, pos, length) {}

    uint32_t doorFlags = 0;
    int32_t style = 0;
    int32_t angle1 = 0;
    int32_t angle2 = 0;
    int32_t thickness = 0;
    int32_t depth = 0;
    int32_t overheadShown = 1;
    int32_t activePart = 0;

    // The eight door settings in declared order (flag word first).
    void SetSettings(const int32_t (&values)[8]);
    // A thickness of 0 becomes 2 inches of the scale (at most 127).
    void DefaultThickness(const DgmScale* scale);
    int32_t GetDepth() const { return depth; }
    bool IsOverheadShown() const { return overheadShown != 0; }

    // The closed leaf line and the hinge of a swinging door.
    olLn GetLeafLine(SPoint& hinge) const;
    bool GetLeafRect(cfRect& out) const;
    bool GetSwingArc(olArc& out, int32_t halfOffsetTwice) const;
    // One step of the kind's STYLENEXT cycle.
    virtual void StyleNext();
    // The swing handle dragged to the point: kind 2 the leaf start, 3 its end.
    virtual void SwingTo(int kind, const SPoint& point);
    // A drag begun on the handle: 2 turns or slides from the leaf or panel line's
    // start, 3 from its end, 0 none; the kind takes the handle's part as it needs.
    virtual int BeginHandleDrag(const CHandlePoint& handle);
    // The dragged angle within 3 degrees of 0, 90 or -90 becomes that angle.
    void SnapSwingAngle(int kind);
    // The closed leaf a swing drag of the kind (2 or 3) measures from: its hinge end and
    // its free end. False for the kinds whose drags slide panels.
    virtual bool GetSwingLine(int kind, SPoint& hinge, SPoint& freeEnd) const;
    int32_t GetOpenAngle() const;
    // "Open: %1°" with the open angle (percentage for the panel kinds); empty when closed.
    std::wstring GetStatusText() const;
    // While a leaf or panel is dragged, how far it is open; else the length.
    void AppendStatusText(std::wstring& out, const DgmScale& scale) const override;
    // The editor's doorway (mode 0) or standard door; a 2-inch leaf on conversion.
    void Dgm_ExportSvg(const SvgWriter& writer, ShapePathContext& state, WorldRect& extent) override;
    void Ntfy_Broadcast(const std::wstring& code, const std::wstring& argument, kBroadcastResources& record) override;

    // ---- slots ----
    void Serialize(CArchive& ar) override;
    void SerializeBody(CArchive& ar) override;
    int32_t Qry_FlagGroup(uint32_t** word) override;
    void Exec_Command(event_shapeAttrib& event, kCmdMachine& machine) override;
    void Transform(const Matrix& m) override;
    void Scale(double factor) override;
    void Draw(SDC& dc) override;
    WorldRect GetBounds() const override;
    // The bounds with the arcs as drawn: offset by the current pen, and half the arcs'
    // pen (0.05 inch) around them.
    WorldRect GetExtent(SDC& dc, bool withText) const override;
    bool HitTest(const SPoint& p, int tolerance) const override;
    void BuildHandles(SDC& dc, std::vector<std::unique_ptr<CHandlePoint>>& out) const override;
    // A move shows the grown opening; a leaf or panel drag the rectangles it turns or slides.
    void DrawDragFeedback(SDC& dc, int pass) override;
    kShape* Clone() const override;

protected:
    // The rectangles a leaf or panel drag shows: the kind's part rectangles.
    virtual void DragFeedbackRects(std::vector<cfRect>& out) const { PartRects(out); }
    void SerializeDoorBody(CArchive& ar, int schema);
    void CopyDoorFrom(const seDoor& other);
    // The door colour: the style's, else 0xA4A0A0 given to the style.
    int32_t DoorColor();
    void EraseOpening(SDC& dc) const;
    // Part rectangles the kind draws and hit-tests beside the opening.
    virtual void PartRects(std::vector<cfRect>& out) const;
    // The swing arcs of the kind, with the half-offset given twice.
    virtual void SwingArcs(std::vector<olArc>& out, int32_t halfOffsetTwice) const;
    int32_t LeafThickness() const { return thickness; }
    // The opening, the part rectangles and the swing arcs (of that half-offset, each
    // grown by grow on every side).
    WorldRect BoundsWithArcs(int32_t halfOffsetTwice, int32_t grow) const;
};

class seFrenchDoor : public seDoor {
    DECLARE_SERIAL(seFrenchDoor)
public:
    using seDoor::seDoor;
    olLn GetLeafLine(int leaf, SPoint& hinge) const;
    bool GetLeafRect(cfRect& out, int leaf) const;
    bool GetSwingArc(olArc& out, int32_t halfOffsetTwice, int leaf) const;
    void Dgm_ExportSvg(const SvgWriter& writer, ShapePathContext& state, WorldRect& extent) override;
    void StyleNext() override;
    void SwingTo(int kind, const SPoint& point) override;
    bool GetSwingLine(int kind, SPoint& hinge, SPoint& freeEnd) const override;
    int BeginHandleDrag(const CHandlePoint& handle) override;
    void BuildHandles(SDC& dc, std::vector<std::unique_ptr<CHandlePoint>>& out) const override;
    void Draw(SDC& dc) override;
    kShape* Clone() const override;

protected:
    void PartRects(std::vector<cfRect>& out) const override;
    void SwingArcs(std::vector<olArc>& out, int32_t halfOffsetTwice) const override;
};

class seGarageDoor : public seDoor {
    DECLARE_SERIAL(seGarageDoor)
public:
    using seDoor::seDoor;
    bool GetGarageLeafRect(cfRect& out) const;
    bool GetOverheadRect(cfRect& out) const;
    void Dgm_ExportSvg(const SvgWriter& writer, ShapePathContext& state, WorldRect& extent) override;
    // +1 when the left of the segment faces the inside of the containing structure
    // (also outside one), else -1.
    int GetInwardSide(const ShapePathContext& state) const;
    void StyleNext() override {}
    void Draw(SDC& dc) override;
    void BuildHandles(SDC&, std::vector<std::unique_ptr<CHandlePoint>>&) const override {}
    kShape* Clone() const override;

protected:
    void PartRects(std::vector<cfRect>& out) const override;
};

class seSlidingDoor : public seDoor {
    DECLARE_SERIAL(seSlidingDoor)
public:
    using seDoor::seDoor;
    int32_t handleOffsets[4] = {0, 0, 0, 0};
    double wallRotation = 0.0;

    olLn GetPanelLine(int panel) const;
    // A panel of the editor's form on a segment: off the wall by half the offset,
    // half the segment plus the overlap long, slid open by its percentage.
    olLn GetPanelLine(const olLn& segment, int panel, int32_t offset, double overlap) const;
    void Dgm_ExportSvg(const SvgWriter& writer, ShapePathContext& state, WorldRect& extent) override;
    bool GetPanelRect(cfRect& out, int panel) const;
    double GetWallRotation() const { return wallRotation; }
    void StyleNext() override;
    void SwingTo(int kind, const SPoint& point) override;
    bool GetSwingLine(int, SPoint&, SPoint&) const override { return false; }
    int BeginHandleDrag(const CHandlePoint& handle) override;
    void BuildHandles(SDC& dc, std::vector<std::unique_ptr<CHandlePoint>>& out) const override;
    void Draw(SDC& dc) override;
    kShape* Clone() const override;

protected:
    void PartRects(std::vector<cfRect>& out) const override;
};

class sePocketDoor : public seDoor {
    DECLARE_SERIAL(sePocketDoor)
public:
    using seDoor::seDoor;
    int32_t handleOffsets[4] = {0, 0, 0, 0};

    olLn GetPanelLine(int side) const;
    // Only the opening half interrupts the wall.
    double GetSpan(double wallLength, double& start, double& stop) const override;
    void Dgm_ExportSvg(const SvgWriter& writer, ShapePathContext& state, WorldRect& extent) override;
    bool GetPocketRect(cfRect& out, bool inner, int32_t extra) const;
    bool GetPanelRect(cfRect& out, int side) const;
    void StyleNext() override;
    void SwingTo(int kind, const SPoint& point) override;
    bool GetSwingLine(int, SPoint&, SPoint&) const override { return false; }
    int BeginHandleDrag(const CHandlePoint& handle) override;
    void BuildHandles(SDC& dc, std::vector<std::unique_ptr<CHandlePoint>>& out) const override;
    void Flip();
    void Serialize(CArchive& ar) override;
    void Draw(SDC& dc) override;
    kShape* Clone() const override;

protected:
    void PartRects(std::vector<cfRect>& out) const override;
    // Only the panel of the current side.
    void DragFeedbackRects(std::vector<cfRect>& out) const override;
};

class seWin : public seWallElement {
    DECLARE_SERIAL(seWin)
public:
    using seWallElement::seWallElement;
    void Dgm_ExportSvg(const SvgWriter& writer, ShapePathContext& state, WorldRect& extent) override;
    void Serialize(CArchive& ar) override;
    void Exec_Command(event_shapeAttrib& event, kCmdMachine& machine) override;
    void Draw(SDC& dc) override;
    kShape* Clone() const override;
};
