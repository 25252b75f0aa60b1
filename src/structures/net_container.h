#pragma once
// The shapes that hold a line network of their own (circuits, form layouts): the member
// collection, the active member, copies, the member bodies of the archive, transforms,
// hit tests, drawing, and the editing slots they share. kNetInline is the element that
// shows a line symbol over its stretch of a line.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "drawing/network_container.h"
#include "figures/closed_figures.h"
#include "structures/line_network.h"

class DgmScale;
class kCmdMachine;
class kLnSymb;
class kRSymb;
class event_mouse;

// A network collection that holds only the lines and elements of one family.
class kNetMembers : public kShapeManager {
public:
    explicit kNetMembers(const kNetFamily& family) : m_family(family) {}
    // Schema byte, the collection; a loaded member outside the family fails the load.
    void Serialize(CArchive& ar) override;

private:
    const kNetFamily& m_family;
};

// Where a container keeps its frame, the drawn lines and the extent of its last drawing.
struct kNetCaches {
    cfRect& frame;
    WorldRect& extent;
    std::vector<olLn>& lines;
};

class kNetworkShape : public kShape, public kNetworkContainer {
public:
    virtual kLineNetwork Net() const = 0;
    virtual kNetCaches Caches() const = 0;
    virtual void Recalc() = 0;

    // The label box as last drawn (its four corners, turned with the frame).
    bool LabelShown = false;
    SPointQuad LabelCorners{};

    bool GetActivePart(kShape*& part) const;
    // Takes every shape of the list (in order) and empties it; false when it was empty.
    bool AdoptMembers(std::vector<kShape*>& members);
    // The members of the source, each line followed by its elements (in position order).
    void CopyMembersFrom(const kNetworkShape& source);
    // The line cache from the lines as drawn.
    void RefreshLineCache();
    // Lines nearest the frame centre first (a bubble sort that stops after a pass
    // without swaps); the collection order changes only when a swap was made.
    void SortLinesByCentreDistance();
    // The bodies of the members in order, after their count.
    void SerializeMemberBodies(CArchive& ar);

    // Picks the member under the point (front first) and makes it the active part.
    kShape* SelectPartAt(const SPoint& point, double tolerance, kToolContext* context);
    // Removes the active part (a line takes its elements along); false when refused
    // (none, or one of the last two lines).
    bool DeleteActivePart();
    // The line under the point (vertical lines only when asked) and the element's
    // relative position there.
    bool FindLineUnder(const SPoint& point, double tolerance, bool verticalOnly, double length, int32_t& lineId,
                       double& position) const;
    // A length text as a length, else the default.
    static double ElementLength(const std::wstring& text, const DgmScale& scale, double fallback);

    // The new line an add-line tool drops at P (network frame) at the angle: across
    // the network until the nearest crossing lines, else the half length each way; an
    // end near a crossed line's end snaps to it (`snapAtTolerance`: also at exactly the
    // tolerance).
    struct NewLineEnds {
        SPoint start, end;
        bool startOnLine = false, endOnLine = false;
    };
    NewLineEnds PlaceLineAcross(const SPoint& P, double angle, int32_t half, double tolerance,
                                bool snapAtTolerance) const;
    // Adds the line as the active part, sorted, recalculated.
    void AddNewLine(kNetLine* line, kToolContext* context);

    // ---- shared slots ----
    void Scale(double factor) override;
    void Offset(int32_t dx, int32_t dy) override;
    WorldRect GetBounds() const override;
    WorldRect GetExtent(SDC& dc, bool full) const override;
    double DistanceTo(const SPoint& p) const override;
    kShape* FindByPath(const std::vector<uint32_t>& path, size_t index, size_t end) override;
    bool CollectIds(std::vector<uint32_t>& ids) const override;
    void ReleaseTransient() override;
    void PropagateStyle() override;
    void Draw(SDC& dc) override;
    void DrawSelection(SDC& dc) override;
    // A click that selects the container also picks the member under it.
    void Ntfy_Selected(event_mouse& event) override;
    void Ntfy_Deselected(kToolContext& context) override;
    void Ntfy_event(event_cmd& event, kCmdMachine& machine) override;
    // The selected member's commands too.
    bool Qry_CommandEnabled(int32_t id, std::wstring* text = nullptr) const override;
    void Ntfy_keyboard(event_keyboard& event, kCmdMachine& machine) override;
    bool RecalcNetworkAfterMove(kShape& line, const ShapeMemBlock* oldLine) override;

    // ---- drags: the whole container (its frame follows the pointer until the drop), or
    // the selected member: a line moved whole (kind 1) or by an end handle (kinds 2 and
    // 3), an element slid along the nearest line; one undo step each ----
    ksDragTracker* Ntfy_DragBegin(event_mouse& event) override;
    // An end handle of the selected line starts its drag.
    bool Qry_HandleHit(const SPoint& point, SDC& dc) override;
    void DragTo(const SPoint& point) override;
    void Ntfy_DragMove(event_mouse& event, kCmdMachine& machine) override;
    void Ntfy_DragEnd(event_mouse& event, kCmdMachine& machine) override;
    void DrawDragFeedback(SDC& dc, int pass) override;

protected:
    // The container's turn of its lines (circuits) and a world point in the network frame.
    virtual double NetworkAngle() const { return 0.0; }
    virtual SPoint ToNetworkPoint(const SPoint& p) const { return p; }
    // Whether the shapes lying on the container move with it.
    virtual bool CarriesShapesOnIt() const { return false; }
    // Whether a line's elements keep their distance from the end that stayed when the
    // other end was dragged.
    virtual bool ElementsKeepFixedEnd() const { return false; }
    // One drag step of the selected line and of the selected element.
    void DragMemberLine(kNetLine& line, ksDragTracker& tracker, event_mouse& event);
    void DragMemberElement(kNetElement& element, ksDragTracker& tracker, const SPoint& point);
    // Queues an offset of every shape lying on the container (not itself selected).
    void CarryShapesOnIt(kCmdMachine& machine, int32_t dx, int32_t dy);
    // Inside the frame box (centre, size, rotation) grown by the tolerance on each side,
    // or on an element.
    bool HitFrameOrElement(const SPoint& p, int tolerance, const SPoint& centre, double width, double height,
                           double rotation) const;
    // The line width change as an undo step; false when the width is the same.
    bool RecordLineWidth(int32_t width, kToolContext* context, kCmdMachine& machine);
    // Ctrl over a line: the context carries an add-line record for its angle.
    static void StartLineDragOut(const kShape* hit, const kNetFamily& family, kToolContext* context);
    // One line as drawn in the container.
    virtual void DrawNetworkLine(SDC& dc, kNetLine& line) = 0;
    // The title of the properties step (command 33350).
    virtual std::wstring StyleStepTitle() const = 0;
    // Whether the container's text is laid out as a label above its frame.
    virtual bool HasLabel() const { return false; }
    // A press inside the label box.
    bool HitLabel(const SPoint& p) const { return LabelShown && SPoint::IsInPolygon(p, LabelCorners.pt, 4); }
    // Fills the empty line cache before the selection is drawn.
    virtual void RefillLineCache() { RefreshLineCache(); }
};

// The index paths of the shapes lying on the carrier that follow it, leaving out the
// carrier, shapes selected themselves (they move on their own) and those `skip` names.
std::vector<std::vector<uint32_t>> CarriedShapePaths(const kShape& carrier, kCmdMachine& machine,
                                                     const std::function<bool(const kShape&)>& skip = {});
// The bytes of a network line's former place that the recalculation commands keep, and
// back (false on damaged bytes).
std::unique_ptr<ShapeMemBlock> SaveNetworkLine(const olLn& line);
bool LoadNetworkLine(const ShapeMemBlock& bytes, olLn& line);
// The degrees of the add-line record a Ctrl-drag of a line carries (0 to 178, 90 for
// nearly upright lines).
int FormLineDragDegrees(const olLn& line);
// The line symbol a symbol-library key names, made for the scale through the installed
// symbol catalogue; null when the key is unknown, its drawing cannot be loaded or its
// shape is no line symbol.
std::unique_ptr<kLnSymb> LoadNetworkLineSymbol(const std::wstring& key, const DgmScale& scale);
// Whether the point lies inside the quadrilateral (edges included).
bool NetworkQuadContains(const SPoint* corners, const SPoint& p);
// `pixels` device pixels in world units.
double NetworkPixels(kToolContext* context, double pixels);
// The pick tolerance of the network tools: `pixels` pixels, four times in touch mode.
double NetworkToolTolerance(kToolContext* context, double pixels);
// Whether Alt is held in the context's window (a dragged rule then leaves its axis).
bool NetworkAltHeld(kToolContext* context);
// The drawing scale of the command machine's owner, null when it has none.
const DgmScale* NetworkCmdScale(kCmdMachine& machine);
// An angle argument in whole degrees as radians.
double NetworkAngleArgument(const std::wstring& text);
// A drop preview over the span a-b: two strokes along it, one on either side at distance
// `tolerance` (none apart when the span is empty or the tolerance under a unit), drawn
// as wide as the tolerance.
kRSymb* NetworkSpanPreview(const SPoint& a, const SPoint& b, double tolerance);

// An element that shows a line symbol over its stretch of the line.
template <class Element>
class kNetInline : public Element {
public:
    kNetInline();
    kNetInline(uint32_t line, const olLn& copy, double pos, double length, kLnSymb* symbol);
    ~kNetInline() override;

    std::unique_ptr<kLnSymb> Symbol;

    // The element's stretch as a rectangle as wide as its line weight.
    cfRect GetRect() const;

    void Scale(double factor) override;
    void Offset(int32_t dx, int32_t dy) override;
    void Draw(SDC& dc) override;
    // The band the symbol's parts cover, a little wider than the hit band.
    void DrawSelection(SDC& dc) override;
    // While dragged: the element's rectangle grown by two pixels on each side.
    void DrawDragFeedback(SDC& dc, int pass) override;
    WorldRect GetBounds() const override;
    // Inside the band the symbol's parts cover, else on the symbol itself.
    bool HitTest(const SPoint& p, int tolerance) const override;
    double DistanceTo(const SPoint& p) const override;
    // The measures of the element's stretch.
    void AppendStatusText(std::wstring& out, const DgmScale& scale) const override;
    // LINECOLOR also fills the element in its own line colour.
    void Exec_Command(event_shapeAttrib& event, kCmdMachine& machine) override;

protected:
    // The symbol after the element part; a stored shape that is no line symbol fails the
    // load with the message.
    void SerializeSymbol(CArchive& ar, const char* strangerMessage);
    // Called before the symbol draws (the tag refreshes its label).
    virtual void PrepareSymbol() {}

private:
    // How far the symbol's parts reach left (>= 0) and right (<= 0) of its line.
    void SymbolSpan(int& left, int& right) const;
    // The hit band and the stretch it was built for (all zero: none yet).
    mutable olLn HitSegment;
    mutable SPoint HitCorners[4] = {};
};
