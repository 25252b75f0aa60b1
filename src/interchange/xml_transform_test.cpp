// Transforms against xsltproc, hostile transforms, and mobile archives made by Python's
// zipfile.
#include <gtest/gtest.h>
#include <cerrno>
#include <cstring>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "core/appdata_path.h"
#include "core/res_string.h"
#include "core/settings_mgr.h"
#include "document/dossek_doc_host.h"
#include "interchange/mobile_archive.h"
#include "interchange/xml_transform.h"
#include "platform/win32/unicode.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// A file that does not exist reads as an empty string, which the hostile cases rely on when no
// output was written.
std::string FileText(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::wstring TransformWide(const fs::path& p) { return Unicode::FromUtf8(p.string()); }

class TransformTest : public ::testing::Test {
protected:
    TempDir dir{"xml_transform_test"};
    // The allowed folder is "forms" inside the temporary folder, so files written directly into
    // the temporary folder lie outside it. The "data" folder beside it receives extracted archive
    // files.
    void SetUp() override
    {
        SetTransformReadFolder(TransformWide(dir.path() / "forms"));
        fs::create_directories(dir.path() / "forms");
        fs::create_directories(dir.path() / "data");
        kAppdataPath::SetDataFolderProvider([this] { return TransformWide(dir.path() / "data"); });
        // Resource 6820 is the one text supplied here, so messages built from other ids come out
        // without their wording. Tests that check another message install their own loader.
        SetResStringLoader([](uint32_t id) -> std::wstring {
            return id == 6820 ? L"An exception occurred transforming XML document %1 using transform file %2. The system "
                                L"exception message is '%3'"
                              : L"";
        });
    }
    // These settings are process-wide and the data folder lambda holds this fixture's pointer, so
    // they are cleared before the fixture is destroyed. An empty read folder restores the fallback
    // to the formsets folder.
    void TearDown() override
    {
        SetTransformReadFolder(L"");
        kAppdataPath::SetDataFolderProvider(nullptr);
        SetResStringLoader(nullptr);
    }
    fs::path Write(const std::string& name, const std::string& text) { return dir.Write(name, text); }
};

// The two A values sum to 3, and the escaped ampersand in B shows whether text is escaped again
// correctly on output.
constexpr char kSource[] = "<?xml version=\"1.0\"?><CASE><A>1</A><A>2</A><B>x &amp; y</B></CASE>";

TEST_F(TransformTest, PlainTransformMatchesXsltproc)
{
    // The stylesheet asks for ISO-8859-1 and contains an accented letter, so the test fails if
    // that request reaches the output: the letter has to appear as the two UTF-8 bytes C3 A9.
    const fs::path xml = Write("in.xml", kSource);
    const fs::path xsl = Write("forms/t.xsl", R"X(<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
<xsl:output method="xml" encoding="ISO-8859-1"/>
<xsl:template match="/CASE"><CASE><Sum><xsl:value-of select="sum(A)"/></Sum><xsl:copy-of select="B"/><C>é</C></CASE></xsl:template>
</xsl:stylesheet>)X");
    std::wstring error;
    ASSERT_TRUE(TransformXml(TransformWide(xml), TransformWide(dir.path() / "out.xml"), TransformWide(xsl), error)) << Unicode::ToUtf8(error);
    const std::string cmd = "xsltproc --encoding UTF-8 --nonet -o '" + (dir.path() / "peer.xml").string() + "' --stringparam x 1 '" +
                            xsl.string() + "' '" + xml.string() + "'";
    // Needs xsltproc on the path. The peer file is checked for the computed sum and the copied
    // element, which shows that both processors read the stylesheet alike.
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    std::string peer = FileText(dir.path() / "peer.xml");
    // Both carry the same content; ours is declared and encoded UTF-8.
    const std::string ours = FileText(dir.path() / "out.xml");
    EXPECT_EQ(ours.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>", 0), 0u) << ours;
    EXPECT_NE(ours.find("<CASE><Sum>3</Sum><B>x &amp; y</B><C>\xC3\xA9</C></CASE>"), std::string::npos) << ours;
    EXPECT_NE(peer.find("<Sum>3</Sum><B>x &amp; y</B>"), std::string::npos) << peer;
}

// A result that cannot be written names the file and the system's reason.
TEST_F(TransformTest, AnUnwritableResultNamesTheFileAndTheReason)
{
    // The failure to write uses resource 5195, so this loader supplies that text in place of the
    // fixture's.
    SetResStringLoader([](uint32_t id) -> std::wstring { return id == 5195 ? L"File open error: %1" : L""; });
    const fs::path xml = Write("in.xml", kSource);
    const fs::path xsl = Write("forms/t.xsl", R"X(<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
<xsl:template match="/"><R/></xsl:template></xsl:stylesheet>)X");
    // The folder "missing" is not created, so opening the output fails with ENOENT, whose system
    // text must then appear in the message.
    const std::wstring out = TransformWide(dir.path() / "missing" / "out.xml");
    std::wstring error;
    EXPECT_FALSE(TransformXml(TransformWide(xml), out, TransformWide(xsl), error));
    EXPECT_EQ(error.rfind(L"File open error: " + out, 0), 0u) << Unicode::ToUtf8(error);
    EXPECT_NE(error.find(Unicode::FromUtf8(std::strerror(ENOENT))), std::wstring::npos) << Unicode::ToUtf8(error);
}

TEST_F(TransformTest, MsxslNodeSetIsTheExsltFunction)
{
    const fs::path xml = Write("in.xml", kSource);
    // The variable holds a result tree fragment, which XSLT 1.0 does not let a path step into. The
    // function turns it into a node set, and the two i elements then count as 2.
    const fs::path xsl = Write("forms/n.xsl", R"X(<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform" xmlns:msxsl="urn:schemas-microsoft-com:xslt">
<xsl:variable name="v"><i>a</i><i>b</i></xsl:variable>
<xsl:template match="/"><R><xsl:value-of select="count(msxsl:node-set($v)/i)"/></R></xsl:template>
</xsl:stylesheet>)X");
    std::wstring error;
    ASSERT_TRUE(TransformXml(TransformWide(xml), TransformWide(dir.path() / "out.xml"), TransformWide(xsl), error)) << Unicode::ToUtf8(error);
    // The search leaves out the opening tag because R carries the msxsl namespace declaration
    // copied from the stylesheet.
    EXPECT_NE(FileText(dir.path() / "out.xml").find(">2</R>"), std::string::npos) << FileText(dir.path() / "out.xml");
}

TEST_F(TransformTest, HostileTransformsReadAndWriteNothing)
{
    // The bait lies beside the "forms" folder, not in it, so both the document() case and the
    // external entity case have to reach outside the allowed folder to show its text.
    Write("secret.txt", "<s>SECRET</s>");
    const fs::path xml = Write("in.xml", kSource);
    const fs::path entity = Write("entity.xml", "<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY e SYSTEM \"" +
                                                    (dir.path() / "secret.txt").string() + "\">]><CASE>&e;</CASE>");
    struct Case {
        const char* name;
        std::string stylesheet;
        fs::path source;
    } cases[] = {
        {"exsl:document writes",
         R"X(<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform" xmlns:exsl="http://exslt.org/common" extension-element-prefixes="exsl">
<xsl:template match="/"><exsl:document href=")X" + (dir.path() / "written.txt").string() + R"X("><x/></exsl:document><R/></xsl:template></xsl:stylesheet>)X",
         xml},
        {"document() outside the folder",
         R"X(<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
<xsl:template match="/"><R><xsl:value-of select="document(')X" + (dir.path() / "secret.txt").string() + R"X(')"/></R></xsl:template></xsl:stylesheet>)X",
         xml},
        {"document() of a URL",
         R"X(<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
<xsl:template match="/"><R><xsl:value-of select="document('http://127.0.0.1:9/x.xml')"/></R></xsl:template></xsl:stylesheet>)X",
         xml},
        {"external entity",
         R"X(<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
<xsl:template match="/"><R><xsl:value-of select="/CASE"/></R></xsl:template></xsl:stylesheet>)X",
         entity},
    };
    // The cases are judged by their effects: no written.txt appears and the secret text is not in
    // the output. The return value is left unchecked, since a refused read need not make the whole
    // transform fail.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path xsl = Write("forms/h.xsl", c.stylesheet);
        const fs::path out = dir.path() / "out.xml";
        // Without this, the output of the previous case could be read as that of a transform that
        // wrote nothing.
        fs::remove(out);
        std::wstring error;
        TransformXml(TransformWide(c.source), TransformWide(out), TransformWide(xsl), error);
        EXPECT_FALSE(fs::exists(dir.path() / "written.txt"));
        EXPECT_EQ(FileText(out).find("SECRET"), std::string::npos);
    }
}

// ---- mobile archives ----

struct ArchiveCase {
    const char* name;
    const char* python;  // builds a.vqsm in the current folder
    // An empty text means the extraction is expected to succeed.
    const wchar_t* error;
    // The exact bytes expected in the extracted file, or null where the extraction has to fail and
    // leave nothing behind.
    const char* content;
};

TEST_F(TransformTest, MobileArchivesMadeByZipfile)
{
    // The first case writes a byte-order mark through Python, and the expected content begins with
    // the same three bytes: extraction must copy the entry unchanged. It also shows that the entry
    // name is matched without regard to case.
    const ArchiveCase cases[] = {
        {"capitalised name", "z.writestr('Export.XML', '\\ufeff<?xml version=\"1.0\"?><CASE/>'.encode('utf-8'))", L"",
         "\xEF\xBB\xBF<?xml version=\"1.0\"?><CASE/>"},
        {"empty entry", "z.writestr('export.xml', b'')", L"export XML is empty", nullptr},
        {"no export.xml", "z.writestr('other.xml', b'<a/>')", L"Failed to locate export.xml in archive.", nullptr},
        {"bad CRC", "z.writestr('export.xml', b'<CASE>' + b'x' * 5000 + b'</CASE>')",
         L"Failure occurred decompressing xml file", nullptr},
    };
    for (const ArchiveCase& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path archive = dir.path() / "a.vqsm";
        // Each case builds its archive under the same name, so the previous one is removed first.
        fs::remove(archive);
        std::string script = "import zipfile\nz = zipfile.ZipFile('" + archive.string() + "', 'w', zipfile.ZIP_DEFLATED)\n" +
                             c.python + "\nz.close()\n";
        // In the ZIP layout the CRC starts 14 bytes into the local header and 16 bytes into the
        // central directory record. Both copies are changed alike, so they still agree with each
        // other but not with the data.
        if (std::string(c.name) == "bad CRC")  // the stored check value of the entry is changed
            script += "d = bytearray(open('" + archive.string() + "','rb').read())\n"
                      "i = d.find(b'PK\\x03\\x04'); d[i+14] ^= 0xFF\n"
                      "j = d.find(b'PK\\x01\\x02'); d[j+16] ^= 0xFF\n"
                      "open('" + archive.string() + "','wb').write(d)\n";
        Write("mk.py", script);
        // A failing script stops the test here, so that a missing archive is not mistaken for an
        // extraction error.
        ASSERT_EQ(std::system(("/usr/bin/python3 '" + (dir.path() / "mk.py").string() + "'").c_str()), 0);
        std::wstring path, error;
        ExtractArchiveExportXml(TransformWide(archive), path, error);
        EXPECT_EQ(error, c.error);
        if (c.content) {
            EXPECT_EQ(FileText(Unicode::ToUtf8(path)), c.content);
            fs::remove(Unicode::ToUtf8(path));
        } else {
            EXPECT_TRUE(path.empty());
            // Counts XML files left in the data folder. Successful cases delete their own file, so
            // a failed one must find and leave a count of 0.
            size_t left = 0;
            for (const auto& e : fs::directory_iterator(dir.path() / "data"))
                left += e.path().extension() == ".xml";
            EXPECT_EQ(left, 0u);
        }
    }
    // An archive that cannot be opened is reported with its full path.
    std::wstring path, error;
    ExtractArchiveExportXml(TransformWide(dir.path() / "missing.vqsm"), path, error);
    EXPECT_EQ(error, L"Unable to open document file " + TransformWide(dir.path() / "missing.vqsm"));
}

// The entry is read whole before the file is made: a damaged entry reports the damage even
// where no file could be made, and a sound one the failure to save it.
TEST_F(TransformTest, MobileArchiveIsReadWholeBeforeTheFileIsMade)
{
    // The data folder provider names an ordinary file, so no output file can be created beneath
    // it. The order of the checks then decides which error is reported.
    const fs::path notAFolder = Write("data.txt", "x");
    kAppdataPath::SetDataFolderProvider([&] { return TransformWide(notAFolder); });
    const struct {
        const char* name;
        bool damaged;
        const wchar_t* error;
    } cases[] = {
        {"damaged", true, L"Failure occurred decompressing xml file"},
        {"sound", false, L"Failure occurred saving decompressed xml file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path archive = dir.path() / "a.vqsm";
        std::string script = "import zipfile\nz = zipfile.ZipFile('" + archive.string() +
                             "', 'w', zipfile.ZIP_DEFLATED)\nz.writestr('export.xml', b'<CASE>' + b'x' * 5000 + "
                             "b'</CASE>')\nz.close()\n";
        // Both cases use the same entry and differ in the stored CRC alone, so the change of
        // message comes from the damage and not from the content.
        if (c.damaged)
            script += "d = bytearray(open('" + archive.string() + "','rb').read())\n"
                      "i = d.find(b'PK\\x03\\x04'); d[i+14] ^= 0xFF\n"
                      "j = d.find(b'PK\\x01\\x02'); d[j+16] ^= 0xFF\n"
                      "open('" + archive.string() + "','wb').write(d)\n";
        Write("mk.py", script);
        ASSERT_EQ(std::system(("/usr/bin/python3 '" + (dir.path() / "mk.py").string() + "'").c_str()), 0);
        std::wstring path, error;
        ExtractArchiveExportXml(TransformWide(archive), path, error);
        EXPECT_EQ(error, c.error);
        EXPECT_TRUE(path.empty());
    }
}

// The extracted file carries the medium lifetime of [TempFiles] LifetimeHours, a DDHHMM
// text in the machine store behind the user's.
TEST_F(TransformTest, MobileArchiveXmlTakesTheMediumLifetime)
{
    // Supplies the user settings to the extraction through the document host.
    struct SettingsHost : DossekDocHost {
        CSettingsMgr* user = nullptr;
        CSettingsMgr* GetUserSettings() override { return user; }
    } host;
    CSettingsMgr machine, user;
    // The value is written to the machine store alone, so it can be found through the fallback and
    // not in the user's own settings. Read as DDHHMM, 000400 is 0 days, 4 hours and 0 minutes.
    machine.WriteProfileStringW(L"TempFiles", L"LifetimeHours", L"000400");
    user.SetFallback(&machine);
    host.user = &user;
    SetDossekDocHost(&host);
    const fs::path archive = dir.path() / "a.vqsm";
    Write("mk.py", "import zipfile\nz = zipfile.ZipFile('" + archive.string() +
                       "', 'w')\nz.writestr('export.xml', b'<CASE/>')\nz.close()\n");
    // The exit code is kept and asserted further down. A failed ASSERT returns at once, which
    // would leave the global host pointing at an object on this test's stack.
    const int made = std::system(("/usr/bin/python3 '" + (dir.path() / "mk.py").string() + "'").c_str());
    std::wstring path, error;
    if (made == 0)
        ExtractArchiveExportXml(TransformWide(archive), path, error);
    SetDossekDocHost(nullptr);
    ASSERT_EQ(made, 0);
    EXPECT_EQ(error, L"");
    // The lifetime is part of the file name: the first 11 characters are "tmp!", the six digits
    // and a closing "!".
    EXPECT_EQ(fs::path(Unicode::ToUtf8(path)).filename().string().substr(0, 11), "tmp!000400!");
    fs::remove(Unicode::ToUtf8(path));
}

} // namespace
