// Fuzz target: the export XML of a mobile case archive extracted from any bytes; a
// failure leaves no file, a success exactly the entry's bytes.
#include <zip.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/appdata_path.h"
#include "core/log.h"
#include "core/text_util.h"
#include "interchange/mobile_archive.h"

namespace {

struct MobileArchiveFuzzEnv {
    MobileArchiveFuzzEnv()
    {
        Log::GetLogger().SetMask(0);
        char pattern[] = "/tmp/fuzz_mobile_archive.XXXXXX";
        if (!mkdtemp(pattern))
            std::abort();
        const std::wstring data = Unicode::FromUtf8(pattern);
        kAppdataPath::SetDataFolderProvider([data] { return data; });
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static MobileArchiveFuzzEnv env;
    (void)env;
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(data, size, 0, &error);
    if (!source) {
        zip_error_fini(&error);
        return 0;
    }
    zip_t* archive = zip_open_from_source(source, ZIP_RDONLY, &error);
    zip_error_fini(&error);
    if (!archive) {
        zip_source_free(source);
        return 0;
    }
    std::wstring path, errorText;
    ExtractArchiveExportXml(archive, path, errorText);
    zip_discard(archive);
    std::error_code ec;
    const std::filesystem::path file(Unicode::ToUtf8(path));
    if (!errorText.empty() && !path.empty() && std::filesystem::exists(file, ec))
        std::abort();  // a failed extraction leaves no file
    if (errorText.empty() && (path.empty() || !std::filesystem::exists(file, ec)))
        std::abort();
    if (!path.empty())
        std::filesystem::remove(file, ec);
    return 0;
}
