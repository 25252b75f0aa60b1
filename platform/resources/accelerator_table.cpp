/*
 * Copies entries in stored order until one carries the end flag; that entry is returned too.
 */
#include "platform/resources/accelerator_table.h"

#include <cstring>

namespace AcceleratorTable {

std::optional<std::vector<AccelEntry>> Parse(std::span<const uint8_t> bytes, std::string* error)
{
    std::vector<AccelEntry> entries;
    // at grows only by eight bytes known to remain, so the subtraction cannot wrap.
    for (size_t at = 0; bytes.size() - at >= 8; at += 8) {
        uint16_t w[3];
        std::memcpy(w, bytes.data() + at, 6);
        entries.push_back({w[0], w[1], w[2]});
        if (w[0] & ACCEL_LAST_ENTRY)
            return entries;
    }
    if (error)
        *error = "accelerator table has no last entry";
    return std::nullopt;
}

} // namespace AcceleratorTable
