// The icon of a wrapped file's type, as the desktop shows it: the shared MIME database
// gives the type of the extension, the icon themes its picture.
#include <cairo.h>

#include <algorithm>
#include <cstdlib>
#include <cwctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>

#include "drawing/layer_tools.h"
#include "drawing/strm_wrap_drawing.h"
#include "shapes/drawing_context.h"
#include "platform/resources/icon_image.h"
#include "platform/resources/resource_library.h"
#include "platform/win32/unicode.h"

namespace {

// Directory order is precedence for the callers. An unset or empty variable gives the two default
// directories, while empty and relative entries are dropped, so every path built from the result
// is absolute.
std::vector<std::string> DataDirs()
{
    const char* env = std::getenv("XDG_DATA_DIRS");
    std::string dirs = env && *env ? env : "/usr/local/share:/usr/share";
    std::vector<std::string> out;
    std::stringstream in(dirs);
    for (std::string d; std::getline(in, d, ':');)
        if (!d.empty() && d.front() == '/')
            out.push_back(d);
    return out;
}

// The MIME type of a lower-case extension: the heaviest "*.ext" glob.
std::string MimeTypeOf(const std::string& ext)
{
    std::string best;
    // Starting below zero lets a glob of weight 0 still win. The strict comparison below keeps the
    // first of equal weights, so an earlier data directory wins a tie.
    int bestWeight = -1;
    for (const std::string& dir : DataDirs()) {
        std::ifstream in(dir + "/mime/globs2");
        for (std::string line; std::getline(in, line);) {
            if (line.empty() || line[0] == '#')
                continue;
            // For "50:image/png:*.png" a is 2 and b is 12, which gives the type "image/png" and
            // the glob "*.png". Lines with fewer than two colons are skipped.
            const size_t a = line.find(':'), b = a == std::string::npos ? a : line.find(':', a + 1);
            if (b == std::string::npos)
                continue;
            std::string glob = line.substr(b + 1);
            // Drops any further colon-separated fields after the glob.
            glob = glob.substr(0, glob.find(':'));
            // The exact length keeps glob[i + 2] in range below and rules out longer patterns: for
            // "gz", "*.tar.gz" does not match.
            if (glob.size() != ext.size() + 2 || glob.compare(0, 2, "*.") != 0)
                continue;
            bool same = true;
            for (size_t i = 0; i < ext.size() && same; ++i)
                same = std::tolower(static_cast<unsigned char>(glob[i + 2])) == ext[i];
            // atoi stops at the first colon, so it reads just the leading weight.
            const int weight = std::atoi(line.c_str());
            if (same && weight > bestWeight)
                bestWeight = weight, best = line.substr(a + 1, b - a - 1);
        }
    }
    return best;
}

// Returns the icon name from the first directory that lists the type, or an empty string.
// Requiring a colon right after the type keeps "text/x-c" from matching a line for "text/x-c++".
std::string GenericIconOf(const std::string& mime)
{
    for (const std::string& dir : DataDirs()) {
        std::ifstream in(dir + "/mime/generic-icons");
        for (std::string line; std::getline(in, line);)
            if (line.size() > mime.size() && line.compare(0, mime.size(), mime) == 0 && line[mime.size()] == ':')
                return line.substr(mime.size() + 1);
    }
    return {};
}

// The order of names outranks everything else: a specific name in a later directory or another
// size beats a generic name at the exact size. Within one name the order is directory, theme, then
// exact size, 48 and 256.
std::string FindIconFile(const std::vector<std::string>& names, int size)
{
    const std::string exact = std::to_string(size) + "x" + std::to_string(size);
    for (const std::string& name : names) {
        // Names become part of a path, so empty ones and those that could leave the icon folder
        // are passed over.
        if (name.empty() || name.find('/') != std::string::npos || name.find("..") != std::string::npos)
            continue;
        for (const std::string& dir : DataDirs())
            for (const char* theme : {"Adwaita", "hicolor"})
                for (const std::string& cell : {exact, std::string("48x48"), std::string("256x256")}) {
                    const std::string file = dir + "/icons/" + theme + "/" + cell + "/mimetypes/" + name + ".png";
                    // With an error code the test reports failure as false instead of throwing.
                    std::error_code ec;
                    if (std::filesystem::is_regular_file(file, ec))
                        return file;
                }
    }
    return {};
}

// The library's icon of a file type without an icon of its own (group 2407): its colour
// image nearest the size from above, as a surface; null without one.
cairo_surface_t* LibraryTypeIcon(int size)
{
    constexpr int kNoTypeIcon = 2407;
    const ResourceLibrary* lib = ResourceLibrary::Current();
    std::optional<IconGroup> group = lib ? IconGroup::Parse(lib->LoadIconGroup(kNoTypeIcon)) : std::nullopt;
    if (!group || group->cursor)
        return nullptr;
    std::optional<IconImage> best;
    for (const IconGroupEntry& e : group->entries) {
        std::optional<IconImage> img = DecodeIconImage(lib->LoadIconImage(e.imageId), false);
        if (!img || img->IsPng() || img->width <= 0 || img->height <= 0)
            continue;
        // While the best is too small, any wider image replaces it; after that only a narrower one
        // that still covers the size does. For size 32 and widths 16, 48, 32, 24 the choice goes
        // 16, 48, 32 and stays there. If all are too small, the widest wins.
        const bool better = !best || (best->width < size ? img->width > best->width
                                                         : img->width >= size && img->width < best->width);
        if (better)
            best = std::move(img);
    }
    if (!best)
        return nullptr;
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, best->width, best->height);
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(s);
        return nullptr;
    }
    // Cairo needs a flush before its pixels are touched directly and a mark_dirty afterwards.
    cairo_surface_flush(s);
    unsigned char* data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    for (int y = 0; y < best->height; ++y)
        for (int x = 0; x < best->width; ++x) {
            const uint8_t* p = &best->rgba[size_t((y * best->width + x) * 4)];
            const uint32_t a = p[3];
            // ARGB32 holds colours premultiplied by alpha: a channel of 200 at alpha 128 is stored
            // as 100.
            auto pre = [a](uint8_t c) { return uint32_t(c) * a / 255; };
            *reinterpret_cast<uint32_t*>(data + size_t(y) * stride + size_t(x) * 4) =
                (a << 24) | (pre(p[0]) << 16) | (pre(p[1]) << 8) | pre(p[2]);
        }
    cairo_surface_mark_dirty(s);
    return s;
}

// The icon of a lower-case extension from the themes, else the library's, drawn on white.
bool TypeIconDib(const std::string& ext, int size, std::vector<uint8_t>& dib)
{
    // Most specific first: "image/png" gives "image-png", then its generic icon, then
    // "image-x-generic". The generic icon may be an empty string, which FindIconFile skips.
    std::vector<std::string> names;
    std::string mime = ext.empty() ? std::string() : MimeTypeOf(ext);
    if (!mime.empty()) {
        std::string dashed = mime;
        std::replace(dashed.begin(), dashed.end(), '/', '-');
        names.push_back(dashed);
        names.push_back(GenericIconOf(mime));
        names.push_back(mime.substr(0, mime.find('/')) + "-x-generic");
    }
    names.push_back("application-x-generic");
    names.push_back("text-x-generic");
    const std::string file = FindIconFile(names, size);
    // Either way this function owns the surface. The library path can give null, but a failed PNG
    // load gives a surface in an error state, hence the status check below.
    cairo_surface_t* icon = file.empty() ? LibraryTypeIcon(size) : cairo_image_surface_create_from_png(file.c_str());
    if (!icon)
        return false;
    cairo_surface_t* target = cairo_image_surface_create(CAIRO_FORMAT_RGB24, size, size);
    bool ok = cairo_surface_status(icon) == CAIRO_STATUS_SUCCESS &&
              cairo_surface_status(target) == CAIRO_STATUS_SUCCESS && cairo_image_surface_get_width(icon) > 0 &&
              cairo_image_surface_get_height(icon) > 0;
    if (ok) {
        cairo_t* cr = cairo_create(target);
        // White goes down first so that transparent parts of the icon do not come out black.
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
        // The scale must be set before the source, whose placement follows the matrix in force at
        // that moment. Each axis scales on its own, so a non-square icon is stretched to the
        // square.
        cairo_scale(cr, double(size) / cairo_image_surface_get_width(icon),
                    double(size) / cairo_image_surface_get_height(icon));
        cairo_set_source_surface(cr, icon, 0, 0);
        cairo_paint(cr);
        cairo_destroy(cr);
        cairo_surface_flush(target);
        // DIB rows are padded to four bytes: size 17 needs 51 bytes and takes 52.
        const int row = (size * 3 + 3) & ~3;
        // A 40-byte header followed by the pixels; size 32 gives 40 + 96 * 32 = 3112 bytes. Header
        // fields not written below stay zero, which means uncompressed and no palette. On failure
        // dib is never touched.
        dib.assign(40 + size_t(row) * size, 0);
        auto put32 = [&](size_t at, uint32_t v) {
            for (int i = 0; i < 4; ++i)
                dib[at + i] = uint8_t(v >> (8 * i));
        };
        put32(0, 40);
        put32(4, uint32_t(size));
        put32(8, uint32_t(size));
        dib[12] = 1;   // planes
        dib[14] = 24;  // bits per pixel
        put32(20, uint32_t(row) * size);
        const unsigned char* px = cairo_image_surface_get_data(target);
        const int stride = cairo_image_surface_get_stride(target);
        for (int y = 0; y < size; ++y) {
            const auto* src = reinterpret_cast<const uint32_t*>(px + size_t(y) * stride);
            uint8_t* dst = dib.data() + 40 + size_t(size - 1 - y) * row;  // bottom-up
            for (int x = 0; x < size; ++x) {
                // The low byte of an RGB24 word is blue, so the bytes land in the blue, green, red
                // order of a 24-bit DIB.
                dst[3 * x] = uint8_t(src[x]);
                dst[3 * x + 1] = uint8_t(src[x] >> 8);
                dst[3 * x + 2] = uint8_t(src[x] >> 16);
            }
        }
    }
    cairo_surface_destroy(target);
    cairo_surface_destroy(icon);
    return ok;
}

} // namespace

// Fills dib with a square picture for the extension of path; the file itself is never opened. On
// false, dib is empty.
bool kStrmWrapDrawing::FileTypeIconDib(const std::wstring& path, int size, std::vector<uint8_t>& dib)
{
    dib.clear();
    if (size <= 0 || size > 256)
        return false;
    // Without a separator find_last_of gives npos, and adding 1 wraps to 0, so the whole path is
    // taken as the name.
    const std::string name = Unicode::ToUtf8(path.substr(path.find_last_of(L"\\/") + 1));
    const size_t dot = name.rfind('.');
    std::string ext = dot == std::string::npos ? std::string() : name.substr(dot + 1);
    for (char& c : ext)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    // One look-up a type, size and library (the MIME database is read whole each time), for the
    // folders the themes are looked for in.
    static std::mutex lock;
    // An empty vector records a failed look-up, so failures are not retried under the same key.
    static std::map<std::string, std::vector<uint8_t>> made;
    const char* dirs = std::getenv("XDG_DATA_DIRS");
    const std::string key = std::string(dirs ? dirs : "") + '\n' + ext + '\n' + std::to_string(size) + '\n' +
                            std::to_string(reinterpret_cast<uintptr_t>(ResourceLibrary::Current()));
    {
        // The lock covers just the map, not the slow look-up. Two threads may therefore build the
        // same icon at once; emplace then keeps the first entry.
        std::lock_guard<std::mutex> hold(lock);
        if (const auto found = made.find(key); found != made.end()) {
            dib = found->second;
            return !dib.empty();
        }
    }
    // The result can be ignored because dib was cleared above and stays empty on failure.
    TypeIconDib(ext, size, dib);
    std::lock_guard<std::mutex> hold(lock);
    made.emplace(key, dib);
    return !dib.empty();
}

// Returns null when the surface is not created, the path is empty or no 32-pixel icon can be made.
kShape* kStrmWrapDrawing::MakeFileIcon(const kOffscreen& surface) const
{
    std::vector<uint8_t> dib;
    if (!surface.IsCreated() || m_path.empty() || !FileTypeIconDib(m_path, 32, dib))
        return nullptr;
    return MakeDibShape(dib);
}
