// Page queries as a page could send them: routes, clipboard payloads, dropped names and
// page-scheme addresses. The first line is the dragged paths (tab-separated), the rest the
// query text.
#include "src/ui/webeditor/core/page_query.h"

#include <cstddef>
#include <cstdint>
#include <map>

namespace {
// Holds each format's bytes in memory, so what one query stores can be read back by the next. Open
// always succeeds, so a clipboard that is busy does not occur here.
struct FuzzClipboard : Rasterizer::IClipboard {
    std::map<Rasterizer::ClipboardFormat, std::vector<uint8_t>> data;
    bool Open() override { return true; }
    void Close() override {}
    bool IsFormatAvailable(Rasterizer::ClipboardFormat f) override { return data.count(f) != 0; }
    bool GetData(Rasterizer::ClipboardFormat f, std::vector<uint8_t>& out) override
    {
        // An absent format returns false and leaves out as the caller passed it.
        auto it = data.find(f);
        if (it == data.end())
            return false;
        out = it->second;
        return true;
    }
    void Empty() override { data.clear(); }
    bool SetData(Rasterizer::ClipboardFormat f, std::vector<uint8_t> d) override
    {
        data[f] = std::move(d);
        return true;
    }
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    const std::string input(reinterpret_cast<const char*>(bytes), size);
    const size_t eol = input.find('\n');
    // Input without a newline is all query text, with no dragged paths.
    const std::string first = eol == std::string::npos ? std::string() : input.substr(0, eol);
    const std::string query = eol == std::string::npos ? input : input.substr(eol + 1);
    std::vector<std::string> dragged;
    // An empty first line adds no path, while "a\t" adds "a" and then an empty path, because at
    // may equal the line's length.
    for (size_t at = 0; at <= first.size() && !first.empty();) {
        const size_t tab = first.find('\t', at);
        dragged.push_back(first.substr(at, tab == std::string::npos ? std::string::npos : tab - at));
        if (tab == std::string::npos)
            break;
        at = tab + 1;
    }
    FuzzClipboard clipboard;
    int posted = 0;
    webeditor::CPageQueryRouter router(&clipboard, [&](std::unique_ptr<Rasterizer::PageRequest>) { ++posted; });
    router.SetDraggedPaths(dragged);
    router.SetLegacyConverter([](const std::string& v) { return v; });
    int answers = 0;
    router.OnQuery(query, 1, [&](const std::string&) { ++answers; });
    // What was written is read back the way the page asks for it.
    router.OnQuery(R"({"action":"clipboard-get-content"})", 1, [&](const std::string&) { ++answers; });
    // Both calls must have answered by the time they return, since the count is read right here;
    // any total other than two stops the run.
    if (answers != 2)
        __builtin_trap();
    // A query that converts to a program URL must convert back to exactly the same text; an empty
    // result means it was not convertible and is not checked.
    const std::string url = webeditor::ProgramUrlOfPageScheme(query);
    if (!url.empty() && webeditor::PageSchemeUrl(url) != query)
        __builtin_trap();
    return 0;
}
