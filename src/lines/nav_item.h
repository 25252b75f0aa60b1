#pragma once
// kNavItem: an entry of the navigator list. Its parts switch their images with the
// item's state, its single-line texts end in an ellipsis when they do not fit (bit
// 0x100 of the part's flag word records the cut), and it lays itself out to a width
// (broadcast "NAVWIDTH").
#include <functional>

#include "lines/r_symb.h"

// Numbered properties and layout bits of navigator items.
namespace NavProp {
inline constexpr uint16_t Highlight = 81;
inline constexpr uint16_t State = 87;
inline constexpr uint16_t Layout = 94;
inline constexpr uint32_t Background = 0x1;
inline constexpr uint32_t CentreX = 0x4;
inline constexpr uint32_t RightOfBackground = 0x8;
inline constexpr uint32_t StateImage = 0x10;
inline constexpr uint32_t EllipsisText = 0x20;
inline constexpr uint32_t CutFlag = 0x100;
} // namespace NavProp

// The text shown in maxWidth on the context: the text itself when it fits, else the
// longest start of it followed by an ellipsis that fits. `cut` tells which.
std::wstring EllipsizeEnd(SDC& dc, const std::wstring& text, int32_t maxWidth, bool& cut);

class kNavItem : public kRSymb {
    DECLARE_SERIAL(kNavItem)
public:
    kNavItem() = default;
    explicit kNavItem(std::vector<kShape*>& shapes) : kRSymb(shapes) {}
    kNavItem(const kNavItem& other) : kRSymb(other) {}

    // The application's state images (state 1 and the others); the packed DIB bytes,
    // empty when the image is missing. Installed by the shell.
    using StateImageSource = std::function<std::vector<uint8_t>(int state)>;
    static void SetStateImageSource(StateImageSource source);
    // The image for a state (1, or any other), empty when the application has none.
    static std::vector<uint8_t> StateImage(int state);
    // The navigator highlight colour (COLORREF), installed by the shell.
    static void SetHighlightColor(uint32_t color);

    void Serialize(CArchive& ar) override;
    void Draw(SDC& dc) override;
    void DrawSelection(SDC& dc) override;
    void Ntfy_Broadcast(const std::wstring& code, const std::wstring& argument, kBroadcastResources& record) override;
    bool Qry_CanRotate() const override { return false; }
    kShape* Clone() const override { return new kNavItem(*this); }
    kShape* DeepCopy() const override;

    // Lays the parts out to width w (the NAVWIDTH broadcast).
    void LayoutToWidth(int32_t w);
};
