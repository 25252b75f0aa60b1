// A web page's request as the program receives it: scheme, cleansing, password masking,
// splitting and the option parse. The scheme keeps every input a web-page request, which
// may never create files.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/log.h"
#include "platform/win32/unicode.h"
#include "shell/cmd_line_util.h"
#include "shell/dossek_app.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool quiet = [] {
        Log::GetLogger().SetMask(0);
        return true;
    }();
    (void)quiet;
    std::wstring request = L"vistrel://" + Unicode::FromUtf8(std::string(reinterpret_cast<const char*>(data), size));
    CmdLineUtil::MaskPassword(request);
    CDossekApp app;
    app.SetProcessArgs({L"/opt/vistrel/Vistrel", request});
    bool optionStyle = app.PreprocessCmdLine();
    app.ParseCommandLineArgs(optionStyle);
    if (!app.m_protocol)
        __builtin_trap();
    return 0;
}
