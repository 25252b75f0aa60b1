#pragma once
// Triangle meshes filled on image targets, kept rasterized per thread: a mesh filled
// again at the same device pixels, colours and clip is copied from its kept raster
// instead of being rasterized afresh. The copy is the very raster cairo makes for that
// fill, so the pixels are the same either way.
#include <cstddef>
#include <cstdint>

namespace gdi {

struct MeshCacheStats {
    uint64_t hits = 0;
    uint64_t misses = 0;  // rasterized and kept
    size_t entries = 0;
    size_t pixels = 0;    // kept in all entries
};

// This thread's figures.
MeshCacheStats GetMeshCacheStats();
// Turns the cache on or off for this thread (on by default); returns the old setting.
bool SetMeshCacheEnabled(bool on);
// Drops this thread's kept rasters.
void ClearMeshCache();

} // namespace gdi
