#pragma once
// A command line from a form item, run without a shell: the program and its parameters
// split by the desktop command-line rules, folder tokens replaced per argument.
#include <string>
#include <vector>

namespace EntryCommand {

// Program and parameters: a program in double quotes runs up to the closing quote
// (quotes kept), otherwise up to the first blank; leading blanks of the parameters go.
void SplitProgram(const std::wstring& value, std::wstring& program, std::wstring& parameters);

// The arguments of a parameter text by the desktop command-line rules: blanks and tabs
// separate, double quotes group, 2n backslashes before a quote give n and open or
// close, 2n+1 give n and a literal quote, "" inside quotes is a literal quote.
std::vector<std::wstring> SplitArguments(const std::wstring& parameters);

// "&PgmFldr" by the program folder, "&AppDataPath" by the data folder when that is set.
std::wstring ReplaceFolders(std::wstring text, const std::wstring& programFolder, const std::wstring& dataFolder);

struct Launch {
    std::string program;             // the path or name to start
    std::vector<std::string> args;   // argv[1..]
    bool document = false;           // a file the desktop opens (no arguments)
};

// What to start for an item's command line; false for an empty one. A program path
// that names an existing file without an execute bit is a document.
bool Prepare(const std::wstring& value, const std::wstring& programFolder, const std::wstring& dataFolder,
             Launch& launch);

// Starts the launch with an argument vector (documents through the desktop opener),
// not waited for; false when it could not start.
bool Start(const Launch& launch);

} // namespace EntryCommand
