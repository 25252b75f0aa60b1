// Drives the settings store and the profile functions through small generated folders:
// the settings file is a regular file (any bytes, read-only or not), empty, a folder, a
// FIFO, a device, a link to a file or a dangling link, beside a temporary folder that
// links outside. Nothing may hang or crash; an entry that is no regular file is never
// read or replaced; a failed or refused write leaves the file as it was; no temporary or
// lock file stays behind; deleting never reaches through a link.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "core/file_util.h"
#include "core/log.h"
#include "core/private_profile.h"
#include "core/settings_mgr.h"
#include "platform/win32/unicode.h"

namespace fs = std::filesystem;

namespace {

const fs::path& Root()
{
    static const fs::path root = [] {
        char name[] = "/tmp/fuzz_settings_files_XXXXXX";
        if (!::mkdtemp(name))
            std::abort();
        return fs::path(name);
    }();
    return root;
}

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

std::string Bytes(const fs::path& p)
{
    std::ifstream f(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

void Put(const fs::path& p, std::string_view bytes)
{
    std::ofstream(p, std::ios::binary | std::ios::trunc).write(bytes.data(), std::streamsize(bytes.size()));
}

std::wstring W(const fs::path& p) { return Unicode::FromUtf8(p.string()); }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool quiet = [] {
        Log::GetLogger().SetMask(0);
        FileUtil::SetSyncWrites(false);
        return true;
    }();
    (void)quiet;
    if (size < 2)
        return 0;
    const int kind = data[0] % 8;
    const uint8_t ops = data[1];
    const std::string content(reinterpret_cast<const char*>(data + 2), size - 2);

    const fs::path dir = Root() / "case";
    std::error_code ec;
    fs::remove_all(dir, ec);
    fs::create_directories(dir / "outside");
    Put(dir / "outside" / "keep.txt", "keep");
    fs::create_directories(dir / "tmp!000001!X");
    fs::create_directory_symlink(dir / "outside", dir / "tmp!000001!X" / "link");
    const fs::path ini = dir / "user.ini";
    const fs::path target = dir / "target.ini";
    switch (kind) {
    case 0: Put(ini, content); break;
    case 1: Put(ini, ""); break;
    case 2: fs::create_directories(ini / "inner"); break;
    case 3: Check(::mkfifo(ini.c_str(), 0600) == 0); break;
    case 4: fs::create_symlink("/dev/null", ini); break;
    case 5:
        Put(target, content);
        fs::create_symlink(target, ini);
        break;
    case 6: fs::create_symlink(dir / "missing.ini", ini); break;
    case 7:
        Put(ini, content);
        fs::permissions(ini, fs::perms::owner_read);
        break;
    }
    const bool regular = kind == 0 || kind == 1 || kind == 5 || kind == 7;
    const bool readOnly = kind == 7;
    const std::string before = regular ? Bytes(ini) : std::string();
    const std::wstring path = W(ini);

    std::string bytes;
    std::wstring reason;
    Check(FileUtil::ReadSmallFile(path, bytes, reason) == regular);
    CSettingsMgr store;
    const bool loaded = store.LoadPropertyTree(path);
    Check(!loaded || regular);
    GetPrivateProfileStringW(L"User", L"Name", L"", path);
    GetPrivateProfileIntW(L"User", L"N", 0, path);
    if (ops & 1)
        store.WriteProfileStringW(L"User", L"Fuzz", L"v\u00e9");
    if (ops & 2) {
        const bool written = WritePrivateProfileStringW(L"User", L"Fuzz", L"1", path);
        Check(!written || (!readOnly && (regular || kind == 6)));
    }
    if (ops & 4) {
        const bool written = WritePrivateProfileSection(L"List", {{L"0", L"a"}, {L"1", L"b"}}, path);
        Check(!written || (!readOnly && (regular || kind == 6)));
    }
    if ((ops & 8) && loaded) {
        const bool written = store.WritePropertyTree(path);
        Check(written != readOnly);
        if (written) {
            CSettingsMgr again;
            Check(again.LoadPropertyTree(path));
        }
    }
    if (ops & 16) {
        std::wstring error;
        const bool copied = FileUtil::CopyFileW(path, W(dir / "copy.ini"), error);
        Check(copied == regular);
        if (copied)
            Check(Bytes(dir / "copy.ini") == Bytes(ini));
    }
    if (ops & 32) {
        std::vector<std::wstring> removed;
        FileUtil::RemoveTreeNoFollow(W(dir / "tmp!000001!X"), &removed);
        Check(!fs::exists(fs::symlink_status(dir / "tmp!000001!X")));
    }
    if (ops & 64)
        FileUtil::RemoveTreeNoFollow(path);

    // What is left: the entry as it was unless it was rewritten, nothing half-written.
    Check(Bytes(dir / "outside" / "keep.txt") == "keep");
    if (!(ops & 64)) {
        if (readOnly)
            Check(Bytes(ini) == before);
        if (kind == 2)
            Check(fs::is_directory(dir / "user.ini" / "inner"));
        if (kind == 3)
            Check(fs::is_fifo(fs::symlink_status(ini)));
        if (kind == 4 || kind == 5)
            Check(fs::is_symlink(fs::symlink_status(ini)));
    }
    const std::set<std::string> allowed = {"outside", "tmp!000001!X", "user.ini", "target.ini", "copy.ini",
                                           "missing.ini"};
    for (const auto& e : fs::directory_iterator(dir))
        Check(allowed.count(e.path().filename().string()) == 1);
    fs::permissions(dir, fs::perms::owner_all, ec);
    if (fs::exists(fs::symlink_status(ini)))
        fs::permissions(ini, fs::perms::owner_all, fs::perm_options::replace | fs::perm_options::nofollow, ec);
    fs::remove_all(dir, ec);
    return 0;
}
