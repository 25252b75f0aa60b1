#pragma once
// A rich text held as paragraphs of formatted runs: what the rich-text fields keep,
// read from RTF, write back as RTF, lay out and edit. Character positions count the
// plain text: every character of a run is one, the break between two paragraphs is one.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace richtext {

// Soft line break inside a paragraph (\line).
constexpr wchar_t kLineBreak = 0x2028;

struct Font {
    std::wstring name;
    int32_t charset = 0;
    bool operator==(const Font&) const = default;
};

// A colour table entry; `automatic` is the empty first entry (the text's own colour).
struct Color {
    uint8_t red = 0, green = 0, blue = 0;
    bool automatic = false;
    bool operator==(const Color&) const = default;
};

struct CharFormat {
    int32_t font = 0;         // index into the font table (the \f number's entry)
    int32_t halfPoints = 24;  // \fs
    int32_t color = 0;        // colour table index, 0 the automatic colour
    int32_t highlight = 0;    // colour table index, 0 none
    bool bold = false, italic = false, underline = false, strike = false;
    bool operator==(const CharFormat&) const = default;
};

enum class Align : uint8_t { Left, Center, Right, Justify };

struct ParaFormat {
    Align align = Align::Left;
    int32_t leftIndent = 0, rightIndent = 0, firstIndent = 0;  // twips
    int32_t spaceBefore = 0, spaceAfter = 0;                   // twips
    int32_t lineSpacing = 0;                                   // \sl: >0 at least, <0 exactly, 0 single
    bool lineMultiple = false;                                 // \slmult1: \sl is a multiple of single (240 = 1)
    bool operator==(const ParaFormat&) const = default;
};

struct Run {
    std::wstring text;
    CharFormat format;
    bool operator==(const Run&) const = default;
};

struct Paragraph {
    ParaFormat format;
    std::vector<Run> runs;
    CharFormat mark;  // format of the paragraph mark (the height of an empty paragraph)
    bool operator==(const Paragraph&) const = default;
    size_t Length() const;
};

class Document {
public:
    Document();

    std::vector<Font> fonts;    // font table, in the order the \f numbers were met
    std::vector<Color> colors;  // colour table; entry 0 is automatic when the table starts with ";"
    std::vector<Paragraph> paragraphs;  // never empty

    bool operator==(const Document&) const = default;

    // A document of one unformatted text: line ends (CR, LF, CRLF) separate paragraphs.
    static Document FromPlainText(std::wstring_view text, const std::wstring& face = L"Arial",
                                  int32_t halfPoints = 20);

    // Plain text: paragraphs joined by "\n", a soft line break written as "\n" too.
    std::wstring PlainText() const;
    // Characters of the plain text; a paragraph break counts one.
    size_t Length() const;
    bool Empty() const { return Length() == 0; }

    // Index of a font face in the table, added when missing.
    int32_t FontIndex(const std::wstring& face);
    // Index of a colour in the table, added when missing (entry 0 stays automatic).
    int32_t ColorIndex(uint8_t red, uint8_t green, uint8_t blue);
    // Font face of a run format; "" when the table has no such entry.
    std::wstring FaceOf(const CharFormat& format) const;

    // Replaces the characters [start, end) by a text (line ends start new paragraphs);
    // the new text takes the format of the character before start (or after it).
    // Positions are clamped to the document. Returns the position after the new text.
    size_t Replace(size_t start, size_t end, std::wstring_view text);
    // Changes the format of every character in [start, end) with `change`.
    template <class F>
    void FormatRange(size_t start, size_t end, F&& change)
    {
        SplitAt(end);
        SplitAt(start);
        size_t pos = 0;
        for (Paragraph& p : paragraphs) {
            for (Run& r : p.runs) {
                size_t len = r.text.size();
                if (pos >= start && pos + len <= end && len > 0)
                    change(r.format);
                pos += len;
            }
            ++pos;
        }
        Normalize();
    }
    // Merges neighbouring runs of one format and drops empty runs.
    void Normalize();

private:
    void SplitAt(size_t pos);
};

}  // namespace richtext
