#pragma once
// kResourcePath: a location (a file path, or an http, https or ftp address) split into
// its parts.
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

class kResourcePath {
public:
    enum Kind : int { kNone = 0, kFile = 1, kHttp = 2, kHttps = 3, kFtp = 4 };

    // What GetFileDescription reports of a file location.
    struct FileDescription {
        std::wstring name;         // file name
        std::wstring typeName;     // upper-case extension + " File" ("File" without one)
        std::wstring modified;     // last write, local "M/D/YYYY h:mm AM" (no seconds)
        int64_t size = -1;         // bytes; -1 when the file cannot be read
        std::wstring sizeText;     // (size + 1024) / 1024 with thousands separators + " KB"
        std::time_t lastWrite = 0; // 0 when unknown
    };

    kResourcePath() = default;

    // False (parts emptied) for an empty text or one without "\" or "/". Otherwise
    // splits at the last separator: folder before it, file name after it; extension =
    // text after the file name's last "." (without it); title = file name without
    // "." and extension; parent name = last component of the folder; root = drive root,
    // "\\server\share", "/" or the scheme and host of an address. Kind by the text's
    // prefix "http:", "https:" or "ftp:" (any case), else file.
    bool SetPath(std::wstring_view location);

    Kind GetKind() const { return m_kind; }
    bool IsFile() const { return m_kind == kFile; }
    const std::wstring& GetPath() const { return m_path; }
    const std::wstring& GetFileName() const { return m_fileName; }
    const std::wstring& GetTitle() const { return m_title; }
    const std::wstring& GetExtension() const { return m_extension; }
    const std::wstring& GetFolder() const { return m_folder; }
    const std::wstring& GetParentName() const { return m_parentName; }
    const std::wstring& GetRoot() const { return m_root; }

    // Fills the record for a file location (name and type always; time and size when
    // the file exists); false for other kinds.
    bool GetFileDescription(FileDescription& out) const;

private:
    Kind m_kind = kNone;
    std::wstring m_path, m_fileName, m_title, m_extension, m_folder, m_parentName, m_root;
};
