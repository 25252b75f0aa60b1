#pragma once
// Program paths (wide text) and filesystem paths, converted through UTF-8 whatever the
// process locale: the locale's own wide conversion fails on any non-ASCII name.
#include <filesystem>
#include <string>
#include <string_view>

#include "core/file_util.h"
#include "core/text_util.h"

namespace FileUtil {

// A program path ("\" accepted) as a filesystem path.
inline std::filesystem::path ToFsPath(std::wstring_view path)
{
    return std::filesystem::path(GlobalUtil::ToUtf8(NormalizePath(path)));
}

// The same path text as a filesystem path, separators untouched.
inline std::filesystem::path FsPathOf(std::wstring_view path) { return std::filesystem::path(GlobalUtil::ToUtf8(path)); }

// A filesystem path as program text; bytes that are not UTF-8 are kept (FromUtf8Escaped).
inline std::wstring FromFsPath(const std::filesystem::path& path) { return Unicode::FromUtf8Escaped(path.native()); }

} // namespace FileUtil
