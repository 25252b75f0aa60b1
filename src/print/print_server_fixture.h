#pragma once
// A private CUPS server for one test: cupsd in the foreground on a Unix socket in a
// temporary folder, with file-device queues, and the test process pointed at it.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cups/cups.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/temp_dir.h"

extern char** environ;

namespace print_test {

// Runs a program with arguments (no shell) and waits; its exit status.
inline int RunProgram(const std::vector<std::string>& args, const std::vector<std::string>& env = {})
{
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<std::string> envText;
    for (char** e = environ; *e; ++e)
        envText.push_back(*e);
    for (const std::string& e : env)
        envText.push_back(e);
    std::vector<char*> envp;
    for (std::string& e : envText)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), envp.data()) != 0)
        return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class PrivatePrintServer {
public:
    static bool Available() { return std::filesystem::exists("/usr/sbin/cupsd"); }

    PrivatePrintServer()
    {
        const auto d = m_dir.path();
        for (const char* sub : {"state", "cache", "spool", "tmp", "out"})
            std::filesystem::create_directories(d / sub);
        std::filesystem::permissions(d, std::filesystem::perms(0755));
        // The file device runs as the print system's user.
        std::filesystem::permissions(d / "out", std::filesystem::perms(0777));
        std::ofstream(d / "cups-files.conf") << "ServerRoot " << d.string() << "\nStateDir " << (d / "state").string()
                                             << "\nCacheDir " << (d / "cache").string()
                                             << "\nDataDir /usr/share/cups\nServerBin /usr/lib/cups\nRequestRoot "
                                             << (d / "spool").string() << "\nTempDir " << (d / "tmp").string()
                                             << "\nAccessLog " << (d / "access_log").string() << "\nErrorLog "
                                             << (d / "error_log").string() << "\nPageLog "
                                             << (d / "page_log").string() << "\nFileDevice Yes\nPrintcap /dev/null\n";
        std::ofstream(d / "cupsd.conf") << "Listen " << Socket() << "\nLogLevel warn\nWebInterface No\nBrowsing Off\n"
                                        << "PreserveJobFiles Yes\n"
                                        << "DefaultAuthType None\n<Location />\n  Order allow,deny\n  Allow all\n"
                                        << "</Location>\n<Policy default>\n  <Limit All>\n    Order deny,allow\n"
                                        << "    Allow all\n  </Limit>\n</Policy>\n";
        const std::string conf = (d / "cupsd.conf").string(), files = (d / "cups-files.conf").string();
        char* argv[] = {const_cast<char*>("/usr/sbin/cupsd"), const_cast<char*>("-f"), const_cast<char*>("-c"),
                        const_cast<char*>(conf.c_str()), const_cast<char*>("-s"), const_cast<char*>(files.c_str()),
                        nullptr};
        if (posix_spawn(&m_pid, argv[0], nullptr, nullptr, argv, environ) != 0)
            m_pid = 0;
        // The server is ready once it answers a request: its socket file appears before it
        // accepts connections, and a loaded machine can fall between the two.
        for (int i = 0; m_pid && i < 500 && !Answers(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        cupsSetServer(Socket().c_str());
    }
    ~PrivatePrintServer()
    {
        cupsSetServer(nullptr);
        if (m_pid) {
            kill(m_pid, SIGTERM);
            int status = 0;
            waitpid(m_pid, &status, 0);
        }
    }
    // The document of a job as the server keeps it (jobs count from 1).
    std::filesystem::path SpooledDocument(int job) const
    {
        char name[32];
        snprintf(name, sizeof name, "d%05d-001", job);
        return m_dir.path() / "spool" / name;
    }
    // Jobs the server has for a queue, finished or not.
    int JobCount(const std::string& queue, int which = CUPS_WHICHJOBS_ALL) const
    {
        cups_job_t* jobs = nullptr;
        const int n = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, queue.c_str(), 0, which);
        cupsFreeJobs(n, jobs);
        return n;
    }
    bool Running() const { return m_pid != 0 && std::filesystem::exists(Socket()); }
    // Whether the server gives any reply to a request for its default queue.
    bool Answers() const
    {
        if (!std::filesystem::exists(Socket()))
            return false;
        http_t* http = httpConnect2(Socket().c_str(), 0, nullptr, AF_UNSPEC, HTTP_ENCRYPTION_NEVER, 1, 1000, nullptr);
        if (!http)
            return false;
        ipp_t* reply = cupsDoRequest(http, ippNewRequest(IPP_OP_CUPS_GET_DEFAULT), "/");
        // A server without a default queue answers "not found".
        const bool answered = reply != nullptr || cupsLastError() == IPP_STATUS_ERROR_NOT_FOUND;
        ippDelete(reply);
        httpClose(http);
        return answered;
    }
    std::string Socket() const { return (m_dir.path() / "cups.sock").string(); }
    // A queue writing its jobs to a file in the server's folder; options as lpadmin takes them.
    bool AddQueue(const std::string& name, bool makeDefault, const std::vector<std::string>& options = {})
    {
        std::vector<std::string> args = {"/usr/sbin/lpadmin", "-h", Socket(), "-p", name, "-E", "-v",
                                         "file://" + (m_dir.path() / "out" / name).string(), "-m", "raw"};
        for (const std::string& o : options)
            args.insert(args.end(), {"-o", o});
        if (RunProgram(args) != 0)
            return false;
        return !makeDefault || RunProgram({"/usr/sbin/lpadmin", "-h", Socket(), "-d", name}) == 0;
    }

private:
    TempDir m_dir{"print_server"};
    pid_t m_pid = 0;
};

} // namespace print_test
