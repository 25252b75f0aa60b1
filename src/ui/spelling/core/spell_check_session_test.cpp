/*
 * Drives the session through its public calls against in-memory edits and a ten-word dictionary.
 * SessionRig wires the parts: source holds the full text, box the current sentence, and the box's
 * change callback leads back into OnBoxChanged as the window would forward it. A typical test
 * picks a suggestion or types, calls an action, then compares source text, box selection, result
 * and messages. Because the walk goes on inside each action, the checks after it already see the
 * next misspelt word.
 */
#include "ui/spelling/core/spell_check_session.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "spelling/spell_mgr.h"
#include "spelling/spell_test_util.h"

namespace {

// An edit: ReplaceSel reports the change as the system edit does; SetText does not.
class SessionFakeBox : public ISpellTextBox {
public:
    std::wstring text;
    int selStart = 0, selEnd = 0;
    std::function<void()> onChange;

    std::wstring GetText() const override { return text; }
    void GetSel(int& s, int& e) const override { s = selStart; e = selEnd; }
    // Clamps so that 0 <= selStart <= selEnd <= text size, which ReplaceSel and Selected rely on
    // for their unsigned casts.
    void SetSel(int s, int e) override
    {
        selStart = std::clamp(s, 0, int(text.size()));
        selEnd = std::clamp(e, selStart, int(text.size()));
    }
    void ReplaceSel(const std::wstring& t) override
    {
        text.replace(size_t(selStart), size_t(selEnd - selStart), t);
        // The caret moves behind the new text before the report, so the callback sees a finished
        // edit.
        selStart = selEnd = selStart + int(t.size());
        if (onChange)
            onChange();
    }
    // Must stay silent: the session loads sentences while idle, and a report would turn that into
    // a user edit.
    void SetText(const std::wstring& t) override
    {
        text = t;
        selStart = selEnd = 0;
    }
    // The user types over the box's selection.
    void UserTypes(const std::wstring& t) { ReplaceSel(t); }
};

// The session is declared last and so destroyed first, while the manager and boxes it refers to
// still exist.
struct SessionRig {
    spelltest::InstallDir install;
    spelltest::ScopedStrings strings{{{7323, L"The spelling check is complete."},
                                      {7324, L"You must select a suggestion from the list provided."},
                                      {7326, L"No suggestions"}}};
    CSpellMgr mgr;
    SessionFakeBox source, box;
    std::vector<std::wstring> messages;
    int rechecks = 0;
    std::unique_ptr<CSpellCheckSession> session;

    explicit SessionRig(const std::wstring& text)
    {
        install.AddDictionary("en_US", "the\ncat\nsat\non\nmat\ndog\nran\nhello\nworld\nsee\n");
        mgr.InitEngine(install.Root(), install.dir().File("data"), install.User(), L"en-US");
        // Without persistence, the session's destructor clears the ignored words, which a test
        // below checks.
        mgr.m_options.SetIgnoredPersist(0);
        source.text = text;
        CSpellCheckSession::Hooks hooks;
        hooks.message = [this](const std::wstring& t, uint32_t) { messages.push_back(t); };
        hooks.postSourceRecheck = [this] { ++rechecks; };
        session = std::make_unique<CSpellCheckSession>(mgr, &source, box, hooks);
        // Set after the session exists, since the callback dereferences it. The source gets no
        // callback, so write-backs raise no further report.
        box.onChange = [this] { session->OnBoxChanged(); };
    }
    // The text under the box's selection, which is how the session marks the current word.
    std::wstring Selected() const
    {
        return box.text.substr(size_t(box.selStart), size_t(box.selEnd - box.selStart));
    }
};

} // namespace

TEST(SpellCheckSession, WalksSentencesAndEnds)
{
    SessionRig r(L"The cat sat. The dgo ran!  See teh mat");
    ASSERT_TRUE(r.session->Start());
    EXPECT_EQ(r.box.text, L"The dgo ran!");
    EXPECT_EQ(r.Selected(), L"dgo");
    EXPECT_EQ(r.session->SentenceNumber(), 2); // names the following sentence
    // "The cat sat." takes 0 to 11 and the space 12, so the second sentence starts at 13.
    EXPECT_EQ(r.session->SentenceStart(), 13);
    EXPECT_FALSE(r.session->UndoEnabled());
    EXPECT_FALSE(r.session->CancelIsClose());
    r.session->Skip();
    EXPECT_EQ(r.box.text, L"See teh mat"); // the unterminated rest is a sentence
    EXPECT_EQ(r.Selected(), L"teh");
    EXPECT_TRUE(r.session->CancelIsClose());
    r.session->Skip();
    EXPECT_EQ(r.session->Result(), CSpellCheckSession::kIdOk);
    EXPECT_EQ(r.messages, std::vector<std::wstring>{L"The spelling check is complete."});
}

TEST(SpellCheckSession, NothingMisspeltEndsBeforeShowing)
{
    // Empty and blank texts end like a correct one, with a single completion message.
    for (const wchar_t* text : {L"The cat sat.", L"", L"   "}) {
        SessionRig r(text);
        EXPECT_FALSE(r.session->Start());
        EXPECT_EQ(r.session->Result(), CSpellCheckSession::kIdOk);
        EXPECT_EQ(r.messages.size(), 1u);
    }
    // Without a dictionary every word is correct.
    CSpellMgr none;
    SessionFakeBox source, box;
    source.text = L"zzz qqq.";
    // Empty hooks are allowed; the session tests each before calling it.
    CSpellCheckSession bare(none, &source, box, {});
    EXPECT_FALSE(bare.Start());
    // Without a source every sentence fails.
    CSpellCheckSession sourceless(none, nullptr, box, {});
    EXPECT_FALSE(sourceless.Start());
}

TEST(SpellCheckSession, ChangeWritesBackAndUndoRestores)
{
    SessionRig r(L"Hello wrld. The dgo.");
    ASSERT_TRUE(r.session->Start());
    ASSERT_EQ(r.Selected(), L"wrld");
    auto& s = r.session->Suggestions();
    // Searched by value, so the test does not depend on the order of the suggestions.
    auto it = std::find(s.begin(), s.end(), L"world");
    ASSERT_NE(it, s.end());
    r.session->SelectSuggestion(int(it - s.begin()));
    r.session->Change();
    EXPECT_EQ(r.source.text, L"Hello world. The dgo.");
    EXPECT_EQ(r.Selected(), L"dgo");
    EXPECT_TRUE(r.session->UndoEnabled());
    EXPECT_EQ(r.session->GetEditState(), CSpellCheckSession::kIdle);
    // By now the box holds the second sentence, so Undo has to bring back the sentence and its
    // position as well as the text.
    r.session->Undo();
    EXPECT_EQ(r.source.text, L"Hello wrld. The dgo.");
    EXPECT_EQ(r.Selected(), L"wrld"); // offered again
    EXPECT_FALSE(r.session->UndoEnabled());
}

TEST(SpellCheckSession, ChangeAllReplacesLaterOccurrences)
{
    SessionRig r(L"teh cat. The dgo sat on Teh mat. teh end");
    // The dictionary lacks "end", which would otherwise stop the walk in the last sentence.
    r.mgr.m_userList.AddWord(L"end");
    ASSERT_TRUE(r.session->Start());
    ASSERT_EQ(r.Selected(), L"teh");
    r.session->SelectSuggestion(0);
    ASSERT_EQ(r.session->Suggestions()[0], L"the");
    r.session->ChangeAll();
    EXPECT_EQ(r.Selected(), L"dgo");
    // Covers both routes to a silent replacement. "Teh" at 15 lies in the rest of the shown
    // sentence, and the check goes on at 15 + 3 + 1 = 19; the last "teh" is in a sentence fetched
    // afterwards.
    r.session->Skip();
    // Later occurrences were replaced without a stop (a capital carried over).
    EXPECT_EQ(r.session->Result(), CSpellCheckSession::kIdOk);
    EXPECT_EQ(r.source.text, L"the cat. The dgo sat on The mat. the end");
    EXPECT_TRUE(r.mgr.m_replaceList.GetReplacement(L"teh").empty()); // memory-only list
}

TEST(SpellCheckSession, AutoReplaceAddsThePairAndUndoRemovesIt)
{
    SessionRig r(L"teh cat.");
    ASSERT_TRUE(r.session->Start());
    r.session->SelectSuggestion(0);
    r.session->AutoReplace();
    EXPECT_EQ(r.mgr.m_replaceList.GetReplacement(L"teh"), L"the");
    EXPECT_TRUE(r.mgr.m_replaceList.m_changed);
    EXPECT_EQ(r.session->Result(), CSpellCheckSession::kIdOk);

    // A second misspelt word keeps this session running; the one above has its result, and Undo
    // would return at once.
    SessionRig u(L"teh cat. Dgo.");
    ASSERT_TRUE(u.session->Start());
    u.session->SelectSuggestion(0);
    u.session->AutoReplace();
    ASSERT_EQ(u.Selected(), L"Dgo");
    u.session->Undo();
    EXPECT_TRUE(u.mgr.m_replaceList.GetReplacement(L"teh").empty());
    // Auto-replace fills two lists, and Undo has to empty both for "teh" to be offered again.
    EXPECT_TRUE(u.session->ChangeAllList().m_pairs.empty());
    EXPECT_EQ(u.source.text, L"teh cat. Dgo.");
}

TEST(SpellCheckSession, IgnoreAddAndTheirUndo)
{
    SessionRig r(L"Zork cat. Zork dog. Blorp.");
    ASSERT_TRUE(r.session->Start());
    r.session->IgnoreAll();
    EXPECT_EQ(r.rechecks, 1);
    EXPECT_EQ(r.Selected(), L"Blorp"); // the second Zork is ignored
    r.session->Undo();
    EXPECT_EQ(r.Selected(), L"Zork");
    EXPECT_FALSE(r.mgr.m_ignoreList.Contains(L"Zork"));
    r.session->Add();
    EXPECT_TRUE(r.mgr.m_userList.Contains(L"Zork"));
    EXPECT_EQ(r.Selected(), L"Blorp");
    r.session->Undo();
    EXPECT_FALSE(r.mgr.m_userList.Contains(L"Zork"));
    EXPECT_TRUE(r.mgr.m_userList.m_changed); // still written at exit
    r.session->IgnoreAll();
    EXPECT_TRUE(r.mgr.m_ignoreList.Contains(L"Blorp"));
    // Only the session is destroyed; the manager lives on, so its list can still be inspected.
    r.session.reset(); // closing forgets the ignored words unless they persist
    EXPECT_FALSE(r.mgr.m_ignoreList.Contains(L"Blorp"));

    // Needs a fresh rig: IgnoreAll has already turned Cancel into Close in the first one, and Undo
    // does not turn it back.
    SessionRig a(L"Zork cat. Blorp.");
    ASSERT_TRUE(a.session->Start());
    a.session->Add();
    EXPECT_FALSE(a.session->CancelIsClose()); // Add leaves the caption
    EXPECT_EQ(a.rechecks, 0);
}

TEST(SpellCheckSession, UserEditDisablesActionsUntilChange)
{
    SessionRig r(L"The dgo sat. Hello wrld.");
    ASSERT_TRUE(r.session->Start());
    ASSERT_EQ(r.Selected(), L"dgo");
    // Types over the selected "dgo". The report arrives while the session is idle, so it counts as
    // a user edit.
    r.box.UserTypes(L"dog");
    EXPECT_EQ(r.session->GetEditState(), CSpellCheckSession::kUserEdit);
    EXPECT_FALSE(r.session->ActionsEnabled());
    EXPECT_TRUE(r.session->ChangeEnabled());
    EXPECT_TRUE(r.session->CancelIsClose());
    EXPECT_EQ(r.source.text, L"The dog sat. Hello wrld."); // written back at once
    r.session->Change(); // checks the edited sentence again from its start
    EXPECT_TRUE(r.session->ActionsEnabled());
    EXPECT_EQ(r.Selected(), L"wrld");
}

TEST(SpellCheckSession, ChangeRefusals)
{
    SessionRig r(L"Qzxv.");
    ASSERT_TRUE(r.session->Start());
    ASSERT_EQ(r.session->Suggestions(), std::vector<std::wstring>{L"No suggestions"});
    // Index 0 is preselected but holds the placeholder, so this gives the "No suggestions"
    // message. The -1 below fails the range check, which comes first, and gives the other one.
    r.session->Change();
    r.session->SelectSuggestion(-1);
    r.session->ChangeAll();
    EXPECT_EQ(r.messages, (std::vector<std::wstring>{L"No suggestions",
                                                     L"You must select a suggestion from the list provided."}));
    EXPECT_EQ(r.source.text, L"Qzxv.");
    // A refused change leaves no undo record behind.
    EXPECT_FALSE(r.session->UndoEnabled());
}

TEST(SpellCheckSession, LongerReplacementIsNotCheckedAgain)
{
    SessionRig r(L"Teh cat.");
    r.mgr.m_replaceList.m_pairs.clear();
    ASSERT_TRUE(r.session->Start());
    // A replacement holding a misspelt part is not checked again.
    r.session->SelectSuggestion(0);
    // The session has no setter for its list, so the entry is overwritten in place to get a
    // replacement with a misspelt part.
    const_cast<std::vector<std::wstring>&>(r.session->Suggestions())[0] = L"the zzq";
    r.session->Change();
    // "the zzq" has 7 characters, so the check resumes at 0 + 7 + 1 = 8, at "cat", and "zzq" is
    // passed over.
    EXPECT_EQ(r.source.text, L"the zzq cat.");
    EXPECT_EQ(r.session->Result(), CSpellCheckSession::kIdOk);
}
