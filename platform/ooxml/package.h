#pragma once
// An Open Packaging Conventions package (.docx, .pptx, .xlsx) held in memory: parts by
// name (names compare without regard to ASCII case, as the conventions require), the
// content types, relationships, copying and removal of parts, and saving through a
// temporary file renamed over the target. Media may be added from files; their bytes
// are streamed into the archive at save time, not loaded.
//
// Packages come from outside: opening enforces limits on the number of entries, the
// size of each part and of all parts together, the compression ratio, and refuses
// entry names that are not plain relative part names.
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct zip;

namespace ooxml {

struct PackageLimits {
    size_t maxEntries = 10'000;
    uint64_t maxPartSize = 256ull << 20;    // uncompressed bytes of one part
    uint64_t maxTotalSize = 1024ull << 20;  // uncompressed bytes of all parts
    uint64_t maxRatio = 200;                // uncompressed / compressed, above 1 MiB
};

struct Relationship {
    std::string id;
    std::string type;
    std::string target;
    bool external = false;
};

namespace reltype {
constexpr const char* kOfficeDocument =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument";
constexpr const char* kImage = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/image";
constexpr const char* kHeader = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/header";
constexpr const char* kFooter = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/footer";
constexpr const char* kFootnotes = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/footnotes";
constexpr const char* kEndnotes = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/endnotes";
constexpr const char* kStyles = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles";
constexpr const char* kNumbering = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/numbering";
} // namespace reltype

class Package {
public:
    // Opening replaces whatever the package held. False with a reason on damage or a
    // limit passed; the package is then empty.
    bool Open(const std::filesystem::path& path, std::string* error = nullptr, const PackageLimits& limits = {});
    bool OpenBytes(std::string_view bytes, std::string* error = nullptr, const PackageLimits& limits = {});
    // Writes to a temporary file beside path and renames it over path.
    bool Save(const std::filesystem::path& path, std::string* error = nullptr) const;

    // Part names are written without a leading "/" ("word/document.xml").
    bool HasPart(std::string_view name) const;
    std::optional<std::string> ReadPart(std::string_view name) const;
    // The stored spelling of a part's name, or empty.
    std::string PartName(std::string_view name) const;
    std::vector<std::string> PartNames() const;
    // Creates or replaces a part; with a content type an override is recorded.
    void WritePart(std::string_view name, std::string bytes, std::string_view contentType = {});
    // A part whose bytes are read from file when the package is saved.
    void AddPartFromFile(std::string_view name, const std::filesystem::path& file, std::string_view contentType = {});
    // Removes the part, its override and its relationships part.
    bool RemovePart(std::string_view name);
    // Copies a part (bytes and content type) from another package.
    bool CopyPart(const Package& from, std::string_view fromName, std::string_view toName);
    // A name not yet used, made from stem + n + extension ("word/media/image" "3" ".png").
    std::string UniquePartName(std::string_view stem, std::string_view extension) const;

    // Content types.
    std::string ContentType(std::string_view name) const;
    void SetDefaultContentType(std::string_view extension, std::string_view type);
    void SetOverrideContentType(std::string_view name, std::string_view type);

    // Relationships of a part ("" for the package's own).
    std::vector<Relationship> Relationships(std::string_view source) const;
    void SetRelationships(std::string_view source, const std::vector<Relationship>& rels);
    // Adds one and returns its new id.
    std::string AddRelationship(std::string_view source, std::string_view type, std::string_view target,
                                bool external = false);
    // The part name a relative target of source designates ("word/document.xml" +
    // "media/a.png" -> "word/media/a.png"); empty when it leaves the package.
    static std::string ResolveTarget(std::string_view source, std::string_view target);
    static std::string RelationshipsPartOf(std::string_view source);
    // The main part that the package's officeDocument relationship names.
    std::string MainPart() const;

private:
    struct Part {
        std::string name;
        std::string bytes;
        std::filesystem::path file;  // non-empty: bytes come from this file at save
    };
    const Part* Find(std::string_view name) const;
    Part* Find(std::string_view name);
    bool Load(struct zip* archive, uint64_t archiveSize, std::string* error, const PackageLimits& limits);
    void ParseContentTypes(std::string_view xml);
    std::string ContentTypesXml() const;

    std::map<std::string, Part> m_parts;                 // key: lower-case name
    std::map<std::string, std::string> m_defaults;       // lower-case extension -> type
    std::map<std::string, std::pair<std::string, std::string>> m_overrides;  // lower name -> (name, type)
};

// ASCII lower case, the comparison part names use.
std::string LowerAscii(std::string_view text);

} // namespace ooxml
