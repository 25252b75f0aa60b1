#pragma once
// The fixed panels of street parts: an intersection area's stripe switch and a curb
// return's setbacks, arc radius and line colour.
#include <cstdint>
#include <functional>
#include <vector>

#include "ui/propbar/propbar_fixed_panel.h"

namespace ui {

class kSAIntersectionAttrib : public kSAFixedPanel {
public:
    static constexpr int kTemplateId = 1153;
    static constexpr int kSuppressBox = 4173;
    kSAIntersectionAttrib(wxWindow* pane, std::function<kDrawing*()> scene, std::vector<uint32_t> path,
                          kToolContext* context);
    kShape* FindIntersection() const { return FindShape("kSCInt"); }
    // The box was clicked: the street holding the area hides or shows its stripes.
    void OnSuppressClicked();

protected:
    bool OnInitDialog() override;
};

class kSACrbRet : public kSAFixedPanel {
public:
    static constexpr int kTemplateId = 1156;
    static constexpr int kSetbackText = 4557, kRadiusText = 4004, kColorButton = 4094, kSpin = 4556, kSpinUp = 4555,
                         kSpinDown = 4554;
    kSACrbRet(wxWindow* pane, std::function<kDrawing*()> scene, std::vector<uint32_t> path, kToolContext* context);
    kShape* FindCurbReturn() const { return FindShape("kCrbRet"); }
    void RefreshTexts();  // 1725
    void RefreshColour(); // 1726

    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam, MsgPayload* payload) override;
    bool OnCmdMsg(UINT id, int code, void* extra, CmdHandlerInfo* info) override;

protected:
    void DeclareControls(ControlBinder& binder) override;
    bool OnInitDialog() override;

private:
    kColorPicker* m_picker = nullptr;
};

} // namespace ui
