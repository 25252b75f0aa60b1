#pragma once
// kStyleSelector: made on the stack around one drawing of a shape. Construction lets
// every element of the chain contribute its pen, brush, font, colours, modes and
// gradient and selects them into the drawing context; destruction puts back exactly
// what was changed, so selections nest.
#include <cstdint>
#include <vector>

#include "shapes/drawing_context.h"

class kBaseStyle;

class kStyleSelector {
public:
    kStyleSelector(SDC& dc, const kBaseStyle& chain);
    ~kStyleSelector();
    kStyleSelector(const kStyleSelector&) = delete;
    kStyleSelector& operator=(const kStyleSelector&) = delete;

    SDC& GetDC() { return m_dc; }
    const kBaseStyle& GetChain() const { return m_chain; }

    // Values to set; the first call of each captures the context's current value.
    LOGFONTW& Font();
    SdcLogPen& Pen();
    LOGBRUSH& Brush();
    void SetBkColor(COLORREF c);
    void SetBkMode(int mode);
    void SetRop2(int rop);
    void SetPatternTextColor(COLORREF c);
    void SetTextColor(COLORREF c);
    void SetTextBkColor(COLORREF c);
    void SetHAlign(uint8_t a);
    void SetVAlign(uint8_t a);
    void SelectNullBrush();

    bool GradientBuilt() const { return m_gradientBuilt; }

private:
    enum Group : uint32_t {
        kFont = 1u << 0,
        kPen = 1u << 1,
        kBrush = 1u << 2,
        kBkColor = 1u << 3,
        kBkMode = 1u << 4,
        kRop = 1u << 5,
        kPatternText = 1u << 6,
        kTextColor = 1u << 7,
        kTextBk = 1u << 8,
        kHAlign = 1u << 9,
        kVAlign = 1u << 10,
    };
    bool Captured(Group g) const { return (m_captured & g) != 0; }
    void Apply();
    void ApplyGradient();
    void Restore();

    SDC& m_dc;
    const kBaseStyle& m_chain;
    LOGFONTW m_font;
    SdcLogPen m_pen;
    LOGBRUSH m_brush;
    COLORREF m_bkColor = 0, m_patternText = 0, m_textColor = 0, m_textBk = 0;
    int m_bkMode = 0, m_rop = 0;
    uint8_t m_hAlign = 0, m_vAlign = 0;
    LOGFONTW m_savedFont;
    SdcLogPen m_savedPen;
    LOGBRUSH m_savedBrush;
    COLORREF m_savedBkColor = 0, m_savedPatternText = 0, m_savedTextColor = 0, m_savedTextBk = 0;
    int m_savedBkMode = 0, m_savedRop = 0;
    uint8_t m_savedHAlign = 0, m_savedVAlign = 0;
    // The gradient the context held before (kept only when there was one).
    std::vector<TRIVERTEX> m_savedVertices;
    std::vector<GRADIENT_TRIANGLE> m_savedTriangles;
    kRect m_savedGradientRect;
    uint32_t m_captured = 0;
    // Which groups were set on the context (captured and different).
    uint32_t m_selected = 0;
    bool m_gradientSaved = false;
    bool m_gradientBuilt = false;
};
