/*
 * Turns RTF text into a Document in one pass from left to right. Run splits the text into braces,
 * controls and plain characters; control words change the current state or the paragraph format,
 * and characters go to the font table, the colour table, the document text or nowhere, as the
 * current destination says. Opening a group saves a copy of the state and closing it restores the
 * copy. Font and colour numbers become table indexes when a character is stored, so the tables
 * have to come before the text that uses them.
 */
#include <iconv.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <cwctype>
#include <optional>
#include <strings.h>
#include <map>
#include <string>

#include "platform/richtext/rtf.h"

namespace richtext {

namespace {

constexpr int kMaxUnicodeSkip = 16;

// The 256 characters of a single-byte code page; Latin-1 where the code page is unknown.
std::array<wchar_t, 256> CodePageTable(int codePage)
{
    std::array<wchar_t, 256> table{};
    for (int i = 0; i < 256; ++i)
        table[size_t(i)] = wchar_t(i);
    // 65001 is UTF-8, where a byte above 0x7F is no character by itself, so it keeps the Latin-1
    // table.
    if (codePage <= 0 || codePage > 65535 || codePage == 65001)
        return table;
    std::string name = "CP" + std::to_string(codePage);
    iconv_t cd = iconv_open("WCHAR_T", name.c_str());
    if (cd == iconv_t(-1))
        return table;
    for (int i = 0x80; i < 256; ++i) {
        char in = char(i);
        wchar_t out = 0;
        char* ip = &in;
        size_t il = 1;
        char* op = reinterpret_cast<char*>(&out);
        size_t ol = sizeof(out);
        // Resets the converter so that nothing left from the byte before affects this one.
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        // ol is 0 when the byte gave one whole wide character; otherwise the slot gets U+FFFD.
        if (iconv(cd, &ip, &il, &op, &ol) != size_t(-1) && ol == 0)
            table[size_t(i)] = out;
        else
            table[size_t(i)] = 0xFFFD;
    }
    iconv_close(cd);
    return table;
}

// Windows code page for a \fcharset number, for example 204 to 1251. With 0 the font has no page
// of its own here, and Byte falls back to the document's table.
int CodePageOfCharset(int charset)
{
    switch (charset) {
    case 161: return 1253;
    case 162: return 1254;
    case 163: return 1258;
    case 177: return 1255;
    case 178: return 1256;
    case 186: return 1257;
    case 204: return 1251;
    case 222: return 874;
    case 238: return 1250;
    default: return 0;
    }
}

enum class Dest : uint8_t { Text, FontTable, ColorTable, Skip };

// What a group inherits from the group around it and gives back at its closing brace. Paragraph
// formats are not part of it.
struct State {
    CharFormat format;  // font holds the \f number while reading
    int uc = 1;
    Dest dest = Dest::Text;
};

bool IsDigit(wchar_t c) { return c >= L'0' && c <= L'9'; }
bool IsLetter(wchar_t c) { return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z'); }
int HexValue(wchar_t c)
{
    if (c >= L'0' && c <= L'9')
        return c - L'0';
    if (c >= L'a' && c <= L'f')
        return c - L'a' + 10;
    if (c >= L'A' && c <= L'F')
        return c - L'A' + 10;
    return -1;
}

// Destinations whose content is never text of the document.
bool IsSkippedDestination(std::string_view w)
{
    // \fldrslt is not listed, so the result of a field stays in the text while its instruction,
    // \fldinst, is dropped. Matching respects case.
    static constexpr std::string_view kSkipped[] = {
        "info", "stylesheet", "pict", "object", "header", "headerl", "headerr", "headerf", "footer", "footerl",
        "footerr", "footerf", "footnote", "filetbl", "revtbl", "listtable", "listoverridetable", "pntext", "pntxta",
        "pntxtb", "fldinst", "xe", "tc", "bkmkstart", "bkmkend", "themedata", "colorschememapping",
        "latentstyles", "datastore", "xmlnstbl", "rsidtbl", "mmathPr", "generator", "userprops", "docvar",
        "pgdsctbl", "template", "nonshppict", "shp", "shpinst", "annotation", "atnid", "atnauthor", "listtext",
        "fonttbl_entry_skip", "comment", "title", "subject", "author", "operator", "keywords", "doccomm",
    };
    return std::find(std::begin(kSkipped), std::end(kSkipped), w) != std::end(kSkipped);
}

// Holds only a view of the text, which has to outlive it. Run moves the document out, so a Reader
// serves for a single Run.
class Reader {
public:
    explicit Reader(std::wstring_view s) : m_s(s) { m_table = CodePageTable(1252); }

    Document Run()
    {
        // From here on there is an open paragraph; Emit, Par and Finish use paragraphs.back()
        // without a check.
        m_doc.paragraphs.clear();
        m_doc.paragraphs.emplace_back();
        const size_t n = m_s.size();
        size_t i = 0;
        while (i < n) {
            wchar_t c = m_s[i];
            // A backslash takes the next character with it here, so \{ and \} do not disturb the
            // brace count.
            if (m_overflow > 0) {
                // Groups nested beyond the limit are skipped whole.
                if (c == L'{')
                    ++m_overflow;
                else if (c == L'}')
                    --m_overflow;
                else if (c == L'\\')
                    ++i;
                ++i;
                continue;
            }
            if (c == L'{') {
                m_skip = 0;
                // The brace beyond the limit is counted but not pushed, so its closing brace must
                // not pop the stack either.
                if (int(m_stack.size()) >= kMaxGroupDepth) {
                    m_overflow = 1;
                } else {
                    m_stack.push_back(m_cur);
                }
                ++i;
            } else if (c == L'}') {
                m_skip = 0;
                // Needs the destination of the group that is closing, so it runs before m_cur is
                // restored.
                EndGroup();
                ++i;
                if (m_stack.empty())
                    break;  // a stray closing brace ends the text
                m_cur = m_stack.back();
                m_stack.pop_back();
                // The document's own brace pushed the first state, so an empty stack after the pop
                // means that brace is closed. In {\rtf1 a}trailing the last word is ignored.
                if (m_stack.empty())
                    break;  // closing brace of the document group
            } else if (c == L'\\') {
                i = Control(i + 1);
            } else if (c == L'\r' || c == L'\n') {
                // Raw line ends only wrap the RTF source: they are no text and do not count as
                // fallback characters.
                ++i;
            } else {
                if (m_skip > 0)
                    --m_skip;
                else
                    Char(c);
                ++i;
            }
        }
        Finish();
        return std::move(m_doc);
    }

private:
    // Reads one control word or symbol starting after its backslash; returns the next index.
    size_t Control(size_t i)
    {
        const size_t n = m_s.size();
        if (i >= n)
            return i;
        wchar_t c = m_s[i];
        if (!IsLetter(c)) {
            ++i;
            switch (c) {
            case L'\'': {
                // A complete \'hh counts as one fallback character. If only the second digit is
                // bad, the first is still consumed; if the first is bad, reading goes on right
                // after the apostrophe.
                int hi = i < n ? HexValue(m_s[i]) : -1;
                int lo = i + 1 < n ? HexValue(m_s[i + 1]) : -1;
                if (hi >= 0 && lo >= 0) {
                    i += 2;
                    if (m_skip > 0)
                        --m_skip;
                    else
                        Byte(uint8_t(hi * 16 + lo));
                } else if (hi >= 0) {
                    ++i;
                }
                return i;
            }
            case L'\\': case L'{': case L'}':
                SymbolChar(c);
                return i;
            case L'~': SymbolChar(0xA0); return i;
            case L'-': SymbolChar(0xAD); return i;
            case L'_': SymbolChar(0x2011); return i;
            // Content after \* stays skipped unless \fonttbl or \colortbl follows, since those set
            // their own destination.
            case L'*': m_cur.dest = Dest::Skip; return i;
            // A backslash before a line end acts as \par. With CR LF the CR arrives here and Run
            // drops the LF, so the pair gives one break.
            case L'\r': case L'\n':
                m_skip = 0;
                if (m_cur.dest == Dest::Text)
                    Par();
                return i;
            default:
                return i;
            }
        }
        char word[33];
        size_t len = 0;
        // Letters past the 32nd are consumed but not stored, so an overlong word does not leave
        // its tail in the text.
        while (i < n && IsLetter(m_s[i])) {
            if (len < 32)
                word[len++] = char(m_s[i]);
            ++i;
        }
        word[len] = 0;
        bool hasParam = false, negative = false;
        int64_t value = 0;
        if (i < n && m_s[i] == L'-' && i + 1 < n && IsDigit(m_s[i + 1])) {
            negative = true;
            ++i;
        }
        int digits = 0;
        while (i < n && IsDigit(m_s[i])) {
            hasParam = true;
            // Ten digits fit easily in int64_t; further ones are read and dropped. \fs99999999999
            // gives 9999999999, which the clamp below turns into INT32_MAX.
            if (digits < 10)
                value = value * 10 + (m_s[i] - L'0');
            ++digits;
            ++i;
        }
        value = std::clamp<int64_t>(negative ? -value : value, INT32_MIN, INT32_MAX);
        // One space belongs to the control word as its delimiter; a second one is text.
        if (i < n && m_s[i] == L' ')
            ++i;
        std::string_view w(word, len);
        // Handled before Word because the data may contain braces and backslashes, and the jump
        // has to work in skipped destinations such as \pict too.
        if (w == "bin") {
            // Binary data: skipped, never past the end.
            size_t count = hasParam && value > 0 ? size_t(value) : 0;
            return i + std::min(count, n - i);
        }
        m_skip = 0;
        Word(w, hasParam, int32_t(value));
        return i;
    }

    void Word(std::string_view w, bool hasParam, int32_t v)
    {
        // A switch without a number turns on: \b and \b1 set bold, \b0 clears it.
        const int32_t on = hasParam ? v : 1;
        CharFormat& f = m_cur.format;
        if (w == "fonttbl") {
            m_cur.dest = Dest::FontTable;
        } else if (w == "colortbl") {
            m_cur.dest = Dest::ColorTable;
            m_colorSet = false;
        } else if (IsSkippedDestination(w)) {
            m_cur.dest = Dest::Skip;
        } else if (m_cur.dest == Dest::Skip) {
            return;
        } else if (w == "u") {
            Unicode(v);
            m_skip = m_cur.uc;
        } else if (w == "uc") {
            m_cur.uc = std::clamp(v, 0, kMaxUnicodeSkip);
        } else if (m_cur.dest == Dest::FontTable) {
            if (w == "f") {
                m_fontNumber = v;
                m_fontName.clear();
                m_fontCharset = 0;
            } else if (w == "fcharset") {
                m_fontCharset = v;
            }
        } else if (m_cur.dest == Dest::ColorTable) {
            // \red300 becomes 255 and \green-5 becomes 0. Naming a component at all makes the
            // entry a real colour, even a black one.
            uint8_t c = uint8_t(std::clamp(v, 0, 255));
            if (w == "red")
                m_color.red = c, m_colorSet = true;
            else if (w == "green")
                m_color.green = c, m_colorSet = true;
            else if (w == "blue")
                m_color.blue = c, m_colorSet = true;
        } else if (w == "par") {
            Par();
        } else if (w == "line") {
            Char(kLineBreak);
        } else if (w == "tab") {
            Char(L'\t');
        } else if (w == "pard") {
            m_para = ParaFormat{};
        } else if (w == "plain") {
            f = CharFormat{};
            f.font = m_deff;
        } else if (w == "b") {
            f.bold = on != 0;
        } else if (w == "i") {
            f.italic = on != 0;
        } else if (w == "ul") {
            f.underline = on != 0;
        } else if (w == "ulnone") {
            f.underline = false;
        } else if (w == "strike") {
            f.strike = on != 0;
        } else if (w == "f") {
            f.font = v;
        } else if (w == "fs") {
            // 24 half-points, 12 points, is the RTF default size.
            f.halfPoints = hasParam ? std::clamp(v, 1, kMaxHalfPoints) : 24;
        } else if (w == "cf") {
            f.color = std::max(v, 0);
        } else if (w == "highlight") {
            f.highlight = std::max(v, 0);
        } else if (w == "ql") {
            m_para.align = Align::Left;
        } else if (w == "qc") {
            m_para.align = Align::Center;
        } else if (w == "qr") {
            m_para.align = Align::Right;
        } else if (w == "qj") {
            m_para.align = Align::Justify;
        } else if (w == "li") {
            m_para.leftIndent = Twips(v);
        } else if (w == "ri") {
            m_para.rightIndent = Twips(v);
        } else if (w == "fi") {
            m_para.firstIndent = Twips(v);
        } else if (w == "sb") {
            m_para.spaceBefore = std::max(Twips(v), 0);
        } else if (w == "sa") {
            m_para.spaceAfter = std::max(Twips(v), 0);
        } else if (w == "sl") {
            m_para.lineSpacing = Twips(v);
        } else if (w == "slmult") {
            m_para.lineMultiple = on != 0;
        } else if (w == "ansicpg") {
            m_codePage = v;
            m_table = CodePageTable(v);
        } else if (w == "deff") {
            m_deff = v;
            // In the document group the stack holds one saved state. The default font becomes
            // current there and later groups inherit it; deeper down only the default changes.
            if (m_stack.size() <= 1)
                f.font = v;
        }
    }

    static int32_t Twips(int32_t v) { return std::clamp(v, -kMaxTwips, kMaxTwips); }

    // RTF gives UTF-16 units as signed 16-bit numbers. -10179 and -8694 become 0xD83D and 0xDE0A:
    // the first waits in m_high, the second completes U+1F60A. Storing that in one character needs
    // a 32-bit wchar_t. A low half with no high half waiting becomes U+FFFD.
    void Unicode(int32_t v)
    {
        uint32_t u = uint32_t(v < 0 ? v + 65536 : v) & 0xFFFFu;
        if (v > 65535)
            u = 0xFFFD;
        if (u >= 0xD800 && u <= 0xDBFF) {
            m_high = u;
            return;
        }
        if (u >= 0xDC00 && u <= 0xDFFF) {
            if (m_high) {
                u = 0x10000 + ((m_high - 0xD800) << 10) + (u - 0xDC00);
                m_high = 0;
            } else {
                u = 0xFFFD;
            }
        }
        if (m_cur.dest == Dest::FontTable) {
            if (m_fontName.size() < 256 && u >= 0x20)
                m_fontName.push_back(wchar_t(u));
            return;
        }
        Emit(wchar_t(u));
    }

    void SymbolChar(wchar_t c)
    {
        if (m_skip > 0) {
            --m_skip;
            return;
        }
        Char(c);
    }

    // Decodes an escaped byte. In text the charset of the current font picks the code page;
    // without one, or when it is the document's own page, m_table serves.
    void Byte(uint8_t b)
    {
        int cp = 0;
        auto it = m_fontCharsets.find(m_cur.format.font);
        if (m_cur.dest == Dest::Text && it != m_fontCharsets.end())
            cp = CodePageOfCharset(it->second);
        if (m_cur.dest == Dest::FontTable) {
            // An escaped byte is part of the name, even a ";".
            cp = CodePageOfCharset(m_fontCharset);
            wchar_t c = cp && cp != m_codePage ? CodePageTable(cp)[b] : m_table[b];
            if (m_fontName.size() < 256 && c >= 0x20)
                m_fontName.push_back(c);
            return;
        }
        if (cp && cp != m_codePage) {
            // Tables for other code pages are built on first use and kept, as building one means
            // opening iconv.
            auto& t = m_extraTables[cp];
            if (!t.has_value())
                t = CodePageTable(cp);
            Char((*t)[b]);
        } else {
            Char(m_table[b]);
        }
    }

    void Char(wchar_t c)
    {
        if (m_high) {
            m_high = 0;
            if (c != L'\t')
                Emit(0xFFFD);
        }
        Emit(c);
    }

    void Emit(wchar_t c)
    {
        switch (m_cur.dest) {
        case Dest::Skip:
            return;
        case Dest::FontTable:
            if (c == L';') {
                if (m_fontNumber >= 0) {
                    // \f numbers may have gaps, so they are mapped to indexes: if \f5 is the first
                    // entry, it gets index 0.
                    m_fontIndex[m_fontNumber] = int32_t(m_doc.fonts.size());
                    m_fontCharsets[m_fontNumber] = m_fontCharset;
                    std::wstring name = m_fontName;
                    while (!name.empty() && name.back() == L' ')
                        name.pop_back();
                    m_doc.fonts.push_back({name, m_fontCharset});
                }
                m_fontName.clear();
                m_fontNumber = -1;
            } else if (m_fontName.size() < 256 && c >= 0x20) {
                m_fontName.push_back(c);
            }
            return;
        case Dest::ColorTable:
            if (c == L';') {
                Color col = m_color;
                // An entry without components, such as the one before the first ";" in \colortbl;,
                // is the automatic colour.
                col.automatic = !m_colorSet;
                if (col.automatic)
                    col.red = col.green = col.blue = 0;
                m_doc.colors.push_back(col);
                m_color = Color{};
                m_colorSet = false;
            }
            return;
        case Dest::Text:
            break;
        }
        // \line arrives here too, so kLineBreak must not be one of the control characters dropped
        // here.
        if (c < 0x20 && c != L'\t')
            return;
        CharFormat f = Resolved(m_cur.format);
        Paragraph& p = m_doc.paragraphs.back();
        // Comparing resolved formats keeps neighbouring runs of a paragraph different, and no run
        // is ever empty.
        if (!p.runs.empty() && p.runs.back().format == f)
            p.runs.back().text.push_back(c);
        else
            p.runs.push_back({std::wstring(1, c), f});
    }

    // Turns the \f number into an index of the font table. An unknown number takes the \deff font,
    // and failing that 0, even when the table is empty. A colour index past the table becomes 0.
    CharFormat Resolved(CharFormat f) const
    {
        auto it = m_fontIndex.find(f.font);
        if (it == m_fontIndex.end())
            it = m_fontIndex.find(m_deff);
        f.font = it == m_fontIndex.end() ? 0 : it->second;
        if (size_t(f.color) >= m_doc.colors.size())
            f.color = 0;
        if (size_t(f.highlight) >= m_doc.colors.size())
            f.highlight = 0;
        return f;
    }

    // Closes the open paragraph with the format m_para holds now, so \qc works anywhere before its
    // \par. The mark follows the last run, or the current character format when there is no text.
    void Par()
    {
        if (m_cur.dest != Dest::Text)
            return;
        Paragraph& p = m_doc.paragraphs.back();
        p.format = m_para;
        p.mark = p.runs.empty() ? Resolved(m_cur.format) : p.runs.back().format;
        // May move the paragraphs in memory, so p must not be used after it.
        m_doc.paragraphs.emplace_back();
    }

    void EndGroup()
    {
        if (m_cur.dest == Dest::FontTable && m_fontNumber >= 0 && !m_fontName.empty()) {
            // An entry whose ";" is missing still names its font.
            Emit(L';');
        }
    }

    // \par ends a paragraph, so after a final one the open paragraph is empty and is dropped:
    // a\par gives one paragraph, a\par\par two. A lone empty paragraph stays, so the document has
    // at least one.
    void Finish()
    {
        Paragraph& last = m_doc.paragraphs.back();
        if (last.runs.empty() && m_doc.paragraphs.size() > 1) {
            m_doc.paragraphs.pop_back();
        } else {
            last.format = m_para;
            last.mark = last.runs.empty() ? Resolved(m_cur.format) : last.runs.back().format;
        }
    }

    std::wstring_view m_s;
    Document m_doc;
    std::vector<State> m_stack;
    State m_cur;
    // Outlives groups and paragraphs; \pard resets it.
    ParaFormat m_para;
    int m_overflow = 0;
    int m_skip = 0;
    uint32_t m_high = 0;
    int32_t m_deff = 0;
    // The code page m_table was built for; the two have to change together.
    int m_codePage = 1252;
    std::array<wchar_t, 256> m_table{};
    std::map<int, std::optional<std::array<wchar_t, 256>>> m_extraTables;
    std::map<int32_t, int32_t> m_fontIndex;
    std::map<int32_t, int32_t> m_fontCharsets;
    int32_t m_fontNumber = -1;
    int32_t m_fontCharset = 0;
    std::wstring m_fontName;
    Color m_color;
    bool m_colorSet = false;
};

}  // namespace

// Only the first five characters count, so a leading space already makes the text plain.
bool IsRtf(std::wstring_view text)
{
    static constexpr std::wstring_view kHead = L"{\\rtf";
    if (text.size() < kHead.size())
        return false;
    for (size_t i = 0; i < kHead.size(); ++i)
        if (wchar_t(std::towlower(wint_t(text[i]))) != kHead[i])
            return false;
    return true;
}

bool IsRtf(std::string_view text)
{
    return text.size() >= 5 && strncasecmp(text.data(), "{\\rtf", 5) == 0;
}

Document ReadRtf(std::wstring_view rtf)
{
    return Reader(rtf).Run();
}

Document ReadRtf(std::string_view rtf)
{
    std::wstring wide(rtf.size(), L'\0');
    // Through uint8_t, so a byte from 0x80 up gives 128 to 255 even where char is signed.
    for (size_t i = 0; i < rtf.size(); ++i)
        wide[i] = wchar_t(uint8_t(rtf[i]));
    return Reader(wide).Run();
}

Document ReadText(std::wstring_view text)
{
    return IsRtf(text) ? ReadRtf(text) : Document::FromPlainText(text);
}

std::wstring PlainTextOf(std::wstring_view text)
{
    // Text that is not RTF is copied as it stands, without passing through a Document.
    return IsRtf(text) ? ReadRtf(text).PlainText() : std::wstring(text);
}

}  // namespace richtext
