#pragma once
// Test utility: runs a python3 script with a text on its standard input and answers
// its standard output (the writers' geometry and markup checked by python's math and
// xml.etree as independent readers).
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

extern char** environ;

namespace OmbrelPython {

inline std::string Run(const std::string& script, const std::string& input = std::string())
{
    static int counter = 0;
    const std::filesystem::path base = std::filesystem::temp_directory_path() /
                                       ("ombrel_py_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
    const std::string py = base.string() + ".py", in = base.string() + ".in", out = base.string() + ".out";
    std::ofstream(py) << script;
    std::ofstream(in) << input;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, in.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const char* argv[] = {"/usr/bin/python3", py.c_str(), nullptr};
    pid_t pid = 0;
    int status = -1;
    if (posix_spawn(&pid, "/usr/bin/python3", &actions, nullptr, const_cast<char**>(argv), environ) == 0)
        waitpid(pid, &status, 0);
    posix_spawn_file_actions_destroy(&actions);
    std::string text;
    {
        std::ifstream result(out);
        text.assign((std::istreambuf_iterator<char>(result)), std::istreambuf_iterator<char>());
    }
    std::error_code ec;
    std::filesystem::remove(py, ec);
    std::filesystem::remove(in, ec);
    std::filesystem::remove(out, ec);
    return status == 0 ? text : "python failed: " + text;
}

} // namespace OmbrelPython
