#include <string>
#include <vector>

#include "platform/win32/unicode.h"
#include "shell/dossek_app.h"

int main(int argc, char** argv)
{
    std::vector<std::wstring> args;
    args.reserve(size_t(argc));
    for (int i = 0; i < argc; ++i)
        args.push_back(Unicode::FromUtf8Escaped(argv[i]));  // every file a user can name stays nameable
    CDossekApp app;
    app.SetProcessArgs(std::move(args));
    // A process status holds 8 bits: the full code stands in the log and the report.
    return int(app.Run() & 0xFF);
}
