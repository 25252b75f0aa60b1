#pragma once
// Greedy word wrap of one paragraph, for labels and list captions.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace GlobalUtil {

// As many words as fit width (measure gives a text's width) on each line, joined by one
// blank; words are separated by runs of the characters in blanks, which are dropped at a
// break. A word wider than width keeps a line of its own. An empty or all-blank paragraph
// gives one empty line.
std::vector<std::wstring> WrapWords(std::wstring_view paragraph, int width,
                                    const std::function<int(const std::wstring&)>& measure,
                                    std::wstring_view blanks = L" ");

} // namespace GlobalUtil
