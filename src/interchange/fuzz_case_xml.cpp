// Fuzz target: case XML imported into a new case file against a small installed
// formset; a refused import leaves no case file.
#include <cstdint>
#include <string>

#include "interchange/case_xml.h"
#include "interchange/fuzz_case_env.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static CaseXmlFuzzEnv env("fuzz_case_xml", "input.xml", false);
    env.Prepare(data, size);
    std::wstring errorText;
    const int result = DossekLoadFromImplicitXml(env.xml, env.target, env.formset, errorText, 0, size % 2);
    const bool written = env.TargetWritten();
    if (result == 0 && written)
        std::abort();  // a failed import leaves no case file
    if (result == 1 && !written)
        std::abort();
    env.RemoveTarget();
    return 0;
}
