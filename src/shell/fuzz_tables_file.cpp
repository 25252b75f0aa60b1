// A tables file as it may come: every table it gives exports as a well-formed schema.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/xml/xml_cursor.h"
#include "shell/tables.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    for (bool formset : {false, true}) {
        EditTableMap tables;
        ParseTableText(DecodeTableBytes(bytes), formset, tables);
        const std::wstring xsd = BuildTablesXsd(tables);
        if (xsd.empty())
            continue;
        XmlCursor xml;
        if (!xml.SetDoc(L"<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\">" + xsd + L"</xs:schema>") ||
            !xml.IsWellFormed())
            std::abort();
    }
    return 0;
}
