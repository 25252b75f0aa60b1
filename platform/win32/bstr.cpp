/*
 * Keeps each string in one malloc block and hands out a pointer past an aligned prefix; freeing
 * and measuring step back from that pointer.
 */
#include "platform/win32/bstr.h"

#include <cstdlib>
#include <cstring>
#include <limits>

BSTR SysAllocStringLen(const wchar_t* text, uint32_t length)
{
    constexpr size_t prefix = alignof(std::max_align_t);
    // Keeps the whole block within 32 bits, so the byte length cannot overflow. With a 16-byte
    // prefix and 4-byte characters the limit is 1,073,741,818.
    const size_t maxChars = (std::numeric_limits<uint32_t>::max() - prefix) / sizeof(wchar_t) - 1;
    if (length > maxChars)
        return nullptr;
    auto* block = static_cast<unsigned char*>(std::malloc(prefix + (size_t(length) + 1) * sizeof(wchar_t)));
    if (!block)
        return nullptr;
    const uint32_t bytes = length * uint32_t(sizeof(wchar_t));
    // Copied bytewise into the prefix's last four bytes.
    std::memcpy(block + prefix - sizeof(uint32_t), &bytes, sizeof bytes);
    auto* chars = reinterpret_cast<wchar_t*>(block + prefix);
    if (text)
        std::memcpy(chars, text, size_t(length) * sizeof(wchar_t));
    else
        std::memset(chars, 0, size_t(length) * sizeof(wchar_t));
    chars[length] = L'\0';
    return chars;
}

void SysFreeString(BSTR text)
{
    if (text)
        std::free(reinterpret_cast<unsigned char*>(text) - alignof(std::max_align_t));
}

uint32_t SysStringLen(BSTR text)
{
    if (!text)
        return 0;
    uint32_t bytes = 0;
    std::memcpy(&bytes, reinterpret_cast<unsigned char*>(text) - sizeof(uint32_t), sizeof bytes);
    return bytes / uint32_t(sizeof(wchar_t));
}
