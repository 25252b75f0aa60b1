#include "src/rasterizer/rasterizer_service.h"

#include "src/core/log.h"

namespace Rasterizer {

RasterizerService::RasterizerService() = default;

RasterizerService::~RasterizerService()
{
    Shutdown(0);
}

bool RasterizerService::Start(const RasterizerServiceConfig& config, std::string& error)
{
    context_ = std::make_unique<zmq::context_t>(1, 1023);
    proxy_ = std::make_unique<CSvgRasterizerProxy>();
    proxy_->SetSinks(config.exceptionSink, config.statusSink);
    proxy_->SetBusyPump(config.waitPump);
    db_ = std::make_unique<EditorResourceDb>();
    const std::string path = config.systemFolder + "/" + config.resourceDb;
    if (!db_->Open(path, error))
        return false;
    Chromium::HeadlessChromium::Options options;
    options.proxySetting = config.proxySetting;
    options.locale = config.locale;
    options.logSeverity = config.logSeverity;
    options.logPath = config.cefLogPath;
    options.firstReplyMs = config.firstReplyMs;
    options.onCommandLine = [](const std::string& initial, const std::string& modified) {
        LOG_INF("Initial Command Line: " + initial);
        LOG_INF("Modified Command Line: " + modified);
    };
    host_ = std::make_unique<ChromiumRasterizerHost>(
        options, [db = db_.get()](const std::string& url, std::string& mime, std::string& body) {
            return db->ServeUrl(url, mime, body);
        });
    pool_ = std::make_unique<CSvgRasterizerPool>(
        *context_, *host_, config.createOptions.empty() ? CSvgRasterizerProxy::BuildRasterizerOptions() : config.createOptions, 2);
    host_->SetPool(pool_.get());
    pool_->StartThread();
    int rc = pool_->WaitForThreadStart(7500, error);
    if (rc != kOk) {
        LOG_ERR("Rasterizer pool create error: " + GetRasterizerErrorText(rc) + "; " + error);
    } else if ((rc = proxy_->BindSockets(*context_, kRequestEndpoint, kReplyEndpoint)) == kOk) {
        if ((rc = proxy_->Handshake()) != kOk)
            LOG_ERR("Rasterizer pool socket init error: " + GetRasterizerErrorText(rc));
    }
    // The pool's failures are logged here; its browsers then never report ready, which
    // whoever waits for them reports.
    error.clear();
    if (rc != kOk)
        return true;
    if (!config.properties.empty())
        proxy_->setProperties(config.properties);
    return true;
}

void RasterizerService::Shutdown(int readyTimeoutMs)
{
    // The browsers end first, whatever state they are in: the readiness wait, "close" and
    // "closing" that follow then take no longer than the messages do.
    if (host_)
        host_->Abandon();
    if (proxy_ && proxy_->HasSockets())
        proxy_->Close(readyTimeoutMs);
    if (pool_)
        pool_->Join();  // ends after "close", or by itself when its start failed
    if (host_) {
        LOG_INF("Initiating CEF Shutdown");
        host_->Stop();
        LOG_INF("Completed CEF Shutdown");
    }
    pool_.reset();
    host_.reset();
    proxy_.reset();
    db_.reset();
    context_.reset();  // last: every socket is closed by now
}

} // namespace Rasterizer
