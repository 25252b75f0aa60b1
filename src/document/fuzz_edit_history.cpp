// Fuzz target: the "EditHistory" stream. A stream that reads whole writes back to bytes
// that read to the same list.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "document/edit_history.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    kEditHistory list;
    if (!EditHistoryRead(std::span(data, size), list))
        return 0;
    kEditHistory again;
    if (!EditHistoryRead(EditHistoryWrite(list), again) || again != list)
        std::abort();
    return 0;
}
