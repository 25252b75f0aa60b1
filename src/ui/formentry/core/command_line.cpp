/*
 * Turns a form item's command line into a program with arguments and starts it. Prepare splits the
 * text, replaces the folder tokens in each piece and fills a Launch in UTF-8; Start then either
 * spawns that or hands a document to the desktop. Start relies on a Launch for which Prepare
 * returned true. It reports only whether starting worked, not how the program ended.
 */
#include "ui/formentry/core/command_line.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cerrno>
#include <thread>

#include "core/desktop_open.h"
#include "core/log.h"
#include "core/text_util.h"
#include "interchange/program_launch.h"

extern char** environ;

namespace {

// The search resumes behind the inserted text, so a replacement that contains the token is not
// expanded again and the loop ends. token must not be empty.
std::wstring CommandReplaceAll(std::wstring text, const std::wstring& token, const std::wstring& by)
{
    size_t at = 0;
    while ((at = text.find(token, at)) != std::wstring::npos) {
        text.replace(at, token.size(), by);
        at += by.size();
    }
    return text;
}

std::wstring CommandUnquote(const std::wstring& program)
{
    if (program.size() >= 2 && program.front() == L'"' && program.back() == L'"')
        return program.substr(1, program.size() - 2);
    // SplitProgram leaves a lone opening quote when the closing one is absent; only that quote
    // goes.
    if (!program.empty() && program.front() == L'"')
        return program.substr(1);
    return program;
}

} // namespace

namespace EntryCommand {

void SplitProgram(const std::wstring& value, std::wstring& program, std::wstring& parameters)
{
    size_t end;
    if (!value.empty() && value.front() == L'"') {
        const size_t close = value.find(L'"', 1);
        // Without a closing quote the whole value is the program and the parameters are empty.
        end = close == std::wstring::npos ? value.size() : close + 1;
        program = value.substr(0, end);
        parameters = value.substr(end);
    } else {
        end = value.find(L' ');
        program = value.substr(0, end);
        parameters = end == std::wstring::npos ? std::wstring() : value.substr(end + 1);
    }
    size_t lead = 0;
    while (lead < parameters.size() && (parameters[lead] == L' ' || parameters[lead] == L'\t'))
        ++lead;
    parameters.erase(0, lead);
}

std::vector<std::wstring> SplitArguments(const std::wstring& parameters)
{
    return SplitWindowsCommandLine(parameters);
}

std::wstring ReplaceFolders(std::wstring text, const std::wstring& programFolder, const std::wstring& dataFolder)
{
    text = CommandReplaceAll(std::move(text), L"&PgmFldr", programFolder);
    if (!dataFolder.empty())
        text = CommandReplaceAll(std::move(text), L"&AppDataPath", dataFolder);
    return text;
}

bool Prepare(const std::wstring& value, const std::wstring& programFolder, const std::wstring& dataFolder,
             Launch& launch)
{
    // Reset first, so a false return leaves an empty launch and not the previous one.
    launch = {};
    std::wstring program, parameters;
    SplitProgram(value, program, parameters);
    // Folders go in after the split, so blanks in a folder name do not cut the program:
    // "&PgmFldr/run" with "/opt/my app" stays one path. The arguments below are treated the same
    // way.
    program = ReplaceFolders(CommandUnquote(program), programFolder, dataFolder);
    // A null character would end the path early once it is passed on as a C string.
    if (program.empty() || program.find(L'\0') != std::wstring::npos)
        return false;
    launch.program = GlobalUtil::ToUtf8(program);
    for (const std::wstring& a : SplitArguments(parameters))
        launch.args.push_back(GlobalUtil::ToUtf8(ReplaceFolders(a, programFolder, dataFolder)));
    struct stat st{};
    // Only a name with a slash is checked on disk; a bare name is left to the PATH search in
    // Start. If stat fails, the launch counts as a program and Start reports the failure.
    launch.document = launch.program.find('/') != std::string::npos && ::stat(launch.program.c_str(), &st) == 0 &&
                      S_ISREG(st.st_mode) && (st.st_mode & 0111) == 0;
    return true;
}

bool Start(const Launch& launch)
{
    if (launch.document)
        return OpenWithDesktop(GlobalUtil::FromUtf8(launch.program));
    std::vector<char*> argv;
    // argv points into launch's own strings, which must stay unchanged until the spawn call
    // returns.
    argv.push_back(const_cast<char*>(launch.program.c_str()));
    for (const std::string& a : launch.args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    // posix_spawnp returns the error number itself; 0 means the child exists.
    if (posix_spawnp(&pid, launch.program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) {
        LOG_AT(Log::WRN, L"EntryCommand::Start-could not start " + GlobalUtil::FromUtf8(launch.program));
        return false;
    }
    // Reaped on a side thread so that no zombie stays behind.
    std::thread([pid] {
        int status = 0;
        // Waits again when a signal interrupts the call; the exit status is dropped.
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return true;
}

} // namespace EntryCommand
