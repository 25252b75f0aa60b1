// Parses arbitrary bytes as a document, walks every element and checks that the
// written text parses again to the same text.
#include "platform/xml/xml_cursor.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

void Walk(XmlCursor& x, int depth)
{
    while (x.FindElem()) {
        x.GetTagName();
        x.GetData();
        x.GetAttrib(L"id");
        x.GetAttribName(0);
        if (depth < 64 && x.IntoElem()) {
            Walk(x, depth + 1);
            x.OutOfElem();
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string_view text(reinterpret_cast<const char*>(data), size);
    // An optional first line is a search path.
    std::wstring path;
    if (size_t nl = text.find('\n'); nl != std::string_view::npos && nl < 64 && !text.empty() && text[0] == '/') {
        for (char c : text.substr(0, nl))
            path.push_back(wchar_t(uint8_t(c)));
        text.remove_prefix(nl + 1);
    }
    XmlCursor x;
    if (!x.SetDocUtf8(text)) {
        if (x.GetResult().empty())
            std::abort();
        return 0;
    }
    Walk(x, 0);
    if (!path.empty()) {
        x.ResetPos();
        for (int i = 0; i < 100 && x.FindElem(path); ++i)
            x.SetAttrib(L"seen", i);
    }
    std::string once = x.GetDocUtf8();
    XmlCursor again;
    if (!again.SetDocUtf8(once))
        std::abort();
    if (again.GetDocUtf8() != once)
        std::abort();
    return 0;
}
