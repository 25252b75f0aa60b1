// Dialog templates from untrusted bytes.
#include <cstdint>

#include "platform/resources/dialog_template.h"

// Reads the sizes of each parsed item's creation data and title name, so the run covers the items
// too.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto t = DialogTemplate::Parse({data, size});
    if (t) {
        size_t n = 0;
        for (const auto& item : t->items)
            n += item.creationData.size() + item.title.name.size();
        (void)n;
    }
    return 0;
}
