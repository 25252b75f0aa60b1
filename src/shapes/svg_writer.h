#pragma once
// The SVG writing kit shared by every shape writer: the output side of one conversion
// (SvgWriter), the writing state handed from the drawing down to the shapes
// (ShapePathContext), the element helpers (SvgUtil) and the number and name rules
// (Scale). Writers write world units; the post-pass scales the finished document.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "shapes/world_rect.h"

class XmlCursor;
class kShape;
class kDocumentServices;
class kWorkbookServices;
class DgmScale;
class ksLn;
class ksFill;
class ksText;
struct kWorldUnit;

// Conversion options by key ("legacyIsect", "ensureMinStrokeWidth",
// "insertDmgTmlMatadata", "templateGroup", "intersectionDebug"); an option that is not
// set is absent.
using SvgOptionMap = std::map<std::wstring, std::wstring>;

class SvgWriter {
public:
    SvgWriter(XmlCursor& markup, const SvgOptionMap& options) : m_markup(markup), m_options(options) {}
    XmlCursor& Markup() const { return m_markup; }
    const SvgOptionMap& Options() const { return m_options; }
    // The option's text; empty when absent.
    std::wstring GetOption(std::wstring_view key) const;
    // True when the option is present and equals "true" without regard to case.
    bool IsOptionTrue(std::wstring_view key) const;

private:
    XmlCursor& m_markup;
    const SvgOptionMap& m_options;
};

// The state of one diagram's writing: the document, its workbook, the drawing, the
// layer being written (none outside a layer) and the stack of shapes being written,
// outermost first (a container pushes an entry and overwrites it with each child).
class ShapePathContext {
public:
    kDocumentServices* document = nullptr;
    kWorkbookServices* workbook = nullptr;
    kShape* drawing = nullptr;
    kShape* layer = nullptr;
    std::wstring layerName;  // the layer's name, set with it
    const DgmScale* scale = nullptr;  // the drawing's
    std::vector<kShape*> shapes;
    void* extra = nullptr;
    // The converting library's product version text ("ombrelVerConverted") and the
    // loaded template's metadata XML (empty unless the document is a template).
    std::wstring productVersion;
    std::wstring templateMetadata;

    void Push(kShape* shape) { shapes.push_back(shape); }
    void Pop()
    {
        if (!shapes.empty())
            shapes.pop_back();
    }
    void SetTop(kShape* shape)
    {
        if (!shapes.empty())
            shapes.back() = shape;
    }
    // Removes the last entry (after a container wrote a nested shape).
    void PopShape() { Pop(); }
    // The current layer's name; empty outside a layer.
    std::wstring GetLayerName() const;
    // The line, fill and text in force for the last entry: each attribute from the
    // innermost entry (shape, containers, layer, drawing) that sets it, else the
    // defaults (black solid line, white solid fill, 12-point Arial black on white).
    void ResolveStyles(ksLn& line, ksFill& fill, ksText& text) const;
    // The line width of the innermost entry that sets one, else the layer's when it
    // sets one, else the drawing's drawn width (0 when nothing is known).
    int32_t GetEffectiveLineWidth() const;
};

// Numbers, units and names of the SVG form.
namespace Scale {
// C-locale text of value with at most `decimals` decimals, trailing zeros and a trailing
// point dropped; "-0" becomes "0"; a value that is not finite is written "0".
std::wstring FormatNumber(double value, int decimals);
// Size of a measuring unit in metres (1 pixel at 96 dpi, 2 foot, 3 metre, 4 inch,
// 5 centimetre, 6 point; others 1).
double MetersPerUnit(int unit);
// An identifier made of a name: "[...]" parts removed, characters other than ASCII
// letters, digits, "-" and "_" removed, "_" put in front of a leading digit.
std::wstring MakeIdentifier(std::wstring_view name);
// Rounds toward zero, then one step away from zero only when the dropped fraction is
// more than one half (2.5 gives 2, 2.51 gives 3).
int32_t RoundHalfDown(double value);
// "x,y" of a point in path data.
std::wstring FormatPoint(int32_t x, int32_t y);
// Degrees of an angle in radians (radians / 0.017453292519943295), 360 given as 0.
double ToDegrees(double radians);
// printf "%f" / "%0.2f" in the C locale.
std::wstring FormatFixed(double value, int decimals);
// World units of a physical length (unit kind of MetersPerUnit) in the scale's world
// units, half-down rounded.
int32_t PhysicalToWorld(double value, int unit, const DgmScale* scale);
// A length text in world units of the scale: the earliest unit word of the table
// anywhere in the text (a second one after it adds its number: "5 FT 6 IN"), else the
// default unit (foot: "5 6" is feet and inches); false when the text holds no length
// or has no unit (default 0). Negative lengths give 0.
bool ParseLength(const DgmScale& scale, std::wstring_view text, int defaultUnit, int32_t& out,
                 const std::vector<std::shared_ptr<kWorldUnit>>& units);
// A paper length in twips in world units (screen pixels at 96 dpi).
int32_t TwipsToWorld(const DgmScale& scale, double twips);
} // namespace Scale

// Element helpers of the SVG form. The seven file and folder converters are members
// too; the rendering library defines and exports them.
class SvgUtil {
public:
    // ---- metadata ("n" integer, "s" text attributes on the element's metadata child) ----
    // The current element's "metadata" first child, created with "nversion" = 0 when
    // missing; the attribute typedName is set on it. The position is kept.
    static void AddMetadataElement(XmlCursor& markup, std::wstring_view typedName, std::wstring_view value);
    // The root element of the document doc placed last in the current element's "metadata"
    // child (inserted as its first child, without attributes, when missing); an empty doc
    // adds nothing. The position is kept.
    static void AppendToMetadata(XmlCursor& markup, std::wstring_view doc);
    // The same with the root's child elements instead of the root; nothing when doc does not
    // parse.
    static void AppendChildrenToMetadata(XmlCursor& markup, std::wstring_view doc);
    // "s" + name, the text right-trimmed, on the metadata child.
    static void AddMetaString(XmlCursor& markup, std::wstring_view name, std::wstring_view text);
    // "n" + name ("%d") on the metadata child.
    static void SetMetaInt(XmlCursor& markup, std::wstring_view name, int value);
    // Typed attributes on the current element itself.
    static void SetMetaString(XmlCursor& markup, std::wstring_view name, std::wstring text);
    static void SetMetaNumber(XmlCursor& markup, std::wstring_view name, const double& value, int decimals);
    static void SetMetaIntAttr(XmlCursor& markup, std::wstring_view name, const int& value);
    // "%dpx" for the geometry attributes of circle, ellipse, image, line, rect and text
    // (tag without regard to case), else "%d".
    static std::wstring FormatIntAttribute(std::wstring_view tagName, std::wstring_view attrName, int value);
    // "d" = the text right-trimmed.
    static void SetPathData(const SvgWriter& writer, std::wstring text);
    // An invisible, undashed, butt-capped selection line; whether the last attribute was set.
    static bool SetSelectionLineStyle(const SvgWriter& writer);
    // "ssource" from FileName (9) up to its last point, else from Source (32) by the
    // symbol source table; nothing when empty.
    static void AddSymbolSource(const SvgWriter& writer, kShape* shape);
    // "stextHorizontalAlign" and "stextVerticalAlign" words of the alignment keys (a key
    // of -1 means unset).
    static void AddTextAlignMetadata(const SvgWriter& writer, int horizontal, int vertical);
    // Common stroke and metadata attributes of a shape element.
    static void AddShapeMetadata(const SvgWriter& writer, kShape* shape, ShapePathContext& state);
    // 0.5 with "ensureMinStrokeWidth" true, else 0.1 (inches).
    static double MinStrokeWidthFactor(const SvgWriter& writer);
    // A "template" element in the current element's metadata child.
    static void AddTemplateMetadata(const SvgWriter& writer, std::wstring_view name, std::wstring_view group);
    static void AddTemplateMetadataFromXml(const SvgWriter& writer, std::wstring_view xml);
    // "b" + name = "true"/"false" on the metadata child.
    static void SetMetaBool(XmlCursor& markup, std::wstring_view name, bool value);
    // Adds a text block group after the current element for the shape's text and
    // leaves it current; false (nothing written) when the text is empty. The lines are
    // measured: sizing 1 ("shrink") shrinks the font until the block fits the rectangle
    // (from the style's own height with keepFontHeight, else from the rectangle's height
    // shared by the lines); fitLines shares the rectangle's height by the lines; else the
    // style's own height, words wrapped within the rectangle unless noWrap. The bounds
    // grow by the lines written, turned by the angle. A negative font height that the
    // style sets becomes 2000 in the style itself.
    static bool AddTextBlock(const SvgWriter& writer, kShape* shape, ksText& style, std::wstring_view role,
                             const WorldRect& rect, double angle, int sizing, bool noWrap, WorldRect& bounds,
                             std::wstring_view agent, bool fitLines = false, bool keepFontHeight = false);
    // Unites bounds with r; an all-zero bounds is replaced, an all-zero r ignored.
    static void UniteBounds(WorldRect& bounds, const WorldRect& r);
    // Grows bounds to hold the point (no rule for empty bounds).
    static void UnitePoint(WorldRect& bounds, int32_t x, int32_t y);

    // ---- exported by the rendering library (codes: 0 success; 100 to 150 failures) ----
    [[gnu::visibility("default")]] static int ConvertLegacyFileToSvg(const wchar_t* source, const wchar_t* target);
    [[gnu::visibility("default")]] static int ConvertLegacyFolderToSvg(const wchar_t* sourceFolder,
                                                                      const wchar_t* targetFolder);
    [[gnu::visibility("default")]] static int ConverLegacyTemplateToSvgTemplate(const wchar_t* source,
                                                                               const wchar_t* target,
                                                                               const wchar_t* templateGroup);
    [[gnu::visibility("default")]] static int ConvertLegacyTemplatesToSvg(const wchar_t* sourceFolder,
                                                                         const wchar_t* targetFolder,
                                                                         const wchar_t* templateGroup);
    [[gnu::visibility("default")]] static int ConvertLegacySymbolsToSvg(const wchar_t* sourceFolder,
                                                                       const wchar_t* targetFolder,
                                                                       const wchar_t* symbolList);
    [[gnu::visibility("default")]] static int CloneLegacySymbols(const wchar_t* sourceFolder,
                                                                const wchar_t* targetRoot,
                                                                const wchar_t* symbolList,
                                                                const wchar_t* excludeList);
    [[gnu::visibility("default")]] static void PrepareShapeMetrics(const wchar_t* sourceFolder,
                                                                  const wchar_t* reportFile);
};
