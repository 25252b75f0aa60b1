// Walks an arbitrary XmlPath (the first line) in an arbitrary input document (the
// rest): reading it back, and storing values at it in an output document three
// times with one instance list.
#include <cstdint>
#include <string_view>

#include "forms/form_xml.h"
#include "platform/win32/unicode.h"
#include "platform/xml/xml_cursor.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 8192)
        return 0;
    std::wstring text = Unicode::FromUtf8(std::string_view(reinterpret_cast<const char*>(data), size));
    size_t nl = text.find(L'\n');
    std::wstring path = text.substr(0, nl);
    std::wstring doc = nl == std::wstring::npos ? std::wstring() : text.substr(nl + 1);

    XmlCursor input(doc);
    LoadFromXmlPath(input, path, [](XmlCursor& x) { x.GetData(); });

    XmlCursor output;
    kXmlInstanceList instances;
    for (int i = 0; i < 3; ++i) {
        std::wstring error;
        StoreAtXmlPath(output, path, instances, i < 2 ? 1 : 2, error,
                       [i](XmlCursor& x) { x.SetData(L"value " + std::to_wstring(i)); });
    }
    std::wstring error;
    StoreAtXmlPath(input, path, instances, 3, error, [](XmlCursor& x) { x.SetData(L"v"); });
    output.GetDoc();
    return 0;
}
