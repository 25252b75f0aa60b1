#pragma once
// Where a diagram hotspot lands: the link text "target,x1,y1,x2,y2" (diagram pixels)
// mapped through the picture placed for the diagram.
#include <exception>
#include <functional>
#include <string>

namespace parvex {

struct HotspotPlacement {
    double scale = 1.0;         // diagram pixels to image pixels
    bool prepared = false;      // the placed picture is the prepared image
    bool crop = false;          // ... cropped rather than padded
    double offX = 0, offY = 0;  // crop offsets
    double tW = 0, tH = 0;      // prepared image size
    double padW = 0, padH = 0;  // padding of a padded image
    double p = 3;
    double ratio = 0;           // image pixels to page units
    double left = 0, top = 0;   // the picture's position
};

struct HotspotRect {
    std::wstring target;
    double x = 0, y = 0, w = 0, h = 0;
};

// False when the link does not have five parts; a coordinate that is not a number
// throws as CDbl does, or, given failed, is reported to it and counts as 0. The
// rectangle is not checked: it may be empty or off the page.
bool MapHotspot(const std::wstring& link, const HotspotPlacement& at, HotspotRect& out,
                const std::function<void(const std::exception&)>& failed = {});

} // namespace parvex
