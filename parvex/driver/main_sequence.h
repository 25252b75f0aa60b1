#pragma once
// The generator's one pass: command line, control file, log, progress, templates, the
// presentation program's calls, save and show.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "parvex/driver/progress.h"

namespace parvex {

struct MainEnvironment {
    std::wstring programFolder;      // folder of the executable, no trailing separator
    std::wstring executableName = L"Parvex";  // without extension
    std::string version = "1.4.0";
    std::function<std::unique_ptr<IProgressWindow>(ErrorClass*)> makeProgress;  // headless when empty
    MessageBoxFn messageBox;         // HeadlessMessageBox when empty
};

// Arguments joined with blanks, as the whole command line after the program name.
std::wstring JoinArguments(int argc, char** argv);

// Runs the sequence. 0 when the presentation was saved and shown, else 1.
int Main(const std::wstring& commandLine, const MainEnvironment& env);

// A count of the control file: a decimal integer in the 16-bit range, else 0.
int16_t CountValue(std::wstring_view text);

// A template name as a bare file name (folders dropped).
std::wstring BareName(std::wstring_view name);
// The file folder/name, matched without regard to letter case; empty when none.
std::wstring FindFileAnyCase(const std::wstring& folder, const std::wstring& name);

} // namespace parvex
