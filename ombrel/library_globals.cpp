/*
 * Serves the library's process-wide state from function-local statics, each built on first use and
 * kept for the life of the process. String lookups go through the compiled resource directory, and
 * the version texts come from a version block built and parsed in memory. EnsureStarted connects
 * the string lookup to the model and has to run before model code asks for the library's strings.
 */
#include "ombrel/library_globals.h"

#include <cstdint>
#include <optional>
#include <span>

#include "core/model_build.h"
#include "core/res_string.h"
#include "core/version_info.h"
#include "platform/resources/resource_directory.h"
#include "platform/resources/string_block.h"
#include "platform/win32/unicode.h"

// The library's resource directory (res/, compiled in by the resource compiler).
extern "C" const unsigned char OmbrelResourceDirectory[];

namespace {

// The compiled directory, checked once; its header gives its size.
const std::optional<ResourceDirectory>& OmbrelResources()
{
    static const std::optional<ResourceDirectory> directory = [] {
        const auto* bytes = reinterpret_cast<const uint8_t*>(OmbrelResourceDirectory);
        // Little-endian size: bytes 20 01 00 00 in hex give 0x120, or 288.
        const uint32_t total = uint32_t(bytes[12]) | uint32_t(bytes[13]) << 8 | uint32_t(bytes[14]) << 16 |
                               uint32_t(bytes[15]) << 24;
        // An empty result is kept as well, so after a failed parse every lookup returns an empty
        // string.
        return ResourceDirectory::Parse(std::span<const uint8_t>(bytes, total));
    }();
    return directory;
}

struct OmbrelVersionRecord {
    std::wstring text = L"0.1.0.0";
    std::wstring digits = L"0100";
};

// The library's own version block, read back as the program reads a module's.
const OmbrelVersionRecord& OmbrelVersion()
{
    static const OmbrelVersionRecord version = [] {
        const DWORD numbers[4] = {OMBREL_VERSION_MAJOR, OMBREL_VERSION_MINOR, OMBREL_VERSION_PATCH, 0};
        const std::wstring text = std::to_wstring(numbers[0]) + L"." + std::to_wstring(numbers[1]) + L"." +
                                  std::to_wstring(numbers[2]) + L".0";
        const std::string block = VersionBlockWriter::Build(
            numbers, numbers,
            {{L"040904b0", {{L"ProductName", L"KMWWeb"}, {L"ProductVersion", text}, {L"FileVersion", text}}}});
        CVersionInfo info;
        info.ReadVersionBlock(block.data(), block.size());
        OmbrelVersionRecord record;
        record.text = info.GetFirstTableValue(L"productversion");
        // Joined with no separator or padding: major 2 and minor 5 give "25".
        record.digits = std::to_wstring(info.productMajor) + std::to_wstring(info.productMinor);
        return record;
    }();
    return version;
}

} // namespace

namespace OmbrelGlobals {

const std::wstring& AppName()
{
    static const std::wstring name = L"KMWWeb";
    return name;
}

const std::wstring& ProductTag()
{
    static const std::wstring tag = L"KMWWeb";
    return tag;
}

const std::wstring& ProductVersion() { return OmbrelVersion().text; }

const std::wstring& VersionDigits() { return OmbrelVersion().digits; }

std::wstring BuiltInString(uint32_t id)
{
    const auto& directory = OmbrelResources();
    // Resource ids are 16 bits wide, so a larger id is turned away before it is narrowed to a
    // block number.
    if (!directory || id > 0xFFFF)
        return {};
    // Win32 string tables hold sixteen strings to a block, with blocks numbered from 1: id 8619 is
    // entry 11 of block 539.
    const auto block = directory->Find(RT_STRING, ResKey(StringBlock::BlockOf(id)));
    if (!block)
        return {};
    const auto units = StringBlock::Entry(*block, StringBlock::IndexOf(id));
    return units ? Unicode::FromUtf16(*units) : std::wstring();
}

void EnsureStarted()
{
    static std::once_flag once;
    // Threads arriving together wait until both settings are made. Later calls change nothing, so
    // a loader installed afterwards stays in place.
    std::call_once(once, [] {
        SetResStringLoader(&BuiltInString);
        ModelBuild::SetRenderingLibrary(true);
    });
}

// Returns the mutex unlocked; the caller locks it, and must not do so twice on one thread because
// it is not recursive.
std::mutex& CallLock()
{
    static std::mutex lock;
    return lock;
}

} // namespace OmbrelGlobals
