#pragma once
// Which build of the model runs in this copy of the code: the program's, or the
// rendering library's (which reads no settings and skips the program's load-time
// upgrades). Only the library's start-up sets it; each copy of the model has its own.
namespace ModelBuild {
bool IsRenderingLibrary();
void SetRenderingLibrary(bool on);
} // namespace ModelBuild
