// Decodes arbitrary bytes as Base64 text (narrow and wide); what decodes must encode
// (plain and in lines) to text that decodes to the same bytes.
#include "platform/xml/base64.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::vector<uint8_t> bytes;
    const bool ok = Base64::Decode(text, bytes);
    if (!ok && !bytes.empty())
        std::abort();

    // The wide reader agrees with the narrow one on the same characters.
    std::wstring wide(text.size(), L'\0');
    for (size_t i = 0; i < text.size(); ++i)
        wide[i] = wchar_t(uint8_t(text[i]));
    std::vector<uint8_t> wideBytes;
    if (Base64::Decode(std::wstring_view(wide), wideBytes) != ok || wideBytes != bytes)
        std::abort();

    // Characters beyond one byte are never alphabet characters.
    if (!wide.empty()) {
        std::wstring high = wide;
        high[high.size() / 2] = wchar_t(0x100 + uint8_t(text[text.size() / 2]));
        std::vector<uint8_t> none;
        if (Base64::Decode(std::wstring_view(high), none) || !none.empty())
            std::abort();
    }

    // Any input bytes encode to text that decodes to them.
    std::vector<uint8_t> again;
    if (!Base64::Decode(Base64::Encode(data, size), again) || again != std::vector<uint8_t>(data, data + size))
        std::abort();

    if (!ok)
        return 0;
    if (!Base64::Decode(Base64::Encode(bytes.data(), bytes.size()), again) || again != bytes)
        std::abort();
    if (!Base64::Decode(Base64::EncodeLines(bytes.data(), bytes.size()), again) || again != bytes)
        std::abort();
    if (!Base64::Decode(std::wstring_view(Base64::EncodeLinesW(bytes.data(), bytes.size())), again) || again != bytes)
        std::abort();
    return 0;
}
