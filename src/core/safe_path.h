#pragma once
// Names that come from outside the program (a document, a formset, a template, a
// settings file, the command line, a request) before they are joined to a folder.
//
// A name is refused (empty result) when it is empty, holds NUL or another control
// character, names a drive ("C:...") or holds ":" anywhere, starts at a root, has a ".."
// component, or has a component longer than kMaxNameBytes (UTF-8) or is longer than
// kMaxPathBytes in all. "\" counts as a separator everywhere.
#include <cstddef>
#include <string>
#include <string_view>

namespace FileUtil {

inline constexpr size_t kMaxNameBytes = 255;
inline constexpr size_t kMaxPathBytes = 4095;

// name itself when it is a bare file name (one component, not "." or ".."), else empty.
std::wstring CheckedFileName(std::wstring_view name);
// The last component of name (after the last "/" or "\"), checked as CheckedFileName:
// "C:\\Photos\\a.jpg" gives "a.jpg", "../a.jpg" gives "a.jpg", "dir/" gives "".
std::wstring ReduceToFileName(std::wstring_view name);
// name as a relative path below a folder: separators made "/", "." and empty components
// dropped; empty when refused (see above) or when nothing is left.
std::wstring CheckedRelativePath(std::wstring_view name);
// folder + "/" + CheckedRelativePath(name); empty when name is refused or folder is empty.
std::wstring JoinCheckedPath(std::wstring_view folder, std::wstring_view name);

} // namespace FileUtil
