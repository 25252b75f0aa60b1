// A document file (compound file or legacy archive, chosen by its first bytes) through
// loading and the whole conversion.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "ombrel/conversion.h"
#include "ombrel/library_globals.h"
#include "ombrel/merrowind_doc.h"
#include "ombrel/ombrel_fuzz_check.h"
#include "ombrel/storage_util.h"

// Writes the input to a temporary file, loads a document from it by path, deletes the file, and
// converts and checks the diagram if loading succeeded.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    OmbrelGlobals::EnsureStarted();
    // Fixed once per process and reused by each run; the process id keeps fuzzers running side by
    // side off each other's file.
    static const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("fuzz_ombrel_file_" + std::to_string(::getpid()) + ".kmw");
    {
        // The inner scope closes the stream, so the bytes are flushed before the loader opens the
        // file.
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    }
    CMerrowindDoc doc;
    const bool loaded = StorageUtil::LoadDocumentFromFile(doc, path.wstring()).ok != 0;
    std::error_code ec;
    std::filesystem::remove(path, ec);
    if (!loaded)
        return 0;
    try {
        std::wstring svg;
        OmbrelConversion::ConvertDocumentDiagram(doc, false, svg);
        OmbrelFuzzCheckDiagram(doc, svg);
    } catch (const std::exception&) {
    }
    return 0;
}
