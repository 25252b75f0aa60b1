// Parvex: turns one case's control file into a presentation.
// Usage: Parvex <output path>|<control file>[|<templates folder>]
#include "parvex/builder/pptx_engine.h"
#include "parvex/driver/main_sequence.h"
#include "parvex/ui/progress_bar.h"
#include "core/fs_path.h"

#include <filesystem>
#include <unistd.h>

int main(int argc, char** argv)
{
    // Registered before Main runs, so the engine factory is in place when the work starts.
    parvex::InstallPresentationEngine([] { return parvex::MakePptxEngine(); });
    parvex::MainEnvironment env;
    std::error_code ec;
    // With an error code the call does not throw; a failed read gives an empty path.
    const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    env.programFolder = FileUtil::FromFsPath(self.parent_path());
    env.executableName = FileUtil::FromFsPath(self.stem());
    bool gui = false;
    // RunHeadless is asked first, so a headless run never calls InitGui. When the GUI does not
    // start, env keeps its default callbacks.
    if (!parvex::RunHeadless() && parvex::ui::InitGui(argc, argv)) {
        gui = true;
        env.makeProgress = parvex::ui::MakeProgressWindow;
        env.messageBox = parvex::ui::MsgBoxUnicode;
    }
    const int status = parvex::Main(parvex::JoinArguments(argc, argv), env);
    // Only a successful InitGui is paired with ExitGui, after Main has finished with the windows.
    if (gui)
        parvex::ui::ExitGui();
    return status;
}
