#pragma once
// Test utility of every shape writer: renders a written SVG document with rsvg-convert
// and the same drawing with the program's renderer over one world region, and compares
// the two ink masks (pixels that are not near white) within a pixel tolerance.
#include <cairo.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <pugixml.hpp>
#include <string>
#include <vector>

#include "drawing/drawing.h"
#include "platform/gdi/gdi_objects.h"
#include "platform/win32/unicode.h"

extern char** environ;

namespace OmbrelInk {

struct InkMask {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> ink;  // 1 where drawn
    bool At(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height && ink[size_t(y) * width + x]; }
    size_t Count() const
    {
        size_t n = 0;
        for (uint8_t v : ink)
            n += v;
        return n;
    }
};

inline bool IsInk(uint32_t r, uint32_t g, uint32_t b) { return r + g + b < 3 * 200; }

// The world area a picture shows: left and top edge (y up), width and height.
struct InkWindow {
    double left = 0, top = 0, width = 0, height = 0;
};

// The drawing as the program draws it around the region (a size x size bitmap that
// shows the region, clipped to the drawing, fitted with a 2-pixel margin and centred),
// and the world window the bitmap shows.
inline InkMask DrawingInk(kDrawing& drawing, const WorldRect& region, int size, InkWindow& window)
{
    InkMask mask;
    const int32_t extent = int32_t(int64_t(size) * 2540 / 96);
    WorldRect shown;
    std::unique_ptr<CBitmap> bmp = drawing.RenderToBitmap(0, 96, extent, extent, 0, 0, &shown, 0, &region);
    if (!bmp)
        return mask;
    mask.width = bmp->GetSize().cx;
    mask.height = bmp->GetSize().cy;
    mask.ink.assign(size_t(mask.width) * mask.height, 0);
    for (int y = 0; y < mask.height; ++y)
        for (int x = 0; x < mask.width; ++x) {
            const COLORREF c = bmp->GetPixel(x, y);
            mask.ink[size_t(y) * mask.width + x] = IsInk(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
        }
    const double aw = double(shown.right) - shown.left, ah = double(shown.top) - shown.bottom;
    const double scale = std::min((mask.width - 4) / aw, (mask.height - 4) / ah);
    const double cx = shown.left + (int64_t(shown.right) - shown.left) / 2;
    const double cy = shown.bottom + (int64_t(shown.top) - shown.bottom) / 2;
    window.width = mask.width / scale;
    window.height = mask.height / scale;
    window.left = cx - window.width / 2;
    window.top = cy + window.height / 2;
    return mask;
}

// The SVG text rendered by rsvg-convert with its viewBox set to the region (world
// units, y up inside the document's flipping group), as a width x height mask.
inline InkMask SvgInk(const std::wstring& svg, const InkWindow& region, int width, int height)
{
    InkMask mask;
    pugi::xml_document doc;
    const std::string utf8 = Unicode::ToUtf8(svg);
    if (!doc.load_buffer(utf8.data(), utf8.size()))
        return mask;
    pugi::xml_node root = doc.child("svg");
    const std::string box = std::to_string(region.left) + " " + std::to_string(-region.top) + " " +
                            std::to_string(region.width) + " " + std::to_string(region.height);
    (root.attribute("viewBox") ? root.attribute("viewBox") : root.append_attribute("viewBox")).set_value(box.c_str());
    root.remove_attribute("width");
    root.remove_attribute("height");
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("ombrel_ink_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::string in = (folder / "in.svg").string(), out = (folder / "out.png").string();
    doc.save_file(in.c_str());
    const std::string w = std::to_string(width), h = std::to_string(height);
    const char* argv[] = {"rsvg-convert", "-w", w.c_str(), "-h", h.c_str(), "-b", "white", "-o", out.c_str(), in.c_str(), nullptr};
    pid_t pid = 0;
    int status = -1;
    if (posix_spawnp(&pid, "rsvg-convert", nullptr, nullptr, const_cast<char**>(argv), environ) == 0)
        waitpid(pid, &status, 0);
    if (status == 0) {
        cairo_surface_t* png = cairo_image_surface_create_from_png(out.c_str());
        if (cairo_surface_status(png) == CAIRO_STATUS_SUCCESS) {
            cairo_surface_flush(png);
            mask.width = cairo_image_surface_get_width(png);
            mask.height = cairo_image_surface_get_height(png);
            mask.ink.assign(size_t(mask.width) * mask.height, 0);
            const unsigned char* data = cairo_image_surface_get_data(png);
            const int stride = cairo_image_surface_get_stride(png);
            for (int y = 0; y < mask.height; ++y)
                for (int x = 0; x < mask.width; ++x) {
                    uint32_t px;
                    std::memcpy(&px, data + size_t(y) * stride + size_t(x) * 4, 4);
                    mask.ink[size_t(y) * mask.width + x] = IsInk((px >> 16) & 0xFF, (px >> 8) & 0xFF, px & 0xFF);
                }
        }
        cairo_surface_destroy(png);
    }
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    return mask;
}

// Ink pixels of a that have no ink of b within `tolerance` pixels.
inline size_t UnmatchedInk(const InkMask& a, const InkMask& b, int tolerance)
{
    size_t missing = 0;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x) {
            if (!a.At(x, y))
                continue;
            bool found = false;
            for (int dy = -tolerance; dy <= tolerance && !found; ++dy)
                for (int dx = -tolerance; dx <= tolerance && !found; ++dx)
                    found = b.At(x + dx, y + dy);
            missing += !found;
        }
    return missing;
}

} // namespace OmbrelInk
