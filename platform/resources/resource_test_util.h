#pragma once
// Helpers shared by the resource tests: the generated English library, listing files
// and temporary folders.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/resources/resource_library.h"
#include "tests/support/temp_dir.h"

namespace restest {

inline std::filesystem::path EnglishLibraryPath()
{
    return std::filesystem::path(VISTREL_BINARY_DIR) / "bin" / "Locale" / "en-US" / "Lingpak_en-US.so";
}

// The generated English library, opened once; throws when it cannot be opened.
inline const ResourceLibrary& English()
{
    std::string error;
    static const ResourceLibrary* lib = ResourceLibrary::Open(EnglishLibraryPath(), &error);
    if (!lib)
        throw std::runtime_error("cannot open the English library: " + error);
    return *lib;
}

inline std::filesystem::path DataDir()
{
    return std::filesystem::path(VISTREL_TEST_DATA_DIR) / "resources";
}

// The escapes of the listing files: \n \r \t \\ \".
inline std::string Unescape(const std::string& s)
{
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '\\' || i + 1 == s.size()) {
            out.push_back(s[i]);
            continue;
        }
        char e = s[++i];
        out.push_back(e == 'n' ? '\n' : e == 'r' ? '\r' : e == 't' ? '\t' : e);
    }
    return out;
}

// Tab-separated fields of every line of a listing file.
inline std::vector<std::vector<std::string>> ReadListing(const std::string& name)
{
    std::ifstream in(DataDir() / name);
    std::vector<std::vector<std::string>> rows;
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> fields;
        size_t start = 0;
        for (size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1)
            fields.push_back(line.substr(start, tab - start));
        fields.push_back(line.substr(start));
        rows.push_back(std::move(fields));
    }
    return rows;
}

inline std::string ReadFile(const std::filesystem::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void WriteFile(const std::filesystem::path& p, const std::string& bytes)
{
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
}

} // namespace restest
