#pragma once
// A helper process of a test (a local server): started with an argument vector (no
// shell), its standard output read line by line, terminated and reaped when the object
// goes.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

extern char** environ;

class PeerProcess {
public:
    explicit PeerProcess(const std::vector<std::string>& args)
    {
        int fds[2];
        if (::pipe(fds) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        std::vector<char*> argv;
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        if (posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
            m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        m_out = ::fdopen(fds[0], "r");
    }
    ~PeerProcess()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            int status = 0;
            ::waitpid(m_pid, &status, 0);
        }
        if (m_out)
            std::fclose(m_out);
    }
    PeerProcess(const PeerProcess&) = delete;
    PeerProcess& operator=(const PeerProcess&) = delete;

    // The next line of its output without the line end; empty at the end.
    std::string ReadLine()
    {
        std::string line;
        if (!m_out)
            return line;
        for (int c; (c = std::fgetc(m_out)) != EOF && c != '\n';)
            line += char(c);
        return line;
    }
    // Waits for it to end: its exit status, -1 when it did not exit normally.
    int Wait()
    {
        if (m_pid <= 0)
            return -1;
        int status = 0;
        const pid_t done = ::waitpid(m_pid, &status, 0);
        m_pid = -1;
        return done > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // Everything it writes until it ends.
    std::string ReadAll()
    {
        std::string out;
        if (!m_out)
            return out;
        char buffer[4096];
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, m_out)) > 0;)
            out.append(buffer, n);
        return out;
    }
    // The port of a server that announces "PORT n"; 0 when it ended first.
    int ReadPort()
    {
        for (std::string line = ReadLine(); !line.empty(); line = ReadLine())
            if (line.rfind("PORT ", 0) == 0)
                return std::stoi(line.substr(5));
        return 0;
    }

private:
    pid_t m_pid = -1;
    FILE* m_out = nullptr;
};
