#pragma once
// Test helpers: control files written by Python as the main program writes them
// (UTF-16LE with a byte-order mark, CR LF), and the log read back.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace parvex::test {

inline bool WriteControlFile(const std::filesystem::path& path, const std::string& iniUtf8)
{
    const std::string cmd = "/usr/bin/python3 -c \"import sys; t = sys.stdin.buffer.read().decode('utf-8'); "
                            "open(sys.argv[1], 'wb').write(b'\\xff\\xfe' + t.replace('\\n', '\\r\\n')"
                            ".encode('utf-16-le'))\" '" + path.string() + "'";
    FILE* p = ::popen(cmd.c_str(), "w");
    if (!p)
        return false;
    std::fwrite(iniUtf8.data(), 1, iniUtf8.size(), p);
    return ::pclose(p) == 0;
}

inline std::vector<std::string> ReadLines(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t at; (at = all.find("\r\n", start)) != std::string::npos; start = at + 2)
        lines.push_back(all.substr(start, at - start));
    return lines;
}

// The part of a log line after its time stamp and TAB.
inline std::string Body(const std::string& line)
{
    const size_t tab = line.find('\t');
    return tab == std::string::npos ? line : line.substr(tab + 1);
}

} // namespace parvex::test
