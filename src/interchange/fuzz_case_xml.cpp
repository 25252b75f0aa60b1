// Fuzz target: case XML imported into a new case file against a small installed
// formset; a refused import leaves no case file.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "interchange/case_xml.h"
#include "interchange/fuzz_case_env.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static CaseXmlFuzzEnv env("fuzz_case_xml", "input.xml", false);
    {
        std::ofstream out(std::filesystem::path(Unicode::ToUtf8(env.xml)), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    }
    const std::filesystem::path target(Unicode::ToUtf8(env.target));
    std::error_code ec;
    std::filesystem::remove(target, ec);
    std::wstring errorText;
    const int result = DossekLoadFromImplicitXml(env.xml, env.target, env.formset, errorText, 0, size % 2);
    const bool written = std::filesystem::exists(target, ec);
    if (result == 0 && written)
        std::abort();  // a failed import leaves no case file
    if (result == 1 && !written)
        std::abort();
    std::filesystem::remove(target, ec);
    return 0;
}
