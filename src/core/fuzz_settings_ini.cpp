// Reads arbitrary bytes as an imported settings file, both through the settings store
// and through the in-place profile functions, and writes it back: the store's written
// file must load again and write the same bytes.
#include "core/file_util.h"
#include "core/log.h"
#include "core/private_profile.h"
#include "core/settings_mgr.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

namespace {

// Fixed scratch files of this process, overwritten by every input and removed after
// it (libFuzzer may end the process without running exit handlers).
struct Scratch {
    std::string in, out, again;
    Scratch() : in(Make()), out(Make()), again(Make()) {}
    ~Scratch() { Remove(); }
    void Remove() const
    {
        std::remove(in.c_str());
        std::remove(out.c_str());
        std::remove(again.c_str());
    }
    static std::string Make()
    {
        char name[] = "/tmp/fuzz_settings_ini_XXXXXX";
        const int fd = mkstemp(name);
        if (fd < 0)
            std::abort();
        close(fd);
        return name;
    }
};

std::wstring Wide(const std::string& s) { return std::wstring(s.begin(), s.end()); }

void Put(const std::string& path, const uint8_t* data, size_t size)
{
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(data), std::streamsize(size));
}

std::string Bytes(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool quiet = [] {
        Log::GetLogger().SetMask(0);  // refused files are logged, which only slows the run
        FileUtil::SetSyncWrites(false);  // the steps are under test, not the disk
        return true;
    }();
    (void)quiet;
    static const Scratch s;
    const std::wstring in = Wide(s.in), out = Wide(s.out), again = Wide(s.again);

    // The settings store.
    Put(s.in, data, size);
    {
        CSettingsMgr store;
        if (store.LoadPropertyTree(in)) {
            store.GetProfileStringW(L"User", L"Name", L"x");
            store.GetProfileStringW(L"", L"a", L"");
            store.GetProfileIntW(L"WorldSettings", L"UnitType", 2);
            store.GetProfileIntW(L"a", L"b", 0);
            store.GetProfileTimeSpan(L"Backup", L"Interval", -1);
            store.GetProfileTimeSpan(L"a", L"b", 0);
            store.InitMeasurementSystem();
            if (!store.WritePropertyTree(out))
                std::abort();
            CSettingsMgr reread;
            if (!reread.LoadPropertyTree(out) || !reread.WritePropertyTree(again))
                std::abort();
            if (Bytes(s.out) != Bytes(s.again))
                std::abort();
        }
    }

    // The in-place profile functions on the same bytes.
    Put(s.in, data, size);
    GetPrivateProfileStringW(L"User", L"Name", L"", in);
    GetPrivateProfileStringW(L"a", L"b", L"", in);
    GetPrivateProfileIntW(L"a", L"n", 7, in);
    if (WritePrivateProfileStringW(L"a", L"b", L"v\u00e9\u20ac", in)) {
        if (GetPrivateProfileStringW(L"a", L"b", L"", in) != L"v\u00e9\u20ac")
            std::abort();
    }
    WritePrivateProfileStringW(L"New Section", L"k", L"1", in);
    DeletePrivateProfileKey(L"a", L"b", in);
    DeletePrivateProfileKey(L"User", L"", in);
    s.Remove();
    return 0;
}
