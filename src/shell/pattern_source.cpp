/*
 * Registers a callback that supplies pattern rows by resource id, decoding a bitmap on its first
 * use and copying from the cache afterwards.
 */
#include "shell/pattern_source.h"

#include <array>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

#include "platform/resources/dib.h"
#include "platform/resources/resource_library.h"
#include "shapes/drawing_context.h"

void InstallResourcePatternSource()
{
    struct Cache {
        std::mutex lock;
        std::map<uint32_t, std::array<uint8_t, 8>> tiles;
    };
    // Shared ownership keeps the cache alive with the callback and lets the lambda be copied,
    // which a mutex held by value would prevent.
    auto cache = std::make_shared<Cache>();
    CGdiCacheBrush::SetPatternSource([cache](uint32_t id, uint8_t rows[8]) {
        std::lock_guard guard(cache->lock);
        auto it = cache->tiles.find(id);
        if (it == cache->tiles.end()) {
            const ResourceLibrary* lib = ResourceLibrary::Current();
            std::optional<Dib> dib = lib ? Dib::Decode(lib->LoadBitmap(id)) : std::nullopt;
            std::array<uint8_t, 8> tile{};
            // Failures aren't cached, so a later request tries again.
            if (!dib || !PatternRows(*dib, tile.data()))
                return false;
            it = cache->tiles.emplace(id, tile).first;
        }
        std::memcpy(rows, it->second.data(), 8);
        return true;
    });
}
