#pragma once
// A text shaped once and drawn again without a new layout, as long as the context's
// font, size and device stay the same (otherwise it is shaped again on the spot).
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/gdi/device_context.h"

struct _PangoLayout;
struct _PangoContext;

namespace gdi {

// Lines of kept runs this thread left undrawn because they lay outside the clip.
uint64_t TextLinesSkippedOutsideClip();

class TextRun {
public:
    TextRun() = default;
    ~TextRun();
    // A copy starts empty: it shapes its text on first use.
    TextRun(const TextRun&) {}
    TextRun& operator=(const TextRun&);
    TextRun(TextRun&& o) noexcept;
    TextRun& operator=(TextRun&& o) noexcept;

    // Draws `text` exactly as dc.CDC::TextOut(x, y, text) does.
    bool TextOut(CDC& dc, int x, int y, std::wstring_view text);
    // Measures `text` exactly as dc.CDC::GetTextExtentPoint32W(text, size) does.
    bool GetTextExtentPoint32W(const CDC& dc, std::wstring_view text, SIZE* size);

private:
    void Clear();
    // The run's layout for `text` in the device's current font; null when the run
    // cannot stand in for the device's own layout.
    _PangoLayout* LayoutFor(Device* d, std::wstring_view text);

    _PangoLayout* m_layout = nullptr;
    _PangoContext* m_context = nullptr; // held, so it stays the device's while it lives
    uint64_t m_font = 0;
    double m_em = -1;
    unsigned m_contextSerial = 0;
    std::wstring m_text;
    // The layout's logical width, baseline and ink (layout units), measured once.
    int m_width = 0;
    int m_baseline = 0;
    int m_ink[4] = {0, 0, 0, 0};
};

} // namespace gdi
