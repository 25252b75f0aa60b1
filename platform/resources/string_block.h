#pragma once
// One block of a string table: 16 entries, each a 16-bit count of UTF-16 units followed
// by that many units. Block n holds the ids 16(n-1) to 16(n-1)+15.
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace StringBlock {

constexpr uint32_t BlockOf(uint32_t id) { return id / 16 + 1; }
constexpr uint32_t IndexOf(uint32_t id) { return id % 16; }

// The text of entry `index` (0-15); nothing when the entry is empty or the block ends
// before it.
std::optional<std::u16string> Entry(std::span<const uint8_t> block, uint32_t index);

} // namespace StringBlock
