#pragma once
// The text walks of the spelling windows without a window system: the words of one
// line of an edit, the last word before the caret (auto-replace), sentences and the
// next misspelt word of the spelling dialog, the zigzag under a misspelt word, the
// right-click menu, the edit's one level of undo and the checks of Add Words.
// Indices are characters of the control's std::wstring text; every function takes any
// text and any index and gives in-range results.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/cmd/msg_target.h"

class CSpellMgr;

namespace SpellWalk {

// A character that ends a word (iswspace or iswpunct in C.UTF-8).
bool IsWordBreak(wchar_t c);

struct LineWord {
    std::wstring word;
    int start = 0; // index in the whole text
    friend bool operator==(const LineWord&, const LineWord&) = default;
};

// The words of the line that starts at lineStart: characters up to the first NUL, CR or
// LF; white space and punctuation end a word. With checkAfterWordOnly, a word that ends
// exactly at the caret is left out (the user may still be typing it).
std::vector<LineWord> LineWords(std::wstring_view text, int lineStart, int caret, bool checkAfterWordOnly);

// Whether a word of the line is offered to the spell manager: in right-to-left layout
// only words that begin in U+0600..U+06FF; longer than one character; start not negative;
// and the main dictionary or the custom list loaded.
bool WantsCheck(const std::wstring& word, int start, bool rightToLeft, bool listsLoaded);

// True when the main dictionary or the custom list of the manager is loaded.
bool ListsLoaded(const CSpellMgr& mgr);

// The marked box of a misspelt word whose first character is at (x, y) with the text
// extent (cx, cy): top y, bottom at the underline y + cy - cy / 10; right-to-left boxes
// end at x.
RECT ErrorRect(int x, int y, int cx, int cy, bool rightToLeft);

// The zigzag under a word: polyline segments of period 4 and depth 2 from x0 to at most
// x0 + w + 2 at height y, none where y + 2 reaches the client height.
struct Segment {
    int x1, y1, x2, y2;
    friend bool operator==(const Segment&, const Segment&) = default;
};
std::vector<Segment> Zigzag(int x0, int w, int y, int clientHeight);

// The word that ends before selEnd, walking back over white space and punctuation;
// nullopt when there is none.
struct LastWord {
    std::wstring word;
    int start = 0;
};
std::optional<LastWord> FindLastWord(std::wstring_view text, int selEnd);
// Caret after an auto-replacement: the old selection end moved by the change in length.
int CaretAfterReplace(int oldEnd, int wordLength, int replacementLength);

// Sentence n of the text (0-based): leading blanks (space, CR, LF; not tab) are skipped,
// a full stop, exclamation or question mark ends a sentence and stays in it. True with
// sentence n, or with the unterminated rest (possibly empty; start unchanged then) when
// exactly n ends were seen in a non-empty text.
bool GetSentence(std::wstring_view text, int n, int& start, std::wstring& sentence);

// The next misspelt word of a sentence from pos; the checker says whether a word is
// correct. True (wordStart -1) when the rest holds none; false with the word and its
// start.
using WordChecker = std::function<bool(const std::wstring& word)>;
bool FindNextError(std::wstring_view sentence, int pos, const WordChecker& correct, int& wordStart, std::wstring& word);

// The right-click menu of a misspelt word.
struct MenuEntry {
    enum Kind { kCommand, kSeparator, kSubMenu } kind = kCommand;
    int command = 0;
    std::wstring caption;
    bool enabled = true;
    std::vector<MenuEntry> items; // sub-menu entries
};
inline constexpr int kCmdFirstSuggestion = 32838;
inline constexpr int kCmdLastSuggestion = 32847;
inline constexpr int kCmdIgnore = 32858;
inline constexpr int kCmdAdd = 32860;
inline constexpr int kCmdSpelling = 32861;
inline constexpr int kCmdUndo = 57643;
inline constexpr int kCmdCut = 57635;
inline constexpr int kCmdCopy = 57634;
inline constexpr int kCmdPaste = 57637;
inline constexpr int kCmdSelectAll = 57642;
std::vector<MenuEntry> BuildMenu(const std::vector<std::wstring>& suggestions, bool canUndo, bool hasSelection,
                                 bool clipboardHasText);

// One level of undo as the system edit keeps it: the state before the last typing run
// or replacement; undoing swaps it with the current state, so Undo again redoes.
struct EditState {
    std::wstring text;
    long selStart = 0, selEnd = 0;
};
class EditUndo {
public:
    // A change is about to happen (before holds the text before it). A typing change
    // continues the current run; any other change starts a new record.
    void OnChange(const EditState& before, bool typing);
    // The caret moved other than by typing: the next typing starts a new run.
    void EndRun() { m_inRun = false; }
    bool CanUndo() const { return m_has; }
    // The state to restore; the current state becomes the record.
    std::optional<EditState> Undo(const EditState& current);
    void Clear() { m_has = false; m_inRun = false; }

private:
    EditState m_saved;
    bool m_has = false;
    bool m_inRun = false;
};

// Add Words of the replacement page: 0 when the pair may be added, else the string id
// of the refusal (7302, 7303, 7378 or 7379). The incorrect and correct texts are
// trimmed; the check turns auto-replace on for its length.
uint32_t CheckAddWords(CSpellMgr& mgr, const std::wstring& incorrect, const std::wstring& correct,
                       const std::vector<std::wstring>& listedWrong);

} // namespace SpellWalk
