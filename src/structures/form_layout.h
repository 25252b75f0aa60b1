#pragma once
// kFormLayout: a container that rules a form into rows. It holds a network of straight
// form lines (flLine) and of tags (flElement, flInline) sitting on its vertical lines;
// every tag yields one form row whose rectangle is cut out by the lines around it.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "figures/closed_figures.h"
#include "structures/line_network.h"
#include "structures/net_container.h"

class kLnSymb;
class fiFormRow;

// The network of a form layout: only form lines and tags.
class feColl : public kNetMembers {
public:
    feColl();
};

class flLine : public kNetLine {
    DECLARE_SERIAL(flLine)
public:
    static constexpr uint8_t kSchema = 1;
    static constexpr uint32_t kFlagGroup = 15;
    static constexpr uint32_t JctAtStart = 0x1;
    static constexpr uint32_t JctAtStop = 0x2;

    flLine() = default;
    flLine(const SPoint& start, const SPoint& end) { SetBothLines(start, end); }

    bool IsHorizontal() const { return planLine.PtStart.y == planLine.PtStop.y; }
    bool IsVertical() const { return planLine.PtStart.x == planLine.PtStop.x; }
    // The pieces of drawnLine left between the tags of the line (tags in position order).
    std::vector<olLn> GetVisibleSegments(const std::vector<kNetElement*>& tags) const;

    void Serialize(CArchive& ar) override { SerializeLine(ar, kSchema, 1); }
    int32_t Qry_FlagGroup(uint32_t** word) override { return JunctionFlagGroup(word, kFlagGroup); }
    kShape* Clone() const override { return CloneLineInto(new flLine()); }
    int GetSettingsPageId() const override { return 1163; }
    void Ntfy_keyboard(event_keyboard& event, kCmdMachine& machine) override;
    // The shape's word, the width held to 20..200 twips, then the layout hands its style
    // down again (this line keeps what it now sets itself).
    void Exec_Command(event_shapeAttrib& event, kCmdMachine& machine) override;
    // Shift+Ctrl with an arrow: the lines, tags and form shapes below move along.
    void PushDownBelow(event_keyboard& event, kCmdMachine& machine, int32_t dx, int32_t dy);
};

class flElement : public kNetElement {
    DECLARE_SERIAL(flElement)
public:
    static constexpr uint8_t kSchema = 3;
    static constexpr uint32_t kFlagGroup = 14;
    static constexpr uint32_t GuidInXmlTag = 0x1;
    static constexpr uint32_t OldAutoAddTag = 0x2;
    static constexpr uint32_t AutoGrowTag = 0x4;
    static constexpr uint32_t RowSupPrintTag = 0x8;

    flElement() = default;
    flElement(uint32_t line, const olLn& copy, double pos, double length) { Place(line, copy, pos, length); }

    uint32_t tagFlags = 0;

    olLn GetSegment() const { return GetElementLine(); }
    // Takes the line's drawn line.
    virtual void SetLine(const olLn& line) { lineCopy = line; }
    void AttachToLine(const kNetLine& line) override { SetLine(line.drawnLine); }

    void Serialize(CArchive& ar) override;
    int32_t Qry_FlagGroup(uint32_t** word) override;
    void Ntfy_Broadcast(const std::wstring& code, const std::wstring& argument, kBroadcastResources& record) override;
    std::wstring Qry_DimensionString() const override;
    kShape* Clone() const override;
    void Ntfy_keyboard(event_keyboard& event, kCmdMachine& machine) override;
    WorldRect GetBounds() const override { return GetSegment().GetBoundRect(); }

protected:
    // The element part of the archive, shared with the tag.
    void SerializeElement(CArchive& ar);
};

class flInline : public kNetInline<flElement> {
    DECLARE_SERIAL(flInline)
public:
    static constexpr uint8_t kSchema = 1;
    static constexpr int kContextMenu = 2642;

    flInline();
    flInline(uint32_t line, const olLn& copy, double pos, double length, kLnSymb* symbol);
    ~flInline() override;

    void SetLine(const olLn& line) override;
    void SetLength(double s) override;
    void PlaceAt(double p) override;
    // The symbol's line follows the tag's segment.
    void RefitSymbol();
    // The symbol's text shows the row name (" []" after a repeating row), underlined
    // when the row is left out of the XML.
    void RefreshLabel();

    void Serialize(CArchive& ar) override;
    int GetContextMenuId(kEvent*, kCmdMachine*) override { return kContextMenu; }
    int GetSettingsPageId() const override { return 1163; }
    bool Qry_FillPatterns5To7Ok() const override { return true; }
    bool Qry_GradientFillOk() const override { return true; }
    kShape* Clone() const override;
    void Qry_EditableProperties(const std::wstring& category, std::vector<uint16_t>& ids,
                                std::vector<std::pair<uint32_t, uint32_t>>& flags) const override;
    // SETDIMENSION "_length_" sets the length (at least 100 twips); LINECOLOR also fills.
    void Exec_Command(event_shapeAttrib& event, kCmdMachine& machine) override;
    // The GUID and XML commands of menu 2642 and the tag's properties.
    void Ntfy_event(event_cmd& event, kCmdMachine& machine) override;
    bool Qry_CommandEnabled(int32_t id, std::wstring* text = nullptr) const override;

protected:
    void PrepareSymbol() override { RefreshLabel(); }
};

class kFormLayout : public kNetworkShape {
    DECLARE_SERIAL(kFormLayout)
public:
    static constexpr uint8_t kSchema = 1;
    static constexpr int kContextMenu = 2588;

    kFormLayout();
    // Takes every shape of the list (in order) and empties it.
    explicit kFormLayout(std::vector<kShape*>& lines);
    ~kFormLayout() override;

    feColl Network;
    uint8_t ReservedFlag = 0;
    cfRect Bounds;
    WorldRect DrawnExtent{};
    std::vector<olLn> LineCache;

    kLineNetwork Net() const override { return kLineNetwork(const_cast<feColl&>(Network), FormLayoutFamily()); }
    kNetCaches Caches() const override;
    std::vector<flLine*> CollectLines() const;
    std::vector<flElement*> CollectTags() const;
    // The active part's measures, else those of the bounds.
    void AppendStatusText(std::wstring& out, const DgmScale& scale) const override;

    void Recalc() override;
    void SortLines() { SortLinesByCentreDistance(); }
    void CopyNetworkFrom(const kFormLayout& source);
    // The layout's own settings laid over the style go to the parts; the layout inherits
    // what it does not set from the style.
    virtual void ApplyStyle(const kStyle& style);
    // Lines whose plan start and end share y (ascending y) or x (ascending x).
    std::vector<flLine*> GetHorizontalLines() const;
    std::vector<flLine*> GetVerticalLines() const;

    // ---- rows ----
    // One new row per tag with a complete surrounding, in network order; the caller owns them.
    void BuildRows(std::vector<fiFormRow*>& out) const;
    void BuildRowsRightward(const std::vector<flElement*>& tags, std::vector<fiFormRow*>& out) const;
    void BuildRowsLeftward(const std::vector<flElement*>& tags, std::vector<fiFormRow*>& out) const;
    static fiFormRow* MakeRow(const WorldRect& rect, const flElement& tag);

    // ---- editing ----
    struct NewLine {
        SPoint start, end;
        bool startOnLine = false, endOnLine = false;
    };
    // The line an "ADDLINE" at the point and angle (radians) adds.
    NewLine ComputeNewLine(const SPoint& point, double angle, const DgmScale* scale, double tolerance) const;
    // The vertical line under the point, the relative position there and the parsed length.
    bool FindTagPlace(const std::wstring& lengthText, const SPoint& point, double tolerance, const DgmScale* scale,
                      int32_t& lineId, double& position, double& length) const;
    // The stretch of the vertical line under the point that a tag of the length (half an
    // inch when the text gives none) would cover, centred on the point; false when none.
    bool FindTagPreview(const std::wstring& lengthText, const SPoint& point, double tolerance, const DgmScale* scale,
                        SPoint& start, SPoint& end) const;
    // A tag with the keyed symbol on the vertical line under the point; false when none.
    bool AddTag(const std::wstring& lengthText, const std::wstring& symbolKey, const SPoint& point, double tolerance,
                const DgmScale* scale);

    // ---- slots ----
    void Serialize(CArchive& ar) override;
    void SerializeBody(CArchive& ar) override;
    void Ntfy_Broadcast(const std::wstring& code, const std::wstring& argument, kBroadcastResources& record) override;
    void Exec_Command(event_shapeAttrib& event, kCmdMachine& machine) override;
    void Exec_ContextCommand(event_OLEDrag& event, kCmdMachine& machine) override;
    bool Qry_AcceptsCommand(event_OLEDrag* event, int tolerance) override;
    kShape* CreateDropFeedback(event_OLEDrag& event) override;
    void Ntfy_mouse(event_mouse& event, kCmdMachine& machine) override;
    bool GetToolHint(std::wstring& text) const override;
    void Transform(const Matrix& m) override;
    void RotateAbout(double, const SPoint&) override {}
    bool HitTest(const SPoint& p, int tolerance) const override;
    SPoint GetCenter() const override { return Bounds.GetBoxCenter(); }
    // The selected part's handles, else the shape's own.
    void BuildHandles(SDC& dc, std::vector<std::unique_ptr<CHandlePoint>>& out) const override;
    kShape* Clone() const override;
    int GetContextMenuId(kEvent* event, kCmdMachine* machine) override;
    int GetTypeNameId() const override { return 5025; }
    int GetSettingsPageId() const override { return 1163; }
    bool Qry_CanUngroup() const override { return true; }
    bool Qry_CanRotate() const override { return false; }

    static const kNetFamily& FormLayoutFamily();

protected:
    void DrawNetworkLine(SDC& dc, kNetLine& line) override;
    std::wstring StyleStepTitle() const override { return L"Form Layout Properties"; }
    bool ElementsKeepFixedEnd() const override { return true; }

private:
    void BuildRowsToward(bool rightward, const std::vector<flElement*>& tags, std::vector<fiFormRow*>& out) const;
};

// Installs the form layout's sample and its row builder; the program and tests call it.
void InstallFormLayoutTools();
// A numeric property text as a number (0 when empty or not a number).
int32_t FormTagPropertyInt(const kShape& shape, uint16_t id);
// The name a tag gets from its row type and affinity ("unnamed" when none fits).
std::wstring FormTagDefaultName(int32_t type, int32_t affinity);
// The new type and affinity of an older single row type.
void SplitOldFormRowType(int32_t old, int32_t& type, int32_t& affinity);
