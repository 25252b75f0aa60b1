// The real program run as a subprocess: exit codes, console output, the failure report
// beside the log and the settings files of a first start.
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <sstream>

#include "core/private_profile.h"
#include "print/print_server_fixture.h"
#include "shell/shell_test_util.h"
#include "tests/support/peer_process.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

struct Result {
    int status = -1;
    std::string out;
};

// An X server of the test's own: no other client's windows, and it stays up between
// clients (-noreset), where a server that resets after its last client refuses the next
// one for a moment.
class PrivateDisplay {
public:
    bool Running() const { return !m_number.empty(); }
    std::string Name() const { return ":" + m_number; }

private:
    PeerProcess m_server{{"/bin/sh", "-c",
                          "exec Xvfb -displayfd 1 -screen 0 1600x1000x24 -nolisten tcp -noreset 2>/dev/null"}};
    std::string m_number = m_server.ReadLine();
};

class Program : public ::testing::Test {
protected:
    // Starts the program; its output goes to the returned pipe (or nowhere with a null
    // out).
    pid_t Start(std::vector<std::string> args, int* out)
    {
        std::string exe = program.empty() ? (fs::path(VISTREL_BINARY_DIR) / "bin" / "Vistrel").string() : program;
        args.insert(args.begin(), exe);
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        int fds[2];
        if (::pipe(fds) != 0)
            return -1;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        // The child sees a display only when a test asks for one.
        std::vector<char*> env;
        for (char** e = environ; *e; ++e) {
            const std::string_view v(*e);
            if (!withDisplay && (v.rfind("DISPLAY=", 0) == 0 || v.rfind("WAYLAND_DISPLAY=", 0) == 0))
                continue;
            env.push_back(*e);
        }
        env.push_back(nullptr);
        pid_t pid = 0;
        int rc = posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv.data(), env.data());
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        if (out)
            *out = fds[0];
        else
            ::close(fds[0]);
        return rc == 0 ? pid : -1;
    }

    static int StatusOf(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }

    Result Run(std::vector<std::string> args)
    {
        Result r;
        int out = -1;
        pid_t pid = Start(std::move(args), &out);
        char buf[4096];
        ssize_t n;
        while (out >= 0 && (n = ::read(out, buf, sizeof buf)) > 0)
            r.out.append(buf, size_t(n));
        if (out >= 0)
            ::close(out);
        if (pid <= 0)
            return r;
        int status = 0;
        ::waitpid(pid, &status, 0);
        r.status = StatusOf(status);
        return r;
    }

    // A windowed run ended as a user ends it: every top-level window of the program whose
    // title holds `title` is asked to close (WM_DELETE_WINDOW), again and again, until the
    // program exits. Windows of other processes on the same display are left alone. Returns
    // the exit status and in `closed` how many windows were asked.
    int RunClosingWindows(std::vector<std::string> args, const std::string& title, int& closed)
    {
        const fs::path script = dir.Write("close_windows.py", kCloseWindows);
        closed = 0;
        std::set<unsigned long> asked;
        pid_t pid = Start(std::move(args), nullptr);
        if (pid <= 0)
            return -1;
        for (int round = 0; round < 300; ++round) {
            int status = 0;
            if (::waitpid(pid, &status, WNOHANG) == pid)
                return StatusOf(status);
            ::usleep(200 * 1000);
            const std::string cmd =
                "/usr/bin/python3 '" + script.string() + "' '" + title + "' " + std::to_string(pid);
            if (FILE* p = ::popen(cmd.c_str(), "r")) {
                // A window still closing when the next round comes is asked again: count
                // windows, not requests.
                unsigned long id = 0;
                while (std::fscanf(p, "%lu", &id) == 1)
                    asked.insert(id);
                ::pclose(p);
            }
            closed = int(asked.size());
        }
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        return -1;
    }

    static constexpr const char* kCloseWindows = R"PY(
import ctypes, ctypes.util, sys
x = ctypes.cdll.LoadLibrary(ctypes.util.find_library("X11") or "libX11.so.6")
P, U = ctypes.c_void_p, ctypes.c_ulong
x.XOpenDisplay.restype = P
x.XDefaultRootWindow.restype = U
x.XDefaultRootWindow.argtypes = [P]
x.XInternAtom.restype = U
x.XInternAtom.argtypes = [P, ctypes.c_char_p, ctypes.c_int]
x.XQueryTree.argtypes = [P, U, ctypes.POINTER(U), ctypes.POINTER(U), ctypes.POINTER(ctypes.POINTER(U)), ctypes.POINTER(ctypes.c_uint)]
x.XFetchName.argtypes = [P, U, ctypes.POINTER(ctypes.c_char_p)]
x.XSendEvent.argtypes = [P, U, ctypes.c_int, ctypes.c_long, P]
x.XFlush.argtypes = [P]
x.XGetWindowProperty.argtypes = [P, U, U, ctypes.c_long, ctypes.c_long, ctypes.c_int, U, ctypes.POINTER(U),
                                 ctypes.POINTER(ctypes.c_int), ctypes.POINTER(U), ctypes.POINTER(U),
                                 ctypes.POINTER(ctypes.POINTER(ctypes.c_ulong))]
x.XFree.argtypes = [P]
def pid_of(w):
    t, f, n, left, data = U(), ctypes.c_int(), U(), U(), ctypes.POINTER(ctypes.c_ulong)()
    if x.XGetWindowProperty(d, w, x.XInternAtom(d, b"_NET_WM_PID", 0), 0, 1, 0, 6, ctypes.byref(t), ctypes.byref(f),
                            ctypes.byref(n), ctypes.byref(left), ctypes.byref(data)) != 0 or not data:
        return None
    pid = data[0] if n.value else None
    x.XFree(data)
    return pid
class Msg(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", U), ("send_event", ctypes.c_int), ("display", P),
                ("window", U), ("message_type", U), ("format", ctypes.c_int), ("l", ctypes.c_long * 5)]
class Event(ctypes.Union):
    _fields_ = [("xclient", Msg), ("pad", ctypes.c_long * 24)]
d = x.XOpenDisplay(None)
if not d:
    sys.exit(0)
root, parent, kids, n = U(), U(), ctypes.POINTER(U)(), ctypes.c_uint()
x.XQueryTree(d, x.XDefaultRootWindow(d), ctypes.byref(root), ctypes.byref(parent), ctypes.byref(kids), ctypes.byref(n))
protocols, delete = x.XInternAtom(d, b"WM_PROTOCOLS", 0), x.XInternAtom(d, b"WM_DELETE_WINDOW", 0)
for i in range(n.value):
    name = ctypes.c_char_p()
    if x.XFetchName(d, kids[i], ctypes.byref(name)) and name.value and any(t.encode() in name.value for t in sys.argv[1].split("|")) \
            and pid_of(kids[i]) == int(sys.argv[2]):
        e = Event()
        e.xclient.type, e.xclient.window, e.xclient.message_type, e.xclient.format = 33, kids[i], protocols, 32
        e.xclient.l[0] = delete
        x.XSendEvent(d, kids[i], 0, 0, ctypes.byref(e))
        print(kids[i])
x.XFlush(d)
)PY";

    fs::path Report() const { return dir / "user" / "logs" / "CmdException.xml"; }

    // The messages and code of the report as Python's XML parser reads them.
    std::string ReadReport() const
    {
        std::string cmd = "/usr/bin/python3 -c \"import sys, xml.etree.ElementTree as E; r = E.parse(sys.argv[1])"
                          ".getroot(); print(r.find('Code').text); "
                          "[print(m.text) for m in r.iter('Message')]\" '" + Report().string() + "'";
        std::string out;
        if (FILE* p = ::popen(cmd.c_str(), "r")) {
            char buf[512];
            while (size_t n = std::fread(buf, 1, sizeof buf, p))
                out.append(buf, n);
            ::pclose(p);
        }
        return out;
    }

    std::string Logs() const
    {
        std::string all;
        for (const auto& e : fs::directory_iterator(dir / "user" / "logs"))
            if (e.path().extension() == ".log")
                all += ReadText(e.path());
        return all;
    }

    bool withDisplay = false;
    std::string program;  // another install's program; the build's when empty
    TempDir dir{"vistrel_program_test"};
    ScopedEnv envData{"VISTREL_DATA_DIR", (dir / "data").string()};
    ScopedEnv envUser{"VISTREL_USER_DIR", (dir / "user").string()};
    ScopedEnv envLocale{"LC_ALL", "en_US.UTF-8"};
};

} // namespace

TEST_F(Program, HelpAndVersionEndWithZero)
{
    Result help = Run({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("\n\nCommand line options:\n  --help ", 0), 0u);
    EXPECT_NE(help.out.find("specify the QX pdf filepath"), std::string::npos);
    EXPECT_EQ(help.out.find("executable"), std::string::npos);

    Result version = Run({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "\n\nVistrel 8.1 (64-bit) - Version: 8.1.6.36462\n");
    EXPECT_FALSE(fs::exists(Report()));
}

TEST_F(Program, FirstStartCreatesTheSettingsFiles)
{
    ASSERT_EQ(Run({"--version"}).status, 0);
    std::wstring appIni = Unicode::FromUtf8((dir / "data" / "app.ini").string());
    std::wstring userIni = Unicode::FromUtf8((dir / "user" / "user.ini").string());
    EXPECT_EQ(GetPrivateProfileStringW(L"PreserveSettings", L"BuildVer", L"", appIni), L"8.1.6.36462");
    EXPECT_EQ(GetPrivateProfileStringW(L"PreserveSettings", L"BuildVer", L"", userIni), L"8.1.6.36462");
    EXPECT_EQ(GetPrivateProfileStringW(L"User", L"Locale", L"", userIni), L"Default");
    std::string log = Logs();
    EXPECT_NE(log.find("Loaded resource DLL: "), std::string::npos);
    EXPECT_NE(log.find("App Locale: en-US"), std::string::npos);
}

TEST_F(Program, RefusedCommandLineEndsWith1701AndEchoesWithoutAReport)
{
    Result r = Run({"--action", "bogus"});
    EXPECT_EQ(r.status, 1701 & 0xFF);
    EXPECT_EQ(r.out, "\nCmdLine: --action: bogus is not a recognized command.\n"
                     "One or more errors occurred during command line parsing - Aborting!\n");
    EXPECT_FALSE(fs::exists(Report()));
    std::string log = Logs();
    EXPECT_NE(log.find("CmdLine: --action: bogus is not a recognized command."), std::string::npos);
    EXPECT_NE(log.find("One or more errors occurred during command line parsing - Aborting!"), std::string::npos);
    EXPECT_NE(log.find("Exiting with our internal exception code: 1701"), std::string::npos);

    Result missing = Run({"createpdf", (dir / "missing.vqs").string(), (dir / "out.pdf").string()});
    EXPECT_EQ(missing.status, 165);
    EXPECT_NE(missing.out.find("CmdLine: --dossekFilepathIn File doesn't exist.\n"), std::string::npos);
    EXPECT_FALSE(fs::exists(Report()));
}

TEST_F(Program, FailedBatchActionsEndWith1702AndReportTheirOwnCodeAndWindowedStartsNeedADisplay)
{
    // The action runs and fails on a case that does not load: the process ends with
    // 1702, the report carries the action's own code and text.
    auto caseFile = dir.Write("case.vqs", "x");
    Result r = Run({"createpdf", caseFile.string(), (dir / "out.pdf").string()});
    EXPECT_EQ(r.status, 1702 & 0xFF);
    EXPECT_EQ(ReadReport(), "1704\nFailed to load document for PDF creation: " + caseFile.string() +
                                "\nOne or more errors occurred during command line processing - Aborting!\n");
    EXPECT_FALSE(fs::exists(dir / "out.pdf"));
    // The action's start and failure lines carry the application's source stem.
    std::istringstream lines(Logs());
    int actionLines = 0;
    for (std::string line; std::getline(lines, line);)
        if (line.find("CDossekApp::ProcessCreatePdf ") != std::string::npos) {
            ++actionLines;
            EXPECT_NE(line.find("CDossekApp::ProcessCreatePdf (DossekDesktop:"), std::string::npos) << line;
        }
    EXPECT_EQ(actionLines, 2);
    r = Run({"--action", "exportdrawingtoimage", "--dossekFilepathIn", dir.path().string(), "--imageFilepathOut",
             (dir / "out.png").string()});
    EXPECT_EQ(r.status, 1702 & 0xFF);
    EXPECT_EQ(ReadReport(), "1706\nFailed to load workbook from file: " + dir.path().string() +
                                "\nThe case file is not a regular file: " + dir.path().string() +
                                "\nOne or more errors occurred during command line processing - Aborting!\n");
    // Without a display a windowed start ends at once with status 1, through the exit
    // sequence: the empty file that proved the create path usable does not outlive it.
    EXPECT_EQ(Run({}).status, 1);
    EXPECT_NE(Logs().find("Cannot open display"), std::string::npos);
    fs::path fresh = dir / "new.vqs";
    EXPECT_EQ(Run({"--action", "createdossek", "--dossekFilepathInCreate", fresh.string()}).status, 1);
    EXPECT_FALSE(fs::exists(fresh));
    auto kept = dir.Write("kept.vqs", "content");
    EXPECT_EQ(Run({"--action", "createdossek", "--dossekFilepathInCreate", kept.string()}).status, 1);
    EXPECT_EQ(ReadText(kept), "content");
}

// On an X server of its own: the toolkit starts, and with no case document yet the shell
// command fails with 1702.
TEST_F(Program, WindowedStartOpensACaseWindow)
{
    PrivateDisplay display;
    if (!display.Running())
        GTEST_SKIP() << "needs Xvfb";
    ScopedEnv envDisplay("DISPLAY", display.Name());
    withDisplay = true;
    // A new case opens in its own window, titled after the case and the program; closing
    // it ends the run normally. A plain start first offers the case wizard: closed, it
    // leaves the new case's window.
    int closed = 0;
    EXPECT_EQ(RunClosingWindows({}, "Case Wizard|Dossek1 - Vistrel ", closed), 0);
    EXPECT_EQ(closed, 2);
    std::string log = Logs();
    EXPECT_NE(log.find("Frame created (hex address): "), std::string::npos);
    EXPECT_EQ(log.find("Failure during ProcessShellCommand"), std::string::npos);
    EXPECT_EQ(log.find("Cannot open display"), std::string::npos);
    // Refused options are reported after the toolkit starts; the password stays hidden.
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"vistrel://--action ae2brisko --password%3Ds3cr3t"},
             {"--action", "ae2brisko", "--password", "s3cr3t", "--bogus=s3cr3t"}}) {
        Result r = Run(args);
        EXPECT_TRUE(r.status == 165 || r.status == 166) << args.back();
        EXPECT_EQ(ReadText(Report()).find("s3cr3t"), std::string::npos) << args.back();
    }
    EXPECT_NE(Logs().find("unrecognised option"), std::string::npos);
    EXPECT_EQ(Logs().find("s3cr3t"), std::string::npos);
    // A batch action never opens the toolkit, display or not.
    auto caseFile = dir.Write("case.vqs", "x");
    EXPECT_EQ(Run({"createpdf", caseFile.string(), (dir / "out.pdf").string()}).status, 1702 & 0xFF);
}

// Run under tools/with-xvfb as well: a resource library that does not load ends the
// start with one error box for a windowed run (its text is the program's own, not the
// library's), and with none for a batch run, whose reason is only in the log.
TEST_F(Program, AResourceLibraryThatDoesNotLoadIsShownInOneBoxWhenWindowed)
{
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "needs a display";
    withDisplay = true;
    const fs::path install = dir / "install";
    fs::create_directories(install / "Locale" / "en-US");
    fs::create_hard_link(fs::path(VISTREL_BINARY_DIR) / "bin" / "Vistrel", install / "Vistrel");
    fs::create_directory_symlink(fs::path(VISTREL_BINARY_DIR) / "bin" / "System", install / "System");
    dir.Write("install/Locale/en-US/Lingpak_en-US.so", "not a library");
    program = (install / "Vistrel").string();
    const std::string box = "Content: Resource library load failure: " + (install / "Locale").string();
    const struct {
        std::vector<std::string> args;
        bool shown;
    } runs[] = {{{}, true}, {{"createpdf", (dir / "case.vqs").string(), (dir / "out.pdf").string()}, false}};
    for (const auto& r : runs) {
        SCOPED_TRACE(r.shown);
        fs::remove_all(dir / "user" / "logs");
        int closed = 0;
        EXPECT_EQ(RunClosingWindows(r.args, "Vistrel", closed), 1);
        EXPECT_EQ(closed > 0, r.shown);
        const std::string log = Logs();
        EXPECT_NE(log.find("Unable to initialize global variables"), std::string::npos);
        const size_t at = log.find(box);
        ASSERT_NE(at, std::string::npos) << log;
        EXPECT_EQ(log.find(box, at + 1), std::string::npos);  // one box
        EXPECT_EQ(log.find("made when the UI was disabled") == std::string::npos, r.shown);
    }
}

TEST_F(Program, PasswordNeverReachesTheLog)
{
    const std::vector<std::vector<std::string>> runs = {
        {"vistrel://--action%20ae2brisko%20--userId%20bob%20--password%20s3cr3t%20--operation%20View"},
        {"--action", "ae2brisko", "--password", "s3cr3t", "--userId", "bob"},
        {"vistrel://--action ae2brisko --password=s3cr3t --userId bob"},
        // Refused as an unknown option whose text holds the value.
        {"vistrel://--action ae2brisko --password%3Ds3cr3t"},
        {"--action", "ae2brisko", "--password", "--s3cr3t"},
        {"--action", "ae2brisko", "--password", "ab --s3cr3t"},
        {"--action", "ae2brisko", "--password", "s3cr3t", "--bogus=s3cr3t"},
    };
    for (const auto& args : runs) {
        Result r = Run(args);
        EXPECT_EQ(r.status, 1) << args.back(); // windowed: no display here
        EXPECT_EQ(r.out.find("s3cr3t"), std::string::npos) << r.out;
        EXPECT_EQ(ReadText(Report()).find("s3cr3t"), std::string::npos) << args.back();
    }
    std::string log = Logs();
    EXPECT_NE(log.find("--userId bob"), std::string::npos);
    EXPECT_EQ(log.find("s3cr3t"), std::string::npos);
}

TEST_F(Program, UndecodableFileNamesStayNameable)
{
    // A name in a legacy encoding: the bytes are passed on exactly, so the file is found.
    auto caseFile = dir.Write("caf\xE9.vqs", "x");
    Result r = Run({"createpdf", caseFile.string(), (dir / "out\xFF.pdf").string()});
    EXPECT_EQ(r.status, 1702 & 0xFF);
    EXPECT_EQ(ReadReport().find("File doesn't exist"), std::string::npos);
    // A newline in an argument cannot start a log line of its own.
    Run({"--action", "bogus\n[FTL] forged"});
    const std::string log = Logs();
    EXPECT_EQ(log.find("\n[FTL] forged"), std::string::npos);
    EXPECT_NE(log.find("bogus\\n[FTL] forged"), std::string::npos);
    EXPECT_NE(log.find("caf\\xE9.vqs"), std::string::npos);
}

TEST_F(Program, SettingsFilesThatCannotBeReadOrSavedAreReported)
{
    // A user.ini that is no regular file ends the start with a reason, never a crash or a wait.
    fs::create_directories(dir / "user" / "user.ini");
    EXPECT_EQ(Run({"--version"}).status, 1);
    fs::remove_all(dir / "user" / "user.ini");
    ASSERT_EQ(::mkfifo((dir / "user" / "user.ini").c_str(), 0600), 0);
    EXPECT_EQ(Run({"--version"}).status, 1);
    fs::remove(dir / "user" / "user.ini");
    fs::create_symlink("/dev/zero", dir / "user" / "user.ini");
    EXPECT_EQ(Run({"--version"}).status, 1);
    EXPECT_TRUE(fs::is_symlink(dir / "user" / "user.ini"));
    std::string log = Logs();
    EXPECT_NE(log.find("(is a folder)"), std::string::npos);
    EXPECT_NE(log.find("(is not a regular file)"), std::string::npos);
    EXPECT_NE(log.find("Failure loading user.ini file."), std::string::npos);

    // A batch run whose settings cannot be saved says so.
    fs::remove(dir / "user" / "user.ini");
    ASSERT_EQ(Run({"--version"}).status, 0);
    fs::permissions(dir / "user" / "user.ini", fs::perms::owner_read);
    auto caseFile = dir.Write("case.vqs", "x");
    EXPECT_EQ(Run({"createpdf", caseFile.string(), (dir / "out.pdf").string()}).status, 1702 & 0xFF);
    log = Logs();
    EXPECT_NE(log.find("Settings file is read-only and is left unchanged: " + (dir / "user" / "user.ini").string()),
              std::string::npos);
    EXPECT_NE(log.find("The settings of this run could not be saved."), std::string::npos);
}

TEST_F(Program, GlobalsFailureEndsWithStatusOne)
{
    dir.Write("blocker", "x");
    ScopedEnv blocked("VISTREL_DATA_DIR", (dir / "blocker" / "data").string());
    EXPECT_EQ(Run({"--version"}).status, 1);
    EXPECT_NE(Logs().find("Unable to initialize global variables - Exiting..."), std::string::npos);
}

// Print and print to: the case's pages become one job on the default queue of a private
// print server, or on the queue the command line names; the case file is left as it was.
TEST_F(Program, PrintCommandsPrintTheCaseOnTheDefaultOrTheNamedQueue)
{
    const fs::path makeCases = fs::path(VISTREL_BINARY_DIR) / "bin" / "vistrel_make_cases";
    if (!print_test::PrivatePrintServer::Available() || !fs::exists(makeCases))
        GTEST_SKIP() << "needs cupsd and vistrel_make_cases";
    // The tool writes the two bare cases first; the attachment case needs inputs we
    // do not give it.
    print_test::RunProgram({makeCases.string(), (dir / "cases").string()});
    const std::string caseFile = (dir / "cases" / "case.vqs").string();
    const std::string emptyCase = (dir / "cases" / "empty.vqs").string();
    ASSERT_TRUE(fs::exists(caseFile) && fs::exists(emptyCase));
    const std::string before = ReadText(caseFile);
    print_test::PrivatePrintServer server;
    ASSERT_TRUE(server.Running());
    ASSERT_TRUE(server.AddQueue("Office", true));
    ASSERT_TRUE(server.AddQueue("Lab", false));
    ScopedEnv cups("CUPS_SERVER", server.Socket());

    struct Row {
        std::vector<std::string> args;
        bool windowed;     // -pt starts the program windowed
        int status;
        int office, lab;   // jobs on each queue after the run
        std::string logged;
    } rows[] = {
        {{"-p", caseFile}, false, 0, 1, 0, "Printed " + caseFile + " as job 1 on Office"},
        {{"--action", "p", "--dossekFilepathIn", caseFile}, false, 0, 2, 0, "as job 2 on Office"},
        {{"-p", emptyCase}, false, 1702 & 0xFF, 2, 0, "The case was not printed: " + emptyCase +
                                                      ": The case has no pages to print."},
        {{"-pt", caseFile, "Lab"}, true, 0, 2, 1, "as job 3 on Lab"},
        {{"-pt", caseFile, "Gone"}, true, 1702 & 0xFF, 2, 1,
         "The printer 'Gone' is not known to the printing system."},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.args.back());
        if (r.windowed && !std::getenv("DISPLAY"))
            continue;
        withDisplay = r.windowed;
        EXPECT_EQ(Run(r.args).status, r.status);
        EXPECT_EQ(server.JobCount("Office"), r.office);
        EXPECT_EQ(server.JobCount("Lab"), r.lab);
        EXPECT_NE(Logs().find(r.logged), std::string::npos);
    }
    withDisplay = false;
    EXPECT_EQ(ReadText(caseFile), before);
    // The job is the case's pages as a PDF another reader opens.
    EXPECT_EQ(print_test::RunProgram({"/usr/bin/pdfinfo", server.SpooledDocument(1).string()}), 0);
    EXPECT_FALSE(fs::exists(Report()));
}
