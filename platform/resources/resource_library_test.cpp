/*
 * Checks a built English resource library against listing files and fixed expectations, then
 * checks which files and locale names are refused. The content tests share one opened library and
 * compare its strings, menus, accelerators and version data with exact values, so a change to the
 * resources has to be matched here. The refusal tests write altered copies of the library into
 * temporary folders and look for a few words of the error message. The last group builds a small
 * install tree to follow a locale name from validation to the opened library.
 */
#include "platform/resources/resource_library.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "platform/resources/installed_locales.h"
#include "platform/resources/resource_test_util.h"
#include "platform/resources/string_block.h"
#include "platform/win32/unicode.h"

using namespace restest;

namespace {

TEST(ResourceLibrary, GeneratedLibraryLoadsOnceForTheProcess)
{
    std::string error;
    const ResourceLibrary* a = ResourceLibrary::Open(EnglishLibraryPath(), &error);
    ASSERT_NE(a, nullptr) << error;
    // Comparing pointers, not contents, shows that the second call was answered from the registry.
    EXPECT_EQ(a, ResourceLibrary::Open(EnglishLibraryPath()));
    EXPECT_EQ(a->Path(), std::filesystem::absolute(EnglishLibraryPath()));
}

TEST(ResourceLibrary, EveryListedStringAnswersItsExactText)
{
    auto rows = ReadListing("strings_en-US.tsv");
    // A fixed row count keeps a shortened or empty listing from passing because the loop had
    // little to check.
    ASSERT_EQ(rows.size(), 1907u);
    std::set<uint32_t> blocks;
    for (const auto& row : rows) {
        ASSERT_EQ(row.size(), 2u);
        uint32_t id = uint32_t(std::stoul(row[0]));
        // Sixteen neighbouring ids share a block: 96 to 111 all give 6. The set therefore counts
        // the distinct blocks that the listed strings touch.
        blocks.insert(id / 16);
        std::wstring text;
        ASSERT_TRUE(English().LoadString(id, text)) << id;
        EXPECT_EQ(text, Unicode::FromUtf8(Unescape(row[1]))) << id;
    }
    EXPECT_EQ(blocks.size(), 251u);
}

TEST(ResourceLibrary, StringFormsSurviveStorage)
{
    const auto& lib = English();
    // The text begins with a newline, so the first of its seven newline-separated fields is empty.
    // Trimming it would shift every later field by one.
    EXPECT_EQ(lib.GetString(145), L"\nDossek\nTesly\nTessaly Dossek (*.vqs)\n.vqs\nTesly8.1.Dossek\nTesly Dossek");
    EXPECT_EQ(lib.GetString(408).substr(0, 7), L" *.asf;");
    EXPECT_EQ(lib.GetString(839), L"FM - ");
    // A single space is a real text and must stay distinct from an id that has none.
    EXPECT_EQ(lib.GetString(40908), L" ");
    EXPECT_EQ(lib.GetString(5046), L" & ");
    EXPECT_EQ(lib.GetString(5589), L"ID\tDescription\tStation\tDir\tDistance\r\n");
    EXPECT_EQ(lib.GetString(5598), L"c:\\templates\\apartments");
    EXPECT_EQ(lib.GetString(40628), L"Display document options\n&File\n");
    EXPECT_EQ(lib.GetString(4985), L"Server supported image format.  Default is \"image/png\"");
    EXPECT_EQ(lib.GetString(2768), L":");
    // The one check here for a character outside ASCII. It asks only that the sign is present, not
    // for the whole text.
    EXPECT_NE(lib.GetString(33153).find(L'\u00B0'), std::wstring::npos) << "degree sign";
}

// Framework messages the program shows by id (the new-document failure, the failed
// preview start) carry their own texts, not the unknown-error fallback.
TEST(ResourceLibrary, FrameworkMessagesShownByIdHaveTheirTexts)
{
    const struct {
        uint32_t id;
        const wchar_t* text;
    } cases[] = {
        {61700, L"failed to create an empty document"},
        {61705, L"command failed"},
    };
    for (const auto& c : cases) {
        std::wstring text;
        EXPECT_TRUE(English().LoadString(c.id, text)) << c.id;
        EXPECT_EQ(text, c.text) << c.id;
    }
}

TEST(ResourceLibrary, MissingStringsLoadEmptyAndFail)
{
    const auto& lib = English();
    // These ids fail in different places. 106 shares its block, 96 to 111, with 110, which has a
    // text, so the block is found but the entry is empty. 65535 is the highest id that is looked
    // up at all; 65536 and 0xFFFFFFFF are refused by the range test.
    for (uint32_t id : {0u, 106u, 3000u, 4104u, 4105u, 6790u, 8177u, 33352u, 40576u, 40741u, 65535u, 65536u,
                        0xFFFFFFFFu}) {
        // Filled beforehand to prove that a failing load clears the caller's old text.
        std::wstring text = L"stale";
        EXPECT_FALSE(lib.LoadString(id, text)) << id;
        EXPECT_TRUE(text.empty()) << id;
    }
}

TEST(ResourceLibrary, CurrentLibraryServesTheStringLoader)
{
    // The current library is shared by the whole process, so the test sets its own starting state
    // instead of relying on test order.
    ResourceLibrary::SetCurrent(nullptr);
    EXPECT_EQ(ResourceLibrary::LoadCurrentString(110), L"");
    ResourceLibrary::SetCurrent(&English());
    EXPECT_EQ(ResourceLibrary::LoadCurrentString(110), L"Export File");
    // With a library set, an id without text gives the same empty result as having no library.
    EXPECT_EQ(ResourceLibrary::LoadCurrentString(106), L"");
    // Put back to null so that later tests do not inherit this library.
    ResourceLibrary::SetCurrent(nullptr);
}

// Flattens a menu the way the listing file writes it: path of item indices, kind, id,
// flags, text.
void Flatten(const std::vector<MenuTemplateItem>& items, const std::string& path,
             std::vector<std::vector<std::string>>& out, const std::string& menu)
{
    for (size_t i = 0; i < items.size(); ++i) {
        const auto& it = items[i];
        // Indices count from 0 at each level and are joined by dots: the first item of a pop-up
        // that is fourth in the top pop-up gets "0.3.0".
        std::string p = path.empty() ? std::to_string(i) : path + "." + std::to_string(i);
        // The pop-up test comes first, so an item that opens a submenu is written as POPUP
        // whatever IsSeparator would say.
        std::string kind = it.isPopup ? "POPUP" : it.IsSeparator() ? "SEPARATOR" : "ITEM";
        out.push_back({menu, p, kind, std::to_string(it.id), std::to_string(it.flags), Unicode::ToUtf8(it.text)});
        // A pop-up's own row is written before its children. The listing is compared row by row,
        // so this order matters.
        if (it.isPopup)
            Flatten(it.items, p, out, menu);
    }
}

TEST(ResourceLibrary, MenusAnswerTheListedItems)
{
    // Rows are grouped by menu id and keep their file order within each group, which makes the
    // comparison below cover item order as well as content.
    std::map<std::string, std::vector<std::vector<std::string>>> expected;
    // Taken by value because the text column is unescaped in place before the row is stored.
    for (auto row : ReadListing("menus_en-US.tsv")) {
        ASSERT_EQ(row.size(), 6u);
        row[5] = Unescape(row[5]);
        expected[row[0]].push_back(row);
    }
    ASSERT_EQ(expected.size(), 72u);
    for (const auto& [id, rows] : expected) {
        auto menu = English().LoadMenu(std::stoi(id));
        ASSERT_TRUE(menu) << "menu " << id;
        ASSERT_EQ(menu->items.size(), 1u) << "menu " << id << " has one pop-up";
        std::vector<std::vector<std::string>> got;
        Flatten(menu->items, "", got, id);
        EXPECT_EQ(got, rows) << "menu " << id;
    }
}

TEST(ResourceLibrary, MenuDetails)
{
    auto m113 = English().LoadMenu(113);
    ASSERT_TRUE(m113);
    // Commands sit one level down, inside the menu's single outer pop-up, which has an empty text
    // in this menu.
    const auto& p113 = m113->items[0];
    EXPECT_EQ(p113.text, L"");
    ASSERT_EQ(p113.items.size(), 4u);
    EXPECT_EQ(p113.items[0].flags, MF_DISABLED) << "disabled, not greyed";
    EXPECT_EQ(p113.items[1].flags, MF_DISABLED);
    EXPECT_TRUE(p113.items[2].IsSeparator());
    EXPECT_EQ(p113.items[3].id, 40051);
    EXPECT_EQ(p113.items[3].flags, 0);

    auto m2542 = English().LoadMenu(2542);
    ASSERT_TRUE(m2542);
    EXPECT_TRUE(m2542->items[0].items.back().IsSeparator()) << "ends with a separator, as stored";

    auto m2541 = English().LoadMenu(2541);
    ASSERT_TRUE(m2541);
    EXPECT_EQ(m2541->items[0].items[0].text, L"&Undo\tCtrl+Z");

    // One command, different texts in different menus.
    auto m192 = English().LoadMenu(192);
    ASSERT_TRUE(m192);
    EXPECT_EQ(m192->items[0].items[0].id, 33153);
    EXPECT_EQ(m192->items[0].items[0].text, L"Right 10\u00B0");
    auto m2512 = English().LoadMenu(2512);
    ASSERT_TRUE(m2512);
    // Here the same command is reached through a nested pop-up. The words "Rotate Right" belong to
    // the pop-up, so the item itself needs only the angle.
    const auto& rotateRight = m2512->items[0].items[3];
    EXPECT_TRUE(rotateRight.isPopup);
    EXPECT_EQ(rotateRight.text, L"Rotate Right");
    EXPECT_EQ(rotateRight.items[0].id, 33153);
    EXPECT_EQ(rotateRight.items[0].text, L"10\u00B0");

    EXPECT_EQ(English().LoadMenu(145)->items[0].text, L"&File");
    // An absent number and an absent name both give no menu.
    EXPECT_FALSE(English().LoadMenu(114));
    EXPECT_FALSE(English().LoadMenu("NO_SUCH_MENU"));
}

TEST(ResourceLibrary, AcceleratorTableAnswersTheListedEntries)
{
    auto rows = ReadListing("accelerators_en-US.tsv");
    ASSERT_EQ(rows.size(), 49u);
    auto table = English().LoadAccelerators(154);
    ASSERT_TRUE(table);
    ASSERT_EQ(table->size(), 49u);
    for (size_t i = 0; i < rows.size(); ++i) {
        // Columns 1 and 2 are hexadecimal, column 3 is decimal. Column 0 serves only the failure
        // message.
        AccelEntry want{uint16_t(std::stoul(rows[i][1], nullptr, 16)), uint16_t(std::stoul(rows[i][2], nullptr, 16)),
                        uint16_t(std::stoul(rows[i][3]))};
        EXPECT_EQ((*table)[i], want) << "entry " << rows[i][0];
        EXPECT_EQ((*table)[i].flags & (FVIRTKEY | FNOINVERT), FVIRTKEY | FNOINVERT);
        // The end marker must be on the last of the 49 entries, index 48, and on no other.
        EXPECT_EQ(((*table)[i].flags & ACCEL_LAST_ENTRY) != 0, i == 48);
    }
    // Several keys lead to Redo: Ctrl+R, Ctrl+Y, Ctrl+Shift+Z.
    std::set<std::pair<uint16_t, uint16_t>> redo;
    // The mask keeps only the modifier keys, so the flags common to all entries and the end marker
    // do not affect the comparison. Using a set makes the order of the entries irrelevant.
    for (const auto& e : *table)
        if (e.cmd == 57644)
            redo.insert({uint16_t(e.flags & (FSHIFT | FCONTROL | FALT)), e.key});
    EXPECT_EQ(redo, (std::set<std::pair<uint16_t, uint16_t>>{
                        {FCONTROL, 'R'}, {FCONTROL, 'Y'}, {uint16_t(FCONTROL | FSHIFT), 'Z'}}));
    EXPECT_FALSE(English().LoadAccelerators(155));
}

TEST(ResourceLibrary, InventoryOfTheBuiltTypes)
{
    // Types and ids are kept as text, so numbered and named keys fit in one map. The Win32 type
    // numbers used below are 4 menu, 6 string table, 9 accelerators, 16 version and 24 manifest.
    std::map<std::string, std::set<std::string>> ids;
    size_t strings = 0;
    for (const auto& e : English().Directory().Entries()) {
        EXPECT_EQ(e.language, LANG_EN_US);
        ids[e.type.ToString()].insert(e.id.ToString());
        // A string resource is a block of 16 slots, some of them without text, so the filled slots
        // are counted rather than the blocks.
        if (!e.type.IsName() && e.type.Number() == RT_STRING)
            for (uint32_t i = 0; i < 16; ++i)
                strings += StringBlock::Entry(e.data, i).has_value();
    }
    std::set<std::string> types;
    for (const auto& [t, _] : ids)
        types.insert(t);
    EXPECT_TRUE(types.count("4") && types.count("6") && types.count("9") && types.count("16") && types.count("24"));
    // the other types: Pictures.InventoryOfTheWholeLibrary
    EXPECT_EQ(ids["6"].size(), 253u);
    // This counts what is stored, not what is listed: 1910 strings in 253 blocks here, against
    // 1907 rows in 251 blocks in the listing test. The two pairs of totals are kept separately.
    EXPECT_EQ(strings, 1910u);
    EXPECT_EQ(ids["4"].size(), 72u);
    for (const auto& id : ids["4"]) {
        int n = std::stoi(id);
        // These ranges only bound the ids; the exact number of menus is fixed by the count above.
        EXPECT_TRUE((n >= 113 && n <= 219) || n == 817 || (n >= 2512 && n <= 2642)) << n;
    }
    EXPECT_EQ(ids["9"], std::set<std::string>{"154"});
    // The same id that LoadVersionInfo uses when the caller gives none.
    EXPECT_EQ(ids["16"], std::set<std::string>{"1"});
    EXPECT_EQ(ids["24"], std::set<std::string>{"2"});
    auto manifest = English().FindResource(RT_MANIFEST, 2);
    std::string xml(manifest.begin(), manifest.end());
    EXPECT_NE(xml.find("level=\"asInvoker\" uiAccess=\"false\""), std::string::npos);
}

TEST(ResourceLibrary, VersionBlock)
{
    auto v = English().LoadVersionInfo();
    ASSERT_TRUE(v);
    ASSERT_TRUE(v->hasFixedInfo);
    // The signature that the Win32 fixed version block carries.
    EXPECT_EQ(v->fixed.dwSignature, 0xFEEF04BDu);
    EXPECT_EQ(v->FileVersionText(), L"8.1.6.36461");
    // Each part takes 16 bits in the fixed block. 36461 is 0x8E6D, above 32767, so reading it as a
    // signed value would make it negative.
    EXPECT_EQ(v->ProductVersion(), (std::array<uint32_t, 4>{8, 1, 6, 36461}));
    EXPECT_EQ(v->fixed.dwFileFlagsMask, 0x3Fu);
    EXPECT_EQ(v->fixed.dwFileFlags, 0x21u);
    EXPECT_EQ(v->fixed.dwFileOS, 4u);
    EXPECT_EQ(v->fixed.dwFileType, 2u);
    EXPECT_EQ(v->fixed.dwFileSubtype, 0u);
    // Joining both halves with OR checks in one step that each is 0.
    EXPECT_EQ(v->fixed.dwFileDateMS | v->fixed.dwFileDateLS, 0u);
    ASSERT_EQ(v->tables.size(), 1u);
    const auto& t = v->tables[0];
    // The key spells two hexadecimal numbers: "0409" is the language and "04b0" the code page, as
    // the next two checks confirm.
    EXPECT_EQ(t.key, L"040904b0");
    EXPECT_EQ(t.language, 0x0409);
    EXPECT_EQ(t.codePage, 0x04B0);
    std::vector<std::wstring> keys;
    for (const auto& [k, _] : t.strings)
        keys.push_back(k);
    // Compared as a vector, so the stored order of the keys is checked along with their names.
    EXPECT_EQ(keys, (std::vector<std::wstring>{L"Comments", L"CompanyName", L"FileDescription", L"FileVersion",
                                               L"InternalName", L"LegalCopyright", L"LegalTrademarks",
                                               L"OriginalFilename", L"ProductName", L"ProductVersion"}));
    EXPECT_EQ(v->FindString(L"FileVersion"), L"8.1.6.36461");
    EXPECT_EQ(v->FindString(L"ProductVersion"), L"8.1.6.36461");
    EXPECT_EQ(v->FindString(L"LegalTrademarks"), L" ");
    EXPECT_EQ(v->FindString(L"CompanyName"), L"Orlanth Software, Inc.");
    EXPECT_EQ(v->FindString(L"LegalCopyright")->size(), 4u);
    // The translation list must name the same language and code page pair as the key of the one
    // string table.
    EXPECT_EQ(v->translations, (std::vector<std::pair<uint16_t, uint16_t>>{{0x0409, 0x04B0}}));
}

// ---- libraries that must not load ---------------------------------------------------

std::string EnglishBytes() { return ReadFile(EnglishLibraryPath()); }

// Looks for a fragment of the message, because the full text includes a path that changes with
// each temporary folder. Rewording the errors in Open or in the directory parser can break these
// callers.
void ExpectRefused(const std::filesystem::path& path, const std::string& words)
{
    std::string error;
    EXPECT_EQ(ResourceLibrary::Open(path, &error), nullptr) << path;
    EXPECT_NE(error.find(words), std::string::npos) << error;
}

TEST(ResourceLibrary, MissingOrNonFileIsRefused)
{
    TempDir dir("resource_library_test");
    ExpectRefused(dir.path() / "Lingpak_xx.so", "not found");
    ExpectRefused("", "not found");
    // The folder exists, so it passes the first test and must be stopped by the regular-file test.
    ExpectRefused(dir.path(), "not a file");
}

TEST(ResourceLibrary, TruncatedLibraryIsRefused)
{
    TempDir dir("resource_library_test");
    std::string bytes = EnglishBytes();
    // The cuts fall in different parts of the file: 0 and 3 end inside the 16 identification
    // bytes, 40 ends inside the ELF header, which takes 52 or 64 bytes, and the larger ones end
    // after it, where the header table and segment checks apply.
    for (size_t size : {size_t(0), size_t(3), size_t(40), size_t(200), bytes.size() / 3, bytes.size() / 2,
                        bytes.size() - 4096}) {
        auto p = dir.path() / ("cut_" + std::to_string(size) + ".so");
        WriteFile(p, bytes.substr(0, size));
        std::string error;
        EXPECT_EQ(ResourceLibrary::Open(p, &error), nullptr) << size;
        // Only some message is required, since the wording depends on where the cut falls.
        EXPECT_FALSE(error.empty());
    }
}

TEST(ResourceLibrary, ForeignFilesAreRefused)
{
    TempDir dir("resource_library_test");
    // At 22 bytes the text is long enough for the identification read to succeed, so it is the
    // comparison with the ELF mark that refuses it.
    WriteFile(dir.path() / "text.so", "this is not a library\n");
    ExpectRefused(dir.path() / "text.so", "not a shared library");

    // A real shared library that is not ours: the C library.
    Dl_info info{};
    ASSERT_TRUE(dladdr(reinterpret_cast<void*>(&dlopen), &info));
    // This library is already in use by the process. Refusing it drops only the reference that
    // Open took, so it stays loaded.
    ExpectRefused(info.dli_fname, "holds no resource directory");
}

TEST(ResourceLibrary, DamagedDirectoryIsRefused)
{
    TempDir dir("resource_library_test");
    std::string bytes = EnglishBytes();
    // The directory's signature marks where it begins in the file; the offsets in the cases count
    // from there. The signature is eight bytes long, so the format case patches the bytes right
    // after it.
    size_t at = bytes.find("VSRESDIR");
    ASSERT_NE(at, std::string::npos);

    struct Case {
        const char* name;
        size_t offset;
        std::string patch;
        const char* words;
    } cases[] = {
        {"magic", 0, "XSRESDIR", "bad signature"},
        {"format", 8, std::string("\x02\x00", 2), "unsupported resource directory format"},
        {"size", 12, std::string("\xFF\xFF\xFF\x7F", 4), "truncated"},
        {"content", 5000, "\x01", "checksum"},
    };
    for (const auto& c : cases) {
        std::string damaged = bytes;
        // A one-byte patch is applied with XOR, so the byte changes whatever its value was; longer
        // patches overwrite. Neither changes the file's length, so the segment checks still pass
        // and the refusal has to come from parsing the directory.
        if (c.patch.size() == 1)
            damaged[at + c.offset] ^= c.patch[0];
        else
            damaged.replace(at + c.offset, c.patch.size(), c.patch);
        auto p = dir.path() / (std::string("damaged_") + c.name + ".so");
        WriteFile(p, damaged);
        // Names the case in any failure reported from inside the helper.
        SCOPED_TRACE(c.name);
        ExpectRefused(p, c.words);
    }
}

// ---- installed locales --------------------------------------------------------------

TEST(InstalledLocales, NamesAreChecked)
{
    // The accepted shapes cover two- and three-letter languages, an optional four-letter script,
    // and a region of two letters or three digits.
    for (const wchar_t* good : {L"en-US", L"de", L"fil-PH", L"zh-Hant-TW", L"sr-Latn-RS", L"es-419"})
        EXPECT_TRUE(InstalledLocales::IsValidName(good)) << Unicode::ToUtf8(good);
    // Besides wrong lengths and separators, the list covers path parts, a trailing newline and a
    // letter outside ASCII.
    for (const wchar_t* bad : {L"", L"e", L"engl", L"en-", L"en-U", L"en_US", L"../en-US", L"en-US/..", L"en US",
                               L"en-US\n", L"en-abcdefghi", L"..", L"/etc", L"en-\u00DCS"})
        EXPECT_FALSE(InstalledLocales::IsValidName(bad)) << Unicode::ToUtf8(bad);
    // LibraryPath refuses a bad name by itself, even when the caller has not asked IsValidName
    // first.
    EXPECT_FALSE(InstalledLocales::LibraryPath("/opt/v", L"../x"));
    EXPECT_EQ(*InstalledLocales::LibraryPath("/opt/v", L"en-US"), "/opt/v/Locale/en-US/Lingpak_en-US.so");
}

TEST(InstalledLocales, OnlyInstalledNamesSelectALibrary)
{
    TempDir install("resource_library_test");
    std::string lib = EnglishBytes();
    WriteFile(install.path() / "Locale/en-US/Lingpak_en-US.so", lib);
    WriteFile(install.path() / "Locale/fr/Lingpak_fr.so", lib);
    std::filesystem::create_directories(install.path() / "Locale/de-DE");           // no library
    WriteFile(install.path() / "Locale/bad name/Lingpak_bad name.so", lib);          // not a locale name
    WriteFile(install.path() / "Locale/it-IT/Lingpak_en-US.so", lib);                // wrong file name
    WriteFile(install.path() / "Locale/Lingpak_es.so", lib);                         // not in a folder
    WriteFile(install.path() / "elsewhere/Lingpak_xx.so", lib);

    // A locale counts only if its folder holds a library named after that same folder, which
    // leaves two of the entries above. The order of the list is checked too.
    EXPECT_EQ(InstalledLocales::List(install.path()), (std::vector<std::wstring>{L"en-US", L"fr"}));
    // The search ignores case, but the answer has the spelling used on disk.
    EXPECT_EQ(InstalledLocales::Find(install.path(), L"EN-us"), L"en-US");
    EXPECT_FALSE(InstalledLocales::Find(install.path(), L"de-DE"));
    // A folder that does not exist gives an empty list, not a failure.
    EXPECT_TRUE(InstalledLocales::List(install.path() / "nothing").empty());

    std::string error;
    const ResourceLibrary* en = ResourceLibrary::OpenInstalledLocale(install.path(), L"en-us", &error);
    ASSERT_NE(en, nullptr) << error;
    // The request was in lower case; the file name shows that the installed spelling was used to
    // build the path.
    EXPECT_EQ(en->Path().filename(), "Lingpak_en-US.so");
    EXPECT_EQ(en->GetString(110), L"Export File");

    // Names as a settings file could hold them: none of them reaches the loader.
    for (const wchar_t* name : {L"de-DE", L"it-IT", L"../elsewhere", L"../../elsewhere/Lingpak_xx.so", L"bad name",
                                L"", L"Default"}) {
        // Emptied on each turn, so a message left by the previous name cannot satisfy the check
        // below.
        error.clear();
        EXPECT_EQ(ResourceLibrary::OpenInstalledLocale(install.path(), name, &error), nullptr)
            << Unicode::ToUtf8(name);
        EXPECT_FALSE(error.empty());
    }
}

} // namespace
