#include "ombrel/library_globals.h"

#include <cstdint>
#include <utility>

#include "core/model_build.h"
#include "core/res_string.h"
#include "core/version_info.h"

namespace {

// The texts the library's messages use, by string id.
const std::pair<uint32_t, const wchar_t*> kOmbrelStrings[] = {
    {5195, L"File open error: %1, %2"},
    {5880, L"%1 is unable to open %2 due to version or technology incompatibilities. This file was last saved by %3 "
           L"version %4"},
    {5881, L"%1 is unable to open %2 due to version incompatibilities. This file was last saved by %3 version %4"},
    {5882, L"An error occurred loading %1 - it is not compatible with %2 version %3"},
    {5883, L"%1 is unable to load the contents of %2 - it is corrupted or truncated."},
    {5884, L"%1 is unable to open %2 due to a format error."},
    {5887, L"%1 is unable to load the contents of %2 - it is empty."},
    {5888, L"the diagram"},
    {7900, L"Dossek document memory allocation error"},
    {7906, L"Error reading the forms workbook from storage"},
    {7907, L"Dossek document memory allocation error"},
    {7908, L"Dossek document memory access error"},
    {7909, L"Memory allocation error"},
    {7911, L"Dossek document string decoding error"},
    {7913, L"System error %2 occurred at location (%1) "},
    {7914, L"Dossek document content is invalid"},
    {7917, L"File '%1' open failed - %2"},
};

} // namespace

namespace OmbrelGlobals {

const std::wstring& AppName()
{
    static const std::wstring name = L"KMWWeb";
    return name;
}

const std::wstring& ProductVersion()
{
    // The library's own version block, read back as the program reads a module's.
    static const std::wstring version = [] {
        const DWORD numbers[4] = {OMBREL_VERSION_MAJOR, OMBREL_VERSION_MINOR, OMBREL_VERSION_PATCH, 0};
        const std::wstring text = std::to_wstring(numbers[0]) + L"." + std::to_wstring(numbers[1]) + L"." +
                                  std::to_wstring(numbers[2]) + L".0";
        const std::string block = VersionBlockWriter::Build(
            numbers, numbers,
            {{L"040904b0", {{L"ProductName", L"KMWWeb"}, {L"ProductVersion", text}, {L"FileVersion", text}}}});
        CVersionInfo info;
        info.ReadVersionBlock(block.data(), block.size());
        return info.GetFirstTableValue(L"productversion");
    }();
    return version;
}

std::wstring BuiltInString(uint32_t id)
{
    for (const auto& [key, text] : kOmbrelStrings)
        if (key == id)
            return text;
    return {};
}

void EnsureStarted()
{
    static std::once_flag once;
    std::call_once(once, [] {
        SetResStringLoader(&BuiltInString);
        ModelBuild::SetRenderingLibrary(true);
    });
}

std::mutex& CallLock()
{
    static std::mutex lock;
    return lock;
}

} // namespace OmbrelGlobals
