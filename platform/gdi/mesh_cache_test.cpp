/*
 * Checks that a mesh painted through the cache matches the same mesh filled directly, byte for
 * byte. Bands and Fan build the meshes, Fill pairs one with a mapping and clips, and Draw paints
 * it over a noise background and returns the surface's bytes. DrawUncached does the same with the
 * cache off, which gives the reference picture. The rasters and counters belong to the thread and
 * outlive a single drawing, so the tests clear the rasters first, compare differences between
 * counter readings, and restore the on/off setting.
 */
#include "platform/gdi/mesh_cache.h"

#include <gtest/gtest.h>

#include <cairo.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "platform/gdi/device_context.h"

namespace {

constexpr int kW = 400, kH = 300;

struct Mesh {
    std::vector<TRIVERTEX> v;
    std::vector<GRADIENT_TRIANGLE> t;
};

// TRIVERTEX has 16-bit channels, so an 8-bit value goes into the high byte: 255 becomes 65280.
TRIVERTEX Vertex(int x, int y, COLORREF c)
{
    return TRIVERTEX{x, y, uint16_t(GetRValue(c) << 8), uint16_t(GetGValue(c) << 8), uint16_t(GetBValue(c) << 8), 0};
}

// Bands of a linear blend over the quad a-b-c-d (a-d and b-c the edges the stops run
// along), as the drawing context builds them.
Mesh Bands(POINT a, POINT b, POINT c, POINT d, const std::vector<COLORREF>& colours)
{
    Mesh m;
    const size_t n = colours.size();
    auto at = [](POINT p, POINT q, double f) {
        return POINT{LONG(std::lround(p.x + (q.x - p.x) * f)), LONG(std::lround(p.y + (q.y - p.y) * f))};
    };
    // Neighbouring stops make one band with four vertices of its own, so n colours give n - 1
    // bands; fewer than two give an empty mesh and never reach the division. With three colours
    // between x 40 and x 360, the bands meet at f = 0.5, x = 200.
    for (size_t s = 0; s + 1 < n; ++s) {
        const double f0 = double(s) / (n - 1), f1 = double(s + 1) / (n - 1);
        const uint32_t base = uint32_t(m.v.size());
        for (auto [p, f, col] : {std::tuple{at(a, d, f0), f0, colours[s]}, std::tuple{at(b, c, f0), f0, colours[s]},
                                 std::tuple{at(b, c, f1), f1, colours[s + 1]},
                                 std::tuple{at(a, d, f1), f1, colours[s + 1]}})
            m.v.push_back(Vertex(p.x, p.y, col));
        // The corners were pushed in order around the band, so the two triangles share the
        // diagonal from base to base + 2.
        m.t.push_back({base, base + 1, base + 2});
        m.t.push_back({base, base + 2, base + 3});
    }
    return m;
}

// A radial blend: a fan of triangles from an ellipse's outline to a focus.
Mesh Fan(int cx, int cy, int rx, int ry, POINT focus, COLORREF edge, COLORREF centre, int segments)
{
    Mesh m;
    for (int i = 0; i < segments; ++i) {
        const double a = 6.283185307179586 * i / segments;
        m.v.push_back(Vertex(cx + int(std::lround(rx * std::cos(a))), cy + int(std::lround(ry * std::sin(a))), edge));
    }
    // The focus must follow the outline, because the triangles below refer to it by index
    // segments. The modulo closes the fan: with 24 segments the last triangle is 23, 0, 24.
    m.v.push_back(Vertex(focus.x, focus.y, centre));
    for (int i = 0; i < segments; ++i)
        m.t.push_back({uint32_t(i), uint32_t((i + 1) % segments), uint32_t(segments)});
    return m;
}

std::vector<RECT> Disc(int cx, int cy, int r)
{
    std::vector<RECT> rows;
    for (int y = -r; y < r; ++y) {
        // The half width is taken at the row's centre and cut to whole pixels, so the clip has no
        // partly covered pixels. For r = 60 the top row gives sqrt(3600 - 3540.25) = 7.7, so 7
        // pixels to either side.
        const int half = int(std::sqrt(double(r) * r - (y + 0.5) * (y + 0.5)));
        rows.push_back(RECT{cx - half, cy + y, cx + half, cy + y + 1});
    }
    return rows;
}

// The mesh is borrowed and must outlive the Fill; the clip lists are copies.
struct Fill {
    const Mesh* mesh;
    bool scaled;               // logical units mapped to device pixels by a flipping scale
    std::vector<RECT> region;  // the context's clip in device pixels (none when empty)
    std::vector<RECT> outer;   // the paint context's own clip (none when empty)
    bool window;               // drawn through a window's context over a paint context
};

// The target's bytes after the fill over a background of noise (the unused byte of each
// pixel included).
std::vector<uint8_t> Draw(const Fill& f)
{
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kW, kH);
    CDC image;
    gdi::WindowDC window(96);
    CDC* dc = &window;
    // The image context brings its own surface, so the one made above is dropped. Taking a
    // reference lets the end of the function release s the same way in both cases.
    if (!f.window) {
        cairo_surface_destroy(s);
        EXPECT_TRUE(image.CreateImageDC(kW, kH));
        dc = &image;
        s = cairo_surface_reference(cairo_get_target(image.GetCairo()));
    }
    cairo_surface_flush(s);
    uint8_t* data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    // The seed is fixed, so repeated drawings start from identical bytes and a difference can come
    // only from the fill.
    uint32_t seed = 12345;
    for (int i = 0; i < stride * kH; ++i) {
        seed = seed * 1664525u + 1013904223u;
        data[i] = uint8_t(seed >> 24);
    }
    cairo_surface_mark_dirty(s);
    cairo_t* cr = cairo_create(s);
    // The rectangles go into one path before a single clip call, which gives their union; clipping
    // to them one by one would intersect them. This clip lives on cr, so it reaches the drawing
    // only when the window context paints through cr.
    for (const RECT& r : f.outer)
        cairo_rectangle(cr, r.left, r.top, r.right - r.left, r.bottom - r.top);
    if (!f.outer.empty())
        cairo_clip(cr);
    if (f.window)
        window.BeginPaint(cr);
    if (f.scaled) {
        dc->SetMapMode(MM_ANISOTROPIC);
        dc->SetWindowExt(1000, 1000);
        dc->SetViewportExt(700, -900);
        dc->SetViewportOrg(-20, 280);
    }
    if (!f.region.empty()) {
        // Starts from an empty region so that CombineRgn has a valid destination to add the rows
        // to.
        CRgn all;
        all.CreateRectRgn(0, 0, 0, 0);
        for (const RECT& r : f.region) {
            CRgn row;
            row.CreateRectRgnIndirect(r);
            all.CombineRgn(&all, &row, RGN_OR);
        }
        dc->SelectClipRgn(&all);
    }
    // Works on a copy, as the same mesh is drawn many times. The mapping is x * 0.7 - 20 and 280 -
    // y * 0.9, inverted here. Rounding to whole logical units shifts a point by at most 0.35 pixel
    // across and 0.45 down, less than half a pixel: x = 40 becomes 86, which maps to 40.2.
    std::vector<TRIVERTEX> v = f.mesh->v;
    if (f.scaled)  // the same device box, given in logical units
        for (TRIVERTEX& p : v) {
            p.x = LONG(std::lround((p.x + 20) / 0.7));
            p.y = LONG(std::lround((280 - p.y) / 0.9));
        }
    EXPECT_TRUE(dc->GradientFill(v.data(), uint32_t(v.size()), f.mesh->t.data(), uint32_t(f.mesh->t.size()),
                                 GRADIENT_FILL_TRIANGLE));
    if (f.window)
        window.EndPaint();
    cairo_destroy(cr);
    cairo_surface_flush(s);
    // Copied while s still holds a reference, since data points into the surface's own memory.
    std::vector<uint8_t> bytes(data, data + size_t(stride) * kH);
    cairo_surface_destroy(s);
    return bytes;
}

size_t DifferingBytes(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
{
    // A size mismatch yields the largest count, so it can't pass for equal pictures.
    if (a.size() != b.size())
        return SIZE_MAX;
    size_t n = 0;
    for (size_t i = 0; i < a.size(); ++i)
        n += a[i] != b[i];
    return n;
}

// Restores the previous setting on scope exit, so settings nest: DrawUncached inside a test that
// turned the cache on leaves it on again.
struct CacheSetting {
    bool old;
    explicit CacheSetting(bool on) : old(gdi::SetMeshCacheEnabled(on)) {}
    ~CacheSetting() { gdi::SetMeshCacheEnabled(old); }
};

std::vector<uint8_t> DrawUncached(const Fill& f)
{
    // The cache returns before touching its counters when disabled, so reference drawings don't
    // disturb the hit and miss checks.
    CacheSetting off(false);
    return Draw(f);
}

TEST(GdiMeshCache, KeptRasterPaintsTheMeshsOwnPixels)
{
    // Large patches cut by a clip are rasterized in pieces that depend on the clip; small
    // ones and fans are not; some meshes reach past the target's edges.
    const Mesh bands = Bands({40, 30}, {40, 260}, {360, 260}, {360, 30}, {RGB(255, 0, 0), RGB(0, 255, 0), RGB(0, 0, 255)});
    const Mesh turned = Bands({60, 120}, {190, 10}, {350, 160}, {220, 290}, {RGB(250, 240, 10), RGB(20, 10, 200)});
    const Mesh fan = Fan(200, 150, 170, 110, {236, 171}, RGB(0, 40, 160), RGB(255, 255, 200), 24);
    const Mesh small = Bands({100, 100}, {100, 114}, {121, 114}, {121, 100}, {RGB(9, 99, 199), RGB(201, 3, 77)});
    const Mesh past = Bands({-70, -40}, {-70, 330}, {470, 330}, {470, -40}, {RGB(0, 0, 0), RGB(255, 255, 255)});
    const std::vector<RECT> none;
    const std::vector<RECT> half{{0, 0, 190, kH}};
    const std::vector<RECT> disc = Disc(205, 150, 95);
    const std::vector<RECT> outer{{30, 20, 150, 200}, {170, 60, 390, 280}};
    // Five meshes, two mappings, three regions and two outer clips give 60 fills. An outer clip
    // forces the window path, because only there does it take effect.
    std::vector<Fill> fills;
    for (const Mesh* m : {&bands, &turned, &fan, &small, &past})
        for (bool scaled : {false, true})
            for (const auto* region : {&none, &half, &disc})
                for (const auto* out : {&none, &outer})
                    fills.push_back(Fill{m, scaled, *region, *out, !out->empty() || scaled});
    CacheSetting on(true);
    for (size_t i = 0; i < fills.size(); ++i) {
        SCOPED_TRACE("fill " + std::to_string(i));
        const std::vector<uint8_t> direct = DrawUncached(fills[i]);
        // A scaled fill can land on the same device pixels as its unscaled twin and so share its
        // key; without clearing, the first cached drawing could be a hit. Clearing keeps the
        // counters, hence the differences below.
        gdi::ClearMeshCache();
        const gdi::MeshCacheStats s0 = gdi::GetMeshCacheStats();
        const std::vector<uint8_t> kept = Draw(fills[i]);
        const gdi::MeshCacheStats s1 = gdi::GetMeshCacheStats();
        const std::vector<uint8_t> again = Draw(fills[i]);
        const gdi::MeshCacheStats s2 = gdi::GetMeshCacheStats();
        // The first cached drawing rasterizes, keeps and composites; the second composites the
        // kept raster. Both must equal the direct fill.
        EXPECT_EQ(DifferingBytes(direct, kept), 0u);
        EXPECT_EQ(DifferingBytes(direct, again), 0u);
        EXPECT_EQ(s1.misses, s0.misses + 1);
        EXPECT_EQ(s2.hits, s1.hits + 1);
        EXPECT_EQ(s2.misses, s1.misses);
    }
    gdi::ClearMeshCache();
}

TEST(GdiMeshCache, KeyedByTheClipInsideTheMeshOnly)
{
    const Mesh fan = Fan(120, 110, 90, 70, {140, 120}, RGB(200, 0, 90), RGB(10, 230, 230), 18);
    const std::vector<RECT> disc = Disc(130, 110, 60);
    // The fan's box spans x 30 to 210 and y 40 to 180, so the far rectangle is dropped when the
    // clip is cut to it. Both clips then give the same key: one miss, then one hit.
    std::vector<RECT> discAndFar = disc;
    discAndFar.push_back(RECT{300, 220, 380, 290});  // away from the mesh's box
    std::vector<RECT> discCut = disc;
    // The last row is narrower than the middle ones, so the clip's bounding box stays the same and
    // only the rectangle list in the key tells the two clips apart.
    discCut.back().right -= 3;  // one pixel row of the disc shorter
    CacheSetting on(true);
    gdi::ClearMeshCache();
    const gdi::MeshCacheStats s0 = gdi::GetMeshCacheStats();
    const std::vector<uint8_t> first = Draw(Fill{&fan, false, disc, {}, false});
    const std::vector<uint8_t> far = Draw(Fill{&fan, false, discAndFar, {}, false});
    const gdi::MeshCacheStats s1 = gdi::GetMeshCacheStats();
    EXPECT_EQ(s1.misses, s0.misses + 1);
    EXPECT_EQ(s1.hits, s0.hits + 1);
    EXPECT_EQ(DifferingBytes(far, DrawUncached(Fill{&fan, false, discAndFar, {}, false})), 0u);
    EXPECT_EQ(DifferingBytes(first, DrawUncached(Fill{&fan, false, disc, {}, false})), 0u);
    const std::vector<uint8_t> cut = Draw(Fill{&fan, false, discCut, {}, false});
    EXPECT_EQ(gdi::GetMeshCacheStats().misses, s1.misses + 1);
    EXPECT_EQ(DifferingBytes(cut, DrawUncached(Fill{&fan, false, discCut, {}, false})), 0u);

    // A paint context that scales is filled directly.
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kW, kH);
    cairo_t* cr = cairo_create(s);
    cairo_scale(cr, 2, 2);
    gdi::WindowDC window(96);
    window.BeginPaint(cr);
    // The doubled scale makes the matrix differ from identity, so the cache declines before
    // counting and neither counter may move.
    const gdi::MeshCacheStats s2 = gdi::GetMeshCacheStats();
    EXPECT_TRUE(window.GradientFill(fan.v.data(), uint32_t(fan.v.size()), fan.t.data(), uint32_t(fan.t.size()),
                                    GRADIENT_FILL_TRIANGLE));
    const gdi::MeshCacheStats s3 = gdi::GetMeshCacheStats();
    EXPECT_EQ(s3.hits, s2.hits);
    EXPECT_EQ(s3.misses, s2.misses);
    window.EndPaint();
    cairo_destroy(cr);
    cairo_surface_destroy(s);
    gdi::ClearMeshCache();
}

} // namespace
