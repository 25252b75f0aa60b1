// The options file, the word lists and the replacement list: bytes written (checked by
// Python's struct module as an independent reader) and bytes read, damaged ones included.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <future>
#include <memory>

#include "platform/archive/archive.h"
#include "spelling/spell_dictionary.h"
#include "spelling/spell_options.h"
#include "spelling/spell_replace.h"
#include "spelling/spell_test_util.h"

using namespace spelltest;

namespace {

// Builds the bytes by shifting, so the result does not depend on the machine's byte order. The
// cast to unsigned keeps the shifts well defined for negative values: Le32(-5) gives FB FF FF FF.
std::string Le32(int32_t v)
{
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i)
        s[size_t(i)] = char(uint32_t(v) >> (8 * i));
    return s;
}

// An archive string in the UTF-16 form (ASCII text only).
std::string Str(const std::string& ascii)
{
    // The marker FF FE FF announces UTF-16 text, then come one length byte and the code units, low
    // byte first. Str("DE") gives FF FE FF 02 44 00 45 00. The text must stay below 255
    // characters, because a length byte of 255 announces a longer length field, as the reader
    // script below shows.
    std::string s = "\xFF\xFE\xFF";
    s += char(ascii.size());
    for (char c : ascii) {
        s += c;
        s += '\0';
    }
    return s;
}

// Python that prints the strings of a list file: count, then each string.
const char* kReadList =
    "import struct,sys\n"
    "d=open(sys.argv[1],\"rb\").read()\n"
    "n=struct.unpack_from(\"<i\",d,0)[0];p=4;out=[str(n)]\n"
    "for i in range(n):\n"
    "  assert d[p:p+3]==b\"\\xff\\xfe\\xff\"; p+=3\n"
    "  l=d[p];p+=1\n"
    "  if l==255: l=struct.unpack_from(\"<H\",d,p)[0];p+=2\n"
    "  out.append(d[p:p+2*l].decode(\"utf-16-le\"));p+=2*l\n"
    "assert p==len(d)\n"
    "print(\",\".join(out))\n";

// Points the options at folders inside dir, which must outlive their use. The main dictionary then
// resolves under root/dic, and the three other lists sit beside the options file. With an empty
// language, a load takes the one stored in the file.
CSpellOptions MakeOptions(const TempDir& dir, const std::wstring& language)
{
    CSpellOptions o;
    o.m_dictionaryRoot = dir.File("root");
    o.m_userFolder = dir.File();
    o.m_optionsFilePath = dir.File("SpellCheckOptions.cfg");
    o.SetLanguage(language);
    return o;
}

} // namespace

TEST(SpellOptions, FileBytes)
{
    TempDir dir("spelling_options");
    CSpellOptions o = MakeOptions(dir, L"EN_US");
    // No save is called in this test yet; the options file read next has been written by the time
    // this call returns. Its 38 bytes are six 32-bit options (24), the string marker and length
    // byte (4) and five UTF-16 units (10).
    o.UpdateDictionaryPaths();
    EXPECT_EQ(Python("import struct,sys\n"
                     "d=open(sys.argv[1],\"rb\").read()\n"
                     "print(len(d), struct.unpack_from(\"<6i\",d,0), d[24:28].hex(), d[28:].decode(\"utf-16-le\"))",
                     dir.path().string() + "/SpellCheckOptions.cfg"),
              "38 (1, 1, 1, 1, 1, 1) fffeff05 EN_US");
    EXPECT_EQ(o.GetMainDictionaryPath(), dir.File("root/dic/EN_US.dic"));
    EXPECT_EQ(o.GetUserDictionaryPath(), dir.File("EN_US_User.dic"));
    EXPECT_EQ(o.GetCustomDictionaryPath(), dir.File("EN_US_Custom.dic"));
    EXPECT_EQ(o.GetReplaceDictionaryPath(), dir.File("EN_US_Replace.dic"));

    // A 300-character language takes the 16-bit length; odd option values stay.
    o.SetLanguage(std::wstring(300, L'x'));
    // The setters neither clamp nor normalise: 7 and -2 must come back unchanged after the round
    // trip below. In the file, auto-replace is the first integer and ignore-numbers the third.
    o.SetAutoReplace(7);
    o.SetIgnoreNumbers(-2);
    EXPECT_EQ(o.SaveOptions({}), CSpellOptions::kOk);
    // 300 is 0x012C, so after the marker and the length byte FF come the bytes 2C 01. The size is
    // 24 + 3 + 1 + 2 + 600 = 630.
    EXPECT_EQ(Python("import struct,sys\n"
                     "d=open(sys.argv[1],\"rb\").read()\n"
                     "print(len(d), struct.unpack_from(\"<6i\",d,0), d[24:30].hex())",
                     dir.path().string() + "/SpellCheckOptions.cfg"),
              "630 (7, 1, -2, 1, 1, 1) fffeffff2c01");
    // The language has to be empty here: one that is already set wins over the stored one, and the
    // 300 characters would not be read back.
    CSpellOptions back = MakeOptions(dir, L"");
    EXPECT_EQ(back.LoadOptions({}), CSpellOptions::kOk);
    EXPECT_EQ(back.GetAutoReplace(), 7);
    EXPECT_EQ(back.GetIgnoreNumbers(), -2);
    EXPECT_EQ(back.GetLanguage(), std::wstring(300, L'x'));

    // A language from the options file that climbs out of the folders names no file either.
    for (const wchar_t* language : {L"../../outside", L"/etc/x", L"a\\..\\b"}) {
        o.SetLanguage(language);
        o.UpdateDictionaryPaths();
        // The fallback is spelled en_US, unlike the EN_US set at the start, so a path left over
        // from the earlier update would not pass. Both kinds of slash lead to the fallback, in the
        // installation folder as well as in the user folder.
        EXPECT_EQ(o.GetMainDictionaryPath(), dir.File("root/dic/en_US.dic")) << language;
        EXPECT_EQ(o.GetCustomDictionaryPath(), dir.File("en_US_Custom.dic")) << language;
    }

    // A folder that cannot hold the file.
    EXPECT_EQ(o.SaveOptions(dir.File("missing/x.cfg")), CSpellOptions::kCannotOpen);
}

TEST(SpellOptions, LoadingShortDamagedAndForeignFiles)
{
    TempDir dir("spelling_options");
    // The last value is 5 because check-after-word is the sixth integer and otherwise holds 1;
    // this tells a value that was read from one that was kept.
    const std::string six = Le32(0) + Le32(1) + Le32(0) + Le32(1) + Le32(0) + Le32(5);
    struct {
        const char* name;
        // The 8-bit form has a plain length byte and no marker, so 03 64 E9 75 reads as "déu". Its
        // literal is split because "d" is a hex digit and would otherwise join the escape. In the
        // huge length, byte FF leads to the 16-bit FFFF, which leads to the 32-bit 0x7FFFFFFF; the
        // load has to fail on it and fall back to en_US.
        std::string bytes;
        const wchar_t* language;  // set before loading
        // 0 when the load found all it needed, 2 when the bytes ran out or could not be read. Six
        // options without a language string are enough if a language is already set, but give 2 if
        // none is.
        int result;
        // Options read before a failure are kept and the rest stay as they were. Nine bytes hold
        // two whole integers and a quarter of the third, so auto-replace becomes 0 while
        // check-after-word stays 1.
        int32_t autoReplace, checkAfterWord;
        const wchar_t* languageAfter;
    } cases[] = {
        {"24 bytes, language set", six, L"EN_US", 0, 0, 5, L"EN_US"},
        {"24 bytes, no language", six, L"", 2, 0, 5, L"en_US"},
        {"stored language ignored", six + Str("DE"), L"EN_US", 0, 0, 5, L"EN_US"},
        {"stored language read", six + Str("DE"), L"", 0, 0, 5, L"DE"},
        {"8-bit language", six + std::string("\x03" "d\xE9u", 4), L"", 0, 0, 5, L"déu"},
        {"cut in the options", six.substr(0, 9), L"EN_US", 2, 0, 1, L"EN_US"},
        {"huge length", six + std::string("\xFF\xFE\xFF\xFF\xFF\xFF\xFF\xFF\xFF\x7F", 10), L"", 2, 0, 5, L"en_US"},
        {"empty", "", L"EN_US", 2, 1, 1, L"EN_US"},
    };
    for (auto& c : cases) {
        dir.Write("SpellCheckOptions.cfg", c.bytes);
        CSpellOptions o = MakeOptions(dir, c.language);
        EXPECT_EQ(o.LoadOptions({}), c.result) << c.name;
        EXPECT_EQ(o.GetAutoReplace(), c.autoReplace) << c.name;
        EXPECT_EQ(o.GetCheckAfterWord(), c.checkAfterWord) << c.name;
        EXPECT_EQ(o.GetLanguage(), c.languageAfter) << c.name;
        // The file is rewritten whole with what is held.
        CSpellOptions again = MakeOptions(dir, L"");
        // Loading with no language set shows that the first load repaired the file: even the empty
        // and cut ones now load with 0, and the language can come from nowhere but the file. Where
        // "DE" was ignored, the file now holds EN_US.
        EXPECT_EQ(again.LoadOptions({}), 0) << c.name;
        EXPECT_EQ(again.GetLanguage(), c.languageAfter) << c.name;
        EXPECT_EQ(again.GetCheckAfterWord(), c.checkAfterWord) << c.name;
    }

    // A missing file: 101, and the file is created.
    std::filesystem::remove(dir.path() / "SpellCheckOptions.cfg");
    CSpellOptions o = MakeOptions(dir, L"EN_US");
    // The error is returned although the file now exists, so a caller cannot take this result to
    // mean that nothing was written.
    EXPECT_EQ(o.LoadOptions({}), CSpellOptions::kCannotOpen);
    EXPECT_EQ(dir.Read("SpellCheckOptions.cfg").size(), 38u);
}

TEST(SpellWordList, FileBytesAndLoading)
{
    TempDir dir("spelling_lists");
    CSpellDictionaryUser list;
    list.m_path = dir.File("EN_US_User.dic");
    for (auto w : {L"beta", L"Alpha", L"alpha"})
        list.AddWord(w);
    EXPECT_TRUE(list.SaveToFile());
    // The order comes from the set and not from the inserts: "A" (0x41) sorts before "a" (0x61),
    // so Alpha precedes alpha, and both precede beta.
    EXPECT_EQ(Python(kReadList, dir.path().string() + "/EN_US_User.dic"), "3,Alpha,alpha,beta");

    // Loading adds without duplicates; lookups are exact.
    CSpellDictionaryUser back;
    back.m_path = list.m_path;
    // Loading merges into the set, so a second load leaves three words. It does not mark the list
    // changed either; otherwise the destructor would write back a file that was merely read.
    back.HandleFile(true);
    back.HandleFile(true);
    EXPECT_EQ(back.m_words.size(), 3u);
    EXPECT_FALSE(back.m_changed);
    // Erasing from the set directly bypasses the changed mark, so the file keeps the word. Two
    // words have to remain for the next checks to mean anything, since an empty list accepts every
    // word.
    back.m_words.erase(L"Alpha");
    EXPECT_TRUE(back.CheckWord(L"alpha"));
    EXPECT_FALSE(back.CheckWord(L"Alpha"));

    struct {
        const char* name;
        // A count is an upper limit and not a promise: reading stops at the end of the bytes and
        // keeps the whole words found, so 0x7FFFFFFF with one word yields that word. A negative
        // count yields none, even when a string follows. In the cut string, the length byte says 9
        // but a single byte follows.
        std::string bytes;
        std::vector<std::wstring> words;
    } cases[] = {
        {"zero bytes", "", {}},
        {"four zero bytes", std::string(4, '\0'), {}},
        {"short count", "\x02\x00", {}},
        {"negative count", Le32(-5) + Str("x"), {}},
        {"count beyond the words", Le32(5) + Str("one") + Str("two"), {L"one", L"two"}},
        {"huge count", Le32(0x7FFFFFFF) + Str("one"), {L"one"}},
        {"8-bit word", Le32(1) + std::string("\x04" "caf\xE9", 5), {L"café"}},
        {"cut string", Le32(2) + Str("one") + "\xFF\xFE\xFF\x09" "a", {L"one"}},
    };
    for (auto& c : cases) {
        dir.Write("list.dic", c.bytes);
        // Declared before the list because the sink holds a reference to it, and the list's
        // destructor can still save and report.
        std::vector<std::pair<std::wstring, uint32_t>> messages;
        CSpellDictionaryUser l;
        l.SetMessageSink([&](const std::wstring& t, uint32_t type) { messages.emplace_back(t, type); });
        l.m_path = dir.File("list.dic");
        l.HandleFile(true);
        EXPECT_EQ(std::vector<std::wstring>(l.m_words.begin(), l.m_words.end()), c.words) << c.name;
        // Damage inside a file that could be opened does not reach the user; the sink is for files
        // that cannot be opened or created.
        EXPECT_TRUE(messages.empty()) << c.name;
    }
}

TEST(SpellWordList, OnlyTheFileListsHaveSerialisableClassRecords)
{
    for (const char* name : {"CSpellDictionaryUser", "CSpellDictionaryCustom"}) {
        const CRuntimeClass* c = CRuntimeClass::FromName(name);
        ASSERT_NE(c, nullptr) << name;
        EXPECT_TRUE(c->IsSerializable()) << name;
        EXPECT_TRUE(c->IsVersionable()) << name;
        EXPECT_EQ(c->GetSchema(), 100) << name;
        // CreateObject hands over a raw pointer that the caller has to delete, hence the
        // unique_ptr. The cast then proves that the record builds a file-backed list and not just
        // some CObject.
        std::unique_ptr<CObject> made(c->CreateObject());
        ASSERT_NE(dynamic_cast<CSpellWordList*>(made.get()), nullptr) << name;
        EXPECT_EQ(made->GetRuntimeClass(), c) << name;
    }
    // These classes have no DECLARE_SERIAL, so the lookup by name finds no record and an archive
    // cannot create them by name.
    for (const char* name : {"CSpellDictionaryHunspell", "CSpellDictionaryTransient", "CSpellDictionary"})
        EXPECT_EQ(CRuntimeClass::FromName(name), nullptr) << name;
}

TEST(SpellReplace, PairAndListHaveSerialisableClassRecords)
{
    for (const char* name : {"CSpellWordPair", "CSpellDictionaryReplace"}) {
        const CRuntimeClass* c = CRuntimeClass::FromName(name);
        ASSERT_NE(c, nullptr) << name;
        EXPECT_TRUE(c->IsSerializable()) << name;
        EXPECT_TRUE(c->IsVersionable()) << name;
        EXPECT_EQ(c->GetSchema(), 100) << name;
        std::unique_ptr<CObject> made(c->CreateObject());
        ASSERT_NE(made, nullptr) << name;
        EXPECT_EQ(made->GetRuntimeClass(), c) << name;
    }
    // A pair made by its class record reads its text form through the virtual.
    std::unique_ptr<CObject> pair(CRuntimeClass::FromName("CSpellWordPair")->CreateObject());
    // A default-constructed archive stores to memory, and a second one reads those bytes back.
    // Serialize is called through the CObject pointer, so the pair's own override has to do the
    // parsing, which also drops the spaces around both halves.
    CArchive out;
    out.WriteString(L" teh = the ");
    CArchive in(out.GetStoredBytes());
    pair->Serialize(in);
    EXPECT_EQ(static_cast<CSpellWordPair*>(pair.get())->ToString(), L"teh=the");
}

TEST(SpellWordList, SetWordsAndFileErrors)
{
    TempDir dir("spelling_lists");
    // Supplies the reason text that the expected messages end with.
    ScopedStrings strings({{7307, L"Access denied"}});
    std::vector<std::pair<std::wstring, uint32_t>> messages;
    {
        CSpellDictionaryUser list;
        list.SetMessageSink([&](const std::wstring& t, uint32_t type) { messages.emplace_back(t, type); });
        list.m_path = dir.File("u.dic");
        list.AddWord(L"old");
        list.SetWords(L"one\r\ntwo\r\n   \r\n\r\nthree");
        // "old" is gone because SetWords replaces the list. The blank lines leave one empty word,
        // which sorts first and counts as an entry, both here and in the file's count of 4.
        EXPECT_EQ(std::vector<std::wstring>(list.m_words.begin(), list.m_words.end()),
                  (std::vector<std::wstring>{L"", L"one", L"three", L"two"}));
        EXPECT_FALSE(list.CheckWord(L" "));  // the empty word matches no checked word
        // SetWords has already saved; the test makes no save call of its own.
        EXPECT_EQ(Python(kReadList, dir.path().string() + "/u.dic"), "4,,one,three,two");

        // A path that names a folder: one message per attempt, with the cause.
        list.m_path = dir.File();
        EXPECT_FALSE(list.HandleFile(true));
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].first,
                  L"Could not open/create user dictionary file " + dir.File() + L".\nReason: Access denied");
        EXPECT_EQ(messages[0].second, 16u);
        // A missing file is silent.
        list.m_path = dir.File("missing.dic");
        EXPECT_FALSE(list.HandleFile(true));
        EXPECT_EQ(messages.size(), 1u);
        // A read-only file loads, but is not replaced by a save.
        messages.clear();
        list.m_path = dir.File("ro.dic");
        const std::string ro = dir.path().string() + "/ro.dic";
        ASSERT_TRUE(std::filesystem::copy_file(dir.path() / "u.dic", ro));
        std::filesystem::permissions(ro, std::filesystem::perms::owner_read);
        // Loading adds to what is held, so the list is emptied first; the four words counted next
        // can then only come from the file.
        list.m_words.clear();
        EXPECT_TRUE(list.HandleFile(true));
        EXPECT_EQ(list.m_words.size(), 4u);
        list.AddWord(L"four");
        EXPECT_FALSE(list.SaveToFile());
        EXPECT_EQ(messages, (std::vector<std::pair<std::wstring, uint32_t>>{
                                {L"Could not open/create user dictionary file " + list.m_path +
                                     L".\nReason: Access denied",
                                 16u}}));
        // The refused save leaves the old contents complete: "four" exists in memory and not in
        // the file.
        EXPECT_EQ(Python(kReadList, ro), "4,,one,three,two");
        std::filesystem::permissions(ro, std::filesystem::perms::owner_all);
        // Drops the mark left by AddWord, so the destructor does not write "four" to the file
        // after all.
        list.m_changed = false;
    }
    // The destructor saves a changed list.
    {
        // There is no call to save in this block: AddWord sets the mark, and the destructor writes
        // the file when the block ends.
        CSpellDictionaryUser list;
        list.m_path = dir.File("d.dic");
        list.AddWord(L"kept");
    }
    EXPECT_EQ(Python(kReadList, dir.path().string() + "/d.dic"), "1,kept");
}

// Another program's open of the list file: one saving it (exclusive) keeps a load out,
// one reading it (writers excluded) keeps a save out. Each refused attempt reports the
// sharing violation and leaves list and file as they were; once the other open is gone
// the same attempt goes through. A FIFO at the path is refused without waiting for a writer.
TEST(SpellWordList, SharingWithOtherOpensAndPipes)
{
    TempDir dir("spelling_share");
    ScopedStrings strings({{7314, L"Sharing violation"}, {7307, L"Access denied"}});
    std::vector<std::wstring> messages;
    CSpellDictionaryUser list;
    list.SetMessageSink([&](const std::wstring& t, uint32_t) { messages.push_back(t); });
    list.m_path = dir.File("u.dic");
    list.AddWord(L"kept");
    ASSERT_TRUE(list.SaveToFile());
    const std::string file = dir.path().string() + "/u.dic";
    const std::vector<std::wstring> violation{L"Could not open/create user dictionary file " + list.m_path +
                                              L".\nReason: Sharing violation"};
    // A load is tried against an exclusive lock and a save against a shared one. After the repeat,
    // the load has left the file at one word, while the save has added the second.
    const struct {
        int otherLock;
        bool loading;
        const char* fileAfter;  // the file once the other open is gone and the attempt is repeated
    } cases[] = {{LOCK_EX, true, "1,kept"}, {LOCK_SH, false, "2,kept,new"}};
    for (const auto& c : cases) {
        messages.clear();
        list.AddWord(L"new");
        // A flock lock belongs to the open file and not to the process, so this separate open
        // conflicts with the list's own just as another program's would.
        const int other = ::open(file.c_str(), O_RDONLY);
        ASSERT_GE(other, 0);
        ASSERT_EQ(::flock(other, c.otherLock | LOCK_NB), 0);
        EXPECT_FALSE(list.HandleFile(c.loading)) << c.loading;
        // Exactly one message per refused attempt; the count is checked again after the repeat,
        // which must add none.
        EXPECT_EQ(messages, violation) << c.loading;
        // The script can read the file while it is locked, because flock is advisory and Python's
        // open does not ask for a lock.
        EXPECT_EQ(Python(kReadList, file), "1,kept") << c.loading;
        EXPECT_EQ(list.m_words.size(), 2u) << c.loading;
        ::close(other);
        EXPECT_TRUE(list.HandleFile(c.loading)) << c.loading;
        EXPECT_EQ(messages.size(), 1u) << c.loading;
        EXPECT_EQ(Python(kReadList, file), c.fileAfter) << c.loading;
        // Loading merges, so "new" survived the load; removing it brings the list back to the
        // file's one word before the save case.
        if (c.loading)
            list.m_words.erase(L"new");
    }

    const std::string fifo = dir.path().string() + "/pipe.dic";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    list.m_path = dir.File("pipe.dic");
    messages.clear();
    // Opening a FIFO for reading normally blocks until a writer appears. On a thread of its own,
    // such a wait shows up as a failed check after five seconds instead of a hung test. The list
    // must not be touched here until get() has returned.
    auto loading = std::async(std::launch::async, [&] { return list.HandleFile(true); });
    const bool prompt = loading.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    // The future's destructor would also wait for the thread, so a stuck open has to be released
    // first. With O_NONBLOCK, opening for writing succeeds if a reader is waiting and otherwise
    // fails at once, so this line cannot hang itself.
    if (!prompt)
        ::close(::open(fifo.c_str(), O_WRONLY | O_NONBLOCK));  // lets a waiting open go on
    EXPECT_TRUE(prompt);
    EXPECT_FALSE(loading.get());
    EXPECT_EQ(messages, (std::vector<std::wstring>{L"Could not open/create user dictionary file " + list.m_path +
                                                   L".\nReason: Access denied"}));
    // The list still carries the mark from AddWord, and its path now names the pipe; without this
    // reset the destructor would try to save there.
    list.m_changed = false;
}

TEST(SpellWordList, CustomListSeedsFromTheInstallationWithoutOverwriting)
{
    TempDir dir("spelling_custom");
    // The default list must have the same file name as the user's list, since the name is taken
    // from m_path and looked up under root/dic.
    dir.Write("root/dic/EN_US_Custom.dic", Le32(1) + Str("seeded"));
    CSpellDictionaryCustom custom;
    custom.m_dictionaryRoot = dir.File("root");
    custom.m_path = dir.File("user/EN_US_Custom.dic");
    std::filesystem::create_directories(dir.path() / "user");
    custom.LoadDictionary();
    // Contains is used because CheckWord also returns true on an empty list and would hide a
    // failed load.
    EXPECT_TRUE(custom.Contains(L"seeded"));
    custom.AddWord(L"mine");
    custom.SaveToFile();
    // The custom list clears its mark after a save through AfterSave, so its destructor does not
    // write the file a second time.
    EXPECT_FALSE(custom.m_changed);
    EXPECT_EQ(Python(kReadList, dir.path().string() + "/user/EN_US_Custom.dic"), "2,mine,seeded");
    // The user works on a copy, so added words never reach the installation's list.
    EXPECT_EQ(Python(kReadList, dir.path().string() + "/root/dic/EN_US_Custom.dic"), "1,seeded");

    // An existing list is never replaced by the default.
    CSpellDictionaryCustom again;
    again.m_dictionaryRoot = custom.m_dictionaryRoot;
    again.m_path = custom.m_path;
    again.LoadDictionary();
    // Two words prove that the user's file was kept: the default holds one, and copying it again
    // would have lost "mine".
    EXPECT_EQ(again.m_words.size(), 2u);

    // A copy that fails leaves an empty list file.
    CSpellDictionaryCustom failing;
    failing.m_dictionaryRoot = custom.m_dictionaryRoot;
    // The folder does not exist and seeding does not create it, so the copy fails, and the load
    // after it finds no words.
    failing.m_path = dir.File("nofolder/EN_US_Custom.dic");
    failing.LoadDictionary();
    EXPECT_TRUE(failing.m_words.empty());
}

// The text splits at the first "=", so "a=b=c" gives "a" and "b=c", and both halves are trimmed.
// If either half is empty, or both are equal, the whole pair is cleared. Equality respects case,
// so "Same=same" remains a valid pair.
TEST(SpellWordPair, TextForm)
{
    struct {
        const wchar_t* text;
        const wchar_t* wrong;
        const wchar_t* right;
    } cases[] = {
        {L"teh=the", L"teh", L"the"}, {L"x = y", L"x", L"y"},     {L"=the", L"", L""},
        {L"teh=", L"", L""},          {L"same=same", L"", L""},   {L"a=b=c", L"a", L"b=c"},
        {L"none", L"", L""},          {L" = y", L"", L""},        {L"Same=same", L"Same", L"same"},
    };
    for (auto& c : cases) {
        CSpellWordPair p;
        p.FromString(c.text);
        EXPECT_EQ(p.m_wrong, c.wrong) << c.text;
        EXPECT_EQ(p.m_right, c.right) << c.text;
        // A cleared pair turns into an empty string and not into a lone "=".
        EXPECT_EQ(p.ToString(), *c.wrong ? std::wstring(c.wrong) + L"=" + c.right : L"") << c.text;
    }
}

TEST(SpellReplace, LookupsAndChanges)
{
    CSpellDictionaryReplace list;
    list.m_memoryOnly = true;
    EXPECT_EQ(list.GetReplacement(L"teh"), L"");
    list.AddPair({L"teh", L"the"});
    list.AddPair({L"hte", L"the"});
    list.AddPair({L"ueber", L"über"});
    // The search ignores case. A capital first letter in the word carries over to the
    // replacement's first letter and nowhere else: "TEH" gives "The", while "tEH" gives "the". A
    // replacement starting with "ü" keeps its small letter.
    struct {
        const wchar_t* word;
        const wchar_t* replacement;
    } cases[] = {{L"teh", L"the"}, {L"Teh", L"The"}, {L"TEH", L"The"}, {L"Hte", L"The"},
                 {L"tEH", L"the"}, {L"Ueber", L"über"}, {L"other", L""}};
    for (auto& c : cases)
        EXPECT_EQ(list.GetReplacement(c.word), c.replacement) << c.word;

    list.m_changed = false;
    // A second pair for the same wrong word does not replace the first, yet it still marks the
    // list changed.
    list.AddPair({L"teh", L"thee"});
    EXPECT_EQ(list.GetReplacement(L"teh"), L"the");
    EXPECT_TRUE(list.m_changed);

    list.m_changed = false;
    // The argument is trimmed before the lookup, so surrounding spaces do not matter. Removing a
    // word that is not there, as below, leaves the mark clear.
    list.RemovePair(L"  teh ");
    EXPECT_TRUE(list.m_changed);
    EXPECT_EQ(list.GetReplacement(L"teh"), L"");
    list.m_changed = false;
    list.RemovePair(L"teh");
    EXPECT_FALSE(list.m_changed);
}

TEST(SpellReplace, FileFormsAndConversion)
{
    TempDir dir("spelling_replace");
    {
        CSpellDictionaryReplace list;
        list.m_path = dir.File("EN_US_Replace.dic");
        list.SetPairs(L"wrnog=wrong\nadn=and\n\nteh=the\n");
        // The cleared mark shows that SetPairs has saved by itself, before the destructor could.
        EXPECT_FALSE(list.m_changed);
    }
    EXPECT_EQ(Python(kReadList, dir.path().string() + "/EN_US_Replace.dic"), "3,adn=and,teh=the,wrnog=wrong");

    // The older text form is read and rewritten in the binary form.
    dir.Write("text.dic", "teh=the\r\nadn=and\n");
    CSpellDictionaryReplace list;
    list.m_path = dir.File("text.dic");
    list.LoadDictionary();
    EXPECT_EQ(list.GetReplacement(L"adn"), L"and");
    EXPECT_EQ(list.GetReplacement(L"teh"), L"the");
    // The conversion is written during the load, so nothing is left for the destructor to save.
    EXPECT_FALSE(list.m_changed);
    EXPECT_EQ(Python(kReadList, dir.path().string() + "/text.dic"), "2,adn=and,teh=the");

    // A longer text: its bytes read as archive strings span several lines, none of
    // which may become a pair.
    std::string lines, expected;
    std::vector<std::string> sorted;
    for (const char* p : {"teh=the", "adn=and", "wrnog=wrong", "recieve=receive", "seperate=separate",
                          "occured=occurred", "untill=until", "thier=their", "becuase=because",
                          "definately=definitely", "goverment=government", "enviroment=environment",
                          "accomodate=accommodate", "begining=beginning", "beleive=believe", "calender=calendar"}) {
        lines += std::string(p) + "\r\n";
        sorted.push_back(p);
    }
    // These lines are plain lower-case ASCII, so byte order equals the order expected in the file.
    std::sort(sorted.begin(), sorted.end());
    for (const std::string& p : sorted)
        expected += "," + p;
    dir.Write("long.dic", lines);
    CSpellDictionaryReplace longer;
    longer.m_path = dir.File("long.dic");
    // Read as binary, "teh=" is the count 0x3D686574, and the following "t" (0x74) is a string
    // length of 116. This file is long enough to supply those 116 bytes, so the false string is
    // complete, runs across line ends and contains "=" signs. The loader must still recognise the
    // text form.
    longer.LoadDictionary();
    EXPECT_EQ(longer.m_pairs.size(), sorted.size());
    EXPECT_EQ(Python(kReadList, dir.path().string() + "/long.dic"), std::to_string(sorted.size()) + expected);

    // A text whose fourth byte reads as a negative count (Windows-1252 "ß").
    dir.Write("count.dic", "gro\xDF=gross\r\nteh=the\r\n");
    CSpellDictionaryReplace negative;
    negative.m_path = dir.File("count.dic");
    // The bytes 67 72 6F DF give 0xDF6F7267, whose top bit is set. In a plain word list a negative
    // count means no words; here it must lead to the text form instead. The script prints the
    // converted "ß" as UTF-8, C3 9F.
    negative.LoadDictionary();
    EXPECT_EQ(negative.GetReplacement(L"gro\u00DF"), L"gross");
    EXPECT_EQ(Python(kReadList, dir.path().string() + "/count.dic"), "2,gro\xC3\x9F=gross,teh=the");

    // A binary list cut short keeps the pairs before the cut.
    std::string cut = Le32(3) + Str("adn=and") + Str("teh=the") + Str("wrnog=wrong");
    // The last string announces 22 bytes of text but keeps 19, so it ends in the middle of a
    // character. The file must still be treated as binary, or the two complete pairs would be
    // lost.
    cut.resize(cut.size() - 3);
    dir.Write("cut.dic", cut);
    CSpellDictionaryReplace damaged;
    damaged.m_path = dir.File("cut.dic");
    damaged.LoadDictionary();
    EXPECT_EQ(damaged.GetReplacement(L"adn"), L"and");
    EXPECT_EQ(damaged.GetReplacement(L"teh"), L"the");

    // A memory-only list loads and writes nothing.
    CSpellDictionaryReplace memory;
    memory.m_path = dir.File("text.dic");
    // Must be set before loading: the path names a real list with two pairs, and this flag alone
    // keeps them out.
    memory.m_memoryOnly = true;
    memory.LoadDictionary();
    EXPECT_FALSE(memory.IsLoaded());
    memory.AddPair({L"a", L"b"});
    memory.SaveToFile();
    EXPECT_EQ(Python(kReadList, dir.path().string() + "/text.dic"), "2,adn=and,teh=the");
}
