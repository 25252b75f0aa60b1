// Rich text of a formset's system forms or of a tables file beside the formsets: its
// plain text is never longer than the input, and its lines parse as tables.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "shell/rtf_text.h"
#include "shell/tables.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::wstring text = DecodeTableBytes(std::string_view(reinterpret_cast<const char*>(data), size));
    const std::wstring rtf = L"{\\rtf1 " + text;
    for (const std::wstring* in : {&text, &rtf}) {
        if (RtfToPlainText(*in).size() > in->size())
            std::abort();
        std::wstring joined;
        for (const std::wstring& line : RichTextLines(*in))
            joined += line + L"\n";
        EditTableMap tables;
        ParseTableText(joined, true, tables);
    }
    return 0;
}
