#pragma once
// The cross-section of a street: the component base, the ordered component list and
// the component kinds (bands, stripes, the name label and intersection areas).
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "figures/closed_figures.h"
#include "figures/outline_stripe.h"
#include "figures/rounded_wrap.h"
#include "shapes/shape.h"
#include "shapes/shape_manager.h"

class DgmScale;
class XmlCursor;
class SvgWriter;
class ShapePathContext;
class kSCStrp;
class kSCRgn;
class kSCName;

// Options of a street recalculation ("legacyIsect", "intersectionDebug").
using StreetOptions = std::map<std::wstring, std::wstring>;

// Reads a [StreetDefaults] length for the scale (fallback without a scale or reader).
int32_t StreetLengthSetting(const DgmScale* scale, const std::wstring& key, const std::wstring& defText,
                            int32_t fallback);

class kStComp : public kShape {
    DECLARE_DYNAMIC(kStComp)
public:
    // Flag group 16; never archived.
    uint32_t componentFlags = 0;

    virtual void PlaceAlongAxis(const outlineFigure& axis, int32_t offset) { (void)axis, (void)offset; }
    virtual int32_t GetComponentWidth() const { return 0; }
    virtual std::wstring GetTypeKey() const { return {}; }

    // ---- the editor's SVG form ----
    // The entry word of the street's components list; empty: no entry.
    std::wstring GetTypeWord() const override { return GetTypeKey(); }
    // Fills the component's entry (the current element): "nkey" and the kind's own.
    virtual void Dgm_WriteComponentMeta(XmlCursor& markup) const;
    // Paths of the shape-metrics document under the street's word; the base adds none.
    virtual void AddComponentMetricPaths(std::vector<std::wstring>& paths, const kShape& street) const
    {
        (void)paths, (void)street;
    }
    // What the component draws inside its street's group; the base draws nothing.
    virtual void Dgm_ExportSvgInStreet(const SvgWriter& writer, ShapePathContext& state, std::wstring_view role)
    {
        (void)writer, (void)state, (void)role;
    }

    void Ntfy_keyboard(event_keyboard&, kCmdMachine&) override {}
    void Ntfy_DragEnd(event_mouse&, kCmdMachine&) override {}
    bool Qry_IsSubComponent() const override { return true; }
    int32_t Qry_FlagGroup(uint32_t** word) override
    {
        if (word)
            *word = &componentFlags;
        return 16;
    }
};

class kStCompColl : public kShapeManager {
public:
    kStCompColl() = default;
    kStCompColl& operator=(const kStCompColl& other);

    // u8 1, then the shape manager's archive; every item must be a component.
    void Serialize(CArchive& ar) override;
    WorldRect GetBounds() const override;
    WorldRect GetExtent(SDC& dc, bool withText) const override;

    std::vector<kStComp*> Components() const;
    int IndexOf(const kStComp* c) const;
    kStComp* At(int index) const;
    template <class T> std::vector<T*> OfKind() const
    {
        std::vector<T*> out;
        for (kShape* s : m_shapes)
            if (auto* t = dynamic_cast<T*>(s))
                out.push_back(t);
        return out;
    }
    kSCStrp* FirstStripe() const;
    kSCStrp* LastStripe() const;
    kSCName* NameLabel() const;
    // The path data of the turn-bay figure of the stripe beside the first divider; without
    // a divider, of the stripe at the reference point (the axis start) or beside the band
    // nearest to it (the travel-direction border); empty when there is none.
    std::wstring GetDividerStripePath(const SPoint& reference) const;

    void SetNameComponent(kSCName* name);
    kSCStrp* FindNearestStripe(const SPoint& p, double* distance) const;
    bool Qry_VehicleRotation(const SPoint& p, double* angle) const;
    kSCStrp* FindInsertionStripe(const SPoint& p, bool* before) const;
    kSCStrp* FindShoulderStripe(const SPoint& p) const;
    kStComp* FindDividerSite() const;
    void AddLane(int32_t width, const DgmScale* scale, int32_t surface, const SPoint* point);
    void AddBikeLane(int32_t width, const SPoint& point);
    void AddShoulder(int32_t width, const SPoint& point);
    void SetDivider(int32_t kind, const DgmScale* scale);
    std::wstring RemoveRegion(const SPoint& point);
    void RemoveLane();
    void RemoveDivider();

    // Neighbours directly before and after a component, of one kind only.
    template <class T> T* Before(const kStComp* c) const
    {
        const int i = IndexOf(c);
        return i > 0 ? dynamic_cast<T*>(At(i - 1)) : nullptr;
    }
    template <class T> T* After(const kStComp* c) const
    {
        const int i = IndexOf(c);
        return i >= 0 ? dynamic_cast<T*>(At(i + 1)) : nullptr;
    }
    // Inserts directly before / after the component (new id).
    void InsertBefore(kStComp* add, const kStComp* at);
    void InsertAfter(kStComp* add, const kStComp* at);
    void RemoveAndDelete(kStComp* c);
};

// ---- bands --------------------------------------------------------------------------

class kSCRgn : public kStComp {
    DECLARE_SERIAL(kSCRgn)
public:
    kSCRgn() : kSCRgn(0) {}
    explicit kSCRgn(int32_t w);
    kSCRgn(const kSCRgn& o);

    int32_t width = 0;
    olWrap centreLine;

    virtual std::wstring GetRemoveLabel() const { return {}; }

    void Serialize(CArchive& ar) override;
    void SerializeBody(CArchive& ar) override;
    void Transform(const Matrix& m) override { centreLine.Transform(m); }
    void Offset(int32_t dx, int32_t dy) override
    {
        const int32_t d[2] = {dx, dy};
        centreLine.Offset(d);
    }
    void RotateAbout(double a, const SPoint& c) override { centreLine.RotateAbout(a, c); }
    void MirrorAboutVertical(int32_t x) override { centreLine.MirrorAboutVertical(x); }
    void MirrorAboutHorizontal(int32_t y) override { centreLine.MirrorAboutHorizontal(y); }
    void Scale(double f) override;
    // Kind 1 moves the band; any other kind moves the centre line's handle.
    void DragTo(const SPoint& point) override;
    void DrawSelection(SDC& dc) override;
    std::wstring Qry_DimensionString() const override;
    // The width commands, with the text 5533.
    bool Qry_CommandEnabled(int32_t command, std::wstring* text = nullptr) const override;
    WorldRect GetBounds() const override { return centreLine.GetBoundRect(); }
    bool HitTest(const SPoint& p, int tolerance) const override;
    double DistanceTo(const SPoint& p) const override;
    void PlaceAlongAxis(const outlineFigure& axis, int32_t offset) override;
    int32_t GetComponentWidth() const override { return width; }
    std::wstring GetTypeKey() const override { return L"streetregion"; }
    void Dgm_WriteComponentMeta(XmlCursor& markup) const override;

protected:
    void SerializeRegion(CArchive& ar);
};

class kSCLane : public kSCRgn {
    DECLARE_SERIAL(kSCLane)
public:
    kSCLane() = default;
    kSCLane(int32_t w, uint8_t kind) : kSCRgn(w), laneKind(kind) {}
    uint8_t laneKind = 0;
    void Serialize(CArchive& ar) override;
    kShape* Clone() const override;
    std::wstring GetTypeKey() const override { return L"lane"; }
    // The definition-driven panel.
    int GetSettingsPageId() const override { return 1163; }
    void Dgm_WriteComponentMeta(XmlCursor& markup) const override;
    void AddComponentMetricPaths(std::vector<std::wstring>& paths, const kShape& street) const override;
    std::wstring GetRemoveLabel() const override;
};

class kSCShldr : public kSCRgn {
    DECLARE_SERIAL(kSCShldr)
public:
    kSCShldr() = default;
    explicit kSCShldr(int32_t w) : kSCRgn(w) {}
    void Serialize(CArchive& ar) override;
    kShape* Clone() const override;
    std::wstring GetTypeKey() const override { return L"shoulder"; }
    // The definition-driven panel.
    int GetSettingsPageId() const override { return 1163; }
    void AddComponentMetricPaths(std::vector<std::wstring>& paths, const kShape& street) const override;
    std::wstring GetRemoveLabel() const override;
};

class kSCDiv : public kSCRgn {
    DECLARE_SERIAL(kSCDiv)
public:
    kSCDiv() = default;
    kSCDiv(int32_t w, uint8_t kind) : kSCRgn(w), dividerKind(kind) {}
    uint8_t dividerKind = 0;
    void Serialize(CArchive& ar) override;
    kShape* Clone() const override;
    std::wstring GetTypeKey() const override { return L"divider"; }
    // The definition-driven panel.
    int GetSettingsPageId() const override { return 1163; }
    void Dgm_WriteComponentMeta(XmlCursor& markup) const override;
    void AddComponentMetricPaths(std::vector<std::wstring>& paths, const kShape& street) const override;
    std::wstring GetRemoveLabel() const override;
    int GetContextMenuId(kEvent*, kCmdMachine*) override { return 2522; }
};

// ---- stripes ------------------------------------------------------------------------

class kSCStrp : public kStComp {
    DECLARE_SERIAL(kSCStrp)
public:
    // For archives: both outlines (0, 0)-(100, 100), no patterns.
    kSCStrp();
    // Both outlines from start to end; the second outline invisible.
    kSCStrp(const SPoint& start, const SPoint& end);

    olStrp mainOutline;
    // The plain SVG picture: a group with the component's paint holding its outlines.
    void WriteSvg(XmlCursor& xml, void* context, int flag) const;
    uint8_t reservedByte = 0;
    uint8_t usesSecondOutline = 0;
    olStrp secondOutline;
    int32_t adjoiningDividerKind = 0;

    static kStrpPtrn InvisiblePattern();
    static kStrpPtrn SolidPattern();
    // One initialised pattern of the kind at position 0 becomes the only pattern.
    void SetSinglePattern(uint16_t kind, const DgmScale* scale);

    void Serialize(CArchive& ar) override;
    void SerializeBody(CArchive& ar) override;
    void Transform(const Matrix& m) override;
    void Offset(int32_t dx, int32_t dy) override;
    void RotateAbout(double a, const SPoint& c) override;
    void MirrorAboutVertical(int32_t x) override;
    void MirrorAboutHorizontal(int32_t y) override;
    void Scale(double f) override;
    void Draw(SDC& dc) override;
    void DrawSelection(SDC& dc) override;
    // Kind 12 (13): the dragged pattern boundary of the main (second) outline; else the
    // main outline's own tracking.
    void DrawTracking(SDC& dc);
    void DrawDragFeedback(SDC& dc, int pass) override;
    // The main outline's end and shape handles, then a split handle at each boundary.
    void BuildHandles(SDC& dc, std::vector<std::unique_ptr<CHandlePoint>>& out) const override;
    // Starts a drag: the main outline's own handle, else a boundary of the main (kind 12)
    // or the second outline (kind 13).
    bool Qry_HandleHit(const SPoint& point, SDC& dc) override;
    void DragTo(const SPoint& point) override;
    // Ends the drag on the outline it moved; an end drag drops cuts under half a foot and
    // the second outline follows the cuts.
    void Ntfy_DragEnd(event_mouse& e, kCmdMachine& m) override;
    std::wstring Qry_DimensionString() const override;
    // The kind word of the second outline's figure when that is an arc; else empty.
    std::wstring Qry_ProfileKind() const override;
    WorldRect GetBounds() const override;
    bool HitTest(const SPoint& p, int tolerance) const override;
    double DistanceTo(const SPoint& p) const override;
    kShape* Clone() const override;
    int GetContextMenuId(kEvent*, kCmdMachine*) override { return 2555; }
    void PlaceAlongAxis(const outlineFigure& axis, int32_t offset) override;
    std::wstring GetTypeKey() const override { return L"stripe"; }
    // A stripe picked out of its street shows the definition-driven panel.
    int GetSettingsPageId() const override { return 1163; }
    // NEXTPATTERN, SETNPATTERNS, SETDIMENSION of the dash and gap; LINEWIDTH also
    // recalculates the streets.
    void Exec_Command(event_shapeAttrib& e, kCmdMachine& m) override;
    // The entry: "primary" (and "axis" for a turn bay) with their profiles and patterns.
    void Dgm_WriteComponentMeta(XmlCursor& markup) const override;
    void AddComponentMetricPaths(std::vector<std::wstring>& paths, const kShape& street) const override;
    // The stripe's group: the painted primary outline and the turn bay.
    void Dgm_ExportSvgInStreet(const SvgWriter& writer, ShapePathContext& state, std::wstring_view role) override;
    void Ntfy_Broadcast(const std::wstring& code, const std::wstring& argument, kBroadcastResources& record) override;

    // Half the drawn line width plus 1.
    double Reach() const;
    bool Qry_OnMainOutline(const SPoint& p) const;
    // Chooses the outline a pattern word at the point goes to (tolerance in world units).
    olStrp& ChooseOutline(const SPoint& p, double tolerance);
    void SetPatternAt(const std::wstring& word, const SPoint& p, double tolerance, const DgmScale* scale);
    // The hover feedback of a pattern word: a free stripe copied from the chosen outline
    // with the word applied at the point and the stretch there picked (caller owns it).
    // k is the touch factor.
    kShape* Qry_ContextFeedback(const std::wstring& word, const SPoint& p, double perPixel, double k,
                                const DgmScale* scale);
    void RefreshSecondOutline();
    void ApplyMergeableMarks();

private:
    bool GetCuts(double& s, double& ds, double& e, double& de) const;
    // The extent grown by 28 pixels of the context's view.
    void InvalidateGrown(kToolContext* ctx) const;
};

// ---- name label and intersection areas ----------------------------------------------

class kSCName : public kStComp {
    DECLARE_SERIAL(kSCName)
public:
    kSCName();
    explicit kSCName(const std::wstring& text);
    // The text element takes the font of inForce when it sets one, else the default face.
    kSCName(const std::wstring& text, const ksText* inForce);
    // A label for the street at path in drawing: the font in force there, and placed
    // along that street when the path leads to one.
    kSCName(const std::wstring& text, kShape* drawing, const std::vector<uint32_t>& path);

    double position = 0.3;
    double offset = 0.0;
    cfRect textBox;
    int32_t lastExtent[2] = {0, 0};

    void Serialize(CArchive& ar) override;
    void SerializeBody(CArchive& ar) override;
    void Transform(const Matrix& m) override { textBox.Transform(m); }
    void Offset(int32_t dx, int32_t dy) override
    {
        const int32_t d[2] = {dx, dy};
        textBox.Offset(d);
    }
    void RotateAbout(double a, const SPoint& c) override { textBox.RotateAbout(a, c); }
    void MirrorAboutVertical(int32_t x) override { textBox.MirrorAboutVertical(x); }
    void MirrorAboutHorizontal(int32_t y) override { textBox.MirrorAboutHorizontal(y); }
    void Scale(double f) override;
    void Draw(SDC& dc) override;
    void DrawSelection(SDC& dc) override { textBox.DrawSelection(dc); }
    // A dragged label records its move; the street then pulls it back within reach.
    void Ntfy_DragEnd(event_mouse& e, kCmdMachine& m) override { kShape::Ntfy_DragEnd(e, m); }
    WorldRect GetBounds() const override { return textBox.GetBoundRect(); }
    // withText: the box the text needs (SizeTextBox), else the box as it stands.
    WorldRect GetExtent(SDC& dc, bool withText) const override;
    bool HitTest(const SPoint& p, int tolerance) const override;
    double DistanceTo(const SPoint& p) const override { return textBox.DistanceTo(p); }
    kShape* Clone() const override;

    void PlaceOnAxis(const outlineFigure& axis, double limit);
    void PlaceAtPoint(const outlineFigure& axis, const SPoint& point);
    // The box that fits the text, aligned in the current box as the text aligns; the
    // box itself is left as it is.
    WorldRect SizeTextBox(SDC& dc) const;

private:
    cfRect FittedBox(SDC& dc) const;

public:
    // The anchor as the street group's metadata and the label's text block.
    void Dgm_ExportSvg(const SvgWriter& writer, ShapePathContext& state, WorldRect& extent) override;
};

class kSCInt : public kStComp {
    DECLARE_SERIAL(kSCInt)
public:
    kSCInt();

    uint32_t startIds[2] = {0, 0};
    uint32_t endIds[2] = {0, 0};
    olLn startEdge;
    olLn endEdge;
    uint8_t areaKind = 0;
    uint8_t suppressStripes = 1;
    std::vector<SPoint> startNosePoints;
    std::vector<SPoint> endNosePoints;
    uint16_t startNoseClass = 1;
    uint16_t endNoseClass = 1;

    void Serialize(CArchive& ar) override;
    void SerializeBody(CArchive& ar) override;
    void Transform(const Matrix& m) override;
    void Offset(int32_t dx, int32_t dy) override;
    void RotateAbout(double a, const SPoint& c) override;
    void MirrorAboutVertical(int32_t x) override;
    void MirrorAboutHorizontal(int32_t y) override;
    void Scale(double f) override;
    void DrawSelection(SDC& dc) override;
    void DragTo(const SPoint&) override {}
    void Ntfy_DragMove(event_mouse&, kCmdMachine&) override {}
    WorldRect GetBounds() const override;
    bool HitTest(const SPoint& p, int tolerance) const override;
    double DistanceTo(const SPoint& p) const override;
    std::wstring GetTypeKey() const override { return L"isectarea"; }
    int GetSettingsPageId() const override { return 1153; }
    void Dgm_WriteComponentMeta(XmlCursor& markup) const override;
    void AddComponentMetricPaths(std::vector<std::wstring>& paths, const kShape& street) const override;
    // The two median end caps while the automatic end-cap flag (2) is set.
    void Dgm_ExportSvgInStreet(const SvgWriter& writer, ShapePathContext& state, std::wstring_view role) override;
    // One end cap: a cubic through exactly four points; nothing for another count or kind 0.
    static void Dgm_ExportMedianEndCap(const kSCInt& area, const SvgWriter& writer, const std::vector<SPoint>& points,
                                       int32_t lineWidth, int16_t kind);

    // The four corners: start edge start, start edge end, end edge end, end edge start.
    void Corners(SPoint out[4]) const;
    void TakeOverFrom(const std::vector<kSCInt*>& old, const StreetOptions& options);
    static void TrimNosePoints(std::vector<SPoint>& list);
    void DecideSuppression(const class kStrt& street, const std::vector<class kStrt*>& group,
                           const std::vector<class kCrbRet*>& curbReturns);
};

// "true" (any case) under the key.
bool StreetOptionIsTrue(const StreetOptions& options, const std::wstring& key);
