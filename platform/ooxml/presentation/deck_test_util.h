/*
 * Runs external tools through the shell and hands tests their output as strings and lines. Run is
 * the one way to the shell; Make, Check, ToPdf and PdfText build command lines for it, and Quote
 * guards the script, deck and output paths in them. The lines from Check are meant for Errors and
 * Starting, which filter them. No state is kept between calls, so the files on disk carry a deck
 * from one step to the next.
 */
#pragma once
// Test decks: written by tests/data/pptx/deck.py, checked by it after saving, and
// converted to PDF by LibreOffice with a private profile.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace decktest {

inline std::string Script() { return std::string(VISTREL_TEST_DATA_DIR) + "/pptx/deck.py"; }

inline std::string Quote(const std::string& s)
{
    // Inside single quotes the shell expands nothing, so the one character to handle is the quote
    // itself: it closes the string, adds an escaped quote and opens it again. The text it's
    // becomes 'it'\''s'.
    std::string out = "'";
    for (char c : s)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

inline std::string Run(const std::string& command, int* status = nullptr)
{
    std::string out;
    FILE* p = ::popen(command.c_str(), "r");
    if (!p)
        return out;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    // The output has been read to its end by now, so the child is not blocked on a full pipe while
    // pclose waits for it. The value is a wait status, and zero means a normal exit with code 0.
    const int rc = ::pclose(p);
    if (status)
        *status = rc;
    return out;
}

// Writes a deck from a JSON desc (see deck.py).
inline bool Make(const std::filesystem::path& out, const std::string& desc)
{
    // The description travels in a file beside the deck, so its length and its quotes do not
    // matter to the command line.
    const auto descFile = out.string() + ".json";
    std::ofstream(descFile) << desc;
    int rc = 0;
    Run("/usr/bin/python3 " + Quote(Script()) + " make " + Quote(out.string()) + " @" + Quote(descFile) + " 2>&1", &rc);
    std::filesystem::remove(descFile);
    return rc == 0;
}

// The checker's lines; errors start with "error ".
inline std::vector<std::string> Check(const std::filesystem::path& deck)
{
    std::vector<std::string> lines;
    std::istringstream in(Run("/usr/bin/python3 " + Quote(Script()) + " check " + Quote(deck.string()) + " 2>&1"));
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

inline std::vector<std::string> Errors(const std::vector<std::string>& lines)
{
    std::vector<std::string> out;
    for (const auto& l : lines)
        if (l.rfind("error", 0) == 0 || l.find("Traceback") != std::string::npos)
            out.push_back(l);
    return out;
}

inline std::vector<std::string> Starting(const std::vector<std::string>& lines, const std::string& prefix)
{
    std::vector<std::string> out;
    for (const auto& l : lines)
        if (l.rfind(prefix, 0) == 0)
            out.push_back(l);
    return out;
}

// Converts to PDF in folder; the PDF's path, empty on failure.
inline std::filesystem::path ToPdf(const std::filesystem::path& deck, const std::filesystem::path& folder)
{
    // A profile inside the output folder keeps the conversion apart from the user's own settings
    // and from other running instances.
    const auto profile = folder / "lo_profile";
    Run("timeout 180 soffice -env:UserInstallation=file://" + profile.string() +
        " --headless --convert-to pdf --outdir " + Quote(folder.string()) + " " + Quote(deck.string()) +
        " >/dev/null 2>&1");
    auto pdf = folder / (deck.stem().string() + ".pdf");
    return std::filesystem::exists(pdf) ? pdf : std::filesystem::path();
}

inline std::string PdfText(const std::filesystem::path& pdf, const std::string& options = "")
{
    return Run("pdftotext " + options + " " + Quote(pdf.string()) + " - 2>/dev/null");
}

} // namespace decktest
