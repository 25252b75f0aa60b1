// Reads untrusted bytes as a presentation control file into the builder's tables.
#include "parvex/builder/form_item_info.h"
#include "parvex/driver/control_file.h"
#include "parvex/driver/progress.h"

#include <algorithm>

#include "core/private_profile.h"

// Follows Main's reading steps without an engine or a log: counts, form items, media, then lookups
// on the filled builder. Standard exceptions are an accepted outcome, so a crash or a sanitizer
// report is what counts as a finding.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    PrivateProfileSnapshot file;
    file.LoadBytes(std::string_view(reinterpret_cast<const char*>(data), size));
    auto count = [&](const wchar_t* s, const wchar_t* k) -> int16_t {
        try {
            // The range keeps the loops short for huge counts yet still lets negative ones
            // through: 9999 becomes 300 and -40 becomes -5.
            return int16_t(std::clamp<int>(parvex::CInt(file.Get(s, k, L"0")), -5, 300));
        } catch (const std::exception&) {
            return 0;
        }
    };
    parvex::ControlCounts counts{count(L"FormText", L"ItemCount"), count(L"counts", L"diagrams"),
                                 count(L"counts", L"photos"), count(L"counts", L"videos"),
                                 count(L"counts", L"customImages")};
    parvex::FormItemInfoCls builder;
    builder.SetDelimiter(L"\u00B6");
    parvex::HeadlessProgress progress(nullptr);
    parvex::ControlReader reader{file, builder, progress, counts};
    try {
        // The sum lies between -25 and 1500, so it fits 16 bits.
        reader.progressTotal = parvex::Int16(int(counts.formItems) + counts.diagrams + counts.photos +
                                             counts.videos + counts.customImages);
        reader.ReadFormItems();
        reader.ReadMedia();
        for (const auto& r : builder.FormItems())
            (void)builder.Joined(r);
        (void)builder.FindPhoto(L"Photo1");
        (void)builder.GetFormItemValue(L"SlideSelector");
    } catch (const std::exception&) {
        // A failing step ends the run through its failure path.
    }
    return 0;
}
