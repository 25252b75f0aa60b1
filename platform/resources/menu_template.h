#pragma once
// Standard (not extended) menu templates as a resource library stores them: a 4-byte
// header, then items; a pop-up's own items follow it, and each level ends with the item
// that carries MF_END.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

constexpr uint16_t MF_GRAYED = 0x0001;
constexpr uint16_t MF_DISABLED = 0x0002;
constexpr uint16_t MF_CHECKED = 0x0008;
constexpr uint16_t MF_POPUP = 0x0010;
constexpr uint16_t MF_MENUBARBREAK = 0x0020;
constexpr uint16_t MF_MENUBREAK = 0x0040;
constexpr uint16_t MF_END = 0x0080;

struct MenuTemplateItem {
    uint16_t flags = 0; // stored flags without MF_POPUP and MF_END
    uint16_t id = 0;    // command id; 0 for pop-ups and separators
    std::wstring text;
    bool isPopup = false;
    std::vector<MenuTemplateItem> items; // a pop-up's items

    bool IsSeparator() const { return !isPopup && id == 0 && text.empty(); }
};

struct MenuTemplate {
    std::vector<MenuTemplateItem> items; // the top-level items (pop-ups)

    static constexpr int kMaxDepth = 16;
    // Nothing, with the reason in `error`, for a template that is cut short, extended,
    // nested deeper than kMaxDepth or holds an empty pop-up.
    static std::optional<MenuTemplate> Parse(std::span<const uint8_t> bytes, std::string* error = nullptr);
};
