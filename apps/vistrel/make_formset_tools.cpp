// Writes the install's formset tools form, the form the formset property and custom
// settings editors show.
// Usage: make_formset_tools <System.zkvt>
#include <cstdio>
#include <filesystem>
#include <string>

#include "interchange/formset_settings.h"
#include "platform/win32/unicode.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_formset_tools <System.zkvt>\n");
        return 2;
    }
    const std::filesystem::path out = std::filesystem::absolute(argv[1]);
    std::error_code ec;
    std::filesystem::create_directories(out.parent_path(), ec);
    std::wstring error;
    if (!WriteFormsetToolsForm(Unicode::FromUtf8(out.string()), error)) {
        std::fprintf(stderr, "make_formset_tools: %s\n", Unicode::ToUtf8(error).c_str());
        return 1;
    }
    return 0;
}
