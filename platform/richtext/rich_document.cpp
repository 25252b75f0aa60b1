/*
 * Builds, measures and edits a text kept as paragraphs of formatted runs. Positions count one for
 * each character and one for the break between two paragraphs; that break is not stored as a
 * character, so Length, PlainText, SplitAt and Replace all have to count it the same way. Replace
 * does the editing: it clamps the range, rebuilds the paragraphs it touches and calls Normalize to
 * merge runs again. Fonts and colors are held in tables and looked up by index, and are added on
 * first request.
 */
#include "platform/richtext/rich_document.h"

#include <algorithm>

namespace richtext {

size_t Paragraph::Length() const
{
    size_t n = 0;
    for (const Run& r : runs)
        n += r.text.size();
    return n;
}

// Starts with one empty paragraph, which FromPlainText relies on when it uses the first and last
// paragraph.
Document::Document() : paragraphs(1) {}

Document Document::FromPlainText(std::wstring_view text, const std::wstring& face, int32_t halfPoints)
{
    Document doc;
    doc.fonts.push_back({face, 0});
    CharFormat f;
    f.halfPoints = halfPoints;
    doc.paragraphs[0].mark = f;
    std::wstring current;
    auto flush = [&](bool newParagraph) {
        Paragraph& p = doc.paragraphs.back();
        if (!current.empty())
            p.runs.push_back({current, f});
        current.clear();
        if (newParagraph) {
            doc.paragraphs.emplace_back();
            doc.paragraphs.back().mark = f;
        }
    };
    for (size_t i = 0; i < text.size(); ++i) {
        wchar_t c = text[i];
        if (c == L'\r' || c == L'\n') {
            // CRLF is one break, so "a\r\nb" makes two paragraphs. A break at the end of the text
            // leaves an empty last paragraph.
            if (c == L'\r' && i + 1 < text.size() && text[i + 1] == L'\n')
                ++i;
            flush(true);
        } else {
            current.push_back(c);
        }
    }
    flush(false);
    return doc;
}

// A line break inside a paragraph also becomes a newline, one character for one, so offsets in the
// result equal document positions.
std::wstring Document::PlainText() const
{
    std::wstring out;
    out.reserve(Length());
    for (size_t i = 0; i < paragraphs.size(); ++i) {
        if (i)
            out.push_back(L'\n');
        for (const Run& r : paragraphs[i].runs)
            for (wchar_t c : r.text)
                out.push_back(c == kLineBreak ? L'\n' : c);
    }
    return out;
}

size_t Document::Length() const
{
    // Breaks lie between paragraphs only: "ab" and "c" give 1 + 3 = 4.
    size_t n = paragraphs.empty() ? 0 : paragraphs.size() - 1;
    for (const Paragraph& p : paragraphs)
        n += p.Length();
    return n;
}

int32_t Document::FontIndex(const std::wstring& face)
{
    for (size_t i = 0; i < fonts.size(); ++i)
        if (fonts[i].name == face)
            return int32_t(i);
    fonts.push_back({face, 0});
    return int32_t(fonts.size() - 1);
}

int32_t Document::ColorIndex(uint8_t red, uint8_t green, uint8_t blue)
{
    // Entry 0 is reserved and the search starts at 1, so even plain black gets an index of 1 or
    // more.
    if (colors.empty())
        colors.push_back({0, 0, 0, true});
    Color want{red, green, blue, false};
    for (size_t i = 1; i < colors.size(); ++i)
        if (colors[i] == want)
            return int32_t(i);
    colors.push_back(want);
    return int32_t(colors.size() - 1);
}

std::wstring Document::FaceOf(const CharFormat& format) const
{
    // An index outside the font table gives an empty name.
    if (format.font >= 0 && size_t(format.font) < fonts.size())
        return fonts[size_t(format.font)].name;
    return {};
}

// Makes `pos` fall on a run boundary without changing text or length: "hello" split at 2 becomes
// "he" and "llo" in the same format. A position past the end changes nothing.
void Document::SplitAt(size_t pos)
{
    size_t at = 0;
    for (Paragraph& p : paragraphs) {
        size_t len = p.Length();
        // A position at the very end of a paragraph belongs to that paragraph; the next one starts
        // one further on.
        if (pos <= at + len) {
            size_t off = pos - at;
            for (size_t i = 0; i < p.runs.size(); ++i) {
                size_t rl = p.runs[i].text.size();
                if (off > 0 && off < rl) {
                    Run tail{p.runs[i].text.substr(off), p.runs[i].format};
                    p.runs[i].text.resize(off);
                    p.runs.insert(p.runs.begin() + std::ptrdiff_t(i) + 1, std::move(tail));
                    return;
                }
                // Only an offset of 0 gets here, so the position is already a boundary.
                if (off < rl)
                    return;
                off -= rl;
            }
            return;
        }
        at += len + 1;
    }
}

// Drops empty runs and joins neighbours of equal format. The paragraph mark takes the format of
// the last run, while a paragraph without runs keeps its own mark. At least one paragraph remains.
void Document::Normalize()
{
    for (Paragraph& p : paragraphs) {
        std::vector<Run> merged;
        for (Run& r : p.runs) {
            if (r.text.empty())
                continue;
            if (!merged.empty() && merged.back().format == r.format)
                merged.back().text += r.text;
            else
                merged.push_back(std::move(r));
        }
        p.runs = std::move(merged);
        if (!p.runs.empty())
            p.mark = p.runs.back().format;
    }
    if (paragraphs.empty())
        paragraphs.emplace_back();
}

// Returns the position just after the inserted text. An `end` before `start` is raised to `start`,
// which makes the call a plain insertion.
size_t Document::Replace(size_t start, size_t end, std::wstring_view text)
{
    size_t total = Length();
    start = std::min(start, total);
    end = std::clamp(end, start, total);

    // Locate the paragraph and offset of a position.
    auto locate = [&](size_t pos, size_t& para, size_t& off) {
        size_t at = 0;
        for (para = 0; para < paragraphs.size(); ++para) {
            size_t len = paragraphs[para].Length();
            if (pos <= at + len) {
                off = pos - at;
                return;
            }
            at += len + 1;
        }
        para = paragraphs.size() - 1;
        off = paragraphs[para].Length();
    };

    SplitAt(end);
    SplitAt(start);
    size_t sp, so, ep, eo;
    locate(start, sp, so);
    locate(end, ep, eo);

    // Format of the new text: the character before start, else the one after it, else the mark.
    CharFormat format = paragraphs[sp].mark;
    {
        size_t acc = 0;
        bool found = false;
        for (const Run& r : paragraphs[sp].runs) {
            // Finds the run holding the character before the start: with runs "ab" and "cd" and
            // offset 2, the new text takes the format of "ab".
            if (so > 0 && acc < so && so <= acc + r.text.size()) {
                format = r.format;
                found = true;
                break;
            }
            acc += r.text.size();
        }
        if (!found && !paragraphs[sp].runs.empty() && so == 0)
            format = paragraphs[sp].runs.front().format;
    }

    // Cut the paragraphs: head of sp before so, tail of ep after eo.
    auto cutRuns = [](const Paragraph& p, size_t from, size_t to) {
        std::vector<Run> out;
        size_t acc = 0;
        for (const Run& r : p.runs) {
            size_t a = acc, b = acc + r.text.size();
            acc = b;
            size_t s = std::max(a, from), e = std::min(b, to);
            if (s < e)
                out.push_back({r.text.substr(s - a, e - s), r.format});
        }
        return out;
    };
    // Head and tail are copied out before the old paragraphs are erased.
    Paragraph head = paragraphs[sp];
    head.runs = cutRuns(paragraphs[sp], 0, so);
    std::vector<Run> tail = cutRuns(paragraphs[ep], eo, paragraphs[ep].Length());
    CharFormat tailMark = paragraphs[ep].mark;

    std::vector<Paragraph> fresh;
    fresh.push_back(head);
    size_t inserted = 0;
    std::wstring piece;
    auto flush = [&](bool newParagraph) {
        if (!piece.empty())
            fresh.back().runs.push_back({piece, format});
        piece.clear();
        if (newParagraph) {
            Paragraph p;
            // Paragraphs made by inserted breaks take the head's paragraph format. The tail's runs
            // join the last of them, so the paragraph format at the end of the range is given up.
            p.format = head.format;
            p.mark = format;
            fresh.push_back(std::move(p));
        }
    };
    for (size_t i = 0; i < text.size(); ++i) {
        wchar_t c = text[i];
        if (c == L'\r' || c == L'\n') {
            if (c == L'\r' && i + 1 < text.size() && text[i + 1] == L'\n')
                ++i;
            flush(true);
        } else {
            piece.push_back(c);
        }
        ++inserted;
    }
    flush(false);
    for (Run& r : tail)
        fresh.back().runs.push_back(std::move(r));
    // Normalize sets the mark only where there are runs, so an empty last paragraph gets the old
    // end paragraph's mark here.
    if (fresh.back().runs.empty())
        fresh.back().mark = tailMark;

    // Both `sp` and `ep` are included, hence the + 1; they may be the same paragraph.
    paragraphs.erase(paragraphs.begin() + std::ptrdiff_t(sp), paragraphs.begin() + std::ptrdiff_t(ep) + 1);
    paragraphs.insert(paragraphs.begin() + std::ptrdiff_t(sp), fresh.begin(), fresh.end());
    Normalize();
    // A CRLF counted once above as one break.
    size_t breaks = 0, chars = 0;
    // Skips the CR of a CRLF and counts its LF: inserting "a\r\nb" at 5 returns 5 + 2 + 1 = 8.
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == L'\r' && i + 1 < text.size() && text[i + 1] == L'\n')
            continue;
        if (text[i] == L'\r' || text[i] == L'\n')
            ++breaks;
        else
            ++chars;
    }
    (void)inserted;
    return start + chars + breaks;
}

}  // namespace richtext
