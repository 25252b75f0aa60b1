// A custom label file as untrusted bytes: parsed, merged into a text list and saved
// back when it changed.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "platform/win32/unicode.h"
#include "ui/propbar/options/core/custom_labels.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Made once per process, on the first input; the process id in the name keeps fuzzers running
    // side by side out of each other's files.
    static const std::filesystem::path folder = [] {
        std::filesystem::path p =
            std::filesystem::temp_directory_path() / ("fuzz_custom_labels-" + std::to_string(::getpid()));
        std::filesystem::create_directories(p);
        return p;
    }();
    const std::wstring doc = Unicode::FromUtf8(std::string_view(reinterpret_cast<const char*>(data), size));
    options::LabelFormset f;
    f.fileName = L"Fuzz.xml";
    f.customPath = Unicode::FromUtf8((folder / "fuzz_v1_custom_en-US.xml").string());
    // An input changes something only through an entry whose LocText equals one of these four.
    f.texts = options::MakeLabelTexts({L"Name", L"Date", L"Officer's badge", L"A & B"});
    options::MergeCustomTexts(f.texts, doc);
    options::SaveCustomLabels(f);
    std::error_code ec;
    // Without the removal the next input would be compared with this one's file, and its outcome
    // would depend on the order of the inputs.
    std::filesystem::remove(folder / "fuzz_v1_custom_en-US.xml", ec);
    return 0;
}
