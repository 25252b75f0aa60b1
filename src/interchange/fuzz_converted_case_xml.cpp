// Fuzz target: transformed case XML read by the conversion's reader into a new case file
// against a small installed formset; a failed read leaves no case file.
#include <cstdint>
#include <string>

#include "interchange/case_conversions.h"
#include "interchange/fuzz_case_env.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static CaseXmlFuzzEnv env("fuzz_converted_case_xml", "out.xml", true);
    env.Prepare(data, size);
    std::wstring errorText;
    const int result = LoadConvertedCaseXml(env.xml, env.target, env.formset, errorText);
    const bool written = env.TargetWritten();
    if (result == 0 && written)
        std::abort();  // a failed read leaves no case file
    if (result == 1 && !written)
        std::abort();
    if (result == 0 && errorText.empty())
        std::abort();  // a failure always says why
    env.RemoveTarget();
    return 0;
}
