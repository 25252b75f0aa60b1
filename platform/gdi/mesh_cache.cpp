#include "platform/gdi/mesh_cache.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/gdi/gdi_internal.h"

namespace gdi {

cairo_pattern_t* CreateMeshPattern(const MeshTriangle* t, size_t n)
{
    cairo_pattern_t* p = cairo_pattern_create_mesh();
    for (size_t i = 0; i < n; ++i) {
        cairo_mesh_pattern_begin_patch(p);
        cairo_mesh_pattern_move_to(p, t[i].p[0].x, t[i].p[0].y);
        cairo_mesh_pattern_line_to(p, t[i].p[1].x, t[i].p[1].y);
        cairo_mesh_pattern_line_to(p, t[i].p[2].x, t[i].p[2].y);
        for (int k = 0; k < 4; ++k) {
            const uint8_t* c = t[i].rgb[k == 3 ? 0 : k];
            cairo_mesh_pattern_set_corner_color_rgb(p, k, c[0] / 255.0, c[1] / 255.0, c[2] / 255.0);
        }
        cairo_mesh_pattern_end_patch(p);
    }
    return p;
}

namespace {

// How cairo fills a mesh on an image target: the fill's box is cut by the clip and the
// surface, the mesh is rasterized into a transparent image of the box that remains
// (which pixels a large patch reaches depends on that box), and the image is composited
// over the target. Rasterizing the same mesh with the same clip inside the fill's box
// on a transparent surface of the same origin gives that image exactly; kept, it is
// composited again in place of the mesh. A key holds everything the raster depends
// on: the target's size, the clip inside the fill's box and the triangles.

// Rasters kept per thread, in pixels; the least recently used go first.
constexpr size_t kBudgetPixels = size_t(8) << 20;
constexpr int64_t kMaxEntryPixels = int64_t(2) << 20;
// Scratch surfaces larger than this are not made: such meshes are filled directly.
constexpr int64_t kMaxScratchPixels = int64_t(16) << 20;
// Device coordinates a kept mesh may reach (well inside cairo's fixed-point range).
constexpr long kMaxCoord = 1L << 22;

struct Entry {
    std::vector<int32_t> key;
    cairo_pattern_t* source = nullptr;  // the raster, placed at its device box
    size_t pixels = 0;
    uint64_t lastUse = 0;
};

struct Cache {
    bool enabled = true;
    std::unordered_map<uint64_t, Entry> entries;
    size_t pixels = 0;
    uint64_t tick = 0;
    uint64_t hits = 0, misses = 0;
    // Transparent between uses; grown as needed, from the device origin.
    cairo_surface_t* scratch = nullptr;
    cairo_t* scratchCr = nullptr;
    int scratchW = 0, scratchH = 0;
    std::vector<int32_t> key;  // the key being looked up

    ~Cache()
    {
        Clear();
        DropScratch();
    }
    void Clear()
    {
        for (auto& e : entries)
            cairo_pattern_destroy(e.second.source);
        entries.clear();
        pixels = 0;
    }
    void DropScratch()
    {
        if (scratchCr)
            cairo_destroy(scratchCr);
        if (scratch)
            cairo_surface_destroy(scratch);
        scratchCr = nullptr;
        scratch = nullptr;
        scratchW = scratchH = 0;
    }
    bool EnsureScratch(int w, int h)
    {
        if (scratch && w <= scratchW && h <= scratchH)
            return true;
        const int nw = std::max(w, scratchW), nh = std::max(h, scratchH);
        if (int64_t(nw) * nh > kMaxScratchPixels)
            return false;
        DropScratch();
        scratch = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, nw, nh);
        if (cairo_surface_status(scratch) != CAIRO_STATUS_SUCCESS) {
            DropScratch();
            return false;
        }
        scratchCr = cairo_create(scratch);
        scratchW = nw;
        scratchH = nh;
        return true;
    }
    void Trim()
    {
        if (pixels <= kBudgetPixels)
            return;
        std::vector<std::pair<uint64_t, uint64_t>> byAge;
        byAge.reserve(entries.size());
        for (const auto& e : entries)
            byAge.emplace_back(e.second.lastUse, e.first);
        std::sort(byAge.begin(), byAge.end());
        for (const auto& a : byAge) {
            if (pixels <= kBudgetPixels / 4 * 3)
                break;
            auto it = entries.find(a.second);
            pixels -= it->second.pixels;
            cairo_pattern_destroy(it->second.source);
            entries.erase(it);
        }
    }
};

Cache& TheCache()
{
    thread_local Cache cache;
    return cache;
}

uint64_t Hash(const std::vector<int32_t>& key)
{
    uint64_t h = 14695981039346656037ull;
    for (int32_t v : key) {
        h ^= uint32_t(v);
        h *= 1099511628211ull;
    }
    return h;
}

struct IntBox {
    long l, t, r, b;  // r, b exclusive
    bool Empty() const { return r <= l || b <= t; }
};

IntBox Intersect(const IntBox& a, const IntBox& b)
{
    return {std::max(a.l, b.l), std::max(a.t, b.t), std::min(a.r, b.r), std::min(a.b, b.b)};
}

// The raster of the mesh over `box` with the clip `rects`, rasterized on the scratch
// surface exactly as the fill on the target rasterizes it.
cairo_pattern_t* Rasterize(Cache& c, const MeshTriangle* t, size_t n, long minX, long minY, long maxX, long maxY,
                           const std::vector<IntBox>& rects, const IntBox& box)
{
    if (!c.EnsureScratch(int(box.r), int(box.b)))
        return nullptr;
    cairo_t* cr = c.scratchCr;
    cairo_reset_clip(cr);
    cairo_new_path(cr);
    for (const IntBox& r : rects)
        cairo_rectangle(cr, double(r.l), double(r.t), double(r.r - r.l), double(r.b - r.t));
    cairo_clip(cr);
    cairo_pattern_t* mesh = CreateMeshPattern(t, n);
    cairo_set_source(cr, mesh);
    cairo_rectangle(cr, double(minX), double(minY), double(maxX - minX) + 1, double(maxY - minY) + 1);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_pattern_destroy(mesh);
    cairo_surface_flush(c.scratch);

    const int w = int(box.r - box.l), h = int(box.b - box.t);
    cairo_surface_t* raster = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    if (cairo_surface_status(raster) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(raster);
        raster = nullptr;
    }
    unsigned char* from = cairo_image_surface_get_data(c.scratch);
    const int fromStride = cairo_image_surface_get_stride(c.scratch);
    if (raster)
        cairo_surface_flush(raster);
    unsigned char* to = raster ? cairo_image_surface_get_data(raster) : nullptr;
    const int toStride = raster ? cairo_image_surface_get_stride(raster) : 0;
    for (int y = 0; y < h; ++y) {
        unsigned char* row = from + (box.t + y) * ptrdiff_t(fromStride) + box.l * 4;
        if (to)
            std::memcpy(to + y * ptrdiff_t(toStride), row, size_t(w) * 4);
        std::memset(row, 0, size_t(w) * 4);  // the scratch stays transparent
    }
    cairo_surface_mark_dirty_rectangle(c.scratch, int(box.l), int(box.t), w, h);
    if (!raster)
        return nullptr;
    cairo_surface_mark_dirty(raster);
    cairo_pattern_t* source = cairo_pattern_create_for_surface(raster);
    cairo_surface_destroy(raster);
    cairo_matrix_t m;
    cairo_matrix_init_translate(&m, -double(box.l), -double(box.t));
    cairo_pattern_set_matrix(source, &m);
    return source;
}

bool IsIdentity(const cairo_matrix_t& m)
{
    return m.xx == 1 && m.yx == 0 && m.xy == 0 && m.yy == 1 && m.x0 == 0 && m.y0 == 0;
}

} // namespace

bool FillMeshCached(cairo_t* cr, const MeshTriangle* t, size_t n, long minX, long minY, long maxX, long maxY)
{
    Cache& c = TheCache();
    if (!c.enabled || n == 0)
        return false;
    if (minX < -kMaxCoord || minY < -kMaxCoord || maxX > kMaxCoord || maxY > kMaxCoord)
        return false;
    // Device pixels are user units only on a plain image target.
    cairo_surface_t* target = cairo_get_group_target(cr);
    if (cairo_surface_get_type(target) != CAIRO_SURFACE_TYPE_IMAGE)
        return false;
    double ox = 0, oy = 0, sx = 1, sy = 1;
    cairo_surface_get_device_offset(target, &ox, &oy);
    cairo_surface_get_device_scale(target, &sx, &sy);
    cairo_matrix_t ctm;
    cairo_get_matrix(cr, &ctm);
    if (ox != 0 || oy != 0 || sx != 1 || sy != 1 || !IsIdentity(ctm) || cairo_get_operator(cr) != CAIRO_OPERATOR_OVER)
        return false;
    const int width = cairo_image_surface_get_width(target), height = cairo_image_surface_get_height(target);
    const IntBox fill = Intersect(IntBox{minX, minY, maxX + 1, maxY + 1}, IntBox{0, 0, width, height});
    if (fill.Empty())
        return false;

    // The clip inside the fill's box, in whole pixels.
    thread_local std::vector<IntBox> rects;
    rects.clear();
    cairo_rectangle_list_t* list = cairo_copy_clip_rectangle_list(cr);
    const bool representable = list->status == CAIRO_STATUS_SUCCESS;
    if (representable) {
        for (int i = 0; i < list->num_rectangles; ++i) {
            const cairo_rectangle_t& r = list->rectangles[i];
            const IntBox b{long(r.x), long(r.y), long(r.x + r.width), long(r.y + r.height)};
            if (double(b.l) != r.x || double(b.t) != r.y || double(b.r) != r.x + r.width ||
                double(b.b) != r.y + r.height) {
                rects.clear();
                break;
            }
            const IntBox in = Intersect(b, fill);
            if (!in.Empty())
                rects.push_back(in);
        }
    }
    cairo_rectangle_list_destroy(list);
    if (rects.empty())
        return false;
    IntBox box = rects.front();
    for (const IntBox& r : rects)
        box = IntBox{std::min(box.l, r.l), std::min(box.t, r.t), std::max(box.r, r.r), std::max(box.b, r.b)};

    std::vector<int32_t>& key = c.key;
    key.clear();
    key.push_back(width);
    key.push_back(height);
    key.push_back(int32_t(rects.size()));
    for (const IntBox& r : rects)
        key.insert(key.end(), {int32_t(r.l), int32_t(r.t), int32_t(r.r), int32_t(r.b)});
    key.push_back(int32_t(n));
    for (size_t i = 0; i < n; ++i) {
        for (int k = 0; k < 3; ++k) {
            key.push_back(t[i].p[k].x);
            key.push_back(t[i].p[k].y);
            key.push_back(int32_t(t[i].rgb[k][0]) | int32_t(t[i].rgb[k][1]) << 8 | int32_t(t[i].rgb[k][2]) << 16);
        }
    }
    const uint64_t h = Hash(key);
    auto it = c.entries.find(h);
    if (it != c.entries.end() && it->second.key != key) {
        // Another mesh under the same hash: this one takes its place.
        c.pixels -= it->second.pixels;
        cairo_pattern_destroy(it->second.source);
        c.entries.erase(it);
        it = c.entries.end();
    }
    if (it == c.entries.end()) {
        const int64_t pixels = int64_t(box.r - box.l) * (box.b - box.t);
        if (pixels > kMaxEntryPixels)
            return false;
        cairo_pattern_t* source = Rasterize(c, t, n, minX, minY, maxX, maxY, rects, box);
        if (!source)
            return false;
        ++c.misses;
        Entry& e = c.entries[h];
        e.key = key;
        e.source = source;
        e.pixels = size_t(pixels);
        c.pixels += e.pixels;
        it = c.entries.find(h);
    } else {
        ++c.hits;
    }
    it->second.lastUse = ++c.tick;
    cairo_set_source(cr, it->second.source);
    cairo_rectangle(cr, double(minX), double(minY), double(maxX - minX) + 1, double(maxY - minY) + 1);
    cairo_fill(cr);
    c.Trim();
    return true;
}

MeshCacheStats GetMeshCacheStats()
{
    const Cache& c = TheCache();
    MeshCacheStats s;
    s.hits = c.hits;
    s.misses = c.misses;
    s.entries = c.entries.size();
    s.pixels = c.pixels;
    return s;
}

bool SetMeshCacheEnabled(bool on)
{
    Cache& c = TheCache();
    return std::exchange(c.enabled, on);
}

void ClearMeshCache()
{
    Cache& c = TheCache();
    c.Clear();
    c.DropScratch();
}

} // namespace gdi
