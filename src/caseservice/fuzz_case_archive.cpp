// Case archives (.vmrz) as untrusted bytes: the ZIP reader, the manifest and metadata
// JSON and the workbook XML written from them.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "caseservice/case_archive.h"
#include "core/appdata_path.h"
#include "interchange/xml_reader_writer.h"
#include "platform/win32/unicode.h"

// Saves the input as a file, since ConvertCaseArchive takes paths, converts it to XML in the same
// folder and ignores the result: only a crash or hang counts.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Runs once per process, before the first conversion. The process id in the name keeps
    // parallel workers from overwriting each other's input.
    static const std::filesystem::path folder = [] {
        std::filesystem::path p = std::filesystem::temp_directory_path() / ("fuzz_case_archive-" + std::to_string(::getpid()));
        std::filesystem::create_directories(p);
        kAppdataPath::SetDataFolderProvider([p] { return Unicode::FromUtf8(p.string()); });
        return p;
    }();
    const std::filesystem::path archive = folder / "input.vmrz";
    if (FILE* f = std::fopen(archive.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    CXmlWriter writer;
    std::wstring xmlPath = Unicode::FromUtf8((folder / "out.xml").string());
    std::wstring error;
    ConvertCaseArchive(writer, Unicode::FromUtf8(archive.string()), xmlPath, error);
    std::error_code ec;
    // The error_code overload reports a failure instead of throwing, which would end the run.
    std::filesystem::remove(folder / "out.xml", ec);
    return 0;
}
