#pragma once
// The symbol list without a window: tip texts, the icon cells and their hit test, and the
// symbol pictures cut or padded to the list's image size.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "symbols/symbol_records.h"

namespace ui {

// ---- tips ----
// Whether a name drawn word-wrapped into a label of width x height pixels shows whole
// (no ellipsis): every line fits the width, the lines fit the height and the name holds
// no "..." of its own. measure gives a
// text's width in pixels; lineHeight one line's height.
bool SymbolNameFitsLabel(const std::wstring& name, const std::function<int(const std::wstring&)>& measure,
                         int lineHeight, int width = 97, int height = 20);
// The tip of a listed symbol: the shown name (empty when it fits its label), ": " and the
// description, or the common tip "%04d" of a description starting with digits (section
// "SymbolTipCommon", "\n" and "~" made line breaks); with developer mode the dump follows.
std::wstring ComposeSymbolTipText(const CSymbolInstance& instance, bool nameFits, bool developerMode,
                                  const std::function<std::wstring(const std::wstring& key)>& commonTip);
// The tip as its window shows it, at most maxWidth pixels wide: each line broken at the
// blanks where it would grow wider; a word wider than that keeps a line of its own.
std::wstring WrapTipText(const std::wstring& text, const std::function<int(const std::wstring&)>& measure,
                         int maxWidth = 200);

// ---- cells ----
struct SymbolCellLayout {
    static constexpr int kCellWidth = 85, kCellHeight = 68;
    static constexpr int kImageWidth = 56, kImageHeight = 32;
    int clientWidth = 0;
    int Columns() const { return clientWidth >= kCellWidth ? clientWidth / kCellWidth : 1; }
    int Rows(int count) const { return count <= 0 ? 0 : (count + Columns() - 1) / Columns(); }
    int ContentHeight(int count) const { return Rows(count) * kCellHeight; }
    struct Rect {
        int x = 0, y = 0, width = 0, height = 0;
        bool Contains(int px, int py) const { return px >= x && px < x + width && py >= y && py < y + height; }
    };
    // Cell, icon and label rectangles of item k in content coordinates.
    Rect Cell(int k) const;
    Rect Icon(int k) const;
    Rect Label(int k) const;
    // The item whose cell (icon or label) holds the content point; -1 for none.
    int HitTest(int x, int y, int count) const;
};

// ---- pictures ----
// 24-bit pixels, rows from the top, 3 bytes (R, G, B) a pixel.
struct SymbolPixels {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
    uint32_t At(int x, int y) const;  // 0xRRGGBB
    void Set(int x, int y, uint32_t colour);
};
// A 1-pixel frame of RGB(128, 128, 128) along the four edges.
void DrawSymbolFrame(SymbolPixels& image);
void MirrorSymbolPixels(SymbolPixels& image);
// The picture at the list's size: cut at the right and bottom, or padded there with
// white; never scaled.
SymbolPixels FitSymbolPixels(const SymbolPixels& image, int width = SymbolCellLayout::kImageWidth,
                             int height = SymbolCellLayout::kImageHeight);
// The icon steps after the BMP was read: frame, mirror in a right-to-left layout, fit.
SymbolPixels PrepareSymbolIcon(SymbolPixels image, bool rightToLeft);
// The bytes of a BMP file (an icon shape's) read through the bitmap readers, then the
// icon steps; false when they are no readable bitmap.
bool DecodeSymbolIcon(const std::vector<uint8_t>& bmpFile, bool rightToLeft, SymbolPixels& out);

} // namespace ui
