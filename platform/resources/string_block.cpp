/*
 * Finds one string in a block by stepping over the counted entries before it, as entries vary in
 * length and the block holds no offsets.
 */
#include "platform/resources/string_block.h"

#include <cstring>

namespace StringBlock {

std::optional<std::u16string> Entry(std::span<const uint8_t> block, uint32_t index)
{
    if (index > 15)
        return std::nullopt;
    size_t at = 0;
    for (uint32_t i = 0;; ++i) {
        // `at` never exceeds the block size, so this subtraction cannot wrap.
        if (block.size() - at < 2)
            return std::nullopt;
        uint16_t count;
        std::memcpy(&count, block.data() + at, 2);
        at += 2;
        size_t bytes = size_t(count) * 2;
        if (block.size() - at < bytes)
            return std::nullopt;
        if (i == index) {
            if (count == 0)
                return std::nullopt;
            std::u16string text(count, u'\0');
            std::memcpy(text.data(), block.data() + at, bytes);
            return text;
        }
        at += bytes;
    }
}

} // namespace StringBlock
