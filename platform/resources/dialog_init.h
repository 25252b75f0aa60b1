#pragma once
// Dialog initialisation records (resource type 240) and dynamic-layout records
// ("AFX_DIALOG_LAYOUT") stored under a dialog's id.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

constexpr uint16_t CB_ADDSTRING_MSG = 0x0403;   // combo box item, ANSI text ending in a zero byte
constexpr uint16_t WM_MFC_INITCTRL_MSG = 0x037C; // tagged initialisation text of a class-library control

struct DialogInitRecord {
    uint16_t controlId = 0;
    uint16_t message = 0;
    std::vector<uint8_t> data;

    // The combo box item text of a 0x0403 record (Windows-1252, up to its zero byte).
    std::wstring ItemText() const;
    // The text between <name> and </name> of a 0x037C record; nothing when the tag is absent.
    std::optional<std::wstring> Tag(std::string_view name) const;
};

struct DialogInit {
    std::vector<DialogInitRecord> records;

    // The 0x0403 items of one control, in stored order.
    std::vector<std::wstring> ComboItems(uint16_t controlId) const;

    // Records up to the zero control id that ends them. Nothing, with the reason, when a
    // record's byte count runs past the bytes or the end mark is missing.
    static std::optional<DialogInit> Parse(std::span<const uint8_t> bytes, std::string* error = nullptr);
};

// How one control follows its dialog's size: each a percentage 0-100.
struct DialogLayoutEntry {
    uint16_t moveX = 0, moveY = 0, sizeX = 0, sizeY = 0;
};

struct DialogLayout {
    uint16_t version = 0;
    std::vector<DialogLayoutEntry> entries; // in the template's control order; may be fewer

    // Version 0 followed by whole entries. Nothing, with the reason, for another version, a
    // cut entry or a percentage above 100.
    static std::optional<DialogLayout> Parse(std::span<const uint8_t> bytes, std::string* error = nullptr);
};
