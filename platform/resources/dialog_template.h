#pragma once
// Dialog templates as a resource library stores them, in the classic form (16-bit control
// ids, no font weight) and the extended form (signature 0xFFFF). Menu, window class and
// control class are an ordinal or a name.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

constexpr uint32_t DS_SETFONT = 0x40;
constexpr uint32_t DS_SHELLFONT = 0x48;

// A field that is absent, a 16-bit ordinal or a name.
struct DialogName {
    enum Kind { None, Ordinal, Name } kind = None;
    uint16_t ordinal = 0;
    std::wstring name;

    bool operator==(const DialogName&) const = default;
};

struct DialogItem {
    uint32_t helpId = 0; // extended form only
    uint32_t exStyle = 0;
    uint32_t style = 0;
    int16_t x = 0, y = 0, cx = 0, cy = 0;
    int32_t id = 0; // the classic form's 16-bit id is read signed (0xFFFF is -1)
    DialogName windowClass; // ordinals 0x80-0x85: button, edit, static, list box, scroll bar, combo box
    DialogName title;       // a name is the text; an ordinal is a resource id (an icon)
    std::vector<uint8_t> creationData;
};

struct DialogTemplate {
    bool extended = false;
    uint32_t helpId = 0;
    uint32_t exStyle = 0;
    uint32_t style = 0;
    int16_t x = 0, y = 0, cx = 0, cy = 0;
    DialogName menu;
    DialogName windowClass;
    std::wstring title;
    bool hasFont = false; // DS_SETFONT
    uint16_t pointSize = 0;
    uint16_t weight = 0;  // extended form only
    uint8_t italic = 0;   // extended form only
    uint8_t charset = 0;  // extended form only
    std::wstring typeface;
    std::vector<DialogItem> items;

    // Nothing, with the reason in `error`, when a count, text or creation data runs past
    // the bytes, or the extended form's version is not 1.
    static std::optional<DialogTemplate> Parse(std::span<const uint8_t> bytes, std::string* error = nullptr);
};
