// XML files examined before an import, the formset transform list, and imports of case
// XML, mobile archives and transformed XML into case documents.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "document/case_test_fixture.h"
#include "drawing/drawing.h"
#include "drawing/layer.h"
#include "drawing/workbook.h"
#include "interchange/case_conversions.h"
#include "interchange/case_xml.h"
#include "interchange/case_xml_fixture.h"
#include "interchange/formset_transforms.h"
#include "interchange/xml_transform.h"

namespace {

namespace fs = std::filesystem;

// The stream is opened in binary so the text comes back byte for byte. A file that cannot be
// opened gives an empty string, not a failure, so callers notice it only in their own comparison.
std::string ReadConvertedText(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Builds a small case with one vehicle whose Make item holds the given value. The root is a
// parameter because both CASE and DOSSEK documents are read. The arguments go into the XML
// unescaped, so they must not hold an ampersand or an angle bracket.
std::string CaseXml(const std::string& root, const std::string& name, const std::string& version,
                    const std::string& product, const std::string& make = "Ford")
{
    return "<" + root + "><Metadata><CreatedByProduct>" + product + "</CreatedByProduct><FormsetName>" + name +
           "</FormsetName><FormsetVersion>" + version +
           "</FormsetVersion></Metadata><FormGroupList><IncidentReport><FormList><Crash><AllForm>"
           "<Vehicle><Make datatype='fiText'><value>" +
           make + "</value></Make></Vehicle></AllForm></Crash></FormList></IncidentReport></FormGroupList></" + root +
           ">";
}

// Every test starts with the Incident formset installed and the transform folder set. Tests write
// under dir and compare paths under host.formsets, so they rely on dir/formsets being that same
// folder. Shown messages are collected in lists on host and add up until a test clears them.
class CaseConversionTest : public doc_test::CaseTest {
protected:
    void SetUp() override
    {
        // The base fixture is set up first because the lines after it use host.
        CaseTest::SetUp();
        SetResStringLoader(case_xml_test::CaseXmlString);
        formsetPath = case_xml_test::InstallIncidentFormset(host);
        SetTransformReadFolder(W(host.formsets));
    }
    void TearDown() override
    {
        // The folder is set through a free function, so it would outlast this fixture object; it
        // is cleared before the base takes its own setup down.
        SetTransformReadFolder(L"");
        CaseTest::TearDown();
    }

    // Missing parent folders are made and an existing file is replaced, so loops can reuse one
    // name for every row. The stream is a temporary closed at the end of its statement, so the
    // text has been written out before the path is returned.
    fs::path Write(const std::string& name, const std::string& text)
    {
        const fs::path p = dir / name;
        fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary | std::ios::trunc) << text;
        return p;
    }
    // A call replaces the whole list, so entries of an earlier call do not stay in force.
    void WriteTransformList(const std::string& entries)
    {
        Write("formsets/FormsetTransformList.xml", "<FormsetTransformList>" + entries + "</FormsetTransformList>");
    }
    // The values of the Make items of the case, through its export.
    std::string ExportedValues(CDossekDoc& doc)
    {
        const fs::path out = dir / "check.xml";
        // EXPECT is used here because ASSERT works only in functions that return void.
        EXPECT_TRUE(DossekStoreToImplicitXml(doc, W(out), L"", false).Succeeded());
        std::string xml = ReadConvertedText(out), values;
        // Skips the 7 characters of the opening value tag and takes the text up to the next angle
        // bracket, so the values Ford and note come out as Ford;note; in document order. Entities
        // stay as they are written in the XML.
        for (size_t at = xml.find("<value>"); at != std::string::npos; at = xml.find("<value>", at + 1))
            values += xml.substr(at + 7, xml.find('<', at + 7) - at - 7) + ";";
        return values;
    }

    void WriteUpperTransform();

    // The path that the evaluation has to return for Incident.zkvt, and the formset handed to the
    // direct imports.
    fs::path formsetPath;
};

// One row of the evaluation test. The codes separate the outcomes: 0 a matching version, 1 another
// version, 2 a diagram workbook, 3 a formset that cannot be loaded, 4 a listed transform, 5 XML
// that cannot be evaluated.
struct EvaluationCase {
    const char* name;
    std::string xml;
    // Both are stored on the installed master before the row is evaluated, as properties 3 and 39.
    // The second is a comma-separated list that counts for mobile cases.
    std::wstring installedVersion, mobileVersions;
    int code;
    const wchar_t* message;  // start of the message
    int fromMobile;
};

TEST_F(CaseConversionTest, EvaluationCodesAndMessages)
{
    // The entry's spelling incident.ZKVT still matches Incident.zkvt, so the list lookup ignores
    // letter case, while the search for the installed formset does not: incident.zkvt ends in code
    // 3. For version 1.0 the installed 2.1 differs, yet the result is 4 and not 1, because the
    // list is consulted before versions are compared.
    WriteTransformList("<Formset convertFrom='incident.ZKVT' version='1.0' transform='up.xsl' convertTo='New.zkvt'/>");
    Write("formsets/up.xsl", "<x/>");
    // For mobile cases the list decides, not the installed version: version 3 is accepted from " 2
    // ,, 3 ," despite the blanks and empty parts although 2.1 is installed, and version 2.1 is
    // refused when nothing is listed.
    const EvaluationCase cases[] = {
        {"same version", CaseXml("CASE", "Incident.zkvt", "2.1", "Vistrel"), L"2.1", L"", 0, L"", 0},
        {"DOSSEK root, version differing in letter case", CaseXml("DOSSEK", "Incident.zkvt", "2.1A", "Vistrel"),
         L"2.1a", L"", 0, L"", 0},
        {"other version", CaseXml("CASE", "Incident.zkvt", "2.0", "Vistrel"), L"2.1", L"", 1,
         L"The Desktop Formset (Incident Report) version is not the same as the Dossek XML version. There might be "
         L"data lost or import errors.\n\nDesktop Formset Version: 2.1\nDossek XML Version: 2.0\n",
         0},
        {"diagram workbook", "<Workbook><Metadata/><diagramList/></Workbook>", L"2.1", L"", 2, L"", 0},
        {"formset name in other letter case", CaseXml("CASE", "incident.zkvt", "2.1", "Vistrel"), L"2.1", L"", 3,
         L"Unable to load formset.", 0},
        {"formset not installed", CaseXml("CASE", "Other.zkvt", "2.1", "Vistrel"), L"2.1", L"", 3,
         L"Unable to load formset.", 0},
        {"transform before versions", CaseXml("CASE", "Incident.zkvt", "1.0", "Vistrel"), L"2.1", L"", 4, L"", 0},
        {"no metadata", "<CASE><FormGroupList/></CASE>", L"2.1", L"", 5,
         L"An error occurred parsing  XML document.", 0},
        {"empty version", CaseXml("CASE", "Incident.zkvt", "", "Vistrel"), L"2.1", L"", 5, L"An error occurred", 0},
        {"not xml", "<CASE><Metadata>", L"2.1", L"", 5, L"An error occurred", 0},
        {"mobile, listed version", CaseXml("CASE", "Incident.zkvt", "3", "Vistrel MOBILE"), L"2.1", L" 2 ,, 3 ,",
         0, L"", 1},
        {"mobile, nothing listed", CaseXml("CASE", "Incident.zkvt", "2.1", "mobile"), L"2.1", L"", 1,
         L"The formset used in this mobile dossek is not compatible with the Incident Report formset in Vistrel.",
         1},
    };
    for (const EvaluationCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The host lives on through the loop, so both properties are set for each row, also when
        // the row leaves them empty.
        host.installedMasters[L"Incident.zkvt"][3] = c.installedVersion;
        host.installedMasters[L"Incident.zkvt"][39] = c.mobileVersions;
        const fs::path xml = Write("eval.xml", c.xml);
        std::wstring formset, transform, message;
        // Minus one is neither of the expected values 0 and 1, so a flag left unset by the call
        // fails the comparison.
        int mobile = -1;
        EXPECT_EQ(EvaluateDossekXml(W(xml), formset, mobile, transform, message), c.code);
        // With start position 0, rfind can match only at the beginning, which makes this a
        // starts-with check. An empty expected text accepts any message.
        EXPECT_EQ(message.rfind(c.message, 0), 0u) << Unicode::ToUtf8(message);
        // The formset and the mobile flag are compared only for the codes where the formset was
        // found.
        if (c.code == 0 || c.code == 1 || c.code == 4) {
            EXPECT_EQ(formset, W(formsetPath));
            EXPECT_EQ(mobile, c.fromMobile);
        }
        // The path is filled for code 4 alone and has to be empty for the other codes.
        EXPECT_EQ(transform, c.code == 4 ? W(host.formsets / "up.xsl") : L"");
    }
    // A file that does not exist gives an empty text. The string made here only serves the
    // reference parameter and is freed at the end of the statement.
    EXPECT_EQ(GetXmlSubDocument(W(dir / "missing.xml"), L"/CASE", *std::make_unique<std::wstring>()), L"");
}

struct TransformListCase {
    const char* name;
    std::wstring formset, version;
    bool mobile;
    // A failed lookup still hands back the convertTo and transform of the entry it found, so
    // failing rows state them too.
    bool succeeds;
    std::wstring convertTo, transform;
};

TEST_F(CaseConversionTest, TransformListLookups)
{
    // The first entry sits inside a Group element and must be found all the same. A.zkvt has three
    // entries, one for version 1, one without a version and one for version 1 of the mobile
    // product, so each lookup shows which attribute decided.
    WriteTransformList("<Group><Formset convertFrom='A.zkvt' version='1' transform='a1.xsl' convertTo='A2.zkvt'/></Group>"
                       "<Formset convertFrom='A.zkvt' transform='any.xsl' convertTo='A3.zkvt'/>"
                       "<Formset convertFrom='A.zkvt' version='1' product='mobile' transform='m.xsl' convertTo='M.zkvt'/>"
                       "<Formset convertFrom='B.zkvt' version='1' transform='b-only.xsl'/>"
                       "<Formset convertFrom='C.zkvt' transform='missing.xsl' convertTo='C2.zkvt'/>");
    // The list says m.xsl but the file is written as M.XSL, and missing.xsl is not written at all;
    // the rows for the mobile entry and for C.zkvt depend on this.
    for (const char* f : {"formsets/a1.xsl", "formsets/any.xsl", "formsets/M.XSL", "formsets/b-only.xsl"})
        Write(f, "<x/>");
    // Paths are compared as text, so the separator and the letter case matter: the lookup has to
    // return the name found on disk, M.XSL, not the m.xsl of the list.
    const std::wstring folder = W(host.formsets) + L"/";
    const TransformListCase cases[] = {
        {"exact version, any letter case", L"a.ZKVT", L"1", false, true, L"A2.zkvt", folder + L"a1.xsl"},
        {"other version takes the entry without one", L"A.zkvt", L"9", false, true, L"A3.zkvt", folder + L"any.xsl"},
        {"mobile entry, transform found in other letter case", L"A.zkvt", L"1", true, true, L"M.zkvt",
         folder + L"M.XSL"},
        {"no convertTo: transform kept", L"B.zkvt", L"1", false, true, L"", folder + L"b-only.xsl"},
        {"missing transform file fails", L"C.zkvt", L"1", false, false, L"C2.zkvt", folder + L"missing.xsl"},
        {"unknown formset", L"D.zkvt", L"1", false, true, L"", L""},
    };
    for (const TransformListCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::wstring to, transform;
        const kResult r = FindFormsetTransform(c.formset, c.version, to, transform, c.mobile);
        EXPECT_EQ(r.Succeeded(), c.succeeds);
        if (!c.succeeds) {
            EXPECT_EQ(r.GetMessageText().rfind(L"The dossek conversion transform file (", 0), 0u);
        }
        EXPECT_EQ(to, c.convertTo);
        EXPECT_EQ(transform, c.transform);
    }
    // The case's embedded master, with the fix-up of older version numbers (only when the
    // master's version number is not 0); the name and version looked up are the embedded
    // master's, not the case's spelling nor the installed master's.
    host.masterProperties[1] = L"SITE PRE-PLAN.zkvt";
    // No entry has version 9.9, so a lookup that took the installed master's version would find
    // nothing and leave the name empty.
    host.masterProperties[3] = L"9.9";
    WriteTransformList("<Formset convertFrom='Site Pre-Plan.zkvt' version='7.3' transform='a1.xsl' convertTo='S.zkvt'/>"
                       "<Formset convertFrom='Site Pre-Plan.zkvt' version='2' transform='a1.xsl' convertTo='S2.zkvt'/>");
    CDossekDoc doc;
    doc.SetDocProperty(DocPropertyId::FormsetFileName, L"site pre-plan.ZKVT");
    host.embeddedFileName = L"Site Pre-Plan.zkvt";
    std::wstring to, transform;
    // With version number 3, the version text 2 is looked up as 7.3 and gives S.zkvt. With number
    // 0 the text 2 is used as it stands and gives S2.zkvt.
    for (const auto& [number, want] : {std::pair{3, L"S.zkvt"}, std::pair{0, L"S2.zkvt"}}) {
        host.embeddedVersion = kFormsetVersion{number, L"2"};
        // Cleared so that the result of the previous round cannot pass for this one.
        to.clear();
        EXPECT_TRUE(FindFormsetTransformForCase(doc, to, transform).Succeeded());
        EXPECT_EQ(to, want) << number;
    }
    // No list: nothing to convert.
    fs::remove(host.formsets / "FormsetTransformList.xml");
    // Both strings still hold results of the loop, and the check below joins them, so they have to
    // start empty.
    to.clear();
    transform.clear();
    EXPECT_TRUE(FindFormsetTransform(L"A.zkvt", L"1", to, transform, false).Succeeded());
    EXPECT_EQ(to + transform, L"");
}

TEST_F(CaseConversionTest, CaseXmlImportedIntoADocumentLeavesItUntitled)
{
    const fs::path xml = Write("in.xml", CaseXml("CASE", "Incident.zkvt", "2.1", "Vistrel", "Ford"));
    CDossekDoc doc;
    doc.SetTitle(L"Dossek1");
    // The formset is given as a full path here, whereas the imports through a transform take a
    // file name. After the import the document has the case's content but no file of its own: the
    // path stays empty and the title is the one set before.
    ASSERT_TRUE(Exec_ConvertXMLFileToDossek(doc, W(xml), W(formsetPath), 0));
    EXPECT_EQ(doc.GetPathName(), L"");
    EXPECT_EQ(doc.GetTitle(), L"Dossek1");
    EXPECT_EQ(ExportedValues(doc), "Ford;");
    EXPECT_TRUE(host.messages.empty());

    // damaged XML: the reader's message shown, the document untouched
    const fs::path bad = Write("bad.xml", "<CASE><FormGroupList>");
    CDossekDoc other;
    EXPECT_FALSE(Exec_ConvertXMLFileToDossek(other, W(bad), W(formsetPath), 0));
    ASSERT_EQ(host.messages.size(), 1u);
    // Equal lists mean that the single message was shown as an error box and in no other way.
    EXPECT_EQ(host.errorBoxes, host.messages);
    // A null workbook shows that the failed import left no half-read content behind.
    EXPECT_EQ(other.PeekWorkbook(), nullptr);

    // attachments that cannot be read: the case is imported, the reason shown as a warning
    std::string text = CaseXml("CASE", "Incident.zkvt", "2.1", "Vistrel", "Opel");
    // Inserting before the last closing CASE tag makes the attachment list a child of the root,
    // after the forms.
    text.insert(text.rfind("</CASE>"), "<attachmentList storage='external'/>");
    const fs::path partial = Write("partial.xml", text);
    // The lists still hold the error of the damaged file; they are emptied so that the counts
    // below cover the third import alone.
    host.messages.clear();
    host.errorBoxes.clear();
    CDossekDoc third;
    ASSERT_TRUE(Exec_ConvertXMLFileToDossek(third, W(partial), W(formsetPath), 0));
    EXPECT_EQ(ExportedValues(third), "Opel;");
    ASSERT_EQ(host.warningBoxes.size(), 1u);
    EXPECT_EQ(host.warningBoxes[0], case_xml_test::CaseXmlString(41032));
    EXPECT_EQ(host.warningBoxes, host.messages);
    EXPECT_TRUE(host.errorBoxes.empty());
}

TEST_F(CaseConversionTest, ImportThroughATransform)
{
    WriteUpperTransform();
    const fs::path xml = Write("in.xml", CaseXml("CASE", "Old.zkvt", "1", "Vistrel", "Ford"));
    CDossekDoc doc;
    std::wstring error;
    // The XML names Old.zkvt, which is not installed, so the formset argument decides where the
    // values go. It is found although INCIDENT.zkvt differs in letter case from the installed
    // name.
    ASSERT_EQ(ImportXmlWithTransform(doc, W(xml), L"INCIDENT.zkvt", W(host.formsets / "upper.xsl"), 0, error), 1)
        << Unicode::ToUtf8(error);
    EXPECT_EQ(ExportedValues(doc), "FORD;");

    // a transform that does not parse: 0 with the reason, nothing imported
    Write("formsets/broken.xsl", "<xsl:stylesheet");
    CDossekDoc other;
    error.clear();
    EXPECT_EQ(ImportXmlWithTransform(other, W(xml), L"Incident.zkvt", W(host.formsets / "broken.xsl"), 0, error), 0);
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(other.PeekWorkbook(), nullptr);
}

// The first template copies the document as it is. The second has the higher priority for text
// directly under a value element and replaces it by translate, so Ford becomes FORD while element
// names and attributes stay. Its variable holds a result tree fragment, which XSLT 1.0 cannot walk
// with a path, so node-set has to turn it into nodes first. A processor without that extension
// function would fail this test.
void CaseConversionTest::WriteUpperTransform()
{
    // Upper-cases every value, through a node-set of the older transform dialect.
    Write("formsets/upper.xsl", R"X(<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform"
  xmlns:msxsl="urn:schemas-microsoft-com:xslt" exclude-result-prefixes="msxsl">
  <xsl:template match="@*|node()"><xsl:copy><xsl:apply-templates select="@*|node()"/></xsl:copy></xsl:template>
  <xsl:template match="value/text()"><xsl:variable name="v"><x><xsl:value-of
    select="translate(., 'abcdefghijklmnopqrstuvwxyz', 'ABCDEFGHIJKLMNOPQRSTUVWXYZ')"/></x></xsl:variable><xsl:value-of
    select="msxsl:node-set($v)/x"/></xsl:template>
</xsl:stylesheet>)X");
}

TEST_F(CaseConversionTest, ConversionOfACaseToAnotherFormset)
{
    WriteUpperTransform();
    // The case holds two values, so the converted file has to show both in capitals.
    auto doc = case_xml_test::MakeIncidentCase(L"Ford", L"note");
    const fs::path target = dir / "converted.vqs";
    std::wstring error;
    ASSERT_EQ(Exec_ConvertDossek(*doc, W(target), L"Incident.zkvt", W(host.formsets / "upper.xsl"), 0, error), 1)
        << Unicode::ToUtf8(error);
    CDossekDoc converted;
    // The converted case is opened from disk, so the check covers what was written to the target
    // file.
    ASSERT_TRUE(converted.OnOpenDocument(W(target)));
    EXPECT_EQ(ExportedValues(converted), "FORD;NOTE;");

    // without a transform: the same values; a missing transform or no forms: nothing
    const fs::path plain = dir / "plain.vqs";
    // An empty transform path is accepted when the source is a case; the conversion from an XML
    // file returns 0 without one.
    ASSERT_EQ(Exec_ConvertDossek(*doc, W(plain), L"Incident.zkvt", L"", 0, error), 1) << Unicode::ToUtf8(error);
    // Both failing calls below get this one target, so the single check at the end shows that
    // neither of them left a file.
    const fs::path none = dir / "none.vqs";
    error.clear();
    EXPECT_EQ(Exec_ConvertDossek(*doc, W(none), L"Incident.zkvt", W(host.formsets / "missing.xsl"), 0, error), 0);
    EXPECT_FALSE(error.empty());
    // A new document has no forms, so there is nothing to convert and the call returns 0 with a
    // reason.
    CDossekDoc empty;
    error.clear();
    EXPECT_EQ(Exec_ConvertDossek(empty, W(none), L"Incident.zkvt", L"", 0, error), 0);
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(fs::exists(none));
}

TEST_F(CaseConversionTest, ConversionOfAnXmlFileIntoACaseFile)
{
    WriteUpperTransform();
    const fs::path xml = Write("in.xml", CaseXml("CASE", "Old.zkvt", "1", "Vistrel", "Ford"));
    const fs::path target = dir / "from_xml.vqs";
    std::wstring error;
    // The result is a saved case file and not an open document, so the test opens the target
    // itself to read the values.
    ASSERT_EQ(Exec_ConvertDossekFromXml(W(xml), W(target), L"Incident.zkvt", W(host.formsets / "upper.xsl"), 0, error),
              1)
        << Unicode::ToUtf8(error);
    CDossekDoc converted;
    ASSERT_TRUE(converted.OnOpenDocument(W(target)));
    EXPECT_EQ(ExportedValues(converted), "FORD;");

    // no transform, or a formset that is not installed: no case file
    const fs::path none = dir / "none.vqs";
    EXPECT_EQ(Exec_ConvertDossekFromXml(W(xml), W(none), L"Incident.zkvt", L"", 0, error), 0);
    EXPECT_EQ(error.rfind(L"An exception occurred transforming XML document", 0), 0u);
    error.clear();
    // The arguments differ from the successful call only in the formset name and the target, so
    // the failure comes from the formset that is not installed.
    EXPECT_EQ(Exec_ConvertDossekFromXml(W(xml), W(none), L"Missing.zkvt", W(host.formsets / "upper.xsl"), 0, error), 0);
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(fs::exists(none));
}

struct ConvertedXmlCase {
    const char* name;
    const char* transform;  // of the formsets folder
    std::string xml;
    // A result of 1 can come with an error text: a fault in the forms is reported, but the case is
    // still written.
    int result;
    std::string values;            // of the written case's Make items
    const wchar_t* error;          // start of the error text
    const char* logged;            // a log line holding it (empty: none checked)
    std::vector<const char*> quiet;  // no log line holds these
};

// The conversion's reader takes the transformed case XML's LatentData, FormGroupList and
// attachmentList and passes over everything else; an error in the forms still writes the case,
// a root that is no case's writes none.
TEST_F(CaseConversionTest, TheConversionReaderOfTransformedXml)
{
    // An identity transform: the reader gets the content of each row unchanged, so the rows can
    // state its input directly.
    Write("formsets/copy.xsl", R"X(<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
  <xsl:template match="@*|node()"><xsl:copy><xsl:apply-templates select="@*|node()"/></xsl:copy></xsl:template>
</xsl:stylesheet>)X");
    // Ignores its input and writes opening CASE and FormGroupList tags as plain text, without
    // closing them. The transform itself runs through, and only reading its result fails.
    Write("formsets/text.xsl", R"X(<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
  <xsl:output method="text"/><xsl:template match="/">&lt;CASE&gt;&lt;FormGroupList&gt;</xsl:template></xsl:stylesheet>)X");
    const std::string forms = "<FormGroupList><IncidentReport><FormList><Crash><AllForm><Vehicle><Make "
                              "datatype='fiText'><value>Ford</value></Make></Vehicle></AllForm></Crash></FormList>"
                              "</IncidentReport></FormGroupList>";
    // Kept is a marker that the loop looks for in property 32 of the written case.
    const std::string latent = "<LatentData><Kept a='1'/></LatentData>";
    const ConvertedXmlCase cases[] = {
        {"Metadata and an unknown child passed over", "copy.xsl",
         "<CASE><Metadata><DossekGuid>GUID-OF-THE-XML</DossekGuid></Metadata><Extra/>" + forms + latent + "</CASE>", 1,
         "Ford;", L"", "", {"Extra", "unrecognized"}},
        {"an error in the forms keeps the case", "copy.xsl",
         "<CASE><FormGroupList><IncidentReport><FormList><Crash/></FormList></IncidentReport></FormGroupList>" +
             latent + "</CASE>",
         1, "", L"Invalid Dossek XML format.", "Could not find node: AllForm", {}},
        {"the older root", "copy.xsl", "<DOSSEK>" + forms + "</DOSSEK>", 1, "Ford;", L"", "", {}},
        {"another root: no case", "copy.xsl", "<REPORT>" + forms + "</REPORT>", 0, "",
         L"The specified file does not appear to be valid Dossek Xml: ",
         "The specified file does not appear to be valid Dossek Xml: ", {}},
        {"a result that does not parse", "text.xsl", "<CASE/>", 0, "", L"Unable to open xml: ", "Unable to open xml: ",
         {"Unable to load Xml source"}},
    };
    for (const ConvertedXmlCase& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path xml = Write("in.xml", c.xml), target = dir / "converted_from_xml.vqs";
        // The rows share one target, so a file left by the row before would spoil the check that a
        // failing row writes none.
        fs::remove(target);
        std::wstring error;
        // Made anew in each round, before the conversion, so that a row sees only its own log
        // lines.
        doc_test::LogCapture log;
        EXPECT_EQ(Exec_ConvertDossekFromXml(W(xml), W(target), L"Incident.zkvt", W(host.formsets / c.transform), 0,
                                            error),
                  c.result);
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << Unicode::ToUtf8(error);
        // Tests the first character, which is the terminating zero when the row names no log line.
        if (*c.logged) {
            EXPECT_TRUE(log.Has(c.logged));
        }
        for (const char* text : c.quiet)
            EXPECT_FALSE(log.Has(text)) << text;
        if (c.result == 0) {
            // The error has to end in the 7 characters out.xml. It therefore names the file
            // holding the transform's result, not the source in.xml.
            EXPECT_EQ(error.substr(error.size() - 7), L"out.xml");
            EXPECT_FALSE(fs::exists(target));
            continue;
        }
        CDossekDoc converted;
        ASSERT_TRUE(converted.OnOpenDocument(W(target)));
        EXPECT_EQ(ExportedValues(converted), c.values);
        // The guid in the XML's metadata must not reach the written case, because the reader
        // passes over Metadata.
        EXPECT_NE(converted.GetDocProperty(25), L"GUID-OF-THE-XML");
        // Both sides are booleans: the marker has to be in the property when the row's XML had it,
        // and absent when it had not, as in the row with the older root.
        EXPECT_EQ(converted.GetDocProperty(32).find(L"Kept") != std::wstring::npos, c.xml.find("Kept") != std::string::npos);
    }
}

TEST_F(CaseConversionTest, OlderCasesAreConvertedWhenOpened)
{
    const fs::path file = dir / "old.vqs";
    {
        // The document goes out of scope with this block, so the file is saved and no longer held
        // by it when the analysis opens it.
        auto doc = case_xml_test::MakeIncidentCase(L"Ford", L"note");
        ASSERT_TRUE(doc->OnSaveDocument(W(file))) << Unicode::ToUtf8(doc->ErrorText());
    }
    WriteUpperTransform();
    WriteTransformList("<Formset convertFrom='Incident.zkvt' version='2.1' transform='upper.xsl' "
                       "convertTo='Incident.zkvt'/>");
    // Equal embedded and installed versions make the case up to date, so the listed transform is
    // not used although its entry matches.
    host.embeddedVersion = kFormsetVersion{2, L"2.1"};
    host.installedVersion = kFormsetVersion{2, L"2.1"};
    std::wstring converted;
    bool readOnly = false;
    // up to date: opened as it is
    EXPECT_TRUE(Exec_AnalyzeDossekUpgrade(W(file), converted, readOnly).Succeeded());
    EXPECT_EQ(converted, L"");
    EXPECT_FALSE(readOnly);

    // older: converted through the transform the list gives the embedded master's version
    // (the installed master's properties answer the host's questions)
    host.installedVersion = kFormsetVersion{3, L"2.2"};
    host.masterProperties[3] = L"2.2";
    ASSERT_TRUE(Exec_AnalyzeDossekUpgrade(W(file), converted, readOnly).Succeeded());
    ASSERT_FALSE(converted.empty());
    EXPECT_FALSE(readOnly);
    {
        // The block ends the upgraded document before the case's file is opened again below.
        CDossekDoc upgraded;
        ASSERT_TRUE(upgraded.OnOpenDocument(converted));
        EXPECT_EQ(ExportedValues(upgraded), "FORD;NOTE;");
        EXPECT_TRUE(host.messages.empty());
        // Saved under the case's own name (as the window opens it), the upgraded case is
        // written to the case's file, not only to the copy it was opened from.
        upgraded.SetPathName(W(file), false);
        ASSERT_TRUE(upgraded.OnSaveDocument(W(file))) << Unicode::ToUtf8(upgraded.ErrorText());
    }
    {
        CDossekDoc reopened;
        ASSERT_TRUE(reopened.OnOpenDocument(W(file)));
        EXPECT_EQ(ExportedValues(reopened), "FORD;NOTE;");
    }

    // the listed transform is missing: read-only, with the message, and no conversion
    WriteTransformList("<Formset convertFrom='Incident.zkvt' version='2.1' transform='gone.xsl' "
                       "convertTo='Incident.zkvt'/>");
    // converted still holds the path of the conversion above, so the empty result shows that the
    // call resets it. The call succeeds even though nothing was converted, since the case can
    // still be opened read-only.
    EXPECT_TRUE(Exec_AnalyzeDossekUpgrade(W(file), converted, readOnly).Succeeded());
    EXPECT_EQ(converted, L"");
    EXPECT_TRUE(readOnly);
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].rfind(L"Unable to upgrade dossek.", 0), 0u);
    EXPECT_EQ(host.warningBoxes, host.messages);

    // not a case file: the open fails with the message, an error box
    const fs::path bad = Write("bad.vqs", "not a case");
    EXPECT_TRUE(Exec_AnalyzeDossekUpgrade(W(bad), converted, readOnly).Failed());
    ASSERT_EQ(host.messages.size(), 2u);
    EXPECT_EQ(host.messages[1], L"Vistrel is unable to load the contents of file\n" + W(bad) +
                                    L".\nThe file is corrupted or truncated.");
    // The list has one entry because the message before it, about the missing transform, went to
    // the warning boxes.
    EXPECT_EQ(host.errorBoxes, std::vector<std::wstring>{host.messages[1]});

    // the listed transform does not convert: the open goes on read-only after the warning
    Write("formsets/broken.xsl", "<xsl:stylesheet");
    WriteTransformList("<Formset convertFrom='Incident.zkvt' version='2.1' transform='broken.xsl' "
                       "convertTo='Incident.zkvt'/>");
    // The flag is still true from the missing transform, so it is reset to show that this call
    // sets it.
    readOnly = false;
    host.messages.clear();
    host.warningBoxes.clear();
    // A transform that is there but fails gives a failed result, unlike a missing one. In both
    // cases the warning is shown, the flag is set and no converted path is returned.
    EXPECT_TRUE(Exec_AnalyzeDossekUpgrade(W(file), converted, readOnly).Failed());
    EXPECT_EQ(converted, L"");
    EXPECT_TRUE(readOnly);
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].rfind(L"Unable to upgrade dossek.", 0), 0u);
    EXPECT_EQ(host.warningBoxes, host.messages);
}

struct MobileArchiveCase {
    const char* name;
    // A single statement that becomes the body of the with block below. When it is empty, a plain
    // text file takes the archive's place.
    std::string python;  // statements writing the archive 'a' (zipfile.ZipFile)
    int result;
    const wchar_t* error;  // start of the error text
};

TEST_F(CaseConversionTest, CasesFromMobileArchives)
{
    // The mobile case has version 5, so it has to be listed here to count as compatible with the
    // installed formset.
    host.installedMasters[L"Incident.zkvt"][39] = L"5";
    Write("mobile.xml", CaseXml("CASE", "Incident.zkvt", "5", "Vistrel Mobile", "Van"));
    Write("old.xml", CaseXml("CASE", "Incident.zkvt", "1", "Vistrel Mobile"));
    // The entry matches old.xml, version 1 from the mobile product, which is why that row ends
    // with 0 and no case file. The transform only has to exist for this.
    WriteTransformList("<Formset convertFrom='Incident.zkvt' version='1' product='Mobile' transform='up.xsl' "
                       "convertTo='Incident.zkvt'/>");
    Write("formsets/up.xsl", "<x/>");
    const MobileArchiveCase cases[] = {
        {"capitalised name", "a.write('mobile.xml', 'EXPORT.XML')", 1, L""},
        {"no export.xml", "a.write('mobile.xml', 'other.xml')", 0, L"Failed to locate export.xml in archive."},
        {"empty entry", "a.writestr('export.xml', '')", 0, L"export XML is empty"},
        {"transform applies", "a.write('old.xml', 'export.xml')", 0, L""},
        {"not an archive", "", 0, L"Unable to open document file "},
    };
    for (const MobileArchiveCase& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path archive = dir / "case.vqsm", target = dir / "mobile.vqs";
        // Both names are used again by each row, so the files of the row before are removed first.
        fs::remove(archive);
        fs::remove(target);
        if (c.python.empty())
            Write("case.vqsm", "not a zip");
        else {
            // The shell changes into the test folder so that the statements can use plain file
            // names. The Python code stands in double quotes, so it may use single quotes only,
            // and the four blanks after the line break put the statement inside the with block.
            const std::string cmd = "cd '" + dir.path().string() +
                                    "' && /usr/bin/python3 -c \"import zipfile\nwith zipfile.ZipFile('case.vqsm', "
                                    "'w') as a:\n    " +
                                    c.python + "\"";
            ASSERT_EQ(std::system(cmd.c_str()), 0);
        }
        std::wstring error;
        EXPECT_EQ(ProcessCreateDossekFromMobile(W(archive), W(target), error), c.result);
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << Unicode::ToUtf8(error);
        // The target has to exist exactly when the result is 1, so a refused archive leaves no
        // case file.
        EXPECT_EQ(fs::exists(target), c.result == 1);
        if (c.result == 1) {
            CDossekDoc reopened;
            ASSERT_TRUE(reopened.OnOpenDocument(W(target)));
            EXPECT_EQ(ExportedValues(reopened), "Van;");
        }
    }
}

} // namespace

// A document of diagrams only becomes a case of the workbook formset through its transform;
// one with a form, or without a workbook formset, is left as it is.
TEST_F(CaseConversionTest, DiagramDocumentBecomesACaseOfTheWorkbookFormset)
{
    // Matches a Workbook root and writes the number of its diagrams into the Make item, so two
    // diagrams give the value 2 diagrams. The value thus proves that the transform saw the whole
    // diagram list.
    const fs::path transform = Write("formsets/WorkbookToIncident.xsl", R"X(<xsl:stylesheet version="1.0"
  xmlns:xsl="http://www.w3.org/1999/XSL/Transform"><xsl:template match="/Workbook"><CASE><Metadata/>
  <FormGroupList><IncidentReport><FormList><Crash><AllForm><Vehicle><Make datatype="fiText"><value><xsl:value-of
  select="count(diagramList/diagram)"/> diagrams</value></Make></Vehicle></AllForm></Crash></FormList>
  </IncidentReport></FormGroupList></CASE></xsl:template></xsl:stylesheet>)X");
    // Makes a document with two diagrams and no form, the only state in which the conversion below
    // has work to do.
    auto diagramsOnly = [] {
        auto doc = std::make_unique<CDossekDoc>();
        for (const wchar_t* name : {L"Site", L"Detail"}) {
            auto* scene = new kDrawing(name, DgmScale(2, 2, 20.0, 762));
            scene->SetPropertyInt(82, SceneType_Incident);
            scene->AddLayer(L"Sketch");
            doc->GetWorkbook()->Scenes().AddTail(scene);
        }
        return doc;
    };
    int asked = 0;
    // Builds the callback that the conversion asks for a formset and its transform. The counter is
    // captured by reference so the test sees each call, the names by value because the callback
    // outlives this function's parameters. An empty name stands for having no workbook formset:
    // false with a reason.
    const auto pick = [&](const std::wstring& formsetName, const fs::path& xsl) {
        return [&asked, formsetName, xsl](std::wstring& formset, std::wstring& path, std::wstring& error) {
            ++asked;
            if (formsetName.empty()) {
                error = L"no workbook formset";
                return false;
            }
            formset = formsetName;
            path = W(xsl);
            return true;
        };
    };

    auto doc = diagramsOnly();
    std::wstring error;
    ASSERT_TRUE(Exec_ConvertDiagramWorkbookToDossek(*doc, pick(L"Incident.zkvt", transform), error))
        << Unicode::ToUtf8(error);
    EXPECT_EQ(doc->GetWorkbook()->CountForms(), 1);
    EXPECT_EQ(doc->GetDocProperty(DocPropertyId::FormsetFileName), L"Incident.zkvt");
    EXPECT_EQ(doc->GetDocPropertyInt(DocPropertyId::DocType), DocType_Case);
    EXPECT_EQ(ExportedValues(*doc), "2 diagrams;");

    // Already a case: nothing asked, nothing changed.
    asked = 0;
    // The document has a form since the first conversion, so the call returns true without asking
    // the callback.
    ASSERT_TRUE(Exec_ConvertDiagramWorkbookToDossek(*doc, pick(L"Incident.zkvt", transform), error));
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(doc->GetWorkbook()->CountForms(), 1);

    // No workbook formset, or a transform that does not parse: false with the reason, the
    // diagrams kept.
    for (const auto& [formset, xsl] : {std::pair<std::wstring, fs::path>{L"", transform},
                                       {L"Incident.zkvt", Write("formsets/broken.xsl", "<xsl:stylesheet")}}) {
        // Each failure gets a fresh document, so the two diagrams counted afterwards are those it
        // started with.
        auto kept = diagramsOnly();
        error.clear();
        EXPECT_FALSE(Exec_ConvertDiagramWorkbookToDossek(*kept, pick(formset, xsl), error));
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(kept->GetWorkbook()->GetDiagramNames().size(), 2u);
        EXPECT_EQ(kept->GetWorkbook()->CountForms(), 0);
    }
}
