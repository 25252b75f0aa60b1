#pragma once
// A PresentationML deck (.pptx, .potx, .pptm) held in memory for building: slides joined
// from other decks (layouts, masters and themes shared when identical), duplicated and
// deleted; shapes with their boxes (placeholder inheritance resolved), texts, tables,
// tags, click links, pictures and videos; text measured with pango in the fonts the deck
// resolves. Positions are 1-based; lengths are points; texts are wide strings whose
// paragraphs end in "\r" and whose line breaks are "\v".
//
// Handles (Slide, Shape, TextFrame, Cell) stay valid until their slide or shape is
// deleted. A call on an empty or stale handle throws Error.
#include "platform/ooxml/package.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pugi {
class xml_document;
class xml_node;
struct xml_node_struct;
} // namespace pugi

namespace ooxml::pptx {

class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct Box {
    double left = 0, top = 0, width = 0, height = 0;
};

class Presentation;
struct SlideData;
class Slide;

// Shape types as the object model numbers them.
namespace shapetype {
constexpr int kAutoShape = 1, kGroup = 6, kPicture = 13, kPlaceholder = 14, kMedia = 16, kTextBox = 17,
              kTable = 19, kLine = 9;
}

using Tags = std::vector<std::pair<std::wstring, std::wstring>>;

// One measured line: its characters in the frame's text and its height in points.
struct TextLine {
    size_t start = 0, length = 0;
    double height = 0;
};

// The text of a shape or table cell.
class TextFrame {
public:
    TextFrame() = default;
    std::wstring Text() const;
    // Paragraphs split at "\r\n", "\r" or "\n"; "\v" becomes a line break. The first
    // paragraph's and run's formatting carry over.
    void SetText(std::wstring_view text);
    // Keeps the first count characters; a paragraph emptied by the cut goes with its break.
    void Truncate(size_t count);
    // Lines as pango breaks them in the frame's width and fonts.
    std::vector<TextLine> Lines() const;
    // Height of the text's lines with paragraph spacing, without insets.
    double BoundHeight() const;
    // 0 none, 1 shape fits text, 2 text fits shape.
    int AutoSize() const;
    void SetAutoSize(int mode);
    double MarginTop() const;
    double MarginBottom() const;
    void SetFontColor(uint32_t bgr);
    void SetBold(bool bold);
    double FontSize() const;
    std::wstring FontName() const;
    void SetFontSize(double points);
    void SetFontName(std::wstring_view name);
    void SetAlignRight();
    // Vertical anchor in the middle.
    void SetAnchorMiddle();
    // Colours the first occurrence (any case) of what; false when absent.
    bool ColorFirst(std::wstring_view what, uint32_t bgr);
    // Copies the runs of characters [start, start + length) of another frame over the
    // first characters of this one's text, formatting kept.
    void ReplaceHead(size_t headLength, const TextFrame& from, size_t start, size_t length);
    explicit operator bool() const { return m_body != nullptr; }

private:
    friend class Shape;
    friend class Cell;
    friend class Presentation;
    TextFrame(Presentation* p, SlideData* s, pugi::xml_node_struct* owner, pugi::xml_node_struct* body)
        : m_p(p), m_slide(s), m_owner(owner), m_body(body)
    {
    }
    Presentation* m_p = nullptr;
    SlideData* m_slide = nullptr;
    pugi::xml_node_struct* m_owner = nullptr;  // p:sp or a:tc
    pugi::xml_node_struct* m_body = nullptr;   // p:txBody or a:txBody
};

class Cell {
public:
    TextFrame Text() const;
    void SetFill(uint32_t bgr);
    void SetFillVisible(bool visible);
    // (visible, colour) of the cell's own solid fill.
    std::pair<bool, uint32_t> Fill() const;

private:
    friend class Shape;
    Cell(Presentation* p, SlideData* s, pugi::xml_node_struct* tc) : m_p(p), m_slide(s), m_tc(tc) {}
    Presentation* m_p;
    SlideData* m_slide;
    pugi::xml_node_struct* m_tc;
};

class Shape {
public:
    Shape() = default;
    explicit operator bool() const { return m_node != nullptr; }
    bool operator==(const Shape& o) const { return m_node == o.m_node; }

    std::wstring Name() const;
    void SetName(std::wstring_view name);
    uint32_t Id() const;
    // The slide that holds the shape.
    Slide GetSlide() const;
    int Type() const;
    Box GetBox() const;
    void SetBox(const Box& box);
    bool HasTextFrame() const;
    TextFrame Frame() const;
    void Delete();
    // 0 to front, 1 to back, 2 forward, 3 backward; any other command throws.
    void ZOrder(int command);
    // Scales from the top left corner.
    void ScaleWidth(double factor);
    void ScaleHeight(double factor);
    void SetFill(uint32_t bgr);
    void SetFillTransparency(double t);
    void SetLineColor(uint32_t bgr);
    void SetLineTransparency(double t);
    void SetLineWidth(double points);

    Tags GetTags() const;
    // Names are stored in upper case; a tag of the same name (any case) is replaced.
    void AddTag(std::wstring_view name, std::wstring_view value);
    void DeleteTag(std::wstring_view name);

    // Click hyperlink within the deck: " id,index,title", a slide number, or other text
    // (kept, saved as no link). Empty when none.
    std::wstring SubAddress() const;
    void SetSubAddress(std::wstring_view subAddress);

    // Tables.
    int Rows() const;
    int Columns() const;
    Cell CellAt(int row, int column) const;
    // Measured height of a row: its set height or the tallest cell text with margins.
    double RowHeight(int row) const;
    // Copies the row before (or, with 0, the last row to the end) with empty texts.
    void AddRow(int before = 0);
    void DeleteRow(int row);
    // Sets the row heights to their measure and the frame to their sum.
    void FitTable();

    // Video: played on entry by a media call appended to the slide's main sequence,
    // after the previous effect (in a group of its own) or with it (joining the last
    // group; the first effect of a sequence starts with the slide either way).
    enum class Start { AfterPrevious, WithPrevious };
    void AddMediaPlay(Start start = Start::AfterPrevious);

private:
    friend class Slide;
    friend class Presentation;
    friend class TextFrame;
    Shape(Presentation* p, SlideData* s, pugi::xml_node_struct* n) : m_p(p), m_slide(s), m_node(n) {}
    pugi::xml_node Node() const;
    Presentation* m_p = nullptr;
    SlideData* m_slide = nullptr;
    pugi::xml_node_struct* m_node = nullptr;
};

class Slide {
public:
    Slide() = default;
    explicit operator bool() const { return m_slide != nullptr; }
    bool operator==(const Slide& o) const { return m_slide == o.m_slide; }

    uint32_t SlideID() const;
    int Index() const;
    std::wstring Name() const;
    // False when another slide has the name (any case).
    bool SetName(std::wstring_view name);

    int ShapeCount() const;
    Shape ShapeAt(int index) const;
    // First shape of the name (any case); empty when none.
    Shape FindShape(std::wstring_view name) const;
    std::vector<Shape> Shapes() const;

    Tags GetTags() const;
    void AddTag(std::wstring_view name, std::wstring_view value);
    void DeleteTag(std::wstring_view name);

    // The copy follows at once; it has its own tag and notes parts.
    Slide Duplicate();
    void Delete();

    // New shapes go on top of the tree.
    Shape AddPicture(const std::filesystem::path& file, const Box& box);
    Shape AddRectangle(const Box& box);
    Shape AddTextBox(const Box& box);
    // A video with a generated poster; the shape keeps the box.
    Shape AddVideo(const std::filesystem::path& file, const Box& box);

private:
    friend class Presentation;
    friend class Shape;
    Slide(Presentation* p, SlideData* s) : m_p(p), m_slide(s) {}
    Presentation* m_p = nullptr;
    SlideData* m_slide = nullptr;
};

class Presentation {
public:
    Presentation();
    ~Presentation();
    Presentation(const Presentation&) = delete;
    Presentation& operator=(const Presentation&) = delete;

    // Opens untitled: the file is never written back. False with a reason when refused.
    bool Open(const std::filesystem::path& path, std::string* error = nullptr, const PackageLimits& limits = {});
    bool OpenBytes(std::string_view bytes, std::string* error = nullptr, const PackageLimits& limits = {});
    // Inserts slides first..last (-1: to the end) of the file after slide index.
    bool InsertFromFile(const std::filesystem::path& path, int index, int first = 1, int last = -1,
                        std::string* error = nullptr, const PackageLimits& limits = {});
    // Writes a .pptx (template and macro decks converted), dropping orphan parts.
    bool SaveAs(const std::filesystem::path& path, std::string* error = nullptr);

    static std::wstring Version() { return L"16.0"; }
    // True once a deck was opened.
    bool IsOpen() const;
    int SlideCount() const;
    Slide SlideAt(int index);
    // Empty when no slide has the name (any case).
    Slide FindSlide(std::wstring_view name);
    Slide FindSlideById(uint32_t id);
    double SlideWidth() const;
    double SlideHeight() const;

    struct Impl;
    Impl& impl() { return *m; }

private:
    friend class Slide;
    friend class Shape;
    friend class TextFrame;
    friend class Cell;
    std::unique_ptr<Impl> m;
};

// Font family used for measuring: Calibri and Cambria as their metric twins.
std::string MeasuringFamily(std::string_view family);

} // namespace ooxml::pptx
