// Packed device-independent bitmaps from untrusted bytes.
#include <cstdint>

#include "platform/resources/dib.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (auto dib = Dib::Decode({data, size}); dib && dib->width > 0)
        (void)dib->Pixel(dib->width - 1, dib->height - 1);
    return 0;
}
