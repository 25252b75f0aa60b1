#pragma once
// Accelerator tables as a resource library stores them: entries of eight bytes (flags,
// key, command, padding); the last entry carries ACCEL_LAST_ENTRY.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

constexpr uint16_t FVIRTKEY = 0x01;
constexpr uint16_t FNOINVERT = 0x02;
constexpr uint16_t FSHIFT = 0x04;
constexpr uint16_t FCONTROL = 0x08;
constexpr uint16_t FALT = 0x10;
constexpr uint16_t ACCEL_LAST_ENTRY = 0x80;

struct AccelEntry {
    uint16_t flags = 0; // as stored, ACCEL_LAST_ENTRY included
    uint16_t key = 0;   // virtual-key code when FVIRTKEY is set, else a character
    uint16_t cmd = 0;
    friend bool operator==(const AccelEntry&, const AccelEntry&) = default;
};

namespace AcceleratorTable {

// The entries up to the one marked last; nothing when no entry is marked last.
std::optional<std::vector<AccelEntry>> Parse(std::span<const uint8_t> bytes, std::string* error = nullptr);

} // namespace AcceleratorTable
