// The FTP password in the desktop secret store: a private Secret Service (a session bus
// of its own with an unlocked keyring in a temporary home) checked with secret-tool.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <filesystem>

#include "caseservice/caseservice_test_util.h"
#include "caseservice/dossek_cloud.h"
#include "core/settings_mgr.h"
#include "platform/secrets/secret_store.h"

namespace fs = std::filesystem;

namespace {

// The same test program runs in two roles: the outer run sets this variable for the inner one, and
// each test skips in the wrong role.
bool InPrivateSecretSession()
{
    const char* flag = ::getenv("VISTREL_SECRET_SESSION");
    return flag && std::string(flag) == "1";
}

// Runs this test inside the private session.
TEST(SecretStore, AClearPasswordMovesIntoTheStore)
{
    if (InPrivateSecretSession())
        GTEST_SKIP() << "runs the session test instead";
    // A machine without these three programs skips the test instead of failing it.
    if (!fs::exists("/usr/bin/gnome-keyring-daemon") || !fs::exists("/usr/bin/dbus-run-session") ||
        !fs::exists("/usr/bin/secret-tool"))
        GTEST_SKIP() << "no private Secret Service on this machine";
    TempDir home("secret_home");
    fs::create_directories(home / "run");
    // The runtime folder has to be open to its owner alone, as the XDG rules demand.
    fs::permissions(home / "run", fs::perms::owner_all);
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    // These have to be set before the process starts, because a child takes its environment at
    // that moment. The paths lead into the temporary home, which keeps the user's own keyring out
    // of the test.
    cs_test::EnvSetting homeVar("HOME", home.path().c_str());
    cs_test::EnvSetting data("XDG_DATA_HOME", (home / "data").c_str());
    cs_test::EnvSetting runtime("XDG_RUNTIME_DIR", (home / "run").c_str());
    cs_test::EnvSetting session("VISTREL_SECRET_SESSION", "1");
    // The session's daemons get no handle of ours; the inner run reports to a file.
    const fs::path report = home / "report.txt";
    // The program and the report path travel as $0 and $1 through both shells, so neither has to
    // be quoted inside the script. The keyring daemon reads the word "unlock" as its password from
    // the pipe. Each exec replaces its shell, so the exit code that arrives is that of the inner
    // test run.
    PeerProcess run({"/bin/sh", "-c",
                     "exec /usr/bin/dbus-run-session -- /bin/sh -c '"
                     "printf unlock | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1; "
                     "exec \"$0\" --gtest_filter=SecretStoreSession.* >\"$1\" 2>&1' \"$0\" \"$1\" </dev/null >/dev/null 2>&1",
                     self, report.string()});
    EXPECT_EQ(run.Wait(), 0);
    const std::string out = cs_test::ReadBytes(report);
    // Exit code 0 alone is not enough: a run that skipped its test or matched none also ends with
    // 0.
    EXPECT_NE(out.find("[  PASSED  ] 1 test"), std::string::npos) << out;
}

TEST(SecretStoreSession, ClearValueIsUsedMovedAndRemoved)
{
    if (!InPrivateSecretSession())
        GTEST_SKIP() << "runs inside the private session only";
    cs_test::ServiceStringTable strings;
    TempDir dir("secret_session");
    // The user name stands beside the password to show that only the password is taken out.
    const fs::path ini = dir.Write("user.ini", "[Explorer]\r\nFtpPassword=clear-secret-1\r\nFtpUserName=u\r\n");
    CSettingsMgr settings;
    ASSERT_TRUE(settings.LoadPropertyTree(Unicode::FromUtf8(ini.string())));
    CDossekCloud cloud;
    cloud.SetSettings(&settings);
    EXPECT_EQ(cloud.ReadFtpPassword(), L"clear-secret-1");
    // Read from the disk, so the password has to be gone from the file and not just from memory.
    EXPECT_EQ(cs_test::ReadBytes(ini).find("clear-secret-1"), std::string::npos);
    EXPECT_NE(cs_test::ReadBytes(ini).find("FtpUserName=u"), std::string::npos);
    // A separate program finds the entry by its attributes, which proves that it really reached
    // the service.
    PeerProcess lookup({"/usr/bin/secret-tool", "lookup", "application", "Vistrel", "key", "FtpPassword"});
    EXPECT_EQ(lookup.ReadLine(), "clear-secret-1");
    // Read back from the store once the settings hold nothing.
    CSettingsMgr later;
    // Loads the file as rewritten, without the password, so the value read next can only come from
    // the store.
    ASSERT_TRUE(later.LoadPropertyTree(Unicode::FromUtf8(ini.string())));
    cloud.SetSettings(&later);
    EXPECT_EQ(cloud.ReadFtpPassword(), L"clear-secret-1");
    EXPECT_EQ(SecretStore::Clear(L"FtpPassword"), SecretStore::Status::Done);
    std::wstring value;
    EXPECT_EQ(SecretStore::Lookup(L"FtpPassword", value), SecretStore::Status::NotFound);
}

// Without a bus the answer is NoService and not NotFound, so a caller can tell a missing store
// from a missing entry.
TEST(SecretStore, WithoutASessionBusNothingIsStored)
{
    cs_test::EnvSetting noBus("DBUS_SESSION_BUS_ADDRESS", nullptr);
    std::wstring value;
    EXPECT_EQ(SecretStore::Lookup(L"FtpPassword", value), SecretStore::Status::NoService);
    EXPECT_EQ(SecretStore::Store(L"FtpPassword", L"x", L"y"), SecretStore::Status::NoService);
}

} // namespace
