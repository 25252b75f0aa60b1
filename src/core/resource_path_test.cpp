/*
 * Tests the splitting and describing of locations, the naming of temporary files, and the Base64
 * reading of a stream. Tests that need files work below a TempDir. The test of temporary names
 * also installs a global data folder provider, which it must take out again before it ends.
 */
#include "core/resource_path.h"
#include "core/appdata_path.h"
#include "core/read_file_base64.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

TEST(kResourcePath, SetPathSplitsLocations)
{
    // Each row holds a location and all the parts expected from it. The rows cover both
    // separators, a share, addresses with an upper-case scheme or a trailing slash, a dot in the
    // folder but not in the name, and two refused texts whose parts must be empty.
    struct Case {
        const wchar_t* text;
        bool ok;
        kResourcePath::Kind kind;
        const wchar_t *folder, *name, *title, *ext, *parent, *root;
    } cases[] = {
        {L"C:\\Cases\\2024\\file.case.vqs", true, kResourcePath::kFile, L"C:\\Cases\\2024", L"file.case.vqs",
         L"file.case", L"vqs", L"2024", L"C:\\"},
        {L"/home/u/photo.JPG", true, kResourcePath::kFile, L"/home/u", L"photo.JPG", L"photo", L"JPG", L"u", L"/"},
        {L"\\\\server\\share\\dir\\a", true, kResourcePath::kFile, L"\\\\server\\share\\dir", L"a", L"a", L"",
         L"dir", L"\\\\server\\share"},
        {L"HTTPS://host.org/docs/page.html", true, kResourcePath::kHttps, L"HTTPS://host.org/docs", L"page.html",
         L"page", L"html", L"docs", L"HTTPS://host.org"},
        {L"http://h/x", true, kResourcePath::kHttp, L"http://h", L"x", L"x", L"", L"h", L"http://h"},
        {L"ftp://h/up/", true, kResourcePath::kFtp, L"ftp://h/up", L"", L"", L"", L"up", L"ftp://h"},
        {L"C:\\dir.v2\\noext", true, kResourcePath::kFile, L"C:\\dir.v2", L"noext", L"noext", L"", L"dir.v2", L"C:\\"},
        {L"file.txt", false, kResourcePath::kNone, L"", L"", L"", L"", L"", L""},
        {L"", false, kResourcePath::kNone, L"", L"", L"", L"", L"", L""},
    };
    for (const Case& c : cases) {
        kResourcePath p;
        EXPECT_EQ(p.SetPath(c.text), c.ok) << c.text;
        EXPECT_EQ(p.GetKind(), c.kind) << c.text;
        EXPECT_EQ(p.GetFolder(), c.folder) << c.text;
        EXPECT_EQ(p.GetFileName(), c.name) << c.text;
        EXPECT_EQ(p.GetTitle(), c.title) << c.text;
        EXPECT_EQ(p.GetExtension(), c.ext) << c.text;
        EXPECT_EQ(p.GetParentName(), c.parent) << c.text;
        EXPECT_EQ(p.GetRoot(), c.root) << c.text;
    }
}

TEST(kResourcePath, FileDescription)
{
    TempDir dir("core_resource_path_test");
    fs::path file = dir.path() / "report.pdf";
    // The unnamed stream is destroyed at the end of the statement, so the bytes are flushed and
    // the file closed before its size is read.
    std::ofstream(file, std::ios::binary) << std::string(1500000, 'x');
    kResourcePath p;
    ASSERT_TRUE(p.SetPath(file.wstring()));
    kResourcePath::FileDescription d;
    ASSERT_TRUE(p.GetFileDescription(d));
    EXPECT_EQ(d.name, L"report.pdf");
    EXPECT_EQ(d.typeName, L"PDF File");
    EXPECT_EQ(d.size, 1500000);
    // (1500000 + 1024) / 1024 is 1465 after integer division.
    EXPECT_EQ(d.sizeText, L"1,465 KB");
    EXPECT_NE(d.lastWrite, 0);
    // The text depends on the clock and time zone, so only its shape is tested: there is no second
    // colon.
    EXPECT_EQ(d.modified.find(L':', d.modified.find(L':') + 1), std::wstring::npos); // no seconds
    // The record d is used again on purpose, because the size and time of report.pdf must not
    // survive in it.
    ASSERT_TRUE(p.SetPath((dir.path() / "missing.txt").wstring()));
    ASSERT_TRUE(p.GetFileDescription(d));
    EXPECT_EQ(d.size, -1);
    EXPECT_TRUE(d.modified.empty());
    ASSERT_TRUE(p.SetPath(L"http://h/a.pdf"));
    EXPECT_FALSE(p.GetFileDescription(d));
}

TEST(kAppdataPath, TempFileNames)
{
    TempDir dir("core_resource_path_test");
    fs::path data = dir.path() / "data" / "sub";
    // The provider holds a reference to the local data, so it must not stay installed after this
    // test returns.
    kAppdataPath::SetDataFolderProvider([&] { return data.wstring(); });
    std::wstring path, error;
    // The lifetime is 2 days, 3 hours, 4 minutes and 59 seconds; the stamp 020304 drops the
    // seconds.
    ASSERT_TRUE(kAppdataPath::MakeTempFilePath(path, L"png", 2 * 86400 + 3 * 3600 + 4 * 60 + 59, error)) << error;
    EXPECT_TRUE(error.empty());
    EXPECT_TRUE(fs::is_directory(data)); // the folder is created
    fs::path p(path);
    EXPECT_EQ(p.parent_path(), data);
    std::wstring name = p.filename().wstring();
    // "tmp!" has 4 characters, the stamp 6, the second "!" 1, the middle part 36 and ".png" 4, so
    // the extension starts at 47.
    ASSERT_EQ(name.size(), 4 + 6 + 1 + 36 + 4);
    EXPECT_EQ(name.substr(0, 11), L"tmp!020304!");
    EXPECT_EQ(name.substr(47), L".png");
    EXPECT_FALSE(fs::exists(p)); // no file is made
    EXPECT_EQ(kAppdataPath::LifetimeStamp(-5), L"000000");
    // A negative lifetime counts as zero, and 500 days stop at the largest stamp, 99 days 23:59,
    // as the day field has two digits.
    EXPECT_EQ(kAppdataPath::LifetimeStamp(500LL * 86400), L"992359");

    // Only the last component of the given name is kept, so the file stays directly in the data
    // folder.
    ASSERT_TRUE(kAppdataPath::MakeNamedTempFilePath(L"..\\..\\evil", L"xml", path, error));
    EXPECT_EQ(fs::path(path), data / "evil.xml");

    // A file where the folder should be, and no folder at all: no path, string 5170.
    std::ofstream(dir.path() / "blocker") << "x";
    for (fs::path bad : {dir.path() / "blocker", fs::path()}) {
        kAppdataPath::SetDataFolderProvider([bad] { return bad.wstring(); });
        // The old text shows that a failed call clears the path and does not merely leave it
        // alone.
        path = L"old";
        EXPECT_FALSE(kAppdataPath::MakeTempFilePath(path, L"png", 60, error));
        EXPECT_TRUE(path.empty());
        EXPECT_EQ(error.rfind(L"Unable to create user AppData folder", 0), 0u) << error;
    }
    kAppdataPath::SetDataFolderProvider(nullptr);
}

TEST(ReadFileToString, Base64OfTheWholeStream)
{
    std::stringstream s(std::string(100, '\xAB'));
    // Starting in the middle shows that the whole stream is read whatever its position.
    s.seekg(50);
    std::wstring text;
    ASSERT_TRUE(ReadFileToString(s, text));
    EXPECT_EQ(s.tellg(), 0); // rewound
    EXPECT_EQ(text.substr(0, 2), L"\r\n");
    // 100 bytes make 34 groups of four characters, 136 in all; the leading line break adds 2 and
    // the three line ends add 6, giving 144.
    EXPECT_EQ(text.size(), 2 + 136 + 2 * 3); // 64 + 64 + 8 (padded) characters, each line ended
    std::stringstream empty;
    // An empty stream is a failure, and the text of the earlier call must be gone.
    EXPECT_FALSE(ReadFileToString(empty, text));
    EXPECT_TRUE(text.empty());
}
