// An earlier installation's user settings file and the carry-over list, as damaged or
// hostile as they come: the carry-over rebuilds user.ini from its defaults, never
// writes outside its folders and leaves nothing beside the settings file.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/file_util.h"
#include "core/log.h"
#include "platform/win32/unicode.h"
#include "shell/carry_over.h"

namespace fs = std::filesystem;

namespace {

const fs::path& Root()
{
    static const fs::path root = [] {
        // mkdtemp replaces the X's in place, so tmpl afterwards holds the name of the folder it
        // made, unique to this process.
        std::string tmpl = (fs::temp_directory_path() / "fuzz_carry_over-XXXXXX").string();
        if (!::mkdtemp(tmpl.data()))
            std::abort();
        std::atexit([] {
            std::error_code ec;
            fs::remove_all(Root(), ec);
        });
        return fs::path(tmpl);
    }();
    return root;
}

// Creates the parent folders as needed and replaces an existing file. The stream is a temporary,
// so it is closed before the function returns and the bytes can be read at once.
void Write(const fs::path& p, std::string_view bytes)
{
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary | std::ios::trunc).write(bytes.data(), std::streamsize(bytes.size()));
}

std::wstring W(const fs::path& p)
{
    return Unicode::FromUtf8(p.string());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // A static initializer runs on the first call only, so these process-wide settings are made
    // once and not for each input.
    static const bool init = [] {
        Log::GetLogger().SetMask(0);
        FileUtil::SetSyncWrites(false);
        return true;
    }();
    (void)init;
    if (size < 1)
        return 0;
    // First byte: the earlier version (7.2 code-page file, 8.0, 9.0); then the list and the
    // earlier file, separated by the first NUL byte.
    static const char* const kVersions[] = {"7.2", "8.0", "9.0"};
    // The remainder keeps the index within the three versions: a first byte of 4 gives 1, so
    // "8.0".
    const std::string version = kVersions[data[0] % 3];
    std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
    const size_t cut = rest.find('\0');
    const std::string_view list = rest.substr(0, cut);
    // Without a NUL the whole rest is the list and the earlier file is empty. The test is needed
    // because npos + 1 wraps to 0, which would use the whole rest a second time.
    const std::string_view earlier = cut == std::string_view::npos ? std::string_view() : rest.substr(cut + 1);

    const fs::path root = Root();
    std::error_code ec;
    // These three folders may hold results of the previous input and must start empty. The files
    // written under install and data replace those of the last run.
    fs::remove_all(root / "common", ec);
    fs::remove_all(root / "config", ec);
    fs::remove_all(root / "user", ec);
    Write(root / "install/options.dat", list);
    Write(root / "data/user.default.ini", "[General]\nColor=default\n");
    const bool userFolder = version == "9.0";
    // Version 9.0 has its file at config/Vistrel 9.0/user.ini; 7.2 and 8.0 have theirs at
    // common/Vistrel <version>/app.ini. The running version set below follows the same split.
    Write(root / (userFolder ? "config" : "common") / ("Vistrel " + version) / (userFolder ? "user.ini" : "app.ini"),
          earlier);
    fs::create_directories(root / "common" / ("Vistrel " + version));
    fs::create_directories(root / "user");

    CConfigCarryOver::Paths p;
    p.appVersion = CVersionInfo(userFolder ? L"9.1.0.1" : L"8.1.6.36462");
    p.installFolder = W(root / "install");
    p.appDataFolder = W(root / "data");
    p.userDataFolder = W(root / "user");
    p.appIniPath = W(root / "data/app.ini");
    p.userIniPath = W(root / "user/user.ini");
    p.appDefaultIniPath = W(root / "data/app.default.ini");
    p.userDefaultIniPath = W(root / "data/user.default.ini");
    p.commonDataRoot = W(root / "common");
    p.userConfigRoot = W(root / "config");
    CConfigCarryOver carry(p);
    carry.PreserveUserConfiguration();

    // The user folder was emptied before the run, so this file can only come from the carry-over,
    // which must make it for any input.
    if (!fs::exists(root / "user/user.ini"))
        std::abort();
    // A name containing ".carry-" marks a working file that should be gone when the call returns.
    for (const auto& e : fs::directory_iterator(root / "user"))
        if (e.path().filename().string().find(".carry-") != std::string::npos)
            std::abort();
    // The setup uses only these five names, so another entry directly under the root means that
    // something was written beside them.
    for (const auto& e : fs::directory_iterator(root))
        if (e.path().filename() != "install" && e.path().filename() != "data" && e.path().filename() != "user" &&
            e.path().filename() != "common" && e.path().filename() != "config")
            std::abort();
    return 0;
}
