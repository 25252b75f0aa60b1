// A document handed over as text (data URL, Base64 of a compound file or archive,
// letter pairs) through loading, diagram choice, preparation, writing and the post-pass,
// and the JSON description. Failures are messages, never crashes.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "ombrel/conversion.h"
#include "ombrel/library_globals.h"
#include "ombrel/merrowind_doc.h"
#include "ombrel/ombrel_fuzz_check.h"
#include "ombrel/storage_util.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    OmbrelGlobals::EnsureStarted();
    CMerrowindDoc doc;
    if (StorageUtil::LoadDocumentFromText(doc, std::string_view(reinterpret_cast<const char*>(data), size)).ok == 0)
        return 0;
    try {
        std::wstring svg;
        OmbrelConversion::ConvertDocumentDiagram(doc, true, svg);
        OmbrelFuzzCheckDiagram(doc, svg);
        OmbrelConversion::BuildWorkbookJson(doc);
    } catch (const std::exception&) {
    }
    return 0;
}
