#pragma once
// The line network shared by the three containers of straight lines with elements
// placed along them: the building structure (walls with doors and windows), the
// circuit (wires with parts) and the form layout (form lines with tags). One set of
// operations, driven by a family descriptor that says where the families differ.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/win32/win_types.h"
#include "shapes/figure.h"
#include "shapes/shape.h"
#include "shapes/shape_manager.h"

class cfRect;
class event_mouse;
class kNetElement;

// A straight line of a network: its line in the container's own frame, the line as
// drawn (turned by the container's rotation) and its class flag word.
class kNetLine : public kShape {
public:
    olLn planLine;
    olLn drawnLine;
    uint32_t junctionFlags = 0;

    // The line weight of the own style head, 0 under the no-line mark.
    int32_t GetWidth() const { return GetStyle().GetDrawnLineWeight(); }
    int32_t GetHalfWidth() const { return GetWidth() >> 1; }
    // planLine moved by plus (left, "N") and minus (right, "O") the half width.
    void GetSideLines(olLn& left, olLn& right) const;
    void SetBothLines(const SPoint& start, const SPoint& end)
    {
        planLine = olLn(start, end);
        drawnLine = planLine;
    }

    // The shared body: same-lines byte, planLine, and drawnLine when it differs.
    void SerializeLines(CArchive& ar);
    // The whole archive: schema byte, the junction word from schema `flagsSince`, the
    // shape part, the lines.
    void SerializeLine(CArchive& ar, uint8_t schema, uint8_t flagsSince);
    // The four corners as drawn: left start, left end, right end, right start; the
    // sides lengthened by the extension properties (34/37 left, 35/38 right).
    virtual std::array<SPoint, 4> GetOutlinePolygon() const;
    // Fills the outline in the colour, without an edge.
    void DrawOutline(SDC& dc, COLORREF color) const;
    // The own line colour, else the device's current pen colour.
    COLORREF GetBodyColor(SDC& dc) const;

    void SerializeBody(CArchive& ar) override { SerializeLines(ar); }
    void Transform(const Matrix& m) override;
    void Scale(double factor) override;
    void Offset(int32_t dx, int32_t dy) override;
    void RotateAbout(double angle, const SPoint& centre) override;
    // The outline filled in the body colour.
    void Draw(SDC& dc) override { DrawOutline(dc, GetBodyColor(dc)); }
    void DrawSelection(SDC& dc) override { drawnLine.Draw(dc); }
    // While dragged: the outline as drawn now.
    void DrawDragFeedback(SDC& dc, int pass) override;
    WorldRect GetBounds() const override;
    // The box of the plan line's rectangle: ceil(length) + width long, width high.
    WorldRect GetRectBounds() const;
    bool HitTest(const SPoint& p, int tolerance) const override;
    double DistanceTo(const SPoint& p) const override;
    void BuildHandles(SDC& dc, std::vector<std::unique_ptr<CHandlePoint>>& out) const override;

protected:
    // Copies the lines and the attributes (not the junctions) into `out`, a new line.
    kShape* CloneLineInto(kNetLine* out) const;
    // The flag-group answer of a line class: its junction word under its group.
    int32_t JunctionFlagGroup(uint32_t** word, uint32_t group);
};

// Networks drawn corner by corner (walls, circuits): the last line is the rubber band.
// Its end goes to P after the assists: closing on the first line's start (within d),
// a step mirroring the fourth-last line (the band then ends at stepEnd, P unchanged),
// or alignment with the first line's start.
enum class kBandSnap { None, Closing, Step };
struct kBandAssists {
    size_t minAlignLines = 0;             // lines needed before the alignment assist
    bool levelStepOnlyWhenXIsFar = false;  // a level step only when the upright one's x is not near
};
kBandSnap SnapRubberBand(const std::vector<kNetLine*>& lines, SPoint& P, int32_t d, int32_t half,
                         const kBandAssists& assists, SPoint& stepEnd);
// The assists' reach d in world units: 4.5 pixels (four times that in touch mode),
// at least the line weight.
int32_t BandTolerance(double worldPerPixel, int32_t lineWeight);
// Shows the snap marker at a snapped band end in the tool's window.
void ShowBandSnapMarker(const kToolContext* ctx, const SPoint& at);
// The angle read-out while drawing: the whole degrees at the last line's start between
// its end and the previous line's start (360 as 0), with its words; nothing for 0.
void AppendDrawingAngle(std::wstring& out, const kNetLine& last, const kNetLine& previous);

// An element placed on a network line, known by the line's id.
class kNetElement : public kShape {
public:
    uint32_t lineId = 0;
    double position = 0.0;
    double size = 0.0;
    olLn lineCopy;

    // The share of the size kept from each end of the line: 1/2 for wall elements,
    // 1/3 for wire parts and form tags.
    virtual double PositionMargin() const { return 1.0 / 3.0; }
    // Takes the line's drawn line (and whatever else the family copies).
    virtual void AttachToLine(const kNetLine& line) { lineCopy = line.drawnLine; }
    // Wall elements keep the network centre as their inside reference.
    virtual void SetReferencePoint(const SPoint& p) { (void)p; }
    // Sets the position from a wanted fraction, keeping the element on its line.
    void SetPosition(double value);
    // SetPosition, and whatever the family keeps in step with the position.
    virtual void PlaceAt(double p) { SetPosition(p); }
    // The element's own stretch of lineCopy.
    olLn GetElementLine() const;
    // Untrusted numbers from an archive become defined values.
    void SanitizePlacement();
    // Puts the element on its line and sanitises the numbers.
    void Place(uint32_t line, const olLn& copy, double pos, double length);
    // size limited to what fits around the position on the line.
    virtual void SetLength(double s);
    // The signed distance from the grab point's projection on the element's stretch to
    // its centre along the line (positive when the grab lies toward the line's start).
    double GrabOffsetAt(const SPoint& point) const;
    // The element slid so that its centre follows the point's place along the line plus
    // the grab offset.
    void SlideAlongLine(const SPoint& point, double grabOffset);

    // Line id, line copy, position and size.
    void SerializeBody(CArchive& ar) override;
    void Transform(const Matrix& m) override;
    void Scale(double factor) override;
    void Offset(int32_t dx, int32_t dy) override;
    void RotateAbout(double angle, const SPoint& centre) override;
    // While dragged: its stretch of the line.
    void DrawDragFeedback(SDC& dc, int pass) override;
};

// Where the three families differ.
struct kNetFamily {
    const CRuntimeClass* lineClass = nullptr;
    const CRuntimeClass* elementClass = nullptr;
    uint32_t flagGroup = 0;
    uint32_t startBit = 0;
    uint32_t stopBit = 0;
    // Properties cleared at every junction update (structure: the corner extensions).
    std::vector<uint16_t> clearedProperties;
    // Wires write the id of the line their end meets into these properties (0: none).
    uint16_t startMetProperty = 0;
    uint16_t stopMetProperty = 0;
    // End-to-end junctions and the corner joins of walls.
    bool cornerJoins = false;
    // An end on another line's side must also lie a full width from both its ends.
    bool sideNeedsClearEnds = false;
    // The container's rotation turns the drawn lines (form layouts copy).
    bool usesRotation = true;
    // FollowMovedLine moves elements in the line's element order (else collection order).
    bool elementsInLineOrder = false;
    // The command word of the add-line tool a Ctrl-drag of a line carries.
    const wchar_t* addLineCommand = L"";
    // The archive error of a member outside the family.
    const char* strangerMessage = "network member of another class";

    // Whether the shape belongs in the family's collection.
    bool Holds(const kShape& s) const { return s.IsKindOf(lineClass) || s.IsKindOf(elementClass); }
};

// The operations of one network collection; the collection keeps the order.
class kLineNetwork {
public:
    kLineNetwork(kShapeManager& coll, const kNetFamily& family) : m_coll(coll), m_family(family) {}

    kShapeManager& Collection() const { return m_coll; }
    const kNetFamily& Family() const { return m_family; }
    std::vector<kNetLine*> CollectLines() const;
    std::vector<kNetElement*> CollectElements() const;
    kNetLine* FindLine(uint32_t id) const;

    WorldRect GetLineBounds() const;
    // The centre of GetLineBounds on whole units.
    SPoint GetNetworkCentre() const;
    void UpdateJunctions(double rotation);
    void JoinWallCorner(kNetLine& a, bool aAtStart, kNetLine& b, bool bAtStart);
    void ElementsFollowLines();
    void FollowMovedLine(kNetLine& moved, const olLn& oldLine);
    // One drag step of a line in the network frame: kind 1 moves it by `point - start`
    // (upright and level lines keep their axis unless `free`) and pulls a slanted one onto
    // the first line its start, else its end, touches; kinds 2 and 3 move its start or
    // end to the point, or to the nearest point of the first other line it touches.
    void DragLine(kNetLine& line, int kind, const SPoint& point, const SPoint& start, bool free) const;
    // The line nearest the point (the first of equal distances); null without lines.
    kNetLine* NearestLine(const SPoint& point) const;
    void PassStyleToParts(const kStyle& containerStyle);
    // Elements of one line ordered by position (ties in collection order).
    void GetElementsOfLine(uint32_t lineId, std::vector<kNetElement*>& out) const;
    // Structures: every element, each given the network centre as reference point.
    std::vector<kNetElement*> GetWallElements() const;

    // p turned about the network centre by the rotation through the far-pivot steps:
    // the binding form of every plan-to-drawn conversion.
    static SPoint RotateFarPivot(const SPoint& p, const WorldRect& bounds, double rotation);

private:
    void RefreshElement(kNetElement& e, const kNetLine& line) const;
    kShapeManager& m_coll;
    const kNetFamily& m_family;
};

// The pointer of an end drag about the fixed end: unturned, Ctrl snaps to 15-degree
// steps, else the event's own snapping toward the fixed end; turned by `rotation`, only
// Ctrl acts, in the unturned frame.
SPoint SnapDraggedLineEnd(event_mouse& event, const SPoint& fixedEnd, double rotation);
// The label box of a network container: its text's box standing on the top edge of the
// frame (in the frame's orientation) and the reading angle, never upside down; false
// without a label text.
bool PlaceNetworkLabel(const kShape& owner, const cfRect& frame, SDC& dc, WorldRect& box, double& angle);
// A side extension property (ExtStartN and the like) as a length: the leading decimal
// number after its blanks, 0 without one; hexadecimal, "inf" and "nan" forms are not
// numbers here.
double NetExtensionValue(const std::wstring& text);
// The angle of a line in whole degrees, halves toward zero, 360 as 0.
int WholeDegrees(const SPoint& a, const SPoint& b);
// The segment lengthened at both ends by d (not for a point).
olLn LengthenedLine(const olLn& l, double d);
// Segment crossing with end points included; parallel segments never meet.
bool SegmentIntersection(const olLn& a, const olLn& b, SPoint& at);
// The move an arrow key (virtual key 37 to 40) asks for, step world units along its
// axis (up is +y); false, with no move, for any other key.
bool ArrowKeyDelta(int key, int32_t step, int32_t& dx, int32_t& dy);
