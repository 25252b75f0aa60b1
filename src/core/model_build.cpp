/*
 * Holds one flag, false until set; relaxed access makes it race-free but orders no other memory.
 */
#include "core/model_build.h"

#include <atomic>

namespace {
std::atomic<bool> g_modelBuildIsLibrary{false};
} // namespace

bool ModelBuild::IsRenderingLibrary() { return g_modelBuildIsLibrary.load(std::memory_order_relaxed); }

void ModelBuild::SetRenderingLibrary(bool on) { g_modelBuildIsLibrary.store(on, std::memory_order_relaxed); }
