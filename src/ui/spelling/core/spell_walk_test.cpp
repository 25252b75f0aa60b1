/*
 * Checks the text walks, mark geometry, menu, undo and Add Words rules with tables of inputs and
 * expected results, and the sheet values by a round trip through a real manager and its files.
 * Tests that need a manager build a WalkMgr, which sets up an install directory with a small
 * dictionary. The last test compares the line walk plus the manager with the hunspell program, and
 * is skipped where that program or its US English dictionary is not installed.
 */
#include "ui/spelling/core/spell_walk.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>

#include "core/file_util.h"
#include "platform/win32/unicode.h"
#include "spelling/spell_mgr.h"
#include "spelling/spell_test_util.h"
#include "ui/spelling/core/spell_sheet_values.h"

namespace {

// "teh" and "wrd" must stay out of this list: the Add Words cases rely on them being unknown, and
// with "wrd" listed the accepted case would return 7379 instead of 0.
const char* kWalkWords = "the\nhello\nword\ncat\nsat\non\nmat\ndon\nabc123\n";

// install is declared before mgr and so is destroyed after it, which keeps the directory object
// alive for as long as the manager exists.
struct WalkMgr {
    spelltest::InstallDir install;
    CSpellMgr mgr;
    WalkMgr()
    {
        // Added before InitEngine, which is then pointed at the install root holding it.
        install.AddDictionary("en_US", kWalkWords);
        mgr.InitEngine(install.Root(), install.dir().File("data"), install.User(), L"en-US");
    }
};

// Joins word and start into one string, such as "stop@6", so that a single comparison covers both
// and a failure prints readably.
std::vector<std::wstring> WordsOf(const std::vector<SpellWalk::LineWord>& words)
{
    std::vector<std::wstring> out;
    for (auto& w : words)
        out.push_back(w.word + L"@" + std::to_wstring(w.start));
    return out;
}

} // namespace

TEST(SpellWalk, LineWords)
{
    // A caret of -1 equals no word end, so those rows leave nothing out. In "don't stop" the
    // apostrophe at 3 and the space at 5 are breaks, which gives starts 0, 4 and 6. The start 5 in
    // "one\r\ntwo" is the first character after CR LF.
    struct {
        const wchar_t* text;
        int lineStart, caret;
        bool afterWordOnly;
        std::vector<std::wstring> words;
    } cases[] = {
        {L"don't stop", 0, -1, false, {L"don@0", L"t@4", L"stop@6"}},
        {L"abc123 x", 0, -1, false, {L"abc123@0", L"x@7"}},
        {L"one\r\ntwo", 0, -1, false, {L"one@0"}},
        {L"one\r\ntwo", 5, -1, false, {L"two@5"}},
        {L"typing wor", 0, 10, true, {L"typing@0"}},          // word at the caret waits
        {L"typing wor", 0, 10, false, {L"typing@0", L"wor@7"}},
        {L"typing wor.", 0, 11, true, {L"typing@0", L"wor@7"}}, // caret after the full stop
        {L"  ,,", 0, -1, false, {}},
        {L"x", 5, 0, false, {}},      // line start past the text
        {L"x", -3, 0, false, {}},
        {L"\x0645\x0631\x062D\x0628\x0627 ok", 0, -1, false, {L"\x0645\x0631\x062D\x0628\x0627@0", L"ok@6"}},
    };
    for (auto& c : cases) {
        std::wstring_view text(c.text);
        EXPECT_EQ(WordsOf(SpellWalk::LineWords(text, c.lineStart, c.caret, c.afterWordOnly)), c.words) << c.text;
    }
    // The length is given because a view built from the bare pointer would end at the NUL, and the
    // walk would never meet it. Nothing after the NUL belongs to the line.
    EXPECT_EQ(WordsOf(SpellWalk::LineWords(std::wstring_view(L"a\0b c", 5), 0, -1, false)),
              std::vector<std::wstring>{L"a@0"});
}

TEST(SpellWalk, WantsCheckAndGeometry)
{
    EXPECT_FALSE(SpellWalk::WantsCheck(L"a", 0, false, true)); // one letter never
    EXPECT_TRUE(SpellWalk::WantsCheck(L"ab", 0, false, true));
    EXPECT_FALSE(SpellWalk::WantsCheck(L"ab", 0, false, false)); // no lists loaded
    EXPECT_FALSE(SpellWalk::WantsCheck(L"ab", -1, false, true));
    EXPECT_FALSE(SpellWalk::WantsCheck(L"ab", 0, true, true)); // right to left: Arabic only
    EXPECT_TRUE(SpellWalk::WantsCheck(L"\x0645\x0631", 0, true, true));
    // U+0700 lies just above the accepted range, and the U+0631 behind it does not help, since the
    // first character decides.
    EXPECT_FALSE(SpellWalk::WantsCheck(L"\x0700\x0631", 0, true, true));

    // A text 16 pixels high is underlined 15 below the top of its cell.
    RECT r = SpellWalk::ErrorRect(10, 4, 30, 16, false);
    // The bottom is 4 + 16 - 16 / 10 = 19.
    EXPECT_EQ((std::array<long, 4>{r.left, r.top, r.right, r.bottom}), (std::array<long, 4>{10, 4, 40, 19}));
    r = SpellWalk::ErrorRect(100, 4, 30, 16, true);
    // Right to left, x is the right edge: the box runs from 100 - 30 = 70 to 100, with the same
    // top and bottom as before.
    EXPECT_EQ((std::array<long, 4>{r.left, r.top, r.right, r.bottom}), (std::array<long, 4>{70, 4, 100, 19}));

    // Period 4, depth 2, up to 2 pixels past the word.
    auto z = SpellWalk::Zigzag(10, 6, 20, 100);
    // The limit is 10 + 6 = 16. Teeth start at 10 and 14, two segments each; the next start, 18,
    // is past the limit.
    std::vector<SpellWalk::Segment> expect = {
        {10, 20, 12, 22}, {12, 22, 14, 20}, {14, 20, 16, 22}, {16, 22, 18, 20}};
    EXPECT_EQ(z, expect);
    EXPECT_EQ(SpellWalk::Zigzag(10, 1, 20, 100).size(), 0u); // x0 + 2 > x0 + w
    EXPECT_EQ(SpellWalk::Zigzag(10, 8, 20, 22).size(), 0u);  // no room below
    // One pixel higher than the row above, 19 + 2 = 21 is below the client height of 22, so the
    // teeth at 10 and 14 appear.
    EXPECT_EQ(SpellWalk::Zigzag(10, 8, 19, 22).size(), 4u);
    EXPECT_TRUE(SpellWalk::Zigzag(10, -5, 20, 100).empty());
}

TEST(SpellWalk, LastWordAndCaret)
{
    // selEnd counts characters, so in "teh, " the value 5 stands behind the space; the walk passes
    // the space and the comma before it collects the word. A text of breaks alone runs down to the
    // beginning and gives no word.
    struct {
        const wchar_t* text;
        int selEnd;
        const wchar_t* word; // null: none
        int start;
    } cases[] = {
        {L"I saw teh ", 10, L"teh", 6},
        {L"I saw teh", 9, L"teh", 6},
        {L"teh, ", 5, L"teh", 0},
        {L"teh", 99, L"teh", 0}, // past the end: clamped
        {L" ,. ", 4, nullptr, 0},
        {L"", 0, nullptr, 0},
        {L"x", -4, nullptr, 0},
    };
    for (auto& c : cases) {
        auto w = SpellWalk::FindLastWord(c.text, c.selEnd);
        if (!c.word) {
            EXPECT_FALSE(w) << c.text;
            continue;
        }
        // Stops the test on a missing word, since reading through an empty optional below would be
        // undefined.
        ASSERT_TRUE(w) << c.text;
        EXPECT_EQ(w->word, c.word);
        EXPECT_EQ(w->start, c.start);
    }
    // "teh " with the caret after the space, replaced by "the": caret stays one after.
    EXPECT_EQ(SpellWalk::CaretAfterReplace(10, 3, 3), 10);
    // The caret moves by the change in length: 10 - 3 + 7 = 14.
    EXPECT_EQ(SpellWalk::CaretAfterReplace(10, 3, 7), 14);
}

TEST(SpellWalk, Sentences)
{
    // A start of -7 in the table means that the function left start alone. With n = 4 only three
    // ends exist, so the result is false, yet start is 10 from "Three?". The blank text counts as
    // an unterminated empty sentence 0, while the empty text has none. The full stop in 3.14 ends
    // a sentence like any other, so the next one starts at 8.
    struct {
        const wchar_t* text;
        int n;
        bool ok;
        const wchar_t* sentence;
        int start;
    } cases[] = {
        {L"One. Two! Three?", 0, true, L"One.", 0},
        {L"One. Two! Three?", 1, true, L"Two!", 5},
        {L"One. Two! Three?", 2, true, L"Three?", 10},
        {L"One. Two! Three?", 3, true, L"", 10}, // exactly n ends, non-empty text: empty rest
        {L"One. Two! Three?", 4, false, L"", 10},
        {L"One. no end", 1, true, L"no end", 5},
        {L"Pi is 3.14 ok.", 0, true, L"Pi is 3.", 0},
        {L"Pi is 3.14 ok.", 1, true, L"14 ok.", 8},
        {L"A.\r\n \tB.", 1, true, L"\tB.", 5}, // a tab belongs to the sentence
        {L"", 0, false, L"", -7},
        {L"   ", 0, true, L"", -7},
        {L"x", -1, false, L"", -7},
    };
    for (auto& c : cases) {
        // Values no case could produce by itself: -7 shows whether start was written, and "junk"
        // shows that the sentence is cleared even when n is negative.
        int start = -7;
        std::wstring s = L"junk";
        EXPECT_EQ(SpellWalk::GetSentence(c.text, c.n, start, s), c.ok) << c.text << " " << c.n;
        EXPECT_EQ(s, c.sentence) << c.text << " " << c.n;
        EXPECT_EQ(start, c.start) << c.text << " " << c.n;
    }
}

TEST(SpellWalk, FindNextError)
{
    // Stands in for the manager, so the walk is tested without a dictionary.
    std::set<std::wstring> good = {L"the", L"cat", L"sat"};
    auto correct = [&](const std::wstring& w) { return good.count(w) != 0; };
    int start = 5;
    std::wstring word;
    EXPECT_FALSE(SpellWalk::FindNextError(L"the cat zat.", 0, correct, start, word));
    EXPECT_EQ(word, L"zat");
    EXPECT_EQ(start, 8);
    EXPECT_FALSE(SpellWalk::FindNextError(L"the cat zat.", 9, correct, start, word)); // "at" from inside
    EXPECT_EQ(word, L"at");
    EXPECT_EQ(start, 9);
    // Position 7 is the space before "zat"; a break with nothing collected is passed over.
    EXPECT_FALSE(SpellWalk::FindNextError(L"the cat zat.", 7, correct, start, word));
    EXPECT_TRUE(SpellWalk::FindNextError(L"the cat", 8, correct, start, word)); // beyond the end
    EXPECT_TRUE(SpellWalk::FindNextError(L"", 0, correct, start, word));
    // A negative position counts as 0, so "cat" is checked and accepted first and "dgo" is found
    // at 4.
    EXPECT_FALSE(SpellWalk::FindNextError(L"cat dgo", -5, correct, start, word));
    EXPECT_EQ(start, 4);
}

TEST(SpellWalk, Menu)
{
    // Supplies the captions by id, so the comparisons below do not depend on the program's own
    // string resources.
    spelltest::ScopedStrings strings({{7331, L"(No suggestions)"}, {7332, L"Suggestions"}, {7322, L"Add"},
                                      {7334, L"Ignore"}, {7380, L"Spelling..."}, {7371, L"Undo"}, {7372, L"Cut"},
                                      {7373, L"Copy"}, {7374, L"Paste"}, {7375, L"Select All"}});
    // More than the ten suggestions the sub-menu takes, so that the cut-off is exercised: entry 9
    // has the id 32838 + 9 = 32847 and is the last.
    std::vector<std::wstring> fourteen;
    for (int i = 1; i <= 14; ++i)
        fourteen.push_back(L"s" + std::to_wstring(i));
    auto menu = SpellWalk::BuildMenu(fourteen, false, false, true);
    // One sub-menu, eight commands and five separators; that this equals the number of suggestions
    // is chance.
    ASSERT_EQ(menu.size(), 14u);
    EXPECT_EQ(menu[0].kind, SpellWalk::MenuEntry::kSubMenu);
    EXPECT_EQ(menu[0].caption, L"Suggestions");
    ASSERT_EQ(menu[0].items.size(), 10u);
    EXPECT_EQ(menu[0].items[9].command, 32847);
    EXPECT_EQ(menu[0].items[9].caption, L"s10");
    struct {
        size_t index;
        int command;
        const wchar_t* caption;
        bool enabled;
    } rows[] = {{2, 32860, L"Add", true},       {3, 32858, L"Ignore", true}, {5, 32861, L"Spelling...", true},
                {7, 57643, L"Undo", false},     {9, 57635, L"Cut", true},    {10, 57634, L"Copy", false},
                {11, 57637, L"Paste", true},    {13, 57642, L"Select All", true}};
    for (auto& r : rows) {
        EXPECT_EQ(menu[r.index].command, r.command);
        EXPECT_EQ(menu[r.index].caption, r.caption);
        EXPECT_EQ(menu[r.index].enabled, r.enabled) << r.caption;
    }
    for (size_t i : {1u, 4u, 6u, 8u, 12u})
        EXPECT_EQ(menu[i].kind, SpellWalk::MenuEntry::kSeparator);

    // The disabled command takes the place of the sub-menu, so the entries behind it keep the
    // indices used above.
    auto none = SpellWalk::BuildMenu({}, true, true, false);
    EXPECT_EQ(none[0].kind, SpellWalk::MenuEntry::kCommand);
    EXPECT_EQ(none[0].command, 0);
    EXPECT_EQ(none[0].caption, L"(No suggestions)");
    EXPECT_FALSE(none[0].enabled);
    EXPECT_TRUE(none[7].enabled);   // undo
    EXPECT_TRUE(none[9].enabled);   // cut: selection
    EXPECT_FALSE(none[11].enabled); // paste: empty clipboard
}

TEST(SpellWalk, EditUndoKeepsOneLevel)
{
    SpellWalk::EditUndo undo;
    EXPECT_FALSE(undo.CanUndo());
    EXPECT_FALSE(undo.Undo({L"x", 1, 1}));
    // A typing run: one record, the state before its first character.
    undo.OnChange({L"", 0, 0}, true);
    undo.OnChange({L"a", 1, 1}, true);
    undo.OnChange({L"ab", 2, 2}, true);
    // The three typing changes form one run, so the empty text comes back at once and "abc"
    // becomes the record for the next call.
    auto r = undo.Undo({L"abc", 3, 3});
    ASSERT_TRUE(r);
    EXPECT_EQ(r->text, L"");
    // Undo again redoes.
    r = undo.Undo({L"", 0, 0});
    ASSERT_TRUE(r);
    EXPECT_EQ(r->text, L"abc");
    // A caret move ends the run; a replacement is a record of its own.
    undo.OnChange({L"abc", 3, 3}, true);
    undo.EndRun();
    // EndRun makes this the first change of another run; without it the record would still be
    // "abc".
    undo.OnChange({L"abcd", 1, 1}, true);
    r = undo.Undo({L"aXbcd", 2, 2});
    EXPECT_EQ(r->text, L"abcd");
    undo.OnChange({L"teh", 0, 3}, false);
    undo.OnChange({L"the", 3, 3}, true); // typing after a replacement starts a run
    // The record is "the", the state before the typing. The replacement's own record, "teh", was
    // overwritten, since one level is kept.
    r = undo.Undo({L"the!", 4, 4});
    EXPECT_EQ(r->text, L"the");
}

TEST(SpellWalk, AddWordsRefusals)
{
    WalkMgr w;
    w.mgr.m_replaceList.AddPair(CSpellWordPair(L"teh", L"the"));
    // Off at the start, so the "teh" case shows that the check turns it on by itself, and the
    // expectation after the loop shows that it is turned off again.
    w.mgr.m_options.SetAutoReplace(0);
    w.mgr.m_options.SetIgnoreUppercase(1);
    // The checks run in a fixed order and the first that fails gives the result: "Wrd" with "wRD"
    // is refused as equal before its spelling is looked at. "listed" is in no dictionary and is
    // refused through the list passed in the loop.
    struct {
        const wchar_t* wrong;
        const wchar_t* right;
        uint32_t result;
    } cases[] = {
        {L"  ", L"x", 7302},
        {L"wrd", L" ", 7303},
        {L"Wrd", L"wRD", 7378},   // equal but for letter case
        {L"hello", L"hi", 7379},  // a correct word
        {L"WRDX", L"word", 7379}, // upper case is ignored by the options
        {L"teh", L"the", 7379},   // already a replacement (auto-replace on for the check)
        {L"listed", L"x", 7379},  // a row of the page
        {L" wrd ", L"word", 0},
    };
    for (auto& c : cases)
        EXPECT_EQ(SpellWalk::CheckAddWords(w.mgr, c.wrong, c.right, {L"listed"}), c.result) << c.wrong;
    EXPECT_EQ(w.mgr.m_options.GetAutoReplace(), 0); // restored

    CSpellMgr empty; // no dictionary: every word is correct
    EXPECT_EQ(SpellWalk::CheckAddWords(empty, L"wrd", L"word", {}), 7379u);
}

TEST(SpellSheetValues, RoundTripAndPassThrough)
{
    WalkMgr w;
    // Added in the opposite order to the one expected below, which shows that the text follows the
    // order of the word set and not that of adding.
    w.mgr.m_userList.AddWord(L"zeta");
    w.mgr.m_userList.AddWord(L"Alpha");
    w.mgr.m_replaceList.AddPair(CSpellWordPair(L"teh", L"the"));
    // The struct starts with 1, so a 0 after LoadFrom must have come from the manager.
    w.mgr.m_options.SetCheckAfterWord(0);
    SpellSheetValues v;
    v.LoadFrom(w.mgr);
    EXPECT_EQ(v.userWords, L"Alpha\r\nzeta\r\n");
    EXPECT_EQ(v.pairTexts, std::vector<std::wstring>{L"teh=the"});
    EXPECT_EQ(v.checkAfterWord, 0);
    v.userWords.clear(); // emptied page empties the list and its file
    // The first row loses its outer spaces, the second has no wrong word and is dropped, and the
    // others keep their order.
    v.pairTexts = SpellPairTextsFromRows({{L" recieve ", L"receive"}, {L"", L"x"}, {L"adn", L"and"}});
    EXPECT_EQ(v.pairTexts, (std::vector<std::wstring>{L"recieve=receive", L"adn=and"}));
    v.StoreTo(w.mgr);
    EXPECT_TRUE(w.mgr.m_userList.m_words.empty());
    EXPECT_EQ(w.mgr.m_options.GetCheckAfterWord(), 0);
    EXPECT_EQ(w.mgr.m_replaceList.GetReplacement(L"adn"), L"and");
    // "teh" was not among the stored pairs: StoreTo replaces the whole list and does not merge. A
    // word without a replacement gives an empty string.
    EXPECT_EQ(w.mgr.m_replaceList.GetReplacement(L"teh"), L"");
    // The files were written: a fresh manager reads them back.
    CSpellMgr again;
    again.InitEngine(w.install.Root(), w.install.dir().File("data"), w.install.User(), L"en-US");
    EXPECT_TRUE(again.m_userList.m_words.empty());
    EXPECT_EQ(again.m_replaceList.GetReplacement(L"recieve"), L"receive");

    // Sorted, the texts are "B=d", "a=z", "b=c", so the last row holds "c".
    auto rows = SpellRowsFromPairs({L"b=c", L"B=d", L"a=z"});
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].first, L"B"); // code-unit order
    EXPECT_EQ(rows[2].second, L"c");
}

// Oracle: the words of a fixture paragraph the edit would underline (its line walk and
// the manager) equal hunspell -l of the same lines.
TEST(SpellWalk, UnderlinedWordsAgreeWithHunspell)
{
    if (!FileUtil::IsFile(L"/usr/share/hunspell/en_US.dic") || !FileUtil::IsFile(L"/usr/bin/hunspell"))
        GTEST_SKIP() << "hunspell and hunspell-en-us are not installed";
    TempDir dir("spell_walk_oracle");
    spelltest::ScopedEnv env("VISTREL_INSTALL_DIR", dir.path().string());
    CSpellMgr mgr;
    mgr.InitEngine(dir.File(), {}, dir.File("user"), L"en-US");
    // Without a main dictionary the comparison would say nothing about spelling, so the test stops
    // here.
    ASSERT_TRUE(mgr.m_mainDictionary.IsLoaded());
    // Both options are turned off so that capitals and digits do not let a word pass before the
    // dictionary is asked.
    mgr.m_options.SetIgnoreUppercase(0);
    mgr.m_options.SetIgnoreNumbers(0);
    const std::wstring paragraph =
        L"The vehicle was travling north on Main Street when the driver lost controll.\r\n"
        L"Wittnesses said the car struck the curb, then a utility pole; nobody was hurt.\r\n"
        L"Officer Smith mesured the skid marks at 42 feet and photographd the sceen.\r\n"
        L"Weather was clear and the road surfase was dry at the time of the acident.";
    // Sets on both sides, so neither the order nor repeated words affect the comparison.
    std::set<std::string> ours;
    size_t lineStart = 0;
    while (lineStart <= paragraph.size()) {
        for (auto& w : SpellWalk::LineWords(paragraph, int(lineStart), -1, false)) {
            // Drops single letters such as the "a" in the second line, which the edit does not
            // check.
            if (!SpellWalk::WantsCheck(w.word, w.start, false, SpellWalk::ListsLoaded(mgr)))
                continue;
            std::vector<std::wstring> list;
            bool replaced = false;
            if (!mgr.CheckWord(SpellUtil::TrimToWord(w.word), list, false, replaced))
                ours.insert(Unicode::ToUtf8(w.word));
        }
        // The next line starts after the LF. The CR before it needs no care, as LineWords stops
        // there.
        size_t nl = paragraph.find(L'\n', lineStart);
        if (nl == std::wstring::npos)
            break;
        lineStart = nl + 1;
    }
    {
        // The inner block closes the stream, so the whole text is on disk before hunspell reads
        // it.
        std::ofstream out(dir.path() / "para.txt");
        out << Unicode::ToUtf8(paragraph);
    }
    // With -l hunspell prints the misspelt words, one on a line. The quotes keep a path with
    // spaces together in the shell.
    const std::string cmd = "/usr/bin/hunspell -i UTF-8 -l -d /usr/share/hunspell/en_US < '" +
                            (dir.path() / "para.txt").string() + "'";
    FILE* p = ::popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string text;
    char buf[1024];
    // fread does not end the buffer with a NUL, so exactly n characters are appended; a count of 0
    // ends the loop.
    while (size_t n = std::fread(buf, 1, sizeof buf, p))
        text.append(buf, n);
    ::pclose(p);
    std::set<std::string> theirs;
    size_t s = 0;
    while (s < text.size()) {
        size_t e = text.find('\n', s);
        // A last line without a newline runs to the end of the output; empty lines are skipped
        // below.
        if (e == std::string::npos)
            e = text.size();
        if (e > s)
            theirs.insert(text.substr(s, e - s));
        s = e + 1;
    }
    // Guards against a hollow pass: if hunspell printed nothing and our set were empty too, the
    // equality below would still hold.
    EXPECT_GE(theirs.size(), 6u);
    EXPECT_EQ(ours, theirs);
}
