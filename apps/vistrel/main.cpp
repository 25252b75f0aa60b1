#include <string>
#include <vector>

#include "app_driver.h"
#include "platform/win32/unicode.h"
#include "shell/dossek_app.h"
#include "shell/ombrel_hooks.h"
#include "ui/base/core/task_dialog_model.h"
#include "ui/base/host_app.h"

namespace {
// A process status holds 8 bits: the full code stands in the log and the report.
int ExitByte(int32_t code) { return int(code & 0xFF); }
} // namespace

int main(int argc, char** argv)
{
    std::vector<std::wstring> args;
    args.reserve(size_t(argc));
    for (int i = 0; i < argc; ++i)
        args.push_back(Unicode::FromUtf8Escaped(argv[i]));  // every file a user can name stays nameable
    // The globals' start-up failures come before the toolkit runs: a windowed run shows
    // them in the toolkit's plain box, titled with the program's name (the resource
    // library may be what failed); a batch run only logs them.
    const bool windowed = !CDossekApp::IsBatchCommandLine(args);
    CDossekApp app;
    app.SetProcessArgs(std::move(args));
    InstallOmbrelHooks(app);
    if (windowed)
        app.SetMessageBoxPresenter([&app, argc, argv](const MessageBoxRequest& r) -> intptr_t {
            if (app.GetGlobalsMgr().IsCreated())
                return ui::BatchAnswer(r.type);
            return ui::PresentStartupMessageBox(argc, argv, r.content, L"Vistrel", r.type);
        });
    const bool early = app.InitInstanceEarly();
    app.SetMessageBoxPresenter({});
    if (!early) {
        if (!app.GetGlobalsMgr().IsCreated())
            return 1; // the globals manager could not be created: no exit sequence
        return ExitByte(app.ExitInstance());
    }
    if (app.IsBatchRun())
        return ExitByte(app.RunBatch()); // never starts the toolkit
    AppDriver driver(app);
    return ExitByte(ui::RunInteractive(argc, argv, driver));
}
