// Dialog initialisation and layout records from untrusted bytes.
#include <cstdint>

#include "platform/resources/dialog_init.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (auto init = DialogInit::Parse({data, size}))
        for (const auto& r : init->records) {
            r.ItemText();
            r.Tag("MFCLink_Url");
        }
    DialogLayout::Parse({data, size});
    return 0;
}
