/*
 * Splits a location into its parts by text search alone, without touching the disk, and describes
 * a file from its stat record. GetFileDescription works on the parts that SetPath left behind, so
 * an object that is new or whose last SetPath failed has kind kNone and is refused.
 */
#include "core/resource_path.h"

#include <sys/stat.h>

#include "core/file_util.h"
#include "core/text_util.h"

bool kResourcePath::SetPath(std::wstring_view location)
{
    *this = kResourcePath();
    size_t sep = location.find_last_of(L"\\/");
    if (location.empty() || sep == std::wstring_view::npos)
        return false;
    m_path = std::wstring(location);
    if (GlobalUtil::StartsWithNoCase(location, L"https:"))
        m_kind = kHttps;
    else if (GlobalUtil::StartsWithNoCase(location, L"http:"))
        m_kind = kHttp;
    else if (GlobalUtil::StartsWithNoCase(location, L"ftp:"))
        m_kind = kFtp;
    else
        m_kind = kFile;
    m_folder = std::wstring(location.substr(0, sep));
    m_fileName = std::wstring(location.substr(sep + 1));
    size_t dot = m_fileName.rfind(L'.');
    // The last dot counts even in first place: ".profile" gives an empty title and the extension
    // "profile".
    if (dot != std::wstring::npos) {
        m_extension = m_fileName.substr(dot + 1);
        m_title = m_fileName.substr(0, dot);
    } else {
        m_title = m_fileName;
    }
    size_t psep = m_folder.find_last_of(L"\\/");
    if (psep != std::wstring::npos)
        m_parentName = m_folder.substr(psep + 1);

    if (m_kind != kFile) {
        size_t scheme = location.find(L"://");
        if (scheme != std::wstring_view::npos) {
            size_t hostEnd = location.find(L'/', scheme + 3);
            m_root = std::wstring(location.substr(0, hostEnd));
        }
    } else if (location.size() >= 2 && (location[0] == L'\\' || location[0] == L'/') && location[1] == location[0]) {
        // \\server\share
        size_t server = location.find_first_of(L"\\/", 2);
        // The root ends before the separator that follows the share name; when either name has no
        // separator after it, npos carries through and the whole text is the root.
        size_t share = server == std::wstring_view::npos ? server : location.find_first_of(L"\\/", server + 1);
        m_root = std::wstring(location.substr(0, share));
    } else if (location.size() >= 3 && location[1] == L':' && (location[2] == L'\\' || location[2] == L'/')) {
        m_root = std::wstring(location.substr(0, 3));
    } else if (location[0] == L'/' || location[0] == L'\\') {
        m_root = std::wstring(location.substr(0, 1));
    }
    return true;
}

bool kResourcePath::GetFileDescription(FileDescription& out) const
{
    out = FileDescription();
    if (m_kind != kFile)
        return false;
    out.name = m_fileName;
    out.typeName = m_extension.empty() ? L"File" : GlobalUtil::ToUpper(m_extension) + L" File";
    struct stat st {};
    std::string native = Unicode::ToUtf8(FileUtil::NormalizePath(m_path));
    // A missing file or a folder still counts as described: size stays -1 and the time and size
    // texts stay empty.
    if (::stat(native.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return true;
    out.size = int64_t(st.st_size);
    out.lastWrite = st.st_mtime;
    std::tm local {};
    if (localtime_r(&st.st_mtime, &local)) {
        // Hours 0 and 12 both show as 12, and 13 shows as 1.
        int hour = local.tm_hour % 12 == 0 ? 12 : local.tm_hour % 12;
        out.modified = GlobalUtil::FormatText(L"%d/%d/%d %d:%02d %s", local.tm_mon + 1, local.tm_mday,
                                              local.tm_year + 1900, hour, local.tm_min,
                                              local.tm_hour < 12 ? L"AM" : L"PM");
    }
    // Integer division, so 1500000 bytes give 1501024 / 1024 = 1465, and an empty file gives 1.
    std::wstring digits = std::to_wstring((out.size + 1024) / 1024);
    std::wstring grouped;
    for (size_t i = 0; i < digits.size(); ++i) {
        // A comma goes in where the digits left are a multiple of three: "1465" gets it at i = 1,
        // giving "1,465".
        if (i && (digits.size() - i) % 3 == 0)
            grouped += L',';
        grouped += digits[i];
    }
    out.sizeText = grouped + L" KB";
    return true;
}
