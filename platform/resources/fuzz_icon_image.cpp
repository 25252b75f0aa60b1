// Icon and cursor images and their groups from untrusted bytes; the first byte picks
// the reading.
#include <cstdint>

#include "platform/resources/icon_image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    std::span<const uint8_t> rest(data + 1, size - 1);
    switch (data[0] % 3) {
    case 0:
        DecodeIconImage(rest, false);
        break;
    case 1:
        DecodeIconImage(rest, true);
        break;
    default:
        IconGroup::Parse(rest);
        break;
    }
    return 0;
}
