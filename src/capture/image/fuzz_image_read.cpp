// Image bytes from outside: detection, header probes, the decoders (PSD and metafiles
// of our own included) and packed DIBs.
#include "capture/image/is_image.h"
#include "capture/image/is_probe.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto type = isprobe::GuessFileType(data, size);
    isprobe::Info info;
    isprobe::GetDims(type, data, size, info);
    CISImageEx img;
    if (img.ReadMemory(data, size, 0) == 0 && !img.IsEmpty()) {
        // A decoded image must hold its rows.
        volatile uint8_t last = img.Pixels()[img.RowSize() * img.GetHeight() - 1];
        (void)last;
    }
    // The same bytes forced through the coders without a signature of their own.
    for (uint32_t code : {16u, 22u, 20u, 19u, 24u}) {
        CISImageEx forced;
        forced.ReadMemory(data, size, code);
    }
    CISImageEx dib;
    dib.FromDIB(data, size);
    return 0;
}
