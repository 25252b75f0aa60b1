// A property bar definition as untrusted bytes (an options import can point the
// setting at any file): parsed, every labelled class read and its rows fitted.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/win32/unicode.h"
#include "ui/propbar/core/propbar_definition.h"
#include "ui/propbar/core/propbar_layout.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::wstring text = Unicode::FromUtf8(std::string_view(reinterpret_cast<const char*>(data), size));
    propbar::PropBarDefinition def;
    if (!def.Parse(text))
        return 0;
    static const propbar::FixedMeasurer measurer({6, 13}, 6, 5, 17);
    for (const wchar_t* key : {L"generic", L"multiple", L"kcfwrap", L"kcfwrap:sign"}) {
        for (uint32_t mask : {0u, 4u}) {
            auto items = def.ReadClass(key, L"unit", mask);
            propbar::PropBarLayout layout(measurer);
            layout.FitRows(items, 600);
            for (auto& item : items) {
                if (item.name == L"newline") {
                    layout.NextRow();
                    continue;
                }
                layout.x += layout.LayoutItem(item).width;
            }
        }
    }
    (void)def.ActionDescription(L"_width_");
    return 0;
}
