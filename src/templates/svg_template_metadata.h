#pragma once
// Template metadata of SVG diagram files: /svg/metadata/template (sgroup, sname,
// sdescription, skeywords) and the optional /svg/metadata/location (sdescription,
// nlatitude, nlongitude). Texts are UTF-8.
//
// A file is read once as bytes and scanned with expat (no tree is built); those bytes
// are the template's SVG text. A file without metadata gets default metadata inserted as
// text before the end tag of its metadata (or root) element and is replaced atomically.
// Files that are not UTF-8 are handled through the XML cursor.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

class XmlCursor;

struct SvgTemplateMetadata {
    std::string id; // decimal text; empty for a template not yet stored
    std::map<std::string, std::string> templateAttributes;
    std::map<std::string, std::string> locationAttributes;
    std::string source;
    std::string svg;
};

// Result codes of the file operations.
inline constexpr int kTemplateDone = 0;
inline constexpr int kTemplateSaveFailed = 4;
inline constexpr int kTemplateLoadFailed = 5;
inline constexpr int kTemplateDatabaseFailed = 6;

// Reads the two elements of doc (a copy: the caller's position stays); false without a
// template element.
bool ReadSvgTemplateMetadata(const XmlCursor& doc, SvgTemplateMetadata& metadata);

// What the scan of a file's bytes found.
struct SvgMetadataScan {
    enum class Outcome { Parsed, NoRoot, NotUtf8, Malformed };
    Outcome outcome = Outcome::Malformed;
    std::string error;          // expat's text for Malformed
    bool hasTemplate = false;
    SvgTemplateMetadata found;  // attributes only
    // Where default metadata goes: before the end tag at insertAt, or, for a
    // self-closing element, in place of the "/>" ending at insertAt.
    std::string rootName;
    bool hasMetadata = false;
    bool selfClosing = false;
    size_t insertAt = 0;
};
// Scans bytes as UTF-8 XML. Never throws.
SvgMetadataScan ScanSvgTemplateMetadata(std::string_view bytes);
// bytes with a template element (sgroup, sname) added where scan says; attribute
// values escaped.
std::string InsertDefaultTemplateMetadata(std::string_view bytes, const SvgMetadataScan& scan,
                                          const std::string& group, const std::string& name);

// Loads the file, reads its metadata and writes default metadata into a file that has
// none; fills source and svg. 0 done, 4 defaults added but the save failed, 5 the file
// could not be loaded (logged).
int ReadSvgTemplateMetadataFile(const std::string& path, SvgTemplateMetadata& metadata, const std::string& group);

// Last-write and creation time in seconds since 1970 (creation: birth time when the
// file system keeps one, else the last write); 0 when the status cannot be read.
int64_t GetFileModifiedTime(const std::string& path);
int64_t GetFileCreatedTime(const std::string& path);

// Writes the properties dialog's values into doc: on /svg/metadata/template when there
// is one (sgroup, sname, sdescription, skeywords in this order), else on a new template
// element at the end of /svg/metadata; false (doc unchanged) without a metadata element.
bool WriteTemplateMetadata(XmlCursor& doc, const std::wstring& name, const std::wstring& description,
                           const std::wstring& keywords, const std::wstring& group);
