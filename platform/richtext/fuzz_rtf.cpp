// Reads damaged RTF: the reader must end on every input, what it read must survive
// writing and reading again unchanged, and a short text must lay out from any start.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/richtext/rich_layout.h"
#include "platform/richtext/rtf.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    richtext::Document doc = richtext::ReadRtf(bytes);
    (void)doc.PlainText();
    std::wstring again = richtext::WriteRtf(doc);
    if (!(richtext::ReadRtf(std::wstring_view(again)) == doc))
        std::abort();
    const size_t length = doc.Length();
    if (length > 0 && length < 400) {
        const size_t start = size % length;
        richtext::FormatResult r = richtext::FormatRange(doc, start, 1440 + int32_t(size % 3000), 1440);
        if (r.next >= 0 && (size_t(r.next) < start || size_t(r.next) >= length))
            std::abort();
    }
    return 0;
}
