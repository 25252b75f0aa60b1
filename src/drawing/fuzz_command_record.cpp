// Reads arbitrary bytes as a command drag record (drops come from any program); a
// record that reads writes back to one that reads the same.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "drawing/icon_layer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    kCommandRecord r;
    if (!kCommandRecord::Read(std::span<const uint8_t>(data, size), r))
        return 0;
    const std::vector<uint8_t> again = r.Write();
    kCommandRecord back;
    if (again.size() != kCommandRecord::kSize || !kCommandRecord::Read(again, back) || back.cmd != r.cmd ||
        back.s1 != r.s1 || back.drawingName != r.drawingName || back.symbolSetPath != r.symbolSetPath)
        std::abort();
    return 0;
}
