// The globals manager on a relocated installation: folders, settings files, the
// resource library of the locale, localized strings and the clean-up of temporary files.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <functional>
#include <thread>
#include <utility>
#include <vector>

#include "capture/image/is_extended.h"
#include "core/appdata_path.h"
#include "core/display_metrics.h"
#include "core/file_util.h"
#include "core/log.h"
#include "core/private_profile.h"
#include "core/res_string.h"
#include "drawing/strm_wrap_drawing.h"
#include "figures/bitmap_shape.h"
#include "platform/gdi/gdi_objects.h"
#include "shell/app_common.h"
#include "core/desktop_open.h"
#include "shell/shell_test_util.h"
#include "shapes/cmd_machine.h"
#include "shapes/dgm_scale.h"
#include "shapes/drawing_context.h"
#include "shapes/handles.h"
#include "shapes/text_hyphen.h"
#include "shapes/text_style.h"

namespace fs = std::filesystem;

namespace {

// Ties the tests below to a relocated installation. The base class supplies the install, data and
// user folders and the dir helper. Tests place or remove files there before calling Create or
// InitProgramResourceFolders, because those calls read whatever lies in the folders at that
// moment.
class Globals : public RelocatedInstallTest {
protected:
    Globals() : RelocatedInstallTest("globals_mgr_test", L"globals") {}
    // Flushing first brings buffered lines into the file before it is read. The result is the
    // whole log file, so a plain search can also match a line from an earlier start in the same
    // test. Tests that care remember a position and search from there.
    std::string LogText()
    {
        Log::GetLogger().Flush();
        return ReadText(Unicode::ToUtf8(Log::GetLogger().GetLogFilePath()));
    }
    // Sets up a locale the way the shell looks for one: a folder named after the locale, holding a
    // library and a strings file that both carry its name. With an empty strings argument no
    // strings file is written, which gives a locale that does not count as installed.
    void AddLocale(const std::string& name, const std::string& strings)
    {
        fs::create_directories(install / "Locale" / name);
        // Without copy options this throws when the target exists, so a locale can be added once
        // per test, and not at all when its library is already in the installation.
        fs::copy_file(Lingpak(), install / "Locale" / name / ("Lingpak_" + name + ".so"));
        if (!strings.empty())
            dir.Write("install/Locale/" + name + "/ZvkString_" + name + ".ini", strings);
    }
};

} // namespace

// Checks the settings files through two readers: the application's own stores while it runs, and
// direct profile reads from disk after the exit. The second shows that the write at exit kept the
// [PreserveSettings] keys that the creation had added.
TEST_F(Globals, FirstStartCreatesSettingsFilesThatKeepTheirKeysThroughTheExitWrite)
{
    {
        CAppCommon app;
        ASSERT_EQ(app.GetGlobalsMgr().Create(), 1);
        CGlobalsMgr& g = app.GetGlobalsMgr();
        EXPECT_EQ(g.GetAppIniPath(), Unicode::FromUtf8((data / "app.ini").string()));
        EXPECT_EQ(g.GetUserIniPath(), Unicode::FromUtf8((user / "user.ini").string()));
        EXPECT_TRUE(fs::is_directory(data / "Util"));
        // Each settings file is paired with the default it must have been copied from, because
        // Source has to hold that default's full path.
        for (const auto& [path, def] : {std::pair{data / "app.ini", install / "System" / "app.default.ini"},
                                        std::pair{user / "user.ini", install / "System" / "user.default.ini"}}) {
            std::wstring p = Unicode::FromUtf8(path.string());
            EXPECT_EQ(GetPrivateProfileStringW(L"PreserveSettings", L"BuildVer", L"", p), L"8.1.6.36462");
            EXPECT_EQ(GetPrivateProfileStringW(L"PreserveSettings", L"Source", L"", p), Unicode::FromUtf8(def.string()));
        }
        EXPECT_EQ(app.GetSettingsMgr().GetProfileStringW(L"User", L"Locale", L"x"), L"Default");
        // Read-through from the user store to the program store.
        EXPECT_EQ(app.GetSettingsMgr().GetProfileIntW(L"GDI", L"LuPerFoot", 0), 762);
        // Changed in the store before ExitInstance, so finding the key in user.ini afterwards
        // shows that the exit wrote the store back.
        app.GetSettingsMgr().WriteProfileStringW(L"User", L"Custom", L"kept");
        app.ExitInstance();
    }
    std::wstring userIni = Unicode::FromUtf8((user / "user.ini").string());
    std::wstring appIni = Unicode::FromUtf8((data / "app.ini").string());
    EXPECT_EQ(GetPrivateProfileStringW(L"PreserveSettings", L"BuildVer", L"", userIni), L"8.1.6.36462");
    EXPECT_EQ(GetPrivateProfileStringW(L"PreserveSettings", L"BuildVer", L"", appIni), L"8.1.6.36462");
    EXPECT_EQ(GetPrivateProfileStringW(L"User", L"Custom", L"", userIni), L"kept");

    // Second start: nothing is copied again, the files load as they are.
    fs::remove(install / "System" / "user.default.ini");
    // The shipped user default is gone by now, so this start has nothing to copy from. It succeeds
    // only if the existing user.ini is taken as it stands.
    CAppCommon again;
    ASSERT_EQ(again.GetGlobalsMgr().Create(), 1);
    EXPECT_EQ(again.GetSettingsMgr().GetProfileStringW(L"User", L"Custom", L""), L"kept");
    EXPECT_EQ(LogText().find("Loading user settings from user default: ", LogText().find("Custom")),
              std::string::npos);
}

// FromAdmin is a key of this test's own file in the data folder. Reading 1 instead of the fallback
// 0 therefore shows which default user.ini was created from.
TEST_F(Globals, DefaultsPlacedInTheDataFolderWinOverTheShippedOnes)
{
    dir.Write("data/user.default.ini", "[User]\nLocale=en-US\nFromAdmin=1\n");
    CAppCommon app;
    ASSERT_EQ(app.GetGlobalsMgr().Create(), 1);
    EXPECT_EQ(app.GetSettingsMgr().GetProfileIntW(L"User", L"FromAdmin", 0), 1);
}

// Covers two ways to fail: first there is neither an app.ini nor a default to create it from, then
// an app.ini exists but does not parse. Both make Create return 0, and the log tells them apart.
TEST_F(Globals, SettingsFailuresEndTheCreation)
{
    fs::remove(install / "System" / "app.default.ini");
    {
        CAppCommon app;
        EXPECT_EQ(app.GetGlobalsMgr().Create(), 0);
    }
    std::string log = LogText();
    EXPECT_NE(log.find("Error finding app.default.ini to be used as a default app.ini."), std::string::npos);
    EXPECT_NE(log.find("Content: Failure loading app.ini file."), std::string::npos);

    // The file now has content of its own, so the absent default no longer matters. The second
    // line has no equals sign, and that is what the parser must reject.
    dir.Write("data/app.ini", "[GDI]\nthis line is no setting\n");
    {
        CAppCommon app;
        EXPECT_EQ(app.GetGlobalsMgr().Create(), 0);
    }
    EXPECT_NE(LogText().find("Error parsing program configuration file: " + (data / "app.ini").string()),
              std::string::npos);
    // A file that does not parse is not taken for an empty or cut one: it is neither rebuilt nor
    // rewritten, so its owner's text survives the failed start.
    EXPECT_EQ(ReadText(data / "app.ini"), "[GDI]\nthis line is no setting\n");
}

TEST_F(Globals, SettingsFilesThatAreNoRegularFilesFailTheStartWithAReason)
{
    struct Case {
        const char* kind;
        // Puts the unsuitable object at the path where the settings file belongs. It runs after
        // the folders have been emptied, so nothing else is in the way.
        std::function<void(const fs::path&)> make;
        const char* reason;
    };
    const Case cases[] = {
        {"folder", [](const fs::path& p) { fs::create_directories(p / "inner"); }, "is a folder"},
        {"fifo", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }, "is not a regular file"},
        {"device", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); }, "is not a regular file"},
    };
    // Every kind is tried for both settings files. The other file is absent and is created
    // normally, so the failure line has to name the right one.
    for (const bool appFile : {false, true}) {
        for (const auto& c : cases) {
            fs::remove_all(user);
            fs::remove_all(data);
            fs::create_directories(user);
            fs::create_directories(data);
            const fs::path ini = appFile ? data / "app.ini" : user / "user.ini";
            c.make(ini);
            // Opening a FIFO for reading normally waits for a writer, so a start that opened the
            // path without checking its type could hang here. The elapsed time is compared with a
            // generous limit.
            const auto start = std::chrono::steady_clock::now();
            {
                CAppCommon app;
                EXPECT_EQ(app.GetGlobalsMgr().Create(), 0) << c.kind;
                app.ExitInstance();
            }
            // Nothing blocks on the FIFO; the bound tells a hang from a loaded machine.
            EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60)) << c.kind;
            const std::string log = LogText();
            EXPECT_NE(log.find("Unable to open file: " + ini.string() + " (" + c.reason + ")"), std::string::npos)
                << c.kind;
            EXPECT_NE(log.find(appFile ? "Failure loading app.ini file." : "Failure loading user.ini file."),
                      std::string::npos);
            // symlink_status looks at the entry itself and not at its target, so a link that had
            // been replaced by a newly created settings file would be noticed.
            EXPECT_FALSE(fs::is_regular_file(fs::symlink_status(ini))) << c.kind;  // left as it was
        }
    }
}

TEST_F(Globals, EmptyOrCutSettingsFilesAreRebuiltFromTheirDefaults)
{
    const std::string userDefault = ReadText(install / "System" / "user.default.ini");
    // Three leftovers that count as no settings file: zero bytes, a byte order mark with one line
    // break and no setting, and the first 40 bytes of the default, as a write that was cut short
    // would leave. Each must be rebuilt and not loaded as it is.
    for (const std::string& left : {std::string(), std::string("\xEF\xBB\xBF\r\n"), userDefault.substr(0, 40)}) {
        fs::remove_all(user);
        dir.Write("user/user.ini", left);
        {
            CAppCommon app;
            ASSERT_EQ(app.GetGlobalsMgr().Create(), 1);
            EXPECT_EQ(app.GetSettingsMgr().GetProfileStringW(L"User", L"Locale", L""), L"Default");
            app.ExitInstance();
        }
        const std::wstring ini = Unicode::FromUtf8((user / "user.ini").string());
        // BuildVer is added when the file is created from its default, so its presence after the
        // exit belongs to the rebuilt file.
        EXPECT_EQ(GetPrivateProfileStringW(L"PreserveSettings", L"BuildVer", L"", ini), L"8.1.6.36462");
        EXPECT_NE(LogText().find("Settings file is empty or truncated and is rebuilt from its default: " +
                                 (user / "user.ini").string()),
                  std::string::npos);
    }
}

TEST_F(Globals, AFullDiskAtTheFirstStartLeavesNoSettingsFileBehind)
{
    struct Case {
        const char* name;  // the settings file whose default is too large for the disk
        const char* section;
        const char* copyLine;
    };
    const Case cases[] = {
        {"app", "GDI", "Error copying application default settings file: "},
        {"user", "User", "Error copying user default settings file: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(user);
        fs::remove_all(data);
        fs::create_directories(user);
        fs::create_directories(data);
        const std::string name = c.name;
        const fs::path folder = name == "app" ? data : user;
        // The oversized default goes into the data folder for both cases, since a default there
        // wins over the shipped one, even for the user file.
        const fs::path def = data / (name + ".default.ini");
        // The log keeps growing across the cases, so its length is noted here and the searches
        // below start from it. Otherwise the second case could match lines of the first.
        const size_t from = LogText().size();
        {
            // The default is larger than what the disk takes (the limit leaves the log room).
            dir.Write("data/" + name + ".default.ini",
                      "[" + std::string(c.section) + "]\nBig=762\n;" + std::string(320 * 1024, 'x') + "\n");
            ::rlimit old{};
            ::getrlimit(RLIMIT_FSIZE, &old);
            // A write beyond RLIMIT_FSIZE raises SIGXFSZ, which ends the process by default. With
            // the signal ignored the write fails with EFBIG instead, whose text is the "File too
            // large" looked for below.
            const auto oldHandler = ::signal(SIGXFSZ, SIG_IGN);
            ::rlimit small = old;
            // The default holds a little over 320 KiB and was written before the limit applies.
            // Copying it under a limit of 256 KiB must fail part of the way through. Only the soft
            // limit is lowered, so the old value can be set again without privileges.
            small.rlim_cur = 256 * 1024;
            ::setrlimit(RLIMIT_FSIZE, &small);
            int created = -1;
            {
                CAppCommon app;
                created = app.GetGlobalsMgr().Create();
            }
            ::setrlimit(RLIMIT_FSIZE, &old);
            ::signal(SIGXFSZ, oldHandler);
            EXPECT_EQ(created, 0);
        }
        EXPECT_FALSE(fs::exists(folder / (name + ".ini")));
        // rfind with position 0 tests for a prefix. This also catches a partly written copy whose
        // name begins with that of the settings file, while app.default.ini and user.default.ini
        // do not match.
        for (const auto& e : fs::directory_iterator(folder))
            EXPECT_EQ(e.path().filename().string().rfind(name + ".ini", 0), std::string::npos) << e.path();
        const std::string log = LogText();
        EXPECT_NE(log.find("File too large", from), std::string::npos);
        // The failure line names the default file and nothing after it.
        const std::string copyLine = c.copyLine + def.string();
        // The copy failure is located first, because the two checks after it depend on the
        // position: the character right behind the path must end the line or the log, and the read
        // failure must come later.
        const size_t at = log.find(copyLine, from);
        ASSERT_NE(at, std::string::npos);
        const size_t after = at + copyLine.size();
        EXPECT_TRUE(after == log.size() || log[after] == '\n' || log[after] == '\r') << log.substr(at, 200);
        EXPECT_NE(log.find("Error reading program configuration file: " + (folder / (name + ".ini")).string(), at),
                  std::string::npos);
        // With room again, the next start creates it whole.
        CAppCommon app;
        // The limit and the signal handler are back to their old values here. A leftover from the
        // failed start would show now, as Big has to be read as 762 from a complete copy.
        ASSERT_EQ(app.GetGlobalsMgr().Create(), 1);
        EXPECT_EQ(app.GetSettingsMgr().GetProfileIntW(Unicode::FromUtf8(c.section).c_str(), L"Big", 0), 762);
    }
}

TEST_F(Globals, AReadOnlyUserFileIsLeftAlone)
{
    auto ini = dir.Write("user/user.ini", "[User]\nLocale=en-US\n");
    // The permission is removed after the file was written and before the start. Loading still
    // works, so Create succeeds; what must not happen is the write at exit.
    fs::permissions(ini, fs::perms::owner_read);
    {
        CAppCommon app;
        ASSERT_EQ(app.GetGlobalsMgr().Create(), 1);
        app.GetSettingsMgr().WriteProfileStringW(L"User", L"Custom", L"x");
        app.ExitInstance();
    }
    // The whole text is compared, so neither the Custom value nor any [PreserveSettings] key may
    // have been added.
    EXPECT_EQ(ReadText(ini), "[User]\nLocale=en-US\n");
    EXPECT_NE(LogText().find("Settings file is read-only and is left unchanged: " + ini.string()), std::string::npos);
}

TEST_F(Globals, ProgramsStartingTogetherKeepEachFileWhole)
{
    // Two programs on a fresh folder, twenty times: each file is created once, keeps its
    // [PreserveSettings] keys, and no machine setting is written back into user.ini.
    Log::GetLogger().Flush();
    // Both folders are removed in each round, so that both programs find no settings files and
    // compete to create them. Repeating the round gives different interleavings a chance to occur.
    for (int round = 0; round < 20; ++round) {
        fs::remove_all(user);
        fs::remove_all(data);
        pid_t children[2];
        // The loop variable is a reference, so the process ids land in the array that the waiting
        // loop reads later.
        for (pid_t& child : children) {
            child = ::fork();
            ASSERT_GE(child, 0);
            // The child must not return into the test runner, where it would go on with the
            // remaining tests as a second copy. It leaves through _exit, which also skips the exit
            // handlers inherited from the parent.
            if (child == 0) {
                // fork gave the child its own copy of the process state, so this switch does not
                // affect the parent or later tests.
                FileUtil::SetSyncWrites(false);
                int ok = 0;
                {
                    // The inner block destroys the application before _exit, which runs no
                    // destructors for locals. The result is copied to ok first, as it is needed
                    // after the application has gone.
                    CAppCommon app;
                    ok = app.GetGlobalsMgr().Create();
                    app.ExitInstance();
                }
                ::_exit(ok == 1 ? 0 : 1);
            }
        }
        for (pid_t child : children) {
            int status = 0;
            ::waitpid(child, &status, 0);
            // WIFEXITED is asked first because the exit code means something only for a process
            // that ended by itself; a crashed child fails here as well.
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << round;
        }
        for (const auto& ini : {user / "user.ini", data / "app.ini"}) {
            const std::wstring p = Unicode::FromUtf8(ini.string());
            EXPECT_EQ(GetPrivateProfileStringW(L"PreserveSettings", L"BuildVer", L"", p), L"8.1.6.36462") << round;
        }
        const std::wstring userIni = Unicode::FromUtf8((user / "user.ini").string());
        // LuPerFoot is a program setting that can be read through the user store. Saving
        // everything readable there would copy it into user.ini; the fallback "none" shows that
        // the key is absent.
        EXPECT_EQ(GetPrivateProfileStringW(L"GDI", L"LuPerFoot", L"none", userIni), L"none") << round;
        EXPECT_EQ(GetPrivateProfileStringW(L"User", L"Locale", L"", userIni), L"Default") << round;
    }
}

TEST_F(Globals, FolderEdgeCases)
{
    // With a plain file in its place the Util folder cannot be made. That is tolerated: the
    // initialisation still returns true, the Util path stays empty and the reason is logged. A
    // data folder that cannot be made, as tested further down, does fail it.
    dir.Write("data/Util", "a file in the way");
    CGlobalsMgr g;
    EXPECT_TRUE(g.InitProgramResourceFolders());
    EXPECT_EQ(g.GetUtilFolder(), L"");
    EXPECT_NE(LogText().find("Unable to create directory: " + (data / "Util").string()), std::string::npos);
    EXPECT_EQ(g.GetTemplatesDBFolder(), Unicode::FromUtf8((data / "System/Templates/DB").string()));

    dir.Write("blocker", "x");
    {
        // The path leads through a regular file, so no folder can be created below it, whatever
        // the permissions. The variable is set for this block only, and the checks after it need
        // the normal data folder again.
        ScopedEnv blocked("VISTREL_DATA_DIR", (dir / "blocker" / "data").string());
        CGlobalsMgr h;
        EXPECT_FALSE(h.InitProgramResourceFolders());
    }
    {
        // A relative value would depend on the current directory of the process, so it must not be
        // taken as the folder.
        ScopedEnv relative("VISTREL_DATA_DIR", "relative/data");
        EXPECT_NE(CGlobalsMgr::ResolveAppDataFolder(), L"relative/data");
    }
    // Shipped folders are found whatever the case of their names.
    fs::rename(install / "System", install / "system");
    // The folder was renamed to lower case. The path returned must carry the name as it is on
    // disk, because a path spelled "System" would not open on a case-sensitive file system.
    CGlobalsMgr k;
    ASSERT_TRUE(k.InitProgramResourceFolders());
    EXPECT_EQ(k.GetSystemFolder(), Unicode::FromUtf8((install / "system").string()));
}

// The first part runs with the setting "Default", which comes to en-US here. The second part
// starts with settings that cannot be used and checks the locale chosen, the setting written back
// and the log.
TEST_F(Globals, ResourceLibraryOfTheLocaleWithEnglishFallback)
{
    {
        CAppCommon app;
        ASSERT_EQ(app.GetGlobalsMgr().Create(), 1);
        EXPECT_EQ(app.GetGlobalsMgr().GetLocale(), L"en-US");
        EXPECT_EQ(LoadResString(40964), L"Error");
        EXPECT_EQ(app.GetGlobalsMgr().defaultSceneName, L"Drawing");
        // Inches, feet, centimetres, metres, points, in that order; the marks " and ' count
        // as inches and feet.
        std::vector<std::pair<std::wstring, int32_t>> units;
        // The entries are flattened into word and kind pairs, so that one comparison covers the
        // words, their kinds and their order.
        for (const auto& unit : app.GetGlobalsMgr().GetUnitWords())
            units.emplace_back(unit->word, unit->kind);
        const std::vector<std::pair<std::wstring, int32_t>> expected{
            {L"IN", 4}, {L"INCH", 4}, {L"\"", 4}, {L"FT", 2}, {L"FOOT", 2}, {L"FEET", 2}, {L"'", 2},
            {L"CM", 5}, {L"CENTIMETER", 5}, {L"M", 3}, {L"METER", 3}, {L"PT", 6}, {L"PTS", 6}, {L"POINT", 6}};
        EXPECT_EQ(units, expected);
        EXPECT_EQ(app.GetGlobalsMgr().GetPointWords(), (std::vector<std::wstring>{L"PT", L"PTS", L"POINT"}));
    }
    // A locale that is not installed, or a crafted one, falls back to en-US and the
    // setting is corrected.
    for (const wchar_t* locale : {L"fr-FR", L"../../../tmp/x", L"en-US/../../x"}) {
        fs::remove_all(user);
        dir.Write("user/user.ini", "[User]\nLocale=" + Unicode::ToUtf8(locale) + "\n");
        CAppCommon app;
        ASSERT_EQ(app.GetGlobalsMgr().Create(), 1);
        EXPECT_EQ(app.GetGlobalsMgr().GetLocale(), L"en-US");
        // The store itself must hold the replacement, so that the unusable name is not what gets
        // saved.
        EXPECT_EQ(app.GetSettingsMgr().GetProfileStringW(L"User", L"Locale", L""), L"en-US");
        std::string log = LogText();
        EXPECT_NE(log.find("Resource DLL not found:"), std::string::npos);
        EXPECT_NE(log.find("English resource will be use:" + (install / "Locale/en-US/Lingpak_en-US.so").string()),
                  std::string::npos);
    }
}

// Pattern brushes take their tiles from the library's 8 x 8 bitmaps once it is loaded.
TEST_F(Globals, PatternBrushesComeFromTheLibraryBitmaps)
{
    CAppCommon app;
    ASSERT_EQ(app.GetGlobalsMgr().Create(), 1);
    CGdiCacheBrush cache;
    // For a pattern brush the third member carries the bitmap's number in the library, not a hatch
    // style.
    LOGBRUSH half{BS_PATTERN, 0, 106};
    CBrush* brush = cache.GetBrush(half);
    ASSERT_NE(brush, nullptr);
    // The test deletes the brush itself, so the cache has to forget it before the next request and
    // cannot hand out a deleted object.
    delete brush;
    cache.Forget();
    LOGBRUSH missing{BS_PATTERN, 0, 2999};
    EXPECT_EQ(cache.GetBrush(missing), nullptr);
    // Bitmap 248 is the spinner strip. It exists in the library but is not 8 x 8, so this differs
    // from the missing number above: a bitmap that loads can still be refused as a tile.
    LOGBRUSH notATile{BS_PATTERN, 0, 248};
    EXPECT_EQ(cache.GetBrush(notATile), nullptr);
    // The pattern source is static and would outlast this application object, so it is cleared for
    // the tests that follow.
    CGdiCacheBrush::SetPatternSource({});
}

TEST_F(Globals, DefaultLocaleFollowsTheSystemLanguageAmongInstalledOnes)
{
    AddLocale("de-DE", "[Locale]\nName=Deutsch\n");
    AddLocale("de", "[Locale]\nName=Deutsch\n");
    AddLocale("es-ES", ""); // no strings file: not installed
    struct Case {
        const char* lang;
        const wchar_t* locale;
    };
    // The cases go down the search order: de_DE matches an installed locale exactly, de_AT has
    // none of its own and takes the plain language "de", and fr_FR has neither and ends at en-US.
    const Case cases[] = {{"de_DE.UTF-8", L"de-DE"}, {"de_AT.UTF-8", L"de"}, {"fr_FR.UTF-8", L"en-US"}};
    for (const auto& c : cases) {
        ScopedEnv lang("LC_ALL", c.lang);
        CAppCommon app;
        ASSERT_EQ(app.GetGlobalsMgr().Create(), 1);
        EXPECT_EQ(app.GetGlobalsMgr().GetLocale(), c.locale) << c.lang;
        // The options sheet's language list names each locale by its strings file.
        EXPECT_EQ(app.GetGlobalsMgr().GetLocaleDisplayName(L"de-DE"), L"Deutsch");
        // This locale has a library but no strings file to take a name from, so its code comes
        // back unchanged.
        EXPECT_EQ(app.GetGlobalsMgr().GetLocaleDisplayName(L"es-ES"), L"es-ES");
        EXPECT_NE(LogText().find("Failed to load localized resource strings: "), std::string::npos);
        // Removing the user folder drops the saved settings, so the next case starts from the
        // default again and depends on its own language variable.
        fs::remove_all(user);
    }
}

// The locales the toolkit has texts for name its catalog in their folder; case is ignored,
// and right-to-left follows the strings file, not the locale.
TEST_F(Globals, TheToolkitCatalogFollowsTheLocale)
{
    AddLocale("es-ES", "[Locale]\nName=Espanol\n");
    AddLocale("es", "[Locale]\nName=Espanol\n");
    AddLocale("ar-EG", "[Locale]\nLayoutRTL=0\n");
    AddLocale("zh", "[Locale]\nLayoutRTL=1\n");
    // Installed, but without a toolkit catalog, so its expected file is empty. The fr-FR case
    // below is different: that locale is not installed and the program falls back to en-US.
    AddLocale("de-DE", "[X]\n");
    struct Case {
        const char* setting;
        const char* file; // under the Locale folder; empty: none
        bool rtl;
    };
    // The layout flags run against the languages on purpose: ar-EG switches right-to-left off and
    // zh switches it on. A result derived from the language code would fail both.
    const Case cases[] = {{"es-ES", "es-ES/wxstd-es.mo", false}, {"ES-es", "es-ES/wxstd-es.mo", false},
                          {"es", "es/wxstd-es.mo", false},       {"ar-EG", "ar-EG/wxstd-ar.mo", false},
                          {"zh", "zh/wxstd-zh_TW.mo", true},     {"de-DE", "", false},
                          {"en-US", "", false},                  {"fr-FR", "", false}};
    for (const auto& c : cases) {
        dir.Write("user/user.ini", std::string("[User]\nLocale=") + c.setting + "\n");
        CAppCommon app;
        ASSERT_EQ(app.GetGlobalsMgr().Create(), 1);
        // Only the path is compared. No catalog file is created by the test, so the name must be
        // given whether or not the file exists.
        const std::wstring expected =
            *c.file ? FileUtil::JoinPath(app.GetGlobalsMgr().GetAppInstallFolder(), L"Locale/" + Unicode::FromUtf8(c.file))
                    : std::wstring();
        EXPECT_EQ(app.GetGlobalsMgr().GetToolkitResourceFile(), expected) << c.setting;
        EXPECT_EQ(app.GetGlobalsMgr().IsLayoutRTL(), c.rtl) << c.setting;
        fs::remove_all(user);
    }
}

TEST_F(Globals, LocalizedStringsFallBackToEnglishThenToTheDefault)
{
    AddLocale("de-DE",
              "[TemplateButtons]\nEditCaption=Bearbeiten\nDeleteCaption=Delete\nPropertiesCaption=\n"
              "[Text]\nTwo=Line one\\nLine two\n[Locale]\nLayoutRTL=1\n");
    // Replaces the English strings, so every fallback value below is known. The last key holds
    // 3000 characters to reach the length limit.
    dir.Write("install/Locale/en-US/ZvkString_en-US.ini",
              "[TemplateButtons]\nEditCaption=Edit\nDeleteCaption=Remove\nExtra=Modify\n[Long]\nKey=" +
                  std::string(3000, 'a') + "\n");
    dir.Write("user/user.ini", "[User]\nLocale=de-DE\n");
    CAppCommon app;
    ASSERT_EQ(app.GetGlobalsMgr().Create(), 1);
    const CGlobalsMgr& g = app.GetGlobalsMgr();
    EXPECT_TRUE(g.IsLayoutRTL());
    struct Case {
        const wchar_t* section;
        const wchar_t* key;
        const wchar_t* def;
        std::wstring expected;
    };
    // Extra shows the full path: German has no such key, so the English "Modify" wins over the
    // default "Edit". For DeleteCaption the German text equals the default and the English
    // "Remove" must not appear. The written \n turns into a carriage return and line feed, and the
    // 3000 characters are cut to 2047.
    const Case cases[] = {
        {L"TemplateButtons", L"EditCaption", L"Edit", L"Bearbeiten"},
        {L"TemplateButtons", L"Extra", L"Edit", L"Modify"},          // missing in de-DE
        {L"TemplateButtons", L"DeleteCaption", L"Delete", L"Delete"}, // equal to the default: no second look
        {L"TemplateButtons", L"PropertiesCaption", L"Properties", L"Properties"}, // empty value
        {L"Text", L"Two", L"", L"Line one\r\nLine two"},
        {L"Long", L"Key", L"", std::wstring(2047, L'a')},
        {L"", L"EditCaption", L"Edit", L"Edit"},
        {L"TemplateButtons", L"", L"d", L"d"},
        {L"Nowhere", L"Key", L"dflt", L"dflt"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(g.GetLocalizedString(c.section, c.key, c.def), c.expected) << Unicode::ToUtf8(c.key);
}

TEST_F(Globals, NoEnglishLibraryEndsTheCreation)
{
    // Without the en-US library there is nothing left to fall back to, so the creation must fail
    // and not go on without resources.
    fs::remove(install / "Locale" / "en-US" / "Lingpak_en-US.so");
    {
        CAppCommon app;
        EXPECT_EQ(app.GetGlobalsMgr().Create(), 0);
    }
    EXPECT_NE(LogText().find("Resource library load failure: "), std::string::npos);
}

// A library file that is there but does not load: no fallback, and the fatal line holds
// the words and the path alone.
TEST_F(Globals, AnUnreadableLibraryEndsTheCreationNamingItsPath)
{
    {
        // The stream is a temporary, so the file is closed at the end of this statement and its
        // new content is on disk before Create tries to load it.
        std::ofstream(install / "Locale" / "en-US" / "Lingpak_en-US.so", std::ios::trunc) << "not a library";
        CAppCommon app;
        EXPECT_EQ(app.GetGlobalsMgr().Create(), 0);
    }
    const std::string log = LogText();
    // The last occurrence is taken, and the text is then cut at the line end. Anything appended
    // after the path, such as a loader message, would break the ends_with check.
    const size_t at = log.rfind("Resource library load failure: ");
    ASSERT_NE(at, std::string::npos) << log;
    const std::string line = log.substr(at, log.find('\n', at) - at);
    EXPECT_TRUE(line.ends_with("Lingpak_en-US.so")) << line;
}

// The creation cuts the spinner strip into its frames, black made transparent; without a
// resource library the list stays empty and the failure is logged.
TEST_F(Globals, TheSpinnerFramesComeFromTheResourceStrip)
{
    CAppCommon app;
    ASSERT_EQ(app.GetGlobalsMgr().Create(), 1);
    CGlobalsMgr& g = app.GetGlobalsMgr();
    const std::vector<Dib>& frames = g.GetSpinnerImageList();
    ASSERT_EQ(frames.size(), 19u);
    size_t opaque = 0;
    for (const Dib& f : frames) {
        ASSERT_EQ(f.width, 32);
        ASSERT_EQ(f.height, 32);
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) {
                const uint32_t p = f.Pixel(x, y);
                // Alpha may be only 0 or 255, and it follows from the colour: black is fully
                // transparent and everything else is opaque. Counting the opaque pixels rules out
                // a strip that came out entirely black.
                EXPECT_EQ(p >> 24, (p & 0xFFFFFF) == 0 ? 0u : 255u);
                opaque += (p >> 24) != 0;
            }
    }
    EXPECT_GT(opaque, 0u);

    // Loading again without the library must empty the list that the creation had filled, not
    // leave the old frames in place.
    g.FreeResourceLibrary();
    g.LoadSpinnerImageList();
    EXPECT_TRUE(g.GetSpinnerImageList().empty());
    EXPECT_NE(LogText().find("Failed to load bitmap for spinner images"), std::string::npos);
}

TEST_F(Globals, ExpiredTemporaryFilesAreRemovedAtExit)
{
    fs::create_directories(user);
    fs::create_directories(data / "Util");
    auto now = fs::file_time_type::clock::now();
    using std::chrono::minutes;
    using std::chrono::seconds;
    struct Entry {
        std::string name;
        fs::file_time_type::duration age;
        bool kept;
    };
    // The six digits between the marks are a lifetime whose last two are minutes, so 000005
    // expires after 5 minutes: A at 6 minutes goes and B at 4 stays. Names without a usable stamp
    // fall under the 48-hour rule, and names that do not begin with tmp are left alone at any age.
    const Entry userEntries[] = {
        {"tmp!000005!A.txt", minutes(6), false},
        {"tmp!000005!B.txt", minutes(4), true},
        {"tmp!000100!C.txt", seconds(172800), false},   // 48 hours whatever the stamp
        {"tmp!0100000!D.txt", std::chrono::hours(47), true}, // seven characters: 48-hour rule only
        {"tmpnofields.txt", std::chrono::hours(47), true},
        {"tmpnofields2.txt", std::chrono::hours(49), false},
        {"other!000001!E.txt", std::chrono::hours(100), true},
    };
    for (const auto& e : userEntries) {
        // Writing sets the modification time to the present, so the age has to be applied after
        // the file is written.
        auto p = dir.Write("user/" + e.name, "x");
        fs::last_write_time(p, now - e.age);
    }
    fs::create_directories(user / "tmp!000001!F");
    // The inner file comes before the folder's time is set, since adding an entry renews the
    // folder's own modification time. The inner file is fresh, yet it goes with its expired
    // folder.
    dir.Write("user/tmp!000001!F/inner.txt", "x");
    fs::last_write_time(user / "tmp!000001!F", now - minutes(5));

    // The limit in the Util folder is 72 hours, so 71 stays and 73 goes. The last entry is old
    // enough but has the wrong extension, so it is not matched.
    const Entry utilEntries[] = {
        {"tmp_PowerPointControlFile1.ini", std::chrono::hours(71), true},
        {"tmp_PowerPointControlFile2.ini", std::chrono::hours(73), false},
        {"tmp_tmp_PowerPointControlFile3.log", std::chrono::hours(80), false},
        {"tmp_PowerPointControlFile4.txt", std::chrono::hours(80), true},
    };
    for (const auto& e : utilEntries) {
        auto p = dir.Write("data/Util/" + e.name, "x");
        fs::last_write_time(p, now - e.age);
    }

    CGlobalsMgr g;
    ASSERT_TRUE(g.InitProgramResourceFolders());
    g.DeleteExpiredTempFiles();
    g.CleanupPowerPointTempFiles();
    for (const auto& e : userEntries)
        EXPECT_EQ(fs::exists(user / e.name), e.kept) << e.name;
    EXPECT_FALSE(fs::exists(user / "tmp!000001!F"));
    for (const auto& e : utilEntries)
        EXPECT_EQ(fs::exists(data / "Util" / e.name), e.kept) << e.name;
}

// A formset's master goes before the exit clean-up runs, so a temporary file it holds
// is closed by then.
TEST_F(Globals, FormsetsAreReleasedBeforeTheExitCleanUp)
{
    // Stands in for a loaded formset master. Its destructor calls back into the test, which makes
    // the moment of release visible.
    struct Master : IFormsetMaster {
        std::function<void()> onRelease;
        ~Master() override { onRelease(); }
        std::wstring GetDocProperty(uint16_t) const override { return {}; }
        void SetDocProperty(uint16_t, const std::wstring&) override {}
    };
    dir.Write("install/Forms/Incident.zkvt", "x");
    const fs::path held = user / "tmp!000001!held.txt";
    int releases = 0;
    bool heldAtRelease = false;
    {
        CAppCommon app;
        CGlobalsMgr& g = app.GetGlobalsMgr();
        ASSERT_EQ(g.Create(), 1);
        dir.Write("user/tmp!000001!held.txt", "x");
        // One hour is well past the one-minute stamp in the name, so the exit clean-up will want
        // this file as soon as it runs.
        fs::last_write_time(held, fs::file_time_type::clock::now() - std::chrono::hours(1));
        FormsetLoader loader;
        loader.loadFile = [&](const std::wstring&, int) {
            auto master = std::make_unique<Master>();
            // The callback refers to locals declared outside the application's block. They must
            // outlive the application, because the release happens while it shuts down.
            master->onRelease = [&] {
                ++releases;
                heldAtRelease = fs::exists(held);
            };
            return std::unique_ptr<IFormsetMaster>(std::move(master));
        };
        g.GetFormsets().SetLoader(std::move(loader));
        g.LoadFormsets();
        ASSERT_EQ(g.GetFormsets().GetInstalledFormsets().size(), 1u);
        app.ExitInstance();
    }
    EXPECT_EQ(releases, 1);
    // The file still existed when the master was released and is gone after the exit, which fixes
    // the order: release first, then clean-up.
    EXPECT_TRUE(heldAtRelease);
    EXPECT_FALSE(fs::exists(held));
}

TEST_F(Globals, ExitCleanUpLeavesFilesHeldUnderALockWithoutLogging)
{
    fs::create_directories(user);
    fs::create_directories(data / "Util");
    // Eighty hours is beyond both the 48-hour rule of the user folder and the 72-hour rule of the
    // Util folder, so the lock alone decides what stays.
    const auto old = fs::file_time_type::clock::now() - std::chrono::hours(80);
    const fs::path files[] = {user / "tmp!000001!held.txt", data / "Util" / "tmp_PowerPointControlFile_h.ini",
                              data / "Util" / "tmp_tmp_PowerPointControlFile_h.log"};
    std::vector<int> locks;
    for (const auto& f : files) {
        std::ofstream(f) << "x";
        fs::last_write_time(f, old);
        const int fd = ::open(f.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        // An flock lock belongs to the open file description, so it also blocks another open of
        // the same file within this process. The descriptors stay open until both clean-ups have
        // run.
        ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
        locks.push_back(fd);
    }
    // An old file without a lock in the same folder. Its removal shows that the clean-up did run
    // and did not stop at the locked neighbours.
    const fs::path loose = data / "Util" / "tmp_PowerPointControlFile_loose.ini";
    std::ofstream(loose) << "x";
    fs::last_write_time(loose, old);

    CGlobalsMgr g;
    ASSERT_TRUE(g.InitProgramResourceFolders());
    g.DeleteExpiredTempFiles();
    g.CleanupPowerPointTempFiles();
    for (int fd : locks)
        ::close(fd);
    for (const auto& f : files)
        EXPECT_TRUE(fs::exists(f)) << f;
    EXPECT_FALSE(fs::exists(loose));
    EXPECT_EQ(LogText().find("DeleteFile failed"), std::string::npos);
}

TEST_F(Globals, ExitCleanUpStaysInTheUserDataFolderAndNeverFollowsLinks)
{
    // [Folders] AppData moves where temporary files are made, never where the exit deletes.
    const auto old = fs::file_time_type::clock::now() - std::chrono::hours(49);
    // Carries an expired name and age but lies in the folder that [Folders] AppData points to, so
    // it must survive the exit.
    auto elsewhere = dir.Write("elsewhere/tmp!000001!A.txt", "x");
    auto elsewhereDir = dir / "elsewhere" / "tmpfolder";
    fs::create_directories(elsewhereDir);
    dir.Write("elsewhere/tmpfolder/keep.txt", "x");
    // Links in the user-data folder: removed as links, their targets untouched.
    auto outside = dir / "outside";
    fs::create_directories(outside);
    auto outsideFile = dir.Write("outside/precious.txt", "x");
    fs::create_directories(user / "tmp!000001!L");
    fs::create_directory_symlink(outside, user / "tmp!000001!L" / "link");
    fs::create_directory_symlink(outside, user / "tmplink");
    auto expired = dir.Write("user/tmp!000001!C.txt", "x");
    // last_write_time follows links, so it serves only the real files and folders. It runs after
    // all of them are filled, because adding an entry would renew a folder's time.
    for (const auto& p : {elsewhere, elsewhereDir, expired, user / "tmp!000001!L", outsideFile, outside})
        fs::last_write_time(p, old);
    // The link needs an age of its own, 49 hours, which takes utimensat with AT_SYMLINK_NOFOLLOW.
    // UTIME_OMIT leaves the access time as it is.
    struct timespec times[2] = {{0, UTIME_OMIT}, {std::time(nullptr) - 49 * 3600, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (user / "tmplink").c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
    dir.Write("user/user.ini", "[Folders]\nAppData=" + (dir / "elsewhere").string() + "\n");
    {
        CAppCommon app;
        ASSERT_EQ(app.GetGlobalsMgr().Create(), 1);
        EXPECT_EQ(kAppdataPath::GetDataFolder(), Unicode::FromUtf8((dir / "elsewhere").string()));
    }
    EXPECT_TRUE(fs::exists(elsewhere));
    EXPECT_TRUE(fs::exists(elsewhereDir / "keep.txt"));
    EXPECT_FALSE(fs::exists(expired));
    // exists on a plain path follows a link and would report on the target. Passing symlink_status
    // asks about the link itself.
    EXPECT_FALSE(fs::exists(fs::symlink_status(user / "tmplink")));
    EXPECT_FALSE(fs::exists(user / "tmp!000001!L"));
    EXPECT_TRUE(fs::exists(outsideFile));
    const std::string log = LogText();
    EXPECT_NE(log.find("Removed expired temporary file: " + expired.string()), std::string::npos);
    EXPECT_NE(log.find("Removed expired temporary file: " + (user / "tmp!000001!L" / "link").string()),
              std::string::npos);
}

TEST_F(Globals, RecentFoldersKeepTheThreeNewestAndPersist)
{
    for (const char* f : {"a", "b", "c", "d"})
        fs::create_directories(dir / "folders" / f);
    auto folder = [&](const char* f) { return Unicode::FromUtf8((dir / "folders" / f).string()); };
    // The list stores the resolved path with a trailing slash. That is why "a" and "a/" count as
    // one entry above.
    auto canon = [&](const char* f) { return Unicode::FromUtf8(fs::canonical(dir / "folders" / f).string()) + L"/"; };
    {
        CAppCommon app;
        ASSERT_EQ(app.GetGlobalsMgr().Create(), 1);
        app.InitRegistry();
        EXPECT_TRUE(app.AddRecentFolder(folder("a")));
        EXPECT_TRUE(app.AddRecentFolder(folder("a") + L"/"));
        EXPECT_EQ(app.GetRecentFolders().size(), 1u);
        EXPECT_TRUE(app.AddRecentFolder(folder("b")));
        EXPECT_TRUE(app.AddRecentFolder(folder("c")));
        EXPECT_TRUE(app.AddRecentFolder(folder("a"))); // moved to the front
        // After a, b and c the list reads c, b, a. Adding a again moves it to the front: a, c, b.
        // Adding d makes four, so the last one, b, drops out and d, a, c remain.
        EXPECT_TRUE(app.AddRecentFolder(folder("d")));
        EXPECT_EQ(app.GetRecentFolders(), (std::list<std::wstring>{canon("d"), canon("a"), canon("c")}));
        EXPECT_FALSE(app.AddRecentFolder(L""));
        EXPECT_FALSE(app.AddRecentFolder(folder("missing")));
        EXPECT_FALSE(app.AddRecentFolder(Unicode::FromUtf8(dir.Write("file.txt", "x").string())));
        app.ExitInstance();
    }
    // Taken before the folder is deleted, because canonical throws for a path that does not exist.
    const std::wstring storedC = canon("c");
    fs::remove_all(dir / "folders" / "c");
    CAppCommon app;
    ASSERT_EQ(app.GetGlobalsMgr().Create(), 1);
    app.InitRegistry();
    // Loading does not check the folders, so the deleted c is still listed. It is dropped at the
    // next addition, which turns d, a, c into b, d, a.
    EXPECT_EQ(app.GetRecentFolders(), (std::list<std::wstring>{canon("d"), canon("a"), storedC}));
    ASSERT_EQ(app.GetRecentFolders().size(), 3u);
    EXPECT_TRUE(app.AddRecentFolder(folder("b")));
    EXPECT_NE(LogText().find("AddRecentFolder: pruning stale recent-folder: "), std::string::npos);
    EXPECT_EQ(app.GetRecentFolders(), (std::list<std::wstring>{canon("b"), canon("d"), canon("a")}));
    app.ExitInstance();
    std::wstring store = Unicode::FromUtf8((user / "registry.ini").string());
    EXPECT_EQ(GetPrivateProfileStringW(L"RecentFolders", L"2", L"", store), canon("a"));
    // The keys count from 0, so key 2 is the third entry and key 3 must not exist.
    EXPECT_EQ(GetPrivateProfileStringW(L"RecentFolders", L"3", L"none", store), L"none");
}

TEST(RecentFolderStore, ALongListIsWrittenInOneRewrite)
{
    // One rewrite of the store for the whole list: a rewrite per entry (or two) would take
    // thousands of synced writes of a growing file.
    TempDir dir("globals_mgr_test");
    // The old list has an entry at 5000, far beyond the 2000 new ones. Overwriting keys 0 to 1999
    // alone would leave it behind. The [Other] section must come through the rewrite untouched.
    dir.Write("registry.ini", "[Other]\nkeep=1\n[RecentFolders]\n0=/old\n5000=/stale\n");
    PersistentStringList list(RegistryKey{dir.File("registry.ini"), L"RecentFolders"});
    for (int i = 0; i < 2000; ++i)
        list.push_back(L"/folder/" + std::to_wstring(i));
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(list.SaveToRegistry());
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    const std::wstring store = dir.File("registry.ini");
    EXPECT_EQ(GetPrivateProfileStringW(L"RecentFolders", L"1999", L"", store), L"/folder/1999");
    EXPECT_EQ(GetPrivateProfileStringW(L"RecentFolders", L"5000", L"none", store), L"none");
    EXPECT_EQ(GetPrivateProfileStringW(L"Other", L"keep", L"", store), L"1");
    size_t values = 0;
    // Counting what the section really holds shows that no old entry remains beside the new ones.
    list._ForEachValue([&values](const std::wstring&, const std::wstring&) { ++values; });
    EXPECT_EQ(values, 2000u);
}

TEST(RecentFolderStore, AFailedSaveNamesEveryElement)
{
    // The store's folder is a file: nothing can be written.
    TempDir dir("globals_mgr_test");
    dir.Write("blocked", "");
    PersistentStringList list(RegistryKey{dir.File("blocked") + L"/registry.ini", L"RecentFolders"});
    list.push_back(L"/cases/a/");
    list.push_back(L"/cases/b/");
    std::vector<std::string> lines;
    // The observer refers to a local vector, so it is taken away again right after the save,
    // before any check can leave the test.
    Log::GetLogger().SetLineObserver([&](std::string_view l) { lines.emplace_back(l); });
    const bool saved = list.SaveToRegistry();
    Log::GetLogger().SetLineObserver({});
    EXPECT_FALSE(saved);
    for (const char* element : {"/cases/a/", "/cases/b/"}) {
        const std::string text = std::string("Failed to save string with value '") + element + "'; Error: ";
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string& l) {
            return l.find(text) != std::string::npos && l.find("PersistentStringList::SaveToRegistry") != std::string::npos;
        })) << element;
    }
}

TEST_F(Globals, PropertyBarDefinitionOptionTextsAndCreatedUsing)
{
    dir.Write("install/System/propbar.xml",
              "<bar><controls><item><id>zoom</id><textp>Zoom</textp></item></controls></bar>");
    dir.Write("install/Locale/en-US/ZvkString_en-US.ini",
              "[PropertyBar_control_zoom]\ntextp=Magnify\n[SystemForm_Text]\nCREATED_USING=Made with   \n");
    dir.Write("install/opt.ini", "[UIText]\nHello=Line one~Line two\nLong=" + std::string(600, 'x') + "\n");
    CAppCommon app;
    ASSERT_EQ(app.GetGlobalsMgr().Create(), 1);
    CGlobalsMgr& g = app.GetGlobalsMgr();
    // The creation reads the definition once: a file changed afterwards is not seen.
    dir.Write("install/System/propbar.xml", "<bar><later/></bar>");
    EXPECT_NE(g.GetPropBarDefinition().find(L"Magnify"), std::wstring::npos);
    dir.Write("install/System/propbar.xml",
              "<bar><controls><item><id>zoom</id><textp>Zoom</textp></item></controls></bar>");
    // Reloading the settings drops the cached definition, so the next request reads the file and
    // localises it again. That second pass is the one the wait cursor is watched in.
    g.LoadCachedSettings();
    std::vector<bool> cursor;
    g.SetWaitCursor([&cursor](bool on) { cursor.push_back(on); });
    g.userInterface = 1;

    const std::wstring xml = g.GetPropBarDefinition();
    EXPECT_NE(xml.find(L"<id>zoom</id>"), std::wstring::npos);
    EXPECT_EQ(cursor, (std::vector<bool>{true, false}));  // shown while localising, then restored
    // The localized text stands in front of the original element, which stays in the document.
    EXPECT_LT(xml.find(L"Magnify"), xml.find(L"<textp>Zoom"));
    // Cached until the settings are reloaded; a changed [ToolXml] PropBar then counts.
    dir.Write("elsewhere.xml", "<bar><actions/></bar>");
    EXPECT_EQ(g.GetPropBarDefinition(), xml);
    app.GetSettingsMgr().WriteProfileStringW(L"ToolXml", L"PropBar", (dir / "elsewhere.xml").wstring());
    g.LoadCachedSettings();
    EXPECT_EQ(g.GetPropBarDefinition().substr(0, 21), L"<bar><actions/></bar>");
    app.GetSettingsMgr().WriteProfileStringW(L"ToolXml", L"PropBar", (dir / "missing.xml").wstring());
    g.LoadCachedSettings();
    EXPECT_EQ(g.GetPropBarDefinition(), L"");
    dir.Write("missing.xml", "<bar/>"); // tried again on the next request
    // The empty result of the failed load was not cached, so the file is found without another
    // reload of the settings.
    EXPECT_EQ(g.GetPropBarDefinition().substr(0, 6), L"<bar/>");

    // The medium temporary-file lifetime stamps the copies attachments open in.
    EXPECT_EQ(kStrmWrapDrawing::ShellTempLifetime(), 14400);
    app.GetSettingsMgr().WriteProfileStringW(L"TempFiles", L"LifetimeHours", L"000130");
    g.LoadCachedSettings();
    EXPECT_EQ(kStrmWrapDrawing::ShellTempLifetime(), 5400);
    EXPECT_EQ(ResampleTempLifetime(), 5400);  // and the converted images
    // An empty value counts as not set, so the lifetime goes from 5400 seconds, the 1 hour 30
    // minutes of "000130", back to the default of 14400, or 4 hours.
    app.GetSettingsMgr().WriteProfileStringW(L"TempFiles", L"LifetimeHours", L"");
    g.LoadCachedSettings();
    EXPECT_EQ(kStrmWrapDrawing::ShellTempLifetime(), 14400);
    EXPECT_EQ(ResampleTempLifetime(), 14400);

    EXPECT_EQ(g.GetOptionText(L"Hello"), L"Line one\r\nLine two");
    // The text has 600 characters in the file and is cut to 511.
    EXPECT_EQ(g.GetOptionText(L"Long"), std::wstring(511, L'x'));
    EXPECT_EQ(g.GetOptionText(L"None"), L"");
    EXPECT_EQ(g.GetCreatedUsingText(), L"Made with Vistrel");
    std::wstring text;
    EXPECT_FALSE(CGlobalsMgr::LoadStringText(text, 1));
}

TEST_F(Globals, CheckBoxPicturesOfTheImgFolderAndTheSystemVersion)
{
    struct Case {
        const char* first;  // file content; null: no file
        const char* second;
    };
    // Both pictures present, the second alone, and neither. An index must keep its meaning when
    // the other picture is absent.
    const Case cases[] = {{"BMfirst", "BMsecond"}, {nullptr, "BMsecond"}, {nullptr, nullptr}};
    for (const Case& c : cases) {
        fs::remove_all(install / "Img");
        fs::create_directories(install / "Img");
        if (c.first)
            dir.Write("install/Img/chk1sm.bmp", c.first);
        if (c.second)
            dir.Write("install/Img/chk2sm.bmp", c.second);
        else
            fs::create_directory(install / "Img" / "chk2sm.bmp"); // not a file: absent
        CAppCommon app;
        CGlobalsMgr& g = app.GetGlobalsMgr();
        ASSERT_EQ(g.Create(), 1);
        for (int i = 0; i < 2; ++i) {
            const char* text = i == 0 ? c.first : c.second;
            const kBM* bm = g.GetCheckBoxBitmap(i);
            ASSERT_EQ(bm != nullptr, text != nullptr) << i;
            if (!bm)
                continue;
            // The picture object holds the file's bytes as read, so plain text serves as content
            // and no valid bitmap is needed.
            EXPECT_EQ(std::string(bm->Bytes().begin(), bm->Bytes().end()), text);
            // A square of 16 x 16 placed at the origin has its centre at 8, 8.
            EXPECT_EQ(bm->GetCenter(), SPoint(8, 8));
            EXPECT_EQ(bm->Qry_Flag(1, kBM::IconBorderDraw), 0u);
        }
        EXPECT_EQ(g.GetCheckBoxBitmap(2), nullptr);

        utsname u{};
        ASSERT_EQ(::uname(&u), 0);
        unsigned major = 0, minor = 0;
        ASSERT_EQ(std::sscanf(u.release, "%u.%u", &major, &minor), 2);
        EXPECT_EQ(g.osMajorVersion, major);
        EXPECT_EQ(g.osMinorVersion, minor);
        app.ExitInstance();
    }
}

TEST_F(Globals, IconSliderAndFormItemBrushesFollowTheColours)
{
    struct Case {
        const char* colors;  // [Colors] of the user defaults
        UINT iconStyle;
        COLORREF icon;       // solid colour when iconStyle is BS_SOLID
        COLORREF slider, validationErr;
    };
    // The settings are decimal: 65280 is 0x00FF00, 255 is 0xFF and 1193046 is 0x123456. An
    // IconBackground of -1 counts as no colour and keeps the pattern brush.
    const Case cases[] = {
        {"", BS_PATTERN, 0, 0xF7DEDE, 0xCC99FF},
        {"IconBackground=-1\n", BS_PATTERN, 0, 0xF7DEDE, 0xCC99FF},
        {"IconBackground=65280\nBgCmdSlider=255\nFormItemBgValidationErr=1193046\n", BS_SOLID, 0x00FF00, 0xFF,
         0x123456},
    };
    for (const Case& c : cases) {
        fs::remove_all(user);
        // The colours go into the default file, and the user folder is removed first, so that
        // user.ini is created anew from them in each case.
        dir.Write("data/user.default.ini", std::string("[User]\nLocale=en-US\n[Colors]\n") + c.colors);
        CAppCommon app;
        CGlobalsMgr& g = app.GetGlobalsMgr();
        ASSERT_EQ(g.Create(), 1);
        LOGBRUSH lb{};
        ASSERT_TRUE(g.GetIconBackgroundBrush().GetLogBrush(&lb)) << c.colors;
        EXPECT_EQ(lb.lbStyle, c.iconStyle) << c.colors;
        if (c.iconStyle == BS_SOLID) {
            EXPECT_EQ(lb.lbColor, c.icon);
        }
        ASSERT_TRUE(g.GetCmdSliderBrush().GetLogBrush(&lb));
        EXPECT_EQ(lb.lbColor, c.slider) << c.colors;
        ASSERT_TRUE(g.GetFormItemBrush(3).GetLogBrush(&lb));
        EXPECT_EQ(lb.lbColor, c.validationErr) << c.colors;

        // A reload makes the form item brushes again from the settings.
        app.GetSettingsMgr().WriteProfileInt(L"Colors", L"FormItemBgActive", 0x010203);
        g.LoadCachedSettings();
        // The brush is fetched again after the reload. A reference kept from before would point to
        // a brush that has been replaced.
        ASSERT_TRUE(g.GetFormItemBrush(0).GetLogBrush(&lb));
        EXPECT_EQ(lb.lbStyle, UINT(BS_SOLID));
        EXPECT_EQ(lb.lbColor, COLORREF(0x010203));
        app.ExitInstance();
    }
}

TEST_F(Globals, UserInterfaceFontsFollowTheDisplayResolution)
{
    struct Case {
        int pixelsPerInch;
        LONG heights[5];
    };
    // A height is the point size times the resolution divided by 72, rounded and negative: 8
    // points at 96 give 10.67, so -11, and 11 points give 14.67, so -15. At 144 the factor is
    // exactly 2.
    const Case cases[] = {{96, {-11, -12, -8, -11, -15}}, {144, {-16, -18, -12, -16, -22}}};
    LOGFONTW gui{};
    ASSERT_TRUE(GetStockFont(DEFAULT_GUI_FONT)->GetLogFont(&gui));
    for (const Case& c : cases) {
        // The provider must be in place before Create, which makes the fonts. It refers to the
        // loop's case and is reset after the loop.
        SetDisplayMetricsProvider({[&c] { return c.pixelsPerInch; }, {}, {}});
        CAppCommon app;
        CGlobalsMgr& g = app.GetGlobalsMgr();
        ASSERT_EQ(g.Create(), 1);
        for (int i = 0; i < CGlobalsMgr::kUiFontCount; ++i) {
            LOGFONTW lf{};
            ASSERT_TRUE(g.GetUiFont(i).GetLogFont(&lf)) << i;
            EXPECT_EQ(lf.FaceName(), L"Segoe UI");
            EXPECT_EQ(lf.lfWeight, FW_NORMAL);
            EXPECT_EQ(lf.lfHeight, c.heights[i]) << c.pixelsPerInch << " " << i;
            EXPECT_EQ(lf.lfCharSet, gui.lfCharSet);
            EXPECT_EQ(lf.lfQuality, gui.lfQuality);
        }
        app.ExitInstance();
    }
    SetDisplayMetricsProvider({});
}

TEST_F(Globals, DocumentsNumberFormatAndImageExportNames)
{
    // QuickStart exists in English only, UserGuide in both languages and TipSheet in neither, so
    // the launchers show the locale's file, the fallback and an unchecked path.
    dir.Write("data/Util/en-US/QuickStart/QuickStart.pdf", "%PDF");
    dir.Write("data/Util/en-US/UserGuide/UserGuide.pdf", "%PDF");
    dir.Write("data/Util/fr-FR/UserGuide/UserGuide.pdf", "%PDF");
    dir.Write("install/opt.ini", "[UIText]\nTechSupport=Call us~any time\n");
    AddLocale("fr-FR", "[X]\n");
    dir.Write("user/user.ini", "[User]\nLocale=fr-FR\n");
    CAppCommon app;
    ASSERT_EQ(app.GetGlobalsMgr().Create(), 1);
    CGlobalsMgr& g = app.GetGlobalsMgr();
    // Replaces the string loader after the creation, so the tables have to be loaded once more to
    // pick up these texts. Every other number yields an empty text.
    SetResStringLoader([](uint32_t id) -> std::wstring {
        return id == 6686 ? L"Couleurs vraies sur vingt-quatre bits" : id == 6671 ? L"JPEG Image (*.jpg)" : L"";
    });
    g.LoadImageExportTables();
    using Kind = CGlobalsMgr::DocumentKind;
    EXPECT_EQ(g.GetDocumentLauncher(Kind::UserGuide), (data / "Util/fr-FR/UserGuide/UserGuide.pdf").wstring());
    EXPECT_EQ(g.GetDocumentLauncher(Kind::QuickStart), (data / "Util/en-US/QuickStart/QuickStart.pdf").wstring());
    EXPECT_EQ(g.GetDocumentLauncher(Kind::TipSheet), (data / "Util/en-US/TipSheet/TipSheet.pdf").wstring()); // unchecked
    EXPECT_EQ(g.techSupportText, L"Call us\r\nany time");
    EXPECT_EQ(g.systemDriveRoot, L"/");
    // No glibc locale for fr-FR here: the neutral whole-number format.
    EXPECT_EQ(g.numberFormat.numDigits, 0);
    EXPECT_EQ(g.numberFormat.grouping, 3);
    EXPECT_FALSE(g.numberFormat.decimalSep.empty());

    ASSERT_EQ(g.imageExportFilters.size(), 2u);
    EXPECT_EQ(g.imageExportFilters[1].mimeType, L"image/png");
    // Names come from the string table only: a text that does not load leaves it empty.
    EXPECT_EQ(g.imageExportFilters[0].name, L"JPEG Image (*.jpg)");
    EXPECT_EQ(g.imageExportFilters[1].name, L"");
    ASSERT_EQ(g.imageColorBits.size(), 2u);
    EXPECT_EQ(g.imageColorBits[0].name, L"");
    EXPECT_EQ(g.imageColorBits[1].name, L"Couleurs vraies sur vingt-qua"); // cut to 29
    EXPECT_EQ(g.imageColorBits[1].bitsPerPixel, 24);

    // The opener gets the path as one argument, without a shell.
    const fs::path record = dir / "opened.txt";
    // The script prints a bar after each argument, so a path that was split would show more than
    // one. It writes to a temporary name and renames it, so the waiting loop cannot read a
    // half-written record.
    dir.Write("opener.sh", "#!/bin/sh\nprintf '%s|' \"$@\" > '" + record.string() + ".tmp'\nmv '" + record.string() +
                               ".tmp' '" + record.string() + "'\n");
    fs::permissions(dir / "opener.sh", fs::perms::owner_all);
    SetDesktopOpener((dir / "opener.sh").string());
    EXPECT_FALSE(g.OpenDocument(Kind::TipSheet)); // missing: nothing started
    EXPECT_TRUE(g.OpenDocument(Kind::UserGuide));
    // The opener runs on its own; a loaded machine may take seconds to start it.
    for (const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
         !fs::exists(record) && std::chrono::steady_clock::now() < end;)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    SetDesktopOpener({});
    EXPECT_EQ(ReadText(record), (data / "Util/fr-FR/UserGuide/UserGuide.pdf").string() + "|");
}

TEST_F(Globals, TypedLengthsFollowTheUsersMeasurementSetting)
{
    dir.Write("user/user.ini", "[User]\nMeasurementSystem=1\n");
    // At 100 units per metre, 250 cm come to 250 units. A bare 2.5 is 2.5 feet, or 76.2 units,
    // stored as 76. The 250 units read 2.5 in metres and about 8 ft 2.4 in in US units.
    const DgmScale scale(3, 3, 1.0, 100); // 100 Lu per metre
    std::wstring metricText, usText;
    int32_t typed = 0, feet = 0;
    {
        CAppCommon app;
        ASSERT_EQ(app.GetGlobalsMgr().Create(), 1);
        EXPECT_EQ(app.GetGlobalsMgr().measurementSystem, 1);
        EXPECT_EQ(DgmScale::Environment().userSettings, &app.GetSettingsMgr());
        ASSERT_TRUE(scale.ParseUserLength(L"250 cm", typed)); // the locale's unit words
        ASSERT_TRUE(scale.ParseUserLength(L"2.5", feet));     // a bare number is in feet
        metricText = scale.FormatLu(250);

        app.GetSettingsMgr().WriteProfileStringW(L"User", L"MeasurementSystem", L"0");
        // The written setting takes effect through this reload, whereas SetMeasurementUnits below
        // changes the scale without one.
        app.GetGlobalsMgr().LoadCachedSettings();
        usText = scale.FormatLu(250);
        // The options sheet's change takes effect at once, without a reload.
        app.GetGlobalsMgr().SetMeasurementUnits(1, 0, 0);
        EXPECT_EQ(app.GetGlobalsMgr().measurementSystem, 1);
        EXPECT_EQ(scale.FormatLu(250), metricText);
        app.GetGlobalsMgr().SetMeasurementUnits(0, 0, 0);
        EXPECT_EQ(scale.FormatLu(250), usText);
    }
    EXPECT_EQ(typed, 250);
    EXPECT_EQ(feet, 76); // 0.762 m
    EXPECT_NE(metricText.find(L"2.5"), std::wstring::npos) << metricText;
    EXPECT_EQ(usText.find(L"2.5"), std::wstring::npos) << usText;
    EXPECT_NE(usText.find(L"8"), std::wstring::npos) << usText; // 8 ft 2.4 in
    // The scale's environment is process-wide and pointed into the application's settings store,
    // so it must be cleared before that store is gone.
    EXPECT_EQ(DgmScale::Environment().userSettings, nullptr); // undone with the globals
}

TEST_F(Globals, HandleRadiusSettingSizesTheSelectionHandles)
{
    dir.Write("user/user.ini", "[Visual]\nHandleRadius=9\n");
    // The radius is process-wide. Resetting it in a destructor also covers a failed ASSERT, which
    // returns from the test early.
    struct Restore {
        ~Restore() { SetHandleRadius(3); }
    } restore;
    CAppCommon app;
    ASSERT_EQ(app.GetGlobalsMgr().Create(), 1);
    // The setting is held between 3 and 5: 9 is lowered to 5, 1 is raised to 3 and 4 passes
    // unchanged.
    EXPECT_EQ(HandleRadius(), 5);
    for (auto [text, radius] : {std::pair{L"1", 3}, std::pair{L"4", 4}}) {
        app.GetSettingsMgr().WriteProfileStringW(L"Visual", L"HandleRadius", text);
        app.GetGlobalsMgr().LoadCachedSettings();
        EXPECT_EQ(HandleRadius(), radius) << radius;
    }
}

TEST_F(Globals, DrawingContextsTakeTheLocaleLayoutAndHyphen)
{
    // The hyphen setting has two characters, of which only the first is used.
    AddLocale("de-DE", "[Locale]\nLayoutRTL=1\n[SpecialChars]\nHyphen=~x\n");
    dir.Write("user/user.ini", "[User]\nLocale=de-DE\n");
    {
        CAppCommon app;
        ASSERT_EQ(app.GetGlobalsMgr().Create(), 1);
        ASSERT_TRUE(app.GetGlobalsMgr().IsLayoutRTL());
        // A drawing context picks up the layout when it is constructed, so it is made after the
        // creation. The one built after the block shows the plain alignment again.
        SDC dc;
        EXPECT_EQ(dc.m_textAlignExtra, uint32_t(TA_RTLREADING));
        EXPECT_EQ(TextBreakHyphen(), L'~');
    }
    EXPECT_EQ(TextBreakHyphen(), L'-'); // undone with the globals
    EXPECT_EQ(SDC().m_textAlignExtra, 0u);
}

TEST_F(Globals, ShapesTypefaceAndCommandLimitsComeFromTheSettings)
{
    struct Case {
        const char* ini;
        const wchar_t* face;
        int32_t coordinateMax;
        bool textZoom, fitToPage;
    };
    // An empty file gives the built-in values, and the second case changes every setting. A
    // CoordinateMax of 0 is not a usable limit, so the default 16777216 applies.
    const Case cases[] = {
        {"", L"Arial", 16777216, true, true},
        {"[Fonts]\nTypeFaceShapes=Liberation Sans Narrow\n[GDI]\nCoordinateMax=4000\n"
         "[Visual]\nTextZoom=0\n[Print]\nFitToPage=0\n",
         L"Liberation Sans Narrow", 4000, false, false},
        {"[GDI]\nCoordinateMax=0\n", L"Arial", 16777216, true, true},
    };
    for (const Case& c : cases) {
        dir.Write("user/user.ini", c.ini);
        {
            CAppCommon app;
            ASSERT_EQ(app.GetGlobalsMgr().Create(), 1);
            LOGFONTW lf;
            InitDefaultLogFont(lf);
            EXPECT_EQ(lf.FaceName(), c.face) << c.ini;
            EXPECT_EQ(CmdSettings().coordinateMax, c.coordinateMax) << c.ini;
            EXPECT_EQ(CmdSettings().textZoom, c.textZoom) << c.ini;
            EXPECT_EQ(CmdSettings().fitToPage, c.fitToPage) << c.ini;
        }
        // The typeface is supplied through a callback, which must be empty once the globals are
        // gone, so that later drawing does not call into a destroyed object.
        EXPECT_FALSE(SDC::Environment().defaultFace); // undone with the globals
        EXPECT_EQ(CmdSettings().coordinateMax, 16777216);
        EXPECT_TRUE(CmdSettings().fitToPage);
    }
}
