// Reads arbitrary UTF-8 text as print-setup text and as a delimited key list, and
// turns the bytes into nibble text: what parses must write text that parses to the
// same settings, and the nibble text must give the bytes back.
#include "core/file_util.h"
#include "core/prt_settings.h"
#include "core/text_util.h"

#include "platform/win32/unicode.h"

#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const std::wstring text = Unicode::FromUtf8(bytes);

    kPrtSettingsEx prt;
    const kPrtSettingsEx before = prt;
    if (!prt.FromString(text)) {
        if (!(prt == before))
            std::abort();
    } else if (!prt.printerName.empty()) {
        kPrtSettingsEx again;
        if (!again.FromString(prt.ToString()) || !(again == prt))
            std::abort();
    }

    GlobalUtil::GetDelimitedValue(text, L"PWD", L"none");
    GlobalUtil::GetDelimitedValue(text, L"", L"none");
    const size_t eq = text.find(L'=');
    if (eq != std::wstring::npos) {
        const std::wstring key = text.substr(0, eq);
        GlobalUtil::GetDelimitedValue(text, key, L"");
        GlobalUtil::GetDelimitedValue(text.substr(eq), key, L"");
    }

    std::istringstream in(bytes);
    std::wstring nibbles;
    if (FileToNibbleText(in, nibbles) != nibbles.size() || nibbles.size() != 2 * size)
        std::abort();
    for (size_t i = 0; i < size; ++i) {
        const wchar_t lo = nibbles[2 * i], hi = nibbles[2 * i + 1];
        if (lo < L'A' || lo > L'P' || hi < L'A' || hi > L'P' || uint8_t((lo - L'A') | ((hi - L'A') << 4)) != data[i])
            std::abort();
    }
    return 0;
}
