#pragma once
// A program path (wide text; "\" accepted) as a filesystem path.
#include <filesystem>
#include <string_view>

#include "core/file_util.h"
#include "core/text_util.h"

namespace FileUtil {

inline std::filesystem::path ToFsPath(std::wstring_view path)
{
    return std::filesystem::path(GlobalUtil::ToUtf8(NormalizePath(path)));
}

} // namespace FileUtil
