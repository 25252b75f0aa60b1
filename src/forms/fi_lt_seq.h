#pragma once
// fiLtSeq: a traffic-signal head drawn inside a form field: a housing with a column or
// a row of lamps, or five lamps in a doghouse cluster. Each lamp is a ball or an arrow
// in white, green, yellow or red. Set up in the form-entry window by dropped records,
// clicks and the context menu; every change is one undoable step. No data value.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/res_string.h"
#include "figures/text_box.h"
#include "forms/form_item.h"

class fiLtSeq : public formItem {
    DECLARE_SERIAL(fiLtSeq)
public:
    static constexpr uint8_t kSchema = 2;

    // What the geometry of the lamps comes to (32-bit integer arithmetic).
    struct Geometry {
        int32_t count = 0;
        int32_t housingWidth = 0, housingHeight = 0;
        int32_t diameter = 0, gap = 0;
        std::vector<SPoint> centres;
        WorldRect housing{0, 0, 0, 0};
    };

    fiLtSeq();
    fiLtSeq(const WorldRect& rect, const std::wstring& name);
    ~fiLtSeq() override;

    int32_t Layout = 0;      // 0 vertical, 1 horizontal, 2 doghouse
    uint8_t Alignment = 2;   // 1 left/top, 2 centred, 3 right/bottom
    std::vector<uint16_t> Lamps;  // low byte colour code, high byte ball type

    void Serialize(CArchive& ar) override;
    void Exec_ContextCommand(event_OLEDrag& event, kCmdMachine& machine) override;
    kShape* CreateDropFeedback(event_OLEDrag& event) override;
    bool Qry_AcceptsCommand(event_OLEDrag* event, int tolerance) override;
    void Ntfy_event(event_cmd& event, kCmdMachine& machine) override;
    void Ntfy_mouse(event_mouse& event, kCmdMachine& machine) override;
    void Ntfy_keyboard(event_keyboard& event, kCmdMachine& machine) override;
    bool Qry_CommandEnabled(int32_t command, std::wstring* text = nullptr) const override;
    void Draw(SDC& dc) override;
    // The rectangle figure's selection alone (a text box is not marked).
    void DrawSelection(SDC& dc) override;
    // None in the form-entry window (the field is set up there, not moved or sized).
    void BuildHandles(SDC& dc, std::vector<std::unique_ptr<CHandlePoint>>& out) const override;
    kShape* Clone() const override;
    int GetTypeNameId() const override { return 5105; }
    int GetContextMenuId(kEvent*, kCmdMachine*) override { return 2577; }
    std::wstring GetTypeName() const override { return LoadResString(5105); }
    bool IsOutputEnabled() const override { return false; }

    Geometry ComputeGeometry() const;
    void BuildComponents();
    void DeleteComponents();
    size_t LampShapeCount() const { return m_lamps.size(); }
    size_t LabelCount() const { return m_labels.size(); }
    const kCfTxt* Label(size_t i) const { return i < m_labels.size() ? m_labels[i].get() : nullptr; }
    const kCfWrap* Housing() const { return m_housing.get(); }

    // The fill of a colour code and its letter ("" for white and unknown codes).
    static COLORREF LampColour(int code);
    static const wchar_t* LampLetter(int code);

private:
    bool InFormEntry(const kEvent& event) const;
    void Record(kCmdMachine& machine, std::unique_ptr<ShapeMemBlock> before, const std::wstring& description);
    void Remove(kEvent& event, kCmdMachine& machine);

    SPoint m_lastCentre{INT32_MAX, INT32_MAX};
    std::unique_ptr<kCfWrap> m_housing;
    std::vector<std::unique_ptr<kCfWrap>> m_lamps;
    std::vector<std::unique_ptr<kCfTxt>> m_labels;
};
