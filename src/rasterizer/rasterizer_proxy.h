#pragma once
// Client side of the rasterizer service, used synchronously on the user-interface thread.
#include "src/rasterizer/rasterizer_protocol.h"

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <zmq.hpp>

namespace Rasterizer {

// Called every 50 ms while a caller waits for a reply, so timer-driven screen updates keep
// running; the readiness and closing waits do not call it.
class CBusyPump {
public:
    virtual ~CBusyPump() = default;
    virtual void Round() = 0;
};

struct RasterizerReply {
    std::chrono::steady_clock::time_point received;
    std::string kind, requestId, text, extra;
    // The Base64 text itself, as bytes to write.
    const std::string& TextAsUtf8() const { return text; }
};

class CSvgRasterizerProxy {
public:
    using Sink = std::function<void(const std::string&)>;
    using Progress = std::function<void()>;

    CSvgRasterizerProxy();
    ~CSvgRasterizerProxy();
    CSvgRasterizerProxy(const CSvgRasterizerProxy&) = delete;
    CSvgRasterizerProxy& operator=(const CSvgRasterizerProxy&) = delete;

    void SetSinks(Sink exceptionSink, Sink statusSink);
    void SetBusyPump(CBusyPump* pump) { pump_ = pump; }
    CBusyPump* GetBusyPump() const { return pump_; }

    int BindSockets(zmq::context_t& context, const std::string& requestEndpoint, const std::string& replyEndpoint);
    int Handshake(int timeoutMs = 30000);
    // 0 at once after one success; 20 at once once "rasterizerInitFailed" was seen.
    int WaitForBrowsersReady(int timeoutMs = 30000);
    int WaitForClosing(int timeoutMs = 30000);
    // The exit sequence: readiness, "close", wait for "closing", sockets closed.
    int Close(int readyTimeoutMs = 30000, int closingTimeoutMs = 30000);
    bool HasSockets() const { return requestSocket_ != nullptr; }
    bool InitFailed() const { return initFailed_; }
    int ReadyCount() const { return readyCount_; }
    // Reads every pending reply (status texts, readiness, results) without waiting.
    void Pump() { PumpReplies(); }

    void setProperties(const std::string& json);
    static std::string NewRequestId();
    int requestRasterize(const std::string& requestId, const std::string& svg, const std::string& options);
    int getImage(const std::string& requestId, std::vector<uint8_t>& bytes, std::string& extra, std::string& error);
    int waitForImage(const std::string& requestId, std::vector<uint8_t>& bytes, std::string& extra,
                     std::string& error, const Progress& progress, int timeoutMs);
    int diagramRasterize(const std::string& svg, const std::string& outputPath, const std::string& options,
                         std::string& extra, std::string& error, const Progress& progress, int timeoutMs);

    static std::string BuildPngRequest(const std::string& context, bool includeAttachments,
                                       bool includeFieldMeasurements, int width, int height, int margin,
                                       const std::string& uom, int resolutionPixels, int viewKey);
    static std::string BuildExportRequest(const std::string& context, bool includeAttachments,
                                          bool includeFieldMeasurements, int width, int height, int margin,
                                          const std::string& uom, int resolutionPixels, const std::string& format,
                                          int viewKey);
    static std::string BuildScaledRequest(const std::string& context, bool includeAttachments,
                                          bool includeFieldMeasurements, double width, double height, double margin,
                                          const std::string& uom, int resolutionPixels,
                                          const std::string& resolutionUnit, int viewKey);
    static std::string BuildRasterizerOptions();

    static int WriteOutputFile(const std::string& path, const uint8_t* data, size_t size, std::string& error);

    size_t PendingCount() const { return pending_.size(); }
    // Ages every pending entry (tests of the purge).
    void AgePendingForTest(std::chrono::seconds by);

private:
    void PumpReplies();
    void PurgeStale();
    void StoreReply(const std::string& id, std::unique_ptr<RasterizerReply> reply);
    int TakeReply(const std::string& id, std::unique_ptr<RasterizerReply>& reply);
    int WaitForReply(const std::string& id, const Progress& progress, int timeoutMs,
                     std::unique_ptr<RasterizerReply>& reply);
    int WriteResult(const std::string& outputPath, const std::string& options, const RasterizerReply& reply,
                    std::string& error);
    // Waits up to ms for the reply socket.
    void Sleep(int ms);
    void Send(std::string_view kind, std::string_view id = {}, std::string_view body = {});
    void LogStatus(const std::string& text);

    std::unique_ptr<zmq::socket_t> requestSocket_, replySocket_;
    Sink exceptionSink_, statusSink_;
    bool verbose_ = false;
    std::map<std::string, std::unique_ptr<RasterizerReply>> pending_;
    std::chrono::steady_clock::time_point lastPurge_;
    int readyCount_ = 0;
    bool initFailed_ = false;
    CBusyPump* pump_ = nullptr;
};

} // namespace Rasterizer
