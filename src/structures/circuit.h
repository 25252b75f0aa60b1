#pragma once
// kCircuit: a diagram of straight wires (ceWire) meeting at corners and T-junctions, with
// inline elements (ceInline) that show a line symbol over their span of a wire. The
// wires live in the circuit's own unrotated frame; one angle turns the whole picture.
#include <cstdint>
#include <memory>
#include <vector>

#include "figures/closed_figures.h"
#include "drawing/layer_tools.h"
#include "structures/line_network.h"
#include "structures/net_container.h"

class kLnSymb;

// The network of a circuit: only wires and elements.
class ceColl : public kNetMembers {
public:
    ceColl();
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

    void Serialize(CArchive& ar) override { SerializeLine(ar, kSchema, 1); }
    int32_t Qry_FlagGroup(uint32_t** word) override { return JunctionFlagGroup(word, kFlagGroup); }
    kShape* Clone() const override { return CloneLineInto(new ceWire()); }
    void Ntfy_keyboard(event_keyboard& event, kCmdMachine& machine) override;
    // A width set on one wire is set on its whole circuit.
    void Exec_Command(event_shapeAttrib& event, kCmdMachine& machine) override;
};

class ceElement : public kNetElement {
    DECLARE_SERIAL(ceElement)
public:
    static constexpr uint8_t kSchema = 2;
    static constexpr uint32_t kFlagGroup = 8;
    static constexpr uint32_t FrontToBack = 0x1;

    ceElement() = default;
    ceElement(uint32_t wire, const olLn& line, double pos, double length) { Place(wire, line, pos, length); }

    uint32_t elementFlags = 0;

    olLn GetSpan() const { return GetElementLine(); }
    virtual void SetWireLine(const olLn& line) { lineCopy = line; }
    void AttachToLine(const kNetLine& line) override { SetWireLine(line.drawnLine); }

    void Serialize(CArchive& ar) override;
    int32_t Qry_FlagGroup(uint32_t** word) override;
    // A plain element cannot be copied.
    kShape* Clone() const override { return nullptr; }
    // The arrow keys slide the element along its wire, one undo step each.
    void Ntfy_keyboard(event_keyboard& event, kCmdMachine& machine) override;

protected:
    void SerializeElement(CArchive& ar);
    // Called after the keys moved the element along its wire.
    virtual void PlacementChanged() {}
};

class ceInline : public kNetInline<ceElement> {
    DECLARE_SERIAL(ceInline)
public:
    static constexpr uint8_t kSchema = 1;

    ceInline();
    ceInline(uint32_t wire, const olLn& line, double pos, double length, kLnSymb* symbol);
    ~ceInline() override;

    void SetWireLine(const olLn& line) override;
    void FitSymbol();
    // Mirrors the symbol across its line (`frontToBack`, which also turns the element's
    // direction) or along it.
    void Flip(bool frontToBack);

    void Serialize(CArchive& ar) override;
    kShape* Clone() const override;
    void PlacementChanged() override { FitSymbol(); }
    // 33354 flips front to back, 33355 flips along the line; one undo step each.
    void Ntfy_event(event_cmd& event, kCmdMachine& machine) override;
    bool Qry_CommandEnabled(int32_t id, std::wstring* = nullptr) const override { return id == 33354 || id == 33355; }
};

class kCircuit : public kNetworkShape, public kToolGesture {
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

    kLineNetwork Net() const override { return kLineNetwork(const_cast<ceColl&>(Network), CircuitFamily()); }
    kNetCaches Caches() const override;
    std::vector<ceWire*> CollectWires() const;

    void Recalc() override;
    void SortWiresByDistance() { SortLinesByCentreDistance(); }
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

    void Serialize(CArchive& ar) override;
    void SerializeBody(CArchive& ar) override;
    void Exec_Command(event_shapeAttrib& event, kCmdMachine& machine) override;
    void Exec_ContextCommand(event_OLEDrag& event, kCmdMachine& machine) override;
    bool Qry_AcceptsCommand(event_OLEDrag* event, int tolerance) override;
    kShape* CreateDropFeedback(event_OLEDrag& event) override;
    void Ntfy_mouse(event_mouse& event, kCmdMachine& machine) override;
    void Ntfy_Broadcast(const std::wstring&, const std::wstring&, kBroadcastResources&) override {}
    void Transform(const Matrix& m) override;
    void RotateAbout(double angle, const SPoint& centre) override;
    bool HitTest(const SPoint& p, int tolerance) const override;
    SPoint GetCenter() const override { return Frame.GetBoxCenter(); }
    // The selected member's handles; the circuit itself has none.
    void BuildHandles(SDC& dc, std::vector<std::unique_ptr<CHandlePoint>>& out) const override;
    kShape* Clone() const override;
    int GetContextMenuId(kEvent*, kCmdMachine*) override { return kContextMenu; }
    int GetTypeNameId() const override { return 5025; }
    int GetSettingsPageId() const override { return 1163; }

    // ---- drawn corner by corner (the walls tool on the "Circuit" layer) ----
    int Ntfy_CreateMouse(event_mouse& event, kCmdMachine* machine) override;
    void DrawToolFeedback(SDC& dc) override;
    bool Qry_DrawToolWithLayer() const override { return true; }
    bool GetToolHint(std::wstring& text) const override;
    void AppendStatusText(std::wstring& out, const DgmScale& scale) const override;
    bool Qry_CanUngroup() const override { return true; }

    static const kNetFamily& CircuitFamily();

protected:
    void DrawNetworkLine(SDC& dc, kNetLine& line) override;
    std::wstring StyleStepTitle() const override;
    void RefillLineCache() override { Recalc(); }
    double NetworkAngle() const override { return Angle; }
    SPoint ToNetworkPoint(const SPoint& p) const override { return ToNetworkFrame(p); }
    bool CarriesShapesOnIt() const override { return true; }
    bool HasLabel() const override { return true; }

private:
    // The pointer lies on the first wire's start: the button-up closes the circuit.
    bool m_drawClosing = false;
};

// The far-pivot turn of p by the angle about the centre of the bounds, each step
// rounded half away from zero.
SPoint CircuitTurnAbout(const SPoint& p, const WorldRect& bounds, double angle);
// Installs the circuit family's sample; the program and tests call it.
void InstallCircuitTools();
