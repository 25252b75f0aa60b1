/*
 * Builds an RTF document as one string that holds ASCII characters alone, since text beyond ASCII
 * is turned into escapes. WriteRtf writes the header, the font and colour tables and then the
 * paragraphs in order, taking character formatting from Format and text from Escaped. Runs name
 * fonts and colours by number, so both tables keep the order of the document's lists. The last
 * format written is remembered across runs and paragraphs, and formatting is repeated only when it
 * changes.
 */
#include <string>

#include "platform/richtext/rtf.h"

namespace richtext {

namespace {

// Adds no delimiter after the digits, so the caller must follow with something that cannot be read
// as part of the number.
void Number(std::wstring& out, const wchar_t* word, int32_t value)
{
    out += word;
    out += std::to_wstring(value);
}

// Text with RTF's special characters escaped and everything beyond ASCII as \uN?.
void Escaped(std::wstring& out, std::wstring_view text, bool fontName)
{
    for (wchar_t c : text) {
        uint32_t u = uint32_t(c);
        if (c == L'\\' || c == L'{' || c == L'}') {
            out += L'\\';
            out += c;
        } else if (c == L'\t' && !fontName) {
            out += L"\\tab ";
        } else if (c == kLineBreak && !fontName) {
            out += L"\\line ";
        } else if (c == 0xA0) {
            out += L"\\~";
        } else if (c == 0xAD) {
            out += L"\\-";
        } else if (c == 0x2011) {
            out += L"\\_";
        } else if (fontName && c == L';') {
            // A bare semicolon would end the font table entry, so it goes out as a hex escape.
            out += L"\\'3b";
        } else if (u < 0x20) {
            // Other control characters are dropped; a tab in a font name ends up here too.
            continue;
        } else if (u < 0x80) {
            out += c;
        } else if (u <= 0xFFFF) {
            Number(out, L"\\u", int32_t(int16_t(uint16_t(u))));
            out += L'?';
        } else if (u <= 0x10FFFF) {
            uint32_t v = u - 0x10000;
            Number(out, L"\\u", int32_t(int16_t(uint16_t(0xD800 + (v >> 10)))));
            out += L'?';
            Number(out, L"\\u", int32_t(int16_t(uint16_t(0xDC00 + (v & 0x3FF)))));
            out += L'?';
        }
    }
}

void Format(std::wstring& out, const CharFormat& f)
{
    // \plain resets the character properties, so nothing has to be switched off explicitly.
    out += L"\\plain";
    Number(out, L"\\f", f.font);
    Number(out, L"\\fs", f.halfPoints);
    if (f.bold)
        out += L"\\b";
    if (f.italic)
        out += L"\\i";
    if (f.underline)
        out += L"\\ul";
    if (f.strike)
        out += L"\\strike";
    if (f.color)
        Number(out, L"\\cf", f.color);
    if (f.highlight)
        Number(out, L"\\highlight", f.highlight);
    // Ends the last control word; otherwise text starting with a digit would extend its number.
    out += L' ';
}

}  // namespace

std::wstring WriteRtf(const Document& doc)
{
    std::wstring out = L"{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1";
    if (!doc.fonts.empty()) {
        out += L"{\\fonttbl";
        for (size_t i = 0; i < doc.fonts.size(); ++i) {
            out += L"{";
            Number(out, L"\\f", int32_t(i));
            out += L"\\fnil";
            if (doc.fonts[i].charset)
                Number(out, L"\\fcharset", doc.fonts[i].charset);
            out += L' ';
            Escaped(out, doc.fonts[i].name, true);
            out += L";}";
        }
        out += L"}";
    }
    if (!doc.colors.empty()) {
        out += L"{\\colortbl ";
        for (const Color& c : doc.colors) {
            // An automatic colour is a lone semicolon, which still takes up its index.
            if (!c.automatic) {
                Number(out, L"\\red", c.red);
                Number(out, L"\\green", c.green);
                Number(out, L"\\blue", c.blue);
            }
            out += L';';
        }
        out += L"}";
    }
    out += L"\n";
    // Valid only once any is set. \pard resets paragraph properties but not character ones, so
    // this carries over between paragraphs.
    CharFormat written;
    bool any = false;
    for (const Paragraph& p : doc.paragraphs) {
        const ParaFormat& pf = p.format;
        out += L"\\pard";
        switch (pf.align) {
        case Align::Left: break;
        case Align::Center: out += L"\\qc"; break;
        case Align::Right: out += L"\\qr"; break;
        case Align::Justify: out += L"\\qj"; break;
        }
        if (pf.leftIndent)
            Number(out, L"\\li", pf.leftIndent);
        if (pf.rightIndent)
            Number(out, L"\\ri", pf.rightIndent);
        if (pf.firstIndent)
            Number(out, L"\\fi", pf.firstIndent);
        if (pf.spaceBefore)
            Number(out, L"\\sb", pf.spaceBefore);
        if (pf.spaceAfter)
            Number(out, L"\\sa", pf.spaceAfter);
        if (pf.lineSpacing)
            Number(out, L"\\sl", pf.lineSpacing);
        if (pf.lineSpacing || pf.lineMultiple)
            Number(out, L"\\slmult", pf.lineMultiple ? 1 : 0);
        out += L' ';
        for (const Run& r : p.runs) {
            if (r.text.empty())
                continue;
            if (!any || !(r.format == written)) {
                Format(out, r.format);
                written = r.format;
                any = true;
            }
            Escaped(out, r.text, false);
        }
        // A paragraph without runs still needs a format for its mark, which sets the height of the
        // blank line.
        if (p.runs.empty() && (!any || !(p.mark == written))) {
            Format(out, p.mark);
            written = p.mark;
            any = true;
        }
        out += L"\\par\n";
    }
    out += L"}";
    return out;
}

}  // namespace richtext
