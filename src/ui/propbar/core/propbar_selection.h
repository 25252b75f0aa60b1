#pragma once
// The panel's view of a selection: the shapes at the selection paths, the attribute
// readers that walk each path outward, the values text fields show, and the one
// place attribute commands leave the panel (each one undoable action).
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "shapes/mult_shape_path.h"

class kDrawing;
class kShape;
class kToolContext;
class DgmScale;

namespace propbar {

struct PropBarCommand {
    enum class Target { Every, First, Parent };
    std::wstring word, argument, value1, value2;
    int32_t number1 = 0, number2 = 0;
    Target target = Target::Every;
    bool operator==(const PropBarCommand&) const = default;
};

class PropBarSelection {
public:
    PropBarSelection(kDrawing& drawing, std::vector<std::vector<uint32_t>> paths);

    kDrawing& Drawing() const { return m_drawing; }
    const std::vector<std::vector<uint32_t>>& Paths() const { return m_paths.Paths(); }
    const std::vector<kShape*>& Shapes() const { return m_shapes; }
    // Finds the shapes at the paths again (a command may have replaced one).
    void Refind();
    // The one selected shape, or null with none or several.
    kShape* Single() const { return m_shapes.size() == 1 ? m_shapes.front() : nullptr; }
    // Class names (run-time class and profile) of the shapes, in selection order.
    std::vector<std::wstring> ClassNames() const;
    // PBIHide of the single shape; 0 otherwise.
    uint32_t HideMask() const;
    // The single shape's filter key, else its profile kind; empty with none or several.
    std::wstring FilterKey() const;
    std::wstring DimensionList() const;
    // "Shape: name" or "Shapes: a ,b " for the last label of the panel.
    std::wstring ShapeNamesText() const;

    // Readers: the first path's value; true when every path agrees (false without paths).
    bool ReadLineColor(int32_t& out) const;
    bool ReadLineWidth(int32_t& out) const;
    bool ReadLinePattern(int16_t& out) const;
    bool ReadFillColor(int32_t& out, bool* inherited = nullptr) const;
    bool ReadFillPattern(int16_t& out) const;
    bool ReadFillPatternColor(int32_t& out) const;
    bool ReadTextColor(int32_t& out) const;
    bool ReadBold(bool& out) const;
    bool ReadItalic(bool& out) const;
    bool ReadUnderline(bool& out) const;
    // The terminator width of the shape at each path (not walked outward).
    bool ReadArrowWidth(int32_t& out) const;
    // The text height as shown: a length, or points with the points word.
    bool ReadTextHeightText(std::wstring& out, double textZoom) const;

    // What the text field of `controlId` shows (one line, "~" for line feeds).
    std::wstring GetTextFieldValue(int controlId) const;

    // Runs the command on its target paths as one undoable action; 0 when nothing ran.
    int32_t Send(const PropBarCommand& command, kToolContext* origin) const;

private:
    kShape* AtDepth(const std::vector<uint32_t>& path, size_t depth) const;
    template <class T, class Fn>
    bool ReadUniform(T& out, T fallback, Fn readPath) const;

    kDrawing& m_drawing;
    kMultShapePath m_paths;
    std::vector<kShape*> m_shapes;
};

// The rows of an attribute text: the name and value of every entry "name=value" ended
// by "|" (an entry without its "|" is not one).
std::vector<std::pair<std::wstring, std::wstring>> AttributeRows(const std::wstring& text);
// A font height (lfHeight) as the text height edit shows it.
std::wstring FormatTextHeight(int32_t height, bool followsDrawing, double textZoom, const DgmScale& scale);
// A text for a one-line edit: line feeds as "~", carriage returns dropped.
std::wstring ToOneLine(const std::wstring& text);
// "~" as carriage return and line feed.
std::wstring TildeToLineBreaks(const std::wstring& text);

} // namespace propbar
