// The case document: header readability, the document's own rules, both archive forms,
// the case file loaders over files of independent writers, and damaged files.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <fstream>
#include <map>
#include <mutex>

#include "core/appdata_path.h"
#include "core/custom_list.h"
#include "core/log.h"
#include "core/res_string.h"
#include "document/dossek_doc.h"
#include "document/dossek_doc_host.h"
#include "platform/archive/archive.h"
#include "platform/win32/unicode.h"
#include "shapes/broadcast.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// Message texts by resource id, with %1 to %4 as the places to fill. The tests compare finished
// messages word for word, so a change here has to be matched in the expected strings. An id that
// is not listed comes back as an empty string from the loader that SetUp installs.
const std::map<uint32_t, std::wstring> kStrings = {
    {221, L"Warning: This document is read-only.  Any modifications you make cannot be saved!"},
    {5881, L"%1 is unable to open file\n%2\ndue to version incompatibilities.\nThis file was last saved by %3 version %4"},
    {5882, L"An error occurred loading file\n%1\nThis file is not compatible with %2 version %3"},
    {5883, L"%1 is unable to load the contents of file\n%2.\nThe file is corrupted or truncated."},
    {5884, L"%1 is unable to open file\n%2\ndue to a format error."},
    {5887, L"%1 is unable to load the contents of file\n%2.\nThe file is empty."},
    {6534, L"Unable to open %1. File is already open in this program or is being edited by another user."},
    {6787, L"Unable to open %1"},
    {6791, L"Unable to open %1"},
    {6795, L"Activity (%1) failed in storage object: %2"},
    {7022, L"Failed to create OLE storage on ILockBytes memory object. The OLE data store may be malformed. (%1)"},
    {7024, L"Failed to locate the OLE signature in %1"},
    {7906, L"Error reading the forms workbook from storage"},
    {7908, L"Dossek document memory access error"},
    {7400, L"Bad Path"},
    {7402, L"Access denied"},
    {7409, L"Sharing violation"},
    {7917, L"Storage file open failed: %1"},
    {8472, L"READ ONLY"},
};

// Installs the string table and a host for one test and collects the log lines.
class DocTest : public ::testing::Test {
protected:
    struct Host : DossekDocHost {
        bool reader = false;
        std::wstring appData;
        // An empty appData falls through to the base class, so a test that needs its own folder
        // has to set the member before the document uses it.
        std::wstring GetAppDataFolder() const override
        {
            return appData.empty() ? DossekDocHost::GetAppDataFolder() : appData;
        }
        std::wstring GetProductName() const override { return L"Vistrel"; }
        std::wstring GetVersionText() const override { return L"8.1.0.12"; }
        bool IsReaderMode() const override { return reader; }
        std::mutex boxesMutex;
        std::vector<std::wstring> boxes;
        // The inner block ends the lock before the base class is called, so whatever the base does
        // with the text does not run under boxesMutex.
        void DisplayMessageBox(const std::wstring& text) override
        {
            {
                std::lock_guard lock(boxesMutex);
                boxes.push_back(text);
            }
            DossekDocHost::DisplayMessageBox(text);
        }
    } host;
    // Guards lines, which the log observer appends to on whichever thread writes the log.
    std::mutex linesMutex;
    std::vector<std::string> lines;
    TempDir dir{"doc_test"};

    // These hooks are set for the whole process and two of the lambdas capture this fixture, so
    // TearDown has to take them out again before the fixture is destroyed. The retry wait drops to
    // 1 to keep the tests that exhaust their open attempts short; TearDown sets it to 500.
    void SetUp() override
    {
        SetResStringLoader([](uint32_t id) {
            auto it = kStrings.find(id);
            return it == kStrings.end() ? std::wstring() : it->second;
        });
        SetDossekDocHost(&host);
        kAppdataPath::SetDataFolderProvider([this] { return W(dir / "data"); });
        CDossekDoc::SetOpenRetryWait(1);
        Log::GetLogger().SetLineObserver([this](std::string_view l) {
            std::lock_guard lock(linesMutex);
            lines.emplace_back(l);
        });
    }
    void TearDown() override
    {
        Log::GetLogger().SetLineObserver(nullptr);
        CDossekDoc::SetOpenRetryWait(500);
        kAppdataPath::SetDataFolderProvider(nullptr);
        SetDossekDocHost(nullptr);
        SetResStringLoader(nullptr);
    }
    // Searches the lines gathered since the last clear for a substring. It takes linesMutex
    // itself, and a std::mutex cannot be locked twice by one thread, so a caller must not hold it.
    bool Logged(std::string_view text)
    {
        std::lock_guard lock(linesMutex);
        for (const std::string& l : lines)
            if (l.find(text) != std::string::npos)
                return true;
        return false;
    }
    static std::wstring W(const fs::path& p) { return Unicode::FromUtf8(p.string()); }
    static fs::path Fixture(const char* name) { return fs::path(VISTREL_TEST_DATA_DIR) / "document" / name; }
};

// A header as the byte table lays it out (fields present by version).
Bytes HeaderBytes(int version, const char* magic = "KMW", const char* product = "Vistrel",
                  const char* savedBy = "9.0")
{
    // Sizes that follow from the branches: version 1 is a single byte; 2 to 124 add three magic
    // bytes and eight of the kind id, 12 in all; 125 to 153 add 32 + 12 + 4 for 60; from 154 on,
    // 32 for the saved-by text and a 4-byte empty string make 96.
    Bytes b{uint8_t(version)};
    if (version != 1) {
        for (int i = 0; i < 3; ++i)
            b.push_back(uint8_t(magic[i]));
        for (int i = 0; i < 8; ++i)
            b.push_back(CDossekDocHdr::kKindId[size_t(i)]);
    }
    // resize both pads with zeros and cuts, so each field has its exact width. A text that fills
    // the field completely leaves no terminating zero in it.
    auto field = [&b](const char* text, size_t size) {
        std::string s(text);
        s.resize(size, '\0');
        b.insert(b.end(), s.begin(), s.end());
    };
    if (version >= 125) {
        field(product, 32);
        field("7.2", 12);
        field("", 4);
    }
    if (version >= 154) {
        field(savedBy, 32);
        // An archived Unicode string of length 0: the marker FF FE FF and then the length byte. A
        // non-empty one would be followed by two bytes for each character.
        b.insert(b.end(), {0xFF, 0xFE, 0xFF, 0x00});
    }
    return b;
}

Bytes Append(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

void WriteFile(const fs::path& p, const Bytes& b)
{
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

// A file that cannot be opened gives an empty vector instead of an error.
Bytes ReadFile(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Collects what the command prints on standard output; error output arrives here if the command
// redirects it, as the olefile call does with 2>&1. The exit status is dropped, and a failed popen
// gives an empty string.
std::string RunCommand(const std::string& command)
{
    std::string out;
    if (FILE* p = ::popen(command.c_str(), "r")) {
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
            out.append(buf, n);
        ::pclose(p);
    }
    return out;
}

// Property 82 carries the scene type as decimal text, which is what the document kind is later
// derived from. The scene list receives the raw pointer and the tests do not delete it; the
// returned pointer is for setting further properties.
kDrawing* AddScene(kWrkBk& wb, const std::wstring& name, int sceneType)
{
    auto* d = new kDrawing(name, DgmScale());
    d->SetProperty(82, std::to_wstring(sceneType));
    wb.Scenes().AddTail(d);
    return d;
}

// A compound case file (4096-byte sectors) whose Contents stream holds bytes.
void WriteCaseFile(const fs::path& p, const Bytes& contents)
{
    // STGM_CREATE replaces an existing file, so one path can be written again and again. The
    // ASSERT macros return from this helper and not from the test that called it, so a failure is
    // recorded while the caller goes on.
    StoragePtr root;
    ASSERT_EQ(StgCreateStorageEx(p, STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, STGFMT_DOCFILE, 0,
                                 &CDossekDoc::StorageOptions(), root),
              S_OK);
    StreamPtr s;
    ASSERT_EQ(root->CreateStream(L"Contents", STGM_READWRITE | STGM_SHARE_EXCLUSIVE, s), S_OK);
    ASSERT_EQ(s->WriteAll(contents.data(), contents.size()), S_OK);
    s.reset();
    ASSERT_EQ(root->Commit(), S_OK);
}

// ---- header ----------------------------------------------------------------------------

TEST_F(DocTest, EveryReadabilityCodeOfTheHeader)
{
    // Twelve bytes long on purpose: the eleven-byte case below shows that shorter input is turned
    // down for its length before its text matters.
    Bytes caseNew{'[', 'c', 'a', 's', 'e', 'n', 'e', 'w', ']', '\r', '\n', 'x'};
    Bytes badId = HeaderBytes(163);
    // Index 5 is the second byte of the kind id, which starts at 4 after the version byte and the
    // three magic bytes. One flipped bit is enough to make the header unknown.
    badId[5] ^= 1;
    const Bytes full = HeaderBytes(163);
    // Version 1 has neither magic nor kind id, yet it is accepted here with 12 bytes, while the
    // single byte {1} in the table is refused.
    Bytes v1(12, 0);
    v1[0] = 1;
    // A null logged means that the check must write no log line at all. In the last row, 40 bytes
    // end inside the 32-byte product field, which runs from offset 12 to 44, so the header cannot
    // be completed.
    struct Case {
        const char* name;
        Bytes bytes;
        FileReadability code;
        const wchar_t* product;
        const wchar_t* versionText;
        const char* logged;
    } cases[] = {
        {"empty", {}, FR_FileIsEmpty, L"", L"", nullptr},
        {"one byte of version 1", {1}, FR_FileNotKmwFamily, L"", L"", "FR_FileNotKmwFamily"},
        {"eleven bytes", Bytes(11, 'K'), FR_FileNotKmwFamily, L"", L"", "FR_FileNotKmwFamily"},
        {"version 1 of 12 bytes", v1, FR_Readable, L"Merrowind Draw", L"1.0", nullptr},
        {"version 2", HeaderBytes(2), FR_Readable, L"Merrowind Draw", L"1.1", nullptr},
        {"version 50", HeaderBytes(50), FR_Readable, L"Vistrel", L"", nullptr},
        {"second family 108", HeaderBytes(108, "QLM"), FR_Readable, L"Brennix/BRISKO", L"2.0", nullptr},
        {"version 130", HeaderBytes(130), FR_Readable, L"Vistrel", L"7.2", nullptr},
        {"version 163", HeaderBytes(163), FR_Readable, L"Vistrel", L"7.2", nullptr},
        {"later version", HeaderBytes(164), FR_FileIsLaterVersion, L"Vistrel", L"7.2", "FR_FileIsLaterVersion"},
        {"other magic", HeaderBytes(163, "ABC"), FR_Unknown, L"", L"", "FR_Unknown"},
        {"other kind id", badId, FR_Unknown, L"", L"", "FR_Unknown"},
        {"new-case request", caseNew, FR_CaseNewRequest, L"", L"", nullptr},
        {"header cut short", Bytes(full.begin(), full.begin() + 40), FR_Unknown, L"", L"",
         "FR_Unknown"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        lines.clear();
        CDossekDocHdr h;
        EXPECT_EQ(h.CheckFileReadable(c.bytes, L"/x/f.vqs"), c.code);
        // The product and version columns count for these two results; in the other rows they are
        // left empty and are not compared. A later version still has its names read, since the
        // refusal message needs them.
        if (c.code == FR_Readable || c.code == FR_FileIsLaterVersion) {
            EXPECT_EQ(h.GetProductName(), c.product);
            EXPECT_EQ(h.GetVersionText(), c.versionText);
        }
        if (c.logged)
            EXPECT_TRUE(Logged(c.logged));
        else
            EXPECT_TRUE(lines.empty());
    }
}

// The check over a stream puts a header-sized file back where it was and leaves a
// shorter one at its start.
TEST_F(DocTest, ReadabilityCheckOverAStreamRestoresOrRewindsItsPosition)
{
    TempDir dir("hdr_position");
    struct Case {
        const char* name;
        Bytes bytes;
        FileReadability code;
        uint64_t after;  // position after the check, the stream having been at 5
    } cases[] = {
        {"header", HeaderBytes(163), FR_Readable, 5},
        {"not a header", Bytes(20, 'x'), FR_Unknown, 5},
        {"eleven bytes", Bytes(11, 'K'), FR_FileNotKmwFamily, 0},
        {"one byte", {1}, FR_FileNotKmwFamily, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every round rewrites the same file. The storage and the stream are locals of the loop
        // body, so their exclusive hold on it has ended before the next round creates it again.
        const fs::path file = dir / "f.vqs";
        WriteCaseFile(file, c.bytes);
        StoragePtr root;
        ASSERT_EQ(StgOpenStorage(file, STGM_SHARE_EXCLUSIVE | STGM_READ, root), S_OK);
        StreamPtr stream;
        ASSERT_EQ(root->OpenStream(L"Contents", STGM_SHARE_EXCLUSIVE | STGM_READ, stream), S_OK);
        // Position 5 lies past the end of the one-byte stream; the seek is still expected to
        // succeed, and the check then has to leave that stream at 0.
        ASSERT_EQ(stream->Seek(5, STREAM_SEEK_SET), S_OK);
        CDossekDocHdr h;
        EXPECT_EQ(h.CheckFileReadable(*stream, L"/x/f.vqs"), c.code);
        // 99 is neither of the expected positions, so a Seek that failed to report one would show
        // up as a mismatch.
        uint64_t position = 99;
        stream->Seek(0, STREAM_SEEK_CUR, &position);
        EXPECT_EQ(position, c.after);
    }
}

TEST_F(DocTest, ReadabilityMessagesNameTheFileAndTheWriter)
{
    CDossekDocHdr later;
    ASSERT_EQ(later.CheckFileReadable(HeaderBytes(164, "KMW", "Vistrel", "9.4"), L"/c/a.vqs"), FR_FileIsLaterVersion);
    // The first argument is the readability code as a number. 3 picks the later-version text, 4
    // the incompatible one, 5 the empty-file one and 2 the format error, while 1 gives no text.
    // The version shown for code 3 is the saved-by text 9.4, not the 7.2 from the header's version
    // field.
    EXPECT_EQ(CDossekDocHdr::FormatReadabilityMessage(3, L"/c/a.vqs", later),
              L"Vistrel is unable to open file\n/c/a.vqs\ndue to version incompatibilities.\n"
              L"This file was last saved by Vistrel version 9.4");
    CDossekDocHdr v130;
    // Version 130 is older than the saved-by field, which starts at 154, so the message for code 3
    // ends right after the word "version" and its space. The 7.2 in the header is not used in its
    // place.
    v130.CheckFileReadable(HeaderBytes(130), L"/c/a.vqs");
    EXPECT_EQ(CDossekDocHdr::FormatReadabilityMessage(3, L"/c/a.vqs", v130),
              L"Vistrel is unable to open file\n/c/a.vqs\ndue to version incompatibilities.\n"
              L"This file was last saved by Vistrel version ");
    EXPECT_EQ(CDossekDocHdr::FormatReadabilityMessage(4, L"/c/a.vqs", v130),
              L"An error occurred loading file\n/c/a.vqs\nThis file is not compatible with Vistrel version 8.1.0.12");
    EXPECT_EQ(CDossekDocHdr::FormatReadabilityMessage(5, L"/c/a.vqs", v130),
              L"Vistrel is unable to load the contents of file\n/c/a.vqs.\nThe file is empty.");
    EXPECT_EQ(CDossekDocHdr::FormatReadabilityMessage(2, L"/c/a.vqs", v130),
              L"Vistrel is unable to open file\n/c/a.vqs\ndue to a format error.");
    EXPECT_EQ(CDossekDocHdr::FormatReadabilityMessage(1, L"/c/a.vqs", v130), L"");
}

// Headers older than the name fields take product and version texts from the table of
// the products that wrote them; the bounds of each row matter.
TEST(DocHeader, LegacyHeadersTakeTheirNamesFromTheProductTable)
{
    // Rows sit on both sides of each change. In the first family 8 and 13 both give 4.0, and at 14
    // the product turns to Vistrel without a version text; in the second, 105 gives 1.0, 106 and
    // 109 give 2.0, and 110 starts 4.0.
    struct Case {
        int version;
        bool firstFamily;
        const wchar_t* product;
        const wchar_t* text;
    } cases[] = {
        {1, true, L"Merrowind Draw", L"1.0"},   {3, true, L"Merrowind Draw", L"1.5"},
        {4, true, L"Merrowind Draw", L"1.5.1"}, {7, true, L"Merrowind Draw", L"3.0"},
        {8, true, L"Merrowind Draw", L"4.0"},   {13, true, L"Merrowind Draw", L"4.0"},
        {14, true, L"Vistrel", L""},            {124, true, L"Vistrel", L""},
        {104, false, L"Brennix/BRISKO", L""},   {105, false, L"Brennix/BRISKO", L"1.0"},
        {106, false, L"Brennix/BRISKO", L"2.0"}, {109, false, L"Brennix/BRISKO", L"2.0"},
        {110, false, L"Brennix/BRISKO", L"4.0"}, {116, false, L"Brennix/BRISKO", L"4.0"},
        {117, false, L"Brennix/BRISKO", L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.version << (c.firstFamily ? " KMW" : " QLM"));
        CDossekDocHdr h;
        // Called without any header bytes, so the result depends on the version and the family
        // alone. The saved-by text is filled with the same value as the version text.
        h.FillLegacyProductInfo(c.version, c.firstFamily);
        EXPECT_EQ(h.GetProductName(), c.product);
        EXPECT_EQ(h.GetVersionText(), c.text);
        EXPECT_EQ(h.GetSavedByVersionText(), c.text);
    }
    // A storing archive reads nothing: the record is zeroed and answers version 0.
    CDossekDocHdr h(163, L"Vistrel", L"8.1");
    // A CArchive made without arguments is a storing one, and one made from a byte vector is a
    // loading one; the tests below choose the direction this way.
    CArchive storing;
    EXPECT_EQ(h.Read(storing), 0);
    EXPECT_EQ(h.GetProductName(), L"");
    EXPECT_TRUE(storing.TakeStoredBytes().empty());
}

TEST_F(DocTest, HeaderWritesTheFixedLayoutAndReadsItBack)
{
    // Both texts are longer than a field they go into. The product name is cut to 31 characters
    // and a zero. The version is cut to 11 characters in the 12-byte field at offset 44 but
    // survives whole in the 32-byte saved-by field at offset 60.
    CDossekDocHdr h(163, L"A product name longer than thirty-one characters", L"8.1.0.12345678");
    h.trailingText = L"<template/>";
    CArchive ar;
    h.Write(ar);
    Bytes b = ar.TakeStoredBytes();
    // The fixed part is 1 + 3 + 8 + 32 + 12 + 4 + 32 = 92 bytes. The trailing text adds a 4-byte
    // string prefix and two bytes for each of the 11 characters of <template/>.
    ASSERT_EQ(b.size(), 92u + 4u + 11u * 2u);
    EXPECT_EQ(b[0], 163);
    EXPECT_EQ(std::string(b.begin() + 1, b.begin() + 4), "KMW");
    EXPECT_TRUE(std::equal(b.begin() + 4, b.begin() + 12, CDossekDocHdr::kKindId.begin()));
    // Building the string from a char pointer stops at the first zero, so these comparisons rely
    // on each field being terminated within its width.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[12])), "A product name longer than thir");
    EXPECT_EQ(b[12 + 31], 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[44])), "8.1.0.12345");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[60])), "8.1.0.12345678");
    EXPECT_EQ(b[92], 0xFF);

    CDossekDocHdr back;
    // The bytes are moved into the archive here, so every check on b has to come before this line.
    CArchive in(std::move(b));
    EXPECT_EQ(back.Read(in), 163);
    EXPECT_EQ(back.trailingText, L"<template/>");
    EXPECT_EQ(back.GetSavedByVersionText(), L"8.1.0.12345678");
    EXPECT_EQ(in.BytesLeft(), 0u);
}

// ---- document rules --------------------------------------------------------------------

TEST_F(DocTest, PathNamesFollowTheDocumentKind)
{
    CDossekDoc doc;
    // An empty path makes the document build its name from the title and the .vqs extension.
    doc.SetTitle(L"Case 4");
    doc.SetPathName(L"");
    EXPECT_EQ(doc.GetPathName(), L"Case 4.vqs");

    doc.SetDocPropertyInt(DocPropertyId::DocType, DocType_Case);
    // For a case, a foreign extension is replaced by .vqs and the change is logged, while a name
    // without an extension is taken as it is. An .XML path is not taken at all: path and title
    // stay at noext.
    doc.SetPathName(L"/A/b.txt");
    EXPECT_EQ(doc.GetPathName(), L"/A/b.vqs");
    EXPECT_TRUE(Logged("Change document filename to: /A/b.vqs"));
    doc.SetPathName(L"/A/noext");
    EXPECT_EQ(doc.GetPathName(), L"/A/noext");
    doc.SetPathName(L"/A/out.XML");
    EXPECT_EQ(doc.GetPathName(), L"/A/noext");
    EXPECT_EQ(doc.GetTitle(), L"noext");

    // A template being edited gets .svg in place of its own extension, where a case would have got
    // .vqs.
    doc.SetDocPropertyInt(DocPropertyId::DocType, DocType_TemplateEdit);
    doc.SetPathName(L"/A/t.qlpt");
    EXPECT_EQ(doc.GetPathName(), L"/A/t.svg");

    // Turning read-only on raises message 221, which reaches the log because no window exists.
    // From then on a new path changes just the title, with the READ ONLY text added; the stored
    // path stays at /A/t.svg and the modified flag cannot be set.
    doc.SetReadOnly(true);
    EXPECT_TRUE(Logged("Logging a message sent to a MessageBox when there is no UI: Warning: This document is read-only."));
    doc.SetPathName(L"/x/case.vqs");
    EXPECT_EQ(doc.GetTitle(), L"/x/case.vqs (READ ONLY)");
    EXPECT_EQ(doc.GetPathName(), L"/A/t.svg");
    doc.SetModifiedFlag(true);
    EXPECT_FALSE(doc.IsModified());
}

TEST_F(DocTest, ReadOnlyRules)
{
    // Set before the document is constructed, since its read-only state is checked straight
    // afterwards. Reader mode makes it read-only without the warning that SetReadOnly(true) gives.
    host.reader = true;
    {
        CDossekDoc doc;
        EXPECT_TRUE(doc.GetReadOnly());
        EXPECT_FALSE(Logged("read-only"));
    }
    host.reader = false;
    CDossekDoc doc;
    EXPECT_FALSE(doc.GetReadOnly());
    // The folder name is matched with its case: viewonly does not count, ViewOnly does.
    doc.SetPathName(L"/cases/viewonly/a.vqs");
    EXPECT_FALSE(doc.QueryReadOnly());
    doc.SetPathName(L"/cases/ViewOnly/a.vqs");
    EXPECT_TRUE(doc.QueryReadOnly());
}

TEST_F(DocTest, PropertiesAndDocumentKinds)
{
    CDossekDoc doc;
    // The integer is read from the leading digits, so 12abc gives 12, and a property that is not
    // set gives 0. Setting an empty text removes the entry instead of storing an empty one, which
    // leaves the map empty.
    doc.SetDocProperty(5, L"12abc");
    EXPECT_EQ(doc.GetDocPropertyInt(5), 12);
    EXPECT_EQ(doc.GetDocPropertyInt(6), 0);
    doc.SetDocProperty(5, L"");
    EXPECT_TRUE(doc.GetDocProperties().empty());

    EXPECT_EQ(doc.DetermineDocType(L""), DocType_Unknown);
    // The kind is worked out from the scenes and changes as they are added: one drawing makes a
    // single drawing, a form scene turns it into a case, and a scene named Formset Master makes it
    // a formset master. After GetDocType the kind is also found as a document property, here "1".
    AddScene(*doc.GetWorkbook(), L"Diagram", SceneType_SingleDrawing);
    EXPECT_EQ(doc.DetermineDocType(L""), DocType_SingleDrawing);
    AddScene(*doc.GetWorkbook(), L"Page 1", SceneType_Form);
    EXPECT_EQ(doc.DetermineDocType(L""), DocType_Case);
    AddScene(*doc.GetWorkbook(), L"Formset Master", SceneType_Form);
    EXPECT_EQ(doc.GetDocType(), DocType_FormsetMaster);
    EXPECT_EQ(doc.GetDocProperty(DocPropertyId::DocType), L"1");

    // DetachWorkbook hands the workbook to the caller, who has to delete it. The next GetWorkbook
    // call supplies one again, whereas PeekWorkbook further down may return null.
    delete doc.DetachWorkbook();
    kDrawing* icon = AddScene(*doc.GetWorkbook(), L"Icons", 3);
    icon->SetProperty(30, L"Car");
    // Removes the kind kept from the formset master above, so that the checks below start without
    // a stored one.
    doc.SetDocProperty(DocPropertyId::DocType, L"");
    // The icon scene alone does not settle the kind; the path has to point to a template. Either
    // the .qlpt extension in any case does that, or an Icon01.kmi lying in the same folder, which
    // is why the last check writes that file first.
    EXPECT_EQ(doc.DetermineDocType(L"/t/a.vqs"), DocType_Unknown);
    EXPECT_EQ(doc.DetermineDocType(L"/t/a.QLPT"), DocType_Template);
    // A bare file name is no location.
    EXPECT_EQ(doc.DetermineDocType(L"a.svg"), DocType_Unknown);
    WriteFile(dir / "Icon01.kmi", {1});
    EXPECT_EQ(doc.DetermineDocType(W(dir / "a.vqs")), DocType_Template);

    doc.SetRootStorage(nullptr);
    doc.DeleteContents();
    EXPECT_EQ(doc.PeekWorkbook(), nullptr);
    EXPECT_EQ(doc.CustomLists(), nullptr);
}

TEST_F(DocTest, ValueListsComeFromTheDocumentPropertyXml)
{
    CDossekDoc doc;
    // The lists are fetched through the kDocumentServices interface, as a caller that does not
    // know the document class would do it.
    kDocumentServices& services = doc;
    EXPECT_TRUE(services.GetValueList(L"STREET").empty());
    // Property 26 holds the lists as XML. The asked name selects the item elements: STREET inside
    // STREETLIST, and Color inside COLORLIST although the list element is in capitals. The item
    // made of blanks is dropped, so two streets remain, and a list that is not there comes back
    // empty.
    doc.SetDocProperty(26, L"<DOCPROP><STREETLIST><STREET>Main St</STREET><STREET>  </STREET>"
                           L"<STREET>Oak Ave</STREET></STREETLIST><COLORLIST><Color>red</Color></COLORLIST></DOCPROP>");
    EXPECT_EQ(services.GetValueList(L"STREET"), (std::vector<std::wstring>{L"Main St", L"Oak Ave"}));
    EXPECT_EQ(services.GetValueList(L"Color"), (std::vector<std::wstring>{L"red"}));
    EXPECT_TRUE(services.GetValueList(L"VEHICLE").empty());
}

TEST_F(DocTest, CustomListsAreMadeEmptyAndEmptiedForEveryHolder)
{
    // One document makes its own workbook and the other is built around a given one; both have to
    // offer an empty custom list collection from the start.
    CDossekDoc doc, around(new kWrkBk);
    for (CDossekDoc* d : {&doc, &around}) {
        auto* lists = dynamic_cast<kCustomListColl*>(d->CustomLists().get());
        ASSERT_NE(lists, nullptr);
        EXPECT_TRUE(lists->lists.empty());
    }
    // This extra reference keeps the collection alive after the document has let go of it, and the
    // plain reference below is valid for as long as held exists. DeleteContents must do two
    // things: drop the document's pointer and empty the collection itself, so that other holders
    // see no old lists.
    std::shared_ptr<CObject> held = doc.CustomLists();
    auto& lists = static_cast<kCustomListColl&>(*held);
    lists.lists.push_back(std::make_unique<kCustomList>());
    doc.DeleteContents();
    EXPECT_EQ(doc.CustomLists(), nullptr);
    EXPECT_TRUE(lists.lists.empty());
}

// ---- archive forms ---------------------------------------------------------------------

TEST_F(DocTest, ContentsStreamAndPlainArchiveRoundTrip)
{
    // The same document is stored in both forms. The contents stream leaves the attachments out,
    // and the plain archive writes them inline, so the two readers below expect 0 and 1 attached
    // workbooks.
    CDossekDoc doc;
    AddScene(*doc.GetWorkbook(), L"Page 1", SceneType_Form);
    doc.SetDocProperty(1, L"Traffic.zkvt");
    doc.CarriedValue = 77;
    auto* att = new kWrkBk;
    att->SetProperty(60, L"6F1B2C3D-0000-4000-8000-000000000001");
    doc.Attachments().InsertAt(att, 0);

    CArchive contents;
    EXPECT_EQ(doc.ContentsArchive(contents), 163);
    CArchive plain;
    doc.Serialize(plain);
    // These two properties were not set by the test; storing the document fills them in, the first
    // with the host's version text.
    EXPECT_EQ(doc.GetDocProperty(DocPropertyId::FirstSavedVersion), L"8.1.0.12");
    EXPECT_EQ(doc.GetDocProperty(DocPropertyId::FormsetVersion), L"0");

    CDossekDoc back;
    CArchive in(contents.TakeStoredBytes());
    EXPECT_EQ(back.ContentsArchive(in), 163);
    EXPECT_EQ(back.GetWorkbook()->GetSceneCount(), 1u);
    EXPECT_EQ(back.GetDocProperty(1), L"Traffic.zkvt");
    EXPECT_EQ(back.CarriedValue, 77u);
    EXPECT_TRUE(back.Attachments().Workbooks().empty());  // attachments live in their own storage

    CDossekDoc back2;
    CArchive in2(plain.TakeStoredBytes());
    back2.Serialize(in2);
    EXPECT_EQ(back2.Attachments().Workbooks().size(), 1u);
    EXPECT_EQ(back2.GetDocType(), DocType_Case);
    // Nothing left over shows that the reader took every section the writer produced, in the same
    // order.
    EXPECT_EQ(in2.BytesLeft(), 0u);
}

TEST_F(DocTest, PlainArchiveReadersByVersion)
{
    // Everything after the header of an archive of the given version.
    auto body = [](int version, bool attachments, bool workbookInMiddle) {
        // Order of the parts: header, workbook object, attachments if asked for, a second workbook
        // if asked for, then the property section. That section here is a 0, a 1, a count of one,
        // and property 1 with the value F.
        kWrkBk wb;
        AddScene(wb, L"Page 1", SceneType_Form);
        CArchive ar;
        Bytes h = HeaderBytes(version, "KMW", version < 14 ? "" : "Vistrel");
        ar.Write(h.data(), h.size());
        ar.WriteObject(&wb);
        if (attachments) {
            kAttachColl coll;
            coll.InsertAt(new kWrkBk, 0);
            coll.Serialize(ar);
        }
        if (workbookInMiddle) {
            kWrkBk middle;
            ar.WriteObject(&middle);
        }
        ar << uint8_t(0) << uint8_t(1);
        ar.WriteCount(1);
        ar << uint16_t(1) << std::wstring(L"F");
        return ar.TakeStoredBytes();
    };
    // The flags say what is put into the archive and the last two columns what must come out.
    // Versions 50 and 105 carry the same property bytes as the others, but the loader leaves them
    // unread and still succeeds. Version 107 has a second workbook in the way, which must be
    // skipped to reach the properties; the scene count shows that the first workbook is the one
    // kept.
    struct Case {
        int version;
        bool attachments, workbookInMiddle;
        size_t attachmentsRead;
        bool propertiesRead;
    } cases[] = {
        {9, false, false, 0, true},  {12, true, false, 1, true},   {50, false, false, 0, false},
        {105, false, false, 0, false}, {107, false, true, 0, true}, {125, true, false, 1, true},
        {163, true, false, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        CDossekDoc doc;
        CArchive ar(body(c.version, c.attachments, c.workbookInMiddle));
        bool ok = doc.LoadFromArchive(ar);
        ASSERT_TRUE(ok);
        EXPECT_EQ(doc.Attachments().Workbooks().size(), c.attachmentsRead);
        EXPECT_EQ(doc.GetDocProperty(1) == L"F", c.propertiesRead);
        EXPECT_EQ(doc.GetWorkbook()->GetSceneCount(), 1u);
        EXPECT_EQ(doc.GetDocType(), DocType_Case);
    }
}

TEST_F(DocTest, ContentsStreamsOfVersions155To157TurnTheirCustomListsIntoAttachments)
{
    // Points the application data folder at the test's own directory, so the conversion below does
    // not depend on the user's real one.
    host.appData = W(dir.path());
    // 156 lies inside the range with lists in the stream and 158 just beyond it. The streams
    // differ only in version number and in that section.
    for (int version : {156, 158}) {
        SCOPED_TRACE(version);
        CArchive ar;
        Bytes h = HeaderBytes(version);
        ar.Write(h.data(), h.size());
        kWrkBk wb;
        AddScene(wb, L"Page 1", SceneType_Form);
        ar.WriteObject(&wb);
        if (version == 156) {
            kCustomListColl lists;
            // Two lists go in, so two attachments of the custom list type must come out. Each list
            // gets one item with the same text in id, code and name.
            for (const wchar_t* id : {L"COLORS", L"MAKES"}) {
                auto list = std::make_unique<kCustomList>();
                list->Id = id;
                list->Name = id;
                auto item = std::make_unique<kCustomListItem>();
                item->id = item->code = item->name = L"1";
                list->items->items.push_back(std::move(item));
                lists.lists.push_back(std::move(list));
            }
            lists.Serialize(ar);
        }
        ar << uint8_t(0) << uint8_t(0);
        CDossekDoc doc;
        CArchive in(ar.TakeStoredBytes());
        ASSERT_EQ(doc.ContentsArchive(in), version);
        // If the lists were read wrongly, or not at all for 156, the two closing zero bytes would
        // not be met at the right place and bytes would be left over.
        EXPECT_EQ(in.BytesLeft(), 0u);
        EXPECT_EQ(doc.GetWorkbook()->GetSceneCount(), 1u);
        EXPECT_EQ(doc.Attachments().GetOrderedGuids(SceneType_CustomList).size(), version == 156 ? 2u : 0u);
    }
}

TEST_F(DocTest, PropertySectionThresholdByProduct)
{
    // For the KMW magic 105 is the last version whose properties are passed over and 106 the first
    // that has them read again; for QLM the same step lies between 109 and 110. Version 9 is read,
    // so the rule is not a single lower limit. The last three rows show that the product name does
    // not change the result from 130 on.
    struct Case {
        int version;
        const char* magic;
        const char* product;
        bool read;
    } cases[] = {
        {9, "KMW", "", true},         {105, "KMW", "", false},      {106, "KMW", "", true},
        {109, "QLM", "", false},      {110, "QLM", "", true},       {130, "KMW", "Other", true},
        {130, "KMW", "Vistrel", true}, {163, "KMW", "Merrowind Draw", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        // The two zero bytes are an empty object reference, so these archives hold no workbook and
        // the load is still expected to succeed.
        Bytes b = Append(HeaderBytes(c.version, c.magic, c.product), {0, 0});
        if (c.version > 107)
            b = Append(b, {4, 0, 0});
        // By hand the same section that the previous tests write through the archive: 0, 1, a
        // 16-bit count of 1, the 16-bit id 1, then a string with the marker FF FE FF, length 1 and
        // F as two bytes, low byte first.
        b = Append(b, {0, 1, 1, 0, 1, 0, 0xFF, 0xFE, 0xFF, 1, 'F', 0});
        CDossekDoc doc;
        CArchive ar(std::move(b));
        ASSERT_TRUE(doc.LoadFromArchive(ar));
        EXPECT_EQ(doc.GetDocProperty(1) == L"F", c.read);
    }
}

TEST_F(DocTest, EmptyDocumentEndsWithTwoZeroBytesAndFormsetFileDropsItsMaster)
{
    // With no properties the section shrinks to its two leading bytes, both zero, and no count
    // follows.
    CDossekDoc doc;
    CArchive ar;
    doc.SerializeProperties(ar);
    EXPECT_EQ(ar.TakeStoredBytes(), (Bytes{0, 0}));

    // The same bytes are loaded under two names. With the formset extension, matched in any case,
    // the file name goes into property 1 and the Formset Master scene is removed. As .bin the
    // scene stays, so the extension and not the content decides.
    CDossekDoc fm;
    AddScene(*fm.GetWorkbook(), L"Formset Master", SceneType_Form);
    AddScene(*fm.GetWorkbook(), L"Page 1", SceneType_Form);
    ASSERT_TRUE(fm.StoreToFile(W(dir / "Traffic.ZKVT")));
    CDossekDoc a, b;
    std::wstring err;
    ASSERT_TRUE(a.LoadFromFile(W(dir / "Traffic.ZKVT"), err)) << err;
    EXPECT_EQ(a.GetDocProperty(1), L"Traffic.ZKVT");
    EXPECT_EQ(a.GetWorkbook()->FindSceneByName(L"Formset Master"), nullptr);
    fs::copy_file(dir / "Traffic.ZKVT", dir / "Traffic.bin");
    ASSERT_TRUE(b.LoadFromFile(W(dir / "Traffic.bin"), err)) << err;
    EXPECT_NE(b.GetWorkbook()->FindSceneByName(L"Formset Master"), nullptr);
}

// A scene that notes the formset broadcasts it gets and the moment it is written.
class NotingScene : public kDrawing {
public:
    // Keeps a reference to the caller's list, which therefore has to outlive the scene and the
    // document that holds it.
    NotingScene(std::vector<std::wstring>& events, const std::wstring& name)
        : kDrawing(name, DgmScale()), m_events(events)
    {
    }
    void Ntfy_Broadcast(const std::wstring& code, const std::wstring& argument, kBroadcastResources& record) override
    {
        // Broadcasts with other codes are passed on without being noted. The note also tells
        // whether the record carried a document at that moment, which is how the two save
        // broadcasts are told apart below.
        if (code.rfind(L"FORMSET_", 0) == 0)
            m_events.push_back(code + L"(" + argument + (record.document ? L", document)" : L")"));
        kDrawing::Ntfy_Broadcast(code, argument, record);
    }
    void Serialize(CArchive& ar) override
    {
        // Noted before the base class writes, so the list shows where each scene stands among the
        // broadcasts; loading leaves no note.
        if (ar.IsStoring())
            m_events.push_back(L"write " + GetName());
        kDrawing::Serialize(ar);
    }

private:
    std::vector<std::wstring>& m_events;
};

TEST_F(DocTest, PlainArchiveBroadcastsAroundFormsetSavesAndAfterOldLoads)
{
    // In a formset master the first broadcast comes before anything is written and carries the
    // document, and the second comes after the attached workbooks and carries none. A plain case
    // is written without either.
    struct SaveCase {
        int kind;
        std::vector<std::wstring> events;
    } saves[] = {
        {DocType_FormsetMaster,
         {L"FORMSET_PRESAV(, document)", L"write Form", L"write Attached", L"FORMSET_POSTSAV()"}},
        {DocType_Case, {L"write Form", L"write Attached"}},
    };
    for (const SaveCase& c : saves) {
        SCOPED_TRACE(c.kind);
        // Declared before the document so that it is destroyed after it; the scenes inside hold a
        // reference to this list.
        std::vector<std::wstring> events;
        CDossekDoc doc;
        doc.SetDocPropertyInt(DocPropertyId::DocType, c.kind);
        doc.GetWorkbook()->Scenes().AddTail(new NotingScene(events, L"Form"));
        auto* attached = new kWrkBk;
        attached->Scenes().AddTail(new NotingScene(events, L"Attached"));
        doc.Attachments().InsertAt(attached, 0);
        CArchive ar;
        doc.Serialize(ar);
        EXPECT_EQ(events, c.events);
    }

    // The upgrade moves a scene's group (18) to 77 and, in a formset master, drops 1003.
    struct LoadCase {
        // The first two rows differ in the document kind and the last in the version. At 125 the
        // group moves for both kinds, but 1003 is emptied just for kind 1; at 126 nothing is
        // changed.
        int version;
        const wchar_t* kind;
        const wchar_t *group, *inSet;
    } loads[] = {
        {125, L"1", L"Group A", L""},
        {125, L"7", L"Group A", L"In Set"},
        {126, L"1", L"", L"In Set"},
    };
    for (const LoadCase& c : loads) {
        SCOPED_TRACE(c.version);
        CArchive ar;
        Bytes h = HeaderBytes(c.version);
        ar.Write(h.data(), h.size());
        kWrkBk wb;
        kDrawing* scene = AddScene(wb, L"Page 1", SceneType_Form);
        scene->SetProperty(18, L"Group A");
        scene->SetProperty(1003, L"In Set");
        ar.WriteObject(&wb);
        // An empty collection still has to be written, because from version 125 on the loader
        // expects attachments between the workbook and the properties.
        kAttachColl().Serialize(ar);
        ar << uint8_t(0) << uint8_t(1);
        ar.WriteCount(1);
        // The kind travels as a stored property, so the loader knows it without having to derive
        // it from the scenes.
        ar << uint16_t(DocPropertyId::DocType) << std::wstring(c.kind);
        CDossekDoc doc;
        CArchive in(ar.TakeStoredBytes());
        ASSERT_TRUE(doc.LoadFromArchive(in));
        kDrawing* loaded = doc.GetWorkbook()->GetSceneAt(0);
        ASSERT_NE(loaded, nullptr);
        EXPECT_EQ(loaded->GetProperty(77), c.group);
        EXPECT_EQ(loaded->GetProperty(1003), c.inSet);
    }
}

// ---- compound case files ---------------------------------------------------------------

TEST_F(DocTest, FilesOfIndependentWritersLoad)
{
    // Each fixture is copied first, so the original stays as a reference for the byte comparison
    // at the end of the round.
    for (const char* name : {"case-gsf.vqs", "case-perl.vqs"}) {
        SCOPED_TRACE(name);
        fs::copy_file(Fixture(name), dir / name);
        const std::wstring path = W(dir / name);
        CDossekDoc doc;
        ASSERT_TRUE(doc.OnOpenDocument(path)) << Unicode::ToUtf8(doc.ErrorText());
        EXPECT_NE(doc.GetRootStorage(), nullptr);
        EXPECT_EQ(doc.GetPathName(), path);
        EXPECT_EQ(doc.GetDocProperty(1), L"Traffic.zkvt");
        EXPECT_EQ(doc.GetDocType(), DocType_Case);
        EXPECT_EQ(doc.CarriedValue, 0x1234u);
        EXPECT_EQ(doc.GetHeader()->GetVersionText(), L"8.1");
        EXPECT_FALSE(doc.IsModified());

        // The document keeps the file open through its root storage. It is released here so that
        // the following opens of the same path do not meet a file that is still held.
        doc.SetRootStorage(nullptr);
        EXPECT_NE(CDossekDoc::GetStgRoot(path), nullptr);
        std::wstring err;
        std::unique_ptr<kWrkBk> wb = StgUtil::LoadWorkbookFromDossek(path, err);
        EXPECT_NE(wb, nullptr) << Unicode::ToUtf8(err);
        CDossekDoc viaPath;
        EXPECT_TRUE(viaPath.LoadFromFile(path, err));
        EXPECT_EQ(viaPath.GetDocProperty(24), L"8.1");
        viaPath.SetRootStorage(nullptr);
        // Reading never writes the file.
        EXPECT_EQ(ReadFile(dir / name), ReadFile(Fixture(name)));
    }
}

TEST_F(DocTest, FilesWeWriteReadBackInOlefile)
{
    const fs::path p = dir / "ours.vqs";
    CDossekDoc doc;
    AddScene(*doc.GetWorkbook(), L"Page 1", SceneType_Form);
    // 200 properties of 100 characters come to about 40,000 bytes of text, far more than one
    // 4096-byte sector. The second store, after they are removed, then has to shrink the stream,
    // and any remainder would show in the size that olefile reports.
    for (int i = 0; i < 200; ++i)
        doc.SetDocProperty(uint16_t(1000 + i), std::wstring(100, L'x'));
    StoragePtr root;
    ASSERT_EQ(StgCreateStorageEx(p, STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, STGFMT_DOCFILE, 0,
                                 &CDossekDoc::StorageOptions(), root),
              S_OK);
    std::wstring err;
    ASSERT_TRUE(doc.StoreContentsStream(root.get(), err));
    // A shorter content replaces a longer one completely.
    for (int i = 0; i < 200; ++i)
        doc.SetDocProperty(uint16_t(1000 + i), L"");
    ASSERT_TRUE(doc.StoreContentsStream(root.get(), err));
    // The expected length comes from writing the same document into a memory archive, which is
    // independent of the storage code.
    CArchive expected;
    doc.ContentsArchive(expected);
    const size_t size = expected.TakeStoredBytes().size();
    ASSERT_EQ(root->Commit(), S_OK);
    // The storage has to be committed and let go before another process reads the file.
    root.reset();

    // Without the Python module the test is reported as skipped, but the two stores and the commit
    // above have been checked by then.
    if (std::system("/usr/bin/python3 -c 'import olefile' >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "python3-olefile missing";
    const std::string out = RunCommand("/usr/bin/python3 -c \"import olefile,sys; o=olefile.OleFileIO(sys.argv[1]); "
                                "print(o.sector_size, o.listdir(), o.get_size('Contents'), o.root.clsid, "
                                "o.openstream('Contents').read(4).hex())\" " +
                                p.string() + " 2>&1");
    // The two blanks in a row surround an empty class id. The last part is the first four bytes of
    // the stream: a3 is version 163, and 4b 4d 57 are the letters KMW.
    EXPECT_EQ(out, "4096 [['Contents']] " + std::to_string(size) + "  a34b4d57\n");
}

TEST_F(DocTest, AContentsElementThatIsNoStreamFailsTheStoreNamingTheStorage)
{
    const fs::path p = dir / "blocked.vqs";
    StoragePtr root, sub;
    ASSERT_EQ(StgCreateStorageEx(p, STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, STGFMT_DOCFILE, 0,
                                 &CDossekDoc::StorageOptions(), root),
              S_OK);
    // A storage now occupies the name Contents, so a stream of that name can be neither opened nor
    // created.
    ASSERT_EQ(root->CreateStorage(L"Contents", STGM_READWRITE | STGM_SHARE_EXCLUSIVE, sub), S_OK);
    sub.reset();
    STATSTG st;
    ASSERT_EQ(root->Stat(st), S_OK);
    ASSERT_FALSE(st.pwcsName.empty());
    CDossekDoc doc;
    // Starts with some text so that the check also shows it being replaced, not added to. The
    // message has to quote the storage's own name as Stat reports it.
    std::wstring err = L"before";
    EXPECT_FALSE(doc.StoreContentsStream(root.get(), err));
    EXPECT_EQ(err, L"Unable to open or create the workbook contents stream (" + st.pwcsName + L")");
}

TEST_F(DocTest, DamagedCaseFilesGiveAnErrorAndNoDocument)
{
    // A later version is refused before anything is read, and the file stays as it was.
    const fs::path later = dir / "later.vqs";
    WriteCaseFile(later, Append(HeaderBytes(164, "KMW", "Vistrel", "9.9"), {0, 0, 0, 0}));
    const Bytes before = ReadFile(later);
    CDossekDoc doc;
    EXPECT_FALSE(doc.OnOpenDocument(W(later)));
    EXPECT_NE(doc.ErrorText().find(L"last saved by Vistrel version 9.9"), std::wstring::npos);
    EXPECT_EQ(doc.GetRootStorage(), nullptr);
    EXPECT_EQ(doc.PeekWorkbook(), nullptr);
    EXPECT_EQ(ReadFile(later), before);

    // Each content breaks at another point. The second announces a class name of 6 characters and
    // supplies 2. The third has a property count made of FF bytes with no property behind it. The
    // fourth is version 156 and ends where its custom lists would begin.
    struct Case {
        const char* name;
        Bytes contents;
        const wchar_t* error;
    } cases[] = {
        {"foreign.vqs", Bytes(200, 'z'), L"not compatible with Vistrel"},
        {"cut.vqs", Append(HeaderBytes(163), {0xFF, 0xFF, 1, 0, 6, 0, 'k', 'W'}), L"Failed to read from the workbook contents stream"},
        {"props.vqs", Append(Append(HeaderBytes(163), {0, 0}), {0, 1, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}),
         L"Failed to read from the workbook contents stream"},
        {"lists.vqs", Append(HeaderBytes(156), {0, 0}), L"Failed to read from the workbook contents stream"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteCaseFile(dir / c.name, c.contents);
        CDossekDoc d;
        EXPECT_FALSE(d.OnOpenDocument(W(dir / c.name)));
        EXPECT_NE(d.ErrorText().find(c.error), std::wstring::npos) << Unicode::ToUtf8(d.ErrorText());
        // Whatever the reason, the message must name the file, and the document must be left
        // without workbook, properties or storage, so a half-read case cannot be taken for a
        // loaded one.
        EXPECT_NE(d.ErrorText().find(W(dir / c.name)), std::wstring::npos);
        EXPECT_EQ(d.PeekWorkbook(), nullptr);
        EXPECT_TRUE(d.GetDocProperties().empty());
        EXPECT_EQ(d.GetRootStorage(), nullptr);
    }

    // A compound file cut in half.
    Bytes whole = ReadFile(Fixture("case-gsf.vqs"));
    // Here the container itself is damaged, not the stream inside it, so the failure can come
    // before any header is looked at.
    WriteFile(dir / "half.vqs", Bytes(whole.begin(), whole.begin() + long(whole.size() / 2)));
    CDossekDoc half;
    EXPECT_FALSE(half.OnOpenDocument(W(dir / "half.vqs")));
    EXPECT_EQ(half.PeekWorkbook(), nullptr);
    std::wstring err;
    EXPECT_EQ(StgUtil::LoadWorkbookFromDossek(W(dir / "missing.vqs"), err), nullptr);
    EXPECT_EQ(err, L"Dossek document memory access error");

    // A plain file whose body is cut: the product's damage message, and the archive's
    // failure logged as such.
    WriteFile(dir / "cut.kmw", Append(HeaderBytes(163), {0xFF, 0xFF, 1, 0, 6, 0, 'k', 'W'}));
    CDossekDoc plain;
    EXPECT_FALSE(plain.LoadFromFile(W(dir / "cut.kmw"), err));
    EXPECT_EQ(err, L"Vistrel is unable to load the contents of file\n" + W(dir / "cut.kmw") +
                       L".\nThe file is corrupted or truncated.");
    // The message for the user speaks of a damaged file; the log line is what names the method
    // where the archive's exception was caught.
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& l) {
        return l.find("CDossekDoc::LoadFromArchive") != std::string::npos && l.ends_with(") Exception caught!");
    }));
}

TEST_F(DocTest, SpecialFilesAndOddPathsAnswerAtOnceWithTheReason)
{
    // The open runs on a worker; a watchdog ends the process when one never answers (a
    // FIFO opened blocking waits for a writer forever).
    const fs::path fifo = dir / "pipe.vqs";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const fs::path socketPath = dir / "sock.vqs";
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(sock, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // sun_path is a small fixed array, so the length is checked before the copy; a long temporary
    // directory then fails the test instead of writing past the end.
    ASSERT_LT(socketPath.string().size(), sizeof addr.sun_path);
    std::strcpy(addr.sun_path, socketPath.c_str());
    ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    fs::create_directory(dir / "folder.vqs");
    // Each link points to the other, so resolving either one can only end in an error.
    fs::create_symlink("loop-b.vqs", dir / "loop-a.vqs");
    fs::create_symlink("loop-a.vqs", dir / "loop-b.vqs");
    // 5000 characters exceed what Linux accepts for a file name, so the open has to fail on the
    // name and the message has to carry it in full.
    const std::wstring tooLong = W(dir / std::string(5000, 'x')) + L".vqs";
    // A name that is not UTF-8 stays nameable: a good case under it opens.
    const std::string oddName = (dir / "caf\xE9.vqs").string();
    fs::copy_file(Fixture("case-gsf.vqs"), oddName);
    // The byte E9 on its own is not valid UTF-8. The escaped conversion gives a wide path that
    // still leads back to the same bytes, as the successful open in the last row shows; the
    // missing sibling must be quoted in the same form.
    const std::wstring odd = Unicode::FromUtf8Escaped(oddName);
    const std::wstring oddMissing = Unicode::FromUtf8Escaped((dir / "gon\xE9.vqs").string());
    const std::wstring zeroed = W(dir / "zeroed.vqs");
    WriteFile(dir / "zeroed.vqs", Bytes(4096, 0));

    struct Case {
        std::wstring path;
        bool opens;
        std::wstring message;  // the box shown, or empty for the document's own error text
    } cases[] = {
        {W(fifo), false, L"Unable to open " + W(fifo) + L"\nAccess denied"},
        {W(socketPath), false, L"Unable to open " + W(socketPath) + L"\nAccess denied"},
        {W(dir / "folder.vqs"), false, L"Unable to open " + W(dir / "folder.vqs") + L"\nAccess denied"},
        {W(dir / "loop-a.vqs"), false, L"Unable to open " + W(dir / "loop-a.vqs") + L"\nBad Path"},
        {L"/dev/null", false, L"Unable to open /dev/null\nAccess denied"},
        {tooLong, false, L"Unable to open " + tooLong + L"\nBad Path"},
        {oddMissing, false, L"Unable to open " + oddMissing + L"\nBad Path"},
        {zeroed, false,
         L"Vistrel is unable to load the contents of file\n" + zeroed + L".\nThe file is corrupted or truncated."},
        {odd, true, L""},
    };
    const auto bound = std::chrono::seconds(10);  // each answers in far less; the bound survives a loaded machine
    for (const Case& c : cases) {
        SCOPED_TRACE(Unicode::ToUtf8(c.path.substr(0, 200)));
        {
            std::lock_guard lock(host.boxesMutex);
            host.boxes.clear();
        }
        std::mutex m;
        std::condition_variable cv;
        bool done = false;
        // If the main thread hangs inside the open it cannot be joined or unwound, so the watchdog
        // prints the path and leaves through _Exit, which runs no destructors. The predicate makes
        // it safe for done to be set before the wait begins.
        std::thread watchdog([&] {
            std::unique_lock lock(m);
            if (!cv.wait_for(lock, bound, [&] { return done; })) {
                std::fprintf(stderr, "open did not answer: %s\n", Unicode::ToUtf8(c.path).c_str());
                std::_Exit(3);
            }
        });
        CDossekDoc doc;
        const bool opened = doc.OnOpenDocument(c.path);
        {
            std::lock_guard lock(m);
            done = true;
        }
        cv.notify_one();
        // Joined before m, cv and done go out of scope, and before the checks below, one of which
        // can leave the test early.
        watchdog.join();
        EXPECT_EQ(opened, c.opens) << Unicode::ToUtf8(doc.ErrorText());
        if (!c.opens) {
            std::lock_guard lock(host.boxesMutex);
            // Exactly one box is expected: the user gets the reason once, not once for each layer
            // that reports the failure.
            ASSERT_EQ(host.boxes.size(), 1u);
            EXPECT_EQ(host.boxes[0], c.message);
            EXPECT_EQ(doc.PeekWorkbook(), nullptr);
        }
    }
    ::close(sock);
    EXPECT_TRUE(fs::is_fifo(fifo));
    EXPECT_EQ(ReadFile(dir / "zeroed.vqs"), Bytes(4096, 0));
}

TEST_F(DocTest, CaseFileHeldByAnotherOpenIsRetriedFiveTimes)
{
    fs::copy_file(Fixture("case-gsf.vqs"), dir / "held.vqs");
    StoragePtr holder;
    // Opened for writing with exclusive sharing and kept open, so each later open of the file
    // meets a sharing violation until holder is reset.
    ASSERT_EQ(StgOpenStorageEx(dir / "held.vqs", STGM_READWRITE | STGM_SHARE_EXCLUSIVE, STGFMT_DOCFILE, 0, nullptr,
                               holder),
              S_OK);
    CDossekDoc doc;
    std::wstring err;
    EXPECT_FALSE(doc.SavedDocfileOpen(W(dir / "held.vqs"), err));
    EXPECT_EQ(err, L"Storage file open failed: " + W(dir / "held.vqs") + L"\nSharing violation");
    // One log line is written for each failed attempt, so their number is the number of tries.
    size_t failures = 0;
    for (const std::string& l : lines)
        failures += l.find("Activity (StgOpenStorageEx) failed") != std::string::npos;
    EXPECT_EQ(failures, 5u);
    // LoadFromFile meets the same conflict but answers with another text, the one saying that the
    // file is already open.
    EXPECT_FALSE(doc.LoadFromFile(W(dir / "held.vqs"), err));
    EXPECT_NE(err.find(L"already open"), std::wstring::npos);
    holder.reset();
    EXPECT_TRUE(doc.SavedDocfileOpen(W(dir / "held.vqs"), err));
}

// The case-exchange check refuses every file that is no readable case, and says why in
// the log.
TEST_F(DocTest, StorageRootCheckRefusesWhatIsNoReadableCase)
{
    WriteFile(dir / "plain.vqs", Bytes(600, 'p'));
    {
        StoragePtr bare;
        ASSERT_EQ(StgCreateStorageEx(dir / "bare.vqs", STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE,
                                     STGFMT_DOCFILE, 0, &CDossekDoc::StorageOptions(), bare),
                  S_OK);
        ASSERT_EQ(bare->Commit(), S_OK);
    }
    WriteCaseFile(dir / "foreign.vqs", Bytes(200, 'z'));
    struct Case {
        const char* name;
        std::vector<std::string> logged;  // the check's own lines, in order, with severity
    } cases[] = {
        {"missing.vqs", {"[ERR]File does not exist: "}},
        {"plain.vqs", {"[WRN]File is not a storage file: "}},
        {"bare.vqs", {"[ERR]Storage file is missing stream: Contents", "[ERR]Error Message: "}},
        {"foreign.vqs", {"[ERR]Storage file is not a readable DossekDoc: ", "[ERR]Error Message: "}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            // Locked in a block of its own. Were the lock still held during the call below, the
            // log observer would wait for it on the same thread.
            std::lock_guard lock(linesMutex);
            lines.clear();
        }
        EXPECT_EQ(CDossekDoc::GetStgRoot(W(dir / c.name)), nullptr);
        std::vector<std::string> own;
        {
            std::lock_guard lock(linesMutex);
            // Other code may log during the call too, so just the lines naming the method are
            // compared, in order and number.
            for (const std::string& l : lines)
                if (l.find("CDossekDoc::GetStgRoot") != std::string::npos)
                    own.push_back(l);
        }
        ASSERT_EQ(own.size(), c.logged.size());
        for (size_t i = 0; i < own.size(); ++i) {
            // The first five characters of each expectation are the severity tag and must start
            // the line. The rest may stand anywhere in it, as other text can come between.
            EXPECT_EQ(own[i].rfind(c.logged[i].substr(0, 5), 0), 0u) << own[i];
            EXPECT_NE(own[i].find(c.logged[i].substr(5)), std::string::npos) << own[i];
        }
    }
    // Unlike the missing stream, a foreign header's second line carries the readability message.
    std::lock_guard lock(linesMutex);
    // Looks at the last line logged, which belongs to the foreign file because that case is last
    // in the table. A row added after it would change what is tested here.
    EXPECT_FALSE(lines.empty() || lines.back().ends_with("Error Message: "));
    // The refused files are closed again.
    StoragePtr again;
    // An exclusive open for writing would fail if the check had kept a handle on the storage.
    EXPECT_EQ(StgOpenStorageEx(dir / "bare.vqs", STGM_READWRITE | STGM_SHARE_EXCLUSIVE, STGFMT_DOCFILE, 0,
                               nullptr, again),
              S_OK);
}

// A case file that may not be written (immutable, so even root is refused) opens read
// only at the first attempt.
TEST_F(DocTest, SavedCaseThatCannotBeWrittenOpensReadOnlyAtOnce)
{
    const fs::path path = dir / "locked.vqs";
    fs::copy_file(Fixture("case-gsf.vqs"), path);
    // The present flags are read first and written back with one bit changed, so other attributes
    // of the file survive. Any failing step gives false, for instance when the process lacks the
    // privilege.
    auto setImmutable = [&path](bool on) {
        const int fd = ::open(path.c_str(), O_RDONLY);
        int flags = 0;
        bool ok = fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
        ok = ok && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        if (fd >= 0)
            ::close(fd);
        return ok;
    };
    if (!setImmutable(true))
        GTEST_SKIP() << "the file system keeps no immutable flag here";
    // An immutable file cannot be deleted, so the flag has to go on every way out of the test or
    // the temporary directory could not be removed. The fixture's directory outlives this local,
    // which gives the right order.
    struct Restore {
        std::function<bool(bool)> set;
        ~Restore() { set(false); }
    } restore{setImmutable};
    // Confirms that the system really refuses a write open, since otherwise the read-only path
    // would not be reached.
    ASSERT_LT(::open(path.c_str(), O_RDWR), 0);
    {
        std::lock_guard lock(linesMutex);
        lines.clear();
    }
    CDossekDoc doc;
    // A successful open has to clear the text it was given, so this must not survive the call.
    std::wstring err = L"left over";
    ASSERT_TRUE(doc.SavedDocfileOpen(W(path), err)) << Unicode::ToUtf8(err);
    EXPECT_TRUE(err.empty());
    ASSERT_NE(doc.GetRootStorage(), nullptr);
    EXPECT_EQ(doc.GetPathName(), W(path));
    EXPECT_TRUE(doc.LoadContentsStream(doc.GetRootStorage().get(), err)) << Unicode::ToUtf8(err);
    // A failed attempt would have left this text in the log, so its absence shows that the first
    // try succeeded.
    EXPECT_FALSE(Logged("Storage file open failed"));
    doc.SetRootStorage(nullptr);
}

// A case on a read-only file system (a write-protected medium) opens read-only at once.
TEST_F(DocTest, ACaseOnAReadOnlyFileSystemOpensReadOnly)
{
    const fs::path ro = dir / "medium";
    fs::create_directories(ro);
    fs::copy_file(Fixture("case-gsf.vqs"), ro / "case.vqs");
    // The folder is mounted onto itself to get a mount of its own, because the read-only remount
    // below can then apply to it alone and not to the whole file system. It needs privileges, so a
    // refusal skips the test.
    if (::mount(ro.c_str(), ro.c_str(), nullptr, MS_BIND, nullptr) != 0)
        GTEST_SKIP() << "no bind mount here";
    // Undoes the mount on every way out, including the skip below, so that the temporary directory
    // can be removed. MNT_DETACH lets it succeed even if something in it is still open.
    struct Unmount {
        std::string path;
        ~Unmount() { ::umount2(path.c_str(), MNT_DETACH); }
    } unmount{ro.string()};
    if (::mount(nullptr, ro.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0)
        GTEST_SKIP() << "no read-only remount here";
    ASSERT_LT(::open((ro / "case.vqs").c_str(), O_RDWR), 0);
    // Tells a read-only file system from an ordinary permission error, which would also make the
    // open fail.
    ASSERT_EQ(errno, EROFS);
    CDossekDoc doc;
    std::wstring err;
    ASSERT_TRUE(doc.SavedDocfileOpen(W(ro / "case.vqs"), err)) << Unicode::ToUtf8(err);
    EXPECT_TRUE(doc.LoadContentsStream(doc.GetRootStorage().get(), err)) << Unicode::ToUtf8(err);
    EXPECT_FALSE(Logged("Storage file open failed"));
    doc.SetRootStorage(nullptr);
}

// Every failure of the saved-case open is tried five times, not only a sharing conflict.
TEST_F(DocTest, EveryFailedSavedCaseOpenIsTriedFiveTimes)
{
    const Bytes whole = ReadFile(Fixture("case-gsf.vqs"));
    WriteFile(dir / "half.vqs", Bytes(whole.begin(), whole.begin() + long(whole.size() / 2)));
    // A file that is missing and one that is damaged: neither gets better by waiting, yet both
    // must show the full five attempts.
    for (const fs::path& path : {dir / "missing.vqs", dir / "half.vqs"}) {
        SCOPED_TRACE(path.filename().string());
        {
            std::lock_guard lock(linesMutex);
            lines.clear();
        }
        CDossekDoc doc;
        std::wstring err;
        EXPECT_FALSE(doc.SavedDocfileOpen(W(path), err));
        // Finding the text at position 0 makes this a prefix test; the system's reason follows the
        // path and is left open here.
        EXPECT_EQ(err.rfind(L"Storage file open failed: " + W(path), 0), 0u) << Unicode::ToUtf8(err);
        EXPECT_EQ(doc.GetRootStorage(), nullptr);
        std::lock_guard lock(linesMutex);
        EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                                [](const std::string& l) {
                                    return l.find("Activity (StgOpenStorageEx) failed") != std::string::npos;
                                }),
                  5);
    }
}

TEST_F(DocTest, EncodedFormsAndSubStorages)
{
    CDossekDoc doc;
    AddScene(*doc.GetWorkbook(), L"Page 1", SceneType_Form);
    CArchive ar;
    doc.Serialize(ar);
    Bytes plain = ar.TakeStoredBytes();

    Bytes text;
    // Each byte becomes two letters from A to P, the low half first. The version byte 163 is A3 in
    // hexadecimal, so 3 gives D and 10 gives K, and the text starts with DK.
    for (uint8_t b : plain) {
        text.push_back(uint8_t('A' + (b & 15)));
        text.push_back(uint8_t('A' + (b >> 4)));
    }
    text.push_back('Q');  // an odd last byte is ignored
    WriteFile(dir / "case.TXT", text);
    CDossekDoc fromText;
    std::wstring err;
    EXPECT_TRUE(fromText.LoadFromFile(W(dir / "case.TXT"), err));
    EXPECT_EQ(fromText.GetWorkbook()->GetSceneCount(), 1u);
    // The two letters decode to the single byte 10 in hexadecimal, which is no complete header, so
    // the load must fail.
    WriteFile(dir / "ab.txt", {'A', 'B'});
    EXPECT_FALSE(fromText.LoadFromFile(W(dir / "ab.txt"), err));

    {
        StoragePtr emb;
        ASSERT_EQ(StgCreateStorageEx(dir / "emb.cfb", STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE,
                                     STGFMT_DOCFILE, 0, nullptr, emb),
                  S_OK);
        StreamPtr s;
        ASSERT_EQ(emb->CreateStream(L"Contents", STGM_READWRITE | STGM_SHARE_EXCLUSIVE, s), S_OK);
        doc.SetDocProperty(1, L"Traffic.zkvt");
        CArchive plain2;
        // The embedded storage holds the plain archive form, attachments inline, and not the
        // contents form that a case file has.
        doc.Serialize(plain2);
        Bytes b = plain2.TakeStoredBytes();
        ASSERT_EQ(s->WriteAll(b.data(), b.size()), S_OK);
    }
    const Bytes cfb = ReadFile(dir / "emb.cfb");
    // The eight-byte signature is found after 1015 bytes of padding, where it ends at byte 1023.
    // One byte further, in late.ole, it is no longer found and the load fails with the signature
    // message.
    WriteFile(dir / "emb.ole", Append(Bytes(1015, 0x20), cfb));
    CDossekDoc fromOle;
    EXPECT_TRUE(fromOle.LoadFromFile(W(dir / "emb.ole"), err)) << Unicode::ToUtf8(err);
    EXPECT_EQ(fromOle.GetDocProperty(1), L"Traffic.zkvt");
    WriteFile(dir / "late.ole", Append(Bytes(1016, 0x20), cfb));
    EXPECT_FALSE(fromOle.LoadFromFile(W(dir / "late.ole"), err));
    EXPECT_EQ(err, L"Failed to locate the OLE signature in " + W(dir / "late.ole"));

    // The two blanks at the end of the path are dropped: the file is read back below under the
    // name without them.
    EXPECT_TRUE(doc.StoreToLegacyFile(W(dir / "legacy.kmw") + L"  ", err));
    {
        // A readable plain file replaces the case, and its pending docfile goes.
        CDossekDoc withPending;
        ASSERT_TRUE(withPending.PreparePendingFile(err)) << Unicode::ToUtf8(err);
        // The path has to be noted now, since the load below takes the pending docfile away from
        // the document.
        const fs::path pending = Unicode::ToUtf8(withPending.PendingDocfile().GetPath());
        EXPECT_TRUE(fs::exists(pending));
        EXPECT_TRUE(withPending.LoadFromFile(W(dir / "legacy.kmw"), err));
        EXPECT_EQ(withPending.GetPendingDocfile(), nullptr);
        EXPECT_FALSE(fs::exists(pending));
    }
    CArchive again;
    // Storing the unchanged document again must give the very bytes of the legacy file, so that
    // file is the plain archive without anything added.
    doc.Serialize(again);
    EXPECT_EQ(ReadFile(dir / "legacy.kmw"), again.TakeStoredBytes());
    EXPECT_FALSE(doc.StoreToLegacyFile(W(dir / "no/such/dir/x.kmw"), err));
    EXPECT_EQ(err, L"Unable to open " + W(dir / "no/such/dir/x.kmw"));

    StoragePtr root;
    ASSERT_EQ(StgOpenStorageEx(Fixture("case-perl.vqs"), STGM_READ | STGM_SHARE_EXCLUSIVE, STGFMT_DOCFILE, 0,
                               nullptr, root),
              S_OK);
    EXPECT_TRUE(CDossekDoc::SubStorageExists(root.get(), L"Attachments"));
    EXPECT_FALSE(CDossekDoc::SubStorageExists(root.get(), L"EditHistory"));
    StoragePtr held;
    // While this exclusive handle is held a second open of the same sub-storage would be refused,
    // so the existence check has to tell "in use" from "not there".
    ASSERT_EQ(root->OpenStorage(L"Attachments", STGM_READ | STGM_SHARE_EXCLUSIVE, held), S_OK);
    EXPECT_TRUE(CDossekDoc::SubStorageExists(root.get(), L"Attachments"));
}

TEST_F(DocTest, OpenRoadCallsTheStorageModulesInOrder)
{
    std::vector<std::string> calls;
    DossekDocStorageHooks hooks;
    hooks.attachmentWorkbooksLoad = [&](CDossekDoc&, IStorage&, std::wstring&) {
        calls.push_back("attachments");
        return true;
    };
    hooks.preparePendingFile = [&](CDossekDoc& d, std::wstring&) {
        // Notes whether the document already counts as modified when the pending file is prepared;
        // the expected list has it unmodified at that point.
        calls.push_back(d.IsModified() ? "pending while modified" : "pending");
        return true;
    };
    hooks.editHistoryLoad = [&](CDossekDoc&, IStorage&, std::wstring&) {
        calls.push_back("history");
        return true;
    };
    // Versions 155 to 157 keep custom lists in the stream; the reader here takes one byte.
    hooks.customListsToAttachments = [&](CArchive& ar, CDossekDoc&) {
        // Takes exactly one byte, the 42 placed between the empty workbook and the two closing
        // zeros of lists.vqs. Taking more or less would shift the property section behind it.
        calls.push_back("lists " + std::to_string(ar.ReadValue<uint8_t>()));
    };
    SetDossekDocStorageHooks(hooks);
    fs::copy_file(Fixture("case-gsf.vqs"), dir / "a.vqs");
    WriteCaseFile(dir / "lists.vqs", Append(HeaderBytes(156), {0, 0, 42, 0, 0}));
    CDossekDoc doc, lists;
    const bool opened = doc.OnOpenDocument(W(dir / "a.vqs"));
    const bool listsOpened = lists.OnOpenDocument(W(dir / "lists.vqs"));
    // The hooks are set for the whole process and capture the local list, so they are removed
    // before the checks and before that list goes away.
    SetDossekDocStorageHooks({});
    EXPECT_TRUE(opened);
    EXPECT_TRUE(listsOpened);
    // The lists are read as part of the contents stream, so their entry comes ahead of the
    // attachments. The first file gives no such entry, and each document finishes its three steps
    // in the same order.
    EXPECT_EQ(calls, (std::vector<std::string>{"attachments", "pending", "history", "lists 42", "attachments",
                                               "pending", "history"}));
}

TEST(DocPaths, OneBasedElementPaths)
{
    // Each bracketed index goes up by one, and a step without an index stays as it is. Text that
    // is no number counts as 0 and gives [1], while a bracket that is never closed is cut off
    // together with what follows it.
    const std::pair<const wchar_t*, const wchar_t*> cases[] = {
        {L"a/b", L"a/b"}, {L"a/b[0]/c[2]", L"a/b[1]/c[3]"}, {L"x[5", L"x"}, {L"x[q]/y", L"x[1]/y"}, {L"[9]", L"[10]"},
    };
    for (auto [in, out] : cases)
        EXPECT_EQ(ToOneBasedElementPath(in), out) << Unicode::ToUtf8(in);
}

TEST(BroadcastRecord, LevelsFillTheirMembersWhilePassing)
{
    kToolContext context;
    kBroadcastResources rec(&context, nullptr);
    EXPECT_EQ(rec.acted, 0);
    EXPECT_EQ(rec.guidMap, nullptr);
    EXPECT_EQ(rec.secondMap, nullptr);
    // With neither workbook nor drawing in the record, the reset leaves the member null although
    // it was filled just before.
    rec.parentResources = std::make_shared<kParentResources>();
    rec.ResetParentResources();
    EXPECT_EQ(rec.parentResources, nullptr);

    CDossekDoc doc;
    kWrkBk* wb = doc.GetWorkbook();
    kDrawing* d = AddScene(*wb, L"Diagram", SceneType_Incident);
    d->AddLayer(L"Streets");
    rec.document = &doc;
    // An unknown code still travels down through workbook, drawing and layer. Afterwards the
    // members for those levels must be null again, so that nothing from this pass is seen by the
    // next user of the record.
    wb->Ntfy_Broadcast(L"NOTHING_KNOWN", L"", rec);
    EXPECT_EQ(rec.workbook, nullptr);
    EXPECT_EQ(rec.drawing, nullptr);
    EXPECT_EQ(rec.layer, nullptr);
    EXPECT_EQ(rec.parentResources, nullptr);
    // With workbook and drawing present the same reset builds a new object, and its parent is the
    // tool context that the record was made with.
    rec.workbook = wb;
    rec.drawing = d;
    rec.ResetParentResources();
    ASSERT_NE(rec.parentResources, nullptr);
    EXPECT_EQ(rec.parentResources->parent, &context);
}

} // namespace
