#pragma once
// The base of the figure classes (abstract figures in world units), open outlines
// and the straight line figure, with the default bodies the shape model relies on.
// The figures library derives the concrete figures from these.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/archive/runtime_class.h"
#include "shapes/spoint.h"
#include "shapes/world_rect.h"

class SDC;
class DgmScale;
class Matrix;
class kShape;
class event_mouse;
class ksDrawTracker;
class CHandlePoint;
class kCmd;
class kShapeManager;
class XmlCursor;
class SvgWriter;
class ShapePathContext;

using FigureHandles = std::vector<std::unique_ptr<CHandlePoint>>;

class kStyle;
// The style of rubber bands while a figure is dragged into existence: a white solid
// pen of weight 0, no fill, XOR raster operation, transparent background.
void MakeCreationStyle(kStyle& s);

// Model XML helpers of the figures. A wrapper is added when storing and found among
// the current level's elements when reading; false when it is missing.
bool XmlEnterWrapper(XmlCursor& xml, const wchar_t* name, bool storing);
// A value element of the current level; missing: 0.
long XmlSignedValue(XmlCursor& xml, const wchar_t* name);
double XmlRealValue(XmlCursor& xml, const wchar_t* name);
// A point wrapper named by the caller with "X" and "Y".
void XmlExchangePoint(XmlCursor& xml, const wchar_t* name, SPoint& p, bool storing);

// The handle being dragged, as FindHandle found it, and what the figure may set for
// the drag (the least width a drag leaves).
struct kHandleDrag {
    int kind = 0;
    int index = 0;
    double angle = 0.0;
    int32_t minWidth = 0;
    const SDC* view = nullptr;
};

class kFigure : public CObject {
    DECLARE_SERIAL(kFigure)
public:
    ~kFigure() override = default;

    // The two followers forward to AppendDimensionText; the base appends nothing.
    virtual void AppendDimensionText(std::wstring& out) const { (void)out; }
    virtual void AppendDimensionTextShort(std::wstring& out) const { AppendDimensionText(out); }
    virtual void AppendDimensionTextLong(std::wstring& out) const { AppendDimensionText(out); }
    virtual double DistanceTo(const SPoint&) const { return 0.0; }
    virtual WorldRect GetBoundRect() const { return {}; }
    virtual WorldRect GetBounds(WorldRect& out) const
    {
        out = GetBoundRect();
        return out;
    }
    virtual SPoint GetCenter() const { return RectCenter(GetBoundRect()); }
    virtual void RotateAbout(double, const SPoint&) {}
    virtual void Rotate(double angle) { RotateAbout(angle, GetCenter()); }
    virtual void Draw(SDC&) {}
    virtual void DrawSelection(SDC& dc) { Draw(dc); }
    virtual void DrawTracking(SDC& dc) { Draw(dc); }
    virtual void DrawTrackingAt(SDC& dc) { DrawTracking(dc); }
    virtual int GetTypeNameId() const { return 0; }
    virtual int GetPromptId() const { return 0; }
    // Status-bar texts: the size, while a handle is dragged, while being created.
    virtual void AppendStatusText(std::wstring& out, const DgmScale& scale) const { (void)out, (void)scale; }
    virtual void AppendHandleStatusText(std::wstring& out, const DgmScale& scale, int kind, int index) const
    {
        (void)kind, (void)index;
        AppendStatusText(out, scale);
    }
    virtual void AppendCreateStatusText(std::wstring& out, const DgmScale& scale) const { AppendStatusText(out, scale); }
    // A mouse event while the figure is dragged into existence (the tracker's Word is
    // the started flag, First the anchor, Second the current point; the event's
    // lastPoint is the press point): 0 go on, 1 abandoned, 2 complete.
    virtual int Ntfy_CreateMouse(event_mouse&, ksDrawTracker&) { return 1; }
    // Appends the figure's selection handles for the view.
    virtual void AddHandles(SDC&, FigureHandles&) const {}
    // Extra handles some outlines offer beside their own (shift arrows).
    virtual void AddSecondaryHandles(SDC&, FigureHandles&) const {}
    // May change the dragged-to point before MoveHandle.
    virtual void ConstrainHandleDrag(kHandleDrag&, event_mouse&) {}
    // The model XML of the figure inside the element its holder made; default none.
    virtual void XmlExchange(XmlCursor&, void* context, bool storing) { (void)context, (void)storing; }
    // Adds the figure's SVG element after the current element when the flag's low byte
    // is set; default nothing.
    virtual void WriteSvg(XmlCursor&, void* context, int flag) const { (void)context, (void)flag; }
    // The editor's SVG form: one element after the current one, left current, with
    // "jqv-role" only for a non-empty role; the base writes nothing.
    virtual void Dgm_ExportSvg(const SvgWriter& writer, ShapePathContext& state, std::wstring_view role) const
    {
        (void)writer, (void)state, (void)role;
    }
    // Path data of the part between two distances along an outline; default nothing.
    virtual void Dgm_AppendPartialPath(std::wstring& text, double from, double to) const
    {
        (void)text, (void)from, (void)to;
    }
    // Path data of the whole outline; default nothing.
    virtual void Dgm_AppendPath(std::wstring& text) const { (void)text; }
    // Handle records of stripe figures for the editor ("item" elements added after the
    // current one): the end handles (half-width h of the constraint line) and the
    // handles of the figure's parts; the base writes nothing.
    virtual void Dgm_AddHandleItems(XmlCursor& markup, int stripeId, double halfWidth) const
    {
        (void)markup, (void)stripeId, (void)halfWidth;
    }
    virtual void Dgm_AddSubHandleItems(XmlCursor& markup, int stripeId) const { (void)markup, (void)stripeId; }
    // Offset attributes on the current element; the base sets none.
    virtual void Dgm_AddOffsetMetadata(XmlCursor& markup) const { (void)markup; }
    // The profile word of an outline ("line", "arc", "offsetarc", "polyarc",
    // "polyoffsetarc", "outlinestripe"); wrappers answer for what they wrap.
    virtual std::wstring GetProfileWord() const { return L"outlinefigure"; }
    // Short kind name of the attribute editor; none by default.
    virtual std::wstring GetTypeName() const { return {}; }

    // Geometry slots; the figures library gives them their bodies.
    virtual bool Contains(const SPoint&) const { return false; }
    virtual bool HitTest(const SPoint&, double) const { return false; }
    virtual WorldRect GetBoxBoundRect() const { return GetBoundRect(); }
    virtual kFigure* Clone() const { return nullptr; }
    // A new shape owning a clone of the figure; null until the makers are installed.
    virtual kShape* CreateShape() const { return nullptr; }
    virtual int GetCursor() const { return 0; }  // cursor resource id
    // A reserved query; no figure answers true.
    virtual bool Qry_Reserved() const { return false; }
    virtual bool FindHandle(const SPoint&, int*, int*, double*) const { return false; }
    // The same for the secondary handles (shift arrows); none by default.
    virtual bool FindSecondaryHandle(const SPoint& p, int* kind, int* index) const
    {
        (void)p, (void)kind, (void)index;
        return false;
    }
    // Told by the owning line shape after a drag of its outline; default nothing.
    virtual void Ntfy_DragEnd(SDC* dc, event_mouse& event, int dragKind) { (void)dc, (void)event, (void)dragKind; }
    virtual void MoveHandle(const SPoint&, int, int, double) {}
    virtual void Transform(const Matrix&) {}
    virtual void Scale(const double&) {}
    virtual void Offset(const int32_t[2]) {}
    virtual void MoveCenterTo(const SPoint& p)
    {
        const SPoint c = RectCenter(GetBoundRect());
        const int32_t d[2] = {int32_t(int64_t(p.x) - c.x), int32_t(int64_t(p.y) - c.y)};
        Offset(d);
    }
    virtual void AlignTop(int32_t y) { OffsetBy(0, int64_t(y) - GetBoundRect().top); }
    virtual void AlignBottom(int32_t y) { OffsetBy(0, int64_t(y) - GetBoundRect().bottom); }
    virtual void AlignLeft(int32_t x) { OffsetBy(int64_t(x) - GetBoundRect().left, 0); }
    virtual void AlignRight(int32_t x) { OffsetBy(int64_t(x) - GetBoundRect().right, 0); }
    virtual void MirrorAboutVertical(int32_t) {}
    virtual void MirrorAboutHorizontal(int32_t) {}
    virtual void DrawCreateFeedback(SDC& dc) { DrawTracking(dc); }
    virtual void SetFromDrag(const SPoint&, const SPoint&) {}

private:
    void OffsetBy(int64_t dx, int64_t dy)
    {
        const int32_t d[2] = {int32_t(dx), int32_t(dy)};
        Offset(d);
    }
};

// A figure enclosing an area, with its oriented box (the rectangle it fills when
// turned back to rotation 0).
class closedFigure : public kFigure {
    DECLARE_SERIAL(closedFigure)
public:
    virtual SPoint GetBoxCenter() const { return GetCenter(); }
    virtual int32_t GetWidth() const { return 0; }
    virtual int32_t GetHeight() const { return 0; }
    virtual double GetRotation() const { return 0.0; }
    virtual bool IsSquare() const { return false; }
    virtual bool CanRotate() const { return true; }
    virtual bool HasRotateHandle() const { return true; }
    // Where the owning shape puts its rotation handle: `distance` beyond the middle of
    // the box's right side, turned with the box.
    virtual SPoint GetRotateHandlePoint(double distance) const;
    // After a drag of the owning shape ended (its drag kind); default nothing.
    virtual void Ntfy_ShapeDragEnd(kShape* owner, kShapeManager* layer, int dragKind)
    {
        (void)owner, (void)layer, (void)dragKind;
    }
    // Makes the figure span the rectangle's top and bottom; default nothing.
    virtual void SetVerticalSpan(const WorldRect&) {}
    // After a step ran on the owning shape (in that layer); default nothing, 0.
    virtual int Ntfy_Command(const kCmd* done, kShapeManager* layer, kShape* owner)
    {
        (void)done, (void)layer, (void)owner;
        return 0;
    }
    // The rubber band of a new closed figure.
    int Ntfy_CreateMouse(event_mouse& e, ksDrawTracker& t) override;
};

class outlineFigure : public kFigure {
    DECLARE_SERIAL(outlineFigure)
public:
    virtual SPoint GetStartPoint() const { return {}; }
    virtual SPoint GetEndPoint() const { return {}; }
    virtual SPoint GetMidPoint() const { return {}; }
    virtual SPoint GetPointAtDistance(double) const { return {}; }
    virtual SPoint GetPointAtDistanceFromEnd(double) const { return {}; }
    // The point at d along the figure moved sideways by offset; angle (when asked)
    // receives the counter-clockwise direction of the figure there.
    virtual SPoint GetPointAtDistanceAndOffset(double d, double offset, double* angle = nullptr) const
    {
        (void)d, (void)offset;
        if (angle)
            *angle = 0.0;
        return {};
    }
    virtual SPoint GetPointAtFraction(double) const { return {}; }
    // p moved by d at right angles to the figure, positive to the left.
    virtual SPoint OffsetPerpendicular(const SPoint&, const double&) const { return {}; }
    virtual bool IsStraight() const { return false; }
    // The figure's point nearest to p, never beyond its ends.
    virtual SPoint GetNearestPoint(const SPoint&) const { return {}; }
    // The distance along the figure to p, p taken to lie on it.
    virtual double GetDistanceAlong(const SPoint&) const { return 0.0; }
    // Appends the points that draw the stretch between two distances.
    virtual void TraceRange(std::vector<SPoint>&, double, const double&, const double&) const {}
    // A new figure shifted sideways by d (caller owns); null when there is none.
    virtual outlineFigure* CreateParallel(int) const { return nullptr; }
    // A new figure (caller owns) without a at the start and b at the end; null when
    // the length is not more than the two together, and for kinds never trimmed.
    virtual outlineFigure* CreateTrimmed(const double& a, const double& b) const
    {
        (void)a, (void)b;
        return nullptr;
    }
    // A reserved object slot; every kind answers null.
    virtual CObject* GetReservedObject() const { return nullptr; }
    // The program's SVG element of the stretch between two distances; default nothing.
    virtual void WriteSvgRange(XmlCursor& xml, void* context, const double& from, const double& to) const
    {
        (void)xml, (void)context, (void)from, (void)to;
    }
    virtual double GetLength() const { return 0.0; }
    virtual std::wstring GetDescriptionText() const { return {}; }
    // Word choosing the dimension editor of the owning line; none by default.
    virtual std::wstring GetKindWord() const { return {}; }
    // Class key of the attribute editor.
    std::wstring GetTypeName() const override { return L"outlinefigure"; }
    // Size text of the attribute bar: "_length_=%d;_rotation_=%f" for a straight figure,
    // empty otherwise.
    virtual std::wstring GetDimensionString() const;
    virtual void SetStartPoint(const SPoint&) {}
    virtual void SetEndPoint(const SPoint&) {}
    // Takes over another outline's geometry as each kind says; default nothing.
    virtual void AssignGeometry(const outlineFigure& other) { (void)other; }
    // Draws the figure without cutStart and cutEnd at its ends; default nothing.
    virtual void DrawTrimmed(SDC& dc, const double& cutStart, const double& cutEnd)
    {
        (void)dc, (void)cutStart, (void)cutEnd;
    }
    // When p is one of the ends, lets the user type its coordinates; true when changed.
    virtual bool EditPointAt(const SPoint&) { return false; }
    // A new copy of the same kind without `atStart` and `atEnd` (world units) at the
    // ends; null when the length is not more than the two together.
    virtual outlineFigure* GetTrimmedCopy(double atStart, double atEnd) const
    {
        (void)atStart, (void)atEnd;
        return nullptr;
    }
    // A new line shape owning a clone of the outline; null until the figures library
    // installs the maker, or when the clone fails.
    kShape* CreateShape() const override;
    using ShapeMaker = kShape* (*)(const outlineFigure&);
    static void SetShapeMaker(ShapeMaker maker);
    // "Length: " and the rounded length.
    void AppendStatusText(std::wstring& out, const DgmScale& scale) const override;
    // The rubber band of a new outline (Ctrl turns it to 15-degree steps).
    int Ntfy_CreateMouse(event_mouse& e, ksDrawTracker& t) override;
    // End handles snap to the other end, or turn about it in 15-degree steps with Ctrl.
    void ConstrainHandleDrag(kHandleDrag& drag, event_mouse& e) override;
};

// The straight line figure.
class olLn : public outlineFigure {
    DECLARE_SERIAL(olLn)
public:
    olLn() = default;
    olLn(const SPoint& start, const SPoint& end) : PtStart(start), PtStop(end) {}

    SPoint PtStart;
    SPoint PtStop;

    // Schema byte 1 and the two points.
    void Serialize(CArchive& ar) override;
    int GetTypeNameId() const override { return 5385; }  // "Line"
    int GetPromptId() const override { return 5080; }  // how to draw a line
    bool HitTest(const SPoint& p, double tol) const override;
    double DistanceTo(const SPoint& p) const override;
    WorldRect GetBoundRect() const override;
    kFigure* Clone() const override { return new olLn(*this); }
    int GetCursor() const override { return kCursorId; }
    bool FindHandle(const SPoint& p, int* kind, int* index, double* angle) const override;
    void MoveHandle(const SPoint& p, int kind, int index, double angle) override;
    void Transform(const Matrix& m) override;
    void Scale(const double& f) override;
    void Offset(const int32_t d[2]) override;
    void RotateAbout(double angle, const SPoint& c) override;
    void MirrorAboutVertical(int32_t a) override;
    void MirrorAboutHorizontal(int32_t a) override;
    void Draw(SDC& dc) override;
    void SetFromDrag(const SPoint& a, const SPoint& b) override
    {
        PtStart = a;
        PtStop = b;
    }
    // "olLn" holding "olLnCore" (version 1, the two points).
    void XmlExchange(XmlCursor& xml, void* context, bool storing) override;
    // A "line" from start to end.
    void WriteSvg(XmlCursor& xml, void* context, int flag) const override;

    std::wstring GetDescriptionText() const override { return L"line"; }
    std::wstring GetKindWord() const override { return L"line"; }
    std::wstring GetProfileWord() const override { return L"line"; }
    SPoint GetStartPoint() const override { return PtStart; }
    SPoint GetEndPoint() const override { return PtStop; }
    SPoint GetMidPoint() const override;
    double GetLength() const override;
    SPoint GetPointAtDistance(double d) const override;
    SPoint GetPointAtDistanceFromEnd(double d) const override;
    SPoint GetPointAtDistanceAndOffset(double d, double offset, double* angle = nullptr) const override;
    SPoint OffsetPerpendicular(const SPoint& p, const double& d) const override;
    std::wstring GetTypeName() const override { return L"line"; }
    bool IsStraight() const override { return true; }
    SPoint GetNearestPoint(const SPoint& p) const override { return ClosestPointOnSegment(p, PtStart, PtStop); }
    double GetDistanceAlong(const SPoint& p) const override { return SPoint::Distance(PtStart, p); }
    void TraceRange(std::vector<SPoint>& out, double step, const double& from, const double& to) const override;
    // The counter-clockwise direction, 0 for a rightward (or zero-length) line.
    double GetDirection() const;
    void SetStartPoint(const SPoint& p) override { PtStart = p; }
    void SetEndPoint(const SPoint& p) override { PtStop = p; }
    // Square handles with the cross cursor at both ends.
    void AddHandles(SDC& view, FigureHandles& handles) const override;
    bool EditPointAt(const SPoint& p) override;
    // One end's handle (which 1 start, 2 end) shifted by (dx, dy), or at the other end.
    void AddEndHandle(SDC& view, FigureHandles& handles, int which, bool atOtherEnd, int32_t dx, int32_t dy) const;
    // The "_length_" setting: the line scaled along itself about its centre.
    static bool SetDimension(olLn& line, const DgmScale& scale, const std::wstring& key, int value);
    // A copy without a at the start and b at the end; null when nothing is left.
    olLn* CreateTrimmed(const double& a, const double& b) const override;
    // The line between the two cut points; nothing when the cuts meet.
    void DrawTrimmed(SDC& dc, const double& a, const double& b) override;
    // The other's start and end.
    void AssignGeometry(const outlineFigure& other) override
    {
        SetStartPoint(other.GetStartPoint());
        SetEndPoint(other.GetEndPoint());
    }
    // A "line" between the two distances; nothing when they meet.
    void WriteSvgRange(XmlCursor& xml, void* context, const double& from, const double& to) const override;
    olLn* CreateParallel(int d) const override
    {
        return new olLn(OffsetPerpendicular(PtStart, d), OffsetPerpendicular(PtStop, d));
    }
    outlineFigure* GetTrimmedCopy(double atStart, double atEnd) const override;
    // The editor's SVG forms ("line" with px coordinates; "M a L b ").
    void Dgm_ExportSvg(const SvgWriter& writer, ShapePathContext& state, std::wstring_view role) const override;
    void Dgm_AppendPartialPath(std::wstring& text, double from, double to) const override;
    void Dgm_AppendPath(std::wstring& text) const override;
    // The four corners of a band of `width` along the line whose ends turn by the skew
    // angles (degrees): start plus side, start minus, stop minus, stop plus. Nothing
    // for a width of 0 or less.
    void GetBandCorners(int32_t width, int16_t startSkew, int16_t stopSkew, std::vector<SPoint>& points) const;

    // A filled band as wide as the context's pen; a plain line for a zero width.
    void DrawAsBand(SDC& dc) const;
    // The band with its ends turned by whole degrees; false (nothing drawn) for a zero
    // pen width.
    bool DrawBandSlanted(SDC& dc, int16_t startAngle, int16_t endAngle) const;
    static constexpr int kCursorId = 4290;
};
