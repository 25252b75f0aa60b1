// A web page's request as the program receives it: scheme, cleansing, password masking,
// splitting and the option parse. The scheme keeps every input a web-page request, which
// may never create files. A password is placed into each request and must never appear
// in a log line or a message of the run, whatever surrounds it.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/log.h"
#include "platform/win32/unicode.h"
#include "shell/cmd_line_util.h"
#include "shell/dossek_app.h"

namespace {

constexpr std::string_view kSecret = "Zq7Xk9Pw";

std::string& Logged()
{
    static std::string text;
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool observed = [] {
        Log::GetLogger().SetMask(0xFFFFFFFFu);
        Log::GetLogger().SetLineObserver([](std::string_view line) {
            Logged() += line;
            Logged() += '\n';
        });
        return true;
    }();
    (void)observed;
    if (size < 2)
        return 0;
    static const char* const kSeparators[] = {" ", "=", "%20", "%3D", " \"", "%22", "=\"", "%20%22"};
    const std::string_view separator = kSeparators[data[0] % std::size(kSeparators)];
    const std::string text(reinterpret_cast<const char*>(data + 2), size - 2);
    if (text.find(kSecret) != std::string::npos)
        return 0;
    const size_t split = data[1] % (text.size() + 1);
    std::string request = text.substr(0, split) + "--password" + std::string(separator) + std::string(kSecret);
    if (separator.back() == '"')
        request += '"';
    else if (separator.size() >= 3 && separator.substr(separator.size() - 3) == "%22")
        request += "%22";
    request += text.substr(split);

    Logged().clear();
    const std::wstring wide = L"vistrel://" + Unicode::FromUtf8Escaped(request);
    Log::GetLogger().Write(Log::INF, "fuzz", "fuzz", 0, CmdLineUtil::MaskPassword(wide));
    CDossekApp app;
    app.SetProcessArgs({L"/opt/vistrel/Vistrel", wide});
    bool optionStyle = app.PreprocessCmdLine();
    app.ParseCommandLineArgs(optionStyle);
    if (!app.m_protocol)
        __builtin_trap();
    std::string all = Logged();
    for (const auto& m : app.m_cmdLineMessages)
        all += Unicode::ToUtf8(m) + "\n";
    if (all.find(kSecret) != std::string::npos)
        __builtin_trap();
    return 0;
}
