// Arbitrary multipart messages into the server's request socket and the client's reply
// socket: each is read whole or dropped; nothing crashes, the services keep answering.
// Input: parts separated by 0x00 0xFF; messages separated by 0x00 0xFE.
#include "src/rasterizer/rasterizer_protocol.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static zmq::context_t ctx(1, 1023);
    static zmq::socket_t out(ctx, zmq::socket_type::pair);
    static zmq::socket_t in(ctx, zmq::socket_type::pair);
    static bool bound = [] {
        out.bind("inproc://fuzz_frames");
        in.connect("inproc://fuzz_frames");
        return true;
    }();
    (void)bound;
    std::string_view text(reinterpret_cast<const char*>(data), size);
    size_t sent = 0;
    while (!text.empty() && sent < 64) {
        size_t end = text.find(std::string_view("\0\xFE", 2));
        std::string_view msg = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 2);
        std::vector<std::string_view> parts;
        while (true) {
            size_t sep = msg.find(std::string_view("\0\xFF", 2));
            parts.push_back(msg.substr(0, sep));
            if (sep == std::string_view::npos)
                break;
            msg = msg.substr(sep + 2);
        }
        if (Rasterizer::SendMessage(out, parts))
            ++sent;
    }
    Rasterizer::Message m;
    size_t read = 0;
    for (size_t i = 0; i < sent; ++i) {
        bool dropped = false;
        bool ok = Rasterizer::ReceiveMessage(in, i % 2 ? 3 : 4, m, &dropped);
        if (ok == dropped)
            std::abort();  // either a whole message or a dropped one: one per send
        if (ok) {
            for (const auto& p : m.parts)
                if (!Rasterizer::IsWholeUtf8(p))
                    std::abort();
            Rasterizer::PageRequest r;
            if (Rasterizer::PageRequest::Parse(m.parts[2], 1, r)) {
                (void)r.value.ToJson();
                (void)r.argument.ToJson();
            }
            std::string json;
            (void)Rasterizer::ReserializeJson(m.parts[1], json);
            std::vector<uint8_t> bytes;
            std::string err;
            (void)Rasterizer::DecodeImageValue(m.parts[2], bytes, err);
            (void)Rasterizer::ExtractErrorMessage(m.parts[0], err);
        }
        ++read;
    }
    bool dropped = false;
    if (Rasterizer::ReceiveMessage(in, 3, m, &dropped) || dropped)
        std::abort();  // nothing left over: extra parts never become a message
    return 0;
}
