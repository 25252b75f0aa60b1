// A property-bar definition as it may come: localizing it keeps it well-formed and
// never loses an element.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/xml/xml_cursor.h"
#include "shell/property_bar_text.h"

namespace {

// Counts each "<" that does not begin an end tag, a processing instruction or a "<!" construct, so
// "<a><b/></a>" gives 2.
size_t CountElements(const std::wstring& doc)
{
    size_t n = 0;
    for (size_t i = 0; i + 1 < doc.size(); ++i)
        if (doc[i] == L'<' && doc[i + 1] != L'/' && doc[i + 1] != L'?' && doc[i + 1] != L'!')
            ++n;
    return n;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    XmlCursor doc;
    // Input that is not well-formed from the start is skipped, since the check at the end would
    // say nothing about localizing.
    if (!doc.SetDocUtf8(std::string_view(reinterpret_cast<const char*>(data), size)) || !doc.IsWellFormed())
        return 0;
    const size_t before = CountElements(doc.GetDoc());
    LocalizePropertyBarDefinition(doc, [](const std::wstring& section, const std::wstring& key) {
        // Keys of odd length get a text with markup characters, which must be escaped to keep the
        // document well-formed; the others get an empty text.
        return key.size() % 2 ? section.substr(0, 3) + L"<&>" : std::wstring();
    });
    const std::wstring after = doc.GetDoc();
    XmlCursor check;
    if (!check.SetDoc(after) || !check.IsWellFormed() || CountElements(after) < before)
        std::abort();
    return 0;
}
