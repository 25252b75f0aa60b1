#pragma once
// Helpers shared by the template library's tests.
#include <cstdio>
#include <string>

#include "tests/support/temp_dir.h"

namespace template_test {

// SVG diagram of this program, with extra markup before the end of the root.
inline std::string DiagramSvg(const std::string& inner = {})
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<svg xmlns=\"http://www.w3.org/2000/svg\" diagramVersion=\"2\">"
           "<g><g data-dojo-attach-point=\"viewport\"><rect width=\"4\" height=\"2\"/></g></g>"
           + inner + "</svg>\n";
}

// Diagram with template metadata.
inline std::string TemplateSvg(const std::string& group, const std::string& name, const std::string& extra = {})
{
    return DiagramSvg("<metadata><template sgroup=\"" + group + "\" sname=\"" + name + "\" " + extra
                      + "/></metadata>");
}

// Output of a shell command (stderr joined); exit status in status.
inline std::string Run(const std::string& command, int* status = nullptr)
{
    std::string out;
    FILE* p = ::popen((command + " 2>&1").c_str(), "r");
    if (!p)
        return out;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0)
        out.append(buffer, n);
    const int rc = ::pclose(p);
    if (status)
        *status = rc;
    return out;
}

// Runs SQL through the sqlite3 program on a database file.
inline std::string Sqlite(const TempDir& dir, const std::string& db, const std::string& sql)
{
    const auto script = dir.Write("script.sql", sql);
    return Run("sqlite3 '" + db + "' < '" + script.string() + "'");
}

} // namespace template_test
