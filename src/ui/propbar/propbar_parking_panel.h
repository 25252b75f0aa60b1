#pragma once
// kSALnParking: the fixed panel of a parking-stall line: stall width and length with
// their spins, the stall style, the line width through the width dialog, the line
// colour and the More menu. It keeps where the line lives, not the line.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "ui/propbar/propbar_fixed_panel.h"

class kDrawing;
class kShape;
class kToolContext;

namespace ui {

class kColorPicker;
class CDlgWidth;

class kSALnParking : public kSAFixedPanel {
public:
    static constexpr int kTemplateId = 1159;
    static constexpr int kStallWidthEdit = 4594, kStallLengthEdit = 4591, kStallWidthSpin = 4595,
                         kStallLengthSpin = 4592, kLineWidthLabel = 4228, kSummary = 4432, kLineWidthButton = 4123,
                         kStyleButton = 4593, kMoreButton = 4572, kColorButton = 4094;

    // `scene` finds the drawing again (null when it is gone).
    kSALnParking(wxWindow* pane, std::function<kDrawing*()> scene, std::vector<uint32_t> path, kToolContext* context);
    kShape* FindParkingLine() const;
    void RefreshTexts();        // 1725
    void RefreshColorAndWidth(); // 1726
    // Step 0 as typed, 1 up, 2 down.
    void ApplyStallWidth(int step) { ApplyStall(true, step); }
    void ApplyStallLength(int step) { ApplyStall(false, step); }
    void EditLineWidth();

    // The width dialog run (tests answer it): its DoModal result.
    static void SetWidthDialogRunner(std::function<int(CDlgWidth&, wxWindow* parent)> runner);

    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam, MsgPayload* payload) override;
    bool OnCmdMsg(UINT id, int code, void* extra, CmdHandlerInfo* info) override;

protected:
    void DeclareControls(ControlBinder& binder) override;
    bool OnInitDialog() override;

private:
    void ApplyStall(bool width, int step);
    int32_t LineWidthOf(kDrawing& drawing) const;
    void OpenMoreMenu();

    kColorPicker* m_picker = nullptr;
};

} // namespace ui
