// Reads damaged RTF: the reader must end on every input, and what it read must
// survive writing and reading again unchanged.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/richtext/rtf.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    richtext::Document doc = richtext::ReadRtf(bytes);
    (void)doc.PlainText();
    std::wstring again = richtext::WriteRtf(doc);
    if (!(richtext::ReadRtf(std::wstring_view(again)) == doc))
        std::abort();
    return 0;
}
