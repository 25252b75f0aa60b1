// Opens a main dictionary made of arbitrary bytes (affix file, a zero byte, word file)
// and checks a few words through it: the encoding the affix file names, the conversion
// of words both ways and the engine's reading of both files.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win32/unicode.h"
#include "spelling/spell_dictionary.h"
#include "spelling/spell_util.h"

namespace {

// A folder of this process, removed at exit.
struct FuzzFolder {
    std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("fuzz_spell_dictionary-" + std::to_string(::getpid()));
    FuzzFolder()
    {
        std::filesystem::create_directories(path);
        SpellUtil::SetSystemDictionaryFolders({});
    }
    ~FuzzFolder()
    {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
};

const std::filesystem::path& Folder()
{
    static const FuzzFolder folder;
    return folder.path;
}

void WriteFile(const std::filesystem::path& p, std::string_view bytes)
{
    std::ofstream(p, std::ios::binary | std::ios::trunc).write(bytes.data(), std::streamsize(bytes.size()));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 4096)
        return 0;  // the engine's own run time grows with the files; keep each run short
    std::string_view all(reinterpret_cast<const char*>(data), size);
    size_t split = all.find('\0');
    std::string_view aff = all.substr(0, split);
    std::string_view dic = split == std::string_view::npos ? std::string_view() : all.substr(split + 1);
    WriteFile(Folder() / "xx_XX.aff", aff);
    WriteFile(Folder() / "xx_XX.dic", dic);
    CSpellDictionaryHunspell main;
    try {
        main.Initialize(Unicode::FromUtf8((Folder() / "XX_XX.dic").string()));
    } catch (const std::runtime_error&) {
        return 0;
    }
    for (const wchar_t* w : {L"word", L"Café", L"na\u00EFve", L"\u0107\u4E2D", L"", L"a'b"})
        (void)main.CheckWord(w);
    return 0;
}
