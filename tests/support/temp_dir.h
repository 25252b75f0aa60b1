#pragma once
// A new, uniquely named folder under the system's temporary folder for one test; it is
// removed with everything in it when the object goes, even where the test took away
// the owner's permissions.
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

#include "platform/win32/unicode.h"

class TempDir {
public:
    // The folder is named <prefix>-XXXXXX.
    explicit TempDir(std::string_view prefix = "vistrel_test")
    {
        std::string tmpl = (std::filesystem::temp_directory_path() / prefix).string() + "-XXXXXX";
        if (!::mkdtemp(tmpl.data()))
            throw std::runtime_error("cannot create a temporary folder from " + tmpl);
        m_path = tmpl;
    }
    ~TempDir()
    {
        std::error_code ec;
        RestoreOwnerAccess(m_path);
        std::filesystem::remove_all(m_path, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return m_path; }
    std::filesystem::path operator/(std::string_view name) const { return m_path / name; }

    // The folder, or a name inside it, as wide text (UTF-8 file names).
    std::wstring File(std::string_view name = {}) const
    {
        return Unicode::FromUtf8((name.empty() ? m_path : m_path / name).string());
    }

    // Writes bytes to a file inside the folder, making its parent folders first.
    std::filesystem::path Write(std::string_view name, std::string_view bytes) const
    {
        std::filesystem::path p = m_path / name;
        std::error_code ec;
        std::filesystem::create_directories(p.parent_path(), ec);
        std::ofstream(p, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
        return p;
    }

    // The bytes of a file inside the folder; empty when it can't be read.
    std::string Read(std::string_view name) const
    {
        std::ifstream in(m_path / name, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }

private:
    // Gives the owner full access to a folder and every folder below it again, so that
    // removal can reach and delete everything.
    static void RestoreOwnerAccess(const std::filesystem::path& folder)
    {
        std::error_code ec;
        std::filesystem::permissions(folder, std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                                     ec);
        for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
            if (it->is_directory(ec) && !it->is_symlink(ec))
                RestoreOwnerAccess(it->path());
        }
    }

    std::filesystem::path m_path;
};
