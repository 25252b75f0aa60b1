#include "shapes/text_dgm_svg.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

#include "platform/gdi/device_context.h"
#include "platform/gdi/gdi_objects.h"

namespace {

// Fonts are laid out at this many pixels a character and the results scaled.
constexpr int kSvgTextPixels = 200;

// One measuring surface a thread, keeping the last font selected.
struct SvgTextSurface {
    std::unique_ptr<CFont> font;  // outlives the context it is selected into
    CDC dc;
    bool ready = false;
    bool failed = false;
    LONG weight = -1;
    BYTE italic = 0xFF;

    bool Select(const LOGFONTW& given)
    {
        if (failed)
            return false;
        if (!ready) {
            if (!dc.CreateImageDC(16, 16)) {
                failed = true;
                return false;
            }
            ready = true;
        }
        if (font && weight == given.lfWeight && italic == given.lfItalic)
            return true;
        LOGFONTW f{};
        f.lfHeight = -kSvgTextPixels;
        f.lfWeight = given.lfWeight;
        f.lfItalic = given.lfItalic;
        f.lfCharSet = given.lfCharSet;
        f.SetFaceName(L"Arial");
        auto next = std::make_unique<CFont>();
        if (!next->CreateFontIndirectW(&f))
            return false;
        dc.SelectObject(next.get());
        font = std::move(next);
        weight = given.lfWeight;
        italic = given.lfItalic;
        return true;
    }
};

SvgTextSurface& SvgTextThreadSurface()
{
    thread_local SvgTextSurface surface;
    return surface;
}

int64_t SvgTextScale(int64_t pixels, int64_t height)
{
    const double v = std::round(double(pixels) * double(std::llabs(height)) / kSvgTextPixels);
    return std::isfinite(v) && std::fabs(v) < 9e15 ? int64_t(v) : 0;
}

} // namespace

namespace SvgTextMetrics {

int64_t LineWidth(const LOGFONTW& font, std::wstring_view text, int64_t height)
{
    if (text.empty() || height == 0)
        return 0;
    SvgTextSurface& s = SvgTextThreadSurface();
    SIZE size{};
    if (!s.Select(font) || !s.dc.GetTextExtentPoint32W(text, &size))
        return 0;
    return SvgTextScale(std::abs(size.cx), height);
}

int64_t CellHeight(const LOGFONTW& font, int64_t height)
{
    SvgTextSurface& s = SvgTextThreadSurface();
    TEXTMETRICW tm{};
    if (!s.Select(font) || !s.dc.GetTextMetricsW(&tm) || tm.tmHeight <= 0)
        return std::llabs(height);
    return SvgTextScale(tm.tmHeight, height);
}

int64_t LineSpacing(int64_t height)
{
    const int64_t h = std::llabs(height);
    return h + std::max<int64_t>(2, (h + 9) / 10);
}

Extent TextExtent(const LOGFONTW& font, const std::wstring& text, int64_t x, int64_t y)
{
    Extent e{x, y, x, y, 0};
    if (text.empty())
        return e;
    const int64_t h = font.lfHeight != 0 ? std::llabs(int64_t(font.lfHeight)) : 240;
    std::vector<std::wstring> lines(1);
    for (wchar_t c : text) {
        if (c == L'\n')
            lines.emplace_back();
        else if (c != L'\r')
            lines.back().push_back(c);
    }
    int64_t width = 0;
    for (const std::wstring& line : lines)
        width = std::max(width, LineWidth(font, line, h));
    const int64_t cell = CellHeight(font, h);
    const int64_t height = cell + int64_t(lines.size() - 1) * LineSpacing(h);
    e.margin = cell / 6;
    width += 2 * e.margin;
    const int64_t tall = height + 2 * e.margin;
    e.left = x - width / 2;
    e.right = x + width / 2;
    e.top = y + tall / 2;
    e.bottom = y - tall / 2;
    return e;
}

} // namespace SvgTextMetrics
