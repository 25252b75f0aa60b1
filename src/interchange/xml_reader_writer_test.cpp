// The XML reader and writer: reading from text through a temporary file, temporary names
// with the short lifetime, and the logged failures.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/appdata_path.h"
#include "core/log.h"
#include "core/res_string.h"
#include "core/settings_mgr.h"
#include "document/dossek_doc_host.h"
#include "interchange/xml_reader_writer.h"
#include "platform/win32/unicode.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

std::wstring Wide(const fs::path& p) { return Unicode::FromUtf8(p.string()); }

// Gives each test a data folder of its own and collects the log lines, so that tests can check
// which temporary files appear and what is reported. The folder provider, line observer and string
// loader are process-wide hooks, set in SetUp and taken back in TearDown.
class XmlReaderWriterTest : public ::testing::Test {
protected:
    TempDir dir{"xml_reader_writer_test"};
    std::vector<std::string> logged;
    void SetUp() override
    {
        fs::create_directories(dir.path() / "data");
        kAppdataPath::SetDataFolderProvider([this] { return Wide(dir.path() / "data"); });
        Log::GetLogger().SetLineObserver([this](std::string_view line) { logged.emplace_back(line); });
        // Only the text for a missing data folder is supplied, which the last test expects inside
        // the logged messages; other ids give an empty string.
        SetResStringLoader([](uint32_t id) { return id == 5170 ? std::wstring(L"Unable to create user AppData folder") : L""; });
    }
    void TearDown() override
    {
        // The observer and the folder provider capture this, so they must be gone before the
        // fixture is destroyed.
        Log::GetLogger().SetLineObserver(nullptr);
        SetResStringLoader(nullptr);
        kAppdataPath::SetDataFolderProvider(nullptr);
    }
    bool Logged(const std::string& text) const
    {
        // A substring is enough, so the tests do not depend on what else the logger puts on a
        // line.
        for (const std::string& l : logged)
            if (l.find(text) != std::string::npos)
                return true;
        return false;
    }
    std::vector<std::string> DataFiles() const
    {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(dir.path() / "data"))
            out.push_back(e.path().filename().string());
        return out;
    }
};

// Both temporary names carry [TempFiles] LifetimeMinutes, a DDHHMM text; without the
// setting the default 300 seconds reads "000005".
TEST_F(XmlReaderWriterTest, TemporaryNamesCarryTheShortLifetime)
{
    // Stands in for the application's host, with a settings object that each row of the table
    // swaps.
    struct SettingsHost : DossekDocHost {
        CSettingsMgr* user = nullptr;
        CSettingsMgr* GetUserSettings() override { return user; }
    } host;
    struct Row {
        const wchar_t* setting;  // null: not set
        const char* stamp;
    };
    const Row rows[] = {{nullptr, "tmp!000005!"}, {L"000010", "tmp!000010!"}, {L"010203", "tmp!010203!"}};
    SetDossekDocHost(&host);
    for (const Row& r : rows) {
        SCOPED_TRACE(r.stamp);
        // A new object for each row, so that a setting from the row before cannot show in the row
        // without one.
        CSettingsMgr user;
        if (r.setting)
            user.WriteProfileStringW(L"TempFiles", L"LifetimeMinutes", r.setting);
        host.user = &user;

        CXmlReader reader;
        ASSERT_TRUE(reader.OpenString(L"<A/>"));
        // Left empty so that Open makes up a temporary name and gives it back here.
        std::wstring path;
        CXmlWriter writer;
        ASSERT_TRUE(writer.Open(path));
        writer.StartElem(L"B");
        EXPECT_TRUE(writer.Close());

        const std::string written = fs::path(Unicode::ToUtf8(path)).filename().string();
        // The stamp has 11 characters: "tmp!", six digits and "!". The suffix "_writer.xml"
        // happens to have 11 as well.
        EXPECT_EQ(written.substr(0, 11), r.stamp);
        EXPECT_EQ(written.substr(written.size() - 11), "_writer.xml");
        size_t readers = 0;
        for (const std::string& name : DataFiles())
            if (name.size() > 11 && name.compare(name.size() - 11, 11, "_reader.xml") == 0) {
                ++readers;
                EXPECT_EQ(name.substr(0, 11), r.stamp);
                // Removed at once, or the next row would count two reader files.
                fs::remove(dir.path() / "data" / name);
            }
        EXPECT_EQ(readers, 1u);
        fs::remove(Unicode::ToUtf8(path));
        // The settings object dies with this pass of the loop, so the host must let go of it
        // first.
        host.user = nullptr;
    }
    // The host is a local variable, so the global pointer is reset before it goes out of scope.
    SetDossekDocHost(nullptr);
}

// Text reads as the same file would, and the temporary file stays for the clean-up;
// text that does not parse writes nothing.
TEST_F(XmlReaderWriterTest, OpenStringReadsLikeTheFileAndRejectsBadTextWithoutAFile)
{
    const std::wstring text = L"<CASE><A>1</A><B>x</B></CASE>";
    const fs::path file = dir.path() / "case.xml";
    {
        // The comparison file is saved outside "data", so DataFiles counts only what OpenString
        // leaves there.
        XmlCursor doc;
        ASSERT_TRUE(doc.SetDoc(text));
        ASSERT_TRUE(doc.Save(Wide(file)));
    }
    CXmlReader fromText, fromFile;
    ASSERT_TRUE(fromText.OpenString(text));
    ASSERT_TRUE(fromFile.Open(Wide(file)));
    // Both cursors must find the same child with the same value, whichever way the document came
    // in.
    for (CXmlReader* r : {&fromText, &fromFile}) {
        XmlCursor& d = r->Doc();
        ASSERT_TRUE(d.FindElem(L"CASE"));
        ASSERT_TRUE(d.FindChildElem(L"B"));
        EXPECT_EQ(d.GetChildData(), L"x");
    }
    const std::vector<std::string> left = DataFiles();
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].substr(left[0].size() - 11), "_reader.xml");
    // Cleared away because the loop below expects an empty folder after each refusal.
    fs::remove(dir.path() / "data" / left[0]);

    // An element that is not closed, no text at all, and two root elements: each is refused with
    // the same message.
    for (const wchar_t* bad : {L"<CASE><A></CASE>", L"", L"<A/><B/>"}) {
        SCOPED_TRACE(Unicode::ToUtf8(bad));
        // Without this a message from the text before would satisfy the check.
        logged.clear();
        CXmlReader reader;
        EXPECT_FALSE(reader.OpenString(bad));
        EXPECT_TRUE(Logged("Error: Failed to SetDoc on in-memory CMarkup"));
        EXPECT_TRUE(DataFiles().empty());
    }
}

TEST_F(XmlReaderWriterTest, FailedOpensAreLoggedWithThePath)
{
    CXmlReader reader;
    const std::wstring missing = Wide(dir.path() / "missing.xml");
    EXPECT_FALSE(reader.Open(missing));
    EXPECT_TRUE(Logged("Error: Failure to open CXmlReader file: " + Unicode::ToUtf8(missing)));

    // A named path is kept as given; a writer that cannot create its file says where.
    std::wstring named = Wide(dir.path() / "no folder" / "out.xml");
    // Open takes the path by reference and may change it, so the copy is what the result is
    // compared with.
    const std::wstring given = named;
    CXmlWriter writer;
    EXPECT_FALSE(writer.Open(named));
    EXPECT_EQ(named, given);
    EXPECT_TRUE(Logged("Error: Failure open CXmlWriter file: " + Unicode::ToUtf8(given)));

    // Without any data folder neither can make a temporary name; the name builder's text follows.
    kAppdataPath::SetDataFolderProvider([] { return std::wstring(); });
    // The earlier failures are dropped, so the checks below see only messages logged without a
    // data folder.
    logged.clear();
    CXmlReader noFolder;
    EXPECT_FALSE(noFolder.OpenString(L"<A/>"));
    EXPECT_TRUE(Logged("Error: Failure to create temp file name for CXmlReader: Unable to create user AppData folder"));
    std::wstring empty;
    CXmlWriter noFolderWriter;
    EXPECT_FALSE(noFolderWriter.Open(empty));
    // The caller's path must still be empty after the failure, not a half-built name.
    EXPECT_TRUE(empty.empty());
    EXPECT_TRUE(Logged("Error: Failure to create temp file for CXmlWriter: Unable to create user AppData folder"));
}

} // namespace
