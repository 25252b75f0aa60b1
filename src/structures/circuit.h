#pragma once
// kCircuit: a diagram of straight wires (ceWire) meeting at corners and T-junctions, with
// inline elements (ceInline) that show a line symbol over their span of a wire. The
// wires live in the circuit's own unrotated frame; one angle turns the whole picture.
#include <cstdint>
#include <memory>
#include <vector>

#include "drawing/network_container.h"
#include "figures/closed_figures.h"
#include "structures/line_network.h"

class kLnSymb;

// The network of a circuit: only wires and elements.
class ceColl : public kShapeManager {
public:
    void Serialize(CArchive& ar) override;
};

class ceWire : public kNetLine {
    DECLARE_SERIAL(ceWire)
public:
    static constexpr uint8_t kSchema = 1;
    static constexpr uint32_t kFlagGroup = 7;
    static constexpr uint32_t JctAtStart = 0x4;
    static constexpr uint32_t JctAtStop = 0x8;
    static constexpr uint16_t StartWireProp = 101;
    static constexpr uint16_t StopWireProp = 102;

    ceWire() = default;
    ceWire(const SPoint& start, const SPoint& end) { SetBothLines(start, end); }

    std::vector<olLn> GetVisibleSegments(const std::vector<kNetElement*>& elements) const;
    // The pieces between the elements, then a dot at every T-junction end.
    void DrawInNetwork(SDC& dc, const class kCircuit& circuit);
    // Radius of the junction dot at one end (0: none).
    int32_t JunctionDotRadius(const kCircuit& circuit, bool atStart, double worldPerPoint) const;
    std::array<SPoint, 4> GetOutlinePolygon() const;

    void Serialize(CArchive& ar) override;
    void SerializeBody(CArchive& ar) override { SerializeLines(ar); }
    int32_t Qry_FlagGroup(uint32_t** word) override;
    void Transform(const Matrix& m) override;
    void Scale(double factor) override;
    void Offset(int32_t dx, int32_t dy) override;
    void RotateAbout(double angle, const SPoint& centre) override;
    void Draw(SDC& dc) override;
    void DrawSelection(SDC& dc) override { drawnLine.Draw(dc); }
    WorldRect GetBounds() const override;
    bool HitTest(const SPoint& p, int tolerance) const override;
    double DistanceTo(const SPoint& p) const override;
    void BuildHandles(SDC& dc, std::vector<std::unique_ptr<CHandlePoint>>& out) const override;
    kShape* Clone() const override;
    void Ntfy_keyboard(event_keyboard& event, kCmdMachine& machine) override;
};

class ceElement : public kNetElement {
    DECLARE_SERIAL(ceElement)
public:
    static constexpr uint8_t kSchema = 2;
    static constexpr uint32_t kFlagGroup = 8;
    static constexpr uint32_t FrontToBack = 0x1;

    ceElement() = default;
    ceElement(uint32_t wire, const olLn& line, double pos, double length);

    uint32_t elementFlags = 0;

    olLn GetSpan() const { return GetElementLine(); }
    void SetLength(double s);
    virtual void SetWireLine(const olLn& line) { lineCopy = line; }
    void AttachToLine(const kNetLine& line) override { SetWireLine(line.drawnLine); }

    void Serialize(CArchive& ar) override;
    void SerializeBody(CArchive& ar) override;
    int32_t Qry_FlagGroup(uint32_t** word) override;
    void Transform(const Matrix& m) override;
    void Scale(double factor) override;
    void Offset(int32_t dx, int32_t dy) override;
    void RotateAbout(double angle, const SPoint& centre) override;
    // A plain element cannot be copied.
    kShape* Clone() const override { return nullptr; }

protected:
    void SerializeElement(CArchive& ar);
};

class ceInline : public ceElement {
    DECLARE_SERIAL(ceInline)
public:
    static constexpr uint8_t kSchema = 1;

    ceInline();
    ceInline(uint32_t wire, const olLn& line, double pos, double length, kLnSymb* symbol);
    ~ceInline() override;

    std::unique_ptr<kLnSymb> Symbol;

    void SetWireLine(const olLn& line) override;
    void FitSymbol();
    cfRect GetRect() const;

    void Serialize(CArchive& ar) override;
    void Scale(double factor) override;
    void Offset(int32_t dx, int32_t dy) override;
    void Draw(SDC& dc) override;
    WorldRect GetBounds() const override;
    bool HitTest(const SPoint& p, int tolerance) const override;
    double DistanceTo(const SPoint& p) const override;
    kShape* Clone() const override;
};

class kCircuit : public kShape, public kNetworkContainer {
    DECLARE_SERIAL(kCircuit)
public:
    static constexpr uint8_t kSchema = 1;
    static constexpr int kContextMenu = 2588;

    kCircuit();
    // Takes every shape of the list (in order) and empties it.
    explicit kCircuit(std::vector<kShape*>& members);
    ~kCircuit() override;

    ceColl Network;
    double Angle = 0.0;
    uint8_t Reserved = 0;
    cfRect Frame;
    WorldRect CachedExtent{};
    std::vector<olLn> WorldLines;

    kLineNetwork Net() const { return kLineNetwork(const_cast<ceColl&>(Network), CircuitFamily()); }
    std::vector<ceWire*> CollectWires() const;
    bool GetActivePart(kShape*& part) const;

    void Recalc();
    void SortWiresByDistance();
    SPoint ToNetworkFrame(const SPoint& p) const;
    void CopyFrom(const kCircuit& other);
    void ApplyNetworkStyle(const kStyle& style);

    // ---- editing ----
    struct NewWire {
        SPoint start, end, worldStart, worldEnd;
        bool startJoined = false, endJoined = false;
    };
    NewWire PlaceNewWire(const SPoint& point, double angle, const DgmScale* scale, double tolerance) const;
    bool FindInlinePlacement(const std::wstring& lengthText, const SPoint& point, double tolerance,
                             const DgmScale* scale, int32_t& wireId, double& position, double& length) const;
    kShape* SelectPartAt(const SPoint& point, double tolerance, kToolContext* context);
    bool DeleteActivePart();

    void Serialize(CArchive& ar) override;
    void SerializeBody(CArchive& ar) override;
    void Exec_Command(event_shapeAttrib& event, kCmdMachine& machine) override;
    void Exec_ContextCommand(event_OLEDrag& event, kCmdMachine& machine) override;
    bool Qry_AcceptsCommand(event_OLEDrag* event, int tolerance) override;
    void Ntfy_event(event_cmd& event, kCmdMachine& machine) override;
    void Ntfy_mouse(event_mouse& event, kCmdMachine& machine) override;
    void Ntfy_keyboard(event_keyboard& event, kCmdMachine& machine) override;
    void Ntfy_Deselected(kToolContext& context) override;
    void Ntfy_Broadcast(const std::wstring&, const std::wstring&, kBroadcastResources&) override {}
    void Transform(const Matrix& m) override;
    void Scale(double factor) override;
    void Offset(int32_t dx, int32_t dy) override;
    void RotateAbout(double angle, const SPoint& centre) override;
    void Draw(SDC& dc) override;
    void DrawSelection(SDC& dc) override;
    WorldRect GetBounds() const override;
    WorldRect GetExtent(SDC& dc, bool full) const override;
    bool HitTest(const SPoint& p, int tolerance) const override;
    double DistanceTo(const SPoint& p) const override;
    SPoint GetCenter() const override { return Frame.GetBoxCenter(); }
    void BuildHandles(SDC&, std::vector<std::unique_ptr<CHandlePoint>>&) const override {}
    kShape* FindByPath(const std::vector<uint32_t>& path, size_t index, size_t end) override;
    bool CollectIds(std::vector<uint32_t>& ids) const override;
    void ReleaseTransient() override;
    void PropagateStyle() override;
    kShape* Clone() const override;
    int GetContextMenuId(kEvent*, kCmdMachine*) override { return kContextMenu; }
    int GetTypeNameId() const override { return 5025; }
    int GetSettingsPageId() const override { return 1163; }

    bool RecalcNetworkAfterMove(kShape& line, const ShapeMemBlock* oldLine) override;

    static const kNetFamily& CircuitFamily();
};

// The far-pivot turn of p by the angle about the centre of the bounds, each step
// rounded half away from zero.
SPoint CircuitTurnAbout(const SPoint& p, const WorldRect& bounds, double angle);
// Installs the circuit family's sample; the program and tests call it.
void InstallCircuitTools();
