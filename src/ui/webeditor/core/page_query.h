#pragma once
// What the web editor's browser does with a page's query: the clipboard routes answered on
// the spot, dropped file names rewritten to the paths the drag brought, everything else
// handed to the editor's host window. Also the mapping between the program's page
// addresses and the scheme the embedded browser serves them under.
#include "src/rasterizer/bridge_clipboard.h"
#include "src/rasterizer/rasterizer_protocol.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace webeditor {

// The embedded browser serves the program's pages under this scheme, host "localhost".
inline constexpr const char* kPageScheme = "vistrel-page";

// "http://localhost/<rest>" as "vistrel-page://localhost/<rest>"; any other text unchanged.
std::string PageSchemeUrl(const std::string& programUrl);
// The reverse; empty for a URL of another scheme or host.
std::string ProgramUrlOfPageScheme(const std::string& schemeUrl);

// Rewrites the bare names of argument's "filenames" to the remembered full paths, paired by
// position; only when every element was rewritten. True when the argument was replaced.
bool ResolveDroppedFileNames(const std::vector<std::string>& remembered, Rasterizer::PageRequest& request);

class CPageQueryRouter {
public:
    using Answer = std::function<void(const std::string& text)>;
    using Post = std::function<void(std::unique_ptr<Rasterizer::PageRequest>)>;
    // Runs the clipboard read later, off the query's own call (the toolkit's clipboard
    // waits nest an event loop); null: read at once.
    using Defer = std::function<void(std::function<void()>)>;

    CPageQueryRouter(Rasterizer::IClipboard* clipboard, Post post, Defer defer = {})
        : clipboard_(clipboard), post_(std::move(post)), defer_(std::move(defer))
    {
    }

    // Every query is answered exactly once (possibly later, for the clipboard read).
    void OnQuery(const std::string& requestText, int browserId, const Answer& answer);
    // The full paths of the files of the last drag that entered the browser.
    void SetDraggedPaths(std::vector<std::string> paths) { dragged_ = std::move(paths); }
    // The rendering library's conversion of a legacy diagram; empty text when it fails.
    void SetLegacyConverter(std::function<std::string(const std::string&)> convert) { convert_ = std::move(convert); }

private:
    Rasterizer::IClipboard* clipboard_;
    Post post_;
    Defer defer_;
    std::vector<std::string> dragged_;
    std::function<std::string(const std::string&)> convert_;
};

} // namespace webeditor
