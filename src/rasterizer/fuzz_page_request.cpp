// Arbitrary page request texts: parsed or refused, and whatever is echoed back into a
// page stays one string literal or one JSON value.
#include "src/core/log.h"
#include "src/rasterizer/editor_bridge.h"
#include "src/rasterizer/editor_proxy.h"
#include "src/rasterizer/editor_resource_db.h"
#include "src/rasterizer/rasterizer_protocol.h"

#include <rapidjson/document.h>

#include <cstdint>
#include <cstdlib>

namespace {

// Takes each script and drops it, so a request runs through the proxy without a real page.
struct Browser : Rasterizer::IEditorBrowser {
    bool HasMainFrame() const override { return true; }
    void ExecuteScript(const std::string&) override {}
    void Close() override {}
    void FitToHost() override {}
};

struct Handler : Rasterizer::CSvgEditorHandler {
    std::shared_ptr<Rasterizer::IEditorBrowser> getBrowser(int) override { return std::make_shared<Browser>(); }
    bool createBrowser(const std::string&) override { return true; }
    void postPageRequest(std::unique_ptr<Rasterizer::PageRequest>) override {}
    void pumpPageEvents() override {}
};

// Ids, group names and search texts come back in the results, so that text from the address can
// reach the served body.
struct Templates : Rasterizer::ITemplateSource {
    std::string GetTemplateGroups() override { return "[]"; }
    std::string GetTemplateSvg(const std::string& id) override { return id; }
    std::string GetTemplatesInGroup(const std::string& g) override { return g + "."; }
    std::string GetTemplatesByLocation(double, double) override { return "[]"; }
    std::string GetSearchTemplates(const std::string& s, const std::string& g) override { return s + g + "."; }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // A static initialiser runs once per process, although the fuzzer calls this function for each
    // input.
    static const bool quiet = [] {
        Log::GetLogger().SetMask(0);  // refused addresses are logged, which only slows the run
        return true;
    }();
    (void)quiet;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    Rasterizer::PageRequest r;
    if (Rasterizer::PageRequest::Parse(text, 3, r)) {
        // An accepted request must name an action, and may not pass as a host event: the pool acts
        // on fromHost events by dropping browsers or reporting failed starts.
        if (r.action.empty() || r.fromHost)
            std::abort();
        for (const auto* m : {&r.requestId, &r.argument, &r.value}) {
            // The pool puts such JSON into its replies as it stands, so each value must parse as
            // one complete document.
            const std::string json = m->ToJson();
            rapidjson::Document d;
            d.Parse(json.c_str(), json.size());
            if (d.HasParseError())
                std::abort();
        }
        std::string call;
        (void)Rasterizer::HostCallJson("f", r.value.ToJson(), call);
        // Page events reach the editor's proxy as they come.
        Handler handler;
        Rasterizer::CSvgEditorProxy proxy(&handler);
        // The proxy takes ownership of its request, so it gets a copy; r is read again below.
        proxy.onPageMessage(std::make_unique<Rasterizer::PageRequest>(r));
        std::vector<uint8_t> image;
        std::string argument, error;
        (void)r.getExportImage(image, argument, error);
    }
    // The text as a templates API address.
    Templates templates;
    Rasterizer::EditorResourceDb db;
    // The database gets a pointer; templates is declared first and so outlives it.
    db.SetTemplateSource(&templates);
    std::string mime, body;
    (void)db.ServeUrl("http://localhost/no-server/templates/" + std::string(text), mime, body);
    const std::string call = Rasterizer::HostCallText("f", text);
    // For the text ab the call is 26 characters long: 20 of prefix, the four of "ab" with its
    // quotes, and 2 at the end; substr(20, 4) leaves the literal.
    const std::string literal = call.substr(20, call.size() - 22);  // between "window.korrin.cef.f(" and ");"
    rapidjson::Document d;
    d.Parse(literal.c_str(), literal.size());
    if (d.HasParseError() || !d.IsString())
        std::abort();
    std::string out;
    (void)Rasterizer::BuildEditorCreateOptions(text, {"GIS"}, "u", "c", out);
    return 0;
}
