// Arbitrary page request texts: parsed or refused, and whatever is echoed back into a
// page stays one string literal or one JSON value.
#include "src/rasterizer/editor_bridge.h"
#include "src/rasterizer/rasterizer_protocol.h"

#include <rapidjson/document.h>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    Rasterizer::PageRequest r;
    if (Rasterizer::PageRequest::Parse(text, 3, r)) {
        if (r.action.empty() || r.fromHost)
            std::abort();
        for (const auto* m : {&r.requestId, &r.argument, &r.value}) {
            const std::string json = m->ToJson();
            rapidjson::Document d;
            d.Parse(json.c_str(), json.size());
            if (d.HasParseError())
                std::abort();
        }
        std::string call;
        (void)Rasterizer::HostCallJson("f", r.value.ToJson(), call);
    }
    const std::string call = Rasterizer::HostCallText("f", text);
    const std::string literal = call.substr(20, call.size() - 22);  // between "window.korrin.cef.f(" and ");"
    rapidjson::Document d;
    d.Parse(literal.c_str(), literal.size());
    if (d.HasParseError() || !d.IsString())
        std::abort();
    std::string out;
    (void)Rasterizer::BuildEditorCreateOptions(text, {"GIS"}, "u", "c", out);
    return 0;
}
