#pragma once
// Moving a written case file into place and replacing a case file by a new one, so
// that the case file is never lost: the data is copied beside the target (only when a
// rename cannot reach it), flushed to disk, then renamed over the target, which is
// atomic. A replace first keeps the case file's previous content as a backup
// "ZVKxxxx.tmp" in the case's folder. On any failure the target is as it was, the
// source is still in place and nothing new is left in the target's folder.
#include <cstdint>
#include <functional>
#include <string>

namespace DocfileFiles {

// Steps a failure can be injected into.
enum class Step { Sync, Rename, CreateTemp, Write, Link };
// Returns the errno a step on path should fail with, or 0 to run it.
using FaultHook = std::function<int(Step step, const std::string& path)>;
// Installs the hook for the calling process (tests); null removes it.
void SetFaultHook(FaultHook hook);

// Bytes moved so far and the size of the file, while a move copies.
using Progress = std::function<void(uint64_t moved, uint64_t total)>;

// Moves source to target (an existing target is replaced). False with the system's
// message in errorText. A move to another volume copies and reports its progress.
bool Move(const std::wstring& source, const std::wstring& target, std::wstring& errorText,
          const Progress& progress = {});
// Gives replaced the content of replacement, keeping replaced's previous content in a
// new backup file of its folder (its path in backupPath); the case file keeps its
// permissions. False with errorText; then
// replaced and replacement are as they were and no backup is left.
bool Replace(const std::wstring& replacement, const std::wstring& replaced, std::wstring& errorText,
             std::wstring* backupPath = nullptr);

} // namespace DocfileFiles
