#pragma once
// The program's rasterizer: message context, client, browser host on headless Chromium,
// resource database and pool, started and shut down in the order the shell needs.
#include "src/rasterizer/chromium_rasterizer_host.h"
#include "src/rasterizer/editor_resource_db.h"
#include "src/rasterizer/rasterizer_pool.h"
#include "src/rasterizer/rasterizer_proxy.h"

#include <memory>
#include <string>

namespace Rasterizer {

struct RasterizerServiceConfig {
    std::string systemFolder;                          // holds the resource database
    std::string resourceDb = "editor_resource_prod.db";
    std::string proxySetting = "System";
    std::string locale;                                // the user's locale, for the browsers
    int logSeverity = 2;
    int firstReplyMs = 10000;                          // Chromium's first answer
    std::string cefLogPath;                            // "<log stem>_cef.log"; empty: none
    std::string createOptions;                         // empty: BuildRasterizerOptions
    std::string properties;                            // sent with setProperties when not empty
    CSvgRasterizerProxy::Sink exceptionSink, statusSink;
    CBusyPump* waitPump = nullptr;                     // the client's round hook while it waits
};

class RasterizerService {
public:
    RasterizerService();
    ~RasterizerService();
    RasterizerService(const RasterizerService&) = delete;
    RasterizerService& operator=(const RasterizerService&) = delete;

    // Context, client, database, pool (server thread, handshake) and properties. False with
    // an error text only when the database cannot be opened (no pool then); a pool that
    // cannot start logs why and leaves browsers that never report ready. The client exists
    // in every case.
    bool Start(const RasterizerServiceConfig& config, std::string& error);
    CSvgRasterizerProxy& Proxy() { return *proxy_; }
    // The exit: browsers ended (a start in progress included), readiness wait, "close",
    // wait for "closing", pool thread joined, Chromium reaped, context last.
    void Shutdown(int readyTimeoutMs = 30000);

private:
    std::unique_ptr<zmq::context_t> context_;
    std::unique_ptr<CSvgRasterizerProxy> proxy_;
    std::unique_ptr<EditorResourceDb> db_;
    std::unique_ptr<ChromiumRasterizerHost> host_;
    std::unique_ptr<CSvgRasterizerPool> pool_;
};

} // namespace Rasterizer
