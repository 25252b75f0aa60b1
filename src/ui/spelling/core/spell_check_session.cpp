/*
 * Walks a source text sentence by sentence, stops at a misspelt word that no Change All pair
 * covers, and applies the user's choice before walking on. Start has to run first; it loads a
 * sentence into the box through CheckSentences and SearchFrom, and the word actions and Undo later
 * resume through ContinueCheck. Edits are made in the box and copied to the source by
 * WriteSentenceBack, with m_sentenceStart and m_sentenceLen naming the span to overwrite.
 * m_editState tells the dialog's own box changes from the user's. Once m_result is set, the word
 * actions and Undo do nothing.
 */
#include "ui/spelling/core/spell_check_session.h"

#include <algorithm>

#include "core/res_string.h"
#include "core/text_util.h"
#include "spelling/spell_mgr.h"
#include "spelling/spell_util.h"
#include "ui/spelling/core/spell_walk.h"

namespace {

constexpr uint32_t kSessionIconError = 0x10;
constexpr uint32_t kSessionIconInformation = 0x40;

// Cuts a source offset to 0..size. The long long argument keeps start plus length from overflowing
// int; in a 10-character text, 8 + 5 gives 10.
int ClampToText(long long i, size_t size)
{
    if (i < 0)
        return 0;
    return int(std::min<long long>(i, (long long)size));
}

} // namespace

CSpellCheckSession::CSpellCheckSession(CSpellMgr& mgr, ISpellTextBox* source, ISpellTextBox& box, Hooks hooks)
    : m_mgr(mgr), m_source(source), m_box(box), m_hooks(std::move(hooks))
{
    m_changeAll.m_memoryOnly = true;
}

// Uses the manager, which must therefore outlive the session. Change All pairs end here; ignored
// words stay only when the options say they persist.
CSpellCheckSession::~CSpellCheckSession()
{
    m_changeAll.m_pairs.clear();
    m_changeAll.m_changed = false;
    if (!m_mgr.m_options.GetIgnoredPersist())
        m_mgr.m_ignoreList.m_words.clear();
}

void CSpellCheckSession::Notify()
{
    if (m_hooks.changed)
        m_hooks.changed();
}

std::wstring CSpellCheckSession::TrimmedWord() const { return GlobalUtil::Trim(m_word); }

bool CSpellCheckSession::Start()
{
    m_undoEnabled = false;
    m_sentenceNo = 0;
    m_sentenceStart = 0;
    if (CheckSentences()) {
        Notify();
        return true;
    }
    if (m_hooks.message)
        m_hooks.message(LoadResString(7323), kSessionIconInformation);
    m_result = kIdOk;
    Notify();
    return false;
}

bool CSpellCheckSession::GetSentence(int n, int& start, std::wstring& text) const
{
    text.clear();
    if (!m_source)
        return false;
    // The source is read afresh on each call, so offsets follow replacements that changed its
    // length.
    return SpellWalk::GetSentence(m_source->GetText(), n, start, text);
}

// True means no misspelt word is left from pos on; on false, m_wordStart and m_word name the one
// found.
bool CSpellCheckSession::FindNextError(const std::wstring& sentence, int pos)
{
    auto correct = [this](const std::wstring& w) {
        // The list is thrown away here; FillSuggestions repeats the lookup for the word that is
        // shown.
        std::vector<std::wstring> list;
        bool replaced = false;
        return m_mgr.CheckWord(SpellUtil::TrimToWord(w), list, false, replaced);
    };
    return SpellWalk::FindNextError(sentence, pos, correct, m_wordStart, m_word);
}

// Searches the sentence from pos: Change All words are replaced on the way; the first
// other misspelt word is shown (true).
bool CSpellCheckSession::SearchFrom(std::wstring sentence, int pos)
{
    while (!FindNextError(sentence, pos)) {
        // SetText sends no change report, so loading a sentence does not count as typing. A
        // sentence without errors never gets here and leaves the box as it was.
        m_box.SetText(sentence);
        m_sentenceLen = int(sentence.size());
        const std::wstring replacement = m_changeAll.GetReplacement(m_word);
        if (!replacement.empty()) {
            const int32_t kept = m_editState;
            // The box reports a change from inside ReplaceSel; this state keeps OnBoxChanged from
            // taking it for a user edit.
            m_editState = kDialogEdit;
            m_box.SetSel(m_wordStart, m_wordStart + int(m_word.size()));
            m_box.ReplaceSel(replacement);
            m_editState = kept;
            sentence = m_box.GetText();
            WriteSentenceBack();
            pos = m_wordStart + int(replacement.size()) + 1;
            continue;
        }
        FillSuggestions();
        ShowWord();
        return true;
    }
    return false;
}

bool CSpellCheckSession::CheckSentences()
{
    std::wstring sentence;
    // Each pass fetches one sentence more; a text has at most as many as characters + 1.
    while (GetSentence(m_sentenceNo, m_sentenceStart, sentence)) {
        const bool shown = SearchFrom(sentence, 0);
        // Counted before the stop, so the number names the sentence to fetch next and
        // ContinueCheck does not fetch the shown one again.
        ++m_sentenceNo;
        if (shown)
            return true;
    }
    return false;
}

// Finishes the sentence in the box, then fetches further ones. When both run out, the message is
// shown while m_result is still 0, and only then is the result set.
void CSpellCheckSession::ContinueCheck(int pos)
{
    if (SearchFrom(m_box.GetText(), pos)) {
        Notify();
        return;
    }
    if (CheckSentences()) {
        Notify();
        return;
    }
    if (m_hooks.message)
        m_hooks.message(LoadResString(7323), kSessionIconInformation);
    m_result = kIdOk;
    Notify();
}

void CSpellCheckSession::FillSuggestions()
{
    std::vector<std::wstring> list;
    bool replaced = false;
    m_mgr.CheckWord(SpellUtil::TrimToWord(m_word), list, true, replaced);
    m_placeholder = list.empty();
    // Gives the window a line to show; m_placeholder makes ChangeWord refuse it as a replacement.
    if (m_placeholder)
        list.push_back(LoadResString(7326));
    m_suggestions = std::move(list);
    m_selected = 0;
}

void CSpellCheckSession::ShowWord()
{
    m_box.SetSel(m_wordStart, m_wordStart + int(m_word.size()));
}

// Overwrites the sentence's old span in the source with the box text. Storing the new length lets
// the call be repeated, as happens when a reported change has already written back: "Hello wrld."
// (11) becomes "Hello world.", m_sentenceLen turns 12, and a second call replaces those 12
// characters with the same text.
void CSpellCheckSession::WriteSentenceBack()
{
    if (!m_source)
        return;
    const std::wstring text = m_source->GetText();
    const int start = ClampToText(m_sentenceStart, text.size());
    const int end = ClampToText((long long)start + m_sentenceLen, text.size());
    const std::wstring sentence = m_box.GetText();
    m_source->SetSel(start, end);
    m_source->ReplaceSel(sentence);
    m_sentenceLen = int(sentence.size());
}

// Must run before the box or the source is touched, since it copies both. There is a single
// record, so a new action overwrites the previous one.
void CSpellCheckSession::SaveUndoState(int32_t action)
{
    m_undo.action = action;
    m_box.GetSel(m_undo.boxSelStart, m_undo.boxSelEnd);
    m_undo.boxText = m_box.GetText();
    m_undo.sentenceNo = m_sentenceNo;
    m_undo.sentenceStart = m_sentenceStart;
    m_undo.sentenceLen = m_sentenceLen;
    m_undo.wordStart = m_wordStart;
    m_undo.word = m_word;
    if (m_source) {
        m_source->GetSel(m_undo.sourceSelStart, m_undo.sourceSelEnd);
        m_undo.sourceText = m_source->GetText();
    }
    m_undoEnabled = true;
}

void CSpellCheckSession::AddChangeAllPair(const std::wstring& word, const std::wstring& replacement)
{
    CSpellWordPair pair(word, replacement);
    pair.Normalize();
    if (!pair.m_wrong.empty())
        m_changeAll.AddPair(pair);
}

void CSpellCheckSession::SetCancelToClose() { m_close = true; }

void CSpellCheckSession::Skip()
{
    if (m_result)
        return;
    SaveUndoState(kSkip);
    SetCancelToClose();
    // Resumes past the word and the character after it: in "The dgo ran!" the word at 4 has 3
    // letters, so the check goes on at 8, at "ran".
    ContinueCheck(m_wordStart + int(m_word.size()) + 1);
}

void CSpellCheckSession::IgnoreAll()
{
    if (m_result)
        return;
    SaveUndoState(kIgnoreAll);
    // Inserted before the walk goes on, so later occurrences pass. Undo erases the same trimmed
    // form.
    m_mgr.m_ignoreList.m_words.insert(TrimmedWord());
    SetCancelToClose();
    if (m_hooks.postSourceRecheck)
        m_hooks.postSourceRecheck();
    ContinueCheck(m_wordStart + int(m_word.size()) + 1);
}

void CSpellCheckSession::Add()
{
    if (m_result)
        return;
    SaveUndoState(kAdd);
    m_mgr.m_userList.AddWord(TrimmedWord());
    ContinueCheck(m_wordStart + int(m_word.size()) + 1);
}

void CSpellCheckSession::Change()
{
    if (m_result)
        return;
    // After typing, the listed suggestions may no longer fit the box, so none is applied and the
    // whole sentence is checked again.
    if (m_editState == kUserEdit) {
        m_editState = kIdle;
        m_actionsEnabled = true;
        m_changeEnabled = true;
        m_wordStart = 0;
        ContinueCheck(0);
        return;
    }
    ChangeWord(kChange);
}

void CSpellCheckSession::ChangeAll()
{
    if (!m_result)
        ChangeWord(kChangeAll);
}

void CSpellCheckSession::AutoReplace()
{
    if (!m_result)
        ChangeWord(kAutoReplace);
}

void CSpellCheckSession::ChangeWord(int32_t action)
{
    // SelectSuggestion stores any index, -1 included, so the range is checked here. Both refusals
    // return before the lists, the texts or the undo record change.
    if (m_selected < 0 || size_t(m_selected) >= m_suggestions.size()) {
        if (m_hooks.message)
            m_hooks.message(LoadResString(7324), kSessionIconError);
        return;
    }
    if (m_placeholder) {
        if (m_hooks.message)
            m_hooks.message(LoadResString(7326), kSessionIconInformation);
        return;
    }
    const std::wstring replacement = m_suggestions[size_t(m_selected)];
    m_editState = kDialogEdit;
    // Change All and auto-replace both enter the pair for this session; only auto-replace also
    // adds it to the manager's replace list below.
    if (action != kChange)
        AddChangeAllPair(m_word, replacement);
    SaveUndoState(action);
    m_box.SetSel(m_wordStart, m_wordStart + int(m_word.size()));
    m_box.ReplaceSel(replacement);
    if (action == kAutoReplace) {
        CSpellWordPair pair(m_word, replacement);
        pair.Normalize();
        if (!pair.m_wrong.empty())
            m_mgr.m_replaceList.AddPair(pair);
    }
    WriteSentenceBack();
    SetCancelToClose();
    m_editState = kIdle;
    ContinueCheck(m_wordStart + int(replacement.size()) + 1);
}

void CSpellCheckSession::Options()
{
    if (!m_hooks.runOptions)
        return;
    if (m_hooks.runOptions())
        m_mgr.m_options.SaveOptions(std::wstring_view());
    m_mgr.m_knownGood.m_words.clear();
    Notify();
}

void CSpellCheckSession::Undo()
{
    if (!m_undoEnabled || m_result)
        return;
    m_editState = kDialogEdit;
    // Silent, so the restored sentence is not written into the source while the position members
    // still belong to a later one.
    m_box.SetText(m_undo.boxText);
    m_box.SetSel(m_undo.boxSelStart, m_undo.boxSelEnd);
    m_sentenceNo = m_undo.sentenceNo;
    m_sentenceStart = m_undo.sentenceStart;
    m_sentenceLen = m_undo.sentenceLen;
    m_wordStart = m_undo.wordStart;
    m_word = m_undo.word;
    if (m_source) {
        m_source->SetText(m_undo.sourceText);
        m_source->SetSel(m_undo.sourceSelStart, m_undo.sourceSelEnd);
    }
    // Taken after m_word is restored; until then it would be the word the walk had moved on to.
    const std::wstring trimmed = TrimmedWord();
    // The pair has to go before ContinueCheck: left behind, it would replace the word again at
    // once instead of offering it.
    switch (m_undo.action) {
    case kChangeAll:
        m_changeAll.RemovePair(m_word);
        break;
    case kIgnoreAll:
    case kSkip:
        m_mgr.m_ignoreList.m_words.erase(trimmed);
        break;
    case kAdd:
        m_mgr.m_userList.m_words.erase(trimmed);
        break;
    case kAutoReplace:
        m_mgr.m_replaceList.RemovePair(m_word);
        m_changeAll.RemovePair(m_word);
        break;
    default:
        break;
    }
    m_undoEnabled = false;
    m_editState = kIdle;
    ContinueCheck(m_wordStart);
}

// A change counts as the user's only while idle. It is written back in either case, so the source
// follows each reported change.
void CSpellCheckSession::OnBoxChanged()
{
    if (m_editState == kIdle) {
        m_editState = kUserEdit;
        m_actionsEnabled = false;
        m_changeEnabled = true;
    }
    WriteSentenceBack();
    SetCancelToClose();
    Notify();
}
