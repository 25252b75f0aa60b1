/*
 * Runs the spelling engine against small dictionaries in temporary installations and checks
 * language choice, lookup order, caching, list files, queued messages and log lines. Most tests
 * start a manager through InitEngine and then work on its public lists and options directly to set
 * up a case. One test compares the verdicts with those of the hunspell command line and is skipped
 * where that is not installed.
 */
#include "spelling/spell_mgr.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <random>
#include <set>

#include "core/file_util.h"
#include "core/log.h"
#include "platform/win32/unicode.h"
#include "spelling/spell_test_util.h"

using namespace spelltest;

namespace {

// "teh" is listed as a correct word on purpose: only then can a test show that a replacement pair
// wins over the main dictionary.
const char* kWords = "the\nhello\nteh\nword\ncustom\nNASA\n";

// A manager started on a temporary installation with a small en_US dictionary.
struct Started {
    // Declared before mgr so that the manager is destroyed first and its lists can still save into
    // the installation.
    InstallDir install;
    CSpellMgr mgr;
    explicit Started(const std::string& words = kWords)
    {
        install.AddDictionary("en_US", words);
        mgr.InitEngine(install.Root(), install.dir().File("data"), install.User(), L"en-US");
    }
};

} // namespace

// Each case starts a fresh manager and compares the dictionary opened, the options language and
// the options file. The language in the options is upper case, while the opened file keeps the
// case it has on disk.
TEST(SpellMgr, InitEngineLanguages)
{
    struct {
        const wchar_t* language;
        const char* installed;  // dictionary stem in the temporary installation, or ""
        bool loaded;
        const wchar_t* optionsLanguage;
        const wchar_t* opened;  // file name the engine opened
    } cases[] = {
        {L"en-US", "en_US", true, L"EN_US", L"en_US.dic"},
        {L"en-us", "en_US", true, L"EN_US", L"en_US.dic"},
        {L"de-CH", "de", true, L"DE", L"de.dic"},
        {L"fr", "", false, L"", L""},
        {L"fr", "en_US", false, L"", L""},
    };
    for (auto& c : cases) {
        InstallDir install;
        // An empty stem leaves the installation without a dictionary of its own.
        if (*c.installed)
            install.AddDictionary(c.installed, "word\n");
        CSpellMgr mgr;
        mgr.InitEngine(install.Root(), install.dir().File("data"), install.User(), c.language);
        EXPECT_EQ(mgr.m_mainDictionary.IsLoaded(), c.loaded) << c.language;
        EXPECT_EQ(mgr.m_options.GetLanguage(), c.optionsLanguage) << c.language;
        EXPECT_EQ(FileUtil::GetFileName(mgr.m_mainDictionary.GetResolvedPath()), c.opened) << c.language;
        std::string options = install.dir().Read("user/SpellCheckOptions.cfg");
        if (c.loaded) {
            EXPECT_EQ(mgr.m_options.GetMainDictionaryPath(),
                      install.Root() + L"/dic/" + c.optionsLanguage + L".dic");
            // The language follows six option values of four bytes (24) and a string prefix of
            // four bytes, hence offset 28. The rest of the file is its UTF-16 text.
            EXPECT_EQ(Unicode::FromUtf16LEBytes(options.substr(28)), c.optionsLanguage) << c.language;
            EXPECT_TRUE(FileUtil::IsDir(install.dir().File("data")));
            std::vector<std::wstring> list;
            bool replaced = false;
            EXPECT_TRUE(mgr.CheckWord(L"word", list, true, replaced)) << c.language;
            EXPECT_FALSE(mgr.CheckWord(L"wrod", list, true, replaced)) << c.language;
        } else {
            EXPECT_TRUE(options.empty()) << c.language;  // nothing read or written
        }
        // A second start does nothing more.
        mgr.InitEngine({}, {}, {}, L"de");
        // The second call stops at different points: where de is installed, at the check for an
        // open dictionary; in the other cases already at the language lookup, as de is not found.
        EXPECT_EQ(mgr.m_options.GetLanguage(), c.optionsLanguage) << c.language;
    }
}

// The constructor checks whether the user's interface language runs right to left.
TEST(SpellMgr, ConstructorChecksRightToLeftLanguage)
{
    struct {
        const char* lang;
        bool rtl;
    } cases[] = {{"ar_SA.UTF-8", true}, {"he_IL.UTF-8", true}, {"fa_IR", true}, {"en_US.UTF-8", false},
                 {"de_DE", false},      {"C", false},          {"", false}};
    for (auto& c : cases) {
        // LC_ALL outranks LANG, so it has to be out of the way for the case's value to count. Both
        // are set before the manager exists because its constructor reads the language once.
        ScopedEnv all("LC_ALL", std::nullopt);
        ScopedEnv lang("LANG", std::string(c.lang));
        CSpellMgr mgr;
        EXPECT_EQ(mgr.IsRightToLeft(), c.rtl) << c.lang;
    }
    EXPECT_TRUE(SpellUtil::IsRightToLeftLanguage(L"AR"));
    EXPECT_TRUE(SpellUtil::IsRightToLeftLanguage(L"ur-PK"));
    // Begins with "ar", so a bare prefix comparison would wrongly take it for Arabic.
    EXPECT_FALSE(SpellUtil::IsRightToLeftLanguage(L"arn")); // Mapudungun
    EXPECT_FALSE(SpellUtil::IsRightToLeftLanguage(L""));
}

// Each row sets the four options and checks one word, starting from a list that holds "old". What
// is left of "old" tells the outcomes apart: untouched for a correct word, followed by the
// replacement for a pair, gone once suggestions were asked for.
TEST(SpellMgr, CheckWordOrder)
{
    Started s;
    CSpellMgr& mgr = s.mgr;
    mgr.m_customList.m_words.insert(L"custom");
    // The same word is in the custom list, so "costume" would turn up if replacements were looked
    // at first.
    mgr.m_replaceList.AddPair({L"custom", L"costume"});
    mgr.m_replaceList.AddPair({L"teh", L"the"});
    mgr.m_replaceList.m_memoryOnly = true;

    struct {
        const wchar_t* word;
        int autoReplace, upper, numbers, addresses;
        bool correct;
        std::vector<std::wstring> listAfter;  // the list starts as {"old"}
        bool replaced;
    } cases[] = {
        {L"", 1, 1, 1, 1, true, {L"old"}, false},
        {L"custom", 1, 1, 1, 1, true, {L"old"}, false},      // custom before replacement
        {L"teh", 1, 1, 1, 1, false, {L"old", L"the"}, true}, // replacement before the main dictionary
        {L"Teh", 1, 1, 1, 1, false, {L"old", L"The"}, true},
        {L"teh", 0, 1, 1, 1, true, {L"old"}, false},
        {L" teh ", 0, 1, 1, 1, true, {L"old"}, false},       // trimmed for the lookups
        {L"NASA", 1, 1, 1, 1, true, {L"old"}, false},
        {L"NASAS", 1, 1, 1, 1, true, {L"old"}, false},        // skipped, not looked up
        {L" NASAS", 1, 1, 1, 1, false, {L"NASA"}, false},           // the rules see the untrimmed word
        {L"NASAS", 1, 0, 1, 1, false, {L"NASA"}, false},
        {L"B52s", 1, 1, 1, 1, true, {L"old"}, false},
        {L"B52s", 1, 1, 0, 1, false, {}, false},
        {L"a.b", 1, 1, 1, 1, true, {L"old"}, false},
        {L"x@y", 1, 1, 1, 1, true, {L"old"}, false},
        {L"a/b", 1, 1, 1, 0, false, {}, false},
        {L"ÉTÉ", 1, 1, 1, 1, false, {}, false},              // no ASCII upper case
        {L"helo", 1, 1, 1, 1, false, {L"hello"}, false},     // suggestions replace the list
    };
    for (auto& c : cases) {
        mgr.m_options.SetAutoReplace(c.autoReplace);
        mgr.m_options.SetIgnoreUppercase(c.upper);
        mgr.m_options.SetIgnoreNumbers(c.numbers);
        mgr.m_options.SetIgnoreAddresses(c.addresses);
        // Without this the row " teh " would be answered by the cache, which the row before it
        // filled with "teh", and not by the dictionary.
        mgr.m_knownGood.m_words.clear();
        std::vector<std::wstring> list{L"old"};
        bool replaced = false;
        EXPECT_EQ(mgr.CheckWord(c.word, list, true, replaced), c.correct) << c.word << " auto " << c.autoReplace;
        // Hunspell may offer further words beside "hello", so only its presence is checked.
        if (c.word == std::wstring(L"helo"))
            EXPECT_TRUE(std::find(list.begin(), list.end(), L"hello") != list.end());
        else
            EXPECT_EQ(list, c.listAfter) << c.word;
        EXPECT_EQ(replaced, c.replaced) << c.word;
    }

    // Without suggestions the list stays as it is.
    std::vector<std::wstring> list{L"old"};
    bool replaced = false;
    EXPECT_FALSE(mgr.CheckWord(L"helo", list, false, replaced));
    EXPECT_EQ(list, std::vector<std::wstring>{L"old"});
}

// CheckWord asks the known-good cache before the user list, so erasing a word from the list alone
// does not make it wrong again. Whoever undoes an add must clear the cache as well.
TEST(SpellMgr, KnownGoodCacheOutlivesAnUndoneAdd)
{
    Started s;
    CSpellMgr& mgr = s.mgr;
    std::vector<std::wstring> list;
    bool replaced = false;
    // A wrong word leaves no trace in the cache, so the add that follows takes effect at once.
    EXPECT_FALSE(mgr.CheckWord(L"zorblat", list, false, replaced));
    mgr.m_userList.AddWord(L"zorblat");
    EXPECT_TRUE(mgr.CheckWord(L"zorblat", list, false, replaced));
    mgr.m_userList.m_words.erase(L"zorblat");  // undo
    EXPECT_TRUE(mgr.CheckWord(L"zorblat", list, false, replaced));
    mgr.m_knownGood.m_words.clear();
    EXPECT_FALSE(mgr.CheckWord(L"zorblat", list, false, replaced));

    mgr.m_ignoreList.m_words.insert(L"zorblat");
    EXPECT_TRUE(mgr.CheckWord(L"zorblat", list, false, replaced));
    // The ignore list answers without filling the cache.
    EXPECT_FALSE(mgr.m_knownGood.Contains(L"zorblat"));

    // The user list was marked changed: the manager's end writes it.
    mgr.m_userList.AddWord(L"kept");
}

// With neither a main dictionary nor a custom list, CheckWord returns before it looks at the word
// lists or asks for suggestions, so the list keeps its "x".
TEST(SpellMgr, WithoutDictionaryEveryWordIsCorrect)
{
    CSpellMgr mgr;  // a batch run never starts it
    std::vector<std::wstring> list{L"x"};
    bool replaced = false;
    for (auto w : {L"qwzx", L"teh", L" "})
        EXPECT_TRUE(mgr.CheckWord(w, list, true, replaced));
    EXPECT_EQ(list, std::vector<std::wstring>{L"x"});

    // A custom list alone checks against itself.
    mgr.m_customList.m_words.insert(L"known");
    mgr.m_options.SetIgnoreUppercase(0);
    EXPECT_TRUE(mgr.CheckWord(L"known", list, true, replaced));
    EXPECT_FALSE(mgr.CheckWord(L"other", list, true, replaced));
    // Asking the unopened main dictionary for suggestions still empties the list, so the earlier
    // "x" is gone.
    EXPECT_TRUE(list.empty());
}

TEST(SpellMgr, ListsLoadFromTheUserFolderAndReplacementPairsComeInKeyOrder)
{
    InstallDir install;
    install.AddDictionary("en_US", kWords);
    install.dir().Write("user/EN_US_Replace.dic", "zz=top\nadn=and\nMmm=hmm\n");  // the older text form
    // The length of 10 (4 + 1 + 5 bytes) is given because the literal contains zero bytes, at
    // which a plain C string would end.
    install.dir().Write("install/dic/EN_US_Custom.dic", std::string("\x01\x00\x00\x00\x05" "Vistr", 10));
    {
        CSpellMgr mgr;
        mgr.InitEngine(install.Root(), {}, install.User(), L"en-US");
        std::vector<std::wstring> pairs{L"first"};
        EXPECT_TRUE(mgr.GetReplacementPairs(pairs));
        // "Mmm" stands between "adn" and "zz", so the key order disregards case; by character code
        // the capital would come first. "first" shows that the pairs are appended.
        EXPECT_EQ(pairs, (std::vector<std::wstring>{L"first", L"adn=and", L"Mmm=hmm", L"zz=top"}));
        EXPECT_TRUE(mgr.m_customList.Contains(L"Vistr"));
        mgr.m_userList.AddWord(L"Added");
    }
    // Read after the block above has closed: the added word reaches the file when the manager is
    // destroyed. The first four bytes are printed apart from the rest.
    EXPECT_EQ(Python("import sys;d=open(sys.argv[1],\"rb\").read();print(d[:4].hex(),d[4:].hex())",
                     install.dir().path().string() + "/user/EN_US_User.dic"),
              "01000000 fffeff0541006400640065006400");
    // The custom list came from the installation, yet the user folder now has a file of its own.
    EXPECT_TRUE(FileUtil::IsFile(install.UserFile("EN_US_Custom.dic")));

    CSpellMgr empty;
    std::vector<std::wstring> pairs;
    EXPECT_FALSE(empty.GetReplacementPairs(pairs));
}

TEST(SpellMgr, UserListMessagesDuringStartUpAreQueued)
{
    InstallDir install;
    install.AddDictionary("en_US", kWords);
    // A directory under the file's name makes reading fail even for a privileged user, whom file
    // permissions would not stop.
    std::filesystem::create_directories(install.dir().path() / "user/EN_US_User.dic");  // cannot be read
    ScopedStrings strings({{7307, L"Access denied"}});
    CSpellMgr mgr;
    int shown = 0;
    // The sink is set before the start, so a count of zero shows that queueing goes before the
    // sink, not merely that no sink was there.
    mgr.SetMessageSink([&](const std::wstring&, uint32_t) { ++shown; });
    mgr.InitEngine(install.Root(), {}, install.User(), L"en-US");
    EXPECT_EQ(shown, 0);
    auto queued = mgr.TakeQueuedMessages();
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued[0].first, L"Could not open/create user dictionary file " + install.UserFile("EN_US_User.dic") +
                                   L".\nReason: Access denied");
    EXPECT_TRUE(mgr.TakeQueuedMessages().empty());
    // After start-up a message goes to the sink at once.
    mgr.m_userList.HandleFile(true);
    EXPECT_EQ(shown, 1);
    // The main dictionary is opened before the user list is read, and the list's failure does not
    // undo that.
    EXPECT_TRUE(mgr.m_mainDictionary.IsLoaded());
}

TEST(SpellMgr, MainDictionaryFailuresAndEncodings)
{
    CSpellDictionaryHunspell main;
    {
        // The failure line reads exactly; its cause follows on a line of its own.
        TempDir logs("spelling_main_failure");
        // A log file of its own lets the test search the text; it is flushed before reading and
        // closed before its temporary folder goes.
        ASSERT_TRUE(Log::GetLogger().InitLogFile(logs.File("logs"), 0, L"spelling"));
        EXPECT_THROW(main.Initialize(L"/nonexistent/xx_XX.dic"), std::runtime_error);
        Log::GetLogger().Flush();
        std::string log;
        {
            std::ifstream in(Unicode::ToUtf8(Log::GetLogger().GetLogFilePath()), std::ios::binary);
            log.assign(std::istreambuf_iterator<char>(in), {});
        }
        Log::GetLogger().Close();
        EXPECT_NE(log.find("CSpellDictionaryHunspell::Initialize"), std::string::npos) << log;
        EXPECT_NE(log.find("FAILURE loading Hunspell dictionary\n"), std::string::npos) << log;
    }
    EXPECT_FALSE(main.IsLoaded());
    // A dictionary that is not open calls any word correct, and an empty path is accepted without
    // an exception, unlike a missing file.
    EXPECT_TRUE(main.CheckWord(L"anything"));
    main.Initialize(L"");  // nothing
    EXPECT_FALSE(main.IsLoaded());

    // An ISO-8859-1 dictionary gets and gives words in its own encoding.
    InstallDir install;
    // The second literal is split after \xE9 because the "a" and "e" that follow are hexadecimal
    // digits and would be read as part of the escape.
    install.AddDictionary("fr_FR", std::string("caf\xE9\nna\xEFve\n"), "SET ISO8859-1\nTRY \xE9" "aeiouncfv\n");
    CSpellDictionaryHunspell latin;
    // The file was added as fr_FR; asking for FR_FR shows that the path is resolved without regard
    // to case.
    latin.Initialize(install.Root() + L"/dic/FR_FR.dic");
    ASSERT_TRUE(latin.IsLoaded());
    EXPECT_TRUE(latin.CheckWord(L"café"));
    EXPECT_TRUE(latin.CheckWord(L"naïve"));
    EXPECT_FALSE(latin.CheckWord(L"cafe"));
    EXPECT_FALSE(latin.CheckWord(L"caf\u0107"));  // not in ISO-8859-1
    std::vector<std::wstring> suggestions;
    latin.Suggest(L"cafe", suggestions);
    EXPECT_NE(std::find(suggestions.begin(), suggestions.end(), L"café"), suggestions.end());
}

// Oracle: the misspelt set of Hunspell's own command line on the installed en_US
// dictionary, for a list of one word a line.
TEST(SpellMgr, AgreesWithTheHunspellCommandLine)
{
    if (!FileUtil::IsFile(L"/usr/share/hunspell/en_US.dic") || !FileUtil::IsFile(L"/usr/bin/hunspell"))
        GTEST_SKIP() << "hunspell and hunspell-en-us are not installed";
    TempDir dir("spelling_oracle");
    ScopedEnv env("VISTREL_INSTALL_DIR", dir.path().string());
    std::ifstream dic("/usr/share/hunspell/en_US.dic");
    std::string line;
    // The first line of a .dic file is the number of entries, not a word.
    std::getline(dic, line);
    std::vector<std::string> words;
    while (std::getline(dic, line)) {
        // Affix flags follow the slash: "word/ABC" gives "word". A line without one is kept whole,
        // as substr then runs to the end.
        line = line.substr(0, line.find('/'));
        if (!line.empty())
            words.push_back(line);
    }
    // The fixed seed repeats the sample on each run, so a disagreement can be reproduced.
    std::mt19937 rng(32);
    std::vector<std::string> sample;
    for (int i = 0; i < 3000; ++i) {
        std::string w = words[rng() % words.size()];
        // Values 4 and 5 leave the word alone, so about a third of the sample is unchanged. The
        // others swap two bytes, insert a letter, raise the first letter or add an "s". Empty
        // lines were dropped above, so the remainders by w.size() never divide by zero.
        switch (rng() % 6) {
        case 0: std::swap(w[rng() % w.size()], w[rng() % w.size()]); break;
        case 1: w.insert(rng() % (w.size() + 1), 1, char('a' + rng() % 26)); break;
        case 2: w[0] = char(std::toupper(static_cast<unsigned char>(w[0]))); break;
        case 3: w += "s"; break;
        default: break;
        }
        sample.push_back(w);
    }
    // Hand-picked forms that chance may miss: accents, apostrophes, mixed case and British
    // spellings.
    for (const char* w : {"café", "naïve", "Zürich", "don't", "it's", "DON'T", "Hello", "HELLO", "hELLO", "teh",
                          "colour", "organise", "ok", "OK", "I", "i"})
        sample.push_back(w);
    {
        // The block closes the stream, so the whole list is on disk before hunspell reads it.
        std::ofstream out(dir.path() / "words.txt");
        for (auto& w : sample)
            out << w << "\n";
    }

    CSpellMgr mgr;
    mgr.InitEngine(dir.File(), {}, dir.File("user"), L"en-US");
    ASSERT_TRUE(mgr.m_mainDictionary.IsLoaded());
    // The command line knows nothing of these skip options; left on, they would exempt words such
    // as "HELLO" that it does check.
    mgr.m_options.SetIgnoreUppercase(0);
    mgr.m_options.SetIgnoreNumbers(0);
    mgr.m_options.SetIgnoreAddresses(0);
    std::set<std::string> ours;
    for (auto& w : sample) {
        std::vector<std::wstring> list;
        bool replaced = false;
        if (!mgr.CheckWord(Unicode::FromUtf8(w), list, false, replaced))
            ours.insert(w);
    }
    // With -l hunspell prints just the misspelt words, one a line. The quotes keep a path with
    // spaces together.
    std::string cmd = "/usr/bin/hunspell -i UTF-8 -l -d /usr/share/hunspell/en_US < '" +
                      (dir.path() / "words.txt").string() + "'";
    FILE* p = ::popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string outText;
    char buf[4096];
    while (size_t n = std::fread(buf, 1, sizeof buf, p))
        outText.append(buf, n);
    ::pclose(p);
    // Sets, because the sample can hold a word twice and the order of the output does not matter.
    std::set<std::string> theirs;
    size_t start = 0;
    while (start < outText.size()) {
        size_t end = outText.find('\n', start);
        if (end == std::string::npos)
            end = outText.size();
        if (end > start)
            theirs.insert(outText.substr(start, end - start));
        start = end + 1;
    }
    // Two empty sets would be equal as well; this floor shows that a real number of wrong words
    // was compared.
    EXPECT_GT(theirs.size(), 500u);
    EXPECT_EQ(ours, theirs);
}

// Expects the messages in order and no further one after them. In the last case the line break
// right after the colon and blank shows that the fallback language was empty.
TEST(SpellMgr, InitEngineLogsTheLanguageItTakes)
{
    struct {
        const wchar_t* language;
        const char* installed;
        std::vector<std::string> lines;
    } cases[] = {
        {L"en-US", "en_US", {"SpellCheck enabled for language: en_US"}},
        {L"de-CH", "de",
         {"SpellCheck not enabled for language: de-CH", "SpellCheck enabled for language: de"}},
        {L"fr", "en_US", {"SpellCheck not enabled for language: fr", "SpellCheck not enabled for language: \n"}},
    };
    for (auto& c : cases) {
        InstallDir install;
        install.AddDictionary(c.installed, "word\n");
        ASSERT_TRUE(Log::GetLogger().InitLogFile(install.dir().File("logs"), 0, L"spelling"));
        {
            CSpellMgr mgr;
            mgr.InitEngine(install.Root(), {}, install.User(), c.language);
        }
        std::string log;
        {
            Log::GetLogger().Flush();
            std::ifstream in(Unicode::ToUtf8(Log::GetLogger().GetLogFilePath()), std::ios::binary);
            log.assign(std::istreambuf_iterator<char>(in), {});
        }
        Log::GetLogger().Close();
        // Moves past each line found, so the next must come later in the log, and the final search
        // sees only what follows the last one.
        size_t at = 0;
        for (auto& line : c.lines) {
            size_t found = log.find(line, at);
            EXPECT_NE(found, std::string::npos) << line;
            if (found != std::string::npos)
                at = found + line.size();
        }
        EXPECT_EQ(log.find("SpellCheck", at), std::string::npos) << Unicode::ToUtf8(c.language);
    }
}
