/*
 * Turns a comma-separated hotspot link into a target name and a rectangle on the page. The
 * coordinates are first scaled to image pixels, then shifted for the crop or padding of a prepared
 * picture, and last multiplied by the ratio and moved to the picture's position. Rounding takes
 * place between these stages, so changing their order can move a result by a unit.
 */
#include "parvex/builder/hotspot.h"

#include "parvex/driver/vb.h"

#include <vector>

namespace parvex {

bool MapHotspot(const std::wstring& link, const HotspotPlacement& at, HotspotRect& out,
                const std::function<void(const std::exception&)>& failed)
{
    std::vector<std::wstring> parts;
    size_t start = 0;
    for (size_t pos; (pos = link.find(L',', start)) != std::wstring::npos; start = pos + 1)
        parts.push_back(link.substr(start, pos - start));
    parts.push_back(link.substr(start));
    if (parts.size() != 5)
        return false;
    // The coordinates are decimal numbers, rounded once, after scaling.
    auto scaled = [&](const std::wstring& part) {
        // Without a handler the exception leaves the function before out is written.
        if (!failed)
            return RoundHalfEven(CDbl(part) * at.scale);
        try {
            return RoundHalfEven(CDbl(part) * at.scale);
        } catch (const std::exception& e) {
            failed(e);
            return 0.0;
        }
    };
    double x1 = scaled(parts[1]), y1 = scaled(parts[2]), x2 = scaled(parts[3]), y2 = scaled(parts[4]);
    const double ratio = at.ratio, p = at.p;
    double w, h;
    if (at.prepared && at.crop) {
        // One axis is shifted: x when offX is nonzero, otherwise y. With offX 50 and tW 400, x
        // from 30 to 500 becomes -20 to 450 and is clipped to 0 to 400.
        if (at.offX != 0) {
            x1 -= at.offX;
            x2 -= at.offX;
            if (x1 < 0 && x2 > 0)
                x1 = 0;
            if (x2 > at.tW)
                x2 = at.tW;
        } else {
            y1 -= at.offY;
            y2 -= at.offY;
            if (y1 < 0 && y2 > 0)
                y1 = 0;
            if (y2 > at.tH)
                y2 = at.tH;
        }
        w = RoundHalfEven((x2 - x1) * ratio);
        h = RoundHalfEven((y2 - y1) * ratio);
        x1 = RoundHalfEven(x1 * ratio) + at.left;
        y1 = RoundHalfEven(y1 * ratio) + at.top;
        y1 = RoundHalfEven(p / (p + 1) * (p / 100 * at.tH * ratio) + y1);
        x1 = RoundHalfEven(at.tW * 0.01 * ratio * 0.5 + x1);
    } else {
        w = RoundHalfEven((x2 - x1) * ratio);
        h = RoundHalfEven((y2 - y1) * ratio);
        if (at.prepared) {
            // Padding is in image pixels, so it has to go in before the ratio is applied.
            x1 = RoundHalfEven(at.padW * 0.5 + x1);
            y1 = RoundHalfEven(p / (p + 1) * at.padH + y1);
        }
        x1 = RoundHalfEven(x1 * ratio) + at.left;
        y1 = RoundHalfEven(y1 * ratio) + at.top;
    }
    out = {parts[0], x1, y1, w, h};
    return true;
}

} // namespace parvex
