/*
 * Splits a paragraph into words and fills lines one word at a time, measuring the whole candidate
 * line rather than adding up word widths.
 */
#include "core/word_wrap.h"

namespace GlobalUtil {

std::vector<std::wstring> WrapWords(std::wstring_view paragraph, int width,
                                    const std::function<int(const std::wstring&)>& measure, std::wstring_view blanks)
{
    std::vector<std::wstring> lines;
    std::wstring line;
    size_t i = paragraph.find_first_not_of(blanks);
    while (i != std::wstring_view::npos) {
        size_t end = paragraph.find_first_of(blanks, i);
        if (end == std::wstring_view::npos)
            end = paragraph.size();
        const std::wstring_view word = paragraph.substr(i, end - i);
        std::wstring candidate = line;
        if (!candidate.empty())
            candidate += L' ';
        candidate += word;
        // An empty line takes its word unmeasured, so a word that is too wide cannot loop or leave
        // an empty line before it.
        if (!line.empty() && measure(candidate) > width) {
            lines.push_back(std::move(line));
            line.assign(word);
        } else {
            line = std::move(candidate);
        }
        i = paragraph.find_first_not_of(blanks, end);
    }
    // Also supplies the single empty line when the loop found no word.
    lines.push_back(std::move(line));
    return lines;
}

} // namespace GlobalUtil
