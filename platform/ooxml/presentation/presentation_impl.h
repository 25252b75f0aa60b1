#pragma once
// Shared state of a deck and the helpers its handles use.
#include "platform/ooxml/presentation/presentation.h"

#include <pugixml.hpp>

#include <functional>
#include <set>

namespace ooxml::pptx {

namespace rel {
constexpr const char* kSlide = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/slide";
constexpr const char* kLayout = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/slideLayout";
constexpr const char* kMaster = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/slideMaster";
constexpr const char* kTheme = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/theme";
constexpr const char* kNotesSlide = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/notesSlide";
constexpr const char* kNotesMaster = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/notesMaster";
constexpr const char* kTags = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/tags";
constexpr const char* kImage = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/image";
constexpr const char* kVideo = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/video";
constexpr const char* kMedia = "http://schemas.microsoft.com/office/2007/relationships/media";
constexpr const char* kVba = "http://schemas.microsoft.com/office/2006/relationships/vbaProject";
} // namespace rel

struct SlideData {
    std::string part;
    uint32_t id = 0;
};

// Text properties of one run as measured.
struct RunStyle {
    double size = 18;
    bool bold = false, italic = false;
    std::string family;
};

struct Presentation::Impl {
    Impl();
    ~Impl();
    Package pkg;
    std::string presPart;
    std::map<std::string, std::unique_ptr<pugi::xml_document>> docs;  // lower-case part name
    std::map<std::string, std::vector<Relationship>> rels;
    std::vector<std::unique_ptr<SlideData>> slides;
    std::map<std::string, int> nameCounters;
    std::map<std::string, std::string> mediaByHash;
    bool mediaIndexed = false;
    std::map<std::string, std::string> masterBySig;
    std::map<std::string, std::vector<std::string>> layoutsOfMaster;  // ordered as listed
    std::string dstNotesMaster;
    uint32_t nextMasterId = 2147483648u;
    double slideW = 720, slideH = 540;

    pugi::xml_document& Doc(const std::string& part);
    bool HasDoc(const std::string& part) const;
    void DropPart(const std::string& part);
    std::vector<Relationship>& Rels(const std::string& part);
    std::string AddRel(const std::string& source, const std::string& type, const std::string& targetPart,
                       bool external = false);
    std::string NewRelId(const std::string& source);
    // The part a relationship id of source names; empty when none.
    std::string TargetOf(const std::string& source, std::string_view id, std::string* type = nullptr);
    std::string RelTypeTo(const std::string& source, const std::string& targetType);
    std::string UniqueName(const std::string& stem, const std::string& ext);
    void NewPart(const std::string& name, std::string bytes, const std::string& contentType);

    bool Load(std::string* error);
    void IndexMasters();
    std::string MasterSignature(const Package& src, const std::string& master,
                                const std::function<std::vector<Relationship>(const std::string&)>& relsOf);
    std::string MediaPart(const std::string& bytes, const std::string& ext, const std::filesystem::path& file);
    void Flush();
    void Sweep();

    int IndexOf(const SlideData* s) const;
    SlideData* ById(uint32_t id) const;
    uint32_t NextSlideId() const;
    pugi::xml_node SpTree(SlideData* s);
    uint32_t NextShapeId(SlideData* s);

    // Fonts and placeholder inheritance.
    std::string LayoutOf(const std::string& slidePart);
    std::string MasterOf(const std::string& layoutPart);
    std::string ThemeFont(const std::string& masterPart, bool major);
    // Placeholder shapes a slide shape inherits from: layout then master (either may be empty).
    std::pair<pugi::xml_node, pugi::xml_node> Inherited(SlideData* s, pugi::xml_node shape);
    // Level property nodes (lvlNpPr) from the nearest to the farthest.
    std::vector<pugi::xml_node> LevelChain(SlideData* s, pugi::xml_node owner, pugi::xml_node body, int level);
    std::string MasterPartOfSlide(SlideData* s);

    // Measuring (pango).
    struct Measurer;
    std::unique_ptr<Measurer> measurer;
    Measurer& Measure();
};

// UTF-8 and wide text.
std::string Utf8(std::wstring_view text);
std::wstring Wide(std::string_view text);
bool EqualsNoCase(std::wstring_view a, std::wstring_view b);
std::wstring UpperCase(std::wstring_view text);

// Children of a node in schema order: inserts a child named name before the first
// existing child that order lists after it.
pugi::xml_node InsertOrdered(pugi::xml_node parent, const char* name, std::initializer_list<const char*> order);
pugi::xml_node ChildOrAdd(pugi::xml_node parent, const char* name, std::initializer_list<const char*> order);

std::string RelativeTarget(const std::string& source, const std::string& part);

constexpr double kEmuPerPoint = 12700.0;

} // namespace ooxml::pptx
