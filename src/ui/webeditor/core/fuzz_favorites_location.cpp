// What pages and the user's files hand the editor host: favourites JSON from a page,
// the favourites file read back, location events, map service lists, a case's diagram views (the views
// boxes' items) and a diagram's SVG asked whether it draws anything.
#include "src/ui/webeditor/core/editor_host_rules.h"

#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    const std::string input(reinterpret_cast<const char*>(bytes), size);
    // The file written for any page text reads back as a favourites list.
    const std::string xml = webeditor::SymbolFavoritesXml(input, "1.0");
    if (webeditor::SymbolFavoritesJson(xml).rfind("{\"favorites\":[", 0) != 0)
        __builtin_trap();
    (void)webeditor::SymbolFavoritesJson(input);
    if (const auto at = webeditor::ParsePageLocation(input)) {
        (void)webeditor::FixedText(at->latitude);
        (void)webeditor::PageLocationJson(at->latitude, at->longitude, at->description);
    }
    (void)webeditor::ParseMapServices(input);
    (void)webeditor::DiagramDrawsNothing(input);
    const auto views = webeditor::ViewsBoxItems(std::wstring(input.begin(), input.end()), L"Diagram");
    if (webeditor::ViewsBoxSelection(views, 1) >= int(std::max<size_t>(views.size(), 1)))
        __builtin_trap();
    return 0;
}
