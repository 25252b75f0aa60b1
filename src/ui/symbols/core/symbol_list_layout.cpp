/*
 * Works out tip texts, icon cell geometry and small 24-bit pictures for a symbol list, without
 * touching a window. Text widths come from a measure callback, so wrapping and the fit test need
 * no drawing surface. Pictures run from BMP bytes through one of two readers into SymbolPixels,
 * then through frame, mirror and fit in that order. Drawing positions and the hit test share the
 * same cell arithmetic, so a change to a cell constant moves both together.
 */
#include "ui/symbols/core/symbol_list_layout.h"

#include <algorithm>
#include <cstdio>
#include <cwctype>
#include <span>

#include "capture/image/is_image.h"
#include "core/word_wrap.h"
#include "platform/resources/dib.h"

namespace ui {

namespace {

void ReplaceAllText(std::wstring& text, const std::wstring& from, const std::wstring& to)
{
    // The search resumes behind the inserted text, so a replacement that contains from is not
    // replaced again. from must not be empty, since an empty string is found at every position.
    for (size_t pos = text.find(from); pos != std::wstring::npos; pos = text.find(from, pos + to.size()))
        text.replace(pos, from.size(), to);
}

} // namespace

bool SymbolNameFitsLabel(const std::wstring& name, const std::function<int(const std::wstring&)>& measure,
                         int lineHeight, int width, int height)
{
    if (name.empty())
        return true;
    // The drawn copy is judged by the ellipsis it ends up with, so a name holding one
    // never counts as shown whole.
    if (name.find(L"...") != std::wstring::npos)
        return false;
    // One line is allowed even when it is taller than the label: height 20 gives 1 line at
    // lineHeight 13 and 2 at lineHeight 10. A lineHeight of 0 gives 1 without dividing.
    const int maxLines = lineHeight > 0 ? std::max(1, height / lineHeight) : 1;
    const std::vector<std::wstring> lines = GlobalUtil::WrapWords(name, width, measure, L" \t\n\r");
    if (int(lines.size()) > maxLines)
        return false;
    for (const std::wstring& line : lines)
        if (measure(line) > width)
            return false;
    return true;
}

std::wstring ComposeSymbolTipText(const CSymbolInstance& instance, bool nameFits, bool developerMode,
                                  const std::function<std::wstring(const std::wstring& key)>& commonTip)
{
    const CSymbol& symbol = *instance.GetSymbol();
    const std::wstring shown = nameFits ? std::wstring() : std::wstring(symbol.SymbolName);
    std::wstring tip(symbol.Description);
    if (!tip.empty() && std::iswdigit(tip[0]) && tip[0] < 128) {
        long number = 0;
        // Stopping once number reaches 100000000 keeps it at 999999999 or less, which fits a
        // 32-bit long however many digits follow. "12 abc" gives 12 and the key "0012".
        for (size_t i = 0; i < tip.size() && tip[i] >= L'0' && tip[i] <= L'9' && number < 100000000; ++i)
            number = number * 10 + (tip[i] - L'0');
        wchar_t key[24];
        std::swprintf(key, 24, L"%04ld", number);
        // The looked-up text replaces the whole description, including what followed its digits;
        // without a callback the tip becomes empty.
        tip = commonTip ? commonTip(key) : std::wstring();
        // This matches a backslash followed by the letter n, two characters, not a real line
        // break.
        ReplaceAllText(tip, L"\\n", L"\r\n");
        ReplaceAllText(tip, L"~", L"\r\n");
    }
    std::wstring text = shown;
    if (!text.empty() && !tip.empty())
        text += L": ";
    text += tip;
    if (developerMode) {
        if (!text.empty())
            text += L"\n\n";
        text += instance.Dump();
    }
    return text;
}

std::wstring WrapTipText(const std::wstring& text, const std::function<int(const std::wstring&)>& measure,
                         int maxWidth)
{
    std::wstring out;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find(L'\n', start);
        if (end == std::wstring::npos)
            end = text.size();
        // The line without its break; a "\r" before the "\n" stays with the break.
        size_t lineEnd = end;
        if (lineEnd > start && text[lineEnd - 1] == L'\r')
            --lineEnd;
        const std::wstring line = text.substr(start, lineEnd - start);
        std::wstring current;
        size_t at = 0;
        while (at < line.size()) {
            size_t blank = line.find(L' ', at);
            if (blank == std::wstring::npos)
                blank = line.size();
            const std::wstring word = line.substr(at, blank - at);
            const std::wstring joined = current.empty() ? word : current + L" " + word;
            // The first word is taken unmeasured, so an overlong word cannot produce an empty line
            // before it. Two blanks in a row yield an empty word, which keeps the extra blank
            // inside a line, while blanks at the start of a line vanish because current stays
            // empty.
            if (!current.empty() && measure(joined) > maxWidth) {
                out += current + L"\n";
                current = word;
            } else {
                current = joined;
            }
            at = blank + 1;
        }
        out += current;
        out += text.substr(lineEnd, end - lineEnd);
        if (end == text.size())
            break;
        out += L'\n';
        start = end + 1;
    }
    return out;
}

SymbolCellLayout::Rect SymbolCellLayout::Cell(int k) const
{
    // Columns() is at least 1, so the divisions hold for any width. With clientWidth 200 there are
    // 2 columns, and item 3 lands at x 85, y 68.
    const int cols = Columns();
    return Rect{(k % cols) * kCellWidth, (k / cols) * kCellHeight, kCellWidth, kCellHeight};
}

SymbolCellLayout::Rect SymbolCellLayout::Icon(int k) const
{
    const Rect c = Cell(k);
    return Rect{c.x + (kCellWidth - kImageWidth) / 2, c.y + 4, kImageWidth, kImageHeight};
}

SymbolCellLayout::Rect SymbolCellLayout::Label(int k) const
{
    const Rect c = Cell(k);
    // In the first cell the icon covers y 4 to 35, so the label starts at 38 and is 28 high,
    // leaving 2 pixels below it.
    const int top = c.y + 4 + kImageHeight + 2;
    return Rect{c.x + 2, top, kCellWidth - 4, c.y + kCellHeight - top - 2};
}

// Division picks one candidate cell, and the point must then lie in its icon or label. With 2
// columns, (100, 110) gives k 3 and hits its label, which starts at y 106; (100, 105) falls in the
// gap below the icon and gives -1.
int SymbolCellLayout::HitTest(int x, int y, int count) const
{
    if (x < 0 || y < 0 || x >= Columns() * kCellWidth)
        return -1;
    const int k = (y / kCellHeight) * Columns() + x / kCellWidth;
    if (k >= count)
        return -1;
    return Icon(k).Contains(x, y) || Label(k).Contains(x, y) ? k : -1;
}

uint32_t SymbolPixels::At(int x, int y) const
{
    // Neither At nor Set checks bounds, so callers must keep x and y inside the picture and rgb
    // sized to width * height * 3.
    const size_t i = (size_t(y) * size_t(width) + size_t(x)) * 3;
    return (uint32_t(rgb[i]) << 16) | (uint32_t(rgb[i + 1]) << 8) | rgb[i + 2];
}

void SymbolPixels::Set(int x, int y, uint32_t colour)
{
    const size_t i = (size_t(y) * size_t(width) + size_t(x)) * 3;
    rgb[i] = uint8_t(colour >> 16);
    rgb[i + 1] = uint8_t(colour >> 8);
    rgb[i + 2] = uint8_t(colour);
}

void DrawSymbolFrame(SymbolPixels& image)
{
    constexpr uint32_t kGrey = 0x808080;
    if (image.width <= 0 || image.height <= 0)
        return;
    for (int x = 0; x < image.width; ++x) {
        image.Set(x, 0, kGrey);
        image.Set(x, image.height - 1, kGrey);
    }
    for (int y = 0; y < image.height; ++y) {
        image.Set(0, y, kGrey);
        image.Set(image.width - 1, y, kGrey);
    }
}

void MirrorSymbolPixels(SymbolPixels& image)
{
    // Only the left half is walked, because each step swaps a pair; going the full width would
    // swap everything back. In an odd width the middle column stays put.
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width / 2; ++x) {
            const uint32_t a = image.At(x, y), b = image.At(image.width - 1 - x, y);
            image.Set(x, y, b);
            image.Set(image.width - 1 - x, y, a);
        }
}

SymbolPixels FitSymbolPixels(const SymbolPixels& image, int width, int height)
{
    SymbolPixels out;
    out.width = width;
    out.height = height;
    out.rgb.assign(size_t(width) * size_t(height) * 3, 0xFF);
    const int w = std::min(width, image.width), h = std::min(height, image.height);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            out.Set(x, y, image.At(x, y));
    return out;
}

// The frame goes on at full size, so a picture larger than the list size loses its right and
// bottom frame lines in the cut. Mirroring before the fit keeps white padding on the right, and a
// 64 pixel wide picture then loses its original columns 0 to 7.
SymbolPixels PrepareSymbolIcon(SymbolPixels image, bool rightToLeft)
{
    DrawSymbolFrame(image);
    if (rightToLeft)
        MirrorSymbolPixels(image);
    return FitSymbolPixels(image);
}

namespace {

// The forms the bitmap reader leaves out (16 bits, colour masks, run lengths) through the
// imaging library.
bool ReadWithImagingLibrary(const std::vector<uint8_t>& bmpFile, SymbolPixels& pixels)
{
    CISImageEx image;
    if (image.ReadMemory(bmpFile.data(), bmpFile.size(), CISImageEx::FormatFromExtension(L"x.bmp")) != 0 ||
        image.ConvertTo24Bit() != 0 || image.GetWidth() == 0 || image.GetHeight() == 0)
        return false;
    pixels.width = int(image.GetWidth());
    pixels.height = int(image.GetHeight());
    pixels.rgb.resize(size_t(pixels.width) * size_t(pixels.height) * 3);
    for (uint32_t y = 0; y < image.GetHeight(); ++y)
        std::copy_n(image.Row(y), size_t(pixels.width) * 3, pixels.rgb.begin() + std::ptrdiff_t(y * image.GetWidth() * 3));
    return true;
}

} // namespace

// out is written only on success and keeps its old content when false is returned.
bool DecodeSymbolIcon(const std::vector<uint8_t>& bmpFile, bool rightToLeft, SymbolPixels& out)
{
    if (bmpFile.size() <= 14 || bmpFile[0] != 'B' || bmpFile[1] != 'M')
        return false;
    std::optional<Dib> dib = Dib::DecodeFile(bmpFile);
    if (!dib || dib->width <= 0 || dib->height <= 0) {
        SymbolPixels pixels;
        if (!ReadWithImagingLibrary(bmpFile, pixels))
            return false;
        out = PrepareSymbolIcon(std::move(pixels), rightToLeft);
        return true;
    }
    SymbolPixels pixels;
    pixels.width = dib->width;
    pixels.height = dib->height;
    const size_t n = size_t(pixels.width) * size_t(pixels.height);
    pixels.rgb.resize(n * 3);
    // Four bytes a pixel become three; the fourth is dropped, so transparency does not reach the
    // icon.
    for (size_t i = 0; i < n; ++i)
        for (size_t c = 0; c < 3; ++c)
            pixels.rgb[i * 3 + c] = dib->rgba[i * 4 + c];
    out = PrepareSymbolIcon(std::move(pixels), rightToLeft);
    return true;
}

} // namespace ui
