// Model XML of a layer from outside bytes: read, written, read again and written again
// gives the same document; reading never creates objects of unknown classes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "drawing/layer.h"
#include "platform/win32/unicode.h"
#include "platform/xml/xml_cursor.h"

namespace {

std::wstring FuzzLayerDoc(kLayer& layer)
{
    XmlCursor out;
    out.AddElem(L"kLayer");
    out.IntoElem();
    layer.XmlExchange(out, nullptr, true);
    return out.GetDoc();
}

bool FuzzReadLayer(const std::wstring& text, kLayer& into)
{
    XmlCursor in;
    if (!in.SetDoc(text) || !in.FindElem(L"kLayer") || !in.IntoElem())
        return false;
    into.XmlExchange(in, nullptr, false);
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 256 * 1024)
        return 0;
    kLayer first;
    if (!FuzzReadLayer(Unicode::FromUtf8Escaped(std::string_view(reinterpret_cast<const char*>(data), size)), first))
        return 0;
    const std::wstring written = FuzzLayerDoc(first);
    kLayer second;
    if (!FuzzReadLayer(written, second))
        std::abort();
    if (FuzzLayerDoc(second) != written)
        std::abort();
    return 0;
}
