/*
 * Cuts edit text into words and sentences, decides which words to check, and works out the marks,
 * menu, undo state and Add Words refusals that go with them. LineWords, FindLastWord and
 * FindNextError share IsWordBreak, so a change to it moves the word limits of the line walk,
 * auto-replace and the dialog together. The walks keep nothing between calls; EditUndo holds one
 * saved state, and CheckAddWords changes an option of the given manager for the length of one
 * check.
 */
#include "ui/spelling/core/spell_walk.h"

#include <locale.h>
#include <wctype.h>

#include <algorithm>

#include "core/ctype_locale.h"
#include "core/res_string.h"
#include "core/text_util.h"
#include "spelling/spell_mgr.h"
#include "spelling/spell_util.h"

namespace SpellWalk {

namespace {

bool IsSentenceEnd(wchar_t c) { return c == L'.' || c == L'!' || c == L'?'; }

// Works in long long so that a negative index is compared as signed and not against an unsigned
// size. For a size of 3, -4 becomes 0 and 99 becomes 3.
int ClampIndex(long long i, size_t size)
{
    if (i < 0)
        return 0;
    return int(std::min<long long>(i, (long long)size));
}

} // namespace

bool IsWordBreak(wchar_t c)
{
    const wint_t w = wint_t(c);
    // Passing the locale keeps the answer independent of setlocale. The apostrophe is punctuation
    // here, so "don't" is walked as "don" and "t".
    return ::iswspace_l(w, FixedCtypeLocale()) != 0 || ::iswpunct_l(w, FixedCtypeLocale()) != 0;
}

std::vector<LineWord> LineWords(std::wstring_view text, int lineStart, int caret, bool checkAfterWordOnly)
{
    std::vector<LineWord> words;
    if (lineStart < 0 || size_t(lineStart) > text.size())
        return words;
    size_t end = size_t(lineStart);
    while (end < text.size() && text[end] != L'\0' && text[end] != L'\r' && text[end] != L'\n')
        ++end;
    std::wstring word;
    int start = lineStart;
    // after is the index just behind the word, which is also where the caret stands while the word
    // is being typed. In "typing wor" with the caret at 10, "wor" ends at 10 and waits; in "typing
    // wor." with the caret at 11 it is kept.
    auto finish = [&](size_t after) {
        // A word never holds white space; the trim keeps the Part's step.
        std::wstring trimmed = GlobalUtil::Trim(word);
        if (!trimmed.empty() && !(checkAfterWordOnly && long(after) == long(caret)))
            words.push_back({std::move(trimmed), start});
        word.clear();
    };
    for (size_t i = size_t(lineStart); i < end; ++i) {
        const wchar_t c = text[i];
        if (IsWordBreak(c)) {
            // In a run of breaks the word is already empty, so ", " closes one word and adds no
            // empty entry.
            if (!word.empty())
                finish(i);
            continue;
        }
        if (word.empty())
            start = int(i);
        word += c;
    }
    // The last word of a line has no break behind it and is closed here, with the line end as its
    // end.
    if (!word.empty())
        finish(end);
    return words;
}

bool WantsCheck(const std::wstring& word, int start, bool rightToLeft, bool listsLoaded)
{
    // The first character alone decides; later ones may lie outside the range.
    if (rightToLeft && (word.empty() || word[0] < 0x0600 || word[0] > 0x06FF))
        return false;
    return listsLoaded && word.size() > 1 && start >= 0;
}

bool ListsLoaded(const CSpellMgr& mgr)
{
    return mgr.m_mainDictionary.IsLoaded() || mgr.m_customList.IsLoaded();
}

RECT ErrorRect(int x, int y, int cx, int cy, bool rightToLeft)
{
    // Integer division: a height of 16 lifts the underline by 1, and heights below 10 leave it at
    // y + cy.
    const int underline = y + cy - cy / 10;
    if (rightToLeft)
        return RECT{x - cx, y, x, underline};
    return RECT{x, y, x + cx, underline};
}

std::vector<Segment> Zigzag(int x0, int w, int y, int clientHeight)
{
    std::vector<Segment> out;
    if (w < 0)
        return out;
    // Held in long long so that x0 + w cannot overflow and the loop still ends near the top of the
    // int range.
    const long long limit = (long long)x0 + w;
    for (long long x = x0; x <= limit; x += 4) {
        // A tooth is drawn whole or not at all. From x0 = 10 with w = 6 the limit is 16, so teeth
        // start at 10 and 14 and the last one ends at 18.
        if (x + 2 <= limit && y + 2 < clientHeight) {
            out.push_back({int(x), y, int(x + 2), y + 2});
            out.push_back({int(x + 2), y + 2, int(x + 4), y});
        }
    }
    return out;
}

std::optional<LastWord> FindLastWord(std::wstring_view text, int selEnd)
{
    long i = long(ClampIndex(selEnd, text.size())) - 1;
    while (i >= 0 && IsWordBreak(text[size_t(i)]))
        --i;
    std::wstring reversed;
    while (i >= 0 && !IsWordBreak(text[size_t(i)]))
        reversed += text[size_t(i--)];
    if (reversed.empty())
        return std::nullopt;
    std::reverse(reversed.begin(), reversed.end());
    return LastWord{std::move(reversed), int(i + 1)};
}

int CaretAfterReplace(int oldEnd, int wordLength, int replacementLength)
{
    return oldEnd - wordLength + replacementLength;
}

bool GetSentence(std::wstring_view text, int n, int& start, std::wstring& sentence)
{
    sentence.clear();
    if (n < 0)
        return false;
    // Counted in long long so that n + 1 cannot overflow for the largest n.
    long long ends = 0;
    for (size_t i = 0; i < text.size() && ends < (long long)n + 1; ++i) {
        const wchar_t c = text[i];
        if (sentence.empty() && (c == L' ' || c == L'\r' || c == L'\n'))
            continue;
        if (sentence.empty())
            start = int(i);
        sentence += c;
        if (IsSentenceEnd(c)) {
            ++ends;
            // Sentences before the wanted one are dropped, while the wanted one stays in the
            // buffer as the loop ends. start is rewritten at the beginning of each sentence, so
            // after a false result it may hold the start of an earlier one.
            if (ends < (long long)n + 1)
                sentence.clear();
        }
    }
    return ends == (long long)n + 1 || (ends == n && !text.empty());
}

bool FindNextError(std::wstring_view sentence, int pos, const WordChecker& correct, int& wordStart, std::wstring& word)
{
    wordStart = -1;
    word.clear();
    if (pos < 0)
        pos = 0;
    if (size_t(pos) > sentence.size())
        return true;
    std::wstring collected;
    int collectedStart = -1;
    // Runs one step past the last character so that the end of the text closes a word as a break
    // does; the size test comes first and keeps sentence[i] in range. A pos inside a word checks
    // the remainder of that word.
    for (size_t i = size_t(pos); i <= sentence.size(); ++i) {
        if (i == sentence.size() || IsWordBreak(sentence[i])) {
            if (!collected.empty() && !correct(collected)) {
                wordStart = collectedStart;
                word = std::move(collected);
                return false;
            }
            collected.clear();
            collectedStart = -1;
            continue;
        }
        if (collected.empty())
            collectedStart = int(i);
        collected += sentence[i];
    }
    return true;
}

std::vector<MenuEntry> BuildMenu(const std::vector<std::wstring>& suggestions, bool canUndo, bool hasSelection,
                                 bool clipboardHasText)
{
    auto command = [](int id, uint32_t captionId, bool enabled = true) {
        MenuEntry e;
        e.command = id;
        e.caption = LoadResString(captionId);
        e.enabled = enabled;
        return e;
    };
    MenuEntry separator;
    separator.kind = MenuEntry::kSeparator;

    std::vector<MenuEntry> menu;
    if (suggestions.empty()) {
        menu.push_back(command(0, 7331, false));
    } else {
        MenuEntry sub;
        sub.kind = MenuEntry::kSubMenu;
        sub.caption = LoadResString(7332);
        // Ten entries fill the ids from kCmdFirstSuggestion to kCmdLastSuggestion exactly; an
        // eleventh would take an id beyond that range.
        for (size_t i = 0; i < suggestions.size() && i < 10; ++i) {
            MenuEntry e;
            e.command = kCmdFirstSuggestion + int(i);
            e.caption = suggestions[i];
            sub.items.push_back(std::move(e));
        }
        menu.push_back(std::move(sub));
    }
    menu.push_back(separator);
    menu.push_back(command(kCmdAdd, 7322));
    menu.push_back(command(kCmdIgnore, 7334));
    menu.push_back(separator);
    menu.push_back(command(kCmdSpelling, 7380));
    menu.push_back(separator);
    menu.push_back(command(kCmdUndo, 7371, canUndo));
    menu.push_back(separator);
    menu.push_back(command(kCmdCut, 7372, hasSelection || clipboardHasText));
    menu.push_back(command(kCmdCopy, 7373, hasSelection));
    menu.push_back(command(kCmdPaste, 7374, clipboardHasText));
    menu.push_back(separator);
    menu.push_back(command(kCmdSelectAll, 7375));
    return menu;
}

void EditUndo::OnChange(const EditState& before, bool typing)
{
    // Within a typing run the record from before its first character stays, so one undo takes back
    // the whole run.
    if (typing && m_inRun && m_has)
        return;
    m_saved = before;
    m_has = true;
    m_inRun = typing;
}

std::optional<EditState> EditUndo::Undo(const EditState& current)
{
    if (!m_has)
        return std::nullopt;
    EditState restore = std::move(m_saved);
    m_saved = current;
    // Typing after an undo starts a new record, which overwrites the state kept for redo.
    m_inRun = false;
    return restore;
}

uint32_t CheckAddWords(CSpellMgr& mgr, const std::wstring& incorrect, const std::wstring& correct,
                       const std::vector<std::wstring>& listedWrong)
{
    const std::wstring wrong = GlobalUtil::Trim(incorrect);
    const std::wstring right = GlobalUtil::Trim(correct);
    if (wrong.empty())
        return 7302;
    if (right.empty())
        return 7303;
    if (SpellUtil::UpperCase(wrong) == SpellUtil::UpperCase(right))
        return 7378;
    const int32_t kept = mgr.m_options.GetAutoReplace();
    // With auto-replace on, CheckWord also reports a word that already has a replacement, through
    // replaced. The user's setting is put back straight after the call, before any return.
    mgr.m_options.SetAutoReplace(1);
    std::vector<std::wstring> list;
    bool replaced = false;
    const bool known = mgr.CheckWord(SpellUtil::TrimToWord(wrong), list, false, replaced);
    mgr.m_options.SetAutoReplace(kept);
    // The page's rows are compared with the trimmed text exactly, letter case included, whereas
    // CheckWord gets the text after TrimToWord.
    if (known || replaced || std::find(listedWrong.begin(), listedWrong.end(), wrong) != listedWrong.end())
        return 7379;
    return 0;
}

} // namespace SpellWalk
