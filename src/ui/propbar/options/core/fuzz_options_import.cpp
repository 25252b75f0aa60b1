// An imported options file as untrusted bytes: the INI reader, every option read from
// it and the whole set written back quietly.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "core/settings_mgr.h"
#include "platform/win32/unicode.h"
#include "ui/propbar/options/core/options_settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The folder is set up on the first call and reused by later ones; the process id separates
    // parallel runs.
    static const std::filesystem::path folder = [] {
        std::filesystem::path p =
            std::filesystem::temp_directory_path() / ("fuzz_options_import-" + std::to_string(::getpid()));
        std::filesystem::create_directories(p);
        return p;
    }();
    const std::filesystem::path ini = folder / "import.ini";
    // The importer takes a path, so the bytes go through a file. Opening with wb cuts off what the
    // previous input left.
    if (FILE* f = std::fopen(ini.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    CSettingsMgr store;
    std::wstring error;
    if (!store.ImportPropertyTree(Unicode::FromUtf8(ini.string()), error))
        return 0;
    options::OptionFields fields;
    options::AppUnits units;
    options::IOptionEffects none;
    // Reading comes first because it fills fields and units from the imported store; the write
    // then puts those same values back.
    options::ReadSettings(store, fields, units, options::kReloadImported, none);
    options::WriteSettings(store, fields, units, none, true);
    return 0;
}
