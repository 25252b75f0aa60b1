#pragma once
// Ruler and grid arithmetic of the legacy diagram editor, free of any window: which ticks,
// labels and grid lines a ruler shows for a mapping, the page a form is drawn on, and
// where the editor view's child windows go.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace ui::view {

// One axis of the editing window's mapping.
struct RulerAxis {
    std::function<int(int32_t)> worldToDevice;  // world units to client pixels
    std::function<int32_t(int)> deviceToWorld;  // client pixels to world units
    double unitWorld = 1;                       // world units per ruler unit
    int32_t origin = 0;                         // world point counted as zero
    int32_t low = 0, high = 0;                  // world window along the axis (low < high)
};

// What the ruler is drawn into and with.
struct RulerSetup {
    bool form = false;                 // a form: labels "<n> <unit>"
    bool metric = false;
    int unitKind = 2;                  // 2 ft, 3 m, 4 in, 5 cm
    std::wstring unitLabel;            // "ft", "m", "in", "cm"
    int thickness = 18;                // g
    int length = 0;                    // bitmap extent along the axis
    int scrollBar = 0;                 // part of the extent under the other scroll bar
    bool showGrid = true;
    bool lockGrid = false;
    int squareGridDim = 2;             // ruler units
    bool scrolling = false;            // keep the density of the last non-scroll layout
    int xHeight = 8;                   // height of "X" in the label font
    // A value in the scale's world units as a length without units ("3  6" for 3.5 ft).
    std::function<std::wstring(double)> format;
    std::function<int(const std::wstring&)> textWidth;
};

// Decided by the horizontal ruler, reused by the vertical one and while scrolling.
struct RulerDensity {
    bool subdivisions = false, units = false, fives = false, lockedLines = false, everyLabel = false;
    int step = 10;
    int labelSpacing = 10;
    int unitPixels = 0;  // pixel width of one unit at the start
};

struct RulerTick {
    int pos;       // along the axis, pixels
    int from, to;  // across the axis, pixels from the top (left) edge of the ruler
};
struct RulerLabel {
    int pos;
    std::wstring text;
};
struct RulerPicture {
    int64_t start = 0, end = 0;  // ruler units covered
    std::vector<RulerTick> ticks;
    std::vector<RulerLabel> labels;  // only those that fit the ruler
    std::vector<int> gridLines;      // pixels along the axis
};

inline int RulerSubdivisions(bool metric, int unitKind) { return metric ? 10 : unitKind == 4 ? 8 : 12; }

// The horizontal ruler; unless scrolling, it decides `density` first.
RulerPicture LayoutHorizontalRuler(const RulerSetup& setup, const RulerAxis& axis, RulerDensity& density);
// The vertical ruler with the horizontal ruler's density; positions grow downwards as
// world y falls.
RulerPicture LayoutVerticalRuler(const RulerSetup& setup, const RulerAxis& axis, const RulerDensity& density);

// A form's page in inches: paper 5 legal, 17 tabloid, else letter; in portrait a form
// with both sizes set takes them, and grows to its shapes' height plus half an inch;
// landscape swaps width and height.
struct PageInches {
    double width, height;
};
PageInches FormPageInches(int paper, int orientation, double formWidth, double formHeight, double shapesHeight);

// The editor view's children for a client area of width r and height b.
struct EditorLayout {
    struct Box {
        int x, y, w, h;
    };
    Box grid, hbar, vbar, edit;
};
EditorLayout PositionEditorWindows(int r, int b, int hbarHeight, int vbarWidth, int thickness, bool rulers);

// The rulers' thickness: the ruler font's points in pixels at ppi (rounded), times 5/3,
// at least 18 and at least the scroll bars' breadth.
int RulerThickness(int fontPoints, int ppi, int vbarWidth, int hbarHeight);

} // namespace ui::view
