#pragma once
// Map tiles for the editor page: the page asks its own host for a tile of a map source
// ("no-server/map/tile?source=<name>&layer=<n>&z=<z>&x=<x>&y=<y>"); the host finds the
// source in the user's map configuration, builds the service's address (parameters
// encoded, http and https only), fetches it with a bounded answer and hands the page
// the picture, or {"error": text} naming the tile and what went wrong.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace webeditor {

// The route of the page's tile requests, after the host.
inline constexpr std::string_view kMapTileRoute = "no-server/map/tile";
// The largest tile answer taken; a longer one is an error.
inline constexpr size_t kMaxTileBytes = size_t(4) << 20;
// Zoom levels a source without its own limit serves.
inline constexpr int kMaxTileZoom = 22;

struct TileRequest {
    std::string source;  // a map source's name in the configuration
    int layer = 0;       // which of a custom source's addresses
    int z = 0;
    long long x = 0, y = 0;
};

// The request of a program URL ("http://localhost/no-server/map/tile?..."); nullopt
// for another route or a query without a source and whole numbers z, x, y.
std::optional<TileRequest> ParseTileRequest(const std::string& url);

// The tile's address from the editor's user settings JSON (its
// "userSettings/gisConfiguration/mapSources"), or an error text.
struct TileTarget {
    std::string url;
    std::string error;
    // [MapSettings] ProxyServer: "System" (the environment's proxy), empty or "Disabled"
    // (none, any case), else the proxy to use.
    std::string proxy = "System";
};
TileTarget MapTileTarget(const TileRequest& request, const std::string& userSettingsJson);

// Text with every byte but RFC 3986's unreserved ones as %XX.
std::string PercentEncode(std::string_view text);
// "image/png" or "image/jpeg" by the bytes' signature; empty for anything else.
std::string TileImageType(std::string_view bytes);
// {"error": text} as the page reads it.
std::string TileErrorJson(const std::string& text);

// What the page gets for a tile: a picture, or the error JSON (mime application/json).
struct TileAnswer {
    std::string mime;
    std::string body;
};
// Fetches target (on any thread): status 200 and a PNG or JPEG of at most kMaxTileBytes
// within timeoutSeconds, else the error answer naming the tile.
TileAnswer FetchMapTile(const TileRequest& request, const TileTarget& target, long timeoutSeconds = 20);

} // namespace webeditor
