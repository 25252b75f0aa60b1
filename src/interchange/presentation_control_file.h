#pragma once
// The presentation control file handed to the presentation generator: an INI file held
// in memory while it is filled and saved once, as UTF-16LE with the byte-order mark and
// CR LF line ends. Placement follows the profile writer: a section stays where it was
// first written, a new key goes to the end of its section, a rewritten key keeps its
// place; section and key names match without regard to case.
#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class PresentationControlFile {
public:
    // Puts key=value into [section]. Every CR, LF and CR LF of the value becomes
    // "<br />" (a value never spans lines), and NUL characters are dropped.
    void Write(std::wstring_view section, std::wstring_view key, std::wstring_view value);
    void WriteInt(std::wstring_view section, std::wstring_view key, long long value);

    // The value written under the names (matched without case); empty when missing.
    std::wstring Get(std::wstring_view section, std::wstring_view key) const;
    bool HasSection(std::wstring_view section) const;
    size_t SectionCount() const { return m_sections.size(); }

    // The file's bytes: FF FE, then "[name]" and "key=value" lines, each ended by CR LF.
    std::string Bytes() const;
    // Writes the bytes to a temporary file beside path and renames it over path; false
    // (path untouched, the temporary removed) when any step fails.
    bool Save(const std::wstring& path) const;

private:
    struct Entry {
        std::wstring key, value;
    };
    struct Section {
        std::wstring name;
        std::vector<Entry> entries;
        std::unordered_map<std::wstring, size_t> index; // folded key -> entry
    };
    std::vector<Section> m_sections;
    std::unordered_map<std::wstring, size_t> m_index; // folded name -> section
};

// Replaces every CR LF, lone CR and lone LF by "<br />".
std::wstring BriefingLineBreaks(std::wstring_view text);
