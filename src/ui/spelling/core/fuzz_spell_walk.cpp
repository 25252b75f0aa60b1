// Drives the spelling walks over arbitrary text and selections: the words of a line, the
// last word before the caret with its auto-replacement, every sentence and its misspelt
// words, and the zigzag. The first eight bytes give the indices (line start, caret,
// selection end, zigzag width); the rest is UTF-16 text.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "ui/spelling/core/spell_walk.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 8)
        return 0;
    int16_t idx[4];
    std::memcpy(idx, data, sizeof idx);
    std::wstring text;
    for (size_t i = 8; i + 1 < size; i += 2)
        text.push_back(wchar_t(data[i] | (data[i + 1] << 8)));

    const int lineStart = idx[0], caret = idx[1], selEnd = idx[2];
    for (const auto& w : SpellWalk::LineWords(text, lineStart, caret, (idx[3] & 1) != 0)) {
        if (w.start < 0 || size_t(w.start) + w.word.size() > text.size() || w.word.empty())
            __builtin_trap();
        SpellWalk::WantsCheck(w.word, w.start, (idx[3] & 2) != 0, true);
    }
    if (auto last = SpellWalk::FindLastWord(text, selEnd)) {
        if (last->start < 0 || size_t(last->start) + last->word.size() > text.size())
            __builtin_trap();
        std::wstring replaced = text;
        replaced.replace(size_t(last->start), last->word.size(), L"replacement");
        SpellWalk::CaretAfterReplace(selEnd, int(last->word.size()), 11);
    }
    auto wrong = [](const std::wstring& w) { return w.size() % 3 != 0; };
    std::wstring sentence;
    int start = 0;
    for (int n = 0; n < 64 && SpellWalk::GetSentence(text, n, start, sentence); ++n) {
        if (!sentence.empty() && (start < 0 || size_t(start) + sentence.size() > text.size()))
            __builtin_trap();
        int pos = 0, wordStart = -1;
        std::wstring word;
        while (!SpellWalk::FindNextError(sentence, pos, wrong, wordStart, word)) {
            if (wordStart < pos || size_t(wordStart) + word.size() > sentence.size())
                __builtin_trap();
            pos = wordStart + int(word.size()) + 1;
        }
    }
    SpellWalk::Zigzag(idx[0], idx[3], idx[1], idx[2]);
    SpellWalk::EditUndo undo;
    undo.OnChange({text, caret, selEnd}, true);
    undo.Undo({L"", 0, 0});
    return 0;
}
