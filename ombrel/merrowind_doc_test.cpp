/*
 * Builds documents in memory or byte by byte, passes them through the loaders in several forms,
 * and checks what comes back or which failure is reported. The path runs from the header check
 * through LoadLegacyDocumentFromFile to the StorageUtil entry points that take text or a file, and
 * ends with the conversion code that picks diagrams and writes their JSON. Tests that expect a
 * storage failure share one helper for its code, message and location. The fixture starts the
 * library globals before each test and gives it its own temporary folder, where files are written
 * before they are loaded.
 */
#include "ombrel/merrowind_doc.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <vector>

#include "forms/fi_dr_view.h"
#include "forms/fi_text.h"
#include "ombrel/conversion.h"
#include "ombrel/library_globals.h"
#include "ombrel/ombrel_test_util.h"
#include "ombrel/storage_util.h"
#include "tests/support/string_table.h"
#include "platform/archive/archive.h"
#include "platform/win32/unicode.h"
#include "platform/xml/base64.h"

namespace {

// A header of the given version, family and mask followed by padding to `size` bytes.
std::vector<uint8_t> HeaderBytes(uint8_t version, const char* magic, uint32_t mask, size_t size = 200)
{
    // The highest byte written below is at offset 59, so size has to be at least 60; the smallest
    // passed in this document is 92. The zero fill matters, because it terminates the two short
    // texts placed at 12 and 44.
    std::vector<uint8_t> b(size, 0);
    b[0] = version;
    std::memcpy(&b[1], magic, 3);
    const uint8_t id[8] = {0x77, 0xF6, 0x85, 0x3E, 0xBF, 0x6A, 0xD2, 0x11};
    std::memcpy(&b[4], id, 8);
    std::memcpy(&b[12], "Vistrel", 7);
    std::memcpy(&b[44], "7.0", 3);
    // The mask is copied in the machine's own byte order, so a test value such as 127 lands in
    // byte 56 on a little-endian machine.
    std::memcpy(&b[56], &mask, 4);
    return b;
}

// The start of a loader failure's location: the product tag with the major and minor
// numbers of the library's version, the string id and the loaders' source file.
std::wstring StorageLocationStart(int code)
{
    // Joins the first two numbers of the version without their dot: a version text of 7.1.3 has
    // dots at 1 and 3, giving 7 and 1, so the tag reads KMWWeb71. With no second dot the count
    // runs past the end and substr stops at the end of the text.
    const std::wstring& version = OmbrelGlobals::ProductVersion();
    const size_t first = version.find(L'.');
    const size_t second = version.find(L'.', first + 1);
    return L"[KMWWeb" + version.substr(0, first) + version.substr(first + 1, second - first - 1) + L"-" +
           std::to_wstring(code) + L"-utilityStorage-";
}

// A failure with its message start, its string id and a location ending in its line.
void ExpectStorageFailure(const StorageUtil::kResult& r, int code, const std::wstring& messageStart,
                          const std::string& what)
{
    // The ASSERT lines leave this helper but not the calling test, so a caller goes on after a
    // failed check here. The text in what is the one clue to which table row failed.
    EXPECT_EQ(r.ok, 0) << what;
    EXPECT_EQ(r.code, code) << what;
    // Compares a prefix, so an empty messageStart accepts whatever message there is; callers that
    // pass one compare the full message themselves.
    EXPECT_EQ(r.message.substr(0, messageStart.size()), messageStart) << what;
    const std::wstring start = StorageLocationStart(code);
    // Has to be an ASSERT: with a location shorter than the expected start, the substr that skips
    // that start would throw instead of reporting a failure.
    ASSERT_EQ(r.location.substr(0, start.size()), start) << what << " " << Unicode::ToUtf8(r.location);
    const std::wstring line = r.location.substr(start.size());
    // What is left is the line number and the closing bracket, for example 214], so two characters
    // is the least that can be right.
    ASSERT_GE(line.size(), 2u) << what;
    EXPECT_EQ(line.back(), L']') << what;
    // stoi stops at the first character that is not a digit, so the closing bracket does not need
    // to be cut off first.
    EXPECT_GT(std::stoi(line), 0) << what;
}

} // namespace

// gtest builds a new fixture object for each test, so files written to temp by one test are not
// seen by another.
class OmbrelDocument : public ::testing::Test {
protected:
    // Runs before each test body, so the globals must tolerate being started again when they are
    // already running.
    void SetUp() override { OmbrelGlobals::EnsureStarted(); }
    OmbrelTest::TempFolder temp;
};

// The library's compiled table: its own texts (7917 differs from the program's), the
// trailing blank of 7913 kept, ids it does not hold empty.
TEST(OmbrelStrings, CompiledTableHoldsTheLibrarysTexts)
{
    // This is a plain TEST without the fixture, so nothing here starts the globals before the
    // table is read.
    EXPECT_EQ(OmbrelGlobals::BuiltInString(7917), L"File '%1' open failed - %2");
    EXPECT_EQ(OmbrelGlobals::BuiltInString(7913), L"System error %2 occurred at location (%1) ");
    EXPECT_EQ(OmbrelGlobals::BuiltInString(5888), L"the diagram");
    // The unit labels and marks of the drawing scale's lengths, as the program's table.
    const auto program = test_strings::ReadSource(test_strings::EnglishSourcePath());
    // These texts are compared with the string source file instead of literals, so a change on one
    // side alone is noticed. The use of at() makes an id absent from that source throw rather than
    // compare with an empty text.
    for (uint32_t id : {6650u, 6651u, 6652u, 6653u, 6655u, 6656u, 6658u, 6659u})
        EXPECT_EQ(OmbrelGlobals::BuiltInString(id), program.at(id)) << id;
    EXPECT_EQ(OmbrelGlobals::BuiltInString(7910), L"");
    EXPECT_EQ(OmbrelGlobals::BuiltInString(6000), L"");
    // This id has 7917 in its low 16 bits. An empty answer shows that the lookup compares the
    // whole number and does not cut it to 16 bits.
    EXPECT_EQ(OmbrelGlobals::BuiltInString(0x10000 + 7917), L"");
}

TEST_F(OmbrelDocument, HeaderReadabilityTable)
{
    // The rows walk along the limits of the check: 0 bytes give 5, 11 bytes give 4, and 12 bytes
    // with version 1 are readable even though magic and id are zero. Version 163 passes and 164
    // gives 3. Mask 128 shares no bit with 127 and gives 6, and an unknown magic gives 4.
    struct Case {
        std::vector<uint8_t> bytes;
        int code;
        const wchar_t* messageStart;
    } cases[] = {
        {{}, 5, L"KMWWeb is unable to load the contents of f.kmw - it is empty."},
        {std::vector<uint8_t>(11, 1), 4, L"An error occurred loading f.kmw"},
        {[] { std::vector<uint8_t> b(12, 0); b[0] = 1; return b; }(), 1, L""},
        {HeaderBytes(163, "KMW", 127), 1, L""},
        {HeaderBytes(164, "KMW", 127), 3, L"KMWWeb is unable to open f.kmw due to version incompatibilities"},
        {HeaderBytes(125, "QLM", 128), 6, L"KMWWeb is unable to open f.kmw due to version or technology"},
        {HeaderBytes(160, "XYZ", 127), 4, L"An error occurred loading f.kmw"},
    };
    for (const Case& c : cases) {
        CDossekDocHdr header;
        std::wstring message;
        EXPECT_EQ(header.CheckFileReadable(c.bytes, L"f.kmw", message), c.code) << c.bytes.size();
        // The readable rows have an empty start, which matches all texts, so for them the code
        // alone is tested.
        EXPECT_EQ(message.substr(0, std::wcslen(c.messageStart)), c.messageStart);
    }
}

// A path's own percent signs (an escaped name such as "%20") are not taken for the
// message's placeholders.
TEST_F(OmbrelDocument, ReadabilityMessagesKeepThePathAsItIs)
{
    const std::wstring app = OmbrelGlobals::AppName();
    // Unlike the table test before it, this one compares whole messages, since a wrongly replaced
    // percent sign could sit anywhere in the text. The paths contain %20, %3b, %4, %1 and %2, some
    // of which look just like placeholders.
    struct Case {
        std::vector<uint8_t> bytes;
        const wchar_t* path;
        std::wstring message;
    } cases[] = {
        {std::vector<uint8_t>(11, 1), L"My%20Diagram.kmw",
         L"An error occurred loading My%20Diagram.kmw - it is not compatible with " + app + L" version " +
             OmbrelGlobals::ProductVersion()},
        {HeaderBytes(164, "KMW", 127), L"a%3b%4.kmw",
         app + L" is unable to open a%3b%4.kmw due to version incompatibilities. This file was last saved by "
               L"Vistrel version 7.0"},
        {{}, L"%1%2.kmw", app + L" is unable to load the contents of %1%2.kmw - it is empty."},
    };
    for (const Case& c : cases) {
        CDossekDocHdr header;
        std::wstring message;
        EXPECT_NE(header.CheckFileReadable(c.bytes, c.path, message), CDossekDocHdr::kReadable);
        EXPECT_EQ(message, c.message) << Unicode::ToUtf8(c.path);
    }
    CMerrowindDoc doc;
    // The version, magic and mask are ones the readability check accepts, so the load gets past it
    // and fails on the content that should follow. This covers the second place where a path is
    // put into a message.
    std::vector<uint8_t> cut = HeaderBytes(163, "KMW", 127, 92);
    std::wstring message;
    EXPECT_FALSE(LoadLegacyDocumentFromFile(doc, cut, L"%2x.kmw", message));
    EXPECT_EQ(message, app + L" is unable to load the contents of %2x.kmw - it is corrupted or truncated.");
}

TEST_F(OmbrelDocument, LegacyProductTable)
{
    // HeaderBytes writes Vistrel and 7.0 into every header, yet version 3 is expected to report
    // Merrowind Draw 1.5. For these old versions the name, the version text and the mask must come
    // from the version number and family, not from the stored fields.
    struct Case {
        uint8_t version;
        const char* magic;
        const wchar_t* product;
        const wchar_t* text;
        uint32_t mask;
    } cases[] = {
        {3, "KMW", L"Merrowind Draw", L"1.5", 3},   {9, "KMW", L"Merrowind Draw", L"4.0", 3},
        {14, "KMW", L"Vistrel", L"", 7},            {107, "KMW", L"Vistrel", L"4.0", 7},
        {112, "QLM", L"Brennix/BRISKO", L"4.0", 127}, {120, "QLM", L"Brennix/BRISKO", L"", 127},
    };
    for (const Case& c : cases) {
        CDossekDocHdr header;
        std::wstring message;
        // The mask is stored as 0 so that the expected 3, 7 or 127 can only have been filled in by
        // the check. The return code is ignored because this test is about the fields left in the
        // header.
        header.CheckFileReadable(HeaderBytes(c.version, c.magic, 0), L"", message);
        EXPECT_EQ(header.GetProductName(), c.product) << int(c.version);
        EXPECT_EQ(header.GetVersionText(), c.text) << int(c.version);
        EXPECT_EQ(header.mask, c.mask) << int(c.version);
    }
}

// The document kind from the scenes, first rule that applies; a kind already stored
// stays.
TEST_F(OmbrelDocument, DocumentKindRules)
{
    struct Scene {
        const wchar_t* name;
        const wchar_t* type;  // property 82
        const wchar_t* icon;  // property 30
    };
    // The icon rule looks at the folder around the document, so a KMI file is placed beside
    // iconFile. Neither sym.kmw is ever created; DetermineDocType gets them as paths alone.
    std::filesystem::create_directories(temp.path / "icons");
    std::ofstream(temp.path / "icons" / "ICON01.KMI") << "x";
    const std::wstring iconFile = (temp.path / "icons" / "sym.kmw").wstring();
    const std::wstring plainFile = (temp.path / "sym.kmw").wstring();
    // Reading the rows in order: a Formset Master scene gives 1 even in second place, and type 1
    // on any scene gives 7, also after a scene of type 9. Type 9 on the first scene with a label
    // on the second gives 2, but type 9 on the second scene does not. A label on a single scene
    // gives 6 for iconFile and 0 for plainFile or no path. The last row keeps its stored 3
    // although its scene name would give 1.
    struct Case {
        std::vector<Scene> scenes;
        const wchar_t* stored;
        std::wstring path;
        int32_t kind;
    } cases[] = {
        {{}, L"", L"", 0},
        {{{L"Plan", L"", L""}, {L"Formset Master", L"", L""}}, L"", L"", 1},
        {{{L"Plan", L"9", L""}, {L"Page", L"1", L""}}, L"", L"", 7},
        {{{L"Page", L"1", L""}}, L"", L"", 7},
        {{{L"Plan", L"9", L""}, {L"Other", L"", L"Tree"}}, L"", L"", 2},
        {{{L"Plan", L"", L""}, {L"Other", L"9", L""}}, L"", iconFile, 0},
        {{{L"Plan", L"", L"Tree"}}, L"", L"", 0},
        {{{L"Plan", L"", L"Tree"}}, L"", plainFile, 0},
        {{{L"Plan", L"", L"Tree"}}, L"", iconFile, 6},
        {{{L"Formset Master", L"", L""}}, L"3", L"", 3},
    };
    for (const Case& c : cases) {
        CMerrowindDoc doc;
        for (const Scene& s : c.scenes) {
            auto d = OmbrelTest::MakeDrawing(s.name);
            d->SetProperty(82, s.type);
            d->SetProperty(30, s.icon);
            // release() gives up the unique_ptr's hold, so from here on the workbook's list has
            // the drawing and the test must not delete it.
            doc.GetWorkbook()->Scenes().AddTail(d.release());
        }
        // An empty text means that no kind was set beforehand, which is the state in which the
        // rules are applied.
        if (*c.stored)
            doc.SetDocType(std::stoi(c.stored));
        EXPECT_EQ(doc.DetermineDocType(c.path), c.kind) << c.scenes.size() << " " << Unicode::ToUtf8(c.path);
    }

    // A loaded document of a current header version with an icon label is a symbol
    // file without looking at its folder, and the kind is kept with the document.
    std::vector<std::unique_ptr<kDrawing>> drawings;
    drawings.push_back(OmbrelTest::MakeDrawing(L"Plan"));
    drawings.back()->SetProperty(30, L"Tree");
    // The same label with plainFile gave 0 in the table above. Here the drawing goes through a
    // written header first, and the expected kind becomes 6, so the header version takes part in
    // the rule.
    const std::vector<uint8_t> bytes = OmbrelTest::DocumentBytes(std::move(drawings), temp.path);
    CMerrowindDoc loaded;
    std::wstring message;
    ASSERT_TRUE(LoadLegacyDocumentFromFile(loaded, bytes, plainFile, message)) << message;
    // The kind can be read in two ways, as text in property 22 and as a number from GetDocType,
    // and both have to agree after a load.
    EXPECT_EQ(loaded.GetProperty(22), L"6");
    EXPECT_EQ(loaded.GetDocType(), 6);
}

// What follows the workbook of an old file depends on its header: version 107 holds
// one object that is read and dropped, and the trailer starts at a version that
// depends on the family.
TEST_F(OmbrelDocument, OldFilesReadWhatTheirVersionHolds)
{
    // With version 107 the same QLM file loads when the extra object is present and fails when it
    // is absent, so the object is required, not optional. Version 107 of KMW then reads a trailer
    // after it, while 107 of QLM, 105 and 5 of KMW load without one. Version 9 of KMW has a
    // trailer but no extra object.
    struct Case {
        uint8_t version;
        const char* magic;
        bool extraObject;
        int32_t trailer;  // -1: none written
        bool loads;
    } cases[] = {
        {107, "QLM", true, -1, true},  {107, "QLM", false, -1, false}, {107, "KMW", true, 77, true},
        {105, "KMW", false, -1, true}, {9, "KMW", false, 9, true},     {5, "KMW", false, -1, true},
    };
    const uint8_t id[8] = {0x77, 0xF6, 0x85, 0x3E, 0xBF, 0x6A, 0xD2, 0x11};
    for (const Case& c : cases) {
        // The file is put together by hand in the order the loader reads it: version, magic, id,
        // workbook, extra object, trailer. For these versions the header ends after 1 + 3 + 8 = 12
        // bytes and the workbook follows at once, with none of the later fields that HeaderBytes
        // fills.
        CArchive ar;
        ar << c.version;
        ar.Write(c.magic, 3);
        ar.Write(id, sizeof id);
        kWrkBk workbook;
        workbook.Scenes().AddTail(OmbrelTest::MakeDrawing(L"Plan").release());
        ar.WriteObject(&workbook);
        kWrkBk extra;
        if (c.extraObject)
            ar.WriteObject(&extra);
        // The trailer is one byte, a 32-bit number and one more byte. The number is what
        // TrailerValue must return, so each row uses its own value.
        if (c.trailer >= 0)
            ar << uint8_t(1) << c.trailer << uint8_t(0);
        const std::vector<uint8_t> bytes = ar.TakeStoredBytes();

        CMerrowindDoc doc;
        std::wstring message;
        // Keeps messages of the expected failures out of the test log. gtest allows one capture of
        // stderr at a time, so each start needs its GetCapturedStderr before the next pass of the
        // loop.
        testing::internal::CaptureStderr();
        const bool loaded = LoadLegacyDocumentFromFile(doc, bytes, L"old.kmw", message);
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(loaded, c.loads) << int(c.version) << c.magic << " " << Unicode::ToUtf8(message);
        // A refused file has no content worth checking, and the row has already been judged by
        // comparing loaded with c.loads.
        if (!loaded)
            continue;
        EXPECT_EQ(doc.GetWorkbook()->GetSceneCount(), 1u) << int(c.version);
        // A file without a trailer reports 0, so the marker -1 is raised to 0 while 77 and 9 stay
        // as they are.
        EXPECT_EQ(doc.TrailerValue(), std::max(c.trailer, 0)) << int(c.version) << c.magic;
    }
}

TEST_F(OmbrelDocument, SavedDocumentReadsBackWithTrailer)
{
    std::vector<std::unique_ptr<kDrawing>> drawings;
    drawings.push_back(OmbrelTest::MakeDrawing(L"Site plan", 2));
    const std::vector<uint8_t> bytes = OmbrelTest::DocumentBytes(std::move(drawings), temp.path);
    ASSERT_FALSE(bytes.empty());
    CMerrowindDoc doc;
    std::wstring message;
    ASSERT_TRUE(LoadLegacyDocumentFromFile(doc, bytes, L"x.kmw", message)) << message;
    ASSERT_EQ(doc.GetWorkbook()->GetSceneCount(), 1u);
    kDrawing* scene = doc.GetWorkbook()->GetSceneAt(0);
    EXPECT_EQ(scene->GetName(), L"Site plan");
    // The 2 given to MakeDrawing has to come back as two shapes on the Symbols layer, which shows
    // that the shapes were stored and not just the scene.
    EXPECT_EQ(scene->FindLayer(L"Symbols")->GetShapes().GetCount(), 2u);

    // Every cut of the file fails cleanly with the truncation message.
    for (size_t cut : {size_t(13), bytes.size() / 2, bytes.size() - 1}) {
        // The cuts stop one byte after the 12 bytes of version, magic and id, in the middle, and
        // one byte before the end. The last one shows that even the final byte is needed for a
        // load to succeed.
        CMerrowindDoc broken;
        std::wstring why;
        testing::internal::CaptureStderr();
        // The path is empty here, which is why the expected message speaks of the diagram or file
        // where other tests see a file name.
        EXPECT_FALSE(LoadLegacyDocumentFromFile(broken, std::span(bytes.data(), cut), L"", why));
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(why, L"KMWWeb is unable to load the contents of the diagram or file - it is corrupted or truncated.");
    }
}

// The document is made by its run-time class; a new document holds one default
// diagram; saving goes through the storing branch and reads back.
TEST_F(OmbrelDocument, RuntimeClassNewDocumentAndSave)
{
    const CRuntimeClass* cls = CRuntimeClass::FromName("CMerrowindDoc");
    ASSERT_NE(cls, nullptr);
    EXPECT_TRUE(cls->IsDerivedFrom(RUNTIME_CLASS(CDocument)));
    std::shared_ptr<CMerrowindDoc> doc = CreateMerrowindDoc();
    ASSERT_TRUE(doc);
    // Compares pointers: the object must return the very descriptor that the lookup by name found,
    // not an equal copy of it.
    EXPECT_EQ(doc->GetRuntimeClass(), cls);

    // The path, a property and the modified flag are set first so that OnNewDocument has something
    // to clear. Without this the checks after it would also pass if it did nothing.
    doc->SetPathName((temp.path / "old.kmw").wstring(), false);
    doc->SetProperty(19, L"gone");
    doc->SetModifiedFlag(true);
    ASSERT_TRUE(doc->OnNewDocument());
    EXPECT_TRUE(doc->GetPathName().empty());
    EXPECT_FALSE(doc->IsModified());
    EXPECT_EQ(doc->GetProperty(19), L"");
    ASSERT_EQ(doc->GetWorkbook()->GetSceneCount(), 1u);

    // Kind 6 is the mark that is followed through the save. A document rebuilt from defaults
    // instead of from the file would not carry it.
    doc->SetDocType(6);
    doc->SetModifiedFlag(true);
    const std::wstring path = (temp.path / "saved.kmw").wstring();
    ASSERT_TRUE(doc->OnSaveDocument(path));
    EXPECT_FALSE(doc->IsModified());
    std::ifstream in(temp.path / "saved.kmw", std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Stops the test before loading if the file holds no more than 92 bytes, which tells a save
    // that wrote almost nothing from a load that failed.
    ASSERT_GT(bytes.size(), 92u);
    CMerrowindDoc loaded;
    std::wstring message;
    ASSERT_TRUE(LoadLegacyDocumentFromFile(loaded, bytes, path, message)) << message;
    EXPECT_EQ(loaded.GetWorkbook()->GetSceneCount(), 1u);
    EXPECT_EQ(loaded.GetDocType(), 6);

    // The loading branch of Serialize reads the same bytes.
    CMerrowindDoc viaSerialize;
    // An archive constructed over existing bytes is in loading mode, and that is what makes
    // Serialize take its other branch.
    CArchive ar(bytes);
    viaSerialize.Serialize(ar);
    EXPECT_EQ(viaSerialize.GetDocType(), 6);
    // The folder named missing is never created, so the file cannot be opened for writing and the
    // save has to return false.
    EXPECT_FALSE(doc->OnSaveDocument((temp.path / "missing" / "x.kmw").wstring()));
}

TEST_F(OmbrelDocument, TextFormsAndFiles)
{
    std::vector<std::unique_ptr<kDrawing>> drawings;
    drawings.push_back(OmbrelTest::MakeDrawing(L"Scene A"));
    const std::vector<uint8_t> bytes = OmbrelTest::DocumentBytes(std::move(drawings), temp.path);
    const std::string base64 = Base64::Encode(bytes.data(), bytes.size());
    // Each byte becomes two letters from A to P, the low four bits first. The byte 0x1F has 15 low
    // and 1 high and is written PB.
    std::string pairs;
    for (uint8_t b : bytes) {
        pairs.push_back(char('A' + (b & 15)));
        pairs.push_back(char('A' + (b >> 4)));
    }
    // The four forms are a data URL with a media type, one in capitals without a media type, bare
    // letter pairs, and pairs with one letter too many. The last must load just like the third, so
    // a leftover letter does no harm.
    const std::string texts[] = {"data:application/octet-stream;base64," + base64, "DATA:;base64," + base64, pairs,
                                 pairs + "C"};
    for (const std::string& text : texts) {
        CMerrowindDoc doc;
        const StorageUtil::kResult r = StorageUtil::LoadDocumentFromText(doc, text);
        ASSERT_NE(r.ok, 0) << text.substr(0, 20) << " " << Unicode::ToUtf8(r.message);
        EXPECT_EQ(r.code, 0);
        EXPECT_EQ(r.location, L"");
        EXPECT_NE(doc.GetWorkbook()->FindSceneByName(L"Scene A"), nullptr);
    }
    // These three pin the order and the odd length. BA is 1 low and 0 high, giving 0x01, and AB is
    // the reverse, giving 0x10. In PPC the first two letters make 0xFF and the single C is
    // dropped.
    EXPECT_EQ(StorageUtil::DecodeLetterPairs("BA"), std::vector<uint8_t>{0x01});
    EXPECT_EQ(StorageUtil::DecodeLetterPairs("AB"), std::vector<uint8_t>{0x10});
    EXPECT_EQ(StorageUtil::DecodeLetterPairs("PPC"), std::vector<uint8_t>{0xFF});

    // A null messageStart marks a file that must load. The rows also fix where 7914 and 7911 part:
    // content that is not a document gives the first, and text that the Base64 decoder refuses
    // gives the second. The name plan.TXT shows that the extension is matched without regard to
    // case.
    struct FileCase {
        std::string name, content;
        const wchar_t* messageStart;
        int code;
    } files[] = {
        {"empty.txt", "", L"Dossek document content is invalid", 7914},
        {"plan.TXT", "data:;base64," + base64, nullptr, 0},
        {"garbage.kmw", std::string(40, 'x'), L"Dossek document content is invalid. An error occurred loading", 7914},
        {"plain.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\"/>", nullptr, 0},
        {"broken.svg", "<svg", L"Dossek document content is invalid. <parse_error", 7914},
        {"no data.txt", "data:nothing", L"An error occurred loading the diagram - it is not compatible with KMWWeb",
         7914},
        {"bad base64.txt", "data:;base64,@@@@", L"Dossek document string decoding error", 7911},
    };
    for (const FileCase& f : files) {
        const auto path = temp.path / f.name;
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before the loader opens the file.
        std::ofstream(path, std::ios::binary) << f.content;
        CMerrowindDoc doc;
        testing::internal::CaptureStderr();
        const StorageUtil::kResult r = StorageUtil::LoadDocumentFromFile(doc, path.wstring());
        testing::internal::GetCapturedStderr();
        if (!f.messageStart) {
            EXPECT_NE(r.ok, 0) << f.name;
            EXPECT_EQ(r.code, 0) << f.name;
            EXPECT_EQ(r.location, L"") << f.name;
        } else {
            ExpectStorageFailure(r, f.code, f.messageStart, f.name);
        }
    }
    CMerrowindDoc missing;
    const StorageUtil::kResult r = StorageUtil::LoadDocumentFromFile(missing, (temp.path / "none.kmw").wstring());
    // The message gives two numbers, the cause and the system's error number, then the path. Both
    // happen to be 2 for a file that does not exist.
    ExpectStorageFailure(r, 5195, L"File open error: 2, 2 (" + (temp.path / "none.kmw").wstring() + L") ", "none.kmw");
}

// System error texts: bare, or after string 7913 with a location; the decoder's refusal
// and failed opens name their cause.
TEST_F(OmbrelDocument, SystemErrorTextsInLoadFailures)
{
    // The wording is taken from strerror at run time, so the test does not depend on how the
    // platform phrases its errors.
    const std::wstring missing = Unicode::FromUtf8(std::strerror(ENOENT));
    EXPECT_EQ(StorageUtil::LastErrorText(L"", ENOENT), missing);
    // The blank at the end of string 7913 shows up here as the gap between the closing parenthesis
    // and the full stop.
    EXPECT_EQ(StorageUtil::LastErrorText(L"Decode", ENOENT),
              L"System error 2 occurred at location (Decode) . " + missing);
    // A number the system has no text for gives an empty result, even though a location was
    // passed.
    EXPECT_EQ(StorageUtil::LastErrorText(L"Decode", 99999), L"");

    CMerrowindDoc doc;
    const StorageUtil::kResult bad = StorageUtil::LoadDocumentFromText(doc, "data:;base64,@@@@");
    // The empty start limits the helper to the flag, the code and the location; the complete
    // message is compared right after it.
    ExpectStorageFailure(bad, 7911, L"", "bad base64");
    EXPECT_EQ(bad.message, L"Dossek document string decoding error. System error " + std::to_wstring(EINVAL) +
                               L" occurred at location (Decode) . " + Unicode::FromUtf8(std::strerror(EINVAL)));

    // Prepares two of the three failing opens: a folder that carries a document's name, and a
    // plain file that is later used as if it were a folder.
    std::filesystem::create_directories(temp.path / "folder.kmw");
    std::ofstream(temp.path / "plain.kmw") << "x";
    // The cause and the system error are separate numbers. Opening a folder reports cause 5 with
    // EISDIR, and going through a plain file reports 3 with ENOTDIR, so neither can be derived by
    // copying the other.
    const struct {
        std::filesystem::path path;
        int cause, error;
    } opens[] = {
        {temp.path / "none.kmw", 2, ENOENT},
        {temp.path / "folder.kmw", 5, EISDIR},
        {temp.path / "plain.kmw" / "inner.txt", 3, ENOTDIR},
    };
    for (const auto& o : opens) {
        CMerrowindDoc target;
        const StorageUtil::kResult r = StorageUtil::LoadDocumentFromFile(target, o.path.wstring());
        ExpectStorageFailure(r, 5195,
                             L"File open error: " + std::to_wstring(o.cause) + L", " + std::to_wstring(o.error) + L" (" +
                                 o.path.wstring() + L") " + Unicode::FromUtf8(std::strerror(o.error)),
                             o.path.string());
    }
}

TEST_F(OmbrelDocument, DiagramChoiceFollowsFormLinks)
{
    CMerrowindDoc doc;
    kWrkBk& wb = *doc.GetWorkbook();
    wb.Scenes().AddTail(OmbrelTest::MakeDrawing(L"First").release());
    wb.Scenes().AddTail(OmbrelTest::MakeDrawing(L"Second").release());
    EXPECT_EQ(OmbrelConversion::FindDiagramToConvert(doc)->GetName(), L"First");
    auto form = OmbrelTest::MakeDrawing(L"Form");
    form->SetProperty(82, L"1");
    // AddHead puts the form before both diagrams, so a choice that simply took the first scene
    // would now return Form.
    wb.Scenes().AddHead(form.release());
    EXPECT_EQ(OmbrelConversion::FindDiagramToConvert(doc)->GetName(), L"First");

    CMerrowindDoc formsOnly;
    auto onlyForm = OmbrelTest::MakeDrawing(L"Form");
    onlyForm->SetProperty(82, L"1");
    formsOnly.GetWorkbook()->Scenes().AddTail(onlyForm.release());
    // With nothing but forms the result is null, so callers have to test the pointer before they
    // use it.
    EXPECT_EQ(OmbrelConversion::FindDiagramToConvert(formsOnly), nullptr);
}

// The first form whose diagram views reach an existing scene decides; views that
// go through an intermediate link, or name a missing scene, are passed over.
TEST_F(OmbrelDocument, DiagramChoiceTakesTheFirstFormThatReachesAScene)
{
    // One view item to be placed on a form: link goes into property 54 and names the scene to
    // show, and intermediate goes into property 93 when it is not null.
    struct View {
        const wchar_t* form;
        const wchar_t* link;
        const wchar_t* intermediate;
    };
    // In the third row F1 shows Second and then First, and F2 shows First, so Second is chosen and
    // the list reads Second, First, First. In the last row no view counts, so the choice falls
    // back to the first scene that is not a form and the list holds both scenes in workbook order.
    struct Case {
        const char* what;
        std::vector<View> views;
        const wchar_t* chosen;
        std::vector<std::wstring> listed;  // the JSON's diagrams, in order
    } cases[] = {
        {"missing scenes pass to the next form", {{L"F1", L"Missing", nullptr}, {L"F2", L"Second", nullptr}}, L"Second",
         {L"Second"}},
        {"an intermediate link is ignored", {{L"F1", L"First", L"Other form"}, {L"F1", L"Second", nullptr}}, L"Second",
         {L"Second"}},
        {"first view of the first form", {{L"F1", L"Second", nullptr}, {L"F1", L"First", nullptr}, {L"F2", L"First", nullptr}},
         L"Second", {L"Second", L"First", L"First"}},
        {"no view reaches a scene", {{L"F1", L"Missing", nullptr}, {L"F2", L"First", L"X"}}, L"First",
         {L"First", L"Second"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CMerrowindDoc doc;
        kWrkBk& wb = *doc.GetWorkbook();
        // Both forms are added ahead of the diagrams. The fallback row therefore also shows that
        // forms are stepped over when no link decides.
        for (const wchar_t* name : {L"F1", L"F2"}) {
            auto form = OmbrelTest::MakeDrawing(name, 0);
            form->SetProperty(82, L"1");
            form->AddLayer(L"Form Entry");
            wb.Scenes().AddTail(form.release());
        }
        wb.Scenes().AddTail(OmbrelTest::MakeDrawing(L"First").release());
        wb.Scenes().AddTail(OmbrelTest::MakeDrawing(L"Second").release());
        for (const View& v : c.views) {
            auto* item = new fiDrView(WorldRect{0, 100, 100, 0}, L"View");
            item->SetProperty(54, v.link);
            if (v.intermediate)
                item->SetProperty(93, v.intermediate);
            // The form is looked up by name for each view, so views land on their form in the
            // order of the row, and that order decides which is first.
            wb.FindSceneByName(v.form)->FindLayer(L"Form Entry")->AddShape(item, false);
        }
        kDrawing* chosen = OmbrelConversion::FindDiagramToConvert(doc);
        ASSERT_NE(chosen, nullptr);
        EXPECT_EQ(chosen->GetName(), c.chosen);
        // A scene two forms show is listed twice; without form links every scene that
        // is not a form is listed.
        const std::wstring json = OmbrelConversion::BuildWorkbookJson(doc);
        std::vector<std::wstring> listed;
        // Walks the text from one Name key to the next. The pattern is 9 characters long, so the
        // value starts at at + 9 and runs to the next quote; this works because no name in the
        // table contains a quote.
        for (size_t at = json.find(L"\"Name\": \""); at != std::wstring::npos; at = json.find(L"\"Name\": \"", at + 1)) {
            const size_t from = at + 9;
            listed.push_back(json.substr(from, json.find(L'"', from) - from));
        }
        EXPECT_EQ(listed, c.listed);
    }
}

TEST_F(OmbrelDocument, WorkbookJsonTitles)
{
    CMerrowindDoc doc;
    kWrkBk& wb = *doc.GetWorkbook();
    // Names made of a lower-case drawing or scene and a number are not used as titles. Drawing 3
    // stays because of its capital, and drawing 3a because of the letter after the number, so the
    // match is case-sensitive and covers the whole name.
    for (const wchar_t* name : {L"Site plan", L"drawing 3", L"scene 12", L"Drawing 3", L"drawing 3a"})
        wb.Scenes().AddTail(OmbrelTest::MakeDrawing(name).release());
    // One scene gets a stored picture and the rest have none. The stored text must appear
    // unchanged, while a produced picture starts with an XML declaration whose quotes are escaped
    // for JSON.
    wb.GetSceneAt(0)->SetDiagramSvg(L"<svg>stored</svg>");
    const std::wstring json = OmbrelConversion::BuildWorkbookJson(doc);
    EXPECT_NE(json.find(L"\"Title\": \"Site plan\""), std::wstring::npos) << json;
    EXPECT_NE(json.find(L"\"Title\": \"Drawing 3\""), std::wstring::npos);
    EXPECT_NE(json.find(L"\"Title\": \"drawing 3a\""), std::wstring::npos);
    EXPECT_EQ(json.find(L"\"Title\": \"drawing 3\""), std::wstring::npos);
    EXPECT_EQ(json.find(L"\"Title\": \"scene 12\""), std::wstring::npos);
    EXPECT_NE(json.find(L"\"Svg\": \"<svg>stored</svg>\""), std::wstring::npos);
    EXPECT_NE(json.find(L"\"Svg\": \"<?xml version=\\\"1.0\\\""), std::wstring::npos);

    CMerrowindDoc empty;
    // Compares the whole text, which also fixes the four-space indent and the form of an empty
    // list.
    EXPECT_EQ(OmbrelConversion::BuildWorkbookJson(empty), L"{\n    \"Description\": \"\",\n    \"Diagrams\": []\n}");
}

// A form's diagrams take the title and description fields of their view item's section
// (by name, else by export name), not the form's own.
TEST_F(OmbrelDocument, WorkbookJsonTakesTitlesFromTheFormsFields)
{
    CMerrowindDoc doc;
    kWrkBk& wb = *doc.GetWorkbook();
    auto form = OmbrelTest::MakeDrawing(L"Form");
    form->SetProperty(82, L"1");
    // Properties 115 and 19 give the form a title and a description of its own. They act as bait:
    // the title must not turn up in the output.
    form->SetProperty(115, L"Form title");
    form->SetProperty(19, L"Form description");
    kLayer* entry = form->AddLayer(L"Form Entry");
    // Returns the item so that a caller can set more on it after it has joined the layer, as is
    // done for the export name below. The layer has the item from then on, so it must not be
    // deleted here.
    auto addItem = [&](formItem* item, const wchar_t* link, const wchar_t* text) {
        if (link)
            item->SetProperty(54, link);
        if (text)
            item->SetText(nullptr, {}, text);
        entry->AddShape(item, false);
        return item;
    };
    addItem(new fiDrView(WorldRect{0, 100, 100, 0}, L"Diagram:View"), L"Site plan", nullptr);
    addItem(new fiText(WorldRect{0, 100, 100, 0}, L"TITLE:DiagramTitle"), nullptr, L"North lot");
    // The name About says nothing about its role, so this field can be found only through the
    // export name set on the next line. It supplies the description that is expected beside North
    // lot.
    addItem(new fiText(WorldRect{0, 100, 100, 0}, L"About"), nullptr, L"Looking north")
        ->SetProperty(ItemProp::FormsetName, L"Thumbnail:DiagramDescription");
    // This view sits in the section Sec, which has no title or description field. Its diagram must
    // fall back to the scene name and an empty description instead of borrowing the fields of the
    // other view.
    addItem(new fiDrView(WorldRect{0, 100, 100, 0}, L"Sec:Diagram:View"), L"Second", nullptr);
    wb.Scenes().AddTail(form.release());
    for (const wchar_t* name : {L"Site plan", L"Second"}) {
        wb.Scenes().AddTail(OmbrelTest::MakeDrawing(name).release());
        // A stored picture is used as it stands, so the test does not depend on how scenes are
        // drawn.
        wb.FindSceneByName(name)->SetDiagramSvg(L"<svg/>");
    }
    const std::wstring json = OmbrelConversion::BuildWorkbookJson(doc);
    EXPECT_NE(json.find(L"\"Title\": \"North lot\",\n            \"Description\": \"Looking north\""),
              std::wstring::npos)
        << Unicode::ToUtf8(json);
    EXPECT_NE(json.find(L"\"Title\": \"Second\",\n            \"Description\": \"\""), std::wstring::npos);
    EXPECT_EQ(json.find(L"Form title"), std::wstring::npos);
}

// Writes the seed inputs of the fuzz targets into $OMBREL_SEED_DIR (run by hand with
// --gtest_also_run_disabled_tests when the document layout changes).
TEST_F(OmbrelDocument, DISABLED_WriteFuzzSeeds)
{
    const char* root = std::getenv("OMBREL_SEED_DIR");
    // Stops here when the variable is not set, because building a path from a null pointer is
    // undefined.
    ASSERT_TRUE(root);
    const std::filesystem::path dir(root);
    auto put = [&](const std::string& target, const std::string& name, const std::string& bytes) {
        std::filesystem::create_directories(dir / target);
        std::ofstream(dir / target / name, std::ios::binary) << bytes;
    };
    auto drawing = OmbrelTest::MakeDrawing(L"Seed", 2);
    drawing->AddLayer(L"Field Measurements");
    drawing->AddLayer(L"Labels");
    // The drawing has to be saved to its own block before it is moved into the list below, since
    // the pointer is empty after that.
    const std::unique_ptr<ShapeMemBlock> block = SaveObjectToMemory(*drawing);
    put("fuzz_ombrel_block", "drawing", std::string(block->begin(), block->end()));
    std::vector<std::unique_ptr<kDrawing>> drawings;
    drawings.push_back(std::move(drawing));
    auto form = OmbrelTest::MakeDrawing(L"Form");
    form->SetProperty(82, L"1");
    drawings.push_back(std::move(form));
    const std::vector<uint8_t> bytes = OmbrelTest::DocumentBytes(std::move(drawings), temp.path);
    const std::string plain(bytes.begin(), bytes.end());
    put("fuzz_ombrel_file", "plain.kmw", plain);
    const std::string base64 = Base64::Encode(bytes.data(), bytes.size());
    put("fuzz_ombrel_text", "data_url", "data:;base64," + base64);
    // The same encoding as in TextFormsAndFiles, low four bits first, so that this seed is
    // accepted by DecodeLetterPairs.
    std::string pairs;
    for (uint8_t b : bytes) {
        pairs.push_back(char('A' + (b & 15)));
        pairs.push_back(char('A' + (b >> 4)));
    }
    put("fuzz_ombrel_text", "letter_pairs", pairs);
}

// Documents load from folders and files named outside ASCII whatever the process locale:
// an archive, a text form and a compound file.
TEST_F(OmbrelDocument, FilesNamedOutsideAsciiLoad)
{
    std::vector<std::unique_ptr<kDrawing>> drawings;
    drawings.push_back(OmbrelTest::MakeDrawing(L"Scene A"));
    const std::vector<uint8_t> bytes = OmbrelTest::DocumentBytes(std::move(drawings), temp.path);
    CMerrowindDoc source;
    source.GetWorkbook()->Scenes().AddTail(OmbrelTest::MakeDrawing(L"Scene A").release());
    // These bytes become the stream of a compound file and are not loaded directly. The scene has
    // the same name as in bytes, so one check serves all three kinds of file.
    const std::vector<uint8_t> contents = StoreLegacyDocument(source, true);
    std::ofstream(temp.path / "Contents", std::ios::binary)
        .write(reinterpret_cast<const char*>(contents.data()), std::streamsize(contents.size()));
    // Needs the gsf tool on the path. The stream takes its name from the file, so the command
    // changes into the folder first and passes the bare name Contents. The single quotes allow
    // blanks in the folder's path.
    ASSERT_EQ(std::system(("cd '" + temp.path.string() + "' && gsf createole case.vqs Contents 2>&1").c_str()), 0);
    for (const char* folder : {"Fälle", "Straße", "Дела"}) {
        const std::filesystem::path dir = temp.path / folder;
        std::filesystem::create_directories(dir);
        std::ofstream(dir / "Plan ä.kmw", std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        std::ofstream(dir / "Plan ß.txt", std::ios::binary) << "data:;base64," + Base64::Encode(bytes.data(), bytes.size());
        std::filesystem::copy_file(temp.path / "case.vqs", dir / "Straße.vqs");
        for (const char* name : {"Plan ä.kmw", "Plan ß.txt", "Straße.vqs"}) {
            SCOPED_TRACE(std::string(folder) + "/" + name);
            CMerrowindDoc doc;
            // Reads the path's bytes as UTF-8 explicitly, where other tests call path::wstring, so
            // the test's own conversion does not rest on the locale.
            const StorageUtil::kResult r = StorageUtil::LoadDocumentFromFile(doc, Unicode::FromUtf8((dir / name).string()));
            ASSERT_NE(r.ok, 0) << Unicode::ToUtf8(r.message);
            EXPECT_NE(doc.GetWorkbook()->FindSceneByName(L"Scene A"), nullptr);
        }
    }
}

TEST_F(OmbrelDocument, CompoundFilesFromAnIndependentWriter)
{
    CMerrowindDoc source;
    source.GetWorkbook()->Scenes().AddTail(OmbrelTest::MakeDrawing(L"In storage").release());
    const std::vector<uint8_t> contents = StoreLegacyDocument(source, true);
    std::ofstream(temp.path / "Contents", std::ios::binary)
        .write(reinterpret_cast<const char*>(contents.data()), std::streamsize(contents.size()));
    const std::string command = "cd '" + temp.path.string() + "' && gsf createole case.vqs Contents 2>&1";
    // Without the tool's output file nothing after this can work, so a failed command ends the
    // test here.
    ASSERT_EQ(std::system(command.c_str()), 0);
    const auto file = temp.path / "case.svg";  // a compound file wins over its name
    std::filesystem::rename(temp.path / "case.vqs", file);
    CMerrowindDoc doc;
    const StorageUtil::kResult r = StorageUtil::LoadDocumentFromFile(doc, file.wstring());
    ASSERT_NE(r.ok, 0) << Unicode::ToUtf8(r.message);
    EXPECT_NE(doc.GetWorkbook()->FindSceneByName(L"In storage"), nullptr);

    std::ifstream in(file, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string base64 = Base64::Encode(bytes.data(), bytes.size());
    // Ten Base64 letters carry 60 bits, so this pins the first seven bytes of the file and half of
    // the eighth. The same start is used below to recognise the broken texts.
    ASSERT_EQ(base64.substr(0, 10), "0M8R4KGxGu");
    // The same text is tried bare and behind a data URL prefix. Bare Base64 is thus told apart
    // from letter pairs, which are also accepted without a prefix.
    for (const std::string& text : {base64, "data:application/x-vqs;base64," + base64}) {
        CMerrowindDoc fromText;
        ASSERT_NE(StorageUtil::LoadDocumentFromText(fromText, text).ok, 0);
        EXPECT_NE(fromText.GetWorkbook()->FindSceneByName(L"In storage"), nullptr);
    }
    // A storage without "Contents", and a damaged one, give their messages.
    std::ofstream(temp.path / "Other", std::ios::binary) << "x";
    ASSERT_EQ(std::system(("cd '" + temp.path.string() + "' && gsf createole other.vqs Other 2>&1").c_str()), 0);
    CMerrowindDoc other;
    const StorageUtil::kResult failed = StorageUtil::LoadDocumentFromFile(other, (temp.path / "other.vqs").wstring());
    const std::wstring message =
        L"Unable to open the workbook contents stream (" + (temp.path / "other.vqs").wstring() + L")";
    ExpectStorageFailure(failed, 7906, message, "other.vqs");
    // The helper compared just the start; this line makes sure that nothing follows the path in
    // the message.
    EXPECT_EQ(failed.message, message);

    // Base64 that starts like a compound file but holds none: the storage layer's text
    // follows 7914; text the decoder refuses gives 7911.
    const std::wstring invalid = L"Dossek document content is invalid. ";
    // The pieces hold 512 and 48 bytes, enough for the signature but not for a usable storage. The
    // last row keeps 16 letters, which decode to 12 bytes, and then adds characters outside the
    // Base64 alphabet, so decoding fails before the storage is looked at.
    const struct {
        const char* what;
        std::string text;
        int code;
        std::wstring messageStart;
    } broken[] = {
        {"header sector only", Base64::Encode(bytes.data(), 512), 7914, invalid},
        {"header only, as a data URL", "data:;base64," + Base64::Encode(bytes.data(), 512), 7914, invalid},
        {"first bytes only", Base64::Encode(bytes.data(), 48), 7914, invalid},
        {"undecodable", base64.substr(0, 16) + "@@@@", 7911, L"Dossek document string decoding error. System error"},
    };
    for (const auto& b : broken) {
        // Checks the table itself: each text must show the signature at its start, or at 13 when
        // the prefix data:;base64, of 13 characters comes first. Otherwise a row could fail for
        // another reason than the one it names.
        ASSERT_EQ(b.text.find("0M8R4KGxGu"), b.text.rfind("data:", 0) == 0 ? 13u : 0u) << b.what;
        CMerrowindDoc doc;
        const StorageUtil::kResult r = StorageUtil::LoadDocumentFromText(doc, b.text);
        ExpectStorageFailure(r, b.code, b.messageStart, b.what);
        // The expected starts end where the lower layer's own text begins, so a message of just
        // that length would mean the cause was lost.
        EXPECT_GT(r.message.size(), b.messageStart.size()) << b.what;
    }
}
