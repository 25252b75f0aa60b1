#pragma once
// XmlUtil: typed reads from an XML document by element path, and the recognition of this
// program's SVG diagrams and SVG templates by their content.
#include <iosfwd>
#include <string>
#include <string_view>

class XmlCursor;

namespace XmlUtil {

// Text of the element at path (empty when missing); def when that text is empty. With
// keepPosition the document's position is restored afterwards.
std::wstring ParseXmlString(XmlCursor& doc, std::wstring_view path, std::wstring_view def = {},
                            bool keepPosition = true);
// Leading decimal number of the element's text (0 when none); 0 or def when the element
// is missing or empty. The position is kept.
int ParseXmlInt(XmlCursor& doc, std::wstring_view path);
int ParseXmlInt(XmlCursor& doc, std::wstring_view path, int def);
// Leading decimal number of a text (blanks, a sign, digits; clamped to 32 bits; 0 for none).
int LeadingInt(std::wstring_view text);
// "true"/"1" and "false"/"0" in any letter case; def otherwise. The position is kept.
bool ParseXmlBool(XmlCursor& doc, std::wstring_view path, bool def);

// A ".svg" file (any case) with the element /svg/metadata/template.
bool IsXmlSVGTemplate(const std::wstring& path);
// A ".svg" file (any case) whose root svg carries diagramVersion and whose first g child
// holds, as its first g child, the group with data-dojo-attach-point "viewport" (any
// case). On a file that cannot be read, errorText says why.
bool IsXmlSVGDiagram(const std::wstring& path, std::wstring& errorText);

// The first elements of an SVG stream, read in pieces until the answer is known (large
// files are not read whole, and over-long attribute values, comments and instructions
// are shortened on the way, so memory stays constant). Encodings expat does not know
// are left to the XML cursor.
struct SvgStreamScan {
    enum class Outcome { Undecided, Decided, Malformed, UnknownEncoding };
    Outcome outcome = Outcome::Undecided;
    bool isDiagram = false;
    bool isTemplate = false;
};
SvgStreamScan ScanSvgStream(std::istream& in, bool wantTemplate);

} // namespace XmlUtil
