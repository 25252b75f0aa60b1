// Vector icon text: parse, then draw what parses at a small size.
#include <cairo.h>

#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/gdi/xaml_icon.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::optional<gdi::XamlIcon> icon = gdi::XamlIcon::Parse(std::span<const uint8_t>(data, size));
    if (icon) {
        if (cairo_surface_t* s = icon->Render(24, 24))
            cairo_surface_destroy(s);
    }
    return 0;
}
