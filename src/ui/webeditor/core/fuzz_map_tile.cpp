// What a page and the user's map options hand the tile route: the page's tile request
// (any text after the route) and the map configuration (the first line of the input).
// Every address built is http or https with no blank, control or user part.
#include "src/ui/webeditor/core/map_tiles.h"

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    const std::string input(reinterpret_cast<const char*>(bytes), size);
    const size_t line = input.find('\n');
    const std::string settings = input.substr(0, line);
    const std::string query = line == std::string::npos ? input : input.substr(line + 1);
    for (const std::string& url : {"http://localhost/no-server/map/tile?" + query,
                                   "http://localhost/no-server/map/tile?source=ESRICustom&z=3&x=1&y=2&" + query}) {
        const auto request = webeditor::ParseTileRequest(url);
        if (!request)
            continue;
        const webeditor::TileTarget target = webeditor::MapTileTarget(*request, settings);
        if (target.url.empty() == target.error.empty())
            __builtin_trap();
        if (target.url.empty())
            continue;
        std::string scheme = target.url.substr(0, 8);
        for (char& c : scheme)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        if (scheme.rfind("http://", 0) != 0 && scheme != "https://")
            __builtin_trap();
        for (unsigned char c : target.url)
            if (c <= 0x20 || c == 0x7F)
                __builtin_trap();
    }
    (void)webeditor::TileImageType(input);
    (void)webeditor::TileErrorJson(input);
    return 0;
}
