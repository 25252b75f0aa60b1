/*
 * Checks the spelling helpers against real files in temporary folders and against small tables of
 * expected results. InstallDir supplies an install folder and empties the system folder list, so
 * dictionaries on the host machine cannot affect a result. The scoped helpers change process-wide
 * state and undo it at the end of their scope, so a later one in a test overrides an earlier one
 * until then.
 */
#include "spelling/spell_util.h"

#include <gtest/gtest.h>

#include <clocale>
#include <set>

#include "spelling/spell_test_util.h"

using namespace spelltest;

TEST(SpellUtil, TrimToWordKeepsLettersAndDigitsInAnyProcessLocale)
{
    // Under the "C" locale the process's own classification knows no accented letter.
    std::string old = std::setlocale(LC_ALL, nullptr);
    // old is a std::string because this next call may overwrite the buffer that setlocale
    // returned. The locale is process-wide, and a failed EXPECT does not leave the test, so the
    // restoring call at the end is still reached.
    std::setlocale(LC_ALL, "C");
    struct {
        const wchar_t* in;
        const wchar_t* out;
    } cases[] = {
        {L"(word).", L"word"},  {L"--", L""},           {L"'tis", L"tis"},     {L"plain", L"plain"},
        {L"café", L"café"},     {L"«Grüße»,", L"Grüße"}, {L"don't", L"don't"}, {L"", L""},
        {L" B52s! ", L"B52s"},  {L"élan", L"élan"},
    };
    for (auto& c : cases)
        EXPECT_EQ(SpellUtil::TrimToWord(c.in), c.out) << c.in;
    EXPECT_EQ(SpellUtil::UpperCase(L"straße café"), L"STRAßE CAFÉ");
    std::setlocale(LC_ALL, old.c_str());
}

TEST(SpellUtil, WordSetsOrderByUtf16CodeUnits)
{
    // Capital A (0041) comes before small a (0061), and "b" before "beta" because a prefix is the
    // smaller.
    std::set<std::wstring, SpellUtil::Utf16Less> set{L"beta", L"alpha", L"Alpha", L"\U0001F600", L"\uFF21", L"b"};
    std::vector<std::wstring> order(set.begin(), set.end());
    // A supplementary character (D83D DE00) sorts before U+FF21 in UTF-16 order.
    std::vector<std::wstring> expected{L"Alpha", L"alpha", L"b", L"beta", L"\U0001F600", L"\uFF21"};
    EXPECT_EQ(order, expected);
}

TEST(SpellUtil, ListInstalledDictionariesNeedsTheAffixFileAndSortsByCodeUnits)
{
    InstallDir install;
    install.AddDictionary("en_US", "word\n");
    install.AddDictionary("Zz", "word\n");
    install.AddDictionary("aa", "word\n");
    install.dir().Write("install/dic/de_DE.dic", "1\nwort\n");          // no affix file
    // This folder gets an .aff file beside it, so the directory check alone keeps it out of the
    // list.
    std::filesystem::create_directories(install.dir().path() / "install/dic/folder.dic");
    install.dir().Write("install/dic/folder.aff", "");
    // Complete as a pair, so the leading dot alone excludes it.
    install.dir().Write("install/dic/.hidden.dic", "1\nx\n");
    install.dir().Write("install/dic/.hidden.aff", "");

    std::vector<std::wstring> list;
    EXPECT_EQ(SpellUtil::ListInstalledDictionaries(list), 0u);
    std::wstring dic = install.Root() + L"/dic/";
    // Z (005A) sorts before a (0061), unlike in an order that ignores case.
    std::vector<std::wstring> expected{dic + L"Zz.dic", dic + L"aa.dic", dic + L"en_US.dic"};
    EXPECT_EQ(list, expected);

    // A second folder adds its dictionaries; the whole list is sorted.
    TempDir system("spelling_system");
    system.Write("de_DE.dic", "1\nwort\n");
    system.Write("de_DE.aff", "SET UTF-8\n");
    ScopedSystemFolders folders({system.File()});
    list.clear();
    EXPECT_EQ(SpellUtil::ListInstalledDictionaries(list), 0u);
    // Three from the install folder plus de_DE. ASSERT leaves the test here, before list[0] could
    // be read from an empty list.
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[0], system.File("de_DE.dic"));  // "/tmp/spelling_system" before "/tmp/spelling_test"

    // The affix file is found whatever the case of its name.
    system.Write("fr_FR.DIC", "1\nmot\n");
    system.Write("fr_FR.Aff", "SET UTF-8\n");
    list.clear();
    EXPECT_EQ(SpellUtil::ListInstalledDictionaries(list), 0u);
    ASSERT_EQ(list.size(), 5u);
    EXPECT_EQ(list[1], system.File("fr_FR.DIC"));

    // A missing folder is no failure.
    ScopedEnv env("VISTREL_INSTALL_DIR", install.dir().path().string() + "/nothing");
    // The system folders are emptied as well; otherwise the temporary one would still supply de_DE
    // and fr_FR.
    ScopedSystemFolders none({});
    list.clear();
    EXPECT_EQ(SpellUtil::ListInstalledDictionaries(list), 0u);
    EXPECT_TRUE(list.empty());
}

TEST(SpellUtil, DerivedDictionaryPathResolvesWithoutRegardToCase)
{
    InstallDir install;
    install.AddDictionary("en_US", "word\n");
    std::wstring aff;
    EXPECT_EQ(SpellUtil::ResolveDictionaryPath(install.Root() + L"/dic/EN_US.dic", &aff),
              install.Root() + L"/dic/en_US.dic");
    EXPECT_EQ(aff, install.Root() + L"/dic/en_US.aff");
    EXPECT_EQ(SpellUtil::ResolveDictionaryPath(install.Root() + L"/dic/FR.dic"), L"");

    // Not in the install folder: the system folders are searched by file name.
    TempDir system("spelling_system");
    system.Write("de.dic", "1\nwort\n");
    system.Write("DE.aff", "SET UTF-8\n");
    ScopedSystemFolders folders({system.File()});
    // The install folder has no match for "DE.dic", so the search moves on to the system folder.
    // There "de.dic" matches without regard to case, and the "de.aff" built from it finds "DE.aff"
    // the same way.
    EXPECT_EQ(SpellUtil::ResolveDictionaryPath(install.Root() + L"/dic/DE.dic", &aff), system.File("de.dic"));
    EXPECT_EQ(aff, system.File("DE.aff"));
}

TEST(SpellUtil, FileErrorTexts)
{
    ScopedStrings strings({{7305, L"Bad path"}, {7307, L"Access denied"}, {7309, L"No error (?\?\?)"},
                           {7316, L"Disk full"}, {7317, L"End of file"}, {7318, L"Unknown error"},
                           {7319, L"Unspecified error"}, {7310, L"Invalid file handle"}, {7308, L"Directory full"}});
    struct {
        int cause;
        // Causes 2, 15 and -1 have no case in GetFileErrorText, so they share the default text.
        const wchar_t* text;
    } cases[] = {{0, L"No error (?\?\?)"}, {1, L"Unknown error"},  {2, L"Unspecified error"}, {3, L"Bad path"},
                 {5, L"Access denied"},  {6, L"Invalid file handle"}, {8, L"Directory full"}, {13, L"Disk full"},
                 {14, L"End of file"},   {15, L"Unspecified error"}, {-1, L"Unspecified error"}};
    for (auto& c : cases)
        EXPECT_EQ(SpellUtil::GetFileErrorText(c.cause), c.text) << c.cause;

    // Causes of real failures.
    TempDir dir("spelling_errors");
    std::string bytes;
    // Starts at a value that is no cause code, so the check below proves that the call set it.
    int cause = -1;
    EXPECT_FALSE(SpellUtil::ReadFileBytes(dir.File("missing"), bytes, cause));
    EXPECT_EQ(cause, SpellUtil::kFileNotFound);
    EXPECT_FALSE(SpellUtil::ReadFileBytes(dir.File(), bytes, cause));  // a folder
    EXPECT_EQ(cause, SpellUtil::kAccessDenied);
    // The parent folder is missing, which WriteFileBytes reports as kBadPath and not as
    // kFileNotFound.
    EXPECT_FALSE(SpellUtil::WriteFileBytes(dir.File("no/such/file"), "x", cause));
    EXPECT_EQ(cause, SpellUtil::kBadPath);
}
