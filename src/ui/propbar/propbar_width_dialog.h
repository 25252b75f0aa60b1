#pragma once
// CDlgWidth: a small modal entry of a width with its unit, or stepped with a spin,
// opened beside the attribute panel control that was clicked.
#include <cstdint>
#include <string>

#include "shapes/dgm_scale.h"
#include "ui/base/ui_dialog.h"

namespace ui {

class CDlgWidth : public CUiDialog {
public:
    static constexpr int kTemplateId = 1101;
    static constexpr int kEditId = 4195, kLabelId = 4834, kSpinId = 4841, kCmdUp = 4838, kCmdDown = 4835;

    explicit CDlgWidth(const DgmScale& scale) : CUiDialog(kTemplateId), m_scale(scale) {}

    std::wstring widthText;
    int stepUp = 3;
    int stepDown = 4;
    int unitFlags = 4;            // default unit kind: 4 inches, 5 centimetres
    uint32_t errorMessage = 5498;
    int anchorX = 0, anchorY = 0; // screen: the control's left and bottom edges
    std::wstring caption;

    // The width in world units of the confirmed text; 0 when it does not parse.
    int32_t GetWidth() const;
    void StepWidth(int kind);

    bool OnInitDialog() override;
    void OnOK() override;
    bool OnCmdMsg(UINT id, int code, void* extra, CmdHandlerInfo* info) override;

private:
    bool ParseWidth(int step, std::wstring& shown, int32_t& lu) const;
    DgmScale m_scale;
};

} // namespace ui
