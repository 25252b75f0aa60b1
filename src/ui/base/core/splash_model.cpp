/*
 * Places the three splash text fields and formats the version line. It is plain arithmetic on
 * rectangles and strings, so results depend on the arguments alone.
 */
#include "ui/base/core/splash_model.h"

#include <algorithm>

namespace ui {

namespace {
RECT Placed(const RECT& r, int left, int top)
{
    return RECT{left, top, left + (r.right - r.left), top + (r.bottom - r.top)};
}
} // namespace

SplashLayout ComputeSplashLayout(std::optional<SIZE> picture, const RECT& notice, const RECT& maker,
                                 const RECT& version, bool rightToLeft)
{
    SplashLayout l;
    l.client = picture ? *picture : kSplashPlainClient;
    int top = notice.top;
    const int bottom = top + 2 * kSplashLineStep + (version.bottom - version.top);
    // Only the plain client moves the lines. With notice.top 262 and a version field 13 high,
    // bottom is 307, over 180, so top becomes 180 - 45 - 4 = 131 and the version ends at 176.
    if (!picture && bottom > l.client.cy)
        top = std::max(0, l.client.cy - (bottom - top) - 4);
    const int shift = rightToLeft ? l.client.cx * 58 / 100 : 0;
    l.notice = Placed(notice, notice.left + shift, top);
    l.maker = Placed(maker, maker.left + shift, top + kSplashLineStep);
    l.version = Placed(version, version.left + shift, top + 2 * kSplashLineStep);
    return l;
}

std::wstring SplashVersionText(const std::wstring& version)
{
    return (version.empty() ? std::wstring(L"?.?.?.?") : version) + L" (64-bit)";
}

int AboutPictureOffset(int clientWidth, int pictureWidth) { return (clientWidth - pictureWidth) / 2; }

} // namespace ui
