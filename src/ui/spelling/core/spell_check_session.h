#pragma once
// The spelling dialog's walk without its window: sentences of the source text, the
// current misspelt word and its suggestions, the eight buttons, the user's edits of the
// sentence and the one level of undo. The window shows what the session holds and
// forwards its buttons and the sentence box's changes.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "spelling/spell_replace.h"

class CSpellMgr;

// An edit as the dialog works on it (the source control and the sentence box).
class ISpellTextBox {
public:
    virtual ~ISpellTextBox() = default;
    virtual std::wstring GetText() const = 0;
    virtual void GetSel(int& start, int& end) const = 0;
    // Selects and scrolls the caret into view.
    virtual void SetSel(int start, int end) = 0;
    // Replaces the selection as the user's undoable change (the box reports the change).
    virtual void ReplaceSel(const std::wstring& text) = 0;
    // Sets the whole text without a change report.
    virtual void SetText(const std::wstring& text) = 0;
};

class CSpellCheckSession {
public:
    enum Action : int32_t { kChange = 0, kChangeAll, kIgnoreAll, kSkip, kAdd, kAutoReplace, kNothing };
    enum EditState : int32_t { kIdle = 0, kDialogEdit = 1, kUserEdit = 2 };
    static constexpr int kIdOk = 1, kIdCancel = 2;

    struct Hooks {
        std::function<void(const std::wstring& text, uint32_t type)> message;
        std::function<void()> postSourceRecheck;
        // Runs the options sheet; true when it ended with OK and stored its values.
        std::function<bool()> runOptions;
        // The state changed (suggestions, buttons, caption).
        std::function<void()> changed;
    };

    CSpellCheckSession(CSpellMgr& mgr, ISpellTextBox* source, ISpellTextBox& box, Hooks hooks);
    ~CSpellCheckSession();

    // Disables Undo, resets the position and walks to the first misspelt word; false
    // when there is none (the completion message was shown and the result is IDOK).
    bool Start();

    void Skip();
    void IgnoreAll();
    void Add();
    void Change(); // also a double-click on a suggestion
    void ChangeAll();
    void AutoReplace();
    void Options();
    void Undo();
    // The sentence box reports a change (the user's or the dialog's own).
    void OnBoxChanged();

    // What the window shows.
    const std::vector<std::wstring>& Suggestions() const { return m_suggestions; }
    int SelectedSuggestion() const { return m_selected; }
    void SelectSuggestion(int index) { m_selected = index; }
    bool ActionsEnabled() const { return m_actionsEnabled; }
    bool ChangeEnabled() const { return m_changeEnabled; }
    bool UndoEnabled() const { return m_undoEnabled; }
    bool CancelIsClose() const { return m_close; }
    // 0 while running, else the result that ends the dialog.
    int Result() const { return m_result; }
    const std::wstring& CurrentWord() const { return m_word; }
    int WordStart() const { return m_wordStart; }
    int SentenceNumber() const { return m_sentenceNo; }
    int SentenceStart() const { return m_sentenceStart; }
    int SentenceLength() const { return m_sentenceLen; }
    int GetEditState() const { return m_editState; }
    const CSpellDictionaryReplace& ChangeAllList() const { return m_changeAll; }

private:
    struct UndoRecord {
        int32_t action = kNothing;
        int boxSelStart = 0, boxSelEnd = 0;
        int sentenceNo = 0, sentenceStart = 0, sentenceLen = 0, wordStart = -1;
        std::wstring word, boxText;
        int sourceSelStart = 0, sourceSelEnd = 0;
        std::wstring sourceText;
    };

    bool GetSentence(int n, int& start, std::wstring& text) const;
    bool FindNextError(const std::wstring& sentence, int pos);
    bool SearchFrom(std::wstring sentence, int pos);
    bool CheckSentences();
    void ContinueCheck(int pos);
    void FillSuggestions();
    void ShowWord();
    void WriteSentenceBack();
    void SaveUndoState(int32_t action);
    void AddChangeAllPair(const std::wstring& word, const std::wstring& replacement);
    void ChangeWord(int32_t action);
    void SetCancelToClose();
    void Notify();
    std::wstring TrimmedWord() const;

    CSpellMgr& m_mgr;
    ISpellTextBox* m_source;
    ISpellTextBox& m_box;
    Hooks m_hooks;
    std::vector<std::wstring> m_suggestions;
    int m_selected = -1;
    bool m_placeholder = false;
    bool m_actionsEnabled = true;
    bool m_changeEnabled = true;
    bool m_undoEnabled = false;
    bool m_close = false;
    int m_result = 0;
    int m_sentenceNo = 0;
    int m_sentenceStart = 0;
    int m_sentenceLen = 0;
    int m_wordStart = -1;
    std::wstring m_word;
    int32_t m_editState = kIdle;
    CSpellDictionaryReplace m_changeAll;
    UndoRecord m_undo;
};
