// Feeds arbitrary pipe bytes through the framer and the dispatcher of a browser whose
// page "T"/"S" is registered; nothing is sent (the process is not running).
#include "platform/chromium/headless_chromium.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Chromium::HeadlessChromium browser;
    Chromium::PageHandlers h;
    size_t queries = 0;
    h.onQuery = [&](const std::string&) { ++queries; };
    h.resource = [](const std::string&, std::string& mime, std::string& body) {
        mime = "text/html";
        body = "<p>";
        return true;
    };
    browser.AddPageForTest("T", "S", h);
    Chromium::MessageFramer framer(1 << 16);
    framer.Feed(reinterpret_cast<const char*>(data), size, [&](std::string_view m) {
        browser.DispatchForTest(m);
        (void)Chromium::JsonQuote(m);
    });
    return 0;
}
