/*
 * Publishes rasterizer requests on one ZeroMQ socket, reads replies from another and turns an
 * image reply into bytes or a file. BindSockets comes first, then Handshake, then requests.
 * requestRasterize puts a placeholder into pending_, PumpReplies replaces it when the reply with
 * that id arrives, and TakeReply hands the reply over and removes the entry. getImage looks once;
 * waitForImage and diagramRasterize repeat the look until a deadline. Nothing here locks, so the
 * sockets and pending_ must be used by one thread at a time.
 */
#include "src/rasterizer/rasterizer_proxy.h"

#include "src/core/log.h"
#include "src/core/rasterizer_requests.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>

namespace Rasterizer {

namespace {

using Clock = std::chrono::steady_clock;
using Writer = rapidjson::Writer<rapidjson::StringBuffer>;

// The absolute, normalised form of the text; a file of that name need not exist.
std::string FullPath(const std::string& path)
{
    // Used for log texts only. With /work as the current directory, "out/../a.png" becomes
    // "/work/a.png"; symbolic links are not resolved. An empty path, one over 4096 bytes or one
    // that fails to resolve comes back as given.
    if (path.empty() || path.size() > 4096)
        return path;
    std::error_code ec;
    const std::filesystem::path full = std::filesystem::absolute(path, ec);
    if (ec)
        return path;
    const std::string text = full.lexically_normal().string();
    return text.size() <= 4096 ? text : path;
}

std::string ReadStringMember(const std::string& json, const char* name)
{
    rapidjson::Document d;
    d.Parse(json.data(), json.size());
    if (d.HasParseError() || !d.IsObject())
        return {};
    auto it = d.FindMember(name);
    if (it == d.MemberEnd() || !it->value.IsString())
        return {};
    return std::string(it->value.GetString(), it->value.GetStringLength());
}

} // namespace

CSvgRasterizerProxy::CSvgRasterizerProxy() : lastPurge_(Clock::now()) {}

CSvgRasterizerProxy::~CSvgRasterizerProxy() = default;

void CSvgRasterizerProxy::SetSinks(Sink exceptionSink, Sink statusSink)
{
    exceptionSink_ = std::move(exceptionSink);
    statusSink_ = std::move(statusSink);
}

void CSvgRasterizerProxy::LogStatus(const std::string& text)
{
    if (statusSink_ && !text.empty())
        statusSink_(text);
}

int CSvgRasterizerProxy::BindSockets(zmq::context_t& context, const std::string& requestEndpoint,
                                     const std::string& replyEndpoint)
{
    // The old pair goes first and the members are set only after every step worked, so a failure
    // leaves the proxy with no sockets rather than half a pair.
    requestSocket_.reset();
    replySocket_.reset();
    auto req = std::make_unique<zmq::socket_t>(context, zmq::socket_type::pub);
    auto rep = std::make_unique<zmq::socket_t>(context, zmq::socket_type::sub);
    try {
        req->bind(requestEndpoint);
        rep->connect(replyEndpoint);
        LogStatus("Client request socket bound: " + requestEndpoint);
        LogStatus("Client reply socket bound: " + replyEndpoint);
        // A SUB socket delivers nothing until it subscribes; the empty prefix matches every
        // message.
        rep->set(zmq::sockopt::subscribe, "");
        req->set(zmq::sockopt::linger, kLingerMs);
        rep->set(zmq::sockopt::linger, kLingerMs);
    } catch (const zmq::error_t& e) {
        LOG_ERR(std::string("Rasterizer client sockets: ") + e.what());
        return kSocketInitError;
    }
    requestSocket_ = std::move(req);
    replySocket_ = std::move(rep);
    return kOk;
}

void CSvgRasterizerProxy::Send(std::string_view kind, std::string_view id, std::string_view body)
{
    if (requestSocket_)
        SendMessage(*requestSocket_, {kind, id, body});
}

void CSvgRasterizerProxy::Sleep(int ms)
{
    // Polling the reply socket makes this a sleep that an arriving reply ends early. Without a
    // reply socket it returns at once.
    if (ms > 0 && replySocket_) {
        zmq::pollitem_t item{replySocket_->handle(), 0, ZMQ_POLLIN, 0};
        zmq::poll(&item, 1, std::chrono::milliseconds(ms));
    }
}

// A PUB socket discards what it sends while nobody is subscribed, so the config is sent again on
// each pass until "socketsReady" comes back; only then is "ready" sent. Other messages read
// meanwhile are discarded. A timeout of 0 still sends and looks at least once.
int CSvgRasterizerProxy::Handshake(int timeoutMs)
{
    if (!requestSocket_ || !replySocket_)
        return kSocketInitError;
    rapidjson::StringBuffer sb;
    Writer w(sb);
    w.StartObject();
    w.Key("heartbeatMs");
    w.Int(0);
    w.Key("verbose");
    w.Bool(verbose_);
    w.EndObject();
    const std::string config(sb.GetString(), sb.GetSize());
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    Message m;
    for (;;) {
        Send("config", {}, config);
        bool dropped = false;
        if (ReceiveMessage(*replySocket_, 4, m, &dropped)) {
            if (m.kind() == "socketsReady") {
                Send("ready");
                return kOk;
            }
            continue;
        }
        if (dropped)
            continue;
        if (Clock::now() >= deadline)
            return kTimeout;
        zmq::pollitem_t item{replySocket_->handle(), 0, ZMQ_POLLIN, 0};
        zmq::poll(&item, 1, std::chrono::milliseconds(50));
    }
}

// Readiness and failure are remembered across calls and checked before the socket, so once either
// is known the answer comes without waiting. Only PumpReplies stores images, so an image reply
// read here is lost: wait for readiness before making requests.
int CSvgRasterizerProxy::WaitForBrowsersReady(int timeoutMs)
{
    if (readyCount_ > 0)
        return kOk;
    if (initFailed_)
        return kBrowserInitError;
    if (!replySocket_)
        return kSocketInitError;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    Message m;
    for (;;) {
        bool dropped = false;
        // The "|| dropped" keeps draining past an ill-formed message, for which ReceiveMessage
        // returns false although more may be queued.
        while (ReceiveMessage(*replySocket_, 4, m, &dropped) || dropped) {
            if (dropped)
                continue;
            if (m.kind() == "rasterizerReady") {
                LogStatus("Rasterizer instance is online");
                ++readyCount_;
                return kOk;
            }
            if (m.kind() == "rasterizerInitFailed") {
                LogStatus("Rasterizer browser init failed");
                initFailed_ = true;
                return kBrowserInitError;
            }
            if (m.kind() == "status")
                LogStatus(m.parts[2]);
        }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            return kTimeout;
        Sleep(int(std::min<long long>(left, 50)));
    }
}

// Everything read before "closing" is discarded, images included, so replies still wanted must be
// taken before Close.
int CSvgRasterizerProxy::WaitForClosing(int timeoutMs)
{
    if (!replySocket_)
        return kSocketInitError;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    Message m;
    for (;;) {
        bool dropped = false;
        while (ReceiveMessage(*replySocket_, 4, m, &dropped) || dropped)
            if (!dropped && m.kind() == "closing")
                return kOk;
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            return kTimeout;
        Sleep(int(std::min<long long>(left, 50)));
    }
}

int CSvgRasterizerProxy::Close(int readyTimeoutMs, int closingTimeoutMs)
{
    if (!replySocket_ && !requestSocket_)
        return kSocketInitError;
    // The result is ignored: "close" goes out even after a failed start or a timeout, so the call
    // can last for both timeouts together.
    WaitForBrowsersReady(readyTimeoutMs);
    int rc = kOk;
    if (requestSocket_) {
        Send("close");
        rc = WaitForClosing(closingTimeoutMs);
        requestSocket_.reset();
    }
    replySocket_.reset();
    return rc;
}

void CSvgRasterizerProxy::setProperties(const std::string& json)
{
    Send("setProperties", {}, json);
}

// Sixteen random bytes as a version 4 UUID: 32 hex digits with hyphens before bytes 4, 6, 8 and 10
// make 36 characters. std::random_device may throw; the id is then empty, which requestRasterize
// refuses.
std::string CSvgRasterizerProxy::NewRequestId()
{
    try {
        std::random_device rd;
        uint8_t b[16];
        for (int i = 0; i < 16; i += 4) {
            uint32_t v = rd();
            std::memcpy(b + i, &v, 4);
        }
        // The upper half of byte 6 is the version and the top two bits of byte 8 the variant: 0xC7
        // becomes 0x47, 0xFF becomes 0xBF.
        b[6] = uint8_t((b[6] & 0x0f) | 0x40);
        b[8] = uint8_t((b[8] & 0x3f) | 0x80);
        static const char* hex = "0123456789abcdef";
        std::string s;
        for (int i = 0; i < 16; ++i) {
            if (i == 4 || i == 6 || i == 8 || i == 10)
                s += '-';
            s += hex[b[i] >> 4];
            s += hex[b[i] & 15];
        }
        return s;
    } catch (const std::exception&) {
        return {};
    }
}

// With nothing pending there was nothing to purge, so the 300 seconds count anew from the first
// entry. An entry with the same id, placeholder or earlier reply, is replaced.
void CSvgRasterizerProxy::StoreReply(const std::string& id, std::unique_ptr<RasterizerReply> reply)
{
    if (pending_.empty())
        lastPurge_ = Clock::now();
    pending_[id] = std::move(reply);
}

// Drops entries older than 300 seconds, such as replies never collected, but scans at most once in
// 300 seconds, so an entry can outlive its limit until the next scan. Only requestRasterize calls
// it: without new requests nothing expires.
void CSvgRasterizerProxy::PurgeStale()
{
    const auto now = Clock::now();
    if (now - lastPurge_ < std::chrono::seconds(300))
        return;
    lastPurge_ = now;
    for (auto it = pending_.begin(); it != pending_.end();) {
        if (!it->second || now - it->second->received > std::chrono::seconds(300))
            it = pending_.erase(it);
        else
            ++it;
    }
}

void CSvgRasterizerProxy::AgePendingForTest(std::chrono::seconds by)
{
    lastPurge_ -= by;
    for (auto& [id, r] : pending_)
        if (r)
            r->received -= by;
}

int CSvgRasterizerProxy::requestRasterize(const std::string& requestId, const std::string& svg,
                                          const std::string& options)
{
    rapidjson::Document d;
    d.Parse(options.data(), options.size());
    if (d.HasParseError() || !d.IsObject())
        return kJsonParseError;
    if (requestId.empty())
        return kRasterizerError;
    PurgeStale();
    // The placeholder lets TakeReply tell a request still waiting from an unknown id. It has to be
    // in place before PumpReplies runs below, or it would overwrite a reply that had just come in.
    auto placeholder = std::make_unique<RasterizerReply>();
    placeholder->received = Clock::now();
    StoreReply(requestId, std::move(placeholder));
    auto& a = d.GetAllocator();
    // AddMember does not replace an existing name, so the caller's own "data" and "requestId" go
    // first; otherwise the object would carry the name twice.
    d.RemoveMember("data");
    d.RemoveMember("requestId");
    d.AddMember("data", rapidjson::Value(svg.data(), rapidjson::SizeType(svg.size()), a), a);
    d.AddMember("requestId", rapidjson::Value(requestId.data(), rapidjson::SizeType(requestId.size()), a), a);
    rapidjson::StringBuffer sb;
    Writer w(sb);
    d.Accept(w);
    Send("diagramRasterize", requestId, std::string_view(sb.GetString(), sb.GetSize()));
    PumpReplies();
    return kOk;
}

// Reads everything pending without waiting and sorts it by kind: results go to pending_, whether
// or not their id was asked for, status texts to the sink, and readiness and failure into the
// state that WaitForBrowsersReady consults.
void CSvgRasterizerProxy::PumpReplies()
{
    if (!replySocket_)
        return;
    Message m;
    bool dropped = false;
    while (ReceiveMessage(*replySocket_, 4, m, &dropped) || dropped) {
        if (dropped) {
            LOG_WRN("Rasterizer reply with ill-formed text dropped");
            continue;
        }
        const std::string& kind = m.kind();
        if (kind == "diagramImage" || kind == "diagramSvg" || kind == "exception") {
            if (kind == "exception" && !m.parts[2].empty() && exceptionSink_)
                exceptionSink_(m.parts[2]);
            auto r = std::make_unique<RasterizerReply>();
            r->received = Clock::now();
            r->kind = kind;
            r->requestId = m.parts[1];
            r->text = std::move(m.parts[2]);
            r->extra = std::move(m.parts[3]);
            // The id is copied first because the order in which call arguments are evaluated is
            // unspecified: r could already be moved from when r->requestId is read.
            const std::string id = r->requestId;
            StoreReply(id, std::move(r));
        } else if (kind == "rasterizerInitFailed") {
            initFailed_ = true;
            LogStatus("Rasterizer browser init error");
        } else if (kind == "status") {
            LogStatus(m.parts[2]);
        } else if (kind == "rasterizerReady") {
            LogStatus("Rasterizer instance is online");
            ++readyCount_;
        }
    }
}

// Hands over ownership and removes the entry, so a reply can be taken once. An exception reply
// gives kRasterizerError and fills reply, while an unknown id gives the same code and leaves reply
// as it was.
int CSvgRasterizerProxy::TakeReply(const std::string& id, std::unique_ptr<RasterizerReply>& reply)
{
    PumpReplies();
    auto it = pending_.find(id);
    if (it == pending_.end())
        return kRasterizerError;
    // Nothing gives the placeholder a kind, and a "diagramSvg" reply does not count as a result
    // here, so both stay pending and read as not ready.
    if (!it->second || (it->second->kind != "diagramImage" && it->second->kind != "exception"))
        return kNotReady;
    reply = std::move(it->second);
    pending_.erase(it);
    return reply->kind == "diagramImage" ? kOk : kRasterizerError;
}

// Alternates short waits with TakeReply, so progress and pump_ get their turn about every 50 ms
// while a reply is outstanding. On a timeout the entry stays in pending_, and getImage can still
// fetch a late reply under the same id. A timeout of 0 skips even the first look.
int CSvgRasterizerProxy::WaitForReply(const std::string& id, const Progress& progress, int timeoutMs,
                                      std::unique_ptr<RasterizerReply>& reply)
{
    const auto start = Clock::now();
    const auto deadline = start + std::chrono::milliseconds(timeoutMs);
    auto lastRound = start;
    // A reply may already be there: look before the first wait.
    int rc = timeoutMs > 0 ? TakeReply(id, reply) : kNotReady;
    while (rc == kNotReady) {
        const auto now = Clock::now();
        if (now >= deadline)
            return kTimeout;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count();
        // What is left of the current 50 ms round: with 30 ms gone and a second to the deadline
        // the wait is 20 ms, so messages that wake the poll early do not postpone the next
        // progress call.
        const auto toRound = 50 - std::chrono::duration_cast<std::chrono::milliseconds>(now - lastRound).count();
        const int wait = int(std::max<long long>(0, std::min<long long>({left, toRound, 50})));
        Sleep(wait);
        if (Clock::now() - lastRound >= std::chrono::milliseconds(50)) {
            if (progress)
                progress();
            // The due timers run (screen updates go on); nothing else is dispatched.
            if (pump_)
                pump_->Round();
            lastRound = Clock::now();
        }
        rc = TakeReply(id, reply);
    }
    return rc;
}

// One look without waiting. kNotReady leaves error untouched; other failures report the decoder's
// text, the one from the exception reply, or a generic one. The generic text is set only while
// error is empty, so pass an empty string in.
int CSvgRasterizerProxy::getImage(const std::string& id, std::vector<uint8_t>& bytes, std::string& extra,
                                  std::string& error)
{
    std::unique_ptr<RasterizerReply> r;
    int rc = TakeReply(id, r);
    if (rc == kOk && r) {
        if (!DecodeImageValue(r->text, bytes, error))
            rc = kRasterizerError;
        else
            extra = r->extra;
    }
    if (rc != kOk && rc != kNotReady) {
        if (r && r->kind == "exception")
            ExtractErrorMessage(r->text, error);
        if (error.empty())
            error = "getImage: " + GetRasterizerErrorText(rc);
    }
    return rc;
}

int CSvgRasterizerProxy::waitForImage(const std::string& id, std::vector<uint8_t>& bytes, std::string& extra,
                                      std::string& error, const Progress& progress, int timeoutMs)
{
    std::unique_ptr<RasterizerReply> r;
    int rc = WaitForReply(id, progress, timeoutMs, r);
    if (r && rc == kOk) {
        if (!DecodeImageValue(r->text, bytes, error))
            rc = kRasterizerError;
        else
            extra = r->extra;
    } else if (r && rc != kTimeout) {
        ExtractErrorMessage(r->text, error);
    }
    if (rc != kOk && error.empty())
        error = "waitForImage: " + GetRasterizerErrorText(rc);
    return rc;
}

int CSvgRasterizerProxy::diagramRasterize(const std::string& svg, const std::string& outputPath,
                                          const std::string& options, std::string& extra, std::string& error,
                                          const Progress& progress, int timeoutMs)
{
    const std::string id = NewRequestId();
    std::unique_ptr<RasterizerReply> r;
    int rc = requestRasterize(id, svg, options);
    if (rc == kOk)
        rc = WaitForReply(id, progress, timeoutMs, r);
    if (r && rc == kOk) {
        rc = WriteResult(outputPath, options, *r, error);
        if (rc == kOk)
            extra = r->extra;
    } else if (r && rc != kTimeout) {
        // A usable text from the exception reply gets a prefix, as in "Rasterizer error: m";
        // without one, and with error still empty, the line below gives "diagramRasterize:
        // Rasterizer error".
        std::string text;
        ExtractErrorMessage(r->text, text);
        if (!text.empty())
            error = GetRasterizerErrorText(kRasterizerError) + ": " + text;
    }
    if (rc != kOk && error.empty())
        error = "diagramRasterize: " + GetRasterizerErrorText(rc);
    return rc;
}

int CSvgRasterizerProxy::WriteResult(const std::string& outputPath, const std::string& options,
                                     const RasterizerReply& reply, std::string& error)
{
    int rc = kOk;
    std::vector<uint8_t> bytes;
    // With "encoding":"base64" in the options the reply text is written as it came, still encoded;
    // otherwise it is decoded first and the file holds the image bytes.
    if (ReadStringMember(options, "encoding") == "base64") {
        if (reply.TextAsUtf8().empty()) {
            error = "export image missing error";
            rc = kRasterizerError;
        } else {
            rc = WriteOutputFile(outputPath, reinterpret_cast<const uint8_t*>(reply.text.data()), reply.text.size(),
                                 error);
        }
    } else if (!DecodeImageValue(reply.text, bytes, error)) {
        rc = kRasterizerError;
    } else {
        rc = WriteOutputFile(outputPath, bytes.data(), bytes.size(), error);
    }
    if (rc == kOk) {
        const std::string source = ReadStringMember(options, "sourcePath");
        LogStatus(source.empty() ? "Rasterized inline SVG to " + FullPath(outputPath)
                                 : "Rasterized " + FullPath(source) + " to " + FullPath(outputPath));
    } else if (!error.empty() && exceptionSink_) {
        exceptionSink_(error);
    }
    return rc;
}

int CSvgRasterizerProxy::WriteOutputFile(const std::string& path, const uint8_t* data, size_t size,
                                         std::string& error)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        error = path + " open error: " + std::strerror(errno);
        return kOutputOpenError;
    }
    // fclose flushes what fwrite only buffered, so a full disk may show up only there; both
    // results have to be checked. After a failed write the file may be left partial, since "wb"
    // has already emptied it.
    size_t n = size ? std::fwrite(data, 1, size, f) : 0;
    int closeRc = std::fclose(f);
    if (n != size || closeRc != 0) {
        error = std::strerror(errno);
        return kOutputWriteError;
    }
    return kOk;
}

std::string CSvgRasterizerProxy::BuildPngRequest(const std::string& context, bool includeAttachments,
                                                 bool includeFieldMeasurements, int width, int height, int margin,
                                                 const std::string& uom, int resolutionPixels, int viewKey)
{
    // The Rasterizer:: qualifier matters in these three builders: the static member hides the free
    // function of the same name, and an unqualified call would recurse into itself.
    return Rasterizer::BuildPngRequest(context, includeAttachments, includeFieldMeasurements, width, height, margin,
                                       uom, resolutionPixels, viewKey);
}

std::string CSvgRasterizerProxy::BuildExportRequest(const std::string& context, bool includeAttachments,
                                                    bool includeFieldMeasurements, int width, int height, int margin,
                                                    const std::string& uom, int resolutionPixels,
                                                    const std::string& format, int viewKey)
{
    return Rasterizer::BuildExportRequest(context, includeAttachments, includeFieldMeasurements, width, height,
                                          margin, uom, resolutionPixels, format, viewKey);
}

std::string CSvgRasterizerProxy::BuildScaledRequest(const std::string& context, bool includeAttachments,
                                                    bool includeFieldMeasurements, double width, double height,
                                                    double margin, const std::string& uom, int resolutionPixels,
                                                    const std::string& resolutionUnit, int viewKey)
{
    return Rasterizer::BuildScaledRequest(context, includeAttachments, includeFieldMeasurements, width, height,
                                          margin, uom, resolutionPixels, resolutionUnit, viewKey);
}

std::string CSvgRasterizerProxy::BuildRasterizerOptions()
{
    return R"({"ready":"onRasterizerReady","editorType":"rasterizer","title":"Rasterizer","serviceUrl":"no-server",)"
           R"("userId":"no-user","computerId":"no-computer","requestTimeout":30000,"showToolbar":false,)"
           R"("readOnlyMode":true,"maxLogExceptions":20,"beginZIndex":50,"maxImportedImageSize":6250000,)"
           R"("scaledJPEGImageQuality":0.65,"viewAreasEnabled":false,"localRasterizerEnabled":true,)"
           R"("showEmptyDiagramInfo":false,"features":["GIS"]})";
}

} // namespace Rasterizer
